#include "core/memory/fatal_error.h"

#include "core/host/user_dialogs.h"
#include "core/memory/scoped_value.h"
#include "method/debugger.h"
#include "method/queue_runner.h"
#include "platform/gui/message_queue.h"
#include "windows/window_message_action.h"

namespace {

bool g_recoveryArmed = false;
bool g_embedded = false;
int16_t g_reporting = 0; // 1 while FatalError is reporting

void ReportFatalError(int32_t code, const CountedString* insert) {
    // The re-entry flag is cleared however the report ends, also when the
    // error box or the debugger unwinds through it.
    ScopedValue<int16_t> reporting(g_reporting, 1);
    if (DebuggerActive() && BreakIntoDebuggerOnError(nullptr, code, insert))
        return;
    // Without the memory for the action the box is still shown.
    if (auto* action = new WindowMessageAction(MessageFatalError, nullptr)) {
        action->Run();
        delete action;
    }
    UserDialogs().messageBox(false, false, MessageBoxOk, true, code, insert);
}

} // namespace

void FatalError(int32_t code, const CountedString* insert) {
    SetRunningActionQueue(nullptr);
    EndTextCapture();
    if (g_reporting == 0 && !g_embedded)
        ReportFatalError(code, insert);
    g_reporting = 0;
    if (g_recoveryArmed)
        throw FatalUnwind{code};
    platform::PostQuitMessage(FatalExitCode);
}

void FatalOutOfMemory() { FatalError(ErrorOutOfMemory, nullptr); }

void SetEmbedded(bool embedded) { g_embedded = embedded; }
bool IsEmbedded() { return g_embedded; }
bool IsReportingFatalError() { return g_reporting != 0; }
bool IsRecoveryPointArmed() { return g_recoveryArmed; }

RecoveryPoint::RecoveryPoint() : m_wasArmed(g_recoveryArmed) { g_recoveryArmed = true; }
RecoveryPoint::~RecoveryPoint() { g_recoveryArmed = m_wasArmed; }
