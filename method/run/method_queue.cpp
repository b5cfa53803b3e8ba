/*
 * Works through queued items from the head, looking the head up again on each pass because running
 * an item can change the queue. A plain item is unlinked and run once; a context runs its lines,
 * and the answer they give decides whether it stays, ends, stops the loop or reports an error. In
 * the queue's own run an error goes first to a handler, started as a new context at the head, and
 * then to the debugger or a message. RunActionQueue uses the same loop but hands the error to its
 * caller. Both share the run state, where running handlers are recorded.
 */
#include "method/run/method_queue.h"

#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "method/application_error.h"
#include "method/debugger.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/method_trace.h"
#include "method/run/execution_context.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"

namespace {

enum class Next { GoOn, Stop };

// Null stands both for an empty queue and for an item of another kind. The kind is tested first
// because static_cast itself checks nothing.
ExecutionContext* AsContext(PendingAction* item) {
    return item != nullptr && item->Kind() == PendingActionExecutionContext
               ? static_cast<ExecutionContext*>(item)
               : nullptr;
}

// The error message of a failing method: text 8100 with its "$" replaced by
// the class name, "/" and the method number, then "//" and the error text.
void BuildMethodErrorMessage(const ExecutionContext& context, const CountedString& errorText,
                             String255& out) {
    // For a class named Invoice, method 12 and error text Overflow, a text "Error in $" becomes
    // "Error in Invoice/12//Overflow". A class without a name leaves just the number, without the
    // slash.
    LoadResourceText(MessageMethodError, out);
    String255 insert;
    ClassMethodTable::ClassNameOf(context.GetLibrary(), context.ClassItem(), insert);
    if (!insert.IsEmpty())
        insert.AppendChar('/');
    String255 number;
    number.AssignCText(std::to_string(context.MethodNumber()).c_str());
    insert.Append(number);
    out.SubstituteDollar(insert);
    out.Append(String255("//"));
    out.Append(errorText);
}

// Starts the handler method for error number and text, at the given depth,
// at the head of the queue; false when it cannot be made.
bool StartErrorHandler(ActionQueue& queue, const MethodAddress& handler, int32_t depth, int32_t number,
                       const CountedString& text) {
    auto context =
        std::make_unique<ExecutionContext>(handler.library, handler.classItem, handler.methodNumber);
    if (context == nullptr)
        return false;
    context->SetErrorHandlerDepth(depth);
    // The record keeps the error with the handler while it runs: Dispatch looks here so as not to
    // start the same handler twice, and EndMethod takes the number and text back from here.
    RunState().runningHandlers.AddWithText({handler.library, handler.classItem},
                                           static_cast<int16_t>(handler.methodNumber), number, text);
    context->PassErrorToHandler(number, text);
    // The qualified call bypasses the override in MethodQueue, which would leave the pause, could
    // delete the item and might clear the command flag.
    queue.ActionQueue::PushFront(std::move(context));
    return true;
}

// The handler of the error in a list: the first one, or with after the next
// one after that method's record.
bool FindIn(const HandlerList& list, int32_t number, const Library* library, const MethodAddress* after,
            MethodAddress& out) {
    // The reference and key serve both ways: with after they tell the list where to continue, and
    // on success they hold the handler found. The out address is written on success alone.
    HandlerReference reference;
    int16_t key = 0;
    bool found;
    if (after != nullptr) {
        reference = {after->library, after->classItem};
        key = static_cast<int16_t>(after->methodNumber);
        found = list.FindNextForError(number, library, reference, key);
    } else {
        found = list.FindForError(number, library, reference, key);
    }
    if (found)
        out = {reference.library, reference.classItem, key};
    return found;
}

// A context that is itself a handler (depth above 0) asks its own list first; the list of its
// library is the fallback. At depth 0 the library's list is the sole source.
bool FindHandler(ExecutionContext& context, int32_t number, const MethodAddress* after, MethodAddress& out) {
    if (context.ErrorHandlerDepth() > 0 &&
        FindIn(context.ErrorHandlers(), number, context.GetLibrary(), after, out))
        return true;
    return FindIn(*ErrorHandlerListFor(context.GetLibrary()), number, context.GetLibrary(), after, out);
}

class MethodQueueRun {
public:
    explicit MethodQueueRun(MethodQueue& queue) : m_queue(queue) {}

    void Run();

private:
    Next Dispatch(ExecutionContext* context, int16_t answer);
    Next EndMethod(ExecutionContext* context, std::unique_ptr<PendingAction> owned, int16_t answer);
    Next ShowError(ExecutionContext* context, std::unique_ptr<PendingAction>& owned, int32_t number,
                   CountedString& text);

    MethodQueue& m_queue;
};

// Tries the debugger, then silent removal of a temporary item, then the message; each way stops
// the run. An empty owned means the context is still in the queue, a filled one that the caller
// has already unlinked it.
Next MethodQueueRun::ShowError(ExecutionContext* context, std::unique_ptr<PendingAction>& owned,
                               int32_t number, CountedString& text) {
    if (number == 0) {
        number = MessageUnknownError;
        text.SetLength(0);
    }
    if (BreakIntoDebuggerOnError(context, number, &text)) {
        // An unlinked context goes back to the head, so that it is still there after the run stops
        // for the debugger.
        if (owned)
            m_queue.ActionQueue::PushFront(std::move(owned));
        return Next::Stop;
    }
    if (ClassMethodTable::IsTemporaryItem(context->GetLibrary(), context->ClassItem())) {
        // With nothing owned the head is freed first. The context may have been that head, so it
        // is looked up by its address and removed only if the queue still holds it.
        if (!owned)
            owned = m_queue.Unlink(m_queue.Front());
        owned.reset();
        if (m_queue.Contains(context))
            m_queue.Unlink(context).reset();
        return Next::Stop;
    }
    String255 message;
    BuildMethodErrorMessage(*context, text, message);
    // The report comes before FatalError, which returns only when there is no recovery point. The
    // message was built while the context still existed.
    ReportMethodError(*context, number, text);
    FatalError(number, &message);
    return Next::Stop;
}

// Run-time answers are first turned into application errors by adding LineErrorOffset, so that
// they and errors a command has recorded are read back and handled in one way.
Next MethodQueueRun::Dispatch(ExecutionContext* context, int16_t answer) {
    if (answer >= FirstRunTimeError)
        SetApplicationErrorCodeAndText(answer + LineErrorOffset, nullptr);
    int32_t number = 0;
    String255 text;
    GetApplicationErrorCodeAndText(number, text);
    MethodRunState& run = RunState();
    MethodAddress handler;
    // A handler that is already running is not started again, which keeps an error raised inside
    // it from starting it endlessly. Without a handler to start, a recorded error lets the method
    // go on, while the other answers are shown.
    if (run.errorHandlersEnabled && FindHandler(*context, number, nullptr, handler) &&
        !run.runningHandlers.Contains(handler)) {
        if (StartErrorHandler(m_queue, handler, context->ErrorHandlerDepth() + 1, number, text))
            return Next::GoOn;
        number = ErrorOutOfMemory;
        text.SetLength(0);
    } else if (answer == CommandErrorRecorded) {
        return Next::GoOn;
    }
    std::unique_ptr<PendingAction> none;
    return ShowError(context, none, number, text);
}

// Finishes a context that has ended, or a handler that asks for the failed line again. It frees
// the context unless ShowError puts it back for the debugger.
Next MethodQueueRun::EndMethod(ExecutionContext* context, std::unique_ptr<PendingAction> owned,
                               int16_t answer) {
    MethodRunState& run = RunState();
    int32_t number = 0;
    String255 text;
    if (context->ErrorHandlerDepth() > 0) {
        MethodAddress self = context->Method();
        // The handler's own commands may have replaced the current error, so the one it was
        // started for is taken from its record and made current again.
        if (run.runningHandlers.TakeWithText({self.library, self.classItem},
                                             static_cast<int16_t>(self.methodNumber), number, text))
            SetApplicationErrorCodeAndText(number, &text);
        else
            GetApplicationErrorCodeAndText(number, text);
        // A handler that merely ends has not settled the error, so the next one in line gets it:
        // with handlers A and B for the same error, A ending starts B one level deeper.
        if (answer == CommandMethodEnds) {
            MethodAddress next;
            if (FindHandler(*context, number, &self, next)) {
                // The depth is read before the reset, which frees the context it comes from.
                int32_t depth = context->ErrorHandlerDepth();
                if (!owned)
                    owned = m_queue.Unlink(context);
                owned.reset();
                if (StartErrorHandler(m_queue, next, depth + 1, number, text))
                    return Next::GoOn;
                // The handler that failed is gone: the shortage is shown
                // without a method's name.
                FatalError(ErrorOutOfMemory, nullptr);
                return Next::Stop;
            }
            // With no further handler, a number from LineErrorOffset up is shown as fatal; a lower
            // one lets the handler end quietly.
            if (number >= LineErrorOffset)
                answer = CommandEndAsFatal;
        }
    } else if (answer == CommandEndAsFatal) {
        // Only the error shown reads the error's number and text.
        GetApplicationErrorCodeAndText(number, text);
    }
    if (answer == CommandEndAsFatal)
        return ShowError(context, owned, number, text);
    if (!owned)
        owned = m_queue.Unlink(context);
    owned.reset();
    // With the handler gone, the context that failed is expected at the head. Setting its next
    // line to its current one makes it run that line again; a head that is no context is left
    // alone.
    if (answer == CommandRetryFailedLine) {
        if (ExecutionContext* below = AsContext(m_queue.Front()))
            below->SetNextLineOffset(below->CurrentLineOffset());
    }
    return Next::GoOn;
}

// Closes the event cycle after a run, when the queue is empty and an
// application runs; brings the state byte and the applied mode to rest.
void CloseEventCycle(const ActionQueue& queue) {
    // The full closing needs an empty queue and an application; otherwise just the close request
    // is handled. The state byte and the mode are settled either way.
    MethodRunState& run = RunState();
    if (queue.IsEmpty() && run.currentApplication != nullptr) {
        run.SetInteractionMode(InteractionModeComputed);
        if (run.interactionMode == 0)
            run.CancelPrepare();
        if (UserDialogs().isWorkingMessageShown())
            UserDialogs().closeWorkingMessage();
        run.HandleCloseRequest(0);
        // Kind 0 leaves the pause state as it is. An application instance window in front passes
        // 0, another kind passes 1.
        int32_t front = FrontWindowKind();
        if (front != 0)
            run.SetDebuggerPauseState(front != WindowKindApplicationInstance ? 1 : 0, 1);
    } else {
        run.HandleCloseRequest(0);
    }
    run.SetStateByte(0);
    if (run.interactionMode != run.interactionModeApplied)
        run.ApplyInteractionMode();
}

// Runs a wait or another plain item at the head: false when it was not
// ready (the run stops) or, for a wait of sub kind 5, when it ends the run.
bool RunPlainItem(ActionQueue& queue, PendingAction* head) {
    // An item that is not ready stays at the head for a later run.
    if (!head->IsReady())
        return false;
    // The kind is read before the item runs and is freed. Unlinking it before Run keeps it out of
    // the way of whatever it does to the queue.
    bool ends = head->Kind() == PendingActionWait && static_cast<WaitAction*>(head)->SubKind() == WaitEndsRun;
    std::unique_ptr<PendingAction> item = queue.Unlink(head);
    item->Run();
    item.reset();
    return !ends;
}

void MethodQueueRun::Run() {
    Interpreter().breakSeen = 0;
    {
        // The inner block ends the guard before the event cycle is closed, so the redirection
        // covers just the running of items.
        RedirectGuard redirect(&m_queue);
        bool going = true;
        while (going) {
            PendingAction* head = m_queue.Front();
            if (head == nullptr)
                break;
            ExecutionContext* context = AsContext(head);
            if (context == nullptr) {
                going = RunPlainItem(m_queue, head);
                continue;
            }
            int16_t answer = 0;
            {
                CalleeRunner runner(context);
                answer = RunMethodLines(context, nullptr);
            }
            // The runner's scope has ended by now. The switch goes by the context and answer as
            // they stand after Take.
            CalleeRunner::Take(context, answer);
            switch (answer) {
            case CommandContinue:
            case CommandContextLeftQueue:
                break;
            case CommandStop:
                going = false;
                break;
            case CommandQuitAll:
            case CommandBreakNoticed:
                RunState().installedHandlers.Remove(0);
                RunState().runningHandlers.ClearChecked();
                // This frees the running context too, so nothing below may use it.
                m_queue.DeleteAll();
                going = false;
                break;
            case CommandMethodEnds:
            case CommandEndQuietly:
            case CommandEndAsFatal:
                // Unlinking first leaves the head free for a following handler; the context
                // pointer stays valid because EndMethod owns the item. A retry passes null, and
                // EndMethod unlinks the context itself.
                going = EndMethod(context, m_queue.Unlink(context), answer) == Next::GoOn;
                break;
            case CommandRetryFailedLine:
                going = EndMethod(context, nullptr, answer) == Next::GoOn;
                break;
            default:
                if (answer == CommandErrorRecorded || answer == CommandOfferError ||
                    answer >= FirstRunTimeError)
                    going = Dispatch(context, answer) == Next::GoOn;
                break;
            }
        }
    }
    CloseEventCycle(m_queue);
}

} // namespace

bool MethodQueue::IsPaused() const {
    return RunState().paused != 0;
}

bool MethodQueue::HasReadyItem() const {
    PendingAction* head = Front();
    if (head == nullptr)
        return false;
    if (head->Kind() == PendingActionModalWait)
        return head->IsReady();
    return !IsPaused() && head->IsReady();
}

bool MethodQueue::RunReady() {
    if (IsEmpty())
        return false;
    MethodQueueRun(*this).Run();
    // A queue that does not keep itself alive frees itself here, so it must have been made with
    // new, and the caller may not touch it after the return.
    if (!KeepsAlive())
        delete this;
    return true;
}

void MethodQueue::Push(std::unique_ptr<PendingAction> action) {
    if (!action)
        return;
    MethodRunState& run = RunState();
    // This call may end the pause, so the paused flag is read after it.
    run.SetDebuggerPauseState(0, 0);
    if (run.paused)
        return; // the item is deleted
    if (IsEmpty())
        run.commandFlag = 0;
    // PushFront is overridden to call Push, so an unqualified call here would recurse without end.
    ActionQueue::PushFront(std::move(action));
}

// No handler is started and no message shown: the first run-time error ends the loop and is
// returned. A result of 0 also covers an empty queue, a stop and a quit.
int16_t RunActionQueue(ActionQueue* queue, ExecutionContext* target, ValueCell* value) {
    if (queue == nullptr || queue->IsEmpty())
        return 0;
    int16_t kept = 0;
    {
        RedirectGuard redirect(queue);
        bool going = true;
        while (going) {
            PendingAction* head = queue->Front();
            if (head == nullptr)
                break;
            ExecutionContext* context = AsContext(head);
            if (context == nullptr) {
                going = RunPlainItem(*queue, head);
                continue;
            }
            bool isTarget = context == target;
            int16_t answer = 0;
            {
                CalleeRunner runner(context);
                answer = RunMethodLines(context, isTarget ? value : nullptr);
            }
            CalleeRunner::Take(context, answer);
            // Compared again because the context may be another one after Take.
            isTarget = context == target;
            switch (answer) {
            case CommandContinue:
                break;
            case CommandStop:
                going = false;
                break;
            case CommandMethodEnds:
                // The finished target stays in the queue for the caller, while another context
                // that ends is unlinked and freed.
                if (isTarget)
                    going = false;
                else
                    queue->Unlink(context).reset();
                break;
            case CommandQuitAll:
            case CommandBreakNoticed:
                queue->DeleteAll();
                going = false;
                break;
            case CommandContextLeftQueue:
                if (isTarget)
                    going = false;
                break;
            default:
                if (answer >= FirstRunTimeError) {
                    kept = answer;
                    going = false;
                }
                break;
            }
        }
    }
    MethodRunState& run = RunState();
    // A target or failed context left in the queue keeps the event cycle open.
    if (queue->IsEmpty() && run.currentApplication != nullptr)
        CloseEventCycle(*queue);
    return kept;
}
