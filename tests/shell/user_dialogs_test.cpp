// The interface through which the lower layers tell the user and ask: it
// reaches the application's message box, working message and pump once the
// application host is installed, and the headless stand-ins answer plainly.
#include <gtest/gtest.h>

#include <string>

#include "core/host/headless_host.h"
#include "core/host/host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/message_box.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_message_box.h"
#include "shell/app/working_message.h"
#include "tests/support/host_snapshot.h"

namespace {

using namespace platform;

// The responder plays the user: it keeps the number and the text of the box it was asked for and
// says yes to 1500 alone. The call with 1500 therefore shows a yes coming back, and the later call
// that reaches it as 1600 shows a no.
TEST(UserDialogsTest, TheApplicationsBoxAnswersThroughTheInterface) {
    struct Asked {
        int32_t number = 0;
        std::string text;
    } asked;
    // The lambda holds a reference to the local `asked`, so the responder has to be taken out
    // again before the test returns.
    SetMessageBoxResponder([&asked](int32_t number, const CountedString& text) {
        asked.number = number;
        asked.text.assign(text.Text(), text.Text() + text.Length());
        return number == 1500;
    });
    String255 insert("Delete the records?");
    EXPECT_TRUE(AskYesNoDefaultNo(1500, &insert));
    EXPECT_EQ(asked.number, 1500);
    EXPECT_EQ(asked.text, "Delete the records?");
    // The table entry is called directly here, without an insert. The number 101600 reaches the
    // responder as 1600, which is not 1500, so the answer is false.
    EXPECT_FALSE(UserDialogs().messageBox(false, false, MessageBoxYesNo, false, 101600, nullptr));
    EXPECT_EQ(asked.number, 1600); // composed as the shell composes it
    SetMessageBoxResponder(nullptr);
    // Installation() lets the test compare the installed function without calling it, so no
    // platform box has to be answered.
    EXPECT_EQ(UserDialogs().platformMessageBox.Installation(), &ShowPlatformMessageBox);
    // The platform's file dialogs show their checks in the same box.
    FileDialogMessageBox previous = SetFileDialogMessageBox(nullptr);
    // Setting the hook is the way to read it: the call with null hands back the function that was
    // there. It has to be put back afterwards, or later tests would find the hook empty.
    EXPECT_EQ(previous, &ShowPlatformMessageBox);
    SetFileDialogMessageBox(previous);
}

TEST(UserDialogsTest, TheWorkingMessageOperationsReachTheApplicationsMessage) {
    UserDialogTable& dialogs = UserDialogs();
    // A message left open by an earlier test would spoil the checks on the state before showing,
    // so the test stops here if there is one.
    ASSERT_FALSE(dialogs.isWorkingMessageShown());
    EXPECT_EQ(dialogs.setWorkingMessageProgress(9, 3, true), 9); // none shown: passed through only
    String255 text("Sorting");
    ASSERT_TRUE(dialogs.showWorkingMessage(true, false, true, true, 0, &text));
    WorkingMessage* message = CurrentWorkingMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(dialogs.isWorkingMessageShown());
    // The flags passed above were true, false, true, true, and atTop is the one field that must
    // come out false.
    EXPECT_TRUE(message->narrow && !message->atTop && message->withCancel && message->withCount);
    EXPECT_EQ(dialogs.setWorkingMessageProgress(7, 5, false), 7);
    EXPECT_EQ(dialogs.setWorkingMessageProgress(0, 2, true), 0);
    // The last call passed 0 first and got 0 back, yet the count is 7, so that argument is a value
    // handed through and not the new count. The second arguments, 5 and 2, add up to 7.
    EXPECT_EQ(message->count, 7);
    dialogs.setWorkingMessageText(1500, nullptr);
    // This reads through the pointer taken before the text was changed, so it relies on the change
    // being made in the message already shown.
    EXPECT_EQ(message->number, 1500);
    dialogs.refreshWorkingMessage();
    dialogs.closeWorkingMessage();
    EXPECT_FALSE(dialogs.isWorkingMessageShown());
    EXPECT_EQ(CurrentWorkingMessage(), nullptr);
}

// The poll lambda below captures nothing, so it leaves the flag it was given here, where the test
// can read it.
bool g_quietAsked = false;

// The table entry and PollUserForCancel must both end in the installed poll. The first call passes
// true and the second false, so the stored flag shows that the second call arrived too and did not
// just leave the old value.
TEST(UserDialogsTest, ThePollForCancelIsThePump) {
    SetReportOutputPoll([](bool quiet, bool& answer) {
        g_quietAsked = quiet;
        answer = true;
        return true;
    });
    EXPECT_TRUE(UserDialogs().pollForCancel(true));
    EXPECT_TRUE(g_quietAsked);
    EXPECT_TRUE(PollUserForCancel(false));
    EXPECT_FALSE(g_quietAsked);
    // Without this the poll would go on answering yes, and later tests that poll would see their
    // work cancelled.
    SetReportOutputPoll(nullptr);
}

// Runs a test with the headless stand-ins and puts the application's
// functions back after it.
class HeadlessUserDialogsTest : public testing::Test {
protected:
    void SetUp() override { InstallHeadlessHost(); }
    HostSnapshot m_host;
};

TEST_F(HeadlessUserDialogsTest, EveryEntryHasAStandIn) {
    EXPECT_EQ(FirstMissingHostService(), nullptr);
    // Clearing one entry shows that the check reports a gap by the entry's name. The snapshot in
    // the fixture puts the entry back.
    UserDialogs().pollForCancel = nullptr;
    EXPECT_STREQ(FirstMissingHostService(), "UserDialogs().pollForCancel");
}

// With nobody to ask, the answer follows from the buttons: a yes/no box gives true, the same box
// with no as default gives false, and a box with OK alone gives false as well.
TEST_F(HeadlessUserDialogsTest, ABoxWritesItsTextAndAnswersItsDefault) {
    struct Case {
        int16_t buttons;
        bool answer;
    } cases[] = {{MessageBoxOk, false}, {MessageBoxYesNo, true}, {MessageBoxYesNoDefaultNo, false}};
    String255 insert("The file is locked.");
    for (const Case& c : cases) {
        // The capture starts anew for each case, so text written by one box cannot satisfy the
        // checks of the next.
        testing::internal::CaptureStderr();
        EXPECT_EQ(UserDialogs().messageBox(true, false, c.buttons, true, 1500, &insert), c.answer)
            << c.buttons;
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_NE(written.find("1500"), std::string::npos) << written;
        EXPECT_NE(written.find("The file is locked."), std::string::npos) << written;
    }
    EXPECT_TRUE(AskYesNo(1500, &insert));
    EXPECT_FALSE(AskYesNoDefaultNo(1500, &insert));
}

// The default button bits pick a position among the buttons of the type. MB_YESNO with
// MB_DEFBUTTON2 means the second of yes and no, so IDNO; the same bit with abort, retry and ignore
// gives IDRETRY.
TEST_F(HeadlessUserDialogsTest, APlatformBoxAnswersItsDefaultButton) {
    struct Case {
        uint32_t type;
        intptr_t answer;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}, // no third button: the first
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(UserDialogs().platformMessageBox(nullptr, "Replace it?", "", c.type), c.answer) << c.type;
        // The comparison is exact: the text and one line end, with nothing added for the empty
        // caption.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Replace it?\n");
    }
}

// Callers need no special case for a headless run: showing reports false, the other operations may
// still be called with no message there, and progress hands back its first argument, here 1234.
TEST_F(HeadlessUserDialogsTest, NoWorkingMessageShowsAndNothingIsCancelled) {
    UserDialogTable& dialogs = UserDialogs();
    String255 text("Sorting");
    EXPECT_FALSE(dialogs.showWorkingMessage(true, true, true, true, 0, &text));
    EXPECT_FALSE(dialogs.isWorkingMessageShown());
    EXPECT_EQ(CurrentWorkingMessage(), nullptr);
    dialogs.setWorkingMessageText(1500, nullptr);
    dialogs.refreshWorkingMessage();
    dialogs.closeWorkingMessage();
    EXPECT_EQ(dialogs.setWorkingMessageProgress(1234, 5, true), 1234);
    EXPECT_FALSE(dialogs.pollForCancel(true));
    EXPECT_FALSE(PollUserForCancel(false));
}

} // namespace
