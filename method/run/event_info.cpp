/*
 * Copies, empties and queues the record of what an event's methods see: running a queued
 * EventRecordAction passes its record to the run state, and cloning one copies the record through
 * Assign, so the two never share an event item.
 */
#include "method/run/event_info.h"

#include "method/run/run_state.h"

EventInfo::~EventInfo() {
    if (m_variable.HasLiveOwnerObject())
        m_variable.Clear();
}

void EventInfo::Clear() {
    m_name.SetLength(0);
    m_variable.Clear();
    m_currentCode = EventCodeNone;
    m_arrivalCode = EventCodeNone;
    m_eventKind = 0;
    m_eventValue = 0;
    m_window = nullptr;
    m_eventItem.reset();
}

void EventInfo::Assign(const EventInfo& other) {
    // Without this test, copying a record onto itself would free its event item in the next step
    // and leave nothing to clone.
    if (this == &other)
        return;
    m_eventItem.reset();
    m_name.Copy(other.m_name);
    m_variable.Assign(other.m_variable);
    m_currentCode = other.m_currentCode;
    m_arrivalCode = other.m_arrivalCode;
    m_eventKind = other.m_eventKind;
    m_eventValue = other.m_eventValue;
    m_window = other.m_window;
    m_keyCode = other.m_keyCode;
    m_fieldNumber = other.m_fieldNumber;
    if (other.m_eventItem != nullptr)
        m_eventItem = other.m_eventItem->Clone();
}

void EventRecordAction::Run() {
    RunState().SetCurrentEventInfo(m_info);
}

std::unique_ptr<PendingAction> EventRecordAction::Clone() const {
    auto copy = std::make_unique<EventRecordAction>();
    copy->m_info.Assign(m_info);
    return copy;
}

uint32_t EventItemKeyCode(const PendingAction* item) {
    return item != nullptr ? item->EventKeyWord() : 0;
}
