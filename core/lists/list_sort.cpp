// Sorting the lines of a list by a key descriptor.
//
// The three sorts share one scheme on the line numbers 1 to count:
//   1. A quicksort with an explicit stack of 30 ranges, starting from 1 to
//      count. Only a range of more than 10 lines is partitioned; smaller
//      ones are left for step 3.
//   2. Partition of l..r: with m = (r - l) / 4 the candidates are l + m,
//      l + 2m and l + 3m; their median (by the order below) is the pivot.
//      i runs up from l while its key is below the pivot's, j down from r
//      while its key is above; lines i and j are exchanged and both step on,
//      until i passes j. The larger of l..j and i..r goes on the stack, the
//      smaller is sorted next; a small range takes the next from the stack.
//   3. One insertion pass over lines 2 to count: each line moves before the
//      run of earlier lines whose keys are greater than its own.
// Lines with equal keys end in no defined order.
//
// Every comparison counts towards the cancel poll: at every 64th, once the
// count is above 500, a shown working message advances by count / 100 and
// the count drops to count mod 100; then the idle wait may stop the sort
// with 3, leaving the lines exchanged so far where they are.
//
// Key block of SortByKeys: (key length + 4) x (line count + 2) bytes (and
// eight bytes of slack after them), an int32 array of the key offsets of
// lines 0 to count + 1 followed by the keys, line 1's key last in the block
// and each later line's one key length lower. Exchanging two lines
// exchanges their offsets; the keys stay put, and the lines themselves
// follow the offsets' order once the sort ends. Keys rewritten to compare as
// bytes are sorted as entries of their first eight bytes and offset, which
// the partition scans read in order; the offsets take the entries' order
// afterwards. Where every key segment is a plain column, each line's key is
// read from its packed entries without loading the line.
#include "core/lists/list_sort.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_attached.h"
#include "core/lists/list_keys.h"
#include "core/memory/allocation.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/packed_row_codec.h"
#include "core/text/tick_count.h"
#include "core/values/value_types.h"

namespace {

constexpr int32_t SortStackSize = 30;
// A range of more lines than this is partitioned.
constexpr int32_t InsertionRangeLines = 10;
constexpr int64_t PollEveryCompares = 64;
constexpr int64_t ProgressAboveCompares = 500;
constexpr int64_t ComparesPerProgressStep = 100;
constexpr int32_t PollIntervalTicks = 20;

int32_t g_keyBlockLimit = std::numeric_limits<int32_t>::max() - 16;

// The cancel poll of a sort, counting comparisons.
class SortPoll {
public:
    explicit SortPoll(bool pollArgument) : m_pollArgument(pollArgument) {}
    // Counts one comparison; true when the user stopped the sort.
    bool Count() {
        if (++m_count % PollEveryCompares != 0)
            return false;
        if (m_count > ProgressAboveCompares && UserDialogs().isWorkingMessageShown()) {
            UserDialogs().setWorkingMessageProgress(
                0, static_cast<int32_t>(m_count / ComparesPerProgressStep), true);
            m_count %= ComparesPerProgressStep;
        }
        return IdleWait(m_pollArgument, PollIntervalTicks);
    }

private:
    bool m_pollArgument;
    int64_t m_count = 0;
};

// The scheme above over an order, which compares the lines at two
// positions, holds one line's key (as the pivot, or as the line being
// inserted) and compares lines with it, and exchanges and moves lines.
// Answers 0, or 3 when the poll stops it.
template <typename Order> int16_t SortLines(Order& order, int32_t count, SortPoll& poll) {
    struct Range {
        int32_t first;
        int32_t last;
    };
    Range stack[SortStackSize];
    int depth = 0;
    int32_t l = 1;
    int32_t r = count;
    for (;;) {
        if (l + InsertionRangeLines - 1 < r) {
            int32_t m = (r - l) / 4;
            int32_t a = l + m;
            int32_t b = l + 2 * m;
            int32_t c = l + 3 * m;
            int x = order.Compare(a, b);
            if (poll.Count())
                return ErrorCancelled;
            if (x > 0)
                std::swap(a, b);
            int32_t pivot = a;
            x = order.Compare(c, a);
            if (poll.Count())
                return ErrorCancelled;
            if (x >= 0) {
                x = order.Compare(c, b);
                if (poll.Count())
                    return ErrorCancelled;
                pivot = x < 0 ? c : b;
            }
            order.Hold(pivot);
            int32_t i = l;
            int32_t j = r;
            do {
                for (;;) {
                    x = order.CompareWithHeld(i);
                    if (poll.Count())
                        return ErrorCancelled;
                    if (x >= 0)
                        break;
                    ++i;
                }
                for (;;) {
                    x = order.CompareWithHeld(j);
                    if (poll.Count())
                        return ErrorCancelled;
                    if (x <= 0)
                        break;
                    --j;
                }
                if (i <= j) {
                    if (i < j)
                        order.Exchange(i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            Range larger{l, j};
            Range smaller{i, r};
            if (j - l < r - i)
                std::swap(larger, smaller);
            // The stack cannot fill (the smaller part at most halves the
            // range each time); should it, the larger part is left to the
            // insertion pass, which still sorts it.
            if (depth < SortStackSize)
                stack[depth++] = larger;
            l = smaller.first;
            r = smaller.last;
            continue;
        }
        if (depth == 0)
            break;
        --depth;
        l = stack[depth].first;
        r = stack[depth].last;
    }
    for (int32_t n = 2; n <= count; ++n) {
        order.Hold(n);
        int32_t to = n;
        while (to > 1) {
            int x = order.CompareWithHeld(to - 1);
            if (poll.Count())
                return ErrorCancelled;
            if (x <= 0)
                break;
            --to;
        }
        if (to < n)
            order.Move(n, to);
    }
    return 0;
}

// Lines of the list itself, exchanged and moved with its attached lists.
class ListLines {
public:
    ListLines(ListObject& list, uint8_t* temporary) : m_list(list), m_temporary(temporary) {}
    void Exchange(int32_t first, int32_t second) {
        m_list.LoadLine(-1, false);
        m_list.ExchangeLineEntries(first, second, m_temporary);
    }
    void Move(int32_t from, int32_t to) {
        m_list.LoadLine(-1, false);
        m_list.MoveLineEntry(from, to, m_temporary);
    }

protected:
    ListObject& m_list;
    uint8_t* m_temporary;
};

// SortByKeys: the keys built once into the key block. The sort exchanges
// and moves only the offsets; the lines take the order the offsets end in
// afterwards (ArrangeLines), with one exchange per line at most.
template <typename KeyCompare> class KeyBlockOrder {
public:
    KeyBlockOrder(KeyCompare compare, uint8_t* block)
        : m_compare(compare), m_block(block), m_offsets(reinterpret_cast<int32_t*>(block)) {}
    int Compare(int32_t a, int32_t b) const { return m_compare(KeyAt(a), KeyAt(b)); }
    void Hold(int32_t n) { m_held = KeyAt(n); }
    int CompareWithHeld(int32_t n) const { return m_compare(KeyAt(n), m_held); }
    void Exchange(int32_t first, int32_t second) { std::swap(m_offsets[first], m_offsets[second]); }
    void Move(int32_t from, int32_t to) {
        int32_t moved = m_offsets[from];
        if (from > to)
            std::memmove(m_offsets + to + 1, m_offsets + to,
                         static_cast<size_t>(from - to) * sizeof(int32_t));
        else
            std::memmove(m_offsets + from, m_offsets + from + 1,
                         static_cast<size_t>(to - from) * sizeof(int32_t));
        m_offsets[to] = moved;
    }

private:
    const uint8_t* KeyAt(int32_t n) const { return m_block + m_offsets[n]; }

    KeyCompare m_compare;
    uint8_t* m_block;
    int32_t* m_offsets;
    const uint8_t* m_held = nullptr;
};

// The length of a key rewritten by OrderKeyBytes, or -1 when some segment
// does not compare as its bytes: a real number (its two zeros are equal,
// and the patterns that are no number compare as bytes), or an empty one.
int32_t OrderedKeyLength(const KeyDescriptor& descriptor) {
    int32_t total = 0;
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        if (segment.length < 1 || (!segment.binary && segment.fieldType == 3))
            return -1;
        total += segment.length;
    }
    return total;
}

// Rewrites a key's segments, one after the other into out, so that
// comparing the bytes without sign gives what KeyDescriptor::CompareKeys
// gives: characters through the ordering table, integers with the sign bit
// flipped, a descending segment with every byte inverted.
void OrderKeyBytes(const KeyDescriptor& descriptor, const uint8_t* key, uint8_t* out) {
    const uint8_t* table = descriptor.OrderingTable();
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        const uint8_t* in = key + segment.offset;
        int32_t length = segment.length;
        std::memcpy(out, in, static_cast<size_t>(length));
        if (!segment.binary) {
            int32_t first = segment.noLeadByte ? 0 : 1;
            if (segment.fieldType == 2 && table != nullptr) {
                for (int32_t i = first; i < length; ++i)
                    out[i] = table[in[i]];
            } else if ((segment.fieldType == 4 || segment.fieldType == 5) && length - first >= 4) {
                out[first] ^= 0x80;
            }
        }
        if (segment.descending)
            for (int32_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(~out[i]);
        out += length;
    }
}

// Keys rewritten by OrderKeyBytes, compared eight bytes at a time: the last
// eight read may run past the key (the key block has KeySlack bytes more),
// and the bytes past it are masked off.
constexpr int32_t KeySlack = 8;

struct OrderedBytesCompare {
    explicit OrderedBytesCompare(int32_t keyLength)
        : length(keyLength),
          lastMask(keyLength % 8 == 0 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * (keyLength % 8)))) {}
    static uint64_t Load(const uint8_t* bytes) {
        uint64_t value;
        std::memcpy(&value, bytes, 8);
        return __builtin_bswap64(value);
    }
    int operator()(const uint8_t* a, const uint8_t* b) const {
        int32_t i = 0;
        for (; i + 8 < length; i += 8) {
            uint64_t x = Load(a + i);
            uint64_t y = Load(b + i);
            if (x != y)
                return x < y ? -1 : 1;
        }
        if (i >= length)
            return 0;
        uint64_t x = Load(a + i) & lastMask;
        uint64_t y = Load(b + i) & lastMask;
        return x == y ? 0 : x < y ? -1 : 1;
    }
    int32_t length;
    uint64_t lastMask;
};

// Rewritten keys sorted with the first eight bytes of each beside its
// offset: the partition scans read the entries in order, and the key block
// is read only where two prefixes are equal. Compares exactly as
// OrderedBytesCompare, so the lines end in the same order.
struct PrefixEntry {
    uint64_t prefix; // the key's first eight bytes, big-endian, masked to the key
    int32_t offset;  // the key's offset in the key block
};

class PrefixOrder {
public:
    PrefixOrder(int32_t keyLength, const uint8_t* block, PrefixEntry* entries)
        : m_rest(std::max(keyLength - 8, 0)), m_restCompare(m_rest), m_block(block), m_entries(entries) {}
    int Compare(int32_t a, int32_t b) const { return CompareEntries(m_entries[a], m_entries[b]); }
    void Hold(int32_t n) { m_held = m_entries[n]; }
    int CompareWithHeld(int32_t n) const { return CompareEntries(m_entries[n], m_held); }
    void Exchange(int32_t first, int32_t second) { std::swap(m_entries[first], m_entries[second]); }
    void Move(int32_t from, int32_t to) {
        PrefixEntry moved = m_entries[from];
        if (from > to)
            std::memmove(m_entries + to + 1, m_entries + to,
                         static_cast<size_t>(from - to) * sizeof(PrefixEntry));
        else
            std::memmove(m_entries + from, m_entries + from + 1,
                         static_cast<size_t>(to - from) * sizeof(PrefixEntry));
        m_entries[to] = moved;
    }

private:
    int CompareEntries(const PrefixEntry& a, const PrefixEntry& b) const {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        if (m_rest == 0)
            return 0;
        return m_restCompare(m_block + a.offset + 8, m_block + b.offset + 8);
    }

    int32_t m_rest; // key bytes past the prefix
    OrderedBytesCompare m_restCompare;
    const uint8_t* m_block;
    PrefixEntry* m_entries;
    PrefixEntry m_held{};
};

struct DescriptorCompare {
    const KeyDescriptor* descriptor;
    int operator()(const uint8_t* a, const uint8_t* b) const {
        return descriptor->CompareKeys(a, b, false, false);
    }
};

// SortByComparison: keys built as lines are compared; the held key (the
// pivot's, or the line's being inserted) in a buffer of one key length.
class ComparisonOrder : public ListLines {
public:
    ComparisonOrder(ListObject& list, KeyDescriptor& descriptor, uint8_t* key, uint8_t* temporary)
        : ListLines(list, temporary), m_descriptor(descriptor), m_keys(list), m_key(key) {}
    int Compare(int32_t a, int32_t b) { return m_descriptor.CompareLines(&m_keys, a, b); }
    void Hold(int32_t n) { m_descriptor.BuildKeyForLine(&m_keys, n, m_key, false, false); }
    int CompareWithHeld(int32_t n) { return m_descriptor.CompareLineWithKey(&m_keys, n, m_key); }

private:
    KeyDescriptor& m_descriptor;
    ListLineKeys m_keys;
    uint8_t* m_key;
};

// SortLineOrder: an array of line numbers sorted by comparing their lines;
// the list does not change.
class LineNumberOrder {
public:
    LineNumberOrder(ListObject& list, KeyDescriptor& descriptor, int32_t* lines)
        : m_descriptor(descriptor), m_keys(list), m_lines(lines) {}
    int Compare(int32_t a, int32_t b) { return m_descriptor.CompareLines(&m_keys, m_lines[a], m_lines[b]); }
    void Hold(int32_t n) { m_held = m_lines[n]; }
    int CompareWithHeld(int32_t n) { return m_descriptor.CompareLines(&m_keys, m_lines[n], m_held); }
    void Exchange(int32_t first, int32_t second) { std::swap(m_lines[first], m_lines[second]); }
    void Move(int32_t from, int32_t to) {
        int32_t moved = m_lines[from];
        std::memmove(m_lines + to + 1, m_lines + to, static_cast<size_t>(from - to) * sizeof(int32_t));
        m_lines[to] = moved;
    }

private:
    KeyDescriptor& m_descriptor;
    ListLineKeys m_keys;
    int32_t* m_lines;
    int32_t m_held = 0;
};

// Memory released when the sort ends, however it ends.
class SortMemory {
public:
    SortMemory() = default;
    ~SortMemory() {
        Release(m_block);
        Release(m_temporary);
    }
    SortMemory(const SortMemory&) = delete;
    SortMemory& operator=(const SortMemory&) = delete;
    // The temporary of one line width that fixed-width lines are moved
    // through; false when it cannot be had.
    bool TakeTemporary(const ListObject& list) {
        if (list.m_lines.storageKind != 0 && list.m_lines.storageKind != 3)
            return true;
        m_temporary = static_cast<uint8_t*>(Allocate(list.m_lines.width));
        return m_temporary != nullptr;
    }
    bool TakeBlock(int64_t size) {
        if (size > std::numeric_limits<int32_t>::max() - 16)
            return false;
        m_block = static_cast<uint8_t*>(Allocate(static_cast<int32_t>(size)));
        return m_block != nullptr;
    }
    uint8_t* Block() const { return m_block; }
    uint8_t* Temporary() const { return m_temporary; }

private:
    uint8_t* m_block = nullptr;
    uint8_t* m_temporary = nullptr;
};

} // namespace

int32_t SetSortKeyBlockLimit(int32_t limit) {
    int32_t previous = g_keyBlockLimit;
    g_keyBlockLimit = limit;
    return previous;
}

int16_t ListObject::Sort(const SortFieldList* sortFields, bool pollArgument) {
    LoadLine(-1, false);
    if (m_lines.storageKind == 2)
        return ErrorFailed;
    m_lineState.changed = 1;
    if (sortFields == nullptr)
        return 0;
    KeyDescriptor descriptor;
    descriptor.BuildFromSortFields(*this, *sortFields);
    if (descriptor.SegmentCount() == 0)
        return 0;
    int16_t result = SortByKeys(descriptor, pollArgument);
    if (result == ErrorOutOfMemory)
        result = SortByComparison(descriptor, pollArgument);
    descriptor.Free();
    return result;
}

// Keys read straight from the lines' packed bytes, without loading each
// line: only where every segment is a plain column of the definition whose
// key bytes are its stored entry's own (no calculation, no other source, no
// start, no header word), and the rows are packed entries walked from the
// header (no fixed layout, no older record form, not a record's row).
bool ListObject::CanReadLineKeysDirectly(const KeyDescriptor& descriptor) const {
    if (m_legacy.active || m_packed.fixedLayout || m_record.Head().slot != nullptr ||
        (m_lines.storageKind != 0 && m_lines.storageKind != 1 && m_lines.storageKind != 3))
        return false;
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        int16_t column = segment.fieldNumber;
        if (segment.calculation != nullptr || segment.source != nullptr || segment.start != 0 || column < 1 ||
            column > m_columnState.count)
            return false;
        const ColumnDefinition& definition = m_columnState.columns[column];
        if (definition.valueType == TypeInteger2 || (definition.state & ColumnNeedsPacking))
            return false;
    }
    return true;
}

// The key of a line as BuildKeyForLine gives it, for a list that
// CanReadLineKeysDirectly: each segment the stored bytes of an entry of the
// column's own type behind a present lead byte. False (the key left
// unfinished) when some column's entry is anything else: a null, a default,
// an empty value, a run, another type, or damaged bytes; the line is then
// loaded and its key built the general way.
bool ListObject::ReadLineKeyDirectly(const KeyDescriptor& descriptor, int32_t line, uint8_t* key) {
    BlockPosition at;
    int32_t length = 0;
    LineBytes(line, at, length);
    const uint8_t* row = at.block == nullptr ? nullptr : at.Address();
    if (row == nullptr || length < 2 || row[0] + 1 > length - 1)
        return false;
    int32_t limit = length - 1;
    const uint8_t* table = descriptor.OrderingTable();
    for (int n = 0; n < descriptor.SegmentCount(); ++n) {
        const KeySegment& segment = descriptor.Segment(n);
        // The walk from column 1, over typed entries only.
        int32_t offset = row[0] + 1;
        PackedEntry entry;
        for (int32_t c = 1; c < segment.fieldNumber; ++c) {
            if (!ReadPackedEntry(row, limit, offset, entry) || IsPackedEndLead(entry.lead) ||
                IsPackedRunLead(entry.lead))
                return false;
            offset += entry.size;
        }
        if (!ReadPackedEntry(row, limit, offset, entry) || IsPackedEndLead(entry.lead) ||
            IsPackedRunLead(entry.lead) || PackedEntryFieldType(entry.lead) != segment.fieldType)
            return false;
        int kind = PackedEntryKind(entry.lead);
        if (kind != PackedKindFixed && kind != PackedKindVariable)
            return false;
        uint8_t* out = key + segment.offset;
        int32_t room = segment.length;
        int32_t lead = segment.noLeadByte ? 0 : 1;
        if (lead != 0)
            out[0] = 1;
        int32_t take = std::max<int32_t>(0, std::min(entry.dataLength, room - lead));
        std::memcpy(out + lead, row + entry.data, static_cast<size_t>(take));
        int32_t written = lead + take;
        if (written < room)
            std::memset(out + written, 0, static_cast<size_t>(room - written));
        if (written > lead) {
            if (segment.fold)
                FoldTextCase(out + lead, written - lead);
            if ((segment.fieldType == 33 || segment.fieldType == 35) && table != nullptr)
                for (int32_t i = lead; i < written; ++i)
                    out[i] = table[out[i]];
        }
    }
    return true;
}

int16_t ListObject::SortByKeys(KeyDescriptor& descriptor, bool pollArgument) {
    int32_t count = m_lines.count;
    int32_t keyLength = descriptor.KeyLength();
    int64_t size = (int64_t{keyLength} + 4) * (int64_t{count} + 2);
    SortMemory memory;
    if (size > g_keyBlockLimit || AvailableMemory() < size || !memory.TakeBlock(size + KeySlack) ||
        !memory.TakeTemporary(*this))
        return ErrorOutOfMemory;
    UnloadWithAttached();
    uint8_t* block = memory.Block();
    auto* offsets = reinterpret_cast<int32_t*>(block);
    ListLineKeys keys(*this);
    bool direct = CanReadLineKeysDirectly(descriptor);
    for (int32_t n = 1; n <= count; ++n) {
        offsets[n] = static_cast<int32_t>(size - int64_t{n} * keyLength);
        if (!direct || !ReadLineKeyDirectly(descriptor, n, block + offsets[n]))
            descriptor.BuildKeyForLine(&keys, n, block + offsets[n], false, false);
    }
    LoadLine(-1, false);
    int32_t orderedLength = OrderedKeyLength(descriptor);
    SortPoll poll(pollArgument);
    int16_t result;
    if (orderedLength >= 0 && orderedLength <= keyLength) {
        // Each key rewritten in place, through a buffer of one key.
        std::vector<uint8_t> rewritten(static_cast<size_t>(std::max<int32_t>(keyLength, 1)));
        for (int32_t n = 1; n <= count; ++n) {
            OrderKeyBytes(descriptor, block + offsets[n], rewritten.data());
            std::memcpy(block + offsets[n], rewritten.data(), static_cast<size_t>(orderedLength));
        }
        // The prefix entries of positions 0 to count + 1, when they can be
        // had; the order on the key block alone is the same, only slower.
        int64_t entriesSize = (int64_t{count} + 2) * static_cast<int64_t>(sizeof(PrefixEntry));
        auto* entries = entriesSize <= std::numeric_limits<int32_t>::max() - 16
                            ? static_cast<PrefixEntry*>(Allocate(static_cast<int32_t>(entriesSize)))
                            : nullptr;
        if (entries != nullptr) {
            uint64_t mask = orderedLength >= 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * orderedLength));
            for (int32_t n = 1; n <= count; ++n)
                entries[n] = PrefixEntry{OrderedBytesCompare::Load(block + offsets[n]) & mask, offsets[n]};
            PrefixOrder order(orderedLength, block, entries);
            result = SortLines(order, count, poll);
            for (int32_t n = 1; n <= count; ++n)
                offsets[n] = entries[n].offset;
        } else {
            KeyBlockOrder order(OrderedBytesCompare(orderedLength), block);
            result = SortLines(order, count, poll);
        }
        Release(entries);
    } else {
        KeyBlockOrder order(DescriptorCompare{&descriptor}, block);
        result = SortLines(order, count, poll);
    }
    // Lines at position n and later are in place once position n is: line
    // n's key offset names the line that belongs there, and the offset is
    // set back to position n's own when it is.
    // The list stays unloaded while its lines are exchanged.
    LoadLine(-1, false);
    uint8_t* temporary = memory.Temporary();
    auto wanted = [&](int32_t position) {
        return keyLength == 0 ? position : static_cast<int32_t>((size - offsets[position]) / keyLength);
    };
    auto done = [&](int32_t position) {
        offsets[position] = static_cast<int32_t>(size - int64_t{position} * keyLength);
    };
    for (int32_t start = 1; start <= count; ++start) {
        int32_t at = start;
        for (;;) {
            int32_t from = wanted(at);
            if (from == at)
                break;
            if (from == start) {
                done(at);
                break;
            }
            ExchangeLineEntries(at, from, temporary);
            done(at);
            at = from;
        }
    }
    LoadLine(-1, false);
    return result;
}

int16_t ListObject::SortByComparison(KeyDescriptor& descriptor, bool pollArgument) {
    SortMemory memory;
    if (!memory.TakeBlock(std::max<int32_t>(descriptor.KeyLength(), 1)) || !memory.TakeTemporary(*this))
        return ErrorOutOfMemory;
    UnloadWithAttached();
    ComparisonOrder order(*this, descriptor, memory.Block(), memory.Temporary());
    SortPoll poll(pollArgument);
    int16_t result = SortLines(order, m_lines.count, poll);
    LoadLine(-1, false);
    return result;
}

int16_t ListObject::SortLineOrder(KeyDescriptor& descriptor, int32_t* lines, bool pollArgument) {
    int32_t count = m_lines.count;
    for (int32_t n = 1; n <= count; ++n)
        lines[n] = n;
    LineNumberOrder order(*this, descriptor, lines);
    SortPoll poll(pollArgument);
    int16_t result = SortLines(order, count, poll);
    LoadLine(-1, false);
    return result;
}
