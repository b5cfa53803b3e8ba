// The rows of a result delivered into the target list of a fetch (fetch
// modes 2 and 4).
//
// Each row becomes a new line behind the list's lines, column i of the row
// into column i of the line: each value converted from the module's column
// (SqlColumnToValueCell, the trim of setting 17 with it), passed through
// the session's incoming character table and, for a list whose cells are
// translated, into the stored characters, then stored as SetCellValue
// stores it. A column in error ends the row after the columns before it
// are stored, and the error ends the run.
//
// The buffered rows of a batch are delivered a run at a time: the lines of
// a run are packed once each, straight behind the list's last line
// (PackedLineAppender), with room for the run made once; a text column of
// the module whose list column holds characters goes from the module's
// bytes into the line without a value cell between, and a figure (an
// integer or a number) into a column of numbers or integers through a
// compact cell in place of a full one. A list that does not
// take lines so, a row with a column the module did not deliver, and a row
// that fails are stored cell by cell, line by line, as before; the lines
// are the same bytes either way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/lists/packed_line_appender.h"

class SqlSession;
class ValueCell;
struct SqlColumnSet;

// The session's means of delivering runs of rows into a list: the
// appender and, for each column, whether its texts go from the module's
// bytes into the line, and the room a text is translated in.
class SqlListDelivery {
public:
    SqlListDelivery();
    ~SqlListDelivery();
    SqlListDelivery(const SqlListDelivery&) = delete;
    SqlListDelivery& operator=(const SqlListDelivery&) = delete;

    PackedLineAppender appender;
    std::vector<uint8_t> directText;
    std::vector<std::vector<uint8_t>> translated;
    // For each column: whether its figures go from the module's bytes into
    // the line through a compact cell of the column (figures) in place of
    // the line cell.
    std::vector<uint8_t> directFigure;
    std::unique_ptr<ValueCell[]> figures;
    int32_t figureCount = 0;
    // For each column of a row: whether its value is in the session's line
    // cell.
    std::vector<uint8_t> inCell;
};

// Delivers count rows of the result, from the row first on (within the
// buffered batch), into the target list: 0, or the error of the row that
// failed; delivered counts the rows taken before it.
int16_t DeliverSqlListRows(SqlSession& session, int32_t first, int32_t count, int32_t& delivered);

// Delivers one row of the result into the next line of the target list,
// cell by cell: 0 or the error.
int16_t DeliverSqlListRow(SqlSession& session, int32_t row);
