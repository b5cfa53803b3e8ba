#include "method/interpreter_loop.h"

#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "method/command_numbers.h"
#include "method/command_table.h"
#include "method/debug/method_debugger.h"
#include "method/debugger.h"
#include "method/execution_context.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/method_trace.h"
#include "method/run/method_cache.h"
#include "method/stored_method_line.h"

KeptContexts::~KeptContexts() {
    while (m_count > 0)
        delete m_contexts[--m_count];
}

std::unique_ptr<ExecutionContext> KeptContexts::Take(Library* library, int32_t classItem,
                                                     int32_t methodNumber) {
    if (m_count == 0)
        return nullptr;
    std::unique_ptr<ExecutionContext> context(m_contexts[--m_count]);
    context->Restart(library, classItem, methodNumber);
    return context;
}

void KeptContexts::Keep(std::unique_ptr<ExecutionContext> context) {
    if (m_count < Limit && context->EndForNextCall())
        m_contexts[m_count++] = context.release();
}

CalleeRunner::CalleeRunner(ExecutionContext* context)
    : m_saved(Interpreter().callsInPlaceFor), m_savedKept(Interpreter().keptContexts) {
    Interpreter().callsInPlaceFor = context;
    Interpreter().keptContexts = &m_kept;
}

CalleeRunner::~CalleeRunner() {
    Interpreter().callsInPlaceFor = m_saved;
    Interpreter().keptContexts = m_savedKept;
}

void CalleeRunner::Take(ExecutionContext*& context, int16_t& answer) {
    InterpreterState& state = Interpreter();
    if (state.calleeAnswerContext == nullptr)
        return;
    context = state.calleeAnswerContext;
    answer = state.calleeAnswer;
    state.calleeAnswerContext = nullptr;
    state.calleeAnswer = 0;
}

namespace {

// The first run of a context: its parameters, its return value, the first
// line shown to the debugger, and the position at the first line. A
// non-zero answer ends the run with it.
int16_t StartMethod(ExecutionContext& context, const MethodCode& code) {
    context.BeginProfiledRun();
    RecordDefinition* locals = code.GetLocalVariables(false);
    if (locals == nullptr)
        locals = context.GetLocalVariableDefinitions();
    if (!context.CallParametersAssigned() && locals != nullptr && locals->FieldCount() > 0) {
        int16_t result = context.AssignCallParameters(ItemAddress(), nullptr, 0);
        if (result != 0)
            return result;
    }
    VariableReference& returned = context.ReturnReference();
    if ((returned.HasLiveOwnerObject() && !returned.IsUnset()) || returned.m_group != GroupUnset) {
        ValueCell empty;
        empty.SetEmptyOfType(TypeEmpty, SubtypeNotGiven);
        DataSession* session = CurrentDataSession();
        if (DirectValueSlot* way = context.ReturnWay(); way != nullptr && session != nullptr)
            session->SetValue(returned, *way, empty);
        else
            SetVariableValue(returned, empty, false);
    }
    // A method without lines ends here, its parameters and return value set
    // as for any other, before the debugger would be shown a line.
    if (code.CodeLength() <= 1)
        return CommandMethodEnds;
    if (DebuggerActive() && DebuggerCheckLine(&context))
        return CommandStop;
    context.SetCurrentLineOffset(0);
    context.SetNextLineOffset(1);
    context.SetLineNumber(1);
    return CommandContinue;
}

// Whether the context is still its queue's head, as it was when the run
// began; when a handler queued another context in front of it, it still
// waits behind.
enum class QueuePlace { Head, Behind, Gone };

QueuePlace PlaceInQueue(const ActionQueue* queue, const ExecutionContext* context, uint32_t serial) {
    const PendingAction* front = queue->Front();
    if (front == context && front->Serial() == serial)
        return QueuePlace::Head;
    return queue->ContainsAfterFront(context, serial) ? QueuePlace::Behind : QueuePlace::Gone;
}

// Steps 8 to 11 after a line's handler answered: whether the context is
// still where it was, the answer, a recorded error, a session error.
// Answers true with the run's answer in result when the run ends here.
// (Made in line: it runs after every line.)
[[gnu::always_inline]] inline bool EndsAfterLine(ExecutionContext* context, const ItemAddress& address,
                                                 ActionQueue* queue, uint32_t serial, int16_t& result) {
    InterpreterState& state = Interpreter();
    // A callee run in place that did not end: the runner acts on its
    // answer, as it would have after running it from the queue; the caller
    // (perhaps gone) is not looked at again.
    if (result == CommandCalleeAnswered) {
        result = CommandContinue;
        return true;
    }
    // A callee run in place that ended: where the caller stands decides, as
    // when the runner takes up the queue's head again, but the caller's
    // line is not checked further.
    bool calleeEnded = result == CommandCalleeEnded;
    if (calleeEnded)
        result = CommandContinue;
    if (queue != nullptr) {
        QueuePlace place = PlaceInQueue(queue, context, serial);
        if (place == QueuePlace::Behind)
            return true;
        if (place == QueuePlace::Gone) {
            result = CommandContextLeftQueue;
            return true;
        }
    }
    // A context that no queue held and that a command deleted is told by
    // its id; its memory is not read again. (One still at the head of its
    // queue with its serial is the same context.)
    if (queue == nullptr && ExecutionContext::FromId(address.m_word1) != context) {
        result = CommandContextLeftQueue;
        return true;
    }
    if (calleeEnded)
        return false;
    if (result != 0) {
        if (result != CommandBreakNoticed)
            return true;
        if (RunState().stopOnBreak) {
            result = CommandQuitAll;
            return true;
        }
        state.breakSeen = 1;
        result = 0;
    }
    if (state.pendingErrorCode != 0) {
        state.pendingErrorCode = 0;
        result = CommandErrorRecorded;
        return true;
    }
    DataSession* session = CurrentDataSession();
    if (session != nullptr && session->PendingError() != 0) {
        result = ReportDataError(DataPendingError);
        return true;
    }
    return false;
}

} // namespace

int16_t RunCachedMethodLines(CachedMethod& cached, ExecutionContext* context, ActionQueue* queue,
                             uint32_t serial) {
    if (cached.IsStale()) {
        context->ReleaseMethodCode();
        return CommandContinue;
    }
    CommandTable& table = CommandTable::Instance();
    InterpreterState& state = Interpreter();
    // Asked before every line whether it is on.
    MethodDebugger& debugger = TheMethodDebugger();
    for (;;) {
        int16_t n = static_cast<int16_t>(context->LineNumber());
        if (n > cached.LineCount() || n < 1)
            return CommandMethodEnds;
        CachedCommandLine& line = cached.Line(n);
        CommandHandler handler = table.HandlerOf(line.Command());
        if (handler == ExecuteUnknownCommand && table.Skips(line.Command())) {
            context->SetCurrentLineOffset(context->NextLineOffset());
            context->SetLineNumber(n + 1);
            context->SetNextLineOffset(cached.LineOffset(static_cast<int16_t>(n + 1)));
            continue;
        }
        if (debugger.Active() && debugger.CheckLine(context)) {
            if (cached.IsStale())
                context->ReleaseMethodCode();
            return cached.IsStale() ? CommandContinue : CommandStop;
        }
        ItemAddress address = context->Address();
        state.currentItemAddress = address;
        state.pendingErrorCode = 0;
        ++state.executedLineCount;
        context->SetCurrentLineOffset(context->NextLineOffset());
        context->SetLineNumber(n + 1);
        context->SetNextLineOffset(cached.LineOffset(static_cast<int16_t>(n + 1)));
        // Asking to be cached does nothing in a method that runs cached.
        int16_t result = line.Command() == CommandAllowCaching ? CommandContinue : handler(line, address);
        if (EndsAfterLine(context, address, queue, serial, result))
            return result;
        if (!context->IsPrepared())
            return CommandContinue;
    }
}

int16_t RunMethodLines(ExecutionContext* context, ValueCell* runData) {
    CommandTable& table = CommandTable::Instance();
    InterpreterState& state = Interpreter();
    if (!context->IsPrepared()) {
        int16_t result = context->PrepareMethod();
        if (result != 0)
            return result;
    }
    if (context->NextLineOffset() == 0) {
        int16_t result = StartMethod(*context, *context->GetMethodCode());
        if (result != 0)
            return result;
    }
    context->SetRunData(runData);
    ActionQueue* queue = context->OwningQueue();
    uint32_t serial = context->Serial();
    if (CachedMethod* cached = context->HeldCachedMethod())
        return RunCachedMethodLines(*cached, context, queue, serial);
    // Asked before every line whether it is on.
    MethodDebugger& debugger = TheMethodDebugger();
    for (;;) {
        if (!context->IsPrepared()) {
            int16_t result = context->PrepareMethod();
            if (result != 0)
                return result;
            if (context->HoldsCachedMethod())
                return CommandContinue;
        }
        if (debugger.Active() && debugger.CheckLine(context))
            return CommandStop;
        const MethodCode& code = *context->GetMethodCode();
        int32_t offset = context->NextLineOffset();
        if (offset < 1 || offset >= code.CodeLength())
            return CommandMethodEnds;
        if (state.traceEnabled)
            WriteMethodTraceRecord(*context, offset);
        context->SetCurrentLineOffset(offset);
        int32_t size = 0;
        CommandLine line;
        // A line that runs past the code is no line: the walk ends there.
        if (!line.DecodeHeader(BlockPosition::Advance(code.CodeStart(), offset), code.CodeLength() - offset,
                               size))
            return CommandMethodEnds;
        context->SetNextLineOffset(offset + size);
        context->SetLineNumber(context->LineNumber() + 1);

        state.pendingErrorCode = 0;
        ++state.executedLineCount;
        ItemAddress address = context->Address();
        state.currentItemAddress = address;
        int16_t result = table.HandlerOf(line.Command())(line, address);
        if (EndsAfterLine(context, address, queue, serial, result))
            return result;
    }
}
