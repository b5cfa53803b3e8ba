/*
 * Starts the method language for a benchmark in steps and undoes it in the destructor. The
 * constructor loads the texts and starts data management, StartMethods readies the interpreter and
 * sets the queue, and MakeLibrary writes a library and opens it for Run to use. The steps share
 * m_ready, which makes StartMethods and MakeLibrary return at once after a failed start, and
 * m_problem, which also receives the text of message boxes and makes Run give false while it is
 * not empty.
 */
#include "bench/method_bench_works.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <utility>

#include "bench/bench_paths.h"
#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "shell/app/program_message_box.h"
#include "tests/support/class_variable_reference.h"
#include "tests/support/road_library.h"

MethodBenchWorks::MethodBenchWorks(const char* name) {
    std::string pattern = std::string("/tmp/zerva-bench-") + name + "-XXXXXX";
    // mkdtemp writes the real name over the X's in pattern itself, so the text has to be a
    // writable string.
    m_folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    // Kept before the first early return, since the destructor puts it back however far the
    // constructor came.
    m_previous = ResourceLibrary();
    m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
    if (m_texts == nullptr) {
        m_problem = "no resource library";
        return;
    }
    SetResourceLibrary(m_texts);
    SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
        m_problem = std::to_string(number) + " " + test_support::ToText(text);
        return true;
    });
    if (StartDataManagement() != 0) {
        m_problem = "data management did not start";
        return;
    }
    // Stays set when a later step clears m_ready, so the destructor still stops data management
    // then.
    m_started = true;
    m_ready = true;
}

MethodBenchWorks::~MethodBenchWorks() {
    StopMethods();
    if (m_started) {
        FreeCommandNameTables();
        CommandGroupList::Release();
        StopDataManagement();
    }
    // The responder captured this object, so it is unset before the object is gone.
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(m_previous);
    if (m_texts != nullptr)
        platform::FreeLibrary(m_texts);
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(m_folder);
}

void MethodBenchWorks::SetProblem(std::string problem) {
    m_problem = std::move(problem);
    m_ready = false;
}

void MethodBenchWorks::StartMethods() {
    if (!m_ready)
        return;
    ClassStore().SetConvertedContent(true);
    MethodWords::Get().Reload();
    CommandGroupList::Load();
    Interpreter() = InterpreterState{};
    RunState().Init();
    SetQueueEntry(QueueEntryMethods, &m_queue);
}

void MethodBenchWorks::MakeLibrary(const char* file, const ClassMaker& make) {
    if (!m_ready)
        return;
    String255 folder((m_folder + "/").c_str());
    {
        // The block closes and destroys the made file before OpenLibrary opens the same one by
        // name.
        LibraryFile made;
        if (made.Open(nullptr, String255(file), &folder, 0, false, true, false, true, nullptr) != 0) {
            m_problem = "the library was not made";
            m_ready = false;
            return;
        }
        std::string problem = make(&made, m_class);
        if (!problem.empty())
            m_problem = problem;
        made.Close();
    }
    // A problem from the class maker, or a message shown earlier, also keeps the library from
    // being opened.
    if (m_problem.empty() && ::OpenLibrary(nullptr, m_library, String255(file), &folder, false, false, false,
                                           nullptr, nullptr, false, false) != 0)
        m_problem = "the library did not open";
}

void MethodBenchWorks::StopMethods() {
    // The destructor calls this again after a benchmark has called it itself; the second call does
    // nothing.
    if (m_methodsStopped)
        return;
    m_methodsStopped = true;
    // Waiting contexts were made with m_library, so they go before the library is closed.
    m_queue.DeleteAll();
    SetQueueEntry(QueueEntryMethods, nullptr);
    MethodCache::Destroy();
    if (m_library != nullptr)
        CloseLibrary(nullptr, m_library, true);
    m_library = nullptr;
}

bool MethodBenchWorks::Run(int16_t method) {
    m_queue.Push(std::make_unique<ExecutionContext>(m_library, m_class, method));
    RecoveryPoint recovery;
    return recovery.Run([&] { m_queue.RunReady(); }) == 0 && m_problem.empty();
}

VariableReference MethodBenchWorks::ClassVariable(int16_t field) const {
    return test_support::ClassVariableReference(m_library, m_class, field);
}

double MethodBenchWorks::ClassNumber(int16_t field) const {
    VariableReference reference = ClassVariable(field);
    FullValueCell value;
    GetVariableValue(reference, TypeAsStored, 255, value, false);
    double number = 0;
    int16_t decimals = 0;
    bool ok = false;
    value.GetNumber(number, decimals, ok);
    return number;
}
