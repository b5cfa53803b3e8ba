#include "core/host/user_dialogs.h"

#include <string>

namespace {

// The first of the services that nobody installed, as "group.name" (kept
// until the next call), or null.
template <typename... Entries> const char* FirstMissing(const Entries&... entries) {
    static std::string name;
    bool found = false;
    auto check = [&](const auto& entry) {
        if (found || entry.Installed())
            return;
        name = std::string(entry.Group()) + "." + entry.Name();
        found = true;
    };
    (check(entries), ...);
    return found ? name.c_str() : nullptr;
}

} // namespace

UserDialogTable& UserDialogs() {
    static UserDialogTable table;
    return table;
}

const char* FirstMissingUserDialog() {
    const UserDialogTable& t = UserDialogs();
    return FirstMissing(t.messageBox, t.platformMessageBox, t.showWorkingMessage, t.isWorkingMessageShown,
                        t.setWorkingMessageText, t.setWorkingMessageProgress, t.refreshWorkingMessage,
                        t.closeWorkingMessage, t.pollForCancel);
}
