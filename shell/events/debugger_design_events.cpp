/*
 * Passes the design step's debugger requests on to the method debugger's free functions, while
 * still raising the call counters inherited from the base. The on state is the debugger's own, so
 * the base's m_debuggerOn plays no part here.
 */
#include "shell/events/debugger_design_events.h"

#include "method/debugger.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"

bool DebuggerDesignEventServices::DebuggerOn() {
    return DebuggerActive();
}

void DebuggerDesignEventServices::ClearDebuggerFlag() {
    SetDebuggerActive(false);
}

// The context is looked up in the registry before GetLibrary is called on it; one that is null or
// gone starts the debugger with a null library.
void DebuggerDesignEventServices::StartDebugger(ExecutionContext* context) {
    ++starts;
    ::StartDebugger(context != nullptr && ExecutionContext::IsExecutionContext(context)
                        ? context->GetLibrary()
                        : nullptr);
}

void DebuggerDesignEventServices::StopDebugger() {
    ++stops;
    ::StopDebugger();
}

void DebuggerDesignEventServices::DebuggerEnterPause(bool entering) {
    ++pauseCalls;
    RunState().SetDebuggerPauseState(entering ? 1 : 0, 0);
}

bool DebuggerDesignEventServices::ContextHasEnded(ExecutionContext* context) {
    return !ExecutionContext::IsExecutionContext(context);
}

DebuggerDesignEventServices& TheDebuggerDesignEventServices() {
    static DebuggerDesignEventServices services;
    return services;
}
