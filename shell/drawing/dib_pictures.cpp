/*
 * Converts between device-independent bitmaps in memory, stored picture blocks, metafiles,
 * palettes and GDI bitmaps. Reading goes through ReadHeader, which accepts the core and the info
 * header and widens the former, so that the size arithmetic has one form to deal with.
 * MakeHeaderBlock and MakePackedBlock build the movable global blocks for the picture and memory
 * sources; CreateDibFromBitmap lets GDI fill its own. Sizes are worked out in 64 bits and compared
 * with the length given before table or image bytes are copied. A global block returned belongs to
 * the caller.
 */
#include "shell/drawing/dib_pictures.h"

#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "platform/draw/device_context.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/stored_pictures.h"

using namespace platform;

namespace {

uint32_t Read32(const uint8_t* at) {
    uint32_t value;
    // Copied bytewise because a header inside a picture block or file need not be aligned.
    std::memcpy(&value, at, 4);
    return value;
}

uint16_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// The header at dib, widened to 40 bytes; false when none fits.
bool ReadHeader(const uint8_t* dib, size_t length, BITMAPINFOHEADER& out, int32_t& size) {
    // Cleared first, so a failed read leaves zeros, and a widened core header gets compression 0
    // (BI_RGB) and no stated colour count.
    out = BITMAPINFOHEADER{};
    size = 0;
    if (dib == nullptr || length < 4)
        return false;
    uint32_t stated = Read32(dib);
    if (stated == static_cast<uint32_t>(DibCoreHeaderSize) &&
        length >= static_cast<size_t>(DibCoreHeaderSize)) {
        out.biSize = DibInfoHeaderSize;
        // The core header's fields are 16-bit and read as unsigned, so its width and height cannot
        // come out negative.
        out.biWidth = Read16(dib + 4);
        out.biHeight = Read16(dib + 6);
        out.biPlanes = Read16(dib + 8);
        out.biBitCount = Read16(dib + 10);
        size = DibCoreHeaderSize;
        return true;
    }
    if (stated == static_cast<uint32_t>(DibInfoHeaderSize) &&
        length >= static_cast<size_t>(DibInfoHeaderSize)) {
        std::memcpy(&out, dib, sizeof out);
        size = DibInfoHeaderSize;
        return true;
    }
    // A header of another stated size is refused, even a longer one that begins with the same
    // fields.
    return false;
}

int32_t CountForBits(int32_t bits) {
    // Other depths have no implied table and count 0.
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

int64_t ColourCountOf(const BITMAPINFOHEADER& header, int32_t size) {
    if (size == DibCoreHeaderSize)
        return CountForBits(header.biBitCount);
    // A stated count wins over the depth: an 8-bit image stating 16 colours has 16 entries, one
    // stating 0 has 256. For 24 bits without a stated count, the number of important colours is
    // taken as the size of the table.
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    if (header.biBitCount == 24)
        return header.biClrImportant;
    return CountForBits(header.biBitCount);
}

int64_t Abs(int64_t value) {
    // In 64 bits even the lowest 32-bit value can be negated; heights are negative in top-down
    // bitmaps.
    return value < 0 ? -value : value;
}

// The header and widened colour table of the DIB at dib in a new global
// block with room for extra bytes after them; null when they do not fit.
HGLOBAL MakeHeaderBlock(const uint8_t* dib, size_t length, int64_t extra, BITMAPINFOHEADER& header,
                        int64_t& sourceTableEnd) {
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size))
        return nullptr;
    int64_t count = ColourCountOf(header, size);
    int64_t entry = size == DibCoreHeaderSize ? 3 : 4;
    // Core tables have three bytes an entry, info tables four. With 256 colours a core source ends
    // its table at 12 + 768 = 780, while the new block needs 40 + 1024 = 1064 bytes for header and
    // table.
    sourceTableEnd = size + count * entry;
    if (count < 0 || sourceTableEnd > static_cast<int64_t>(length) || extra < 0)
        return nullptr;
    // Filled in so that users of the new block find an image size even where the source left it 0,
    // as uncompressed bitmaps may.
    if (header.biSizeImage == 0)
        header.biSizeImage =
            static_cast<DWORD>(DibImageBytes(header.biWidth, header.biHeight, header.biBitCount));
    int64_t total = DibInfoHeaderSize + count * 4 + extra;
    if (total > 0x7FFFFFFF)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(total));
    if (block == nullptr)
        return nullptr;
    auto* out = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(out, &header, sizeof header);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* from = dib + size + i * entry;
        uint8_t* to = out + DibInfoHeaderSize + i * 4;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        // The fourth byte is the reserved one of RGBQUAD, which a core entry does not have.
        to[3] = entry == 4 ? from[3] : 0;
    }
    GlobalUnlock(block);
    return block;
}

// The header block with the bits from bits (count bytes) behind it.
HGLOBAL MakePackedBlock(const uint8_t* dib, size_t length, const uint8_t* bits, int64_t count) {
    BITMAPINFOHEADER header;
    int64_t tableEnd = 0;
    HGLOBAL block = MakeHeaderBlock(dib, length, count, header, tableEnd);
    if (block == nullptr)
        return nullptr;
    auto* out = static_cast<uint8_t*>(GlobalLock(block));
    int64_t at = static_cast<int64_t>(GlobalSize(block)) - count;
    if (count > 0)
        std::memcpy(out + at, bits, static_cast<size_t>(count));
    GlobalUnlock(block);
    return block;
}

// The DIB at the start of a kind 2 or 4 picture.
const uint8_t* PictureDib(const uint8_t* block, size_t length, bool fileFormat, size_t& dibLength) {
    // In the file format a BITMAPFILEHEADER stands between the picture header and the DIB, and has
    // to be skipped.
    size_t start = PictureHeaderSize + (fileFormat ? BitmapFileHeaderSize : 0);
    dibLength = 0;
    if (block == nullptr || length <= start)
        return nullptr;
    dibLength = length - start;
    return block + start;
}

void MakePicture(MemoryBlock& holder, uint8_t kind, size_t dataSize) {
    // The limit keeps the sum with the picture header within the 32-bit length of the block.
    if (dataSize > 0x7FFFFFF0u || !holder.ResizeZeroed(static_cast<int32_t>(PictureHeaderSize + dataSize)))
        FatalOutOfMemory();
    std::memset(holder.Data(), 0, PictureHeaderSize);
    holder.Data()[1] = kind;
    holder.SetLength(static_cast<int32_t>(PictureHeaderSize + dataSize));
}

} // namespace

int32_t DibColourCount(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size))
        return 0;
    int64_t count = ColourCountOf(header, size);
    // A damaged header can state up to 4294967295 colours, so the count is clamped and not wrapped
    // to a negative number. Whether the table really fits in the length is not checked here.
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(count);
}

int32_t GetDibColourTableBytes(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size))
        return 0;
    int64_t bytes = ColourCountOf(header, size) * (size == DibCoreHeaderSize ? 3 : 4);
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

int64_t DibRowBytes(int32_t width, int32_t bitCount) {
    // Rows are padded to whole 32-bit words. A width of 10 at 24 bits is 240 bits: (240 + 31) / 32
    // = 8 words, so 32 bytes. A negative bit count is treated as 0.
    return (Abs(width) * (bitCount < 0 ? 0 : bitCount) + 31) / 32 * 4;
}

int64_t DibImageBytes(int32_t width, int32_t height, int32_t bitCount) {
    // Held below 2^62 for the sizes no block has.
    int64_t row = DibRowBytes(width, bitCount);
    int64_t rows = Abs(height);
    // Divides instead of multiplying, so the test itself cannot overflow. The capped result still
    // leaves room for callers to add a table size before they compare it with a length.
    if (row != 0 && rows > (int64_t{1} << 62) / row)
        return int64_t{1} << 62;
    return row * rows;
}

int16_t DibToPicture(HGLOBAL dib, MemoryBlock& holder) {
    size_t size = GlobalSize(dib);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (bytes == nullptr || size == 0) {
        if (bytes != nullptr)
            GlobalUnlock(dib);
        return 1;
    }
    // The whole global block is stored, with whatever stands behind the image; the handle stays
    // the caller's.
    MakePicture(holder, PictureKindDib, size);
    std::memcpy(holder.Data() + PictureHeaderSize, bytes, size);
    GlobalUnlock(dib);
    return 0;
}

int16_t MetafileToPicture(void* handle, MemoryBlock& holder, bool enhanced) {
    if (enhanced) {
        auto metafile = static_cast<HENHMETAFILE>(handle);
        // Asked without a buffer, the function answers the size needed; the second call must then
        // deliver exactly that many bytes.
        UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
        if (size == 0)
            return static_cast<int16_t>(ErrorOutOfMemory);
        std::vector<BYTE> bits(size);
        if (GetEnhMetaFileBits(metafile, size, bits.data()) != size)
            return static_cast<int16_t>(ErrorOutOfMemory);
        // The record before the bits stays zero: the frame is the metafile's.
        MakePicture(holder, PictureKindEnhancedMetafile, StoredMetafilePictSize + size);
        std::memset(holder.Data() + PictureHeaderSize, 0, StoredMetafilePictSize);
        std::memcpy(holder.Data() + PictureHeaderSize + StoredMetafilePictSize, bits.data(), size);
        return 0;
    }
    auto global = static_cast<HGLOBAL>(handle);
    if (GlobalSize(global) < sizeof(METAFILEPICT))
        return static_cast<int16_t>(ErrorOutOfMemory);
    // The handle is that of a global block holding a METAFILEPICT, which in turn names the
    // metafile. Both stay the caller's; only the bits and the measures are copied.
    METAFILEPICT record;
    std::memcpy(&record, GlobalLock(global), sizeof record);
    GlobalUnlock(global);
    UINT size = GetMetaFileBitsEx(record.hMF, 0, nullptr);
    if (size == 0)
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::vector<BYTE> bits(size);
    if (GetMetaFileBitsEx(record.hMF, size, bits.data()) != size)
        return static_cast<int16_t>(ErrorOutOfMemory);
    MakePicture(holder, PictureKindMetafile, StoredMetafilePictSize + size);
    uint8_t* out = holder.Data() + PictureHeaderSize;
    // Written as four 32-bit values with 0 in the place of the metafile handle, which would mean
    // nothing in a stored picture.
    int32_t stored[4] = {record.mm, record.xExt, record.yExt, 0};
    std::memcpy(out, stored, sizeof stored);
    std::memcpy(out + StoredMetafilePictSize, bits.data(), size);
    return 0;
}

HGLOBAL PictureToDib(const uint8_t* block, size_t length, bool fileFormat) {
    size_t dibLength = 0;
    const uint8_t* dib = PictureDib(block, length, fileFormat, dibLength);
    BITMAPINFOHEADER header;
    int64_t tableEnd = 0;
    // Asks for no extra bytes: the result is header and colour table without the image.
    // PictureToPackedDib gives the one with bits.
    return dib == nullptr ? nullptr : MakeHeaderBlock(dib, dibLength, 0, header, tableEnd);
}

bool IsFileFormatPicture(const uint8_t* block, size_t length) {
    // The length is tested first, so the kind byte and the two signature bytes are read only when
    // they exist.
    return block != nullptr && length >= static_cast<size_t>(PictureHeaderSize + BitmapFileHeaderSize) &&
           block[1] == PictureKindDib && Read16(block + PictureHeaderSize) == BitmapFileType;
}

HGLOBAL PictureToPackedDib(const uint8_t* block, size_t length, bool fileFormat) {
    size_t dibLength = 0;
    const uint8_t* dib = PictureDib(block, length, fileFormat, dibLength);
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (dib == nullptr || !ReadHeader(dib, dibLength, header, size))
        return nullptr;
    int64_t image = header.biSizeImage != 0
                        ? header.biSizeImage
                        : DibImageBytes(header.biWidth, header.biHeight, header.biBitCount);
    // Counted from the end of the picture header.
    int64_t tableBytes = GetDibColourTableBytes(dib, dibLength);
    // Measured from the same origin as the offset in a file header. An 8-bit file with 256 colours
    // gives 14 + 40 + 1024 = 1078.
    int64_t behindTable = (fileFormat ? BitmapFileHeaderSize : 0) + size + tableBytes;
    int64_t bitsAt = behindTable;
    int64_t count = image;
    int64_t available = static_cast<int64_t>(length) - PictureHeaderSize;
    if (fileFormat) {
        // Byte 10 of a BITMAPFILEHEADER is bfOffBits, the distance from the start of the file to
        // the image. An offset of 0, or one at or past the end, is ignored and the image is taken
        // to follow the table.
        int64_t offset = Read32(block + PictureHeaderSize + 10);
        if (offset != 0 && offset < available) {
            bitsAt = offset;
            // Bits placed further on than the tables need run to the end.
            if (offset > behindTable)
                count = available - offset;
        }
    }
    // A picture cut short is refused as a whole; no partial image is returned.
    if (bitsAt < 0 || count < 0 || bitsAt + count > available)
        return nullptr;
    return MakePackedBlock(dib, dibLength, block + PictureHeaderSize + bitsAt, count);
}

bool ReadDibHeader(HGLOBAL dib, BITMAPINFOHEADER& out) {
    out = BITMAPINFOHEADER{};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (bytes == nullptr)
        return false;
    int32_t size = 0;
    bool read = ReadHeader(bytes, GlobalSize(dib), out, size);
    // Only an info header gets its image size and colour count filled in; a widened core header is
    // returned with both still 0.
    if (read && size == DibInfoHeaderSize) {
        if (out.biSizeImage == 0)
            out.biSizeImage = static_cast<DWORD>(DibImageBytes(out.biWidth, out.biHeight, out.biBitCount));
        if (out.biClrUsed == 0)
            out.biClrUsed = static_cast<DWORD>(ColourCountOf(out, size));
    }
    GlobalUnlock(dib);
    return read;
}

HPALETTE CreateDibPalette(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size) || size != DibInfoHeaderSize)
        return nullptr;
    int64_t count = ColourCountOf(header, size);
    std::vector<PALETTEENTRY> entries;
    if (count > 0) {
        // The palette's entry count is a 16-bit field, and the table must lie wholly within the
        // length before it is read.
        if (count > 65535 || DibInfoHeaderSize + count * 4 > static_cast<int64_t>(length))
            return nullptr;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* from = dib + DibInfoHeaderSize + i * 4;
            // The table stores blue, green, red; a palette entry wants red, green, blue.
            entries.push_back(PALETTEENTRY{from[2], from[1], from[0], 0});
        }
    } else if (header.biBitCount == 24) {
        // Without a table, a 24-bit image gets a general palette of 8 reds by 8 greens by 4 blues.
        // Entry 10 is red 64, green 32, blue 0; entry 255 is red 224, green 224, blue 192.
        for (int i = 0; i < 256; ++i)
            entries.push_back(PALETTEENTRY{static_cast<BYTE>((i % 8) * 32),
                                           static_cast<BYTE>((i / 8 % 8) * 32),
                                           static_cast<BYTE>((i / 64) * 64), 0});
    } else {
        return nullptr;
    }
    // LOGPALETTE already contains one entry, so the buffer is one entry longer than needed.
    std::vector<uint8_t> record(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(record.data());
    // The version number that CreatePalette expects in the record.
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(entries.size());
    std::memcpy(palette->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
    return CreatePalette(palette);
}

HPALETTE GetDibPalette(HGLOBAL dib) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (bytes == nullptr)
        return nullptr;
    HPALETTE palette = CreateDibPalette(bytes, GlobalSize(dib));
    GlobalUnlock(dib);
    return palette;
}

HBITMAP CreateBitmapFromDib(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size) || size != DibInfoHeaderSize)
        return nullptr;
    int64_t tableEnd = DibInfoHeaderSize + ColourCountOf(header, size) * 4;
    int64_t image = DibImageBytes(header.biWidth, header.biHeight, header.biBitCount);
    // Measured by the computed uncompressed size, not the one the header states, since
    // CreateDIBitmap reads the rows that width, height and depth call for.
    if (header.biWidth == 0 || header.biHeight == 0 || tableEnd + image > static_cast<int64_t>(length))
        return nullptr;
    // A bitmap of the screen's colours: a new memory context would make it
    // monochrome.
    HDC dc = CreateScreenDC();
    HBITMAP bitmap = CreateDIBitmap(dc, &header, CBM_INIT, dib + tableEnd,
                                    reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS);
    DeleteDC(dc);
    return bitmap;
}

HGLOBAL DibHeaderFromMemory(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int64_t tableEnd = 0;
    return MakeHeaderBlock(dib, length, 0, header, tableEnd);
}

HGLOBAL PackedDibFromMemory(const uint8_t* dib, size_t length) {
    BITMAPINFOHEADER header;
    int32_t size = 0;
    if (!ReadHeader(dib, length, header, size))
        return nullptr;
    // Memory DIBs carry no file header and hence no offset: the image is taken to start right
    // behind the table.
    int64_t tableEnd = int64_t{size} + GetDibColourTableBytes(dib, length);
    int64_t image = header.biSizeImage != 0
                        ? header.biSizeImage
                        : DibImageBytes(header.biWidth, header.biHeight, header.biBitCount);
    if (tableEnd + image > static_cast<int64_t>(length))
        return nullptr;
    return MakePackedBlock(dib, length, dib + tableEnd, image);
}

HGLOBAL CreateDibFromBitmap(HBITMAP bitmap, uint32_t compression, int32_t colours, HPALETTE palette) {
    if (palette == nullptr)
        palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    BITMAP record{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof record, &record) == 0)
        return nullptr;
    // The argument is compared as bits per pixel, and 0 takes the bitmap's own. Up to 1 gives 1
    // bit, 2 to 4 give 4, 5 to 16 give 8, and above that 24 without compression; a 32-bit screen
    // bitmap thus becomes a 24-bit DIB.
    if (colours == 0)
        colours = record.bmPlanes * record.bmBitsPixel;
    WORD bits = 24;
    if (colours <= 1)
        bits = 1;
    else if (colours <= 4)
        bits = 4;
    else if (colours <= 16)
        bits = 8;
    else
        compression = BI_RGB;
    BITMAPINFOHEADER header{};
    header.biSize = DibInfoHeaderSize;
    header.biWidth = record.bmWidth;
    header.biHeight = record.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    int64_t tableBytes = static_cast<int64_t>(CountForBits(bits)) * 4;

    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBits translates the colours of a palette device through the palette selected in the
    // context, so it has to be selected and realized before the calls below.
    HPALETTE previous = SelectPalette(dc, palette, 0);
    RealizePalette(dc);
    HGLOBAL block = nullptr;
    std::vector<uint8_t> info(static_cast<size_t>(DibInfoHeaderSize + tableBytes));
    std::memcpy(info.data(), &header, sizeof header);
    auto* infoRecord = reinterpret_cast<BITMAPINFO*>(info.data());
    // With no buffer for the bits this call only completes the header, including the image size
    // where the driver reports it. The info buffer has room for the colour table too, as GDI may
    // write one.
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(Abs(record.bmHeight)), nullptr, infoRecord,
                  DIB_RGB_COLORS) != 0) {
        std::memcpy(&header, info.data(), sizeof header);
        int64_t image = header.biSizeImage;
        if (image == 0) {
            image = DibImageBytes(header.biWidth, header.biHeight, header.biBitCount);
            // Run-length coding can make an image larger than the plain one, so half as much again
            // is reserved: 1000 bytes become 1500.
            if (compression != BI_RGB)
                image += image / 2;
            header.biSizeImage = static_cast<DWORD>(image);
            std::memcpy(info.data(), &header, sizeof header);
        }
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(info.size() + image));
        if (block != nullptr) {
            auto* out = static_cast<uint8_t*>(GlobalLock(block));
            std::memcpy(out, info.data(), info.size());
            // The second call writes the colour table into the block's own header part and the
            // rows behind it.
            int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(Abs(record.bmHeight)), out + info.size(),
                                  reinterpret_cast<BITMAPINFO*>(out), DIB_RGB_COLORS);
            GlobalUnlock(block);
            // GlobalFree answers null when it succeeds, so a failed conversion returns null and
            // leaks nothing.
            if (lines == 0)
                block = GlobalFree(block);
        }
    }
    // The caller's palette must not stay selected in a context, or the caller could not delete it
    // afterwards.
    SelectPalette(dc, previous, 0);
    DeleteDC(dc);
    return block;
}
