/*
 * Passes class variable and method syntax requests on to the menu class services, refuses every
 * class deletion with a fixed error, and builds error texts that carry a class name. Such a text
 * goes into shared storage, while the caller gets only the code ErrorExplained.
 */
#include "library/store/library_hooks.h"
#include "library/store/class_store_services.h"

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "library/library_errors.h"
#include "library/store/library.h"

int16_t DeleteClassIfUnused(Library*, int32_t) {
    return LibraryUnknownItem;
}

bool LoadClassVariables(Library* library, int32_t item, RecordDefinition*& out) {
    // Cleared first, so the caller holds null if the service returns without setting it.
    out = nullptr;
    return ClassStoreServices().menuClasses.classVariables(library, item, out);
}

int16_t ConvertOldMethodSyntax(Library* library, int32_t item, ListObject& content) {
    return ClassStoreServices().menuClasses.convertOldMethodSyntax(library, item, content);
}

int16_t FormatClassError(int32_t textNumber, Library* library, int32_t item) {
    String255 text;
    LoadResourceText(textNumber, text);
    String255 name;
    if (library != nullptr)
        library->GetItemName(item, name);
    text.SubstituteDollar(name);
    SetSharedErrorText(text);
    return ErrorExplained;
}
