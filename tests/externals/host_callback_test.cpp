// The host callback and the command services: the table's gaps answer 0,
// each command service runs its command (a recording command table) with
// its parameters and options, the list selections, the user's break, and
// the services 44 and 70 that run methods at once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "data/context/data_session.h"
#include "externals/host/command_services.h"
#include "externals/host/external_call_state.h"
#include "externals/host/host_callback.h"
#include "method/command_table.h"
#include "method/interpreter_state.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/text/parameter_kinds.h"
#include "shell/app/program_message_box.h"
#include "tests/externals/component_services_fixture.h"
#include "tests/method/method_run_fixture.h"
#include "tests/method/method_text_compiler_fixture.h"

namespace {

using namespace component_services_test;

// What a command run by a service was given.
struct Ran {
    uint16_t command = 0;
    // Option n is bit n - 1, so options 1 and 4 together read 9.
    int16_t options = 0;
    // The line's first parameter as text, empty when the line has none.
    std::string text;
    int16_t field = 0;
    // The current list's field at the moment the command ran, which shows a selection that the
    // service undoes before it returns.
    int16_t currentList = 0;
};

// Static, because the command functions are free functions and have no fixture to write to. It
// outlives a test, so whoever counts runs clears it first.
std::vector<Ran>& Record() {
    static std::vector<Ran> record;
    return record;
}

// Takes the place of a real command: it notes what the line carried, sets the command flag and
// reports no error by returning 0.
int16_t Recording(CommandLine& line, const ItemAddress& address) {
    Ran ran;
    ran.command = line.Command();
    // Options 1 to 4 become bits 0 to 3: options 1 and 3 set give 1 | 4 = 5.
    for (int16_t n = 1; n <= 4; ++n)
        if (line.TestOption(n))
            ran.options = static_cast<int16_t>(ran.options | (1 << (n - 1)));
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    // A line without a parameter leaves the null and 0 set above, and the text stays empty.
    if (bytes != nullptr && length > 0) {
        MemoryBlock out;
        ParameterToText(address, kind, bytes, length, out);
        ran.text.assign(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Length()));
    }
    VariableReference reference;
    reference.Init();
    line.GetFirstReference(address, reference);
    // Copied out before Clear, which gives the reference up.
    ran.field = reference.m_field;
    reference.Clear();
    ran.currentList = RunState().currentList.m_field;
    Record().push_back(ran);
    // Tests put the flag at 0 beforehand, so a service that answers 1 must have run the command
    // and handed its flag back.
    RunState().commandFlag = 1;
    return 0;
}

// Command 76 of service 44: queues method 5 of the test class, which fails
// in its first line.
int16_t QueueFailingMethod(CommandLine& line, const ItemAddress& address) {
    Recording(line, address);
    // Method 5 starts with command 398, which the fixture replaces with FailLine. The command only
    // queues the method; running it is left to the service.
    TheMethodQueue()->ActionQueue::PushFront(
        std::make_unique<ExecutionContext>(method_run_test::TestLibrary(), method_run_test::TestClass, 5));
    return 0;
}
// Method 6 just runs a line.
int16_t QueueEndingMethod(CommandLine& line, const ItemAddress& address) {
    Recording(line, address);
    // Method 6 holds only command 399, which is recorded too, so a run of it shows as a second
    // record.
    TheMethodQueue()->ActionQueue::PushFront(
        std::make_unique<ExecutionContext>(method_run_test::TestLibrary(), method_run_test::TestClass, 6));
    return 0;
}
constexpr int16_t FailingLineError = 1203;
int16_t FailLine(CommandLine&, const ItemAddress&) {
    return FailingLineError;
}

// A command that leaves an error pending in the data session.
constexpr int16_t PendingDataError = 1203;
// Returns 0 itself, so an error seen by the caller can only have come from the data session.
int16_t LeavePendingError(CommandLine& line, const ItemAddress& address) {
    Recording(line, address);
    CurrentDataSession()->SetError(PendingDataError);
    return 0;
}

// The answer UserBroke gives to the host's poll; the tests switch it.
bool g_userBroke = false;
bool UserBroke(bool) {
    return g_userBroke;
}

// Runs the services against recorded commands, a method queue of its own and a message box that
// only notes what it was told. These replace global state, so TearDown has to undo each of them.
class HostCallbackTest : public ComponentServicesTest {
protected:
    void SetUp() override {
        ComponentServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        Record().clear();
        RunState().commandFlag = 0;
        // The commands the services are expected to run, plus 399, which the stored methods
        // contain. Command 398 is left out because m_fail replaces it.
        for (uint16_t command :
             {60,  61, 62,  64,  65,  66,  80,  81,  82,  85,  101, 146, 220, 120, 123, 160,
              261, 40, 140, 141, 142, 143, 262, 265, 266, 267, 268, 264, 278, 76,  399})
            m_overrides.push_back(std::make_unique<CommandTableOverride>(command, Recording));
        // Service 44 then works on this queue, and a test can check that it was emptied.
        SetQueueEntry(QueueEntryMethods, &m_queue);
        // The class name is what the failing method's message shows, as in Procs/5/1.
        method_run_test::TestLibrary()->DefineClass(method_run_test::TestClass, "Procs");
        // Method 5 fails at command 398 in its first line; method 6 has the recorded command 399
        // alone.
        method_run_test::StoreMethod(5, {398, 399});
        method_run_test::StoreMethod(6, {399});
        // The responder holds this fixture's address, so TearDown must remove it before the
        // fixture is gone.
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            m_shown.push_back(number);
            m_text.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
            return false;
        });
    }
    void TearDown() override {
        SetMessageBoxResponder(nullptr);
        // Contexts still queued after a failed test are deleted while the library and class behind
        // them still exist; the base's TearDown comes last.
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        // Ends the overrides before the base fixture is taken down.
        m_overrides.clear();
        ComponentServicesTest::TearDown();
    }

    std::vector<std::unique_ptr<CommandTableOverride>> m_overrides;
    // A member rather than an element of m_overrides, so it lasts as long as the fixture object.
    CommandTableOverride m_fail{398, FailLine};
    MethodQueue m_queue;
    // Each number shown, in order, while m_text keeps only the latest text.
    std::vector<int32_t> m_shown;
    std::string m_text;
};

TEST_F(HostCallbackTest, NumbersOutsideTheTableAndItsGapsAnswerZero) {
    const std::string line = "X500101";
    // 0x10000 + 71 has 71 in its low 16 bits and falls in the same gap as 71 itself.
    for (ComponentWord service : {0, 9, 15, 16, 18, 21, 71, 100, 0x10000 + 71, -1}) {
        SCOPED_TRACE(service);
        // With the flag at 1, an answer of 0 cannot be the command flag passed through.
        RunState().commandFlag = 1;
        EXPECT_EQ(Call(line, service, 1, 2, 3, 4, 5), 0);
    }
    EXPECT_TRUE(Record().empty());
    // Only the low 16 bits of the number count: 0x1000A is 10.
    RunState().commandFlag = 1;
    EXPECT_EQ(Call(line, 0x1000A), 1);
    // A service of the table's other part is not served yet.
    EXPECT_EQ(Call(line, 40, 0, 1, 211, 0), 0);
}

TEST_F(HostCallbackTest, EachCommandServiceRunsItsCommand) {
    const std::string line = "X500101 (#S1)";
    // The cases carry only the addresses of these buffers, so the buffers have to outlive the
    // loop.
    std::vector<uint8_t> name = Counted("Orders");
    std::vector<uint8_t> text = Counted("a message");
    std::vector<uint8_t> method = Counted("Procs/7");
    struct Case {
        ComponentWord service, a1, a2, a3, a4, a5;
        uint16_t command;
        int16_t options;
        std::string text;
        int16_t answer; // the flag, or 0
    };
    // The type in a1 picks the command, and the arguments after it become options. Service 11 with
    // type 5 and both a3 and a4 at 1 runs command 66 with options 1 and 2, which is 3. An a4 of 7
    // still sets just option 2. Service 36 with 1, 0, 1 sets options 1 and 3, which is 5. Where
    // the answer is 0 the recorded command has still set the flag, so those services do not return
    // it.
    const Case cases[] = {
        {11, 0, 212, 0, 0, 0, 60, 0, "", 1},
        {11, 5, 212, 1, 1, 0, 66, 3, "", 1},
        {11, 2, 212, 0, 7, 0, 62, 2, "", 1},
        {12, 0, 0, 0, 0, 0, 80, 0, "", 1},
        {12, 2, 0, 0, 0, 0, 82, 0, "", 1},
        {13, 0, 0, 0, 0, 0, 85, 0, "", 1},
        {14, 0, 0, 0, 0, 0, 101, 0, "", 1},
        {23, 0, 0, 0, 0, 0, 146, 0, "", 0},
        {24, 1, 0, 0, 0, 0, 220, 1, "", 0},
        {24, 0, 0, 0, 0, 0, 220, 0, "", 0},
        {32, 0, 0, 0, 0, 0, 120, 0, "", 0},
        {32, Word(name.data()), 0, 0, 0, 0, 123, 0, "Orders", 0},
        {33, Word(name.data()), 0, 0, 0, 0, 160, 0, "Orders", 0},
        {35, Word(method.data()), 0, 0, 0, 0, 40, 0, "Procs/7", 0},
        {36, 0, 1, 0, 1, Word(text.data()), 140, 5, "a message", 1},
        {36, 2, 0, 1, 0, Word(text.data()), 142, 2, "a message", 1},
        {37, 1, 0, 0, 1, Word(text.data()), 143, 9, "a message", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.service) + "/" + std::to_string(c.a1));
        Record().clear();
        // Cleared for each case, so that an answer of 1 comes from this case's command and not
        // from the one before.
        RunState().commandFlag = 0;
        EXPECT_EQ(Call(line, c.service, c.a1, c.a2, c.a3, c.a4, c.a5), c.answer);
        // An assertion that stops the test, because the lines below index the first record.
        ASSERT_EQ(Record().size(), 1u);
        EXPECT_EQ(Record()[0].command, c.command);
        EXPECT_EQ(Record()[0].options, c.options);
        EXPECT_EQ(Record()[0].text, c.text);
    }
    // Service 11 gives the field as the line's first reference.
    Record().clear();
    Call(line, 11, 1, HashTextField, 0, 0);
    ASSERT_EQ(Record().size(), 1u);
    EXPECT_EQ(Record()[0].field, 64);
    // Types out of range run nothing and answer 0.
    Record().clear();
    // Set to 1 so that the zeros below are the services' own answers and not the flag.
    RunState().commandFlag = 1;
    // The types lie just outside each range: service 11 takes 0 to 5, services 12 and 36 take 0 to
    // 2, and 43 takes 0 to 7.
    for (auto [service, type] : {std::pair{11, 6}, {12, 3}, {36, 3}, {43, 8}, {11, -1}})
        EXPECT_EQ(Call(line, service, type, 0, 0, 0, Word(text.data())), 0) << service;
    EXPECT_TRUE(Record().empty());
}

TEST_F(HostCallbackTest, RunCommandUsesTheInnermostCallAndThePendingDataError) {
    EditableCommandLine line(85);
    // With no call frame there is no address to run the line at: the answer is 1 and the command
    // is not reached.
    EXPECT_EQ(HostServices::RunCommand(line), 1);
    EXPECT_TRUE(Record().empty());
    ItemAddress address = Address();
    ASSERT_TRUE(m_manager.PushCallFrame(nullptr, &address));
    EXPECT_EQ(HostServices::RunCommand(line), 0);
    EXPECT_EQ(Record().size(), 1u);
    {
        CommandTableOverride pending(85, LeavePendingError);
        // The command itself returned 0, so 1203 is the session's pending error, which RunCommand
        // takes away as it reports it.
        EXPECT_EQ(HostServices::RunCommand(line), PendingDataError);
    }
    EXPECT_EQ(CurrentDataSession()->PendingError(), 0);
    m_manager.PopCallFrame();
}

TEST_F(HostCallbackTest, ListServicesSelectTheListAndMakeItCurrent) {
    const std::string line = "X500101";
    // #L1 holds a list; a text field holds none.
    auto* lines = new ListObject();
    int16_t error = 0;
    lines->InitList(1, error);
    ASSERT_EQ(error, 0);
    FullValueCell value;
    value.SetList(lines, true);
    // The number is 25831, with 231 in its low byte; 231 is the field number the records show as
    // the current list.
    VariableReference first = Hash(100 * 256 + 231);
    SetVariableValue(first, value, false);
    // Starts with no current list, so 231 in a record can only come from the service's own
    // selection.
    RunState().currentList.Init();
    RunState().currentList.m_group = 0;

    // Type 7 answers whether the field gave a list to select: 1 for #L1 and 0 for the text field.
    EXPECT_EQ(Call(line, 43, 7, 1, 0), 1);
    EXPECT_EQ(Call(line, 43, 7, HashTextField, 0), 0);
    // Types 2 to 6 pass the 12 on as the command's parameter; types 0 and 1 drop it. The command
    // numbers do not follow the types: type 5 is 264 and type 6 is 278.
    const struct {
        int32_t type;
        uint16_t command;
        std::string text;
    } cases[] = {{0, 262, ""},   {1, 265, ""},   {2, 266, "12"}, {3, 267, "12"},
                 {4, 268, "12"}, {5, 264, "12"}, {6, 278, "12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Record().clear();
        EXPECT_EQ(Call(line, 43, c.type, 1, 12), 1);
        ASSERT_EQ(Record().size(), 1u);
        EXPECT_EQ(Record()[0].command, c.command);
        EXPECT_EQ(Record()[0].text, c.text);
        EXPECT_EQ(Record()[0].currentList, 231); // current while it ran
    }
    EXPECT_EQ(RunState().currentList.m_field, 0); // and put back
    // No list selected: nothing runs.
    Record().clear();
    Call(line, 43, 0, HashTextField, 0);
    EXPECT_TRUE(Record().empty());

    // 34: blanks, a slash and a word: option 1 and the word alone.
    std::vector<uint8_t> define = Counted("  /#S1");
    Call(line, 34, 1, Word(define.data()));
    ASSERT_EQ(Record().size(), 1u);
    EXPECT_EQ(Record()[0].command, 261);
    EXPECT_EQ(Record()[0].options, 1);
    EXPECT_EQ(Record()[0].text, "#S1");
    EXPECT_EQ(Record()[0].currentList, 231);
    Record().clear();
    // Without the slash the blank is still skipped, but option 1 stays off.
    std::vector<uint8_t> plain = Counted(" #S1");
    Call(line, 34, 1, Word(plain.data()));
    ASSERT_EQ(Record().size(), 1u);
    EXPECT_EQ(Record()[0].options, 0);
    EXPECT_EQ(Record()[0].text, "#S1");
    Record().clear();
    // The text field holds no list, so the definition is not run either.
    Call(line, 34, HashTextField, Word(plain.data()));
    EXPECT_TRUE(Record().empty());
}

TEST_F(HostCallbackTest, NothingRunsOutsideACall) {
    std::vector<uint8_t> text = Counted("Orders");
    // HostCallback is called directly, without the fixture's Call, so no external call is under
    // way.
    for (ComponentWord service : {11, 12, 13, 14, 23, 24, 32, 33, 35, 36, 37, 44})
        HostCallback(service, 0, Word(text.data()), 0, 0, Word(text.data()));
    HostCallback(32, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Record().empty());
    // Service 53 runs no recorded command, so its refusal shows in the answer.
    EXPECT_EQ(HostCallback(53, Word(text.data()), HashTextField, 0, 0, 0), 0);
}

TEST_F(HostCallbackTest, UserBreakAndTheCallsOwnServices) {
    const std::string line = "X500101";
    // The poll hook is global, so the previous one is kept and put back below.
    auto previous = UserDialogs().pollForCancel;
    UserDialogs().pollForCancel = UserBroke;
    Interpreter().breakSeen = 0;
    g_userBroke = true;
    // Service 26 answers the break itself, while 27 answers 0 both times; breakSeen is checked
    // after the pair.
    EXPECT_EQ(Call(line, 26), 1);
    EXPECT_EQ(Call(line, 27), 0);
    EXPECT_EQ(Interpreter().breakSeen, 1);
    g_userBroke = false;
    Interpreter().breakSeen = 0;
    EXPECT_EQ(Call(line, 26), 0);
    EXPECT_EQ(Call(line, 27), 0);
    EXPECT_EQ(Interpreter().breakSeen, 0);
    UserDialogs().pollForCancel = previous;

    // 48: the function id of the running call; 49 the last call
    // information; 10 the command flag.
    int16_t functionId = -1;
    ComponentWord information = -1;
    RunState().commandFlag = 1;
    // One script, so the four services run in order within a single call; the release that 25 asks
    // for is then still open until that call ends.
    std::vector<ProbeServiceCall> calls{
        {48, Word(&functionId), 0, 0, 0, 0, -1},
        {49, Word(&information), 0, 0, 0, 0, -1},
        {10, 0, 0, 0, 0, 0, -1},
        {25, 0, 0, 0, 0, 0, -1},
    };
    Run(line, calls);
    EXPECT_EQ(functionId, 1);
    EXPECT_EQ(information, 0);
    EXPECT_EQ(calls[2].result, 1);
    // 25 asked for the release, which the call's end took.
    EXPECT_FALSE(ExternalCalls().releaseRequested);
}

TEST_F(HostCallbackTest, EvaluateIntoFieldStoresTheCalculation) {
    const std::string line = "X500101";
    std::vector<uint8_t> sum = Counted("con('a';'b')");
    EXPECT_EQ(Call(line, 53, Word(sum.data()), HashTextField), 1);
    EXPECT_EQ(TextOf(HashTextField), "ab");
    // The closing parenthesis is missing: the service answers 0 and the field loses the "ab"
    // stored before.
    std::vector<uint8_t> broken = Counted("con('a'");
    EXPECT_EQ(Call(line, 53, Word(broken.data()), HashTextField), 0);
    EXPECT_EQ(TextOf(HashTextField), "");
}

TEST_F(HostCallbackTest, Service44RunsTheQueuedMethodsAtOnce) {
    const std::string line = "X500101 (#S1)";
    std::vector<uint8_t> method = Counted("Procs/6");
    {
        // Scoped, so this override ends before the failing one replaces command 76.
        CommandTableOverride queueing(76, QueueEndingMethod);
        Record().clear();
        Call(line, 44, Word(method.data()), HashTextField);
    }
    // Command 76 with the method's name and the field, then method 6's line.
    ASSERT_EQ(Record().size(), 2u);
    EXPECT_EQ(Record()[0].command, 76);
    EXPECT_EQ(Record()[0].text, "Procs/6");
    EXPECT_EQ(Record()[0].field, 64);
    EXPECT_EQ(Record()[1].command, 399);
    EXPECT_TRUE(m_queue.IsEmpty());

    // A method that fails ends the whole call with the method's place and
    // the error's text.
    CommandTableOverride failing(76, QueueFailingMethod);
    RecoveryPoint recovery;
    // The failing method does not return through Call; control comes back at the recovery point
    // with a nonzero outcome.
    int outcome = recovery.Run([&] { Call(line, 44, Word(method.data()), HashTextField); });
    EXPECT_NE(outcome, 0);
    ASSERT_FALSE(m_shown.empty());
    EXPECT_EQ(m_shown.back(), FailingLineError);
    EXPECT_EQ(m_text.rfind("Error in method Procs/5/1//", 0), 0u) << m_text;
}

// Method text is compiled in a real library file.
class HostCallbackMethodText : public method_compiler_test::MethodTextCompilerTest {
protected:
    void SetUp() override {
        MethodTextCompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        m_folder.Add("SERVICES");
        m_manager.ScanFolder(m_folder.Path());
        m_manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, FirstExternalCommandKey);
        // The entry is found by its id in the manager's chain; RunText needs it to reach the
        // instance slot.
        for (ExternalEntry* entry = m_manager.FirstEntry(); entry != nullptr; entry = entry->m_next)
            if (entry->m_entryId == ServicesEntryId)
                m_entry = entry;
        ASSERT_NE(m_entry, nullptr);
        SetQueueEntry(QueueEntryMethods, &m_queue);
    }
    void TearDown() override {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        m_manager.Shutdown();
        MethodTextCompilerTest::TearDown();
    }
    // Service 70 from the component; its answer and error text.
    uint16_t RunText(const std::string& text, std::string& error) {
        // The counted text, the buffer and the script are locals whose addresses go to the
        // component, which is sound because the call finishes before this method returns.
        std::vector<uint8_t> counted = Counted(text);
        char buffer[ComponentErrorTextSize] = {};
        std::vector<ProbeServiceCall> calls{{70, Word(counted.data()), Word(buffer), 0, 0, 0, -1}};
        ProbeServiceScript script{1, calls.data()};
        // The component finds its script here. The slot is set back to 0 after the call, as the
        // script ends with this method.
        m_entry->Head()->m_instanceSlot = Word(&script);
        ItemAddress address;
        address.SetFromLibraryItem(m_library, m_class);
        ExternalCallFrame caller;
        caller.context = address;
        // This 0 is only the component's own answer; the answer of service 70 is in the script's
        // call.
        EXPECT_EQ(m_manager.CallEntryById(ServicesEntryId, ComponentMessageCall, &address, &caller, nullptr),
                  0);
        m_entry->Head()->m_instanceSlot = 0;
        error = buffer;
        // Made unsigned so that it compares with 0xFFFF, which as a signed 16-bit answer would be
        // -1.
        return static_cast<uint16_t>(calls[0].result);
    }

    component_test::ComponentFolder m_folder;
    ExternalManager m_manager;
    ExternalEntry* m_entry = nullptr;
    MethodQueue m_queue;
};

TEST_F(HostCallbackMethodText, RunsTheTextAtOnceAndTellsItsErrors) {
    std::string error;
    CommandTableOverride noting(399, Recording);
    Record().clear();
    EXPECT_EQ(RunText("Quit method", error), 0);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(m_queue.IsEmpty());

    // A text that does not compile: 0xFFFF and the compiler's text.
    EXPECT_EQ(RunText("If (", error), 0xFFFF);
    EXPECT_FALSE(error.empty());
    // Strictly shorter than the buffer, which leaves room for the terminating zero.
    EXPECT_LT(error.size(), static_cast<size_t>(ComponentErrorTextSize));

    // No context to be had: told with the out-of-memory text, not answered
    // as a run without error.
    HostServices::RefuseMethodTextContextsForTest(true);
    uint16_t answer = RunText("Quit method", error);
    // The refusal is a switch on HostServices and not on this fixture, so it is turned off before
    // anything is checked.
    HostServices::RefuseMethodTextContextsForTest(false);
    // Differs from the 0xFFFF of a text that does not compile, so a caller can tell the two
    // failures apart.
    EXPECT_EQ(answer, 0xFFFE);
    String255 outOfMemory;
    LoadResourceText(ErrorOutOfMemory, outOfMemory);
    EXPECT_EQ(error, method_compiler_test::Str(outOfMemory));
}

} // namespace
