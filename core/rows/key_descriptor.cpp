/*
 * Builds, compares and steps the byte strings by which rows and list lines are ordered. A
 * descriptor holds an array of segments. AddField, AddCalculation or ReadStored fill it, and each
 * segment then has a fixed offset and length within the key. BuildKey packs one value per segment,
 * from a row source or a calculation, and FinishSegmentBytes folds, translates and pads it.
 * CompareKeys walks the same segments, so both keys must come from the same layout. The descriptor
 * also keeps a scratch buffer for two keys, which the row and line comparisons share, and a
 * summary flag that has to follow each change to the segments.
 */
#include "core/rows/key_descriptor.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/values/stored_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// Field types whose text may be folded.
bool FoldableType(int32_t fieldType) {
    // AppendSegment and NormalizeForIndex drop the fold flag for types not accepted here, so
    // upper-casing never touches the bytes of a number or a date.
    return fieldType == 1 || fieldType == 2 || (fieldType >= 32 && fieldType <= 35);
}

// Typed segments: the national text, the double and the two 32-bit numbers.
bool BinaryType(int32_t fieldType) {
    // True where plain byte order already is the value order, so the segment can be compared with
    // memcmp, lead byte included. Types 2, 3, 4 and 5 give false and go through
    // CompareTypedKeyBytes instead.
    return fieldType < 2 || fieldType > 5;
}

int CompareUnsigned(const uint8_t* a, const uint8_t* b, int32_t length) {
    // memcmp promises only a sign, so the result is brought to -1, 0 or 1. A length of zero or
    // less counts as equal, which covers segments that are nothing but a lead byte.
    int c = length > 0 ? std::memcmp(a, b, static_cast<size_t>(length)) : 0;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool ExponentAllSet(const uint8_t* bytes) {
    // The stored double is little-endian: the exponent is in bytes 6 and 7.
    return (bytes[7] & 0x7F) == 0x7F && (bytes[6] & 0xF0) == 0xF0;
}

// Lists, record definitions, rows and objects (and the older codes of a
// list) have no key bytes of their own: their segment is only a lead byte.
bool IsCompoundValueType(int32_t valueType) {
    return (valueType >= 29 && valueType <= 32) || valueType == 16;
}

// Character values, in the value types and in the older column codes.
bool IsTextValueType(int32_t valueType) {
    return valueType == 21 || valueType == 0 || valueType == 5 || valueType == 8 || valueType == 13;
}

} // namespace

// Returns the shared table that maps each stored byte to its upper-case form. It is built on first
// use and again whenever the output table has been switched on or off since, so callers should ask
// for it each time and not keep a private copy.
const uint8_t* CaseFoldTable() {
    static uint8_t table[256];
    static int builtFor = -1; // the output table's activity it was made for
    int active = StoredToWindowsTable().IsActive() ? 1 : 0;
    if (builtFor != active) {
        for (int b = 0; b < 256; ++b)
            table[b] = static_cast<uint8_t>(b);
        // UpperCaseBytes works on the Windows form of the characters. With translation active, the
        // 256 codes are therefore taken to Windows, upper-cased and taken back, and the order of
        // these three steps matters.
        if (active != 0)
            StoredToWindowsTable().TranslateBytes(table, 256);
        UpperCaseBytes(table, 256);
        if (active != 0)
            WindowsToStoredTable().TranslateBytes(table, 256);
        builtFor = active;
    }
    return table;
}

void FoldTextCase(uint8_t* bytes, int32_t count) {
    const uint8_t* table = CaseFoldTable();
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = table[bytes[i]];
}

uint8_t FoldChar(uint8_t character) {
    return CaseFoldTable()[character];
}

// Lengths are compared first, so padding counts as a difference. The fold table is consulted only
// where two bytes differ, which keeps the common case of identical names cheap.
bool NamesEqual(const CountedString& first, const CountedString& second, bool ignoreCase) {
    int32_t length = first.Length();
    if (length != second.Length())
        return false;
    const uint8_t* a = first.Text();
    const uint8_t* b = second.Text();
    for (int32_t i = 0; i < length; ++i) {
        if (a[i] == b[i])
            continue;
        if (!ignoreCase || FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    }
    return true;
}

// Compares values without their lead byte and returns -1, 0 or 1. Direction is not handled here;
// the callers negate the result for a descending segment.
int CompareTypedKeyBytes(int32_t fieldType, const uint8_t* a, const uint8_t* b, int32_t length,
                         const uint8_t* orderingTable) {
    switch (fieldType) {
    case 2:
        for (int32_t i = 0; i < length; ++i) {
            // The bytes are compared by their weight in the ordering table when there is one. Two
            // different characters with the same weight count as equal, and the comparison goes on
            // to the next byte.
            uint8_t x = orderingTable != nullptr ? orderingTable[a[i]] : a[i];
            uint8_t y = orderingTable != nullptr ? orderingTable[b[i]] : b[i];
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    case 3:
        // A NaN is neither less than, greater than nor equal to another double, which would break
        // the ordering a sort relies on. If either side has such an exponent, or the segment holds
        // fewer than 8 bytes, the raw bytes decide.
        if (length >= 8 && !ExponentAllSet(a) && !ExponentAllSet(b)) {
            double x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y)
                return x < y ? -1 : 1;
            // Equal doubles can still differ in the bytes stored after the first eight, so those
            // settle the tie.
            return CompareUnsigned(a + 8, b + 8, length - 8);
        }
        return CompareUnsigned(a, b, length);
    case 4:
    case 5:
        if (length >= 4) {
            // The number is signed, so byte order would be wrong for negatives: FF FF FF FF is -1
            // and must sort before 00 00 00 00, whereas memcmp would put it after. A segment cut
            // below 4 bytes has no whole number left and is compared as bytes.
            int32_t x = static_cast<int32_t>(ReadBigEndian32(a));
            int32_t y = static_cast<int32_t>(ReadBigEndian32(b));
            if (x != y)
                return x < y ? -1 : 1;
            return CompareUnsigned(a + 4, b + 4, length - 4);
        }
        return CompareUnsigned(a, b, length);
    default:
        return CompareUnsigned(a, b, length);
    }
}

int32_t RowKeySource::ColumnKeyBytes(int16_t fieldNumber, int32_t fieldType, bool noLeadByte, uint8_t* out,
                                     int32_t length) {
    // The row's method asks whether a lead byte is wanted, the opposite sense of noLeadByte, hence
    // the negation.
    return m_row.GetColumnFieldBytes(fieldNumber, fieldType, !noLeadByte, length, out);
}

bool RowKeySource::GetFieldType(int16_t fieldNumber, FieldType& out) {
    // Field numbers start at 1. Outside the row's columns the result is false and out is left
    // untouched.
    if (fieldNumber < 1 || fieldNumber > m_row.RowColumnCount())
        return false;
    m_row.ColumnInfo(fieldNumber, out, true);
    return true;
}

// Starts an empty descriptor. The ordering table is only pointed to, so it must outlive the
// descriptor. The maximum length returns to its default here, so any other limit has to be set
// afterwards.
void KeyDescriptor::Init(const uint8_t* orderingTable, bool noLeadBytes) {
    Clear();
    m_orderingTable = orderingTable;
    m_noLeadBytes = noLeadBytes;
    m_maximumKeyLength = KeyDefaultMaximum;
}

// Only calculations the descriptor owns are freed, and their code goes before the object itself.
// Borrowed ones are merely forgotten. The pointers are cleared too, so a second call does nothing.
void KeyDescriptor::ReleaseCalculations() {
    for (int n = 0; n < m_segmentCount; ++n) {
        KeySegment& segment = m_segments[n];
        if (segment.ownsCalculation && segment.calculation != nullptr) {
            segment.calculation->FreeCode();
            delete segment.calculation;
        }
        segment.calculation = nullptr;
        segment.ownsCalculation = false;
    }
}

void KeyDescriptor::Clear() {
    ReleaseCalculations();
    m_work.clear();
    m_work.shrink_to_fit();
    m_segmentCount = 0;
    m_keyLength = 0;
    NoteSegments();
}

// True when the segments follow one another without a gap from offset 0 to the end of the key,
// each taking a field from its first character with no calculation. A segment with its own source
// fails the test unless ownSources is set. A descriptor without segments passes.
bool KeyDescriptor::ReadsFieldsInTurn(bool ownSources) const {
    int32_t offset = 0;
    for (int n = 0; n < m_segmentCount; ++n) {
        const KeySegment& segment = m_segments[n];
        if (segment.calculation != nullptr || (segment.source != nullptr && !ownSources) ||
            segment.start != 0 || segment.length <= 0 || segment.offset != offset)
            return false;
        offset += segment.length;
    }
    return offset == m_keyLength;
}

// Caches the answer of ReadsFieldsInTurn. Any code that changes a segment, its offset or the key
// length has to call this afterwards, or the flag describes the old layout.
void KeyDescriptor::NoteSegments() {
    m_readsRowOnly = ReadsFieldsInTurn(false);
}

// Returns the new number of segments, or 0 when the segment could not be added. The length is
// worked out for the value alone; AppendSegment adds the lead byte and applies the limits of the
// key.
int KeyDescriptor::AddField(KeySource* source, int16_t fieldNumber, const FieldType& type,
                            int16_t requestedLength, int16_t start, bool fold, bool descending,
                            bool noLeadByte) {
    int32_t fieldType = ValueTypeToFieldType(type.valueType, type.subtype);
    int32_t natural = 0;
    bool scalar = !IsCompoundValueType(type.valueType);
    if (scalar) {
        natural = FieldTypeStorageSize(fieldType);
        // A storage size of 0 means the type has no fixed size, so the column's own length is
        // used, up to the maximum key length.
        if (natural == 0)
            natural = std::min<int32_t>(m_maximumKeyLength, type.length);
    }
    // Only text has a display length that a request or a start can cut.
    if (!IsTextValueType(type.valueType)) {
        requestedLength = 0;
        start = 0;
    }
    int32_t length = 0;
    if (natural > 0) {
        // For a text column of 30 with a start of 10 and a request of 25, length becomes 25 and is
        // then cut to the 20 characters that remain. A start of 40 is pulled back to 29 and leaves
        // one character. A request of 0, or one above the natural length, means the whole value.
        length = requestedLength > 0 && requestedLength <= natural ? requestedLength : natural;
        if (start >= natural)
            start = static_cast<int16_t>(natural - 1);
        if (start < 0)
            start = 0;
        length = std::min<int32_t>(length, natural - start);
    } else {
        start = 0;
    }
    // A compound value arrives here with length 0. With a lead byte it becomes a one-byte segment;
    // without one there is nothing to store and AppendSegment refuses it.
    return AppendSegment(source, fieldNumber, fieldType, length, start, fold, descending, noLeadByte);
}

// Returns the new number of segments, or 0 on failure. With owns set, the descriptor takes the
// calculation over even when it fails, so the caller must not use or free it after a result of 0.
int KeyDescriptor::AddCalculation(KeyCalculation* calculation, bool owns, bool fold, bool descending,
                                  bool noLeadByte) {
    if (calculation == nullptr)
        return 0;
    int32_t valueType = 0;
    uint8_t subtype = 0;
    calculation->KeyValueType(valueType, subtype);
    int32_t fieldType = ValueTypeToFieldType(valueType, subtype);
    int32_t length = 0;
    if (!IsCompoundValueType(valueType)) {
        length = FieldTypeStorageSize(fieldType);
        // A result of no fixed size asks for the whole maximum, and AppendSegment cuts that to the
        // room left. Such a calculation can therefore use up the key and leave no space for later
        // segments.
        if (length == 0)
            length = m_maximumKeyLength;
    }
    int count = AppendSegment(nullptr, 0, fieldType, length, 0, fold, descending, noLeadByte);
    if (count == 0) {
        if (owns) {
            calculation->FreeCode();
            delete calculation;
        }
        return 0;
    }
    m_segments[count - 1].calculation = calculation;
    m_segments[count - 1].ownsCalculation = owns;
    // AppendSegment has already set the flag, but at that point the segment still looked like a
    // plain field. It has to be worked out again now that the calculation is attached.
    NoteSegments();
    return count;
}

// Adds a segment at the end of the key and returns the new count, which is also the index of the
// segment plus one. It returns 0, with the descriptor unchanged, when the array is full or no room
// is left.
int KeyDescriptor::AppendSegment(KeySource* source, int16_t fieldNumber, int32_t fieldType, int32_t length,
                                 int16_t start, bool fold, bool descending, bool noLeadByte) {
    if (m_segmentCount >= KeyMaxSegments)
        return 0;
    bool lead = !(noLeadByte || m_noLeadBytes);
    if (lead)
        length += 1;
    // A segment that does not fit is shortened, not refused. With a maximum of 100 and 90 bytes in
    // use, a 20-byte value with its lead byte asks for 21 and gets 10, of which 9 are value.
    length = std::min<int32_t>(length, m_maximumKeyLength - m_keyLength);
    length = std::min<int32_t>(length, KeySegmentMaximum);
    if (length <= 0)
        return 0;
    KeySegment& segment = m_segments[m_segmentCount];
    // The slot may still hold a segment from before a Clear, which only resets the count, so it is
    // reset before being filled.
    segment = KeySegment{};
    segment.source = source;
    segment.fieldNumber = fieldNumber;
    segment.fieldType = fieldType;
    segment.length = static_cast<int16_t>(length);
    segment.start = start;
    segment.fold = fold && FoldableType(fieldType);
    segment.descending = descending;
    segment.noLeadByte = !lead;
    segment.binary = BinaryType(fieldType);
    segment.offset = m_keyLength;
    m_keyLength = static_cast<int16_t>(m_keyLength + length);
    // The scratch keys were sized for the old key length; WorkKey allocates them again on its next
    // call.
    m_work.clear();
    ++m_segmentCount;
    NoteSegments();
    return m_segmentCount;
}

// Lays the segments end to end again after their lengths have changed and recomputes the key
// length from them.
void KeyDescriptor::Reoffset() {
    m_keyLength = 0;
    for (int n = 0; n < m_segmentCount; ++n) {
        m_segments[n].offset = m_keyLength;
        m_keyLength = static_cast<int16_t>(m_keyLength + m_segments[n].length);
    }
    m_work.clear();
    NoteSegments();
}

// Reads a zero byte, a segment count and then 8 bytes per segment: field number (2, big-endian),
// type, an ignored byte, length, start, fold and the no-lead-byte flag. Input that is too short or
// does not begin with zero leaves an empty descriptor. The ordering table is kept.
void KeyDescriptor::ReadStored(bool noLeadBytes, const uint8_t* bytes, int32_t length) {
    Init(m_orderingTable, noLeadBytes);
    length = std::min(length, KeyStoredReadLimit);
    if (length < 2 || bytes[0] != 0)
        return;
    int count = std::min<int>(bytes[1], KeyMaxSegments);
    // The count in the data is not relied on beyond the bytes present: 20 bytes hold (20 - 2) / 8
    // = 2 segments even if the count says 3.
    count = std::min<int>(count, (length - 2) / 8);
    for (int n = 0; n < count; ++n) {
        const uint8_t* p = bytes + 2 + 8 * n;
        KeySegment& segment = m_segments[n];
        segment = KeySegment{};
        segment.fieldNumber = static_cast<int16_t>(ReadBigEndian16(p));
        segment.fieldType = p[2];
        segment.length = p[4];
        segment.start = p[5];
        segment.fold = p[6] != 0;
        segment.noLeadByte = p[7] != 0;
        segment.binary = BinaryType(segment.fieldType);
    }
    m_segmentCount = count;
    Reoffset();
}

// Writes the layout that ReadStored reads, so out needs 2 + 8 bytes per segment. Sources,
// calculations and the descending flag have no place in it, and type, length and start get one
// byte each.
void KeyDescriptor::WriteStored(uint8_t* out) const {
    out[0] = 0;
    out[1] = static_cast<uint8_t>(m_segmentCount);
    for (int n = 0; n < m_segmentCount; ++n) {
        const KeySegment& segment = m_segments[n];
        uint8_t* p = out + 2 + 8 * n;
        WriteBigEndian16(static_cast<uint16_t>(segment.fieldNumber), p);
        p[2] = static_cast<uint8_t>(segment.fieldType);
        p[3] = 0;
        p[4] = static_cast<uint8_t>(segment.length);
        p[5] = static_cast<uint8_t>(segment.start);
        p[6] = segment.fold ? 1 : 0;
        p[7] = segment.noLeadByte ? 1 : 0;
    }
}

// An index key: packed field types become their base types, dates their
// 8-byte form; either no segment has a lead byte or every one but the last
// (the record number) has; the user segments stay within 75 bytes and the
// whole key within 79.
void KeyDescriptor::NormalizeForIndex(bool noLeadBytes) {
    m_noLeadBytes = noLeadBytes;
    int16_t offset = 0;
    for (int n = 0; n < m_segmentCount; ++n) {
        KeySegment& segment = m_segments[n];
        // The value length must be taken before noLeadByte is changed below, because the old flag
        // tells whether the old length included a lead byte.
        int32_t valueLength = segment.length - (segment.noLeadByte ? 0 : 1);
        segment.fieldType = BaseFieldType(segment.fieldType);
        if (segment.fieldType == FieldTypeDate)
            segment.fieldType = FieldTypeDateTime;
        int16_t fixed = FieldTypeStorageSize(segment.fieldType);
        // A fixed-size type goes back to its full size, whatever the segment held before; the
        // changed type may also need a different number of bytes.
        if (fixed > 0)
            valueLength = fixed;
        bool last = n == m_segmentCount - 1;
        segment.noLeadByte = noLeadBytes || last;
        int32_t length = valueLength + (segment.noLeadByte ? 0 : 1);
        // The limit is what remains after the segments before this one. At offset 70, a user
        // segment of 11 bytes is cut to 75 - 70 = 5, and the last segment can then still take 79 -
        // 75 = 4. With nothing left, the length becomes 0.
        int32_t limit = (last ? KeyIndexMaximum : KeyIndexUserMaximum) - offset;
        length = std::max(0, std::min({length, limit, static_cast<int32_t>(KeySegmentMaximum)}));
        segment.length = static_cast<int16_t>(length);
        segment.binary = BinaryType(segment.fieldType);
        if (!FoldableType(segment.fieldType))
            segment.fold = false;
        offset = static_cast<int16_t>(offset + length);
    }
    Reoffset();
}

// The copy borrows the calculations, so the descriptor that owns them must live at least as long
// as the copy. Scratch keys are not copied; WorkKey makes them when needed.
void KeyDescriptor::CopyFrom(const KeyDescriptor& other) {
    if (this == &other)
        return;
    Clear();
    m_keyLength = other.m_keyLength;
    m_maximumKeyLength = other.m_maximumKeyLength;
    m_segmentCount = other.m_segmentCount;
    m_orderingTable = other.m_orderingTable;
    m_noLeadBytes = other.m_noLeadBytes;
    for (int n = 0; n < m_segmentCount; ++n) {
        m_segments[n] = other.m_segments[n];
        m_segments[n].ownsCalculation = false;
    }
    m_readsRowOnly = other.m_readsRowOnly;
}

void KeyDescriptor::GetSegment(int n, KeySource*& source, int16_t& fieldNumber, int32_t& fieldType,
                               int16_t& length, int16_t& start, bool& fold, bool& descending,
                               bool& noLeadByte) const {
    const KeySegment& segment = m_segments[n];
    source = segment.source;
    fieldNumber = segment.fieldNumber;
    fieldType = segment.fieldType;
    length = segment.length;
    start = segment.start;
    fold = segment.fold;
    descending = segment.descending;
    noLeadByte = segment.noLeadByte;
}

// The strict form wants the same type, length and lead byte in each pair of segments. The loose
// form accepts differences that leave the value and its order alike.
bool KeyDescriptor::Matches(const KeyDescriptor& other, bool loose) const {
    if (m_segmentCount != other.m_segmentCount)
        return false;
    for (int n = 0; n < m_segmentCount; ++n) {
        const KeySegment& a = m_segments[n];
        const KeySegment& b = other.m_segments[n];
        // Calculations are compared by address. A copy therefore matches its original, while two
        // separate calculations with the same content do not match.
        if (a.fieldNumber != b.fieldNumber || a.start != b.start || a.fold != b.fold ||
            a.descending != b.descending || a.calculation != b.calculation)
            return false;
        if (!loose) {
            if (a.fieldType != b.fieldType || a.length != b.length || a.noLeadByte != b.noLeadByte)
                return false;
            continue;
        }
        if (a.fieldType != b.fieldType) {
            // Types 1 and 2 order text differently, one by bytes and one through the ordering
            // table, so a mismatch involving either is never accepted. Other types need only map
            // to the same value type.
            bool text = a.fieldType == 1 || a.fieldType == 2 || b.fieldType == 1 || b.fieldType == 2;
            if (text || FieldTypeToValueType(a.fieldType) != FieldTypeToValueType(b.fieldType))
                return false;
        }
        // Only types without a fixed size are checked for length, and the lead byte is left out:
        // 21 bytes with a lead byte match 20 without.
        if (FieldTypeStorageSize(a.fieldType) == 0 &&
            a.length - (a.noLeadByte ? 0 : 1) != b.length - (b.noLeadByte ? 0 : 1))
            return false;
    }
    return true;
}

// The key bytes of the segment's value (lead byte unless it has none) into
// at most length bytes; the count written.
int32_t KeyDescriptor::ProduceValue(const KeySegment& segment, KeySource* source, uint8_t* out,
                                    int32_t length) const {
    if (segment.calculation == nullptr)
        return source->ColumnKeyBytes(segment.fieldNumber, segment.fieldType, segment.noLeadByte, out,
                                      length);
    FullValueCell value;
    // The calculation takes its fields from the current row session. The source is not handed to
    // it and may be null for such a segment.
    segment.calculation->Evaluate(CurrentRowSession(), value);
    int32_t count = 0;
    value.PackForField(static_cast<int16_t>(segment.fieldType), !segment.noLeadByte, length, out, count,
                       false);
    return std::clamp<int32_t>(count, 0, length);
}

// Fills exactly segment.length bytes at out. They are zeroed first, so a segment with neither a
// source nor a calculation stays all zero, which reads as empty where there is a lead byte.
void KeyDescriptor::BuildSegment(const KeySegment& segment, KeySource* source, uint8_t* out) const {
    std::memset(out, 0, static_cast<size_t>(segment.length));
    if (source == nullptr && segment.calculation == nullptr)
        return;
    int32_t lead = segment.noLeadByte ? 0 : 1;
    int32_t written = 0;
    if (segment.start > 0 && segment.start + segment.length <= 256) {
        uint8_t value[256] = {};
        // The source yields values only from their beginning, so the part before start is fetched
        // too and then skipped. With start 4 and length 11 including the lead byte, 15 bytes are
        // requested: the lead and 14 characters. Characters 4 to 13 are copied, which fills the 10
        // value bytes.
        int32_t produced = ProduceValue(segment, source, value, segment.start + segment.length);
        if (lead != 0 && produced > 0)
            out[0] = value[0];
        int32_t rest = std::min<int32_t>(produced - lead - segment.start, segment.length - lead);
        if (rest > 0)
            std::memcpy(out + lead, value + lead + segment.start, static_cast<size_t>(rest));
        // A value that ends before start gives a negative rest. Then only the lead byte counts as
        // written, so the segment is a present value with blank text and not an empty one.
        written = lead + std::max(0, rest);
        if (produced > 0 && lead != 0 && written < 1)
            written = 1;
    } else {
        written = ProduceValue(segment, source, out, segment.length);
    }
    FinishSegment(segment, out, std::min<int32_t>(written, segment.length));
}

void KeyDescriptor::FinishSegmentBytes(const KeySegment& segment, uint8_t* out, int32_t written) const {
    const int32_t lead = segment.noLeadByte ? 0 : 1;
    if (written > lead) {
        // Folding comes before translation because the fold table is indexed by character codes,
        // which the translated bytes no longer are. The lead byte is left out of both steps.
        if (segment.fold)
            FoldTextCase(out + lead, written - lead);
        if (TranslatesSegment(segment))
            for (int32_t i = lead; i < written; ++i)
                out[i] = m_orderingTable[out[i]];
    }
    // The padding is written after the translation so that it stays zero, whatever the ordering
    // table holds for byte 0.
    if (written < segment.length)
        std::memset(out + std::max(0, written), 0,
                    static_cast<size_t>(segment.length - std::max(0, written)));
}

// The segments a key is built or compared over. "All but the last" leaves
// out the trailing segment that tells equal keys apart (the record number of
// an index); a key of one segment has nothing after its value, so its one
// segment stays.
int KeyDescriptor::SegmentEnd(bool firstSegmentOnly, bool allButLast) const {
    if (firstSegmentOnly)
        return std::min<int>(m_segmentCount, 1);
    if (allButLast && m_segmentCount > 1)
        return m_segmentCount - 1;
    return m_segmentCount;
}

void KeyDescriptor::BuildKey(KeySource* source, uint8_t* key, bool firstSegmentOnly, bool allButLast) const {
    // A partial build leaves later segments unvisited, so the whole key is cleared to give them a
    // known content. In a full build, BuildSegment clears each segment itself.
    if (firstSegmentOnly || allButLast)
        std::memset(key, 0, static_cast<size_t>(m_keyLength));
    int end = SegmentEnd(firstSegmentOnly, allButLast);
    for (int n = 0; n < end; ++n) {
        const KeySegment& segment = m_segments[n];
        // A source attached to the segment takes precedence over the one passed in, so a single
        // key can combine fields of several rows.
        BuildSegment(segment, segment.source != nullptr ? segment.source : source, key + segment.offset);
    }
}

// Returns -1, 0 or 1 from the first segment that differs. The direction is applied here and is not
// part of the key bytes, so a memcmp over whole keys would misplace descending segments.
int KeyDescriptor::CompareKeys(const uint8_t* a, const uint8_t* b, bool firstSegmentOnly,
                               bool allButLast) const {
    int end = SegmentEnd(firstSegmentOnly, allButLast);
    for (int n = 0; n < end; ++n) {
        const KeySegment& segment = m_segments[n];
        const uint8_t* x = a + segment.offset;
        const uint8_t* y = b + segment.offset;
        int c;
        if (segment.binary) {
            c = CompareUnsigned(x, y, segment.length);
        } else if (segment.noLeadByte) {
            c = CompareTypedKeyBytes(segment.fieldType, x, y, segment.length, m_orderingTable);
        } else if (x[0] != y[0]) {
            // Differing lead bytes decide alone. An empty value has 0 there and sorts before a
            // present one, or after it when the segment is descending.
            c = x[0] < y[0] ? -1 : 1;
        } else {
            c = CompareTypedKeyBytes(segment.fieldType, x + 1, y + 1, segment.length - 1, m_orderingTable);
        }
        if (segment.descending)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

// Both scratch keys share one buffer, the second starting at m_keyLength. The pointers become
// invalid when a segment is added or the layout changes.
uint8_t* KeyDescriptor::WorkKey(int which) {
    if (m_work.size() < 2 * static_cast<size_t>(m_keyLength))
        m_work.assign(2 * static_cast<size_t>(m_keyLength), 0);
    return m_work.data() + which * m_keyLength;
}

// The result is negative when the row sorts before the key. The row's key is built in the first
// scratch key, so the key passed in must not be that same memory.
int KeyDescriptor::CompareWithRow(KeySource* source, const uint8_t* key) {
    uint8_t* work = WorkKey(0);
    BuildKey(source, work, false, false);
    return CompareKeys(work, key, false, false);
}

void KeyDescriptor::BuildKeyForLine(KeyLineSource* list, int32_t line, uint8_t* key, bool firstSegmentOnly,
                                    bool allButLast) const {
    // The list stays on this line afterwards; a caller that depends on the current line has to
    // restore it.
    list->MakeLineCurrent(line);
    BuildKey(list, key, firstSegmentOnly, allButLast);
}

int KeyDescriptor::CompareLineWithKey(KeyLineSource* list, int32_t line, const uint8_t* key) {
    uint8_t* work = WorkKey(0);
    BuildKeyForLine(list, line, work, false, false);
    return CompareKeys(work, key, false, false);
}

int KeyDescriptor::CompareLines(KeyLineSource* list, int32_t lineA, int32_t lineB) {
    uint8_t* a = WorkKey(0);
    // The first call has already sized the buffer for two keys, so this one does not reallocate it
    // and a stays valid. When the comparison is done, lineB is the current line.
    uint8_t* b = WorkKey(1);
    BuildKeyForLine(list, lineA, a, false, false);
    BuildKeyForLine(list, lineB, b, false, false);
    return CompareKeys(a, b, false, false);
}

// Tells whether the segment may hold less than the whole value, so that equal key bytes would not
// prove equal values. If there is no row, or the row does not know the field, the answer is false.
bool KeyDescriptor::IsSegmentPartial(int n, KeySource* row) const {
    const KeySegment& segment = m_segments[n];
    if (row == nullptr)
        return false;
    if (segment.start > 0)
        return true;
    FieldType type;
    if (!row->GetFieldType(segment.fieldNumber, type))
        return false;
    int32_t full = FieldTypeStorageSize(segment.fieldType);
    if (full == 0)
        full = type.length;
    // A text column of 30 needs 31 bytes with its lead byte, so a segment of 21 is partial.
    return segment.length < full + (segment.noLeadByte ? 0 : 1);
}

bool KeyDescriptor::SegmentServes(int n, KeySource* row, bool checkLength, bool withoutCalculation,
                                  bool withCalculation) const {
    if (m_segments[n].start != 0)
        return false;
    // A calculated segment needs withCalculation. A plain field is turned down only when
    // withCalculation is set alone; with both flags set either kind will do, and with neither set
    // only plain fields pass.
    if (m_segments[n].calculation != nullptr ? !withCalculation : !withoutCalculation && withCalculation)
        return false;
    return !checkLength || !IsSegmentPartial(n, row);
}

bool KeyDescriptor::SegmentMatches(int n, KeySource* row, bool wholeValue, bool ascending,
                                   bool descending) const {
    if (n < 0 || n >= m_segmentCount)
        return false;
    const KeySegment& segment = m_segments[n];
    if (segment.start != 0)
        return false;
    // Each flag demands that direction. With neither set both directions pass, and with both set
    // none does.
    if ((ascending && segment.descending) || (descending && !segment.descending))
        return false;
    return !wholeValue || !IsSegmentPartial(n, row);
}

// Compares at most length bytes of the first segment, which allows a search by a shortened value.
// Without segments all keys are equal. When the segment has a lead byte, both sides must hold at
// least that byte.
int KeyDescriptor::CompareFirstSegment(const uint8_t* a, const uint8_t* b, int32_t length) const {
    if (m_segmentCount == 0)
        return 0;
    const KeySegment& segment = m_segments[0];
    int32_t count = std::min<int32_t>(length, segment.length);
    int c;
    // If the lead bytes differ, the byte comparison ends at that first byte, so the typed
    // comparison sees only values with equal lead bytes.
    if (segment.binary || (!segment.noLeadByte && a[0] != b[0]))
        c = CompareUnsigned(a, b, count);
    else if (segment.noLeadByte)
        c = CompareTypedKeyBytes(segment.fieldType, a, b, count, m_orderingTable);
    else
        c = CompareTypedKeyBytes(segment.fieldType, a + 1, b + 1, count - 1, m_orderingTable);
    return segment.descending ? -c : c;
}

void KeyDescriptor::SetSegmentLowest(uint8_t* key, int n) const {
    const KeySegment& segment = m_segments[n];
    std::memset(key + segment.offset, 0, static_cast<size_t>(segment.length));
    if (!segment.noLeadByte)
        key[segment.offset] = 1;
}

// Clears the lead byte along with the value, which marks the segment empty. A segment without a
// lead byte cannot show this and gets the same bytes as from SetSegmentLowest.
void KeyDescriptor::SetSegmentNull(uint8_t* key, int n) const {
    const KeySegment& segment = m_segments[n];
    std::memset(key + segment.offset, 0, static_cast<size_t>(segment.length));
}

// The bytes must include the lead byte if the segment has one. With padHigh the rest becomes FF,
// which makes an upper bound for a prefix where bytes are compared directly: AB in 5 bytes gives
// 41 42 FF FF FF.
void KeyDescriptor::SetSegmentBytes(uint8_t* key, int n, const uint8_t* bytes, int32_t count,
                                    bool padHigh) const {
    const KeySegment& segment = m_segments[n];
    int32_t take = std::clamp<int32_t>(count, 0, segment.length);
    std::memcpy(key + segment.offset, bytes, static_cast<size_t>(take));
    std::memset(key + segment.offset + take, padHigh ? 0xFF : 0, static_cast<size_t>(segment.length - take));
}

namespace {

// The bytes as one unsigned big-endian number, one up or down; false when
// it has no next value.
bool StepBigNumber(uint8_t* bytes, int32_t count, bool up) {
    // Works from the last byte and carries: 01 FF goes up to 02 00, and 02 00 goes down to 01 FF.
    // Nothing is written until a byte that can move is found, so a false result leaves the number
    // unchanged.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (up ? bytes[i] != 0xFF : bytes[i] != 0) {
            bytes[i] = static_cast<uint8_t>(bytes[i] + (up ? 1 : -1));
            for (int32_t j = i + 1; j < count; ++j)
                bytes[j] = up ? 0 : 0xFF;
            return true;
        }
    }
    return false;
}

// One step down of the 8-byte date and time form: the lowest part that can
// go down does, and the parts below it take their highest value, so the
// result is the greatest key below the given one at the precision stored.
bool DecrementDateTime(uint8_t* v) {
    // From the hundredths up to the month: the byte, the value it can go
    // down from, and its highest value, taken when it borrows.
    static const struct {
        int byte;
        uint8_t floor;
        uint8_t highest;
    } parts[] = {{7, 1, 100}, {6, 1, 60}, {5, 0, 59}, {4, 1, 24}, {3, 1, 31}, {2, 1, 12}};
    for (const auto& part : parts) {
        if (v[part.byte] > part.floor) {
            --v[part.byte];
            return true;
        }
        // The day borrows to 31 whatever the month. Stepping down from the first instant of month
        // 3 gives month 2, day 31, which is no real date but still sorts above every key of month
        // 2 and below month 3.
        v[part.byte] = part.highest;
    }
    uint16_t year = ReadBigEndian16(v);
    // By now the lower parts have already taken their highest values, so after a false result the
    // bytes no longer hold the original date.
    if (year <= 1)
        return false;
    WriteBigEndian16(static_cast<uint16_t>(year - 1), v);
    return true;
}

} // namespace

namespace {

// Where a segment's value lies in a key, and whether its lead byte marks
// it empty.
struct SegmentBytes {
    uint8_t* p;
    uint8_t* v;
    int32_t count;
    bool empty;
    // Without a lead byte p and v are the same address and empty is false, since a zero first byte
    // is then part of the value.
    SegmentBytes(const KeySegment& segment, uint8_t* key)
        : p(key + segment.offset), v(p + (segment.noLeadByte ? 0 : 1)),
          count(segment.length - (segment.noLeadByte ? 0 : 1)), empty(!segment.noLeadByte && p[0] == 0) {}
};

} // namespace

// Moves the segment to the next higher value in place and leaves the other segments alone. False
// means there is no next value or the type cannot be stepped, as with the doubles of type 3.
bool KeyDescriptor::IncrementSegment(uint8_t* key, int n) const {
    const KeySegment& segment = m_segments[n];
    SegmentBytes bytes(segment, key);
    uint8_t* p = bytes.p;
    uint8_t* v = bytes.v;
    int32_t count = bytes.count;
    bool empty = bytes.empty;
    switch (segment.fieldType) {
    case 3:
        return false;
    case 4:
    case 5: {
        if (count < 4)
            return false;
        // An empty value sorts before all numbers, so its successor is the lowest signed one,
        // 80000000 in hexadecimal. Zero bytes would mean the number 0 and skip the negative ones.
        if (empty) {
            p[0] = 1;
            WriteBigEndian32(0x80000000u, v);
            return true;
        }
        int32_t value = static_cast<int32_t>(ReadBigEndian32(v));
        if (value == INT32_MAX)
            return false;
        WriteBigEndian32(static_cast<uint32_t>(value + 1), v);
        return true;
    }
    case 10:
        if (empty || count < 8) {
            SetSegmentLowest(key, n);
            return true;
        }
        if (v[7] == 0xFF)
            return false;
        // No carry is needed: 100 becomes 101, which lies above any hundredth in use and still
        // below the next value of byte 6.
        v[7] = v[7] < 2 ? 2 : static_cast<uint8_t>(v[7] + 1);
        return true;
    default:
        if (empty) {
            SetSegmentLowest(key, n);
            return true;
        }
        return StepBigNumber(v, count, true);
    }
}

bool KeyDescriptor::DecrementSegment(uint8_t* key, int n) const {
    const KeySegment& segment = m_segments[n];
    SegmentBytes bytes(segment, key);
    uint8_t* v = bytes.v;
    int32_t count = bytes.count;
    bool empty = bytes.empty;
    switch (segment.fieldType) {
    case 3:
        return false;
    case 4:
    case 5: {
        // Nothing sorts below an empty value, so there is no step down from it.
        if (empty || count < 4)
            return false;
        int32_t value = static_cast<int32_t>(ReadBigEndian32(v));
        if (value == INT32_MIN)
            return false;
        WriteBigEndian32(static_cast<uint32_t>(value - 1), v);
        return true;
    }
    case 10:
        if (empty || count < 8) {
            SetSegmentLowest(key, n);
            return true;
        }
        return DecrementDateTime(v);
    default:
        if (empty)
            return false;
        return StepBigNumber(v, count, false);
    }
}

// Recovers a field's value from a key without reading its row. False means the key cannot give the
// exact value and the row has to be read. The first segment with that field number decides.
bool KeyDescriptor::DecodeSegmentValue(const uint8_t* key, int16_t fieldNumber, ValueCell& out) const {
    for (int n = 0; n < m_segmentCount; ++n) {
        const KeySegment& segment = m_segments[n];
        if (segment.fieldNumber != fieldNumber)
            continue;
        // A segment that starts inside the value lacks its beginning, and folding has lost the
        // original case.
        if (segment.start != 0 || segment.fold)
            return false;
        const uint8_t* bytes = key + segment.offset;
        int32_t length = segment.length;
        int32_t lead = segment.noLeadByte ? 0 : 1;
        if (segment.fieldType == 1 || segment.fieldType == 2) {
            // Text ends at its first zero byte; text that fills the segment
            // may have been cut.
            const uint8_t* end = static_cast<const uint8_t*>(
                std::memchr(bytes + lead, 0, static_cast<size_t>(std::max(0, length - lead))));
            // Text with no zero byte is refused because more may have followed in the field. An
            // empty value, shown by a lead byte of 0, is still accepted.
            if (end == nullptr && !(lead != 0 && length > 0 && bytes[0] == 0))
                return false;
            // The length counts from the start of the segment and so includes the lead byte: lead,
            // A, B, 0 gives 3.
            if (end != nullptr)
                length = static_cast<int32_t>(end - bytes);
        }
        out.UnpackFromField(static_cast<int16_t>(segment.fieldType), 255, lead != 0, bytes, length);
        return true;
    }
    return false;
}

namespace {

void FoldKeyText(int32_t fieldType, bool fold, bool noLeadByte, uint8_t* out, int32_t count) {
    int32_t lead = noLeadByte ? 0 : 1;
    // A count that covers only the lead byte, or nothing, leaves no text to fold.
    if (fold && (fieldType == 1 || fieldType == 2) && count > lead)
        FoldTextCase(out + lead, count - lead);
}

} // namespace

// Returns the number of bytes produced. Unlike a segment made by BuildSegment, the rest of out is
// neither padded nor translated through an ordering table here.
int32_t MakeColumnKeyBytes(ListObject& row, int16_t fieldNumber, int32_t fieldType, bool fold,
                           bool noLeadByte, int32_t maximum, uint8_t* out) {
    int32_t count = row.GetColumnFieldBytes(fieldNumber, fieldType, !noLeadByte, maximum, out);
    FoldKeyText(fieldType, fold, noLeadByte, out, count);
    return count;
}

int32_t MakeLineColumnKeyBytes(ListObject& list, int32_t line, int16_t column, int32_t fieldType, bool fold,
                               bool noLeadByte, int32_t maximum, uint8_t* out) {
    // The line is loaded into the list's own row first, because MakeColumnKeyBytes reads the
    // column from there.
    list.LoadLine(line, false);
    return MakeColumnKeyBytes(list, column, fieldType, fold, noLeadByte, maximum, out);
}

// Makes the key bytes from a value already at hand, such as one to search for, with no row
// involved. To match a key segment, the type, fold and lead byte settings have to be those of that
// segment.
int32_t MakeValueKeyBytes(ValueCell& value, int32_t fieldType, bool fold, bool noLeadByte, int32_t maximum,
                          uint8_t* out) {
    int32_t count = 0;
    value.PackForField(static_cast<int16_t>(fieldType), !noLeadByte, maximum, out, count, true);
    FoldKeyText(fieldType, fold, noLeadByte, out, count);
    return count;
}
