#include "method/debugger.h"

#include "core/memory/counted_string.h"

namespace {
bool g_debuggerActive = false;
bool g_textCapture = false;

String255& PopupWord() {
    static String255 word;
    return word;
}
} // namespace

bool DebuggerActive() {
    return g_debuggerActive;
}
void SetDebuggerActive(bool active) {
    g_debuggerActive = active;
}

bool DebuggerCheckLine(ExecutionContext*) {
    return false;
}

bool BreakIntoDebuggerOnError(ExecutionContext*, int32_t, const CountedString*) {
    return false;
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

void ShowDebuggerPopupForField(const CountedString& word) {
    PopupWord().Copy(word);
}
const CountedString& LastDebuggerPopupWord() {
    return PopupWord();
}
