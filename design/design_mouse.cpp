// The mouse and the keys on the layout design window (LayoutEditorWindow,
// design/layout_editor_window.h): a press selects, or takes a handle, or
// starts a band; moving drags; the release moves, resizes, makes the tool's
// object or selects by the band. Arrow keys move or size the selection,
// Delete deletes it.
#include <algorithm>
#include <cstdlib>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "fields/text_edit_control.h"
#include "library/store/drawing_specs.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/class_properties.h"

namespace {

// A press on a selected object with Shift becomes a move past this.
constexpr int16_t ToggleReach = 3;

// The rectangle with the corner of the handle (4: all of it) moved.
Rect MovedByHandle(Rect rect, int16_t handle, int16_t dx, int16_t dy) {
    bool left = handle == CornerTopLeft || handle == CornerBottomLeft || handle == CornerWhole;
    bool right = handle == CornerTopRight || handle == CornerBottomRight || handle == CornerWhole;
    bool top = handle == CornerTopLeft || handle == CornerTopRight || handle == CornerWhole;
    bool bottom = handle == CornerBottomLeft || handle == CornerBottomRight || handle == CornerWhole;
    // A corner handle moves its two edges and the opposite corner stays: 10, 10, 50, 30 with the
    // bottom-right handle moved by 5, -3 becomes 10, 10, 55, 27. Edges dragged past each other
    // come back swapped, so callers that need a frame normalize it.
    if (left)
        rect.left = static_cast<int16_t>(rect.left + dx);
    if (right)
        rect.right = static_cast<int16_t>(rect.right + dx);
    if (top)
        rect.top = static_cast<int16_t>(rect.top + dy);
    if (bottom)
        rect.bottom = static_cast<int16_t>(rect.bottom + dy);
    return rect;
}

// Where the class's pixel 0, 0 lies in a visible piece of the window.
Point OriginOfPiece(const VisualObject& owner, int32_t horizontal, int32_t vertical, Rect piece) {
    // The scroll position is counted in steps, and a step below 1 counts as 1. A piece at left 20
    // that shows position 5 with a step of 8 puts pixel 0 at 20 - 40 = -20.
    if (owner.FirstScrollView() != nullptr)
        return Point{
            static_cast<int16_t>(piece.left - std::max<int16_t>(1, owner.m_horizontalStep) * horizontal),
            static_cast<int16_t>(piece.top - std::max<int16_t>(1, owner.m_verticalStep) * vertical)};
    return Point{static_cast<int16_t>(piece.left - owner.m_rect.left),
                 static_cast<int16_t>(piece.top - owner.m_rect.top)};
}

} // namespace

// Works out the outlines for a pointer position and draws nothing. UpdateDragFeedback calls it for
// the old and the new position, so the same drag state and point must give the same outlines, or
// the old ones would not be erased exactly.
void LayoutEditorWindow::OutlinesAt(Point point, std::vector<Rect>& frames, std::vector<Rect>& lines) {
    ClassObjectIterator& it = *m_class;
    auto dx = static_cast<int16_t>(point.x - m_dragStart.x);
    auto dy = static_cast<int16_t>(point.y - m_dragStart.y);
    if (m_dragMode == DragBand || m_dragMode == DragHeld) {
        Rect band = Rect::Make(m_dragStart.x, m_dragStart.y, point.x, point.y);
        // A line keeps its direction from the press to the pointer. A frame has its corners put in
        // order, because InvertFrame skips a negative width or height.
        if (m_tool == ToolLine) {
            lines.push_back(band);
        } else {
            band.Normalize();
            frames.push_back(band);
        }
        return;
    }
    if (m_dragMode == DragClassArea) {
        Rect classRect{}, area{}, grip{};
        ClassDefinition::GetWindowRect(it, classRect);
        GetClassAreaRects(classRect, area, grip);
        area.right = static_cast<int16_t>(area.right + dx);
        area.bottom = static_cast<int16_t>(area.bottom + dy);
        frames.push_back(area);
        return;
    }
    if (m_dragMode != DragHandle && m_dragMode != DragMove)
        return;
    // The walk uses the window's shared iterator, so its place is kept here and sought again at
    // the end.
    int16_t current = it.CurrentIndex();
    it.SeekIndex(0);
    while (it.Next(true)) {
        // Section markers are never sized; a moved one goes up or down only.
        if (it.IsType32() && m_dragMode == DragHandle)
            continue;
        if (it.IsPositionLocked() && !(m_dragMode == DragMove && m_moveLocked))
            continue;
        Rect rect{};
        it.GetRectangle(rect);
        bool line = it.IsType22();
        Rect moved{};
        if (m_dragMode == DragHandle) {
            // The handle pressed on one object sizes all the selected ones by the same distance.
            // Holding to the axis goes before snapping to the grid; the two are not combined.
            moved = MovedByHandle(rect, m_pressedHandle, dx, dy);
            if (m_constrain)
                ConstrainToAxis(moved, line, m_pressedHandle);
            else if (m_snapSizes)
                SnapToGrid(moved, line, m_pressedHandle);
        } else {
            moved = MovedByHandle(rect, CornerWhole, it.IsType32() ? 0 : dx, dy);
            if (m_snapMoves)
                SnapToGrid(moved, line, CornerWhole);
        }
        if (line) {
            lines.push_back(moved);
        } else {
            moved.Normalize();
            frames.push_back(moved);
        }
    }
    it.SeekIndex(current);
}

// Inverting undoes itself: the first call shows the frame and a second call with the same values
// removes it. The right and bottom edges lie just outside the frame, as in the rectangles of its
// strips.
void LayoutEditorWindow::InvertFrame(Rect frame, Rect piece) {
    // Each strip is cut to the piece it shows in.
    auto invert = [this, piece](Rect strip) {
        if (strip.Intersect(piece))
            m_port.InvertRect(strip);
    };
    // A one-pixel frame, each pixel inverted once: the top and the bottom
    // rows, then the sides between them.
    int16_t width = static_cast<int16_t>(frame.right - frame.left);
    int16_t height = static_cast<int16_t>(frame.bottom - frame.top);
    if (width <= 0 || height <= 0)
        return;
    invert(Rect::Make(frame.left, frame.top, frame.right, frame.top + 1));
    if (height > 1)
        invert(Rect::Make(frame.left, frame.bottom - 1, frame.right, frame.bottom));
    // A pixel inverted twice would vanish, so the sides leave out both corner rows. A frame 1 wide
    // and 5 high gets its top pixel, its bottom pixel and one strip of 3 between them, and no
    // right side.
    if (height > 2) {
        invert(Rect::Make(frame.left, frame.top + 1, frame.left + 1, frame.bottom - 1));
        if (width > 1)
            invert(Rect::Make(frame.right - 1, frame.top + 1, frame.right, frame.bottom - 1));
    }
}

void LayoutEditorWindow::SetHeldFrame(bool held, bool redraw) {
    // Asking for the state it already has does nothing, which lets Press call this at each press.
    if (held == (m_dragMode == DragHeld))
        return;
    if (held) {
        // The mode is set before the drawing, because OutlinesAt gives a band only in the band and
        // held modes.
        m_dragMode = DragHeld;
        if (redraw)
            UpdateDragFeedback(false, m_dragCurrent);
        Note("design menu: line 2517 enabled");
        return;
    }
    // Here the frame is inverted away while the mode is still DragHeld; with DragNone set first
    // there would be no outline to erase and it would stay on screen.
    if (redraw)
        UpdateDragFeedback(false, m_dragCurrent);
    m_dragMode = DragNone;
    Note("design menu: line 2517 disabled");
}

bool LayoutEditorWindow::GetHeldFrame(Rect& frame) const {
    if (m_dragMode != DragHeld)
        return false;
    frame = Rect::Make(m_dragStart.x, m_dragStart.y, m_dragCurrent.x, m_dragCurrent.y);
    frame.Normalize();
    return true;
}

void LayoutEditorWindow::InvertOutlines(const std::vector<Rect>& frames, const std::vector<Rect>& lines) {
    if (frames.empty() && lines.empty())
        return;
    PenSpec pen{};
    pen.SetSolid(1);
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (NextVisiblePiece(cursor, horizontal, vertical, piece)) {
        Point origin = OriginOfPiece(*this, horizontal, vertical, piece);
        // Each frame is a copy taken by value, so the shift to this piece does not add up when the
        // window shows in several pieces.
        for (Rect frame : frames) {
            frame.Offset(origin.x, origin.y);
            InvertFrame(frame, piece);
        }
        for (Rect line : lines) {
            line.Offset(origin.x, origin.y);
            // Black drawn with not-xor inverts the pixels under the line, so a second drawing of
            // the same line removes it, as with the frames.
            m_port.DrawLine(line.left, line.top, line.right, line.bottom, Black, pen, RasterNotXor);
        }
    }
}

// Without adjustOld the outlines at the point are inverted once, which shows them at the start of
// a drag and erases them at its end. With it the outlines at m_dragCurrent are replaced by those
// at the point, so m_dragCurrent must still hold the old position. Equal outlines, common while
// snapping, are left alone and do not flicker.
void LayoutEditorWindow::UpdateDragFeedback(bool adjustOld, Point point) {
    std::vector<Rect> frames, lines;
    OutlinesAt(point, frames, lines);
    if (adjustOld) {
        std::vector<Rect> oldFrames, oldLines;
        OutlinesAt(m_dragCurrent, oldFrames, oldLines);
        auto same = [](const std::vector<Rect>& a, const std::vector<Rect>& b) {
            if (a.size() != b.size())
                return false;
            for (size_t n = 0; n < a.size(); ++n)
                if (a[n].Differs(b[n]))
                    return false;
            return true;
        };
        if (same(frames, oldFrames) && same(lines, oldLines))
            return;
        InvertOutlines(oldFrames, oldLines);
    }
    InvertOutlines(frames, lines);
}

// Goes backwards through the selected objects, so where handles overlap the later object wins. The
// handle's place in the array is the corner number that MovedByHandle takes.
bool LayoutEditorWindow::HitHandle(Point point, int16_t& index, int16_t& handle) {
    ClassObjectIterator& it = *m_class;
    it.SeekIndex(0);
    while (it.Previous(true)) {
        Rect handles[4];
        it.GetSelectionHandles(handles);
        for (int16_t n = 0; n < 4; ++n)
            if (!handles[n].IsEmpty() && point.x >= handles[n].left && point.x < handles[n].right &&
                point.y >= handles[n].top && point.y < handles[n].bottom) {
                index = it.CurrentIndex();
                handle = n;
                return true;
            }
    }
    return false;
}

// The nearest object wins, and a distance of 0 ends the search at once. Going backwards, an equal
// distance does not replace the one found: with distances 3, 2 and 2 the second is kept, the later
// one in the list. Objects inside a container are not found.
bool LayoutEditorWindow::FindObjectAt(Point point, int16_t& index) {
    ClassObjectIterator& it = *m_class;
    index = 0;
    int16_t best = INT16_MAX;
    it.SeekIndex(0);
    while (it.Previous()) {
        if (it.GetContainerNumber() > 0)
            continue;
        int16_t distance = 0;
        if (!it.HitTestObject(point, distance) || distance >= best)
            continue;
        best = distance;
        index = it.CurrentIndex();
        if (distance == 0)
            break;
    }
    return index != 0;
}

// The tests go in a fixed order, and the first that fits takes the press: the text being edited, a
// double click, a handle, the area's grip, an object, and last a band. Handles come before objects
// since they may lie over another object.
void LayoutEditorWindow::Press(Point point, bool extend, bool control, bool doubleClick) {
    ClassObjectIterator& it = *m_class;
    // A press lets the held frame go.
    SetHeldFrame(false, true);
    m_fullWidthBand = false;
    // A press beside the text being edited ends its editing first; a text
    // that does not compile keeps it (the press does nothing else).
    if (m_inPlaceEditor != nullptr) {
        Rect editing = m_inPlaceEditor->m_rect;
        // The editor's rectangle is in window pixels and the point in the class's, so the content
        // origin is taken off before they are compared.
        Point origin = ContentOrigin();
        editing.Offset(static_cast<int16_t>(-origin.x), static_cast<int16_t>(-origin.y));
        if (editing.ContainsPoint(point) || !SwitchInPlaceTextEdit(0, true, false))
            return;
    }
    m_pressedObject = 0;
    m_dragMode = DragNone;
    m_dragStart = m_dragCurrent = point;
    m_constrain = false;
    m_extend = extend;
    int16_t index = 0, handle = 0;
    // A double click on an object (not one locked or grouped) selects it
    // alone; a text object's text is then edited in place.
    if (doubleClick && FindObjectAt(point, index)) {
        it.SeekIndex(index);
        if (it.IsPositionLocked() || it.GetColumn(ObjectColumnGroup) != 0)
            return;
        SelectAllObjects(false, true);
        SetObjectSelected(index, true, true);
        Note("focus: " + std::to_string(index));
        if (it.SeekIndex(index) && (it.IsType16() || it.IsField() || it.IsType32()))
            SwitchInPlaceTextEdit(index, false, true);
        return;
    }
    // A handle of a selected object resizes it.
    if (HitHandle(point, index, handle)) {
        m_pressedObject = index;
        m_pressedHandle = handle;
        m_constrain = control;
        m_dragMode = DragHandle;
        // This first inversion shows the outline. Move then replaces it and Release inverts it a
        // last time, so a drag that shows an outline needs all three to leave the screen as it
        // was.
        UpdateDragFeedback(false, m_dragCurrent);
        return;
    }
    // The sizing grip of a window class's area (a class that keeps no
    // window rectangle yet shows no area).
    if (!m_reportDesign) {
        Rect classRect{}, area{}, grip{};
        ClassDefinition::GetWindowRect(it, classRect);
        GetClassAreaRects(classRect, area, grip);
        if (!classRect.IsEmpty() && grip.ContainsPoint(point)) {
            m_dragMode = DragClassArea;
            UpdateDragFeedback(false, m_dragCurrent);
            return;
        }
    }
    if (FindObjectAt(point, index)) {
        m_pressedObject = index;
        it.SeekIndex(index);
        // The text tool on a text object edits its text, the field tools on
        // a field (or on a report's section marker) edit it in place.
        bool edits = (m_tool == ToolText && it.IsType16()) || (m_tool == ToolField && it.IsField()) ||
                     (m_tool == ToolSection && (m_reportDesign ? it.IsType32() : it.IsField()));
        if (edits) {
            SelectAllObjects(false, true);
            SetObjectSelected(index, true, true);
            SwitchInPlaceTextEdit(index, false, true);
            if (m_tool == ToolSection && m_reportDesign)
                m_tool = ToolFieldAgain;
            return;
        }
        // ToolFieldAgain acts as the pointer: only with it does a press select or drag an object,
        // and Release goes back to it after a tool's band.
        if (m_tool != ToolFieldAgain) {
            // Another tool over an object draws from here.
        } else {
            it.SeekIndex(index);
            if (!it.IsMarked()) {
                if (!extend)
                    SelectAllObjects(false, true);
                it.SeekIndex(index);
                int32_t group = it.GetColumn(ObjectColumnGroup);
                if (group != 0) {
                    SelectGroup(group, true, index);
                } else {
                    SetObjectSelected(index, true, true);
                    Note("focus: " + std::to_string(index));
                }
                m_dragMode = DragMove;
            } else {
                // An extending press on a selected object is undecided: released near its start it
                // deselects the object, and dragged further it becomes a move. Without extend the
                // whole selection is kept and moves together.
                m_dragMode = extend ? DragToggle : DragMove;
            }
            // Set only for a press on a report's section marker. OutlinesAt then shows locked
            // objects as moving too, and Release lets them move.
            m_moveLocked = m_reportDesign && it.SeekIndex(index) && it.IsType32();
            if (m_dragMode == DragMove)
                UpdateDragFeedback(false, m_dragCurrent);
            return;
        }
    }
    // A band: the rubber band of the pointer, the rectangle of a tool.
    if (!extend)
        SelectAllObjects(false, true);
    // Control has two uses here: with a drawing tool it holds the band to an axis, and with the
    // pointer in a report design it makes a band across the full report width.
    m_constrain = control && m_tool != ToolFieldAgain;
    m_fullWidthBand = control && m_tool == ToolFieldAgain && m_reportDesign;
    m_dragMode = DragBand;
    if (m_fullWidthBand) {
        Rect band = Rect::Make(point.x, point.y, point.x, point.y);
        GetReportAreaRectangle(band);
        m_dragStart = Point{band.left, band.top};
        m_dragCurrent = Point{band.right, band.bottom};
    } else if (m_snapMoves && m_tool != ToolFieldAgain) {
        Rect band = Rect::Make(point.x, point.y, point.x, point.y);
        SnapToGrid(band, m_tool == ToolLine, CornerWhole);
        m_dragStart = m_dragCurrent = Point{band.left, band.top};
    }
    UpdateDragFeedback(false, m_dragCurrent);
}

void LayoutEditorWindow::Move(Point point, bool shift) {
    if (m_dragMode == DragNone || m_dragMode == DragHeld)
        return;
    // The smaller distance is dropped: a pointer 12 across and 5 down moves 12 across only. When
    // both are equal the move stays horizontal.
    if ((m_dragMode == DragHandle || m_dragMode == DragMove) && shift) {
        // The main axis of the move only.
        if (std::abs(point.x - m_dragStart.x) < std::abs(point.y - m_dragStart.y))
            point.x = m_dragStart.x;
        else
            point.y = m_dragStart.y;
    }
    if (m_dragMode == DragBand && m_tool != ToolFieldAgain) {
        Rect band = Rect::Make(m_dragStart.x, m_dragStart.y, point.x, point.y);
        if (m_snapSizes)
            SnapToGrid(band, m_tool == ToolLine, CornerBottomRight);
        else if (m_constrain)
            ConstrainToAxis(band, m_tool == ToolLine, CornerBottomRight);
        // The adjusted corner takes the pointer's place, so m_dragCurrent and the object later
        // made from it match the outline shown.
        point = Point{band.right, band.bottom};
    } else if (m_dragMode == DragBand && m_fullWidthBand) {
        Rect band = Rect::Make(m_dragStart.x, m_dragStart.y, point.x, point.y);
        GetReportAreaRectangle(band);
        point = Point{band.right, band.bottom};
    }
    if (m_dragMode == DragToggle) {
        // A reach of 3 pixels still counts as a click and 4 starts the move. The first outline is
        // drawn at the start position, since none was on screen yet; the next call carries it to
        // the pointer.
        if (std::abs(point.x - m_dragStart.x) > ToggleReach ||
            std::abs(point.y - m_dragStart.y) > ToggleReach) {
            m_dragMode = DragMove;
            m_dragCurrent = m_dragStart;
            UpdateDragFeedback(false, m_dragCurrent);
        }
        return;
    }
    // The old outline is worked out from m_dragCurrent, so the new position may be stored only
    // after this call.
    UpdateDragFeedback(true, point);
    m_dragCurrent = point;
}

void LayoutEditorWindow::Release(Point point, bool alt) {
    if (m_dragMode == DragHeld)
        return;
    Move(point, false);
    // The outline goes before the objects change; a full-width band stays
    // on screen as the held frame.
    if (m_dragMode == DragHandle || m_dragMode == DragMove || (m_dragMode == DragBand && !m_fullWidthBand) ||
        m_dragMode == DragClassArea)
        UpdateDragFeedback(false, m_dragCurrent);
    int16_t mode = m_dragMode;
    // Cleared before the objects change, so the code called below finds no drag going on. It must
    // also come before SetHeldFrame, which sets DragHeld and would otherwise lose it again.
    m_dragMode = DragNone;
    ClassObjectIterator& it = *m_class;
    switch (mode) {
    case DragHandle:
        if (m_dragCurrent.Differs(m_dragStart))
            MoveSelection(m_dragStart, m_dragCurrent, m_pressedHandle, m_constrain, m_snapSizes, false);
        break;
    case DragMove:
        // With Alt the selection is copied to where it was dragged.
        if (m_dragCurrent.Differs(m_dragStart)) {
            // A report's section marker dragged alone takes the objects
            // below it along, by whole lines.
            if (alt)
                DuplicateSelection(m_dragStart, m_dragCurrent, m_snapMoves);
            else if (m_reportDesign && GetSingleSelectedObject(it) && it.IsType32()) {
                // The section's objects follow its marker, locked ones too.
                ScopedValue<bool> locked(m_allowLockedMoves, m_allowLockedMoves || m_moveLocked);
                // The current index is the marker's, because GetSingleSelectedObject leaves the
                // iterator on the object it finds; a seek between that test and this call would
                // move another object.
                MoveObjectAndFollowing(m_dragStart, m_dragCurrent, it.CurrentIndex());
            } else
                MoveSelectionBy(m_dragStart, m_dragCurrent, m_snapMoves, false);
        }
        break;
    case DragBand: {
        if (m_tool == ToolFieldAgain) {
            // No redraw is asked for, since the band was left on screen above; inverting it here
            // would erase it.
            if (m_fullWidthBand)
                SetHeldFrame(true, false);
            SelectInRectangle(Rect::Make(m_dragStart.x, m_dragStart.y, m_dragCurrent.x, m_dragCurrent.y),
                              m_fullWidthBand);
            break;
        }
        SelectAllObjects(false, true);
        int16_t made = CreateObjectWithTool(m_tool, m_dragStart, m_dragCurrent);
        if (made != 0) {
            SetObjectSelected(made, true, true);
            // A new text object is typed at once.
            if (it.SeekIndex(made) && it.IsType16())
                SwitchInPlaceTextEdit(made, false, true);
        }
        m_tool = ToolFieldAgain;
        break;
    }
    case DragClassArea:
        if (m_dragCurrent.Differs(m_dragStart)) {
            // The area's bottom-right follows the pointer; the objects
            // anchored to its edges follow the area.
            auto dx = static_cast<int16_t>(m_dragCurrent.x - m_dragStart.x);
            auto dy = static_cast<int16_t>(m_dragCurrent.y - m_dragStart.y);
            Rect classRect{};
            ClassDefinition::GetWindowRect(it, classRect);
            Point leftTop{classRect.left, classRect.top};
            Point rightBottom{static_cast<int16_t>(classRect.right + dx),
                              static_cast<int16_t>(classRect.bottom + dy)};
            // The top-left corner is stored as it was, so only the size changes. This comes before
            // the anchored objects are moved by the same dx and dy.
            ClassDefinition::SetWindowRect(it, leftTop.Packed(), rightBottom.Packed());
            Invalidate(true, false);
            ResizeAnchoredObjects(dx, dy);
        }
        break;
    case DragToggle:
        // The press never became a move, so the object is deselected now, with its whole group if
        // it has one.
        if (it.SeekIndex(m_pressedObject)) {
            int32_t group = it.GetColumn(ObjectColumnGroup);
            if (group != 0)
                SelectGroup(group, false, m_pressedObject);
            else
                SetObjectSelected(m_pressedObject, false, true);
        }
        break;
    default:
        break;
    }
}

// True only for an arrow key. The arrows must have neighbouring numbers from DesignKeyUp to
// DesignKeyRight, since the last branch takes whatever is left as the right arrow.
bool LayoutEditorWindow::HandleKey(int16_t key, bool control, bool alt) {
    if (key == DesignKeyDelete) {
        DeleteSelectedObjects();
        return false;
    }
    if (key < DesignKeyUp || key > DesignKeyRight)
        return false;
    Point step{0, 0};
    if (key == DesignKeyUp)
        step.y = -1;
    else if (key == DesignKeyDown)
        step.y = 1;
    else if (key == DesignKeyLeft)
        step.x = -1;
    else
        step.x = 1;
    bool grid = (control && m_snapSizes) || (!control && m_snapMoves) || alt;
    // On a grid of 8 by 4 the right arrow asks for a step of 8 pixels and the up arrow for 4;
    // otherwise a press is 1 pixel. Alt gives grid steps even with snapping off.
    if (grid) {
        step.x = static_cast<int16_t>(step.x * m_gridWidth);
        step.y = static_cast<int16_t>(step.y * m_gridHeight);
    }
    // Control sizes the selection by its bottom-right corners; without it the selection moves.
    // Only the difference of the two points matters, so the start is 0, 0.
    if (control)
        MoveSelection(Point{0, 0}, step, CornerBottomRight, false, m_snapSizes, false);
    else
        MoveSelectionBy(Point{0, 0}, step, m_snapMoves, false);
    return true;
}

void LayoutEditorWindow::HandleEvent(PendingAction& action, ActionResult& result) {
    // While a text is edited in place the keys are left to the base class, so Delete and the
    // arrows do not touch the objects. The kind is tested before the cast to EventObject.
    if (!result.IsSet() && action.Kind() == PendingActionEvent && m_inPlaceEditor == nullptr) {
        auto& event = static_cast<EventObject&>(action);
        KeyCode key{event.Value2()};
        if (event.Type() == EventKey && key.IsSpecial()) {
            int16_t number = key.KeyNumber();
            if ((number >= DesignKeyUp && number <= DesignKeyRight) || number == DesignKeyDelete) {
                HandleKey(number, key.HasControl(), key.HasAlt());
                result.SetHandled();
                return;
            }
        }
    }
    ClassEditorWindow::HandleEvent(action, result);
}

void LayoutEditorWindow::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys,
                                    bool doubleClick, ActionResult&) {
    // The class's pixels from the window's: the content starts at the inner
    // Rect, scrolled by the view.
    Point origin{m_innerRect.left, m_innerRect.top};
    if (ScrollView* view = FirstScrollView()) {
        // With the view at left 10, a step of 8 and an offset of 5 the origin is 10 - 40 = -30, so
        // the window's pixel 50 is the class's pixel 80.
        origin.x = static_cast<int16_t>(view->m_rect.left -
                                        std::max<int16_t>(1, m_horizontalStep) * view->m_offset[0]);
        origin.y =
            static_cast<int16_t>(view->m_rect.top - std::max<int16_t>(1, m_verticalStep) * view->m_offset[1]);
    }
    Point at{static_cast<int16_t>(point.x - origin.x), static_cast<int16_t>(point.y - origin.y)};
    switch (phase) {
    case TrackPressed:
    case TrackPressedExtending:
        Press(at, phase == TrackPressedExtending || (keys & KeyShiftBit) != 0, (keys & KeyControlBit) != 0,
              doubleClick);
        break;
    case TrackMovedInside:
    case TrackMovedOutside:
        // Movement outside the window is followed like movement inside, so a drag goes on past the
        // edge.
        Move(at, (keys & KeyShiftBit) != 0);
        break;
    case TrackReleasedInside:
    case TrackReleasedOutside:
        // Alt is read at the release, so it can still be pressed during the drag to turn a move
        // into a copy.
        Release(at, (keys & KeyAltBit) != 0);
        break;
    default:
        break;
    }
}
