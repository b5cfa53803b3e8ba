// The method trace log: while tracing is on, the interpreter writes one
// fixed-size record per method line, before the line runs.
//
// The log is a ring of record slots, so a long-running application keeps
// only its latest lines, and every run of the program gets a file of its
// own: the first record of a run chooses "SEQLOG" n ".TXT" for the first n
// from 0 to 997 that names no file that opens and whose file can be created,
// and tells the user its name once. When no name is left, or the file does
// not open for a record, the log gives up for the rest of the run. The file
// is opened and closed for every record, so it is complete however the
// program ends and other programs can read it meanwhile.
//
// The log file, with no header:
//
//   OFFSET     SIZE  DESCRIPTION
//   k * 200    200   record slot k, 0 to 500 (501 slots); after slot 500
//                    the next record goes to slot 0 again, so the file never
//                    grows past 100200 bytes and the oldest record is the
//                    one after the highest sequence number
//   +0         8     the record's sequence number in decimal, left-aligned,
//                    padded with blanks (cut to 8 characters); the run's
//                    records count from 0
//   +8         190   the trace text, padded with blanks (cut to 190)
//   +198       2     CR, LF
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"

class Library;
class MethodCode;

constexpr int32_t TraceRecordSize = 200;
constexpr int32_t TraceSequenceWidth = 8;
constexpr int32_t TraceTextWidth = 190;
constexpr int32_t TraceLastSlot = 500;
constexpr int32_t TraceLastFileNumber = 997;
// The texts the log shows, as they stand.
constexpr const char* TraceLogAnnouncement = "Please note that your log file for this session is :  ";
constexpr const char* TraceLogOpenFailure = "Can not open log file";
// Shown in a trace line in place of a line of a class whose methods may not
// be shown.
constexpr int32_t TextMethodsNotShown = 2875;
// The column the line's text starts at in a trace line.
constexpr int32_t TraceLineTextColumn = 20;

// One line of the log's list: its number in the run and its text.
struct TraceListLine {
    int32_t number = 0;
    std::string text;
};

class TraceLog {
public:
    // The log makes its file in the folder (ending in a separator); an empty
    // folder is the one the file layer uses for bare names.
    explicit TraceLog(std::string folder = std::string()) : m_folder(std::move(folder)) {}

    // Writes one record of the trace text.
    void WriteRecord(const CountedString& text);

    // Appends a line to the log's list of two columns (the line's number and
    // its text), which the log window shows once it exists.
    void AppendLine(const std::string& text) {
        m_listLines.push_back(TraceListLine{static_cast<int32_t>(m_listLines.size()) + 1, text});
    }
    const std::vector<TraceListLine>& ListLines() const { return m_listLines; }

    // The chosen file's name; empty before the first record.
    const CountedString& FileName() const { return m_fileName; }
    bool GivenUp() const { return m_givenUp; }
    // The slot the next record goes to.
    int32_t RecordIndex() const { return m_recordIndex; }

private:
    // Chooses the run's file; false when no name is left.
    bool ChooseFile();
    const CountedString* Folder(String255& storage) const;

    std::string m_folder;
    CountedText<80> m_fileName;
    bool m_firstRecord = true;
    bool m_givenUp = false;
    uint16_t m_recordIndex = 0;
    int32_t m_sequenceNumber = 0;
    uint8_t m_lineEnd[2] = {'\r', '\n'};
    std::vector<TraceListLine> m_listLines;
};

// The log of the program run.
TraceLog& TheTraceLog();
// Writes one record to the log of the program run; the interpreter calls it
// before each line while tracing is on.
void WriteTraceLogRecord(const CountedString& text);

// The trace text of a line: the class's name, "/" and the method number;
// then with kind 0 two blanks and the method's name, with kind 1 the line at
// the offset of the method's code as text, starting at column 20 (or text
// 2875 when the class is protected). Empty without library and class item.
void FormatTraceLine(Library* library, int32_t classItem, int16_t methodNumber, int32_t lineOffset,
                     int16_t kind, CountedString& out);
// The same with the method's code at hand (the running context's).
void FormatTraceLineOfCode(Library* library, int32_t classItem, int16_t methodNumber, const MethodCode& code,
                           int32_t lineOffset, int16_t kind, CountedString& out);
