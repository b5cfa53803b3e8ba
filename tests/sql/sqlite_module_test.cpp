// The SQLite access module through the program's own path, on a database
// in a temporary folder: values both ways, bind markers and numbered
// placeholders beside literals holding "?", the listings, commit and roll
// back in commit mode 0, the server's error in the information record and
// two sessions on one connection.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_class_definition.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/sql/character_table_files.h"
#include "tests/sql/sqlite_session_fixture.h"

using namespace parameter_text_test;
using namespace sql_module_test;

namespace {

// Statements run on a real SQLite database file and their effects are read back through the same
// session layer. A typical path sets variables, runs a statement with those names as binds,
// fetches a row with Next into variables or all rows with Rows, and compares. Statements go to the
// current session, so opening or switching a session redirects what follows. The later tests send
// the fetched rows elsewhere: into lists, into the fields of a file class and into a text file.
class SqliteModule : public SqliteSessionTest {
protected:
    SqliteModule() : SqliteSessionTest("/tmp/zerva_sqlite_XXXXXX") {}
    std::vector<std::string> Rows() { return ModuleSessionTest::Rows(1000); }
};

TEST_F(SqliteModule, ValuesGoBothWays) {
    // The text is 1,048,576 characters long. Each seventh one is replaced by a letter that depends
    // on its position (0 gives 'a', 7 gives 'h', 14 gives 'o'), so a lost or misplaced piece shows
    // in the comparison.
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    // Since 13 is odd, each run of 256 bytes holds all byte values, zero included (the first are
    // 5, 18, 31). Handling the blob as zero-terminated text would cut it short.
    std::string blob(1 << 20, 0);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>((i * 13 + 5) & 255);
    DateTime day{};
    day.year = 2026, day.month = 12, day.day = 20, day.hasDate = 1;
    // The copy is taken while day has only its date part; the time flags are then set on stamp
    // alone, so day stays a pure date.
    DateTime stamp = day;
    stamp.hour = 4, stamp.minute = 30, stamp.second = 15, stamp.hasTime = 1, stamp.hasSeconds = 1;
    struct Case {
        const char* name;
        const char* declared;
        const char* variable;
        std::function<void(ValueCell&)> set;
        std::function<void(FullValueCell&)> check;
    } cases[] = {
        {"null", "TEXT", "VTEXT", [](ValueCell& v) { v.SetNullOfType(TypeCharacter, 0); },
         [](FullValueCell& v) { EXPECT_TRUE(v.IsNull()); }},
        {"empty", "TEXT", "VTEXT", [](ValueCell& v) { v.SetData(TypeCharacter, "", 0, 0); },
         [](FullValueCell& v) {
             // An empty text must stay distinct from null; the text comparison alone might not
             // tell them apart.
             EXPECT_FALSE(v.IsNull());
             EXPECT_EQ(TextOf(v), "");
         }},
        {"zero", "INTEGER", "VINT", [](ValueCell& v) { v.SetInteger(0); },
         [](FullValueCell& v) { EXPECT_EQ(v.GetInteger(), 0); }},
        {"minus one", "INTEGER", "VINT", [](ValueCell& v) { v.SetInteger(-1); },
         [](FullValueCell& v) { EXPECT_EQ(v.GetInteger(), -1); }},
        {"2^31", "BIGINT", "VNUM", [](ValueCell& v) { v.SetNumber(2147483648.0, 0); },
         [](FullValueCell& v) {
             // 2147483648 is one above the largest signed 32-bit integer, so it is fetched as a
             // number and read as a double, which holds it exactly.
             double n = 0;
             int16_t d = 0;
             bool ok = true;
             v.GetNumber(n, d, ok);
             EXPECT_EQ(n, 2147483648.0);
         }},
        {"1e300", "REAL", "VNUM", [](ValueCell& v) { v.SetNumber(1e300, 24); },
         [](FullValueCell& v) {
             double n = 0;
             int16_t d = 0;
             bool ok = true;
             v.GetNumber(n, d, ok);
             EXPECT_EQ(n, 1e300);
         }},
        {"date", "DATE", "VDATE", [&](ValueCell& v) { v.SetDateTime(day, 1); },
         [&](FullValueCell& v) {
             DateTime d;
             bool ok = true;
             v.GetDateTime(d, 1, ok);
             EXPECT_EQ(d.year, 2026);
             EXPECT_EQ(d.month, 12);
             EXPECT_EQ(d.day, 20);
         }},
        {"date and time", "DATETIME", "VSTAMP", [&](ValueCell& v) { v.SetDateTime(stamp, 4); },
         [&](FullValueCell& v) {
             DateTime d;
             bool ok = true;
             v.GetDateTime(d, 4, ok);
             EXPECT_EQ(d.day, 20);
             EXPECT_EQ(d.hour, 4);
             EXPECT_EQ(d.minute, 30);
             EXPECT_EQ(d.second, 15);
         }},
        {"true", "BOOLEAN", "VBOOL", [](ValueCell& v) { v.SetBoolean(2, 0); },
         [](FullValueCell& v) {
             // Booleans are coded 2 for true and 1 for false, in SetBoolean as well as in
             // GetBoolean.
             bool ok = true;
             EXPECT_EQ(v.GetBoolean(ok), 2);
         }},
        {"false", "BOOLEAN", "VBOOL", [](ValueCell& v) { v.SetBoolean(1, 0); },
         [](FullValueCell& v) {
             bool ok = true;
             EXPECT_EQ(v.GetBoolean(ok), 1);
         }},
        {"long text", "TEXT", "VTEXT",
         [&](ValueCell& v) { v.SetData(TypeCharacter, big.data(), static_cast<int32_t>(big.size()), 0); },
         [&](FullValueCell& v) { EXPECT_TRUE(TextOf(v) == big); }},
        {"long blob", "BLOB", "VBIN",
         [&](ValueCell& v) { v.SetData(TypeBinary, blob.data(), static_cast<int32_t>(blob.size()), 0); },
         [&](FullValueCell& v) { EXPECT_TRUE(TextOf(v) == blob); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is made anew for each case because the column's declared type changes. IF
        // EXISTS covers the first pass, when there is no table yet.
        ASSERT_EQ(Run("DROP TABLE IF EXISTS v"), 0);
        ASSERT_EQ(Run(std::string("CREATE TABLE v (x ") + c.declared + ")"), 0);
        FullValueCell in;
        c.set(in);
        Set(c.variable, in);
        ASSERT_EQ(Run("INSERT INTO v VALUES (?1)", {c.variable}), 0);
        // The variable is overwritten with a character null between insert and fetch, so a value
        // left over from the insert cannot pass for the fetched one.
        FullValueCell other;
        other.SetNullOfType(TypeCharacter, 0);
        Set(c.variable, other);
        ASSERT_EQ(Run("SELECT x FROM v"), 0);
        ASSERT_EQ(Next({c.variable}), 0);
        FullValueCell out;
        Get(c.variable, out);
        c.check(out);
        // Each case stores a single row, so the second fetch must report the end of the rows,
        // which Next does with 1.
        EXPECT_EQ(Next({c.variable}), 1);
    }
    // A value beyond 32 bits in an INTEGER column is refused, never wrapped.
    ASSERT_EQ(Run("DELETE FROM v"), 0);
    // v is still the table of the last case, whose BLOB column stores the integer unconverted.
    // 4294967297 is 2^32 + 1; cut to 32 bits it would become 1.
    ASSERT_EQ(Run("INSERT INTO v VALUES (4294967297)"), 0);
    // An expression has no declared column type in SQLite, unlike a plain column. Here the full
    // value must arrive in a number variable.
    ASSERT_EQ(Run("SELECT CAST(x AS INTEGER) AS n FROM v"), 0);
    ASSERT_EQ(Next({"VNUM"}), 0);
    FullValueCell wide;
    Get("VNUM", wide);
    double n = 0;
    int16_t d = 0;
    bool ok = true;
    wide.GetNumber(n, d, ok);
    EXPECT_EQ(n, 4294967297.0);
    ASSERT_EQ(Run("DROP TABLE v"), 0);
    // Now the column itself is declared INTEGER, which is what makes the same value too large for
    // the fetch.
    ASSERT_EQ(Run("CREATE TABLE v (x INTEGER)"), 0);
    ASSERT_EQ(Run("INSERT INTO v VALUES (4294967297)"), 0);
    ASSERT_EQ(Run("SELECT x FROM v"), 0);
    // A row does exist, so this 1 reports the refused value and not the end of the rows.
    EXPECT_EQ(Next({"VINT"}), 1);
}

TEST_F(SqliteModule, MarkersAndNumberedPlaceholdersBesideLiterals) {
    ASSERT_EQ(Run("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"), 0);
    FullValueCell value;
    // Pasted into the statement, this text would close the literal and drop the table. It comes
    // back unchanged only if it travels as a bound value. The length 21 counts each character,
    // quote and dashes included.
    value.SetData(TypeCharacter, "x'); DROP TABLE t; --", 21, 0);
    Set("VTEXT", value);
    value.SetData(TypeCharacter, "two", 3, 0);
    Set("VNAME", value);
    // Bind 1 as a marker, bind 2 as "?2", and a literal holding "?" and
    // something that looks like a marker's start.
    ASSERT_EQ(Run("INSERT INTO t VALUES (" + Marker(1) + ", ?2, 'what? @[x]')", {"VTEXT", "VNAME"}), 0);
    // Joining the three columns with '|' shows in one text that both binds and the literal landed
    // in their own columns.
    ASSERT_EQ(Run("SELECT a || '|' || b || '|' || c FROM t"), 0);
    EXPECT_EQ(Rows(), std::vector<std::string>{"x'); DROP TABLE t; --|two|what? @[x]"});
    // Bind 300 of a statement with 300 binds reaches its place.
    std::string text = "SELECT ";
    // The statement reads SELECT ?1, ?2 and so on to ?299, then a marker for 300. That number is
    // above 255, so it does not fit in a single byte of the marker.
    std::vector<std::string> names;
    for (int32_t n = 1; n <= 300; ++n)
        text += (n > 1 ? ", " : "") + (n == 300 ? Marker(300) : "?" + std::to_string(n));
    SqlSession& session = Session();
    // The session is filled by hand here: the old statement is reset first, then the text is set,
    // then the binds are added in order from 1 to 300. Only the last bind refers to VNAME.
    ResetSqlStatement(session);
    session.statement = text;
    for (int32_t n = 1; n <= 300; ++n) {
        VariableReference reference = Resolve(n == 300 ? "VNAME" : "VTEXT");
        session.binds.Add(reference);
        reference.Clear();
    }
    ASSERT_EQ(SendSqlStatement(session), 0);
    SqlColumnSet* result = nullptr;
    ASSERT_EQ(DescribeSqlResult(session), 0);
    // The result set is read only after DescribeSqlResult has succeeded; its columns match the 300
    // expressions one to one.
    result = session.resultSet;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->columnCount, 300);
    // The table still exists with its single row, so neither the bound text nor the large SELECT
    // changed it.
    ASSERT_EQ(Run("SELECT count(*) FROM t"), 0);
    EXPECT_EQ(Rows(), std::vector<std::string>{"1"});
}

TEST_F(SqliteModule, ListingsOfTablesColumnsIndexesAndViews) {
    ASSERT_EQ(Run("CREATE TABLE people (id INTEGER NOT NULL, name VARCHAR(40), born DATE, photo BLOB)"), 0);
    ASSERT_EQ(Run("CREATE TABLE places (id INTEGER)"), 0);
    ASSERT_EQ(Run("CREATE UNIQUE INDEX people_id ON people (id)"), 0);
    ASSERT_EQ(Run("CREATE INDEX people_name ON people (name)"), 0);
    ASSERT_EQ(Run("CREATE VIEW names AS SELECT name FROM people"), 0);
    SqlConnection& connection = *Session().connection;
    // Resets the current session's statements, lets the module start a listing for the given
    // request, and collects its rows like those of a SELECT.
    auto listing = [&](int32_t request, SqlWord argument) {
        ResetSqlSessionStatements(SqlScopeCurrent);
        EXPECT_EQ(connection.CallModule(request, argument), 0) << request;
        return Rows();
    };
    // Despite their names, SqlRequestCommand lists the tables here and SqlRequestSavepoint the
    // views. The view must not appear among the tables.
    EXPECT_EQ(listing(SqlRequestCommand, 0), (std::vector<std::string>{"people", "places"}));
    EXPECT_EQ(listing(SqlRequestSavepoint, 0), std::vector<std::string>{"names"});
    // Kind 0 ("/U") the unique indexes, 1 ("/N") the others, 2 ("/A") all.
    int16_t kind = 0;
    // The record holds the address of kind, not its value, so assigning kind below changes the
    // next request without building a new record.
    SqlTextKindRecord unique{"people", &kind};
    EXPECT_EQ(listing(SqlRequestTextKind, reinterpret_cast<SqlWord>(&unique)),
              std::vector<std::string>{"people_id"});
    kind = 1;
    EXPECT_EQ(listing(SqlRequestTextKind, reinterpret_cast<SqlWord>(&unique)),
              std::vector<std::string>{"people_name"});
    kind = 2;
    EXPECT_EQ(listing(SqlRequestTextKind, reinterpret_cast<SqlWord>(&unique)),
              (std::vector<std::string>{"people_id", "people_name"}));
    // The columns: seven description columns, types named by the type
    // name texts.
    ResetSqlSessionStatements(SqlScopeCurrent);
    // This request takes the table name itself as its argument, passed as a pointer in a word.
    ASSERT_EQ(connection.CallModule(SqlRequestCommandText, reinterpret_cast<SqlWord>("people")), 0);
    ListHandle list;
    ASSERT_EQ(list.ResetList(1), 0);
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 40;
    // The seven columns are defined as character before the fetch, so each part of a description
    // can be read as text, lengths included.
    for (int16_t c = 1; c <= 7; ++c)
        list.DefineColumn(c, type);
    list.SetMaximumLineCount(100);
    ASSERT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeList, &list, false, 0), 0);
    // One line for each column of people, in the order in which the table declares them.
    ASSERT_EQ(list.LineCount(), 4);
    auto cell = [&](int32_t line, int16_t column) {
        FullValueCell value;
        list.GetCellValue(line, column, TypeCharacter, 0, value, false);
        return TextOf(value);
    };
    EXPECT_EQ(cell(1, 1), "id");
    EXPECT_EQ(cell(1, 5), "NOT NULL");
    EXPECT_EQ(cell(2, 3), "40");
    int32_t expected[] = {TypeNumber, TypeCharacter, TypeDateTime, TypeBinary};
    for (int32_t line = 1; line <= 4; ++line) {
        FieldType field;
        // A result other than 0 means the type name was recognised. Each name the module gives
        // must map back to a field type, or a class could not be built from the listing.
        EXPECT_NE(FieldTypeFromTypeName(cell(line, 2), field), 0) << cell(line, 2);
        EXPECT_EQ(field.valueType, expected[line - 1]) << cell(line, 2);
    }
    list.DestroyList();
}

TEST_F(SqliteModule, CommitAndRollBackInCommitModeZero) {
    ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)"), 0);
    SqlConnection& connection = *Session().connection;
    // With mode 0 an insert stays pending until a commit or roll back request. Row 1 is committed
    // and row 2 rolled back, so only 1 remains.
    ASSERT_EQ(connection.CallModule(SqlRequestCommitMode, 0), 0);
    ASSERT_EQ(Run("INSERT INTO t VALUES (1)"), 0);
    ASSERT_EQ(connection.CallModule(SqlRequestCommit, 0), 0);
    ASSERT_EQ(Run("INSERT INTO t VALUES (2)"), 0);
    ASSERT_EQ(connection.CallModule(SqlRequestRollback, 0), 0);
    ASSERT_EQ(Run("SELECT a FROM t ORDER BY a"), 0);
    EXPECT_EQ(Rows(), std::vector<std::string>{"1"});
    // Another connection to the file sees only what was committed.
    ASSERT_EQ(Run("INSERT INTO t VALUES (3)"), 0);
    sqlite3* db = nullptr;
    // This opens the fixture's database file directly with the SQLite library, past the session
    // layer, so it cannot see the session's pending insert.
    ASSERT_EQ(sqlite3_open((m_folder + "/test.db").c_str(), &db), SQLITE_OK);
    auto count = [db] {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr);
        // If no row comes back the count is -1, which cannot be mistaken for a real number of
        // rows.
        int n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        // Finalizing ends the read, so the next call sees the newest committed state, and
        // sqlite3_close is not held up by an open statement.
        sqlite3_finalize(statement);
        return n;
    };
    EXPECT_EQ(count(), 1);
    // Switching to mode 1 also commits what is pending: the other connection's count goes from 1
    // to 2 with no commit request in between.
    ASSERT_EQ(connection.CallModule(SqlRequestCommitMode, 1), 0);
    EXPECT_EQ(count(), 2);
    sqlite3_close(db);
}

TEST_F(SqliteModule, ServerErrorStandsInTheInformationRecord) {
    EXPECT_EQ(Run("SELECT * FROM nowhere"), 1);
    SqlSessionAttribute text;
    // Attribute 132 holds the message. The text is searched, not compared whole, so the module may
    // put other words around the server's own.
    ASSERT_EQ(GetSqlSessionAttribute(132, text), 0);
    EXPECT_NE(text.text.find("no such table: nowhere"), std::string::npos) << text.text;
}

// The session's outgoing table changes the statement text, not its bind
// markers nor the bound values; the incoming table changes every fetched
// text; without tables text passes as it is.
TEST_F(SqliteModule, CharacterTablesTranslateStatementTextAndFetchedText) {
    std::string folder = SqlCharacterTableFolder();
    // Out: 'x' becomes 'y', and byte 1 (the number of bind marker 1)
    // would become 2. In: 'y' becomes 'z'.
    std::array<uint8_t, 256> out = IdentityCharacterMap(), in = IdentityCharacterMap();
    out['x'] = 'y';
    out[1] = 2;
    in['y'] = 'z';
    // The two files share the name given to LoadSqlCharacterTables and differ in their endings,
    // .out for outgoing and .in for incoming text.
    ASSERT_TRUE(WriteCharacterTableFile(folder + "sqlitetest.out", out));
    ASSERT_TRUE(WriteCharacterTableFile(folder + "sqlitetest.in", in));
    // The load returns false on success.
    ASSERT_FALSE(LoadSqlCharacterTables(Session(), "sqlitetest"));
    // The files can go at once because the loaded tables stay in the session; the INSERT below is
    // still translated.
    std::remove((folder + "sqlitetest.out").c_str());
    std::remove((folder + "sqlitetest.in").c_str());
    ASSERT_EQ(Run("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"), 0);
    for (auto [name, text] : {std::pair{"VTEXT", "x"}, std::pair{"VNAME", "y"}}) {
        FullValueCell value;
        value.SetData(TypeCharacter, text, 1, 0);
        Set(name, value);
    }
    // Three sources meet in one row: bound "x", literal 'x' and bound "y". Translating marker 1
    // would turn it into marker 2 and bind "y" in the first column.
    ASSERT_EQ(Run("INSERT INTO t VALUES (" + Marker(1) + ", 'x', " + Marker(2) + ")", {"VTEXT", "VNAME"}), 0);
    // The tables are dropped before reading, so the incoming one cannot alter the rows and the
    // stored text becomes visible.
    DropSqlCharacterTables(Session());
    // As stored: the bound values as given, the statement's 'x' as 'y'.
    ASSERT_EQ(Run("SELECT a || b || c FROM t"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"xyy"}));
    // The statement is sent while no tables are loaded, and the tables come back only before the
    // rows are fetched. What changes is therefore the work of the incoming table alone: "xyy"
    // becomes "xzz".
    ASSERT_EQ(Run("SELECT a || b || c FROM t"), 0);
    ASSERT_TRUE(WriteCharacterTableFile(folder + "sqlitetest.out", out));
    ASSERT_TRUE(WriteCharacterTableFile(folder + "sqlitetest.in", in));
    ASSERT_FALSE(LoadSqlCharacterTables(Session(), "sqlitetest"));
    std::remove((folder + "sqlitetest.out").c_str());
    std::remove((folder + "sqlitetest.in").c_str());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"xzz"}));
    // The same translation must happen when a row goes into a variable: the stored "y" arrives as
    // "z".
    ASSERT_EQ(Run("SELECT c FROM t"), 0);
    ASSERT_EQ(Next({"VTEXT"}), 0);
    FullValueCell value;
    Get("VTEXT", value);
    EXPECT_EQ(TextOf(value), "z");
}

// Fetched texts keep their trailing blanks unless the current library's
// setting 17 is on.
TEST_F(SqliteModule, TrailingBlanksGoWhileTheLibrarysSetting17IsOn) {
    // The setting belongs to a library, so one is opened in the test's folder and made current
    // before any row is fetched.
    Library* library = nullptr;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(OpenLibrary(nullptr, library, String255("TRIM.LBS"), &folder, true, false, false, nullptr,
                          nullptr, false, false),
              0);
    SetCurrentLibrary(nullptr, library, false);
    *OpenLibraries::CachedSetting17(library) = 0;
    ASSERT_EQ(Run("CREATE TABLE t (a TEXT)"), 0);
    // The two blanks are in the stored text throughout; the setting affects only what a fetch
    // hands over.
    ASSERT_EQ(Run("INSERT INTO t VALUES ('ab  ')"), 0);
    ASSERT_EQ(Run("SELECT a FROM t"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ab  "}));
    *OpenLibraries::CachedSetting17(library) = 1;
    // The same row is selected again after the setting is switched on, and now loses its blanks
    // without having been stored again.
    ASSERT_EQ(Run("SELECT a FROM t"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ab"}));
    // The fetch into a variable is checked as well as the fetch of whole rows, since both must
    // follow the setting.
    ASSERT_EQ(Run("SELECT a FROM t"), 0);
    ASSERT_EQ(Next({"VTEXT"}), 0);
    FullValueCell value;
    Get("VTEXT", value);
    EXPECT_EQ(TextOf(value), "ab");
    CloseLibrary(nullptr, library, true);
}

TEST_F(SqliteModule, TwoSessionsOnOneConnection) {
    ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)"), 0);
    ASSERT_EQ(Run("INSERT INTO t VALUES (1), (2), (3)"), 0);
    // The result is left unread on purpose. It must still stand at its first row after the other
    // session has run and fetched.
    ASSERT_EQ(Run("SELECT a FROM t ORDER BY a"), 0);
    SqlSession* first = SqlSessions().current;
    // The new session becomes the current one and shares the connection of the first, which the
    // pointer comparison below confirms.
    ASSERT_EQ(OpenSqlSession(true, "SECOND", false), 0);
    SqlSession* second = SqlSessions().current;
    ASSERT_NE(first, second);
    EXPECT_EQ(first->connection, second->connection);
    ASSERT_EQ(Run("SELECT a * 10 FROM t ORDER BY a"), 0);
    // This takes 10, the first of 10, 20 and 30, and leaves SECOND standing before 20.
    ASSERT_EQ(Next({"VNUM"}), 0);
    // Makes the existing session MAIN current again. Its own result continues at row 1, untouched
    // by the fetch in SECOND.
    ASSERT_EQ(OpenSqlSession(false, "MAIN", true), 0);
    ASSERT_EQ(Next({"VINT"}), 0);
    FullValueCell value;
    Get("VINT", value);
    EXPECT_EQ(value.GetInteger(), 1);
    ASSERT_EQ(OpenSqlSession(false, "SECOND", true), 0);
    ASSERT_EQ(Next({"VNUM"}), 0);
    Get("VNUM", value);
    // 20 and not 10: each session keeps its own place in its result while the other is in use.
    EXPECT_EQ(value.GetInteger(), 20);
}

} // namespace

TEST_F(SqliteModule, ATablesColumnsBecomeTheFieldsOfAFileClass) {
    ASSERT_EQ(Run("CREATE TABLE people (id INTEGER NOT NULL, name VARCHAR(40), born DATE, photo BLOB, "
                  "\"2nd name\" TEXT, \"name#\" TEXT, \"name$\" TEXT)"),
              0);
    // A library file in the test's folder holds the classes.
    LibraryFile library;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(library.Open(nullptr, String255("SQLCLASS.LBS"), &folder, 0, false, true, false, true, nullptr),
              0);
    // The module is asked for the columns of people first; RunSqlClassDefinition then turns that
    // pending listing into the fields of the named class. Without the request there would be no
    // rows to read.
    auto describe = [&](const char* className) {
        ResetSqlSessionStatements(SqlScopeCurrent);
        EXPECT_EQ(
            Session().connection->CallModule(SqlRequestCommandText, reinterpret_cast<SqlWord>("people")), 0);
        return RunSqlClassDefinition(Session(), &library, className);
    };
    // Reads the class back from the library and renders each field as name, value type, length and
    // not-null mark, so "ID 25 0 1" is a field of type 25 with no length that must not be null.
    auto fields = [&](const char* className) {
        std::vector<std::string> out;
        int32_t item = 0, type = 0;
        EXPECT_TRUE(library.FindItem(String255(className), item, type, true, true)) << className;
        EXPECT_EQ(type, ClassTypeFile);
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(&library, item, &error);
        EXPECT_EQ(error, 0);
        RecordDefinition* definition = reader.Definition();
        // Fields are numbered from 1. A class without a definition gives an empty list, which then
        // fails the comparison.
        for (int16_t n = 1; definition != nullptr && n <= definition->FieldCount(); ++n) {
            String255 name;
            definition->FieldName(n, name);
            FieldType field;
            definition->FieldType(n, field);
            out.push_back(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()) + " " +
                          std::to_string(field.valueType) + " " + std::to_string(field.length) + " " +
                          std::to_string(definition->FieldColumn4(n)));
        }
        return out;
    };
    // A new class is made; names are fitted and made unique, lengths kept
    // for character fields, the not-null mark set.
    ASSERT_EQ(describe("People"), 0);
    // Names are put in upper case and unsuitable characters replaced: "2nd name" becomes XND_NAME.
    // "name#" and "name$" would both become NAME_, so the second gets an X. TEXT states no length
    // and gets 255.
    const std::vector<std::string> expected = {"ID 25 0 1",      "NAME 21 40 0",      "BORN 23 0 0",
                                               "PHOTO 28 0 0",   "XND_NAME 21 255 0", "NAME_ 21 255 0",
                                               "NAME_X 21 255 0"};
    EXPECT_EQ(fields("People"), expected);
    // An existing file class loses its fields first: described again, it
    // holds the same fields once.
    ASSERT_EQ(describe("People"), 0);
    EXPECT_EQ(fields("People"), expected);
    // Errors: no class name, and a class of another kind.
    EXPECT_EQ(describe(""), ErrorSqlNoClassName);
    int32_t window = 0;
    // A window class with this name already exists, and the call must refuse it instead of turning
    // it into a file class.
    ASSERT_EQ(library.CreateItem(String255("Form"), ClassTypeWindow, window), 0);
    EXPECT_EQ(describe("Form"), ErrorSqlNotAFileClass);

    // A list of descriptions in place of the module's rows: its lines are
    // the fields, the type names matched as the module's are.
    ListHandle descriptions;
    ASSERT_EQ(descriptions.ResetList(1), 0);
    FieldType text;
    text.valueType = TypeCharacter;
    text.length = 40;
    for (int16_t column = 1; column <= SqlDescriptionColumns; ++column)
        descriptions.DefineColumn(column, text);
    descriptions.SetMaximumLineCount(10);
    const std::vector<std::vector<std::string>> lines = {
        {"code", "integer ", "0", "0", "NOT NULL", "", ""},
        {"title", "VarChar", "30", "0", "NULL", "", "the title"},
        {"", "NO SUCH TYPE", "5", "0", "", "", ""},
    };
    for (const auto& row : lines) {
        // The list grows by one line before its cells are set, so each cell is written to a line
        // that exists.
        int32_t line = descriptions.LineCount() + 1;
        ASSERT_EQ(descriptions.SetLineCount(line), 0);
        for (size_t c = 0; c < row.size(); ++c) {
            FullValueCell cell;
            cell.SetData(TypeCharacter, row[c].data(), static_cast<int32_t>(row[c].size()), 0);
            descriptions.SetCellValue(line, static_cast<int16_t>(c + 1), cell, false);
        }
    }
    // The statements are reset and no listing is requested, so the fields can come only from the
    // list passed in.
    ResetSqlSessionStatements(SqlScopeCurrent);
    ASSERT_EQ(RunSqlClassDefinition(Session(), &library, "Parts", &descriptions), 0);
    EXPECT_EQ(fields("Parts"), (std::vector<std::string>{"CODE 25 0 1", "TITLE 21 30 0", "XXX3 21 5 0"}));
    // A list that is not of seven columns.
    descriptions.DefineColumn(8, text);
    // The list now has eight columns. The count has to be exactly seven, so one column too many is
    // refused too.
    EXPECT_EQ(RunSqlClassDefinition(Session(), &library, "Parts", &descriptions), ErrorSqlDescriptionColumns);
    descriptions.DestroyList();
    library.Close();
}

TEST_F(SqliteModule, RowsFetchedIntoTheFetchFileAreAppendedAsTabbedLines) {
    ASSERT_EQ(Run("CREATE TABLE t (n INTEGER, s TEXT)"), 0);
    ASSERT_EQ(Run("INSERT INTO t VALUES (1, 'one'), (2, ''), (3, 'three')"), 0);
    // This is a reference to the session's own file object, so opening it here is what lets the
    // fetch command below write to it.
    SqlFetchTextFile& file = Session().fetchFile;
    std::string path = m_folder + "/fetched.txt";
    file.SetName(path);
    // The file has to be open before the fetch command runs, and it is closed afterwards so that
    // contents() reads finished output.
    auto fetch = [&]() {
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(Run("SELECT n, s FROM t ORDER BY n"), 0);
        ASSERT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeFile, nullptr, false, 0), 0);
        file.Close();
    };
    auto contents = [&]() {
        std::string text;
        // Opened in binary mode so that the carriage returns are compared as they were written. A
        // missing file gives an empty text.
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[256];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    };
    // A tab follows each value, the last one included, and a line ends with a carriage return
    // alone. The empty text of row 2 therefore leaves two tabs in a row.
    const std::string rows = "1\tone\t\r2\t\t\r3\tthree\t\r";
    fetch();
    EXPECT_EQ(contents(), rows);
    // Opened again, the file takes the rows at its end.
    fetch();
    EXPECT_EQ(contents(), rows + rows);
    // Without an open file the fetch fails; deleted, the file is gone.
    ASSERT_EQ(Run("SELECT n FROM t"), 0);
    // The last fetch closed the file, so this command has a valid result but nowhere to write it.
    EXPECT_NE(RunSqlSessionCommand(Session(), SqlFetchCodeFile, nullptr, false, 0), 0);
    EXPECT_EQ(file.Delete(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A file without a name cannot be opened.
    file.SetName("");
    EXPECT_FALSE(file.Open());
}
