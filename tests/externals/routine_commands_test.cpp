// The routine commands of the method language and external functions in
// calculations: routines found by their entry names and by a library name
// and an export name, registered once, the command flag, the loads that a
// reversible block undoes, and a function's value.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/data_session.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"
#include "externals/host/routine_commands.h"
#include "method/command_table.h"
#include "method/eval/evaluator.h"
#include "method/method_services.h"
#include "method/run/execution_context.h"
#include "method/run/reversal_block.h"
#include "method/run/run_state.h"
#include "method/text/parameter_kinds.h"
#include "tests/externals/component_folder.h"
#include "tests/method/method_text_fixture.h"

namespace {

using namespace method_text_test;
using Lines = std::vector<std::string>;

class RoutineCommands : public MethodTextTest {
protected:
    void SetUp() override {
        MethodTextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_folder.Add("ROUTCALL");
        m_folder.Add("EVENTS");
        m_manager.ScanFolder(m_folder.Path());
        m_manager.NumberNextEntry(KindTag7FNC, KeySpaceFunctions, FirstExternalFunctionKey);
    }
    void TearDown() override {
        m_manager.Shutdown();
        MethodTextTest::TearDown();
    }

    // Runs the typed line in the running method's scope, or in the
    // context's; the command's answer.
    int16_t Run(const std::string& text, ExecutionContext* context = nullptr) {
        EditableCommandLine line;
        Parsed parsed = Parse(text, line);
        EXPECT_EQ(parsed.result, 0) << text << ": " << parsed.error;
        ItemAddress address = Address();
        if (context != nullptr) {
            address.m_word1 = context->Id();
            address.m_word2 = static_cast<uint32_t>(context->ClassItem()) + LibraryItemBias;
        }
        RunState().commandFlag = 7;
        return CommandTable::Instance().HandlerOf(line.Command())(line, address);
    }
    int Flag() const { return RunState().commandFlag; }
    int32_t Registered(const std::string& exportName) {
        int32_t count = 0;
        for (ExternalEntry* entry = m_manager.FirstEntry(); entry != nullptr; entry = entry->m_next)
            count += entry->ExportName() == exportName ? 1 : 0;
        return count;
    }

    component_test::ComponentFolder m_folder;
    ExternalManager m_manager;
};

TEST_F(RoutineCommands, ALibraryAndExportAreRegisteredOnceAndFoundByTheExport) {
    EXPECT_EQ(Run("Call routine routcall/sumup"), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Registered("SUMUP"), 1);
    EXPECT_EQ(Run("Call routine ROUTCALL/SUMUP"), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Registered("SUMUP"), 1);
    EXPECT_EQ(m_folder.Messages(), (Lines{"ROUTCALL SUMUP 1", "ROUTCALL SUMUP 1"}));
    ExternalEntry* entry = m_manager.FindRoutine("SUMUP");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_kindTag, KindTagK7ER);
    EXPECT_TRUE(entry->m_entryName.IsEmpty());
}

} // namespace

namespace {

TEST_F(RoutineCommands, RoutineTextsThatNameNothingClearTheFlag) {
    const struct {
        const char* line;
        int flag;
        Lines messages;
    } cases[] = {
        {"Call routine ROUTCALL/", 0, {}},
        {"Call routine NOSUCH/SUMUP", 0, {}},
        {"Call routine ROUTCALL/NOSUCH", 0, {}},
        {"Call routine NOSUCH", 0, {}},
        // An entry name matches whatever its case: loaded and told so first.
        {"Call routine addtwo", 1, {"ROUTCALL addtwo 0", "ROUTCALL addtwo 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        m_folder.ClearMessages();
        EXPECT_EQ(Run(c.line), 0);
        EXPECT_EQ(Flag(), c.flag);
        EXPECT_EQ(m_folder.Messages(), c.messages);
    }
    EXPECT_EQ(Registered("NOSUCH"), 0);
    EXPECT_EQ(Registered(""), 0);
}

TEST_F(RoutineCommands, ParametersOfTheLineReachTheRoutine) {
    VariableReference number;
    number.Init();
    number.Copy(Address());
    number.m_group = GroupHashVariables;
    number.m_field = 1;
    const struct {
        const char* line;
        double sum;
    } cases[] = {{"Call routine ROUTCALL/SUMUP (2;3;#1)", 5},
                 {"Call function ROUTCALL/SUMUP (4;-1;#1) returning #2", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), 0);
        EXPECT_EQ(Flag(), 1);
        FullValueCell value;
        GetVariableValue(number, TypeAsStored, SubtypeNotGiven, value, false);
        double sum = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(sum, decimals, ok);
        EXPECT_EQ(sum, c.sum);
    }
}

TEST_F(RoutineCommands, EventHandlersLoadAndAreAllReleasedWithoutAText) {
    ExternalCalls().eventHandlersActive = false;
    EXPECT_EQ(Run("Load event handler EventEntry"), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_TRUE(ExternalCalls().eventHandlersActive);
    EXPECT_EQ(m_folder.Messages(), (Lines{"EVENTS EventEntry 0"}));
    m_folder.ClearMessages();
    EXPECT_EQ(Run("Release event handler"), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(m_folder.Messages(), (Lines{"EVENTS EventEntry 2"}));
    ExternalCalls().eventHandlersActive = false;
}

TEST_F(RoutineCommands, AReversibleBlockReleasesWhatItsCommandsLoaded) {
    {
        ExecutionContext context(TestLibrary(), MethodClass, 1);
        context.SetReversalRecording(true);
        EXPECT_EQ(Run("Load event handler EventEntry", &context), 0);
        EXPECT_EQ(Run("Load routine library ROUTCALL/SUMUP", &context), 0);
        ASSERT_NE(context.Reversals(), nullptr);
        EXPECT_EQ(context.Reversals()->RecordCount(), 2);
        EXPECT_EQ(m_folder.Messages(), (Lines{"EVENTS EventEntry 0", "ROUTCALL SUMUP 0"}));
        m_folder.ClearMessages();
        context.RunReversalRecords();
        // Newest first, each in its own form.
        EXPECT_EQ(m_folder.Messages(), (Lines{"ROUTCALL SUMUP 2", "EVENTS EventEntry 2"}));
    }
    // Outside a reversible block nothing is kept.
    ExecutionContext plain(TestLibrary(), MethodClass, 1);
    EXPECT_EQ(Run("Load routine library ROUTCALL/SUMUP", &plain), 0);
    EXPECT_EQ(plain.Reversals(), nullptr);
    EXPECT_EQ(Run("Release routine library ROUTCALL/SUMUP", &plain), 0);
    ExternalCalls().eventHandlersActive = false;
}

TEST_F(RoutineCommands, AnExternalCommandOfNoEntryClearsTheFlag) {
    EditableCommandLine line(510);
    RunState().commandFlag = 1;
    EXPECT_EQ(ExecuteExternalFunctionCommands(line, Address()), 0);
    EXPECT_EQ(Flag(), 0);
}

TEST_F(RoutineCommands, AFunctionInACalculationReturnsTheSumOfItsArguments) {
    for (const char* text : {"addtwo(2;3)", "ADDTWO(2.5;-1)"}) {
        SCOPED_TRACE(text);
        Compiled compiled = Compile(1, text);
        ASSERT_EQ(compiled.error, 0);
        FullValueCell out;
        EvaluateParameter(CurrentDataSession(), Address(), 1, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        out.GetNumber(value, decimals, ok);
        EXPECT_EQ(value, text[0] == 'a' ? 5 : 1.5);
    }
    // The arguments and the result are the function's only while it runs.
    EXPECT_EQ(EvaluatorStack::Instance().ExternalCall().frame, nullptr);
}

// A function among operators and as the argument of another: the decoded
// calculation gives what the evaluator gives, each call reads its own
// arguments and leaves its value where its id was.
TEST_F(RoutineCommands, AFunctionInsideACalculationGivesTheSameValueDecodedAsEvaluated) {
    const std::pair<const char*, double> cases[] = {
        {"10+addtwo(2;3)", 15},
        {"addtwo(addtwo(1;2);4)", 7},
        {"addtwo(2;3)*addtwo(1;1)-1", 9},
        {"addtwo(5;addtwo(-1;-2))", 2},
    };
    auto number = [](ValueCell& cell) {
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        cell.GetNumber(value, decimals, ok);
        return value;
    };
    EvaluatorStack& stack = EvaluatorStack::Instance();
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Compiled compiled = Compile(1, text);
        ASSERT_EQ(compiled.error, 0);
        FullValueCell evaluated;
        EvaluateParameter(CurrentDataSession(), Address(), 1, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, evaluated);
        EXPECT_EQ(number(evaluated), expected);
        const int16_t depth = stack.depth;
        ValueCell* decoded = nullptr;
        ASSERT_TRUE(EvaluateDecodedCalculation(CurrentDataSession(), Address(), compiled.bytes.data(),
                                               static_cast<int32_t>(compiled.bytes.size()), false, decoded));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(number(*decoded), expected);
        EXPECT_EQ(stack.depth, depth);
        EXPECT_EQ(stack.ExternalCall().frame, nullptr);
    }
}

// A compiled calculation names its function by entry id; the routine the
// id's name finds follows the entries as they change: a newer entry of the
// same name, a library released, the libraries scanned afresh.
TEST_F(RoutineCommands, AFunctionInACalculationCallsWhatItsNameFindsAsTheEntriesChange) {
    Compiled compiled = Compile(1, "addtwo(2;3)");
    ASSERT_EQ(compiled.error, 0);
    auto evaluate = [&] {
        FullValueCell out;
        EvaluateParameter(CurrentDataSession(), Address(), 1, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), TypeAsStored, SubtypeNotGiven, out);
        if (out.Type() == TypeCharacter)
            return std::string("text ") + std::to_string(out.TextAsCountedString(false).Length());
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        out.GetNumber(value, decimals, ok);
        return std::to_string(static_cast<int>(value));
    };
    ASSERT_EQ(evaluate(), "5");
    ASSERT_EQ(evaluate(), "5");

    // Released between two calls: the next call loads the library again.
    m_manager.ReleaseEntries(nullptr, nullptr, true, true, true);
    EXPECT_EQ(evaluate(), "5");

    // A newer entry of the name, whose library is missing, is found first:
    // nothing is called and the value is an empty text.
    EntryRegistration other;
    other.exportName = "addtwo";
    other.libraryPath = "NOSUCHLIBRARY";
    other.entryName = "ADDTWO";
    other.kindTag = KindTagK7ER;
    ASSERT_EQ(m_manager.RegisterEntry(other), 0);
    EXPECT_EQ(evaluate(), "text 0");

    // Every entry made afresh: the id is the function's again.
    m_manager.Shutdown();
    m_manager.ScanFolder(m_folder.Path());
    m_manager.NumberNextEntry(KindTag7FNC, KeySpaceFunctions, FirstExternalFunctionKey);
    EXPECT_EQ(evaluate(), "5");
    m_manager.Shutdown();
    EXPECT_EQ(evaluate(), "text 0");
}

} // namespace

namespace {

TEST(ExternalCommandTemplates, TheComponentDescribesItsLine) {
    component_test::ComponentFolder folder;
    folder.Add("DESCRIBE");
    ExternalManager manager;
    manager.ScanFolder(folder.Path());
    manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, FirstExternalCommandKey);
    CommandTemplate plain;
    GetCommandTemplate(plain, CommandExternal, 0);
    CommandTemplate described;
    GetCommandTemplate(described, CommandExternal, 500201);
    EXPECT_EQ(described.valid, 1);
    EXPECT_EQ(described.slots[0], 4321);
    EXPECT_EQ(described.slots[ComponentTemplateSlots - 1], plain.slots[ComponentTemplateSlots - 1] - 1);
    // The slots after the twentieth and the other parts stay the table's.
    EXPECT_EQ(described.slots[ComponentTemplateSlots], plain.slots[ComponentTemplateSlots]);
    EXPECT_EQ(described.nameText, plain.nameText);
    EXPECT_EQ(folder.Messages(), (Lines{"DESCRIBE descmd 0", "DESCRIBE descmd 4"}));
    // An id no entry has leaves the template as the table has it.
    CommandTemplate unknown;
    GetCommandTemplate(unknown, CommandExternal, 999);
    EXPECT_EQ(unknown.valid, plain.valid);
    EXPECT_EQ(unknown.slots[0], plain.slots[0]);
    manager.Shutdown();
}

} // namespace
