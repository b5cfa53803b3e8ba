#include "fields/list_box_controls.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/program_menus.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/field_type_predicates.h"
#include "data/context/variable_reference.h"
#include "fields/button_drawing.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"

namespace {

// The number of the line flag that holds the selection, as LineFlag and SetLineFlag take it; it is
// an index, not a bit mask.
constexpr int32_t SelectionFlag = 0;
// The markers of the row header: characters 7 (current line) and 8
// (selected) of this text.
constexpr int32_t TextRowMarkers = 20020;
// The value window a cell opens in (its kind code).
constexpr int32_t ObjectKindValueWindow = 1940;
// The widest text a cell shows and a number cell takes.
constexpr int32_t CellTextLimit = 30;
// Notices: insert text, store the edited text, end editing.
constexpr int16_t NoticeInsertText = 8, NoticeStoreCell = 9, NoticeEndEditing = 12;
// Cursor shapes: the arrow and the text beam.
constexpr int32_t CursorArrow = 1, CursorTextBeam = 3;
// The edit-command event types the cell editor takes.
constexpr int32_t FirstEditEvent = 9, LastEditEvent = 14;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// Positions are worked out in 64 bits and pinned to the 16 bits of a Rect: 40000 becomes 32767,
// where a plain cast would wrap to -25536 and put a far cell left of the window.
int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

} // namespace

// ---- ListBoxControl ----

ListBoxControl::ListBoxControl(int16_t identifier, VisualObject* parent, Rect rect)
    : HeadedListField(identifier, parent, rect) {
    // The columns right of the fixed ones scroll sideways.
    m_horizontalScrollable = 1;
}

ListBoxControl::~ListBoxControl() {
    DropCellEditor();
}

// The width counts digits, not pixels, so LayOutColumns has to run before the column can be drawn
// or hit. m_lastColumn is the index of the last column, not a count, and a column beyond
// MaximumColumns is dropped without notice.
void ListBoxControl::AddColumn(int16_t width, int32_t justification, bool readOnly, bool rule) {
    if (m_lastColumn + 1 >= MaximumColumns)
        return;
    Column& column = m_columns[static_cast<size_t>(++m_lastColumn)];
    column = Column{};
    column.width = width;
    column.justification = justification;
    column.readOnly = readOnly ? 1 : 0;
    column.rule = rule ? 1 : 0;
}

// Turns widths in digits into pixel spans, measured by the digit 0 in the current font. With a
// digit of 7 pixels, a fixed column 0 of width 10 runs from 2 to 72, and m_fixedWidth becomes 72
// plus ColumnGap when it is the last fixed one.
void ListBoxControl::LayOutColumns() {
    static const uint8_t zero = '0';
    int32_t advance = m_port.TextWidth(&zero, 1, m_port.m_font, m_port.m_style);
    int32_t x = 2;
    m_fixedWidth = 0;
    for (int16_t c = 0; c <= m_lastColumn; ++c) {
        Column& column = m_columns[static_cast<size_t>(c)];
        // The scrolling columns count from a zero of their own, so users of start and end must add
        // m_fixedWidth and take off the scroll for them, but not for the fixed ones.
        if (c == m_fixedColumns + 1)
            x = 0;
        column.start = x;
        column.end = x + column.width * advance;
        x = column.end + ColumnGap;
        if (c == m_fixedColumns)
            m_fixedWidth = column.end + ColumnGap;
    }
    // The lines scroll sideways as far as the columns reach (the scroll
    // range is a 16-bit pixel count).
    if (m_lastColumn > m_fixedColumns) {
        int64_t reach = static_cast<int64_t>(m_fixedWidth) + m_columns[static_cast<size_t>(m_lastColumn)].end +
                        ColumnGap;
        m_horizontalRange = static_cast<int16_t>(std::clamp<int64_t>(reach, 1, INT16_MAX));
        // Before the control is realised only the range is kept; Realise lays the columns out
        // again and sets the scroll bar then.
        if (m_realised)
            SetScrollRange(0, 1, m_horizontalRange, std::max(1, LineCount()));
    }
}

// Takes x from the left of the inner rectangle and answers -1 for the gaps between columns and the
// space after the last. With a fixed width of 80 and a scroll of 30, x = 100 is looked up at 50
// among the scrolling columns.
int16_t ListBoxControl::ColumnAtOffset(int32_t x) const {
    for (int16_t c = 0; c <= m_lastColumn; ++c) {
        const Column& column = m_columns[static_cast<size_t>(c)];
        int32_t at = c <= m_fixedColumns ? x : x - m_fixedWidth + HorizontalScroll();
        // A scrolling column that has moved under the fixed ones must not answer for points there,
        // though its shifted span may cover them.
        if (c > m_fixedColumns && x < m_fixedWidth)
            continue;
        if (at >= column.start && at <= column.end)
            return c;
    }
    return -1;
}

// The origin is held in scroll steps and the columns in pixels; a step of 0 counts as 1 so that
// the product still follows the origin.
int32_t ListBoxControl::HorizontalScroll() const {
    return ScrolledOriginH() * std::max<int16_t>(1, m_horizontalStep);
}

// A column out of range counts as read-only, so a search or hit test that ran off the columns
// never leads to an editor.
bool ListBoxControl::IsColumnReadOnly(int32_t, int16_t column) {
    return column < 0 || column > m_lastColumn || m_columns[static_cast<size_t>(column)].readOnly != 0;
}

bool ListBoxControl::OpenCell(int32_t, int16_t) {
    return false;
}

// Throws the editor away with its text; a caller that wants the text kept must store it first, as
// BeginCellEdit does.
void ListBoxControl::DropCellEditor() {
    if (m_cellEditor == nullptr)
        return;
    TextEditControl* editor = m_cellEditor;
    // The member is cleared before the repaint and the delete, so that code reached from either
    // finds no editor instead of one about to go.
    m_cellEditor = nullptr;
    if (m_realised)
        editor->Invalidate(true, true);
    delete editor;
}

bool ListBoxControl::BeginCellEdit(int32_t line, int16_t column, bool validate) {
    if (m_cellEditor != nullptr) {
        MemoryBlock text;
        m_cellEditor->CopyText(text);
        // The store comes first in the condition because it must run whether or not validate is
        // set.
        if (!SetCellValue(m_editingLine, m_editingColumn, text) && validate) {
            Beep();
            return false;
        }
    }
    // Asking for the cell already being edited stores its text but keeps the editor.
    if (m_cellEditor != nullptr && line == m_editingLine && column == m_editingColumn)
        return true;
    if (m_cellEditor != nullptr) {
        int32_t old = m_editingLine;
        // The editor has to go before the old line is redrawn, because DrawCells leaves out a cell
        // that has an editor over it.
        DropCellEditor();
        bool displayOnly = m_displayOnly;
        m_displayOnly = 1;
        RedrawLine(old, true, false);
        m_displayOnly = displayOnly;
    }
    m_editingLine = line;
    m_editingColumn = column;
    // The cell numbers are recorded even when nothing is opened, so after editing has ended they
    // may be 0 and 0; whether a cell is being edited is told by m_cellEditor alone.
    if (line == 0 || column < 0 || column > m_lastColumn)
        return true;
    // The editor lies over the cell.
    const Column& entry = m_columns[static_cast<size_t>(column)];
    int64_t left = m_innerRect.left + entry.start;
    if (column > m_fixedColumns)
        left += m_fixedWidth - HorizontalScroll();
    int64_t top = m_innerRect.top + static_cast<int64_t>(line - TopLine()) * m_lineHeight;
    Rect cell{Clamp16(left), Clamp16(top), Clamp16(left + (entry.end - entry.start)), Clamp16(top + m_lineHeight)};
    auto* editor = new TextEditControl(1, this, cell);
    m_cellEditor = editor;
    editor->m_port.m_backColour = m_port.m_backColour;
    editor->m_port.m_foreColour = m_port.m_foreColour;
    editor->SetFont(m_port.m_font, m_port.m_style);
    editor->SetJustification(entry.justification == ColumnRight    ? TextJustification::Right
                             : entry.justification == ColumnCentre ? TextJustification::Centre
                                                                   : TextJustification::Left);
    MemoryBlock block;
    FieldType type;
    GetCellBlock(line, column, block, type);
    // GetCellBlock may end the text with a zero byte or answer an empty cell as zero bytes; these
    // are taken off so that they do not become characters in the editor.
    int32_t length = block.Length();
    while (length > 0 && block.Data()[length - 1] == 0)
        --length;
    // A character cell takes as many characters as its type, or as it already holds if that is
    // more, so that opening it cuts nothing off. The other types are held to CellTextLimit.
    editor->SetMaxLength(type.valueType == TypeCharacter ? std::max<int32_t>(type.length, length)
                                                         : CellTextLimit);
    bool minus = false, decimal = false, exponent = false;
    if (GetNumericTypeInfo(type, minus, decimal, exponent)) {
        // The number rules of the type: a minus sign for signed kinds, the
        // decimal separator for kinds with places, the exponent for
        // floating ones.
        if (type.valueType == TypeInteger2)
            minus = decimal = exponent = false;
        editor->SetNumbersOnly(true, minus, decimal, exponent);
    }
    editor->SetAutoScroll(entry.justification == ColumnLeft);
    editor->SetTextBytes(block.Data(), length, false);
    if (m_realised)
        editor->Realise();
    // A cell opened while the list has the focus must take it at once, since the list's own
    // OnFocusGained will not run again for it.
    if (m_focused) {
        editor->m_focused = 1;
        editor->OnFocusGained(false);
    }
    // Redrawn with the editor in place: DrawLine shows neither highlight nor focus marker while a
    // cell is being edited.
    RedrawLine(line, true, false);
    return true;
}

// Looks from the column beside from in the direction of step, so from may lie just outside: -1
// with step 1 tries column 0 first. It stays on the line and answers -1 when no column that way
// can be edited.
int16_t ListBoxControl::NextEditableColumn(int32_t line, int16_t from, int step) {
    for (int16_t c = static_cast<int16_t>(from + step); c >= 0 && c <= m_lastColumn;
         c = static_cast<int16_t>(c + step))
        if (!IsColumnReadOnly(line, c))
            return c;
    return -1;
}

void ListBoxControl::Realise() {
    // Laid out before the base class realises as well, so that m_fixedWidth is already set for it.
    LayOutColumns();
    HeadedListField::Realise();
    // The list's realising measured its lines anew, and its sideways range
    // with them.
    LayOutColumns();
}

// Column widths are multiples of a digit's width, so a new font moves every column and the scroll
// range with them.
void ListBoxControl::SetFont(const FontSpec& font, uint8_t style) {
    HeadedListField::SetFont(font, style);
    LayOutColumns();
    if (m_realised)
        Invalidate(true, true);
}

void ListBoxControl::GetMinimumSize(int16_t& width, int16_t& height) {
    if (m_compactMinimumSize) {
        width = height = 4;
        return;
    }
    HeadedListField::GetMinimumSize(width, height);
    width = static_cast<int16_t>(width + 20);
}

// Only the part right of the fixed columns moves in a sideways scroll. When these fill the view
// the rectangle is empty, not inverted: a view from 0 to 60 with a fixed width of 80 gives a left
// of 60.
void ListBoxControl::GetScrollableRect(Rect& out, Rect viewRect) {
    out = viewRect;
    out.left = Clamp16(std::min<int64_t>(out.right, out.left + m_fixedWidth));
}

// The list passes its focus on to the open editor; the editor's flag is set before its handler
// runs.
void ListBoxControl::OnFocusGained(bool quiet) {
    if (m_cellEditor != nullptr) {
        m_cellEditor->m_focused = 1;
        m_cellEditor->OnFocusGained(quiet);
    }
    HeadedListField::OnFocusGained(quiet);
}

void ListBoxControl::OnFocusLost(bool quiet) {
    if (m_cellEditor != nullptr) {
        m_cellEditor->m_focused = 0;
        m_cellEditor->OnFocusLost(quiet);
    }
    HeadedListField::OnFocusLost(quiet);
}

void ListBoxControl::OnOwnWindowClosed(NativeWindow* window) {
    // Stores the open cell before the base class handles the closing. It does not validate, so a
    // refused text is dropped and cannot hold the closing up.
    BeginCellEdit(0, 0, false);
    HeadedListField::OnOwnWindowClosed(window);
}

void ListBoxControl::SetLineList(ListHandle* list, bool owns) {
    // Editing must end while m_lines still holds the old list; later the text would be stored into
    // the new one.
    BeginCellEdit(0, 0, false);
    DropCellEditor();
    HeadedListField::SetLineList(list, owns);
    int32_t current = m_lines.CurrentLine();
    if (current == 0 && m_lines.LineCount() > 0)
        current = 1;
    m_ownCurrentLine = 0;
    if (current > 0)
        SetCurrentLine(current, true);
}

// The control keeps a current line of its own beside that of m_lines. Drawing, keys and the mouse
// go by this one, while ListEditorControl's row marker shows the one of the list.
void ListBoxControl::SetCurrentLineRaw(int32_t line) {
    m_ownCurrentLine = line;
}

int32_t ListBoxControl::CurrentLine() const {
    return m_ownCurrentLine;
}

// The next and previous field events walk through the editable cells of one line and are taken
// here before the editor can see them. Other events go to the editor when they are input for it,
// and otherwise to the base list.
void ListBoxControl::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    if (type == EventNextField || type == EventPreviousField) {
        int32_t line = m_cellEditor != nullptr ? m_editingLine : CurrentLine();
        // Without an editor the walk starts just outside the columns: with last column 3, going
        // back starts from 4 and so tries column 3 first.
        int16_t from = m_cellEditor != nullptr ? m_editingColumn : static_cast<int16_t>(type == EventNextField ? -1 : m_lastColumn + 1);
        int16_t next = line >= 1 && line <= LineCount()
                           ? NextEditableColumn(line, from, type == EventNextField ? 1 : -1)
                           : int16_t{-1};
        // No cell is left that way, so editing ends; a refused text keeps its editor. The event
        // counts as handled in either case.
        if (next < 0)
            BeginCellEdit(0, 0, true);
        else
            BeginCellEdit(line, next, true);
        result.SetHandled();
        return;
    }
    if (m_cellEditor != nullptr) {
        bool toEditor = dynamic_cast<WindowMessageAction*>(&action) != nullptr || type == EventKey ||
                        (type >= FirstEditEvent && type <= LastEditEvent) || type == EventMenuOpening;
        if (toEditor) {
            m_cellEditor->HandleEvent(action, result);
            return;
        }
    }
    HeadedListField::HandleEvent(action, result);
}

// The store notice writes the text into the cell and leaves the editor open, while the end notice
// also closes it. The base class receives each code too, after the editor's part is done.
void ListBoxControl::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NoticeInsertText && m_cellEditor != nullptr)
        m_cellEditor->Notify(code, value, value2);
    else if (code == NoticeStoreCell && m_cellEditor != nullptr) {
        MemoryBlock text;
        m_cellEditor->CopyText(text);
        SetCellValue(m_editingLine, m_editingColumn, text);
    } else if (code == NoticeEndEditing)
        BeginCellEdit(0, 0, false);
    HeadedListField::Notify(code, value, value2);
}

void ListBoxControl::UpdateCursor(Point point) {
    // The division rounds toward zero, so a point a few pixels above the lines still gives the top
    // line; the test of point.y below rules it out. The height is held to at least 1 to avoid
    // dividing by zero.
    int32_t line = TopLine() + (point.y - m_innerRect.top) / std::max<int16_t>(1, m_lineHeight);
    int16_t column = ColumnAtOffset(point.x - m_innerRect.left);
    bool text = point.y >= m_innerRect.top && line >= 1 && line <= LineCount() && column >= 0 &&
                !IsColumnReadOnly(line, column);
    SetCursorShape(text ? CursorTextBeam : CursorArrow);
}

// A press first settles the open editor, then makes the line current and opens or edits the cell.
// While an editor is open the mouse goes to it, including the movements that follow the press that
// opened it.
void ListBoxControl::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                                bool doubleClick, ActionResult& result) {
    bool press = phase == TrackPressed || phase == TrackPressedExtending;
    if (press) {
        if (m_cellEditor != nullptr) {
            Rect editor = m_cellEditor->m_rect;
            bool inside = point.x >= editor.left && point.x < editor.right && point.y >= editor.top &&
                          point.y < editor.bottom;
            // A double click ends editing even inside the editor, so that it can reach OpenCell
            // below. If the text is refused the press is dropped and the editor stays.
            if ((!inside || doubleClick) && !BeginCellEdit(0, 0, true))
                return;
        }
        if (m_cellEditor == nullptr) {
            int32_t line = LineOfRow(row);
            if (line >= 1 && line <= LineCount()) {
                bool displayOnly = m_displayOnly;
                m_displayOnly = 1;
                SetCurrentLine(line, true);
                m_displayOnly = displayOnly;
                m_ownCurrentLine = line;
                result.Replace(NewFieldEvent22WithValue(this, FieldEventClick, keys));
                int16_t at = ColumnAtOffset(point.x - m_innerRect.left);
                // A double click opens any column, read-only ones too, and starts no editing; a
                // single press edits only where the column allows it. In a gap between columns the
                // line just becomes current.
                if (at >= 0 && doubleClick)
                    OpenCell(line, at);
                else if (at >= 0 && !IsColumnReadOnly(line, at))
                    BeginCellEdit(line, at, true);
                return;
            }
        }
    }
    if (m_cellEditor != nullptr) {
        m_cellEditor->TrackMouse(phase, point, column, row, keys, doubleClick, result);
        return;
    }
    // A press that reaches this point hit no line, such as below the last one, and is not passed
    // on.
    if (!press)
        HeadedListField::TrackMouse(phase, point, column, row, keys, doubleClick, result);
}

// Finds a line whose column 0 matches the first part and whose columns contain each further part,
// in any order. The texts are put in upper case but the parts are compared as given, so they must
// come in upper case. The search stops at the end of the list without starting over.
bool ListBoxControl::FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                                  ActionResult& result) {
    int32_t lines = LineCount();
    int32_t step = backward ? -1 : 1;
    int32_t line = fromCurrent ? CurrentLine() + step : (backward ? lines : 1);
    for (; line >= 1 && line <= lines; line += step) {
        // The first part begins column 0; every further one lies in some
        // column.
        String255 text;
        GetCellText(line, 0, text);
        if (!LineMatchesTyping(text, parts, 1))
            continue;
        bool all = true;
        for (int part = 1; part < count && all; ++part) {
            if (parts[part]->IsEmpty())
                continue;
            bool found = false;
            for (int16_t c = 0; c <= m_lastColumn && !found; ++c) {
                GetCellText(line, c, text);
                text.BlankTabMarkers();
                text.Trim(true, true);
                text.UpperCase();
                found = std::search(text.Text(), text.Text() + text.Length(), parts[part]->Text(),
                                    parts[part]->Text() + parts[part]->Length()) != text.Text() + text.Length();
            }
            all = found;
        }
        if (!all)
            continue;
        // Noted before scrolling, which may itself change the current line; the click event is
        // raised only when the line found was not current.
        bool wasCurrent = CurrentLine() == line;
        ScrollToLine(line, m_deferredDrawing, true);
        if (!wasCurrent)
            RaiseLineEvent(FieldEventClick, 0, result);
        return true;
    }
    return false;
}

// ---- Drawing ----

void ListBoxControl::DrawCell(int32_t line, int16_t column, int32_t x, int16_t y, ColourValue colour) {
    if (x > INT16_MAX || x < INT16_MIN)
        return; // beyond what the window's coordinates reach
    // Draws one cell's text cut to its column. The caller gives x as the left edge of the column,
    // and the justification moves it within the room.
    const Column& entry = m_columns[static_cast<size_t>(column)];
    String255 text;
    GetCellText(line, column, text);
    int32_t room = entry.end - entry.start;
    int16_t length = static_cast<int16_t>(text.Length());
    int32_t width = 0;
    // Characters are dropped from the end until the text fits, and width is left as that of the
    // part kept. With a room of 80 and a width of 56, right justification adds 24 to x and
    // centring adds 12.
    while (length > 0 && (width = m_port.TextWidth(text.Text(), length, m_port.m_font, m_port.m_style)) > room)
        --length;
    if (length == 0)
        return;
    if (entry.justification == ColumnRight)
        x += room - width;
    else if (entry.justification == ColumnCentre)
        x += (room - width) / 2;
    if (column == 0)
        DrawCellText(m_port, true, m_columns2 == 0, Clamp16(x), y, text.Text(), length, m_port.m_font,
                     m_port.m_style, colour);
    else
        m_port.DrawText(Clamp16(x), y, text.Text(), length, m_port.m_font, m_port.m_style, colour);
}

void ListBoxControl::DrawCells(int32_t line, int32_t horizontal, Rect row, ColourValue colour) {
    PenSpec dotted{};
    dotted.Set(1, 1, 16);
    auto rule = [&](int64_t x) {
        if (x >= row.left && x <= row.right)
            m_port.DrawLine(Clamp16(x), row.top, Clamp16(x), static_cast<int16_t>(row.bottom - 1), colour, dotted,
                            0);
    };
    for (int16_t c = 0; c <= std::min(m_fixedColumns, m_lastColumn); ++c) {
        const Column& entry = m_columns[static_cast<size_t>(c)];
        // The editor covers its own cell. The test of m_cellEditor is needed because the editing
        // line is 0 after editing has ended and would otherwise match the heading and blank its
        // first cell.
        if (!(line == m_editingLine && c == m_editingColumn && m_cellEditor != nullptr))
            DrawCell(line, c, row.left + entry.start, row.top, colour);
        if (entry.rule)
            rule(static_cast<int64_t>(row.left) + entry.end + 2);
    }
    Rect scrolling = row;
    scrolling.left = Clamp16(std::min<int64_t>(row.right, static_cast<int64_t>(row.left) + m_fixedWidth));
    // Returning before the clip is set keeps IntersectClip and RestoreClip in pairs; for the same
    // reason the loop below leaves with break.
    if (scrolling.left >= scrolling.right)
        return;
    // Without this clip a column scrolled halfway out would paint over the fixed ones.
    m_port.IntersectClip(scrolling, false);
    // With the row at 0, a fixed width of 80 and a scroll of 30 the origin is 50, so a column
    // starting at 40 is drawn at 90.
    int64_t origin = static_cast<int64_t>(row.left) + m_fixedWidth - horizontal;
    for (int16_t c = static_cast<int16_t>(m_fixedColumns + 1); c <= m_lastColumn; ++c) {
        const Column& entry = m_columns[static_cast<size_t>(c)];
        int64_t x = origin + entry.start;
        if (x >= row.right)
            break; // this column and those after it lie right of the row
        // The 2 pixels keep a column whose text has scrolled out but whose rule is still in view.
        if (origin + entry.end + 2 < scrolling.left)
            continue;
        if (!(line == m_editingLine && c == m_editingColumn && m_cellEditor != nullptr))
            DrawCell(line, c, static_cast<int32_t>(x), row.top, colour);
        if (entry.rule)
            rule(origin + entry.end + 2);
    }
    m_port.RestoreClip();
}

// Also called for rows past the last line, which are erased but get no cells.
void ListBoxControl::DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) {
    DrawingPort& port = m_port;
    bool threeD = ThreeDLook();
    bool focusMarker = m_focused && line == std::max(1, CurrentLine());
    if (focusMarker)
        m_focusLine = line;
    // With multiple selection the highlight follows the selected lines, otherwise the current
    // line.
    bool selected = m_multipleSelection ? IsLineSelected(line) : line == CurrentLine();
    RecordDrawnSelection(line, selected);
    ColourValue fore = 0, back = 0, savedText = 0;
    int16_t pattern = 0;
    bool highlight = selected && threeD && m_cellEditor == nullptr;
    if (highlight)
        port.BeginHighlight(fore, back, savedText, pattern);
    // A highlighted row is filled even when no erase was asked for, and after BeginHighlight has
    // set the colours.
    if (erase || highlight)
        port.EraseRect(row);
    ColourValue colour = highlight ? port.m_textColour : threeD ? ColourValue{0xFF000008} : ColourValue{0};
    if (line <= LineCount())
        DrawCells(line, horizontal, row, colour);
    // The flat look marks the selection by inverting the finished row, so this must follow the
    // drawing of the cells.
    if (highlight)
        port.EndHighlight(back, fore, savedText, pattern);
    else if (selected && !threeD && m_cellEditor == nullptr)
        port.InvertRect(row);
    if (focusMarker && m_cellEditor == nullptr) {
        PenSpec pen{};
        pen.Set(1, 1, 16);
        DrawLineRules(port, row, colour, pen);
    }
}

// The heading is drawn with the current sideways scroll, so each heading stays above its column.
void ListBoxControl::PaintHeading(Rect strip) {
    DrawingPort& port = m_port;
    port.EraseRect(Rect{static_cast<int16_t>(strip.left + 1), static_cast<int16_t>(strip.top + 1), strip.right,
                        strip.bottom});
    port.IntersectClip(strip, false);
    ColourValue colour = ThreeDLook() ? ColourValue{0xFF000008} : port.m_foreColour;
    Rect row{static_cast<int16_t>(strip.left + 1), static_cast<int16_t>(strip.top + 2), strip.right,
             strip.bottom};
    DrawCells(0, HorizontalScroll(), row, colour);
    port.RestoreClip();
}

// ---- ListEditorControl ----

ListEditorControl::ListEditorControl(int16_t identifier, VisualObject* parent, Rect rect)
    : ListBoxControl(identifier, parent, rect) {}

void ListEditorControl::SetLineList(ListHandle* list, bool owns) {
    // The base class goes first: it stores an open cell into the old list and then takes the new
    // one, whose columns are read below.
    ListBoxControl::SetLineList(list, owns);
    ClearColumns();
    // Column 0 holds the row markers and the line number and belongs to no list column, so column
    // n of the control is column n of the list.
    AddColumn(10, ColumnLeft, true, true);
    for (int16_t c = 1, count = m_lines.ColumnCount(); c <= count; ++c) {
        FieldType type;
        m_lines.ColumnType(c, type);
        int32_t valueType = type.valueType == TypeInteger2 ? TypeInteger : type.valueType;
        // Narrow types still get 8 digits: a type 3 wide is shown 8 wide.
        auto width = static_cast<int16_t>(std::max(8, ClampToTypeWidth(type, CellTextLimit)));
        bool right = valueType == TypeDateTime || valueType == TypeNumber || valueType == TypeInteger;
        // Values of the remaining types are shown but cannot be edited as text.
        bool editable = valueType == TypeCharacter || valueType == TypeBoolean || valueType == TypeDateTime ||
                        valueType == TypeNumber || valueType == TypeInteger;
        AddColumn(width, right ? ColumnRight : ColumnLeft, !editable, true);
    }
    LayOutColumns();
    if (m_realised)
        Invalidate(true, true);
}

void ListEditorControl::GetCellText(int32_t line, int16_t column, CountedString& out) {
    out.SetLength(0);
    if (column == 0) {
        if (line < 1 || line > m_lines.LineCount())
            return;
        String255 markers;
        LoadResourceText(TextRowMarkers, markers);
        // The length is tested before the character is taken, so a resource text that is too short
        // costs only the marker.
        if (line == m_lines.CurrentLine() && markers.Length() >= 7)
            out.AppendChar(markers.At(7));
        if (m_lines.LineFlag(line, SelectionFlag) && markers.Length() >= 8)
            out.AppendChar(markers.At(8));
        String255 number;
        number.AssignCText(std::to_string(line).c_str());
        // At column 3 the number stands clear of the two markers and does not shift when one
        // appears.
        out.WriteAtColumn(number, 3, false, true);
        return;
    }
    if (line == 0) {
        VariableReference source;
        source.Init();
        m_lines.GetColumnSource(column, source);
        // The heading is the name of the variable the column comes from; a column without a source
        // has an empty one.
        if (!source.IsUnset())
            GetVariableName(source, false, out, true);
        source.Clear();
        return;
    }
    if (line > m_lines.LineCount() || column > m_lines.ColumnCount())
        return;
    FullValueCell value;
    m_lines.GetCellValue(line, column, TypeAsStored, 0, value, true);
    bool changed = false;
    value.DisplayText(CellTextLimit, out, changed);
}

// Gives the cell as text ending in a zero byte, and the column's own type, from which
// BeginCellEdit takes the length and number rules. A place outside the columns gives zero bytes
// and a blank type, which open as an empty text.
void ListEditorControl::GetCellBlock(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) {
    type = FieldType{};
    out.Resize(0);
    if (line < 1 || column < 1 || column > m_lines.ColumnCount()) {
        out.Resize(4);
        std::memset(out.Data(), 0, 4);
        return;
    }
    m_lines.ColumnType(column, type);
    FullValueCell value;
    // Asked for as characters whatever the column holds, because the editor works on text;
    // SetCellValue converts it back.
    m_lines.GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, value, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    out.Resize(length + 1);
    // An empty value may come without a pointer, so nothing is copied then.
    if (length > 0)
        std::memcpy(out.Data(), bytes, static_cast<size_t>(length));
    out.Data()[length] = 0;
}

// Turns the edited text back into the column's type. Text that does not convert answers false and
// leaves the cell as it was, which makes a validating BeginCellEdit beep and stay.
bool ListEditorControl::SetCellValue(int32_t line, int16_t column, const MemoryBlock& text) {
    if (line < 1 || line > m_lines.LineCount() || column < 1 || column > m_lines.ColumnCount())
        return false;
    FieldType type;
    m_lines.ColumnType(column, type);
    int32_t length = text.Length();
    while (length > 0 && text.Data()[length - 1] == 0)
        --length;
    FullValueCell value;
    value.SetData(TypeCharacter, length > 0 ? text.Data() : nullptr, length, SubtypeNotGiven);
    if (type.valueType != TypeCharacter && !value.ConvertTo(type.valueType, type.subtype))
        return false;
    m_lines.SetCellValue(line, column, value, true);
    return true;
}

bool ListEditorControl::OpenCell(int32_t, int16_t) {
    // A value window reopens the cell's own window: its editor does that
    // itself, so here it is only answered as taken.
    return m_parent != nullptr && m_parent->m_kindCode == ObjectKindValueWindow;
}

void ListEditorControl::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                               int32_t column, int32_t row, uint32_t keys, ActionResult& result) {
    int32_t line = LineOfRow(row);
    // Only a press on the fixed columns of a line brings up the line menu; elsewhere the base
    // class answers.
    if (source != nullptr || point.x - m_innerRect.left >= m_fixedWidth || line < 1) {
        ListBoxControl::ContextPressOnContents(source, cursor, point, column, row, keys, result);
        return;
    }
    // The open cell is stored and closed before the menu, since its commands may move or delete
    // the line being edited.
    if (!BeginCellEdit(0, 0, false))
        return;
    result.SetHandled();
    MenuRef menu;
    if (!menu.OpenBuiltIn(LineMenu, LineMenu))
        return;
    // The press may lie on a row past the last line; the commands that need a line are then
    // disabled, and inserting is left.
    bool exists = line <= m_lines.LineCount();
    menu.CheckLine(LineMenuMakeCurrent, exists && line == m_lines.CurrentLine());
    menu.CheckLine(LineMenuToggleSelected, exists && m_lines.LineFlag(line, SelectionFlag));
    for (int32_t command : {LineMenuMakeCurrent, LineMenuToggleSelected, LineMenuDelete, LineMenuEmpty})
        menu.EnableLine(command, exists);
    int64_t top = m_innerRect.top + static_cast<int64_t>(line - TopLine()) * m_lineHeight;
    // The menu hangs from an edge without width, as tall as the line and just inside the fixed
    // columns.
    platform::RECT anchor{static_cast<int32_t>(m_innerRect.left + m_fixedWidth - 4), static_cast<int32_t>(top),
                          static_cast<int32_t>(m_innerRect.left + m_fixedWidth - 4),
                          static_cast<int32_t>(top + m_lineHeight)};
    std::unique_ptr<PendingAction> chosen =
        menu.PopUp(m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr, anchor, 0, 0);
    menu.Release();
    // When nothing was chosen the pointer is null, the cast gives null as well, and no command
    // runs.
    if (auto* command = dynamic_cast<CommandAction*>(chosen.get()))
        RunLineCommand(command->Command(), line);
}

// Changes the list and redraws only the lines affected. The cases leave with break, not return,
// because m_displayOnly must be put back at the end.
void ListEditorControl::RunLineCommand(int32_t command, int32_t line) {
    int32_t count = m_lines.LineCount();
    bool exists = line >= 1 && line <= count;
    bool displayOnly = m_displayOnly;
    switch (command) {
    case LineMenuMakeCurrent:
        if (exists) {
            // This is the current line of the list, not the control's own; both lines are redrawn
            // because the marker moves from one to the other.
            int32_t old = m_lines.CurrentLine();
            m_lines.SetCurrentLine(line);
            RedrawLine(old, true, false);
            RedrawLine(line, true, false);
        }
        break;
    case LineMenuToggleSelected:
        if (exists) {
            m_lines.SetLineFlag(line, !m_lines.LineFlag(line, SelectionFlag), SelectionFlag);
            RedrawLine(line, true, false);
        }
        break;
    case LineMenuInsertBefore:
    case LineMenuInsertAfter: {
        int32_t at = command == LineMenuInsertBefore ? (exists ? line : 0) : (line >= count ? 0 : line + 1);
        m_lines.InsertLine(at, nullptr, 0);
        m_displayOnly = 1;
        UpdateScrollRange();
        // The lines from the new one down have moved. After an append that is the last line,
        // counted with the new one already in.
        RedrawFrom(at == 0 ? m_lines.LineCount() : at);
        break;
    }
    case LineMenuDelete:
        if (exists) {
            m_lines.DeleteLine(line);
            // The control's own current line must not point past the end: deleting the last of 5
            // lines moves it from 5 to 4, and deleting the only line leaves 0.
            if (m_ownCurrentLine > m_lines.LineCount())
                m_ownCurrentLine = m_lines.LineCount();
            m_displayOnly = 1;
            UpdateScrollRange();
            RedrawFrom(line);
        }
        break;
    case LineMenuEmpty:
        if (exists) {
            m_lines.EmptyLine(line);
            // The selection flag is cleared by a call of its own beside the emptying of the
            // values.
            m_lines.SetLineFlag(line, false, SelectionFlag);
            RedrawLine(line, true, false);
        }
        break;
    default:
        break;
    }
    m_displayOnly = displayOnly;
}

// ---- CallbackListControl ----

CallbackListControl::CallbackListControl(int16_t identifier, VisualObject* parent, Rect rect)
    : ListBoxControl(identifier, parent, rect) {}

// The client value is handed back in every call. Each function may be null: cells are then empty,
// stores are refused, context presses go to the base class, and without mayEdit no column is
// barred by the client.
void CallbackListControl::SetCallbacks(intptr_t client, GetTextCallback getText, GetBlockCallback getBlock,
                                       SetValueCallback setValue, ContextClickCallback contextClick,
                                       MayEditCallback mayEdit) {
    m_client = client;
    m_getText = getText;
    m_getBlock = getBlock;
    m_setValue = setValue;
    m_contextClick = contextClick;
    m_mayEdit = mayEdit;
}

void CallbackListControl::GetCellText(int32_t line, int16_t column, CountedString& out) {
    out.SetLength(0);
    if (m_getText != nullptr)
        m_getText(m_client, line, column, out);
}

void CallbackListControl::GetCellBlock(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) {
    type = FieldType{};
    out.Resize(0);
    if (m_getBlock != nullptr)
        m_getBlock(*this, m_client, line, column, out, type);
}

bool CallbackListControl::SetCellValue(int32_t line, int16_t column, const MemoryBlock& text) {
    // Without a callback the answer is false, which BeginCellEdit takes as refused text.
    return m_setValue != nullptr && m_setValue(m_client, line, column, text);
}

bool CallbackListControl::OpenCell(int32_t, int16_t) {
    return true;
}

bool CallbackListControl::BeginCellEdit(int32_t line, int16_t column, bool validate) {
    if (line != 0 && m_mayEdit != nullptr && !m_mayEdit(m_client, column))
        line = 0;
    return ListBoxControl::BeginCellEdit(line, column, validate);
}

void CallbackListControl::ContextPressOnContents(VisualObject* source, const ViewCursor& cursor, Point point,
                                                 int32_t column, int32_t row, uint32_t keys,
                                                 ActionResult& result) {
    // The client is asked first, and its true ends the matter. It may be given column -1 for a
    // press between columns, so it has to allow for that.
    if (source == nullptr && m_contextClick != nullptr &&
        m_contextClick(m_client, LineOfRow(row), ColumnAtOffset(point.x - m_innerRect.left))) {
        result.SetHandled();
        return;
    }
    ListBoxControl::ContextPressOnContents(source, cursor, point, column, row, keys, result);
}
