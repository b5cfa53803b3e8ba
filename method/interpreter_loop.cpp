#include "method/interpreter_loop.h"

#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/execution_context.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/method_trace.h"
#include "method/stored_method_line.h"

InterpreterState& Interpreter() {
    static InterpreterState state;
    return state;
}

MethodRunState& RunState() {
    static MethodRunState state;
    return state;
}

namespace {

// The first run of a context: its parameters, its return value, the first
// line shown to the debugger, and the position at the first line. A
// non-zero answer ends the run with it.
int16_t StartMethod(ExecutionContext& context, const MethodCode& code) {
    RecordDefinition* locals = code.GetLocalVariables(false);
    if (locals == nullptr)
        locals = context.GetLocalVariableDefinitions();
    if (!context.CallParametersAssigned() && locals != nullptr && locals->FieldCount() > 0) {
        int16_t result = context.AssignCallParameters(nullptr, 0);
        if (result != 0)
            return result;
    }
    VariableReference& returned = context.ReturnReference();
    if ((returned.HasLiveOwnerObject() && !returned.IsUnset()) || returned.m_group != GroupUnset) {
        ValueCell empty;
        empty.SetEmptyOfType(TypeEmpty, SubtypeNotGiven);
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

} // namespace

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
    // The cached path takes over here once the method cache keeps
    // pre-decoded methods (HoldsCachedMethod).
    ActionQueue* queue = context->OwningQueue();
    uint32_t serial = context->Serial();
    for (;;) {
        if (!context->IsPrepared()) {
            int16_t result = context->PrepareMethod();
            if (result != 0)
                return result;
            if (context->HoldsCachedMethod())
                return CommandContinue;
        }
        if (DebuggerActive() && DebuggerCheckLine(context))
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

        if (queue != nullptr) {
            QueuePlace place = PlaceInQueue(queue, context, serial);
            if (place == QueuePlace::Behind)
                return result;
            if (place == QueuePlace::Gone)
                return CommandContextLeftQueue;
        }
        // A context that no queue held and that a command deleted is told
        // by its id; its memory is not read again.
        if (ExecutionContext::FromId(address.m_word1) != context)
            return CommandContextLeftQueue;
        if (result != 0) {
            if (result != CommandBreakNoticed)
                return result;
            if (RunState().stopOnBreak)
                return CommandQuitAll;
            state.breakSeen = 1;
        }
        if (state.pendingErrorCode != 0) {
            state.pendingErrorCode = 0;
            return CommandErrorRecorded;
        }
        DataSession* session = CurrentDataSession();
        if (session != nullptr && session->PendingError() != 0)
            return ReportDataError(DataPendingError);
    }
}
