// A service that another part of the program installs.
//
// Parts of the core reach objects that belong to other parts of the program
// (record definitions, data files, the method language) through tables of
// services that those parts install when they start. Each entry is a
// Service: a function slot that carries its own name. Calling a service that
// nobody installed is a fault of the program's start-up, never an answer:
// it ends the current work with a fatal error that names the service. Where
// the program legitimately runs without the part behind a service, the
// service has a stand-in that answers as that part's absence does, and the
// program installs the stand-ins first (the part installs its own over
// them when it starts).
#pragma once

#include <type_traits>
#include <utility>

// Reports the call of the service group.name that nobody installed through
// FatalError (see core/memory/fatal_error.h); returns only when no recovery
// point is armed.
void ServiceNotInstalled(const char* group, const char* name);

template <typename Signature> class Service;

template <typename Result, typename... Arguments> class Service<Result(Arguments...)> {
public:
    using Function = Result (*)(Arguments...);

    constexpr Service(const char* group, const char* name) : m_group(group), m_name(name) {}
    constexpr Service(const Service&) = default;
    // Installing copies the function only: a slot keeps its own name.
    constexpr Service& operator=(const Service& other) {
        m_function = other.m_function;
        return *this;
    }
    // Installs the function; null removes the installation.
    constexpr Service& operator=(Function function) {
        m_function = function;
        return *this;
    }

    // Whether a function is installed: the question for callers that run
    // where the service may legitimately be absent.
    bool Installed() const { return m_function != nullptr; }
    // The installed function (null when none), to be put back later.
    Function Installation() const { return m_function; }
    const char* Group() const { return m_group; }
    const char* Name() const { return m_name; }

    // Calls the installed function; without one, the fatal error naming the
    // service, and (when that returns) a value-initialised result.
    Result operator()(Arguments... arguments) const {
        if (m_function == nullptr) {
            ServiceNotInstalled(m_group, m_name);
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        return m_function(std::forward<Arguments>(arguments)...);
    }

private:
    const char* m_group;
    const char* m_name;
    Function m_function = nullptr;
};
