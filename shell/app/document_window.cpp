/*
 * Turns the messages of document windows into window actions and answers directly those that
 * concern the frame, the background and the size limits. A message first passes a common prelude,
 * then the window's record is found from the handle, and a switch either runs an action at once,
 * answers, or leaves the message to the default procedure. System commands span several messages:
 * the command is noted on the record, the default procedure carries it out, and the size message
 * that results reads the note. A shared move-or-size flag likewise links the system command to the
 * size-limit query that confines the cursor.
 */
#include "shell/app/document_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/host/ui_component_drawing.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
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
#include "shell/app/application_record.h"
#include "shell/app/field_caret.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/toolbar_drag.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// The move or size that a system-menu command started: the cursor stays
// inside the main window's area until the command ends.
struct MoveSizeState {
    // Set before the default procedure starts the move or size, and cleared at the first position
    // change or when the command returns.
    bool active = false;
};

// One state serves all document windows.
MoveSizeState& MoveSize() {
    static MoveSizeState state;
    return state;
}

// Tests the template number, whereas IsToolFrameType tests the frame type in the kind word. The
// first governs closing, the second decides whether ToolWindowFrameProc gets the message.
bool IsToolFrameTemplate(const NativeWindow* window) {
    return window->m_template >= FirstToolFrameTemplate && window->m_template <= LastToolFrameTemplate;
}

bool IsToolFrameType(const NativeWindow* window) {
    uint16_t type = FrameTypeOf(window->m_kindWord);
    return type == FrameToolWindow || type == FrameToolNoMenu;
}

Point PointOf(LPARAM lParam) {
    Point point;
    // The halves are read as signed 16-bit numbers, so a point left of or above the origin stays
    // negative: 0xFFFB becomes -5, not 65531.
    point.Set(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
              static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
    return point;
}

// A screen point of a non-client message, in the main window's client
// coordinates.
Point MainClientPointOf(LPARAM lParam) {
    Point point = PointOf(lParam);
    POINT p{point.x, point.y};
    ScreenToClient(ProgramMainWindow(), &p);
    point.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
    return point;
}

uint32_t ModifiersKeyCode() {
    KeyCode key{};
    CurrentModifiersKeyCode(key);
    return key.code;
}

// The action runs before this returns and may end the window, so a caller that goes on using the
// record must ask NativeWindow::Exists first, as the paint case does. The last argument is a key
// code for keys and mouse events but the timer's number for WM_TIMER.
void Run(int32_t code, NativeWindow* window, Point point, uint32_t keyCode) {
    WindowMessageAction action(code, window, point, keyCode);
    action.Run();
}

void ClearHelpBar(ApplicationRecord* application) {
    if (application != nullptr && application->m_helpBar)
        application->m_helpBar->Clear();
}

// The two values depend on the event: a position for a move, the outer width and height for a
// sizing, and zeros for the others.
void ReportHook(NativeWindow* window, int16_t hookEvent, int32_t value1, int32_t value2) {
    if (EventHooksOn())
        ReportWindowEvent(window, hookEvent, value1, value2);
}

// The system menu of a new window: the close item's own text, and the items
// that do not apply to the frame removed.
void PrepareSystemMenu(NativeWindow* window) {
    // False asks for the window's own menu to change, not for a reset to the standard one.
    HMENU menu = GetSystemMenu(window->m_window, false);
    if (menu == nullptr)
        return;
    CountedText<255> closeText;
    LoadResourceText(TextSystemMenuClose, closeText);
    // An empty resource text leaves the system's wording in place.
    if (!closeText.IsEmpty())
        ModifyMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, closeText.CText());
    // The item stays visible but cannot be chosen, matching the Ctrl+F4 test in
    // DocumentWindowProc.
    if (IsToolFrameTemplate(window))
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (!GraphicsSettings().threeDLook) {
        DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
        // Counted after the deletion above, since the last item is removed by position, counting
        // from zero: with 8 items left, position 7 goes. A count of 0 or a failure's -1 deletes
        // nothing.
        int32_t count = GetMenuItemCount(menu);
        if (count > 0)
            DeleteMenu(menu, static_cast<uint32_t>(count - 1), MF_BYPOSITION);
    }
    uint16_t kind = window->m_kindWord;
    // All three conditions must hold; a dialog frame without a caption or system menu keeps its
    // items.
    if (FrameTypeOf(kind) == FrameDialog && (kind & KindCaption) && (kind & KindSystemMenu)) {
        DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        if (window->m_windowKind == DocumentWindowKind)
            DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
}

// Answers 1 in every case, which tells the system that no further erasing is needed.
LRESULT EraseBackground(NativeWindow* window, HDC dc) {
    if (window->m_windowKind == ValidatedOnlyWindowKind) {
        // Marks the client area as painted without drawing anything, so no paint message follows
        // for it.
        ValidateRect(window->m_window, nullptr);
        return 1;
    }
    VisualObject* content = window->m_content;
    ColourValue fore = content != nullptr ? content->m_port.m_foreColour : DefaultColour;
    ColourValue back = content != nullptr ? content->m_port.m_backColour : DefaultColour;
    int16_t pattern = content != nullptr ? content->m_port.m_fillPattern : 0;
    // Without content both colours are still the default marker, so they must be resolved before
    // the brush is made from the background.
    DrawingPort::ResolveDefaultColours(fore, back, pattern);
    MatchPaletteColour(dc, back);
    // A UI component's object active in place paints first and keeps its
    // rectangle.
    Rect kept{0, 0, 0, 0};
    int saved = 0;
    // The clip is changed only when there is a rectangle to keep. Saving the context first lets
    // the exclusion be undone after the fill.
    if (UiComponentDrawing().paintActiveObject(content, kept) && !kept.IsEmpty()) {
        saved = SaveDC(dc);
        ExcludeClipRect(dc, kept.left, kept.top, kept.right, kept.bottom);
    }
    RECT area{};
    // Read after the exclusion, so the box covers just what is still to be filled. Where the box
    // spans the kept rectangle, the clip itself protects it.
    GetClipBox(dc, &area);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(back));
    SetBkMode(dc, OPAQUE);
    FillRect(dc, &area, brush);
    // FillRect takes the brush without selecting it into the context, so it can be deleted
    // straight away.
    DeleteObject(brush);
    // Lifts the exclusion, as later drawing through the same context must reach the kept rectangle
    // again.
    if (saved > 0)
        RestoreDC(dc, saved);
    return 1;
}

void AnswerMinMaxInfo(NativeWindow* window, MINMAXINFO* info) {
    Rect area;
    ToolbarFreeArea(area);
    // A maximised window reaches one pixel past the free area on each side: an area 800 wide from
    // left 0 gives position -1 and width 802.
    info->ptMaxPosition = POINT{area.left - 1, area.top - 1};
    info->ptMaxSize = POINT{area.Width() + 2, area.Height() + 2};
    // The size-limit query that arrives while a move or size is starting is used to confine the
    // cursor.
    if (MoveSize().active) {
        POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
        // ClipCursor needs screen coordinates, while the free area is in those of the main window.
        // The clip is then drawn in by two pixels on each side.
        MapWindowPoints(ProgramMainWindow(), nullptr, corners, 2);
        RECT clip{corners[0].x + 2, corners[0].y + 2, corners[1].x - 2, corners[1].y - 2};
        ClipCursor(&clip);
    }
    // The system's own maximum is handed in as the starting value, so MaximumWindowSize can work
    // from it.
    Rect maximum = Rect::Make(0, 0, info->ptMaxTrackSize.x, info->ptMaxTrackSize.y);
    window->MaximumWindowSize(maximum);
    info->ptMaxTrackSize = POINT{maximum.Width(), maximum.Height()};
    Rect minimum;
    window->MinimumWindowSize(minimum);
    info->ptMinTrackSize = POINT{minimum.Width(), minimum.Height()};
}

// The command noted by HandleSystemCommand tells a minimise, maximise or restore from an ordinary
// resize, and the action chosen from it gets the difference in size.
void HandleSize(NativeWindow* window, LPARAM lParam) {
    int16_t width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
    int16_t height = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
    Rect content{0, 0, 0, 0};
    if (window->m_content != nullptr)
        window->m_content->GetRect(content);
    // The difference is between the new client size and the content, plus 2: a client width of 300
    // over a content width of 290 gives 12. Without content the rectangle is empty and the whole
    // width counts.
    Point change;
    change.Set(static_cast<int16_t>(width - content.Width() + 2),
               static_cast<int16_t>(height - content.Height() + 2));
    // Taken and cleared before anything runs, so the next size message counts as a plain resize
    // unless a new command comes first.
    uint16_t pending = window->m_pendingSystemCommand;
    window->m_pendingSystemCommand = 0;
    int32_t code;
    bool rearranged = true;
    if (pending == SC_MINIMIZE) {
        window->Minimize(false);
        ReportHook(window, HookEventMinimized, 0, 0);
        code = WindowEventMinimized;
    } else if (pending == SC_MAXIMIZE) {
        window->Restore(false, false);
        ReportHook(window, HookEventMaximized, 0, 0);
        code = WindowEventMaximized;
    } else if (pending == SC_RESTORE) {
        // Read before Restore is called, because the event has to name the state the window is
        // leaving.
        bool wasMinimised = window->m_minimised != 0;
        window->Restore(false, false);
        ReportHook(window, HookEventRestored, 0, 0);
        code = wasMinimised ? WindowEventRestoredFromMinimized : WindowEventRestoredFromMaximized;
    } else {
        // Also reached after SC_SIZE and SC_MOVE, which are noted as pending but have no branch of
        // their own.
        Rect bounds;
        window->GetWindowBounds(bounds);
        ReportHook(window, HookEventSized, bounds.Width(), bounds.Height());
        code = WindowEventResized;
        rearranged = false;
    }
    Run(code, window, change, 0);
    // A plain resize does not raise the floating layer; the other three do so once their action
    // has run.
    if (rearranged)
        RaiseFloatingLayer();
}

LRESULT HandleSystemCommand(NativeWindow* window, HWND handle, WPARAM wParam, LPARAM lParam) {
    // The system uses the low four bits of the command itself, so they are masked off: 0xF012, a
    // move by the caption, becomes 0xF010, SC_MOVE.
    uint16_t command = static_cast<uint16_t>(wParam & 0xFFF0);
    // Noted before the default procedure is called, as the size message that HandleSize answers
    // can arrive inside that call.
    window->m_pendingSystemCommand = command;
    switch (command) {
    case SC_SIZE:
    case SC_MOVE:
        MoveSize().active = true;
        break;
    case SC_MINIMIZE:
        ReportHook(window, HookEventMinimized, 0, 0);
        break;
    case SC_MAXIMIZE:
        ReportHook(window, HookEventMaximized, 0, 0);
        Run(WindowEventMaximizeCommand, window, Point{0, 0}, 0);
        break;
    case SC_RESTORE:
        ReportHook(window, HookEventRestored, 0, 0);
        // A minimised window gets no command event here; its restoring is reported from HandleSize
        // as WindowEventRestoredFromMinimized.
        if (!window->m_minimised)
            Run(WindowEventRestoreCommand, window, Point{0, 0}, 0);
        break;
    case SC_CONTEXTHELP:
        SetContextHelpMode(window);
        // Help mode is the program's own, so the default procedure is not called.
        return 0;
    default:
        // Any command without a case of its own releases a cursor that is still confined.
        ClipCursor(nullptr);
        break;
    }
    // Gets the unmasked wParam, whose low bits the default procedure needs. For a move or size it
    // returns only when the user has finished.
    LRESULT result = DefWindowProc(handle, WM_SYSCOMMAND, wParam, lParam);
    if (command == SC_SIZE || command == SC_MOVE) {
        // The modal move or size has ended.
        MoveSize().active = false;
        ClipCursor(nullptr);
    }
    return result;
}

// The hooks' name query: the window's name, or "K7_Window_" and its number
// when it has none, copied to the caller's buffer. The copy holds at most
// 255 characters and the zero, the size the hooks' record gives it.
LRESULT AnswerNameQuery(NativeWindow* window, LPARAM lParam) {
    std::string name;
    int32_t number = 0;
    // The number stands in only for a window that was found and has no name: number 3 gives
    // "K7_Window_3".
    if (FindWindowForRecord(window, name, number) && name.empty() && number != 0)
        name = HookWindowNamePrefix + std::to_string(number);
    char* buffer = reinterpret_cast<char*>(lParam);
    // A null buffer is answered with 0 before anything is copied.
    if (buffer == nullptr)
        return 0;
    // The shorter of the name and the limit is copied, so the caller's buffer must hold
    // HookWindowNameLimit + 1 bytes.
    size_t length = name.size() < static_cast<size_t>(HookWindowNameLimit)
                        ? name.size()
                        : static_cast<size_t>(HookWindowNameLimit);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = 0;
    return 1;
}

bool MainMenuHasMnemonic(uint8_t character) {
    HMENU menu = GetMenu(ProgramMainWindow());
    int32_t count = GetMenuItemCount(menu);
    // Both sides are raised to capitals, so "&File" answers to f and F alike.
    char upper = static_cast<char>(std::toupper(character));
    // Without a menu the count is not positive, the loop does not run and the answer is false.
    for (int32_t i = 0; i < count; ++i) {
        char text[256];
        GetMenuString(menu, static_cast<uint32_t>(i), text, sizeof text, MF_BYPOSITION);
        for (const char* p = text; *p; ++p)
            if (p[0] == '&' && p[1] != 0 && p[1] != '&' &&
                std::toupper(static_cast<unsigned char>(p[1])) == upper)
                return true;
    }
    return false;
}

// Whether a screen point lies in the square of scroll-bar size in the
// bottom-right corner of the client area.
bool InSizeBoxSquare(HWND handle, LPARAM lParam) {
    POINT p{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
            static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
    ScreenToClient(handle, &p);
    RECT client;
    GetClientRect(handle, &client);
    // The program's own measure is preferred, and the system's scroll-bar width serves while that
    // is 0.
    int square = GetScreenMeasures().scrollBarSize;
    if (square == 0)
        square = GetSystemMetrics(SM_CXVSCROLL);
    // The right and bottom edges are exclusive: with a 400 by 300 client area and a square of 16,
    // x runs from 384 to 399 and y from 284 to 299.
    return p.x >= client.right - square && p.x < client.right && p.y >= client.bottom - square &&
           p.y < client.bottom;
}

} // namespace

VisualObject* FindMnemonicControl(VisualObject*, uint8_t, bool) {
    return nullptr; // no control of the window objects answers mnemonics yet
}

LRESULT DocumentWindowProc(ApplicationRecord* application, HWND handle, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    LRESULT answer = 0;
    // When the prelude has dealt with the message, its answer is final and nothing below sees it.
    if (RunWindowPrelude(handle, message, wParam, lParam, false, answer))
        return answer;
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
        auto* window = static_cast<NativeWindow*>(create->lpCreateParams);
        // The pointer comes in through the creation parameters and is checked before its first
        // use.
        if (!NativeWindow::Exists(window))
            return DefWindowProc(handle, message, wParam, lParam);
        // The record's address stays in the window's extra bytes until WM_DESTROY clears it. The
        // system menu is prepared afterwards because it needs the attached handle.
        SetWindowLongPtr(handle, 0, reinterpret_cast<LONG_PTR>(window));
        window->AttachHandle(handle);
        PrepareSystemMenu(window);
        return 0;
    }
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam != 0) {
        // A bar control's messages go to the bar's owner, found through the
        // data block that is the control's identifier.
        RouteScrollMessage(reinterpret_cast<HWND>(lParam), wParam);
        return 0;
    }
    // A handle with no record, before WM_CREATE or after WM_DESTROY, gets the default handling.
    NativeWindow* window = NativeWindowFromHandle(handle, false);
    if (window == nullptr)
        return DefWindowProc(handle, message, wParam, lParam);

    // Zero is refused first, so a query message number of 0 cannot match an empty message.
    if (message != 0 && message == EventHookNameQueryMessage() && EventHooksOn())
        return AnswerNameQuery(window, lParam);

    // Both states are read once here, so an action that runs below cannot change how the same
    // message is treated.
    bool altDown = IsAltDown();
    bool helpMode = IsContextHelpMode();
    switch (message) {
    case WM_DESTROY:
        // The link is cut before the release, so messages sent during it no longer find the
        // record.
        SetWindowLongPtr(handle, 0, 0);
        // A window whose destruction is already under way is not released again; the flag is set
        // before the call for the same reason.
        if (!window->m_destroyed) {
            window->m_destroyed = 1;
            DestroyAndRelease(window);
        }
        return 0;
    case WM_MOVE:
        ReportHook(window, HookEventMoved, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                   static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
        Run(WindowEventMoved, window, PointOf(lParam), 0);
        return 0;
    case WM_SIZE:
        HandleSize(window, lParam);
        return 0;
    case WM_PAINT:
        Run(WindowEventPaint, window, Point{0, 0}, 0);
        // What no content painted is not asked for again.
        if (NativeWindow::Exists(window))
            ValidateRect(handle, nullptr);
        return 0;
    case WM_CLOSE:
        Run(WindowEventClose, window, Point{0, 0}, 0);
        return 0;
    case WM_ERASEBKGND:
        return EraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_ACTIVATEAPP:
        // The confined cursor is freed on gaining as well as on losing activation, so it cannot
        // stay locked while another program is in front.
        ClipCursor(nullptr);
        SetApplicationInactive(wParam == 0);
        if (wParam != 0) {
            SetCursorShape(CurrentCursorShape());
            ShowCaretIfOwned(nullptr);
        } else {
            HideCaretIfOwned(nullptr);
        }
        break;
    case WM_SETCURSOR:
        // The help cursor takes precedence over every cursor the frame or the content would
        // choose.
        if (helpMode) {
            SetCursorShape(CursorCode::Help);
            return 1;
        }
        return SetFrameCursor(CursorCode::Reapply, handle, message, wParam,
                              static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
    case WM_GETMINMAXINFO:
        AnswerMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_QUERYDRAGICON:
        if (window->m_icon != nullptr)
            return reinterpret_cast<LRESULT>(window->m_icon);
        break;
    case WM_WINDOWPOSCHANGING: {
        // Clears only the flag, so later size-limit queries set no new clip. The clip already set
        // stays until ClipCursor is called with null.
        MoveSize().active = false;
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        if (window->m_restoredBySend && (position->flags & SWP_SHOWWINDOW)) {
            // Once: the next showing after a sent restore stays hidden.
            position->flags = (position->flags & ~SWP_SHOWWINDOW) | SWP_HIDEWINDOW;
            window->m_restoredBySend = 0;
        }
        break;
    }
    case WM_NCACTIVATE:
        RefreshWindowMenu();
        break;
    case WM_SETTEXT:
    case WM_NCCALCSIZE:
    case WM_NCHITTEST:
    case WM_NCPAINT:
        // With the 3-D look only a hit in the size box is answered here, as a corner, so that
        // dragging it resizes the window. Without that look, tool frames handle these four
        // messages themselves.
        if (GraphicsSettings().threeDLook) {
            if (message == WM_NCHITTEST && ShowsSizeBox(window->m_content) && InSizeBoxSquare(handle, lParam))
                return HTBOTTOMRIGHT;
        } else if (IsToolFrameType(window)) {
            return ToolWindowFrameProc(window, message, wParam, lParam);
        }
        break;
    case WM_NCMOUSEMOVE:
        ClearHelpBar(application);
        // Non-client messages carry screen points, hence the conversion that the client-area cases
        // do not need.
        Run(WindowEventNcMouseMove, window, MainClientPointOf(lParam), ModifiersKeyCode());
        return 0;
    case WM_NCRBUTTONUP:
        if (application != nullptr && application->m_embedded)
            return 1;
        if (!GraphicsSettings().threeDLook)
            break;
        // The release of the right button goes on as a press on the frame, and this mark on the
        // record tells it from a left press.
        window->m_systemMenuPending = 1;
        [[fallthrough]];
    case WM_NCLBUTTONDOWN:
        Run(helpMode ? WindowEventHelpNcClick : WindowEventNcButtonDown, window, MainClientPointOf(lParam),
            ModifiersKeyCode());
        return 0;
    case WM_NCLBUTTONUP:
        Run(WindowEventNcButtonUp, window, MainClientPointOf(lParam), ModifiersKeyCode());
        return 0;
    case WM_NCLBUTTONDBLCLK:
        Run(WindowEventNcDoubleClick, window, MainClientPointOf(lParam), ModifiersKeyCode());
        return 0;
    case WM_KEYDOWN: {
        // Ctrl+F4 closes only windows with a system menu that are not tool frames; elsewhere it
        // goes on as an ordinary key.
        if (wParam == VK_F4 && IsControlDown() && !IsShiftDown() && !altDown &&
            (window->m_kindWord & KindSystemMenu) && !IsToolFrameTemplate(window)) {
            // Posted, so the close runs after this key message has been completed.
            PostMessage(handle, WM_CLOSE, 0, 0);
            return 0;
        }
        // Zero means that the key is not a special one; text keys arrive as WM_CHAR instead.
        uint8_t keyNumber = VirtualKeyToKeyNumber(static_cast<uint16_t>(wParam));
        if (keyNumber == 0)
            break;
        KeyCode key{};
        MakeSpecialKeyCode(key, keyNumber, IsShiftDown(), altDown, IsControlDown());
        Run(WindowEventKey, window, Point{0, 0}, key.code);
        return 0;
    }
    case WM_CHAR: {
        KeyCode key{};
        key.FromCharacterMessage(static_cast<uint8_t>(wParam), static_cast<uint32_t>(lParam));
        Run(WindowEventKey, window, Point{0, 0}, key.code);
        return 0;
    }
    case WM_SYSKEYDOWN: {
        bool altDownKey = wParam == VK_DOWN;
        bool f10 = wParam == VK_F10 && window->m_windowKind == EditingWindowKind &&
                   window->m_content != nullptr && window->m_content == CurrentWindow();
        // Other Alt keys must reach the default procedure, which turns them into WM_SYSCHAR and
        // menu handling.
        if (!altDownKey && !f10)
            break;
        KeyCode key{};
        MakeSpecialKeyCode(key, VirtualKeyToKeyNumber(static_cast<uint16_t>(wParam)), IsShiftDown(), true,
                           IsControlDown());
        Run(WindowEventKey, window, Point{0, 0}, key.code);
        return 0;
    }
    case WM_SYSCHAR: {
        uint8_t character = static_cast<uint8_t>(wParam);
        KeyCode key{};
        MakeCharacterKeyCode(key, character, IsShiftDown(), true, IsControlDown());
        // With Shift or Ctrl, or for the backspace, the key belongs to the window and the menus
        // are not searched.
        bool toObjects = IsShiftDown() || IsControlDown() || character == '\b' ||
                         FindMnemonicControl(window->m_content, character, true) != nullptr ||
                         FindMnemonicControl(window->m_ownerObject, character, false) != nullptr;
        if (!toObjects && character == '-' && IsToolFrameType(window) &&
            (window->m_kindWord & KindSystemMenu))
            return ToolWindowFrameProc(window, message, wParam, lParam);
        // Alt+F with a main menu item "&File" is passed to the main window. The focus is then set
        // back to this window, since the menu may have moved it.
        if (!toObjects && MainMenuHasMnemonic(character)) {
            SendMessage(ProgramMainWindow(), WM_SYSCHAR, wParam, lParam);
            SetFocus(handle);
            return 0;
        }
        Run(WindowEventKey, window, Point{0, 0}, key.code);
        return 0;
    }
    case WM_COMMAND:
        // A command for which no action is made falls through to the default procedure.
        if (std::unique_ptr<PendingAction> action = MenuCommandAction(LOWORD(wParam), lParam)) {
            action->Run();
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        return HandleSystemCommand(window, handle, wParam, lParam);
    case WM_TIMER:
        // The hover timer is tried first, so its ticks do not reach the window as timer events.
        if (OnHoverTimer(handle))
            return 0;
        Run(WindowEventTimer, window, Point{0, 0}, static_cast<uint32_t>(wParam));
        return 0;
    case WM_MENUSELECT: {
        // The default handling comes first and its result is kept, so the action that follows
        // cannot alter the answer.
        LRESULT result = DefWindowProc(handle, message, wParam, lParam);
        if (std::unique_ptr<PendingAction> action = MenuSelectAction(wParam, lParam))
            action->Run();
        return result;
    }
    case WM_ENTERIDLE: {
        LRESULT result = DefWindowProc(handle, message, wParam, lParam);
        if (std::unique_ptr<PendingAction> action = MenuIdleAction(handle, wParam, lParam))
            action->Run();
        return result;
    }
    case WM_MOUSEMOVE:
        // With Alt held the move is dropped, though the message still counts as handled.
        if (!altDown) {
            Run(WindowEventMouseMove, window, PointOf(lParam), ModifiersKeyCode());
            SetCursorShape(CursorCode::ToggleHold);
        }
        return 0;
    // Both buttons run the same event, told apart by the Alt bit. That is why a press with the Alt
    // key held is dropped: a left press would otherwise read as a right one.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        ClearHelpBar(application);
        // The Alt bit of a press marks the right button.
        if (!altDown)
            Run(helpMode ? WindowEventHelpClick : WindowEventButtonDown, window, PointOf(lParam),
                ModifiersKeyCode() | (message == WM_RBUTTONDOWN ? KeyAltBit : 0));
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ClearHelpBar(application);
        // No button bit is added on release, so left and right releases reach the action alike.
        if (!altDown)
            Run(WindowEventButtonUp, window, PointOf(lParam), ModifiersKeyCode());
        return 0;
    case WM_LBUTTONDBLCLK:
        ClearHelpBar(application);
        Run(WindowEventDoubleClick, window, PointOf(lParam), ModifiersKeyCode());
        return 0;
    default:
        break;
    }
    // Cases that end in break come here too, so activation and position changes still get the
    // system's handling after their own step.
    return DefWindowProc(handle, message, wParam, lParam);
}
