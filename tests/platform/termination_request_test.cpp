// A termination signal (SIGTERM, SIGINT) is only noted by its handler; the
// program's wait for messages wakes once for it, with a null message, and
// the request stays until it is cleared.
#include <csignal>

#include "gui_test_support.h"
#include "platform/base/termination_request.h"

namespace gui_test {
namespace {

class TerminationRequestTest : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        ClearTerminationRequest();
        CatchTerminationSignals();
    }
    void TearDown() override {
        // The test binary's own handling of the signals comes back.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ClearTerminationRequest();
        Scene::TearDown();
    }
};

TEST_F(TerminationRequestTest, EachSignalIsNotedAndWakesTheWaitOnce) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ClearTerminationRequest();
        EXPECT_FALSE(TerminationRequested());
        std::raise(signal);
        EXPECT_TRUE(TerminationRequested());
        // Nothing else waits: the wait wakes with a null message.
        MSG message;
        ASSERT_EQ(GetMessage(&message, nullptr, 0, 0), 1);
        EXPECT_EQ(message.message, static_cast<UINT>(WM_NULL));
        // Once only; the request itself stays for the program to act on.
        EXPECT_FALSE(TakeTerminationWake());
        EXPECT_TRUE(TerminationRequested());
    }
}

} // namespace
} // namespace gui_test
