// The trace of external calls: while it is on (system information 4000 to
// 4001), every call of an entry but an event handler's is told as one line
// of the trace log's list:
//
//   "  MODE=" message "  EXTNAME=" export "  FUNCNAME=" entry name
//   "  FILENAME=" library path
#pragma once

#include <cstdint>
#include <string>

class ExternalEntry;

// The texts of turning the trace on and off.
constexpr const char* ExternalTraceOnText = "external debug on";
constexpr const char* ExternalTraceOffText = "external debug off";

std::string ExternalTraceLine(int32_t message, const ExternalEntry& entry);
void TraceExternalCall(int32_t message, const ExternalEntry& entry);
// Turns the trace on or off, and tells it in the trace log's list.
void SetExternalTrace(bool on);
