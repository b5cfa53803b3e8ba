// The method cache: methods decoded once and kept decoded for repeated runs.
//
// One process-wide table of entries keyed by library, class item and method
// number. An entry holds the method's code, each line decoded once as a
// CachedCommandLine, and a table of line offsets that turns an offset into a
// line number by bisection, so a context can switch to the cached path in
// the middle of a method. Contexts that run the same method share an entry;
// its use count keeps it alive. A method stored anew while its entry is in
// use marks the entry stale: it serves its present users until they are
// prepared again, is never acquired again, and is dropped when its last
// user releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/context/data_session.h"
#include "method/method_code.h"
#include "method/stored_method_line.h"

class Library;
class RecordDefinition;

class CachedMethod {
public:
    CachedMethod(Library* library, int32_t classItem, int16_t methodNumber);
    CachedMethod(const CachedMethod&) = delete;
    CachedMethod& operator=(const CachedMethod&) = delete;

    Library* GetLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_classItem; }
    int16_t MethodNumber() const { return m_methodNumber; }
    MethodCode& Code() { return m_code; }
    int16_t LineCount() const { return m_lineCount; }
    // Line n, 1 to the line count.
    CachedCommandLine& Line(int16_t n) { return m_lines[n]; }
    // Entry n: the offset of line n; entry line count + 1 the code length
    // + 1; entry 0 is 0.
    int32_t LineOffset(int16_t n) const {
        return n < 0 || n > m_lineCount + 1 || m_offsets.empty() ? 0 : m_offsets[static_cast<size_t>(n)];
    }
    // The line whose line starts at the offset: 1 for an offset of 1 or
    // less, line count + 1 above the code or inside a line.
    int16_t LineForOffset(int32_t offset) const;
    uint16_t UseCount() const { return m_useCount; }
    bool IsStale() const { return m_stale; }
    // A number no other entry of the process has had: it names this
    // entry's decoded code (the local variables of its contexts are kept
    // for the next context under it).
    uint64_t Serial() const { return m_serial; }

    // Loads the method through its class's method table and decodes it.
    void Build();
    // The way to the variable the last run returned its value to: the
    // return value is emptied through it as each run starts.
    DirectValueSlot& ReturnWay() { return m_returnWay; }
    // The way to the locals of the last context that ran the code: a call
    // gives its parameter variables their values through it.
    DirectValueSlot& LocalsWay() { return m_localsWay; }
    // What the parameter code reads of the definitions of the code's
    // locals, field by field, read on first use; empty while those are
    // marked changed (and for code without locals).
    std::span<const ParameterDefinition> ParameterDefinitions();

private:
    friend class MethodCache;
    friend CachedMethod* AcquireCachedMethod(Library*, int32_t, int16_t, bool);
    friend void ReleaseCachedMethod(CachedMethod*);
    Library* m_library;
    int32_t m_classItem;
    int16_t m_methodNumber;
    MethodCode m_code;
    int16_t m_lineCount = 0;
    std::unique_ptr<CachedCommandLine[]> m_lines; // line count + 2
    std::vector<int32_t> m_offsets;
    uint16_t m_useCount = 0;
    bool m_stale = false;
    uint64_t m_serial;
    DirectValueSlot m_returnWay;
    DirectValueSlot m_localsWay;
    std::vector<ParameterDefinition> m_parameterDefinitions;
    bool m_parameterDefinitionsRead = false;
};

class MethodCache {
public:
    struct Key {
        Library* library;
        int32_t classItem;
        int16_t methodNumber;
        auto operator<=>(const Key&) const = default;
    };

    // The cache, made on the first request that may load; null before.
    static MethodCache* Instance(bool make);
    // Drops every entry (program end).
    static void Destroy();

    CachedMethod* Find(const Key& key, int32_t& index) const;
    CachedMethod* Insert(std::unique_ptr<CachedMethod> entry);
    // True when the entry was removed and freed, false when it was in use
    // and is only marked stale.
    bool DropCachedMethod(int32_t index, CachedMethod* entry);
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    CachedMethod* EntryAt(int32_t index) const { return m_entries[static_cast<size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<CachedMethod>> m_entries; // by key
    // Where the last entry found stood: a method called again and again is
    // found there again, its key compared, without the search.
    mutable int32_t m_lastFound = 0;
};

// What the parameter code reads of each field of the locals' definitions,
// in field order.
void ReadParameterDefinitions(const RecordDefinition& locals, std::vector<ParameterDefinition>& out);

// The entry of the method with a new use, or null (no cache and may not
// load; a stale entry still in use).
CachedMethod* AcquireCachedMethod(Library* library, int32_t classItem, int16_t methodNumber, bool mayLoad);
void ReleaseCachedMethod(CachedMethod* entry);
int16_t InvalidateCachedMethod(Library* library, int32_t classItem, int16_t methodNumber);
void DropCachedMethodsOf(Library* library);
