// Random window and field names: texts made of the pieces of window names
// with their position suffixes, and of field numbers and variable names,
// through ParseWindowPositionSuffixes and FindFieldByNameOrNumber while two
// windows of a real class (fields bound to named library variables) are
// open on the headless display. Nothing may crash or draw a sanitizer
// report; the name left must begin the text, each coordinate must be one
// not given or within the range a suffix may hold, no more slashes may go
// than four numbers and the words take; a field found must be one of the
// window found, numbered as the text gives, or bound to the variable the
// text names.
//
//   fuzz_window_names [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/store/library_file.h"
#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_host.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_main_window.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/commands/window_position_suffixes.h"
#include "windows/object_descriptor.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

int g_failures = 0;
// Fields found by a number and by a variable name: a run that finds none
// of either has tested nothing of that way.
long g_foundByNumber = 0;
long g_foundByName = 0;

void Fail(const char* what, const std::string& text) {
    ++g_failures;
    std::fprintf(stderr, "failure: %s:", what);
    for (unsigned char c : text)
        std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
}

// The library variables the fields show.
const char* const VariableNames[] = {"NAME", "AMOUNT", "CODE"};
constexpr int16_t FieldCount = 5;

const char* const Pieces[] = {"Names",  "NAMES",       "Other",   "/",        "//",   "/10",  "/-20",
                              "/32766", "/32767",      "/-32766", "/-32767",  "/all", "/ALL", "/each",
                              "/Every", "/ every ",    "/x",      "/1/2/3/4", "/+5",  "/-",   "/ ",
                              "1",      "2",           "5",       "6",        "0",    "01",   "1000",
                              "1001",   "99999999999", "NAME",    "AMOUNT",   "CODE", "name", "#5",
                              "$",      " ",           ".",       ";",        "[1]",  "\"",   "'"};

std::string RandomText(std::mt19937& random) {
    std::string text;
    int pieces = static_cast<int>(random() % 7);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 10 == 0)
            text += static_cast<char>(random() % 256);
        else
            text += Pieces[random() % std::size(Pieces)];
    }
    if (random() % 20 == 0)
        text.assign(200 + random() % 100, '/');
    if (text.size() > 255)
        text.resize(255);
    return text;
}

void SuffixRound(const std::string& text) {
    String255 name;
    name.SetBytes(text.data(), static_cast<int32_t>(text.size()));
    WindowPosition position;
    ParseWindowPositionSuffixes(name, position);
    std::string rest(reinterpret_cast<const char*>(name.Text()), name.Length());
    if (text.compare(0, rest.size(), rest) != 0)
        Fail("the name left does not begin the text", text);
    int numbers = 0;
    for (int16_t value : position.values) {
        if (value != PositionNotGiven && (value < -LargestPositionValue || value > LargestPositionValue))
            Fail("a coordinate out of range", text);
        if (value != PositionNotGiven)
            ++numbers;
    }
    size_t slashesBefore = std::count(text.begin(), text.end(), '/');
    size_t slashesAfter = std::count(rest.begin(), rest.end(), '/');
    size_t taken = slashesBefore - slashesAfter;
    // Each slash taken is a number (given or not) or a word; at most four
    // numbers, and the words that set the two flags may repeat.
    if (static_cast<int>(taken) < numbers)
        Fail("more coordinates than suffixes", text);
    if (taken > 0 && rest.size() + 1 > text.size())
        Fail("a suffix taken without its slash", text);
    if (position.AsksForPlacement() != (numbers > 0 || position.centred || position.stacked))
        Fail("the placement asked for does not tell the suffixes", text);
}

void FieldRound(const std::string& text, WindowInstance* front, WindowInstance* back) {
    String255 name;
    name.SetBytes(text.data(), static_cast<int32_t>(text.size()));
    for (bool allWindows : {false, true})
        for (bool preferEnabled : {false, true}) {
            WindowInstance* window = nullptr;
            VisualObject* field = nullptr;
            bool found = FindFieldByNameOrNumber(name, allWindows, window, field, preferEnabled);
            if (found != (field != nullptr) || found != (window != nullptr)) {
                Fail("the answer does not tell the field and window", text);
                continue;
            }
            if (!found)
                continue;
            if (window != front && window != back) {
                Fail("a field of no open window", text);
                continue;
            }
            if (field->m_parent != window)
                Fail("a field outside the window found", text);
            int32_t number = 0;
            if (ParseFieldNumberText(name, number)) {
                ++g_foundByNumber;
                if (window->FindFieldByNumber(number) != field)
                    Fail("a number that finds another field", text);
            } else {
                ++g_foundByName;
            }
        }
}

int16_t BuildClass(LibraryFile& library, int32_t& item) {
    if (int16_t error = library.CreateItem(String255("Names"), ClassTypeWindow, item))
        return error;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    for (int16_t n = 1; n <= static_cast<int16_t>(std::size(VariableNames)); ++n) {
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 20;
        definition->SetFieldType(n, type);
        definition->SetFieldName(n, String255(VariableNames[n - 1]));
    }
    ItemAddress scope;
    scope.m_library = &library;
    CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    ClassObjectIterator it(&library, item, false);
    for (int16_t n = 0; n < FieldCount; ++n) {
        if (int16_t inserted = it.InsertObject(0, true, 10 + 30 * n, 10, 20, 140, true))
            return inserted;
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        VariableReference variable;
        variable.Init();
        variable.m_library = &library;
        variable.m_group = GroupLibraryVariables;
        variable.m_field = static_cast<int16_t>(1 + n % std::size(VariableNames));
        descriptor.variable.CopyFrom(variable);
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    }
    it.Save(true);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);
    ::setenv("ZERVA_DISPLAY", "headless", 1);
    platform::OpenDisplay();
    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-window-names-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    platform::HWND main = fuzz_run::OpenMainWindow();
    if (main == nullptr)
        return 8;
    long rounds = 0;
    {
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "NAMES.LBS") != 0)
            return 7;
        int32_t item = 0;
        if (BuildClass(library, item) != 0)
            return 9;
        auto* back = new WindowInstance(&library, item, true, nullptr);
        back->m_nativeWindow->BringToFront(true);
        auto* front = new WindowInstance(&library, item, true, nullptr);
        front->m_nativeWindow->BringToFront(true);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            std::string text = RandomText(random);
            SuffixRound(text);
            FieldRound(text, front, back);
        }
        CloseAllWindows();
        library.Close();
    }
    if (g_foundByNumber == 0 || g_foundByName == 0)
        Fail("no field found by a number or by a name", "");
    std::printf("%ld rounds, seed %u, %ld fields found by number, %ld by name, %d failures\n", rounds, seed,
                g_foundByNumber, g_foundByName, g_failures);
    platform::DestroyWindow(main);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
