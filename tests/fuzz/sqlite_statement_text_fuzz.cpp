// Random statement texts through the SQLite access module: fragments of
// SQL, numbered placeholders, whole and broken bind markers, literals
// holding "?" and stray control bytes, with random bind sets (variables of
// every kind holding random values, some types written in as literals),
// sent (requests 26 and 4), described (27) and fetched (5) into variables
// and row cells. Each text must end in an error or in rows, never in a
// crash or a sanitizer report. The module is compiled into the harness, so
// its code runs under the sanitizers too.
//
//   fuzz_sqlite_statement_text [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "shell/app/application_host.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/fuzz/fuzz_run.h"

// Linked into the harness rather than loaded from a library; StartSession hands its address to the
// module record.
extern "C" int32_t sqlmain(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block, SqlWord, SqlWord);

namespace {

// The variables: text, number, integer, date, binary, boolean.
constexpr int32_t VariableTypes[] = {TypeCharacter, TypeNumber, TypeInteger,
                                     TypeDateTime,  TypeBinary, TypeBoolean};
// Must match the length of VariableTypes, which is indexed by field - 1 for fields 1 to this
// count.
constexpr int16_t VariableCount = 6;

ItemAddress scope;

// Gives a new reference to one variable. Callers call Clear on it once they have passed it on.
VariableReference Reference(int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    reference.m_group = GroupLibraryVariables;
    reference.m_field = field;
    return reference;
}

void DefineVariables() {
    // A bare number and not an object, so it can only tell this library from others; code reached
    // from the harness must not follow the pointer.
    scope.m_library = reinterpret_cast<Library*>(0x1000);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    for (int16_t field = 1; field <= VariableCount; ++field) {
        FieldType type;
        type.valueType = VariableTypes[field - 1];
        // Text needs room for the longest value RandomValue makes, 69,999 bytes.
        type.length = type.valueType == TypeCharacter ? 100000 : 0;
        definition->SetFieldType(field, type);
        char name[8];
        std::snprintf(name, sizeof name, "V%d", field);
        definition->SetFieldName(field, String255(name));
    }
    CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
}

// The number goes in as two bytes, low byte first: 300 becomes 44 and 1, since 300 = 1 * 256 + 44.
// Only 16 bits are kept, so 69,999 comes out as 4,463. Numbers below 256 have a zero high byte, so
// the text must be carried with its length and not as a C string.
std::string Marker(int32_t n) {
    return std::string("@[\xFF", 3) + static_cast<char>(n & 255) + static_cast<char>((n >> 8) & 255) + "]";
}

// A statement that is mostly sound: a select of placeholders, markers and
// literals holding "?", with a control byte now and then.
std::string SoundText(std::mt19937& random) {
    static const char* const items[] = {"?1", "?2", "?3", "?", "'a?b'", "a", "b", "NULL", "'@[x]'", "c * 2"};
    std::string text = random() % 3 == 0 ? "INSERT INTO t (a, b) VALUES (" : "SELECT ";
    int count = 1 + static_cast<int>(random() % 5);
    // The first letter tells which opening was drawn. An insert then takes exactly two items, to
    // match its column list (a, b).
    bool insert = text[0] == 'I';
    if (insert)
        count = 2;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += random() % 16 == 0 ? "\t," : ", ";
        // Marker numbers run from 1 to 6, but main adds at most five binds, so even a sound text
        // can point past the bind set.
        if (random() % 3 == 0)
            text += Marker(static_cast<int32_t>(1 + random() % 6));
        else
            text += items[random() % (sizeof items / sizeof items[0])];
    }
    // Closes the value list of an insert; a select gets its table half of the time and otherwise
    // ends after its items, where a column name has nothing to refer to.
    text += insert ? ")" : random() % 2 == 0 ? " FROM t" : "";
    return text;
}

std::string RandomText(std::mt19937& random) {
    if (random() % 2 == 0)
        return SoundText(random);
    static const char* const fragments[] = {
        "SELECT ",
        "a, b",
        "*",
        " FROM t",
        " WHERE a = ",
        "?",
        "?1",
        "?2",
        "?300",
        "?0",
        "'x?y'",
        "'",
        "INSERT INTO t VALUES (",
        ", ",
        ")",
        "UPDATE t SET b = ",
        "DELETE FROM t",
        "count(*)",
        "@[",
        "]",
        "\"q?\"",
        "-- ?\n",
        "/* ? */",
        " ORDER BY 1",
        " UNION SELECT ",
        "NULL",
        "x'00ff'",
        "1e308",
        ";",
    };
    std::string text;
    // Zero pieces are possible, which sends an empty statement.
    int pieces = static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i) {
        // Of six draws, one gives a well-formed marker, one a broken marker, one a single stray
        // byte, and the other three a fragment.
        switch (random() % 6) {
        case 0:
            // Numbers from 0 to 399 cover zero, numbers past the bind set and numbers that need
            // the high byte.
            text += Marker(static_cast<int32_t>(random() % 400));
            break;
        case 1: {
            // A broken marker: cut short or with a wrong byte.
            std::string marker = Marker(static_cast<int32_t>(random() % 70000));
            // A marker is six bytes long, so cutting keeps 0 to 5 of them and at least the closing
            // bracket is lost. The other branch keeps the length and overwrites one byte, now and
            // then with the same value.
            if (random() % 2 == 0)
                marker.resize(random() % marker.size());
            else
                marker[random() % marker.size()] = static_cast<char>(random() % 256);
            text += marker;
            break;
        }
        case 2:
            text += static_cast<char>(random() % 256);
            break;
        default:
            text += fragments[random() % (sizeof fragments / sizeof fragments[0])];
            break;
        }
    }
    return text;
}

// Stores a value of the type the field was defined with, so the random part is the content and not
// a mismatch of types.
void RandomValue(std::mt19937& random, int16_t field) {
    FullValueCell value;
    int32_t type = VariableTypes[field - 1];
    if (random() % 6 == 0) {
        // The null still carries the type of its variable.
        value.SetNullOfType(type, 0);
    } else if (type == TypeCharacter || type == TypeBinary) {
        // A quarter of the values can be up to 69,999 bytes long, the others stay below 40; an
        // empty value can come from both.
        std::string bytes(random() % 4 == 0 ? random() % 70000 : random() % 40, 0);
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        value.SetData(type, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    } else if (type == TypeNumber) {
        // The factor 1e290 reaches about 2.1e299 at most, which is huge but still a finite double.
        value.SetNumber(
            static_cast<double>(static_cast<int32_t>(random())) * (random() % 3 == 0 ? 1e290 : 1.0), 24);
    } else if (type == TypeInteger) {
        value.SetInteger(static_cast<int32_t>(random()));
    } else if (type == TypeBoolean) {
        // Draws 0, 1 and 2, so a value beyond the two usual ones is tried too.
        value.SetBoolean(static_cast<int16_t>(random() % 3), 0);
    } else {
        // The ranges run past the calendar on purpose: month 0 or 13, day 0 or 32, hour 24. The
        // date and time flags are drawn apart, so a value may claim to have neither.
        DateTime date{};
        date.year = static_cast<int16_t>(random() % 3000);
        date.month = static_cast<uint8_t>(random() % 14);
        date.day = static_cast<uint8_t>(random() % 33);
        date.hour = static_cast<uint8_t>(random() % 25);
        date.hasDate = static_cast<uint8_t>(random() % 2);
        date.hasTime = static_cast<uint8_t>(random() % 2);
        value.SetDateTime(date, static_cast<uint8_t>(random() % 2 == 0 ? 1 : 4));
    }
    VariableReference reference = Reference(field);
    SetVariableValue(reference, value, false);
    reference.Clear();
}

// A session on the module compiled into the harness, logged on to a
// database in memory.
SqlSession* StartSession() {
    StartSqlLayer();
    OpenSqlSession(false, "FUZZ", false);
    SqlSession* session = SqlSessions().current;
    session->MakeCurrent(true);
    SqlConnection& connection = *session->connection;
    auto record = std::make_shared<SqlModuleRecord>();
    // From here CallModule reaches the sqlmain compiled into the harness, so the record must be in
    // place before the first request below.
    record->library.UseLinkedEntry(sqlmain);
    record->name = "SQLITE";
    connection.module = record;
    connection.moduleReady = 1;
    SqlStartRecord start{};
    // The order matters: the session request is sent only if the start request returned 0.
    if (connection.CallModule(SqlRequestStart, reinterpret_cast<SqlWord>(&start)) != 0 ||
        connection.CallModule(SqlRequestOpenSession, 0) != 0) {
        std::fprintf(stderr, "the module did not start\n");
        std::exit(1);
    }
    record->interfaceVersion = static_cast<int16_t>(connection.CallModule(SqlRequestInterfaceVersion, 0));
    connection.started = true;
    connection.SetDataSourceName("");
    // A failed logon ends the program, because otherwise each text would be refused and the run
    // would look clean without testing the module.
    if (ReconnectSqlSession(SqlReconnectLogOn) != 0) {
        std::fprintf(stderr, "the module did not log on\n");
        std::exit(1);
    }
    return session;
}

// For the two set-up statements, which have no binds. The main loop does these steps itself, as it
// has binds to add between the reset and the send.
int16_t Run(SqlSession& session, const std::string& text) {
    ResetSqlStatement(session);
    session.statement = text;
    return SendSqlStatement(session);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 95));
    char pattern[] = "/tmp/zerva-fuzz-sql-XXXXXX";
    // The configuration folder is pointed at this new directory before data management starts, so
    // the run does not depend on the user's own settings.
    std::string folder = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    StartDataManagement();
    DefineVariables();
    SqlSession* session = StartSession();
    // The columns have different declared types, and the second row is mostly NULL with the plain
    // text 'x' under DATETIME. SQLite accepts that, since a declared type there is only a
    // preference, so a fetch can meet text where a date is expected.
    Run(*session, "CREATE TABLE t (a INTEGER, b TEXT, c REAL, d BLOB, e DATETIME)");
    Run(*session,
        "INSERT INTO t VALUES (1, 'one', 1.5, x'01', '2026-12-20 04:30:00'), (2, NULL, NULL, NULL, 'x')");
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long texts = 0, failed = 0, rows = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++texts;
        SqlTypeTable& table = session->connection->typeTable;
        // Entries count from 1. On average one type in eight is written into the text as a literal
        // instead of being bound, and the choice changes for each text.
        for (int16_t n = 1; n <= table.Count(); ++n)
            table.EntryAt(n)->literalFlag = random() % 8 == 0 ? 1 : 0;
        ResetSqlStatement(*session);
        session->statement = RandomText(random);
        int binds = static_cast<int>(random() % 6);
        // The same variable can be drawn twice; its second value then replaces the first before
        // the statement is sent.
        for (int b = 0; b < binds; ++b) {
            auto field = static_cast<int16_t>(1 + random() % VariableCount);
            RandomValue(random, field);
            VariableReference reference = Reference(field);
            session->binds.Add(reference);
            reference.Clear();
        }
        // A refused text is a valid outcome, but there is nothing to fetch from it, so the round
        // ends here.
        if (SendSqlStatement(*session) != 0) {
            ++failed;
            continue;
        }
        // Drops the targets of the text before, so that only the variables picked next are bound.
        ClearSqlColumnSlots(*session);
        for (int16_t field = 1; field <= VariableCount; ++field)
            if (random() % 2 == 0) {
                VariableReference reference = Reference(field);
                BindSqlColumn(*session, reference);
                reference.Clear();
            }
        session->rowCells.clear();
        // Adds 0 to 3 empty cells, without regard to how many columns the statement returns.
        for (int c = static_cast<int>(random() % 4); c > 0; --c)
            session->rowCells.push_back(std::make_unique<FullValueCell>());
        // The kind of target is drawn without looking at how many slots or cells were set up, so
        // the fetch can meet too few, too many or none.
        PrepareSqlFetchTarget(*session, random() % 2 == 0 ? SqlFetchCodeVariables : SqlFetchCodeRowCells,
                              nullptr, false);
        // The cap keeps one text from using up the run: inserted rows stay in the table from round
        // to round, so a select can return more and more. A result other than 0 ends the loop
        // early.
        for (int r = 0; r < 20 && FetchSqlBatch(*session, 1) == 0; ++r)
            ++rows;
    }
    StopSqlLayer();
    StopDataManagement();
    std::filesystem::remove_all(folder);
    std::printf("%ld texts, %ld refused, %ld rows fetched\n", texts, failed, rows);
    return 0;
}
