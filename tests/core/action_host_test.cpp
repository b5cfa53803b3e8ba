// The host interfaces of pending actions, the fatal error and the debugger:
// a part missing at start-up ends in the fatal error naming it, also when
// the missing part is one the fatal error itself asks for, and a run without
// the shell installs every stand-in in one call.
#include "core/host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/action_services.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/headless_host.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "platform/gui/message_queue.h"
#include "tests/core/recorded_boxes.h"
#include "tests/support/host_snapshot.h"

namespace {

// Takes a service's installation away and puts it back however the test
// ends.
template <typename Slot> class RemovedService {
public:
    explicit RemovedService(Slot& service) : m_service(service), m_saved(service.Installation()) {
        m_service = nullptr;
    }
    ~RemovedService() { m_service = m_saved; }
    RemovedService(const RemovedService&) = delete;
    RemovedService& operator=(const RemovedService&) = delete;

private:
    Slot& m_service;
    typename Slot::Function m_saved;
};


class ActionHostTest : public RecordedBoxesTest {
protected:
    // Runs RequireHostInstalled at a recovery point; gives what it wrote to
    // standard error.
    std::string RequireAtRecoveryPoint(int* result) {
        testing::internal::CaptureStderr();
        RecoveryPoint recovery;
        *result = recovery.Run([] { RequireHostInstalled(); });
        return testing::internal::GetCapturedStderr();
    }

};

// Where the fatal error names the missing service: in its box, or on
// standard error when the missing service is one the report itself needs
// (the box cannot be shown, and asking again would come back for ever).
enum class ToldIn { Box, StandardError };

TEST_F(ActionHostTest, APartMissingAtStartUpEndsInTheFatalErrorNamingIt) {
    ActionServiceTable& actions = ActionServices();
    DebuggerServiceTable& debugger = DebuggerServices();
    FatalErrorServiceTable& fatal = FatalErrorServices();
    // Each case removes one service, runs the check and tells what it wrote.
    auto check = [&](auto& service, const char* name, ToldIn where) {
        shown.clear();
        RemovedService removed(service);
        ASSERT_STREQ(FirstMissingHostService(), name);
        int result = 0;
        std::string error = RequireAtRecoveryPoint(&result);
        EXPECT_EQ(result, -1) << name;
        if (where == ToldIn::Box) {
            ASSERT_EQ(shown.size(), 1u) << name;
            EXPECT_NE(shown[0].find(name), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find("not installed"), std::string::npos) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty()) << name;
            EXPECT_NE(error.find(name), std::string::npos) << name << ": " << error;
        }
    };
    check(actions.runCommand, "ActionServices().runCommand", ToldIn::Box);
    check(actions.runSystemEvent, "ActionServices().runSystemEvent", ToldIn::Box);
    check(debugger.takeError, "DebuggerServices().takeError", ToldIn::Box); // the debugger is off
    check(debugger.textCaptureOn, "DebuggerServices().textCaptureOn", ToldIn::Box);
    check(debugger.active, "DebuggerServices().active", ToldIn::StandardError);
    check(debugger.endTextCapture, "DebuggerServices().endTextCapture", ToldIn::StandardError);
    check(fatal.tellWindows, "FatalErrorServices().tellWindows", ToldIn::StandardError);
    check(fatal.showError, "FatalErrorServices().showError", ToldIn::StandardError);
    EXPECT_EQ(FirstMissingHostService(), nullptr);
}

// Without a recovery point the fatal error posts quit and returns, also when
// it is its own box that is missing: the check ends and so does the program.
TEST_F(ActionHostTest, AMissingBoxWithoutRecoveryPointPostsQuitOnce) {
    RemovedService removed(FatalErrorServices().showError);
    ASSERT_FALSE(IsRecoveryPointArmed());
    testing::internal::CaptureStderr();
    RequireHostInstalled();
    std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("FatalErrorServices().showError"), std::string::npos) << error;
    EXPECT_FALSE(IsReportingFatalError());
    int code = 0;
    ASSERT_TRUE(platform::TakeQuitMessage(code));
    EXPECT_EQ(code, FatalExitCode);
}

TEST_F(ActionHostTest, AHeadlessRunInstallsItsStandInsInOneCall) {
    HostSnapshot host;
    ActionServices() = ActionServiceTable{};
    DebuggerServices() = DebuggerServiceTable{};
    FatalErrorServices() = FatalErrorServiceTable{};
    ASSERT_NE(FirstMissingHostService(), nullptr);
    InstallHeadlessHost();
    EXPECT_EQ(FirstMissingHostService(), nullptr);

    // The stand-ins: the debugger is never on, and a fatal error shows no box
    // but writes its number and insert to standard error.
    EXPECT_FALSE(DebuggerServices().active());
    EXPECT_FALSE(DebuggerServices().textCaptureOn());
    CountedText<20> insert("disk full");
    testing::internal::CaptureStderr();
    RecoveryPoint recovery;
    EXPECT_EQ(recovery.Run([&] { FatalError(1109, &insert); }), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fatal error 1109: disk full\n");
    EXPECT_TRUE(shown.empty());
}

} // namespace
