// Pages drawn shrunk for a preview, and an area of pages copied to the
// clipboard as a picture with its text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_values.h"
#include "shell/printer/page_images.h"

using namespace platform;

namespace {

// A white memory context of the given size.
struct Canvas {
    // Declared before bitmap because members are initialised in this order and the bitmap is
    // created from this context.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int width, int height) : bitmap(CreateCompatibleBitmap(dc, width, height)) {
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, width, height, WHITENESS);
    }
    ~Canvas() {
        // A bitmap can't be deleted while a context has it selected, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// GetPixel answers CLR_INVALID outside the bitmap, so a point off the canvas also counts as not
// black.
bool IsBlack(HDC dc, int x, int y) {
    return GetPixel(dc, x, y) == RGB(0, 0, 0);
}

void FillBlack(DrawingPort& port, Rect rect) {
    port.FillRect(rect, 0x000000, 0xFFFFFF, PatternSolidFore, 0);
}

} // namespace

TEST(PageImages, APageIsShrunkOntoThePreviewBlackOnWhite) {
    // Larger than the 100 by 50 target, so drawing that spills past it would land on pixels that
    // can be checked.
    Canvas target(120, 120);
    PrinterOutput::DrawPageScaled(target.dc, 200, 100, 100, 50,
                                  [](DrawingPort& port) { FillBlack(port, Rect::Make(0, 0, 100, 100)); });
    // The left half of the page fills the left half of the 100 by 50 target.
    EXPECT_TRUE(IsBlack(target.dc, 10, 10));
    // At half scale this is page point (90, 90), inside the filled square; (60, 10) below is page
    // point (120, 20), to its right.
    EXPECT_TRUE(IsBlack(target.dc, 45, 45));
    EXPECT_FALSE(IsBlack(target.dc, 60, 10));
    // Nothing beyond the target size.
    EXPECT_FALSE(IsBlack(target.dc, 10, 60));
}

TEST(PageImages, CopyingLinesPutsTheirPictureAndTextOnTheClipboard) {
    SetDesktopClipboard(nullptr);
    while (GetOpenClipboardWindow() || CloseClipboard()) {
    }
    int drawn = 0;
    // Three lines of 40 from the area's top; the fourth lies below it.
    bool copied = PrinterOutput::CopyLinesToClipboard(
        nullptr, Rect::Make(10, 20, 110, 140), 5, 0, 40,
        [&](int32_t line, int32_t position, DrawingPort& port, std::string& text) {
            ++drawn;
            FillBlack(port, Rect::Make(0, position, 10, position + 10));
            text = "line " + std::to_string(line);
            return true;
        });
    ASSERT_TRUE(copied);
    EXPECT_EQ(drawn, 3);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard keeps ownership of the handle, so the test only borrows it and never deletes
    // it.
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_TRUE(IsBlack(dc, 5, 85));
    EXPECT_FALSE(IsBlack(dc, 5, 95));
    EXPECT_FALSE(IsBlack(dc, 50, 5));
    // Deselected here because EmptyClipboard below frees the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    HGLOBAL text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    // The callback gives bare text; the copy ends each line, the last included, with CR LF.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "line 5\r\nline 6\r\nline 7\r\n");
    GlobalUnlock(text);
    EmptyClipboard();
    CloseClipboard();
}

TEST(PageImages, AnAreaWithoutTextsCopiesOnlyThePicture) {
    SetDesktopClipboard(nullptr);
    // The callback succeeds but leaves its text untouched, so CF_TEXT must be absent, not present
    // and empty.
    ASSERT_TRUE(PrinterOutput::CopyLinesToClipboard(
        nullptr, Rect::Make(0, 0, 50, 50), 0, 0, 100,
        [](int32_t, int32_t, DrawingPort&, std::string&) { return true; }));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    // Emptying needs the clipboard still open, so it comes before the close.
    EmptyClipboard();
    CloseClipboard();
}
