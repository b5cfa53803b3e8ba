// The button control with an icon: the image each state draws (the four
// images, greyed, and the standard images of the 3-D look), keys, radio
// groups, the pending uncheck of a pressed check box and the events of the
// default and cancel buttons, in a window of the headless display with an
// icon store of the test's own.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "fields/button_control.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/event_object.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// A store whose icons have the images the test gives, and that counts what
// is handed out and released.
class TestIconStore : public IconStore {
public:
    // Hands out only the image in slot 0. An icon that Give has not filled yields null, but the
    // request is still counted.
    OffscreenBitmap* AcquireIcon(HWND, int32_t iconNumber) override {
        ++acquired[iconNumber];
        return Forms(iconNumber)[0];
    }
    // Only counts. The bitmap stays alive in m_bitmaps, so Form can still be compared after a
    // release.
    void ReleaseIcon(int32_t iconNumber) override { ++released[iconNumber]; }
    void GetImages(HWND, int32_t iconNumber, OffscreenBitmap* images[4]) override {
        // The set of four counts as one acquisition, so a single ReleaseIcon balances it.
        ++acquired[iconNumber];
        for (int i = 0; i < 4; ++i)
            images[i] = Forms(iconNumber)[i];
    }
    // The icon gets images in the slots asked for.
    void Give(int32_t iconNumber, std::vector<int> slots) {
        // Slots index a four-element array without a check, so they must lie in 0 to 3. Slots not
        // named stay null, which is how a test makes an icon with missing images.
        for (int slot : slots) {
            m_bitmaps.push_back(std::make_unique<OffscreenBitmap>(16, 16));
            m_forms[iconNumber][slot] = m_bitmaps.back().get();
        }
    }
    OffscreenBitmap* Form(int32_t iconNumber, int slot) { return Forms(iconNumber)[slot]; }
    std::map<int32_t, int> acquired, released;

private:
    // The map's operator[] adds an entry of four null pointers for an unknown number, so callers
    // need no lookup test.
    std::array<OffscreenBitmap*, 4>& Forms(int32_t iconNumber) { return m_forms[iconNumber]; }
    std::map<int32_t, std::array<OffscreenBitmap*, 4>> m_forms;
    // Owns the bitmaps that m_forms points to. Each sits behind its own unique_ptr, so growth of
    // the vector leaves the raw pointers valid.
    std::vector<std::unique_ptr<OffscreenBitmap>> m_bitmaps;
};

TEST(ButtonControlImages, StandardIdsMapInTheThreeDLook) {
    // The range 200 to 203 moves up by 6 and only in the 3-D look; 204 is the first number past it
    // and stays as it is, like any ordinary icon.
    EXPECT_EQ(MapIconId(200, true), 206);
    EXPECT_EQ(MapIconId(203, true), 209);
    EXPECT_EQ(MapIconId(200, false), 200);
    EXPECT_EQ(MapIconId(204, true), 204);
    EXPECT_EQ(MapIconId(2001, true), 2001);
}

TEST(ButtonControlImages, FourImagesByState) {
    struct Case {
        // Indexed like the store's slots: 0 normal, 1 checked, 2 pressed, 3 checked and pressed. A
        // missing image falls back straight to normal: with slots 0 and 1 present, a button both
        // checked and pressed shows slot 0, not the checked image.
        bool present[4];
        bool checked, pressed;
        ButtonImage expected;
    } cases[] = {
        {{true, true, true, true}, false, false, ButtonImage::Normal},
        {{true, true, true, true}, true, false, ButtonImage::Checked},
        {{true, true, true, true}, false, true, ButtonImage::Pressed},
        {{true, true, true, true}, true, true, ButtonImage::CheckedPressed},
        // A missing form falls back on the normal image.
        {{true, false, false, false}, true, false, ButtonImage::Normal},
        {{true, true, false, false}, true, true, ButtonImage::Normal},
        {{true, false, true, false}, false, true, ButtonImage::Pressed},
    };
    for (const Case& c : cases) {
        ButtonImageChoice choice =
            ChooseButtonImage(2001, true, c.checked, c.pressed, false, c.present, false);
        EXPECT_EQ(choice.image, c.expected) << c.checked << c.pressed;
        EXPECT_EQ(choice.icon, 2001);
        EXPECT_FALSE(choice.greyed);
    }
}

TEST(ButtonControlImages, GreyedAndStandardImagesInTheThreeDLook) {
    // Every image is present, so no result below comes from the fallback on the normal image.
    bool all[4] = {true, true, true, true};
    // An ordinary icon is greyed in both looks.
    EXPECT_TRUE(ChooseButtonImage(2001, true, false, false, true, all, false).greyed);
    // In the classic look 200 is not mapped and is treated as an ordinary icon.
    EXPECT_TRUE(ChooseButtonImage(200, false, false, false, true, all, false).greyed);
    // A standard image in the 3-D look is not: unchecked it takes its
    // pressed image, checked the image of 211 of its place.
    ButtonImageChoice unchecked = ChooseButtonImage(206, true, false, false, true, all, false);
    EXPECT_FALSE(unchecked.greyed);
    EXPECT_EQ(unchecked.image, ButtonImage::Pressed);
    // The four mapped numbers select the four images in order: 206 gives image 0 and 209 gives
    // image 3, each time of the one icon DisabledCheckedImages. The icon number therefore changes
    // while the image carries the original place.
    for (int32_t id = 206; id <= 209; ++id) {
        ButtonImageChoice checked = ChooseButtonImage(id, true, true, false, true, all, false);
        EXPECT_FALSE(checked.greyed);
        EXPECT_EQ(checked.icon, DisabledCheckedImages);
        EXPECT_EQ(static_cast<int>(checked.image), id - 206);
    }
    // On a button-face background the strip stands for the standard images.
    EXPECT_TRUE(ChooseButtonImage(207, true, true, false, false, all, true).fromStrip);
    // The same flags with an ordinary icon: the background alone does not bring in the strip.
    EXPECT_FALSE(ChooseButtonImage(2001, true, true, false, false, all, true).fromStrip);
}

class ButtonControlTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // Installed before any button exists, because a button acquires its images while it is
        // being constructed.
        InstallIconStore(&store);
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
    }
    void TearDown() override {
        // The focus is dropped before the fixture is torn down, so no current field is left
        // pointing at a button of this test. The store stays installed until last, so images given
        // back during the teardown still reach it.
        SetCurrentField(nullptr);
        NativeWindowTest::TearDown();
        InstallIconStore(nullptr);
    }
    ButtonControl* Add(int16_t mode, int16_t ident, int32_t icon = 0) {
        // Buttons stand in rows 24 apart and 20 high, by ident from 1: ident 1 starts at 10, ident
        // 4 at 82.
        int16_t top = static_cast<int16_t>(10 + 24 * (ident - 1));
        auto* button = new ButtonControl(mode, 0, icon, ident, content, Rect::Make(10, top, 140, top + 20));
        button->SetTakesFocus(true);
        button->SetText(String255("Button"), false);
        return button;
    }
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    static int32_t Press(ButtonControl& button, uint32_t code) {
        // The key goes directly to the button and bypasses the message queue. The result is the
        // subtype of the posted field event, or -1 if nothing was posted or the event has another
        // type; dynamic_cast of a null action gives null, so an empty result needs no test of its
        // own.
        EventObject key(EventKey, 0, code, &button, nullptr);
        ActionResult result;
        button.HandleEvent(key, result);
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return event != nullptr && event->Type() == EventField ? event->SubType() : -1;
    }
    static uint32_t Space() {
        KeyCode key{};
        MakeCharacterKeyCode(key, ' ', false, false, false);
        return key.code;
    }
    static uint32_t Special(uint8_t number) {
        KeyCode key{};
        MakeSpecialKeyCode(key, number, false, false, false);
        return key.code;
    }

    TestIconStore store;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(ButtonControlTest, TheButtonsImagesComeFromTheStoreAndGoBack) {
    // Set before the button is made, since the number is mapped before the store is asked: the
    // button is given 200, and the store counts 206.
    GraphicsSettings().threeDLook = true;
    store.Give(206, {0, 1, 2, 3});
    // Only the normal image, so the checked one must come back as null after the change of icon.
    store.Give(2001, {0});
    auto* check = Add(ButtonModeCheck, 1, 200);
    EXPECT_EQ(store.acquired[206], 1);
    EXPECT_EQ(check->Image(ButtonImage::Checked), store.Form(206, 1));
    check->SetIcon(2001, false);
    // Changing the icon gives back the old set under its mapped number, once.
    EXPECT_EQ(store.released[206], 1);
    EXPECT_EQ(check->Image(ButtonImage::Normal), store.Form(2001, 0));
    EXPECT_EQ(check->Image(ButtonImage::Checked), nullptr);
    // The same mapped id changes nothing.
    check->SetIcon(2001, false);
    EXPECT_EQ(store.acquired[2001], 1);
    // Unlinked first, so that the container does not keep a pointer to the deleted button.
    content->UnlinkChild(check);
    delete check;
    EXPECT_EQ(store.released[2001], 1);
}

TEST_F(ButtonControlTest, EdgeCasesOfKeysGroupsAndPresses) {
    auto* radio1 = Add(ButtonModeRadio, 1);
    auto* radio2 = Add(ButtonModeRadio, 2);
    auto* radio3 = Add(ButtonModeRadio, 3);
    auto* check = Add(ButtonModeCheck, 4);
    auto* ok = Add(ButtonModeDefault, 5);
    auto* cancel = Add(ButtonModePush, 6);
    radio1->SetGroupStart(true);
    // The slots are filled by hand. The cancel button has the plain push mode, so only its slot
    // can make its click a cancel event.
    content->m_defaultButton = ok;
    content->m_cancelButton = cancel;
    Show();

    struct Case {
        const char* what;
        std::function<bool()> holds;
    } cases[] = {
        {"Space on a checked radio button posts nothing",
         [&] {
             // A checked radio button cannot be unchecked by its own key, so there is no change to
             // report.
             radio1->SetChecked(true);
             return Press(*radio1, Space()) == -1 && radio1->IsChecked();
         }},
        {"Space on a checked check box unchecks it and posts a click",
         [&] {
             check->SetChecked(true);
             return Press(*check, Space()) == FieldEventClick && !check->IsChecked();
         }},
        {"Down on the last radio button wraps to the first",
         [&] {
             radio3->SetChecked(true);
             // One key does three things: it moves the check, moves the focus and posts a click.
             return Press(*radio3, Special(KeyDown)) == FieldEventClick && radio1->IsChecked() &&
                    !radio3->IsChecked() && CurrentField() == radio1;
         }},
        {"A group whose other buttons are disabled keeps the focus",
         [&] {
             radio1->SetChecked(true);
             SetCurrentField(radio1);
             radio2->SetDisabled(true);
             radio3->SetDisabled(true);
             radio2->UpdateScrollFlags();
             radio3->UpdateScrollFlags();
             // Both directions are tried, because each would have to pass over the two disabled
             // buttons and come round to radio1 itself.
             bool held = Press(*radio1, Special(KeyDown)) == -1 && Press(*radio1, Special(KeyUp)) == -1;
             return held && CurrentField() == radio1 && radio1->IsChecked();
         }},
        {"A press on a checked check box released outside leaves it checked",
         [&] {
             check->SetChecked(true);
             ActionResult result;
             check->TrackMouse(3, Point{20, 80}, 0, 0, 0, false, result);
             // During the press the box already reads as unchecked, and the pending flag remembers
             // that this is not final. The release outside has to restore the check and clear the
             // flag.
             bool pending = check->IsPendingUncheck() && !check->IsChecked();
             check->TrackMouse(8, Point{300, 300}, 0, 0, 0, false, result);
             return pending && check->IsChecked() && !check->IsPendingUncheck();
         }},
        {"Released on the button it leaves it unchecked",
         [&] {
             // Nothing checks the box here: the case starts from the checked state the previous
             // one leaves, so the order of the cases matters.
             ActionResult result;
             check->TrackMouse(3, Point{20, 80}, 0, 0, 0, false, result);
             check->TrackMouse(2, Point{20, 80}, 0, 0, 0, false, result);
             auto* event = dynamic_cast<EventObject*>(result.Action());
             return !check->IsChecked() && event != nullptr && event->SubType() == FieldEventClick;
         }},
        {"A click on the default button is event 28, on the cancel button 29, re-typed 16",
         [&] {
             bool both = true;
             for (auto [button, type] :
                  {std::pair{ok, EventDefaultButton}, std::pair{cancel, EventCancelButton}}) {
                 // A fresh result for each button, so the second check cannot see the first
                 // button's event.
                 ActionResult result;
                 button->PostButtonEvent(FieldEventClick, 0, result);
                 auto* event = dynamic_cast<EventObject*>(result.Action());
                 both = both && event != nullptr && event->Type() == EventRelabelledMessage &&
                        event->SubType() == type;
             }
             return both;
         }},
    };
    // The cases run in table order on the same buttons and pass their state on. A failed one is
    // reported by its text and the rest still run.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
    // Any member can be asked for the group's checked button: radio2 is disabled and unchecked,
    // yet it answers with the ident of radio1.
    EXPECT_EQ(radio2->CheckedIdentInGroup(), 1);
}

} // namespace
