// The stored forms of data files written by earlier versions: the older
// header, its name table, the older slot definitions of the two variants,
// and the older-layout description (OlderLayout) that a converted slot keeps
// in field 7 of its SlotDirectory record. Readers only: these forms are
// converted, never written again (the test writer of older files writes
// them from the same tables).
//
// Older header (block 0 of segment 1; numbers big-endian, addresses packed
// in the layout of byte 464):
//
//   OFFSET          SIZE DESCRIPTION
//   0               4    first block of the name table
//   4               4    head of the free chain
//   8               4    free block count
//   12              4    reserved address (the current header's offset 8)
//   16 + 4 (n - 1)  4    size of segment n in blocks, n = 1 to 10; 0 ends
//   80 + 4 (n - 1)  4    used count of segment n
//   140 + 4 i       4    definition of slot i, i = 1 to 60 (0 unused)
//   400             4    shared-block count
//   464             1    address layout: 0 layout A, else layout B
//   465             1    status: "$", "%" or "&"
//   468             4    file-information block (copied unchanged)
//   510             2    255, 255
//
// Name table: blocks linked at 506-509, 16-byte entries (a length byte and
// up to 15 characters) in bytes 0-479: the first block holds the names of
// slots 1 to 30, the second those of 31 to 60, except that a second block
// whose first entry repeats entry 30 holds 30 to 59 (60 is then empty).
//
// Older slot definition, first block: byte 510 = 1 to 63 (the slot), byte
// 511 = 255, byte 1 the variant.
//
// Variant 1 (records in shared blocks): up to 2288 bytes, 496 from each
// block of a chain linked at 506-509 (at most 5 blocks):
//
//   OFFSET   SIZE DESCRIPTION
//   2        1    record kind byte
//   3        1    field count F (at most 255: the table ends at 2288)
//   4        1    index count I (at most 25: indexes end at 248)
//   5        1    connection count C
//   8        4    record length
//   12       4    largest record length
//   16       4    offset of the variable-length fields in a record
//   20       4    record count
//   24       4    block count
//   28       4    highest record number
//   32       4    data bytes
//   48 + 8k  8    index k + 1: byte 0 field (connected slot for indexes 2
//                 to C + 1), byte 1 key length + 4, bytes 4-7 root page
//   248 + 8k 8    field k + 1 (at 48 + 8 I when I is below 25): byte 0
//                 stored type code, byte 1 parameter, 2-3 length (above
//                 64000 unlimited), 4-5 offset (0xFFFF variable)
//
// Variant 0 (records in a chain of record blocks), one block:
//
//   OFFSET          SIZE DESCRIPTION
//   2               2    field count F (at most 120)
//   4               2    record length L
//   6               4    record count
//   10              4    block count
//   14              4    highest record number
//   18              4    first record block
//   22              4    end position (block and entry after the last)
//   26 + 4 i        4    root page of index i, i = 1 to 13
//   82 + 2 i        2    record offset of index i's field
//   108 + i         1    key length of index i (0 ends the table)
//   126 + 2 i       2    connected slot of index i (1 or more: connection)
//   152 + 2 i       2    record offset of field i
//   394 + (i-1)/2   1    type of field i in 4 bits (low half odd i, high
//                        half even i): below 8 a stored code, 8 to 15 code 1
//                        with parameter code - 8, 4 the record number
//
// The tables of variant 0 overlap where they meet (index 13's field offset
// shares byte 109 with index 1's key length; fields past 120 would run into
// the type nibbles at 394): they are read as written, and a definition that
// claims more (F > 120) is damaged.
//
// OlderLayout (field 7 of a SlotDirectory record; big-endian):
//
//   OFFSET   SIZE   DESCRIPTION
//   0        1      record kind byte
//   2        4      record length (chain variant: every record's)
//   6        4      header part: 5 + 4 x connections
//   10       4      offset of the variable-length fields
//   14       4      first record block (chain variant)
//   18       4      end of the records (chain variant)
//   22       2      field count n
//   24       10 n   per field: byte 0 type, 1 variable flag, 2-5 length,
//                   6-9 offset
//
// A value shorter than 24 + 10 n bytes has no fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/files/data_file_format.h"

// Older header.
constexpr int OlderHeaderBytes = 472;
constexpr int OlderHeaderNameTable = 0;
constexpr int OlderHeaderFreeChain = 4;
constexpr int OlderHeaderFreeCount = 8;
constexpr int OlderHeaderReserved = 12;
constexpr int OlderHeaderSegmentSizes = 16;
constexpr int OlderHeaderSegmentUsed = 80;
constexpr int OlderHeaderSlotTable = 140; // entry i at 140 + 4 i
constexpr int OlderHeaderSharedBlocks = 400;
constexpr int OlderHeaderLayout = 464;
constexpr int OlderHeaderStatus = 465;
constexpr int OlderHeaderFileInformation = 468;
constexpr int OlderMaxSegments = 10;
constexpr int OlderSlotCount = 60;
constexpr uint8_t OlderStatusFirst = '$';
constexpr uint8_t OlderStatusSecond = '%';
constexpr uint8_t OlderStatusThird = '&';

// Name table.
constexpr int OlderNameEntryBytes = 16;
constexpr int OlderNamesPerBlock = 30;
constexpr int OlderNameTableBlocks = 2;

// Older slot definitions.
constexpr uint8_t OlderDefinitionMarker = 255; // byte 511 of the first block
constexpr uint8_t OlderHighestDefinitionSlot = 63;
constexpr int OlderDefinitionVariant = 1;
constexpr int OlderVariant1Bytes = 2288;
constexpr int OlderVariant1BytesPerBlock = 496;
constexpr int OlderVariant1MaxBlocks = 5;
constexpr int OlderVariant1IndexTable = 48;
constexpr int OlderVariant1FieldTable = 248;
constexpr int OlderVariant1MaxIndexes = 25;
constexpr int OlderVariant1MaxFields = 255;
constexpr int OlderVariant0MaxIndexes = 13;
constexpr int OlderVariant0MaxFields = 120;
constexpr int OlderVariant0TypeNibbles = 394;
// Lengths above this are unlimited.
constexpr int32_t OlderUnlimitedLengthAbove = 64000;
constexpr int32_t OlderUnlimitedCharacterLength = 10000000;
constexpr int32_t OlderUnlimitedOtherLength = 0x7FFFFFF0;
constexpr uint16_t OlderVariableOffset = 0xFFFF;
// The type nibble of variant 0 that marks the record number at offset 1.
constexpr uint8_t OlderRecordNumberNibble = 4;

// OlderLayout.
constexpr int OlderLayoutHeaderBytes = 24;
constexpr int OlderLayoutFieldBytes = 10;

struct OlderHeader {
    bool layoutB = false;
    uint8_t status = 0;
    RecordAddress nameTable;
    RecordAddress freeChain;
    RecordAddress reserved;
    RecordAddress fileInformation;
    int32_t freeCount = 0;
    int32_t sharedBlocks = 0;
    int segmentCount = 0;
    int32_t segmentSize[OlderMaxSegments] = {};
    int32_t segmentUsed[OlderMaxSegments] = {};
    // The packed definition address of slot i at [i - 1], as stored.
    uint8_t slotTable[OlderSlotCount][4] = {};
    bool SlotUsed(int slot) const;
};

// Reads the older header of block 0; 503 when the markers are not 255 or
// the status is none of the three.
int16_t ReadOlderHeader(const uint8_t* block, OlderHeader& out);

// The names of slots 1 to 60 (names[0] unused) from the first and second
// name blocks (second may be null).
void ReadOlderNames(const uint8_t* first, const uint8_t* second, std::string names[OlderSlotCount + 1]);

struct OlderIndex {
    int32_t field = 0;         // record offset (variant 0) or field number (variant 1)
    int32_t connectedSlot = 0; // a connection index names the slot it connects to
    int32_t keyLength = 0;
    uint8_t root[4] = {}; // the root page, packed as stored
};

struct OlderField {
    uint8_t storedType = 0;
    uint8_t parameter = 0;
    int32_t length = 0;
    int32_t offset = 0; // in the record; none for a variable field
    bool variable = false;
};

// An older slot definition in memory.
struct OlderDefinition {
    int variant = 0;
    uint8_t kind = 0;
    int32_t recordLength = 0;
    int32_t largestRecord = 0;
    int32_t variableStart = 0;
    int32_t recordCount = 0;
    int32_t blockCount = 0;
    int32_t highestRecord = 0;
    int32_t dataBytes = 0;
    int32_t connectionCount = 0;
    uint8_t firstRecordBlock[4] = {}; // variant 0, packed as stored
    uint8_t endPosition[4] = {};      // variant 0, packed as stored
    int32_t definitionBlocks = 1;     // blocks the definition itself takes
    std::vector<OlderIndex> indexes;  // index 1 is the record-number index
    std::vector<OlderField> fields;
};

// Reads one block of the file; false when it cannot be read.
using OlderBlockReader = std::function<bool(const RecordAddress& address, uint8_t* block)>;

// Reads the definition at the packed address: its first block must carry
// the definition markers; variant 1 follows its chain (at most 5 blocks).
// 1265 for a damaged or unreadable definition.
int16_t ReadOlderDefinition(const OlderBlockReader& read, bool layoutB, const uint8_t packed[4],
                            OlderDefinition& out);
// Parses definition bytes already gathered (variant by byte 1); 1265.
int16_t ParseOlderDefinition(const uint8_t* bytes, int32_t length, OlderDefinition& out);

struct OlderLayoutField {
    uint8_t type = 0;
    bool variable = false;
    int32_t length = 0;
    int32_t offset = 0;
};

struct OlderLayout {
    uint8_t kind = 0;
    int32_t recordLength = 0;
    int32_t headerLength = 0;
    int32_t variableStart = 0;
    RecordAddress first;
    RecordAddress end;
    std::vector<OlderLayoutField> fields;
};

// Parses field 7 (a binary value of length bytes); a value shorter than 24
// bytes gives an empty layout.
void ReadOlderLayout(const uint8_t* bytes, int32_t length, bool layoutB, OlderLayout& out);
// The stored form of a layout.
std::vector<uint8_t> WriteOlderLayout(const OlderLayout& layout, bool layoutB);

// Where the fields of one older record lie: offsets of the variable fields
// worked out in field order from the layout's variable start; a field whose
// prefix or data would pass the record's end, and every later variable
// field, is empty (offset 0).
struct OlderFieldSpan {
    int32_t offset = 0; // of the data, after a length prefix
    int32_t length = 0;
};
std::vector<OlderFieldSpan> LocateOlderFields(const OlderLayout& layout, const uint8_t* record,
                                              int32_t length);

// Where field (1 to the layout's field count) of an older record lies:
// false, with position and length 0, for a field number outside the layout
// or an empty field.
bool OlderFieldPosition(const OlderLayout& layout, const uint8_t* record, int32_t length, int field,
                        int32_t& position, int32_t& fieldLength);
