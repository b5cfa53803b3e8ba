/*
 * Decides at each method line whether execution stops, and carries out the commands that stop,
 * step, trace and resume it. The line checks gather what they know and hand it to DecideLine,
 * which picks one reason, pauses the run and records the stop position and context. Resume turns
 * that record back into a queue whose front context runs on, with the step state the next checks
 * obey. Contexts are remembered by id, so one that has ended is found to be gone. The main loop's
 * part is ShowStoppedLine, which shows an error's line and ends the period in which pause changes
 * are refused.
 */
#include "method/debug/method_debugger.h"

#include <iterator>
#include <string>

#include "core/host/action_queue.h"
#include "core/host/debugger_services.h"
#include "core/memory/scoped_value.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "method/interpreter_state.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/run/trace_log.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"

namespace {

// The trace window keeps this many lines more than its kept count before
// it is cut back.
constexpr int32_t TraceLinesSlack = 50;
// Resource text of a stop without a reason of its own (a step into).
constexpr int32_t TextStopStep = TextStopBreakpoint;
// The reason of a watch's stop, whose text is the watch's own.
constexpr int32_t TextStopWatch = -1;
// The notification all windows get when a watch stopped.
constexpr int32_t NotifyWatchStop = 16;

// The queue holds actions of several kinds, so the kind must be tested before the cast. A null
// item gives null, which lets callers pass the front of an empty queue.
ExecutionContext* AsContext(PendingAction* item) {
    return item != nullptr && item->Kind() == PendingActionExecutionContext
               ? static_cast<ExecutionContext*>(item)
               : nullptr;
}

ActionQueue* MainQueue() {
    return QueueEntry(QueueEntryMethods);
}

// The first method context of the queue.
ExecutionContext* FirstContextOf(ActionQueue* queue) {
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next())
        if (ExecutionContext* context = AsContext(item))
            return context;
    return nullptr;
}

// The position is that of the line about to run, not of the line running. Callers that mean the
// current line replace the offset afterwards.
DebugPosition PositionOf(const ExecutionContext& context) {
    DebugPosition position;
    position.library = context.GetLibrary();
    position.classItem = context.ClassItem();
    position.methodNumber = context.MethodNumber();
    position.lineOffset = context.NextLineOffset();
    return position;
}

// The line is left out on purpose of the comparison: a context still fits a position that was
// moved to another line of its method.
bool AtMethod(const ExecutionContext& context, const DebugPosition& position) {
    return context.GetLibrary() == position.library && context.ClassItem() == position.classItem &&
           context.MethodNumber() == position.methodNumber;
}

// The number of the line at the offset, counted from 1.
void SetLineNumberOfOffset(ExecutionContext& context) {
    // A context without code, or with no line offset above 0, keeps the line number it has.
    const MethodCode* code = context.GetMethodCode();
    int32_t target = context.NextLineOffset();
    if (code == nullptr || target <= 0)
        return;
    int32_t offset = 0;
    int32_t line = 0;
    while (::NextLineOffset(code->CodeStart(), code->CodeLength(), offset) && offset != 0 && offset < target)
        ++line;
    context.SetLineNumber(line);
}

} // namespace

// There is one marker for a method and offset, and the callers add their flags to it. The
// reference points into the vector, so it must be used before the next call, which may move the
// markers.
DebugMarker& MarkerBlock::MarkerAt(int16_t method, int32_t offset) {
    for (DebugMarker& marker : markers)
        if (marker.methodNumber == method && marker.lineOffset == offset)
            return marker;
    markers.push_back(DebugMarker{0, method, offset});
    return markers.back();
}

MethodDebugger& TheMethodDebugger() {
    static MethodDebugger debugger;
    return debugger;
}

void MethodDebugger::Reset() {
    Stop();
    m_settings = DebugSettings();
    m_editorPosition.Clear();
    m_stopPosition.Clear();
    m_stopContext = 0;
    m_resumedContext = 0;
    m_stepState = StepGo;
    m_savedStepState = 0;
    m_line.everyLine = false;
    m_stepOutward = false;
    m_line.stepTarget = 0;
    m_line.resuming = false;
    m_line.justResumed = false;
    m_line.breakRequest = false;
    m_line.stopNextRequest = false;
    m_stopNextOption = false;
    m_errorNumber = 0;
    m_errorText.SetLength(0);
    m_stopText.SetLength(0);
    m_editorWindow = 0;
    m_line.rememberedWindow = 0;
    m_line.redisplay = false;
    // No tick has been read yet, so the first test for a user break is not held back.
    m_lastBreakTick = -1;
    m_watchReference.Clear();
    m_watchReference.Reset();
}

namespace {

void TraceWatchLine(const CountedString& first, const CountedString& second);

// The windows of the watch operations: the value window, the value list of
// the variable's scope and the condition window.
void OpenWatchWindow(int32_t operation, const VariableReference& reference) {
    if (operation == WatchOpenValueWindow)
        DebuggerDisplay().openWindow(DebuggerValueWindow, &reference);
    else if (operation == WatchOpenValueList)
        DebuggerDisplay().openWindow(DebuggerValueListWindow, &reference);
    else if (operation == WatchToggleCondition)
        DebuggerDisplay().openWindow(DebuggerConditionWindow, &reference);
}

} // namespace

void MethodDebugger::WatchOperation(int32_t code, const VariableReference& reference,
                                    const std::vector<uint8_t>& text) {
    // The sinks are plain functions without an object of their own, which is why TraceWatchLine
    // reaches the debugger through TheMethodDebugger().
    WatchSinks sinks;
    sinks.trace = TraceWatchLine;
    sinks.openWindow = OpenWatchWindow;
    m_watches.Operation(code, text, reference, sinks);
}

namespace {

void TraceWatchLine(const CountedString& first, const CountedString& second) {
    String255 line;
    line.Copy(first);
    line.WriteAtColumn(second, TraceLineTextColumn, false, false);
    TheMethodDebugger().WriteTraceText(line);
}

} // namespace

// A debugger that is already on keeps its breakpoints, watches and step state, since a second
// start returns at once. A real start empties them all before the settings are read.
void MethodDebugger::Start(Library* library) {
    if (m_active)
        return;
    m_breakpoints.Clear();
    m_watches.Remove(0);
    m_stopPosition.Clear();
    m_stopContext = 0;
    m_resumedContext = 0;
    m_stepState = StepGo;
    // Starting in a run that is already paused records the plain go state as the one in force
    // before the pause; otherwise there is nothing to record.
    m_savedStepState = RunState().paused ? StepGo : 0;
    m_line.everyLine = false;
    m_stepOutward = false;
    m_line.stepTarget = 0;
    m_line.resuming = false;
    m_line.justResumed = false;
    m_line.breakRequest = false;
    m_line.stopNextRequest = false;
    m_errorStop = false;
    m_errorContext = 0;
    m_active = true;
    m_settings = ReadDebugSettings(library);
}

// The settings and the stop position stay as they are; Reset clears those after calling this.
void MethodDebugger::Stop() {
    m_busy = false;
    m_active = false;
    m_watches.Remove(0);
    // Nothing is held for the main loop once the debugger is off.
    m_errorStop = false;
    m_errorContext = 0;
    m_stopped = false;
    m_breakpoints.Clear();
    m_traceLines.clear();
}

// Null when no stop context is recorded or when the recorded one has ended, so callers must test
// the answer.
ExecutionContext* MethodDebugger::StopContext() const {
    return ExecutionContext::FromId(m_stopContext);
}

// Tells whether a step has come back to its target's level. The queue runs from the innermost
// method at the front to its callers behind. If A steps over a call of B, the queue is B, A: the
// walk meets B first, so B's lines do not stop. Once B has ended, the context is A itself.
bool MethodDebugger::StepTargetReached(ExecutionContext* context) const {
    ExecutionContext* target = ExecutionContext::FromId(m_line.stepTarget);
    // A target that went is not found: its level has ended.
    if (target == nullptr)
        return true;
    // Stepping over ends at the next line of the same method. Stepping out goes on until that
    // method has gone.
    if (target == context)
        return m_stepState == StepOver;
    ActionQueue* queue = context->OwningQueue();
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next()) {
        // The target lies nearer the front, so the context belongs to an outer level.
        if (item == target)
            return true;
        if (item == context)
            return false;
    }
    // The walk met neither of them, so the target is not waiting behind this context, and the step
    // counts as finished.
    return true;
}

void MethodDebugger::WriteTraceText(const CountedString& text) {
    WriteTrace(text);
}

void MethodDebugger::WriteTrace(const CountedString& text) {
    // A negative count is treated as 0, which keeps the size below from becoming a huge unsigned
    // number.
    int32_t kept = m_settings.traceLinesKept > 0 ? m_settings.traceLinesKept : 0;
    // With 200 lines kept, the list grows to 250 and is then cut to 200 before the new line goes
    // in. The slack spares a cut at each line.
    if (static_cast<int32_t>(m_traceLines.size()) >= kept + TraceLinesSlack)
        m_traceLines.resize(static_cast<size_t>(kept));
    // The newest line stands at the front, so the cut above takes the oldest ones.
    m_traceLines.insert(m_traceLines.begin(),
                        std::string(reinterpret_cast<const char*>(text.Text()), text.Length()));
    // The windows are told once, at the next line or pass of the main loop.
    m_line.redisplay = true;
}

void MethodDebugger::WritePositionToTrace(const DebugPosition& position) {
    if (position.IsEmpty() || position.lineOffset < 1)
        return;
    String255 line;
    FormatTraceLine(position.library, position.classItem, static_cast<int16_t>(position.methodNumber),
                    position.lineOffset, 1, line);
    WriteTrace(line);
}

void MethodDebugger::ShowPosition(const DebugPosition& position, bool toFront) {
    if (position.IsEmpty())
        return;
    // While the display shows the line, AllowsPauseChange refuses changes, so the pause cannot be
    // altered from within the call. The former value comes back when the scope ends.
    ScopedValue<bool> busy(m_busy, true);
    DebuggerDisplay().showLine(position.library, position.classItem, position.methodNumber,
                               position.lineOffset, toFront);
}

// The counter dates the marker blocks: one collected before this change no longer matches and is
// ignored by RestoreStoppedContexts.
void MethodDebugger::PositionsChanged() {
    ++m_changeCounter;
    DebuggerDisplay().notifyWindows(NotifyDebuggerPositions);
}

namespace {

// Whether the context is past its method's last line: the method ends there,
// with no line to stop at, and what the last line changed is seen at the
// caller's next line.
bool PastLastLine(const ExecutionContext& context) {
    const MethodCode* code = context.GetMethodCode();
    return context.HeldCachedMethod() == nullptr && code != nullptr &&
           context.NextLineOffset() >= code->CodeLength();
}

} // namespace

// The breakpoint version is part of the comparison, so any change of the table ends the remembered
// answer, even when it concerned another method.
bool MethodDebugger::KnownWithoutBreakpoints(const ExecutionContext& context) const {
    const MethodWithoutBreakpoints& known = m_withoutBreakpoints;
    return known.version == m_breakpoints.Version() && known.library == context.GetLibrary() &&
           known.classItem == context.ClassItem() && known.methodNumber == context.MethodNumber();
}

// Runs the cheap tests of a line for which no step, watch or request is at work. DecideLine is
// entered when the line has a breakpoint or when the clock has moved on, so that a user break can
// be looked for.
inline bool MethodDebugger::QuietLineTests(ExecutionContext* context, int32_t offset) {
    if (offset == 0)
        return false;
    // The remembered method is tested first, which spares the table lookup for the following lines
    // of a method without breakpoints.
    if (!KnownWithoutBreakpoints(*context) && LooksUpBreakpointAt(context, offset))
        return DecideLine(context, false, false, false, 0);
    if (m_settings.Option(DebugOptionNoUserBreak))
        return false;
    int32_t tick = TickCount();
    // The user break is asked for at most once a tick, so a run of short lines does not ask the
    // display at each of them.
    if (tick == m_lastBreakTick)
        return false;
    // The tick goes along because DecideLine compares it again and stores it. Storing it here
    // would make DecideLine skip the question.
    return DecideLine(context, false, false, true, tick);
}

// Makes the same test as PastLastLine but keeps the offset it read, since the quiet tests need it
// again.
bool MethodDebugger::CheckQuietLine(ExecutionContext* context) {
    const MethodCode* code = context->GetMethodCode();
    int32_t offset = context->NextLineOffset();
    if (context->HeldCachedMethod() == nullptr && code != nullptr && offset >= code->CodeLength())
        return false;
    return QuietLineTests(context, offset);
}

bool MethodDebugger::CheckWatchedLine(ExecutionContext* context) {
    if (PastLastLine(*context))
        return false;
    // A watch that fires leaves its text and variable in the two members, from which DecideLine
    // takes the stop text and the value window.
    bool watchFired = m_watches.Check(false, context->Address(), m_watchText, m_watchReference);
    // A condition's calculation may have asked for more than the quiet
    // tests make.
    if (watchFired || LineWorkPending())
        return DecideLine(context, false, watchFired, false, 0);
    return QuietLineTests(context, context->NextLineOffset());
}

// Answers for one line, and as a side result remembers a method that has no breakpoints at all. A
// method with breakpoints on other lines is not remembered, since its later lines must still be
// looked up.
bool MethodDebugger::LooksUpBreakpointAt(ExecutionContext* context, int32_t offset) {
    Library* library = context->GetLibrary();
    int32_t classItem = context->ClassItem();
    int32_t methodNumber = context->MethodNumber();
    const std::vector<int32_t>* offsets =
        m_breakpoints.Count() > 0 ? m_breakpoints.OffsetsOfMethod(library, classItem, methodNumber) : nullptr;
    if (offsets == nullptr) {
        // Stored with the present version, so that adding a breakpoint makes
        // KnownWithoutBreakpoints answer false again.
        m_withoutBreakpoints = MethodWithoutBreakpoints{library, classItem, methodNumber, m_breakpoints.Version()};
        return false;
    }
    for (int32_t at : *offsets)
        if (at == offset)
            return true;
    return false;
}

// Gathers the step target and the watches before the decision, for lines on which more than the
// quiet tests may be due. It also takes a null context, for which no step target is tested and the
// watches get an empty scope.
bool MethodDebugger::CheckLineFully(ExecutionContext* context, bool tickRead, int32_t tickSeen) {
    // Cleared ahead of DecideLine, which sets it again when this is the line of a resume. The mark
    // thus lasts for one checked line, unless the check of the next line is a resume as well.
    m_line.justResumed = false;
    if (context != nullptr && PastLastLine(*context))
        return false;
    bool targetReached = m_line.stepTarget != 0 && context != nullptr && StepTargetReached(context);
    bool watchFired = false;
    if (!m_watches.IsEmpty()) {
        ItemAddress scope;
        if (context != nullptr)
            scope = context->Address();
        watchFired = m_watches.Check(m_line.resuming, scope, m_watchText, m_watchReference);
    }
    return DecideLine(context, targetReached, watchFired, tickRead, tickSeen);
}

// Chooses one reason to stop, in a fixed order: step target, watch, break command, stop-next
// request, breakpoint, user break, step into. The earlier reason wins and sets the stop text.
// Without a reason the line is at most traced. The requests are used up at the end whether or not
// they led to the stop; the two early returns leave them standing.
bool MethodDebugger::DecideLine(ExecutionContext* context, bool targetReached, bool watchFired, bool tickRead,
                                int32_t tickSeen) {
    // The line execution resumes at passes without a stop. If its breakpoint were tested here, the
    // method would stop on the same line again and could not get past it.
    if (m_line.resuming) {
        // A traced run records its resume line here, because the return below skips the tracing
        // further down.
        if (context != nullptr && (m_line.everyLine || (m_stepOutward && targetReached)))
            WritePositionToTrace(PositionOf(*context));
        m_stopPosition.Clear();
        m_stopContext = 0;
        m_line.resuming = false;
        // The line about to run is the one execution resumed at.
        m_line.justResumed = true;
        // The windows that mark the stop take the mark away.
        DebuggerDisplay().notifyWindows(NotifyDebuggerPositions);
        return false;
    }
    if (context != nullptr && context->NextLineOffset() == 0)
        return false;

    int32_t reason = 0;
    // Put first because a finished step must be reported as such even when the line also has a
    // breakpoint. In that case a one-shot breakpoint stays in the table, as the branch that
    // removes it is not reached.
    if (targetReached) {
        reason = m_stepOutward ? TextStopStepOutward : TextStopBreakpoint;
    } else if (watchFired) {
        reason = TextStopWatch;
    } else if (m_line.breakRequest) {
        reason = TextStopBreakCommand;
    } else if (m_line.stopNextRequest) {
        reason = TextStopNext;
    } else if (context != nullptr && !KnownWithoutBreakpoints(*context) &&
               LooksUpBreakpointAt(context, context->NextLineOffset())) {
        // The offset lookup told that a breakpoint exists but not which one, so its number is
        // searched now. The search through the whole list is made on a hit, not at each line.
        int32_t n = m_breakpoints.Find(PositionOf(*context));
        // Removal raises the version, so the index and the remembered methods are worked out
        // afresh at the next lookup.
        if (n > 0 && m_breakpoints.Entry(n).kind == BreakpointOneShot)
            m_breakpoints.Remove(n);
        reason = TextStopBreakpoint;
    }
    if (reason == 0 && !m_settings.Option(DebugOptionNoUserBreak)) {
        // An answer kept from the main loop comes before a new question to the display, so a break
        // seen there is not lost.
        int32_t answer = m_line.rememberedWindow;
        if (answer == 0) {
            // The clock is read once a line: the quiet test may have read it.
            int32_t tick = tickRead ? tickSeen : TickCount();
            // The quiet test has compared this tick but not stored it, so the first question in a
            // tick gets through and the later ones do not.
            if (tick != m_lastBreakTick) {
                m_lastBreakTick = tick;
                answer = DebuggerDisplay().peekUserBreak(m_editorWindow != 0);
            }
        }
        if (answer == 1)
            reason = TextStopBreakKey;
        else if (answer == 2)
            reason = TextStopBreakClick;
    }
    // Tracing also sets everyLine, so the step state has to be tested too: a traced plain run
    // records its lines and goes on, while stepping into stops at each.
    if (reason == 0 && m_line.everyLine && m_stepState == StepInto)
        reason = TextStopStep;

    bool stopping = false;
    if (reason != 0 || m_line.everyLine) {
        DebugPosition position;
        if (context != nullptr)
            position = PositionOf(*context);
        if (reason != 0) {
            // A check without a context takes the first method context of the main queue, so that
            // the stop still has a line to show.
            if (position.IsEmpty()) {
                context = FirstContextOf(MainQueue());
                if (context != nullptr)
                    position = PositionOf(*context);
            }
            // EnterPause sets a stop position of its own and empties the stop text, so both are
            // filled in after the pause state is set.
            RunState().SetDebuggerPauseState(1, 0);
            m_stopPosition = position;
            m_stopContext = context != nullptr ? context->Id() : 0;
            if (reason == TextStopWatch) {
                m_stopText.Copy(m_watchText);
                DebuggerDisplay().notifyWindows(NotifyWatchStop);
            } else {
                LoadResourceText(reason, m_stopText);
            }
            // Text given to the break command is added in braces: the text abc makes the stop text
            // end in "  {abc}".
            if (m_line.breakRequest && !m_errorText.IsEmpty()) {
                String255 insert("  {");
                m_stopText.Append(insert);
                m_stopText.Append(m_errorText);
                m_stopText.AppendChar('}');
            }
            // In a traced run the reason stands among the traced lines. The end of an outward step
            // is left out.
            if (m_line.everyLine && reason != TextStopStepOutward)
                WriteTrace(m_stopText);
            DebuggerDisplay().discardInput();
            stopping = true;
        } else {
            WritePositionToTrace(position);
        }
        // A line that is merely traced is shown without bringing its window to the front.
        if (!position.IsEmpty())
            ShowPosition(position, stopping);
        // The value that stopped the method is shown in its window, in
        // front of the editor that shows the line.
        if (reason == TextStopWatch)
            DebuggerDisplay().openWindow(DebuggerValueWindow, &m_watchReference);
    }
    // When stopping, the redisplay is left pending, and ShowStoppedLine sends it from the main
    // loop.
    if (!stopping && m_line.redisplay) {
        m_line.redisplay = false;
        DebuggerDisplay().notifyWindows(NotifyDebuggerRedisplay);
    }
    m_line.stopNextRequest = false;
    // Holds off pause changes, through AllowsPauseChange, until ShowStoppedLine has run.
    if (stopping)
        m_stopped = true;
    m_line.breakRequest = false;
    m_line.rememberedWindow = 0;
    return stopping;
}

// A pause may not change while a line is being shown, nor while a paused run has a stop that the
// main loop has not yet dealt with. Once ShowStoppedLine has cleared both flags, the change is
// allowed.
bool MethodDebugger::AllowsPauseChange() const {
    if (m_busy)
        return false;
    return !(RunState().paused && (m_errorStop || m_stopped));
}

// Keeps the debugger's state in step with the pause of the run. Entering records where the run
// stands; leaving sets up a plain go, which Resume then refines with its own state and target.
void MethodDebugger::EnterPause(bool entering) {
    if (entering) {
        // The front context is the innermost method. DecideLine replaces this position when the
        // pause came from one of its stops.
        if (ExecutionContext* head = FirstContextOf(MainQueue())) {
            m_stopPosition = PositionOf(*head);
            m_stopContext = head->Id();
        } else {
            m_stopPosition.Clear();
            m_stopContext = 0;
        }
        ++m_changeCounter;
        DebuggerDisplay().notifyWindows(NotifyDebuggerPositions);
        DebuggerDisplay().notifyWindows(NotifyDebuggerPause);
        m_stopText.SetLength(0);
        m_savedStepState = m_stepState;
        return;
    }
    m_watches.Refresh(0);
    // The next checked line is the one the run continues with, and DecideLine lets it pass.
    m_line.resuming = true;
    m_stepState = StepGo;
    // Stepping into ends with the pause, so the lines are followed further if the trace option
    // asks for it.
    m_line.everyLine = m_settings.Option(DebugOptionTrace);
    m_stepOutward = false;
    m_line.stepTarget = 0;
    m_line.breakRequest = false;
    m_line.rememberedWindow = 0;
    m_line.stopNextRequest = false;
    m_savedStepState = 0;
    m_stopText.SetLength(0);
}

// Finds the line to resume at: the recorded stop first, then the line chosen in the editor. The
// result may be empty, which the caller must test, and noPosition marks the separate case of a
// saved state at the head of the queue.
void MethodDebugger::StopPosition(ActionQueue* queue, DebugPosition& out, bool& noPosition) const {
    noPosition = false;
    if (!m_stopPosition.IsEmpty()) {
        out = m_stopPosition;
        return;
    }
    PendingAction* head = queue != nullptr ? queue->Front() : nullptr;
    if (head != nullptr && head->Kind() == PendingActionSavedState) {
        out.Clear();
        noPosition = true;
        return;
    }
    out = m_editorPosition;
    // A negative method number names no method that could run, so the position counts as empty.
    if (out.methodNumber < 0)
        out.Clear();
}

// The stop may lie in another queue than the main one, and resuming must work on the queue that
// holds its context.
ActionQueue* MethodDebugger::QueueConcerned() const {
    if (ExecutionContext* stop = StopContext(); stop != nullptr && stop->OwningQueue() != nullptr)
        return stop->OwningQueue();
    return MainQueue();
}

// Makes the method at the stop position the front of its queue and sets the step state for the
// lines that follow. It reuses a context that already runs the method where one exists, since that
// keeps the callers waiting behind it. The answer is the state, or 0 when there was nothing to
// resume.
int16_t MethodDebugger::Resume(int16_t state, bool fromCaller) {
    // The pause ends first, because EnterPause resets the step state, target and trace flag, which
    // are set below.
    RunState().SetDebuggerPauseState(0, 0);
    ActionQueue* queue = QueueConcerned();
    DebugPosition position;
    bool noPosition = false;
    StopPosition(queue, position, noPosition);
    if (noPosition) {
        DebuggerDisplay().frontDesignWindow();
        return 0;
    }
    if (position.IsEmpty() || queue == nullptr) {
        Beep();
        return 0;
    }
    ExecutionContext* stop = StopContext();
    ExecutionContext* resumed = ExecutionContext::FromId(m_resumedContext);
    ExecutionContext* context = nullptr;
    // The context resumed last is taken when it is still the stop's own context. The queue must
    // hold it, as the loop below takes items off until it is at the front.
    if (resumed != nullptr && resumed == stop && AtMethod(*resumed, position) && queue->Contains(resumed))
        context = resumed;
    if (context == nullptr && stop != nullptr && AtMethod(*stop, position) && queue->Contains(stop))
        context = stop;
    // As a last resort, the first context from the front that runs the method serves, even if the
    // stop did not name it. The loop ends as soon as one is found.
    for (PendingAction* item = queue->Front(); context == nullptr && item != nullptr; item = item->Next())
        if (ExecutionContext* queued = AsContext(item); queued != nullptr && AtMethod(*queued, position))
            context = queued;
    if (context != nullptr) {
        // The methods called from this one are given up: with C, B, A queued and B resumed, C is
        // destroyed and A stays as the caller. Unlink hands over the item, and the reset destroys
        // it.
        while (queue->Front() != context)
            queue->Unlink(queue->Front()).reset();
        // The offset comes first, as SetLineNumberOfOffset reads it back from the context.
        context->SetNextLineOffset(position.lineOffset);
        context->RebuildBlockStack();
        SetLineNumberOfOffset(*context);
    } else {
        // Nothing in the queue runs this method, so a new context starts at the line and the
        // waiting ones are discarded. The queue takes ownership at the end; the plain pointer
        // stays good because the object itself does not move.
        auto made =
            std::make_unique<ExecutionContext>(position.library, position.classItem, position.methodNumber);
        context = made.get();
        context->SetNextLineOffset(position.lineOffset);
        context->RebuildBlockStack();
        SetLineNumberOfOffset(*context);
        queue->DeleteAll();
        queue->PushFront(std::move(made));
    }
    m_resumedContext = context->Id();
    m_line.stepTarget = 0;
    if (fromCaller) {
        // The resumed context is at the front by now, so its caller is the item behind it. When
        // that is no method context, no target is set.
        if (ExecutionContext* caller =
                AsContext(queue->Front() != nullptr ? queue->Front()->Next() : nullptr))
            m_line.stepTarget = caller->Id();
    } else if (state == StepOver || state == StepOut) {
        // Over and out aim at the same context; StepTargetReached tells them apart by the step
        // state.
        m_line.stepTarget = context->Id();
    }
    m_stepState = state;
    // Stepping into must look at each line to stop at the next one, whichever method that line is
    // in.
    m_line.everyLine = state == StepInto || m_settings.Option(DebugOptionTrace);
    m_stepOutward = state == StepOver || state == StepOut;
    m_line.resuming = true;
    return state;
}

// The same kind again removes the breakpoint, and the other kind converts it, so a line does not
// get two entries this way.
void MethodDebugger::ToggleBreakpoint(uint8_t kind) {
    if (m_editorPosition.IsEmpty())
        return;
    int32_t n = m_breakpoints.Find(m_editorPosition);
    if (n == 0)
        m_breakpoints.Add(m_editorPosition, kind);
    else if (m_breakpoints.Entry(n).kind == kind)
        m_breakpoints.Remove(n);
    else
        m_breakpoints.SetKind(n, kind);
    PositionsChanged();
}

// A permanent breakpoint on the line becomes one-shot as well and is removed when it stops the
// run.
void MethodDebugger::MakeOneShot() {
    if (m_editorPosition.IsEmpty())
        return;
    int32_t n = m_breakpoints.Find(m_editorPosition);
    if (n == 0)
        m_breakpoints.Add(m_editorPosition, BreakpointOneShot);
    else
        m_breakpoints.SetKind(n, BreakpointOneShot);
}

// Moves the stop to the editor's line, from which Resume then continues. The stop context is left
// alone: Resume compares it by method, so a move within the method keeps the context. A line that
// already is the stop changes nothing, and marker blocks stay valid.
void MethodDebugger::MakeEditorPositionTheStop() {
    if (m_editorPosition.IsEmpty() || m_editorPosition.SameLine(m_stopPosition))
        return;
    m_stopPosition = m_editorPosition;
    PositionsChanged();
}

// Carries out one command of the debugger's menus. The answer is Resume's for the commands that
// let the run go on and 0 for the rest. With clearPosition set the editor's line is dropped first,
// so the breakpoint commands find no line to work on and change nothing.
int16_t MethodDebugger::ExecuteMenuCommand(int32_t command, intptr_t argument, bool clearPosition,
                                           bool toFront) {
    if (clearPosition) {
        m_editorPosition.Clear();
        DebuggerDisplay().tellEditor(NotifyEditorPosition);
    }
    int16_t answer = 0;
    switch (command) {
    case DebugCommandTogglePermanent:
        ToggleBreakpoint(BreakpointPermanent);
        break;
    case DebugCommandToggleOneShot:
        ToggleBreakpoint(BreakpointOneShot);
        break;
    case DebugCommandGoToLine:
    case DebugCommandStepIntoToLine:
        // The run is sent to the line by a one-shot breakpoint there, which must be in the table
        // before the run resumes.
        MakeOneShot();
        answer = Resume(command == DebugCommandGoToLine ? StepGo : StepInto, false);
        break;
    case DebugCommandSetStop:
        MakeEditorPositionTheStop();
        break;
    case DebugCommandSetStopAndGo:
    case DebugCommandSetStopAndGo + 1:
    case DebugCommandSetStopAndGo + 2:
    case DebugCommandSetStopAndStepInto:
        MakeEditorPositionTheStop();
        // The step state is found from the distance to the first command: the second command of
        // the group gives StepGo + 1. The commands and the states must therefore keep the same
        // order.
        answer = Resume(static_cast<int16_t>(command - DebugCommandSetStopAndGo + StepGo), false);
        break;
    case DebugCommandGo:
    case DebugCommandStepOver:
    case DebugCommandStepOut:
    case DebugCommandStepInto:
        // Uses the same reckoning as the group above, counted from DebugCommandGo and without
        // moving the stop.
        answer = Resume(static_cast<int16_t>(command - DebugCommandGo + StepGo), false);
        break;
    case DebugCommandGoFromCaller:
    case DebugCommandStepIntoFromCaller:
        answer = Resume(command == DebugCommandGoFromCaller ? StepGo : StepInto, true);
        break;
    case DebugCommandShowStop:
        if (m_stopPosition.IsEmpty())
            Beep();
        else
            ShowPosition(m_stopPosition, toFront);
        break;
    case DebugCommandEditSwitch:
        // An open editor gets the command itself. Without one it falls through and clears the
        // breakpoints.
        if (m_editorWindow != 0) {
            DebuggerDisplay().tellEditor(DebugCommandEditSwitch);
            break;
        }
        [[fallthrough]];
    case DebugCommandClearBreakpoints:
        m_breakpoints.Clear();
        PositionsChanged();
        break;
    case DebugCommandClearWatchStops:
        m_watches.ClearStops();
        break;
    case DebugCommandShowBreakpoint:
        // Entry does not test its number, so one outside 1 to Count() has to be turned away here.
        if (argument >= 1 && argument <= m_breakpoints.Count())
            ShowPosition(m_breakpoints.Entry(static_cast<int32_t>(argument)), toFront);
        break;
    case DebugCommandStopRunning:
        m_stopPosition.Clear();
        m_stopContext = 0;
        if (ActionQueue* queue = QueueConcerned())
            queue->DeleteAll();
        PositionsChanged();
        break;
    case DebugCommandShowCaller:
    case DebugCommandShowCallee: {
        // The search starts from the stop's context in its own queue. With C, B, A queued and the
        // stop in B, the callee is C, the last context met before it, and the caller is A, the
        // first one after it.
        ExecutionContext* stop = StopContext();
        ActionQueue* queue = stop != nullptr ? stop->OwningQueue() : nullptr;
        ExecutionContext* found = nullptr;
        if (queue != nullptr) {
            ExecutionContext* before = nullptr;
            bool passed = false;
            for (PendingAction* item = queue->Front(); item != nullptr; item = item->Next()) {
                ExecutionContext* queued = AsContext(item);
                // Actions of other kinds between the methods are passed over and count neither as
                // caller nor as callee.
                if (queued == nullptr)
                    continue;
                if (queued == stop) {
                    passed = true;
                    if (command == DebugCommandShowCallee) {
                        found = before;
                        break;
                    }
                    continue;
                }
                if (passed && command == DebugCommandShowCaller) {
                    found = queued;
                    break;
                }
                before = queued;
            }
        }
        if (found == nullptr)
            Beep();
        else
            ShowPosition(PositionOf(*found), toFront);
        break;
    }
    case DebugCommandShowContext:
        // The argument is a context's id. If that context has ended meanwhile, nothing is shown.
        if (ExecutionContext* given = ExecutionContext::FromId(static_cast<uint32_t>(argument)))
            ShowPosition(PositionOf(*given), toFront);
        break;
    default:
        break;
    }
    return answer;
}

// Changes the settings in memory. They reach the library's table when the write action is chosen,
// and the read action replaces unsaved changes.
void MethodDebugger::ExecuteMenu(int32_t action) {
    switch (action) {
    case DebugMenuTrace:
        m_settings.options[DebugOptionTrace] ^= 1;
        // During a pause the flag is left alone, since leaving the pause works it out from the
        // option again.
        if (!RunState().paused)
            m_line.everyLine = m_settings.Option(DebugOptionTrace);
        break;
    case DebugMenuNoErrorStop:
    case DebugMenuIgnoreCommands:
    case DebugMenuNoUserBreak:
        // The three actions and their option bytes follow one another in the same order, so the
        // distance from the first action gives the byte.
        m_settings.options[action - DebugMenuNoErrorStop + DebugOptionNoErrorStop] ^= 1;
        break;
    case DebugMenuEditorDisplay:
        m_settings.options[DebugOptionEditorDisplay] ^= 1;
        // The second display option depends on the first: switching the first off takes the second
        // with it, and switching the second on below brings the first along.
        if (!m_settings.Option(DebugOptionEditorDisplay))
            m_settings.options[DebugOptionEditorDisplayMore] = 0;
        break;
    case DebugMenuEditorDisplayMore:
        m_settings.options[DebugOptionEditorDisplayMore] ^= 1;
        if (m_settings.Option(DebugOptionEditorDisplayMore))
            m_settings.options[DebugOptionEditorDisplay] = 1;
        break;
    case DebugMenuWriteSettings:
        WriteDebugSettings(RunState().currentApplication, m_settings);
        break;
    case DebugMenuReadSettings:
        m_settings = ReadDebugSettings(RunState().currentApplication);
        break;
    case DebugMenuStopNext:
        m_stopNextOption = !m_stopNextOption;
        break;
    case DebugMenuTraceWindow:
        DebuggerDisplay().openWindow(DebuggerTraceWindow, nullptr);
        break;
    case DebugMenuValueWindows:
        DebuggerDisplay().openWindow(DebuggerWatchListWindow, nullptr);
        break;
    default:
        break;
    }
}

bool MethodDebugger::MenuCheckState(int32_t action) const {
    switch (action) {
    case DebugMenuTrace:
        return m_settings.Option(DebugOptionTrace);
    case DebugMenuNoErrorStop:
    case DebugMenuIgnoreCommands:
    case DebugMenuNoUserBreak:
    case DebugMenuEditorDisplay:
    case DebugMenuEditorDisplayMore:
        // Here the run of consecutive actions covers five option bytes, from the error stop to the
        // second display option.
        return m_settings.Option(action - DebugMenuNoErrorStop + DebugOptionNoErrorStop);
    case DebugMenuStopNext:
        return m_stopNextOption;
    default:
        return false;
    }
}

// Offers an error to the debugger. The answer is true when the debugger takes it: the run is
// paused, and the text and context wait for ShowStoppedLine. It is false when the debugger is off,
// told not to stop on errors, or finds no living context.
bool MethodDebugger::BreakOnError(ExecutionContext* context, int32_t number, const CountedString* message) {
    if (m_active && !m_settings.Option(DebugOptionNoErrorStop)) {
        if (context == nullptr)
            context = FirstContextOf(MainQueue());
        if (context != nullptr && ExecutionContext::IsExecutionContext(context->Id())) {
            // While an error waits to be shown, a later one keeps the first one's number, text and
            // context.
            if (!m_errorStop) {
                m_errorStop = true;
                m_errorNumber = number;
                LoadResourceText(TextDebuggerError, m_errorText);
                String255 figure;
                figure.AssignCText(std::to_string(number).c_str());
                m_errorText.SubstituteDollar(figure);
                if (message != nullptr) {
                    String255 shown;
                    shown.Copy(*message);
                    // Control characters such as line ends become spaces, so that the message
                    // stays on one line in the trace and the stop text.
                    for (int i = 1; i <= shown.Length(); ++i)
                        if (shown.Text()[i - 1] < ' ')
                            shown.Text()[i - 1] = ' ';
                    m_errorText.Append(shown);
                }
                m_errorContext = context->Id();
            }
            m_line.breakRequest = false;
            m_line.stopNextRequest = false;
            // The next line is set back to the one that failed, so the stop shows that line and a
            // resume runs it again.
            context->SetNextLineOffset(context->CurrentLineOffset());
            RunState().SetDebuggerPauseState(1, 0);
            return true;
        }
    }
    m_errorStop = false;
    return false;
}

// Called outside the line checks to finish a stop. A waiting error has its line shown here;
// otherwise a break seen by the caller is turned into a stop. The answer is true for the error
// case alone.
bool MethodDebugger::ShowStoppedLine(bool breakSeen, int32_t breakAnswer) {
    bool stopped = false;
    ExecutionContext* failed = ExecutionContext::FromId(m_errorContext);
    // The context may have ended since the error was recorded, in which case there is no line to
    // show and the error is dropped.
    if (m_active && m_errorStop && failed != nullptr) {
        ShowPosition(PositionOf(*failed), true);
        m_stopText.Copy(m_errorText);
        if (m_line.everyLine || m_stepOutward)
            WriteTrace(m_stopText);
        Beep();
        stopped = true;
    } else if (m_active && breakSeen && !m_settings.Option(DebugOptionNoUserBreak)) {
        if (breakAnswer != 0)
            m_line.rememberedWindow = breakAnswer;
        // The break is handed on through the remembered answer, which DecideLine reads in place of
        // asking the display.
        if (m_line.rememberedWindow != 0) {
            // AllowsPauseChange refuses to end a pause while this is set.
            m_stopped = false;
            RunState().SetDebuggerPauseState(0, 0);
            // Leaving a pause marks the run as resuming, and DecideLine would then let the line
            // pass. Clearing the mark makes the check below look at the break.
            m_line.resuming = false;
            CheckLine(nullptr);
        }
    }
    m_errorStop = false;
    if (m_line.redisplay) {
        m_line.redisplay = false;
        DebuggerDisplay().notifyWindows(NotifyDebuggerRedisplay);
    }
    // The stop has been dealt with, so pause changes are allowed again.
    m_stopped = false;
    return stopped;
}

// The fields hold 0 for no context, so an id of 0 has nothing to forget.
void MethodDebugger::ForgetContext(LiveObjectId context) {
    if (context == 0)
        return;
    if (m_resumedContext == context)
        m_resumedContext = 0;
    if (m_stopContext == context)
        m_stopContext = 0;
    if (m_errorContext == context)
        m_errorContext = 0;
    if (m_line.stepTarget == context)
        m_line.stepTarget = 0;
}

// A window signs off only its own entry. If a second editor has signed on since, the first one's
// sign-off leaves it in place.
void MethodDebugger::SetEditorWindow(LiveObjectId window, bool set) {
    if (set)
        m_editorWindow = window;
    else if (m_editorWindow == window)
        m_editorWindow = 0;
}

// Tests the context at the front alone. If it belongs to the class, the whole queue goes, with the
// callers waiting behind it. Without a change no windows are told, and marker blocks stay valid.
void MethodDebugger::AbortRunningMethodContexts(Library* library, int32_t classItem) {
    ActionQueue* queue = MainQueue();
    ExecutionContext* head = AsContext(queue != nullptr ? queue->Front() : nullptr);
    bool changed = false;
    if (head != nullptr && head->GetLibrary() == library && head->ClassItem() == classItem) {
        queue->DeleteAll();
        changed = true;
    }
    if (m_stopPosition.library == library && m_stopPosition.classItem == classItem) {
        m_stopPosition.Clear();
        m_stopContext = 0;
        changed = true;
    }
    if (changed)
        PositionsChanged();
}

// Records everything the debugger holds about one class as markers by method and offset.
// RestoreStoppedContexts reads them back, taking the offset a marker has by then as the line's
// place.
void MethodDebugger::CollectRunningContexts(Library* library, int32_t classItem, MarkerBlock& block) const {
    block = MarkerBlock();
    // Stored so that the restore can tell whether positions changed in between.
    block.changeCounter = m_changeCounter;
    ExecutionContext* resumed = ExecutionContext::FromId(m_resumedContext);
    if (resumed != nullptr && resumed->GetLibrary() == library && resumed->ClassItem() == classItem) {
        block.resumedContext = resumed->Id();
        block.MarkerAt(static_cast<int16_t>(resumed->MethodNumber()), resumed->NextLineOffset()).flags |=
            MarkerResumed;
    }
    ActionQueue* queue = MainQueue();
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next()) {
        ExecutionContext* context = AsContext(item);
        if (context == nullptr || context->GetLibrary() != library || context->ClassItem() != classItem)
            continue;
        // The block has room for 31 running contexts; the rest of a deeper
        // run keeps no record.
        if (block.contextCount + 1 >= MarkerContextSlots)
            break;
        // Slots start at 1, so that a marker whose slot bits are 0 stands for a line without a
        // running context.
        int32_t slot = ++block.contextCount;
        block.contexts[slot] = context->Id();
        block.positions[slot] = PositionOf(*context);
        block.MarkerAt(static_cast<int16_t>(context->MethodNumber()), context->NextLineOffset()).flags |=
            static_cast<uint16_t>(slot);
    }
    if (m_stopPosition.library == library && m_stopPosition.classItem == classItem)
        block.MarkerAt(static_cast<int16_t>(m_stopPosition.methodNumber), m_stopPosition.lineOffset).flags |=
            MarkerStop;
    // Breakpoints are numbered from 1, as in Entry and Find.
    for (int32_t n = 1; n <= m_breakpoints.Count(); ++n) {
        const DebugPosition& entry = m_breakpoints.Entry(n);
        if (entry.library != library || entry.classItem != classItem)
            continue;
        block.MarkerAt(static_cast<int16_t>(entry.methodNumber), entry.lineOffset).flags |=
            entry.kind == BreakpointOneShot ? MarkerOneShot : MarkerPermanent;
    }
}

// Puts the markers of a block back as stop, breakpoints and running contexts. Each context named
// in the block moves to its marker's offset and has its block stack and line number worked out
// again for that place.
void MethodDebugger::RestoreStoppedContexts(Library* library, int32_t classItem, const MarkerBlock& block) {
    // A block collected before another change of positions is stale, and restoring it would undo
    // that change.
    if (block.changeCounter != m_changeCounter)
        return;
    ExecutionContext* stop = StopContext();
    // A stop whose living context belongs to another class is not this block's to clear.
    if (m_stopPosition.library == library && m_stopPosition.classItem == classItem &&
        (stop == nullptr || (stop->GetLibrary() == library && stop->ClassItem() == classItem)))
        m_stopPosition.Clear();
    // The old entries are removed before the loop adds those of the markers, otherwise a line
    // would be entered twice.
    m_breakpoints.RemoveClass(library, classItem);
    for (const DebugMarker& marker : block.markers) {
        DebugPosition line;
        line.library = library;
        line.classItem = classItem;
        line.methodNumber = marker.methodNumber;
        line.lineOffset = marker.lineOffset;
        if (marker.flags & MarkerStop)
            m_stopPosition = line;
        if (marker.flags & MarkerPermanent)
            m_breakpoints.Add(line, BreakpointPermanent);
        if (marker.flags & MarkerOneShot)
            m_breakpoints.Add(line, BreakpointOneShot);
        // The low bits hold the context's slot. The range test keeps a number outside the recorded
        // slots from reading an entry the block did not fill.
        int32_t slot = marker.flags & MarkerContextMask;
        if (slot >= 1 && slot <= block.contextCount) {
            if (ExecutionContext* context = ExecutionContext::FromId(block.contexts[slot])) {
                // The offset means something within the marker's own method alone, so a context of
                // another method is left where it is.
                if (context->MethodNumber() == marker.methodNumber) {
                    context->SetNextLineOffset(marker.lineOffset);
                    context->RebuildBlockStack();
                    SetLineNumberOfOffset(*context);
                }
            }
        }
    }
    m_resumedContext = block.resumedContext;
    ExecutionContext* fromBlock = ExecutionContext::FromId(block.resumedContext);
    if (fromBlock != nullptr && fromBlock->GetLibrary() == library && fromBlock->ClassItem() == classItem)
        m_stopContext = fromBlock->Id();
    // This raises the counter as well, so the same block cannot be restored a second time.
    PositionsChanged();
}

// Makes the clicked line the editor position before the popup opens, because the chosen command
// works on that position. The answer is the command, or 0 when none was chosen.
int32_t MethodDebugger::ShowLinePopup(LiveObjectId editor, const DebugPosition& line) {
    SetEditorWindow(editor, true);
    m_editorPosition = line;
    DebuggerDisplay().tellEditor(NotifyEditorPosition);
    int32_t n = m_breakpoints.Find(line);
    // The line is marked as the stop only while the stop's context still lives.
    bool atStop = !m_stopPosition.IsEmpty() && m_stopPosition.SameLine(line) && StopContext() != nullptr;
    bool stopped = RunState().paused != 0 && !m_stopPosition.IsEmpty();
    struct Item {
        int32_t command;
        int32_t text;
        bool enabled;
        bool checked;
    };
    // Running to the line is offered during a pause with a known stop, and not for the stop line
    // itself.
    const Item items[] = {
        {DebugCommandTogglePermanent, TextLinePopupFirst, true,
         n > 0 && m_breakpoints.Entry(n).kind == BreakpointPermanent},
        {DebugCommandToggleOneShot, TextLinePopupFirst + 1, true,
         n > 0 && m_breakpoints.Entry(n).kind == BreakpointOneShot},
        {DebugCommandSetStop, TextLinePopupFirst + 2, true, atStop},
        {DebugCommandGoToLine, TextRunToLine, stopped && !atStop, false},
    };
    std::vector<std::string> texts;
    for (const Item& item : items) {
        String255 text;
        LoadResourceText(item.text, text);
        texts.emplace_back(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // A second loop, because the items point into the strings. Had they been filled while texts
    // still grew, a move of the strings could leave those pointers dangling.
    std::vector<DebuggerPopupItem> shown;
    for (size_t i = 0; i < std::size(items); ++i)
        shown.push_back(
            DebuggerPopupItem{items[i].command, texts[i].c_str(), items[i].enabled, items[i].checked});
    int32_t chosen = DebuggerDisplay().trackPopup(shown.data(), static_cast<int32_t>(shown.size()));
    if (chosen != 0)
        ExecuteMenuCommand(chosen, 0, false, true);
    return chosen;
}

// Runs the method language's own debugger commands. They set the same flags and lists as the
// menus, and the next line check acts on them.
int16_t MethodDebugger::ExecuteCommand(CommandLine& line, const ItemAddress& address) {
    // Without the debugger, or told to ignore them, the lines do no work
    // and take back their count.
    if (!m_active || m_settings.Option(DebugOptionIgnoreCommands)) {
        --Interpreter().executedLineCount;
        return CommandContinue;
    }
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    switch (line.Command()) {
    case DebugLineBreak:
        // The break command's line runs again when execution resumes. The mark from DecideLine
        // recognises that second pass, and the command then does nothing, so the method gets
        // beyond it.
        if (!m_line.justResumed && context != nullptr) {
            // The next line is set back to this one, so the stop made at the next check stands on
            // the command itself. Its text is kept in m_errorText, from where DecideLine adds it
            // to the stop text.
            context->SetNextLineOffset(context->CurrentLineOffset());
            GetParameterText(line, address, m_errorText, false);
            m_line.breakRequest = true;
        }
        break;
    case DebugLineTraceOn:
        if (line.TestOption(1))
            m_traceLines.clear();
        if (context != nullptr) {
            DebugPosition position = PositionOf(*context);
            // PositionOf gives the line that follows, while the trace should begin with the
            // command's own line.
            position.lineOffset = context->CurrentLineOffset();
            WritePositionToTrace(position);
            ShowPosition(position, false);
        }
        m_line.everyLine = true;
        break;
    case DebugLineTraceOff:
        // The command ends its own tracing, but a trace option that is switched on keeps the lines
        // traced.
        m_line.everyLine = m_settings.Option(DebugOptionTrace);
        break;
    case DebugLineSendToTrace: {
        String255 text;
        GetParameterText(line, address, text, false);
        WriteTrace(text);
        break;
    }
    case DebugLineWatch: {
        // The stored number is shifted by 100: a number of 5 gives code 105. A number of -100 or
        // less leaves no usable code, and the line is passed over.
        int16_t code = static_cast<int16_t>(line.GetFirstNumber(address) + 100);
        if (code <= 0)
            break;
        VariableReference listed;
        listed.Reset();
        if (GetParameterReference(line, address, listed) && !listed.IsUnset()) {
            // A named variable gets the operation for itself. Without one, the operation goes to
            // all watches, except for the four codes excluded below, which need a variable.
            WatchOperation(code, listed);
        } else if (code != WatchChangeOn && code != WatchConditionOn && code != WatchMinMaxOn &&
                   code != WatchKeepOn) {
            // Counted downwards because an operation may remove its entry, which would shift the
            // ones behind it. The test against Count() inside the loop covers an operation that
            // removed more than one.
            for (int32_t n = m_watches.Count(); n >= 1; --n)
                if (n <= m_watches.Count())
                    WatchOperation(code, m_watches.Entry(n).reference);
        }
        listed.Clear();
        break;
    }
    case DebugLineWatchCondition: {
        VariableReference watched;
        watched.Reset();
        if (GetParameterReference(line, address, watched) && !watched.IsUnset()) {
            int16_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            // Parameter 0 holds the condition. Its bytes are copied into a vector of their own,
            // which stays empty when the parameter has none.
            line.GetParameter(0, kind, bytes, length, false);
            std::vector<uint8_t> text;
            if (bytes != nullptr && length > 0)
                text.assign(bytes, bytes + length);
            WatchOperation(WatchSetCondition, watched, text);
        }
        watched.Clear();
        break;
    }
    default:
        break;
    }
    return CommandContinue;
}
