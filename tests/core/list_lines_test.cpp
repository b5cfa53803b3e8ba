// Line operations of lists: counts, the current line, deleting, flags and
// selections, texts with tags, exchanging and moving lines.
#include "core/lists/list_lines.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

using Ints = std::vector<int32_t>;

class ListLinesTest : public RowTest {
protected:
    ListObject* ListOfLines(int32_t kind, int32_t lines) {
        // All lists share this one definition, so it is rebuilt on every call; without the
        // clearing, a test that loops over kinds would add one more column each time. A list
        // should therefore be finished with before the next one is made.
        m_definition.fields.clear();
        m_definition.Add(TypeInteger);
        ListObject* list = NewList(kind, &m_definition);
        // Line n holds n in column 1.
        for (int32_t n = 1; n <= lines; ++n) {
            int32_t line = 0;
            EXPECT_EQ(list->AddLine(line), 0);
            // Loaded for change, so that the value set next belongs to this line.
            list->LoadLine(line, true);
            SetInteger(*list, 1, n);
        }
        list->LoadLine(-1, false);
        return list;
    }
    // Reads by loading each line in turn, so the last line stays loaded afterwards. A line that
    // was never given a value reads as 0.
    std::vector<int32_t> Values(ListObject& list) {
        std::vector<int32_t> values;
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            list.LoadLine(line, false);
            values.push_back(list.GetColumnInteger(1));
        }
        return values;
    }
    FakeDefinition m_definition;
};

} // namespace

TEST_F(ListLinesTest, CountsAndTheCurrentLine) {
    for (int32_t kind : {0, 1, 3}) {
        SCOPED_TRACE(kind);
        ListObject* list = ListOfLines(kind, 5);
        EXPECT_EQ(Values(*list), (Ints{1, 2, 3, 4, 5}));
        // A maximum below the line count is accepted but raised to the count, here from 2 to 5.
        // The list is then full, and AddLine fails with 8187 while still reporting 6, the number
        // the line would have had.
        EXPECT_EQ(list->SetMaximumLineCount(2), 0);
        EXPECT_EQ(list->MaximumLineCount(), 5);
        int32_t line = 0;
        EXPECT_EQ(list->AddLine(line), 8187);
        EXPECT_EQ(line, 6);
        list->SetMaximumLineCount(2000000000);
        EXPECT_EQ(list->MaximumLineCount(), 1000000000);
        // The current line may stand one past the last line, so 6 is accepted with five lines and
        // 7 is not.
        EXPECT_EQ(list->SetCurrentLine(6), 0);
        EXPECT_EQ(list->SetCurrentLine(7), 1);
        EXPECT_EQ(list->SetCurrentLine(5), 0);
        // Deleting the current last line lowers the current line.
        EXPECT_EQ(list->DeleteLine(5), 0);
        EXPECT_EQ(list->CurrentLine(), 4);
        EXPECT_EQ(list->DeleteLine(5), 1);
        EXPECT_EQ(list->DeleteLine(2), 0);
        EXPECT_EQ(Values(*list), (Ints{1, 3, 4}));
        EXPECT_EQ(list->SetLineCount(5), 0);
        EXPECT_EQ(Values(*list), (Ints{1, 3, 4, 0, 0}));
        // Cutting the list to two lines also pulls the current line back to 2.
        EXPECT_EQ(list->SetLineCount(2), 0);
        EXPECT_EQ(Values(*list), (Ints{1, 3}));
        EXPECT_EQ(list->CurrentLine(), 2);
        // Two lines are left. Kind 1 takes 18 bytes; the other kinds take three line widths, one
        // more than there are lines.
        EXPECT_EQ(list->LineDataLength(), kind == 1 ? 4 + 3 + 5 + 6 : 3 * list->LineWidth());
        // Inserting at position 0 appends.
        EXPECT_EQ(list->InsertLine(0, nullptr, 0, line), 0);
        EXPECT_EQ(line, 3);
        EXPECT_EQ(list->InsertLine(1, nullptr, 0, line), 0);
        EXPECT_EQ(Values(*list), (Ints{0, 1, 3, 0}));
    }
}

TEST_F(ListLinesTest, SelectionsWorkOnTheTwoFlagBits) {
    ListObject* list = ListOfLines(1, 4);
    list->SetLineFlag(1, true, 0);
    list->SetLineFlag(2, true, 1);
    list->SetLineFlag(3, true, 0);
    list->SetLineFlag(3, true, 1);
    struct Case {
        int32_t operation;
        const char* selected; // lines 1 to 4 after the operation
    };
    const Case cases[] = {
        {0, "1111"}, {1, "0000"}, {2, "0101"}, {3, "1010"}, {4, "0110"},
        {5, "0110"}, {6, "0010"}, {7, "1110"}, {8, "1100"}, {9, "1010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        int16_t error = 0;
        // Each operation gets a fresh copy, because it changes the flags the next case starts
        // from.
        std::unique_ptr<ListObject, Deleter> copy(ListObject::ListObjectCopy(*list, error));
        EXPECT_EQ(copy->SelectLines(c.operation, 1, 4, false), 0);
        std::string selected;
        for (int32_t line = 1; line <= 4; ++line)
            selected += copy->LineFlag(line, 0) ? '1' : '0';
        EXPECT_EQ(selected, c.selected);
    }
    // Restoring, then saving, leaves both bits equal to the saved bit.
    list->SelectLines(4, 0, 4, false);
    list->SelectLines(3, 0, 4, false);
    for (int32_t line = 1; line <= 4; ++line)
        EXPECT_EQ(list->LineFlag(line, 0), list->LineFlag(line, 1)) << line;
    EXPECT_EQ(list->LineFlag(9, 0), false);
    EXPECT_EQ(list->SetLineFlag(9, true, 0), 1);
}

TEST_F(ListLinesTest, SelectingPollsEvery256LinesAndStops) {
    // Static, because the poll is a lambda without captures.
    static std::vector<int32_t> polls;
    static int32_t stopAt;
    polls.clear();
    auto* previous = SetListCancelPoll([](bool) {
        polls.push_back(static_cast<int32_t>(polls.size()));
        // The number of polls is at least 1 here, so a stopAt of 0 never stops the work.
        return static_cast<int32_t>(polls.size()) == stopAt;
    });
    ListObject* list = ListOfLines(0, 0);
    list->SetLineCount(600);
    stopAt = 0;
    EXPECT_EQ(list->SelectLines(0, 0, 600, true), 0);
    EXPECT_EQ(polls.size(), 3u); // before lines 0, 256 and 512
    polls.clear();
    stopAt = 2;
    EXPECT_EQ(list->SelectLines(1, 0, 600, true), 3);
    // Without this, later tests would go on calling the poll above.
    SetListCancelPoll(previous);
    // The lines before the stop were changed, the others not.
    EXPECT_FALSE(list->LineFlag(255, 0));
    EXPECT_TRUE(list->LineFlag(256, 0));
}

TEST_F(ListLinesTest, TextLinesKeepTheirTag) {
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(2, error);
    // The fixture takes over the list, which was made by hand here.
    m_rows.emplace_back(list);
    int32_t line = 0;
    CountedText<20> text("hello");
    EXPECT_EQ(list->InsertLine(0, &text, 0x01020304, line), 0);
    EXPECT_EQ(list->InsertLine(1, nullptr, 7, line), 0);
    uint32_t tag = 0;
    String255 read;
    list->LineText(2, &read, tag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.Text()), read.Length()), "hello");
    EXPECT_EQ(tag, 0x01020304u);
    // A null text empties the line, while the tag is still replaced.
    list->SetLineData(2, nullptr, 9);
    list->LineText(2, &read, tag);
    EXPECT_EQ(read.Length(), 0);
    EXPECT_EQ(tag, 9u);
    list->LineText(1, &read, tag);
    EXPECT_EQ(tag, 7u);
    EXPECT_EQ(list->LineDataLength(), 4 + 3 * 11);
}

TEST_F(ListLinesTest, ExchangingAndMovingLines) {
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        ListObject* list = ListOfLines(kind, 5);
        list->SwapLines(1, 5);
        EXPECT_EQ(Values(*list), (Ints{5, 2, 3, 4, 1}));
        list->MoveLine(2, 4, true);
        EXPECT_EQ(Values(*list), (Ints{5, 3, 4, 2, 1}));
        list->MoveLine(4, 2, false);
        EXPECT_EQ(Values(*list), (Ints{5, 2, 3, 4, 1}));
        list->MoveLine(0, 2, true);
        EXPECT_EQ(Values(*list), (Ints{5, 2, 3, 4, 1}));
        EXPECT_EQ(list->IsOutOfOrder(), kind == 1);
        // The emptied line reads as 0 in both kinds, but only kind 1 knows it as empty.
        list->EmptyLine(3);
        EXPECT_EQ(Values(*list), (Ints{5, 2, 0, 4, 1}));
        EXPECT_EQ(list->IsLineEmpty(3), kind == 1);
        // Stepping with skip-empty passes over empty packed lines only.
        int32_t line = 0;
        std::vector<int32_t> visited;
        // The walk starts from 0, before the first line, and NextLine moves the number on until it
        // returns false.
        while (list->NextLine(line, true, false))
            visited.push_back(line);
        EXPECT_EQ(visited, kind == 1 ? (Ints{1, 2, 4, 5}) : (Ints{1, 2, 3, 4, 5}));
    }
}

TEST_F(ListLinesTest, ALineTakenFromARow) {
    ListObject* list = ListOfLines(1, 2);
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* row = NewRow(definition);
    SetInteger(*row, 1, 77);
    EXPECT_EQ(list->SetLineFromRow(2, *row), 0);
    EXPECT_EQ(Values(*list), (Ints{1, 77}));
    EXPECT_EQ(list->SetLineFromRow(3, *row), 1);
}
