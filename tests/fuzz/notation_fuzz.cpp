// Random notation tokens and random path texts. Token mode reads random
// bytes (and written tokens then damaged) as a chain; path mode parses random
// texts made of the pieces of paths. Every chain read is written back, and
// the bytes written read again as a chain that writes the same bytes. Nothing
// may crash, read past the bytes or draw a sanitizer report, and no item may
// outlive its round.
//
//   fuzz_notation_tokens [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_notation_paths  [seconds] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/live_objects.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/platform_startup.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/method_text_environment.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

#ifdef NOTATION_FUZZ_PATHS
// A build with NOTATION_FUZZ_PATHS defined gives the path program and one without it the token
// program. The choice in main is a plain if on this constant, so both kinds of round must compile
// in either build.
constexpr bool PathMode = true;
#else
constexpr bool PathMode = false;
#endif

int g_failures = 0;
ItemAddress g_scope;

// Reports and carries on: the bytes go out in hex so that the input can be rebuilt, and the count
// in g_failures later stops the loop in main and sets the exit status.
void Fail(const char* what, const Bytes& bytes) {
    ++g_failures;
    std::fprintf(stderr, "%s:", what);
    for (uint8_t b : bytes)
        std::fprintf(stderr, " %02X", b);
    std::fprintf(stderr, "\n");
}

// The result is cut to the length the chain reports. A failed write gives an empty vector with ok
// false, so callers must look at ok before they compare bytes.
Bytes Write(NotationItem* chain, bool& ok) {
    Bytes out(70000);
    int32_t length = 0;
    ok = chain->WriteChainTokens(g_scope, static_cast<int32_t>(out.size()), out.data(), length, true);
    out.resize(ok ? static_cast<size_t>(length) : 0);
    return out;
}

// Writes a chain back, reads that again and compares what it writes.
void RoundTrip(NotationItem* chain, const Bytes& source) {
    bool ok = false;
    Bytes first = Write(chain, ok);
    // A chain that can't be written, or whose bytes don't begin as a token, has nothing to read
    // back and is passed over without a failure. The empty test must stand before first[0].
    if (!ok || first.empty() || first[0] != NotationTokenByte)
        return;
    NotationItem* again = nullptr;
    int32_t end = static_cast<int32_t>(first.size());
    // end goes in as the size and comes back as the place where reading stopped, which the next
    // check compares with the full size. Either a false answer or a null chain counts as a failed
    // read.
    if (!BuildNotationChainFromTokens(again, g_scope, first.data(), 0, end) || again == nullptr) {
        Fail("a written token does not read", first);
        delete again;
        return;
    }
    if (end != static_cast<int32_t>(first.size()))
        Fail("a written token reads short", first);
    Bytes second = Write(again, ok);
    // The first write succeeded, so a failed second write is a failure too. The report shows
    // source, the input that began the round, and not the rewritten token.
    if (!ok || second != first)
        Fail("a token read again writes other bytes", source);
    delete again;
}

Bytes RandomToken(std::mt19937& random) {
    Bytes token = {NotationTokenByte, 0, static_cast<uint8_t>(random() % 6)};
    int elements = static_cast<int>(random() % 6);
    for (int i = 0; i < elements; ++i) {
        uint8_t kind = static_cast<uint8_t>(random() % 8);
        // About a quarter of the elements get 0 to 299 bytes, so that some lengths no longer fit
        // in one byte; the others get 0 to 4, which makes empty data common.
        int32_t length = static_cast<int32_t>(random() % 4 == 0 ? random() % 300 : random() % 5);
        Bytes data(static_cast<size_t>(length));
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random() % 4 == 0 ? random() : 'a' + random() % 26);
        if (kind == 0 && length > 0)
            data[0] = static_cast<uint8_t>(random() % 4 == 0 ? random() : 60 + random() % 20);
        // Eight bytes are allowed beyond the data for what the element adds around it. position
        // then tells how much was really written, and only that part joins the token.
        Bytes element(length + 8);
        int32_t position = 0;
        WriteNotationElement(static_cast<int32_t>(element.size()), element.data(), position, kind,
                             data.data(), length, random() % 2 == 0, random() % 4 == 0);
        token.insert(token.end(), element.begin(), element.begin() + position);
    }
    // Damage.
    int damage = static_cast<int>(random() % 3);
    // Overwrites up to two bytes but spares the first three. With 10 bytes the index is 3 +
    // random() % 7, so 3 to 9; the size test also keeps the modulus from being zero.
    for (int i = 0; i < damage && token.size() > 3; ++i)
        token[3 + random() % (token.size() - 3)] = static_cast<uint8_t>(random());
    // One token in five is cut short, often in the middle of an element. A token of 10 bytes keeps
    // 3 to 9 of them.
    if (random() % 5 == 0 && token.size() > 3)
        token.resize(3 + random() % (token.size() - 3));
    return token;
}

void TokenRound(std::mt19937& random) {
    Bytes token = RandomToken(random);
    // The reader must stay within the bytes it is given.
    auto* bytes = new uint8_t[token.size()];
    // A vector that was cut keeps its larger capacity, which could hide a read past the end. The
    // copy has exactly the token's size, so an address sanitizer sees the first byte beyond it.
    std::copy(token.begin(), token.end(), bytes);
    NotationItem* chain = nullptr;
    int32_t end = static_cast<int32_t>(token.size());
    bool built = BuildNotationChainFromTokens(chain, g_scope, bytes, 0, end);
    if (built != (chain != nullptr))
        Fail("the answer does not tell the chain", token);
    if (end < 0 || end > static_cast<int32_t>(token.size()))
        Fail("the end runs past the bytes", token);
    if (chain != nullptr) {
        RoundTrip(chain, token);
        FullValueCell text;
        // The text itself is not checked; formatting runs only to show a crash or a sanitizer
        // report on chains built from damaged bytes.
        chain->FormatPath(g_scope, text, 1, true, false, true);
        text.Release();
    }
    delete chain;
    delete[] bytes;
}

// RandomPath swaps each "." and quote in these pieces for the separator and quote character that
// Notation() holds, so ".." becomes two separators in a row. Brackets and quotes also stand alone,
// to give unbalanced texts.
const char* const Pieces[] = {"$root",    "$libs", "$constants", "$count", "$cinst", "$nothing", "kCharacter",
                              "CUSTOMER", "a b",   "12",         "1x",     "(",      ")",        "(1;2)",
                              "()",       "[",     "]",          "[1+2]",  "\"",     "\"\x1F",   " ",
                              "  ",       ".",     "..",         ";",      "$",      "#5",       "x"};

std::string RandomPath(std::mt19937& random) {
    std::string text;
    int pieces = static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
        // The continue skips the optional separator below, so a random byte is followed directly
        // by the next piece.
        if (random() % 12 == 0) {
            text += static_cast<char>(random() % 256);
            continue;
        }
        std::string piece = Pieces[random() % (sizeof Pieces / sizeof Pieces[0])];
        for (char& c : piece)
            if (c == '.')
                c = static_cast<char>(Notation().pathSeparator);
            else if (c == '"')
                c = static_cast<char>(Notation().nameQuoteText.Text()[0]);
        text += piece;
        if (random() % 2 == 0)
            text += static_cast<char>(Notation().pathSeparator);
    }
    return text;
}

void PathRound(std::mt19937& random) {
    std::string text = RandomPath(random);
    auto* bytes = new uint8_t[text.size() + 1];
    std::copy(text.begin(), text.end(), bytes);
    NotationItem* chain = nullptr;
    int32_t end = static_cast<int32_t>(text.size());
    int32_t errorStart = 0, errorEnd = 0;
    // A third of the rounds pass ";" as terminator; the rest pass a null pointer, not an empty
    // string.
    std::string terminators = random() % 3 == 0 ? std::string(";") : std::string();
    int16_t error = ParseNotationPath(nullptr, chain, g_scope, bytes, 0, end,
                                      terminators.empty() ? nullptr : &terminators, errorStart, errorEnd,
                                      random() % 2 == 0, false);
    Bytes source(text.begin(), text.end());
    if ((error == 0) != (chain != nullptr))
        Fail("the error does not tell the chain", source);
    // The error range may end one past the text: for 5 bytes an errorEnd of 6 is accepted and 7
    // fails.
    if (error != 0 && (errorStart < 0 || errorEnd > static_cast<int32_t>(text.size()) + 1))
        Fail("the error range runs past the text", source);
    if (chain != nullptr) {
        RoundTrip(chain, source);
        FullValueCell written;
        chain->FormatPath(g_scope, written, 1, false, false, true);
        written.Release();
    }
    delete chain;
    delete[] bytes;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartMethodTextRun("/tmp/zerva-fuzz-notation-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    InstallNotationObjectOperations();
    LoadNationalCharacters();
    // Must come before the first round, since RandomPath builds its texts from the separators in
    // Notation().
    LoadNotationSeparators();

    // The process-wide run state registers its lists when it is first asked
    // for (by an item of the application state, say) and lives for the
    // process: it is made before the count, so that it is not taken for an
    // item that outlived its round.
    RunState();

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    // Taken after all the setup, so that objects which live for the whole run belong to the
    // baseline.
    int32_t live = LiveObjectCount();
    // The limit is tested between rounds, and one round can fail several checks, so the final
    // count may pass 20.
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
        if (PathMode)
            PathRound(random);
        else
            TokenRound(random);
        if (LiveObjectCount() != live) {
            std::fprintf(stderr, "items outlived their round\n");
            ++g_failures;
            // The new count becomes the baseline, so a leak is reported once. If 40 objects become
            // 42, this round fails, and a following round that ends at 42 passes.
            live = LiveObjectCount();
        }
        ++rounds;
    }
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    StopDataManagement();
    // The library is unset before its module is freed, so that no text lookup is left pointing at
    // an unloaded module.
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    return g_failures == 0 ? 0 : 1;
}
