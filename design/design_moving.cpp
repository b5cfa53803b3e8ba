// The moving, resizing and snapping of the design selection of the layout
// design window (LayoutEditorWindow, design/layout_editor_window.h).
#include <algorithm>
#include <cstdlib>

#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"

namespace {

// The lines of a report layout and the last one an object moves to.
constexpr int32_t ReportLineCount = 240;
// Lines count from 0, so the last line of a report is 239 and line moves stop one short of it.
constexpr int32_t LastMovableLine = 238;
// How often a move that snapping or a minimum size swallowed is tried
// again with a longer vector.
constexpr int MovePasses = 4;

// The vector added to the corner of a rectangle.
void AddToCorner(Rect& rect, Point vector, int16_t corner) {
    auto dx = vector.x, dy = vector.y;
    auto add = [](int16_t& value, int16_t by) { value = static_cast<int16_t>(value + by); };
    switch (corner) {
    case CornerTopLeft:
        add(rect.left, dx);
        add(rect.top, dy);
        break;
    case CornerTopRight:
        add(rect.right, dx);
        add(rect.top, dy);
        break;
    case CornerBottomLeft:
        add(rect.left, dx);
        add(rect.bottom, dy);
        break;
    case CornerBottomRight:
        add(rect.right, dx);
        add(rect.bottom, dy);
        break;
    // CornerWhole has no case of its own and ends up here: the rectangle shifts and keeps its
    // size.
    default:
        rect.Offset(dx, dy);
        break;
    }
}

} // namespace

int32_t LayoutEditorWindow::LineOfPixel(int32_t y) const {
    const int32_t dpi = ScreenValuesOfObjects().verticalDpi;
    // A line is 12 points: dpi / 6 pixels.
    int32_t line = (std::max(y - 1, 0) * 6) / std::max(dpi, 1);
    return std::clamp(line, 0, ReportLineCount - 1);
}

int32_t LayoutEditorWindow::PixelOfLine(int32_t line) const {
    const int32_t dpi = ScreenValuesOfObjects().verticalDpi;
    return (line * 12 * dpi + 36) / 72 + 1;
}

// Rounds the two edges that meet at the given corner and leaves the opposite ones, so a corner
// drag changes the size. In a window design the grid steps are pixels. In a report the horizontal
// step is in thousandths of an inch and the vertical step is the report line, so m_gridHeight
// plays no part there.
void LayoutEditorWindow::SnapToGrid(Rect& rect, bool exactEnd, int16_t corner) const {
    int32_t x = 0, y = 0;
    switch (corner) {
    case CornerTopRight:
        x = rect.right;
        y = rect.top;
        break;
    case CornerBottomLeft:
        x = rect.left;
        y = rect.bottom;
        break;
    case CornerBottomRight:
        x = rect.right;
        y = rect.bottom;
        break;
    default:
        x = rect.left;
        y = rect.top;
        break;
    }
    // The grid starts at 0 but object coordinates start at 1; the 1 comes back when the edges are
    // written.
    x -= 1;
    y -= 1;
    // To the nearest grid line, halves down.
    auto round = [](int32_t value, int32_t grid) {
        // A step of 0 or 1 leaves the value alone, which also keeps 0 out of the modulo. With a
        // step of 8, 12 goes down to 8 and 13 up to 16.
        if (grid <= 1)
            return value;
        int32_t rest = value % grid;
        // The remainder of a negative value is negative in C++; made positive, it rounds the same
        // way: -3 with a step of 8 has rest 5 and becomes 0.
        if (rest < 0)
            rest += grid;
        int32_t snapped = value - rest;
        if (rest > grid / 2)
            snapped += grid;
        return snapped;
    };
    if (!m_reportDesign) {
        x = round(x, m_gridWidth);
        y = round(y, m_gridHeight);
    } else {
        const int32_t dpi = std::max<int32_t>(ScreenValuesOfObjects().horizontalDpi, 1);
        // At 96 dpi x = 50 is 521 thousandths; a step of 125 makes that 500, which is pixel 48.
        // Both conversions add half the divisor to round.
        int32_t thousandths = (x * 1000 + dpi / 2) / dpi;
        thousandths = round(thousandths, m_gridWidth);
        x = (thousandths * dpi + 500) / 1000;
        int32_t line = LineOfPixel(y + 1);
        int32_t top = PixelOfLine(line) - 1;
        // The nearer line top wins, the upper one on a tie: at 96 dpi y = 8 goes to 0 and y = 9 to
        // 16. The last line has no next one to compare with.
        if (line < ReportLineCount - 1) {
            int32_t next = PixelOfLine(line + 1) - 1;
            if (std::abs(next - y) < std::abs(y - top))
                top = next;
        }
        y = top;
    }
    // A right or bottom edge lies one pixel further than a left or top edge on the same grid line,
    // unless exactEnd is set: x = 16 gives left 17 and right 18, or 17 when exact. MoveWithPasses
    // sets it for type 22 objects.
    const int32_t endExtra = exactEnd ? 1 : 2;
    switch (corner) {
    case CornerTopLeft:
        rect.left = static_cast<int16_t>(x + 1);
        rect.top = static_cast<int16_t>(y + 1);
        break;
    case CornerTopRight:
        rect.right = static_cast<int16_t>(x + endExtra);
        rect.top = static_cast<int16_t>(y + 1);
        break;
    case CornerBottomLeft:
        rect.left = static_cast<int16_t>(x + 1);
        rect.bottom = static_cast<int16_t>(y + endExtra);
        break;
    case CornerBottomRight:
        rect.right = static_cast<int16_t>(x + endExtra);
        rect.bottom = static_cast<int16_t>(y + endExtra);
        break;
    default:
        rect.Offset(static_cast<int16_t>(x + 1 - rect.left), static_cast<int16_t>(y + 1 - rect.top));
        break;
    }
}

// Raises the smaller of width and height to the larger, keeping its sign; 0 counts as positive.
// With axis set, a side under half the larger becomes 0 instead: 30 by -10 turns into 30 by 0,
// without axis into 30 by -30. The opposite corner stays in place.
void LayoutEditorWindow::ConstrainToAxis(Rect& drag, bool axis, int16_t corner) {
    int32_t dx = drag.right - drag.left;
    int32_t dy = drag.bottom - drag.top;
    int32_t larger = std::max(std::abs(dx), std::abs(dy));
    auto replace = [&](int32_t& smaller) {
        if (axis && std::abs(smaller) * 2 < larger)
            smaller = 0;
        else
            smaller = smaller < 0 ? -larger : larger;
    };
    if (std::abs(dx) < std::abs(dy))
        replace(dx);
    else
        replace(dy);
    // The moved corner from the opposite one.
    switch (corner) {
    case CornerTopLeft:
        drag.left = static_cast<int16_t>(drag.right - dx);
        drag.top = static_cast<int16_t>(drag.bottom - dy);
        break;
    case CornerTopRight:
        drag.right = static_cast<int16_t>(drag.left + dx);
        drag.top = static_cast<int16_t>(drag.bottom - dy);
        break;
    case CornerBottomLeft:
        drag.left = static_cast<int16_t>(drag.right - dx);
        drag.bottom = static_cast<int16_t>(drag.top + dy);
        break;
    default:
        drag.right = static_cast<int16_t>(drag.left + dx);
        drag.bottom = static_cast<int16_t>(drag.top + dy);
        break;
    }
}

// A failed seek or a locked position ends the call silently, so MoveWithPasses compares rectangles
// to learn whether the object moved.
void LayoutEditorWindow::MoveObjectTo(int16_t index, Rect rect, bool positionOnly) {
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index))
        return;
    if (it.IsPositionLocked() && !m_allowLockedMoves)
        return;
    // Invalidated before and after the change, so that both the old place and the new one are
    // repainted.
    it.InvalidateObjectArea();
    it.SetRectangle(rect, positionOnly);
    it.SeekIndex(index);
    it.InvalidateObjectArea();
    if (it.GetContainerNumber() > 0)
        Note("design item: moved " + std::to_string(index));
}

// Each pass starts from the original rectangle with a multiple of the vector, so steps do not add
// up. With a grid step of 8 and a left edge of 1, a vector of 3 snaps back to 1; the second pass
// tries 6 and lands on 9.
void LayoutEditorWindow::MoveWithPasses(int16_t index, Point vector, int16_t corner, bool constrain,
                                        bool snap, bool positionOnly) {
    ClassObjectIterator& it = *m_class;
    Rect start = RectangleOf(index);
    bool line = it.IsType22();
    for (int pass = 1; pass <= MovePasses; ++pass) {
        Rect wanted = start;
        Point step{static_cast<int16_t>(vector.x * pass), static_cast<int16_t>(vector.y * pass)};
        AddToCorner(wanted, step, corner);
        // Constraining wins over snapping: a constrained corner is not snapped as well. A whole
        // object has no opposite corner to hold on to, so it can still be snapped.
        if (constrain && corner != CornerWhole)
            ConstrainToAxis(wanted, false, corner);
        else if (snap)
            SnapToGrid(wanted, line, corner);
        // A movement that snapping swallowed is tried again with a longer
        // vector, as is one the object did not take.
        if (wanted.Equals(start))
            continue;
        MoveObjectTo(index, wanted, positionOnly);
        if (RectangleOf(index).Differs(start))
            return;
    }
}

void LayoutEditorWindow::MoveSelection(Point from, Point to, int16_t corner, bool constrain, bool snap,
                                       bool lineMove) {
    if (from.Equals(to) && !constrain && !snap)
        return;
    // The indexes are gathered first because moving an object seeks with this same iterator and
    // would upset the walk.
    ClassObjectIterator& it = *m_class;
    std::vector<int16_t> selected;
    it.SeekIndex(0);
    while (it.Next(true))
        if (!it.IsPositionLocked() && !it.IsType32())
            selected.push_back(it.CurrentIndex());
    for (int16_t index : selected) {
        Point vector{static_cast<int16_t>(to.x - from.x), static_cast<int16_t>(to.y - from.y)};
        if (lineMove && m_reportDesign && it.SeekIndex(index)) {
            int32_t line = it.ReportLineOffset(false);
            int32_t target = std::clamp(line + LineOfPixel(to.y) - LineOfPixel(from.y), 0, LastMovableLine);
            vector.y = static_cast<int16_t>(PixelOfLine(target) - PixelOfLine(line));
        }
        MoveWithPasses(index, vector, corner, constrain, snap, false);
    }
}

void LayoutEditorWindow::MoveObjectBy(int16_t index, Point vector, bool lineMove, bool snap, bool& moved) {
    moved = false;
    ClassObjectIterator& it = *m_class;
    if (!it.SeekIndex(index) || it.IsPositionLocked())
        return;
    if (it.IsType32())
        vector.x = 0;
    if (lineMove && m_reportDesign) {
        int32_t line = it.ReportLineOffset(false);
        const int32_t dpi = std::max<int32_t>(ScreenValuesOfObjects().verticalDpi, 1);
        int32_t target = line + vector.y * 6 / dpi;
        if (target < 0)
            target = line;
        if (target > LastMovableLine)
            target = LastMovableLine;
        vector.y = static_cast<int16_t>(PixelOfLine(target) - PixelOfLine(line));
    }
    Rect before = RectangleOf(index);
    MoveWithPasses(index, vector, CornerWhole, false, snap, true);
    moved = RectangleOf(index).Differs(before);
    if (moved && it.SeekIndex(index) && it.GetContainerNumber() == 0 && it.IsField() &&
        !it.IsRepeatingRowField())
        DropIntoRepeatingRow(index);
}

// Repeating row fields move first, then the rest. Both lists are filled before the first move, so
// a field that DropIntoRepeatingRow handles on the way does not change lists.
void LayoutEditorWindow::MoveSelectionBy(Point from, Point to, bool snap, bool lineMove) {
    if (from.Equals(to) && !snap)
        return;
    ClassObjectIterator& it = *m_class;
    std::vector<int16_t> rows, others;
    it.SeekIndex(0);
    while (it.Next(true))
        (it.IsRepeatingRowField() ? rows : others).push_back(it.CurrentIndex());
    Point vector{static_cast<int16_t>(to.x - from.x), static_cast<int16_t>(to.y - from.y)};
    bool any = false;
    for (const auto* list : {&rows, &others})
        for (int16_t index : *list) {
            bool moved = false;
            MoveObjectBy(index, vector, lineMove, snap, moved);
            any = any || moved;
        }
    if (any && m_reportDesign)
        Note("object list: refreshed");
}

// Without a selection the result is the empty rectangle. The first object replaces it instead of
// being united with it, so the empty start cannot stretch the bounds.
void LayoutEditorWindow::GetSelectionBounds(Rect& out) {
    out.SetEmpty();
    ClassObjectIterator& it = *m_class;
    bool first = true;
    it.SeekIndex(0);
    while (it.Next(true)) {
        Rect rect{};
        it.GetRectangle(rect);
        rect.Normalize();
        if (first)
            out = rect;
        else
            out.Union(rect);
        first = false;
    }
}
