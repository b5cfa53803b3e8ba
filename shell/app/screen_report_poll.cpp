#include "shell/app/screen_report_poll.h"

#include "core/host/action_queue.h"
#include "core/host/main_loop_values.h"
#include "output/output_job.h"
#include "output/screen_report_native_window.h"
#include "shell/app/main_loop.h"
#include "shell/native_windows/native_window.h"

namespace {

// Each poll runs at most this many waiting messages and actions, so that a
// stream of them cannot hold the report up for ever.
constexpr int PollRounds = 64;

// Whether the job is still in the job list.
bool IsListed(const OutputJob* job) {
    for (OutputJob* listed = NewestOutputJob(); listed != nullptr; listed = listed->Older())
        if (listed == job)
            return true;
    return false;
}

} // namespace

bool PollScreenReport(bool, bool& answer) {
    OutputJob* job = CurrentOutputJob();
    if (job == nullptr || job->type != OutputToScreen || (job->quiet && !job->complete))
        return false;
    MainLoopHooks().deleteClosedWindows();
    MainLoopHooks().syncFocusWithActiveWindow();
    NativeWindow* front = NativeWindow::FrontWindow();
    auto* shown = front != nullptr && front->m_windowKind == ScreenReportWindowKind
                      ? dynamic_cast<ScreenReportWindow*>(front->m_content)
                      : nullptr;
    if (shown == nullptr || shown->View().job != job)
        return false;
    for (int round = 0; round < PollRounds; ++round) {
        bool ran = PumpOneMessage(false, false);
        if (ActionQueue* actions = QueueEntry(QueueEntryMain); actions != nullptr && actions->HasReadyItem())
            ran = actions->RunReady() || ran;
        if (!ran)
            break;
    }
    answer = !IsListed(job) || job->stopped;
    return true;
}
