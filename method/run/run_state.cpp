/*
 * Keeps the state of the running methods and moves it through the application's life.
 * ProcessQueuedEvent with a code is the hub: it sets the state up at start, clears it at close
 * and, when idle, queues a due timer method, ends the current event cycle and recomputes the
 * interaction mode. SetCurrentEventInfo opens a cycle by noting the code it arrived with, and
 * HandleCloseRequest closes it by comparing that code with the final one. Methods are not run here
 * but put into the method queue.
 */
#include "method/run/run_state.h"

#include "core/host/action_services.h"
#include "core/host/program_state.h"
#include "core/host/report_host.h"
#include "core/text/tick_count.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/interpreter_state.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/run/method_queue.h"
#include "method/run/method_window_services.h"
#include "method/run/record_commands.h"
#include "method/run/run_services.h"
#include "platform/gui/message_box.h"

namespace {

// Event results of the close of the cycle.
constexpr int32_t ResultApplyMode = 0;
constexpr int32_t ResultNothing = 1;
constexpr int32_t ResultBeep = 2;
// Both ends are included: results 5001 to 5100 become command actions on the main queue instead of
// being posted again as events.
constexpr int32_t FirstCommandResult = 5001;
constexpr int32_t LastCommandResult = 5100;
// The interaction mode in which the focus goes to the first window
// instance's field even when another frame is current.
constexpr int32_t InteractionModeEnterData = 3;

void DeleteQueuedMethods() {
    if (MethodQueue* queue = TheMethodQueue())
        queue->DeleteAll();
}

} // namespace

// Without an application run state the answer is one static object, so callers need no null test.
// What they write there persists between calls but does not reach an application's state created
// later.
MethodRunState& RunState() {
    if (MethodRunState* state = ProgramState().application.runState())
        return *state;
    static MethodRunState detached;
    return detached;
}

// The kind is tested before the cast, because the entry may be empty or hold a queue of another
// kind; both give null.
MethodQueue* TheMethodQueue() {
    ActionQueue* queue = QueueEntry(QueueEntryMethods);
    return queue != nullptr && queue->Kind() == PendingActionMethod ? static_cast<MethodQueue*>(queue)
                                                                    : nullptr;
}

// Searches from the front, so the first saved state decides. An answer of 0 can mean that none is
// queued or that its value is 0.
int32_t FindQueuedActionValue11() {
    MethodQueue* queue = TheMethodQueue();
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next())
        if (item->Kind() == PendingActionSavedState)
            return static_cast<SavedStateAction*>(item)->Value();
    return 0;
}

void MethodRunState::Init() {
    for (ClassRef& menu : installedMenus)
        menu = ClassRef{};
    installedMenuCount = 0;
    for (int i = 0; i < 3; ++i)
        standardMenus[i] = defaultStandardMenus[i] = ClassRef{};
    eventInfo.Clear();
    interactionMode = 0;
    commandFlag = 1;
    stopOnBreak = 1;
    keyHandling = 1;
    notificationByte = 0;
    preparedForInsert = 0;
    startByte = 1;
    mainFile.Clear();
    preparedRecord.Clear();
    timer = TimerMethod{};
    title = defaultTitle = TitleMethod{};
    errorHandlersEnabled = 0;
    currentList.Clear();
    searchClass = ClassRef{};
    // Index 5 is the byte that SetStateByte changes. Filling the array directly sets it without
    // running the state-changed event.
    const uint8_t modes[7] = {0, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        modeBytes[i] = modes[i];
    interactionModeApplied = 0;
    for (uint8_t& mark : cycleMarks)
        mark = 0;
    runningHandlers.Clear();
    installedHandlers.Clear();
    paused = 0;
    lookupTables.RemoveAll();
    data.Init();
    for (ClassRef& current : currentClasses)
        current = ClassRef{};
    ddeValueReports = stateSwitch669 = stateSwitch670 = 0;
    okFlag = duplicateKeyTest = returnInList = 0;
    returnFlags[0] = returnFlags[1] = 0;
    paletteSwitch = 0;
    lineReadings.Clear();
    // The interpreter's pointer is nulled along with the readings, so that it cannot go on using
    // what was just cleared.
    Interpreter().lineReadings = nullptr;
    keptMethodLoads.Clear();
    Interpreter().keptMethodLoads = nullptr;
    breakTestsUnread = 0;
}

void MethodRunState::Release() {
    Interpreter().lineReadings = nullptr;
    Interpreter().keptMethodLoads = nullptr;
    eventInfo.Clear();
    runningHandlers.ClearChecked();
    mainFile.Clear();
    preparedRecord.Clear();
    currentList.Clear();
    data.Init();
}

void MethodRunState::SetStateByte(uint8_t value) {
    if (modeBytes[5] == value)
        return;
    // Stored before the event runs, so whatever the event starts already sees the new value. The
    // test above keeps an unchanged value from raising an event.
    modeBytes[5] = value;
    ActionServices().runSystemEvent(MessageStateByteChanged);
}

void MethodRunState::SetNotificationByte(uint8_t value) {
    if (notificationByte == value)
        return;
    notificationByte = value;
    NotifyAllWindows(MessageStateByteChanged, value);
}

int16_t MethodRunState::CancelPrepare() {
    // Without a data session there is no update to end, and that counts as success. The insert
    // mark is cleared even when ending the update fails; the error is still answered.
    int16_t answer = CurrentDataSession() != nullptr ? EndCurrentUpdate(false, false) : 0;
    preparedForInsert = 0;
    return answer;
}

void MethodRunState::SetCurrentRecordReference(const VariableReference& reference) {
    mainFile.Assign(reference);
    // The main file is a whole class, so a field number carried by the caller's reference is
    // dropped before the copy for the search code is made.
    mainFile.m_field = 0;
    // The search code reads the main file's search classes through its own
    // reference to it.
    MainFileReference().Clear();
    MainFileReference().Assign(mainFile);
}

// Answers 0 when the state is as wanted and 1 when the debugger refuses the change. An unchanged
// state returns before the queue is looked at, so clearQueue matters only on a real step from
// paused to running.
int32_t MethodRunState::SetDebuggerPauseState(uint8_t wanted, uint8_t clearQueue) {
    if (paused == wanted)
        return 0;
    // While it is on, the debugger may hold the pause (a stop or an error
    // it has not shown yet, an editor it is opening).
    bool debugging = DebuggerActive();
    if (debugging && !DebuggerAllowsPauseChange())
        return 1;
    NotifyAllWindows(19, wanted);
    if (!wanted) {
        if (clearQueue)
            DeleteQueuedMethods();
        MethodWindowServices().closeTransientWindows();
    }
    // Set before the debugger is called, so that it finds the new state in place.
    paused = wanted;
    if (debugging)
        DebuggerEnterPause(wanted != 0);
    return 0;
}

// Only stores the mode; ApplyInteractionMode passes it on to the windows. A computed mode is the
// first queued saved state's value, or 1 when that is 0 and the front window enters data.
void MethodRunState::SetInteractionMode(int32_t mode) {
    if (mode == InteractionModeComputed) {
        mode = FindQueuedActionValue11();
        if (mode == 0 && FrontWindowEntersData())
            mode = 1;
    }
    interactionMode = mode;
}

void MethodRunState::ApplyInteractionMode() {
    interactionModeApplied = interactionMode;
    ApplyRunModeToWindowInstances();
}

void MethodRunState::SetTimerMethod(const MethodAddress& method, int32_t interval, uint8_t flag) {
    // Setting the same method again keeps lastRun, so repeated calls do not postpone it: if it
    // last ran 10 seconds ago and the interval becomes 5, it is due at the next check.
    if (timer.IsSet() && timer.method == method) {
        timer.interval = interval;
        return;
    }
    timer.method = method;
    timer.interval = interval;
    timer.flag = flag;
    timer.lastRun = timer.IsSet() ? TickCount() : 0;
}

void MethodRunState::SetCurrentEventInfo(const EventInfo& info) {
    eventInfo.Assign(info);
    // Remembers the code at arrival, since m_currentCode may change during the cycle;
    // HandleCloseRequest tells from the difference whether the outcome was altered.
    eventInfo.m_arrivalCode = eventInfo.m_currentCode;
    eventInfo.m_keyCode = EventItemKeyCode(eventInfo.EventItem());
}

void MethodRunState::RunTimerMethod(bool& handled) {
    if (!timer.IsSet() || timer.running)
        return;
    int32_t elapsed = TickCount() - timer.lastRun;
    int32_t due = timer.interval * TicksPerSecond;
    // A negative elapsed time means the tick count has gone backwards. With due at 300, an elapsed
    // value of -10 still waits, but -301 counts as due, so a wrapped counter cannot block the
    // timer for long.
    if (elapsed < due && !(elapsed < 0 && elapsed < -due))
        return;
    int32_t front = FrontWindowKind();
    if (front != 0 && front != WindowKindApplicationInstance)
        return;
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return;
    // Pushed first and therefore left behind the context, which is pushed to the front after it.
    if (front != 0)
        queue->PushFront(std::make_unique<CommandAction>(CommandBeforeQueuedMethod));
    auto context = std::make_unique<ExecutionContext>(timer.method.library, timer.method.classItem,
                                                      timer.method.methodNumber);
    context->SetTimerForm();
    // Stays set when this function returns, so later ticks cannot queue the method a second time
    // while it is marked as running.
    timer.running = true;
    queue->PushFront(std::move(context));
    timer.lastRun = TickCount();
    handled = true;
}

// While paused nothing is consumed, so the event is still there for the first call after the
// pause. Otherwise the waiting saved state gets its result first, then the result is carried out,
// and the event info and cycle marks are cleared for the next cycle.
void MethodRunState::HandleCloseRequest(uint8_t) {
    if (paused)
        return;
    int32_t result = eventInfo.m_currentCode;
    if (SavedStateAction* wait = FirstQueuedSavedState())
        wait->Finish(result);
    switch (result) {
    case ResultNothing:
        break;
    case ResultApplyMode:
        interactionModeApplied = interactionMode;
        ApplyRunModeToWindowInstances();
        break;
    case ResultBeep:
        platform::MessageBeep(0);
        break;
    case 6:
    case 7:
        break;
    default:
        if (result >= FirstCommandResult && result <= LastCommandResult) {
            // Results 5003 to 5011 map to the command one lower, so 5003 gives 5002 and 5011 gives
            // 5010; the others in the range, such as 5001 or 5012, give 0. Command 5010 alone is
            // appended without the leading action.
            int32_t mapped = result >= 5003 && result <= 5011 ? result - 1 : 0;
            if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
                if (mapped != 5010)
                    main->Append(std::make_unique<CommandAction>(CommandBeforeQueuedMethod));
                main->Append(std::make_unique<CommandAction>(mapped));
            }
            result = ResultNothing;
        } else {
            // The event the cycle ends with is carried out now: the window
            // layer's events come with it.
            MethodWindowServices().repostEvent(eventInfo.TakeEventItem(), result,
                                               result != eventInfo.m_arrivalCode);
        }
        break;
    }
    // A changed outcome cancels what was queued to follow the cycle: the first wait of the
    // after-cycle kind stays, and everything behind it goes.
    if (result != eventInfo.m_arrivalCode) {
        if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
            PendingAction* item = main->Front();
            while (item != nullptr && !(item->Kind() == PendingActionWait &&
                                        static_cast<WaitAction*>(item)->SubKind() == WaitAfterCycle))
                item = item->Next();
            // Unlink hands over the item, and reset destroys it at once. Next is read again each
            // round, because the removed item must not be used.
            while (item != nullptr && item->Next() != nullptr)
                main->Unlink(item->Next()).reset();
        }
    }
    eventInfo.Clear();
    for (uint8_t& mark : cycleMarks)
        mark = 0;
}

// Does nothing when a result is already set, so an event is hooked once at most for the same
// result. It also stands back during a pause, with a nonzero state byte, without a hook method, or
// with an application window instance in front.
void MethodRunState::ProcessQueuedEvent(PendingAction& event, std::unique_ptr<PendingAction>& result) {
    if (result != nullptr || paused != 0 || StateByte() != 0 || !HasLibraryHookMethod())
        return;
    if (FrontWindowKind() == WindowKindApplicationInstance)
        return;
    int32_t kind = 0, code = 0, fieldNumber = 0, value = 0;
    event.GetEventInfo(nullptr, kind, code, fieldNumber, value);
    constexpr int32_t KindHooked = 8, KindOther = 13;
    // Code 11000 passes with any kind and 10999 only with kind 8; codes 10 and 14 always pass.
    // Kinds other than 8 are recorded as 13.
    if (!(code > 10999 || code == 14 || code == 10 || kind == KindHooked))
        return;
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return;
    queue->PushFront(std::make_unique<CommandAction>(CommandBeforeQueuedMethod));
    QueueLibraryHookMethods(nullptr);
    auto record = std::make_unique<EventRecordAction>();
    record->Info().m_eventKind = kind == KindHooked ? KindHooked : KindOther;
    record->Info().m_currentCode = code;
    // The record gets its own clone, because the event still belongs to the caller.
    record->Info().SetEventItem(event.Clone());
    // Pushed last, so the record stands at the front, ahead of the hook methods and the command
    // action that it belongs with.
    queue->PushFront(std::move(record));
    result.reset(SharedNullAction());
}

void MethodRunState::ProcessQueuedEvent(int16_t code, bool& handled) {
    if (handled)
        return;
    switch (code) {
    case RunEventShutdown:
        DeleteQueuedMethods();
        TellInstalledMenuManager(18);
        ReleaseExternalLibraries();
        CommandTable::FreeCommandTable();
        break;
    case RunEventApplicationStarts:
        // Differs from Init, which leaves the flag at 1.
        commandFlag = 0;
        stopOnBreak = 1;
        keyHandling = 1;
        {
            const uint8_t modes[7] = {0, 1, 1, 0, 1, 0, 0};
            for (int i = 0; i < 7; ++i)
                modeBytes[i] = modes[i];
        }
        lockWait = 1;
        startByte = 1;
        mainFile.Clear();
        preparedRecord.Clear();
        currentList.Clear();
        // After Init the reference is pointed at the current list's field among the hash variables
        // of the current application.
        currentList.Init();
        currentList.m_library = currentApplication;
        currentList.m_group = GroupHashVariables;
        currentList.m_field = CurrentListField;
        ReportHost().resetReportSettings();
        SetDebuggerPauseState(0, 1);
        // The menus and title in force at start become the defaults. The title default is put back
        // when the application is closing, so this must come after they have been set.
        for (int i = 0; i < 3; ++i)
            defaultStandardMenus[i] = standardMenus[i];
        defaultTitle.method.methodNumber = title.method.methodNumber;
        defaultTitle.value = title.value;
        RebuildStandardMenus();
        RebuildInstalledMenus();
        TellInstalledMenuManager(16);
        CommandTable::BuildCommandTable();
        break;
    case RunEventApplicationClosing:
    case RunEventApplicationCloses:
        // Both close events share the clearing below. The first also tells the menu manager,
        // empties the standard menus and restores the title, while the second empties the method
        // queue.
        if (code == RunEventApplicationClosing)
            TellInstalledMenuManager(17);
        eventInfo.Clear();
        interactionMode = 0;
        interactionModeApplied = 0;
        // Comes before mainFile and preparedRecord are cleared, so the update is ended while both
        // references are still set.
        CancelPrepare();
        ResetCurrentSearch();
        ReportHost().setCurrentClassAndLoadSettings(nullptr, 0);
        timer = TimerMethod{};
        notificationByte = 0;
        if (code == RunEventApplicationClosing) {
            for (int i = 0; i < 3; ++i)
                standardMenus[i] = ClassRef{};
            RebuildStandardMenus();
            title = defaultTitle;
        } else {
            DeleteQueuedMethods();
        }
        mainFile.Clear();
        preparedRecord.Clear();
        break;
    case RunEventRebuildMenusAfterReset:
        // The reset form drops queued methods and the prepared record first, then rebuilds the
        // menus exactly as the plain form does.
        DeleteQueuedMethods();
        CancelPrepare();
        [[fallthrough]];
    case RunEventRebuildMenus:
        RebuildStandardMenus();
        RebuildInstalledMenus();
        break;
    case RunEventIdle:
    case RunEventTimerTick:
        // Both events check the timer, but only idle goes on to the rest of the work.
        RunTimerMethod(handled);
        if (code == RunEventIdle) {
            // With no window in front the pause is lifted, and the 0 for clearQueue keeps the
            // queued methods.
            if (paused && FrontWindowKind() == 0)
                SetDebuggerPauseState(0, 0);
            if (!ExternalStateForbidsClose())
                HandleCloseRequest(0);
            uint8_t loaded = IsCurrentRecordLoaded() ? 1 : 0;
            // A record loaded or gone can change which buttons are enabled even if the mode stays
            // the same, so either change applies the mode. Without this test the windows would be
            // told at every idle event.
            bool loadChanged = loaded != mainRecordLoadedSeen;
            mainRecordLoadedSeen = loaded;
            int32_t before = interactionMode;
            SetInteractionMode(InteractionModeComputed);
            if (interactionMode != before || loadChanged)
                ApplyInteractionMode();
            if (!paused) {
                PollDdeServer();
                RunPendingClipboardAction();
            }
        }
        break;
    case RunEventFatalError:
        // Queued methods, the prepared record and the timer are all dropped, so that none of them
        // carries on after the error.
        DeleteQueuedMethods();
        CancelPrepare();
        timer = TimerMethod{};
        interactionMode = 0;
        break;
    default:
        break;
    }
}
