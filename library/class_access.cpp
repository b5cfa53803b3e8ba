/*
 * Answers questions about a library's classes and settings by number, and offers the answers
 * through the operations table that LibraryAccess() returns. Callers of the table reach these
 * functions only after InstallLibraryAccess has filled it.
 */
#include "library/class_access.h"

#include "core/rows/row_services.h"
#include "data/context/library_access.h"
#include "data/context/variable_reference.h"
#include "library/manage/format_tables.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_index.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"

// The number is matched against the two special groups, then the file class ranges, and last
// against the item bias. That final test has no upper limit, so the particular cases must come
// before it. The item is what exceeds the bias: LibraryItemBias + 12 loads the variables of class
// item 12.
bool LoadClassDefinition(Library* library, uint32_t number, RecordDefinition*& out) {
    out = nullptr;
    if (!IsLibraryObject(library))
        return false;
    int32_t code = static_cast<int32_t>(number);
    if (number == static_cast<uint32_t>(GroupLibraryVariables))
        return LoadLibraryVariables(library, out);
    if (number == static_cast<uint32_t>(GroupClassIndex)) {
        out = CopyClassIndexDefinition();
        return out != nullptr;
    }
    if ((code >= 1 && code <= ItemLastFileClass) ||
        (code >= ItemSettingsBlock && code <= ItemLastFileClassGroup)) {
        ClassLocator owner;
        // The definition is fetched from the library and item that the locator names, which need
        // not be the ones asked about.
        ResolveFileClassOwner(library, code, owner);
        return DefinitionOfFileClass(owner.library, owner.item, out);
    }
    if (number > LibraryItemBias)
        return LoadClassVariables(library, static_cast<int32_t>(number - LibraryItemBias), out);
    return false;
}

int32_t GetFileClassMode(Library* library, uint32_t number) {
    if (!IsLibraryObject(library))
        return 0;
    return GetFileClassModeOf(library, static_cast<int32_t>(number));
}

uint8_t CachedSettingByte(Library* library, int setting) {
    // These three settings have accessors of their own that return an address; it is read
    // directly, ahead of the open-library test that guards the other settings.
    switch (setting) {
    case 2:
        return *OpenLibraries::CachedSetting2(library);
    case 5:
        return *OpenLibraries::CachedSetting5(library);
    case 6:
        return *OpenLibraries::CachedSetting6(library);
    default:
        break;
    }
    // The other bytes the same way: the open library's cached copy, else 0.
    if (!OpenLibraries::Contains(library))
        return 0;
    return library->CachedSettingByte(setting);
}

void InstallLibraryAccess() {
    // A damaged part of a class's content names the class.
    RowServices().owners.damageReport = ClassDamageReport;
    LibraryAccessOperations& access = LibraryAccess();
    access.loadClassDefinition = LoadClassDefinition;
    access.fileClassMode = GetFileClassMode;
    access.cachedSettingByte = CachedSettingByte;
    access.isLibraryObject = IsLibraryObject;
    access.lockFile = [](Library* library) { return library->LockFile(); };
    access.unlockFile = [](Library* library, bool flag) { library->UnlockFile(flag); };
    access.currentLibrary = []() { return LibraryState().Current(); };
    access.isOpenLibrary = OpenLibraries::IsOpenLibrary;
    access.nextOpenLibrary = OpenLibraries::Next;
    access.dateFormatEntry = [](Library* library, int32_t entry, CountedString& out) {
        GetDateFormatEntry(library, entry, out, false);
    };
    // The name is copied into the caller's string, so it does not depend on the library's own
    // storage.
    access.name = [](Library* library, CountedString& out) { out.Copy(library->Name()); };
    // A step of an iteration: item is passed by reference to mark the place, and false means there
    // are no more classes, with fileClassNumber left untouched.
    access.nextClassByName = [](Library* library, int32_t& item, CountedString& name,
                                int32_t& fileClassNumber) {
        int32_t type = 0;
        if (!library->NextItemByName(item, &name, type, true, true))
            return false;
        // Zeroed first, so a class that is not a file class reports 0 and not the number from the
        // previous step.
        fileClassNumber = 0;
        if (type == ClassTypeFile)
            library->GetFileClassNumber(item, fileClassNumber);
        return true;
    };
}
