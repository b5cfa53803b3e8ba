// Execution contexts: one running method.
//
// A context is known to the rest of the program by its 32-bit live-object
// id: the references to the local variables of a running method keep that id
// in word 1 of their address, and the data context registers the method's
// locals under it, so a context that has gone is told by its id and never
// read through a stale pointer.
//
// The interpreter does not exist yet: a context only carries its method's
// address and the definitions of its local variables.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"

class Library;
class RecordDefinition;

class ExecutionContext {
public:
    ZERVA_ALLOCATED_CLASS

    ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber);
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    LiveObjectId Id() const { return m_entry.Id(); }
    // The context of an id while it exists, else null.
    static ExecutionContext* FromId(uint32_t id);
    static bool IsExecutionContext(uint32_t id) { return FromId(id) != nullptr; }

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_classItem; }
    int32_t MethodNumber() const { return m_methodNumber; }

    // The definitions of the method's local variables; null when it has
    // none. The context does not own them.
    RecordDefinition* GetLocalVariableDefinitions() const { return m_locals; }
    void SetLocalVariableDefinitions(RecordDefinition* locals) { m_locals = locals; }

private:
    LiveObjectEntry m_entry;
    Library* m_library;
    int32_t m_classItem;
    int32_t m_methodNumber;
    RecordDefinition* m_locals = nullptr;
};
