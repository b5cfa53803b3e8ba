/*
 * Stores the addresses of five renumbering functions in the class store's service table, so that
 * the store can call them through pointers; a repeated call stores the same five.
 */
#include "method/store/renumbering_installer.h"

#include "library/store/class_store_services.h"
#include "method/store/reference_renumbering.h"

void InstallReferenceRenumbering() {
    ReferenceRenumberingOperations& renumbering = ClassStoreServices().renumbering;
    renumbering.isRenumberableGroup = IsRenumberableGroup;
    renumbering.renumberCode = RenumberReferenceCode;
    renumbering.renumberReference = RenumberReference;
    renumbering.renumberParameter = ReplaceReferencesInParameter;
    renumbering.renumberDefinitions = RenumberReferencesInDefinitions;
}
