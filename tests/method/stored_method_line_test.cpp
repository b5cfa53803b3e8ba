// Stored method lines: byte fixtures written from the offset table of
// stored_method_line.h, and the readers of the three line forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/reference_operations.h"
#include "data/context/variable_reference.h"
#include "method/line_readings.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& bytes) {
    std::string out;
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        out += buffer;
    }
    return out;
}

// The stored form of a line: encoded into a block of exactly its size.
Bytes Stored(CommandLine& line) {
    int32_t size = line.GetEncodedSize();
    MemoryBlock block;
    block.Resize(size);
    line.Encode(block, 0);
    return Bytes(block.Data(), block.Data() + size);
}

// Code bytes held in a block, as a method's code block holds them.
struct Code {
    explicit Code(const Bytes& bytes) {
        block.Resize(static_cast<int32_t>(bytes.size()) + 1);
        if (!bytes.empty())
            std::memcpy(block.Data(), bytes.data(), bytes.size());
        block.SetLength(static_cast<int32_t>(bytes.size()));
        length = static_cast<int32_t>(bytes.size());
    }
    BlockPosition At(int32_t offset) const { return {block.Header(), offset}; }
    MemoryBlock block;
    int32_t length = 0;
};

VariableReference Reference(int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.m_group = group;
    reference.m_field = field;
    return reference;
}

const ItemAddress Owner{};

// References are written and read through the reference operations that
// data management installs.
class StoredLine : public ::testing::Test {
protected:
    void SetUp() override { InstallReferenceOperations(); }
    void TearDown() override { RemoveReferenceOperations(); }
};

} // namespace

TEST_F(StoredLine, BlankAndEmptyLines) {
    // A blank line is 00 00 00 whatever data the line object holds.
    EditableCommandLine blank;
    blank.SetOption(3);
    EXPECT_EQ(Stored(blank), (Bytes{0x00, 0x00, 0x00}));
    // A line whose row is the empty row 00 E0 stores no data.
    EditableCommandLine empty(42);
    EXPECT_EQ(Stored(empty), (Bytes{0x00, 0x2A, 0x00}));

    Code code({0x00, 0x2A, 0x00});
    int32_t size = 0;
    CommandLine line(code.At(0), code.length, size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(line.Command(), 42);
    EXPECT_EQ(line.DataLength(), 0);
    for (int16_t n = 1; n <= 32; ++n)
        EXPECT_FALSE(line.TestOption(n));
    VariableReference first = Reference(5, 5);
    line.GetFirstReference(Owner, first);
    EXPECT_EQ(first.m_group, 0);
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = -1;
    line.GetParameter(0, kind, bytes, length, false);
    EXPECT_EQ(kind, AbsentParameterKind);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(bytes, nullptr);
}

TEST_F(StoredLine, LengthCodesTakeTheShortestForm) {
    struct Case {
        int32_t dataLength;
        uint8_t code;
        int32_t header;
    };
    const Case cases[] = {{253, 253, 3}, {254, 254, 5}, {65535, 254, 5}, {65536, 255, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataLength);
        // Parameter 0 of n bytes is a token value: 93, its length prefix,
        // the kind byte and n - 1 bytes; the row around it takes 00 .. E0.
        // The token length is chosen so that the row is the data length.
        int32_t prefix = c.dataLength - 5 <= 253 ? 1 : (c.dataLength - 7 <= 65535 ? 3 : 5);
        int32_t tokenBytes = c.dataLength - 3 - prefix - 1;
        ASSERT_GT(tokenBytes, 0);
        EditableCommandLine line(7);
        Bytes token(static_cast<size_t>(tokenBytes), 0x41);
        line.SetParameter(0, 14, token.data(), tokenBytes);
        Bytes stored = Stored(line);
        ASSERT_EQ(static_cast<int32_t>(stored.size()), c.header + c.dataLength);
        EXPECT_EQ(stored[0], 0x00);
        EXPECT_EQ(stored[1], 0x07);
        EXPECT_EQ(stored[2], c.code);
        if (c.header == 5) {
            EXPECT_EQ((stored[3] << 8) | stored[4], c.dataLength);
        }
        if (c.header == 7) {
            EXPECT_EQ((stored[3] << 24) | (stored[4] << 16) | (stored[5] << 8) | stored[6], c.dataLength);
        }
        EXPECT_EQ(stored[c.header], 0x00); // the row's header length
        EXPECT_EQ(stored.back(), 0xE0);

        Code code(stored);
        int32_t size = 0;
        CommandLine decoded(code.At(0), code.length, size);
        EXPECT_EQ(size, c.header + c.dataLength);
        EXPECT_EQ(decoded.DataLength(), c.dataLength);
        EXPECT_EQ(decoded.DataPosition().offset, c.header);
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        decoded.GetParameter(0, kind, bytes, length, false);
        EXPECT_EQ(kind, 14);
        ASSERT_EQ(length, tokenBytes);
        EXPECT_EQ(bytes[0], 0x41);
        EXPECT_EQ(bytes[length - 1], 0x41);
    }
}

TEST_F(StoredLine, OptionsAreBitsOfTheOptionWord) {
    EditableCommandLine line(42);
    line.SetOption(1);
    EXPECT_EQ(Stored(line), (Bytes{0x00, 0x2A, 0x05, 0x00, 0x00, 0x01, 0xC7, 0xE0})) << Hex(Stored(line));
    line.SetOption(32);
    // 0x80000001 takes the four-byte integer form.
    EXPECT_EQ(Stored(line), (Bytes{0x00, 0x2A, 0x09, 0x00, 0x00, 0x01, 0x64, 0x80, 0x00, 0x00, 0x01, 0xE0}))
        << Hex(Stored(line));
    Bytes stored = Stored(line);
    Code code(stored);
    int32_t size = 0;
    CommandLine decoded(code.At(0), code.length, size);
    for (int16_t n = 1; n <= 32; ++n)
        EXPECT_EQ(decoded.TestOption(n), n == 1 || n == 32) << n;
    EXPECT_FALSE(decoded.TestOption(0));
    EXPECT_FALSE(decoded.TestOption(33));
    line.ClearOption(32);
    line.ClearOption(1);
    // The cleared word is still written: integer 0 as 27.
    EXPECT_EQ(Stored(line), (Bytes{0x00, 0x2A, 0x05, 0x00, 0x00, 0x01, 0x27, 0xE0})) << Hex(Stored(line));
}

TEST_F(StoredLine, ReferenceColumns) {
    struct Case {
        int32_t group;
        int16_t field;
        Bytes row; // the packed row
    };
    const Case cases[] = {
        // group 5 field 3: the short form.
        {5, 3, {0x00, 0x00, 0x02, 0x73, 0x05, 0x03, 0x00, 0x01, 0x27, 0xE0}},
        // group 5 field 300: a token value of kind 2 and the long token.
        {5,
         300,
         {0x00, 0x00, 0x02, 0x93, 0x08, 0x02, 0x7F, 0x00, 0x00, 0x00, 0x05, 0x01, 0x2C, 0x00, 0x01, 0x27,
          0xE0}},
        // group 128 field 3: above the short form's groups.
        {128,
         3,
         {0x00, 0x00, 0x02, 0x93, 0x08, 0x02, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x03, 0x00, 0x01, 0x27,
          0xE0}},
        // names nothing: the empty token value.
        {0, 3, {0x00, 0x00, 0x02, 0x33, 0x00, 0x01, 0x27, 0xE0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "/" << c.field);
        EditableCommandLine line(1);
        line.SetFirstReference(Owner, Reference(c.group, c.field));
        Bytes stored = Stored(line);
        Bytes data(stored.begin() + 3, stored.end());
        EXPECT_EQ(data, c.row) << Hex(data);
        EXPECT_EQ(stored[2], c.row.size());

        Code code(stored);
        int32_t size = 0;
        CommandLine decoded(code.At(0), code.length, size);
        VariableReference read = Reference(9, 9);
        decoded.GetFirstReference(Owner, read);
        EXPECT_EQ(read.m_group, c.group);
        EXPECT_EQ(read.m_field, c.group == 0 ? 0 : c.field);
        VariableReference second = Reference(9, 9);
        decoded.GetSecondReference(Owner, second);
        EXPECT_EQ(second.m_group, 0);
    }
}

TEST_F(StoredLine, ReferenceAndNumberExcludeEachOther) {
    EditableCommandLine line(1);
    line.SetFirstReference(Owner, Reference(5, 3));
    line.SetFirstNumber(5);
    Bytes stored = Stored(line);
    // Column 3 holds integer 0 (27), column 5 the number 5 (67 05).
    EXPECT_EQ(Bytes(stored.begin() + 3, stored.end()),
              (Bytes{0x00, 0x00, 0x02, 0x27, 0x00, 0x01, 0x67, 0x05, 0xE0}))
        << Hex(stored);
    Code code(stored);
    int32_t size = 0;
    CommandLine decoded(code.At(0), code.length, size);
    VariableReference read = Reference(9, 9);
    decoded.GetFirstReference(Owner, read);
    EXPECT_EQ(read.m_group, 0);
    EXPECT_EQ(decoded.GetNumberColumn(LineColumnFirstNumber), 5);

    line.SetSecondReference(Owner, Reference(7, 1));
    EXPECT_EQ(line.GetNumberColumn(LineColumnSecondNumber), 0);
    line.SetSecondNumber(-40000);
    Bytes again = Stored(line);
    Code code2(again);
    CommandLine decoded2(code2.At(0), code2.length, size);
    EXPECT_EQ(decoded2.GetNumberColumn(LineColumnSecondNumber), -40000);
    decoded2.GetSecondReference(Owner, read);
    EXPECT_EQ(read.m_group, 0);
}

TEST_F(StoredLine, PlainLinesRebindTheSharedRow) {
    EditableCommandLine a(1);
    const uint8_t aText[] = {'a', 'b'};
    a.SetParameter(0, 14, aText, 2);
    a.SetOption(2);
    EditableCommandLine b(1);
    const uint8_t bText[] = {'x', 'y', 'z'};
    b.SetParameter(0, 28, bText, 3);
    b.SetParameter(1, 0, bText, 1);
    Bytes code = Stored(a);
    Bytes second = Stored(b);
    code.insert(code.end(), second.begin(), second.end());
    Code block(code);

    int32_t sizeA = 0;
    int32_t sizeB = 0;
    CommandLine lineA(block.At(0), block.length, sizeA);
    CommandLine lineB(block.At(sizeA), block.length - sizeA, sizeB);
    EXPECT_EQ(sizeA + sizeB, block.length);
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    lineA.GetParameter(0, kind, bytes, length, false);
    EXPECT_EQ(kind, 14);
    EXPECT_EQ(std::string(bytes, bytes + length), "ab");
    EXPECT_TRUE(lineB.TestOption(1) == false);
    lineB.GetParameter(1, kind, bytes, length, false);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(std::string(bytes, bytes + length), "x");
    // A is bound again and reads its own values.
    EXPECT_TRUE(lineA.TestOption(2));
    lineA.GetParameter(0, kind, bytes, length, false);
    EXPECT_EQ(std::string(bytes, bytes + length), "ab");
    lineA.GetParameter(1, kind, bytes, length, false);
    EXPECT_EQ(kind, AbsentParameterKind);
}

// A plain line's reads are kept by its bytes: the same line read again
// gives the same answers, and bytes changed where a line was read before
// (a method stored anew into the same block) are read afresh, whether by a
// new line or by the same one decoded again.
TEST_F(StoredLine, PlainLinesAreReadAfreshWhereTheirBytesChanged) {
    auto make = [](const char* text, int16_t option, int32_t group, int16_t field) {
        EditableCommandLine line(1);
        line.SetParameter(0, 14, reinterpret_cast<const uint8_t*>(text), 2);
        line.SetParameter(2, 28, reinterpret_cast<const uint8_t*>(text), 1);
        line.SetOption(option);
        line.SetFirstReference(Owner, Reference(group, field));
        return Stored(line);
    };
    Bytes first = make("ab", 2, 5, 3);
    Bytes second = make("cd", 4, 6, 7);
    ASSERT_EQ(first.size(), second.size());
    Code block(first);
    struct Read {
        std::string parameter0;
        std::string parameter2;
        bool option2;
        bool option4;
        int32_t group;
        int16_t field;
    };
    auto read = [](CommandLine& line) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        Read out;
        line.GetParameter(0, kind, bytes, length, false);
        out.parameter0.assign(bytes, bytes + length);
        line.GetParameter(2, kind, bytes, length, false);
        out.parameter2.assign(bytes, bytes + length);
        out.option2 = line.TestOption(2);
        out.option4 = line.TestOption(4);
        VariableReference reference = Reference(9, 9);
        line.GetFirstReference(Owner, reference);
        out.group = reference.m_group;
        out.field = reference.m_field;
        return out;
    };
    auto expect = [](const Read& r, const char* p0, const char* p2, bool o2, bool o4, int32_t g, int16_t f) {
        EXPECT_EQ(r.parameter0, p0);
        EXPECT_EQ(r.parameter2, p2);
        EXPECT_EQ(r.option2, o2);
        EXPECT_EQ(r.option4, o4);
        EXPECT_EQ(r.group, g);
        EXPECT_EQ(r.field, f);
    };
    int32_t size = 0;
    CommandLine kept(block.At(0), block.length, size);
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        CommandLine line(block.At(0), block.length, size);
        expect(read(line), "ab", "a", true, false, 5, 3);
        expect(read(kept), "ab", "a", true, false, 5, 3);
    }
    std::memcpy(block.block.Data(), second.data(), second.size());
    ASSERT_TRUE(kept.DecodeHeader(block.At(0), block.length, size));
    expect(read(kept), "cd", "c", false, true, 6, 7);
    CommandLine fresh(block.At(0), block.length, size);
    expect(read(fresh), "cd", "c", false, true, 6, 7);
}

// Parameters past the columns a reading keeps and the number columns, read
// from a plain line again and again (the later reads answered by what the
// first found) and in any order, are those a line that owns its row reads;
// and a line's bytes changed where they lie into another layout of the same
// length are read afresh once the line is decoded again.
TEST_F(StoredLine, PlainLinesReadEveryParameterAndNumberAsTheirOwnRowDoes) {
    auto make = [](std::initializer_list<int16_t> parameters, int32_t first = 0, int32_t second = 0) {
        EditableCommandLine line(1);
        const uint8_t text[] = {'a', 'b', 'c', 'd'};
        for (int16_t n : parameters)
            line.SetParameter(n, static_cast<uint8_t>(20 + n), text, 4);
        if (first != 0)
            line.SetFirstNumber(first);
        if (second != 0)
            line.SetSecondNumber(second);
        return Stored(line);
    };
    struct Case {
        const char* name;
        Bytes first;
        Bytes second; // the same length, stored over the first
    };
    const Case cases[] = {
        {"kept columns only", make({0, 1}), make({0, 5})},
        {"past the kept columns", make({0, 4, 9}), make({0, 3, 10})},
        {"only far parameters", make({7}), make({2})},
        {"no parameters", make({}), make({})},
        {"numbers", make({0, 9}, 1000, 2000), make({0, 9}, 3000, 4000)},
        {"numbers past parameters", make({0, 1}, 0, 70000), make({0, 1}, 0, 80000)},
    };
    constexpr int16_t Last = 14;
    auto read = [](CommandLine& line, int16_t n) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(n, kind, bytes, length, false);
        return std::to_string(kind) + ":" + (bytes == nullptr ? "-" : std::string(bytes, bytes + length));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.first.size(), c.second.size());
        Bytes code = c.first;
        Bytes other = make({0, 1, 2, 3});
        code.insert(code.end(), other.begin(), other.end());
        Code block(code);
        for (const Bytes* stored : {&c.first, &c.second}) {
            std::memcpy(block.block.Data(), stored->data(), stored->size());
            Code own(*stored);
            EditableCommandLine expected(own.At(0), own.length);
            int32_t size = 0;
            int32_t otherSize = 0;
            CommandLine line(block.At(0), block.length, size);
            CommandLine between(block.At(size), block.length - size, otherSize);
            for (int turn = 0; turn < 3; ++turn) {
                SCOPED_TRACE(turn);
                for (int16_t n = 0; n <= Last; ++n) {
                    int16_t asked = turn == 1 ? static_cast<int16_t>(Last - n) : n;
                    EXPECT_EQ(read(line, asked), read(expected, asked)) << asked;
                }
                for (int16_t column : {LineColumnFirstNumber, LineColumnSecondNumber})
                    EXPECT_EQ(line.GetNumberColumn(column), expected.GetNumberColumn(column)) << column;
                read(between, 3);
            }
        }
    }
}

// The readings belong to a run state: a fresh state has none, so a line
// whose bytes changed where they lie, read before under the old state and
// not decoded since, reads the new bytes; and two sets of readings never
// answer for each other, each keeping a reading only for the same bytes at
// the same place.
TEST_F(StoredLine, LineReadingsBelongToTheirRunState) {
    auto make = [](const char* text) {
        EditableCommandLine line(1);
        line.SetParameter(0, 14, reinterpret_cast<const uint8_t*>(text), 2);
        return Stored(line);
    };
    Bytes first = make("ab");
    Bytes second = make("cd");
    ASSERT_EQ(first.size(), second.size());
    Code block(first);
    auto parameter0 = [](CommandLine& line) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        return std::string(bytes, bytes + length);
    };
    int32_t size = 0;
    CommandLine kept(block.At(0), block.length, size);
    EXPECT_EQ(parameter0(kept), "ab");
    EXPECT_EQ(parameter0(kept), "ab");
    std::memcpy(block.block.Data(), second.data(), second.size());
    RunState().Init();
    EXPECT_EQ(parameter0(kept), "cd");

    LineReadings one, other;
    const uint8_t* data = block.At(0).Address();
    LineReading* reading = one.ReadingOf(data, 4);
    ASSERT_NE(reading, nullptr);
    reading->optionsRead = true;
    EXPECT_TRUE(one.ReadingOf(data, 4)->optionsRead);
    EXPECT_FALSE(other.ReadingOf(data, 4)->optionsRead);
    const uint64_t serial = one.ReadingOf(data, 4)->serial;
    uint8_t changed = static_cast<uint8_t>(data[0] ^ 1);
    std::memcpy(block.block.Data(), &changed, 1);
    EXPECT_FALSE(one.ReadingOf(data, 4)->optionsRead);
    EXPECT_NE(one.ReadingOf(data, 4)->serial, serial);
    one.ReadingOf(data, 4)->optionsRead = true;
    one.Clear();
    EXPECT_FALSE(one.ReadingOf(data, 4)->optionsRead);
    EXPECT_EQ(one.ReadingOf(data, KeptReadingBytes + 1), nullptr);
    EXPECT_EQ(one.ReadingOf(nullptr, 4), nullptr);
}

// A reading in use (its calculation being evaluated, its call being made)
// keeps its slot: the bytes of other lines that would take it are not kept
// meanwhile, and the reading is found again as it was. Once no longer in
// use, the slot serves other bytes again.
TEST_F(StoredLine, AReadingInUseKeepsItsSlot) {
    LineReadings readings;
    std::vector<std::vector<uint8_t>> lines(1000, std::vector<uint8_t>{0, 1, 2, 3});
    for (size_t n = 0; n < lines.size(); ++n)
        lines[n][3] = static_cast<uint8_t>(n);
    LineReading* held = readings.ReadingOf(lines[0].data(), 4);
    ASSERT_NE(held, nullptr);
    held->optionsRead = true;
    const uint64_t serial = held->serial;
    size_t refused = 0;
    {
        ReadingInUse use(*held);
        for (size_t n = 1; n < lines.size(); ++n) {
            LineReading* other = readings.ReadingOf(lines[n].data(), 4);
            EXPECT_NE(other, held);
            refused += other == nullptr ? 1 : 0;
        }
        EXPECT_EQ(readings.ReadingOf(lines[0].data(), 4), held);
        EXPECT_EQ(held->serial, serial);
        EXPECT_TRUE(held->optionsRead);
    }
    // Some of the thousand lines fall on the held slot.
    EXPECT_GT(refused, 0u);
    size_t taken = 0;
    for (size_t n = 1; n < lines.size(); ++n)
        taken += readings.ReadingOf(lines[n].data(), 4) == held ? 1 : 0;
    EXPECT_GT(taken, 0u);
}

// A reading is the same bytes' only: data of any length changed in any
// one byte, wherever the byte lies (the first, the middle, the last, in a
// word or in the last one), is read afresh, and the same bytes again find
// the reading they filled.
TEST_F(StoredLine, AReadingAnswersOnlyForEveryByteTheSame) {
    for (int32_t length : {1, 2, 7, 8, 9, 15, 16, 17, 23, 40, 63, KeptReadingBytes}) {
        SCOPED_TRACE(length);
        LineReadings readings;
        std::vector<uint8_t> data(static_cast<size_t>(length));
        for (int32_t n = 0; n < length; ++n)
            data[static_cast<size_t>(n)] = static_cast<uint8_t>(n * 7 + 1);
        for (int32_t changed = 0; changed < length; ++changed) {
            SCOPED_TRACE(changed);
            LineReading* reading = readings.ReadingOf(data.data(), length);
            ASSERT_NE(reading, nullptr);
            reading->optionsRead = true;
            const uint64_t serial = reading->serial;
            LineReading* again = readings.ReadingOf(data.data(), length);
            ASSERT_EQ(again, reading);
            EXPECT_EQ(again->serial, serial);
            EXPECT_TRUE(again->optionsRead);
            data[static_cast<size_t>(changed)] ^= 0x40;
            LineReading* fresh = readings.ReadingOf(data.data(), length);
            ASSERT_NE(fresh, nullptr);
            EXPECT_NE(fresh->serial, serial);
            EXPECT_FALSE(fresh->optionsRead);
            EXPECT_EQ(std::memcmp(fresh->bytes, data.data(), static_cast<size_t>(length)), 0);
            data[static_cast<size_t>(changed)] ^= 0x40;
        }
    }
}

TEST_F(StoredLine, EditableLinesCopyAndAssign) {
    EditableCommandLine source(33);
    source.SetOption(4);
    source.SetFirstReference(Owner, Reference(127, 200));
    EditableCommandLine copy;
    copy.CopyFrom(source);
    EXPECT_EQ(Stored(copy), Stored(source));

    Bytes stored = Stored(source);
    Code code(stored);
    int32_t size = 0;
    CommandLine plain(code.At(0), code.length, size);
    EditableCommandLine assigned;
    assigned.AssignFrom(plain);
    EXPECT_EQ(Stored(assigned), stored);
    // The copy is its own: changing it leaves the code alone.
    assigned.ClearOption(4);
    EXPECT_TRUE(plain.TestOption(4));
    EXPECT_NE(Stored(assigned), stored);

    EditableCommandLine loaded;
    EXPECT_TRUE(loaded.Load(code.At(0), code.length));
    EXPECT_EQ(Stored(loaded), stored);
    EditableCommandLine at(code.At(0), code.length);
    EXPECT_EQ(Stored(at), stored);
    loaded.Reset();
    EXPECT_EQ(Stored(loaded), (Bytes{0x00, 0x00, 0x00}));
}

TEST_F(StoredLine, CachedLinesKeepTheirFirstReads) {
    EditableCommandLine source(1);
    const uint8_t text[] = {'q', 'r'};
    source.SetParameter(0, 14, text, 2);
    source.SetOption(5);
    source.SetFirstReference(Owner, Reference(127, 4));
    Bytes stored = Stored(source);
    Code code(stored);
    CachedCommandLine cached;
    ASSERT_TRUE(cached.Load(code.At(0), code.length));
    EXPECT_TRUE(cached.TestOption(5));
    ItemAddress address;
    address.m_word1 = 77;
    VariableReference first = Reference(0, 0);
    cached.GetFirstReference(address, first);
    EXPECT_EQ(first.m_group, 127);
    EXPECT_EQ(first.m_field, 4);
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cached.GetParameter(0, kind, bytes, length, true);
    EXPECT_EQ(kind, 14);
    EXPECT_EQ(std::string(bytes, bytes + length), "qr");
    // The code changes under the cached line: the kept reads answer.
    std::memset(code.block.Data() + 3, 0, static_cast<size_t>(code.length - 3));
    EXPECT_TRUE(cached.TestOption(5));
    cached.GetFirstReference(address, first);
    EXPECT_EQ(first.m_field, 4);
    cached.GetParameter(0, kind, bytes, length, false);
    EXPECT_EQ(std::string(bytes, bytes + length), "qr");
}

TEST_F(StoredLine, WalkingStopsAtALineThatRunsPastTheCode) {
    // Lead byte, a line of command 5 with 3 data bytes, then a line that
    // claims 200 data bytes of which 2 are there.
    Bytes bytes = {0x00, 0x00, 0x05, 0x03, 0x00, 0xC7, 0xE0, 0x00, 0x06, 0xC8, 0x01, 0x02};
    Code code(bytes);
    int32_t offset = 0;
    std::vector<int32_t> offsets;
    while (NextLineOffset(code.At(0), code.length, offset))
        offsets.push_back(offset);
    EXPECT_EQ(offsets, (std::vector<int32_t>{1}));
    EXPECT_EQ(StoredLineSizeAt(bytes.data() + 7, 5), 0);
    EXPECT_EQ(StoredLineSizeAt(bytes.data() + 1, 6), 6);
    uint16_t command = 0;
    int32_t size = 0;
    EXPECT_FALSE(ReadStoredLineHeader(bytes.data() + 7, 5, command, size));
    CommandLine line;
    EXPECT_FALSE(line.DecodeHeader(code.At(7), 5, size));
    EXPECT_EQ(line.Command(), 0);
    EXPECT_EQ(line.DataLength(), 0);
    // Headers cut short: a 16- or 32-bit length that is not all there.
    const Bytes cut16 = {0x00, 0x01, 0xFE, 0x00};
    const Bytes cut32 = {0x00, 0x01, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(StoredLineSizeAt(cut16.data(), 4), 0);
    EXPECT_EQ(StoredLineSizeAt(cut32.data(), 6), 0);
    offset = 0;
    uint16_t first = 0;
    EXPECT_TRUE(NextLineCommand(bytes.data(), static_cast<int32_t>(bytes.size()), offset, first));
    EXPECT_EQ(first, 5);
    EXPECT_FALSE(NextLineCommand(bytes.data(), static_cast<int32_t>(bytes.size()), offset, first));
    EXPECT_EQ(offset, 0);
}
