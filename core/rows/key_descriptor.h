// Key descriptors: the layout of a key of up to 9 segments, the building of
// key bytes from a record or list line, and the comparison of keys.
//
// A key is a fixed-length byte string made of the segments one after the
// other, such that comparing two keys segment by segment gives the order an
// index or a sort wants. A segment is one field (or column) of its source:
//
//   lead byte   1 when the value is present, 0 when it is empty, so empty
//               values come first; left out when the segment has none
//   value       the packed storage form of the field type: characters of
//               text, big-endian 32-bit integers, the stored 8-byte double,
//               the 8-byte date form, the 4 big-endian bytes of a record
//               number or connection word; text of field types 33 and 35
//               translated through the national ordering table, folded
//               text through the case-fold table
//   zeros       up to the segment length; longer values are cut
//
// Stored segment list (column 5 of an index's directory record); a reader
// uses at most the first 74 bytes:
//
//   OFFSET    SIZE DESCRIPTION
//   0         1    format: 0 (any other value gives no segments)
//   1         1    segment count (more than 9 counts as 9)
//   2 + 8n    2    field number, big-endian (-1 record number, -2 to -13
//                  connection words 1 to 12)
//   4 + 8n    1    field type
//   5 + 8n    1    0
//   6 + 8n    1    length, lead byte included
//   7 + 8n    1    start: leading bytes of the value skipped
//   8 + 8n    1    fold flag
//   9 + 8n    1    no-lead-byte flag
//
// Descending flags, sources and calculations are not stored: index keys are
// ascending. Example: one segment over field 3 of type 1, 31 bytes with its
// lead byte, folded: 00 01 00 03 01 00 1F 00 01 00.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rows/field_types.h"

class CountedString;
class DataSession;
class ListObject;
class ValueCell;
struct SortFieldList;

// A calculation whose value a key segment holds in place of a field's. The
// key asks it for the type of its value when the segment is made, for its
// value in the current session when key bytes are made, and, when the key
// owns it, to free its code before it is deleted. The data engine's stored
// calculations are such.
class KeyCalculation {
public:
    virtual ~KeyCalculation() = default;
    // The value type and subtype the segment's bytes have.
    virtual void KeyValueType(int32_t& valueType, uint8_t& subtype) const = 0;
    // The value in the session; an empty value when there is none.
    virtual void Evaluate(DataSession* session, ValueCell& out) const = 0;
    virtual void FreeCode() = 0;
};

// What a segment reads its value from: a record buffer or a list line. The
// source writes the key bytes of one field (lead byte unless noLeadByte,
// then the value in its packed storage form) into at most length bytes and
// answers how many it wrote; the key fills the rest with zeros.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual int32_t ColumnKeyBytes(int16_t fieldNumber, int32_t fieldType, bool noLeadByte, uint8_t* out,
                                   int32_t length) = 0;
    // The declared type of a field; false when the source cannot tell.
    virtual bool GetFieldType(int16_t, FieldType&) { return false; }
};

// A list as a source: its lines are made current one at a time.
class KeyLineSource : public KeySource {
public:
    virtual void MakeLineCurrent(int32_t line) = 0;
};

// Key bytes of a row for key descriptors: header words and columns through
// ListObject::GetColumnFieldBytes.
class RowKeySource : public KeySource {
public:
    explicit RowKeySource(ListObject& row) : m_row(row) {}
    int32_t ColumnKeyBytes(int16_t fieldNumber, int32_t fieldType, bool noLeadByte, uint8_t* out,
                           int32_t length) override;
    bool GetFieldType(int16_t fieldNumber, FieldType& out) override;

private:
    ListObject& m_row;
};

// Field numbers of the built-in key values.
constexpr int16_t KeyFieldRecordNumber = -1;
constexpr int16_t KeyFieldFirstConnection = -2; // -2 to -13: connection words 1 to 12

constexpr int KeyMaxSegments = 9;
constexpr int16_t KeyDefaultMaximum = 512;
constexpr int16_t KeySortMaximum = 5120;
// While an index key is made: the user segments stay within 75 bytes and
// the key with its appended record number within 79.
constexpr int16_t KeyIndexUserMaximum = 75;
constexpr int16_t KeyIndexMaximum = 79;
constexpr int16_t KeySegmentMaximum = 512;
// A reader of a stored segment list reads no more than this.
constexpr int32_t KeyStoredReadLimit = 74;

struct KeySegment {
    KeySource* source = nullptr; // none: the caller's source
    int16_t fieldNumber = 0;
    int32_t fieldType = 0;
    int16_t length = 0; // lead byte included
    int16_t start = 0;  // leading bytes of the value skipped
    bool fold = false;
    bool descending = false;
    bool noLeadByte = false;
    bool binary = false; // compared as unsigned bytes
    int16_t offset = 0;  // in the key
    // When set, the calculation's value stands for the field's; deleted
    // with the descriptor when owned.
    KeyCalculation* calculation = nullptr;
    bool ownsCalculation = false;
};

class KeyDescriptor {
public:
    KeyDescriptor() { Init(nullptr, false); }
    ~KeyDescriptor() { Clear(); }
    // Copies share the calculations and own none of them.
    KeyDescriptor(const KeyDescriptor& other) { CopyFrom(other); }
    KeyDescriptor& operator=(const KeyDescriptor& other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // An empty descriptor over an ordering table (identity when none),
    // maximum key length 512.
    void Init(const uint8_t* orderingTable, bool noLeadBytes);
    void SetMaximumKeyLength(int16_t maximum) { m_maximumKeyLength = maximum; }

    // Appends a segment for a field of the type; the new segment count, 0
    // when nothing was added.
    int AddField(KeySource* source, int16_t fieldNumber, const FieldType& type, int16_t requestedLength,
                 int16_t start, bool fold, bool descending, bool noLeadByte);
    // Appends a segment of the calculation's result type (a character value
    // when it keeps the stored type) whose bytes are the value the
    // calculation gives in the current session. With owns the descriptor
    // deletes it when cleared. The new segment count, 0 when nothing was
    // added (an owned calculation is then deleted at once).
    int AddCalculation(KeyCalculation* calculation, bool owns, bool fold, bool descending, bool noLeadByte);

    // The stored segment list. ReadStored leaves no segments when the
    // format byte is not 0; the descriptor takes noLeadBytes as its flag.
    void ReadStored(bool noLeadBytes, const uint8_t* bytes, int32_t length);
    int32_t StoredSize() const { return 2 + 8 * m_segmentCount; }
    void WriteStored(uint8_t* out) const;

    // Recomputes the segments for an index (see the source).
    void NormalizeForIndex(bool noLeadBytes);
    void CopyFrom(const KeyDescriptor& other);
    void Clear();
    void Free() { Clear(); }

    // The key of the source's current values into keyLength bytes; with
    // either stop option the key is cleared first and building stops after
    // the first or after the last-but-one segment (a key of one segment
    // keeps it).
    void BuildKey(KeySource* source, uint8_t* key, bool firstSegmentOnly, bool allButLast) const;
    // -1, 0 or 1 as a sorts before, with or after b.
    int CompareKeys(const uint8_t* a, const uint8_t* b, bool firstSegmentOnly, bool allButLast) const;
    // The source's key against a key: -1 when the source's sorts first.
    int CompareWithRow(KeySource* source, const uint8_t* key);
    int CompareFirstSegment(const uint8_t* a, const uint8_t* b, int32_t length) const;
    // The same for lines of a list.
    void BuildKeyForLine(KeyLineSource* list, int32_t line, uint8_t* key, bool firstSegmentOnly,
                         bool allButLast) const;
    int CompareLineWithKey(KeyLineSource* list, int32_t line, const uint8_t* key);
    int CompareLines(KeyLineSource* list, int32_t lineA, int32_t lineB);
    // A sort descriptor for a list (data/records/key_lines.cpp): maximum key length 5120,
    // the list's ordering table, one segment without lead byte for each sort
    // field that names a column of the list or carries a calculation.
    void BuildFromSortFields(ListObject& list, const SortFieldList& fields);

    // Whether the segment has a start or is shorter than its field's full
    // stored form with its lead byte; false without a row.
    bool IsSegmentPartial(int n, KeySource* row) const;
    // Whether the segment starts at the beginning of its value and, when
    // asked, holds all of it; a segment without a calculation serves unless
    // only segments with one are asked for, a segment with one only when
    // they are.
    bool SegmentServes(int n, KeySource* row, bool checkLength, bool withoutCalculation,
                       bool withCalculation) const;

    // The value of the segment of that field in a key; false for a segment
    // with a start or folded, or for text that fills the whole segment (it
    // may have been cut). Text ends at its first zero byte.
    bool DecodeSegmentValue(const uint8_t* key, int16_t fieldNumber, ValueCell& out) const;
    // A segment passes when it starts at the value's first byte, has the
    // asked direction, and, when asked, covers the field's whole width.
    bool SegmentMatches(int n, KeySource* row, bool wholeValue, bool ascending, bool descending) const;
    int SegmentCount() const { return m_segmentCount; }
    int16_t KeyLength() const { return m_keyLength; }
    int16_t MaximumKeyLength() const { return m_maximumKeyLength; }
    bool NoLeadBytes() const { return m_noLeadBytes; }
    const uint8_t* OrderingTable() const { return m_orderingTable; }
    const KeySegment& Segment(int n) const { return m_segments[n]; }
    void GetSegment(int n, KeySource*& source, int16_t& fieldNumber, int32_t& fieldType, int16_t& length,
                    int16_t& start, bool& fold, bool& descending, bool& noLeadByte) const;
    int16_t SegmentLength(int n) const { return m_segments[n].length; }
    bool FirstSegmentHasNoLeadByte() const { return m_segmentCount > 0 && m_segments[0].noLeadByte; }
    bool FirstSegmentFolds() const { return m_segmentCount > 0 && m_segments[0].fold; }
    // Whether every segment reads a field or header word of the row itself
    // from its first byte (no calculation, no source of its own, no start,
    // some length) and the segments follow one another over the whole key.
    // Worked out as the segments are set, for the builds of a row's keys at
    // each read.
    bool ReadsRowOnly() const { return m_readsRowOnly; }
    // The same, each segment reading its own source where it has one.
    bool ReadsFieldsInTurn(bool ownSources) const;
    // Same segments: strictly every property, loosely the field, start, fold,
    // direction and types that read back alike.
    bool Matches(const KeyDescriptor& other, bool loose) const;

    // The last steps of a segment's bytes once written of its value were
    // put at out (the lead byte included): the value folded and translated
    // by the ordering table as the segment asks, the rest of the segment
    // zeros.
    void FinishSegment(const KeySegment& segment, uint8_t* out, int32_t written) const {
        if (written < segment.length || segment.fold || TranslatesSegment(segment))
            FinishSegmentBytes(segment, out, written);
    }

    // Range helpers on segment n of a key.
    void SetSegmentLowest(uint8_t* key, int n) const;
    void SetSegmentNull(uint8_t* key, int n) const;
    void SetSegmentBytes(uint8_t* key, int n, const uint8_t* bytes, int32_t count, bool padHigh) const;
    bool IncrementSegment(uint8_t* key, int n) const;
    bool DecrementSegment(uint8_t* key, int n) const;

private:
    // Whether the ordering table translates the segment's bytes.
    bool TranslatesSegment(const KeySegment& segment) const {
        return (segment.fieldType == 33 || segment.fieldType == 35) && m_orderingTable != nullptr;
    }
    // FinishSegment's folding, translation and zeros.
    void FinishSegmentBytes(const KeySegment& segment, uint8_t* out, int32_t written) const;
    void BuildSegment(const KeySegment& segment, KeySource* source, uint8_t* out) const;
    int32_t ProduceValue(const KeySegment& segment, KeySource* source, uint8_t* out, int32_t length) const;
    int AppendSegment(KeySource* source, int16_t fieldNumber, int32_t fieldType, int32_t length,
                      int16_t start, bool fold, bool descending, bool noLeadByte);
    void ReleaseCalculations();
    void Reoffset();
    // Works out ReadsRowOnly once the segments changed.
    void NoteSegments();
    int SegmentEnd(bool firstSegmentOnly, bool allButLast) const;

    int16_t m_keyLength = 0;
    int16_t m_maximumKeyLength = KeyDefaultMaximum;
    int m_segmentCount = 0;
    const uint8_t* m_orderingTable = nullptr;
    bool m_noLeadBytes = false;
    bool m_readsRowOnly = false;
    KeySegment m_segments[KeyMaxSegments];
    uint8_t* WorkKey(int which);

    std::vector<uint8_t> m_work; // two work keys for the comparisons with a source, made on first use
};

// The typed comparison of key bytes of one field type: type 2 through the
// ordering table, type 3 as doubles (as unsigned bytes when either has all
// exponent bits set), types 4 and 5 as big-endian signed 32-bit numbers,
// everything else as unsigned bytes.
int CompareTypedKeyBytes(int32_t fieldType, const uint8_t* a, const uint8_t* b, int32_t length,
                         const uint8_t* orderingTable);

// The case-fold table: entry b is the upper-case form of stored character
// b, in the stored set, on the fixed Windows-1252 case tables (never the C
// locale, so no machine changes the order of an index). Made again when the
// character tables change activity.
const uint8_t* CaseFoldTable();
void FoldTextCase(uint8_t* bytes, int32_t count);
uint8_t FoldChar(uint8_t character);
// Equal lengths are required; two empty names are equal; ignoring case two
// bytes are equal when they or their folded forms are.
bool NamesEqual(const CountedString& first, const CountedString& second, bool ignoreCase);

// The key bytes of one value as a segment of the field type would hold
// them (lead byte unless noLeadByte, folded for text types 1 and 2 when
// asked), at most maximum of them; the count.
int32_t MakeColumnKeyBytes(ListObject& row, int16_t fieldNumber, int32_t fieldType, bool fold,
                           bool noLeadByte, int32_t maximum, uint8_t* out);
// The same for a column of a line of a list; the line is made current
// first.
int32_t MakeLineColumnKeyBytes(ListObject& list, int32_t line, int16_t column, int32_t fieldType, bool fold,
                               bool noLeadByte, int32_t maximum, uint8_t* out);
int32_t MakeValueKeyBytes(ValueCell& value, int32_t fieldType, bool fold, bool noLeadByte, int32_t maximum,
                          uint8_t* out);
