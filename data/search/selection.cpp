/*
 * Keeps the selections of a data session in a doubly linked list, whose head is the session's
 * m_firstSelection, and passes steps on to them. A selection links itself when it is constructed
 * and unlinks itself when it is detached or destroyed, so the session is not left pointing at a
 * deleted one. The position arithmetic for listed selections stands apart and works only on what
 * it is passed.
 */
#include "data/search/selection.h"

#include "core/text/tick_count.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"

Selection::Selection(DataSession* session) : m_session(session) {
    AddSelection(session, this);
}

Selection::~Selection() {
    RemoveSelection(m_session, this);
}

void Selection::DetachFromSession() {
    RemoveSelection(m_session, this);
    m_session = nullptr;
}

bool Selection::IdleWait() {
    return SharedIdleWait(m_unreadPumpTests, false, SelectionPumpInterval);
}

// Next from position 0 goes to 1, so a step after the end starts over: with count 3, next from 3
// gives 0, and next again gives 1. First and last do not test for an empty list; the caller does
// that beforehand.
int16_t MoveListedPosition(int16_t step, int32_t count, bool valuesSteps, int32_t& position) {
    if (valuesSteps && (step == StepFirstFromValues || step == StepLastFromValues))
        step = step == StepFirstFromValues ? StepFirst : StepLast;
    switch (step) {
    case StepFirst:
        position = 1;
        return 0;
    case StepLast:
        position = count;
        return 0;
    case StepNext:
        if (position + 1 > count)
            break;
        ++position;
        return 0;
    case StepPrevious:
        if (position <= 1)
            break;
        --position;
        return 0;
    default:
        return DataNotFound;
    }
    position = 0;
    return DataNotFound;
}

void AddSelection(DataSession* session, Selection* selection) {
    if (session == nullptr || selection == nullptr)
        return;
    auto* head = static_cast<Selection*>(session->m_firstSelection);
    selection->m_previous = nullptr;
    selection->m_next = head;
    if (head != nullptr)
        head->m_previous = selection;
    session->m_firstSelection = selection;
}

void RemoveSelection(DataSession* session, Selection* selection) {
    if (session == nullptr || selection == nullptr)
        return;
    // The head has no previous selection, so it is known by the session's pointer. Anything else
    // without a previous one is not linked, which makes a second removal, as by the destructor
    // after a detach, do nothing.
    bool linked = session->m_firstSelection == selection || selection->m_previous != nullptr;
    if (!linked)
        return;
    if (selection->m_previous != nullptr)
        selection->m_previous->m_next = selection->m_next;
    else
        session->m_firstSelection = selection->m_next;
    if (selection->m_next != nullptr)
        selection->m_next->m_previous = selection->m_previous;
    selection->m_next = nullptr;
    selection->m_previous = nullptr;
}

Selection* FirstSelection(DataSession* session) {
    return session != nullptr ? static_cast<Selection*>(session->m_firstSelection) : nullptr;
}

int16_t StepSelection(DataSession* session, Selection* selection, int16_t step) {
    if (selection == nullptr)
        return 22;
    if (session != nullptr) {
        SetCurrentDataSession(session);
        session->MakeCurrentForRows();
    }
    return selection->Step(step);
}

void DeleteSelection(Selection* selection) {
    delete selection;
}
