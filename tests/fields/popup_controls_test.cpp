// The pop-up menu and pop-up list controls through the headless display's
// pop-up menu: keys injected before the press choose from the menu that
// the press pops up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/action_result.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"
#include "platform/display/display.h"
#include "platform/gui/virtual_keys.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/popup_menu_button.h"
#include "tests/fields/help_bar_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

// A content whose answer to the menu's preparation is set by the test.
class PreparingContent : public ContainerObject {
public:
    PreparingContent() : ContainerObject(1) {}
    bool PrepareContextMenu(int16_t) override {
        ++asked;
        return allow;
    }
    bool allow = true;
    int asked = 0;
};

class PopupControlsTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new PreparingContent();
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 300), native_test::DocumentKind, true);
    }
    void Show() {
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    static void Tap(uint32_t key) {
        platform::InjectKey(static_cast<int>(key), 0, true);
        platform::InjectKey(static_cast<int>(key), 0, false);
    }
    // The result of a press on the control after the keys were typed.
    static void PressAfter(VisualObject& control, std::initializer_list<uint32_t> keys,
                           ActionResult& result) {
        for (uint32_t key : keys)
            Tap(key);
        control.TrackMouse(TrackPressed, Point{0, 0}, 0, 0, 0, false, result);
        Pump();
    }
    static int32_t ClickDetail(const ActionResult& result) {
        auto* event = dynamic_cast<EventObject*>(result.Action());
        return event != nullptr && event->Type() == EventField ? event->SubType() : 0;
    }
    PopupListControl* MakeList(int lines) {
        auto* list = new PopupListControl(3, content, Rect::Make(10, 10, 160, 30));
        for (int line = 1; line <= lines; ++line) {
            std::string text = "Line " + std::to_string(line);
            String255 counted(text.c_str());
            list->GetList().InsertLine(0, &counted, 0);
        }
        return list;
    }

    PreparingContent* content = nullptr;
    NativeWindow* window = nullptr;
};

// The menu holds the first 64 lines; the current line is lit when it is one
// of them, so that Return chooses it, and nothing is lit past 64.
TEST_F(PopupControlsTest, AListPopsUpItsFirst64LinesWithTheCurrentLit) {
    PopupListControl* list = MakeList(70);
    Show();
    struct Case {
        const char* what;
        int32_t current;
        std::initializer_list<uint32_t> keys;
        int32_t chosen; // the current line afterwards
        int32_t detail; // the field event handed back
    };
    const Case cases[] = {
        {"Down from line 5 chooses line 6", 5, {platform::VK_DOWN, platform::VK_RETURN}, 6, FieldEventClick},
        {"Up from nothing lit reaches the 64th line",
         70,
         {platform::VK_UP, platform::VK_RETURN},
         64,
         FieldEventClick},
        {"Down from nothing lit is the first line",
         70,
         {platform::VK_DOWN, platform::VK_RETURN},
         1,
         FieldEventClick},
        {"the current line again raises nothing", 12, {platform::VK_RETURN}, 12, 0},
        {"Escape chooses nothing", 3, {platform::VK_ESCAPE}, 3, 0},
    };
    for (const Case& c : cases) {
        list->GetList().SetCurrentLine(c.current);
        ActionResult result;
        PressAfter(*list, c.keys, result);
        EXPECT_EQ(list->CurrentLine(), c.chosen) << c.what;
        EXPECT_EQ(ClickDetail(result), c.detail) << c.what;
    }
    // The temporary menus went with their presses.
    EXPECT_EQ(InstalledMenus().FindInstalledMenu(PopupListMenuNumber), 0);
}

TEST_F(PopupControlsTest, AMultipleSelectionListTogglesTheChosenLine) {
    PopupListControl* list = MakeList(4);
    list->SetMultipleSelection(true);
    Show();
    list->GetList().SetCurrentLine(2);
    for (bool selected : {true, false}) {
        ActionResult result;
        PressAfter(*list, {platform::VK_RETURN}, result);
        EXPECT_EQ(list->GetList().LineFlag(2, 0), selected);
        EXPECT_EQ(ClickDetail(result), FieldEventClick);
    }
}

TEST_F(PopupControlsTest, AMenuControlHandsBackTheChosenLinesAction) {
    auto* control = new PopupMenuControl(4, content, Rect::Make(10, 40, 160, 60));
    MenuRef menu;
    uint16_t instance = InstalledMenus().Create(0, 5000, String255("&Colours"), 0);
    menu.Adopt(instance);
    for (int32_t command : {11, 12, 13})
        InstalledMenus().AddLine(instance, command, String255("Colour"), 0, true, false, false);
    control->SetMenu(menu);
    control->SetShowCurrent(true);
    control->SetCurrentItem(12);
    Show();
    auto command = [](const ActionResult& result) {
        auto* action = dynamic_cast<CommandAction*>(result.Action());
        return action != nullptr ? action->Command() : 0;
    };
    // The current item is lit: Down takes the next one.
    ActionResult chosen;
    PressAfter(*control, {platform::VK_DOWN, platform::VK_RETURN}, chosen);
    EXPECT_EQ(command(chosen), 13);
    EXPECT_EQ(content->asked, 1);
    // A parent that refuses the menu keeps it shut: the keys stay unread.
    content->allow = false;
    ActionResult refused;
    PressAfter(*control, {platform::VK_RETURN}, refused);
    EXPECT_FALSE(refused.IsSet());
    EXPECT_EQ(content->asked, 2);
    // A disabled control pops nothing up.
    content->allow = true;
    control->SetDisabled(true);
    ActionResult disabled;
    PressAfter(*control, {platform::VK_RETURN}, disabled);
    EXPECT_FALSE(disabled.IsSet());
    EXPECT_EQ(content->asked, 2);
}

// A help click on the control shows its menu's help; one beside the control
// shows nothing; without a menu the parent is asked for one.
TEST_F(PopupControlsTest, AHelpClickOnAMenuControlShowsItsMenusHelp) {
    field_test::HelpBarHere help;
    auto* control = new PopupMenuControl(4, content, Rect::Make(10, 40, 160, 60));
    Show();
    control->ShowHelpAtPoint(nullptr, Point{50, 50});
    EXPECT_EQ(content->asked, 1);
    EXPECT_TRUE(help.Bar().ShownText().empty());
    MenuRef menu;
    menu.Adopt(InstalledMenus().Create(0, 5002, String255("&Sizes"), 4321));
    control->SetMenu(menu);
    control->ShowHelpAtPoint(nullptr, Point{300, 200});
    EXPECT_TRUE(help.Bar().ShownText().empty());
    control->ShowHelpAtPoint(nullptr, Point{50, 50});
    EXPECT_TRUE(help.Shows("H4321")) << help.Bar().ShownText();
    EXPECT_EQ(content->asked, 1);
}

TEST_F(PopupControlsTest, TheFacesKeepTheirSizeLimits) {
    PopupListControl* list = MakeList(1);
    int16_t width = 0, height = 0;
    list->GetMinimumSize(width, height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, list->m_port.LineHeight(list->m_port.m_font) + 4);
    list->GetMaximumSize(width, height);
    EXPECT_EQ(width, MaximumObjectSize);
    EXPECT_EQ(list->m_kindCode, ObjectKindPopupList);
    EXPECT_TRUE(list->m_noFocus && list->m_noKeys);
}

} // namespace

namespace {

// The marker on a list's vertical bar: a press on it pops its menu up and
// hands back the chosen line's action; a press beside it is not the
// marker's.
TEST_F(PopupControlsTest, APressOnTheMarkerPopsItsMenuUp) {
    auto* list = new ListFieldBase(6, content, Rect::Make(10, 70, 200, 200));
    PopupMenuButton* marker = list->SetPopupMenuButton(list, 'v');
    uint16_t instance = InstalledMenus().Create(0, 5001, String255("Marker"), 0);
    marker->m_menu.Adopt(instance);
    for (int32_t command : {21, 22})
        InstalledMenus().AddLine(instance, command, String255("Line"), 0, true, false, false);
    Show();
    Rect placed = marker->PlacedRect();
    ASSERT_GT(placed.Height(), 0);
    EXPECT_LE(placed.right, list->m_rect.right);
    EXPECT_LE(list->m_rect.top, placed.top);
    Point centre{static_cast<int16_t>((placed.left + placed.right) / 2),
                 static_cast<int16_t>((placed.top + placed.bottom) / 2)};
    Tap(platform::VK_DOWN);
    Tap(platform::VK_RETURN);
    ActionResult result;
    EXPECT_TRUE(marker->HandlePress(centre, 0, result));
    auto* action = dynamic_cast<CommandAction*>(result.Action());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Command(), 21);
    ActionResult beside;
    EXPECT_FALSE(marker->HandlePress(Point{static_cast<int16_t>(placed.left - 5), centre.y}, 0, beside));
    EXPECT_FALSE(beside.IsSet());
    // An owner that refuses the menu keeps it shut, the press still the
    // marker's.
    content->allow = false;
    ActionResult refused;
    auto* refusing = new PopupListControl(7, content, Rect::Make(220, 10, 300, 30));
    PopupMenuButton* other = refusing->SetPopupMenuButton(content, '>');
    other->m_rect = Rect::Make(0, 0, 16, 16);
    other->m_menu.Adopt(InstalledMenus().Create(0, 5002, String255("Other"), 0));
    Rect otherRect = other->PlacedRect();
    EXPECT_TRUE(other->HandlePress(
        Point{static_cast<int16_t>(otherRect.left + 4), static_cast<int16_t>(otherRect.top + 4)}, 0,
        refused));
    EXPECT_FALSE(refused.IsSet());
}

// A help click on the marker shows its menu's help, before the help of the
// list's lines; a click beside the marker is the list's.
TEST_F(PopupControlsTest, AHelpClickOnTheMarkerShowsItsMenusHelp) {
    field_test::HelpBarHere help;
    auto* list = new ListFieldBase(6, content, Rect::Make(10, 70, 200, 200));
    list->InsertLine(0, String255("valued"), 3);
    list->SetTipSource(55);
    PopupMenuButton* marker = list->SetPopupMenuButton(list, 'v');
    marker->m_menu.Adopt(InstalledMenus().Create(0, 5003, String255("Marker"), 4322));
    Show();
    Rect placed = marker->PlacedRect();
    ASSERT_GT(placed.Height(), 0);
    list->ShowHelpAtPoint(nullptr, Point{static_cast<int16_t>((placed.left + placed.right) / 2),
                                         static_cast<int16_t>((placed.top + placed.bottom) / 2)});
    EXPECT_TRUE(help.Shows("H4322")) << help.Bar().ShownText();
    Rect inner{};
    list->GetInnerRectDirect(inner);
    list->ShowHelpAtPoint(nullptr, Point{static_cast<int16_t>(inner.left + 10),
                                         static_cast<int16_t>(inner.top + list->LineHeight() / 2)});
    EXPECT_TRUE(help.Shows("L55/3")) << help.Bar().ShownText();
}

} // namespace
