// The windows that show a screen job, and the rules of closing them.
//
// Every screen report window (its view, screen_report_painting.h) that
// shows a job is on that job's chain, the newest first. A window that
// leaves its job (it shows another one, none, or closes) decides the old
// job's fate when it was the job's last window: the current output job is
// stopped and stays current for its run to end; any other job is ended and
// deleted. A job that is deleted detaches the windows still showing it.
#pragma once

#include <cstdint>

class OutputJob;
struct ScreenReportView;

// Puts the view on the job's chain (null: none), leaving its old job's
// chain first. Nothing when the job is unchanged and force is off. The old
// job's page cache and the selection are cleared.
void SetScreenReportJob(ScreenReportView& view, OutputJob* job, bool force = false);

// The views showing the job, newest first.
ScreenReportView* FirstScreenReportView(const OutputJob& job);
int32_t CountScreenReportViews(const OutputJob& job);

// What the close event of a window does.
enum class ScreenReportClose {
    // The job is the current output job and this is its only window: the
    // job is stopped and the window stays until the run ends.
    StopJob,
    // The window closes (its job is left, as above).
    CloseWindow,
};
ScreenReportClose CloseScreenReportView(ScreenReportView& view);

// After pages were added: each view's scroll ranges follow the stored pages.
void UpdateScreenReportViews(OutputJob& job);
// The job is deleted: its views show no job any more.
void DetachScreenReportViews(OutputJob& job);
