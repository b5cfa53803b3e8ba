// The process-wide values of the interpreter: the error pending after a
// line, the count of lines that did work, the running context's address, and
// what the runners of a queue keep while callees run in place. The
// interpreter (method/interpreter_loop.h) writes them again before every
// line; the evaluator, the handlers and the language's services read and
// set them here without depending on the loop that runs the lines.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class ExecutionContext;
class KeptContexts;
class KeptMethodLoads;
class LineReadings;

struct InterpreterState {
    // Set to the error number by ApplicationRecord::SetErrorCodeAndText and
    // cleared before every line; non-zero after a line, the answer is 99.
    int32_t pendingErrorCode = 0;
    // Lines that did work: raised before every line, taken back by the
    // default handler and flow control, reset by SetErrorCodeAndText.
    int32_t executedLineCount = 0;
    // The running context's address, stored before every line.
    ItemAddress currentItemAddress;
    // A break was noticed while stop-on-break was off; every break test
    // then polls the keyboard at once.
    uint8_t breakSeen = 0;
    // While set, the decoding path writes a trace record before every line.
    uint8_t traceEnabled = 0;
    // The context whose calls may run their callees in place: the one a
    // queue's runner runs now (CalleeRunner), or the callee a call runs in
    // place while it runs; null for a context run any other way.
    ExecutionContext* callsInPlaceFor = nullptr;
    // How many callees run in place now, one inside another's line.
    int32_t callsInPlaceDepth = 0;
    // The answer of a callee run in place that did not end there, and its
    // context: the runner takes them in place of the caller's answer.
    ExecutionContext* calleeAnswerContext = nullptr;
    int16_t calleeAnswer = 0;
    // The contexts of callees that ended in place, kept by the runner that
    // runs now for the next calls; null while no runner keeps any.
    KeptContexts* keptContexts = nullptr;
    // The readings of plain lines of the run state that answers now
    // (MethodRunState::lineReadings), found once for the lines' reads;
    // emptied whenever a run state starts afresh or goes, so the next read
    // finds the state that answers then.
    LineReadings* lineReadings = nullptr;
    // The kept method loads of that run state (MethodRunState::
    // keptMethodLoads), found and forgotten as the readings are.
    KeptMethodLoads* keptMethodLoads = nullptr;
    // The two contexts ExecutionContext::FromId found last, the last first,
    // and their numbers: the lines of a run ask for their own context at
    // every line that may record a reversal, and a call for its caller's
    // and its callee's. A context is forgotten when it goes or takes a new
    // number.
    ExecutionContext* foundContexts[2] = {};
    uint32_t foundContextIds[2] = {};
};

// The one state, made before any code runs (it is constant-initialized and
// frees nothing), and asked for at every line: the answer is made in line.
extern InterpreterState g_interpreterState;
inline InterpreterState& Interpreter() {
    return g_interpreterState;
}
