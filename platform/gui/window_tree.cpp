/*
 * Creates and destroys windows, keeps them linked in a tree under the desktop, and answers or
 * changes what their records hold. A new window is linked first, then hears WM_NCCREATE,
 * WM_CREATE, WM_SIZE and WM_MOVE, and is shown last. Destruction hides it, sends WM_DESTROY from
 * the top of its subtree down, then WM_NCDESTROY from the bottom up while the records are freed. A
 * window procedure may destroy windows, its own included, so a Window pointer cannot be relied on
 * across a message; the code keeps the handle and looks the record up again.
 */
#include "platform/gui/window_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/child_walk.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"

namespace platform {

using gui::Window;

namespace {

// Where the next top-level window placed by default goes: each one a little
// lower and further right than the one before.
int& Cascade() {
    // A reference into the window manager's shared state, so the increment in DefaultPlacement
    // lasts from one window to the next.
    return gui::WindowManager().windows.cascade;
}

// Replaces CW_USEDEFAULT in place. x decides for y and width decides for height, so a y passed
// along with a defaulted x is overwritten.
void DefaultPlacement(bool child, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    const RECT& screen = gui::Desktop().rect;
    if (child) {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        return;
    }
    if (x == CW_USEDEFAULT) {
        // The offsets run 0, 26, 52 up to 182 and then start again at 0, which keeps the cascade
        // near the screen's top left corner.
        int step = 26 * (Cascade()++ % 8);
        x = screen.left + step;
        y = screen.top + step;
    }
    if (width == CW_USEDEFAULT) {
        // Multiplying before dividing keeps the integer result close: a 1024 by 768 screen gives
        // 768 by 576.
        width = (screen.right - screen.left) * 3 / 4;
        height = (screen.bottom - screen.top) * 3 / 4;
    }
}

// Links the window in front of its siblings; a top-level window that is not
// topmost goes behind the topmost ones.
void LinkAtTop(Window* window, Window* parent) {
    window->parent = parent;
    auto& siblings = parent->children;
    auto position = siblings.begin();
    // With siblings T1 and T2 topmost and A not, the order becomes T1, T2, window, A; if all are
    // topmost, the window goes last. A child window goes straight to the front, whatever its
    // extended style.
    if (!window->IsChild() && !(window->exStyle & WS_EX_TOPMOST))
        while (position != siblings.end() && ((*position)->exStyle & WS_EX_TOPMOST))
            ++position;
    siblings.insert(position, window);
}

// Undoes LinkAtTop. A window without a parent is left alone, so a second call does no harm. The
// record and its own children stay as they are.
void Unlink(Window* window) {
    if (!window->parent)
        return;
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    window->parent = nullptr;
}

// First pass of destruction: the window hears WM_DESTROY before its children do, so its handler
// still finds them in place.
void SendDestroy(HWND handle) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return;
    // Set on children too, so a handler that calls DestroyWindow on one of them gets true at once
    // and does not start a second teardown.
    window->destroying = true;
    gui::CallProcedure(window, WM_DESTROY, 0, 0);
    window = gui::FindWindow(handle);
    if (!window)
        return;
    gui::ForEachChildHandle(window, [](HWND child) { SendDestroy(child); });
}

// Second pass of destruction: children are freed before their parent, so a child's parent pointer
// still leads to a live record while the child handles WM_NCDESTROY.
void FreeWindow(HWND handle) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return;
    gui::ForEachChildHandle(window, [](HWND child) { FreeWindow(child); });
    window = gui::FindWindow(handle);
    if (!window)
        return;
    gui::CallProcedure(window, WM_NCDESTROY, 0, 0);
    window = gui::FindWindow(handle);
    if (!window)
        return;
    // The record is still in the table and linked to its parent during these calls; unlinking and
    // removal come after them.
    gui::WindowGoingAway(window, true);
    gui::CaretWindowGone(window);
    gui::PurgeWindowMessages(window);
    gui::ForgetUpdate(window);
    gui::NoteWindowDestroyed(window);
    // Other windows refer to this one by handle. GetWindow answers the owner field without looking
    // it up, so a handle left here would be given out after its window is gone.
    for (Window* other : gui::AllWindows()) {
        if (other->lastActivePopup == handle)
            other->lastActivePopup = nullptr;
        if (other->owner == handle)
            other->owner = nullptr;
    }
    // Children that escaped the walk (made during WM_NCDESTROY) go with it.
    while (!window->children.empty())
        Unlink(window->children.front());
    Unlink(window);
    // Balances the increment in CreateWindowEx.
    if (window->windowClass)
        window->windowClass->windowCount--;
    // Must stay last: the pointer is not to be used once the record has left the table.
    gui::RemoveWindow(window);
}

} // namespace

// For a WS_CHILD window parent is the real parent; otherwise it names the owner and the window
// hangs from the desktop. Answers null for an unknown class, a parent that is not found, a refusal
// by WM_NCCREATE or WM_CREATE, or a window that was destroyed by the time creation ends.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* parameter) {
    gui::WindowClass* windowClass = gui::FindClass(className, instance);
    if (!windowClass)
        return nullptr;
    gui::RefreshDesktop();
    bool child = (style & WS_CHILD) != 0;
    Window* parentWindow = &gui::Desktop();
    HWND owner = nullptr;
    if (child) {
        parentWindow = gui::FindWindow(parent);
        if (!parentWindow)
            return nullptr;
    } else if (parent) {
        Window* ownerWindow = gui::FindWindow(parent);
        if (!ownerWindow)
            return nullptr;
        // An owner is always top-level: a dialog created with a button as its parent is owned by
        // the top-level window that contains the button.
        owner = gui::TopLevelOf(ownerWindow)->handle;
    }
    // A style of 0 therefore becomes 0x04C00000.
    if (!child && !(style & WS_POPUP))
        style |= WS_CAPTION | WS_CLIPSIBLINGS; // an overlapped window always has a caption
    if (!child)
        style |= WS_CLIPSIBLINGS;
    DefaultPlacement(child, x, y, width, height);

    auto created = std::make_unique<Window>();
    created->windowClass = windowClass;
    created->procedure = windowClass->info.lpfnWndProc;
    // The window starts hidden and in its normal state. The local style keeps the three bits for
    // the CREATESTRUCT and for the choice of show command below.
    created->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    created->exStyle = exStyle;
    created->owner = owner;
    created->instance = instance;
    created->extraBytes = windowClass->info.cbWndExtra;
    // The one argument serves two purposes: a control id for a child, a menu handle for a
    // top-level window.
    if (child)
        created->id = reinterpret_cast<uintptr_t>(menuOrId);
    else
        created->menu = menuOrId;
    // Negative sizes count as zero, so right and bottom never lie before left and top.
    created->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // The table takes over ownership; from here on the window is known by its handle.
    Window* window = gui::AddWindow(std::move(created));
    HWND handle = window->handle;
    windowClass->windowCount++;
    LinkAtTop(window, parentWindow);

    if ((style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION) {
        gui::MinMax limits = gui::QueryMinMax(window);
        if (!(window = gui::FindWindow(handle)))
            return nullptr;
        // std::clamp needs an upper bound no lower than the lower one, hence the std::max: a
        // minimum of 120 with a maximum of 100 gives the bounds 120 and 120.
        int w = std::clamp(static_cast<int>(window->Width()), static_cast<int>(limits.minTrack.x),
                           static_cast<int>(std::max(limits.minTrack.x, limits.maxTrack.x)));
        int h = std::clamp(static_cast<int>(window->Height()), static_cast<int>(limits.minTrack.y),
                           static_cast<int>(std::max(limits.minTrack.y, limits.maxTrack.y)));
        // A window asked for with no size at all stays empty; if just one side is zero, that side
        // still grows to its minimum.
        if (width > 0 || height > 0)
            window->rect = RECT{x, y, x + w, y + h};
    }

    // Lives on the stack, so a handler must copy what it wants to keep. The size is the limited
    // one, and style includes the bits added above.
    CREATESTRUCT create;
    create.lpCreateParams = parameter;
    create.hInstance = instance;
    create.hMenu = menuOrId;
    create.hwndParent = parent;
    create.cx = window->Width();
    create.cy = window->Height();
    create.x = x;
    create.y = y;
    create.style = style;
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // Zero refuses the window. It is already linked and counted, so it has to go through
    // DestroyWindow and still gets WM_DESTROY and WM_NCDESTROY.
    if (!gui::CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    window->client = gui::CalculateClientRect(window, window->rect);
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    // Here just -1 refuses; zero, the usual answer, lets creation go on.
    if (gui::CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    window->created = true;
    // Width in the low word, height in the high: a client area of 300 by 200 is sent as
    // 0x00C8012C.
    gui::CallProcedure(
        window, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(window->client.right - window->client.left, window->client.bottom - window->client.top));
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    // Sends the client area's corner, not the window's: a window at 100 with a client offset of 4
    // reports 104.
    gui::CallProcedure(
        window, WM_MOVE, 0,
        MAKELPARAM(window->rect.left + window->client.left, window->rect.top + window->client.top));
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    if (!child)
        gui::NoteTopLevelCreated(window);
    if (style & WS_VISIBLE) {
        // Maximised wins when both state bits are set. A visible child is shown without being
        // activated.
        int command = (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                      : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                      : child                 ? SW_SHOWNOACTIVATE
                                              : SW_SHOW;
        ShowWindow(handle, command);
    }
    return gui::FindWindow(handle) ? handle : nullptr;
}

// Answers false for an unknown handle or the desktop, and true when the window is already on its
// way out or vanishes during the steps below.
bool DestroyWindow(HWND handle) {
    Window* window = gui::FindWindow(handle);
    if (!window || window == &gui::Desktop())
        return false;
    if (window->destroying)
        return true;
    window->destroying = true;
    // The windows it owns go first.
    for (Window* other : gui::AllWindows())
        if (other->owner == handle && !other->destroying)
            DestroyWindow(other->handle);
    if (!(window = gui::FindWindow(handle)))
        return true;
    // Hidden while its record is still complete, so that the windows below are marked for painting
    // where it stood.
    if (window->IsVisibleFlag())
        gui::PlaceWindow(window, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(window = gui::FindWindow(handle)))
        return true;
    gui::WindowGoingAway(window, true);
    SendDestroy(handle);
    FreeWindow(handle);
    return true;
}

bool IsWindow(HWND window) {
    Window* w = gui::FindWindow(window);
    return w && w != &gui::Desktop();
}

// Climbs through WS_CHILD windows and stops at the first top-level one. Owner links do not count,
// and a window is not its own child.
bool IsChild(HWND parent, HWND window) {
    Window* p = gui::FindWindow(parent);
    Window* w = gui::FindWindow(window);
    if (!p || !w)
        return false;
    for (Window* up = w; up && up->IsChild(); up = up->parent)
        if (up->parent == p)
            return true;
    return false;
}

bool IsWindowVisible(HWND window) {
    Window* w = gui::FindWindow(window);
    return w && gui::IsReallyVisible(w);
}

// Looks at the window's own bit; a disabled parent does not change the answer.
bool IsWindowEnabled(HWND window) {
    Window* w = gui::FindWindow(window);
    return w && !(w->style & WS_DISABLED);
}

// Answers whether the window was disabled before, not whether the call succeeded. When the state
// already fits, no message is sent.
bool EnableWindow(HWND handle, bool enable) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return false;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        // A disabled window takes no input: a mode it runs ends, and it
        // gives up the focus and the mouse; activation stays as it is.
        w->style |= WS_DISABLED;
        gui::CallProcedure(w, WM_CANCELMODE, 0, 0);
        if (!(w = gui::FindWindow(handle)))
            return false;
        gui::InputLeaves(w);
    }
    if ((w = gui::FindWindow(handle)))
        gui::CallProcedure(w, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

// An overlapped window gets null even when it has an owner; GetWindow with GW_OWNER answers that
// owner.
HWND GetParent(HWND window) {
    Window* w = gui::FindWindow(window);
    if (!w || w == &gui::Desktop())
        return nullptr;
    if (w->IsChild())
        return w->parent ? w->parent->handle : nullptr;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Answers the former parent, or null when refused. A window cannot go under itself or its own
// descendant, since the tree would then contain a loop. The style is left alone, so WS_CHILD does
// not follow the new parent.
HWND SetParent(HWND handle, HWND newParent) {
    Window* window = gui::FindWindow(handle);
    Window* parent = gui::FindWindowOrDesktop(newParent);
    if (!window || !parent || window == &gui::Desktop() || parent == window ||
        gui::IsAncestor(window, parent))
        return nullptr;
    Window* old = window->parent;
    HWND oldHandle = old == &gui::Desktop() ? gui::Desktop().handle : (old ? old->handle : nullptr);
    bool visible = window->IsVisibleFlag();
    // Hidden under the old parent and shown again under the new one. The rectangle keeps its
    // numbers, which now count from the new parent's client origin.
    if (visible)
        gui::PlaceWindow(window, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(window = gui::FindWindow(handle)))
        return oldHandle;
    Unlink(window);
    LinkAtTop(window, parent);
    if (visible)
        gui::PlaceWindow(window, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return oldHandle;
}

HWND GetDesktopWindow() {
    return gui::Desktop().handle;
}

HWND GetWindow(HWND handle, UINT relation) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return nullptr;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->handle;
    if (relation == GW_OWNER)
        return w->IsChild() ? nullptr : w->owner;
    if (!w->parent)
        return nullptr;
    auto& siblings = w->parent->children;
    auto position = std::find(siblings.begin(), siblings.end(), w);
    // The list runs front to back, so GW_HWNDNEXT is the sibling just behind and GW_HWNDPREV the
    // one just in front; past either end the answer is null.
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front()->handle;
    case GW_HWNDLAST:
        return siblings.back()->handle;
    case GW_HWNDNEXT:
        return (position != siblings.end() && position + 1 != siblings.end()) ? (*(position + 1))->handle
                                                                              : nullptr;
    case GW_HWNDPREV:
        return (position != siblings.end() && position != siblings.begin()) ? (*(position - 1))->handle
                                                                            : nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND parent) {
    Window* w = gui::FindWindowOrDesktop(parent);
    if (!w || w->children.empty())
        return nullptr;
    return w->children.front()->handle;
}

// Falls back to the window itself unless the remembered popup still exists, is still owned by it,
// and is visible and enabled.
HWND GetLastActivePopup(HWND handle) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return nullptr;
    Window* popup = gui::FindWindow(w->lastActivePopup);
    if (popup && popup != w && popup->owner == handle && gui::IsReallyVisible(popup) &&
        !(popup->style & WS_DISABLED))
        return popup->handle;
    return handle;
}

bool EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter) {
    Window* w = gui::FindWindowOrDesktop(parent);
    if (!w || !procedure)
        return false;
    // Handles are gathered before the first callback, because a callback may create or destroy
    // windows; those gone by their turn are skipped.
    std::vector<HWND> list;
    gui::ForEachDescendant(w, [&](Window* child) { list.push_back(child->handle); });
    for (HWND child : list)
        if (IsWindow(child) && !procedure(child, parameter))
            return false;
    return true;
}

bool EnumWindows(WNDENUMPROC procedure, LPARAM parameter) {
    if (!procedure)
        return false;
    return gui::ForEachChildHandle(&gui::Desktop(), [&](HWND top) { return procedure(top, parameter); });
}

LONG_PTR GetWindowLongPtr(HWND handle, int32_t index) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return 0;
    if (index >= 0) {
        // A long takes four bytes of the declared extra space: with 8 extra bytes, index 4 passes
        // and index 5 does not, as 5 + 4 > 8. Values are kept whole in a map by offset, so one at
        // 0 never spills into one at 4.
        if (index + 4 > w->extraBytes)
            return 0;
        auto found = w->longs.find(index);
        return found == w->longs.end() ? 0 : found->second;
    }
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->IsChild() ? (w->parent ? w->parent->handle : nullptr)
                                                       : w->owner);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    case GWL_ID:
        return static_cast<LONG_PTR>(w->id);
    default:
        return 0;
    }
}

// Stores the value and answers the old one; 0 can mean a failure or an old value of 0. No message
// is sent and nothing is redrawn or relinked, so setting WS_VISIBLE or WS_CHILD here changes just
// the bit.
LONG_PTR SetWindowLongPtr(HWND handle, int32_t index, LONG_PTR value) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return 0;
    LONG_PTR previous = GetWindowLongPtr(handle, index);
    if (index >= 0) {
        if (index + 4 > w->extraBytes)
            return 0;
        w->longs[index] = value;
        return previous;
    }
    switch (index) {
    case GWL_WNDPROC:
        // A null procedure is ignored, which keeps the window able to take messages.
        if (value)
            w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWL_HWNDPARENT:
        // Sets the owner of a top-level window. For a child nothing changes; SetParent moves it.
        if (!w->IsChild())
            w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWL_STYLE:
        w->style = static_cast<uint32_t>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<uint32_t>(value);
        break;
    case GWL_USERDATA:
        w->userData = value;
        break;
    case GWL_ID:
        w->id = static_cast<uintptr_t>(value);
        break;
    default:
        return 0;
    }
    return previous;
}

uintptr_t GetDlgCtrlID(HWND window) {
    Window* w = gui::FindWindow(window);
    return (w && w->IsChild()) ? w->id : 0;
}

// Searches direct children and stops at the first match, so with duplicate ids the later ones are
// not reached.
HWND GetDlgItem(HWND parent, uintptr_t id) {
    Window* p = gui::FindWindow(parent);
    if (!p)
        return nullptr;
    HWND found = nullptr;
    gui::ForEachChild(p, [&](Window* child) {
        if (child->id != id)
            return true;
        found = child->handle;
        return false;
    });
    return found;
}

bool SetWindowText(HWND window, const char* text) {
    Window* w = gui::FindWindow(window);
    if (!w)
        return false;
    // The text goes through the window procedure, so a control can handle it its own way; null is
    // sent as an empty string.
    return gui::CallProcedure(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int32_t GetWindowText(HWND window, char* buffer, int32_t size) {
    Window* w = gui::FindWindow(window);
    if (!w || !buffer || size <= 0)
        return 0;
    // Leaves an empty string in the buffer if the procedure does not answer WM_GETTEXT.
    buffer[0] = 0;
    return static_cast<int32_t>(
        gui::CallProcedure(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLength(HWND window) {
    Window* w = gui::FindWindow(window);
    if (!w)
        return 0;
    return static_cast<int32_t>(gui::CallProcedure(w, WM_GETTEXTLENGTH, 0, 0));
}

} // namespace platform
