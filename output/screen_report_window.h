// The geometry of a screen report window.
//
// A screen job is shown in a window that scrolls over its stored pages:
// continuously, every page below the one before it with a separator line,
// or a page at a time, or as a preview of whole printed pages. This header
// holds the window's frame on the main window (its placement, the preview
// shrunk to the page's shape, the odd height) and the scroll layout it
// takes from its job (page step, scroll steps and ranges, the page at the
// top or middle of the view, when the window is ready to be shown).
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

class OutputJob;

// The placement a report asks of its window, applied in this order.
struct ScreenReportPlacement {
    // Moved to the first free cascade slot of the main client area (a
    // preview keeps its size).
    bool cascade = false;
    Point cascadeSlot{0, 0};
    // Left and top move the window; right and bottom are taken when they
    // lie beyond left and top.
    bool explicitCoordinates = false;
    Rect coordinates{0, 0, 0, 0};
    // Centred on the main client area.
    bool centre = false;
};

// The frame of a new window filling the main client area (the toolbars
// already taken off): 2 pixels in from the left and top, 4 from the right
// and bottom.
Rect ScreenReportFrame(const Rect& client);
// The frame shrunk to the page's aspect ratio, keeping its top left.
Rect FitPreviewAspect(const Rect& frame, int32_t pageWidth, int32_t pageHeight);
// The placement applied to the frame, then the height made odd (the bottom
// one less when the height would be even).
Rect PlaceScreenReportWindow(const Rect& frame, const Rect& client, const ScreenReportPlacement& placement,
                             bool preview);

// How a window shows its job.
struct ScreenReportMode {
    bool preview = false;
    bool pageMode = false;
    // The job's page height is the view height (a current job in page
    // mode).
    bool pageHeightFromView = false;
};

// The scroll layout of a window over its job's stored pages.
struct ScreenReportLayout {
    bool preview = false;
    bool pageMode = false;
    // The whole width of the page is scrolled (not in a preview without
    // horizontal paging).
    bool wholeWidth = false;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    // The distance from one page's top to the next.
    int32_t pageStep = 0;
    int32_t pageWidth = 0;
    int32_t horizontalStep = 16;
    int32_t verticalStep = 16;
    int32_t horizontalRange = 0;
    int32_t verticalRange = 0;

    bool ShowsHorizontalBar() const { return wholeWidth && !preview; }
    bool ShowsVerticalBar() const { return !pageMode; }
    // The page a scroll position shows: in page mode the page at the top,
    // else the one at the middle of the view.
    int32_t CurrentPage(int32_t scrollTop) const;
    // The vertical offset of a page's top.
    int32_t PageTop(int32_t pageIndex) const { return pageIndex * pageStep; }
    // Where the line separating pages is drawn below a page's top.
    int32_t SeparatorOffset() const { return pageStep - 2; }
    // The ranges after pages were added; piecesAcross counts the current
    // page's pieces in a preview with the whole width.
    void UpdateRanges(const OutputJob& job, int32_t piecesAcross);
};

// The layout of a view of the given size over the job. The job's page
// height becomes the view height when the mode asks for it.
ScreenReportLayout LayOutScreenReport(OutputJob& job, const ScreenReportMode& mode, int32_t viewWidth,
                                      int32_t viewHeight);

// Ready to be shown: the job is complete, or a page is stored in page mode,
// or the stored pages fill the view.
bool IsScreenReportReady(const OutputJob& job, const ScreenReportLayout& layout);
