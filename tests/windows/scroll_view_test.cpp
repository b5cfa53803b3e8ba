// Scroll views and view cursors: the clamping of a scroll, the views that
// follow a shared bar, the re-clamping of a new range, and the pieces in
// which an object shows through its own and its ancestors' views.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "method/run/run_state.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

// The edges are compared one by one, so the match is exact. A piece of -1,-1,-1,-1 equals just
// that Rect, not some other empty one such as 0,0,0,0.
bool Same(Rect a, Rect b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives the edges in the order left, top, right, bottom for the failure messages, as in
// "210,0,250,40".
std::string Text(Rect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// An object that scrolls vertically through views of its own.
std::unique_ptr<VisualObject> Scroller(int16_t step, int32_t minimum, int32_t maximum) {
    // The owner has no parent, so no ancestor's view takes part in the scrolling. Views made on
    // the stack must be declared after the owner, so that they are destroyed, and leave its list,
    // while it still exists.
    auto owner = std::make_unique<VisualObject>(1, 1, nullptr, Rect::Make(0, 0, 200, 100));
    owner->m_verticalScrollable = 1;
    owner->m_horizontalScrollable = 1;
    owner->m_verticalStep = step;
    owner->m_verticalMinimum = minimum;
    owner->m_verticalMaximum = maximum;
    return owner;
}

// The last offset is the one that puts the maximum in the bottom row: with 10 visible rows and a
// maximum of 50 it is 50 - 10 + 1 = 41. The minimum is applied after that, so the range 5..8,
// whose last offset would be -1, gives 5.
TEST(ScrollView, ScrollToClampsIntoTheRange) {
    struct Case {
        const char* name;
        int16_t step;
        int32_t minimum, maximum;
        uint8_t ownBar;  // the view's vertical bar number
        bool scrollable; // the owner scrolls vertically
        bool sharedBar;  // the owner has a vertical bar
        // The start goes straight to the view's constructor and may lie outside the range, as 0
        // does in the case whose minimum is 5; the target is what ScrollTo is asked for.
        int32_t start, target;
        bool force;
        int32_t expected;
    };
    // The view is 100 pixels tall: 10 rows of 10 pixels, 100 of one pixel.
    const Case cases[] = {
        {"beyond the maximum stops at maximum - visible + 1", 10, 0, 50, 1, true, false, 0, 70, false, 41},
        {"below the minimum stops at the minimum", 10, 5, 50, 1, true, false, 20, -3, false, 5},
        {"the minimum wins over a range smaller than the view", 10, 5, 8, 1, true, false, 0, 7, false, 5},
        {"a one-pixel step forward by 5 moves by 4", 1, 0, 1000, 1, true, false, 0, 5, false, 4},
        {"a one-pixel step forward by 6 moves by 6", 1, 0, 1000, 1, true, false, 0, 6, false, 6},
        {"a one-pixel step back by 5 moves by 5", 1, 0, 1000, 1, true, false, 10, 5, false, 5},
        {"a direction that cannot scroll keeps its position", 10, 0, 50, 1, false, false, 7, 20, false, 7},
        {"forced, it scrolls all the same", 10, 0, 50, 1, false, false, 7, 20, true, 20},
        {"without a bar of its own it follows the owner's bar", 10, 0, 50, 0, true, true, 30, 20, false, 0},
        {"without a bar of its own or of the owner's it scrolls", 10, 0, 50, 0, true, false, 30, 20, false,
         20},
        {"2147483647 keeps the position", 10, 0, 50, 1, true, false, 12, KeepScrollPosition, false, 12},
    };
    // Every case gets an owner and a view of its own, so no offset or bar setting reaches the next
    // one.
    for (const Case& c : cases) {
        auto owner = Scroller(c.step, c.minimum, c.maximum);
        owner->m_verticalScrollable = c.scrollable ? 1 : 0;
        // With this set and the view's own bar number 0, the view takes its position from the
        // owner's bar. Nothing has moved that bar here, which is why the case expects 0 and
        // neither its start 30 nor its target 20.
        owner->m_verticalScrollBar = c.sharedBar ? 1 : 0;
        ScrollView view(owner.get(), 0, c.start, Rect::Make(0, 0, 200, 100));
        view.SetPane(true, c.ownBar);
        // The arguments are the horizontal and vertical targets, then bar update, force and
        // whether the scroll follows a drag. Force is the one under test; it overrides a direction
        // that cannot scroll.
        view.ScrollTo(0, c.target, false, c.force, false);
        EXPECT_EQ(view.Offset(true), c.expected) << c.name;
    }
}

// Each command ends in the same clamping as a direct scroll. Page up from 2 would reach -7 and
// stops at 0, and line down from 41 stays there, since 50 - 10 + 1 = 41 is the last offset.
TEST(ScrollView, ScrollByCommandMovesByLinesPagesAndToTheEnds) {
    struct Case {
        int16_t command;
        int32_t start;
        int32_t expected;
    };
    // 10 visible rows, a page of 3 rows: a page key moves by 9.
    const Case cases[] = {
        {ScrollLineDown, 10, 13}, {ScrollLineUp, 10, 7}, {ScrollPageDown, 10, 19}, {ScrollPageUp, 10, 1},
        {ScrollPageUp, 2, 0},     {ScrollHome, 10, 0},   {ScrollEnd, 10, 41},      {ScrollLineDown, 41, 41},
    };
    for (const Case& c : cases) {
        auto owner = Scroller(10, 0, 50);
        // This is also the distance of a line command: down from 10 gives 13. A page command moves
        // by as many whole groups of 3 as fit into the 10 visible rows, 3 x 3 = 9, so from 10 it
        // reaches 19 or 1.
        owner->m_verticalPage = 3;
        ScrollView view(owner.get(), 0, c.start, Rect::Make(0, 0, 200, 100));
        view.SetPane(true, 1);
        view.ScrollByCommand(c.command);
        EXPECT_EQ(view.Offset(true), c.expected) << c.command << " from " << c.start;
    }
}

// Views belong together when they have the same owner and the same bar number in SetPane: here the
// first two have 1 and the last has 2. The owner keeps its views in the order they were made,
// which the last two checks read back.
TEST(ScrollView, ViewsSharingABarScrollTogetherWithBarUpdate) {
    auto owner = Scroller(10, 0, 100);
    ScrollView first(owner.get(), 0, 0, Rect::Make(0, 0, 200, 100));
    ScrollView second(owner.get(), 0, 0, Rect::Make(0, 100, 200, 200));
    ScrollView other(owner.get(), 0, 0, Rect::Make(0, 200, 200, 300));
    first.SetPane(true, 1);
    second.SetPane(true, 1);
    other.SetPane(true, 2);
    first.ScrollTo(0, 20, false, false, false);
    EXPECT_EQ(second.Offset(true), 0) << "without bar update the others stay";
    // The third argument asks for the bar update, and it is what carries the offset over to the
    // other views of bar 1. The second view takes the new offset 30 itself, not the distance
    // moved.
    first.ScrollTo(0, 30, true, false, false);
    EXPECT_EQ(second.Offset(true), 30);
    EXPECT_EQ(other.Offset(true), 0) << "a view of the other bar stays";
    EXPECT_EQ(owner->FirstScrollView(), &first);
    EXPECT_EQ(owner->NextScrollView(&second), &other);
}

// A view is moved when its offset lies past the new last one, even if that row is still within the
// range. With a maximum of 35 and 10 visible rows the last offset is 35 - 10 + 1 = 26, so 40 and
// 30 both become 26 and 10 stays.
TEST(ScrollView, SettingTheRangeReclampsEveryView) {
    auto owner = Scroller(10, 0, 100);
    ScrollView first(owner.get(), 0, 40, Rect::Make(0, 0, 200, 100));
    ScrollView second(owner.get(), 0, 30, Rect::Make(0, 100, 200, 200));
    ScrollView third(owner.get(), 0, 10, Rect::Make(0, 200, 200, 300));
    // The last argument becomes the vertical maximum; the 100 before it belongs to the horizontal
    // direction.
    owner->SetScrollRange(0, 0, 100, 35);
    EXPECT_EQ(first.Offset(true), 26);
    EXPECT_EQ(second.Offset(true), 26);
    EXPECT_EQ(third.Offset(true), 10);
    EXPECT_EQ(owner->m_verticalMaximum, 35);
}

// A view can leave its owner in two ways, by being destroyed or by Unlink. Both must take it out
// of the list, and a primary view must also leave the primary slot, or the owner would keep a
// pointer to a view that is gone.
TEST(ScrollView, UnlinkedViewsLeaveTheListAndThePrimarySlot) {
    auto owner = Scroller(10, 0, 100);
    auto first = std::make_unique<ScrollView>(owner.get(), 0, 0, Rect::Make(0, 0, 10, 10));
    ScrollView second(owner.get(), 0, 0, Rect::Make(0, 0, 10, 10));
    owner->SetPrimaryScrollView(&second);
    EXPECT_EQ(owner->PrimaryScrollView(), &second);
    first.reset();
    EXPECT_EQ(owner->FirstScrollView(), &second);
    // The view lives on after this call, and its destructor runs at the end of the test, so
    // destroying a view that is already unlinked has to work as well.
    second.Unlink();
    EXPECT_EQ(owner->FirstScrollView(), nullptr);
    EXPECT_EQ(owner->PrimaryScrollView(), nullptr);
}

// A window (top level) showing its content through two views, and an
// object inside it.
class ScrollViewPieces : public ::testing::Test {
protected:
    // The right view's offset is 5 steps of 2 pixels, so it shows the content 10 pixels higher and
    // 200 further right than the left view. The object at 10,10 therefore appears at 10,10 and
    // again at 210,0.
    void SetUp() override {
        window = std::make_unique<VisualObject>(1, 1, nullptr, Rect::Make(0, 0, 400, 200));
        window->m_verticalStep = 2;
        left = new ScrollView(window.get(), 0, 0, Rect::Make(0, 0, 100, 100));
        right = new ScrollView(window.get(), 0, 5, Rect::Make(200, 0, 300, 100));
        object = std::make_unique<VisualObject>(2, 2, window.get(), Rect::Make(10, 10, 50, 50));
    }
    // The object was built with the window as its parent, so it has to go first.
    void TearDown() override {
        object.reset();
        window.reset();
    }
    // A new cursor starts the walk and each call moves it on by one combination of views, until
    // the call returns false. Pieces that are not shown are collected too, so the count follows
    // the views and not what is visible.
    std::vector<Rect> PaintPieces() const {
        std::vector<Rect> out;
        ViewCursor cursor;
        Rect piece;
        while (object->NextPaintPiece(cursor, piece))
            out.push_back(piece);
        return out;
    }
    // Computes the clip through one chosen view without walking the others. The clip is returned
    // even when the piece is not shown, and a caller that wants to know passes a pointer for the
    // result.
    Rect ClipOf(ScrollView* view, bool* shown = nullptr) const {
        ViewCursor cursor;
        object->StartParentCursor(cursor);
        // Entry 0 belongs to the direct parent, here the window. Replacing it after
        // StartParentCursor has filled the cursor picks the view, whichever one the cursor started
        // with.
        cursor.ancestors[0] = view;
        int32_t h = 0, v = 0;
        Rect piece, clip;
        bool result = ScrollView::ComputePieceRect(cursor, h, v, piece, clip);
        if (shown != nullptr)
            *shown = result;
        return clip;
    }

    std::unique_ptr<VisualObject> window;
    ScrollView* left = nullptr;
    ScrollView* right = nullptr;
    std::unique_ptr<VisualObject> object;
};

TEST_F(ScrollViewPieces, AnObjectInTwoViewsShowsTwice) {
    std::vector<Rect> pieces = PaintPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(Same(pieces[0], Rect::Make(10, 10, 50, 50))) << Text(pieces[0]);
    // Moved to the right view, scrolled down by 5 steps of 2 pixels.
    EXPECT_TRUE(Same(pieces[1], Rect::Make(210, 0, 250, 40))) << Text(pieces[1]);
    EXPECT_TRUE(Same(ClipOf(right), Rect::Make(210, 0, 250, 40))) << Text(ClipOf(right));
}

// A view shows the object when its row mask and the owner's row flags have a bit in common. Mask 4
// and flags 2 share none, while flags 6 = 4 + 2 share the 4 with it.
TEST_F(ScrollViewPieces, AViewWhoseRowMaskMissesGivesAnEmptyPiece) {
    right->m_rowMask = 4;
    window->m_rowFlags = 2;
    // Starts as true so that the false checked below must have come from ClipOf.
    bool shown = true;
    Rect clip = ClipOf(right, &shown);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Same(clip, Rect{-1, -1, -1, -1})) << Text(clip);
    std::vector<Rect> pieces = PaintPieces();
    // The view that misses still takes its turn in the walk and gives a piece of -1 edges, so
    // there are two pieces and not one. Code that walks pieces has to expect such a Rect.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(Same(pieces[1], Rect{-1, -1, -1, -1})) << Text(pieces[1]);
    // The row flags of the view owner's parent count too.
    window->m_rowFlags = 6;
    ClipOf(right, &shown);
    EXPECT_TRUE(shown);
}

// The plain clip is the object's Rect 10,10..50,50. Selecting the object adds 2 pixels on every
// side, giving 8..52, and the band 0..30 cuts the plain clip to 10..30. Once ClipToRequestedRect
// is set, neither selection nor band changes the result.
TEST_F(ScrollViewPieces, TheClipFollowsSelectionBandAndClippingFlags) {
    struct Case {
        const char* name;
        bool selected;
        // The part of the object to which the clip is cut; a Rect of all zeros means no cut.
        Rect band;
        uint8_t flags;
        Rect expected; // the clip through the left view
    };
    const Case cases[] = {
        {"plain", false, Rect{0, 0, 0, 0}, 0, Rect::Make(10, 10, 50, 50)},
        {"selected: room for the handles", true, Rect{0, 0, 0, 0}, 0, Rect::Make(8, 8, 52, 52)},
        {"cut by the band", false, Rect::Make(0, 0, 30, 30), 0, Rect::Make(10, 10, 30, 30)},
        {"0x20: the outer Rect cut by the piece", true, Rect::Make(0, 0, 30, 30), ClipToRequestedRect,
         Rect::Make(10, 10, 50, 50)},
        {"0x20 and 0x40: the outer Rect", true, Rect{0, 0, 0, 0}, ClipToRequestedRect | ClipStopsHere,
         Rect::Make(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        // The same object serves all cases, so the selection, the band and the flags are all
        // written each time; one left out would carry over from the case before.
        object->m_selected = c.selected ? 1 : 0;
        object->m_bandRect = c.band;
        object->m_clipFlags = c.flags;
        Rect clip = ClipOf(left);
        EXPECT_TRUE(Same(clip, c.expected)) << c.name << ": " << Text(clip);
    }
}

TEST_F(ScrollViewPieces, AnOwnerOf31996EndsTheClimb) {
    // A pane inside the object's window, shown in the left view at 20,20.
    auto pane =
        std::make_unique<VisualObject>(3, PieceClimbStopIdent, window.get(), Rect::Make(0, 0, 80, 80));
    // This view moves what lies in the pane by 20,20, so the inner object at 5,5 shows at 25,25.
    new ScrollView(pane.get(), 0, 0, Rect::Make(20, 20, 80, 80));
    auto inner = std::make_unique<VisualObject>(2, 4, pane.get(), Rect::Make(5, 5, 15, 15));
    ViewCursor cursor;
    Rect piece;
    std::vector<Rect> pieces;
    while (inner->NextPaintPiece(cursor, piece))
        pieces.push_back(piece);
    // The window's two views make two cursors, and neither moves the piece.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(Same(pieces[0], Rect::Make(25, 25, 35, 35))) << Text(pieces[0]);
    EXPECT_TRUE(Same(pieces[1], Rect::Make(25, 25, 35, 35))) << Text(pieces[1]);
    // With an ordinary ident the climb goes on to the window. The second piece now comes through
    // its right view, which adds 200 across and takes off 10 down: 25,25 becomes 225,15.
    pane->m_fieldId = 5;
    // The first walk has run to its end, so a fresh cursor is needed to start again. The first
    // call below gives the piece through the left view, the second the one through the right.
    cursor = ViewCursor{};
    ASSERT_TRUE(inner->NextPaintPiece(cursor, piece));
    ASSERT_TRUE(inner->NextPaintPiece(cursor, piece));
    EXPECT_TRUE(Same(piece, Rect::Make(225, 15, 235, 25))) << Text(piece);
    // Children go before their parents: the inner object, then the pane, and the window later in
    // TearDown.
    inner.reset();
    pane.reset();
}

// Three levels with two views each. The nearest level changes fastest: the object's own view if it
// takes part, then the parent's, then the grandparent's. Painting leaves the own views out and
// gives 2 x 2 = 4 pieces; the visible walk includes them and gives 2 x 2 x 2 = 8.
TEST(ScrollViewCursor, CursorsStepLikeAnOdometerParentFirst) {
    auto grand = std::make_unique<VisualObject>(1, 1, nullptr, Rect::Make(0, 0, 400, 400));
    ScrollView* g1 = new ScrollView(grand.get(), 0, 0, Rect::Make(0, 0, 100, 100));
    ScrollView* g2 = new ScrollView(grand.get(), 0, 0, Rect::Make(100, 0, 200, 100));
    auto parent = std::make_unique<VisualObject>(1, 2, grand.get(), Rect::Make(0, 0, 100, 100));
    ScrollView* p1 = new ScrollView(parent.get(), 0, 0, Rect::Make(0, 0, 50, 50));
    ScrollView* p2 = new ScrollView(parent.get(), 0, 0, Rect::Make(50, 0, 100, 50));
    auto object = std::make_unique<VisualObject>(2, 3, parent.get(), Rect::Make(1, 1, 5, 5));
    ScrollView* o1 = new ScrollView(object.get(), 0, 0, Rect::Make(1, 1, 3, 3));
    ScrollView* o2 = new ScrollView(object.get(), 0, 0, Rect::Make(3, 3, 5, 5));

    struct Entries {
        ScrollView* own;
        ScrollView* parentView;
        ScrollView* grandView;
    };
    std::vector<Entries> painted;
    ViewCursor cursor;
    Rect piece;
    while (object->NextPaintPiece(cursor, piece)) {
        // The paint walk uses the object's own Rect in place of its views, and this flag says so;
        // that is why the entries store no own view.
        EXPECT_TRUE(cursor.ownRect);
        painted.push_back({nullptr, cursor.ancestors[0], cursor.ancestors[1]});
        // Entries past the topmost ancestor are null, which marks the end of the chain.
        EXPECT_EQ(cursor.ancestors[2], nullptr);
    }
    const Entries paintOrder[] = {{nullptr, p1, g1}, {nullptr, p2, g1}, {nullptr, p1, g2}, {nullptr, p2, g2}};
    ASSERT_EQ(painted.size(), 4u);
    for (size_t i = 0; i < painted.size(); ++i) {
        EXPECT_EQ(painted[i].parentView, paintOrder[i].parentView) << i;
        EXPECT_EQ(painted[i].grandView, paintOrder[i].grandView) << i;
    }

    std::vector<Entries> visible;
    cursor = ViewCursor{};
    int32_t h = 0, v = 0;
    while (object->NextVisiblePiece(cursor, h, v, piece))
        visible.push_back({cursor.own, cursor.ancestors[0], cursor.ancestors[1]});
    const Entries visibleOrder[] = {{o1, p1, g1}, {o2, p1, g1}, {o1, p2, g1}, {o2, p2, g1},
                                    {o1, p1, g2}, {o2, p1, g2}, {o1, p2, g2}, {o2, p2, g2}};
    ASSERT_EQ(visible.size(), 8u);
    for (size_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(visible[i].own, visibleOrder[i].own) << i;
        EXPECT_EQ(visible[i].parentView, visibleOrder[i].parentView) << i;
        EXPECT_EQ(visible[i].grandView, visibleOrder[i].grandView) << i;
    }

    // The own views with the ancestors fixed at their primary views.
    parent->SetPrimaryScrollView(p2);
    std::vector<ScrollView*> own;
    cursor = ViewCursor{};
    // Only the object's own view moves in this walk. The parent stays at p2, set as primary above,
    // and the grandparent, for which no primary was set, stays at its first view g1.
    while (object->NextOwnViewPiece(cursor, h, v, piece)) {
        own.push_back(cursor.own);
        EXPECT_EQ(cursor.ancestors[0], p2);
        EXPECT_EQ(cursor.ancestors[1], g1);
    }
    EXPECT_EQ(own, (std::vector<ScrollView*>{o1, o2}));
    // After the walk the cursor still holds its last entries, with o2 as the own view. The
    // object's primary is not o2 yet, so the cursor is not the primary one; the child cursor and
    // SetViewsFromCursor below rely on these leftover entries.
    EXPECT_FALSE(cursor.IsPrimary());

    // A child's cursor starts from its parent's.
    ViewCursor childCursor;
    // Going down one level shifts the chain: the own view o2 becomes entry 0, and p2 and g1 move
    // up to entries 1 and 2. The object stands in as the child here, since the call needs just
    // some object to start from.
    parent->StartPieceCursor(*object, cursor, childCursor);
    EXPECT_TRUE(childCursor.ownRect);
    EXPECT_EQ(childCursor.ancestors[0], o2);
    EXPECT_EQ(childCursor.ancestors[1], p2);
    EXPECT_EQ(childCursor.ancestors[2], g1);

    // Makes the views named in the cursor the primary ones, so the same cursor that was not
    // primary before now is.
    object->SetViewsFromCursor(cursor);
    EXPECT_EQ(object->PrimaryScrollView(), o2);
    EXPECT_TRUE(cursor.IsPrimary());
    ViewCursor same = cursor;
    EXPECT_TRUE(ViewCursor::Equals(cursor, same));
    // The cursors are separate copies, and a difference in one ancestor is enough to make them
    // unequal.
    same.ancestors[1] = g2;
    EXPECT_FALSE(ViewCursor::Equals(cursor, same));
    object.reset();
    parent.reset();
    grand.reset();
}

// The point is taken relative to the piece, divided by the step, and the view's offset is added.
// From 210,0 the point 220,8 is 10,8 away: column 10 / 2 + 3 = 8 and row 8 / 4 + 7 = 9.
TEST_F(ScrollViewPieces, FindPieceAtPointGivesTheColumnAndRow) {
    object->m_verticalStep = 4;
    object->m_horizontalStep = 2;
    new ScrollView(object.get(), 3, 7, Rect::Make(10, 10, 50, 50));
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    // In the right window view, scrolled by -10 pixels: the object shows
    // at 210,0 .. 250,40.
    ASSERT_TRUE(object->FindPieceAtPoint(Point{220, 8}, cursor, column, row));
    EXPECT_EQ(cursor.ancestors[0], right);
    EXPECT_EQ(column, 5 + 3);
    EXPECT_EQ(row, 2 + 7);
    // An x of 150 lies between the pieces at 10..50 and 210..250, so no view gives a hit.
    EXPECT_FALSE(object->FindPieceAtPoint(Point{150, 8}, cursor, column, row));
}

} // namespace

namespace {

// A window whose content scrolls vertically through one view of 10 rows
// of 10 pixels.
class ScrollViewInWindow : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 320, 220), native_test::DocumentKind, true);
        window->BringToFront(true);
        content->m_verticalScrollable = 1;
        content->m_verticalStep = 10;
        content->m_verticalMaximum = 100;
        content->Realise();
        view = new ScrollView(content, 0, 0, Rect::Make(0, 0, 200, 100));
        view->SetPane(true, 1);
        Pump();
    }
    // Reads the area of the window that waits to be painted. Passing false leaves the background
    // unerased, so looking at the region does not draw anything.
    Region Update() const {
        Region update;
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        return update;
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ScrollView* view = nullptr;
};

// A range that fits gets the same room above and below: 2 of 10 rows leave 8, so 4 go above, and
// 20..22 scrolls to 16 and 5..7 to 1. The 20 rows of 20..40 cannot fit, so their top is put first.
TEST_F(ScrollViewInWindow, ScrollIntoViewCentresWhatLiesOutside) {
    struct Case {
        int32_t start, top, bottom, expected;
    };
    const Case cases[] = {
        {0, 3, 5, 0},    // already shown
        {0, 20, 22, 16}, // below: centred
        {0, 20, 40, 20}, // taller than the view: its top
        {30, 5, 7, 1},   // above: centred
    };
    for (const Case& c : cases) {
        view->ScrollTo(0, c.start, 0);
        // KeepScrollPosition in place of the left edge leaves the horizontal offset alone.
        view->ScrollIntoView(KeepScrollPosition, c.top, 0, c.bottom, false);
        EXPECT_EQ(view->Offset(true), c.expected) << c.top << ".." << c.bottom << " from " << c.start;
    }
}

TEST_F(ScrollViewInWindow, ScrollingMovesThePixelsAndUncoversOnlyTheRest) {
    // Empties the update region of the whole window first; any area left from showing it would
    // otherwise be counted with the strip that the scroll uncovers.
    platform::ValidateRect(window->m_window, nullptr);
    view->ScrollTo(0, 2, false, false, false);
    EXPECT_EQ(view->Offset(true), 2);
    // Two rows of 10 pixels come in at the bottom of the view.
    EXPECT_TRUE(Update().Equals(Region::FromRect(Rect::Make(0, 80, 200, 100))));
}

} // namespace

namespace {

// An object that notes the events delivered to it, and what the run
// state's event information held meanwhile; it writes over the
// information, as the methods of an event do.
class ScrollListener : public VisualObject {
public:
    // Made without a parent and with an empty Rect; the fixture links it into the content and
    // places it afterwards.
    ScrollListener() : VisualObject(1, 7, nullptr, Rect{}) {}
    void HandleEvent(PendingAction& action, ActionResult&) override {
        // Other kinds of action also arrive here, so the kind is checked before the cast and
        // anything that is not an event is ignored.
        auto* event = action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
        if (event == nullptr)
            return;
        types.push_back(event->Type());
        // Overwrites the shared information on purpose: the test can then tell whether the scroll
        // put the old value back.
        RunState().eventInfo.m_currentCode = 999;
    }
    std::vector<int32_t> types;
};

// An object in a window that scrolls both ways through a view of its own.
class ScrollEvents : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(ObjectKindWindowInstance);
        window = new NativeWindow(content, Rect::Make(20, 20, 320, 220), native_test::DocumentKind, true);
        window->BringToFront(true);
        listener = new ScrollListener;
        content->LinkChild(listener, nullptr);
        listener->SetRect(Rect::Make(10, 10, 110, 110));
        listener->m_horizontalScrollable = listener->m_verticalScrollable = 1;
        listener->m_horizontalStep = listener->m_verticalStep = 10;
        listener->Realise();
        content->Realise();
        view = new ScrollView(listener, 0, 0, Rect::Make(10, 10, 110, 110));
        // The view gets a bar number in both directions, so a horizontal and a vertical scroll
        // each act on its own offset and not on a bar of the owner's.
        view->SetPane(false, 1);
        view->SetPane(true, 1);
        Pump();
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ScrollListener* listener = nullptr;
    ScrollView* view = nullptr;
};

// The event must have arrived when ScrollTo returns, as no messages are pumped before the check. A
// scroll in both directions gives one event, the horizontal one.
TEST_F(ScrollEvents, AScrollInTheFrontWindowInstanceRunsItsEventAtOnce) {
    struct Case {
        const char* name;
        int32_t horizontal, vertical;
        bool fromDrag;
        int32_t ownerKind;
        bool front;
        std::vector<int32_t> expected;
    };
    const std::vector<int32_t> none;
    const Case cases[] = {
        {"horizontal", 3, 0, false, ObjectKindWindowInstance, true, {EventScrolledHorizontally}},
        {"vertical only", 0, 4, false, ObjectKindWindowInstance, true, {EventScrolledVertically}},
        {"both ways: horizontal", 2, 2, false, ObjectKindWindowInstance, true, {EventScrolledHorizontally}},
        {"no change", 0, 0, false, ObjectKindWindowInstance, true, none},
        {"following a drag", 3, 3, true, ObjectKindWindowInstance, true, none},
        {"not a window instance", 3, 0, false, 1, true, none},
        {"not the front window", 3, 0, false, ObjectKindWindowInstance, false, none},
    };
    NativeWindow* other =
        Make(Rect::Make(400, 20, 500, 120), native_test::DocumentKind, true, nullptr, false);
    for (const Case& c : cases) {
        // The offsets are set directly, not by ScrollTo, so the reset itself reports no scroll.
        // Without it a case could ask for the offset the last one left behind and count as no
        // change.
        view->m_offset[0] = view->m_offset[1] = 0;
        content->m_kindCode = c.ownerKind;
        (c.front ? window : other)->BringToFront(true);
        Pump();
        // Cleared after the pumping, so that events caused by bringing a window to the front are
        // not counted.
        listener->types.clear();
        // The listener writes 999 while the event runs, so finding 77 again afterwards shows that
        // the information was saved and restored around it.
        RunState().eventInfo.m_currentCode = 77;
        view->ScrollTo(c.horizontal, c.vertical, true, false, c.fromDrag);
        EXPECT_EQ(listener->types, c.expected) << c.name;
        EXPECT_EQ(RunState().eventInfo.m_currentCode, 77) << c.name << ": the event information comes back";
    }
}

} // namespace

namespace {

// A row is the distance from the top of the view divided by 10, plus the view's row offset: 12,25
// in the first view gives 2 + 3 = 5. With a column the point is rewritten as column and row, x =
// 12 / 5 + 2 = 4 and y = 5; otherwise it is left as it was.
TEST(ScrollViewRows, RowAtPointCountsRowsThroughTheViewsThatHoldThePoint) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t mask; // of the second view
        Point point;
        bool withColumn;
        // 0 stands for no row, as for a point between the views.
        int32_t row;
        Point out; // the point afterwards
    };
    // Two views: rows of 10 pixels and columns of 5, the first scrolled to
    // column 2, row 3 at 0,0 .. 100,100; the second at row 40 from 200,0.
    const Case cases[] = {
        {"a list: the row in the first view", ObjectKindList, 0, {12, 25}, false, 3 + 2, {12, 25}},
        {"a list: the row in the second view", ObjectKindList, 0, {210, 5}, false, 40, {210, 5}},
        {"a list: between the views", ObjectKindList, 0, {150, 5}, false, 0, {150, 5}},
        {"another kind answers no row", 1, 0, {12, 25}, false, 0, {12, 25}},
        {"another kind with a column", 1, 0, {12, 25}, true, 5, {2 + 2, 5}},
        {"the last pixel of the view", 1, 0, {99, 99}, true, 3 + 9, {2 + 19, 12}},
        {"rows: only a piece of mask 4 counts", ObjectKindRepeatingRows, 4, {12, 25}, false, 0, {12, 25}},
        {"rows: the piece of mask 4", ObjectKindRepeatingRows, 4, {210, 5}, false, 40, {210, 5}},
        {"rows: a piece of mask 2 does not", ObjectKindRepeatingRows, 2, {210, 5}, false, 0, {210, 5}},
    };
    for (const Case& c : cases) {
        VisualObject object(c.kind, 1, nullptr, Rect::Make(0, 0, 400, 100));
        object.m_horizontalStep = 5;
        object.m_verticalStep = 10;
        new ScrollView(&object, 2, 3, Rect::Make(0, 0, 100, 100));
        auto* second = new ScrollView(&object, 0, 40, Rect::Make(200, 0, 300, 100));
        second->m_rowMask = c.mask;
        // A copy, because RowAtPoint may write to the point it is given and the case itself is
        // constant.
        Point point = c.point;
        EXPECT_EQ(object.RowAtPoint(point, c.withColumn), c.row) << c.name;
        EXPECT_EQ(point.x, c.out.x) << c.name;
        EXPECT_EQ(point.y, c.out.y) << c.name;
    }
}

} // namespace
