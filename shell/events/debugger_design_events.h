// The design layer's system-event step reaching the method debugger: the
// debugger turned on with the settings of the debug context's library, off,
// and the application's pause left, where the base only counts the calls.
// The application installs it at start-up (SetDesignEventServices).
#pragma once

#include "shell/events/design_events.h"

class DebuggerDesignEventServices : public DesignEventServices {
public:
    bool DebuggerOn() override;
    void ClearDebuggerFlag() override;
    void StartDebugger(ExecutionContext* context) override;
    void StopDebugger() override;
    void DebuggerEnterPause(bool entering) override;
    // A context that went is no longer in the registry of live objects.
    bool ContextHasEnded(ExecutionContext* context) override;
};

// The program's one.
DebuggerDesignEventServices& TheDebuggerDesignEventServices();
