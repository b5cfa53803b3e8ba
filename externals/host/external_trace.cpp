/*
 * Writes external calls and the switching of their trace to the trace log; TraceExternalCall does
 * not test the flag itself.
 */
#include "externals/host/external_trace.h"

#include "externals/host/external_call_state.h"
#include "externals/host/external_entry.h"
#include "method/run/trace_log.h"

std::string ExternalTraceLine(int32_t message, const ExternalEntry& entry) {
    return "  MODE=" + std::to_string(message) + "  EXTNAME=" + entry.ExportName() +
           "  FUNCNAME=" + entry.EntryName() + "  FILENAME=" + entry.LibraryPath();
}

void TraceExternalCall(int32_t message, const ExternalEntry& entry) {
    TheTraceLog().AppendLine(ExternalTraceLine(message, entry));
}

// The flag is set before the line is written, and the line appears even when the state did not
// change.
void SetExternalTrace(bool on) {
    ExternalCalls().traceOn = on;
    TheTraceLog().AppendLine(on ? ExternalTraceOnText : ExternalTraceOffText);
}
