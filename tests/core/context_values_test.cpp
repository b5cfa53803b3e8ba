// Built-in values of the data context: reading and assigning hash-variable
// numbers outside the row's columns.
#include "core/rows/context_values.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "tests/core/value_test_support.h"

namespace {

using value_test::Str;

// The method language's answers: system values by number, and the items
// assigned.
struct FakeMethods {
    // Numbers in the order in which they were asked for, including those answered with false. A
    // test can see from it whether a read reached the method language at all.
    std::vector<int16_t> asked;
    std::vector<std::pair<int16_t, std::string>> assigned;
    // Any value other than 0 means that a method is running.
    int32_t runCounter = 0;
};

// The functions put into the service table below capture nothing, so they reach their state
// through this one shared object. SetUp resets it for each test.
FakeMethods& Methods() {
    static FakeMethods methods;
    return methods;
}

class ContextValuesTest : public value_test::ValueTest {
protected:
    void SetUp() override {
        value_test::ValueTest::SetUp();
        // The service table is shared by the whole program, so a copy is kept before its entries
        // are replaced, and TearDown puts it back.
        m_saved = RowServices();
        Methods() = FakeMethods{};
        MethodLanguageOperations& methods = RowServices().methods;
        methods.systemFunctionState = [](void*, int16_t number, ValueCell& out) {
            Methods().asked.push_back(number);
            out.SetData(TypeCharacter, "sys", 3, 0);
            // Number 200 plays a value that the method language does not know; the others are
            // answered with the text "sys".
            return number != 200;
        };
        methods.assignSystemItem = [](int16_t number, ValueCell& value) {
            String255 text;
            // Recorded as text, so that assigned values can be compared without keeping their
            // cells.
            value.FormatText(text, false);
            Methods().assigned.emplace_back(number, Str(text));
        };
        methods.methodRunning = [] { return Methods().runCounter != 0; };
        methods.stopMethodRun = [] { Methods().runCounter = 0; };
        int16_t error = 0;
        m_row.InitRow(error);
        ASSERT_EQ(error, 0);
        // Set to recognizable values that the tests read back: this format as number 109, the 12
        // as 114 and the 0.5 as 116.
        m_settings.formats[0] = value_test::Coded("D.M.Y");
        m_settings.number = 12;
        m_settings.floating = 0.5;
    }
    void TearDown() override {
        RowServices() = m_saved;
        value_test::ValueTest::TearDown();
    }

    bool Get(int16_t number, FullValueCell& out) {
        return m_row.GetContextValue(m_settings, nullptr, number, out);
    }
    bool Set(int16_t number, FullValueCell& value) {
        return m_row.SetContextValue(m_settings, nullptr, number, value);
    }

    RowServiceTable m_saved;
    ListObject m_row;
    DataContextSettings m_settings;
};

TEST_F(ContextValuesTest, WhichNumbersAreBuiltIn) {
    for (int32_t number : {61, 62, 63, 69, 230, 239, 5000})
        EXPECT_TRUE(IsContextValueNumber(number)) << number;
    for (int32_t number : {1, 60, 64, 68, 231, 238})
        EXPECT_FALSE(IsContextValueNumber(number)) << number;
    FullValueCell out;
    // Numbers that are not built in are turned away before the method language is asked, which the
    // empty list below confirms.
    EXPECT_FALSE(Get(64, out));
    EXPECT_FALSE(Get(238, out));
    EXPECT_TRUE(Methods().asked.empty());
    EXPECT_TRUE(Get(61, out));
    EXPECT_TRUE(Get(239, out));
    EXPECT_EQ(Methods().asked, (std::vector<int16_t>{61, 239}));
    EXPECT_EQ(Str(out.TextAsCountedString(false)), "sys");
    EXPECT_FALSE(Get(200, out)) << "a system value the method language does not have";
}

TEST_F(ContextValuesTest, ReadingTheTable) {
    FullValueCell out;
    ASSERT_TRUE(Get(63, out));
    EXPECT_EQ(out.Type(), TypeDateTime);
    EXPECT_EQ(out.Subtype(), 1);
    EXPECT_EQ(out.InlineDateTime().year, 2031);
    ASSERT_TRUE(Get(100, out));
    EXPECT_EQ(out.Subtype(), 6);
    ASSERT_TRUE(Get(109, out));
    EXPECT_EQ(out.Type(), TypeCharacter);
    EXPECT_EQ(Str(out.TextAsCountedString(false)), "D.M.Y") << "the format in words";
    ASSERT_TRUE(Get(113, out));
    EXPECT_EQ(out.InlineNumber(), std::numbers::pi);
    EXPECT_EQ(out.Subtype(), 15);
    ASSERT_TRUE(Get(114, out));
    EXPECT_EQ(out.InlineInteger(), 12);
    ASSERT_TRUE(Get(115, out));
    // In a cell 1 stands for false and 2 for true, whereas the flag in the settings is 0 or 1.
    EXPECT_EQ(out.InlineBoolean(), 1) << "false";
    ASSERT_TRUE(Get(116, out));
    EXPECT_EQ(out.InlineNumber(), 0.5);
    ASSERT_TRUE(Get(118, out));
    EXPECT_EQ(out.Type(), TypeInteger);
    // 124 and 125 are refused here because no method is running; further down, with one running,
    // they answer.
    for (int16_t refused : {122, 123, 150, 124, 125})
        EXPECT_FALSE(Get(refused, out)) << refused;
    ASSERT_TRUE(Get(126, out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(out.Type(), TypeCharacter);
    EXPECT_TRUE(Methods().asked.empty());

    // While a method runs, 124 and 125 answer.
    Methods().runCounter = 2;
    ASSERT_TRUE(Get(124, out));
    // The answer is 0 and not the counter's 2.
    EXPECT_EQ(out.InlineInteger(), 0);
    ASSERT_TRUE(Get(125, out));
    EXPECT_EQ(out.Type(), TypeCharacter);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(ContextValuesTest, AssigningTheTable) {
    FullValueCell value;
    value.SetInteger(25);
    EXPECT_TRUE(Set(114, value));
    // Values beyond 20 in either direction are brought to the limit: 25 becomes 20 and -25 becomes
    // -20.
    EXPECT_EQ(m_settings.number, 20);
    value.SetInteger(-25);
    EXPECT_TRUE(Set(114, value));
    EXPECT_EQ(m_settings.number, -20);

    value.SetNumber(150, 0);
    // Unlike number 114, this one is not brought to a limit: 150 leaves the old 0.5 in place, and
    // the call still returns true. A caller cannot tell from the result that nothing was stored.
    EXPECT_TRUE(Set(116, value));
    EXPECT_EQ(m_settings.floating, 0.5) << "out of range: nothing changes";
    value.SetNumber(99.5, 1);
    EXPECT_TRUE(Set(116, value));
    EXPECT_EQ(m_settings.floating, 99.5);

    value.SetBoolean(2, 0);
    EXPECT_TRUE(Set(115, value));
    EXPECT_EQ(m_settings.flag, 1);
    value.SetInteger(0);
    EXPECT_TRUE(Set(115, value));
    EXPECT_EQ(m_settings.flag, 0);

    value.SetData(TypeCharacter, "Y-M-D", 5, 0);
    EXPECT_TRUE(Set(121, value));
    EXPECT_EQ(Str(m_settings.formats[2]), "Y-M-D");

    for (int16_t refused : {122, 123, 150})
        EXPECT_FALSE(Set(refused, value)) << refused;
    Methods().runCounter = 3;
    // Assigning to 124 or 125 returns false and yet has an effect: it stops the running methods,
    // taking the counter from 3 to 0. The counter is therefore set again before the second call.
    EXPECT_FALSE(Set(124, value));
    EXPECT_EQ(Methods().runCounter, 0);
    Methods().runCounter = 3;
    EXPECT_FALSE(Set(125, value));
    EXPECT_EQ(Methods().runCounter, 0);
    // Accepted without reaching the method language, as the empty list of assignments shows.
    EXPECT_TRUE(Set(126, value));
    EXPECT_TRUE(Methods().assigned.empty());

    // The others are system items.
    value.SetInteger(7);
    EXPECT_TRUE(Set(63, value));
    EXPECT_TRUE(Set(240, value));
    EXPECT_FALSE(Set(64, value));
    // 64 is missing from the list: it is not built in and was refused before being passed on.
    EXPECT_EQ(Methods().assigned, (std::vector<std::pair<int16_t, std::string>>{{63, "7"}, {240, "7"}}));
    EXPECT_EQ(value.Type(), TypeInteger) << "the caller's value is left as it was";
}

} // namespace
