#include "method/run/assignment_commands.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/command_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/command_numbers.h"
#include "method/debugger.h"
#include "method/eval/decoded_line.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/line_readings.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/run/call_values.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_names.h"
#include "method/run/method_queue.h"
#include "method/run/method_window_services.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/parameter_kinds.h"

void RedrawFieldsShowingReference(const VariableReference&, bool) {
    // No window instance shows fields yet: there is nothing to redraw.
}

int16_t ExecuteAssignCommand(CommandLine& line, const ItemAddress& address) {
    --Interpreter().executedLineCount;
    HeldReference target;
    line.GetFirstReference(address, target.reference);
    if (line.TestOption(1)) {
        // Indirect: the target holds the name of the variable to assign.
        FullValueCell current;
        GetVariableValue(target.reference, TypeCharacter, SubtypeNotGiven, current, true);
        String255 name;
        current.FormatText(name, false);
        if (name.Length() == 0)
            return CommandContinue;
        HeldReference named;
        if (ResolveVariableName(address, name, named.reference, 0, true) == 0)
            return ErrorNameNotResolved;
        target.reference.Assign(named.reference);
    }
    if (ExecutionContext* context =
            ExecutionContext::AnyReversalRecording() ? ExecutionContext::FromAddress(address) : nullptr;
        context != nullptr && context->ReversalRecording()) {
        int16_t error = context->SaveValueForReversal(target.reference);
        if (error != 0)
            return error;
    }
    AssignmentRefused = false;
    // A failed calculation records its own error, which the interpreter
    // reports after the line. A cached line's calculation is evaluated in
    // its decoded form.
    DecodedLine* decoded = line.GetDecodedLine();
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    int16_t kind = 0;
    if (decoded != nullptr)
        line.GetParameter(0, kind, bytes, length, true);
    if (decoded != nullptr && bytes != nullptr && length > 0)
        EvaluateAndAssignDecoded(CurrentDataSession(), address, target.reference, *decoded, kind, bytes,
                                 length);
    else
        EvaluateParameterInto(line, 0, address, target.reference, line.KeptTargetWay());
    if (line.TestOption(3))
        RedrawFieldsShowingReference(target.reference, line.TestOption(4));
    return AssignmentRefused ? ErrorValueRefused : CommandContinue;
}

int16_t ExecuteNotationAssignCommand(CommandLine& line, const ItemAddress& address) {
    HeldReference target;
    line.GetFirstReference(address, target.reference);
    if (target.reference.IsUnset())
        return CommandContinue;
    if (ExecutionContext* context = ExecutionContext::FromAddress(address);
        context != nullptr && context->ReversalRecording()) {
        int16_t error = context->SaveValueForReversal(target.reference);
        if (error != 0)
            return error;
    }
    FullValueCell value;
    GetParameterValue(line, 0, address, value, false);
    // Notation paths cannot be assigned through yet: every such assignment
    // is refused.
    return ErrorNotationAssignmentRefused;
}

int16_t ExecuteItemFlagCommands(CommandLine& line, const ItemAddress& address) {
    if (line.Command() == CommandClearClassVariables) {
        HeldReference reference;
        reference.reference.SetAddress(address);
        reference.reference.m_group = GroupClassVariables;
        reference.reference.m_field = 0;
        if (DataSession* session = CurrentDataSession())
            session->ClearRecord(reference.reference);
        return CommandContinue;
    }
    RecordDefinition* definitions = nullptr;
    DataContext* data = CurrentDataContext();
    if (data != nullptr && data->GetFieldDefinitions(address, GroupClassVariables, definitions) &&
        definitions != nullptr) {
        if (line.Command() == CommandMarkClassVariablesChanged)
            definitions->MarkChanged();
        else
            definitions->ClearChanged();
    }
    return CommandContinue;
}

namespace {

// Gives the new context the call's values (the items after the designator),
// evaluated in the caller's address.
int16_t AssignCallValues(ExecutionContext& callee, const CallParameterBytes& parameter,
                         const ItemAddress& callerAddress, CallValueSource* kept) {
    // The parameter variables are the callee's locals: its code is
    // prepared first so that they are known.
    if (!callee.IsPrepared()) {
        int16_t prepared = callee.PrepareMethod();
        if (prepared >= FirstRunTimeError)
            return prepared;
    }
    return callee.AssignCallParameters(callerAddress, parameter.data(),
                                       static_cast<int32_t>(parameter.size()), kept);
}

// Callees run in place one inside another's line at most: a deeper call
// waits in the queue, as every call did, and its runner starts the count
// again only as far as the stack allows.
constexpr int32_t CallsInPlaceLimit = 64;

// Runs the callee at the head of the queue as its runner would, and acts
// as the runner would on its end; any other answer is kept for the runner
// (CalleeRunner::Take). The caller and its line may have gone meanwhile:
// the line is not read again, the caller only once it is found at the
// queue's head with its serial, which tells it is the same context (as the
// interpreter tells its running context after each line), without asking
// the registry; so is the callee.
int16_t RunCalleeInPlace(ExecutionContext* caller, uint32_t callerSerial, ExecutionContext* callee,
                         uint32_t calleeSerial, ActionQueue& queue) {
    InterpreterState& state = Interpreter();
    int16_t answer = 0;
    {
        ScopedValue<ExecutionContext*> runner(state.callsInPlaceFor, callee);
        ScopedValue<int32_t> depth(state.callsInPlaceDepth, state.callsInPlaceDepth + 1);
        answer = RunMethodLines(callee, nullptr);
    }
    // A callee of the callee that did not end has its answer kept already.
    if (state.calleeAnswerContext != nullptr)
        return CommandCalleeAnswered;
    // Both runners unlink and delete a callee that ended at the head, when
    // it is no error handler.
    bool ended = answer == CommandMethodEnds && queue.Front() == callee &&
                 queue.Front()->Serial() == calleeSerial && callee->ErrorHandlerDepth() == 0;
    if (!ended) {
        state.calleeAnswerContext = callee;
        state.calleeAnswer = answer;
        return CommandCalleeAnswered;
    }
    std::unique_ptr<PendingAction> unlinked = queue.Unlink(callee);
    // The runner keeps the context for the next call: it is then what its
    // deletion would have left, and stands as a new one.
    if (state.keptContexts != nullptr && unlinked != nullptr)
        state.keptContexts->Keep(
            std::unique_ptr<ExecutionContext>(static_cast<ExecutionContext*>(unlinked.release())));
    unlinked.reset();
    // Taken up again at the head, a caller whose cached code was stored
    // anew meanwhile continues in the new code.
    if (queue.Front() == caller && queue.Front()->Serial() == callerSerial)
        if (CachedMethod* cached = caller->HeldCachedMethod(); cached != nullptr && cached->IsStale())
            caller->ReleaseMethodCode();
    return CommandCalleeEnded;
}

} // namespace

int16_t ExecuteMethodCallCommands(CommandLine& line, const ItemAddress& address) {
    IdleWait(false, CallIdleWaitInterval);
    // A plain line's reading keeps the callee and the call's values: it
    // stays in use while they serve the call.
    LineReading* reading = line.ParameterReading();
    std::optional<ReadingInUse> readingInUse;
    if (reading != nullptr)
        readingInUse.emplace(*reading);
    ExecutionContext* caller = ExecutionContext::FromAddress(address);
    Library* classLibrary = caller != nullptr ? caller->GetLibrary() : address.m_library;
    int32_t classItem = caller != nullptr ? caller->ClassItem() : 0;
    ResolvedClass callee;
    int16_t number = 0;
    CallParameterBytes parameter;
    int16_t answer =
        ResolveMethodCallParameter(line, classLibrary, classItem, address, callee, number, parameter, false);
    if (answer == 1)
        return CommandContinue;
    if (answer != 0)
        return answer;
    if (number < 0)
        return ErrorNoMethodToCall;
    if (callee.library == nullptr && number < BuiltInCommandBase) {
        String255 name;
        int16_t builtIn = 0;
        if (GetMethodNameForCall(nullptr, callee.classItem, number, name, builtIn) &&
            builtIn >= BuiltInCommandBase)
            number = builtIn;
    }
    if (number >= BuiltInCommandBase) {
        int32_t command = number - BuiltInCommandBase;
        CommandState state = GetCommandState(command);
        if (state == CommandState::Disabled || state == CommandState::Hidden)
            return CommandContinue;
        auto action = std::make_unique<CommandAction>(command, 0, 0);
        if (caller != nullptr)
            caller->PostAction(std::move(action), false);
        else if (ActionQueue* main = QueueEntry(QueueEntryMain))
            main->PushFront(std::move(action));
        return CommandContinue;
    }
    if (callee.library == nullptr || callee.classItem == 0)
        return ErrorNoMethodToCall;
    // A context kept by the runner stands as a new one does.
    InterpreterState& state = Interpreter();
    std::unique_ptr<ExecutionContext> context =
        state.keptContexts != nullptr ? state.keptContexts->Take(callee.library, callee.classItem, number)
                                      : nullptr;
    if (context == nullptr)
        context = std::make_unique<ExecutionContext>(callee.library, callee.classItem, number);
    if (!parameter.empty()) {
        // A line read again and again keeps its values in a faster form.
        KeptCallValues* values = nullptr;
        if (KeptCallee* kept = line.KeptCalleeSlot()) {
            auto size = static_cast<int32_t>(parameter.size());
            if (kept->values == nullptr ||
                !kept->values->IsOf(parameter.data(), size, line.KeepsParameterBytes(0)))
                kept->values.reset(new KeptCallValues(parameter.data(), size));
            values = kept->values.get();
        }
        int16_t error = AssignCallValues(*context, parameter, address, values);
        if (error != 0)
            return error; // the new context goes with its holder
    }
    // The new context's return reference stands as a new reference does:
    // the line's reference goes straight into it.
    if (line.Command() == CommandCallReturning)
        line.GetFirstReference(address, context->ReturnReference());
    ActionQueue* queue = caller != nullptr ? caller->OwningQueue() : nullptr;
    if (queue == nullptr)
        queue = TheMethodQueue();
    if (queue == nullptr)
        return ErrorNoMethodToCall;
    // The runner would take the callee up as soon as this line is done:
    // a caller that a runner runs at the head of its queue runs it here
    // instead, with the same effects in the same order.
    bool inPlace = caller != nullptr && state.callsInPlaceFor == caller && queue == caller->OwningQueue() &&
                   queue->Front() == caller && state.callsInPlaceDepth < CallsInPlaceLimit && !DebuggerActive();
    ExecutionContext* queued = context.get();
    uint32_t queuedSerial = queued->Serial();
    queue->PushFront(std::move(context));
    // A paused application takes no new item: the callee went, and the
    // caller is still at the head.
    if (!inPlace || queue->Front() != queued)
        return CommandContinue;
    // The line's reading has served the call: the callee's lines may take
    // its slot, as they may when the runner runs the callee.
    readingInUse.reset();
    return RunCalleeInPlace(caller, caller->Serial(), queued, queuedSerial, *queue);
}

namespace {

// Ends the context and the methods waiting behind it.
int16_t EndWithWaitingCallers(ExecutionContext* context) {
    if (context == nullptr)
        return CommandContextLeftQueue;
    ActionQueue* queue = context->OwningQueue();
    if (queue == nullptr || queue->Front() != context) {
        delete context;
        return CommandContextLeftQueue;
    }
    delete context;
    // A key's own event: its command action and the item after it go too.
    PendingAction* keyAction = nullptr;
    if (RunState().eventInfo.m_currentCode == EventCodeKey)
        for (PendingAction* item = queue->Front(); item != nullptr; item = item->Next())
            if (item->Kind() == PendingActionCommand &&
                static_cast<CommandAction*>(item)->Command() == CommandActionKeyEvent) {
                keyAction = item;
                break;
            }
    if (keyAction != nullptr) {
        while (!queue->IsEmpty()) {
            PendingAction* front = queue->Front();
            bool last = front == keyAction;
            queue->Unlink(front).reset();
            if (last)
                break;
        }
        if (!queue->IsEmpty())
            queue->Unlink(queue->Front()).reset();
        return CommandContextLeftQueue;
    }
    while (!queue->IsEmpty() && ExecutionContext::IsExecutionContext(queue->Front()))
        queue->Unlink(queue->Front()).reset();
    return CommandContextLeftQueue;
}

// Command 77: the value goes to the run data or straight to the return
// reference.
void SetReturnValue(CommandLine& line, const ItemAddress& address, ExecutionContext& context) {
    VariableReference& returned = context.ReturnReference();
    bool namesVariable =
        (returned.HasLiveOwnerObject() && !returned.IsUnset()) || returned.m_group != GroupUnset;
    if (ValueCell* runData = context.RunData()) {
        GetParameterValue(line, 0, address, *runData, false);
        if (namesVariable)
            SetVariableValue(returned, *runData, false);
        return;
    }
    if (!namesVariable)
        return;
    // A cached line's calculation is evaluated in its decoded form, the
    // returned value stored through the line's remembered way.
    if (DecodedLine* decoded = line.GetDecodedLine()) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, true);
        if (bytes != nullptr && length > 0) {
            EvaluateAndAssignDecoded(CurrentDataSession(), address, returned, *decoded, kind, bytes, length);
            return;
        }
    }
    // Any other line stores through the way kept with its reading, which
    // answers only while the returned variable is the one it was found for.
    EvaluateParameterInto(line, 0, address, returned, line.KeptTargetWay());
}

} // namespace

int16_t ExecuteQuitCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    switch (line.Command()) {
    case CommandQuitMethod:
        return CommandMethodEnds;
    case CommandQuitMethodFlagTrue:
        RunState().commandFlag = 1;
        return CommandMethodEnds;
    case CommandQuitMethodFlagFalse:
        RunState().commandFlag = 0;
        return CommandMethodEnds;
    case CommandQuitAllMethods:
        return CommandQuitAll;
    case CommandQuitIfCancelled:
        return UserDialogs().pollForCancel(true) ? CommandQuitAll : CommandContinue;
    case CommandQuitProgram:
        if (ActionQueue* main = QueueEntry(QueueEntryMain))
            main->PushFront(std::make_unique<CommandAction>(CommandActionQuitProgram, 0, 0));
        return CommandContinue;
    case CommandClearMethodQueue:
        if (context != nullptr) {
            ActionQueue* queue = context->OwningQueue();
            if (queue != nullptr && queue->Front() == context) {
                std::unique_ptr<PendingAction> self = queue->Unlink(context);
                queue->DeleteAll();
                queue->ActionQueue::PushFront(std::move(self));
            }
        }
        return CommandContinue;
    case CommandQuitWithCallers:
    case CommandQuitWithCallersAlso:
        return EndWithWaitingCallers(context);
    case CommandReturnValue:
        if (context != nullptr)
            SetReturnValue(line, address, *context);
        return CommandContinue;
    default:
        return CommandContinue;
    }
}

namespace {

int16_t ClearMayBeCached(const ItemAddress& address, int32_t, intptr_t, const uint8_t*, int32_t) {
    if (ExecutionContext* context = ExecutionContext::FromAddress(address))
        context->SetMayBeCached(false);
    return 0;
}

} // namespace

int16_t ExecuteCacheMethodCommand(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context == nullptr || context->HoldsCachedMethod())
        return CommandContinue;
    if (context->ReversalRecording()) {
        int16_t error =
            context->AddReversalRecord(ClearMayBeCached, CommandAllowCaching, 0, nullptr, 0, false, nullptr);
        if (error != 0)
            return error;
    }
    context->SetMayBeCached(true);
    return CommandContinue;
}

WorkingMessageLine& WorkingMessageLine::Instance() {
    static WorkingMessageLine line;
    return line;
}

void WorkingMessageLine::Remember(int16_t kind, const uint8_t* bytes, int32_t length,
                                  const ItemAddress& address, uint32_t context, int32_t nextLine) {
    m_kind = kind;
    m_parameter.Resize(length);
    m_parameter.SetLength(length);
    if (length > 0)
        std::memcpy(m_parameter.Data(), bytes, static_cast<size_t>(length));
    m_address = address;
    m_context = context;
    m_nextLine = nextLine;
}

int32_t WorkingMessageLine::ParameterLength() const {
    return m_parameter.Length();
}

void WorkingMessageLine::EvaluateText(CountedString& out) const {
    FullValueCell value;
    EvaluateParameter(CurrentDataSession(), m_address, m_kind, m_parameter.Data(), m_parameter.Length(),
                      TypeCharacter, SubtypeNotGiven, value);
    value.FormatText(out, false);
}

void WorkingMessageLine::Clear() {
    m_kind = 0;
    m_parameter.SetLength(0);
    m_address = ItemAddress();
    m_context = 0;
    m_nextLine = 0;
}

int16_t ExecuteMessageCommands(CommandLine& line, const ItemAddress& address) {
    --Interpreter().executedLineCount;
    uint16_t command = line.Command();
    switch (command) {
    case CommandOkMessage:
    case CommandYesNoQuestion:
    case CommandNoYesQuestion: {
        String255 text;
        GetParameterText(line, address, text, true);
        int16_t buttons = command == CommandOkMessage       ? MessageBoxOk
                          : command == CommandYesNoQuestion ? MessageBoxYesNo
                                                            : MessageBoxYesNoDefaultNo;
        bool yes = UserDialogs().messageBox(!line.TestOption(2), line.TestOption(1), buttons,
                                            line.TestOption(3), 0, &text);
        if (command != CommandOkMessage)
            RunState().commandFlag = yes ? 1 : 0;
        return CommandContinue;
    }
    case CommandWorkingMessage: {
        ExecutionContext* context = ExecutionContext::FromAddress(address);
        uint32_t id = context != nullptr ? context->Id() : 0;
        int32_t nextLine = context != nullptr ? context->NextLineOffset() : 0;
        WorkingMessageLine& opened = WorkingMessageLine::Instance();
        if (UserDialogs().isWorkingMessageShown() && opened.OpenedBy(id, nextLine)) {
            UserDialogs().setWorkingMessageProgress(0, 1, true);
            return CommandContinue;
        }
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        opened.Remember(kind, bytes, length, address, id, nextLine);
        String255 text;
        GetParameterText(line, address, text, true);
        UserDialogs().showWorkingMessage(!line.TestOption(2), line.TestOption(1), line.TestOption(3),
                                         line.TestOption(4), 0, &text);
        UserDialogs().setWorkingMessageProgress(0, 1, true);
        return CommandContinue;
    }
    case CommandBeep:
        Beep();
        return CommandContinue;
    case CommandCloseWorkingMessage:
        UserDialogs().closeWorkingMessage();
        MethodWindowServices().closeTransientWindows();
        return CommandContinue;
    case CommandRefreshWorkingMessage: {
        WorkingMessageLine& opened = WorkingMessageLine::Instance();
        if (UserDialogs().isWorkingMessageShown() && opened.OpenedByMethod()) {
            String255 text;
            opened.EvaluateText(text);
            UserDialogs().setWorkingMessageText(0, &text);
        }
        return CommandContinue;
    }
    default:
        return CommandContinue;
    }
}
