// The application item: the shell's switches, the punctuation characters
// that number texts and paths follow, the read-only properties, and the
// event hooks refused by the hook manager.
#include "tests/notation/notation_fixture.h"

#include <memory>

#include "core/text/number_text.h"
#include "core/values/value_types.h"
#include "method/text/calculation_words.h"
#include "notation/items/application_item.h"
#include "notation/items/root_item.h"
#include "shell/app/application_record.h"
#include "shell/app/shell_flags.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/help_bar.h"

namespace {

// Drives a parentless application item straight through InvokeProperty and checks its answers
// against the globals behind it: the shell flags, the notation separators, the method words and
// the application record. Invoke sends one operation and keeps the answer in m_result; Assign
// wraps an integer and sends operation 9. Those globals outlive a test, so set-up clears the flags
// and teardown clears them again and restores the punctuation. The tests that need an
// ApplicationRecord build it themselves, because several properties answer differently while none
// exists.
class ApplicationItemTest : public NotationTest {
protected:
    void SetUp() override {
        NotationTest::SetUp();
        if (HasFatalFailure())
            return;
        TheShellFlags() = ShellFlags{};
        m_item.reset(MakeApplicationItem(nullptr));
    }
    void TearDown() override {
        m_item.reset();
        TheShellFlags() = ShellFlags{};
        // The punctuation as start-up sets it.
        LoadNationalCharacters();
        LoadNotationSeparators();
        // MethodWords hands out the separators too, as the tests below check, so it is reloaded
        // once the characters themselves are back.
        MethodWords::Get().Reload();
        NotationTest::TearDown();
    }
    // Invokes the property with the operation, argument 1 given when set;
    // the result stays in m_result.
    int32_t Invoke(int16_t property, int16_t operation, ValueCell* argument = nullptr) {
        ValueCell* arguments[1] = {argument};
        NotationCallRecord record;
        record.caller = &m_caller;
        record.head = m_item.get();
        if (argument != nullptr) {
            record.arguments = arguments;
            record.argumentCount = -1;
        }
        // Each call starts from an empty character cell. A property that writes no answer
        // therefore leaves TypeCharacter behind, which FixedAnswers uses to tell "nothing written"
        // from an integer 0.
        m_result.Release();
        m_result.SetData(TypeCharacter, nullptr, 0, 0);
        // The call itself must return 0 even when an assignment is refused; the refusal shows only
        // in the result, as 0 instead of 1.
        EXPECT_EQ(m_item->InvokeProperty(property, operation, 0, record, m_result), 0) << property;
        return m_result.GetInteger();
    }
    int32_t Assign(int16_t property, int32_t value) {
        FullValueCell argument;
        argument.SetInteger(value);
        return Invoke(property, 9, &argument);
    }
    std::unique_ptr<NotationItem> m_item;
    FullValueCell m_result;
};

TEST_F(ApplicationItemTest, ShellSwitchesReadAndAssign) {
    for (int16_t property : {640, 641, 642, 646, 648, 649, 658, 677}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(Invoke(property, 0), 0);
        // A switch keeps only on or off: 5 is accepted and reads back as 1.
        EXPECT_EQ(Assign(property, 5), 1);
        EXPECT_EQ(Invoke(property, 0), 1);
        // Operation 10 asks whether the property may be assigned, without changing it.
        EXPECT_EQ(Invoke(property, 10), 1);
        EXPECT_EQ(Assign(property, 0), 1);
        EXPECT_EQ(Invoke(property, 0), 0);
    }
    // Ties one property number to its field, which the loop cannot show because it reads back
    // through the same item.
    Assign(642, 1);
    EXPECT_EQ(TheShellFlags().metricOption, 1);
}

TEST_F(ApplicationItemTest, FixedAnswers) {
    // 645 and 652 read 0, refuse assignments and leave the result as given.
    for (int16_t property : {645, 652}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(Invoke(property, 0), 0);
        EXPECT_EQ(m_result.Type(), TypeInteger);
        EXPECT_EQ(Invoke(property, 10), 0);
        Assign(property, 1);
        // The cell still has the type Invoke gave it, so the refused assignment wrote no answer at
        // all.
        EXPECT_EQ(m_result.Type(), TypeCharacter) << "the result cell is left empty";
        EXPECT_EQ(Text(m_result), "");
        EXPECT_EQ(Invoke(property, 0), 0);
    }
    // 678 reads 1 and 679 reads 0 whatever is assigned.
    EXPECT_EQ(Assign(678, 0), 1);
    EXPECT_EQ(Invoke(678, 0), 1);
    // An answer of 1 does not prove that the value was kept: 679 accepts the 1 and still reads 0.
    EXPECT_EQ(Assign(679, 1), 1);
    EXPECT_EQ(Invoke(679, 0), 0);
}

TEST_F(ApplicationItemTest, PathsFollowTheSeparatorOf657) {
    // The start-up separator is read, not assumed, because the last part of the test builds a path
    // with it.
    const uint8_t before = Notation().pathSeparator;
    EXPECT_EQ(Invoke(657, 0), before);
    // 0x100 | '|' is 0x17C; its low byte 0x7C is '|' again, so the higher bits are dropped without
    // a refusal.
    EXPECT_EQ(Assign(657, 0x100 | '|'), 1) << "the low byte is stored";
    EXPECT_EQ(Invoke(657, 0), '|');
    EXPECT_EQ(MethodWords::Get().LibrarySeparator(), '|');

    // A path parsed now is split at the new separator only.
    std::string text = "$root|$libs";
    NotationItem* chain = nullptr;
    int32_t end = static_cast<int32_t>(text.size());
    ASSERT_EQ(ParseNotationPath(nullptr, chain, m_caller, reinterpret_cast<const uint8_t*>(text.data()), 0,
                                end, nullptr, m_errorStart, m_errorEnd, false, false),
              0);
    ASSERT_NE(chain, nullptr);
    // The parser hands back the last item of the path, and the root is reached through Parent.
    EXPECT_EQ(chain->Code(), 68);
    ASSERT_NE(chain->Parent(), nullptr);
    EXPECT_EQ(chain->Parent()->Code(), NotationRootCode);
    EXPECT_EQ(PathOf(chain), "$root|$libs");
    delete chain;

    std::string old = std::string("$root") + static_cast<char>(before) + "$libs";
    end = static_cast<int32_t>(old.size());
    chain = nullptr;
    // The return value is not checked, since either outcome will do: no chain at all, or an item
    // other than the one with code 68.
    ParseNotationPath(nullptr, chain, m_caller, reinterpret_cast<const uint8_t*>(old.data()), 0, end, nullptr,
                      m_errorStart, m_errorEnd, false, false);
    EXPECT_TRUE(chain == nullptr || chain->Code() != 68) << "the old separator no longer splits";
    delete chain;
}

// The same through paths from the root's member 74: the path after the
// assignment is written with the new separator.
TEST_F(ApplicationItemTest, PathSeparatorAssignedThroughAPath) {
    NotationItem* chain = nullptr;
    // This path is still written with '.', because the separator changes only at the assignment
    // below; the second path must use '|'.
    ASSERT_EQ(Parse("$prefs.$pathseparator", chain), 0);
    FullValueCell value;
    value.SetInteger('|');
    EXPECT_TRUE(chain->AssignValue(m_caller, value, 0, false));
    delete chain;
    EXPECT_EQ(Notation().pathSeparator, '|');

    std::string text = "$prefs|$punctuation1";
    int32_t end = static_cast<int32_t>(text.size());
    chain = nullptr;
    ASSERT_EQ(ParseNotationPath(nullptr, chain, m_caller, reinterpret_cast<const uint8_t*>(text.data()), 0,
                                end, nullptr, m_errorStart, m_errorEnd, false, false),
              0);
    FullValueCell result;
    chain->Evaluate(m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0, false);
    // Reading the decimal separator through the new path shows that the path reaches the property,
    // not merely that it parses.
    EXPECT_EQ(result.GetInteger(), DecimalSeparator());
    result.Release();
    delete chain;
}

TEST_F(ApplicationItemTest, NumberTextsFollowTheSeparatorsOf654And655) {
    EXPECT_EQ(Invoke(654, 0), '.');
    EXPECT_EQ(Assign(654, ','), 1);
    EXPECT_EQ(Assign(655, '.'), 1);
    EXPECT_EQ(Assign(656, ':'), 1);
    EXPECT_EQ(Invoke(654, 0), ',');
    EXPECT_EQ(Invoke(655, 0), '.');
    EXPECT_EQ(Invoke(656, 0), ':');
    EXPECT_EQ(MethodWords::Get().DecimalSeparator(), ',');
    EXPECT_EQ(MethodWords::Get().Separator(), ':');
    String255 text;
    // Neither conversion is handed a separator; both follow the assigned one. 1.5 with two
    // decimals becomes "1,50", and "2,25" reads back as 2.25.
    NumberToText(1.5, 2, text, 0);
    EXPECT_STREQ(text.CText(), "1,50");
    double value = 0;
    int16_t decimals = 0;
    EXPECT_TRUE(TextToNumber(String255("2,25"), value, decimals));
    EXPECT_DOUBLE_EQ(value, 2.25);
}

// Without an observer to ask the hook manager answers a refusal text: the
// byte stays 0 and error 8917 carries the text.
TEST_F(ApplicationItemTest, EventHooksRefusedByTheHookManager) {
    const int32_t start = LiveObjectCount();
    int16_t status = 0;
    auto record = std::make_unique<ApplicationRecord>(&status);
    // The record buffers that hold the error number and text are made on
    // first use and live as long as the data session.
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    const int32_t live = LiveObjectCount();
    SetCurrentEventHookManager(EventHookManager::Create());
    String255 refusal;
    LoadResourceText(TextHookNoObserver, refusal);
    // With an empty text the comparisons below would pass even if no refusal had been recorded.
    ASSERT_FALSE(refusal.IsEmpty());

    // Merely asking whether the property may be assigned already reaches the manager and records
    // the error.
    EXPECT_EQ(Invoke(659, 10), 0);
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, ErrorEventHooksRefused);
    EXPECT_STREQ(text.CText(), refusal.CText());

    // Clears the error of the question above, so that the next check can only see the one raised
    // by the assignment.
    ApplicationRecord::SetErrorCodeAndText(0, nullptr);
    EXPECT_EQ(Assign(659, 1), 0);
    EXPECT_EQ(record->m_settings.Byte(SettingsEventHooksOffset), 0);
    EXPECT_EQ(Invoke(659, 0), 0);
    EXPECT_FALSE(CurrentEventHookManager()->IsConnected());
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, ErrorEventHooksRefused);
    EXPECT_STREQ(text.CText(), refusal.CText());

    // Switching off what is off changes nothing and clears the error.
    EXPECT_EQ(Assign(659, 0), 1);
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, 0);

    // live was counted before the manager was created, so the manager has to go before the counts
    // are compared.
    SetCurrentEventHookManager(nullptr);
    EXPECT_EQ(LiveObjectCount(), live) << "items left alive";
    record.reset();
    // With the record gone, the growth since start is what the session keeps. The baseline rises
    // by the same amount: if two buffer objects remain, m_liveBefore goes up by two.
    m_liveBefore += LiveObjectCount() - start;
}

TEST_F(ApplicationItemTest, SettingsBytesNeedTheProgramsRecord) {
    EXPECT_EQ(Assign(643, 1), 0) << "no settings record before start-up";
    int16_t status = 0;
    // The item is never handed the record; constructing one is enough for the assignment refused
    // above to succeed.
    auto record = std::make_unique<ApplicationRecord>(&status);
    EXPECT_EQ(Assign(643, 1), 1);
    EXPECT_EQ(record->m_settings.Byte(SettingsCommandOptionOffset), 1);
    EXPECT_EQ(Invoke(643, 0), 1);
    EXPECT_EQ(Assign(369, 1), 1);
    EXPECT_EQ(record->m_settings.Byte(SettingsTrackingOptionOffset), 1);
    EXPECT_EQ(Invoke(369, 0), 1);
    record.reset();
}

TEST_F(ApplicationItemTest, HelpBarAndItsText) {
    FullValueCell text;
    text.SetData(TypeCharacter, "Saving", 6, 0);
    EXPECT_EQ(Invoke(647, 9, &text), 0) << "no help bar before start-up";
    Invoke(647, 0);
    EXPECT_EQ(Text(m_result), "") << "empty without a help bar";

    int16_t status = 0;
    auto record = std::make_unique<ApplicationRecord>(&status);
    // The record alone brings no help bar here, so the test puts one in.
    record->m_helpBar = std::make_unique<HelpBar>();
    EXPECT_EQ(Invoke(647, 9, &text), 1);
    Invoke(647, 0);
    EXPECT_EQ(Text(m_result), "Saving;0");
    FullValueCell empty;
    empty.SetData(TypeCharacter, nullptr, 0, 0);
    EXPECT_EQ(Invoke(647, 9, &empty), 1);
    Invoke(647, 0);
    // An empty text still reads ";0", which keeps a bar without text apart from no bar, read as ""
    // above.
    EXPECT_EQ(Text(m_result), ";0");

    EXPECT_EQ(Invoke(644, 0), 0);
    EXPECT_EQ(Assign(644, 1), 1);
    EXPECT_TRUE(record->m_helpBar->IsEnabled());
    EXPECT_EQ(Invoke(644, 0), 1);
    EXPECT_EQ(Assign(644, 0), 1);
    EXPECT_FALSE(record->m_helpBar->IsEnabled());
    record.reset();
}

TEST_F(ApplicationItemTest, RootMember74AndItsOwnItems) {
    std::unique_ptr<NotationItem> root(MakeRootItem());
    NotationItem* member = root->FindChild(m_caller, RootMemberApplication, true);
    ASSERT_NE(member, nullptr);
    // The member now hangs from the root and deletes it along with itself; if both pointers kept
    // ownership, the root would be deleted twice.
    root.release();
    std::unique_ptr<NotationItem> owned(member);
    EXPECT_EQ(member->Kind(), NotationApplicationItem);
    // The member has a parent and m_item has none, so the parent plays no part in equality.
    EXPECT_TRUE(member->Equals(nullptr, m_item.get()));
    std::unique_ptr<NotationItem> copy(member->Clone());
    EXPECT_EQ(copy->Kind(), NotationApplicationItem);
    EXPECT_EQ(copy->Parent(), nullptr);

    // Property 24 makes a new application item under a new root.
    Invoke(24, 0);
    NotationItem* made = HeldItem(m_result);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Kind(), NotationApplicationItem);
    ASSERT_NE(made->Parent(), nullptr);
    EXPECT_EQ(made->Parent()->Kind(), NotationRootItem);
    // Invoke empties m_result before it asks, so made must not be used from here on.
    EXPECT_EQ(Invoke(24, 11), 1);
    m_result.Release();
}

TEST_F(ApplicationItemTest, ToolbarHostsWaitForTheirToolbars) {
    FullValueCell five;
    five.SetInteger(5);
    // Asking for host number 5 is no error: the call returns 0 and the result simply holds no
    // item.
    Invoke(653, 41, &five);
    EXPECT_EQ(HeldItem(m_result), nullptr);
    m_result.Release();
}

} // namespace
