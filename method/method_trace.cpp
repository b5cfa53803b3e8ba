#include "method/method_trace.h"

#include "method/run/execution_context.h"
#include "method/run/trace_log.h"

void WriteMethodTraceRecord(ExecutionContext& context, int32_t offset) {
    const MethodCode* code = context.GetMethodCode();
    if (code == nullptr)
        return;
    String255 text;
    FormatTraceLineOfCode(context.GetLibrary(), context.ClassItem(),
                          static_cast<int16_t>(context.MethodNumber()), *code, offset, 1, text);
    WriteTraceLogRecord(text);
}
