#include "shell/app/screen_report_poll.h"

#include "core/host/action_queue.h"
#include "core/host/main_loop_values.h"
#include "output/output_job.h"
#include "output/screen_report_native_window.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_styles.h"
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

// Whether the message asks the main window to close (the desktop's close
// button, Alt+F4, the close message itself).
bool IsMainWindowClose(const platform::MSG& message) {
    platform::HWND main = MainLoopWindow();
    if (main == nullptr || message.hwnd != main)
        return false;
    return message.message == platform::WM_CLOSE ||
           (message.message == platform::WM_SYSCOMMAND && (message.wParam & 0xFFF0) == platform::SC_CLOSE);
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
        ClearBreakPending();
        platform::MSG message;
        bool ran = GetNextMessage(message, false);
        if (ran && IsMainWindowClose(message)) {
            // Closing the program while the report waits for its window
            // ends the report first: the close goes back to the queue, and
            // the main loop runs it once the report and its method have
            // let go of the library it closes.
            platform::PostMessage(message.hwnd, message.message, message.wParam, message.lParam);
            answer = true;
            return true;
        }
        if (ran)
            platform::DispatchMessage(&message);
        if (ActionQueue* actions = QueueEntry(QueueEntryMain); actions != nullptr && actions->HasReadyItem())
            ran = actions->RunReady() || ran;
        if (!ran)
            break;
    }
    answer = !IsListed(job) || job->stopped;
    return true;
}
