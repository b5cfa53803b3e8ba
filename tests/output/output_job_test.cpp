// The output job's page store as producers fill it: the order of each
// page's chain, the pages that items are continued on, stretched objects,
// the destinations' units and the job list's queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "output/output_job.h"

namespace {

// The defaults make a small item of section 2. The data length is left to Add, which knows the
// text.
PrintItemHeader Item(int16_t kind, int16_t top, int16_t left, int16_t index = 0, int16_t section = 2,
                     int16_t height = 10) {
    PrintItemHeader item;
    item.kind = kind;
    item.top = top;
    item.left = left;
    item.objectIndex = index;
    item.section = section;
    item.height = height;
    item.width = 20;
    return item;
}

// What the tests compare of a stored item. The links are left out because Chain checks them while
// it walks.
struct Seen {
    int16_t kind, section, top, left, height, index;
    std::string data;
    bool operator==(const Seen&) const = default;
};

// The chain of a page, front to back, with each item's links checked.
std::vector<Seen> Chain(const OutputJob& job, int32_t pageIndex) {
    // Follows the page's links from its first item and copies what it meets. The link checks are
    // EXPECTs, so a broken link is reported in the calling test and the walk still goes on to
    // return the items.
    std::vector<Seen> seen;
    const PageHeader& page = job.Page(pageIndex);
    if (page.IsEmpty())
        return seen;
    PrintItemWalk walk(page.block.Data(), page.fields.used, page.fields.first);
    PrintItemHeader item;
    int32_t offset = 0, previous = 0;
    while (walk.Next(item, offset)) {
        // Each item must point back to the one visited just before it. The first must hold 0,
        // which can stand for "none" because offset 0 is not used for an item.
        EXPECT_EQ(item.previous, previous);
        previous = offset;
        seen.push_back({item.kind, item.section, item.top, item.left, item.height, item.objectIndex,
                        std::string(reinterpret_cast<const char*>(walk.Data(offset)),
                                    static_cast<size_t>(item.dataLength))});
    }
    // The page's last offset must be where the walk ended, or the chain would differ when read
    // from the back.
    EXPECT_EQ(page.fields.last, previous);
    EXPECT_LE(page.fields.used, page.fields.capacity);
    return seen;
}

// The item is taken by value so that the data length can be set without changing the caller's
// copy. The result is that of AddPrintItem: 0 when the item was stored. The text goes in without a
// closing zero.
int32_t Add(OutputJob& job, PrintItemHeader item, const std::string& text = "") {
    item.dataLength = static_cast<int32_t>(text.size());
    return job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
}

// A printer-like job of pages 1000 high, margins 50 and 30, and its frame.
std::unique_ptr<OutputJob> PagedJob(int16_t footer = 0) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = -1;
    // The error starts at -1, so the check also shows that Init writes 0 on success.
    job->Init(OutputJobReport, OutputToPrinter, error);
    EXPECT_EQ(error, 0);
    job->pageWidth = 800;
    job->pageHeight = 1000;
    job->topMargin = 50;
    job->bottomMargin = 30;
    // Both pages get their frames at once, so an item continued on page 1 is placed there finally.
    // Items fit down to 1000 - 50 - 30 - footer: 920 without a footer, 900 with one of 20.
    job->OpenPageFrame(0, 100, footer);
    job->OpenPageFrame(1, 100, footer);
    return job;
}

} // namespace

TEST(OutputJob, EdgeCasesOfTheChainAndThePages) {
    struct Case {
        const char* what;
        std::vector<std::tuple<PrintItemHeader, std::string>> adds;
        std::vector<std::string> page0, page1; // data of the items in chain order
    };
    const std::vector<Case> cases = {
        {"equal top and left goes after, a smaller left before",
         {{Item(16, 200, 40), "a"}, {Item(16, 200, 40), "b"}, {Item(16, 200, 39), "c"}},
         {"c", "a", "b"},
         {}},
        {"a graphic object goes before the texts, after graphics of its index or lower",
         {{Item(16, 10, 0), "t1"},
          {Item(20, 0, 0, 5), "g5"},
          {Item(16, 5, 0), "t0"},
          {Item(18, 0, 0, 6), "g6"},
          {Item(-22, 0, 0, 2), "g2"},
          {Item(21, 0, 0, 5), "g5b"}},
         {"g2", "g5", "g5b", "g6", "t0", "t1"},
         {}},
        {"a page header item past the body stays whole on its page",
         {{Item(16, 850, 0, 0, 1, 200), "h"}},
         {"h"},
         {}},
        {"a body item past the body is continued on the next page",
         {{Item(16, 850, 0, 0, 2, 200), "b"}},
         {"b"},
         {"b"}},
        {"a data field is never continued", {{Item(0, 850, 0, 0, 2, 200), "d"}}, {"d"}, {}},
    };
    // A new job for each case keeps the pages apart. In the continued case the item ends at 850 +
    // 200 = 1050, past the 920 of a page without a footer, so its data is found on both pages; the
    // page header item and the data field have the same extent and stay on page 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = PagedJob();
        for (const auto& [item, text] : c.adds)
            EXPECT_EQ(Add(*job, item, text), 0);
        std::vector<std::string> page0, page1;
        for (const Seen& s : Chain(*job, 0))
            page0.push_back(s.data);
        for (const Seen& s : Chain(*job, 1))
            page1.push_back(s.data);
        EXPECT_EQ(page0, c.page0);
        EXPECT_EQ(page1, c.page1);
    }
}

// The job is set up by hand because PagedJob would open the frame of page 1 too, and the state
// before that frame is what is tested here.
TEST(OutputJob, ContinuationIsNegatedUntilItsFrameAndMovedBelowTheHeader) {
    auto job = std::make_unique<OutputJob>();
    int16_t error = 0;
    job->Init(OutputJobReport, OutputToPrinter, error);
    job->pageHeight = 1000;
    job->topMargin = 50;
    job->bottomMargin = 30;
    job->OpenPageFrame(0, 100, 20);
    // Usable height 1000 - 50 - 30 - 20 = 900: 850 + 200 runs 150 past it.
    Add(*job, Item(16, 850, 0, 0, 2, 200), "x");
    // Page 1 has no frame yet, so its header height is unknown. The top is 850 - 900 = -50,
    // counted from the end of page 0, and the negated section marks the item as still to be moved.
    std::vector<Seen> next = Chain(*job, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].section, -2);
    EXPECT_EQ(next[0].top, -50);
    // Opening the frame adds the header height, -50 + 100 = 50, and turns the section number
    // positive again.
    job->OpenPageFrame(1, 100, 20);
    next = Chain(*job, 1);
    EXPECT_EQ(next[0].section, 2);
    EXPECT_EQ(next[0].top, 50);
    // The body height leaves out the header as well, giving 800, while the limit that decides on
    // continuing, 900, includes it.
    EXPECT_EQ(job->Page(1).fields.bodyHeight, 1000 - 50 - 30 - 100 - 20);
}

TEST(OutputJob, RandomInsertionOrdersKeepTheChainSorted) {
    // The fixed seed gives the same items on every run of a build, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        auto job = PagedJob();
        // The model: graphics by index, then texts by top and left, equal
        // keys in the order added (a stable sort of the additions).
        struct Added {
            PrintItemHeader item;
            std::string text;
        };
        std::vector<Added> added;
        int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            int16_t kind = std::vector<int16_t>{0, 6, 16, 17, 22, -23}[random() % 6];
            // The keys are drawn from few values, 8 tops, 4 lefts and 5 indexes, so that ties are
            // frequent. The lowest item ends at 70 + 10 = 80, far above the page's limit, so
            // nothing is continued and page 0 holds the whole chain.
            PrintItemHeader item =
                Item(kind, static_cast<int16_t>(random() % 8 * 10), static_cast<int16_t>(random() % 4),
                     static_cast<int16_t>(random() % 5));
            // The varying length gives items of different sizes in the page's block. The number
            // added at the end makes the text unique, so two items with equal keys can still be
            // told apart.
            std::string text(random() % 40, static_cast<char>('a' + i % 26));
            text += std::to_string(i);
            ASSERT_EQ(Add(*job, item, text), 0);
            added.push_back({item, text});
        }
        // The sort has to be stable: an item with equal keys goes after those added earlier, and a
        // plain sort could swap them.
        std::stable_sort(added.begin(), added.end(), [](const Added& a, const Added& b) {
            bool ga = IsGraphicKind(a.item.kind), gb = IsGraphicKind(b.item.kind);
            if (ga != gb)
                return ga;
            if (ga)
                return a.item.objectIndex < b.item.objectIndex;
            return std::tie(a.item.top, a.item.left) < std::tie(b.item.top, b.item.left);
        });
        std::vector<std::string> expected, actual;
        for (const Added& a : added)
            expected.push_back(a.text);
        for (const Seen& s : Chain(*job, 0))
            actual.push_back(s.data);
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

TEST(OutputJob, StretchedObjectsCloseAcrossAPageEnd) {
    auto job = PagedJob(20);
    // An open box of section 3 from 700 on page 0; the section ends at 300
    // on page 1: 900 - 700 on the first page, 300 - 100 (below the header)
    // on the second.
    job->position = MakePosition(0, 700);
    // The start is kept because the position moves on to page 1 before the objects are closed.
    int32_t start = job->position;
    // Kind -18 is an open object, with height 0 until its end is known. Its top of 0 counts from
    // the job's position, so it is stored at 700.
    Add(*job, Item(-18, 0, 0, 1, 3, 0));
    Add(*job, Item(-18, 0, 0, 1, 4, 0)); // another section: left open
    job->position = MakePosition(1, 300);
    job->CloseStretchItems(start, start, 3);
    std::vector<Seen> first = Chain(*job, 0);
    ASSERT_EQ(first.size(), 2u);
    // Closing turns the kind positive and sets the height over both pages: 200 + 200 = 400.
    EXPECT_EQ(first[0].kind, 18);
    EXPECT_EQ(first[0].height, 900 - 700 + 300 - 100);
    EXPECT_EQ(first[1].kind, -18);
    std::vector<Seen> second = Chain(*job, 1);
    ASSERT_EQ(second.size(), 1u);
    // What runs past 900 continues below page 1's header.
    EXPECT_EQ(second[0].top, 700 - 900 + 100);
    EXPECT_EQ(second[0].section, 3);
    // The continued item keeps the whole height and begins above the page, at -100, so that it
    // ends at -100 + 400 = 300, where the section ends.
    EXPECT_EQ(second[0].height, 400);
}

TEST(OutputJob, UnitsOfEachDestination) {
    struct Case {
        int32_t type;
        int32_t dpi;
        int32_t thousandths, horizontal, vertical, points, pointsVertical;
    };
    const Case cases[] = {
        // 600 dpi printer: 1.5 inch is 900 pixels, 12 points 100.
        {OutputToPrinter, 600, 1500, 900, 900, 12, 100},
        // 96 dpi screen: 1 inch 96, 10 points (960 + 36) / 72 = 13.
        {OutputToScreen, 96, 1000, 96, 96, 10, 13},
        // characters: 10 per inch across, 6 lines per inch down; 0.25 inch
        // rounds to 3 characters and 2 lines, 72 points one inch.
        {OutputToFile, 0, 250, 3, 2, 72, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OutputJob job;
        int16_t error = 0;
        job.Init(OutputJobReport, c.type, error);
        // The file case leaves the resolution at 0, so a character destination has to convert
        // without it. The screen's resolution is set apart from the job's own.
        job.dpiX = job.dpiY = c.dpi;
        job.screenDpiX = job.screenDpiY = c.type == OutputToScreen ? c.dpi : 96;
        EXPECT_EQ(job.ThousandthsToHorizontal(c.thousandths), c.horizontal);
        EXPECT_EQ(job.ThousandthsToVertical(c.thousandths), c.vertical);
        EXPECT_EQ(job.PointsToVertical(c.points), c.pointsVertical);
        // Zero points must stay zero; the rounding may not turn them into a line.
        EXPECT_EQ(job.PointsToVertical(0), 0);
    }
}

TEST(OutputJob, CharacterDestinationsAndRefusals) {
    {
        OutputJob job;
        int16_t error = 0;
        job.Init(OutputJobReport, OutputToFile, error);
        // The settings are packed: the page length in the low bits, the form feed at bit 10 and
        // the line width from bit 16. The body is then 66 - 3 - 3 = 60 lines.
        job.destinationSettings = 66 | 1u << 10 | 80u << 16;
        job.topMargin = 3;
        job.bottomMargin = 3;
        EXPECT_EQ(job.OpenDestination(false), 0);
        EXPECT_EQ(job.pageLength, 66);
        EXPECT_TRUE(job.formFeed);
        EXPECT_EQ(job.lineWidth, 80);
        EXPECT_FALSE(job.continuous);
        EXPECT_EQ(job.bodyHeight, 60);
        EXPECT_EQ(CurrentOutputJob(), &job);
        EXPECT_EQ(CurrentOutputType(), OutputToFile);
    }
    // The job went out of scope above, and its end must also clear it as the current job.
    EXPECT_FALSE(IsOutputInProgress());
    {
        OutputJob job;
        int16_t error = 0;
        // No settings are given here, and the job becomes continuous with the default width. The
        // top margin of 4 turns into the starting position and is itself set to 0.
        job.Init(OutputJobReport, OutputToPort, error);
        job.topMargin = 4;
        EXPECT_EQ(job.OpenDestination(false), 0);
        EXPECT_TRUE(job.continuous);
        EXPECT_EQ(job.lineWidth, DefaultLineWidth);
        EXPECT_EQ(job.bodyHeight, ContinuousBodyHeight);
        EXPECT_EQ(job.topMargin, 0);
        EXPECT_EQ(job.position, 4);
        EXPECT_EQ(job.bodyWidth, 301);
    }
    for (int32_t type : {8, 9}) {
        OutputJob job;
        int16_t error = 0;
        job.Init(OutputJobReport, type, error);
        // A refused destination returns 1 and must not leave its job behind as the current one.
        EXPECT_EQ(job.OpenDestination(false), 1);
        EXPECT_FALSE(IsOutputInProgress());
    }
    auto job = PagedJob();
    // Page 40 is past the last page that takes items, and the refusal is reported as 40. Page 39
    // still works, and the top of 0 is stored as 5 because it counts from the position.
    job->position = MakePosition(40, 5);
    EXPECT_EQ(Add(*job, Item(16, 0, 0), "x"), 40);
    job->position = MakePosition(39, 5);
    EXPECT_EQ(Add(*job, Item(16, 0, 0), "x"), 0);
    EXPECT_EQ(Chain(*job, 39).at(0).top, 5);
}

TEST(OutputJob, ListAndQueries) {
    // With no current job both queries answer true, so this test needs the earlier ones to have
    // left none behind.
    EXPECT_TRUE(IsCurrentOutputStopped());
    EXPECT_TRUE(IsCurrentOutputComplete());
    // The jobs are made with new and not deleted here, because the stop functions below delete
    // them. An owning pointer would free them a second time.
    auto* a = new OutputJob;
    auto* b = new OutputJob;
    int16_t error = 0;
    a->Init(OutputJobReport, OutputToPrinter, error);
    b->Init(OutputJobListing, OutputToPrinter, error);
    a->classLibrary = b->classLibrary = 4;
    a->classItem = b->classItem = 9;
    EXPECT_EQ(NewestOutputJob(), b);
    EXPECT_EQ(b->Older(), a);
    SetCurrentOutputJob(a);
    a->pageNumber = 3;
    SetCurrentOutputRecordCount(12);
    EXPECT_EQ(CurrentOutputRecordCount(), 12);
    // Reports of the class go; the listing stays.
    StopJobsOfClass(4, 9, false, true, nullptr);
    EXPECT_EQ(NewestOutputJob(), b);
    EXPECT_EQ(b->Older(), nullptr);
    // The job removed was the current one. The remaining job does not take its place, so it has to
    // be made current by hand.
    EXPECT_FALSE(IsOutputInProgress());
    SetCurrentOutputJob(b);
    b->pageNumber = 5;
    b->recordCount = 40;
    StopCurrentOutput(false); // a printer job is always deleted
    EXPECT_EQ(NewestOutputJob(), nullptr);
    // The job is gone, yet its last page number and record count can still be asked for.
    EXPECT_EQ(CurrentOutputPageNumber(), 5);
    EXPECT_EQ(CurrentOutputRecordCount(), 40);
    SetCurrentOutputRecordCount(1); // no job: nothing
    EXPECT_EQ(CurrentOutputRecordCount(), 40);
}

TEST(OutputJob, HandingOnPagesMovesTheRestUpAndTheNextPageStartsClean) {
    // A screen job that keeps no page files and asks nothing: handing on a
    // page only lets it go.
    auto job = std::make_unique<OutputJob>();
    int16_t error = -1;
    job->Init(OutputJobReport, OutputToScreen, error);
    ASSERT_EQ(error, 0);
    job->quiet = true;
    job->pageHeight = 1000;
    // Items on pages 0, 1 and 3; page 2 holds only its frame.
    for (int32_t page : {0, 1, 3}) {
        job->position = MakePosition(page, 0);
        ASSERT_EQ(Add(*job, Item(16, 10, 5), "page" + std::to_string(page)), 0);
    }
    // A frame alone does not make a page non-empty, so page 2 tests that the frame is moved even
    // without items.
    job->OpenPageFrame(2, 100, 20);
    // Output has reached page 2: pages 0 and 1 go.
    job->position = MakePosition(2, 7);
    job->FlushPages();
    // Two pages went, so page 2 becomes page 0 and page 3 becomes page 1. The position moves with
    // them and keeps its place of 7 on the page.
    EXPECT_EQ(job->position, MakePosition(0, 7));
    EXPECT_TRUE(job->Page(0).IsEmpty());
    EXPECT_EQ(job->Page(0).fields.headerHeight, 100) << "the frame moved up with its page";
    EXPECT_EQ(job->Page(0).fields.footerHeight, 20);
    std::vector<Seen> moved = Chain(*job, 1);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].data, "page3");
    // The pages freed at the end must lose their frame fields as well as their items, or a later
    // page would start with an old header height.
    for (int32_t n = 2; n < PageStoreCount; ++n)
        EXPECT_TRUE(job->Page(n).IsEmpty() && job->Page(n).fields == PageHeaderFields{}) << n;
    // The page begun next holds its own item alone.
    ASSERT_EQ(Add(*job, Item(16, 3, 1), "next"), 0);
    std::vector<Seen> next = Chain(*job, 0);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].data, "next");
    // The 4 is the length of "next": the block is sized for this item and the slack, not taken
    // over from an earlier page.
    EXPECT_EQ(job->Page(0).fields.capacity, 4 + PageBlockSlack);
    EXPECT_EQ(job->Page(0).block.Data()[0], 0) << "offset 0 is never used";
}
