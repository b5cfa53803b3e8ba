// The method text compiler's fixture with the interpreter ready to run
// what it compiles: a fresh interpreter and run state, a method queue of
// the test's own, and what the methods show kept in m_shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "tests/method/method_text_compiler_fixture.h"

namespace method_compiler_test {

class CompiledRunTest : public MethodTextCompilerTest {
protected:
    void SetUp() override {
        MethodTextCompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        Interpreter() = InterpreterState{};
        RunState().Init();
        SetQueueEntry(QueueEntryMethods, &m_queue);
    }
    void TearDown() override {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        ReleaseTables();
        RunState().Init();
        MethodTextCompilerTest::TearDown();
    }
    // The method tables a test holds, given up after its queue and before
    // the run state and the library.
    virtual void ReleaseTables() {}

    // Stores the text, compiled, as method row of the table under the name.
    static void StoreIn(ClassMethodTable& table, int16_t row, const char* name, const std::string& text) {
        table.SelectMethod(row);
        table.SetMethodName(String255(name));
        String255 message;
        ASSERT_EQ(StoreMethodText(table, row, Block(text), &message), 0) << Str(message);
    }
    // Runs the method of the class on the queue; what it shows is added to
    // m_shown. Contexts it leaves queued stay there.
    bool RunShowingIn(int32_t classItem, int16_t method) {
        m_queue.Push(std::make_unique<ExecutionContext>(m_library, classItem, method));
        RecoveryPoint recovery;
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            m_shown.push_back(std::to_string(number) + " " + Str(text));
            return true;
        });
        return recovery.Run([&] { m_queue.RunReady(); }) == 0;
    }
    // Class variable field of the class, as stored.
    void ClassValueIn(int32_t classItem, int16_t field, FullValueCell& value) const {
        VariableReference reference;
        reference.Init();
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, classItem);
        reference.SetAddress(scope);
        reference.m_group = GroupClassVariables;
        reference.m_field = field;
        GetVariableValue(reference, TypeAsStored, 255, value, false);
    }
    static double NumberOf(FullValueCell& value) {
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(number, decimals, ok);
        return number;
    }

    MethodQueue m_queue;
    std::vector<std::string> m_shown;
};

} // namespace method_compiler_test
