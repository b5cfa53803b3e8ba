#include "externals/host/ui_component_events.h"

#include "externals/host/ui_component_registry.h"

namespace {

constexpr uint32_t KeyPressMessage = 4;
constexpr uint32_t MouseMessages[] = {9, 13};

struct EventCode {
    int32_t eventType;
    uint16_t code;
};
constexpr EventCode OwnEvents[] = {
    {2, UiEventClick},
    {3, UiEventDoubleClick},
    {4, UiEventActivated},
    {16, UiEventFocusGained},
    {17, UiEventFocusLost},
    {24, 9},
    {25, 10},
    {46, UiEventEditMenu},
};
constexpr int32_t ActivationEvent = 22;
constexpr int32_t ActivationByMenu = 41;

// The events of the mask, in its order.
constexpr int32_t ExtraEvents[UiEventMaskSize] = {0, 6, 7, 8, 18, 19, 20, 28, 29, 42};

} // namespace

uint16_t UiEventCodeForMessage(uint32_t message, bool mouseOutsideActiveObject) {
    if (message == KeyPressMessage)
        return UiEventKey;
    for (uint32_t mouse : MouseMessages)
        if (message == mouse)
            return mouseOutsideActiveObject ? 0 : UiEventMouse;
    return 0;
}

uint16_t UiEventCodeForEvent(int32_t eventType, int32_t firstValue, const UiComponentNode& owner) {
    for (const EventCode& own : OwnEvents)
        if (own.eventType == eventType)
            return own.code;
    if (eventType == ActivationEvent)
        return firstValue == ActivationByMenu ? UiEventActivated : 0;
    if (!owner.m_extraEvents)
        return 0;
    for (int32_t i = 0; i < UiEventMaskSize; ++i)
        if (ExtraEvents[i] == eventType)
            return owner.m_eventMask[i] != 0 ? static_cast<uint16_t>(UiEventFirstExtra + i) : 0;
    return 0;
}

bool RouteUiComponentCommand(UiComponentRegistry& registry, uint16_t command, const uint8_t* data,
                             uint32_t length) {
    if (command < UiFirstComponentCommand || command > UiLastComponentCommand || registry.Nodes().empty())
        return false;
    const UiComponentNode& first = *registry.Nodes().front();
    UiComponentEventRecord record{};
    record.code = UiEventCommand;
    record.windowKind = command;
    record.consumed = 1;
    record.data = data;
    record.length = data != nullptr ? length : 0;
    if (!registry.SendToLibrary(first.m_libraryFile, UiMessageEvent, first.m_libraryId, &record))
        return false;
    return record.consumed != 0;
}
