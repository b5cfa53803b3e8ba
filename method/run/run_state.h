// The run state of the application that runs in the program.
//
// The command flag, stop-on-break, the main file and the prepared record,
// the current event information, the interaction mode, the timer method,
// the error-handler switch and lists, the current list: what commands and
// notation read and set while an application runs. The run layer of the
// application record holds it; RunState() answers that record's state, or,
// while no record exists (a tool or a test that runs methods without the
// shell), a detached state of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "data/context/variable_reference.h"
#include "method/line_readings.h"
#include "method/run/data_run_state.h"
#include "method/run/event_info.h"
#include "method/run/handler_list.h"
#include "method/run/lookup_tables.h"
#include "method/run/saved_state_action.h"
#include "method/store/kept_method_loads.h"

class Library;
class MethodQueue;

// The mark of the event cycle that holds the value-changed flag.
constexpr int ValueChangedMark = 2;

// System events the run state reacts to.
constexpr int16_t RunEventShutdown = 32;
constexpr int16_t RunEventApplicationStarts = 33;
constexpr int16_t RunEventApplicationClosing = 34;
constexpr int16_t RunEventRebuildMenus = 38;
constexpr int16_t RunEventRebuildMenusAfterReset = 39;
constexpr int16_t RunEventApplicationCloses = 40;
constexpr int16_t RunEventIdle = 44;
constexpr int16_t RunEventFatalError = 47;
constexpr int16_t RunEventTimerTick = 64;

// The command the window layer runs before a timer method or a hook method
// that starts while a window is in front.
constexpr int32_t CommandBeforeQueuedMethod = 701;
// The window message that updates menus and toolbars after the state byte
// changed.
constexpr int16_t MessageStateByteChanged = 45;
// The current list of a started application: this field of the hash group.
constexpr int16_t CurrentListField = 231;
// Ticks in a second, for the timer method's interval.
constexpr int32_t TicksPerSecond = 60;
// The interaction mode asked to be computed.
constexpr int32_t InteractionModeComputed = -2;

struct ClassRef {
    Library* library = nullptr;
    int32_t classItem = 0;
};

struct TimerMethod {
    MethodAddress method;
    int32_t interval = 0; // seconds
    uint8_t flag = 0;
    int32_t lastRun = 0;  // tick count of the last start
    bool running = false; // a context of the timer method exists
    bool IsSet() const { return method.library != nullptr || method.classItem != 0; }
};

struct TitleMethod {
    MethodAddress method;
    int32_t value = 0;
    uint8_t flag = 0;
};

class MethodRunState {
public:
    MethodRunState() { Init(); }
    ~MethodRunState() { Release(); }
    MethodRunState(const MethodRunState&) = delete;
    MethodRunState& operator=(const MethodRunState&) = delete;

    // Every field to its start value.
    void Init();
    // Clears the event information, the running handlers and the held
    // references.
    void Release();

    void SetStateByte(uint8_t value);
    uint8_t StateByte() const { return modeBytes[5]; }
    void SetNotificationByte(uint8_t value);
    // Ends the current update without committing; its answer.
    int16_t CancelPrepare();
    void SetCurrentRecordReference(const VariableReference& reference);
    // Answers 0; leaving the pause with clearQueue empties the method queue.
    int32_t SetDebuggerPauseState(uint8_t paused, uint8_t clearQueue);
    // -2 computes the mode from the queued saved state and the front window.
    void SetInteractionMode(int32_t mode);
    void ApplyInteractionMode();
    void SetTimerMethod(const MethodAddress& method, int32_t interval, uint8_t flag);
    void SetCurrentEventInfo(const EventInfo& info);
    // Closes the event cycle (unless paused); the first queued wait is
    // handed the event's result first (SavedStateAction::Finish).
    void HandleCloseRequest(uint8_t flag);
    // The application's reaction to a system event; handled is the result
    // slot (set: the event was taken).
    void ProcessQueuedEvent(int16_t code, bool& handled);
    // The application's step for an event item that no object consumed,
    // only while result is empty: with a library hook method to run (not
    // paused, the state byte clear, no application window in front) a
    // command code above 10999, a code 14 or 10, or an event of kind 8 is
    // handed to the hook methods, ahead of them its event record, and result
    // becomes the shared null action (taken).
    void ProcessQueuedEvent(PendingAction& event, std::unique_ptr<PendingAction>& result);
    // Starts the timer method when it is due; handled as above.
    void RunTimerMethod(bool& handled);

    // ---- Fields, in the record's order ----
    ClassRef installedMenus[30];
    int16_t installedMenuCount = 0;
    ClassRef standardMenus[3];
    ClassRef defaultStandardMenus[3];
    EventInfo eventInfo;
    int32_t interactionMode = 0;
    uint8_t commandFlag = 1;
    uint8_t stopOnBreak = 1;
    uint8_t keyHandling = 1;
    uint8_t notificationByte = 0;
    uint8_t lockWait = 0;
    uint8_t preparedForInsert = 0;
    uint8_t startByte = 1;
    VariableReference mainFile;
    VariableReference preparedRecord;
    TimerMethod timer;
    TitleMethod title;
    TitleMethod defaultTitle;
    uint8_t errorHandlersEnabled = 0;
    VariableReference currentList;
    ClassRef searchClass;
    uint8_t modeBytes[7] = {};
    int32_t interactionModeApplied = 0;
    // Whether the main file's record was loaded at the last idle: a change
    // has the windows apply their mode again (buttons wait for a record).
    uint8_t mainRecordLoadedSeen = 0;
    // Marks of the event cycle; the third is the value-changed flag that
    // code 93 of the system information function reads.
    uint8_t cycleMarks[3] = {};
    HandlerList runningHandlers;
    // The lookup tables, oldest first (method/run/lookup_tables.h).
    LookupTableList lookupTables;
    // The data environment the data commands keep.
    DataRunState data;
    // The current classes of class types 3 and 4, as the application state
    // item sets them.
    ClassRef currentClasses[2];
    // While set, the data layer reports changed values to the libraries'
    // DDE servers.
    uint8_t ddeValueReports = 0;
    // Two more switches of the application state item.
    uint8_t stateSwitch669 = 0, stateSwitch670 = 0;
    // Whether the last wait in a window ended with OK.
    uint8_t okFlag = 0;
    // While set, OK in data entry is refused when an entry field's value
    // already is a key of its unique index.
    uint8_t duplicateKeyTest = 0;
    // While set, Return in a list field acts as OK; the two flags such a
    // Return sets.
    uint8_t returnInList = 0;
    uint8_t returnFlags[2] = {0, 0};
    // The program-wide palette switch, option 2 of window command 397.
    uint8_t paletteSwitch = 0;

    // ---- Read from the shell part of the record ----
    // The library of the running application; null when none runs.
    Library* currentApplication = nullptr;
    uint8_t paused = 0;
    HandlerList installedHandlers;

    // ---- Kept by the interpreter, none of the record's ----
    // What the reads of plain lines found in their bytes, for the lines run
    // under this state.
    LineReadings lineReadings;
    // The loads of methods read more than once, kept for their next load.
    KeptMethodLoads keptMethodLoads;
    // How many more break tests of loops may pass without reading the
    // clock (IdleWaitTestsSkipped).
    int32_t breakTestsUnread = 0;
};

MethodRunState& RunState();
// The method queue (queue table entry 4); null before start-up made it.
MethodQueue* TheMethodQueue();
// The first saved-state value queued in the method queue, or 0.
int32_t FindQueuedActionValue11();
