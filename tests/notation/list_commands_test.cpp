// Filling the current list from a file and from the system's catalogue,
// moving lines between lists, sorting and searching them.

#include "notation/properties/list_commands.h"

#include "core/text/resource_text.h"
#include "method/run/data_run_state.h"
#include "tests/notation/list_commands_fixture.h"

namespace list_commands_test {
namespace {

using ListCommandTest = ListCommandsTest;
using ListCommandFileTest = FileListTest;
using record_commands_test::OrderQuantity;
using record_commands_test::OrdersClass;

// A current list of column I with the values 1 to 5.
class ListCommandLinesTest : public ListCommandsTest {
protected:
    void SetUp() override {
        ListCommandsTest::SetUp();
        if (HasFatalFailure())
            return;
        Define("I");
        for (int n = 1; n <= 5; ++n)
            Add(std::to_string(n));
    }
    std::string Column() {
        std::string all;
        for (int32_t n = 1; n <= Current().LineCount(); ++n)
            all += (n > 1 ? " " : "") + Cell(n, 1);
        return all;
    }
};

TEST_F(ListCommandLinesTest, AnotherListMustBeAnotherList) {
    for (uint16_t command : {CommandAddListLines, CommandSwapLists})
        EXPECT_EQ(Call({command, "", Calculation, "L"}), ErrorSameList) << command;
    EXPECT_EQ(Call({CommandCopyListDefinition, "", Calculation, "I"}), ErrorNotAList);
    // The definition of the current list itself, emptying it.
    ASSERT_EQ(Call({CommandCopyListDefinition, "", Calculation, "L", {1}}), 0);
    EXPECT_EQ(Current().LineCount(), 0);
    EXPECT_EQ(Current().ColumnCount(), 1);
}

TEST_F(ListCommandLinesTest, LinesAndDefinitionsOfAnotherList) {
    // M takes L's definition, then L's lines are added to it.
    ASSERT_EQ(Call({CommandSwapLists, "", Calculation, "M"}), 0);
    EXPECT_EQ(Current().LineCount(), 0);
    EXPECT_EQ(List("M").LineCount(), 5);
    ASSERT_EQ(Call({CommandAddListLines, "", Calculation, "M", {1}}), 0);
    EXPECT_EQ(Column(), "1 2 3 4 5");
    ASSERT_EQ(Call({CommandAddListLines, "", Calculation, "M"}), 0);
    EXPECT_EQ(Current().LineCount(), 10);

    // With a search only the lines that pass it.
    ASSERT_EQ(Call({CommandClearList}), 0);
    ASSERT_EQ(Call({CommandSearchByCalculation, "I>3"}), 0);
    ASSERT_EQ(Call({CommandAddListLines, "", Calculation, "M", {2}}), 0);
    EXPECT_EQ(Column(), "4 5");
}

TEST_F(ListCommandLinesTest, SortByTheSortFields) {
    SortFieldList& sort = DataState().sort;
    sort.count = 1;
    sort.fields[1].reference = Reference("I");
    sort.fields[1].descending = 1;
    ASSERT_EQ(Call({CommandSortList}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Column(), "5 4 3 2 1");
}

TEST_F(ListCommandLinesTest, SearchLines) {
    ASSERT_EQ(Call({CommandSearchByCalculation, "I=3"}), 0);
    SetNumber("I", 99);
    // Option 5: found, and the sources are left alone.
    ASSERT_EQ(Call({CommandSearchList, "", Calculation, "", {1, 5}}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Current().CurrentLine(), 3);
    EXPECT_EQ(Value("I"), "99");
    // From the first line and loaded into I.
    ASSERT_EQ(Call({CommandSearchList, "", Calculation, "", {1}}), 0);
    EXPECT_EQ(Value("I"), "3");
    // After the current line there is none.
    ASSERT_EQ(Call({CommandSearchList}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(Current().CurrentLine(), 0);

    // Select the matching lines, then deselect the non-matching ones.
    ASSERT_EQ(Call({CommandSearchByCalculation, "I>3"}), 0);
    ASSERT_EQ(Call({CommandSearchList, "", Calculation, "", {1, 3}}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Flags(), "00 00 00 10 10");
    ASSERT_EQ(Call({CommandSearchList, "", Calculation, "", {1, 3}}), 0);
    EXPECT_EQ(Flag(), 0); // nothing changed
    Current().SetLineFlag(1, true, 0);
    ASSERT_EQ(Call({CommandSearchList, "", Calculation, "", {1, 4}}), 0);
    EXPECT_EQ(Flags(), "00 00 00 10 10");
}

TEST_F(ListCommandLinesTest, ColumnSourcesAndTheColumnsOfAList) {
    ASSERT_EQ(Call({CommandSetColumnSources, "J", NameList}), 0);
    SetNumber("J", 7);
    ASSERT_EQ(Call({CommandAddLine, "0"}), 0);
    EXPECT_EQ(Cell(6, 1), "7");

    // The columns of L described in M.
    ASSERT_EQ(Call({CommandSetCurrentList, "", Calculation, "M"}), 0);
    ASSERT_EQ(Call({CommandListColumns, "", Calculation, "L", {1}}), 0);
    ASSERT_EQ(Current().LineCount(), 1);
    EXPECT_EQ(Cell(1, 1), "J");
    EXPECT_EQ(Call({CommandListColumns, "", Calculation, "I"}), ErrorNotAList);
}

TEST_F(ListCommandTest, ResourceTextsFromTheFirstUntilAnEmptyOne) {
    ASSERT_EQ(Call({CommandListResourceTexts, "", Calculation, "", {1}}), 0);
    ListHandle list = Current();
    ASSERT_GT(list.LineCount(), 0);
    String255 first;
    LoadResourceText(10001, first);
    EXPECT_EQ(Cell(1, 1), Text(first));
    String255 after;
    LoadResourceText(10001 + list.LineCount(), after);
    EXPECT_EQ(after.Length(), 0);
    EXPECT_EQ(Flag(), 1);
}

TEST_F(ListCommandFileTest, BuildFromTheMainFileWithSearchAndSort) {
    Define("NAME;QTY");
    SortFieldList& sort = DataState().sort;
    sort.count = 1;
    sort.fields[1].reference = record_commands_test::RecordCommandsTest::Field(OrdersClass, OrderQuantity);
    sort.fields[1].descending = 1;
    ASSERT_EQ(Call({CommandSearchByCalculation, "QTY>95"}), 0);
    ASSERT_EQ(Call({CommandBuildListFromFile, "", Calculation, "", {2, 4}}), 0);
    EXPECT_EQ(Flag(), 1);
    ListHandle list = Current();
    ASSERT_EQ(list.LineCount(), 5);
    EXPECT_EQ(Cell(1, 1) + " " + Cell(5, 2), "n100 96");
    // The main session is current again.
    EXPECT_EQ(CurrentDataSession(), MainDataSession());

    // Without the search every order, in the order of the index.
    ASSERT_EQ(Call({CommandClearList}), 0);
    ASSERT_EQ(Call({CommandBuildListFromFile, "", Calculation, "NAME"}), 0);
    ASSERT_EQ(list.LineCount(), 100);
    EXPECT_EQ(Cell(100, 1), "n100");
}

TEST_F(ListCommandFileTest, BuildFromFileWithNoRecordsOrAFullList) {
    Define("NAME");
    Add("'kept'");
    ASSERT_EQ(Call({CommandSearchByCalculation, "QTY>1000"}), 0);
    ASSERT_EQ(Call({CommandBuildListFromFile, "", Calculation, "", {2}}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Current().LineCount(), 1);
    EXPECT_EQ(Cell(1, 1), "kept");

    ASSERT_EQ(Call({CommandSearchByCalculation}), 0);
    Current().SetMaximumLineCount(4);
    ASSERT_EQ(Call({CommandBuildListFromFile, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(Current().LineCount(), 4);
    EXPECT_EQ(Cell(4, 1), "n003");

    VariableReference none;
    none.Init();
    RunState().SetCurrentRecordReference(none);
    EXPECT_EQ(Call({CommandBuildListFromFile}), ErrorNoMainFile);
}

TEST_F(ListCommandFileTest, FieldsOfAFileClass) {
    EXPECT_EQ(Call({CommandListFields, "'Nowhere'"}), ErrorUnknownFileClass);
    // Option 2 makes a list of one column; three columns show all.
    ASSERT_EQ(Call({CommandListFields, "'Orders'", Calculation, "", {2}}), 0);
    EXPECT_EQ(Current().ColumnCount(), 1);
    EXPECT_EQ(Current().LineCount(), 4);
    Define("T;U;CITY");
    ASSERT_EQ(Call({CommandListFields, "'Orders'"}), 0);
    ListHandle list = Current();
    ASSERT_EQ(list.LineCount(), 4);
    // The test library is no open library: its names keep their prefix.
    EXPECT_EQ(Cell(1, 1) + " " + Cell(3, 1), "Orders:NAME Orders:CITY");
    String255 indexed;
    LoadResourceText(20024, indexed);
    EXPECT_EQ(Cell(1, 3), Text(indexed));
    EXPECT_EQ(Cell(3, 3), "");
}

} // namespace
} // namespace list_commands_test
