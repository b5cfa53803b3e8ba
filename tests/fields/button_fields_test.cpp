// The button fields bound to variables: what a click stores (only a changed
// value, the place in a radio group), what a re-display shows, the mode
// rules of each button class, the default and cancel slots of push buttons
// and their hiding, and the event code value of a push button's click.
#include <gtest/gtest.h>

#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/rows/record_definition.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"
#include "fields/button_fields.h"
#include "library/manage/open_libraries.h"
#include "shell/native_windows/event_object.h"
#include "tests/fields/field_data_fixture.h"
#include "tests/support/host_snapshot.h"

namespace {

using field_test::FieldDataTest;

Rect At(int16_t row) {
    // Rows are 30 apart and 24 high, so row 2 spans 70 to 94 and neighbours never overlap.
    return Rect::Make(10, 10 + row * 30, 150, 34 + row * 30);
}

// The click a control raises, delivered to its field.
void Click(VisualObject& field, int32_t type = EventField) {
    // Delivers only the notification and does not toggle anything. A test therefore calls
    // SetChecked first to put the field in the state a real click would have left, and a call
    // without it stands for a click with no change.
    EventObject event(type, 0, 0, &field, nullptr);
    event.SetSubType(FieldEventClick);
    ActionResult result;
    field.HandleEvent(event, result);
}

class FieldModesButtons : public FieldDataTest {
protected:
    template <class Field> Field* Bind(Field* field, int16_t variable) {
        // Returns the field with its own type, so a test can create and bind it in one expression.
        // Without a binding a check box or radio button has no variable to store into.
        field->Binding().SetDataName(Variable(variable));
        return field;
    }
};

TEST_F(FieldModesButtons, AThreeButtonRadioGroupStoresThePlaceAndShowsTheValue) {
    RadioButtonField* buttons[3];
    for (int16_t i = 0; i < 3; ++i)
        buttons[i] = Bind(new RadioButtonField(i + 1, window.get(), At(i)), 1);
    buttons[0]->SetGroupStart(true);
    // Starts at another value than the 2 expected below, so the click really has a change to
    // store.
    SetValue(1, 0);
    buttons[2]->SetChecked(true);
    Click(*buttons[2]);
    // Places count from 0 in the group, while idents count from 1: the button with ident 3 stores
    // 2.
    EXPECT_EQ(Value(1), 2);
    // One store asks for one refresh, although three buttons share the variable.
    ASSERT_EQ(window->refreshedAfter.size(), 1u);
    EXPECT_EQ(window->refreshedAfter[0], buttons[2]);

    // Changing the variable directly does not touch the buttons. Each one compares the value with
    // its own place when told of the change, so all three have to be told.
    SetValue(1, 0);
    for (RadioButtonField* button : buttons)
        button->OnDataChanged(true);
    EXPECT_TRUE(buttons[0]->IsChecked());
    EXPECT_FALSE(buttons[1]->IsChecked());
    EXPECT_FALSE(buttons[2]->IsChecked());
}

TEST_F(FieldModesButtons, AGroupStartBeginsANewGroupEvenNextToTheLast) {
    auto* first = Bind(new RadioButtonField(1, window.get(), At(0)), 1);
    auto* second = Bind(new RadioButtonField(2, window.get(), At(1)), 1);
    auto* other = Bind(new IconRadioButtonField(3, window.get(), At(2), 0), 2);
    auto* next = Bind(new IconRadioButtonField(4, window.get(), At(3), 0), 2);
    first->SetGroupStart(true);
    // This flag is what separates the groups. If the buttons ran on as one group, next would be at
    // place 3 instead of 1.
    other->SetGroupStart(true);
    SetValue(1, 0);
    // 7 is no place in a group of two, so the 1 read below can only come from the click.
    SetValue(2, 7);
    next->SetChecked(true);
    Click(*next);
    EXPECT_EQ(Value(2), 1);
    // The click in the second group must not write to the variable of the first.
    EXPECT_EQ(Value(1), 0);
    second->SetChecked(true);
    Click(*second);
    EXPECT_EQ(Value(1), 1);
    // The other group kept its checked button.
    EXPECT_TRUE(next->IsChecked());
}

TEST_F(FieldModesButtons, ACheckBoxStoresOnlyAChangedValue) {
    auto* box = Bind(new CheckBoxField(1, window.get(), At(0)), 3);
    auto* icon = Bind(new IconCheckBoxField(2, window.get(), At(1), 0), 4);
    // The two boxes start from opposite values, so the re-display is seen to give both states.
    SetValue(3, 1);
    SetValue(4, 0);
    box->OnDataChanged(true);
    icon->OnDataChanged(true);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_FALSE(icon->IsChecked());
    // The variable already holds what the box shows: nothing stored, nothing
    // refreshed.
    Click(*box);
    EXPECT_EQ(Value(3), 1);
    EXPECT_TRUE(window->refreshedAfter.empty());
    // Now the shown state and the variable differ, which is the condition for a store. The single
    // refresh counted below belongs to this click alone.
    icon->SetChecked(true);
    Click(*icon);
    EXPECT_EQ(Value(4), 1);
    EXPECT_EQ(window->refreshedAfter.size(), 1u);
    // A disabled box stores nothing.
    box->SetChecked(false);
    // The box shows 0 while the variable holds 1, so an enabled box would store here. Only the
    // disabled state holds it back.
    box->SetDisabled(true);
    Click(*box);
    EXPECT_EQ(Value(3), 1);
}

TEST_F(FieldModesButtons, EachButtonClassFollowsItsModeRule) {
    auto* box = Bind(new CheckBoxField(1, window.get(), At(0)), 1);
    auto* radio = Bind(new IconRadioButtonField(2, window.get(), At(1), 0), 2);
    auto* push = new PushButtonField(TextButtonPush, 3, window.get(), At(2));
    // The two push buttons get opposite flags, so their columns in the table differ in the first
    // two modes. In both waits they are disabled alike.
    push->SetActiveWhenNotEntering(true);
    SetDrawsGreyed(*push, true);
    auto* icon = new IconPushButtonField(ButtonModePush, 4, window.get(), At(3), 0);
    icon->SetActiveWhileEntering(true);
    SetDrawsGreyed(*icon, true);
    struct Expected {
        int16_t mode;
        // True stands for disabled. In WindowModeNone only push can be used, and while data is
        // entered only push cannot.
        bool box, radio, push, icon;
    };
    // Not indexed fields: mode 2 disables the check box and radio button.
    const Expected table[] = {{WindowModeNone, true, true, false, true},
                              {WindowModeEnterData, false, false, true, false},
                              {WindowModeRecordWait, true, true, true, true},
                              {WindowModeImportExportWait, true, true, true, true}};
    for (const Expected& e : table) {
        // The mode is set first because ApplyStoredState works out the disabled state from it;
        // changing the mode alone does not update the fields.
        window->mode = e.mode;
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (VisualObject* field : {static_cast<VisualObject*>(box), static_cast<VisualObject*>(radio),
                                    static_cast<VisualObject*>(push), static_cast<VisualObject*>(icon)})
            field->ApplyStoredState();
        EXPECT_EQ(box->IsDisabled(), e.box) << e.mode;
        EXPECT_EQ(radio->IsDisabled(), e.radio) << e.mode;
        EXPECT_EQ(push->IsDisabled(), e.push) << e.mode;
        EXPECT_EQ(icon->IsDisabled(), e.icon) << e.mode;
        // Drawn greyed: disabled push buttons stay shown.
        EXPECT_TRUE(push->IsVisible());
        EXPECT_TRUE(icon->IsVisible());
    }
}

TEST_F(FieldModesButtons, ADefaultButtonNotDrawnGreyedHidesAndLeavesItsSlots) {
    auto* ok = new PushButtonField(TextButtonDefault, 1, window.get(), At(0));
    ok->SetButtonKind(ButtonKindDefault);
    auto* cancel = new IconPushButtonField(ButtonModePush, 2, window.get(), At(1), 0);
    cancel->SetButtonKind(ButtonKindCancel);
    // Only the cancel button is drawn greyed, so the same loop shows both outcomes for a disabled
    // button: ok hides, cancel stays.
    SetDrawsGreyed(*cancel, true);
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        window->mode = mode;
        ok->ApplyStoredState();
        cancel->ApplyStoredState();
        // The order of modes goes off, on, on, off, so the slots are seen empty, filled, kept and
        // emptied again. Unlike the plain push buttons of the previous test, these two stay
        // enabled in the record wait.
        bool off = mode == WindowModeNone || mode == WindowModeImportExportWait;
        EXPECT_EQ(ok->IsDisabled(), off) << mode;
        EXPECT_EQ(ok->IsVisible(), !off) << mode;
        EXPECT_EQ(window->m_defaultButton, off ? nullptr : ok) << mode;
        // The focused button follows the default slot and must be cleared with it, or it would
        // still name a hidden button.
        EXPECT_EQ(window->m_focusedButton, off ? nullptr : ok) << mode;
        // Drawn greyed, the cancel button stays shown, but leaves its slot
        // while disabled.
        EXPECT_EQ(cancel->IsDisabled(), off) << mode;
        EXPECT_TRUE(cancel->IsVisible());
        EXPECT_EQ(window->m_cancelButton, off ? nullptr : cancel) << mode;
    }
}

TEST_F(FieldModesButtons, APushButtonNeedingARecordWaitsForOne) {
    auto* push = new PushButtonField(TextButtonPush, 1, window.get(), At(0));
    push->SetActiveWhileEntering(true);
    push->SetNeedsCurrentRecord(true);
    // The missing record is the only thing that changes between the two halves. Not being drawn
    // greyed, the button hides as well as being disabled.
    window->currentRecord = false;
    push->ApplyStoredState();
    EXPECT_TRUE(push->IsDisabled());
    EXPECT_FALSE(push->IsVisible());
    window->currentRecord = true;
    push->ApplyStoredState();
    EXPECT_FALSE(push->IsDisabled());
    EXPECT_TRUE(push->IsVisible());
}

int32_t g_eventCodeValue = 0;

TEST_F(FieldModesButtons, AClickOnAPushButtonOfKindKSetsTheEventCodeValue) {
    HostSnapshot snapshot;
    // A lambda without a capture can still write to g_eventCodeValue because that variable is at
    // namespace scope.
    ProgramState().application.setEventCodeValue = [](int32_t value) { g_eventCodeValue = value; };
    g_eventCodeValue = 0;
    auto* push = new PushButtonField(TextButtonPush, 1, window.get(), At(0));
    push->SetButtonKind(5);
    Click(*push);
    EXPECT_EQ(g_eventCodeValue, 5005);
    // Disabled, or of kind 0: nothing.
    g_eventCodeValue = 0;
    // The value was set back to 0 just before, so a repeated store of 5005 would be noticed.
    push->SetDisabled(true);
    Click(*push);
    // No kind is set on this button, which leaves it at 0.
    auto* plain = new IconPushButtonField(ButtonModePush, 2, window.get(), At(1), 0);
    Click(*plain);
    EXPECT_EQ(g_eventCodeValue, 0);
    // The default button's click arrives as kind 3 and keeps its own code.
    auto* ok = new PushButtonField(TextButtonDefault, 3, window.get(), At(2));
    ok->SetButtonKind(ButtonKindDefault);
    // The slot is filled by hand because ApplyStoredState is not called in this test.
    window->m_defaultButton = ok;
    // Built in the form the control gives a default button's click: the relabelled type, with the
    // button's event as subtype.
    EventObject event(EventRelabelledMessage, 0, 0, ok, nullptr);
    event.SetSubType(EventDefaultButton);
    int32_t kind = 0, code = 0, field = 0, value = 0;
    // The four outputs are checked only if the call reports success, hence the assertion.
    ASSERT_TRUE(event.GetEventInfo(ok, kind, code, field, value));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(code, 6);
    ActionResult result;
    ok->HandleEvent(event, result);
    EXPECT_EQ(g_eventCodeValue, 0);
}

TEST_F(FieldModesButtons, AListLineButtonStoresThroughItsWindowsLine) {
    auto* box = Bind(new CheckBoxField(1, window.get(), At(0)), 5);
    box->Binding().SetListLine(true);
    SetValue(5, 0);
    // No line from the window: the field stores into its variable itself.
    box->SetChecked(true);
    Click(*box);
    EXPECT_EQ(Value(5), 1);
    // The window is asked for a line even though it has none to give; the field then falls back on
    // its plain variable and has no line to report.
    ASSERT_EQ(window->asked.size(), 1u);
    EXPECT_TRUE(window->notified.empty());
    // With a line from the window, the line is current while the field
    // stores, and the window is told of the store.
    ListHandle list;
    ASSERT_EQ(list.ResetList(1), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(list.InsertLine(0, nullptr, 0), 0);
    list.SetCurrentLine(1);
    window->line.list = list.List();
    window->line.line = 3;
    box->SetChecked(false);
    Click(*box);
    EXPECT_EQ(Value(5), 0);
    ASSERT_EQ(window->notified.size(), 1u);
    EXPECT_EQ(window->notified[0], 3);
    // The scope put the list's own current line back.
    EXPECT_EQ(list.CurrentLine(), 1);
    // In the record-navigation wait no line is asked for.
    window->mode = WindowModeRecordWait;
    box->SetChecked(true);
    Click(*box);
    // Still the two requests of the earlier clicks, and the one notification: the third click
    // added neither.
    EXPECT_EQ(window->asked.size(), 2u);
    EXPECT_EQ(window->notified.size(), 1u);
    // Destroyed only after the last click, as the window's line still refers to this list.
    list.DestroyList();
}

} // namespace

namespace {

// Setting 15 of the window's library keeps a disabled push button shown.
class FieldModesButtonsInLibrary : public field_test::FieldDataTest {
protected:
    void TearDown() override {
        // The library was opened from the fixture's folder, so it is closed before the base
        // fixture goes.
        CloseLibrary(nullptr, nullptr, true);
        FieldDataTest::TearDown();
    }
};

TEST_F(FieldModesButtonsInLibrary, SettingFifteenKeepsADisabledPushButtonShown) {
    Library* library = nullptr;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(OpenLibrary(nullptr, library, String255("FIELDS.LBS"), &folder, true, false, false, nullptr,
                          nullptr, false, false),
              0);
    // The window's class address is what links it to the library whose setting is consulted.
    window->classAddress.library = library;
    window->mode = WindowModeNone;
    // SetDrawsGreyed is not called, so the button can stay visible while disabled only through the
    // library's setting.
    auto* ok = new PushButtonField(TextButtonDefault, 1, window.get(), Rect::Make(10, 10, 90, 34));
    ok->SetButtonKind(ButtonKindDefault);
    *OpenLibraries::CachedSetting15(library) = 1;
    ok->ApplyStoredState();
    EXPECT_TRUE(ok->IsDisabled());
    EXPECT_TRUE(ok->IsVisible());
    // Disabled, it is still not the default button.
    EXPECT_EQ(window->m_defaultButton, nullptr);
    *OpenLibraries::CachedSetting15(library) = 0;
    // The setting is read again on each call, so clearing it hides the button without any other
    // change. It affects showing only: the button was disabled under both values.
    ok->ApplyStoredState();
    EXPECT_FALSE(ok->IsVisible());
}

} // namespace

namespace {

// The record-navigation wait over a main file class bound to a data file:
// field 1 indexed, field 2 not, both numbers.
class FieldModesButtonsOfTheMainFile : public field_test::FieldDataTest {
protected:
    void SetUp() override {
        FieldDataTest::SetUp();
        // An assertion that fails in the base SetUp leaves only that function, so without this
        // test the steps below would run on a half-made fixture.
        if (HasFatalFailure())
            return;
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("FIELDS.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("FIELDS.DF1"), &folder, false, false, false, nullptr),
                  0);
        ItemAddress address;
        SetFileClassName(address, 7, String255("Orders"), false);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType number;
        number.valueType = TypeNumber;
        definition->SetFieldType(1, number);
        definition->SetFieldType(2, number);
        FieldType sequence;
        sequence.valueType = 24;
        definition->SetFieldType(3, sequence);
        IndexSegment key;
        key.field = 1;
        key.length = 8;
        // Index 1 starts with field 1, and field 3 is appended as its second segment. Field 2 is
        // in no segment, which is what makes it the field not indexed.
        definition->SetIndexInfo(1, key, 0);
        IndexSegment tail;
        tail.field = 3;
        definition->AppendIndexSegment(1, tail);
        CurrentDataContext()->FindFileClassEntry(address, 7)->SetDefinitions(definition);
        // The class gets its data file after its definition is in place, and the record buffer is
        // asked for only once both are there.
        ASSERT_TRUE(SetFileClassDataFile(address, 7, m_link, 0));
        m_indexed = Field(1);
        m_plain = Field(2);
        // Names file class 7 as the main file through one of its fields.
        MainFileReference().Assign(m_indexed);
        ListObject* buffer = nullptr;
        ASSERT_TRUE(CurrentDataSession()->GetRecordBuffer(address, nullptr, 7, buffer, false, false, false));
        TheNavigationSearchVariable().Clear();
    }
    void TearDown() override {
        // The search variable and the main file reference outlive the fixture, so they are reset
        // here before the base releases its data.
        TheNavigationSearchVariable().Clear();
        MainFileReference().Init();
        FieldDataTest::TearDown();
    }
    // Refers to a field of file class 7 under the same default address SetUp used to define the
    // class, so both lead to the same entry.
    static VariableReference Field(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(ItemAddress());
        reference.m_group = 7;
        reference.m_field = field;
        return reference;
    }

    OpenDataFile* m_link = nullptr;
    VariableReference m_indexed;
    VariableReference m_plain;
};

TEST_F(FieldModesButtonsOfTheMainFile, AnIndexedMainFileFieldIsEnabledAndBecomesTheSearchVariable) {
    auto* indexed = new CheckBoxField(1, window.get(), At(0));
    indexed->Binding().SetDataName(m_indexed);
    auto* plain = new IconCheckBoxField(2, window.get(), At(1), 0);
    plain->Binding().SetDataName(m_plain);
    window->mode = WindowModeRecordWait;
    indexed->ApplyStoredState();
    plain->ApplyStoredState();
    // Mode and window are the same for both boxes; the index on the field alone decides.
    EXPECT_FALSE(indexed->IsDisabled());
    EXPECT_TRUE(plain->IsDisabled());

    indexed->SetChecked(true);
    Click(*indexed);
    ASSERT_TRUE(TheNavigationSearchVariable().IsSet());
    // The click records which field was entered, so the search variable must refer to field 1 of
    // the class and not just be set.
    EXPECT_TRUE(TheNavigationSearchVariable().Reference().Equals(m_indexed, false));

    // Outside the wait a store leaves the search variable alone.
    TheNavigationSearchVariable().Clear();
    window->mode = WindowModeEnterData;
    // Unchecking gives the click a changed value to store. The search variable thus stays unset
    // because of the mode, not because the store was skipped.
    indexed->SetChecked(false);
    Click(*indexed);
    EXPECT_FALSE(TheNavigationSearchVariable().IsSet());
}

} // namespace
