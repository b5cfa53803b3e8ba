// Message boxes of the program.
//
// Every message shown to the user goes through ShowMessageBox, which
// composes the text from a message number and an optional insert. Until the
// dialogs exist the box writes its text to standard error and answers as if
// the user chose its default button. A responder, when set, answers boxes in
// place of a person (tests and unattended runs).
#pragma once

#include <cstdint>
#include <functional>

#include "core/core_errors.h"
#include "platform/gui/gui_types.h"

class CountedString;

// Button sets of ShowMessageBox.
constexpr int16_t MessageBoxOk = 0;
constexpr int16_t MessageBoxYesNo = 1;          // Yes is the default
constexpr int16_t MessageBoxYesNoDefaultNo = 2; // No is the default

// The text of a message: a non-empty insert replaces the whole text;
// otherwise the message number's text.
void ComposeMessageText(int32_t number, const CountedString* insert, CountedString& out);

// Shows message number with an insert; answers true when the user chose Yes.
bool ShowMessageBox(bool withoutIcon, bool nearTop, int16_t buttons, bool beep, int32_t number,
                    const CountedString* insert);

// The platform's message box with owner, text, caption and type; while it
// shows, the main window's timer ticks are dropped. Answers the button.
int32_t ShowPlatformMessageBox(platform::HWND owner, const char* text, const char* caption, uint32_t type);

// Called in place of showing a box; answers whether Yes was chosen.
using MessageBoxResponder = std::function<bool(int32_t number, const CountedString& text)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
