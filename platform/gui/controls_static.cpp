// The "Static" class: texts (left, centred, right, with or without word
// wrap), icons, and filled or framed rectangles. A static control takes no
// input: clicks go through it to its parent unless SS_NOTIFY is set.
#include "platform/draw/images.h"
#include "platform/gui/control_support.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"

namespace platform::controls {

namespace {

// Plain handles: dropping the state frees neither the font nor the icon.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
};

// The table lives in the window manager's state, and the getter names its type on each call. A
// state is looked up by window handle.
StateTable<StaticState>& States() {
    return gui::WindowManager().controls.statics.Get<StateTable<StaticState>>();
}

// Draws the whole control in one pass: the kind in the low style bits picks the drawing, and the
// sunken edge goes on last so that the fill does not cover it. The font selected first is put back
// at the end, so the device context leaves as it came.
void Paint(HWND window, HDC dc, const StaticState& state) {
    RECT client;
    GetClientRect(window, &client);
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
    uint32_t kind = style & SS_TYPEMASK;
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(state.font));
    HBRUSH background = ControlColours(window, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        int colour = kind == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                     : kind == SS_GRAYRECT ? COLOR_BTNSHADOW
                                           : COLOR_WINDOW;
        FillRect(dc, &client, GetSysColorBrush(colour));
        break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        int colour = kind == SS_BLACKFRAME  ? COLOR_WINDOWFRAME
                     : kind == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                            : COLOR_WINDOW;
        FrameRect(dc, &client, GetSysColorBrush(colour));
        break;
    }
    case SS_ICON:
        FillRect(dc, &client, background);
        if (state.icon)
            DrawIcon(dc, 0, 0, state.icon);
        break;
    // Left, centred and right texts wrap at word breaks. A kind not named in the switch lands here
    // too and is drawn as one left-aligned line.
    default: {
        FillRect(dc, &client, background);
        UINT format = DT_EXPANDTABS;
        if (kind == SS_CENTER)
            format |= DT_CENTER | DT_WORDBREAK;
        else if (kind == SS_RIGHT)
            format |= DT_RIGHT | DT_WORDBREAK;
        else if (kind == SS_LEFT)
            format |= DT_LEFT | DT_WORDBREAK;
        else
            format |= DT_LEFT | DT_SINGLELINE;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        // Must stay after ControlColours: the grey of a disabled control has to replace whatever
        // text colour was chosen there.
        if (!IsWindowEnabled(window))
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        std::string text = TextOf(window);
        DrawText(dc, text.c_str(), -1, &client, format);
        break;
    }
    }
    if (style & SS_SUNKEN)
        DrawBevel(dc, client, true);
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared control handling goes first, with Paint handed to it as a callback. When it takes
    // the message, its answer is in common and nothing below runs.
    LRESULT common = 0;
    if (CommonControlMessage(
            States(), window, message, wParam, lParam, true,
            [window](HDC dc, StaticState& s) { Paint(window, dc, s); }, common))
        return common;
    // Can be null when the table has no entry for the window, so the icon messages test it first.
    StaticState* state = States().Find(window);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        if (!(GetWindowLongPtr(window, GWL_STYLE) & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    // DefWindowProc stores the new text before the repaint is asked for, as Paint reads the text
    // back from the window.
    case WM_SETTEXT: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, true);
        return result;
    }
    case WM_ENABLE:
        InvalidateRect(window, nullptr, true);
        return 0;
    // Swaps the icon and hands the old one back without destroying it, so its owner can still free
    // it. A null icon clears the picture: Paint then fills the background alone.
    case STM_SETICON: {
        if (!state)
            return 0;
        HICON previous = state->icon;
        state->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(window, nullptr, true);
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
        return state ? reinterpret_cast<LRESULT>(state->icon) : 0;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace platform::controls
