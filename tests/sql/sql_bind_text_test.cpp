// Statement text from compiled SQL text, in a method's scope: plain runs,
// name texts, calls and bind variables with the placeholder of each style,
// and the way from a variable into the statement and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_column_set.h"
#include "sql/sql_column_value.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_type_table.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

std::string ToText(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Each test gets one open session on a fake module. Building appends to the session's statement
// and bind list, so a test that wants a fresh result clears them first.
class StatementTextBinds : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so its outcome is asked
        // for here before the library's variables are touched.
        if (HasFatalFailure())
            return;
        // QUERY holds texts of up to a million characters.
        RecordDefinition* variables = Fields({"TOTAL", "QUERY", "CITYNAME"});
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 1000000;
        // Fields count from 1, so 2 is QUERY. The long-value test needs this length twice: its
        // largest text is just as long, and the bind variable has to declare at least that much.
        variables->SetFieldType(2, type);
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(variables);
        // The order matters: the layer runs first, opening then makes the session the current one,
        // and only after that is there a connection to put the fake module on.
        StartSqlLayer();
        ASSERT_EQ(OpenSqlSession(false, "BINDS", false), 0);
        session = SqlSessions().current;
        fake.Attach(*session->connection, true);
    }
    void TearDown() override {
        StopSqlLayer();
        ParameterTextTest::TearDown();
    }
    void SetText(const std::string& name, const std::string& text) {
        VariableReference reference;
        reference.Reset();
        ASSERT_NE(ResolveVariableName(Scope(), String255(name.c_str()), reference, 0, true), 0) << name;
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, true);
    }
    std::string GetText(const std::string& name) {
        VariableReference reference;
        reference.Reset();
        // ASSERT needs a function that returns nothing, so here a failed lookup is only recorded
        // and the read goes on.
        EXPECT_NE(ResolveVariableName(Scope(), String255(name.c_str()), reference, 0, true), 0) << name;
        FullValueCell value;
        GetVariableValue(reference, TypeCharacter, 0, value, true);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    // Puts one token element together: a kind byte, the data's length in two bytes with the high
    // one first, then the data. The ten bytes of ORDER BY 1 under kind 35 begin 35, 0, 10. Two
    // length bytes hold at most 65535.
    static Bytes Element(uint8_t kind, const Bytes& data) {
        Bytes element{kind, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size() & 255)};
        element.insert(element.end(), data.begin(), data.end());
        return element;
    }

    // Members are destroyed after TearDown has run, so the module is still there while the layer
    // stops.
    FakeSqlModule fake;
    SqlSession* session = nullptr;
};

TEST_F(StatementTextBinds, CompiledSqlTextBecomesStatementAndBindList) {
    Compiled compiled =
        Compile(SqlTextParameterKind, "SELECT NAME FROM T WHERE CITY = @[TOTAL] AND NAME LIKE 'a?'");
    ASSERT_EQ(compiled.error, 0);
    BuildSqlTextFromTokens(Scope(), compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()),
                           *session, true);
    EXPECT_EQ(session->statement, "SELECT NAME FROM T WHERE CITY = ? AND NAME LIKE 'a?'");
    // One bind, not two: the question mark inside the quotes is plain text. Positions in the list
    // count from 1.
    ASSERT_EQ(session->binds.Count(), 1);
    String255 name;
    GetVariableName(*session->binds.At(1), false, name, true);
    EXPECT_EQ(ToText(name), "TOTAL");
    // The flag puts a blank between the statement and more text.
    Bytes more = Element(35, B("ORDER BY 1"));
    // The first build passed the flag as well and got no leading blank, as the statement was still
    // empty.
    BuildSqlTextFromTokens(Scope(), more.data(), static_cast<int32_t>(more.size()), *session, true);
    EXPECT_EQ(session->statement, "SELECT NAME FROM T WHERE CITY = ? AND NAME LIKE 'a?' ORDER BY 1");
}

TEST_F(StatementTextBinds, EveryElementKindAddsItsText) {
    // 0: a name text whose value is SQL text again, its bind variable
    // included; 1: a call evaluated and left out; 33: a bind variable;
    // 35: plain text, a doubled opening bracket written once.
    SetText("QUERY", "CITY = @[CITYNAME]");
    Compiled name = Compile(0, "[QUERY]");
    ASSERT_EQ(name.error, 0);
    Compiled call = Compile(1, "len(TOTAL)");
    ASSERT_EQ(call.error, 0);
    Compiled bind = Compile(SqlTextParameterKind, "@[TOTAL]");
    ASSERT_EQ(bind.error, 0);
    // The name and the call are bare expressions and need an element header around them, while SQL
    // text compiles to whole elements, so the bind goes in as it is. Kind 99 is passed over by its
    // length and adds nothing.
    Bytes tokens = Join({Element(35, B("WHERE ")), Element(0, name.bytes), Element(1, call.bytes),
                         Element(35, B(" AND X = ")), bind.bytes, Element(35, B(" ")), Element(35, B("[[y]")),
                         Element(99, B("skip"))});
    BuildSqlTextFromTokens(Scope(), tokens.data(), static_cast<int32_t>(tokens.size()), *session, false);
    EXPECT_EQ(session->statement, "WHERE CITY = ? AND X = ? [y]");
    EXPECT_EQ(session->binds.Count(), 2);
    // A name text that is no SQL text goes in as it stands, its error kept.
    SetText("QUERY", "bad @[ text");
    session->statement.clear();
    // The temporary bytes live until the call has returned. The 3 is the element's header: the
    // kind and two length bytes.
    BuildSqlTextFromTokens(Scope(), Element(0, name.bytes).data(),
                           static_cast<int32_t>(name.bytes.size() + 3), *session, false);
    EXPECT_EQ(session->statement, "bad @[ text");
    EXPECT_NE(session->connection->lastError, 0);
}

// Direction 0 reads the variable's text into the statement and the bind list; direction 1 turns
// the statement back into text and stores it in the variable. A control byte in the placeholder
// picks the style: 1 numbers the variables, 2 and 3 write their names.
TEST_F(StatementTextBinds, BindVariablesCollectBothWaysInEveryStyle) {
    struct Case {
        const char* placeholder;
        const char* statement;
    } cases[] = {
        {"?", "SELECT * FROM T WHERE A = ? AND B = ? AND C LIKE 'a?'"},
        {":\x01", "SELECT * FROM T WHERE A = :1 AND B = :2 AND C LIKE 'a?'"},
        {":\x02", "SELECT * FROM T WHERE A = :TOTAL AND B = :CITYNAME AND C LIKE 'a?'"},
        {":\x03", "SELECT * FROM T WHERE A = :TOTAL AND B = :CITYNAME AND C LIKE 'a?'"},
    };
    std::string text = "SELECT * FROM T WHERE A = @[TOTAL] AND B = @[CITYNAME] AND C LIKE 'a?'";
    for (const Case& c : cases) {
        std::snprintf(fake.script->texts[3], sizeof fake.script->texts[3], "%s", c.placeholder);
        // The session holds a placeholder from the round before; emptied, it takes the one just
        // put into the script.
        session->placeholder.clear();
        SetText("QUERY", text);
        ASSERT_EQ(CollectSqlBindVariables(*session, "QUERY", 0, Scope()), 0);
        EXPECT_EQ(session->statement, c.statement) << c.placeholder;
        // Still 2 on the later rounds, so collecting starts the bind list afresh instead of adding
        // to it.
        EXPECT_EQ(session->binds.Count(), 2);
        // Emptied so that the text compared below can only have come from the statement.
        SetText("QUERY", "");
        ASSERT_EQ(CollectSqlBindVariables(*session, "QUERY", 1, Scope()), 0);
        // The quoted question mark has to survive this way too: taken for a placeholder, it would
        // ask for a third variable.
        EXPECT_EQ(GetText("QUERY"), text) << c.placeholder;
    }
    // Style 4: the library's name and a period before the name.
    std::snprintf(fake.script->texts[3], sizeof fake.script->texts[3], "%s", "@\x04");
    session->placeholder.clear();
    SetText("QUERY", "X = @[TOTAL]");
    ASSERT_EQ(CollectSqlBindVariables(*session, "QUERY", 0, Scope()), 0);
    String255 library;
    TestLibrary()->GetName(library);
    EXPECT_EQ(session->statement, "X = @" + ToText(library) + ".TOTAL");
    ASSERT_EQ(CollectSqlBindVariables(*session, "QUERY", 1, Scope()), 0);
    EXPECT_EQ(GetText("QUERY"), "X = @[TOTAL]");
    // An empty statement gives an empty text; a name that does not resolve
    // is 8732, set on the connection.
    session->statement.clear();
    ASSERT_EQ(CollectSqlBindVariables(*session, "QUERY", 1, Scope()), 0);
    EXPECT_EQ(GetText("QUERY"), "");
    EXPECT_EQ(CollectSqlBindVariables(*session, "NOSUCHNAME", 0, Scope()), SqlResultErrorSet);
    EXPECT_EQ(session->connection->lastError, ErrorSqlBindVariableName);
    EXPECT_EQ(CollectSqlBindVariables(*session, "", 1, Scope()), SqlResultErrorSet);
}

TEST_F(StatementTextBinds, LongBindValuesGoToTheModuleInPieces) {
    for (int32_t size : {40000, 1000000}) {
        std::string text(static_cast<size_t>(size), ' ');
        // 32767 is no multiple of 26, so the second piece begins with h instead of a, and a piece
        // lost or swapped changes the text.
        for (int32_t i = 0; i < size; ++i)
            text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
        SetText("QUERY", text);
        ASSERT_EQ(GetText("QUERY").size(), static_cast<size_t>(size));
        session->binds.Clear();
        session->statement.clear();
        Compiled bind = Compile(SqlTextParameterKind, "@[QUERY]");
        ASSERT_EQ(bind.error, 0);
        BuildSqlTextFromTokens(Scope(), bind.bytes.data(), static_cast<int32_t>(bind.bytes.size()), *session,
                               false);
        ASSERT_EQ(session->binds.Count(), 1);

        // Described from the variable: a character column of the table's
        // maximum, the value announced long.
        SqlColumnSetStore set;
        ASSERT_EQ(set.Make(1, 1, SqlSupplyLongBindValue), 0);
        SqlColumn& column = set.Column(0);
        VariableReference query;
        query.Reset();
        ASSERT_TRUE(session->binds.Get(1, query));
        SqlBindVariable variable = SqlBindVariableOf(query);
        query.Clear();
        EXPECT_EQ(variable.type, TypeCharacter);
        EXPECT_GE(variable.declaredLength, size);
        EXPECT_EQ(variable.name, "QUERY");
        const SqlTypeTable& table = session->connection->typeTable;
        // The supplier is handed only the column, so the bind number 1 given here is what leads it
        // to the value in the session's list.
        ASSERT_EQ(DescribeSqlBind(column, variable, table, 1, set), 0);
        EXPECT_EQ(column.width, 32767);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), size, 0);
        ASSERT_EQ(StoreSqlBindValue(set, column, value, table, 0), 0);
        EXPECT_EQ(column.longLengths[0], 32767);
        EXPECT_EQ(column.lengths[0], size);

        // Piece by piece as a module asks for them.
        std::string gathered;
        std::vector<char> buffer(32767);
        int32_t calls = 0;
        for (;;) {
            // The length goes in as the room in the buffer and comes back as the bytes written; a
            // piece shorter than the room ends the value. 40000 comes as 32767 and 7233, in 2
            // calls; 1000000 as 30 full pieces and 16990, in 31.
            int32_t length = static_cast<int32_t>(buffer.size());
            ASSERT_EQ(set.Set().supplier(buffer.data(), &length, &column), 0);
            ++calls;
            gathered.append(buffer.data(), static_cast<size_t>(length));
            if (length < static_cast<int32_t>(buffer.size()))
                break;
        }
        EXPECT_TRUE(gathered == text) << size;
        EXPECT_EQ(calls, size / 32767 + 1);
        EXPECT_EQ(column.allSent, 1);
        int32_t length = 10;
        set.Set().supplier(buffer.data(), &length, &column);
        EXPECT_EQ(length, 0);

        // The same value read back as a long value through the supplier.
        column.allSent = 0;
        column.valueType = TypeCharacter;
        column.moduleType = SqlTypeCharacters;
        column.longLengths[0] = size;
        FullValueCell cell;
        ASSERT_EQ(SqlColumnToValueCell(column, cell, nullptr, *session, 0, false, 1, SqlSupplyLongBindValue),
                  0);
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        cell.GetText(bytes, count, false);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)) == text);
    }
    // A column whose bind number the session lacks gets nothing.
    SqlColumn none{};
    // The list holds one variable, so there is no bind 7. The call still returns 0 and tells it by
    // the length alone.
    none.bindNumber = 7;
    char buffer[8];
    int32_t length = 8;
    EXPECT_EQ(SqlSupplyLongBindValue(buffer, &length, &none), 0);
    EXPECT_EQ(length, 0);
}

} // namespace
