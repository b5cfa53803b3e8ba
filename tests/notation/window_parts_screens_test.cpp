// The parts of an open window given through notation and seen on the
// screen: a toolbar (653), two menus on a menu bar (811, 111) of which one
// is retitled (400), and a strip of three buttons with texts (804, 801,
// 444).
#include <gtest/gtest.h>

#include "fields/items/button_strip_items.h"
#include "fields/items/instance_properties.h"
#include "fields/items/menu_items.h"
#include "fields/items/window_instance_items.h"
#include "shell/dialogs/menu_names.h"
#include "shell/native_windows/native_window.h"
#include "tests/notation/strip_and_menu_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/window_class_builder.h"
#include "windows/button_strip_part.h"
#include "windows/window_menu_bar.h"

namespace {

using namespace strip_and_menu;

// These numbers pick the property or method through notation. MemberAdd serves both lists below,
// the window's menus and the strip's buttons.
constexpr int16_t ToolbarPosition = 653, MenuBar = 811, StripShown = 804, Buttons = 801, MemberAdd = 44,
                  ButtonText = 444;
constexpr int16_t ToolbarTop = 450;

class WindowPartsScreensTest : public StripAndMenuTest {};

TEST_F(WindowPartsScreensTest, AToolbarTwoMenusAndAStripOfThreeButtons) {
    Create(m_library, "Tools", ClassTypeMenu);
    const int32_t item = Create(m_library, "ENTRY", ClassTypeWindow);
    {
        // The builder is confined to this block, and the class is saved before Open makes the
        // window from it.
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 140, 20);
        builder.Add(0, 10, 40, 140, 20);
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
    NotationItem* entry = Keep(MakeWindowInstanceItem(m_caller, window, nullptr, 0));

    // The double quotes are part of the value here, while the menu name further down is passed
    // bare.
    TextValue title("\"Entry of orders\"");
    EXPECT_EQ(Integer(entry, 400, PropertyAssign, {&title}), 1);
    FullValueCell top;
    top.SetConstant(ToolbarTop);
    EXPECT_EQ(Integer(entry, ToolbarPosition, PropertyAssign, {&top}), 1);
    EXPECT_EQ(Assign(entry, MenuBar, 1), 1);
    TextValue tools("Tools");
    String255 edit;
    // The built-in menu's name is looked up by its number, so the test does not repeat its text.
    GetBuiltInMenuName(103, edit);
    TextValue builtIn(Plain(edit));
    // The item returned for the added menu is kept, because the retitling below goes through it.
    NotationItem* first = Member(entry, PropertyWindowMenus, MemberAdd, {&tools});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Member(entry, PropertyWindowMenus, MemberAdd, {&builtIn}), nullptr);
    EXPECT_EQ(AssignText(first, 400, "Orders"), 1);

    NotationItem* strip = entry->FindChild(m_caller, PropertyButtonStrip, false);
    EXPECT_EQ(Assign(strip, StripShown, 1), 1);
    const char* const texts[] = {"Ready", "Page 1", "Entry"};
    for (const char* text : texts) {
        // A button is added without arguments and gets its text afterwards through the returned
        // item, so a missing item has to stop the test.
        NotationItem* button = Member(strip, Buttons, MemberAdd, {});
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(AssignText(button, ButtonText, text), 1);
    }
    // These are assertions rather than expectations because the parts are cast and used just
    // below.
    ASSERT_NE(window->m_toolbarPart, nullptr);
    ASSERT_NE(window->m_menuBarPart, nullptr);
    ASSERT_NE(window->m_stripPart, nullptr);
    // Retitling the first menu must not add a title, so two menus still give two.
    EXPECT_EQ(static_cast<WindowMenuBar*>(window->m_menuBarPart)->TitleCount(), 2);
    auto* part = static_cast<ButtonStripPart*>(window->m_stripPart);
    ASSERT_EQ(part->PaneCount(), 3);

    // The windows are updated and the messages pumped before the picture is compared, so that the
    // new parts are drawn.
    UpdateAllWindows();
    m_display.Pump();
    platform::RECT box{};
    // GetWindowRect gives screen coordinates with the frame included, so the title and menu bar
    // fall inside the compared area.
    platform::GetWindowRect(window->m_nativeWindow->m_window, &box);
    reference_picture::ExpectScreenMatches("window_parts", box.left, box.top, box.right, box.bottom);
}

} // namespace
