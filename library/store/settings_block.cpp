/*
 * Converts the 512-byte settings block between its plain and its stored form and ties it to the
 * row of item 256. Opening with read takes the stored bytes from the row, unscrambles them and
 * keeps the plain block in m_block; Save scrambles that block into the row's column and then lets
 * ItemHandle save. Both directions walk the same ScramblePlaces sequence with the same running
 * sum, so a change to one must be matched in the other.
 */
#include "library/store/settings_block.h"

#include <cstring>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "library/store/new_library_settings.h"

namespace {

constexpr int32_t ScrambleStep = 200; // prime to 511
constexpr uint8_t ScrambleSeed = 0x5A;
constexpr int32_t ScramblePositionFactor = 37;

// Walks the places of bytes 1 to 511 in order: byte i is stored at
// 1 + (i - 1) * 200 mod 511 and masked by i * 37 mod 256, both taken a step
// at a time instead of by a division per byte.
class ScramblePlaces {
public:
    int32_t Stored() const { return 1 + m_offset; }
    uint8_t Mask() const { return m_mask; }
    void Next() {
        m_offset += ScrambleStep;
        // One subtraction is enough, as the offset stays below 511 and the step is 200: byte 4
        // comes from 400 + 200 = 600, less 511 is 89, so it is stored at position 90.
        if (m_offset >= SettingsBlockSize - 1)
            m_offset -= SettingsBlockSize - 1;
        m_mask = static_cast<uint8_t>(m_mask + ScramblePositionFactor);
    }

private:
    int32_t m_offset = 0;                 // (i - 1) * 200 mod 511, for byte 1 first
    uint8_t m_mask = ScramblePositionFactor; // i * 37 mod 256
};

} // namespace

// The buffers must not overlap: places are visited out of order, so writing in place would destroy
// bytes not yet read. block[0] is not read, so its value is not kept.
void ScrambleSettingsBlock(const uint8_t* block, uint8_t* stored) {
    stored[0] = SettingsBlockMarker;
    uint8_t sum = ScrambleSeed;
    ScramblePlaces place;
    for (int32_t i = 1; i < SettingsBlockSize; ++i, place.Next()) {
        stored[place.Stored()] = static_cast<uint8_t>((block[i] ^ place.Mask()) + sum);
        sum = static_cast<uint8_t>(sum + block[i]);
    }
}

void UnscrambleSettingsBlock(const uint8_t* stored, uint8_t* block) {
    std::memset(block, 0, SettingsBlockSize);
    if (stored[0] != SettingsBlockMarker)
        return;
    uint8_t sum = ScrambleSeed;
    ScramblePlaces place;
    for (int32_t i = 1; i < SettingsBlockSize; ++i, place.Next()) {
        // The steps are undone in reverse, first the sum and then the mask. The difference can
        // fall below zero, as in 0x10 - 0x5A, and the cast wraps it to 0xB6.
        block[i] = static_cast<uint8_t>(static_cast<uint8_t>(stored[place.Stored()] - sum) ^ place.Mask());
        // The sum needs the plain byte just recovered, so the bytes can only be decoded in rising
        // order.
        sum = static_cast<uint8_t>(sum + block[i]);
    }
}

uint32_t SettingsLibraryNumber(const uint8_t* block) {
    return ReadBigEndian32(block + SettingsNumberOffset);
}

uint32_t SettingsLibraryNumberCopy(const uint8_t* block) {
    return ReadBigEndian32(block + SettingsNumberCopyOffset);
}

// ---- LibraryHeaderBlock ----

LibraryHeaderBlock::LibraryHeaderBlock(Library* library, bool read, int16_t& error) {
    Open(library, ItemSettingsBlock, &error);
    if (!read)
        return;
    if (!m_block.ResizeZeroed(SettingsBlockSize))
        FatalOutOfMemory();
    m_block.SetLength(SettingsBlockSize);
    if (m_row == nullptr)
        return;
    FullValueCell cell;
    m_row->GetColumnValue(ContentSettingsBlock, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // Zeros fill out short content. With no content the first byte is 0 and not the marker, so the
    // block reads as zeros.
    uint8_t stored[SettingsBlockSize] = {};
    if (bytes != nullptr && length > 0)
        std::memcpy(stored, bytes,
                    static_cast<size_t>(length < SettingsBlockSize ? length : SettingsBlockSize));
    UnscrambleSettingsBlock(stored, m_block.Data());
}

LibraryHeaderBlock::~LibraryHeaderBlock() {
    CloseBlock();
}

int16_t LibraryHeaderBlock::InitNew() {
    if (!m_block.ResizeZeroed(SettingsBlockSize))
        FatalOutOfMemory();
    m_block.SetLength(SettingsBlockSize);
    std::memset(m_block.Data(), 0, SettingsBlockSize);
    InitNewLibrarySettings(m_block.Data());
    return 0;
}

int16_t LibraryHeaderBlock::Save(bool flag) {
    if (m_row == nullptr)
        return 0;
    // Opened without the block (only the settings row was wanted): the
    // content is saved as it stands, so that a setting saved is written.
    if (!HasBlock())
        return ItemHandle::Save(flag);
    uint8_t stored[SettingsBlockSize];
    ScrambleSettingsBlock(m_block.Data(), stored);
    FullValueCell cell;
    cell.SetData(TypeBinary, stored, SettingsBlockSize, 0);
    m_row->SetColumnValue(ContentSettingsBlock, cell, false, false);
    m_row->MarkColumnChanged(ContentSettingsBlock);
    return ItemHandle::Save(flag);
}

void LibraryHeaderBlock::CloseBlock() {
    // The wipe covers the whole capacity, not just the length in use, and must come before
    // Resize(0) gives the buffer up.
    if (m_block.Data() != nullptr && m_block.Capacity() > 0)
        std::memset(m_block.Data(), 0, static_cast<size_t>(m_block.Capacity()));
    m_block.Resize(0);
    Close();
}
