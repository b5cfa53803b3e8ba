// Report sections and pages: the section table built from the markers,
// page headers and footers at page breaks, sections that need room, lines
// skipped by their field, position markers, missing subtotal sections.
#include <gtest/gtest.h>

#include "output/report_fields.h"
#include "tests/output/report_fixture.h"

using namespace report_test;

namespace {

// Each test builds a small layout in the fixture: a marker opens a section, the labels and fields
// on the next lines fill it, and an end-of-layout marker closes the whole. Run then prints the
// given number of records, calling back with the record number so that the test can set the hash
// fields the layout shows. The returned text is checked against expected lines ending in CR LF.
// The first argument of Run is the page length in lines; the tests that pass 0 expect no padding.
class ReportSections : public ReportTest {};

constexpr uint32_t Pages20 = 20;

} // namespace

TEST_F(ReportSections, RecordsPrintOneLineEach) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    Marker(2, SectionEndOfLayout);
    std::string text = Run(0, 3, [&](int n) { SetHash(S1, "row" + std::to_string(n)); });
    EXPECT_EQ(text, "row0\r\nrow1\r\nrow2\r\n");
}

namespace {

// Pages of n lines without form feeds.
constexpr uint32_t PageOf(uint32_t lines) {
    return lines;
}

std::string Repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += line + "\r\n";
    return out;
}

} // namespace

TEST_F(ReportSections, AMissingSubtotalSectionPrintsWithTheLayoutOfTheNextOuterOne) {
    // Sort levels count from 1, the outermost first. The only subtotal section in this layout
    // belongs to level 1, so level 2 has to borrow it.
    m_settings.sortCount = 2;
    m_settings.sortFields[1].reference.CopyFrom(Hash(S1));
    m_settings.sortFields[1].subtotal = 1;
    m_settings.sortFields[2].reference.CopyFrom(Hash(S2));
    m_settings.sortFields[2].subtotal = 1;
    Marker(0, SectionRecord);
    Field(1, 0, 10, S3);
    Field(1, 10, 1, 1, {ReportOptionTotalled});
    Marker(2, SectionLastSubtotal);
    Label(3, 0, "sub");
    Field(3, 5, 5, 1);
    Marker(4, SectionTotals);
    Label(5, 0, "total");
    Field(5, 6, 5, 1);
    Marker(6, SectionEndOfLayout);
    const char* rows[][3] = {{"A", "x", "r1"}, {"A", "y", "r2"}, {"B", "y", "r3"}};
    std::string text = Run(0, 3, [&](int n) {
        SetHash(S1, rows[n][0]);
        SetHash(S2, rows[n][1]);
        SetHash(S3, rows[n][2]);
        // The totalled field is 1 in each record, so a subtotal shows how many records it covers:
        // 2 for group A, 3 for the report.
        SetHash(1, 1.0);
    });
    // Level 2 alone changes after r1 (section 10, a copy of 11, prints);
    // level 1 changes after r2 (10, then 11).
    // The records print their amount too.
    EXPECT_EQ(Printed(text),
              (std::vector<std::string>{"r1        1", "sub  1", "r2        1", "sub  1", "sub  2",
                                        "r3        1", "sub  1", "sub  1", "total 3"}));
}

TEST_F(ReportSections, ThePageFooterSkipsTheFirstPageUnlessAsked) {
    for (bool onFirst : {false, true}) {
        SCOPED_TRACE(onFirst);
        // Both passes build into the same object list; without this the markers of the first pass
        // would stay in the layout.
        m_it->DeleteAllObjects();
        Marker(0, SectionRecord);
        Field(1, 0, 10, S1);
        if (onFirst) {
            Marker(2, SectionPageFooter, 0, 0, 0, 0, {36});
        } else {
            Marker(2, SectionPageFooter);
        }
        Label(3, 0, "foot");
        Marker(4, SectionEndOfLayout);
        // Twelve records at five a page leave two for page three: 2 records, 3 blank lines and the
        // footer make its 6 lines.
        std::string text = Run(PageOf(6), 12, [&](int n) { SetHash(S1, "r" + std::to_string(n)); });
        // Five records fit above the footer line of a page of six.
        std::string page1 = "r0\r\nr1\r\nr2\r\nr3\r\nr4\r\n" + std::string(onFirst ? "foot\r\n" : "\r\n");
        std::string page2 = "r5\r\nr6\r\nr7\r\nr8\r\nr9\r\nfoot\r\n";
        // The end prints the footer of the last page.
        std::string page3 = "r10\r\nr11\r\n" + Repeat("", 3) + "foot\r\n";
        EXPECT_EQ(text, page1 + page2 + page3);
    }
}

TEST_F(ReportSections, ASectionThatNeedsMoreRoomThanIsLeftStartsANewPage) {
    // Five records leave 15 of the 20 lines, enough for the 12 the totals ask for, so these print
    // at index 5. Nine leave only 11, so the totals move to index 20, the first line of page two.
    for (int records : {5, 9}) {
        SCOPED_TRACE(records);
        m_it->DeleteAllObjects();
        Marker(0, SectionRecord);
        Field(1, 0, 10, S1);
        // 2000 thousandths: 12 lines at 6 lines an inch.
        Marker(2, SectionTotals, BreakWhenNoRoom, 0, 2000, 0);
        Label(3, 0, "total");
        Marker(4, SectionEndOfLayout);
        std::string text = Run(PageOf(20), records, [&](int n) { SetHash(S1, "r" + std::to_string(n)); });
        std::vector<std::string> lines = Lines(text);
        // The last page is padded to its full length too, hence 20 or 40 lines.
        ASSERT_EQ(lines.size(), records == 5 ? 20u : 40u);
        EXPECT_EQ(lines[records == 5 ? 5 : 20], "total");
        if (records == 9) {
            EXPECT_EQ(lines[9], "");
        }
    }
}

TEST_F(ReportSections, APositionMarkerPlacesTheLinesAfterIt) {
    Marker(0, SectionRecord);
    Field(1, 0, 10, S1);
    // Below the current position by 1000 thousandths: six lines.
    Marker(2, SectionPositionMarker, 0, PositionBelowCurrent, 0, 1000);
    Field(3, 0, 10, S2);
    Marker(4, SectionEndOfLayout);
    std::string text = Run(0, 2, [&](int n) {
        SetHash(S1, "a" + std::to_string(n));
        SetHash(S2, "b" + std::to_string(n));
    });
    EXPECT_EQ(text, "a0\r\n" + Repeat("", 6) + "b0\r\na1\r\n" + Repeat("", 6) + "b1\r\n");
}

TEST_F(ReportSections, ALineWhoseFieldIsEmptyIsSkippedOrEndsTheSection) {
    for (bool rest : {false, true}) {
        SCOPED_TRACE(rest);
        m_it->DeleteAllObjects();
        Marker(0, SectionRecord);
        if (rest)
            Field(1, 0, 10, S1, {ReportOptionSkipEmpty, ReportOptionSkipRest});
        else
            Field(1, 0, 10, S1, {ReportOptionSkipEmpty});
        Field(2, 0, 10, S2);
        Marker(3, SectionEndOfLayout);
        // The middle record alone has S1 empty. With SkipEmpty its z still prints; with SkipRest
        // added z is dropped as well, but the next record prints v and w as usual.
        const char* rows[][2] = {{"x", "y"}, {"", "z"}, {"v", "w"}};
        std::string text = Run(0, 3, [&](int n) {
            SetHash(S1, rows[n][0]);
            SetHash(S2, rows[n][1]);
        });
        EXPECT_EQ(text, rest ? "x\r\ny\r\nv\r\nw\r\n" : "x\r\ny\r\nz\r\nv\r\nw\r\n");
    }
}

TEST_F(ReportSections, NoPageBreakFollowsThePageHeaderAndItIsNeverSplit) {
    Marker(0, SectionPageHeader);
    Label(1, 0, "head one");
    Label(2, 0, "head two");
    Marker(3, SectionRecord, BreakAlways);
    Field(4, 0, 10, S1);
    Marker(5, SectionEndOfLayout);
    std::string text = Run(PageOf(4), 3, [&](int n) { SetHash(S1, "r" + std::to_string(n)); });
    // Two header lines, one record and a blank line fill a page of four. A break taken between the
    // header and the first record would put a page without a record in front.
    std::string page = "head one\r\nhead two\r\nr%\r\n\r\n";
    std::string expected;
    for (int n = 0; n < 3; ++n) {
        std::string one = page;
        one.replace(one.find('%'), 1, std::to_string(n));
        expected += one;
    }
    EXPECT_EQ(text, expected);
}

TEST_F(ReportSections, MultiColumnRecordsFillARowBeforeTheNext) {
    // A column of 1000 thousandths takes 10 characters, so r1 starts at character 10. Seven
    // records make rows of 3, 3 and 1, and the totals begin a new line after the unfinished row.
    m_settings.multiColumn = 1;
    m_settings.columnCount = 3;
    m_settings.columnWidth = 1000;
    Marker(0, SectionRecord);
    Field(1, 0, 8, S1, {ReportOptionEllipsis});
    Marker(2, SectionTotals);
    Label(3, 0, "end");
    Marker(4, SectionEndOfLayout);
    std::string text = Run(0, 7, [&](int n) { SetHash(S1, "r" + std::to_string(n)); });
    EXPECT_EQ(text, "r0        r1        r2\r\nr3        r4        r5\r\nr6\r\nend\r\n");
}
