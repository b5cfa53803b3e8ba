// The stored form of lists: the bytes written, the header read over its
// defaults, definitions carried along, and refusal of damaged forms.
#include <chrono>
#include <random>

#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

// A stored definition of the stand-in: one byte per field, its value type.
void InstallStoredDefinitions() {
    ContainerOperations& d = ValueContainers().definitions;
    d.storedSize = [](void* definition) {
        return static_cast<int32_t>(
            FakeDefinition::Of(static_cast<RecordDefinition*>(definition))->fields.size());
    };
    d.writeStored = [](void* definition, MemoryBlock& block) {
        const auto& fields = FakeDefinition::Of(static_cast<RecordDefinition*>(definition))->fields;
        block.Resize(static_cast<int32_t>(fields.size()) + 4);
        for (size_t i = 0; i < fields.size(); ++i)
            block.Data()[i] = static_cast<uint8_t>(fields[i].type.valueType);
        block.SetLength(static_cast<int32_t>(fields.size()));
        return true;
    };
    d.readStored = [](const uint8_t* bytes, int32_t length, int16_t* error) -> void* {
        auto* definition = new FakeDefinition();
        for (int32_t i = 0; i < length; ++i) {
            if (bytes[i] < 20 || bytes[i] > 37) {
                delete definition;
                *error = 1234;
                return nullptr;
            }
            definition->Add(bytes[i]);
        }
        return definition;
    };
}

class StoredListTest : public RowTest {
protected:
    void SetUp() override {
        RowTest::SetUp();
        InstallStoredDefinitions();
    }
    Bytes Stored(ListObject& list, bool withoutDefinition = false) {
        Bytes bytes(static_cast<size_t>(list.StoredSize(withoutDefinition)));
        list.WriteStored(bytes.data(), withoutDefinition);
        return bytes;
    }
    ListObject* Read(const Bytes& bytes, int16_t& error) {
        ListObject* list = ListObject::ReadStored(bytes.data(), static_cast<int32_t>(bytes.size()), error);
        if (list != nullptr)
            m_rows.emplace_back(list);
        return list;
    }
    // Reads a list of (number, text) lines back: line n holds n and texts[n - 1],
    // and it stores again to the same bytes.
    void ExpectReadsBackAsWritten(const Bytes& stored, const std::vector<std::string>& texts) {
        int16_t error = -1;
        ListObject* read = Read(stored, error);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->LineCount(), static_cast<int32_t>(texts.size()));
        for (int32_t n = 1; n <= read->LineCount(); ++n) {
            read->LoadLine(n, false);
            ASSERT_EQ(read->GetColumnInteger(1), n);
            FullValueCell value;
            read->GetColumnValue(2, TypeCharacter, 0, value, false);
            ASSERT_EQ(TextOf(value), texts[static_cast<size_t>(n - 1)]) << n;
        }
        read->LoadLine(-1, false);
        EXPECT_EQ(Stored(*read), stored);
    }
};

Bytes FromHex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

const char* const OneEmptyLine = "81 01 00 20 00 00 00 20 00 00 00 2A 00 00 00 03 00 00 00 01 3B 9A CA 00 "
                                 "00 00 00 00 00 00 00 00 00 00 00 00 01 00 E0 01 00 E0";

} // namespace

TEST_F(StoredListTest, AListOfOneEmptyLineIs42Bytes) {
    ListObject* empty = NewList(1);
    EXPECT_EQ(empty->StoredSize(false), 0);
    ListObject* list = NewList(1);
    list->SetLineCount(1);
    EXPECT_EQ(Hex(Stored(*list)), OneEmptyLine);

    int16_t error = -1;
    ListObject* read = Read(FromHex(OneEmptyLine), error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read->LineCount(), 1);
    EXPECT_EQ(read->StorageKind(), 1);
    EXPECT_EQ(read->MaximumLineCount(), 1000000000);
    EXPECT_EQ(Hex(Stored(*read)), OneEmptyLine);
}

TEST_F(StoredListTest, ShortHeadersReadOverDefaults) {
    // A header of 20 bytes: no maximum, current line or end in the bytes.
    Bytes bytes = FromHex("81 01 00 14 00 00 00 14 00 00 00 1E 00 00 00 03 00 00 00 01 "
                          "00 00 00 00 01 00 E0 01 00 E0");
    int16_t error = -1;
    ListObject* read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->MaximumLineCount(), 1000000000);
    EXPECT_EQ(read->CurrentLine(), 0);
    // A header of 24 bytes reads the maximum from the bytes, as stored.
    bytes = FromHex("81 01 00 18 00 00 00 18 00 00 00 22 00 00 00 03 00 00 00 01 00 00 00 00 "
                    "00 00 00 00 01 00 E0 01 00 E0");
    read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->MaximumLineCount(), 0);
}

TEST_F(StoredListTest, LinesOutOfOrderAreWrittenInNumberOrder) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* list = NewList(1, &definition);
    for (int32_t value : {1, 3}) {
        int32_t line = 0;
        list->AddLine(line);
        list->LoadLine(line, true);
        SetInteger(*list, 1, value);
    }
    int32_t line = 0;
    list->InsertLine(2, nullptr, 0, line);
    list->LoadLine(2, true);
    SetInteger(*list, 1, 2);
    list->LoadLine(-1, false);
    ASSERT_TRUE(list->IsOutOfOrder());
    Bytes stored = Stored(*list);
    // The definition (one integer field) follows the header.
    EXPECT_EQ(stored[32], TypeInteger);
    int16_t error = -1;
    ListObject* read = Read(stored, error);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsOutOfOrder());
    EXPECT_NE(read->Definition(), definition.AsDefinition());
    for (int32_t n = 1; n <= 3; ++n) {
        read->LoadLine(n, false);
        EXPECT_EQ(read->GetColumnInteger(1), n);
    }
    BlockPosition first, second;
    read->LinePosition(1, first);
    read->LinePosition(2, second);
    EXPECT_LT(first.offset, second.offset);
    EXPECT_EQ(Stored(*read), stored);
    // Without the definition.
    EXPECT_EQ(list->StoredSize(true), static_cast<int32_t>(stored.size()) - 1);
}

TEST_F(StoredListTest, FixedWidthListsRoundTrip) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 4);
    for (int32_t kind : {0, 3}) {
        SCOPED_TRACE(kind);
        ListObject* list = NewList(kind, &definition);
        list->SetLineCount(2);
        list->LoadLine(2, true);
        SetInteger(*list, 1, 42);
        Bytes stored = Stored(*list);
        EXPECT_EQ(static_cast<int32_t>(stored.size()), 32 + 2 + 3 * list->LineWidth());
        int16_t error = -1;
        ListObject* read = Read(stored, error);
        ASSERT_NE(read, nullptr);
        read->LoadLine(2, false);
        EXPECT_EQ(read->GetColumnInteger(1), 42);
        // Line data shorter than (count + 1) x width is refused.
        Bytes shortened(stored.begin(), stored.end() - 1);
        WriteBigEndian32(static_cast<int32_t>(shortened.size()), shortened.data() + 8);
        EXPECT_EQ(Read(shortened, error), nullptr);
        EXPECT_EQ(error, 1);
    }
}

// Line data of several hundred kilobytes is read a stretch at a time:
// lines of every length-field size, some across the stretch boundaries, read
// back as written, and a last line whose length runs past the data is still
// refused.
TEST_F(StoredListTest, LongListsReadBackAcrossTheirCopyStretches) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter);
    ListObject* list = NewList(1, &definition);
    std::mt19937 random(30);
    std::vector<std::string> texts;
    for (int32_t n = 1; n <= 2000; ++n) {
        int32_t line = 0;
        list->AddLine(line);
        list->LoadLine(line, true);
        SetInteger(*list, 1, n);
        // Empty, short (one length byte), and long lines (two bytes).
        size_t length = n % 7 == 0 ? 0 : n % 5 == 0 ? 200 + random() % 1500 : random() % 120;
        texts.push_back(std::string(length, static_cast<char>('a' + n % 26)));
        SetText(*list, 2, texts.back());
    }
    list->LoadLine(-1, false);
    Bytes stored = Stored(*list);
    ASSERT_GT(stored.size(), size_t{200000});
    ExpectReadsBackAsWritten(stored, texts);
    int16_t error = -1;
    // The line data cut short by one byte: the last line no longer fits.
    Bytes shortened(stored.begin(), stored.end() - 1);
    WriteBigEndian32(ReadBigEndian32(shortened.data() + 8) - 1, shortened.data() + 8);
    EXPECT_EQ(Read(shortened, error), nullptr);
    EXPECT_EQ(error, 1);
}

// Line data of several megabytes is copied past the processor's cache: the
// lines read back as written, and a length damaged deep inside the data or
// a form cut short by one byte are still refused.
TEST_F(StoredListTest, MegabytesOfLineDataReadBackAsWritten) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter);
    ListObject* list = NewList(1, &definition);
    std::mt19937 random(4096);
    std::vector<std::string> texts;
    constexpr int32_t Lines = 4000;
    for (int32_t n = 1; n <= Lines; ++n) {
        int32_t line = 0;
        list->AddLine(line);
        list->LoadLine(line, true);
        SetInteger(*list, 1, n);
        size_t length = n % 11 == 0 ? 0 : n % 3 == 0 ? random() % 100 : 1500 + random() % 2000;
        texts.push_back(std::string(length, static_cast<char>('A' + n % 26)));
        SetText(*list, 2, texts.back());
    }
    list->LoadLine(-1, false);
    Bytes stored = Stored(*list);
    ASSERT_GT(stored.size(), size_t{5} << 20);
    ExpectReadsBackAsWritten(stored, texts);
    int16_t error = -1;
    ListObject* read = Read(stored, error);
    ASSERT_NE(read, nullptr);

    // A line in the middle of the data made to run past its end (lines are
    // at the same offsets in the line data and in the list's buffer).
    BlockPosition middle;
    int32_t middleLength = 0;
    read->LineBytes(Lines / 2, middle, middleLength);
    size_t at = static_cast<size_t>(ReadBigEndian32(stored.data() + 4)) + static_cast<size_t>(middle.offset);
    Bytes damaged = stored;
    ASSERT_EQ(damaged[at], 3) << "a line with a two-byte length";
    WriteBigEndian16(0xFFFF, damaged.data() + at + 2);
    EXPECT_EQ(Read(damaged, error), nullptr);
    EXPECT_EQ(error, 1);
    Bytes shortened(stored.begin(), stored.end() - 1);
    WriteBigEndian32(ReadBigEndian32(shortened.data() + 8) - 1, shortened.data() + 8);
    EXPECT_EQ(Read(shortened, error), nullptr);
    EXPECT_EQ(error, 1);
}

TEST_F(StoredListTest, DamagedFormsAreRefused) {
    const Bytes good = FromHex(OneEmptyLine);
    struct Case {
        const char* name;
        int offset;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    const Case cases[] = {
        {"form byte", 0, {0x80}, 1},
        {"storage kind", 1, {4}, 1},
        {"start before the header", 4, {0, 0, 0, 0x10}, 1},
        {"end before the start", 8, {0, 0, 0, 0x1F}, 1},
        {"end past the bytes", 8, {0, 0, 0, 0x2B}, 1},
        {"negative line count", 16, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"line past the line data", 16, {0, 0, 0, 2}, 1},
        {"width above a line", 12, {0, 0, 0, 4}, 1},
        {"form end before the end", 28, {0, 0, 0, 1}, 1},
        {"line length past the data", 39, {2, 0, 0x40}, 1},
        {"definition that fails", 4, {0, 0, 0, 0x21}, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
        int16_t error = 0;
        EXPECT_EQ(Read(bytes, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    int16_t error = 0;
    EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + 3), error), nullptr);
    EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + 20), error), nullptr);
}

// Random stored forms: reading never goes past the bytes, and every list
// that reads has lines inside its line data.
TEST_F(StoredListTest, FuzzedFormsStayWithinTheirBytes) {
    std::mt19937 random(1216);
    const Bytes good = FromHex(OneEmptyLine);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    int accepted = 0;
    for (; rounds < 30000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        Bytes bytes = good;
        bytes.resize(20 + random() % 40, 0xE0);
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes)
            bytes[random() % bytes.size()] =
                static_cast<uint8_t>(random() % 3 == 0 ? random() % 8 : random());
        // A copy exactly as long as the form, so that reading past it is seen.
        auto* exact = new uint8_t[bytes.size()];
        std::memcpy(exact, bytes.data(), bytes.size());
        int16_t error = 0;
        ListObject* list = ListObject::ReadStored(exact, static_cast<int32_t>(bytes.size()), error);
        delete[] exact;
        if (list == nullptr)
            continue;
        ++accepted;
        for (int32_t line = 0; line <= list->LineCount() && line < 50; ++line) {
            BlockPosition at;
            int32_t length = 0;
            list->LineBytes(line, at, length);
            if (at.block != nullptr) {
                ASSERT_GE(at.offset, 0);
                ASSERT_LE(at.offset + length, list->LineDataLength()) << Hex(bytes);
            }
            if (line > 0) {
                list->LoadLine(line, false);
                list->GetColumnInteger(1);
            }
        }
        delete list;
    }
    EXPECT_GT(rounds, 1000);
    EXPECT_GT(accepted, 0);
}

TEST_F(StoredListTest, AListInARowColumnIsItsStoredForm) {
    InstallListOperations();
    FakeDefinition lines;
    lines.Add(TypeInteger);
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitListWithDefinition(1, lines.AsDefinition(), true, false, error);
    list->SetLineCount(2);
    list->LoadLine(2, true);
    SetInteger(*list, 1, 5);
    FakeDefinition outer;
    outer.Add(TypeList);
    ListObject* row = NewRow(outer);
    row->ColumnCell(1, true)->SetList(list, true);
    Bytes packed = Packed(*row);
    EXPECT_EQ(Hex(Bytes(packed.begin(), packed.begin() + 4)), "00 8E 31 81");
    EXPECT_FALSE(list->IsListChanged());

    ListObject* read = RowWithBytes(outer, packed);
    FullValueCell value;
    read->GetColumnValue(1, TypeAsStored, 0, value, false);
    ASSERT_EQ(value.Kind(), KindList);
    auto* readList = static_cast<ListObject*>(value.Pointer());
    EXPECT_EQ(readList->LineCount(), 2);
    readList->LoadLine(2, false);
    EXPECT_EQ(readList->GetColumnInteger(1), 5);
}
