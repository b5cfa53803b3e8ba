// One value per line (format type 7): each value of a record is a line of
// its own, ended by CR LF, so that a record is as many lines as there are
// columns.
//
// A null value is the null text. A text that reads as the null text, or
// that begins and ends with the same quote (double or single), is written
// in double quotes, since the reader takes a pair of enclosing quotes away:
// so every text reads back as it was. Control characters other than the tab
// are written as spaces.
#pragma once

#include "output/import_export_format.h"

class LineFormat : public ImportExportFormat {
public:
    LineFormat();

    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

private:
    // The next line into m_line, without its enclosing quotes: 0, 22 at the
    // end of the input, or the channel's error.
    int16_t ReadLine(bool& quoted);

    MemoryBlock m_line;
    MemoryBlock m_piece;
    bool m_endOfData = false;
};
