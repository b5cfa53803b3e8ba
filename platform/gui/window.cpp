/*
 * Owns the live windows in a table keyed by handle number, with the desktop held apart from it.
 * FindWindow remembers its last hit in the table, and RemoveWindow has to drop that memory before
 * the window is destroyed. A window's rectangle is relative to its parent's client area, and its
 * client rectangle to its own top left, so screen positions are sums along the parent chain.
 * CallProcedure runs a window's procedure and cleans up when an exception cuts a paint short.
 */
#include "platform/gui/window.h"

#include <exception>
#include <unordered_map>

#include "platform/display/display.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"

namespace platform::gui {

namespace {

std::unordered_map<uintptr_t, std::unique_ptr<Window>>& Table() {
    return WindowManager().windows.table;
}

std::unique_ptr<Window> MakeDesktop() {
    auto desktop = std::make_unique<Window>();
    // The handle is set directly instead of through AddWindow, which keeps the desktop out of the
    // table and so out of AllWindows.
    desktop->handle = reinterpret_cast<HWND>(uintptr_t{0x10000});
    desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
    return desktop;
}

} // namespace

Window& Desktop() {
    std::unique_ptr<Window>& desktop = WindowManager().windows.desktop;
    if (!desktop) {
        // The desktop is stored only once the display is open and the size is known; if an
        // exception comes in between, the pointer stays empty and the next call starts over.
        auto made = MakeDesktop();
        OpenDisplay();
        made->rect = made->client = RECT{0, 0, ScreenWidth(), ScreenHeight()};
        desktop = std::move(made);
    }
    return *desktop;
}

void RefreshDesktop() {
    // The desktop is always as large as the screen.
    Window& desktop = Desktop();
    OpenDisplay();
    desktop.rect = desktop.client = RECT{0, 0, ScreenWidth(), ScreenHeight()};
}

Window::~Window() {
    ForgetUpdate(this);
}

Window* FindWindow(HWND handle) {
    if (!handle)
        return nullptr;
    WindowsState& windows = WindowManager().windows;
    const uintptr_t number = reinterpret_cast<uintptr_t>(handle);
    // An empty cache has lastHandle 0, which cannot match here because a null handle was turned
    // away above.
    if (number == windows.lastHandle)
        return windows.lastFound;
    auto found = windows.table.find(number);
    if (found != windows.table.end()) {
        windows.lastHandle = number;
        windows.lastFound = found->second.get();
        return windows.lastFound;
    }
    // The desktop is compared last and is not cached; this step creates it if it does not exist
    // yet.
    if (handle == Desktop().handle)
        return &Desktop();
    return nullptr;
}

Window* FindWindowOrDesktop(HWND handle) {
    return handle ? FindWindow(handle) : &Desktop();
}

Window* AddWindow(std::unique_ptr<Window> window) {
    uintptr_t& next = WindowManager().program.nextWindowHandle;
    uintptr_t number = next;
    // The counter only moves forward, so a stale handle finds nothing instead of a newer window.
    next += 4;
    window->handle = reinterpret_cast<HWND>(number);
    Window* raw = window.get();
    Table().emplace(number, std::move(window));
    return raw;
}

void RemoveWindow(Window* window) {
    WindowsState& windows = WindowManager().windows;
    if (windows.lastFound == window) {
        windows.lastHandle = 0;
        windows.lastFound = nullptr;
    }
    // The handle is copied first because the erase destroys the window, while the focus check
    // below still needs it. The caller's pointer is dead after this call.
    HWND handle = window->handle;
    Table().erase(reinterpret_cast<uintptr_t>(handle));
    // The active window that goes is active no longer, whether or not the
    // focus code saw it go (a handle is never given twice).
    FocusState& focus = WindowManager().focus;
    if (focus.liveActive == handle)
        focus.liveActive = nullptr;
}

// The list is a snapshot: a pointer in it dangles once its window is removed, which a procedure
// called during a walk over the list may cause.
std::vector<Window*> AllWindows() {
    std::vector<Window*> windows;
    windows.reserve(Table().size());
    for (auto& [number, window] : Table())
        windows.push_back(window.get());
    return windows;
}

Window* TopLevelOf(Window* window) {
    Window* desktop = &Desktop();
    if (!window || window == desktop)
        return nullptr;
    while (window->parent && window->parent != desktop)
        window = window->parent;
    return window;
}

// The search begins at the parent, so a window is not its own ancestor.
bool IsAncestor(const Window* ancestor, const Window* window) {
    for (const Window* w = window ? window->parent : nullptr; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

bool IsReallyVisible(const Window* window) {
    for (const Window* w = window; w; w = w->parent)
        if (!w->IsVisibleFlag())
            return false;
    return true;
}

// Calls ClientOrigin for the parent, which calls back here, up to the window without a parent.
// With the parent's client area at (100, 50), a child at (10, 20) starts at (110, 70); if its
// client rectangle begins at (3, 22), its client origin is (113, 92).
POINT WindowOrigin(const Window* window) {
    POINT origin{window->rect.left, window->rect.top};
    if (window->parent) {
        POINT parent = ClientOrigin(window->parent);
        origin.x += parent.x;
        origin.y += parent.y;
    }
    return origin;
}

POINT ClientOrigin(const Window* window) {
    POINT origin = WindowOrigin(window);
    origin.x += window->client.left;
    origin.y += window->client.top;
    return origin;
}

RECT ScreenWindowRect(const Window* window) {
    POINT origin = WindowOrigin(window);
    return RECT{origin.x, origin.y, origin.x + window->Width(), origin.y + window->Height()};
}

RECT ScreenClientRect(const Window* window) {
    POINT origin = ClientOrigin(window);
    return RECT{origin.x, origin.y, origin.x + window->client.right - window->client.left,
                origin.y + window->client.bottom - window->client.top};
}

LRESULT CallProcedure(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || !window->procedure)
        return 0;
    if (message != WM_PAINT)
        return window->procedure(window->handle, message, wParam, lParam);
    // A paint that a fatal unwind leaves half done gives its context back
    // and lets the caret show again, as EndPaint would have.
    struct PaintGuard {
        // The handle is kept rather than the window pointer, because the window may be gone when
        // the guard runs.
        HWND handle;
        // The count on entry tells a new exception from one already unwinding: a paint entered
        // with 1 is abandoned only if the count is 2 on leaving.
        int exceptions;
        ~PaintGuard() {
            if (std::uncaught_exceptions() > exceptions)
                AbandonPaint(handle);
        }
    } guard{window->handle, std::uncaught_exceptions()};
    return window->procedure(window->handle, message, wParam, lParam);
}

} // namespace platform::gui
