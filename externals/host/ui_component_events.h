// The events the program passes to a UI component library (message 9): the
// code of the event record for a window message or an event of a field that
// shows a component's object, and the posted commands that the components
// take before the program runs them.
//
// A window message or event that maps to no code is not passed on. The
// events a component may ask for besides its own (UiEventFirstExtra on) are
// passed only when its extra-events flag is set and its mask's byte for the
// event is non-zero.
#pragma once

#include <cstdint>

#include "externals/components/common/ui_component_protocol.h"

class PendingAction;
class UiComponentNode;
class UiComponentRegistry;
class VisualObject;

// The code for a window message; mouseOutsideActiveObject: a mouse message
// for the field's own active object's window whose point lies outside it
// (nothing is sent then). 0: not passed on.
uint16_t UiEventCodeForMessage(uint32_t message, bool mouseOutsideActiveObject);
// The code for an event of the type (firstValue: the action's first value
// word) for the object's owner. 0: not passed on.
uint16_t UiEventCodeForEvent(int32_t eventType, int32_t firstValue, const UiComponentNode& owner);

// A posted command for the components: the newest node's library gets
// message 9 with UiEventCommand, the command's number and the object of the
// focus (none: null and 0). True when it took the command (the program then
// runs nothing); false for a number outside the components' range, an empty
// registry or a message that could not be sent.
bool RouteUiComponentCommand(UiComponentRegistry& registry, uint16_t command, const uint8_t* data,
                             uint32_t length);

// The window message or event offered to the library of the object a
// picture control shows (message 9), with the object holding the focus:
// the record filled from the action (a key's character or special key and
// its modifiers, the point, for the Edit menu its handle). True when the
// message was sent and the library left it consumed; an action of no code
// is not sent.
bool OfferUiComponentEvent(UiComponentRegistry& registry, PendingAction& action, const uint8_t* object,
                           uint32_t length, VisualObject* focus);
