// The packed row: entry bytes written for each kind of value, runs, length
// prefixes, header words, long values, the fixed layout, and repair of
// damaged rows.
#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "core/memory/memory_block.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

// It adds nothing to RowTest but its name. GoogleTest builds a new fixture object for each test,
// so members that one test changes do not reach the next.
class PackedRowTest : public RowTest {};

// The first n bytes as hex, for checking a header, lead and prefix without spelling out a long
// text. n must not exceed the size of bytes, since the range is taken unchecked.
std::string Head(const Bytes& bytes, size_t n) {
    return Hex(Bytes(bytes.begin(), bytes.begin() + n));
}

// Used for the zero bytes of fixed slots. The part carries its own trailing blank, so Repeat("00
// ", 2) + "E0" gives "00 00 E0", spaced as Hex spaces it.
std::string Repeat(const char* part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// A definition of count equal columns, numbered from 1 by the rows made on it. A count of 0 leaves
// it without columns.
FakeDefinition Columns(int count, int32_t valueType, uint8_t subtype = 0, int32_t length = 0) {
    FakeDefinition definition;
    for (int i = 0; i < count; ++i)
        definition.Add(valueType, subtype, length);
    return definition;
}

} // namespace

// A row without entries is two bytes, a header length of 0 and the end byte. What its columns read
// comes from the definition alone: column 2 is null through its option, the others are empty
// values of their type.
TEST_F(PackedRowTest, EmptyRowReadsDefaults) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger, 0, 0, ColumnOptionDefaultNull).Add(TypeCharacter);
    ListObject* row = NewRow(definition);
    EXPECT_EQ(Hex(Data(*row)), "00 E0");
    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Kind(), KindEmpty);
    EXPECT_EQ(value.Type(), TypeInteger);
    row->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_TRUE(value.IsNull());
    row->GetColumnValue(3, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Kind(), KindEmpty);
    // Reading puts values into cells but marks nothing as changed, so packing afterwards still
    // gives the two bytes.
    EXPECT_EQ(Hex(Packed(*row)), "00 E0");
}

// Columns left unset before a written one are stored as runs, a 00 byte and a count. Setting
// column 5 leaves columns 1 to 4 unset, which gives 00 04.
TEST_F(PackedRowTest, RunsOfDefaultsFillTheGapBeforeAColumn) {
    FakeDefinition definition = Columns(300, TypeInteger);
    ListObject* row = NewRow(definition);
    SetInteger(*row, 5, 7);
    EXPECT_EQ(Hex(Packed(*row)), "00 00 04 67 07 E0");

    ListObject* far = NewRow(definition);
    SetInteger(*far, 300, 7);
    // The gap is 299 columns and a run's count is one byte, so it takes two runs: 255 (FF) and 44
    // (2C).
    EXPECT_EQ(Hex(Packed(*far)), "00 00 FF 00 2C 67 07 E0");
    FullValueCell value;
    ListObject* read = RowWithBytes(definition, Data(*far));
    read->GetColumnValue(300, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 7);
    read->GetColumnValue(256, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Kind(), KindEmpty);
    // Columns inside a run share the offset of the run's lead. The first run, at offset 1, ends
    // with column 255; column 256 opens the second, two bytes further on. The reads above have
    // already walked the row this far, so the offsets are known.
    EXPECT_EQ(read->ColumnDefinitionOf(255).offset, 1);
    EXPECT_EQ(read->ColumnDefinitionOf(256).offset, 3);
}

TEST_F(PackedRowTest, IntegersTakeTheirNarrowestEntry) {
    struct Case {
        int32_t value;
        const char* entry;
    };
    // The lead holds the kind in its upper three bits and the field type in the lower five. 0 is
    // an empty entry (27) and 1 has a lead of its own (C7), both without data. 2 to 255 take one
    // byte. The 16-bit form covers -32767 to 32767, so -32768 goes to four bytes although it would
    // fit in two. Data bytes run from high to low: 70000 is 00 01 11 70.
    const Case cases[] = {
        {0, "27"},
        {1, "C7"},
        {2, "67 02"},
        {200, "67 C8"},
        {255, "67 FF"},
        {256, "71 01 00"},
        {300, "71 01 2C"},
        {-5, "71 FF FB"},
        {-32767, "71 80 01"},
        {32767, "71 7F FF"},
        {-32768, "64 FF FF 80 00"},
        {32768, "64 00 00 80 00"},
        {70000, "64 00 01 11 70"},
    };
    FakeDefinition definition = Columns(1, TypeInteger);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ListObject* row = NewRow(definition);
        SetInteger(*row, 1, c.value);
        EXPECT_EQ(Hex(Packed(*row)), std::string("00 ") + c.entry + " E0");
        FullValueCell value;
        // The value is read by a second row from the bytes alone, so the cell that was written
        // cannot answer for them. The width does not show in the result: each case reads back as
        // TypeInteger.
        RowWithBytes(definition, Data(*row))->GetColumnValue(1, TypeAsStored, 0, value, false);
        EXPECT_EQ(value.Type(), TypeInteger);
        EXPECT_EQ(value.GetInteger(), c.value);
        // Zero reads back as an empty integer, never as a null.
        EXPECT_EQ(value.IsEmpty(), c.value == 0);
        EXPECT_FALSE(value.IsNull());
    }
}

// Key bytes of an integer column read from its stored entry, however narrow,
// equal those of the same value held in the column's cell, for either
// integer field type, with or without the presence byte, cut to any room.
TEST_F(PackedRowTest, IntegerKeyBytesOfStoredEntriesEqualThoseOfTheHeldValue) {
    // The values lie on both sides of each change of stored width, with negatives whose upper
    // bytes have to be filled with FF.
    const int32_t values[] = {0, 1, 2, 255, 256, -1, -255, 32767, -32767, -32768, 65535, 1 << 30};
    const int32_t fieldTypes[] = {FieldTypeInteger, FieldTypeInteger2};
    FakeDefinition definition = Columns(2, TypeInteger);
    for (int32_t value : values) {
        ListObject* held = NewRow(definition);
        SetInteger(*held, 2, value);
        // A second row is packed for its bytes so that held is left unpacked and answers from its
        // cell. Column 2 is used so that a run stands before the entry.
        ListObject* source = NewRow(definition);
        SetInteger(*source, 2, value);
        ListObject* stored = RowWithBytes(definition, Packed(*source));
        for (int32_t fieldType : fieldTypes)
            for (bool presence : {true, false})
                for (int32_t room : {1, 2, 3, 5, 8}) {
                    SCOPED_TRACE(std::to_string(value) + " type " + std::to_string(fieldType) + " room " +
                                 std::to_string(room) + (presence ? " with presence" : ""));
                    // Eight bytes match the largest room asked for below.
                    uint8_t fromStored[8] = {}, fromHeld[8] = {};
                    int32_t n = stored->GetColumnFieldBytes(2, fieldType, presence, room, fromStored);
                    ASSERT_EQ(n, held->GetColumnFieldBytes(2, fieldType, presence, room, fromHeld));
                    EXPECT_EQ(Bytes(fromStored, fromStored + n), Bytes(fromHeld, fromHeld + n));
                    // The expected key is built independently of both rows: an optional byte 1,
                    // then the four value bytes from high to low. For 256 with presence that is 01
                    // 00 00 01 00, and a room of 3 leaves 01 00 00. The cast to unsigned keeps the
                    // bits of negatives, so -255 gives FF FF FF 01.
                    Bytes whole = presence ? Bytes{1} : Bytes{};
                    for (int shift = 24; shift >= 0; shift -= 8)
                        whole.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
                    // The smaller size is taken because resize would otherwise pad with zeros: a
                    // room of 8 still gives only 5 bytes with presence and 4 without.
                    whole.resize(std::min<size_t>(whole.size(), static_cast<size_t>(room)));
                    EXPECT_EQ(Bytes(fromStored, fromStored + n), whole);
                }
    }
    // A calculated column gives its computed value, not the stored one.
    FakeDefinition calculated = Columns(1, TypeInteger);
    calculated.fields[0].calculation = {0x01};
    // The stored entry is the byte 5, so a key taken from it would end in 05. The computed value
    // is 1, which gives the 01 at the end of the expected key.
    ListObject* row = RowWithBytes(calculated, {0x00, 0x67, 0x05, 0xE0});
    row->SetCalculatedColumns(true);
    row->SetRowPresent(true);
    uint8_t key[5] = {};
    ASSERT_EQ(row->GetColumnFieldBytes(1, FieldTypeInteger, true, 5, key), 5);
    EXPECT_EQ(Bytes(key, key + 5), (Bytes{1, 0, 0, 0, 1}));
}

// The code byte is the length itself up to 253. FE announces a 16-bit length and FF a 32-bit one,
// which is why 254 cannot stand for itself and becomes FE 00 FE.
TEST_F(PackedRowTest, LengthPrefixesGrowAt254AndAbove65535) {
    struct Case {
        int32_t length;
        const char* start; // header byte, lead byte and prefix
        int32_t prefix;
    };
    const Case cases[] = {
        {253, "00 81 FD", 1},
        {254, "00 81 FE 00 FE", 3},
        {65535, "00 81 FE FF FF", 3},
        {65536, "00 81 FF 00 01 00 00", 5},
    };
    FakeDefinition definition = Columns(1, TypeCharacter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ListObject* row = NewRow(definition);
        std::string text(static_cast<size_t>(c.length), 'x');
        SetText(*row, 1, text);
        Bytes packed = Packed(*row);
        // Two bytes for the header length and the lead, one for the end byte, then the prefix and
        // the text: 254 characters make 2 + 1 + 3 + 254 = 260.
        ASSERT_EQ(static_cast<int32_t>(packed.size()), 2 + 1 + c.prefix + c.length);
        EXPECT_EQ(Hex(Bytes(packed.begin(), packed.begin() + 2 + c.prefix)), c.start);
        EXPECT_EQ(packed.back(), 0xE0);
        FullValueCell value;
        RowWithBytes(definition, packed)->GetColumnValue(1, TypeAsStored, 0, value, false);
        EXPECT_EQ(TextOf(value), text);
    }
}

TEST_F(PackedRowTest, WritingIntoARunSplitsIt) {
    // Column 1 is 0, columns 2 to 6 share one run, column 7 is 0.
    const Bytes start = {0x00, 0x27, 0x00, 0x05, 0x27, 0xE0};
    struct Case {
        int16_t column;
        const char* packed;
    };
    // Column 3 leaves one column of the run before it and three behind, so the run of 5 becomes 00
    // 01 and 00 03 around the new entry. At the edges, columns 2 and 6, a single run of 4 remains
    // and no run of length 0 is written. Column 7 replaces an entry of its own, and column 8 lies
    // past the last entry, so its entry is put before the end byte.
    const Case cases[] = {
        {3, "00 27 00 01 67 C8 00 03 27 E0"}, {2, "00 27 67 C8 00 04 27 E0"}, {6, "00 27 00 04 67 C8 27 E0"},
        {7, "00 27 00 05 67 C8 E0"},          {8, "00 27 00 05 27 67 C8 E0"},
    };
    FakeDefinition definition = Columns(8, TypeInteger);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ListObject* row = RowWithBytes(definition, start);
        SetInteger(*row, c.column, 200);
        Bytes packed = Packed(*row);
        EXPECT_EQ(Hex(packed), c.packed);
        // Every other column reads as before.
        ListObject* read = RowWithBytes(definition, packed);
        for (int16_t column = 1; column <= 8; ++column) {
            FullValueCell value;
            read->GetColumnValue(column, TypeAsStored, 0, value, false);
            // Unwritten columns give the integer 0 whether a run or an entry 27 stands for them;
            // the kind checked below shows that they are still empty values.
            EXPECT_EQ(value.GetInteger(), column == c.column ? 200 : 0) << column;
            if (column != c.column) {
                EXPECT_EQ(value.Kind(), KindEmpty) << column;
            }
        }
    }
    // A run covering the written column alone gives way to its entry.
    ListObject* single = RowWithBytes(definition, {0x00, 0x27, 0x00, 0x01, 0x27, 0xE0});
    // A written zero is stored as its own entry 27, not as a run, so the two bytes 00 01 shrink to
    // one.
    SetInteger(*single, 2, 0);
    EXPECT_EQ(Hex(Packed(*single)), "00 27 27 27 E0");
}

// An entry's size follows its value, so a rewrite moves the bytes behind it. Columns 1 and 3 are
// there to show that the neighbours survive column 2 going from five bytes to one and then to
// three.
TEST_F(PackedRowTest, RewritingAColumnResizesItsEntry) {
    FakeDefinition definition = Columns(3, TypeInteger);
    ListObject* row = NewRow(definition);
    SetInteger(*row, 1, 5);
    SetInteger(*row, 2, 70000);
    SetInteger(*row, 3, 1);
    EXPECT_EQ(Hex(Packed(*row)), "00 67 05 64 00 01 11 70 C7 E0");
    SetInteger(*row, 2, 0);
    EXPECT_EQ(Hex(Packed(*row)), "00 67 05 27 C7 E0");
    // Two columns are changed before one packing, the later one first. Both entries change size,
    // so each must land at the offset that holds once the other is in place.
    SetInteger(*row, 2, 300);
    SetInteger(*row, 1, 1);
    EXPECT_EQ(Hex(Packed(*row)), "00 C7 71 01 2C C7 E0");
}

// A date alone takes type 8, hours and minutes alone type 9, and anything more the eight data
// bytes of type 10. A second of 5 cannot be held by type 9, so that time goes to type 10 although
// it has no date.
TEST_F(PackedRowTest, DatesAreNarrowedWhenNothingIsLost) {
    DateTime dateOnly;
    dateOnly.year = 2031;
    dateOnly.month = 7;
    dateOnly.day = 15;
    dateOnly.hasDate = 1;
    DateTime timeOnly;
    timeOnly.hour = 10;
    timeOnly.minute = 20;
    timeOnly.hasTime = 1;
    DateTime both = dateOnly;
    both.hour = 10;
    both.minute = 20;
    both.hasTime = 1;
    DateTime withSeconds = timeOnly;
    withSeconds.second = 5;
    withSeconds.hasSeconds = 1;
    struct Case {
        const char* name;
        DateTime date;
        const char* entry;
    };
    // Type 8 stores the year as it is: 2031 is 07 EF. Type 10 stores the year plus one (07 F0),
    // which keeps 00 00 free to mean no date. Hour 10 is stored as 0B in both time forms and
    // second 5 as 06, each plus one, while month, day and minute are stored unchanged.
    const Case cases[] = {
        {"date", dateOnly, "68 07 EF 07 0F"},
        {"time", timeOnly, "69 0B 14"},
        {"date and time", both, "6A 07 F0 07 0F 0B 14 01 01"},
        {"time with seconds", withSeconds, "6A 00 00 00 00 0B 14 06 01"},
    };
    FakeDefinition definition = Columns(1, TypeDateTime, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListObject* row = NewRow(definition);
        row->ColumnCell(1, true)->SetDateTime(c.date, 4);
        Bytes packed = Packed(*row);
        EXPECT_EQ(Hex(packed), std::string("00 ") + c.entry + " E0");
        FullValueCell value;
        RowWithBytes(definition, packed)->GetColumnValue(1, TypeAsStored, 0, value, false);
        // The part flags are compared as well as the figures, because a midnight time and a
        // missing time have the same hour and minute.
        const DateTime& read = value.InlineDateTime();
        EXPECT_EQ(read.hasDate, c.date.hasDate);
        EXPECT_EQ(read.hasTime, c.date.hasTime);
        EXPECT_EQ(read.year, c.date.year);
        EXPECT_EQ(read.day, c.date.day);
        EXPECT_EQ(read.hour, c.date.hour);
        EXPECT_EQ(read.minute, c.date.minute);
        EXPECT_EQ(read.second, c.date.second);
    }
    // Type 10 without a date part writes year bytes 0 and reads no date.
    ListObject* read =
        RowWithBytes(definition, {0x00, 0x6A, 0x00, 0x00, 0x07, 0x0F, 0x0B, 0x14, 0x00, 0x00, 0xE0});
    FullValueCell value;
    // Month 7 and day 15 are present in these bytes, yet the zero year alone decides that there is
    // no date. The hour byte 0B still gives a time.
    read->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_FALSE(value.InlineDateTime().hasDate);
    EXPECT_TRUE(value.InlineDateTime().hasTime);
}

TEST_F(PackedRowTest, HeaderWords) {
    FakeDefinition definition = Columns(1, TypeInteger);
    // The first byte is the length of the header in bytes, here 4 for one word. Words are
    // addressed by negative numbers, -1 being the first, and stored from high byte to low. Words
    // outside the header, and number 0, read as 0.
    ListObject* row = RowWithBytes(definition, {0x04, 0x00, 0x00, 0x00, 0x07, 0xC7, 0xE0});
    EXPECT_EQ(row->GetRowHeaderWord(-1), 7);
    EXPECT_EQ(row->GetRowHeaderWord(-3), 0);
    EXPECT_EQ(row->GetRowHeaderWord(0), 0);
    row->SetRowHeaderWord(-3, 9);
    EXPECT_TRUE(row->IsChanged());
    // Writing word 3 extends the header from 4 to 12 bytes. Word 2, which nobody set, is filled
    // with zeros, and the entries move back unchanged, so column 1 still reads 1. A negative
    // column number reaches the same words through GetColumnInteger.
    EXPECT_EQ(Hex(Data(*row)), "0C 00 00 00 07 00 00 00 00 00 00 00 09 C7 E0");
    EXPECT_EQ(row->GetColumnInteger(1), 1);
    EXPECT_EQ(row->GetColumnInteger(-3), 9);
    // A header that claims more bytes than the row has reads 0.
    EXPECT_EQ(RowWithBytes(definition, {0x08, 0x00, 0x00, 0x00, 0x07, 0xE0})->GetRowHeaderWord(-2), 0);

    // A record number column is header word 1, never an entry.
    FakeDefinition numbered;
    numbered.Add(TypeInteger2).Add(TypeInteger);
    ListObject* record = NewRow(numbered);
    SetInteger(*record, 1, 42);
    SetInteger(*record, 2, 2);
    // 42 (2A) lies in the header, but the column keeps its place in the count: the run 00 01
    // covers it so that the next entry is column 2.
    EXPECT_EQ(Hex(Packed(*record)), "04 00 00 00 2A 00 01 67 02 E0");
    EXPECT_EQ(record->GetColumnInteger(1), 42);
    EXPECT_TRUE(record->IsRecordNumberColumn(1));
    // Dropping the header removes the record number with it. The entries are untouched, run
    // included, so column 2 is still found.
    record->SetRowHeaderLength(0);
    EXPECT_EQ(Hex(Data(*record)), "00 00 01 67 02 E0");
    EXPECT_EQ(record->GetColumnAsInteger(2), 2);
}

TEST_F(PackedRowTest, LongValuesOnlyForBoundRowsAndMoreThan255Bytes) {
    FakeDefinition definition = Columns(2, TypeCharacter);
    std::string longText(300, 'L');
    std::string shortText(255, 'S');

    ListObject* unbound = NewRow(definition);
    SetText(*unbound, 1, longText);
    // Without a binding there is no store to write to, so the 300 bytes stay in the row under the
    // variable lead 81 even though long values were asked for.
    unbound->PackRow(true, false);
    EXPECT_EQ(Data(*unbound)[1], 0x81);
    EXPECT_TRUE(LongValues().values.empty());

    ListObject* bound = NewRow(definition);
    Bind(*bound);
    SetText(*bound, 1, longText);
    SetText(*bound, 2, shortText);
    int32_t packedLength = bound->PackRow(true, false);
    // The returned length counts the long value's 300 bytes as well; RowDataLength covers only the
    // row, where the value is a lead and a four-byte address.
    EXPECT_EQ(packedLength, bound->RowDataLength() + 300);
    Bytes packed = Data(*bound);
    // Block 1, offset 0, segment 1 in the first address layout.
    EXPECT_EQ(Head(packed, 6), "00 A1 01 00 00 02");
    // The second text is exactly 255 bytes, the longest that stays in the row. Its entry starts at
    // 6, behind the header byte and the five bytes of the first one.
    EXPECT_EQ(packed[6], 0x81);
    ASSERT_EQ(LongValues().values.size(), 1u);
    EXPECT_EQ(LongValues().values.begin()->second, Bytes(longText.begin(), longText.end()));

    // Read back through the store.
    ListObject* read = RowWithBytes(definition, packed);
    // The reading row must be bound as well: its bytes hold only an address, and the text comes
    // from the store.
    Bind(*read);
    read->SetRowPresent(true);
    FullValueCell value;
    read->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), longText);
    read->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), shortText);
    int16_t lengthError = 0;
    // The stored length is that of the value in the store, 300, not the four bytes of the address
    // in the row.
    EXPECT_EQ(read->ColumnStoredLength(1, lengthError), 300);

    // A changed value is rewritten in place; a short one comes back into the
    // row and its record is deleted.
    std::string otherText(400, 'O');
    SetText(*bound, 1, otherText);
    bound->PackRow(true, false);
    EXPECT_EQ(Head(Data(*bound), 6), "00 A1 01 00 00 02");
    EXPECT_EQ(LongValues().values.begin()->second.size(), 400u);
    SetText(*bound, 1, "short");
    bound->PackRow(true, false);
    EXPECT_EQ(Head(Data(*bound), 4), "00 81 05 73");
    EXPECT_TRUE(LongValues().values.empty());

    // When the store fails the value stays in the row.
    LongValues().failWrites = true;
    // Set as the last step, since nothing here turns the failure off again. The text is kept under
    // a 16-bit prefix, FE 01 2C for 300, so nothing is lost.
    SetText(*bound, 1, longText);
    bound->PackRow(true, false);
    EXPECT_EQ(Head(Data(*bound), 5), "00 81 FE 01 2C");
}

TEST_F(PackedRowTest, LongValuesAreDetachedAndTrimmed) {
    FakeDefinition definition = Columns(3, TypeCharacter);
    ListObject* bound = NewRow(definition);
    Bind(*bound);
    SetText(*bound, 1, std::string(300, 'a'));
    SetText(*bound, 3, std::string(300, 'c'));
    bound->PackRow(true, false);
    ASSERT_EQ(LongValues().values.size(), 2u);

    // Detaching empties the store but must not lose the values: column 3 is read afterwards and
    // still gives its 300 characters, now without a record behind it.
    bound->DetachLongValues(true);
    EXPECT_TRUE(LongValues().values.empty());
    FullValueCell value;
    bound->GetColumnValue(3, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), std::string(300, 'c'));
    // Packed again they are written as new records.
    bound->PackRow(true, false);
    EXPECT_EQ(LongValues().values.size(), 2u);

    // The definition loses its last column: the row is cut after column 2
    // and the cut column's record given back.
    definition.fields.pop_back();
    // The row works on columns built from the definition, so they are rebuilt before trimming;
    // otherwise the row would still count three.
    bound->RebuildColumns();
    bound->TrimRowToColumnCount();
    EXPECT_EQ(LongValues().values.size(), 1u);
    // Header length byte, five bytes for column 1's long value (lead and address), two for the run
    // that stands for the unset column 2, and the end byte: 9 in all.
    EXPECT_EQ(Data(*bound).size(), 1u + 5 + 2 + 1);
}

// Every field type that a packed row carries (1 to 31) read back and
// written again; types 4 and 10 are narrowed by the value, and byte forms
// that read as another type come back in that type's form.
TEST_F(PackedRowTest, EveryRowFieldTypeRoundTrips) {
    // The stored and written forms are hex text without the header length and the end byte, which
    // the loop adds.
    struct Case {
        int32_t declared;
        uint8_t subtype;
        const char* stored;
        const char* written; // null: as stored
    };
    // Integers come back in their narrowest form: 64 00 00 00 05 becomes 67 05, and type 6 with
    // 300 becomes 71 01 2C. The type 10 date whose hour byte is 0 has no time, so it narrows to
    // type 8 and its year goes from 07 F0 to 07 EF. Types 23 to 31 (leads 97 to 9F) read as plain
    // binary and are written as type 12, lead 8C.
    const Case cases[] = {
        {TypeCharacter, 0, "81 03 61 62 63", nullptr},
        {TypeCharacter, 1, "82 02 61 62", nullptr},
        {TypeNumber, 24, "63 00 00 00 00 00 00 F8 3F", nullptr}, // 1.5, little-endian
        {TypeInteger, 0, "64 00 01 11 70", nullptr},
        {TypeInteger, 0, "64 00 00 00 05", "67 05"},
        {TypeNumber, 0x22, "65 00 00 01 2C", nullptr}, // 3.00
        {TypeInteger, 0, "66 00 00 01 2C", "71 01 2C"},
        {TypeInteger, 0x20, "67 C8", nullptr},
        {TypeDateTime, 4, "68 07 EF 07 0F", nullptr},
        {TypeDateTime, 4, "69 0B 14", nullptr},
        {TypeDateTime, 4, "6A 07 F0 07 0F 0B 14 06 01", nullptr},
        {TypeDateTime, 4, "6A 07 F0 07 0F 00 00 00 00", "68 07 EF 07 0F"},
        {TypeBoolean, 0, "6B 02", nullptr},
        {TypeBinary, 0, "8C 02 01 02", nullptr},
        {TypeBinary27, 0, "8D 01 FF", nullptr},
        {TypeList, 0, "8E 03 81 00 01", nullptr},
        {TypeBinary, 0, "8F 02 0F 0F", nullptr},
        {TypeRow, 0, "90 02 00 E0", nullptr},
        {TypeInteger, 0, "71 FF FB", nullptr},
        {TypeBinary, 0, "92 02 12 12", nullptr},
        {TypeReferenceToken, 0, "73 05 07", nullptr},
        {TypeConstant, 0, "74 00 0C", nullptr},
        {TypeBinary36, 0, "95 01 15", nullptr},
        {TypeBinary37, 0, "96 01 16", nullptr},
        {TypeBinary, 0, "97 01 17", "8C 01 17"},
        {TypeBinary, 0, "98 01 18", "8C 01 18"},
        {TypeBinary, 0, "99 01 19", "8C 01 19"},
        {TypeBinary, 0, "9A 01 1A", "8C 01 1A"},
        {TypeBinary, 0, "9B 01 1B", "8C 01 1B"},
        {TypeBinary, 0, "9C 01 1C", "8C 01 1C"},
        {TypeBinary, 0, "9D 01 1D", "8C 01 1D"},
        {TypeBinary, 0, "9E 01 1E", "8C 01 1E"},
        {TypeBinary, 0, "9F 01 1F", "8C 01 1F"},
        {TypeInteger, 0, "C7", nullptr},
        {TypeCharacter, 0, "21", nullptr},
        {TypeCharacter, 0, "41", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FakeDefinition definition;
        definition.Add(c.declared, c.subtype);
        Bytes stored = {0x00};
        // Two digits are read at a time. The step is 3, over the blank, except behind the last
        // pair, where a step of 3 would jump past the terminating zero and read on outside the
        // text.
        for (const char* p = c.stored; *p != 0; p += p[2] == 0 ? 2 : 3)
            stored.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        stored.push_back(0xE0);
        ListObject* source = RowWithBytes(definition, stored);
        FullValueCell value;
        source->GetColumnValue(1, TypeAsStored, 0, value, true);
        // The value is set into a fresh row, so the packed bytes are produced from the value and
        // not carried over from the source.
        ListObject* copy = NewRow(definition);
        copy->SetColumnValue(1, value, true, true);
        EXPECT_EQ(Hex(Packed(*copy)),
                  std::string("00 ") + (c.written != nullptr ? c.written : c.stored) + " E0");
    }
}

TEST_F(PackedRowTest, NestedRowsListsAndBinariesArePackedFromTheirCells) {
    FakeDefinition inner = Columns(1, TypeInteger);
    FakeDefinition outer;
    outer.Add(TypeRow).Add(TypeList).Add(TypeBinary, 0, 4);
    ListObject* row = NewRow(outer);

    // The nested row is given its value but not packed here; packing the outer row has to do that.
    auto* nested = new ListObject();
    int16_t error = 0;
    nested->InitRowWithDefinition(inner.AsDefinition(), false, false, error);
    SetInteger(*nested, 1, 9);
    row->ColumnCell(1, true)->SetRow(nested, true);
    auto* list = new FakeList{{0x81, 0x02}, true};
    row->ColumnCell(2, true)->SetList(list, true);
    FullValueCell binary;
    binary.SetData(TypeBinary, "\x01\x02\x03\x04\x05\x06", 6, 0);
    row->SetColumnValue(3, binary, false, false);
    Bytes packed = Packed(*row);
    // A nested row is stored whole, with its own header length and end byte: 90, length 4, then 00
    // 67 09 E0. The binary keeps all six bytes although its column declares 4, because the
    // declared length is applied on reading.
    EXPECT_EQ(Hex(packed), "00 90 04 00 67 09 E0 8E 02 81 02 8C 06 01 02 03 04 05 06 E0");
    // The list began as changed; once its bytes are in the row the mark must be gone.
    EXPECT_FALSE(list->changed);

    // A binary column reads no more than its declared length, and the cut
    // value is not written back.
    ListObject* read = RowWithBytes(outer, packed);
    FullValueCell value;
    read->GetColumnValue(3, TypeAsStored, 0, value, false);
    // Four of the six stored bytes are handed out. Packing the cut value would lose the last two,
    // so the column counts as held outside its cell, and even marking it changed leaves the stored
    // entry as it is.
    EXPECT_EQ(value.DataLength(), 4);
    EXPECT_TRUE(read->IsColumnHeldOutside(3));
    read->MarkColumnChanged(3);
    EXPECT_EQ(Hex(Packed(*read)), Hex(packed));
    read->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Kind(), KindList);
}

// ---------------------------------------------------------------------------
// Fixed layout

TEST_F(PackedRowTest, FixedLayoutWritesIntoSlots) {
    // In the fixed layout each column has a slot wide enough for its largest entry, so a column is
    // found by position and not by walking the entries before it.
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 5).Add(TypeDateTime, 4).Add(TypeList);
    ListObject* row = NewRow(definition);
    // A list has no largest entry, so a definition with one gives this value in place of a sum of
    // slots.
    EXPECT_EQ(row->FixedRowLength(0), 0x7FFFFFF0);
    definition.fields.pop_back();
    row->RebuildColumns();
    // The slots are 5 bytes for the integer (lead and four), 7 for the text (lead, length and
    // five) and 9 for the date (lead and eight). The 4 is made up of the header length byte, the
    // two header bytes asked for and the end byte.
    EXPECT_EQ(row->FixedRowLength(2), 4 + 5 + 7 + 9);
    row->SetFixedLayout(0);
    row->InitEmptyRowData(0);
    // With no header the length is 1 + 21 + 1 = 23, so 22 zeros stand before the end byte.
    EXPECT_EQ(Hex(Data(*row)), Repeat("00 ", 22) + "E0");

    SetInteger(*row, 1, 300);
    SetText(*row, 2, "abc");
    Bytes packed = Packed(*row);
    // Each entry starts at the front of its slot and the rest stays zero: three bytes of five for
    // 300, five of seven for "abc". The untouched date slot is all zeros.
    EXPECT_EQ(Hex(packed), "00 71 01 2C 00 00 81 03 61 62 63 00 00 " + Repeat("00 ", 9) + "E0");
    // A text is cut to its declared length and written into its slot.
    SetText(*row, 2, "abcdefgh");
    EXPECT_EQ(Hex(Packed(*row)), "00 71 01 2C 00 00 81 05 61 62 63 64 65 " + Repeat("00 ", 9) + "E0");
    SetText(*row, 2, "abc");
    row->PackRow(false, false);

    FullValueCell value;
    ListObject* read = NewRow(definition);
    // The layout has to be set on the reading row too. Taken as a packed row, the zeros that pad a
    // slot would be read as the leads of runs.
    read->SetFixedLayout(0);
    read->AppendRowData(packed.data(), static_cast<int32_t>(packed.size()), false);
    read->SetRowPresent(true);
    read->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "abc");
    read->GetColumnValue(3, TypeAsStored, 0, value, false);
    // A slot whose lead is 0 reads as an empty value.
    EXPECT_EQ(value.Kind(), KindEmpty);
}

TEST_F(PackedRowTest, FixedLayoutEntriesAreCheckedAgainstTheirSlot) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 5).Add(TypeInteger);
    struct Case {
        const char* name;
        Bytes slot1;
    };
    // Slot 1 has five bytes, so at most four can follow the lead. The first text claims 200 bytes
    // (C8), the date form needs eight, and the third case gives a 16-bit length of 9. The claimed
    // data would run into the slots of the columns behind.
    const Case cases[] = {
        {"text longer than the slot", {0x81, 0xC8, 0x00, 0x00, 0x00}},
        {"date wider than the slot", {0x6A, 0x01, 0x02, 0x03, 0x04}},
        {"16-bit length past the slot", {0x81, 0xFE, 0x00, 0x09, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListObject* row = NewRow(definition);
        row->SetFixedLayout(0);
        row->InitEmptyRowData(0);
        SetText(*row, 2, "abc");
        SetInteger(*row, 3, 7);
        Bytes bytes = Packed(*row);
        // Slot 1 starts at offset 1, behind the header length byte. The other slots keep their
        // good entries.
        std::copy(c.slot1.begin(), c.slot1.end(), bytes.begin() + 1);
        ListObject* read = NewRow(definition);
        read->SetFixedLayout(0);
        read->AppendRowData(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        read->SetRowPresent(true);
        FullValueCell value;
        read->GetColumnValue(1, TypeAsStored, 0, value, false);
        EXPECT_EQ(value.Kind(), KindEmpty);
        int16_t type = 0;
        const uint8_t* data = nullptr;
        // The length starts at -1 so that the check for 0 also proves that the call sets it.
        int32_t length = -1;
        read->LocateColumnData(1, type, data, length);
        EXPECT_EQ(length, 0);
        // Damage in one slot does not spread: the later columns are found by their own positions.
        // Nothing is cut or repaired either, so the bytes stay as they were given.
        read->GetColumnValue(2, TypeAsStored, 0, value, false);
        EXPECT_EQ(TextOf(value), "abc");
        EXPECT_EQ(read->GetColumnInteger(3), 7);
        EXPECT_EQ(Data(*read), bytes);
    }
}

// ---------------------------------------------------------------------------
// Damaged rows

TEST_F(PackedRowTest, DamagedEntriesAreCutAtTheirOffset) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* repaired;
    };
    // The row is cut where the first bad entry starts and the end byte is put there. In 00 27 64
    // 00 E0 the lead at offset 2 needs four bytes and has one before the end, so 00 27 E0 remains.
    // Without an end byte the last byte gives way to it, which costs the entry C7. A header longer
    // than the row is dropped to length 0. The lead 60 counts as an end, is written as E0, and
    // what follows it is lost.
    const Case cases[] = {
        {"fixed value past the end", {0x00, 0x27, 0x64, 0x00, 0xE0}, "00 27 E0"},
        {"no end byte", {0x00, 0x27, 0xC7}, "00 27 E0"},
        {"run past the end", {0x00, 0x27, 0x00, 0xE0}, "00 27 E0"},
        {"length past the end", {0x00, 0x81, 0x09, 0x61, 0xE0}, "00 E0"},
        {"16-bit prefix cut", {0x00, 0x81, 0xFE, 0xE0}, "00 E0"},
        {"32-bit prefix cut", {0x00, 0x27, 0x81, 0xFF, 0x00, 0x00, 0xE0}, "00 27 E0"},
        {"length that wraps", {0x00, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xE0}, "00 E0"},
        {"long value past the end", {0x00, 0xA1, 0x00, 0x00, 0xE0}, "00 E0"},
        {"header past the end", {0x09, 0x00, 0x00, 0xE0}, "00 E0"},
        {"one byte", {0x00}, "00 E0"},
        {"early end", {0x00, 0x27, 0x60, 0xC7, 0xE0}, "00 27 E0"},
    };
    FakeDefinition definition = Columns(3, TypeInteger);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListObject* row = RowWithBytes(definition, c.bytes);
        // Repair happens while columns are being looked up, so all three are read before the bytes
        // are compared.
        for (int16_t column = 1; column <= 3; ++column)
            row->GetColumnInteger(column);
        EXPECT_EQ(Hex(Data(*row)), c.repaired);
        // Column 3 lies behind the cut in all these rows and reads as 0.
        EXPECT_FALSE(row->GetColumnAsInteger(3));
    }
}

// Columns asked for one at a time past the row's end, their offsets or
// their entries alone, find the end and cut the row as one walk to the last
// of them does: the same offsets, the same length and bytes, the same
// entries, and the same bytes once a column past the end is written.
TEST_F(PackedRowTest, ColumnsPastTheEndAskedOneByOneFindWhatOneWalkFinds) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"end byte", {0x00, 0x67, 0x05, 0x27, 0xE0}},
        {"early end", {0x00, 0x67, 0x05, 0x60, 0xC7, 0xE0}},
        {"damaged entry", {0x00, 0x67, 0x05, 0x64, 0x00, 0xE0}},
        {"no end byte", {0x00, 0x67, 0x05}},
        {"run to the end", {0x00, 0x67, 0x05, 0x00, 0x03, 0xE0}},
        {"header only", {0x04, 0x00, 0x00, 0x00, 0x09, 0xE0}},
    };
    // More columns than any of the rows below has entries for, so the later steps all ask past the
    // end.
    constexpr int16_t Count = 9;
    FakeDefinition definition = Columns(Count, TypeInteger);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows on equal bytes: stepped has its offsets computed one column at a time,
        // located is only asked for entries, and walked does the whole walk first and serves as
        // the measure.
        ListObject* stepped = RowWithBytes(definition, c.bytes);
        ListObject* located = RowWithBytes(definition, c.bytes);
        ListObject* walked = RowWithBytes(definition, c.bytes);
        walked->ComputeColumnOffsets(Count);
        for (int16_t column = 1; column <= Count; ++column) {
            SCOPED_TRACE(column);
            stepped->ComputeColumnOffsets(column);
            EXPECT_GE(stepped->OffsetsKnown(), column);
            EXPECT_EQ(stepped->ColumnDefinitionOf(column).offset, walked->ColumnDefinitionOf(column).offset);
            ListObject* rows[] = {stepped, located, walked};
            int kind[3];
            int16_t type[3];
            const uint8_t* bytes[3];
            int32_t length[3];
            for (int r = 0; r < 3; ++r)
                rows[r]->LocateColumnEntry(column, kind[r], type[r], bytes[r], length[r]);
            for (int r = 0; r < 2; ++r) {
                EXPECT_EQ(kind[r], kind[2]) << r;
                EXPECT_EQ(type[r], type[2]) << r;
                EXPECT_EQ(length[r], length[2]) << r;
                // Each row has its own copy of the bytes, so positions are compared and not
                // pointers. A missing entry counts as -1, which no position inside a row can be.
                EXPECT_EQ(bytes[r] == nullptr ? -1 : bytes[r] - rows[r]->RowData(),
                          bytes[2] == nullptr ? -1 : bytes[2] - walked->RowData())
                    << r;
            }
        }
        for (ListObject* row : {stepped, located}) {
            EXPECT_EQ(Hex(Data(*row)), Hex(Data(*walked)));
            // Column 7 lies past the last entry in each case, so this write relies on the end that
            // the lookups above have found. A wrong end would show in the packed bytes.
            SetInteger(*row, 7, 300);
        }
        SetInteger(*walked, 7, 300);
        EXPECT_EQ(Hex(Packed(*stepped)), Hex(Packed(*walked)));
        EXPECT_EQ(Hex(Packed(*located)), Hex(Packed(*walked)));
        // A fresh row on the resulting bytes has no remembered offsets. Going down from the last
        // column makes its first lookup walk the whole row, the opposite of the order used above.
        ListObject* read = RowWithBytes(definition, Data(*stepped));
        for (int16_t column = Count; column >= 1; --column) {
            EXPECT_EQ(stepped->GetColumnInteger(column), read->GetColumnInteger(column)) << column;
            EXPECT_EQ(located->GetColumnInteger(column), read->GetColumnInteger(column)) << column;
        }
        EXPECT_EQ(stepped->GetColumnInteger(7), 300);
    }
}

// Bytes the row only looks at are never written, also while it repairs them.
TEST_F(PackedRowTest, RepairLeavesBytesTheRowDoesNotOwn) {
    FakeDefinition definition = Columns(3, TypeInteger);
    // The byte 55 lies behind the length given to the row and would show a write past its end. The
    // lead 64 at offset 3 lacks data, so reading column 2 has to cut the row.
    const Bytes damaged = {0x00, 0x67, 0x05, 0x64, 0x00, 0xE0, 0x55};
    MemoryBlock line;
    ASSERT_TRUE(line.Resize(static_cast<int32_t>(damaged.size())));
    std::memcpy(line.Data(), damaged.data(), damaged.size());
    ListObject* row = NewRow(definition);
    row->SetRowData({line.Header(), 0}, static_cast<int32_t>(damaged.size()) - 1, false);
    row->SetRowPresent(true);
    EXPECT_EQ(row->GetColumnInteger(1), 5);
    EXPECT_EQ(row->GetColumnInteger(2), 0);
    // The cut shortens only the row's own idea of its length: header byte, two bytes of column 1
    // and the place of the end byte. No E0 is written there, as the comparison of the whole line
    // shows.
    EXPECT_EQ(row->RowDataLength(), 4);
    EXPECT_EQ(Bytes(line.Data(), line.Data() + damaged.size()), damaged);

    // A copy without values reads the source's bytes and leaves them too.
    ListObject* source = RowWithBytes(definition, {0x00, 0x67, 0x05, 0x81, 0x40, 0xE0});
    ListObject* copy = NewRow(definition);
    copy->CopyRowFrom(*source, false);
    EXPECT_EQ(copy->GetColumnInteger(1), 5);
    EXPECT_EQ(copy->GetColumnInteger(2), 0);
    EXPECT_EQ(Hex(Data(*source)), "00 67 05 81 40 E0");
    // It does not pack into bytes it does not own, but a header word
    // written gives it bytes of its own.
    SetInteger(*copy, 3, 2);
    // A return of 0 says that nothing was packed; the new value of column 3 stays in its cell.
    EXPECT_EQ(copy->PackRow(false, false), 0);
    copy->SetRowHeaderWord(-1, 3);
    // The copy's own bytes take over the good entry and end at the cut: header length 4, the word
    // 3, column 1, end byte. The value 2 for column 3 is not among them, as no packing has
    // followed.
    EXPECT_EQ(Hex(Data(*copy)), "04 00 00 00 03 67 05 E0");
    EXPECT_EQ(Hex(Data(*source)), "00 67 05 81 40 E0");
}

// Random rows, read and written column by column: nothing is read or
// written outside the row, the row's own bytes stay a well-formed row, and
// bytes the row does not own are left as they were.
TEST_F(PackedRowTest, FuzzedRowsStayWithinTheirBytes) {
    FakeDefinition definition;
    definition.Add(TypeInteger)
        .Add(TypeCharacter, 0, 6)
        .Add(TypeNumber, 2)
        .Add(TypeDateTime, 4)
        .Add(TypeBinary, 0, 3)
        .Add(TypeBoolean)
        .Add(TypeInteger, 0x20)
        .Add(TypeRow);
    FakeDefinition wide = Columns(40, TypeBinary);
    // The seed is fixed, so each run goes through the same rows in the same order; only how far it
    // gets depends on the time limit.
    std::mt19937 random(20261216);
    // Bytes that open an entry, a run or a length prefix. Purely random bytes would seldom form a
    // row that is sound for several entries before it goes wrong.
    const uint8_t leads[] = {0x00, 0x20, 0x40, 0xE0, 0x60, 0x27, 0xC7, 0x64, 0x67, 0x68, 0x69, 0x6A, 0x6B,
                             0x71, 0x81, 0x8C, 0x90, 0xA1, 0xFE, 0xFF, 0x41, 0x21, 0x01, 0x63, 0x74, 0x73};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    for (; rounds < 40000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        Bytes bytes(random() % 40);
        for (auto& b : bytes)
            b = random() % 3 == 0 ? leads[random() % sizeof leads] : static_cast<uint8_t>(random());
        // In about half of the rows that have bytes the header length is kept to 0 to 8, so that
        // the walk often gets past the header and into the entries.
        if (!bytes.empty() && random() % 2 == 0)
            bytes[0] = static_cast<uint8_t>(random() % 9);
        int mode = static_cast<int>(random() % 3); // 0 own bytes, 1 shared line, 2 fixed layout
        MemoryBlock line;
        // One byte more than needed, so that a row of no bytes still has a block to point to.
        line.Resize(static_cast<int32_t>(bytes.size()) + 1);
        if (!bytes.empty())
            std::memcpy(line.Data(), bytes.data(), bytes.size());
        ListObject row;
        int16_t error = 0;
        row.InitRowWithDefinition(definition.AsDefinition(), false, false, error);
        // The first byte doubles as the header length the layout is built for, so slot positions
        // agree with what the row itself claims, even if that lies far past its end.
        if (mode == 2)
            row.SetFixedLayout(bytes.empty() ? 0 : bytes[0]);
        if (mode == 1)
            row.SetRowData({line.Header(), 0}, static_cast<int32_t>(bytes.size()), false);
        else
            row.AppendRowData(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        // A quarter of the rows are bound, which lets addresses of long values made of random
        // bytes be looked up in the store.
        if (random() % 4 == 0)
            Bind(row);
        row.SetRowPresent(true);
        for (int16_t c = 1; c <= 8; ++c) {
            int16_t type = 0;
            const uint8_t* data = nullptr;
            int32_t length = 0;
            row.LocateColumnData(c, type, data, length);
            const uint8_t* start = row.RowData();
            // Byte values are left out because an entry such as C7 stands for the integer 1 with
            // no data byte in the row to point at.
            if (length > 0 && data != nullptr && type != FieldTypeByte) {
                ASSERT_GE(data, start);
                // The last byte of the row is the place of the end byte, so data must stop before
                // it.
                ASSERT_LE(data + length, start + row.RowDataLength() - 1) << Hex(bytes) << " column " << c;
            }
            FullValueCell value;
            row.GetColumnValue(c, TypeAsStored, 0, value, true);
            // The text is not compared. Forming it reads through the value, which would show a
            // length that does not fit its data.
            TextOf(value);
            row.GetColumnAsInteger(c);
            int16_t lengthError = 0;
            row.ColumnStoredLength(c, lengthError);
        }
        if (mode == 1) {
            ASSERT_EQ(Bytes(line.Data(), line.Data() + bytes.size()), bytes);
        }
        // The write goes to a random column, which may lie in a run, on a damaged entry or past
        // the end.
        SetInteger(row, static_cast<int16_t>(1 + random() % 8), static_cast<int32_t>(random()));
        if (random() % 4 == 0)
            SetText(row, 2, std::string(random() % 8, 't'));
        if (random() % 8 == 0)
            row.SetRowHeaderWord(static_cast<int16_t>(-1 - random() % 3), 5);
        row.PackRow(false, false);
        if (mode == 1) {
            // Checked a second time because packing and the header word above are the steps that
            // write; a row on a shared line must do so in bytes of its own.
            ASSERT_EQ(Bytes(line.Data(), line.Data() + bytes.size()), bytes);
        }
        Bytes packed = Data(row);
        // Only rows with their own packed bytes are read again: fixed slots cannot be walked as
        // entries, and a row on a shared line may not have been packed.
        if (mode == 0) {
            ASSERT_GE(packed.size(), 2u) << Hex(bytes);
            // Read by a row of more columns, the written row keeps every
            // offset inside it.
            ListObject again;
            again.InitRowWithDefinition(wide.AsDefinition(), false, false, error);
            again.AppendRowData(packed.data(), static_cast<int32_t>(packed.size()), false);
            again.SetRowPresent(true);
            // The offsets are computed to the last column before they are compared. Columns past
            // the last entry have to stay within the row as well, on the end byte at the latest.
            again.ComputeColumnOffsets(40);
            for (int16_t c = 1; c <= 40; ++c)
                ASSERT_LT(again.ColumnDefinitionOf(c).offset, again.RowDataLength());
        }
    }
    // The loop also ends after three seconds. This keeps the test from passing when a slow run has
    // tried too few rows to mean anything.
    EXPECT_GT(rounds, 1000);
}
