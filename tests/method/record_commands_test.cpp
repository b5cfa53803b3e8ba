// The main file's record commands on a data file of 100 orders.

#include "tests/method/record_commands_fixture.h"

#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "shell/app/program_message_box.h"
#include "sql/statement_operation.h"

namespace record_commands_test {
namespace {

using RecordCommandTest = RecordCommandsTest;

// Steps the selection below the command handler, so that a test sees the code itself and not the
// flag the handler makes of it. The initialised field names no order for the step.
int16_t StepMainFileSelectionFor(uint16_t command) {
    NavigationRequest request;
    request.command = command;
    request.field.Init();
    return StepMainFileSelection(request);
}

TEST_F(RecordCommandTest, FirstToLastForwardsBackwardsAndLast) {
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Order(), "n001");
    EXPECT_EQ(Flag(), 1);
    // The count starts at 1 for the record already loaded by the first command. 99 further steps
    // succeed, and the next one returns 0 with the flag cleared, which ends the loop at 100.
    int steps = 1;
    while (Call({CommandNextRecord, "", Calculation, "NAME"}) == 0 && Flag() == 1)
        ++steps;
    EXPECT_EQ(steps, 100);
    // Past the last record the buffers are cleared.
    EXPECT_EQ(Order(), "");

    // The buffers are empty at this point, so the last record is found without a current one to
    // start from.
    ASSERT_EQ(Call({CommandLastRecord, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Order(), "n100");
    steps = 1;
    while (Call({CommandPreviousRecord, "", Calculation, "NAME"}) == 0 && Flag() == 1)
        ++steps;
    EXPECT_EQ(steps, 100);

    // Ordered by quantity through the other index.
    ASSERT_EQ(Call({CommandLastRecord, "", Calculation, "QTY"}), 0);
    // Ordered as text, the quantities would end with 99; 100 shows that this index orders them as
    // numbers.
    EXPECT_EQ(FieldText(OrdersClass, OrderQuantity), "100");
}

TEST_F(RecordCommandTest, NextWithAnotherFieldContinuesFromTheCurrentRecord) {
    ASSERT_EQ(Call({CommandFindByValue, "'n042'", Calculation, "NAME"}), 0);
    EXPECT_EQ(Order(), "n042");
    // A new selection by quantity, continued from order 42.
    ASSERT_EQ(Call({CommandNextRecord, "", Calculation, "QTY"}), 0);
    // Each order's quantity equals its number, so the record after quantity 42 is order 43.
    EXPECT_EQ(Order(), "n043");
    // Without a field the command goes on in the selection by quantity made just above, one step
    // back.
    ASSERT_EQ(Call({CommandPreviousRecord}), 0);
    EXPECT_EQ(Order(), "n042");
}

TEST_F(RecordCommandTest, PreviousWithoutACurrentRecordAnswers22AndNoMainFileAnswers8138) {
    // SetUp cleared the buffers, so there is no order to step back from.
    EXPECT_EQ(StepMainFileSelectionFor(CommandPreviousRecord), DataNotFound);
    // Through the handler the 22 is reported: the flag is cleared.
    RunState().commandFlag = 1;
    // The flag was set to 1 beforehand, so the 0 below can only come from this call.
    EXPECT_EQ(Call({CommandPreviousRecord, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Flag(), 0);

    VariableReference none;
    none.Init();
    // An empty reference takes the main file away. Each of the three commands must then give the
    // error by itself, whether it reads, prepares or deletes.
    RunState().SetCurrentRecordReference(none);
    for (uint16_t command : {CommandFirstRecord, CommandPrepareEdit, CommandDelete})
        EXPECT_EQ(Call({command}), ErrorNoMainFile) << command;
}

TEST_F(RecordCommandTest, FindByIndexExactOnlyWithOptionOne) {
    // Without a field there is no index to search, and the command fails before any value matters.
    EXPECT_EQ(Call({CommandFindByIndex}), ErrorNoIndexField);
    // "n0505" sorts after "n050", which it extends, and before "n051", whose fourth character is
    // higher. The next key upwards is therefore "n051".
    ASSERT_EQ(Call({CommandFindByIndex, "'n0505'", Calculation, "NAME"}), 0);
    EXPECT_EQ(Flag(), 1); // the nearest key, n051
    EXPECT_EQ(Order(), "n051");
    ASSERT_EQ(Call({CommandFindByIndex, "'n0505'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 0);
    // The failed exact search empties the buffer; "n051" from the search before does not stay
    // behind as if it had been found.
    EXPECT_EQ(Order(), "");
    ASSERT_EQ(Call({CommandFindByIndex, "'n021'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Order(), "n021");
}

TEST_F(RecordCommandTest, NextInAReversalBlockRestoresMainAndConnectedRecords) {
    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandLoadConnected}), 0);
    // Order 10 is even, so its customer is "c2". The next order has the other customer, so a
    // missed restore of either record would show.
    ASSERT_EQ(Customer(), "c2");
    // The method steps on and loads the next order's customer.
    Store(1, {{CommandBeginReversal},
              {CommandNextRecord, "", Calculation, "NAME"},
              {CommandLoadConnected},
              {NoteCommand, "1"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    // The method has ended, but its changes still stand: the reversal waits until the queue is
    // emptied.
    EXPECT_EQ(Order(), "n011");
    EXPECT_EQ(Customer(), "c1");
    // Emptying the queue undoes the block. Both the main record and the connected one return to
    // what they were before the method ran.
    m_queue.DeleteAll();
    EXPECT_EQ(Order(), "n010");
    EXPECT_EQ(Customer(), "c2");
}

TEST_F(RecordCommandTest, PrepareAndUpdateWriteANewRecord) {
    for (uint16_t prepare : {CommandPrepareInsert, CommandPrepareInsertKeeping}) {
        // Both rounds start from order 1. The second kind of preparation keeps its values, which
        // explains the quantity 1 checked after the loop.
        ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME"}), 0);
        ASSERT_EQ(Call({prepare}), 0);
        // The name is set after the preparation, because it belongs to the new record and not to
        // the order loaded before.
        SetText(OrdersClass, OrderName, prepare == CommandPrepareInsert ? "new1" : "new2");
        ASSERT_EQ(Call({CommandUpdate}), 0);
        EXPECT_EQ(Flag(), 1);
        // Option 1 asks for the exact key. Without it a neighbouring key could set the flag
        // although the new record was missing.
        ASSERT_EQ(Call({CommandFindByIndex,
                        prepare == CommandPrepareInsert ? "'new1'" : "'new2'",
                        Calculation,
                        "NAME",
                        {1}}),
                  0);
        EXPECT_EQ(Flag(), 1);
    }
    // Keeping the values, the new record has the first order's quantity.
    EXPECT_EQ(FieldText(OrdersClass, OrderQuantity), "1");
    // An edit of the current record.
    ASSERT_EQ(Call({CommandPrepareEdit}), 0);
    // The record being edited is "new2", left current by the last search of the loop.
    SetText(OrdersClass, OrderCity, "Chur");
    ASSERT_EQ(Call({CommandUpdate}), 0);
    // The update above used up the preparation, so the second update further down has no session
    // to write and answers with an error.
    ASSERT_EQ(Call({CommandFindByIndex, "'new2'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(FieldText(OrdersClass, OrderCity), "Chur");
    // No update without a preparation.
    EXPECT_EQ(Call({CommandUpdate}), ErrorNoActiveSession);
}

TEST_F(RecordCommandTest, UpdateIfFlagWithTheFlagFalseDoesNotCommit) {
    ASSERT_EQ(Call({CommandPrepareInsert}), 0);
    SetText(OrdersClass, OrderName, "never");
    RunState().commandFlag = 0;
    ASSERT_EQ(Call({CommandUpdateIfFlag}), 0);
    // The command returns 0 although nothing is written, so the test also checks that the prepared
    // insert was given up and holds neither an update nor a lock.
    EXPECT_FALSE(CurrentDataSession()->IsUpdating() || CurrentDataSession()->IsLocking());
    ASSERT_EQ(Call({CommandFindByIndex, "'never'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 0);
    // With the flag true it writes.
    ASSERT_EQ(Call({CommandPrepareInsert}), 0);
    SetText(OrdersClass, OrderName, "always");
    // The flag is set directly before the command, since it alone decides between writing and
    // giving up.
    RunState().commandFlag = 1;
    ASSERT_EQ(Call({CommandUpdateIfFlag}), 0);
    ASSERT_EQ(Call({CommandFindByIndex, "'always'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 1);
}

TEST_F(RecordCommandTest, DeleteAskingNoKeepsTheRecordYesDeletesIt) {
    std::vector<int32_t> asked;
    bool answer = false;
    // The responder stands in for the message box: it notes the number of each question and
    // returns the current value of answer, which the test changes between the two deletions.
    SetMessageBoxResponder([&](int32_t number, const CountedString&) {
        asked.push_back(number);
        return answer;
    });
    ASSERT_EQ(Call({CommandFindByValue, "'n007'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandDeleteAsking}), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_EQ(asked, (std::vector<int32_t>{8201}));
    // After a "no" the session must be back at rest, or the record would stay held for a deletion
    // that never comes.
    EXPECT_FALSE(CurrentDataSession()->IsUpdating() || CurrentDataSession()->IsLocking());
    // This search proves that the record is still there and also makes it current again for the
    // second deletion.
    ASSERT_EQ(Call({CommandFindByIndex, "'n007'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 1);

    answer = true;
    ASSERT_EQ(Call({CommandDeleteAsking}), 0);
    EXPECT_EQ(Flag(), 1);
    ASSERT_EQ(Call({CommandFindByIndex, "'n007'", Calculation, "NAME", {1}}), 0);
    EXPECT_EQ(Flag(), 0);
    // 101 asks nothing.
    ASSERT_EQ(Call({CommandFindByValue, "'n008'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandDelete}), 0);
    // The two questions are those of the two asking deletions; the plain deletion added none.
    EXPECT_EQ(asked.size(), 2u);
    // The responder refers to local variables of this test, so it is taken out before they go.
    SetMessageBoxResponder(nullptr);
}

TEST_F(RecordCommandTest, ClearingBuffers) {
    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandLoadConnected}), 0);
    ASSERT_EQ(Call({CommandClearMainFile}), 0);
    EXPECT_EQ(Order(), "");
    // Only the main file's buffer is emptied; the customer of order 10 stays loaded.
    EXPECT_EQ(Customer(), "c2");
    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandClearMainAndConnected}), 0);
    // The joined text is empty only if both buffers are.
    EXPECT_EQ(Order() + Customer(), "");

    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandLoadConnected}), 0);
    // The names are worked through from the left, and an unknown one does not undo the work before
    // it. Customers is already cleared when "Nowhere" gives the error, and the main file, which is
    // not named, keeps order 10.
    EXPECT_EQ(Call({CommandClearNamedFiles, "'Customers,Nowhere'"}), ErrorClearClassNotFound);
    EXPECT_EQ(Customer(), "");
    EXPECT_EQ(Order(), "n010");
    // Every file class of the running library, but one not available.
    ASSERT_EQ(Call({CommandLoadConnected}), 0);
    ASSERT_EQ(Call({CommandFileClassModeFor(StorageModeUnavailable), "'Customers'"}), 0);
    ASSERT_EQ(Call({CommandClearAllFiles}), 0);
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(Call({CommandLoadConnected, "'Nowhere'"}), ErrorConnectedClassNotFound);
}

// The idle after the main record was loaded or cleared has the window
// instances apply their mode again (buttons that wait for a record wake);
// an idle that finds the record as before leaves them.
TEST_F(RecordCommandTest, AnIdleAfterTheRecordLoadsOrGoesHasTheWindowsApplyTheirMode) {
    // The applier below is a lambda without captures, so it can reach a local counter only if that
    // is static. A static keeps its value between runs of the test, hence the separate reset.
    static int applied;
    applied = 0;
    RunModeApplier previous = SetRunModeApplier([] { ++applied; });
    // Sends one idle event and returns how often the applier ran during it. The counter goes back
    // to 0 each time, so every result stands for a single idle.
    auto idle = [] {
        bool handled = false;
        RunState().ProcessQueuedEvent(RunEventIdle, handled);
        int count = applied;
        applied = 0;
        return count;
    };
    // The first idle takes in the state that SetUp left, so its count is not checked; the
    // comparisons start from there.
    idle();
    EXPECT_EQ(idle(), 0) << "nothing changed";
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(idle(), 1) << "a record came";
    ASSERT_EQ(Call({CommandNextRecord, "", Calculation, "NAME"}), 0);
    // What counts is whether a record is loaded, not which one: going from "n001" to "n002"
    // changes nothing for the windows.
    EXPECT_EQ(idle(), 0) << "another record, still one loaded";
    ASSERT_EQ(Call({CommandClearMainFile}), 0);
    EXPECT_EQ(idle(), 1) << "the record went";
    // The applier found at the start is put back, so that later tests do not run this one.
    SetRunModeApplier(previous);
}

// The variables just outside the range, J before it and U after it, hold values as well, so a
// range that reaches one too far at either end shows.
TEST_F(RecordCommandTest, ClearRangeClearsExactlyTheFieldsOfTheRange) {
    // The library variables I, J, N, S, T, U: 3 to 5 are N, S and T.
    for (const char* name : {"I", "J", "N", "S"})
        SetNumber(name, 7);
    for (const char* name : {"T", "U"}) {
        VariableReference reference = Reference(name);
        FullValueCell text;
        text.SetData(TypeCharacter, "t", 1, 0);
        SetVariableValue(reference, text, false);
        reference.Clear();
    }
    EditableCommandLine line;
    Build({CommandClearRange, "", Calculation, "N"}, line);
    VariableReference last = Reference("T");
    // The end of the range is a second reference, set on the built line by hand. The test
    // therefore calls the handler itself instead of using Call.
    line.SetSecondReference(Scope(), last);
    last.Clear();
    ASSERT_EQ(CommandTable::Instance().HandlerOf(CommandClearRange)(line, Scope()), 0);
    EXPECT_EQ(Value("I") + Value("J") + "|" + Value("N") + Value("S") + Value("T") + "|" + Value("U"),
              "77|00|t");
}

} // namespace
} // namespace record_commands_test

namespace record_commands_test {
namespace {

TEST_F(RecordCommandTest, EnterDataWithoutAWindowInFront) {
    // The fixture opens no window, so the command stops with an error instead of waiting for
    // input.
    EXPECT_EQ(Call({CommandEnterData}), ErrorNoFrontWindow);
}

TEST_F(RecordCommandTest, SqlStatementWithoutTheSqlLayerIsAnError) {
    // Setting the flag first shows that the failing statement clears it, besides returning the
    // error.
    RunState().commandFlag = 1;
    EXPECT_EQ(Call({CommandSqlStatement, "'select 1'"}), ErrorNoSqlSession);
    EXPECT_EQ(Flag(), 0);
}

} // namespace
} // namespace record_commands_test
