// The state of the external calls of the program run.
//
// How many component calls are in progress (the main loop keeps closed
// windows alive while one is: the component may still use them), the entry
// point of the last call, whether a component asked for its library to be
// released, whether event handlers are loaded, whether calls are traced, and
// the event result cell, the word an event handler sets as the answer of a
// window message it took.
#pragma once

#include <cstdint>

#include "externals/components/common/component_protocol.h"

struct ExternalCallState {
    int32_t callsInProgress = 0;
    void* lastEntryPoint = nullptr;
    bool releaseRequested = false;
    bool eventHandlersActive = false;
    bool traceOn = false;
    ComponentWord eventResult = 0;
    // The call information the host gave with the last message 3 or 4
    // (service 49 answers it); it is not cleared afterwards.
    ComponentWord callInformation = 0;
};

// The program's one state (made without construction at run time).
inline ExternalCallState& ExternalCalls() {
    static ExternalCallState state;
    return state;
}

// Counts one call in progress for its lifetime.
class ExternalCallInProgress {
public:
    explicit ExternalCallInProgress(ExternalCallState& state = ExternalCalls()) : m_state(state) {
        ++m_state.callsInProgress;
    }
    ~ExternalCallInProgress() { --m_state.callsInProgress; }
    ExternalCallInProgress(const ExternalCallInProgress&) = delete;
    ExternalCallInProgress& operator=(const ExternalCallInProgress&) = delete;

private:
    ExternalCallState& m_state;
};
