#include "core/text/tick_count.h"

#include <ctime>

#include "core/host/user_dialogs.h"

namespace {

// The coarse monotonic clock moves in steps of the kernel's timer tick (a
// few milliseconds), far finer than a sixtieth of a second, and is read
// without asking the hardware: loops that test for the break key read it
// at every turn.
int64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t StandardDoubleClickTime() {
    return 500;
}
void Silence() {}
bool NotBusy() {
    return false;
}
bool ShellPoll(bool allow) {
    return UserDialogs().pollForCancel(allow);
}

constexpr TimeSource StandIn = {MonotonicMilliseconds, StandardDoubleClickTime, Silence, NotBusy, ShellPoll};

const TimeSource* g_source = &StandIn;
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
    return TicksOf(g_source->milliseconds());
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

} // namespace

const TimeSource* SetTimeSource(const TimeSource* source) {
    const TimeSource* previous = g_source;
    g_source = source != nullptr ? source : &StandIn;
    // The last poll was timed by the clock given up: the new one may stand
    // anywhere, so the next idle wait polls as the first one did.
    if (g_source != previous)
        g_lastIdlePoll = 0;
    return previous;
}

int32_t TickCount() {
    return Ticks();
}

int32_t TicksSince(int32_t start) {
    return TicksFrom(start);
}

int32_t DoubleClickTicks() {
    return static_cast<int32_t>(g_source->doubleClickTime() * 60 / 1000);
}

IdleWaitDue IdleWaitTest(bool allowPoll, int32_t interval) {
    // The stand-in is never busy and reads its clock without a call
    // through the source.
    bool standIn = g_source == &StandIn;
    if (!standIn && g_source->methodRanSincePump() && allowPoll)
        return IdleWaitDue::Busy;
    if (interval < 0)
        return IdleWaitDue::No;
    int32_t now = standIn ? TicksOf(MonotonicMilliseconds()) : Ticks();
    return TicksBetween(g_lastIdlePoll, now) > interval ? IdleWaitDue::ByTime : IdleWaitDue::No;
}

bool IdleWaitPoll(IdleWaitDue due, bool allowPoll) {
    if (due == IdleWaitDue::No)
        return false;
    if (due == IdleWaitDue::ByTime)
        g_lastIdlePoll = Ticks();
    ++g_idlePolls;
    return g_source->pollForCancel(allowPoll);
}

int32_t IdleWaitTestsSkipped() {
    // Sixteen short turns take far less than a step of the coarse clock.
    return g_source == &StandIn ? 15 : 0;
}

bool IdleWait(bool allowPoll, int32_t interval) {
    return IdleWaitPoll(IdleWaitTest(allowPoll, interval), allowPoll);
}

uint32_t IdlePollCount() {
    return g_idlePolls;
}

void Beep() {
    g_source->beep();
}
