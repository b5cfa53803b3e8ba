// Dragging window objects: acceptance flags, the outline that a second
// drawing takes away, the cursors over windows that take or refuse a drop,
// drops and the events they post at the head of the event queue, group
// moves along one axis with Shift, the press held still, and the
// evaluator's mouse functions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/system_sources.h"
#include "core/text/cursor_shape.h"
#include "core/text/keyboard_queries.h"
#include "core/text/tick_count.h"
#include "native_window_fixture.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "shell/native_windows/drag_state.h"
#include "windows/container_object.h"

namespace native_test {
namespace {

// A field of a test window: its region is its rectangle, it moves and sizes
// as it is told and counts its drop markers.
class DragField : public VisualObject {
public:
    // The kind code is what the accept flags are checked against, and the rectangle is in client
    // coordinates of the window. No parent is set here: Add does that, and a field built directly,
    // as some tests do, stays outside any container.
    DragField(int16_t kindCode, Rect rect) {
        m_kindCode = kindCode;
        m_rect = rect;
    }
    void BuildClipRegion(Region& region, int16_t) override { region.SetRect(m_rect); }
    void MoveBy(int16_t dx, int16_t dy) override { m_rect.Offset(dx, dy); }
    // Just the right and bottom edges move and the top left corner stays: a change of (10, 20)
    // turns (30, 30, 80, 50) into (30, 30, 90, 70). The sums are int, hence the casts back to 16
    // bits.
    void ResizeBy(int16_t dx, int16_t dy) override {
        m_rect.right = static_cast<int16_t>(m_rect.right + dx);
        m_rect.bottom = static_cast<int16_t>(m_rect.bottom + dy);
    }
    // The counter is a balance: showing adds one and taking away subtracts one. It is 0 again
    // after matched calls, and a marker drawn twice without being taken away would read 2.
    void DrawChildMarker(VisualObject*, bool show) override { markers += show ? 1 : -1; }
    // Rows count from 1 and are ten pixels high. With the top at 100, a point at y = 125 gives 1 +
    // 25 / 10 = 3.
    int32_t RowAtPoint(Point& point, bool) const override { return 1 + (point.y - m_rect.top) / 10; }
    int markers = 0;
};

// A window content whose objects are found at their rectangles.
class DragWindow : public ContainerObject {
public:
    DragWindow() : ContainerObject(1) {}
    // Children are tried in link order, so of two overlapping fields the earlier one wins. Over
    // empty ground the window itself comes back and not null; the drop tests rely on this to tell
    // a window from an object in it.
    VisualObject* FindTargetByUse(Point point, int16_t) override {
        for (VisualObject* child = NextChild(nullptr); child != nullptr; child = NextChild(child)) {
            Rect rect;
            child->GetRect(rect);
            if (rect.ContainsPoint(point))
                return child;
        }
        return this;
    }
    void DrawChildMarker(VisualObject*, bool show) override { markers += show ? 1 : -1; }
    // The parent and the native window are set before the field is linked. The native window is
    // taken from the content at this moment, so the content must already have one, as it does
    // after MakeWindow. The returned pointer is for the test to look at; the test does not delete
    // it.
    DragField* Add(int16_t kindCode, Rect rect) {
        auto* field = new DragField(kindCode, rect);
        field->m_parent = this;
        field->AttachNativeWindow(m_nativeWindow, false);
        LinkChild(field, nullptr);
        return field;
    }
    int markers = 0;
};

// The key states from the window manager, with Shift and Control as the
// tests set them.
bool shiftDown = false;
bool controlDown = false;
// Shift and Control come from the two variables, so a test can hold them without injecting keys
// that would pass through the windows too. Other keys are read from GetKeyState, whose high bit,
// 0x8000, means down.
bool KeyDown(uint16_t key) {
    if (key == VirtualKey::Shift)
        return shiftDown;
    if (key == VirtualKey::Control)
        return controlDown;
    return (GetKeyState(key) & 0x8000) != 0;
}
// The immediate state is read from the system for all keys; shiftDown and controlDown have no
// effect here.
bool KeyDownNow(uint16_t key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// A clock that moves on 10 milliseconds each time it is read.
int64_t clockNow = 0;
// The step is added before the value is returned, and the count is not reset between tests, so
// only differences between two readings mean something. A wait of 250 milliseconds ends after 25
// readings, without real time passing.
int64_t TickingClock() {
    return clockNow += 10;
}

// One call of FakeCopy with its arguments. The pointers are for comparing; the record owns neither
// object.
struct CopyCall {
    VisualObject* object;
    VisualObject* target;
    Rect rect;
};
std::vector<CopyCall> copies;
std::vector<VisualObject*> removed;
int passed = 0;
// What FakeCopy answers. Null, the value SetUp gives it, plays a copy that could not be made; a
// test that wants success points it at an object of its own, which must outlive the events that
// name it.
VisualObject* madeCopy = nullptr;
VisualObject* FakeCopy(VisualObject* object, VisualObject* target, Rect rect) {
    copies.push_back(CopyCall{object, target, rect});
    return madeCopy;
}
// The removal is noted and not carried out, so the object stays linked in its window and can still
// be looked at afterwards.
void FakeRemove(VisualObject*, VisualObject* object) {
    removed.push_back(object);
}
void FakePass(VisualObject*) {
    ++passed;
}
// The order of the initialisers is copy, remove, pass on. The object has static lifetime because
// SetDragServices is handed its address, which has to stay valid until TearDown passes null.
const DragServices fakeServices{FakeCopy, FakeRemove, FakePass};

class DragTest : public NativeWindowTest {
protected:
    // The keyboard sources are saved and replaced before the base class makes its windows, so the
    // window code runs with the test's answers from the start. The test's own event queue goes in
    // afterwards, with the old pointer kept for TearDown.
    void SetUp() override {
        shiftDown = controlDown = false;
        previousQueries = SystemSources().keyboard;
        SystemSources().keyboard.isKeyDown = KeyDown;
        SystemSources().keyboard.isKeyDownNow = KeyDownNow;
        NativeWindowTest::SetUp();
        ResetCursorShapeState();
        previousQueue = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMethods, &events);
        copies.clear();
        removed.clear();
        passed = 0;
        madeCopy = nullptr;
    }
    // The services are dropped and the queue is emptied first. The old queue must be back in its
    // entry before the fixture is destroyed, since events is a member of it and the entry would
    // otherwise point at a dead object.
    void TearDown() override {
        SetDragServices(nullptr);
        events.DeleteAll();
        SetQueueEntry(QueueEntryMethods, previousQueue);
        // Hold tests press the left button and do not release it. Letting it go here, while the
        // base fixture still stands, keeps the pressed state out of the next test.
        InjectMouseButton(MouseLeft, false, 0, 0);
        NativeWindowTest::TearDown();
        SystemSources().keyboard = previousQueries;
        ResetCursorShapeState();
    }
    // A document window at the rectangle of the main client area.
    DragWindow* MakeWindow(Rect rect) {
        // The content is made first because the native window takes it in its constructor, and its
        // rectangle is set last because the client area is known only once the window exists. A
        // client rectangle starts at (0, 0), so the content's coordinates are client coordinates.
        auto* content = new DragWindow();
        auto* window = new NativeWindow(content, rect, DocumentKind, true);
        window->SetOwner(content, false);
        window->BringToFront(true);
        RECT client;
        GetClientRect(window->m_window, &client);
        content->SetRect(Rect::FromRECT(client));
        Pump();
        return content;
    }
    // Main-window coordinates of a point of a window's client area.
    static Point InMain(VisualObject* content, int x, int y) {
        // PointToMainWindow changes the point in place. The content's port must already belong to
        // its window, so this works only on a content that came from MakeWindow.
        Point point;
        point.Set(static_cast<int16_t>(x), static_cast<int16_t>(y));
        content->m_port.PointToMainWindow(point);
        return point;
    }
    POINT OnScreen(Point inMain) const {
        POINT p{inMain.x, inMain.y};
        ClientToScreen(main, &p);
        return p;
    }
    // The mouse moves to the point and the drag is told.
    void MoveTo(DragState& drag, Point inMain, int16_t code = DragTrackMove) {
        // The real cursor is moved and the messages are handled before the drag is told, so code
        // that asks the system for the mouse position and code that uses the given point see the
        // same place. The first point tracked after Begin becomes the base from which the movement
        // is measured.
        POINT p = OnScreen(inMain);
        InjectMouseMove(p.x, p.y);
        Pump();
        drag.Track(code, 0, inMain);
    }
    // Gives null when the front entry is of another type, which the tests check before they use
    // it. The event stays in the queue and the queue keeps owning it.
    DragEvent* FrontEvent() { return dynamic_cast<DragEvent*>(events.Front()); }
    // The pixels of a window's client area on the screen.
    std::vector<uint32_t> Pixels(VisualObject* content) {
        // The pixels are read from the screen, row by row, and not from the window's own drawing,
        // so an outline counts whatever context it was drawn through. Two results can be compared
        // directly as long as the window keeps its place and size.
        RECT client;
        GetClientRect(content->m_nativeWindow->m_window, &client);
        std::vector<uint32_t> pixels;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x) {
                POINT p{x, y};
                ClientToScreen(content->m_nativeWindow->m_window, &p);
                pixels.push_back(ScreenPixel(p.x, p.y));
            }
        return pixels;
    }

    ActionQueue events;
    ActionQueue* previousQueue = nullptr;
    // The keyboard's answers before the test, put back after it.
    KeyboardSourceServices previousQueries;
};

TEST(DragAcceptance, OnlyTheExactValue4000AcceptsEveryKind) {
    // The value 0x4000 alone takes every kind, even 7. With another bit beside it the low bits
    // decide: 0x4001 takes 1025 through bit 0 and refuses 1027. Kinds 1028 and 1032 have no bit,
    // so even 0xFF refuses them, and 0x7F refuses 1035 because 0x80 is missing.
    struct Case {
        uint32_t flags;
        int16_t kind;
        bool accepted;
    } cases[] = {
        {0x4000, 1025, true}, {0x4000, 1027, true},  {0x4000, 7, true},   {0, 1025, false},
        {0x4001, 1025, true}, {0x4001, 1027, false}, {0x1, 1025, true},   {0x2, 1026, true},
        {0x4, 1027, true},    {0x8, 1029, true},     {0x10, 1030, true},  {0x20, 1031, true},
        {0x40, 1034, true},   {0x80, 1035, true},    {0xFF, 1028, false}, {0xFF, 1032, false},
        {0x7F, 1035, false},  {0x100, 1025, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsDraggedKind(c.flags, c.kind), c.accepted)
            << std::hex << c.flags << " " << std::dec << c.kind;
}

TEST_F(DragTest, AnObjectInNoContainerStartsNoDrag) {
    DragField loose(1025, Rect::Make(0, 0, 10, 10));
    // Set to true beforehand, so the check below proves that Begin writes false and does not
    // merely leave the variable alone.
    bool started = true;
    EXPECT_EQ(DragState::Begin(&loose, DragKindMove, started), nullptr);
    EXPECT_FALSE(started);
}

TEST_F(DragTest, AReleaseAtTheStartPointDropsNothingAndPostsNoEvent) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* field = window->Add(1025, Rect::Make(30, 30, 130, 50));
    bool started = false;
    auto drag = DragState::Begin(field, DragKindMove, started);
    ASSERT_TRUE(started);
    // A drag is registered as the current one as soon as Begin returns, before the mouse has
    // moved.
    EXPECT_EQ(DragState::Current(), drag.get());
    Point start = InMain(window, 40, 40);
    MoveTo(*drag, start);
    MoveTo(*drag, start, DragTrackRelease);
    // Dropped here means that the release has ended the drag, not that something was delivered:
    // the event queue stays empty.
    EXPECT_TRUE(drag->IsDropped());
    EXPECT_FALSE(drag->IsFeedbackShown());
    EXPECT_TRUE(events.IsEmpty());
    // Also after a tour that comes back to where it began.
    drag = DragState::Begin(field, DragKindMove, started);
    MoveTo(*drag, start);
    // The point differs from the base by (40, 50), so the outline appears. The release back at the
    // base has to remove it again and count as no movement.
    MoveTo(*drag, InMain(window, 80, 90));
    EXPECT_TRUE(drag->IsFeedbackShown());
    MoveTo(*drag, start, DragTrackRelease);
    EXPECT_FALSE(drag->IsFeedbackShown());
    EXPECT_TRUE(events.IsEmpty());
    // Destroying the drag object takes back what Begin set up: the current drag is null again and
    // the cursor is the arrow.
    drag.reset();
    EXPECT_EQ(DragState::Current(), nullptr);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
}

TEST_F(DragTest, TheOutlineDrawnTwiceLeavesTheFramebufferAsItWas) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* field = window->Add(1025, Rect::Make(30, 30, 130, 60));
    // The window has to be painted completely before the first picture is taken. A paint message
    // still waiting would change pixels later and make the comparisons fail for a reason that has
    // nothing to do with the outline.
    UpdateWindow(window->m_nativeWindow->m_window);
    Pump();
    std::vector<uint32_t> before = Pixels(window);
    bool started = false;
    auto drag = DragState::Begin(field, DragKindMove, started);
    MoveTo(*drag, InMain(window, 40, 40));
    MoveTo(*drag, InMain(window, 70, 75));
    ASSERT_TRUE(drag->IsFeedbackShown());
    std::vector<uint32_t> shown = Pixels(window);
    EXPECT_NE(shown, before);
    // The outline of the field's rectangle, moved by the drag.
    EXPECT_TRUE(drag->ResultRect().Equals(Rect::Make(30, 30, 130, 60)));
    // Back at the start: the outline is drawn a second time, at the same
    // place, and nothing new is drawn.
    MoveTo(*drag, InMain(window, 40, 40));
    EXPECT_EQ(Pixels(window), before);
    MoveTo(*drag, InMain(window, 60, 50));
    EXPECT_NE(Pixels(window), before);
    // The last point left an outline on the screen. Cancelling must remove it as a move or a
    // release does, so the pixels equal the first picture again.
    MoveTo(*drag, InMain(window, 40, 40), DragTrackCancel);
    EXPECT_EQ(Pixels(window), before);
}

TEST_F(DragTest, OverAnotherWindowTheCursorTellsWhetherItTakesTheObject) {
    // The three windows do not overlap: the source is on the left, the taking one at the upper
    // right and the refusing one below it. A point therefore belongs to exactly one of them,
    // whatever their order on the screen.
    DragWindow* taking = MakeWindow(Rect::Make(340, 20, 540, 200));
    taking->m_acceptFlags = AcceptEveryObject;
    DragWindow* refusing = MakeWindow(Rect::Make(340, 220, 540, 400));
    refusing->m_acceptFlags = 0;
    DragWindow* source = MakeWindow(Rect::Make(20, 20, 320, 240));
    // The permission to drop into other windows is read from the window the drag comes from; the
    // accept flags are read from the window under the mouse. Both must agree.
    source->m_crossWindowDrops = 1;
    DragField* field = source->Add(1025, Rect::Make(30, 30, 130, 60));
    bool started = false;
    auto drag = DragState::Begin(field, DragKindMove, started);
    EXPECT_EQ(CurrentCursorShape(), 16);
    MoveTo(*drag, InMain(source, 40, 40));
    MoveTo(*drag, InMain(taking, 50, 50));
    EXPECT_EQ(CurrentCursorShape(), 16);
    MoveTo(*drag, InMain(refusing, 50, 50));
    EXPECT_EQ(CurrentCursorShape(), 13);
    EXPECT_FALSE(drag->IsFeedbackShown());
    MoveTo(*drag, InMain(taking, 60, 60));
    EXPECT_EQ(CurrentCursorShape(), 16);
    // A release over the refusing window drops nothing.
    MoveTo(*drag, InMain(refusing, 60, 60), DragTrackRelease);
    EXPECT_TRUE(events.IsEmpty());

    // Without cross-window drops even the window that takes all refuses.
    source->m_crossWindowDrops = 0;
    // The right side runs first, so this Begin happens while the earlier drag object still exists;
    // the assignment then destroys that one. Its end must not disturb the new current drag.
    drag = DragState::Begin(field, DragKindMove, started);
    MoveTo(*drag, InMain(source, 40, 40));
    MoveTo(*drag, InMain(taking, 50, 50));
    EXPECT_EQ(CurrentCursorShape(), 13);
    // Back over its own window the drag goes on.
    MoveTo(*drag, InMain(source, 50, 50));
    EXPECT_EQ(CurrentCursorShape(), 16);
    MoveTo(*drag, InMain(source, 40, 40), DragTrackCancel);
}

TEST_F(DragTest, AKindFourDropPostsEvent79WithTheRectMovedByTheDrag) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* field = window->Add(1025, Rect::Make(30, 30, 130, 60));
    SetDragServices(&fakeServices);
    // An entry already waiting shows where the drop is posted: afterwards the queue holds two, and
    // the drag event stands in front of this one.
    events.PushFront(std::make_unique<BareAction>());
    bool started = false;
    auto drag = DragState::Begin(field, DragKindCopy, started);
    MoveTo(*drag, InMain(window, 40, 40));
    MoveTo(*drag, InMain(window, 55, 50));
    // The way from the base (40, 40) to (65, 52) is (25, 12), so the rectangle (30, 30, 130, 60)
    // arrives at (55, 42, 155, 72). The stop at (55, 50) between them does not add to it.
    MoveTo(*drag, InMain(window, 65, 52), DragTrackRelease);
    EXPECT_EQ(passed, 1); // the dragged value went on first
    EXPECT_FALSE(drag->IsFeedbackShown());
    ASSERT_EQ(events.Count(), 2u);
    DragEvent* event = FrontEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Kind(), PendingActionEvent);
    EXPECT_EQ(event->m_type, DragEventCopyDrop);
    EXPECT_EQ(event->m_dragKind, DragKindCopy);
    EXPECT_EQ(event->m_object, field);
    EXPECT_EQ(event->m_window, window);
    EXPECT_EQ(event->m_container, window);
    EXPECT_EQ(event->m_flag, 1);
    EXPECT_TRUE(event->m_rect.Equals(Rect::Make(55, 42, 155, 72)))
        << event->m_rect.left << "," << event->m_rect.top;

    // Carried out, the copy lands at the event's rectangle and a new object
    // is announced with drag kind 98.
    DragField copy(1025, Rect::Make(0, 0, 0, 0));
    madeCopy = &copy;
    // Unlink hands the event's ownership to the test, so the front entry after HandleDropEvent is
    // the announcement and not the event just handled. The static_cast is sound because FrontEvent
    // has already found this entry to be a DragEvent.
    std::unique_ptr<PendingAction> taken = events.Unlink(event);
    DragState::HandleDropEvent(*static_cast<DragEvent*>(taken.get()));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].object, field);
    EXPECT_EQ(copies[0].target, window);
    EXPECT_TRUE(copies[0].rect.Equals(Rect::Make(55, 42, 155, 72)));
    EXPECT_TRUE(field->m_rect.Equals(Rect::Make(30, 30, 130, 60))); // the original stays
    DragEvent* announced = FrontEvent();
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->m_type, DragEventDrop);
    EXPECT_EQ(announced->m_dragKind, DragKindNewObject);
    EXPECT_EQ(announced->m_object, &copy);
    // The announcement points at the local copy object, which is gone before TearDown runs, so the
    // queue is emptied while it still exists.
    events.DeleteAll();
}

TEST_F(DragTest, AKindThreeDropMovesTheObjectInItsWindow) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* field = window->Add(1025, Rect::Make(30, 30, 130, 60));
    bool started = false;
    auto drag = DragState::Begin(field, DragKindMove, started);
    MoveTo(*drag, InMain(window, 40, 40));
    // The movement is (10, 30), which takes the field to (40, 60, 140, 90). No services are set,
    // so a move inside one window must manage without them. The release just posts the event; the
    // field moves when the event is handled.
    MoveTo(*drag, InMain(window, 50, 70), DragTrackRelease);
    DragEvent* event = FrontEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_type, DragEventDrop);
    DragState::HandleDropEvent(*event);
    EXPECT_TRUE(field->m_rect.Equals(Rect::Make(40, 60, 140, 90)));
    // The one entry is the drop event itself, which was handled in place and not unlinked.
    EXPECT_EQ(events.Count(), 1u); // a move makes no new object to announce
}

TEST_F(DragTest, WithoutTheWindowInstancesCopyObjectToWindowCopiesNothing) {
    DragWindow* source = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragWindow* other = MakeWindow(Rect::Make(340, 20, 540, 200));
    DragField* field = source->Add(1025, Rect::Make(30, 30, 130, 60));
    EXPECT_EQ(CopyObjectToWindow(field, other, Rect::Make(0, 0, 10, 10)), nullptr);
    // A move to another window whose copy fails keeps the object where it
    // was; with a copy made, the object leaves its old window.
    SetDragServices(&fakeServices);
    // The fake answers null here. The one recorded call shows that the copy was tried; with no
    // copy there must be no removal and no event, or the object would be lost from both windows.
    EXPECT_EQ(DragState::PlaceObject(field, Rect::Make(5, 5, 105, 35), other, false, true), nullptr);
    EXPECT_EQ(copies.size(), 1u);
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(events.IsEmpty());
    DragField copy(1025, Rect::Make(5, 5, 105, 35));
    madeCopy = &copy;
    EXPECT_EQ(DragState::PlaceObject(field, Rect::Make(5, 5, 105, 35), other, false, true), &copy);
    // The first attempt added nothing to this list, so the single entry belongs to the successful
    // one. The original is removed only once a copy exists.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], field);
    ASSERT_NE(FrontEvent(), nullptr);
    EXPECT_EQ(FrontEvent()->m_dragKind, DragKindNewObject);
    EXPECT_EQ(FrontEvent()->m_window, other);
    events.DeleteAll();
}

TEST_F(DragTest, ADropOnAnObjectThatTakesItPostsEvent64ToIt) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* dragged = window->Add(1025, Rect::Make(30, 30, 130, 60));
    DragField* list = window->Add(1027, Rect::Make(30, 100, 200, 200));
    list->m_dropEnabled = 1;
    list->m_acceptFlags = 0x4001; // text fields only
    DragField* refusing = window->Add(1027, Rect::Make(210, 100, 280, 200));
    // This field is ready for drops as the list is, but its flags name kind 1027 alone, so it
    // refuses the dragged field of kind 1025. The accept flags are thus what separates the two.
    refusing->m_dropEnabled = 1;
    refusing->m_acceptFlags = 0x4; // lists only
    bool started = false;
    auto drag = DragState::Begin(dragged, DragKindDropOn, started);
    EXPECT_EQ(CurrentCursorShape(), 14);
    MoveTo(*drag, InMain(window, 40, 40));
    MoveTo(*drag, InMain(window, 50, 120));
    EXPECT_EQ(drag->Target(), list);
    EXPECT_EQ(window->markers, 1); // the list's container marks it
    MoveTo(*drag, InMain(window, 60, 130));
    EXPECT_EQ(window->markers, 1); // still the same target: no second marker
    MoveTo(*drag, InMain(window, 230, 130));
    EXPECT_EQ(drag->Target(), nullptr);
    EXPECT_EQ(window->markers, 0);
    // The drag jumps from the refusing field straight to a release over the list. The release must
    // find its target by itself, and it leaves no marker behind.
    MoveTo(*drag, InMain(window, 70, 140), DragTrackRelease);
    EXPECT_EQ(window->markers, 0);
    DragEvent* event = FrontEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_type, DragEventDrop);
    // For a drop onto an object the event names the receiver, not the object that was dragged; a
    // copy drop names the dragged one.
    EXPECT_EQ(event->m_object, list);
    EXPECT_EQ(event->m_dragKind, DragKindDropOn);

    // Kind 2 shows its own cursor.
    drag.reset();
    // The old drag is destroyed before the new one begins. Its end puts the arrow back, and after
    // a plain assignment that could come later than the cursor of the new drag.
    drag = DragState::Begin(dragged, DragKindDropOnOther, started);
    EXPECT_EQ(CurrentCursorShape(), 15);
}

TEST_F(DragTest, AGroupDragWithShiftMovesAlongTheAxisOfTheLargerMovement) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* first = window->Add(1025, Rect::Make(30, 30, 80, 50));
    DragField* second = window->Add(1025, Rect::Make(30, 60, 80, 80));
    DragField* other = window->Add(1025, Rect::Make(100, 60, 150, 80));
    first->m_selected = second->m_selected = 1;
    bool started = false;
    auto drag = DragState::Begin(first, DragKindGroupMove, started);
    EXPECT_EQ(drag->Kind(), DragKindGroupMove);
    shiftDown = true;
    MoveTo(*drag, InMain(window, 40, 40));
    // The movement is (30, 10). With Shift down the larger part wins and the other becomes 0, so
    // both selected fields go 30 to the right and the unselected one stays. Shift is set after
    // Begin, so it is read during the drag.
    MoveTo(*drag, InMain(window, 70, 50));
    MoveTo(*drag, InMain(window, 70, 50), DragTrackRelease);
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(60, 30, 110, 50)));
    EXPECT_TRUE(second->m_rect.Equals(Rect::Make(60, 60, 110, 80)));
    EXPECT_TRUE(other->m_rect.Equals(Rect::Make(100, 60, 150, 80)));
    // The larger movement vertical: only down.
    drag = DragState::Begin(first, DragKindGroupMove, started);
    MoveTo(*drag, InMain(window, 40, 40));
    // From the base (40, 40) the movement is (5, 30), cut down to (0, 30): the field goes from
    // (60, 30) to (60, 60). A group move is done by the release itself, with no event to handle.
    MoveTo(*drag, InMain(window, 45, 70), DragTrackRelease);
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(60, 60, 110, 80)));
    // Without Shift both ways.
    shiftDown = false;
    drag = DragState::Begin(first, DragKindGroupMove, started);
    MoveTo(*drag, InMain(window, 40, 40));
    MoveTo(*drag, InMain(window, 45, 50), DragTrackRelease);
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(65, 70, 115, 90)));
}

TEST_F(DragTest, AGroupDragWithControlDownCopiesAndAResizeMovesOneCorner) {
    DragWindow* window = MakeWindow(Rect::Make(20, 20, 320, 240));
    DragField* first = window->Add(1025, Rect::Make(30, 30, 80, 50));
    first->m_selected = 1;
    SetDragServices(&fakeServices);
    controlDown = true;
    bool started = false;
    auto drag = DragState::Begin(first, DragKindGroupMove, started);
    // Control is let go at once, so the kind that comes out was settled in Begin and does not
    // depend on the key during the drag.
    controlDown = false;
    EXPECT_EQ(drag->Kind(), DragKindGroupCopy);
    MoveTo(*drag, InMain(window, 40, 40));
    MoveTo(*drag, InMain(window, 50, 45), DragTrackRelease);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].rect.Equals(Rect::Make(40, 35, 90, 55)));
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(30, 30, 80, 50)));

    drag = DragState::Begin(first, DragKindGroupResize, started);
    // The corner is chosen before the first tracked point. The movement (10, 20) is then added to
    // the right and bottom edges, and the result can be read before the release while the field
    // still has its old size.
    drag->SetResizeEdge(ResizeBottomRight);
    MoveTo(*drag, InMain(window, 80, 50));
    MoveTo(*drag, InMain(window, 90, 70));
    EXPECT_TRUE(drag->ResultRect().Equals(Rect::Make(30, 30, 90, 70)));
    MoveTo(*drag, InMain(window, 90, 70), DragTrackRelease);
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(30, 30, 90, 70)));
}

class DragHoldTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        // The clock is replaced after the base setup, so that runs on real time. From here on the
        // reading of the clock is what makes time pass, and waiting for a long press ends by
        // itself.
        previousClock = SystemSources().time;
        SystemSources().time.milliseconds = TickingClock;
        window = MakeWindow(Rect::Make(20, 20, 320, 240));
        field = window->Add(1025, Rect::Make(30, 30, 130, 60));
        // A field with mode 0 is not tracked at all, so the hold tests need this.
        field->m_dragMode = 1;
    }
    void TearDown() override {
        SystemSources().time = previousClock;
        DragTest::TearDown();
    }
    // Takes client coordinates and turns them into screen coordinates by way of the main window.
    // The cursor arrives before the button goes down, so the press belongs to the field under it.
    void Press(Point inWindow) {
        POINT p = OnScreen(InMain(window, inWindow.x, inWindow.y));
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MouseLeft, true, p.x, p.y);
        Pump();
    }
    TimeSourceServices previousClock;
    DragWindow* window = nullptr;
    DragField* field = nullptr;
};

TEST_F(DragHoldTest, HoldingTheButtonStillLongerThanHalfTheDoubleClickTimePostsEvent62) {
    Point press{50, 40};
    Press(press);
    EXPECT_TRUE(DragState::TrackDrag(field, true, press));
    DragEvent* event = FrontEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_type, DragEventHoldPrimary);
    EXPECT_EQ(event->m_subtype, DragEventHoldSubtype);
    EXPECT_EQ(event->m_object, field);
    EXPECT_EQ(event->m_window, window);
    // The serial is stored beside the window pointer and must be that of the native window at the
    // time of the press.
    EXPECT_EQ(event->m_windowSerial, window->m_nativeWindow->m_serial);
    EXPECT_EQ(event->m_secondary, 0);
    EXPECT_TRUE(event->m_point.Equals(press));
}

TEST_F(DragHoldTest, MovingFourPixelsFirstPostsNothing) {
    Point press{50, 40};
    Press(press);
    // Four pixels along one axis are enough to end the hold. The move is injected without pumping,
    // so TrackDrag has to notice it on its own.
    POINT moved = OnScreen(InMain(window, 54, 40));
    InjectMouseMove(moved.x, moved.y);
    EXPECT_FALSE(DragState::TrackDrag(field, true, press));
    EXPECT_TRUE(events.IsEmpty());
    // Three pixels are still holding still.
    moved = OnScreen(InMain(window, 53, 43));
    InjectMouseMove(moved.x, moved.y);
    // The offset is (3, 3). It passes as holding still, which shows that the axes are measured
    // separately: the distance, about 4.2, would already exceed four pixels.
    EXPECT_TRUE(DragState::TrackDrag(field, true, press));
}

TEST_F(DragHoldTest, OnlyADraggableObjectAtThePressIsTracked) {
    Point press{50, 40};
    Press(press);
    // The field covers (30, 30, 130, 60), so this point misses it although the button is down over
    // the field.
    Point outside{200, 150};
    EXPECT_FALSE(DragState::TrackDrag(field, true, outside));
    field->m_dragMode = 0;
    EXPECT_FALSE(DragState::TrackDrag(field, true, press));
    EXPECT_TRUE(events.IsEmpty());
}

TEST_F(DragHoldTest, TheMouseButtonFunctionsReadAButtonAsUpWhileAltIsHeld) {
    Press(Point{50, 40});
    // Starts at a value that no selector below gives, so the first answer must have been written.
    int32_t value = -1;
    EXPECT_TRUE(DragState::MouseButtonFunction(97, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(DragState::MouseButtonFunction(96, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(DragState::MouseButtonFunction(99, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(DragState::MouseButtonFunction(98, value));
    EXPECT_EQ(value, 1);
    InjectKey(VK_MENU, 0x38, true);
    Pump();
    EXPECT_TRUE(DragState::MouseButtonFunction(97, value));
    EXPECT_EQ(value, 0);
    // Alt is released and the message handled, or the key would still be down for the tests that
    // follow.
    InjectKey(VK_MENU, 0x38, false);
    Pump();
    EXPECT_FALSE(DragState::MouseButtonFunction(95, value));
    EXPECT_EQ(value, 0);
}

TEST_F(DragHoldTest, TheMouseFunctionsAnswerTheRowAndThePositionUnderTheMouse) {
    DragField* list = window->Add(1027, Rect::Make(30, 100, 200, 200));
    // No button is pressed here: these functions depend on where the mouse is. The point (60, 125)
    // lies in the list and gives row 1 + (125 - 100) / 10 = 3; selectors 4 and 5 answer the same
    // point in client coordinates.
    POINT p = OnScreen(InMain(window, 60, 125));
    InjectMouseMove(p.x, p.y);
    Pump();
    int32_t value = -1;
    EXPECT_TRUE(DragState::MouseFunction(3, value));
    EXPECT_EQ(value, 3);
    // Selector 6 asks the container, which is no list.
    EXPECT_TRUE(DragState::MouseFunction(6, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(DragState::MouseFunction(4, value));
    EXPECT_EQ(value, 60);
    EXPECT_TRUE(DragState::MouseFunction(5, value));
    EXPECT_EQ(value, 125);
    // An unknown selector answers false and must leave the caller's value untouched, which the 7
    // makes visible.
    value = 7;
    EXPECT_FALSE(DragState::MouseFunction(9, value));
    EXPECT_EQ(value, 7);
    (void)list;
}

} // namespace
} // namespace native_test
