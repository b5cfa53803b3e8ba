/*
 * Finds a colour in a picture's colour table, or turns that table into a mask, directly in the
 * caller's global memory block. Both entry points check their arguments and the display flag, then
 * hold the block through a LockedPicture, whose destructor unlocks it on each return path. They
 * share FindEntry, which compares only red, green and blue and walks no further than the entries
 * held by the block.
 */
#include "method/run/picture_colour_tables.h"

#include <cstring>

#include "core/host/screen_values.h"
#include "core/memory/byte_order.h"

namespace {

constexpr uint16_t FullIntensity = 65535;

// A locked picture block, unlocked when it goes.
class LockedPicture {
public:
    explicit LockedPicture(platform::HGLOBAL handle) : m_handle(handle) {
        if (handle == nullptr)
            return;
        size_t size = platform::GlobalSize(handle);
        // A block that is too small is never locked, so m_bytes stays null: IsAccepted answers
        // false and the destructor unlocks nothing. The other accessors do not test m_bytes, so
        // IsAccepted must be asked first.
        if (size < static_cast<size_t>(PictureBlockMinimumSize))
            return;
        m_bytes = static_cast<uint8_t*>(platform::GlobalLock(handle));
        if (m_bytes != nullptr)
            m_size = size;
    }
    ~LockedPicture() {
        if (m_bytes != nullptr)
            platform::GlobalUnlock(m_handle);
    }
    LockedPicture(const LockedPicture&) = delete;
    LockedPicture& operator=(const LockedPicture&) = delete;

    // A block of at least 64 bytes whose kind byte says picture.
    bool IsAccepted() const {
        return m_bytes != nullptr && m_bytes[PictureBlockKindOffset] == PictureBlockKind;
    }
    uint16_t TableLength() const { return ReadBigEndian16(m_bytes + PictureColourTableLengthOffset); }
    // The entries the count announces, as far as the block holds them.
    int32_t EntryCount() const {
        // The sum is made in 32 bits, so a count word of 65535 gives 65536, not 0. In a block of
        // 100 bytes Room is 36, which holds 4 whole entries, so an announced 256 becomes 4.
        int32_t announced = ReadBigEndian16(m_bytes + PictureColourCountOffset) + 1;
        int32_t held = Room() / PictureColourEntrySize;
        return announced < held ? announced : held;
    }
    // The bytes from the first entry to the end of the block.
    int32_t Room() const { return static_cast<int32_t>(m_size) - PictureColourEntriesOffset; }
    uint8_t* Entry(int32_t index) const {
        return m_bytes + PictureColourEntriesOffset + index * PictureColourEntrySize;
    }

private:
    platform::HGLOBAL m_handle;
    uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
};

PictureColourEntry ReadEntry(const uint8_t* bytes) {
    PictureColourEntry entry;
    entry.value = ReadBigEndian16(bytes);
    entry.red = ReadBigEndian16(bytes + 2);
    entry.green = ReadBigEndian16(bytes + 4);
    entry.blue = ReadBigEndian16(bytes + 6);
    return entry;
}

bool SameColour(const PictureColourEntry& a, const PictureColourEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The first entry of the colour, -1 when none.
int32_t FindEntry(const LockedPicture& picture, const PictureColourEntry& colour) {
    int32_t count = picture.EntryCount();
    for (int32_t index = 0; index < count; ++index)
        if (SameColour(ReadEntry(picture.Entry(index)), colour))
            return index;
    return -1;
}

bool ColourFlagSet() {
    return ScreenValues().screenMeasures()->paletteDevice;
}

} // namespace

int16_t FindPictureColourEntry(platform::HGLOBAL picture, const PictureColourEntry* colour,
                               PictureColourEntry* out) {
    if (picture == nullptr || colour == nullptr || out == nullptr || !ColourFlagSet())
        return -1;
    LockedPicture block(picture);
    if (!block.IsAccepted() || block.TableLength() == 0)
        return -1;
    int32_t index = FindEntry(block, *colour);
    if (index < 0)
        return -1;
    *out = ReadEntry(block.Entry(index));
    return static_cast<int16_t>(index);
}

bool MakePictureMaskTable(platform::HGLOBAL picture) {
    if (picture == nullptr || !ColourFlagSet())
        return false;
    LockedPicture block(picture);
    if (!block.IsAccepted())
        return false;
    if (block.TableLength() == 0)
        return true;
    PictureColourEntry white;
    white.red = white.green = white.blue = FullIntensity;
    // The search must come before the fill, which makes the entries it covers white. Without a
    // white entry the table stays unchanged.
    int32_t index = FindEntry(block, white);
    if (index < 0)
        return true;
    // A table length of 2056 gives 2048 bytes, that is 256 entries. A length below 8 gives a
    // negative fill, and then only the white entry is changed.
    int32_t fill = block.TableLength() - PictureColourTableHeadSize;
    if (fill > block.Room())
        fill = block.Room();
    if (fill > 0)
        std::memset(block.Entry(0), 0xFF, static_cast<size_t>(fill));
    // The white entry lies inside the block, whatever the table's length.
    std::memset(block.Entry(index) + 2, 0, 6);
    return true;
}
