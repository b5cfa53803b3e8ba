/*
 * Registers the notation's item kinds, then installs the property argument services.
 */
#include "notation/core/notation_installer.h"

#include "notation/core/property_arguments_installer.h"
#include "notation/items/notation_items.h"

void InstallNotation() {
    RegisterNotationItems();
    InstallPropertyArgumentServices();
}
