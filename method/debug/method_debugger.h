// The method debugger: while it is on, the interpreter asks it before every
// line whether to stop there (CheckLine). It stops at breakpoints, after a
// step, on a break asked for by a method or by the user, and on errors; a
// stop pauses the application and shows the line in the method editor, and
// a resume command starts the method again from a chosen line with a
// chosen way of stepping.
//
// The contexts the debugger remembers (the stopped one, the resumed one,
// the one whose level ends a step, the one that failed) are kept by their
// live-object ids, so a context that went is never read again and a new
// context that took its memory is not taken for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "method/debug/breakpoint_table.h"
#include "method/debug/debug_settings.h"
#include "method/debug/watch_table.h"

class ActionQueue;
class CommandLine;
class ExecutionContext;
class Library;
struct ItemAddress;

// Step states.
constexpr int16_t StepGo = 1;
constexpr int16_t StepOver = 2;
constexpr int16_t StepOut = 3;
constexpr int16_t StepInto = 4;

// The debugger's commands (the editor's line commands, its strip and menus).
constexpr int32_t DebugCommandGo = 3001;
constexpr int32_t DebugCommandStepOver = 3002;
constexpr int32_t DebugCommandStepOut = 3003;
constexpr int32_t DebugCommandStepInto = 3004;
constexpr int32_t DebugCommandShowStop = 3005;
constexpr int32_t DebugCommandEditSwitch = 3006;
constexpr int32_t DebugCommandTogglePermanent = 3101;
constexpr int32_t DebugCommandToggleOneShot = 3102;
constexpr int32_t DebugCommandSetStop = 3103;
constexpr int32_t DebugCommandGoToLine = 3141;
constexpr int32_t DebugCommandStepIntoToLine = 3144;
constexpr int32_t DebugCommandSetStopAndGo = 3121;
constexpr int32_t DebugCommandSetStopAndStepInto = 3124;
constexpr int32_t DebugCommandGoFromCaller = 3161;
constexpr int32_t DebugCommandStepIntoFromCaller = 3164;
constexpr int32_t DebugCommandClearBreakpoints = 3301;
constexpr int32_t DebugCommandClearWatchStops = 3302;
constexpr int32_t DebugCommandShowBreakpoint = 3306;
constexpr int32_t DebugCommandStopRunning = 3341;
constexpr int32_t DebugCommandShowCaller = 3342;
constexpr int32_t DebugCommandShowCallee = 3343;
constexpr int32_t DebugCommandShowContext = 3345;

// The debugger's menu actions.
constexpr int32_t DebugMenuTrace = 1901;
constexpr int32_t DebugMenuOpenEditor = 1902;
constexpr int32_t DebugMenuNoErrorStop = 1903;
constexpr int32_t DebugMenuIgnoreCommands = 1904;
constexpr int32_t DebugMenuNoUserBreak = 1905;
constexpr int32_t DebugMenuEditorDisplay = 1906;
constexpr int32_t DebugMenuEditorDisplayMore = 1907;
constexpr int32_t DebugMenuWriteSettings = 1908;
constexpr int32_t DebugMenuTraceWindow = 1909;
constexpr int32_t DebugMenuValueWindows = 1910;
constexpr int32_t DebugMenuReadSettings = 1911;
constexpr int32_t DebugMenuStopNext = 1913;

// The texts of the stop reasons.
constexpr int32_t TextStopBreakKey = 20060;
constexpr int32_t TextStopBreakClick = 20061;
constexpr int32_t TextStopStepOutward = 20062;
constexpr int32_t TextStopBreakpoint = 20063;
constexpr int32_t TextStopBreakCommand = 20064;
constexpr int32_t TextStopNext = 20067;
// "Error $: " before an error's message.
constexpr int32_t TextDebuggerError = 8228;

// The debugger's method commands.
constexpr uint16_t DebugLineBreak = 388;
constexpr uint16_t DebugLineTraceOn = 389;
constexpr uint16_t DebugLineTraceOff = 390;
constexpr uint16_t DebugLineSendToTrace = 391;
constexpr uint16_t DebugLineWatch = 392;
constexpr uint16_t DebugLineWatchCondition = 393;

// Window notifications the debugger sends.
constexpr int32_t NotifyDebuggerRedisplay = 13;
constexpr int32_t NotifyDebuggerPositions = 14;
constexpr int32_t NotifyEditorPosition = 15;
constexpr int32_t NotifyDebuggerPause = 18;

// The marker block of one class for the method editor: the positions of
// the class's running contexts and the marks of its lines.
struct DebugMarker {
    uint16_t flags = 0;
    int16_t methodNumber = 0;
    int32_t lineOffset = 0;
};
// Marker flags; 1 to 31 name a running context's position record.
constexpr uint16_t MarkerContextMask = 31;
constexpr uint16_t MarkerStop = 2048;
constexpr uint16_t MarkerResumed = 4096;
constexpr uint16_t MarkerPermanent = 8192;
constexpr uint16_t MarkerOneShot = 16384;
// Position records of running contexts a block holds (slot 0 unused).
constexpr int32_t MarkerContextSlots = 32;

struct MarkerBlock {
    uint32_t changeCounter = 0;
    LiveObjectId resumedContext = 0;
    // Slots 1 to 31: the running contexts of the class, by id, and where
    // each stands.
    LiveObjectId contexts[MarkerContextSlots] = {};
    DebugPosition positions[MarkerContextSlots] = {};
    int32_t contextCount = 0;
    std::vector<DebugMarker> markers;
    // The marker of the line, made when missing.
    DebugMarker& MarkerAt(int16_t method, int32_t offset);
};

// The line popup of the method editor (menu 1905).
constexpr int16_t DebugLinePopupMenu = 1905;
constexpr int32_t TextLinePopupTitle = 20200;
constexpr int32_t TextLinePopupFirst = 20201;
constexpr int32_t TextRunToLine = 20240;

class MethodDebugger {
public:
    MethodDebugger() { m_watchReference.Reset(); }
    ~MethodDebugger() { m_watchReference.Clear(); }
    MethodDebugger(const MethodDebugger&) = delete;
    MethodDebugger& operator=(const MethodDebugger&) = delete;
    // Every part to its first state, the debugger off.
    void Reset();

    bool Active() const { return m_active; }
    // The on flag alone (for runs that need the hook without the rest).
    void SetActive(bool on) { m_active = on; }

    void Start(Library* library);
    void Stop();

    const DebugSettings& Settings() const { return m_settings; }
    DebugSettings& Settings() { return m_settings; }
    BreakpointTable& Breakpoints() { return m_breakpoints; }
    WatchTable& Watches() { return m_watches; }
    // A watch operation on the reference (the condition text for 199).
    void WatchOperation(int32_t code, const VariableReference& reference,
                        const std::vector<uint8_t>& text = std::vector<uint8_t>());
    // The reference of the watch that fired last.
    const VariableReference& WatchReference() const { return m_watchReference; }

    // The line hook: true when execution stops before the context's next
    // line.
    bool CheckLine(ExecutionContext* context) {
        if (!m_active)
            return false;
        if (context == nullptr || LineWorkPending())
            return CheckLineFully(context, false, 0);
        if (!m_watches.IsEmpty())
            return CheckWatchedLine(context);
        return CheckQuietLine(context);
    }

    // The command switch; answers the step state of a resume, else 0.
    int16_t ExecuteMenuCommand(int32_t command, intptr_t argument, bool clearPosition, bool toFront);
    void ExecuteMenu(int32_t action);
    bool MenuCheckState(int32_t action) const;

    bool BreakOnError(ExecutionContext* context, int32_t number, const CountedString* message);
    // The pause was entered or left.
    void EnterPause(bool entering);
    // Whether the pause may change now.
    bool AllowsPauseChange() const;

    // Where a resume starts: the stop position, else the editor position;
    // noPosition when the queue's head is an event record and nothing is
    // stopped.
    void StopPosition(ActionQueue* queue, DebugPosition& out, bool& noPosition) const;
    void CollectRunningContexts(Library* library, int32_t classItem, MarkerBlock& block) const;
    void RestoreStoppedContexts(Library* library, int32_t classItem, const MarkerBlock& block);

    // From the message-wait loops: shows an error stop; true when stopped.
    bool ShowStoppedLine(bool breakSeen, int32_t breakAnswer);
    void RememberWindow(int32_t window) { m_line.rememberedWindow = window; }
    bool HasRememberedWindow() const { return m_line.rememberedWindow != 0; }
    bool IsStopped() const { return m_stopped; }
    bool IsBusy() const { return m_busy; }
    bool AllowsCaching() const { return !m_line.everyLine && !m_stepOutward; }
    void RequestStopIfOptionSet() {
        if (m_stopNextOption)
            m_line.stopNextRequest = true;
    }
    void ForgetContext(LiveObjectId context);
    void SetEditorWindow(LiveObjectId window, bool set);
    LiveObjectId EditorWindow() const { return m_editorWindow; }
    void AbortRunningMethodContexts(Library* library, int32_t classItem);

    // The popup of a line of the method editor: the window becomes the
    // debugger's editor and the line its position; the breakpoint and stop
    // items checked as they stand at the line, running to it offered while
    // stopped elsewhere. The chosen item runs as a command; its command, or
    // 0 for none.
    int32_t ShowLinePopup(LiveObjectId editor, const DebugPosition& line);

    // Commands 388 to 393 of a method.
    int16_t ExecuteCommand(CommandLine& line, const ItemAddress& address);

    // The line the editor has selected, the target of the line commands.
    void SetEditorPosition(const DebugPosition& position) { m_editorPosition = position; }
    const DebugPosition& EditorPosition() const { return m_editorPosition; }
    const DebugPosition& StoppedAt() const { return m_stopPosition; }
    ExecutionContext* StopContext() const;
    const CountedString& StopText() const { return m_stopText; }
    const CountedString& ErrorText() const { return m_errorText; }
    int16_t StepState() const { return m_stepState; }
    bool EveryLine() const { return m_line.everyLine; }
    uint32_t ChangeCounter() const { return m_changeCounter; }
    // Adds a line to the trace window.
    void WriteTraceText(const CountedString& text);
    // The trace window's lines, newest first.
    const std::vector<std::string>& TraceLines() const { return m_traceLines; }

private:
    bool StepTargetReached(ExecutionContext* context) const;
    // The line check with no line states set and no watches: the line can
    // stop only at a breakpoint or on a user break, and a line that meets
    // neither leaves everything as it stands.
    bool CheckQuietLine(ExecutionContext* context);
    // The quiet check's tests of the line at the offset, once it is known
    // to be one of the method's.
    bool QuietLineTests(ExecutionContext* context, int32_t offset);
    // Whether the context's method is the one remembered with no
    // breakpoint, at the table's version as it stands.
    bool KnownWithoutBreakpoints(const ExecutionContext& context) const;
    // Whether the table has a breakpoint at the offset of the context's
    // method; a method with none is remembered with the table's version.
    // Apart from the quiet check, which keeps its own registers few.
    [[gnu::noinline]] bool LooksUpBreakpointAt(ExecutionContext* context, int32_t offset);
    // The line check with no line states set and watches: the watches are
    // checked, and a line where none fired and nothing more was asked for
    // goes on as a quiet one.
    [[gnu::noinline]] bool CheckWatchedLine(ExecutionContext* context);
    // The whole line check; tickSeen is this line's tick when the clock was
    // read for it already (tickRead).
    bool CheckLineFully(ExecutionContext* context, bool tickRead, int32_t tickSeen);
    // The line check once the step target and the watches are known: the
    // resume, the stop reason, the stop itself and the line states' reset.
    [[gnu::noinline]] bool DecideLine(ExecutionContext* context, bool targetReached, bool watchFired,
                                      bool tickRead, int32_t tickSeen);
    void WriteTrace(const CountedString& text);
    void WritePositionToTrace(const DebugPosition& position);
    void ToggleBreakpoint(uint8_t kind);
    void MakeOneShot();
    void MakeEditorPositionTheStop();
    int16_t Resume(int16_t state, bool fromCaller);
    ActionQueue* QueueConcerned() const;
    void ShowPosition(const DebugPosition& position, bool toFront);
    void PositionsChanged();

    bool m_active = false;
    DebugSettings m_settings;
    BreakpointTable m_breakpoints;
    WatchTable m_watches;
    VariableReference m_watchReference;
    DebugPosition m_editorPosition;
    DebugPosition m_stopPosition;
    LiveObjectId m_stopContext = 0;
    LiveObjectId m_resumedContext = 0;
    int16_t m_stepState = StepGo;
    int16_t m_savedStepState = 0;
    bool m_stepOutward = false;
    // The states that give a line work beyond the breakpoint and user-break
    // tests, kept side by side in one block of bytes with no hidden padding
    // so that whether any is set is read in one test (LineWorkPending), with
    // no flag of its own for a writer to forget.
    struct LineStates {
        LiveObjectId stepTarget = 0;
        int32_t rememberedWindow = 0;
        bool resuming = false;
        // The line about to run is the one a resume started at.
        bool justResumed = false;
        bool breakRequest = false;
        bool stopNextRequest = false;
        bool everyLine = false;
        // The windows are to be told of new trace lines.
        bool redisplay = false;
        // Never written: they fill the block so that it holds no padding.
        uint8_t unused[2] = {};
    };
    static_assert(sizeof(LineStates) == 2 * sizeof(uint64_t) &&
                  std::has_unique_object_representations_v<LineStates>);
    bool LineWorkPending() const {
        uint64_t words[2];
        std::memcpy(words, &m_line, sizeof words);
        return (words[0] | words[1]) != 0;
    }
    LineStates m_line;
    bool m_stopNextOption = false;
    bool m_errorStop = false;
    int32_t m_errorNumber = 0;
    LiveObjectId m_errorContext = 0;
    String255 m_errorText;
    String255 m_stopText;
    // The text of the watch that fired in the line check under way.
    String255 m_watchText;
    uint32_t m_changeCounter = 0;
    LiveObjectId m_editorWindow = 0;
    bool m_busy = false;
    bool m_stopped = false;
    int32_t m_lastBreakTick = -1;
    // The method whose line the quiet check last found it has no breakpoint
    // in, and the breakpoint table's version then: its next lines skip the
    // lookup until the table changes or another method runs. Version 0 is
    // one the table never has, so nothing is known at first.
    struct MethodWithoutBreakpoints {
        Library* library = nullptr;
        int32_t classItem = 0;
        int32_t methodNumber = 0;
        uint32_t version = 0;
    };
    MethodWithoutBreakpoints m_withoutBreakpoints;
    std::vector<std::string> m_traceLines;
};

// The debugger of the program.
MethodDebugger& TheMethodDebugger();
