// The entry field on a real data file of 10,000 records: what it shows of
// its variable, how leaving it stores the typed text, and the four refusals
// (a text that does not convert, a validation that gives 0, a look-up that
// finds no record, a duplicate in a unique index), each of which leaves the
// old value stored, turns the leave into a no-op event and keeps the typed
// text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/text/resource_text.h"
#include "fields/entry_field.h"
#include "method/run/run_state.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_services.h"
#include "tests/fields/field_test_window.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/host_snapshot.h"

namespace {

using namespace field_records;
using field_test::TestFieldWindow;

// An event that reaches the field as a kind and code of the method
// language's event handling; it notes the code it is turned into.
class LeaveEvent : public PendingAction {
public:
    // Hands the base the event action type and keeps the pair that GetEventInfo later gives out.
    LeaveEvent(int32_t kind, int32_t code) : PendingAction(PendingActionEvent), m_kind(kind), m_code(code) {}
    void Run() override {}
    // Gives the same kind and code to whichever object asks, with field and value 0. SetEventCode
    // does not touch m_code, so asking again after a refusal still gives the original leave code.
    bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& field, int32_t& value) override {
        kind = m_kind;
        code = m_code;
        field = value = 0;
        return true;
    }
    // Only notes the new code, so that a test can compare it with the one it sent.
    void SetEventCode(int32_t code) override { turnedInto = code; }

    // Stays -1 as long as nobody calls SetEventCode. Leave takes exactly that as the sign that the
    // event went through.
    int32_t turnedInto = -1;

private:
    int32_t m_kind;
    int32_t m_code;
};

// Leaving by the Tab key, by the default button and by the cancel button.
constexpr int32_t LeaveByTab = 4;
// Unlike the Tab key, this code makes even an empty text a search value in the record wait.
constexpr int32_t LeaveByOk = 6;
constexpr int32_t LeaveByCancel = 7;

// Puts one entry field on a realised window over the record file of the base fixture. A test binds
// the field to a variable, types into it, leaves it, and then compares the stored value, the shown
// text, the noted messages and the code the event was turned into.
class EntryFieldTest : public FieldRecordsTest {
protected:
    // The base must come first because the window takes its library from there. A fatal failure in
    // the base only ends the base's own function, so it is asked for here before anything is built
    // on it.
    void SetUp() override {
        FieldRecordsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Stands in for the message box: it notes the number and answers false, so no test waits
        // for a user. The lambda captures nothing and reaches the list through the static
        // Messages.
        UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
            Messages().push_back(number);
            return false;
        };
        // The list is static and outlives a test, so numbers from an earlier test have to go.
        Messages().clear();
        // The mode the tests start in. Those that need mode 2 or 0 set it themselves, and TearDown
        // goes back to 0.
        SetInteractionMode(1);
        window = new TestFieldWindow();
        window->classAddress.library = LibraryScope().m_library;
        native = new NativeWindow(window, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        // The field is created on the window before Realise, so it already belongs to the window
        // when that is realised.
        field = new EntryField(1001, window, Rect::Make(10, 10, 210, 30));
        window->Realise();
        m_display.Pump();
    }
    void TearDown() override {
        // Leaves the interaction mode before the base takes its records down.
        SetInteractionMode(0);
        FieldRecordsTest::TearDown();
    }
    // A local static, so that the message box lambda, which has no access to the fixture object,
    // and the tests share one list.
    static std::vector<int32_t>& Messages() {
        static std::vector<int32_t> messages;
        return messages;
    }
    // Names the variable and then has the field show it. Tests that must set something between the
    // two steps, or must keep the field's own text, call SetDataName alone.
    void Bind(const VariableReference& reference) {
        field->Binding().SetDataName(reference);
        field->OnDataChanged(true);
    }
    // Replaces the whole text of the field; the variable keeps its value until Leave. The length
    // is passed along, so an empty string is a text of 0 bytes.
    void Type(const std::string& text) {
        field->SetTextBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                            false);
    }
    // Reads the field's own text, not the variable. The string is built from data and length, so
    // it needs no closing zero byte.
    std::string Shown() {
        MemoryBlock text;
        field->CopyText(text);
        return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
    }
    // Leaves the field; answers whether the leave went through.
    bool Leave(int32_t code = LeaveByTab) {
        // Sends the leave straight to the field's handler. True means only that the event kept its
        // code, not that a value was stored: leaving by the cancel button also gives true. After a
        // refusal refusedTo holds the new code, otherwise -1.
        LeaveEvent event(3, code);
        ActionResult result;
        field->HandleEvent(event, result);
        refusedTo = event.turnedInto;
        return event.turnedInto == -1;
    }
    // Compiles the text and makes it the field's calculation. The ASSERT leaves only this helper,
    // so after a failed compile the calling test goes on without a new calculation.
    void Calculation(const std::string& text) {
        Compiled compiled = Compile(1, text);
        ASSERT_EQ(compiled.error, 0) << text;
        field->SetCalculation(1, compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()));
    }
    // The main file's current order, found by its name.
    void LoadOrder(const std::string& name) {
        // Looks the name up through the index of the order name field, with a character key as the
        // search value. Any result other than 21 fails the test, but only this helper is left by
        // the ASSERT.
        VariableReference reference = Field(OrdersClass, OrderName);
        FullValueCell key;
        key.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        ASSERT_EQ(CurrentSession()->FindByIndex(reference, true, &key, false), 21);
    }

    HostSnapshot snapshot;
    TestFieldWindow* window = nullptr;
    NativeWindow* native = nullptr;
    EntryField* field = nullptr;
    // The code the last Leave saw the event turned into, -1 if it was left alone.
    int32_t refusedTo = -1;
};

TEST_F(EntryFieldTest, AValidationTakenOverAsABlockRefusesAsOneCopiedAndAnEmptyBlockHoldsNone) {
    // "N<10" as the field's validation, given as bytes and as a block taken
    // over: 20 is refused and 5 taken either way; a block with room but no
    // bytes leaves no validation.
    Compiled compiled = Compile(1, "N<10");
    ASSERT_EQ(compiled.error, 0);
    const auto length = static_cast<int32_t>(compiled.bytes.size());
    // The first pass hands over bytes and a length, the second a block that is moved in.
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        // The first pass ends with 5 stored, so the second needs the 3 put back for the check
        // after the refusal to mean the same.
        SetText(Variable("N"), "3");
        Bind(Variable("N"));
        // Switches the calculation on as a validation; the refusal case further down sets the same
        // option.
        field->Options().formula = true;
        if (taken) {
            MemoryBlock block;
            // Resize only makes room. SetLength then says how many bytes count, and without it the
            // copied calculation would not be known to fill the block.
            ASSERT_TRUE(block.Resize(length));
            std::memcpy(block.Data(), compiled.bytes.data(), compiled.bytes.size());
            block.SetLength(length);
            field->SetCalculation(1, std::move(block));
        } else {
            field->SetCalculation(1, compiled.bytes.data(), length);
        }
        EXPECT_TRUE(field->HasCalculation());
        Type("20");
        // 20<10 gives 0, so the leave is refused and N stays at 3, read back with two decimals.
        EXPECT_FALSE(Leave());
        EXPECT_EQ(GetText(Variable("N")), "3.00");
        Type("5");
        EXPECT_TRUE(Leave());
        EXPECT_EQ(GetText(Variable("N")), "5.00");
    }
    MemoryBlock empty;
    // Room for 8 bytes but a length of 0: the length decides whether there is a calculation, not
    // the room.
    ASSERT_TRUE(empty.Resize(8));
    empty.SetLength(0);
    field->SetCalculation(1, std::move(empty));
    EXPECT_FALSE(field->HasCalculation());
    // The formula option is still on from the loop, yet 20, refused before, is now stored because
    // there is nothing left to check it.
    Type("20");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(GetText(Variable("N")), "20.00");
}

TEST_F(EntryFieldTest, TheMaximumLengthIsATextFieldsLengthAndThirtyForOtherTypes) {
    // T answers its own length 10 and W its 300, while N, K and D get 30 whatever they hold.
    for (auto [name, length] : {std::pair{"T", 10}, {"N", 30}, {"K", 30}, {"D", 30}, {"W", 300}}) {
        SCOPED_TRACE(name);
        Bind(Variable(name));
        EXPECT_EQ(field->MaxLength(), length);
    }
}

TEST_F(EntryFieldTest, LeavingStoresTheTypedTextTrimmedUnlessItIsLong) {
    Bind(Variable("T"));
    // Seven bytes typed, three stored: the blanks on both sides are dropped.
    Type("  abc  ");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(GetText(Variable("T")), "abc");

    Bind(Variable("W"));
    // 2 + 296 + 2 makes 300 bytes, the full maximum length of W. A text this long keeps its
    // blanks.
    std::string along = "  " + std::string(296, 'x') + "  ";
    Type(along);
    EXPECT_TRUE(Leave());
    FullValueCell stored;
    VariableReference w = Variable("W");
    GetVariableValue(w, TypeCharacter, 0, stored, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // Compared by bytes and length, so that a lost blank at either end would show.
    stored.GetText(bytes, length, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), along);
}

TEST_F(EntryFieldTest, TheCancelButtonShowsTheVariableAgainAndStoresNothing) {
    SetText(Variable("T"), "kept");
    Bind(Variable("T"));
    Type("typed");
    // The event is not turned into another code, so Leave gives true although "typed" is thrown
    // away and the field shows the variable's value again.
    EXPECT_TRUE(Leave(LeaveByCancel));
    EXPECT_EQ(GetText(Variable("T")), "kept");
    EXPECT_EQ(Shown(), "kept");
}

TEST_F(EntryFieldTest, EveryStoreSetsOrClearsTheValueChangedFlag) {
    SetText(Variable("T"), "same");
    Bind(Variable("T"));
    Type("other");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(RunState().cycleMarks[ValueChangedMark], 1);
    EXPECT_TRUE(TheFieldValueChangedFlag().IsSet());
    // The same text again: the value stored equals the old one, so the mark goes from 1 back to 0
    // and the flag is cleared. Both speak of the last store alone, not of all stores since the
    // start.
    Type("other");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(RunState().cycleMarks[ValueChangedMark], 0);
    EXPECT_FALSE(TheFieldValueChangedFlag().IsSet());
}

// Each refusal: the old value stays stored, the event becomes code 1, the
// typed text stays in the field, and the bell rings when no message said why.
TEST_F(EntryFieldTest, TheFourRefusalsLeaveTheOldValueStored) {
    // One refusal to provoke. The preparation and the reading of the stored value are functions
    // because they must run inside the loop, after the field has been reset. A message of 0 means
    // that no message box is expected and the bell must ring instead.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* typed;
        std::function<std::string()> stored;
        const char* old;
        int32_t message;
    };
    auto orderName = [this] { return GetText(Field(OrdersClass, OrderName)); };
    auto customerName = [this] { return GetText(Field(CustomersClass, CustomerName)); };
    std::vector<Case> cases;
    // "twelve" is no number, so N keeps 12.5, which reads back as 12.50.
    cases.push_back({"conversion",
                     [this] {
                         SetText(Variable("N"), "12.5");
                         Bind(Variable("N"));
                     },
                     "twelve", [this] { return GetText(Variable("N")); }, "12.50", 0});
    // 20 converts, but N<10 then gives 0. The formula option and the calculation are both set
    // here.
    cases.push_back({"validation",
                     [this] {
                         SetText(Variable("N"), "3");
                         Bind(Variable("N"));
                         field->Options().formula = true;
                         Calculation("N<10");
                     },
                     "20", [this] { return GetText(Variable("N")); }, "3.00", 0});
    // An order is made current first, since the customer is reached as the file connected to it.
    // c20000 matches no customer, so the name stays c00042.
    cases.push_back({"look-up",
                     [this] {
                         LoadOrder("n00001");
                         SetText(Field(CustomersClass, CustomerName), "c00042");
                         Bind(Field(CustomersClass, CustomerName));
                         field->Options().lookUp = true;
                     },
                     "c20000", customerName, "c00042", MessageNoMatchingRecord});
    // n00005 is the name of another order, while n00001 is the current one, so storing it would
    // put the same value into the unique index twice.
    cases.push_back({"uniqueness",
                     [this] {
                         LoadOrder("n00001");
                         Bind(Field(OrdersClass, OrderName));
                         field->Options().unique = true;
                     },
                     "n00005", orderName, "n00001", MessageDuplicateValue});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the one field, so the options and the calculation of the case before are
        // taken away. Otherwise the validation would still be set during the look-up.
        field->Options() = EntryFieldOptions{};
        field->SetCalculation(0, nullptr, 0);
        c.prepare();
        // Done after the preparation, so that only messages from the leave itself are counted.
        Messages().clear();
        // The counter runs on through the whole program, so the test compares it with its value
        // before the leave.
        uint32_t beeps = platform::MessageBeepCount();
        Type(c.typed);
        EXPECT_FALSE(Leave());
        EXPECT_EQ(refusedTo, 1);
        EXPECT_EQ(c.stored(), c.old);
        EXPECT_EQ(Shown(), c.typed);
        // Message and bell exclude each other: with a message the count stays as it was, without
        // one it rises by exactly 1.
        if (c.message != 0) {
            EXPECT_EQ(Messages(), std::vector<int32_t>{c.message});
            EXPECT_EQ(platform::MessageBeepCount(), beeps);
        } else {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
        }
    }
}

TEST_F(EntryFieldTest, ALookUpFindsTheRecordOfAConnectedFile) {
    LoadOrder("n00001");
    Bind(Field(CustomersClass, CustomerName));
    field->Options().lookUp = true;
    // The counterpart of the c20000 refusal: this customer exists, so the leave goes through
    // without a message.
    Type("c07777");
    EXPECT_TRUE(Leave());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(GetText(Field(CustomersClass, CustomerName)), "c07777");
    // An empty value clears the connected file's record instead of failing.
    Type("");
    EXPECT_TRUE(Leave());
    EXPECT_TRUE(Messages().empty());
    // Both flags start as true, so namesRecord can only be false below if the call set it.
    bool namesRecord = true, changed = true;
    int32_t records = 0;
    VariableReference customer = Field(CustomersClass, CustomerName);
    ASSERT_TRUE(CurrentSession()->GetRecordStatus(customer, namesRecord, changed, records));
    EXPECT_FALSE(namesRecord);
    // Only the current record was let go; the file still has all its records.
    EXPECT_EQ(records, RecordCount);
}

TEST_F(EntryFieldTest, AFieldOfTheMainFileIsNeverLookedUp) {
    LoadOrder("n00001");
    Bind(Field(OrdersClass, OrderName));
    // The same option refuses an unknown name in a customer field. Here the field belongs to the
    // main file, so "nobody" is simply stored as the new name.
    field->Options().lookUp = true;
    Type("nobody");
    EXPECT_TRUE(Leave());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(GetText(Field(OrdersClass, OrderName)), "nobody");
}

TEST_F(EntryFieldTest, AnUnchangedUniqueValueIsNotChecked) {
    LoadOrder("n00009");
    Bind(Field(OrdersClass, OrderName));
    field->Options().unique = true;
    // The index already holds n00009, but for the very record being edited. Checking it would
    // report the record as a duplicate of itself.
    Type("n00009");
    EXPECT_TRUE(Leave());
    EXPECT_TRUE(Messages().empty());
    // Now the value does change, and it passes because no order has this name.
    Type("n10001");
    EXPECT_TRUE(Leave());
    EXPECT_EQ(GetText(Field(OrdersClass, OrderName)), "n10001");
}

TEST_F(EntryFieldTest, InTheRecordWaitAnIndexedMainFileFieldBecomesTheSearchVariable) {
    SetInteractionMode(2);
    window->mode = WindowModeRecordWait;
    // The search variable is shared beyond this fixture, so it has to start out empty.
    TheNavigationSearchVariable().Clear();
    // The city is a field of the main file too, but it has no index, so it never becomes the
    // search variable.
    Bind(Field(OrdersClass, OrderCity));
    Type("Bern");
    EXPECT_TRUE(Leave());
    EXPECT_FALSE(TheNavigationSearchVariable().IsSet());

    Bind(Field(OrdersClass, OrderName));
    // An empty name left by Tab asks for no search, although the field is indexed.
    Type("");
    EXPECT_TRUE(Leave());
    EXPECT_FALSE(TheNavigationSearchVariable().IsSet());
    Type("");
    // The same empty text left by the default button does count as a search value.
    EXPECT_TRUE(Leave(LeaveByOk));
    EXPECT_TRUE(TheNavigationSearchVariable().IsSet());
    // Cleared so that the next check can only be met by the quantity field.
    TheNavigationSearchVariable().Clear();
    Bind(Field(OrdersClass, OrderQuantity));
    // A text that is not empty is enough with Tab as well.
    Type("12");
    EXPECT_TRUE(Leave());
    ASSERT_TRUE(TheNavigationSearchVariable().IsSet());
    EXPECT_EQ(TheNavigationSearchVariable().Reference().m_field, OrderQuantity);
    TheNavigationSearchVariable().Clear();
}

TEST_F(EntryFieldTest, ADisplayOnlyFieldShowsTheTextItsValueLooksUp) {
    struct Case {
        const char* calculation;
        int32_t value;
        const char* shown;
    };
    // The text before the first slash is shown for values without an entry, so 7 gives "none". If
    // it is empty, the value itself is shown, so 5 gives "5".
    const Case cases[] = {{"'none/1=one/2=two'", 1, "one"},
                          {"'none/1=one/2=two'", 2, "two"},
                          {"'none/1=one/2=two'", 7, "none"},
                          {"'/1=one'", 1, "one"},
                          {"'/1=one'", 5, "5"}};
    field->Options().displayOnly = true;
    field->m_storedDisabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calculation) + " " + std::to_string(c.value));
        SetInteger(Variable("K"), c.value);
        // Only the name is set here: the calculation must be in place before OnDataChanged builds
        // the display from it.
        field->Binding().SetDataName(Variable("K"));
        Calculation(c.calculation);
        field->OnDataChanged(true);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(EntryFieldTest, TheNullTextShowsANullValueAndTypingItStoresNull) {
    String255 nullText;
    LoadResourceText(TextNullValue, nullText);
    // An empty null text would equal an empty field, and the check below would then prove nothing.
    ASSERT_FALSE(nullText.IsEmpty());
    VariableReference t = Variable("T");
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    SetVariableValue(t, null, false);
    // Set before Bind, because Bind is what produces the display.
    field->Options().nullText = true;
    Bind(t);
    EXPECT_EQ(Shown(), Text(nullText));

    // A real value is stored in between, so the null found at the end must come from typing the
    // null text.
    Type("abc");
    EXPECT_TRUE(Leave());
    Type(Text(nullText));
    EXPECT_TRUE(Leave());
    FullValueCell stored;
    // Asked for as stored, so that no conversion to a given type comes between the null and the
    // check.
    GetVariableValue(t, TypeAsStored, SubtypeNotGiven, stored, false);
    EXPECT_TRUE(stored.IsNull());
}

TEST_F(EntryFieldTest, ANullTextFieldShowsTheRecordPreparedForInsertion) {
    // A cleared record, neither loaded nor changed: its number reads as a
    // value, where an unread field shows nothing.
    VariableReference quantity = Field(OrdersClass, OrderQuantity);
    CurrentSession()->ClearRecord(quantity);
    struct Case {
        bool nullTextOption;
        bool prepared;
        bool shown;
    };
    // The number shows only when the null text option and the prepared insertion come together;
    // either one alone leaves the field empty.
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nullTextOption) + std::to_string(c.prepared));
        // Gives the run state its old value back at the end of each pass.
        ScopedValue<uint8_t> prepared(RunState().preparedForInsert, c.prepared ? 1 : 0);
        field->Options().nullText = c.nullTextOption;
        // Leaves a text in the field first, so that an empty display is the work of Bind and not a
        // leftover.
        Type("old");
        Bind(quantity);
        EXPECT_EQ(Shown().empty(), !c.shown) << Shown();
    }
}

TEST_F(EntryFieldTest, TheWindowModeDisablesTheField) {
    Bind(Field(OrdersClass, OrderCity));
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        for (int16_t name : {OrderName, OrderCity}) {
            // Puts mode and field into one number for the failure text.
            SCOPED_TRACE(mode * 10 + name);
            field->Binding().SetDataName(Field(OrdersClass, name));
            window->mode = mode;
            // Works out the disabled state anew from the window mode and the bound field, without
            // showing data.
            field->ApplyStoredState();
            // Without a mode both fields are disabled. In the record wait only the city is, as it
            // has no index to search by; the order name stays usable. The other two modes disable
            // neither.
            bool expected = mode == WindowModeNone || (mode == WindowModeRecordWait && name == OrderCity);
            EXPECT_EQ(field->IsDisabled(), expected);
        }
    }
}

TEST_F(EntryFieldTest, TheDisplayFormatShowsUnlessTheFieldIsBeingEdited) {
    SetText(Variable("N"), "1234.5");
    // The first part serves 1234.5 and gives 1,234.50; the second serves negative numbers and adds
    // a colour.
    field->SetFieldDisplayFormat(String255("#,##0.00;[Red]-0"), 0);
    Bind(Variable("N"));
    EXPECT_EQ(Shown(), "1,234.50");
    EXPECT_TRUE(field->ShowsFormatted());
    // Taken while a positive value is shown, to compare with the colour after a negative one.
    ColourValue plain = field->m_port.m_textColour;
    SetFocusObject(field);
    // The display is made again after the focus has been set, since it depends on the focus at
    // that moment.
    field->OnDataChanged(true);
    EXPECT_FALSE(field->ShowsFormatted());
    // Only the first six characters are compared, so the test does not depend on the decimals that
    // follow.
    EXPECT_EQ(Shown().substr(0, 6), "1234.5");
    SetFocusObject(nullptr);
    // A format's colour is shown and the field's own comes back after it.
    SetText(Variable("N"), "-5");
    field->OnDataChanged(true);
    EXPECT_EQ(Shown(), "-5");
    EXPECT_NE(field->m_port.m_textColour, plain);
    SetText(Variable("N"), "5");
    field->OnDataChanged(true);
    EXPECT_EQ(field->m_port.m_textColour, plain);
    // In interaction mode 0 the formatted form shows even while edited.
    SetInteractionMode(0);
    SetFocusObject(field);
    field->OnDataChanged(true);
    EXPECT_TRUE(field->ShowsFormatted());
    SetFocusObject(nullptr);
}

TEST_F(EntryFieldTest, TheFocusSyncShowsTheFocusedFieldsPlainFormForEditing) {
    SetText(Variable("N"), "1234.5");
    field->SetFieldDisplayFormat(String255("#,##0.00;[Red]-0"), 0);
    Bind(Variable("N"));
    // The window has to be the active one for the focus sync below to work on its field.
    native->BringToFront(true);
    m_display.Pump();
    SetCurrentField(field);
    SetFocusObject(field);
    // Shown formatted while it already holds the focus (a display forced).
    field->DisplayData(true, true);
    // Makes sure the field really starts out formatted. Otherwise the checks after the sync could
    // pass without the sync doing anything.
    ASSERT_EQ(Shown(), "1,234.50");
    SyncFocusWithActiveWindow(true, false);
    EXPECT_EQ(FocusObject(), field);
    EXPECT_FALSE(field->ShowsFormatted());
    EXPECT_EQ(Shown().substr(0, 6), "1234.5");
    // Current field and focus are shared state, so neither may go on naming this field after the
    // test.
    SetCurrentField(nullptr);
    SetFocusObject(nullptr);
}

TEST_F(EntryFieldTest, ATextThatDoesNotFitTheInputMaskIsRefused) {
    SetText(Variable("T"), "old");
    Bind(Variable("T"));
    ASSERT_TRUE(field->SetInputMask(String255("AA-AA"), false));
    // Seven characters for a mask of five. The text is refused like the others, with code 1 and
    // the old value kept.
    Type("abcdefg");
    EXPECT_FALSE(Leave());
    EXPECT_EQ(refusedTo, 1);
    EXPECT_EQ(GetText(Variable("T")), "old");
}

TEST_F(EntryFieldTest, ARowIsPaintedWithItsValueAndTheFieldKeepsItsText) {
    SetText(Variable("T"), "row");
    // Bound without OnDataChanged, so the field's own text and the variable differ, "own" against
    // "row", and a mix-up would show.
    field->Binding().SetDataName(Variable("T"));
    Type("own");
    ViewCursor cursor;
    // The cursor has to be reset before NextPaintClip can give the first piece.
    field->ResetPieceCursor(cursor);
    Rect piece, clip;
    ASSERT_TRUE(field->NextPaintClip(cursor, piece, clip));
    field->PaintRowValue(cursor, piece, clip);
    // Painting the row's value must leave no trace in the field's text, nor may it store that text
    // in the variable.
    EXPECT_EQ(Shown(), "own");
    EXPECT_EQ(GetText(Variable("T")), "row");
}

} // namespace
