// The keyboard queries connected to the window manager's key states.
#include "native_window_fixture.h"

#include "core/text/keyboard_queries.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/virtual_keys.h"
#include "shell/app/keyboard_connection.h"

namespace native_test {
namespace {

class KeyboardConnectionTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        m_previous = SetKeyboardQueries(nullptr);
    }
    void TearDown() override {
        SetKeyboardQueries(m_previous);
        NativeWindowTest::TearDown();
    }
    const KeyboardQueries* m_previous = nullptr;
};

TEST_F(KeyboardConnectionTest, TheConnectedQueriesReadTheWindowManagersKeysAndKeepTheLayout) {
    SetFocus(main);
    InjectKey(VK_MENU, 0x38, true);
    Pump();
    // The stand-in reads every key as up.
    EXPECT_FALSE(CurrentKeyboardQueries().isKeyDown(VK_MENU));
    EXPECT_FALSE(CurrentKeyboardQueries().isKeyDownNow(VK_MENU));

    ConnectKeyboardQueries();
    EXPECT_TRUE(CurrentKeyboardQueries().isKeyDown(VK_MENU));
    EXPECT_TRUE(CurrentKeyboardQueries().isKeyDownNow(VK_MENU));
    EXPECT_FALSE(CurrentKeyboardQueries().isKeyDownNow(VK_CONTROL));
    EXPECT_EQ(CurrentKeyboardQueries().characterToVirtualKey('A'),
              StandInKeyboardQueries().characterToVirtualKey('A'));

    InjectKey(VK_MENU, 0x38, false);
    Pump();
    EXPECT_FALSE(CurrentKeyboardQueries().isKeyDown(VK_MENU));
    EXPECT_FALSE(CurrentKeyboardQueries().isKeyDownNow(VK_MENU));
}

} // namespace
} // namespace native_test
