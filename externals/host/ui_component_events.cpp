/*
 * Translates the program's window messages, field events and posted commands into event records
 * for component libraries. OfferUiComponentEvent finds the object's owner, maps the action to a
 * code, fills in the details that code needs and sends the record; code 0 stops it before anything
 * is sent. RouteUiComponentCommand skips the mapping and addresses the registry's first node. In
 * both, consumed starts at 1, so a library that wants the program to carry on has to clear it.
 */
#include "externals/host/ui_component_events.h"

#include "core/host/action_queue.h"
#include "core/text/key_code.h"
#include "externals/host/ui_component_registry.h"
#include "fields/picture_control.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_message_action.h"

namespace {

constexpr uint32_t KeyPressMessage = 4;
constexpr uint32_t MouseMessages[] = {9, 13};

struct EventCode {
    int32_t eventType;
    uint16_t code;
};
// These types are passed on whatever the owner's mask says, because the table is searched before
// the mask is looked at.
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
    // Message 9 gives UiEventMouse for a point inside the active object and 0 for one outside; a
    // message that is neither a key press nor in this list also gives 0.
    for (uint32_t mouse : MouseMessages)
        if (message == mouse)
            return mouseOutsideActiveObject ? 0 : UiEventMouse;
    return 0;
}

uint16_t UiEventCodeForEvent(int32_t eventType, int32_t firstValue, const UiComponentNode& owner) {
    for (const EventCode& own : OwnEvents)
        if (own.eventType == eventType)
            return own.code;
    // Event 22 counts only when its first value is 41; with another value it ends here and never
    // reaches the mask.
    if (eventType == ActivationEvent)
        return firstValue == ActivationByMenu ? UiEventActivated : 0;
    if (!owner.m_extraEvents)
        return 0;
    // The position in ExtraEvents picks both the mask byte and the code, so the order must not
    // change. Type 18 sits at index 4: with m_eventMask[4] non-zero it becomes UiEventFirstExtra +
    // 4, otherwise 0.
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
    // For a command, windowKind carries the command's number instead of a window's kind.
    record.windowKind = command;
    record.consumed = 1;
    record.data = data;
    record.length = data != nullptr ? length : 0;
    if (!registry.SendToLibrary(first.m_libraryFile, UiMessageEvent, first.m_libraryId, &record))
        return false;
    return record.consumed != 0;
}

namespace {

// A mouse message for the focus's own active object's window, its point
// outside that window.
bool OutsideActiveObject(const WindowMessageAction& message, VisualObject* focus) {
    auto* control = dynamic_cast<PictureControl*>(focus);
    if (control == nullptr || control->ActiveObjectState() == 0 || message.Target() == nullptr ||
        message.Target() != control->m_nativeWindow)
        return false;
    Point point = message.GetPoint();
    const Rect& rect = control->m_rect;
    // Left and top edges belong to the object, right and bottom do not: with left 10 and right 20,
    // x = 10 is inside and x = 20 outside.
    return point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom;
}

void FillKey(UiComponentEventRecord& record, uint32_t code) {
    KeyCode key{code};
    record.plainKey = key.IsSpecial() ? 0 : 1;
    // The character is the low byte of the code, so a character code ending in 0x41 gives 0x41;
    // other keys leave it 0.
    record.character = key.IsCharacter() ? static_cast<uint8_t>(code & 0xFF) : 0;
    record.specialKey = key.KeyNumber();
    record.shift = key.HasShift() ? 1 : 0;
    record.alt = key.HasAlt() ? 1 : 0;
    record.control = key.HasControl() ? 1 : 0;
}

} // namespace

bool OfferUiComponentEvent(UiComponentRegistry& registry, PendingAction& action, const uint8_t* object,
                           uint32_t length, VisualObject* focus) {
    UiComponentNode* owner = registry.OwnerOf(object, length);
    if (owner == nullptr)
        return false;
    UiComponentEventRecord record{};
    if (action.Kind() == PendingActionWindowMessage) {
        auto* message = dynamic_cast<WindowMessageAction*>(&action);
        if (message == nullptr)
            return false;
        record.code = UiEventCodeForMessage(static_cast<uint32_t>(message->Code()),
                                            OutsideActiveObject(*message, focus));
        record.value = message->GetPoint().Packed();
        if (record.code == UiEventKey)
            FillKey(record, message->KeyCodeValue());
    } else if (action.Kind() == PendingActionEvent) {
        auto* event = dynamic_cast<EventObject*>(&action);
        if (event == nullptr)
            return false;
        record.code = UiEventCodeForEvent(event->Type(), event->Value(), *owner);
        record.value = event->Value2();
    }
    // Actions of another kind than the two above arrive here with code 0 too, as the record starts
    // zeroed.
    if (record.code == 0)
        return false;
    if (focus != nullptr && focus->m_nativeWindow != nullptr)
        record.windowKind = static_cast<uint32_t>(focus->m_nativeWindow->m_windowKind);
    if (record.code == UiEventEditMenu) {
        InstalledMenu* menu = InstalledMenus().Instance(InstalledMenus().FindInstalledMenu(EditMenuNumber));
        record.editMenu = menu != nullptr ? reinterpret_cast<uintptr_t>(menu->handle) : 0;
    }
    record.consumed = 1;
    record.data = object;
    record.length = length;
    // SendEvent looks the owner up again from record.data and record.length, so both must be set
    // before this call.
    return registry.SendEvent(record) && record.consumed != 0;
}
