// What the standard controls share: their state beside the window, their
// font, the colours their parent chooses, notifications and the raised and
// sunken edges they draw. Internal to the controls.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/controls.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_tree.h"

namespace platform::controls {

// The state of every control of one kind, by window; made at WM_NCCREATE
// and dropped at WM_NCDESTROY.
template <class State> class StateTable {
public:
    State* Find(HWND window) {
        auto found = m_states.find(window);
        return found == m_states.end() ? nullptr : found->second.get();
    }
    State& Make(HWND window) {
        auto& slot = m_states[window];
        slot = std::make_unique<State>();
        return *slot;
    }
    void Drop(HWND window) { m_states.erase(window); }

private:
    std::map<HWND, std::unique_ptr<State>> m_states;
};

// What every control answers alike: its state is made at WM_NCCREATE and
// dropped at WM_NCDESTROY (both go on to DefWindowProc), WM_GETFONT answers
// its font, and it paints itself whole (WM_ERASEBKGND erases nothing).
// With takeFont, WM_SETFONT keeps the font and redraws when asked to.
// Answers true, with the result, for a message it handled. The state has
// a font member.
template <class State, class PaintFunction>
bool CommonControlMessage(StateTable<State>& table, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          bool takeFont, PaintFunction paint, LRESULT& result) {
    State* state = table.Find(window);
    result = 0;
    switch (message) {
    case WM_NCCREATE:
        table.Make(window);
        return false;
    case WM_NCDESTROY:
        table.Drop(window);
        return false;
    case WM_SETFONT:
        if (!takeFont || !state)
            return false;
        state->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(window, nullptr, true);
        return true;
    case WM_GETFONT:
        result = state ? reinterpret_cast<LRESULT>(state->font) : 0;
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (state)
            paint(dc, *state);
        EndPaint(window, &ps);
        return true;
    }
    default:
        return false;
    }
}

// The font a control draws with: the one WM_SETFONT gave, else the system
// font.
inline HFONT FontOrDefault(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Asks the parent for the control's colours (WM_CTLCOLOR*): sets the
// default text colour and a transparent background on the context, and
// answers the parent's brush or the default background brush.
inline HBRUSH ControlColours(HWND control, HDC dc, UINT message, int defaultBackground) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(defaultBackground));
    SetBkMode(dc, TRANSPARENT);
    HWND parent = GetParent(control);
    if (parent) {
        LRESULT answer =
            SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        if (answer)
            return reinterpret_cast<HBRUSH>(answer);
    }
    return GetSysColorBrush(defaultBackground);
}

// WM_COMMAND with the control's identifier and a notification code.
inline void NotifyParent(HWND control, uint16_t code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(GetDlgCtrlID(control)), code),
                    reinterpret_cast<LPARAM>(control));
}

inline void FillSolid(HDC dc, int left, int top, int right, int bottom, int colour) {
    gui::FillSystemColour(dc, RECT{left, top, right, bottom}, colour);
}

// A two-pixel edge inside r: raised (buttons) or sunken (edit fields, list
// boxes, check boxes).
inline void DrawBevel(HDC dc, const RECT& r, bool sunken) {
    if (sunken)
        gui::DrawSunkenEdge(dc, r);
    else
        gui::DrawRaisedEdge(dc, r);
}

// The window's text as a string.
inline std::string TextOf(HWND window) {
    int length = GetWindowTextLength(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowText(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The height of a line of the font.
inline int LineHeightOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOrDefault(font));
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

// The procedures of the control classes.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform::controls
