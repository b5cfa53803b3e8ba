/*
 * Makes a context as a pending action that is also registered as a live object, so that its id
 * leads back to it, and hands it to the line interpreter when run.
 */
#include "method/execution_context.h"

#include "method/interpreter_loop.h"
#include "method/method_errors.h"

ExecutionContext::ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber)
    : PendingAction(PendingActionExecutionContext), m_entry(this, LiveObjectKind::ExecutionContext),
      m_library(library), m_classItem(classItem), m_methodNumber(methodNumber) {}

ExecutionContext::~ExecutionContext() {
    m_returnReference.Clear();
}

ExecutionContext* ExecutionContext::FromId(uint32_t id) {
    return static_cast<ExecutionContext*>(FindLiveObject(id, LiveObjectKind::ExecutionContext));
}

ItemAddress ExecutionContext::Address() const {
    ItemAddress address;
    address.m_library = m_library;
    // After a line, the interpreter looks this id up to tell whether an unqueued context still
    // exists.
    address.m_word1 = Id();
    address.m_word2 = static_cast<uint32_t>(m_classItem) + LibraryItemBias;
    return address;
}

int16_t ExecutionContext::PrepareMethod() {
    // Without code, the non-zero answer ends RunMethodLines before any line runs.
    return m_code != nullptr ? CommandContinue : CommandStop;
}

int16_t ExecutionContext::AssignCallParameters(ValueCell*, int16_t) {
    m_parametersAssigned = true;
    return 0;
}

void ExecutionContext::Run() {
    RunMethodLines(this, nullptr);
}
