// The current list, its reversal records and its line commands.

#include "tests/notation/list_commands_fixture.h"

namespace list_commands_test {
namespace {

using CurrentListTest = ListCommandsTest;

TEST_F(CurrentListTest, ResultRuleFlagsAndAnswers) {
    const struct {
        int16_t code;
        int16_t answer;
        int flag;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {3, 3, 0}, {99, 0, 0}, {100, 100, 0}, {ErrorListFull, 0, 0}};
    for (const auto& c : cases) {
        RunState().commandFlag = 7;
        EXPECT_EQ(SetListCommandResult(c.code), c.answer) << c.code;
        EXPECT_EQ(Flag(), c.flag) << c.code;
    }
}

TEST_F(CurrentListTest, EveryCommandButTheFirstNeedsAList) {
    RunState().currentList.Clear();
    RunState().currentList.Init();
    for (uint16_t command : {CommandDefineList, CommandClearList, CommandAddLine, CommandSetLineCount,
                             CommandFirstLineSelection, CommandFindSelectedLine})
        EXPECT_EQ(Call({command}), ErrorNoCurrentList) << command;
    // A variable that holds no list does not become the current list.
    EXPECT_EQ(Call({CommandSetCurrentList, "", Calculation, "I"}), ErrorNotAList);
    EXPECT_EQ(Call({CommandSetCurrentList, "", Calculation, "M"}), 0);
    EXPECT_EQ(Current().List(), List("M").List());
}

TEST_F(CurrentListTest, ColumnsLinesAndTheirSources) {
    Define("I;T");
    ASSERT_EQ(Current().ColumnCount(), 2);
    Add("1;'one'");
    Add("2;'two'");
    // Without values a line is filled from the column sources.
    SetNumber("I", 3);
    ASSERT_EQ(Call({CommandAddLine, "0"}), 0);
    EXPECT_EQ(Flag(), 1); // 265 with n = 0 adds at the end
    ASSERT_EQ(Current().LineCount(), 3);
    EXPECT_EQ(Cell(1, 1) + Cell(1, 2) + Cell(2, 1) + Cell(2, 2) + Cell(3, 1), "1one2two3");

    // Insert before line 2, replace it, then load it into I and T.
    ASSERT_EQ(Call({CommandInsertLine, "2;9;'nine'", ValueList}), 0);
    EXPECT_EQ(Cell(2, 2), "nine");
    ASSERT_EQ(Call({CommandReplaceLine, "2;8;'eight'", ValueList}), 0);
    ASSERT_EQ(Call({CommandLoadLine, "2"}), 0);
    EXPECT_EQ(Value("I") + Value("T"), "8eight");
    // A line that does not exist loads empty values.
    ASSERT_EQ(Call({CommandLoadLine, "40"}), 0);
    EXPECT_EQ(Value("T"), "");

    ASSERT_EQ(Call({CommandDeleteLine, "2"}), 0);
    ASSERT_EQ(Current().LineCount(), 3);
    EXPECT_EQ(Cell(2, 2), "two");
    ASSERT_EQ(Call({CommandEmptyLine, "2"}), 0);
    EXPECT_EQ(Cell(2, 2), "");
}

TEST_F(CurrentListTest, LineNumbersThatNameNoLine) {
    MakeList("L", 3);
    // No parameter and no current line: the flag is cleared, no error.
    ASSERT_EQ(Current().CurrentLine(), 0);
    EXPECT_EQ(Call({CommandDeleteLine}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(Current().LineCount(), 3);
    // The current line stands in for a line number of 0 or less.
    Current().SetCurrentLine(2);
    EXPECT_EQ(Call({CommandDeleteLine, "-1"}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Current().LineCount(), 2);
    // Deleting a line past the end only clears the flag.
    EXPECT_EQ(Call({CommandDeleteLine, "9"}), 0);
    EXPECT_EQ(Flag(), 0);

    EXPECT_EQ(Call({CommandSetLineCount, "1000000001"}), ErrorLineCountOutOfRange);
    EXPECT_EQ(Call({CommandSetLineCount, "-1"}), ErrorLineCountOutOfRange);
    EXPECT_EQ(Call({CommandSetLineCount, "5"}), 0);
    EXPECT_EQ(Current().LineCount(), 5);
}

TEST_F(CurrentListTest, SelectionOperations) {
    MakeList("L", 4);
    ListHandle list = Current();
    list.SetLineFlag(1, true, 0);
    list.SetLineFlag(2, true, 1);
    list.SetLineFlag(3, true, 0);
    list.SetLineFlag(3, true, 1);
    const std::string start = "10 01 11 00";
    const struct {
        uint16_t command;
        std::string after;
    } cases[] = {
        {104, "10 11 11 10"}, {105, "00 01 01 00"}, {106, "00 11 01 10"},
        {107, "11 00 11 00"}, {108, "00 11 11 00"}, {109, "01 10 11 00"},
        {110, "00 01 11 00"}, {111, "10 11 11 00"}, {112, "10 11 01 00"},
    };
    for (const auto& c : cases) {
        for (int32_t n = 1; n <= 4; ++n) {
            list.SetLineFlag(n, start[static_cast<size_t>(3 * (n - 1))] == '1', 0);
            list.SetLineFlag(n, start[static_cast<size_t>(3 * (n - 1) + 1)] == '1', 1);
        }
        RunState().commandFlag = 0;
        ASSERT_EQ(Call({c.command, "", Calculation, "", {1}}), 0);
        EXPECT_EQ(Flags(), c.after) << c.command;
        EXPECT_EQ(Flag(), 1);
    }
    // Exchanging twice leaves both bits as they were.
    ASSERT_EQ(Call({109, "", Calculation, "", {1}}), 0);
    ASSERT_EQ(Call({109, "", Calculation, "", {1}}), 0);
    EXPECT_EQ(Flags(), "10 11 01 00");

    // One line: parameter 0, or the current line; a line past the end only
    // clears the flag.
    ASSERT_EQ(Call({105, "2"}), 0);
    EXPECT_EQ(Flags(), "10 01 01 00");
    EXPECT_EQ(Call({104, "5"}), 0);
    EXPECT_EQ(Flag(), 0);
    ASSERT_EQ(Call({CommandTestLineSelected, "1"}), 0);
    EXPECT_EQ(Flag(), 1);
    ASSERT_EQ(Call({CommandTestLineSelected, "2"}), 0);
    EXPECT_EQ(Flag(), 0);
}

TEST_F(CurrentListTest, FindAndDeleteSelectedLines) {
    MakeList("L", 5);
    ListHandle list = Current();
    // No selected line: the current line stays and the flag is cleared.
    list.SetCurrentLine(3);
    ASSERT_EQ(Call({CommandFindSelectedLine, "", Calculation, "", {1}}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(list.CurrentLine(), 3);

    list.SetLineFlag(2, true, 0);
    list.SetLineFlag(4, true, 0);
    ASSERT_EQ(Call({CommandFindSelectedLine}), 0); // after line 3
    EXPECT_EQ(list.CurrentLine(), 4);
    ASSERT_EQ(Call({CommandFindSelectedLine, "", Calculation, "", {2}}), 0); // before line 4
    EXPECT_EQ(list.CurrentLine(), 2);
    ASSERT_EQ(Call({CommandFindSelectedLine, "", Calculation, "", {1, 2}}), 0); // from the last
    EXPECT_EQ(list.CurrentLine(), 4);
    EXPECT_EQ(Flag(), 1);

    ASSERT_EQ(Call({CommandDeleteSelectedLines}), 0);
    EXPECT_EQ(list.LineCount(), 3);
    EXPECT_EQ(Flags(), "00 00 00");
}

TEST_F(CurrentListTest, ReversalBlockRestoresCurrentListAndItsLines) {
    Define("I");
    Add("1");
    Add("2");
    // 260 and 262 inside a reversal block; at the method's end both are
    // undone, newest first.
    Store(1, {{CommandBeginReversal},
              {CommandClearList},
              {CommandSetCurrentList, "", Calculation, "M"},
              {NoteCommand, "1"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(Current().List(), List("M").List());
    EXPECT_EQ(List("L").LineCount(), 0);
    m_queue.DeleteAll();
    EXPECT_EQ(Current().List(), List("L").List());
    ASSERT_EQ(Current().LineCount(), 2);
    EXPECT_EQ(Cell(2, 1), "2");
    // Without a reversal block nothing is put back.
    Store(2, {{CommandClearList}});
    ASSERT_EQ(RunAlone(2), CommandMethodEnds);
    m_queue.DeleteAll();
    EXPECT_EQ(Current().LineCount(), 0);
}

} // namespace
} // namespace list_commands_test
