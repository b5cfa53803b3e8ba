// The one non-local exit of the program.
//
// FatalError reports an unrecoverable error and abandons the current piece of
// work. When the outermost main loop has armed its RecoveryPoint, the work is
// unwound as a FatalUnwind exception that only the recovery point catches, so
// that nothing of the abandoned work runs on; without one, the quit message is
// posted with exit code 4 and FatalError returns, and its caller stops at
// once. Code between the two must not catch FatalUnwind, and state that is set
// around work is restored by guard objects so that the unwind restores it too.
// What the report asks of the program (the debugger, the fatal-error window
// action, the error box) goes through the services of
// core/host/debugger_services.h and core/host/fatal_error_services.h.
#pragma once

#include <cstdint>

#include "core/core_errors.h"

class CountedString;

// Message code of the window action that tells the current field, the window
// and the menus that a fatal error happened.
constexpr int16_t MessageFatalError = 47;

// Exit code of the program when a fatal error happens with no recovery point.
constexpr int FatalExitCode = 4;

// The exception that carries a fatal error to the recovery point. It is not
// derived from std::exception, so no general handler takes it by mistake.
struct FatalUnwind {
    int32_t code;
};

// Reports error code (the number of a resource text) with an insert for its
// placeholder, then abandons the current work (see above).
void FatalError(int32_t code, const CountedString* insert);

// FatalError(1109, none): for allocation sites that cannot go on.
void FatalOutOfMemory();

// The embedded flag: set at start-up when the program runs inside another
// program's window. FatalError shows nothing while it is set.
void SetEmbedded(bool embedded);
bool IsEmbedded();

// Whether a fatal error is being reported now.
bool IsReportingFatalError();

// Whether a recovery point is armed.
bool IsRecoveryPointArmed();

// The point to which FatalError returns. Only the outermost main loop arms
// one; it is armed from construction to destruction.
class RecoveryPoint {
public:
    RecoveryPoint();
    ~RecoveryPoint();
    RecoveryPoint(const RecoveryPoint&) = delete;
    RecoveryPoint& operator=(const RecoveryPoint&) = delete;

    // Runs work; answers 0 when it finished and -1 when a fatal error
    // abandoned it.
    template <typename Work> int Run(Work&& work) {
        try {
            work();
            return 0;
        } catch (const FatalUnwind&) {
            return -1;
        }
    }

private:
    bool m_wasArmed;
};
