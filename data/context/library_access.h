// What the data engine asks of the libraries that own its file classes.
//
// A file class, the variables of a library and the variables of a class
// are record definitions that a library keeps; the data engine loads them,
// asks for a class's storage mode and for the cached settings of an open
// library, locks a library's own file around an update, and walks the open
// libraries and their classes for the list of memory use. The library
// store owns all of it and installs these services when the program starts
// (InstallLibraryAccess in library/class_access.h, called by
// InstallApplicationHost); the data engine calls through them and never
// includes the library's headers. A call through a service nobody installed
// is a fatal error naming it.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
class Library;
class RecordDefinition;

struct LibraryAccessOperations {
    // The field definitions of a class of the library (see
    // LoadClassDefinition in library/class_access.h); false when there are
    // none. The caller owns what it is given.
    Service<bool(Library* library, uint32_t number, RecordDefinition*& out)> loadClassDefinition{
        "LibraryAccess()", "loadClassDefinition"};
    // The storage mode the library gives a file class (0-3).
    Service<int32_t(Library* library, uint32_t number)> fileClassMode{"LibraryAccess()", "fileClassMode"};
    // A byte of the open library's cached settings; 0 for anything that is
    // not an open library.
    Service<uint8_t(Library* library, int setting)> cachedSettingByte{"LibraryAccess()", "cachedSettingByte"};
    // Whether the pointer is a library object that exists.
    Service<bool(const void* pointer)> isLibraryObject{"LibraryAccess()", "isLibraryObject"};
    // Locks the library's own file: 0 when it is held, else the error.
    Service<int16_t(Library* library)> lockFile{"LibraryAccess()", "lockFile"};
    Service<void(Library* library, bool flag)> unlockFile{"LibraryAccess()", "unlockFile"};
    // The application's current library (null when none).
    Service<Library*()> currentLibrary{"LibraryAccess()", "currentLibrary"};
    // Whether the library is in the list of open libraries, and the next
    // one after library (null: the first); false after the last.
    Service<bool(const Library* library)> isOpenLibrary{"LibraryAccess()", "isOpenLibrary"};
    Service<bool(Library*& library)> nextOpenLibrary{"LibraryAccess()", "nextOpenLibrary"};
    // Entry n of the library's date formats, encoded; empty when none.
    Service<void(Library* library, int32_t entry, CountedString& out)> dateFormatEntry{"LibraryAccess()",
                                                                                       "dateFormatEntry"};
    // The library's name.
    Service<void(Library* library, CountedString& out)> name{"LibraryAccess()", "name"};
    // The class after item in name order, every class listed (item 0: the
    // first): its item, its name and, for a file class, its file class
    // number (0 for any other class); false after the last.
    Service<bool(Library* library, int32_t& item, CountedString& name, int32_t& fileClassNumber)>
        nextClassByName{"LibraryAccess()", "nextClassByName"};
};

LibraryAccessOperations& LibraryAccess();

// The naming settings of an open library (cached settings 5, 6 and 2):
// whether its variable names and its file class names compare without
// regard to case, and whether its file class fields are always named with
// their class's prefix.
bool LibraryVariableNamesIgnoreCase(Library* library);
bool LibraryFileNamesIgnoreCase(Library* library);
bool LibraryRequiresFileClassPrefix(Library* library);
