/*
 * Works out where a report window goes and how a job's pages lie over its view, by arithmetic on
 * rectangles and job sizes. A frame is inset from the client area, can be cut to the page's shape,
 * and is then placed. The layout fixes the page step, from which the vertical range, the current
 * page and the readiness to show follow.
 */
#include "output/screen_report_window.h"

#include <algorithm>

#include "output/output_job.h"

namespace {

int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

Rect Moved(const Rect& frame, int32_t left, int32_t top) {
    return Rect::Make(left, top, left + (frame.right - frame.left), top + (frame.bottom - frame.top));
}

} // namespace

Rect ScreenReportFrame(const Rect& client) {
    return Rect::Make(client.left + 2, client.top + 2, client.right - 4, client.bottom - 4);
}

Rect FitPreviewAspect(const Rect& frame, int32_t pageWidth, int32_t pageHeight) {
    if (pageWidth <= 0 || pageHeight <= 0)
        return frame;
    const int32_t width = frame.right - frame.left;
    const int32_t height = frame.bottom - frame.top;
    // Cross products compare the shapes without rounding, in 64 bits to avoid overflow. A frame of
    // 800 by 600 and a page of 2100 by 2970 give 2376000 against 1260000, so the width shrinks to
    // 424.
    Rect fitted = frame;
    // The side that is too long for the page's shape is shortened.
    if (static_cast<int64_t>(width) * pageHeight > static_cast<int64_t>(height) * pageWidth)
        fitted.right = Clamp16(frame.left + static_cast<int64_t>(height) * pageWidth / pageHeight);
    else
        fitted.bottom = Clamp16(frame.top + static_cast<int64_t>(width) * pageHeight / pageWidth);
    return fitted;
}

Rect PlaceScreenReportWindow(const Rect& frame, const Rect& client, const ScreenReportPlacement& placement,
                             bool preview) {
    // Later choices override earlier ones: centring keeps the size set by explicit coordinates but
    // drops their position.
    Rect placed = frame;
    if (placement.cascade) {
        // A preview keeps its size, and so its shape; another window keeps the frame's right and
        // bottom edges and changes size instead.
        if (preview)
            placed = Moved(placed, placement.cascadeSlot.x, placement.cascadeSlot.y);
        else
            placed = Rect::Make(placement.cascadeSlot.x, placement.cascadeSlot.y, frame.right, frame.bottom);
    }
    if (placement.explicitCoordinates) {
        const Rect& at = placement.coordinates;
        placed = Moved(placed, at.left, at.top);
        if (at.right > at.left)
            placed.right = at.right;
        if (at.bottom > at.top)
            placed.bottom = at.bottom;
    }
    if (placement.centre) {
        const int32_t width = placed.right - placed.left;
        const int32_t height = placed.bottom - placed.top;
        placed = Moved(placed, client.left + (client.right - client.left - width) / 2,
                       client.top + (client.bottom - client.top - height) / 2);
    }
    // The height is made odd: 594 becomes 593.
    if ((placed.bottom - placed.top) % 2 == 0)
        --placed.bottom;
    return placed;
}

int32_t ScreenReportLayout::CurrentPage(int32_t scrollTop) const {
    if (pageStep <= 0)
        return 0;
    if (pageMode)
        return scrollTop / pageStep;
    // The page across the middle of the view counts: scrollTop 600, a height of 600 and a step of
    // 801 give page 1.
    return (scrollTop + viewHeight / 2) / pageStep;
}

void ScreenReportLayout::UpdateRanges(const OutputJob& job, int32_t piecesAcross) {
    horizontalRange = preview && wholeWidth ? pageWidth * std::max(piecesAcross, 1) - 1 : job.bodyWidth;
    verticalRange = pageStep * job.storedPages - 1;
}

ScreenReportLayout LayOutScreenReport(OutputJob& job, const ScreenReportMode& mode, int32_t viewWidth,
                                      int32_t viewHeight) {
    ScreenReportLayout layout;
    layout.preview = mode.preview;
    layout.pageMode = mode.pageMode || mode.preview;
    layout.wholeWidth = !(mode.preview && !job.horizontalPaging);
    layout.viewWidth = viewWidth;
    layout.viewHeight = viewHeight;
    // Must come before the page step, which may be built from this height. The job itself is
    // changed, so its other views see the new height too.
    if (mode.pageHeightFromView && layout.pageMode)
        job.pageHeight = viewHeight;
    layout.pageStep = layout.preview ? viewHeight : job.pageHeight + 1;
    layout.pageWidth = viewWidth;
    if (layout.preview && layout.wholeWidth) {
        layout.horizontalStep = layout.pageWidth;
        layout.verticalStep = layout.pageStep;
        // Room for four pieces until UpdateRanges sets the range from a given count.
        layout.horizontalRange = layout.pageWidth * 4 - 1;
    } else {
        layout.horizontalStep = 16;
        layout.verticalStep = layout.pageMode ? layout.pageStep : 16;
        layout.horizontalRange = job.bodyWidth;
    }
    layout.verticalRange = layout.pageStep * job.storedPages - 1;
    return layout;
}

bool IsScreenReportReady(const OutputJob& job, const ScreenReportLayout& layout) {
    if (job.complete)
        return true;
    if (layout.pageMode && job.storedPages > 0)
        return true;
    // Continuous output waits until the stored pages fill the view: a step of 801 and a height of
    // 1000 need two pages.
    return layout.pageStep * job.storedPages >= layout.viewHeight;
}
