/*
 * Keeps a linked chain of the views showing each job, headed in one map and joined through
 * nextView. Giving a view another job, or destroying it, unchains the view first and then looks
 * whether the chain is empty, which decides what becomes of the job. Adding pages or deleting the
 * job walks the chain and calls the views' callbacks. The chains hold bare pointers and own
 * neither views nor jobs.
 */
#include "output/screen_report_views.h"

#include <unordered_map>

#include "output/output_job.h"
#include "output/screen_report_painting.h"

namespace {

// The newest view of each job that has any.
std::unordered_map<const OutputJob*, ScreenReportView*>& Chains() {
    static std::unordered_map<const OutputJob*, ScreenReportView*> chains;
    return chains;
}

// False when the view was not on the job's chain.
bool Unchain(ScreenReportView& view, const OutputJob& job) {
    auto found = Chains().find(&job);
    if (found == Chains().end())
        return false;
    // Walking by the address of each link lets the head in the map and a later nextView be cut out
    // the same way.
    ScreenReportView** link = &found->second;
    while (*link != nullptr && *link != &view)
        link = &(*link)->nextView;
    const bool chained = *link == &view;
    if (chained)
        *link = view.nextView;
    view.nextView = nullptr;
    if (found->second == nullptr)
        Chains().erase(found);
    return chained;
}

// The old job lost its last window.
void LeaveLastWindow(OutputJob* job) {
    // The current job's run has yet to end, so the job is flagged and not deleted.
    if (job == CurrentOutputJob()) {
        job->stopped = true;
        return;
    }
    if (PendingOutputJob() == job)
        SetPendingOutputJob(nullptr);
    if (!job->finished) {
        bool deleteJob = true;
        job->Finish(deleteJob);
    }
    DeleteOutputJob(job);
}

} // namespace

ScreenReportView::~ScreenReportView() {
    // The view must be off the chain before the test, or it would count itself as a remaining
    // window.
    if (job != nullptr && Unchain(*this, *job) && FirstScreenReportView(*job) == nullptr)
        SetPendingOutputJob(job);
}

ScreenReportView* FirstScreenReportView(const OutputJob& job) {
    auto found = Chains().find(&job);
    return found == Chains().end() ? nullptr : found->second;
}

int32_t CountScreenReportViews(const OutputJob& job) {
    int32_t count = 0;
    for (ScreenReportView* view = FirstScreenReportView(job); view != nullptr; view = view->nextView)
        ++count;
    return count;
}

void SetScreenReportJob(ScreenReportView& view, OutputJob* job, bool force) {
    if (job == view.job && !force)
        return;
    OutputJob* old = view.job;
    if (old != nullptr && old != job) {
        Unchain(view, *old);
        view.cache.Clear();
        view.selection = Rect::Make(0, 0, 0, 0);
        // The view forgets the old job before LeaveLastWindow may delete it.
        view.job = nullptr;
        if (FirstScreenReportView(*old) == nullptr)
            LeaveLastWindow(old);
    }
    // Forcing the same job skips this, as chaining the view twice would make it its own next view.
    if (job != nullptr && job != old) {
        view.nextView = FirstScreenReportView(*job);
        Chains()[job] = &view;
    }
    view.job = job;
    if (job == nullptr)
        view.shown = false;
}

ScreenReportClose CloseScreenReportView(ScreenReportView& view) {
    OutputJob* job = view.job;
    if (job != nullptr && job == CurrentOutputJob() && CountScreenReportViews(*job) < 2) {
        job->stopped = true;
        return ScreenReportClose::StopJob;
    }
    SetScreenReportJob(view, nullptr);
    return ScreenReportClose::CloseWindow;
}

void UpdateScreenReportViews(OutputJob& job) {
    for (ScreenReportView* view = FirstScreenReportView(job); view != nullptr; view = view->nextView) {
        if (!view->shown)
            view->shown = IsScreenReportReady(job, view->layout);
        if (view->shown)
            view->layout.UpdateRanges(job, 1);
        // The next view is read after this callback returns, so it must leave the view alive and
        // on its chain.
        if (view->pagesAdded)
            view->pagesAdded(*view);
    }
}

void DetachScreenReportViews(OutputJob& job) {
    ScreenReportView* view = FirstScreenReportView(job);
    Chains().erase(&job);
    while (view != nullptr) {
        // Read before jobDeleted, which may close the window and take the view with it.
        ScreenReportView* next = view->nextView;
        view->nextView = nullptr;
        view->cache.Clear();
        view->selection = Rect::Make(0, 0, 0, 0);
        view->job = nullptr;
        view->shown = false;
        if (view->jobDeleted)
            view->jobDeleted(*view);
        view = next;
    }
}
