// The keyboard queries connected to the window manager's key states.
#include "core/host/system_sources.h"
#include "native_window_fixture.h"

#include "core/text/keyboard_queries.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/virtual_keys.h"
#include "shell/app/keyboard_connection.h"

namespace native_test {
namespace {

// Checks that connecting the keyboard queries changes where key states come from and leaves the
// character lookup as it was. SetUp saves the shared keyboard services and installs the defaults,
// so a test starts unconnected whatever ran before it, and TearDown puts the saved ones back.
class KeyboardConnectionTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        m_previous = SystemSources().keyboard;
        InstallKeyboardDefaults();
    }
    void TearDown() override {
        SystemSources().keyboard = m_previous;
        NativeWindowTest::TearDown();
    }
    KeyboardSourceServices m_previous;
};

TEST_F(KeyboardConnectionTest, TheConnectedQueriesReadTheWindowManagersKeysAndKeepTheLayout) {
    SetFocus(main);
    InjectKey(VK_MENU, 0x38, true);
    Pump();
    // The stand-in reads every key as up.
    EXPECT_FALSE(SystemSources().keyboard.isKeyDown(VK_MENU));
    EXPECT_FALSE(SystemSources().keyboard.isKeyDownNow(VK_MENU));

    ConnectKeyboardQueries();
    EXPECT_TRUE(SystemSources().keyboard.isKeyDown(VK_MENU));
    EXPECT_TRUE(SystemSources().keyboard.isKeyDownNow(VK_MENU));
    // Control was not pressed, so a query that answered true for every key would fail here.
    EXPECT_FALSE(SystemSources().keyboard.isKeyDownNow(VK_CONTROL));
    EXPECT_EQ(SystemSources().keyboard.characterToVirtualKey('A'),
              KeyboardDefaults::CharacterToVirtualKey('A'));

    // The release is seen without connecting again: the queries read the state at each call, not a
    // copy taken while connecting.
    InjectKey(VK_MENU, 0x38, false);
    Pump();
    EXPECT_FALSE(SystemSources().keyboard.isKeyDown(VK_MENU));
    EXPECT_FALSE(SystemSources().keyboard.isKeyDownNow(VK_MENU));
}

} // namespace
} // namespace native_test
