/*
 * Holds the column set, the base that the formats share, the choice of a format by its type, and
 * the text rules for nulls, decimal points and control characters. A format is made by type, takes
 * its columns through SetOptions and its channel through Open, and from then on reads and writes
 * by way of ReadPiece and WriteBytes, which pass the kept kind and file record to the channel. The
 * format works on its own copy of the columns, which SetNamedColumn can replace with names from a
 * file's header. Validate settles the column count and checks the indexes a run depends on.
 */
#include "output/import_export_format.h"

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "output/channels.h"
#include "output/dbase_format.h"
#include "output/delimited_format.h"
#include "output/dif_format.h"
#include "output/import_export_errors.h"
#include "output/line_format.h"
#include "output/lotus_format.h"
#include "output/output_errors.h"
#include "output/sylk_format.h"
#include "output/transfer_format.h"

#include <cstring>
#include <vector>

// ---- ColumnSet ----

ColumnSet::~ColumnSet() {
    mainFile.ClearIfSet();
    for (VariableReference& column : columns)
        column.ClearIfSet();
}

void ColumnSet::Init() {
    mainFile.Reset();
    for (VariableReference& column : columns)
        column.Reset();
    formatType = FormatDif;
    useCurrentSearch = 0;
    updateExisting = 0;
    columnCount = 0;
    sortColumn = 0;
}

// Keeps the format type, the main file and the two flags, unlike Init; callers that want another
// main file must set it themselves.
void ColumnSet::Clear() {
    columnCount = 0;
    sortColumn = 0;
    for (VariableReference& column : columns)
        column.Reset();
}

void ColumnSet::CopyFrom(const ColumnSet& other) {
    formatType = other.formatType;
    mainFile.CopyFrom(other.mainFile);
    useCurrentSearch = other.useCurrentSearch;
    updateExisting = other.updateExisting;
    columnCount = other.columnCount;
    sortColumn = other.sortColumn;
    for (int32_t i = 0; i <= ColumnSetMaxColumns; ++i)
        columns[i].CopyFrom(other.columns[i]);
}

bool ColumnSet::InUse(int32_t column) const {
    // The range is tested before the array is read, so a number such as 0 or 401 simply gives
    // false.
    return column >= 1 && column <= ColumnSetMaxColumns && !columns[column].IsUnset();
}

namespace {

// The reference with field number 0: the record of the column's file class.
void RecordOf(const VariableReference& column, VariableReference& out) {
    out.Reset();
    out.Assign(column);
    out.m_field = 0;
}

} // namespace

// Gives no result: with no session or a reference that does not resolve, nothing happens. The
// buffer returned is not used here, as the call is made only so that the session has one.
void MakeRecordBuffer(DataSession* session, const VariableReference& field, bool own) {
    ItemAddress address;
    int32_t group = 0;
    int16_t column = 0;
    OpenDataFile* link = nullptr;
    ListObject* buffer = nullptr;
    if (session != nullptr && field.GetResolvedParts(address, group, column, link))
        session->GetRecordBuffer(address, link, group, buffer, false, own, false);
}

// Changes the set as it checks, so after an error the count can be partial: a sort column 3 that
// is not indexed returns with columnCount 3 and sortColumn 0, even when later columns are in use.
int16_t ColumnSet::Validate(int32_t mode) {
    if (GetCurrentDataFile() == nullptr)
        return ErrorNoDataFileOpen;
    if (mainFile.IsUnset())
        return ErrorNoMainFileClass;
    DataSession* session = CurrentDataSession();
    int32_t storage = 0;
    ItemAddress address;
    address.Copy(mainFile);
    if (session != nullptr && session->GetStorageMode(address, mainFile.m_group, storage)) {
        // An export is refused only for storage mode 2, an import for any mode but 0. When the
        // session cannot tell the mode, this test is passed over.
        if (mode == 0 ? storage == 2 : storage != 0)
            return ErrorMainFileClassNotStored;
    }
    columnCount = 0;
    if (mode == 0) {
        // The sort column is put back only once it is found in use and indexed. With columns 1 to
        // 3 in use and a sort column of 7, the export goes on unsorted with a count of 3.
        int16_t sort = sortColumn;
        sortColumn = 0;
        for (int16_t i = 1; i <= ColumnSetMaxColumns; ++i) {
            if (!InUse(i))
                continue;
            columnCount = i;
            if (i == sort) {
                // IsIndexedFieldMatching concerns two file classes, that of the column and the
                // main one, so both need their record buffers beforehand.
                MakeRecordBuffer(session, mainFile, false);
                MakeRecordBuffer(session, columns[i], false);
                if (!IsIndexedFieldMatching(session, columns[i], mainFile))
                    return ErrorSortColumnNotIndexed;
                sortColumn = i;
            }
        }
        return columnCount == 0 ? ErrorNoExportColumns : 0;
    }
    bool keyChecked = false;
    for (int16_t i = 1; i <= ColumnSetMaxColumns; ++i) {
        if (!InUse(i))
            continue;
        columnCount = i;
        // The loop goes on after the key has been checked because the count must still reach the
        // highest column in use.
        if (mode != 2 || keyChecked)
            continue;
        HeldReference record;
        RecordOf(columns[i], record.reference);
        // Comparing with field number 0 on both sides tells whether the column belongs to the main
        // file class. Columns of other classes are passed over, so the key is the first column of
        // the main class, wherever it stands.
        if (!record.reference.Equals(mainFile, false))
            continue;
        keyChecked = true;
        MakeRecordBuffer(session, columns[i], false);
        if (!IsIndexedField(session, columns[i]))
            return ErrorUpdateKeyNotIndexed;
    }
    return columnCount == 0 ? ErrorNoImportColumns : 0;
}

// ---- ImportExportFormat ----

ImportExportFormat::ImportExportFormat(int32_t type) : m_oem(OemSettingOn()) {
    // The type is fixed here for the life of the format; SetOptions puts it back after copying a
    // set that may carry another type.
    m_columns.formatType = type;
}

ImportExportFormat::~ImportExportFormat() {
    // Open copied the caller's file record, so closing the copy would end the caller's use of the
    // file too. Unless the format was told to close it, the copy only lets go.
    if (m_closeFile)
        m_file.Close();
    else
        m_file.Detach();
}

int16_t ImportExportFormat::SetOptions(int32_t option, const ColumnSet* columns) {
    if (columns != nullptr) {
        int32_t type = m_columns.formatType;
        m_columns.CopyFrom(*columns);
        m_columns.formatType = type;
    }
    m_option = option;
    return 0;
}

int16_t ImportExportFormat::Open(int16_t kind, const DiskFile& file, bool closeFile) {
    m_kind = kind;
    m_file.CopyFrom(file);
    m_closeFile = closeFile;
    // The conversion is only ever switched off here. Opening the same format later on a file does
    // not bring it back; SetOem does.
    if (kind != ChannelOutputFile && kind != ChannelPort && kind != ChannelClipboard &&
        kind != ChannelInputFile)
        m_oem = false;
    return 0;
}

int16_t ImportExportFormat::Close() {
    if (m_kind == ChannelDde)
        ResetDdeInput(m_kind);
    return 0;
}

void ImportExportFormat::GetFileName(CountedString& out) const {
    m_file.GetPath(out, false);
}

void ImportExportFormat::GetFormatName(CountedString& out) const {
    LoadResourceText(TextFormatNameBase + m_columns.formatType, out);
}

namespace {

// Numbers 100 to 255 lie between the two ranges and are not file classes, nor is 0 or a negative
// number.
bool IsFileClassGroup(int32_t group) {
    return (group >= 1 && group <= 99) || (group >= 256 && group <= 0x3FFFEFFF);
}

} // namespace

void ImportExportFormat::SetNamedColumn(int16_t column, const VariableReference& reference, bool& cleared) {
    // The caller keeps the flag for the whole header and starts it at false. The columns chosen
    // beforehand are thus dropped only when the file really names one, and later names add to the
    // set. The main file is settled by the first name alone.
    if (!cleared) {
        m_columns.Clear();
        cleared = true;
        if (IsFileClassGroup(reference.m_group)) {
            m_columns.mainFile.CopyFrom(reference);
            m_columns.mainFile.m_field = 0;
        }
    }
    // The column is used as an index without a check, so it must lie within 1 to 400. Names may
    // come in any order, as the count only rises: columns 3 and then 1 leave it at 3.
    m_columns.columns[column].CopyFrom(reference);
    if (m_columns.columnCount < column)
        m_columns.columnCount = column;
}

bool ImportExportFormat::UsesFile(const DiskFile& file) const {
    return file.Handle() == m_file.Handle() && file.IsPort() == m_file.IsPort();
}

int16_t ImportExportFormat::WriteBytes(const uint8_t* bytes, int32_t length, bool lineEnd) {
    return WriteChannel(m_kind, bytes, length, lineEnd, &m_file);
}

int16_t ImportExportFormat::Flush() {
    return FlushChannel(m_kind, &m_file);
}

int16_t ImportExportFormat::ReadPiece(int32_t count, bool keepPosition, MemoryBlock& out) {
    int16_t code = ReadChannel(m_kind, count, true, keepPosition, out, &m_file);
    // The channel's own code for an ended input is turned into the 22 that readers answer at the
    // end of the data; other codes pass through unchanged.
    return code == ChannelNotValidOrEnded ? ReadEndOfData : code;
}

int16_t CreateImportExportFormat(std::unique_ptr<ImportExportFormat>& out, int32_t type) {
    // Any format already held is destroyed first, even when the type turns out to be unknown.
    out.reset();
    switch (type) {
    case FormatDif:
        out = std::make_unique<DifFormat>();
        break;
    case FormatSylk:
        out = std::make_unique<SylkFormat>();
        break;
    case FormatDbase:
        out = std::make_unique<DbaseFormat>();
        break;
    case FormatLotus:
        out = std::make_unique<LotusFormat>();
        break;
    case FormatDelimited:
    // Both delimited types share one class, which is told the type.
    case FormatTabDelimited:
        out = std::make_unique<DelimitedFormat>(type);
        break;
    case FormatLines:
        out = std::make_unique<LineFormat>();
        break;
    case FormatTransfer:
        out = std::make_unique<TransferFileFormat>();
        break;
    default:
        return ErrorFormatType;
    }
    return 0;
}

// ---- Texts ----

void BlankControlCharacters(CountedString& text, bool keepTabs) {
    BlankControlBytes(text.Text(), text.Length(), keepTabs);
}

void BlankControlBytes(uint8_t* bytes, int32_t count, bool keepTabs) {
    // The length never changes. Bytes are unsigned, so characters from 128 up are kept. With
    // keepTabs, the bytes of "A", tab, "B", line feed become "A", tab, "B", space.
    for (int32_t i = 0; i < count; ++i)
        if (bytes[i] < 32 && !(keepTabs && bytes[i] == '\t'))
            bytes[i] = ' ';
}

namespace {

// The characters of text 660 as start-up read them, or the text itself
// where no start-up ran.
uint8_t ExportSeparator(int index) {
    // Index 0 asks for the decimal point, 1 for the field delimiter. A zero character counts as
    // not set and falls through to the resource text, and a text too short for the index falls
    // through to the fixed characters: a text of one character leaves the delimiter a comma.
    const NationalCharacters* national = ScreenValues().nationalCharacters();
    uint8_t character = national == nullptr
                            ? 0
                            : (index == 0 ? national->exportDecimalPoint : national->exportFieldDelimiter);
    if (character != 0)
        return character;
    std::string text = ResourceTextString(TextExportSeparators);
    if (text.size() > static_cast<size_t>(index))
        return static_cast<uint8_t>(text[index]);
    return index == 0 ? '.' : ',';
}

// Folds only the letters a to z, so accented letters in the null text must match exactly.
uint8_t FoldAscii(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

} // namespace

uint8_t StandardDecimalPoint() {
    return ExportSeparator(0);
}

uint8_t StandardFieldDelimiter() {
    return ExportSeparator(1);
}

const CountedString& NullValueText() {
    static String255 text;
    static bool loaded = false;
    if (!loaded) {
        LoadResourceText(TextNullValue, text);
        // An empty text is not remembered as loaded, so the next call tries again.
        loaded = !text.IsEmpty();
    }
    return text;
}

bool IsNullValueText(const uint8_t* bytes, int32_t length) {
    const CountedString& null = NullValueText();
    // Without this test an empty null text would make every empty value read as null.
    if (null.IsEmpty() || length != null.Length())
        return false;
    for (int32_t i = 0; i < length; ++i)
        if (FoldAscii(bytes[i]) != FoldAscii(null.Text()[i]))
            return false;
    return true;
}

bool WritesNullText() {
    ShellFlags* flags = ProgramState().settings.shellFlags();
    // Without shell flags the option counts as off, and nulls are written as the null text.
    return flags == nullptr || flags->importExportOptionByte == 0;
}

bool OemSettingOn() {
    uint8_t value = 0;
    return ProgramState().settings.settingsByte(SettingsCommandOptionOffset, &value) && value != 0;
}

void SetTextValue(ValueCell& cell, const uint8_t* bytes, int32_t length) {
    uint8_t point = StandardDecimalPoint();
    uint8_t separator = DecimalSeparator();
    // The type is asked before SetData, which turns the cell into a character value. With a
    // standard point of "." and a separator of ",", the text "12.5" becomes "12,5" for a number
    // cell, while a character cell keeps "12.5".
    if (cell.Type() == TypeNumber && point != separator && std::memchr(bytes, point, length) != nullptr) {
        // The caller's bytes are const, so the points are replaced in a copy, made only when there
        // is something to replace.
        std::vector<uint8_t> text(bytes, bytes + length);
        for (uint8_t& c : text)
            if (c == point)
                c = separator;
        cell.SetData(TypeCharacter, text.data(), length, 0);
        return;
    }
    cell.SetData(TypeCharacter, bytes, length, 0);
}
