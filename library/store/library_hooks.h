// What the library file asks of parts of the class store that come later:
// class management, the definition reader, library variables, system tables
// and the method language. Each answers as it does when that part has
// nothing to give.
#pragma once

#include <cstdint>

class CountedString;
class DiskFile;
class Library;
class ListObject;
class RecordDefinition;

// Class management operation 74 (delete, refused while in use) on a class.
// Nothing can tell yet whether a temporary class is in use: refused.
int16_t DeleteClassIfUnused(Library* library, int32_t item);

// The file class's storage mode from its definition (column 2 of its class
// properties row); 3 when the class cannot be read. The definition reader
// answers these three (library/content/definition_reader.cpp).
int32_t DefinitionClassMode(Library* library, int32_t item);
// The file class's field definitions with the names of its connected
// classes; the caller owns them. False when the class cannot be read.
bool DefinitionOfFileClass(Library* library, int32_t item, RecordDefinition*& out);
// Completes a file class's properties row on loading: a reader is opened
// on it (which initialises a new class) and closed again.
void CompleteFileClassProperties(Library* library, int32_t item);

// The library variables ("#LIBVARS"): a copy of their definition, or a new
// empty one without them; the caller owns it
// (library/store/library_variables.cpp).
bool LoadLibraryVariables(Library* library, RecordDefinition*& out);
// A copy of the class variables that the class's methods table keeps; the
// caller owns it. False when the class has none or cannot be read.
bool LoadClassVariables(Library* library, int32_t item, RecordDefinition*& out);

// Converts the methods of a window or menu class from the older method
// syntax (the method language's conversion, through the class store's
// services); 0 or the error of opening the class's methods.
int16_t ConvertOldMethodSyntax(Library* library, int32_t item, ListObject& content);

// Loads the library's system tables (fonts, colours, date formats, colour
// map, format tables); library/manage/system_tables.cpp.
void LoadLibrarySystemTables(Library* library);

// Loads message text n, puts the class name in place of its first "$" in
// the shared message buffer and answers 101.
int16_t FormatClassError(int32_t textNumber, Library* library, int32_t item);
