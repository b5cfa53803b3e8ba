// Execution contexts: one running method.
//
// A context is known to the rest of the program by its 32-bit live-object
// id: the references to the local variables of a running method keep that id
// in word 1 of their address, and the data context registers the method's
// locals under it, so a context that has gone is told by its id and never
// read through a stale pointer. Command handlers are given the context's
// address (library, that id, class item + 0x40000000) and find the context
// through FromAddress.
//
// A context waits in a queue as a pending action (kind 9) and carries
// everything that lets its method continue after any line: its position in
// the code (byte offsets of the current and the next line, the line
// number), the stack of open blocks, its return reference and the run data
// of the present run, its reversal records and the error handlers it
// installs while it runs as an error handler. Its code comes from the method
// cache (shared with every context that runs the same method) or from a
// private holder loaded through the class's method table; a holder given by
// the method editor or compiler (SetMethodCode) is run as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"
#include "core/text/profiler.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/run/handler_list.h"

class CachedMethod;
class CallValueSource;
class Library;
class MethodCode;
class RecordDefinition;
class ReversalBlock;
class ValueCell;
struct KeptCallSetup;

using ReversalCallback = int16_t (*)(const ItemAddress& address, int32_t word1, intptr_t word2,
                                     const uint8_t* data, int32_t length);

// Open blocks a method may nest.
constexpr int16_t MaximumBlockDepth = 10;

class ExecutionContext : public PendingAction {
public:
    // Zero-filled blocks as Allocate gives them; a call makes and ends a
    // context each time, so the blocks of contexts that went are kept for
    // the next ones.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber);
    ~ExecutionContext() override;
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    LiveObjectId Id() const { return m_entry.Id(); }
    // The context of an id while it exists, else null.
    static ExecutionContext* FromId(uint32_t id);
    static bool IsExecutionContext(uint32_t id) { return FromId(id) != nullptr; }
    // Whether the pointer is a context that still exists (told by the
    // registry, never by reading the memory).
    static bool IsExecutionContext(const void* pointer) {
        return LiveObjectIdOf(pointer, LiveObjectKind::ExecutionContext) != 0;
    }
    // The context a command handler's address names; null when its context
    // word is 0 or names a context that has gone.
    static ExecutionContext* FromAddress(const ItemAddress& address) { return FromId(address.m_word1); }

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_classItem; }
    int32_t MethodNumber() const { return m_methodNumber; }
    MethodAddress Method() const { return {m_library, m_classItem, m_methodNumber}; }
    // Library, the context's id, class item + 0x40000000.
    ItemAddress Address() const {
        ItemAddress address;
        address.m_library = m_library;
        address.m_word1 = Id();
        address.m_word2 = static_cast<uint32_t>(m_classItem) + LibraryItemBias;
        return address;
    }

    // The definitions of the method's local variables: the editing code's
    // while the context is not prepared and has one, else the code's (the
    // context is prepared first), else those set for it; null when it has
    // none. The context keeps them; the caller registers them.
    RecordDefinition* GetLocalVariableDefinitions();
    void SetLocalVariableDefinitions(RecordDefinition* locals) { m_locals = locals; }
    void SetLocalsRegistered() { m_localsRegistered = true; }

    // ---- The method's code ----
    // Runs the given holder (the method editor's or compiler's) as it is;
    // null releases the code. The context does not own it.
    void SetMethodCode(MethodCode* code);
    // The code the method editor edits, for the local variables until the
    // context is prepared.
    void SetEditingCode(MethodCode* code) { m_editingCode = code; }
    MethodCode* GetMethodCode() const { return m_code; }
    bool IsPrepared() const { return m_prepared; }
    // 0; 1 (stop, stay queued) for a context without a method; 99 when the
    // method's class could not be opened (the error is recorded; the method
    // runs as an empty one).
    int16_t PrepareMethod();
    void ReleaseMethodCode();
    void SetMayBeCached(bool on);
    bool MayBeCached() const { return m_mayBeCached; }
    CachedMethod* HeldCachedMethod() const { return m_cached; }
    bool HoldsCachedMethod() const { return m_cached != nullptr; }
    // A new context for the same method at its start, prepared when this one
    // is.
    std::unique_ptr<ExecutionContext> Duplicate();

    // ---- Kept for the next call ----
    // A context that ended, out of every queue, made to stand as a new one
    // stands, so that a later call may take it up (Restart) in place of a
    // new context: what deleting it would do is done (its cached code
    // released, its locals given up, its return reference cleared), it has
    // a new id (the old one, and every reference that names it, finds it
    // gone), and every field is as a new context's. False, with nothing
    // changed, for a context that holds what only its deletion gives up
    // (reversal records, a window, an editor, handlers, levels of blocks,
    // the timer's mark) or that a queue holds.
    bool EndForNextCall();
    // A context that EndForNextCall made to stand as new, for the method.
    void Restart(Library* library, int32_t classItem, int32_t methodNumber) {
        m_library = library;
        m_classItem = classItem;
        m_methodNumber = methodNumber;
    }

    // ---- Profiling ----
    // While profiling is on, opens the profiler's section of the method's
    // run (its class's name, "/" and the method's number), which closes when
    // the context ends; a section per class and method.
    void BeginProfiledRun() {
        if (Profiler::Instance().IsOn())
            OpenProfiledRun();
    }

    // ---- Position ----
    int32_t NextLineOffset() const { return m_nextLineOffset; }
    void SetNextLineOffset(int32_t offset) { m_nextLineOffset = offset; }
    int32_t CurrentLineOffset() const { return m_currentLineOffset; }
    void SetCurrentLineOffset(int32_t offset) { m_currentLineOffset = offset; }
    int32_t LineNumber() const { return m_lineNumber; }
    void SetLineNumber(int32_t number) { m_lineNumber = number; }

    // ---- Blocks ----
    int16_t BlockDepth() const { return m_blockDepth; }
    void SetBlockDepth(int16_t depth) { m_blockDepth = depth; }
    // Level 1 to 10.
    int32_t ResumeOffset(int16_t level) const { return m_resumeOffsets[level]; }
    void SetResumeOffset(int16_t level, int32_t offset) { m_resumeOffsets[level] = offset; }
    int32_t ResumeLine(int16_t level) const { return m_resumeLines[level]; }
    void SetResumeLine(int16_t level, int32_t line) { m_resumeLines[level] = static_cast<uint16_t>(line); }
    uint16_t BlockCommand(int16_t level) const { return m_blockCommands[level]; }
    void SetBlockCommand(int16_t level, uint16_t command) { m_blockCommands[level] = command; }
    bool CaseTaken(int16_t level) const { return m_caseTaken[level] != 0; }
    void SetCaseTaken(int16_t level, bool taken) { m_caseTaken[level] = taken ? 1 : 0; }
    double& LoopEnd(int16_t level) { return m_loopEnds[level]; }
    double& LoopStep(int16_t level) { return m_loopSteps[level]; }
    // The level's switch value and loop reference, made on first use; the
    // context frees them when it goes.
    ValueCell& SwitchValue(int16_t level);
    VariableReference& LoopReference(int16_t level);
    // The way to the level's loop variable that its steps keep.
    DirectValueSlot& LoopWay(int16_t level) { return m_loopWays[level]; }
    int16_t AllocatedLevels() const { return m_allocatedLevels; }
    // The depth and the resume offsets of the blocks open before the next
    // line, from the lines before it; the rest of each level stays.
    void RebuildBlockStack();

    // ---- Parameters, return value and run data ----
    bool CallParametersAssigned() const { return m_parametersAssigned; }
    // Gives the parameter variables the values of the call's parameter list
    // (its first item names the method; the values follow), evaluated in
    // the caller's address; a variable the list gives no value keeps its
    // initial value. No list: every parameter variable gets its initial
    // value. 0, or the data session's error for a missing required value or
    // a reference parameter given no reference.
    // The values the calling line keeps are taken from it.
    int16_t AssignCallParameters(const ItemAddress& caller, const uint8_t* parameter, int32_t length,
                                 CallValueSource* kept = nullptr);
    // Ready values by declaration position: values[0] has position 1; a
    // variable of position 255 receives the count. (A span, so that an
    // array of a larger cell type cannot be walked with the wrong stride.)
    int16_t AssignParameters(std::span<ValueCell> values);
    // The error number and text as the first two parameters of a handler.
    int16_t PassErrorToHandler(int32_t number, const CountedString& text);
    VariableReference& ReturnReference() { return m_returnReference; }
    // The way to the variable the last run of the context's code returned
    // its value to, shared by every run of that code: a cached method's, or
    // a kept load's (KeptCallSetup); null for code of any other kind.
    DirectValueSlot* ReturnWay();
    void SetRunData(ValueCell* data) { m_runData = data; }
    ValueCell* RunData() const { return m_runData; }

    // ---- Error handlers ----
    int32_t ErrorHandlerDepth() const { return m_errorHandlerDepth; }
    void SetErrorHandlerDepth(int32_t depth) { m_errorHandlerDepth = depth; }
    // Made on first use: most contexts never install a handler.
    HandlerList& ErrorHandlers();

    // ---- Window instance, method editor, timer ----
    // The window instance whose method this is, by its live-object id.
    void SetWindowInstance(LiveObjectId window) { m_window = window; }
    LiveObjectId WindowInstance() const { return m_window; }
    void SetMethodEditor(void* editor) { m_methodEditor = editor; }
    // The timer method's context: deleting it clears the timer-running mark.
    void SetTimerForm() { m_timerForm = true; }

    // ---- Reversal records ----
    bool ReversalRecording() const { return m_reversalRecording; }
    void SetReversalRecording(bool on) {
        if (on != m_reversalRecording)
            s_recordingContexts += on ? 1 : -1;
        m_reversalRecording = on;
    }
    // Whether any context of the process records reversals now: a line
    // that would save a value for one looks for its context only then.
    static bool AnyReversalRecording() { return s_recordingContexts != 0; }
    // Adds a record while reversal recording is on (or forced); 0 or 8129.
    int16_t AddReversalRecord(ReversalCallback callback, int32_t word1, intptr_t word2, const void* data,
                              int32_t length, bool force, int32_t* dataOffset);
    // Hands the records to the window instance while it is still open,
    // otherwise runs them newest first; the block is freed.
    void RunReversalRecords();
    ReversalBlock* Reversals() const { return m_reversals.get(); }
    // Saves the variable's present value as a record that restores it.
    int16_t SaveValueForReversal(const VariableReference& reference);

    // ---- Posting ahead of the context ----
    // Pushes a wait for the windows the action opens, then the action, in
    // front of the context (or at the front of the main queue when no queue
    // holds it); closes transient windows and, when asked, the working
    // message, and clears the command flag.
    int16_t PostAction(std::unique_ptr<PendingAction> action, bool closeWorkingMessage);

    // Runs the method's lines (RunMethodLines) as a plain queued action; an
    // error answer goes to FatalError. Whoever runs the context deletes it.
    void Run() override;

private:
    // What every call of the context's kept load shares; null for code of
    // any other kind.
    KeptCallSetup* CallSetup();
    void OpenProfiledRun();
    void EndProfiledRun();
    void EnsurePrivateCode();
    // Registers the locals of a method as it is prepared, when its code is
    // known by a serial (a cached method's, or a kept load's): a kept entry
    // of that code when there is one, else a new entry with a copy of the
    // code's definitions, parked for the next context of the same code when
    // this one ends.
    void RegisterLocalsOfCode(uint64_t serial);
    // Gives the private code back to its kept load (or deletes it).
    void GiveBackPrivateCode();

    // Takes the context out of Interpreter()'s memory of the last one found.
    void ForgetFound();

    LiveObjectEntry m_entry;
    Library* m_library;
    int32_t m_classItem;
    int32_t m_methodNumber;
    CachedMethod* m_cached = nullptr;
    MethodCode* m_code = nullptr;
    std::unique_ptr<MethodCode> m_privateCode;
    // The kept load (ClassMethodTable::LoadMethodCodeOnly) the private code
    // was given, 0 for any other: the code is given back to that load when
    // the context is done with it, for the next context of the method.
    uint64_t m_privateLoadSerial = 0;
    bool m_prepared = false;
    bool m_mayBeCached = false;
    MethodCode* m_editingCode = nullptr;
    RecordDefinition* m_locals = nullptr;
    int32_t m_nextLineOffset = 0;
    int32_t m_currentLineOffset = 0;
    int32_t m_lineNumber = 0;
    bool m_localsRegistered = false;
    // The cached code whose definitions the registered locals were copied
    // from (CachedMethod::Serial), 0 for any other: the locals are kept for
    // that code when the context goes.
    uint64_t m_localsCodeSerial = 0;
    std::unique_ptr<ReversalBlock> m_reversals;
    bool m_reversalRecording = false;
    // The contexts whose reversal recording is on.
    static inline int s_recordingContexts = 0;
    LiveObjectId m_window = 0;
    VariableReference m_returnReference;
    ValueCell* m_runData = nullptr;
    bool m_parametersAssigned = false;
    void* m_methodEditor = nullptr;
    int16_t m_blockDepth = 0;
    int32_t m_resumeOffsets[MaximumBlockDepth + 1] = {};
    uint16_t m_resumeLines[MaximumBlockDepth + 1] = {};
    std::unique_ptr<ValueCell> m_switchValues[MaximumBlockDepth + 1];
    uint8_t m_caseTaken[MaximumBlockDepth + 1] = {};
    uint16_t m_blockCommands[MaximumBlockDepth + 1] = {};
    double m_loopEnds[MaximumBlockDepth + 1] = {};
    double m_loopSteps[MaximumBlockDepth + 1] = {};
    std::unique_ptr<VariableReference> m_loopReferences[MaximumBlockDepth + 1];
    DirectValueSlot m_loopWays[MaximumBlockDepth + 1];
    int16_t m_allocatedLevels = 0;
    int32_t m_errorHandlerDepth = 0;
    std::unique_ptr<HandlerList> m_errorHandlers;
    bool m_timerForm = false;
    ProfilerSection m_profiledRun;
};

// Pushes the action at the front of the queue, clearing the command flag
// first when the queue is empty.
void PushToQueueClearingFlag(ActionQueue* queue, std::unique_ptr<PendingAction> action);
