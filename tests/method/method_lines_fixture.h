// Methods written as lines with compiled parameters and run through the
// method queue: the library has number variables I, J, N and S and text
// variables T and U, the list variable L, the class "Orders" holds the methods, and command 3
// stands for a line of work that notes its parameter as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/command_table.h"
#include "method/interpreter_loop.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "tests/method/parameter_text_fixture.h"

namespace method_lines_test {

using namespace parameter_text_test;

// The fixture compiles the tests' formulas and variable names under this kind; it is also the kind
// a Line has unless told otherwise.
constexpr int16_t Calculation = 1;
constexpr int16_t ValueList = 62;
constexpr int32_t MethodClass = 300;
// The line of work that the tests note.
constexpr uint16_t NoteCommand = 3;

// One line: a command, parameter 0 compiled from its text in the given
// kind (none when empty), the first reference by name, and options.
struct Line {
    // The members stand in the order the tests fill them by position, so a short list such as
    // {NoteCommand, "I"} gives a calculation without reference or options.
    uint16_t command;
    std::string parameter = {};
    int16_t kind = Calculation;
    std::string reference = {};
    std::vector<int16_t> options = {};
};

// The list is a static inside a function so that NoteParameter, a plain function without access to
// the fixture, and the tests share one instance. It outlives a single test, so SetUp has to empty
// it.
inline std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

// The length comes from the counted string itself, so the copy does not look for a closing zero.
inline std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// The parameter is turned into text when the line runs, so a note shows the values the variables
// had at that moment. Two passes of a loop over the same line leave two notes. The answer 0
// reports no error.
inline int16_t NoteParameter(CommandLine& line, const ItemAddress& address) {
    String255 text;
    GetParameterText(line, address, text, false);
    Notes().push_back(Text(text));
    return 0;
}

// Each test starts with empty run state, an empty class "Orders" and fresh library variables.
// Tests Store methods from Line tables, run them with RunAlone or through m_queue, and then look
// at Notes and Value.
class MethodLinesTest : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // lines below would work on a half-built environment.
        if (HasFatalFailure())
            return;
        Notes().clear();
        Interpreter() = InterpreterState{};
        RunState().Init();
        MethodTestLibrary()->RemoveAllClasses();
        // Class and method numbers repeat from test to test, so a method still cached from an
        // earlier test could otherwise be found under the same numbers.
        MethodCache::Destroy();
        MethodTestLibrary()->DefineClass(MethodClass, "Orders");
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(Variables());
        SetQueueEntry(QueueEntryMethods, &m_queue);
        m_note = std::make_unique<CommandTableOverride>(NoteCommand, NoteParameter);
    }
    // The contexts are deleted before the classes they were made for are removed, and the queue
    // entry is cleared because m_queue dies with the fixture.
    void TearDown() override {
        m_note.reset();
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        MethodCache::Destroy();
        MethodTestLibrary()->RemoveAllClasses();
        RunState().Init();
        ParameterTextTest::TearDown();
    }

    static RecordDefinition* Variables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const struct {
            const char* name;
            int32_t type;
        } fields[] = {{"I", 25}, {"J", 25}, {"N", 25}, {"S", 25}, {"T", 21}, {"U", 21}, {"L", TypeList}};
        int16_t field = 0;
        for (const auto& f : fields) {
            FieldType type;
            type.valueType = f.type;
            type.length = f.type == 21 ? 300 : 8;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(f.name));
        }
        return definition;
    }

    // The name is compiled as a calculation, and the token at offset 0 of the result is decoded
    // into the reference. So "%" names work as well as library variables. The caller has to Clear
    // what it gets.
    VariableReference Reference(const std::string& name) {
        Compiled compiled = Compile(Calculation, name);
        EXPECT_EQ(compiled.error, 0) << name;
        VariableReference reference;
        reference.Init();
        int32_t end = static_cast<int32_t>(compiled.bytes.size());
        EXPECT_TRUE(reference.DecodeToken(Scope(), compiled.bytes.data(), 0, end)) << name;
        return reference;
    }

    // The ASSERT returns from this function only, which is why it is void and why Store asks
    // HasFatalFailure after each call.
    void Build(const Line& spec, EditableCommandLine& line) {
        line.SetCommand(spec.command);
        if (!spec.parameter.empty()) {
            Compiled compiled = Compile(spec.kind, spec.parameter);
            ASSERT_EQ(compiled.error, 0) << spec.parameter;
            line.SetParameter(0, static_cast<uint8_t>(spec.kind), compiled.bytes.data(),
                              static_cast<int32_t>(compiled.bytes.size()));
        }
        if (!spec.reference.empty()) {
            VariableReference reference = Reference(spec.reference);
            line.SetFirstReference(Scope(), reference);
            reference.Clear();
        }
        for (int16_t option : spec.options)
            line.SetOption(option);
    }

    void Store(int16_t number, const std::vector<Line>& lines) {
        MethodCode code;
        for (size_t i = 0; i < lines.size(); ++i) {
            EditableCommandLine line;
            Build(lines[i], line);
            if (HasFatalFailure())
                return;
            code.ReplaceLine(static_cast<int16_t>(i + 1), line);
        }
        code.SetMethodNumber(static_cast<uint16_t>(number));
        int16_t error = 0;
        // The locals the lines declared ("%" names) are the method's.
        if (RecordDefinition* locals = Locals(); locals != nullptr && locals->FieldCount() > 0)
            code.SetLocalVariables(ItemAddress(), RecordDefinition::RecordDefinitionCopy(*locals, error),
                                   true, true);
        ClassMethodTable table(TestLibrary(), MethodClass, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreMethod(code), 0);
    }

    // The qualified call takes the base queue's push and so leaves out what MethodQueue::PushFront
    // does with the pause and the command flag. The queue owns the context; the pointer returned
    // is good only until the queue deletes it.
    ExecutionContext* Queue(int16_t method) {
        auto context = std::make_unique<ExecutionContext>(TestLibrary(), MethodClass, method);
        ExecutionContext* made = context.get();
        m_queue.ActionQueue::PushFront(std::move(context));
        return made;
    }

    // Runs the method alone at the head of the queue: the interpreter's
    // answer (11 at its end); the context stays queued.
    int16_t RunAlone(int16_t method, ExecutionContext** out = nullptr) {
        ExecutionContext* context = Queue(method);
        if (out != nullptr)
            *out = context;
        // The interpreter is called directly, not through the queue's RunReady, so the caller sees
        // the raw answer of the method.
        return RunMethodLines(context, nullptr);
    }

    void SetNumber(const std::string& name, double value) {
        VariableReference reference = Reference(name);
        FullValueCell cell;
        cell.SetNumber(value, 0);
        SetVariableValue(reference, cell, false);
        reference.Clear();
    }
    // The value is fetched as characters whatever the variable's own type is, so tests can compare
    // numbers and texts alike as strings.
    std::string Value(const std::string& name) {
        VariableReference reference = Reference(name);
        FullValueCell cell;
        GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, cell, false);
        reference.Clear();
        String255 text;
        cell.FormatText(text, false);
        return Text(text);
    }

    MethodQueue m_queue;
    std::unique_ptr<CommandTableOverride> m_note;
};

} // namespace method_lines_test
