// The interpreter: runs the stored lines of an execution context, calling
// for each line the handler that the command table holds for its command,
// until a handler answers anything other than "go on".
//
// Everything that lets a method continue lives in its context, so a context
// can leave the interpreter after any line and continue later. The few
// process-wide values (method/interpreter_state.h) are written again before
// every line, so nested
// runs (a handler that runs a message loop or another queue) need no
// locking; they describe the innermost running line.
#pragma once

#include <cstdint>
#include <memory>

#include "data/context/variable_reference.h"
#include "method/interpreter_state.h"
#include "method/run/run_state.h"

class ActionQueue;
class CachedMethod;
class ExecutionContext;
class Library;
class ValueCell;

// Contexts of callees that ended in place, made to stand as new ones
// (ExecutionContext::EndForNextCall), for the calls that follow while one
// runner runs: a call takes one up in place of making a new context, and
// those left are deleted when the runner ends. Each holds only its id.
class KeptContexts {
public:
    KeptContexts() = default;
    ~KeptContexts();
    KeptContexts(const KeptContexts&) = delete;
    KeptContexts& operator=(const KeptContexts&) = delete;
    // A kept context for the method, standing as a new one does; null when
    // none is kept.
    std::unique_ptr<ExecutionContext> Take(Library* library, int32_t classItem, int32_t methodNumber);
    // Keeps a context that ended and left its queue, when it can stand as a
    // new one and there is room; deletes it otherwise.
    void Keep(std::unique_ptr<ExecutionContext> context);

private:
    static constexpr int Limit = 8;
    ExecutionContext* m_contexts[Limit] = {};
    int m_count = 0;
};

// What a queue's runner sets around its run of a context: the context's
// calls may run their callees in place, the contexts of callees that ended
// are kept for the next calls while it runs, and an answer such a callee
// gave replaces the context's own (Take).
class CalleeRunner {
public:
    explicit CalleeRunner(ExecutionContext* context);
    ~CalleeRunner();
    CalleeRunner(const CalleeRunner&) = delete;
    CalleeRunner& operator=(const CalleeRunner&) = delete;
    // The context and answer the runner acts on: a callee's kept answer
    // when there is one (it is taken), else the given ones.
    static void Take(ExecutionContext*& context, int16_t& answer);

private:
    ExecutionContext* m_saved;
    KeptContexts* m_savedKept;
    KeptContexts m_kept;
};

// Runs the context's method from its current position until a line gives
// an answer other than 0 (method_errors.h). The run data replaces that of
// the previous run: the return value is stored into it.
int16_t RunMethodLines(ExecutionContext* context, ValueCell* runData);

// The cached path, taken by RunMethodLines for a context that holds a cached
// method: the lines come decoded from the cache, the line number is the
// program counter, and blank and comment lines are passed over without a
// call (not counted, not shown to the debugger, not traced).
int16_t RunCachedMethodLines(CachedMethod& cached, ExecutionContext* context, ActionQueue* queue,
                             uint32_t serial);
