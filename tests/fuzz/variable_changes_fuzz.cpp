// Variable changes copied, run and deleted in random orders, under the
// address sanitizer: each action owns its change and its value, so copies
// that run, copies deleted unrun and events that wrap an action and copy it
// as they carry it out free only what they hold, each value once. A change
// is applied at most once whichever copy runs first, and what the variable
// holds at the end is the value of the last change that was applied.
//
//   fuzz_variable_changes [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "shell/app/application_host.h"
#include "shell/dde/dde_session.h"
#include "shell/dde/variable_change_action.h"
#include "shell/native_windows/event_object.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/method/memory_library.h"

namespace {

int g_failures = 0;
VariableReference g_variable;

std::string Value() {
    FullValueCell cell;
    GetVariableValue(g_variable, TypeAnyCharacter, SubtypeNotGiven, cell, false);
    String255 text;
    cell.FormatText(text, false);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::unique_ptr<PendingAction> NewChange(const std::string& text) {
    auto change = std::make_unique<PendingDdeAssignment>();
    change->reference.Assign(g_variable);
    change->value = std::make_unique<FullValueCell>();
    change->value->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    change->item.AssignCText("TOTAL");
    change->id = AssignmentIds::Allocate();
    return std::make_unique<VariableChangeAction>(std::move(change));
}

void Round(std::mt19937& random) {
    std::string text(1 + random() % (random() % 4 == 0 ? 600 : 40), static_cast<char>('a' + random() % 26));
    std::vector<std::unique_ptr<PendingAction>> copies;
    copies.push_back(NewChange(text));
    for (int n = static_cast<int>(random() % 4); n > 0; --n)
        copies.push_back(copies[random() % copies.size()]->Clone());
    // Some go into an event that wraps them, as the posting does.
    for (auto& copy : copies)
        if (random() % 3 == 0)
            EventObject::RetypeAction(EventRelabelledMessage, copy);
    std::string before = Value();
    bool applied = false;
    while (!copies.empty()) {
        size_t at = random() % copies.size();
        std::unique_ptr<PendingAction> copy = std::move(copies[at]);
        copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(at));
        if (random() % 3 != 0) {
            copy->Run();
            applied = true;
        }
        copy.reset();
    }
    std::string after = Value();
    std::string wanted = applied ? text.substr(0, 100) : before;
    if (after != wanted) {
        std::printf("a change of %zu characters (%s) left [%s]\n", text.size(), applied ? "run" : "not run",
                    after.c_str());
        ++g_failures;
    }
    if (AssignmentIds::Count() > (applied ? 0u : 1u)) {
        std::printf("%zu identifiers outstanding\n", AssignmentIds::Count());
        ++g_failures;
    }
    AssignmentIds::Clear();
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);

    char pattern[] = "/tmp/zerva-fuzz-changes-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    if (StartDataManagement() != 0)
        return 6;
    auto* library = new MemoryLibrary();
    ItemAddress scope;
    scope.m_library = library;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType field;
    field.valueType = TypeCharacter;
    field.length = 100;
    definition->SetFieldType(1, field);
    definition->SetFieldName(1, String255("TOTAL"));
    CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    g_variable.Init();
    g_variable.m_library = library;
    g_variable.m_group = GroupLibraryVariables;
    g_variable.m_field = 1;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
        Round(random);
        ++rounds;
    }
    std::printf("%ld changes, seed %u, %d failures\n", rounds, seed, g_failures);
    g_variable.Clear();
    StopDataManagement();
    delete library;
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
