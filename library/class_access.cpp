#include "library/class_access.h"

#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_index.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"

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
