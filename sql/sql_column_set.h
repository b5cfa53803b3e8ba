// Column sets: the records through which the program and an SQL access
// module exchange column values, one SqlColumn per column and shared areas
// for every row of a batch.
//
// A set's column array carries its 32-bit element count in the 4 bytes
// before the first column; the three row areas (lengths, indicators, long
// lengths) hold every column's rows, column i at i x rows per batch, and
// each column points into them. The columns of a bind set also take the
// names of their variables from the set's name pool and their data buffers
// from its value pool, chained records that the set frees with itself.
#pragma once

#include <cstdint>

#include "sql/modules/protocol/sql_module_protocol.h"

// The most columns a set may have.
constexpr int16_t SqlColumnSetLimit = 400;

// A set made and owned by the program.
class SqlColumnSetStore {
public:
    SqlColumnSetStore() = default;
    ~SqlColumnSetStore() { Clear(); }
    SqlColumnSetStore(const SqlColumnSetStore&) = delete;
    SqlColumnSetStore& operator=(const SqlColumnSetStore&) = delete;

    // Allocates the zeroed column array and the three row areas of the
    // columns (1 to 400) and rows (at least 1), points every column into
    // them and gives the set the supplier of long bind values: 0, or 1109
    // with the set left empty when memory is short or the shape is outside
    // those bounds.
    int16_t Make(int16_t columns, int16_t rowsPerBatch, SqlLongBindSupplier supplier);
    // Frees the value and name pools, the column array and the areas.
    void Clear();

    SqlColumnSet& Set() { return m_set; }
    const SqlColumnSet& Set() const { return m_set; }
    // Column i (0-based) of the array.
    SqlColumn& Column(int32_t index) { return m_set.columns[index]; }
    // The element count stored before the array; 0 without one.
    int32_t StoredColumnCount() const;

    // A zeroed block of the size from the name pool (kept until Clear).
    char* NameFromPool(int32_t size);
    // The value pool record at the position (0-based), made with the size
    // when the pool has fewer records: null without memory.
    uint8_t* ValueFromPool(int32_t position, int32_t size);

private:
    SqlColumnSet m_set{};
};

// Every field of the column zeroed.
void ClearSqlColumn(SqlColumn& column);
// Whether the column was not delivered for the row (its indicator is -2).
inline bool IsSqlColumnSkipped(const SqlColumn& column, int32_t row) {
    return column.indicators != nullptr && column.indicators[row] == -2;
}
