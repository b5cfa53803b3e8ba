// The reference to a class variable, by its field number, in the scope of a
// class of an open library: how a test or a benchmark reads or watches the
// variable a method left its result in.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class Library;

namespace test_support {

inline VariableReference ClassVariableReference(Library* library, int32_t classItem, int16_t field) {
    VariableReference reference;
    reference.Init();
    ItemAddress scope;
    scope.SetFromLibraryItem(library, classItem);
    reference.SetAddress(scope);
    reference.m_group = GroupClassVariables;
    reference.m_field = field;
    return reference;
}

} // namespace test_support
