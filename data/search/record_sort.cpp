#include "data/search/record_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/host/user_dialogs.h"
#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/stored_calculation.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/file_class_selection.h"
#include "data/search/selection.h"
#include "data/search/sort_fields.h"

namespace {

SortMemoryLimits& Limits() {
    static SortMemoryLimits limits;
    return limits;
}

// Bits of a buffer offset kept in the block part of a packed address; the
// rest go in its 9-bit offset part.
constexpr int32_t ListOffsetBlockBits = 19;
constexpr int32_t ListOffsetBlockMask = (1 << ListOffsetBlockBits) - 1;

// How much a record list grows at least when it must.
constexpr int32_t SortListGrowth = 65536;
// Entries rebuilt between two turns of the pump.
constexpr int32_t SortFinishInterval = 16;
constexpr int32_t SortProgressInterval = 20;

bool IsText(int32_t valueType) {
    return valueType == TypeCharacter;
}

} // namespace

const SortMemoryLimits& CurrentSortMemoryLimits() {
    return Limits();
}

SortMemoryLimitsOverride::SortMemoryLimitsOverride(const SortMemoryLimits& limits) : m_previous(Limits()) {
    Limits() = limits;
    if (Limits().cap > SortListCap || Limits().cap <= 0)
        Limits().cap = SortListCap;
}

SortMemoryLimitsOverride::~SortMemoryLimitsOverride() {
    Limits() = m_previous;
}

int32_t SortAvailableMemory() {
    return Limits().available >= 0 ? Limits().available : AvailableMemory();
}

void PackListOffset(bool layoutFlag, int32_t offset, uint8_t out[4]) {
    PackBlockAddress(layoutFlag, 0, static_cast<int16_t>(offset >> ListOffsetBlockBits),
                     offset & ListOffsetBlockMask, out);
}

int32_t ListOffsetOf(bool layoutFlag, const uint8_t entry[4]) {
    BlockAddress address;
    UnpackBlockAddress(layoutFlag, entry, address);
    if (address.segment != 0)
        return -1;
    return (static_cast<int32_t>(address.offset) << ListOffsetBlockBits) |
           (address.block & ListOffsetBlockMask);
}

// ---------------------------------------------------------------------------
// The sort context

SortContext::SortContext(DataSession* session, const SortFieldList& fields, int16_t entrySize,
                         int16_t addressSize, OpenDataFile* link)
    : m_entrySize(entrySize), m_addressSize(addressSize), m_session(session), m_link(link) {
    StorageManager* manager = TheStorageManager();
    m_key.Init(manager != nullptr ? manager->OrderingTable() : nullptr, false);
    m_key.SetMaximumKeyLength(SortKeyLimit);
    for (int16_t n = 1; n <= fields.count; ++n) {
        const SortField& field = fields.fields[n];
        bool last = n == fields.count;
        if (field.calculation != nullptr) {
            if (m_key.AddCalculation(field.calculation, false, field.foldCase != 0, field.descending != 0,
                                     false) > 0)
                m_buffers.push_back(nullptr);
            continue;
        }
        if (field.reference.IsUnset())
            continue;
        VariableReference reference;
        reference.Init();
        reference.Assign(field.reference);
        VariableReference target;
        target.Init();
        session->DereferenceVariable(reference, target, true);
        reference.Clear();
        ListObject* buffer = nullptr;
        OpenDataFile* file = link != nullptr ? link : target.m_dataFile;
        if (!session->GetRecordBuffer(target, file, target.m_group, buffer, false, false, false) ||
            buffer == nullptr) {
            target.Clear();
            continue;
        }
        FieldType type;
        buffer->ColumnInfo(target.m_field, type, false);
        int16_t length = 0;
        if (IsText(type.valueType) && !last && (type.length == 0 || type.length > SortTextCut))
            length = SortTextCut;
        m_sources.push_back(std::make_unique<RowKeySource>(*buffer));
        if (m_key.AddField(m_sources.back().get(), target.m_field, type, length, 0, field.foldCase != 0,
                           field.descending != 0, false) > 0) {
            if (m_firstBuffer == nullptr && m_key.SegmentCount() == 1) {
                m_firstBuffer = buffer;
                m_firstGroup = target.m_group;
                m_firstField = target.m_field;
            }
            m_buffers.push_back(buffer);
        }
        target.Clear();
    }
    m_keyLength = m_key.KeyLength();
}

void SortContext::BuildKey(uint8_t* key) {
    KeySource* source = m_sources.empty() ? nullptr : m_sources.front().get();
    m_key.BuildKey(source, key, false, false);
}

bool SortContext::FindIndex(ListObject* selectedBuffer, bool sameKey, bool searchUsesIndex,
                            IndexCursor* currentIndex, int32_t recordCount, ListObject*& indexBuffer,
                            int16_t& connection, IndexCursor*& index, bool& descending) {
    if (m_key.SegmentCount() == 0)
        return false;
    if (m_firstBuffer == nullptr || m_key.Segment(0).calculation != nullptr)
        return true;
    bool walkDescending = false;
    IndexNode* node = RecordBuffer(*m_firstBuffer).FindIndexForSort(m_key, walkDescending);
    if (node == nullptr || node->cursor == nullptr)
        return true;
    int16_t reach = 0;
    if (m_firstBuffer->Record().fileClass != selectedBuffer->Record().fileClass) {
        reach = RecordBuffer(*selectedBuffer).FindConnectionTo(*m_firstBuffer);
        if (reach == 0)
            return true;
    }
    if (sameKey && (node->cursor != currentIndex || walkDescending))
        return true;
    if (searchUsesIndex && recordCount <= SortSmallClassRecords && node->cursor != currentIndex)
        return true;
    indexBuffer = m_firstBuffer;
    connection = reach;
    index = node->cursor;
    descending = walkDescending;
    return false;
}

int16_t SortContext::SizeBuffer(int64_t recordCount, MemoryBlock& list, int32_t& size, bool allocate) {
    int64_t wanted = (static_cast<int64_t>(m_keyLength) + 8) * (recordCount + 1);
    int64_t cap = Limits().cap;
    if (wanted > cap)
        wanted = cap;
    if (allocate) {
        wanted = std::min<int64_t>(wanted, SortAvailableMemory());
        if (wanted < SortListMinimum)
            wanted = SortListMinimum;
    }
    size = static_cast<int32_t>(wanted);
    if (allocate && !list.Resize(size))
        return ErrorOutOfMemory;
    return 0;
}

// ---------------------------------------------------------------------------
// The quicksort

int16_t QuickSortRecordIds(SortContext& context, uint8_t* entries, int32_t count, int32_t entrySize,
                           const SortKeyFetcher& fetch, Selection* pump) {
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
    auto swap = [&](int32_t a, int32_t b) {
        std::memcpy(held.data(), entry(a), held.size());
        std::memcpy(entry(a), entry(b), held.size());
        std::memcpy(entry(b), held.data(), held.size());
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
        std::vector<uint8_t> moving(entry(k), entry(k) + entrySize);
        while (m > 1 && compare(key(m - 1, first), pivot.data()) > 0) {
            std::memcpy(entry(m), entry(m - 1), static_cast<size_t>(entrySize));
            --m;
        }
        std::memcpy(entry(m), moving.data(), static_cast<size_t>(entrySize));
    }
    return cancelled ? ErrorCancelled : 0;
}

// ---------------------------------------------------------------------------
// Sorting a file class selection

int16_t FileClassSelection::Sort(const SortFieldList& fields) {
    ListObject* buffer = SelectedBuffer();
    if (buffer == nullptr || buffer->Slot() == nullptr)
        return NoRecordBuffer;
    auto* context = new SortContext(m_session, fields, SortEntrySize, SortAddressSize, m_link);
    if (context == nullptr)
        return ErrorOutOfMemory;
    int32_t recordCount = buffer->Slot()->m_recordCount;
    ListObject* indexBuffer = nullptr;
    int16_t connection = 0;
    IndexCursor* index = m_index;
    bool descending = false;
    if (!context->FindIndex(buffer, m_sameKey, m_searchUsesIndex, m_index, recordCount, indexBuffer,
                            connection, index, descending)) {
        if (context->m_key.SegmentCount() > 0 && indexBuffer != nullptr) {
            m_index = index;
            m_connection = connection;
            m_indexGroup = context->m_firstGroup;
            m_indexFileClass = indexBuffer->Record().fileClass;
            m_descending = descending;
        }
        delete context;
        return 1;
    }
    m_sortContext = context;
    m_keysGivenUp = 0;
    bool layout = buffer->Slot()->File()->LayoutFlag();
    int32_t keyLength = context->m_keyLength;
    int32_t keyEntry = keyLength + SortAddressSize;

    int32_t size = 0;
    int16_t result = context->SizeBuffer(recordCount, m_recordList, size, true);
    if (result == 0 && UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(MessageCollectingRecords, nullptr);

    // Collecting: front entries from 0 up, kept keys from the end down.
    int32_t front = 0;
    int32_t back = size;
    std::vector<int32_t> kept; // front offsets of the records whose keys are kept, oldest first
    int32_t collected = 0;
    auto grow = [&]() {
        int32_t limit = std::min(CurrentSortMemoryLimits().cap, SortAvailableMemory());
        if (size >= limit)
            return false;
        int64_t wanted =
            std::max<int64_t>(static_cast<int64_t>(size) * 2, static_cast<int64_t>(size) + SortListGrowth);
        int32_t newSize = static_cast<int32_t>(std::min<int64_t>(wanted, limit));
        if (!m_recordList.Resize(newSize))
            return false;
        int32_t delta = newSize - size;
        uint8_t* data = m_recordList.Data();
        std::memmove(data + back + delta, data + back, static_cast<size_t>(size - back));
        for (int32_t at : kept) {
            int32_t offset = ListOffsetOf(layout, data + at);
            PackListOffset(layout, offset + delta, data + at);
        }
        back += delta;
        size = newSize;
        return true;
    };

    int16_t code = 0;
    if (result == 0) {
        int16_t first = m_sameKey ? StepFirstFromValues : StepFirst;
        code = Step(first);
        while (code == 0) {
            if (IdleWait()) {
                code = ErrorCancelled;
                break;
            }
            ListObject* current = SelectedBuffer();
            uint8_t address[4];
            PackBlockAddress(layout, current->Record().address.segment, current->Record().address.offset,
                             current->Record().address.block, address);
            while (back - front - 8 < keyEntry && back - front - 8 >= 0 && grow()) {
            }
            if (back - front - 8 < 0 && !grow()) {
                // Keys given up, the most recent first, until the entry fits.
                while (back - front - 8 < 0 && !kept.empty()) {
                    int32_t at = kept.back();
                    kept.pop_back();
                    uint8_t* data = m_recordList.Data();
                    int32_t offset = ListOffsetOf(layout, data + at);
                    std::memcpy(data + at, data + offset, SortAddressSize);
                    back += keyEntry;
                    ++m_keysGivenUp;
                }
                if (back - front - 8 < 0) {
                    UserDialogs().messageBox(false, false, MessageBoxOk, false, MessageSortListFull, nullptr);
                    code = ErrorCancelled;
                    break;
                }
            }
            uint8_t* data = m_recordList.Data();
            if (back - front - 8 >= keyEntry) {
                back -= keyEntry;
                std::memcpy(data + back, address, SortAddressSize);
                context->BuildKey(data + back + SortAddressSize);
                PackListOffset(layout, back, data + front);
                kept.push_back(front);
            } else {
                std::memcpy(data + front, address, SortAddressSize);
            }
            front += SortEntrySize;
            ++collected;
            if (collected % SortProgressInterval == 0)
                UserDialogs().setWorkingMessageProgress(0, collected, false);
            code = Step(StepNext);
        }
        if (code == 0 || code == DataNotFound)
            code = 0;
        result = code;
    }

    if (result == 0) {
        std::memset(m_recordList.Data() + front, 0, SortEntrySize);
        if (UserDialogs().isWorkingMessageShown())
            UserDialogs().setWorkingMessageText(MessageSortingRecords, nullptr);
        SortKeyFetcher fetch = [&](int32_t, const uint8_t* entry, uint8_t* scratch) -> const uint8_t* {
            int32_t offset = ListOffsetOf(layout, entry);
            if (offset >= 0)
                return m_recordList.Data() + offset + SortAddressSize;
            RecordAddress address;
            UnpackBlockAddress(layout, entry, address);
            ListObject* current = SelectedBuffer();
            std::memset(scratch, 0, static_cast<size_t>(keyLength));
            if (current != nullptr && current->Slot() != nullptr &&
                current->Slot()->ReadRecordAt(m_session, *current, &address, true) == 0) {
                AfterLoad();
                context->BuildKey(scratch);
            }
            context->m_threshold = static_cast<int16_t>(context->m_threshold - SortReadPenalty);
            return scratch;
        };
        result = QuickSortRecordIds(*context, m_recordList.Data(), collected, SortEntrySize, fetch, this);
    }
    if (result == 0) {
        uint8_t* data = m_recordList.Data();
        for (int32_t n = 0; n < collected; ++n) {
            if (n % SortFinishInterval == 0 && n > 0 && IdleWait()) {
                result = ErrorCancelled;
                break;
            }
            uint8_t* at = data + static_cast<size_t>(n) * SortEntrySize;
            int32_t offset = ListOffsetOf(layout, at);
            if (offset >= 0)
                std::memcpy(at, data + offset, SortAddressSize);
        }
    }
    if (result == 0) {
        int32_t length = collected * SortEntrySize + SortEntrySize;
        std::memset(m_recordList.Data() + collected * SortEntrySize, 0, SortEntrySize);
        if (!m_recordList.Resize(length))
            result = ErrorOutOfMemory;
        else
            m_recordList.SetLength(length);
    }
    if (result == 0) {
        m_listed = true;
        m_recordCount = collected;
        m_listPosition = 0;
    } else {
        m_listed = false;
        m_recordCount = 0;
        m_recordList.Resize(0);
    }
    delete m_sortContext;
    m_sortContext = nullptr;
    return result;
}
