// The main window: the frame of class "J4" that holds every other window of
// the program. Its procedure turns a close request into the program's
// shutdown, ends the main loop when it is destroyed and serves the private
// message 1424 with which a second instance hands over a file to open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

// The private message of the main window (the user-message base plus 400);
// wParam selects the request.
constexpr platform::UINT MessagePrivate = 0x0400 + 400;
// Request of message 1424: open the library whose name the atom in lParam
// holds, and run its start-up item.
constexpr platform::WPARAM PrivateOpenNamedLibrary = 14;

// Registers the main window class; false when that failed.
bool RegisterMainWindowClass(platform::HINSTANCE instance);

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// Whether the main window's destruction has begun (shutdown then does not
// destroy it again).
bool IsMainWindowBeingDestroyed();

// Opens a library handed over by name (message 1424, wParam 14) and runs its
// start-up item. The library subsystem does the opening; until it exists
// the names handed over are kept in order, for whoever asks.
void OpenHandedOverLibrary(const std::string& name);
const std::vector<std::string>& HandedOverLibraries();
