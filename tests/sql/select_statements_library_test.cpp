// Select statements over the classes of a library: the names come from the
// library and the condition from the data layer's own search tokens.

#include <gtest/gtest.h>

#include <string>

#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "library/manage/open_libraries.h"
#include "sql/select_statement.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/support/road_library.h"

namespace {

// Builds a statement from an opened library instead of fake names. The set-up opens the library,
// makes it current and finds ITEMS in it, then derives one reference for the class and one for
// each of three columns. The test appends search tokens in reading order, gives the finished block
// to a query and compares the whole text.
class SelectStatementsLibraryTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenItemsLibrary(m_library, folder), 0);
        SetCurrentLibrary(nullptr, m_library, false);
        ItemAddress scope;
        scope.m_library = m_library;
        ItemAddress address;
        int32_t group = 0;
        ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("ITEMS"), address, group, true));
        // Field 0 stands for the class itself and goes into the query's class list; 1 to 3 are its
        // columns. All four share one address and group.
        for (int16_t field = 0; field <= 3; ++field) {
            m_fields[field].Init();
            m_fields[field].SetAddress(address);
            m_fields[field].m_group = group;
            m_fields[field].m_field = field;
        }
    }
    void TearDown() override {
        // The references carry an address found in the library, so they are cleared before it is
        // closed; the base fixture goes last.
        for (VariableReference& field : m_fields)
            field.Clear();
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    Library* m_library = nullptr;
    VariableReference m_fields[4]; // ITEMS, ID, NAME, AMOUNT
};

TEST_F(SelectStatementsLibraryTest, AConditionOfTheDataLayerIsWrittenWithTheLibrarysNames) {
    MemoryBlock search;
    // A reset opens the token sequence and a finish closes it; the "or" goes between its two
    // comparisons.
    ASSERT_EQ(AppendSearchToken(search, SearchReset, nullptr, nullptr, false, SearchValueConstant, false), 0);
    FullValueCell name;
    // The length 12 given above counts the characters of the text without its terminator.
    name.SetData(TypeCharacter, "x' OR '1'='1", 12, 0);
    ASSERT_EQ(AppendSearchToken(search, SearchEqual, &m_fields[2], &name, false, SearchValueConstant, false),
              0);
    ASSERT_EQ(AppendSearchToken(search, SearchOr, nullptr, nullptr, false, SearchValueConstant, false), 0);
    FullValueCell amount;
    amount.SetNumber(1.25, 2);
    ASSERT_EQ(
        AppendSearchToken(search, SearchGreater, &m_fields[3], &amount, false, SearchValueConstant, false),
        0);
    ASSERT_EQ(AppendSearchToken(search, SearchFinish, nullptr, nullptr, false, SearchValueConstant, false),
              0);

    SelectQuery query;
    query.columns = {&m_fields[1], &m_fields[2]};
    query.fileClasses = {&m_fields[0]};
    query.condition = &search;
    query.sort = {{&m_fields[2], true}};
    ItemAddress scope;
    scope.m_library = m_library;
    DataStatementNames names(scope);
    std::string text;
    int32_t rows = 0;
    ASSERT_EQ(BuildSelectStatement(names, query, text, nullptr, rows, false), 0);
    // Each of the four quotes inside the name is doubled, so the text stays one literal. The space
    // after desc belongs to the expected text.
    EXPECT_EQ("Select all ITEMS:ID,ITEMS:NAME from ITEMS where (ITEMS:NAME='x'' OR ''1''=''1' or "
              "ITEMS:AMOUNT>1.25) "
              "order by ITEMS:NAME desc ",
              text);
}

} // namespace
