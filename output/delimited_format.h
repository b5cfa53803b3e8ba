// Delimited text: one record per line, the values separated by a delimiter
// (format type 5: the standard field delimiter, the second character of
// resource text 660; type 6: the tab), the line ended by CR LF.
//
// A value is its text, a null value the null text. A text is enclosed in
// double quotes when the library asks for quoted texts (and it is no number
// and not a null value), and always when it holds the delimiter or a double
// quote, or reads as the null text; a double quote inside a quoted text is
// written twice. Control characters other than the tab are written as
// spaces.
//
// Reading takes a quoted field as such files are written: "" inside it is
// one double quote, and a double quote at the end of the line or before the
// delimiter closes it. A field whose quotes do not close that way is read
// as files of older versions were (which wrote quotes inside a quoted text
// once): the first double quote at the end of the line or before the
// delimiter closes it, and what lies between is taken as it stands; without
// one, the field is taken up to the delimiter, quote included. An unquoted
// field equal to the null text reads as a null value; characters of a line
// after its last column are ignored, columns missing from a line are empty.
#pragma once

#include "output/import_export_format.h"

class DelimitedFormat : public ImportExportFormat {
public:
    // type: FormatDelimited or FormatTabDelimited.
    explicit DelimitedFormat(int32_t type);

    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

    uint8_t Delimiter() const { return m_delimiter; }
    // Whether texts are written in double quotes (the library's setting).
    void SetQuoteTexts(bool on) { m_quote = on; }

private:
    // The next field of the record into m_field: 0, 22 at the end of the
    // input, or the channel's error.
    int16_t ReadField(bool& quoted);

    uint8_t m_delimiter;
    bool m_quote = false;
    int32_t m_columnCount = 0;
    int32_t m_valueCounter = 0;
    MemoryBlock m_piece;
    MemoryBlock m_line;
    MemoryBlock m_field;
    MemoryBlock m_lookAhead;
    int32_t m_position = 0;
    bool m_endOfRecord = false;
    bool m_endOfData = false;
};

// The text a delimited file holds for the bytes of a value: quoted and its
// quotes doubled when quote is set, else as they are.
void AppendDelimitedText(MemoryBlock& out, const uint8_t* bytes, int32_t length, bool quote);
// Whether a text must be quoted in a file of that delimiter whatever the
// library's setting: it holds the delimiter or a double quote, or reads as
// the null text.
bool DelimitedTextNeedsQuotes(const uint8_t* bytes, int32_t length, uint8_t delimiter);
