// Help files mutated and read: valid files made of random topics, then
// damaged byte by byte, cut short, or spliced from pieces of the format's
// words. Every file the reader accepts is searched by context, key and
// partial key. Nothing may crash or draw a sanitizer report, and a file
// written from what was read must read back the same.
//
//   fuzz_help_files [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/help/help_file.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using platform::HelpFile;

// Pieces of the format for splicing, joined at random. "0x" and "FFFFFFFF" are separate so that
// they meet only by chance, and 4294967296 is one more than 32 bits can hold.
const char* const Words[] = {"ZERVAHELP 1\n", "topic ",    "title ", "key ", "text\n", "end\n",
                             ".end\n",        "0x",        "\r\n",   "\n",   "# ",     "1",
                             "FFFFFFFF",      "4294967296"};

// The length runs from 0 to most - 1, so most must not be 0. Characters are 32 to 126, never a
// line break, so the text stays on the line it is put in.
std::string RandomText(std::mt19937& random, size_t most) {
    std::string text(random() % most, ' ');
    for (char& c : text)
        c = static_cast<char>(32 + random() % 95);
    return text;
}

std::string ValidFile(std::mt19937& random) {
    std::string file = "ZERVAHELP 1\n";
    int topics = static_cast<int>(random() % 6);
    for (int t = 0; t < topics; ++t) {
        file += "topic " + std::to_string(random()) + "\n";
        file += "title " + RandomText(random, 30) + "\n";
        for (int k = static_cast<int>(random() % 3); k > 0; --k)
            file += "key " + RandomText(random, 12) + "\n";
        file += "text\n";
        for (int l = static_cast<int>(random() % 4); l > 0; --l)
            file += RandomText(random, 60) + "\n";
        file += "end\n";
    }
    return file;
}

// Works on its own copy. The default case returns the file unchanged, so valid files also go
// through the reader and the round trip.
std::string Mutate(std::string file, std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        for (int n = static_cast<int>(random() % 8); n > 0 && !file.empty(); --n)
            file[random() % file.size()] = static_cast<char>(random());
        break;
    case 1:
        // The remainder is below the size, so at least one byte goes; the empty test avoids a
        // remainder by zero.
        file.resize(file.empty() ? 0 : random() % file.size());
        break;
    case 2: {
        std::string spliced;
        for (int n = static_cast<int>(random() % 30); n > 0; --n)
            spliced += random() % 3 == 0 ? RandomText(random, 10) : Words[random() % std::size(Words)];
        // The spliced text replaces the valid file altogether, and is empty when no piece was
        // drawn.
        return spliced;
    }
    default:
        break;
    }
    return file;
}

std::string Write(const HelpFile& file) {
    std::string out = "ZERVAHELP 1\n";
    for (const auto& topic : file.topics) {
        out += "topic " + std::to_string(topic.context) + "\n";
        out += "title " + topic.title + "\n";
        for (const auto& key : topic.keys)
            out += "key " + key + "\n";
        out += "text\n";
        // Without this test an empty text would come out as one blank line, since the loop below
        // writes a line before it looks for the end.
        if (!topic.text.empty()) {
            size_t start = 0;
            for (;;) {
                size_t end = topic.text.find('\n', start);
                // On the last line end is npos, and substr cuts the oversized count to what is
                // left. "a\nend" gives "a" from 0 to 1, then "end" from 2.
                std::string line = topic.text.substr(start, end - start);
                // A text line reading "end" would close the topic early, so it is written as
                // ".end".
                out += (line == "end" ? ".end" : line) + "\n";
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
        out += "end\n";
    }
    return out;
}

// Counts successful searches, so that their results are used; main prints it.
unsigned g_sink = 0;

// A rejected file counts as a pass; false means only that the round trip failed.
bool RunOne(const std::string& bytes) {
    auto file = platform::ParseHelpFile(bytes);
    if (!file)
        return true;
    for (const auto& topic : file->topics) {
        g_sink += file->FindContext(topic.context) != nullptr;
        for (const auto& key : topic.keys) {
            g_sink += file->FindKey(key, false) != nullptr;
            // Half the key, rounded down: "abc" is searched as "a", and a key of one character as
            // an empty string.
            g_sink += file->FindKey(key.substr(0, key.size() / 2), true) != nullptr;
        }
    }
    auto again = platform::ParseHelpFile(Write(*file));
    // Equal topic counts are settled first, because the loop below indexes both lists with the
    // same i.
    if (!again || again->topics.size() != file->topics.size())
        return false;
    for (size_t i = 0; i < file->topics.size(); ++i)
        if (again->topics[i].context != file->topics[i].context ||
            again->topics[i].text != file->topics[i].text || again->topics[i].keys != file->topics[i].keys)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    // The default seed is fixed, so runs without a seed argument go through the same files in the
    // same order.
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string bytes = Mutate(ValidFile(random), random);
        if (!RunOne(bytes)) {
            std::printf("a file read back differently, seed %u, round %ld\n", seed, rounds);
            return 1;
        }
        ++rounds;
    }
    std::printf("%ld help files, seed %u, found %u\n", rounds, seed, g_sink);
    return 0;
}
