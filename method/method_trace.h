// The method trace log as the interpreter reaches it: while tracing is on,
// it writes one record per line before the line runs (method/run/trace_log.h
// holds the log).
#pragma once

#include <cstdint>
#include <string>

class CountedString;
class ExecutionContext;

// The trace record of the line at offset of the context's code.
void WriteMethodTraceRecord(ExecutionContext& context, int32_t offset);

// A run-time error that no handler takes, told beside its message box for
// whoever reads standard error or the trace log: "Error in method " (text
// 8100), the class name, "/", the method number, the method's name in
// parentheses, the number of the line that failed, the error text and the
// error number, on one line. It goes to standard error, and while tracing is
// on to the trace log as well.
void ReportMethodError(ExecutionContext& context, int32_t number, const CountedString& errorText);

// That line's text (without a line end).
void FormatMethodErrorReport(ExecutionContext& context, int32_t number, const CountedString& errorText,
                             std::string& out);
