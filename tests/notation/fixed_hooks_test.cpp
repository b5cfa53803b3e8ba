// The clear-flag command handlers and the fixed-answer hooks.
#include <gtest/gtest.h>

#include "data/context/variable_reference.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "notation/core/fixed_hooks.h"
#include "shell/dde/dde_link_frame.h"
#include "shell/dde/dde_session.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/visual_object.h"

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

// A field that shows a variable, and counts how often it was asked which.
class BoundField : public VisualObject {
public:
    bool GetDataReference(VariableReference& out) const override {
        ++asked;
        out.Init();
        out.m_group = GroupHashVariables;
        out.m_field = 1;
        return true;
    }
    mutable int asked = 0;
};

TEST(FixedHook, DdeLinkFrameDrawsNothingWithoutALink) {
    ASSERT_EQ(GetCurrentDdeSession(), nullptr);
    // A field that shows no data is never framed.
    VisualObject plain;
    plain.SetRect(Rect::Make(10, 10, 50, 30));
    DrawDdeLinkFrame(plain.m_port, Rect::Make(0, 0, 100, 100), plain);
    MarkDdeLinkedWindow(plain);
    EXPECT_EQ(plain.m_port.m_deviceState, nullptr) << "the port was not touched";

    // A bound field is asked for its reference, which no session links.
    BoundField bound;
    bound.SetRect(Rect::Make(10, 10, 50, 30));
    DrawDdeLinkFrame(bound.m_port, Rect::Make(0, 0, 100, 100), bound);
    MarkDdeLinkedWindow(bound);
    EXPECT_EQ(bound.asked, 2);
    EXPECT_EQ(bound.m_port.m_deviceState, nullptr);
    // An unset reference invalidates nothing (and a port without a window
    // has nothing to invalidate).
    VariableReference unset;
    InvalidateDdeLinkFrame(bound, unset);
}

} // namespace
