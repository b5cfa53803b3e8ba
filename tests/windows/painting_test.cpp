// Deferred redraw: marks set by InvalidateOrMark are painted once, piece by
// piece, when the message pump runs out of messages, and only what they
// cover (and what lies on top of it) is repainted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "method/debugger.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "shell/app/field_caret.h"
#include "shell/app/main_loop.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/ruler.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "windows/container_object.h"

namespace {

// A child that counts its paints and where they were clipped to.
class CountingChild : public VisualObject {
public:
    // The object starts with an empty rect, so a test must call SetRect before the child covers
    // any pixels. The override of RepaintArea records the area it is given and draws nothing, so a
    // test can count repaints and check their clipping without reading the screen.
    CountingChild(int32_t ident, int32_t kind = 1) : VisualObject(kind, ident, nullptr, Rect{}) {}
    void RepaintArea(Rect area) override { paints.push_back(area); }
    std::vector<Rect> paints;
};

// Rects are compared edge by edge, so two empty rects at different places count as different.
bool Same(Rect a, Rect b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A child that notes whether its caret was shown while it painted.
class CaretChild : public CountingChild {
public:
    using CountingChild::CountingChild;
    void RepaintArea(Rect area) override {
        // The caret is sampled before the base records the paint, so entry n of this list belongs
        // to entry n of paints.
        caretShownWhilePainting.push_back(CaretShownFor(this));
        CountingChild::RepaintArea(area);
    }
    std::vector<bool> caretShownWhilePainting;
};

// Fixture with one document window whose content object is the parent of the children under test.
// Coordinates in the tests are those of the window's client area. The tests tell two ways of
// asking for a repaint apart: the window system's update region, read by UpdatePending, and the
// pending flags kept on the objects themselves.
class Painting : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // The content object is made first because the window takes it in its constructor. The
        // closing Pump handles the messages caused by creating and raising the window, so that
        // they are not mixed with what a test does.
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 320), native_test::DocumentKind, true);
        window->BringToFront(true);
        Pump();
    }
    CountingChild* Child(int32_t ident, Rect rect, int32_t kind = 1) {
        auto* child = new CountingChild(ident, kind);
        // The child is linked before it gets its rect and is realised last, so Realise finds both
        // parent and place set. A child linked later lies above the earlier ones, which the
        // overlap tests rely on.
        content->LinkChild(child, nullptr);
        child->SetRect(rect);
        child->Realise();
        return child;
    }
    // Paints what waits for a paint message, then forgets every paint.
    void Settle(std::vector<CountingChild*> children) {
        // Both kinds of waiting repaint are used up: Pump handles the paint messages and the flush
        // handles the marks. The counts are cleared afterwards, so what a test finds in paints was
        // caused by its own steps. An empty list still drains the window.
        Pump();
        FlushAllPendingRedraws();
        for (CountingChild* child : children)
            child->paints.clear();
    }
    // What the message pump does when it runs out of messages.
    static void RunPumpDry() {
        platform::MSG message;
        // The loop ends on the call that finds no message, and that is also the call in which the
        // marks get painted. Leaving the loop early would therefore leave the marks standing.
        while (GetNextMessage(message, false))
            platform::DispatchMessage(&message);
    }
    bool UpdatePending() const {
        Region update;
        // The last argument asks for no background erase, and reading the update region does not
        // validate it. The check can therefore be made in the middle of a test without changing
        // what is painted later.
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        return !update.IsEmpty();
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(Painting, AThousandMarkedChangesPaintOnce) {
    CountingChild* field = Child(1, Rect::Make(10, 10, 110, 30));
    Settle({field});
    for (int i = 0; i < 1000; ++i)
        field->InvalidateOrMark(true, false);
    // Before the pump runs, the only trace of the thousand calls is in the flags: the field's own
    // mark, and m_childPending on its parent, which leads the redraw down to the field.
    EXPECT_TRUE(field->paints.empty());
    EXPECT_FALSE(UpdatePending()) << "a mark does not go through the window system";
    EXPECT_TRUE(content->m_childPending);
    RunPumpDry();
    ASSERT_EQ(field->paints.size(), 1u);
    EXPECT_TRUE(Same(field->paints[0], Rect::Make(10, 10, 110, 30)));
    EXPECT_FALSE(field->m_contentsPending);
    EXPECT_FALSE(content->m_childPending);
    // A second dry run with no new mark must add no paint. A count of 2 here would mean that the
    // flags outlived the repaint they asked for.
    RunPumpDry();
    EXPECT_EQ(field->paints.size(), 1u) << "the marks are cleared by the paint";
}

TEST_F(Painting, AMarkedObjectInTwoViewsIsPaintedInBoth) {
    // With a step of 1, a scroll position counts single pixels. The second view stands at x 200
    // and is scrolled down by 20, so a child at 10,30 appears there at 10 + 200 = 210 and 30 - 20
    // = 10.
    content->m_verticalStep = 1;
    new ScrollView(content, 0, 0, Rect::Make(0, 0, 150, 200));
    new ScrollView(content, 0, 20, Rect::Make(200, 0, 350, 200));
    CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
    Settle({field});
    field->InvalidateOrMark(true, true);
    RunPumpDry();
    // One mark yields one paint per view, in the order the views were made, and the area handed
    // over is in window coordinates, not in those of the content.
    ASSERT_EQ(field->paints.size(), 2u);
    EXPECT_TRUE(Same(field->paints[0], Rect::Make(10, 30, 60, 50)));
    EXPECT_TRUE(Same(field->paints[1], Rect::Make(210, 10, 260, 30)));
}

TEST_F(Painting, InvalidatingAnObjectInTwoViewsInvalidatesBothPlaces) {
    content->m_verticalStep = 1;
    new ScrollView(content, 0, 0, Rect::Make(0, 0, 150, 200));
    new ScrollView(content, 0, 20, Rect::Make(200, 0, 350, 200));
    CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
    field->m_framed = 1;
    field->Realise(); // the inner Rect is one pixel in
    struct Case {
        bool contents, frame;
        Region expected;
    };
    // Three regions are built from the two places of the field: the full rects, the insides one
    // pixel in from each edge, and the difference of the two, which is the one-pixel frame ring.
    // Asking for contents alone must give the insides, and asking for the frame alone must give
    // the ring.
    Region both = Region::FromRect(Rect::Make(10, 30, 60, 50));
    both.Union(Region::FromRect(Rect::Make(210, 10, 260, 30)));
    Region inner = Region::FromRect(Rect::Make(11, 31, 59, 49));
    inner.Union(Region::FromRect(Rect::Make(211, 11, 259, 29)));
    Region ring = both;
    ring.Subtract(inner);
    const Case cases[] = {{true, true, both}, {true, false, inner}, {false, true, ring}};
    for (const Case& c : cases) {
        // The window is settled before each case because update regions add up: without it, the
        // second case would still contain what the first one invalidated.
        Settle({field});
        field->Invalidate(c.contents, c.frame);
        Region update;
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        EXPECT_TRUE(update.Equals(c.expected)) << c.contents << c.frame;
    }
}

TEST_F(Painting, MovingOrHidingAnObjectInTwoViewsInvalidatesBothPlaces) {
    content->m_verticalStep = 1;
    new ScrollView(content, 0, 0, Rect::Make(0, 0, 150, 200));
    new ScrollView(content, 0, 20, Rect::Make(200, 0, 350, 200));
    struct Case {
        const char* name;
        bool hide;
        Rect place; // where the object moves to
        Region expected;
    };
    // A move invalidates the old and the new place together. Moving from x 10..60 to 20..70 gives
    // one rect 10..70 in the first view, and the same shifted by +200 and -20 in the second.
    Region moved = Region::FromRect(Rect::Make(10, 30, 70, 50));
    moved.Union(Region::FromRect(Rect::Make(210, 10, 270, 30)));
    Region hidden = Region::FromRect(Rect::Make(10, 30, 60, 50));
    hidden.Union(Region::FromRect(Rect::Make(210, 10, 260, 30)));
    // To the bottom of the first view, cut by it, and its place in the
    // second view, scrolled by 20.
    Region cut = hidden;
    // The new place spans y 190..210. The first view ends at 200 and cuts it there; in the second
    // it becomes 170..190, which fits whole. The old places stay in the region because they have
    // to be repainted too.
    cut.Union(Region::FromRect(Rect::Make(10, 190, 60, 200)));
    cut.Union(Region::FromRect(Rect::Make(210, 170, 260, 190)));
    const Case cases[] = {
        {"moved right", false, Rect::Make(20, 30, 70, 50), moved},
        {"hidden", true, Rect{0, 0, 0, 0}, hidden},
        {"moved down beyond the views", false, Rect::Make(10, 190, 60, 210), cut},
    };
    for (const Case& c : cases) {
        // A new field is made for each case, so a hidden or moved one does not carry its state
        // into the next. The Settle after the delete uses up whatever removing the field left to
        // repaint.
        CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
        Settle({field});
        if (c.hide)
            field->SetVisible(false, true);
        else
            field->SetRect(c.place);
        Region update;
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        EXPECT_TRUE(update.Equals(c.expected)) << c.name;
        delete field;
        Settle({});
    }
}

TEST_F(Painting, AContentRectIsInvalidatedWhereEachViewShowsIt) {
    content->m_verticalStep = 1;
    new ScrollView(content, 0, 0, Rect::Make(0, 0, 150, 200));
    new ScrollView(content, 0, 20, Rect::Make(200, 0, 350, 200));
    CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
    // The field gets a view of its own, scrolled by 5, inside the two views of its parent. The
    // content rect 0,0,10,10 therefore lands at y 25..35 in the first place, and the field's top
    // edge at 30 cuts it to 30..35. The second place is that result moved by +200 and -20, giving
    // y 10..15.
    field->m_verticalStep = 1;
    new ScrollView(field, 0, 5, Rect::Make(10, 30, 60, 50));
    Settle({field});
    field->InvalidateContentRect(Rect::Make(0, 0, 10, 10));
    Region expected = Region::FromRect(Rect::Make(10, 30, 20, 35));
    expected.Union(Region::FromRect(Rect::Make(210, 10, 220, 15)));
    Region update;
    platform::GetUpdateRgn(window->m_window, update.Handle(), false);
    EXPECT_TRUE(update.Equals(expected));
}

TEST_F(Painting, ValidateTakesBackWhatInvalidateAsked) {
    CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
    Settle({field});
    // Both ways of asking are used before the one Validate call, which has to empty the window's
    // update region and also clear the two pending flags. Clearing just one of them would still
    // lead to a repaint.
    field->Invalidate(true, true);
    field->InvalidateOrMark(true, true);
    field->Validate(true, true);
    EXPECT_FALSE(UpdatePending());
    EXPECT_FALSE(field->m_contentsPending);
    EXPECT_FALSE(field->m_framePending);
}

TEST_F(Painting, TheClipRegionOfAChildIsItsRectLessItsParentsScroll) {
    // A single view scrolled by 7 is enough to show the shift: the field's y range 30..50 becomes
    // 23..43 while its x range stays as it was.
    new ScrollView(content, 0, 7, Rect::Make(0, 0, 150, 200));
    CountingChild* field = Child(1, Rect::Make(10, 30, 60, 50));
    Region region;
    field->BuildClipRegion(region, 0);
    EXPECT_TRUE(region.Equals(Region::FromRect(Rect::Make(10, 23, 60, 43))));
}

TEST_F(Painting, TheCaretIsHiddenWhileItsOwnerPaintsAndShownAgainAfter) {
    auto* field = new CaretChild(1);
    content->LinkChild(field, nullptr);
    field->SetRect(Rect::Make(10, 10, 110, 30));
    field->Realise();
    Settle({field});
    ScrollViewDescription view{};
    view.visible = Rect::Make(10, 10, 110, 30);
    CreateCaretFor(field, view, 1, 12);
    // The two rounds start with the caret shown and then hidden. Hiding it during the paint must
    // not turn into showing it afterwards when it was hidden to begin with, so the second round
    // matters as much as the first.
    for (bool shown : {true, false}) {
        if (shown)
            ShowCaretIfOwned(field);
        else
            HideCaretIfOwned(field);
        field->caretShownWhilePainting.clear();
        field->InvalidateOrMark(true, false);
        RunPumpDry();
        // Comparing with a list of one false checks two things at once: the field painted exactly
        // once, and its caret was off at that moment.
        EXPECT_EQ(field->caretShownWhilePainting, std::vector<bool>{false}) << shown;
        EXPECT_EQ(CaretShownFor(field), shown) << "the caret's state comes back";
    }
    // The caret is given up while its owner still exists, so it does not stay tied to this field
    // after the test.
    ReleaseCaret(field);
}

TEST_F(Painting, WhatLiesOnTopOfARepaintIsRepaintedThereAndNothingElse) {
    CountingChild* below = Child(1, Rect::Make(0, 0, 40, 40));
    CountingChild* marked = Child(2, Rect::Make(20, 20, 80, 80));
    CountingChild* above = Child(3, Rect::Make(60, 60, 120, 120));
    CountingChild* apart = Child(4, Rect::Make(200, 200, 240, 240));
    Settle({below, marked, above, apart});
    // The marked child covers 20..80 and the one above it 60..120, so the upper one is repainted
    // just in the shared square 60..80. The lower child overlaps too, at 20..40, but lies
    // underneath and must not be touched. The fourth shares no pixel with the mark.
    marked->InvalidateOrMark(true, false);
    RunPumpDry();
    EXPECT_TRUE(below->paints.empty());
    ASSERT_EQ(marked->paints.size(), 1u);
    ASSERT_EQ(above->paints.size(), 1u);
    EXPECT_TRUE(Same(above->paints[0], Rect::Make(60, 60, 80, 80)));
    EXPECT_TRUE(apart->paints.empty());
}

TEST_F(Painting, MarksOfHiddenOrUnrealisedObjectsAndImmediateTextControls) {
    CountingChild* hidden = Child(1, Rect::Make(0, 0, 40, 40));
    // The flag is written directly and not through SetVisible, so the test checks how
    // InvalidateOrMark reads it, apart from the repaint that hiding an object causes.
    hidden->m_visible = 0;
    auto* unrealised = new CountingChild(2);
    content->LinkChild(unrealised, nullptr);
    // Realise is left out on purpose here: the object is linked, has a rect and still must refuse
    // a mark.
    unrealised->SetRect(Rect::Make(50, 0, 90, 40));
    CountingChild* text = Child(3, Rect::Make(100, 0, 140, 40), ObjectKindTextEdit);
    text->m_port.m_fillPattern = 15;
    Settle({hidden, unrealised, text});
    hidden->InvalidateOrMark(true, true);
    unrealised->InvalidateOrMark(true, true);
    EXPECT_FALSE(hidden->m_contentsPending);
    EXPECT_FALSE(unrealised->m_contentsPending);
    // A refused mark must not reach the parent either, or the parent would be flagged for children
    // that have nothing to paint.
    EXPECT_FALSE(content->m_childPending);
    // For this text control, InvalidateOrMark takes the other path: no flag is set and the area
    // goes into the update region, so it is painted by a paint message.
    text->InvalidateOrMark(true, false);
    EXPECT_FALSE(text->m_contentsPending);
    EXPECT_TRUE(UpdatePending()) << "pattern 15 goes through the window system at once";
}

// The window's client area on the screen, from its top-left corner.
void ExpectWindowMatches(const NativeWindow& window, const std::string& name, int width, int height) {
    // The comparison reads the screen, so the client point 0,0 is first turned into screen
    // coordinates. The width and height are then counted from there, which keeps the result
    // independent of where the window stands.
    platform::POINT origin{0, 0};
    platform::ClientToScreen(window.m_window, &origin);
    // The scenes hold no text: every pixel is compared.
    reference_picture::ExpectScreenMatches(name, origin.x, origin.y, origin.x + width, origin.y + height, 0);
}

// A plain object painted by the base: its back colour, its frame, its
// rulers and ruler corner, its handles.
VisualObject* PlainChild(ContainerObject& content, int32_t ident, Rect rect, ColourValue back) {
    // The child is returned linked and placed but not yet realised. Callers set rulers, bars,
    // frame or selection first and call Realise themselves, so that those settings are in force
    // when the object is realised.
    auto* child = new VisualObject(1, ident, nullptr, Rect{});
    content.LinkChild(child, nullptr);
    child->m_port.m_backColour = back;
    child->m_port.m_frameColour = Black;
    child->m_framed = 1;
    child->SetRect(rect);
    return child;
}

TEST_F(Painting, AnObjectInTwoViewsIsDrawnInBoth) {
    content->m_verticalStep = 1;
    new ScrollView(content, 0, 0, Rect::Make(0, 0, 150, 200));
    new ScrollView(content, 0, 20, Rect::Make(200, 0, 350, 200));
    VisualObject* field = PlainChild(*content, 1, Rect::Make(10, 30, 60, 50), 0xFFC080);
    field->Realise();
    // A null rect invalidates the whole client area, so the picture shows the window background
    // around the field as well as the field in both views.
    platform::InvalidateRect(window->m_window, nullptr, true);
    Pump();
    ExpectWindowMatches(*window, "object_in_two_views", 360, 120);
}

TEST_F(Painting, TheWindowPaintsItsChildrenTheCurrentOneLastWithoutTheToolbarPart) {
    struct Case {
        const char* name;
        int current;     // index of the current child, -1 none
        int32_t kind2;   // the kind of the third child
        bool visible2;   // whether the third child is visible
        uint32_t middle; // the pixel where all three overlap
    };
    // Three children overlapping at 50,50, in list order red, green, blue.
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    const Case cases[] = {
        {"the last child lies on top", -1, 1, true, 0xFF0000},
        {"the current child is painted last", 0, 1, true, 0x0000FF},
        {"a hidden child is not painted", -1, 1, false, 0x00FF00},
        {"the toolbar part is not painted with the children", -1, ObjectKindToolbar, true, 0x00FF00},
    };
    for (const Case& c : cases) {
        std::vector<VisualObject*> children;
        for (int i = 0; i < 3; ++i) {
            // The rects start at 20, 30 and 40 and all end at 80. The point 50,50 therefore lies
            // in all three children, while 25,25 lies in the first one alone.
            VisualObject* child =
                PlainChild(*content, 10 + i, Rect::Make(20 + 10 * i, 20 + 10 * i, 80, 80), colours[i]);
            child->m_framed = 0;
            child->Realise();
            children.push_back(child);
        }
        // Kind and visibility are changed after the children are realised, by writing the fields.
        // The full invalidation below then makes the window paint from the new values.
        children[2]->m_kindCode = c.kind2;
        children[2]->m_visible = c.visible2 ? 1 : 0;
        content->SetCurrentChild(c.current >= 0 ? children[static_cast<size_t>(c.current)] : nullptr);
        platform::InvalidateRect(window->m_window, nullptr, true);
        Pump();
        platform::HDC dc = platform::GetDC(window->m_window);
        EXPECT_EQ(platform::GetPixel(dc, 50, 50) & 0xFFFFFF, c.middle) << c.name;
        // Whatever happens at the overlap, the first child must still show where nothing covers
        // it. This catches a case in which the middle pixel is right but the first child was
        // skipped.
        EXPECT_EQ(platform::GetPixel(dc, 25, 25) & 0xFFFFFF, colours[0]) << c.name;
        platform::ReleaseDC(window->m_window, dc);
        // The current child is unset before the children are deleted, so the content object is not
        // left pointing at a deleted one.
        content->SetCurrentChild(nullptr);
        for (VisualObject* child : children)
            delete child;
    }
}

TEST_F(Painting, AFramedObjectWithBarsAndRulersInBothLooks) {
    for (bool threeD : {false, true}) {
        // The look is a shared setting read through GraphicsSettings, so it is set before the
        // field is made, realised and painted in that round.
        GraphicsSettings().threeDLook = threeD;
        VisualObject* field = PlainChild(*content, 1, Rect::Make(10, 10, 210, 160), White);
        field->m_nativeWindow = window;
        field->m_verticalScrollBar = field->m_horizontalScrollBar = 1;
        field->m_verticalBarStyle = field->m_horizontalBarStyle = 2;
        field->m_verticalRuler = field->m_horizontalRuler = 1;
        field->Realise();
        platform::InvalidateRect(window->m_window, nullptr, true);
        Pump();
        ExpectWindowMatches(*window, threeD ? "framed_bars_rulers_3d" : "framed_bars_rulers", 220, 170);
        // The field is removed and the window pumped before the next look, so the second picture
        // is not drawn over a field that is still there.
        delete field;
        Pump();
    }
}

TEST_F(Painting, TheRulerMarkerFollowsThePointerAndLeavesNothingBehind) {
    VisualObject* field = PlainChild(*content, 1, Rect::Make(10, 10, 210, 160), White);
    field->m_verticalRuler = field->m_horizontalRuler = 1;
    field->Realise();
    platform::InvalidateRect(window->m_window, nullptr, true);
    Pump();
    Ruler& ruler = *field->m_horizontalRulerObject;
    // The pixel is read from the window itself. No messages are pumped between the ShowPosition
    // calls and these reads, so the marker must be drawn and taken off at once and not by a later
    // repaint.
    auto pixel = [&](int x, int y) {
        platform::HDC dc = platform::GetDC(window->m_window);
        platform::COLORREF colour = platform::GetPixel(dc, x, y);
        platform::ReleaseDC(window->m_window, dc);
        return colour & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(100, 18), 0xFFFFFFu);
    ruler.ShowPosition(Point{100, 90}, true);
    EXPECT_EQ(pixel(100, 18), 0u) << "the marker crosses the strip at the pointer";
    // The marker is one pixel wide and covers y 10..27 of the strip, which is why the probes at y
    // 18 meet it.
    EXPECT_TRUE(Same(ruler.MarkerRect(100), Rect::Make(100, 10, 101, 27)));
    ruler.ShowPosition(Point{120, 90}, true);
    EXPECT_EQ(pixel(100, 18), 0xFFFFFFu) << "the old marker is taken off";
    EXPECT_EQ(pixel(120, 18), 0u);
    // With false as its second argument, ShowPosition takes the marker off, even though the point
    // is the one where it already stands.
    ruler.ShowPosition(Point{120, 90}, false);
    EXPECT_EQ(pixel(120, 18), 0xFFFFFFu);
    // The marker keeps off the ruler corner.
    EXPECT_TRUE(Same(ruler.MarkerRect(5), Rect::Make(28, 10, 29, 27)));
}

// An icon store with no icons: the rulers' bitmaps alone.
class RulerIconStore : public IconStore {
public:
    // Without an icon there is a null result and nothing to give back, so ReleaseIcon has no work
    // to do.
    OffscreenBitmap* AcquireIcon(platform::HWND, int32_t) override { return nullptr; }
    void ReleaseIcon(int32_t) override {}
};

// The rulers with the icon store's scales.
class PaintingRulers : public Painting {
protected:
    void SetUp() override {
        Painting::SetUp();
        // The store is a member of the fixture and is installed by address. TearDown uninstalls it
        // before the base tears the window down, so the address is no longer in use when the
        // member is destroyed.
        InstallIconStore(&store);
    }
    void TearDown() override {
        InstallIconStore(nullptr);
        Painting::TearDown();
    }
    VisualObject* RuledChild() {
        VisualObject* field = PlainChild(*content, 1, Rect::Make(10, 10, 330, 250), White);
        field->m_verticalRuler = field->m_horizontalRuler = 1;
        // A step of 10 makes each scroll position worth ten pixels, which the scroll test turns
        // into its shifts.
        field->m_horizontalStep = field->m_verticalStep = 10;
        field->Realise();
        return field;
    }
    void Repaint() {
        platform::InvalidateRect(window->m_window, nullptr, true);
        Pump();
    }
    uint32_t Pixel(int x, int y) const {
        platform::HDC dc = platform::GetDC(window->m_window);
        platform::COLORREF colour = platform::GetPixel(dc, x, y);
        platform::ReleaseDC(window->m_window, dc);
        return colour & 0xFFFFFF;
    }
    // A row across the horizontal ruler's strip, or a column down the
    // vertical one's, from the strip's start.
    std::vector<uint32_t> Strip(bool vertical, int across, int length) const {
        std::vector<uint32_t> out;
        // The fixed 28 is the field's edge at 10 plus the 18 pixels of the corner box, so index 0
        // is the first pixel of the strip after the corner. The strip must be showing on the
        // screen when this is called, since the pixels are read back from the window.
        for (int i = 0; i < length; ++i)
            out.push_back(vertical ? Pixel(across, 28 + i) : Pixel(28 + i, across));
        return out;
    }

    RulerIconStore store;
};

TEST_F(PaintingRulers, TheRulersShowTheScaleInInchesAndCentimetres) {
    VisualObject* field = RuledChild();
    for (MeasureUnits units : {MeasureUnits::Inches, MeasureUnits::Centimetres}) {
        // ToggleUnits can only switch to the other unit, so it is called when the store is not yet
        // in the wanted one. The loop then works whichever unit the store starts with.
        if (store.Rulers().Units() != units)
            store.Rulers().ToggleUnits();
        Repaint();
        ExpectWindowMatches(
            *window, units == MeasureUnits::Inches ? "rulers_in_inches" : "rulers_in_centimetres", 340, 260);
    }
    delete field;
}

TEST_F(PaintingRulers, TheScaleFollowsTheScrollAndTheOrigin) {
    VisualObject* field = RuledChild();
    auto* view = new ScrollView(field, 0, 0, field->m_rect);
    Repaint();
    // The scale as it stands at the origin, 60 pixels further along.
    std::vector<uint32_t> rowAtZero = Strip(false, 20, 300);
    std::vector<uint32_t> columnAtZero = Strip(true, 20, 220);
    struct Case {
        const char* name;
        int32_t h, v;       // the view's positions (steps of 10 pixels)
        int16_t oh, ov;     // the origin offsets
        int shiftH, shiftV; // how far the scale moved back
    };
    // A shift is the scrolled distance less the origin offset. In the last case that is 6 * 10 -
    // 20 = 40 across and 3 * 10 - 10 = 20 down. A negative shift means that the scale moved
    // forward.
    const Case cases[] = {
        {"scrolled by 6 and 3 steps", 6, 3, 0, 0, 60, 30},
        {"the origin moved in by 20 and 10", 0, 0, 20, 10, -20, -10},
        {"both", 6, 3, 20, 10, 40, 20},
    };
    for (const Case& c : cases) {
        // Each case writes absolute positions and offsets, so the cases do not add up and can be
        // compared with the same samples taken at zero.
        view->m_offset[0] = c.h;
        view->m_offset[1] = c.v;
        store.Rulers().SetOriginOffset(false, c.oh);
        store.Rulers().SetOriginOffset(true, c.ov);
        // The view's positions and the store's offsets were written directly, so the field is
        // notified that its rulers must take them up before Pump paints the result.
        field->Notify(NotifyRulersChanged, 0, 0);
        Pump();
        std::vector<uint32_t> row = Strip(false, 20, 300);
        std::vector<uint32_t> column = Strip(true, 20, 220);
        for (int i = 0; i < 200; ++i) {
            // A pixel now at index 30 + i must show what stood shiftH further along. The start at
            // 30 keeps the index from going below zero: with a shift of -20 it begins at 10. At
            // the other end, a shift of 60 reaches 199 + 60 + 30 = 289, still within the 300
            // samples.
            int from = i + c.shiftH + 30;
            ASSERT_EQ(row[30 + i], rowAtZero[from]) << c.name << " at x " << 30 + i;
        }
        for (int i = 0; i < 150; ++i) {
            // The same bounds hold down the column: the index runs from 10 with a shift of -10 up
            // to 149 + 30 + 20 = 199, within 220 samples.
            int from = i + c.shiftV + 20;
            ASSERT_EQ(column[20 + i], columnAtZero[from]) << c.name << " at y " << 20 + i;
        }
    }
    delete field;
}

TEST_F(PaintingRulers, APressInTheCornerDragsTheOriginOrSwitchesTheUnits) {
    VisualObject* field = RuledChild();
    Repaint();
    const Rect corner = Rect::Make(10, 10, 28, 28);
    auto screen = [&](int x, int y) {
        platform::POINT p{x, y};
        platform::ClientToScreen(window->m_window, &p);
        return p;
    };
    struct Case {
        const char* name;
        int button;
        platform::POINT release; // in the window
        int16_t horizontal, vertical;
        MeasureUnits units;
    };
    // The strips start at 28, 28.
    const Case cases[] = {
        {"released in the contents", platform::MouseLeft, {200, 120}, 172, 92, MeasureUnits::Inches},
        {"released left of the strip", platform::MouseLeft, {120, 20}, 92, 0, MeasureUnits::Inches},
        {"released in the corner: back to the start",
         platform::MouseLeft,
         {15, 15},
         0,
         0,
         MeasureUnits::Inches},
        {"the right button switches the units",
         platform::MouseRight,
         {200, 120},
         0,
         0,
         MeasureUnits::Centimetres},
    };
    for (const Case& c : cases) {
        platform::POINT press = screen(18, 18);
        platform::InjectMouseMove(press.x, press.y);
        platform::InjectMouseButton(c.button, true, press.x, press.y);
        // The press itself is the caller's: taken off the queue.
        platform::MSG message;
        // The messages are removed without being dispatched, so the window does not start its own
        // handling of the press. The button stays down as far as the input state goes.
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
        }
        platform::POINT middle = screen(100, 100), release = screen(c.release.x, c.release.y);
        // The moves and the release are queued before the drag is called, because the call handles
        // the mouse itself and returns when the drag is over. With no release waiting, the test
        // would have nothing to end it.
        platform::InjectMouseMove(middle.x, middle.y);
        platform::InjectMouseMove(release.x, release.y);
        platform::InjectMouseButton(c.button, false, release.x, release.y);
        // A known shape is set first, so the check after the drag can tell that the shape in force
        // before it was restored.
        SetCursorShape(CursorCode::Arrow);
        field->DragRulerOrigin(corner, c.button == platform::MouseRight);
        EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow) << c.name << ": the cursor comes back";
        EXPECT_EQ(store.Rulers().OriginOffset(false), c.horizontal) << c.name;
        EXPECT_EQ(store.Rulers().OriginOffset(true), c.vertical) << c.name;
        EXPECT_EQ(store.Rulers().Units(), c.units) << c.name;
        // The offset is checked on the ruler object as well as in the store, since the ruler keeps
        // a copy of its own that the drag has to bring up to date.
        EXPECT_EQ(field->m_horizontalRulerObject->m_originOffset, c.horizontal) << c.name;
        EXPECT_FALSE(field->m_horizontalRulerObject->m_markerShown) << c.name << ": the guides are gone";
        Pump();
    }
    delete field;
}

// The tracking loop hands a press in the corner box to the ruler drag: the
// origin moves to the release point as with the drag called alone.
TEST_F(PaintingRulers, ThePressLoopTakesACornerPressToTheRulers) {
    VisualObject* field = RuledChild();
    // The view starts at 28,28, so the press at 18,18 falls in the corner box and not in the
    // contents.
    new ScrollView(field, 0, 0, Rect::Make(28, 28, 330, 250)); // inside the rulers
    Repaint();
    auto screen = [&](int x, int y) {
        platform::POINT p{x, y};
        platform::ClientToScreen(window->m_window, &p);
        return p;
    };
    platform::POINT press = screen(18, 18), release = screen(200, 120);
    platform::InjectMouseMove(press.x, press.y);
    platform::InjectMouseButton(platform::MouseLeft, true, press.x, press.y);
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
    }
    platform::InjectMouseMove(release.x, release.y);
    platform::InjectMouseButton(platform::MouseLeft, false, release.x, release.y);
    ActionResult result;
    // The loop gets the press as an argument, its messages having been taken off the queue above.
    // From there it should reach the same offsets as the direct drag: 200 - 28 = 172 and 120 - 28
    // = 92.
    field->ModalTrackingLoop(TrackingModePress, Point{18, 18}, 0, result);
    EXPECT_EQ(store.Rulers().OriginOffset(false), 172);
    EXPECT_EQ(store.Rulers().OriginOffset(true), 92);
    EXPECT_FALSE(field->m_horizontalRulerObject->m_markerShown);
    Pump();
    delete field;
}

// An object that draws a line of text in its contents and one in its
// frame, through its port.
class TextObject : public VisualObject {
public:
    TextObject() : VisualObject(1, 5, nullptr, Rect{}) {}
    void PaintContents(const ViewCursor&, int32_t, int32_t, Rect piece, Rect) override {
        // The text starts two pixels in from the piece, so a view at 20,20 puts it at 22,22, the
        // origin used for the test's points.
        Draw(piece.left + 2, piece.top + 2, contents);
    }
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override {
        // The base paints first, so the frame's text ends up on top of it. The text is drawn on
        // the frame pass alone, 12 pixels above the bottom: with the field ending at 80, that is y
        // 68.
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        if (frameOnly)
            Draw(piece.left, piece.bottom - 12, frame);
    }
    void Draw(int x, int y, const char* text) {
        m_port.DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y),
                        reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(std::strlen(text)),
                        m_port.m_font, 0, Black);
    }
    // Where a character of a text lies, from the text's start.
    int16_t Offset(const char* text, int characters) {
        // The width is measured with the same port and font that Draw uses, so the points built
        // from it fit the drawn text whatever font is in force.
        return m_port.TextWidth(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(characters),
                                m_port.m_font, 0);
    }
    const char* contents = "alpha beta(gamma)";
    const char* frame = "edge";
};

TEST_F(Painting, ARightPressWhileTheDebuggerIsOnShowsTheWordUnderThePoint) {
    auto* field = new TextObject;
    content->LinkChild(field, nullptr);
    field->SetRect(Rect::Make(20, 20, 220, 80));
    field->Realise();
    auto* view = new ScrollView(field, 0, 0, Rect::Make(20, 20, 220, 60));
    Settle({});
    // Two cursors are prepared from the same start. The first is switched from the object's own
    // rect to its view and serves presses on the contents; the second is left as it was started
    // and serves the press on the frame.
    ViewCursor cursor;
    field->StartParentCursor(cursor);
    cursor.ownRect = false;
    cursor.own = view;
    ViewCursor frameCursor;
    field->StartParentCursor(frameCursor);
    // Inside a character of the contents' text, drawn from 22,22.
    auto at = [&](const char* text, int character, int x0, int y0) {
        // One pixel right of the character's start and three below the top of the line keep the
        // point inside the character and off its edges. For the contents, index 2 is in alpha, 5
        // is the space, 7 is in beta and 12 is in gamma.
        return Point{static_cast<int16_t>(x0 + field->Offset(text, character) + 1),
                     static_cast<int16_t>(y0 + 3)};
    };
    struct Case {
        const char* name;
        bool debugger, frame, source;
        Point point;
        const char* word; // null: no pop-up
    };
    const Case cases[] = {
        {"the first word", true, false, false, at(field->contents, 2, 22, 22), "alpha"},
        {"a word ended by a bracket", true, false, false, at(field->contents, 7, 22, 22), "beta"},
        {"inside the brackets", true, false, false, at(field->contents, 12, 22, 22), "gamma"},
        {"on the space", true, false, false, at(field->contents, 5, 22, 22), nullptr},
        {"below the text", true, false, false, Point{30, 50}, nullptr},
        {"a source child leaves it to the child", true, false, true, at(field->contents, 2, 22, 22), nullptr},
        {"the debugger is off", false, false, false, at(field->contents, 2, 22, 22), nullptr},
        {"the frame's text", true, true, false, at(field->frame, 1, 20, 68), "edge"},
    };
    ActionResult result;
    String255 none;
    none.SetText("-");
    for (const Case& c : cases) {
        SetDebuggerActive(c.debugger);
        // The last word shown is set to a dash before each press. If no pop-up comes, the dash is
        // still there, so an old word from the case before cannot pass for a new one.
        ShowDebuggerPopupForField(none);
        if (c.frame)
            field->ContextPressOnFrame(frameCursor, c.point, 0, result);
        else
            field->ContextPressOnContents(c.source ? content : nullptr, cursor, c.point, 0, 0, 0, result);
        // The word is counted text, so the string is built from its length and not from an end
        // mark.
        std::string shown(reinterpret_cast<const char*>(LastDebuggerPopupWord().Text()),
                          LastDebuggerPopupWord().Length());
        EXPECT_EQ(shown, c.word != nullptr ? c.word : "-") << c.name;
        // Text capture must be off again after the press, also in the cases that find no word, and
        // the search must not have left anything for the window to repaint.
        EXPECT_FALSE(IsTextCaptureOn()) << c.name;
        EXPECT_FALSE(UpdatePending()) << c.name << ": nothing is painted on the screen";
    }
    // The debugger flag lives outside the fixture, so it is put back for the tests that follow.
    SetDebuggerActive(false);
}

TEST_F(Painting, TheRulerRangeShowsTwoLinesAndTakesThemOffAgain) {
    VisualObject* field = PlainChild(*content, 1, Rect::Make(10, 10, 210, 160), White);
    field->m_verticalRuler = field->m_horizontalRuler = 1;
    field->Realise();
    platform::InvalidateRect(window->m_window, nullptr, true);
    Pump();
    auto pixel = [&](int x, int y) {
        platform::HDC dc = platform::GetDC(window->m_window);
        platform::COLORREF colour = platform::GetPixel(dc, x, y);
        platform::ReleaseDC(window->m_window, dc);
        return colour & 0xFFFFFF;
    };
    // Points on the horizontal ruler (y 14) and the vertical one (x 14).
    struct Probe {
        int x, y;
    };
    const Probe probes[] = {{60, 14}, {90, 14}, {120, 14}, {14, 50}, {14, 80}, {14, 100}};
    std::vector<uint32_t> before;
    // The colours before any range is shown are kept, because a line shows by changing the pixel
    // under it and what lies there need not be the same at each probe.
    for (Probe p : probes)
        before.push_back(pixel(p.x, p.y));
    struct Case {
        const char* name;
        Rect range;
        std::vector<bool> inverted; // per probe
    };
    // The left and right edges of the range show on the horizontal ruler, its top and bottom on
    // the vertical one. The second range keeps 120 and 100 from the first, so those two lines must
    // still show after the change and not be cancelled by being drawn twice.
    const Case cases[] = {
        {"from 60 to 120, 50 to 100", Rect::Make(60, 50, 120, 100), {true, false, true, true, false, true}},
        {"moved: the old lines go", Rect::Make(90, 80, 120, 100), {false, true, true, false, true, true}},
        {"empty: taken off", Rect{0, 0, 0, 0}, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Both rulers get the whole range and each picks the two edges that lie along it. An empty
        // rect leaves no line, so the pixels have to return to the colours kept above.
        field->m_horizontalRulerObject->ShowRange(c.range);
        field->m_verticalRulerObject->ShowRange(c.range);
        for (size_t i = 0; i < std::size(probes); ++i)
            EXPECT_EQ(pixel(probes[i].x, probes[i].y) != before[i], c.inverted[i])
                << c.name << " probe " << i;
    }
}

TEST_F(Painting, ASelectedObjectInAWindowInstanceShowsItsHandles) {
    // The parent's kind is changed before the field is made, so the handles are painted for a
    // selected child of a window instance.
    content->m_kindCode = ObjectKindWindowInstance;
    VisualObject* field = PlainChild(*content, 1, Rect::Make(20, 20, 80, 60), White);
    field->m_selected = 1;
    field->Realise();
    platform::InvalidateRect(window->m_window, nullptr, true);
    Pump();
    ExpectWindowMatches(*window, "selected_handles", 100, 80);
    Rect handles[4];
    VisualObject::GetHandleRects(Rect::Make(20, 20, 80, 60), handles);
    // A handle is a square of 4 by 4 pixels centred on a corner: 20 - 2 = 18 to 20 + 2 = 22 for
    // the first, and 78..82 by 58..62 for the last. Half of it lies outside the object, so the
    // picture takes in some space around the field.
    EXPECT_TRUE(Same(handles[0], Rect::Make(18, 18, 22, 22)));
    EXPECT_TRUE(Same(handles[3], Rect::Make(78, 58, 82, 62)));
}

// An object with toolbar parts at the edges the test asks for.
class PartsOwner : public VisualObject {
public:
    // Any other position is answered with false, so an owner with neither flag set has no toolbar
    // parts at all.
    bool HasPartAt(int16_t position) const override {
        return (position == PartPositionTop && top) || (position == PartPositionLeft && left);
    }
    bool HasLargeToolbarButtons() const override { return large; }
    bool top = false, left = false, large = false;
};

// The shift is worked out from the owner's answers alone, so no window is needed. A top toolbar
// moves the rulers down and a left one moves them right, each without regard to the other: with
// both present and large, the results are the same 44 and 61 as for either one alone.
TEST(RulerPartShift, ToolbarsMoveTheRulersByTheirThicknessPlusOne) {
    struct Case {
        bool top, left, large;
        int16_t vertical, horizontal;
    };
    const Case cases[] = {
        {false, false, false, 0, 0}, {true, false, false, 31, 0}, {true, false, true, 44, 0},
        {false, true, false, 0, 35}, {false, true, true, 0, 61},  {true, true, true, 44, 61},
    };
    for (const Case& c : cases) {
        PartsOwner owner;
        owner.top = c.top;
        owner.left = c.left;
        owner.large = c.large;
        EXPECT_EQ(RulerPartShift(owner, true), c.vertical) << c.top << c.left << c.large;
        EXPECT_EQ(RulerPartShift(owner, false), c.horizontal) << c.top << c.left << c.large;
    }
}

} // namespace
