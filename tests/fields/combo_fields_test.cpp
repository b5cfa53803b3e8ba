// The combo box fields over a list variable of 10,000 lines: the entry part
// shows the text of the list's current line through the line calculation,
// a choice in the list sets the variable's current line, lines given by
// text stop the list from following the variable, the drop-down line count
// and the window's mode rules; a pop-up combo's choice from the drop-down
// area sets the variable too; the entry combo box shows its own variable
// and refuses an input mask on a numeric one.
#include <gtest/gtest.h>

#include "core/host/action_result.h"
#include "fields/combo_fields.h"
#include "fields/combo_parts.h"
#include "fields/drop_down_area.h"
#include "fields/entry_field.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_services.h"
#include "tests/fields/field_test_window.h"
#include "tests/support/field_records_fixture.h"

namespace {

using namespace field_records;
using field_test::TestFieldWindow;

// Drives two combo box fields that share one list variable, L, inside a test window built anew for
// each test. The first combo is bound to L itself, while the second takes its lines from L but
// shows the variable T. A test changes one side (the variable, the list part, the window's mode or
// the focus), makes the call that carries the change across, and reads the other side back.
// OnDataChanged brings the variable into the control, and CopyChoice or an event on the list part
// takes a choice back to the variable.
class ComboFieldsTest : public FieldRecordsTest {
protected:
    void SetUp() override {
        FieldRecordsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before anything is built on the records.
        if (HasFatalFailure())
            return;
        FillList(RecordCount, LineName);
        window = new TestFieldWindow();
        native = new NativeWindow(window, Rect::Make(20, 20, 420, 300), native_test::DocumentKind, true);
        combo = new ComboBoxField(1001, window, Rect::Make(10, 10, 170, 30));
        combo->Binding().SetDataName(Variable("L"));
        combo->SetClassAddress(LibraryScope());
        combo->SetLineCalculationText(String255("con(T;'!')"));
        entryCombo = new EntryComboBoxField(1002, window, Rect::Make(10, 60, 170, 80));
        entryCombo->SetListReference(Variable("L"));
        entryCombo->Binding().SetDataName(Variable("T"));
        entryCombo->SetClassAddress(LibraryScope());
        // With T alone a line's text comes out unchanged, so this combo shows LineName(17) without
        // a mark.
        entryCombo->SetLineCalculationText(String255("T"));
        window->Realise();
        m_display.Pump();
    }
    // Builds its handle from the variable L at each call, so a test checks the variable itself and
    // not the list part of a combo.
    ListHandle List() {
        VariableReference l = Variable("L");
        return ListHandle(&l);
    }
    static std::string EntryText(ComboControl* control) {
        String255 text;
        control->EntryPart()->GetText(text);
        return Text(text);
    }

    TestFieldWindow* window = nullptr;
    NativeWindow* native = nullptr;
    ComboBoxField* combo = nullptr;
    EntryComboBoxField* entryCombo = nullptr;
};

TEST_F(ComboFieldsTest, TheEntryShowsTheListsCurrentLineThroughTheCalculation) {
    // Only the variable changes here; the combo is told by the OnDataChanged that follows.
    List().SetCurrentLine(9876);
    combo->OnDataChanged(true);
    EXPECT_EQ(combo->ListPart()->LineCount(), RecordCount);
    EXPECT_EQ(EntryText(combo), LineName(9876) + "!");
    EXPECT_EQ(combo->LineShown(), 9876);
    int32_t line = 0;
    String255 text;
    ASSERT_TRUE(combo->GetSelectedLine(line, text));
    EXPECT_EQ(line, 9876);
    EXPECT_EQ(Text(text), LineName(9876) + "!");
}

TEST_F(ComboFieldsTest, AChoiceInTheListSetsTheVariablesCurrentLine) {
    combo->OnDataChanged(true);
    combo->SetDropped(true);
    // Moves the current line of the list part alone. CopyChoice then passes 4321 on to the
    // variable and the entry, while the list is still dropped.
    combo->ListPart()->ScrollToLine(4321, false, true);
    combo->CopyChoice(true);
    combo->SetDropped(false);
    EXPECT_EQ(List().CurrentLine(), 4321);
    EXPECT_EQ(EntryText(combo), LineName(4321) + "!");
}

// A combo in pop-up mode drops its list into the drop-down area: the
// list's choice, raised in the area's window, reaches the combo, sets the
// variable's current line and gives the list back to the combo.
TEST_F(ComboFieldsTest, AChoiceInAPopUpComboSetsTheVariablesCurrentLine) {
    auto* popUp = new ComboBoxField(1003, window, Rect::Make(10, 110, 170, 130), ComboEntryPopUp);
    popUp->Binding().SetDataName(Variable("L"));
    popUp->SetClassAddress(LibraryScope());
    popUp->SetLineCalculationText(String255("con(T;'!')"));
    window->Realise();
    popUp->OnDataChanged(true);
    // The second pass drops the same list again, which works only if the first pass gave it back
    // to the combo.
    for (int32_t line : {4321, 9999}) {
        SCOPED_TRACE(line);
        popUp->SetDropped(true);
        // The pointer is kept across the closing below, because the same part is expected to move
        // to the area and back rather than be replaced.
        ComboListPart* list = popUp->ListPart();
        ASSERT_EQ(TheDropDownArea().ShownPart(), list);
        ASSERT_NE(list->m_parent, popUp);
        EXPECT_EQ(list->LineCount(), RecordCount);
        list->ScrollToLine(line, false, true);
        // The double click is aimed at the list part, whose parent is not the combo at this
        // moment, so the choice has to find its way back to the combo.
        std::unique_ptr<EventObject> choice = NewFieldEvent22WithValue(list, FieldEventDoubleClick, 0);
        ActionResult result;
        list->HandleEvent(*choice, result);
        // The combo answers the list's choice with its own click.
        auto* reported = dynamic_cast<EventObject*>(result.Action());
        // The cast yields null when the action is no event object, so the test must stop here
        // before reading the target.
        ASSERT_NE(reported, nullptr);
        EXPECT_EQ(reported->Target(), popUp);
        EXPECT_EQ(reported->SubType(), FieldEventClick);
        EXPECT_FALSE(popUp->IsDropped());
        EXPECT_EQ(List().CurrentLine(), line);
        EXPECT_EQ(EntryText(popUp), LineName(line) + "!");
        EXPECT_EQ(list->m_parent, popUp);
        EXPECT_EQ(TheDropDownArea().ShownPart(), nullptr);
        EXPECT_EQ(TheDropDownArea().Window(), nullptr);
    }
}

TEST_F(ComboFieldsTest, LinesGivenByTextStayUntilTheListIsTakenFromTheVariableAgain) {
    combo->SetLinesFromText(String255("Anna+Bert+Carl"));
    EXPECT_FALSE(combo->ListFromVariable());
    // The part was never given the variable: its lines show their texts.
    EXPECT_EQ(EntryText(combo), "Anna");
    // A refresh and a drop are both tried, since a combo that still followed the variable would
    // show RecordCount lines afterwards instead of 3.
    combo->OnDataChanged(true);
    combo->SetDropped(true);
    combo->SetDropped(false);
    EXPECT_EQ(combo->ListPart()->LineCount(), 3);
    combo->SelectLine(3);
    EXPECT_EQ(EntryText(combo), "Carl");
    // Starts at 0 so that the -1 expected below proves that the failing call writes its result
    // too.
    int32_t line = 0;
    String255 text;
    combo->ClearLines();
    EXPECT_TRUE(EntryText(combo).empty());
    EXPECT_FALSE(combo->GetSelectedLine(line, text));
    EXPECT_EQ(line, -1);
    EXPECT_TRUE(text.IsEmpty());
    // The variable's list was never touched.
    EXPECT_EQ(List().LineCount(), RecordCount);
}

TEST_F(ComboFieldsTest, TheDropDownLineCountIsOneToFiftyElseFive) {
    // The values sit on both sides of each limit: 1 and 50 are kept, 0 and 51 become 5. The first
    // pair is spelled out because it gives the braced list its element type.
    for (auto [given, taken] : {std::pair{1, 1}, {50, 50}, {12, 12}, {0, 5}, {51, 5}, {-3, 5}}) {
        combo->SetDropDownLines(given);
        EXPECT_EQ(combo->DropDownLines(), taken) << given;
    }
}

TEST_F(ComboFieldsTest, TheWindowModeDisablesTheCombos) {
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        SCOPED_TRACE(mode);
        window->mode = mode;
        combo->SetDropped(true);
        combo->ApplyStoredState();
        EXPECT_FALSE(combo->IsDropped());
        // The two combos follow different rules: WindowModeNone leaves this one enabled but
        // disables the entry combo, which works only in WindowModeEnterData.
        EXPECT_EQ(combo->IsDisabled(), mode == WindowModeRecordWait || mode == WindowModeImportExportWait);
        entryCombo->ApplyStoredState();
        EXPECT_EQ(entryCombo->IsDisabled(), mode != WindowModeEnterData);
    }
}

TEST_F(ComboFieldsTest, TheEntryPartLosesTheFocusWhileDisabledAndRegainsItWhenEnabled) {
    TextEditControl* entry = entryCombo->EntryPart();
    window->mode = WindowModeEnterData;
    entryCombo->ApplyStoredState();
    entryCombo->FocusPart(entry, true);
    ASSERT_EQ(entry->m_focused, 1);
    window->mode = WindowModeRecordWait;
    entryCombo->ApplyStoredState();
    ASSERT_TRUE(entryCombo->IsDisabled());
    EXPECT_EQ(entry->m_focused, 0);
    // The combo still names the entry as its focused part while m_focused is 0; that memory is
    // what lets enabling restore the focus.
    EXPECT_EQ(entryCombo->FocusedPart(), entry);
    window->mode = WindowModeEnterData;
    entryCombo->ApplyStoredState();
    ASSERT_FALSE(entryCombo->IsDisabled());
    EXPECT_EQ(entry->m_focused, 1);
    EXPECT_EQ(entryCombo->FocusedPart(), entry);
    // Not the current part: nothing is given the focus.
    entryCombo->FocusPart(entryCombo->DropButton(), true);
    entryCombo->ApplyStoredState();
    EXPECT_EQ(entry->m_focused, 0);
}

TEST_F(ComboFieldsTest, PendingTypingReachesTheEntryPart) {
    SetInteractionMode(1);
    SetText(Variable("N"), "1234.5");
    entryCombo->Binding().SetDataName(Variable("N"));
    entryCombo->ConfigureListPart();
    EntryField& entry = entryCombo->Entry();
    // This format turns 1234.5 into 1,234.50, so the formatted and the plain text are easy to tell
    // apart.
    entry.SetFieldDisplayFormat(String255("#,##0.00"), 0);
    SetFocusObject(entryCombo);
    entry.DisplayData(true, true);
    ASSERT_EQ(EntryText(entryCombo), "1,234.50");
    static_cast<VisualObject*>(entryCombo)->NotifyTyping();
    EXPECT_FALSE(entry.ShowsFormatted());
    // Six characters are enough: formatted text would begin with "1,234." instead. What follows
    // them is left open.
    EXPECT_EQ(EntryText(entryCombo).substr(0, 6), "1234.5");
    // Takes the combo out of the focus and sets the mode back to 0, undoing this test's own
    // settings.
    SetFocusObject(nullptr);
    SetInteractionMode(0);
}

TEST_F(ComboFieldsTest, AClickReDisplaysTheListLineFieldsThatFollow) {
    auto click = NewFieldEvent22(combo, FieldEventClick);
    ActionResult result;
    combo->HandleEvent(*click, result);
    // Exactly one refresh is expected, and the size must be sure before the element is read.
    ASSERT_EQ(window->refreshedAfter.size(), 1u);
    EXPECT_EQ(window->refreshedAfter[0], combo);
}

TEST_F(ComboFieldsTest, TheEntryComboShowsItsVariableOrElseTheListsLine) {
    SetText(Variable("T"), "typed");
    entryCombo->OnDataChanged(true);
    EXPECT_EQ(entryCombo->m_kindCode, ObjectKindComboEntry);
    EXPECT_EQ(EntryText(entryCombo), "typed");
    EXPECT_EQ(entryCombo->ListPart()->LineCount(), RecordCount);

    // An empty T makes the entry fall back to the current line of L.
    SetText(Variable("T"), "");
    List().SetCurrentLine(17);
    entryCombo->OnDataChanged(true);
    EXPECT_EQ(EntryText(entryCombo), LineName(17));
}

TEST_F(ComboFieldsTest, AnInputMaskIsRefusedOnANumericVariable) {
    EXPECT_TRUE(entryCombo->SetInputMask(String255("AAA"), false));
    EXPECT_TRUE(entryCombo->Entry().HasInputMask());
    // The same field accepted a mask while bound to T; the answer depends on the variable bound at
    // the time of the call.
    entryCombo->Binding().SetDataName(Variable("N"));
    EXPECT_FALSE(entryCombo->SetInputMask(String255("###"), false));
}

TEST_F(ComboFieldsTest, PlacingThePartsInAFrame) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD);
        auto* framed = new ComboBoxField(1003, window, Rect::Make(200, 10, 360, 30));
        // The places are read before PlaceParts moves the parts, so the checks compare shifts and
        // not fixed coordinates.
        Rect entry = framed->EntryPart()->m_requestedRect;
        Rect button = framed->DropButton()->m_requestedRect;
        framed->PlaceParts(threeD);
        Rect placedEntry = framed->EntryPart()->m_requestedRect;
        Rect placedButton = framed->DropButton()->m_requestedRect;
        EXPECT_EQ(placedEntry.left, entry.left + 2);
        EXPECT_EQ(placedEntry.top, entry.top + 2);
        EXPECT_EQ(placedEntry.right, entry.right - 2);
        EXPECT_EQ(placedEntry.bottom, entry.bottom - 2);
        EXPECT_FALSE(framed->EntryPart()->HasBorder());
        EXPECT_EQ(placedButton.top, button.top + 1);
        EXPECT_EQ(placedButton.right, button.right - 1);
        EXPECT_EQ(placedButton.bottom, button.bottom - 1);
        // The right edge moves in by 1 in both looks. A left shift of 1 therefore keeps the
        // button's width, and the 2 of the three-dimensional look makes it one pixel wider.
        EXPECT_EQ(placedButton.left, button.left - (threeD ? 2 : 1));
        // Each pass builds its own combo with the same ident and place, so this one goes before
        // the next is made.
        delete framed;
    }
}

} // namespace
