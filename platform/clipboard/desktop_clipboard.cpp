// The desktop's clipboard while the SDL display is open: the X11 selection
// where SDL runs on X11, else SDL's own clipboard text.
#include "platform/clipboard/desktop_clipboard.h"

#include <cstring>

#include "platform/clipboard/x11_selection.h"
#include "platform/display/display.h"

#ifdef ZERVA_HAVE_SDL2
#include <SDL.h>
#ifdef ZERVA_HAVE_X11
#include <SDL_syswm.h>
#endif
#endif

namespace platform {

namespace {

#ifdef ZERVA_HAVE_SDL2
bool SdlAvailable() {
    return CurrentDisplay() == DisplayKind::Sdl;
}

bool SdlSetText(const std::string& utf8) {
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool SdlGetText(std::string& utf8) {
    if (!SDL_HasClipboardText())
        return false;
    char* text = SDL_GetClipboardText();
    if (!text)
        return false;
    utf8 = text;
    SDL_free(text);
    return true;
}

const DesktopClipboard Sdl{SdlAvailable, SdlSetText, SdlGetText};

#ifdef ZERVA_HAVE_X11
// SDL answers for the selection only while its events are pumped, and what
// it did to the selection reaches the display once its connection has made
// a round trip: the X11 selection asks on a connection of its own.
void LetSdlAnswer() {
    SDL_PumpEvents();
    for (Uint32 id = 1; id <= 64; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (!window)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            XSync(info.info.x11.display, False);
        return;
    }
}
#endif
#endif

} // namespace

const DesktopClipboard* DefaultDesktopClipboard() {
#ifdef ZERVA_HAVE_SDL2
#ifdef ZERVA_HAVE_X11
    if (SdlAvailable()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        const DesktopClipboard* x11 = X11DesktopClipboard();
        if (driver && std::strcmp(driver, "x11") == 0 && x11->available()) {
            SetX11SelectionWaitHook(LetSdlAnswer);
            return x11;
        }
    }
#endif
    return &Sdl;
#else
    return nullptr;
#endif
}

} // namespace platform
