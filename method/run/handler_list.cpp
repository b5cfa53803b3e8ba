#include "method/run/handler_list.h"

#include <algorithm>

void HandlerList::Add(int32_t errorNumber, const MethodAddress& method) {
    HandlerEntry entry;
    entry.errorNumber = errorNumber;
    entry.method = method;
    m_entries.push_back(entry);
}

void HandlerList::Remove(int32_t errorNumber) {
    if (errorNumber == 0) {
        m_entries.clear();
        return;
    }
    std::erase_if(m_entries, [&](const HandlerEntry& e) { return e.errorNumber == errorNumber; });
}

bool HandlerList::Find(int32_t errorNumber, const MethodAddress* after, MethodAddress& out) const {
    size_t start = 0;
    if (after != nullptr) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const HandlerEntry& e) {
            return e.method == *after && (e.errorNumber == errorNumber || e.errorNumber == 0);
        });
        if (it == m_entries.end())
            return false;
        start = static_cast<size_t>(it - m_entries.begin()) + 1;
    }
    for (size_t i = start; i < m_entries.size(); ++i) {
        if (m_entries[i].errorNumber == errorNumber || m_entries[i].errorNumber == 0) {
            out = m_entries[i].method;
            return true;
        }
    }
    return false;
}

bool HandlerList::ContainsMethod(const MethodAddress& method) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const HandlerEntry& e) { return e.method == method; });
}

void HandlerList::AddRunning(const MethodAddress& method, int32_t errorNumber, const CountedString& text) {
    HandlerEntry entry;
    entry.method = method;
    entry.startedFor = errorNumber;
    entry.startedText.Copy(text);
    m_entries.push_back(entry);
}

bool HandlerList::TakeRunning(const MethodAddress& method, int32_t& errorNumber, CountedString& text) {
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (!(m_entries[i].method == method))
            continue;
        errorNumber = m_entries[i].startedFor;
        text.Copy(m_entries[i].startedText);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}
