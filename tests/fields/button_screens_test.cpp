// Pictures of the buttons on the headless display against the references
// in reference/: every style of the text button control in each state
// (plain, pressed, focused, default, dimmed, checked) in both looks with and
// without the check-mark strip; button controls with an icon and their text
// left of, right of and below it; a splitter bar in the middle of a drag.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/host/screen_values.h"
#include "core/text/resource_text.h"
#include "fields/button_control.h"
#include "fields/button_drawing.h"
#include "fields/splitter_bar.h"
#include "fields/text_button_control.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/modules/modules.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/host_snapshot.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// The strip the screen values answer while a test runs.
HBITMAP g_strip = nullptr;

// Each test calls UseLook first, then makes a window and its controls, then Show, and last Expect.
// The order matters because MakeWindow reads the look to choose the background, and Expect looks
// at the screen, which holds the window once Show has run.
class ButtonScreensTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        m_resources.emplace();
        ASSERT_NE(m_resources->Module(), nullptr);
    }
    void TearDown() override {
        // The base teardown comes first, while the strip and the resource library still exist;
        // both are given up after it.
        NativeWindowTest::TearDown();
        if (m_strip != nullptr)
            DeleteObject(m_strip);
        m_resources.reset();
    }
    // The look and the strip for the window made next.
    void UseLook(bool threeD, bool strip) {
        GraphicsSettings().threeDLook = threeD;
        if (m_strip != nullptr)
            DeleteObject(m_strip);
        m_strip = strip ? LoadCheckMarkStrip(m_resources->Module(), threeD) : nullptr;
        ASSERT_TRUE(!strip || m_strip != nullptr);
        g_strip = m_strip;
        // The lambda captures nothing and reads g_strip when it is called, so it answers whatever
        // strip was set last, or null when the test runs without one.
        ScreenValues().standardBitmap = [] { return g_strip; };
    }
    void MakeWindow(Rect rect) {
        content = new ContainerObject(1);
        content->m_port.m_backColour = GraphicsSettings().threeDLook ? 0xFF00000F : 0xC0C0C0;
        window = new NativeWindow(content, rect, native_test::DocumentKind, true);
    }
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    void Expect(const char* name) {
        RECT frame{};
        // This is the outer rectangle in screen coordinates, so the compared picture takes in the
        // window's frame as well as its content.
        GetWindowRect(window->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }
    // Every style in every state.
    void StyleGrid() {
        MakeWindow(Rect::Make(10, 10, 650, 260));
        static const char* labels[9] = {"&Push", "&Default", "&Check", "&Radio", "", "&Frame", "", "", ""};
        // Each style is a row 24 apart and each state a column 104 apart: style 8 in state 5 sits
        // at left 8 + 5 * 104 = 528, top 6 + 8 * 24 = 198. Buttons of 96 x 22 therefore keep a gap
        // of 8 across and 2 down.
        for (int16_t style = 0; style <= 8; ++style) {
            for (int state = 0; state < 6; ++state) {
                int16_t left = static_cast<int16_t>(8 + state * 104);
                int16_t top = static_cast<int16_t>(6 + style * 24);
                bool icon = style == TextButtonIcon || style == TextButtonDrop;
                int16_t width = icon ? 24 : style == TextButtonToggle ? 16 : 96;
                int16_t height = style == TextButtonToggle ? 16 : 22;
                int16_t ident = style == TextButtonIcon ? 340 : style == TextButtonDrop ? 380 : 1;
                auto* button = new TextButtonControl(style, ident, content,
                                                     Rect::Make(left, top, left + width, top + height));
                button->SetText(String255(labels[style]), false);
                button->m_port.m_backColour = content->m_port.m_backColour;
                button->SetAccelerators(true);
                switch (state) {
                case 1: {
                    ActionResult result;
                    // The point lies 2 inside the button's corner, measured in the container like
                    // the button's rectangle. Nothing afterwards ends the press, so the picture
                    // shows it.
                    button->TrackMouse(6,
                                       Point{static_cast<int16_t>(left + 2), static_cast<int16_t>(top + 2)},
                                       0, 0, 0, false, result);
                    break;
                }
                case 2:
                    // The field is set directly: real keyboard focus belongs to one window at a
                    // time, and this column needs a focused button in every row.
                    button->m_focused = 1;
                    break;
                case 3:
                    // The container has one m_focusedButton, so the push button alone is made the
                    // default; the other styles get no special treatment in this column.
                    if (style == TextButtonPush)
                        content->m_focusedButton = button;
                    break;
                case 4:
                    button->SetRedrawOnEnable(true);
                    button->SetDisabled(true);
                    break;
                case 5:
                    button->SetChecked(true);
                    break;
                default:
                    break;
                }
            }
        }
        Show();
    }

    std::optional<test_support::ResourceLibraryScope> m_resources;
    HBITMAP m_strip = nullptr;
    HostSnapshot m_snapshot;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(ButtonScreensTest, StylesAndStatesInTheThreeDLookWithTheStrip) {
    UseLook(true, true);
    StyleGrid();
    // Checked before the cast below dereferences it. The button was made with the push style, and
    // being the container's m_focusedButton is what turns its effective style into the default
    // one.
    ASSERT_NE(content->m_focusedButton, nullptr);
    EXPECT_EQ(static_cast<TextButtonControl*>(content->m_focusedButton)->EffectiveStyle(), TextButtonDefault);
    Expect("buttons_3d_strip");
}

TEST_F(ButtonScreensTest, StylesAndStatesInTheThreeDLookWithoutTheStrip) {
    UseLook(true, false);
    StyleGrid();
    Expect("buttons_3d_plain");
}

TEST_F(ButtonScreensTest, StylesAndStatesInTheClassicLookWithTheStrip) {
    UseLook(false, true);
    StyleGrid();
    Expect("buttons_classic_strip");
}

TEST_F(ButtonScreensTest, StylesAndStatesInTheClassicLookWithoutTheStrip) {
    UseLook(false, false);
    StyleGrid();
    Expect("buttons_classic_plain");
}

// Every icon a 20 x 20 picture: a dark frame around a light square.
class PictureIcons : public IconStore {
public:
    // One picture serves every window and icon number. It is drawn on the first call and kept, and
    // the caller gets a plain pointer to an image that the store still owns.
    OffscreenBitmap* AcquireIcon(HWND, int32_t) override {
        if (!m_image) {
            m_image = std::make_unique<OffscreenBitmap>(20, 20);
            m_image->Resize(20, 20, false);
            HDC dc = m_image->SelectInto(false);
            DrawingPort port(dc);
            port.FillRect(Rect::Make(0, 0, 20, 20), 0x804000, 0, 0, 0);
            port.FillRect(Rect::Make(3, 3, 17, 17), 0x40C0FF, 0, 0, 0);
            m_image->DeselectFrom();
            HDC mask = m_image->SelectInto(true);
            DrawingPort maskPort(mask);
            maskPort.FillRect(Rect::Make(0, 0, 20, 20), 0, 0, 0, 0);
            m_image->DeselectFrom();
        }
        return m_image.get();
    }
    // There is nothing to give back: the image lives as long as the store.
    void ReleaseIcon(int32_t) override {}

private:
    std::unique_ptr<OffscreenBitmap> m_image;
};

TEST_F(ButtonScreensTest, IconButtonsWithTheirTextLeftRightAndBelow) {
    UseLook(true, true);
    PictureIcons icons;
    InstallIconStore(&icons);
    MakeWindow(Rect::Make(10, 10, 420, 160));
    int16_t left = 10;
    for (int16_t justification : {ButtonJustifyLeft, ButtonJustifyRight, ButtonJustifyCentre}) {
        // The buttons start at 10, 140 and 270, each 120 wide. A justification of 2 gets a height
        // of 60 instead of 30, which leaves room for text under the icon.
        auto* button = new ButtonControl(ButtonModePush, 0, 2001, 1, content,
                                         Rect::Make(left, 10, left + 120, justification == 2 ? 70 : 40));
        button->SetText(String255("Icon text"), false);
        button->SetJustification(justification);
        left = static_cast<int16_t>(left + 130);
    }
    Show();
    Expect("buttons_icon_text");
    // The icon store is a local of this test, so the windows must be gone before it is uninstalled
    // and destroyed, or a late repaint could ask a dead store for a picture.
    CloseAllWindows();
    Pump();
    InstallIconStore(nullptr);
}

TEST_F(ButtonScreensTest, ASplitterInTheMiddleOfADrag) {
    UseLook(true, false);
    MakeWindow(Rect::Make(10, 10, 330, 200));
    auto* bar = new SplitterBar(7, content, Rect::Make(10, 60, 290, 64), true);
    bar->SetLimits(80, -40);
    Show();
    bar->MoveTo(Point{0, 30}); // from the start point of construction
    bar->DrawTrackLine();
    // The picture is taken between drawing and erasing the track line, because the line is part of
    // what the reference shows.
    Expect("splitter_mid_drag");
    bar->EraseTrackLine();
}

} // namespace
