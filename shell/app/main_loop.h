// The main loop and the message pumps.
//
// The program runs on one thread, driven by one loop that alternates between
// its own deferred work (the action queue and the method queue) and window
// messages. The outermost loop holds the recovery point to which a fatal
// error returns; nested loops (inside a method command) return as soon as
// methods are due, so only the outermost loop ever runs them. Long
// operations keep the screen alive through PollForCancel (poll_for_cancel.h),
// and mouse tracking polls the button through IsMouseButtonStillDown.
#pragma once

#include <cstdint>

#include "core/host/main_loop_values.h"
#include "platform/gui/gui_types.h"

class ActionQueue;
class MethodQueue;
class PendingAction;
class VisualObject;
struct Point;

// System events the loop delivers.
constexpr int16_t SystemEventIdle = 44;
constexpr int16_t SystemEventKeyboardEcho = 46;
constexpr int16_t SystemEventTimer = 64;
// Event reported to the event hooks for a click on a cancel button.
constexpr int16_t EventCancelClick = 38;

// The main window's timer and its interval.
constexpr uintptr_t MainWindowTimerId = 31;
constexpr uint32_t MainWindowTimerInterval = 500;

// Type-ahead: typed characters kept while a long operation polls.
constexpr int32_t TypeAheadCapacity = 32;

// Answers of RunMainLoop.
constexpr int32_t MainLoopQuit = 0;
constexpr int32_t MainLoopReturned = -1;

// The services of other parts of the program that the loop calls are
// MainLoopHooks() (core/host/main_loop_values.h). Installs the loop's own
// answers: nothing to do, and a system event delivered as a window message
// action without a target. Every reset of the loop installs them again.
void InstallMainLoopHookDefaults();

// The two queues the loop serves (the fourth and fifth entries of the
// global queue table) and the main window.
void SetMainLoopQueues(ActionQueue* actions, MethodQueue* methods);
void SetMainLoopWindow(platform::HWND mainWindow);
platform::HWND MainLoopWindow();

// Runs the loop. Without an awaited item it is the outermost loop; it arms
// the recovery point and answers 0 when the quit flag ends it. With one it
// answers -1 as soon as methods are due or the item left the method queue.
int32_t RunMainLoop(const PendingAction* awaitedItem);

// Takes a message (waiting or not) and translates it; false for the quit
// message (which sets the quit flag) and when nothing was waiting.
bool GetNextMessage(platform::MSG& message, bool wait);
// Takes and dispatches one message; true when one was dispatched.
bool PumpOneMessage(bool wait, bool rememberForDebugger);
// When a message with the number waits, dispatches messages until it was.
void PumpMessagesUntil(platform::UINT messageNumber);

// The quit flag: set when the quit message was taken; ends every loop.
bool IsQuitFlagSet();
void SetQuitFlag(bool set);
// The exit code the quit message carried.
int QuitExitCode();

// A close of the main window that came while a long operation polled (the
// desktop's close button dispatched by the poll): tearing the program down
// there would free the data under the running operation, so the close
// waits. Until the outermost loop takes it, every cancel poll answers that
// the operation is to stop; the outermost loop then posts the main window's
// close once, and the main window clears the deferral when it runs it.
void DeferMainWindowClose();
bool IsMainWindowCloseDeferred();
void ClearDeferredMainWindowClose();

// Break pending: a Ctrl+Break came with nothing to cancel.
bool IsBreakPending();
void ClearBreakPending();
// Set by the debugger's break test; the next poll reports it once.
void SetCancelRequested(bool requested);
// Answers cancel requested and clears it.
bool TakeCancelRequest();

// Whether another application is active (no cursor changes here then).
void SetApplicationInactive(bool inactive);
bool IsApplicationInactive();

// Whether the message cancels the running operation.
bool IsCancelMessage(const platform::MSG& message, VisualObject* cancelTarget, bool quiet);
// 1 for the break keys, 0 otherwise (the break button of a document is not
// tested yet).
int32_t IsUserBreakMessage(const platform::MSG& message, bool inDebugger);

// The debugger's own poll: looks at the front message without taking it. A
// cancel message sets cancel requested; a close request of the main window
// is removed and the end of the desktop session answered; while the
// debugger is on, the break keys (1) and a click on a break button (2) are
// removed and their value answered. 0 otherwise.
int32_t PollDebuggerBreak();

// Switches type-ahead buffering. Switching it off posts every kept character
// again as WM_CHAR to its window, in the order typed.
void SetKeyboardEcho(bool on);
bool IsKeyboardEchoOn();
// Keeps a typed character while buffering; dropped when the buffer is full.
void KeepTypedCharacter(const platform::MSG& message);
int32_t TypeAheadCount();

// Mouse tracking: true while the button is held, with the mouse position in
// main-window client coordinates.
bool IsMouseButtonStillDown(Point& point, bool primary);
bool IsMouseButtonDown(bool primary);
void GetMousePoint(Point& point);
void DetectSwappedMouseButtons();
bool AreMouseButtonsSwapped();

// Starts (once) or stops the main window's timer 31.
void SetMainWindowTimer(bool on);
bool IsMainWindowTimerOn();
// For the main window's procedure: a tick of timer 31 becomes system event
// 64, except while a message box shows (the tick is dropped). True when the
// timer was timer 31.
bool HandleMainWindowTimer(platform::WPARAM timerId);
// Set while a message box shows.
void SetMessageBoxShowing(bool showing);
bool IsMessageBoxShowing();

// Discards one waiting keyboard and/or mouse message.
void FlushInputMessages(bool keys, bool mouse);

// Delivers a system event through the hook (MainLoopHooks().deliverSystemEvent).
void DeliverSystemEvent(int16_t code);

// Back to the state of a fresh start (tests).
void ResetMainLoopState();
