#include "core/memory/fatal_error.h"

#include <cstdio>
#include <exception>

#include "core/host/action_queue.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/memory/service.h"
#include "platform/gui/message_queue.h"

namespace {

bool g_recoveryArmed = false;
bool g_embedded = false;
bool g_askingProgram = false; // while FatalError asks the program's services
int16_t g_reporting = 0;      // 1 while FatalError is reporting

void ReportFatalError(int32_t code, const CountedString* insert) {
    // The re-entry flag is cleared however the report ends, also when the
    // error box or the debugger unwinds through it.
    ScopedValue<int16_t> reporting(g_reporting, 1);
    if (DebuggerServices().active() && DebuggerServices().takeError(code, insert))
        return;
    FatalErrorServices().tellWindows();
    FatalErrorServices().showError(code, insert);
}

} // namespace

void FatalError(int32_t code, const CountedString* insert) {
    // The run of the running queue is abandoned.
    SetQueueEntry(QueueEntryRedirect, nullptr);
    // A fatal error met while the unwind of an earlier one runs (in a
    // destructor ending what the abandoned work left open) is not thrown:
    // a second exception there would end the program at once. The work is
    // abandoned already and the first error told, so this one only goes to
    // standard error and FatalError returns; its caller stops at once.
    if (g_recoveryArmed && std::uncaught_exceptions() > 0) {
        WriteFatalErrorToStandardError(code, insert);
        return;
    }
    // A fatal error while the program's services are asked (one that nobody
    // installed, an error inside the box) asks nothing more and shows no box,
    // so that a broken service cannot bring FatalError back for ever; it goes
    // to standard error, since the means of telling the user may be what is
    // missing.
    if (g_askingProgram) {
        WriteFatalErrorToStandardError(code, insert);
    } else {
        ScopedValue<bool> asking(g_askingProgram, true);
        DebuggerServices().endTextCapture();
        if (!g_embedded)
            ReportFatalError(code, insert);
    }
    if (g_recoveryArmed)
        throw FatalUnwind{code};
    platform::PostQuitMessage(FatalExitCode);
}

void FatalOutOfMemory() {
    FatalError(ErrorOutOfMemory, nullptr);
}

void SetEmbedded(bool embedded) {
    g_embedded = embedded;
}
bool IsEmbedded() {
    return g_embedded;
}
bool IsReportingFatalError() {
    return g_reporting != 0;
}
bool IsRecoveryPointArmed() {
    return g_recoveryArmed;
}

RecoveryPoint::RecoveryPoint() : m_wasArmed(g_recoveryArmed) {
    g_recoveryArmed = true;
}
RecoveryPoint::~RecoveryPoint() {
    g_recoveryArmed = m_wasArmed;
}

// A call through a service nobody installed is told as the fatal error that
// names it (core/memory/service.h).
void ServiceNotInstalled(const char* group, const char* name) {
    char text[200];
    std::snprintf(text, sizeof text, "The service %s%s%s was called but is not installed.", group,
                  *name != 0 ? "." : "", name);
    CountedText<200> insert(text);
    FatalError(MessageUnknownError, &insert);
}
