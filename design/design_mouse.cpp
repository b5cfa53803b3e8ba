// The mouse and the keys on the layout design window (LayoutEditorWindow,
// design/layout_editor_window.h): a press selects, or takes a handle, or
// starts a band; moving drags; the release moves, resizes, makes the tool's
// object or selects by the band. Arrow keys move or size the selection,
// Delete deletes it.
#include <algorithm>
#include <cstdlib>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"

namespace {

// A press on a selected object with Shift becomes a move past this.
constexpr int16_t ToggleReach = 3;

} // namespace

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

void LayoutEditorWindow::Press(Point point, bool extend, bool control) {
    ClassObjectIterator& it = *m_class;
    m_pressedObject = 0;
    m_dragMode = DragNone;
    m_dragStart = m_dragCurrent = point;
    m_constrain = false;
    m_extend = extend;
    // A handle of a selected object resizes it.
    int16_t index = 0, handle = 0;
    if (HitHandle(point, index, handle)) {
        m_pressedObject = index;
        m_pressedHandle = handle;
        m_constrain = control;
        m_dragMode = DragHandle;
        return;
    }
    if (FindObjectAt(point, index)) {
        m_pressedObject = index;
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
                m_dragMode = extend ? DragToggle : DragMove;
            }
            return;
        }
    }
    // A band: the rubber band of the pointer, the rectangle of a tool.
    if (!extend)
        SelectAllObjects(false, true);
    m_constrain = control && m_tool != ToolFieldAgain;
    m_dragMode = DragBand;
    if (m_snapMoves && m_tool != ToolFieldAgain) {
        Rect band = Rect::Make(point.x, point.y, point.x, point.y);
        SnapToGrid(band, m_tool == ToolLine, CornerWhole);
        m_dragStart = m_dragCurrent = Point{band.left, band.top};
    }
}

void LayoutEditorWindow::Move(Point point, bool shift) {
    if (m_dragMode == DragNone)
        return;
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
        point = Point{band.right, band.bottom};
    }
    if (m_dragMode == DragToggle) {
        if (std::abs(point.x - m_dragStart.x) > ToggleReach ||
            std::abs(point.y - m_dragStart.y) > ToggleReach) {
            m_dragMode = DragMove;
            m_dragCurrent = m_dragStart;
        }
        return;
    }
    m_dragCurrent = point;
}

void LayoutEditorWindow::Release(Point point, bool alt) {
    (void)alt;
    Move(point, false);
    int16_t mode = m_dragMode;
    m_dragMode = DragNone;
    ClassObjectIterator& it = *m_class;
    switch (mode) {
    case DragHandle:
        if (m_dragCurrent.Differs(m_dragStart))
            MoveSelection(m_dragStart, m_dragCurrent, m_pressedHandle, m_constrain, m_snapSizes, false);
        break;
    case DragMove:
        if (m_dragCurrent.Differs(m_dragStart))
            MoveSelectionBy(m_dragStart, m_dragCurrent, m_snapMoves, false);
        break;
    case DragBand: {
        if (m_tool == ToolFieldAgain) {
            SelectInRectangle(Rect::Make(m_dragStart.x, m_dragStart.y, m_dragCurrent.x, m_dragCurrent.y),
                              false);
            break;
        }
        SelectAllObjects(false, true);
        int16_t made = CreateObjectWithTool(m_tool, m_dragStart, m_dragCurrent);
        if (made != 0)
            SetObjectSelected(made, true, true);
        m_tool = ToolFieldAgain;
        break;
    }
    case DragToggle:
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
    if (grid) {
        step.x = static_cast<int16_t>(step.x * m_gridWidth);
        step.y = static_cast<int16_t>(step.y * m_gridHeight);
    }
    if (control)
        MoveSelection(Point{0, 0}, step, CornerBottomRight, false, m_snapSizes, false);
    else
        MoveSelectionBy(Point{0, 0}, step, m_snapMoves, false);
    return true;
}

void LayoutEditorWindow::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t keys, bool,
                                    ActionResult&) {
    // The class's pixels from the window's: the content starts at the inner
    // Rect, scrolled by the view.
    Point origin{m_innerRect.left, m_innerRect.top};
    if (ScrollView* view = FirstScrollView()) {
        origin.x = static_cast<int16_t>(view->m_rect.left -
                                        std::max<int16_t>(1, m_horizontalStep) * view->m_offset[0]);
        origin.y =
            static_cast<int16_t>(view->m_rect.top - std::max<int16_t>(1, m_verticalStep) * view->m_offset[1]);
    }
    Point at{static_cast<int16_t>(point.x - origin.x), static_cast<int16_t>(point.y - origin.y)};
    switch (phase) {
    case TrackPressed:
    case TrackPressedExtending:
        Press(at, phase == TrackPressedExtending || (keys & KeyShiftBit) != 0, (keys & KeyControlBit) != 0);
        break;
    case TrackMovedInside:
    case TrackMovedOutside:
        Move(at, (keys & KeyShiftBit) != 0);
        break;
    case TrackReleasedInside:
    case TrackReleasedOutside:
        Release(at, (keys & KeyAltBit) != 0);
        break;
    default:
        break;
    }
}
