/*
 * Carries out the edits a user makes on a toolbar panel in design mode. A press selects the row
 * and then runs a loop that follows the mouse until the button comes up; where the press began and
 * where the pointer ends decide between resizing, moving and deleting. Rows count from 1, and 0
 * stands for no selection or no hit. An edit changes the item list first and then rebuilds the
 * panel at its present left edge. The editor window hears of selections, and of applying or
 * discarding, through OwnerOf.
 */
#include "windows/toolbar_design.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/user_dialogs.h"
#include "core/memory/scoped_value.h"
#include "core/text/cursor_shape.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

// The event codes of the default button, the cancel button and a close
// request.
constexpr int32_t CodeDefault = 6;
constexpr int32_t CodeCancel = 7;
constexpr int32_t CodeClose = 10;
constexpr int16_t BandThickness = 1;

// A panel without a part is measured as if it were docked at the top.
int16_t Side(const ToolbarPanel& panel) {
    return panel.CurrentPart() != nullptr ? panel.CurrentPart()->Side() : ToolbarSideTop;
}

ToolbarDesignOwner* OwnerOf(const ToolbarPanel& panel) {
    ToolbarPart* part = panel.CurrentPart();
    // The parent is looked up among the live objects before the cast, because dynamic_cast on a
    // destroyed object is undefined.
    if (part == nullptr || part->m_parent == nullptr || !VisualObject::IsVisualObject(part->m_parent))
        return nullptr;
    return dynamic_cast<ToolbarDesignOwner*>(part->m_parent);
}

// An object counts as inside itself, so a hit on the panel's own background is as good as one on
// its controls.
bool Inside(const VisualObject* object, const VisualObject* container) {
    for (; object != nullptr; object = object->m_parent)
        if (object == container)
            return true;
    return false;
}

// Whether the object under the pointer is the panel or lies inside it.
bool PointerOverPanel(const ToolbarPanel& panel) {
    VisualObject* under = nullptr;
    Point point{};
    DragState::FindTargetUnderMouse(under, point, false, false, true);
    return under != nullptr && Inside(under, &panel);
}

// The place before which an item goes for a point over row: after the row
// when the point is past its middle.
int32_t PlaceAt(int32_t row, Rect rect, Point point, int16_t side) {
    // Example: an item from left 10 to right 34 has its middle at 22, so over row 3 a point at x
    // 30 gives place 4, while x 20 or exactly 22 gives 3.
    bool past = IsVerticalToolbarSide(side) ? point.y > (rect.top + rect.bottom) / 2
                                            : point.x > (rect.left + rect.right) / 2;
    return past ? row + 1 : row;
}

Rect Grown(Rect rect) {
    rect.Inset(-1, -1);
    return rect;
}

} // namespace

int16_t ToolbarPanel::ShowingWidth() const {
    // Without a part there is no width to keep within, so the largest value lets the fit checks
    // pass.
    if (m_currentPart == nullptr)
        return INT16_MAX;
    Rect rect{};
    m_currentPart->GetRect(rect);
    return rect.Width();
}

void ToolbarPanel::SelectItem(int32_t row) {
    int16_t side = Side(*this);
    // The old and the new row are both invalidated, so that the old mark goes and the new one
    // appears; 0 and rows past the end are skipped.
    for (int32_t each : {m_selectedItem, row}) {
        if (each < 1 || each > m_items->RowCount())
            continue;
        Rect mark = m_items->GetItemRect(side, each);
        mark.top = m_rect.top;
        mark.bottom = static_cast<int16_t>(m_rect.top + SelectionMarkDepth);
        // PaintContents frames the item one pixel outside its rectangle, so the strip has to be
        // grown to cover the frame.
        m_port.InvalidateRect(Grown(Grown(mark)));
    }
    m_selectedItem = row;
    // The selection changes in either case; the owner is told only when the part's m_deferRuns is
    // zero.
    if (m_currentPart != nullptr && m_currentPart->m_deferRuns == 0)
        if (ToolbarDesignOwner* owner = OwnerOf(*this))
            owner->DesignRowSelected(row);
}

// On a miss the result is 0 and rect keeps what the caller had in it.
int32_t ToolbarPanel::HitTestItem(Point point, Rect& rect) const {
    int16_t side = Side(*this);
    for (int32_t row = 1; row <= m_items->RowCount(); ++row) {
        Rect item = m_items->GetItemRect(side, row);
        if (item.ContainsPoint(point)) {
            rect = item;
            return row;
        }
    }
    return 0;
}

void ToolbarPanel::MoveItem(int32_t from, int32_t to) {
    if (from < 1 || from > m_items->RowCount() || from == to)
        return;
    // Read before the move, because from may name another item afterwards.
    bool selected = m_selectedItem == from;
    // One undo step: taking the row out and writing it back as two steps
    // would leave an undo copy without the item.
    int32_t place = m_items->MoveItem(from, to);
    if (selected)
        m_selectedItem = place;
    Rebuild(m_rect.left);
}

void ToolbarPanel::DeleteItem(int32_t row) {
    if (row < 1 || row > m_items->RowCount())
        return;
    // Rows after the deleted one move up: with row 5 selected, deleting row 2 leaves the same item
    // selected as row 4.
    if (m_selectedItem == row)
        m_selectedItem = 0;
    else if (m_selectedItem > row)
        --m_selectedItem;
    m_items->DeleteItem(row);
    Rebuild(m_rect.left);
}

int16_t ToolbarPanel::InsertItem(Point point, int16_t type, int16_t number) {
    int16_t side = Side(*this);
    Rect rect{};
    int32_t row = HitTestItem(point, rect);
    int32_t place = row != 0 ? PlaceAt(row, rect, point, side) : 0;
    ToolbarItem item;
    item.InitAs(type, number);
    int16_t width = type == ToolbarSeparator   ? ToolbarSeparatorWidth
                    : type == ToolbarListField ? NewToolbarFieldWidth
                    : m_items->LargeButtons()  ? LargeButtonWidth
                                               : ToolbarButtonWidth;
    // The fit is checked before the list is touched, so a refusal leaves nothing to undo.
    if (m_items->GetToolbarLength(ToolbarSideTop) + width > ShowingWidth()) {
        ShowOkMessage(ErrorToolbarNoLongerFits, nullptr);
        return ErrorToolbarNoLongerFits;
    }
    item.width = type == ToolbarListField ? NewToolbarFieldWidth : width;
    m_items->WriteItem(place, item);
    Rebuild(m_rect.left);
    return 0;
}

// The selection comes before the drag, because DragItem returns after the button is up and may
// have moved or deleted the row by then.
void ToolbarPanel::DesignPress(VisualObject* control, int32_t row, Point press) {
    if (row != m_selectedItem)
        SelectItem(row);
    DragItem(row, control != nullptr && control->m_kindCode == ToolbarListFieldKind, press);
}

void FollowDesignBand(Point& point, const std::function<Rect(Point)>& bandAt,
                      const std::function<int32_t(Point)>& cursorAt) {
    Rect band = bandAt(point);
    DrawRubberBand(band, BandThickness);
    while (MainLoopValues().isMouseButtonStillDown(point, true)) {
        SetCursorShape(cursorAt(point));
        Rect next = bandAt(point);
        if (!next.Differs(band))
            continue;
        // Drawing a band a second time takes it away, so the draws must stay paired: the old
        // rectangle is drawn again before band changes, and once more after the loop.
        DrawRubberBand(band, BandThickness);
        band = next;
        DrawRubberBand(band, BandThickness);
    }
    DrawRubberBand(band, BandThickness);
    SetCursorShape(1);
}

void ToolbarPanel::DragItem(int32_t row, bool allowResize, Point press) {
    if (row < 1 || row > m_items->RowCount())
        return;
    // No tip shows while an item is dragged.
    if (ToolbarHost* host = ProgramToolbarHost())
        host->HideTip();
    // Hiding the tip is not enough by itself: a later tick would show it again while the panel
    // still allows tips.
    ScopedValue<uint8_t> noTips(m_tips, 0);
    int16_t side = Side(*this);
    Rect item = m_items->GetItemRect(side, row);
    Point point{};
    // For a field whose right is 100, a press at x 96 to 99 starts a resize; a press further left
    // starts a move.
    if (allowResize && press.x >= item.right - ToolbarResizeEdge && press.x < item.right) {
        // The band keeps the field's left edge; its width follows the mouse.
        Rect band = Rect::Make(item.left, item.top, item.right,
                               item.top + (ThreeDLook() ? ResizeBandHeight : ResizeBandHeightClassic));
        m_port.RectToMainWindow(band);
        Point start = press;
        // The loop reports the pointer in main-window coordinates, so the start has to be in them
        // too or the difference would be off by the panel's position.
        m_port.PointToMainWindow(start);
        int16_t startWidth = item.Width();
        int16_t width = startWidth;
        DrawRubberBand(band, BandThickness);
        while (MainLoopValues().isMouseButtonStillDown(point, true)) {
            // The width is worked out from the start and not from the last step, so clamping loses
            // nothing when the mouse comes back. Example: a field 70 wide pressed at x 200 becomes
            // 100 at x 230; at x 150 it would be 20 and is held at 40.
            int newWidth =
                std::clamp<int>(startWidth + point.x - start.x, NarrowestToolbarField, WidestToolbarField);
            if (newWidth == width)
                continue;
            DrawRubberBand(band, BandThickness);
            width = static_cast<int16_t>(newWidth);
            band.right = static_cast<int16_t>(band.left + width);
            DrawRubberBand(band, BandThickness);
        }
        DrawRubberBand(band, BandThickness);
        if (width == startWidth)
            return;
        // The old width is part of the length already and is taken off again: a length of 300 with
        // a field going from 70 to 100 needs 330.
        if (m_items->GetToolbarLength(side) + width - startWidth > ShowingWidth()) {
            ShowOkMessage(ErrorToolbarNoLongerFits, nullptr);
            return;
        }
        // The undo copy must be taken before the width changes. The returns above come earlier, so
        // an abandoned resize leaves no undo step.
        m_items->SaveUndo();
        m_items->SetItemWidth(row, width);
        Rebuild(m_rect.left);
        return;
    }
    // The band: the item's width centred on the pointer, a button high.
    int16_t thickness = m_items->LargeButtons() ? LargeButtonThickness : SmallButtonThickness;
    auto bandAt = [&](Point at) {
        // The right edge is the left edge plus the full width, so that halving an odd width loses
        // no pixel: 23 wide runs from x - 11 to x + 12.
        return Rect::Make(at.x - item.Width() / 2, at.y - MoveBandAbove,
                          at.x - item.Width() / 2 + item.Width(), at.y - MoveBandAbove + thickness);
    };
    point = press;
    m_port.PointToMainWindow(point);
    FollowDesignBand(point, bandAt,
                     [this](Point) { return PointerOverPanel(*this) ? CursorOverPanel : CursorOffPanel; });
    // Asked again at the release, because the pointer may have moved since the loop last chose a
    // cursor.
    if (!PointerOverPanel(*this)) {
        DeleteItem(row);
        return;
    }
    Point inPanel = point;
    // Item rectangles are in the panel's own coordinates, while the loop left point in those of
    // the main window.
    m_port.PointFromMainWindow(inPanel);
    Rect target{};
    int32_t under = HitTestItem(inPanel, target);
    // A release past the last item, or on the dragged item itself, changes nothing.
    if (under == 0 || under == row)
        return;
    MoveItem(row, PlaceAt(under, target, inPanel, side));
}

bool ToolbarPanel::DesignNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, number = 0, value = 0;
    // An action that already has a result is left alone. The three codes are marked handled even
    // when the panel has no owner to tell.
    if (result.IsSet() || !action.GetEventInfo(source, kind, code, number, value))
        return false;
    if (code != CodeDefault && code != CodeClose && code != CodeCancel)
        return false;
    if (ToolbarDesignOwner* owner = OwnerOf(*this)) {
        if (code == CodeCancel)
            owner->DiscardDesign();
        else
            owner->ApplyDesign();
    }
    result.SetHandled();
    return true;
}

void ToolbarPanel::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                                 Rect clip) {
    // The base class paints first, so that the marks lie over the controls.
    ContainerObject::PaintContents(cursor, horizontal, vertical, piece, clip);
    if (m_design == 0 || m_selectedItem < 1 || m_selectedItem > m_items->RowCount())
        return;
    Rect item = m_items->GetItemRect(Side(*this), m_selectedItem);
    PenSpec pen{};
    pen.SetSolid(1);
    if (m_items->GetItemType(m_selectedItem) == ToolbarListField && !IsVerticalToolbarSide(Side(*this))) {
        // The sizing bar along the selected field's right edge.
        Rect bar = Rect::Make(item.right - 3, item.top, item.right, item.bottom);
        m_port.FillRect(bar, DesignMarkColour, DesignMarkColour, 0, 0);
    }
    m_port.FrameRect(Grown(item), DesignMarkColour, pen, 0);
}
