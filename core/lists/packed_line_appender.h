// Lines appended to a list a batch at a time.
//
// A list filled line by line (AddLine, then SetCellValue of each cell)
// lays out an empty line, loads it, stores each value into its cell and
// packs the line back, moving its bytes at every step. A source that hands
// over many whole lines in a row (the rows of a fetch) packs each line once
// instead, straight behind the last line of the line buffer: the values of
// a line are put column by column, each brought to its column and turned
// into its packed entry as SetCellValue (not translated) would store it,
// and the finished line is written in one piece. The bytes of every line
// are those the line-by-line way leaves; the list is marked changed as it
// marks it. Room for the lines of a batch is made once, before its first
// line.
//
// Only plain lists of packed lines take lines so (storage kind 1, no fixed
// layout, no calculated columns, no record slot, no attached lists), whose
// columns are all of characters, numbers, integers, dates or booleans; for
// any other list Open answers false and the source adds lines one by one.
// A value the appender cannot pack (PutValue false) leaves the line to the
// source, which drops it (DropLine) and stores that line cell by cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/plain_figure.h"

class ValueCell;

class PackedLineAppender {
public:
    PackedLineAppender() = default;
    ~PackedLineAppender();
    PackedLineAppender(const PackedLineAppender&) = delete;
    PackedLineAppender& operator=(const PackedLineAppender&) = delete;

    // Opens the appender on the list for lines of all its columns, the
    // loaded line packed back first. fieldLengths, when given, holds each
    // column's CharacterFieldLength (entry c - 1 for column c) read once by
    // a caller whose list keeps its definition. False when the list does
    // not take lines so, or has no line storage yet (its first line, added
    // one by one, sets it up).
    bool Open(ListObject& list, const int32_t* fieldLengths = nullptr);
    bool IsOpen() const { return m_list != nullptr; }
    void Close() { m_list = nullptr; }
    int16_t ColumnCount() const { return m_count; }
    // The value type of a column (1-based) of the open list.
    int32_t ColumnType(int16_t column) const { return m_columns[static_cast<size_t>(column)].type; }

    // Room for lines more lines at once: 0, or 8132 when the list's line
    // storage cannot grow so far (nothing changed).
    int16_t Reserve(int32_t lines);

    // Starts the next line; its values are put in column order, 1 first.
    void BeginLine() {
        m_next = 1;
        m_rowLength = EmptyLineLength;
    }
    // The next column's value is a text (bytes must stay put until
    // EndLine): the column must be a character column; the text is cut to
    // its field's length. False for another column.
    bool PutText(const uint8_t* bytes, int32_t length);
    // The next column's value, brought to the column's type as
    // SetCellValue brings it (also when the answer is false); the value
    // must stay put until EndLine. False for a value the appender does not
    // pack (the caller stores the line cell by cell).
    bool PutValue(ValueCell& value);
    // PutValue of an inline number or integer (the caller knows it holds
    // one): false, the value as it was, when the column does not take it
    // as a figure, and the caller puts it with PutValue.
    bool PutFigure(ValueCell& value) {
        return m_list != nullptr && m_next <= m_count &&
               PutFigure(m_columns[static_cast<size_t>(m_next)], value);
    }
    // Appends the line of the values put (every column) behind the list's
    // last line: 0, or 8132 when the line buffer cannot hold it (nothing
    // added).
    int16_t EndLine();
    // Forgets the values put for the line.
    void DropLine() { BeginLine(); }

private:
    struct Column {
        int32_t type = 0;
        uint8_t subtype = 0;
        int32_t fieldLength = 0;   // of a character column
        int16_t textFieldType = 0; // the field type of a text in a character column
        // The field types of an integer and of a number in a column of
        // numbers or integers.
        int16_t integerFieldType = 0;
        int16_t numberFieldType = 0;
        // How a column of numbers or integers stores a figure.
        bool figures = false;
        PlainFigureRule rule;
    };
    // PutValue of an inline number or integer into a column of numbers or
    // integers, as SetColumnValue stores such a figure; false, the value
    // as it was, for any other.
    bool PutFigure(const Column& column, ValueCell& value);
    struct FixedBytes {
        uint8_t bytes[16];
    };
    // The empty line every packed line starts from: header length 1 (the
    // line's flags), then the end byte.
    static constexpr int64_t EmptyLineLength = 3;
    // The entry made for the next column: counted into the line's length.
    void Took(const ListObject::LineEntry& made) {
        m_rowLength += 1;
        if (made.length >= 0)
            m_rowLength += (made.prefixed ? PackedPrefixLength(made.length) : 0) + made.length;
        ++m_next;
    }
    // Whether bytes lie in the list's line buffer, which EndLine may move.
    bool InLineBuffer(const uint8_t* bytes, int32_t length) const;
    bool GrowPositionTable(int32_t lines);

    ListObject* m_list = nullptr;
    int16_t m_count = 0;
    int16_t m_next = 1;
    // The length of the line made so far.
    int64_t m_rowLength = EmptyLineLength;
    // Entries 1 to count.
    std::vector<Column> m_columns;
    std::vector<ListObject::LineEntry> m_entries;
    std::vector<FixedBytes> m_fixed;
    // The compact cells values pass through as the columns' cells take
    // them (PrepareLineValue).
    std::unique_ptr<ValueCell[]> m_held;
    int16_t m_heldCount = 0;
};
