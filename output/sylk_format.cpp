/*
 * Exports rows as SYLK text lines and reads such lines back into cells. On export WriteValue
 * counts columns and rows itself; an output file gets a bounds line with a zero row count in the
 * header, which EndExport writes over once the count is known. On import ReadHeader stops before
 * the first data line, ReadRow gathers one row into m_cells, ReadValue serves its columns and
 * FinishRecord releases it. The line that starts the next row waits in m_pending between two
 * ReadRow calls.
 */
#include "output/sylk_format.h"

#include <cstdio>
#include <cstdlib>

#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "output/channels.h"
#include "output/import_export_errors.h"

namespace {

// Day numbers of SYLK dates count from a day 366 days before those of the
// program.
constexpr int32_t SylkDayOffset = 366;
// The fixed width keeps the bounds line equally long when EndExport writes it again:
// B;Y0000000000;X3 becomes B;Y0000000120;X3. Ten digits hold the largest int32_t, 2147483647.
constexpr int32_t RowDigits = 10;

bool IsNumberType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

// Changes ASCII letters alone, whatever the locale; other bytes stay as they are.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The fields of a cell record: Y and X (0 when absent) and the K value.
struct CellFields {
    int32_t x = 0;
    int32_t y = 0;
    bool hasValue = false;
    bool quoted = false;
    std::string value;
};

// Walks from semicolon to semicolon: C;Y2;X3;K"a;;b" gives y 2, x 3 and the quoted value a;b.
// Fields of other kinds are passed over.
CellFields ParseCell(const std::string& line) {
    CellFields cell;
    size_t at = line.find(';');
    while (at != std::string::npos && at + 1 < line.size()) {
        char kind = Upper(line[at + 1]);
        // K takes the rest of the line, since its text may hold semicolons, so X and Y count only
        // when they stand before it.
        if (kind == 'K') {
            std::string value = line.substr(at + 2);
            if (!value.empty() && value[0] == '"') {
                cell.quoted = true;
                // The closing quote is the last character; ";;" is one ";".
                value = value.substr(1, value.size() >= 2 && value.back() == '"' ? value.size() - 2
                                                                                 : value.size() - 1);
                std::string plain;
                for (size_t i = 0; i < value.size(); ++i) {
                    plain += value[i];
                    if (value[i] == ';' && i + 1 < value.size() && value[i + 1] == ';')
                        ++i;
                }
                value = plain;
            }
            cell.value = value;
            cell.hasValue = true;
            break;
        }
        size_t next = line.find(';', at + 1);
        std::string field =
            line.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (kind == 'X')
            cell.x = std::atoi(field.c_str());
        else if (kind == 'Y')
            cell.y = std::atoi(field.c_str());
        at = next;
    }
    return cell;
}

bool IsCellLine(const std::string& line) {
    return line.size() >= 2 && Upper(line[0]) == 'C' && line[1] == ';';
}

bool IsEndLine(const std::string& line) {
    return !line.empty() && Upper(line[0]) == 'E' && (line.size() == 1 || line[1] == ';');
}

// An integer text, for the day numbers of dates.
bool IntegerText(const std::string& text, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so the whole text must be consumed: 367
    // passes, 12.5 does not.
    return end != nullptr && *end == '\0';
}

} // namespace

SylkFormat::SylkFormat() : ImportExportFormat(FormatSylk) {}

int16_t SylkFormat::WriteRecord(const std::string& line) {
    // A copy, because the bytes are changed in place. A line break inside a value would otherwise
    // split its record in two.
    std::string text = line;
    // A tab breaks no line: it stays, so that texts read back whole.
    BlankControlBytes(reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()), true);
    return WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), true);
}

int16_t SylkFormat::WriteBounds() {
    char line[64];
    std::snprintf(line, sizeof line, "B;Y%0*d;X%d", RowDigits, m_rowCount, m_columnCount);
    return WriteRecord(line);
}

int16_t SylkFormat::WriteHeader() {
    if (m_kind == ChannelOutputFile)
        File().Empty();
    m_rowCount = 0;
    m_columnPosition = 0;
    m_columnCount = m_columns.columnCount;
    // -1 tells EndExport that there is no bounds line to fill in.
    m_boundsPosition = -1;
    if (int16_t code = WriteRecord("ID;P05"); code != 0)
        return code;
    if (m_kind != ChannelOutputFile)
        return 0;
    // Flushed first, so that Tell counts the identification line and gives the start of the bounds
    // line.
    if (int16_t code = Flush(); code != 0)
        return code;
    m_boundsPosition = File().Tell();
    return WriteBounds();
}

// The column argument is not used: m_columnPosition wraps after m_columnCount, so a row must bring
// one call per column. With 3 columns the fourth call starts C;Y2;X1.
int16_t SylkFormat::WriteValue(int16_t /*column*/, ValueCell& value) {
    if (++m_columnPosition > m_columnCount)
        m_columnPosition = 1;
    std::string line = "C";
    if (m_columnPosition == 1) {
        ++m_rowCount;
        line += ";Y" + std::to_string(m_rowCount);
    }
    line += ";X" + std::to_string(m_columnPosition) + ";K";
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    if (m_oem && !text.empty())
        AnsiToOemBytes(text.data(), static_cast<int32_t>(text.size()));
    // The quotes tell text from numbers when the line is read back. The number 12 in column 2
    // gives C;X2;K12, the text a;b gives C;X2;K"a;;b".
    if (IsNumberType(value.Type()) && !value.IsNull() && !text.empty()) {
        line += text;
    } else {
        line += '"';
        for (char c : text) {
            line += c;
            if (c == ';')
                line += ';';
        }
        line += '"';
    }
    return WriteRecord(line);
}

// Nothing to close: WriteValue starts the next row when its column position wraps.
int16_t SylkFormat::EndRecord() {
    return 0;
}

int16_t SylkFormat::EndExport() {
    if (int16_t code = WriteRecord("E"); code != 0)
        return code;
    if (int16_t code = Flush(); code != 0)
        return code;
    if (m_kind != ChannelOutputFile || m_boundsPosition < 0)
        return 0;
    int32_t end = File().Tell();
    File().Seek(m_boundsPosition);
    int16_t code = WriteBounds();
    // Flushed while the file still stands at the bounds line; after the Seek below, buffered bytes
    // would land at the end.
    if (code == 0)
        code = Flush();
    File().Seek(end);
    return code;
}

int16_t SylkFormat::ReadHeader(const ItemAddress& /*library*/) {
    m_rowRead = false;
    m_endOfData = false;
    m_hasPending = false;
    bool identified = false;
    for (;;) {
        // With true the line is only looked at, with false it is taken. The line that ends the
        // header thus stays for ReadRow.
        int16_t code = ReadPiece(0, true, m_line);
        // Once the identification was found, a failed read ends the header without an error, so a
        // file with no rows is accepted.
        if (code != 0)
            return identified ? 0 : ErrorSylkIdentification;
        std::string line(reinterpret_cast<const char*>(m_line.Data()), static_cast<size_t>(m_line.Length()));
        std::string upper = line;
        for (char& c : upper)
            c = Upper(c);
        if (!identified) {
            ReadPiece(0, false, m_line);
            identified = upper.find("ID;") != std::string::npos;
            continue;
        }
        if (upper.find("B;Y") != std::string::npos || upper.find("C;") != std::string::npos ||
            (!upper.empty() && upper[0] == 'E'))
            return 0;
        ReadPiece(0, false, m_line);
    }
}

// Gathers cell lines until the Y changes. From C;Y1;X1;K5, C;X3;K7 and C;Y2;X1;K6 it fills columns
// 1 and 3, leaves column 2 not present and holds the third line for the next call.
int16_t SylkFormat::ReadRow() {
    m_cells.clear();
    m_rowRead = true;
    if (m_endOfData)
        return ReadEndOfData;
    int32_t x = 0;
    bool any = false;
    for (;;) {
        std::string line;
        if (m_hasPending) {
            line = m_pending;
            m_hasPending = false;
        } else {
            int16_t code = ReadPiece(0, false, m_line);
            if (code == ReadEndOfData) {
                m_endOfData = true;
                // A last row that has cells is returned first; m_endOfData makes the next call
                // report the end.
                return any ? 0 : ReadEndOfData;
            }
            if (code != 0)
                return ErrorFieldRead;
            line.assign(reinterpret_cast<const char*>(m_line.Data()), static_cast<size_t>(m_line.Length()));
        }
        if (IsEndLine(line)) {
            m_endOfData = true;
            return any ? 0 : ReadEndOfData;
        }
        if (!IsCellLine(line))
            continue;
        CellFields cell = ParseCell(line);
        if (cell.y != 0 && any && cell.y != m_rowY) {
            m_pending = line;
            m_hasPending = true;
            return 0;
        }
        if (cell.y != 0)
            m_rowY = cell.y;
        any = true;
        // The position moves on even for a cell dropped below, so a following cell without X keeps
        // its place.
        x = cell.x > 0 ? cell.x : x + 1;
        if (!cell.hasValue || x > ColumnSetMaxColumns)
            continue;
        if (static_cast<int32_t>(m_cells.size()) <= x)
            m_cells.resize(static_cast<size_t>(x) + 1);
        m_cells[x] = {true, cell.quoted, cell.value};
    }
}

// The first value asked of a row loads it. Columns count from 1, so m_cells[0] is never present.
int16_t SylkFormat::ReadValue(int16_t column, ValueCell& cell) {
    if (!m_rowRead) {
        int16_t code = ReadRow();
        if (code != 0)
            return code;
    }
    if (column < 1 || column >= static_cast<int32_t>(m_cells.size()) || !m_cells[column].present) {
        cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    std::string text = m_cells[column].text;
    if (m_oem && !text.empty())
        OemToAnsiBytes(text.data(), static_cast<int32_t>(text.size()));
    long day = 0;
    // An unquoted 367 in a date column becomes day 1. The subtype is fetched before SetInteger so
    // that ConvertTo can be given the column's own.
    if (cell.Type() == TypeDateTime && !m_cells[column].quoted && IntegerText(text, day)) {
        uint8_t subtype = cell.Subtype();
        cell.SetInteger(static_cast<int32_t>(day - SylkDayOffset));
        cell.ConvertTo(TypeDateTime, subtype);
        return 0;
    }
    SetTextValue(cell, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return 0;
}

// Loads the row even when no value was asked, so that a skipped record is still taken from the
// file. The end is reported along with the last row.
int16_t SylkFormat::FinishRecord() {
    if (!m_rowRead) {
        int16_t code = ReadRow();
        if (code != 0)
            return code;
    }
    m_rowRead = false;
    return m_endOfData && !m_hasPending ? ReadEndOfData : 0;
}
