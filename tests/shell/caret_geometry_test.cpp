// The caret inside the visible part of its owner's view, and the geometry
// of native windows: frame conversions, placement and the cascade.
#include "native_window_fixture.h"

#include "platform/draw/system_metrics.h"
#include "platform/gui/caret.h"
#include "shell/app/field_caret.h"
#include "shell/native_windows/window_geometry.h"
#include "shell/native_windows/window_services.h"

namespace native_test {
namespace {

// Checks where the caret is made as its owner's view scrolls, and the rectangles native windows
// work with. The caret tests give the view to one content object and read the shared caret state
// after each call, through a reference that follows the changes. The geometry tests convert
// between content and outer rectangles, compare them with what the window system reports, and look
// for cascade slots and kind positions among windows they make. The caret, the look setting and
// the placement table are shared state, so a test sets what it depends on before it measures.
class CaretTest : public NativeWindowTest {
protected:
    // The owner must be attached to a window before a caret is made for it. The view starts
    // unscrolled and shows 200 by 100 pixels.
    void SetUp() override {
        NativeWindowTest::SetUp();
        window = Make(Rect::Make(20, 20, 320, 220), DocumentKind, true, &owner);
        owner->AttachNativeWindow(window, true);
        view.visible = Rect::Make(0, 0, 200, 100);
        view.origin.Set(0, 0);
    }
    // The caret is shared between the tests, so it is given up before the base class takes the
    // windows down.
    void TearDown() override {
        ReleaseCaret(nullptr);
        NativeWindowTest::TearDown();
    }
    // Returns a scrolled copy and leaves the view member alone, so a test can go back to the
    // unscrolled one. A negative dy moves the content up.
    ScrollViewDescription Scrolled(int16_t dy) const {
        ScrollViewDescription v = view;
        v.origin.Set(0, dy);
        return v;
    }
    RecordingContent* owner = nullptr;
    NativeWindow* window = nullptr;
    ScrollViewDescription view{};
};

TEST_F(CaretTest, ScrolledOutItHidesCrossingTheEdgeItIsClippedBackInItIsWhole) {
    CreateCaretFor(owner, view, 2, 16);
    SetCaretPosition(owner, 10, 10);
    ShowCaretIfOwned(owner);
    const CaretDefinition& caret = CurrentCaret();
    ASSERT_TRUE(caret.created);
    EXPECT_TRUE(caret.madeAt.Equals(Rect::Make(10, 10, 12, 26)));
    POINT at;
    GetCaretPos(&at);
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 10);
    // Crossing the top edge: made again at the part that shows (the
    // visible rectangle is one pixel larger on each side).
    SetCaretView(owner, Scrolled(-15));
    // Scrolled by -15 the caret would run from -5 to 11. The visible top of 0, made one pixel
    // larger, cuts it at -1, which leaves 12 of its 16 rows.
    EXPECT_TRUE(caret.clipped);
    EXPECT_TRUE(caret.madeAt.Equals(Rect::Make(10, -1, 12, 11)));
    // Out of sight: hidden, no caret made.
    SetCaretView(owner, Scrolled(-50));
    EXPECT_FALSE(caret.created);
    // Being shown is what the owner asked for, and created is whether a caret exists now. Keeping
    // them apart lets the caret return with the view, without another call to show it.
    EXPECT_TRUE(caret.shown);
    // Back in: whole again.
    SetCaretView(owner, view);
    EXPECT_TRUE(caret.created);
    EXPECT_FALSE(caret.clipped);
    EXPECT_TRUE(caret.madeAt.Equals(Rect::Make(10, 10, 12, 26)));
}

TEST_F(CaretTest, ASecondOwnerTakesItAndOthersChangeNothing) {
    RecordingContent other(ObjectKindTextEdit);
    other.AttachNativeWindow(window, true);
    CreateCaretFor(owner, view, 2, 16);
    SetCaretPosition(owner, 5, 6);
    ShowCaretIfOwned(owner);
    const CaretDefinition& caret = CurrentCaret();
    // Calls from a content that does not own the caret are ignored: its position, its shown state
    // and its owner stay as they were.
    SetCaretPosition(&other, 50, 60);
    HideCaretIfOwned(&other);
    ReleaseCaret(&other);
    EXPECT_TRUE(HasCaret(owner));
    EXPECT_EQ(caret.x, 5);
    EXPECT_TRUE(caret.shown);
    // Defining it for another owner releases the first one's.
    CreateCaretFor(&other, view, 1, 0);
    EXPECT_FALSE(HasCaret(owner));
    EXPECT_TRUE(HasCaret(&other));
    // nullptr asks whether the caret has an owner at all.
    EXPECT_TRUE(HasCaret(nullptr));
    EXPECT_EQ(caret.width, 2); // 1 becomes 2 for a text edit control
    // A height of 0 is replaced by the height of a window border.
    EXPECT_EQ(caret.height, GetSystemMetrics(SM_CYBORDER));
    // The first owner had its caret shown, but that does not pass to the new owner, which has to
    // show its own.
    EXPECT_FALSE(caret.shown);
    // The second owner is a local object, so the caret is released before it goes out of scope.
    ReleaseCaret(&other);
    EXPECT_FALSE(HasCaret(nullptr));
}

// Suspending removes the caret but leaves it with its owner, so an update of the window can make
// it again with no call from the owner.
TEST_F(CaretTest, SuspendedAndResumedWithItsWindow) {
    CreateCaretFor(owner, view, 2, 16);
    ShowCaretIfOwned(owner);
    SuspendCaret();
    EXPECT_FALSE(CurrentCaret().created);
    EXPECT_TRUE(HasCaret(owner));
    window->Update();
    EXPECT_TRUE(CurrentCaret().created);
}

class WindowGeometryTest : public NativeWindowTest {};

// Widening a content rectangle to the outer one and narrowing it again must give the same
// rectangle, for the listed kinds and in both looks. An error of one pixel here would make a
// window creep each time its bounds are read and set again.
TEST_F(WindowGeometryTest, OuterAndContentRectanglesAreInverse) {
    const uint16_t kinds[] = {0x0000, 0x0100, 0x0300, 0x4700, 0x0001, 0x0901, 0x0002,
                              0x0003, 0x0004, 0x0204, 0x0904, 0x0006, 0x0206, 0x0005};
    for (bool threeD : {false, true}) {
        GraphicsSettings().threeDLook = threeD;
        for (uint16_t kind : kinds) {
            if (!threeD && kind == 0x0901)
                continue; // the old look's caption dialog is measured by its own rule
            Rect content = Rect::Make(30, 40, 230, 190);
            Rect outer = OuterRectForContent(kind, content);
            EXPECT_TRUE(ContentRectForOuter(kind, outer).Equals(content))
                << std::hex << kind << (threeD ? " 3-D" : " old");
            EXPECT_LE(outer.left, content.left);
            EXPECT_LE(outer.top, content.top);
        }
    }
}

TEST_F(WindowGeometryTest, TheContentRectangleIsTheClientAreaOfTheWindow) {
    for (bool threeD : {false, true}) {
        GraphicsSettings().threeDLook = threeD;
        for (uint16_t kind : {DocumentKind, uint16_t(0x0001), uint16_t(0x0002)}) {
            NativeWindow* window = Make(Rect::Make(50, 60, 350, 260), kind, true);
            Rect bounds;
            window->GetBounds(bounds);
            RECT client;
            GetClientRect(window->m_window, &client);
            // The client origin is mapped into the main window, because GetBounds gives the
            // content rectangle in the coordinates of that parent.
            POINT origin{0, 0};
            MapWindowPoints(window->m_window, main, &origin, 1);
            EXPECT_EQ(bounds.left, origin.x) << kind;
            EXPECT_EQ(bounds.top, origin.y) << kind;
            EXPECT_EQ(bounds.Width(), client.right) << kind;
            EXPECT_EQ(bounds.Height(), client.bottom) << kind;
            // Moving to a content rectangle and reading it back.
            window->SetBoundsIfChanged(Rect::Make(70, 80, 270, 230));
            window->GetBounds(bounds);
            EXPECT_TRUE(bounds.Equals(Rect::Make(70, 80, 270, 230))) << kind;
            DestroyAndRelease(window);
        }
    }
}

// The counts fit one slot for 54 pixels of height, rounded down and kept between 6 and 20: 400
// gives 7, 1079 gives 19 and 1080 gives 20. The window is then 12 pixels smaller than the area for
// each slot, so a height of 400 gives a right edge of 516 and a bottom of 316.
TEST_F(WindowGeometryTest, CascadeSlotsFollowTheAreasHeight) {
    struct Case {
        int height;
        int slots;
    };
    for (Case c :
         {Case{200, 6}, Case{323, 6}, Case{400, 7}, Case{1079, 19}, Case{1080, 20}, Case{2000, 20}}) {
        Rect area = Rect::Make(0, 0, 600, static_cast<int16_t>(c.height));
        Rect out;
        NativeWindow::FindCascadeSlot(area, out);
        EXPECT_EQ(out.left, 0);
        EXPECT_EQ(out.right, 600 - 12 * c.slots) << c.height;
        EXPECT_EQ(out.bottom, c.height - 12 * c.slots) << c.height;
    }
}

TEST_F(WindowGeometryTest, ANewWindowTakesTheFirstFreeCascadeSlot) {
    Rect area = Rect::Make(10, 10, 600, 500);
    // A slot lies 12 pixels right of and 18 below the one before, so slot 3 starts at 46, 64. Slot
    // 2 is left free for the search to find.
    for (int slot : {0, 1, 3}) {
        int16_t top = static_cast<int16_t>(10 + 18 * slot);
        NativeWindow* w =
            Make(Rect::Make(10 + 12 * slot, top, 300 + 12 * slot, top + 150), DocumentKind, true);
        Rect bounds;
        w->GetWindowBounds(bounds);
        // The search below means something only if the windows really stand at the tops of their
        // slots.
        ASSERT_EQ(bounds.top, top);
    }
    Rect out;
    NativeWindow::FindCascadeSlot(area, out);
    EXPECT_EQ(out.left, 10 + 24);
    EXPECT_EQ(out.top, 10 + 36);
    // With every slot of the first column taken, the next column's pass
    // finds slot 0 free; its column offset stays out of the result.
    for (int slot : {2, 4, 5, 6, 7, 8})
        Make(
            Rect::Make(10, static_cast<int16_t>(10 + 18 * slot), 300, static_cast<int16_t>(160 + 18 * slot)));
    // The last six windows all start at left 10, away from the 12-pixel steps, and still take
    // their slots. With slots 0, 1 and 3 they fill the nine that a height of 490 gives.
    NativeWindow::FindCascadeSlot(area, out);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 10);
}

TEST_F(WindowGeometryTest, PlacementAtAKindsPosition) {
    NativeWindow* window = Make(Rect::Make(20, 20, 220, 170), DocumentKind, false);
    Rect before;
    window->GetWindowBounds(before);
    // The entry gets a usable rectangle, so if the window stays put it is the kind number that is
    // passed over and not an empty entry.
    PlacementTableEntry(14).rect = Rect::Make(300, 300, 400, 400);
    window->PlaceAtKindPosition(14);
    window->PlaceAtKindPosition(0);
    Rect after;
    window->GetWindowBounds(after);
    EXPECT_TRUE(after.Equals(before));
    // An entry entirely below the client area moves up until its top meets
    // the client bottom.
    RECT client;
    GetClientRect(main, &client);
    PlacementTableEntry(3).rect = Rect::Make(40, static_cast<int16_t>(client.bottom + 100), 240,
                                             static_cast<int16_t>(client.bottom + 250));
    window->PlaceAtKindPosition(3);
    window->GetWindowBounds(after);
    EXPECT_EQ(after.top, client.bottom);
    EXPECT_EQ(after.left, 40);
    // The window is moved up and not cut: its top goes from 100 below the client bottom to the
    // bottom itself, with the height of 150 kept.
    EXPECT_EQ(after.Height(), 150);
    // Kind 6 keeps the window's size.
    PlacementTableEntry(6).rect = Rect::Make(100, 50, 101, 51);
    // The entry is one pixel in size, so a height of 150 afterwards shows that just its position
    // was used.
    window->PlaceAtKindPosition(6);
    window->GetWindowBounds(after);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(after.Height(), 150);
    EXPECT_EQ(after.Width(), 199);
}

TEST(WindowGeometryUnits, LayoutUnitsGiveTheDialogUnitsBack) {
    // The quotient is cut to a whole number, so a result a trace below it would lose a pixel; the
    // loop shows that this does not happen for sizes 1 to 40.
    for (int16_t pixels = 1; pixels <= 40; ++pixels) {
        EXPECT_EQ(ScaleLayoutUnits(7, pixels, 7.0), pixels);
        EXPECT_EQ(ScaleLayoutUnits(13, pixels, 13.0), pixels);
    }
    EXPECT_EQ(ScaleLayoutUnits(-7, 6, 7.0), -6); // truncated towards zero
    // 3 times 6 is 18, and 18 / 7 is 2.57, which is cut to 2.
    EXPECT_EQ(ScaleLayoutUnits(3, 6, 7.0), 2);
}

} // namespace
} // namespace native_test
