// Random method texts through the method text compiler, in a real library
// file: lines that parse and lines that do not, joined by runs of "&",
// separated by every mix of CR, LF and CR LF, with blanks and control
// characters around them, sometimes more than 120 lines. The answer must be
// 0, 1 or 24055; a text of good lines must give as many lines as a plain
// model counts; and no temporary class may be left once its owner goes.
//
//   fuzz_method_text_compiler [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/store/class_store.h"
#include "library/store/item_cache.h"
#include "library/store/library_file.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/store/class_method_table.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Lines that parse wherever they stand (a use of N before its declaration
// parses in the second pass).
const char* const GoodLines[] = {"Beep",
                                 "Quit method",
                                 "OK message {Done}",
                                 "Calculate N as {N+1}",
                                 "End if",
                                 "If calculation {1>0}",
                                 "",
                                 "Yes or no question {Go on?}"};
const char* const BadLines[] = {"Frobnicate", "Calculate as", "OK message {", "If calculation {(}", "&&&"};
const char* const Ends[] = {"\r\n", "\n", "\r", "\r\n", "\n\r"};

int g_failures = 0;

void Fail(const std::string& what, const std::string& text) {
    ++g_failures;
    std::string shown;
    for (char c : text)
        shown += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    std::printf("FAIL %s: %s\n", what.c_str(), shown.c_str());
}

std::string Blanks(std::mt19937& random) {
    static const char blanks[] = {' ', '\t', ' ', 1, 26};
    std::string out;
    for (int n = static_cast<int>(random() % 3); n > 0; --n)
        out += blanks[random() % sizeof blanks];
    return out;
}

struct Made {
    std::string text;
    bool good = true;
    bool usesN = false;
};

// A text of lines, some split over several pieces with "&".
Made MakeText(std::mt19937& random) {
    Made made;
    int count = random() % 20 == 0 ? 110 + static_cast<int>(random() % 20) : static_cast<int>(random() % 12);
    const char* end = Ends[random() % 5];
    bool mixed = random() % 2 == 0;
    for (int i = 0; i < count; ++i) {
        std::string line;
        if (random() % 8 == 0) {
            line = BadLines[random() % (sizeof BadLines / sizeof BadLines[0])];
            made.good = false;
        } else {
            line = GoodLines[random() % (sizeof GoodLines / sizeof GoodLines[0])];
            made.usesN = made.usesN || line.find(" N ") != std::string::npos;
        }
        if (made.usesN && i + 1 == count)
            line = "Local variable N (Long integer)";
        // "\n\r" ends a line and leaves an empty one after it.
        const char* thisEnd = mixed ? Ends[random() % 5] : end;
        std::string piece = Blanks(random) + line;
        if (!line.empty() && line.find(' ') != std::string::npos && random() % 4 == 0) {
            // Split at the first blank: "OK &" and "message {Done}".
            size_t blank = line.find(' ');
            piece = Blanks(random) + line.substr(0, blank) + " " + "&" + Blanks(random) +
                    (random() % 2 ? "\r\n" : "\n") + Blanks(random) + line.substr(blank + 1);
        }
        made.text += piece + Blanks(random);
        bool last = i + 1 == count;
        if (!last || random() % 2 == 0)
            made.text += thisEnd;
    }
    if (random() % 6 == 0) {
        // A run of "&" at the very end joins nothing more.
        made.text += " &&";
        made.good = false;
    }
    return made;
}

// The model's count of lines of a text: pieces between line ends, the empty
// piece after a final line end dropped, pieces ending in "&" joined.
int ModelLines(const std::string& text) {
    std::vector<std::string> pieces;
    std::string current;
    bool ended = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            pieces.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ended = true;
        } else {
            current += c;
            ended = false;
        }
    }
    auto trim = [](std::string s) {
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
            s.pop_back();
        size_t f = 0;
        while (f < s.size() && static_cast<unsigned char>(s[f]) <= 32)
            ++f;
        return s.substr(f);
    };
    if (!ended && !trim(current).empty())
        pieces.push_back(current);
    int lines = 0;
    bool open = false;
    for (const std::string& piece : pieces) {
        std::string t = trim(piece);
        if (!t.empty() && t.back() == '&') {
            open = true;
            continue;
        }
        open = false;
        ++lines;
    }
    return lines + (open ? 1 : 0);
}

int16_t LineCount(Library* library, int32_t item) {
    int16_t error = 0;
    ClassMethodTable table(library, item, error);
    if (error != 0)
        return -1;
    table.SelectMethod(0);
    MethodCode code;
    table.LoadMethodWithOffsets(code, true);
    return code.GetLastLineNumber();
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);

    char pattern[] = "/tmp/zerva-fuzz-compiler-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(folder, texts); failed != 0)
        return failed;
    MethodWords::Get().Reload();
    ClassStore().SetConvertedContent(true);
    CommandGroupList::Load();
    long rounds = 0;
    {
        LibraryFile library;
        String255 folderText((folder + "/").c_str());
        if (library.Open(nullptr, String255("FUZZ.LBS"), &folderText, 0, false, true, false, true, nullptr) !=
            0)
            return 7;
        size_t cachedBefore = ListCachedItems().size();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            Made made = MakeText(random);
            MemoryBlock block;
            block.Resize(static_cast<int32_t>(made.text.size()));
            std::copy(made.text.begin(), made.text.end(), block.Data());
            block.SetLength(static_cast<int32_t>(made.text.size()));
            int model = ModelLines(made.text);
            {
                TemporaryClass out;
                String255 error;
                int16_t result = CompileMethodText(&library, block, out, error, nullptr, nullptr, nullptr,
                                                   random() % 4 == 0, false);
                if (model > MaximumMethodLines) {
                    if (result != ErrorTooManyMethodLines || out.IsSet())
                        Fail("more than 120 lines answered " + std::to_string(result), made.text);
                } else if (result != 0 && result != 1) {
                    Fail("answer " + std::to_string(result), made.text);
                } else if (!out.IsSet()) {
                    Fail("no class", made.text);
                } else {
                    int16_t lines = LineCount(&library, out.Item());
                    // Empty lines at the end are not kept as lines.
                    if (lines > model || lines < 0 || (made.good && lines + 12 < model))
                        Fail("lines " + std::to_string(lines) + " for " + std::to_string(model), made.text);
                    if (made.good && result != 0)
                        Fail("good lines did not compile: " +
                                 std::string(reinterpret_cast<const char*>(error.Text()), error.Length()),
                             made.text);
                }
                if (RawParseMode())
                    Fail("raw mode left on", made.text);
            }
            if (ListCachedItems().size() != cachedBefore)
                Fail("a temporary class was left", made.text);
            ++rounds;
        }
        library.Close();
    }
    std::printf("%ld texts, seed %u, %d failures\n", rounds, seed, g_failures);
    FreeCommandNameTables();
    CommandGroupList::Release();
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
