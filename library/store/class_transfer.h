// Copying a class within its library.
//
// A copy is a new class of the source's type and the new name whose content
// is the source's packed content; it carries the source's creation and
// modification dates. A copy that fails on the way leaves no half-made
// class behind.
#pragma once

#include <cstdint>

#include "library/store/library.h"

// Index fields a copy takes from its source.
constexpr int16_t IndexFieldCreated = 6;
constexpr int16_t IndexFieldModified = 7;

// Copies the class to a new class of the name in the source's library; 0
// and the new class in out, or the error (the new class is then deleted).
int16_t CopyClassAs(const ClassLocator& source, const CountedString& name, ClassLocator& out);
