// Device-independent bitmaps and picture conversions: the colour counts and
// table sizes of both headers, the core header widened, the palette of a
// 24-bit bitmap without colours, the bits of a file-format picture, DIBs of
// bitmaps at each depth against GetDIBits, and metafiles as pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "platform/draw/device_context.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/dib_pictures.h"
#include "tests/shell/picture_blocks.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the bitmap and picture conversions on blocks built byte by byte in memory, so that sizes,
// offsets and contents can be compared exactly. InfoHeader and CoreHeader give the two header
// forms, to which the tests append colour tables and pixels. The conversions hand back global
// blocks, which Locked copies out for comparison, or fill a MemoryBlock. The tests free the
// handles they get and those they make. Many cases cut a block one byte short, to pin down where
// reading must stop.
Bytes InfoHeader(int width, int height, int bits, uint32_t used = 0, uint32_t important = 0) {
    Bytes b(40, 0);
    picture_blocks::Put32(b, 0, 40);
    picture_blocks::Put32(b, 4, width);
    picture_blocks::Put32(b, 8, height);
    picture_blocks::Put16(b, 12, 1);
    picture_blocks::Put16(b, 14, bits);
    picture_blocks::Put32(b, 32, used);
    picture_blocks::Put32(b, 36, important);
    return b;
}

// Width and height take 16 bits each here, and there is no field for the colours used, so the size
// of the table follows from the depth alone.
Bytes CoreHeader(int width, int height, int bits) {
    Bytes b(12, 0);
    picture_blocks::Put32(b, 0, 12);
    picture_blocks::Put16(b, 4, width);
    picture_blocks::Put16(b, 6, height);
    picture_blocks::Put16(b, 8, 1);
    picture_blocks::Put16(b, 10, bits);
    return b;
}

// Takes the whole block, so the size of the copy is what GlobalSize reports. The handle stays with
// the caller, who must still free it, and it must not be null: the tests assert that first.
Bytes Locked(HGLOBAL block) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes copy(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return copy;
}

TEST(DibPictures, ColourCountsTableSizesAndRows) {
    struct Case {
        const char* what;
        Bytes header;
        int32_t colours;
        int32_t tableBytes;
    };
    // An entry takes 3 bytes behind a core header and 4 behind an information header: 256 * 3 =
    // 768, but 256 * 4 = 1024. A used count replaces the full table, so 5 used give 20 bytes. At
    // 24 bits the important count of 3 is taken when none are used.
    const Case cases[] = {
        {"1 bit, none used", InfoHeader(8, 8, 1), 2, 8},
        {"core, 8 bits", CoreHeader(8, 8, 8), 256, 768},
        {"core, 4 bits", CoreHeader(8, 8, 4), 16, 48},
        {"core, 24 bits", CoreHeader(8, 8, 24), 0, 0},
        {"4 bits, 5 used", InfoHeader(8, 8, 4, 5), 5, 20},
        {"8 bits, none used", InfoHeader(8, 8, 8), 256, 1024},
        {"24 bits, none", InfoHeader(8, 8, 24), 0, 0},
        {"24 bits, 3 important", InfoHeader(8, 8, 24, 0, 3), 3, 12},
        {"16 bits", InfoHeader(8, 8, 16), 0, 0},
        {"a header of 108 bytes",
         [] {
             // The block grows along with its size field, so the 0 is due to the header's size and
             // not to a block that ends too early.
             Bytes b = InfoHeader(8, 8, 8);
             picture_blocks::Put32(b, 0, 108);
             b.resize(108);
             return b;
         }(),
         0, 0},
        {"cut short", Bytes{40, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DibColourCount(c.header.data(), c.header.size()), c.colours);
        EXPECT_EQ(GetDibColourTableBytes(c.header.data(), c.header.size()), c.tableBytes);
    }
    // A row is rounded up to a multiple of 4 bytes. 32 pixels of 1 bit fill 4 bytes exactly and 33
    // need 8; 3 pixels of 24 bits are 9 bytes, rounded to 12.
    const struct {
        int width, bits;
        int64_t row;
    } rows[] = {{5, 1, 4},   {32, 1, 4},  {33, 1, 8}, {3, 24, 12},
                {4, 24, 12}, {5, 24, 16}, {7, 4, 4},  {9, 8, 12}};
    for (const auto& r : rows)
        EXPECT_EQ(DibRowBytes(r.width, r.bits), r.row) << r.width << "x" << r.bits;
    // A negative height marks a bitmap stored from the top down and counts by its absolute value:
    // 12 bytes a row * 5 rows = 60.
    EXPECT_EQ(DibImageBytes(3, -5, 24), 60);
}

TEST(DibPictures, CoreHeaderBecomesAnInformationHeader) {
    // 2 x 2 at 4 bits: 16 entries of 3 bytes, then 2 rows of 4 bytes.
    Bytes dib = CoreHeader(2, 2, 4);
    // The three bytes of an entry differ from each other, so swapped colour components would show.
    for (int i = 0; i < 16; ++i)
        dib.insert(dib.end(),
                   {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2)});
    // A row of two 4-bit pixels is one byte and three of padding. The first byte differs per row,
    // so the order of the rows can be checked.
    dib.insert(dib.end(), {0x12, 0, 0, 0, 0x34, 0, 0, 0});
    HGLOBAL packed = PackedDibFromMemory(dib.data(), dib.size());
    ASSERT_NE(packed, nullptr);
    Bytes made = Locked(packed);
    // The table grows from 48 to 64 bytes because each entry gets a fourth byte, while the 8 bytes
    // of pixels keep their size.
    ASSERT_EQ(made.size(), 40u + 16 * 4 + 8);
    BITMAPINFOHEADER header;
    std::memcpy(&header, made.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 2);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 4);
    EXPECT_EQ(header.biClrUsed, 0u);
    EXPECT_EQ(header.biSizeImage, 8u);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* entry = made.data() + 40 + i * 4;
        EXPECT_EQ(entry[0], i);
        EXPECT_EQ(entry[2], i + 2);
        EXPECT_EQ(entry[3], 0);
    }
    // The pixels start behind the header and the widened table, at 40 + 64 = 104, and the second
    // row 4 bytes later.
    EXPECT_EQ(made[40 + 64], 0x12);
    EXPECT_EQ(made[40 + 68], 0x34);
    GlobalFree(packed);
    // The header alone; and as a picture read from the clipboard.
    HGLOBAL header2 = DibHeaderFromMemory(dib.data(), dib.size());
    ASSERT_NE(header2, nullptr);
    // Header and table only: the 8 bytes of pixels are left out.
    EXPECT_EQ(GlobalSize(header2), 40u + 64);
    BITMAPINFOHEADER read;
    ASSERT_TRUE(ReadDibHeader(header2, read));
    // The count reads 16 here, where the packed DIB above has 0. At 4 bits both mean a full table
    // of 16 entries.
    EXPECT_EQ(read.biClrUsed, 16u);
    GlobalFree(header2);
    // A picture of kind 4 has 16 bytes in front of the DIB, with the kind in byte 1.
    Bytes picture(16, 0);
    picture[1] = 4;
    picture.insert(picture.end(), dib.begin(), dib.end());
    // The last argument is false because the DIB follows the picture header directly, without a
    // file header between them.
    HGLOBAL fromPicture = PictureToPackedDib(picture.data(), picture.size(), false);
    ASSERT_NE(fromPicture, nullptr);
    EXPECT_EQ(Locked(fromPicture)[0], 40);
    GlobalFree(fromPicture);
    // A table or bits that run past the block give nothing.
    EXPECT_EQ(PackedDibFromMemory(dib.data(), dib.size() - 1), nullptr);
    // The table of 16 entries needs 48 bytes, one more than the block has here. The line before
    // cuts the last byte of the pixels instead.
    EXPECT_EQ(DibHeaderFromMemory(dib.data(), 12 + 47), nullptr);
    EXPECT_FALSE(ReadDibHeader(nullptr, read));
}

TEST(DibPictures, PalettesOfColourTablesAndOfPlain24Bits) {
    Bytes plain = InfoHeader(4, 4, 24);
    HPALETTE palette = CreateDibPalette(plain.data(), plain.size());
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    // The palette is a cube of 8 reds, 8 greens and 4 blues: the lowest three bits of the index
    // give red in steps of 32, the next three green, the top two blue in steps of 64. Index 9 is 1
    // + 8, so red 32 and green 32; index 255 gives 7 * 32 = 224 and 3 * 64 = 192.
    EXPECT_EQ(entries[9].peRed, 32);
    EXPECT_EQ(entries[9].peGreen, 32);
    EXPECT_EQ(entries[9].peBlue, 0);
    EXPECT_EQ(entries[1].peRed, 32); // red changes fastest
    EXPECT_EQ(entries[8].peGreen, 32);
    EXPECT_EQ(entries[64].peBlue, 64);
    EXPECT_EQ(entries[255].peRed, 224);
    EXPECT_EQ(entries[255].peGreen, 224);
    EXPECT_EQ(entries[255].peBlue, 192);
    DeleteObject(palette);
    // A table's entries are stored blue, green, red.
    Bytes table = InfoHeader(4, 4, 1);
    table.insert(table.end(), {1, 2, 3, 0, 10, 20, 30, 0});
    palette = CreateDibPalette(table.data(), table.size());
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
    // The second entry is stored as 10, 20, 30, so its last colour byte becomes red and its first
    // blue.
    EXPECT_EQ(entries[1].peRed, 30);
    EXPECT_EQ(entries[1].peBlue, 10);
    DeleteObject(palette);
    // None for a core header, a 16-bit DIB, or a table past the block.
    Bytes core = CoreHeader(4, 4, 8);
    EXPECT_EQ(CreateDibPalette(core.data(), core.size()), nullptr);
    Bytes sixteen = InfoHeader(4, 4, 16);
    EXPECT_EQ(CreateDibPalette(sixteen.data(), sixteen.size()), nullptr);
    EXPECT_EQ(CreateDibPalette(table.data(), table.size() - 1), nullptr);
}

// A 4 x 4 24-bit file-format picture: picture header, file header with the
// bits' offset, information header, 48 bytes of pixels.
Bytes FileFormatPicture(uint32_t offset) {
    Bytes b(16, 0);
    b[1] = 4;
    Bytes file(14, 0);
    // These are the letters "BM", low byte first, with which a bitmap file begins.
    picture_blocks::Put16(file, 0, 0x4D42);
    // The offset counts from the start of the file header, not of the picture: 14 + 40 = 54 points
    // right behind the information header.
    picture_blocks::Put32(file, 10, offset);
    b.insert(b.end(), file.begin(), file.end());
    Bytes header = InfoHeader(4, 4, 24);
    b.insert(b.end(), header.begin(), header.end());
    // The bytes run from 1 to 48, so the first byte of a result tells where its pixels were taken
    // from.
    for (int i = 0; i < 48; ++i)
        b.push_back(static_cast<uint8_t>(i + 1));
    return b;
}

TEST(DibPictures, FileFormatBitsComeFromTheOffsetOrBehindTheHeader) {
    // An offset of 0 means none is given, and the pixels are then looked for behind the header.
    // That is where 54 points too, so both must give the same DIB.
    for (uint32_t offset : {0u, 54u}) {
        SCOPED_TRACE(offset);
        Bytes picture = FileFormatPicture(offset);
        ASSERT_TRUE(IsFileFormatPicture(picture.data(), picture.size()));
        HGLOBAL dib = PictureToPackedDib(picture.data(), picture.size(), true);
        ASSERT_NE(dib, nullptr);
        Bytes made = Locked(dib);
        ASSERT_EQ(made.size(), 40u + 48);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(made[40 + i], i + 1) << i;
        GlobalFree(dib);
    }
    // Bits placed further on: from there to the end.
    Bytes later = FileFormatPicture(58);
    HGLOBAL dib = PictureToPackedDib(later.data(), later.size(), true);
    ASSERT_NE(dib, nullptr);
    Bytes made = Locked(dib);
    // 58 lies 4 bytes past the start of the pixels, which leaves 48 - 4 = 44, beginning with the
    // value 5.
    ASSERT_EQ(made.size(), 40u + 44);
    EXPECT_EQ(made[40], 5);
    GlobalFree(dib);
    // Every cut of the block that leaves the bits short gives nothing.
    Bytes whole = FileFormatPicture(0);
    // Runs from an empty block to one byte less than the whole 118, so it cuts through the picture
    // header, the file header, the information header and the pixels in turn.
    for (size_t length = 0; length < whole.size(); ++length) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(PictureToPackedDib(cut.data(), cut.size(), true), nullptr) << length;
    }
    // An offset past the block is not used.
    Bytes beyond = FileFormatPicture(5000);
    dib = PictureToPackedDib(beyond.data(), beyond.size(), true);
    ASSERT_NE(dib, nullptr);
    // The pixels are taken from behind the header instead, as with offset 0, so the first byte is
    // 1.
    EXPECT_EQ(Locked(dib)[40], 1);
    GlobalFree(dib);
}

TEST(DibPictures, DibsOfBitmapsAtEachDepthMatchGetDIBits) {
    // 8 x 4 pixels of four colours.
    std::vector<uint32_t> pixels(32);
    // The colours repeat every 4 pixels and a row has 8, so the four rows are alike.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 0 ? 0x000000 : i % 4 == 1 ? 0xFFFFFF : i % 4 == 2 ? 0xFF0000 : 0x0000FF;
    HBITMAP bitmap = CreateBitmap(8, 4, 1, 32, pixels.data());
    ASSERT_NE(bitmap, nullptr);
    // Pins the steps from colour count to depth: 4 still gives 4 bits and 5 gives 8; 16 still
    // gives 8 bits and 17 gives 24. A count of 0 gives 24 bits as well.
    const struct {
        int32_t colours;
        int bits;
    } cases[] = {{1, 1}, {4, 4}, {3, 4}, {16, 8}, {5, 8}, {17, 24}, {0, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        HGLOBAL dib = CreateDibFromBitmap(bitmap, BI_RGB, c.colours, nullptr);
        ASSERT_NE(dib, nullptr);
        Bytes made = Locked(dib);
        BITMAPINFOHEADER header;
        std::memcpy(&header, made.data(), sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(header.biWidth, 8);
        EXPECT_EQ(header.biHeight, 4);
        // The table is full whatever count was asked for: a count of 3 gives 4 bits and so 16
        // entries, 64 bytes. At 24 bits there is no table.
        int64_t table = c.bits <= 8 ? (int64_t{1} << c.bits) * 4 : 0;
        int64_t image = DibImageBytes(8, 4, c.bits);
        ASSERT_EQ(static_cast<int64_t>(made.size()), 40 + table + image);
        // The same bits straight from GetDIBits.
        std::vector<uint8_t> info(40 + static_cast<size_t>(table), 0);
        // The same depth and no used count, so GetDIBits fills a full table. It writes that table
        // behind the header, which is why info has room for both.
        Bytes request = InfoHeader(8, 4, c.bits);
        std::memcpy(info.data(), request.data(), 40);
        std::vector<uint8_t> bits(static_cast<size_t>(image));
        HDC dc = CreateCompatibleDC(nullptr);
        // GetDIBits answers with the number of rows copied, so 4 means the whole bitmap.
        ASSERT_EQ(GetDIBits(dc, bitmap, 0, 4, bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                            DIB_RGB_COLORS),
                  4);
        DeleteDC(dc);
        EXPECT_EQ(Bytes(made.begin() + 40 + table, made.end()), bits);
        EXPECT_EQ(Bytes(made.begin() + 40, made.begin() + 40 + table), Bytes(info.begin() + 40, info.end()));
        // And back into a bitmap of the same pixels.
        HBITMAP back = CreateBitmapFromDib(made.data(), made.size());
        ASSERT_NE(back, nullptr);
        DeleteObject(back);
        GlobalFree(dib);
    }
    DeleteObject(bitmap);
    EXPECT_EQ(CreateDibFromBitmap(nullptr, BI_RGB, 0, nullptr), nullptr);
}

TEST(DibPictures, MetafilesBecomeKind3And8Pictures) {
    Bytes block = picture_blocks::Metafile(8, 2540, 1270);
    // The expected picture has 32 bytes in front of the metafile's bits. Only the bits go into the
    // handle; the conversion has to make the front again.
    Bytes bits(block.begin() + 32, block.end());
    HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(metafile, nullptr);
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    // The same mode and extents as in the expected block, since the comparison below covers the
    // front part as well.
    METAFILEPICT pict{8, 2540, 1270, metafile};
    std::memcpy(GlobalLock(record), &pict, sizeof pict);
    GlobalUnlock(record);
    MemoryBlock holder;
    ASSERT_EQ(MetafileToPicture(record, holder, false), 0);
    // The picture as the drawing code stores kind 3: the record, the bits.
    EXPECT_EQ(Bytes(holder.Data(), holder.Data() + holder.Length()), block);
    // The conversion leaves the record and its metafile with the caller, so the test frees both.
    DeleteMetaFile(metafile);
    GlobalFree(record);

    Bytes emf = picture_blocks::EnhancedMetafile(10, 10);
    Bytes emfBits(emf.begin() + 32, emf.end());
    HENHMETAFILE enhanced = SetEnhMetaFileBits(static_cast<UINT>(emfBits.size()), emfBits.data());
    ASSERT_NE(enhanced, nullptr);
    // With true the handle is the enhanced metafile itself, and not a global block with a
    // METAFILEPICT as above. The holder still has the earlier picture, which must be replaced and
    // not added to.
    ASSERT_EQ(MetafileToPicture(enhanced, holder, true), 0);
    ASSERT_EQ(holder.Length(), static_cast<int32_t>(32 + emfBits.size()));
    EXPECT_EQ(holder.Data()[1], 8);
    EXPECT_EQ(Bytes(holder.Data() + 32, holder.Data() + holder.Length()), emfBits);
    DeleteEnhMetaFile(enhanced);
    // Without bits to read: 1109.
    EXPECT_EQ(MetafileToPicture(nullptr, holder, true), ErrorOutOfMemory);
    // The block is valid, but its zeroed record names no metafile. Without GMEM_ZEROINIT the
    // handle in it would be undefined.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    EXPECT_EQ(MetafileToPicture(empty, holder, false), ErrorOutOfMemory);
    GlobalFree(empty);

    // A DIB becomes a kind 4 picture of its bytes.
    Bytes dib = InfoHeader(1, 1, 24);
    // One 24-bit pixel takes 3 bytes and one of padding.
    dib.insert(dib.end(), {1, 2, 3, 0});
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(global), dib.data(), dib.size());
    GlobalUnlock(global);
    ASSERT_EQ(DibToPicture(global, holder), 0);
    EXPECT_EQ(holder.Data()[1], 4);
    // The DIB follows after 16 bytes, where the metafile pictures have 32 in front.
    EXPECT_EQ(Bytes(holder.Data() + 16, holder.Data() + holder.Length()), dib);
    GlobalFree(global);
    // A null DIB is answered with 1, not with ErrorOutOfMemory as a missing metafile is.
    EXPECT_EQ(DibToPicture(nullptr, holder), 1);
}

} // namespace
