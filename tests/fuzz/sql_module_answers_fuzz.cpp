// Mutation harness over what an SQL access module writes back: a hostile
// module linked into the harness fills the answers of the information
// request (9), the question (17), the rewrite (18), the module texts (25)
// and every type table entry handed to it (28) with random bytes, random
// lengths and no terminators. The program reads those answers through its
// ordinary paths: the session attributes, the question's answer, the
// statement's rewrite, the module texts and the type table's lookups.
// Nothing may be read past a buffer (the sanitizers say so), and every
// length the program takes must lie within its buffer.
//
//   fuzz_sql_module_answers [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "shell/app/application_host.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_type_table.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

std::mt19937 noise;

[[noreturn]] void Fail(const char* what, unsigned seed, int round) {
    std::fprintf(stderr, "fuzz_sql_module_answers: %s (seed %u, round %d)\n", what, seed, round);
    std::abort();
}

void Scribble(void* bytes, size_t count) {
    auto* p = static_cast<uint8_t*>(bytes);
    bool noZeros = noise() % 2 == 0;
    for (size_t i = 0; i < count; ++i) {
        p[i] = static_cast<uint8_t>(noise());
        if (noZeros && p[i] == 0)
            p[i] = 'x';
    }
}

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

int32_t HostileSqlMain(SqlWord request, SqlWord*, SqlRequestBlock* block, SqlWord, SqlWord) {
    int32_t answer = noise() % 4 == 0 ? -static_cast<int32_t>(noise() % 10) : 0;
    if (block == nullptr || block->argument == 0)
        return answer;
    switch (request & 0xFF) {
    case SqlRequestInformation:
        Scribble(reinterpret_cast<void*>(block->argument), sizeof(SqlSessionInfoRecord));
        break;
    case SqlRequestAsk:
    case SqlRequestRewrite: {
        auto* ask = reinterpret_cast<SqlAskRecord*>(block->argument);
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
        Scribble(const_cast<void*>(record->entry), sizeof(SqlTypeEntry));
        break;
    }
    default:
        break;
    }
    return answer;
}

void Round(unsigned seed, int round) {
    StartSqlLayer();
    if (OpenSqlSession(false, "FUZZ", false) != 0)
        Fail("no session", seed, round);
    SqlSession& session = *SqlSessions().current;
    SqlConnection& connection = *session.connection;
    auto module = std::make_shared<SqlModuleRecord>();
    module->library.UseLinkedEntry(HostileSqlMain);
    connection.module = module;
    connection.moduleReady = 1;
    connection.started = true;

    for (int step = 0; step < 20; ++step) {
        switch (noise() % 5) {
        case 0: {
            SqlSessionAttribute value;
            GetSqlSessionAttribute(static_cast<int16_t>(130 + noise() % 9), value);
            if (value.text.size() > SqlInfoTextSize)
                Fail("an attribute text longer than its field", seed, round);
            break;
        }
        case 1: {
            std::string answer;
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
            session.nullText.clear();
            session.notNullText.clear();
            session.placeholder.clear();
            for (int16_t kind = 1; kind <= 3; ++kind)
                if (SqlModuleText(session, kind).size() > static_cast<size_t>(SqlModuleTextLimit))
                    Fail("a module text longer than 15", seed, round);
            break;
        }
        default: {
            connection.SendTypeTable(1);
            const SqlTypeTable& table = connection.typeTable;
            for (int32_t i = 1; i <= table.Count(); ++i) {
                const SqlTypeEntry* entry = table.EntryAt(i);
                if (table.LiteralPrefix(entry->valueType, entry->subtype).size() >= SqlTypeAffixSize ||
                    table.LiteralSuffix(entry->valueType, entry->subtype).size() >= SqlTypeAffixSize ||
                    table.TypeText(entry->valueType, entry->subtype).size() >= SqlTypeTextSize)
                    Fail("a type table text longer than its field", seed, round);
            }
            break;
        }
        }
    }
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
    while (std::chrono::steady_clock::now() < end)
        Round(seed, round++);
    std::printf("fuzz_sql_module_answers: %d rounds\n", round);
    return 0;
}
