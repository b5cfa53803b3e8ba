// Selections: the objects through which the program steps through records.
//
// A selection belongs to a data session and sits in the session's list of
// selections; each step loads a record (or a row of records) into the
// session's record buffers. Steps: 0 first, 1 last, 2 next, 3 previous, 4
// first from the current values, 5 last from the current values. A step
// answers 0 when a record is loaded, 22 at the end, 3 when the user broke
// off, or an error.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "data/context/session_selection.h"

class DataSession;

enum SelectionStep : int16_t {
    StepFirst = 0,
    StepLast = 1,
    StepNext = 2,
    StepPrevious = 3,
    StepFirstFromValues = 4,
    StepLastFromValues = 5,
};

// Long loops of selections and sorts give the message pump a turn at most
// once in this many ticks.
constexpr int32_t SelectionPumpInterval = 20;

class Selection : public SessionSelection {
public:
    ZERVA_ALLOCATED_CLASS

    // Linked at the head of the session's selections.
    explicit Selection(DataSession* session);
    // Unlinked from its session.
    virtual ~Selection();
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    virtual int16_t Step(int16_t step) = 0;
    virtual void AfterLoad() = 0;

    DataSession* Session() const { return m_session; }
    // Unlinks it from its session and forgets the session: a session that
    // ends does this to every selection it still holds, so that deleting
    // the selection later never reaches the session that is gone.
    void DetachFromSession() override;
    // The pump's turn, taken when its interval has passed since the last
    // one (the clock read once for several rounds, as IdleWaitTestsSkipped
    // allows): true when the user broke off.
    bool IdleWait();
    // Whether the next IdleWait may give the pump its turn: what a round
    // leaves pending is finished first.
    bool PumpDue() const { return m_unreadPumpTests == 0; }

    Selection* m_next = nullptr;
    Selection* m_previous = nullptr;

protected:
    DataSession* m_session;
    int32_t m_unreadPumpTests = 0;
};

// Moves the 1-based position in a listed selection of count lines by the
// step: first and last (and, when the values steps are taken, first and last
// from the values) go to the ends, next and previous move by one. Past
// either end, or for any other step, the position becomes 0 and the answer
// is 22 (no such record); else 0.
int16_t MoveListedPosition(int16_t step, int32_t count, bool valuesSteps, int32_t& position);

void AddSelection(DataSession* session, Selection* selection);
void RemoveSelection(DataSession* session, Selection* selection);
Selection* FirstSelection(DataSession* session);

// Makes the session current and steps the selection.
int16_t StepSelection(DataSession* session, Selection* selection, int16_t step);
// Deletes the selection (nothing for null).
void DeleteSelection(Selection* selection);
