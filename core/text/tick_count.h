// Time in ticks of a sixtieth of a second, the idle wait of long operations,
// and the system sound.
//
// Ticks count from a 64-bit monotonic clock, so they never jump; the 32-bit
// count that callers keep wraps after about 2.3 years, and TicksSince gives
// the ticks between two counts across a wrap. The clock and the other
// system answers are services of the host (SystemSources().time), which a
// test or the display (the headless display's virtual clock) can replace.
#pragma once

#include <cstdint>

// The core's own time answers (SystemSources().time in
// core/host/system_sources.h): the system's coarse monotonic clock, 500 ms
// double clicks, silence, no busy flag and no cancel. InstallTimeDefaults
// installs every one.
void InstallTimeDefaults();
namespace TimeDefaults {
int64_t Milliseconds();
bool NotBusy();
} // namespace TimeDefaults

int32_t TickCount();
// Ticks from start to now; one less when the count has wrapped past start.
int32_t TicksSince(int32_t start);
int32_t DoubleClickTicks();
// The cancel poll of long operations, at most once per interval ticks (a
// negative interval never polls by time); true when the user stops them.
bool IdleWait(bool allowPoll, int32_t interval);
// IdleWait in its two halves, for a loop that makes it at every turn and
// skips the turns where it does nothing. IdleWaitTest makes what IdleWait
// tests first (the busy flag, then the clock read once) and answers whether
// it would poll, and how; while it answers IdleWaitDue::No, IdleWait would
// have done no more. Otherwise IdleWaitPoll makes the rest (the clock read
// again for the time of a poll by time, and the poll) and answers as
// IdleWait.
enum class IdleWaitDue : uint8_t { No, Busy, ByTime };
IdleWaitDue IdleWaitTest(bool allowPoll, int32_t interval);
bool IdleWaitPoll(IdleWaitDue due, bool allowPoll);
// For such a loop whose turns take a few microseconds at most and run
// nothing else: how many turns in a row may skip IdleWaitTest. The core's
// own clock moves in steps of milliseconds and has no busy flag, so it
// cannot tell a test made a few turns later; any other clock or busy flag
// is asked at every turn (0).
int32_t IdleWaitTestsSkipped();
// Whether this turn of a loop of such short turns makes its test of the
// clock: one test serves IdleWaitTestsSkipped() + 1 turns in a row, the
// first of them making it; unread, kept by the loop from 0, counts the
// turns still served.
inline bool SharedTestDue(int32_t& unread) {
    if (unread > 0) {
        --unread;
        return false;
    }
    unread = IdleWaitTestsSkipped();
    return true;
}
// IdleWait for a loop of such short turns, its tests shared as
// SharedTestDue shares them.
inline bool SharedIdleWait(int32_t& unread, bool allowPoll, int32_t interval) {
    return SharedTestDue(unread) && IdleWait(allowPoll, interval);
}
// How many polls IdleWait has made: while the count stays, none of its
// polls has dispatched anything.
uint32_t IdlePollCount();
void Beep();
