// The transfer file (format type 8): the system's own exchange file, which
// carries the names of the columns and every value in its packed field form,
// so that records exported from one application import into another
// without loss. Only the output file, the port and the input file carry
// it.
//
// Stored form (numbers big-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     the tag "ZDT "
//   4       ...   chunks
//
// A chunk is a tag byte, its data length and its data. The length is one
// byte when it is at most 252; the byte 254 and a 16-bit length for 253 to
// 65534; the byte 255 and a 32-bit length for 65535 and more.
//
//   TAG   DATA
//   240   information: version (16-bit, 2), column count (16-bit), record
//         count (32-bit; -1 while unknown, filled in at the end on a file)
//   241   the name of the next column, with its file class in front; empty
//         for a column that is out of use, so names and values line up
//   242   the end of the names (no data)
//   243   a record follows (no data): one value chunk per column
//   <240  a value: the tag is its field type (3 number, 4 integer, else the
//         field type of its value type), the data the packed field form
//         led by a presence byte (1 present, 0 null)
//   244   the end of the data (no data)
//
// Example: a 300-byte value of field type 1 is the bytes 1, 254, 0x01,
// 0x2C and its 300 data bytes.
#pragma once

#include "core/memory/counted_string.h"
#include "output/import_export_format.h"

// Chunk tags.
constexpr uint8_t TransferInformation = 240;
constexpr uint8_t TransferName = 241;
constexpr uint8_t TransferNamesEnd = 242;
constexpr uint8_t TransferRecord = 243;
constexpr uint8_t TransferEnd = 244;
constexpr int16_t TransferVersion = 2;
// The longest chunk a reader takes.
constexpr int32_t TransferMaximumChunk = 10000000;

class TransferFileFormat : public ImportExportFormat {
public:
    TransferFileFormat();

    // Only the output file, the port and the input file (10100 otherwise).
    int16_t Open(int16_t kind, const DiskFile& file, bool closeFile) override;
    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

private:
    int16_t WriteChunk(uint8_t tag, const uint8_t* bytes, int32_t count);
    int16_t WriteInformation();
    // The next chunk's tag and data (into m_chunk); with takeName a short
    // one becomes the last name read.
    int16_t ReadChunk(uint8_t& tag, int32_t& length, bool takeName);

    int32_t m_recordCount = 0;
    int32_t m_informationPosition = 0;
    bool m_recordOpen = false;
    bool m_recordEnded = false;
    MemoryBlock m_value;
    MemoryBlock m_chunk;
    String255 m_lastName;
};
