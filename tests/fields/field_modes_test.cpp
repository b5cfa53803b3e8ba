// The mode rules of the field classes: the table of which window modes
// disable each class, and the state a bound field takes from its window
// (stored flags in the chain first, then the rule; a repeating-row parent
// is told).
#include <gtest/gtest.h>

#include "fields/field_binding.h"
#include "tests/fields/field_test_window.h"

namespace {

using field_test::TestFieldWindow;

struct RuleCase {
    FieldModeRule rule;
    bool indexed;
    bool disabled[4]; // modes 0 to 3
};

TEST(FieldModes, EachRuleDisablesItsModes) {
    const RuleCase cases[] = {
        {FieldModeRule::Entry, false, {true, false, true, false}},
        {FieldModeRule::Entry, true, {true, false, false, false}},
        {FieldModeRule::Button, false, {true, false, true, true}},
        {FieldModeRule::Button, true, {true, false, false, true}},
        {FieldModeRule::List, false, {false, false, true, true}},
        {FieldModeRule::Picture, false, {true, false, true, false}},
        {FieldModeRule::EntryCombo, true, {true, false, true, true}},
        {FieldModeRule::Never, false, {false, false, false, false}},
    };
    for (const RuleCase& c : cases)
        for (int16_t mode = 0; mode < 4; ++mode) {
            FieldModeFacts facts;
            facts.mode = mode;
            facts.indexedMainFileField = c.indexed;
            EXPECT_EQ(IsDisabledByModeRule(c.rule, facts), c.disabled[mode])
                << "rule " << static_cast<int>(c.rule) << " indexed " << c.indexed << " mode " << mode;
        }
}

struct PushCase {
    int16_t kind;
    bool whenNotEntering, whileEntering, needsRecord, hasRecord;
    bool disabled[4];
};

TEST(FieldModes, PushButtonsFollowTheirKindAndActivityFlags) {
    const PushCase cases[] = {
        // The default and cancel buttons: modes 0 and 3, whatever the flags.
        {1, true, true, false, true, {true, false, false, true}},
        {2, false, false, true, false, {true, false, false, true}},
        // Other kinds: active in mode 0 or 1 by the flags, never in 2 or 3.
        {0, true, false, false, true, {false, true, true, true}},
        {5, false, true, false, true, {true, false, true, true}},
        {0, true, true, false, true, {false, false, true, true}},
        // Needing a current record that the window lacks disables always.
        {0, true, true, true, false, {true, true, true, true}},
        {0, true, true, true, true, {false, false, true, true}},
    };
    for (const PushCase& c : cases)
        for (int16_t mode = 0; mode < 4; ++mode) {
            FieldModeFacts facts;
            facts.mode = mode;
            facts.buttonKind = c.kind;
            facts.activeWhenNotEntering = c.whenNotEntering;
            facts.activeWhileEntering = c.whileEntering;
            facts.needsCurrentRecord = c.needsRecord;
            facts.hasCurrentRecord = c.hasRecord;
            EXPECT_EQ(IsDisabledByModeRule(FieldModeRule::PushButton, facts), c.disabled[mode])
                << "kind " << c.kind << " mode " << mode;
        }
}

// A bound field of the entry rule on a plain window object.
class ProbeField : public DataField<VisualObject> {
public:
    ProbeField(VisualObject* parent) : DataField<VisualObject>(1, 5, parent, Rect::Make(0, 0, 50, 20)) {}

protected:
    bool DisabledByMode(int16_t mode) override {
        return IsDisabledByModeRule(FieldModeRule::Entry, BasicFacts(mode));
    }
};

// A parent that counts the notices of its children.
class NoticingParent : public ContainerObject {
public:
    NoticingParent(VisualObject* parent)
        : ContainerObject(ObjectKindRepeatingRows, 9, parent, Rect::Make(0, 0, 200, 200)) {}
    void NoticeObject(VisualObject*) override { ++notices; }
    int notices = 0;
};

TEST(FieldModes, AFieldTakesItsStateFromTheTopLevelWindow) {
    auto window = std::make_unique<TestFieldWindow>();
    auto* field = new ProbeField(window.get());
    EXPECT_EQ(FindFieldWindow(*field), window.get());
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        window->mode = mode;
        field->ApplyStoredState();
        EXPECT_EQ(field->IsDisabled(), mode == WindowModeNone || mode == WindowModeRecordWait) << mode;
        EXPECT_TRUE(field->IsVisible());
    }
    // The stored flags of an ancestor come first.
    window->mode = WindowModeEnterData;
    window->m_storedDisabled = 1;
    window->m_storedHidden = 1;
    field->ApplyStoredState();
    EXPECT_TRUE(field->IsDisabled());
    EXPECT_FALSE(field->IsVisible());
    window->m_storedDisabled = 0;
    window->m_storedHidden = 0;
    field->ApplyStoredState();
    EXPECT_FALSE(field->IsDisabled());
    EXPECT_TRUE(field->IsVisible());
}

TEST(FieldModes, ARepeatingRowParentIsToldOfEveryStateUpdate) {
    auto window = std::make_unique<TestFieldWindow>();
    auto* rows = new NoticingParent(window.get());
    auto* field = new ProbeField(rows);
    field->ApplyStoredState();
    field->ApplyStoredState();
    EXPECT_EQ(rows->notices, 2);
}

TEST(FieldModes, AFieldOutsideAFieldWindowIsInModeNone) {
    ContainerObject plain(1);
    auto* field = new ProbeField(&plain);
    EXPECT_EQ(FindFieldWindow(*field), nullptr);
    EXPECT_EQ(FieldWindowModeOf(*field), WindowModeNone);
    field->ApplyStoredState();
    EXPECT_TRUE(field->IsDisabled());
}

} // namespace
