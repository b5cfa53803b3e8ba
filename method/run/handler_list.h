// Lists of error handlers: which method handles which error number.
//
// The program keeps three such lists: the handlers installed for the whole
// application, the handlers a context installs while it runs as an error
// handler itself, and the handlers now running, each with the error number
// and text it was started for. The commands that install and remove
// handlers come with the message boxes and help files; what the queue
// runner needs of the lists is here: look up the handler of a number, the
// next handler after a given one, and note and take back running ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory/counted_string.h"

class Library;

// A method by its address.
struct MethodAddress {
    Library* library = nullptr;
    int32_t classItem = 0;
    int32_t methodNumber = 0;
    bool operator==(const MethodAddress&) const = default;
};

struct HandlerEntry {
    // The error number the handler is for (0: every error).
    int32_t errorNumber = 0;
    MethodAddress method;
    // For running handlers: the error it was started for.
    int32_t startedFor = 0;
    String255 startedText;
};

class HandlerList {
public:
    void Add(int32_t errorNumber, const MethodAddress& method);
    // Removes the entries of an error number; 0 removes every entry.
    void Remove(int32_t errorNumber);
    void Clear() { m_entries.clear(); }
    // Empties a running-handler list.
    void ClearChecked() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }
    size_t Count() const { return m_entries.size(); }

    // The first handler for the number (an entry of number 0 takes any);
    // with after set, the first one that follows the entry of that method.
    bool Find(int32_t errorNumber, const MethodAddress* after, MethodAddress& out) const;
    bool ContainsMethod(const MethodAddress& method) const;

    // ---- Running handlers ----
    void AddRunning(const MethodAddress& method, int32_t errorNumber, const CountedString& text);
    // Takes out the newest entry of the method, giving back what it was
    // started for; false when it is not listed.
    bool TakeRunning(const MethodAddress& method, int32_t& errorNumber, CountedString& text);

private:
    std::vector<HandlerEntry> m_entries;
};
