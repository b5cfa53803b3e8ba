// Picture blocks: the portable colour bitmap (kind 5) made from
// device-independent bitmaps of every depth and read back pixel for pixel,
// its bytes against the offset table, the header checks and a picture cut
// short, the natural sizes of every kind, the conversion in place and the
// drawing of kind 5.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/shell/picture_blocks.h"

namespace {

using namespace platform;
using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;

struct Colour {
    uint8_t red, green, blue;
    bool operator==(const Colour&) const = default;
};

// A colour of the default palette's cube, which every depth holds exactly.
Colour CubeColour(int32_t index) {
    PALETTEENTRY entry = DefaultPaletteEntry(index % 256);
    return {entry.peRed, entry.peGreen, entry.peBlue};
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// A bottom-up packed DIB of the depth whose pixel (x, y), y counted from
// the bottom, is the colour pixel(x, y); depths of 8 bits or fewer get a
// table of the given colours and pixel gives their indices.
std::vector<uint8_t> MakeDib(int width, int height, int bits, const std::vector<Colour>& table,
                             const std::function<int(int, int)>& index,
                             const std::function<Colour(int, int)>& colour) {
    int stride = (width * bits + 31) / 32 * 4;
    std::vector<uint8_t> dib(40 + table.size() * 4 + static_cast<size_t>(stride) * height, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<uint32_t>(width));
    Put32(dib, 8, static_cast<uint32_t>(height));
    dib[12] = 1;
    dib[14] = static_cast<uint8_t>(bits);
    Put32(dib, 32, static_cast<uint32_t>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        dib[40 + i * 4] = table[i].blue;
        dib[40 + i * 4 + 1] = table[i].green;
        dib[40 + i * 4 + 2] = table[i].red;
    }
    uint8_t* rows = dib.data() + 40 + table.size() * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* row = rows + y * stride;
            if (bits <= 8) {
                int per = 8 / bits;
                row[x / per] |= static_cast<uint8_t>(index(x, y) << ((per - 1 - x % per) * bits));
                continue;
            }
            Colour c = colour(x, y);
            if (bits == 16) {
                uint16_t word = static_cast<uint16_t>((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3);
                std::memcpy(row + x * 2, &word, 2);
            } else {
                int size = bits / 8;
                row[x * size] = c.blue;
                row[x * size + 1] = c.green;
                row[x * size + 2] = c.red;
            }
        }
    return dib;
}

// The colour of pixel (x, y), y from the bottom, of a bottom-up packed DIB.
Colour PixelOf(const uint8_t* dib, int x, int y) {
    int width = static_cast<int>(Get32(dib + 4));
    int bits = dib[14];
    uint32_t used = Get32(dib + 32);
    size_t tableEntries = used != 0 ? used : bits <= 8 ? 1u << bits : 0;
    int stride = (width * bits + 31) / 32 * 4;
    const uint8_t* row = dib + 40 + tableEntries * 4 + static_cast<size_t>(y) * stride;
    if (bits <= 8) {
        int per = 8 / bits;
        int i = (row[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
        const uint8_t* quad = dib + 40 + i * 4;
        return {quad[2], quad[1], quad[0]};
    }
    if (bits == 16) {
        uint16_t word;
        std::memcpy(&word, row + x * 2, 2);
        auto widen = [](int five) { return static_cast<uint8_t>(five << 3); };
        return {widen(word >> 10 & 31), widen(word >> 5 & 31), widen(word & 31)};
    }
    int size = bits / 8;
    return {row[x * size + 2], row[x * size + 1], row[x * size]};
}

// The DIB of kind 5 data; empty when refused.
std::vector<uint8_t> DibOf(const uint8_t* data, size_t length) {
    HGLOBAL handle = nullptr;
    if (!PictureBlock::PortableToDib(data, length, handle))
        return {};
    EXPECT_NE(handle, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(handle));
    std::vector<uint8_t> dib(bytes, bytes + GlobalSize(handle));
    GlobalUnlock(handle);
    GlobalFree(handle);
    return dib;
}

std::vector<uint8_t> BytesOf(const MemoryBlock& block) {
    return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
}

// A DIB of each depth to kind 5 and back: every pixel keeps its colour.
// 4-bit and 24-bit bitmaps go through an 8-bit bitmap of the default
// palette, whose colours they use here.
TEST(PictureBlocks, ADibOfEachDepthComesBackPixelForPixel) {
    struct Case {
        int bits;
        int storedBits; // the depth of the kind 5 picture
    };
    const Case cases[] = {{1, 1}, {4, 8}, {8, 8}, {16, 16}, {24, 8}, {32, 32}};
    const int width = 13, height = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<Colour> table;
        for (int i = 0; c.bits <= 8 && i < (1 << c.bits); ++i)
            table.push_back(CubeColour(i * 37 + 5));
        auto index = [&](int x, int y) { return (x * 3 + y * 7) % (1 << std::min(c.bits, 8)); };
        auto colour = [&](int x, int y) { return CubeColour(x * 11 + y * 29 + 3); };
        std::vector<uint8_t> dib = MakeDib(width, height, c.bits, table, index, colour);
        MemoryBlock portable;
        ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data(), dib.size(), portable));
        ASSERT_GE(portable.Length(), 16 + 40);
        EXPECT_EQ(portable.Data()[1], PictureKindPixelMap);
        EXPECT_EQ(portable.Data()[16 + 17], c.storedBits);
        std::vector<uint8_t> back = DibOf(portable.Data() + 16, static_cast<size_t>(portable.Length() - 16));
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(Get32(back.data() + 4), static_cast<uint32_t>(width));
        EXPECT_EQ(Get32(back.data() + 8), static_cast<uint32_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Colour expected = c.bits <= 8 ? table[static_cast<size_t>(index(x, y))] : colour(x, y);
                ASSERT_EQ(PixelOf(back.data(), x, y), expected) << x << "," << y;
            }
    }
}

// The bytes of a 1-bit bitmap 17 pixels wide and 2 high, black and white,
// written by hand from the offset table: 4 row bytes, a table of 2 colours.
TEST(PictureBlocks, TheBytesFollowTheOffsetTable) {
    std::vector<Colour> table = {{0, 0, 0}, {255, 255, 255}};
    std::vector<uint8_t> dib = MakeDib(
        17, 2, 1, table, [](int x, int y) { return (x + y) % 2; }, nullptr);
    MemoryBlock portable;
    ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data(), dib.size(), portable));
    const std::vector<uint8_t> expected = {
        0,    5,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, // the block's header
        0x00, 0x28,                                                             // colour table at 40
        0xCC, 0x10,                                                             //
        0x00, 0x04,                                                             // row bytes
        0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x11,                         // top, left, bottom, right
        0x00, 0x00,                                                             //
        0x00, 0x01, 0x00, 0x01, 0x00, 0x01,                                     // bits, planes, bits
        0x00, 0x18,                                                             // table section: 8 + 2 x 8
        0x00, 0x00, 0x00, 0x08,                                                 // pixel bytes: 2 x 4
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,             //
        0,    0,    0,    0,    0,    0,    0,    1,                            // 2 colours
        0,    0,    0,    0,    0,    0,    0,    0,                            // black
        0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                         // white
        0x55, 0x55, 0x00, 0x00,                                                 // bottom row: 0 1 0 1 ... 0
        0xAA, 0xAA, 0x80, 0x00,                                                 // top row: 1 0 1 0 ... 1
    };
    EXPECT_EQ(BytesOf(portable), expected);
}

// An 8-bit bitmap of 100 colours keeps its colours: the table is written
// for any count, and read with the count it gives.
TEST(PictureBlocks, ATableOfAnyCountKeepsItsColours) {
    std::vector<Colour> table;
    for (int i = 0; i < 100; ++i)
        table.push_back(
            {static_cast<uint8_t>(i * 2), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3 / 2)});
    std::vector<uint8_t> dib = MakeDib(
        10, 10, 8, table, [](int x, int y) { return y * 10 + x; }, nullptr);
    MemoryBlock portable;
    ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data(), dib.size(), portable));
    std::vector<uint8_t> back = DibOf(portable.Data() + 16, static_cast<size_t>(portable.Length() - 16));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(Get32(back.data() + 32), 100u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(PixelOf(back.data(), x, y), table[static_cast<size_t>(y * 10 + x)]);
}

// The reader's checks: each damaged header is refused, and so is the
// picture cut short anywhere; without a table 0 is white and 1 black; 2-bit
// pixels are widened to 4 bits.
TEST(PictureBlocks, TheReaderRefusesDamagedOrShortPictures) {
    std::vector<uint8_t> dib = MakeDib(
        17, 2, 1, {{0, 0, 0}, {255, 255, 255}}, [](int x, int) { return x % 2; }, nullptr);
    MemoryBlock portable;
    ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data(), dib.size(), portable));
    const std::vector<uint8_t> whole(portable.Data() + 16, portable.Data() + portable.Length());
    ASSERT_FALSE(DibOf(whole.data(), whole.size()).empty());
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Damage damages[] = {
        {"marker 0xCD", 2, 0xCD},      {"row bytes bit 14", 4, 0x40},    {"offset 14 not 0", 15, 1},
        {"two planes", 19, 2},         {"bits differ", 21, 8},           {"no width", 13, 0},
        {"wider than its rows", 5, 1}, {"table past the end", 23, 0xF0},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> damaged = whole;
        damaged[d.at] = d.value;
        EXPECT_TRUE(DibOf(damaged.data(), damaged.size()).empty()) << d.what;
    }
    for (size_t cut = 0; cut < whole.size(); ++cut)
        ASSERT_TRUE(DibOf(whole.data(), cut).empty()) << cut;

    // No table: two colours, white then black.
    std::vector<uint8_t> bare(whole.begin(), whole.begin() + 40);
    bare[22] = bare[23] = 0;
    bare.insert(bare.end(), whole.end() - 8, whole.end());
    std::vector<uint8_t> back = DibOf(bare.data(), bare.size());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(PixelOf(back.data(), 0, 0), (Colour{255, 255, 255}));
    EXPECT_EQ(PixelOf(back.data(), 1, 0), (Colour{0, 0, 0}));

    // 2 bits a pixel, 5 wide: 2 row bytes, pixels 0 1 2 3 0; four colours.
    std::vector<uint8_t> two(40 + 8 + 4 * 8 + 2, 0);
    picture_blocks::Put16Big(two, 0, 40);
    two[2] = 0xCC;
    two[3] = 0x10;
    picture_blocks::Put16Big(two, 4, 2);
    picture_blocks::Put16Big(two, 10, 1);
    picture_blocks::Put16Big(two, 12, 5);
    picture_blocks::Put16Big(two, 16, 2);
    picture_blocks::Put16Big(two, 18, 1);
    picture_blocks::Put16Big(two, 20, 2);
    picture_blocks::Put16Big(two, 22, 8 + 4 * 8);
    picture_blocks::Put16Big(two, 26, 2);
    picture_blocks::Put16Big(two, 46, 3);
    const Colour four[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 4; ++i) {
        picture_blocks::Put16Big(two, 48 + i * 8 + 2, four[i].red * 257);
        picture_blocks::Put16Big(two, 48 + i * 8 + 4, four[i].green * 257);
        picture_blocks::Put16Big(two, 48 + i * 8 + 6, four[i].blue * 257);
    }
    two[80] = 0x1B; // 00 01 10 11
    two[81] = 0x00;
    back = DibOf(two.data(), two.size());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back[14], 4);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(PixelOf(back.data(), x, 0), four[x % 4]) << x;
}

// The natural size of each kind.
TEST(PictureBlocks, EachKindHasItsNaturalSize) {
    int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
    std::vector<uint8_t> portable;
    {
        MemoryBlock made;
        std::vector<uint8_t> dib = picture_blocks::Dib(30, 20, 8);
        ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data() + 16, dib.size() - 16, made));
        portable = BytesOf(made);
    }
    std::vector<uint8_t> component = picture_blocks::Dib(30, 20, 8);
    component[1] = 40;
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        Rect size;
    };
    const Case cases[] = {
        {"monochrome", picture_blocks::Monochrome(100, 50), Rect::Make(0, 0, 100, 50)},
        {"bitmap", picture_blocks::DeviceBitmap(100, 50), Rect::Make(0, 0, 100, 50)},
        {"metafile of no extents", picture_blocks::Metafile(8, 0, 0), Rect::Make(0, 0, 96, 96)},
        {"metafile", picture_blocks::Metafile(8, 300, 200), Rect::Make(0, 0, 300, 200)},
        {"metafile larger than the screen", picture_blocks::Metafile(8, 90000, 90000),
         Rect::Make(0, 0, screenX, screenY)},
        {"text-mode metafile", picture_blocks::Metafile(1, 10, 10), Rect::Make(0, 0, screenX, screenY)},
        {"metafile of the most negative extents", picture_blocks::Metafile(8, INT32_MIN, INT32_MIN),
         Rect::Make(0, 0, screenX, screenY)},
        {"metafile of negative extents", picture_blocks::Metafile(8, -300, -200), Rect::Make(0, 0, 300, 200)},
        {"dib", picture_blocks::Dib(30, 20, 24), Rect::Make(0, 0, 30, 20)},
        {"portable", portable, Rect::Make(0, 0, 30, 20)},
        {"component", component, Rect::Make(0, 0, 0, 0)},
        {"too short", std::vector<uint8_t>(10, 0), Rect::Make(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        Rect size = Rect::Make(1, 2, 3, 4);
        PictureBlock::GetSize(c.block.data(), c.block.size(), size, false);
        EXPECT_EQ(std::vector<int>({size.left, size.top, size.right, size.bottom}),
                  std::vector<int>({c.size.left, c.size.top, c.size.right, c.size.bottom}))
            << c.what;
    }
    // The default palette is a 3-3-2 cube.
    EXPECT_EQ(CubeColour(9), (Colour{32, 32, 0}));
    EXPECT_EQ(CubeColour(255), (Colour{224, 224, 192}));
    HPALETTE palette = MakeDefaultPalette();
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    EXPECT_EQ(entries[9].peRed, 32);
    EXPECT_EQ(entries[255].peBlue, 192);
    DeleteObject(palette);
}

// Converting in place: a DIB and a metafile become kind 5 and draw as they
// did (in the default palette's colours); other kinds, and a picture that fails, stay as they were.
TEST(PictureBlocks, ConvertToBitmapReplacesTheBlockOrLeavesIt) {
    auto draw = [](const std::vector<uint8_t>& block, COLORREF at[2]) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(40, 40, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PictureDrawRequest request;
        request.topLeft.Set(0, 0);
        request.bottomRight.Set(40, 40);
        request.data = block.data();
        request.length = static_cast<uint32_t>(block.size());
        DrawPictureOnDc(dc, request);
        at[0] = GetPixel(dc, 5, 20);
        at[1] = GetPixel(dc, 35, 20);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    };
    static int shown = 0;
    MessageBox recorder = UserDialogs().messageBox;
    recorder = [](bool, bool, int16_t, bool, int32_t, const CountedString*) {
        ++shown;
        return false;
    };
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, recorder);
    for (const std::vector<uint8_t>& original :
         {picture_blocks::Dib(20, 10, 24), picture_blocks::Dib(20, 10, 1), picture_blocks::Metafile(8, 0, 0),
          picture_blocks::Metafile(1, 100, 100)}) {
        MemoryBlock block;
        ASSERT_TRUE(block.Resize(static_cast<int32_t>(original.size())));
        std::memcpy(block.Data(), original.data(), original.size());
        block.SetLength(static_cast<int32_t>(original.size()));
        ASSERT_TRUE(PictureBlock::ConvertToBitmap(block));
        std::vector<uint8_t> converted = BytesOf(block);
        EXPECT_EQ(converted[1], PictureKindPixelMap);
        COLORREF before[2], after[2];
        draw(original, before);
        draw(converted, after);
        // 24-bit pictures take the nearest colours of the default palette.
        for (int i = 0; i < 2; ++i)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<int>(after[i] >> shift & 0xFF),
                            static_cast<int>(before[i] >> shift & 0xFF), 64)
                    << i << " " << shift;
    }
    EXPECT_EQ(shown, 0);
    std::vector<uint8_t> broken = picture_blocks::Metafile(8, 0, 0);
    broken.resize(40);
    for (const std::vector<uint8_t>& original :
         {picture_blocks::Monochrome(20, 10), picture_blocks::DeviceBitmap(20, 10), broken}) {
        MemoryBlock block;
        ASSERT_TRUE(block.Resize(static_cast<int32_t>(original.size())));
        std::memcpy(block.Data(), original.data(), original.size());
        block.SetLength(static_cast<int32_t>(original.size()));
        EXPECT_FALSE(PictureBlock::ConvertToBitmap(block));
        EXPECT_EQ(BytesOf(block), original);
    }
    EXPECT_EQ(shown, 1); // the metafile that could not be read
}

} // namespace
