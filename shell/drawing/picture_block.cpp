/*
 * Tells the size of stored pictures and converts them between kinds. The second byte of a block is
 * its kind, and GetSize and ConvertToBitmap branch on it. On the way to a portable pixel map
 * everything ends in ToPortableBitmap: ConvertToBitmap gives it a DIB directly, or has
 * MetafileToPortable first play a metafile into a bitmap. On the way back
 * FromDeviceIndependentBitmap has PortableToDib check the data through ReadPortable and build a
 * DIB, which DibToPicture turns into a picture. The two functions that work in place build the
 * result in a separate block and replace the picture only after success.
 */
#include "shell/drawing/picture_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/memory_block.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/dib_pictures.h"
#include "shell/drawing/stored_pictures.h"

using namespace platform;

namespace {

// Offsets of the kind 5 header (picture_block.h).
constexpr size_t AtTableOffset = 0;
constexpr size_t AtMarker = 2;
constexpr size_t AtVersion = 3;
constexpr size_t AtRowBytes = 4;
// The frame is stored as top, left, bottom, right, while Rect::Set takes left before top.
constexpr size_t AtTop = 6;
constexpr size_t AtLeft = 8;
constexpr size_t AtBottom = 10;
constexpr size_t AtRight = 12;
constexpr size_t AtZero = 14;
constexpr size_t AtBits = 16;
constexpr size_t AtPlanes = 18;
constexpr size_t AtBitsAgain = 20;
constexpr size_t AtTableBytes = 22;
constexpr size_t AtPixelBytes = 24;
constexpr size_t AtTableCount = 6; // in the colour table section
// The mask drops the top bit of the row word and ReadPortable refuses a word with the next bit
// set, so an accepted row has at most 0x3FFF = 16383 bytes.
constexpr uint16_t RowBytesMask = 0x7FFF;
constexpr uint16_t RefusedRowBytesBit = 0x4000;

// Kind 0: the frame at 6 of its 14-byte header.
constexpr size_t MonochromeFrame = 6;
constexpr size_t MonochromeHeader = 14;
// Kind 2: the BITMAP record's width and height.
constexpr size_t BitmapWidth = 4;
constexpr size_t BitmapHeight = 8;
constexpr size_t BitmapRecord = 24;
// Kinds 3 and 8: the record of mapping mode and extents.
constexpr int32_t DefaultMetafileSide = 96;

// The size of a stored signed extent: the most negative one, which has no
// 32-bit magnitude, counts as the largest.
int32_t Magnitude(int32_t value) {
    return value == INT32_MIN ? INT32_MAX : (value < 0 ? -value : value);
}

// Copied bytewise, because a field inside a block need not be aligned for a 32-bit read.
int32_t Read32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Read unsigned: the width and height of a core DIB header are 16-bit words without a sign.
int32_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// Read signed, since frame coordinates may be negative.
int16_t Big16(const uint8_t* at) {
    return static_cast<int16_t>(ReadBigEndian16(at));
}

bool ValidBitCount(int32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rows are rounded up to whole bytes and then to an even number of them: 17 pixels of 1 bit need 3
// bytes and take 4. DIB rows are rounded to a multiple of 4 instead, which is why the converters
// copy row by row.
int64_t PortableRowBytes(int64_t width, int32_t bits) {
    int64_t bytes = (width * bits + 7) / 8;
    return (bytes + 1) / 2 * 2;
}

// What a reader takes from a kind 5 header.
struct PortableLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t rowBytes = 0;
    int32_t colours = 0; // entries of the stored table, 0 for none
    const uint8_t* table = nullptr;
    const uint8_t* rows = nullptr;
};

// The header checked as tabled and every part of the data inside length.
bool ReadPortable(const uint8_t* data, size_t length, PortableLayout& out) {
    if (data == nullptr || length < static_cast<size_t>(PortableHeaderSize))
        return false;
    if (data[AtMarker] != PortableMarker || Big16(data + AtZero) != 0 || Big16(data + AtPlanes) != 1)
        return false;
    // A row word of 0x8010 passes and means 16 bytes; 0x4010 is refused.
    uint16_t rowWord = ReadBigEndian16(data + AtRowBytes);
    if ((rowWord & RefusedRowBytesBit) != 0)
        return false;
    out.rowBytes = rowWord & RowBytesMask;
    out.bits = Big16(data + AtBits);
    // The depth is stored twice and both copies must agree.
    if (out.bits != Big16(data + AtBitsAgain) || !ValidBitCount(out.bits))
        return false;
    // Taken in 32 bits, because the distance between two 16-bit edges can reach 65535.
    out.width = int32_t{Big16(data + AtRight)} - Big16(data + AtLeft);
    out.height = int32_t{Big16(data + AtBottom)} - Big16(data + AtTop);
    // A row may be longer than its pixels need but not shorter: 10 pixels of 8 bits need at least
    // 10 bytes. The products are 64-bit so that a wide frame cannot overflow them.
    if (out.width <= 0 || out.height <= 0 || int64_t{out.width} * out.bits > int64_t{out.rowBytes} * 8)
        return false;
    size_t tableAt = ReadBigEndian16(data + AtTableOffset);
    size_t tableBytes = ReadBigEndian16(data + AtTableBytes);
    // With the offset known to be within length, length - tableAt below cannot wrap around.
    if (tableAt < static_cast<size_t>(PortableHeaderSize) || tableAt > length)
        return false;
    if (tableBytes != 0) {
        if (tableBytes < static_cast<size_t>(PortableTableHeaderSize) || tableBytes > length - tableAt)
            return false;
        const uint8_t* section = data + tableAt;
        // The count is stored less one, so 255 stands for 256 entries.
        int32_t count = int32_t{ReadBigEndian16(section + AtTableCount)} + 1;
        // More than the section holds, or than any bitmap has, gives the
        // default table.
        size_t room = (tableBytes - PortableTableHeaderSize) / PortableTableEntrySize;
        if (count <= PortableLargestColourCount && static_cast<size_t>(count) <= room) {
            out.colours = count;
            out.table = section + PortableTableHeaderSize;
        } else {
            // The value -1 marks a table that is present but unusable; PortableToDib then fills in
            // the default palette, whereas 0 means that no table was stored.
            out.colours = -1;
        }
    }
    // The rows follow the table, or stand at the table's offset when its size is 0. Either way
    // rowsAt is at most length, so the subtraction below does not wrap.
    size_t rowsAt = tableAt + tableBytes;
    int64_t pixels = int64_t{out.rowBytes} * out.height;
    if (static_cast<int64_t>(length - rowsAt) < pixels)
        return false;
    out.rows = data + rowsAt;
    return true;
}

// The bytes of a 2-bit row as a 4-bit one: each pixel one nibble, the
// leftmost pixel in the high nibble as in every DIB.
void WidenRow(const uint8_t* from, uint8_t* to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // The leftmost of four pixels sits in the two highest bits. The byte 0x1B holds the pixels
        // 0, 1, 2, 3 and becomes 0x01, 0x23.
        uint8_t pixel = (from[x / 4] >> (6 - 2 * (x % 4))) & 3;
        // The even pixel assigns the whole byte and so clears it; the odd one then only adds its
        // low nibble.
        if (x % 2 == 0)
            to[x / 2] = static_cast<uint8_t>(pixel << 4);
        else
            to[x / 2] |= pixel;
    }
}

void PutBig16(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    WriteBigEndian16(value, bytes.data() + at);
}

void PutBig32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    WriteBigEndian32(value, bytes.data() + at);
}

bool ReplaceWith(MemoryBlock& out, const std::vector<uint8_t>& bytes) {
    // The block is resized before the copy and given its length after it; if resizing fails,
    // nothing is copied.
    if (!out.Resize(static_cast<int32_t>(bytes.size())))
        return false;
    std::memcpy(out.Data(), bytes.data(), bytes.size());
    out.SetLength(static_cast<int32_t>(bytes.size()));
    return true;
}

// The DIB made from a bitmap of the DIB's pixels, 8 bits with the default
// palette; false when either step fails.
bool ThroughDefaultPalette(const uint8_t* dib, size_t length, MemoryBlock& out) {
    HBITMAP bitmap = CreateBitmapFromDib(dib, length);
    if (bitmap == nullptr)
        return false;
    HPALETTE palette = MakeDefaultPalette();
    // The palette has to live until the DIB is made, since the bitmap's colours are matched to it;
    // both objects can go right after.
    HGLOBAL eight = CreateDibFromBitmap(bitmap, BI_RGB, 8, palette);
    DeleteObject(bitmap);
    DeleteObject(palette);
    if (eight == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(eight));
    bool made = false;
    // The check for 8 bits also ends the recursion: ToPortableBitmap copies an 8-bit DIB directly
    // and does not come back here.
    BITMAPINFOHEADER header;
    if (bytes != nullptr && ReadDibHeader(eight, header) && header.biBitCount == 8)
        made = PictureBlock::ToPortableBitmap(bytes, GlobalSize(eight), out);
    GlobalUnlock(eight);
    GlobalFree(eight);
    return made;
}

int32_t ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}

int32_t ScreenHeight() {
    return GetSystemMetrics(SM_CYSCREEN);
}

// The sign is dropped, 0 becomes 96 pixels, and the result never exceeds the screen: on a side of
// 1920, an extent of -2000 gives 1920.
int32_t MetafileSide(int32_t extent, int32_t screen) {
    int32_t side = Magnitude(extent);
    if (side == 0)
        side = DefaultMetafileSide;
    return std::min(side, screen);
}

// Multiplies before dividing, in 64 bits, so that precision is kept. A zero divisor gives 0, which
// MetafileToPortable later treats as a size it cannot make a bitmap of.
int32_t Scaled(int64_t value, int64_t times, int64_t divide) {
    return divide == 0 ? 0 : static_cast<int32_t>(value * times / divide);
}

} // namespace

// The index is split as 3 bits of red, 3 of green and 2 of blue, red lowest. Index 10 gives red
// 64, green 32 and blue 0; index 255 gives 224, 224 and 192.
platform::PALETTEENTRY DefaultPaletteEntry(int32_t index) {
    PALETTEENTRY entry{};
    entry.peRed = static_cast<BYTE>((index % 8) * 32);
    entry.peGreen = static_cast<BYTE>(((index / 8) % 8) * 32);
    entry.peBlue = static_cast<BYTE>((index / 64) * 64);
    return entry;
}

// The caller owns the palette and deletes it.
platform::HPALETTE MakeDefaultPalette() {
    // LOGPALETTE already contains one entry, so room for 255 more makes 256.
    std::vector<uint8_t> record(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(record.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    for (int32_t i = 0; i < 256; ++i)
        palette->palPalEntry[i] = DefaultPaletteEntry(i);
    return CreatePalette(palette);
}

namespace PictureBlock {

// Reads only the frame and checks nothing but the length, so a true result does not mean that the
// picture can be converted. Left and top are passed on as stored and need not be 0.
bool GetPortableSize(const uint8_t* data, size_t length, Rect& out) {
    out.SetEmpty();
    if (data == nullptr || length < static_cast<size_t>(PortableHeaderSize))
        return false;
    out.Set(Big16(data + AtLeft), Big16(data + AtTop), Big16(data + AtRight), Big16(data + AtBottom));
    return true;
}

// The rectangle stays 0,0,0,0 when the data is too short for its kind or the component gives no
// size.
void GetSize(const uint8_t* block, size_t length, Rect& out, bool component) {
    out.SetEmpty();
    if (block == nullptr || length < static_cast<size_t>(PictureHeaderSize))
        return;
    const uint8_t* data = block + PictureHeaderSize;
    size_t size = length - PictureHeaderSize;
    switch (block[1]) {
    case PictureKindMonochrome:
        if (size >= MonochromeHeader) {
            const uint8_t* frame = data + MonochromeFrame;
            // Reordered from top, left, bottom, right to the left, top, right, bottom that Set
            // expects.
            out.Set(Big16(frame + 2), Big16(frame), Big16(frame + 6), Big16(frame + 4));
        }
        return;
    case PictureKindBitmap:
        if (size >= BitmapRecord)
            out = Rect::Make(0, 0, Read32(data + BitmapWidth), Read32(data + BitmapHeight));
        return;
    case PictureKindMetafile:
    case PictureKindEnhancedMetafile: {
        if (size < static_cast<size_t>(StoredMetafilePictSize))
            return;
        int32_t width = ScreenWidth(), height = ScreenHeight();
        // In MM_TEXT the extents are not looked at and the whole screen is the size; in other
        // modes each extent is limited to its screen side.
        if (Read32(data) != MM_TEXT) {
            width = MetafileSide(Read32(data + 4), width);
            height = MetafileSide(Read32(data + 8), height);
        }
        out = Rect::Make(0, 0, width, height);
        return;
    }
    case PictureKindDib: {
        bool file = IsFileFormatPicture(block, length);
        // A picture in file format has a file header before the DIB, which is skipped.
        size_t at = file ? BitmapFileHeaderSize : 0;
        // 12 bytes are the whole core header and enough to read the header size; the longer info
        // header is checked for separately below.
        if (size < at + 12)
            return;
        const uint8_t* dib = data + at;
        if (Read32(dib) == DibCoreHeaderSize)
            out = Rect::Make(0, 0, Read16(dib + 4), Read16(dib + 6));
        else if (size >= at + DibInfoHeaderSize)
            out = Rect::Make(0, 0, Read32(dib + 4), Magnitude(Read32(dib + 8)));
        return;
    }
    case PictureKindPixelMap:
        GetPortableSize(data, size, out);
        return;
    default: {
        // An object of a UI component: its library tells its size.
        int32_t width = 0, height = 0;
        // The component gets the whole block with its header, not just the data behind it.
        if (UiComponentDrawing().naturalSize(block, static_cast<uint32_t>(length), component, width, height))
            out = Rect::Make(0, 0, width, height);
        return;
    }
    }
}

void GetSize(const MemoryBlock& block, Rect& out, bool component) {
    GetSize(block.Data(), static_cast<size_t>(block.Length()), out, component);
}

bool ToPortableBitmap(const uint8_t* dib, size_t length, MemoryBlock& out) {
    // Only the plain info header is taken; a DIB with a core header or a longer one is refused.
    if (dib == nullptr || length < static_cast<size_t>(DibInfoHeaderSize) || Read32(dib) != DibInfoHeaderSize)
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    if (header.biCompression != BI_RGB || !ValidBitCount(header.biBitCount) || header.biWidth <= 0 ||
        header.biHeight == 0)
        return false;
    // 4-bit DIBs, and 24-bit ones that name no colours, are first reduced to 8 bits with the
    // default palette. The other depths keep their pixels as they are.
    if (header.biBitCount == 4 || (header.biBitCount == 24 && header.biPlanes == 1 && header.biClrUsed == 0))
        return ThroughDefaultPalette(dib, length, out);
    int32_t bits = header.biBitCount;
    int64_t width = header.biWidth;
    // Widened before the sign is dropped, because the most negative height has no 32-bit
    // magnitude.
    int64_t height = std::abs(int64_t{header.biHeight});
    int64_t rowBytes = PortableRowBytes(width, bits);
    // The row bytes and the frame sides go into 16-bit words of the header, so larger ones are
    // refused before they are narrowed.
    if (rowBytes > PortableLargestRowBytes || width > LargestPictureSide || height > LargestPictureSide)
        return false;
    // A count of 0 in the header means the full table of the depth: 256 colours for 8 bits, none
    // for more than 8.
    int64_t colours = header.biClrUsed != 0 ? int64_t{header.biClrUsed} : bits <= 8 ? int64_t{1} << bits : 0;
    int32_t dibColours = DibColourCount(dib, length);
    int64_t dibRowBytes = DibRowBytes(header.biWidth, bits);
    int64_t rowsAt = DibInfoHeaderSize + int64_t{dibColours} * 4;
    // The end of the last row must lie inside the DIB, or the copy below would read past it.
    if (rowsAt + dibRowBytes * height > static_cast<int64_t>(length))
        return false;
    // A table of any count to 256, from the DIB's own entries; a count the
    // DIB does not hold entries for is no table at all.
    int64_t tableColours =
        colours > 0 && colours <= PortableLargestColourCount && colours <= dibColours ? colours : 0;
    int64_t tableBytes =
        tableColours > 0 ? PortableTableHeaderSize + tableColours * PortableTableEntrySize : 0;
    int64_t pixelBytes = rowBytes * height;
    // The zero fill matters: left, top and the word that ReadPortable requires to be 0 are not
    // written below.
    std::vector<uint8_t> bytes(
        static_cast<size_t>(PictureHeaderSize + PortableHeaderSize + tableBytes + pixelBytes), 0);
    bytes[1] = PictureKindPixelMap;
    size_t at = PictureHeaderSize;
    // The offset counts from the start of the data, behind the picture header. Without a table the
    // rows begin at this same place.
    PutBig16(bytes, at + AtTableOffset, PortableHeaderSize);
    bytes[at + AtMarker] = PortableMarker;
    bytes[at + AtVersion] = PortableVersion;
    PutBig16(bytes, at + AtRowBytes, static_cast<int32_t>(rowBytes));
    PutBig16(bytes, at + AtBottom, static_cast<int32_t>(height));
    PutBig16(bytes, at + AtRight, static_cast<int32_t>(width));
    PutBig16(bytes, at + AtBits, bits);
    PutBig16(bytes, at + AtPlanes, 1);
    PutBig16(bytes, at + AtBitsAgain, bits);
    PutBig16(bytes, at + AtTableBytes, static_cast<int32_t>(tableBytes));
    PutBig32(bytes, at + AtPixelBytes, static_cast<int32_t>(pixelBytes));
    at += PortableHeaderSize;
    if (tableColours > 0) {
        PutBig16(bytes, at + AtTableCount, static_cast<int32_t>(tableColours - 1));
        for (int64_t i = 0; i < tableColours; ++i) {
            const uint8_t* quad = dib + DibInfoHeaderSize + i * 4; // blue, green, red
            size_t entry = at + PortableTableHeaderSize + static_cast<size_t>(i) * PortableTableEntrySize;
            // Multiplying by 257 repeats the byte in both halves of the word, so 0x80 becomes
            // 0x8080 and 0xFF becomes 0xFFFF. PortableToDib takes the high byte and gets the same
            // value back.
            PutBig16(bytes, entry + 2, quad[2] * 257);
            PutBig16(bytes, entry + 4, quad[1] * 257);
            PutBig16(bytes, entry + 6, quad[0] * 257);
        }
        at += static_cast<size_t>(tableBytes);
    }
    // Bottom row first, as a bottom-up DIB stores them; a top-down one is
    // turned over.
    bool topDown = header.biHeight < 0;
    for (int64_t row = 0; row < height; ++row) {
        // With a height of 3, row 0 of a top-down DIB comes from its row 2 and row 2 from its row
        // 0.
        int64_t from = topDown ? height - 1 - row : row;
        // The even-length row is never longer than the DIB's: 10 pixels of 8 bits take 10 bytes
        // here and 12 there, and the difference is only padding.
        std::memcpy(bytes.data() + at + row * rowBytes, dib + rowsAt + from * dibRowBytes,
                    static_cast<size_t>(rowBytes));
    }
    return ReplaceWith(out, bytes);
}

// On success the caller owns the block in out and frees it with GlobalFree; on failure out is
// null.
bool PortableToDib(const uint8_t* data, size_t length, HGLOBAL& out) {
    out = nullptr;
    PortableLayout layout;
    if (!ReadPortable(data, length, layout))
        return false;
    // 2-bit pictures become 4-bit DIBs with WidenRow. The pixel values do not change, so the
    // stored table still fits them.
    int32_t bits = layout.bits == 2 ? 4 : layout.bits;
    int32_t count = 0;
    std::vector<RGBQUAD> table;
    // Above 8 bits the pixels carry their colours themselves, and a stored table is ignored.
    if (layout.bits <= 8) {
        if (layout.colours > 0) {
            count = layout.colours;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* entry = layout.table + i * PortableTableEntrySize;
                // An entry holds red, green and blue as big-endian words at 2, 4 and 6. The first
                // byte of each is its high half, and RGBQUAD wants blue first.
                table.push_back(RGBQUAD{entry[6], entry[4], entry[2], 0});
            }
        } else if (layout.colours < 0) {
            count = 1 << layout.bits;
            for (int32_t i = 0; i < count; ++i) {
                PALETTEENTRY entry = DefaultPaletteEntry(i);
                table.push_back(RGBQUAD{entry.peBlue, entry.peGreen, entry.peRed, 0});
            }
        } else {
            count = 2;
            // Without a stored table pixel 0 is white and pixel 1 black.
            table = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
        }
    }
    int64_t dibRowBytes = DibRowBytes(layout.width, bits);
    int64_t image = dibRowBytes * layout.height;
    int64_t total = DibInfoHeaderSize + int64_t{count} * 4 + image;
    // The sum is kept in 64 bits so that this limit is tested on the true size, before the
    // narrowing casts below.
    if (total > 0x7FFFFFFF)
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(total));
    if (block == nullptr)
        return false;
    auto* dib = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header{};
    header.biSize = DibInfoHeaderSize;
    header.biWidth = layout.width;
    // A positive height means bottom row first, the order ToPortableBitmap writes, so the rows are
    // copied without turning them over.
    header.biHeight = layout.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    header.biClrUsed = static_cast<DWORD>(count);
    std::memcpy(dib, &header, sizeof header);
    if (count > 0)
        std::memcpy(dib + DibInfoHeaderSize, table.data(), table.size() * sizeof(RGBQUAD));
    uint8_t* rows = dib + DibInfoHeaderSize + count * 4;
    if (layout.bits == 2) {
        for (int32_t row = 0; row < layout.height; ++row)
            WidenRow(layout.rows + int64_t{row} * layout.rowBytes, rows + row * dibRowBytes, layout.width);
    } else if (dibRowBytes == layout.rowBytes) {
        std::memcpy(rows, layout.rows, static_cast<size_t>(image));
    } else {
        // Stored rows may be shorter or longer than DIB rows. For 10 pixels of 8 bits the DIB row
        // has 12 bytes: a stored row of 10 is copied whole and leaves the zeroed padding, one of
        // 14 loses only its own padding.
        size_t copied = static_cast<size_t>(std::min<int64_t>(dibRowBytes, layout.rowBytes));
        for (int32_t row = 0; row < layout.height; ++row)
            std::memcpy(rows + row * dibRowBytes, layout.rows + int64_t{row} * layout.rowBytes, copied);
    }
    GlobalUnlock(block);
    out = block;
    return true;
}

// Tells the user itself when the metafile cannot be read or converted, so callers need only pass
// the false on.
bool MetafileToPortable(const uint8_t* data, size_t length, MemoryBlock& out, bool enhanced) {
    if (data == nullptr || length <= static_cast<size_t>(StoredMetafilePictSize)) {
        ShowOkMessage(MessageMetafileNotRead, nullptr);
        return false;
    }
    // The record in front of the metafile bits holds the mapping mode and the two extents, whose
    // signs choose how the size is found below.
    int32_t mode = Read32(data), xExtent = Read32(data + 4), yExtent = Read32(data + 8);
    const uint8_t* bits = data + StoredMetafilePictSize;
    UINT size = static_cast<UINT>(length - StoredMetafilePictSize);
    HMETAFILE metafile = nullptr;
    HENHMETAFILE enhancedMetafile = nullptr;
    if (enhanced)
        enhancedMetafile = SetEnhMetaFileBits(size, bits);
    else
        metafile = SetMetaFileBitsEx(size, bits);
    if (metafile == nullptr && enhancedMetafile == nullptr) {
        ShowOkMessage(MessageMetafileNotRead, nullptr);
        return false;
    }
    // The screen's figures; the drawing goes to a memory context (whose
    // own depth is that of its monochrome stand-in bitmap).
    HDC screen = CreateScreenDC();
    int32_t screenBits = GetDeviceCaps(screen, BITSPIXEL);
    int32_t paletteSize = GetDeviceCaps(screen, SIZEPALETTE);
    int32_t pixelsX = GetDeviceCaps(screen, HORZRES), millimetresX = GetDeviceCaps(screen, HORZSIZE);
    int32_t pixelsY = GetDeviceCaps(screen, VERTRES), millimetresY = GetDeviceCaps(screen, VERTSIZE);
    HDC dc = CreateCompatibleDC(screen);
    HPALETTE palette = nullptr;
    HPALETTE previousPalette = nullptr;
    if (screenBits > 8 || paletteSize == 256) {
        palette = MakeDefaultPalette();
        previousPalette = SelectPalette(dc, palette, 0);
        RealizePalette(dc);
    }
    int32_t screenX = ScreenWidth(), screenY = ScreenHeight();
    int32_t width = 0, height = 0;
    bool scaled = mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
    if (scaled && xExtent > 0 && yExtent > 0) {
        // Positive extents are hundredths of a millimetre. On a screen of 1920 pixels over 480 mm,
        // 10000 gives 40000 / 100 = 400 pixels.
        width = Scaled(xExtent, pixelsX, millimetresX) / 100;
        height = Scaled(yExtent, pixelsY, millimetresY) / 100;
    } else if (scaled && xExtent < 0 && yExtent < 0) {
        // Only the proportions: the largest size with them on the screen.
        int64_t x = -int64_t{xExtent}, y = -int64_t{yExtent};
        width = screenX;
        // On a 1920 by 1080 screen, equal extents first give 1920 by 1920; that is too high, so
        // the sides become 1080 by 1080.
        height = Scaled(screenX, y, x);
        if (height > screenY) {
            height = screenY;
            width = Scaled(screenY, x, y);
        }
    } else if (scaled) {
        // One extent is 0 or the signs differ, so there is neither a size nor a proportion to use.
        width = screenX;
        height = screenY;
    } else if (xExtent > 0 && yExtent > 0) {
        SetMapMode(dc, mode);
        POINT extent{xExtent, yExtent};
        // For the fixed modes the system converts the extents to pixels itself. Upward y axes make
        // the result negative, hence the magnitudes. The mode is set back to MM_TEXT so that the
        // later steps work in pixels.
        LPtoDP(dc, &extent, 1);
        SetMapMode(dc, MM_TEXT);
        width = std::min(Magnitude(extent.x), screenX);
        height = std::min(Magnitude(extent.y), screenY);
    } else {
        width = height = std::min(screenX, screenY);
    }
    // The width is made even: 33 becomes 34.
    width = (width + 1) / 2 * 2;
    bool made = false;
    // Made compatible with the screen, as one compatible with the fresh memory context would be
    // monochrome. A zero side makes no bitmap and ends in the failure message.
    HBITMAP bitmap = width > 0 && height > 0 ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        // Whatever the metafile does not paint stays white.
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        if (enhanced) {
            RECT frame{0, 0, width, height};
            PlayEnhMetaFile(dc, enhancedMetafile, &frame);
        } else {
            // The fixed modes ignore window and viewport extents, so their metafiles are played in
            // MM_ISOTROPIC to be scaled to the bitmap. In that mode the window extent has to be
            // set before the viewport extent.
            SetMapMode(dc, scaled ? mode : MM_ISOTROPIC);
            // The picture's own units over the bitmap (a metafile of
            // mapping mode 7 or 8 usually sets its window itself).
            bool extents = xExtent > 0 && yExtent > 0;
            SetWindowExtEx(dc, extents ? xExtent : width, extents ? yExtent : height, nullptr);
            SetViewportExtEx(dc, width, height, nullptr);
            PlayMetaFile(dc, metafile);
            SetMapMode(dc, MM_TEXT);
        }
        // The bitmap has to leave the context before its pixels are fetched and before it is
        // deleted.
        SelectObject(dc, previous);
        HGLOBAL dib = CreateDibFromBitmap(bitmap, BI_RGB, screenBits, palette);
        if (dib != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
            made = bytes != nullptr && ToPortableBitmap(bytes, GlobalSize(dib), out);
            GlobalUnlock(dib);
            GlobalFree(dib);
        }
        DeleteObject(bitmap);
    }
    if (enhancedMetafile != nullptr)
        DeleteEnhMetaFile(enhancedMetafile);
    if (metafile != nullptr)
        DeleteMetaFile(metafile);
    if (palette != nullptr) {
        // A palette still selected into a context must not be deleted, so the previous one goes
        // back first.
        SelectPalette(dc, previousPalette, 0);
        DeleteObject(palette);
    }
    DeleteDC(dc);
    DeleteDC(screen);
    if (!made)
        ShowOkMessage(MessageMetafileNotConverted, nullptr);
    return made;
}

// Replaces the picture by its portable pixel map. On any failure, and for kinds other than DIBs
// and metafiles, the picture stays as it was.
bool ConvertToBitmap(MemoryBlock& picture) {
    size_t length = static_cast<size_t>(picture.Length());
    if (picture.Data() == nullptr || length < static_cast<size_t>(PictureHeaderSize))
        return false;
    const uint8_t* block = picture.Data();
    MemoryBlock made;
    bool converted = false;
    switch (block[1]) {
    case PictureKindDib: {
        size_t at = PictureHeaderSize + (IsFileFormatPicture(block, length) ? BitmapFileHeaderSize : 0);
        // The length test also keeps length - at from wrapping when the block ends within its
        // headers.
        converted = length > at && ToPortableBitmap(block + at, length - at, made);
        break;
    }
    case PictureKindMetafile:
    case PictureKindEnhancedMetafile:
        converted = MetafileToPortable(block + PictureHeaderSize, length - PictureHeaderSize, made,
                                       block[1] == PictureKindEnhancedMetafile);
        break;
    default:
        return false;
    }
    if (!converted)
        return false;
    // The block pointer refers to the picture's old data, so the replacement comes after its last
    // use.
    picture = std::move(made);
    return true;
}

// Takes a portable pixel map, not a DIB, and replaces it by the picture DibToPicture makes of it.
// Other kinds are refused and left alone.
bool FromDeviceIndependentBitmap(MemoryBlock& picture) {
    if (picture.Data() == nullptr || picture.Length() < PictureHeaderSize ||
        picture.Data()[1] != PictureKindPixelMap)
        return false;
    HGLOBAL dib = nullptr;
    if (!PortableToDib(picture.Data() + PictureHeaderSize,
                       static_cast<size_t>(picture.Length() - PictureHeaderSize), dib))
        return false;
    MemoryBlock made;
    // DibToPicture reports success with 0. The DIB is freed here in either case.
    bool converted = DibToPicture(dib, made) == 0;
    GlobalFree(dib);
    if (converted)
        picture = std::move(made);
    return converted;
}

} // namespace PictureBlock
