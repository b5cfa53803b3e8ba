/*
 * Edits a binary record in one memory block: a header with four section sizes, then element array,
 * entry table, entry data and element data. SectionStart adds up the sizes to find a section, so
 * InsertBytes can shift bytes and change one size field, and the later sections follow. Elements
 * and entries point to their data by offsets within a data section, 0 meaning none, and
 * SetItemData keeps these offsets right when data grows or shrinks. A record is attached to a
 * block before use. The system-table code takes such a block from a library item, saves it and
 * gives the item back.
 */
#include "library/content/sectioned_record.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/item_cache.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"

namespace {

// Goes through memcpy because a field may lie at an unaligned address: with 10-byte elements, the
// offset of the first element starts at byte 6 of the array and that of the second at byte 16.
int32_t ReadInt32(const uint8_t* at) {
    int32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt32(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

int16_t ReadInt16(const uint8_t* at) {
    int16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The error goes to the caller when it asked for it; otherwise out of
// memory and every other error are fatal.
void Report(int16_t code, int16_t* error) {
    // A caller that passes an error variable gets the code even when it is 0, so a successful call
    // clears an earlier error there.
    if (error != nullptr) {
        *error = code;
        return;
    }
    if (code == ErrorOutOfMemory)
        FatalOutOfMemory();
    else if (code != 0)
        FatalError(code, nullptr);
}

// A negated error result of InsertBytes as an error number, else 0.
int16_t ErrorOf(int32_t result) {
    // InsertBytes returns a position from 0 up or an error number with its sign turned, so the
    // sign alone tells them apart.
    return result < 0 ? static_cast<int16_t>(-result) : 0;
}

} // namespace

bool CheckSectionedHeader(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length < SectionedHeaderMinimum)
        return false;
    // The sum is kept in 64 bits because sizes near the 32-bit limit could otherwise wrap to a
    // small total and pass the last test.
    int64_t total = ReadInt16(bytes + SectionedHeaderLengthOffset);
    if (total < SectionedHeaderMinimum)
        return false;
    for (int32_t at : {SectionedElementArrayOffset, SectionedElementDataOffset, SectionedEntryTableOffset,
                       SectionedEntryDataOffset}) {
        int32_t size = ReadInt32(bytes + at);
        if (size < 0)
            return false;
        total += size;
    }
    // EntryCount divides the table size by 4, so a table that ends in part of a slot is refused.
    // InsertBytes keeps the same rule for edits.
    if (ReadInt32(bytes + SectionedEntryTableOffset) % 4 != 0)
        return false;
    return total <= length;
}

// This is plain 32-bit addition without checks. It cannot wrap for a header that
// CheckSectionedHeader has passed, since the total is then at most the 32-bit length given there.
int32_t SectionedTotalSize(const uint8_t* bytes) {
    return ReadInt16(bytes + SectionedHeaderLengthOffset) + ReadInt32(bytes + SectionedElementArrayOffset) +
           ReadInt32(bytes + SectionedElementDataOffset) + ReadInt32(bytes + SectionedEntryTableOffset) +
           ReadInt32(bytes + SectionedEntryDataOffset);
}

// ---- Virtual operations ----

int32_t SectionedRecord::ElementDataSize(int16_t, const uint8_t* data, int32_t available) {
    if (data == nullptr || available < 1)
        return -1;
    // The size includes the length byte itself: a first byte of 5 gives 6. A result of -1 makes
    // SetItemData refuse the item as damaged.
    int32_t size = data[0] + 1;
    return size <= available ? size : -1;
}

int32_t SectionedRecord::EntryDataSize(int16_t, const uint8_t* data, int32_t available) {
    if (data == nullptr || available < 1)
        return -1;
    int32_t nameLength = data[0];
    // The data is a length byte, the name, two more bytes, a 16-bit count and count bytes. With a
    // name of 4 bytes and a count of 10, the count lies at byte 7 and the size is 4 + 5 + 10 = 19.
    // The fixed part must fit before the count may be read.
    if (nameLength + 5 > available)
        return -1;
    uint16_t count = 0;
    std::memcpy(&count, data + nameLength + 3, sizeof count);
    int32_t size = nameLength + 5 + count;
    return size <= available ? size : -1;
}

int16_t SectionedRecord::Save(bool flag) {
    // A record without an owner has no library item to save, and that is reported as success.
    if (!flag || m_owner == nullptr)
        return 0;
    return m_owner->SaveItem(m_item, nullptr);
}

// The base version only brings the sections into the current order; it uses neither the character
// table nor the swap flag, so a class that needs those must override it.
void SectionedRecord::Convert(const CharacterTable*, bool, bool oldOrder) {
    if (oldOrder)
        MoveSectionToEnd(true);
}

void SectionedRecord::Detach() {
    m_block = nullptr;
    // Elements are numbered from 1 and entries from 0, so "none current" is 0 for the one and -1
    // for the other.
    m_currentElement = 0;
    m_currentElementPosition = {};
    m_currentEntry = -1;
    m_currentEntryPosition = {};
    // Unlike Release, which calls ReleaseItem, this unloads the item. Both clear owner and item,
    // so a repeated call does nothing.
    if (m_owner != nullptr && m_item != 0) {
        UnloadLibraryItem(m_owner, m_item);
        m_owner = nullptr;
        m_item = 0;
    }
}

int16_t SectionedRecord::RemapReferences(void*) {
    return 0;
}

// ---- Construction ----

void SectionedRecord::Attach(MemoryBlock& holder, Library* referenceLibrary, int16_t elementSize,
                             uint8_t kind, int16_t headerLength, int16_t* error) {
    m_block = nullptr;
    m_owner = nullptr;
    m_item = 0;
    m_referenceLibrary = referenceLibrary;
    m_elementSize = elementSize;
    m_currentElement = 0;
    m_currentEntry = -1;
    int16_t code = 0;
    if (holder.Data() == nullptr || holder.Capacity() == 0)
        code = InitRecord(holder, 0, kind, headerLength);
    else if (!CheckSectionedHeader(holder.Data(), holder.Capacity()))
        code = LibraryRecordDamaged;
    // The block is taken only when it is new or its header has passed the check; after an error
    // m_block stays null.
    if (code == 0)
        m_block = &holder;
    Report(code, error);
}

int16_t SectionedRecord::AttachOrMake(MemoryBlock& holder, Library* library, int16_t elementSize,
                                      uint8_t kind, int16_t headerLength, uint8_t version) {
    int16_t code = 0;
    // Must be asked before Attach, which fills an empty block and would hide that it was new. Only
    // a new record gets the version; an existing one keeps its own.
    bool fresh = holder.Data() == nullptr || holder.Capacity() == 0;
    Attach(holder, library, elementSize, kind, headerLength, &code);
    if (code == 0 && fresh) {
        Bytes()[SectionedVersionOffset] = version;
        // A size of 0 asks Resize for the record's own total, which drops the initial room
        // InitRecord added.
        code = Resize(0);
    }
    return code;
}

int16_t SectionedRecord::InitRecord(MemoryBlock& holder, uint8_t version, uint8_t kind,
                                    int16_t headerLength) {
    if (headerLength < SectionedHeaderMinimum)
        headerLength = SectionedHeaderMinimum;
    int32_t size = headerLength + SectionedInitialRoom;
    if (!holder.ResizeZeroed(size))
        return ErrorOutOfMemory;
    uint8_t* bytes = holder.Data();
    // The block may have held other bytes before; clearing the whole capacity makes the section
    // sizes and the room behind the header start as 0.
    std::memset(bytes, 0, static_cast<size_t>(holder.Capacity()));
    holder.SetLength(headerLength);
    bytes[SectionedVersionOffset] = static_cast<uint8_t>(version & ~SectionedOtherOrder);
    bytes[SectionedKindOffset] = kind;
    std::memcpy(bytes + SectionedHeaderLengthOffset, &headerLength, sizeof headerLength);
    // Each data section starts with one reserved byte, because offset 0 means no data; the first
    // item then gets offset 1. A new record with a header of 40 bytes therefore has a total of 42.
    WriteInt32(bytes + SectionedElementDataOffset, 1);
    WriteInt32(bytes + SectionedEntryDataOffset, 1);
    return 0;
}

void SectionedRecord::Release() {
    if (m_owner != nullptr && m_item != 0)
        m_owner->ReleaseItem(m_item);
    m_owner = nullptr;
    m_item = 0;
}

int16_t SectionedRecord::StoreIntoItem(ItemHandle& handle) {
    if (!HasBlock())
        return LibraryRecordDamaged;
    int16_t code = Resize(0);
    if (code != 0)
        return code;
    // InsertBytes keeps the size fields up to date but does not set the block's length, so the
    // length is taken from the header before the cell gets the block.
    m_block->SetLength(TotalSize());
    ValueCell* cell = handle.GetCell(ContentSystemTableBlock);
    cell->AdoptBlock(TypeBinary, m_block, false, 0);
    cell->MakeIndependent();
    handle.MarkChanged(ContentSystemTableBlock);
    return handle.Save(true);
}

// ---- Header ----

int32_t SectionedRecord::ReadWord(int32_t at) const {
    return ReadInt32(Bytes() + at);
}

void SectionedRecord::WriteWord(int32_t at, int32_t value) {
    WriteInt32(Bytes() + at, value);
}

uint8_t SectionedRecord::Version() const {
    return HasBlock() ? Bytes()[SectionedVersionOffset] : 0;
}

uint8_t SectionedRecord::Kind() const {
    return HasBlock() ? Bytes()[SectionedKindOffset] : 0;
}

int16_t SectionedRecord::HeaderLength() const {
    return HasBlock() ? ReadInt16(Bytes() + SectionedHeaderLengthOffset) : 0;
}

int32_t SectionedRecord::SizeField(Section section) {
    switch (section) {
    case Section::ElementArray:
        return SectionedElementArrayOffset;
    case Section::ElementData:
        return SectionedElementDataOffset;
    case Section::EntryTable:
        return SectionedEntryTableOffset;
    case Section::EntryData:
        break;
    }
    return SectionedEntryDataOffset;
}

int32_t SectionedRecord::SectionSize(Section section) const {
    return HasBlock() ? ReadWord(SizeField(section)) : 0;
}

int32_t SectionedRecord::TotalSize() const {
    return HasBlock() ? SectionedTotalSize(Bytes()) : 0;
}

// The order in memory is element array, entry table, entry data, element data. With a header of 40
// bytes and sizes of 30, 8 and 20 for the first three, the sections start at 40, 70, 78 and 98.
int32_t SectionedRecord::SectionStart(Section section) const {
    int32_t start = HeaderLength();
    int32_t elements = SectionSize(Section::ElementArray);
    int32_t table = SectionSize(Section::EntryTable);
    switch (section) {
    case Section::ElementArray:
        return start;
    case Section::EntryTable:
        return start + elements;
    case Section::EntryData:
        return start + elements + table;
    case Section::ElementData:
        break;
    }
    return start + elements + table + SectionSize(Section::EntryData);
}

int32_t SectionedRecord::ElementCount() const {
    return m_elementSize > 0 ? SectionSize(Section::ElementArray) / m_elementSize : 0;
}

int32_t SectionedRecord::EntryCount() const {
    return SectionSize(Section::EntryTable) / 4;
}

int32_t SectionedRecord::ElementOffset(int32_t n) const {
    if (!ElementsCarryData() || n < 1 || n > ElementCount())
        return 0;
    // The offset is the last 4 bytes of the element: for n = 2 and an element size of 10 these are
    // bytes 16 to 19 of the array.
    return ReadWord(SectionStart(Section::ElementArray) + n * m_elementSize - 4);
}

void SectionedRecord::SetElementOffset(int32_t n, int32_t value) {
    // Unlike ElementOffset this does not check n. The caller must know that the element exists and
    // carries data, or bytes that belong to something else are overwritten.
    WriteWord(SectionStart(Section::ElementArray) + n * m_elementSize - 4, value);
}

int32_t SectionedRecord::EntryOffset(int32_t n) const {
    if (n < 0 || n >= EntryCount())
        return 0;
    return ReadWord(SectionStart(Section::EntryTable) + 4 * n);
}

void SectionedRecord::SetEntryOffset(int32_t n, int32_t value) {
    WriteWord(SectionStart(Section::EntryTable) + 4 * n, value);
}

// ---- The primitive ----

int32_t SectionedRecord::InsertBytes(Section section, int32_t offset, int32_t count) {
    // The edits below change section sizes only through here. A positive count opens a gap at the
    // offset, a negative one closes it, and the result is the position within the block or a
    // negated error. Offsets stored in elements and entries are not adjusted; that is left to the
    // caller.
    if (!HasBlock())
        return -LibraryRecordDamaged;
    int32_t size = SectionSize(section);
    int32_t total = TotalSize();
    int32_t position = SectionStart(section) + offset;
    // Every edit stays inside its own section: an insertion at its end at
    // most, a deletion of no more than the section holds from the offset.
    if (offset < 0 || offset > size || position > total)
        return -LibraryRecordDamaged;
    // The entry table holds whole 4-byte entries.
    if (section == Section::EntryTable && (offset % 4 != 0 || count % 4 != 0))
        return -LibraryRecordDamaged;
    if (count == 0)
        return position;
    uint8_t* bytes = Bytes();
    if (count < 0) {
        int32_t removed = -count;
        if (offset + removed > size || total - position - removed < 0)
            return -LibraryRecordDamaged;
        std::memmove(bytes + position, bytes + position + removed,
                     static_cast<size_t>(total - position - removed));
    } else {
        if (m_block->Capacity() < total + count) {
            if (!m_block->ResizeZeroed(total + count + SectionedGrowthRoom))
                return -ErrorOutOfMemory;
            // Growing may move the bytes, so the pointer is fetched again. For the same reason,
            // callers must not keep a raw pointer into the record across an insertion.
            bytes = Bytes();
        }
        std::memmove(bytes + position + count, bytes + position, static_cast<size_t>(total - position));
        // The zeros matter: a new table slot or element reads as offset 0, which means it has no
        // data yet.
        std::memset(bytes + position, 0, static_cast<size_t>(count));
    }
    // Written last, so an error return above leaves the sizes as they were. From here on
    // SectionStart places the sections behind this one by the new size.
    WriteWord(SizeField(section), size + count);
    return position;
}

int16_t SectionedRecord::Resize(int32_t size) {
    if (m_block == nullptr)
        return 0;
    if (size == 0)
        size = TotalSize();
    if (size <= 0)
        return 0;
    if (size == m_block->Capacity())
        return 0;
    if (size > m_block->Capacity())
        return m_block->ResizeZeroed(size) ? 0 : ErrorOutOfMemory;
    return m_block->Resize(size) ? 0 : ErrorOutOfMemory;
}

// ---- Elements ----

BlockPosition SectionedRecord::GetElement(int16_t n, void* copyTo) const {
    if (!HasBlock() || n < 1 || n > ElementCount())
        return {};
    int32_t at = SectionStart(Section::ElementArray) + (n - 1) * m_elementSize;
    if (copyTo != nullptr)
        std::memcpy(copyTo, Bytes() + at, static_cast<size_t>(m_elementSize));
    return At(at);
}

int16_t SectionedRecord::ExtendElements(int16_t n) {
    int32_t count = ElementCount();
    if (n <= count)
        return 0;
    // Gaps are filled with zero elements: asking for element 5 when there are 3 adds two.
    return ErrorOf(InsertBytes(Section::ElementArray, count * m_elementSize, (n - count) * m_elementSize));
}

BlockPosition SectionedRecord::SetElement(int16_t n, const void* source, int16_t* error) {
    int16_t code = HasBlock() && n >= 1 && m_elementSize > 0 ? ExtendElements(n) : LibraryRecordDamaged;
    BlockPosition position;
    if (code == 0) {
        position = GetElement(n, nullptr);
        if (source != nullptr) {
            // When elements carry data, their last 4 bytes are not taken from the source, so the
            // element keeps the offset of its own data. Of a 10-byte element 6 bytes are copied.
            int32_t copied = ElementsCarryData() ? m_elementSize - 4 : m_elementSize;
            std::memcpy(Bytes() + position.offset, source, static_cast<size_t>(copied));
        }
    }
    Report(code, error);
    return position;
}

BlockPosition SectionedRecord::InsertElement(int16_t n, const void* source, int16_t* error) {
    if (!HasBlock() || n < 1 || m_elementSize <= 0) {
        Report(LibraryRecordDamaged, error);
        return {};
    }
    if (n > ElementCount())
        return SetElement(n, source, error);
    int32_t result = InsertBytes(Section::ElementArray, (n - 1) * m_elementSize, m_elementSize);
    int16_t code = ErrorOf(result);
    BlockPosition position;
    if (code == 0) {
        position = At(result);
        if (source != nullptr)
            std::memcpy(Bytes() + result, source, static_cast<size_t>(m_elementSize));
        // The copied bytes may include the offset of another element. Two elements sharing one
        // piece of data would both lose it when one is deleted, so the new element starts without
        // data.
        if (ElementsCarryData())
            SetElementOffset(n, 0);
    }
    Report(code, error);
    return position;
}

int32_t SectionedRecord::DeleteElement(int16_t n, int16_t* error) {
    int32_t count = ElementCount();
    // An n outside the elements is not an error and returns the count. For an existing element the
    // result is 0 even when the deletion fails, so the outcome has to be read from the error.
    if (!HasBlock() || n < 1 || n > count) {
        Report(0, error);
        return count;
    }
    int16_t code = 0;
    // The data goes first, because SetItemData finds it through the offset in the element. If that
    // fails, the element stays.
    if (ElementOffset(n) != 0)
        SetElementData(n, nullptr, 0, &code);
    if (code == 0)
        code = ErrorOf(InsertBytes(Section::ElementArray, (n - 1) * m_elementSize, -m_elementSize));
    Report(code, error);
    return 0;
}

BlockPosition SectionedRecord::ElementDataPosition(int16_t n, int32_t offset) const {
    if (!HasBlock())
        return {};
    // With n = 0 the caller's own offset is used; otherwise the one stored in the element replaces
    // it.
    if (n != 0)
        offset = ElementOffset(n);
    if (offset <= 0 || offset >= SectionSize(Section::ElementData))
        return {};
    return At(SectionStart(Section::ElementData) + offset);
}

BlockPosition SectionedRecord::SetElementData(int16_t n, const void* source, int32_t size, int16_t* error,
                                              int32_t offset, int32_t oldSize) {
    int16_t code = 0;
    BlockPosition position = SetItemData(true, n, source, size, code, offset, oldSize);
    Report(code, error);
    return position;
}

int16_t SectionedRecord::ExtendEntries(int32_t count) {
    int32_t have = EntryCount();
    if (count <= have)
        return 0;
    return ErrorOf(InsertBytes(Section::EntryTable, have * 4, (count - have) * 4));
}

// Stores, replaces or removes the data of an element or entry. A missing slot is made, new data is
// appended to its section, existing data is resized in place, and a size of 0 removes it. For
// element number 0 the caller gives offset and old size itself, and no slot is read. The returned
// position is empty after a removal or an error.
BlockPosition SectionedRecord::SetItemData(bool element, int16_t n, const void* source, int32_t size,
                                           int16_t& code, int32_t givenOffset, int32_t givenOldSize) {
    code = 0;
    const Section data = element ? Section::ElementData : Section::EntryData;
    if (!HasBlock() || size < 0 || (element && !ElementsCarryData() && n != 0) || (!element && n < 0) ||
        (element && n < 0)) {
        code = LibraryRecordDamaged;
        return {};
    }
    // The slot that holds the item's offset: made when it is missing.
    if (element && n > 0)
        code = ExtendElements(n);
    else if (!element)
        code = ExtendEntries(n + 1);
    if (code != 0)
        return {};
    int32_t offset = 0;
    int32_t oldSize = 0;
    bool existing = false;
    if (element && n == 0) {
        offset = givenOffset;
        oldSize = givenOldSize;
        existing = true;
        if (offset <= 0 || oldSize < 0 || offset + oldSize > SectionSize(data)) {
            code = LibraryRecordDamaged;
            return {};
        }
    } else {
        offset = element ? ElementOffset(n) : EntryOffset(n);
        existing = offset != 0;
    }
    if (existing && !(element && n == 0)) {
        int32_t sectionSize = SectionSize(data);
        if (offset < 1 || offset >= sectionSize) {
            code = LibraryRecordDamaged;
            return {};
        }
        // The slot holds no size, so the old size is measured from the data itself, limited to the
        // bytes left in the section.
        const uint8_t* at = Bytes() + SectionStart(data) + offset;
        oldSize = element ? ElementDataSize(n, at, sectionSize - offset)
                          : EntryDataSize(n, at, sectionSize - offset);
        if (oldSize < 0) {
            code = LibraryRecordDamaged;
            return {};
        }
        // The slot is emptied along with its data; otherwise it would point at whatever moves into
        // the freed place.
        if (size == 0) {
            if (element)
                SetElementOffset(n, 0);
            else
                SetEntryOffset(n, 0);
        }
    } else if (!existing) {
        // Removing data that is not there is no error, though a slot made above remains.
        if (size == 0)
            return {};
        // An empty section first gets its reserved byte, so that the first item lands at offset 1
        // and not at 0.
        if (SectionSize(data) < 1) {
            code = ErrorOf(InsertBytes(data, 0, 1));
            if (code != 0)
                return {};
        }
        offset = SectionSize(data);
        if (element)
            SetElementOffset(n, offset);
        else
            SetEntryOffset(n, offset);
    }
    // The change is made at the start of the item: going from 10 to 6 bytes drops the first 4 and
    // keeps the last 6. Without a source, the old contents are therefore not kept from their
    // beginning.
    int32_t delta = size - oldSize;
    if (delta != 0) {
        code = ErrorOf(InsertBytes(data, offset, delta));
        if (code != 0)
            return {};
    }
    int32_t start = SectionStart(data) + offset;
    if (source != nullptr && size != 0)
        std::memcpy(Bytes() + start, source, static_cast<size_t>(size));
    // Data behind the item has moved too. With items at 1, 11 and 31, growing the one at 11 from
    // 20 to 25 bytes leaves 1 and 11 alone and turns 31 into 36. Appended data has nothing behind
    // it and needs no pass.
    if (existing && delta != 0) {
        if (element) {
            for (int32_t k = 1; k <= ElementCount(); ++k)
                if (ElementOffset(k) > offset)
                    SetElementOffset(k, ElementOffset(k) + delta);
        } else {
            for (int32_t k = 0; k < EntryCount(); ++k)
                if (EntryOffset(k) > offset)
                    SetEntryOffset(k, EntryOffset(k) + delta);
        }
    }
    return size == 0 ? BlockPosition{} : At(start);
}

// ---- Entries ----

BlockPosition SectionedRecord::LocateEntry(int16_t n) const {
    int32_t offset = EntryOffset(n);
    return EntryDataPosition(offset);
}

BlockPosition SectionedRecord::SetEntryData(int16_t n, const void* source, int32_t size, int16_t* error) {
    int16_t code = 0;
    BlockPosition position = SetItemData(false, n, source, size, code, 0, 0);
    Report(code, error);
    return position;
}

BlockPosition SectionedRecord::InsertEntry(int16_t n, const void* source, int32_t size, int16_t* error) {
    // The slot opened here is zero, so SetEntryData takes entry n as missing and appends its data;
    // the data need not lie in entry order. For n at or past the end, SetEntryData makes the slots
    // itself.
    if (HasBlock() && n >= 0 && n < EntryCount()) {
        int16_t code = ErrorOf(InsertBytes(Section::EntryTable, 4 * n, 4));
        if (code != 0) {
            Report(code, error);
            return {};
        }
    }
    return SetEntryData(n, source, size, error);
}

void SectionedRecord::DeleteEntry(int16_t n, int16_t last, int16_t* error) {
    int32_t count = EntryCount();
    if (!HasBlock() || n < 0 || n >= count) {
        Report(0, error);
        return;
    }
    int16_t code = 0;
    if (EntryOffset(n) != 0)
        SetEntryData(n, nullptr, 0, &code);
    if (code == 0) {
        // A negative last takes the slot out of the table, and later entries are renumbered.
        // Otherwise only the slots up to last close up: with n = 2 and last = 5, entries 3 to 5
        // become 2 to 4, slot 5 is emptied and entry 6 keeps its number. With last below n,
        // nothing moves.
        if (last < 0) {
            code = ErrorOf(InsertBytes(Section::EntryTable, 4 * n, -4));
        } else {
            int32_t limit = last < count - 1 ? last : count - 1;
            for (int32_t k = n; k < limit; ++k)
                SetEntryOffset(k, EntryOffset(k + 1));
            if (limit >= n)
                SetEntryOffset(limit, 0);
        }
    }
    Report(code, error);
}

void SectionedRecord::SwapEntries(int16_t a, int16_t b, int16_t* error) {
    int16_t code = HasBlock() && a >= 0 && b >= 0 ? 0 : LibraryRecordDamaged;
    // Missing slots are made first, so an entry can also be swapped with an empty place. Only the
    // offsets change places; the data stays where it is.
    if (code == 0)
        code = ExtendEntries((a > b ? a : b) + 1);
    if (code == 0) {
        int32_t first = EntryOffset(a);
        int32_t second = EntryOffset(b);
        if (first != second) {
            SetEntryOffset(a, second);
            SetEntryOffset(b, first);
        }
    }
    Report(code, error);
}

void SectionedRecord::ClearEntries(int16_t* error) {
    if (!HasBlock()) {
        Report(0, error);
        return;
    }
    int16_t code = ErrorOf(InsertBytes(Section::EntryTable, 0, -SectionSize(Section::EntryTable)));
    if (code == 0) {
        // The data is cut back to its reserved byte: of 14 bytes, the 13 from offset 1 on are
        // removed.
        int32_t size = SectionSize(Section::EntryData);
        if (size > 1)
            code = ErrorOf(InsertBytes(Section::EntryData, 1, -(size - 1)));
        else if (size < 1)
            code = ErrorOf(InsertBytes(Section::EntryData, 0, 1));
    }
    // GetPrefix looks at this byte to see whether there is a prefix, so zeroing it drops the
    // prefix as well.
    if (code == 0)
        Bytes()[SectionStart(Section::EntryData)] = 0;
    Report(code, error);
}

bool SectionedRecord::GetPrefix(BlockPosition& position, int32_t& length) const {
    position = {};
    length = 0;
    if (!HasBlock())
        return false;
    int32_t size = SectionSize(Section::EntryData);
    const uint8_t* at = Bytes() + SectionStart(Section::EntryData);
    // A prefix begins at the reserved byte, which is then not zero. The 16-bit length at byte 2
    // counts the 4 head bytes too: a stored 14 means 10 bytes from offset 4, and a stored 4 counts
    // as no prefix.
    if (size <= 3 || at[0] == 0)
        return false;
    uint16_t prefixLength = 0;
    std::memcpy(&prefixLength, at + 2, sizeof prefixLength);
    if (prefixLength <= 4 || prefixLength > size)
        return false;
    position = At(SectionStart(Section::EntryData) + 4);
    length = prefixLength - 4;
    return true;
}

void SectionedRecord::SetPrefix(const void* source, int32_t n, int16_t* error) {
    // The stored length includes the 4 head bytes and must fit 16 bits, so n can be at most 65531.
    if (!HasBlock() || n < 0 || n + 4 > 0xFFFF) {
        Report(LibraryRecordDamaged, error);
        return;
    }
    int32_t size = SectionSize(Section::EntryData);
    const uint8_t* at = Bytes() + SectionStart(Section::EntryData);
    bool hadPrefix = size >= 4 && at[0] != 0;
    int32_t old = 0;
    if (hadPrefix) {
        uint16_t prefixLength = 0;
        std::memcpy(&prefixLength, at + 2, sizeof prefixLength);
        if (prefixLength < 4 || prefixLength > size) {
            Report(LibraryRecordDamaged, error);
            return;
        }
        old = prefixLength - 4;
    }
    // A first prefix uses the reserved byte as the first of its 4 head bytes, so only n + 3 bytes
    // are added: with n = 10 the section grows from 1 to 14, and an entry at offset 1 moves to 14.
    // Later changes add or remove just the difference.
    int32_t delta = hadPrefix ? n - old : (n != 0 ? n + 3 : 0);
    int16_t code = 0;
    if (delta != 0) {
        if (size < 1)
            code = ErrorOf(InsertBytes(Section::EntryData, 0, 1));
        if (code == 0)
            code = ErrorOf(InsertBytes(Section::EntryData, 0, delta));
        if (code == 0)
            for (int32_t k = 0; k < EntryCount(); ++k)
                if (EntryOffset(k) > 0)
                    SetEntryOffset(k, EntryOffset(k) + delta);
    }
    // Setting an old prefix to n = 0 keeps the head with a length of 4, so entry offsets still
    // begin behind it.
    if (code == 0 && (n != 0 || old != 0)) {
        uint8_t* head = Bytes() + SectionStart(Section::EntryData);
        head[0] = 1;
        head[1] = 0;
        uint16_t prefixLength = static_cast<uint16_t>(n + 4);
        std::memcpy(head + 2, &prefixLength, sizeof prefixLength);
        if (source != nullptr && n > 0)
            std::memcpy(head + 4, source, static_cast<size_t>(n));
    }
    Report(code, error);
}

BlockPosition SectionedRecord::EntryDataPosition(int32_t offset) const {
    if (!HasBlock() || offset <= 0 || offset >= SectionSize(Section::EntryData))
        return {};
    return At(SectionStart(Section::EntryData) + offset);
}

BlockPosition SectionedRecord::ResizeEntryDataAt(int32_t offset, const void* source, int32_t newSize,
                                                 int32_t oldSize, int16_t* error) {
    int16_t code = HasBlock() && newSize >= 0 && oldSize >= 0 ? 0 : LibraryRecordDamaged;
    BlockPosition position;
    if (code == 0 && newSize != oldSize) {
        // Only bytes move here. Unlike SetItemData, this does not change the entry offsets behind
        // the place.
        int32_t result = InsertBytes(Section::EntryData, offset, newSize - oldSize);
        code = ErrorOf(result);
    }
    // InsertBytes is not called when both sizes are equal, so the range is tested here for that
    // case too.
    if (code == 0 && (offset < 0 || offset + newSize > SectionSize(Section::EntryData)))
        code = LibraryRecordDamaged;
    if (code == 0) {
        position = At(SectionStart(Section::EntryData) + offset);
        if (source != nullptr && newSize > 0)
            std::memcpy(Bytes() + position.offset, source, static_cast<size_t>(newSize));
    }
    Report(code, error);
    return position;
}

BlockPosition SectionedRecord::EntryTablePosition() const {
    return HasBlock() ? At(SectionStart(Section::EntryTable)) : BlockPosition{};
}

// Must run only once per record, with the sizes already in this machine's order. The header does
// not change and does not show which order the sections are in, so a second run would misplace the
// data.
void SectionedRecord::MoveSectionToEnd(bool flag) {
    if (!flag || !HasBlock())
        return;
    int32_t elementData = SectionSize(Section::ElementData);
    if (elementData <= 0)
        return;
    // In the older order the element data sits right after the element
    // array, and the entry table and entry data follow it.
    int32_t from = HeaderLength() + SectionSize(Section::ElementArray);
    int32_t rest = SectionSize(Section::EntryTable) + SectionSize(Section::EntryData);
    std::vector<uint8_t> scratch;
    try {
        scratch.assign(Bytes() + from, Bytes() + from + elementData);
    } catch (const std::bad_alloc&) {
        FatalOutOfMemory();
        return;
    }
    uint8_t* bytes = Bytes();
    // With 12 bytes of element data at 70 and 20 bytes behind them, the 20 move from 82 to 70 and
    // the 12 go to 90, where SectionStart expects them. The move overwrites the old place, hence
    // the scratch copy.
    std::memmove(bytes + from, bytes + from + elementData, static_cast<size_t>(rest));
    std::memcpy(bytes + from + rest, scratch.data(), static_cast<size_t>(elementData));
}

// ---- System-table blocks ----

MemoryBlock* GetSectionedBlock(ListObject& content) {
    ValueCell* cell = content.ColumnCell(ContentSystemTableBlock, true);
    if (cell == nullptr)
        FatalError(LibraryItemWithoutContent, nullptr);
    // A value just read holds its stored bytes: their length bounds the
    // record. A block the column already holds is being edited, and its
    // length is set only when it is stored: its memory bounds the record.
    bool stored = cell->Kind() != KindBlock;
    MemoryBlock* block = cell->TakeBinaryBlock(false);
    if (block == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    int32_t limit = stored ? block->Length() : block->Capacity();
    // A refused block counts as missing: its readers fall back to their
    // defaults.
    if (block->Length() < SectionedHeaderMinimum || !CheckSectionedHeader(block->Data(), limit)) {
        if (SectionedRecord::InitRecord(*block, 0, 0, SectionedHeaderMinimum) != 0)
            FatalOutOfMemory();
    }
    return block;
}

SystemTableBlock::SystemTableBlock(Library* library, int32_t item, int16_t kind, int16_t* error)
    : m_kind(kind) {
    int16_t code = LibraryUnknownItem;
    ListObject* row = nullptr;
    // The use taken by this load is held while the block is open and given back in Close.
    if (library != nullptr)
        code = library->LoadItem(item, row);
    if (code == 0 && row != nullptr) {
        m_library = library;
        m_item = item;
        m_block = GetSectionedBlock(*row);
        m_position = {m_block->Header(), 0};
    }
    Report(code, error);
}

SystemTableBlock::~SystemTableBlock() {
    Close();
}

void SystemTableBlock::Close() {
    // An item is released only when its block was taken. The fields are cleared afterwards, so the
    // destructor does nothing after an explicit Close.
    if (m_block != nullptr && m_library != nullptr)
        m_library->ReleaseItem(m_item);
    m_block = nullptr;
    m_position = {};
    m_library = nullptr;
    m_item = 0;
}

int16_t SystemTableBlock::Save(bool flag) {
    if (!flag || m_library == nullptr || m_block == nullptr)
        return 0;
    // This takes a second use beside the constructor's, so both ways out after a successful load
    // release the item once.
    ListObject* row = nullptr;
    int16_t code = m_library->LoadItem(m_item, row);
    if (code != 0)
        return code;
    // The record's length is what its header says; a header that says more
    // than the block holds would have the save read past the block.
    int32_t total = SectionedTotalSize(m_block->Data());
    if (total < SectionedHeaderMinimum || total > m_block->Capacity()) {
        m_library->ReleaseItem(m_item);
        return LibraryRecordDamaged;
    }
    m_block->SetLength(total);
    ValueCell* cell = row->ColumnCell(ContentSystemTableBlock, true);
    // The block is the column's value from GetSectionedBlock on; a column
    // that was given another value since takes a copy of the block.
    if (cell->Kind() != KindBlock || cell->Pointer() != m_block)
        cell->SetData(TypeBinary, m_block->Data(), m_block->Length(), 0);
    // The block is edited in place without the row taking part, so the column is marked as changed
    // before the item is saved.
    row->MarkColumnChanged(ContentSystemTableBlock);
    code = m_library->SaveItem(m_item, nullptr);
    // The use taken for the save is given back, so that the item can leave
    // the cache once the block is closed.
    m_library->ReleaseItem(m_item);
    return code;
}
