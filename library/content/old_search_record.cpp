/*
 * Reads the search classes of older libraries in place and turns them into the item lines of a new
 * class. A record is a list of elements walked by a 1-based cursor, m_element, with 0 for no
 * element: a head element opens a line and the attribute elements after it describe that line.
 * Getters look forward from the cursor and put it back, so a walk over the heads can call them
 * freely. Values are read in this machine's order, so Convert has to come before the getters when
 * the record is in the other order. ConvertOldSearchClass drives the conversion: options first,
 * then variables, then one pass over the elements, then the save.
 */
#include "library/content/old_search_record.h"
#include "library/store/class_store_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "data/context/variable_reference.h"
#include "library/content/line_item_reader.h"
#include "library/content/old_record_kinds.h"
#include "library/library_errors.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"

namespace {

// The count is a 16-bit word, so the header must be at least 26 bytes long before it may be read;
// Count and Convert test this.
constexpr int32_t CountOffset = 24;
// Given to a record whose version byte is still 0.
constexpr uint8_t OldSearchVersion = 3;
// A data length of this value is followed by a 32-bit length.
constexpr uint16_t LongDataMark = 0xFFFF;
// The options of a search class without an element of tag 17.
constexpr int32_t DefaultOptionValue = 100000;
// The parameter kind under which condition data is translated, and the
// kinds of older parameter texts.
constexpr int16_t ConditionParameterKind = 7;
// Texts of these two kinds are parsed by ConvertNameList; the other kinds are copied as bytes.
constexpr int16_t NameListKind = 3, OtherNameListKind = 10;
// Entries of a converted name list.
constexpr uint8_t NameListEntryKind = 12;
// Tokens of the runs of a converted name list.
constexpr uint8_t TokenPlainReference = 2;     // a reference follows
// The first reference comes from the last "+" item, the second from the "-" item that follows it.
constexpr uint8_t TokenReferencePair = 24;     // two references follow
constexpr uint8_t TokenNamedItem = 25;         // a counted name follows
// The number 300, for instance, is stored as the bytes 1 and 44.
constexpr uint8_t TokenNumberedReference = 26; // a big-endian 16-bit number, then a reference
// The room a reference's token form is given.
constexpr int32_t ReferenceTokenRoom = 256;
// Condition codes of pattern comparisons, and the entry kind of one
// comparison in an older compound block.
constexpr uint8_t CodeMatches = 21, CodeDoesNotMatch = 15;
constexpr uint8_t OldComparisonEntry = 13;
// Lines a converted class takes.
constexpr int32_t ConvertedLineLimit = 2000;

// Does not swap: a word in the other order must already have been turned round in place.
uint16_t Read16(const uint8_t* at) {
    return ReadOld16(at, false);
}

} // namespace

// ---- The field-record part ----

void ConvertOldFieldRecordData(SectionedRecord& record, const CharacterTable* table, bool swap,
                               bool oldOrder) {
    // The block address and the section positions are taken after this step, since a move inside
    // the record would leave earlier ones stale.
    record.MoveSectionToEnd(oldOrder);
    if (!record.HasBlock())
        return;
    // Entry offsets count from dataStart, just behind the table of 4-byte offsets. They are
    // swapped before the prefix and the names are handled, so the name loop can read them
    // unswapped.
    uint8_t* bytes = record.Block()->Data();
    int32_t tableStart = record.EntryTablePosition().offset;
    int32_t entries = record.EntryCount();
    int32_t dataStart = tableStart + record.SectionSize(Section::EntryTable);
    int32_t dataSize = record.SectionSize(Section::EntryData);
    if (swap)
        for (int32_t n = 0; n < entries; ++n)
            SwapOld32(bytes + tableStart + 4 * n);
    // The prefix: an older file-class definition the record carries.
    uint8_t* data = bytes + dataStart;
    // A non-zero byte 0 marks a prefix. The word at 2 is its length including these 4 leading
    // bytes, so 52 leaves a definition of 48 bytes.
    if (dataSize >= 4 && data[0] != 0) {
        if (swap)
            SwapOld16(data + 2);
        int32_t prefixLength = Read16(data + 2);
        if (prefixLength > 4 && prefixLength <= dataSize) {
            uint8_t* prefix = data + 4;
            int32_t length = prefixLength - 4;
            // The check runs before the definition is swapped, hence the swap arguments. A
            // rejected definition is dropped by clearing its mark; its bytes stay in place so that
            // the offsets of the entries remain right.
            if (CheckOldDefinitionHeader(prefix, length, swap, swap))
                data[0] = 0;
            else
                NamedEntryRecord::SwapAndTranslate(prefix, length, table, swap, true);
        }
    }
    // The entries' names.
    if (!TranslationActive(table))
        return;
    // An entry with offset 0 has no name, and one whose offset lies outside the entry data is
    // passed over.
    for (int32_t n = 0; n < entries; ++n) {
        uint32_t offset = ReadOld32(bytes + tableStart + 4 * n, false);
        if (offset == 0 || offset >= static_cast<uint32_t>(dataSize))
            continue;
        uint8_t* name = data + offset;
        // The length byte and the text must both fit. With 100 bytes of data and offset 90, a name
        // of 9 characters ends exactly at 100 and is translated; one of 10 is left alone.
        if (offset + 1 + name[0] <= static_cast<uint32_t>(dataSize))
            table->TranslateBytes(name + 1, name[0]);
    }
}

// ---- OldSearchRecord ----

void OldSearchRecord::OpenFromOldLibrary(OldLibraryReader& reader, int32_t item, int16_t* error) {
    int16_t code = 0;
    MemoryBlock* block = nullptr;
    code = reader.ReadCachedRecord(item, false, block);
    // When this read fails nothing is attached and no item is released; the code goes straight to
    // the caller.
    if (code == 0) {
        Attach(*block, &reader, OldSearchElementSize, OldSearchKind, OldSearchHeaderLength, &code);
        // A block that attaches without error may still hold another kind of record, or one with
        // too short a header for the fields read here.
        if (code == 0 && (Kind() != OldSearchKind || HeaderLength() <= OldSearchEarlierHeaderLimit))
            code = LibraryNotALibrary;
        if (code == 0)
            SetOwningItem(&reader, item);
        else {
            // The pointer is cleared before the item is released, so the record does not keep the
            // address of a block it no longer holds.
            m_block = nullptr;
            reader.ReleaseItem(item);
        }
    }
    // With the cursor at 0 the first NextElement arrives at element 1.
    m_element = 0;
    if (error != nullptr)
        *error = code;
}

// Works over a block the caller supplies. Version 0 means the record was not initialised yet: it
// gets its version and is resized to no elements. The cursor is reset in either case.
void OldSearchRecord::AttachBlock(MemoryBlock& holder, Library* referenceLibrary, int16_t* error) {
    int16_t code = 0;
    Attach(holder, referenceLibrary, OldSearchElementSize, OldSearchKind, OldSearchHeaderLength, &code);
    if (code == 0 && Version() == 0) {
        Bytes()[SectionedVersionOffset] = OldSearchVersion;
        code = Resize(0);
    }
    m_element = 0;
    if (error != nullptr)
        *error = code;
}

// The size includes the length field itself: a length word of 10 gives 12, and the long mark
// followed by 70000 gives 70006. The result is -1 when the length field or the data it announces
// would pass the available bytes.
int32_t OldSearchRecord::ElementDataSize(int16_t, const uint8_t* data, int32_t available) {
    if (data == nullptr || available < 2)
        return -1;
    uint16_t length = Read16(data);
    if (length != LongDataMark)
        return 2 + length <= available ? 2 + length : -1;
    if (available < 6)
        return -1;
    // Added in 64 bits, so a very large stored length cannot wrap round and pass the test below.
    int64_t size = 6 + static_cast<int64_t>(ReadOld32(data + 2, false));
    return size <= available ? static_cast<int32_t>(size) : -1;
}

// The smallest of the stored count, the elements really present and the limit, so a count that is
// too large cannot lead past the element array.
int32_t OldSearchRecord::Count() const {
    if (!HasBlock() || HeaderLength() < CountOffset + 2)
        return 0;
    return std::min<int32_t>({Read16(Bytes() + CountOffset), ElementCount(), OldSearchElementLimit});
}

// Null outside 1 to Count. Loops that stay within that range use the result without testing it.
// The address points into the block and is good only while the block stays where it is.
uint8_t* OldSearchRecord::ElementBytes(int32_t n) const {
    if (n < 1 || n > Count())
        return nullptr;
    return GetElement(static_cast<int16_t>(n), nullptr).Address();
}

// Swaps in place, so it must run once for a record: a second run with swap set would turn the
// values back.
void OldSearchRecord::Convert(const CharacterTable* table, bool swap, bool oldOrder) {
    ConvertOldFieldRecordData(*this, table, swap, oldOrder);
    if (!HasBlock() || HeaderLength() < CountOffset + 2)
        return;
    // Must come before Count, which reads this word in this machine's order.
    if (swap)
        SwapOld16(Bytes() + CountOffset);
    int32_t count = Count();
    // GetElementData works on the cursor, so the loop moves it and restores it at the end.
    int32_t saved = m_element;
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t* element = ElementBytes(n);
        // The data offset at 6 has to be in order before GetElementData follows it; that call then
        // swaps the length in front of the data.
        if (swap) {
            SwapOld16(element + 2);
            SwapOld16(element + 4);
            SwapOld32(element + 6);
        }
        m_element = n;
        int32_t position = 0, length = 0;
        if (!GetElementData(position, length, swap))
            continue;
        uint8_t* data = Bytes() + position;
        if (swap && element[0] == OldTagOptions && length >= 6)
            SwapOld32(data + 2);
        // The older compound block has one leading byte more than the form
        // the translation reads: the block proper begins after it.
        if (DataKind(element[0]) == ConditionParameterKind && TranslationActive(table) && length > 1)
            table->TranslateTextRuns(data + 1, length - 1, ConditionParameterKind);
    }
    m_element = saved;
}

// A number outside 1 to Count selects no element, which also serves to start a walk from the
// beginning.
void OldSearchRecord::SelectElement(int32_t n) {
    m_element = n >= 1 && n <= Count() ? n : 0;
}

// At the end the cursor returns to 0, so a further call would begin again at element 1 instead of
// failing once more.
bool OldSearchRecord::NextElement() {
    if (m_element >= Count()) {
        m_element = 0;
        return false;
    }
    ++m_element;
    return true;
}

// From element 1, or with no element selected, the cursor goes to 0; the walk does not wrap to the
// last element.
bool OldSearchRecord::PreviousElement() {
    if (m_element <= 1) {
        m_element = 0;
        return false;
    }
    --m_element;
    return true;
}

uint8_t OldSearchRecord::ElementTag() const {
    const uint8_t* element = ElementBytes(m_element);
    return element == nullptr ? 0 : element[0];
}

// Both words are 0 when no element is selected. They are signed, since some elements store
// negative numbers there.
void OldSearchRecord::HeadWords(int16_t& first, int16_t& second) const {
    const uint8_t* element = ElementBytes(m_element);
    first = element == nullptr ? 0 : static_cast<int16_t>(Read16(element + 2));
    second = element == nullptr ? 0 : static_cast<int16_t>(Read16(element + 4));
}

// In a condition head the first word is the group and the second the field of the variable, as
// ConvertOldSearchClass passes them on.
bool OldSearchRecord::IsConditionHead() const {
    int16_t first = 0, second = 0;
    HeadWords(first, second);
    return ElementTag() == OldTagHead && first > 0;
}

// Searches other from its start up to the element before its cursor, or all of it when the cursor
// is 0: with the cursor at 5, elements 1 to 4 are tried. The words are read before other's cursor
// moves, so a record can be compared with itself to find an earlier head with the same words.
// Without a match the cursor stays.
bool OldSearchRecord::FindFirstWithSameHead(OldSearchRecord& other) const {
    int16_t first = 0, second = 0;
    HeadWords(first, second);
    int32_t limit = other.m_element > 0 ? other.m_element - 1 : other.Count();
    for (int32_t n = 1; n <= limit; ++n) {
        const uint8_t* element = other.ElementBytes(n);
        if (element[0] == OldTagHead && static_cast<int16_t>(Read16(element + 2)) == first &&
            static_cast<int16_t>(Read16(element + 4)) == second) {
            other.m_element = n;
            return true;
        }
    }
    return false;
}

// The position returned counts from the start of the block, not of the section. With the section
// at 300, offset 20 and a length word of 10, it is 322, and the section must hold at least 32
// bytes. On failure both results are 0.
bool OldSearchRecord::GetElementData(int32_t& position, int32_t& length, bool swap) {
    position = 0;
    length = 0;
    uint8_t* element = ElementBytes(m_element);
    if (element == nullptr)
        return false;
    // Held in 64 bits so that the sums compared with the section size cannot overflow.
    int64_t offset = ReadOld32(element + 6, false);
    int64_t size = SectionSize(Section::ElementData);
    if (offset == 0 || offset + 2 > size)
        return false;
    int32_t start = SectionStart(Section::ElementData);
    uint8_t* data = Bytes() + start + offset;
    // The swap changes the stored length itself, so swap may be set only while the record is being
    // converted, as Convert does.
    if (swap)
        SwapOld16(data);
    int64_t first = offset + 2;
    int64_t count = Read16(data);
    if (count == LongDataMark) {
        if (offset + 6 > size)
            return false;
        if (swap)
            SwapOld32(data + 2);
        count = ReadOld32(data + 2, false);
        first = offset + 6;
    }
    if (first + count > size)
        return false;
    position = start + static_cast<int32_t>(first);
    length = static_cast<int32_t>(count);
    return true;
}

// Looks only behind the cursor. On success the cursor moves to the attribute; otherwise it stays,
// and callers that must keep their place save it first.
bool OldSearchRecord::FindAttribute(uint8_t tag) {
    int32_t count = Count();
    for (int32_t n = m_element + 1; n <= count; ++n) {
        uint8_t found = ElementBytes(n)[0];
        // The next head, or a tag outside the attribute range, ends the search, so attributes of a
        // later line are not taken for this one.
        if (found <= OldTagHead || found >= 128)
            return false;
        if (found == tag) {
            m_element = n;
            return true;
        }
    }
    return false;
}

// An absent attribute and a stored 0 both give 0; HasAttribute tells them apart.
int32_t OldSearchRecord::AttributeWord(uint8_t tag) {
    int32_t saved = m_element;
    int32_t word = FindAttribute(tag) ? Read16(ElementBytes(m_element) + 4) : 0;
    m_element = saved;
    return word;
}

bool OldSearchRecord::HasAttribute(uint8_t tag) {
    int32_t saved = m_element;
    bool found = FindAttribute(tag);
    m_element = saved;
    return found;
}

// The result says whether the attribute exists, not whether it has data: one without readable data
// gives true and an empty text. A text longer than out can hold is cut.
bool OldSearchRecord::AttributeText(uint8_t tag, CountedString& out) {
    out.SetLength(0);
    int32_t saved = m_element;
    bool found = FindAttribute(tag);
    int32_t position = 0, length = 0;
    if (found && GetElementData(position, length))
        out.SetBytes(Bytes() + position, std::min<int32_t>(length, out.Capacity()));
    m_element = saved;
    return found;
}

bool OldSearchRecord::GetPosition(uint8_t& position, bool flags[4]) {
    position = 0;
    std::fill(flags, flags + 4, false);
    int32_t saved = m_element;
    bool found = FindAttribute(OldTagPosition);
    if (found) {
        int16_t first = 0, second = 0;
        HeadWords(first, second);
        // The position is stored negated: a first word of -3 means position 3.
        position = static_cast<uint8_t>(-first);
        // The flags are the top four bits, highest first: 0xA000 sets flags 0 and 2.
        for (int bit = 0; bit < 4; ++bit)
            flags[bit] = (static_cast<uint16_t>(second) & (0x8000 >> bit)) != 0;
    }
    m_element = saved;
    return found;
}

// Unlike AttributeText this is false when the attribute has no readable data. The bytes are not
// copied: they lie in the record's block and must not be used after it changes.
bool OldSearchRecord::GetConditionData(const uint8_t*& bytes, int32_t& length) {
    bytes = nullptr;
    length = 0;
    int32_t saved = m_element;
    int32_t position = 0;
    bool found = FindAttribute(OldTagCondition) && GetElementData(position, length);
    if (found)
        bytes = Bytes() + position;
    m_element = saved;
    return found;
}

// Starts at element 1 whatever the cursor, and restores the cursor afterwards. The defaults stand
// when no usable options element is found.
void OldSearchRecord::GetOptions(bool& first, bool& second, int32_t& value) {
    first = false;
    second = true;
    value = DefaultOptionValue;
    int32_t saved = m_element;
    int32_t count = Count();
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t tag = ElementBytes(n)[0];
        // Lower tags are passed over. The first element beyond them that is not the options
        // element ends the search.
        if (tag < OldTagFileClass && tag != OldTagOptions)
            continue;
        if (tag != OldTagOptions)
            break;
        m_element = n;
        int32_t position = 0, length = 0;
        // Shorter data is filled up with zero bytes, so data of 2 bytes gives the value 0 and not
        // the default. A length of 0 or above 6 leaves the defaults.
        if (GetElementData(position, length) && length >= 1 && length <= 6) {
            uint8_t data[6] = {};
            std::memcpy(data, Bytes() + position, static_cast<size_t>(length));
            uint16_t word = Read16(data);
            first = (word & 0x8000) != 0;
            second = (word & 0x4000) != 0;
            value = static_cast<int32_t>(ReadOld32(data + 2, false));
        }
        break;
    }
    m_element = saved;
}

// A connective stores its own level. Any other element lies one above the higher of the nearest
// connectives before and after it: levels 2 before and 1 after give 3. Without a connective on
// either side the level is 0.
int16_t OldSearchRecord::ConnectiveLevel() {
    int16_t first = 0, second = 0;
    HeadWords(first, second);
    if (first == OldHeadAnd || first == OldHeadOr)
        return second;
    // Walks from the cursor in steps of 1 or -1 without moving it, and leaves level alone when it
    // finds no connective.
    auto levelOfNearest = [this](int32_t step, int16_t& level) {
        int32_t count = Count();
        for (int32_t n = m_element + step; n >= 1 && n <= count; n += step) {
            const uint8_t* element = ElementBytes(n);
            int16_t word = static_cast<int16_t>(Read16(element + 2));
            if (element[0] == OldTagHead && (word == OldHeadAnd || word == OldHeadOr)) {
                level = static_cast<int16_t>(Read16(element + 4));
                return true;
            }
        }
        return false;
    };
    int16_t after = 0, before = 0;
    bool hasAfter = levelOfNearest(1, after);
    bool hasBefore = levelOfNearest(-1, before);
    if (!hasAfter && !hasBefore)
        return 0;
    int16_t higher = !hasAfter ? before : !hasBefore ? after : std::max(after, before);
    return static_cast<int16_t>(higher + 1);
}

// ---- Older parameter texts ----

bool FixOldWildcards(uint8_t* block, int32_t length) {
    // The block has a leading byte, the entry count at 1, and entries from 2 on: kind, data
    // length, then the data, which in a comparison starts with the condition code and the value
    // kind. "%" and "_" change places, so "A%_" becomes "A_%". This happens in place and keeps the
    // length.
    if (block == nullptr || length < 2)
        return false;
    bool changed = false;
    int32_t count = block[1];
    int32_t at = 2;
    // At least 5 bytes must remain: the four bytes read below and one of text.
    for (int32_t entry = 0; entry < count && length - at >= 5; ++entry) {
        uint8_t kind = block[at];
        int32_t dataLength = block[at + 1];
        int32_t end = at + 2 + dataLength;
        // An entry that runs past the block ends the walk.
        if (end > length)
            break;
        uint8_t code = block[at + 2];
        uint8_t valueKind = block[at + 3];
        if (kind == OldComparisonEntry && (code == CodeMatches || code == CodeDoesNotMatch) &&
            (valueKind == 0 || (valueKind >= 16 && valueKind <= 18)))
            for (int32_t i = at + 4; i < end; ++i) {
                // For value kind 0 the exchange stops at the first "[" and the rest of the text is
                // kept.
                if (valueKind == 0 && block[i] == '[')
                    break;
                if (block[i] == '%' || block[i] == '_') {
                    block[i] = block[i] == '%' ? '_' : '%';
                    changed = true;
                }
            }
        at = end;
    }
    return changed;
}

// out must be initialised already, because it is cleared first. With numbered set, field 0 of
// groups 1 to 8 stands for the hash variables 231 to 238, so group 3 gives field 233; otherwise
// group and field are taken as they are.
void MakeVariableReference(int32_t group, int16_t field, const ItemAddress& address, VariableReference& out,
                           bool numbered) {
    out.Clear();
    if (numbered && field == 0 && group >= 1 && group <= 8) {
        out.m_group = GroupHashVariables;
        out.m_field = static_cast<int16_t>(230 + group);
    } else {
        out.m_group = group;
        out.m_field = field;
    }
    out.SetAddress(address);
    out.m_ownerObject = nullptr;
    out.m_owned = false;
}

namespace {

// The runs of a name list, each flushed as one entry of the block.
class NameListRuns {
public:
    explicit NameListRuns(MemoryBlock& out) : m_out(out) {}

    // An empty run adds no entry, so flushing before the first item or twice in a row does no
    // harm.
    void Flush() {
        if (!m_run.empty())
            ClassStoreServices().parameters.appendSubParameter(NameListEntryKind, m_run.data(),
                                                               static_cast<int32_t>(m_run.size()), m_out);
        m_run.clear();
    }
    // Lets a "-" item replace the run begun by the "+" before it.
    void Discard() { m_run.clear(); }
    void Byte(uint8_t byte) { m_run.push_back(byte); }
    void Bytes(const uint8_t* bytes, int32_t count) { m_run.insert(m_run.end(), bytes, bytes + count); }
    void Reference(const VariableReference& reference) {
        uint8_t token[ReferenceTokenRoom];
        int32_t length = 0;
        if (reference.EncodeToken(ReferenceTokenRoom, token, length))
            Bytes(token, length);
    }

private:
    MemoryBlock& m_out;
    std::vector<uint8_t> m_run;
};

// Splits the text at commas into "*" items with a name and "+" or "-" items with a group byte and
// a field byte; items that start otherwise are ignored. A "+" item followed by a "-" item becomes
// one run: token 24, the "+" reference, the "-" reference.
void ConvertNameList(const uint8_t* text, int32_t length, const ItemAddress& address, MemoryBlock& out) {
    NameListRuns runs(out);
    VariableReference remembered;
    remembered.Init();
    remembered.SetAddress(address);
    bool haveRemembered = false;
    int32_t at = 0;
    while (at < length) {
        const uint8_t* comma = static_cast<const uint8_t*>(std::memchr(text + at, ',', length - at));
        int32_t end = comma == nullptr ? length : static_cast<int32_t>(comma - text);
        // "+" and "-" are followed by two binary bytes, either of which may
        // be a comma.
        bool signed3 = text[at] == '+' || text[at] == '-';
        // The comma found may be one of the two binary bytes: in "+" followed by a comma and a
        // field byte it lies 1 byte on, so the search is repeated from the third byte after the
        // sign.
        if (signed3 && end - at < 3 && end < length) {
            int32_t from = std::min(at + 3, length);
            const uint8_t* further =
                static_cast<const uint8_t*>(std::memchr(text + from, ',', length - from));
            end = further == nullptr ? length : static_cast<int32_t>(further - text);
        }
        int32_t itemLength = end - at;
        const uint8_t* item = text + at;
        // Advanced before the item is examined, so the continue for an empty item still makes
        // progress.
        at = end + 1;
        // A trailing "/" and a number (the "/" neither first nor last; for
        // "+" and "-" not one of the binary bytes).
        int32_t number = -1;
        int32_t from = signed3 ? 3 : 1;
        for (int32_t slash = itemLength - 2; slash >= from; --slash)
            if (item[slash] == '/') {
                number = 0;
                // Characters that are not digits are skipped, and so is a digit that would take
                // the number above 9999: "12345" gives 1234.
                for (int32_t i = slash + 1; i < itemLength; ++i)
                    if (item[i] >= '0' && item[i] <= '9' && number * 10 + (item[i] - '0') <= 9999)
                        number = number * 10 + (item[i] - '0');
                // The suffix is cut from the item in each case, but only "+" items use the number;
                // "*NAME/5" gives just NAME.
                itemLength = slash;
                break;
            }
        if (itemLength < 1)
            continue;
        if (item[0] == '*') {
            runs.Flush();
            runs.Byte(TokenNamedItem);
            // The length goes into a single byte, so a longer name is cut at 255.
            int32_t nameLength = std::min(itemLength - 1, 255);
            runs.Byte(static_cast<uint8_t>(nameLength));
            runs.Bytes(item + 1, nameLength);
        } else if (signed3 && itemLength >= 3) {
            VariableReference reference;
            reference.Init();
            // The top bit of the group byte is masked off, leaving groups 0 to 127.
            MakeVariableReference(item[1] & 0x7F, item[2], address, reference, false);
            if (item[0] == '+') {
                runs.Flush();
                if (number < 0)
                    runs.Byte(TokenPlainReference);
                else {
                    runs.Byte(TokenNumberedReference);
                    runs.Byte(static_cast<uint8_t>(number >> 8));
                    runs.Byte(static_cast<uint8_t>(number));
                }
                runs.Reference(reference);
                // Kept because a following "-" item needs it as the first half of its pair.
                remembered.Assign(reference);
                haveRemembered = true;
            } else {
                // The pending run holds the "+" reference as a token of its own; it is dropped
                // because the same reference comes back inside the pair.
                runs.Discard();
                runs.Byte(TokenReferencePair);
                // A "-" without a "+" before it gets an empty reference as its first half.
                if (!haveRemembered) {
                    remembered.Init();
                    remembered.SetAddress(address);
                }
                runs.Reference(remembered);
                runs.Reference(reference);
                // A remembered reference serves one pair only.
                remembered.Init();
                haveRemembered = false;
            }
            reference.Clear();
        }
    }
    // The last run has no following item to flush it.
    runs.Flush();
    remembered.Clear();
}

} // namespace

// Replaces the contents of out. bytes must not point into out, which is emptied and resized before
// the copy.
void ConvertOldEntryText(int16_t kind, const uint8_t* bytes, int32_t length, const ItemAddress& address,
                         MemoryBlock& out) {
    out.SetLength(0);
    if (bytes == nullptr || length < 0)
        length = 0;
    if (kind == NameListKind || kind == OtherNameListKind) {
        out.Resize(0);
        ConvertNameList(bytes, length, address, out);
        return;
    }
    // Texts of these kinds carry one leading byte that the new form does not have; an empty text
    // is left empty.
    bool dropFirst = (kind >= 4 && kind <= 9) || kind == 11 || (kind >= 60 && kind <= 63);
    if (dropFirst && length > 0) {
        ++bytes;
        --length;
    }
    // At least one byte is reserved even for an empty text; the true length is set at the end.
    if (!out.Resize(std::max(length, 1)))
        FatalOutOfMemory();
    if (length > 0)
        std::memcpy(out.Data(), bytes, static_cast<size_t>(length));
    out.SetLength(length);
}

// ---- The conversion into item lines ----

namespace {

// The variables of the class: the older definition in the record's
// prefix, with each field's initial-value text in token form.
int16_t ConvertOldVariables(OldSearchRecord& record, LineItemReader& reader, const ItemAddress& address) {
    BlockPosition prefix;
    int32_t length = 0;
    // No prefix, or one shorter than a definition header, means a class without variables, which
    // is not an error.
    if (!record.GetPrefix(prefix, length) || length < NamedEntryHeaderLength)
        return 0;
    // The definition is attached to a block of its own, since the prefix is only a stretch inside
    // the search record's block.
    MemoryBlock copy;
    if (!copy.ResizeZeroed(length))
        return ErrorOutOfMemory;
    std::memcpy(copy.Data(), prefix.Address(), static_cast<size_t>(length));
    copy.SetLength(length);
    NamedEntryRecord old;
    int16_t error = 0;
    old.Attach(copy, nullptr, NamedEntryElementSize, OldNamedEntryKind, NamedEntryHeaderLength, &error);
    if (error != 0 || old.Count() < 1)
        return 0;
    RecordDefinition* definition = RecordDefinition::RecordDefinitionFromClass(old, false, error, nullptr);
    // A missing definition must not pass as success, so an error code of 0 is reported as lack of
    // memory.
    if (definition == nullptr)
        return error != 0 ? error : static_cast<int16_t>(ErrorOutOfMemory);
    String255 text;
    String255 empty;
    for (int16_t n = 1; n <= definition->FieldCount(); ++n) {
        definition->FieldText(n, text);
        if (text.IsEmpty())
            continue;
        MemoryBlock tokens;
        // Kind 1 is neither a name list nor a kind with a leading byte, so the text is copied
        // unchanged. It then moves to column 7 and the field's text is emptied.
        ConvertOldEntryText(1, text.Text(), text.Length(), address, tokens);
        definition->SetFieldColumn7Bytes(n, tokens.Data(), tokens.Length(), 1);
        definition->SetFieldText(n, empty);
    }
    error = ClassStoreServices().menuClasses.storeClassVariables(reader, definition);
    // A result of 1 from the store counts as success.
    return error == 1 ? 0 : error;
}

// The record's cursor must stand on the condition's head: the getters used here read the
// attributes behind it.
void ConvertConditionLine(OldSearchRecord& record, LineItemReader& reader, const ItemAddress& address,
                          int16_t group, int16_t field) {
    reader.InsertItemLine(LineFieldCondition, ConvertedLineLimit);
    VariableReference reference;
    reference.Init();
    MakeVariableReference(group, field, address, reference, false);
    reader.SetReference(reference);
    reference.Clear();
    uint8_t position = 0;
    bool flags[4];
    if (record.GetPosition(position, flags))
        reader.SetColumn6Bits(position, flags);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (record.GetConditionData(data, length)) {
        // Worked on as a copy, so the exchange of wildcards does not alter the search record.
        std::vector<uint8_t> block(data, data + length);
        // Must come before ConvertOldEntryText, which drops the leading byte of this kind; the
        // walk over the entries still counts on that byte.
        FixOldWildcards(block.data(), length);
        MemoryBlock converted;
        ConvertOldEntryText(ConditionParameterKind, block.data(), length, address, converted);
        reader.SetDataBytes(converted.Data(), converted.Length());
    }
    String255 text;
    if (record.GetText4(text))
        reader.SetColumn4Text(text, false);
    if (record.GetText5(text))
        reader.SetColumn5Text(text, false);
    // Without the flags attribute neither bit is set or cleared, and the line keeps what it was
    // inserted with.
    if (record.HasAttribute(OldTagFlags)) {
        reader.SetColumn7Bit0(record.Flag14());
        reader.SetColumn7Bit1(record.Flag15());
    }
}

} // namespace

int16_t ConvertOldSearchClass(OldSearchRecord& record, LineItemReader& reader) {
    bool first = false, second = true;
    int32_t value = 0;
    record.GetOptions(first, second, value);
    reader.SetLineOptions(first, second, value);
    ItemAddress address;
    reader.GetAddress(address);
    int16_t error = ConvertOldVariables(record, reader, address);
    // A failure here ends the conversion before the first line is inserted and without a save.
    if (error != 0)
        return error;
    // Starts the walk at element 1. The getters called in the loop restore the cursor, so each
    // element is met once.
    record.SelectElement(0);
    while (record.NextElement()) {
        reader.SetCurrentLine(0);
        int16_t head = 0, word = 0;
        record.HeadWords(head, word);
        uint8_t tag = record.ElementTag();
        if (tag == OldTagFileClass) {
            VariableReference reference;
            reference.Init();
            MakeVariableReference(head, word, address, reference, false);
            reader.AddSubReference(reference.m_group);
            reference.Clear();
            continue;
        }
        // Attributes were already read through the head they belong to, so the walk passes over
        // them.
        if (tag != OldTagHead)
            continue;
        if (head == OldHeadComment) {
            reader.InsertItemLine(LineComment, ConvertedLineLimit);
            String255 text;
            record.GetCommentText(text);
            reader.SetColumn8Text(text.Text(), text.Length(), false);
        } else if (head == OldHeadAnd || head == OldHeadOr) {
            reader.InsertItemLine(head == OldHeadAnd ? LineAnd : LineOr, ConvertedLineLimit);
            reader.SetLevel(record.ConnectiveLevel(), false);
        } else if (head == OldHeadEmpty) {
            reader.InsertItemLine(LineEmpty, ConvertedLineLimit);
        } else {
            ConvertConditionLine(record, reader, address, head, word);
        }
    }
    return reader.Save(true);
}
