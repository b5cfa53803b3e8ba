/*
 * Moves system tables between a library's classes and plain byte vectors, and reloads what the
 * library keeps from them. Reading copies the stored bytes unchanged, in either byte order, and
 * leaves the decoding to the caller, who can take the common header through ReadSystemTableHeader.
 * Writing takes a complete block, such as MakeSystemTableBlock builds, makes it native, checks it
 * and only then touches the class. Writing does not reload anything, so a caller that wants the
 * library to use the new table must also call RefreshSystemTable.
 */
#include "library/manage/system_tables.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/content/sectioned_record.h"
#include "library/library_errors.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/format_tables.h"
#include "library/store/class_content.h"
#include "library/store/library.h"

namespace {

// Works on a copy, so the source stays in its stored order, and uses memcpy because the field may
// lie at an unaligned address. On a little-endian machine the bytes 00 18 with swap set give 24.
int16_t Read16(const uint8_t* at, bool swap) {
    uint8_t b[2] = {at[0], at[1]};
    if (swap)
        SwapWord16(b);
    int16_t value;
    std::memcpy(&value, b, 2);
    return value;
}

int32_t Read32(const uint8_t* at, bool swap) {
    uint8_t b[4] = {at[0], at[1], at[2], at[3]};
    if (swap)
        SwapWord32(b);
    int32_t value;
    std::memcpy(&value, b, 4);
    return value;
}

// The table that owns the name: what NativeOrderSystemTable swaps.
bool NameIs(const CountedString& name, const char* table) {
    // Lengths are compared first, so memcmp stays inside the name and a longer name with the same
    // beginning does not match. The comparison is case-sensitive.
    size_t length = std::strlen(table);
    return name.Length() == length && std::memcmp(name.Text(), table, length) == 0;
}

} // namespace

void SwapWord16(uint8_t* at) {
    std::swap(at[0], at[1]);
}

void SwapWord32(uint8_t* at) {
    std::swap(at[0], at[3]);
    std::swap(at[1], at[2]);
}

bool ReadSystemTableHeader(const uint8_t* bytes, int32_t length, SystemTableHeader& out) {
    // Cleared first, so a refused block leaves zeros and not an earlier header.
    out = SystemTableHeader();
    if (bytes == nullptr || length < SectionedHeaderMinimum)
        return false;
    // The order bit has to be known before the wider fields are read. It shares byte 0 with the
    // version, and being a single byte it reads the same in both orders.
    out.otherOrder = (bytes[SectionedVersionOffset] & SectionedOtherOrder) != 0;
    out.version = bytes[SectionedVersionOffset] & static_cast<uint8_t>(~SectionedOtherOrder);
    out.kind = bytes[SectionedKindOffset];
    out.headerLength = Read16(bytes + SectionedHeaderLengthOffset, out.otherOrder);
    out.elementArraySize = Read32(bytes + SectionedElementArrayOffset, out.otherOrder);
    out.elementDataSize = Read32(bytes + SectionedElementDataOffset, out.otherOrder);
    out.entryTableSize = Read32(bytes + SectionedEntryTableOffset, out.otherOrder);
    out.entryDataSize = Read32(bytes + SectionedEntryDataOffset, out.otherOrder);
    return true;
}

bool ReadSystemTable(Library* library, const char* name, std::vector<uint8_t>& out) {
    out.clear();
    if (library == nullptr)
        return false;
    int32_t item = 0;
    int32_t type = 0;
    // A class of another type may carry the name; it counts as no table.
    if (!library->FindItem(String255(name), item, type, true, true) || type != ClassTypeSystemTable)
        return false;
    ListObject* row = nullptr;
    if (library->LoadItem(item, row) != 0 || row == nullptr)
        return false;
    // The stored bytes as they stand: the readers check them against their
    // own layout, in either byte order.
    FullValueCell cell;
    row->GetColumnValue(ContentSystemTableBlock, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // The bytes are copied while the item is still loaded, so the result does not depend on the
    // row after ReleaseItem.
    if (bytes != nullptr && length > 0)
        out.assign(bytes, bytes + length);
    library->ReleaseItem(item);
    // A class that loads but has no bytes is reported as a failure, so success means at least one
    // byte.
    return !out.empty();
}

std::vector<uint8_t> MakeSystemTableBlock(uint8_t kind, int16_t headerLength, const uint8_t* headerFields,
                                          const uint8_t* data, int32_t dataSize) {
    // The two extra bytes are the reserved ones after the data. The zero fill also supplies the
    // header fields not set below, among them the entry table size. A header length of 32 with 100
    // data bytes gives 134 bytes, with the data at 32 to 131.
    std::vector<uint8_t> block(static_cast<size_t>(headerLength + dataSize + 2), 0);
    block[SectionedVersionOffset] = SystemTableVersion;
    block[SectionedKindOffset] = kind;
    std::memcpy(&block[SectionedHeaderLengthOffset], &headerLength, 2);
    std::memcpy(&block[SectionedElementArrayOffset], &dataSize, 4);
    // The two sizes of 1 account for the two reserved bytes, so header length, data size and these
    // add up to the block's length. The numbers are copied in this machine's order, which matches
    // the clear order bit in byte 0.
    int32_t one = 1;
    std::memcpy(&block[SectionedElementDataOffset], &one, 4);
    std::memcpy(&block[SectionedEntryDataOffset], &one, 4);
    // The caller's fields begin right after the common header and must hold headerLength minus
    // SectionedHeaderMinimum bytes.
    if (headerFields != nullptr && headerLength > SectionedHeaderMinimum)
        std::memcpy(&block[SectionedHeaderMinimum], headerFields,
                    static_cast<size_t>(headerLength - SectionedHeaderMinimum));
    if (data != nullptr && dataSize > 0)
        std::memcpy(&block[static_cast<size_t>(headerLength)], data, static_cast<size_t>(dataSize));
    return block;
}

int16_t WriteSystemTable(Library* library, const char* name, const std::vector<uint8_t>& block) {
    if (library == nullptr)
        return LibraryUnknownItem;
    String255 tableName(name);
    // The class's block is kept in this machine's order: its save sizes the
    // record from the common header as this machine reads it. A block read
    // in the other order (bit 0x40) is made native first; one whose header
    // does not describe its own length is refused, not stored.
    std::vector<uint8_t> native = block;
    NativeOrderSystemTable(native, tableName);
    if (!CheckSectionedHeader(native.data(), static_cast<int32_t>(native.size())))
        return LibraryRecordDamaged;
    int32_t item = 0;
    int32_t type = 0;
    if (library->FindItem(tableName, item, type, true, true)) {
        // An existing class of another type is refused, so its content is not overwritten.
        if (type != ClassTypeSystemTable)
            return LibraryNameOfOtherType;
    } else {
        // Reached only after the header check, so a damaged block does not leave a new class
        // behind.
        int16_t error = library->CreateItem(tableName, ClassTypeSystemTable, item);
        if (error != 0)
            return error;
    }
    int16_t error = 0;
    SystemTableBlock table(library, item, 0, &error);
    if (error != 0)
        return error;
    MemoryBlock* target = table.Block();
    int32_t size = static_cast<int32_t>(native.size());
    // The storage must have room for the whole block before the copy; SetLength then records how
    // much of it is used.
    if (target == nullptr || !target->Resize(size))
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::memcpy(target->Data(), native.data(), native.size());
    target->SetLength(size);
    error = table.Save(true);
    table.Close();
    // The item is unloaded only after a successful save and after Close has ended the table's use
    // of it. A failed save returns its error with no unload.
    if (error == 0)
        library->UnloadItem(item);
    return error;
}

void NativeOrderSystemTable(std::vector<uint8_t>& block, const CountedString& name) {
    SystemTableHeader header;
    // A block too short for the common header is left unchanged, as there is no order bit to go
    // by.
    if (!ReadSystemTableHeader(block.data(), static_cast<int32_t>(block.size()), header))
        return;
    if (header.otherOrder) {
        // The data swaps are handed the block while its header and order bit are still in the
        // stored order, so they must run before the header is swapped. Tables of other names get
        // only the header swap.
        if (NameIs(name, SystemTableDateFormats))
            SwapDateFormatData(block.data(), static_cast<int32_t>(block.size()));
        else if (NameIs(name, SystemTableColours))
            SwapColourRecordData(block.data(), static_cast<int32_t>(block.size()));
        else if (NameIs(name, SystemTableColourMap))
            SwapColourMapData(block.data(), static_cast<int32_t>(block.size()));
        uint8_t* bytes = block.data();
        SwapWord16(bytes + SectionedHeaderLengthOffset);
        for (int32_t at : {SectionedElementArrayOffset, SectionedElementDataOffset, SectionedEntryTableOffset,
                           SectionedEntryDataOffset})
            SwapWord32(bytes + at);
    }
    // Cleared last, once the content agrees with it. A second call then finds a native block and
    // swaps nothing, which matters because WriteSystemTable calls this on blocks that may already
    // be native.
    block[SectionedVersionOffset] &= static_cast<uint8_t>(~SectionedOtherOrder);
}

// Matches the exact table name and runs the same loader that is used when a library opens; the
// flag true selects the report font set and false the window set.
void RefreshSystemTable(Library* library, const CountedString& name) {
    if (NameIs(name, SystemTableReportFonts))
        LoadLibraryFontSet(library, true);
    else if (NameIs(name, SystemTableWindowFonts))
        LoadLibraryFontSet(library, false);
    else if (NameIs(name, SystemTableNumberFormats))
        LoadFormatTable(library, FormatTableNumbers);
    else if (NameIs(name, SystemTableBooleanFormats))
        LoadFormatTable(library, FormatTableBooleans);
    else if (NameIs(name, SystemTableTextFormats))
        LoadFormatTable(library, FormatTableTexts);
    else if (NameIs(name, SystemTableMasks))
        LoadFormatTable(library, FormatTableMasks);
    else if (NameIs(name, SystemTableDateFormats))
        LoadDateFormats(library);
    else if (NameIs(name, SystemTableColourMap))
        LoadOrCreateColourMap(library);
    else if (NameIs(name, SystemTableColours))
        LoadLibraryColours(library);
    // The window positions belong to the window objects, which keep none
    // yet; every other name depends on nothing.
}

void LoadLibrarySystemTables(Library* library) {
    LoadLibraryFontSet(library, false);
    LoadLibraryFontSet(library, true);
    LoadLibraryColours(library);
    LoadDateFormats(library);
    LoadOrCreateColourMap(library);
    // The loop relies on the format table constants being consecutive from numbers to masks; a new
    // table numbered outside that range would not be loaded here.
    for (int16_t table = FormatTableNumbers; table <= FormatTableMasks; ++table)
        LoadFormatTable(library, table);
}
