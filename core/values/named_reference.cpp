/*
 * Makes, copies and frees an entry's own reference through the operations that ValueContainers()
 * hands out, so that a copied entry keeps a reference of its own.
 */
#include "core/values/named_reference.h"

#include "core/memory/fatal_error.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_containers.h"

namespace {

void* NewReference() {
    ReferenceOperations& references = ValueContainers().references;
    int16_t error = 0;
    void* reference = references.make(&error);
    // Null is accepted only when PartAbsent reports the operations as missing; otherwise it is a
    // failed allocation.
    if (reference == nullptr && !PartAbsent(reference, error))
        FatalOutOfMemory();
    return reference;
}

} // namespace

NamedReference::~NamedReference() {
    FreeReference();
}

void NamedReference::FreeReference() {
    ReferenceOperations& references = ValueContainers().references;
    if (m_reference != nullptr)
        references.destroy(m_reference);
    m_reference = nullptr;
}

void NamedReference::Init() {
    m_itemKind = 0;
    FreeReference();
    m_reference = NewReference();
    m_name.Init(255);
    m_itemNumber = 0;
}

void NamedReference::Assign(const NamedReference& other) {
    if (&other == this)
        return;
    m_itemKind = other.m_itemKind;
    ReferenceOperations& references = ValueContainers().references;
    // An entry made before the operations were installed holds null, so the copy tries again here;
    // if there is still none, only the kind, name and number are copied.
    if (m_reference == nullptr)
        m_reference = NewReference();
    if (m_reference != nullptr) {
        if (other.m_reference == nullptr) {
            FreeReference(); // the other names nothing: so does this one
            m_reference = NewReference();
        } else {
            references.assign(m_reference, other.m_reference);
        }
    }
    m_name.Copy(other.m_name);
    m_itemNumber = other.m_itemNumber;
}
