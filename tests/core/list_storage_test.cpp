// Line storage of lists: the bytes of the line buffer for each storage
// kind, inserted lines, the loaded line and lines packed back.
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class ListStorageTest : public RowTest {};

// Copies the line buffer from the given offset up to its data length. That length counts the
// buffer's 4 leading bytes, so packed list tests start at 4 to see only the lines.
Bytes Buffer(const ListObject& list, int32_t from = 0) {
    const uint8_t* data = list.LineBufferData();
    return Bytes(data + from, data + list.LineDataLength());
}

// Copies one line as it lies in the buffer. A line loaded for change shows its new bytes here only
// after it was packed back, so tests call LoadLine(-1, false) or load another line first.
Bytes Line(ListObject& list, int32_t line) {
    BlockPosition at;
    int32_t length = 0;
    list.LineBytes(line, at, length);
    return Bytes(at.Address(), at.Address() + length);
}

} // namespace

TEST_F(ListStorageTest, PackedAndTextLinesStartWithAnEmptyLineZero) {
    ListObject* packed = NewList(1);
    ASSERT_EQ(packed->AddEmptyLines(1, 0), 0);
    EXPECT_EQ(packed->LineDataLength(), 10);
    EXPECT_EQ(Hex(Buffer(*packed, 4)), "01 00 E0 01 00 E0");
    EXPECT_EQ(packed->LineCount(), 1);
    EXPECT_EQ(packed->LineWidth(), 3);

    ListObject* text = NewList(2);
    ASSERT_EQ(text->AddEmptyLines(1, 0), 0);
    EXPECT_EQ(text->LineDataLength(), 4 + 11 + 11);
    for (int32_t line = 0; line <= 1; ++line)
        EXPECT_EQ(Hex(Line(*text, line)), "09 00 00 00 00 0B 00 00 00 00 E0") << line;
    BlockPosition beyond;
    // Starts at -1 so that the 0 below shows LineBytes reports a line past the end itself.
    int32_t length = -1;
    text->LineBytes(2, beyond, length);
    EXPECT_EQ(length, 0);
}

TEST_F(ListStorageTest, LinesInsertedBeforeTheEndLieAtTheEndOfTheBuffer) {
    ListObject* list = NewList(1);
    ASSERT_EQ(list->AddEmptyLines(3, 0), 0);
    EXPECT_FALSE(list->IsOutOfOrder());
    ASSERT_EQ(list->AddEmptyLines(8, 2), 0);
    EXPECT_TRUE(list->IsOutOfOrder());
    EXPECT_EQ(list->LineDataLength(), 4 + 9 * 3);
    const int32_t expected[] = {4, 7, 16, 19, 22, 25, 28, 10, 13};
    for (int32_t line = 0; line <= 8; ++line) {
        BlockPosition at;
        list->LinePosition(line, at);
        EXPECT_EQ(at.offset, expected[line]) << line;
    }
    BlockPosition beyond;
    list->LinePosition(9, beyond);
    EXPECT_EQ(beyond.block, nullptr);
    EXPECT_EQ(list->MaximumLineCount(), 1000000000);
}

TEST_F(ListStorageTest, APackedLineGrowsItsHeaderAt256Bytes) {
    FakeDefinition definition;
    definition.Add(TypeCharacter);
    ListObject* list = NewList(1, &definition);
    ASSERT_EQ(list->AddEmptyLines(2, 0), 0);
    struct Case {
        size_t characters;
        int32_t length;
        const char* header; // header length code and length field
    };
    // A text costs 6 bytes besides its characters: 249 + 6 = 255 still fits one length byte. With
    // 250 the line would be 256, so the header takes a second length byte and the line becomes
    // 257, written 01 01. The last case follows the longest one, so the line must shrink as well.
    const Case cases[] = {
        {4, 10, "02 00 0A"},
        {249, 255, "02 00 FF"},
        {250, 257, "03 00 01 01"},
        {0, 5, "02 00 05"}, // an empty text is one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        list->LoadLine(1, true);
        SetText(*list, 1, std::string(c.characters, 'q'));
        list->LoadLine(-1, false);
        Bytes line = Line(*list, 1);
        ASSERT_EQ(static_cast<int32_t>(line.size()), c.length);
        EXPECT_EQ(Hex(Bytes(line.begin(), line.begin() + (line[0] == 3 ? 4 : 3))), c.header);
        EXPECT_EQ(line.back(), 0xE0);
        EXPECT_EQ(list->LineDataLength(), 4 + 3 + c.length + 3);
        list->LoadLine(1, false);
        FullValueCell value;
        list->GetColumnValue(1, TypeAsStored, 0, value, false);
        EXPECT_EQ(TextOf(value), std::string(c.characters, 'q'));
        list->LoadLine(-1, false);
    }
    // Line 2 behind it moved with every change.
    EXPECT_EQ(Hex(Line(*list, 2)), "01 00 E0");
    EXPECT_TRUE(list->IsListChanged());
}

TEST_F(ListStorageTest, ALineLoadedSharedIsCopiedWhenAskedForChange) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* list = NewList(1, &definition);
    list->AddEmptyLines(2, 0);
    list->LoadLine(2, false);
    EXPECT_EQ(list->LoadedLine(), 2);
    EXPECT_FALSE(list->DataInOwnBlock());
    BlockPosition at;
    list->LinePosition(2, at);
    // A line loaded shared is read in place: the row points straight into the line buffer.
    EXPECT_EQ(list->RowData(), at.Address());
    list->LoadLine(2, false);
    EXPECT_EQ(list->RowData(), at.Address());
    // The line is already loaded, yet asking for change must still move it to a block of its own,
    // or the change would write into the buffer.
    list->LoadLine(2, true);
    EXPECT_TRUE(list->DataInOwnBlock());
    EXPECT_TRUE(list->IsLoadedForChange());
    SetInteger(*list, 1, 300);
    // Loading another line packs the changed one back.
    list->LoadLine(1, false);
    // 300 is 0x012C, stored as 01 2C. The third byte, 07, is the length of the whole line.
    EXPECT_EQ(Hex(Line(*list, 2)), "02 00 07 71 01 2C E0");
    EXPECT_EQ(list->GetColumnInteger(1), 0);
    // A line loaded shared and changed is not written back.
    SetInteger(*list, 1, 5);
    list->LoadLine(-1, false);
    EXPECT_EQ(Hex(Line(*list, 1)), "01 00 E0");
}

TEST_F(ListStorageTest, FixedWidthLines) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 5);
    struct Case {
        int32_t kind;
        const char* line2;
    };
    // Both kinds use 15 bytes a line. Kind 0 packs the values, ends them with E0 and fills the
    // rest with zeros. Kind 3 gives each column a fixed place: 2 header bytes, 5 for the integer,
    // 7 for the text of up to 5 characters, then E0.
    const Case cases[] = {
        {0, "01 00 67 07 E0 00 00 00 00 00 00 00 00 00 00"},
        {3, "01 00 67 07 00 00 00 81 02 61 62 00 00 00 E0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ListObject* list = NewList(c.kind, &definition);
        ASSERT_EQ(list->AddEmptyLines(2, 0), 0);
        EXPECT_EQ(list->LineWidth(), 15);
        EXPECT_EQ(list->LineDataLength(), 3 * list->LineWidth());
        list->LoadLine(2, true);
        SetInteger(*list, 1, 7);
        if (c.kind == 3)
            SetText(*list, 2, "ab");
        list->LoadLine(-1, false);
        EXPECT_EQ(Hex(Line(*list, 2)), c.line2);
        // Inserting a line in front moves it down one slot.
        ASSERT_EQ(list->AddEmptyLines(3, 1), 0);
        EXPECT_EQ(Hex(Line(*list, 3)), c.line2);
        list->LoadLine(3, false);
        EXPECT_EQ(list->GetColumnInteger(1), 7);
    }
}

TEST_F(ListStorageTest, CopiesAndClearing) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* list = NewList(1, &definition);
    list->AddEmptyLines(2, 0);
    list->LoadLine(1, true);
    SetInteger(*list, 1, 9);
    int16_t error = 0;
    std::unique_ptr<ListObject, Deleter> copy(ListObject::ListObjectCopy(*list, error));
    ASSERT_EQ(error, 0);
    EXPECT_EQ(copy->LineCount(), 2);
    EXPECT_EQ(Buffer(*copy), Buffer(*list));
    EXPECT_EQ(copy->Definition(), list->Definition());
    copy->LoadLine(1, false);
    EXPECT_EQ(copy->GetColumnInteger(1), 9);
    EXPECT_TRUE(ListObject::IsValid(copy.get()));

    // Clearing drops the lines and the line width but keeps the definition, so one column remains.
    // The copy made before keeps its own lines.
    list->ClearLines();
    EXPECT_EQ(list->LineCount(), 0);
    EXPECT_EQ(list->LineWidth(), 0);
    EXPECT_EQ(list->ColumnCount(), 1);
    copy->LoadLine(2, false);
    EXPECT_EQ(copy->GetColumnInteger(1), 0);

    // Without a definition a list reports its row's columns.
    ListObject* free = NewList(1);
    EXPECT_EQ(free->ColumnCount(), 0);
    // Merely reading a column beyond the row makes the row grow, here from 0 to 12 columns.
    free->GetColumnInteger(3);
    EXPECT_EQ(free->ColumnCount(), 12);
}

TEST_F(ListStorageTest, SwappingExchangesWholeContents) {
    FakeDefinition numbers;
    numbers.Add(TypeInteger);
    ListObject* first = NewList(1, &numbers);
    first->SetLineCount(3);
    first->LoadLine(2, true);
    SetInteger(*first, 1, 5);
    ListObject* second = NewList(0);
    second->SetLineCount(1);
    EXPECT_EQ(first->SwapContents(*second), 0);
    EXPECT_EQ(first->StorageKind(), 0);
    EXPECT_EQ(first->LineCount(), 1);
    EXPECT_EQ(first->Definition(), nullptr);
    EXPECT_EQ(second->StorageKind(), 1);
    EXPECT_EQ(second->LineCount(), 3);
    EXPECT_EQ(second->Definition(), numbers.AsDefinition());
    second->LoadLine(2, false);
    EXPECT_EQ(second->GetColumnInteger(1), 5);
    EXPECT_TRUE(first->IsListChanged());
    EXPECT_TRUE(second->IsListChanged());
}
