// The debugger as the rest of the program sees it: whether it is on, the
// line hook the interpreter calls before every line while it is, the
// errors it takes, the pause it holds, and the text capture it uses to find
// the word under the mouse. The debugger itself is MethodDebugger
// (method/debug/method_debugger.h).
#pragma once

#include <cstdint>

class CommandLine;
class CountedString;
class ExecutionContext;
class Library;
struct ItemAddress;

// Whether the debugger is on.
bool DebuggerActive();
// The on flag alone, without the rest of a start.
void SetDebuggerActive(bool active);
// Turns the debugger on with the library's settings (nothing when it is
// on), or off.
void StartDebugger(Library* library);
void StopDebugger();

// The line hook, called before every line while the debugger is on; true
// when the debugger stops the method at this line.
bool DebuggerCheckLine(ExecutionContext* context);

// Whether the application's pause may change now (not while the debugger
// opens an editor, nor while paused with a stop or an error pending), and
// the debugger told of a change.
bool DebuggerAllowsPauseChange();
void DebuggerEnterPause(bool entering);
// Whether methods may run from the method cache (not while the debugger
// stops at every line or steps).
bool DebuggerAllowsCaching();

// From the message-wait loops: shows an error the debugger holds (true),
// or, for a break the loop saw (answer 1 the break key, 2 a click on the
// break button), stops the running method at its next line.
bool DebuggerShowStoppedLine(bool breakSeen, int32_t answer);
// A break a loop saw, kept for the next line.
void RememberBreakBeforeDebugWait(int32_t answer);

// Commands 388 to 393.
int16_t ExecuteDebuggerCommands(CommandLine& line, const ItemAddress& address);

// Offers an error to the debugger; answers true when the debugger took it
// (it then shows the stopped line itself).
bool BreakIntoDebuggerOnError(ExecutionContext* context, int32_t code, const CountedString* insert);

// The text capture: while it is on, drawing is suppressed and text drawing
// reports its text instead.
void BeginTextCapture();
void EndTextCapture();
bool IsTextCaptureOn();

// The debugger's pop-up for the word under the mouse in a field (a right
// press while the debugger is on): the value popup of the variable the word
// names. The word is also kept, as the last one asked for.
void ShowDebuggerPopupForField(const CountedString& word);
const CountedString& LastDebuggerPopupWord();
