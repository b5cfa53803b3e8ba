// Sectioned records: the byte layout in which the library keeps structured
// binary data that is not a plain row (the data block of every system
// table, and the records of older-format libraries).
//
// One record lives at the start of one MemoryBlock. Multi-byte numbers are
// in the byte order of the machine that wrote the record (see byte 0).
//
//   OFFSET  SIZE    FIELD
//   0       1       version and flags: the version is the byte without 0x40;
//                   0 = not yet initialised by its kind; 0x40 = written in
//                   the other byte order
//   1       1       kind (which subclass the record belongs to)
//   2       2       kind-specific 16-bit word
//   4       2       kind-specific 16-bit word
//   6       2       header length H, signed 16-bit, at least 24
//   8       4       size of the element array
//   12      4       size of the element data
//   16      4       size of the entry table (a multiple of 4)
//   20      4       size of the entry data
//   24      H - 24  kind-specific header fields
//
// The sections follow the header, each directly after the previous one:
//
//   1. element array (at H): fixed-size elements numbered from 1; for kinds
//      whose elements carry data, the last four bytes of an element are a
//      32-bit offset into the element data (0: no data).
//   2. entry table: 32-bit offsets into the entry data, entries numbered
//      from 0 (0: an empty entry).
//   3. entry data: first byte reserved, 0 without prefix; 1 when a prefix
//      follows: that byte 1, a zero byte, a 16-bit length L counting these
//      four bytes, and L - 4 bytes of prefix data. Items follow the prefix.
//   4. element data, last: first byte reserved (offset 0 names no data).
//
// The total size is H plus the four section sizes; a new record has total
// H + 2 (the two reserved bytes). An older layout kept the element data
// directly after the element array; MoveSectionToEnd converts it.
//
// InsertBytes numbers the sections differently from both orders above:
// 0 element array, 1 element data, 2 entry table, 3 entry data.
//
// The stored sizes are checked when a stored block is taken
// (CheckSectionedHeader) and every edit keeps inside its own section and
// the record, so a damaged block is refused with 1056 rather than moving
// bytes outside it.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

class CharacterTable;
class ItemHandle;
class Library;
class ListObject;

// Offsets of the common header.
constexpr int32_t SectionedVersionOffset = 0;
constexpr int32_t SectionedKindOffset = 1;
constexpr int32_t SectionedHeaderLengthOffset = 6;
constexpr int32_t SectionedElementArrayOffset = 8;
constexpr int32_t SectionedElementDataOffset = 12;
constexpr int32_t SectionedEntryTableOffset = 16;
constexpr int32_t SectionedEntryDataOffset = 20;
// The least header length: the common header.
constexpr int16_t SectionedHeaderMinimum = 24;
// Bit of byte 0: the record was written in the other byte order.
constexpr uint8_t SectionedOtherOrder = 0x40;
// InitRecord leaves this much room behind the header; insertions grow the
// block this much beyond what they need.
constexpr int32_t SectionedInitialRoom = 200;
constexpr int32_t SectionedGrowthRoom = 500;

// The section numbers of InsertBytes.
enum class Section : int16_t { ElementArray = 0, ElementData = 1, EntryTable = 2, EntryData = 3 };

// Whether bytes hold a sound sectioned-record header for a value of that
// length: H at least 24, every size at least 0, the entry table a multiple
// of 4 and H plus the sizes within the length.
bool CheckSectionedHeader(const uint8_t* bytes, int32_t length);
// The total size of the record the header describes (H plus the sizes).
int32_t SectionedTotalSize(const uint8_t* bytes);

class SectionedRecord {
public:
    SectionedRecord() = default;
    virtual ~SectionedRecord() = default;
    SectionedRecord(const SectionedRecord&) = delete;
    SectionedRecord& operator=(const SectionedRecord&) = delete;

    // 0, 1: the size of a data item, parsed from at most available bytes;
    // -1 when the item does not fit in them. The base reads an element
    // item as a length byte and that many characters, and an entry item as
    // a length byte and a name, two bytes, a 16-bit count n and n bytes.
    virtual int32_t ElementDataSize(int16_t n, const uint8_t* data, int32_t available);
    virtual int32_t EntryDataSize(int16_t n, const uint8_t* data, int32_t available);
    // 2: with the flag and an owning library, the library writes the item
    // back.
    virtual int16_t Save(bool flag);
    // 3: called once on a record read from an older library: the base
    // moves the element data to the end when the old order flag is set.
    virtual void Convert(const CharacterTable* table, bool swap, bool oldOrder);
    // 4: forgets the block, clears both cursors, and unloads the item the
    // record belongs to.
    virtual void Detach();
    // 5: renumbering hook for item references; none in the base.
    virtual int16_t RemapReferences(void* map);

    // Wraps the caller's block (which may have no memory yet: then a new
    // record of the kind and header length is made, version 0). A stored
    // block whose header is not sound is refused with 1056.
    void Attach(MemoryBlock& holder, Library* referenceLibrary, int16_t elementSize, uint8_t kind,
                int16_t headerLength, int16_t* error);
    // H + 200 zeroed bytes, block length H, version (without 0x40), kind, H,
    // and both reserved bytes: element data and entry data size 1.
    static int16_t InitRecord(MemoryBlock& holder, uint8_t version, uint8_t kind, int16_t headerLength);
    // The end of life of a record that belongs to an item: the item is
    // given back to its library.
    void Release();
    // Fits the block, makes it content column 10 of the handle's class (an
    // owned copy), marks the column changed and saves the handle.
    int16_t StoreIntoItem(ItemHandle& handle);
    // Makes the record belong to an item of a library (Save writes it,
    // Release gives it back).
    void SetOwningItem(Library* library, int32_t item) {
        m_owner = library;
        m_item = item;
    }

    // The primitive under every edit: count bytes inserted (or, negative,
    // deleted) at an offset of a section. The position, or a negated error
    // number (-1056 outside the section or record, -1109 out of memory).
    int32_t InsertBytes(Section section, int32_t offset, int32_t count);
    // Capacity at least the size, or for 0 the record's total size; 0 or
    // 1109.
    int16_t Resize(int32_t size);

    // Elements (numbered from 1).
    BlockPosition GetElement(int16_t n, void* copyTo) const;
    BlockPosition SetElement(int16_t n, const void* source, int16_t* error);
    BlockPosition InsertElement(int16_t n, const void* source, int16_t* error);
    // Past the last element: the element count, nothing done; else 0.
    int32_t DeleteElement(int16_t n, int16_t* error);
    BlockPosition ElementDataPosition(int16_t n, int32_t offset) const;
    // Gives element n a data item of the size (0 frees it); with n 0 the
    // item at the offset is resized from oldSize.
    BlockPosition SetElementData(int16_t n, const void* source, int32_t size, int16_t* error,
                                 int32_t offset = 0, int32_t oldSize = 0);

    // Entries (numbered from 0).
    BlockPosition LocateEntry(int16_t n) const;
    BlockPosition SetEntryData(int16_t n, const void* source, int32_t size, int16_t* error);
    BlockPosition InsertEntry(int16_t n, const void* source, int32_t size, int16_t* error);
    void DeleteEntry(int16_t n, int16_t last, int16_t* error);
    void SwapEntries(int16_t a, int16_t b, int16_t* error);
    void ClearEntries(int16_t* error);
    bool GetPrefix(BlockPosition& position, int32_t& length) const;
    void SetPrefix(const void* source, int32_t n, int16_t* error);
    BlockPosition EntryDataPosition(int32_t offset) const;
    // Inserts or removes bytes at an offset of the entry data and copies
    // the source; other entries' offsets are not adjusted.
    BlockPosition ResizeEntryDataAt(int32_t offset, const void* source, int32_t newSize, int32_t oldSize,
                                    int16_t* error);
    BlockPosition EntryTablePosition() const;
    // With the flag, moves the element data from its older place after the
    // element array to the end of the record.
    void MoveSectionToEnd(bool flag);

    // The header as it stands.
    bool HasBlock() const { return m_block != nullptr && m_block->Data() != nullptr; }
    MemoryBlock* Block() const { return m_block; }
    uint8_t Version() const;
    uint8_t Kind() const;
    int16_t HeaderLength() const;
    int32_t SectionSize(Section section) const;
    int32_t TotalSize() const;
    int16_t ElementSize() const { return m_elementSize; }
    int32_t ElementCount() const;
    int32_t EntryCount() const;
    // Element n's data offset (0 when it has none or no such element).
    int32_t ElementOffset(int32_t n) const;
    int32_t EntryOffset(int32_t n) const;
    Library* ReferenceLibrary() const { return m_referenceLibrary; }
    Library* OwningLibrary() const { return m_owner; }
    int32_t OwningItem() const { return m_item; }
    uint32_t m_kindWord = 0;

protected:
    uint8_t* Bytes() const { return m_block == nullptr ? nullptr : m_block->Data(); }
    // Whether the record's numbers are in the other byte order (the mark
    // of its version byte); the record has a block.
    bool InOtherOrder() const { return (Bytes()[SectionedVersionOffset] & SectionedOtherOrder) != 0; }
    // Attach, and a block that had no memory becomes a new record of the
    // version, its sections empty: 0 or the error.
    int16_t AttachOrMake(MemoryBlock& holder, Library* library, int16_t elementSize, uint8_t kind,
                         int16_t headerLength, uint8_t version);
    int32_t ReadWord(int32_t at) const;
    void WriteWord(int32_t at, int32_t value);
    int32_t SectionStart(Section section) const;
    bool ElementsCarryData() const { return m_elementSize >= 4; }
    void SetElementOffset(int32_t n, int32_t value);
    void SetEntryOffset(int32_t n, int32_t value);
    // The size field of a section in the header.
    static int32_t SizeField(Section section);
    BlockPosition At(int32_t offset) const {
        return {m_block == nullptr ? nullptr : m_block->Header(), offset};
    }
    // Shared body of SetElementData and SetEntryData.
    BlockPosition SetItemData(bool element, int16_t n, const void* source, int32_t size, int16_t& code,
                              int32_t givenOffset, int32_t givenOldSize);
    // Extends the element array with zeroed elements until it holds n.
    int16_t ExtendElements(int16_t n);
    int16_t ExtendEntries(int32_t count);

    MemoryBlock* m_block = nullptr;
    int16_t m_elementSize = 0;
    Library* m_owner = nullptr;
    int32_t m_item = 0;
    Library* m_referenceLibrary = nullptr;
    int16_t m_currentElement = 0;
    BlockPosition m_currentElementPosition;
    int16_t m_currentEntry = -1;
    BlockPosition m_currentEntryPosition;
};

// The binary value of content column 10 as a block that stays the
// column's value; a missing, short or damaged value is made an empty
// sectioned record of header length 24 (out of memory is fatal).
MemoryBlock* GetSectionedBlock(ListObject& content);

// A system table's data block, opened from its library item.
class SystemTableBlock {
public:
    SystemTableBlock(Library* library, int32_t item, int16_t kind, int16_t* error);
    ~SystemTableBlock();
    SystemTableBlock(const SystemTableBlock&) = delete;
    SystemTableBlock& operator=(const SystemTableBlock&) = delete;

    // Gives the item back when it holds a block.
    void Close();
    // With the flag and a library: the block's length becomes its record's
    // total size, the block becomes content column 10 and the item is
    // saved; otherwise 0.
    int16_t Save(bool flag);

    BlockPosition Position() const { return m_position; }
    MemoryBlock* Block() const { return m_block; }
    Library* GetLibrary() const { return m_library; }
    int32_t Item() const { return m_item; }
    int16_t Kind() const { return m_kind; }

private:
    BlockPosition m_position;
    MemoryBlock* m_block = nullptr;
    Library* m_library = nullptr;
    int32_t m_item = 0;
    int16_t m_kind = 0;
};
