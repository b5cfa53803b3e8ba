// A value set for the length of a scope.
//
// State that is set around a call (a re-entry flag, a depth, a redirect) is
// put back by a ScopedValue when the scope ends, however it ends: a return,
// or the unwind of a FatalError (see core/memory/fatal_error.h).
#pragma once

#include <utility>

template <typename T> class ScopedValue {
public:
    // Sets target to value until the end of the scope.
    ScopedValue(T& target, T value) : m_target(target), m_previous(std::move(target)) {
        m_target = std::move(value);
    }
    // Puts back the value the target had before.
    ~ScopedValue() { m_target = std::move(m_previous); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_target;
    T m_previous;
};
