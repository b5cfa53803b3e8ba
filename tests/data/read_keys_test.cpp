// The keys a record's read keeps (BuildReadKey) against the keys the
// general build makes of the same row (KeyDescriptor::BuildKey through a
// RowKeySource): every byte of every key, for every kind of segment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/records/record_buffer.h"

namespace {

// The columns of the rows the keys are built from.
enum Column : int16_t {
    // Counting starts at 1 because these values are used directly as column numbers. ColumnCount
    // repeats the last one, so a new column has to go before it, or ColumnCount must be moved
    // along.
    Name = 1, // characters of up to 40
    Count,    // integer
    Amount,   // number with 2 decimals
    When,     // date and time
    Flag,     // boolean
    Second,   // integer of the second form
    Note,     // characters without a declared length
    Stamp,    // date only
    ColumnCount = Stamp
};

RecordDefinition* KeyRowDefinition() {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    // The unused first entry lets the column number serve as the index. The order has to match the
    // Column enum, since each type is looked up by that number.
    const FieldType types[ColumnCount + 1] = {
        {},
        {TypeCharacter, 0, 40},
        {TypeInteger, 0, 0},
        {TypeNumber, 2, 0},
        {TypeDateTime, SubtypeDefaultDate, 0},
        {TypeBoolean, 0, 0},
        {TypeInteger2, 0, 0},
        {TypeCharacter, 0, 0},
        {TypeDateTime, 1, 0},
    };
    for (int16_t n = ColumnCount; n >= 1; --n) {
        definition->SetFieldType(n, types[n]);
        definition->SetFieldName(n, String255(("F" + std::to_string(n)).c_str()));
    }
    return definition;
}

// The operations are installed on every call, so a test works when it runs alone or first. Each
// row gets a definition of its own, so a change to one twin's columns cannot reach the other.
std::unique_ptr<ListObject> NewKeyRow() {
    InstallRowOperations();
    InstallRecordBufferOperations();
    auto row = std::make_unique<ListObject>();
    int16_t error = 0;
    row->InitRowWithDefinition(KeyRowDefinition(), true, false, error);
    EXPECT_EQ(error, 0);
    return row;
}

// The values of one row, each set through its column's cell (an empty
// function leaves the column as a new row has it).
struct RowCase {
    const char* what;
    int32_t recordNumber;
    std::function<void(ListObject&)> fill;
    // When given, the packed row itself in place of the values.
    std::vector<uint8_t> packed = {};
};

void SetText(ListObject& row, int16_t column, const std::string& text) {
    FullValueCell cell;
    // The length is passed along with the text, so bytes above 127 and empty texts go in as they
    // are and no end mark is looked for.
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    row.SetColumnValue(column, cell, false, false);
}

void SetInteger(ListObject& row, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    row.SetColumnValue(column, cell, false, false);
}

void SetNumber(ListObject& row, int16_t column, double value) {
    FullValueCell cell;
    cell.SetNumber(value, 2);
    row.SetColumnValue(column, cell, false, false);
}

void SetWhen(ListObject& row, int16_t column, int16_t year, bool withTime) {
    DateTime when;
    // Year, month and day are set in both forms. Without a time the fields for hours, minutes and
    // seconds and their flags keep the values of a new DateTime, which is what sets Stamp apart
    // from When.
    when.year = year;
    when.month = 7;
    when.day = 14;
    when.hasDate = 1;
    if (withTime) {
        when.hour = 23;
        when.minute = 59;
        when.second = 58;
        when.hasTime = 1;
        when.hasSeconds = 1;
    }
    FullValueCell cell;
    cell.SetDateTime(when, SubtypeDefaultDate);
    row.SetColumnValue(column, cell, false, false);
}

void SetFlag(ListObject& row, int16_t column, int16_t value) {
    FullValueCell cell;
    cell.SetBoolean(value, 0);
    row.SetColumnValue(column, cell, false, false);
}

void SetNull(ListObject& row, int16_t column, int32_t type) {
    FullValueCell cell;
    cell.SetNullOfType(type, 0);
    row.SetColumnValue(column, cell, false, false);
}

// The same year goes into When with a time and into Stamp without one. The note is the last
// argument since its length varies most between the cases.
void FillAll(ListObject& row, const std::string& name, int32_t count, double amount, int16_t year,
             int16_t flag, int32_t second, const std::string& note) {
    SetText(row, Name, name);
    SetInteger(row, Count, count);
    SetNumber(row, Amount, amount);
    SetWhen(row, When, year, true);
    SetFlag(row, Flag, flag);
    SetInteger(row, Second, second);
    SetText(row, Note, note);
    SetWhen(row, Stamp, year, false);
}

// The cases vary what decides how a value is stored and then copied to a key: integers that fit
// one byte, two or four, signs, text lengths around the declared 40, nulls, and columns never set.
// Every row is combined with every key below, so one new line here adds a whole series of checks.
const RowCase RowCases[] = {
    {"every column set", 7, [](ListObject& r) { FillAll(r, "Zebra", 123456, 12.5, 2024, 2, -77, "note"); }},
    {"small integers packed narrow", 8, [](ListObject& r) { FillAll(r, "a", 1, 0.25, 1999, 1, 1, "b"); }},
    {"a byte and a short", 9, [](ListObject& r) { FillAll(r, "b", 200, -3.75, 1900, 2, 30000, ""); }},
    {"negative and zero figures", 10, [](ListObject& r) { FillAll(r, "c", -1, 0.0, 2100, 1, 0, "z"); }},
    {"extremes", 11,
     [](ListObject& r) { FillAll(r, "d", INT32_MIN + 1, -1e300, 1, 2, INT32_MAX, std::string(70, 'x')); }},
    {"texts above 127", 12,
     [](ListObject& r) {
         FillAll(r, "\xC9t\xE9 \xFF\x80\xE0", 5, 1, 2000, 2, 5, "\xD6sterreich \xE4\xF6\xFC");
     }},
    {"texts past the key's length", 13,
     [](ListObject& r) { FillAll(r, std::string(40, 'k'), 6, 2, 2001, 1, 6, std::string(600, 'n')); }},
    {"empty texts", 14, [](ListObject& r) { FillAll(r, "", 7, 3, 2002, 2, 7, ""); }},
    {"nothing set", 15, [](ListObject&) {}},
    {"nulls", 16,
     [](ListObject& r) {
         SetNull(r, Name, TypeCharacter);
         SetNull(r, Count, TypeInteger);
         SetNull(r, Amount, TypeNumber);
         SetNull(r, When, TypeDateTime);
         SetNull(r, Flag, TypeBoolean);
         SetNull(r, Second, TypeInteger2);
         SetNull(r, Note, TypeCharacter);
     }},
    {"only some columns", 17,
     [](ListObject& r) {
         SetInteger(r, Count, 42);
         SetText(r, Note, "tail only");
     }},
    // Packed rows as other writers leave them: dates in their 8-byte form,
    // an integer of the second form stored in its column, a byte entry.
    {"dates and an integer of the second form stored",
     0,
     {},
     {0x04, 0, 0,    0,    0x21, 0x81, 0x02, 'Q',  'r',  0x64, 0,    0,    0x30, 0x39, 0x63, 0,    0,    0,
      0,    0, 0,    0xF0, 0x3F, 0x6A, 0x07, 0xE9, 0x07, 0x0E, 0x18, 0x3B, 0x3B, 0x00, 0x6B, 0x01, 0x64, 0x80,
      0,    0, 0x05, 0x81, 0x01, 0xE9, 0x6A, 0x07, 0x6D, 0x0C, 0x1F, 0,    0,    0,    0,    0xE0}},
    {"a byte entry and an integer of the second form as such",
     0,
     {},
     {0x04, 0,    0,    0,    0x22, 0x81, 0x00, 0x67, 0xFE, 0x63, 0,    0,
      0,    0,    0,    0,    0xF0, 0xBF, 0x6A, 0x00, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x6B, 0x02, 0x66, 0x00, 0x00, 0x01, 0x00, 0xE0}},
    {"negative record number", -2, [](ListObject& r) { FillAll(r, "e", 8, 4, 2003, 1, 8, "f"); }},
    // Damaged rows as a read may find them: finding the offsets mends each
    // at its first damaged entry, the same for both builds.
    {"a text whose length runs past the row", 0, {}, {0x04, 0, 0, 0, 0x03, 0x81, 0x20, 'a', 'b', 'c', 0xE0}},
    {"an integer cut short by the end", 0, {}, {0x04, 0, 0, 0, 0x04, 0x21, 0x64, 0x00, 0x01, 0xE0}},
};

// A key descriptor over the rows' columns; segments through add.
struct KeyCase {
    // The text appears in failure messages only. The function receives a new descriptor each time
    // and must add all segments itself, since nothing carries over from one case to the next.
    const char* what;
    std::function<void(KeyDescriptor&)> build;
};

FieldType TypeOf(int16_t column) {
    // The definition is made once and kept for the whole run. It serves only to look up types, so
    // a segment gets the type its column was declared with unless a case passes another one on
    // purpose.
    static RecordDefinition* definition = KeyRowDefinition();
    FieldType type;
    definition->FieldType(column, type);
    return type;
}

// The defaults describe a plain ascending segment over the whole column, with its lead byte. Cases
// name only what differs, and the order of the flags is fold, descending, noLead.
void Add(KeyDescriptor& key, int16_t column, int16_t length = 0, int16_t start = 0, bool fold = false,
         bool descending = false, bool noLead = false) {
    key.AddField(nullptr, column, TypeOf(column), length, start, fold, descending, noLead);
}

void AddRecordNumber(KeyDescriptor& key) {
    // The record number is not a column, so its type is written out here. The last argument leaves
    // out the lead byte; the cases that want one call AddField themselves.
    key.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, true);
}

// A calculation of a fixed integer.
class FixedCalculation : public KeyCalculation {
public:
    void KeyValueType(int32_t& valueType, uint8_t& subtype) const override {
        valueType = TypeInteger;
        subtype = 0;
    }
    // The session is ignored, so the result is the same for every row. Its four bytes are all
    // different, and a wrong byte order in the key would show.
    void Evaluate(DataSession*, ValueCell& out) const override { out.SetInteger(0x01020304); }
    // This has to do nothing: the one static object is put into a new descriptor for every row and
    // is used again after that descriptor is gone.
    void FreeCode() override {}
};

// A table that reverses the order of the bytes, as a national ordering
// would move them.
const uint8_t* ReversedOrdering() {
    static uint8_t table[256];
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(255 - b);
    return table;
}

// A stored segment list of one segment and the record number.
void ReadStoredSegment(KeyDescriptor& key, int16_t field, uint8_t fieldType, uint8_t length, uint8_t fold,
                       uint8_t noLead) {
    // The list is a two-byte count followed by entries of 8 bytes, at 2 and at 10. Within an entry
    // the field number comes first, then the type at 4, the length at 6, the fold flag at 8 and
    // the lead flag at 9. The second entry repeats this 8 bytes later: 12, 14 and 17.
    uint8_t stored[18] = {0, 2};
    WriteBigEndian16(static_cast<uint16_t>(field), stored + 2);
    stored[4] = fieldType;
    stored[6] = length;
    stored[8] = fold;
    stored[9] = noLead;
    WriteBigEndian16(static_cast<uint16_t>(KeyFieldRecordNumber), stored + 10);
    stored[12] = FieldTypeInteger;
    // The stored length counts the lead byte. The record number goes without one and has 4, while
    // the integer segments in the cases below that keep theirs have 5.
    stored[14] = 4;
    stored[17] = 1;
    key.ReadStored(false, stored, sizeof stored);
}

const FixedCalculation TheCalculation;

const KeyCase KeyCases[] = {
    {"text and record number as an index",
     [](KeyDescriptor& k) {
         Add(k, Name);
         AddRecordNumber(k);
         // Normalizing comes after the last segment in each case that uses it, because it can only
         // work on segments already added.
         k.NormalizeForIndex(false);
     }},
    {"folded text",
     [](KeyDescriptor& k) {
         Add(k, Name, 0, 0, true);
         AddRecordNumber(k);
     }},
    {"text cut short",
     [](KeyDescriptor& k) {
         // The cut comes at 5 bytes, well short of the column's 40, and another segment follows. A
         // build that copied more of the name would spoil the integer behind it.
         Add(k, Name, 5);
         Add(k, Count);
     }},
    {"text from its third character",
     [](KeyDescriptor& k) {
         // The start counts from 0, so 2 means the third character: Zebra gives bra. Several rows
         // have names of one character or none, where the start lies past the end of the text.
         Add(k, Name, 10, 2);
         AddRecordNumber(k);
     }},
    {"long text at the index limit",
     [](KeyDescriptor& k) {
         Add(k, Note);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"long text in a sort key",
     [](KeyDescriptor& k) {
         // The limit is set before the segment is added. Note has no declared length, so the
         // segment's size cannot come from the column, and one row fills it with 600 characters.
         k.SetMaximumKeyLength(KeySortMaximum);
         Add(k, Note, 0, 0, true);
     }},
    {"integer and record number",
     [](KeyDescriptor& k) {
         Add(k, Count);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"integers without lead bytes",
     [](KeyDescriptor& k) {
         // With no lead bytes the two integers stand directly side by side. The rows with nulls
         // and with unset columns show whether both builds write the same bytes for a missing
         // value.
         Add(k, Count, 0, 0, false, false, true);
         Add(k, Second, 0, 0, false, false, true);
     }},
    {"integer of the second form",
     [](KeyDescriptor& k) {
         Add(k, Second);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"number",
     [](KeyDescriptor& k) {
         Add(k, Amount);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"date and time",
     [](KeyDescriptor& k) {
         Add(k, When);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"date only",
     [](KeyDescriptor& k) {
         Add(k, Stamp);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"date only unnormalized",
     [](KeyDescriptor& k) {
         // Stamp is the last column and When the fourth, so the segments run against the order in
         // which the row stores them. A build that only moved forward through the packed entries
         // would fail here.
         Add(k, Stamp);
         Add(k, When);
     }},
    {"boolean",
     [](KeyDescriptor& k) {
         Add(k, Flag);
         AddRecordNumber(k);
         k.NormalizeForIndex(false);
     }},
    {"descending parts",
     [](KeyDescriptor& k) {
         Add(k, Count, 0, 0, false, true);
         // Folding and descending order meet in this segment, and a name is usually shorter than
         // its segment. The bytes that fill up the rest must come out alike in both builds as
         // well.
         Add(k, Name, 0, 0, true, true);
         Add(k, Amount, 0, 0, false, true);
     }},
    {"every column",
     [](KeyDescriptor& k) {
         for (int16_t c = 1; c <= 7; ++c)
             Add(k, c);
     }},
    {"every column without lead bytes",
     [](KeyDescriptor& k) {
         // Here the choice to leave out lead bytes is made for the whole key through Init, before
         // any segment exists. Add still passes false for its own flag.
         k.Init(nullptr, true);
         for (int16_t c = 1; c <= 8; ++c)
             Add(k, c);
     }},
    {"record number alone", [](KeyDescriptor& k) { AddRecordNumber(k); }},
    {"record number with a lead byte",
     [](KeyDescriptor& k) {
         k.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
     }},
    {"record number as a number",
     [](KeyDescriptor& k) {
         k.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeNumber, 0, 0}, 0, 0, false, false, false);
     }},
    {"connection words",
     [](KeyDescriptor& k) {
         k.AddField(nullptr, KeyFieldFirstConnection, FieldType{TypeInteger, 0, 0}, 0, 0, false, false,
                    false);
         // Negative field numbers reach words of the row's header instead of columns. The rows set
         // only the record number there, so the words for -13 and -40 test what a key holds when
         // nothing was stored.
         k.AddField(nullptr, -13, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, true);
         k.AddField(nullptr, -40, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
         k.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeInteger2, 0, 0}, 0, 0, false, false, false);
         // Three bytes are too few for a record number of four, even before a lead byte. Both
         // builds have to cut it in the same way.
         k.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeInteger, 0, 0}, 3, 0, false, false, false);
     }},
    {"field 0 and a field past the row",
     [](KeyDescriptor& k) {
         // The rows have columns 1 to 8, so 0, 12 and 13 name none of them. Such segments still
         // take up their place in the key, and both builds must fill it with the same bytes.
         k.AddField(nullptr, 0, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
         k.AddField(nullptr, 12, FieldType{TypeCharacter, 0, 20}, 0, 0, false, false, false);
         k.AddField(nullptr, 13, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
     }},
    {"a column read as another type",
     [](KeyDescriptor& k) {
         // The segment's type differs from the column's in all three, so the value cannot be
         // copied from the row as stored. The number of Amount even has to become text of at most
         // 10 characters.
         k.AddField(nullptr, Count, FieldType{TypeNumber, 0, 0}, 0, 0, false, false, false);
         k.AddField(nullptr, Name, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, false);
         k.AddField(nullptr, Amount, FieldType{TypeCharacter, 0, 10}, 0, 0, false, false, false);
     }},
    {"national ordering of a stored segment",
     [](KeyDescriptor& k) {
         // The ordering table goes in before the stored segments are read. Add has no part in this
         // case, since the segment type used here comes from a stored list.
         k.Init(ReversedOrdering(), false);
         ReadStoredSegment(k, Name, 33, 21, 0, 0);
     }},
    {"national ordering folded",
     [](KeyDescriptor& k) {
         k.Init(ReversedOrdering(), false);
         ReadStoredSegment(k, Note, 35, 41, 1, 0);
     }},
    {"ordering table on plain text",
     [](KeyDescriptor& k) {
         k.Init(ReversedOrdering(), false);
         // The table is set but the segment has the plain character type. The case pins down that
         // both builds treat the table alike for such a segment.
         ReadStoredSegment(k, Name, FieldTypeCharacter, 41, 0, 0);
     }},
    {"stored segment of length 0",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Name, FieldTypeCharacter, 0, 0, 0); }},
    {"stored segment of one byte",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Count, FieldTypeInteger, 1, 0, 0); }},
    {"a byte segment over integers",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Count, FieldTypeByte, 2, 0, 0); }},
    {"a byte segment over a boolean",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Flag, FieldTypeByte, 2, 0, 0); }},
    {"a short segment over integers",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Count, FieldTypeShort, 3, 0, 0); }},
    {"integers of the second form stored",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Second, FieldTypeInteger, 5, 0, 0); }},
    {"integers of the second form stored as such",
     [](KeyDescriptor& k) { ReadStoredSegment(k, Second, FieldTypeInteger2, 5, 0, 0); }},
    {"calculated",
     [](KeyDescriptor& k) {
         Add(k, Name);
         // The cast is needed because the parameter is not const, while the shared object is. Its
         // Evaluate and KeyValueType change nothing in it.
         k.AddCalculation(const_cast<FixedCalculation*>(&TheCalculation), false, false, false, false);
     }},
};

// A row as a read leaves it: the packed bytes of the case's values, set
// into a new row that is then present.
std::vector<uint8_t> PackedBytes(const RowCase& item) {
    // Ready-made bytes are returned as they are, before a row is made. This keeps damaged rows
    // damaged: setting them into a row here could already mend them.
    if (!item.packed.empty())
        return item.packed;
    std::unique_ptr<ListObject> row = NewKeyRow();
    item.fill(*row);
    // The record number goes into a header word and not into a column. It is set before the packed
    // block is fetched, so it is part of the bytes that are copied.
    row->SetRowHeaderWord(-1, item.recordNumber);
    MemoryBlock* block = PackedRowBlock(*row);
    EXPECT_NE(block, nullptr);
    // The EXPECT reports the missing block but does not stop the function, so this return keeps it
    // from being used. The empty result then ends the test at the caller's assertion.
    if (block == nullptr)
        return {};
    // The bytes are copied into a vector because the row they come from is destroyed when this
    // function returns.
    return std::vector<uint8_t>(block->Data(), block->Data() + block->Length());
}

std::unique_ptr<ListObject> ReadRow(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<ListObject> row = NewKeyRow();
    SetRowBytes(*row, bytes.data(), static_cast<int32_t>(bytes.size()));
    return row;
}

// This is the reference the fast build is measured against. It reads each value through a key
// source over the row, and the third argument of BuildKey, false here, asks for all segments.
std::vector<uint8_t> GeneralKey(const KeyDescriptor& key, ListObject& row) {
    std::vector<uint8_t> bytes(static_cast<size_t>(key.KeyLength()), 0);
    RowKeySource source(row);
    key.BuildKey(&source, bytes.data(), false, false);
    return bytes;
}

std::vector<uint8_t> GeneralFirstSegment(const KeyDescriptor& key, ListObject& row) {
    // The buffer starts with 0xA5, while the test starts its own with 0x5A. Whole buffers are
    // compared, so a byte behind the first segment that neither build writes would show as a
    // difference.
    std::vector<uint8_t> bytes(static_cast<size_t>(key.KeyLength()), 0xA5);
    RowKeySource source(row);
    key.BuildKey(&source, bytes.data(), true, false);
    return bytes;
}

// Keys are compared as text so that a failure shows readable bytes. Each byte always gives two
// digits, 0x0A for example 0a, so the strings are equal exactly when the bytes are.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The keys of each row under each key, the row as read and the row with
// one cell changed after its read, built over keys of other bytes and
// compared whole with the general build on a twin row, the first segment
// alone too; the rows' packed bytes stay alike.
TEST(ReadKeysTest, AReadBuildsTheKeysTheGeneralBuildMakes) {
    int built = 0;
    for (const RowCase& row : RowCases) {
        const std::vector<uint8_t> bytes = PackedBytes(row);
        ASSERT_FALSE(bytes.empty()) << row.what;
        for (const KeyCase& keyCase : KeyCases) {
            KeyDescriptor key;
            keyCase.build(key);
            // Two empty keys would be equal and prove nothing, so a descriptor that ends up
            // without length stops the test.
            ASSERT_GT(key.KeyLength(), 0) << keyCase.what;
            for (int changed = 0; changed < 2; ++changed) {
                std::unique_ptr<ListObject> fast = ReadRow(bytes);
                // The two builds work on separate rows made from the same bytes. Building a key
                // can change a damaged row, and on a shared one the second build would find it
                // already mended by the first.
                std::unique_ptr<ListObject> general = ReadRow(bytes);
                if (changed != 0) {
                    // The changes come after the bytes were set, so the new name and count are in
                    // cells while the other columns are still as read. The same changes go to both
                    // rows, or the comparison would mean nothing.
                    SetText(*fast, Name, "changed");
                    SetText(*general, Name, "changed");
                    SetInteger(*fast, Count, 99);
                    SetInteger(*general, Count, 99);
                }
                // The key a read replaces: of another length, or of the
                // key's length and other bytes.
                std::vector<uint8_t> read(3, 0xEE);
                // The buffer has 3 bytes at the start, so the build has to bring it to the key's
                // length itself. The second call below gets one of the right length, full of 0xA5,
                // on a row that has already been read once.
                BuildReadKey(key, *fast, read);
                const std::vector<uint8_t> expected = GeneralKey(key, *general);
                EXPECT_EQ(Hex(read), Hex(expected))
                    << row.what << " / " << keyCase.what << (changed ? " / changed" : "");
                std::vector<uint8_t> again(expected.size(), 0xA5);
                BuildReadKey(key, *fast, again);
                EXPECT_EQ(Hex(again), Hex(expected))
                    << row.what << " / " << keyCase.what << (changed ? " / changed" : "") << " / again";
                // The first segment alone, as a find by key builds it.
                std::vector<uint8_t> first(expected.size(), 0x5A);
                BuildReadFirstSegment(key, *fast, first.data());
                EXPECT_EQ(Hex(first), Hex(GeneralFirstSegment(key, *general)))
                    << row.what << " / " << keyCase.what << (changed ? " / changed" : "")
                    << " / first segment";
                // The lengths are asserted before the bytes are compared, since memcmp would read
                // past the shorter row otherwise. This comes after all builds, so a mend made by
                // only one of them is found.
                ASSERT_EQ(fast->RowDataLength(), general->RowDataLength())
                    << row.what << " / " << keyCase.what;
                EXPECT_EQ(std::memcmp(fast->RowData(), general->RowData(),
                                      static_cast<size_t>(fast->RowDataLength())),
                          0)
                    << row.what << " / " << keyCase.what;
                ++built;
            }
        }
    }
    // This guards against an empty table of cases, with which the loops would pass without a
    // single comparison.
    EXPECT_GT(built, 0);
}

// A row with calculated columns: the integer column calculated, its stored
// value narrowed or whole, null or absent. Every key is the general build's
// on a twin row (a narrowed integer computed, not widened from its entry).
TEST(ReadKeysTest, ARowWithCalculatedColumnsBuildsTheKeysTheGeneralBuildMakes) {
    // The stand-in evaluator is put back however the test ends.
    struct EvaluatorRestore {
        // The saved copy is made when the object is created, so it has to stand before the
        // evaluator is replaced. The destructor also runs when an ASSERT leaves the test early.
        EvaluatorOperations saved = RowServices().evaluator;
        ~EvaluatorRestore() { RowServices().evaluator = saved; }
    } restore;
    RowServices().evaluator.evaluateToCell = [](DataSession*, const uint8_t*, int32_t, ValueCell& out) {
        // The value ignores the code and the row. It needs more than 16 bits, so a build that took
        // the width of the narrowed entry in the row would give a visibly different key.
        out.SetInteger(424242);
        return true;
    };
    // The bytes are never interpreted here, as the replaced evaluator does not look at them. They
    // are static, so they outlive every row that is given their address.
    static const uint8_t calculation[] = {'c'};
    int built = 0;
    for (const RowCase& row : RowCases) {
        const std::vector<uint8_t> bytes = PackedBytes(row);
        ASSERT_FALSE(bytes.empty()) << row.what;
        for (const KeyCase& keyCase : KeyCases) {
            KeyDescriptor key;
            keyCase.build(key);
            std::unique_ptr<ListObject> fast = ReadRow(bytes);
            std::unique_ptr<ListObject> general = ReadRow(bytes);
            // Both twins get the same calculation after their bytes were set, so the stored
            // integer is still in the row. The key must hold the calculated value and not that
            // one.
            for (ListObject* twin : {fast.get(), general.get()}) {
                twin->SetColumnCalculation(Count, calculation, 1, 1);
                twin->SetCalculatedColumns(true);
            }
            // The buffer already has the key's length here, filled with 0xEE, so bytes the build
            // fails to write remain visible in the comparison.
            std::vector<uint8_t> read(static_cast<size_t>(key.KeyLength()), 0xEE);
            BuildReadKey(key, *fast, read);
            EXPECT_EQ(Hex(read), Hex(GeneralKey(key, *general))) << row.what << " / " << keyCase.what;
            // The calculation must leave both rows alike as well, so the packed bytes are compared
            // after the keys, again with the length first.
            ASSERT_EQ(fast->RowDataLength(), general->RowDataLength()) << row.what << " / " << keyCase.what;
            EXPECT_EQ(
                std::memcmp(fast->RowData(), general->RowData(), static_cast<size_t>(fast->RowDataLength())),
                0)
                << row.what << " / " << keyCase.what;
            ++built;
        }
    }
    EXPECT_GT(built, 0);
}

} // namespace
