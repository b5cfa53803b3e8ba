// The design layer's system-event step with the application's services: the
// debugger itself goes on and off with the debug-wanted flag, and a debug
// context that went is told by the registry of live objects.
#include "shell/events/debugger_design_events.h"

#include <gtest/gtest.h>

#include <memory>

#include "method/debugger.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"

namespace {

class DebuggerDesignEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = &TheDesignEventServices();
        SetDesignEventServices(&TheDebuggerDesignEventServices());
        RunState().Init();
    }
    void TearDown() override {
        StopDebugger();
        RunState().Init();
        SetDesignEventServices(m_before == &TheDebuggerDesignEventServices() ? m_before : nullptr);
    }
    DesignEventServices* m_before = nullptr;
};

TEST_F(DebuggerDesignEventsTest, TheDebugWantedFlagTurnsTheDebuggerOnAndOff) {
    DesignState state;
    state.debugContext = std::make_unique<ExecutionContext>(nullptr, 0, 0);
    struct Step {
        bool wanted;
        int16_t event;
        bool on;
    };
    const Step steps[] = {
        {false, DesignEventDebugWanted, false}, {true, DesignEventDebugWanted, true},
        {true, DesignEventMenusChanged, true},  {false, DesignEventMenusChanged, false},
        {true, DesignEventMenusChanged, true},  {true, DesignEventApplicationClosing, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        state.debugWanted = step.wanted;
        bool handled = false;
        HandleDesignEvent(state, step.event, handled);
        EXPECT_EQ(DebuggerActive(), step.on);
    }
    EXPECT_FALSE(TheDebuggerDesignEventServices().ContextHasEnded(state.debugContext.get()));
    ExecutionContext* gone = state.debugContext.get();
    state.debugContext.reset();
    EXPECT_TRUE(TheDebuggerDesignEventServices().ContextHasEnded(gone));
    // The start-up event clears the flag.
    SetDebuggerActive(true);
    bool handled = false;
    HandleDesignEvent(state, DesignEventStartup, handled);
    EXPECT_FALSE(DebuggerActive());
}

} // namespace

namespace {

TEST(DebugWanted, TheFlagFollowsTheMenuAndAWantedDebuggerHasAContextOfTheLibrary) {
    int first = 0, second = 0;
    Library* one = reinterpret_cast<Library*>(&first);
    Library* other = reinterpret_cast<Library*>(&second);
    DesignState state;
    EXPECT_EQ(SetDebugWanted(state, false, one), DesignEventMenusChanged);
    EXPECT_FALSE(state.debugWanted);
    EXPECT_EQ(state.debugContext, nullptr); // off makes no context

    EXPECT_EQ(SetDebugWanted(state, true, one), DesignEventDebugWanted);
    EXPECT_TRUE(state.debugWanted);
    ASSERT_NE(state.debugContext, nullptr);
    EXPECT_EQ(state.debugContext->GetLibrary(), one);
    LiveObjectId kept = state.debugContext->Id();
    SetDebugWanted(state, true, one);
    EXPECT_EQ(state.debugContext->Id(), kept); // the same library keeps its context

    SetDebugWanted(state, true, other);
    EXPECT_EQ(state.debugContext->GetLibrary(), other);
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(kept)); // the old one went with its replacement

    EXPECT_EQ(SetDebugWanted(state, false, other), DesignEventMenusChanged);
    EXPECT_FALSE(state.debugWanted);
}

} // namespace
