// Painting a screen report window over its job's stored pages.
//
// The window shows its job in one of three ways. Continuously, every page
// that meets the area painted is drawn at its place (page index × page
// step) with a grey line across just above the next page. A page at a
// time, the page at the top of the area is drawn 4 pixels in from the
// left (the job's left margin is left out on the screen). In a preview,
// the page the view shows is drawn with its left margin into a bitmap of
// the page's size that is shrunk onto the view. The user's selection is
// shown inverted over the pages, and copying it puts the covered area of
// the pages on the clipboard as a picture with the texts inside it.
#pragma once

#include <cstdint>
#include <functional>

#include "output/screen_page_cache.h"
#include "output/screen_report_window.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class DrawingPort;
class OutputJob;

// What a window shows: its job, its layout, the pages it holds in memory,
// its scroll position and the selection (in content coordinates, empty
// when none).
struct ScreenReportView {
    ScreenReportView() = default;
    // Leaves the job's chain; a job left without windows waits in the
    // pending-job slot.
    ~ScreenReportView();
    ScreenReportView(const ScreenReportView&) = delete;
    ScreenReportView& operator=(const ScreenReportView&) = delete;

    OutputJob* job = nullptr;
    ScreenReportLayout layout;
    ScreenPageCache cache;
    bool shown = false;
    int32_t scrollLeft = 0;
    int32_t scrollTop = 0;
    Rect selection{0, 0, 0, 0};
    // The next view showing the same job (screen_report_views.h).
    ScreenReportView* nextView = nullptr;
    // The window object that shows the view (null: none), and what it does
    // when pages were added to the job (its ranges and its showing).
    void* window = nullptr;
    std::function<void(ScreenReportView&)> pagesAdded;
    // What the window does when its job is deleted (it closes).
    std::function<void(ScreenReportView&)> jobDeleted;

    bool HasSelection() const { return selection.right > selection.left && selection.bottom > selection.top; }
    // The selection spans the visible page in page mode, else every page.
    void SelectAll();
};

// The horizontal offset of a page drawn on the screen.
constexpr int32_t ScreenPageIndent = 4;
// The widest selection copied.
constexpr int32_t WidestCopiedSelection = 16000;

// Paints the update area (in the port's coordinates: content less the
// scroll position) of the view into the port.
void PaintScreenReport(ScreenReportView& view, DrawingPort& port, Rect update);

// Puts the selected area of the pages on the clipboard for the window:
// the picture and the texts lying inside it. False when nothing is selected
// or the selection is wider than 16000, or the clipboard refused.
bool CopyScreenReportSelection(ScreenReportView& view, platform::HWND owner);
