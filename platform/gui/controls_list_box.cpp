// The "ListBox" class: a column of texts, each with a data word, one of
// them current (single selection) or any number selected (LBS_MULTIPLESEL),
// sorted as they are added with LBS_SORT (ignoring case).
//
// A click selects the line under the mouse, a double click reports
// LBN_DBLCLK; the arrows, Page Up, Page Down, Home and End move the
// selection and a letter moves it to the next line beginning with it.
// Changes by the user tell the parent LBN_SELCHANGE when the style has
// LBS_NOTIFY; changes made by messages tell nothing. The combo box's
// dropped list ("ComboLBox") is the same control shown as a popup.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/paths.h"
#include "platform/gui/control_support.h"
#include "platform/gui/focus.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"

namespace platform::controls {

namespace {

// One line of the list. Its index in ListState::items is the line number that the LB_ messages
// take and return.
struct Item {
    std::string text;
    LPARAM data = 0;
    // Read for painting and LB_GETSEL only in a multiple selection list; with single selection
    // those go by ListState::current, and Select keeps this flag in step for LB_GETSELCOUNT's
    // sibling LB_GETSELITEMS, which reads it in both kinds.
    bool selected = false;
};

struct ListState {
    HFONT font = nullptr;
    std::vector<Item> items;
    // -1 means no line. With multiple selection this is just the line that carries the focus
    // rectangle and that Space toggles; it may be unselected.
    int current = -1; // the current line (single selection: the selected one)
    // Index of the first line drawn. Painting, hit testing and LB_GETITEMRECT all count from it,
    // so it must not become negative.
    int top = 0;
    // Pixels per line; 0 means not measured yet, and ItemHeight then takes it from the font.
    int itemHeight = 0;
    bool focused = false;
    bool tracking = false;
};

StateTable<ListState>& States() {
    return gui::WindowManager().controls.listBoxes.Get<StateTable<ListState>>();
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
}
bool MultipleSelection(HWND window) {
    return (StyleOf(window) & LBS_MULTIPLESEL) != 0;
}

// Measures on first use and keeps the result. Code that changes the font must set itemHeight back
// to 0, or the old height stays in use. Callers divide by this value, so they should come here and
// not read the field.
int ItemHeight(ListState& state) {
    if (state.itemHeight <= 0)
        state.itemHeight = LineHeightOf(state.font);
    return state.itemHeight;
}

int VisibleLines(HWND window, ListState& state) {
    RECT client;
    GetClientRect(window, &client);
    // The 4 pixels are the 2 pixel frame at top and bottom. A client height of 100 with lines of
    // 16 gives 96 / 16 = 6 whole lines; a partly visible one is not counted. The minimum of 1
    // keeps paging and scrolling meaningful in a very low window.
    return std::max(1, static_cast<int>(client.bottom - 4) / ItemHeight(state));
}

// Texts compare as the names of the program do: ignoring case.
int CompareTexts(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can have.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter sorts first: "Bar" comes before "barn".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    // Cutting the text to the length of the prefix turns the comparison into a prefix test. An
    // empty prefix matches every text.
    return text.size() >= prefix.size() && CompareTexts(text.substr(0, prefix.size()), prefix) == 0;
}

int VisibleLines(HWND window, ListState& state);

// The vertical bar of a list with WS_VSCROLL shows the lines in view.
void UpdateScrollBar(HWND window, ListState& state) {
    if (!(GetWindowLongPtr(window, GWL_STYLE) & WS_VSCROLL))
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The range is inclusive, so the last line is count - 1. With a page of 6 and 20 lines the
    // thumb stops at 19 - 6 + 1 = 14, the same limit that WM_VSCROLL puts on top.
    info.nMax = std::max(0, static_cast<int>(state.items.size()) - 1);
    info.nPage = static_cast<UINT>(VisibleLines(window, state));
    info.nPos = state.top;
    SetScrollInfo(window, SB_VERT, &info, true);
}

// Changes to the lines, to top or to the line height end here, so that the scroll bar follows the
// list. The state is looked up by window, and without one only the repaint is requested.
void Redraw(HWND window) {
    InvalidateRect(window, nullptr, true);
    if (ListState* state = States().Find(window))
        UpdateScrollBar(window, *state);
}

void ShowLine(HWND window, ListState& state, int line) {
    if (line < 0)
        return;
    int visible = VisibleLines(window, state);
    if (line < state.top)
        state.top = line;
    else if (line >= state.top + visible)
        state.top = line - visible + 1;
}

void Paint(HWND window, HDC dc, ListState& state) {
    RECT client;
    GetClientRect(window, &client);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(state.font));
    HBRUSH background = ControlColours(window, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
    FillRect(dc, &client, background);
    // Read after ControlColours, so that a text colour set during that call is the one used for
    // unselected lines.
    COLORREF text = GetTextColor(dc);
    int height = ItemHeight(state);
    bool multiple = MultipleSelection(window);
    RECT inner = client;
    bool framed = (GetWindowLongPtr(window, GWL_STYLE) & WS_BORDER) != 0;
    if (framed)
        InflateRect(&inner, -2, -2);
    for (int i = state.top; i < static_cast<int>(state.items.size()); ++i) {
        int y = inner.top + (i - state.top) * height;
        // The loop runs until a line would start below the inner area; the last one may be cut
        // off, and its rectangle is limited to inner.bottom to keep it off the frame.
        if (y >= inner.bottom)
            break;
        RECT line{inner.left, y, inner.right, std::min<LONG>(y + height, inner.bottom)};
        bool selected = multiple ? state.items[static_cast<size_t>(i)].selected : i == state.current;
        if (selected) {
            FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // The colour is set for each line because a selected line before it leaves the
            // highlight colour in the device context.
            SetTextColor(dc, IsWindowEnabled(window) ? text : GetSysColor(COLOR_GRAYTEXT));
        }
        RECT label = line;
        label.left += 2;
        DrawText(dc, state.items[static_cast<size_t>(i)].text.c_str(), -1, &label,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        // Tied to the current line and not to the selection, so a multiple selection list shows
        // where the keyboard is even on an unselected line.
        if (state.focused && i == state.current)
            DrawFocusRect(dc, &line);
    }
    if (framed)
        DrawBevel(dc, client, true);
    SelectObject(dc, oldFont);
}

// Makes line the current one; by the user, the parent hears of it.
void Select(HWND window, ListState& state, int line, bool byUser) {
    int count = static_cast<int>(state.items.size());
    if (count == 0)
        return;
    line = std::clamp(line, 0, count - 1);
    // Must be taken before current is overwritten. A key or click that ends on the same line then
    // sends no notification.
    bool changed = line != state.current;
    state.current = line;
    // With multiple selection only current moves and the flags stay as they are; Space, a click or
    // LB_SETSEL change those.
    if (!MultipleSelection(window)) {
        for (Item& item : state.items)
            item.selected = false;
        state.items[static_cast<size_t>(line)].selected = true;
    }
    ShowLine(window, state, line);
    Redraw(window);
    // Sent last, when current, the flags and top already agree, so a parent that queries the list
    // from its handler reads the new selection.
    if (byUser && changed && (StyleOf(window) & LBS_NOTIFY))
        NotifyParent(window, LBN_SELCHANGE);
}

int LineAt(HWND window, ListState& state, int y) {
    int framed = (GetWindowLongPtr(window, GWL_STYLE) & WS_BORDER) ? 2 : 0;
    // The inverse of the position used in Paint. With a border, top 3 and lines of 16, y = 40
    // gives 3 + 38 / 16 = 5. The result is not checked against the number of lines; each caller
    // does that.
    int line = state.top + (y - framed) / ItemHeight(state);
    return line;
}

// A negative position means "sorted if LBS_SORT, otherwise at the end". Returns the index the line
// received, or LB_ERR for a position beyond the end; a position equal to the count appends. A null
// text is stored as an empty one.
int Insert(HWND window, ListState& state, intptr_t at, const char* text) {
    Item item;
    item.text = text ? text : "";
    int position;
    if (at < 0 && (StyleOf(window) & LBS_SORT)) {
        auto place =
            std::upper_bound(state.items.begin(), state.items.end(), item.text,
                             [](const std::string& t, const Item& i) { return CompareTexts(t, i.text) < 0; });
        position = static_cast<int>(place - state.items.begin());
    } else if (at < 0 || at > static_cast<intptr_t>(state.items.size())) {
        if (at > static_cast<intptr_t>(state.items.size()))
            return static_cast<int>(LB_ERR);
        position = static_cast<int>(state.items.size());
    } else {
        position = static_cast<int>(at);
    }
    state.items.insert(state.items.begin() + position, item);
    // Keeps current on the same text: with current 2, an insertion at 1 makes it 3. With no
    // current line, -1 is below every position and stays.
    if (state.current >= position)
        ++state.current;
    Redraw(window);
    return position;
}

int Find(const ListState& state, intptr_t after, const char* text, bool exact) {
    int count = static_cast<int>(state.items.size());
    if (count == 0 || !text)
        return static_cast<int>(LB_ERR);
    // The search starts on the line after the given one; a negative or too large index starts at
    // the top.
    int start = after < 0 || after >= count ? 0 : static_cast<int>(after) + 1;
    for (int n = 0; n < count; ++n) {
        // Wraps around, so every line is tried once and the starting one last. With 5 lines and
        // after = 2 the order is 3, 4, 0, 1, 2.
        int i = (start + n) % count;
        const std::string& candidate = state.items[static_cast<size_t>(i)].text;
        if (exact ? CompareTexts(candidate, text) == 0 : StartsWith(candidate, text))
            return i;
    }
    return static_cast<int>(LB_ERR);
}

void KeyDown(HWND window, ListState& state, WPARAM key) {
    // Results outside the list are left to Select, which clamps them and ignores an empty list;
    // there last is -1.
    int page = VisibleLines(window, state);
    int last = static_cast<int>(state.items.size()) - 1;
    int current = state.current < 0 ? 0 : state.current;
    switch (key) {
    case VK_UP:
        // With no current line, Up and Down both pick the first line.
        Select(window, state, state.current < 0 ? 0 : current - 1, true);
        break;
    case VK_DOWN:
        Select(window, state, state.current < 0 ? 0 : current + 1, true);
        break;
    case VK_PRIOR:
        Select(window, state, current - page + 1, true);
        break;
    case VK_NEXT:
        Select(window, state, current + page - 1, true);
        break;
    case VK_HOME:
        Select(window, state, 0, true);
        break;
    case VK_END:
        Select(window, state, last, true);
        break;
    case VK_SPACE:
        // Toggling does not move current, so Select would see no change; the redraw and the
        // notification are therefore done here.
        if (MultipleSelection(window) && state.current >= 0) {
            Item& item = state.items[static_cast<size_t>(state.current)];
            item.selected = !item.selected;
            Redraw(window);
            if (StyleOf(window) & LBS_NOTIFY)
                NotifyParent(window, LBN_SELCHANGE);
        }
        break;
    default:
        break;
    }
}

} // namespace

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT common = 0;
    // Runs first for every message; when it returns true, common is the final answer. The lambda
    // lets it paint with this control's state.
    if (CommonControlMessage(
            States(), window, message, wParam, lParam, false,
            [window](HDC dc, ListState& s) { Paint(window, dc, s); }, common))
        return common;
    ListState* state = States().Find(window);
    // Past this point only WM_NCCREATE can arrive with a null state. It has no case below and
    // reaches DefWindowProc, so the cases can use state without a test. A new case for WM_NCCREATE
    // could not.
    if (!state && message != WM_NCCREATE)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        // Forces the height to be measured again with the new font. This also drops a height set
        // by LB_SETITEMHEIGHT.
        state->itemHeight = 0;
        if (lParam)
            Redraw(window);
        return 0;
    case WM_GETDLGCODE:
        // Asks a dialog to leave arrows and characters to the list instead of using them to move
        // between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
        Redraw(window);
        return 0;
    case WM_SETFOCUS:
        state->focused = true;
        Redraw(window);
        if (StyleOf(window) & LBS_NOTIFY)
            NotifyParent(window, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        state->focused = false;
        Redraw(window);
        if (StyleOf(window) & LBS_NOTIFY)
            NotifyParent(window, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A popup list does not take the focus, so a dropped list leaves it where it was.
        if (GetFocus() != window && !(GetWindowLongPtr(window, GWL_STYLE) & WS_POPUP))
            SetFocus(window);
        // SetFocus sends focus messages before it returns, and their handlers can run the parent's
        // code. The state is looked up again in case the window lost it meanwhile.
        if (!(state = States().Find(window)))
            return 0;
        int line = LineAt(window, *state, GET_Y_LPARAM(lParam));
        // A click on the empty area below the last line changes and reports nothing.
        if (line >= 0 && line < static_cast<int>(state->items.size())) {
            if (MultipleSelection(window)) {
                Item& item = state->items[static_cast<size_t>(line)];
                item.selected = !item.selected;
                state->current = line;
                Redraw(window);
                if (StyleOf(window) & LBS_NOTIFY)
                    NotifyParent(window, LBN_SELCHANGE);
            } else {
                Select(window, *state, line, true);
            }
            // Comes after the selection, so the parent finds the clicked line current when
            // LBN_DBLCLK arrives. It is sent even if the selection did not change.
            if (message == WM_LBUTTONDBLCLK && (StyleOf(window) & LBS_NOTIFY))
                NotifyParent(window, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_VSCROLL: {
        int count = static_cast<int>(state->items.size());
        int page = VisibleLines(window, *state);
        int top = state->top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb position is in the high word.
            top = static_cast<int16_t>(HIWORD(wParam));
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // Deliberately past the end; the clamp below turns it into the last full page.
            top = count;
            break;
        default:
            return 0;
        }
        // The cases above only compute a wish; the limit is applied here. With 20 lines and a page
        // of 6, top ends between 0 and 14, and a list shorter than its page stays at 0.
        state->top = std::clamp(top, 0, std::max(0, count - page));
        Redraw(window);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // One wheel notch is 120 and is positive when turned away from the user, which scrolls up.
        // The high word must be read as signed: -240 gives -2 notches and moves top down by 6
        // lines.
        int notches = static_cast<int16_t>(HIWORD(wParam)) / 120;
        int count = static_cast<int>(state->items.size());
        state->top =
            std::clamp(state->top - notches * 3, 0, std::max(0, count - VisibleLines(window, *state)));
        Redraw(window);
        return 0;
    }
    case WM_KEYDOWN:
        KeyDown(window, *state, wParam);
        return 0;
    case WM_CHAR: {
        char typed[2] = {static_cast<char>(wParam), 0};
        // Leaves out control characters and the space, which WM_KEYDOWN handles as VK_SPACE. The
        // unsigned cast lets characters above 127 through.
        if (static_cast<unsigned char>(typed[0]) > ' ') {
            // Starting after the current line makes a repeated letter step through all lines
            // beginning with it and then wrap. If the current line is the only match, Select finds
            // no change and stays silent.
            int found = Find(*state, state->current, typed, false);
            if (found >= 0)
                Select(window, *state, found, true);
        }
        return 0;
    }
    case LB_ADDSTRING:
        return Insert(window, *state, -1, reinterpret_cast<const char*>(lParam));
    case LB_INSERTSTRING:
        // A negative index is replaced by the count, because Insert would take it as a request to
        // sort. LBS_SORT thus has no effect here. The 32 bit cast recognises -1 whether or not it
        // was sign extended to the width of WPARAM.
        return Insert(window, *state,
                      static_cast<int32_t>(wParam) < 0 ? static_cast<intptr_t>(state->items.size())
                                                       : static_cast<intptr_t>(wParam),
                      reinterpret_cast<const char*>(lParam));
    case LB_DELETESTRING:
        // wParam is unsigned, so this one test also rejects negative indexes. The same holds for
        // the other cases that compare it with the size.
        if (wParam >= state->items.size())
            return LB_ERR;
        state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wParam));
        if (state->current == static_cast<int>(wParam))
            state->current = -1;
        else if (state->current > static_cast<int>(wParam))
            --state->current;
        // Keeps top on an existing line after the list shrank, or at 0 when it became empty.
        state->top = std::min(state->top, std::max(0, static_cast<int>(state->items.size()) - 1));
        Redraw(window);
        return static_cast<LRESULT>(state->items.size());
    case LB_RESETCONTENT:
        state->items.clear();
        state->current = -1;
        state->top = 0;
        Redraw(window);
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(state->items.size());
    case LB_GETCURSEL:
        if (MultipleSelection(window))
            return state->current;
        return state->current;
    case LB_SETCURSEL: {
        intptr_t line = static_cast<int32_t>(wParam);
        // Any index outside the list clears the selection; a negative one counts as success, one
        // beyond the end returns LB_ERR.
        if (line < 0 || line >= static_cast<intptr_t>(state->items.size())) {
            state->current = -1;
            for (Item& item : state->items)
                item.selected = false;
            Redraw(window);
            return line < 0 ? 0 : LB_ERR;
        }
        Select(window, *state, static_cast<int>(line), false);
        return line;
    }
    case LB_GETSEL:
        if (wParam >= state->items.size())
            return LB_ERR;
        return MultipleSelection(window) ? (state->items[wParam].selected ? 1 : 0)
                                         : (static_cast<int>(wParam) == state->current ? 1 : 0);
    case LB_SETSEL: {
        intptr_t line = static_cast<int32_t>(lParam);
        // A negative line applies wParam to all lines. An index beyond the end matches none, so
        // nothing has changed when LB_ERR is returned below.
        for (size_t i = 0; i < state->items.size(); ++i)
            if (line < 0 || static_cast<intptr_t>(i) == line)
                state->items[i].selected = wParam != 0;
        if (line >= static_cast<intptr_t>(state->items.size()))
            return LB_ERR;
        if (line >= 0)
            state->current = static_cast<int>(line);
        Redraw(window);
        return 0;
    }
    case LB_GETSELCOUNT: {
        if (!MultipleSelection(window))
            return LB_ERR;
        return std::count_if(state->items.begin(), state->items.end(),
                             [](const Item& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
        int32_t* out = reinterpret_cast<int32_t*>(lParam);
        LRESULT n = 0;
        // wParam is the capacity of the caller's array, and the loop stops when it is full.
        // Indexes are written in ascending order as 32 bit integers.
        for (size_t i = 0; i < state->items.size() && n < static_cast<LRESULT>(wParam); ++i)
            if (state->items[i].selected)
                out[n++] = static_cast<int32_t>(i);
        return n;
    }
    case LB_GETTEXT:
        if (wParam >= state->items.size())
            return LB_ERR;
        // The caller's buffer must hold the text and its terminating zero, one more than
        // LB_GETTEXTLEN returns. A null buffer only asks for the length.
        if (lParam)
            std::strcpy(reinterpret_cast<char*>(lParam), state->items[wParam].text.c_str());
        return static_cast<LRESULT>(state->items[wParam].text.size());
    case LB_GETTEXTLEN:
        if (wParam >= state->items.size())
            return LB_ERR;
        return static_cast<LRESULT>(state->items[wParam].text.size());
    case LB_GETITEMDATA:
        if (wParam >= state->items.size())
            return LB_ERR;
        return state->items[wParam].data;
    case LB_SETITEMDATA:
        if (wParam >= state->items.size())
            return LB_ERR;
        state->items[wParam].data = lParam;
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(*state, static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam),
                    message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int found = Find(*state, static_cast<int32_t>(wParam), reinterpret_cast<const char*>(lParam), false);
        // Selected as by a message, so the parent is not told. Without a match the selection stays
        // and LB_ERR is returned.
        if (found >= 0)
            Select(window, *state, found, false);
        return found;
    }
    case LB_GETTOPINDEX:
        return state->top;
    case LB_SETTOPINDEX:
        // The minimum of 1 allows index 0 in an empty list. Unlike scrolling, this accepts any
        // line as top, even if fewer than a page follow it.
        if (wParam >= std::max<size_t>(1, state->items.size()))
            return LB_ERR;
        state->top = static_cast<int>(wParam);
        Redraw(window);
        return 0;
    case LB_GETCARETINDEX:
        return state->current;
    case LB_SETCARETINDEX:
        if (wParam >= state->items.size())
            return LB_ERR;
        state->current = static_cast<int>(wParam);
        ShowLine(window, *state, state->current);
        Redraw(window);
        return 0;
    case LB_GETITEMHEIGHT:
        return ItemHeight(*state);
    case LB_SETITEMHEIGHT:
        // A height of 0 returns the list to the height of its font, measured at the next use.
        state->itemHeight = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
        Redraw(window);
        return 0;
    case LB_GETITEMRECT: {
        if (wParam >= std::max<size_t>(1, state->items.size()))
            return LB_ERR;
        RECT* r = reinterpret_cast<RECT*>(lParam);
        RECT client;
        GetClientRect(window, &client);
        int height = ItemHeight(*state);
        int framed = (GetWindowLongPtr(window, GWL_STYLE) & WS_BORDER) ? 2 : 0;
        int y = framed + (static_cast<int>(wParam) - state->top) * height;
        *r = RECT{framed, y, client.right - framed, y + height};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        int line = LineAt(window, *state, GET_Y_LPARAM(lParam));
        bool outside = line < 0 || line >= static_cast<int>(state->items.size());
        line = std::clamp(line, 0, std::max(0, static_cast<int>(state->items.size()) - 1));
        return MAKELPARAM(line, outside ? 1 : 0);
    }
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace platform::controls
