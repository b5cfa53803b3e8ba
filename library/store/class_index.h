// The class index: the built-in file class of a library file whose records
// are the library's classes.
//
// The record number is the class's item number. Fields, each named "HA"
// and its number:
//
//   FIELD  VALUE TYPE                 HOLDS
//   1      record number (24)         item number, indexed (index 1)
//   2      character (21), 255        class name
//   3      character (21), 255        description
//   4      integer (26, sub 32)       class type
//   5      integer (26)               item flags
//   6      date and time (23, sub 4)  creation date
//   7      date and time (23, sub 4)  modification date
//   8, 9   binary (28)                not used by the library
//   10     integer (26)               check value of the item flags
//   11     binary (28)                the content row, packed
//   12     integer (26)               packed length of the content
//
// Index 1 is the record number (the slot's own record-number index, so
// the definition does not list it); index 2, the one index the definition
// lists, has three parts: the first 12 characters of the name (first
// option 1: folded), then the type, then the flags (second option 1).
//
// Check value (field 10), a function of the library number L, the item
// number I and the flags F, all as unsigned 32-bit values:
//
//   h = L * 0x9E3779B1 + 0x7F4A7C15
//   h = (h ^ I) * 0x85EBCA77, rotated left by 13
//   h = (h ^ F) * 0xC2B2AE3D
//   h = h ^ (h >> 16) ^ 0x5A17C0DE
//
// Example: L = 0x12345678, I = 1, F = 0 gives the value pinned by the
// class index tests. A record whose check value does not match its flags
// reads as protected (flags 1).
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class CountedString;
class Library;
class LibraryFile;
class ListObject;
class RecordDefinition;
class ValueCell;

constexpr int16_t IndexFieldItem = 1;
constexpr int16_t IndexFieldName = 2;
constexpr int16_t IndexFieldDescription = 3;
constexpr int16_t IndexFieldType = 4;
constexpr int16_t IndexFieldFlags = 5;
constexpr int16_t IndexFieldCreated = 6;
constexpr int16_t IndexFieldModified = 7;
constexpr int16_t IndexFieldCheck = 10;
constexpr int16_t IndexFieldContent = 11;
constexpr int16_t IndexFieldContentSize = 12;
constexpr int16_t IndexFieldCount = 12;
// Index 2 compares this many characters of the name.
constexpr int32_t IndexNameKeyLength = 12;

// The shared built-in definition; a copy for callers that keep one.
const RecordDefinition* ClassIndexDefinition();
RecordDefinition* CopyClassIndexDefinition();
void FreeClassIndexDefinition();

uint32_t ClassIndexCheckValue(uint32_t libraryNumber, int32_t item, uint32_t flags);

// The record operations of one library's class index. They run in the
// library's own session (the caller is inside its session scope); "the
// current record" is the class index buffer of that session.
class ClassIndex {
public:
    explicit ClassIndex(LibraryFile& library);

    int32_t CurrentItem();
    // 21 when found (or already current).
    int16_t FindByNumber(int32_t item);
    // Positions at the first record not below the name in index 2; 0 or
    // 21 when positioned.
    int16_t FirstByName(const CountedString& name);
    // Next (0) or previous (1) record in index 1 or 2; 0 when moved.
    int16_t Step(int index, int direction);
    void GetField(int16_t field, ValueCell& out, int32_t item);
    // The stored value of a field of the current record (not a copy).
    void GetFieldPointer(int16_t field, ValueCell*& out);
    void SetField(int16_t field, ValueCell& value);
    void SetText(int16_t field, const CountedString& text, bool convert);
    // A field as text; item, when given, is the current record's number
    // (as for GetField), which spares asking the session for it.
    void GetText(int16_t field, CountedString& out, int32_t item = 0);
    int32_t GetInteger(int16_t field);
    void SetInteger(int16_t field, int32_t value);
    void SetNow(int16_t field);
    void Clear();
    int16_t Insert(int32_t requested, bool counter);
    // Inserts as Insert does, the session's update left open for a change
    // of the new record that Update then ends with it. An insert that
    // failed, or left an error in the session, ends the update as Insert
    // does, with Insert's answer.
    int16_t InsertLeavingUpdateOpen(int32_t requested, bool counter);
    int16_t Update();
    int16_t Delete();
    uint32_t GetFlags(bool fromCache, int32_t item);
    int16_t SetFlags(uint32_t flags, bool update, int32_t item);
    bool PassesFilter(bool listUnprotected, bool listAll);
    // How many steps a walk through an index may take: one more than the
    // records of the class index, so that a damaged index whose entries
    // lead round in a circle ends the walk instead of holding it forever.
    int32_t StepLimit();

    VariableReference Reference(int16_t field) const;
    static ItemAddress Address(Library* library);

private:
    // Ends the session's update after a change; the engine's error wins,
    // and the result is mapped for the library's callers.
    int16_t EndChange(int16_t code);

    LibraryFile& m_library;
};
