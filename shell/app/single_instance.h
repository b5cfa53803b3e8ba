// Only one running instance, when the user asks for it.
//
// With the general setting "SingleInstance" on, the running instance keeps
// the path of its channel (platform/ipc/instance_channel.h) in the setting
// "HWND", from right after start-up until its main loop has ended ("0"
// then). A second start finds it there and hands over the file named on its
// command line, or only asks it to come to the front, and ends. Across
// processes nothing but these two requests is accepted: the running side
// turns a file name into an atom and posts itself message 1424 with
// wParam 14, as an embedding host would.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

namespace platform {
struct InstanceRequest;
}

// The channel's name and how often the running instance looks at it.
constexpr const char* InstanceChannelName = "zerva7-instance";
constexpr uintptr_t InstanceChannelTimerId = 0x5A37;
constexpr uint32_t InstanceChannelInterval = 200;

// The setting "SingleInstance"; with a new value it is written first.
bool IsSingleInstance(const uint8_t* newValue);

// The channel of the running instance that "HWND" names, or empty.
std::string FindRunningInstance();

// With a main window: opens the channel, names it in "HWND" and starts
// looking at it. Without one: writes "0" and closes the channel.
void StoreRunningInstance(platform::HWND mainWindow);

// Hands the command line's file (or only an activation) to the running
// instance; false when none listens (the stale "HWND" is then reset).
bool HandOverToRunningInstance(const std::string& channel, const char* commandLine);

// What the running instance does with a request.
void ReceiveInstanceRequest(platform::HWND mainWindow, const platform::InstanceRequest& request);

// Takes waiting requests (the main window's timer calls it).
void PollRunningInstanceChannel(platform::HWND mainWindow);
