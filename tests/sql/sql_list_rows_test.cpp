// The rows a module lists into the current list through the row routine of
// request 19: the five columns of each row, the lines made as needed, and
// the answers without a list and beyond the list's maximum.
#include <gtest/gtest.h>

#include <string>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "sql/sql_connection.h"
#include "sql/sql_list_rows.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

// Each test makes a built-in list the current list of the data session, has rows added to it by
// the code under test, and reads its cells back as text. The fixture puts the list into the value
// cell behind a variable reference and then names that reference as the current list, so the row
// routine finds the list without being handed it. Teardown takes the reference away before the
// base fixture is torn down.
class SessionListRows : public ParameterTextTest {
protected:
    // A built-in list of the columns as the current list.
    ListObject* MakeCurrentList(int16_t columns) {
        int16_t error = 0;
        ListObject* list = ListObject::NewList(error, nullptr);
        EXPECT_NE(list, nullptr);
        // Only the first entries are used, one for each column asked for. The loop does not check
        // the index, so a test may ask for five columns at most.
        const int32_t types[] = {TypeCharacter, TypeCharacter, TypeNumber, TypeInteger, TypeCharacter};
        for (int16_t i = 0; i < columns; ++i) {
            FieldType type;
            type.valueType = types[i];
            type.length = 100;
            int16_t n = 0;
            EXPECT_EQ(list->DefineColumn(n, nullptr, type), 0);
        }
        m_list.Init();
        m_list.SetAddress(Scope());
        m_list.m_group = 100;
        m_list.m_field = 231;
        ValueCell* cell = nullptr;
        CurrentDataSession()->GetValuePointer(m_list, cell, true);
        EXPECT_NE(cell, nullptr);
        cell->SetList(list, true);
        SetCurrentListReference(m_list);
        return list;
    }
    void TearDown() override {
        // A reset reference stands for no current list. The refusal with -1 below is expected only
        // while no list is current, so none may be left behind.
        VariableReference none;
        none.Reset();
        SetCurrentListReference(none);
        ParameterTextTest::TearDown();
    }
    // The cell is read as characters whatever the type of its column, so number and integer
    // columns can be compared with plain text.
    static std::string Text(ListObject* list, int32_t line, int16_t column) {
        FullValueCell value;
        list->GetCellValue(line, column, TypeCharacter, 0, value, false);
        String255 text;
        value.FormatText(text, false);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    VariableReference m_list;
};

TEST_F(SessionListRows, EveryRowFillsItsLineColumnByColumn) {
    test_support::ResourceLibraryScope texts;
    ListObject* list = MakeCurrentList(5);
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    fake.Attach(connection, true);
    fake.script->listRowCount = 3;
    int16_t error = 0;
    ASSERT_EQ(FillSqlListFromModule(connection, error), 0);
    EXPECT_EQ(fake.script->listRowAnswers[0], 0);
    ASSERT_EQ(list->LineCount(), 3);
    // The unsigned values lie above 2147483647, the largest signed 32-bit number, so 4000000001
    // would come out negative if it passed through a signed 32-bit value on its way into the
    // number column.
    struct Row {
        const char* text;
        const char* textNumber;
        const char* unsignedNumber;
        const char* signedNumber;
        const char* state;
    } rows[] = {{"row 1", "", "4000000001", "-1", "NOT NULL"},
                {"row 2", "NOT NULL", "4000000002", "-2", "NULL"},
                {"row 3", "", "4000000003", "-3", ""}};
    for (int32_t line = 1; line <= 3; ++line) {
        const Row& r = rows[line - 1];
        EXPECT_EQ(Text(list, line, 1), r.text) << line;
        EXPECT_EQ(Text(list, line, 2), r.textNumber) << line;
        EXPECT_EQ(Text(list, line, 3), r.unsignedNumber) << line;
        EXPECT_EQ(Text(list, line, 4), r.signedNumber) << line;
        EXPECT_EQ(Text(list, line, 5), r.state) << line;
    }
    // A module's failure is mapped and kept.
    fake.script->answers[SqlRequestEachRow] = -1;
    // The module's -1 comes back as error 1, and the connection keeps the same number.
    EXPECT_EQ(FillSqlListFromModule(connection, error), 1);
    EXPECT_EQ(connection.lastError, 1);
}

TEST_F(SessionListRows, RowsWithoutAListOrBeyondItsMaximumAreRefused) {
    SqlListRow row{"x", 0, 0, 0, -1};
    // No list has been made yet in this test, so the row has nowhere to go.
    EXPECT_EQ(SqlAddListRow(1, &row), -1);
    ListObject* list = MakeCurrentList(2);
    list->SetMaximumLineCount(2);
    EXPECT_EQ(SqlAddListRow(3, &row), -2);
    EXPECT_EQ(SqlAddListRow(2, &row), 0);
    EXPECT_EQ(list->LineCount(), 2);
    EXPECT_EQ(Text(list, 2, 1), "x");
}

} // namespace
