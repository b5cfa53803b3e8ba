/*
 * Passes the program's calls on to the object that TheMethodDebugger() returns, so callers need
 * not include its class. Two things are kept here instead: the text capture flag and the last word
 * a popup was asked for.
 */
#include "method/debugger.h"

#include <string>

#include "core/memory/counted_string.h"
#include "method/debug/method_debugger.h"
#include "method/debug/value_popup.h"

namespace {
// A plain switch, not a count: after two begins, a single end turns the capture off.
bool g_textCapture = false;

String255& PopupWord() {
    static String255 word;
    return word;
}
} // namespace

bool DebuggerActive() {
    return TheMethodDebugger().Active();
}
void SetDebuggerActive(bool active) {
    TheMethodDebugger().SetActive(active);
}
void StartDebugger(Library* library) {
    TheMethodDebugger().Start(library);
}
void StopDebugger() {
    TheMethodDebugger().Stop();
}

bool DebuggerCheckLine(ExecutionContext* context) {
    return TheMethodDebugger().CheckLine(context);
}

bool BreakIntoDebuggerOnError(ExecutionContext* context, int32_t code, const CountedString* insert) {
    return TheMethodDebugger().BreakOnError(context, code, insert);
}

bool DebuggerAllowsPauseChange() {
    return TheMethodDebugger().AllowsPauseChange();
}
void DebuggerEnterPause(bool entering) {
    TheMethodDebugger().EnterPause(entering);
}
// With the debugger off the answer is true without asking for its stepping state.
bool DebuggerAllowsCaching() {
    return !TheMethodDebugger().Active() || TheMethodDebugger().AllowsCaching();
}

bool DebuggerShowStoppedLine(bool breakSeen, int32_t answer) {
    return TheMethodDebugger().ShowStoppedLine(breakSeen, answer);
}
// An answer of 0 means no break was seen, so it is not passed on.
void RememberBreakBeforeDebugWait(int32_t answer) {
    if (answer != 0)
        TheMethodDebugger().RememberWindow(answer);
}

int16_t ExecuteDebuggerCommands(CommandLine& line, const ItemAddress& address) {
    return TheMethodDebugger().ExecuteCommand(line, address);
}

void BeginTextCapture() {
    g_textCapture = true;
}
void EndTextCapture() {
    g_textCapture = false;
}
bool IsTextCaptureOn() {
    return g_textCapture;
}

// The word is copied before the test, so LastDebuggerPopupWord() also returns a word asked for
// while the debugger was off, or an empty one.
void ShowDebuggerPopupForField(const CountedString& word) {
    PopupWord().Copy(word);
    if (DebuggerActive() && !word.IsEmpty())
        ShowValuePopupForName(std::string(reinterpret_cast<const char*>(word.Text()), word.Length()), 0);
}
const CountedString& LastDebuggerPopupWord() {
    return PopupWord();
}
