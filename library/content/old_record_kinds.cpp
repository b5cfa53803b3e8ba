/*
 * Reads, edits and converts records of an older library format in place in their memory blocks: a
 * list of named fields, a library header and a class directory ordered by name. Both list records
 * pair fixed-size elements with variable element data, two length-prefixed texts, and keep their
 * own count in the header, which Count caps by the number of elements. The accessors read numbers
 * in native byte order, so a record from the other byte order must go through Convert before they
 * are used. ConvertToDefinition then copies a field list, its header values and its connections
 * into a DefinitionReader and saves that.
 */
#include "library/content/old_record_kinds.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/character_table.h"
#include "core/values/stored_types.h"
#include "library/content/definition_reader.h"
#include "library/library_errors.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"

namespace {

// Byte offsets in the record header, behind the common section fields. The values at 24, 26 and 30
// are 16 bits wide, the layout at 28 is a single byte that can be read before any swap, the slots
// from 32 are one byte each, and the value at 44 has 32 bits.
constexpr int32_t CountOffset = 24;
constexpr int32_t ModeOffset = 26;
constexpr int32_t LayoutOffset = 28;
constexpr int32_t ClassWordOffset = 30;
constexpr int32_t SlotsOffset = 32;
constexpr int32_t ExpectedOffset = 44;
constexpr int32_t DefaultExpected = 1000;
constexpr uint8_t NamedEntryVersion = 3;
// An empty field is stored with this type and bytes 1 to 5 zero.
constexpr int32_t EmptyType = 20, EmptyStoredType = 21;
// Codes up to 19 go through FromStoredTypeCode when a type is read; higher ones are handed out as
// stored.
constexpr int32_t LastStoredCode = 19;

// The size of a name and a second text at data, -1 when they do not fit.
int32_t TwoTextsSize(const uint8_t* data, int32_t available) {
    // The second length byte sits at index data[0] + 1, so data[0] + 2 bytes must be there before
    // it may be read. A 3-byte name and a 2-byte second text need 5 bytes for this test and give a
    // size of 3 + 2 + 2 = 7.
    if (data == nullptr || available < 1 || data[0] + 2 > available)
        return -1;
    int32_t size = data[0] + 2 + data[data[0] + 1];
    return size <= available ? size : -1;
}

// Text which (0 or 1) of the two texts at the element data offset of a
// record, empty when it runs past the element data.
void TwoTextsAt(const SectionedRecord& record, int32_t offset, int which, CountedString& out) {
    // Emptied first, so that each early return below leaves an empty text and not the caller's old
    // one.
    out.SetLength(0);
    BlockPosition position = record.ElementDataPosition(0, offset);
    uint8_t* data = position.Address();
    if (data == nullptr)
        return;
    int32_t available = record.SectionSize(Section::ElementData) - offset;
    int32_t at = 0;
    // Walks from length byte to length byte, checking the bounds before each read. With a 3-byte
    // name, the second text has its length at 0 + 1 + 3 = 4 and its characters from 5.
    for (int i = 0; i <= which; ++i) {
        if (at >= available || at + 1 + data[at] > available)
            return;
        if (i == which)
            out.SetBytes(data + at + 1, data[at]);
        at += 1 + data[at];
    }
}

// The two texts as element data bytes.
std::vector<uint8_t> TwoTexts(const CountedString& name, const CountedString& second) {
    std::vector<uint8_t> bytes;
    bytes.push_back(name.Length());
    bytes.insert(bytes.end(), name.Text(), name.Text() + name.Length());
    bytes.push_back(second.Length());
    bytes.insert(bytes.end(), second.Text(), second.Text() + second.Length());
    return bytes;
}

// Translates both texts of an element's data in place.
void TranslateTwoTexts(uint8_t* data, int32_t available, const CharacterTable* table) {
    // Data whose lengths do not fit is left as it is. The length bytes themselves are kept out of
    // the translation, since the position of the second text is computed from the first one.
    if (TwoTextsSize(data, available) < 0)
        return;
    table->TranslateBytes(data + 1, data[0]);
    uint8_t* second = data + 1 + data[0];
    table->TranslateBytes(second + 1, second[0]);
}

} // namespace

// ---- NamedEntryRecord ----

namespace {

// The end of both constructors: the error to the caller, or fatal.
void ReportConstruction(int16_t code, int16_t* error) {
    // With a pointer the code is stored even when it is 0, so the caller can test it without
    // setting it beforehand.
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
}

} // namespace

NamedEntryRecord::NamedEntryRecord(OldLibraryReader& reader, int32_t record, int16_t* error) {
    MemoryBlock* block = nullptr;
    int16_t code = reader.ReadCachedRecord(record, false, block);
    if (code == 0) {
        // Only after the attach succeeds is the record number tied to this object with
        // SetOwningItem; when it fails, the record just read is released here, as no owner has
        // been set for it.
        Attach(*block, &reader, NamedEntryElementSize, OldNamedEntryKind, NamedEntryHeaderLength, &code);
        if (code == 0)
            SetOwningItem(&reader, record);
        else
            reader.ReleaseItem(record);
    }
    if (code == 0)
        code = InitIfNew();
    ReportConstruction(code, error);
}

NamedEntryRecord::NamedEntryRecord(MemoryBlock& holder, Library* library, int16_t* error) {
    int16_t code = 0;
    AttachBlock(holder, library, &code);
    ReportConstruction(code, error);
}

// Unlike the constructors, this drops an error when no pointer is given and does not end in a
// fatal error.
void NamedEntryRecord::AttachBlock(MemoryBlock& holder, Library* library, int16_t* error) {
    int16_t code = 0;
    Attach(holder, library, NamedEntryElementSize, OldNamedEntryKind, NamedEntryHeaderLength, &code);
    if (code == 0)
        code = InitIfNew();
    if (error != nullptr)
        *error = code;
}

// A version of 0, with the byte order flag masked out, marks a block that has not been set up yet.
// Any other version means existing content, which must not be initialised again. Having no block
// counts as success.
int16_t NamedEntryRecord::InitIfNew() {
    if (!HasBlock() || (Version() & ~SectionedOtherOrder) != 0)
        return 0;
    return InitRecord(*m_block) ? 0 : static_cast<int16_t>(ErrorOutOfMemory);
}

// The base answers an error code with 0 for success, this method true for success, hence the
// comparison with 0. The default count is written after the base has set up the header.
bool NamedEntryRecord::InitRecord(MemoryBlock& holder) {
    if (SectionedRecord::InitRecord(holder, NamedEntryVersion, OldNamedEntryKind, NamedEntryHeaderLength) !=
        0)
        return false;
    WriteOld32(holder.Data() + ExpectedOffset, DefaultExpected, false);
    return true;
}

int32_t NamedEntryRecord::ElementDataSize(int16_t, const uint8_t* data, int32_t available) {
    return TwoTextsSize(data, available);
}

// The smallest of three bounds: a stored count of 300 over 12 elements gives at most 12, so a loop
// up to Count stays within the element array.
int16_t NamedEntryRecord::Count() const {
    if (!HasBlock())
        return 0;
    int32_t stored = ReadOld16(Bytes() + CountOffset, false);
    return static_cast<int16_t>(std::min<int32_t>({stored, ElementCount(), NamedEntryFieldLimit}));
}

// Writes without testing for a block, so callers must have one. A count above the number of
// elements is stored but has no effect on what Count answers.
void NamedEntryRecord::SetCount(int32_t count) {
    WriteOld16(Bytes() + CountOffset, static_cast<uint16_t>(count), false);
}

// Field numbers start at 1. A number out of range and an element offset of 0, which stands for a
// field without texts, both give an empty text.
void NamedEntryRecord::FieldText(int16_t n, int which, CountedString& out) const {
    out.SetLength(0);
    if (n < 1 || n > Count())
        return;
    int32_t offset = ElementOffset(n);
    if (offset != 0)
        TwoTextsAt(*this, offset, which, out);
}

void NamedEntryRecord::GetName(int16_t n, CountedString& out) const {
    FieldText(n, 0, out);
}
void NamedEntryRecord::GetSecondText(int16_t n, CountedString& out) const {
    FieldText(n, 1, out);
}

bool NamedEntryRecord::IsUnnamed(int16_t n) const {
    String255 name;
    GetName(n, name);
    return name.IsEmpty();
}

void NamedEntryRecord::SetTexts(int16_t n, const CountedString& name, const CountedString& second) {
    if (n < 1 || n > NamedEntryFieldLimit || !HasBlock())
        return;
    int16_t code = 0;
    // The texts hang on an element, so a field beyond the array first gets a zeroed one. The count
    // is raised next, because the getters answer nothing for a field above it: writing field 6 of
    // a record that counts 4 sets it to 6.
    if (n > ElementCount()) {
        uint8_t element[NamedEntryElementSize] = {};
        SetElement(n, element, &code);
    }
    if (code == 0 && n > Count())
        SetCount(n);
    if (code != 0)
        return;
    // Two empty texts remove the element's data instead of storing two zero length bytes.
    if (name.IsEmpty() && second.IsEmpty()) {
        SetElementData(n, nullptr, 0, &code);
        return;
    }
    std::vector<uint8_t> bytes = TwoTexts(name, second);
    SetElementData(n, bytes.data(), static_cast<int32_t>(bytes.size()), &code);
}

// SetTexts replaces both texts together, so the one that is to stay is read first and passed back
// in. SetSecondText does the same the other way round.
void NamedEntryRecord::SetName(int16_t n, const CountedString& name) {
    String255 second;
    GetSecondText(n, second);
    SetTexts(n, name, second);
}

void NamedEntryRecord::SetSecondText(int16_t n, const CountedString& text) {
    String255 name;
    GetName(n, name);
    SetTexts(n, name, text);
}

// Element bytes: 0 type, 1 subtype, 2 and 3 length, 4 indexed, 5 key length, 6 to 9 the offset of
// the texts. A field number out of range leaves the default type in out.
void NamedEntryRecord::GetType(int16_t n, ClassFieldType& out) const {
    out = ClassFieldType{};
    if (n < 1 || n > Count())
        return;
    const uint8_t* element = GetElement(n, nullptr).Address();
    out.type.valueType = element[0];
    out.type.subtype = element[1];
    out.type.length = ReadOld16(element + 2, false);
    out.indexed = element[4] != 0;
    out.keyLength = element[5];
    // An indexed field stored with key length 0 takes its key length from the field length,
    // limited by the cap.
    if (out.indexed && out.keyLength == 0)
        out.keyLength = static_cast<int16_t>(std::min<int32_t>(out.type.length, NamedEntryKeyLengthCap));
    if (element[0] <= LastStoredCode) {
        int32_t valueType = 0;
        uint8_t subtype = 0;
        FromStoredTypeCode(element[0], element[1], valueType, subtype);
        out.type.valueType = valueType;
        out.type.subtype = subtype;
    }
}

void NamedEntryRecord::FieldTypeOf(int16_t n, ClassFieldType& out) const {
    GetType(n, out);
}

void NamedEntryRecord::SetType(int16_t n, const ClassFieldType& type) {
    if (n < 1 || n > NamedEntryFieldLimit || !HasBlock())
        return;
    int16_t code = 0;
    // Starts from the existing element so that the text offset in bytes 6 to 9 survives a change
    // of type. For a new field it stays 0, meaning no texts.
    uint8_t element[NamedEntryElementSize] = {};
    if (n <= ElementCount())
        GetElement(n, element);
    if (type.type.valueType == EmptyType) {
        element[0] = EmptyStoredType;
        std::memset(element + 1, 0, 5);
    } else {
        element[0] = static_cast<uint8_t>(type.type.valueType);
        element[1] = type.type.subtype;
        // Limited before the cast to 16 bits, so an overlong length is stored as the limit and
        // does not wrap round.
        WriteOld16(element + 2, static_cast<uint16_t>(std::min(type.type.length, NamedEntryLengthLimit)),
                   false);
        element[4] = type.indexed ? 1 : 0;
        element[5] = static_cast<uint8_t>(type.keyLength);
    }
    SetElement(n, element, &code);
    if (code == 0 && n > Count())
        SetCount(n);
}

int32_t NamedEntryRecord::ClassMode() const {
    return HasBlock() ? ReadOld16(Bytes() + ModeOffset, false) : 0;
}

int32_t NamedEntryRecord::ExpectedRecordCount() const {
    return HasBlock() && Layout() != 1 ? static_cast<int32_t>(ReadOld32(Bytes() + ExpectedOffset, false)) : 0;
}

int16_t NamedEntryRecord::ClassWord() const {
    return HasBlock() ? static_cast<int16_t>(ReadOld16(Bytes() + ClassWordOffset, false)) : 0;
}

uint8_t NamedEntryRecord::Layout() const {
    return HasBlock() ? Bytes()[LayoutOffset] : 0;
}

// The slots are single bytes and 0 marks a free one. Without the range test, group 0 would be
// found in a free slot.
bool NamedEntryRecord::IsConnected(int32_t group) const {
    if (!HasBlock() || Layout() == 1 || group < 1 || group > 255)
        return false;
    const uint8_t* slots = Bytes() + SlotsOffset;
    return std::find(slots, slots + NamedEntryConnectionSlots, group) != slots + NamedEntryConnectionSlots;
}

// A cursor walk: start with group 0 and pass back each group received, until false comes with
// group 0 again. Slots 5, 0, 9, 5 give 5, then 9, then the end, as the second 5 is a repeat.
bool NamedEntryRecord::NextConnection(int32_t& group) const {
    if (!HasBlock() || Layout() == 1) {
        group = 0;
        return false;
    }
    const uint8_t* slots = Bytes() + SlotsOffset;
    int i = 0;
    if (group != 0) {
        // Resumes one slot behind the first slot holding the group. If the group is no longer
        // there, i runs past the last slot and the walk ends, so removing the current group inside
        // such a loop would stop it early.
        while (i < NamedEntryConnectionSlots && slots[i] != group)
            ++i;
        ++i;
    }
    // A group a slot before already names (a damaged record) is that
    // connection again, not another one: the walk would go round for ever.
    for (; i < NamedEntryConnectionSlots; ++i)
        if (slots[i] != 0 && std::find(slots, slots + i, slots[i]) == slots + i) {
            group = slots[i];
            return true;
        }
    group = 0;
    return false;
}

bool NamedEntryRecord::NextFileClass(int16_t& number) const {
    int32_t group = number;
    bool found = NextConnection(group);
    number = static_cast<int16_t>(group);
    return found;
}

// Adding a group already present and removing an absent one change nothing, so a group is not
// entered twice here.
void NamedEntryRecord::SetConnection(int32_t group, bool add) {
    if (!HasBlock() || Layout() == 1 || group < 1 || group > 255)
        return;
    uint8_t* slots = Bytes() + SlotsOffset;
    uint8_t* found = std::find(slots, slots + NamedEntryConnectionSlots, group);
    if (found != slots + NamedEntryConnectionSlots) {
        if (!add) {
            // Closes the gap so that the later slots keep their order, then frees the last one: 3,
            // 5, 9 without 5 becomes 3, 9, 0.
            std::memmove(found, found + 1,
                         static_cast<size_t>(slots + NamedEntryConnectionSlots - found - 1));
            slots[NamedEntryConnectionSlots - 1] = 0;
        }
        return;
    }
    if (!add)
        return;
    // Searched from the end, so in an empty table the first group goes into the last slot and the
    // next one before it. When no slot is 0, the table stays unchanged.
    for (int i = NamedEntryConnectionSlots - 1; i >= 0; --i)
        if (slots[i] == 0) {
            slots[i] = static_cast<uint8_t>(group);
            return;
        }
}

int16_t NamedEntryRecord::Save(bool flag) {
    if (HasBlock()) {
        // Only unnamed fields at the end are dropped. With names A, B, none, C, none, last becomes
        // 4: the unnamed third field stays, because removing it would renumber C.
        int16_t last = Count();
        while (last > 0 && IsUnnamed(last))
            --last;
        int16_t code = 0;
        // Runs from the highest element down, so a deletion does not shift those still to be
        // deleted. It starts at ElementCount, not Count, and so also clears elements beyond the
        // stored count.
        for (int32_t n = ElementCount(); n > last; --n)
            DeleteElement(static_cast<int16_t>(n), &code);
        SetCount(last);
    }
    return SectionedRecord::Save(flag);
}

void NamedEntryRecord::SwapAndTranslate(uint8_t* record, int32_t length, const CharacterTable* table,
                                        bool swap, bool header) {
    if (record == nullptr || length < NamedEntryHeaderLength)
        return;
    // The common section fields come first, since the sizes read further down are taken in native
    // order. A caller passing header as false must already have them in that order.
    if (swap && header) {
        record[0] &= static_cast<uint8_t>(~SectionedOtherOrder);
        for (int at : {2, 4, 6})
            SwapOld16(record + at);
        for (int at = 8; at < 24; at += 4)
            SwapOld32(record + at);
    }
    if (!swap && !TranslationActive(table))
        return;
    if (swap) {
        SwapOld16(record + CountOffset);
        SwapOld16(record + ModeOffset);
        SwapOld16(record + ClassWordOffset);
        // The layout decides what lies behind the fixed words: one 32-bit number at 44 for layout
        // 0, 32-bit numbers from 32 to the end of the header for layout 2. Other layouts have
        // nothing swapped there. The byte slots of layout 0 need no swap.
        if (record[LayoutOffset] == 0)
            SwapOld32(record + ExpectedOffset);
        else if (record[LayoutOffset] == 2)
            for (int at = SlotsOffset; at < NamedEntryHeaderLength; at += 4)
                SwapOld32(record + at);
    }
    // The fields, bounded by the element array and the record.
    int32_t headerLength = static_cast<int16_t>(ReadOld16(record + 6, false));
    int64_t arraySize = ReadOld32(record + 8, false);
    // The element data lies behind the header, the element array and the sections sized at 16 and
    // 20. With a header of 48, an array of 20 and both sections empty, it starts at 68. Its end is
    // cut to the record length, so wrong sizes do not lead outside the block.
    int64_t dataStart = static_cast<int64_t>(headerLength) + arraySize + ReadOld32(record + 16, false) +
                        ReadOld32(record + 20, false);
    int64_t dataEnd = std::min<int64_t>(dataStart + ReadOld32(record + 12, false), length);
    int32_t count = ReadOld16(record + CountOffset, false);
    // How many whole elements really fit: an array size of 50 with only 35 bytes left in the
    // record gives 3. The lower bound of 0 catches a header length beyond the record.
    int64_t fit = std::min<int64_t>(arraySize, length - headerLength) / NamedEntryElementSize;
    count = static_cast<int32_t>(std::min<int64_t>({count, std::max<int64_t>(fit, 0), NamedEntryFieldLimit}));
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* element = record + headerLength + n * NamedEntryElementSize;
        if (swap) {
            // The length at 2 and the text offset at 6 are the element's only numbers wider than a
            // byte. The offset must be swapped before it is used to find the texts.
            SwapOld16(element + 2);
            SwapOld32(element + 6);
        }
        uint32_t offset = ReadOld32(element + 6, false);
        if (TranslationActive(table) && offset != 0 && dataStart + offset < dataEnd)
            TranslateTwoTexts(record + dataStart + offset, static_cast<int32_t>(dataEnd - dataStart - offset),
                              table);
    }
}

void NamedEntryRecord::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    // Must come before the swap and translation, whose section positions are computed for the
    // arrangement this call leaves behind.
    MoveSectionToEnd(oldOrder);
    if (HasBlock())
        SwapAndTranslate(Bytes(), TotalSize(), table, swap, false);
}

int16_t NamedEntryRecord::ConvertToDefinition(DefinitionReader& reader) {
    reader.SetClassMode(ClassMode());
    reader.SetExpectedRecordCount(ExpectedRecordCount());
    reader.SetClassWord(ClassWord());
    // Trailing unnamed fields are left out just as in Save, while unnamed ones in between are
    // carried over so that the later fields keep their numbers.
    int16_t last = Count();
    while (last > 0 && IsUnnamed(last))
        --last;
    String255 text;
    for (int16_t n = 1; n <= last; ++n) {
        // The field setters below take no number and work on the field selected here, so this has
        // to come first in each round.
        reader.SelectField(n);
        GetName(n, text);
        reader.SetFieldName(text, false);
        GetSecondText(n, text);
        reader.SetFieldText(text, false);
        ClassFieldType type;
        GetType(n, type);
        DefinitionFieldType field;
        // Copies only the part both field types share; the index flag and key length are set by
        // hand after it.
        static_cast<FieldType&>(field) = type.type;
        field.indexed = type.indexed;
        field.keyLength = type.keyLength;
        reader.SetFieldType(field);
    }
    int32_t group = 0;
    while (NextConnection(group))
        reader.SetConnection(group, true);
    return reader.Save(true);
}

// True means the header is not acceptable, which includes a missing or short one. The array must
// have exactly 10 bytes for each counted field, 120 for a count of 12. The two swap flags are
// separate because the section lengths may be in a different byte order from the record's own
// count.
bool CheckOldDefinitionHeader(const uint8_t* header, int32_t available, bool swap, bool swapLengths) {
    if (header == nullptr || available < NamedEntryHeaderLength)
        return true;
    int32_t headerLength = static_cast<int16_t>(ReadOld16(header + 6, swapLengths));
    int32_t count = ReadOld16(header + CountOffset, swap);
    int64_t arraySize = static_cast<int32_t>(ReadOld32(header + 8, swapLengths));
    return headerLength < NamedEntryHeaderLength || count >= 256 || arraySize != 10LL * count;
}

// ---- OldLibraryHeaderRecord ----

void OldLibraryHeaderRecord::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    MoveSectionToEnd(oldOrder);
    if (!HasBlock() || TotalSize() < OldHeaderLength)
        return;
    uint8_t* bytes = Bytes();
    if (swap) {
        SwapOld32(bytes + OldHeaderNumberOffset);
        // The words are numbered from 1, so the first one swapped lies 2 bytes behind
        // OldHeaderWordsOffset.
        for (int n = 1; n <= OldHeaderWordCount; ++n)
            SwapOld16(bytes + OldHeaderWordsOffset + 2 * n);
    }
    if (TranslationActive(table))
        for (int n = 0; n < OldHeaderNameCount; ++n) {
            // Each name has a slot of fixed size with its length in front. The length is capped at
            // the slot's remaining bytes, so that a damaged one does not carry the translation
            // into the next name.
            uint8_t* name = bytes + OldHeaderNamesOffset + OldHeaderNameSize * n;
            table->TranslateBytes(name + 1, std::min<int>(name[0], OldHeaderNameSize - 1));
        }
}

// ---- OldClassDirectory ----

int32_t OldClassDirectory::ElementDataSize(int16_t, const uint8_t* data, int32_t available) {
    return TwoTextsSize(data, available);
}

// A header too short to hold the count is treated as an empty directory, which also keeps loops
// over the entries from starting.
int32_t OldClassDirectory::Count() const {
    if (!HasBlock() || HeaderLength() < OldDirectoryHeaderLength)
        return 0;
    return std::min<int32_t>(ReadOld16(Bytes() + OldDirectoryCountOffset, false), ElementCount());
}

void OldClassDirectory::SetCount(int32_t count) {
    WriteOld16(Bytes() + OldDirectoryCountOffset, static_cast<uint16_t>(count), false);
}

void OldClassDirectory::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    MoveSectionToEnd(oldOrder);
    if (!HasBlock() || HeaderLength() < OldDirectoryHeaderLength)
        return;
    uint8_t* bytes = Bytes();
    if (swap)
        for (int32_t at = 24; at < 36; at += 2)
            SwapOld16(bytes + at);
    // Read only after the header words are swapped, since Count takes its value in native order.
    int32_t count = Count();
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t* entry = GetElement(static_cast<int16_t>(i), nullptr).Address();
        if (swap) {
            // The entry's numbers, its data offset among them, must be in native order before the
            // position of its texts is asked for below.
            SwapOld16(entry + OldEntryItemOffset);
            SwapOld16(entry + OldEntryCheckOffset);
            SwapOld32(entry + OldEntryDataOffset);
        }
        BlockPosition data = ElementDataPosition(static_cast<int16_t>(i), 0);
        if (TranslationActive(table) && data.Address() != nullptr)
            TranslateTwoTexts(data.Address(), SectionSize(Section::ElementData) - ElementOffset(i), table);
    }
}

int32_t OldClassDirectory::FindByItemNumber(int32_t item) {
    if (item < 0 || item >= OldItemLimit)
        return 0;
    int32_t count = Count();
    // Remembered positions are hints. Inserting, deleting and sorting do not clear them, so the
    // entry is read again and must still carry the item. If item 7 was found at 3 and an entry is
    // inserted before it, the check at 3 fails and the scan finds it at 4.
    for (const Remembered& lookup : m_lookups)
        if (lookup.item == item && lookup.position >= 1 && lookup.position <= count &&
            ReadOld16(GetElement(static_cast<int16_t>(lookup.position), nullptr).Address() +
                          OldEntryItemOffset,
                      false) == item)
            return lookup.position;
    for (int32_t i = 1; i <= count; ++i)
        if (ReadOld16(GetElement(static_cast<int16_t>(i), nullptr).Address() + OldEntryItemOffset, false) ==
            item) {
            // The four places are reused in turn, the oldest result being overwritten. Items that
            // are not found are not remembered.
            m_lookups[m_nextLookup] = {item, i};
            m_nextLookup = (m_nextLookup + 1) % 4;
            return i;
        }
    return 0;
}

void OldClassDirectory::Text(int32_t position, int which, CountedString& out) const {
    out.SetLength(0);
    if (position < 1 || position > Count())
        return;
    int32_t offset = ElementOffset(position);
    if (offset != 0)
        TwoTextsAt(*this, offset, which, out);
}

void OldClassDirectory::GetName(int32_t position, CountedString& out) const {
    Text(position, 0, out);
}
void OldClassDirectory::GetSecondText(int32_t position, CountedString& out) const {
    Text(position, 1, out);
}

// Binary search for the first entry not below the name, which relies on the entries being in
// order. Among B, D, F the name D gives 2, in front of the equal entry, and G gives 4, one past
// the end.
int32_t OldClassDirectory::FindInsertPosition(const CountedString& name) const {
    int32_t low = 1, high = Count();
    String255 entry;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        GetName(middle, entry);
        if (entry.Compare(name) < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return low;
}

// Does not check the position; callers have done so. Both texts are written even when they are
// empty.
void OldClassDirectory::SetTexts(int32_t position, const CountedString& name, const CountedString& second) {
    std::vector<uint8_t> bytes = TwoTexts(name, second);
    int16_t code = 0;
    SetElementData(static_cast<int16_t>(position), bytes.data(), static_cast<int32_t>(bytes.size()), &code);
}

int16_t OldClassDirectory::InsertEntry(int32_t position, const CountedString& name, uint8_t first,
                                       uint8_t second, uint16_t item, uint16_t value) {
    int32_t count = Count();
    if (!HasBlock() || count >= OldDirectoryEntryLimit)
        return LibraryUnknownItem;
    // A position outside the list is moved to its nearest end: with 5 entries, 9 becomes 6, which
    // appends.
    position = std::clamp(position, 1, count + 1);
    uint8_t element[OldDirectoryEntrySize] = {};
    element[OldEntryTypeOffset] = first;
    element[OldEntryFileClassOffset] = second;
    WriteOld16(element + OldEntryItemOffset, item, false);
    WriteOld16(element + OldEntryCheckOffset, value, false);
    int16_t code = 0;
    InsertElement(static_cast<int16_t>(position), element, &code);
    if (code != 0)
        return code;
    // Raised only once the element is in place, so a failed insertion leaves the count alone. The
    // texts follow last because they are attached to the new element.
    SetCount(count + 1);
    String255 empty;
    SetTexts(position, name, empty);
    return 0;
}

void OldClassDirectory::DeleteEntry(int32_t position) {
    int32_t count = Count();
    if (position < 1 || position > count)
        return;
    int16_t code = 0;
    DeleteElement(static_cast<int16_t>(position), &code);
    if (code == 0)
        SetCount(count - 1);
}

void OldClassDirectory::SetSecondText(int32_t position, const CountedString& text) {
    if (position < 1 || position > Count())
        return;
    String255 name;
    GetName(position, name);
    SetTexts(position, name, text);
}

// The entry is taken out and inserted again under the new name, which keeps the directory in name
// order for FindInsertPosition. The position of the entry can therefore change.
void OldClassDirectory::RenameEntry(int32_t position, const CountedString& name) {
    if (position < 1 || position > Count())
        return;
    uint8_t element[OldDirectoryEntrySize];
    // The element and the second text are copied out before the deletion, which removes them. The
    // new place is looked up afterwards, so that the old entry neither takes part in the search
    // nor shifts the result.
    GetElement(static_cast<int16_t>(position), element);
    String255 second;
    GetSecondText(position, second);
    DeleteEntry(position);
    int32_t at = FindInsertPosition(name);
    if (InsertEntry(at, name, element[OldEntryTypeOffset], element[OldEntryFileClassOffset],
                    ReadOld16(element + OldEntryItemOffset, false),
                    ReadOld16(element + OldEntryCheckOffset, false)) == 0)
        SetTexts(at, name, second);
}

void OldClassDirectory::Sort() {
    // Quicksort without recursion: an explicit stack of ranges, the middle
    // entry as pivot, the larger part pushed and the smaller sorted next.
    int32_t count = Count();
    if (count < 2)
        return;
    // Names are compared as unsigned bytes, and a name that is the beginning of another sorts
    // before it.
    auto name = [this](int32_t i) {
        String255 text;
        GetName(i, text);
        return std::vector<uint8_t>(text.Text(), text.Text() + text.Length());
    };
    // Whole elements are exchanged, data offsets included, so the texts follow their entries
    // without being moved. Both are copied out before either is overwritten.
    auto swapEntries = [this](int32_t a, int32_t b) {
        uint8_t x[OldDirectoryEntrySize], y[OldDirectoryEntrySize];
        GetElement(static_cast<int16_t>(a), x);
        GetElement(static_cast<int16_t>(b), y);
        std::memcpy(GetElement(static_cast<int16_t>(a), nullptr).Address(), y, sizeof y);
        std::memcpy(GetElement(static_cast<int16_t>(b), nullptr).Address(), x, sizeof x);
    };
    std::vector<std::pair<int32_t, int32_t>> stack{{1, count}};
    while (!stack.empty()) {
        auto [low, high] = stack.back();
        stack.pop_back();
        while (low < high) {
            // The pivot is a copy of the name, not a position, because the swaps may move the
            // middle entry. Both scans stop at names equal to it, which keeps them inside the
            // range.
            std::vector<uint8_t> pivot = name((low + high) / 2);
            int32_t i = low, j = high;
            while (i <= j) {
                while (name(i) < pivot)
                    ++i;
                while (pivot < name(j))
                    --j;
                if (i <= j)
                    swapEntries(i++, j--);
            }
            // Going on with the smaller part at least halves the range each time, so the stack
            // stays at about log2 of the count. For C, A, B the pivot is A; one swap gives A, C, B
            // with i = 2 and j = 1, so 2 to 3 is pushed and 1 to 1 is done.
            if (j - low > high - i) {
                stack.push_back({low, j});
                low = i;
            } else {
                stack.push_back({i, high});
                high = j;
            }
        }
    }
}
