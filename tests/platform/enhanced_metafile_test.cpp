// The enhanced metafile player: the metafile's own mapping modes and saved
// states, the frame filling the rectangle, and the context left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"
#include "tests/shell/picture_blocks.h"

using namespace platform;

namespace {

constexpr COLORREF Green = 0x00FF00;

class EnhancedMetafileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(120, 80, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, 120, 80};
        HBRUSH green = CreateSolidBrush(Green);
        FillRect(m_dc, &all, green);
        DeleteObject(green);
    }
    void TearDown() override {
        if (!m_dc)
            return;
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
        m_dc = nullptr;
    }
    void Play(const picture_blocks::EnhancedMetafileWriter& writer, RECT into) {
        std::vector<uint8_t> bits = writer.Bits();
        HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
        ASSERT_NE(metafile, nullptr);
        EXPECT_TRUE(PlayEnhMetaFile(m_dc, metafile, &into));
        DeleteEnhMetaFile(metafile);
    }
    // The bounds of what is not green.
    RECT Painted() {
        RECT r{120, 80, 0, 0};
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                if (GetPixel(m_dc, x, y) != Green) {
                    r.left = std::min<int>(r.left, x);
                    r.top = std::min<int>(r.top, y);
                    r.right = std::max<int>(r.right, x + 1);
                    r.bottom = std::max<int>(r.bottom, y + 1);
                }
        return r;
    }

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A black rectangle over the whole 40 x 20 picture, in the coordinates of
// each mapping mode, fills the rectangle it is played into.
TEST_F(EnhancedMetafileTest, EachMappingModeOfTheMetafileFillsItsFrame) {
    struct Case {
        const char* name;
        int mode;
        int windowW, windowH, viewW, viewH; // for the scaled modes
        RECT shape;
    } cases[] = {
        {"text", MM_TEXT, 0, 0, 0, 0, {0, 0, 40, 20}},
        {"anisotropic", MM_ANISOTROPIC, 100, 100, 40, 20, {0, 0, 100, 100}},
        {"isotropic", MM_ISOTROPIC, 10, 10, 40, 40, {0, 0, 10, 5}},
        // Tenths of a millimetre, y upwards: 10 x 5 mm at 4 pixels a mm.
        {"low metric", MM_LOMETRIC, 0, 0, 0, 0, {0, 0, 100, -50}},
        {"twips", MM_TWIPS, 0, 0, 0, 0, {0, 0, 567, -283}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        SCOPED_TRACE(c.name);
        picture_blocks::EnhancedMetafileWriter emf(40, 20);
        emf.Record(17, {c.mode});
        if (c.windowW) {
            emf.Record(9, {c.windowW, c.windowH});
            emf.Record(11, {c.viewW, c.viewH});
        }
        emf.SelectStock(8);
        emf.SelectStock(4); // the black brush
        emf.Rectangle(c.shape.left, c.shape.top, c.shape.right, c.shape.bottom);
        Play(emf, RECT{10, 10, 90, 50});
        RECT painted = Painted();
        EXPECT_NEAR(painted.left, 10, 1);
        EXPECT_NEAR(painted.top, 10, 1);
        EXPECT_NEAR(painted.right, 90, 2);
        EXPECT_NEAR(painted.bottom, 50, 2);
    }
}

TEST_F(EnhancedMetafileTest, SavedStatesComeBackAndTheContextIsLeftAsItWas) {
    SetTextColor(m_dc, 0x123456);
    SetBkMode(m_dc, TRANSPARENT);
    HBRUSH mine = CreateSolidBrush(0x00FFFF);
    SelectObject(m_dc, mine);
    picture_blocks::EnhancedMetafileWriter emf(40, 20);
    emf.SelectStock(8);
    emf.SelectStock(4);
    emf.Record(33, {});               // save
    emf.Record(17, {MM_ANISOTROPIC}); // a mapping of its own...
    emf.Record(9, {1, 1});            // ...one unit the whole picture
    emf.Record(11, {40, 20});
    emf.Record(24, {0x0000FF});  // and a text colour
    emf.Record(34, {-1});        // restored
    emf.Rectangle(0, 0, 10, 10); // pixels again
    emf.Brush(1, 0, 0x0000FF);
    emf.Select(1);
    Play(emf, RECT{0, 0, 40, 20});
    RECT painted = Painted();
    EXPECT_NEAR(painted.right, 10, 1);
    EXPECT_NEAR(painted.bottom, 10, 1);
    EXPECT_EQ(GetTextColor(m_dc), 0x123456u);
    EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
    EXPECT_EQ(GetCurrentObject(m_dc, OBJ_BRUSH), mine);
    EXPECT_EQ(GetMapMode(m_dc), MM_TEXT);
    SelectObject(m_dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(mine);
}

TEST_F(EnhancedMetafileTest, OnlyAWholeHeaderMakesAMetafile) {
    std::vector<uint8_t> bits = picture_blocks::EnhancedMetafileWriter(40, 20).Bits();
    EXPECT_TRUE(IsEnhancedMetafileHeader(bits.data(), static_cast<uint32_t>(bits.size())));
    EXPECT_EQ(SetEnhMetaFileBits(87, bits.data()), nullptr);
    bits[40] = 'X'; // the signature
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data()), nullptr);
    RECT r{0, 0, 10, 10};
    EXPECT_FALSE(PlayEnhMetaFile(m_dc, nullptr, &r));
}

} // namespace
