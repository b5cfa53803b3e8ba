// Random lines of the older server syntax through its conversion. Lines of
// commands 97 and 478 hold texts made of the keywords, the choice words,
// "<" and ">" with or without a partner, "+", blanks, random characters and
// now and then a long run, with or without a comment (some long), and
// random options; each is converted, stored into a method's code and read
// back. Nothing may crash or draw a sanitizer report; every stored line
// must decode to the command the conversion gave and format; a line the
// conversion left alone must be stored unchanged; and no converted line may
// hold more than its comment's, old text's and error text's bytes.
//
//   fuzz_old_syntax [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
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
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_formatter.h"
#include "method/text/method_line_parser.h"
#include "method/text/old_syntax_conversion.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/method_text_environment.h"
#include "tests/method/memory_library.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The plain-text element of a statement text parameter.
constexpr uint8_t PlainElement = 35;
constexpr uint8_t ServerTextKind = 32;
constexpr uint8_t RawTextKind = 16;

std::vector<std::string> g_words;
ItemAddress g_address;
unsigned g_sink = 0;
long g_converted = 0, g_stored = 0;
int g_failures = 0;

void LoadWords() {
    for (int32_t number = TextFirstOldKeyword; number <= TextOldCharactersKeyword + 1; ++number) {
        String255 text;
        LoadResourceText(number, text);
        g_words.emplace_back(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    for (int32_t number : {3321, 3322, 3354, 3355, 3356}) {
        String255 text;
        LoadResourceText(number, text);
        g_words.emplace_back(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    for (const char* piece : {"<", ">", "+", " ", "  ", "#S1", "#L1", ",", "[", "]", "@[", "select", "x"})
        g_words.emplace_back(piece);
}

std::string RandomText(std::mt19937& random) {
    std::string text = random() % 4 != 0 ? "<" : "";
    int pieces = static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 10 == 0)
            text += static_cast<char>(1 + random() % 255);
        else
            text += g_words[random() % g_words.size()];
    }
    if (random() % 40 == 0)
        text += std::string(200 + random() % 2000, static_cast<char>('a' + random() % 3));
    if (text.size() > 30000)
        text.resize(30000);
    return text;
}

Bytes Stored(EditableCommandLine& line) {
    MemoryBlock code;
    int32_t size = line.GetEncodedSize();
    code.Resize(size);
    line.Encode(code, 0);
    return Bytes(code.Data(), code.Data() + size);
}

void ConvertOne(std::mt19937& random) {
    uint16_t command = random() % 2 == 0 ? CommandOldServerText : CommandOldModuleText;
    EditableCommandLine line(command);
    std::string text = RandomText(random);
    Bytes parameter = {PlainElement, static_cast<uint8_t>(text.size() >> 8),
                       static_cast<uint8_t>(text.size())};
    parameter.insert(parameter.end(), text.begin(), text.end());
    line.SetParameter(0, ServerTextKind, parameter.data(), static_cast<int32_t>(parameter.size()));
    std::string comment;
    if (random() % 3 == 0) {
        comment = random() % 10 == 0 ? std::string(1000 + random() % 20000, 'c') : "note";
        line.SetParameter(1, RawTextKind, reinterpret_cast<const uint8_t*>(comment.data()),
                          static_cast<int32_t>(comment.size()));
    }
    for (int n = static_cast<int>(random() % 3); n > 0; --n)
        line.SetOption(static_cast<int16_t>(1 + random() % 8));
    Bytes before = Stored(line);
    bool changed = ConvertOldSyntaxLine(g_address, line);
    Bytes after = Stored(line);
    g_converted += changed ? 1 : 0;
    if (!changed && after != before) {
        std::printf("[%s] was left alone but changed\n", text.c_str());
        ++g_failures;
        return;
    }
    // The comment holds the old comment, the old text and at most an error
    // text and two separators more.
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    int16_t kind = 0;
    line.GetParameter(1, kind, bytes, length, false);
    if (changed && length > static_cast<int32_t>(comment.size() + text.size() + 8 + 255)) {
        std::printf("[%s] gave a comment of %d bytes\n", text.c_str(), length);
        ++g_failures;
        return;
    }
    MethodCode code;
    code.ReplaceLine(1, line);
    ++g_stored;
    EditableCommandLine back;
    code.DecodeLineEditable(1, back);
    if (back.Command() != line.Command() || Stored(back) != after) {
        std::printf("[%s] stored as command %d reads back as %d\n", text.c_str(), line.Command(),
                    back.Command());
        ++g_failures;
        return;
    }
    ResolvedClass owner;
    owner.library = g_address.m_library;
    owner.classItem = 257;
    String255 shown;
    FormatMethodLine(back, owner, g_address, shown, false);
    g_sink += static_cast<unsigned>(shown.Length());
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartMethodTextRun("/tmp/zerva-fuzz-old-syntax-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    CommandGroupList::Load();
    LoadWords();
    auto* library = new MemoryLibrary();
    library->DefineClass(257, "Orders");
    g_address.m_library = library;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
        ConvertOne(random);
        ++rounds;
    }
    std::printf("%ld lines (%ld converted, %ld stored), seed %u, shown sum %u, %d failures\n", rounds,
                g_converted, g_stored, seed, g_sink, g_failures);
    FreeCommandNameTables();
    CommandGroupList::Release();
    StopDataManagement();
    delete library;
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
