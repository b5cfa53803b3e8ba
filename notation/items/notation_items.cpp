/*
 * Runs the registration routines of the item kinds one after another, from the application to the
 * groups of variables, and installs the search-line function last; nothing is returned, so a
 * caller gets no result to check.
 */
#include "notation/items/notation_items.h"

#include "notation/items/application_item.h"
#include "notation/items/application_state_item.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "notation/items/data_file_items.h"
#include "notation/items/index_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/variable_groups.h"

void RegisterNotationItems() {
    RegisterApplicationItem();
    RegisterApplicationStateItem();
    RegisterLibraryItems();
    RegisterClassItems();
    RegisterMethodItems();
    RegisterIndexItems();
    RegisterDataFileItems();
    RegisterVariableGroups();
    InstallSearchLineOfObject();
}
