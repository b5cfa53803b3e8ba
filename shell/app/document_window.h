// The procedure of document windows, tool windows and toolbars (classes
// "JChild" and "J4Toolbar").
//
// It finds the window's NativeWindow (window long 0) and turns each message
// into a window-message action run at once, or answers the few messages
// the program handles itself: creation and destruction, the background,
// the sizing limits, the system commands and the hooks' name query.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

class ApplicationRecord;
class VisualObject;

// The resource text of the system menu's close item.
constexpr int32_t TextSystemMenuClose = 422;
// The name a window without a name of its own answers the hooks with.
constexpr const char* HookWindowNamePrefix = "K7_Window_";
// The longest name the hooks' query copies (without the zero after it).
constexpr int32_t HookWindowNameLimit = 255;

platform::LRESULT DocumentWindowProc(ApplicationRecord* application, platform::HWND window,
                                     platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);

// The control of the container (or of its window) that answers a mnemonic
// character; null when none does.
VisualObject* FindMnemonicControl(VisualObject* container, uint8_t character, bool ownWindow);
