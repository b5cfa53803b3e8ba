/*
 * Turns the state of a running method into one-line texts: the trace record of a code line, and
 * the report of an error. Both take the class and method number from the execution context, and
 * what goes to the trace log passes through a String255. The report is built once and then sent
 * out, so standard error and the log tell the same text.
 */
#include "method/method_trace.h"

#include <algorithm>
#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/method_names.h"
#include "method/run/trace_log.h"
#include "method/store/class_method_table.h"

void WriteMethodTraceRecord(ExecutionContext& context, int32_t offset) {
    const MethodCode* code = context.GetMethodCode();
    if (code == nullptr)
        return;
    String255 text;
    FormatTraceLineOfCode(context.GetLibrary(), context.ClassItem(),
                          static_cast<int16_t>(context.MethodNumber()), *code, offset, 1, text);
    WriteTraceLogRecord(text);
}

void FormatMethodErrorReport(ExecutionContext& context, int32_t number, const CountedString& errorText,
                             std::string& out) {
    String255 className;
    ClassMethodTable::ClassNameOf(context.GetLibrary(), context.ClassItem(), className);
    String255 methodName;
    int16_t found = 0;
    GetMethodNameForCall(context.GetLibrary(), context.ClassItem(),
                         static_cast<int32_t>(context.MethodNumber()), methodName, found);
    std::string where = className.CText();
    where += "/" + std::to_string(context.MethodNumber());
    if (!methodName.IsEmpty())
        where += std::string(" (") + methodName.CText() + ")";
    // The context counted on to the next line when the failing one began.
    where += ", line " + std::to_string(std::max(context.LineNumber() - 1, 1));
    out = ResourceTextString(MessageMethodError);
    // The first "$" in the message marks where the method goes; a text without one gets it at the
    // end, so the place is not lost.
    size_t dollar = out.find('$');
    if (dollar != std::string::npos)
        out.replace(dollar, 1, where);
    else
        out += " " + where;
    // The text's line breaks run on in one line.
    std::string text(reinterpret_cast<const char*>(errorText.Text()),
                     static_cast<size_t>(errorText.Length()));
    for (char& c : text)
        if (c == 13 || c == 10)
            c = ' ';
    out += ": " + text + " (error " + std::to_string(number) + ")";
}

void ReportMethodError(ExecutionContext& context, int32_t number, const CountedString& errorText) {
    std::string report;
    FormatMethodErrorReport(context, number, errorText, report);
    std::fprintf(stderr, "%s\n", report.c_str());
    if (Interpreter().traceEnabled) {
        String255 record;
        // The record holds at most 255 bytes, so a longer report is cut here, while standard error
        // gets it whole.
        record.SetBytes(report.data(), static_cast<int32_t>(std::min<size_t>(report.size(), 255)));
        WriteTraceLogRecord(record);
    }
}
