/*
 * Writes and reads DIF files as items of two lines, a pair of numbers and a string, with a topic
 * line before them in the header. Writing sends the header, a BOT item before each record's first
 * value, the values and a closing EOD through WriteItem, then fills in the record count of an
 * output file. Reading goes through ReadItem, which leaves the item in m_first, m_secondText and
 * m_string; from these ReadValue and FinishRecord tell whether a record or the data has ended.
 */
#include "output/dif_format.h"

#include <cstdio>
#include <cstdlib>

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/import_export_errors.h"

namespace {

constexpr int32_t TextTitle = 1;
constexpr int32_t TupleDigits = 10;

bool IsNumberType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

// The integer value of a text; 0 when it is none.
int32_t IntegerOf(const std::string& text) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Trailing blanks are allowed, anything else after the digits makes the text no integer: "12 "
    // gives 12, while "12x" and "1.5" give 0.
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    return end != nullptr && *end == '\0' && !text.empty() ? static_cast<int32_t>(value) : 0;
}

std::string ValueText(ValueCell& value, bool oem) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    if (oem && !text.empty())
        AnsiToOemBytes(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// Some writers double the quotes inside a string, others write them once:
// when every quote inside comes in pairs, each pair is one quote.
void UndoubleQuotes(std::string& text) {
    if (text.find('"') == std::string::npos)
        return;
    // One unpaired quote leaves the whole text as it is: a""b becomes a"b, but say "hi" stays
    // unchanged.
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '"')
            continue;
        if (at + 1 >= text.size() || text[at + 1] != '"')
            return;
        ++at;
    }
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        plain += text[at];
        if (text[at] == '"')
            ++at;
    }
    text = plain;
}

} // namespace

DifFormat::DifFormat() : ImportExportFormat(FormatDif) {}

// The line is taken by value because blanking changes it in place. A line break inside a value
// would otherwise split the item and shift the lines read after it.
int16_t DifFormat::WriteLine(std::string line) {
    // A tab breaks no line: it stays, so that texts read back whole.
    BlankControlBytes(reinterpret_cast<uint8_t*>(line.data()), static_cast<int32_t>(line.size()), true);
    return WriteBytes(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int32_t>(line.size()), true);
}

int16_t DifFormat::WriteItem(const char* topic, const std::string& first, const std::string& second,
                             bool quote, const std::string& text) {
    if (topic != nullptr && *topic != '\0')
        if (int16_t code = WriteLine(topic); code != 0)
            return code;
    if (int16_t code = WriteLine(first + "," + second); code != 0)
        return code;
    return WriteLine(quote ? "\"" + text + "\"" : text);
}

// The fixed width lets EndExport write this item again over the first one without moving what
// follows; ten digits hold the largest 32-bit count, 2147483647.
int16_t DifFormat::WriteTuples() {
    char digits[TupleDigits + 1];
    std::snprintf(digits, sizeof digits, "%010d", m_tupleCount);
    return WriteItem("TUPLES", "0", digits, true, "");
}

int16_t DifFormat::WriteHeader() {
    if (m_kind == ChannelOutputFile)
        File().Empty();
    m_tupleCount = 0;
    m_tuplesPosition = -1;
    if (int16_t code = WriteItem("TABLE", "0", "1", true, ResourceTextString(TextTitle)); code != 0)
        return code;
    if (int16_t code = WriteItem("VECTORS", "0", std::to_string(m_columns.columnCount), true, ""); code != 0)
        return code;
    if (m_kind == ChannelOutputFile) {
        // Flushed before the position is taken, so that it is where the TUPLES item begins and not
        // where the buffered lines still have to go.
        if (int16_t code = Flush(); code != 0)
            return code;
        m_tuplesPosition = File().Tell();
        if (int16_t code = WriteTuples(); code != 0)
            return code;
    }
    for (int16_t column = 1; column <= m_columns.columnCount; ++column) {
        if (!m_columns.InUse(column))
            continue;
        String255 name;
        GetVariableName(m_columns.columns[column], false, name, true);
        if (name.IsEmpty())
            continue;
        std::string text(reinterpret_cast<const char*>(name.Text()), name.Length());
        if (int16_t code = WriteItem("LABEL", std::to_string(column), "1", true, text); code != 0)
            return code;
    }
    m_recordOpen = false;
    return WriteItem("DATA", "0", "0", true, "");
}

int16_t DifFormat::WriteValue(int16_t /*column*/, ValueCell& value) {
    // BOT waits for the first value, so a record without values writes nothing and is not counted.
    if (!m_recordOpen) {
        if (int16_t code = WriteItem(nullptr, "-1", "0", false, "BOT"); code != 0)
            return code;
        ++m_tupleCount;
        m_recordOpen = true;
    }
    std::string text = ValueText(value, m_oem);
    if (IsNumberType(value.Type()) && !value.IsNull() && !text.empty())
        return WriteItem(nullptr, "0", text, false, "V");
    return WriteItem(nullptr, "1", "0", true, text);
}

int16_t DifFormat::EndRecord() {
    m_recordOpen = false;
    return 0;
}

int16_t DifFormat::EndExport() {
    if (int16_t code = WriteItem(nullptr, "-1", "0", false, "EOD"); code != 0)
        return code;
    if (int16_t code = Flush(); code != 0)
        return code;
    if (m_kind != ChannelOutputFile || m_tuplesPosition < 0)
        return 0;
    // The end is kept so that the file is left positioned behind EOD. The flush has to come before
    // the seek back there, or the buffered count would land at the end instead of over the first
    // one.
    int32_t end = File().Tell();
    File().Seek(m_tuplesPosition);
    int16_t code = WriteTuples();
    if (code == 0)
        code = Flush();
    File().Seek(end);
    return code;
}

int16_t DifFormat::ReadLine(std::string& out) {
    int16_t code = ReadPiece(0, false, m_line);
    if (code != 0)
        return code;
    out.assign(reinterpret_cast<const char*>(m_line.Data()), static_cast<size_t>(m_line.Length()));
    return 0;
}

int16_t DifFormat::ReadItem(bool withTopic) {
    // Once the end is reached the same item is given again, so that nothing is read past EOD.
    if (m_string == "EOD" && m_first == -1)
        return 0;
    m_topic.clear();
    if (withTopic) {
        if (int16_t code = ReadLine(m_topic); code != 0)
            return code;
        m_topic = Upper(m_topic);
    }
    std::string numbers;
    if (int16_t code = ReadLine(numbers); code != 0)
        return code;
    std::string firstText = numbers;
    m_secondText.clear();
    // Only the first comma separates: 0,1,5 gives 0 and the text 1,5.
    if (size_t comma = numbers.find(','); comma != std::string::npos) {
        firstText = numbers.substr(0, comma);
        m_secondText = numbers.substr(comma + 1);
    }
    m_first = IntegerOf(firstText);
    m_second = withTopic ? 0 : IntegerOf(m_secondText);
    if (int16_t code = ReadLine(m_string); code != 0)
        return code;
    size_t n = m_string.size();
    if (n >= 2 && (m_string[0] == '"' || m_string[0] == '\'') && m_string[n - 1] == m_string[0]) {
        bool doubleQuoted = m_string[0] == '"';
        m_string = m_string.substr(1, n - 2);
        if (doubleQuoted)
            UndoubleQuotes(m_string);
    }
    return 0;
}

int16_t DifFormat::ReadHeader(const ItemAddress& library) {
    // An EOD left from an earlier read would make ReadItem return without reading.
    m_string.clear();
    m_first = 0;
    std::string first;
    // Only looks at the line; ReadItem below reads it again as the first topic.
    if (ReadPiece(0, true, m_line) != 0)
        return ErrorDifRead;
    first.assign(reinterpret_cast<const char*>(m_line.Data()), static_cast<size_t>(m_line.Length()));
    if (Upper(first) != "TABLE")
        return ErrorDifRead;
    bool cleared = false;
    for (;;) {
        if (ReadItem(true) != 0)
            return ErrorDifRead;
        if (m_topic == "DATA")
            break;
        // An end of the data inside the header: no data follows.
        if (m_topic == "EOD" || (m_first == -1 && Upper(m_string) == "EOD"))
            return ErrorDifRead;
        // Other topics, and labels whose number or name cannot be used, are passed over without an
        // error; 255 characters is what a String255 holds.
        if (m_topic != "LABEL" || m_first < 1 || m_first > ColumnSetMaxColumns || m_string.empty() ||
            m_string.size() > 255)
            continue;
        String255 name;
        name.SetBytes(m_string.data(), static_cast<int32_t>(m_string.size()));
        HeldReference resolved;
        if (ResolveVariableName(library, name, resolved.reference, 0, true) == 0)
            continue;
        SetNamedColumn(static_cast<int16_t>(m_first), resolved.reference, cleared);
    }
    // The first record's BOT is taken here, so the next item ReadValue reads is already a value.
    if (ReadItem(false) != 0 || Upper(m_string) != "BOT")
        return ErrorDifRead;
    return 0;
}

int16_t DifFormat::ReadValue(int16_t /*column*/, ValueCell& cell) {
    if (ReadItem(false) != 0)
        return ErrorDifRead;
    if (m_first < 0) {
        std::string word = Upper(m_string);
        if (word == "BOT")
            return ReadEndOfRecord;
        if (word == "EOD") {
            // Stored in capitals because ReadItem and FinishRecord compare with EOD exactly, while
            // a file may hold eod.
            m_string = "EOD";
            return ReadEndOfData;
        }
        return ErrorDifRead;
    }
    // A first number of 0 marks a numeric value, whose text stands after the comma; with a higher
    // one the string line is the value.
    std::string& text = m_first == 0 ? m_secondText : m_string;
    if (m_oem && !text.empty())
        OemToAnsiBytes(text.data(), static_cast<int32_t>(text.size()));
    SetTextValue(cell, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return 0;
}

int16_t DifFormat::FinishRecord() {
    FullValueCell scratch;
    // When ReadValue has already met BOT or EOD, nothing more is read here; reading on would run
    // through the next record and lose it.
    while (!(m_first == -1 && (Upper(m_string) == "BOT" || m_string == "EOD"))) {
        int16_t code = ReadValue(0, scratch);
        if (code == ReadEndOfRecord)
            break;
        if (code != 0)
            return code;
    }
    bool end = m_string == "EOD";
    // Forgets the BOT just met, or the next call would take it for the end of the next record.
    // After EOD the -1 stays, as ReadItem needs it to remain at the end.
    if (!end)
        m_first = 0;
    return end ? ReadEndOfData : 0;
}
