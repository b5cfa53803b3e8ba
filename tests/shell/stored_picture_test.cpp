// Stored pictures drawn into rectangles: natural size and stretched, the
// three alignments, the display's uncropped bitmaps, the printer's
// resolution, and damaged blocks that draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/platform/print_tools.h"
#include "tests/shell/picture_blocks.h"

using namespace platform;

namespace {

constexpr COLORREF Green = 0x00FF00;
constexpr COLORREF Red = 0x0000FF; // the background colour of the pictures

class StoredPictureTest : public ::testing::Test {
protected:
    // Cases of one test start afresh through SetUp, which first lets go of
    // the context an earlier SetUp made.
    void SetUp() override {
        TearDown();
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(200, 200, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, 200, 200};
        HBRUSH green = CreateSolidBrush(Green);
        FillRect(m_dc, &all, green);
        DeleteObject(green);
    }
    // The context may already be gone when the test ends.
    void TearDown() override {
        if (m_dc == nullptr)
            return;
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
        m_dc = nullptr;
        m_bitmap = nullptr;
        m_old = nullptr;
    }

    void Draw(const std::vector<uint8_t>& block, Rect rect, int32_t alignment, bool natural) {
        PictureDrawRequest request;
        request.topLeft.Set(rect.left, rect.top);
        request.bottomRight.Set(rect.right, rect.bottom);
        request.data = block.data();
        request.length = static_cast<uint32_t>(block.size());
        request.background = Red;
        request.alignment = alignment;
        request.naturalSize = natural;
        DrawPictureOnDc(m_dc, request);
    }
    COLORREF At(int x, int y) { return GetPixel(m_dc, x, y); }

    // The painted area's bounds (anything not green).
    Rect Painted() {
        Rect r = Rect::Make(200, 200, 0, 0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (At(x, y) != Green) {
                    r.left = std::min<int16_t>(r.left, x);
                    r.top = std::min<int16_t>(r.top, y);
                    r.right = std::max<int16_t>(r.right, x + 1);
                    r.bottom = std::max<int16_t>(r.bottom, y + 1);
                }
        return r;
    }

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A 100 x 50 picture at natural size, centred in a 60 x 80 rectangle at
// (10, 10): bitmaps are cropped to their middle 60 columns and moved 15
// down; a device-independent bitmap on the display is not cropped.
TEST_F(StoredPictureTest, NaturalSizeCentredCropsBitmapsButNotDibsOnTheDisplay) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int16_t left, right;
        int blackUntil; // first column of the white half
    } cases[] = {
        {"monochrome", picture_blocks::Monochrome(100, 50), 10, 70, 40},
        {"bitmap", picture_blocks::DeviceBitmap(100, 50), 10, 70, 40},
        {"dib 24", picture_blocks::Dib(100, 50, 24), 10, 110, 60},
        {"dib 8", picture_blocks::Dib(100, 50, 8), 10, 110, 60},
        {"dib 4", picture_blocks::Dib(100, 50, 4), 10, 110, 60},
        {"dib 1", picture_blocks::Dib(100, 50, 1), 10, 110, 60},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        Draw(c.block, Rect::Make(10, 10, 70, 90), PictureAlignCentre, true);
        Rect painted = Painted();
        EXPECT_EQ(painted.left, c.left);
        EXPECT_EQ(painted.right, c.right);
        EXPECT_EQ(painted.top, 25);
        EXPECT_EQ(painted.bottom, 75);
        EXPECT_EQ(At(c.blackUntil - 1, 40), 0x000000u);
        // White pixels of a monochrome picture take the background colour.
        COLORREF white = c.block[1] == PictureKindMonochrome ? Red : 0xFFFFFF;
        EXPECT_EQ(At(c.blackUntil, 40), white);
        TearDown();
    }
}

TEST_F(StoredPictureTest, AlignmentsAndStretching) {
    // A 40 x 20 picture in a 100 x 100 rectangle at (20, 20).
    struct Case {
        int32_t alignment;
        bool natural;
        Rect expected;
    } cases[] = {
        {PictureAlignStart, true, Rect::Make(20, 20, 60, 40)},
        {PictureAlignEnd, true, Rect::Make(80, 100, 120, 120)},
        {PictureAlignCentre, true, Rect::Make(50, 60, 90, 80)},
        {PictureAlignCentre, false, Rect::Make(20, 20, 120, 120)},
    };
    for (const Case& c : cases) {
        for (const auto& block : {picture_blocks::Monochrome(40, 20), picture_blocks::Dib(40, 20, 24)}) {
            SetUp();
            SCOPED_TRACE(testing::Message() << c.alignment << c.natural << int(block[1]));
            Draw(block, Rect::Make(20, 20, 120, 120), c.alignment, c.natural);
            Rect painted = Painted();
            EXPECT_TRUE(painted.Equals(c.expected))
                << painted.left << "," << painted.top << "," << painted.right << "," << painted.bottom;
            TearDown();
        }
    }
}

TEST_F(StoredPictureTest, NaturalSizeOnAPrinterScalesByItsResolution) {
    // 96 screen pixels are an inch: 600 pixels of a 600 dpi printer.
    PictureBox source{0, 0, 96, 48};
    PictureBox destination{0, 0, 1000, 1000};
    ASSERT_TRUE(FitPictureRect(source, destination, 600, 600, PictureAlignStart, true));
    EXPECT_EQ(destination.width, 600);
    EXPECT_EQ(destination.height, 300);
    EXPECT_EQ(source.width, 96);
    // Cropped: a picture larger than the rectangle keeps the middle, the
    // odd pixel dropped toward the start.
    source = {0, 0, 101, 10};
    destination = {0, 0, 60, 600};
    ASSERT_TRUE(FitPictureRect(source, destination, 96, 96, PictureAlignCentre, true));
    EXPECT_EQ(source.x, 20);
    EXPECT_EQ(source.width, 60);
    EXPECT_EQ(destination.y, 295);
    EXPECT_FALSE(FitPictureRect(source, destination, 0, 96, PictureAlignCentre, true));
}

TEST_F(StoredPictureTest, DamagedBlocksDrawNothing) {
    std::vector<std::vector<uint8_t>> blocks;
    blocks.push_back(std::vector<uint8_t>(15, 0)); // shorter than a header
    auto mono = picture_blocks::Monochrome(100, 50);
    mono.resize(mono.size() - 1); // a row cut short
    blocks.push_back(mono);
    auto wide = picture_blocks::Monochrome(16, 2);
    picture_blocks::Put16Big(wide, 20, 5000); // 40000 pixels across
    blocks.push_back(wide);
    auto bitmap = picture_blocks::DeviceBitmap(100, 50);
    picture_blocks::Put32(bitmap, 24, 51); // one row more than stored
    blocks.push_back(bitmap);
    auto planes = picture_blocks::DeviceBitmap(10, 10);
    picture_blocks::Put16(planes, 32, 3);
    blocks.push_back(planes);
    auto tall = picture_blocks::Dib(10, 10, 24);
    picture_blocks::Put32(tall, 24, 40000);
    blocks.push_back(tall);
    auto table = picture_blocks::Dib(10, 10, 8);
    picture_blocks::Put32(table, 16 + 32, 100000); // a colour table past the end
    blocks.push_back(table);
    auto empty = picture_blocks::Dib(10, 10, 24);
    picture_blocks::Put32(empty, 20, 0);
    blocks.push_back(empty);
    auto header = picture_blocks::Dib(10, 10, 24);
    picture_blocks::Put32(header, 16, 0x7FFFFFFF);
    blocks.push_back(header);
    auto metafile = picture_blocks::Dib(10, 10, 24);
    metafile[1] = PictureKindMetafile; // no metafile header where one belongs
    blocks.push_back(metafile);
    auto cut = picture_blocks::Metafile(8, 0, 0);
    picture_blocks::Put32(cut, 32 + 18, 0x7FFF); // a record running past the end
    blocks.push_back(cut);
    for (size_t i = 0; i < blocks.size(); ++i) {
        Draw(blocks[i], Rect::Make(0, 0, 200, 200), PictureAlignStart, false);
        EXPECT_EQ(Painted().right, 0) << "block " << i;
    }
    // A height at the end of an int, at natural size aligned to the end,
    // puts the picture's origin past any device: none of it shows.
    Draw(picture_blocks::Metafile(MM_TEXT, 100, -0x7FFFFFFF), Rect::Make(0, 0, 200, 200), PictureAlignEnd,
         true);
    EXPECT_EQ(Painted().right, 0);
}

TEST_F(StoredPictureTest, MetafilesFillOrFitTheirRectangle) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        bool natural;
        Rect expected;
    } cases[] = {
        // (A rectangle without an outline leaves out its right and bottom
        // edges.) Anisotropic with no extent: the whole rectangle, at
        // natural size too.
        {"anisotropic", picture_blocks::Metafile(MM_ANISOTROPIC, 0, 0), true, Rect::Make(20, 20, 119, 69)},
        {"16-bit header", picture_blocks::Metafile(MM_ANISOTROPIC, 0, 0, true), false,
         Rect::Make(20, 20, 119, 69)},
        // An aspect ratio of 1:1 keeps the picture square, to the truncation
        // of the device's millimetres (270 x 203 for 1024 x 768).
        {"aspect", picture_blocks::Metafile(MM_ANISOTROPIC, -1, -1), true, Rect::Make(20, 20, 69, 68)},
        // An aspect ratio with no y extent: filled as stretched.
        {"no y extent", picture_blocks::Metafile(MM_ANISOTROPIC, -1, 0), true, Rect::Make(20, 20, 119, 69)},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        Draw(c.block, Rect::Make(20, 20, 120, 70), PictureAlignStart, c.natural);
        Rect painted = Painted();
        EXPECT_TRUE(painted.Equals(c.expected))
            << painted.left << "," << painted.top << "," << painted.right << "," << painted.bottom;
        EXPECT_EQ(At(30, 30), Red);
        // The context is as it was.
        EXPECT_EQ(GetMapMode(m_dc), MM_TEXT);
        TearDown();
    }
}

// An enhanced metafile of 40 x 20 pixels of its reference device (10 x 5
// mm): stretched it fills the rectangle; at natural size it takes its
// frame's size at the device's resolution, aligned and cropped.
TEST_F(StoredPictureTest, EnhancedMetafilesFillTheRectangleOrTakeTheirFramesSize) {
    int width = GetDeviceCaps(m_dc, HORZRES) * 1000 / GetDeviceCaps(m_dc, HORZSIZE) / 100;
    int height = GetDeviceCaps(m_dc, VERTRES) * 500 / GetDeviceCaps(m_dc, VERTSIZE) / 100;
    ASSERT_GT(width, 10);
    struct Case {
        int32_t alignment;
        bool natural;
        Rect rect;
        Rect expected;
    } cases[] = {
        {PictureAlignCentre, false, Rect::Make(20, 20, 120, 70), Rect::Make(20, 20, 120, 70)},
        {PictureAlignStart, true, Rect::Make(20, 20, 120, 120),
         Rect::Make(20, 20, int16_t(20 + width), int16_t(20 + height))},
        {PictureAlignEnd, true, Rect::Make(20, 20, 120, 120),
         Rect::Make(int16_t(120 - width), int16_t(120 - height), 120, 120)},
        {PictureAlignCentre, true, Rect::Make(20, 20, 120, 120),
         Rect::Make(int16_t(20 + (100 - width) / 2), int16_t(20 + (100 - height) / 2),
                    int16_t(20 + (100 - width) / 2 + width), int16_t(20 + (100 - height) / 2 + height))},
        // Larger than the rectangle: its middle, cropped to the rectangle.
        {PictureAlignCentre, true, Rect::Make(20, 20, 30, 25), Rect::Make(20, 20, 30, 25)},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.alignment << c.natural << c.rect.right);
        Draw(picture_blocks::EnhancedMetafile(40, 20), c.rect, c.alignment, c.natural);
        Rect painted = Painted();
        EXPECT_NEAR(painted.left, c.expected.left, 1);
        EXPECT_NEAR(painted.top, c.expected.top, 1);
        EXPECT_NEAR(painted.right, c.expected.right, 1);
        EXPECT_NEAR(painted.bottom, c.expected.bottom, 1);
        // The left half black, the right half white.
        int middle = (painted.top + painted.bottom) / 2;
        EXPECT_EQ(At(painted.left + 1, middle), 0x000000u);
        if (c.rect.right != 30) {
            EXPECT_EQ(At(painted.right - 2, middle), 0xFFFFFFu);
        }
        EXPECT_EQ(GetMapMode(m_dc), MM_TEXT);
        EXPECT_EQ(GetCurrentObject(m_dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
        TearDown();
    }
}

TEST_F(StoredPictureTest, DamagedEnhancedMetafilesDrawNothingPastTheirDamage) {
    auto block = picture_blocks::EnhancedMetafile(40, 20);
    // The records after the header: the null pen (12 bytes), the black
    // brush (24), its selection (12), the first rectangle at 32 + 88 + 48.
    constexpr size_t firstRectangle = 32 + 88 + 48;
    ASSERT_EQ(block[firstRectangle], 43);
    struct Case {
        const char* name;
        size_t at;
        int64_t value;
    } cases[] = {
        {"record past the end", firstRectangle + 4, 0x7FFF0000},
        {"record below 8 bytes", firstRectangle + 4, 4},
        {"record not a multiple of 4", firstRectangle + 4, 26},
        {"metafile shorter than its records", 32 + 48, 88 + 48},
        {"no signature", 32 + 40, 0},
        {"header below its size", 32 + 4, 40},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        auto damaged = block;
        picture_blocks::Put32(damaged, c.at, c.value);
        Draw(damaged, Rect::Make(0, 0, 200, 200), PictureAlignStart, false);
        EXPECT_EQ(Painted().right, 0);
        TearDown();
    }
    // A record too short for what it says is skipped; the rest plays.
    SetUp();
    picture_blocks::EnhancedMetafileWriter emf(40, 20);
    emf.SelectStock(8);
    emf.Record(81, {0, 0, 10, 10}); // a bitmap blit without its figures
    emf.Record(39, {1, 0});         // a brush without its colour
    emf.Brush(2, 0, 0x000000);
    emf.Select(2);
    emf.Rectangle(0, 0, 40, 20);
    emf.SelectStock(0);
    Draw(picture_blocks::EnhancedMetafileBlock(emf.Bits()), Rect::Make(0, 0, 40, 20), PictureAlignStart,
         false);
    EXPECT_EQ(At(10, 10), 0x000000u);
    TearDown();
}

TEST_F(StoredPictureTest, MetafileViewportWithoutADeviceSizeFillsTheRectangle) {
    PictureBox destination{0, 0, 300, 200};
    int32_t vx = 0, vy = 0;
    MetafileViewport(MM_ANISOTROPIC, -4, 3, true, 0, 1000, 1000, 0, 0, destination, vx, vy);
    EXPECT_EQ(vx, 300);
    EXPECT_EQ(vy, 200);
    // 4:3 in 300 x 200 on a device of 10 pixels a millimetre.
    MetafileViewport(MM_ANISOTROPIC, -4, 3, true, 0, 1000, 1000, 100, 100, destination, vx, vy);
    EXPECT_NEAR(vx, 264, 2);
    EXPECT_NEAR(vy, 198, 2);
    // A size in hundredths of a millimetre: 20 mm is 200 pixels.
    destination = {0, 0, 300, 300};
    MetafileViewport(MM_ANISOTROPIC, 2000, 1000, true, PictureAlignCentre, 1000, 1000, 100, 100, destination,
                     vx, vy);
    EXPECT_EQ(vx, 200);
    EXPECT_EQ(vy, 100);
    EXPECT_EQ(destination.x, 50);
    EXPECT_EQ(destination.y, 100);
}

// On a 600 dpi printer a picture at natural size is scaled from the
// screen's 96 dpi: the document holds the picture's own pixels, drawn
// 6.25 times as large.
TEST(StoredPicturePrintedTest, PicturesOnAPrinterPage) {
    char pattern[] = "/tmp/zerva-printed-picture-XXXXXX";
    std::string home = ::mkdtemp(pattern);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string previous = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    WriteProfileString("zervapdf", "Folder", home.c_str());
    HDC dc = CreateDC("zervapdf", "PDF file", "FILE:", nullptr);
    DOCINFO info{sizeof(DOCINFO), "Pictures", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    std::vector<std::vector<uint8_t>> blocks = {
        picture_blocks::Dib(40, 20, 24), picture_blocks::Monochrome(40, 20),
        picture_blocks::DeviceBitmap(40, 20), picture_blocks::Metafile(MM_ANISOTROPIC, 0, 0),
        picture_blocks::EnhancedMetafile(40, 20)};
    int16_t top = 100;
    for (const auto& block : blocks) {
        PictureDrawRequest request;
        request.topLeft.Set(100, top);
        request.bottomRight.Set(1100, static_cast<int16_t>(top + 500));
        request.data = block.data();
        request.length = static_cast<uint32_t>(block.size());
        request.naturalSize = true;
        DrawPictureOnDc(dc, request);
        top = static_cast<int16_t>(top + 600);
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::string file = home + "/Pictures.pdf";
    EXPECT_TRUE(std::filesystem::exists(file));
    if (HavePrintTool("pdfimages")) {
        std::string list = RunPrintTool("pdfimages -list '" + file + "'");
        // Three bitmaps of 40 x 20 pixels; the metafiles are vectors.
        int images = 0;
        for (size_t at = list.find("   40    20"); at != std::string::npos;
             at = list.find("   40    20", at + 1))
            ++images;
        EXPECT_EQ(images, 3) << list;
    }
    if (old)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home);
}

} // namespace
