// The pop-up menu field on the headless display: its state follows the
// stored flags in every window mode, the chosen line comes back as an
// event of type 21 aimed at the field, and its menu is named through
// property 444.
#include <gtest/gtest.h>

#include <cstring>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "fields/field_properties.h"
#include "fields/popup_menu_field.h"
#include "notation/core/notation_item.h"
#include "platform/gui/virtual_keys.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/fields/field_test_window.h"
#include "tests/shell/native_window_fixture.h"

namespace {

using field_test::TestFieldWindow;

// Each test gets its own content, window and field, so a mode or stored flag set in one test does
// not carry into the next. The tests call the field's methods directly; only those that pop the
// menu up or send keys show the window first.
class FieldModesPopupMenu : public native_test::NativeWindowTest {
protected:
    // The base set-up comes first, and the content before the other two, because the window and
    // the field are both built on its pointer.
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new TestFieldWindow();
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 300), native_test::DocumentKind, true);
        field = new PopupMenuField(3, content, Rect::Make(10, 40, 160, 60));
    }
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    // The press and release are only queued here. A menu reads them while it is open, so they have
    // to be injected before the call that opens it.
    static void Tap(uint32_t key) {
        platform::InjectKey(static_cast<int>(key), 0, true);
        platform::InjectKey(static_cast<int>(key), 0, false);
    }
    // Sends the name to the property as the single argument of a call. The return value tells
    // whether the property handled the call; whether a menu was found is the integer in the
    // result, 1 or 0. The record points at locals, so it is good for this one call only. The
    // length leaves out the terminating null.
    bool AssignName(const char* name, FullValueCell& result) {
        FullValueCell argument;
        argument.SetData(TypeCharacter, name, static_cast<int32_t>(std::strlen(name)), 0);
        ValueCell* arguments[1] = {&argument};
        NotationCallRecord record;
        ItemAddress caller;
        record.caller = &caller;
        record.arguments = arguments;
        record.argumentCount = -1;
        return field->AccessProperty(nullptr, PropertyCalculation, FieldPropertyAssign, false, &record,
                                     &result);
    }

    TestFieldWindow* content = nullptr;
    NativeWindow* window = nullptr;
    PopupMenuField* field = nullptr;
};

TEST_F(FieldModesPopupMenu, OnlyTheStoredFlagsDisableIt) {
    // The picture field is disabled in WindowModeNone and WindowModeRecordWait; this field has to
    // stay enabled in those two as well.
    for (int16_t mode :
         {WindowModeNone, WindowModeEnterData, WindowModeRecordWait, WindowModeImportExportWait}) {
        content->mode = mode;
        field->ApplyStoredState();
        EXPECT_FALSE(field->IsDisabled()) << mode;
    }
    // The mode is still the loop's last one, so the flag alone makes the difference. It takes
    // effect through ApplyStoredState.
    field->m_storedDisabled = 1;
    field->ApplyStoredState();
    EXPECT_TRUE(field->IsDisabled());
}

TEST_F(FieldModesPopupMenu, AChosenLineComesBackAsAnEventAimedAtTheField) {
    MenuRef menu;
    uint16_t instance = InstalledMenus().Create(0, 5000, String255("&Colours"), 0);
    menu.Adopt(instance);
    for (int32_t command : {11, 12, 13})
        InstalledMenus().AddLine(instance, command, String255("Colour"), 0, true, false, false);
    field->SetMenu(menu);
    Show();
    Tap(platform::VK_DOWN);
    Tap(platform::VK_DOWN);
    Tap(platform::VK_RETURN);
    ActionResult result;
    field->TrackMouse(TrackPressed, Point{0, 0}, 0, 0, 0, false, result);
    Pump();
    // The cast gives null both for no action and for an action of another class, so the assertion
    // below must stop the test before the event is read.
    auto* event = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventNavigationResult);
    EXPECT_EQ(event->SubType(), EventWrappedCommand);
    EXPECT_EQ(event->Target(), field);
    // Showing its data again rebuilds the menu and keeps it.
    field->OnDataChanged(true);
    EXPECT_TRUE(field->Menu().IsSet());
}

TEST_F(FieldModesPopupMenu, ItsMnemonicOpensTheMenuAndCommandKeysChooseLines) {
    MenuRef menu;
    uint16_t instance = InstalledMenus().Create(0, 5000, String255("&Colours"), 0);
    menu.Adopt(instance);
    KeyCode shortcut{};
    // The last flag makes this a command key; the mnemonic further down sets the middle one, for
    // Alt, instead.
    MakeCharacterKeyCode(shortcut, 'K', false, false, true);
    InstalledMenus().AddLine(instance, 21, String255("Red"), 0, true, false, false);
    InstalledMenus().AddLine(instance, 22, String255("Blue"), shortcut.code, true, false, false);
    field->SetMenu(menu);
    Show();
    // Hands the key straight to the field without asking FindKeyTarget, which is why the test
    // checks that lookup separately.
    auto press = [&](uint32_t code, ActionResult& result) {
        EventObject key(EventKey, 0, code, field, nullptr);
        field->HandleEvent(key, result);
    };
    auto command = [](ActionResult& result) {
        auto* action = dynamic_cast<CommandAction*>(result.Action());
        return action != nullptr ? action->Command() : 0;
    };
    // The command key chooses its line without the menu.
    ActionResult chosen;
    // No keys are queued, so 22 can only come from the shortcut. It arrives as a plain
    // CommandAction, whereas a line picked from the open menu arrives as an EventObject.
    press(shortcut.code, chosen);
    EXPECT_EQ(command(chosen), 22);
    EXPECT_EQ(field->FindKeyTarget(shortcut.code), field);
    // Alt with the title's mnemonic opens it: the first line is taken.
    KeyCode mnemonic{};
    // The lower-case c matches the capital after the ampersand in "&Colours", so case does not
    // count.
    MakeCharacterKeyCode(mnemonic, 'c', false, true, false);
    EXPECT_EQ(field->FindKeyTarget(mnemonic.code), field);
    Tap(platform::VK_DOWN);
    Tap(platform::VK_RETURN);
    ActionResult opened;
    press(mnemonic.code, opened);
    Pump();
    auto* event = dynamic_cast<EventObject*>(opened.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Target(), field);
    // Another key is nobody's; a disabled field takes none.
    KeyCode other{};
    MakeCharacterKeyCode(other, 'q', false, true, false);
    EXPECT_EQ(field->FindKeyTarget(other.code), nullptr);
    ActionResult nothing;
    press(other.code, nothing);
    EXPECT_FALSE(nothing.IsSet());
    field->SetDisabled(true);
    EXPECT_EQ(field->FindKeyTarget(shortcut.code), nullptr);
    ActionResult refused;
    press(shortcut.code, refused);
    EXPECT_FALSE(refused.IsSet());
}

TEST_F(FieldModesPopupMenu, PropertyFourFourFourNamesTheMenu) {
    FullValueCell result;
    ASSERT_TRUE(AssignName("*102", result));
    EXPECT_EQ(result.GetInteger(), 1);
    EXPECT_TRUE(field->Menu().IsSet());
    // Keeping the instance number lets the check after the failed name prove that the same menu is
    // still held, not merely that some menu is set.
    uint16_t held = field->Menu().Instance();
    // A name that names no menu: handled, result 0, the menu kept.
    ASSERT_TRUE(AssignName("No such menu", result));
    EXPECT_EQ(result.GetInteger(), 0);
    EXPECT_EQ(field->Menu().Instance(), held);
    ASSERT_TRUE(AssignName("*12x", result));
    EXPECT_EQ(result.GetInteger(), 0);
}

} // namespace
