// The answers of the value containers' operations while the part that owns
// the objects is absent.
//
// A core runs without data management (no variable references) and without
// the notation (no objects); the rows, lists and definitions install their
// own when they start. While a part is absent, its stand-ins answer as for an
// absent object: an empty one (empty, unset), no stored form, nothing
// destroyed, and nothing built or copied: a build or copy answers null with
// the error ContainerPartAbsent, which the cell takes for "no object" where
// any other null is a failure. The program installs the stand-ins first of
// all; each part installs its own over them exactly when it did before.
#pragma once

#include "core/values/value_containers.h"

// Installs the stand-ins into the tables (the others are left as they are).
void InstallContainerStandIns(ValueContainerOperations& tables);
// Installs them into ValueContainers().
void InstallContainerStandIns();

// Tables holding the stand-ins alone, for a test that takes a real group
// out and puts its stand-ins back.
const ValueContainerOperations& ContainerStandIns();

// Whether a build or copy answered that its part is absent.
inline bool PartAbsent(const void* built, int16_t error) {
    return built == nullptr && error == ContainerPartAbsent;
}
// Completes a build or copy as CheckedContainer does, but answers null
// quietly when its part is absent. The error is read after the build that
// sets it, whichever order the arguments are worked out in.
inline void* BuiltOrAbsent(void* built, const int16_t& error) {
    return PartAbsent(built, error) ? nullptr : CheckedContainer(built, error);
}
