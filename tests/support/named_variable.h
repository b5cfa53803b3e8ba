// A variable named as a method names it, resolved in a library, and its
// value as the text a field would show.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/name_resolution.h"

namespace test_support {

// The reference the name resolves to in the library (the caller clears it).
inline VariableReference NamedVariable(Library* library, const char* name) {
    ItemAddress scope;
    scope.m_library = library;
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    EXPECT_TRUE(ResolveNameInContext(scope, reinterpret_cast<const uint8_t*>(name),
                                     static_cast<int32_t>(std::strlen(name)), reference, 0))
        << name;
    return reference;
}

// The value of the named variable as text.
inline std::string NamedVariableText(Library* library, const char* name) {
    VariableReference reference = NamedVariable(library, name);
    FullValueCell cell;
    GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, cell, false);
    reference.Clear();
    String255 text;
    cell.FormatText(text, false);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace test_support
