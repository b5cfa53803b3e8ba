/*
 * Implements a scrolling list of text lines held in m_lines, with painting, selection, type-ahead,
 * keys, mouse and help, and a variant that adds a heading strip. Changes go to m_lines first;
 * RedrawLine then invalidates the rows whose drawn state no longer agrees, and PaintContents later
 * paints them through DrawLine. Keys, mouse and type-ahead meet in ScrollToLine, which moves the
 * current line, and then put a field event in the ActionResult. What the screen shows is
 * remembered apart from the list, in m_drawnCurrentLine, m_drawnSelection, m_drawnSelectionBits
 * and m_focusLine, to avoid needless repaints. Lines count from 1, and a current line of 0 means
 * there is none.
 */
#include "fields/list_field_base.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "fields/button_drawing.h"
#include "fields/field_links.h"
#include "library/store/drawing_specs.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/popup_menu_button.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/port_on_paint_context.h"

namespace {

constexpr int32_t ListStorageKind = 2;
constexpr int32_t SelectionFlag = 0;
constexpr int32_t EventSelectAll = EventCommandFirst + 4;
constexpr int32_t FieldEventComboMove = 84;
constexpr int32_t ObjectKindComboControl = 1030, ObjectKindComboSelector = 1034;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// The bytes of a line as type-ahead reads them, one after the other: a tab
// marker, the byte after it and a right-alignment mark after that read as
// blanks (as CountedString::BlankTabMarkers leaves them).
class TypedLineBytes {
public:
    // Only a pointer to the bytes is kept, so the text must outlive this reader and stay unchanged
    // while it is read.
    explicit TypedLineBytes(const CountedString& text) : m_bytes(text.Text()), m_length(text.Length()) {}
    bool AtEnd() const { return m_position >= m_length; }
    // The position is not checked here, so callers must see AtEnd() return false before each call.
    uint8_t Next() {
        int32_t at = m_position++;
        if (at < m_blankUntil)
            return ' ';
        if (m_bytes[at] != TabMarker)
            return m_bytes[at];
        // With a marker at index 3, the bytes at 3 and 4 read as blanks. If the byte at 5 is the
        // right-alignment mark it reads as a blank too, and plain reading resumes at 6.
        m_blankUntil = at + 2;
        if (at + 2 < m_length && m_bytes[at + 2] == RightAlignMark)
            m_blankUntil = at + 3;
        return ' ';
    }

private:
    const uint8_t* m_bytes;
    int32_t m_length;
    int32_t m_position = 0;
    int32_t m_blankUntil = 0;
};

// Whether a line's text, its tab markers blanked, trimmed at both ends and
// upper-cased, is not empty and begins with the prefix; the line is read
// only as far as the answer needs.
bool TypedLineBeginsWith(const CountedString& text, const CountedString& prefix) {
    TypedLineBytes bytes(text);
    uint8_t byte = ' ';
    // Starting from a blank forces at least one read. On exit byte holds the first non-blank,
    // which is why the prefix loop fetches a new byte only from k = 1 on.
    while (byte == ' ') {
        if (bytes.AtEnd())
            return false; // empty once trimmed
        byte = bytes.Next();
    }
    const uint8_t* upper = UpperCaseTable();
    for (int32_t k = 0, length = prefix.Length(); k < length; ++k) {
        if (k > 0) {
            if (bytes.AtEnd())
                return false;
            byte = bytes.Next();
        }
        // Only the line's byte goes through the table, so the prefix has to be in upper case
        // already; TypeAhead stores it that way.
        if (upper[byte] != prefix.Text()[k])
            return false;
    }
    // A prefix ending in blanks lies inside the trimmed text only when a
    // byte that is not blank follows.
    if (prefix.IsEmpty() || byte != ' ')
        return true;
    // For the prefix "AB " the line "ab" followed only by blanks fails, because trimming would
    // remove the third byte, while "ab  c" passes.
    while (!bytes.AtEnd())
        if (bytes.Next() != ' ')
            return true;
    return false;
}

// The view a list with a vertical bar shows its lines through. The bar's
// own moves (a dragged thumb, the position where a drag ends) scroll the
// lines as every other scroll does: the rows still shown move and those
// uncovered are painted; a move that follows the thumb updates the window
// at once. The bar has its position already.
class ListScrollView : public ScrollView {
public:
    ListScrollView(VisualObject* owner, int32_t topLine) : ScrollView(owner, 0, topLine, owner->m_rect) {}
    // SetTopLine calls the five-argument ScrollTo itself with true for the two flags that are
    // false here, because in that case the bar still has to follow.
    void ScrollTo(int32_t horizontal, int32_t vertical, int16_t flags) override {
        ScrollView::ScrollTo(horizontal, vertical, false, false, (flags & ScrollFollowsThumb) != 0);
    }
};

} // namespace

// One typed text serves every list. A list knows whether it is its own by comparing Owner() with
// its Serial(), so code that reads the text for a list must make that check first.
ListTypeAhead& ProgramTypeAhead() {
    static ListTypeAhead typeAhead;
    return typeAhead;
}

ListFieldBase::ListFieldBase(int16_t identifier, VisualObject* parent, Rect rect, int32_t kindCode)
    : ContainerObject(kindCode, identifier, parent, rect) {
    m_framed = 1;
    m_verticalScrollable = 1;
    m_verticalScrollBar = 1;
    // Lists draw in the program's list font, plain in the 3-D look.
    FontSpec::Set(m_port.m_font, "Helv", 8, 0, 0, 0);
    // Style 1 is what PaintHeading uses for a bold heading, so without the 3-D look the lines are
    // bold.
    m_port.m_style = ThreeDLook() ? 0 : 1;
    m_lines.ResetList(ListStorageKind);
}

// A list that was set with owns false is left alone here and stays the responsibility of whoever
// supplied it.
ListFieldBase::~ListFieldBase() {
    if (m_ownsList)
        m_lines.DestroyList();
}

// The three modes are independent. Deferred leaves the scroll range alone on insert and delete and
// makes SetTopLine invalidate instead of moving pixels. With noRedraw, inserting, deleting,
// clearing and setting the current line change the data without repainting. With displayOnly the
// line-editing methods leave the stored lines untouched and only bring the screen up to date.
void ListFieldBase::SetUpdateMode(bool deferred, bool noRedraw, bool displayOnly) {
    m_deferredDrawing = deferred;
    m_noRedraw = noRedraw;
    m_displayOnly = displayOnly;
}

// Anything that is not a list passes on only the base class properties. The lines, the selection
// and the current line are not copied here.
void ListFieldBase::CopyPropertiesFrom(const VisualObject& other) {
    ContainerObject::CopyPropertiesFrom(other);
    if (const auto* list = dynamic_cast<const ListFieldBase*>(&other)) {
        m_sorted = list->m_sorted;
        m_multipleSelection = list->m_multipleSelection;
        m_columns = list->m_columns;
        m_columns2 = list->m_columns2;
        m_returnRaisesEvent = list->m_returnRaisesEvent;
        m_compactMinimumSize = list->m_compactMinimumSize;
    }
}

// Must run again whenever the font changes, as row positions and page sizes all derive from
// m_lineHeight. The horizontal range is 200 line heights: 3200 for a height of 16, and capped at
// 32767 from a height of 164 on so that it fits 16 bits.
void ListFieldBase::MeasureLines() {
    m_lineHeight = m_port.LineHeight(m_port.m_font);
    m_horizontalRange = static_cast<int16_t>(std::min(200 * m_lineHeight, 32767));
    SetScrollSteps(1, m_lineHeight, 8, 1);
}

void ListFieldBase::SetFont(const FontSpec& font, uint8_t style) {
    if (!FontSpec::Differs(font, m_port.m_font) && style == m_port.m_style)
        return;
    ContainerObject::SetFont(font, style);
    MeasureLines();
    // Before realising there is no range to correct; Realise measures again and sets it.
    if (m_realised)
        SetScrollRange(0, 1, m_horizontalRange, std::max(1, LineCount()));
}

void ListFieldBase::Realise() {
    Resync();
    m_marginTop = m_marginBottom = 1;
    MeasureLines();
    SetScrollRange(0, 1, m_horizontalRange, std::max(1, LineCount()));
    // A list with a vertical bar shows its lines through a view of its own,
    // made before the bars so that they scroll it; the object deletes it.
    // Every new Rect gives the view the inner Rect, below a heading (the bar
    // runs the whole height).
    if (m_verticalScrollBar != 0 && FirstScrollView() == nullptr)
        new ListScrollView(this, m_topLine);
    ContainerObject::Realise();
    // Reads the position back from the view and clamps it to the lines there are, so that
    // m_topLine and the view start out in agreement.
    if (ScrollView* view = FirstScrollView())
        SetTopLine(view->Offset(true));
    // Recording the line as drawn lets a later SetCurrentLine to the same line return without
    // work, unless display-only mode is on.
    m_drawnCurrentLine = CurrentLine();
    ScrollLineIntoView(std::max(1, CurrentLine()));
}

void ListFieldBase::GetMinimumSize(int16_t& width, int16_t& height) {
    if (m_compactMinimumSize) {
        width = height = 4;
        return;
    }
    ContainerObject::GetMinimumSize(width, height);
}

void ListFieldBase::GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                                   int16_t& verticalUnit) const {
    horizontalStep = m_horizontalStep;
    verticalStep = m_verticalStep;
    horizontalUnit = m_horizontalPage;
    verticalUnit = m_verticalPage;
}

void ListFieldBase::GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const {
    minimum = vertical ? m_verticalMinimum : m_horizontalMinimum;
    maximum = vertical ? m_verticalMaximum : m_horizontalMaximum;
}

void ListFieldBase::OnFocusGained(bool quiet) {
    ContainerObject::OnFocusGained(quiet);
    if (!quiet)
        RedrawLine(std::max(1, CurrentLine()), false, false);
}

void ListFieldBase::OnFocusLost(bool quiet) {
    ContainerObject::OnFocusLost(quiet);
    if (quiet)
        return;
    // The typed text is shared, so it is emptied only if this list owns it; otherwise another list
    // would lose what was typed there. A quiet loss of focus keeps the text.
    if (ProgramTypeAhead().Owner() == Serial())
        ProgramTypeAhead().Text().SetLength(0);
    ShowTypedText();
    RedrawLine(std::max(1, CurrentLine()), false, false);
}

// Raw window keys are looked at first and event objects after them. Actions that no branch takes
// go on to ContainerObject at the end, and so does a window key other than the two cases below.
void ListFieldBase::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* message = dynamic_cast<WindowMessageAction*>(&action);
    if (message != nullptr && message->Code() == WindowEventKey) {
        KeyCode key{message->KeyCodeValue()};
        bool plain = !key.HasShift() && !key.HasAlt() && !key.HasControl();
        // Shift, Alt or Control with Return skips this branch, as does a list without
        // m_returnRaisesEvent. The event names this list as its object and carries the full key
        // code.
        if (key.IsSpecial() && key.KeyNumber() == KeyReturn && plain && m_returnRaisesEvent) {
            result.Replace(std::make_unique<EventObject>(EventKey, 0, key.code, this, nullptr));
            return;
        }
        auto character = static_cast<uint8_t>(key.code & 0xFF);
        if (key.IsCharacter() && key.HasControl() && (character == ']' || character == '[')) {
            FontSpec font = m_port.m_font;
            // Works on a copy because SetFont compares the new font with m_port.m_font and returns
            // when they are equal; stepping the port's font in place would leave the line height
            // and the scroll range stale. The key counts as handled even when StepSize returns
            // false.
            if (FontSpec::StepSize(font, character == ']'))
                SetFont(font, m_port.m_style);
            result.SetHandled();
            return;
        }
    }
    auto* event = dynamic_cast<EventObject*>(&action);
    if (event != nullptr && event->Type() == EventKey) {
        HandleKey(KeyCode{event->Value2()}, result);
        return;
    }
    if (event != nullptr && event->Type() == EventCommandCopy) {
        CopyFieldLink(*this, true);
        result.SetHandled();
        return;
    }
    if (event != nullptr && event->Type() == EventMenuOpening) {
        UpdateEditMenuForList();
        result.SetHandled();
        return;
    }
    if (event != nullptr && event->Type() == EventSimulatedPress) {
        VisualObject* target = event->Target();
        // A simulated press is carried out here only while this list is the current field and the
        // event names its own window.
        if (target == this && CurrentField() == this && event->Window() == m_nativeWindow) {
            SimulatedPress(event->Value(), KeyCode{event->Value2()});
            result.SetHandled();
            return;
        }
        // IsVisualObject is asked before the target is called, and a target equal to this list is
        // excluded, which would otherwise call this method again without end.
        if (target != nullptr && target != this && VisualObject::IsVisualObject(target)) {
            target->HandleEvent(action, result);
            return;
        }
    }
    // A list with single selection swallows the command: it returns without changing the result or
    // asking the base class.
    if (event != nullptr && event->Type() == EventSelectAll) {
        if (m_multipleSelection) {
            SelectAllLines(true);
            RaiseLineEvent(FieldEventClick, 0, result);
        }
        return;
    }
    ContainerObject::HandleEvent(action, result);
}

void ListFieldBase::UpdateEditMenuForList() {
    EditMenuState state;
    state.Init(0);
    VariableReference reference;
    state.availability[EditCopy] = GetDataReference(reference) ? 1 : 0;
    state.availability[EditSelectAll] = m_multipleSelection ? 1 : 0;
    UpdateEditMenu(&state);
}

// The low byte of the key selects the action. In a single-selection list only 1 makes the line
// current. With multiple selection 255 toggles the line and other values select it. Control
// together with Shift acts like Control alone, so a range is selected only for Shift by itself.
// Lines outside the list are ignored.
void ListFieldBase::SimulatedPress(int32_t line, const KeyCode& key) {
    Resync();
    int32_t count = LineCount();
    if (line < 1 || line > count)
        return;
    auto character = static_cast<uint8_t>(key.code & 0xFF);
    if (!m_multipleSelection) {
        if (character == 1)
            SetCurrentLine(line, false);
        return;
    }
    bool shift = key.HasShift(), control = key.HasControl();
    if (control || !shift) {
        bool selected = character == 255 ? !IsLineSelected(line) : true;
        if (!control && !shift)
            SelectAll(false, m_deferredDrawing);
        SetLineSelectedRaw(line, selected, m_deferredDrawing);
        ScrollToLine(line, m_deferredDrawing, true);
        return;
    }
    // Shift: every line from the current one to the pressed one is
    // selected; the current line stays.
    int32_t current = std::max(1, CurrentLine());
    for (int32_t other = std::min(current, line); other <= std::max(current, line); ++other)
        SetLineSelectedRaw(other, true, m_deferredDrawing);
}

// --- The list protocol ---

void ListFieldBase::SetLineList(ListHandle* list, bool owns) {
    // The old list is destroyed only if it is owned and is not the one being set again; otherwise
    // m_lines would go on using a destroyed list. This needs the old m_ownsList, so the new value
    // is stored further down.
    if (m_ownsList && (list == nullptr || list->List() != m_lines.List()))
        m_lines.DestroyList();
    m_lines.Set(list != nullptr ? list->List() : nullptr);
    // Passing null with owns true gives the field a fresh list of its own, while null with owns
    // false leaves it without one.
    if (list == nullptr && owns)
        m_lines.ResetList(ListStorageKind);
    // The drawn state describes rows of the previous list. If it were kept, RedrawLine could take
    // a row for up to date and skip it.
    m_drawnSelection = 0;
    m_drawnSelectionBits.clear();
    m_drawnCurrentLine = 0;
    m_focusLine = 0;
    m_ownsList = owns;
    if (m_realised) {
        SetScrollRange(0, 1, m_horizontalRange, std::max(1, LineCount()));
        SetTopLine(1);
    } else
        m_topLine = 1;
}

// Painting and both text searches fetch a line through here, whereas the sorted insertion and
// SetLine compare the text stored in m_lines.
void ListFieldBase::GetLineText(int32_t line, CountedString& out) {
    Resync();
    m_lines.LineText(line, out);
}

// The bottom of a row is exclusive, so the lower rule lies one pixel above it and stays out of the
// next row.
void ListFieldBase::DrawLineRules(DrawingPort& port, Rect line, ColourValue colour, const PenSpec& pen) {
    port.DrawLine(line.left, line.top, line.right, line.top, colour, pen, 0);
    port.DrawLine(line.left, static_cast<int16_t>(line.bottom - 1), line.right,
                  static_cast<int16_t>(line.bottom - 1), colour, pen, 0);
}

void ListFieldBase::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                  Rect clip) {
    Resync();
    if (m_lineHeight <= 0)
        return;
    int32_t first = FirstLineOfPiece(vertical);
    {
        // The braces end this paint context before the base class paints its own part.
        PortOnPaintContext onPaint(*this, clip);
        for (int32_t line = first, count = LineCount(); line <= count; ++line) {
            int32_t top = piece.top + (line - first) * m_lineHeight;
            if (top >= clip.bottom || top >= piece.bottom)
                break;
            Rect row{piece.left, static_cast<int16_t>(top), piece.right,
                     static_cast<int16_t>(top + m_lineHeight)};
            if (row.bottom <= clip.top)
                continue;
            // Erase is false, so DrawLine clears a row itself only when it is highlighted.
            DrawLine(line, horizontal, row, false);
        }
    }
    ContainerObject::PaintContents(cursor, horizontal, vertical, piece, clip);
}

void ListFieldBase::DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) {
    DrawingPort& port = m_port;
    bool threeD = ThreeDLook();
    ColourValue colour = port.m_textColour;
    bool focusMarker = m_focused && line == std::max(1, CurrentLine());
    if (focusMarker)
        m_focusLine = line;
    bool selected = m_multipleSelection ? IsLineSelected(line) : line == CurrentLine();
    // Noting what is about to be drawn is what lets DrawnSelectionDiffers tell later whether the
    // row needs painting again.
    RecordDrawnSelection(line, selected);
    String255 text;
    GetLineText(line, text);
    ColourValue fore = 0, back = 0, savedText = 0;
    int16_t pattern = 0;
    bool highlight = selected && threeD;
    if (highlight) {
        port.BeginHighlight(fore, back, savedText, pattern);
        // BeginHighlight works on the port's colours, so the text colour is read again; the value
        // taken at the start would be the unhighlighted one.
        colour = port.m_textColour;
    }
    if (erase || highlight)
        port.EraseRect(row);
    if (m_selectionMarks && selected)
        DrawSelectionMark(port, row, horizontal, colour);
    // Text starts 2 pixels in, moved left by the horizontal scroll and right by one line height
    // when ticks are shown. With row.left 0, a scroll of 8 and a height of 16 it starts at 10.
    auto x = static_cast<int16_t>(row.left + 2 - horizontal + (m_selectionMarks ? m_lineHeight : 0));
    static const uint8_t blank = ' ';
    // An empty line is drawn as one blank, so the drawing calls below get at least one byte.
    const uint8_t* bytes = text.IsEmpty() ? &blank : text.Text();
    auto length = static_cast<int16_t>(text.IsEmpty() ? 1 : text.Length());
    if (m_columns || m_columns2)
        DrawCellText(port, true, m_columns != 0, x, row.top, bytes, length, port.m_font, port.m_style,
                     colour);
    else
        port.DrawText(x, row.top, bytes, length, port.m_font, port.m_style, colour);
    if (highlight) {
        if (focusMarker) {
            // With a horizontal bar the frame is widened by a pixel on each side, which puts its
            // upright edges outside the row.
            Rect focus = row;
            if (m_horizontalScrollBar) {
                focus.left = static_cast<int16_t>(focus.left - 1);
                focus.right = static_cast<int16_t>(focus.right + 1);
            }
            port.DrawFocusRect(focus, back);
        }
        port.EndHighlight(back, fore, savedText, pattern);
    } else if (selected && !threeD) {
        // Without the 3-D look the selection is shown by inverting the finished row, so this has
        // to follow the text and the tick.
        port.InvertRect(row);
    }
    // Drawn after the inversion, so that the focus rules are not inverted along with a selected
    // row. In the 3-D look the focus shows only on a selected line.
    if (!threeD && focusMarker) {
        PenSpec pen{};
        pen.Set(1, 1, 16);
        DrawLineRules(port, row, colour, pen);
    }
}

void ListFieldBase::DrawSelectionMark(DrawingPort& port, Rect row, int32_t horizontal, ColourValue colour) {
    // A tick in a square box at the left of the row, 4 pixels in from its
    // top and bottom and moved up by one.
    auto left = static_cast<int16_t>(row.left + 2 - horizontal);
    auto top = static_cast<int16_t>(row.top + 3), bottom = static_cast<int16_t>(row.bottom - 5);
    // Rows under 10 pixels high get no tick. A row from 0 to 16 gives top 3 and bottom 11: the
    // short stroke runs from (2, 9) to (4, 11) and the long one up to (12, 3), when row.left and
    // the scroll are 0.
    if (bottom - top < 2)
        return;
    PenSpec pen{};
    pen.Set(1, 2, PenSolid);
    auto foot = static_cast<int16_t>(left + 2);
    port.DrawLine(left, static_cast<int16_t>(bottom - 2), foot, bottom, colour, pen, 0);
    port.DrawLine(foot, bottom, static_cast<int16_t>(foot + (bottom - top)), top, colour, pen, 0);
}

// Changes the list alone: nothing is scrolled or repainted, and m_drawnCurrentLine keeps its old
// value. ScrollToLine does the whole job.
void ListFieldBase::SetCurrentLineRaw(int32_t line) {
    m_lines.SetCurrentLine(line);
}

// Unlike LineCount and IsLineSelected, this reads the list without calling Resync first.
int32_t ListFieldBase::CurrentLine() const {
    return m_lines.CurrentLine();
}

int32_t ListFieldBase::LineCount() {
    Resync();
    return m_lines.LineCount();
}

bool ListFieldBase::IsLineSelected(int32_t line) {
    Resync();
    return m_lines.LineFlag(line, SelectionFlag);
}

void ListFieldBase::SetLineSelectedFlag(int32_t line, bool selected) {
    m_lines.SetLineFlag(line, selected, SelectionFlag);
}

// --- Lines ---

ListHandle& ListFieldBase::GetLineList() {
    Resync();
    return m_lines;
}

// Position 0 asks for the end of the list or, in a sorted list, for the place the text belongs. An
// explicit position is honoured even when m_sorted is set. Returns the line's number, or a
// negative value if the list refuses it, in which case nothing is redrawn.
int32_t ListFieldBase::InsertLine(int32_t position, const CountedString& text, uint32_t value) {
    Resync();
    int32_t line = 0;
    if (m_displayOnly) {
        // Nothing is stored in display-only mode; the position names the line to repaint from,
        // with 0 meaning the last one.
        line = position == 0 ? LineCount() : position;
    } else {
        if (position == 0 && m_sorted) {
            // The first line whose text compares greater than the new text.
            int32_t low = 1, high = LineCount() + 1;
            String255 lineText;
            // For lines "a", "c", "c", "e" and the new text "c", the middle goes to 3, which is
            // not greater, then to 4, which is. The search ends at 4, so a new line goes after
            // those equal to it. This relies on the lines already being in order.
            while (low < high) {
                int32_t middle = low + (high - low) / 2;
                m_lines.LineText(middle, lineText);
                if (lineText.Compare(text) > 0)
                    high = middle;
                else
                    low = middle + 1;
            }
            // A place past the last line is turned back into 0, the value that stands for the end.
            position = low <= LineCount() ? low : 0;
        }
        line = m_lines.InsertLine(position, &text, value);
        if (line < 0)
            return line;
    }
    if (!m_noRedraw) {
        // In deferred mode the range stays as it was until RefreshLines or RefreshAll sets it.
        if (!m_deferredDrawing)
            UpdateScrollRange();
        // Lines below the new one have all moved down a row, so the repaint runs to the last
        // visible row and not just over this line.
        RedrawFrom(line);
    }
    return line;
}

void ListFieldBase::DeleteLine(int32_t line) {
    Resync();
    if (!m_displayOnly)
        m_lines.DeleteLine(line);
    if (!m_noRedraw) {
        if (!m_deferredDrawing)
            UpdateScrollRange();
        RedrawFrom(line);
    }
}

void ListFieldBase::SetLine(int32_t line, const CountedString* text, uint32_t value) {
    Resync();
    String255 oldText;
    uint32_t oldValue = 0;
    m_lines.LineText(line, oldText);
    m_lines.LineTag(line, oldValue);
    // A null text means that the old text stays and only the value may change. The value is not
    // drawn, so a change of value alone repaints nothing.
    bool textDiffers = text != nullptr && oldText.Compare(*text) != 0;
    if (!textDiffers && oldValue == value)
        return;
    if (!m_displayOnly)
        m_lines.SetLineData(line, textDiffers ? text : &oldText, value);
    if (textDiffers)
        RedrawLine(line, true, m_deferredDrawing);
}

void ListFieldBase::EmptyLine(int32_t line) {
    Resync();
    if (!m_displayOnly)
        m_lines.EmptyLine(line);
    RedrawLine(line, true, m_deferredDrawing);
}

uint32_t ListFieldBase::GetLineValue(int32_t line) {
    Resync();
    // Starting at 0 makes 0 the answer when the list supplies no value; ReportLineHelp takes 0 to
    // mean that the line has no help.
    uint32_t value = 0;
    m_lines.LineTag(line, value);
    return value;
}

// Compares whole texts as they stand, with none of the trimming or upper-casing that type-ahead
// does. The first match wins, and 0 means none.
int32_t ListFieldBase::FindLineByText(const CountedString& text) {
    String255 lineText;
    for (int32_t line = 1, count = LineCount(); line <= count; ++line) {
        GetLineText(line, lineText);
        if (lineText.Compare(text) == 0)
            return line;
    }
    return 0;
}

int32_t ListFieldBase::FindLineByValue(uint32_t value) {
    for (int32_t line = 1, count = LineCount(); line <= count; ++line)
        if (GetLineValue(line) == value)
            return line;
    return 0;
}

// --- Current line and selection ---

void ListFieldBase::SetCurrentLine(int32_t line, bool select) {
    Resync();
    // Recording the line as drawn although nothing is painted keeps a later call for the same line
    // from scrolling or repainting, outside display-only mode.
    if (m_noRedraw) {
        SetCurrentLineRaw(line);
        m_drawnCurrentLine = line;
        return;
    }
    if (m_multipleSelection && select) {
        for (int32_t other = 1, count = LineCount(); other <= count; ++other)
            SetLineSelectedRaw(other, other == line, m_deferredDrawing);
    }
    // Compared with the line last drawn and not with CurrentLine(), so the screen still catches up
    // when the list's current line was changed directly.
    if (line != m_drawnCurrentLine || m_displayOnly)
        ScrollToLine(line, m_deferredDrawing, true);
}

void ListFieldBase::SetLineSelected(int32_t line, bool selected) {
    Resync();
    if (IsLineSelected(line) == selected)
        return;
    SetLineSelectedFlag(line, selected);
    // The flag is stored in any case, but it shows only with multiple selection or ticks; a plain
    // list draws its current line as the selected one.
    if (m_multipleSelection || m_selectionMarks)
        RedrawLine(line, false, m_deferredDrawing);
}

// Unlike SetLineSelected, this goes to RedrawLine whatever the selection mode. Lines already in
// the wanted state cost no repaint, so callers can loop over the whole list.
void ListFieldBase::SetLineSelectedRaw(int32_t line, bool selected, bool deferred) {
    if (IsLineSelected(line) == selected)
        return;
    SetLineSelectedFlag(line, selected);
    RedrawLine(line, false, deferred);
}

void ListFieldBase::SelectAll(bool selected, bool deferred) {
    for (int32_t line = 1, count = LineCount(); line <= count; ++line)
        SetLineSelectedRaw(line, selected, deferred);
}

void ListFieldBase::SelectAllLines(bool selected) {
    if (!m_multipleSelection)
        return;
    if (m_displayOnly) {
        Invalidate(true, false);
        return;
    }
    SelectAll(selected, m_deferredDrawing);
}

// The limit is applied at the upper end only: a line past the end becomes the last one, and 0
// passes through as no current line. In an empty list every positive line becomes 0.
void ListFieldBase::ScrollToLine(int32_t line, bool deferred, bool scroll) {
    line = std::min(line, LineCount());
    bool listWasAtLine = CurrentLine() == line;
    // The list has to change before the redraws below, since RedrawLine reads CurrentLine() to
    // decide which rows are selected or focused. Going from 3 to 7 repaints both 3 and 7 in their
    // new state.
    if (!listWasAtLine)
        SetCurrentLineRaw(line);
    // TrackMouse passes false, which keeps the rows still under the pointer.
    if (scroll)
        ScrollLineIntoView(std::max(1, line));
    int32_t oldDrawn = m_drawnCurrentLine;
    bool drawnWasAtLine = oldDrawn == line;
    // Both ends of the range collapse onto the line. A caller that is extending a range must save
    // them before this call and put them back afterwards, as HandleKey and TrackMouse do.
    m_drawnCurrentLine = m_rangeStart = m_rangeAnchor = line;
    if (!drawnWasAtLine) {
        RedrawLine(std::max(1, oldDrawn), false, deferred);
        RedrawLine(std::max(1, line), false, deferred);
    } else if (!listWasAtLine) {
        RedrawLine(std::max(1, line), false, deferred);
    }
}

// --- Refreshing ---

void ListFieldBase::RefreshLines() {
    UpdateScrollRange();
    Invalidate(true, false);
    // Done even if the current line has not changed, because ScrollToLine also limits it to a list
    // that may have become shorter.
    ScrollToLine(CurrentLine(), true, true);
}

void ListFieldBase::RefreshAll(bool keepDrawing) {
    Resync();
    if (!m_realised) {
        m_drawnCurrentLine = CurrentLine();
        return;
    }
    UpdateScrollRange();
    // Without its bits every row counts as drawn unselected until it is painted and recorded
    // again.
    if (!keepDrawing)
        m_drawnSelectionBits.clear();
    Invalidate(true, false);
    if (m_scrollToCurrentOnRefresh) {
        // The flag is off during the scroll, so a RefreshAll reached from inside it would not
        // start another one.
        m_scrollToCurrentOnRefresh = 0;
        ScrollToLine(CurrentLine(), false, true);
        m_scrollToCurrentOnRefresh = 1;
    }
}

void ListFieldBase::ClearAndRefresh() {
    if (!m_displayOnly)
        m_lines.ClearLines();
    // With repainting off the current line is reset by hand, since ScrollToLine, which otherwise
    // brings it into range, is not called.
    if (m_noRedraw) {
        SetCurrentLineRaw(0);
        m_drawnCurrentLine = 0;
        return;
    }
    Invalidate(true, false);
    ScrollToLine(CurrentLine(), false, true);
}

void ListFieldBase::UpdateScrollRange() {
    if (m_realised) {
        SetScrollRange(0, 1, m_horizontalRange, std::max(1, LineCount()));
        SetTopLine(TopLine());
    } else
        m_drawnCurrentLine = CurrentLine();
}

bool ListFieldBase::DrawnSelectionDiffers(int32_t line) {
    bool selected = m_multipleSelection ? IsLineSelected(line) : line == CurrentLine();
    if (!m_multipleSelection)
        return selected != (m_drawnSelection == line);
    size_t word = static_cast<size_t>(line) / 32;
    bool drawn = word < m_drawnSelectionBits.size() && (m_drawnSelectionBits[word] >> (line % 32) & 1u) != 0;
    return selected != drawn;
}

void ListFieldBase::RecordDrawnSelection(int32_t line, bool selected) {
    if (!m_multipleSelection) {
        if (selected)
            m_drawnSelection = line;
        else if (m_drawnSelection == line)
            m_drawnSelection = 0;
        return;
    }
    size_t word = static_cast<size_t>(line) / 32;
    if (word >= m_drawnSelectionBits.size())
        m_drawnSelectionBits.resize((static_cast<size_t>(line) + 128) / 32 + 1, 0);
    if (selected)
        m_drawnSelectionBits[word] |= 1u << (line % 32);
    else
        m_drawnSelectionBits[word] &= ~(1u << (line % 32));
}

// Marks a row for painting if it is forced, its selection differs from the drawn one, or the focus
// marker has arrived or left. Nothing happens for lines below 1 or while the list does not show.
void ListFieldBase::RedrawLine(int32_t line, bool force, bool deferred) {
    if (!m_realised || !IsShowing() || line < 1)
        return;
    int32_t focusLine = m_focused ? std::max(1, CurrentLine()) : 0;
    // If the focus goes from 3 to 7, a call for row 3 finds it no longer focused but still noted
    // in m_focusLine, so it is repainted to remove the marker. The note then moves to row 7.
    bool focusMoved = (focusLine == line) != (m_focusLine == line);
    if (focusLine == line || m_focusLine == line)
        m_focusLine = focusLine;
    bool differs = DrawnSelectionDiffers(line);
    if (!force && !differs && !focusMoved)
        return;
    (void)deferred; // rows are redrawn through their invalidation
    NativeWindow* window = m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr)
        return;
    // The line's row in each visible piece, (line - first line of the
    // piece) line heights below the piece's top, in window coordinates.
    ViewCursor cursor;
    int32_t h = 0, v = 0;
    Rect piece;
    // The list can show in several pieces at once, each with its own offset and clip, so the row
    // is placed separately in each of them.
    while (NextVisiblePiece(cursor, h, v, piece)) {
        Rect clip;
        if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || clip.IsEmpty())
            continue;
        Rect area = piece;
        // For the list's own rectangle the rows fill the inner part, without the frame or heading.
        // With m_rect.left 100, m_innerRect.left 101 and piece.left 40, the area starts at 41.
        if (cursor.ownRect || cursor.own == nullptr) {
            area = m_innerRect;
            area.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                        static_cast<int16_t>(piece.top - m_rect.top));
        }
        int32_t first = FirstLineOfPiece(v);
        if (line < first)
            continue;
        // Worked out in 64 bits and checked against the area's bottom before it is narrowed to 16
        // bits; a line far down the list would otherwise wrap round onto a visible row.
        int64_t top = area.top + static_cast<int64_t>(line - first) * m_lineHeight;
        if (top >= area.bottom)
            continue;
        Rect row{area.left, static_cast<int16_t>(top), area.right,
                 static_cast<int16_t>(std::min<int64_t>(top + m_lineHeight, area.bottom))};
        if (row.Intersect(clip))
            window->InvalidateRegion(Region::FromRect(row));
    }
    // Noted when the row is invalidated, without waiting for the paint, so another unforced call
    // for the same state is skipped. The row need not have been visible.
    RecordDrawnSelection(line, m_multipleSelection ? IsLineSelected(line) : line == CurrentLine());
}

void ListFieldBase::VisibleLineRange(int32_t& first, int32_t& last) const {
    // Both stay 0 when no piece is visible, and RedrawFrom then has nothing to loop over.
    first = last = 0;
    if (m_lineHeight <= 0)
        return;
    ViewCursor cursor;
    int32_t h = 0, v = 0;
    Rect piece;
    while (NextVisiblePiece(cursor, h, v, piece)) {
        Rect clip;
        if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip))
            continue;
        int32_t height = cursor.ownRect || cursor.own == nullptr ? m_innerRect.Height() : piece.Height();
        int32_t pieceFirst = FirstLineOfPiece(v);
        // Includes the row that is cut off at the bottom: a height of 100 with rows of 16 adds 6
        // to the first line, which makes seven rows.
        int32_t pieceLast = pieceFirst + std::max(0, height) / m_lineHeight;
        first = first == 0 ? pieceFirst : std::min(first, pieceFirst);
        last = std::max(last, pieceLast);
    }
}

void ListFieldBase::RedrawFrom(int32_t line) {
    // Down to the last row shown, where a deleted line leaves a row empty.
    int32_t first = 0, last = 0;
    VisibleLineRange(first, last);
    for (int32_t next = std::max({1, line, first}); next <= last; ++next)
        RedrawLine(next, true, m_deferredDrawing);
}

// Where there is a view, its offset is the real position. A dragged thumb moves the view without
// touching m_topLine, so other code should ask here and not read the field.
int32_t ListFieldBase::TopLine() const {
    if (ScrollView* view = FirstScrollView())
        return std::max<int32_t>(1, view->Offset(true));
    return m_topLine;
}

// Counts whole rows only, 6 for a height of 100 and rows of 16. The minimum of 1 lets the page
// keys move even in a very low list.
int32_t ListFieldBase::LinesInView() const {
    if (m_lineHeight <= 0)
        return 1;
    ScrollView* view = FirstScrollView();
    Rect area = view != nullptr ? view->m_rect : m_innerRect;
    return std::max(1, (area.bottom - area.top) / m_lineHeight);
}

int32_t ListFieldBase::LineOfRow(int32_t row) const {
    // Through a view the row is the line; the own rectangle counts its rows
    // from 0 at the top line.
    return FirstScrollView() != nullptr ? row : m_topLine + row;
}

int32_t ListFieldBase::FirstLineOfPiece(int32_t vertical) const {
    return FirstScrollView() != nullptr ? std::max<int32_t>(1, vertical) : m_topLine;
}

void ListFieldBase::ScrollLineIntoView(int32_t line) {
    // Before it shows, the list has no rows to measure: realising scrolls
    // its current line into view.
    if (!m_realised)
        return;
    int32_t shown = LinesInView(), top = TopLine();
    if (line < top)
        SetTopLine(line);
    else if (line > top + shown - 1)
        SetTopLine(line - shown + 1);
}

void ListFieldBase::SetTopLine(int32_t line) {
    int32_t shown = LinesInView();
    // The last possible top still fills the view: 30 lines with 10 showing allow 1 to 21. A list
    // shorter than the view stays at 1.
    line = std::clamp(line, 1, std::max(1, LineCount() - shown + 1));
    if (ScrollView* view = FirstScrollView()) {
        // Stored ahead of the early return, so m_topLine catches up with a view that has already
        // moved there.
        m_topLine = line;
        if (line == view->Offset(true))
            return;
        if (!m_realised || !IsShowing() || m_deferredDrawing || m_nativeWindow == nullptr) {
            // Nothing moves on the screen: the view and its bar take the
            // line, and a shown list is painted again when it can be.
            view->m_offset[1] = line;
            if (m_verticalBars && view->Pane(true) != 0)
                m_verticalBars->SetPosition(view->Pane(true), line);
            Invalidate(true, false);
            return;
        }
        // The view moves the rows still shown and its bar; only the rows the
        // move uncovers are painted.
        view->ScrollTo(view->Offset(false), line, true, true, false);
        return;
    }
    if (line == m_topLine)
        return;
    int32_t moved = line - m_topLine;
    m_topLine = line;
    if (!m_realised || !IsShowing())
        return;
    // A move by a whole view or more leaves no row worth keeping, so everything is repainted.
    if (m_deferredDrawing || std::abs(moved) >= shown || m_nativeWindow == nullptr) {
        Invalidate(true, false);
        return;
    }
    // The rows still shown move in each visible piece; what comes free is
    // invalidated by the move.
    ViewCursor cursor;
    int32_t h = 0, v = 0;
    Rect piece;
    // Negative when going down the list: 3 lines of 16 pixels move the picture up by 48. The check
    // above limits the distance to less than one view.
    auto dy = static_cast<int16_t>(-moved * m_lineHeight);
    while (NextVisiblePiece(cursor, h, v, piece)) {
        Rect clip;
        if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip))
            continue;
        Rect inner = m_innerRect;
        inner.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                     static_cast<int16_t>(piece.top - m_rect.top));
        // Limits the move to the area of the rows, so the frame and any heading stay where they
        // are.
        if (!clip.Intersect(inner))
            continue;
        m_port.ScrollRect(0, dy, inner, clip);
    }
}

// --- Type-ahead ---

void ListFieldBase::GetTypedText(CountedString& out) {
    if (ProgramTypeAhead().Owner() == Serial())
        out.Copy(ProgramTypeAhead().Text());
    else
        out.SetLength(0);
}

void ListFieldBase::ResetTypeAhead() {
    if (ProgramTypeAhead().Owner() == Serial())
        ProgramTypeAhead().Text().SetLength(0);
    ShowTypedText();
}

void ListFieldBase::ShowTypedText() {
    // The field that echoes the typed text is optional. Where there is one, it is emptied when
    // another list owns the text.
    if (m_typedTextField == nullptr)
        return;
    String255 text;
    GetTypedText(text);
    m_typedTextField->SetText(text, true);
}

void ListFieldBase::TypeAheadBackspace() {
    CountedString& text = ProgramTypeAhead().Text();
    if (m_backspaceClears)
        text.SetLength(0);
    else if (!text.IsEmpty())
        text.SetLength(text.Length() - 1);
    ShowTypedText();
}

void ListFieldBase::TypeAhead(uint8_t character, ActionResult& result) {
    ListTypeAhead& typeAhead = ProgramTypeAhead();
    CountedString& text = typeAhead.Text();
    // The first key in another list takes over the shared text and starts from nothing.
    if (typeAhead.Owner() != Serial()) {
        typeAhead.SetOwner(Serial());
        text.SetLength(0);
        ShowTypedText();
    }
    // At most 80 characters are kept, and control characters are ignored.
    if (character < 32 || text.Length() > 79)
        return;
    // "+" and "-" are not added to the text; they look for the next or previous line that matches
    // it, and beep when nothing has been typed.
    bool search = character == '+' || character == '-';
    if (search && text.IsEmpty()) {
        Beep();
        return;
    }
    if (!search) {
        uint8_t upper =
            character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 32) : character;
        text.AppendChar(upper);
    }
    ShowTypedText();
    CountedText<ListTypeAhead::MaximumLength> parts[4];
    int count = 0;
    bool anyPart = false;
    // The text is split at "*" into at most four parts, and what follows the fourth is not used.
    // "AB*CD" gives "AB" from positions 1 to 2 and "CD" from 4 to 5.
    for (int position = 1; position <= text.Length() && count < 4;) {
        int end = position;
        while (end <= text.Length() && text.At(end) != '*')
            ++end;
        parts[count].AssignBytes(ListTypeAhead::MaximumLength, end - position, text.Text() + position - 1);
        anyPart = anyPart || end > position;
        ++count;
        position = end + 1;
        if (end == text.Length() && text.At(end) == '*' && count < 4)
            ++count; // the empty part after a closing "*"
    }
    // A text of nothing but "*" has nothing to look for yet. It is kept, so that "*CD" can be
    // typed.
    if (!anyPart)
        return;
    const CountedString* partList[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    // A character that leads to no match is taken back again, so the next key extends the text
    // that last matched. For "+" and "-" nothing was added, so nothing is removed.
    if (!FindByTyping(partList, count, character == '-', search, result)) {
        if (!search)
            text.SetLength(text.Length() - 1);
        ShowTypedText();
        Beep();
    }
}

// The first part must begin the line and the further ones may lie anywhere in it. The text is
// altered only when there are further parts, and callers must not rely on it afterwards. An empty
// first part accepts any line that is not blank.
bool ListFieldBase::LineMatchesTyping(CountedString& text, const CountedString* const* parts, int count) {
    if (!TypedLineBeginsWith(text, *parts[0]))
        return false;
    bool furtherParts = false;
    for (int part = 1; part < count; ++part)
        furtherParts = furtherParts || !parts[part]->IsEmpty();
    if (!furtherParts)
        return true;
    text.BlankTabMarkers();
    text.Trim(true, true);
    text.UpperCase();
    for (int part = 1; part < count; ++part) {
        const CountedString& piece = *parts[part];
        if (piece.IsEmpty())
            continue;
        // Each part is looked for from the start of the line, so their order does not matter:
        // "A*C*B" matches "abc".
        if (std::search(text.Text(), text.Text() + text.Length(), piece.Text(),
                        piece.Text() + piece.Length()) == text.Text() + text.Length())
            return false;
    }
    return true;
}

bool ListFieldBase::FindByTyping(const CountedString* const* parts, int count, bool backward,
                                 bool fromCurrent, ActionResult& result) {
    int32_t lines = LineCount();
    int32_t step = backward ? -1 : 1;
    int32_t line = fromCurrent ? CurrentLine() + step : (backward ? lines : 1);
    String255 text;
    for (; line >= 1 && line <= lines; line += step) {
        GetLineText(line, text);
        if (!LineMatchesTyping(text, parts, count))
            continue;
        // Asked before ScrollToLine changes the answer. The click event is raised only if the
        // current line really moves.
        bool wasCurrent = CurrentLine() == line;
        if (m_multipleSelection)
            for (int32_t other = 1; other <= lines; ++other)
                SetLineSelectedRaw(other, other == line, m_deferredDrawing);
        ScrollToLine(line, m_deferredDrawing, true);
        if (!wasCurrent)
            RaiseLineEvent(FieldEventClick, 0, result);
        return true;
    }
    return false;
}

// --- Keys ---

bool ListFieldBase::IsComboList() const {
    return m_parent != nullptr && (m_parent->m_kindCode == ObjectKindComboControl ||
                                   m_parent->m_kindCode == ObjectKindComboSelector);
}

void ListFieldBase::RaiseLineEvent(int32_t detail, uint32_t key, ActionResult& result) {
    // Replaces what the result held, so the last event raised while handling an action is the one
    // that counts.
    result.Replace(NewFieldEvent22WithValue(this, detail, key));
}

void ListFieldBase::HandleKey(const KeyCode& key, ActionResult& result) {
    Resync();
    if (m_disabled)
        return;
    if (key.IsCharacter()) {
        auto character = static_cast<uint8_t>(key.code & 0xFF);
        String255 typed;
        GetTypedText(typed);
        if (character != ' ' || !typed.IsEmpty()) {
            TypeAhead(character, result);
            return;
        }
        int32_t line = std::max(1, CurrentLine());
        bool wasCurrent = CurrentLine() == line;
        if (m_multipleSelection) {
            SelectAll(false, m_deferredDrawing);
            SetLineSelectedRaw(line, true, m_deferredDrawing);
        } else if (wasCurrent) {
            // In a single-selection list the current line is already the selected one, so a blank
            // has nothing to do.
            return;
        }
        ScrollToLine(line, m_deferredDrawing, true);
        if (!wasCurrent)
            RaiseLineEvent(FieldEventClick, key.code, result);
        return;
    }
    int32_t current = CurrentLine();
    int32_t target = current;
    switch (key.KeyNumber()) {
    case KeyUp:
        target = current - 1;
        break;
    case KeyDown:
        target = current + 1;
        break;
    case KeyPageUp:
        target = current - LinesInView();
        break;
    case KeyPageDown:
        target = current + LinesInView();
        break;
    case KeyHome:
        target = 1;
        break;
    case KeyEnd:
        target = LineCount();
        break;
    case KeyReturn:
        // In a combo's list Return counts as a plain click; elsewhere it has the meaning of a
        // double click.
        RaiseLineEvent(IsComboList() ? FieldEventClick : FieldEventDoubleClick, key.code, result);
        TypeAheadBackspace();
        return;
    case KeyBackspace:
        TypeAheadBackspace();
        return;
    default:
        return;
    }
    target = std::clamp(target, std::min(1, LineCount()), LineCount());
    if (target == current)
        return;
    if (!m_multipleSelection) {
        ScrollToLine(target, m_deferredDrawing, true);
    } else if (!key.HasShift()) {
        SelectAll(false, m_deferredDrawing);
        SetLineSelectedRaw(target, true, m_deferredDrawing);
        ScrollToLine(target, m_deferredDrawing, true);
    } else {
        int32_t anchor = m_rangeAnchor;
        ScrollToLine(target, m_deferredDrawing, true);
        for (int32_t line = std::min(current, target); line <= std::max(current, target); ++line)
            SetLineSelectedRaw(line, true, m_deferredDrawing);
        m_rangeAnchor = anchor;
    }
    // Moving by key ends the typed search, so the next character starts a new one. A combo's list
    // reports the move with its own event and not as a click.
    if (CurrentLine() == target) {
        ResetTypeAhead();
        RaiseLineEvent(IsComboList() ? FieldEventComboMove : FieldEventClick, key.code, result);
    }
}

// --- The mouse ---

void ListFieldBase::TrackMouse(int16_t phase, Point, int32_t, int32_t row, uint32_t keys, bool doubleClick,
                               ActionResult& result) {
    // A press notes where it began and sets the selection, moves stretch it, and the release alone
    // raises an event. The m_press fields and m_dragReach carry the state from one phase to the
    // next.
    Resync();
    if (m_disabled)
        return;
    int32_t count = LineCount();
    int32_t under = LineOfRow(row);
    // A pointer beyond the lines acts on the nearest one. The unclamped line is still kept in
    // m_pressLine, which tells the release that the press was below the last line.
    int32_t line = std::clamp(under, std::min(1, count), count);
    bool control = (keys & KeyControlBit) != 0;
    // A phase that arrives without a press, such as a drag entering the list, is treated as a
    // press here first; a move then carries on into the drag code below.
    if (phase == TrackPressed || phase == TrackPressedExtending || !m_pressed) {
        m_pressed = true;
        m_pressLine = under;
        // Has to be read before ScrollToLine, since the release compares against it to see whether
        // the current line changed.
        m_pressCurrent = CurrentLine();
        m_dragReach = line;
        m_pressSelects = true;
        if (!m_multipleSelection) {
            ScrollToLine(line, m_deferredDrawing, false);
        } else if (control) {
            // Control toggles the line, and a drag from here spreads that same choice. A line
            // being deselected does not become the current one.
            m_pressSelects = !IsLineSelected(line);
            SetLineSelectedRaw(line, m_pressSelects, m_deferredDrawing);
            if (m_pressSelects)
                ScrollToLine(line, m_deferredDrawing, false);
        } else if (phase == TrackPressedExtending && m_rangeStart > 0) {
            int32_t start = m_rangeStart, oldAnchor = m_rangeAnchor;
            for (int32_t other = std::min(oldAnchor, start); other <= std::max(oldAnchor, start); ++other)
                if (other < std::min(start, line) || other > std::max(start, line))
                    SetLineSelectedRaw(other, false, m_deferredDrawing);
            for (int32_t other = std::min(start, line); other <= std::max(start, line); ++other)
                SetLineSelectedRaw(other, true, m_deferredDrawing);
            ScrollToLine(line, m_deferredDrawing, false);
            m_rangeStart = start;
            m_rangeAnchor = line;
        } else {
            SelectAll(false, m_deferredDrawing);
            SetLineSelectedRaw(line, true, m_deferredDrawing);
            ScrollToLine(line, m_deferredDrawing, false);
        }
        if (phase != TrackMovedInside && phase != TrackMovedOutside)
            return;
    }
    if (phase == TrackMovedInside || phase == TrackMovedOutside) {
        if (m_multipleSelection) {
            // The span from the press line to the pointer takes the press's
            // selection; lines the drag reached before and left take the
            // opposite.
            int32_t pressed = std::clamp(m_pressLine, std::min(1, count), count);
            int32_t low = std::min(pressed, line), high = std::max(pressed, line);
            int32_t reachLow = std::min({low, m_dragReach, pressed}),
                    reachHigh = std::max({high, m_dragReach, pressed});
            for (int32_t other = reachLow; other <= reachHigh; ++other)
                SetLineSelectedRaw(other, (other >= low && other <= high) == m_pressSelects,
                                   m_deferredDrawing);
            m_dragReach = line;
        } else if (line != CurrentLine()) {
            ScrollToLine(line, m_deferredDrawing, false);
        }
        return;
    }
    if (phase != TrackReleasedInside && phase != TrackReleasedOutside)
        return;
    m_pressed = false;
    bool changed = CurrentLine() != m_pressCurrent;
    // Clicking the line that is already current in a plain single-selection list raises nothing,
    // unless it is a double click or the press was below the last line.
    if (changed || IsComboList() || m_multipleSelection || doubleClick || m_pressLine > count) {
        ResetTypeAhead();
        // A double click whose press changed the current line is reported as a click, and so is
        // one in a combo's list.
        bool plainDouble = doubleClick && !changed && !IsComboList();
        RaiseLineEvent(plainDouble ? FieldEventDoubleClick : FieldEventClick, keys, result);
    }
}

// A null source means that the press came from this list itself. On a real line the parent is
// asked first, with this list as the source, and the base class follows only if the parent left
// the result unset.
void ListFieldBase::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                           int32_t column, int32_t row, uint32_t keys, ActionResult& result) {
    if (source == nullptr && m_parent != nullptr) {
        int32_t line = LineOfRow(row);
        if (line >= 1 && line <= LineCount()) {
            m_parent->ContextPressOnContents(this, cursor, point, column, row, keys, result);
            if (result.IsSet())
                return;
        }
    }
    ContainerObject::ContextPressOnContents(source, cursor, point, column, row, keys, result);
}

bool ListFieldBase::ReportLineHelp(Point point) {
    HelpBar* bar = m_nativeWindow != nullptr ? ProgramState().application.helpBar() : nullptr;
    if (bar == nullptr)
        return false;
    // The piece under the point, or for the click the help mode waits for
    // the first piece and the current line.
    ViewCursor cursor;
    int32_t column = 0, row = 0, line = 0;
    // A point equal to the last mouse point asks for help on the current line, without looking for
    // a row under it.
    bool pending = !point.Differs(MouseTracking().lastMousePoint);
    if (!pending && !FindPieceAtPoint(point, cursor, column, row))
        return false;
    if (pending) {
        int32_t h = 0, v = 0;
        Rect first;
        if (!NextVisiblePiece(cursor, h, v, first))
            return false;
        line = CurrentLine();
    } else {
        line = LineOfRow(row);
    }
    if (line < 1 || line > LineCount())
        return false;
    uint32_t value = GetLineValue(line);
    if (value == 0)
        return false;
    int32_t h = 0, v = 0;
    Rect piece, clip;
    if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip))
        return false;
    Rect area = piece;
    if (cursor.ownRect || cursor.own == nullptr) {
        area = m_innerRect;
        area.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                    static_cast<int16_t>(piece.top - m_rect.top));
    }
    int64_t rowTop = area.top + static_cast<int64_t>(line - FirstLineOfPiece(v)) * m_lineHeight;
    platform::POINT middle{
        (area.left + area.right) / 2,
        static_cast<int32_t>(std::clamp<int64_t>(rowTop + m_lineHeight / 2, INT16_MIN, INT16_MAX))};
    platform::HWND main = ProgramMainWindow();
    // The help bar gets the point relative to the main window, so it is converted when the list
    // lives in another one.
    if (m_nativeWindow->m_window != nullptr && main != nullptr && main != m_nativeWindow->m_window)
        platform::MapWindowPoints(m_nativeWindow->m_window, main, &middle, 1);
    Point reported{static_cast<int16_t>(middle.x), static_cast<int16_t>(middle.y)};
    bar->ShowObjectReference(HelpReferenceList, m_helpNumber, static_cast<int32_t>(value),
                             static_cast<int32_t>(reported.Packed()), 0, 0);
    return true;
}

void ListFieldBase::ShowHelpAtPoint(VisualObject* target, Point point) {
    Resync();
    // The pop-up marker first, then the lines.
    if (PopupMenuButton* marker = GetPopupMenuButton();
        target == nullptr && marker != nullptr &&
        marker->HandleHelpClick(point, !point.Differs(MouseTracking().lastMousePoint)))
        return;
    // Line help needs a help number for the list and a value other than 0 for the line; failing
    // either, the base class answers.
    if (target == nullptr && m_helpNumber != 0 && ReportLineHelp(point))
        return;
    ContainerObject::ShowHelpAtPoint(target, point);
}

// --- HeadedListField ---

void HeadedListField::GetMinimumSize(int16_t& width, int16_t& height) {
    ListFieldBase::GetMinimumSize(width, height);
    height = static_cast<int16_t>(height + HeadingHeight());
}

// Moves the top of the rows below the heading. RedrawLine and SetTopLine build on m_innerRect, so
// painting and scrolling of the rows leave the strip alone.
void HeadedListField::AdjustInnerRect(Rect& rect) {
    ListFieldBase::AdjustInnerRect(rect);
    rect.top = static_cast<int16_t>(rect.top + HeadingHeight());
}

void HeadedListField::GetInnerRect(Rect& out) const {
    ListFieldBase::GetInnerRect(out);
    // Puts the top back to one pixel inside the frame, so the rectangle given out here includes
    // the heading strip.
    out.top = static_cast<int16_t>(m_rect.top + 1);
}

void HeadedListField::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    ListFieldBase::PaintSelf(cursor, piece, frameOnly);
    if (frameOnly)
        return;
    PortOnPaintContext onPaint(*this, piece);
    // The rule and the heading stop short of the vertical bar, which runs the full height.
    auto right = static_cast<int16_t>(
        piece.right - (m_verticalScrollBar ? platform::GetSystemMetrics(platform::SM_CXVSCROLL) : 0));
    // The rule is the last row of the strip: with piece.top 10 and a heading 20 high it lies at
    // 29. The strip passed on ends there, exclusive, so the heading text cannot paint over it.
    auto ruleY = static_cast<int16_t>(piece.top + HeadingHeight() - 1);
    PenSpec pen{};
    pen.SetSolid(1);
    m_port.DrawLine(piece.left, ruleY, right, ruleY, m_port.m_foreColour, pen, 0);
    PaintHeading(Rect{piece.left, piece.top, right, ruleY});
}

void HeadedListField::PaintHeading(Rect strip) {
    if (m_heading.IsEmpty())
        return;
    DrawingPort& port = m_port;
    // The clip keeps a long or scrolled heading inside the strip. It must be matched by
    // RestoreClip, so the return for an empty heading comes before it.
    port.IntersectClip(strip, false);
    // The heading follows the lines' horizontal scroll.
    auto x =
        static_cast<int16_t>(strip.left + 2 - ScrolledOriginH() * std::max<int16_t>(1, m_horizontalStep));
    auto y = static_cast<int16_t>(strip.top + 3);
    uint8_t style = m_boldHeading ? 1 : port.m_style;
    // Uses the same cell drawing as DrawLine, so that the heading's columns line up with those of
    // the lines.
    if (m_columns || m_columns2)
        DrawCellText(port, true, m_columns != 0, x, y, m_heading.Text(), m_heading.Length(), port.m_font,
                     style, port.m_textColour);
    else
        port.DrawText(x, y, m_heading.Text(), m_heading.Length(), port.m_font, style, port.m_textColour);
    port.RestoreClip();
}

void HeadedListField::ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                                     int32_t verticalSteps) {
    ListFieldBase::ScrollContents(cursor, piece, horizontalSteps, verticalSteps);
    // The heading lies outside the rows that were moved, so a sideways scroll has to repaint it.
    // The arguments are the reverse of those used to invalidate the lines.
    if (horizontalSteps != 0 && m_realised)
        Invalidate(false, true);
}

void HeadedListField::SetHeading(const CountedString& heading) {
    if (m_heading.Compare(heading) == 0)
        return;
    m_heading.Copy(heading);
    if (m_realised)
        Invalidate(false, true);
}
