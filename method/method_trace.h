// The method trace log: while tracing is on, the interpreter writes one
// record per line before it runs.
//
// The log file is not built yet: writing a record does nothing.
#pragma once

#include <cstdint>

class ExecutionContext;

// The trace record of the line at offset of the context's code.
void WriteMethodTraceRecord(ExecutionContext& context, int32_t offset);
