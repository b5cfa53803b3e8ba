// Mutation harness over what an SQL access module writes back: a hostile
// module linked into the harness fills the answers of the information
// request (9), the question (17), the rewrite (18), the module texts (25),
// every type table entry handed to it (28), the pieces of long values (29
// and 32) and the buffers of column sets with random bytes, random lengths
// and no terminators. The program reads those answers through its
// ordinary paths: the session attributes, the question's answer, the
// statement's rewrite, the module texts, the type table's lookups and the
// conversion of every column of a set into a cell.
// Nothing may be read past a buffer (the sanitizers say so), and every
// length the program takes must lie within its buffer.
//
//   fuzz_sql_module_answers [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "shell/app/application_host.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_column_set.h"
#include "sql/sql_column_value.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_type_table.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// One generator serves both the module and the steps that call it, because the module's fixed
// signature has no room to pass one in. The order of the draws is part of what a seed reproduces.
std::mt19937 noise;

// The generator is seeded once and carries on from round to round, so reaching the same round
// again takes the seed and all the rounds before it.
[[noreturn]] void Fail(const char* what, unsigned seed, int round) {
    std::fprintf(stderr, "fuzz_sql_module_answers: %s (seed %u, round %d)\n", what, seed, round);
    std::abort();
}

// Half of the calls replace each zero with x, so the filled bytes hold no terminator at all. The
// other half leave zeros wherever they happen to fall.
void Scribble(void* bytes, size_t count) {
    auto* p = static_cast<uint8_t*>(bytes);
    bool noZeros = noise() % 2 == 0;
    for (size_t i = 0; i < count; ++i) {
        p[i] = static_cast<uint8_t>(noise());
        if (noZeros && p[i] == 0)
            p[i] = 'x';
    }
}

// A sixth of the lengths run from 0 down to -99999, a sixth are any 32 bits, and a sixth lie from
// the exact answer size to 3 above it. The remaining half fit the answer buffer, its full size
// included.
int32_t RandomLength() {
    switch (noise() % 6) {
    case 0:
        return -static_cast<int32_t>(noise() % 100000);
    case 1:
        return static_cast<int32_t>(noise());
    case 2:
        return SqlAskAnswerSize + static_cast<int32_t>(noise() % 4);
    default:
        return static_cast<int32_t>(noise() % (SqlAskAnswerSize + 1));
    }
}

// Round links this in as the module's entry, so the program's requests arrive here. At least three
// answers in four are 0, the rest lie from -9 to 0, and the buffers are filled whatever the answer
// is, so the program also meets errors with data.
int32_t HostileSqlMain(SqlWord request, SqlWord*, SqlRequestBlock* block, SqlWord, SqlWord) {
    int32_t answer = noise() % 4 == 0 ? -static_cast<int32_t>(noise() % 10) : 0;
    // Without an argument there is nowhere to write, so just the answer goes back.
    if (block == nullptr || block->argument == 0)
        return answer;
    // The low byte alone selects the request; higher bits are ignored.
    switch (request & 0xFF) {
    case SqlRequestInformation:
        Scribble(reinterpret_cast<void*>(block->argument), sizeof(SqlSessionInfoRecord));
        break;
    case SqlRequestAsk:
    case SqlRequestRewrite: {
        auto* ask = reinterpret_cast<SqlAskRecord*>(block->argument);
        // The whole answer buffer is filled, and the length is then drawn without regard to it, so
        // the two need not agree.
        Scribble(ask->answer, SqlAskAnswerSize);
        *ask->length = RandomLength();
        break;
    }
    case SqlRequestText: {
        auto* text = reinterpret_cast<SqlTextRecord*>(block->argument);
        Scribble(text->buffer, SqlTextBufferSize);
        break;
    }
    case SqlRequestTypeTableEntry: {
        auto* record = reinterpret_cast<SqlTypeTableRecord*>(block->argument);
        // The record hands the entry over as const, but the module writes through the pointer all
        // the same, which replaces every field of the entry with noise.
        Scribble(const_cast<void*>(record->entry), sizeof(SqlTypeEntry));
        break;
    }
    case SqlRequestLongValuePart: {
        auto* piece = reinterpret_cast<SqlPieceRequest*>(block->argument);
        // The size works both ways: on entry it is the room in the buffer, which is filled but
        // never exceeded here, and on return it is the module's claim. The claim is kept in one
        // case of three and is otherwise random.
        if (piece->size > 0)
            Scribble(piece->buffer, static_cast<size_t>(piece->size));
        piece->size = noise() % 3 == 0 ? piece->size : RandomLength();
        break;
    }
    case SqlRequestLongValue: {
        auto* request = reinterpret_cast<SqlCallbackRequest*>(block->argument);
        uint8_t bytes[4096];
        // Counting down to 0 inclusive gives one to six pieces, so a draw of 5 sends six.
        for (int piece = static_cast<int>(noise() % 6); piece >= 0; --piece) {
            Scribble(bytes, sizeof bytes);
            // One piece in eight has a length from 0 down to -99; the others go up to 4096
            // inclusive. No length exceeds the local buffer, because reading past it would then be
            // the fault of this harness and not of the receiver.
            int32_t length = noise() % 8 == 0 ? -static_cast<int32_t>(noise() % 100)
                                              : static_cast<int32_t>(noise() % (sizeof bytes + 1));
            // The last argument is drawn without regard to the position of the piece, so pieces
            // may still follow one that carried a 1.
            request->receiver(bytes, length, noise() % 3 == 0 ? 1 : 0);
        }
        break;
    }
    default:
        break;
    }
    return answer;
}

// A column set of random shape whose buffers the hostile module fills, as
// after a fetch, each column then read into a cell.
void ReadColumnSet(SqlSession& session, unsigned seed, int round) {
    SqlColumnSetStore set;
    auto columns = static_cast<int16_t>(1 + noise() % 8);
    auto rows = static_cast<int16_t>(1 + noise() % 4);
    if (set.Make(columns, rows, nullptr) != 0)
        Fail("no column set", seed, round);
    // These vectors own the bytes that the columns point to, so they must last until every cell is
    // read. The outer vector has its full size from the start, so the pointers taken below stay
    // valid.
    std::vector<std::vector<uint8_t>> data(static_cast<size_t>(columns));
    for (int16_t i = 0; i < columns; ++i) {
        SqlColumn& column = set.Column(i);
        // Code 11 is the program's own (a cell's address) and never comes
        // from a module.
        int16_t code = static_cast<int16_t>(1 + noise() % 15);
        column.moduleType = code == SqlTypeCellAddress ? static_cast<int16_t>(SqlTypeCharacters) : code;
        column.valueType = static_cast<int16_t>(noise() % 40);
        column.decimals = static_cast<int16_t>(noise());
        column.width = static_cast<int32_t>(noise() % 40);
        // The rows of a column lie in one buffer of width times rows, so width 10 with 3 rows
        // takes 30 bytes. Width 0 gives an empty buffer, which Scribble then leaves untouched.
        data[static_cast<size_t>(i)].resize(static_cast<size_t>(column.width) * static_cast<size_t>(rows));
        column.data = data[static_cast<size_t>(i)].data();
        Scribble(column.data, data[static_cast<size_t>(i)].size());
        for (int16_t r = 0; r < rows; ++r) {
            // Lengths are drawn without regard to the width, so a row may claim far more bytes
            // than it has, or a negative number.
            column.lengths[r] = RandomLength();
            // A quarter of the indicators are -1 to -3 and the others 0 to 2. The subtraction is
            // unsigned and wraps, and the cast to 16 bits brings it back: a remainder of 2 ends as
            // -3.
            column.indicators[r] = static_cast<int16_t>(noise() % 4 == 0 ? -1 - noise() % 3 : noise() % 3);
            column.longLengths[r] = noise() % 4 == 0 ? RandomLength() : 0;
        }
    }
    for (int16_t i = 0; i < columns; ++i)
        for (int16_t r = 0; r < rows; ++r) {
            ValueCell cell;
            // Half of the conversions get this target, with a type from 21 to 28 and a random
            // second field; the others pass null and take the path without a target.
            SqlValueTarget target{static_cast<int32_t>(21 + noise() % 8), static_cast<uint8_t>(noise())};
            SqlColumnToValueCell(set.Column(i), cell, noise() % 2 == 0 ? &target : nullptr, session, r,
                                 noise() % 2 == 0, static_cast<int16_t>(i + 1), nullptr);
            // The collector is state shared by all sessions, so each conversion must clear it
            // before it returns, even when the module sent damaged pieces. One still set would
            // carry over into the next conversion.
            if (SqlSessions().longValueCollector != nullptr)
                Fail("a long value collector left behind", seed, round);
        }
}

void Round(unsigned seed, int round) {
    StartSqlLayer();
    if (OpenSqlSession(false, "FUZZ", false) != 0)
        Fail("no session", seed, round);
    SqlSession& session = *SqlSessions().current;
    SqlConnection& connection = *session.connection;
    // The session is opened first, and the module is then put into its connection by hand. The
    // entry is linked before the record is handed over, and the two flags mark the connection as
    // ready without a real start.
    auto module = std::make_shared<SqlModuleRecord>();
    module->library.UseLinkedEntry(HostileSqlMain);
    connection.module = module;
    connection.moduleReady = 1;
    connection.started = true;

    // Twenty steps share one session, so each step also runs on whatever state the earlier answers
    // left behind.
    for (int step = 0; step < 20; ++step) {
        switch (noise() % 6) {
        case 0: {
            SqlSessionAttribute value;
            GetSqlSessionAttribute(static_cast<int16_t>(130 + noise() % 9), value);
            // A text may fill its field completely, since the module need not leave a terminator;
            // one character more would have come from beyond it.
            if (value.text.size() > SqlInfoTextSize)
                Fail("an attribute text longer than its field", seed, round);
            break;
        }
        case 1: {
            std::string answer;
            // The question has up to 2999 characters, so the outgoing text varies in length as
            // well as the answer.
            SqlAskModule(connection, std::string(noise() % 3000, 'q'), answer);
            if (answer.size() > static_cast<size_t>(SqlAskAnswerSize))
                Fail("an answer longer than its buffer", seed, round);
            break;
        }
        case 2: {
            int16_t error = 0;
            SqlRewriteText(connection, session, "SELECT 1", error);
            if (session.statement.size() > static_cast<size_t>(SqlAskAnswerSize))
                Fail("a rewrite longer than its buffer", seed, round);
            break;
        }
        case 3: {
            // The texts are emptied first so that the three kinds are not served from what an
            // earlier step stored.
            session.nullText.clear();
            session.notNullText.clear();
            session.placeholder.clear();
            for (int16_t kind = 1; kind <= 3; ++kind)
                if (SqlModuleText(session, kind).size() > static_cast<size_t>(SqlModuleTextLimit))
                    Fail("a module text longer than 15", seed, round);
            break;
        }
        case 4:
            // Going back to 0 now and then lets later conversions start from that value again
            // instead of from what earlier steps left.
            if (noise() % 4 == 0)
                connection.longValueMode = 0;
            ReadColumnSet(session, seed, round);
            break;
        default: {
            // This hands the table's entries to the module, which overwrites them, so the lookups
            // below work with random types and unterminated texts.
            connection.SendTypeTable(1);
            const SqlTypeTable& table = connection.typeTable;
            for (int32_t i = 1; i <= table.Count(); ++i) {
                const SqlTypeEntry* entry = table.EntryAt(i);
                // The limit is stricter than in the other steps: a text must be at least one
                // character shorter than its field, so one that fills the field fails. Entries are
                // numbered from 1, and each is looked up by its own damaged type and subtype.
                if (table.LiteralPrefix(entry->valueType, entry->subtype).size() >= SqlTypeAffixSize ||
                    table.LiteralSuffix(entry->valueType, entry->subtype).size() >= SqlTypeAffixSize ||
                    table.TypeText(entry->valueType, entry->subtype).size() >= SqlTypeTextSize)
                    Fail("a type table text longer than its field", seed, round);
            }
            break;
        }
        }
    }
    // Stopping the layer pairs with the start above, so the next round opens its session in a
    // layer started anew.
    StopSqlLayer();
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 94);
    noise.seed(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int round = 0;
    // The clock is read between rounds only, so a round that has begun is finished. A failed check
    // aborts inside the round, so reaching the end means that all of them passed.
    while (std::chrono::steady_clock::now() < end)
        Round(seed, round++);
    std::printf("fuzz_sql_module_answers: %d rounds\n", round);
    return 0;
}
