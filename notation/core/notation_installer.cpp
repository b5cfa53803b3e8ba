#include "notation/core/notation_installer.h"

#include "notation/items/notation_items.h"

void InstallNotation() {
    RegisterNotationItems();
}
