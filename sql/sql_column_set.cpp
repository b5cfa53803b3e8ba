/*
 * Allocates and frees the memory behind a column set: the column array with its hidden count,
 * three row areas and two chains of pool records. Make builds the set and Clear takes it down; the
 * pools grow in between as columns are described and given values. All pointers handed out stay
 * owned by the set and end with Clear, which Make also calls first.
 */
#include "sql/sql_column_set.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core_errors.h"

namespace {

// One record of a pool: the next record, then the bytes.
struct PoolRecord {
    PoolRecord* next;
    int64_t size;
};

// The room before the column array; its last 4 bytes hold the count.
constexpr size_t ArrayPrefix = 8;

uint8_t* PoolBytes(PoolRecord* record) {
    return reinterpret_cast<uint8_t*>(record + 1);
}

// One zero byte beyond the size is allocated, so text that fills the block still ends in a zero. A
// size of 0 is allowed, a negative one gives null.
PoolRecord* NewPoolRecord(int32_t size) {
    if (size < 0)
        return nullptr;
    void* memory = std::calloc(1, sizeof(PoolRecord) + static_cast<size_t>(size) + 1);
    if (memory == nullptr)
        return nullptr;
    auto* record = static_cast<PoolRecord*>(memory);
    record->size = size;
    return record;
}

void FreeChain(void* head) {
    for (auto* record = static_cast<PoolRecord*>(head); record != nullptr;) {
        PoolRecord* next = record->next;
        std::free(record);
        record = next;
    }
}

} // namespace

int16_t SqlColumnSetStore::Make(int16_t columns, int16_t rowsPerBatch, SqlLongBindSupplier supplier) {
    // Clearing before the bounds are checked means that a refused shape also leaves an empty set.
    Clear();
    if (columns < 1 || columns > SqlColumnSetLimit || rowsPerBatch < 1)
        return static_cast<int16_t>(ErrorOutOfMemory);
    size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rowsPerBatch);
    auto* array = static_cast<uint8_t*>(std::calloc(1, ArrayPrefix + columns * sizeof(SqlColumn)));
    auto* lengths = static_cast<int32_t*>(std::calloc(cells, sizeof(int32_t)));
    auto* indicators = static_cast<int16_t*>(std::calloc(cells, sizeof(int16_t)));
    auto* longLengths = static_cast<int32_t*>(std::calloc(cells, sizeof(int32_t)));
    // All four results are tested together; free takes null, so whichever succeeded are released.
    if (array == nullptr || lengths == nullptr || indicators == nullptr || longLengths == nullptr) {
        std::free(array);
        std::free(lengths);
        std::free(indicators);
        std::free(longLengths);
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    int32_t count = columns;
    std::memcpy(array + ArrayPrefix - sizeof count, &count, sizeof count);
    m_set.columnCount = columns;
    m_set.rowsPerBatch = rowsPerBatch;
    m_set.supplier = supplier;
    m_set.columns = reinterpret_cast<SqlColumn*>(array + ArrayPrefix);
    m_set.lengthArea = lengths;
    m_set.indicatorArea = indicators;
    m_set.longLengthArea = longLengths;
    for (int32_t i = 0; i < columns; ++i) {
        SqlColumn& column = m_set.columns[i];
        // With 10 rows per batch, column 2 starts at element 20 of each area and owns elements 20
        // to 29.
        size_t first = static_cast<size_t>(i) * static_cast<size_t>(rowsPerBatch);
        column.lengths = lengths + first;
        column.indicators = indicators + first;
        column.longLengths = longLengths + first;
    }
    return 0;
}

void SqlColumnSetStore::Clear() {
    FreeChain(m_set.valuePoolHead);
    FreeChain(m_set.namePoolHead);
    // The block was allocated 8 bytes before the first column, so that address has to be freed,
    // not the array's.
    if (m_set.columns != nullptr)
        std::free(reinterpret_cast<uint8_t*>(m_set.columns) - ArrayPrefix);
    std::free(m_set.lengthArea);
    std::free(m_set.indicatorArea);
    std::free(m_set.longLengthArea);
    // The reset nulls the pointers and pool counters, which makes a further Clear harmless.
    m_set = SqlColumnSet{};
}

int32_t SqlColumnSetStore::StoredColumnCount() const {
    if (m_set.columns == nullptr)
        return 0;
    int32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(m_set.columns) - sizeof count, sizeof count);
    return count;
}

char* SqlColumnSetStore::NameFromPool(int32_t size) {
    PoolRecord* record = NewPoolRecord(size);
    if (record == nullptr)
        return nullptr;
    record->next = static_cast<PoolRecord*>(m_set.namePoolHead);
    m_set.namePoolHead = record;
    return reinterpret_cast<char*>(PoolBytes(record));
}

// Records are appended at the tail, so a position keeps its record until Clear. With two records,
// positions 0 and 1 return existing blocks, 2 appends one, and 3 gives null because it would leave
// a gap.
uint8_t* SqlColumnSetStore::ValueFromPool(int32_t position, int32_t size) {
    auto* record = static_cast<PoolRecord*>(m_set.valuePoolHead);
    for (int32_t i = 0; record != nullptr && i < position; ++i)
        record = record->next;
    if (record != nullptr)
        return PoolBytes(record);
    if (position != m_set.valuePoolCount)
        return nullptr;
    record = NewPoolRecord(size);
    if (record == nullptr)
        return nullptr;
    if (m_set.valuePoolTail != nullptr)
        static_cast<PoolRecord*>(m_set.valuePoolTail)->next = record;
    else
        m_set.valuePoolHead = record;
    m_set.valuePoolTail = record;
    ++m_set.valuePoolCount;
    return PoolBytes(record);
}

// This also drops the column's pointers into the row areas and pools; the memory itself stays with
// the set.
void ClearSqlColumn(SqlColumn& column) {
    std::memset(&column, 0, sizeof column);
}
