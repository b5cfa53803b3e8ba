/*
 * Holds the one table of library services, built on first call, and reads naming settings through
 * it; a setting byte of 0 answers true.
 */
#include "data/context/library_access.h"

LibraryAccessOperations& LibraryAccess() {
    static LibraryAccessOperations operations;
    return operations;
}

bool LibraryVariableNamesIgnoreCase(Library* library) {
    return LibraryAccess().cachedSettingByte(library, 5) == 0;
}

bool LibraryFileNamesIgnoreCase(Library* library) {
    return LibraryAccess().cachedSettingByte(library, 6) == 0;
}

bool LibraryRequiresFileClassPrefix(Library* library) {
    return LibraryAccess().cachedSettingByte(library, 2) == 0;
}
