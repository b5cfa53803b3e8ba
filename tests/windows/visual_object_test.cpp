// The window object on its own: its size limits and inner rectangle, its
// serial and its registration as a live object, the process-wide objects it
// clears when it goes, its text, its derived flags and design-mode nudging.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/popup_menu_button.h"
#include "shell/native_windows/visual_object.h"
#include "windows/container_object.h"

namespace {

// Drives VisualObject directly: a test sets fields by hand, calls one or two methods and compares
// the resulting rectangles, flags or pointers. TextObject and ModeButton override a single virtual
// each, to count text notices or to answer a chosen button mode. Scroll bar sizes are read from
// the platform at run time, so expected rectangles are written in terms of w and h, not as fixed
// numbers. The focus, current, hovered and tracked objects are process-wide, so a test that sets
// them has to leave them clear for the tests that follow in the same process.
int16_t BarWidth() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL));
}
// The two metrics are separate values and may differ. The minimum sizes use w across and h down,
// even for the length of a bar: 6 * w is the least width with a horizontal bar of style 1, while h
// is what that bar adds to the height.
int16_t BarHeight() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYHSCROLL));
}

// A realised object that counts the text notices it is given.
class TextObject : public VisualObject {
public:
    // Set by hand, since only a realised object is told of a text change; without it the counter
    // would stay at 0.
    TextObject() { m_realised = 1; }
    // Records the call and does not pass it on to the base class, so a test sees just whether a
    // setter gave notice and with which redraw flag.
    void OnTextChanged(bool redraw) override {
        ++notices;
        lastRedraw = redraw;
    }
    int notices = 0;
    // Holds the flag of the latest notice. False is also the value before any notice, so a false
    // reading means something only together with the counter.
    bool lastRedraw = false;
};

// A button control that answers a button mode.
class ModeButton : public VisualObject {
public:
    // The mode is fixed for the life of the object and the kind is that of a button control; mode
    // 0 serves below as a button that is neither check box nor radio button.
    explicit ModeButton(int16_t mode) : VisualObject(ObjectKindButtonControl), m_mode(mode) {}
    int16_t ButtonMode() const override { return m_mode; }

private:
    int16_t m_mode;
};

// Clamping keeps left and top and moves right and bottom. In the first case the width 15 - 10 = 5
// grows to 12, so right becomes 22, and the height 2 grows to 4, so bottom becomes 24. In the
// third the height 15100 - 5 = 15095 is cut to 15000, so bottom becomes 15005. The asked rectangle
// is kept beside the clamped one.
TEST(VisualObjectRects, RequestedRectsAreClampedToTheSizeLimitsAndKeptAsAsked) {
    VisualObject object;
    object.m_marginLeft = 3;
    object.m_marginRight = 5; // minimum width 3 + 5 + 4 = 12, height 4
    struct Case {
        Rect requested;
        Rect current;
    };
    const Case cases[] = {
        {Rect::Make(10, 20, 15, 22), Rect::Make(10, 20, 22, 24)},   // narrower: right and bottom move out
        {Rect::Make(0, 0, 16000, 30), Rect::Make(0, 0, 15000, 30)}, // wider than 15000: cut
        {Rect::Make(-50, 5, 100, 15100), Rect::Make(-50, 5, 100, 15005)}, // taller than 15000: cut
        {Rect::Make(10, 10, 60, 40), Rect::Make(10, 10, 60, 40)},         // within the limits: as asked
    };
    for (const Case& c : cases) {
        // One object serves every case, so each request must replace the rectangle left by the one
        // before; the margins, and with them the minimum, stay the same.
        object.SetRequestedRect(c.requested);
        Rect current, requested;
        object.GetRect(current);
        object.GetRequestedRect(requested);
        EXPECT_TRUE(current.Equals(c.current))
            << current.left << "," << current.top << "," << current.right << "," << current.bottom;
        EXPECT_TRUE(requested.Equals(c.requested));
    }
}

// Without bars the minimum is 8 by 10. A bar adds its thickness to the other direction and sets
// the minimum along its own length by style: six bar units for style 1, two for horizontal style 2
// and vertical style 7. With both bars the two rules add up, giving 6 * w + w by 2 * h + h.
TEST(VisualObjectRects, TheMinimumSizeComesFromTheBarsOrTheMargins) {
    const int16_t w = BarWidth(), h = BarHeight();
    struct Case {
        // The last flag drops the style's length minimum but not the bar's thickness: with both
        // bars of style 1 the size is 8 + w by 10 + h, the margin form plus one bar each way.
        uint8_t horizontalBar, horizontalStyle, verticalBar, verticalStyle, noBarMinimum;
        int16_t width, height;
    };
    // Margins 1, 2, 3, 4: the margin form gives 1 + 3 + 4 by 2 + 4 + 4.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 8, 10},
        {1, 1, 0, 0, 0, static_cast<int16_t>(6 * w), static_cast<int16_t>(10 + h)},
        {1, 2, 0, 0, 0, static_cast<int16_t>(2 * w), static_cast<int16_t>(10 + h)},
        {0, 0, 1, 1, 0, static_cast<int16_t>(8 + w), static_cast<int16_t>(6 * h)},
        {1, 1, 1, 7, 0, static_cast<int16_t>(6 * w + w), static_cast<int16_t>(2 * h + h)},
        {1, 1, 1, 1, 1, static_cast<int16_t>(8 + w), static_cast<int16_t>(10 + h)},
    };
    for (const Case& c : cases) {
        VisualObject object;
        object.m_marginLeft = 1;
        object.m_marginTop = 2;
        object.m_marginRight = 3;
        object.m_marginBottom = 4;
        object.m_horizontalScrollBar = c.horizontalBar;
        object.m_horizontalBarStyle = c.horizontalStyle;
        object.m_verticalScrollBar = c.verticalBar;
        object.m_verticalBarStyle = c.verticalStyle;
        object.m_noBarMinimum = c.noBarMinimum;
        int16_t width = 0, height = 0;
        object.GetMinimumSize(width, height);
        EXPECT_EQ(width, c.width) << int(c.horizontalStyle) << " " << int(c.verticalStyle);
        EXPECT_EQ(height, c.height) << int(c.horizontalStyle) << " " << int(c.verticalStyle);
        // The same two variables are overwritten. The maximum is 15000 both ways in every case,
        // whatever the bars and margins.
        object.GetMaximumSize(width, height);
        EXPECT_EQ(width, 15000);
        EXPECT_EQ(height, 15000);
    }
}

TEST(VisualObjectInnerRect, RulersFramesBarsAndTheThreeDLookShrinkTheRect) {
    const int16_t w = BarWidth(), h = BarHeight();
    // Serves as a parent to point at; the cases with a parent never link the object into its list
    // of children.
    ContainerObject parent(1);
    struct Case {
        const char* what;
        uint8_t rulers, framed, plain, horizontalBar, verticalBar;
        int16_t penWidth, penHeight;
        bool threeD, withParent;
        Rect inner;
    };
    // The insets do not simply add up. A ruler takes 18 from the left and top in place of the
    // frame, so rulers with a frame start at 18, not 19. A bar brings an inset of 1 even without
    // the framed flag, but on its own side it covers that pixel, giving 200 - w. Only the 3-D look
    // inside a parent takes one pixel more there, giving 199 - w.
    const Case cases[] = {
        {"plain object", 0, 0, 0, 0, 0, 1, 1, false, false, Rect::Make(0, 0, 200, 100)},
        {"rulers only", 1, 0, 0, 0, 0, 1, 1, false, false, Rect::Make(18, 18, 200, 100)},
        {"framed, pen 1", 0, 1, 0, 0, 0, 1, 1, false, false, Rect::Make(1, 1, 199, 99)},
        {"framed, pen 3 by 2", 0, 1, 0, 0, 0, 3, 2, false, false, Rect::Make(3, 2, 197, 98)},
        {"framed plain style", 0, 1, 1, 0, 0, 3, 2, false, false, Rect::Make(1, 1, 199, 99)},
        {"framed with rulers", 1, 1, 0, 0, 0, 1, 1, false, false, Rect::Make(18, 18, 199, 99)},
        {"vertical bar", 0, 0, 0, 0, 1, 1, 1, false, false,
         Rect::Make(1, 1, static_cast<int16_t>(200 - w), 99)},
        {"horizontal bar", 0, 0, 0, 1, 0, 1, 1, false, false,
         Rect::Make(1, 1, 199, static_cast<int16_t>(100 - h))},
        {"both bars, 3-D in a parent", 0, 0, 0, 1, 1, 1, 1, true, true,
         Rect::Make(1, 1, static_cast<int16_t>(199 - w), static_cast<int16_t>(99 - h))},
        {"both bars, 3-D at the top", 0, 0, 0, 1, 1, 1, 1, true, false,
         Rect::Make(1, 1, static_cast<int16_t>(200 - w), static_cast<int16_t>(100 - h))},
        {"both bars, classic in a parent", 0, 0, 0, 1, 1, 1, 1, false, true,
         Rect::Make(1, 1, static_cast<int16_t>(200 - w), static_cast<int16_t>(100 - h))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The look is a process-wide setting; the scoped value puts the old one back at the end of
        // each pass, also when an expectation fails.
        ScopedValue<bool> look(GraphicsSettings().threeDLook, c.threeD);
        VisualObject object;
        if (c.withParent)
            object.m_parent = &parent;
        object.m_verticalRuler = object.m_horizontalRuler = c.rulers;
        object.m_framed = c.framed;
        object.m_plainStyle = c.plain;
        object.m_horizontalScrollBar = c.horizontalBar;
        object.m_verticalScrollBar = c.verticalBar;
        // The pen's width is taken off left and right and its height off top and bottom: a pen of
        // 3 by 2 turns 200 by 100 into 3, 2, 197, 98. The plain style ignores the pen and takes 1.
        object.m_port.m_pen.Set(c.penWidth, c.penHeight, 0);
        // The rectangle is changed in place, so it has to be made afresh for each case.
        Rect rect = Rect::Make(0, 0, 200, 100);
        object.AdjustInnerRect(rect);
        EXPECT_TRUE(rect.Equals(c.inner))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        // The parent was assigned without linking, so the object is in no list of children. It is
        // cleared before the destructor runs, because a dying object takes itself out of its
        // parent's list.
        object.m_parent = nullptr;
    }
    // A check box or radio button control draws its own frame: the pen is
    // not taken off.
    for (int16_t mode : {ButtonModeCheck, ButtonModeRadio}) {
        ModeButton button(mode);
        button.m_framed = 1;
        button.m_port.m_pen.Set(3, 3, 0);
        Rect rect = Rect::Make(0, 0, 200, 100);
        button.AdjustInnerRect(rect);
        EXPECT_TRUE(rect.Equals(Rect::Make(1, 1, 199, 99)));
    }
    // The counterpart: a button control of mode 0 does lose the pen, 200 - 3 = 197 and 100 - 3 =
    // 97, so it is the mode and not the kind of object that makes the difference.
    ModeButton push(0);
    push.m_framed = 1;
    push.m_port.m_pen.Set(3, 3, 0);
    Rect rect = Rect::Make(0, 0, 200, 100);
    push.AdjustInnerRect(rect);
    EXPECT_TRUE(rect.Equals(Rect::Make(3, 3, 197, 97)));
}

// The marker is a square of side w at the top of the bar's strip, so the bar itself starts at w
// instead of 0. Before the marker is set, the call with its last argument true ends the bar at 100
// - h + 1, above the horizontal bar's place and one pixel into it; with false the bar runs down to
// 100.
TEST(VisualObjectInnerRect, APopupMarkerTakesTheTopOfTheVerticalBar) {
    ScopedValue<bool> look(GraphicsSettings().threeDLook, false);
    const int16_t w = BarWidth(), h = BarHeight();
    VisualObject object;
    object.SetRect(Rect::Make(0, 0, 200, 100));
    Rect bar = Rect::Make(0, 0, 200, 100);
    object.GetScrollBarRect(bar, true, true);
    EXPECT_TRUE(bar.Equals(Rect::Make(200 - w, 0, 200, 100 - h + 1)));
    PopupMenuButton* marker = object.SetPopupMenuButton(&object, 'v');
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(object.m_verticalScrollBar, 1) << "the inner rectangle leaves room for the marker";
    // The previous call narrowed the rectangle to the bar, so the full area has to be given again.
    bar = Rect::Make(0, 0, 200, 100);
    object.GetScrollBarRect(bar, true, false);
    EXPECT_TRUE(bar.Equals(Rect::Make(200 - w, w, 200, 100)));
    EXPECT_TRUE(marker->m_rect.Equals(Rect::Make(200 - w, 0, 200, w)));
    // Replacing the marker frees the old one.
    object.ReplacePopupMenuButton(nullptr);
    // The marker pointer taken above names freed memory from here on and must not be read again.
    EXPECT_EQ(object.GetPopupMenuButton(), nullptr);
}

TEST(VisualObjectSerial, TheFirstObjectGetsOneAndNoTwoShareASerial) {
    // The threadsafe style runs the test program anew for the child, so its serial counter starts
    // fresh. A plain fork would inherit a counter already moved on by the objects of earlier
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own the first object made is the first ever.
    EXPECT_EXIT(
        {
            VisualObject first;
            VisualObject second;
            std::exit(first.Serial() == 1 && second.Serial() == 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Each object is gone before the next is made, so the allocator may well return the same
    // address; the serials must still rise by one each time.
    std::vector<uint32_t> serials;
    for (int i = 0; i < 5; ++i) {
        auto object = std::make_unique<VisualObject>();
        serials.push_back(object->Serial());
    }
    for (size_t i = 1; i < serials.size(); ++i)
        EXPECT_EQ(serials[i], serials[i - 1] + 1); // deleting one never hands its serial out again
}

TEST(VisualObjectLifetime, ANewObjectAtTheAddressOfADeletedOneIsNotTheOldOne) {
    // Placement into one buffer guarantees that both objects get the same address, which the heap
    // would not. The buffer needs the class's own alignment, and the destructors have to be called
    // by hand.
    alignas(VisualObject) unsigned char storage[sizeof(VisualObject)];
    auto* first = ::new (storage) VisualObject();
    uint32_t firstSerial = first->Serial();
    EXPECT_TRUE(VisualObject::IsVisualObject(storage));
    EXPECT_TRUE(VisualObject::IsVisualObject(storage, firstSerial));
    first->~VisualObject();
    // The buffer outlives the object, and its bytes may still look like one, so the answer has to
    // come from the registration of live objects and not from the memory.
    EXPECT_FALSE(VisualObject::IsVisualObject(storage));
    EXPECT_FALSE(VisualObject::IsVisualObject(storage, firstSerial));

    auto* second = ::new (storage) VisualObject();
    EXPECT_TRUE(VisualObject::IsVisualObject(storage));
    // The address alone would match the second object. A kept pointer is therefore reliable only
    // when checked together with the serial taken at the same time.
    EXPECT_FALSE(VisualObject::IsVisualObject(storage, firstSerial)) << "the old pointer and serial are gone";
    EXPECT_TRUE(VisualObject::IsVisualObject(storage, second->Serial()));
    second->~VisualObject();
    EXPECT_FALSE(VisualObject::IsVisualObject(storage));
    // Memory that never held an object is not one.
    int other = 0;
    EXPECT_FALSE(VisualObject::IsVisualObject(&other));
    EXPECT_FALSE(VisualObject::IsVisualObject(nullptr));
}

TEST(VisualObjectLifetime, AfterDeletionNoProcessWidePointerNamesTheObject) {
    // Declared first, so that it outlives the field that points to it. Making the field current is
    // recorded here as well as in the process-wide pointer, and deletion has to clear both.
    NativeWindow window; // a bare wrapper: its current-field record
    auto* container = new ContainerObject(1);
    auto* field = new VisualObject();
    auto* other = new VisualObject();
    container->LinkChild(field, nullptr);
    container->LinkChild(other, nullptr);
    field->m_nativeWindow = &window;
    SetCurrentWindow(field);
    SetCurrentField(field);
    EXPECT_EQ(window.m_currentField, field);
    SetFocusObject(field);
    SetHoveredField(field);
    SetTrackedObject(field);
    SetTrackingInProgress(true);
    // Starts out false, so that the true found after the deletion can only come from the deletion
    // ending the tracking in progress.
    SetTrackingEnded(false);
    delete field;
    EXPECT_EQ(CurrentWindow(), nullptr);
    EXPECT_EQ(CurrentField(), nullptr);
    EXPECT_EQ(window.m_currentField, nullptr);
    EXPECT_EQ(FocusObject(), nullptr);
    EXPECT_EQ(HoveredField(), nullptr);
    EXPECT_EQ(TrackedObject(), nullptr);
    EXPECT_FALSE(TrackingInProgress());
    EXPECT_TRUE(TrackingEnded());
    // It left its parent's list; the others stay.
    EXPECT_EQ(container->ChildCount(), 1);
    EXPECT_EQ(container->NextChild(nullptr), other);
    EXPECT_EQ(other->m_previousSibling, nullptr);

    // Pointers to other objects are left alone.
    SetFocusObject(other);
    auto* stranger = new VisualObject();
    delete stranger;
    EXPECT_EQ(FocusObject(), other);
    delete container; // deletes its child
    EXPECT_EQ(FocusObject(), nullptr);
    // The flag was left true by deleting the tracked field and belongs to the whole process, so it
    // is put back for later tests.
    SetTrackingEnded(false);
}

// Equality needs the same length as well as the same bytes: "hell" after "hello" is stored and
// gives a notice. The early return for equal bytes applies only with redraw asked for, and it
// still answers true, so the return value does not tell whether anything changed.
TEST(VisualObjectText, EqualBytesWithRedrawChangeNothingOtherBytesAreStored) {
    TextObject object;
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_TRUE(object.SetTextBytes(hello, 5, true));
    EXPECT_EQ(object.notices, 1);
    EXPECT_TRUE(object.lastRedraw);
    // The same bytes again with redraw: at once, no notice.
    EXPECT_TRUE(object.SetTextBytes(hello, 5, true));
    EXPECT_EQ(object.notices, 1);
    // Without redraw they are stored again and the object is told, quietly.
    EXPECT_TRUE(object.SetTextBytes(hello, 5, false));
    EXPECT_EQ(object.notices, 2);
    EXPECT_FALSE(object.lastRedraw);
    // A prefix is not equal.
    EXPECT_TRUE(object.SetTextBytes(hello, 4, true));
    EXPECT_EQ(object.notices, 3);
    EXPECT_EQ(object.TextLength(), 4);

    String255 text;
    object.GetText(text);
    EXPECT_EQ(std::string(text.CText()), "hell");
    uint8_t buffer[3];
    // Starts at a value no copy can give. The text has 4 bytes and the buffer 3, so the copy is
    // cut to "hel" and the length reports what was copied, not what the object holds.
    int32_t length = -1;
    object.CopyTextBytes(buffer, 3, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer[2], 'l');
    MemoryBlock copy;
    object.CopyText(copy);
    EXPECT_EQ(copy.Length(), 4);

    // An object without text answers empty.
    VisualObject empty;
    empty.CopyTextBytes(buffer, 3, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(empty.TextLength(), 0);
    // An unrealised object stores its text without being told.
    empty.SetText(String255("abc"), true);
    EXPECT_EQ(empty.TextLength(), 3);
}

// Handing over a block differs from setting bytes: equal text still gives a notice, but with the
// redraw flag turned to false. Different text passes the caller's flag through.
TEST(VisualObjectText, ATakenBlockIsANoticeWithRedrawOnlyWhenTheTextChanged) {
    TextObject object;
    object.SetTextBytes(reinterpret_cast<const uint8_t*>("abc"), 3, false);
    // The setup call above already counted one notice, which must not be mixed with those of the
    // blocks.
    object.notices = 0;
    auto same = std::make_unique<MemoryBlock>();
    ASSERT_TRUE(same->Resize(3));
    same->SetLength(3);
    std::memcpy(same->Data(), "abc", 3);
    object.SetTextBlock(std::move(same), true);
    EXPECT_EQ(object.notices, 1);
    EXPECT_FALSE(object.lastRedraw);
    auto other = std::make_unique<MemoryBlock>();
    ASSERT_TRUE(other->Resize(2));
    other->SetLength(2);
    std::memcpy(other->Data(), "xy", 2);
    object.SetTextBlock(std::move(other), true);
    EXPECT_TRUE(object.lastRedraw);
    EXPECT_EQ(object.TextLength(), 2);
}

// An object is skipped when it is not enterable, or when it is disabled and has no vertical bar. A
// bar rescues a disabled object, so that it can still be scrolled, but not one that is not
// enterable, as the last case shows.
TEST(VisualObjectFlags, ADisabledObjectWithoutABarIsSkippedByFocusSearchesOneWithABarIsNot) {
    struct Case {
        uint8_t enterable, disabled, verticalStyle;
        bool skipped;
    };
    const Case cases[] = {
        {1, 0, 0, false}, {1, 1, 0, true}, {1, 1, 1, false}, {0, 0, 0, true}, {0, 0, 1, true},
    };
    for (const Case& c : cases) {
        VisualObject object;
        object.m_enterable = c.enterable;
        object.m_disabled = c.disabled;
        object.m_verticalBarStyle = c.verticalStyle;
        // The derived flags follow from the three fields above only when this is called, so it has
        // to come after they are set.
        object.UpdateScrollFlags();
        SCOPED_TRACE(testing::Message() << int(c.enterable) << int(c.disabled) << int(c.verticalStyle));
        EXPECT_EQ(object.m_noFocus != 0, c.skipped);
        EXPECT_EQ(object.m_noClick != 0, c.skipped);
        EXPECT_EQ(object.m_noKeys != 0, c.skipped);
        EXPECT_EQ(object.FindFocusTarget(true, false), c.skipped ? nullptr : &object);
        // A bar style gives the bar, the bar scrolls and frames the object.
        EXPECT_EQ(object.m_verticalScrollBar, c.verticalStyle ? 1 : 0);
        EXPECT_EQ(object.m_verticalScrollable, c.verticalStyle ? 1 : 0);
        EXPECT_EQ(object.m_framed, c.verticalStyle ? 1 : 0);
    }
}

TEST(VisualObjectFlags, HidingTheFocusObjectOrTheCurrentFieldClearsThemFirst) {
    VisualObject field;
    VisualObject other;
    SetFocusObject(&field);
    SetCurrentField(&field);
    // Hiding some other object, or showing the focus object itself, must leave the focus where it
    // is; only hiding the object that holds it clears it.
    other.SetVisible(false, true);
    EXPECT_EQ(FocusObject(), &field);
    field.SetVisible(true, true);
    EXPECT_EQ(FocusObject(), &field);
    field.SetVisible(false, true);
    EXPECT_EQ(FocusObject(), nullptr);
    EXPECT_EQ(CurrentField(), nullptr);
    EXPECT_FALSE(field.IsVisible());
}

TEST(VisualObjectFlags, StoredStatesAreAppliedWhereTheyDiffer) {
    ContainerObject parent(1);
    // Made on the heap because the parent deletes its linked children when it goes.
    auto* field = new VisualObject();
    parent.LinkChild(field, nullptr);
    field->m_storedDisabled = 1;
    field->m_storedHidden = 1;
    EXPECT_TRUE(field->IsDisabledInChain());
    field->ApplyStoredState();
    EXPECT_TRUE(field->IsDisabled());
    EXPECT_FALSE(field->IsVisible());
    field->m_storedDisabled = 0;
    field->m_storedHidden = 0;
    parent.m_storedHidden = 1;
    // A hidden parent counts for the question about the chain, but applying the stored state looks
    // at the field's own flags alone: the field becomes visible again although its parent is
    // stored as hidden.
    EXPECT_TRUE(field->IsHiddenInChain());
    EXPECT_FALSE(field->IsDisabledInChain());
    field->ApplyStoredState();
    EXPECT_FALSE(field->IsDisabled());
    EXPECT_TRUE(field->IsVisible());
}

// Three fields of a design window, two of them selected.
class VisualObjectNudging : public testing::Test {
protected:
    void SetUp() override {
        first = Add(Rect::Make(10, 10, 60, 30));
        second = Add(Rect::Make(10, 40, 60, 60));
        unselected = Add(Rect::Make(100, 10, 150, 30));
        // Selection is a flag on each field; the window keeps no list that would have to be
        // updated with it.
        first->m_selected = second->m_selected = 1;
    }
    // Links the field into the window, which then owns and deletes it; the pointers kept by the
    // fixture are only for looking at the fields.
    VisualObject* Add(Rect rect) {
        auto* field = new VisualObject();
        field->SetRect(rect);
        window.LinkChild(field, nullptr);
        return field;
    }
    static uint32_t Key(uint8_t number, bool control) {
        KeyCode key{};
        MakeSpecialKeyCode(key, number, false, false, control);
        return key.code;
    }
    ContainerObject window{ObjectKindWindowInstance};
    VisualObject* first = nullptr;
    VisualObject* second = nullptr;
    VisualObject* unselected = nullptr;
};

// The cases build on each other: each starts from the rectangle the one before left, so they
// cannot be reordered or run singly. With Control, Up and Down move the top edge and Left and
// Right the right edge, changing the size; without it the whole rectangle shifts, as from 10, 9,
// 60, 29 to 11, 9, 61, 29. Each half of the table ends at the starting rectangle.
TEST_F(VisualObjectNudging, ArrowKeysMoveOrResizeEverySelectedFieldByOnePixel) {
    EXPECT_TRUE(unselected->WindowHasSelection());
    EXPECT_FALSE(window.WindowHasSelection()) << "an object without a parent has no selection above it";
    struct Case {
        uint8_t key;
        bool control;
        Rect first;
    };
    const Case cases[] = {
        {KeyUp, true, Rect::Make(10, 9, 60, 30)},    // the top edge up, the bottom stays
        {KeyDown, true, Rect::Make(10, 10, 60, 30)}, // and back down
        {KeyRight, true, Rect::Make(10, 10, 61, 30)}, {KeyLeft, true, Rect::Make(10, 10, 60, 30)},
        {KeyUp, false, Rect::Make(10, 9, 60, 29)},    {KeyRight, false, Rect::Make(11, 9, 61, 29)},
        {KeyDown, false, Rect::Make(11, 10, 61, 30)}, {KeyLeft, false, Rect::Make(10, 10, 60, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << (c.control ? " with Control" : ""));
        // The key is given to the field that is not selected: it acts on the selected fields of
        // the whole window, and the receiver itself stays put.
        EXPECT_TRUE(unselected->NudgeSelection(Key(c.key, c.control)));
        EXPECT_TRUE(first->m_rect.Equals(c.first)) << first->m_rect.left << "," << first->m_rect.top << ","
                                                   << first->m_rect.right << "," << first->m_rect.bottom;
        // The second selected field moves the same way.
        Rect expected = c.first;
        // The second field starts 30 below the first, at 40 to 60 against 10 to 30, and that
        // distance must survive every move and change of size.
        expected.Offset(0, 30);
        EXPECT_TRUE(second->m_rect.Equals(expected));
        EXPECT_TRUE(unselected->m_rect.Equals(Rect::Make(100, 10, 150, 30)));
    }
    // Any other key leaves everything alone.
    EXPECT_FALSE(first->NudgeSelection(Key(KeyHome, false)));
    EXPECT_TRUE(first->m_rect.Equals(Rect::Make(10, 10, 60, 30)));
    // Without a selection nothing changes.
    first->m_selected = second->m_selected = 0;
    EXPECT_FALSE(first->WindowHasSelection());
    // An arrow key that finds nothing selected answers false, just as a key that is no arrow does.
    EXPECT_FALSE(first->NudgeSelection(Key(KeyUp, false)));
}

} // namespace
