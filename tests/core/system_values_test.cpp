/*
 * Checks the values of the machine and the host that are read by number, as a number or as text.
 * The fixture puts its own screen width and host answer into the process-wide sources, and
 * ReadSystemValue and GetSystemValue are then called against them. Host text also depends on the
 * embedded flag and on whether the host's block is still live.
 */
#include "core/host/system_sources.h"
#include "core/text/system_values.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// HostAnswer reads this at each call, so a test can change the host's answer between two reads.
void* g_hostAnswer = nullptr;
void* HostAnswer() {
    return g_hostAnswer;
}
int32_t Width() {
    return 1280;
}

// Runs as if embedded in a host window, with the host's answer chosen by
// the test.
class SystemValues : public ::testing::Test {
protected:
    void SetUp() override {
        SystemSources().values.screenWidth = Width;
        SystemSources().values.askHostText = HostAnswer;
    }
    void TearDown() override {
        SetEmbedded(false);
        // m_previous was copied when the fixture was constructed, before SetUp replaced two of the
        // sources.
        SystemSources().values = m_previous;
        g_hostAnswer = nullptr;
    }

    // Builds the string from the stored length, so a zero byte inside the text would show up in
    // the comparison.
    static std::string Text(int16_t code) {
        SystemValue value;
        EXPECT_TRUE(ReadSystemValue(code, value));
        EXPECT_TRUE(value.isText);
        return std::string(reinterpret_cast<const char*>(value.text.Text()), value.text.Length());
    }

    // The core's own answers, put back after each test.
    const SystemValueSourceServices m_previous = SystemSources().values;
};

TEST_F(SystemValues, NumbersOfTheMachine) {
    SystemValue value;
    ASSERT_TRUE(ReadSystemValue(104, value));
    EXPECT_EQ(value.number, 1280);
    ASSERT_TRUE(ReadSystemValue(105, value));
    // The fixture replaces only the width, so this height is the core's own answer.
    EXPECT_EQ(value.number, 768);
    ASSERT_TRUE(ReadSystemValue(100, value));
    EXPECT_EQ(value.number, 1);
    ASSERT_TRUE(ReadSystemValue(107, value));
    EXPECT_GT(value.number, 0);
    ASSERT_TRUE(ReadSystemValue(108, value));
    EXPECT_GE(value.number, 0);
    EXPECT_LE(value.number, 100);
    ASSERT_TRUE(ReadSystemValue(200, value));
    EXPECT_EQ(value.number, 0);
    // Numbers without a value are refused, even when their neighbours have one.
    EXPECT_FALSE(ReadSystemValue(103, value));
    EXPECT_FALSE(ReadSystemValue(203, value));
}

TEST_F(SystemValues, CommandLineAndValueCells) {
    // The command line outlasts the test, hence the null at the end.
    SetProgramCommandLine("zerva7 /W /tmp demo.zlb");
    EXPECT_EQ(Text(202), "zerva7 /W /tmp demo.zlb");
    ValueCell cell;
    ASSERT_TRUE(GetSystemValue(202, cell));
    EXPECT_EQ(cell.Type(), TypeCharacter);
    ASSERT_TRUE(GetSystemValue(104, cell));
    EXPECT_EQ(cell.Type(), TypeInteger);
    EXPECT_EQ(cell.GetInteger(), 1280);
    EXPECT_FALSE(GetSystemValue(999, cell));
    EXPECT_EQ(cell.GetInteger(), 1280); // left alone
    SetProgramCommandLine(nullptr);
}

TEST_F(SystemValues, HostTextOnlyFromLiveHostBlocks) {
    void* block = AllocateHostBlock(16);
    ASSERT_NE(block, nullptr);
    // Ten bytes are the nine letters and the closing zero, where the text ends although the block
    // has 16.
    std::memcpy(block, "from host", 10);
    g_hostAnswer = block;
    EXPECT_EQ(Text(201), ""); // not embedded: the host is not asked
    EXPECT_EQ(HostBlockSize(block), 16);

    SetEmbedded(true);
    EXPECT_EQ(Text(201), "from host");
    EXPECT_EQ(HostBlockSize(block), -1); // freed after reading

    // An array on the stack never came from AllocateHostBlock, so its content is not taken as
    // text.
    char foreign[] = "not ours";
    g_hostAnswer = foreign;
    EXPECT_EQ(Text(201), "");
    g_hostAnswer = nullptr;
    EXPECT_EQ(Text(201), "");

    // At most 255 bytes, and never beyond the block.
    void* big = AllocateHostBlock(400);
    // No zero byte in 400, so only the limit of 255 ends the text.
    std::memset(big, 'x', 400);
    g_hostAnswer = big;
    EXPECT_EQ(Text(201), std::string(255, 'x'));
    // Three letters without a closing zero: the block's size ends the text.
    void* small = AllocateHostBlock(3);
    std::memcpy(small, "abc", 3);
    g_hostAnswer = small;
    EXPECT_EQ(Text(201), "abc");
    // Reading has already freed the block, so there is nothing left to release.
    EXPECT_FALSE(ReleaseHostBlock(small));
}

} // namespace
