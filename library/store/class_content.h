// The class content row: the one row of 14 columns in which every class is
// held while it is loaded, over one shared definition.
//
//   COLUMN  VALUE TYPE              HOLDS
//   1       integer (26, sub 32)    class type
//   2       integer (26, sub 32)    content version: 3 for the current form
//   3       row (31)                class properties row (for item 256 the
//                                   library settings: setting n = column n)
//   4       list (29)               item lines: objects, fields and lines
//   5       list (29)               methods
//   6       definition (30)         class variables
//   7       definition (30)         field definitions of a file class, or
//                                   the variables of "#LIBVARS"
//   8       list (29)               a second object list
//   9       binary (28)             the settings block (item 256 only)
//   10      binary (28)             data block of a system table
//   11      binary (28)             item flags: 4 bytes, big-endian
//   12      binary (28)             file-class table of a class in transfer
//   13      binary (28)             library variables of a class in transfer
//   14      list (29)               toolbar properties
//
// The stored form of a content (field 11 of the class index record, and
// the block of a temporary item) is the row's packed form.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

class ListObject;
class RecordDefinition;

constexpr int16_t ContentColumnCount = 14;
constexpr int16_t ContentType = 1;
constexpr int16_t ContentVersion = 2;
constexpr int16_t ContentProperties = 3;
constexpr int16_t ContentItemLines = 4;
constexpr int16_t ContentMethods = 5;
constexpr int16_t ContentClassVariables = 6;
constexpr int16_t ContentFieldDefinitions = 7;
constexpr int16_t ContentSecondObjects = 8;
constexpr int16_t ContentSettingsBlock = 9;
constexpr int16_t ContentSystemTableBlock = 10;
constexpr int16_t ContentItemFlags = 11;
constexpr int16_t ContentFileClassTable = 12;
constexpr int16_t ContentTransferVariables = 13;
constexpr int16_t ContentToolbar = 14;

// The version of contents in the current form.
constexpr int32_t CurrentContentVersion = 3;

// The shared definition of every content row, built on first use; null
// only when memory ran out.
RecordDefinition* ClassContentDefinition();
// Frees the shared definition (at shutdown, after the last content row).
void FreeClassContentDefinition();

// A new content row of the class type: every column empty of its type,
// column 1 the type and, while the converted-content flag is set, column 2
// the current version; both marked changed. 1109 when out of memory.
int16_t NewClassContent(int32_t type, ListObject*& row);
// A content row whose packed data is the block (owned with own, the row's
// own block reused with useOwn); marked for reload. 1109 when it cannot
// (an owned block is freed then, and null).
int16_t ContentFromBlock(MemoryBlock*& block, bool own, bool useOwn, ListObject*& row);
// A content row read from stored bytes (a copy); 1109 when out of memory.
int16_t ContentFromBytes(const uint8_t* bytes, int32_t length, ListObject*& row);
// Packs the row and gives its packed data as a new block (the caller owns
// it); null when out of memory.
MemoryBlock* WriteRowToBlock(ListObject& row);
// Frees a content row.
void FreeContentRow(ListObject* row);

// The item flags a content row holds in column 11 (0 when it holds none).
uint32_t ContentFlags(ListObject& row);
void SetContentFlags(ListObject& row, uint32_t flags);
// Columns 1 and 2 as integers.
int32_t ContentInteger(ListObject& row, int16_t column);
void SetContentInteger(ListObject& row, int16_t column, int32_t value);
