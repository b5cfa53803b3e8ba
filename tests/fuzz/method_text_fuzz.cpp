// Random method text through the line parser and random stored lines
// through the line formatter. Texts are made of the words of the language
// (command names, keywords, options, braces, comments, calculations) and
// random characters; every text must parse into a line without a crash or a
// sanitizer report, and a line that parsed into a command must show as a
// text that parses into the same stored bytes again. Stored lines of every
// command with random parameters, options and references are shown; they
// may show anything, but nothing may crash or read past their bytes.
//
//   fuzz_method_text [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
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
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/run/execution_context.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_formatter.h"
#include "method/text/method_line_parser.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/method_text_environment.h"
#include "tests/method/memory_library.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// RandomText draws from these words. NAME, CITY, TOTAL and Orders:NAME match the fields main
// defines, so some random lines refer to fields that exist; the last entry holds bytes above 127.
const char* const Pieces[] = {
    "Calculate",  "as",     "If",      "calculation", "flag",      "true",        "false",
    "End",        "if",     "For",     "from",        "to",        "step",        "each",
    "line",       "Call",   "method",  "returning",   "Quit",      "Local",       "variable",
    "Parameter",  "Class",  "Library", "Run",         "SQL",       "statement",   "on",
    "with",       "Set",    "Switch",  "Case",        "Default",   "Comment",     "Repeat",
    "While",      "Until",  "OK",      "message",     "Working",   "Beep",        "Match",
    "text",       "Open",   "TOTAL",   "NAME",        "CITY",      "Orders:NAME", "%x",
    "#LN",        "1",      "2.5",     "-1",          "(",         ")",           "{",
    "}",          "[",      "]",       ";",           ";;",        "=",           "+",
    "*",          "'a'",    "\"q\"",   "(Number",     "2dp)",      "(Character",  "40)",
    "(Indirect)", "(Bell)", "(Exact,", "Preferred)",  "Backwards", "X12",         "`",
    "&",          "$",      "%",       "\xe9t\xe9",
};

// Takes in the lengths of formatted texts so that their results are used; it is unsigned, so a
// long run may wrap it harmlessly.
unsigned g_sink = 0;
int g_failures = 0;
// The place that lines are parsed and shown at. main fills it before the first round; it only
// borrows the library, which main deletes after the last round.
ItemAddress g_address;

// Joins 0 to 13 pieces, so an empty text is possible too. One piece in 12 is a single byte from 1
// to 255, never zero.
std::string RandomText(std::mt19937& random) {
    std::string text;
    int pieces = static_cast<int>(random() % 14);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 12 == 0)
            text += static_cast<char>(1 + random() % 255);
        else
            text += Pieces[random() % (sizeof Pieces / sizeof Pieces[0])];
        // One piece in five gets no blank after it, so neighbours run together: "End" and "if" can
        // become "Endif".
        if (random() % 5 != 0)
            text += ' ';
    }
    // One text in 60 ends in a run of 200 to 499 equal letters, which can take it past the 255
    // characters a String255 holds.
    if (random() % 60 == 0)
        text += std::string(200 + random() % 300, static_cast<char>('a' + random() % 3));
    return text;
}

// The block is sized from GetEncodedSize before Encode writes at offset 0, so the two must agree
// on the length. The bytes are copied out because the block goes at the return.
Bytes Stored(EditableCommandLine& line) {
    MemoryBlock code;
    int32_t size = line.GetEncodedSize();
    code.Resize(size);
    line.Encode(code, 0);
    return Bytes(code.Data(), code.Data() + size);
}

// Formats the line twice, once into a String255 and once into a value cell. Only the short text is
// returned; the other adds just its length to g_sink. Class item 257 is the "Orders" class main
// defines.
std::string Shown(CommandLine& line) {
    ResolvedClass owner;
    owner.library = g_address.m_library;
    owner.classItem = 257;
    String255 text;
    FormatMethodLine(line, owner, g_address, text, false);
    FullValueCell whole;
    FormatMethodLineToValue(line, owner, g_address, whole, false);
    g_sink += static_cast<unsigned>(whole.DataLength());
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Only the answer code is passed on; the error text is dropped. The length goes along with the
// bytes, so no terminating zero is counted on.
int16_t Parse(const std::string& text, EditableCommandLine& line) {
    String255 error;
    return ParseMethodLine(nullptr, g_address, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), line, error);
}

// Checks a round trip: text to line, line to stored bytes and shown text, shown text to a second
// line, which is then compared with the first.
void ParseOne(std::mt19937& random) {
    std::string text = RandomText(random);
    EditableCommandLine line;
    int16_t result = Parse(text, line);
    // 1109 is accepted beside 0, and such a line still goes on to be stored and shown; any other
    // answer counts as a failure.
    if (result != 0 && result != 1109) {
        std::printf("[%s] answers %d\n", text.c_str(), result);
        ++g_failures;
        return;
    }
    // Taken before Shown gets the line by non-const reference, so these bytes reflect the parse
    // alone.
    Bytes first = Stored(line);
    std::string shown = Shown(line);
    // Invalid and blank lines need not come back the same, and a text that fills all 255
    // characters may have been cut, so none of these is compared.
    if (line.Command() == CommandInvalidLine || line.Command() == BlankLineCommand || shown.size() >= 255)
        return;
    EditableCommandLine again;
    // The answer is not looked at here; a bad second parse has to show up as different bytes or a
    // different text below.
    Parse(shown, again);
    Bytes second = Stored(again);
    // Item lists show empty entries at their end as nothing, so only their
    // text has to settle; every other line comes back byte for byte.
    CommandTemplate made;
    GetCommandTemplate(made, static_cast<int16_t>(line.Command()), 0);
    int16_t kind = made.parameterKind;
    // Both ranges include their ends: kind 11 is compared by text only, while kind 12 must also
    // match byte for byte.
    bool list = (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
    std::string shownAgain = Shown(again);
    if (list && shownAgain != shown) {
        // A list of empty entries shows shorter each time until it is empty.
        EditableCommandLine third;
        Parse(shownAgain, third);
        // Moves the comparison one round on. If the texts shown in turn are A, B and C, the test
        // below compares B with C, so a list may change once but must then hold still.
        shown = shownAgain;
        shownAgain = Shown(third);
    }
    if ((!list && second != first) || shownAgain != shown) {
        std::printf("[%s] parsed as command %d shows as [%s], which parses as command %d shown as [%s]\n",
                    text.c_str(), line.Command(), shown.c_str(), again.Command(), shownAgain.c_str());
        ++g_failures;
    }
}

// Builds a line directly, without the parser, so the formatter also meets combinations that no
// text would give.
void FormatOne(std::mt19937& random) {
    CommandGroupList* order = CommandGroupList::Instance();
    uint16_t command = static_cast<uint16_t>(random() % 2001);
    // Half the rounds take a command from the loaded list instead of any number from 0 to 2000, so
    // that listed commands come up often.
    if (order != nullptr && random() % 2 == 0)
        command = static_cast<uint16_t>(order->Word(static_cast<int32_t>(random() % order->Capacity())));
    EditableCommandLine line(command);
    int steps = static_cast<int>(random() % 6);
    for (int i = 0; i < steps; ++i) {
        // Cases 3, 4 and 5 all fall to the default, so half the steps set a parameter. Steps may
        // repeat, and a later one may set the same part again.
        switch (random() % 6) {
        case 0:
            line.SetOption(static_cast<int16_t>(1 + random() % 8));
            break;
        case 1: {
            VariableReference reference;
            reference.Init();
            reference.SetAddress(g_address);
            reference.m_group = static_cast<int32_t>(random() % 2 == 0 ? 125 + random() % 3 : random() % 200);
            // Fields() numbers from 1 and main names at most two fields in a group, so 0 and 3
            // reach outside the defined fields.
            reference.m_field = static_cast<int16_t>(random() % 4);
            line.SetFirstReference(g_address, reference);
            break;
        }
        case 2:
            line.SetFirstNumber(static_cast<int32_t>(random() % 40) - 5);
            break;
        default: {
            Bytes bytes(random() % 30);
            // About a third of the bytes are forced into 0 to 7, so small values turn up far more
            // often than evenly spread bytes would give.
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random() % 3 == 0 ? random() % 8 : random());
            line.SetParameter(static_cast<int16_t>(random() % 3), static_cast<uint8_t>(random() % 64),
                              bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        }
    }
    g_sink += static_cast<unsigned>(Shown(line).size());
}

// Returns a new definition with fields numbered from 1 in the order of the names; an empty list
// gives one without fields. main hands each to SetDefinitions and keeps no pointer of its own.
RecordDefinition* Fields(std::initializer_list<const char*> names) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    int16_t field = 0;
    for (const char* name : names) {
        FieldType type;
        type.valueType = 21;
        type.length = 100;
        definition->SetFieldType(++field, type);
        definition->SetFieldName(field, String255(name));
    }
    return definition;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartMethodTextRun("/tmp/zerva-fuzz-text-XXXXXX", folder, texts); failed != 0)
        return failed;
    CommandGroupList::Load();
    auto* library = new MemoryLibrary();
    library->DefineClass(257, "Orders");
    ItemAddress libraryScope;
    libraryScope.m_library = library;
    // Has to exist before g_address is filled, since its Id becomes m_word1 there.
    ExecutionContext* method = new ExecutionContext(library, 257, 1);
    DataContext* context = CurrentDataContext();
    // Gives file class 7 the name that the piece "Orders:NAME" uses. The entry is looked up and
    // dereferenced right after, so it must exist by then.
    context->SetFileClassName(libraryScope, 7, String255("Orders"));
    context->FindFileClassEntry(libraryScope, 7)->SetDefinitions(Fields({"NAME", "CITY"}));
    context->FindFileClassEntry(libraryScope, GroupLibraryVariables)->SetDefinitions(Fields({"TOTAL"}));
    g_address = libraryScope;
    g_address.m_word1 = method->Id();
    g_address.m_word2 = 257 + LibraryItemBias;
    // These two lookups go through g_address and so must follow its filling. Both groups get
    // definitions without fields.
    context->FindFileClassEntry(g_address, GroupMethodLocals)->SetDefinitions(Fields({}));
    context->FindFileClassEntry(g_address, GroupClassVariables)->SetDefinitions(Fields({}));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
        // Even rounds parse and odd rounds format, starting with a parse, so both halves get equal
        // turns whatever the run time.
        if (rounds % 2 == 0)
            ParseOne(random);
        else
            FormatOne(random);
        ++rounds;
    }
    std::printf("%ld lines, seed %u, shown sum %u, %d failures\n", rounds, seed, g_sink, g_failures);
    FreeCommandNameTables();
    CommandGroupList::Release();
    // Data management stops while the method context and the library still exist; they are deleted
    // only afterwards, the context before the library it was made with.
    StopDataManagement();
    delete method;
    delete library;
    // The pointer to the texts is cleared before their module is unloaded, so it is not left
    // pointing at freed memory.
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
