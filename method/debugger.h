// The debugger's state as the rest of the program sees it.
//
// The debugger itself is not built yet: it is never active, takes no error,
// and the text capture it uses to find the word under the mouse is only a
// flag.
#pragma once

#include <cstdint>

class CountedString;
class ExecutionContext;

// Whether the debugger is on.
bool DebuggerActive();
void SetDebuggerActive(bool active);

// The line hook, called before every line while the debugger is on; true
// when the debugger stops the method at this line (it never does yet).
bool DebuggerCheckLine(ExecutionContext* context);

// Offers an error to the debugger; answers true when the debugger took it
// (it then shows the stopped line itself).
bool BreakIntoDebuggerOnError(ExecutionContext* context, int32_t code, const CountedString* insert);

// The text capture: while it is on, drawing is suppressed and text drawing
// reports its text instead.
void BeginTextCapture();
void EndTextCapture();
bool IsTextCaptureOn();

// The debugger's pop-up for the word under the mouse in a field (a right
// press while the debugger is on). Until the debugger's windows are built
// the word is only kept, as the last one asked for.
void ShowDebuggerPopupForField(const CountedString& word);
const CountedString& LastDebuggerPopupWord();
