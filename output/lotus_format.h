// Lotus worksheets (format type 4): one record is a row, one column a cell.
// Only the output file, the port and the input file carry it; a worksheet
// holds at most 32,000 rows.
//
// The file is a run of records, each a 16-bit type, a 16-bit body length
// and the body (numbers little-endian):
//
//   TYPE  LENGTH  BODY
//   0     2       04 04: the beginning of the file
//   14    13      format 0xFF, column, row (16-bit, from 0), an IEEE double
//   15    5 + n   format 0xFF, column, row, the label: an apostrophe, the
//                 text and a zero byte, n at most 242
//   1     0       the end of the file
//
// Reading also takes integer cells (13: a 16-bit integer at offset 5),
// formula cells (16, an empty text) and the strings of formulas (51: text
// at offset 5 up to a zero byte); every other record is passed over. A row
// ends where a cell of another row begins. Characters 0x80 to 0xFF are
// translated to the worksheet's codes by a table, and back.
//
// Example: the label abc in column 2 of the first row is the record
// 0F 00 0A 00 FF 01 00 00 00 27 61 62 63 00.
#pragma once

#include "output/import_export_format.h"

constexpr int32_t LotusMaximumRows = 32000;

class LotusFormat : public ImportExportFormat {
public:
    LotusFormat();

    int16_t Open(int16_t kind, const DiskFile& file, bool closeFile) override;
    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

    // The worksheet's code of a character, and the character of a code.
    static uint8_t ToLotus(uint8_t character);
    static uint8_t FromLotus(uint8_t code);

private:
    int16_t WriteRecord(uint16_t type, const uint8_t* body, int32_t length);
    // The next record's header (and body, unread): 0 or 10106.
    int16_t ReadRecordHeader();
    int16_t DropRecord();
    void DecodeCell(ValueCell& cell);

    int32_t m_row = 0;
    bool m_headerPending = false;
    uint16_t m_type = 0;
    uint16_t m_length = 0;
    int32_t m_column = 0;
    int32_t m_cellRow = 0;
    int32_t m_lastRow = -1;
    bool m_endOfRow = false;
    MemoryBlock m_body;
};
