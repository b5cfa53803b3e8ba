// OldSearchRecord: a search class as an older library keeps it, a
// sectioned record (sectioned_record.h) of kind 4, version 3, header length
// 40 and elements of 10 bytes. Each search line is a head element followed
// by the attribute elements of that line. The conversion of an older
// library reads it and writes its lines into a new search class through a
// LineItemReader (ConvertOldSearchClass).
//
// Header beyond the common 24 bytes: 24-25 the element count. (A kind-4
// record with a header of 26 bytes or less is of an earlier form with
// 8-byte elements; it is not read here.)
//
// Element:
//
//   OFFSET  SIZE  FIELD
//   0       1     tag
//   1       1     reserved
//   2       2     first word (signed)
//   4       2     second word
//   6       4     offset of the element's data in the element data, 0 none
//
// Element data: a 16-bit length n and n bytes; a length of 0xFFFF is
// followed by a 32-bit length and that many bytes.
//
// Tags:
//
//   TAG  MEANING
//   64   a referenced file class: first word group, second word field
//   80   head of a line: first word -1 AND (second word its level), -2 OR,
//        -3 a comment, 0 an empty line, else a field condition on group =
//        first word, field = second word
//   81   position: minus the first word; bits 15-12 of the second word the
//        four position flags
//   82   flags: second word bit 14 is column-7 bit 0, bit 15 bit 1
//   83   the text of a comment
//   84   the line's column-4 text; 85 its column-5 text
//   96   the condition data: an older compound block (one leading byte more
//        than the current form: byte 1 the count, entries from byte 2)
//   17   class options: a 16-bit word (bit 15 the first flag, bit 14 the
//        second), then a 32-bit integer
//
// An element with a tag from 81 to 127 belongs to the head before it; a tag
// below 80, 80 itself or from 128 ends the run of attribute elements.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "library/content/sectioned_record.h"

class LineItemReader;
class OldLibraryReader;
class VariableReference;
struct ItemAddress;

constexpr uint8_t OldSearchKind = 4;
constexpr int16_t OldSearchHeaderLength = 40;
constexpr int16_t OldSearchElementSize = 10;
// The earlier form of kind 4 has a header of at most this many bytes.
constexpr int16_t OldSearchEarlierHeaderLimit = 26;
constexpr int32_t OldSearchElementLimit = 2000;

// Tags of the elements.
constexpr uint8_t OldTagOptions = 17;
constexpr uint8_t OldTagFileClass = 64;
constexpr uint8_t OldTagHead = 80;
constexpr uint8_t OldTagPosition = 81;
constexpr uint8_t OldTagFlags = 82;
constexpr uint8_t OldTagComment = 83;
constexpr uint8_t OldTagText4 = 84;
constexpr uint8_t OldTagText5 = 85;
constexpr uint8_t OldTagCondition = 96;
// First words of a head that are no field condition.
constexpr int16_t OldHeadAnd = -1, OldHeadOr = -2, OldHeadComment = -3, OldHeadEmpty = 0;

class OldSearchRecord : public SectionedRecord {
public:
    // The class of the older library, read and converted through the
    // reader; it is given back when the record is released.
    void OpenFromOldLibrary(OldLibraryReader& reader, int32_t item, int16_t* error);
    // Over the caller's block; an uninitialised record becomes version 3.
    void AttachBlock(MemoryBlock& holder, Library* referenceLibrary, int16_t* error);

    int32_t ElementDataSize(int16_t n, const uint8_t* data, int32_t available) override;
    void Convert(const CharacterTable* table, bool swap, bool oldOrder) override;

    // The elements the count names and the element array holds (at most
    // 2000).
    int32_t Count() const;
    // 1 to the count selects; any other value selects none.
    void SelectElement(int32_t n);
    int32_t CurrentElement() const { return m_element; }
    bool NextElement();
    bool PreviousElement();
    uint8_t ElementTag() const;
    void HeadWords(int16_t& first, int16_t& second) const;
    bool IsConditionHead() const;
    // Makes current the first earlier head of the other record with both
    // words equal to this record's current head; false when none.
    bool FindFirstWithSameHead(OldSearchRecord& other) const;
    // Where the current element's data lies within the record and its
    // length; false without data or when it runs past the element data.
    // With swap the stored length is byte-swapped in place first.
    bool GetElementData(int32_t& position, int32_t& length, bool swap = false);
    static int16_t DataKind(uint8_t tag) { return tag == OldTagCondition ? 7 : 16; }

    // Attributes of the current head (the current element is restored).
    bool GetPosition(uint8_t& position, bool flags[4]);
    // The condition data's bytes (a pointer into the record) and length.
    bool GetConditionData(const uint8_t*& bytes, int32_t& length);
    // The texts, cut to the text's capacity; false when the line has none.
    bool GetText4(CountedString& out) { return AttributeText(OldTagText4, out); }
    bool GetText5(CountedString& out) { return AttributeText(OldTagText5, out); }
    bool GetCommentText(CountedString& out) { return AttributeText(OldTagComment, out); }
    bool HasAttribute(uint8_t tag);
    bool Flag14() { return (AttributeWord(OldTagFlags) & 0x4000) != 0; }
    bool Flag15() { return (AttributeWord(OldTagFlags) & 0x8000) != 0; }
    // The class options: 0, 1 and 100000 without an element of tag 17.
    void GetOptions(bool& first, bool& second, int32_t& value);
    // The level of the current line as a connective would need it.
    int16_t ConnectiveLevel();

private:
    uint8_t* ElementBytes(int32_t n) const;
    // The attribute element of the tag after the current head, made
    // current (the caller restores); false when the run has none.
    bool FindAttribute(uint8_t tag);
    int32_t AttributeWord(uint8_t tag);
    bool AttributeText(uint8_t tag, CountedString& out);

    int32_t m_element = 0;
};

// Brings the field-record part of an older record to this machine's order
// and character set: the element data moved to the end, the entry table's
// offsets swapped, an older file-class definition kept as prefix data
// checked (dropped when damaged) and converted, and the entry names
// translated. Search, window and field records run it first.
void ConvertOldFieldRecordData(SectionedRecord& record, const CharacterTable* table, bool swap,
                               bool oldOrder);

// Whether a condition entry's value text changed: in the comparisons of
// an older compound block whose code is 21 or 15 (matches or does not
// match a pattern), "%" and "_" swap places.
bool FixOldWildcards(uint8_t* block, int32_t length);

// An older parameter text in the current token form: name lists (kinds 3
// and 10) become compound blocks of token runs; kinds 4 to 9, 11 and 60 to
// 63 lose their first byte; any other kind is copied.
void ConvertOldEntryText(int16_t kind, const uint8_t* bytes, int32_t length, const ItemAddress& address,
                         MemoryBlock& out);

// A reference of the address to an older group and field; numbered, group
// 1 to 8 with field 0 names "#" variable 230 + group.
void MakeVariableReference(int32_t group, int16_t field, const ItemAddress& address, VariableReference& out,
                           bool numbered);

// Writes the older search class into the new class's reader: options,
// variables, referenced file classes and lines; the class is saved. 0,
// 1109, or the error of building the variable definition.
int16_t ConvertOldSearchClass(OldSearchRecord& record, LineItemReader& reader);
