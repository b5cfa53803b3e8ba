// Sorting the records of a selection in memory.
//
// When no index gives the order a selection is asked for, the selection is
// stepped once through its index, collecting each accepted record's address
// and, while room lasts, its sort key; the entries are sorted by key and the
// sorted addresses become the selection's record list.
//
// Record list while collecting: one memory block with two regions that grow
// towards each other. From the front one 4-byte entry per record in the
// order collected; from the back, for records whose key is kept, the
// record's packed address (4 bytes) followed by its key. A front entry is
// the record's packed address, or, when its key is kept, a packed address
// whose segment is 0 and whose block (19 bits) and offset (9 bits) parts
// hold the buffer offset of that record's address in the back region. Those
// 28 bits are why the list never grows past SortListCap bytes. After the
// sort the list holds only packed record addresses and a zero word.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/rows/key_descriptor.h"
#include "data/records/index_cursor.h"
#include "data/search/selection.h"

class DataSession;
class IndexCursor;
class FileClassEntry;
class ListObject;
class MemoryBlock;
class OpenDataFile;
class Selection;
struct ItemAddress;
struct SortFieldList;

// A text sort field is cut to this many characters unless it is the last.
constexpr int32_t SortTextCut = 120;
constexpr int16_t SortKeyLimit = 500;
constexpr int32_t SortKeyBufferSize = 512;
// A search that drives an index keeps it for a sort only up to this many
// records; a bigger file class is walked in the sort field's index.
constexpr int32_t SortSmallClassRecords = 5000;
// The most a list may take: the largest buffer offset a front entry holds.
constexpr int32_t SortListCap = int32_t{1} << 28;
constexpr int32_t SortListMinimum = 1000;
constexpr int32_t SortEntrySize = 4;
constexpr int32_t SortAddressSize = 4;
// Comparisons between progress reports, and what a key read from the file
// takes off that count.
constexpr int16_t SortProgressThreshold = 500;
constexpr int16_t SortReadPenalty = 4;
constexpr int SortRangeStack = 29;
constexpr int32_t SortSmallRange = 10;

// The memory figures a sort sizes its list by; tests set smaller ones.
struct SortMemoryLimits {
    int32_t available = -1; // bytes a sort may take; -1: what AvailableMemory answers
    int32_t cap = SortListCap;
};
const SortMemoryLimits& CurrentSortMemoryLimits();
class SortMemoryLimitsOverride {
public:
    explicit SortMemoryLimitsOverride(const SortMemoryLimits& limits);
    ~SortMemoryLimitsOverride();
    SortMemoryLimitsOverride(const SortMemoryLimitsOverride&) = delete;
    SortMemoryLimitsOverride& operator=(const SortMemoryLimitsOverride&) = delete;

private:
    SortMemoryLimits m_previous;
};
// The bytes a sort may take now.
int32_t SortAvailableMemory();

// Bits of a buffer offset kept in the block part of a packed address; the
// rest go in its 9-bit offset part.
constexpr int32_t ListOffsetBlockBits = 19;
constexpr int32_t ListOffsetBlockMask = (1 << ListOffsetBlockBits) - 1;

// Where a front entry points: the encoding of a buffer offset as a packed
// address with segment 0.
inline void PackListOffset(bool layoutFlag, int32_t offset, uint8_t out[4]) {
    PackBlockAddress(layoutFlag, 0, static_cast<int16_t>(offset >> ListOffsetBlockBits),
                     offset & ListOffsetBlockMask, out);
}
// The buffer offset of a front entry, or -1 when it is a record's address.
// Made inline: a sort's every key fetch asks it.
inline int32_t ListOffsetOf(bool layoutFlag, const uint8_t entry[4]) {
    BlockAddress address;
    UnpackBlockAddress(layoutFlag, entry, address);
    if (address.segment != 0)
        return -1;
    return (static_cast<int32_t>(address.offset) << ListOffsetBlockBits) |
           (address.block & ListOffsetBlockMask);
}

class SortContext {
public:
    ZERVA_ALLOCATED_CLASS

    // One key segment per sort field: calculations, or fields of the record
    // buffers that the link reaches.
    SortContext(DataSession* session, const SortFieldList& fields, int16_t entrySize, int16_t addressSize,
                OpenDataFile* link);
    SortContext(const SortContext&) = delete;
    SortContext& operator=(const SortContext&) = delete;

    // False when an index of the class gives the order (the outputs are then
    // set), true when a sort is needed. The selection's class, its search
    // index (when the search drives it) and its record count decide.
    bool FindIndex(ListObject* selectedBuffer, bool sameKey, bool searchUsesIndex, IndexCursor* currentIndex,
                   int32_t recordCount, ListObject*& indexBuffer, int16_t& connection, IndexCursor*& index,
                   bool& descending);
    // The list size for the records: key length + 8 bytes per record, times
    // count + 1, cut at the cap; with allocate also at the memory available
    // and never below 1000 bytes. 0 or 1109.
    int16_t SizeBuffer(int64_t recordCount, MemoryBlock& list, int32_t& size, bool allocate);

    // Releases the key descriptor's segments (the context itself is then
    // deleted).
    void Free() { m_key.Free(); }
    // The key of the current records into key.
    void BuildKey(uint8_t* key);
    // Whether building a key runs no code: every segment reads a field of
    // a buffer without calculated columns.
    bool BuildsKeyWithoutCode() const;
    // The order of two keys: straight from their bytes where the key's
    // segments allow it, which gives what CompareKeys gives.
    int Compare(const uint8_t* a, const uint8_t* b) const {
        return m_order.Serves() ? m_order.Compare(a, b) : m_key.CompareKeys(a, b, false, false);
    }

    KeyDescriptor m_key;
    KeyByteOrder m_order{KeyDescriptor()};
    int16_t m_keyLength = 0;
    int16_t m_entrySize;
    int16_t m_addressSize;
    int16_t m_comparisons = 0;
    int16_t m_threshold = SortProgressThreshold;
    DataSession* m_session;
    OpenDataFile* m_link;
    // The record buffer of each field segment (null for calculations).
    std::vector<ListObject*> m_buffers;
    std::vector<std::unique_ptr<KeySource>> m_sources;
    // The first field's reference, class and field number.
    int32_t m_firstGroup = 0;
    int16_t m_firstField = 0;
    ListObject* m_firstBuffer = nullptr;
    // The buffer every segment reads a field of from its first byte, the
    // segments following one another over the key; null for any other key.
    ListObject* m_keyRow = nullptr;
};

// Sorts count entries of entrySize bytes by their keys: median-of-three
// quicksort with a stack of 29 ranges, ranges of at most 10 entries left
// to one insertion pass. 0, or 3 when the user broke off. fetch(n, entry,
// scratch) gives the key of entry n (1-based) into scratch (or in place)
// and answers where it is; it is called once for each key a comparison
// needs. Everything a comparison calls is made inline in the sort
// (flatten), the compare of the key's bytes among it.
template <typename Fetch>
[[gnu::flatten]] int16_t QuickSortRecordIds(SortContext& context, uint8_t* entries, int32_t count,
                                            int32_t entrySize, Fetch& fetch, Selection* pump) {
    if (count < 2)
        return 0;
    context.m_comparisons = 0;
    context.m_threshold = SortProgressThreshold;
    std::vector<uint8_t> pivot(SortKeyBufferSize);
    std::vector<uint8_t> first(SortKeyBufferSize);
    std::vector<uint8_t> second(SortKeyBufferSize);
    std::vector<uint8_t> keys[3] = {std::vector<uint8_t>(SortKeyBufferSize),
                                    std::vector<uint8_t>(SortKeyBufferSize),
                                    std::vector<uint8_t>(SortKeyBufferSize)};
    std::vector<uint8_t> held(static_cast<size_t>(entrySize));
    size_t keyLength = static_cast<size_t>(context.m_keyLength);
    bool cancelled = false;
    int32_t sinceTurn = 0;
    auto entry = [&](int32_t n) {
        return entries + static_cast<size_t>(n - 1) * static_cast<size_t>(entrySize);
    };
    auto key = [&](int32_t n, std::vector<uint8_t>& scratch) { return fetch(n, entry(n), scratch.data()); };
    auto compare = [&](const uint8_t* a, const uint8_t* b) {
        ++context.m_comparisons;
        if (++sinceTurn >= 16) {
            sinceTurn = 0;
            if (pump != nullptr && pump->IdleWait())
                cancelled = true;
        }
        if (context.m_comparisons > context.m_threshold) {
            UserDialogs().setWorkingMessageProgress(0, count / 100, false);
            context.m_threshold = SortProgressThreshold;
            context.m_comparisons = static_cast<int16_t>(context.m_comparisons % 100);
        }
        return context.Compare(a, b);
    };
    // Entries of one or two words (a record's address; a row's key offset
    // and its record) move as words of a fixed size, others by their bytes.
    auto swap = [&](int32_t a, int32_t b) {
        uint8_t* x = entry(a);
        uint8_t* y = entry(b);
        if (entrySize == SortEntrySize) {
            uint32_t p, q;
            std::memcpy(&p, x, sizeof p);
            std::memcpy(&q, y, sizeof q);
            std::memcpy(x, &q, sizeof q);
            std::memcpy(y, &p, sizeof p);
        } else if (entrySize == 2 * SortEntrySize) {
            uint64_t p, q;
            std::memcpy(&p, x, sizeof p);
            std::memcpy(&q, y, sizeof q);
            std::memcpy(x, &q, sizeof q);
            std::memcpy(y, &p, sizeof p);
        } else {
            std::memcpy(held.data(), x, held.size());
            std::memcpy(x, y, held.size());
            std::memcpy(y, held.data(), held.size());
        }
    };
    // Entry to entry, or to and from the held entry.
    auto move = [&](uint8_t* to, const uint8_t* from) {
        if (entrySize == SortEntrySize)
            std::memcpy(to, from, SortEntrySize);
        else if (entrySize == 2 * SortEntrySize)
            std::memcpy(to, from, 2 * SortEntrySize);
        else
            std::memcpy(to, from, static_cast<size_t>(entrySize));
    };

    std::pair<int32_t, int32_t> stack[SortRangeStack];
    int depth = 0;
    int32_t low = 1;
    int32_t high = count;
    for (;;) {
        if (cancelled)
            return ErrorCancelled;
        if (low + SortSmallRange - 1 >= high) {
            if (depth == 0)
                break;
            --depth;
            low = stack[depth].first;
            high = stack[depth].second;
            continue;
        }
        int32_t q = (high - low) / 4;
        int32_t at[3] = {low + q, low + 2 * q, low + 3 * q};
        for (int k = 0; k < 3; ++k)
            std::memcpy(keys[k].data(), key(at[k], keys[k]), keyLength);
        const uint8_t* a = keys[0].data();
        const uint8_t* b = keys[1].data();
        const uint8_t* c = keys[2].data();
        const uint8_t* median = nullptr;
        if (compare(a, b) < 0)
            median = compare(b, c) < 0 ? b : (compare(a, c) < 0 ? c : a);
        else
            median = compare(a, c) < 0 ? a : (compare(b, c) < 0 ? c : b);
        std::memcpy(pivot.data(), median, keyLength);

        int32_t i = low;
        int32_t j = high;
        do {
            while (!cancelled && compare(key(i, first), pivot.data()) < 0)
                ++i;
            while (!cancelled && compare(key(j, second), pivot.data()) > 0)
                --j;
            if (j >= i) {
                if (i != j)
                    swap(i, j);
                ++i;
                --j;
            }
        } while (j >= i && !cancelled);
        if (cancelled)
            return ErrorCancelled;
        // The larger part waits; the smaller is sorted next.
        bool leftLarger = j - low >= high - i;
        if (depth < SortRangeStack) {
            stack[depth++] = leftLarger ? std::make_pair(low, j) : std::make_pair(i, high);
            if (leftLarger)
                low = i;
            else
                high = j;
        } else {
            // Never reached for counts below 2^29: the smaller part first
            // keeps the stack within log2 of the count.
            high = j;
        }
    }

    // The final pass puts the short ranges in order.
    for (int32_t k = 2; k <= count; ++k) {
        if (cancelled)
            return ErrorCancelled;
        std::memcpy(pivot.data(), key(k, pivot), keyLength);
        int32_t m = k;
        if (compare(key(m - 1, first), pivot.data()) <= 0)
            continue;
        move(held.data(), entry(k));
        while (m > 1 && compare(key(m - 1, first), pivot.data()) > 0) {
            move(entry(m), entry(m - 1));
            --m;
        }
        move(entry(m), held.data());
    }
    return cancelled ? ErrorCancelled : 0;
}

