// A bitmap resource drawn at a point of a device context at its own size:
// every pixel of the image lands at its place, nothing around it changes,
// and a number the resource library lacks draws nothing.
#include <gtest/gtest.h>

#include "core/text/resource_text.h"
#include "output/setup_dialogs.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

constexpr int32_t AboutBitmap = 21;
constexpr int Canvas = 100;
// The two offsets differ and neither is zero, so an image drawn at the origin or with its
// coordinates swapped would land elsewhere and be noticed.
constexpr int Left = 7, Top = 11;
constexpr COLORREF White = 0x00FFFFFF;

// A white canvas in a memory context. The members are initialised in the order they are declared,
// and each needs the one before it: the bitmap is made for the context, then selected into it.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, Canvas, Canvas);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    Surface() {
        for (int y = 0; y < Canvas; ++y)
            for (int x = 0; x < Canvas; ++x)
                SetPixel(dc, x, y, White);
    }
    // Undoes the setup in reverse: the bitmap must be out of the context before it can be deleted.
    ~Surface() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(DrawResourceBitmap, TheImageIsDrawnAtThePointAtItsOwnSize) {
    test_support::ResourceLibraryScope resources;
    ASSERT_NE(resources.Module(), nullptr);
    ImagePixels image;
    // The image is also loaded directly, which gives a size and pixels to compare with that don't
    // come from the function under test.
    ASSERT_TRUE(ModuleImageLoader(ResourceLibrary(), ImageKind::Bitmap, AboutBitmap, image));
    Surface surface;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(DrawResourceBitmap(surface.dc, Left, Top, AboutBitmap, width, height));
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    // An image reaching past the canvas would be cut off, and the comparison would say nothing
    // about the missing part.
    ASSERT_LE(Left + width, Canvas);
    ASSERT_LE(Top + height, Canvas);
    // The image's own pixels through a bitmap of them, for the colour the
    // context keeps.
    Surface reference;
    HBITMAP own = CreateBitmapFromPixels(image);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, own);
    BitBlt(reference.dc, Left, Top, width, height, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(own);
    // Counting differences alone would pass if both surfaces stayed white, so pixels that are not
    // white are counted inside the image as well.
    int differing = 0, inside = 0;
    for (int y = 0; y < Canvas; ++y)
        for (int x = 0; x < Canvas; ++x) {
            COLORREF drawn = GetPixel(surface.dc, x, y);
            differing += drawn != GetPixel(reference.dc, x, y);
            bool within = x >= Left && x < Left + width && y >= Top && y < Top + height;
            inside += within && drawn != White;
            // Outside the image's rectangle the canvas must still be white, whatever the reference
            // shows there.
            if (!within) {
                EXPECT_EQ(drawn, White) << x << "," << y;
            }
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inside, 0);
}

TEST(DrawResourceBitmap, ANumberWithoutABitmapDrawsNothing) {
    test_support::ResourceLibraryScope resources;
    ASSERT_NE(resources.Module(), nullptr);
    Surface surface;
    // Both start at 5 so that the zeros expected below prove that the failing call sets them.
    int32_t width = 5, height = 5;
    EXPECT_FALSE(DrawResourceBitmap(surface.dc, 0, 0, 29999, width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // A sample of every third pixel in both directions is enough to notice an image of any
    // ordinary size.
    for (int y = 0; y < Canvas; y += 3)
        for (int x = 0; x < Canvas; x += 3)
            EXPECT_EQ(GetPixel(surface.dc, x, y), White);
}

} // namespace
