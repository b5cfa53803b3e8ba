// A screen report window's pages painted continuously, a page at a time
// and as a preview, its selection inverted, and the selection copied.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "output/output_job.h"
#include "output/screen_report_painting.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/drawing_port.h"
#include "tests/output/framed_pages.h"

using namespace platform;

namespace {

constexpr int Width = 200;
constexpr int Height = 300;

// A screen job of three stored pages, each a black frame (10, 10, 60, 30)
// and a text "page n" at (10, 40), in the page header so the body band
// does not cut them.
std::unique_ptr<OutputJob> FramedPages() {
    auto job = std::make_unique<OutputJob>();
    output_test::StoreFramedPages(*job, 50, 20, 40);
    EXPECT_EQ(job->storedPages, 3);
    job->topMargin = 0;
    job->pageHeight = 99; // a page step of 100
    return job;
}

class ScreenReportPainting : public ::testing::Test {
protected:
    void SetUp() override {
        job = FramedPages();
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(Width, Height, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, Width, Height, BLACKNESS);
        view.job = job.get();
        view.shown = true;
    }
    void TearDown() override {
        view.cache.Clear();
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        bool deleteJob = true;
        job->Finish(deleteJob);
    }
    void Paint(const ScreenReportMode& mode, int viewWidth, int viewHeight) {
        view.layout = LayOutScreenReport(*job, mode, viewWidth, viewHeight);
        DrawingPort port(dc);
        port.SetClipRectOnDc(dc, Rect::Make(0, 0, Width, Height));
        PaintScreenReport(view, port, Rect::Make(0, 0, Width, Height));
        port.ReleaseContext();
    }
    bool Black(int x, int y) const { return GetPixel(dc, x, y) == RGB(0, 0, 0); }
    bool White(int x, int y) const { return GetPixel(dc, x, y) == RGB(255, 255, 255); }
    int Dark(int left, int top, int right, int bottom) const {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += White(x, y) ? 0 : 1;
        return count;
    }

    std::unique_ptr<OutputJob> job;
    ScreenReportView view;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

} // namespace

TEST_F(ScreenReportPainting, ContinuousPagesFollowEachOtherWithSeparators) {
    Paint({false, false, false}, Width, Height);
    for (int page = 0; page < 3; ++page) {
        const int top = page * 100;
        // The frame, 4 pixels in from the left.
        EXPECT_TRUE(Black(14, top + 20)) << page;
        EXPECT_TRUE(White(20, top + 20)) << page;
        // The text below it.
        EXPECT_GT(Dark(14, top + 40, 80, top + 60), 10) << page;
        // The separator across the whole width at page step - 2.
        EXPECT_GT(Dark(0, top + 98, Width, top + 99), Width / 4) << page;
        EXPECT_EQ(Dark(0, top + 96, Width, top + 97), 0) << page;
    }
}

TEST_F(ScreenReportPainting, PageModeShowsOnlyThePageAtTheTop) {
    view.scrollTop = 100;
    Paint({false, true, false}, Width, 100);
    EXPECT_TRUE(Black(14, 20));
    EXPECT_GT(Dark(14, 40, 80, 60), 10);
    // No separator, and nothing of the next page.
    EXPECT_EQ(Dark(0, 61, Width, Height), 0);
}

TEST_F(ScreenReportPainting, APreviewIsThePageShrunkOntoTheView) {
    job->pageWidth = 200;
    job->pageHeight = 100;
    Paint({true, false, false}, 100, 50);
    // The frame at (10, 10, 60, 30) of the page lands at half size.
    EXPECT_GT(Dark(4, 4, 31, 16), 10);
    EXPECT_EQ(Dark(40, 0, 100, 19), 0);
    EXPECT_EQ(Dark(0, 50, Width, Height), 0);
    EXPECT_EQ(Dark(100, 0, Width, 50), 0);
}

TEST_F(ScreenReportPainting, TheSelectionIsInverted) {
    view.selection = Rect::Make(0, 0, 8, 8);
    Paint({false, false, false}, Width, Height);
    EXPECT_TRUE(Black(3, 3));
    EXPECT_TRUE(White(9, 3));
    view.SelectAll();
    EXPECT_EQ(view.selection.bottom, 299);
}

TEST_F(ScreenReportPainting, CopyGivesThePictureAndTheTextsInsideTheSelection) {
    SetDesktopClipboard(nullptr);
    view.layout = LayOutScreenReport(*job, {false, false, false}, Width, Height);
    view.selection = Rect::Make(0, 0, 120, 170);
    ASSERT_TRUE(CopyScreenReportSelection(view, nullptr));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HBITMAP picture = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(picture, nullptr);
    HDC copy = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(copy, picture);
    EXPECT_EQ(GetPixel(copy, 14, 120), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(copy, 20, 120), RGB(255, 255, 255));
    SelectObject(copy, previous);
    DeleteDC(copy);
    HGLOBAL text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    // Page 1's text ends above 170; page 2 lies below the selection.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "page 0\r\npage 1\r\n");
    GlobalUnlock(text);
    EmptyClipboard();
    CloseClipboard();

    view.selection = Rect::Make(0, 0, WidestCopiedSelection + 1, 10);
    EXPECT_FALSE(CopyScreenReportSelection(view, nullptr));
}
