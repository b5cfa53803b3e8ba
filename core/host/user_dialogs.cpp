/*
 * Holds the single dialog table, created on first use, and checks its entries for one nobody
 * installed.
 */
#include "core/host/user_dialogs.h"

#include "core/host/missing_service.h"

UserDialogTable& UserDialogs() {
    static UserDialogTable table;
    return table;
}

const char* FirstMissingUserDialog() {
    const UserDialogTable& t = UserDialogs();
    // An entry added to the table must be added here too, or its absence goes unreported.
    return FirstMissing(t.messageBox, t.platformMessageBox, t.showWorkingMessage, t.isWorkingMessageShown,
                        t.setWorkingMessageText, t.setWorkingMessageProgress, t.refreshWorkingMessage,
                        t.closeWorkingMessage, t.pollForCancel, t.pollRunning);
}
