// The program's message queue.
//
// Messages are taken in this order: posted messages; then input from the
// display (mouse, keys and characters, made into messages for the window
// under the mouse or with the focus as they are taken); then WM_QUIT, once
// no posted message is left; then WM_PAINT for a window with something to
// paint; then WM_TIMER for the timer due first. WM_PAINT and WM_TIMER are
// made only when they are asked for, so a range filter that excludes them
// leaves them waiting. SendMessage calls the window procedure at once.
//
// Window procedures may pump messages again from inside (modal loops,
// tracking, dialogs). Nothing here catches an exception: a fatal unwind out
// of a procedure passes through DispatchMessage and SendMessage unchanged.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Queues a message for the window (null: for the program itself, with no
// window); false for a window that does not exist.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure with the message and answers its result; 0
// for a window that does not exist.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the next message for the window (null: any; its children count as
// the window) within the range first to last (both 0: any), waiting for one.
// Answers 0 for WM_QUIT (which is taken whatever the filter), -1 when no
// message can ever come (the headless display has run out of input and no
// timer is set), and 1 otherwise.
int GetMessage(MSG* message, HWND window, UINT first, UINT last);
// Looks for a message as GetMessage does without waiting; with PM_REMOVE it
// takes it (WM_PAINT stays until the window is validated). PM_NOYIELD is
// accepted and changes nothing: there is no other thread to yield to.
bool PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT flags);
// PeekMessage over two ranges: a message of the first range when there is
// one, else one of the second, as PeekMessage over the one and then the
// other finds them; the display and DDE are asked once for both.
bool PeekMessageInEither(MSG* message, HWND window, UINT first, UINT last, UINT secondFirst, UINT secondLast,
                        UINT flags);
// Waits until a message might be there (input, or a timer due).
bool WaitMessage();

// Hands the message to its window's procedure (or a timer's callback) and
// answers the result.
LRESULT DispatchMessage(const MSG* message);

// Asks the message loop to end with the exit code: WM_QUIT follows once the
// posted messages are gone.
void PostQuitMessage(int exitCode);
// Answers whether a quit is pending and, if so, gives its exit code and
// clears it (for code that ends without taking messages).
bool TakeQuitMessage(int& exitCode);

// A message number unique to the name (compared without case), from 0xC000
// up; the same name always answers the same number. 0 for an empty name.
UINT RegisterWindowMessage(const char* name);

// The queue size request of older systems; the queue grows as it needs, so
// every positive size is accepted.
bool SetMessageQueue(int size);

// The time (clock milliseconds) and cursor position (screen, x low) of the
// last message taken.
int32_t GetMessageTime();
uint32_t GetMessagePos();

// Whether input (mouse or keyboard messages) is waiting.
bool GetInputState();

// Called when a message is awaited and the headless display has nothing
// queued; it may inject input or advance the clock and answers true to go
// on waiting, false to give up. Tests use it; the default gives up.
void SetHeadlessIdleHandler(HeadlessIdleHandler handler);

} // namespace platform
