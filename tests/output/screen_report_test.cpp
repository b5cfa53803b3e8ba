// What a screen report window reads back of a screen job: its two-slot page
// cache over the page files, and pages drawn from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "output/output_job.h"
#include "output/page_drawing.h"
#include "output/screen_page_cache.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/drawing_port.h"

namespace {

// A screen job of three stored pages, each with one text naming it.
std::unique_ptr<OutputJob> StoredJob(int pages = 3) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->quiet = true;
    EXPECT_EQ(job->OpenDestination(false), 0);
    for (int page = 0; page < pages; ++page) {
        // Each item gets a position on a page of its own, so the loop ends with one text per page
        // rather than several texts on page 0.
        job->position = MakePosition(page, 0);
        std::string text = "page " + std::to_string(page);
        PrintItemHeader item;
        item.kind = PrintItemText;
        // The top tells the pages apart when they are read back: page 0 has 10, page 1 has 11 and
        // page 2 has 12, which TopOf returns and the cache test compares.
        item.top = static_cast<int16_t>(10 + page);
        item.dataLength = static_cast<int32_t>(text.size());
        job->AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
    }
    // The position moves past the last page before the flush, after which all the pages are
    // expected to count as stored, the last one included.
    job->position = MakePosition(pages, 0);
    job->FlushPages();
    EXPECT_EQ(job->storedPages, pages);
    return job;
}

// Reads the top of the first item by walking the page's block from its first offset within the
// used bytes. A page without items gives -1, which can't be mistaken for a stored top, since those
// start at 10.
int16_t TopOf(const PageHeader* page) {
    PrintItemWalk walk(page->block.Data(), page->fields.used, page->fields.first);
    PrintItemHeader item;
    int32_t offset = 0;
    return walk.Next(item, offset) ? item.top : -1;
}

} // namespace

// Follows the two slots through reuse, locking and clearing. The steps build on each other: the
// slot numbers expected later depend on which pages were fetched and released before.
TEST(ScreenReport, ThePageCacheReusesTheSlotUsedLongestAgo) {
    auto job = StoredJob();
    ScreenPageCache cache;
    // Each page is released before the next is fetched, so a free slot is always at hand. Page 0
    // takes slot 0, page 1 takes slot 1, and page 2 replaces page 0, the one fetched longest ago.
    for (int32_t page = 0; page < 3; ++page) {
        const PageHeader* read = cache.GetCachedPage(*job, page);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(TopOf(read), 10 + page);
        cache.ReleaseCachedPage(page);
    }
    // Page 2 went into the slot that held page 0.
    EXPECT_EQ(cache.SlotPage(0), 2);
    // Page 1 stays in its slot although it was released: a release gives up the lock, not the
    // contents.
    EXPECT_EQ(cache.SlotPage(1), 1);
    // A page held is found again, locked once more.
    ASSERT_NE(cache.GetCachedPage(*job, 1), nullptr);
    ASSERT_NE(cache.GetCachedPage(*job, 2), nullptr);
    // One lock, not two: the lock from the loop was given back by its release, and only the fetch
    // just above counts.
    EXPECT_EQ(cache.SlotLocks(1), 1);
    // Both slots locked: no room for page 0.
    EXPECT_EQ(cache.GetCachedPage(*job, 0), nullptr);
    // With page 2 still locked in slot 0, this release makes slot 1 the only one page 0 can go
    // into.
    cache.ReleaseCachedPage(1);
    EXPECT_NE(cache.GetCachedPage(*job, 0), nullptr);
    EXPECT_EQ(cache.SlotPage(1), 0);
    // Out of range.
    EXPECT_EQ(cache.GetCachedPage(*job, 3), nullptr);
    // Three stored pages are numbered 0 to 2, so 3 is the first number past the end and -1 lies
    // before the start.
    EXPECT_EQ(cache.GetCachedPage(*job, -1), nullptr);
    // Pages 2 and 0 are still locked here; clearing empties the slots all the same, and an empty
    // slot reports page -1.
    cache.Clear();
    EXPECT_EQ(cache.SlotPage(0), -1);
    bool deleteJob = true;
    job->Finish(deleteJob);
}

TEST(ScreenReport, APageThatDoesNotReadBackIsNotShown) {
    auto job = StoredJob(1);
    // The index claims more bytes than the item file holds.
    uint8_t header[PageHeaderSize];
    // The first header of the index file belongs to page 0, the only page of this job.
    ASSERT_EQ(job->pageIndexFile.ReadAt(header, 0, PageHeaderSize), 0);
    PageHeaderFields fields = DecodePageHeader(header);
    // Only the used count changes. The other fields go back as they were decoded, so the failure
    // below can come from nothing but the 1000 bytes too many.
    fields.used += 1000;
    EncodePageHeader(fields, header);
    ASSERT_EQ(job->pageIndexFile.WriteAt(header, 0, PageHeaderSize), 0);
    ScreenPageCache cache;
    EXPECT_EQ(cache.GetCachedPage(*job, 0), nullptr);
    // The slot must stay empty after the failed read; otherwise a later fetch of page 0 would find
    // it there and hand out a damaged page.
    EXPECT_EQ(cache.SlotPage(0), -1);
    bool deleteJob = true;
    job->Finish(deleteJob);
}

TEST(ScreenReport, CapturedTextsAreJoinedByTabsOnALineAndCrLfBetweenLines) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->quiet = true;
    ASSERT_EQ(job->OpenDestination(false), 0);
    auto add = [&](int16_t top, int16_t left, const std::string& text) {
        PrintItemHeader item;
        item.kind = PrintItemText;
        item.top = top;
        item.left = left;
        FontSpec::Set(item.font, "Arial", 10, 0, 0, 0);
        item.dataLength = static_cast<int32_t>(text.size());
        job->AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
    };
    // Tops 0 and 30 make two lines of two texts each. The text at 400 lies below the clip's bottom
    // of 100 and must not show up in the captured string.
    add(0, 0, "Name");
    add(0, 200, "City");
    add(30, 0, "Ann");
    add(30, 200, "Oslo");
    add(400, 0, "outside");
    DrawingPort& port = job->MeasuringPort();
    std::string captured;
    PageDrawRequest request;
    request.clip = Rect::Make(0, 0, 400, 100);
    request.capture = &captured;
    // The page comes straight from the job, with no flush and no page cache in between. The
    // captured string has no line break after its last line.
    DrawPage(*job, job->Page(0), port, request);
    EXPECT_EQ(captured, "Name\tCity\r\nAnn\tOslo");
    bool deleteJob = true;
    job->Finish(deleteJob);
}

TEST(ScreenReport, GraphicsBeforeTheTextsAreDrawnAndTextsBelowTheClipLeftOut) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToScreen, error);
    job->quiet = true;
    ASSERT_EQ(job->OpenDestination(false), 0);
    auto add = [&](int16_t kind, int16_t top, int16_t left, int16_t width, int16_t height,
                   const std::string& text) {
        PrintItemHeader item;
        item.kind = kind;
        item.top = top;
        item.left = left;
        item.width = width;
        item.height = height;
        FontSpec::Set(item.font, "Arial", 10, 0, 0, 0);
        item.dataLength = static_cast<int32_t>(text.size());
        job->AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
    };
    add(PrintItemText, 10, 10, 0, 0, "inside");
    add(PrintItemText, 150, 10, 0, 0, "below");
    // The line runs from x 10 to 110 at y 40, so the pixel (50, 40) tested below lies on it. It is
    // added after the texts, which puts its drawing order to the test.
    add(22, 40, 10, 100, 0, ""); // a line across, drawn first
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateCompatibleBitmap(dc, 200, 200);
    platform::HGDIOBJ old = platform::SelectObject(dc, bitmap);
    // The bitmap starts out white, so a black pixel later can only come from the drawing.
    platform::PatBlt(dc, 0, 0, 200, 200, platform::WHITENESS);
    {
        // The port lives in a block of its own so that it is gone before the bitmap is taken out
        // of the context and both are deleted.
        DrawingPort port(dc);
        port.SetClipRectOnDc(dc, Rect::Make(0, 0, 200, 200));
        std::string captured;
        PageDrawRequest request;
        request.clip = Rect::Make(0, 0, 200, 100);
        request.capture = &captured;
        DrawPage(*job, job->Page(0), port, request);
        EXPECT_EQ(captured, "inside");
    }
    // The mask leaves the three colour bytes and drops the top byte, which carries no colour.
    EXPECT_EQ(platform::GetPixel(dc, 50, 40) & 0xFFFFFF, 0u);
    // The old bitmap goes back first, because a bitmap still selected into a device context must
    // not be deleted.
    platform::SelectObject(dc, old);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
    bool deleteJob = true;
    job->Finish(deleteJob);
}
