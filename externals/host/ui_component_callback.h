// The requests a UI component library makes of the program while its entry
// runs: announcing its components, their clipboard formats, file types and
// the events they take, resizing a block of the program's memory, the
// printer's and the library's names, four byte helpers, drawing the
// program's pictures, the fields that show its objects (storing an object,
// activating it in place, their rectangles), the Edit menu, the menu
// handles, the help bar and the working message.
//
// The requests go to the registry whose message the library is answering
// (CallingUiRegistry(), set for the length of each call), else to the
// program's. A request the program does not carry out (an unknown number,
// one naming a component that is not registered) answers 0 and changes
// nothing.
#pragma once

#include <cstdint>

#include "externals/components/common/ui_component_protocol.h"

class UiComponentRegistry;

int16_t UiComponentCallback(ComponentWord request, void* record);

// The registry a library is being called by; null between calls.
UiComponentRegistry*& CallingUiRegistry();

// Set while a component's object is active in place (request 24): the
// focus and the program's activation are then passed to the libraries.
bool& UiComponentActiveFlag();
