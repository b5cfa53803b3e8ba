// The commands that queue input as if the user had given it.
//
// Commands 399 to 407 let a method type keys, press OK or Cancel, click,
// scroll, move the focus to a field or quit: each builds the queued items
// that the window layer makes from real input (a key message, events on a
// field, the quit command) and appends them to the method queue behind
// everything already waiting there. Each first appends a wait that ends the
// method queue's run, so the input is handled once the running methods have
// finished and the main loop has turned again. Every key of a key message
// carries the queued-by-a-method bit (21). None of them answers an error: a
// field that is not found, or cannot take the focus, gets no focus events
// and the command's other events go without a target.
//
// Parameter 0 of 401, 402 and 405 is an item list: element 1 names the
// field (its name or its number as text), elements 2 and 3 are values.
// Parameter 0 of 403 holds the keys two bytes each (core/text/key_code.h,
// KeyCodeFromText).
#pragma once

#include <cstdint>

#include "method/command_table.h"

class CountedString;
class VisualObject;

constexpr uint16_t CommandQueueCancel = 399;
constexpr uint16_t CommandQueueFocus = 400;
constexpr uint16_t CommandQueueClick = 401;
constexpr uint16_t CommandQueueDoubleClick = 402;
constexpr uint16_t CommandQueueKeys = 403;
constexpr uint16_t CommandQueueOk = 404;
constexpr uint16_t CommandQueueScroll = 405;
constexpr uint16_t CommandQueueTab = 406;
constexpr uint16_t CommandQueueQuit = 407;

// The key message of a queued key: a window message of this code without a
// window, the key code in its key word.
constexpr int32_t QueuedKeyMessageCode = 4;
// The built-in command that ends the program.
constexpr int32_t QueuedQuitCommand = 9;
// The sub types of the focus events: the plain form (a relabelled event of
// type 16) and the form of a field inside a repeating-row field (type 72).
constexpr int32_t FocusEventSubType = 30;
constexpr int32_t CellFocusEventSubType = 88;

// Commands 399 to 407; always 0.
int16_t ExecuteQueueEventCommands(CommandLine& line, const ItemAddress& address);

// Queues the focus events of the field of the front window instance that
// the text names (a number as text, or the name of its variable): the
// repeating-row field it lies in first, then the field in the cell form;
// any other field in the plain form. The field; null (nothing queued) when
// none is found or it cannot take the focus.
VisualObject* QueueFieldFocusEvents(const ItemAddress& address, const CountedString& fieldName);

// Appends the focus event of the field (cell form or plain), at the last
// mouse point, with the modifiers held now and the queued bit, then a wait
// that ends the run.
void QueueFocusEvent(VisualObject* field, bool cellForm);
