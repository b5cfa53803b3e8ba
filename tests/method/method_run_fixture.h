// Hand-built methods for the tests of contexts and the queue runner: classes
// kept in a library in memory, methods made of one command per line,
// and handlers that note what ran.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "method/command_table.h"
#include "method/interpreter_loop.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "tests/data/data_management_fixture.h"
#include "tests/method/memory_library.h"

namespace method_run_test {

// The library in memory that holds the test classes.
inline MemoryLibrary* TestLibrary() {
    return MethodTestLibrary();
}
constexpr int32_t TestClass = 300;

inline void StoreMethod(int16_t number, const std::vector<uint16_t>& commands, int32_t classItem = TestClass,
                        RecordDefinition* locals = nullptr) {
    MethodCode code;
    if (locals != nullptr)
        code.SetLocalVariables(ItemAddress(), locals, false, true);
    for (size_t i = 0; i < commands.size(); ++i) {
        EditableCommandLine line(commands[i]);
        code.ReplaceLine(static_cast<int16_t>(i + 1), line);
    }
    code.SetMethodNumber(static_cast<uint16_t>(number));
    int16_t error = 0;
    ClassMethodTable table(TestLibrary(), classItem, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(table.StoreMethod(code), 0);
}

// "method/line" of every handler call, in order.
inline std::vector<std::string>& Trace() {
    // One list serves the whole process, because the command handlers are free functions; SetUp
    // empties it for each test.
    static std::vector<std::string> trace;
    return trace;
}

// The method number comes from the context found through the address, or "?" when there is none.
// The second part is the command number, not the line's position: "1/410" means command 410 in
// method 1. Other handlers call this first and then give their own answer.
inline int16_t Note(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    std::string entry = context != nullptr ? std::to_string(context->MethodNumber()) : "?";
    entry += "/" + std::to_string(line.Command());
    Trace().push_back(entry);
    return 0;
}

class MethodRunTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        Trace().clear();
        Interpreter() = InterpreterState{};
        RunState().Init();
        TestLibrary()->RemoveAllClasses();
        // The tests store different methods under the same class and number, so one cached earlier
        // must not be found again.
        MethodCache::Destroy();
        TestLibrary()->DefineClass(TestClass, "Orders");
        SetQueueEntry(QueueEntryMethods, &m_queue);
    }
    void TearDown() override {
        // The contexts go while their classes still exist, and the entry is cleared before m_queue
        // itself is destroyed.
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        MethodCache::Destroy();
        TestLibrary()->RemoveAllClasses();
        RunState().Init();
        DataManagementTest::TearDown();
    }

    ExecutionContext* Queue(int16_t method, int32_t classItem = TestClass) {
        auto context = std::make_unique<ExecutionContext>(TestLibrary(), classItem, method);
        ExecutionContext* made = context.get();
        // The base class's push is named outright, so queueing a method here changes neither the
        // pause nor the command flag. The last method queued runs first.
        m_queue.ActionQueue::PushFront(std::move(context));
        return made;
    }

    MethodQueue m_queue;
};

} // namespace method_run_test
