/*
 * Reads the method entries, class variables and method lines that a class keeps in a sectioned
 * record of the older library format, and brings such a record between byte orders and character
 * sets. OpenRecord reads a record into m_ownBlock, checks its kind and header and runs
 * ConvertByteOrder on it, so the reading methods can then take their numbers without swapping.
 * SelectEntry sets m_entry, and ReadEntry copies that entry out; ReadVariableRecord needs no
 * selection. The conversion works on a scratch copy, with TurnedParts noting the stretches already
 * turned, and the copy is written back once the checks have passed.
 */
#include "library/content/class_definition_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/text/character_table.h"
#include "library/content/old_record_kinds.h"
#include "library/library_errors.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"

namespace {

// Offsets of an entry's data.
constexpr int32_t DataFirstLineOffset = 2;
constexpr int32_t DataLocalsFlagOffset = 4;
constexpr int32_t DataLocalsLengthOffset = 6;
constexpr int32_t DataLocalsOffset = 8;
// The room ReadEntry gives beyond the data.
constexpr int32_t EntryHolderRoom = 100;
// An old line: header word, first operand, text length, text.
constexpr int32_t OldLineHeaderSize = 5;
constexpr uint16_t LineKindMask = 0x600;
constexpr uint16_t LineKindSecondOperand = 0x400;
constexpr uint8_t NewRecordVersion = 3;
// The header of a menu's line record of the earlier form.
constexpr int16_t OldEarlierMenuLineHeaderLength = 26;
// Offsets inside a nested NamedEntryRecord.
constexpr int32_t NestedCountOffset = 24;
constexpr int32_t NestedModeOffset = 26;
constexpr int32_t NestedLayoutOffset = 28;
constexpr int32_t NestedClassWordOffset = 30;
constexpr int32_t NestedSlotsOffset = 32;
constexpr int32_t NestedExpectedOffset = 44;
constexpr uint32_t NewVariableRecordExpected = 1000;

// A counted text and a second counted text, translated within the end.
void TranslateCountedTexts(uint8_t* at, const uint8_t* end, const CharacterTable* table, int texts) {
    // The stored length is cut to what is left before the end, so a length byte of 200 with 50
    // bytes behind it translates 50. The step to the next text uses the full stored length; it may
    // pass the end, and the loop test then stops before another length byte is read.
    for (int i = 0; i < texts && at < end; ++i) {
        int32_t length = std::min<int32_t>(at[0], static_cast<int32_t>(end - at - 1));
        table->TranslateBytes(at + 1, length);
        at += 1 + at[0];
    }
}

} // namespace

// ---- Nested variable records ----

bool ConvertNestedVariableRecord(uint8_t* bytes, int32_t length, const CharacterTable* table, bool swap,
                                 bool toThisOrder) {
    // A false result can leave the bytes partly turned. The callers in this file pass a stretch of
    // a scratch copy that is thrown away on failure; a new caller needs a copy of its own.
    if (bytes == nullptr || length < NamedEntryHeaderLength)
        return false;
    OrderTurn turn{swap, toThisOrder};
    // The common header first: the sections must fit the length.
    turn.Word(bytes + 2);
    turn.Word(bytes + 4);
    int32_t header = static_cast<int16_t>(turn.Word(bytes + SectionedHeaderLengthOffset));
    int64_t sizes[4];
    for (int i = 0; i < 4; ++i)
        sizes[i] = static_cast<int32_t>(turn.Long(bytes + SectionedElementArrayOffset + 4 * i));
    if (header < NamedEntryHeaderLength || header > length)
        return false;
    // Summed in 64 bits: four stored lengths near the 32-bit limit would overflow a 32-bit total,
    // which could then seem to fit.
    int64_t total = header;
    for (int64_t size : sizes) {
        if (size < 0)
            return false;
        total += size;
    }
    if (total > length)
        return false;
    int32_t count = turn.Word(bytes + NestedCountOffset);
    turn.Word(bytes + NestedModeOffset);
    turn.Word(bytes + NestedClassWordOffset);
    // The layout byte decides which header bytes hold 32-bit numbers: with 0 the one at offset 44,
    // with 2 those from offset 32 to the header's end. For other values these bytes are left as
    // they are.
    if (bytes[NestedLayoutOffset] == 0)
        turn.Long(bytes + NestedExpectedOffset);
    else if (bytes[NestedLayoutOffset] == 2)
        for (int32_t at = NestedSlotsOffset; at < NamedEntryHeaderLength; at += 4)
            turn.Long(bytes + at);
    // The fields, each inside the element array, their texts inside the
    // element data (the last section).
    int64_t fit = sizes[0] / NamedEntryElementSize;
    // A count larger than the element array can hold is cut down, not refused: with room for 3
    // elements and a stored count of 10, three are turned.
    count = static_cast<int32_t>(std::min<int64_t>({count, fit, NamedEntryFieldLimit}));
    // The second stored length belongs to the section that lies last, so sizes[1] is missing from
    // this sum. A header of 48 and lengths 40, 10, 0 and 6 put the data at 94 to 104.
    int64_t dataStart = header + sizes[0] + sizes[2] + sizes[3];
    int64_t dataEnd = dataStart + sizes[1];
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* element = bytes + header + n * NamedEntryElementSize;
        turn.Word(element + 2);
        uint32_t offset = turn.Long(element + 6);
        // Offset 0 is taken as a field without texts, and an offset beyond the section is passed
        // over without refusing the record.
        if (TranslationActive(table) && offset != 0 && dataStart + offset < dataEnd)
            TranslateCountedTexts(bytes + dataStart + offset, bytes + dataEnd, table, 2);
    }
    return true;
}

// ---- TurnedParts ----

bool TurnedParts::Begin(int64_t start, bool& seen) const {
    // With a part from 100 to 140 kept, a start at 100 is seen, 120 is refused and 140 is free,
    // since the end lies just outside the part.
    seen = false;
    for (const auto& [from, to] : m_parts) {
        if (from == start)
            seen = true;
        else if (from < start && start < to)
            return false;
    }
    return true;
}

bool TurnedParts::End(int64_t start, int64_t end) {
    // Looks for a kept part that begins strictly inside the new one: with a part at 100, 90 to 110
    // is refused and 80 to 100 accepted. A start inside an older part is not noticed here, so
    // Begin has to be asked first.
    for (const auto& [from, to] : m_parts)
        if (start < from && from < end)
            return false;
    m_parts.emplace_back(start, end);
    return true;
}

// ---- ClassDefinitionRecord ----

int16_t ClassDefinitionRecord::OpenFromOldLibrary(OldLibraryReader& reader, int32_t record) {
    return OpenRecord(reader, record, ClassDefinitionElementSize, 0, ClassDefinitionHeaderLength);
}

int16_t ClassDefinitionRecord::OpenRecord(OldLibraryReader& reader, int32_t record, int16_t elementSize,
                                          uint8_t kind, int16_t headerLength) {
    // Dropped first, so that a failed read does not leave the object on the record and entry of an
    // earlier call.
    m_block = nullptr;
    m_entry = -1;
    int16_t code = reader.ReadRecord(record, m_ownBlock, false, true);
    if (code != 0)
        return code;
    // The kind byte may be looked at only when the block holds at least the smallest header.
    if (m_ownBlock.Length() < SectionedHeaderMinimum)
        return LibraryRecordDamaged;
    uint8_t stored = m_ownBlock.Data()[SectionedKindOffset];
    // Without a kind: any record that carries the method sections (a menu
    // class keeps them beside its lines, in a search-form record).
    bool kindFits = kind == 0 ? stored == OldFieldRecordKind || stored == OldFieldRecordKindAlternate ||
                                    stored == OldMenuLineRecordKind
                              : stored == kind;
    if (!kindFits)
        return LibraryNotALibrary;
    Attach(m_ownBlock, &reader, elementSize, stored, headerLength, &code);
    if (code != 0)
        return code;
    // A header shorter than its kind's is no record of a form read here.
    int16_t least = kind != 0                         ? headerLength
                    : stored == OldMenuLineRecordKind ? OldEarlierMenuLineHeaderLength
                                                      : ClassDefinitionHeaderLength;
    if (HeaderLength() < least) {
        m_block = nullptr;
        return LibraryNotALibrary;
    }
    bool otherOrder = InOtherOrder();
    // Swapping is asked for only when the record is marked as being in the other order; the
    // character table is passed in either case.
    code = ConvertByteOrder(&StoredToWindowsTable(), otherOrder);
    if (code != 0)
        m_block = nullptr;
    return code;
}

int16_t ClassDefinitionRecord::AttachBlock(MemoryBlock& holder, Library* library) {
    m_entry = -1;
    return AttachOrMake(holder, library, ClassDefinitionElementSize, OldFieldRecordKind,
                        ClassDefinitionHeaderLength, NewRecordVersion);
}

void ClassDefinitionRecord::SelectEntry(int32_t n) {
    m_entry = -1;
    if (n < 0 || n >= ClassDefinitionEntryLimit || !HasBlock())
        return;
    // Asking for entry 7 of a record with 3 entries extends the table to 8. As m_entry was cleared
    // above, a failed extension leaves no entry selected.
    if (n >= EntryCount() && ExtendEntries(n + 1) != 0)
        return;
    m_entry = n;
}

bool ClassDefinitionRecord::ReadEntry(OldMethodEntry& out) const {
    out.name.SetLength(0);
    out.value = 0;
    out.length = 0;
    if (!out.data.ResizeZeroed(EntryHolderRoom))
        FatalOutOfMemory();
    out.data.SetLength(0);
    if (m_entry < 0 || !HasBlock())
        return false;
    int64_t offset = EntryOffset(m_entry);
    int64_t size = SectionSize(Section::EntryData);
    // Offset 0 is free to mean an empty entry, because the flag byte of the entry data itself sits
    // there.
    if (offset <= 0 || offset >= size)
        return false;
    const uint8_t* data = Bytes() + SectionStart(Section::EntryData);
    const uint8_t* entry = data + offset;
    // The number follows the name and the data length follows the number: an entry at 60 with a
    // 5-letter name has them at 66 and 68 and its data from 70. Both ends are checked against the
    // section before out is filled, so an entry that does not fit leaves out empty.
    int64_t nameEnd = offset + 1 + entry[0];
    if (nameEnd + 4 > size)
        return false;
    int32_t length = ReadOld16(data + nameEnd + 2, false);
    if (nameEnd + 4 + length > size)
        return false;
    out.name.SetBytes(entry + 1, entry[0]);
    out.value = ReadOld16(data + nameEnd, false);
    if (!out.data.ResizeZeroed(length + EntryHolderRoom))
        FatalOutOfMemory();
    std::memcpy(out.data.Data(), data + nameEnd + 4, static_cast<size_t>(length));
    out.data.SetLength(length);
    out.length = length;
    return true;
}

void ClassDefinitionRecord::ReadVariableRecord(MemoryBlock& out) const {
    BlockPosition prefix;
    int32_t length = 0;
    // A class-variable record that is missing or does not fit is not reported as an error; the
    // caller gets a new record in its place.
    if (HasBlock() && GetPrefix(prefix, length) && length >= NamedEntryHeaderLength &&
        CheckSectionedHeader(prefix.Address(), length)) {
        if (!out.ResizeZeroed(length))
            FatalOutOfMemory();
        std::memcpy(out.Data(), prefix.Address(), static_cast<size_t>(length));
        out.SetLength(length);
        return;
    }
    if (SectionedRecord::InitRecord(out, NewRecordVersion, OldVariableRecordKind, NamedEntryHeaderLength) !=
        0)
        FatalOutOfMemory();
    WriteOld32(out.Data() + NestedExpectedOffset, NewVariableRecordExpected, false);
}

void ClassDefinitionRecord::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    MoveSectionToEnd(oldOrder);
    // This void override cannot pass the result on: a record that does not fit stays unconverted,
    // and a caller who must know calls ConvertByteOrder directly.
    ConvertByteOrder(table, swap);
}

int16_t ClassDefinitionRecord::ConvertByteOrder(const CharacterTable* table, bool swap) {
    if (!HasBlock())
        return 0;
    int32_t length = std::min(TotalSize(), Block()->Length());
    if (!CheckSectionedHeader(Bytes(), length))
        return LibraryRecordDamaged;
    // The direction comes from the record's own mark, not from the caller.
    bool toThisOrder = InOtherOrder();
    // Converted in a scratch copy: a record that does not fit stays as it
    // was.
    std::vector<uint8_t> copy(Bytes(), Bytes() + length);
    if (!ConvertMethodSections(copy.data(), length, table, swap, toThisOrder))
        return LibraryRecordDamaged;
    if (!ConvertOwnSections(copy.data(), length, table, swap, toThisOrder))
        return LibraryRecordDamaged;
    // Flipping the mark notes the new order, so a second call with swap turns the record back:
    // 0x43 becomes 0x03, then 0x43 again. With swap false the numbers keep their order and the
    // mark must stay.
    if (swap)
        copy[SectionedVersionOffset] ^= SectionedOtherOrder;
    std::memcpy(Bytes(), copy.data(), copy.size());
    return 0;
}

// The plain record has nothing to convert beyond the method sections, so it reports success and
// ConvertByteOrder goes on to write the copy back.
bool ClassDefinitionRecord::ConvertOwnSections(uint8_t*, int32_t, const CharacterTable*, bool, bool) const {
    return true;
}

bool ClassDefinitionRecord::IsPushButtonMethod(int32_t) const {
    return false;
}

bool ClassDefinitionRecord::ConvertMethodSections(uint8_t* bytes, int32_t length, const CharacterTable* table,
                                                  bool swap, bool toThisOrder) {
    OrderTurn turn{swap, toThisOrder};
    // Elements, entry table and entry data follow the header without gaps: a header of 32, 8 bytes
    // of elements and a 12-byte table put three offsets at 40 and the entry data at 52. These
    // header numbers are read unswapped even in a record of the other order.
    int64_t header = static_cast<int16_t>(ReadOld16(bytes + SectionedHeaderLengthOffset, false));
    int64_t tableStart = header + ReadOld32(bytes + SectionedElementArrayOffset, false);
    int64_t tableSize = ReadOld32(bytes + SectionedEntryTableOffset, false);
    int64_t dataStart = tableStart + tableSize;
    int64_t dataSize = ReadOld32(bytes + SectionedEntryDataOffset, false);
    if (dataStart + dataSize > length)
        return false;
    int64_t entries = tableSize / 4;
    if (entries > ClassDefinitionEntryLimit)
        return false;
    uint8_t* data = bytes + dataStart;
    TurnedParts parts;
    // The class variables ahead of the entries.
    if (dataSize > 4 && data[0] != 0) {
        int64_t prefixLength = turn.Word(data + 2);
        if (prefixLength < 4 || prefixLength > dataSize)
            return false;
        // Keeping the prefix as a part makes Begin refuse an entry that starts among the class
        // variables. It stays kept even when the flag byte is cleared below.
        parts.End(0, prefixLength);
        uint8_t* prefix = data + 4;
        int32_t nested = static_cast<int32_t>(prefixLength - 4);
        // A nested record whose header is not that of a definition is
        // dropped, as the record's reader would drop it.
        if (CheckOldDefinitionHeader(prefix, nested, swap && toThisOrder, swap && toThisOrder))
            data[0] = 0;
        else if (!ConvertNestedVariableRecord(prefix, nested, table, swap, toThisOrder))
            return false;
    }
    for (int64_t n = 0; n < entries; ++n) {
        // The slot is turned before the test for repeats, because two slots may name the same
        // entry: both slots need turning, the shared bytes only once.
        int64_t offset = turn.Long(bytes + tableStart + 4 * n);
        if (offset == 0)
            continue;
        bool seen = false;
        if (offset >= dataSize || !parts.Begin(offset, seen))
            return false;
        if (seen)
            continue;
        uint8_t* entry = data + offset;
        int64_t nameEnd = offset + 1 + entry[0];
        if (nameEnd + 4 > dataSize)
            return false;
        if (TranslationActive(table))
            table->TranslateBytes(entry + 1, entry[0]);
        turn.Word(data + nameEnd);
        int64_t dataLength = turn.Word(data + nameEnd + 2);
        // The part is kept before the lines are looked at, so an entry without data also guards
        // its name and words against an overlap.
        if (nameEnd + 4 + dataLength > dataSize || !parts.End(offset, nameEnd + 4 + dataLength))
            return false;
        if (dataLength == 0)
            continue;
        uint8_t* code = data + nameEnd + 4;
        int64_t firstLine = 1;
        // The lines begin after the header words and the locals: lines laid
        // over them would turn their words a second time.
        int64_t linesFrom = 1;
        if (dataLength > 3 && code[0] != 0) {
            firstLine = turn.Word(code + DataFirstLineOffset);
            linesFrom = DataFirstLineOffset + 2;
            if (dataLength >= DataLocalsOffset && code[DataLocalsFlagOffset] == 1) {
                // The length counts from offset 4. A length of 60 leaves 56 bytes for the nested
                // record at 8, and the lines can begin at 64 at the earliest.
                int64_t localsLength = turn.Word(code + DataLocalsLengthOffset);
                if (localsLength < 4 || DataLocalsFlagOffset + localsLength > dataLength)
                    return false;
                if (!ConvertNestedVariableRecord(code + DataLocalsOffset,
                                                 static_cast<int32_t>(localsLength - 4), table, swap,
                                                 toThisOrder))
                    return false;
                linesFrom = DataLocalsFlagOffset + localsLength;
            }
        }
        // A first line equal to the data length is accepted and means a method without lines.
        if (firstLine < linesFrom || firstLine > dataLength)
            return false;
        // Each step is at least 5 bytes, so the walk ends; a line with 3 characters of text takes
        // 8.
        for (int64_t at = firstLine; at < dataLength;) {
            if (at + OldLineHeaderSize > dataLength)
                return false;
            uint16_t lineHeader = turn.Word(code + at);
            turn.Word(code + at + 2);
            int32_t textLength = code[at + 4];
            uint8_t* text = code + at + OldLineHeaderSize;
            if (at + OldLineHeaderSize + textLength > dataLength)
                return false;
            // A parameter kind of 2, as in header 0x0412, means the text bytes are a number: two
            // of them are swapped and kept from the character table, which could alter them. For
            // the other kinds the same two bits are handed to TranslateTextRuns.
            if ((lineHeader & LineKindMask) == LineKindSecondOperand) {
                if (textLength == 2 && swap)
                    SwapOld16(text);
            } else if (TranslationActive(table)) {
                table->TranslateTextRuns(text, textLength, static_cast<int16_t>((lineHeader >> 9) & 3));
            }
            at += OldLineHeaderSize + textLength;
        }
    }
    return true;
}
