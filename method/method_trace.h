// The method trace log as the interpreter reaches it: while tracing is on,
// it writes one record per line before the line runs (method/run/trace_log.h
// holds the log).
#pragma once

#include <cstdint>

class ExecutionContext;

// The trace record of the line at offset of the context's code.
void WriteMethodTraceRecord(ExecutionContext& context, int32_t offset);
