/*
 * Answers the messages a window procedure passes on, working on the window record found by handle.
 * Mouse presses on the frame and menu keys are not acted on at once: they become WM_SYSCOMMAND
 * messages to the window, so its own procedure can refuse or change them before they come back
 * here and HandleSysCommand runs the command. The low four bits of a system command carry the
 * hit-test part, which the sending and the receiving side must encode alike. A sent message can
 * destroy the window, so code that goes on afterwards has to find the record again by handle.
 */
#include "platform/gui/def_window_proc.h"

#include <algorithm>
#include <cstring>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/cursors.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menu_internal.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/non_client.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar_ids.h"
#include "platform/gui/system_menu_state.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_scroll_bars.h"
#include "platform/gui/window_tree.h"

namespace platform {

using gui::Window;

namespace {

// The class background: a brush, or a system colour index plus one.
HBRUSH BackgroundBrush(const Window* window) {
    // The background field holds either a real brush handle or a small number. The number is the
    // colour index plus one, so that index 0 differs from no brush: a stored 6 means colour 5.
    // Null comes back when there is no class or no background.
    if (!window->windowClass)
        return nullptr;
    HBRUSH brush = window->windowClass->info.hbrBackground;
    auto value = reinterpret_cast<uintptr_t>(brush);
    if (value > 0 && value <= SystemColourCount)
        return GetSysColorBrush(static_cast<int>(value - 1));
    return brush;
}

// The window's own big icon wins over the class icon. Both the painting of a minimised window and
// WM_QUERYDRAGICON take their icon from here.
HICON ClassIcon(const Window* window) {
    if (window->bigIcon)
        return window->bigIcon;
    return window->windowClass ? window->windowClass->info.hIcon : nullptr;
}

// Opposite corners share a diagonal arrow, and opposite edges a straight one. A hit code outside
// the sizing frame gets the plain arrow.
void SetSizingCursor(int hit) {
    uintptr_t shape = IDC_ARROW;
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        shape = IDC_SIZEWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        shape = IDC_SIZENS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        shape = IDC_SIZENWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        shape = IDC_SIZENESW;
        break;
    default:
        break;
    }
    SetCursor(LoadCursor(nullptr, shape));
}

LRESULT HandleSysCommand(Window* window, WPARAM wParam, LPARAM lParam) {
    HWND handle = window->handle;
    // Strips the low four bits, which carry a hit-test part, so that the command compares equal
    // with its constant whatever was added to it.
    UINT command = static_cast<UINT>(wParam) & 0xFFF0;
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (command) {
    case SC_MOVE:
    case SC_SIZE: {
        // For SC_SIZE the low bits number the edges from 1, starting at HTLEFT. With HTLEFT as 10,
        // a 6 gives 6 + 10 - 1 = 15, the bottom edge. A 0 names no edge, so the bottom right
        // corner is sized. SC_MOVE drags as if by the caption whatever the bits say.
        int hit = static_cast<int>(wParam & 0x0F);
        if (command == SC_MOVE)
            hit = HTCAPTION;
        else
            hit = hit ? hit + HTLEFT - 1 : HTBOTTOMRIGHT;
        bool fromKeyboard = (wParam & 0x0F) == 0; // from the keyboard or the system menu
        // Without a mouse press lParam holds no useful point, so the loop starts from where the
        // pointer is now.
        if (fromKeyboard)
            GetCursorPos(&point);
        gui::RunMoveSizeLoop(window, hit, point, fromKeyboard);
        return 0;
    }
    case SC_MINIMIZE:
        ShowWindow(handle, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(handle, SW_MAXIMIZE);
        return 0;
    case SC_RESTORE:
        ShowWindow(handle, SW_RESTORE);
        return 0;
    case SC_CLOSE:
        SendMessage(handle, WM_CLOSE, 0, 0);
        return 0;
    case SC_VSCROLL:
    case SC_HSCROLL:
        gui::TrackWindowScrollBar(handle, command == SC_VSCROLL ? SB_VERT : SB_HORZ, point);
        return 0;
    case SC_MOUSEMENU:
        gui::RunMouseMenu(handle, static_cast<int>(wParam & 0x0F), point);
        return 0;
    // The letter typed with Alt comes in lParam; it is 0 when F10 or Alt alone opened the menu.
    case SC_KEYMENU:
        gui::RunKeyboardMenu(handle, static_cast<uint8_t>(lParam));
        return 0;
    default:
        // The system menu, the task list and context help have no default
        // action here.
        return 0;
    }
}

} // namespace

// An unknown handle answers 0 and changes nothing.
LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (create && create->lpszName)
            window->text = create->lpszName;
        return 1;
    }
    // Both forms turn the window rectangle into the client rectangle in place. With wParam set,
    // lParam points to a larger structure whose first rectangle is the one to change; otherwise it
    // points to a single rectangle.
    case WM_NCCALCSIZE: {
        if (wParam) {
            auto* parameters = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            parameters->rgrc[0] = gui::ClientFromWindowRect(window, parameters->rgrc[0]);
        } else if (auto* rect = reinterpret_cast<RECT*>(lParam)) {
            *rect = gui::ClientFromWindowRect(window, *rect);
        }
        return 0;
    }
    case WM_NCHITTEST:
        return gui::HitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        gui::PaintNonClient(window);
        return 0;
    // The state is stored for a hidden window too; just the repaint waits for it to be visible.
    // The answer 1 lets the change of activation go ahead.
    case WM_NCACTIVATE:
        window->ncActive = wParam != 0;
        if (gui::IsReallyVisible(window))
            gui::PaintNonClient(window);
        return 1;
    case WM_ACTIVATE:
        // The high word is set for a minimised window, which gets no focus. A focus that is
        // already on this window or inside it stays where it is, so a control focused earlier does
        // not lose it to the frame.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            Window* focused = gui::FindWindow(focus);
            if (!focused || gui::TopLevelOf(focused) != window)
                SetFocus(handle);
        }
        return 0;
    case WM_SETTEXT: {
        window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        gui::MainWindowTitleChanged(window);
        if (gui::HasCaption(window->style) && gui::IsReallyVisible(window))
            gui::PaintNonClient(window);
        return 1;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // wParam counts the terminating zero, so one character less fits: with room for 4, "Hello"
        // is copied as "Hel" and the answer is 3. The test above keeps the subtraction from
        // wrapping at 0.
        size_t length = std::min(window->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, window->text.data(), length);
        buffer[length] = 0;
        return static_cast<LRESULT>(length);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    // The answer tells the caller whether the background was erased: 0 without a brush. The fill
    // is limited to the clip box, the part being painted.
    case WM_ERASEBKGND: {
        HBRUSH brush = BackgroundBrush(window);
        if (!brush)
            return 0;
        auto dc = reinterpret_cast<HDC>(wParam);
        RECT box;
        GetClipBox(dc, &box);
        FillRect(dc, &box, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even when nothing is drawn, because they mark the area as
        // painted; without them WM_PAINT would keep coming back.
        HDC dc = BeginPaint(handle, &paint);
        if (dc && window->IsMinimized())
            if (HICON icon = ClassIcon(window))
                DrawIcon(dc, 0, 0, icon);
        EndPaint(handle, &paint);
        return 0;
    }
    case WM_SETCURSOR: {
        // The parent is asked first, and a nonzero answer settles the cursor before this window's
        // class cursor is tried. The question climbs from parent to parent while procedures pass
        // it here, and stops below the desktop.
        if (window->IsChild() && window->parent && window->parent != &gui::Desktop())
            if (SendMessage(window->parent->handle, WM_SETCURSOR, wParam, lParam))
                return 1;
        // Hit codes can be negative, so the word is widened with its sign.
        int hit = static_cast<int16_t>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            if (HCURSOR cursor = gui::ClassCursor(window)) {
                SetCursor(cursor);
                return 1;
            }
            return 0;
        }
        // Relies on the eight frame codes being consecutive, from HTLEFT to HTBOTTOMRIGHT. A
        // window without a sizing frame shows the plain arrow there.
        if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && (window->style & WS_THICKFRAME))
            SetSizingCursor(hit);
        else
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 1;
    }
    case WM_MOUSEACTIVATE:
        if (window->IsChild() && window->parent && window->parent != &gui::Desktop())
            if (LRESULT answer = SendMessage(window->parent->handle, WM_MOUSEACTIVATE, wParam, lParam))
                return answer;
        return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN: {
        int hit = static_cast<int>(wParam);
        if (hit == HTCAPTION) {
            SendMessage(handle, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && (window->style & WS_THICKFRAME)) {
            // Numbers the edge from 1 in the low bits, the reverse of the sum in HandleSysCommand:
            // bottom, 15, becomes 15 - 10 + 1 = 6. It is not 0, so the command counts as coming
            // from the mouse.
            SendMessage(handle, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
            SendMessage(handle, WM_SYSCOMMAND, (hit == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) + static_cast<WPARAM>(hit),
                        lParam);
        } else if (hit == HTMENU || hit == HTSYSMENU) {
            SendMessage(handle, WM_SYSCOMMAND, SC_MOUSEMENU + static_cast<WPARAM>(hit), lParam);
        } else if (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON || hit == HTHELP) {
            // The command goes out only if the tracking answers true. The window is then found
            // again by handle, since it may be gone by the time tracking returns.
            if (gui::TrackCaptionButton(window, hit)) {
                UINT command = hit == HTCLOSE       ? SC_CLOSE
                               : hit == HTHELP      ? SC_CONTEXTHELP
                               : hit == HTMINBUTTON ? SC_MINIMIZE
                               : (gui::FindWindow(handle) && gui::FindWindow(handle)->IsMaximized())
                                   ? SC_RESTORE
                                   : SC_MAXIMIZE;
                if (command != SC_CLOSE || IsSystemCommandEnabled(handle, SC_CLOSE))
                    SendMessage(handle, WM_SYSCOMMAND, command, lParam);
            }
        }
        return 0;
    }
    case WM_NCLBUTTONDBLCLK: {
        int hit = static_cast<int>(wParam);
        // The minimised case comes first because restoring does not depend on a maximise box,
        // while maximising does.
        if (hit == HTCAPTION && window->IsMinimized())
            SendMessage(handle, WM_SYSCOMMAND, SC_RESTORE, lParam);
        else if (hit == HTCAPTION && (window->style & WS_MAXIMIZEBOX))
            SendMessage(handle, WM_SYSCOMMAND, window->IsMaximized() ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (hit == HTSYSMENU && IsSystemCommandEnabled(handle, SC_CLOSE))
            SendMessage(handle, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    }
    case WM_SYSCOMMAND:
        return HandleSysCommand(window, wParam, lParam);
    case WM_KEYDOWN:
        // Key presses are reported here and at WM_SYSKEYDOWN with the answer dropped; the answer
        // counts at WM_SYSKEYUP, where it decides whether the menu opens.
        gui::AltReleasedAlone(message, wParam);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and let go alone opens the menu bar.
        if (gui::AltReleasedAlone(message, wParam))
            if (Window* top = gui::TopLevelOf(window))
                SendMessage(top->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSKEYDOWN:
        gui::AltReleasedAlone(message, wParam);
        if (wParam == VK_F10) {
            if (Window* top = gui::TopLevelOf(window))
                SendMessage(top->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        }
        // Bit 29 of lParam says that Alt was down. The close is posted, not sent, so this key
        // message is finished before the window starts to go.
        if (wParam == VK_F4 && (static_cast<uint32_t>(lParam) & (1u << 29))) {
            Window* top = gui::TopLevelOf(window);
            if (top && IsSystemCommandEnabled(top->handle, SC_CLOSE))
                PostMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCHAR:
        if (Window* top = gui::TopLevelOf(window))
            SendMessage(top->handle, WM_SYSCOMMAND, SC_KEYMENU, wParam);
        return 0;
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_SETREDRAW:
        // Redraw off takes the visible style away without hiding the window:
        // what it shows stays on the screen, nothing under it is uncovered,
        // and invalidating it asks for no paint. Redraw on gives the style
        // back and paints nothing by itself; the caller invalidates what it
        // wants drawn.
        if (wParam)
            window->style |= WS_VISIBLE;
        else
            window->style &= ~WS_VISIBLE;
        return 0;
    case WM_CANCELMODE:
        // Ends a modal loop of the window: the loops stop when they lose the
        // mouse.
        if (GetCapture() == handle)
            ReleaseCapture();
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        // The limits hold for a sizing frame in its normal state; a minimised or maximised window
        // has a size of its own. The upper bound is raised to the lower one when needed, since
        // std::clamp requires them in order: limits of 200 and 150 give exactly 200.
        if (position && !(position->flags & SWP_NOSIZE) && (window->style & WS_THICKFRAME) &&
            !window->IsMinimized() && !window->IsMaximized()) {
            gui::MinMax limits = gui::QueryMinMax(window);
            position->cx =
                std::clamp(position->cx, limits.minTrack.x, std::max(limits.minTrack.x, limits.maxTrack.x));
            position->cy =
                std::clamp(position->cy, limits.minTrack.y, std::max(limits.minTrack.y, limits.maxTrack.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!position)
            return 0;
        if (!(position->flags & SWP_NOMOVE))
            SendMessage(
                handle, WM_MOVE, 0,
                MAKELPARAM(window->rect.left + window->client.left, window->rect.top + window->client.top));
        // The WM_MOVE handler may have destroyed the window, so the record is looked up again
        // before its size is read. A minimised window reports a size of 0.
        if (!(position->flags & SWP_NOSIZE) && (window = gui::FindWindow(handle))) {
            WPARAM kind = window->IsMinimized()   ? SIZE_MINIMIZED
                          : window->IsMaximized() ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
            SendMessage(handle, WM_SIZE, kind,
                        window->IsMinimized() ? 0
                                              : MAKELPARAM(window->client.right - window->client.left,
                                                           window->client.bottom - window->client.top));
        }
        return 0;
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(ClassIcon(window));
    // The old icon is handed back, not destroyed, so whoever set it can free it. A visible caption
    // is redrawn, as it may show the icon.
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        HICON previous;
        if (wParam == ICON_SMALL) {
            previous = window->smallIcon;
            window->smallIcon = icon;
        } else {
            previous = window->bigIcon;
            window->bigIcon = icon;
        }
        if (gui::HasCaption(window->style) && gui::IsReallyVisible(window))
            gui::PaintNonClient(window);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_SMALL ? window->smallIcon : window->bigIcon);
    case WM_QUERYENDSESSION:
        return 1;
    default:
        return 0;
    }
}

} // namespace platform
