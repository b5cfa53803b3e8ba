// The colour tables of picture blocks, on blocks written by hand from the
// layout: finding a colour's entry, the mask table, and blocks whose
// figures run past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "method/run/picture_colour_tables.h"
#include "platform/base/global_memory.h"
#include "shell/app/platform_startup.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint16_t value, red, green, blue;
};

void Put16(Bytes& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// A picture block: the header with kind 5, the table length at 38 (8 + 8 a
// colour unless given), the count less one at 62 (the entries' unless
// given) and the entries from 64.
Bytes PictureBlock(const std::vector<Rgb>& entries, int32_t tableLength = -1, int32_t countLessOne = -1) {
    Bytes bytes(64 + entries.size() * 8, 0);
    bytes[1] = 5;
    Put16(bytes, 38, static_cast<uint16_t>(tableLength >= 0 ? tableLength : 8 + 8 * entries.size()));
    Put16(bytes, 62, static_cast<uint16_t>(countLessOne >= 0 ? countLessOne : entries.size() - 1));
    for (size_t i = 0; i < entries.size(); ++i) {
        Put16(bytes, 64 + 8 * i, entries[i].value);
        Put16(bytes, 66 + 8 * i, entries[i].red);
        Put16(bytes, 68 + 8 * i, entries[i].green);
        Put16(bytes, 70 + 8 * i, entries[i].blue);
    }
    return bytes;
}

constexpr Rgb Grey{0, 0x8000, 0x8000, 0x8000};
constexpr Rgb White{3, 65535, 65535, 65535};

class PictureColourTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_flagBefore = GetScreenMeasures().paletteDevice;
        SetPaletteDeviceFlag(true);
    }
    void TearDown() override {
        for (platform::HGLOBAL handle : m_handles)
            platform::GlobalFree(handle);
        SetPaletteDeviceFlag(m_flagBefore);
    }
    platform::HGLOBAL Handle(const Bytes& bytes) {
        platform::HGLOBAL handle = platform::GlobalAlloc(platform::GHND, bytes.size());
        std::memcpy(platform::GlobalLock(handle), bytes.data(), bytes.size());
        platform::GlobalUnlock(handle);
        m_handles.push_back(handle);
        return handle;
    }
    static Bytes Contents(platform::HGLOBAL handle) {
        const auto* at = static_cast<const uint8_t*>(platform::GlobalLock(handle));
        Bytes bytes(at, at + platform::GlobalSize(handle));
        platform::GlobalUnlock(handle);
        return bytes;
    }
    static int16_t Find(platform::HGLOBAL handle, const Rgb& rgb, PictureColourEntry& out) {
        PictureColourEntry colour;
        colour.value = 77;
        colour.red = rgb.red;
        colour.green = rgb.green;
        colour.blue = rgb.blue;
        return FindPictureColourEntry(handle, &colour, &out);
    }

    std::vector<platform::HGLOBAL> m_handles;
    bool m_flagBefore = false;
};

TEST_F(PictureColourTest, WhiteIsFoundAndBecomesTheOneBlackEntryOfTheMask) {
    platform::HGLOBAL picture = Handle(PictureBlock({Grey, Grey, Grey, White, Grey}));
    PictureColourEntry found;
    EXPECT_EQ(Find(picture, White, found), 3);
    EXPECT_EQ(found.value, 3);
    EXPECT_EQ(found.red, 65535);
    EXPECT_EQ(found.blue, 65535);

    EXPECT_TRUE(MakePictureMaskTable(picture));
    // Every entry 65535 in all four fields, the white one's colour 0; the
    // header untouched.
    Bytes expected = PictureBlock({Grey, Grey, Grey, White, Grey});
    std::memset(expected.data() + 64, 0xFF, 40);
    std::memset(expected.data() + 64 + 3 * 8 + 2, 0, 6);
    EXPECT_EQ(Contents(picture), expected);
}

TEST_F(PictureColourTest, ATableWithoutWhiteStaysAsItIs) {
    Bytes block = PictureBlock({Grey, {1, 65535, 65535, 0}, Grey});
    platform::HGLOBAL picture = Handle(block);
    PictureColourEntry found;
    found.value = 9;
    EXPECT_EQ(Find(picture, White, found), -1);
    EXPECT_EQ(found.value, 9);
    EXPECT_TRUE(MakePictureMaskTable(picture));
    EXPECT_EQ(Contents(picture), block);
    // No colour table at all.
    platform::HGLOBAL plain = Handle(PictureBlock({White}, 0));
    EXPECT_EQ(Find(plain, White, found), -1);
    EXPECT_TRUE(MakePictureMaskTable(plain));
    EXPECT_EQ(Contents(plain), PictureBlock({White}, 0));
}

TEST_F(PictureColourTest, BlocksThatAreNoPicturesAreRefused) {
    Bytes shortBlock = PictureBlock({White});
    shortBlock.resize(63);
    Bytes otherKind = PictureBlock({White});
    otherKind[1] = 4;
    PictureColourEntry found;
    for (const Bytes& bytes : {shortBlock, otherKind}) {
        platform::HGLOBAL picture = Handle(bytes);
        EXPECT_EQ(Find(picture, White, found), -1);
        EXPECT_FALSE(MakePictureMaskTable(picture));
        EXPECT_EQ(Contents(picture), bytes);
    }
    platform::HGLOBAL picture = Handle(PictureBlock({White}));
    PictureColourEntry colour;
    EXPECT_EQ(FindPictureColourEntry(nullptr, &colour, &found), -1);
    EXPECT_EQ(FindPictureColourEntry(picture, nullptr, &found), -1);
    EXPECT_EQ(FindPictureColourEntry(picture, &colour, nullptr), -1);
    EXPECT_FALSE(MakePictureMaskTable(nullptr));
    // Only while the display's colour flag is set.
    SetPaletteDeviceFlag(false);
    EXPECT_EQ(Find(picture, White, found), -1);
    EXPECT_FALSE(MakePictureMaskTable(picture));
    EXPECT_EQ(Contents(picture), PictureBlock({White}));
}

TEST_F(PictureColourTest, FiguresThatRunPastTheBlockReachOnlyTheEntriesItHolds) {
    // The table length and the count claim far more than the two entries.
    Bytes block = PictureBlock({Grey, White}, 0x7FF8, 4000);
    platform::HGLOBAL picture = Handle(block);
    PictureColourEntry found;
    EXPECT_EQ(Find(picture, White, found), 1);
    EXPECT_EQ(Find(picture, {0, 1, 2, 3}, found), -1);
    EXPECT_TRUE(MakePictureMaskTable(picture));
    Bytes expected = block;
    std::memset(expected.data() + 64, 0xFF, 16);
    std::memset(expected.data() + 64 + 8 + 2, 0, 6);
    EXPECT_EQ(Contents(picture), expected);

    // A length shorter than the table's head fills nothing; the white entry
    // still turns black.
    Bytes small = PictureBlock({White, Grey}, 4);
    platform::HGLOBAL other = Handle(small);
    EXPECT_TRUE(MakePictureMaskTable(other));
    Bytes smallExpected = small;
    std::memset(smallExpected.data() + 64 + 2, 0, 6);
    EXPECT_EQ(Contents(other), smallExpected);

    // A block that ends inside an entry: the partial entry is no entry.
    Bytes cut = PictureBlock({Grey, White});
    cut.resize(64 + 8 + 5);
    platform::HGLOBAL cutPicture = Handle(cut);
    EXPECT_EQ(Find(cutPicture, White, found), -1);
    EXPECT_TRUE(MakePictureMaskTable(cutPicture));
    EXPECT_EQ(Contents(cutPicture), cut);
}

} // namespace
