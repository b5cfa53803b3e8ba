// The list box field bound to a list variable of 10,000 lines: each line
// shows the field's line calculation evaluated with that line in scope, the
// type-ahead search finds a line by its calculated text, a click makes the
// window re-display the list-line fields that follow, and the window's mode
// disables the list in the record-navigation and import waits.
#include <gtest/gtest.h>

#include "core/host/action_result.h"
#include "fields/list_fields.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_events.h"
#include "tests/fields/field_test_window.h"
#include "tests/support/field_records_fixture.h"

namespace {

using namespace field_records;
using field_test::TestFieldWindow;

class ListFieldsDataTest : public FieldRecordsTest {
protected:
    void SetUp() override {
        FieldRecordsTest::SetUp();
        if (HasFatalFailure())
            return;
        FillList(RecordCount, LineName);
        window = new TestFieldWindow();
        native = new NativeWindow(window, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        list = new ListBoxField(1001, window, Rect::Make(10, 10, 210, 110));
        list->SetDataName(Variable("L"));
        list->SetClassAddress(LibraryScope());
        Compiled line = Compile(1, "con('<';T;'>')");
        ASSERT_EQ(line.error, 0);
        list->SetLineCalculation(1, line.bytes.data(), static_cast<int32_t>(line.bytes.size()));
        window->Realise();
        m_display.Pump();
    }
    std::string LineText(int32_t line) {
        String255 text;
        list->GetLineText(line, text);
        return Text(text);
    }

    TestFieldWindow* window = nullptr;
    NativeWindow* native = nullptr;
    ListBoxField* list = nullptr;
};

TEST_F(ListFieldsDataTest, EachLineShowsTheCalculationOnThatLine) {
    EXPECT_EQ(list->LineCount(), RecordCount);
    EXPECT_FALSE(list->OwnsLines());
    for (int32_t line : {1, 2, 5000, RecordCount})
        EXPECT_EQ(LineText(line), "<" + LineName(line) + ">");
    // Evaluating a line leaves the list's current line as it was.
    ListHandle variable(&list->Binding().DataName());
    EXPECT_EQ(variable.CurrentLine(), 0);
}

TEST_F(ListFieldsDataTest, TypeAheadFindsALineByItsCalculatedText) {
    String255 first("<NAME0999");
    String255 second("8");
    const CountedString* parts[] = {&first, &second};
    ActionResult result;
    ASSERT_TRUE(list->FindByTyping(parts, 2, false, false, result));
    EXPECT_EQ(list->CurrentLine(), 9998);
    auto* event = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->SubType(), FieldEventClick);
    // Backward from the current line the next match lies before it.
    ActionResult again;
    String255 any("<NAME0");
    const CountedString* anyParts[] = {&any};
    ASSERT_TRUE(list->FindByTyping(anyParts, 1, true, true, again));
    EXPECT_EQ(list->CurrentLine(), 9997);
}

TEST_F(ListFieldsDataTest, AClickReDisplaysTheListLineFieldsThatFollow) {
    auto click = NewFieldEvent22(list, FieldEventClick);
    ActionResult result;
    list->HandleEvent(*click, result);
    ASSERT_EQ(window->refreshedAfter.size(), 1u);
    EXPECT_EQ(window->refreshedAfter[0], list);
    // A double click is no click.
    auto twice = NewFieldEvent22(list, FieldEventDoubleClick);
    ActionResult other;
    list->HandleEvent(*twice, other);
    EXPECT_EQ(window->refreshedAfter.size(), 1u);
}

TEST_F(ListFieldsDataTest, TheListIsDisabledInTheWaitModes) {
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        SCOPED_TRACE(mode);
        window->mode = mode;
        list->ApplyStoredState();
        EXPECT_EQ(list->IsDisabled(), mode == WindowModeRecordWait || mode == WindowModeImportExportWait);
    }
}

TEST_F(ListFieldsDataTest, LinesGivenByTextReplaceTheVariablesLinesUntilTakenAgain) {
    list->SetLinesFromText(String255("Anna+Bert"));
    EXPECT_EQ(list->LineCount(), 2);
    EXPECT_TRUE(list->OwnsLines());
    // Unbound, the field shows its own lines' texts.
    VariableReference none;
    none.Init();
    list->SetDataName(none);
    EXPECT_EQ(LineText(2), "Bert");
    // The variable's list still has all its lines.
    VariableReference l = Variable("L");
    ListHandle held(&l);
    EXPECT_EQ(held.LineCount(), RecordCount);
}

TEST_F(ListFieldsDataTest, APopupListShowsTheVariablesLinesThroughItsCalculation) {
    auto* popup = new PopupListField(1002, window, Rect::Make(220, 10, 380, 30));
    popup->SetDataName(Variable("L"));
    popup->SetClassAddress(LibraryScope());
    Compiled line = Compile(1, "con('<';T;'>')");
    ASSERT_EQ(line.error, 0);
    popup->SetLineCalculation(1, line.bytes.data(), static_cast<int32_t>(line.bytes.size()));
    EXPECT_EQ(popup->GetList().LineCount(), RecordCount);
    String255 text;
    popup->GetLineText(7777, text);
    EXPECT_EQ(Text(text), "<" + LineName(7777) + ">");
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        window->mode = mode;
        popup->ApplyStoredState();
        EXPECT_EQ(popup->IsDisabled(), mode >= WindowModeRecordWait) << mode;
    }
}

} // namespace
