// A combo as the current cell of a repeating-row field: its dropped list
// lies over the rows below its line, so the field closes it when a click
// lands outside it and paints it again over whatever was painted after
// the rows. The scrolling of a cell into view, which knows that the title
// band, the objects below the rows and the frozen first column never
// scroll. And the drop marker of a cell, drawn on the line a drop lands on.
#include "core/memory/scoped_value.h"
#include "fields/combo_control.h"
#include "fields/combo_parts.h"
#include "fields/repeating_row_field.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// The view kind of a piece of the field: its view's row mask (the rows'
// without a view of its own).
int32_t ViewKind(const ViewCursor& cursor) {
    return cursor.own != nullptr ? cursor.own->m_rowMask : RowBandRows;
}

// Visits the field's pieces in the views of a band (the row mask meets the
// band's), with each piece's cursor and Rect.
template <typename Visit> void ForEachBandPiece(const RepeatingRowField& field, int32_t band, Visit visit) {
    ViewCursor own;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (field.NextVisiblePiece(own, horizontal, vertical, piece))
        if ((ViewKind(own) & band) != 0)
            visit(own, piece);
}

// Where a child shows in one of its parent's pieces.
bool ChildPieceIn(const VisualObject& parent, VisualObject& child, const ViewCursor& own, Rect& area) {
    ViewCursor childCursor;
    parent.StartPieceCursor(child, own, childCursor);
    int32_t h = 0, v = 0;
    Rect clip;
    return ScrollView::ComputePieceRect(childCursor, h, v, area, clip);
}

} // namespace

ComboControl* RepeatingRowField::PopupCell() const {
    if (!m_fromClass || m_cellChild == nullptr || m_cellChild->m_parent != this)
        return nullptr;
    if (m_cellChild->m_kindCode != ObjectKindComboBox && m_cellChild->m_kindCode != ObjectKindComboEntry)
        return nullptr;
    return dynamic_cast<ComboControl*>(m_cellChild);
}

bool RepeatingRowField::CellAreaHolds(VisualObject& child, Point point) {
    bool held = false;
    ForEachBandPiece(*this, child.m_rowFlags & RowBandMaskBits, [&](const ViewCursor& own, Rect piece) {
        // The child's whole place in the piece: a dropped list reaches past
        // the cell it is clipped to while closed.
        Rect area;
        if (piece.ContainsPoint(point) && ChildPieceIn(*this, child, own, area) && area.Intersect(piece) &&
            area.ContainsPoint(point))
            held = true;
    });
    return held;
}

bool RepeatingRowField::PopupChildAtPoint(Point point) {
    ComboControl* combo = PopupCell();
    if (combo == nullptr || !combo->IsDropped())
        return false;
    // The dropped list lies past the band's view (a heading cell's over the
    // rows).
    if (CellAreaHolds(*combo, point) || ComboControl::PartShowsAt(*combo->ListPart(), point))
        return false;
    combo->SetDropped(false);
    return true;
}

void RepeatingRowField::PaintPopupChild(const ViewCursor& /*cursor*/, Rect update) {
    ComboControl* combo = PopupCell();
    if (combo == nullptr || !combo->IsVisible() || !IsVisible())
        return;
    ForEachBandPiece(*this, combo->m_rowFlags & RowBandMaskBits, [&](const ViewCursor& own, Rect piece) {
        // A dropped list lies past its band's view, over the rows.
        Rect shown = update;
        if (combo->IsDropped() || shown.Intersect(piece))
            PaintBandChild(own, combo, shown);
    });
}

bool RepeatingRowField::ScrollChildIntoView(VisualObject& child, int32_t left, int32_t right) {
    if (!m_fromClass || child.m_parent != this)
        return false;
    const int32_t band = child.m_rowFlags & RowBandMaskBits;
    if (band == RowBandTitle || band == RowBandBelow || (child.m_rowFlags & RowBandFrozen) != 0)
        return false;
    // The heading scrolls sideways with the rows: the row view moves for
    // both.
    ScrollView* view = PrimaryScrollView();
    if (view == nullptr || !IsShowing())
        return false;
    const int32_t beforeH = view->Offset(false), beforeV = view->Offset(true);
    int32_t top = beforeV, bottom = beforeV;
    if (m_pane) {
        top = child.m_requestedRect.top;
        bottom = child.m_requestedRect.bottom;
    } else if (band == RowBandRows && CurrentLine() > 0) {
        top = CurrentLine();
        bottom = CurrentLine() + 1;
    }
    {
        // The row view's vertical units are lines outside pane mode; a
        // heading child leaves them where they are.
        ScopedValue<uint8_t> keep(m_verticalScrollable,
                                  band == RowBandHeading ? uint8_t{0} : m_verticalScrollable);
        view->ScrollIntoView(m_horizontalScrollable ? left : KeepScrollPosition, top, right, bottom, false);
    }
    return view->Offset(false) != beforeH || view->Offset(true) != beforeV;
}

void RepeatingRowField::DrawChildMarker(VisualObject* child, bool show) {
    if (child == nullptr || child == this || child->m_parent != this || !m_fromClass) {
        ListFieldBase::DrawChildMarker(child, show);
        return;
    }
    DrawCellMarker(*child, true);
}

void RepeatingRowField::DrawCellMarker(VisualObject& child, bool useTargetLine) {
    if (useTargetLine)
        m_markerLine = m_targetLine;
    const int32_t band = child.m_rowFlags & RowBandMaskBits;
    const bool rowCell = band == RowBandRows && !m_pane;
    if (rowCell &&
        (m_markerLine < 1 || m_markerLine > LineCount() || !IsChildVisibleOnLine(m_markerLine, &child)))
        return;
    if (!rowCell && !child.IsVisible())
        return;
    // A row child is placed on the marker line's row meanwhile.
    ScopedValue<int32_t> row(m_rowOffset, rowCell ? m_firstLine - m_markerLine : m_rowOffset);
    const PenSpec pen{1, 1, 0, 0};
    ForEachBandPiece(*this, band, [&](const ViewCursor& own, Rect piece) {
        Rect area;
        if (!ChildPieceIn(*this, child, own, area))
            return;
        Rect reach = area;
        reach.Inset(-3, -3);
        if (!reach.Intersect(piece))
            return;
        m_port.SetClipRect(piece);
        for (int16_t outside : {int16_t{3}, int16_t{2}}) {
            Rect outline = area;
            outline.Inset(static_cast<int16_t>(-outside), static_cast<int16_t>(-outside));
            m_port.FrameRect(outline, 0, pen, RasterNotXor);
        }
        m_port.ReleaseContext();
    });
}
