// The desktop's clipboard text through SDL, while the SDL display is open.
#include "platform/clipboard/desktop_clipboard.h"

#include "platform/display/display.h"

#ifdef ZERVA_HAVE_SDL2
#include <SDL.h>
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
#endif

} // namespace

const DesktopClipboard* DefaultDesktopClipboard() {
#ifdef ZERVA_HAVE_SDL2
    return &Sdl;
#else
    return nullptr;
#endif
}

} // namespace platform
