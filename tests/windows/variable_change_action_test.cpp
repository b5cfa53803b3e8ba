// A value poked into a variable from outside: the pending change posted as
// an action on the main queue, one a pass and in the order recorded, then
// stored with the fields that show the variable told, and nothing done for
// a change that was withdrawn. Each action holds its own value, so a copy
// that runs and an action deleted unrun each free only what they hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "shell/dde/dde_session.h"
#include "shell/dde/variable_change_action.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

class VariableChangeActionTest : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        m_previousLibrary = LibraryState().Current();
        if (!OpenLibraries::Contains(m_library)) {
            AppendOpenLibrary(m_library);
            m_linked = true;
        }
        SetCurrentLibrary(nullptr, m_library, false);
        OpenLibraryDdeSession(m_library);
        ASSERT_NE(CurrentPendingDdeAssignments(), nullptr);
        SetQueueEntry(QueueEntryMain, &m_actions);
        // Library variables V1 and V2, characters of 10.
        LibraryVariables(2);
    }
    void TearDown() override {
        m_actions.DeleteAll();
        SetQueueEntry(QueueEntryMain, nullptr);
        CloseAllWindows();
        m_display.Pump();
        CloseDdeSession(m_library);
        AssignmentIds::Clear();
        SetCurrentLibrary(nullptr, m_previousLibrary, false);
        if (m_linked)
            UnlinkOpenLibrary(m_library);
        WindowRunTest::TearDown();
    }
    VariableReference Variable(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library;
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    void Set(int16_t field, const std::string& text) {
        VariableReference reference = Variable(field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, false);
    }
    std::string Value(int16_t field) {
        VariableReference reference = Variable(field);
        FullValueCell cell;
        GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, cell, false);
        String255 text;
        cell.FormatText(text, false);
        return field_records::Text(text);
    }
    // A change of the variable to the text, recorded as the DDE server
    // records a poke.
    void Record(int16_t field, const std::string& text) {
        auto value = std::make_unique<FullValueCell>();
        value->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        ASSERT_TRUE(CurrentPendingDdeAssignments()->Add(Variable(field), 0, std::move(value),
                                                        String255(("V" + std::to_string(field)).c_str()), 0));
    }
    // A window of three entry fields showing V1, V2 and V1.
    WindowInstance* OpenWindow() {
        int32_t item = Create(m_library, "Shown", ClassTypeWindow);
        {
            WindowClassBuilder builder(m_library, item);
            const int16_t shown[] = {1, 2, 1};
            for (int16_t n = 0; n < 3; ++n) {
                builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 140, 20);
                builder.Variable(Variable(shown[n]));
            }
            builder.Iterator().Save(true);
        }
        ClassObjectIterator it(m_library, item, false);
        ClassDefinition::SetWindowRect(it, 40 | (60u << 16), 400 | (300u << 16));
        it.Save(true);
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        // What opening the window queued goes first.
        RunActions();
        return window;
    }
    void RunActions() {
        for (int turn = 0; turn < 20 && m_actions.RunReady(); ++turn) {
        }
    }
    static std::string Shown(WindowInstance& window, int n) {
        VisualObject* child = window.FirstChild();
        for (int i = 1; i < n && child != nullptr; ++i)
            child = window.NextChild(child);
        String255 text;
        child->GetText(text);
        return field_records::Text(text);
    }
    // The posted change: the action the event on the main queue wraps.
    VariableChangeAction* Posted(PendingAction* action) {
        auto* event = dynamic_cast<EventObject*>(action);
        if (event == nullptr || event->Type() != EventRelabelledMessage ||
            event->SubType() != EventWrappedAction)
            return nullptr;
        return dynamic_cast<VariableChangeAction*>(event->Wrapped());
    }

    ActionQueue m_actions;
    Library* m_previousLibrary = nullptr;
    bool m_linked = false;
};

TEST_F(VariableChangeActionTest, ChangesArePostedOneAPassInTheOrderRecordedAndStoredWhenTheyRun) {
    Record(1, "first");
    Record(2, "second");
    ASSERT_TRUE(PostNextVariableChange());
    ASSERT_EQ(m_actions.Count(), 1u);
    VariableChangeAction* posted = Posted(m_actions.Front());
    ASSERT_NE(posted, nullptr);
    String255 name;
    posted->GetName(name);
    EXPECT_EQ(field_records::Text(name), "V1");
    VariableReference variable;
    variable.Init();
    posted->GetVariable(variable);
    EXPECT_TRUE(variable.Equals(Variable(1), true));
    // Nothing is stored before the queue runs it.
    EXPECT_EQ(Value(1), "");
    EXPECT_EQ(CurrentPendingDdeAssignments()->Count(), 1u);
    ASSERT_TRUE(PostNextVariableChange());
    EXPECT_FALSE(PostNextVariableChange());
    EXPECT_TRUE(m_actions.RunReady());
    EXPECT_EQ(Value(1), "first");
    EXPECT_EQ(Value(2), "");
    EXPECT_TRUE(m_actions.RunReady());
    EXPECT_EQ(Value(2), "second");
    EXPECT_TRUE(m_actions.IsEmpty());
    EXPECT_EQ(AssignmentIds::Count(), 0u);
}

TEST_F(VariableChangeActionTest, EveryFieldShowingTheVariableShowsTheNewValueAndNoOther) {
    WindowInstance* window = OpenWindow();
    Set(2, "kept");
    Record(1, "changed");
    ASSERT_TRUE(PostNextVariableChange());
    // V2 changed behind the window's back; only V1's fields are told.
    EXPECT_TRUE(m_actions.RunReady());
    EXPECT_EQ(Value(1), "changed");
    EXPECT_EQ(Shown(*window, 1), "changed");
    EXPECT_EQ(Shown(*window, 2), "");
    EXPECT_EQ(Shown(*window, 3), "changed");
}

TEST_F(VariableChangeActionTest, AWithdrawnChangeLeavesTheVariableAndTheFields) {
    WindowInstance* window = OpenWindow();
    Set(1, "old");
    TellFieldsOfVariable(Variable(1));
    Record(1, "new");
    AssignmentIds::Release(CurrentPendingDdeAssignments()->First()->id);
    ASSERT_TRUE(PostNextVariableChange());
    EXPECT_TRUE(m_actions.RunReady());
    EXPECT_EQ(Value(1), "old");
    EXPECT_EQ(Shown(*window, 1), "old");
}

// A copy holds a value of its own: the original and its copy both run (the
// second finds the change applied and does nothing), and a copy deleted
// unrun frees its value.
TEST_F(VariableChangeActionTest, ACopyOwnsItsValueSoBothRunAndOneDeletedUnrunFreesItsOwn) {
    Record(1, "copied");
    std::unique_ptr<PendingDdeAssignment> change =
        CurrentPendingDdeAssignments()->RemoveFirst(CurrentPendingDdeAssignments()->First());
    auto action = std::make_unique<VariableChangeAction>(std::move(change));
    std::unique_ptr<PendingAction> copy = action->Clone();
    std::unique_ptr<PendingAction> unrun = action->Clone();
    auto* copied = dynamic_cast<VariableChangeAction*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->Change().value.get(), action->Change().value.get());
    EXPECT_EQ(copied->Change().id, action->Change().id);
    copy->Run();
    EXPECT_EQ(Value(1), "copied");
    Set(1, "later");
    action->Run();
    EXPECT_EQ(Value(1), "later");
    copy.reset();
    action.reset();
    unrun.reset();
    EXPECT_EQ(AssignmentIds::Count(), 0u);

    // A value too long to be held in the cell itself: the copy deleted
    // first takes only its own storage with it.
    Record(2, std::string(300, 'x') + "tail");
    auto longer = std::make_unique<VariableChangeAction>(
        CurrentPendingDdeAssignments()->RemoveFirst(CurrentPendingDdeAssignments()->First()));
    longer->Clone().reset();
    longer->Run();
    EXPECT_EQ(Value(2), std::string(10, 'x'));
}

} // namespace
