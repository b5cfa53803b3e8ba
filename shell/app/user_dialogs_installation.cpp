/*
 * Connects the shared table of user dialogs to the shell's own functions, so that code calling
 * through the table reaches them without including the shell. The platform's file dialogs keep a
 * separate hook for their message box, which is set in the same call.
 */
#include "shell/app/user_dialogs_installation.h"

#include "core/host/user_dialogs.h"
#include "platform/gui/file_dialogs.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_message_box.h"
#include "shell/app/working_message.h"

namespace {

// The working message over the main window; the window object stays with
// the shell.
bool OpenWorkingMessage(bool narrow, bool atTop, bool withCancel, bool withCount, int32_t number,
                        const CountedString* insert) {
    // No owner is passed, so the message is placed by the main window alone. False also covers a
    // message that was closed again while it opened.
    return ShowWorkingMessage(nullptr, narrow, atTop, withCancel, withCount, number, insert) != nullptr;
}

} // namespace

void InstallUserDialogs() {
    UserDialogTable& dialogs = UserDialogs();
    dialogs.messageBox = ShowMessageBox;
    dialogs.platformMessageBox = ShowPlatformMessageBox;
    dialogs.showWorkingMessage = OpenWorkingMessage;
    dialogs.isWorkingMessageShown = IsWorkingMessageShown;
    dialogs.setWorkingMessageText = SetWorkingMessageText;
    dialogs.setWorkingMessageProgress = SetWorkingMessageProgress;
    dialogs.refreshWorkingMessage = RefreshWorkingMessage;
    dialogs.closeWorkingMessage = CloseWorkingMessage;
    dialogs.pollForCancel = PollForCancel;
    dialogs.pollRunning = IsPollRunning;
    platform::SetFileDialogMessageBox(ShowPlatformMessageBox);
}
