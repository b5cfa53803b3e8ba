// The reports of a window instance whose library asks for them: the mouse
// entering and leaving a field (setting 8), presses and releases off a
// field's frame band (setting 8 for the left button, 10 for the right),
// each only for the front window and never while the no-hover switch is
// on; and the corners of the shell's caption-less window.
#include <gtest/gtest.h>

#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "library/manage/open_libraries.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/library/library_fixture.h"
#include "tests/windows/counting_field.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

namespace {

using navigation_test::CountingField;
using navigation_test::Seen;

// A window instance of a class of the library.
class InstanceWindow : public ContainerObject {
public:
    explicit InstanceWindow(Library* library)
        : ContainerObject(ObjectKindWindowInstance), m_library(library) {}
    // Ties the window to the test's library, whose cached settings the tests switch on and off.
    // The item number is a fixed 1.
    void GetClassAddress(ClassAddress& out) const override {
        out.library = m_library;
        out.item = 1;
    }
    // Notes the target and shows nothing, so a test can tell which object help was asked for. The
    // point is dropped.
    void ShowHelpAtPoint(VisualObject* target, Point) override { helpTargets.push_back(target); }
    std::vector<VisualObject*> helpTargets;

private:
    // Borrowed: the fixture creates the library and unlinks it after this window is gone.
    Library* m_library;
};

// Two fields side by side, a and b, in a 300 by 200 window, with a gap from x 110 to 150 between
// them. The front window, the hovered field and the navigation flags are shared beyond the
// fixture, so TearDown has to put them back or the next test starts with them.
class NavigationReports : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        library = CreateLibrary();
        AppendOpenLibrary(library);
        // Setting 8 is on for every test here unless the test itself changes it.
        library->SetCachedSettingByte(LibrarySettingHoverEvents, 1);
        instance = std::make_unique<InstanceWindow>(library);
        // The wrapper and its owner are linked by hand in both directions, since no real window is
        // opened to do it.
        window.m_ownerObject = instance.get();
        instance->m_nativeWindow = &window;
        instance->SetRect(Rect::Make(0, 0, 300, 200));
        a = new CountingField(1, *instance, Rect::Make(10, 10, 110, 50));
        b = new CountingField(2, *instance, Rect::Make(150, 10, 250, 50));
        // The fields' inner rectangles leave a frame band of 2.
        for (CountingField* field : {a, b}) {
            field->m_nativeWindow = &window;
            Rect rect;
            field->GetRect(rect);
            // For field a the outer rectangle 10, 10, 110, 50 gives an inner one of 12, 12, 108,
            // 48, so x 11 is on the band and x 50 is inside.
            rect.Inset(2, 2);
            field->m_innerRect = rect;
        }
        savedFront = Layers().front;
        Layers().front = &window;
    }
    // The pointers to the fields and the window are cleared before the instance is destroyed, and
    // the library is unlinked last because the instance still refers to it.
    void TearDown() override {
        Layers().front = savedFront;
        SetHoveredField(nullptr);
        // Clears the no-hover switch and also the captionless window, which one test points at
        // this fixture's own wrapper.
        NavigationFlags() = NavigationState();
        window.m_ownerObject = nullptr;
        instance.reset();
        UnlinkOpenLibrary(library);
        LibraryTest::TearDown();
    }
    // Sends the move through the window's own message handling. Every move must leave a result,
    // even one within the same field that reports nothing.
    void Move(Point point) {
        WindowMessageAction move(WindowEventMouseMove, &window, point, 0);
        ActionResult result;
        instance->HandleMessage(move, result);
        EXPECT_TRUE(result.IsSet());
    }

    LibraryFile* library = nullptr;
    NativeWindow window; // a bare wrapper
    std::unique_ptr<InstanceWindow> instance;
    CountingField* a = nullptr;
    CountingField* b = nullptr;
    NativeWindow* savedFront = nullptr;
};

TEST_F(NavigationReports, PointerMovesReportEnteringAndLeavingFields) {
    Move(Point{20, 20});
    EXPECT_EQ(HoveredField(), a);
    // The last number is the ident of the field, 1 for a.
    EXPECT_EQ(a->seen, (std::vector<Seen>{{EventMouseEntered, 0, 1}}));
    // Within the same field nothing more; to the next field the leaving is
    // told first, then the entering.
    Move(Point{30, 30});
    // This move is used up by the leaving: no field is hovered after it, although the pointer is
    // already over b. Only the next move, to 170, enters b.
    Move(Point{160, 20});
    EXPECT_EQ(a->Types(), (std::vector<int32_t>{EventMouseEntered, EventMouseLeft}));
    EXPECT_EQ(HoveredField(), nullptr);
    Move(Point{170, 20});
    EXPECT_EQ(b->Types(), (std::vector<int32_t>{EventMouseEntered}));
    EXPECT_EQ(HoveredField(), b);
}

// Taken and reported are separate answers. With setting 8 off the entering still gives a result
// but raises no event and leaves no hovered field; with another window in front, or the switch on,
// there is no result either.
TEST_F(NavigationReports, EnteringIsReportedOnlyWhenTheSettingTheFrontWindowAndTheSwitchAllowIt) {
    struct Case {
        const char* what;
        uint8_t setting;
        bool front;
        bool noHover;
        bool taken;
        bool reported;
    };
    const Case cases[] = {{"all allow", 1, true, false, true, true},
                          {"setting 8 off", 0, true, false, true, false},
                          {"another window in front", 1, false, false, false, false},
                          {"no-hover switch on", 1, true, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->seen.clear();
        // Without this the field hovered by the first case would still be there in the later ones,
        // which expect none.
        SetHoveredField(nullptr);
        library->SetCachedSettingByte(LibrarySettingHoverEvents, c.setting);
        Layers().front = c.front ? &window : nullptr;
        NavigationFlags().noHover = c.noHover;
        ActionResult result;
        MouseEnteredField(a, result);
        EXPECT_EQ(result.IsSet(), c.taken);
        EXPECT_EQ(!a->seen.empty(), c.reported);
        EXPECT_EQ(HoveredField() == a, c.reported);
    }
}

TEST_F(NavigationReports, PressesAndReleasesOffTheFrameBandAreReported) {
    // The fixture turns on setting 8 only, so the right button's cases need this one too.
    library->SetCachedSettingByte(LibrarySettingRightButton, 1);
    struct Case {
        const char* what;
        Point point;
        bool released;
        bool right;
        std::vector<int32_t> seen;
    };
    // The field is handed over directly, not looked up from the point. So the release at 200, 150,
    // far outside a, still reaches it, while a press at x 11, between the outer edge 10 and the
    // inner edge 12, gives nothing.
    const Case cases[] = {
        {"left press inside", Point{50, 30}, false, false, {EventPressedOutsideBand}},
        {"left release inside", Point{50, 30}, true, false, {EventReleasedOutsideBand}},
        {"right press inside", Point{50, 30}, false, true, {EventRightPressedOutsideBand}},
        {"right release inside", Point{50, 30}, true, true, {EventRightReleasedOutsideBand}},
        {"press on the band", Point{11, 30}, false, false, {}},
        {"release off the field", Point{200, 150}, true, false, {EventReleasedOutsideBand}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->seen.clear();
        ReportMouseOutsideBand(a, c.released, c.right, c.point);
        EXPECT_EQ(a->Types(), c.seen);
    }
    // The right button needs setting 10.
    library->SetCachedSettingByte(LibrarySettingRightButton, 0);
    // The last case above left a release in the list.
    a->seen.clear();
    ReportMouseOutsideBand(a, false, true, Point{50, 30});
    EXPECT_TRUE(a->seen.empty());
}

TEST_F(NavigationReports, ARightPressWithControlInTheCaptionlessWindowsCornersIsItsMessage) {
    NavigationFlags().captionlessWindow = &window;
    KeyCode keys{};
    // The flags after the key are Shift, Alt and Control; in a button message the Alt flag marks
    // the right button.
    MakeSpecialKeyCode(keys, 0, false, true, true); // the right button, with Control
    struct Case {
        Point point;
        int32_t message; // 0: none of the two
    };
    // In the 300 by 200 window the first point is 10 below the top edge, the second 10 from both
    // the right and bottom edges, and the third well away from all of them.
    const Case cases[] = {{Point{200, 10}, CaptionlessTopMessage},
                          {Point{290, 190}, CaptionlessCornerMessage},
                          {Point{200, 100}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WindowMessageAction press(WindowEventButtonDown, &window, c.point, keys.code);
        ActionResult result;
        instance->HandleMessage(press, result);
        PendingAction* produced = result.Action();
        // The kind is checked before the cast, since a press elsewhere may produce nothing or
        // another kind of action; both count as 0.
        bool isMessage = produced != nullptr && produced->Kind() == PendingActionWindowMessage;
        EXPECT_EQ(isMessage ? static_cast<WindowMessageAction*>(produced)->Code() : 0, c.message);
    }
}

TEST_F(NavigationReports, AContextHelpPressAsksTheParentForTheObjectsHelp) {
    WindowMessageAction press(WindowEventHelpClick, &window, Point{20, 20}, 0);
    ActionResult result;
    instance->HandleMessage(press, result);
    // The window is asked once, and the target is the field under 20, 20, not the window itself.
    EXPECT_EQ(instance->helpTargets, std::vector<VisualObject*>{a});
    // It is a pointer move as well: the field is entered.
    EXPECT_EQ(HoveredField(), a);
    EXPECT_TRUE(result.IsSet());
}

} // namespace
