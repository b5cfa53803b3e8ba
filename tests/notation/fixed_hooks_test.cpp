// The clear-flag command handlers and the fixed-answer hooks.
#include <gtest/gtest.h>

#include "data/context/variable_reference.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "notation/core/fixed_hooks.h"
#include "shell/dde/dde_session.h"

namespace {

TEST(FixedHook, ClearFlagCommandsSucceedAndLeaveTheFlag0) {
    bool built = CommandTable::IsBuilt();
    if (!built)
        CommandTable::BuildCommandTable();
    std::vector<uint16_t> commands;
    for (uint16_t n = 125; n <= 136; ++n)
        commands.push_back(n);
    for (uint16_t n : {138, 139, 148, 149, 150})
        commands.push_back(n);
    for (uint16_t command : commands) {
        SCOPED_TRACE(command);
        CommandHandler handler = CommandTable::Instance().HandlerOf(command);
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler == ExecuteClearFlagCommandGroup1 || handler == ExecuteClearFlagCommandGroup2);
        EditableCommandLine line;
        line.SetCommand(command);
        ItemAddress address;
        RunState().commandFlag = 1;
        EXPECT_EQ(handler(line, address), 0);
        EXPECT_EQ(RunState().commandFlag, 0);
    }
    RunState().commandFlag = 1;
    EXPECT_EQ(ClearCommandFlag(), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(PrintNameHook(), 1);
    EXPECT_EQ(DdeChannelCloseHook(), 1);
    EXPECT_EQ(CommandHookOne(), 1);
    EXPECT_EQ(CommandHookError(), 24053);
    RunState().Init();
    if (!built)
        CommandTable::FreeCommandTable();
}

TEST(FixedHook, NoReferenceIsLinkedWithoutADdeSession) {
    ASSERT_EQ(GetCurrentDdeSession(), nullptr);
    VariableReference reference;
    bool hot = true;
    EXPECT_FALSE(IsReferenceDdeLinked(hot, reference));
    EXPECT_FALSE(hot);
    EXPECT_EQ(GetDdeServerState(), nullptr);
}

} // namespace
