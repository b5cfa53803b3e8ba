// The three record kinds of older libraries that the class store reads
// itself: the definition of a file class (kind 1, NamedEntryRecord, also
// carried inside window and search records), the library header (kind 14)
// and the class directory (kind 15). Each is a sectioned record
// (sectioned_record.h); Convert brings a record read from an older library
// to this machine's order and character set.
//
// NamedEntryRecord, header length 48, elements of 10 bytes (fields 1-255):
//
//   OFFSET  SIZE  FIELD
//   24      2     field count (0-255)
//   26      2     class mode
//   28      1     layout byte 0, 1 or 2 (how 30-47 are read)
//   29      1     flag byte
//   30      2     class word
//   32      12    layouts 0 and 2: connected file classes, one group code a
//                 byte (0 empty); layout 1: byte 32 is a flag
//   44      4     expected record count (1000 in a new record)
//                 (layout 2: 32-47 are four 32-bit numbers)
//
//   element: 0 type (stored code 0-19, or a value type from 20), 1 subtype,
//   2-3 length (at most 32000), 4 indexed flag, 5 key length (0: the
//   length capped at 75), 6-9 offset of the field's data: its name and its
//   second text, each a counted text.
//
// OldLibraryHeaderRecord, header length 192, elements of 2: 24 the library
// mark, 26 the 32-bit library number, eight 16-bit words at 32-47, nine
// names at 48 + 16 i (a counted text of at most 15 characters each).
//
// OldClassDirectory, header length 128, elements of 10 (at most 2000,
// sorted by name): 24-31 four 16-bit words, 32 the entry count, 34 a word;
// element: 0 and 1 class attributes (type, file-class number), 2-3 item
// number (below 64000), 4-5 a 16-bit value (the check word), 6-9 offset of
// the entry's name and second text.
#pragma once

#include <cstdint>

#include "core/rows/record_definition.h"
#include "library/content/sectioned_record.h"

class DefinitionReader;
class OldLibraryReader;

constexpr uint8_t OldNamedEntryKind = 1;
constexpr int16_t NamedEntryHeaderLength = 48;
constexpr int16_t NamedEntryElementSize = 10;
constexpr int16_t NamedEntryFieldLimit = 255;
constexpr int32_t NamedEntryConnectionSlots = 12;
constexpr int32_t NamedEntryLengthLimit = 32000;
constexpr int16_t NamedEntryKeyLengthCap = 75;

class NamedEntryRecord : public SectionedRecord, public ClassDescription {
public:
    NamedEntryRecord() = default;
    // Record n of an older library, as the reader's cache holds it (read
    // into a new block when it is not cached yet); the record belongs to the
    // reader's item until Release. A new record is made an empty one
    // (InitIfNew). The error goes to error when given; without it an error
    // is fatal.
    NamedEntryRecord(OldLibraryReader& reader, int32_t record, int16_t* error);
    // Over the caller's block (AttachBlock); a block without memory becomes
    // an empty record. The error goes to error when given; without it an
    // error is fatal.
    NamedEntryRecord(MemoryBlock& holder, Library* library, int16_t* error);

    // Over the caller's block; an uninitialised record becomes version 3.
    void AttachBlock(MemoryBlock& holder, Library* library, int16_t* error);
    static bool InitRecord(MemoryBlock& holder);
    // A record not yet initialised by its kind (byte 0 is 0, the other-order
    // bit aside) becomes an empty record: version 3, header length 48, 1000
    // expected records. Any other record is left as it is. 0 or the error.
    int16_t InitIfNew();

    int32_t ElementDataSize(int16_t n, const uint8_t* data, int32_t available) override;
    int16_t Save(bool flag) override;
    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;
    static void SwapAndTranslate(uint8_t* record, int32_t length, const CharacterTable* table, bool swap,
                                 bool header);

    // ClassDescription.
    int16_t Count() const override;
    void EntryName(int16_t n, CountedString& out) const override { GetName(n, out); }
    void EntryText(int16_t n, CountedString& out) const override { GetSecondText(n, out); }
    uint8_t FieldNumbers(int16_t, uint8_t& high) const override {
        high = 0;
        return 0;
    }
    void FieldTypeOf(int16_t n, ClassFieldType& out) const override;
    bool NextFileClass(int16_t& number) const override;

    void GetName(int16_t n, CountedString& out) const;
    void GetSecondText(int16_t n, CountedString& out) const;
    bool IsUnnamed(int16_t n) const;
    // Each rewrites the field's data keeping its other text; both empty
    // removes the data. The count is extended to n.
    void SetName(int16_t n, const CountedString& name);
    void SetSecondText(int16_t n, const CountedString& text);
    void GetType(int16_t n, ClassFieldType& out) const;
    void SetType(int16_t n, const ClassFieldType& type);
    int32_t ClassMode() const;
    int32_t ExpectedRecordCount() const;
    int16_t ClassWord() const;
    uint8_t Layout() const;
    bool IsConnected(int32_t group) const;
    bool NextConnection(int32_t& group) const;
    void SetConnection(int32_t group, bool add);
    // The class's definition through the reader of the new class, saved.
    int16_t ConvertToDefinition(DefinitionReader& reader);

private:
    uint8_t* HeaderBytes() const { return Bytes(); }
    // The text (0 name, 1 second) of field n, bounded by the element data.
    void FieldText(int16_t n, int which, CountedString& out) const;
    void SetCount(int32_t count);
    void SetTexts(int16_t n, const CountedString& name, const CountedString& second);
};

// Whether an older definition kept as prefix data of another record must
// be dropped: a header below 48, a count of 256 or more, or an element
// array that is not 10 bytes a field (values read swapped when asked).
bool CheckOldDefinitionHeader(const uint8_t* header, int32_t available, bool swap, bool swapLengths);

class OldLibraryHeaderRecord : public SectionedRecord {
public:
    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;
};

class OldClassDirectory : public SectionedRecord {
public:
    int32_t ElementDataSize(int16_t n, const uint8_t* data, int32_t available) override;
    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;

    // The entries the count names and the element array holds.
    int32_t Count() const;
    // Position (1-based) of the entry of the item, 0 when none; the last
    // four lookups are remembered.
    int32_t FindByItemNumber(int32_t item);
    int32_t FindInsertPosition(const CountedString& name) const;
    int16_t InsertEntry(int32_t position, const CountedString& name, uint8_t first, uint8_t second,
                        uint16_t item, uint16_t value);
    void DeleteEntry(int32_t position);
    void GetName(int32_t position, CountedString& out) const;
    void GetSecondText(int32_t position, CountedString& out) const;
    void SetSecondText(int32_t position, const CountedString& text);
    void RenameEntry(int32_t position, const CountedString& name);
    void Sort();

private:
    void Text(int32_t position, int which, CountedString& out) const;
    void SetTexts(int32_t position, const CountedString& name, const CountedString& second);
    void SetCount(int32_t count);
    struct Remembered {
        int32_t item = -1;
        int32_t position = 0;
    };
    Remembered m_lookups[4];
    int m_nextLookup = 0;
};
