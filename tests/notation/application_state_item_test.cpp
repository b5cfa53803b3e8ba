// The application state item: its inverted run-state switches, the cursor
// and the cursor lock.
#include <gtest/gtest.h>

#include <memory>

#include "core/text/cursor_shape.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/run/run_state.h"
#include "notation/items/application_state_item.h"
#include "notation/items/root_item.h"

namespace {

// Checks the application state item against the global run state and cursor state, without the
// notation fixture. Invoke sends one operation to a parentless item and returns the answer as a
// number, and the tests compare it with the globals. Both globals are reset before and after each
// test, so a cursor lock or a switch left set cannot reach the next one.
class ApplicationState : public ::testing::Test {
protected:
    void SetUp() override {
        RunState().Init();
        ResetCursorShapeState();
        m_item.reset(MakeApplicationStateItem(nullptr));
    }
    void TearDown() override {
        m_item.reset();
        ResetCursorShapeState();
        RunState().Init();
    }
    // Invokes the property with the operation, argument 1 given when set.
    int32_t Invoke(int16_t property, int16_t operation, ValueCell* argument = nullptr) {
        ValueCell* arguments[1] = {argument};
        NotationCallRecord record;
        ItemAddress caller;
        record.caller = &caller;
        record.head = m_item.get();
        if (argument != nullptr) {
            record.arguments = arguments;
            record.argumentCount = -1;
        }
        FullValueCell result;
        EXPECT_EQ(m_item->InvokeProperty(property, operation, 0, record, result), 0) << property;
        m_type = result.Type();
        bool ok = false;
        // A constant is turned into its value, looked up among the constants 370 to 385, so that a
        // cursor read compares directly with CurrentCursorShape.
        return result.Type() == TypeConstant ? result.ConstantValueOf(370, 385, ok) : result.GetInteger();
    }
    int32_t Assign(int16_t property, int32_t value) {
        FullValueCell argument;
        argument.SetInteger(value);
        return Invoke(property, 9, &argument);
    }
    std::unique_ptr<NotationItem> m_item;
    int32_t m_type = 0;
};

TEST_F(ApplicationState, InvertedSwitchesOverTheRunState) {
    // A reference, so that the field pointers in the table point into the live run state and see
    // what the item writes.
    MethodRunState& run = RunState();
    const struct {
        int16_t property;
        uint8_t* field;
    } cases[] = {{661, &run.stopOnBreak}, {662, &run.keyHandling}, {663, &run.lockWait}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        *c.field = 1; // as after command 295, 289 or 99
        // Property and field are opposites: field 1 reads as 0, assigning 1 clears the field, and
        // assigning 0 sets it again.
        EXPECT_EQ(Invoke(c.property, 0), 0);
        EXPECT_EQ(Assign(c.property, 1), 1);
        EXPECT_EQ(*c.field, 0);
        EXPECT_EQ(Invoke(c.property, 0), 1);
        EXPECT_EQ(Assign(c.property, 0), 1);
        EXPECT_EQ(*c.field, 1);
        EXPECT_EQ(Invoke(c.property, 10), 1);
    }
}

TEST_F(ApplicationState, CursorUnderTheLock) {
    constexpr int16_t wait = 372;
    const int32_t shape = ConstantValue(wait);
    // If the cursor already had this shape, the checks below would pass without any change.
    ASSERT_NE(shape, CurrentCursorShape());
    // The lock is set first, to show that assigning 671 changes the shape despite it and leaves
    // the lock in place.
    EXPECT_EQ(Assign(672, 1), 1);
    ASSERT_TRUE(IsCursorLocked());
    FullValueCell constant;
    constant.SetConstant(wait);
    EXPECT_EQ(Invoke(671, 9, &constant), 1);
    EXPECT_TRUE(IsCursorLocked()) << "the lock is back after the call";
    EXPECT_EQ(CurrentCursorShape(), shape);
    EXPECT_EQ(Invoke(671, 0), shape);
    // A value that is no cursor constant is refused and changes nothing.
    EXPECT_EQ(Assign(671, 99999), 0);
    EXPECT_EQ(CurrentCursorShape(), shape);
    EXPECT_EQ(Invoke(672, 0), 1);
}

TEST_F(ApplicationState, RootMember75) {
    std::unique_ptr<NotationItem> root(MakeRootItem());
    ItemAddress caller;
    // The root stays owned by its pointer until the member is known to exist, so a failed lookup
    // still frees it.
    NotationItem* member = root->FindChild(caller, RootMemberApplicationState, true);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Kind(), NotationApplicationStateItem);
    std::unique_ptr<NotationItem> copy(member->Clone());
    EXPECT_TRUE(copy->Equals(nullptr, member));
    // The member hangs from the root; deleting it deletes its chain.
    root.release();
    delete member;
}

} // namespace
