/*
 * Decides which of the program's windows counts as in front, and carries out minimising,
 * restoring, closing and the default answer to window events. The routines share the Layers()
 * record, which holds the two tool-window slots, the switching mark and the ends of the normal and
 * floating window lists. Events enter NativeWindow::HandleEvent, which picks a helper by event
 * code and then either marks the result handled or returns early. SyncActiveWindow stores no
 * notion of "active": it works the answer out again from the window order, so it has to run after
 * the order or a minimised flag has changed. Closing has two stages, a mark set by Close and a
 * later release, so list links stay readable in between.
 */
#include "shell/native_windows/window_activation.h"

#include <vector>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/text/key_code.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/font_cache.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// The system bitmap of the size grip.
constexpr int SizeGripBitmap = 32761;

// Marks tool-window slot 1 as switching for the duration of the change.
class ToolWindowSwitch {
public:
    // The former value is kept instead of assuming false, so a switch nested in another one leaves
    // the mark set until the outer one ends.
    ToolWindowSwitch() : m_previous(Layers().switchingToolWindow) { Layers().switchingToolWindow = true; }
    ~ToolWindowSwitch() { Layers().switchingToolWindow = m_previous; }
    ToolWindowSwitch(const ToolWindowSwitch&) = delete;
    ToolWindowSwitch& operator=(const ToolWindowSwitch&) = delete;

private:
    bool m_previous;
};

// Both the program's flag and Windows' own state are asked because they change at different
// moments: Minimize sets the flag before it sends the system command, and Maximize clears it
// before the posted command has run.
bool IsIconicWindow(const NativeWindow* window) {
    return window->m_minimised || IsIconic(window->m_window);
}

// Accepts null, so callers can pass a tool-window slot without testing whether it is filled.
void HideToBack(NativeWindow* window) {
    if (window == nullptr)
        return;
    window->Show(false);
    window->SendToBack();
}

void SetToolSlot(NativeWindow*& slot, NativeWindow* window, NativeWindow* ownerWindow) {
    // Setting the window that is already in the slot does nothing at all; in particular it is not
    // raised again.
    if (slot == window)
        return;
    // The slot is a reference into Layers(), so it still names the old window while that one is
    // hidden and already names the new one while that is raised. Code that runs inside these calls
    // and reads the slot depends on this order.
    HideToBack(slot);
    slot = window;
    // The tool window of a minimised owner goes into the slot but is not raised. A null owner
    // window counts as not minimised.
    if (window != nullptr && !(ownerWindow != nullptr && IsIconicWindow(ownerWindow)))
        window->BringToFront(true);
}

// Closes (without freeing) every live window that the test picks.
template <typename Test> void CloseLiveWindows(Test test) {
    // The search starts afresh after each close, because Close runs callbacks and may mark further
    // windows, which makes an old cursor unreliable. It ends only because PreviousWindow passes
    // over closed windows: the test itself does not look at m_closed, so a window still found
    // after closing would be picked forever.
    for (;;) {
        NativeWindow* cursor = nullptr;
        bool closed = false;
        while (NativeWindow::PreviousWindow(cursor))
            if (test(cursor)) {
                cursor->Close(false);
                closed = true;
                break;
            }
        if (!closed)
            return;
    }
}

// Takes the address of the layer's last-window pointer, not its value, because releasing a window
// can change which one is last.
bool FreeClosedOfLayer(NativeWindow** last) {
    bool freed = false;
    NativeWindow* w = *last;
    while (w != nullptr) {
        if (w->m_closed) {
            DestroyAndRelease(w);
            freed = true;
            // The released window's links can no longer be read, so the walk begins again at the
            // present end of the list.
            w = *last;
        } else {
            w = w->m_previous;
        }
    }
    return freed;
}

// GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is the
// right. The top bit means down at this moment; the other bits are masked out.
bool PrimaryButtonDown() {
    int key = MainLoopValues().areMouseButtonsSwapped() ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

void PaintWindow(NativeWindow* window) {
    VisualObject* content = window->m_content;
    if (content == nullptr)
        return;
    HWND handle = window->m_window;
    // A minimised window with an icon is painted here entirely; its content takes no part. Without
    // an icon it falls through to the ordinary painting below.
    if (window->m_minimised && window->m_icon != nullptr) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(handle, &paint);
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_APPWORKSPACE));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        SetMapMode(dc, MM_TEXT);
        DrawIcon(dc, 0, 0, window->m_icon);
        EndPaint(handle, &paint);
        return;
    }
    if (!content->IsShowing()) {
        // Content that is not showing draws nothing, but the area must still be marked valid, or
        // Windows would go on producing paint messages for it.
        ValidateRect(handle, nullptr);
        return;
    }
    Region update;
    update.SetEmpty();
    // The region has to be copied before BeginPaint, which validates the window and leaves no
    // update region to ask for.
    GetUpdateRgn(handle, update.Handle(), false);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(handle, &paint);
    // For the length of the repaint the window's device state is one built on the paint's context
    // and update region. The former state is put back afterwards, and the temporary one is deleted
    // while its context is still valid, before EndPaint.
    DeviceState* saved = window->m_deviceState;
    window->m_deviceState = new PaintDeviceState(update, dc);
    content->RepaintArea(Rect::FromRECT(paint.rcPaint));
    delete window->m_deviceState;
    window->m_deviceState = saved;
    // With a limit of 0 the cache is told to forget this context, which must happen before
    // EndPaint gives the handle back.
    if (GraphicsSettings().fontCacheLimit == 0)
        TheFontCache().ForgetDeviceContext(dc);
    EndPaint(handle, &paint);
}

void ShowSystemMenuAtMouse(NativeWindow* window) {
    HWND handle = window->m_window;
    HMENU menu = GetSystemMenu(handle, false);
    if (menu == nullptr)
        return;
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(handle, GWL_STYLE));
    Rect normal, present;
    window->GetNormalPlacement(normal);
    window->GetWindowBounds(present);
    auto grey = [menu](uint32_t item, bool enabled) {
        EnableMenuItem(menu, item, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    grey(SC_RESTORE, normal.Differs(present));
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared. A
    // test for non-zero would also accept a window with just a border.
    grey(SC_MOVE, (style & WS_CAPTION) == WS_CAPTION);
    grey(SC_SIZE, (style & WS_THICKFRAME) != 0);
    grey(SC_MINIMIZE, (style & WS_MINIMIZEBOX) != 0);
    grey(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) != 0);
    grey(SC_CLOSE, (style & WS_SYSMENU) != 0);
    POINT mouse;
    GetCursorPos(&mouse);
    // TPM_RETURNCMD makes the menu return the chosen command instead of sending it; 0 means that
    // the menu was dismissed. The choice is then posted, so this handler has finished before the
    // command runs.
    uint32_t command =
        TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, mouse.x, mouse.y, 0, handle, nullptr);
    if (command != 0)
        PostMessage(handle, WM_SYSCOMMAND, command, 0);
}

// Turns the action back into the Windows message it stands for, so that the frame code can do the
// moving, sizing and button work. The hit code is asked for again here, since the action carries
// only a point.
void HandleNonClientButton(NativeWindow* window, WindowMessageAction& action) {
    HWND handle = window->m_window;
    int32_t code = action.Code();
    if (code == WindowEventNcButtonDown && GraphicsSettings().threeDLook && window->m_systemMenuPending &&
        window == NativeWindow::FrontWindow()) {
        // Cleared before the menu opens, because TrackPopupMenu runs its own message loop and an
        // event arriving there could otherwise open the menu a second time.
        window->m_systemMenuPending = 0;
        ShowSystemMenuAtMouse(window);
        return;
    }
    // The button may be up again by the time the action runs. Passing on such a press would start
    // a move or size loop with no button held. Minimised windows are exempt from this test.
    if (code == WindowEventNcButtonDown && !window->m_minimised && !PrimaryButtonDown())
        return;
    Point point = action.GetPoint();
    POINT screen{point.x, point.y};
    // The action's point is in client coordinates of the main window, while the hit test and the
    // button messages expect screen coordinates.
    ClientToScreen(ProgramMainWindow(), &screen);
    LPARAM position = MAKELPARAM(screen.x, screen.y);
    uint16_t type = FrameTypeOf(window->m_kindWord);
    bool toolFrame = type == FrameToolWindow || type == FrameToolNoMenu;
    // A tool frame is asked through its own frame procedure directly, other windows through their
    // window procedure.
    int32_t hit = static_cast<int32_t>(toolFrame ? ToolWindowFrameProc(window, WM_NCHITTEST, 0, position)
                                                 : SendMessage(handle, WM_NCHITTEST, 0, position));
    SetStandardCursor(hit);
    // The caller passes just three codes, so whatever is neither down nor up is the double click.
    UINT message = code == WindowEventNcButtonDown ? WM_NCLBUTTONDOWN
                   : code == WindowEventNcButtonUp ? WM_NCLBUTTONUP
                                                   : WM_NCLBUTTONDBLCLK;
    // The caption of a tool frame stays with the procedure that also answered the hit test; its
    // other parts go to DefWindowProc like those of ordinary frames.
    if (hit == HTCAPTION && toolFrame) {
        ToolWindowFrameProc(window, message, static_cast<WPARAM>(hit), position);
        return;
    }
    // For a press on a caption or border this call can contain the whole move or size loop, so the
    // floating layer is raised only after the user has let go.
    DefWindowProc(handle, message, static_cast<WPARAM>(hit), position);
    RaiseFloatingLayer();
}

// Keeps an open menu bar following the pointer and the arrow keys: the bar first gets the idle
// event itself, then a key event made from the keyboard state. Both answers are cleared, so the
// caller sees no result from an idle event.
void HandleMenuIdle(NativeWindow* window, WindowMessageAction& action, ActionResult& result) {
    VisualObject* menuBar =
        window->m_content != nullptr ? window->m_content->MenuBarPartObject() : nullptr;
    // The content's own menu bar part has precedence; the search through the tree is the fallback
    // and accepts a window without content.
    if (menuBar == nullptr)
        menuBar = FindObjectOfKind(window->m_content, ObjectKindMenuBar);
    if (menuBar == nullptr || !menuBar->IsInMenuMode())
        return;
    // The pointer as the menu loop last saw it: the bar may close the menu
    // for another title.
    menuBar->HandleEvent(action, result);
    result.Clear();
    // Asked again because the event just handled may have ended menu mode, and an arrow key must
    // not reach a bar that has left it.
    if (!menuBar->IsInMenuMode())
        return;
    uint8_t keys[256];
    GetKeyboardState(keys);
    bool left = (keys[VK_LEFT] & 0x80) != 0, right = (keys[VK_RIGHT] & 0x80) != 0;
    // Both arrows are marked as up in the thread's key table, so that the next idle event does not
    // take the same press for a new one. The top bit of an entry means down.
    keys[VK_LEFT] = keys[VK_RIGHT] = 0;
    SetKeyboardState(keys);
    if (!left && !right)
        return;
    KeyCode key{};
    // With both arrows down the left one wins, and the right one is lost because its state has
    // been cleared as well.
    key.FromKeyNumber(left ? 19 : 20);
    WindowMessageAction keyPress(WindowEventKey, window, action.GetPoint(), key.code);
    menuBar->HandleEvent(keyPress, result);
    result.Clear();
}

} // namespace

// --- Activation ---

void SyncActiveWindow() {
    WindowLayers& l = Layers();
    NativeWindow* top = TopProgramWindow();
    // The window in slot 2 does not count as the front window. When it is on top, the search goes
    // down the window order to the next handle that belongs to a program window and continues from
    // there.
    if (top != nullptr && top == l.toolWindow2) {
        NativeWindow* behind = nullptr;
        for (HWND h = GetWindow(top->m_window, GW_HWNDNEXT); h != nullptr && behind == nullptr;
             h = GetWindow(h, GW_HWNDNEXT))
            behind = NativeWindowFromHandle(h, true);
        top = TopVisibleProgramWindow(behind);
    }
    bool topFloating = top != nullptr && top->IsInFloatingLayer();
    // When the top window is closed or has no owner, or there is none, the current window object
    // stays as it was. A minimised top window sets it to null.
    if (top != nullptr && top->m_ownerObject != nullptr && !top->m_closed) {
        VisualObject* owner = top->m_ownerObject;
        bool minimised = IsIconicWindow(top);
        SetCurrentWindow(minimised ? nullptr : owner);
        // A tool window shows while a window of its owner is in front.
        for (NativeWindow* tool : {l.toolWindow1, l.toolWindow2})
            if (tool != nullptr && tool != top && tool->m_ownerObject != nullptr)
                tool->Show(tool->m_ownerObject == owner && !minimised);
    }
    // A second tool window that has lost its owner is dropped from the slot, but only after the
    // search above, which still needs to recognise it.
    if (l.toolWindow2 != nullptr && l.toolWindow2->m_ownerObject == nullptr)
        l.toolWindow2 = nullptr;

    bool programActive = GetActiveProgramWindow() == ProgramMainWindow();
    NativeWindow* first = nullptr;
    for (NativeWindow* w = nullptr; NativeWindow::NextWindow(w);) {
        if (first == nullptr)
            first = w;
        // Decides which captions look active; the first window of the walk always belongs. With a
        // floating window on top, the floating layer joins it, and so does the first normal window
        // if it is a document. Otherwise the windows with the same owner join: if A and B belong
        // to X and C to Y, then A in front lights A and B but not C. Windows without an owner
        // never match each other.
        bool belongs;
        if (w == first)
            belongs = true;
        else if (topFloating)
            belongs = w->IsInFloatingLayer() || (w == l.normalFirst && w->IsNormalLayerDocument());
        else
            belongs = w->m_ownerObject != nullptr && w->m_ownerObject == first->m_ownerObject;
        // While another window than the main one is active, every caption is drawn inactive.
        w->SendNcActivate(programActive && belongs);
    }
}

void SetCurrentToolWindow(NativeWindow* window, NativeWindow* ownerWindow) {
    // Lives to the end of the function, so IsSwitchingToolWindow answers true during both the
    // hiding of the old window and the raising of the new one.
    ToolWindowSwitch switching;
    SetToolSlot(Layers().toolWindow1, window, ownerWindow);
}

void SetSecondToolWindow(NativeWindow* window, NativeWindow* ownerWindow) {
    // The switching mark is left alone here, since it concerns slot 1 only.
    SetToolSlot(Layers().toolWindow2, window, ownerWindow);
}

NativeWindow* CurrentToolWindow() {
    return Layers().toolWindow1;
}
NativeWindow* SecondToolWindow() {
    return Layers().toolWindow2;
}
bool IsSwitchingToolWindow() {
    return Layers().switchingToolWindow;
}

// --- Minimising, maximising, restoring ---

void NativeWindow::Minimize(bool bySystemCommand) {
    WindowLayers& l = Layers();
    SetWindowIcon(m_content);
    // Set before anything moves: MoveTo synchronises the active window when this flag is set, and
    // SyncActiveWindow must already see the window as minimised.
    m_minimised = 1;
    Rect area, client;
    ToolbarFreeArea(area);
    RECT mainClient{};
    GetClientRect(ProgramMainWindow(), &mainClient);
    client = Rect::FromRECT(mainClient);
    // The two differ when toolbars take up part of the main window. The window is then shifted, at
    // unchanged size, into the free area before it is minimised.
    if (area.Differs(client)) {
        Rect bounds;
        GetWindowBounds(bounds);
        Rect moved = bounds;
        // The right edge is tested first. With free space up to 640, a window from 500 to 700
        // moves by -60 to 440 to 640. One wider than the free area ends flush on the right and
        // sticks out on the left. The vertical test works alike, bottom first.
        if (moved.right > area.right)
            moved.Offset(static_cast<int16_t>(area.right - moved.right), 0);
        else if (moved.left < area.left)
            moved.Offset(static_cast<int16_t>(area.left - moved.left), 0);
        if (moved.bottom > area.bottom)
            moved.Offset(0, static_cast<int16_t>(area.bottom - moved.bottom));
        else if (moved.top < area.top)
            moved.Offset(0, static_cast<int16_t>(area.top - moved.top));
        if (moved.Differs(bounds))
            MoveTo(moved, true);
    }
    // The tool windows are hidden but stay in their slots, which is how Maximize can find them and
    // raise them again.
    HideToBack(l.toolWindow1);
    HideToBack(l.toolWindow2);
    // The next open, visible window of the same list comes to the front before this one goes to
    // the back, so the synchronising below finds the new top window.
    for (NativeWindow* w = m_next; w != nullptr; w = w->m_next)
        if (!w->m_closed && w->IsVisible()) {
            w->BringToFront(false);
            break;
        }
    SendToBack();
    SyncActiveWindow();
    // Sent, not posted, so the command has been processed when Minimize returns. Without
    // bySystemCommand only the program's own state changes.
    if (bySystemCommand)
        SendMessage(m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void NativeWindow::Maximize() {
    WindowLayers& l = Layers();
    // Brings back the tool windows that Minimize hid; the slots still hold them.
    if (m_minimised) {
        for (NativeWindow* tool : {l.toolWindow1, l.toolWindow2})
            if (tool != nullptr)
                tool->BringToFront(true);
    }
    m_minimised = 0;
    // Posted, so the flag is already clear when the command is carried out.
    PostMessage(m_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void NativeWindow::Restore(bool bySystemCommand, bool post) {
    if (m_minimised) {
        // Must be cleared before the synchronising, which reads it through IsIconicWindow.
        m_minimised = 0;
        SyncActiveWindow();
    }
    if (!bySystemCommand)
        return;
    // Recorded before the command goes out, because SendMessage runs the window's handlers before
    // it returns and they may need the value.
    m_restoredBySend = post ? 0 : 1;
    if (post)
        PostMessage(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        SendMessage(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

// --- Closing ---

void NativeWindow::Close(bool deleteNow) {
    WindowLayers& l = Layers();
    // Closing a marked window again skips all notifications but can still free it. CloseAllWindows
    // relies on this for its second pass.
    if (!m_closed) {
        if (m_windowKind == DocumentWindowKind && m_content != nullptr) {
            for (int16_t kind : {ObjectKindSubWindow, ObjectKindComponent}) {
                // Each child of the kind once, depth first.
                VisualObject* content = m_content;
                // The objects are collected first and called afterwards, so callbacks that change
                // the tree cannot upset the walk. The collection is made anew for components,
                // after the sub-windows have been closed.
                std::vector<VisualObject*> found;
                std::vector<VisualObject*> pending{content};
                while (!pending.empty()) {
                    VisualObject* o = pending.back();
                    pending.pop_back();
                    if (o != content && o->m_kindCode == kind)
                        found.push_back(o);
                    for (VisualObject* c = o->NextChild(nullptr); c != nullptr; c = o->NextChild(c))
                        pending.push_back(c);
                }
                for (VisualObject* o : found) {
                    if (kind == ObjectKindSubWindow)
                        o->CloseNativeWindow(false);
                    else
                        o->Notify(NotifyDocumentClosing, 0, 0);
                }
            }
        }
        VisualObject* owner = m_ownerObject;
        // When the owner's own window closes, the owner's other open windows in both layers close
        // with it, except the one in slot 2. Here each content is told before its window is
        // marked; in the other branch the mark comes first.
        if (owner != nullptr && owner->m_nativeWindow == this) {
            for (NativeWindow* last : {l.normalLast, l.floatingLast})
                for (NativeWindow* w = last; w != nullptr; w = w->m_previous)
                    if (w->m_ownerObject == owner && !w->m_closed && w != l.toolWindow2) {
                        if (w->m_content != nullptr)
                            w->m_content->OnForeignWindowClosed(w);
                        w->m_closed = 1;
                    }
            // The owner stops being the current window object before it learns that its own window
            // has closed.
            if (CurrentWindow() == owner)
                SetCurrentWindow(nullptr);
            owner->OnOwnWindowClosed(this);
        } else {
            m_closed = 1;
            if (m_content != nullptr)
                m_content->OnForeignWindowClosed(this);
        }
    }
    // The object is gone after this call, so nothing here may touch a member any more and the
    // caller must drop its pointer.
    if (deleteNow)
        DestroyAndRelease(this);
}

void CloseAllWindows() {
    WindowLayers& l = Layers();
    // Marks the whole layer first and frees it second: every content is told while the windows of
    // the layer still exist, and the walk can read m_previous because Close(false) releases
    // nothing itself.
    for (NativeWindow** last : {&l.normalLast, &l.floatingLast}) {
        for (NativeWindow* w = *last; w != nullptr; w = w->m_previous)
            w->Close(false);
        // Ends only when each release takes its window out of the list and so moves the last
        // pointer.
        while (*last != nullptr)
            (*last)->Close(true);
    }
}

void CloseTransientWindows() {
    for (;;) {
        NativeWindow* cursor = nullptr;
        bool closed = false;
        while (NativeWindow::PreviousWindow(cursor))
            if (cursor->m_transient && !cursor->m_closed) {
                // This frees the window the cursor points to, so the walk cannot go on from it and
                // starts again.
                cursor->Close(true);
                closed = true;
                break;
            }
        if (!closed)
            return;
    }
}

int16_t CloseWindowsByCommand(char command) {
    NativeWindow* reference = NativeWindow::FrontWindow();
    NativeWindow* firstNormal = NativeWindow::FirstNormalWindow();
    // A document in the normal layer takes precedence over a floating window in front, so the
    // command refers to the document's owner. The reference may end up null, which then stands for
    // "no owner".
    if (reference == nullptr || (firstNormal != nullptr && firstNormal->IsNormalLayerDocument()))
        reference = firstNormal;
    VisualObject* owner = reference != nullptr ? reference->m_ownerObject : nullptr;
    switch (command) {
    case '*':
        // The question comes before the closing loop, so a refusal returns before that loop has
        // closed a window.
        if (CloseQueryWindows(owner, false) != 0)
            return 1;
        CloseLiveWindows([owner](NativeWindow* w) { return w->m_ownerObject == owner; });
        break;
    case '/':
        if (CloseQueryWindows(owner, true) != 0)
            return 1;
        // With an owner, windows that have none are closed too, since null differs from it.
        // Without one, the second test makes the command close everything; the comparison alone
        // would spare the ownerless windows.
        CloseLiveWindows([owner](NativeWindow* w) { return w->m_ownerObject != owner || owner == nullptr; });
        break;
    case '0':
        if (CloseQueryWindows(nullptr, false) != 0)
            return 1;
        CloseLiveWindows([](NativeWindow*) { return true; });
        break;
    default:
        break;
    }
    return 0;
}

bool DeleteClosedWindows() {
    // The marks stay in place, so a later call frees these windows once the external call is over.
    if (IsExternalCallInProgress())
        return false;
    WindowLayers& l = Layers();
    // Two separate statements, because joining the calls with || would skip the floating layer
    // whenever the normal one had freed something.
    bool freed = FreeClosedOfLayer(&l.normalLast);
    if (FreeClosedOfLayer(&l.floatingLast))
        freed = true;
    return freed;
}

// --- Default message handling ---

void NativeWindow::HandleEvent(WindowMessageAction& action, ActionResult& result) {
    // A result that is already set means the event has been dealt with, and a closed window must
    // no longer react although its object still exists.
    if (result.IsSet() || m_closed || action.Kind() != PendingActionWindowMessage)
        return;
    int32_t code = action.Code();
    switch (code) {
    case WindowEventPaint:
        PaintWindow(this);
        break;
    case WindowEventActivate:
    case WindowEventDeactivate:
        // The caption changes at once; the synchronising may then correct it for the whole group.
        // The focus moves last and only on activation.
        SendNcActivate(code == WindowEventActivate);
        SyncActiveWindow();
        if (code == WindowEventActivate)
            SetFocus();
        break;
    case WindowEventKey:
        return; // the help key handling takes what it wants; no result
    case WindowEventNcButtonDown:
    case WindowEventNcButtonUp:
    case WindowEventNcDoubleClick:
        HandleNonClientButton(this, action);
        break;
    case WindowEventNcMouseMove:
        // While a window holds the mouse capture, the cursor is left to it. Otherwise the hit test
        // is repeated in screen coordinates and its code handed on with WM_SETCURSOR, so the
        // window chooses the cursor itself.
        if (GetCapture() == nullptr) {
            Point point = action.GetPoint();
            POINT screen{point.x, point.y};
            ClientToScreen(ProgramMainWindow(), &screen);
            LRESULT hit = SendMessage(m_window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            SendMessage(m_window, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_window),
                        MAKELPARAM(static_cast<uint16_t>(hit), WM_MOUSEMOVE));
        }
        break;
    case WindowEventMouseMove:
    case WindowEventClose:
    case WindowEventClose + 1:
    case WindowEventResized:
    case WindowEventMoved:
    case WindowEventTimer:
    case WindowEventHelpClick:
    case WindowEventHelpNcClick:
    case WindowEventMinimized:
    case WindowEventRestoredFromMinimized:
    case WindowEventMaximized:
    case WindowEventRestoredFromMaximized:
        // The content alone decides about these events, hence the return: a break would mark them
        // handled even when the content had declined.
        if (m_content != nullptr)
            m_content->HandleMessage(action, result);
        return;
    case WindowEventMarkHandled1:
    case WindowEventMarkHandled2:
        break;
    case WindowEventMenuIdle:
        HandleMenuIdle(this, action, result);
        return;
    case WindowEventRestoreCommand:
    case WindowEventMaximizeCommand:
        SetSizingFrame(this, code == WindowEventMaximizeCommand);
        break;
    default:
        return;
    }
    // Reached only by the cases that break. The others return so that their result stays as it is.
    result.SetHandled();
}

void DeliverWindowMessage(WindowMessageAction& action, NativeWindow* window, ActionResult& result) {
    window->BringToFront(true);
    // The copy names this window as its target and leaves the caller's action untouched; the
    // answer still reaches the caller through result.
    WindowMessageAction copy(action.Code(), window, action.GetPoint(), action.KeyCodeValue());
    window->HandleEvent(copy, result);
}

void SetStandardCursor(int32_t hitCode) {
    uintptr_t cursor;
    switch (hitCode) {
    case HTLEFT:
    case HTRIGHT:
        cursor = IDC_SIZEWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        cursor = IDC_SIZENS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        cursor = IDC_SIZENWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        cursor = IDC_SIZENESW;
        break;
    default:
        cursor = IDC_ARROW;
        break;
    }
    // With a null instance LoadCursor returns a shared system cursor, which must not be destroyed.
    SetCursor(LoadCursor(nullptr, cursor));
}

VisualObject* FindObjectOfKind(VisualObject* container, int16_t kindCode) {
    if (container == nullptr)
        return nullptr;
    if (container->m_kindCode == kindCode)
        return container;
    for (VisualObject* c = container->NextChild(nullptr); c != nullptr; c = container->NextChild(c))
        if (VisualObject* found = FindObjectOfKind(c, kindCode))
            return found;
    return nullptr;
}

void SetSizingFrame(NativeWindow* window, bool on) {
    if (window == nullptr || (window->m_kindWord & KindSizingFrame) == 0)
        return;
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window->m_window, GWL_STYLE));
    bool has = (style & WS_THICKFRAME) != 0;
    // The kind word says whether the window may have a sizing frame, the style bit whether it has
    // one now. An unchanged style is not written again.
    if (has == on)
        return;
    SetWindowLongPtr(window->m_window, GWL_STYLE,
                     static_cast<LONG_PTR>(on ? style | WS_THICKFRAME : style & ~WS_THICKFRAME));
}

// Works on a bare handle, so no kind word is consulted. Setting a bit that is already set changes
// nothing.
void AddSizingFrame(HWND window) {
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
    SetWindowLongPtr(window, GWL_STYLE, static_cast<LONG_PTR>(style | WS_THICKFRAME));
}

// Accepts null. A true answer also guarantees that the object has a native window, which
// DrawSizeBox relies on.
bool ShowsSizeBox(const VisualObject* object) {
    if (!GraphicsSettings().threeDLook || object == nullptr || object->m_nativeWindow == nullptr)
        return false;
    if ((object->m_nativeWindow->m_kindWord & KindSizingFrame) == 0)
        return false;
    return object->m_horizontalScrollBar && object->m_verticalScrollBar;
}

void DrawSizeBox(VisualObject* object, Rect area, bool erase, HDC paintDc) {
    if (!ShowsSizeBox(object))
        return;
    HBITMAP grip = LoadBitmap(nullptr, SizeGripBitmap);
    if (grip == nullptr)
        return;
    BITMAP size{};
    GetObject(grip, sizeof size, &size);
    HWND window = object->m_nativeWindow->m_window;
    HDC dc = paintDc;
    int inset = 1;
    // Without a paint context the function fetches one itself and replaces the area passed in with
    // the window's client rectangle.
    if (dc == nullptr) {
        dc = GetDC(window);
        RECT client;
        GetClientRect(window, &client);
        area = Rect::FromRECT(client);
        inset = 3;
    }
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, grip);
    // The added 1 cancels the inset of 1. For a grip 16 wide and a right edge at 200, a paint
    // starts at 184 and ends flush with the edge, while drawing on the window itself starts at 181
    // and leaves 3 pixels free.
    int x = area.right - inset - size.bmWidth + (inset == 1 ? 1 : 0);
    int y = area.bottom - inset - size.bmHeight + (inset == 1 ? 1 : 0);
    if (erase) {
        RECT square{x, y, x + size.bmWidth, y + size.bmHeight};
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &square, face);
        DeleteObject(face);
    }
    BitBlt(dc, x, y, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
    // The grip must be out of the context before it is deleted, because GDI does not delete a
    // bitmap that is still selected.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(grip);
    // Only a context fetched here is released; a paint's context belongs to its caller.
    if (paintDc == nullptr)
        ReleaseDC(window, dc);
}
