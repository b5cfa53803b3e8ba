// Random stored parameters and random parameter texts. Bytes of every kind
// (random, and compiled texts then damaged) go through the text converter,
// the run map and the compound readers; random texts made of the pieces of
// method text go through the compiler, and every text that compiles must
// show as a text that compiles to the same bytes again. Nothing may crash,
// read past the bytes or draw a sanitizer report, and a run map never marks
// past its end mark.
//
//   fuzz_parameter_tokens [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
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
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_services.h"
#include "method/run/execution_context.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/method_text_environment.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int16_t Kinds[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11, 14,
                         16, 21, 28, 32, 60, 61, 62, 63, 128, 129, 130, 200};

const char* const Pieces[] = {
    "NAME",        "CITY",   "SUM",     "Orders:NAME", "%x",
    "%%t",         "#5",     "#7D2",    "1",           "2.5",
    "1e3",         "'a''b'", "\"q\"",   "+",           "-",
    "*",           "/",      "(",       ")",           ";",
    ";",           "<",      ">",       "=",           "<>",
    ">=",          "&",      "|",       " ",           " ",
    "pow(",        "con(",   "jst(",    "listcell(",   "wherelist(",
    "columnlist(", "X12(",   "nameof(", "tvm(",        "[",
    "]",           "[[",     "..",      "/20",         "/Q",
    "/N",          "^",      "EQUALS ", "BETWEEN ",    " and ",
    "IN ",         "EMPTY",  "@[",      "<WHERELIST ", "<COLUMNLIST OF ",
    "'page'",      "Orders", "/all",    "F5",          "nobody",
    "\xe9t\xe9",
};

unsigned g_sink = 0;
int g_failures = 0;

ItemAddress g_scope;

std::string RandomText(std::mt19937& random) {
    std::string text;
    int pieces = static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 10 == 0)
            text += static_cast<char>(32 + random() % 224);
        else
            text += Pieces[random() % (sizeof Pieces / sizeof Pieces[0])];
    }
    if (random() % 50 == 0)
        text = std::string(200 + random() % 400, static_cast<char>('a' + random() % 3)) + text;
    return text;
}

Bytes Compile(int16_t kind, const std::string& text, int16_t& error) {
    MemoryBlock out;
    int32_t start = 0, end = 0;
    error = CompileParameter(g_scope, kind, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()), out, start, end);
    if (error != 0 && out.Length() != 0) {
        std::printf("kind %d: failed compile left %d bytes: [%s]\n", kind, out.Length(), text.c_str());
        ++g_failures;
    }
    if (error != 0 && (start < 0 || end < start || end > static_cast<int32_t>(text.size()))) {
        std::printf("kind %d: error %d range %d-%d outside the text: [%s]\n", kind, error, start, end,
                    text.c_str());
        ++g_failures;
    }
    return Bytes(out.Data(), out.Data() + out.Length());
}

std::string Show(int16_t kind, const Bytes& bytes) {
    MemoryBlock out;
    ParameterToText(g_scope, kind, bytes.data(), static_cast<int32_t>(bytes.size()), out);
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Length()));
}

// Every reader over the bytes, each with an exact-size copy so that the
// sanitizer sees a read past them.
void ReadAll(int16_t kind, const Bytes& bytes) {
    auto* copy = new uint8_t[bytes.size() + 1];
    std::copy(bytes.begin(), bytes.end(), copy);
    int32_t size = static_cast<int32_t>(bytes.size());
    MemoryBlock text;
    ParameterToText(g_scope, kind, size > 0 ? copy : nullptr, size, text);
    g_sink += static_cast<unsigned>(text.Length());
    MemoryBlock map;
    BuildRunMap(g_scope, kind, size > 0 ? copy : nullptr, size, map);
    for (int32_t i = size + 1; i < size + 4; ++i)
        if (map.Data()[i] != 0) {
            std::printf("kind %d: run map marks past its end (%d bytes)\n", kind, size);
            ++g_failures;
            break;
        }
    if (map.Data()[size] != 21 && size > 0 && map.Data()[size] != 0) {
        std::printf("kind %d: no end mark after %d bytes\n", kind, size);
        ++g_failures;
    }
    uint8_t entryKind = 0;
    int32_t offset = 0, length = 0;
    for (int32_t n = 0; n <= 4; ++n)
        if (LocateSubParameter(n, copy, size, entryKind, offset, length, n % 2 == 0))
            if (offset < 0 || length < 0 || offset + length > size) {
                std::printf("entry %d lies outside the %d bytes\n", n, size);
                ++g_failures;
            }
    int32_t start = 0, end = 0;
    if (size > 0 && LocateSubParameter(copy, size, 0, 2, start, end, entryKind) && end > size) {
        std::printf("entry 2 at 0 lies outside the %d bytes\n", size);
        ++g_failures;
    }
    g_sink += static_cast<unsigned>(GetCompoundLength(copy, 0, size));
    delete[] copy;
}

bool IsHeadList(int16_t kind) {
    return kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 63;
}

// Whether every entry of an item list is empty (it shows as nothing).
bool AllEntriesEmpty(int16_t listKind, const Bytes& bytes) {
    for (int32_t n = 1; n <= GetSubParameterCount(bytes.data(), static_cast<int32_t>(bytes.size())); ++n) {
        uint8_t kind = 0;
        int32_t offset = 0, length = 0;
        if (LocateSubParameter(n, bytes.data(), static_cast<int32_t>(bytes.size()), kind, offset, length,
                               listKind == 63) &&
            length > 0)
            return false;
    }
    return true;
}

// Drops the empty entries at the end of a list: "a;;" stores one, which
// shows as "a;", which stores none.
Bytes WithoutTrailingEmptyEntries(int16_t kind, Bytes bytes) {
    int32_t keep = IsHeadList(kind) ? 1 : 0;
    while (!bytes.empty() && bytes[0] > keep) {
        uint8_t entryKind = 0;
        int32_t offset = 0, length = 0;
        int32_t size = static_cast<int32_t>(bytes.size());
        if (!LocateSubParameter(bytes[0], bytes.data(), size, entryKind, offset, length, kind == 63) ||
            length != 0 || offset != size || (bytes[offset - 2] & 0x80) != 0)
            break;
        bytes.resize(static_cast<size_t>(offset - 2));
        --bytes[0];
    }
    return bytes;
}

// Equal stored parameters, but for what the text form cannot tell apart:
// a missing head and an empty one, empty entries at the end, and lists of
// nothing but empty entries.
bool SameParameter(int16_t kind, const Bytes& original, const Bytes& again) {
    if (original == again)
        return true;
    bool list = (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
    if (!list)
        return false;
    Bytes first = WithoutTrailingEmptyEntries(kind, original);
    Bytes second = WithoutTrailingEmptyEntries(kind, again);
    if (second.empty())
        return AllEntriesEmpty(kind, first);
    Bytes normal = first;
    if (IsHeadList(kind) && normal.size() >= 3 && second.size() >= 3 && normal[2] == 0 && second[2] == 0 &&
        (normal[1] == 16 || second[1] == 16))
        normal[1] = second[1];
    return normal == second;
}

void RunOne(std::mt19937& random) {
    int16_t kind = Kinds[random() % (sizeof Kinds / sizeof Kinds[0])];
    if (random() % 3 == 0) {
        Bytes bytes(random() % 40);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 32 : random());
        ReadAll(kind, bytes);
        return;
    }
    std::string text = RandomText(random);
    int16_t error = 0;
    Bytes bytes = Compile(kind, text, error);
    ReadAll(kind, bytes);
    // A shortcut list that is a calculation ends at the first separator.
    bool wholeText = kind != 21 || text.find(';') == std::string::npos;
    // A name in brackets of a quoted literal ends at its first "]", so one
    // that holds brackets of its own cannot be shown so that it reads back.
    if (kind == 32) {
        size_t open = text.find('[');
        while (open != std::string::npos && wholeText) {
            size_t close = text.find(']', open + 1);
            size_t inner = text.find('[', open + 1);
            if (inner != std::string::npos && inner == open + 1) {
                open = text.find('[', inner + 1);
                continue;
            }
            if (inner != std::string::npos && (close == std::string::npos || inner < close))
                wholeText = false;
            open = inner;
        }
    }
    if (error == 0 && kind < 128 && wholeText) {
        std::string shown = Show(kind, bytes);
        int16_t again = 0;
        Bytes recompiled = Compile(kind, shown, again);
        // A head alone shows without brackets, so a head that ends in ")"
        // reads back as a list.
        bool headEndsInBracket =
            IsHeadList(kind) && !bytes.empty() && bytes[0] == 1 && !shown.empty() && shown.back() == ')';
        // Shortcut codes that have no name show as nothing; a criterion's
        // list ending in empty entries shows without them.
        bool unnamedShortcut = kind == 21 && bytes.size() > 2 && bytes[1] == 0 && shown.empty();
        bool innerEmptyEntries =
            kind == 7 && (shown.find(";)") != std::string::npos || shown.find("()") != std::string::npos);
        // The head of a kind-8 list is never shown.
        bool hiddenHead = kind == 8 && bytes.size() >= 3 && bytes[2] != 0;
        if (!headEndsInBracket && !unnamedShortcut && !innerEmptyEntries && !hiddenHead &&
            (again != 0 || !SameParameter(kind, bytes, recompiled))) {
            std::printf("kind %d: [%s] shows as [%s], which compiles %s (error %d)\n", kind, text.c_str(),
                        shown.c_str(), again == 0 ? "to other bytes" : "with an error", again);
            ++g_failures;
        }
    }
    // The compiled bytes damaged.
    if (!bytes.empty()) {
        for (int i = 0; i < 3; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 2 == 0)
            bytes.resize(random() % bytes.size());
        ReadAll(kind, bytes);
    }
}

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
    if (int failed = fuzz_run::StartMethodTextRun("/tmp/zerva-fuzz-tokens-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    auto* library = reinterpret_cast<Library*>(0x1000);
    ItemAddress libraryScope;
    libraryScope.m_library = library;
    ExecutionContext* method = new ExecutionContext(library, 257, 1);
    DataContext* context = CurrentDataContext();
    context->SetFileClassName(libraryScope, 7, String255("Orders"));
    context->FindFileClassEntry(libraryScope, 7)->SetDefinitions(Fields({"NAME", "CITY"}));
    context->FindFileClassEntry(libraryScope, GroupLibraryVariables)->SetDefinitions(Fields({"SUM"}));
    g_scope = libraryScope;
    g_scope.m_word1 = method->Id();
    context->FindFileClassEntry(g_scope, GroupMethodLocals)->SetDefinitions(Fields({}));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
        RunOne(random);
        ++rounds;
    }
    std::printf("%ld parameters, seed %u, read sum %u, %d failures\n", rounds, seed, g_sink, g_failures);
    StopDataManagement();
    delete method;
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
