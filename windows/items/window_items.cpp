/*
 * Forwards the subsystem's start-up registration to the toolbar class items.
 */
#include "windows/items/window_items.h"

#include "windows/items/toolbar_class_items.h"

void RegisterWindowItems() {
    RegisterToolbarClassItems();
}
