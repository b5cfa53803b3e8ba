#include "method/execution_context.h"

ExecutionContext::ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber)
    : m_entry(this, LiveObjectKind::ExecutionContext), m_library(library), m_classItem(classItem),
      m_methodNumber(methodNumber) {}

ExecutionContext* ExecutionContext::FromId(uint32_t id) {
    return static_cast<ExecutionContext*>(FindLiveObject(id, LiveObjectKind::ExecutionContext));
}
