// Copying a class within its library, and the transfer columns that let a
// class move to another library.
//
// Before a class leaves its library, PrepareForTransfer writes the
// file-class table (content column 12) and the library variables it uses
// (column 13). The file-class table lists the file classes of the source
// library that the class refers to:
//
//   OFFSET  SIZE  CONTENT (each entry)
//   0       4     file-class number, big-endian
//   4       1     name length n
//   5       n     name
//
// ended by an entry of number 0 and an empty name (five zero bytes). After
// the class arrived, ResolveTransferReferences maps each listed number to
// the same-named file class of the new library (a name the library lacks
// keeps its number) and MergeVariablesIntoLibrary adds the carried
// variables to "#LIBVARS" and renumbers the class to them. The table may
// come from another library or the clipboard: a reader stops at the end of
// the value even without the end entry.
//
// A copy is a new class of the source's type and the new name whose content
// is the source's packed content; it carries the source's creation and
// modification dates. A copy that fails on the way leaves no half-made
// class behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/store/class_index.h"
#include "library/store/library.h"

class CountedString;

class ItemHandle;
class MemoryBlock;

// Copies the class to a new class of the name in the source's library; 0
// and the new class in out, or the error (the new class is then deleted).
int16_t CopyClassAs(const ClassLocator& source, const CountedString& name, ClassLocator& out);

// Replaces the destination's content by the source's; between libraries
// the content travels with its transfer columns and its references are
// resolved in the destination's library. On success the destination takes
// the source's creation and modification dates.
int16_t CopyClassContent(const ClassLocator& source, const ClassLocator& destination);

// One entry of a file-class table.
struct TransferFileClass {
    int32_t number = 0;
    std::string name;
    bool operator==(const TransferFileClass&) const = default;
};

// The entries up to the end entry or the end of the bytes; an entry cut by
// the end is dropped.
std::vector<TransferFileClass> ReadFileClassTable(const uint8_t* bytes, int32_t length);
// The stored form of the entries with the end entry.
std::vector<uint8_t> WriteFileClassTable(const std::vector<TransferFileClass>& entries);

// The transfer columns of the class the handle (the accessor of its type,
// OpenClassAccessor) holds: 0 or the error of reading its references; 1109
// when out of memory.
int16_t PrepareForTransfer(ItemHandle& handle);
int16_t CollectLibraryVariables(ItemHandle& handle);
// Without remap every listed file class keeps its number; column 12 is
// emptied in every case.
int16_t ResolveTransferReferences(ItemHandle& handle, bool remap);
// caseBlind: variable names are matched ignoring case, as they are also
// when the library says so.
int16_t MergeVariablesIntoLibrary(ItemHandle& handle, bool caseBlind);

// The class's packed content with its transfer columns filled, as another
// library takes it (a system table's data in this machine's byte order);
// 0 or the error, the block then empty.
int16_t ExportClassData(const ClassLocator& locator, MemoryBlock& out);
// Replaces the class's content by exported class data: 1 without a block
// or for data of another class type (nothing changes), 1286 (shown) for a
// content version above 3; the arrived references are resolved in the
// class's library.
int16_t ImportClassData(const ClassLocator& locator, const MemoryBlock* block);

// Where FormatClassListLine writes the parts of a class's line: the name
// (its marks three and two columns before it), the type, the modification
// and creation dates, and the right edge of the content size.
struct ClassListColumns {
    int32_t name = 4;
    int32_t type = 40;
    int32_t modified = 56;
    int32_t created = 76;
    int32_t sizeEnd = 104;
};

// One line of a class list, written with tab markers: "*" for a protected
// class, "+" for one always listed, the name, the type's name, the
// modification and creation dates (lower case) and the content size. False
// when the modification date is of the year 1900 (no true date); the line
// is filled all the same.
bool FormatClassListLine(const ClassLocator& locator, const ClassListColumns& columns, CountedString& out);

// Asks an open design window of the class (method or format kinds) to write
// its edits back to the class, before the class is read. Without class
// editors no design window is ever open and nothing is asked.
void FlushClassEditor(Library* library, int32_t item);

// Puts a copy of the content back as the loaded class's (the cache takes
// the copy); the content stays the caller's, for a later restore. Nothing
// changes when the copy cannot be made.
void RestoreClassFromCopy(Library* library, int32_t item, const MemoryBlock& content);
