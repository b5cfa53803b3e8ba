// The bind variables of a session's statement: references kept in order,
// numbered from 1, each with a mark that says its value has been handed to
// the module.
//
// A variable is kept as a copy of its reference; a reference that holds a
// live owner object keeps it attached, cloned when the reference owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class VariableReference;

class SqlBindList {
public:
    SqlBindList();
    ~SqlBindList();
    SqlBindList(const SqlBindList&) = delete;
    SqlBindList& operator=(const SqlBindList&) = delete;

    // Appends a copy of the reference as the next bind variable, unmarked;
    // its number.
    int32_t Add(const VariableReference& reference);
    // Copies bind variable n (1-based) into out; false when there is none.
    bool Get(int32_t n, VariableReference& out) const;
    // Bind variable n, or null.
    const VariableReference* At(int32_t n) const;
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    // Every variable let go of, owner objects it owned deleted.
    void Clear();

    void Mark(int32_t n);
    bool IsMarked(int32_t n) const;
    int32_t CountUnmarked() const;

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> m_entries;
};
