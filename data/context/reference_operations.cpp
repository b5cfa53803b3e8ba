#include "data/context/reference_operations.h"

#include <new>

#include "core/memory/counted_string.h"
#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_containers.h"
#include "data/context/builtin_variables.h"
#include "data/context/context_services.h"
#include "data/context/method_access.h"

namespace {

// The scope in which ResolveInMethodScope looks names up. It is shared by the whole program and
// changed only by MethodNameScope, which puts the earlier value back when it ends.
ItemAddress g_methodScope;

VariableReference* Of(void* reference) {
    return static_cast<VariableReference*>(reference);
}
const VariableReference* Of(const void* reference) {
    return static_cast<const VariableReference*>(reference);
}

VariableReference* MakeReference() {
    return new VariableReference();
}

void DestroyReference(VariableReference* reference) {
    if (reference == nullptr)
        return;
    // The contents are cleared before the object itself is deleted; null is accepted and ignored.
    reference->ClearIfSet();
    delete reference;
}

bool ResolveInMethodScope(const CountedString& name, VariableReference* out) {
    // A null output counts as an unresolved name, and the method service is then not called.
    return out != nullptr && MethodAccess().resolveName(g_methodScope, name.Text(), name.Length(), *out, 0);
}

} // namespace

void InstallReferenceOperations() {
    // This is a reference to the shared table, so each assignment takes effect there directly.
    VariableReferenceOperations& r = RowServices().references;
    r.make = MakeReference;
    r.destroy = DestroyReference;
    r.assign = [](VariableReference* destination, const VariableReference* source) {
        destination->Assign(*source);
    };
    r.clear = [](VariableReference* reference) { reference->Clear(); };
    r.isUnset = [](const VariableReference* reference) { return reference->IsUnset(); };
    r.ownsObject = [](const VariableReference* reference) { return reference->m_ownerObject != nullptr; };
    r.attachOwnerObject = [](VariableReference* reference, void* object) {
        // The cell keeps its object; the reference only shares it.
        reference->Clear();
        reference->AttachOwnerObject(*reference, static_cast<NotationItem*>(object), false, false);
        return true;
    };
    r.equals = [](const VariableReference* first, const VariableReference* second) {
        return first->Equals(*second, false);
    };
    r.hashVariableField = [](const VariableReference* reference) -> int16_t {
        VariableReference resolved;
        reference->CopyResolved(resolved, true, false);
        // 0 is the answer for a reference whose resolved group is not a hash group.
        return IsHashGroup(resolved.m_group) ? resolved.m_field : 0;
    };
    r.displayName = [](const VariableReference* reference, CountedString& out) {
        ReferenceDisplayName(*reference, out);
        // True is returned even when the name comes out empty, as it does for a reference that
        // cannot be resolved.
        return true;
    };
    r.resolve = [](VariableReference* reference) { return reference->Resolve(true, false, true); };
    r.isHashVariable = [](const VariableReference* reference) {
        VariableReference resolved;
        reference->CopyResolved(resolved, true, false);
        return resolved.IsHashVariable();
    };
    r.setGroup = [](VariableReference* reference, int32_t group) { reference->SetGroup(group); };
    r.decodeToken = [](const void* itemAddress, const uint8_t* bytes, int32_t length,
                       VariableReference* out) {
        // Without an item address the scope keeps its default-constructed state.
        ItemAddress scope;
        if (itemAddress != nullptr)
            scope.SetAddress(*static_cast<const ItemAddress*>(itemAddress));
        int32_t end = length;
        // Whatever the reference held is dropped before decoding, so a failed decode does not
        // leave the old variable in place.
        out->Clear();
        return out->DecodeToken(scope, bytes, 0, end);
    };
    r.encodeToken = [](const VariableReference* reference, int32_t room, uint8_t* out, int32_t* length) {
        return reference->EncodeToken(room, out, *length);
    };
    r.resolvedGroupAndField = [](const VariableReference* reference, int32_t* group, int16_t* field) {
        VariableReference resolved;
        resolved.Init();
        // Group and field are handed out whatever the result, so the caller has to check the
        // returned flag before relying on them.
        bool whole = reference->CopyResolved(resolved, true, false);
        *group = resolved.m_group;
        *field = resolved.m_field;
        return whole;
    };

    ReferenceOperations& cells = ValueContainers().references;
    cells.make = [](int16_t* error) -> void* {
        VariableReference* made = MakeReference();
        if (made == nullptr)
            *error = 0;
        return made;
    };
    cells.destroy = [](void* reference) { DestroyReference(Of(reference)); };
    cells.copy = [](const void* reference, int16_t* error) -> void* {
        VariableReference* copy = MakeReference();
        if (copy == nullptr) {
            *error = 0;
            return nullptr;
        }
        // The new reference belongs to the caller and is given back through destroy.
        copy->Assign(*Of(reference));
        return copy;
    };
    cells.isUnset = [](const void* reference) { return Of(reference)->IsUnset(); };
    cells.assign = [](void* destination, const void* source) { Of(destination)->Assign(*Of(source)); };
}

void RemoveReferenceOperations() {
    // What a core without data management answers takes their place again.
    VariableReferenceOperations& r = RowServices().references;
    const VariableReferenceOperations& standIns = RowStandIns().references;
    r.make = standIns.make;
    r.destroy = standIns.destroy;
    r.assign = standIns.assign;
    r.clear = standIns.clear;
    r.isUnset = standIns.isUnset;
    r.ownsObject = standIns.ownsObject;
    r.attachOwnerObject = standIns.attachOwnerObject;
    r.equals = standIns.equals;
    r.hashVariableField = standIns.hashVariableField;
    r.displayName = standIns.displayName;
    r.resolveName = standIns.resolveName;
    r.resolve = standIns.resolve;
    r.isHashVariable = standIns.isHashVariable;
    r.setGroup = standIns.setGroup;
    r.decodeToken = standIns.decodeToken;
    r.encodeToken = standIns.encodeToken;
    r.resolvedGroupAndField = standIns.resolvedGroupAndField;
    // The container table is replaced as a whole, unlike the row table above, which is reset entry
    // by entry.
    ValueContainers().references = ContainerStandIns().references;
}

// The scope and the resolver in force are both saved before the body overwrites them, which allows
// nesting. With A outside and B inside, names resolve in B until B ends, then in A again, and
// after A through whatever was installed before it.
MethodNameScope::MethodNameScope(const ItemAddress& scope)
    : m_previousScope(g_methodScope), m_previous(RowServices().references.resolveName.Installation()) {
    g_methodScope = scope;
    RowServices().references.resolveName = ResolveInMethodScope;
}

// Restores what the constructor saved. Nested scopes must end in reverse order of creation;
// otherwise an older scope would be put back over one still in use.
MethodNameScope::~MethodNameScope() {
    g_methodScope = m_previousScope;
    RowServices().references.resolveName = m_previous;
}

void ReferenceDisplayName(const VariableReference& reference, CountedString& out) {
    // Emptying the output first means that an unresolvable reference, or one with group 0, yields
    // an empty name and not the caller's old text.
    out.SetLength(0);
    VariableReference resolved;
    if (!reference.CopyResolved(resolved, true, false))
        return;
    // Hash variables and constants take their names from the built-in variables; other nonzero
    // groups ask the data context for the field's name.
    if (IsHashGroup(resolved.m_group) || resolved.m_group == GroupConstants)
        BuiltinVariableName(resolved.m_group, resolved.m_field, out);
    else if (resolved.m_group != 0)
        DataContextServices().fieldName(resolved, resolved.m_group, resolved.m_field, out);
}
