/*
 * Turns an event number into work on the report view or into an answer for its window. Copying,
 * selecting all and the Edit menu state are done at once, while scrolling and closing the window
 * are left to the caller through the answer. Drops are judged after the switch because they form a
 * range of numbers.
 */
#include "output/screen_report_events.h"

#include "output/output_job.h"
#include "output/screen_report_painting.h"
#include "output/screen_report_views.h"
#include "shell/native_windows/installed_menus.h"

namespace {

// The places of Copy (command 3) and Select All (command 6) among the Edit
// menu's availabilities.
constexpr int CopyAvailability = 2;
constexpr int SelectAllAvailability = 5;

} // namespace

ScreenReportEventAnswer HandleScreenReportEvent(ScreenReportView& view, int16_t type,
                                                const ScreenReportView* source, platform::HWND owner) {
    switch (type) {
    case ReportEventScroll:
        return ScreenReportEventAnswer::Scroll;
    case ReportEventCopy:
    case ReportEventCopyAlso:
        CopyScreenReportSelection(view, owner);
        return ScreenReportEventAnswer::Handled;
    case ReportEventSelectAll:
        view.SelectAll();
        return ScreenReportEventAnswer::Handled;
    // Any result other than CloseWindow counts as handled, so the event is consumed and the window
    // stays open.
    case ReportEventClose:
        return CloseScreenReportView(view) == ScreenReportClose::CloseWindow
                   ? ScreenReportEventAnswer::CloseWindow
                   : ScreenReportEventAnswer::Handled;
    case ReportEventEditMenu: {
        EditMenuState state;
        state.Init(0);
        state.availability[CopyAvailability] = view.HasSelection() ? 1 : 0;
        state.availability[SelectAllAvailability] = view.shown ? 1 : 0;
        UpdateEditMenu(&state);
        return ScreenReportEventAnswer::Handled;
    }
    default:
        break;
    }
    // A view without a job refuses the drop even when the source has no job either, since two null
    // jobs would otherwise compare equal.
    if (type >= ReportEventFirstDrop && type <= ReportEventLastDrop) {
        // Only a report window of the same job may drop, while it runs.
        const bool sameRun = source != nullptr && view.job != nullptr && source->job == view.job &&
                             view.job == CurrentOutputJob();
        return sameRun ? ScreenReportEventAnswer::Handled : ScreenReportEventAnswer::Refused;
    }
    return ScreenReportEventAnswer::NotHandled;
}
