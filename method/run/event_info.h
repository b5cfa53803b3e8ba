// What the methods of an event see of it.
//
// The window layer and the event processing fill an EventInfo, wrap it in an
// EventRecordAction and queue that ahead of the event's methods; when the
// action runs, the record becomes the application's current event
// information, which the system values read and assign, and the close of
// the event cycle takes the outcome from it and clears it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"

class VisualObject;

// Event codes as the record starts and as it is cleared.
constexpr int32_t EventCodeNone = 1;
// The hash variable that receives the event's variable reference.
constexpr int16_t EventVariableField = 122;

class EventInfo {
public:
    EventInfo() = default;
    ~EventInfo();
    EventInfo(const EventInfo&) = delete;
    EventInfo& operator=(const EventInfo&) = delete;

    // Empties the record; the key code and the field number stay.
    void Clear();
    // Becomes a copy of other; the event item is cloned.
    void Assign(const EventInfo& other);
    // Takes the item as the record's own event item.
    void SetEventItem(std::unique_ptr<PendingAction> item) { m_eventItem = std::move(item); }
    PendingAction* EventItem() const { return m_eventItem.get(); }
    // Hands the event item over; the record holds none after it.
    std::unique_ptr<PendingAction> TakeEventItem() { return std::move(m_eventItem); }

    String255 m_name;
    VariableReference m_variable;
    int32_t m_currentCode = EventCodeNone;
    int32_t m_arrivalCode = EventCodeNone;
    int32_t m_eventKind = 0;
    int32_t m_eventValue = 0;
    VisualObject* m_window = nullptr;
    uint32_t m_keyCode = 0;
    int32_t m_fieldNumber = 0;

private:
    std::unique_ptr<PendingAction> m_eventItem;
};

// The queued form of an event record (kind 17): running it makes the record
// the current event information.
class EventRecordAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    EventRecordAction() : PendingAction(PendingActionEventRecord) {}
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    EventInfo& Info() { return m_info; }

private:
    EventInfo m_info;
};

// The key word an event item carries: the first value of a command action,
// the modifiers of a window message or an event; 0 for the others.
uint32_t EventItemKeyCode(const PendingAction* item);
