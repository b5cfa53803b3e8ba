// The metafile player: records played as drawing calls on a context, the
// object table's slots, and the context left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"

using namespace platform;

namespace {

// A metafile of the given records (function and parameter words).
std::vector<uint8_t> Metafile(const std::vector<std::vector<uint16_t>>& records) {
    std::vector<uint16_t> words = {1, 9, 0x300, 0, 0, 4, 0, 0, 0};
    for (const auto& r : records) {
        uint32_t size = 2 + static_cast<uint32_t>(r.size());
        words.push_back(static_cast<uint16_t>(size));
        words.push_back(static_cast<uint16_t>(size >> 16));
        words.insert(words.end(), r.begin(), r.end());
    }
    words.insert(words.end(), {3, 0, 0});
    words[3] = static_cast<uint16_t>(words.size());
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

class MetafilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(100, 100, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        PatBlt(m_dc, 0, 0, 100, 100, WHITENESS);
    }
    void TearDown() override {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    bool Play(const std::vector<uint8_t>& bits) {
        HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
        if (!metafile)
            return false;
        PlayMetaFile(m_dc, metafile);
        DeleteMetaFile(metafile);
        return true;
    }
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

TEST_F(MetafilePlayerTest, ObjectsTakeSlotsInOrderAndTheContextIsRestored) {
    HGDIOBJ pen = GetCurrentObject(m_dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(m_dc, OBJ_BRUSH);
    ASSERT_TRUE(Play(Metafile({
        {0x00F7, 0x300, 0},             // a palette: slot 0, not drawn with
        {0x02FC, 0, 0x00FF, 0x0000, 0}, // red brush: slot 1
        {0x02FC, 0, 0xFF00, 0x0000, 0}, // green brush: slot 2
        {0x02FA, 5, 0, 0, 0, 0},        // null pen: slot 3
        {0x012D, 3},
        {0x012D, 2},
        {0x01F0, 1},                    // slot 1 is free again...
        {0x02FC, 0, 0x0000, 0x00FF, 0}, // ...and the blue brush takes it
        {0x012D, 0},                    // selecting the palette's slot changes nothing
        {0x041B, 50, 50, 10, 10},       // green rectangle
        {0x012D, 1},
        {0x041B, 90, 90, 60, 60}, // blue rectangle
        {0x0103, 8},              // MM_ANISOTROPIC, left to the restore
        {0x0214, 95, 0},          // MoveTo (0, 95)
    })));
    EXPECT_EQ(GetPixel(m_dc, 20, 20), 0x00FF00u);
    EXPECT_EQ(GetPixel(m_dc, 70, 70), 0xFF0000u);
    EXPECT_EQ(GetPixel(m_dc, 55, 55), 0xFFFFFFu);
    EXPECT_EQ(GetCurrentObject(m_dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(m_dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetMapMode(m_dc), MM_TEXT);
}

TEST_F(MetafilePlayerTest, DamagedMetafilesStopOrAreRefused) {
    std::vector<uint8_t> bits = Metafile({{0x041B, 50, 50, 10, 10}});
    EXPECT_FALSE(Play(std::vector<uint8_t>(bits.begin(), bits.begin() + 17))); // no whole header
    std::vector<uint8_t> wrong = bits;
    wrong[4] = 0x22; // not a version
    EXPECT_FALSE(Play(wrong));
    // A record claiming more words than there are ends the playback.
    std::vector<uint8_t> runs = bits;
    runs[18] = 0xFF;
    runs[19] = 0x7F;
    EXPECT_TRUE(Play(runs));
    // A rectangle record without its parameters draws nothing.
    EXPECT_TRUE(Play(Metafile({{0x041B, 50}})));
    EXPECT_EQ(GetPixel(m_dc, 10, 10), 0xFFFFFFu);
    // Whole, it draws its outline in the default black pen.
    EXPECT_TRUE(Play(bits));
    EXPECT_EQ(GetPixel(m_dc, 10, 10), 0x000000u);
}

} // namespace
