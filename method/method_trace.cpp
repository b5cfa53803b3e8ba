#include "method/method_trace.h"

void WriteMethodTraceRecord(ExecutionContext&, int32_t) {}
