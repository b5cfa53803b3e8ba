// The "ComboBox" class: a field that shows one line of a list and drops the
// whole list down below itself (CBS_DROPDOWNLIST), with an edit field in
// place of the shown line (CBS_DROPDOWN) or with the list always shown
// (CBS_SIMPLE).
//
// The list is a list box of its own ("ComboLBox"), a popup that the combo
// box shows under itself while it is dropped; the combo box keeps the mouse
// captured meanwhile and moves the list's selection with the mouse and the
// arrows. Enter or a click on a line ends the choice (CBN_SELENDOK, and
// CBN_SELCHANGE when the line changed), Escape or a click elsewhere puts
// the line back (CBN_SELENDCANCEL). F4 and Alt+Down drop and close it; the
// arrows change the line directly while it is closed.
#include <algorithm>
#include <cstring>

#include "platform/gui/control_support.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"

namespace platform::controls {

namespace {

// Each combo box window has one of these, reached through States(). The list holds the real
// selection; the window's text is only a copy that TakeCurrentText refreshes, so code that changes
// the line on behalf of the combo box has to call it as well.
struct ComboState {
    HFONT font = nullptr;
    HWND list = nullptr;
    // Null for CBS_DROPDOWNLIST, so a test of this pointer also tells whether the text belongs to
    // an edit field or to the window itself.
    HWND edit = nullptr;
    // Height of field and dropped list together, as given at creation. PlaceList takes the
    // window's own height off it to size the list.
    int dropHeight = 100;
    bool dropped = false;
    bool pressInList = false; // a button press inside the dropped list
    // -1 stands for no line, the same value LB_GETCURSEL answers and LB_SETCURSEL accepts, so
    // CloseUp can put it back without a special case.
    int selectionAtDrop = -1;
    // Stays true while the focus sits in the combo box's own edit field, because WM_KILLFOCUS
    // returns early for that move.
    bool focused = false;
};

// One table serves all combo boxes. Find gives null once a window's state is gone, which callers
// use after a notification or a focus change to learn whether the window survived it.
StateTable<ComboState>& States() {
    return gui::WindowManager().controls.comboBoxes.Get<StateTable<ComboState>>();
}

// The two low style bits hold a number, not two flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Compare the result with ==, since a bit test for CBS_SIMPLE would also match
// CBS_DROPDOWNLIST.
uint32_t Kind(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE)) & 3;
}

int FieldHeight(const ComboState& state) {
    return LineHeightOf(state.font) + 6;
}

int ButtonWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// Answers -1 (LB_ERR) when no line is selected; callers test for a negative value before using it
// as an index.
int CurrentLine(const ComboState& state) {
    return static_cast<int>(SendMessage(state.list, LB_GETCURSEL, 0, 0));
}

std::string LineText(const ComboState& state, int line) {
    LRESULT length = SendMessage(state.list, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
    // LB_ERR is negative and means there is no such line; without this test the cast below would
    // ask for an enormous string.
    if (length < 0)
        return {};
    // LB_GETTEXT also writes a terminating zero, so the buffer is one byte longer than the text
    // and is cut back afterwards.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessage(state.list, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Shows the current line as the combo box's text.
void TakeCurrentText(HWND window, ComboState& state) {
    // No current line counts as empty text, so clearing the selection or the list also clears the
    // field.
    int line = CurrentLine(state);
    std::string text = line >= 0 ? LineText(state, line) : std::string();
    if (state.edit)
        SetWindowText(state.edit, text.c_str());
    // Calling DefWindowProc directly stores the text without passing through ComboBoxProc's
    // WM_SETTEXT case, which would set the edit field a second time.
    DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(window, nullptr, false);
}

void PlaceList(HWND window, ComboState& state) {
    RECT r;
    GetWindowRect(window, &r);
    if (Kind(window) == CBS_SIMPLE) {
        RECT client;
        GetClientRect(window, &client);
        SetWindowPos(state.list, nullptr, 0, FieldHeight(state), client.right,
                     std::max<LONG>(0, client.bottom - FieldHeight(state)), SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // The list gets what the field leaves of dropHeight, but at least room for one line. With
    // dropHeight 120 and a window 22 high it is 98 pixels; with dropHeight 22 and a 16 pixel line
    // it is 20.
    int height = std::max(state.dropHeight - (r.bottom - r.top), LineHeightOf(state.font) + 4);
    int top = r.bottom;
    // A list that would run past the bottom of the screen goes above the field instead. On a
    // screen 768 high, a field from 700 to 722 with a 98 pixel list would end at 820, so the list
    // starts at 602.
    if (top + height > GetSystemMetrics(SM_CYSCREEN))
        top = r.top - height;
    // SWP_NOACTIVATE leaves activation and focus where they are; losing the focus would make
    // WM_KILLFOCUS close the list again. Position and size are in screen coordinates because the
    // list is a popup.
    SetWindowPos(state.list, HWND_TOPMOST, r.left, top, r.right - r.left, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Scrolled for the size it has now, with the current line in view.
    SendMessage(state.list, LB_SETTOPINDEX, 0, 0);
    int line = CurrentLine(state);
    if (line >= 0)
        SendMessage(state.list, LB_SETCARETINDEX, static_cast<WPARAM>(line), 0);
}

void Drop(HWND window, ComboState& state) {
    if (state.dropped || Kind(window) == CBS_SIMPLE)
        return;
    // Sent before anything is shown or recorded, so a parent that fills the list on this
    // notification has its lines counted in the selection and scrolling below.
    NotifyParent(window, CBN_DROPDOWN);
    // The parent's handler may have destroyed the combo box, and its state with it, so nothing is
    // written to the state until it is found again.
    if (!(States().Find(window)))
        return;
    state.dropped = true;
    state.pressInList = false;
    state.selectionAtDrop = CurrentLine(state);
    PlaceList(window, state);
    // With the capture, clicks outside the list reach this window too, which is how WM_LBUTTONDOWN
    // learns that it should close the list.
    SetCapture(window);
    InvalidateRect(window, nullptr, false);
}

// Closes the dropped list, keeping its line (ok) or putting the old one
// back.
void CloseUp(HWND window, ComboState& state, bool ok) {
    if (!state.dropped)
        return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, and its
    // handler would otherwise call CloseUp again with ok false and put the old line back.
    state.dropped = false;
    ShowWindow(state.list, SW_HIDE);
    // The capture may already belong to another window, as when WM_CAPTURECHANGED led here, and
    // must not be taken from it.
    if (GetCapture() == window)
        ReleaseCapture();
    // Read before the notifications go out, so that CBN_SELCHANGE is judged by the line chosen in
    // the list and not by what a handler does to it.
    int line = CurrentLine(state);
    if (ok) {
        NotifyParent(window, CBN_SELENDOK);
        // The text is brought up to date before CBN_SELCHANGE, so a parent that reads it in its
        // handler gets the new line.
        TakeCurrentText(window, state);
        if (line != state.selectionAtDrop)
            NotifyParent(window, CBN_SELCHANGE);
    } else {
        // Only the list needs restoring: moving with the mouse or the keys while dropped leaves
        // the combo box's text alone.
        SendMessage(state.list, LB_SETCURSEL, static_cast<WPARAM>(state.selectionAtDrop), 0);
        NotifyParent(window, CBN_SELENDCANCEL);
    }
    NotifyParent(window, CBN_CLOSEUP);
    InvalidateRect(window, nullptr, false);
}

void Paint(HWND window, HDC dc, ComboState& state) {
    RECT client;
    GetClientRect(window, &client);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(state.font));
    HBRUSH background = ControlColours(window, dc, WM_CTLCOLOREDIT, COLOR_WINDOW);
    // A CBS_SIMPLE window is taller than its field because the list lies inside it, so only the
    // top FieldHeight pixels are painted here.
    RECT field{0, 0, client.right, std::min<LONG>(client.bottom, FieldHeight(state))};
    FillRect(dc, &field, background);
    if (Kind(window) != CBS_SIMPLE) {
        // Sits inside the two pixel bevel. In a client area 100 wide with a 17 pixel button it
        // runs from 81 to 98.
        RECT button{field.right - 2 - ButtonWidth(), 2, field.right - 2, field.bottom - 2};
        FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
        if (state.dropped)
            FrameRect(dc, &button, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawBevel(dc, button, false);
        RECT glyph = button;
        if (state.dropped)
            OffsetRect(&glyph, 1, 1);
        gui::DrawArrowGlyph(dc, glyph, gui::ArrowDirection::Down, 4, GetSysColor(COLOR_BTNTEXT));
        // The other kinds have an edit field over this area that draws its own text.
        if (Kind(window) == CBS_DROPDOWNLIST) {
            RECT text{3, 3, button.left - 1, field.bottom - 3};
            std::string shown = TextOf(window);
            // The highlight marks the closed field as having the focus; while the list is open,
            // the selected line there plays that part.
            if (state.focused && !state.dropped) {
                FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else if (!IsWindowEnabled(window)) {
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            }
            RECT label = text;
            label.left += 2;
            DrawText(dc, shown.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (state.focused && !state.dropped)
                DrawFocusRect(dc, &text);
        }
    }
    // Drawn after the fills, which cover the whole field and would paint over the edge.
    DrawBevel(dc, field, true);
    SelectObject(dc, oldFont);
}

// Whether a point of the combo box's client area lies in the dropped list.
bool InList(HWND window, const ComboState& state, POINT p, POINT& inList) {
    // Mouse messages carry coordinates of the combo box because it holds the capture, while the
    // list is a window of its own, so the point is converted before it is tested or sent on.
    inList = p;
    MapWindowPoints(window, state.list, &inList, 1);
    RECT listClient;
    GetClientRect(state.list, &listClient);
    return PtInRect(&listClient, inList) != 0;
}

void MoveLine(HWND window, ComboState& state, int delta, bool toEnd) {
    int count = static_cast<int>(SendMessage(state.list, LB_GETCOUNT, 0, 0));
    if (count == 0)
        return;
    int line = CurrentLine(state);
    int target = toEnd ? (delta < 0 ? 0 : count - 1) : std::clamp(line < 0 ? 0 : line + delta, 0, count - 1);
    // Running into either end is no change, so the parent gets no CBN_SELCHANGE for it.
    if (target == line)
        return;
    SendMessage(state.list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    // While the list is open only its selection moves; CloseUp takes the text and notifies once
    // the choice is final.
    if (!state.dropped) {
        TakeCurrentText(window, state);
        NotifyParent(window, CBN_SELCHANGE);
    }
}

// The messages a combo box hands to its list as they are.
UINT ListMessageFor(UINT message) {
    switch (message) {
    case CB_ADDSTRING:
        return LB_ADDSTRING;
    case CB_DELETESTRING:
        return LB_DELETESTRING;
    case CB_GETCOUNT:
        return LB_GETCOUNT;
    case CB_GETCURSEL:
        return LB_GETCURSEL;
    case CB_GETLBTEXT:
        return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
        return LB_GETTEXTLEN;
    case CB_INSERTSTRING:
        return LB_INSERTSTRING;
    case CB_FINDSTRING:
        return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
        return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
        return LB_GETITEMDATA;
    case CB_SETITEMDATA:
        return LB_SETITEMDATA;
    case CB_GETITEMHEIGHT:
        return LB_GETITEMHEIGHT;
    default:
        // 0 leaves the message to ComboBoxProc. CB_SETCURSEL, CB_SELECTSTRING and CB_RESETCONTENT
        // are kept out of this table because they also have to refresh the text. The list's
        // answers can go back unchanged, as LB_ERR and CB_ERR are both -1.
        return 0;
    }
}

void Create(HWND window, ComboState& state, const CREATESTRUCT* create) {
    uint32_t style = create->style;
    // Saved first, because the last step of Create shrinks the window to the field and the
    // requested height would be lost.
    state.dropHeight = create->cy;
    uint32_t listStyle = LBS_HASSTRINGS | WS_BORDER | ((style & CBS_SORT) ? LBS_SORT : 0);
    // The always visible list is a child placed below the field. The others are hidden popups,
    // which may reach beyond the parent's area; their position and height here are provisional,
    // since PlaceList sets both at each drop.
    if ((style & 3) == CBS_SIMPLE)
        state.list = CreateWindowEx(
            0, ComboListClassName, "", listStyle | WS_CHILD | WS_VISIBLE, 0, FieldHeight(state), create->cx,
            std::max(0, create->cy - FieldHeight(state)), window, nullptr, create->hInstance, nullptr);
    else
        state.list = CreateWindowEx(WS_EX_TOOLWINDOW, ComboListClassName, "", listStyle | WS_POPUP, 0, 0,
                                    create->cx, 10, window, nullptr, create->hInstance, nullptr);
    if ((style & 3) != CBS_DROPDOWNLIST) {
        // Two pixels of border on each side, and for a dropping kind the button with a two pixel
        // gap. A width of 100 and a 17 pixel button leave 77, so the edit field ends at 79 and the
        // button starts at 81.
        int width = create->cx - 4 - ((style & 3) == CBS_SIMPLE ? 0 : ButtonWidth() + 2);
        // ComboEditId is what ComboOf in the edit control checks first to find its combo box;
        // another id would keep the arrows and F4 from reaching the list.
        state.edit = CreateWindowEx(0, EditClassName, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2,
                                    std::max(0, width), FieldHeight(state) - 4, window,
                                    reinterpret_cast<HMENU>(ComboEditId), create->hInstance, nullptr);
    }
    if ((style & 3) != CBS_SIMPLE)
        SetWindowPos(window, nullptr, 0, 0, create->cx, FieldHeight(state),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT common = 0;
    if (CommonControlMessage(
            States(), window, message, wParam, lParam, false,
            [window](HDC dc, ComboState& s) { Paint(window, dc, s); }, common))
        return common;
    ComboState* state = States().Find(window);
    // Only WM_NCCREATE gets past this without a state. It matches no case below and goes on to
    // DefWindowProc, so the cases may use state without a test.
    if (!state && message != WM_NCCREATE)
        return DefWindowProc(window, message, wParam, lParam);
    if (UINT forwarded = ListMessageFor(message))
        return state->list ? SendMessage(state->list, forwarded, wParam, lParam) : CB_ERR;
    switch (message) {
    case WM_CREATE:
        Create(window, *state, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return 0;
    // A popup list is owned by this window and is not its child, so it is destroyed here
    // explicitly. The cleared pointer makes later forwarded messages answer CB_ERR.
    case WM_DESTROY:
        if (state->list && IsWindow(state->list))
            DestroyWindow(state->list);
        state->list = nullptr;
        break;
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        if (state->list)
            SendMessage(state->list, WM_SETFONT, wParam, lParam);
        if (state->edit)
            SendMessage(state->edit, WM_SETFONT, wParam, lParam);
        // The field follows the new font's line height. A CBS_SIMPLE window keeps its size,
        // because its height includes the list.
        if (Kind(window) != CBS_SIMPLE) {
            RECT r;
            GetWindowRect(window, &r);
            SetWindowPos(window, nullptr, 0, 0, r.right - r.left, FieldHeight(*state),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (lParam)
            InvalidateRect(window, nullptr, false);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const MSG* keyMessage = reinterpret_cast<const MSG*>(lParam);
        // While the list is open, Enter and Escape are claimed so that the dialog manager does not
        // press the default or Cancel button. When it is closed they stay with the dialog.
        if (state->dropped && keyMessage && keyMessage->message == WM_KEYDOWN &&
            (keyMessage->wParam == VK_RETURN || keyMessage->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT:
        if (state->edit)
            SetWindowText(state->edit, reinterpret_cast<const char*>(lParam));
        break;
    // Typing changes only the edit field's text, so where there is one it answers instead of the
    // window's own copy.
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (state->edit)
            return SendMessage(state->edit, message, wParam, lParam);
        break;
    case WM_ENABLE:
        if (state->edit)
            EnableWindow(state->edit, wParam != 0);
        InvalidateRect(window, nullptr, false);
        return 0;
    case WM_SETFOCUS:
        // Set before SetFocus, which sends WM_KILLFOCUS back to this window at once; that handler
        // recognises the edit field and leaves the flag alone.
        state->focused = true;
        if (state->edit) {
            SetFocus(state->edit);
            SendMessage(state->edit, EM_SETSEL, 0, -1);
        }
        InvalidateRect(window, nullptr, false);
        NotifyParent(window, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        HWND gaining = reinterpret_cast<HWND>(wParam);
        if (state->edit && gaining == state->edit)
            return 0;
        state->focused = false;
        // Leaving the combo box accepts the line reached so far; it does nothing when the list is
        // closed.
        CloseUp(window, *state, true);
        InvalidateRect(window, nullptr, false);
        NotifyParent(window, CBN_KILLFOCUS);
        return 0;
    }
    case WM_COMMAND:
        // The edit field's changes are the combo box's.
        if (state->edit && reinterpret_cast<HWND>(lParam) == state->edit) {
            if (HIWORD(wParam) == EN_CHANGE)
                NotifyParent(window, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                NotifyParent(window, CBN_EDITUPDATE);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (state->dropped) {
            POINT inList;
            // A press in the list only passes on the click; the choice ends when the button is
            // released. A press anywhere else, the field included, cancels and is used up.
            if (InList(window, *state, p, inList)) {
                state->pressInList = true;
                SendMessage(state->list, WM_LBUTTONDOWN, wParam, MAKELPARAM(inList.x, inList.y));
            } else {
                CloseUp(window, *state, false);
            }
            return 0;
        }
        if (GetFocus() != window && !(state->edit && GetFocus() == state->edit))
            SetFocus(window);
        // SetFocus runs handlers of other windows, which may destroy this one, so the old pointer
        // is not used again without a new lookup.
        if ((state = States().Find(window)))
            Drop(window, *state);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (state->dropped) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            POINT inList;
            if (InList(window, *state, p, inList)) {
                LRESULT hit = SendMessage(state->list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
                // LB_ITEMFROMPOINT puts the nearest line in the low word and a nonzero high word
                // when the point is on no line. Comparing with the current line avoids a new
                // selection for each small movement.
                if (HIWORD(static_cast<uintptr_t>(hit)) == 0 &&
                    LOWORD(static_cast<uintptr_t>(hit)) != CurrentLine(*state))
                    SendMessage(state->list, LB_SETCURSEL, LOWORD(static_cast<uintptr_t>(hit)), 0);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (state->dropped) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            POINT inList;
            // The release that follows the opening click normally falls on the field, outside the
            // list, and leaves it open.
            if (InList(window, *state, p, inList)) {
                LRESULT hit = SendMessage(state->list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
                if (HIWORD(static_cast<uintptr_t>(hit)) == 0) {
                    SendMessage(state->list, LB_SETCURSEL, LOWORD(static_cast<uintptr_t>(hit)), 0);
                    CloseUp(window, *state, true);
                }
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so the choice is dropped. The release made by CloseUp
        // itself finds dropped already false and does nothing here.
        if (state->dropped && reinterpret_cast<HWND>(lParam) != window)
            CloseUp(window, *state, false);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            if (state->dropped)
                CloseUp(window, *state, true);
            else
                Drop(window, *state);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_F4:
            if (state->dropped)
                CloseUp(window, *state, true);
            else
                Drop(window, *state);
            return 0;
        case VK_RETURN:
            // Enter and Escape have no effect on a closed list, because CloseUp returns at once.
            CloseUp(window, *state, true);
            return 0;
        case VK_ESCAPE:
            CloseUp(window, *state, false);
            return 0;
        case VK_UP:
        case VK_LEFT:
            MoveLine(window, *state, -1, false);
            return 0;
        case VK_DOWN:
        case VK_RIGHT:
            MoveLine(window, *state, 1, false);
            return 0;
        case VK_HOME:
            MoveLine(window, *state, -1, true);
            return 0;
        case VK_END:
            MoveLine(window, *state, 1, true);
            return 0;
        default:
            return 0;
        }
    case WM_CHAR: {
        char typed[2] = {static_cast<char>(wParam), 0};
        // Leaves out the space and the control characters that Enter, Escape, Tab and Backspace
        // produce.
        if (static_cast<unsigned char>(typed[0]) > ' ') {
            LRESULT found = SendMessage(state->list, LB_FINDSTRING, static_cast<WPARAM>(CurrentLine(*state)),
                                        reinterpret_cast<LPARAM>(typed));
            if (found >= 0)
                MoveLine(window, *state, static_cast<int>(found) - CurrentLine(*state), false);
        }
        return 0;
    }
    // A change made by the program refreshes the text but sends no CBN_SELCHANGE; that
    // notification is kept for the user's choices.
    case CB_SETCURSEL: {
        LRESULT result = SendMessage(state->list, LB_SETCURSEL, wParam, 0);
        TakeCurrentText(window, *state);
        return result;
    }
    case CB_SELECTSTRING: {
        LRESULT found = SendMessage(state->list, LB_SELECTSTRING, wParam, lParam);
        if (found >= 0)
            TakeCurrentText(window, *state);
        return found;
    }
    case CB_RESETCONTENT:
        SendMessage(state->list, LB_RESETCONTENT, 0, 0);
        TakeCurrentText(window, *state);
        return CB_OKAY;
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(window, *state);
        else
            CloseUp(window, *state, true);
        return 1;
    case CB_GETDROPPEDSTATE:
        return state->dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        GetWindowRect(window, r);
        // Measured from the top of the field whether the list is open or not: top 100 and
        // dropHeight 120 give a bottom of 220.
        r->bottom = r->top + state->dropHeight;
        return 1;
    }
    case CB_LIMITTEXT:
        if (state->edit)
            SendMessage(state->edit, EM_LIMITTEXT, wParam, 0);
        return 1;
    case CB_GETEDITSEL:
        return state->edit ? SendMessage(state->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    // Both positions are packed in lParam. The end is widened as a signed number, so 0xFFFF
    // arrives as -1, which EM_SETSEL takes as the end of the text.
    case CB_SETEDITSEL:
        return state->edit ? SendMessage(state->edit, EM_SETSEL, LOWORD(static_cast<uintptr_t>(lParam)),
                                         static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))))
                           : CB_ERR;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace platform::controls
