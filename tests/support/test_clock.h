// A clock of a test: the five time services of the host (SystemSources().time)
// as one value, installed together and put back together.
#pragma once

#include <cstdint>

#include "core/host/system_sources.h"

struct TestClock {
    int64_t (*milliseconds)();
    uint32_t (*doubleClickTime)();
    void (*beep)();
    bool (*methodRanSincePump)();
    bool (*pollForCancel)(bool allow);
};

// Installs every function of the clock; answers the services installed
// before, for SystemSources().time = previous.
inline TimeSourceServices InstallTestClock(const TestClock& clock) {
    TimeSourceServices previous = SystemSources().time;
    TimeSourceServices& time = SystemSources().time;
    time.milliseconds = clock.milliseconds;
    time.doubleClickTime = clock.doubleClickTime;
    time.beep = clock.beep;
    time.methodRanSincePump = clock.methodRanSincePump;
    time.pollForCancel = clock.pollForCancel;
    return previous;
}
