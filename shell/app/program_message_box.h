// Message boxes of the program.
//
// Every message shown to the user goes through ShowMessageBox, which
// composes the text from a message number and an optional insert, turns its
// line breaks into CR LF pairs and runs the message box dialog over the main
// window. Number 101 is the text of the last error; numbers above 100000
// stand for the number less 100000; other numbers below 100 or above 65535
// show the general text 1211. "//" in a text is a line break.
//
// The text also goes to standard error, where a script that started the
// program (or a person without a screen) reads it; with no display at all
// it goes only there and the box answers No. A responder,
// when set, answers boxes in place of a person (tests and unattended runs).
#pragma once

#include <cstdint>
#include <functional>

#include "core/core_errors.h"
// The button sets and the three usual boxes (ShowOkMessage, AskYesNo,
// AskYesNoDefaultNo), which reach ShowMessageBox through the interface that
// InstallUserDialogs fills.
#include "core/host/user_dialogs.h"
#include "platform/gui/gui_types.h"

class CountedString;

// The text of a message: a non-empty insert replaces the whole text;
// otherwise the message number's text.
void ComposeMessageText(int32_t number, const CountedString* insert, CountedString& out);

// Shows message number with an insert; answers true when the user chose Yes.
bool ShowMessageBox(bool withoutIcon, bool nearTop, int16_t buttons, bool beep, int32_t number,
                    const CountedString* insert);

// The text a box shows: composed, a line feed after every carriage return
// that has none (unless the start-up option turned that off), and each "//"
// made CR LF.
void PrepareMessageBoxText(int32_t number, const CountedString* insert, CountedString& out);
// Puts a line feed after every carriage return not followed by one (as far
// as the text's capacity allows).
void AddLineFeedsAfterReturns(CountedString& text);

// The platform's message box with owner, text, caption and type; while it
// shows, the main window's timer ticks are dropped. Answers the button.
int32_t ShowPlatformMessageBox(platform::HWND owner, const char* text, const char* caption, uint32_t type);

// Called in place of showing a box; answers whether Yes was chosen.
using MessageBoxResponder = std::function<bool(int32_t number, const CountedString& text)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
