// The frame and scroll layout of a screen report window over its job.
#include <gtest/gtest.h>

#include "output/output_job.h"
#include "output/screen_report_window.h"

namespace {

// A job with just the fields the layout works from, set directly, with no destination opened and
// no pages written. The body width of 2880 comes back in the tests as the horizontal range when
// the width is not paged.
struct StoredPages {
    OutputJob job;
    StoredPages(int32_t pages, int32_t pageHeight) {
        job.storedPages = pages;
        job.pageHeight = pageHeight;
        job.bodyWidth = 2880;
    }
};

void ExpectRect(const Rect& rect, int left, int top, int right, int bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

} // namespace

// A page height of 499 gives a step of 500, one more than the height. Three pages then range to 3
// * 500 - 1 = 1499. In page mode the position alone decides the page: 1000 / 500 is page 2, while
// 999 is still page 1.
TEST(ScreenReportWindow, ThreePagesScrollOverTheirPageStepsAndTheCurrentPageFollows) {
    StoredPages stored(3, 499);
    ScreenReportLayout paged = LayOutScreenReport(stored.job, {false, true, false}, 600, 400);
    EXPECT_EQ(paged.pageStep, 500);
    EXPECT_EQ(paged.verticalRange, 1499);
    EXPECT_EQ(paged.CurrentPage(1000), 2);
    EXPECT_EQ(paged.CurrentPage(999), 1);
    EXPECT_EQ(paged.verticalStep, 500);
    EXPECT_FALSE(paged.ShowsVerticalBar());

    // Continuous: the page at the middle of the view; steps of 16.
    ScreenReportLayout continuous = LayOutScreenReport(stored.job, {false, false, false}, 600, 400);
    // Half the view's height of 400 is added before dividing: 300 + 200 = 500 falls on page 1, 299
    // + 200 = 499 still on page 0.
    EXPECT_EQ(continuous.CurrentPage(300), 1);
    EXPECT_EQ(continuous.CurrentPage(299), 0);
    EXPECT_EQ(continuous.verticalStep, 16);
    EXPECT_EQ(continuous.horizontalRange, 2880);
    EXPECT_TRUE(continuous.ShowsVerticalBar());
    EXPECT_TRUE(continuous.ShowsHorizontalBar());
    EXPECT_EQ(continuous.PageTop(2), 1000);
    EXPECT_EQ(continuous.SeparatorOffset(), 498);

    // More pages stored: the ranges follow.
    stored.job.storedPages = 5;
    // The layout keeps its old range until it is told of the new pages; then it is 5 * 500 - 1 =
    // 2499.
    continuous.UpdateRanges(stored.job, 1);
    EXPECT_EQ(continuous.verticalRange, 2499);
}

// In a preview the view's size replaces the page's: the step is 420 although the page is 1000
// high, so two pages range to 2 * 420 - 1 = 839. Across, the first range of 1199 is four views of
// 300 less one.
TEST(ScreenReportWindow, APreviewStepsByTheViewAndScrollsItsPiecesAcross) {
    StoredPages stored(2, 1000);
    stored.job.horizontalPaging = true;
    ScreenReportLayout wide = LayOutScreenReport(stored.job, {true, false, false}, 300, 420);
    EXPECT_TRUE(wide.pageMode);
    EXPECT_EQ(wide.pageStep, 420);
    EXPECT_EQ(wide.horizontalStep, 300);
    EXPECT_EQ(wide.verticalStep, 420);
    EXPECT_EQ(wide.horizontalRange, 1199);
    EXPECT_EQ(wide.verticalRange, 839);
    EXPECT_FALSE(wide.ShowsHorizontalBar());
    // Two pieces across instead of four: 2 * 300 - 1 = 599.
    wide.UpdateRanges(stored.job, 2);
    EXPECT_EQ(wide.horizontalRange, 599);

    // Without horizontal paging the same preview scrolls across in steps of 16 over the body
    // width, no longer by whole views.
    stored.job.horizontalPaging = false;
    ScreenReportLayout narrow = LayOutScreenReport(stored.job, {true, false, false}, 300, 420);
    EXPECT_FALSE(narrow.wholeWidth);
    EXPECT_EQ(narrow.horizontalStep, 16);
    EXPECT_EQ(narrow.horizontalRange, 2880);

    // A current job in page mode takes the view's height as its page's.
    ScreenReportLayout fitted = LayOutScreenReport(stored.job, {false, true, true}, 300, 420);
    // Laying out changed the job itself: its page height went from 1000 to 420, and the step is
    // one more. Layouts made from this job afterwards would start from the new height, so this
    // case comes last.
    EXPECT_EQ(stored.job.pageHeight, 420);
    EXPECT_EQ(fitted.pageStep, 421);
}

// A complete job is ready even without pages. While it runs, page mode needs one page and
// continuous mode two: with a step of 300 in a view 500 high, one page leaves room below it and
// two reach past the bottom.
TEST(ScreenReportWindow, TheWindowIsShownOnceItHasSomethingToShow) {
    struct Case {
        bool complete;
        bool pageMode;
        int32_t pages;
        bool ready;
    } cases[] = {
        {false, false, 0, false}, {true, false, 0, true},   {false, true, 1, true},
        {false, true, 0, false},  {false, false, 1, false}, {false, false, 2, true},
    };
    for (const Case& c : cases) {
        StoredPages stored(c.pages, 299);
        stored.job.complete = c.complete;
        ScreenReportLayout layout = LayOutScreenReport(stored.job, {false, c.pageMode, false}, 600, 500);
        EXPECT_EQ(IsScreenReportReady(stored.job, layout), c.ready)
            << c.complete << " " << c.pageMode << " " << c.pages;
    }
}

// The frame lies 2 inside the client area at the left and top and 4 inside at the right and
// bottom. Where a height comes out even, the bottom moves up by one.
TEST(ScreenReportWindow, PlacementKeepsTheHeightOdd) {
    const Rect client = Rect::Make(0, 30, 800, 630);
    const Rect frame = ScreenReportFrame(client);
    ExpectRect(frame, 2, 32, 796, 626);
    // 594 high: made 593.
    ExpectRect(PlaceScreenReportWindow(frame, client, {}, false), 2, 32, 796, 625);

    ScreenReportPlacement at;
    at.explicitCoordinates = true;
    at.coordinates = Rect::Make(100, 50, 400, 250);
    ExpectRect(PlaceScreenReportWindow(frame, client, at, false), 100, 50, 400, 249);
    // Right and bottom not beyond left and top: the size stays.
    at.coordinates = Rect::Make(100, 50, 0, 0);
    // The size is that of the frame after its height was made odd, 794 by 593, so the corner at
    // (100, 50) puts the right at 894 and the bottom at 643.
    ExpectRect(PlaceScreenReportWindow(frame, client, at, false), 100, 50, 894, 643);

    ScreenReportPlacement centred;
    centred.explicitCoordinates = true;
    centred.coordinates = Rect::Make(0, 0, 200, 101);
    centred.centre = true;
    // Centred in the client area: (800 - 200) / 2 = 300 across, and 30 + (600 - 101) / 2 = 279
    // down with the half dropped. The height of 101 is already odd and stays.
    ExpectRect(PlaceScreenReportWindow(frame, client, centred, false), 300, 279, 500, 380);

    ScreenReportPlacement cascade;
    cascade.cascade = true;
    cascade.cascadeSlot = {20, 50};
    const Rect preview = Rect::Make(2, 32, 302, 433);
    // With the last argument true the whole window moves to the slot and keeps its 300 by 401.
    // With false, as in the next call, only the left and top move: the right stays at 796, and the
    // height of 576 becomes 575.
    ExpectRect(PlaceScreenReportWindow(preview, client, cascade, true), 20, 50, 320, 451);
    ExpectRect(PlaceScreenReportWindow(frame, client, cascade, false), 20, 50, 796, 625);
}

// One side is kept and the other follows from the page's proportions, rounded down. Portrait: 594
// * 850 / 1100 = 459, so the right is 461. Landscape: 794 * 500 / 1100 = 360, so the bottom is
// 392.
TEST(ScreenReportWindow, APreviewTakesThePageShape) {
    const Rect frame = Rect::Make(2, 32, 796, 626);
    // A portrait page in a wide frame: narrowed.
    ExpectRect(FitPreviewAspect(frame, 850, 1100), 2, 32, 461, 626);
    // A landscape page: lowered.
    ExpectRect(FitPreviewAspect(frame, 1100, 500), 2, 32, 796, 392);
}
