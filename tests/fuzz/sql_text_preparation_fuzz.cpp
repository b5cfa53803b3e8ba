// Random SQL texts through the keyword statements and the preparation of
// statement text, as an SQL text command runs them: brackets, "[[", bind
// variables with and without "]", whole and broken bind markers, the
// keywords in angle brackets, directives with their operators and suffixes,
// statement functions and texts near the statement's 32,000 bytes, over
// variables whose values hold brackets (their own among them). The session
// is on the recording fake module, so keyword statements reach a module
// that answers. Each text must end in an error or in statement text, every
// loop must end, and no sanitizer may report. The preparation's sources are
// compiled into the harness.
//
//   fuzz_sql_text_preparation [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "shell/app/application_host.h"
#include "sql/sql_connection.h"
#include "sql/sql_module_loader.h"
#include "sql/sql_sessions.h"
#include "sql/sql_text_command.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/method/memory_library.h"

namespace {

// Shared by DefineVariables, SetValue and the command call in main. Its library is filled in by
// DefineVariables, so that must run before a value is set or a text is run.
ItemAddress scope;

void DefineVariables() {
    scope.m_library = MethodTestLibrary();
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    const char* names[] = {"A", "B", "C", "NAME"};
    // Field numbers start at 1 while the array starts at 0, hence names[field - 1]: field 4 is
    // NAME.
    for (int16_t field = 1; field <= 4; ++field) {
        FieldType type;
        type.valueType = TypeCharacter;
        // Leaves room for the longest value RandomText can make, a filler run of up to 32,009
        // bytes plus a few short fragments and a marker.
        type.length = 100000;
        definition->SetFieldType(field, type);
        definition->SetFieldName(field, String255(names[field - 1]));
    }
    CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    // Gives fragments such as "Orders/Q", "Orders.." and "CITY..ZIP" a file class and two fields
    // that exist, so they can get further than a failed name lookup.
    CurrentDataContext()->SetFileClassName(scope, 7, String255("Orders"));
    auto* fields = new RecordDefinition(error);
    for (int16_t field = 1; field <= 2; ++field) {
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 40;
        fields->SetFieldType(field, type);
        fields->SetFieldName(field, String255(field == 1 ? "CITY" : "ZIP"));
    }
    CurrentDataContext()->FindFileClassEntry(scope, 7)->SetDefinitions(fields);
}

void SetValue(int16_t field, const std::string& text) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    reference.m_group = GroupLibraryVariables;
    reference.m_field = field;
    FullValueCell value;
    value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    SetVariableValue(reference, value, false);
    reference.Clear();
}

// Whole constructs stand beside their loose parts, so joining them at random gives nested,
// unclosed and misplaced brackets as well as sound ones. "@[NOPE]" names a variable that
// DefineVariables does not define.
const char* const Fragments[] = {
    "SELECT ",
    "a",
    " FROM t",
    " WHERE ",
    "=",
    "[",
    "]",
    "[[",
    "]]",
    "@[",
    "@[A]",
    "@[B]",
    "@[NAME]",
    "@[NOPE]",
    "[A]",
    "[B]",
    "[C]",
    "[con('[';'A]')]",
    "[1+2]",
    "<",
    ">",
    "<=",
    "<>",
    "==",
    "!",
    "<COLUMNLIST ",
    "<INSERTLIST ",
    "<UPDATELIST ",
    "<OUTPUTLIST ",
    "<WHERELIST ",
    "<wherelist = or ",
    "A;B",
    ";",
    "NAME/Q",
    "NAME/N",
    "NAME/NN",
    "/X",
    "/",
    "Orders/Q",
    "Orders..",
    "CITY..ZIP",
    "^A/Q",
    "-",
    "COLUMNLIST(A;B)",
    "INSERTLIST(NAME)",
    "wherelist(A",
    ")",
    "<COMMIT>",
    "<ROLLBACK>",
    "<DATA SOURCE>",
    "<BIND>A;B",
    "<BIND>+",
    "<SERVER>",
    "<PREPARE>",
    "<CLOSE>",
    "<END ALL>",
    "<UNKNOWN>",
    "<SESSION>",
    "<BATCH ROWS>",
    "x",
    "'",
    "\"",
    "\r",
    "\xff",
    std::string("\0", 1).c_str(),
};

// Serves both for the command text and for the values of the variables, so a value can hold the
// same brackets and markers as the text that names it.
std::string RandomText(std::mt19937& random) {
    std::string text;
    int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i)
        text += Fragments[random() % (sizeof Fragments / sizeof Fragments[0])];
    // One text in 40 gets 31,990 to 32,009 filler bytes, which puts it on either side of the
    // 32,000 limit: a draw of 10 gives exactly 32,000, and the fragments before it carry it over.
    if (random() % 40 == 0)
        text += std::string(31990 + random() % 20, 'y');
    // Builds a bind marker by hand with two random bytes as its number, so it will mostly name a
    // bind that was never added. Half of them also lack the closing bracket.
    if (random() % 20 == 0) {
        std::string marker = "@[\xff";
        marker += static_cast<char>(random() % 256);
        marker += static_cast<char>(random() % 256);
        if (random() % 2 == 0)
            marker += ']';
        // The + 1 lets the marker land at the very end as well, and keeps the divisor above zero.
        text.insert(random() % (text.size() + 1), marker);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 96));
    // Must be a writable array, as mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zerva-fuzz-sqltext-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(folder, texts); failed != 0)
        return failed;
    DefineVariables();
    StartSqlLayer();
    OpenSqlSession(false, "FUZZ", false);
    SqlSession* session = SqlSessions().current;
    SqlModule fake;
    // This first load only tests that the fake module can be found; the record then loads it for
    // itself, because the connection keeps the record and not this local object.
    if (fake.LoadFrom({ZERVA_FAKE_SQL_FOLDER}, "fakesql") == SqlModuleLoaded) {
        auto record = std::make_shared<SqlModuleRecord>();
        record->library.LoadFrom({ZERVA_FAKE_SQL_FOLDER}, "fakesql");
        record->name = "FAKESQL";
        session->connection->module = record;
        // The flags are set by hand because no start or logon request is sent from here.
        session->connection->moduleReady = 1;
        session->connection->started = true;
        session->connection->connected = true;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, errors = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++runs;
        // A text may have left no current session, and the lines below use the pointer without a
        // test.
        if (SqlSessions().current == nullptr) {
            OpenSqlSession(false, "FUZZ", false);
            session = SqlSessions().current;
        }
        // A, B and C get new values for each text. If A holds "[A]", a text with "[A]" brings its
        // own name back in, which must not make the preparation loop for ever.
        for (int16_t field = 1; field <= 3; ++field)
            SetValue(field, RandomText(random));
        // Read again each round, since the last text may have changed which session is current.
        session = SqlSessions().current;
        // Without this, what an earlier text left behind would count towards the size check below.
        session->statement.clear();
        session->binds.Clear();
        std::string text = RandomText(random);
        if (RunSqlTextCommand(scope, text.data(), static_cast<int32_t>(text.size())) != 0)
            ++errors;
        // The session is tested first because the text may have closed it. A statement of exactly
        // 32,000 bytes is allowed; 32,001 ends the run.
        if (SqlSessions().current != nullptr && SqlSessions().current->statement.size() > 32000) {
            std::fprintf(stderr, "a statement passed its limit: %zu bytes\n",
                         SqlSessions().current->statement.size());
            return 1;
        }
    }
    StopSqlLayer();
    std::printf("%ld texts, %ld ended in an error\n", runs, errors);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
