// The session services of windows, fields and reports on an SQLite database
// in a temporary folder: a statement text run on a session that is not the
// current one, its rows into bound fields until none is left, the tables
// and a table's columns listed, the session names for a combo box, and the
// query document's check of its session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/host/combo_lines.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "method/method_services.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                            : std::string();
}

class SessionServices : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        char folder[] = "/tmp/zerva_services_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        StartSqlLayer();
    }
    void TearDown() override {
        StopSqlLayer();
        std::system(("rm -rf '" + m_folder + "'").c_str());
        ParameterTextTest::TearDown();
    }
    // A session on the SQLite module, logged on to a file of the folder.
    SqlSession* Connect(const std::string& name) {
        EXPECT_EQ(OpenSqlSession(false, name, false), 0);
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_SQL_MODULE_FOLDER};
        EXPECT_EQ(StartSqlSessionIn(*session->connection, "", &folders), 0);
        session->connection->SetDataSourceName(m_folder + "/" + name + ".db");
        session->MakeCurrent(true);
        EXPECT_EQ(ReconnectSqlSession(SqlReconnectLogOn), 0);
        SqlSessions().active = nullptr;
        SqlSessions().activeConnection = nullptr;
        return session;
    }
    static std::vector<std::string> Column(SqlSession& session, int16_t column) {
        std::vector<std::string> values;
        ListHandle& list = *session.resultList;
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            FullValueCell cell;
            list.GetCellValue(line, column, TypeCharacter, 0, cell, false);
            values.push_back(TextOf(cell));
        }
        return values;
    }
    static SqlBoundField Bound(int16_t field) {
        SqlBoundField bound;
        bound.group = OrdersClass;
        bound.field = field;
        bound.valueType = TypeCharacter;
        bound.length = 100;
        return bound;
    }
    VariableReference Field(const char* name) {
        VariableReference reference;
        reference.Reset();
        EXPECT_NE(ResolveVariableName(Scope(), String255(name), reference, 0, true), 0) << name;
        return reference;
    }

    // A calculation in the method's scope, worked out as a method does.
    std::string Calculated(const std::string& text) {
        Compiled compiled = Compile(1, text);
        EXPECT_EQ(compiled.error, 0) << text;
        FullValueCell out;
        EvaluateParameter(CurrentDataSession(), Scope(), 1, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), TypeCharacter, 0, out);
        return TextOf(out);
    }
    std::string Read(VariableReference& reference) {
        FullValueCell out;
        GetVariableValue(reference, TypeCharacter, 0, out, false);
        return TextOf(out);
    }

    std::string m_folder;
};

// The program's character table for a test's time: "q" shown as "z".
class QuizTable {
public:
    QuizTable() {
        m_saved.CopyFrom(StoredToWindowsTable());
        uint8_t map[256];
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<uint8_t>(c);
        map[static_cast<uint8_t>('q')] = 'z';
        StoredToWindowsTable().SetTable(1, map);
    }
    ~QuizTable() { StoredToWindowsTable().CopyFrom(m_saved); }
    QuizTable(const QuizTable&) = delete;
    QuizTable& operator=(const QuizTable&) = delete;

private:
    CharacterTable m_saved;
};

TEST_F(SessionServices, RowsOfATextComeIntoBoundFields) {
    SqlSession* data = Connect("DATA");
    SqlSession* other = Connect("OTHER");
    ASSERT_EQ(ExecuteSqlSessionText(*data, "CREATE TABLE people (name TEXT, city TEXT)"), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "INSERT INTO people VALUES ('Ann', 'Oslo'), ('Bo', 'Rome')"), 0);
    // The session it ran on was entered and left: the current one is as it
    // was.
    EXPECT_EQ(SqlSessions().current, other);

    std::vector<SqlBoundField> fields;
    fields.push_back(Bound(1));
    fields.push_back(Bound(2));
    ASSERT_EQ(BindSqlSessionFields(*data, std::move(fields)), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "SELECT name, city FROM people ORDER BY name"), 0);
    VariableReference name = Field("NAME"), city = Field("CITY"), total = Field("TOTAL");
    std::vector<std::string> rows;
    while (FetchSqlSessionBoundCells(*data) == 0) {
        FullValueCell a, b;
        ASSERT_TRUE(GetSqlBoundColumnValue(*data, name, TypeCharacter, 0, a));
        ASSERT_TRUE(GetSqlBoundColumnValue(*data, city, TypeCharacter, 0, b));
        rows.push_back(TextOf(a) + "/" + TextOf(b));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Ann/Oslo", "Bo/Rome"}));
    EXPECT_EQ(FetchSqlSessionBoundCells(*data), SqlNoRowLeft);
    EXPECT_EQ(SqlSessions().current, other);

    // A field bound to no column is left to the data context.
    FullValueCell value;
    EXPECT_FALSE(GetSqlBoundColumnValue(*data, total, TypeCharacter, 0, value));
    value.SetData(TypeCharacter, "Cy", 2, 0);
    EXPECT_FALSE(SetSqlBoundColumnValue(*data, total, value));
    EXPECT_TRUE(SetSqlBoundColumnValue(*data, city, value));
    FullValueCell back;
    EXPECT_TRUE(GetSqlBoundColumnValue(*data, city, TypeCharacter, 0, back));
    EXPECT_EQ(TextOf(back), "Cy");
    // Rows and lists read the bound column through the rows' service.
    FullValueCell read;
    EXPECT_TRUE(RowServices().references.boundColumnValue(&city, TypeCharacter, 0, read));
    EXPECT_EQ(TextOf(read), "Cy");
    EXPECT_FALSE(RowServices().references.boundColumnValue(&total, TypeCharacter, 0, read));
    UnbindSqlSessionFields(*data);
    EXPECT_FALSE(GetSqlBoundColumnValue(*data, city, TypeCharacter, 0, back));
    EXPECT_FALSE(RowServices().references.boundColumnValue(&city, TypeCharacter, 0, read));
    name.Clear();
    city.Clear();
    total.Clear();

    // A session not connected touches nothing.
    data->connection->connected = false;
    EXPECT_EQ(ExecuteSqlSessionText(*data, "SELECT 1"), 1);
    EXPECT_EQ(ListSqlSessionTables(*data, false), 1);
}

// A text run on a session may close it (the close keyword): the run ends
// there, the session that was current before is current again, and the
// session that was active before the run is active again only while it is
// open.
TEST_F(SessionServices, ATextThatClosesItsSessionEndsTheRun) {
    SqlSession* data = Connect("DATA");
    SqlSession* other = Connect("OTHER");
    ASSERT_EQ(SqlSessions().current, other);
    EXPECT_EQ(ExecuteSqlSessionText(*data, "<CLOSE>"), 0);
    EXPECT_EQ(FindSqlSessionByName("DATA"), nullptr);
    EXPECT_EQ(SqlSessions().current, other);
    EXPECT_EQ(SqlSessions().active, nullptr);
    // The session active while its own text closes it.
    other->MakeCurrent(true);
    ASSERT_EQ(SqlSessions().active, other);
    EXPECT_EQ(ExecuteSqlSessionText(*other, "<CLOSE>"), 0);
    EXPECT_EQ(SqlSessions().newest, nullptr);
    EXPECT_EQ(SqlSessions().active, nullptr);
    EXPECT_EQ(SqlSessions().activeConnection, nullptr);
}

// While a session binds a field, every read of the field through the data
// context (a calculation, a variable read) answers the session's value of
// the column; the record buffer's own value is untouched and answers again
// once the fields are unbound.
TEST_F(SessionServices, BoundFieldsAnswerTheDataContextsReads) {
    SqlSession* data = Connect("DATA");
    ASSERT_EQ(ExecuteSqlSessionText(*data, "CREATE TABLE people (name TEXT, city TEXT, age INTEGER)"), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "INSERT INTO people VALUES ('Ann', 'Oslo', 41), ('Bo', 'Rome', 7)"),
              0);
    // Orders is held in memory: its buffer keeps what is set.
    ASSERT_EQ(SetFileClassMode(TestLibrary(), OrdersClass, StorageModeMemory), 0);
    VariableReference name = Field("NAME"), city = Field("CITY");
    FullValueCell here;
    here.SetData(TypeCharacter, "Here", 4, 0);
    SetVariableValue(city, here, false);
    ASSERT_EQ(Read(city), "Here");

    std::vector<SqlBoundField> fields;
    fields.push_back(Bound(1));
    SqlBoundField age = Bound(2);
    age.valueType = TypeNumber;
    age.length = 0;
    fields.push_back(std::move(age));
    ASSERT_EQ(BindSqlSessionFields(*data, std::move(fields)), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "SELECT name, age FROM people ORDER BY name"), 0);
    std::vector<std::string> rows;
    while (FetchSqlSessionBoundCells(*data) == 0)
        rows.push_back(Calculated("con(NAME;'/';CITY)") + " " + Read(name));
    // CITY is bound to the number column: read as text, it is the number.
    EXPECT_EQ(rows, (std::vector<std::string>{"Ann/41 Ann", "Bo/7 Bo"}));

    // Through the program's character table, as the session's own read.
    fields.clear();
    fields.push_back(Bound(1));
    ASSERT_EQ(BindSqlSessionFields(*data, std::move(fields)), 0);
    FullValueCell typed;
    typed.SetData(TypeCharacter, "quiz", 4, 0);
    ASSERT_TRUE(SetSqlBoundColumnValue(*data, name, typed));
    {
        QuizTable table;
        EXPECT_EQ(Read(name), "zuiz");
        EXPECT_EQ(Calculated("NAME"), "zuiz");
        FullValueCell direct;
        ASSERT_TRUE(GetSqlBoundColumnValue(*data, name, TypeCharacter, 0, direct));
        EXPECT_EQ(TextOf(direct), "zuiz");
    }

    UnbindSqlSessionFields(*data);
    EXPECT_EQ(Read(city), "Here");
    EXPECT_EQ(Calculated("CITY"), "Here");
    name.Clear();
    city.Clear();
}

// A text run on a session reaches the statement through the program's
// character table: what the table shows as "z" is stored.
TEST_F(SessionServices, ATextRunOnASessionIsTranslatedFirst) {
    SqlSession* data = Connect("DATA");
    ASSERT_EQ(ExecuteSqlSessionText(*data, "CREATE TABLE words (word TEXT)"), 0);
    {
        QuizTable table;
        ASSERT_EQ(ExecuteSqlSessionText(*data, "INSERT INTO words VALUES ('quiz')"), 0);
    }
    std::vector<SqlBoundField> fields;
    fields.push_back(Bound(1));
    ASSERT_EQ(BindSqlSessionFields(*data, std::move(fields)), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "SELECT word FROM words WHERE word = 'zuiz'"), 0);
    ASSERT_EQ(FetchSqlSessionBoundCells(*data), 0);
    VariableReference name = Field("NAME");
    EXPECT_EQ(Read(name), "zuiz");
    EXPECT_EQ(FetchSqlSessionBoundCells(*data), SqlNoRowLeft);
    name.Clear();
}

// Bound fields take the column slots the module is shown for their time:
// the statement's slots and their variables wait and come back when the
// fields are unbound.
TEST_F(SessionServices, BoundFieldsLendTheirSlotsForTheirTime) {
    SqlSession* data = Connect("DATA");
    VariableReference total = Field("TOTAL");
    BindSqlColumn(*data, total);
    total.Clear();
    ASSERT_EQ(data->columnSlots->count, 1);
    const SqlColumnSlot statementSlot = data->columnSlots->slots[0];
    std::vector<SqlBoundField> fields;
    fields.push_back(Bound(1));
    SqlBoundField number = Bound(2);
    number.valueType = TypeNumber;
    number.subtype = 2;
    number.length = 0;
    fields.push_back(std::move(number));
    ASSERT_EQ(BindSqlSessionFields(*data, std::move(fields)), 0);
    ASSERT_EQ(data->columnSlots->count, 2);
    EXPECT_EQ(data->columnSlots->slots[0].valueType, TypeCharacter);
    EXPECT_EQ(data->columnSlots->slots[0].length, 100);
    EXPECT_EQ(data->columnSlots->slots[1].valueType, TypeNumber);
    EXPECT_EQ(data->columnSlots->slots[1].subtype, 2);
    EXPECT_EQ(data->slotVariables.Count(), 0);
    UnbindSqlSessionFields(*data);
    ASSERT_EQ(data->columnSlots->count, 1);
    EXPECT_EQ(data->columnSlots->slots[0].valueType, statementSlot.valueType);
    EXPECT_EQ(data->columnSlots->slots[0].length, statementSlot.length);
    EXPECT_EQ(data->slotVariables.Count(), 1);
}

TEST_F(SessionServices, TablesAndColumnsAreListed) {
    SqlSession* data = Connect("DATA");
    ASSERT_EQ(ExecuteSqlSessionText(*data, "CREATE TABLE people (name VARCHAR(30), born DATE)"), 0);
    ASSERT_EQ(ExecuteSqlSessionText(*data, "CREATE TABLE towns (name TEXT)"), 0);
    ASSERT_EQ(ListSqlSessionTables(*data, false), 0);
    EXPECT_EQ(Column(*data, 1), (std::vector<std::string>{"people", "towns"}));
    ASSERT_EQ(ListSqlSessionColumns(*data, "people", false), 0);
    EXPECT_EQ(data->resultList->ColumnCount(), 7);
    EXPECT_EQ(Column(*data, 1), (std::vector<std::string>{"name", "born"}));
}

TEST_F(SessionServices, SessionNamesFillACombo) {
    ASSERT_EQ(OpenSqlSession(false, "FIRST", false), 0);
    ASSERT_EQ(OpenSqlSession(false, "SECOND", false), 0);
    ASSERT_EQ(OpenSqlSession(false, "THIRD", false), 0);
    const std::string name = "SECOND";
    FillSessionNameCombo(nullptr, &name);
    EXPECT_EQ(RecordedComboLines().text, "THIRD+SECOND+FIRST+");
    EXPECT_EQ(RecordedComboLines().selected, "SECOND");
}

// The message a check showed.
std::string shownMessage;

struct Document : SqlSessionDocument {
    std::string name;
    std::string SessionName() const override { return name; }
};

TEST_F(SessionServices, AQueryDocumentChecksItsSession) {
    auto saved = UserDialogs().messageBox.Installation();
    UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t, const CountedString* insert) {
        shownMessage.assign(reinterpret_cast<const char*>(insert->Text()), insert->Length());
        return false;
    };
    Document document;
    document.name = "NONE";
    EXPECT_FALSE(CheckSqlDocumentSession(document));
    EXPECT_EQ(shownMessage, "There is no SQL session named NONE.");
    ASSERT_EQ(OpenSqlSession(false, "IDLE", false), 0);
    document.name = "IDLE";
    EXPECT_FALSE(CheckSqlDocumentSession(document));
    EXPECT_EQ(shownMessage, "The SQL session IDLE is not connected.");
    Connect("READY");
    document.name = "READY";
    shownMessage.clear();
    EXPECT_TRUE(CheckSqlDocumentSession(document));
    EXPECT_EQ(shownMessage, "");
    UserDialogs().messageBox = saved;
}

} // namespace
