// Execution contexts: one running method.
//
// A context is known to the rest of the program by its 32-bit live-object
// id: the references to the local variables of a running method keep that id
// in word 1 of their address, and the data context registers the method's
// locals under it, so a context that has gone is told by its id and never
// read through a stale pointer. Command handlers are given the context's
// address (library, that id, class item + 0x40000000) and find the context
// through FromId.
//
// A context waits in a queue as a pending action (kind 9) and carries
// everything that lets its method continue after any line: its position in
// the code (byte offsets of the current and the next line, the line number),
// its return reference and the run data of the present run. Preparing the
// code (the method cache, the class method table) is not built yet: a
// context runs the MethodCode it is given.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"
#include "data/context/variable_reference.h"
#include "windows/action_queue.h"

class Library;
class MethodCode;
class RecordDefinition;
class ValueCell;

class ExecutionContext : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS

    ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber);
    ~ExecutionContext() override;
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    LiveObjectId Id() const { return m_entry.Id(); }
    // The context of an id while it exists, else null.
    static ExecutionContext* FromId(uint32_t id);
    static bool IsExecutionContext(uint32_t id) { return FromId(id) != nullptr; }
    // The context a command handler's address names; null when its context
    // word is 0 or names a context that has gone.
    static ExecutionContext* FromAddress(const ItemAddress& address) { return FromId(address.m_word1); }

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_classItem; }
    int32_t MethodNumber() const { return m_methodNumber; }
    // Library, the context's id, class item + 0x40000000.
    ItemAddress Address() const;

    // The definitions of the method's local variables; null when it has
    // none. The context does not own them.
    RecordDefinition* GetLocalVariableDefinitions() const { return m_locals; }
    void SetLocalVariableDefinitions(RecordDefinition* locals) { m_locals = locals; }

    // ---- The method's code ----
    // The code runs from a MethodCode the context does not own.
    void SetMethodCode(MethodCode* code) { m_code = code; }
    MethodCode* GetMethodCode() const { return m_code; }
    bool IsPrepared() const { return m_code != nullptr; }
    // 0 when the context has code to run; 1 (stop, stay queued) for a
    // context without a method.
    int16_t PrepareMethod();
    void ReleaseMethodCode() { m_code = nullptr; }
    // The method cache's pre-decoded copy; none is kept yet.
    bool HoldsCachedMethod() const { return false; }

    // ---- Position ----
    int32_t NextLineOffset() const { return m_nextLineOffset; }
    void SetNextLineOffset(int32_t offset) { m_nextLineOffset = offset; }
    int32_t CurrentLineOffset() const { return m_currentLineOffset; }
    void SetCurrentLineOffset(int32_t offset) { m_currentLineOffset = offset; }
    int32_t LineNumber() const { return m_lineNumber; }
    void SetLineNumber(int32_t number) { m_lineNumber = number; }

    // ---- Parameters, return value and run data ----
    bool CallParametersAssigned() const { return m_parametersAssigned; }
    // Gives the parameter variables their values (none: as for a call
    // without parameters); 0 or an error.
    int16_t AssignCallParameters(ValueCell* values, int16_t count);
    VariableReference& ReturnReference() { return m_returnReference; }
    void SetRunData(ValueCell* data) { m_runData = data; }
    ValueCell* RunData() const { return m_runData; }

    // Runs the method's lines from where it stands (RunMethodLines). What
    // the queue runners do with the answer is theirs.
    void Run() override;

private:
    LiveObjectEntry m_entry;
    Library* m_library;
    int32_t m_classItem;
    int32_t m_methodNumber;
    RecordDefinition* m_locals = nullptr;
    MethodCode* m_code = nullptr;
    int32_t m_nextLineOffset = 0;
    int32_t m_currentLineOffset = 0;
    int32_t m_lineNumber = 0;
    bool m_parametersAssigned = false;
    VariableReference m_returnReference;
    ValueCell* m_runData = nullptr;
};
