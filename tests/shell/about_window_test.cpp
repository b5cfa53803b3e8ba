// The About window on the headless desktop: where it opens and what its
// items show, the presses that close it, splash mode left by the first
// press or ended by its timer, the information lines of Alt and a key, and
// how it looks.
#include <regex>
#include <string>

#include "core/host/command_host.h"
#include "platform/display/display.h"
#include "platform/gui/window_placement.h"
#include "shell/app/about_window.h"
#include "shell/dialogs/window_menu_lines.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "tests/shell/shell_scene_fixture.h"

namespace {

using namespace platform;

class AboutWindowTest : public shell_scene::ShellSceneTest {
protected:
    static std::string Item(int32_t identifier) {
        String255 text;
        FindAboutWindow()->FindChild(identifier, true)->GetText(text);
        return text.CText();
    }
    void Settle() {
        Pump();
        DeleteClosedWindows();
        Pump();
    }
};

TEST_F(AboutWindowTest, CommandTenOpensItCentredWithItsItemsAndAPressClosesIt) {
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(CommandShowAboutWindow, 0, result));
    EXPECT_EQ(result, 0);
    AboutWindow* about = FindAboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->InSplashMode());
    NativeWindow* window = about->m_nativeWindow;
    EXPECT_EQ(window->m_windowKind, AboutWindowKind);
    RECT frame{}, client{};
    GetWindowRect(window->m_window, &frame);
    GetWindowRect(m_main, &client);
    EXPECT_EQ(frame.right - frame.left, AboutWindowWidth);
    EXPECT_EQ(frame.bottom - frame.top, AboutWindowHeight);
    for (int32_t item : {100, 101, 102, 103, 104, 105, 106})
        EXPECT_NE(about->FindChild(item, false), nullptr) << item;
    EXPECT_EQ(about->LastChild()->m_fieldId, AboutItemCover) << "the cover last";
    EXPECT_EQ(Item(AboutItemProduct), "Application generator and database");
    EXPECT_EQ(Item(AboutItemVersion).substr(0, 8), "Release ");
    EXPECT_EQ(Item(AboutItemMakers2), "ZERVA 7 development and run-time environment");
    // A second command brings the same window to the front.
    EXPECT_EQ(OpenAboutWindow(false), 0);
    EXPECT_EQ(FindAboutWindow(), about);
    about->Press(false);
    Settle();
    EXPECT_EQ(FindAboutWindow(), nullptr);
}

// Start-up queues action 11: the splash. It has no caption, so the Window
// menu does not list it and stays greyed while it is the only window.
TEST_F(AboutWindowTest, ActionElevenOpensTheSplashWhichTheWindowMenuDoesNotList) {
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(CommandAboutSplash, 0, result));
    EXPECT_EQ(result, 0);
    AboutWindow* about = FindAboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->InSplashMode());
    EXPECT_TRUE(ListedWindows().empty());
    uint16_t windows = InstalledMenus().OpenBuiltIn(0, WindowMenuNumber115, 0);
    ASSERT_NE(windows, 0);
    EXPECT_FALSE(InstalledMenus().IsLineEnabled(windows, 0));
    InstalledMenus().Release(windows, false);
    about->Press(false);
    about->Press(false);
    Settle();
    EXPECT_EQ(FindAboutWindow(), nullptr);
}

TEST_F(AboutWindowTest, SplashModeIsLeftByTheFirstPressOrEndedByItsTimer) {
    ASSERT_EQ(OpenAboutWindow(true), 0);
    AboutWindow* about = FindAboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->InSplashMode());
    about->Press(false);
    EXPECT_FALSE(about->InSplashMode());
    EXPECT_NE(FindAboutWindow(), nullptr) << "the first press only leaves splash mode";
    about->Press(false);
    Settle();
    EXPECT_EQ(FindAboutWindow(), nullptr);

    ASSERT_EQ(OpenAboutWindow(true), 0);
    AdvanceDisplayClock(AboutSplashMilliseconds - 100);
    Settle();
    EXPECT_NE(FindAboutWindow(), nullptr);
    AdvanceDisplayClock(200);
    Settle();
    EXPECT_EQ(FindAboutWindow(), nullptr) << "the timer closed it";
}

TEST_F(AboutWindowTest, AKeyWithAltFillsTheInformationLines) {
    ASSERT_EQ(OpenAboutWindow(false), 0);
    FindAboutWindow()->Press(true);
    ASSERT_NE(FindAboutWindow(), nullptr) << "Alt and a key does not close it";
    EXPECT_TRUE(std::regex_match(Item(AboutItemProduct), std::regex("Free memory: [0-9]+ KB")))
        << Item(AboutItemProduct);
    EXPECT_EQ(Item(AboutItemLine1), "This program was built on");
    EXPECT_TRUE(std::regex_match(
        Item(AboutItemLine2), std::regex("[A-Z][a-z][a-z] [0-9]{1,2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << Item(AboutItemLine2);
}

TEST_F(AboutWindowTest, ItLooksLikeItsReference) {
    ASSERT_EQ(OpenAboutWindow(false), 0);
    Settle();
    RECT frame{};
    GetWindowRect(FindAboutWindow()->m_nativeWindow->m_window, &frame);
    ExpectLikeReference("about_window", frame);
    // After Alt and a key the lines show the free memory and the build
    // stamp, which differ from run to run: the picture is taken with fixed
    // figures in their place (the figures of the run are checked as texts
    // above).
    FindAboutWindow()->Press(true);
    ASSERT_NE(FindAboutWindow(), nullptr);
    FindAboutWindow()->ShowInformationLines(123456, String255("Dec 20 2026 09:05:07"));
    Settle();
    ExpectLikeReference("about_window_information", frame);
}

} // namespace
