/*
 * Loads, saves and prunes the variable definition kept in a library's system table, and opens the
 * accessor that suits a class's type. Loading and saving both find the table by name and go
 * through a definition reader; loading hands out a copy, so changes reach the library only by
 * saving. Pruning joins the two halves: it opens an accessor on each class to collect the
 * variables in use, then removes the others and saves what is left.
 */
#include "library/store/library_variables.h"
#include "library/store/class_store_services.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/library_errors.h"
#include "library/store/integer_map.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"

namespace {

// The item of "#LIBVARS"; false when there is none. The type is given back.
bool FindLibraryVariables(Library* library, int32_t& item, int32_t& type) {
    item = 0;
    type = 0;
    return library->FindItem(String255(LibraryVariablesName), item, type, true, true);
}

} // namespace

bool LoadLibraryVariables(Library* library, RecordDefinition*& out) {
    out = nullptr;
    int32_t item = 0, type = 0;
    // A class of another type under this name counts as no table here, so the caller gets an empty
    // definition; SaveLibraryVariables answers the same case with LibraryNameOfOtherType.
    if (library != nullptr && FindLibraryVariables(library, item, type) && type == ClassTypeSystemTable) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(library, item, &error);
        if (error == 0 && reader.Definition() != nullptr)
            out = reader.GetDefinition(true);
        if (out != nullptr)
            return true;
    }
    // Also reached when the table exists but its definition could not be read. The result is
    // therefore always true with a definition set, which PurgeUnusedLibraryVariables relies on
    // when it uses the pointer untested.
    int16_t error = 0;
    out = new RecordDefinition(error);
    if (out == nullptr || error != 0)
        FatalOutOfMemory();
    return true;
}

int16_t SaveLibraryVariables(Library* library, RecordDefinition* definition, bool freeDefinition,
                             bool force) {
    if (definition == nullptr)
        return 1;
    // Serves the exits before the definition is handed to the reader. After SetDefinition it must
    // not be used, because with freeDefinition set the definition no longer belongs to this
    // function.
    auto fail = [&](int16_t error) {
        if (freeDefinition)
            delete definition;
        return error;
    };
    if (!force && !definition->IsChanged())
        return fail(1);
    // Cleared before anything is stored, so the mark stays off if a later step fails, and
    // repeating the save then needs force.
    definition->ClearChanged();
    if (library == nullptr)
        return fail(1);
    int32_t item = 0, type = 0;
    if (FindLibraryVariables(library, item, type)) {
        if (type != ClassTypeSystemTable)
            return fail(LibraryNameOfOtherType);
    } else if (int16_t error =
                   library->CreateItem(String255(LibraryVariablesName), ClassTypeSystemTable, item)) {
        return fail(error);
    }
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(library, item, &error);
    if (error != 0)
        return fail(error);
    reader.SetDefinition(definition, freeDefinition);
    error = reader.Save(true);
    reader.Close();
    // Runs even when Save failed; the error is still returned afterwards.
    if (DataContext* context = CurrentDataContext()) {
        ItemAddress address;
        address.m_library = library;
        context->DropFieldDefinitions(nullptr, address, GroupLibraryVariables);
    }
    return error;
}

ItemHandle* OpenClassAccessor(const ClassLocator& locator) {
    if (locator.library == nullptr || locator.item == 0)
        return nullptr;
    int32_t type = 0;
    locator.library->GetItemType(locator.item, type);
    ItemHandle* accessor = nullptr;
    int16_t error = 0;
    switch (type) {
    case ClassTypeFile: {
        auto* reader = new DefinitionReader();
        reader->Open(locator.library, locator.item, &error);
        accessor = reader;
        break;
    }
    case ClassTypeWindow:
    case ClassTypeReport:
        // Their references are held by their objects.
        accessor = ClassStoreServices().classObjects.open(locator.library, locator.item,
                                                          type == ClassTypeReport, error);
        break;
    case ClassTypeSearch: {
        auto* reader = new LineItemReader();
        reader->LineItemReaderForItem(locator.library, locator.item, &error);
        accessor = reader;
        break;
    }
    case ClassTypeMenu:
        accessor = ClassStoreServices().menuClasses.open(locator.library, locator.item, error);
        break;
    default:
        accessor = new ItemHandle();
        accessor->Open(locator.library, locator.item, &error);
        break;
    }
    // The class services may also hand back null, which is taken as out of memory before the error
    // is looked at.
    if (accessor == nullptr)
        FatalOutOfMemory();
    // A failed open still leaves an object to close and delete. The error code is dropped, so
    // callers learn only that there is no accessor.
    if (error != 0) {
        accessor->Close();
        delete accessor;
        return nullptr;
    }
    return accessor;
}

int16_t PurgeUnusedLibraryVariables(Library* library) {
    int32_t item = 0, type = 0;
    if (library == nullptr || !FindLibraryVariables(library, item, type) || type != ClassTypeSystemTable)
        return 0;
    RecordDefinition* variables = nullptr;
    LoadLibraryVariables(library, variables);
    IntegerMap usage(IntegerMapCollectFields, GroupLibraryVariables);
    int32_t next = 0, nextType = 0;
    String255 name;
    while (library->NextItemByName(next, &name, nextType, true, true)) {
        ClassLocator locator{library, next};
        ItemHandle* accessor = OpenClassAccessor(locator);
        // One map gathers the references of all classes. A class that cannot be opened counts as
        // error 1, because with its uses unknown a variable it needs could be removed.
        const int16_t error = accessor == nullptr ? 1 : accessor->RenumberReferences(&usage);
        delete accessor;
        if (error != 0) {
            delete variables;
            return 0;
        }
    }
    bool cleared = false, renumbered = false;
    variables->RemoveUnusedFields(usage, false, cleared, renumbered);
    // Forced, since an unmarked definition would otherwise be turned away with 1. Ownership goes
    // along, so only the path below deletes it.
    if (cleared)
        return SaveLibraryVariables(library, variables, true, true);
    delete variables;
    return 0;
}

ItemHandle* OpenClassAccessorOnBlock(int32_t type, MemoryBlock*& block, Library* owner) {
    if (block == nullptr || block->Length() <= 0)
        return nullptr;
    ItemHandle* accessor = nullptr;
    int16_t error = 0;
    // The type comes from the caller, as a content in a block has no library item to ask for it.
    switch (type) {
    case ClassTypeFile: {
        auto* reader = new DefinitionReader();
        reader->OpenNew(block, owner, &error);
        accessor = reader;
        break;
    }
    case ClassTypeSearch: {
        auto* reader = new LineItemReader();
        reader->LineItemReaderFromBlock(block, owner, &error);
        accessor = reader;
        break;
    }
    case ClassTypeMenu: {
        accessor = ClassStoreServices().menuClasses.openNew(block, owner, type, error);
        break;
    }
    case ClassTypeWindow:
    case ClassTypeReport:
        accessor = ClassStoreServices().classObjects.openNew(block, owner, type == ClassTypeReport, error);
        break;
    default:
        accessor = new ItemHandle();
        accessor->OpenNew(block, owner, type, &error);
        break;
    }
    if (error != 0) {
        accessor->Close();
        delete accessor;
        return nullptr;
    }
    return accessor;
}
