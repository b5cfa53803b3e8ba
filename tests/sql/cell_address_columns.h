// The result set through which the SQL tests and harnesses step a SELECT of
// the native module: one row a batch, each column receiving the address of
// the value cell that holds its value, with its length and indicator.
#pragma once

#include <cstdint>
#include <vector>

#include "core/values/value_cell.h"
#include "sql/modules/protocol/sql_module_protocol.h"

struct CellAddressColumns {
    explicit CellAddressColumns(int count)
        : columns(static_cast<size_t>(count)), cells(static_cast<size_t>(count)),
          lengths(static_cast<size_t>(count)), indicators(static_cast<size_t>(count)) {
        for (int k = 0; k < count; ++k) {
            columns[k].data = reinterpret_cast<uint8_t*>(&cells[k]);
            columns[k].lengths = &lengths[k];
            columns[k].indicators = &indicators[k];
            columns[k].width = sizeof(ValueCell*);
        }
        set.columnCount = static_cast<int16_t>(count);
        set.rowsPerBatch = 1;
        set.columns = columns.data();
    }
    CellAddressColumns(const CellAddressColumns&) = delete;
    CellAddressColumns& operator=(const CellAddressColumns&) = delete;

    std::vector<SqlColumn> columns;
    std::vector<ValueCell*> cells;
    std::vector<int32_t> lengths;
    std::vector<int16_t> indicators;
    SqlColumnSet set{};
};
