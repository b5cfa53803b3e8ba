// Handler lists and the commands that install and remove error handlers.
#include "method/run/handler_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/command_table.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "shell/app/application_record.h"
#include "shell/app/error_handler_commands.h"
#include "shell/app/program_message_box.h"
#include "shell/shell_errors.h"
#include "tests/data/data_management_fixture.h"

namespace {

// Two libraries, told apart by address only (never read).
int libraryA = 0, libraryB = 0;
Library* const A = reinterpret_cast<Library*>(&libraryA);
Library* const B = reinterpret_cast<Library*>(&libraryB);

// One record's range and library flag, the error and running library it is looked up with, and
// whether it should match. The record itself always belongs to library A.
struct FoundCase {
    const char* what;
    int32_t lowest, highest;
    bool allLibraries;
    int32_t error;
    Library* current;
    bool found;
};

TEST(HandlerListTest, AHandlerIsFoundByRangeAndLibrary) {
    // Both ends of a range belong to it. A highest of 0 with a lowest of 300 means error 300
    // alone, and 0 with 0 means every error. The library is checked separately: a record of A
    // answers an error in B only when it was added for all libraries.
    const FoundCase cases[] = {
        {"inside the range", 100, 200, false, 150, A, true},
        {"at its low end", 100, 200, false, 100, A, true},
        {"at its high end", 100, 200, false, 200, A, true},
        {"past its high end", 100, 200, false, 201, A, false},
        {"below its low end", 100, 200, false, 99, A, false},
        {"no range: every error", 0, 0, false, 7777, A, true},
        {"one number alone", 300, 0, false, 300, A, true},
        {"one number alone, another", 300, 0, false, 301, A, false},
        {"another library's error", 0, 0, false, 150, B, false},
        {"another library, for all libraries", 0, 0, true, 150, B, true},
    };
    for (const FoundCase& c : cases) {
        HandlerList list;
        ASSERT_TRUE(list.Add({A, 12}, 3, c.lowest, c.highest, c.allLibraries));
        HandlerReference reference;
        // Starting from -1 shows that a failed lookup sets the key to 0 instead of leaving it
        // untouched.
        int16_t key = -1;
        EXPECT_EQ(list.FindForError(c.error, c.current, reference, key), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(reference, (HandlerReference{A, 12})) << c.what;
            EXPECT_EQ(key, 3) << c.what;
        } else {
            EXPECT_TRUE(reference.IsNull()) << c.what;
            EXPECT_EQ(key, 0) << c.what;
        }
    }
}

TEST(HandlerListTest, TheSameHandlerTwiceLeavesOneRecordAndNewOnesGoFirst) {
    HandlerList list;
    EXPECT_TRUE(list.Add({A, 1}, 5, 100, 200, false));
    // An exact repeat still answers true, so a caller cannot tell from the answer whether a record
    // was added.
    EXPECT_TRUE(list.Add({A, 1}, 5, 100, 200, false));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Add({A, 1}, 5, 100, 300, false)); // another range is another record
    EXPECT_TRUE(list.Add({A, 2}, 6, 0, 0, false));
    EXPECT_EQ(list.Count(), 3);

    std::vector<int16_t> keys;
    HandlerReference reference;
    int16_t key = 0;
    int32_t position = 0;
    while (list.Next(reference, key, position))
        keys.push_back(key);
    // Key 6 was added last and comes first. The two 5s are the ranges 100 to 300 and 100 to 200 of
    // the same method.
    EXPECT_EQ(keys, (std::vector<int16_t>{6, 5, 5}));
    // The call that finds no further record also puts the position back to 0, so the same variable
    // can start another walk.
    EXPECT_EQ(position, 0);

    // Matching looks at the reference and key but not at the range, so one call removes both
    // records of method 1 and the count drops from 3 to 1.
    EXPECT_TRUE(list.RemoveMatching({A, 1}, 5));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.RemoveMatching({A, 1}, 5));
    EXPECT_TRUE(list.Contains({A, 2}, 6));
    EXPECT_TRUE(list.RemoveMatching({A, 2}, 6));
    EXPECT_EQ(list.First(), nullptr);
}

TEST(HandlerListTest, AHandlerChainGoesOnAfterTheRunningHandler) {
    HandlerList list;
    // New records go to the front, so the handlers are added in reverse: a search meets methods 1,
    // 2, 9 and 3 in that order.
    list.Add({A, 3}, 3, 0, 0, false);
    list.Add({B, 9}, 9, 0, 0, false);     // another library's: skipped
    list.Add({A, 2}, 2, 100, 120, false); // does not cover 150: skipped
    list.Add({A, 1}, 1, 100, 200, false);
    HandlerReference reference;
    int16_t key = 0;
    ASSERT_TRUE(list.FindForError(150, A, reference, key));
    EXPECT_EQ(key, 1);
    // The reference and key are input as well as output. They name the handler now running, the
    // search goes on behind its record, and the next match overwrites them.
    ASSERT_TRUE(list.FindNextForError(150, A, reference, key));
    EXPECT_EQ(reference, (HandlerReference{A, 3}));
    EXPECT_EQ(key, 3);
    // Method 3 is the last record, so the chain ends here and both outputs are cleared, just as
    // after a failed first lookup.
    EXPECT_FALSE(list.FindNextForError(150, A, reference, key));
    EXPECT_TRUE(reference.IsNull());
    EXPECT_EQ(key, 0);
    // A handler that is not listed starts no chain.
    reference = {A, 7};
    key = 7;
    EXPECT_FALSE(list.FindNextForError(150, A, reference, key));
}

TEST(HandlerListTest, RemovingALibrarysRecordsKeepsTheOthers) {
    HandlerList list;
    list.Add({A, 1}, 1, 0, 0, false);
    list.Add({B, 1}, 2, 0, 0, false);
    list.Add({A, 2}, 3, 0, 0, false);
    // The answer is the first record left after the removal. The records of A stood on both sides
    // of B's, so this covers unlinking at the front and at the end.
    HandlerRecord* first = list.Remove(A);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, 2);
    EXPECT_EQ(list.Count(), 1);
    // A null library matches every record, which empties the list and leaves no first record to
    // return. Other tests here use the same call to clear a list.
    EXPECT_EQ(list.Remove(static_cast<const Library*>(nullptr)), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(HandlerListTest, TheTextVariantGivesBackItsValueAndText) {
    HandlerList list;
    list.AddWithText({A, 1}, 4, 1500, String255("first"));
    list.AddWithText({A, 1}, 4, 1600, String255("second")); // the same method: one record
    list.AddWithText({A, 2}, 4, 1700, String255("third"));
    EXPECT_EQ(list.Count(), 2);
    int32_t value = 0;
    String255 text;
    // Taking removes the record as it reads it. The value is 1500 and not 1600 because the second
    // add for the same method and key left the first record unchanged.
    ASSERT_TRUE(list.TakeWithText({A, 1}, 4, value, text));
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(text.Compare(String255("first")), 0);
    EXPECT_FALSE(list.TakeWithText({A, 1}, 4, value, text));
    EXPECT_EQ(list.Count(), 1);
}

TEST(HandlerListTest, AFullListRefusesMoreRecords) {
    HandlerList list;
    // The numbers start at 1 so that method 0, tried below, is new to the list. A repeat of a
    // listed handler would be answered with true and would not test the limit.
    for (int32_t n = 1; n <= HandlerListLimit; ++n)
        ASSERT_TRUE(list.Add({A, n}, 1, 0, 0, false)) << n;
    EXPECT_EQ(list.Count(), HandlerListLimit);
    EXPECT_FALSE(list.Add({A, 0}, 1, 0, 0, false));
    EXPECT_FALSE(list.AddWithText({A, 0}, 1, 0, String255("x")));
    EXPECT_EQ(list.Count(), HandlerListLimit);

    // A snapshot of the full list cannot be restored in front of it.
    HandlerSnapshot* snapshot = list.Snapshot();
    ASSERT_NE(snapshot, nullptr);
    // The snapshot holds as many records as the full list, so the two cannot fit together. A
    // refused restore does not keep the present records: the list is empty afterwards.
    EXPECT_FALSE(HandlerList::Restore(*snapshot));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(HandlerList::Restore(*snapshot)); // into the emptied list it fits
    EXPECT_EQ(list.Count(), HandlerListLimit);
    // Restoring does not use up the snapshot, even when it succeeds, so whoever took it must
    // delete it.
    delete snapshot;
}

TEST(HandlerListTest, RestoreRegainsTheSnapshotsOrderInFront) {
    HandlerList list;
    list.Add({A, 1}, 1, 0, 0, false);
    list.Add({A, 2}, 2, 10, 20, true);
    HandlerSnapshot* snapshot = list.Snapshot();
    ASSERT_NE(snapshot, nullptr);
    // Emptying the list and adding method 3 makes the present content differ from the snapshot, so
    // the order after the restore shows where the old records go: 2 and 1 in front, 3 behind.
    list.Remove(static_cast<const Library*>(nullptr));
    list.Add({A, 3}, 3, 0, 0, false);
    ASSERT_TRUE(HandlerList::Restore(*snapshot));
    std::vector<int16_t> keys;
    HandlerReference reference;
    int16_t key = 0;
    int32_t position = 0;
    while (list.Next(reference, key, position))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int16_t>{2, 1, 3}));
    EXPECT_EQ(list.Count(), 3);
    // The range and the flag for all libraries must come back too, not just the order of the
    // handlers.
    EXPECT_EQ(list.First()->allLibraries, 1);
    EXPECT_EQ(list.First()->highest, 20);
    delete snapshot;
}

class HandlerCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The responder takes the place of the message box and records what would have been shown,
        // so a fatal error can be checked without anyone answering it.
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            shown.push_back(number);
            shownText.Copy(text);
            return false;
        });
    }
    // The responder holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxResponder(nullptr); }
    std::vector<int32_t> shown;
    String255 shownText;
};

TEST_F(HandlerCountTest, AWrongCountIsAFatalError) {
    HandlerList list;
    list.Add({A, 1}, 1, 0, 0, false);
    // The list holds one record but now claims two, which is the mismatch ClearChecked has to
    // detect.
    list.SetCountForCheck(2);
    RecoveryPoint recovery;
    // Run answers -1 when the fatal error cuts the call short and 0 when the call finishes
    // normally, as further down.
    EXPECT_EQ(recovery.Run([&] { list.ClearChecked(); }), -1);
    EXPECT_EQ(shown, std::vector<int32_t>{ErrorWrongHandlerCount});
    EXPECT_EQ(shownText.Compare(String255("Unregistered wrong number of handlers")), 0);
    // The records are gone and the count is 0 although the error was raised, so the list can be
    // used again at once.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);

    shown.clear();
    list.Add({A, 1}, 1, 0, 0, false);
    EXPECT_EQ(recovery.Run([&] { list.ClearChecked(); }), 0);
    EXPECT_TRUE(shown.empty());

    // Plain clearing frees every record, also those the count missed.
    list.Add({A, 1}, 1, 0, 0, false);
    list.Add({A, 2}, 1, 0, 0, false);
    // The count says one while two records are linked. A clearing that trusted the count would
    // leave a record behind.
    list.SetCountForCheck(1);
    list.Clear();
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

// ---- The error-handler commands over a fake running method ----

struct Reversal {
    HandlerReversalCallback callback;
    int32_t command;
    intptr_t value;
};

// Stands in for the running method: tests set its public fields before a command runs and read
// back what the command recorded. By default it installs method 40 of library A with key 7, gives
// no parameters and does not restore at its end.
class FakeSite : public ErrorHandlerCommandSite {
public:
    uint16_t Command() override { return command; }
    Library* RunningLibrary() override { return nullptr; }
    bool RestoresAtEnd() override { return restores; }
    int16_t AddReversalRecord(HandlerReversalCallback callback, int32_t commandNumber,
                              intptr_t value) override {
        // A set error is handed back before anything is stored, so the command sees a context that
        // could not take the record.
        if (reversalError != 0)
            return reversalError;
        reversals.push_back({callback, commandNumber, value});
        return 0;
    }
    int16_t ResolveClassNameParameter(HandlerReference& reference, int16_t& key) override {
        // An answer of 1 means found, and only then are the reference and key filled. 0 means not
        // found, and other values are errors that the command passes on.
        if (resolveAnswer == 1) {
            reference = method;
            key = methodKey;
        }
        return resolveAnswer;
    }
    bool TestOption(int16_t n) override { return n == AllLibrariesOption && allLibraries; }
    bool EvaluateParameter(int16_t n, int32_t type, ValueCell& out) override {
        // The size of parameters decides whether a parameter was given, for texts as well as
        // numbers. A test that passes a text must therefore also put a placeholder number at its
        // index, which can be only 0 or 1 because texts has two entries.
        if (n >= static_cast<int16_t>(parameters.size()))
            return false;
        if (type == TypeCharacter) {
            out.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(texts[n]), strlen(texts[n]),
                        SubtypeNotGiven);
        } else {
            out.SetInteger(parameters[n]);
        }
        return true;
    }
    void NoteHandlerRemoved() override { ++removedNotes; }

    // Runs the reversal records, newest first, as the context's end does.
    std::vector<int16_t> EndMethod() {
        std::vector<int16_t> answers;
        ItemAddress address;
        // Newest first matters because each record restores the state from before its own change.
        // Run the other way, an older state would be overwritten by a newer one.
        for (auto r = reversals.rbegin(); r != reversals.rend(); ++r)
            answers.push_back(r->callback(address, r->command, r->value, nullptr, 0));
        reversals.clear();
        return answers;
    }

    uint16_t command = CommandInstallErrorHandler;
    bool restores = false;
    int16_t reversalError = 0;
    int16_t resolveAnswer = 1;
    HandlerReference method{A, 40};
    int16_t methodKey = 7;
    bool allLibraries = false;
    std::vector<int32_t> parameters;
    const char* texts[2] = {"", ""};
    std::vector<Reversal> reversals;
    int32_t removedNotes = 0;
};

class ErrorHandlerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The commands work on one global list and one global flag, so both are reset before and
        // after each test to keep handlers from leaking into the next.
        GlobalErrorHandlerList().Remove(static_cast<const Library*>(nullptr));
        SetErrorHandlersRegistered(false);
    }
    void TearDown() override { SetUp(); }
    HandlerList& list = GlobalErrorHandlerList();
};

TEST_F(ErrorHandlerCommandsTest, InstallingRegistersTheNamedMethodForItsRange) {
    FakeSite site;
    // Parameter 0 is a placeholder, since the method comes from ResolveClassNameParameter. The
    // error numbers follow: 1 is the lowest and 2 the highest.
    site.parameters = {0, 100, 200};
    site.allLibraries = true;
    EXPECT_EQ(ExecuteErrorHandlerCommands(site), 0);
    EXPECT_TRUE(ErrorHandlersRegistered());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First()->lowest, 100);
    EXPECT_EQ(list.First()->highest, 200);
    EXPECT_EQ(list.First()->allLibraries, 1);
    EXPECT_EQ(list.First()->key, 7);
    EXPECT_TRUE(site.reversals.empty()); // the context keeps its changes

    // Without error numbers: every error.
    FakeSite every;
    every.methodKey = 8;
    EXPECT_EQ(ExecuteErrorHandlerCommands(every), 0);
    EXPECT_EQ(list.First()->lowest, 0);
    EXPECT_EQ(list.First()->highest, 0);

    // Removing: both go, the last one clears the registered flag.
    every.command = site.command = CommandRemoveErrorHandler;
    EXPECT_EQ(ExecuteErrorHandlerCommands(site), 0);
    // The handler of the other site is still listed, so the flag has to stay set until that one is
    // removed as well.
    EXPECT_TRUE(ErrorHandlersRegistered());
    EXPECT_EQ(ExecuteErrorHandlerCommands(every), 0);
    EXPECT_FALSE(ErrorHandlersRegistered());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(site.removedNotes + every.removedNotes, 2);
}

TEST_F(ErrorHandlerCommandsTest, AContextThatRestoresLeavesTheListAsItWas) {
    list.Add({B, 1}, 1, 0, 0, false);
    FakeSite site;
    site.restores = true;
    // Only a lowest number is given, so the handler is for error 300 alone.
    site.parameters = {0, 300};
    EXPECT_EQ(ExecuteErrorHandlerCommands(site), 0);
    EXPECT_EQ(list.Count(), 2);
    // One reversal record covers the install. It carries the command and a value from which the
    // callback rebuilds the list.
    ASSERT_EQ(site.reversals.size(), 1u);
    EXPECT_EQ(site.reversals[0].command, CommandInstallErrorHandler);
    // The callback answers 0 for success, and only the record of B that was there before the
    // install remains.
    EXPECT_EQ(site.EndMethod(), std::vector<int16_t>{0});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First()->reference, (HandlerReference{B, 1}));

    // A reversal whose list has gone answers out of memory.
    FakeSite other;
    other.restores = true;
    {
        // The list is destroyed at the end of this block while its snapshot lives on in the
        // reversal record, so the callback later meets a snapshot with nothing to restore into.
        HandlerList gone;
        FakeSite probe;
        (void)probe;
        HandlerSnapshot* snapshot = gone.Snapshot();
        ASSERT_NE(snapshot, nullptr);
        other.reversals.push_back(
            {RestoreHandlerListReversal, CommandInstallErrorHandler, reinterpret_cast<intptr_t>(snapshot)});
    }
    EXPECT_EQ(other.EndMethod(), std::vector<int16_t>{static_cast<int16_t>(ErrorOutOfMemory)});
}

struct AnswerCase {
    const char* what;
    uint16_t command;
    int16_t resolveAnswer;
    int16_t reversalError;
    bool restores;
    int16_t answer;
};

TEST_F(ErrorHandlerCommandsTest, TheCommandsAnswers) {
    // An install that fails must leave no handler behind, even when the method was found but the
    // reversal record was refused. Commands 481 to 483 answer with a command code for the caller
    // to act on and leave the list alone, and a number outside the group answers 0.
    const AnswerCase cases[] = {
        {"method not found", CommandInstallErrorHandler, 0, 0, false, ErrorHandlerMethodNotFound},
        {"resolving failed with its own error", CommandInstallErrorHandler, 8109, 0, false, 8109},
        {"no reversal record", CommandInstallErrorHandler, 1, ErrorReversalMemory, true, ErrorReversalMemory},
        {"remove, not found", CommandRemoveErrorHandler, 0, 0, false, ErrorHandlerMethodNotFound},
        {"481", CommandEndHandlerQuietly, 1, 0, false, CommandEndQuietly},
        {"482", CommandEndHandlerAsFatal, 1, 0, false, CommandEndAsFatal},
        {"483", CommandRetryHandledLine, 1, 0, false, CommandRetryFailedLine},
        {"another command", 470, 1, 0, false, 0},
    };
    for (const AnswerCase& c : cases) {
        FakeSite site;
        site.command = c.command;
        site.resolveAnswer = c.resolveAnswer;
        site.reversalError = c.reversalError;
        site.restores = c.restores;
        EXPECT_EQ(ExecuteErrorHandlerCommands(site), c.answer) << c.what;
        EXPECT_EQ(list.Count(), 0) << c.what;
    }
}

TEST_F(ErrorHandlerCommandsTest, AFullListGivesNotRegistered) {
    // The list is filled with handlers of library B, so the method of the site, which belongs to
    // A, cannot pass as a repeat of a listed one.
    for (int32_t n = 1; n <= HandlerListLimit; ++n)
        ASSERT_TRUE(list.Add({B, n}, 1, 0, 0, false));
    FakeSite site;
    EXPECT_EQ(ExecuteErrorHandlerCommands(site), ErrorHandlerNotRegistered);
    // The flag must not be set by a failed install, whatever else the list holds.
    EXPECT_FALSE(ErrorHandlersRegistered());
}

TEST_F(ErrorHandlerCommandsTest, TheCommandTableRunsThemOverADecodedLine) {
    for (uint16_t command : {468, 469, 480, 481, 482, 483})
        EXPECT_EQ(CommandTable::Instance().HandlerOf(command),
                  static_cast<CommandHandler>(ExecuteErrorHandlerCommands))
            << command;
    struct Case {
        uint16_t command;
        int16_t answer;
    } cases[] = {
        {CommandEndHandlerQuietly, CommandEndQuietly},
        {CommandEndHandlerAsFatal, CommandEndAsFatal},
        {CommandRetryHandledLine, CommandRetryFailedLine},
        // No resolver of method names is installed: no method is found.
        {CommandInstallErrorHandler, ErrorHandlerMethodNotFound},
    };
    for (const Case& c : cases) {
        EditableCommandLine line(c.command);
        // The default address names no running method, and these commands still have to give the
        // same answers as over the fake site.
        EXPECT_EQ(ExecuteErrorHandlerCommands(line, ItemAddress{}), c.answer) << c.command;
    }
    EXPECT_EQ(list.Count(), 0);
}

// The method a line names, as the method language's resolver will give it.
int16_t ResolveToMethod7(CommandLine&, const ItemAddress&, HandlerReference& reference, int16_t& key) {
    reference = {A, 40};
    key = 7;
    return 1;
}

TEST_F(ErrorHandlerCommandsTest, ARunningMethodThatRestoresLeavesTheListAsItWas) {
    // The resolver is shared by the whole program, so the test must clear it at the end. Otherwise
    // the test that expects no method to be found could fail, depending on the order of the tests.
    SetClassNameParameterResolver(ResolveToMethod7);
    list.Add({B, 1}, 1, 0, 0, false);
    auto context = std::make_unique<ExecutionContext>(A, 40, 3);
    // Recording is what makes the install undoable: with it on, the command leaves a reversal
    // record in the context that its address leads to.
    context->SetReversalRecording(true);
    EditableCommandLine line(CommandInstallErrorHandler);
    EXPECT_EQ(ExecuteErrorHandlerCommands(line, context->Address()), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Contains({A, 40}, 7));
    context->RunReversalRecords(); // the method's end
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Contains({A, 40}, 7));

    // Without restoring the handler stays.
    context->SetReversalRecording(false);
    EXPECT_EQ(ExecuteErrorHandlerCommands(line, context->Address()), 0);
    // With recording off, the install left nothing to reverse, so running the records again
    // changes nothing.
    context->RunReversalRecords();
    EXPECT_TRUE(list.Contains({A, 40}, 7));
    SetClassNameParameterResolver(nullptr);
}

class OfferErrorTest : public DataManagementTest {};

TEST_F(OfferErrorTest, OfferingAnErrorMakesItTheCurrentError) {
    FakeSite site;
    site.command = CommandOfferErrorToHandlers;
    // Parameter 0 is the error number and parameter 1 its text. The 0 here only marks the text as
    // given; its content comes from texts.
    site.parameters = {1500, 0};
    site.texts[1] = "the disk is full";
    // The answer is a command code and not an error: the command stores the number and text as the
    // current error and leaves offering it to the handlers to its caller.
    EXPECT_EQ(ExecuteErrorHandlerCommands(site), CommandOfferError);
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, 1500);
    EXPECT_EQ(text.Compare(String255("the disk is full")), 0);
}

} // namespace
