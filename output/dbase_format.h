// dBase III data files with a ".dbt" memo file (format type 3): one record
// of the file per record, one field per column in use. Only the output
// file, the port and the input file carry it.
//
// Data file (numbers little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     3; 131 (0x83) when a memo field exists
//   1       3     0 (the date of the last change is not set)
//   4       4     the number of records
//   8       2     the header length: 32 times (descriptors + 2)
//   10      2     the record length: 1 plus the field lengths
//   12      20    0
//   32      32n   one field descriptor per column in use
//   ...     32    0x0D and 31 zero bytes
//   header  ...   the records: a blank (or "*" for a deleted record), then
//                 every field, each exactly its length
//   end     1     0x1A
//
// Field descriptor: 0-10 the name (cut to 10 characters, zero-padded), 11
// the type letter, 16 the length, 17 the decimals (fixed numbers their
// own, floating numbers 8, integers 0), the rest 0. Letters: C text (its
// length, up to 254), M a text longer than 254 (10: its memo's first
// block), L boolean (1: "T", "F", or "?" for none), D date (8: YYYYMMDD,
// blanks for none), N number and integer (19).
//
// Memo file: the data file's name with its extension replaced by ".dbt"
// (found in any case when read), in blocks of 512 bytes. Block 0 holds the
// next free block (32-bit); each memo starts at a block from 1 on and is
// followed by two bytes 0x1A, so the next free block grows by
// (length + 513) / 512.
#pragma once

#include <string>

#include "output/import_export_format.h"

// The longest memo a reader takes.
constexpr int32_t DbaseMaximumMemo = 10000000;

class DbaseFormat : public ImportExportFormat {
public:
    DbaseFormat();
    ~DbaseFormat() override;

    int16_t Open(int16_t kind, const DiskFile& file, bool closeFile) override;
    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

    // The memo file's name for a data file of that path.
    static std::string MemoFileName(const std::string& dataPath);

private:
    struct Field {
        uint8_t length = 0;
        uint8_t decimals = 0;
        char letter = 0;
    };
    int16_t CreateMemoFile();
    int16_t WriteMemo(const uint8_t* bytes, int32_t count, int32_t& block);
    int16_t OpenMemoFile();
    int16_t ReadMemo(int32_t block, std::string& out);
    // Starts the next record when the current one has been read: 0, or 22
    // at the end of the data.
    int16_t StartRecord();
    // Reads up to the column's field into m_field: 0, or 1 when the record
    // has no such field.
    int16_t SkipToField(int32_t column);
    int16_t ReadField(int32_t index);

    DiskFile m_memo;
    bool m_memoOpen = false;
    int32_t m_nextBlock = 1;
    uint8_t m_header[32] = {};
    Field m_fields[ColumnSetMaxColumns + 1];
    // The field of each column in use, when writing.
    int32_t m_recordCount = 0;
    int32_t m_recordLength = 1;

    int32_t m_fieldCount = 0;
    int32_t m_fieldsRead = 0;
    bool m_endOfData = false;
    bool m_recordStarted = false;
    MemoryBlock m_field;
    bool m_recordOpen = false;
};
