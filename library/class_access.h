// What data management asks of the libraries that own its file classes.
//
// Definitions and modes come from the library object when the pointer is
// one (see IsLibraryObject); a pointer that names no library object (an
// owner token, or a stand-in of the data tests) has no class definitions
// and keeps its file classes in storage mode 0. Cached settings are those
// of an open library (library/manage/open_libraries.h), 0 for anything
// else.
//
// The data engine reaches these, and the other library objects it needs,
// through the services of data/context/library_access.h, which
// InstallLibraryAccess fills; the application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

#include <cstdint>

class Library;
class RecordDefinition;

// The field definitions of a class of the library: 125 its variables, 1-99
// and 256-0x3FFFEFFF a file class, 0x3FFFFFFF the class index, above
// 0x40000000 the class variables of item (number - 0x40000000). False when
// there are none; the caller owns what it is given.
bool LoadClassDefinition(Library* library, uint32_t number, RecordDefinition*& out);

// The storage mode the library gives a file class (0-3).
int32_t GetFileClassMode(Library* library, uint32_t number);

// A byte of the open library's cached settings (2: file-class prefix off,
// 5: variable names case-sensitive, 6: file-class names case-sensitive); 0
// for anything that is not an open library (1 for setting 2 of an SQL query
// document with both its options set).
uint8_t CachedSettingByte(Library* library, int setting);

// Installs the library store's functions into the data engine's library
// access services (data/context/library_access.h).
void InstallLibraryAccess();
