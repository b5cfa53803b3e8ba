#include "method/debugger.h"

namespace {
bool g_debuggerActive = false;
bool g_textCapture = false;
} // namespace

bool DebuggerActive() { return g_debuggerActive; }
void SetDebuggerActive(bool active) { g_debuggerActive = active; }

bool DebuggerCheckLine(ExecutionContext*) { return false; }

bool BreakIntoDebuggerOnError(ExecutionContext*, int32_t, const CountedString*) { return false; }

void BeginTextCapture() { g_textCapture = true; }
void EndTextCapture() { g_textCapture = false; }
bool IsTextCaptureOn() { return g_textCapture; }
