// Installing a window class's toolbar into an open window's toolbar part:
// the items of the toolbar the class describes become the part's one
// panel (ident 31996), sized to the part's button size, the old panel
// gone. In design mode every control is disabled; outside it the panel
// shows tips when the toolbar asks for them (the hover timer then runs).
// Runs through the part defer until their event comes.
#pragma once

#include <cstdint>

class ContainerObject;
class Library;
class ToolbarPanel;

// The panel made, or null when the window has no toolbar part or the class
// cannot be read.
ToolbarPanel* InstallClassToolbar(ContainerObject& window, Library* library, int32_t classItem, bool design);
