#include "core/host/headless_host.h"

#include <cstdio>
#include <iterator>

#include "core/host/action_services.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/output_channels.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/resource_text.h"
#include "core/values/container_stand_ins.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/message_box.h"

namespace {

// A message box: its number and text (the insert, or else the number's
// text) go to standard error, and the default button answers.
bool HeadlessMessageBox(bool, bool, int16_t buttons, bool, int32_t number, const CountedString* insert) {
    String255 text;
    if (insert != nullptr && !insert->IsEmpty())
        text.Copy(*insert);
    else
        LoadResourceText(number, text);
    std::fprintf(stderr, "message %d: %s\n", static_cast<int>(number), text.CText());
    return buttons == MessageBoxYesNo;
}

// The default button of a platform box's type: the first unless the type
// names another of its buttons.
int32_t DefaultButtonOf(uint32_t type) {
    using namespace platform;
    static constexpr int32_t Ok[] = {IDOK}, OkCancel[] = {IDOK, IDCANCEL},
                             AbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE},
                             YesNoCancel[] = {IDYES, IDNO, IDCANCEL}, YesNo[] = {IDYES, IDNO},
                             RetryCancel[] = {IDRETRY, IDCANCEL};
    auto pick = [type](const auto& buttons) {
        size_t index = (type & MB_DEFMASK) >> 8;
        return buttons[index < std::size(buttons) ? index : 0];
    };
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return pick(OkCancel);
    case MB_ABORTRETRYIGNORE:
        return pick(AbortRetryIgnore);
    case MB_YESNOCANCEL:
        return pick(YesNoCancel);
    case MB_YESNO:
        return pick(YesNo);
    case MB_RETRYCANCEL:
        return pick(RetryCancel);
    default:
        return pick(Ok);
    }
}

int32_t HeadlessPlatformMessageBox(platform::HWND, const char* text, const char*, uint32_t type) {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    return DefaultButtonOf(type);
}

// No working message is ever shown.
bool NoWorkingMessage(bool, bool, bool, bool, int32_t, const CountedString*) {
    return false;
}
bool WorkingMessageNotShown() {
    return false;
}
void IgnoreWorkingMessageText(int32_t, const CountedString*) {}
int16_t PassProgressResult(int16_t result, int32_t, bool) {
    return result;
}
void NothingToDo() {}

// Nobody asks to stop.
bool NeverCancelled(bool) {
    return false;
}

void InstallHeadlessUserDialogs() {
    UserDialogTable& dialogs = UserDialogs();
    dialogs.messageBox = HeadlessMessageBox;
    dialogs.platformMessageBox = HeadlessPlatformMessageBox;
    dialogs.showWorkingMessage = NoWorkingMessage;
    dialogs.isWorkingMessageShown = WorkingMessageNotShown;
    dialogs.setWorkingMessageText = IgnoreWorkingMessageText;
    dialogs.setWorkingMessageProgress = PassProgressResult;
    dialogs.refreshWorkingMessage = NothingToDo;
    dialogs.closeWorkingMessage = NothingToDo;
    dialogs.pollForCancel = NeverCancelled;
}

// No channel is open without the output subsystem.
void NoChannelPath(int16_t, CountedString& out, bool) {
    out.SetLength(0);
}

} // namespace

void InstallHeadlessHost() {
    // The answers of absent parts of the core. The data context's stand-ins
    // lie above this layer: a run of the data engine without the
    // application host installs them itself (InstallContextStandIns).
    InstallContainerStandIns();
    InstallRowStandIns();
    InstallHeadlessUserDialogs();
    InstallHeadlessActionServices();
    InstallHeadlessDebuggerServices();
    InstallHeadlessFatalErrorServices();
    OutputChannels().channelPath = NoChannelPath;
}
