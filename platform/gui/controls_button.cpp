// The "Button" class: push buttons (plain and default), check boxes, radio
// buttons and group boxes.
//
// A press of the left button captures the mouse and shows the button
// pushed while the mouse stays over it; the release over it is a click.
// Space does the same from the keyboard. A click of an automatic check box
// toggles it, of an automatic radio button checks it and clears the other
// radio buttons of its group; then BN_CLICKED goes to the parent. The
// default look of a push button comes from its style, which BM_SETSTYLE
// changes (the dialog manager moves the default that way).
#include "platform/gui/child_walk.h"
#include "platform/gui/control_support.h"
#include "platform/gui/focus.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"

namespace platform::controls {

namespace {

// What is drawn and what input is under way are kept apart: pushed is only the look, and
// BM_SETSTATE can change it too, while tracking and spaceDown say which press may still end in a
// click.
struct ButtonState {
    HFONT font = nullptr;
    uint32_t check = BST_UNCHECKED;
    bool pushed = false;   // shown pressed
    bool tracking = false; // the mouse button went down on it
    // Set by the key going down here, so a release of Space whose press went to another window is
    // no click.
    bool spaceDown = false;
    bool focused = false;
};

StateTable<ButtonState>& States() {
    return gui::WindowManager().controls.buttons.Get<StateTable<ButtonState>>();
}

// The kind is read from the live style on each call, so a change by BM_SETSTYLE counts from the
// next message on.
uint32_t Kind(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsPushKind(uint32_t kind) {
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON || kind == BS_OWNERDRAW;
}
bool IsRadioKind(uint32_t kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
bool IsCheckKind(uint32_t kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

// Enabled text keeps the colour already on the context, set by PaintPush or by the parent during
// the colour request; only disabled text overrides it.
void DrawCaption(HDC dc, const std::string& text, RECT r, UINT format, bool enabled) {
    SetBkMode(dc, TRANSPARENT);
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), -1, &r, format);
}

void PaintPush(HWND window, HDC dc, const ButtonState& state, const RECT& client, bool isDefault) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT r = client;
    // The default frame takes the outermost pixel and r shrinks by one, so the edge, caption and
    // focus rectangle all move inside it.
    if (isDefault) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (state.pushed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        DrawBevel(dc, r, false);
    }
    RECT text = r;
    // The caption shifts with the press, while the focus rectangle below is measured from r and
    // stays put.
    if (state.pushed)
        OffsetRect(&text, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawCaption(dc, TextOf(window), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, IsWindowEnabled(window));
    if (state.focused) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

void PaintMark(HWND window, HDC dc, const ButtonState& state, const RECT& client, uint32_t kind,
               HBRUSH background) {
    FillRect(dc, &client, background);
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
    int box = 13;
    bool leftText = (style & BS_LEFTTEXT) != 0;
    // The client rect starts at the origin, so its bottom is its height. In a height of 20 the box
    // starts at (20 - 13) / 2 = 3 and ends before row 16.
    int top = (client.bottom - box) / 2;
    int left = leftText ? client.right - box : 0;
    RECT mark{left, top, left + box, top + box};
    if (IsRadioKind(kind)) {
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(state.pushed ? COLOR_BTNFACE : COLOR_WINDOW));
        Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
        if (state.check == BST_CHECKED) {
            // oldBrush already holds the context's own brush, so the brush this call replaces need
            // not be kept.
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Ellipse(dc, mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    } else {
        FillRect(dc, &mark, GetSysColorBrush(state.pushed ? COLOR_BTNFACE : COLOR_WINDOW));
        DrawBevel(dc, mark, true);
        if (state.check != BST_UNCHECKED) {
            // The indeterminate state shows the same check mark as the checked one, only in the
            // shadow colour.
            int colour = state.check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
            RECT inside = mark;
            InflateRect(&inside, -2, -2);
            gui::DrawCheckGlyph(dc, inside, GetSysColor(colour));
        }
    }
    // The text keeps four pixels clear of the box: it starts at x 17, or with BS_LEFTTEXT ends 17
    // pixels before the right edge.
    RECT text{leftText ? 0 : box + 4, 0, leftText ? client.right - box - 4 : client.right, client.bottom};
    DrawCaption(dc, TextOf(window), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, IsWindowEnabled(window));
    if (state.focused) {
        RECT measure = text;
        // DT_CALCRECT draws nothing and fits the rect to the text, so the focus rectangle hugs the
        // caption. With a client height of 20 and text 16 high it runs from 1 to 19.
        DrawText(dc, TextOf(window).c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        int height = measure.bottom - measure.top;
        RECT focus{text.left - 1, (client.bottom - height) / 2 - 1, measure.right + 1,
                   (client.bottom + height) / 2 + 1};
        DrawFocusRect(dc, &focus);
    }
}

void PaintGroup(HWND window, HDC dc, const RECT& client, HBRUSH background) {
    FillRect(dc, &client, background);
    std::string text = TextOf(window);
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    // The frame starts half a text line down so that the caption straddles its top line; with a
    // tmHeight of 16 that is y 8.
    int middle = metrics.tmHeight / 2;
    RECT frame{client.left, client.top + middle, client.right, client.bottom};
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    // The light frame lies one pixel right of and below the shadow frame, which gives an etched
    // line. The shadow is drawn second and wins where the two cross.
    RECT inner{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
    FrameRect(dc, &inner, light);
    RECT outer{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
    FrameRect(dc, &outer, shadow);
    if (!text.empty()) {
        RECT label{8, 0, client.right - 8, metrics.tmHeight};
        DrawText(dc, text.c_str(), -1, &label, DT_CALCRECT | DT_SINGLELINE);
        // The label now has the size of the text, and filling slightly beyond it clears a gap in
        // the frame. This must come after both frames and before the caption.
        RECT behind{label.left - 2, label.top, label.right + 2, label.bottom};
        FillRect(dc, &behind, background);
        DrawCaption(dc, text, label, DT_LEFT | DT_SINGLELINE, IsWindowEnabled(window));
    }
}

void Paint(HWND window, HDC dc) {
    ButtonState* state = States().Find(window);
    if (!state)
        return;
    RECT client;
    GetClientRect(window, &client);
    // The font must be selected before any painter runs, since PaintGroup reads its metrics and
    // the captions are measured with it.
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(state->font));
    // Besides answering the brush, this sets text colour and background mode on the context.
    // PaintPush uses neither the brush nor that text colour.
    HBRUSH background = ControlColours(window, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
    uint32_t kind = Kind(window);
    if (kind == BS_GROUPBOX)
        PaintGroup(window, dc, client, background);
    else if (IsRadioKind(kind) || IsCheckKind(kind))
        PaintMark(window, dc, *state, client, kind, background);
    else
        PaintPush(window, dc, *state, client, kind == BS_DEFPUSHBUTTON);
    SelectObject(dc, oldFont);
}

// No erase is asked for, because each painter fills the whole client area itself.
void Redraw(HWND window) {
    InvalidateRect(window, nullptr, false);
}

// Repaints only on a real change, so a stream of mouse moves or repeated key presses costs
// nothing.
void SetPushed(HWND window, ButtonState& state, bool pushed) {
    if (state.pushed != pushed) {
        state.pushed = pushed;
        Redraw(window);
    }
}

// Clears the other radio buttons of the button's group.
void ClearGroupRadios(HWND window) {
    const gui::Window* button = gui::FindWindow(window);
    if (!button || !button->parent || !GetParent(window))
        return;
    // The group runs from the nearest earlier sibling with WS_GROUP (or the
    // first) to the next one with WS_GROUP.
    std::vector<HWND> group;
    // Until the button is reached, each WS_GROUP sibling restarts the list; afterwards the next
    // one ends the walk. With A and C carrying WS_GROUP in the order A, B, C, D, button B gives A
    // and B, and button D gives C and D.
    bool reached = false;
    gui::ForEachChildHandle(button->parent, [&](HWND sibling) {
        if (GetWindowLongPtr(sibling, GWL_STYLE) & WS_GROUP) {
            if (reached)
                return false;
            group.clear();
        }
        reached = reached || sibling == window;
        group.push_back(sibling);
        return true;
    });
    // Messages are sent only once the walk is over, so no handler runs in the middle of it.
    for (HWND sibling : group) {
        if (sibling == window)
            continue;
        char name[16];
        GetClassName(sibling, name, sizeof name);
        uint32_t kind = static_cast<uint32_t>(GetWindowLongPtr(sibling, GWL_STYLE)) & BS_TYPEMASK;
        // The class is checked as well as the kind, because the low style bits mean something else
        // in other classes. Radio buttons that are not automatic are left to their parent.
        if (std::string(name) == ButtonClassName && kind == BS_AUTORADIOBUTTON)
            SendMessage(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Click(HWND window) {
    ButtonState* state = States().Find(window);
    if (!state)
        return;
    // Automatic kinds change before the parent is told, so a parent that asks for the check in its
    // handler gets the new value. The three-state kind cycles 0, 1, 2 and back to 0; other kinds
    // only notify.
    uint32_t kind = Kind(window);
    if (kind == BS_AUTOCHECKBOX)
        SendMessage(window, BM_SETCHECK, state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (kind == BS_AUTO3STATE)
        SendMessage(window, BM_SETCHECK, (state->check + 1) % 3, 0);
    else if (kind == BS_AUTORADIOBUTTON) {
        SendMessage(window, BM_SETCHECK, BST_CHECKED, 0);
        ClearGroupRadios(window);
    }
    // The parent may destroy the button while handling this, so state must not be used after it.
    NotifyParent(window, BN_CLICKED);
}

} // namespace

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT common = 0;
    if (CommonControlMessage(
            States(), window, message, wParam, lParam, true,
            [window](HDC dc, ButtonState& s) {
                (void)s;
                Paint(window, dc);
            },
            common))
        return common;
    // Looked up after the common step, so it is null once WM_NCDESTROY has dropped the state; the
    // cases below check for that.
    ButtonState* state = States().Find(window);
    switch (message) {
    case WM_GETDLGCODE: {
        uint32_t kind = Kind(window);
        if (kind == BS_GROUPBOX)
            return DLGC_STATIC;
        // Tested before IsPushKind, which accepts the default kind too and would report it as not
        // default.
        if (kind == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (IsPushKind(kind))
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadioKind(kind))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    }
    case WM_NCHITTEST:
        // A group box surrounds other controls, so the mouse is passed on to the windows beneath
        // it.
        if (Kind(window) == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    case WM_SETTEXT: {
        // The default procedure stores the text first, as painting reads it back from the window.
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        Redraw(window);
        return result;
    }
    case WM_ENABLE:
        Redraw(window);
        return 0;
    case WM_SETFOCUS:
        if (state) {
            state->focused = true;
            Redraw(window);
        }
        return 0;
    case WM_KILLFOCUS:
        if (state) {
            state->focused = false;
            state->spaceDown = false;
            // A mouse press in progress keeps its look; its end is decided by the button release
            // or the loss of capture.
            if (!state->tracking)
                SetPushed(window, *state, false);
            Redraw(window);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!state || Kind(window) == BS_GROUPBOX)
            return 0;
        if (GetFocus() != window)
            SetFocus(window);
        // Moving the focus sends messages whose handlers may destroy this window, so the earlier
        // pointer cannot be relied on.
        if (!(state = States().Find(window)))
            return 0;
        state->tracking = true;
        SetCapture(window);
        SetPushed(window, *state, true);
        return 0;
    case WM_MOUSEMOVE:
        if (state && state->tracking) {
            RECT client;
            GetClientRect(window, &client);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // With the mouse captured, moves outside arrive too, with coordinates that may be
            // negative. Leaving the button lifts it and coming back presses it again.
            SetPushed(window, *state, PtInRect(&client, p) != 0);
        }
        return 0;
    case WM_LBUTTONUP:
        if (state && state->tracking) {
            // Tracking ends before the capture is released, so the WM_CAPTURECHANGED that follows
            // finds nothing to cancel. The pushed look is saved first because it tells whether the
            // release counts as a click.
            state->tracking = false;
            bool inside = state->pushed;
            SetPushed(window, *state, false);
            if (GetCapture() == window)
                ReleaseCapture();
            if (inside)
                Click(window);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken away during a press cancels it without a click.
        if (state && state->tracking) {
            state->tracking = false;
            SetPushed(window, *state, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (state && wParam == VK_SPACE && Kind(window) != BS_GROUPBOX) {
            state->spaceDown = true;
            SetPushed(window, *state, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (state && wParam == VK_SPACE && state->spaceDown) {
            state->spaceDown = false;
            SetPushed(window, *state, false);
            Click(window);
            return 0;
        }
        break;
    // Characters are swallowed here; Space acts through the key messages alone.
    case WM_CHAR:
        return 0;
    case BM_GETCHECK:
        return state ? state->check : 0;
    case BM_SETCHECK:
        if (state) {
            uint32_t kind = Kind(window);
            uint32_t check = static_cast<uint32_t>(wParam);
            // Kinds with only two states take indeterminate as checked.
            if (kind != BS_3STATE && kind != BS_AUTO3STATE && check == BST_INDETERMINATE)
                check = BST_CHECKED;
            // Push buttons and group boxes ignore the request. No notification is sent, so only
            // Click tells the parent.
            if ((IsCheckKind(kind) || IsRadioKind(kind)) && state->check != check) {
                state->check = check;
                Redraw(window);
            }
        }
        return 0;
    case BM_GETSTATE:
        // The check value fills the low two bits and the flags lie above it: checked with the
        // focus is 1 + 8 = 9.
        return state ? (state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0))
                     : 0;
    // Changes the look only; no click follows.
    case BM_SETSTATE:
        if (state)
            SetPushed(window, *state, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
        // The upper half holds the general window styles and is kept; only the button's own low 16
        // bits are replaced. Style 0x50010000 with wParam 1 becomes 0x50010001.
        style = (style & ~0xFFFFu) | (static_cast<uint32_t>(wParam) & 0xFFFF);
        SetWindowLongPtr(window, GWL_STYLE, style);
        if (lParam)
            Redraw(window);
        return 0;
    }
    case BM_CLICK:
        // Clicks at once without showing the button pushed, and a disabled button ignores it.
        if (IsWindowEnabled(window))
            Click(window);
        return 0;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace platform::controls
