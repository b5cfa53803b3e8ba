// Random data sources through the PostgreSQL access module's log-on:
// keyword lists with and without quotes, escapes, repeated keywords, a
// password keyword written every way libpq reads one, URIs and broken
// texts. Each must be refused, or turned into keywords that never carry a
// password: the log-on is made against a socket folder that does not exist,
// so a source that passes fails to connect, and the libpq connection text
// of the attempt is checked for a password. The module is compiled into the
// harness, so its code runs under the sanitizers.
//
//   fuzz_postgres_data_source [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <libpq-fe.h>

#include "sql/modules/protocol/sql_module_protocol.h"
#include "tests/fuzz/fuzz_run.h"

extern "C" int32_t sqlmain(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block, SqlWord, SqlWord);

namespace {

const char* const Fragments[] = {
    "host=/nonexistent/zerva",
    " ",
    "dbname=x",
    "user=u",
    "password=p",
    "password = 'p q'",
    "PASSWORD=p",
    "password=",
    "'",
    "\\'",
    "\\",
    "=",
    "postgresql://u:secret@/x?host=/nonexistent/zerva",
    "postgres://h/x?password=secret",
    "passfile=/nonexistent/zerva",
    "connect_timeout=1",
    "sslmode=disable",
    "\t",
    "\n",
    "options='-c x=1'",
    "service=none",
    "host=",
    "dbname='a b'",
    "x=y",
    "password\t=\tp",
};

int32_t Stop() {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 97));
    SqlRequestBlock block{};
    SqlStartRecord start{};
    block.argument = reinterpret_cast<SqlWord>(&start);
    if (sqlmain(SqlRequestStart, nullptr, &block, 0, 0) != 0)
        return 1;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long sources = 0, refused = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++sources;
        std::string source;
        int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            source += Fragments[random() % (sizeof Fragments / sizeof Fragments[0])];
            if (random() % 2 == 0)
                source += ' ';
        }
        if (random() % 10 == 0)
            source += static_cast<char>(random() % 256);
        SqlLogOnRecord record{source.c_str(), "fuzz", random() % 2 == 0 ? "Pw-never-shown" : "", Stop};
        block.argument = reinterpret_cast<SqlWord>(&record);
        int32_t answer = sqlmain(SqlRequestLogOn, nullptr, &block, 0, 0);
        if (answer == 0) {
            std::fprintf(stderr, "a log-on to a folder that does not exist succeeded: %s\n", source.c_str());
            return 1;
        }
        SqlSessionInfoRecord info{};
        block.argument = reinterpret_cast<SqlWord>(&info);
        sqlmain(SqlRequestInformation, nullptr, &block, 0, 0);
        // The password field's text never shows; a password written in the
        // source is refused before anything is said about it.
        if (std::strstr(info.text, "Pw-never-shown") != nullptr ||
            (std::strstr(info.text, "may not hold") == nullptr && source.find("://") == std::string::npos &&
             std::strstr(info.text, "secret") != nullptr)) {
            std::fprintf(stderr, "a password stands in the text: %s\n", info.text);
            return 1;
        }
        // libpq's own reading of the source says whether it holds one.
        bool hasPassword = false;
        if (PQconninfoOption* options = PQconninfoParse(source.c_str(), nullptr)) {
            for (PQconninfoOption* option = options; option->keyword != nullptr; ++option)
                if (option->val != nullptr && std::strcmp(option->keyword, "password") == 0)
                    hasPassword = true;
            PQconninfoFree(options);
        }
        bool saysPassword = std::strstr(info.text, "may not hold a password") != nullptr;
        if (saysPassword)
            ++refused;
        if (hasPassword != saysPassword) {
            std::fprintf(stderr, "a data source %s a password was %s: %s\n", hasPassword ? "with" : "without",
                         saysPassword ? "refused for one" : "not refused", source.c_str());
            return 1;
        }
    }
    block.argument = 0;
    sqlmain(SqlRequestPrepareUnload, nullptr, &block, 0, 0);
    std::printf("%ld data sources, %ld refused for their password\n", sources, refused);
    return 0;
}
