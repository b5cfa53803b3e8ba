// The repeating-row field built from a window class made in a real library:
// its children placed in their bands (or deleted), its rules made relative
// to their bands, its band Rects, the cell each object is clipped to, and
// the scroll steps and range of list and pane mode. The layouts are written
// by hand from the offset table of the field's object text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/scoped_value.h"
#include "fields/combo_control.h"
#include "fields/popup_controls.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/fields/repeating_row_fixture.h"

namespace {

using repeating_row_test::AsText;
using repeating_row_test::BothBands;
using repeating_row_test::Layout;
using repeating_row_test::LayoutBytes;
using repeating_row_test::SampleLayout;
using repeating_row_test::Show;

class RepeatingRowLayoutTest : public repeating_row_test::RowsClassTest {};

TEST_F(RepeatingRowLayoutTest, ChildrenLieInTheirBandsAndTheRulesAreMadeBandRelative) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->m_kindCode, ObjectKindRepeatingRows);
    EXPECT_EQ(rows->OwnObjectNumber(), 1);
    // The band ends mark the last pixel of their band.
    EXPECT_EQ(rows->TitleEnd(), 19);
    EXPECT_EQ(rows->HeadingEnd(), 39);
    EXPECT_EQ(rows->RowEnd(), 61);
    EXPECT_EQ(rows->RowHeight(), 22);
    EXPECT_EQ(rows->TitlePen().width, 1);
    EXPECT_EQ(rows->HeadingPen().width, 2);
    EXPECT_EQ(rows->RowPen().width, 3);

    // The title child, the heading child, then the row children in class
    // order, each moved up into its band; the one below the rows and the
    // other container's are not children.
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 5u);
    const struct {
        int32_t band;
        int16_t left, top;
    } placed[] = {{RowBandTitle, 6, 3},
                  {RowBandHeading, 6, 4},
                  {RowBandRows, 6, 4},
                  {RowBandRows, 91, 4},
                  {RowBandRows, 171, 4}};
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->m_parent, rows) << i;
        EXPECT_EQ(children[i]->m_rowFlags, placed[i].band) << i;
        EXPECT_EQ(children[i]->m_requestedRect.left, placed[i].left) << i;
        EXPECT_EQ(children[i]->m_requestedRect.top, placed[i].top) << i;
    }

    // Column rules sorted by position; style 1 adds the heading band.
    const std::vector<RuleLine>& columns = rows->ColumnRules();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].position, 80);
    EXPECT_EQ(columns[0].number, 2);
    EXPECT_EQ(columns[0].bandMask, RowBandRows);
    EXPECT_EQ(columns[0].pen.width, 2);
    EXPECT_EQ(columns[1].position, 160);
    EXPECT_EQ(columns[1].bandMask, RowBandRows | RowBandHeading);
    EXPECT_EQ(columns[1].pen.width, 3);
    // Row rules stored with absolute y come out relative to their band.
    const std::vector<RuleLine>& rules = rows->RowRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].bandMask, RowBandTitle);
    EXPECT_EQ(rules[0].position, 10 - 1);
    EXPECT_EQ(rules[1].bandMask, RowBandHeading);
    EXPECT_EQ(rules[1].position, 30 - 20 - 1);
    EXPECT_EQ(rules[2].bandMask, RowBandRows);
    EXPECT_EQ(rules[2].position, 50 - 40 - 1);

    // The background texts of the field, each in its band.
    const std::vector<BackgroundEntry>& background = rows->BackgroundEntries();
    ASSERT_EQ(background.size(), 3u);
    EXPECT_EQ(background[0].bandMask, RowBandHeading);
    EXPECT_EQ(background[0].rect.top, 25 - 21);
    EXPECT_EQ(background[1].bandMask, RowBandRows);
    EXPECT_EQ(background[1].rect.top, 45 - 41);
    EXPECT_EQ(background[2].bandMask, RowBandBelow);
    EXPECT_EQ(background[2].rect.top, 81 - 63);
    // Texts are kept among the fields of a window class.
    EXPECT_EQ(background[0].objectIndex, 9);
    EXPECT_EQ(background[2].objectIndex, 11);
    // The horizontal extent reaches the right edge of the children.
    EXPECT_EQ(rows->HorizontalExtent(), 251);
}

TEST_F(RepeatingRowLayoutTest, TheOptionsDecideWhichChildrenStay) {
    struct Case {
        const char* name;
        int32_t flags, options;
        std::vector<int32_t> bands; // of the children, in order
        bool cellEntry, frozen, appendLine;
    };
    const Case cases[] = {
        {"rows only: the title and heading children are deleted", 0, 0, {4, 4, 4}, false, false, false},
        {"title band", 0, RowOptionTitleBand, {1, 4, 4, 4}, false, false, false},
        {"heading band", 0, RowOptionHeadingBand, {2, 4, 4, 4}, false, false, false},
        {"cell entry, frozen column, append line",
         RowFlagCellEntry | RowFlagFrozenFirstColumn | RowFlagAppendLine,
         BothBands,
         {1, 2, 4, 4, 4},
         true,
         true,
         true},
        // In pane mode the child below the row band stays in the row band;
        // cell entry is on and there is no line to append.
        {"pane", RowFlagAppendLine, BothBands | RowOptionPane, {1, 2, 4, 4, 4, 4}, true, false, false},
    };
    for (const Case& c : cases) {
        builder->Iterator().DeleteAllObjects();
        RepeatingRowField* rows = Build(MakeClass(c.flags, c.options, LayoutBytes(SampleLayout())));
        ASSERT_NE(rows, nullptr) << c.name;
        std::vector<int32_t> bands;
        for (VisualObject* child : Children(*rows))
            bands.push_back(child->m_rowFlags & RowBandMaskBits);
        EXPECT_EQ(bands, c.bands) << c.name;
        EXPECT_EQ(rows->HasCellEntry(), c.cellEntry) << c.name;
        EXPECT_EQ(rows->HasFrozenFirstColumn(), c.frozen) << c.name;
        EXPECT_EQ(rows->HasAppendLine(), c.appendLine) << c.name;
        EXPECT_EQ(rows->IsPane(), (c.options & RowOptionPane) != 0) << c.name;
        delete rows;
    }
}

TEST_F(RepeatingRowLayoutTest, ATextThatRunsPastItsEndGivesNoRulesAndBandEndsOfMinusOne) {
    std::vector<uint8_t> whole = LayoutBytes(SampleLayout());
    // Cut inside the title length, the header, the column rules and the
    // row rules.
    for (size_t length : {size_t{2}, size_t{20}, size_t{50}, whole.size() - 1}) {
        builder->Iterator().DeleteAllObjects();
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        RepeatingRowField* rows = Build(MakeClass(0, BothBands, cut));
        ASSERT_NE(rows, nullptr) << length;
        EXPECT_TRUE(rows->ColumnRules().empty()) << length;
        EXPECT_TRUE(rows->RowRules().empty()) << length;
        EXPECT_EQ(rows->TitleEnd(), -1) << length;
        EXPECT_EQ(rows->HeadingEnd(), -1) << length;
        EXPECT_EQ(rows->RowEnd(), -1) << length;
        EXPECT_EQ(rows->RowHeight(), DefaultRowHeight) << length;
        delete rows;
    }
}

TEST_F(RepeatingRowLayoutTest, CellsAreBoundedByTheRulesOfTheirBand) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    // Rules: columns 0 at 80 (2 pixels, rows), 1 at 160 (3 pixels, rows and
    // heading); rows 0 title at 9, 1 heading at 9, 2 rows at 9 (1 pixel).
    struct Case {
        const char* name;
        int32_t band;
        Rect rect;
        int16_t row, column; // the indexes expected
        Rect cell;
    };
    const Case cases[] = {
        // Above the row rule, left of the first column rule: the bottom is
        // the rule less half its pen, the right edge the first rule less
        // half of 2; no rule on the left: one pixel out.
        {"first column, first row", RowBandRows, Rect::Make(5, 2, 60, 8), 2, 0, Rect::Make(4, 2, 79, 9)},
        // Below the row rule: its position + 1; the row's bottom is the row
        // height less 1; between the rules: 80 + 1 + (2 - 1) / 2 to
        // 160 - 3 / 2.
        {"second column, second row", RowBandRows, Rect::Make(90, 12, 150, 20), 3, 1,
         Rect::Make(81, 10, 159, 21)},
        // Past the last column rule: 160 + 1 + (3 - 1) / 2, and one pixel
        // beyond the object on the right.
        {"third column", RowBandRows, Rect::Make(170, 0, 250, 8), 2, 2, Rect::Make(162, 0, 251, 9)},
        // The heading band has only the second column rule: no left rule,
        // but the right edge is the rule at the index whatever its band.
        {"heading band", RowBandHeading, Rect::Make(5, 0, 60, 8), 1, 1, Rect::Make(4, 0, 159, 9)},
        // The title band has no columns.
        {"title band", RowBandTitle, Rect::Make(5, 10, 60, 14), -1, -1, Rect::Make(4, 10, 61, 14)},
    };
    for (const Case& c : cases) {
        int16_t row = 0, column = 0;
        rows->RuleIndexesAt(c.band, c.rect.left, c.rect.top, row, column);
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
        Rect cell = rows->CellRect(c.band, row, column, c.rect, false);
        EXPECT_TRUE(cell.Equals(c.cell)) << c.name << ": " << Show(cell);
    }
    // Normalising orders the corners and gives at least one pixel.
    Rect cell = rows->CellRect(RowBandTitle, -1, -1, Rect::Make(60, 14, 5, 14), true);
    EXPECT_TRUE(cell.Equals(Rect::Make(4, 14, 61, 15))) << Show(cell);
}

TEST_F(RepeatingRowLayoutTest, AFrozenFirstColumnClipsTheScrolledCellsAndAnEmptyCellLiesFarOutside) {
    RepeatingRowField* rows =
        Build(MakeClass(RowFlagFrozenFirstColumn, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->ColumnRules()[0].bandMask, RowBandRows | RowBandFrozen);
    struct Case {
        int32_t horizontal;
        Rect second, third; // cells of the second and third columns
    };
    const Case cases[] = {
        {0, Rect::Make(81, 10, 159, 21), Rect::Make(162, 10, 251, 21)},
        // Scrolled by 30: the second column starts right of the frozen
        // rule, 80 + 30 + 1 (plus half of its 2-pixel pen less 1).
        {30, Rect::Make(111, 10, 159, 21), Rect::Make(162, 10, 251, 21)},
        // Scrolled by 100: nothing of the second column is left.
        {100, Rect::Make(EmptyCellLeft, 10, EmptyCellRight, 21), Rect::Make(182, 10, 251, 21)},
    };
    for (const Case& c : cases) {
        rows->SetHorizontalPosition(c.horizontal);
        Rect second = rows->CellRect(RowBandRows, 3, 1, Rect::Make(90, 12, 150, 20), false);
        Rect third = rows->CellRect(RowBandRows, 3, 2, Rect::Make(170, 12, 250, 20), false);
        EXPECT_TRUE(second.Equals(c.second)) << c.horizontal << ": " << Show(second);
        EXPECT_TRUE(third.Equals(c.third)) << c.horizontal << ": " << Show(third);
    }
    rows->SetHorizontalPosition(0);
    // After realising, the children of the first column carry the frozen
    // bit and every child its cell.
    rows->Realise();
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[2]->m_rowFlags, RowBandRows | RowBandFrozen);
    EXPECT_EQ(children[3]->m_rowFlags, RowBandRows);
    EXPECT_TRUE(children[3]->m_bandRect.Equals(Rect::Make(81, 4, 159, 9))) << Show(children[3]->m_bandRect);
}

TEST_F(RepeatingRowLayoutTest, BandRectsFollowTheSeparatorPens) {
    struct Case {
        uint32_t titlePen, headingPen; // line styles: pens of style + 1 pixels
        int32_t options;
        Rect title, heading, rowsRect;
    };
    // The field's Rect is 11, 11, 311, 211 with a 1-pixel frame; band ends
    // 19 and 39 as decreased.
    const Case cases[] = {
        // Title: 11 + 1 - 1 to 11 + 1 + 19 + 1 - 1 / 2; heading: from
        // 11 + 1 + 19 + (1 - 1) / 2 to 11 + 1 + 39 + 1 - 1 / 2; rows from
        // the heading's bottom + pen - 1 - 1 to the bottom + 1 - 1 + 1.
        {0, 0, BothBands, Rect::Make(12, 11, 310, 32), Rect::Make(12, 31, 310, 52),
         Rect::Make(12, 51, 310, 211)},
        {1, 2, BothBands, Rect::Make(12, 11, 310, 31), Rect::Make(12, 31, 310, 51),
         Rect::Make(12, 52, 310, 211)},
        {2, 1, BothBands, Rect::Make(12, 11, 310, 31), Rect::Make(12, 32, 310, 51),
         Rect::Make(12, 51, 310, 211)},
        // Without the title band the heading starts at the top, its bottom
        // moved up by the title end.
        {0, 2, RowOptionHeadingBand, Rect::Make(12, 11, 310, 32), Rect::Make(12, 11, 310, 32),
         Rect::Make(12, 33, 310, 211)},
        // Without bands the rows start at the top inset less 1.
        {0, 0, 0, Rect::Make(12, 11, 310, 32), Rect::Make(12, 11, 310, 33), Rect::Make(12, 11, 310, 211)},
    };
    for (const Case& c : cases) {
        builder->Iterator().DeleteAllObjects();
        Layout layout = SampleLayout();
        layout.pens[0] = c.titlePen;
        layout.pens[1] = c.headingPen;
        RepeatingRowField* rows = Build(MakeClass(0, c.options, LayoutBytes(layout)));
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->m_port.m_pen.width, 1);
        rows->m_verticalScrollBar = 0;
        rows->m_horizontalScrollBar = 0;
        rows->ComputeBandRects();
        std::string name =
            std::to_string(c.titlePen) + "/" + std::to_string(c.headingPen) + "/" + std::to_string(c.options);
        EXPECT_TRUE(rows->TitleRect().Equals(c.title)) << name << ": " << Show(rows->TitleRect());
        EXPECT_TRUE(rows->HeadingRect().Equals(c.heading)) << name << ": " << Show(rows->HeadingRect());
        EXPECT_TRUE(rows->RowsRect().Equals(c.rowsRect)) << name << ": " << Show(rows->RowsRect());
        // A vertical bar takes its width less 1 from the heading, and from
        // the rows one pixel more in the 3-D look; a horizontal bar its
        // height from the bottom of the rows.
        rows->m_verticalScrollBar = 1;
        rows->m_horizontalScrollBar = 1;
        rows->ComputeBandRects();
        const int16_t bar = static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL));
        const int16_t extra = ThreeDLook() ? 1 : 0;
        EXPECT_EQ(rows->HeadingRect().right, 310 - (bar - 1)) << name;
        EXPECT_EQ(rows->RowsRect().right, 310 - (bar - 1) - extra) << name;
        EXPECT_EQ(rows->RowsRect().bottom,
                  211 - (platform::GetSystemMetrics(platform::SM_CYHSCROLL) - 1) - extra)
            << name;
        delete rows;
    }
}

TEST_F(RepeatingRowLayoutTest, RealisedTheFieldShowsItsBandsThroughViewsOfRowMasks) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    rows->Realise();
    // List mode: a step of a pixel and a row, pages of 8 pixels and a line;
    // the vertical range counts lines.
    int16_t hStep = 0, vStep = 0, hPage = 0, vPage = 0;
    rows->GetScrollSteps(hStep, vStep, hPage, vPage);
    EXPECT_EQ(hStep, 1);
    EXPECT_EQ(vStep, 22);
    EXPECT_EQ(hPage, 8);
    EXPECT_EQ(vPage, 1);
    int32_t minimum = 0, maximum = 0;
    rows->GetScrollRange(true, minimum, maximum);
    EXPECT_EQ(minimum, 1);
    // At least 100 pixels past the last column rule, and past every cell.
    rows->GetScrollRange(false, minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 260);
    std::vector<std::pair<int32_t, Rect>> views;
    for (ScrollView* view = rows->FirstScrollView(); view != nullptr; view = rows->NextScrollView(view))
        views.emplace_back(view->m_rowMask, view->m_rect);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].first, RowBandRows);
    EXPECT_TRUE(views[0].second.Equals(rows->RowsRect()))
        << Show(views[0].second) << " " << Show(rows->RowsRect());
    EXPECT_EQ(views[1].first, RowBandHeading);
    EXPECT_TRUE(views[1].second.Equals(rows->HeadingRect())) << Show(views[1].second);
    EXPECT_EQ(views[2].first, RowBandTitle);
    EXPECT_TRUE(views[2].second.Equals(rows->TitleRect())) << Show(views[2].second);
    EXPECT_EQ(rows->LineCount(), 0);
}

TEST_F(RepeatingRowLayoutTest, APaneScrollsByPixelsPastItsFarthestObjectAndRules) {
    RepeatingRowField* rows = Build(MakeClass(0, RowOptionPane, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    rows->Realise();
    int16_t hStep = 0, vStep = 0, hPage = 0, vPage = 0;
    rows->GetScrollSteps(hStep, vStep, hPage, vPage);
    EXPECT_EQ(vStep, 1);
    EXPECT_EQ(vPage, 8);
    int32_t minimum = 0, maximum = 0;
    rows->GetScrollRange(true, minimum, maximum);
    EXPECT_EQ(minimum, 0);
    // The child below the row band stays (its cell ends at 46 + 1, moved up
    // by the heading end + 1), but the last row rule + 100 reaches farther.
    EXPECT_EQ(maximum, 9 + RuleExtentMargin);
    rows->GetScrollRange(false, minimum, maximum);
    EXPECT_EQ(maximum, 260);
    EXPECT_EQ(rows->LineCount(), 0);
}

} // namespace

namespace {

TEST_F(RepeatingRowLayoutTest, TheHeadingScrollsSidewaysWithTheRowsAndTheTitleStays) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    rows->m_horizontalScrollBar = 1;
    rows->m_verticalScrollBar = 1;
    // Narrower than its 260 pixels of columns.
    rows->SetRect(Rect::Make(11, 11, 161, 211));
    rows->Realise();
    ScrollView* rowView = rows->FirstScrollView();
    ScrollView* heading = rows->NextScrollView(rowView);
    ASSERT_NE(heading, nullptr);
    ScrollView* title = rows->NextScrollView(heading);
    ASSERT_NE(title, nullptr);
    rowView->ScrollTo(30, 1, true, false, false);
    EXPECT_EQ(rowView->Offset(false), 30);
    EXPECT_EQ(heading->Offset(false), 30);
    EXPECT_EQ(title->Offset(false), 0);
    // Scrolling down moves the rows only.
    rowView->ScrollTo(30, 2, true, false, false);
    EXPECT_EQ(rows->FirstLine(), 1); // no lines to scroll to
    EXPECT_EQ(heading->Offset(false), 30);
}

} // namespace

namespace {

TEST_F(RepeatingRowLayoutTest, RulesAndBackgroundObjectsAnswerTheNotationInFieldCoordinates) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    // Stored as 160 and 80 (numbers 1 and 2); row rules stored at 50, 10
    // and 30 (numbers 1 to 3) come back where they were stored.
    struct Case {
        bool column;
        int32_t number;
        int16_t position;
    };
    for (const Case& c : {Case{true, 1, 160}, Case{true, 2, 80}, Case{false, 1, 50}, Case{false, 2, 10},
                          Case{false, 3, 30}}) {
        int16_t position = 0;
        ASSERT_TRUE(rows->RulePosition(c.column, c.number, position)) << c.number;
        EXPECT_EQ(position, c.position) << c.column << " " << c.number;
    }
    int16_t position = 0;
    EXPECT_FALSE(rows->RulePosition(true, 3, position));

    // The text of the row band: its Rect, then a new one, which takes its
    // cell and widens the extent.
    const int16_t text = 10;
    Rect rect{};
    ASSERT_TRUE(rows->BackgroundObjectRect(text, rect));
    EXPECT_TRUE(rect.Equals(Rect::Make(171, 4, 231, 18))) << Show(rect);
    ASSERT_TRUE(rows->MoveBackgroundObject(text, Rect::Make(171, 2, 400, 8)));
    ASSERT_TRUE(rows->BackgroundObjectRect(text, rect));
    EXPECT_TRUE(rect.Equals(Rect::Make(171, 2, 400, 8))) << Show(rect);
    EXPECT_EQ(rows->HorizontalExtent(), 401);
    EXPECT_FALSE(rows->MoveBackgroundObject(99, rect));

    // A child moved: the extent reaches 100 pixels past its cell.
    VisualObject* third = Children(*rows)[4];
    Rect moved = third->m_requestedRect;
    moved.right = 500;
    third->SetRect(moved);
    rows->GrowExtentsForChild(third);
    EXPECT_EQ(rows->HorizontalExtent(), 501 + RuleExtentMargin);
}

TEST_F(RepeatingRowLayoutTest, ACellIsRedrawnOnlyOnALineTheRowsShow) {
    ActionQueue methods;
    ScopedValue<ActionQueue*> queue(Queues().entries[QueueEntryMethods], &methods);
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    window->Realise();
    VisualObject* second = Children(*rows)[3];
    rows->RedrawCell(5, second->m_fieldId, 500);
    EXPECT_FALSE(rows->HasPendingRows());
    rows->RedrawCell(5, second->m_fieldId, 2);
    EXPECT_TRUE(rows->HasPendingRows());
    EXPECT_EQ(methods.Count(), 1u);
    methods.DeleteAll();
}

} // namespace

namespace {

// A wider field: the title band's objects anchored to its right edge
// follow it, those anchored to both edges stretch, the others stay.
TEST_F(RepeatingRowLayoutTest, TitleObjectsFollowAChangeOfWidth) {
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(SampleLayout())));
    ASSERT_NE(rows, nullptr);
    window->Realise();
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* title = children[0];
    VisualObject* heading = children[1];
    const Rect titleBefore = title->m_requestedRect;
    const Rect headingBefore = heading->m_requestedRect;
    struct Case {
        bool follows, grows;
        int16_t dx, dWidth;
    };
    const Case cases[] = {{true, false, 40, 0}, {false, true, 0, 40}, {false, false, 0, 0}};
    Rect at = rows->m_rect;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.follows) + std::to_string(c.grows));
        title->SetRect(titleBefore);
        title->m_followsRight = c.follows ? 1 : 0;
        title->m_growsWidth = c.grows ? 1 : 0;
        heading->m_followsRight = 1;
        at.right = static_cast<int16_t>(at.right + 40);
        rows->SetRect(at);
        EXPECT_EQ(title->m_requestedRect.left, titleBefore.left + c.dx);
        EXPECT_EQ(title->m_requestedRect.Width(), titleBefore.Width() + c.dWidth);
        // The heading scrolls with the rows and is not laid out again.
        EXPECT_EQ(Show(heading->m_requestedRect), Show(headingBefore));
    }
}

} // namespace

namespace {

// A library that scales its classes to the desktop (designed on one of 512
// by 384, shown on 1024 by 768) scales the band ends and rules with the
// objects: rules of style 2 with the width, the others with the height.
TEST_F(RepeatingRowLayoutTest, BandEndsAndRulesScaleWithTheClass) {
    FullValueCell width, height;
    width.SetInteger(512);
    height.SetInteger(384);
    m_library->SetSetting(20, width, false);
    m_library->SetSetting(21, height, false);
    m_library->SetCachedSettingByte(LibrarySettingScaleToDesktop, 1);
    Layout layout = SampleLayout();
    layout.columns.push_back({0, 0, 200, 2, 0});
    // Scaled to the desktop the field is twice as high as stored.
    RepeatingRowField* rows = Build(MakeClass(0, BothBands, LayoutBytes(layout)));
    m_library->SetCachedSettingByte(LibrarySettingScaleToDesktop, 0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->TitleEnd(), 39);
    EXPECT_EQ(rows->HeadingEnd(), 79);
    EXPECT_EQ(rows->RowEnd(), 123);
    std::vector<int16_t> columns;
    for (const RuleLine& rule : rows->ColumnRules())
        columns.push_back(rule.position);
    // 80 and 160 by the height, 200 by the width (1024 / 512 as well).
    EXPECT_EQ(columns, (std::vector<int16_t>{160, 320, 400}));
    // The row band's cells are still in the row band.
    int rowChildren = 0;
    for (VisualObject* child : Children(*rows))
        rowChildren += (child->m_rowFlags & RowBandRows) != 0 ? 1 : 0;
    EXPECT_EQ(rowChildren, 3);
}

} // namespace

namespace {

// Every field kind but another repeating-row field is built into the rows
// by the field factory, as the class its kind names; a combo's parts come
// into the row band with it.
TEST_F(RepeatingRowLayoutTest, EveryFieldKindButAnotherRepeatingRowFieldIsACellOfTheRows) {
    struct Case {
        const char* group;
        int16_t kind;
        int32_t kindCode; // 0: nothing is built
    };
    const Case cases[] = {
        {"text: an entry field", 0, ObjectKindTextEdit},
        {"buttons: a check box", 1, ObjectKindTextButton},
        {"buttons: a radio button", 2, ObjectKindTextButton},
        {"buttons: a push button", 3, ObjectKindTextButton},
        {"buttons: a press area", 4, ObjectKindTextButton},
        {"lists: a list box", 5, ObjectKindList},
        {"lists: a pop-up menu", 7, ObjectKindPopupMenu},
        {"lists: a pop-up list", 9, ObjectKindPopupList},
        {"combos: a combo box", 8, ObjectKindComboBox},
        {"combos: an entry combo box", 11, ObjectKindComboEntry},
        {"pictures: a picture", 6, ObjectKindSubWindow},
        {"another repeating-row field", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        builder->Iterator().DeleteAllObjects();
        const int16_t field = builder->Add(12, 10, 10, 300, 200);
        builder->Column(ObjectColumnOptions, BothBands);
        builder->Text(1, AsText(LayoutBytes(SampleLayout())));
        builder->Add(c.kind, 90, 44, 60, 16);
        builder->Column(ObjectColumnContainer, field);
        RepeatingRowField* rows = Build(field);
        ASSERT_NE(rows, nullptr);
        std::vector<VisualObject*> children = Children(*rows);
        ASSERT_EQ(children.size(), c.kindCode != 0 ? 1u : 0u);
        if (c.kindCode != 0) {
            VisualObject& cell = *children[0];
            EXPECT_EQ(cell.m_kindCode, c.kindCode);
            EXPECT_EQ(cell.m_rowFlags & RowBandMaskBits, RowBandRows);
            // Moved up into the row band.
            EXPECT_GE(cell.m_requestedRect.top, 0);
            EXPECT_LT(cell.m_requestedRect.top, rows->RowHeight());
            if (auto* combo = dynamic_cast<ComboControl*>(&cell)) {
                EXPECT_EQ(combo->EntryPart()->m_rect.top, cell.m_rect.top);
                EXPECT_EQ(combo->DropButton()->m_rect.bottom, cell.m_rect.bottom - (ThreeDLook() ? 1 : 0));
            }
        }
        delete rows;
    }
}

} // namespace
