// Generated methods over a real library: the line descriptions of the
// resource library compiled into methods of a window class, the two methods
// a generated window receives, and the limit of 120 lines.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "method/interpreter_loop.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/generated_methods.h"
#include "tests/method/window_class_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/road_library.h"

namespace {

// One header text with the values the parser must give back. The number fields are compared in
// each case, but rest only when complete is true, so the "X" of the two-comma case is not
// compared.
struct HeaderCase {
    const char* text;
    bool complete;
    int16_t command;
    int16_t firstNumber;
    uint8_t kind;
    const char* rest;
};

// The parser takes the header off the text it is given. "160,3,1,a,b" yields 160, 3 and 1 and
// leaves "a,b", so only the first three commas separate and later ones belong to the parameter.
TEST(GeneratedMethodsHeader, ReadsTheThreeNumbersAndLeavesTheParameter) {
    const HeaderCase cases[] = {
        {"184,0,0,ENTRY", true, 184, 0, 0, "ENTRY"},
        {"160,3,1,a,b", true, 160, 3, 1, "a,b"},
        {"41,0,16,", true, 41, 0, 0, ""}, // kind 16 reads as 0
        {"86,2,X", false, 86, 2, 0, "X"}, // two commas: the list stops here
        {"", false, 0, 0, 0, ""},
    };
    for (const HeaderCase& c : cases) {
        String255 text(c.text);
        // The outputs start at 0, which is also what the empty text must show after the call.
        int16_t command = 0, firstNumber = 0;
        uint8_t kind = 0;
        EXPECT_EQ(ParseGeneratedLineHeader(text, command, firstNumber, kind), c.complete) << c.text;
        EXPECT_EQ(command, c.command) << c.text;
        EXPECT_EQ(firstNumber, c.firstNumber) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        if (c.complete) {
            EXPECT_EQ(test_support::ToText(text), c.rest) << c.text;
        }
    }
}

class GeneratedMethodsTest : public WindowClassTableTest {
protected:
    void SetUp() override {
        WindowClassTableTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses the library.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_resources.Module(), nullptr);
        int32_t items = 0;
        // The number of ITEMS is not kept, because the tests reach the class by name through
        // NameClass.
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), items), 0);
        ASSERT_EQ(test_support::CreateClass(m_library, "LIST", ClassTypeReport, m_report), 0);
    }

    // The adjustment a dialog makes: the parameter names the class the line
    // is for.
    GeneratedLineAdjustment NameClass(const char* name) {
        // The lambda keeps the pointer, not a copy of the characters, so name must outlive it; the
        // tests pass string literals. The result of the compilation is passed on, with 0 for
        // success.
        return [this, name](EditableCommandLine& line, uint8_t kind) {
            String255 text(name);
            ItemAddress scope;
            scope.m_library = m_library;
            return line.CompileParameter(0, scope, kind, text.Text(), text.Length());
        };
    }

    std::string MethodName(int16_t row) {
        // The row stays selected in m_table after the call.
        m_table->SelectMethod(row);
        String255 name;
        m_table->GetMethodName(name);
        return test_support::ToText(name);
    }

    // The commands of the method's lines, in order.
    std::vector<uint16_t> Commands(int16_t row) {
        m_table->SelectMethod(row);
        MethodCode holder;
        m_table->LoadMethodWithOffsets(holder, false);
        std::vector<uint16_t> commands;
        // Lines are numbered from 1 and the last number is included, so a method without lines
        // gives an empty list.
        for (int16_t n = 1; n <= holder.GetLastLineNumber(); ++n) {
            EditableCommandLine line;
            holder.DecodeLineEditable(n, line);
            commands.push_back(line.Command());
        }
        return commands;
    }

    // Constructed with the fixture, so the resource library is there before SetUp checks its
    // module, and it is released only after TearDown.
    test_support::ResourceLibraryScope m_resources;
    int32_t m_report = 0;
};

TEST_F(GeneratedMethodsTest, EveryLineTextOfTheResourceLibraryCompiles) {
    struct TextCase {
        int32_t first;
        const char* className;
    };
    // The window's two methods, and the menu's window and report methods.
    const TextCase cases[] = {{930, "ITEMS"}, {940, "ITEMS"}, {960, "Tools"}, {969, "LIST"}};
    for (const TextCase& c : cases) {
        int32_t lines = 0;
        // A list has no stored length: its texts have consecutive numbers and the first empty one
        // ends it.
        for (int32_t number = c.first;; ++number) {
            String255 text;
            LoadResourceText(number, text);
            if (text.IsEmpty())
                break;
            int16_t command = 0, firstNumber = 0;
            uint8_t kind = 0;
            // An incomplete header ends the test here, since the line below is built from these
            // three values.
            ASSERT_TRUE(ParseGeneratedLineHeader(text, command, firstNumber, kind)) << number;
            EditableCommandLine line;
            EXPECT_EQ(BuildGeneratedLine(line, *m_table, text, command, firstNumber, kind), 0) << number;
            EXPECT_EQ(NameClass(c.className)(line, kind), 0) << number;
            // Compiling the class name into the parameter must leave the command from the header
            // unchanged.
            EXPECT_EQ(line.Command(), command);
            ++lines;
        }
        // Without this, a first number with no text would end the loop at once and pass unchecked.
        EXPECT_GT(lines, 0) << c.first;
    }
}

TEST_F(GeneratedMethodsTest, AWindowGetsItsSetupAndButtonMethods) {
    // One call fills both rows, and the adjustment names the class for the lines of both.
    ASSERT_EQ(StoreGeneratedSetupMethod(*m_table, NameClass("ITEMS")), 0);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(MethodName(SetupMethodRow), ResourceTextString(TextSetupMethodName));
    EXPECT_EQ(MethodName(ButtonMethodRow), ResourceTextString(TextButtonMethodName));
    EXPECT_EQ(Commands(SetupMethodRow), (std::vector<uint16_t>{160}));
    EXPECT_EQ(Commands(ButtonMethodRow), (std::vector<uint16_t>{41}));

    // Generated again, the methods are emptied first, not appended to.
    ASSERT_EQ(StoreGeneratedMethod(*m_table, SetupMethodRow, TextSetupMethodLines, String255("Again"),
                                   NameClass("ITEMS")),
              0);
    EXPECT_EQ(MethodName(SetupMethodRow), "Again");
    // Lines appended to the old ones would give 160 twice here.
    EXPECT_EQ(Commands(SetupMethodRow), (std::vector<uint16_t>{160}));
}

TEST_F(GeneratedMethodsTest, TheSetupMethodRunsAndMakesTheFileClassTheMainFile) {
    ASSERT_EQ(StoreGeneratedSetupMethod(*m_table, NameClass("ITEMS")), 0);
    // The contexts below receive the library, class and row, not m_table, so the methods must be
    // saved before they can run.
    ASSERT_EQ(m_table->Save(true), 0);
    Interpreter() = InterpreterState{};
    RunState().Init();
    MethodQueue queue;
    SetQueueEntry(QueueEntryMethods, &queue);
    // Checked beforehand, so that the main file found at the end comes from the run.
    EXPECT_FALSE(HasMainFile());
    for (int16_t row : {SetupMethodRow, ButtonMethodRow}) {
        queue.Push(std::make_unique<ExecutionContext>(m_library, m_class, row));
        // A fatal error in the method comes back as a nonzero result, and the message then names
        // the row.
        RecoveryPoint recovery;
        EXPECT_EQ(recovery.Run([&] { queue.RunReady(); }), 0) << row;
    }
    EXPECT_TRUE(HasMainFile());
    EXPECT_TRUE(m_messages.empty());
    queue.DeleteAll();
    // The queue is a local object, so the global entry must be cleared before it goes out of
    // scope.
    SetQueueEntry(QueueEntryMethods, nullptr);
    RunState().Init();
}

TEST_F(GeneratedMethodsTest, AnEmptyFirstTextLeavesTheMethodNamedButEmpty) {
    // Text 931 does not exist: the list ends before its first line.
    ASSERT_EQ(StoreGeneratedMethod(*m_table, 3, TextSetupMethodLines + 1, String255("Empty")), 0);
    EXPECT_EQ(MethodName(3), "Empty");
    EXPECT_TRUE(Commands(3).empty());
}

TEST_F(GeneratedMethodsTest, AHundredAndTwentyFirstLineIsRefusedAndTheLastLineKept) {
    m_table->SelectMethod(0);
    for (int16_t n = 1; n <= MaximumMethodLines; ++n) {
        EditableCommandLine line(n == MaximumMethodLines ? 41 : 144);
        ASSERT_EQ(InsertGeneratedLine(*m_table, n, line), 0) << n;
    }
    EditableCommandLine extra(144);
    EXPECT_EQ(InsertGeneratedLine(*m_table, MaximumMethodLines + 1, extra), ErrorTooManyMethodLines);
    EXPECT_EQ(InsertGeneratedLine(*m_table, 1, extra), ErrorTooManyMethodLines);
    std::vector<uint16_t> commands = Commands(0);
    // Asserted first, because back() on an empty vector is undefined.
    ASSERT_EQ(commands.size(), static_cast<size_t>(MaximumMethodLines));
    EXPECT_EQ(commands.back(), 41);
}

} // namespace
