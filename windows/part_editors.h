// Opening the editors of a design window's parts.
//
// On the design surface a double click on the menu bar of a window class's
// design window opens the menu-list editor, and a double click on its
// button strip (or line 4002 of a pane's menu) the strip settings editor.
// The editors are dialogs of the field layer; the parts reach them through
// these services, which the application installs.
#pragma once

#include "core/memory/service.h"

class ContainerObject;

struct PartEditorServices {
    // Opens the menu-list editor of the design window's class, or brings
    // the open one to the front.
    Service<void(ContainerObject& designWindow)> openMenuListEditor{"PartEditors()", "openMenuListEditor"};
    // Opens the strip settings editor of the design window's class.
    Service<void(ContainerObject& designWindow)> openStripSettingsEditor{"PartEditors()",
                                                                         "openStripSettingsEditor"};
};
PartEditorServices& PartEditors();
