// Import and export formats: how the records of a file class leave the
// program as an interchange file and come back.
//
// A ColumnSet names the variables that form the columns of the file (up to
// 400, numbered from 1) and the main file class whose records are walked.
// Every format is an ImportExportFormat: the export run hands it the values
// of each record column by column (WriteHeader, WriteValue ..., EndRecord,
// and EndExport at the end), the import run takes them back (ReadHeader,
// ReadValue ..., FinishRecord). A format never opens a file of its own (the
// dBase memo file excepted): it writes and reads through a channel, given
// the channel's kind and a copy of its disk file record.
//
// Format types: 1 DIF, 2 SYLK, 3 dBase with a ".dbt" memo file, 4 Lotus
// worksheet, 5 delimited text with the standard field delimiter, 6
// tab-delimited text, 7 one value per line, 8 the transfer file tagged
// "ZDT ". The name of type n is resource text 10000 + n.
//
// Texts common to the formats: resource text 25015 stands for a null value
// in the delimited and line files (unless the application's import and
// export option is on); numbers are written with the standard decimal point
// (the first character of resource text 660), and read back with it; texts
// are converted to the OEM character set and back when the application asks
// for it and the channel is a file, the port or the input file.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/memory_block.h"
#include "core/text/null_text.h"
#include "data/context/variable_reference.h"
#include "data/files/disk_file.h"

class CountedString;
class ValueCell;

// Format types.
constexpr int32_t FormatDif = 1;
constexpr int32_t FormatSylk = 2;
constexpr int32_t FormatDbase = 3;
constexpr int32_t FormatLotus = 4;
constexpr int32_t FormatDelimited = 5;
constexpr int32_t FormatTabDelimited = 6;
constexpr int32_t FormatLines = 7;
constexpr int32_t FormatTransfer = 8;
constexpr int32_t FormatTypeCount = 8;
// The name of format type n is this text + n.
constexpr int32_t TextFormatNameBase = 10000;
// The standard decimal point and field delimiter of exported files.
constexpr int32_t TextExportSeparators = 660;

// The options of a format.
constexpr int32_t OptionExport = 0;
constexpr int32_t OptionImportInsert = 1;
constexpr int32_t OptionImportUpdate = 2;

constexpr int16_t ColumnSetMaxColumns = 400;

// What ReadValue and FinishRecord answer besides 0 and errors.
constexpr int16_t ReadEndOfRecord = 1;
constexpr int16_t ReadEndOfData = 22;

struct ColumnSet {
    ColumnSet() { Init(); }
    ~ColumnSet();
    ColumnSet(const ColumnSet&) = delete;
    ColumnSet& operator=(const ColumnSet&) = delete;

    // Every reference empty, format type 1, the flags and counts 0.
    void Init();
    // The counts 0 and every reference empty (owner objects are let go of,
    // not deleted).
    void Clear();
    // Copies every field; owner objects are copied as VariableReference
    // does.
    void CopyFrom(const ColumnSet& other);
    // Whether the column (1 to 400) names something.
    bool InUse(int32_t column) const;
    // Checks the set for export (mode 0), an inserting import (1) or an
    // updating import (2), and sets the column count (and for export the
    // sort column) from the columns in use: 0 or an error.
    int16_t Validate(int32_t mode);

    int32_t formatType = FormatDif;
    // The file class whose records are exported or imported (field 0).
    VariableReference mainFile;
    // Export: only the records that match the current search.
    uint8_t useCurrentSearch = 0;
    // Import: existing records are updated by their key.
    uint8_t updateExisting = 0;
    // The highest column in use.
    int16_t columnCount = 0;
    // Export: the column whose index orders the records; 0 for none.
    int16_t sortColumn = 0;
    // Entry 0 is not used.
    VariableReference columns[ColumnSetMaxColumns + 1];
};

class ImportExportFormat {
public:
    explicit ImportExportFormat(int32_t type);
    // Closes the file copy when the format was given it to close.
    virtual ~ImportExportFormat();
    ImportExportFormat(const ImportExportFormat&) = delete;
    ImportExportFormat& operator=(const ImportExportFormat&) = delete;

    // Copies the columns (when given) and keeps the option.
    virtual int16_t SetOptions(int32_t option, const ColumnSet* columns);
    // Keeps the channel kind and a copy of its record; the OEM conversion
    // stays only for the output file, the port, the clipboard and the input
    // file.
    virtual int16_t Open(int16_t kind, const DiskFile& file, bool closeFile);
    virtual int16_t WriteHeader() = 0;
    virtual int16_t WriteValue(int16_t column, ValueCell& value) = 0;
    virtual int16_t EndRecord() = 0;
    virtual int16_t EndExport() = 0;
    // library: where the names of a file's columns are resolved.
    virtual int16_t ReadHeader(const ItemAddress& library) = 0;
    // 0 with a value in the cell, 1 when the record has no more values, 22
    // at the end of the data, or an error. The cell comes set to an empty
    // value of the column's type; a reader leaves a character value or a
    // value of that type.
    virtual int16_t ReadValue(int16_t column, ValueCell& cell) = 0;
    // 0 at the start of the next record, 22 at the end of the data, or an
    // error.
    virtual int16_t FinishRecord() = 0;
    // The end of a read through the DDE channel frees its input.
    virtual int16_t Close();

    ColumnSet& Columns() { return m_columns; }
    int32_t Option() const { return m_option; }
    int16_t ChannelKind() const { return m_kind; }
    bool Oem() const { return m_oem; }
    void SetOem(bool on) { m_oem = on; }
    // The copied file's name without its folder, in capitals.
    void GetFileName(CountedString& out) const;
    // Resource text 10000 + the format type.
    void GetFormatName(CountedString& out) const;
    // Whether the format reads or writes the file of that record (the same
    // handle, the same port flag).
    bool UsesFile(const DiskFile& file) const;

    // Where a window importing from the format stands (-1: the record has
    // ended), and whether it met an error.
    int16_t m_currentColumn = 0;
    uint8_t m_errorFlag = 0;

protected:
    int16_t WriteBytes(const uint8_t* bytes, int32_t length, bool lineEnd);
    int16_t Flush();
    // A line (count 0) or count bytes; 22 at the end of the input.
    int16_t ReadPiece(int32_t count, bool keepPosition, MemoryBlock& out);
    DiskFile& File() { return m_file; }
    // Makes a name of the file's header, resolved to the reference, the
    // column of the set: the first such name clears the set, and when it is
    // a file class's field that file class becomes the main file.
    void SetNamedColumn(int16_t column, const VariableReference& reference, bool& cleared);

    ColumnSet m_columns;
    int32_t m_option = OptionExport;
    int16_t m_kind = 0;
    DiskFile m_file;
    bool m_closeFile = false;
    bool m_oem = false;
};

// Makes the format of the type: 10108 for a type outside 1 to 8 (out stays
// empty).
int16_t CreateImportExportFormat(std::unique_ptr<ImportExportFormat>& out, int32_t type);

// Makes sure the session has the record buffer of the field's file class,
// which the questions about its indexes read; with own, a buffer of the
// session itself rather than its parent's, so that the records a run loads
// leave those of the parent session as they were.
class DataSession;
void MakeRecordBuffer(DataSession* session, const VariableReference& field, bool own);

// ---- Texts ----

// Every byte below 32 becomes a space; with keepTabs a tab stays.
void BlankControlCharacters(CountedString& text, bool keepTabs);
void BlankControlBytes(uint8_t* bytes, int32_t count, bool keepTabs);
// The first and second characters of resource text 660.
uint8_t StandardDecimalPoint();
uint8_t StandardFieldDelimiter();
// Resource text 25015.
const CountedString& NullValueText();
// Whether the bytes are the null text (in any case).
bool IsNullValueText(const uint8_t* bytes, int32_t length);
// Whether a null value is written as the null text (the application's
// import and export option is off).
bool WritesNullText();
// The application's OEM setting, the first OEM flag of a format.
bool OemSettingOn();
// Reads text into a cell: when the cell is a number and the standard
// decimal point is not the current separator, the decimal points of the
// text become the separator. The cell becomes a character value.
void SetTextValue(ValueCell& cell, const uint8_t* bytes, int32_t length);
