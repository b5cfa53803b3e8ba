// The menu bar part of a window: titles packed from x 0 (text width plus
// 12 each), at most 24, removed and moved with their disabled marks, found
// by the mnemonic of Alt and a key; a top-level container with the setting
// makes its bar, which leaves the contents room below it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/program_menus.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "platform/display/display.h"
#include "platform/draw/gdi_types.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/fields/help_bar_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

class WindowMenuBarTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        ASSERT_NE(m_texts.Module(), nullptr);
        SetCommandStateSource(AllAvailable);
        bar = std::make_unique<WindowMenuBar>(MenuBarPartIdent, nullptr, Rect::Make(0, 0, 400, 20));
    }
    void TearDown() override {
        bar.reset();
        for (MenuRef& menu : menus)
            menu.Release();
        SetCommandStateSource(nullptr);
        NativeWindowTest::TearDown();
    }
    // The built-in menus of the numbers as the bar's titles.
    void Add(const std::vector<int32_t>& numbers) {
        for (int32_t number : numbers) {
            menus.emplace_back();
            ASSERT_TRUE(menus.back().OpenBuiltIn(number)) << number;
            bar->AddMenu(menus.back());
        }
    }
    std::string Title(int32_t n) {
        String255 text;
        bar->GetTitleText(n, text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (int32_t n = 1; n <= bar->TitleCount(); ++n)
            titles.push_back(Title(n) + (bar->IsTitleEnabled(n) ? "" : " (off)"));
        return titles;
    }

    test_support::ResourceLibraryScope m_texts;
    std::unique_ptr<WindowMenuBar> bar;
    std::vector<MenuRef> menus;
};

TEST_F(WindowMenuBarTest, TitlesArePackedFromZeroAndA25thIsIgnored) {
    menus.reserve(30);
    Add({102, 103, 104});
    ASSERT_EQ(bar->TitleCount(), 3);
    int16_t x = 0;
    for (int32_t n = 1; n <= 3; ++n) {
        String255 text;
        bar->GetTitleText(n, text);
        int16_t width = bar->m_port.TextWidth(text.Text(), static_cast<int16_t>(text.Length()),
                                              bar->m_port.m_font, bar->m_port.m_style);
        EXPECT_EQ(bar->TitleStart(n), x) << n;
        EXPECT_EQ(bar->TitleEnd(n), x + width + 12) << n;
        x = bar->TitleEnd(n);
        EXPECT_EQ(bar->TitleAt(bar->TitleStart(n)), n);
    }
    EXPECT_EQ(bar->TitleAt(x), 0);
    for (int n = 0; n < 22; ++n)
        Add({102});
    EXPECT_EQ(bar->TitleCount(), 24);
}

TEST_F(WindowMenuBarTest, RemovingAndMovingTitlesCarryTheirDisabledMarks) {
    menus.reserve(10);
    Add({102, 103, 104, 105, 106});
    const std::vector<std::string> names = {Title(1), Title(2), Title(3), Title(4), Title(5)};
    for (int32_t n = 1; n <= 5; ++n)
        bar->SetTitleFlag(n, true, false);
    bar->SetTitleFlag(1, false, false);
    bar->SetTitleFlag(4, false, false);
    EXPECT_FALSE(bar->SetTitleFlag(6, false, false));
    bar->RemoveTitle(3);
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{names[0] + " (off)", names[1], names[3] + " (off)", names[4]}));
    EXPECT_EQ(bar->DisabledMask(), 0b0101u);

    bar->ClearTitles();
    EXPECT_EQ(bar->DisabledMask(), 0u);
    Add({102, 103, 104});
    for (int32_t n = 1; n <= 3; ++n)
        bar->SetTitleFlag(n, n != 1, false);
    EXPECT_TRUE(bar->MoveTitle(0, 99, true));
    EXPECT_EQ(Titles(), (std::vector<std::string>{names[1], names[2], names[0] + " (off)"}));
    EXPECT_FALSE(bar->MoveTitle(3, 7, true)) << "both clamp to the same title";
    EXPECT_EQ(bar->TitleStart(1), 0);
}

TEST_F(WindowMenuBarTest, AltAndTheFirstCharacterOfAnEnabledTitleFindTheBar) {
    menus.reserve(4);
    Add({102, 104});
    bar->SetTitleFlag(1, true, false);
    bar->SetTitleFlag(2, true, false);
    auto firstOf = [&](int32_t n) {
        std::string title = Title(n);
        return static_cast<uint8_t>(title.size() > 1 && title[0] == '&' ? title[1] : title[0]);
    };
    ASSERT_NE(std::toupper(firstOf(1)), std::toupper(firstOf(2)));
    auto key = [](uint8_t character, bool alt) {
        KeyCode code{};
        MakeCharacterKeyCode(code, character, false, alt, false);
        return code.code;
    };
    EXPECT_EQ(bar->FindKeyTarget(key(firstOf(1), true)), bar.get());
    EXPECT_EQ(bar->FindKeyTarget(key(static_cast<uint8_t>(std::tolower(firstOf(2))), true)), bar.get());
    EXPECT_EQ(bar->FindKeyTarget(key(firstOf(1), false)), nullptr);
    EXPECT_EQ(bar->FindKeyTarget(key('#', true)), nullptr);
    bar->SetTitleFlag(1, false, false);
    EXPECT_EQ(bar->FindKeyTarget(key(firstOf(1), true)), nullptr) << "a disabled title is skipped";
}

// The bar sizes between 20 and 15000 wide at the menu height plus 2, and
// keeps the menu font whatever font it is given.
TEST_F(WindowMenuBarTest, TheBarSizesToTheMenuHeightAndKeepsItsFont) {
    const int16_t menuHeight = static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYMENU));
    int16_t width = 0, height = 0;
    bar->GetMinimumSize(width, height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, menuHeight + 2);
    bar->GetMaximumSize(width, height);
    EXPECT_EQ(width, 15000);
    EXPECT_EQ(height, menuHeight + 2);
    const FontSpec kept = bar->m_port.m_font;
    FontSpec other{};
    FontSpec::Set(other, "Courier", 30, 0, 0, 0);
    bar->SetFont(other, 1);
    EXPECT_FALSE(FontSpec::Differs(bar->m_port.m_font, kept));
}

TEST_F(WindowMenuBarTest, ATopLevelContainerMakesItsBarAndKeepsTheContentsBelowIt) {
    auto* window = new ContainerObject(1, 7, nullptr, Rect::Make(0, 0, 400, 300));
    window->m_menuBarWanted = 1;
    window->Realise();
    ASSERT_NE(window->m_menuBarPart, nullptr);
    EXPECT_EQ(window->m_menuBarPart->m_fieldId, MenuBarPartIdent);
    EXPECT_TRUE(window->HasMenuBarPart());
    Rect inner = window->m_rect;
    window->AdjustInnerRect(inner);
    EXPECT_GE(inner.top, WindowMenuBarHeight() - 1);
    window->DeleteWindowParts();
    EXPECT_EQ(window->m_menuBarPart, nullptr);
    EXPECT_EQ(window->m_menuBarWanted, 0);
    delete window;
}

// A window with a menu bar of three titles, the first open, the second
// disabled, painted on the window's frame in both looks.
TEST_F(WindowMenuBarTest, AWindowsMenuBarIsPaintedWithItsOpenTitleHighlightedAndItsDisabledTitleGreyed) {
    menus.reserve(4);
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "flat");
        GraphicsSettings().threeDLook = threeD;
        auto* content = new ContainerObject(1);
        content->m_menuBarWanted = 1;
        auto* window =
            new NativeWindow(content, Rect::Make(20, 20, 340, 160), native_test::DocumentKind, true);
        platform::RECT client{};
        platform::GetClientRect(window->m_window, &client);
        content->SetRect(Rect::FromRECT(client));
        content->Realise();
        auto* menuBar = static_cast<WindowMenuBar*>(content->m_menuBarPart);
        ASSERT_NE(menuBar, nullptr);
        for (int32_t number : {102, 103, 104}) {
            menus.emplace_back();
            ASSERT_TRUE(menus.back().OpenBuiltIn(number));
            menuBar->AddMenu(menus.back());
        }
        for (int32_t n = 1; n <= 3; ++n)
            menuBar->SetTitleFlag(n, n != 2, false);
        window->BringToFront(true);
        content->Invalidate(true, true);
        UpdateAllWindows();
        Pump();
        // The first title as it shows while its menu is open.
        menuBar->DrawTitleHighlighted(1);
        Pump();
        platform::RECT box{};
        platform::GetWindowRect(window->m_window, &box);
        reference_picture::ExpectScreenMatches(threeD ? "window_menu_bar_3d" : "window_menu_bar_flat",
                                               box.left, box.top, box.right, box.bottom, 0);
        CloseAllWindows();
        Pump();
    }
    GraphicsSettings().threeDLook = false;
}

// A press on a title pops its menu up below it; the line chosen by the keys
// comes back wrapped for the window, and nothing is chosen with Escape.
TEST_F(WindowMenuBarTest, APressedTitlesChosenLineComesBackWrappedForTheWindow) {
    menus.reserve(2);
    auto* content = new ContainerObject(1);
    content->m_menuBarWanted = 1;
    auto* window = new NativeWindow(content, Rect::Make(20, 20, 340, 160), native_test::DocumentKind, true);
    platform::RECT client{};
    platform::GetClientRect(window->m_window, &client);
    content->SetRect(Rect::FromRECT(client));
    content->Realise();
    window->BringToFront(true);
    Pump();
    auto* menuBar = static_cast<WindowMenuBar*>(content->m_menuBarPart);
    ASSERT_NE(menuBar, nullptr);
    menus.emplace_back();
    ASSERT_TRUE(menus.back().OpenBuiltIn(104));
    menuBar->AddMenu(menus.back());
    menuBar->SetTitleFlag(1, true, false);
    Rect bar;
    content->GetPartRect(PartMenuBar, bar);
    Point onTitle{static_cast<int16_t>(bar.left + menuBar->TitleStart(1) + 4),
                  static_cast<int16_t>((bar.top + bar.bottom) / 2)};

    platform::InjectKey(platform::VK_DOWN, 0, true);
    platform::InjectKey(platform::VK_DOWN, 0, false);
    platform::InjectKey(platform::VK_RETURN, 0, true);
    platform::InjectKey(platform::VK_RETURN, 0, false);
    ActionResult result;
    menuBar->TrackMouse(3, onTitle, 0, 0, 0, false, result);
    auto* event = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(event, nullptr) << "no line came back";
    EXPECT_EQ(event->Type(), EventRelabelledMessage);
    EXPECT_TRUE(event->SubType() == EventWrappedAction || event->SubType() == EventWrappedCommand)
        << event->SubType();
    EXPECT_EQ(menuBar->OpenedTitle(), 0);

    platform::InjectKey(platform::VK_ESCAPE, 0, true);
    platform::InjectKey(platform::VK_ESCAPE, 0, false);
    ActionResult none;
    menuBar->TrackMouse(3, onTitle, 0, 0, 0, false, none);
    EXPECT_FALSE(none.IsSet());
    // Outside every title nothing opens.
    ActionResult outside;
    menuBar->TrackMouse(3, Point{static_cast<int16_t>(bar.right - 2), onTitle.y}, 0, 0, 0, false, outside);
    EXPECT_FALSE(outside.IsSet());
    // On the design surface a press opens nothing; a double click asks for
    // the menu-list editor.
    menuBar->m_design = 1;
    ActionResult designed;
    menuBar->TrackMouse(3, onTitle, 0, 0, 0, false, designed);
    EXPECT_FALSE(designed.IsSet());
    EXPECT_EQ(menuBar->EditorRequests(), 0);
    menuBar->TrackMouse(3, onTitle, 0, 0, 0, true, designed);
    EXPECT_EQ(menuBar->EditorRequests(), 1);
    CloseAllWindows();
    Pump();
}

// A window of the built-in menus 102, 103 and 104 as its bar's titles,
// whose menus pop up on the headless display and take the injected keys.
class MenuBarPopUpTest : public WindowMenuBarTest {
protected:
    void SetUp() override {
        WindowMenuBarTest::SetUp();
        menus.reserve(8);
        content = new ContainerObject(1);
        content->m_menuBarWanted = 1;
        window = new NativeWindow(content, Rect::Make(20, 20, 340, 160), native_test::DocumentKind, true);
        platform::RECT client{};
        platform::GetClientRect(window->m_window, &client);
        content->SetRect(Rect::FromRECT(client));
        content->Realise();
        window->BringToFront(true);
        Pump();
        menuBar = static_cast<WindowMenuBar*>(content->m_menuBarPart);
        ASSERT_NE(menuBar, nullptr);
    }
    void TearDown() override {
        CloseAllWindows();
        Pump();
        WindowMenuBarTest::TearDown();
    }
    void AddTitles(int32_t count) {
        for (int32_t number = 102; number < 102 + count; ++number) {
            menus.emplace_back();
            ASSERT_TRUE(menus.back().OpenBuiltIn(number));
            menuBar->AddMenu(menus.back());
            menuBar->SetTitleFlag(menuBar->TitleCount(), true, false);
        }
        content->GetPartRect(PartMenuBar, barRect);
    }
    Point OnTitle(int32_t n) const {
        return Point{static_cast<int16_t>(barRect.left + menuBar->TitleStart(n) + 4),
                     static_cast<int16_t>((barRect.top + barRect.bottom) / 2)};
    }
    static void Press(uint32_t key) {
        platform::InjectKey(static_cast<int>(key), 0, true);
        platform::InjectKey(static_cast<int>(key), 0, false);
    }
    // What the chosen line came to: its command, 0 when nothing was chosen.
    static int32_t ChosenCommand(ActionResult& result) {
        auto* event = dynamic_cast<EventObject*>(result.Action());
        if (event == nullptr)
            return 0;
        EXPECT_EQ(event->Type(), EventRelabelledMessage);
        if (event->SubType() == EventWrappedCommand)
            return event->Extra();
        auto* command = dynamic_cast<CommandAction*>(event->Wrapped());
        return command != nullptr ? command->Command() : -1;
    }
    // The first line of title n's menu, chosen with Down and Return.
    int32_t FirstLineOf(int32_t n) {
        Press(platform::VK_DOWN);
        Press(platform::VK_RETURN);
        ActionResult result;
        menuBar->TrackMouse(3, OnTitle(n), 0, 0, 0, false, result);
        return ChosenCommand(result);
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    WindowMenuBar* menuBar = nullptr;
    Rect barRect{};
};

// Left and Right while a menu shows close it and open the title they walk
// to, past disabled titles and round the ends; on a bar of one title the
// walk comes back to it, which stays open.
TEST_F(MenuBarPopUpTest, LeftAndRightOpenTheNeighbouringEnabledTitle) {
    struct Case {
        int32_t titles;
        int32_t disabled; // 0: none
        int32_t pressed;
        uint32_t key;
        int32_t opened;
    };
    const Case cases[] = {
        {3, 0, 1, platform::VK_RIGHT, 2}, {3, 0, 3, platform::VK_RIGHT, 1}, {3, 0, 1, platform::VK_LEFT, 3},
        {3, 2, 1, platform::VK_RIGHT, 3}, {3, 2, 3, platform::VK_LEFT, 1},  {1, 0, 1, platform::VK_RIGHT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.titles << " titles, " << c.pressed << " pressed, key " << c.key);
        menuBar->ClearTitles();
        AddTitles(c.titles);
        std::vector<int32_t> first(static_cast<size_t>(c.titles) + 1);
        for (int32_t n = 1; n <= c.titles; ++n)
            first[static_cast<size_t>(n)] = FirstLineOf(n);
        for (int32_t n = 2; n <= c.titles; ++n)
            ASSERT_NE(first[static_cast<size_t>(n)], first[1]) << "the menus must differ";
        if (c.disabled != 0)
            menuBar->SetTitleFlag(c.disabled, false, false);
        Press(c.key);
        Press(platform::VK_DOWN);
        Press(platform::VK_RETURN);
        ActionResult result;
        menuBar->TrackMouse(3, OnTitle(c.pressed), 0, 0, 0, false, result);
        EXPECT_EQ(ChosenCommand(result), first[static_cast<size_t>(c.opened)]);
        EXPECT_EQ(menuBar->OpenedTitle(), 0);
        EXPECT_FALSE(menuBar->IsInMenuMode());
    }
}

// The pointer moving past the last title while the button is held closes
// the menu: the keys that would have chosen a line find no menu, and no
// title stays open.
TEST_F(MenuBarPopUpTest, MovingPastTheLastTitleWithTheButtonHeldClosesTheMenu) {
    AddTitles(2);
    auto saved = MainLoopValues().isMouseButtonStillDown.Installation();
    MainLoopValues().isMouseButtonStillDown = IsMouseButtonStillDown;
    auto toScreen = [&](Point p) {
        platform::POINT s{p.x, p.y};
        platform::ClientToScreen(window->m_window, &s);
        return s;
    };
    const platform::POINT press = toScreen(OnTitle(1));
    const platform::POINT past =
        toScreen(Point{static_cast<int16_t>(barRect.left + menuBar->TitleEnd(2) + 20), OnTitle(1).y});
    platform::InjectMouseMove(press.x, press.y);
    platform::InjectMouseButton(platform::MouseLeft, true, press.x, press.y);
    Pump();
    platform::InjectMouseMove(past.x, past.y);
    Press(platform::VK_DOWN);
    Press(platform::VK_RETURN);
    platform::InjectMouseButton(platform::MouseLeft, false, past.x, past.y);
    ActionResult result;
    menuBar->TrackMouse(3, OnTitle(1), 0, 0, 0, false, result);
    MainLoopValues().isMouseButtonStillDown = saved;
    EXPECT_EQ(ChosenCommand(result), 0);
    EXPECT_EQ(menuBar->OpenedTitle(), 0);
    EXPECT_FALSE(menuBar->IsInMenuMode());
}

// Alt and a title's first character open that title; the line chosen in it
// comes back for the window.
TEST_F(MenuBarPopUpTest, AltAndATitlesFirstCharacterOpensThatTitle) {
    AddTitles(3);
    const int32_t second = FirstLineOf(2);
    String255 text;
    menuBar->GetTitleText(2, text);
    uint8_t first = text.Text()[text.Length() > 1 && text.Text()[0] == '&' ? 1 : 0];
    KeyCode key{};
    MakeCharacterKeyCode(key, first, false, true, false);
    Press(platform::VK_DOWN);
    Press(platform::VK_RETURN);
    WindowMessageAction press(WindowEventKey, window, Point{0, 0}, key.code);
    ActionResult result;
    menuBar->HandleEvent(press, result);
    EXPECT_EQ(ChosenCommand(result), second);
    // Without Alt the key opens nothing.
    KeyCode plain{};
    MakeCharacterKeyCode(plain, first, false, false, false);
    WindowMessageAction typed(WindowEventKey, window, Point{0, 0}, plain.code);
    ActionResult none;
    menuBar->HandleEvent(typed, none);
    EXPECT_FALSE(none.IsSet());
}

// A title is found by its menu and retitled, the titles laid out again.
TEST_F(MenuBarPopUpTest, ATitleIsFoundByItsMenuAndRetitled) {
    AddTitles(3);
    EXPECT_EQ(menuBar->FindTitle(nullptr, 103), 2);
    EXPECT_EQ(menuBar->FindTitle(nullptr, 110), 0);
    const int16_t end = menuBar->TitleEnd(2);
    String255 longer;
    longer.AssignCText("A much longer title");
    menuBar->SetTitleText(2, longer, true);
    String255 now;
    menuBar->GetTitleText(2, now);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.Text()), now.Length()), "A much longer title");
    EXPECT_GT(menuBar->TitleEnd(2), end);
    EXPECT_EQ(menuBar->TitleStart(3), menuBar->TitleEnd(2));
}

// The window's help bar shown, the window focused: the pointer moving over
// the window tells the bar what lies under it.
class MenuBarHelpTest : public MenuBarPopUpTest {
protected:
    void SetUp() override {
        MenuBarPopUpTest::SetUp();
        help = std::make_unique<field_test::HelpBarHere>();
        helpBar = &help->Bar();
        helpBar->ShowStrip();
        platform::SetFocus(window->m_window);
    }
    void TearDown() override {
        MenuBarPopUpTest::TearDown();
        help.reset();
    }
    void MoveTo(Point point) {
        WindowMessageAction move(WindowEventMouseMove, window, point, 0);
        ActionResult result;
        content->HandleMessage(move, result);
    }

    std::unique_ptr<field_test::HelpBarHere> help;
    HelpBar* helpBar = nullptr;
};

// The pointer over a title shows its menu's help (a built-in menu's: its
// title text), a disabled title's too; past the last title, and over any
// title on the design surface, the bar is emptied.
TEST_F(MenuBarHelpTest, ThePointerOverATitleShowsItsMenusHelp) {
    AddTitles(3);
    menuBar->SetTitleFlag(3, false, false);
    const Point past{static_cast<int16_t>(barRect.left + menuBar->TitleEnd(3) + 10), OnTitle(1).y};
    struct Case {
        Point point;
        uint8_t design;
        int32_t menuNumber; // 0: the bar is empty
    };
    const Case cases[] = {
        {OnTitle(1), 0, 102}, {OnTitle(2), 0, 103}, {OnTitle(3), 0, 104}, {past, 0, 0}, {OnTitle(2), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.point.x << ", design " << int(c.design));
        // Something else on show first, which the pointer over the bar
        // replaces.
        helpBar->SetText("before");
        menuBar->m_design = c.design;
        MoveTo(c.point);
        if (c.menuNumber == 0) {
            EXPECT_EQ(helpBar->ShownText(), "");
            continue;
        }
        const int32_t textId = BuiltInMenuTextId(c.menuNumber);
        ASSERT_NE(textId, 0);
        const std::string expected = helpBar->BuildReferenceText(HelpReferenceHelp, textId, 0, 0, nullptr);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(helpBar->ShownKind(), HelpReferenceHelp);
        EXPECT_EQ(helpBar->ShownText(), expected);
    }
    menuBar->m_design = 0;
}

// A bar that asks, while a title's menu shows (the menu loop's idle
// message), which of the commands hang a submenu in the open title's menu.
class SubmenuAskingBar : public WindowMenuBar {
public:
    using WindowMenuBar::WindowMenuBar;
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        auto* message = dynamic_cast<WindowMessageAction*>(&action);
        if (message != nullptr && message->Code() == WindowEventMenuIdle && answers.empty()) {
            for (int32_t command : asked)
                answers[command] = OpenTitleHasSubmenu(command);
        }
        WindowMenuBar::HandleEvent(action, result);
    }
    std::vector<int32_t> asked;
    std::map<int32_t, bool> answers;
};

TEST_F(MenuBarPopUpTest, TheOpenTitlesLineTellsWhetherItHangsASubmenu) {
    Rect rect;
    content->GetPartRect(PartMenuBar, rect);
    delete content->m_menuBarPart;
    auto* asking = new SubmenuAskingBar(MenuBarPartIdent, content, rect);
    content->m_menuBarPart = asking;
    menuBar = asking;
    AddTitles(2);
    InstalledMenuTable& table = InstalledMenus();
    // The titles took the references; the menus by their numbers.
    MenuRef firstMenu, secondMenu;
    ASSERT_TRUE(firstMenu.Find(102));
    ASSERT_TRUE(secondMenu.Find(103));
    const uint16_t first = firstMenu.Instance(), second = secondMenu.Instance();
    // The first two commands of the first title's menu.
    int32_t hanging = 0, plain = 0;
    ASSERT_TRUE(table.NextLineCommand(first, hanging));
    plain = hanging;
    ASSERT_TRUE(table.NextLineCommand(first, plain));
    table.AttachSubmenu(first, hanging, second);
    ASSERT_EQ(table.GetLineSubmenu(first, hanging), second);
    asking->asked = {hanging, plain, 0};
    // Nothing is open: no line of any title hangs one.
    EXPECT_FALSE(asking->OpenTitleHasSubmenu(hanging));

    // The pointer moves while the first title's menu shows, then Escape.
    platform::POINT below{OnTitle(1).x, barRect.bottom + 30};
    platform::ClientToScreen(window->m_window, &below);
    platform::InjectMouseMove(below.x, below.y);
    Press(platform::VK_ESCAPE);
    ActionResult result;
    asking->TrackMouse(3, OnTitle(1), 0, 0, 0, false, result);
    ASSERT_EQ(asking->answers.size(), 3u) << "the menu loop never went idle";
    EXPECT_TRUE(asking->answers[hanging]);
    EXPECT_FALSE(asking->answers[plain]);
    EXPECT_FALSE(asking->answers[0]);
    EXPECT_FALSE(asking->OpenTitleHasSubmenu(hanging)) << "closed again";
    table.AttachSubmenu(first, hanging, 0);
    firstMenu.Release();
    secondMenu.Release();
}

// The classic look greys a disabled title through the off-screen text
// buffer: the text keeps about every other pixel in its own colour (on the
// highlight a white highlight text becomes light grey), and no other
// colour than the text's and the face's appears in the title.
TEST_F(MenuBarPopUpTest, TheClassicLookGreysADisabledTitleThroughItsMask) {
    GraphicsSettings().threeDLook = false;
    AddTitles(3);
    platform::POINT origin{0, 0};
    platform::ClientToScreen(window->m_window, &origin);
    // The colours of title 2 (inside the bar's two lines), by count.
    auto colours = [&] {
        std::map<uint32_t, int> seen;
        for (int y = barRect.top + 1; y < barRect.bottom - 1; ++y)
            for (int x = barRect.left + menuBar->TitleStart(2); x < barRect.left + menuBar->TitleEnd(2); ++x)
                ++seen[platform::ScreenPixel(origin.x + x, origin.y + y)];
        return seen;
    };
    auto paint = [&](bool enabled, bool highlighted) {
        menuBar->SetTitleFlag(2, enabled, false);
        if (highlighted) {
            menuBar->DrawTitleHighlighted(2);
        } else {
            menuBar->DrawTitleNormal(2);
            content->Invalidate(true, true);
            UpdateAllWindows();
        }
        Pump();
        return colours();
    };
    struct Case {
        bool highlighted;
        uint32_t plainText;  // the text's colour while the title is enabled
        uint32_t greyedText; // while it is disabled
    };
    const Case cases[] = {{false, 0x000000, 0x000000}, {true, 0xFFFFFF, 0xC0C0C0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highlighted ? "highlighted" : "normal");
        std::map<uint32_t, int> plain = paint(true, c.highlighted);
        std::map<uint32_t, int> greyed = paint(false, c.highlighted);
        const int plainCount = plain[c.plainText];
        const int greyedCount = greyed[c.greyedText];
        EXPECT_GT(plainCount, 20);
        EXPECT_GT(greyedCount, plainCount / 3);
        EXPECT_LT(greyedCount, plainCount * 2 / 3);
        // The face fills the title's inset left of the text.
        const uint32_t face = platform::ScreenPixel(origin.x + barRect.left + menuBar->TitleStart(2) + 2,
                                                    origin.y + (barRect.top + barRect.bottom) / 2);
        EXPECT_NE(face, c.greyedText);
        for (const auto& [colour, count] : greyed)
            EXPECT_TRUE(colour == face || colour == c.greyedText)
                << std::hex << colour << " appears " << std::dec << count << " times";
    }
}

TEST(MenuBarFontTest, ASystemFontBecomesAFontSpecInPoints) {
    struct Case {
        const char* face;
        int32_t height;
        int32_t weight;
        uint8_t italic;
        int32_t perInch;
        uint8_t size;
        uint8_t style;
    };
    const Case cases[] = {
        {"Tahoma", -11, 400, 0, 96, 8, 0},
        {"Tahoma", 13, 700, 0, 96, 10, StyleBold},
        {"Tahoma", -16, 600, 1, 120, 10, StyleBold | StyleItalic},
        {"Tahoma", -16, 599, 1, 96, 12, StyleItalic},
        {"A face name of more than twenty-seven characters", -11, 400, 0, 0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        platform::LOGFONT font{};
        font.lfHeight = c.height;
        font.lfWeight = c.weight;
        font.lfItalic = c.italic;
        font.lfPitchAndFamily = 34;
        std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", c.face);
        FontSpec spec{};
        uint8_t style = 0xFF;
        FontFromLogFont(font, c.perInch, spec, style);
        EXPECT_EQ(spec.size, c.size);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(spec.pitchAndFamily, 34);
        EXPECT_EQ(std::string(spec.face), std::string(c.face).substr(0, 27));
    }
}

} // namespace
