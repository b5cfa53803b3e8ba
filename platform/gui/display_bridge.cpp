// The display's main window and its events.
//
// The first overlapped top-level window the program makes stands for the
// display's main window. With SDL it is a real desktop window: the desktop
// draws its frame, and its moves, sizes, minimising, maximising and close
// requests come back here as the messages the window would get from a
// user's clicks on that frame. Headless, the main window is a rectangle of
// the virtual desktop that the window manager draws whole.
#include <string>

#include "platform/base/code_pages.h"
#include "platform/display/display.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/non_client.h"
#include "platform/gui/system_menu_state.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"

namespace platform::gui {

namespace {

HWND& MainHandle() {
    return WindowManager().windows.main;
}

// The part of the main window that the display shows: the window less the
// frame and caption that the desktop draws (screen coordinates).
RECT InnerRect(const Window* window) {
    RECT outer = ScreenWindowRect(window);
    int frame = FrameThickness(window->style, window->exStyle);
    RECT inner{outer.left + frame, outer.top + frame, outer.right - frame, outer.bottom - frame};
    if (HasCaption(window->style))
        inner.top += CaptionHeight(window->exStyle);
    return inner;
}

std::string Utf8(const std::string& text) {
    return Windows1252ToUtf8(text.data(), text.size());
}

void HandleDisplayEvent(const DisplayEvent& event) {
    Window* main = FindWindow(MainHandle());
    switch (event.kind) {
    case DisplayEventKind::MouseMove:
    case DisplayEventKind::MouseDown:
    case DisplayEventKind::MouseUp:
    case DisplayEventKind::MouseWheel:
    case DisplayEventKind::KeyDown:
    case DisplayEventKind::KeyUp:
    case DisplayEventKind::TextInput:
        QueueInput(event);
        break;
    case DisplayEventKind::MainWindowMoved:
        if (main && FrameDrawnByDesktop(main)) {
            RECT inner = InnerRect(main);
            RECT outer = ScreenWindowRect(main);
            PlaceWindow(main, nullptr, event.x - (inner.left - outer.left), event.y - (inner.top - outer.top),
                        0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true);
        }
        break;
    case DisplayEventKind::MainWindowResized:
        if (main && FrameDrawnByDesktop(main)) {
            RECT inner = InnerRect(main);
            int extraWidth = main->Width() - (inner.right - inner.left);
            int extraHeight = main->Height() - (inner.bottom - inner.top);
            PlaceWindow(main, nullptr, 0, 0, event.width + extraWidth, event.height + extraHeight,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE, true);
            if ((main = FindWindow(MainHandle())))
                InvalidateWholeWindow(main);
        }
        break;
    case DisplayEventKind::MainWindowMinimized:
        if (main && !main->IsMinimized())
            SendMessage(MainHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case DisplayEventKind::MainWindowMaximized:
        if (main && !main->IsMaximized())
            SendMessage(MainHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    case DisplayEventKind::MainWindowRestored:
        if (main && (main->IsMinimized() || main->IsMaximized()))
            SendMessage(MainHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
    case DisplayEventKind::MainWindowCloseRequest:
        // The desktop's close button is the window's own close box: it does
        // nothing while the close command is greyed.
        if (main && IsSystemCommandEnabled(MainHandle(), SC_CLOSE))
            PostMessage(MainHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case DisplayEventKind::Quit:
        if (!main)
            PostQuitMessage(0);
        break;
    case DisplayEventKind::MainWindowExposed: {
        const Framebuffer& fb = ScreenFramebuffer();
        MarkScreenChanged(0, 0, fb.width, fb.height);
        break;
    }
    case DisplayEventKind::FocusGained:
        SetApplicationActive(true);
        break;
    case DisplayEventKind::FocusLost:
        SetApplicationActive(false);
        break;
    }
}

} // namespace

Window* MainWindow() {
    return FindWindow(MainHandle());
}

void NoteTopLevelCreated(Window* window) {
    if (MainHandle() && FindWindow(MainHandle()))
        return;
    if (window->style & WS_POPUP)
        return;
    MainHandle() = window->handle;
    SetMainWindowTitle(Utf8(window->text).c_str());
    MainWindowPlaced(window);
}

void NoteWindowDestroyed(Window* window) {
    if (window->handle == MainHandle()) {
        MainHandle() = nullptr;
        ShowMainWindow(false);
    }
}

void MainWindowPlaced(Window* window) {
    if (window->handle != MainHandle() || window->IsMinimized())
        return;
    RECT inner = InnerRect(window);
    SetMainWindowRect(inner.left, inner.top, inner.right, inner.bottom);
}

void MainWindowTitleChanged(Window* window) {
    if (window->handle == MainHandle())
        SetMainWindowTitle(Utf8(window->text).c_str());
}

bool FrameDrawnByDesktop(const Window* window) {
    return window && window->handle == MainHandle() && CurrentDisplay() == DisplayKind::Sdl;
}

void PumpDisplayEvents() {
    OpenDisplay();
    RefreshDesktop();
    DisplayEvent event;
    while (PollDisplayEvent(event))
        HandleDisplayEvent(event);
}

bool WaitForDisplayEvents(int timeoutMs) {
    OpenDisplay();
    DisplayEvent event;
    if (!WaitDisplayEvent(event, timeoutMs))
        return false;
    HandleDisplayEvent(event);
    PumpDisplayEvents();
    return true;
}

} // namespace platform::gui
