#include "core/text/tick_count.h"

#include <ctime>

#include "core/host/system_sources.h"
#include "core/host/user_dialogs.h"

namespace {

TimeSourceServices& Time() {
    return SystemSources().time;
}

// The clock that timed the last poll by time.
Service<int64_t()>::Function g_lastClock = nullptr;
int32_t g_lastIdlePoll = 0;
uint32_t g_idlePolls = 0;

// Sixtieths of a second in 64 bits; the 32-bit count keeps the low bits.
int32_t TicksOf(int64_t milliseconds) {
    int64_t ticks = milliseconds * 6 / 100;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ticks)));
}

// TickCount and TicksSince, which the break test of loops reaches here
// without a call.
int32_t Ticks() {
    return TicksOf(Time().milliseconds());
}

int32_t TicksBetween(int32_t start, int32_t end) {
    uint32_t now = static_cast<uint32_t>(end);
    uint32_t since = now - static_cast<uint32_t>(start);
    if (now < static_cast<uint32_t>(start))
        --since;
    return static_cast<int32_t>(since);
}

int32_t TicksFrom(int32_t start) {
    return TicksBetween(start, Ticks());
}

// Whether the clock (installed as clock) and the busy flag are the core's
// own.
bool CoreTimeInstalled(TimeSourceServices& time, Service<int64_t()>::Function clock) {
    return clock == TimeDefaults::Milliseconds &&
           time.methodRanSincePump.Installation() == TimeDefaults::NotBusy;
}

bool CoreTimeInstalled() {
    return CoreTimeInstalled(Time(), Time().milliseconds.Installation());
}

// The coarse clock's milliseconds (TimeDefaults::Milliseconds).
[[gnu::always_inline]] inline int64_t CoarseMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

// The coarse monotonic clock moves in steps of the kernel's timer tick (a
// few milliseconds), far finer than a sixtieth of a second, and is read
// without asking the hardware: loops that test for the break key read it
// at every turn.
int64_t TimeDefaults::Milliseconds() {
    return CoarseMilliseconds();
}

bool TimeDefaults::NotBusy() {
    return false;
}

void InstallTimeDefaults() {
    TimeSourceServices& time = SystemSources().time;
    time.milliseconds = TimeDefaults::Milliseconds;
    time.doubleClickTime = [] { return 500u; };
    time.beep = [] {};
    time.methodRanSincePump = TimeDefaults::NotBusy;
    // The idle wait polls the pump of long operations, whoever installed it.
    time.pollForCancel = [](bool allow) { return UserDialogs().pollForCancel(allow); };
}

int32_t TickCount() {
    // The core's own clock is read here without a call through the
    // service; any other installed clock is asked as before.
    TimeSourceServices& time = Time();
    if (time.milliseconds.Installation() == TimeDefaults::Milliseconds)
        return TicksOf(CoarseMilliseconds());
    return Ticks();
}

int32_t TicksSince(int32_t start) {
    return TicksFrom(start);
}

int32_t DoubleClickTicks() {
    return static_cast<int32_t>(Time().doubleClickTime() * 60 / 1000);
}

IdleWaitDue IdleWaitTest(bool allowPoll, int32_t interval) {
    // The last poll was timed by a clock given up: the new one may stand
    // anywhere, so the next idle wait polls as the first one did.
    TimeSourceServices& time = Time();
    Service<int64_t()>::Function clock = time.milliseconds.Installation();
    if (clock != g_lastClock) {
        g_lastClock = clock;
        g_lastIdlePoll = 0;
    }
    // The core's own answers are never busy and read the clock without a
    // call through the service.
    bool own = CoreTimeInstalled(time, clock);
    if (!own && time.methodRanSincePump() && allowPoll)
        return IdleWaitDue::Busy;
    if (interval < 0)
        return IdleWaitDue::No;
    int32_t now = own ? TicksOf(CoarseMilliseconds()) : Ticks();
    return TicksBetween(g_lastIdlePoll, now) > interval ? IdleWaitDue::ByTime : IdleWaitDue::No;
}

bool IdleWaitPoll(IdleWaitDue due, bool allowPoll) {
    if (due == IdleWaitDue::No)
        return false;
    if (due == IdleWaitDue::ByTime)
        g_lastIdlePoll = Ticks();
    ++g_idlePolls;
    return Time().pollForCancel(allowPoll);
}

int32_t IdleWaitTestsSkipped() {
    // Sixteen short turns take far less than a step of the coarse clock.
    return CoreTimeInstalled() ? 15 : 0;
}

bool IdleWait(bool allowPoll, int32_t interval) {
    return IdleWaitPoll(IdleWaitTest(allowPoll, interval), allowPoll);
}

uint32_t IdlePollCount() {
    return g_idlePolls;
}

void Beep() {
    Time().beep();
}
