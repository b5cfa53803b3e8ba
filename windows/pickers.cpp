/*
 * Draws and tracks grids of colours, patterns and line styles, and the selector boxes that open
 * such a grid in a pop-up window. Cells are numbered from 1, row by row, and the same three
 * drawing functions serve a grid's cells and a selector's box. A press opens the pop-up, pointer
 * moves are passed on to its grid, the grid reports a newly chosen cell to the selector through
 * Notify, and the release closes the pop-up and returns an event with the value. A pop-up dragged
 * off its place leaves a floating window behind, which the selector keeps in step. Selector,
 * windows and grids hold plain pointers to each other, so liveness is checked before use and
 * pointers are cleared before a window is destroyed.
 */
#include "windows/pickers.h"

#include <memory>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "library/manage/colours.h"
#include "library/manage/style_value.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/navigation.h"

namespace {

// Cursors of a colour drag: over the grids, and the arrow after it.
constexpr int32_t CursorCellDrag = 14;
constexpr int32_t CursorArrow = 1;
// The press and release phases a grid and a selector follow.
bool IsRelease(int16_t phase) {
    return phase == TrackReleasedInside || phase == TrackReleasedOutside;
}
bool IsMove(int16_t phase) {
    return phase == TrackMovedInside || phase == TrackMovedOutside;
}

constexpr PenSpec SolidPen{1, 1, PenSolid, 0};
constexpr PenSpec DottedPen{1, 1, PenDotted, 0};
constexpr PenSpec WideSolidPen{2, 2, PenSolid, 0};
constexpr PenSpec WideDottedPen{2, 2, PenDotted, 0};

// The count set by SetPickerDisplayColours, shared by the whole program; 0 means none is set and
// the display's own count holds.
int32_t& SetColourCount() {
    static int32_t count = 0;
    return count;
}

// White with a cross from corner to corner: a cell of no colour or no
// pattern.
void DrawCrossedWhite(DrawingPort& port, Rect rect) {
    // The fill comes first because it would cover the cross. The lines end at right - 1 and bottom
    // - 1 to stay inside the rectangle.
    port.FillRect(rect, White, White, PatternSolidFore, 0);
    port.DrawLine(rect.left, rect.top, static_cast<int16_t>(rect.right - 1),
                  static_cast<int16_t>(rect.bottom - 1), Black, SolidPen, 0);
    port.DrawLine(static_cast<int16_t>(rect.right - 1), rect.top, rect.left,
                  static_cast<int16_t>(rect.bottom - 1), Black, SolidPen, 0);
}

// Works on a copy: {0, 0, 10, 10} by 2 gives {2, 2, 8, 8}. A rectangle narrower than twice the
// inset comes out with its right below its left.
Rect Inset(Rect rect, int16_t by) {
    return Rect{static_cast<int16_t>(rect.left + by), static_cast<int16_t>(rect.top + by),
                static_cast<int16_t>(rect.right - by), static_cast<int16_t>(rect.bottom - by)};
}

// The main window's client area in its own coordinates.
Rect MainClientRect() {
    // Zeroed first, so that a failed call leaves an empty rectangle and not stray values.
    platform::RECT client{};
    platform::GetClientRect(ProgramMainWindow(), &client);
    return Rect::Make(client.left, client.top, client.right, client.bottom);
}

// The object's window Rect in main-window coordinates.
Rect RectInMain(const VisualObject& object, Rect rect) {
    object.m_port.RectToMainWindow(rect);
    return rect;
}

} // namespace

int32_t PickerDisplayColours() {
    if (SetColourCount() != 0)
        return SetColourCount();
    return DisplayColourCount();
}

// Passing 0 returns to the display's count. Nothing is redrawn here: open grids use the new count
// when they next draw, and a colour selector at its next ChooseGeometry.
void SetPickerDisplayColours(int32_t count) {
    SetColourCount() = count;
}

bool PickerDisplayHasColours() {
    // Two colours count as black and white: patterns are then drawn black on white, and the colour
    // selector offers 3 cells in place of 272.
    return PickerDisplayColours() > 2;
}

// ---- What the cells show ----

bool ColourOfChoice(int32_t n, Library* library, const uint16_t* colourMap, uint32_t& rgb) {
    // The upper bound holds only with a map, and must be tested before the map is read.
    if (n <= NoColourCell || (colourMap != nullptr && n > ColourMapCells))
        return false;
    // Word 0 of the map is skipped: cell 5 reads word 5 of a map, but palette index 4 of the
    // library without one.
    auto palette = static_cast<int32_t>(colourMap != nullptr ? ProgramPaletteColour(colourMap[1 + (n - 1)])
                                                             : PaletteColour(library, n - 1));
    // Written even when the palette has no such colour (-1), so the caller must go by the return
    // value and not by rgb.
    rgb = static_cast<uint32_t>(palette);
    return palette != -1;
}

void DrawColourChoice(DrawingPort& port, Rect rect, int32_t n, Library* library, const uint16_t* colourMap) {
    // Three outcomes: the no-colour cell is crossed out, a known colour fills the cell, and a cell
    // the palette or map has no colour for stays plain white.
    uint32_t rgb = 0;
    if (n == NoColourCell)
        DrawCrossedWhite(port, rect);
    else if (ColourOfChoice(n, library, colourMap, rgb))
        port.FillRect(rect, rgb, rgb, PatternSolidFore, 0);
    else
        port.FillRect(rect, White, White, PatternSolidFore, 0);
}

void DrawPatternChoice(DrawingPort& port, Rect rect, int32_t n, ColourValue fore, ColourValue back) {
    if (n == NoPatternCell) {
        DrawCrossedWhite(port, rect);
        return;
    }
    if (!PickerDisplayHasColours()) {
        fore = Black;
        back = White;
    }
    // Patterns count from 0 and cells from 1, so cell 5 is filled with pattern 4.
    port.FillRect(rect, fore, back, static_cast<int16_t>(n - 1), 0);
}

void DrawLineChoice(DrawingPort& port, Rect rect, int32_t n, ColourValue colour) {
    port.FillRect(rect, White, White, PatternSolidFore, 0);
    // These two cells show a centred text instead of a line sample, and return before a pen is
    // looked up.
    if (n == HairlineCell || n == NoLineCell) {
        String255 text;
        LoadResourceText(n == HairlineCell ? TextHairline : TextNoLine, text);
        FontSpec font = port.m_font;
        // font is a copy, so filling in the default face leaves the port's own font as it was.
        if (font.face[0] == 0)
            ScreenValues().defaultFontSpec(font);
        int16_t width = port.TextWidth(text.Text(), text.Length(), font, 0);
        int16_t height = port.LineHeight(font);
        // A text 20 wide in a box 30 wide starts 5 from the left; one 40 wide starts 5 before the
        // box, as nothing shortens it.
        port.DrawText(static_cast<int16_t>(rect.left + (rect.Width() - width) / 2),
                      static_cast<int16_t>(rect.top + (rect.Height() - height) / 2), text.Text(),
                      text.Length(), font, 0, Black);
        return;
    }
    StyleValue style;
    style.kind = StyleLine;
    // Line styles count from 0, so cell n shows style n - 1, the same number
    // LineSelector::GetValue returns.
    style.a = n - 1;
    PenSpec pen{};
    style.GetPenSpec(pen);
    // Half the pen's width is taken off so that a thick line lies centred: in a box 30 high, a pen
    // 4 wide starts at top + 13.
    auto middle = static_cast<int16_t>(rect.top + rect.Height() / 2 - pen.width / 2);
    port.DrawLine(static_cast<int16_t>(rect.left + 3), middle, static_cast<int16_t>(rect.right - 4), middle,
                  colour, pen, 0);
}

// ---- CellGrid ----

CellGrid::CellGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : VisualObject(ObjectKindCellGrid, ident, nullptr, rect), m_library(library) {
    // The base class gets no parent, so the link is made here. A container takes the grid into its
    // children, where PickerWindow::Grid finds it as the first child; any other parent is only
    // set.
    if (auto* container = dynamic_cast<ContainerObject*>(parent))
        container->LinkChild(this, nullptr);
    else if (parent != nullptr)
        SetParent(parent);
    SetRect(rect);
}

// Sizes the grid to its cells. Neighbours share one border pixel, so a column adds cellWidth - 1:
// 16 columns of 10 give 16 * 9 + 3 = 147. PickerSelector::SetGeometry uses the same formula for
// the window around the grid; change both together.
void CellGrid::SetLayout(int16_t columns, int16_t rows, int16_t cellWidth, int16_t cellHeight) {
    m_columns = columns;
    m_rows = rows;
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    Rect rect = m_rect;
    rect.right = static_cast<int16_t>(rect.left + columns * (cellWidth - 1) + 3);
    rect.bottom = static_cast<int16_t>(rect.top + rows * (cellHeight - 1) + 3);
    SetRect(rect);
    // A smaller layout can leave the current cell outside the grid; the first cell then takes its
    // place, without a report to the owner.
    if (!ValidCell(m_current))
        m_current = PackCell(1, 1);
}

bool CellGrid::ValidCell(uint32_t cell) const {
    int16_t column = CellColumn(cell), row = CellRow(cell);
    return column >= 1 && column <= m_columns && row >= 1 && row <= m_rows;
}

// With 16 columns, column 3 of row 2 is cell 19. PickerSelector::CurrentNumber counts the same
// way, so both need the same column count.
int32_t CellGrid::CellNumber(uint32_t cell) const {
    return (CellRow(cell) - 1) * m_columns + CellColumn(cell);
}

// Cells overlap by their shared border: with a width of 10, the first covers 0 to 10 and the
// second starts at 9. The cell is not checked here; callers pass a valid one.
Rect CellGrid::CellRect(uint32_t cell) const {
    int left = m_rect.left + (CellColumn(cell) - 1) * (m_cellWidth - 1);
    int top = m_rect.top + (CellRow(cell) - 1) * (m_cellHeight - 1);
    return Rect::Make(left, top, left + m_cellWidth, top + m_cellHeight);
}

// Tells a hit from a miss, which CellAt cannot, since it answers a miss with the current cell.
bool CellGrid::HasCellAt(Point point) const {
    for (int16_t row = 1; row <= m_rows; ++row)
        for (int16_t column = 1; column <= m_columns; ++column)
            if (CellRect(PackCell(column, row)).ContainsPoint(point))
                return true;
    return false;
}

// On a shared border the cell found first wins, the upper or left one. A miss yields the current
// cell, so that SelectCell has nothing to do when the pointer is beside the grid.
uint32_t CellGrid::CellAt(Point point) const {
    for (int16_t row = 1; row <= m_rows; ++row)
        for (int16_t column = 1; column <= m_columns; ++column)
            if (CellRect(PackCell(column, row)).ContainsPoint(point))
                return PackCell(column, row);
    return m_current;
}

// Has three modes. Without redraw the cell is only stored, with no drawing and no report. With
// redraw and select it goes through SelectCell, which ignores the cell already current. With
// redraw alone the cell is redrawn and reported even when it has not changed.
void CellGrid::SetCurrentCell(bool redraw, uint32_t cell, bool select) {
    if (!ValidCell(cell))
        return;
    if (!redraw) {
        m_current = cell;
        return;
    }
    if (select) {
        SelectCell(cell);
        return;
    }
    uint32_t old = m_current;
    m_current = cell;
    RedrawCell(old);
    RedrawCell(cell);
    ReportCell(cell);
}

// The owner is only pointed at; ReportCell checks that it still lives before each notice.
void CellGrid::SetOwner(VisualObject* owner, bool notify) {
    m_owner = owner;
    m_notifyOwner = notify ? 1 : 0;
}

void CellGrid::SetDragFlags(bool source, bool target) {
    m_dragSource = source ? 1 : 0;
    m_dropTarget = target ? 1 : 0;
}

// Draws only the inner frame. PatternGrid and LineGrid call it after their own filling, which
// would otherwise cover the frame.
void CellGrid::DrawCell(uint32_t cell) {
    if (m_framedCells)
        m_port.FrameRect(Inset(CellRect(cell), 2), m_port.m_frameColour, SolidPen, 0);
}

void CellGrid::DrawCellFrame(bool selected, uint32_t cell) {
    m_port.FrameRect(CellRect(cell), selected ? Black : m_port.m_backColour, SolidPen, 0);
}

// The new cell is stored before either redraw, because RedrawCell picks the frame by comparing
// with m_current; in the other order the old cell would keep its selected frame.
void CellGrid::SelectCell(uint32_t cell) {
    // The test for the same cell also ends the exchange with a selector: grid reports, selector
    // sends NotifySelectCell, grid finds the cell already current and stops.
    if (!ValidCell(cell) || cell == m_current)
        return;
    uint32_t old = m_current;
    m_current = cell;
    RedrawCell(old);
    RedrawCell(cell);
    ReportCell(cell);
}

// The packed cell travels as the second value with 0 as the first; a selector reads the first
// value only when the second is 0.
void CellGrid::ReportCell(uint32_t cell) {
    if (m_notifyOwner && m_owner != nullptr && IsVisualObject(m_owner))
        m_owner->Notify(NotifyCellChosen, 0, static_cast<int32_t>(cell));
}

// m_dropMark is changed first, since the redraw reads it: it then paints the cell inverted or
// plain. A grid holds one mark at a time, and 0 is none.
void CellGrid::DrawDropMark(uint32_t cell, bool on) {
    m_dropMark = on ? cell : 0;
    RedrawCell(cell);
}

// A plain grid ignores a drop; ColourGrid overrides this to tell its owner.
void CellGrid::DropCell(CellGrid*, uint32_t, uint32_t) {}

// Draws outside the normal painting, straight to the screen. Until the grid is realised and
// showing it does nothing, and PaintContents later draws the state as it is then.
void CellGrid::DrawingInPieces(uint32_t cell, bool frameSelected, bool withCell) {
    if (!m_realised || m_nativeWindow == nullptr || !IsShowing())
        return;
    ViewCursor cursor;
    Rect piece{}, clip{};
    // A partly covered grid is drawn once for each visible piece, with the clip set anew and the
    // context released at the end of each round.
    while (NextPaintClip(cursor, piece, clip)) {
        m_port.SetClipRect(clip);
        if (withCell)
            DrawCell(cell);
        DrawCellFrame(frameSelected, cell);
        // Without a mark m_dropMark is 0, so cell 0 must not count as a match.
        if (m_dropMark == cell && cell != 0)
            m_port.InvertRect(Inset(CellRect(cell), 2));
        m_port.ReleaseContext();
    }
}

void CellGrid::RedrawCell(uint32_t cell) {
    if (!ValidCell(cell))
        return;
    // A cell is drawn whole with the frame it has now; the current cell's
    // frame is drawn selected last, over the shared border of a neighbour.
    DrawingInPieces(cell, cell == m_current, true);
    if (cell != m_current && ValidCell(m_current))
        DrawingInPieces(m_current, true, false);
}

void CellGrid::PaintContents(const ViewCursor&, int32_t, int32_t, Rect, Rect) {
    for (int16_t row = 1; row <= m_rows; ++row)
        for (int16_t column = 1; column <= m_columns; ++column) {
            uint32_t cell = PackCell(column, row);
            DrawCell(cell);
            // The current cell's frame is left for the end, as neighbours drawn later would paint
            // over the border they share with it.
            if (cell != m_current)
                DrawCellFrame(false, cell);
        }
    if (ValidCell(m_current))
        DrawCellFrame(true, m_current);
    // Inverted last, so that it acts on the finished cell; the inset of 2 spares the frame.
    if (ValidCell(m_dropMark))
        m_port.InvertRect(Inset(CellRect(m_dropMark), 2));
}

void CellGrid::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = dynamic_cast<EventObject*>(&action);
    // A result already set means that the key has been dealt with, and the current cell stays.
    if (!result.IsSet() && event != nullptr && event->Type() == EventKey) {
        KeyCode key{event->Value2()};
        int16_t column = CellColumn(m_current), row = CellRow(m_current);
        if (key.IsSpecial()) {
            switch (key.KeyNumber()) {
            case KeyUp:
                // Movement wraps within the column: up from row 1 goes to the last row. Left and
                // right wrap within the row in the same way and do not change to the next one.
                row = static_cast<int16_t>(row <= 1 ? m_rows : row - 1);
                break;
            case KeyDown:
                row = static_cast<int16_t>(row >= m_rows ? 1 : row + 1);
                break;
            case KeyLeft:
                column = static_cast<int16_t>(column <= 1 ? m_columns : column - 1);
                break;
            case KeyRight:
                column = static_cast<int16_t>(column >= m_columns ? 1 : column + 1);
                break;
            default:
                break;
            }
        }
        uint32_t cell = PackCell(column, row);
        // A key that is no arrow leaves column and row as they were, and so ends here without a
        // redraw.
        if (cell != m_current)
            SetCurrentCell(true, cell, true);
    }
    // Runs for keys used above as well; the arrow handling does not set the result.
    HandleObjectEvent(*this, action, result);
}

// Runs on the grid the drag started from. It finds the grid under the pointer, moves the drop mark
// from cell to cell, and at the release hands that grid the dragged cell. m_lastTarget and
// m_lastTargetCell record where the mark is.
void CellGrid::FollowDrag(bool release) {
    VisualObject* under = nullptr;
    Point point{};
    DragState::FindTargetUnderMouse(under, point, false, false, true);
    auto* target = dynamic_cast<CellGrid*>(under);
    bool takes = target != nullptr && IsVisualObject(target) && target->AcceptsDrops();
    uint32_t cell = takes ? target->CellAt(point) : 0;
    // HasCellAt is needed because CellAt answers a miss with the current cell. The first cell
    // takes no drop, just as TrackMouse lets no drag start from it.
    bool onCell = takes && target->HasCellAt(point) && cell != PackCell(1, 1);
    // The old mark goes when the pointer left its cell, or at the release.
    if (m_lastTarget != nullptr && IsVisualObject(m_lastTarget) &&
        (release || m_lastTarget != target || m_lastTargetCell != cell || !onCell))
        m_lastTarget->DrawDropMark(m_lastTargetCell, false);
    if (!onCell) {
        m_lastTarget = nullptr;
        m_lastTargetCell = 0;
        return;
    }
    // The mark is already gone here. The record is cleared before DropCell, which calls the
    // owner's code, so that a call back into this grid finds no old target.
    if (release) {
        m_lastTarget = nullptr;
        m_lastTargetCell = 0;
        target->DropCell(this, cell, m_dragValue);
        return;
    }
    // Marks and reports once on entering a cell, not at each movement inside it. The report goes
    // to the target's owner, while the target's own current cell stays.
    if (m_lastTarget != target || m_lastTargetCell != cell) {
        target->DrawDropMark(cell, true);
        target->ReportCell(cell);
    }
    m_lastTarget = target;
    m_lastTargetCell = cell;
}

void CellGrid::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t, bool, ActionResult&) {
    // During a drag, phases other than moves and releases are ignored, and the selection does not
    // follow the pointer.
    if (m_dragging) {
        if (IsMove(phase)) {
            FollowDrag(false);
        } else if (IsRelease(phase)) {
            // Must come before m_dragValue is cleared, because FollowDrag passes it to DropCell.
            FollowDrag(true);
            m_dragging = 0;
            m_dragValue = 0;
            SetCursorShape(CursorArrow);
        }
        return;
    }
    if (phase == TrackPressed && m_dragSource) {
        uint32_t cell = CellAt(point);
        // In a grid that is a drag source, a press on the first cell neither selects nor drags.
        if (cell == PackCell(1, 1))
            return;
        SelectCell(cell);
        m_dragging = 1;
        m_dragValue = cell;
        m_lastTarget = nullptr;
        m_lastTargetCell = 0;
        SetCursorShape(CursorCellDrag);
        return;
    }
    // Without a drag, whatever the phase, the selection goes to the cell under the pointer.
    // PickerSelector::TrackMouse relies on this when it passes on moves.
    SelectCell(CellAt(point));
}

void CellGrid::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NotifySelectCell) {
        auto cell = static_cast<uint32_t>(value2);
        // A showing grid redraws and reports the change; a hidden one only stores the cell, and
        // its owner hears nothing.
        if (IsShowing() && cell != m_current)
            SetCurrentCell(true, cell, true);
        else if (cell != m_current)
            SetCurrentCell(false, cell, false);
        return;
    }
    if (code == NotifyPickerRedraw) {
        if (IsShowing())
            Invalidate(true, true);
        return;
    }
    VisualObject::Notify(code, value, value2);
}

// ---- The grid classes ----

ColourGrid::ColourGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : CellGrid(library, ident, parent, rect) {
    // The cells' black frames are drawn by this class itself, so the inner frame of the base class
    // is off.
    m_framed = 0;
    m_framedCells = 0;
}

bool ColourGrid::CellColour(int32_t n, uint32_t& rgb) const {
    return ColourOfChoice(n, m_library, m_colourMap, rgb);
}

void ColourGrid::DrawCell(uint32_t cell) {
    Rect rect = CellRect(cell);
    DrawColourChoice(m_port, Inset(rect, 1), CellNumber(cell), m_library, m_colourMap);
    m_port.FrameRect(rect, Black, SolidPen, 0);
}

void ColourGrid::DrawCellFrame(bool selected, uint32_t cell) {
    Rect rect = CellRect(cell);
    m_port.FrameRect(rect, Black, SolidPen, 0);
    // White dots over the black frame give a pattern of both, which shows against light and dark
    // colours alike.
    if (selected)
        m_port.FrameRect(rect, White, DottedPen, 0);
}

void ColourGrid::DrawDropMark(uint32_t cell, bool on) {
    CellGrid::DrawDropMark(cell, on);
}

void ColourGrid::DropCell(CellGrid* source, uint32_t cell, uint32_t value) {
    if (!m_notifyOwner || m_owner == nullptr || !IsVisualObject(m_owner))
        return;
    // The owner first hears that the target cell was chosen, then of the drop, so a selector or
    // dialog can have made that cell current by then.
    ReportCell(cell);
    // Lives on the stack: the owner must read it during Notify and not keep the pointer.
    CellDrop drop{source, cell, value};
    m_owner->Notify(NotifyCellDropped, reinterpret_cast<intptr_t>(&drop), static_cast<int32_t>(cell));
}

PatternGrid::PatternGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : CellGrid(library, ident, parent, rect) {
    m_framed = 0;
    m_port.m_foreColour = Black;
    m_port.m_backColour = White;
    SetForeColour(Black, PatternSolidFore);
    SetBackColour(White, PatternSolidFore);
}

void PatternGrid::DrawCell(uint32_t cell) {
    Rect rect = CellRect(cell);
    m_port.FillRect(Inset(rect, 1), White, White, PatternSolidFore, 0);
    // The pattern stays 3 pixels inside, leaving a white rim in which the base class may draw its
    // inner frame at 2.
    DrawPatternChoice(m_port, Inset(rect, 3), CellNumber(cell), m_port.m_foreColour, m_port.m_backColour);
    CellGrid::DrawCell(cell);
}

void PatternGrid::DrawCellFrame(bool selected, uint32_t cell) {
    Rect rect = CellRect(cell);
    if (selected)
        m_port.FrameRect(rect, Black, WideSolidPen, 0);
    else
        m_port.FrameRect(rect, m_port.m_backColour, WideDottedPen, 0);
}

LineGrid::LineGrid(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : CellGrid(library, ident, parent, rect) {
    m_framed = 0;
}

void LineGrid::DrawCell(uint32_t cell) {
    Rect rect = CellRect(cell);
    // Filled first, then framed by the base class when framed cells are on.
    DrawLineChoice(m_port, Inset(rect, 1), CellNumber(cell), m_lineColour);
    CellGrid::DrawCell(cell);
}

void LineGrid::DrawCellFrame(bool selected, uint32_t cell) {
    Rect rect = CellRect(cell);
    if (selected)
        m_port.FrameRect(rect, Black, WideSolidPen, 0);
    else
        m_port.FrameRect(rect, m_port.m_backColour, WideDottedPen, 0);
}

// ---- The pop-up and the floating window ----

PickerWindow::PickerWindow(int32_t kindCode, uint16_t kindWord, PickerSelector* selector, Rect mainRect)
    : ContainerObject(kindCode), m_selector(selector), m_selectorSerial(selector->Serial()) {
    auto* window = new NativeWindow(this, mainRect, kindWord, false);
    window->SetBoundsIfChanged(mainRect);
}

// The serial taken at construction is compared as well as the pointer, since a new object may have
// come to lie at the address of a selector that is gone.
bool PickerWindow::SelectorLives() const {
    return VisualObject::IsVisualObject(m_selector, m_selectorSerial);
}

// Null until CreateGrid has put a grid into the window.
CellGrid* PickerWindow::Grid() const {
    return dynamic_cast<CellGrid*>(FirstChild());
}

PopupPicker::PopupPicker(PickerSelector* selector, Rect mainRect)
    : PickerWindow(ObjectKindPopupPicker, PopupPickerKindWord, selector, mainRect) {}

// Covers a pop-up that goes by another way than ClosePopup, so that the selector keeps no pointer
// to it. After ClosePopup the selector's pointer is already null and nothing changes.
PopupPicker::~PopupPicker() {
    if (SelectorLives())
        m_selector->PopupGone(this);
}

FloatingPicker::FloatingPicker(PickerSelector* selector, Rect mainRect)
    : PickerWindow(ObjectKindFloatingPicker, FloatingPickerKindWord, selector, mainRect) {}

// A floating window can go while its selector stays; the next tear-off then creates a new one.
FloatingPicker::~FloatingPicker() {
    if (SelectorLives())
        m_selector->FloatingGone(this);
}

// ---- PickerSelector ----

PickerSelector::PickerSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : VisualObject(ObjectKindPickerSelector, ident, nullptr, rect), m_library(library) {
    if (auto* container = dynamic_cast<ContainerObject*>(parent))
        container->LinkChild(this, nullptr);
    else if (parent != nullptr)
        SetParent(parent);
    SetRect(rect);
    SetBackColour(White, PatternSolidFore);
}

// Takes both windows down with the selector. m_floating is cleared before the window is destroyed,
// and the checks allow for an object or native window that has already gone.
PickerSelector::~PickerSelector() {
    ClosePopup();
    if (m_floating != nullptr) {
        FloatingPicker* floating = m_floating;
        m_floating = nullptr;
        if (IsVisualObject(floating) && floating->m_nativeWindow != nullptr &&
            NativeWindow::Exists(floating->m_nativeWindow))
            DestroyAndRelease(floating->m_nativeWindow);
    }
}

void PickerSelector::SetGeometry(int16_t cellWidth, int16_t cellHeight, int16_t columns, int16_t rows) {
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_columns = columns;
    m_rows = rows;
    // Both sizes must match what CellGrid::SetLayout computes: 4 columns of 32 give 4 * 31 + 3 =
    // 127. PopupRect and CreateGrid size the window by them.
    m_gridWidth = static_cast<int16_t>(columns * (cellWidth - 1) + 3);
    m_gridHeight = static_cast<int16_t>(rows * (cellHeight - 1) + 3);
}

int32_t PickerSelector::CurrentNumber() const {
    return (CellRow(m_current) - 1) * m_columns + CellColumn(m_current);
}

void PickerSelector::PopupGone(PopupPicker* popup) {
    // The comparison keeps the late end of an old pop-up from clearing the pointer to a newer one.
    if (m_popup == popup)
        m_popup = nullptr;
}

void PickerSelector::FloatingGone(FloatingPicker* floating) {
    if (m_floating == floating)
        m_floating = nullptr;
}

// Fills the pop-up or floating window with a grid and fits the window to it. m_popup or m_floating
// must be set beforehand; without the window the result is null.
CellGrid* PickerSelector::CreateGrid(bool floating) {
    ContainerObject* window =
        floating ? static_cast<ContainerObject*>(m_floating) : static_cast<ContainerObject*>(m_popup);
    if (window == nullptr)
        return nullptr;
    // Asked again for each grid, since a colour selector's cells depend on the display: it may go
    // from 16 by 17 to 3 by 1.
    ChooseGeometry();
    CellGrid* grid = MakeGrid(window, Rect{0, 0, m_gridWidth, m_gridHeight});
    grid->SetLayout(m_columns, m_rows, m_cellWidth, m_cellHeight);
    // A cell chosen in a larger geometry may not exist in this one, so the choice falls back to
    // the first cell.
    if (CellColumn(m_current) > m_columns || CellRow(m_current) > m_rows)
        m_current = PackCell(1, 1);
    // Set silently and before the owner is known, so that opening a grid does not count as a
    // choice.
    grid->SetCurrentCell(false, m_current, false);
    grid->SetOwner(this, true);
    grid->m_port.m_font = m_port.m_font;
    // The window fitted to the grid (a floating window is taller).
    Rect bounds{};
    window->m_nativeWindow->GetBounds(bounds);
    bounds.right = static_cast<int16_t>(bounds.left + m_gridWidth);
    bounds.bottom =
        static_cast<int16_t>(bounds.top + m_gridHeight + (floating ? FloatingPickerExtraHeight : 0));
    window->m_nativeWindow->SetBoundsIfChanged(bounds);
    // Comes last, when size, cell and owner are settled, so the first painting already shows the
    // right state.
    window->Realise();
    return grid;
}

// Places the pop-up beside the selector, overlapping its right edge by 3 pixels. Needs m_gridWidth
// and m_gridHeight from ChooseGeometry.
Rect PickerSelector::PopupRect() const {
    Rect selector = RectInMain(*this, m_rect);
    Rect rect = Rect::Make(selector.right - 3, selector.top, selector.right - 3 + m_gridWidth,
                           selector.top + m_gridHeight);
    Rect client = MainClientRect();
    // Too low: the pop-up's bottom is aligned with the selector's bottom, so it extends upwards.
    if (rect.bottom > client.bottom)
        rect.Offset(0, static_cast<int16_t>(selector.bottom - rect.bottom));
    // Too far right: it goes to the left side. With a selector from 300 to 340, a width of 127 and
    // a client edge at 400, the span 337 to 464 becomes 170 to 297. The left and top edges are not
    // checked.
    if (rect.right > client.right)
        rect.Offset(static_cast<int16_t>(selector.left - 3 - rect.right), 0);
    return rect;
}

void PickerSelector::OpenPopup() {
    ClosePopup();
    // Before PopupRect, which works with the grid size set here.
    ChooseGeometry();
    m_popup = new PopupPicker(this, PopupRect());
    CellGrid* grid = CreateGrid(false);
    m_popup->m_nativeWindow->BringToFront(true);
    // Read after CreateGrid, which may have reset the cell. TrackMouse returns to this cell when
    // the pointer leaves a pop-up that cannot be torn off.
    m_remembered = grid != nullptr ? grid->CurrentCell() : m_current;
    m_tearMoved = 0;
}

void PickerSelector::ClosePopup() {
    PopupPicker* popup = m_popup;
    // Cleared before the window is destroyed, so that PopupGone, called from the pop-up's
    // destructor, finds nothing to do. Without a pop-up the whole call has no effect.
    m_popup = nullptr;
    if (popup != nullptr && IsVisualObject(popup) && popup->m_nativeWindow != nullptr &&
        NativeWindow::Exists(popup->m_nativeWindow))
        DestroyAndRelease(popup->m_nativeWindow);
}

void PickerSelector::TearOffTo(Point mainPoint) {
    if (m_popup == nullptr)
        return;
    // The first call only records the pointer and the window's bounds. Later positions are
    // computed from that start and not from the last step: from (200, 100) to (230, 90) is always
    // an offset of 30 and -10.
    if (!m_tearMoved) {
        m_tearMoved = 1;
        m_tearStart = mainPoint;
        m_popup->m_nativeWindow->GetBounds(m_tearRect);
    }
    Rect rect = m_tearRect;
    rect.Offset(static_cast<int16_t>(mainPoint.x - m_tearStart.x),
                static_cast<int16_t>(mainPoint.y - m_tearStart.y));
    m_popup->m_nativeWindow->SetBoundsIfChanged(rect);
}

// Needs the pop-up still open, as its bounds give the place of the floating window; TrackMouse
// therefore calls ClosePopup only afterwards.
void PickerSelector::FinishTearOff() {
    Rect bounds{};
    m_popup->m_nativeWindow->GetBounds(bounds);
    bounds.bottom = static_cast<int16_t>(bounds.bottom + FloatingPickerExtraHeight);
    // A selector has at most one floating window: an existing one is moved to the new place and
    // its grid set to the current cell.
    if (m_floating != nullptr && IsVisualObject(m_floating)) {
        m_floating->m_nativeWindow->SetBoundsIfChanged(bounds);
        if (CellGrid* grid = m_floating->Grid())
            grid->Notify(NotifySelectCell, 0, static_cast<int32_t>(m_current));
        return;
    }
    m_floating = new FloatingPicker(this, bounds);
    CreateGrid(true);
    m_floating->m_nativeWindow->BringToFront(true);
}

void PickerSelector::PaintSelf(const ViewCursor&, Rect, bool frameOnly) {
    Rect box = m_rect;
    // The last pixel column and row are left free for the shadow.
    box.right = static_cast<int16_t>(box.right - 1);
    box.bottom = static_cast<int16_t>(box.bottom - 1);
    if (!frameOnly)
        m_port.FillRect(box, m_port.m_backColour, m_port.m_backColour, PatternSolidFore, 0);
    m_port.FrameRect(box, Black, SolidPen, 0);
    // The shadow: one pixel right and below, from the second pixel.
    m_port.DrawLine(static_cast<int16_t>(box.left + 1), box.bottom, box.right, box.bottom, Black, SolidPen,
                    0);
    m_port.DrawLine(box.right, static_cast<int16_t>(box.top + 1), box.right, box.bottom, Black, SolidPen, 0);
}

void PickerSelector::PaintContents(const ViewCursor&, int32_t, int32_t, Rect, Rect) {
    if (!m_showsValue)
        return;
    Rect box = Inset(m_rect, 3);
    // Leaves out the shadow's pixel, as PaintSelf does, so the value sits evenly inside the frame.
    box.right = static_cast<int16_t>(box.right - 1);
    box.bottom = static_cast<int16_t>(box.bottom - 1);
    DrawValue(box);
}

void PickerSelector::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code == NotifyPickerRedraw) {
        Invalidate(true, false);
        return;
    }
    if (code == NotifyCellChosen) {
        uint32_t cell = static_cast<uint32_t>(value2);
        // With 16 columns, number 20 becomes column 5 of row 2. The test for columns also guards
        // the division.
        if (cell == 0 && m_columns > 0) {
            // A cell number counted from 0.
            auto n = static_cast<int32_t>(value);
            cell = PackCell(n % m_columns + 1, n / m_columns + 1);
        }
        // A cell outside the geometry is dropped, and the current choice stays.
        if (CellColumn(cell) < 1 || CellColumn(cell) > m_columns || CellRow(cell) < 1 ||
            CellRow(cell) > m_rows)
            return;
        m_current = cell;
        // Keeps the floating grid in step with a choice made in the pop-up. If the floating grid
        // itself sent the report, the cell is already its current one and it does nothing.
        if (m_floating != nullptr && IsVisualObject(m_floating))
            if (CellGrid* grid = m_floating->Grid())
                grid->Notify(NotifySelectCell, 0, static_cast<int32_t>(cell));
        Invalidate(true, false);
        return;
    }
    VisualObject::Notify(code, value, value2);
}

void PickerSelector::HandleEvent(PendingAction& action, ActionResult& result) {
    HandleObjectEvent(*this, action, result);
}

void PickerSelector::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys, bool doubleClick,
                                ActionResult& result) {
    if (phase == TrackPressed || phase == TrackPressedExtending) {
        if (m_disabled) {
            Beep();
            return;
        }
        OpenPopup();
        return;
    }
    // After a press refused because the selector is disabled there is no pop-up, and the moves and
    // release that follow have no effect.
    if (m_popup == nullptr)
        return;
    // The tracking holds the point at the selector's edge: the pointer's
    // own place decides where it is.
    (void)point;
    Point mainPoint{};
    MainLoopValues().mousePoint(mainPoint);
    if (IsMove(phase)) {
        Rect bounds{};
        m_popup->m_nativeWindow->GetBounds(bounds);
        CellGrid* grid = m_popup->Grid();
        // A torn-off window moves along with the pointer and so still contains it; without the
        // m_tearMoved test the moves would go to the grid again and the dragging would stall.
        if (bounds.ContainsPoint(mainPoint) && !m_tearMoved) {
            if (grid != nullptr) {
                Point inGrid = mainPoint;
                grid->m_port.PointFromMainWindow(inGrid);
                grid->TrackMouse(TrackMovedInside, inGrid, 0, 0, keys, doubleClick, result);
            }
        } else if (m_canTearOff) {
            TearOffTo(mainPoint);
        } else if (grid != nullptr) {
            // Leaving the pop-up puts back the cell it opened with, and the grid's report restores
            // the selector, so a release outside changes nothing.
            grid->SelectCell(m_remembered);
        }
        return;
    }
    if (IsRelease(phase)) {
        // The floating window is built first, from the pop-up's place, and then the pop-up is
        // closed.
        if (m_tearMoved)
            FinishTearOff();
        ClosePopup();
        m_tearMoved = 0;
        // Sent at each release that ends a pop-up, even if the value is the same as before.
        result.Replace(NewFieldEvent22WithValue(this, 2, static_cast<uint32_t>(GetValue())));
    }
}

// ---- The selector classes ----

ColourSelector::ColourSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : PickerSelector(library, ident, parent, rect) {
    // Gives CurrentNumber and Notify a valid column count before the first pop-up calls
    // ChooseGeometry.
    SetGeometry(10, 10, 16, 17);
}

void ColourSelector::ChooseGeometry() {
    if (PickerDisplayHasColours())
        SetGeometry(10, 10, 16, 17);
    else
        SetGeometry(16, 16, 3, 1);
}

int32_t ColourSelector::GetValue() const {
    int32_t n = CurrentNumber();
    // The value is the library palette index that ColourOfChoice uses: cell 18 gives 17. No colour
    // gives 0.
    return n <= NoColourCell ? 0 : n - 1;
}

CellGrid* ColourSelector::MakeGrid(VisualObject* parent, Rect rect) {
    auto* grid = new ColourGrid(m_library, SourceGridIdent, parent, rect);
    grid->SetForeColour(m_port.m_foreColour, PatternSolidFore);
    return grid;
}

void ColourSelector::DrawValue(Rect box) {
    // No colour map is passed, so the box shows the library's own palette.
    DrawColourChoice(m_port, box, CurrentNumber(), m_library, nullptr);
}

PatternSelector::PatternSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : PickerSelector(library, ident, parent, rect) {
    SetGeometry(32, 32, 4, 4);
    SetForeColour(Black, PatternSolidFore);
}

int32_t PatternSelector::GetValue() const {
    // The pattern number DrawPatternChoice fills with; 4 by 4 cells give 0 to 15.
    return CurrentNumber() - 1;
}

CellGrid* PatternSelector::MakeGrid(VisualObject* parent, Rect rect) {
    auto* grid = new PatternGrid(m_library, SourceGridIdent, parent, rect);
    // Passes on the selector's colours, so that the patterns in the grid look as they do in its
    // box.
    grid->SetForeColour(m_port.m_foreColour, PatternSolidFore);
    grid->SetBackColour(m_port.m_backColour, PatternSolidFore);
    return grid;
}

void PatternSelector::DrawValue(Rect box) {
    DrawPatternChoice(m_port, box, CurrentNumber(), m_port.m_foreColour, m_port.m_backColour);
}

LineSelector::LineSelector(Library* library, int32_t ident, VisualObject* parent, Rect rect)
    : PickerSelector(library, ident, parent, rect) {
    SetGeometry(32, 32, 4, 4);
    SetForeColour(Black, PatternSolidFore);
}

int32_t LineSelector::GetValue() const {
    return CurrentNumber() - 1;
}

CellGrid* LineSelector::MakeGrid(VisualObject* parent, Rect rect) {
    auto* grid = new LineGrid(m_library, SourceGridIdent, parent, rect);
    // DefaultColour is replaced by black here and in DrawValue alike, so the grid and the box show
    // a line in the same colour.
    grid->SetLineColour(m_port.m_foreColour == DefaultColour ? Black : m_port.m_foreColour);
    grid->SetFramedCells(true);
    return grid;
}

void LineSelector::DrawValue(Rect box) {
    DrawLineChoice(m_port, box, CurrentNumber(),
                   m_port.m_foreColour == DefaultColour ? Black : m_port.m_foreColour);
}
