// ClassDefinitionRecord: the methods, method names and class variables of a
// window, report or menu class as a library of the older format keeps them,
// in a sectioned record (sectioned_record.h) of kind 5 or 20 (header length
// 32, 2-byte elements). The window and report records of that format
// (OldClassDefinition, windows/old_class_definition.h) carry the same
// method sections beside their objects, and a menu class's line record
// carries them beside its lines.
//
// Header: the common 24 bytes, then 8 bytes not read here (a new record has
// version byte 3). The sections this record reads:
//
//   SECTION       HOLDS
//   entry table   one 32-bit offset into the entry data per method n
//                 (numbered from 0, at most 255); 0 an empty entry
//   entry data    byte 0: 1 when the class variables follow, else 0; then
//                 a zero byte, a 16-bit length L counting these 4 bytes and
//                 L - 4 bytes: a NamedEntryRecord of kind 10 (the class
//                 variables). The entries follow.
//
// Entry (at its offset in the entry data):
//
//   OFFSET      SIZE  FIELD
//   0           1+n   name: a length byte n and n characters
//   1+n         2     the method's number and flags
//   3+n         2     data length D
//   5+n         D     data
//
// Data of an entry:
//
//   OFFSET  SIZE  FIELD
//   0       1     0: the lines begin at offset 1
//   2       2     when D > 3 and byte 0 is not 0: offset of the first line
//   4       1     1 when the method's local variables follow
//   6       2     their length L (counting bytes 4 to 7)
//   8       L-4   the local variables: a NamedEntryRecord
//
// The lines begin at or after the end of the words above that the data
// holds (offset 4, or 4 + L with the local variables).
//
// Old method line (5 + t bytes; lines follow each other to the data's end):
//
//   OFFSET  SIZE  FIELD
//   0       2     bits 0-8 command, bits 9-10 parameter kind, bits 11-14
//                 options 1 to 4
//   2       2     first operand: negative the complement of a number, else
//                 group (high byte) and field (low byte) of a variable
//   4       1     text length t
//   5       t     the parameter text
//
// Every number is in the byte order of byte 0's mark (0x40: the other
// order); the common header is always in this machine's order, as the
// reader hands records over. Stored offsets and lengths are never trusted:
// ConvertByteOrder checks every entry, nested record and line against its
// section and refuses a record that does not fit with 1056, leaving it as
// it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "library/content/sectioned_record.h"

class CharacterTable;
class ClassMethodTable;
class OldLibraryReader;

constexpr uint8_t OldFieldRecordKind = 5;
constexpr uint8_t OldFieldRecordKindAlternate = 20;
// A menu class's lines, in either search form, with its methods beside.
constexpr uint8_t OldMenuLineRecordKind = 4;
constexpr int16_t ClassDefinitionHeaderLength = 32;
constexpr int16_t ClassDefinitionElementSize = 2;
// The kind of the nested class-variable and local-variable records.
constexpr uint8_t OldVariableRecordKind = 10;
// Entries 0 to 254.
constexpr int32_t ClassDefinitionEntryLimit = 255;
// The lines a converted method keeps.
constexpr int32_t ConvertedMethodLineLimit = 120;

// One entry as ReadEntry gives it.
struct OldMethodEntry {
    String255 name;
    uint16_t value = 0;
    // The entry's data, grown to its length + 100 bytes, zero-filled.
    MemoryBlock data;
    int32_t length = 0;
};

class ClassDefinitionRecord : public SectionedRecord {
public:
    ClassDefinitionRecord() = default;
    ~ClassDefinitionRecord() override = default;

    // Record n of the older library (of kind 5, 20, or 4 for a menu's line
    // record), read into a block of this record's own and brought to this
    // machine's order and characters: 0, 1107 for a record of another kind
    // or with a header shorter than its kind's, 1056 for one whose sections
    // do not fit, or the reader's error.
    int16_t OpenFromOldLibrary(OldLibraryReader& reader, int32_t record);
    // Over the caller's block; an empty block becomes a new record (flags
    // 3, header length 32).
    int16_t AttachBlock(MemoryBlock& holder, Library* library);

    // n outside 0 to 254 selects no entry; n beyond the table grows the
    // offset table first.
    void SelectEntry(int32_t n);
    int32_t CurrentEntry() const { return m_entry; }
    // The selected entry (an empty holder with a 100-byte block when none
    // is selected or it is empty); false then.
    bool ReadEntry(OldMethodEntry& out) const;
    // The nested class-variable record, or a new empty one of kind 10.
    void ReadVariableRecord(MemoryBlock& out) const;

    // 3: brings the record between the byte orders (when swap) and
    // translates its texts through the table (when active).
    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;
    // The same, checked first: 0, or 1056 with nothing changed.
    virtual int16_t ConvertByteOrder(const CharacterTable* table, bool swap);

    // Whether method n is the method of a push button of this class (the
    // window record answers; a plain method record has no objects).
    virtual bool IsPushButtonMethod(int32_t n) const;

    // Rebuilds the class's methods and class variables in the method table
    // of the new class (method/store/class_definition_methods.cpp); the old
    // class (or none) tells which methods belong to push buttons. 0 or the
    // first error. Each method cut to 120 lines is named in shortened
    // ("class.method", joined by ", ") when it is given.
    int16_t ConvertToMethods(ClassMethodTable& table, const ClassDefinitionRecord* oldClass,
                             std::string* shortened);

protected:
    // Reads the record and checks its kind against the one given (or 5 and
    // 20 when kind is 0).
    int16_t OpenRecord(OldLibraryReader& reader, int32_t record, int16_t elementSize, uint8_t kind,
                       int16_t headerLength);
    // The method sections' conversion on the bytes of a record (a scratch
    // copy): false when anything does not fit.
    static bool ConvertMethodSections(uint8_t* bytes, int32_t length, const CharacterTable* table, bool swap,
                                      bool toThisOrder);
    // What a derived record adds to the conversion, run on the same copy
    // after the method sections: false when anything does not fit.
    virtual bool ConvertOwnSections(uint8_t* bytes, int32_t length, const CharacterTable* table, bool swap,
                                    bool toThisOrder) const;

    MemoryBlock m_ownBlock;
    int32_t m_entry = -1;
};

// The parts of a section that a byte-order conversion has turned, so that
// no byte is turned twice: a part that begins where another began is that
// part again (turned once), a part that begins inside another or runs over
// another's beginning does not fit.
class TurnedParts {
public:
    // False when the part begins inside another; seen when it began there
    // before.
    bool Begin(int64_t start, bool& seen) const;
    // False when the part runs over another's beginning; else it is kept.
    bool End(int64_t start, int64_t end);

private:
    std::vector<std::pair<int64_t, int64_t>> m_parts;
};

// A nested NamedEntryRecord of the length at the bytes brought between the
// byte orders (when swap) and its texts translated: false when its header
// or fields do not fit the length.
bool ConvertNestedVariableRecord(uint8_t* bytes, int32_t length, const CharacterTable* table, bool swap,
                                 bool toThisOrder);
