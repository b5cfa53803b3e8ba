// The older stored list form, written in either byte order: header, columns,
// line records and their flags, and refusal of damaged forms.
#include <chrono>
#include <random>

#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

// Builds an older form in this machine's order or the other one.
class OlderForm {
public:
    // The kind decides how lines are found: 1 goes through a table of offsets, 0 stores records of
    // one width one after another.
    OlderForm(bool swapped, uint8_t kind) : m_swapped(swapped), m_kind(kind) {}

    // Builds the sections first, because the header in front of them records their sizes. The
    // width matters for kind 0, where each record must have exactly that many bytes;
    // zeroSecondOffset has an effect for kind 1 only.
    Bytes Build(const std::vector<uint8_t>& codes, const std::vector<Bytes>& records, int32_t width,
                int32_t current, int32_t maximum, bool zeroSecondOffset = false) const {
        Bytes columns;
        for (uint8_t code : codes) {
            // Each column takes ten bytes with its type code first. The rest stay 0, which means
            // no decimals at offset 1 and a name offset of 0 at offset 6.
            Bytes entry(10, 0);
            entry[0] = code;
            Put16(entry, 2, 0);
            columns.insert(columns.end(), entry.begin(), entry.end());
        }
        Bytes table;
        Bytes lines;
        int32_t count = static_cast<int32_t>(records.size());
        if (m_kind == 1) {
            lines.assign(4, 0); // nothing starts at offset 0
            // Lines count from 1, so entry 0 stays unused and the table has one entry more than
            // there are lines: two lines need 12 bytes.
            Bytes offsets(static_cast<size_t>(count + 1) * 4, 0);
            for (int32_t i = 0; i < count; ++i) {
                // Offsets count from the start of the line section, so the first record is at 4.
                // An offset of 0 says that the line has no record; its bytes are still appended,
                // but nothing points to them.
                int32_t offset = (zeroSecondOffset && i == 1) ? 0 : static_cast<int32_t>(lines.size());
                Put32(offsets, static_cast<size_t>(i + 1) * 4, offset);
                lines.insert(lines.end(), records[i].begin(), records[i].end());
            }
            table = offsets;
        } else {
            lines.assign(static_cast<size_t>(width), 0); // line 0
            for (const Bytes& record : records)
                lines.insert(lines.end(), record.begin(), record.end());
        }
        Bytes form(48, 0);
        form[0] = 1;
        form[1] = m_kind;
        Put16(form, 2, 1);
        Put16(form, 6, 48);
        // Four section sizes in bytes follow: columns, names, offset table and lines. The names
        // size is 0 because this builder gives its columns no names.
        Put32(form, 8, static_cast<int32_t>(columns.size()));
        Put32(form, 12, 0);
        Put32(form, 16, static_cast<int32_t>(table.size()));
        Put32(form, 20, static_cast<int32_t>(lines.size()));
        Put16(form, 24, static_cast<int32_t>(codes.size()));
        Put16(form, 30, width);
        Put32(form, 32, current);
        Put32(form, 36, count);
        Put32(form, 40, maximum);
        // The sections carry no marks of their own, so they must follow the header in this order
        // to match the sizes above.
        form.insert(form.end(), columns.begin(), columns.end());
        form.insert(form.end(), table.begin(), table.end());
        form.insert(form.end(), lines.begin(), lines.end());
        return form;
    }
    // A record of the kind: flags, then (kind 1) its length as the reader
    // takes it, then the slots.
    Bytes Record(uint8_t flags, int32_t slotBytes) const {
        Bytes record(1, flags);
        if (m_kind == 1) {
            // The length counts the flag byte and its own four bytes too: 12 bytes of slots make
            // 17.
            int32_t length = 5 + slotBytes;
            // The bytes are copied in this machine's order even for a swapped form, unlike the
            // header and the offsets, which go through Put16 and Put32.
            const auto* bytes = reinterpret_cast<const uint8_t*>(&length);
            record.insert(record.end(), bytes, bytes + 4);
        }
        record.resize(record.size() + static_cast<size_t>(slotBytes), 0);
        return record;
    }

private:
    // Overwrites two bytes that must already exist, since nothing here grows the vector. Only the
    // low 16 bits are kept; swapped, 48 changes from 0x0030 to 0x3000.
    void Put16(Bytes& bytes, size_t at, int32_t value) const {
        auto word = static_cast<uint16_t>(value);
        if (m_swapped)
            word = static_cast<uint16_t>((word >> 8) | (word << 8));
        std::memcpy(bytes.data() + at, &word, 2);
    }
    void Put32(Bytes& bytes, size_t at, int32_t value) const {
        auto word = static_cast<uint32_t>(value);
        if (m_swapped)
            word = __builtin_bswap32(word);
        std::memcpy(bytes.data() + at, &word, 4);
    }
    bool m_swapped;
    uint8_t m_kind;
};

// Integer (4 bytes) and number (8 bytes) columns.
const std::vector<uint8_t> TwoColumns = {4, 9};
// The slots alone, 4 + 8; a kind 0 line adds its flag byte, which makes its width 13.
constexpr int32_t SlotBytes = 12;

class OlderStoredListTest : public RealDefinitionsTest {
protected:
    // The unique_ptr owns the list that ReadStored returns; a null one means the form was refused,
    // and error then holds 1.
    static std::unique_ptr<ListObject> Read(const Bytes& bytes, int16_t& error) {
        return std::unique_ptr<ListObject>(
            ListObject::ReadStored(bytes.data(), static_cast<int32_t>(bytes.size()), error, true));
    }
};

// All four pairings of kind and byte order must give the same list, so one set of expectations
// serves them all.
TEST_F(OlderStoredListTest, BothByteOrdersReadAlike) {
    for (uint8_t kind : {uint8_t{1}, uint8_t{0}}) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << (swapped ? " swapped" : ""));
            OlderForm form(swapped, kind);
            int32_t width = kind == 0 ? 1 + SlotBytes : 0;
            Bytes bytes = form.Build(
                TwoColumns, {form.Record(2, SlotBytes), form.Record(1, SlotBytes), form.Record(3, SlotBytes)},
                width, 2, 50);
            // Starting at -1 shows that a successful read writes 0 itself.
            int16_t error = -1;
            std::unique_ptr<ListObject> list = Read(bytes, error);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(list->StorageKind(), kind);
            EXPECT_EQ(list->LineCount(), 3);
            EXPECT_EQ(list->CurrentLine(), 2);
            EXPECT_EQ(list->MaximumLineCount(), 50);
            ASSERT_EQ(list->ColumnCount(), 2);
            FieldType type;
            list->ColumnType(1, type);
            EXPECT_EQ(type.valueType, TypeInteger);
            list->ColumnType(2, type);
            EXPECT_EQ(type.valueType, TypeNumber);
            EXPECT_FALSE(list->LineFlag(1, 0));
            EXPECT_TRUE(list->LineFlag(1, 1));
            EXPECT_TRUE(list->LineFlag(2, 0));
            EXPECT_FALSE(list->LineFlag(2, 1));
            EXPECT_TRUE(list->LineFlag(3, 0));
            EXPECT_TRUE(list->LineFlag(3, 1));
        }
    }
}

TEST_F(OlderStoredListTest, ALineWithoutARecordStaysEmpty) {
    OlderForm form(false, 1);
    Bytes bytes =
        form.Build(TwoColumns, {form.Record(1, SlotBytes), form.Record(1, SlotBytes)}, 0, 1, 10, true);
    int16_t error = -1;
    std::unique_ptr<ListObject> list = Read(bytes, error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->LineCount(), 2);
    EXPECT_TRUE(list->LineFlag(1, 0));
    EXPECT_FALSE(list->LineFlag(2, 0));
}

TEST_F(OlderStoredListTest, DamagedFormsAreRefused) {
    OlderForm form(false, 1);
    const Bytes good = form.Build(TwoColumns, {form.Record(0, SlotBytes)}, 0, 1, 10);
    // The positions are single bytes of the header as a little-endian machine stores it. Byte 8 is
    // the low byte of the column section's size, where two columns need 20 and not 21; byte 15 is
    // the top byte of the names size, so 0x80 there makes it negative.
    row_test::ExpectAllRefused(good,
                               {
                                   {"fewer than 48 bytes", 0, 1, 47},
                                   {"another first byte", 0, 2, 0},
                                   {"kind 2", 1, 2, 0},
                                   {"column section not count * 10", 8, 21, 0},
                                   {"sections beyond the bytes", 20, 200, 0},
                                   {"more lines than the table holds", 36, 5, 0},
                                   {"a section size below 0", 15, 0x80, 0},
                               },
                               [this](const Bytes& bytes, int16_t& error) { return Read(bytes, error); });
    // Fixed-width lines narrower than their slots.
    OlderForm fixed(false, 0);
    // The record and the width field agree on 4 bytes, so the section sizes add up; the two
    // columns would need 13 with the flag byte.
    Bytes narrow = fixed.Build(TwoColumns, {Bytes(4, 0)}, 4, 1, 10);
    int16_t error = -1;
    EXPECT_EQ(Read(narrow, error), nullptr);
    EXPECT_EQ(error, 1);
}

TEST_F(OlderStoredListTest, FuzzedFormsStayWithinTheirBytes) {
    // A fixed seed repeats the same sequence of damaged forms, so a failing round can be
    // reproduced.
    std::mt19937 random(128);
    // One valid form for each pairing of kind and byte order, so that small changes still get past
    // the first header checks often enough to reach the later ones.
    std::vector<Bytes> seeds;
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}})
        for (bool swapped : {false, true}) {
            OlderForm form(swapped, kind);
            seeds.push_back(form.Build(TwoColumns, {form.Record(1, SlotBytes), form.Record(2, SlotBytes)},
                                       kind == 0 ? 1 + SlotBytes : 0, 1, 10));
        }
    auto start = std::chrono::steady_clock::now();
    int32_t rounds = 0;
    // The time limit keeps slow builds from holding up the run, so the number of rounds varies
    // between machines.
    while (rounds < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        ++rounds;
        Bytes bytes = seeds[random() % seeds.size()];
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // About one form in five is also cut short, to anything from no bytes to one less than it
        // had.
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        int16_t error = 0;
        // A changed form may still be readable, so either outcome is accepted: a list with a
        // bounded number of lines, or no list and error 1.
        std::unique_ptr<ListObject> list = Read(bytes, error);
        if (list != nullptr)
            EXPECT_LE(list->LineCount(), 20000);
        else
            EXPECT_EQ(error, 1);
    }
    // Guards against a run so slow that the time limit ends it with hardly anything tried.
    EXPECT_GT(rounds, 500);
}

// Names resolve to references of this marker row: "Qty" is column 1 and
// "Price" column 2; any other name resolves to nothing.
int g_namedRow = 0;

// Clears the reference first, so an unknown name leaves its row null and the result false. The
// comparison is case-sensitive: "price" fails, which is what makes the reader try again with the
// translated name.
bool ResolveTestName(const CountedString& name, VariableReference* out) {
    std::string text(reinterpret_cast<const char*>(name.Text()), static_cast<size_t>(name.Length()));
    FakeReference* target = FakeReference::Of(out);
    *target = FakeReference{};
    if (text == "Qty" || text == "Price") {
        // Only the address is wanted, as a row that is not null; g_namedRow is an int and must
        // never be used as a list.
        target->row = reinterpret_cast<ListObject*>(&g_namedRow);
        target->column = text == "Qty" ? 1 : 2;
    }
    return target->row != nullptr;
}

TEST_F(OlderStoredListTest, ValuesAndNamesOfTheColumns) {
    InstallReferences(RowServices());
    RowServices().references.resolveName = ResolveTestName;
    RowServices().references.qualifiedName = [](const VariableReference* reference, CountedString& out) {
        out.Copy(String255(FakeReference::Of(reference)->column == 1 ? "File.Qty" : "File.Price"));
        return true;
    };
    // The input table makes "price" out of "Price" and back for the retry.
    CharacterTable saved;
    // The table is shared by the whole program, so its contents are kept here and put back after
    // the read.
    saved.CopyFrom(WindowsToStoredTable());
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i);
    // Every other byte maps to itself, so "price" becomes "Price" and nothing else in the names
    // changes.
    map['p'] = 'P';
    WindowsToStoredTable().SetTable(9, map);

    // Kind 1, this machine's order: integer and number columns named in the
    // name section, "price" found only after translation; two lines.
    Bytes names = {0, 3, 'Q', 't', 'y', 5, 'p', 'r', 'i', 'c', 'e'};
    // Lays out one 17-byte record: flags at 0, the length at 1, the integer slot at 5 and the
    // number slot at 9.
    auto record = [](int32_t quantity, double price) {
        Bytes bytes(1 + 4 + 12, 0);
        int32_t length = static_cast<int32_t>(bytes.size());
        std::memcpy(bytes.data() + 1, &length, 4);
        // The integer slot is big-endian whatever the form's byte order, while the length and the
        // double are copied in this machine's order.
        WriteBigEndian32(static_cast<uint32_t>(quantity), bytes.data() + 5);
        std::memcpy(bytes.data() + 9, &price, 8);
        return bytes;
    };
    Bytes lines(4, 0);
    Bytes first = record(7, 2.5);
    Bytes second = record(-3, 0.125);
    Bytes table(12, 0);
    // The first record follows the four unused bytes; the second starts at 4 + 17 = 21.
    int32_t offset = 4;
    std::memcpy(table.data() + 4, &offset, 4);
    offset = 4 + static_cast<int32_t>(first.size());
    std::memcpy(table.data() + 8, &offset, 4);
    lines.insert(lines.end(), first.begin(), first.end());
    lines.insert(lines.end(), second.begin(), second.end());
    Bytes columns(20, 0);
    columns[0] = 4;
    columns[10] = 9;
    columns[11] = 3; // decimals
    // Name offsets count from the start of the name section, where each name is a length byte and
    // its characters. "Qty" at 1 takes four bytes, so "price" starts at 5; offset 0 is left to a
    // filler byte.
    int32_t nameOffset = 1;
    std::memcpy(columns.data() + 6, &nameOffset, 4);
    nameOffset = 5;
    std::memcpy(columns.data() + 16, &nameOffset, 4);
    Bytes form(48, 0);
    auto put16 = [&form](size_t at, int32_t value) {
        auto word = static_cast<uint16_t>(value);
        std::memcpy(form.data() + at, &word, 2);
    };
    auto put32 = [&form](size_t at, int32_t value) { std::memcpy(form.data() + at, &value, 4); };
    form[0] = 1;
    form[1] = 1;
    put16(2, 1);
    put16(6, 48);
    put32(8, 20);
    put32(12, static_cast<int32_t>(names.size()));
    put32(16, static_cast<int32_t>(table.size()));
    put32(20, static_cast<int32_t>(lines.size()));
    put16(24, 2);
    // The current line is 1, the list has two lines, and its maximum is 100.
    put32(32, 1);
    put32(36, 2);
    put32(40, 100);
    // The names come last, although their size is the second of the four in the header.
    for (const Bytes* part : {&columns, &table, &lines, &names})
        form.insert(form.end(), part->begin(), part->end());

    int16_t error = -1;
    std::unique_ptr<ListObject> list = Read(form, error);
    // Restored before the first ASSERT, since a failing one returns at once and would leave the
    // changed table to later tests.
    WindowsToStoredTable().CopyFrom(saved);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(list->LineCount(), 2);
    FullValueCell value;
    list->GetCellValue(1, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Type(), TypeInteger);
    EXPECT_EQ(value.GetInteger(), 7);
    list->GetCellValue(2, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), -3);
    list->GetCellValue(1, 2, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Type(), TypeNumber);
    // 2.5 and 0.125 are exact in binary, so the stored numbers can be compared for equality.
    EXPECT_EQ(value.InlineNumber(), 2.5);
    list->GetCellValue(2, 2, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.InlineNumber(), 0.125);

    // Both names resolved (the second after translation): the columns have
    // their sources and take their qualified names.
    for (int16_t c : {1, 2}) {
        FakeReference source;
        // The reference must name the same column of the marker row as the list's column, which
        // shows that the two names were not exchanged.
        list->GetColumnSource(c, *reinterpret_cast<VariableReference*>(&source));
        EXPECT_EQ(source.column, c);
        String255 name;
        // The definition's name comes from the qualifiedName service, not from the name section,
        // which held only "Qty" and "price".
        list->Definition()->FieldName(c, name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Text()), static_cast<size_t>(name.Length())),
                  c == 1 ? "File.Qty" : "File.Price");
    }
}

} // namespace
