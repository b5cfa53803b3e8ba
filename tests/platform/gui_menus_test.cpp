// Menus: their items, the main window's menu bar, system menus, pop-up
// menus and the modal menu loop driven by injected keys and mouse.
#include "platform/gui/menus.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "gui_test_support.h"
#include "platform/gui/menu_internal.h"
#include "platform/gui/non_client.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/system_menu_state.h"
#include "platform/gui/system_parameters.h"
#include "platform/gui/window.h"

namespace {

using namespace gui_test;

// Steps run one at a time whenever a loop waits for input: each injects
// the next input or looks at the screen.
std::vector<std::function<void()>>& Steps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
bool RunNextStep() {
    if (Steps().empty())
        return false;
    auto step = Steps().front();
    Steps().erase(Steps().begin());
    step();
    return true;
}

void Key(int key, bool down) {
    InjectKey(key, 0, down);
}
void Tap(int key) {
    Key(key, true);
    Key(key, false);
}
void AltWith(int key) {
    Key(VK_MENU, true);
    Tap(key);
    Key(VK_MENU, false);
}

constexpr uint32_t Open = 101, Save = 102, Exit = 103, Copy = 201, Paste = 202, Alpha = 211, About = 301;

class MenuTest : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, Open, "&Open\tCtrl+O");
        AppendMenu(file, MF_STRING | MF_GRAYED, Save, "&Save");
        AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        AppendMenu(file, MF_STRING, Exit, "E&xit");
        edit = CreatePopupMenu();
        AppendMenu(edit, MF_STRING, Copy, "&Copy");
        AppendMenu(edit, MF_STRING, Paste, "&Paste");
        more = CreatePopupMenu();
        AppendMenu(more, MF_STRING, Alpha, "&Alpha");
        AppendMenu(edit, MF_POPUP, reinterpret_cast<uintptr_t>(more), "&More");
        help = CreatePopupMenu();
        AppendMenu(help, MF_STRING, About, "&About");
        bar = CreateMenu();
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(help), "&Help");
        ASSERT_TRUE(SetMenu(main, bar));
        SetHeadlessIdleHandler(RunNextStep);
        Pump();
        Log().clear();
    }
    void TearDown() override {
        Steps().clear();
        Scene::TearDown();
    }

    // The menu messages the main window got, as (message, item, flags).
    struct MenuMessage {
        UINT message;
        uint32_t item;
        uint32_t flags;
        LPARAM lParam;
    };
    std::vector<MenuMessage> MenuMessages(HWND window) const {
        std::vector<MenuMessage> found;
        for (const Noted& n : Log()) {
            if (n.window != window)
                continue;
            bool opening = n.message == WM_SYSCOMMAND &&
                           ((n.wParam & 0xFFF0) == SC_KEYMENU || (n.wParam & 0xFFF0) == SC_MOUSEMENU);
            if (n.message == WM_INITMENU || n.message == WM_INITMENUPOPUP || n.message == WM_ENTERIDLE ||
                n.message == WM_COMMAND || (n.message == WM_SYSCOMMAND && !opening))
                found.push_back(MenuMessage{n.message, static_cast<uint32_t>(n.wParam), 0, n.lParam});
            else if (n.message == WM_MENUSELECT)
                found.push_back(MenuMessage{n.message, LOWORD(n.wParam), HIWORD(n.wParam), n.lParam});
        }
        return found;
    }
    // The items highlighted by WM_MENUSELECT, in order (0xFFFF flags: the
    // menu closed).
    std::vector<uint32_t> Selected(HWND window) const {
        std::vector<uint32_t> items;
        for (const MenuMessage& m : MenuMessages(window))
            if (m.message == WM_MENUSELECT)
                items.push_back(m.flags == 0xFFFF ? 0xFFFF : m.item);
        return items;
    }
    std::vector<uint32_t> Commands(HWND window) const {
        std::vector<uint32_t> commands;
        for (const MenuMessage& m : MenuMessages(window))
            if (m.message == WM_COMMAND)
                commands.push_back(m.item);
        return commands;
    }

    // A title of the bar, in screen coordinates.
    RECT Title(int index) const {
        RECT r =
            platform::gui::MenuBarTitleRects(platform::gui::FindWindow(main))[static_cast<size_t>(index)];
        RECT window = WindowRect(main);
        OffsetRect(&r, window.left, window.top);
        return r;
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // An item of the pop-up that opened below a title: 3 pixels of border,
    // 18 per item, 8 per separator.
    POINT ItemBelow(int title, int row, int separatorsAbove = 0) const {
        RECT t = Title(title);
        return POINT{t.left + 20, t.bottom + 3 + 18 * row + 8 * separatorsAbove + 9};
    }

    HMENU bar = nullptr, file = nullptr, edit = nullptr, more = nullptr, help = nullptr;
};

TEST_F(MenuTest, ItemsAreAddressedByPositionAndByCommand) {
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 3), Exit);
    EXPECT_EQ(GetMenuItemID(bar, 0), MenuItemMissing); // a pop-up item
    EXPECT_EQ(GetSubMenu(bar, 1), edit);
    // By command, the pop-ups of a menu are searched too.
    EXPECT_EQ(EnableMenuItem(bar, Alpha, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(bar, Alpha, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(file, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(file, Open, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION), MF_POPUP | (3u << 8));
    EXPECT_EQ(EnableMenuItem(file, 999, MF_GRAYED), MenuItemMissing);
    EXPECT_EQ(CheckMenuItem(file, 9, MF_BYPOSITION), MenuItemMissing);

    EXPECT_FALSE(InsertMenu(file, 999, MF_BYCOMMAND | MF_STRING, 104, "&Print"));
    ASSERT_TRUE(InsertMenu(file, Exit, MF_BYCOMMAND | MF_STRING, 104, "&Print"));
    ASSERT_TRUE(ModifyMenu(file, 104, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 105, "Print &Setup"));
    char text[32];
    EXPECT_EQ(GetMenuString(file, 3, text, sizeof text, MF_BYPOSITION), 12);
    EXPECT_STREQ(text, "Print &Setup");
    EXPECT_EQ(GetMenuState(file, 105, MF_BYCOMMAND), MF_GRAYED);
    ASSERT_TRUE(DeleteMenu(file, 105, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(file, 105, MF_BYCOMMAND));

    // Removing keeps a pop-up alive; deleting destroys it.
    ASSERT_TRUE(RemoveMenu(edit, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(more));
    ASSERT_TRUE(InsertMenu(edit, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(more), "&More"));
    ASSERT_TRUE(DeleteMenu(edit, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(more));
    EXPECT_FALSE(AppendMenu(more, MF_STRING, 1, "x"));
    EXPECT_FALSE(AppendMenu(edit, MF_POPUP, reinterpret_cast<uintptr_t>(more), "stale"));

    // Handles stay unique in their low 16 bits among live menus, and a
    // destroyed menu's handle is never valid again.
    std::vector<HMENU> made;
    std::set<uint16_t> low;
    for (HMENU m : {bar, file, edit, help})
        low.insert(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(m)));
    for (int i = 0; i < 2000; ++i) {
        made.push_back(CreatePopupMenu());
        EXPECT_TRUE(low.insert(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(made.back()))).second);
    }
    HMENU gone = made.front();
    ASSERT_TRUE(DestroyMenu(gone));
    EXPECT_FALSE(IsMenu(gone));
    EXPECT_FALSE(DestroyMenu(gone));
    for (HMENU m : made)
        DestroyMenu(m);
}

TEST_F(MenuTest, TheBarTakesItsPlaceAndTheWindowKeepsAPlaceholderItem) {
    RECT withBar;
    GetClientRect(main, &withBar);
    SetMenu(main, nullptr);
    RECT without;
    GetClientRect(main, &without);
    EXPECT_EQ(without.bottom - withBar.bottom, GetSystemMetrics(SM_CYMENU));
    // A window created with a bar holding only a blank placeholder item; its
    // titles come later and DrawMenuBar shows them.
    HMENU early = CreateMenu();
    AppendMenu(early, MF_STRING, 9999, " ");
    HWND second = CreateWindowEx(0, "GuiTestMain", "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 400,
                                 200, nullptr, early, nullptr, nullptr);
    ASSERT_EQ(GetMenu(second), early);
    Pump();
    AppendMenu(early, MF_POPUP, reinterpret_cast<uintptr_t>(help), "&Help");
    DeleteMenu(early, 9999, MF_BYCOMMAND);
    ASSERT_TRUE(DrawMenuBar(second));
    RECT title = platform::gui::MenuBarTitleRects(platform::gui::FindWindow(second))[0];
    RECT window = WindowRect(second);
    // The title's text shows in the menu text colour somewhere in its box.
    bool ink = false;
    for (int x = title.left; x < title.right; ++x)
        for (int y = title.top; y < title.bottom; ++y)
            ink = ink || Pixel(POINT{window.left + x, window.top + y}) == GetSysColor(COLOR_MENUTEXT);
    EXPECT_TRUE(ink);
    EXPECT_EQ(Pixel(POINT{window.left + title.right + 30, window.top + title.top + 2}),
              GetSysColor(COLOR_MENU));
    DestroyWindow(second);
}

TEST_F(MenuTest, AltWithAMnemonicOpensATitleAndTheKeysChooseAnItem) {
    AltWith('E');
    Tap(VK_DOWN);
    Tap(VK_RETURN);
    Pump();
    std::vector<MenuMessage> got = MenuMessages(main);
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_INITMENU));
    EXPECT_EQ(got[0].item, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bar)));
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_MENUSELECT));
    EXPECT_EQ(got[1].item, 1u); // the title by its position
    EXPECT_EQ(got[1].flags, MF_POPUP | MF_HILITE);
    EXPECT_EQ(got[1].lParam, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(got[2].message, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{1, Copy, Paste, 0xFFFF}));
    EXPECT_EQ(Commands(main), std::vector<uint32_t>{Paste});
    // The owner hears WM_ENTERIDLE after each key the loop took, and the
    // command comes last, after the menu closed.
    EXPECT_GE(Count(main, WM_ENTERIDLE), 3);
    EXPECT_EQ(got.back().message, static_cast<UINT>(WM_COMMAND));
    for (const MenuMessage& m : got) {
        if (m.message == WM_ENTERIDLE) {
            EXPECT_EQ(m.item, MSGF_MENU);
        }
    }
}

TEST_F(MenuTest, AltAloneHighlightsTheFirstTitleAndALetterOpensAnother) {
    RECT first = Title(0);
    Steps() = {[&] {
                   // The first title shows highlighted, and no pop-up is open.
                   EXPECT_EQ(Pixel(POINT{first.left + 1, first.top + 2}), GetSysColor(COLOR_HIGHLIGHT));
                   char name[16] = {};
                   GetClassName(WindowFromPoint(ItemBelow(0, 0)), name, sizeof name);
                   EXPECT_STRNE(name, "#32768");
                   Tap('H');
               },
               [&] {
                   EXPECT_EQ(Pixel(POINT{first.left + 1, first.top + 2}), GetSysColor(COLOR_MENU));
                   Tap(VK_RETURN);
               }};
    Key(VK_MENU, true);
    Key(VK_MENU, false);
    Pump();
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{0, 2, About, 0xFFFF}));
    EXPECT_EQ(Commands(main), std::vector<uint32_t>{About});
    EXPECT_TRUE(Steps().empty());
}

TEST_F(MenuTest, TheMouseOpensTitlesMovesBetweenThemAndChoosesAnItem) {
    RECT fileTitle = Title(0), editTitle = Title(1);
    Steps() = {
        [&] { InjectMouseButton(MouseLeft, false, Middle(fileTitle).x, Middle(fileTitle).y); },
        [&] {
            // File's menu is open below its title.
            EXPECT_EQ(Pixel(POINT{fileTitle.left + 1, fileTitle.top + 2}), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_EQ(Pixel(POINT{fileTitle.left + 4, fileTitle.bottom + 4}), GetSysColor(COLOR_MENU));
            InjectMouseMove(Middle(editTitle).x, Middle(editTitle).y);
        },
        [&] { InjectMouseMove(ItemBelow(1, 1).x, ItemBelow(1, 1).y); },
        [&] {
            EXPECT_EQ(Pixel(POINT{ItemBelow(1, 1).x - 15, ItemBelow(1, 1).y}), GetSysColor(COLOR_HIGHLIGHT));
            Click(ItemBelow(1, 1));
        }};
    InjectMouseMove(Middle(fileTitle).x, Middle(fileTitle).y);
    InjectMouseButton(MouseLeft, true, Middle(fileTitle).x, Middle(fileTitle).y);
    Pump();
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{0, 1, Paste, 0xFFFF}));
    EXPECT_EQ(Commands(main), std::vector<uint32_t>{Paste});
    for (const MenuMessage& m : MenuMessages(main)) {
        if (m.message == WM_MENUSELECT && m.flags != 0xFFFF) {
            EXPECT_TRUE(m.flags & MF_MOUSESELECT);
        }
    }
    // Mouse moves are input too: the owner heard WM_ENTERIDLE after each.
    EXPECT_GE(Count(main, WM_ENTERIDLE), 5);
    // The pop-up is gone and what it covered is painted again.
    Pump();
    EXPECT_NE(Pixel(POINT{fileTitle.left + 4, fileTitle.bottom + 4}), GetSysColor(COLOR_MENU));
}

TEST_F(MenuTest, TrackPopupMenuWithTheRightButtonAnswersTheChosenCommand) {
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 11, "&First");
    AppendMenu(popup, MF_STRING, 12, "&Second");
    AppendMenu(popup, MF_STRING | MF_GRAYED, 13, "&Third");
    POINT at = Screen(doc1, 40, 30);
    POINT second{at.x + 20, at.y + 3 + 18 + 9};
    POINT third{at.x + 20, at.y + 3 + 36 + 9};
    struct Case {
        const char* what;
        uint32_t flags;
        std::function<void()> input;
        uint32_t answer;
        std::vector<uint32_t> commands; // what doc1 was sent
    };
    auto rightClick = [](POINT p) {
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MouseRight, true, p.x, p.y);
        InjectMouseButton(MouseRight, false, p.x, p.y);
    };
    std::vector<Case> cases = {
        {"right button, command returned",
         TPM_RIGHTBUTTON | TPM_RETURNCMD,
         [&] { rightClick(second); },
         12,
         {}},
        {"right button, command sent", TPM_RIGHTBUTTON, [&] { rightClick(second); }, 1, {12}},
        {"left button only: a right click outside closes",
         TPM_LEFTBUTTON | TPM_RETURNCMD,
         [&] { rightClick(Screen(doc1, 5, 150)); },
         0,
         {}},
        {"a greyed item is not chosen; Escape closes",
         TPM_RIGHTBUTTON | TPM_RETURNCMD,
         [&] {
             rightClick(third);
             Tap(VK_ESCAPE);
         },
         0,
         {}},
        {"keys", TPM_RETURNCMD, [&] { Tap(VK_DOWN), Tap(VK_DOWN), Tap(VK_RETURN); }, 12, {}},
        {"mnemonic", TPM_RETURNCMD, [&] { Tap('F'); }, 11, {}},
    };
    for (const Case& c : cases) {
        Log().clear();
        c.input();
        EXPECT_EQ(TrackPopupMenu(popup, c.flags, at.x, at.y, 0, doc1, nullptr), c.answer) << c.what;
        EXPECT_EQ(Commands(doc1), c.commands) << c.what;
        EXPECT_EQ(Selected(doc1).back(), 0xFFFFu) << c.what;
        EXPECT_EQ(GetCapture(), nullptr) << c.what;
        Pump();
    }
    DestroyMenu(popup);
}

TEST_F(MenuTest, TheLoopActsOnTheKeyStateAsTheOwnerLeavesIt) {
    // An owner that clears Right from the key state at WM_ENTERIDLE keeps
    // the loop from moving to the next title; Left still moves.
    Reactions()[main] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_ENTERIDLE) {
            uint8_t keys[256];
            GetKeyboardState(keys);
            keys[VK_RIGHT] = 0;
            SetKeyboardState(keys);
        }
        return false;
    };
    AltWith('E');
    Tap(VK_RIGHT);
    Tap(VK_LEFT);
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);
    Pump();
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{1, Copy, 0, Open, 0xFFFF}));
    EXPECT_TRUE(Commands(main).empty());
}

TEST_F(MenuTest, CancelModeEndsTheLoopAndTheSubmenuOpensWithRight) {
    Steps() = {[&] { Tap(VK_UP); }, // to More, the last item
               [&] { Tap(VK_RIGHT); }, [&] { SendMessage(main, WM_CANCELMODE, 0, 0); }};
    AltWith('E');
    Pump();
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{1, Copy, 2, Alpha, 0xFFFF}));
    EXPECT_TRUE(Commands(main).empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(platform::gui::MenuLoopRunning());
}

TEST_F(MenuTest, SystemMenusCarryTheSystemCommands) {
    HMENU system = GetSystemMenu(doc1, false);
    ASSERT_TRUE(IsMenu(system));
    EXPECT_EQ(GetSystemMenu(doc1, false), system);
    EXPECT_EQ(GetMenuItemCount(system), 9); // a child's ends with a separator and Next
    EXPECT_EQ(GetMenuItemID(system, 8), SC_NEXTWINDOW);
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(main, false)), 7);
    EXPECT_NE(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), MenuItemMissing);
    // Greying SC_CLOSE disables the close box and Alt+F4 alike.
    EXPECT_TRUE(IsSystemCommandEnabled(doc1, SC_CLOSE));
    EnableMenuItem(system, SC_CLOSE, MF_GRAYED);
    EXPECT_FALSE(IsSystemCommandEnabled(doc1, SC_CLOSE));
    EnableMenuItem(system, SC_CLOSE, MF_ENABLED);
    // Its items come back as WM_SYSCOMMAND.
    POINT at = Screen(doc1, 30, 30);
    POINT minimize{at.x + 20, at.y + 3 + 18 * 3 + 9};
    InjectMouseMove(minimize.x, minimize.y);
    InjectMouseButton(MouseRight, true, minimize.x, minimize.y);
    InjectMouseButton(MouseRight, false, minimize.x, minimize.y);
    EXPECT_EQ(TrackPopupMenu(system, TPM_RIGHTBUTTON, at.x, at.y, 0, doc1, nullptr), 1u);
    bool minimized = false;
    for (const MenuMessage& m : MenuMessages(doc1))
        minimized = minimized || (m.message == WM_SYSCOMMAND && m.item == SC_MINIMIZE);
    EXPECT_TRUE(minimized);
    // Alt+Space opens the main window's own system menu; Escape closes it.
    Log().clear();
    AltWith(VK_SPACE);
    Tap(VK_ESCAPE);
    Pump();
    EXPECT_EQ(Count(main, WM_INITMENU), 1);
    std::vector<MenuMessage> got = MenuMessages(main);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].item, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetSystemMenu(main, false))));
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{SC_RESTORE, 0xFFFF}));
    EXPECT_EQ(GetSystemMenu(doc1, true), nullptr);
    EXPECT_FALSE(IsMenu(system));
}

TEST_F(MenuTest, AClickOnTheSystemBoxOpensTheSystemMenuAndADoubleClickCloses) {
    RECT box = platform::gui::LayoutCaption(platform::gui::FindWindow(doc1)).systemMenu;
    POINT at = WindowPoint(doc1, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    Steps() = {[] { Tap(VK_DOWN); }, [] { Tap(VK_ESCAPE); }};
    Click(at);
    Pump();
    EXPECT_EQ(Count(doc1, WM_INITMENU), 1);
    EXPECT_EQ(Selected(doc1), (std::vector<uint32_t>{SC_RESTORE, 0xFFFF}));
    EXPECT_TRUE(IsWindow(doc1));
    // With close greyed a double click does nothing; enabled, it closes.
    HMENU system = GetSystemMenu(doc1, false);
    for (bool grey : {true, false}) {
        EnableMenuItem(system, SC_CLOSE, grey ? MF_GRAYED : MF_ENABLED);
        AdvanceDisplayClock(1000);
        Click(at);
        Click(at);
        Pump();
        EXPECT_EQ(IsWindow(doc1), grey);
    }
}

// The owner may change a menu while it shows: the loop goes by the items
// that are left.
TEST_F(MenuTest, ItemsTakenAwayWhileTheMenuShowsAreNotReached) {
    Reactions()[main] = [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        if (message == WM_MENUSELECT && LOWORD(wParam) == Copy && GetMenuItemCount(edit) == 3)
            DeleteMenu(edit, 2, MF_BYPOSITION); // More and its submenu go
        return false;
    };
    POINT former = ItemBelow(1, 2);
    Steps() = {[] { Tap(VK_UP); }, [former] { InjectMouseMove(former.x, former.y); },
               [former] { Click(former); }, [] { Tap(VK_ESCAPE), Tap(VK_ESCAPE); }};
    AltWith('E');
    Pump();
    EXPECT_EQ(Selected(main), (std::vector<uint32_t>{1, Copy, Paste, 0xFFFF}));
    EXPECT_TRUE(Commands(main).empty());
    EXPECT_FALSE(IsMenu(more));
}

// A fatal error unwinding out of the owner's procedure takes the menus
// down on its way.
TEST_F(MenuTest, AnUnwindThroughTheLoopLeavesNoMenuBehind) {
    struct Fatal {};
    Reactions()[main] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) -> bool {
        if (message == WM_ENTERIDLE)
            throw Fatal{};
        return false;
    };
    AltWith('F');
    EXPECT_THROW(Pump(), Fatal);
    Reactions().clear();
    EXPECT_FALSE(platform::gui::MenuLoopRunning());
    EXPECT_EQ(GetCapture(), nullptr);
    char name[16] = {};
    GetClassName(WindowFromPoint(ItemBelow(0, 0)), name, sizeof name);
    EXPECT_STRNE(name, "#32768");
    // The next menu opens as usual.
    Log().clear();
    AltWith('H');
    Tap(VK_RETURN);
    Pump();
    EXPECT_EQ(Commands(main), std::vector<uint32_t>{About});
}

// The open menus as a picture: build/screenshots/gui_menus_headless.png (or
// in $ZERVA_SCREENSHOT_DIR).
TEST_F(MenuTest, AnOpenMenuWithItsSubmenuAsAHeadlessScreenshot) {
    std::string path = ScreenshotFile("gui_menus_headless.png");
    ASSERT_FALSE(path.empty());
    CheckMenuItem(edit, Copy, MF_CHECKED);
    bool saved = false;
    Steps() = {[] { Tap(VK_UP); }, [] { Tap(VK_RIGHT); },
               [&] {
                   saved = SaveScreenshot(path.c_str());
                   Tap(VK_ESCAPE);
                   Tap(VK_ESCAPE);
                   Tap(VK_ESCAPE);
               }};
    AltWith('E');
    Pump();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(Commands(main).empty());
}

TEST(SystemParametersTest, NonClientMetricsGiveTheMenuAndStatusFonts) {
    NONCLIENTMETRICS metrics;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_STREQ(metrics.lfMenuFont.lfFaceName, "MS Sans Serif");
    EXPECT_STREQ(metrics.lfStatusFont.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(metrics.lfMenuFont.lfHeight, -11);
    EXPECT_GT(metrics.lfCaptionFont.lfWeight, 599);
    EXPECT_EQ(metrics.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
    metrics.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 12, &metrics, 0));
    EXPECT_FALSE(SystemParametersInfo(0x9999, 0, &metrics, 0));
}

} // namespace

namespace {

// The menu bar and an open menu in a real SDL2 window, for a display
// server such as Xvfb: the desktop draws the frame and caption, so the bar
// is the top of the framebuffer. Skipped where no display server can be
// opened.
class SdlMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = OpenSdlDisplay(); !why.empty())
            GTEST_SKIP() << why;
        RegisterSceneClasses();
        Log().clear();
        Reactions().clear();
    }
    void TearDown() override {
        Reactions().clear();
        CloseSdlDisplay();
    }
};

TEST_F(SdlMenuTest, TheBarAndAnOpenMenuInARealWindow) {
    HMENU edit = CreatePopupMenu();
    AppendMenu(edit, MF_STRING, Copy, "&Copy\tCtrl+C");
    AppendMenu(edit, MF_STRING | MF_GRAYED, Paste, "&Paste\tCtrl+V");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
    HWND main = CreateWindowEx(0, "GuiTestMain", "Menus", WS_OVERLAPPEDWINDOW, 40, 40, 500, 300, nullptr, bar,
                               nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
    PumpWithDesktop(20);
    // The bar fills the framebuffer's top rows in the menu colour.
    RECT title = platform::gui::MenuBarTitleRects(platform::gui::FindWindow(main))[0];
    EXPECT_EQ(ScreenPixel(title.right + 40, 4), GetSysColor(COLOR_MENU));
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(ScreenFramebuffer().height, client.bottom + GetSystemMetrics(SM_CYMENU));

    // Alt+E opens the menu; at the first WM_ENTERIDLE the window is captured
    // as the desktop shows it, then Escape closes the menu.
    std::string path = ScreenshotFile("gui_menus_sdl.png");
    ASSERT_FALSE(path.empty());
    static bool captured;
    captured = false;
    Reactions()[main] = [path](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_ENTERIDLE && !captured) {
            captured = true;
            PresentScreen();
            EXPECT_TRUE(SaveMainWindowCapture(path.c_str()));
            Key(VK_ESCAPE, true);
            Key(VK_ESCAPE, false);
            Key(VK_ESCAPE, true);
            Key(VK_ESCAPE, false);
        }
        return false;
    };
    SetFocus(main);
    AltWith('E');
    PumpWithDesktop(5);
    EXPECT_TRUE(captured);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The menu is closed again and its title no longer highlighted.
    EXPECT_FALSE(platform::gui::MenuLoopRunning());
    PumpWithDesktop(2);
    EXPECT_EQ(ScreenPixel(title.left + 2, 3), GetSysColor(COLOR_MENU));
    DestroyWindow(main);
}

} // namespace
