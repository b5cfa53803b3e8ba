// What a run of turns of a cached loop tells the ordinary turns it hands
// back to; the figure turns and the append turns answer it alike.
#pragma once

#include <cstdint>

#include "core/text/tick_count.h"

// Where a run of turns of a cached loop handed back to the ordinary turns.
struct TurnsStop {
    // The body line (counted from 0) the ordinary way goes on at; the line
    // count for the End for.
    int32_t line = 0;
    // At the End for: whether its break test has been found due (and how),
    // or not made.
    bool dueKnown = false;
    IdleWaitDue due = IdleWaitDue::No;
    // The loop ended in the run; value the loop variable's last number.
    bool over = false;
    double value = 0;
    // Turns the run made whole.
    int64_t turns = 0;
};
