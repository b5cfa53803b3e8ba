/*
 * Installs class object access first, then registers the window instance, toolbar, button strip
 * and menu items in turn, reporting nothing back.
 */
#include "fields/items/field_items.h"

#include "fields/items/button_strip_items.h"
#include "fields/items/class_object_items.h"
#include "fields/items/toolbar_items.h"
#include "fields/items/menu_items.h"
#include "fields/items/window_instance_items.h"

void RegisterFieldItems() {
    InstallClassObjectItemAccess();
    RegisterWindowInstanceItems();
    RegisterToolbarItems();
    RegisterButtonStripItems();
    RegisterMenuItems();
}
