/*
 * Lets a second start pass its work to the instance already running. The running one opens a
 * channel, stores its name as a setting and polls it; a new one looks that name up and sends
 * either a file to open or a plain request to come forward. Received requests end up as window
 * activation and, for a file, a posted message.
 */
#include "shell/app/single_instance.h"

#include "core/memory/counted_string.h"
#include "platform/base/atoms.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/timers.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/ipc/instance_channel.h"
#include "shell/app/command_line.h"
#include "shell/app/main_window.h"
#include "shell/app/settings_store.h"

using namespace platform;

namespace {

constexpr const char* SingleInstanceValue = "SingleInstance";
constexpr const char* RunningInstanceValue = "HWND";
constexpr const char* NoInstance = "0";

} // namespace

// A null pointer only queries. Otherwise the value is written first, so the answer is what the
// store now holds.
bool IsSingleInstance(const uint8_t* newValue) {
    if (newValue != nullptr)
        WriteSettingText(GeneralSection, SingleInstanceValue, *newValue ? "1" : "0");
    return ReadGeneralBoolean(SingleInstanceValue);
}

std::string FindRunningInstance() {
    std::string channel;
    if (!ReadSettingText(GeneralSection, RunningInstanceValue, channel) || channel == NoInstance)
        return {};
    return channel;
}

void StoreRunningInstance(HWND mainWindow) {
    if (mainWindow == nullptr) {
        WriteSettingText(GeneralSection, RunningInstanceValue, NoInstance);
        CloseInstanceChannel();
        return;
    }
    std::string channel = OpenInstanceChannel(InstanceChannelName);
    // Without a channel nothing is stored and no timer starts, so no name is published that nobody
    // polls.
    if (channel.empty())
        return;
    WriteSettingText(GeneralSection, RunningInstanceValue, channel);
    SetTimer(mainWindow, InstanceChannelTimerId, InstanceChannelInterval, nullptr);
}

bool HandOverToRunningInstance(const std::string& channel, const char* commandLine) {
    InstanceRequest request;
    CountedText<255> name;
    if (CommandLineParser::Next(commandLine, name, nullptr)) {
        request.kind = InstanceRequestOpenFile;
        request.fileName = name.CText();
    } else {
        request.kind = InstanceRequestActivate;
    }
    if (SendInstanceRequest(channel, request))
        return true;
    // The stored name did not answer, so it is cleared and later starts no longer try it.
    WriteSettingText(GeneralSection, RunningInstanceValue, NoInstance);
    return false;
}

void ReceiveInstanceRequest(HWND mainWindow, const InstanceRequest& request) {
    if (mainWindow == nullptr)
        return;
    // A dialog open over the main window is brought forward instead of the window behind it.
    HWND front = GetLastActivePopup(mainWindow);
    if (IsIconic(front))
        ShowWindow(front, SW_RESTORE);
    SetForegroundWindow(front);
    if (request.kind != InstanceRequestOpenFile)
        return;
    // The main window reads the name from the atom and deletes it.
    ATOM atom = GlobalAddAtom(request.fileName.c_str());
    // Posting returns before the message is handled, so the name travels as an atom that outlives
    // this request. A zero atom means the name could not be stored, and nothing is posted.
    if (atom != 0)
        PostMessage(mainWindow, MessagePrivate, PrivateOpenNamedLibrary, atom);
}

void PollRunningInstanceChannel(HWND mainWindow) {
    PollInstanceChannel(
        [mainWindow](const InstanceRequest& request) { ReceiveInstanceRequest(mainWindow, request); });
}
