/*
 * Keeps methods loaded and split into lines, so that repeated calls need not read them again. One
 * shared cache holds the entries sorted by library, class item and method number.
 * AcquireCachedMethod finds or builds an entry and counts a use, which the caller must give back
 * with ReleaseCachedMethod. Invalidating an entry in use only marks it stale; it is erased at its
 * last release.
 */
#include "method/run/method_cache.h"

#include <algorithm>

#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "method/store/class_method_table.h"

namespace {

std::unique_ptr<MethodCache>& TheCache() {
    static std::unique_ptr<MethodCache> cache;
    return cache;
}

// Serials start at 1 and go up with each entry made, so a method that is dropped and built again
// is told apart from its former entry even at the same memory address.
uint64_t NextEntrySerial() {
    static uint64_t last = 0;
    return ++last;
}

// The member order here is the sort order of the entries, on which the binary search in Find
// depends.
MethodCache::Key KeyOf(const CachedMethod& entry) {
    return {entry.GetLibrary(), entry.ClassItem(), entry.MethodNumber()};
}

} // namespace

CachedMethod::CachedMethod(Library* library, int32_t classItem, int16_t methodNumber)
    : m_library(library), m_classItem(classItem), m_methodNumber(methodNumber), m_serial(NextEntrySerial()) {}

int16_t CachedMethod::LineForOffset(int32_t offset) const {
    if (offset <= 1)
        return 1;
    int16_t past = static_cast<int16_t>(m_lineCount + 1);
    if (offset > m_code.CodeLength() || m_lineCount == 0)
        return past;
    int32_t low = 1;
    int32_t high = m_lineCount;
    // No midpoint can be 0, so the first pass always runs; the search ends when a midpoint
    // repeats.
    int32_t middle = 0;
    for (;;) {
        int32_t next = (low + high) / 2;
        if (next == middle)
            break;
        middle = next;
        if (m_offsets[static_cast<size_t>(middle)] < offset)
            low = middle + 1;
        else
            high = middle;
    }
    // Low can end one past the last line, as for offset 35 in the example above, so each candidate
    // is checked against the line range first.
    for (int32_t n : {middle, low, high})
        if (n >= 1 && n <= m_lineCount && m_offsets[static_cast<size_t>(n)] == offset)
            return static_cast<int16_t>(n);
    return past;
}

void ReadParameterDefinitions(const RecordDefinition& locals, std::vector<ParameterDefinition>& out) {
    int16_t count = locals.FieldCount();
    out.resize(static_cast<size_t>(count > 0 ? count : 0));
    // Fields are numbered from 1, the vector's elements from 0.
    for (int16_t n = 1; n <= count; ++n) {
        ParameterDefinition& field = out[static_cast<size_t>(n - 1)];
        field.column6 = locals.FieldColumn6(n, field.high);
        FieldType type;
        locals.FieldType(n, type);
        field.valueType = type.valueType;
    }
}

// Reads the definitions once and then answers from the copy. The span points into this entry, so
// it is valid only while the entry is held. Missing or changed local variables give an empty span
// without marking the definitions as read.
std::span<const ParameterDefinition> CachedMethod::ParameterDefinitions() {
    RecordDefinition* locals = m_code.GetLocalVariables(false);
    if (locals == nullptr || locals->IsChanged())
        return {};
    if (!m_parameterDefinitionsRead) {
        m_parameterDefinitionsRead = true;
        ReadParameterDefinitions(*locals, m_parameterDefinitions);
    }
    return m_parameterDefinitions;
}

void CachedMethod::Build() {
    m_code.Clear();
    int16_t error = 0;
    ClassMethodTable table(m_library, m_classItem, error);
    // A failed load may leave part of the code behind, so it is cleared again; the entry is still
    // built, without lines.
    if (error != 0 || !table.LoadMethodCodeOnly(m_methodNumber, m_code))
        m_code.Clear();
    int32_t length = m_code.CodeLength();
    BlockPosition start = m_code.CodeStart();
    // The 0 in front is a filler that puts the start of line k at index k.
    std::vector<int32_t> offsets{0};
    int32_t offset = 0;
    while (length > 1 && NextLineOffset(start, length, offset) && offset != 0)
        offsets.push_back(offset);
    m_lineCount = static_cast<int16_t>(offsets.size() - 1);
    // The two extra elements are index 0 and the line after the last, so the past-the-end number
    // LineForOffset answers is a valid index too.
    m_lines.reset(new CachedCommandLine[static_cast<size_t>(m_lineCount) + 2]);
    for (int16_t k = 1; k <= m_lineCount; ++k) {
        int32_t at = offsets[static_cast<size_t>(k)];
        // Each line is given the bytes up to the end of the code, not its own length.
        m_lines[k].Load(BlockPosition::Advance(start, at), length - at);
    }
    // The closing offset belongs to the line after the last: 41 for code of length 40.
    offsets.push_back(length + 1);
    m_offsets = std::move(offsets);
}

// ---- The cache ----

MethodCache* MethodCache::Instance(bool make) {
    std::unique_ptr<MethodCache>& cache = TheCache();
    if (cache == nullptr && make)
        cache = std::make_unique<MethodCache>();
    return cache.get();
}

void MethodCache::Destroy() {
    TheCache().reset();
}

CachedMethod* MethodCache::Find(const Key& key, int32_t& index) const {
    // The last hit is only a hint: inserting or erasing can shift another entry to that index or
    // leave it past the end, so both count and key are checked.
    if (m_lastFound < Count() && KeyOf(*m_entries[static_cast<size_t>(m_lastFound)]) == key) {
        index = m_lastFound;
        return m_entries[static_cast<size_t>(index)].get();
    }
    auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), key,
                         [](const std::unique_ptr<CachedMethod>& e, const Key& k) { return KeyOf(*e) < k; });
    // On a miss the index is where the key belongs: with methods 1, 2 and 5 of one class, method 3
    // gives index 2. Insert relies on this.
    index = static_cast<int32_t>(it - m_entries.begin());
    if (it == m_entries.end() || KeyOf(**it) != key)
        return nullptr;
    m_lastFound = index;
    return it->get();
}

CachedMethod* MethodCache::Insert(std::unique_ptr<CachedMethod> entry) {
    int32_t index = 0;
    Find(KeyOf(*entry), index);
    // The pointer is taken before the move and stays good when the vector grows, since only the
    // owning pointers are moved.
    CachedMethod* inserted = entry.get();
    m_entries.insert(m_entries.begin() + index, std::move(entry));
    return inserted;
}

// The index must be the entry's current one. True means the entry has been freed and its pointer
// is dead.
bool MethodCache::DropCachedMethod(int32_t index, CachedMethod* entry) {
    if (entry->m_useCount > 0) {
        entry->m_stale = true;
        return false;
    }
    m_entries.erase(m_entries.begin() + index);
    return true;
}

CachedMethod* AcquireCachedMethod(Library* library, int32_t classItem, int16_t methodNumber, bool mayLoad) {
    MethodCache* cache = MethodCache::Instance(mayLoad);
    if (cache == nullptr)
        return nullptr;
    MethodCache::Key key{library, classItem, methodNumber};
    int32_t index = 0;
    if (CachedMethod* found = cache->Find(key, index)) {
        if (!found->IsStale()) {
            ++found->m_useCount;
            return found;
        }
        // A stale entry still in use blocks its key, even when loading is allowed, so that no key
        // has two entries.
        if (found->UseCount() > 0)
            return nullptr;
        cache->DropCachedMethod(index, found);
    }
    if (!mayLoad)
        return nullptr;
    auto entry = std::make_unique<CachedMethod>(library, classItem, methodNumber);
    if (entry == nullptr)
        FatalOutOfMemory();
    entry->Build();
    // Insert searches for the position afresh, because the index found above may no longer fit
    // after the drop and the build.
    CachedMethod* inserted = cache->Insert(std::move(entry));
    inserted->m_useCount = 1;
    return inserted;
}

void ReleaseCachedMethod(CachedMethod* entry) {
    if (entry == nullptr || entry->UseCount() == 0)
        return;
    --entry->m_useCount;
    // The index is not known here, so the erasing goes through a search by key. The caller must
    // not use the entry after its release.
    if (entry->UseCount() == 0 && entry->IsStale())
        InvalidateCachedMethod(entry->GetLibrary(), entry->ClassItem(), entry->MethodNumber());
}

int16_t InvalidateCachedMethod(Library* library, int32_t classItem, int16_t methodNumber) {
    MethodCache* cache = MethodCache::Instance(false);
    if (cache == nullptr)
        return 0;
    int32_t index = 0;
    if (CachedMethod* found = cache->Find({library, classItem, methodNumber}, index))
        cache->DropCachedMethod(index, found);
    return 0;
}

void DropCachedMethodsOf(Library* library) {
    MethodCache* cache = MethodCache::Instance(false);
    if (cache == nullptr)
        return;
    // Going backwards keeps the indexes still to be visited unchanged when an entry is erased.
    // Entries in use stay, marked stale, until their last release.
    for (int32_t i = cache->Count(); i-- > 0;) {
        CachedMethod* entry = cache->EntryAt(i);
        if (entry->GetLibrary() == library)
            cache->DropCachedMethod(i, entry);
    }
}
