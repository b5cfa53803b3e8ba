// SYLK, the Symbolic Link format (format type 2): one record is a row, one
// column a cell. One record a line, its fields joined by ";", each line
// ended by CR LF:
//
//   ID;P05                         identification
//   B;Ydddddddddd;Xn               bounds: the row count in ten digits
//                                  (only on the output file, filled in at
//                                  the end) and the column count
//   C;Yr;X1;Kv                     the first cell of row r
//   C;Xc;Kv                        the other cells
//   E                              the end
//
// A value is a number's (or an integer's) text, or any other value's text
// in double quotes with its semicolons doubled; a null is an empty text.
// Control characters other than the tab are written as spaces. Reading places each cell by its X (a cell
// without X follows the one before it) and starts a row at each new Y, so
// that the files of programs that leave out empty cells keep their columns;
// a cell the row has not is an empty value. A date column takes an integer
// as the day number plus 366.
#pragma once

#include <string>
#include <vector>

#include "output/import_export_format.h"

class SylkFormat : public ImportExportFormat {
public:
    SylkFormat();

    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

private:
    int16_t WriteRecord(const std::string& line);
    int16_t WriteBounds();
    // Reads the cells of the next row: 0, 22 at the end, or an error.
    int16_t ReadRow();

    int32_t m_boundsPosition = -1;
    int32_t m_rowCount = 0;
    int32_t m_columnPosition = 0;
    int32_t m_columnCount = 0;

    MemoryBlock m_line;
    // The row read: its cells by column (1-based), quoted or not.
    struct Cell {
        bool present = false;
        bool quoted = false;
        std::string text;
    };
    std::vector<Cell> m_cells;
    bool m_rowRead = false;
    bool m_endOfData = false;
    // A cell line read ahead that begins the next row.
    std::string m_pending;
    bool m_hasPending = false;
    int32_t m_pendingY = 0;
    int32_t m_rowY = 0;
};
