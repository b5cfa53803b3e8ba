/*
 * Turns table values into worksheet records and back over the byte stream of the base class. An
 * export runs from WriteHeader through WriteValue for each cell and EndRecord for each row to
 * EndExport, with m_row numbering the rows. On import ReadRecordHeader holds one record in m_type,
 * m_length and m_body until DropRecord lets it go, so ReadValue and FinishRecord can meet a cell
 * of a later column or row and leave it for the next call. m_lastRow and m_endOfRow carry the row
 * boundary between those two, and ReadHeader has to come first because it resets this state.
 */
#include "output/lotus_format.h"

#include <cstring>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "output/channels.h"
#include "output/import_export_errors.h"

namespace {

constexpr uint16_t RecordBeginning = 0;
constexpr uint16_t RecordEnd = 1;
constexpr uint16_t RecordInteger = 13;
constexpr uint16_t RecordNumber = 14;
constexpr uint16_t RecordLabel = 15;
constexpr uint16_t RecordFormula = 16;
constexpr uint16_t RecordString = 51;
constexpr uint8_t FormatByte = 0xFF;
// The format byte and the 16-bit column and row that stand before a cell's content.
constexpr int32_t CellHead = 5;
// Counts the apostrophe and the zero byte too, so the text itself gets at most 240 bytes.
constexpr int32_t LongestLabel = 242;
// Day numbers of the worksheet count from a day 366 days before those of
// the program.
constexpr int32_t LotusDayOffset = 366;

// The worksheet's codes of the characters 0x80 to 0xFF.
constexpr uint8_t WritingTable[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x8C, 0xB0, 0xA2, 0xA3, 0xA7, 0x80, 0xB6, 0xDF, 0x9F, 0xA9, 0x85, 0x81, 0x83, 0x86, 0xC6, 0xD8,
    0xA0, 0xB1, 0x87, 0x88, 0xA5, 0xB5, 0xF0, 0x89, 0x8A, 0x82, 0x8B, 0xAA, 0xBA, 0x8D, 0xE6, 0xF8,
    0xBF, 0xA1, 0x9D, 0xD7, 0x8E, 0x8F, 0x90, 0xAB, 0xBB, 0x91, 0x9A, 0xC0, 0xC3, 0xD5, 0xB4, 0x94,
    0x9E, 0x96, 0x95, 0x84, 0x92, 0x93, 0xAF, 0xA8, 0xFD, 0xA4, 0x9C, 0xA6, 0xB2, 0xB3, 0xB7, 0xAC,
    0xB9, 0xBC, 0xBD, 0xAD, 0xC1, 0xC2, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD2, 0xD3,
    0xD4, 0xD9, 0xDA, 0xDB, 0xBE, 0xDE, 0xFF, 0xFE, 0xAE, 0x98, 0xF7, 0x99, 0x9B, 0xDD, 0x97, 0xB8,
};

// The inverse of WritingTable: its first entry, 0xC4, makes codes[0x44] the character 0x80. Every
// entry must stay at 0x80 or above, since a lower one would index before the array.
struct ReadingTable {
    uint8_t codes[128] = {};
    ReadingTable() {
        for (int i = 0; i < 128; ++i)
            codes[WritingTable[i] - 0x80] = static_cast<uint8_t>(0x80 + i);
    }
};

// The records whose body starts with the cell head, so that a column and a row can be read from
// it.
bool IsCellType(uint16_t type) {
    return type == RecordInteger || type == RecordNumber || type == RecordLabel || type == RecordFormula ||
           type == RecordString;
}

bool IsNumberType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

void Put16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}
uint16_t Get16(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

} // namespace

uint8_t LotusFormat::ToLotus(uint8_t character) {
    return character < 0x80 ? character : WritingTable[character - 0x80];
}

uint8_t LotusFormat::FromLotus(uint8_t code) {
    static const ReadingTable table;
    return code < 0x80 ? code : table.codes[code - 0x80];
}

LotusFormat::LotusFormat() : ImportExportFormat(FormatLotus) {}

int16_t LotusFormat::Open(int16_t kind, const DiskFile& file, bool closeFile) {
    if (kind != ChannelOutputFile && kind != ChannelPort && kind != ChannelInputFile)
        return ErrorFormatChannelKind;
    return ImportExportFormat::Open(kind, file, closeFile);
}

int16_t LotusFormat::WriteRecord(uint16_t type, const uint8_t* body, int32_t length) {
    // WriteRecord does not check the length: the longest body passed to it is a label of 5 + 242
    // bytes, which fits behind the 4-byte record head.
    uint8_t record[4 + CellHead + 8 + LongestLabel];
    Put16(record, type);
    Put16(record + 2, static_cast<uint32_t>(length));
    if (length > 0)
        std::memcpy(record + 4, body, static_cast<size_t>(length));
    return WriteBytes(record, 4 + length, false);
}

int16_t LotusFormat::WriteHeader() {
    m_row = 0;
    if (m_kind == ChannelOutputFile)
        File().Empty();
    const uint8_t version[2] = {0x04, 0x04};
    return WriteRecord(RecordBeginning, version, 2);
}

// Columns count from 1 here and from 0 in the file. Numbers go out as doubles, every other type as
// a label holding its text.
int16_t LotusFormat::WriteValue(int16_t column, ValueCell& value) {
    uint8_t body[CellHead + LongestLabel] = {FormatByte};
    Put16(body + 1, static_cast<uint32_t>(column - 1));
    Put16(body + 3, static_cast<uint32_t>(m_row));
    // A number without a value does not become 0 but falls through to the label below.
    if (IsNumberType(value.Type()) && !value.IsNull() && value.Kind() != KindEmpty) {
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(number, decimals, ok);
        std::memcpy(body + CellHead, &number, sizeof number);
        return WriteRecord(RecordNumber, body, CellHead + 8);
    }
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    if (value.IsNull())
        length = 0;
    // Cuts the text so that apostrophe, text and zero byte fit in the body: 300 bytes are written
    // as the first 240.
    if (length > LongestLabel - 2)
        length = LongestLabel - 2;
    uint8_t* label = body + CellHead;
    label[0] = '\'';
    for (int32_t i = 0; i < length; ++i)
        label[1 + i] = ToLotus(bytes[i]);
    label[1 + length] = 0;
    return WriteRecord(RecordLabel, body, CellHead + length + 2);
}

int16_t LotusFormat::EndRecord() {
    // The first 32,000 rows pass and bring m_row to 32000; the end of one more row gives the
    // error.
    if (m_row >= LotusMaximumRows)
        return ErrorLotusRead;
    ++m_row;
    return 0;
}

int16_t LotusFormat::EndExport() {
    if (int16_t code = WriteRecord(RecordEnd, nullptr, 0); code != 0)
        return code;
    return Flush();
}

int16_t LotusFormat::ReadRecordHeader() {
    // A record not yet dropped is given again, so a cell that was looked at but not taken stays
    // next in line.
    if (m_headerPending)
        return 0;
    MemoryBlock head;
    if (ReadPiece(4, false, head) != 0 || head.Length() < 4)
        return ErrorLotusRead;
    m_type = Get16(head.Data());
    m_length = Get16(head.Data() + 2);
    m_headerPending = true;
    // Without this a record with an empty body would still show the body of the one before.
    m_body.SetLength(0);
    if (m_length > 0) {
        if (ReadPiece(m_length, false, m_body) != 0 || m_body.Length() < m_length)
            return ErrorLotusRead;
        // A cell record too short for its head sets no column or row; the readers pass over it by
        // the same test.
        if (IsCellType(m_type) && m_length >= CellHead) {
            m_column = Get16(m_body.Data() + 1) + 1;
            m_cellRow = Get16(m_body.Data() + 3);
        }
    }
    return 0;
}

int16_t LotusFormat::DropRecord() {
    // The body has been read already, so forgetting the record is enough to reach the next one.
    m_headerPending = false;
    return 0;
}

void LotusFormat::DecodeCell(ValueCell& cell) {
    const uint8_t* body = m_body.Data();
    int32_t length = m_body.Length();
    double number = 0;
    bool isNumber = false;
    if (m_type == RecordInteger && length >= CellHead + 2) {
        // Get16 is unsigned; the cast makes 0xFFFF read as -1.
        number = static_cast<int16_t>(Get16(body + CellHead));
        isNumber = true;
    } else if (m_type == RecordNumber && length >= CellHead + 8) {
        std::memcpy(&number, body + CellHead, sizeof number);
        isNumber = true;
    }
    if (isNumber) {
        // The type of the receiving cell decides: for a date the fraction is cut off and the day
        // offset taken away, so 1000 becomes day 634.
        if (cell.Type() == TypeDateTime) {
            uint8_t subtype = cell.Subtype();
            cell.SetInteger(static_cast<int32_t>(number) - LotusDayOffset);
            cell.ConvertTo(TypeDateTime, subtype);
        } else if (m_type == RecordInteger) {
            cell.SetInteger(static_cast<int32_t>(number));
        } else {
            cell.SetNumber(number, SubtypeFloating);
        }
        return;
    }
    std::string text;
    if ((m_type == RecordLabel || m_type == RecordString) && length > CellHead) {
        int32_t at = CellHead;
        // One leading alignment mark of a label is not part of its text; the strings of formulas
        // carry none.
        if (m_type == RecordLabel &&
            (body[at] == '\'' || body[at] == '"' || body[at] == '^' || body[at] == '\\'))
            ++at;
        for (; at < length && body[at] != 0; ++at)
            text += static_cast<char>(FromLotus(body[at]));
    }
    // Formula cells, and cells too short for their type, arrive here with an empty text.
    SetTextValue(cell, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

int16_t LotusFormat::ReadHeader(const ItemAddress& /*library*/) {
    m_endOfRow = false;
    m_headerPending = false;
    // -1 means that no row has been seen yet; the first cell then sets the row, whatever its
    // number.
    m_lastRow = -1;
    if (ReadRecordHeader() != 0 || m_type != RecordBeginning)
        return ErrorNotLotus;
    return DropRecord();
}

int16_t LotusFormat::ReadValue(int16_t column, ValueCell& cell) {
    // The row has ended but FinishRecord has not run yet, so every further column gives the same
    // answer.
    if (m_endOfRow)
        return ReadEndOfRecord;
    for (;;) {
        if (ReadRecordHeader() != 0)
            return ErrorLotusRead;
        if (m_type == RecordEnd)
            return ReadEndOfData;
        if (!IsCellType(m_type) || m_length < CellHead) {
            DropRecord();
            continue;
        }
        break;
    }
    if (m_lastRow < 0) {
        m_lastRow = m_cellRow;
    } else if (m_cellRow != m_lastRow) {
        // The cell stays pending as the first of the next row. Rows are compared for difference
        // alone, so a jump from row 0 to row 3 gives no empty records between.
        m_endOfRow = true;
        m_lastRow = m_cellRow;
        return ReadEndOfRecord;
    }
    // The cell is kept for its own column: with cells in columns 1 and 3, the call for column 2
    // gives an empty value and the call for column 3 takes the cell.
    if (m_column != column) {
        // Columns missing from the row read as empty.
        cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    DecodeCell(cell);
    return DropRecord();
}

int16_t LotusFormat::FinishRecord() {
    for (;;) {
        // ReadValue has already met the next row, so there is nothing left to pass over.
        if (m_endOfRow) {
            m_endOfRow = false;
            return 0;
        }
        if (ReadRecordHeader() != 0)
            return ErrorLotusRead;
        // The end record is not dropped, so later calls report the end of the data again.
        if (m_type == RecordEnd)
            return ReadEndOfData;
        if (IsCellType(m_type) && m_length >= CellHead) {
            if (m_lastRow < 0)
                m_lastRow = m_cellRow;
            if (m_cellRow != m_lastRow) {
                // The first cell of the next row stays pending for ReadValue.
                m_lastRow = m_cellRow;
                return 0;
            }
        }
        // Every cell left in the row goes, whatever its column.
        DropRecord();
    }
}
