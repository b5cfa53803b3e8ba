// The conversion of column values between column sets and value cells.
//
// Fetching: the value of a column at one row of a batch becomes a cell by
// the column's module type code (the layout of its data). A value whose
// long-length entry is above 0 is long and comes in pieces: by request 29,
// piece by piece into a buffer of the program's (or from the long-bind
// supplier when one is given), or by request 32, in which the module hands
// the pieces to a receiver of the program; the connection asks the module
// once which of the two it takes (request 31). Whatever the module wrote
// into the set is read within the column's buffers: a length is held to
// the row's width, a delivered piece to its buffer.
//
// Binding: a bind column is described from its variable's type and the
// connection's type table (its module code, width and name), and each
// execution stores the variable's value into the column's data, or marks
// it long when the table says it travels in pieces.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "sql/modules/protocol/sql_module_protocol.h"

class SqlColumnSetStore;
class SqlSession;
class SqlTypeTable;
class VariableReference;

// A bind variable's type is binary and the type table gives it neither a
// maximum length nor -1.
constexpr int16_t ErrorSqlBindLengthMissing = 8909;
// A bind value is larger than its column's width.
constexpr int16_t ErrorSqlBindTooLarge = 8910;

// The type of the variable or field that receives a fetched value.
struct SqlValueTarget {
    int32_t type = 21;
    uint8_t subtype = 255;
};

// The value type of a long value of the module type code when neither the
// target nor the column says (25, 26, 22, 28, 23 or 21).
int32_t SqlLongValueType(int16_t moduleType);

// The value of the column at the row (within the set's rows per batch)
// into the cell: nothing for a column not delivered, a null or an empty
// value of the target's type (the column's without a target), the row's
// data by its module code, or a long value gathered piece by piece. The column number (1-based) goes to the
// module with each piece; with a supplier the pieces come from it in place
// of request 29. 0, or 1109 when the long value does not fit in memory.
int16_t SqlColumnToValueCell(SqlColumn& column, ValueCell& cell, const SqlValueTarget* target,
                             SqlSession& session, int32_t row, bool trim, int16_t columnNumber,
                             SqlLongBindSupplier supplier);

// The figure of a figure code (integers of 8, 16 and 32 bits, floats,
// doubles and numbers) from a row's data into the cell, as a fetched value
// of the code is taken: integers as integers, the others as numbers of the
// column's places (floating beyond 24). The size of the code's data, or 0
// (the cell untouched) for a code that holds no figure.
inline int32_t StoreSqlFigure(int16_t code, const uint8_t* data, int16_t decimals, ValueCell& cell) {
    const uint8_t places =
        decimals >= 0 && decimals <= SubtypeFloating ? static_cast<uint8_t>(decimals) : SubtypeFloating;
    switch (code) {
    case SqlTypeInt16: {
        int16_t n;
        std::memcpy(&n, data, sizeof n);
        cell.SetInteger(n);
        return 2;
    }
    case SqlTypeInt32: {
        int32_t n;
        std::memcpy(&n, data, sizeof n);
        cell.SetInteger(n);
        return 4;
    }
    case SqlTypeUnsignedByte:
        cell.SetInteger(data[0]);
        return 1;
    case SqlTypeSignedByte:
        cell.SetInteger(static_cast<int8_t>(data[0]));
        return 1;
    case SqlTypeFloat: {
        float n;
        std::memcpy(&n, data, sizeof n);
        cell.SetNumber(n, places);
        return 4;
    }
    case SqlTypeDouble:
    case SqlTypeNumber: {
        double n;
        std::memcpy(&n, data, sizeof n);
        cell.SetNumber(n, places);
        return 8;
    }
    default:
        return 0;
    }
}

// The size of the data of a figure code, 0 for any other code.
inline int32_t SqlFigureSize(int16_t code) {
    switch (code) {
    case SqlTypeUnsignedByte:
    case SqlTypeSignedByte:
        return 1;
    case SqlTypeInt16:
        return 2;
    case SqlTypeInt32:
    case SqlTypeFloat:
        return 4;
    case SqlTypeDouble:
    case SqlTypeNumber:
        return 8;
    default:
        return 0;
    }
}

// The value of a column of a figure code at the row, as
// SqlColumnToValueCell gives it without a target, when it is an ordinary
// value: true with the figure in the cell; false, the cell untouched, for
// a null, a column not delivered, a long or empty value, or another code.
inline bool SqlColumnFigure(const SqlColumn& column, int32_t row, ValueCell& cell) {
    const int32_t size = SqlFigureSize(column.moduleType);
    if (size == 0 || column.data == nullptr || column.width < size || column.lengths == nullptr ||
        column.lengths[row] == 0)
        return false;
    const int16_t indicator = column.indicators != nullptr ? column.indicators[row] : 0;
    if (indicator == -1 || indicator == -2 || (column.longLengths != nullptr && column.longLengths[row] >= 1))
        return false;
    return StoreSqlFigure(column.moduleType,
                          column.data + static_cast<size_t>(row) * static_cast<size_t>(column.width),
                          column.decimals, cell) != 0;
}

// The receiver of request 32: appends the bytes to the value being
// gathered; with final the value is complete. 0, or -1 when no value is
// being gathered or the piece is bad.
int16_t SqlReceiveLongPiece(const void* bytes, int32_t length, int32_t final);

// The supplier of long bind values (a bind set's callback): the next piece
// of the column's bind variable, at most the length asked, into the buffer,
// its count into the length; 0 once the whole value went or when the
// current session has no such bind variable. A piece shorter than asked
// is the last: the column is marked all sent and its counts start again.
// 0, or 1109 when the value cannot be read.
int16_t SqlSupplyLongBindValue(void* buffer, int32_t* length, SqlColumn* column);

// A bind variable as DescribeSqlBind reads it: its field's type and
// subtype, its declared length and its name with the file-class prefix.
struct SqlBindVariable {
    int32_t type = 21;
    uint8_t subtype = 0;
    int32_t declaredLength = 0;
    std::string name;
};

// The bind variable of a reference: its field's type in the current data
// session and its name with the file-class prefix.
SqlBindVariable SqlBindVariableOf(VariableReference& reference);

// Describes the column of bind variable bindNumber: value type, type table
// index and module code, decimals and numeric class, width and name (kept
// in the set's name pool). 0, 8909, or 1109 without memory.
int16_t DescribeSqlBind(SqlColumn& column, const SqlBindVariable& variable, const SqlTypeTable& table,
                        int16_t bindNumber, SqlColumnSetStore& set);

// Stores the value into the described column, its data taken from the
// value pool record at the position (made on first use). 0, 8910, or 1109
// without memory.
int16_t StoreSqlBindValue(SqlColumnSetStore& set, SqlColumn& column, ValueCell& value,
                          const SqlTypeTable& table, int32_t poolPosition);

// Converts the cell by the module code into the buffer, at most size bytes
// of value (the buffer has 4 more): 0 with size the byte count, a zero byte
// behind the value and the long-length entry 0; 8910 when the value does
// not fit. Code 15 leaves the first 2 bytes to the module. A date with a
// type text is written in that format.
int16_t ConvertToSqlModuleValue(ValueCell& cell, uint8_t* buffer, int32_t& size, int32_t& longLength,
                                int16_t moduleType, int16_t decimals, const std::string& dateFormat);
