#include "core/memory/fatal_error.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/counted_string.h"
#include "method/debugger.h"
#include "method/queue_runner.h"
#include "platform/gui/message_queue.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/window_message_action.h"

namespace {

// Records every box instead of showing it.
class FatalErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        int code;
        platform::TakeQuitMessage(code);
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            shown.push_back(number);
            lastText.Copy(text);
            if (nested) {
                nested = false;
                FatalError(4321, nullptr);
            }
            return false;
        });
    }
    void TearDown() override {
        SetMessageBoxResponder(nullptr);
        SetEmbedded(false);
    }

    std::vector<int32_t> shown;
    String255 lastText;
    bool nested = false;
};

TEST_F(FatalErrorTest, UnwindsToAnArmedRecoveryPoint) {
    bool ranOn = false;
    int32_t eventsBefore = SystemEventsRun();
    RecoveryPoint recovery;
    int result = recovery.Run([&] {
        FatalError(1234, nullptr);
        ranOn = true;
    });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(shown, std::vector<int32_t>{1234});
    EXPECT_EQ(SystemEventsRun(), eventsBefore + 1);
    EXPECT_EQ(LastSystemEventCode(), MessageFatalError);
    EXPECT_FALSE(IsReportingFatalError());
    int code;
    EXPECT_FALSE(platform::TakeQuitMessage(code));
}

TEST_F(FatalErrorTest, WithoutRecoveryPointPostsQuitAndReturns) {
    ASSERT_FALSE(IsRecoveryPointArmed());
    CountedText<20> insert("disk full");
    FatalError(1109, &insert);
    EXPECT_EQ(shown, std::vector<int32_t>{1109});
    EXPECT_EQ(lastText.Compare(insert), 0); // the insert replaces the whole text
    int code = 0;
    ASSERT_TRUE(platform::TakeQuitMessage(code));
    EXPECT_EQ(code, 4);
}

TEST_F(FatalErrorTest, EmbeddedShowsNothingButStillUnwinds) {
    SetEmbedded(true);
    int32_t eventsBefore = SystemEventsRun();
    RecoveryPoint recovery;
    EXPECT_EQ(recovery.Run([] { FatalError(1234, nullptr); }), -1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(SystemEventsRun(), eventsBefore);
}

TEST_F(FatalErrorTest, SecondErrorWhileReportingShowsNothingMore) {
    nested = true;
    {
        RecoveryPoint recovery;
        EXPECT_EQ(recovery.Run([] { FatalError(1234, nullptr); }), -1);
        EXPECT_EQ(shown, std::vector<int32_t>{1234});
        EXPECT_FALSE(IsReportingFatalError());
    }

    // Without a recovery point both errors post quit; the second shows nothing.
    nested = true;
    shown.clear();
    FatalError(1234, nullptr);
    EXPECT_EQ(shown, std::vector<int32_t>{1234});
    EXPECT_FALSE(IsReportingFatalError());
}

// A destructor that meets a fatal error of its own while the unwind of an
// earlier one runs through it: the second is not thrown (a throw there ends
// the program, also from a destructor that may throw, as this one), nothing
// more is shown, and the unwind reaches the recovery point with the first.
TEST_F(FatalErrorTest, AnErrorInADestructorDuringTheUnwindOfAnotherReturnsToIt) {
    struct EndsBadly {
        bool& returned;
        ~EndsBadly() noexcept(false) {
            FatalError(4321, nullptr);
            returned = true;
        }
    };
    bool returned = false;
    bool ranOn = false;
    RecoveryPoint recovery;
    int result = recovery.Run([&] {
        EndsBadly ending{returned};
        FatalError(1234, nullptr);
        ranOn = true;
    });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(ranOn);
    EXPECT_TRUE(returned);
    EXPECT_EQ(shown, std::vector<int32_t>{1234});
    EXPECT_FALSE(IsReportingFatalError());
    int code;
    EXPECT_FALSE(platform::TakeQuitMessage(code));

    // Outside an unwind the same destructor's error unwinds as any other.
    returned = false;
    shown.clear();
    EXPECT_EQ(recovery.Run([&] { EndsBadly{returned}; }), -1);
    EXPECT_FALSE(returned);
    EXPECT_EQ(shown, std::vector<int32_t>{4321});
}

// The abandoned work's queue run and the debugger's text capture end first,
// also when nothing is shown.
TEST_F(FatalErrorTest, EndsTheQueueRunAndTheTextCapture) {
    for (bool embedded : {false, true}) {
        SetEmbedded(embedded);
        SetRunningActionQueue(reinterpret_cast<ActionQueue*>(&shown));
        BeginTextCapture();
        RecoveryPoint recovery;
        EXPECT_EQ(recovery.Run([] { FatalError(1234, nullptr); }), -1);
        EXPECT_EQ(RunningActionQueue(), nullptr) << embedded;
        EXPECT_FALSE(IsTextCaptureOn()) << embedded;
    }
}

TEST_F(FatalErrorTest, RecoveryPointDisarmsWhenItEnds) {
    {
        RecoveryPoint recovery;
        EXPECT_TRUE(IsRecoveryPointArmed());
        EXPECT_EQ(recovery.Run([] {}), 0);
    }
    EXPECT_FALSE(IsRecoveryPointArmed());
}

} // namespace
