// The windows of a screen job: closing them while the report runs and
// after, and a job deleted under its windows.
#include <gtest/gtest.h>

#include "output/output_job.h"
#include "output/screen_report_painting.h"
#include "output/screen_report_views.h"

namespace {

// A screen job made current, as a report run opens it.
OutputJob* RunningJob() {
    auto* job = new OutputJob();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->quiet = true;
    EXPECT_EQ(job->OpenDestination(false), 0);
    EXPECT_EQ(CurrentOutputJob(), job);
    return job;
}

bool IsListed(const OutputJob* job) {
    for (OutputJob* listed = NewestOutputJob(); listed != nullptr; listed = listed->Older())
        if (listed == job)
            return true;
    return false;
}

} // namespace

TEST(ScreenReportViews, ClosingOneOfTwoWindowsClosesItAndTheLastStopsTheRun) {
    OutputJob* job = RunningJob();
    ScreenReportView first, second;
    SetScreenReportJob(first, job);
    SetScreenReportJob(second, job);
    EXPECT_EQ(FirstScreenReportView(*job), &second);
    EXPECT_EQ(CountScreenReportViews(*job), 2);

    EXPECT_EQ(CloseScreenReportView(first), ScreenReportClose::CloseWindow);
    EXPECT_EQ(first.job, nullptr);
    EXPECT_EQ(CountScreenReportViews(*job), 1);
    EXPECT_FALSE(job->stopped);

    // The only window of the running report: the run is stopped, the job
    // stays current and the window stays on it.
    EXPECT_EQ(CloseScreenReportView(second), ScreenReportClose::StopJob);
    EXPECT_TRUE(job->stopped);
    EXPECT_EQ(CurrentOutputJob(), job);
    EXPECT_EQ(second.job, job);

    delete job;
    EXPECT_EQ(second.job, nullptr);
    EXPECT_EQ(FirstScreenReportView(*job), nullptr);
}

TEST(ScreenReportViews, ClosingTheLastWindowAfterTheRunDeletesTheJob) {
    OutputJob* job = RunningJob();
    ScreenReportView view;
    SetScreenReportJob(view, job);
    job->complete = true;
    SetCurrentOutputJob(nullptr);
    EXPECT_EQ(CloseScreenReportView(view), ScreenReportClose::CloseWindow);
    EXPECT_FALSE(IsListed(job));
}

TEST(ScreenReportViews, AWindowShowingAnotherJobLetsTheOldOneGo) {
    OutputJob* old = RunningJob();
    ScreenReportView view;
    SetScreenReportJob(view, old);
    view.selection = Rect::Make(0, 0, 10, 10);
    SetCurrentOutputJob(nullptr);
    OutputJob* next = RunningJob();
    SetScreenReportJob(view, next);
    EXPECT_FALSE(IsListed(old));
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(FirstScreenReportView(*next), &view);
    // The job the window still shows waits in the pending slot once the
    // window goes.
    {
        ScreenReportView other;
        SetScreenReportJob(other, next);
        SetScreenReportJob(view, nullptr);
        // Another window still shows it.
        EXPECT_TRUE(IsListed(next));
        EXPECT_FALSE(next->stopped);
    }
    EXPECT_EQ(PendingOutputJob(), next);
    delete next;
}

TEST(ScreenReportViews, PagesAddedWidenTheRangesOfShownWindows) {
    OutputJob* job = RunningJob();
    job->pageHeight = 99;
    ScreenReportView view;
    SetScreenReportJob(view, job);
    view.layout = LayOutScreenReport(*job, {false, true, false}, 300, 200);
    EXPECT_FALSE(view.shown);
    job->storedPages = 2;
    job->NotifyScreenWindows();
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.layout.verticalRange, 199);
    delete job;
}
