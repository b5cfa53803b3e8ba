// The deferred method call: a menu line's method started at the front of
// the event queue, or opened for editing with Shift; its help line on the
// help bar; and whether it is one built-in command.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/key_code.h"
#include "method/command_numbers.h"
#include "shell/app/application_record.h"
#include "shell/native_windows/deferred_context_action.h"
#include "shell/native_windows/help_bar.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/support/command_state_source.h"

namespace {

using namespace method_lines_test;

constexpr int16_t CallList = 4;

Line Note(const std::string& calculation) {
    return {NoteCommand, calculation};
}
Line Call(const std::string& designator) {
    return {CommandCall, designator, CallList};
}

struct EditRequest {
    ClassAddress classAddress;
    int16_t operation = 0;
    int32_t value = 0;
    int32_t count = 0;
};
EditRequest& Edits() {
    static EditRequest request;
    return request;
}
int16_t RecordEdit(const ClassAddress& classAddress, int16_t operation, int32_t value) {
    Edits().classAddress = classAddress;
    Edits().operation = operation;
    Edits().value = value;
    ++Edits().count;
    return 0;
}

CommandState Greyed(int32_t) {
    return CommandState::Disabled;
}

class DeferredCallTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        // The built-in commands are called without a library.
        SetCommandStateSource(AllAvailable);
        Edits() = EditRequest();
    }
    void TearDown() override {
        SetClassManagementEntry(nullptr);
        SetCommandStateSource(nullptr);
        MethodLinesTest::TearDown();
    }
    std::unique_ptr<DeferredContextAction> Action(int16_t method, uint32_t keyCode = 0) {
        auto action =
            std::make_unique<DeferredContextAction>(ClassAddress{TestLibrary(), MethodClass}, method);
        action->SetKeyCode(keyCode);
        return action;
    }
    // Runs the action as the action queue does: it is released after its run.
    void RunQueued(std::unique_ptr<DeferredContextAction> action) {
        ActionQueue queue;
        queue.PushFront(std::move(action));
        EXPECT_TRUE(queue.RunReady());
        EXPECT_TRUE(queue.IsEmpty());
    }
    // The method of the context at the head of the event queue; -1 when none.
    int32_t QueuedMethod() {
        auto* context = dynamic_cast<ExecutionContext*>(m_queue.Front());
        return context != nullptr ? context->MethodNumber() : -1;
    }
    static uint32_t Shift(uint8_t keyNumber = 0) {
        KeyCode key{};
        if (keyNumber != 0)
            MakeSpecialKeyCode(key, keyNumber, true, false, false);
        else
            key.code = KeyShiftBit;
        return key.code;
    }
};

TEST_F(DeferredCallTest, ThePlainGestureStartsTheMethodAtTheFrontOfTheEventQueue) {
    Store(2, {Note("'two'")});
    m_queue.ActionQueue::PushFront(std::make_unique<BareAction>());
    RunQueued(Action(2));
    EXPECT_EQ(QueuedMethod(), 2);
    EXPECT_EQ(m_queue.Count(), 2u); // what waited stays behind it
    EXPECT_EQ(Edits().count, 0);
}

TEST_F(DeferredCallTest, ShiftInTheDevelopmentEnvironmentOpensTheMethodInstead) {
    Store(2, {Note("'two'")});
    SetClassManagementEntry(RecordEdit);
    RunQueued(Action(2, Shift()));
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(Edits().count, 1);
    EXPECT_EQ(Edits().operation, ManageClassEditMethod);
    EXPECT_EQ(Edits().value, 2);
    EXPECT_EQ(Edits().classAddress.item, MethodClass);
    // No method named: the class opens at none.
    RunQueued(Action(-1, Shift()));
    EXPECT_EQ(Edits().value, -1);

    // Without the development environment the gesture does nothing at all.
    SetClassManagementEntry(nullptr);
    RunQueued(Action(2, Shift()));
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(Edits().count, 2);
}

TEST_F(DeferredCallTest, AFunctionKeyWithShiftRunsTheMethod) {
    Store(2, {Note("'two'")});
    SetClassManagementEntry(RecordEdit);
    RunQueued(Action(2, Shift(5))); // Shift+F5
    EXPECT_EQ(QueuedMethod(), 2);
    EXPECT_EQ(Edits().count, 0);
}

TEST_F(DeferredCallTest, CancelledOrOutOfRangeRunsNothing) {
    Store(2, {Note("'two'")});
    auto cancelled = Action(2);
    EXPECT_TRUE(cancelled->Cancel());
    RunQueued(std::move(cancelled));
    EXPECT_TRUE(m_queue.IsEmpty());
    RunQueued(Action(3)); // the class has methods 0 to 2
    EXPECT_TRUE(m_queue.IsEmpty());
    RunQueued(Action(-1));
    EXPECT_TRUE(m_queue.IsEmpty());
    RunQueued(std::make_unique<DeferredContextAction>(ClassAddress{}, 2)); // no class
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(DeferredCallTest, AMethodFlaggedToClearTheEventQueueEmptiesItFirst) {
    Store(static_cast<int16_t>(2 | MethodFlagClearsEventQueue), {Note("'two'")});
    m_queue.ActionQueue::PushFront(std::make_unique<BareAction>());
    m_queue.ActionQueue::PushFront(std::make_unique<BareAction>());
    RunQueued(Action(2));
    EXPECT_EQ(m_queue.Count(), 1u);
    EXPECT_EQ(QueuedMethod(), 2);
}

TEST_F(DeferredCallTest, TheCloneKeepsClassMethodKeyAndCancelledFlag) {
    auto action = Action(2, Shift());
    action->Cancel();
    std::unique_ptr<PendingAction> copy = action->Clone();
    auto* clone = dynamic_cast<DeferredContextAction*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Kind(), PendingActionDeferredCall);
    EXPECT_EQ(clone->MethodNumber(), 2);
    EXPECT_EQ(clone->KeyCodeValue(), Shift());
    EXPECT_TRUE(clone->IsCancelled());
    EXPECT_EQ(clone->GetClassAddress().item, MethodClass);
}

TEST_F(DeferredCallTest, AMethodOfOneBuiltInCommandIsThatCommandWhileItIsAvailable) {
    Store(1, {Call("11042")});
    Store(2, {Call("11042"), Note("'more'")});
    int32_t command = -1;
    EXPECT_TRUE(Action(1)->GetDirectCommand(command));
    EXPECT_EQ(command, 42);
    command = -1;
    EXPECT_FALSE(Action(2)->GetDirectCommand(command));
    EXPECT_EQ(command, -1);
    EXPECT_FALSE(Action(1, Shift())->GetDirectCommand(command)); // the editing gesture
    EXPECT_TRUE(Action(1, Shift(5))->GetDirectCommand(command));

    SetCommandStateSource(Greyed);
    command = -1;
    EXPECT_FALSE(Action(1)->GetDirectCommand(command));
    EXPECT_EQ(command, 0);
}

TEST_F(DeferredCallTest, TheMethodsHelpLineGoesToTheHelpBar) {
    Store(1, {{CommandMatchLine, "'Prints the orders'"}, Note("'one'")});
    Store(2, {Note("'two'")});
    setenv("ZERVA_DISPLAY", "headless", 1); // the bar measures its font on the screen
    int16_t status = 0;
    ApplicationRecord record(&status);
    record.m_helpBar = std::make_unique<HelpBar>();
    HelpBar* bar = record.m_helpBar.get();
    Action(1)->ShowHelp(0, 0, 0);
    EXPECT_EQ(bar->ShownText(), "Prints the orders");
    EXPECT_EQ(bar->ShownKind(), HelpReferenceMethod);
    // A method without a help line clears the bar.
    Action(2)->ShowHelp(0, 0, 0);
    EXPECT_EQ(bar->ShownText(), "");
    record.m_helpBar.reset();
}

} // namespace
