/*
 * Turns a list of sort fields into one key definition, builds the keys for a sort, decides whether
 * an index can replace sorting and sizes the memory for the list. The constructor resolves each
 * field to its record buffer and adds it as a key segment; the later methods rely on the buffers
 * and key length it gathered. Building a key reads whatever rows those buffers hold at that
 * moment, so they must be loaded first. The memory limits are one shared object that an override
 * replaces for its lifetime.
 */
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
#include "data/search/selection.h"
#include "data/search/sort_fields.h"

namespace {

SortMemoryLimits& Limits() {
    static SortMemoryLimits limits;
    return limits;
}

bool IsText(int32_t valueType) {
    return valueType == TypeCharacter;
}

} // namespace

const SortMemoryLimits& CurrentSortMemoryLimits() {
    return Limits();
}

// The limits in force are copied before they are replaced, so nested overrides restore correctly
// when destroyed in reverse order.
SortMemoryLimitsOverride::SortMemoryLimitsOverride(const SortMemoryLimits& limits) : m_previous(Limits()) {
    Limits() = limits;
    if (Limits().cap > SortListCap || Limits().cap <= 0)
        Limits().cap = SortListCap;
}

SortMemoryLimitsOverride::~SortMemoryLimitsOverride() {
    Limits() = m_previous;
}

// A negative limit means that none is set, and the real amount of free memory is asked for; 0
// counts as a limit.
int32_t SortAvailableMemory() {
    return Limits().available >= 0 ? Limits().available : AvailableMemory();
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
        // A link given to the context takes precedence over the file the reference resolved to.
        OpenDataFile* file = link != nullptr ? link : target.m_dataFile;
        if (!session->GetRecordBuffer(target, file, target.m_group, buffer, false, false, false) ||
            buffer == nullptr) {
            target.Clear();
            continue;
        }
        FieldType type;
        buffer->ColumnInfo(target.m_field, type, false);
        int16_t length = 0;
        // Long text, or text of no stated length, is cut when other fields follow it, so that it
        // can't use up the key's limited length. The last listed field passes 0 and is not cut
        // here.
        if (IsText(type.valueType) && !last && (type.length == 0 || type.length > SortTextCut))
            length = SortTextCut;
        // Held by pointer because the key keeps the source's address, which must not move when the
        // vector grows.
        m_sources.push_back(std::make_unique<RowKeySource>(*buffer));
        if (m_key.AddField(m_sources.back().get(), target.m_field, type, length, 0, field.foldCase != 0,
                           field.descending != 0, false) > 0) {
            // Remembered only when this field became the first segment, since FindIndex starts its
            // search for an index from that segment's buffer.
            if (m_firstBuffer == nullptr && m_key.SegmentCount() == 1) {
                m_firstBuffer = buffer;
                m_firstGroup = target.m_group;
                m_firstField = target.m_field;
            }
            m_buffers.push_back(buffer);
        }
        target.Clear();
    }
    // Length and byte order are taken once all segments are in; a segment added later would leave
    // both out of date.
    m_keyLength = m_key.KeyLength();
    m_order = KeyByteOrder(m_key);
    // Fields of one record buffer from their first bytes, one segment after
    // another: the key is built straight from that row.
    bool fromRow = m_key.SegmentCount() > 0 &&
                   m_buffers.size() == static_cast<size_t>(m_key.SegmentCount()) &&
                   m_key.ReadsFieldsInTurn(true);
    // One calculation or a second buffer among the segments is enough to rule out the direct way.
    for (ListObject* buffer : m_buffers)
        fromRow = fromRow && buffer != nullptr && buffer == m_buffers.front();
    m_keyRow = fromRow ? m_buffers.front() : nullptr;
}

void SortContext::BuildKey(uint8_t* key) {
    if (m_keyRow != nullptr) {
        BuildRowFieldsKey(m_key, *m_keyRow, key);
        return;
    }
    // The first source is only the starting one passed in; it is null when no field gave a source,
    // as with a key of calculations alone.
    KeySource* source = m_sources.empty() ? nullptr : m_sources.front().get();
    m_key.BuildKey(source, key, false, false);
}

bool SortContext::BuildsKeyWithoutCode() const {
    return std::none_of(m_buffers.begin(), m_buffers.end(), [](const ListObject* buffer) {
        return buffer == nullptr || buffer->HasCalculatedColumns();
    });
}

// True means that the records must be sorted in memory. False means that no sort is needed, either
// because the key has no segments, which leaves the output arguments untouched, or because an
// index gives the order and they describe it.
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
    // The sort field may belong to a connected class. Its index then serves only if the selected
    // class has a connection to it; within the same class the connection stays 0.
    if (m_firstBuffer->Record().fileClass != selectedBuffer->Record().fileClass) {
        reach = RecordBuffer(*selectedBuffer).FindConnectionTo(*m_firstBuffer);
        if (reach == 0)
            return true;
    }
    // A same-key selection is tied to its current index, so another index or a backward walk can't
    // replace the sort.
    if (sameKey && (node->cursor != currentIndex || walkDescending))
        return true;
    // For a small class, the index that narrows the search is kept and the few records are sorted,
    // rather than giving it up for one that only orders.
    if (searchUsesIndex && recordCount <= SortSmallClassRecords && node->cursor != currentIndex)
        return true;
    indexBuffer = m_firstBuffer;
    connection = reach;
    index = node->cursor;
    descending = walkDescending;
    return false;
}

int16_t SortContext::SizeBuffer(int64_t recordCount, MemoryBlock& list, int32_t& size, bool allocate) {
    // Room for one entry more than there are records, worked out in 64 bits so that large counts
    // don't overflow before the cap: a key of 20 bytes and 99 records ask for 28 * 100 = 2800.
    int64_t wanted = (static_cast<int64_t>(m_keyLength) + 8) * (recordCount + 1);
    int64_t cap = Limits().cap;
    if (wanted > cap)
        wanted = cap;
    if (allocate) {
        wanted = std::min<int64_t>(wanted, SortAvailableMemory());
        // The minimum is applied last and so wins over both the cap and the memory available.
        // Without allocating, the size is only an estimate under the cap and the list is left
        // alone.
        if (wanted < SortListMinimum)
            wanted = SortListMinimum;
    }
    size = static_cast<int32_t>(wanted);
    if (allocate && !list.Resize(size))
        return ErrorOutOfMemory;
    return 0;
}
