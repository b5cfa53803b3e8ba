#include "platform/base/termination_request.h"

#include <csignal>

namespace platform {

namespace {

// Written by the handler only; read by the program's one thread.
volatile std::sig_atomic_t g_requested = 0;
// Whether the queue's wait has woken for the request (the program's side).
bool g_woken = false;

extern "C" void NoteTerminationSignal(int) {
    g_requested = 1;
}

} // namespace

void CatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = NoteTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Calls that wait are interrupted, so that a wait of the program's own
    // comes back to look at the flag.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested() {
    return g_requested != 0;
}

bool TakeTerminationWake() {
    if (g_requested == 0 || g_woken)
        return false;
    g_woken = true;
    return true;
}

void ClearTerminationRequest() {
    g_requested = 0;
    g_woken = false;
}

} // namespace platform
