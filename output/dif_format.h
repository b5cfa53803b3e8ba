// DIF, the Data Interchange Format (format type 1): one record is a tuple,
// one column a value.
//
// The file is a run of items of three lines (topic, number pair, string),
// or two in the data part (no topic); every line ends with CR LF:
//
//   TABLE    0,1           the title (resource text 1), quoted
//   VECTORS  0,n           n = the column count; an empty quoted string
//   TUPLES   0,dddddddddd  the tuple count in ten digits (only on the
//                          output file, filled in at the end)
//   LABEL    c,1           the name of column c, quoted (columns in use)
//   DATA     0,0           the end of the header
//            -1,0  BOT     the start of each tuple
//            0,t   V       a number of text t
//            1,0   "text"  any other value
//            -1,0  EOD     the end of the data
//
// Control characters other than the tab are written as spaces; a number is
// a value of a number or integer type. DIF has no null value: a null is
// written as an empty string. Reading takes lines ended by LF alone too, a file without LABEL items
// (the columns stay as the caller chose them), and a title in any case. An
// EOD inside the header is refused. A string whose inner quotes all come in
// pairs, as some writers double them, reads with one quote for each pair.
#pragma once

#include <string>

#include "output/import_export_format.h"

class DifFormat : public ImportExportFormat {
public:
    DifFormat();

    int16_t WriteHeader() override;
    int16_t WriteValue(int16_t column, ValueCell& value) override;
    int16_t EndRecord() override;
    int16_t EndExport() override;
    int16_t ReadHeader(const ItemAddress& library) override;
    int16_t ReadValue(int16_t column, ValueCell& cell) override;
    int16_t FinishRecord() override;

private:
    int16_t WriteItem(const char* topic, const std::string& first, const std::string& second, bool quote,
                      const std::string& text);
    int16_t WriteLine(std::string line);
    int16_t WriteTuples();
    // One item: 0, 22 at the end of the input, or the channel's error.
    int16_t ReadItem(bool withTopic);
    int16_t ReadLine(std::string& out);

    int32_t m_tupleCount = 0;
    int32_t m_tuplesPosition = -1;
    bool m_recordOpen = false;
    MemoryBlock m_line;
    std::string m_topic;
    std::string m_string;
    std::string m_secondText;
    int32_t m_first = 0;
    int32_t m_second = 0;
};
