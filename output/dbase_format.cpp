/*
 * Writes and reads dBASE data files, with long texts kept in a separate memo file. On export
 * WriteHeader fixes the width and type letter of each column, WriteValue appends fields of exactly
 * those widths, EndRecord counts the record, and EndExport goes back to put the count into the
 * header. On import ReadHeader fills the same field table from the descriptors, after which
 * ReadValue, SkipToField and FinishRecord move strictly forwards through the records. The field
 * table, the memo file and the flags for an open or started record are shared state, so the header
 * step has to come before values in either direction.
 */
#include "output/dbase_format.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/text/character_table.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "output/channels.h"
#include "output/import_export_errors.h"

namespace {

// The first header byte: the memo version is the plain one with the top bit set (3 + 0x80 = 0x83).
// ReadHeader accepts only these two.
constexpr uint8_t VersionPlain = 3;
constexpr uint8_t VersionWithMemo = 0x83;
constexpr int32_t HeaderSize = 32;
constexpr int32_t DescriptorSize = 32;
constexpr uint8_t Terminator = 0x0D;
// Serves three places: it ends the record data, ends each memo text, and stops StartRecord when it
// stands where a record's mark is expected.
constexpr uint8_t EndOfFile = 0x1A;
constexpr int32_t MemoBlock = 512;
// The name area of a descriptor is 11 bytes, so ten bytes of name leave a zero before the type
// letter at offset 11.
constexpr int32_t NameLength = 10;
constexpr int32_t MemoFieldLength = 10;
constexpr int32_t NumberFieldLength = 19;
// A field's length is stored in one byte; text columns longer than this become memo fields.
constexpr int32_t LongestText = 254;
constexpr uint8_t FloatingDecimals = 8;
constexpr int16_t ErrorAccessDenied = 1203;
constexpr int16_t ErrorInUse = 1204;

// Stores the low byte first whatever the machine's own byte order: 0x1234 becomes 34 12.
void Put16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}
// Low half first, so 0x00012345 becomes 45 23 01 00.
void Put32(uint8_t* out, uint32_t value) {
    Put16(out, value);
    Put16(out + 2, value >> 16);
}
uint32_t Get16(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
}

// Changes ASCII letters only; other bytes come back as they are, whatever the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Strips blanks at the end, and also at the start when leading is true. With leading, "  12 " has
// end 3 and start 2, which gives the two characters "12". Text of blanks only gives an empty
// string, so the search for start always finds a character.
std::string Trimmed(const std::string& text, bool leading) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos)
        return "";
    size_t start = leading ? text.find_first_not_of(' ') : 0;
    return text.substr(start, end + 1 - start);
}

std::string Text(int32_t number) {
    return ResourceTextString(number);
}

} // namespace

// Swaps the extension of the data path for that of the memo file. A dot counts only after the last
// slash, so "/a.b/data" has no extension and becomes "/a.b/data.dbt". The result always ends in a
// four-character extension, which OpenMemoFile relies on when it cuts the last four characters.
std::string DbaseFormat::MemoFileName(const std::string& dataPath) {
    size_t slash = dataPath.find_last_of('/');
    size_t dot = dataPath.find_last_of('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? dataPath.substr(0, dot)
                           : dataPath;
    std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                ? dataPath.substr(dot + 1)
                                : "";
    // Upper case is kept only for an extension without small letters: "DATA.DBF" gives "DATA.DBT",
    // while "Data.Dbf" gives "Data.dbt".
    bool upper = !extension.empty();
    for (char c : extension)
        if (c >= 'a' && c <= 'z')
            upper = false;
    return stem + (upper ? ".DBT" : ".dbt");
}

DbaseFormat::DbaseFormat() : ImportExportFormat(FormatDbase) {}

// An import leaves its memo file open after the last record, so it is closed here; EndExport has
// already closed the one of a finished export.
DbaseFormat::~DbaseFormat() {
    if (m_memoOpen)
        m_memo.Close();
}

// Refuses other kinds of channel before the base class gets the file.
int16_t DbaseFormat::Open(int16_t kind, const DiskFile& file, bool closeFile) {
    if (kind != ChannelOutputFile && kind != ChannelPort && kind != ChannelInputFile)
        return ErrorFormatChannelKind;
    return ImportExportFormat::Open(kind, file, closeFile);
}

// Makes an empty memo file beside the data file, or under the name that EXPORT.DBF leads to when
// the file has no path. WriteHeader calls it at the first memo column. m_memoOpen is set only once
// the file is created and emptied, so a failure before that leaves nothing for later steps to
// close.
int16_t DbaseFormat::CreateMemoFile() {
    std::string name = MemoFileName(
        File().FullPath().Length() > 0
            ? std::string(reinterpret_cast<const char*>(File().FullPath().Text()), File().FullPath().Length())
            : std::string("EXPORT.DBF"));
    if (name.size() > 255)
        return ErrorFieldRead;
    String255 memoName(name.c_str());
    DiskFile old;
    int16_t code = old.OpenOnSearchPath(memoName, false, true);
    if (code == 0) {
        // The old file is closed before it is removed by name. Codes other than the two refusals
        // below, such as that for a file that does not exist, go on to the creation.
        old.Close();
        std::remove(name.c_str());
    } else if (code == ErrorAccessDenied || code == ErrorInUse) {
        return ErrorFieldRead;
    }
    if (m_memo.Create(memoName, nullptr, false) != 0 || m_memo.Empty() != 0)
        return ErrorFieldRead;
    m_memoOpen = true;
    // Block 0 is reserved: it is filled with zeros now, and EndExport puts the next free block
    // number into it. That is why the first memo goes to block 1.
    uint8_t block[MemoBlock] = {};
    return m_memo.WriteAt(block, 0, MemoBlock) == 0 ? 0 : ErrorFieldRead;
}

// Puts one memo at the next free block and returns that block's number, which WriteValue stores in
// the record. m_nextBlock moves on only when all the writes succeeded.
int16_t DbaseFormat::WriteMemo(const uint8_t* bytes, int32_t count, int32_t& block) {
    block = m_nextBlock;
    int32_t at = m_nextBlock * MemoBlock;
    static const uint8_t ends[2] = {EndOfFile, EndOfFile};
    if (m_memo.Truncate(at) != 0 || m_memo.WriteAt(bytes, at, count) != 0 ||
        m_memo.WriteAt(ends, at + count, 2) != 0)
        return ErrorMemoWrite;
    // Rounds the text and its two end bytes up to whole blocks: 510 bytes take (510 + 513) / 512 =
    // 1 block, 511 bytes take 2.
    m_nextBlock += (count + MemoBlock + 1) / MemoBlock;
    return 0;
}

// Lays out the record and writes the header, the descriptors and the terminator. The counters
// start afresh here, and the record length starts at 1 for the mark byte in front of each record.
// The record count goes out as zero, since it is known only in EndExport.
int16_t DbaseFormat::WriteHeader() {
    if (m_kind == ChannelOutputFile)
        File().Empty();
    m_memoOpen = false;
    m_nextBlock = 1;
    m_recordCount = 0;
    m_recordLength = 1;
    int32_t descriptors = 0;
    for (int16_t column = 1; column <= m_columns.columnCount; ++column)
        if (m_columns.InUse(column))
            ++descriptors;
    std::string body;
    bool memo = false;
    DataSession* session = CurrentDataSession();
    for (int16_t column = 1; column <= m_columns.columnCount; ++column) {
        // A column not in use keeps letter 0, which makes WriteValue pass over it, so records and
        // descriptors agree.
        m_fields[column] = {};
        if (!m_columns.InUse(column))
            continue;
        FieldType type;
        session->GetFieldType(m_columns.columns[column], type);
        Field field;
        switch (type.valueType) {
        case TypeCharacter:
            // A length of 254 still gives a C field of 254 bytes, while 255 gives an M field of 10
            // bytes that holds a block number. A length of 0 becomes 1, so that the field has a
            // width.
            field.letter = type.length > LongestText ? 'M' : 'C';
            field.length = static_cast<uint8_t>(type.length > LongestText ? MemoFieldLength
                                                : type.length == 0        ? 1
                                                                          : type.length);
            break;
        case TypeBoolean:
            field = {1, 0, 'L'};
            break;
        case TypeDateTime:
            field = {8, 0, 'D'};
            break;
        case TypeNumber:
            // The decimals come from the low bits of the subtype; floating subtypes have no fixed
            // count and are declared with 8.
            field = {NumberFieldLength,
                     static_cast<uint8_t>((type.subtype & SubtypeDecimalsMask) >= SubtypeFloating
                                              ? FloatingDecimals
                                              : type.subtype & SubtypeDecimalsMask),
                     'N'};
            break;
        case TypeInteger:
        case TypeInteger2:
            field = {NumberFieldLength, 0, 'N'};
            break;
        default:
            // Other types get one character, which WriteValue leaves blank because it makes no
            // text for them.
            field = {1, 0, 'C'};
            break;
        }
        m_fields[column] = field;
        m_recordLength += field.length;
        // The memo columns share one memo file, so only the first of them creates it.
        if (field.letter == 'M' && !memo) {
            memo = true;
            if (int16_t code = CreateMemoFile(); code != 0)
                return code;
        }
        uint8_t descriptor[DescriptorSize] = {};
        String255 name;
        GetVariableBareName(m_columns.columns[column], name);
        // The descriptor is zeroed beforehand, so a shorter name is filled up with zeros;
        // ReadHeader finds the end of the name by them.
        std::memcpy(descriptor, name.Text(), name.Length() < NameLength ? name.Length() : NameLength);
        descriptor[11] = static_cast<uint8_t>(field.letter);
        descriptor[16] = field.length;
        descriptor[17] = field.decimals;
        body.append(reinterpret_cast<const char*>(descriptor), DescriptorSize);
    }
    std::memset(m_header, 0, sizeof m_header);
    m_header[0] = memo ? VersionWithMemo : VersionPlain;
    // The header length covers the header itself, one descriptor per field and a whole 32-byte
    // block for the terminator: three fields give 32 * (3 + 2) = 160 bytes.
    Put16(m_header + 8, static_cast<uint32_t>(HeaderSize * (descriptors + 2)));
    Put16(m_header + 10, static_cast<uint32_t>(m_recordLength));
    uint8_t terminator[DescriptorSize] = {Terminator};
    body.append(reinterpret_cast<const char*>(terminator), DescriptorSize);
    if (int16_t code = WriteBytes(m_header, HeaderSize, false); code != 0)
        return code;
    return WriteBytes(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()),
                      false);
}

// Turns one value into text of its field's width and appends it to the record. Columns outside the
// table or without a field write nothing and report success. A null value still fills its width,
// because records have no separators and the next field is found by position alone.
int16_t DbaseFormat::WriteValue(int16_t column, ValueCell& value) {
    if (column < 1 || column > ColumnSetMaxColumns)
        return 0;
    const Field& field = m_fields[column];
    if (field.letter == 0)
        return 0;
    std::string text;
    bool rightAligned = false;
    int32_t type = value.Type();
    if (field.letter == 'M' &&
        (type == TypeCharacter || type == TypeInteger || type == TypeInteger2 || type == TypeNumber)) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        // An empty or null memo takes no block: its field stays ten blanks, which ReadValue reads
        // as block 0 and so as an empty value.
        if (length > 0 && !value.IsNull()) {
            std::string memo(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            if (m_oem)
                AnsiToOemBytes(memo.data(), length);
            int32_t block = 0;
            if (int16_t code = WriteMemo(reinterpret_cast<const uint8_t*>(memo.data()), length, block);
                code != 0)
                return code;
            text = std::to_string(block);
        }
        rightAligned = true;
    } else if (type == TypeBoolean) {
        bool ok = false;
        int16_t flag = value.GetBoolean(ok);
        // Flag 2 is true, and flag 0 or null is written as a question mark. The words for true and
        // false are cut to the field's single character below.
        text = value.IsNull() || flag == 0 ? "?" : Text(flag == 2 ? TextDbaseTrue : TextDbaseFalse);
    } else if (type == TypeDateTime) {
        DateTime date;
        bool ok = false;
        value.GetDateTime(date, value.Subtype(), ok);
        if (ok && date.hasDate != 0 && !value.IsNull()) {
            char digits[16];
            // Year, month and day with leading zeros, so 5 March 2024 is 20240305 and fills the
            // eight bytes exactly.
            std::snprintf(digits, sizeof digits, "%04d%02d%02d", date.year, date.month, date.day);
            text = digits;
        }
    } else if (type == TypeCharacter || type == TypeInteger || type == TypeInteger2 || type == TypeNumber) {
        if (!value.IsNull()) {
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            value.GetText(bytes, length, false);
            text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            if (m_oem && !text.empty())
                AnsiToOemBytes(text.data(), static_cast<int32_t>(text.size()));
        }
    }
    std::string out;
    // The first field of a record brings the mark byte with it; a blank means the record is not
    // deleted. EndRecord clears the flag so that the next record gets its own.
    if (!m_recordOpen) {
        out += ' ';
        m_recordOpen = true;
    }
    // The cut must come before the padding is worked out: the sizes are unsigned, and a text
    // longer than the field would make the difference wrap to a huge count.
    if (static_cast<int32_t>(text.size()) > field.length)
        text.resize(field.length);
    std::string pad(field.length - text.size(), ' ');
    out += rightAligned ? pad + text : text + pad;
    return WriteBytes(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()), false);
}

int16_t DbaseFormat::EndRecord() {
    m_recordOpen = false;
    ++m_recordCount;
    return 0;
}

// Finishes an export: the end mark, then the record count in the header, then the memo file.
// Failing to write or flush the end mark returns at once, before the header is rewritten.
int16_t DbaseFormat::EndExport() {
    const uint8_t end = EndOfFile;
    if (int16_t code = WriteBytes(&end, 1, false); code != 0)
        return code;
    // The header is rewritten by position, past WriteBytes, so pending output is flushed first.
    if (int16_t code = Flush(); code != 0)
        return code;
    Put32(m_header + 4, static_cast<uint32_t>(m_recordCount));
    int16_t code = 0;
    // A port cannot be written at an earlier position, so what was sent there keeps the zero count
    // from WriteHeader.
    if (!File().IsPort())
        code = File().WriteAt(m_header, 0, HeaderSize);
    if (m_memoOpen) {
        // Block 0 tells where the next memo goes.
        uint8_t next[4];
        Put32(next, static_cast<uint32_t>(m_nextBlock));
        if (m_memo.WriteAt(next, 0, 4) != 0 && code == 0)
            code = ErrorMemoWrite;
        m_memo.Close();
        m_memoOpen = false;
    }
    int16_t flushed = Flush();
    return code != 0 ? code : flushed;
}

// Finds the memo file of the data file being imported: first under the derived name and with
// either case of the extension, then by comparing the folder's entries without regard to case, so
// that "data.dbf" also finds "Data.Dbt". The first one that opens is used.
int16_t DbaseFormat::OpenMemoFile() {
    std::string data(reinterpret_cast<const char*>(File().FullPath().Text()), File().FullPath().Length());
    std::string name = MemoFileName(data);
    // The memo file in any case of its extension.
    std::string candidates[3] = {name, name.substr(0, name.size() - 4) + ".dbt",
                                 name.substr(0, name.size() - 4) + ".DBT"};
    for (const std::string& candidate : candidates) {
        if (candidate.size() > 255)
            continue;
        if (m_memo.Open(String255(candidate.c_str()), nullptr, true, false) == 0) {
            m_memoOpen = true;
            return 0;
        }
    }
    size_t slash = name.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
    std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string found = entry->d_name;
            if (found.size() != base.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < found.size() && same; ++i)
                same = Upper(found[i]) == Upper(base[i]);
            std::string path = folder + "/" + found;
            if (same && path.size() <= 255 &&
                m_memo.Open(String255(path.c_str()), nullptr, true, false) == 0) {
                m_memoOpen = true;
                break;
            }
        }
        closedir(dir);
    }
    return m_memoOpen ? 0 : ErrorDifRead;
}

// Collects a memo block by block up to its first end mark, which is left out of the text. A memo
// without a mark ends with the file. One that exceeds the maximum is an error and is not cut
// short.
int16_t DbaseFormat::ReadMemo(int32_t block, std::string& out) {
    out.clear();
    // Worked out in 64 bits because the block number comes from the data: block 5000000 starts at
    // byte 2560000000, beyond a 32-bit integer. The size check turns such a position away before
    // it is narrowed.
    int64_t at = static_cast<int64_t>(block) * MemoBlock;
    int32_t size = m_memo.Size();
    if (at >= size)
        return ErrorDifRead;
    uint8_t piece[MemoBlock];
    for (;;) {
        int32_t got = 0;
        if (m_memo.ReadAvailable(piece, static_cast<int32_t>(at), MemoBlock, got) != 0)
            return ErrorDifRead;
        const void* end = std::memchr(piece, EndOfFile, static_cast<size_t>(got));
        int32_t take = end == nullptr ? got : static_cast<int32_t>(static_cast<const uint8_t*>(end) - piece);
        if (static_cast<int64_t>(out.size()) + take > DbaseMaximumMemo)
            return ErrorDifRead;
        out.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(take));
        if (end != nullptr || got < MemoBlock)
            return 0;
        at += MemoBlock;
    }
}

// Reads the header and the descriptors, ties fields to variables of the same name and leaves the
// input at the first record. The record count in the header is not used; reading goes on to the
// end mark or the end of the input.
int16_t DbaseFormat::ReadHeader(const ItemAddress& library) {
    MemoryBlock header;
    if (int16_t code = ReadPiece(HeaderSize, false, header); code != 0)
        return code;
    if (header.Length() < HeaderSize ||
        (header.Data()[0] != VersionPlain && header.Data()[0] != VersionWithMemo))
        return ErrorNotDbase;
    int32_t headerLength = static_cast<int32_t>(Get16(header.Data() + 8));
    m_recordLength = static_cast<int32_t>(Get16(header.Data() + 10));
    int32_t fields = 0;
    bool cleared = false;
    bool memo = false;
    int32_t used = HeaderSize;
    MemoryBlock descriptor;
    while (fields < ColumnSetMaxColumns) {
        // Looks at the next byte without taking it: if it is not the terminator, it is the first
        // byte of the name and belongs to the 32 bytes read next.
        if (ReadPiece(1, true, descriptor) != 0 || descriptor.Length() < 1)
            return ErrorNotDbase;
        if (descriptor.Data()[0] == Terminator)
            break;
        if (ReadPiece(DescriptorSize, false, descriptor) != 0 || descriptor.Length() < DescriptorSize)
            return ErrorNotDbase;
        used += DescriptorSize;
        ++fields;
        const uint8_t* d = descriptor.Data();
        Field& field = m_fields[fields];
        field.letter = Upper(static_cast<char>(d[11]));
        field.length = d[16];
        field.decimals = d[17];
        memo = memo || field.letter == 'M';
        int32_t nameLength = 0;
        while (nameLength < NameLength && d[nameLength] != 0)
            ++nameLength;
        String255 name;
        name.SetBytes(d, nameLength);
        HeldReference resolved;
        // A field whose name matches no variable sets no column but stays counted, since its bytes
        // have to be passed over in each record.
        if (nameLength == 0 || ResolveVariableName(library, name, resolved.reference, 0, true) == 0)
            continue;
        SetNamedColumn(static_cast<int16_t>(fields), resolved.reference, cleared);
    }
    if (headerLength < HeaderSize * (fields + 1))
        return ErrorNotDbase;
    // Takes the terminator and whatever else the header length covers. With three fields used is
    // 128, so a header of 160 bytes leaves 32 to read and one of 129 leaves 1.
    if (headerLength > used) {
        MemoryBlock rest;
        if (ReadPiece(headerLength - used, false, rest) != 0 || rest.Length() < headerLength - used)
            return ErrorNotDbase;
    }
    if (memo)
        if (int16_t code = OpenMemoFile(); code != 0)
            return code;
    m_fieldCount = fields;
    // Counting all fields as read, with no record started, makes the first StartRecord read a mark
    // byte.
    m_fieldsRead = fields;
    m_endOfData = false;
    m_recordStarted = false;
    return 0;
}

// Reads the next field of the input into m_field; index supplies only its width, so fields must be
// read in order. A field cut short ends the data for good, as m_endOfData stays set.
int16_t DbaseFormat::ReadField(int32_t index) {
    int32_t length = m_fields[index].length;
    if (length == 0) {
        m_field.SetLength(0);
        return 0;
    }
    int16_t code = ReadPiece(length, false, m_field);
    if (code != 0 || m_field.Length() < length) {
        m_endOfData = true;
        return ReadEndOfData;
    }
    return 0;
}

// Makes sure a record is under way. It does nothing while the current one has unread fields;
// otherwise it reads mark bytes until a record that is not deleted turns up.
int16_t DbaseFormat::StartRecord() {
    if (m_endOfData)
        return ReadEndOfData;
    if (m_fieldsRead < m_fieldCount && m_recordStarted)
        return 0;
    for (;;) {
        m_fieldsRead = 0;
        MemoryBlock mark;
        if (ReadPiece(1, false, mark) != 0 || mark.Length() < 1 || mark.Data()[0] == EndOfFile) {
            m_endOfData = true;
            return ReadEndOfData;
        }
        m_recordStarted = true;
        if (mark.Data()[0] != '*')
            return 0;
        // A deleted record has to be read through field by field to reach the mark of the next
        // one.
        for (int32_t i = 1; i <= m_fieldCount; ++i)
            if (ReadField(i) != 0)
                return ReadEndOfData;
        m_fieldsRead = m_fieldCount;
    }
}

// Moves forward to the field, leaving its bytes in m_field. Fields already passed cannot be had
// again, so the columns of a record must be asked for in rising order: after column 3, column 2
// gives ReadEndOfRecord.
int16_t DbaseFormat::SkipToField(int32_t column) {
    if (column <= m_fieldsRead || column > m_fieldCount)
        return ReadEndOfRecord;
    while (m_fieldsRead < column) {
        if (int16_t code = ReadField(++m_fieldsRead); code != 0)
            return code;
    }
    return 0;
}

// Reads one field and converts it by its type letter. Blank or unusable content mostly gives an
// empty value of the cell's own type, while a memo that cannot be read is an error.
int16_t DbaseFormat::ReadValue(int16_t column, ValueCell& cell) {
    if (int16_t code = StartRecord(); code != 0)
        return code;
    if (int16_t code = SkipToField(column); code != 0)
        return code;
    std::string text(reinterpret_cast<const char*>(m_field.Data()), static_cast<size_t>(m_field.Length()));
    switch (m_fields[column].letter) {
    case 'C': {
        // Only the padding at the end goes; blanks at the start belong to the text.
        text = Trimmed(text, false);
        if (m_oem && !text.empty())
            OemToAnsiBytes(text.data(), static_cast<int32_t>(text.size()));
        break;
    }
    case 'D': {
        text = Trimmed(text, true);
        if (text.size() != 8) {
            cell.SetEmptyOfType(cell.Type(), cell.Subtype());
            return 0;
        }
        DateTime date;
        date.year = static_cast<int16_t>(std::atoi(text.substr(0, 4).c_str()));
        date.month = static_cast<uint8_t>(std::atoi(text.substr(4, 2).c_str()));
        date.day = static_cast<uint8_t>(std::atoi(text.substr(6, 2).c_str()));
        date.hasDate = 1;
        cell.SetDateTime(date, cell.Type() == TypeDateTime ? cell.Subtype() : SubtypeDefaultDate);
        return 0;
    }
    case 'L': {
        char c = text.empty() ? ' ' : Upper(text[0]);
        // Besides T and Y the first letter of the program's own word for true is accepted, as that
        // is what WriteValue writes. The same holds for false below; other characters, such as the
        // question mark, give an empty value.
        if (c == 'T' || c == 'Y' || c == Upper(Text(TextDbaseTrue).c_str()[0]))
            cell.SetBoolean(2, 0);
        else if (c == 'F' || c == 'N' || c == Upper(Text(TextDbaseFalse).c_str()[0]))
            cell.SetBoolean(1, 0);
        else
            cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    case 'M': {
        // The field holds the block number as right-aligned text, so "         7" is block 7 and
        // blanks give 0. Block 0 holds no memo.
        long block = std::atol(Trimmed(text, true).c_str());
        if (!m_memoOpen || block <= 0) {
            cell.SetEmptyOfType(cell.Type(), cell.Subtype());
            return 0;
        }
        std::string memo;
        if (ReadMemo(static_cast<int32_t>(block), memo) != 0)
            return ErrorDifRead;
        if (m_oem && !memo.empty())
            OemToAnsiBytes(memo.data(), static_cast<int32_t>(memo.size()));
        cell.SetData(TypeCharacter, memo.data(), static_cast<int32_t>(memo.size()), 0);
        return 0;
    }
    default:
        text = Trimmed(text, true);
        break;
    }
    if (text.empty()) {
        cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    SetTextValue(cell, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return 0;
}

// Passes over the fields not asked for, then starts the next record at once, so that the end of
// the data is reported with the last record and not one record later. The next ReadValue carries
// on in the record started here.
int16_t DbaseFormat::FinishRecord() {
    if (m_recordStarted) {
        while (m_fieldsRead < m_fieldCount)
            if (ReadField(++m_fieldsRead) != 0)
                return ReadEndOfData;
    }
    m_recordStarted = false;
    return StartRecord() == ReadEndOfData ? ReadEndOfData : 0;
}
