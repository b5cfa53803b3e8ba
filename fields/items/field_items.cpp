#include "fields/items/field_items.h"

#include "fields/items/class_object_items.h"
#include "fields/items/toolbar_items.h"
#include "fields/items/window_instance_items.h"

void RegisterFieldItems() {
    InstallClassObjectItemAccess();
    RegisterWindowInstanceItems();
    RegisterToolbarItems();
}
