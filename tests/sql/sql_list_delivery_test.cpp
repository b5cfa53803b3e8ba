// Rows fetched into a list a run at a time, through the SQLite access
// module on a database in a temporary folder: the lines hold the bytes that
// delivering the rows one by one leaves, for every column type, nulls,
// empty and long texts, trimmed texts and an incoming character table; a
// full list ends the fetch quietly and the next fetch goes on from the row
// after; a result of no rows leaves the list as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/values/value_types.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "sql/sql_character_tables.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/sql/character_table_files.h"
#include "tests/sql/sqlite_session_fixture.h"

using namespace sql_module_test;

namespace {

// A list column: its type, subtype and length.
struct ListColumn {
    int32_t type;
    uint8_t subtype;
    int32_t length;
};

class SqlListDelivery : public SqliteSessionTest {
protected:
    SqlListDelivery() : SqliteSessionTest("/tmp/zerva_listrows_XXXXXX") {}

    // A new list of the columns, of at most maximum lines.
    static ListHandle NewList(const std::vector<ListColumn>& columns, int32_t maximum = 100000) {
        ListHandle list;
        EXPECT_EQ(list.ResetList(1), 0);
        for (size_t c = 0; c < columns.size(); ++c) {
            FieldType type;
            type.valueType = columns[c].type;
            type.subtype = columns[c].subtype;
            type.length = columns[c].length;
            list.DefineColumn(static_cast<int16_t>(c + 1), type);
        }
        list.SetMaximumLineCount(maximum);
        return list;
    }
    // The list's stored form.
    static std::vector<uint8_t> Stored(ListHandle& list) {
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(list.StoredSize(), 0)));
        if (!bytes.empty())
            list.WriteStored(bytes.data());
        return bytes;
    }
    // The rows of the query delivered one by one, each by its own fetch
    // of one row into the list.
    void FetchRowByRow(const std::string& query, ListHandle& list) {
        ASSERT_EQ(Run(query), 0);
        SqlSession& session = Session();
        PrepareSqlFetchTarget(session, SqlFetchCodeList, &list, false);
        int16_t result = 0;
        while ((result = FetchSqlBatch(session, 0)) == 0) {
        }
        SqlSessions().targetList = nullptr;
        EXPECT_EQ(result, SqlResultNoMoreRows);
    }
    // The rows of the query through the list fetch command.
    void FetchIntoList(const std::string& query, ListHandle& list) {
        ASSERT_EQ(Run(query), 0);
        EXPECT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeList, &list, false, 0), 0);
    }
    // Both ways give lists of the same stored bytes.
    void ExpectSameLists(const std::string& query, const std::vector<ListColumn>& columns, int32_t lines) {
        ListHandle byRows = NewList(columns);
        ListHandle byRuns = NewList(columns);
        FetchRowByRow(query, byRows);
        FetchIntoList(query, byRuns);
        EXPECT_EQ(byRuns.LineCount(), lines);
        EXPECT_EQ(byRows.LineCount(), lines);
        EXPECT_EQ(Stored(byRuns), Stored(byRows));
        byRows.DestroyList();
        byRuns.DestroyList();
    }
    // A table of 300 rows: integers, reals, short and long texts, dates,
    // booleans and blobs, every tenth value null, empty texts and texts of
    // trailing blanks among them.
    void MakeTable() {
        ASSERT_EQ(Run("CREATE TABLE t (i INTEGER, r REAL, s VARCHAR(8), l TEXT, d DATETIME, b BOOLEAN,"
                      " x BLOB, n TEXT)"),
                  0);
        std::string insert = "INSERT INTO t VALUES ";
        for (int n = 1; n <= 300; ++n) {
            auto value = [n](int column, const std::string& text) {
                return (n + column) % 10 == 0 ? std::string("NULL") : text;
            };
            std::string text = n % 7 == 0 ? "" : n % 5 == 0 ? "ab  " : "s" + std::to_string(n);
            std::string longText(static_cast<size_t>(n % 3 == 0 ? 300 + n : n % 20), 'a' + n % 26);
            insert += std::string(n > 1 ? "," : "") + "(" + value(0, std::to_string(n * 1001 - 150000)) +
                      "," + value(1, std::to_string(n / 8.0)) + "," + value(2, "'" + text + "'") + "," +
                      value(3, "'" + longText + "'") + "," +
                      value(4, "'2026-12-" + std::to_string(n % 28 + 1) + (n % 2 ? " 10:20:30'" : "'")) +
                      "," + value(5, std::to_string(n % 2)) + "," + value(6, "x'0102'") + "," +
                      value(7, "'" + std::to_string(n) + "'") + ")";
        }
        ASSERT_EQ(Run(insert), 0);
    }
};

// Every column type of the list, texts cut to short fields, a text for an
// integer column, numbers rounded to places and figures of either kind in
// columns of the other; lists of fewer and of more
// columns than the result; a list with a column of binaries (which takes
// its rows one by one either way).
TEST_F(SqlListDelivery, RunsOfRowsLeaveTheLinesThatRowByRowLeaves) {
    MakeTable();
    const std::string query = "SELECT i, r, s, l, d, b, x, n FROM t";
    const std::vector<ListColumn> columns = {
        {TypeInteger, 0, 0},  {TypeNumber, 2, 0},  {TypeCharacter, 0, 3}, {TypeCharacter, 0, 400},
        {TypeDateTime, 0, 0}, {TypeBoolean, 0, 0}, {TypeCharacter, 0, 0}, {TypeInteger, 0, 0},
    };
    ExpectSameLists(query, columns, 300);
    ExpectSameLists(query, {columns.begin(), columns.begin() + 4}, 300);
    std::vector<ListColumn> more = columns;
    more.push_back({TypeCharacter, 0, 10});
    ExpectSameLists(query, more, 300);
    std::vector<ListColumn> binary = columns;
    binary[6] = {TypeBinary, 0, 0};
    ExpectSameLists(query, binary, 300);
    // Reals into integers, integers into numbers, and both into columns
    // of small integers and of hundredths.
    ExpectSameLists("SELECT r, i, i, r, r * 1000 FROM t",
                    {{TypeInteger, 0, 0},
                     {TypeNumber, 0, 0},
                     {TypeInteger, SubtypeStoredSmall, 0},
                     {TypeNumber, SubtypeStoredSmall | 2, 0},
                     {TypeNumber, 1, 0}},
                    300);
}

// Texts lose their trailing blanks while the library's setting 17 is on,
// and pass through the session's incoming character table, as they do row
// by row.
TEST_F(SqlListDelivery, TrimmedAndTranslatedTextsAsRowByRow) {
    MakeTable();
    const std::string query = "SELECT s, l, n FROM t";
    const std::vector<ListColumn> columns = {
        {TypeCharacter, 0, 30}, {TypeCharacter, 0, 0}, {TypeCharacter, 0, 5}};
    Library* library = nullptr;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(OpenLibrary(nullptr, library, String255("TRIM.LBS"), &folder, true, false, false, nullptr,
                          nullptr, false, false),
              0);
    SetCurrentLibrary(nullptr, library, false);
    *OpenLibraries::CachedSetting17(library) = 1;
    ExpectSameLists(query, columns, 300);
    *OpenLibraries::CachedSetting17(library) = 0;
    std::string tables = SqlCharacterTableFolder();
    std::array<uint8_t, 256> out = IdentityCharacterMap(), in = IdentityCharacterMap();
    in['a'] = 'A';
    in[' '] = '_';
    ASSERT_TRUE(WriteCharacterTableFile(tables + "listrows.out", out));
    ASSERT_TRUE(WriteCharacterTableFile(tables + "listrows.in", in));
    ASSERT_FALSE(LoadSqlCharacterTables(Session(), "listrows"));
    std::remove((tables + "listrows.out").c_str());
    std::remove((tables + "listrows.in").c_str());
    ExpectSameLists(query, columns, 300);
    ListHandle list = NewList(columns);
    FetchIntoList("SELECT s FROM t WHERE i = 5005 - 150000", list);
    ASSERT_EQ(list.LineCount(), 1);
    FullValueCell cell;
    list.GetCellValue(1, 1, TypeCharacter, 0, cell, false);
    EXPECT_EQ(TextOf(cell), "Ab__");
    list.DestroyList();
    DropSqlCharacterTables(Session());
    CloseLibrary(nullptr, library, true);
}

// A list of 150 lines at the most takes 150 of the 300 rows and the fetch
// ends without an error; with room for more, the next fetch goes on from
// row 151. A result of no rows leaves a list, fresh or with lines, as it
// was.
TEST_F(SqlListDelivery, AFullListEndsTheFetchAndNoRowsChangeNothing) {
    MakeTable();
    const std::vector<ListColumn> columns = {{TypeInteger, 0, 0}, {TypeCharacter, 0, 10}};
    ListHandle list = NewList(columns, 150);
    FetchIntoList("SELECT i, n FROM t", list);
    EXPECT_EQ(list.LineCount(), 150);
    list.SetMaximumLineCount(1000);
    EXPECT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeList, &list, false, 0), 0);
    ASSERT_EQ(list.LineCount(), 300);
    for (int32_t line : {1, 150, 151, 300}) {
        FullValueCell cell;
        list.GetCellValue(line, 2, TypeCharacter, 0, cell, false);
        EXPECT_EQ(TextOf(cell), std::to_string(line)) << line;
    }
    const std::vector<uint8_t> before = Stored(list);
    FetchIntoList("SELECT i, n FROM t WHERE i < -1000000", list);
    EXPECT_EQ(Stored(list), before);
    list.DestroyList();

    ListHandle fresh = NewList(columns);
    const std::vector<uint8_t> empty = Stored(fresh);
    FetchIntoList("SELECT i, n FROM t WHERE i < -1000000", fresh);
    EXPECT_EQ(fresh.LineCount(), 0);
    EXPECT_EQ(Stored(fresh), empty);
    fresh.DestroyList();
}

} // namespace
