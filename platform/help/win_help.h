// Help by topic: the program's replacement for the system help engine.
//
// WinHelp shows a topic of a help file (help_file.h) in a help window of its
// own inside the program's main window: one window per help file, reused
// when the same file is asked again, with the topic's title as its caption
// and its text word-wrapped and scrolling. HELP_QUIT closes the file's
// window. A file that cannot be read, a context number or a key that no
// topic has answers false and shows nothing.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Commands of WinHelp, with the values of the system's help engine.
constexpr UINT HELP_CONTEXT = 0x0001;    // data: the context number
constexpr UINT HELP_QUIT = 0x0002;       // closes the file's window
constexpr UINT HELP_CONTENTS = 0x0003;   // the first topic
constexpr UINT HELP_KEY = 0x0101;        // data: a key text
constexpr UINT HELP_PARTIALKEY = 0x0105; // data: a key's beginning (empty: the contents)

// The class of help windows.
constexpr const char* HelpWindowClassName = "ZervaHelpWindow";

bool WinHelp(HWND mainWindow, const char* helpFile, UINT command, uintptr_t data);

// The help window open for the file, or null (tests, and callers that
// place it).
HWND FindHelpWindow(const char* helpFile);
// The context number of the topic it shows; its scroll position in lines.
uint32_t HelpWindowContext(HWND window);
int32_t HelpWindowScrollLine(HWND window);

} // namespace platform
