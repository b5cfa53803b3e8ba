/*
 * Keeps an open library's numbered display formats in memory and moves them to and from its stored
 * system tables. Pictures and masks live in four arrays of 30 texts, each with a loaded flag that
 * the entry getter and setter obey, so a table must be loaded or defaulted before its entries are
 * used. Date formats live in one native-order record that is edited in place, grows as entries are
 * set and is cut back when saved. A table that cannot be read is replaced by defaults, or for
 * dates by a copy of the current library's record, and written at once. Date texts pass between a
 * readable and a coded form through the word list of the value texts.
 */
#include "library/manage/format_tables.h"

#include <cstring>
#include <string>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "core/values/boolean_picture.h"
#include "core/values/date_format.h"
#include "core/values/input_mask.h"
#include "core/values/number_picture.h"
#include "core/values/text_picture.h"
#include "core/values/value_environment.h"
#include "data/context/data_facade.h"
#include "library/content/sectioned_record.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "library/store/library.h"

namespace {

// These three arrays are indexed by table number less one, so their order must follow the
// constants FormatTableNumbers (1) to FormatTableMasks (4).
const char* const TableNames[4] = {SystemTableNumberFormats, SystemTableBooleanFormats,
                                   SystemTableTextFormats, SystemTableMasks};
const int32_t DefaultTexts[4] = {TextDefaultNumberFormats, TextDefaultBooleanFormats, TextDefaultTextFormats,
                                 TextDefaultMasks};
// Together with the first texts above, these give the resource ranges 16060-16071, 16080-16087,
// 16090-16096 and 16030-16039. One more mask would run into text 16040, the first default date
// format.
const int DefaultCounts[4] = {12, 8, 7, 10};

// Guards every use of table - 1 as an index into the arrays of four.
bool IsTable(int16_t table) {
    return table >= FormatTableNumbers && table <= FormatTableMasks;
}

// Copies bytes rather than casting the pointer, so the address needs no alignment; the value is
// taken in the machine's own byte order.
int16_t Read16(const uint8_t* at) {
    int16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

void Write16(uint8_t* at, int16_t value) {
    std::memcpy(at, &value, 2);
}

void Write32(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, 4);
}

// The date format record of a library; an empty record of no entries is
// made when it has none yet (out of memory is fatal).
uint8_t* DateRecord(Library* library) {
    MemoryBlock& block = library->m_dateFormats;
    // The smallest record is 42 bytes: the 40-byte header and the two reserved bytes. Anything
    // shorter is treated as not yet made.
    if (block.Length() < DateFormatsHeaderLength + 2) {
        std::vector<uint8_t> fields(DateFormatsHeaderLength - SectionedHeaderMinimum, 0);
        std::vector<uint8_t> record =
            MakeSystemTableBlock(DateFormatsKind, DateFormatsHeaderLength, fields.data(), nullptr, 0);
        if (!block.Resize(static_cast<int32_t>(record.size())))
            FatalOutOfMemory();
        std::memcpy(block.Data(), record.data(), record.size());
        // The length is what the test above, DateFormatCount and GrowDateRecord go by, so it has
        // to match the bytes just copied.
        block.SetLength(static_cast<int32_t>(record.size()));
    }
    return block.Data();
}

// Entries count from 1: entry 3 starts at 40 + 38 x 2 = 116. The pointer is good only until the
// record is next resized.
uint8_t* DateElement(uint8_t* record, int n) {
    return record + DateFormatsHeaderLength + DateFormatElementSize * (n - 1);
}

// Leaves the two words at the start of the entry alone and clears the rest, so no tail of a longer
// earlier text remains. The text must not point into the same entry, because it is cleared before
// the copy.
void StoreDateText(uint8_t* element, const uint8_t* text, int length) {
    if (length > DateFormatTextCapacity)
        length = DateFormatTextCapacity;
    std::memset(element + 4, 0, DateFormatElementSize - 4);
    element[4] = static_cast<uint8_t>(length);
    std::memcpy(element + 5, text, static_cast<size_t>(length));
}

// Grows the record to n entries (new entries zero).
void GrowDateRecord(Library* library, int n) {
    // Also makes the empty record when there is none, so the count can be read below.
    uint8_t* record = DateRecord(library);
    int count = Read16(record + SectionedHeaderMinimum);
    if (n <= count)
        return;
    // Going from 2 to 3 entries takes the record from 118 to 40 + 38 x 3 + 2 = 156 bytes. Entry 3
    // starts at 116, where the reserved bytes were, and the new last two bytes take over that
    // role.
    int32_t size = DateFormatsHeaderLength + DateFormatElementSize * n + 2;
    MemoryBlock& block = library->m_dateFormats;
    int32_t old = block.Length();
    if (!block.Resize(size))
        FatalOutOfMemory();
    // Resizing may move the block, so the earlier pointer is fetched again before anything is
    // written.
    record = block.Data();
    std::memset(record + old, 0, static_cast<size_t>(size - old));
    // The reserved bytes stay the last two.
    Write16(record + SectionedHeaderMinimum, static_cast<int16_t>(n));
    // The count and the element array size must change together: ReadDateFormats rejects a record
    // in which they disagree.
    Write32(record + SectionedElementArrayOffset, DateFormatElementSize * n);
    block.SetLength(size);
}

void SetDefaultDateFormats(Library* library) {
    // Emptying the block first makes DateRecord build a fresh record of no entries, so nothing of
    // the earlier formats stays behind the defaults.
    library->m_dateFormats.Resize(0);
    DateRecord(library);
    for (int n = 1; n <= DefaultDateFormatEntries; ++n) {
        String255 text;
        LoadResourceText(TextDefaultDateFormats + n - 1, text);
        // The first empty resource text ends the list, so the defaults have no gaps and may number
        // fewer than 19.
        if (text.IsEmpty())
            break;
        // Cutting to 31 leaves room for the flags and marker bytes that the coded form adds, 33 in
        // all, which is the capacity of an entry.
        if (text.Length() > DateFormatEncodedLimit)
            text.SetLength(DateFormatEncodedLimit);
        SetDateFormatEntry(library, n, text);
    }
}

} // namespace

// ---- Format tables ----

bool ReadFormatTable(const uint8_t* block, int32_t length, FormatEntries& entries) {
    // The entries are left untouched when the block is rejected; they are cleared only once the
    // header, the sizes and the entry count have passed.
    SystemTableHeader header;
    if (!ReadSystemTableHeader(block, length, header))
        return false;
    int32_t size = header.elementArraySize;
    // Only the bytes the block holds are read.
    if (header.headerLength < SectionedHeaderMinimum || size < 2 ||
        static_cast<int64_t>(header.headerLength) + size > length)
        return false;
    const uint8_t* data = block + header.headerLength;
    if (data[0] != FormatTableEntryCount)
        return false;
    for (auto& entry : entries)
        entry.SetLength(0);
    int32_t at = 1;
    for (int n = 0; n < FormatTableEntryCount && at < size; ++n) {
        int32_t count = data[at++];
        // A length that runs past the data is cut to what is left: with 5 bytes remaining, a
        // length byte of 20 yields 5 characters. The loop then ends and the later entries stay
        // empty.
        if (count > size - at)
            count = size - at;
        String255 text;
        text.SetBytes(data + at, count);
        OutputConvert(text, true);
        at += count;
        // The cut to 80 comes after the translation, so it applies to the program's characters,
        // while the position has already moved by the stored length.
        entries[n].SetBytes(text.Text(),
                            text.Length() > FormatEntryCapacity ? FormatEntryCapacity : text.Length());
    }
    return true;
}

// Writes all 30 entries, empty ones as a single zero length byte, so a table without texts has 31
// data bytes. An entry's position is its number, so none may be left out.
std::vector<uint8_t> MakeFormatTableBlock(const FormatEntries& entries) {
    std::vector<uint8_t> data;
    data.push_back(FormatTableEntryCount);
    for (const auto& entry : entries) {
        String255 copy;
        // The length byte is taken from the converted text, not from the entry, so that it agrees
        // with the bytes that follow. The copy handed in has to outlive the insertion below.
        const CountedString& stored = ConvertedName(entry, true, copy);
        data.push_back(stored.Length());
        data.insert(data.end(), stored.Text(), stored.Text() + stored.Length());
    }
    return MakeSystemTableBlock(0, SectionedHeaderMinimum, nullptr, data.data(),
                                static_cast<int32_t>(data.size()));
}

// The result is emptied first, so a null library, an unknown or unloaded table and a number
// outside 1-30 all read as an empty entry.
void GetFormatTableEntry(Library* library, int16_t table, int n, CountedString& out) {
    out.SetLength(0);
    if (library == nullptr || !IsTable(table) || !library->m_formatTableLoaded[table - 1] || n < 1 ||
        n > FormatTableEntryCount)
        return;
    out.Copy(library->m_formatTables[table - 1][n - 1]);
}

void SetFormatTableEntry(Library* library, int16_t table, int n, const CountedString& text) {
    if (library == nullptr || !IsTable(table) || !library->m_formatTableLoaded[table - 1] || n < 1 ||
        n > FormatTableEntryCount)
        return;
    int length = text.Length() > FormatEntryCapacity ? FormatEntryCapacity : text.Length();
    library->m_formatTables[table - 1][n - 1].SetBytes(text.Text(), length);
}

// Changes only the memory; LoadFormatTable does the writing. Entries beyond the table's default
// count are left empty, for instance 13-30 of the number formats.
void SetDefaultFormatTable(Library* library, int16_t table) {
    if (library == nullptr || !IsTable(table))
        return;
    FormatEntries& entries = library->m_formatTables[table - 1];
    for (auto& entry : entries)
        entry.SetLength(0);
    for (int n = 0; n < DefaultCounts[table - 1]; ++n) {
        String255 text;
        LoadResourceText(DefaultTexts[table - 1] + n, text);
        entries[n].SetBytes(text.Text(),
                            text.Length() > FormatEntryCapacity ? FormatEntryCapacity : text.Length());
    }
    library->m_formatTableLoaded[table - 1] = true;
}

void LoadFormatTable(Library* library, int16_t table) {
    if (library == nullptr || !IsTable(table))
        return;
    std::vector<uint8_t> block;
    bool loaded =
        ReadSystemTable(library, TableNames[table - 1], block) &&
        ReadFormatTable(block.data(), static_cast<int32_t>(block.size()), library->m_formatTables[table - 1]);
    // Set on both paths, because the entry getter and setter ignore a table that is not marked
    // loaded.
    library->m_formatTableLoaded[table - 1] = true;
    if (!loaded) {
        SetDefaultFormatTable(library, table);
        SaveFormatTable(library, table);
    }
}

// Writes the entries as they stand in memory without looking at the loaded flag, so the table
// should have been loaded or defaulted before.
int16_t SaveFormatTable(Library* library, int16_t table) {
    if (library == nullptr || !IsTable(table))
        return 0;
    return WriteSystemTable(library, TableNames[table - 1],
                            MakeFormatTableBlock(library->m_formatTables[table - 1]));
}

bool ValidateFormatPicture(const CountedString& text, int16_t kind, CountedString& message) {
    message.SetLength(0);
    switch (kind) {
    case FormatTableNumbers:
        return NumberPicture(text).IsValid(message);
    case FormatTableBooleans:
        return BooleanPicture(text).IsValid(message);
    case FormatTableTexts:
        return TextPicture(text).IsValid(message);
    // Masks end here too, with false and an empty message; they are checked by
    // ValidateMaskPicture.
    default:
        return false;
    }
}

bool ValidateMaskPicture(const CountedString& text, CountedString& message) {
    message.SetLength(0);
    if (text.IsEmpty())
        return true;
    FormatPicture picture(text, nullptr);
    return picture.CheckResult(message);
}

// The leading digit tells the two forms apart: a text equal to entry 12 becomes "012", and one
// that matches nothing, such as "abc", becomes "1abc". An empty text stays empty and still returns
// true. With the dates flag the table number is ignored.
bool EncodeFormatReference(Library* library, CountedString& text, int16_t table, bool dates) {
    if (!dates && !IsTable(table))
        return false;
    if (text.IsEmpty())
        return true;
    int count = dates ? DateFormatCount(library) : FormatTableEntryCount;
    // The lowest matching number wins when entries are duplicates. Numbers above 30 are not tried
    // even if a date record holds more.
    for (int n = 1; n <= count && n <= FormatTableEntryCount; ++n) {
        String255 entry;
        // Dates are compared in expanded form, so the text must be given in readable form. The
        // lookup also leaves each entry it visits expanded in the record.
        if (dates)
            GetDateFormatEntry(library, n, entry, true);
        else
            GetFormatTableEntry(library, table, n, entry);
        if (!entry.IsEmpty() && entry.Compare(text) == 0) {
            text.SetText(("0" + std::to_string(n)).c_str());
            return true;
        }
    }
    String255 copy;
    copy.AppendChar('1');
    copy.Append(text);
    text.Copy(copy);
    return true;
}

// ---- Date formats ----

uint8_t DateWordFlags(int word) {
    switch (word) {
    case 1:
    case 2:
    case 3:
        return 0x40;
    case 4:
    case 5:
    case 6:
        return 0x20;
    case 7:
    case 8:
        return 0x10;
    case 11:
    case 12:
        return 0x08;
    case 13:
        return 0x04;
    case 14:
        return 0x02;
    case 15:
        return 0x01;
    case 18:
        return 0x70;
    default:
        return 0;
    }
}

// A text that already ends in the marker is copied unchanged, so encoding twice does no harm. An
// empty text becomes the two bytes 00 01, so the coded form of an empty entry is not itself empty.
void EncodeDateFormat(const CountedString& text, CountedString& out) {
    if (text.Length() > 0 && text.At(text.Length()) == DateFormatMarker) {
        out.Copy(text);
        return;
    }
    const ValueTexts& texts = GetValueTexts();
    std::string coded(reinterpret_cast<const char*>(text.Text()), text.Length());
    uint8_t flags = 0;
    // Words are tried in number order, each replacing its first occurrence only. A word that
    // contains another must therefore have the lower number, or the shorter one would be replaced
    // inside it first. For "D m Y" with Y as 2, m as 5 and D as 7, the flags gather 0x40, 0x20 and
    // 0x10 into 0x70.
    for (int word = 1; word <= DateCodeCount; ++word) {
        const CountedString& w = texts.formatWords[word];
        // An empty word would be found at position 0 and put a stray code byte in front of the
        // text.
        if (w.IsEmpty())
            continue;
        size_t at = coded.find(std::string(reinterpret_cast<const char*>(w.Text()), w.Length()));
        if (at == std::string::npos)
            continue;
        coded.replace(at, w.Length(), 1, static_cast<char>(word));
        flags |= DateWordFlags(word);
    }
    if (coded.size() > static_cast<size_t>(DateFormatEncodedLimit))
        coded.resize(DateFormatEncodedLimit);
    coded += static_cast<char>(flags);
    coded += static_cast<char>(DateFormatMarker);
    out.SetBytes(coded.data(), static_cast<int32_t>(coded.size()));
}

void ExpandDateFormat(const CountedString& text, CountedString& out) {
    // A text without the marker is already readable and is copied. Two bytes are the least a coded
    // text can have, its flags and marker, and they expand to an empty text.
    if (text.Length() < 2 || text.At(text.Length()) != DateFormatMarker) {
        out.Copy(text);
        return;
    }
    const ValueTexts& texts = GetValueTexts();
    std::string expanded(reinterpret_cast<const char*>(text.Text()), text.Length() - 2);
    // Going backwards keeps the positions still to be visited valid while codes grow into words,
    // and the inserted text is not scanned for codes itself.
    for (size_t i = expanded.size(); i-- > 0;) {
        uint8_t c = static_cast<uint8_t>(expanded[i]);
        if (c < 21) {
            const CountedString& w = texts.formatWords[c];
            expanded.replace(i, 1, std::string(reinterpret_cast<const char*>(w.Text()), w.Length()));
        }
    }
    out.SetBytes(expanded.data(), static_cast<int32_t>(expanded.size()));
}

bool ReadDateFormats(const uint8_t* block, int32_t length, std::vector<uint8_t>& record) {
    SystemTableHeader header;
    if (!ReadSystemTableHeader(block, length, header))
        return false;
    int32_t h = header.headerLength;
    // The header must reach past the count at offset 24 before that count is read.
    if (h < SectionedHeaderMinimum + 2 || static_cast<int64_t>(h) + header.elementArraySize > length ||
        header.elementArraySize < 0)
        return false;
    int16_t count = Read16(block + SectionedHeaderMinimum);
    // The header fields come back usable as they are, but the count lies beyond the common header
    // and is swapped here.
    if (header.otherOrder)
        count = static_cast<int16_t>(static_cast<uint16_t>(count) >> 8 | static_cast<uint16_t>(count) << 8);
    // For 19 entries with a 40-byte header the array is 722 bytes, and 40 + 722 - 722 gives the
    // required 40.
    if (count < 0 || static_cast<int64_t>(h) + header.elementArraySize - DateFormatElementSize * count !=
                         DateFormatsHeaderLength)
        return false;
    // The elements must lie inside the block.
    if (static_cast<int64_t>(h) + DateFormatElementSize * count > length)
        return false;
    // The record is rebuilt with a 40-byte header whatever the stored length was, because the
    // other functions find entries at that fixed offset. The 14 bytes after the count become zero.
    std::vector<uint8_t> fields(DateFormatsHeaderLength - SectionedHeaderMinimum, 0);
    Write16(fields.data(), count);
    std::vector<uint8_t> elements(block + h, block + h + DateFormatElementSize * count);
    if (header.otherOrder)
        for (int n = 0; n < count; ++n) {
            SwapWord16(&elements[static_cast<size_t>(DateFormatElementSize * n)]);
            SwapWord16(&elements[static_cast<size_t>(DateFormatElementSize * n + 2)]);
        }
    for (int n = 0; n < count; ++n) {
        // Bounded here so that the text, which starts at byte 5 of the entry, ends within its 38
        // bytes.
        uint8_t& len = elements[static_cast<size_t>(DateFormatElementSize * n + 4)];
        if (len > DateFormatTextCapacity)
            len = DateFormatTextCapacity;
    }
    record = MakeSystemTableBlock(DateFormatsKind, DateFormatsHeaderLength, fields.data(), elements.data(),
                                  DateFormatElementSize * count);
    return true;
}

// Works in place and leaves the common header as it is. The block must still be in the other byte
// order, since the count is read after its swap; on a native block a count of 19 would turn into
// 4864.
void SwapDateFormatData(uint8_t* block, int32_t length) {
    SystemTableHeader header;
    if (!ReadSystemTableHeader(block, length, header) || header.headerLength < SectionedHeaderMinimum + 2 ||
        header.headerLength > length)
        return;
    SwapWord16(block + SectionedHeaderMinimum);
    int count = Read16(block + SectionedHeaderMinimum);
    for (int n = 0; n < count; ++n) {
        int64_t at = header.headerLength + static_cast<int64_t>(DateFormatElementSize) * n;
        // Stops where the two words of an entry would no longer fit, so a count larger than the
        // block is harmless to the memory behind it.
        if (at + 4 > length)
            break;
        SwapWord16(block + at);
        SwapWord16(block + at + 2);
    }
}

int DateFormatCount(Library* library) {
    if (library == nullptr || library->m_dateFormats.Length() < DateFormatsHeaderLength)
        return 0;
    return Read16(library->m_dateFormats.Data() + SectionedHeaderMinimum);
}

// Reading changes the record: the form asked for replaces the stored one, so an entry may be coded
// or expanded depending on its last reader. Both conversions accept either form.
void GetDateFormatEntry(Library* library, int n, CountedString& out, bool expand) {
    out.SetLength(0);
    if (n < 1 || n > DateFormatCount(library))
        return;
    uint8_t* element = DateElement(library->m_dateFormats.Data(), n);
    // A separate copy is needed because the entry is overwritten below.
    String255 stored;
    stored.SetBytes(element + 5, element[4] > DateFormatTextCapacity ? DateFormatTextCapacity : element[4]);
    if (expand)
        ExpandDateFormat(stored, out);
    else
        EncodeDateFormat(stored, out);
    StoreDateText(element, out.Text(), out.Length());
}

// Setting entry 5 in a record of 2 also creates entries 3 and 4 as empty ones. The entry is
// located only after growing, which may have moved the record.
void SetDateFormatEntry(Library* library, int n, const CountedString& text) {
    if (library == nullptr || n < 1 || n > DateFormatEntryLimit)
        return;
    GrowDateRecord(library, n);
    StoreDateText(DateElement(library->m_dateFormats.Data(), n), text.Text(), text.Length());
}

void LoadDateFormats(Library* library) {
    if (library == nullptr)
        return;
    // The date words are read with the other texts of values.
    (void)GetValueTexts();
    std::vector<uint8_t> block;
    std::vector<uint8_t> record;
    if (ReadSystemTable(library, SystemTableDateFormats, block) &&
        ReadDateFormats(block.data(), static_cast<int32_t>(block.size()), record)) {
        MemoryBlock& target = library->m_dateFormats;
        if (!target.Resize(static_cast<int32_t>(record.size())))
            FatalOutOfMemory();
        std::memcpy(target.Data(), record.data(), record.size());
        target.SetLength(static_cast<int32_t>(record.size()));
        return;
    }
    // The current library's formats are taken over when it is another library that has a record;
    // otherwise the resource defaults are used. Either way the result is saved, so the next load
    // finds a table.
    Library* current = LibraryState().Current();
    if (current == nullptr || current == library || current->m_dateFormats.Length() == 0) {
        SetDefaultDateFormats(library);
    } else if (!library->m_dateFormats.CopyFrom(current->m_dateFormats)) {
        FatalOutOfMemory();
    }
    SaveDateFormats(library);
}

// Drops empty entries from the end only. Those between used entries stay, since dropping them
// would renumber the formats behind them.
int16_t SaveDateFormats(Library* library) {
    if (library == nullptr)
        return 0;
    uint8_t* record = DateRecord(library);
    int count = DateFormatCount(library);
    while (count > 0) {
        String255 text;
        // The test needs the expanded form, because a coded empty entry is two bytes long. The
        // entries tested are left expanded.
        GetDateFormatEntry(library, count, text, true);
        if (!text.IsEmpty())
            break;
        --count;
    }
    record = library->m_dateFormats.Data();
    // With entries 18 and 19 of 19 empty, the count becomes 17, the array size 646 and the block
    // 40 + 646 + 2 = 688 bytes. The count is written before the fields are copied, so that the
    // block carries the new value.
    Write16(record + SectionedHeaderMinimum, static_cast<int16_t>(count));
    Write32(record + SectionedElementArrayOffset, DateFormatElementSize * count);
    std::vector<uint8_t> fields(record + SectionedHeaderMinimum, record + DateFormatsHeaderLength);
    std::vector<uint8_t> block =
        MakeSystemTableBlock(DateFormatsKind, DateFormatsHeaderLength, fields.data(),
                             record + DateFormatsHeaderLength, DateFormatElementSize * count);
    // The record in memory keeps the entries dropped from the table only in
    // its count: it is cut to match.
    library->m_dateFormats.SetLength(static_cast<int32_t>(block.size()));
    std::memcpy(library->m_dateFormats.Data(), block.data(), block.size());
    return WriteSystemTable(library, SystemTableDateFormats, block);
}
