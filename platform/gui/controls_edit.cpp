// The "Edit" class: a field of text with a caret and a selection, on one
// line (scrolling sideways to keep the caret in view) or on several
// (ES_MULTILINE; lines end with CR LF).
//
// The text lives in the window's text, so WM_GETTEXT and GetWindowText
// answer it. Typing replaces the selection; Backspace and Delete remove it
// or one character; the arrows, Home and End move the caret, with Shift
// extending the selection. A change tells the parent EN_UPDATE, then
// EN_CHANGE. Focus selects nothing by itself: the dialog manager selects
// the whole text when Tab brings the focus (DLGC_HASSETSEL).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/gui/caret.h"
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

// Pixels between the client edge and the text. Drawing, hit testing and caret placement all add
// it, so they agree on where a character is.
constexpr int Margin = 2;

// Anchor and caret are byte offsets into the window's text. The caret may lie on either side of
// the anchor, and equal values mean no selection. The text itself is not stored here, so whoever
// replaces it must also bring these offsets back within its length.
struct EditState {
    HFONT font = nullptr;
    size_t anchor = 0; // the selection runs from anchor to caret
    size_t caret = 0;
    int scrollX = 0; // pixels scrolled sideways (one line)
    int topLine = 0; // first line shown (several lines)
    // Applied by ReplaceSelection only; WM_SETTEXT may store a longer text.
    size_t limit = 30000;
    bool modified = false;
    // The system caret exists only between WM_SETFOCUS and WM_KILLFOCUS, so PlaceCaret checks this
    // before moving it.
    bool focused = false;
    bool selecting = false; // the mouse button is down
};

StateTable<EditState>& States() {
    return gui::WindowManager().controls.edits.Get<StateTable<EditState>>();
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
}
bool Multiline(HWND window) {
    return (StyleOf(window) & ES_MULTILINE) != 0;
}

// The start of each line of the text (several lines), or just 0.
std::vector<size_t> LineStarts(const std::string& text, bool multiline) {
    // There is at least one entry, even for empty text, so a valid line index always exists.
    // "ab\r\ncd" gives 0 and 4, and a text that ends in a line feed gets a last, empty line.
    std::vector<size_t> starts{0};
    if (!multiline)
        return starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

size_t LineEnd(const std::string& text, const std::vector<size_t>& starts, size_t line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    // The first test stops an empty line from ending before its own start. The line index must be
    // valid, as starts is not checked.
    if (end > starts[line] && end <= text.size() && end > 0 && text[end - 1] == '\r')
        --end;
    return end;
}

size_t LineOf(const std::vector<size_t>& starts, size_t position) {
    size_t line = 0;
    while (line + 1 < starts.size() && starts[line + 1] <= position)
        ++line;
    return line;
}

// Shown characters: a password field shows asterisks.
std::string Shown(HWND window, const std::string& text) {
    // The replacement has exactly as many characters as the text, so offsets into one are valid in
    // the other.
    if (StyleOf(window) & ES_PASSWORD)
        return std::string(text.size(), '*');
    return text;
}

int WidthOf(HDC dc, const std::string& text, size_t from, size_t to) {
    // An empty or reversed range has no width. Otherwise to must not exceed the text's length,
    // since the characters are read straight from the string.
    if (to <= from)
        return 0;
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str() + from, static_cast<int>(to - from), &size);
    return size.cx;
}

// A window DC with the control's font selected, for measuring outside WM_PAINT; without the font,
// widths would not match the drawn text. The destructor puts the old font back before releasing
// the DC, and copying is ruled out because two owners would release it twice.
class FontDc {
public:
    explicit FontDc(HWND window, HFONT font) : m_window(window), m_dc(GetDC(window)) {
        m_old = SelectObject(m_dc, FontOrDefault(font));
    }
    ~FontDc() {
        SelectObject(m_dc, m_old);
        ReleaseDC(m_window, m_dc);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC dc() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
    HGDIOBJ m_old;
};

// The caret's place in client coordinates.
POINT CaretPoint(HWND window, HDC dc, const EditState& state, const std::string& text, int lineHeight) {
    bool multi = Multiline(window);
    std::vector<size_t> starts = LineStarts(text, multi);
    size_t line = LineOf(starts, state.caret);
    // The width of the text before the caret on its line, less what is scrolled away: 50 pixels of
    // text with scrollX 30 give an x of 22.
    int x = Margin + WidthOf(dc, Shown(window, text), starts[line], state.caret) - state.scrollX;
    int y = Margin + (static_cast<int>(line) - state.topLine) * lineHeight;
    return POINT{x, y};
}

// Adjusts the scroll offsets until the caret's position is in view and then, if focused, moves the
// system caret there. It has to run after each change of text, caret or font, and before the
// repaint that uses the offsets.
void PlaceCaret(HWND window, EditState& state) {
    std::string text = TextOf(window);
    FontDc measure(window, state.font);
    int lineHeight = LineHeightOf(state.font);
    RECT client;
    GetClientRect(window, &client);
    // Keep the caret in view.
    bool multi = Multiline(window);
    std::vector<size_t> starts = LineStarts(text, multi);
    size_t line = LineOf(starts, state.caret);
    int caretX = WidthOf(measure.dc(), Shown(window, text), starts[line], state.caret);
    // One pixel more is taken off for the caret's own width. A client area 100 wide leaves 95, and
    // a very narrow one still counts as 1.
    int visibleWidth = std::max(1, static_cast<int>(client.right) - 2 * Margin - 1);
    // Moving right scrolls just enough: a caret at 120 with 95 visible pixels gives scrollX 25.
    if (caretX - state.scrollX > visibleWidth)
        state.scrollX = caretX - visibleWidth;
    // Moving left scrolls a third of the width further, so some text before the caret comes into
    // view: with 95 visible pixels, a caret at 50 and scrollX at 60 give 19.
    if (caretX < state.scrollX)
        state.scrollX = std::max(0, caretX - visibleWidth / 3);
    if (multi) {
        // Whole lines only: 100 pixels of height less the margins hold six lines of 16. At least
        // one is assumed, so the calculation of topLine below stays meaningful in a tiny window.
        int visibleLines = std::max(1, (static_cast<int>(client.bottom) - 2 * Margin) / lineHeight);
        if (static_cast<int>(line) < state.topLine)
            state.topLine = static_cast<int>(line);
        if (static_cast<int>(line) >= state.topLine + visibleLines)
            state.topLine = static_cast<int>(line) - visibleLines + 1;
    }
    if (state.focused) {
        POINT p = CaretPoint(window, measure.dc(), state, text, lineHeight);
        SetCaretPos(p.x, p.y);
    }
}

void Refresh(HWND window, EditState& state) {
    // The scroll offsets must be settled before the window is invalidated, because Paint only
    // reads them.
    PlaceCaret(window, state);
    InvalidateRect(window, nullptr, true);
}

// The text position nearest a client point.
size_t PositionAt(HWND window, const EditState& state, POINT p) {
    std::string text = TextOf(window);
    std::string shown = Shown(window, text);
    FontDc measure(window, state.font);
    int lineHeight = LineHeightOf(state.font);
    std::vector<size_t> starts = LineStarts(text, Multiline(window));
    int line = state.topLine + (p.y - Margin) / std::max(1, lineHeight);
    // A drag with the mouse captured reports points above and below the window; these are brought
    // to the first or last line.
    line = std::clamp(line, 0, static_cast<int>(starts.size()) - 1);
    size_t from = starts[static_cast<size_t>(line)];
    size_t to = LineEnd(text, starts, static_cast<size_t>(line));
    int target = p.x - Margin + state.scrollX;
    // Each character is split at its middle: if it covers 10 to 18, a target of 13 gives the
    // position before it and 14 goes on to the next. The width is measured from the line's start
    // each time, as Paint does, and not summed from single characters.
    for (size_t i = from; i < to; ++i) {
        int before = WidthOf(measure.dc(), shown, from, i);
        int after = WidthOf(measure.dc(), shown, from, i + 1);
        if (target < (before + after) / 2)
            return i;
    }
    // Right of the last character, or on an empty line, the answer is the line's end before its CR
    // LF, so a click never lands between those two.
    return to;
}

void Paint(HWND window, HDC dc, EditState& state) {
    RECT client;
    GetClientRect(window, &client);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(state.font));
    uint32_t style = StyleOf(window);
    // A disabled field is coloured like a read-only one.
    bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(window);
    HBRUSH background = ControlColours(window, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                       readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
    FillRect(dc, &client, background);
    if (!IsWindowEnabled(window))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    std::string text = TextOf(window);
    std::string shown = Shown(window, text);
    int lineHeight = LineHeightOf(state.font);
    std::vector<size_t> starts = LineStarts(text, Multiline(window));
    size_t selFrom = std::min(state.anchor, state.caret);
    size_t selTo = std::max(state.anchor, state.caret);
    bool showSelection = state.focused || (style & ES_NOHIDESEL);
    // Taken after the parent's colours and the grey for disabled text are set, because drawing the
    // selected run overwrites the DC's colour and the run after it needs this one back.
    COLORREF normalText = GetTextColor(dc);
    for (size_t line = static_cast<size_t>(state.topLine); line < starts.size(); ++line) {
        int y = Margin + static_cast<int>(line - static_cast<size_t>(state.topLine)) * lineHeight;
        // Lines below the client area are not measured or drawn, which keeps painting a long text
        // cheap.
        if (y >= client.bottom)
            break;
        size_t from = starts[line];
        size_t to = LineEnd(text, starts, line);
        int x = Margin - state.scrollX;
        int lineWidth = WidthOf(dc, shown, from, to);
        // Right and centre alignment place a single line by its width and replace the scrolled
        // position worked out above.
        if (!Multiline(window)) {
            if ((style & 3) == ES_RIGHT)
                x = client.right - Margin - lineWidth;
            else if ((style & 3) == ES_CENTER)
                x = (client.right - lineWidth) / 2;
        }
        // Three runs: before, inside and after the selection.
        size_t cuts[4] = {from, std::clamp(selFrom, from, to), std::clamp(selTo, from, to), to};
        // The clamped cuts let one loop serve lines with and without selection. A line from 10 to
        // 20 with 15 to 40 selected has cuts 10, 15, 20, 20: a plain run, a selected run and an
        // empty one. With 30 to 40 selected, run 0 covers the whole line.
        for (int run = 0; run < 3; ++run) {
            if (cuts[run + 1] <= cuts[run])
                continue;
            // Measured from the line's start, not from the previous run, so the selection does not
            // shift the text around it.
            int left = x + WidthOf(dc, shown, from, cuts[run]);
            bool selected = run == 1 && showSelection;
            if (selected) {
                int right = x + WidthOf(dc, shown, from, cuts[run + 1]);
                FillSolid(dc, left, y, right, y + lineHeight, COLOR_HIGHLIGHT);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, normalText);
            }
            TextOut(dc, left, y, shown.c_str() + cuts[run], static_cast<int>(cuts[run + 1] - cuts[run]));
        }
    }
    SelectObject(dc, oldFont);
}

// The combo box whose edit field this is, or null.
HWND ComboOf(HWND window) {
    // The id is compared first because it is cheap, but other windows may use the same number, so
    // the parent's class name decides.
    if (GetDlgCtrlID(window) != ComboEditId)
        return nullptr;
    HWND parent = GetParent(window);
    char name[16] = {};
    GetClassName(parent, name, sizeof name);
    return std::string(name) == ComboBoxClassName ? parent : nullptr;
}

void Changed(HWND window, EditState& state) {
    // Set before the notifications, so a parent that sends EM_GETMODIFY from its handler already
    // gets 1.
    state.modified = true;
    NotifyParent(window, EN_UPDATE);
    NotifyParent(window, EN_CHANGE);
}

// Replaces the selection with text (cut to the limit); false when nothing
// could be added.
bool ReplaceSelection(HWND window, EditState& state, std::string insert) {
    // Typing, Enter, Backspace, Delete and EM_REPLACESEL all change the text through here. Offsets
    // are limited to the text's length first, because replace throws when it starts past the end.
    std::string text = TextOf(window);
    size_t from = std::min({state.anchor, state.caret, text.size()});
    size_t to = std::min(std::max(state.anchor, state.caret), text.size());
    uint32_t style = StyleOf(window);
    // A single line cannot hold line breaks, so they are removed and "a\r\nb" goes in as "ab".
    if (!(style & ES_MULTILINE))
        insert.erase(
            std::remove_if(insert.begin(), insert.end(), [](char c) { return c == '\r' || c == '\n'; }),
            insert.end());
    for (char& c : insert) {
        // The cast to unsigned char is required: toupper and tolower are undefined for negative
        // values, which char may have above 0x7F.
        if (style & ES_UPPERCASE)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (style & ES_LOWERCASE)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The selected characters will go, so their space counts as free: limit 10, text 8 and
    // selection 3 leave room for 5. Comparing before subtracting keeps the unsigned result from
    // wrapping when the text is already over the limit.
    size_t room = state.limit > text.size() - (to - from) ? state.limit - (text.size() - (to - from)) : 0;
    bool cut = insert.size() > room;
    if (cut)
        insert.resize(room);
    text.replace(from, to - from, insert);
    // DefWindowProc is called directly because EditProc's WM_SETTEXT case would put the caret at
    // 0, reset the scrolling and clear the modified flag.
    DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    state.caret = state.anchor = from + insert.size();
    Refresh(window, state);
    Changed(window, state);
    // What fitted has been inserted by now; EN_MAXTEXT reports that the rest was dropped. Deleting
    // passes an empty string, which is never cut.
    if (cut)
        NotifyParent(window, EN_MAXTEXT);
    return !cut;
}

void MoveCaret(HWND window, EditState& state, size_t to, bool extend) {
    // The anchor stays put when extending, so the selection grows or shrinks from where it began.
    // The position is not checked here; callers pass one that lies within the text.
    state.caret = to;
    if (!extend)
        state.anchor = to;
    Refresh(window, state);
}

void KeyDown(HWND window, EditState& state, WPARAM key) {
    std::string text = TextOf(window);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool multi = Multiline(window);
    std::vector<size_t> starts = LineStarts(text, multi);
    size_t line = LineOf(starts, state.caret);
    bool readOnly = (StyleOf(window) & ES_READONLY) != 0;
    switch (key) {
    case VK_LEFT:
        if (state.caret > 0) {
            size_t to = state.caret - 1;
            // CR LF is crossed in one step, so the caret does not stop between the two: in
            // "ab\r\ncd" Left from 4 goes to 2.
            if (to > 0 && text[to] == '\n' && text[to - 1] == '\r')
                --to;
            MoveCaret(window, state, to, shift);
        } else if (!shift) {
            // At the start of the text the caret cannot move, but Left without Shift still takes
            // the selection away.
            MoveCaret(window, state, 0, false);
        }
        break;
    case VK_RIGHT:
        if (state.caret < text.size()) {
            size_t to = state.caret + 1;
            if (text[state.caret] == '\r' && to < text.size() && text[to] == '\n')
                ++to;
            MoveCaret(window, state, to, shift);
        } else if (!shift) {
            MoveCaret(window, state, state.caret, false);
        }
        break;
    // Home and End work on the caret's line, and on the whole text with Ctrl.
    case VK_HOME:
        MoveCaret(window, state, control ? 0 : starts[line], shift);
        break;
    case VK_END:
        MoveCaret(window, state, control ? text.size() : LineEnd(text, starts, line), shift);
        break;
    case VK_UP:
    case VK_DOWN: {
        if (!multi)
            break;
        if ((key == VK_UP && line == 0) || (key == VK_DOWN && line + 1 >= starts.size()))
            break;
        size_t target = key == VK_UP ? line - 1 : line + 1;
        // The column is a number of characters, not pixels, and is worked out afresh on each
        // press. Going from column 8 to a line of 3 characters lands at its end, and the next step
        // continues from column 3.
        size_t column = state.caret - starts[line];
        size_t to = std::min(starts[target] + column, LineEnd(text, starts, target));
        MoveCaret(window, state, to, shift);
        break;
    }
    case VK_DELETE:
        if (readOnly)
            break;
        // With nothing selected, Delete first selects the next character, taking CR LF as one, and
        // then removes it like any other selection. At the end of the text nothing gets selected
        // and nothing happens.
        if (state.anchor == state.caret && state.caret < text.size()) {
            state.anchor = state.caret + 1;
            if (text[state.caret] == '\r' && state.anchor < text.size() && text[state.anchor] == '\n')
                ++state.anchor;
        }
        if (state.anchor != state.caret)
            ReplaceSelection(window, state, "");
        break;
    default:
        break;
    }
}

void Character(HWND window, EditState& state, char c) {
    if (StyleOf(window) & ES_READONLY)
        return;
    std::string text = TextOf(window);
    if (c == '\b') {
        // Backspace does the same backwards: the anchor moves over the character before the caret,
        // and ReplaceSelection then puts both at the start of the gap.
        if (state.anchor == state.caret && state.caret > 0) {
            state.anchor = state.caret - 1;
            if (state.anchor > 0 && text[state.anchor] == '\n' && text[state.anchor - 1] == '\r')
                --state.anchor;
        }
        if (state.anchor != state.caret)
            ReplaceSelection(window, state, "");
        return;
    }
    // Enter arrives as a single CR but is stored as CR LF, the line ending that LineEnd and the
    // caret movement work with. On one line it is ignored.
    if (c == '\r') {
        if (Multiline(window))
            ReplaceSelection(window, state, "\r\n");
        return;
    }
    // Ctrl with a letter also arrives as a character below 0x20 and must not end up in the text.
    // The unsigned comparison keeps bytes above 0x7F, which would be negative as a signed char.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        return;
    if (c == '\t' && !Multiline(window))
        return;
    ReplaceSelection(window, state, std::string(1, c));
}

} // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT common = 0;
    if (CommonControlMessage(
            States(), window, message, wParam, lParam, false,
            [window](HDC dc, EditState& s) { Paint(window, dc, s); }, common))
        return common;
    // May be null, so the cases that use the state test it first.
    EditState* state = States().Find(window);
    switch (message) {
    case WM_SETFONT:
        if (state) {
            state->font = reinterpret_cast<HFONT>(wParam);
            if (lParam)
                Refresh(window, *state);
        }
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Inside a combo box its answer is added, so that Enter and Escape come to this window
        // while the list is open; the key handling below then passes them to the combo box.
        if (HWND combo = ComboOf(window))
            return code | SendMessage(combo, WM_GETDLGCODE, wParam, lParam);
        if (Multiline(window)) {
            // Several lines keep Enter (with ES_WANTRETURN) and never Escape.
            const MSG* keyMessage = reinterpret_cast<const MSG*>(lParam);
            if (keyMessage && keyMessage->message == WM_KEYDOWN && keyMessage->wParam == VK_RETURN &&
                (StyleOf(window) & ES_WANTRETURN))
                code |= DLGC_WANTMESSAGE;
        }
        return code;
    }
    case WM_SETTEXT: {
        // The new text has to be stored first, because Refresh measures the window's text.
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        if (state) {
            // Old offsets could lie beyond the end of the new text. The modified flag is cleared
            // too, since it stands for edits made since the program last set the text.
            state->anchor = state->caret = 0;
            state->scrollX = 0;
            state->topLine = 0;
            state->modified = false;
            Refresh(window, *state);
            NotifyParent(window, EN_UPDATE);
            NotifyParent(window, EN_CHANGE);
        }
        return result;
    }
    case WM_ENABLE:
        InvalidateRect(window, nullptr, true);
        return 0;
    case WM_SETFOCUS:
        if (state) {
            // The order matters: PlaceCaret moves the caret only when focused is set, and the
            // caret must exist before it is moved. It is created hidden, so ShowCaret comes last,
            // when it is in place.
            state->focused = true;
            CreateCaret(window, nullptr, 1, LineHeightOf(state->font));
            PlaceCaret(window, *state);
            ShowCaret(window);
            InvalidateRect(window, nullptr, true);
            NotifyParent(window, EN_SETFOCUS);
        }
        return 0;
    case WM_KILLFOCUS:
        if (state) {
            state->focused = false;
            // Ends a drag that is still going on, so later mouse movement does not change the
            // selection of a field without focus.
            state->selecting = false;
            DestroyCaret();
            InvalidateRect(window, nullptr, true);
            NotifyParent(window, EN_KILLFOCUS);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!state)
            return 0;
        if (GetFocus() != window)
            SetFocus(window);
        // SetFocus runs other windows' handlers, which may destroy this one, so the state is
        // looked up again.
        if ((state = States().Find(window))) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            size_t at = PositionAt(window, *state, p);
            // A double click selects up to the white space on either side: at position 5 in "one
            // two" the selection becomes 4 to 7.
            if (message == WM_LBUTTONDBLCLK) {
                std::string text = TextOf(window);
                size_t from = at, to = at;
                while (from > 0 && !std::isspace(static_cast<unsigned char>(text[from - 1])))
                    --from;
                while (to < text.size() && !std::isspace(static_cast<unsigned char>(text[to])))
                    ++to;
                // The anchor goes to the start of the word first; MoveCaret with extend set then
                // leaves it there.
                state->anchor = from;
                MoveCaret(window, *state, to, true);
            } else {
                MoveCaret(window, *state, at, (wParam & 0x0004) != 0); // with Shift: extend
                state->selecting = true;
                // The capture keeps the drag going outside the window and makes sure the button's
                // release is delivered here.
                SetCapture(window);
            }
        }
        return 0;
    case WM_MOUSEMOVE:
        if (state && state->selecting) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            MoveCaret(window, *state, PositionAt(window, *state, p), true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (state && state->selecting) {
            state->selecting = false;
            if (GetCapture() == window)
                ReleaseCapture();
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The edit field of a combo box leaves the list's keys to it.
        if (HWND combo = ComboOf(window); combo && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 ||
                                                    ((wParam == VK_RETURN || wParam == VK_ESCAPE) &&
                                                     SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0))))
            return SendMessage(combo, message, wParam, lParam);
        // Other Alt combinations go to DefWindowProc, which handles menu keys and system commands.
        if (message == WM_SYSKEYDOWN)
            break;
        if (state)
            KeyDown(window, *state, wParam);
        return 0;
    case WM_CHAR:
        if (state)
            Character(window, *state, static_cast<char>(wParam));
        return 0;
    case EM_GETSEL: {
        if (!state)
            return 0;
        size_t from = std::min(state->anchor, state->caret);
        size_t to = std::max(state->anchor, state->caret);
        // Both pointers are optional. The packed result holds only 16 bits for each position, so
        // positions above 65535 can be read only through the pointers.
        if (wParam)
            *reinterpret_cast<uint32_t*>(wParam) = static_cast<uint32_t>(from);
        if (lParam)
            *reinterpret_cast<uint32_t*>(lParam) = static_cast<uint32_t>(to);
        return MAKELPARAM(static_cast<int32_t>(from), static_cast<int32_t>(to));
    }
    case EM_SETSEL: {
        if (!state)
            return 0;
        size_t length = TextOf(window).size();
        // A negative position means the end of the text and larger ones are cut to it, so 0 and -1
        // select everything.
        auto clampPosition = [length](intptr_t position) {
            return position < 0 ? length : std::min(static_cast<size_t>(position), length);
        };
        // Narrowed to 32 bits before widening, so a -1 that arrives as 0xFFFFFFFF in a 64-bit
        // wParam is still negative.
        intptr_t start = static_cast<intptr_t>(static_cast<int32_t>(wParam));
        intptr_t end = static_cast<int32_t>(lParam);
        if (start < 0) { // -1 takes the selection away
            state->anchor = state->caret;
        } else {
            // The end becomes the caret, even when it lies before the start, so the caller also
            // decides which side of the selection moves.
            state->anchor = clampPosition(start);
            state->caret = clampPosition(end);
        }
        Refresh(window, *state);
        return 1;
    }
    case EM_REPLACESEL:
        // Works on a read-only field too: ES_READONLY is checked in KeyDown and Character, which
        // handle the user's typing, and not in ReplaceSelection.
        if (state && lParam)
            ReplaceSelection(window, *state, reinterpret_cast<const char*>(lParam));
        return 0;
    case EM_SCROLLCARET:
        if (state)
            Refresh(window, *state);
        return 1;
    case EM_GETMODIFY:
        return state && state->modified ? 1 : 0;
    case EM_SETMODIFY:
        if (state)
            state->modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT:
        // 0 asks for the largest limit rather than for none of the text.
        if (state)
            state->limit = wParam ? wParam : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return state ? static_cast<LRESULT>(state->limit) : 0;
    case EM_SETREADONLY: {
        uint32_t style = StyleOf(window);
        // The style bit is the only record of the read-only state and is read at each use, so it
        // takes effect at once; the repaint is for the different background.
        SetWindowLongPtr(window, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(window, nullptr, true);
        return 1;
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(LineStarts(TextOf(window), Multiline(window)).size());
    case EM_LINEINDEX: {
        std::string text = TextOf(window);
        std::vector<size_t> starts = LineStarts(text, Multiline(window));
        intptr_t line = static_cast<int32_t>(wParam);
        // -1 asks for the line the caret is on. A line past the last one answers -1, which no real
        // offset can be mistaken for.
        if (line < 0)
            return state ? static_cast<LRESULT>(starts[LineOf(starts, state->caret)]) : 0;
        return static_cast<size_t>(line) < starts.size() ? static_cast<LRESULT>(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR: {
        std::string text = TextOf(window);
        intptr_t position = static_cast<int32_t>(wParam);
        // A negative position stands for the caret. Without a state it becomes 0, as does any
        // other negative value.
        size_t at =
            position < 0 && state ? state->caret : static_cast<size_t>(std::max<intptr_t>(0, position));
        return static_cast<LRESULT>(LineOf(LineStarts(text, Multiline(window)), at));
    }
    case EM_LINELENGTH: {
        std::string text = TextOf(window);
        std::vector<size_t> starts = LineStarts(text, Multiline(window));
        intptr_t position = static_cast<int32_t>(wParam);
        size_t at =
            position < 0 && state ? state->caret : static_cast<size_t>(std::max<intptr_t>(0, position));
        size_t line = LineOf(starts, std::min(at, text.size()));
        return static_cast<LRESULT>(LineEnd(text, starts, line) - starts[line]);
    }
    case EM_GETLINE: {
        // The buffer's first 16-bit word gives its size; the line is copied
        // without a terminator and its length answered.
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer)
            return 0;
        // Read out before the copy below overwrites it, and with memcpy because a char buffer need
        // not be aligned for a 16-bit value.
        uint16_t size = 0;
        std::memcpy(&size, buffer, sizeof size);
        std::string text = TextOf(window);
        std::vector<size_t> starts = LineStarts(text, Multiline(window));
        if (wParam >= starts.size())
            return 0;
        size_t from = starts[wParam];
        // A line longer than the buffer is cut to its size, so the answer may be less than
        // EM_LINELENGTH gives; the caller needs the count because no terminator is written.
        size_t count = std::min<size_t>(LineEnd(text, starts, wParam) - from, size);
        std::memcpy(buffer, text.data() + from, count);
        return static_cast<LRESULT>(count);
    }
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace platform::controls
