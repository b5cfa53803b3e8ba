// The reference operations that rows, lists and value cells call.
//
// The core holds references only through its service tables (RowServices
// and ValueContainers); data management installs the operations of
// VariableReference there when it starts. Name resolution is installed only
// while a method runs, since a name means something only in the scope of a
// running method: MethodNameScope installs it for the scope and puts back
// what it found (outside every scope, the stand-in that resolves no name).
#pragma once

#include "core/rows/row_services.h"
#include "data/context/variable_reference.h"

// Installs make, destroy, copy, assign, clear, the unset and owner-object
// tests, equality, the "#" field test and display names. The value
// operations (getValue, setValue, getFieldType, boundColumnValue) belong to
// the data session and are left as they are.
void InstallReferenceOperations();
// Takes out what InstallReferenceOperations installed.
void RemoveReferenceOperations();

// While it lives, names are resolved for the scope of the running method.
class MethodNameScope {
public:
    explicit MethodNameScope(const ItemAddress& scope);
    ~MethodNameScope();
    MethodNameScope(const MethodNameScope&) = delete;
    MethodNameScope& operator=(const MethodNameScope&) = delete;

private:
    ItemAddress m_previousScope;
    bool (*m_previous)(const CountedString& name, VariableReference* out);
};

// The display name of what a reference names (without its file class):
// the names of "#" variables and constants; for other classes the data
// context's field name (DataContextServices().fieldName).
void ReferenceDisplayName(const VariableReference& reference, CountedString& out);
