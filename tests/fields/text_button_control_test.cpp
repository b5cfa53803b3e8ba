// The text button control in a window of the headless display: keys and
// the clicks they raise, radio groups (checking, values, Up and Down, a
// group whose other buttons are disabled), the flash of a press, the
// toggle's picture between closed and open, simulated clicks on every
// style, mouse phases and the default mark of the 3-D look.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "fields/button_drawing.h"
#include "fields/text_button_control.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/gui/painting.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

class TextButtonTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
    }
    void TearDown() override {
        SetCurrentField(nullptr);
        NativeWindowTest::TearDown();
    }
    TextButtonControl* Add(int16_t style, int16_t ident, Rect rect, const char* text = "Button") {
        auto* button = new TextButtonControl(style, ident, content, rect);
        button->SetText(String255(text), false);
        return button;
    }
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    static uint32_t Key(uint8_t character, bool alt = false) {
        KeyCode key{};
        MakeCharacterKeyCode(key, character, false, alt, false);
        return key.code;
    }
    static uint32_t Special(uint8_t number) {
        KeyCode key{};
        MakeSpecialKeyCode(key, number, false, false, false);
        return key.code;
    }
    // The field event a handling left in the result: its sub type, -1 for
    // none.
    static int32_t ClickIn(ActionResult& result) {
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return event != nullptr && event->Type() == EventField ? event->SubType() : -1;
    }
    static int32_t Press(TextButtonControl& button, uint32_t code) {
        EventObject key(EventKey, 0, code, &button, nullptr);
        ActionResult result;
        button.HandleEvent(key, result);
        return ClickIn(result);
    }
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(window->m_window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window->m_window, dc);
        return colour;
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextButtonTest, SpaceAndTheAcceleratorActByStyle) {
    auto* push = Add(TextButtonPush, 1, Rect::Make(10, 10, 90, 34), "&Open");
    auto* check = Add(TextButtonCheckBox, 2, Rect::Make(10, 40, 120, 56));
    auto* radio = Add(TextButtonRadio, 3, Rect::Make(10, 60, 120, 76));
    auto* drop = Add(TextButtonDrop, 4, Rect::Make(10, 80, 30, 100));
    push->SetAccelerators(true);
    Show();
    EXPECT_EQ(push->Accelerator(), 'O');
    EXPECT_EQ(push->AcceleratorPosition(), 1);

    // Space on a push button: one click, and the flash ends with the next paint.
    EXPECT_EQ(Press(*push, Key(' ')), FieldEventClick);
    EXPECT_TRUE(push->IsPressed());
    Pump();
    EXPECT_FALSE(push->IsPressed());
    // Alt and the accelerator act as Space; it is the control's key target.
    EXPECT_EQ(Press(*push, Key('o', true)), FieldEventClick);
    EXPECT_EQ(push->FindKeyTarget(Key('o', true)), push);
    EXPECT_EQ(push->FindKeyTarget(Key('x', true)), nullptr);

    // Space toggles a check box and raises its click.
    EXPECT_EQ(Press(*check, Key(' ')), FieldEventClick);
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(Press(*check, Key(' ')), FieldEventClick);
    EXPECT_FALSE(check->IsChecked());
    // A radio button is checked and clicked once; checked, nothing is raised.
    EXPECT_EQ(Press(*radio, Key(' ')), FieldEventClick);
    EXPECT_TRUE(radio->IsChecked());
    EXPECT_EQ(Press(*radio, Key(' ')), -1);
    // Space is no key of the drop button.
    EXPECT_EQ(Press(*drop, Key(' ')), -1);
}

TEST_F(TextButtonTest, InTheThreeDLookACharacterGoesOnWithAlt) {
    GraphicsSettings().threeDLook = true;
    auto* push = Add(TextButtonPush, 1, Rect::Make(10, 10, 90, 34));
    Show();
    EventObject key(EventKey, 0, Key('x'), push, nullptr);
    ActionResult result;
    push->HandleEvent(key, result);
    auto* message = dynamic_cast<WindowMessageAction*>(result.Action());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Code(), WindowEventKey);
    EXPECT_EQ(message->KeyCodeValue(), Key('x', true));
}

TEST_F(TextButtonTest, RadioGroupsAreTheRunsBetweenGroupStarts) {
    std::vector<TextButtonControl*> radios;
    for (int i = 0; i < 5; ++i)
        radios.push_back(Add(TextButtonRadio, static_cast<int16_t>(10 + i),
                             Rect::Make(10, 10 + 20 * i, 120, 26 + 20 * i)));
    radios[0]->SetGroupStart(true);
    radios[3]->SetGroupStart(true);
    Show();
    VisualObject *first = nullptr, *last = nullptr;
    radios[1]->GetRadioGroup(first, last);
    EXPECT_EQ(first, radios[0]);
    EXPECT_EQ(last, radios[2]);
    radios[4]->GetRadioGroup(first, last);
    EXPECT_EQ(first, radios[3]);
    EXPECT_EQ(last, radios[4]);

    EXPECT_EQ(radios[0]->GetCheckedValue(), 0);
    radios[0]->SetChecked(true);
    radios[3]->SetChecked(true);
    radios[1]->SetChecked(true);
    EXPECT_FALSE(radios[0]->IsChecked());
    EXPECT_TRUE(radios[3]->IsChecked()); // the next group keeps its own
    EXPECT_EQ(radios[2]->GetCheckedValue(), 11);
    radios[2]->SetCheckedValue(2);
    EXPECT_TRUE(radios[2]->IsChecked());
    EXPECT_FALSE(radios[1]->IsChecked());

    // Down from the last checks the first; Up from the first the last.
    EXPECT_EQ(Press(*radios[2], Special(KeyDown)), FieldEventClick);
    EXPECT_TRUE(radios[0]->IsChecked());
    EXPECT_EQ(Press(*radios[0], Special(KeyUp)), FieldEventClick);
    EXPECT_TRUE(radios[2]->IsChecked());
    EXPECT_FALSE(radios[0]->IsChecked());
}

TEST_F(TextButtonTest, UpAndDownStopWhenNoOtherButtonOfTheGroupTakesTheFocus) {
    auto* a = Add(TextButtonRadio, 1, Rect::Make(10, 10, 120, 26));
    auto* b = Add(TextButtonRadio, 2, Rect::Make(10, 30, 120, 46));
    auto* c = Add(TextButtonRadio, 3, Rect::Make(10, 50, 120, 66));
    a->SetGroupStart(true);
    Show();
    b->SetChecked(true);
    a->SetDisabled(true);
    c->SetDisabled(true);
    a->UpdateScrollFlags();
    c->UpdateScrollFlags();
    SetCurrentField(b);
    EXPECT_EQ(Press(*b, Special(KeyDown)), -1);
    EXPECT_EQ(Press(*b, Special(KeyUp)), -1);
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());
    EXPECT_FALSE(c->IsChecked());
    EXPECT_EQ(CurrentField(), b);
}

TEST_F(TextButtonTest, SimulatedClicksActOnEveryStyle) {
    struct Case {
        int16_t style;
        bool checkedAfter;
    } cases[] = {{TextButtonPush, false}, {TextButtonDefault, false},   {TextButtonCheckBox, true},
                 {TextButtonRadio, true}, {TextButtonPressArea, false}, {TextButtonGroupBox, false},
                 {TextButtonIcon, false}, {TextButtonDrop, false},      {TextButtonToggle, false}};
    int16_t ident = 1;
    std::vector<TextButtonControl*> buttons;
    for (const Case& c : cases) {
        int16_t top = static_cast<int16_t>(5 + 22 * (ident - 1));
        buttons.push_back(Add(c.style, ident++, Rect::Make(10, top, 120, top + 18)));
    }
    Show();
    for (size_t i = 0; i < buttons.size(); ++i) {
        EventObject click(EventSimulatedClick, 0, 0, buttons[i], window);
        click.SetTarget(buttons[i], true);
        ActionResult result;
        buttons[i]->HandleEvent(click, result);
        EXPECT_EQ(ClickIn(result), FieldEventClick) << "style " << cases[i].style;
        EXPECT_EQ(buttons[i]->IsChecked(), cases[i].checkedAfter) << "style " << cases[i].style;
        EXPECT_FALSE(buttons[i]->IsTrackingPressed());
    }
    // Disabled, it does nothing.
    buttons[2]->SetDisabled(true);
    EventObject click(EventSimulatedClick, 0, 0, buttons[2], window);
    ActionResult result;
    buttons[2]->HandleEvent(click, result);
    EXPECT_EQ(ClickIn(result), -1);
    EXPECT_TRUE(buttons[2]->IsChecked());
}

TEST_F(TextButtonTest, MousePressAndReleaseRaiseTheClickOfThePhase) {
    auto* check = Add(TextButtonCheckBox, 1, Rect::Make(10, 10, 120, 26));
    auto* twice = Add(TextButtonPush, 2, Rect::Make(10, 40, 90, 64));
    twice->SetDoubleClickEvents(true);
    Show();
    Point inside{20, 15};
    ActionResult result;
    check->TrackMouse(3, inside, 0, 0, 0, false, result);
    EXPECT_TRUE(check->IsTrackingPressed());
    EXPECT_FALSE(result.IsSet());
    check->TrackMouse(2, inside, 0, 0, 0, false, result);
    EXPECT_FALSE(check->IsTrackingPressed());
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(ClickIn(result), FieldEventClick);

    // Leaving releases the face and raises nothing.
    ActionResult left;
    check->TrackMouse(3, inside, 0, 0, 0, false, left);
    check->TrackMouse(7, Point{200, 200}, 0, 0, 0, false, left);
    EXPECT_FALSE(check->IsTrackingPressed());
    EXPECT_FALSE(left.IsSet());

    // A double click on a button with double-click events is sub type 4.
    ActionResult doubled;
    twice->TrackMouse(3, Point{20, 45}, 0, 0, 0, true, doubled);
    EXPECT_FALSE(twice->IsTrackingPressed());
    twice->TrackMouse(2, Point{20, 45}, 0, 0, 0, true, doubled);
    EXPECT_EQ(ClickIn(doubled), FieldEventDoubleClick);
}

TEST_F(TextButtonTest, TheToggleShowsItsPictureBetweenForFiveTicks) {
    auto* toggle = Add(TextButtonToggle, 1, Rect::Make(10, 10, 26, 26), "");
    Show();
    // The between picture covers (10, 3) of the control; the open one does not.
    COLORREF before = Pixel(20, 13);
    toggle->SetChecked(true);
    EXPECT_TRUE(toggle->IsChecked());
    EXPECT_NE(Pixel(20, 13), before);
    AdvanceDisplayClock(4 * 1000 / 60);
    Pump();
    EXPECT_NE(Pixel(20, 13), before);
    AdvanceDisplayClock(2 * 1000 / 60);
    Pump();
    EXPECT_EQ(Pixel(20, 13), before);
    // The open picture, pointing down: (8, 8) is inside it.
    EXPECT_NE(Pixel(18, 18), before);
}

TEST_F(TextButtonTest, InTheThreeDLookThePushButtonShownAsDefaultIsStyleOne) {
    GraphicsSettings().threeDLook = true;
    auto* ok = Add(TextButtonDefault, 1, Rect::Make(10, 10, 90, 34), "OK");
    auto* other = Add(TextButtonPush, 2, Rect::Make(100, 10, 180, 34), "Other");
    auto* check = Add(TextButtonCheckBox, 3, Rect::Make(10, 50, 120, 66));
    content->m_defaultButton = ok;
    content->m_focusedButton = ok;
    Show();
    EXPECT_EQ(ok->EffectiveStyle(), TextButtonDefault);
    EXPECT_EQ(other->EffectiveStyle(), TextButtonPush);
    // The mark moves to a push button that takes the focus, and back when
    // the focus leaves for a field that is no push button.
    other->OnFocusGained(true);
    EXPECT_EQ(content->m_focusedButton, other);
    EXPECT_EQ(ok->EffectiveStyle(), TextButtonPush);
    EXPECT_EQ(other->EffectiveStyle(), TextButtonDefault);
    SetCurrentField(check);
    other->OnFocusLost(true);
    EXPECT_EQ(content->m_focusedButton, ok);
    // Classic: the style is the control's own.
    GraphicsSettings().threeDLook = false;
    EXPECT_EQ(other->EffectiveStyle(), TextButtonPush);
    EXPECT_EQ(ok->EffectiveStyle(), TextButtonDefault);
}

// The windows of a library label their buttons in its window font,
// "System" 12: on a default button 26 pixels high the classic look's two
// frames and its bevel leave 18 pixels for the label, and the label shows
// there, as it does on an ordinary button.
TEST_F(TextButtonTest, ASystemLabelShowsOnAClassicDefaultButtonOfTwentySixPixels) {
    GraphicsSettings().threeDLook = false;
    FontSpec system{};
    FontSpec::Set(system, "System", 12, 0, 0, 0);
    auto* ok = Add(TextButtonDefault, 1, Rect::Make(10, 10, 86, 36), "OK");
    auto* cancel = Add(TextButtonPush, 2, Rect::Make(100, 10, 176, 36), "Cancel");
    for (TextButtonControl* button : {ok, cancel})
        button->SetFont(system, 1);
    Show();
    EXPECT_LE(ok->m_port.LineHeight(system), 18);
    // Text-coloured pixels inside the face, where the label stands.
    for (TextButtonControl* button : {ok, cancel}) {
        Rect face = button->m_rect;
        int inked = 0;
        for (int y = face.top + 6; y < face.bottom - 6; ++y)
            for (int x = face.left + 6; x < face.right - 6; ++x)
                inked += Pixel(x, y) == 0u;
        EXPECT_GT(inked, 20) << button->m_fieldId;
    }
}

TEST_F(TextButtonTest, TheDefaultAndCancelButtonsClickAsTheirEvents) {
    auto* ok = Add(TextButtonDefault, 1, Rect::Make(10, 10, 90, 34), "OK");
    auto* cancel = Add(TextButtonPush, 2, Rect::Make(100, 10, 180, 34), "Cancel");
    content->m_defaultButton = ok;
    content->m_cancelButton = cancel;
    Show();
    for (auto [button, type] : {std::pair{ok, EventDefaultButton}, std::pair{cancel, EventCancelButton}}) {
        ActionResult result;
        button->RaiseClickInto(FieldEventClick, 0, result);
        auto* event = dynamic_cast<EventObject*>(result.Action());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->Type(), EventRelabelledMessage);
        EXPECT_EQ(event->SubType(), type);
    }
    // Another sub type stays a field event.
    ActionResult result;
    ok->RaiseClickInto(FieldEventDoubleClick, 0, result);
    EXPECT_EQ(ClickIn(result), FieldEventDoubleClick);
}

TEST_F(TextButtonTest, ADeferredDrawInvalidatesWhatItsModeChanges) {
    auto* check = Add(TextButtonCheckBox, 1, Rect::Make(10, 10, 120, 26));
    auto* push = Add(TextButtonPush, 2, Rect::Make(10, 40, 90, 64));
    Show();
    struct Case {
        TextButtonControl* button;
        int16_t mode;
        RECT expected;
    } cases[] = {
        {check, ButtonDrawFocus, {30, 10, 120, 26}},     // the label area
        {check, ButtonDrawChecked, {10, 10, 26, 26}},    // the square
        {check, ButtonDrawAll, {10, 10, 120, 26}},       // the control
        {push, ButtonDrawFocus, {10, 40, 90, 64}},       // grown by its style, within its piece
        {push, ButtonDrawDefaultMark, {10, 40, 90, 64}}, // the ring around the face
    };
    for (const Case& c : cases) {
        Pump();
        c.button->Draw(nullptr, c.mode, false, true);
        RECT update{};
        ASSERT_TRUE(GetUpdateRect(window->m_window, &update, false)) << c.mode;
        EXPECT_EQ(update.left, c.expected.left) << c.mode;
        EXPECT_EQ(update.top, c.expected.top) << c.mode;
        EXPECT_EQ(update.right, c.expected.right) << c.mode;
        EXPECT_EQ(update.bottom, c.expected.bottom) << c.mode;
    }
    // The ring leaves the inside of the face valid.
    Pump();
    push->Draw(nullptr, ButtonDrawDefaultMark, false, false);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(window->m_window, region, false);
    EXPECT_FALSE(PtInRegion(region, 40, 52));
    EXPECT_TRUE(PtInRegion(region, 11, 41));
    DeleteObject(region);
}

// A host whose docked toolbars take 30 pixels at the top and 40 at the left.
class MeasuredToolbars : public ToolbarHostBase {
public:
    void DragOutlineRect(VisualObject*, Rect&, Point, Rect, int16_t, int16_t, int16_t&) override {}
    ToolbarDock* DockAreaAt(Point) override { return nullptr; }
    void DockToolbar(ToolbarDock*, VisualObject*, Rect) override {}
    void AddFloatingWindow(ToolbarDock*) override {}
    void RemoveFloatingWindow(ToolbarDock*) override {}
    void CheckHover() override {}
    ToolbarDock* PlaceOf(VisualObject*) override { return nullptr; }
    ToolbarDock* MakeFloatingFrame(VisualObject*, Rect) override { return nullptr; }
    void SetFloatingRect(VisualObject*, Rect) override {}
    int16_t TopToolbarHeight() const override { return 30; }
    int16_t LeftToolbarWidth() const override { return 40; }
};

TEST_F(TextButtonTest, TheMainClientRectangleInsideTheToolbars) {
    RECT client{};
    GetClientRect(main, &client);
    Rect rect{};
    GetMainClientRect(rect);
    EXPECT_EQ(rect.right, client.right);
    EXPECT_EQ(rect.bottom, client.bottom);
    GetMainClientRectInsideToolbars(rect);
    EXPECT_EQ(rect.top, 0); // no toolbar host
    MeasuredToolbars toolbars;
    InstallToolbarHost(&toolbars);
    GetMainClientRectInsideToolbars(rect);
    InstallToolbarHost(nullptr);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.right, client.right);
    Rect desktop{};
    GetDesktopRect(desktop);
    EXPECT_GT(desktop.right, rect.right);
    int16_t x = 0, y = 0;
    GetScreenDpi(x, y);
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
}

TEST(MeasureTextLinesTest, LinesSplitAtDoubleSlashes) {
    HDC dc = CreateCompatibleDC(nullptr);
    DrawingPort port(dc);
    FontSpec font{};
    FontSpec::Set(font, "MS Sans Serif", 10, 0, 0, 0);
    int16_t lines = 0, widest = 0;
    MeasureTextLines(port, String255("One//Three parts//x"), lines, widest, font, 0);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(widest, port.TextWidth(reinterpret_cast<const uint8_t*>("Three parts"), 11, font, 0));
    MeasureTextLines(port, String255("Single"), lines, widest, font, 0);
    EXPECT_EQ(lines, 1);
    DeleteDC(dc);
}

} // namespace
