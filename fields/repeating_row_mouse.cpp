// The mouse over a repeating-row field: a press on a cell becomes the
// field's event for that cell and line; over a rule the cursor is a resize
// cursor, and a press drags the rule with a splitter bar, which moves the
// rule, the rules after it and the objects between them.
#include <algorithm>
#include <limits>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/memory/scoped_value.h"
#include "core/text/cursor_shape.h"
#include "fields/list_fields.h"
#include "fields/repeating_row_field.h"
#include "fields/splitter_bar.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// The splitter bar laid over a dragged rule.
constexpr int16_t RuleSplitterIdent = 9999;
// How near a rule the mouse must be, and how far a dragged rule keeps from
// its neighbours.
constexpr int32_t RuleHitDistance = 1;
constexpr int16_t RuleDragMargin = 4;

bool InRowsBand(const VisualObject* child) {
    return child != nullptr && (child->m_rowFlags & RowBandRows) != 0;
}

// Saturates instead of wrapping, so a sum of 40000 becomes 32767. A plain cast would turn it
// negative and throw a rule or an edge to the far side.
int16_t Small(int32_t value) {
    return static_cast<int16_t>(
        std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

} // namespace

// Besides setting the cursor, this records the rule under the mouse in m_draggedColumnRule or
// m_draggedRowRule, counted from 1 with 0 for none. TrackMouse reads these on the next press to
// choose between a drag and a cell press, so cursor and press agree on what was hit.
void RepeatingRowField::UpdateCursor(Point point) {
    if (!m_fromClass) {
        ListFieldBase::UpdateCursor(point);
        return;
    }
    if (!m_enterable) {
        SetCursorShape(CursorCode::Arrow);
        return;
    }
    m_draggedColumnRule = 0;
    m_draggedRowRule = 0;
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (NextVisiblePiece(cursor, horizontal, vertical, piece)) {
        if (!piece.ContainsPoint(point))
            continue;
        // A piece without a view of its own counts as the rows.
        const int32_t kind = cursor.own != nullptr ? cursor.own->m_rowMask : RowBandRows;
        // Rules can be dragged only in the rows and the heading; any other band goes straight to
        // its cells.
        if (kind != RowBandRows && kind != RowBandHeading) {
            UpdateCellCursor(cursor, kind, vertical, piece, point);
            return;
        }
        for (size_t i = 0; i < m_columnRules.size(); ++i) {
            const RuleLine& rule = m_columnRules[i];
            if ((rule.bandMask & kind) == 0)
                continue;
            const bool frozen = i == 0 && m_frozenFirstColumn;
            // Rule positions are unscrolled, so the horizontal scroll is taken off, except for a
            // frozen first rule. With piece.left 10, position 80 and a scroll of 30 the rule is at
            // x 60; frozen, it stays at 90.
            const int32_t x = piece.left + rule.position - (frozen ? 0 : horizontal);
            if (std::abs(point.x - x) <= RuleHitDistance) {
                m_draggedColumnRule = static_cast<int32_t>(i) + 1;
                SetCursorShape(SplitterCursorHorizontal);
                return;
            }
        }
        if (kind == RowBandRows) {
            const int32_t height = RowHeight();
            // Row rules repeat on each line, so outside pane mode the remainder gives the place
            // within a row: 47 below the top with a height of 20 is 7. A pane has one layout that
            // scrolls, so there the scroll is added instead.
            const int32_t y = m_pane ? point.y - piece.top + vertical : (point.y - piece.top) % height;
            for (size_t i = 0; i < m_rowRules.size(); ++i) {
                const RuleLine& rule = m_rowRules[i];
                if ((rule.bandMask & RowBandRows) != 0 && std::abs(y - rule.position) <= RuleHitDistance) {
                    m_draggedRowRule = static_cast<int32_t>(i) + 1;
                    SetCursorShape(SplitterCursorVertical);
                    return;
                }
            }
        }
        // Leaving the loop rather than returning hands the point to the base class below.
        if (kind == RowBandRows && !m_pane && !m_cellEntry)
            break; // the rows are the list's
        UpdateCellCursor(cursor, kind, vertical, piece, point);
        return;
    }
    ListFieldBase::UpdateCursor(point);
}

// Finds the cell under the point and lets it set its own cursor. The callback returns the child it
// asked, so a null result means no cell answered and the arrow is used.
void RepeatingRowField::UpdateCellCursor(const ViewCursor& cursor, int32_t kind, int32_t vertical, Rect piece,
                                         Point point) {
    auto ask = [&](VisualObject& child) {
        child.UpdateCursor(point);
        return &child;
    };
    VisualObject* found = nullptr;
    if (m_pane || kind != RowBandRows) {
        found = AskChildAt(cursor, m_pane ? RowBandRows : kind, 0, point, nullptr, ask);
    } else {
        // The line under the point, as the hit test finds it.
        const int32_t topLine = std::max(1, vertical);
        const int32_t line = topLine + (point.y - piece.top) / RowHeight();
        if (line <= ListFieldBase::LineCount()) {
            ScopedValue<int32_t> offset(m_rowOffset, topLine - line);
            found = AskChildAt(cursor, RowBandRows, line, point,
                               line == CurrentLine() ? m_cellChild : nullptr, ask);
        }
    }
    if (found == nullptr)
        SetCursorShape(CursorCode::Arrow);
}

// The order of the tests matters: an open combo list is dealt with first, then a rule under the
// mouse, then the cells, and what remains goes to the base class. Closing a list does not use up
// the press, which carries on through the later tests.
void RepeatingRowField::TrackMouse(int16_t phase, Point point, int32_t column, int32_t row, uint32_t keys,
                                   bool doubleClick, ActionResult& result) {
    if (m_fromClass && (phase == TrackPressed || phase == TrackPressedExtending)) {
        m_lastClickPoint = point;
        // A press outside a dropped combo cell closes its list; one inside
        // it is the combo's.
        PopupChildAtPoint(point);
    }
    if (m_fromClass && (m_draggedColumnRule != 0 || m_draggedRowRule != 0) &&
        (phase == TrackPressed || phase == TrackPressedExtending)) {
        ViewCursor cursor;
        int32_t horizontal = 0, vertical = 0;
        Rect piece;
        while (NextVisiblePiece(cursor, horizontal, vertical, piece))
            if (piece.ContainsPoint(point)) {
                DragRule(piece);
                break;
            }
        // The press counts as handled even when no piece holds the point, so it cannot also reach
        // a cell or the list.
        result.SetHandled();
        return;
    }
    const bool press = phase == TrackPressed || phase == TrackPressedExtending;
    if (m_fromClass && press && (m_cellEntry || m_pane)) {
        PressCell(point, keys, doubleClick, result);
        return;
    }
    ListFieldBase::TrackMouse(phase, point, column, row, keys, doubleClick, result);
}

// Turns a press into a queued event, or passes it to the focused cell. The result is marked
// handled at the start, so a press that hits nothing still goes no further.
void RepeatingRowField::PressCell(Point point, uint32_t keys, bool doubleClick, ActionResult& result) {
    result.SetHandled();
    SyncTopLine();
    // The cell under the point on the line under it; below the last line
    // nothing happens.
    if (FindTargetByUse(point, HitUse::Press) == nullptr)
        return;
    // The return value above only tells whether something was hit; the cell and its line are taken
    // from m_targetChild and m_targetLine.
    VisualObject* target = m_targetChild;
    if (target == nullptr || target == this)
        return;
    // The focused current cell takes a press inside it itself (a text
    // field selects with the mouse).
    if (target == m_cellChild && m_focusedChild == target &&
        (m_pane || !InRowsBand(target) || m_targetLine == CurrentLine())) {
        // The caller's result is already marked handled, so the cell's own answer is dropped.
        ActionResult ignored;
        target->ModalTrackingLoop(doubleClick ? TrackingModeDoublePress : TrackingModePress, point, keys,
                                  ignored);
        return;
    }
    // The event takes one of two forms: when CellChild is the field itself the click is the main
    // code, otherwise it travels as the subtype of the other code.
    const bool fieldCurrent = CellChild() == this;
    auto event = std::make_unique<EventObject>(fieldCurrent ? EventClickOnRowCell : EventRelabelled72, 0,
                                               keys, nullptr, nullptr);
    if (!fieldCurrent)
        event->SetSubType(EventClickOnRowCell);
    event->SetTarget(target, true);
    event->SetPoint(point);
    event->SetExtra(m_pane ? 0 : m_targetLine);
    // The queue takes ownership of the event; without a main queue it is simply destroyed here.
    if (ActionQueue* main = QueueEntry(QueueEntryMain))
        main->Append(std::move(event));
}

// Lays a splitter bar over the rule, tracks it within limits and passes the distance on. The
// limits are distances from the rule's present position, not coordinates, which is why
// rule.position is subtracted from both.
void RepeatingRowField::DragRule(Rect piece) {
    const bool column = m_draggedColumnRule != 0;
    const int32_t number = column ? m_draggedColumnRule : m_draggedRowRule;
    const std::vector<RuleLine>& rules = column ? m_columnRules : m_rowRules;
    if (number < 1 || number > static_cast<int32_t>(rules.size()))
        return;
    const size_t index = static_cast<size_t>(number - 1);
    const RuleLine& rule = rules[index];
    Rect bar = piece;
    int16_t smallest = 0, largest = 0;
    if (column) {
        const bool frozen = index == 0 && m_frozenFirstColumn;
        const int32_t shift = piece.left - (frozen ? 0 : m_horizontalPosition);
        bar.left = Small(shift + rule.position);
        // A rule with a pen width of 0 still gets a bar one unit wide.
        bar.right = Small(bar.left + std::max<int16_t>(1, rule.pen.width));
        // Between the rule before (never left of a frozen first rule) and
        // the next rule drawn in the heading band, or the piece's edge.
        int32_t low = index > 0 ? rules[index - 1].position : 0;
        if (m_frozenFirstColumn && index > 0)
            low = std::max<int32_t>(low, rules.front().position);
        // The piece's right edge is converted to the unscrolled coordinates of the rules. With
        // piece.left 10 and a scroll of 30 the shift is -20, so a right edge at 310 becomes 330.
        int32_t high = piece.right - shift;
        for (size_t i = index + 1; i < rules.size(); ++i)
            if ((rules[i].bandMask & RowBandHeading) != 0) {
                high = rules[i].position;
                break;
            }
        // With neighbours at 50 and 200 and the rule at 80, the distance may run from 50 + 4 - 80
        // = -26 to 200 - 4 - 80 = 116.
        smallest = Small(low + RuleDragMargin - rule.position);
        largest = Small(high - RuleDragMargin - rule.position);
    } else {
        const int32_t height = RowHeight();
        const int32_t rowTop = m_pane ? piece.top : piece.top + (CurrentLine() - m_firstLine) * height;
        bar.top = Small(rowTop + rule.position);
        bar.bottom = Small(bar.top + std::max<int16_t>(1, rule.pen.height));
        int32_t low = 0;
        for (size_t i = index; i-- > 0;)
            if ((rules[i].bandMask & RowBandRows) != 0) {
                low = rules[i].position;
                break;
            }
        // Outside pane mode the last rule has no lower neighbour to stop at, since the row itself
        // grows with it.
        int32_t high = m_pane ? piece.bottom - piece.top : std::numeric_limits<int16_t>::max();
        if (index + 1 < rules.size() && (rules[index + 1].bandMask & RowBandRows) != 0)
            high = rules[index + 1].position;
        smallest = Small(low + RuleDragMargin - rule.position);
        largest = Small(high - RuleDragMargin - rule.position);
    }
    SplitterBar splitter(RuleSplitterIdent, nullptr, bar, !column);
    splitter.m_parent = this;
    splitter.m_nativeWindow = m_nativeWindow;
    splitter.m_rect = bar;
    splitter.SetLimits(largest, smallest);
    const int16_t distance = splitter.Track();
    // The splitter is a local object, so its link to the field is cut before any return destroys
    // it.
    splitter.m_parent = nullptr;
    if (distance == 0)
        return;
    if (column)
        MoveColumnRule(number, distance);
    else
        MoveRowRule(number, distance);
}

// Shifts a group of rules, then fits the children and backgrounds to them. What the group pushes
// towards the next heading rule is taken from the column that rule bounds, so columns beyond it
// stay put.
void RepeatingRowField::MoveColumnRule(int32_t number, int16_t distance) {
    if (number < 1 || number > static_cast<int32_t>(m_columnRules.size()) || distance == 0)
        return;
    const auto k = static_cast<size_t>(number - 1);
    const int32_t bands = m_columnRules[k].bandMask & RowBandMaskBits;
    // The group that moves: the rule and those after it up to the next rule
    // drawn in the heading band.
    size_t end = m_columnRules.size();
    for (size_t i = k + 1; i < m_columnRules.size(); ++i)
        if ((m_columnRules[i].bandMask & RowBandHeading) != 0) {
            end = i;
            break;
        }
    for (size_t i = k; i < end; ++i)
        m_columnRules[i].position = Small(m_columnRules[i].position + distance);
    // An object by the index of the rule that bounds it on the right.
    auto change = [&](int32_t band, int16_t columnIndex, int16_t& move, int16_t& grow) {
        move = grow = 0;
        // Objects sharing no band with the dragged rule stay as they are, as do those with a
        // negative column index.
        if ((band & bands) == 0 || columnIndex < 0)
            return;
        const auto c = static_cast<size_t>(columnIndex);
        // Take k = 1, end = 3 and a distance of 10: column 1 grows by 10, column 2 moves by 10,
        // column 3 moves by 10 and narrows by 10, and column 4 is untouched. With no later heading
        // rule, end is the rule count and everything after k just moves.
        if (c == k) {
            grow = distance;
        } else if (c > k && (c < end || end == m_columnRules.size())) {
            move = distance;
        } else if (c == end && end < m_columnRules.size()) {
            move = distance;
            grow = static_cast<int16_t>(-distance);
        }
    };
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        ChildRules* rules = RulesOf(child);
        if (rules == nullptr)
            continue;
        int16_t move = 0, grow = 0;
        change(child->m_rowFlags & RowBandMaskBits, rules->column, move, grow);
        if (move == 0 && grow == 0)
            continue;
        Rect rect = child->m_requestedRect;
        rect.left = Small(rect.left + move);
        // The right edge takes both values, so in the narrowed column 10 - 10 leaves it in place
        // while the left edge moves.
        rect.right = Small(rect.right + move + grow);
        child->SetRect(rect);
    }
    for (BackgroundEntry& entry : m_background) {
        int16_t move = 0, grow = 0;
        change(entry.bandMask & RowBandMaskBits, entry.columnRule, move, grow);
        // A background keeps its growth apart in widthChange; its rectangle is only shifted.
        entry.rect.Offset(move, 0);
        entry.widthChange = Small(entry.widthChange + grow);
    }
    UpdateExtents();
    Invalidate(true, true);
}

// Unlike a column drag, no later rule stops the shift: each following rule of the rows band moves
// by the full distance, and nothing below shrinks to make room.
void RepeatingRowField::MoveRowRule(int32_t number, int16_t distance) {
    if (number < 1 || number > static_cast<int32_t>(m_rowRules.size()) || distance == 0)
        return;
    const auto k = static_cast<size_t>(number - 1);
    if ((m_rowRules[k].bandMask & RowBandRows) == 0)
        return;
    // The old position is kept because the loop below changes it, while the objects are still
    // compared in their old places. With the rule at 30, an object whose top is 30 moves, and one
    // with top 10 bounded by this rule grows at the bottom.
    const int16_t at = m_rowRules[k].position;
    if (!m_pane) {
        // The rows grow or shrink with the rule, and the step with them.
        m_rowEnd = Small(m_rowEnd + distance);
        SetRangeForMode();
    }
    for (size_t i = k; i < m_rowRules.size(); ++i)
        if ((m_rowRules[i].bandMask & RowBandRows) != 0)
            m_rowRules[i].position = Small(m_rowRules[i].position + distance);
    for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
        ChildRules* rules = RulesOf(child);
        if (rules == nullptr || (child->m_rowFlags & RowBandRows) == 0)
            continue;
        Rect rect = child->m_requestedRect;
        if (rect.top >= at)
            rect.Offset(0, distance);
        else if (rules->row == static_cast<int16_t>(k))
            rect.bottom = Small(rect.bottom + distance);
        else
            continue;
        child->SetRect(rect);
    }
    for (BackgroundEntry& entry : m_background) {
        if ((entry.bandMask & RowBandRows) == 0)
            continue;
        if (entry.rect.top >= at)
            entry.rect.Offset(0, distance);
        else if (entry.rowRule == static_cast<int16_t>(k))
            entry.heightChange = Small(entry.heightChange + distance);
    }
    UpdateExtents();
    Invalidate(true, true);
}
