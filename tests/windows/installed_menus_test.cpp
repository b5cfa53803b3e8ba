// The installed menus: item ids, the 8-bit positions, the text form of a
// line, the menu bar, submenus, shortcuts, the menus' step of the window
// messages and pop-up menus, on the headless display with the built
// resource library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/debugger_services.h"
#include "core/host/user_dialogs.h"
#include "core/host/window_host.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/display/display.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/installed_menus.h"
#include "core/text/menu_line_text.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "tests/support/host_snapshot.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

// The tests share the one installed table, which is why the fixture has to give back every menu
// and detach the bar after each test.
InstalledMenuTable& Table() {
    return InstalledMenus();
}

// Gives the main window an empty menu bar, attaches it to the installed table and makes every
// built-in command available. Menus made through Make and OpenBuiltIn are noted in m_held, and
// TearDown gives those references back, so the next test starts from an empty table.
class InstalledMenusTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // A failed assertion here keeps the test body from running, while TearDown still runs.
        ASSERT_NE(m_texts.Module(), nullptr);
        // The bar has to be on the window before the table is attached to that window.
        SetMenu(main, CreateMenu());
        Table().AttachMenuBar(main);
        // The built-in menus are opened without a library.
        SetCommandStateSource(AllAvailable);
    }
    void TearDown() override {
        // The test's own references go first, then the menus on the bar, and the table lets go of
        // the window last, while the window still exists.
        for (uint16_t instance : m_held)
            Table().Release(instance, false);
        Table().TakeOffBar(false);
        Table().TakeOffBar(true);
        Table().AttachMenuBar(nullptr);
        SetCommandStateSource(nullptr);
        NativeWindowTest::TearDown();
    }
    // A menu of its own number, held until the test ends.
    uint16_t Make(int32_t menuNumber, const char* title = "Menu") {
        String255 text(title);
        // The instance is a small number by which the table is asked from then on; it also forms
        // the high byte of the ids of the menu's items.
        uint16_t instance = Table().Create(0, menuNumber, text, 0);
        m_held.push_back(instance);
        return instance;
    }
    uint16_t OpenBuiltIn(int32_t menuNumber) {
        // Opening takes a reference just as creating does, so this instance is held for TearDown
        // too.
        uint16_t instance = Table().OpenBuiltIn(0, menuNumber, 0);
        m_held.push_back(instance);
        return instance;
    }
    // Gives back the number of the new line, counted from 1 with hidden lines included, or 0 when
    // the table refuses the line.
    static int16_t Add(uint16_t instance, int32_t command, const char* text, bool hidden = false,
                       uint32_t shortcut = 0) {
        String255 line(text);
        return Table().AddLine(instance, command, line, shortcut, true, false, hidden);
    }
    // The command must be on the menu, since the line is dereferenced without a test. The
    // reference points into the menu's lines, so take it afresh after lines are added or removed.
    static const MenuLine& LineOf(uint16_t instance, int32_t command) {
        InstalledMenu* menu = Table().Instance(instance);
        return *menu->Line(menu->LineOfCommand(command));
    }
    // Reads the titles back from the window system's bar and not from the table, so a test sees
    // what was really put on the window.
    std::vector<std::string> BarTitles() const {
        std::vector<std::string> titles;
        HMENU bar = GetMenu(main);
        for (int32_t i = 0; i < GetMenuItemCount(bar); ++i) {
            char title[64] = {};
            GetMenuString(bar, static_cast<uint32_t>(i), title, sizeof title, MF_BYPOSITION);
            titles.push_back(title);
        }
        return titles;
    }
    // Gives -1 both for no action and for an action that is not a command, as dynamic_cast of a
    // null pointer is null.
    static int32_t CommandOf(const std::unique_ptr<PendingAction>& action) {
        auto* command = dynamic_cast<CommandAction*>(action.get());
        return command != nullptr ? command->Command() : -1;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the menu texts can be
    // read during the whole test.
    test_support::ResourceLibraryScope m_texts;
    // One entry for each reference taken. A test that releases a menu itself must remove its
    // entry, or TearDown would release it a second time.
    std::vector<uint16_t> m_held;
};

TEST_F(InstalledMenusTest, AnItemIdIsThePositionAndTheInstanceAndMovesOnlyForShownLines) {
    // Instance 12: the ones below it are taken first.
    uint16_t instance = 0;
    for (int32_t n = 3001; instance < 12; ++n)
        instance = Make(n);
    ASSERT_EQ(instance, 12);
    Add(instance, 31, "One");
    Add(instance, 32, "Two");
    Add(instance, 33, "Three");
    HMENU handle = Table().Instance(instance)->handle;
    // The low byte is the position and the high byte the instance: 3 + 256 * 12 = 3075.
    EXPECT_EQ(LineOf(instance, 33).ItemId(), 3 + 256 * 12);
    // The window system counts items from 0, so index 2 is the third line.
    EXPECT_EQ(GetMenuItemID(handle, 2), 3u + 256 * 12);

    String255 text("Hidden");
    // A command of 0 as the place puts the line in front of all others, hence line number 1.
    ASSERT_EQ(Table().InsertLine(instance, 0, 30, text, 0, true, false, true), 1);
    EXPECT_EQ(LineOf(instance, 33).ItemId(), 3 + 256 * 12) << "a hidden line has no item";
    EXPECT_EQ(GetMenuItemCount(handle), 3);

    text.AssignCText("Shown");
    // The line goes in after command 31. The order is now 30 (hidden), 31, 40, 32, 33, which makes
    // the new line number 3.
    ASSERT_EQ(Table().InsertLine(instance, 31, 40, text, 0, true, false, false), 3);
    // Line numbers count hidden lines and positions do not: the new line is third in the list but
    // second on the screen.
    EXPECT_EQ(LineOf(instance, 40).position, 2);
    EXPECT_EQ(LineOf(instance, 33).position, 4);
    // The shown line pushed 33 from position 3 to 4, so its id went from 3075 to 3076. The item in
    // the window system must get the new id as well, or choosing it would run the wrong line.
    EXPECT_EQ(LineOf(instance, 33).ItemId(), 4 + 256 * 12);
    EXPECT_EQ(GetMenuItemID(handle, 3), 4u + 256 * 12) << "the window-system item follows";

    Table().RemoveLine(instance, 40);
    // Removing a shown line closes the gap, and the ids go back with it.
    EXPECT_EQ(LineOf(instance, 33).ItemId(), 3 + 256 * 12);
    EXPECT_EQ(GetMenuItemID(handle, 2), 3u + 256 * 12);
}

TEST_F(InstalledMenusTest, TheCommandsOfAMenuAreWalkedOnceEachEvenWhenTwoLinesShareOne) {
    uint16_t menu = Make(3001);
    // Five lines: command 5, a separator with command 0, then 6, 5 again and 7. The walk leaves
    // out the separator and the second 5.
    for (int32_t command : {5, 0, 6, 5, 7})
        Add(menu, command, command == 0 ? "" : "Line");
    std::vector<int32_t> walked;
    int32_t command = 0;
    // The walk starts from 0 and goes on from the last command. If the second 5 were returned, the
    // next step would lead back to 6 and so on without end; the limit of 10 turns that into a
    // failure.
    while (Table().NextLineCommand(menu, command) && walked.size() < 10)
        walked.push_back(command);
    EXPECT_EQ(walked, (std::vector<int32_t>{5, 6, 7}));
}

TEST_F(InstalledMenusTest, AShownLinePastPosition255IsRefusedSoNoIdWrapsOntoAnotherInstance) {
    uint16_t instance = Make(3001);
    // Fills all positions the low byte can hold. A position of 256 would carry into the high byte
    // and so name the next instance.
    for (int32_t n = 1; n <= 255; ++n)
        ASSERT_EQ(Add(instance, 1000 + n, "Line"), n);
    EXPECT_EQ(LineOf(instance, 1255).ItemId(), 255 + 256 * instance);
    EXPECT_EQ(Add(instance, 2000, "One too many"), 0);
    String255 text("Before the others");
    // An insertion is refused as a whole: it returns 0 and the count checked next is still 255.
    EXPECT_EQ(Table().InsertLine(instance, 0, 2001, text, 0, true, false, false), 0)
        << "it would push line 255 to 256";
    EXPECT_EQ(Table().Instance(instance)->LineCount(), 255);
    // A hidden line takes no position and is still taken.
    EXPECT_EQ(Add(instance, 2002, "", true, KeyControlBit | KeyCharacterBit | 'K'), 256);
    // The hidden line became number 256 in the table but added no item to the window system's
    // menu.
    EXPECT_EQ(GetMenuItemCount(Table().Instance(instance)->handle), 255);
    // The last shown line's id names this instance's line, not instance + 1's.
    std::unique_ptr<PendingAction> chosen = Table().ActionForChosenItem(LineOf(instance, 1255).ItemId(), 0);
    EXPECT_EQ(CommandOf(chosen), 1255);
}

TEST_F(InstalledMenusTest, TheTextOfALineGivesItsCommandSubmenuShortcutAndShownText) {
    // A number at the end is the command, and after a star it also names the submenu. A backslash
    // and letter become a Ctrl shortcut with its text behind a tab. A known style such as <B is
    // cut off, while the unknown <X stays in the text. Up to nine digits are read, since 999999999
    // fits an int32_t and ten digits need not.
    const struct {
        const char* text;
        bool withCommand;
        int32_t command, submenu;
        const char* shown;
        uint32_t shortcut;
    } cases[] = {
        {"&Open library...\\O 20", true, 20, 0, "&Open library...\tCtrl+O",
         KeyControlBit | KeyCharacterBit | 'O'},
        {"Colours *117", true, 117, 117, "Colours", 0},
        {"Bold<B   5", true, 5, 0, "Bold", 0},
        {"Odd<X 5", true, 5, 0, "Odd<X", 0},
        {"- 12", true, 12, 0, "", 0},
        {"Nine digits 123456789", true, 123456789, 0, "Nine digits", 0},
        // A longer run would overflow the command: it stays text.
        {"Ten digits 1234567890", true, 0, 0, "Ten digits 1234567890", 0},
        {"99999999999999999999", true, 0, 0, "99999999999999999999", 0},
        {"Method7", false, 0, 0, "Method7", 0},
        {"1234", true, 1234, 0, "", 0},
        {"No command", true, 0, 0, "No command", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        String255 text(c.text);
        // Parsing shortens the text in place, so the same string holds what is shown afterwards.
        MenuLineParts parts = ParseMenuLineText(text, c.withCommand);
        EXPECT_EQ(parts.command, c.command);
        EXPECT_EQ(parts.submenuTextId, c.submenu);
        EXPECT_STREQ(text.CText(), c.shown);
        // The shortcut is compared in the cases that name one.
        if (c.shortcut != 0) {
            EXPECT_EQ(parts.shortcut.code, c.shortcut);
        }
    }
}

TEST_F(InstalledMenusTest, BuiltInMenusComeFromTheirTextsAndEndAtTheFirstEmptyOne) {
    uint16_t library = OpenBuiltIn(102);
    const InstalledMenu& menu = *Table().Instance(library);
    EXPECT_STREQ(String255(menu.title).CText(), "&Library");
    // The mnemonic is the letter behind the ampersand of the title.
    EXPECT_EQ(menu.mnemonic, 'L');
    // Texts 101 to 115; the text after the last line is empty, well before
    // text 117 (the Control shortcut's character).
    std::vector<int32_t> commands;
    for (const MenuLine& line : menu.lines)
        commands.push_back(line.command);
    // Fifteen lines for the fifteen texts; the three zeros at places 6, 10 and 13 are the
    // separators counted next.
    EXPECT_EQ(commands, (std::vector<int32_t>{20, 23, 22, 71, 61, 0, 50, 52, 92, 0, 64, 10, 0, 9, 40}));
    EXPECT_EQ(menu.separatorCount, 3);
    EXPECT_EQ(LineOf(library, 20).shortcut, KeyControlBit | KeyCharacterBit | 'O');
    String255 text;
    Table().GetLineText(library, 20, text, false);
    EXPECT_STREQ(text.CText(), "&Open library...\tCtrl+O");

    // A hidden command adds nothing and a greyed one is greyed.
    CommandStateSource previous = SetCommandStateSource([](int32_t command) {
        return command == 23   ? CommandState::Hidden
               : command == 22 ? CommandState::Disabled
                               : CommandState::Enabled;
    });
    // The states are taken up when the lines are built, so a changed source shows after a rebuild.
    Table().Rebuild(library);
    SetCommandStateSource(previous);
    // Command 23 got no line at all, so 22 moved up from the third place to the second.
    EXPECT_EQ(Table().Instance(library)->Line(2)->command, 22);
    // Still greyed although the source is back to making everything available: the state is kept
    // in the line itself.
    EXPECT_FALSE(Table().IsLineEnabled(library, 22));
    EXPECT_TRUE(Table().IsLineEnabled(library, 20));
}

TEST_F(InstalledMenusTest, TheBarIsSortedByPositionWithTheWindowMenuAndTheLastMenuAtTheEnd) {
    uint16_t tools = OpenBuiltIn(104), help = OpenBuiltIn(116), window = OpenBuiltIn(115);
    uint16_t own = Make(3001, "&Own");
    // Placed first but with the higher position 300, this menu still ends up behind Tools with
    // 104.
    Table().PlaceOnMenuBar(own, 300);
    Table().PlaceOnMenuBar(tools, 104);
    // The position asked for is not used for this menu: it asks for 1 and gets the last position.
    Table().PlaceOnMenuBar(help, 1);
    EXPECT_EQ(Table().BarMenus(), (std::vector<uint16_t>{tools, own, help}));
    EXPECT_EQ(Table().BarPosition(help), LastMenuBarPosition);
    // The Window menu too has a fixed place, whatever number is passed, just in front of the last
    // menu.
    Table().PlaceOnMenuBar(window, 2);
    EXPECT_EQ(Table().BarPosition(window), WindowMenuBarPosition);
    EXPECT_EQ(Table().BarMenus(), (std::vector<uint16_t>{tools, own, window, help}));
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&Tools", "&Own", "&Window", "&Help"}));
    EXPECT_EQ(Table().Instance(own)->in300Band, 1);

    // The Tools menu's lines show which menus are on the bar.
    EXPECT_TRUE(Table().IsLineChecked(tools, 40));
    EXPECT_TRUE(Table().IsLineChecked(tools, 73));
    EXPECT_TRUE(Table().IsLineChecked(tools, 74));
    EXPECT_FALSE(Table().IsLineChecked(tools, 43));
    Table().PlaceOnMenuBar(help, 0);
    EXPECT_FALSE(Table().IsLineChecked(tools, 73));
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&Tools", "&Own", "&Window"}));
}

TEST_F(InstalledMenusTest, TheDefaultMenusGoOnTheMainWindowsBarInOrder) {
    MenuRef menu;
    // The numbers come in mixed order on purpose, so the order on the bar must come from sorting.
    // 111 stands after 107 and in front of the Window and Help menus.
    for (int16_t number : {116, 111, 102, 115, 107, 103, 106, 104}) {
        ASSERT_TRUE(menu.OpenBuiltIn(number));
        menu.PlaceOnMenuBar(number);
    }
    // The bar keeps its menus without this reference; the titles read next are still there.
    menu.Release();
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&Library", "&Edit", "&Tools", "&Design", "&Instance",
                                                     "&SQL", "&Window", "&Help"}));
    EXPECT_EQ(ProgramMenus().installedStandardMenus(),
              (std::vector<int16_t>{102, 103, 104, 106, 107, 111, 115, 116}));
}

TEST_F(InstalledMenusTest, ASubmenuThatWouldCloseACycleIsReplacedByTheRefusedMenu) {
    uint16_t a = Make(3001, "A"), b = Make(3002, "B");
    Add(a, 1, "To B");
    Add(b, 2, "To A");
    // The first link is allowed, and B then notes in its reachable set, by instance number, that A
    // can be reached from it.
    Table().AttachSubmenu(b, 2, a);
    EXPECT_EQ(Table().GetLineSubmenu(b, 2), a);
    EXPECT_TRUE(Table().Instance(b)->reachable.test(a));
    // B already reaches A, so hanging B on A would close a circle. The line gets the refused menu
    // in place of B.
    Table().AttachSubmenu(a, 1, b);
    uint16_t hung = Table().GetLineSubmenu(a, 1);
    ASSERT_NE(hung, 0);
    EXPECT_EQ(Table().Instance(hung)->menuNumber, RefusedSubmenuNumber);
    EXPECT_EQ(Table().Instance(hung)->references, 0) << "kept by its submenu use alone";
    // A cycle through a third menu, made after the first link, is refused
    // too: C hangs A before A comes to hang D, and D then may not hang C.
    uint16_t c = Make(3003, "C"), d = Make(3004, "D");
    Add(c, 4, "To A");
    Add(a, 5, "To D");
    Add(d, 6, "To C");
    // C is linked before A has anything below it. When A then gets D, the set of C must grow as
    // well; without that, the last link from D to C would look harmless.
    Table().AttachSubmenu(c, 4, a);
    Table().AttachSubmenu(a, 5, d);
    EXPECT_TRUE(Table().Instance(c)->reachable.test(d));
    Table().AttachSubmenu(d, 6, c);
    EXPECT_EQ(Table().Instance(Table().GetLineSubmenu(d, 6))->menuNumber, RefusedSubmenuNumber);
    // Hanging a menu on itself is refused the same way.
    Add(b, 3, "Self");
    // A menu reaches itself without any link, a case the reachable set has to cover from the
    // start.
    Table().AttachSubmenu(b, 3, b);
    EXPECT_EQ(Table().Instance(Table().GetLineSubmenu(b, 3))->menuNumber, RefusedSubmenuNumber);
}

TEST_F(InstalledMenusTest, AShortcutOnTwoMenusOfTheBarRunsTheLineOfTheMenuFurtherRight) {
    // Both lines carry the same key, so the order on the bar alone decides which of them runs.
    const uint32_t key = KeyControlBit | KeyCharacterBit | 'K';
    uint16_t left = Make(3001, "Left"), right = Make(3002, "Right");
    Add(left, 501, "Left line", false, key);
    Add(right, 502, "Right line", false, key);
    Table().PlaceOnMenuBar(left, 301);
    Table().PlaceOnMenuBar(right, 302);
    EXPECT_EQ(CommandOf(Table().FindShortcut(key)), 502);
    // The queued bit says nothing about which key it is and is ignored in the comparison.
    EXPECT_EQ(CommandOf(Table().FindShortcut(key | KeyQueuedBit)), 502);
    // A greyed line is passed over.
    Table().EnableLine(right, 502, false);
    EXPECT_EQ(CommandOf(Table().FindShortcut(key)), 501);
    // Through the menus' step of a key message the action lands in the slot.
    WindowMessageAction message(4, nullptr, Point{}, key);
    ActionResult result;
    Table().HandleMenuMessage(message, result);
    ASSERT_NE(result.Action(), nullptr);
    EXPECT_EQ(static_cast<CommandAction*>(result.Action())->Command(), 501);
}

TEST_F(InstalledMenusTest, AChosenItemGivesTheActionOfItsLineOrOfItsSpecialId) {
    uint16_t menu = Make(3001);
    Add(menu, 77, "Seventy-seven");
    // Ids with the high byte 0xFF belong to no line: 0xFF03 gives 9100 + 3 = 9103, and 0xFFFF
    // gives command 9. The last case is an ordinary id, position 1 of the menu made above.
    const struct {
        uint16_t id;
        int32_t command;
    } cases[] = {{0xFFFF, 9}, {0xFF03, 9103}, {0xFF00, 9100}, {static_cast<uint16_t>(1 + 256 * menu), 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The message carries the id as a signed 16-bit value, so 0xFF03 travels as -253 and must
        // be read as unsigned again.
        WindowMessageAction message(48, static_cast<int16_t>(c.id), Point{}, 0);
        ActionResult result;
        Table().HandleMenuMessage(message, result);
        auto* action = dynamic_cast<CommandAction*>(result.Action());
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->Command(), c.command);
    }
    // A line's own action is cloned in place of a command action.
    Table().SetLineAction(menu, 77, std::make_unique<CommandAction>(123, 4, 5));
    std::unique_ptr<PendingAction> chosen =
        Table().ActionForChosenItem(static_cast<uint16_t>(1 + 256 * menu), 0);
    EXPECT_EQ(CommandOf(chosen), 123);
}

// The debugger's state is the application paused in the debugger; the
// debugger merely on leaves the menus as they are.
TEST_F(InstalledMenusTest, TheDebuggerStateGreysTheRunLineAndTheMainWindowsCloseItem) {
    HostSnapshot snapshot;
    // Puts the pause state back when the test leaves, also after a failed assertion. It is
    // declared after the snapshot and therefore runs before the snapshot is undone.
    struct PauseStateBack {
        decltype(WindowHost().pauseState.Installation()) saved = WindowHost().pauseState.Installation();
        ~PauseStateBack() { WindowHost().pauseState = saved; }
    } pauseBack;
    bool debugging = true;
    // The hook below has no captures, and a static is what such a lambda can still reach. It is
    // set again on entry, as the variable it points to lives on this test's stack.
    static bool* state;
    state = &debugging;
    WindowHost().pauseState = [] { return *state; };
    // Stays true throughout, so the pause state is the one thing that differs between the two
    // halves of the loop.
    DebuggerServices().active = [] { return true; };
    uint16_t library = OpenBuiltIn(102);
    Table().PlaceOnMenuBar(library, 102);
    HMENU system = GetSystemMenu(main, false);
    ASSERT_NE(system, nullptr);
    // Both message codes bring the menus up to date in the same way, and each is tried first
    // paused and then running.
    for (int32_t code : {45, 46}) {
        SCOPED_TRACE(code);
        debugging = true;
        WindowMessageAction on(code, nullptr);
        ActionResult result;
        Table().HandleMenuMessage(on, result);
        EXPECT_TRUE(result.IsHandled());
        EXPECT_FALSE(Table().IsLineEnabled(library, 10));
        EXPECT_NE(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_EQ(Table().BarEnableState(library), 1) << "the title is greyed too";
        debugging = false;
        WindowMessageAction off(code, nullptr);
        ActionResult after;
        Table().HandleMenuMessage(off, after);
        EXPECT_TRUE(Table().IsLineEnabled(library, 10));
        EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_EQ(Table().BarEnableState(library), 0) << "the debugger on but not paused";
    }
}

TEST_F(InstalledMenusTest, APopUpOpensBelowItsAnchorOrAboveItAtTheBottomOfTheScreen) {
    uint16_t menu = OpenBuiltIn(103);
    const InstalledMenu& edit = *Table().Instance(menu);
    int32_t separators = edit.separatorCount;
    // Each line with text counts the height of a check mark plus 5, a separator counts 4, and 1 is
    // added at the end. Two separators among ten lines would give 8 * (mark + 5) + 9.
    int32_t height =
        (edit.LineCount() - separators) * (GetSystemMetrics(SM_CYMENUCHECK) + 5) + separators * 4 + 1;
    int32_t screen = GetSystemMetrics(SM_CYSCREEN);
    RECT top{100, 40, 180, 60};
    EXPECT_EQ(Table().PopUpOrigin(menu, top).x, 100);
    // With room below, the menu starts at the lower edge of the anchor, y 60, and at its left
    // edge, x 100.
    EXPECT_EQ(Table().PopUpOrigin(menu, top).y, 60);
    RECT bottom{100, screen - 30, 180, screen - 10};
    // Just 10 pixels are left under this anchor, so the menu ends at the anchor's upper edge and
    // starts its own height above it.
    EXPECT_EQ(Table().PopUpOrigin(menu, bottom).y, screen - 30 - height);
}

TEST_F(InstalledMenusTest, TheTwoHundredthInstanceIsFatalError1209) {
    std::vector<int32_t> shown;
    // The responder writes to a local vector and so must be taken out before the test returns.
    SetMessageBoxResponder([&](int32_t number, const CountedString&) {
        shown.push_back(number);
        return false;
    });
    int32_t made = Table().Count();
    bool ranOn = false;
    RecoveryPoint recovery;
    // The fatal error leaves the function by way of the recovery point; the line after the loop is
    // not reached and ranOn stays false.
    recovery.Run([&] {
        // Runs one more time than the table has places, so the limit is met however many menus
        // there already were.
        for (int32_t n = 0; n <= MaximumMenuInstances; ++n)
            Make(4000 + n);
        ranOn = true;
    });
    SetMessageBoxResponder(nullptr);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(shown, std::vector<int32_t>{ErrorTooManyMenus});
    EXPECT_EQ(Table().Count(), MaximumMenuInstances);
    // Make notes an instance after Create has returned, so the failed attempt left no entry and
    // TearDown releases menus that exist.
    EXPECT_GE(static_cast<int32_t>(m_held.size()), MaximumMenuInstances - made);
    int code;
    TakeQuitMessage(code);
}

TEST_F(InstalledMenusTest, TheEditMenuFollowsTheStateItIsGiven) {
    uint16_t edit = OpenBuiltIn(103);
    EditMenuState state;
    state.Init(1);
    // Off the bar the Edit menu is not kept.
    state.availability[3] = 0;
    // The menu is open but not on the bar, so this call changes nothing.
    UpdateEditMenu(&state);
    EXPECT_TRUE(Table().IsLineEnabled(edit, 4));
    EXPECT_TRUE(LineOf(edit, 4).IsUsable());

    Table().PlaceOnMenuBar(edit, 103);
    UpdateEditMenu(&state);
    EXPECT_FALSE(LineOf(edit, 4).IsUsable()) << "paste";
    // Positions in the table count from 1 and those of the window system from 0, hence the minus
    // 1.
    EXPECT_NE(GetMenuState(Table().Instance(edit)->handle, LineOf(edit, 4).position - 1u, MF_BYPOSITION) &
                  MF_GRAYED,
              0u);
    for (int32_t command : {1, 2, 3, 5, 6, 65, 9003})
        EXPECT_TRUE(LineOf(edit, command).IsUsable()) << command;
    // Without a state every command is available again; without a field no
    // link is pasted or removed, and none is edited outside design.
    UpdateEditMenu(nullptr);
    EXPECT_TRUE(LineOf(edit, 4).IsUsable());
    for (int32_t command : {134, 9000, 9002})
        EXPECT_FALSE(LineOf(edit, command).IsUsable()) << command;
    // A state with object verbs changes the verb line and nothing else.
    state.objectVerbs = 1;
    state.verbsSubmenu = 1;
    state.verbTitle.AssignCText("&Picture object");
    state.verbs[0].AssignCText("&Edit");
    state.verbs[2].AssignCText("&Play");
    // Slot 1 has no verb. The commands are 9015 plus the slot, so verbs 0 and 2 give 9015 and
    // 9017, and 9016 is missing below.
    state.verbPresent[0] = state.verbPresent[2] = 1;
    UpdateEditMenu(&state);
    // The state still has slot 3 at 0, yet paste stays usable: with object verbs set, the
    // availability is not applied.
    EXPECT_TRUE(LineOf(edit, 4).IsUsable());
    const uint16_t verbs = Table().GetLineSubmenu(edit, 9012);
    ASSERT_NE(verbs, 0);
    EXPECT_EQ(Table().Instance(verbs)->menuNumber, 9014);
    std::vector<int32_t> commands;
    for (const MenuLine& line : Table().Instance(verbs)->lines)
        commands.push_back(line.command);
    EXPECT_EQ(commands, (std::vector<int32_t>{9015, 9017, 9019}));
    String255 text;
    Table().GetLineText(edit, 9012, text, false);
    EXPECT_STREQ(text.CText(), "&Picture object");
    // Again: one verb line, a fresh submenu.
    UpdateEditMenu(&state);
    // The verb line must be the last one. Had a second been added behind it, the search would
    // still find the first and the difference would be 1.
    EXPECT_EQ(Table().Instance(edit)->LineCount() - Table().Instance(edit)->LineOfCommand(9012), 0);
    int verbMenus = 0;
    // Goes over every place of the table, free ones included, since a submenu left behind would no
    // longer be found through any line.
    for (uint16_t i = 1; i <= MaximumMenuInstances; ++i)
        verbMenus += Table().Instance(i) != nullptr && Table().Instance(i)->menuNumber == 9014;
    EXPECT_EQ(verbMenus, 1) << "the former submenu went";
    // Without the submenu flag the line and its menu go.
    uint16_t fresh = Table().GetLineSubmenu(edit, 9012);
    state.verbsSubmenu = 0;
    UpdateEditMenu(&state);
    EXPECT_EQ(Table().Instance(edit)->LineOfCommand(9012), 0);
    EXPECT_EQ(Table().Instance(fresh), nullptr);
}

// Puts one format at a time on the clipboard and expects each paste test to answer for its own
// format and no other.
TEST_F(InstalledMenusTest, ThePasteTestsAskTheClipboardForTheirFormats) {
    const struct {
        const char* format; // null: CF_TEXT
        bool text, rich, picture, field, sequence, link;
    } cases[] = {
        {nullptr, true, false, false, false, false, false},
        {"CF_J2RichText", false, true, false, false, false, false},
        {"CF_J2Field", false, false, false, true, false, false},
        {"CF_J2Sequence", false, false, false, false, true, false},
        {"Link", false, false, false, false, false, true},
        {"DIB", false, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format != nullptr ? c.format : "CF_TEXT");
        ASSERT_TRUE(OpenClipboard(main));
        // Emptying makes the main window the clipboard's owner, which it must be before data can
        // be set.
        ASSERT_TRUE(EmptyClipboard());
        uint32_t format = c.format == nullptr              ? CF_TEXT
                          : std::string(c.format) == "DIB" ? CF_DIB
                                                           : RegisterClipboardFormat(c.format);
        // The clipboard takes over the memory block once it is set, so it is not freed here.
        SetClipboardData(format, GlobalAlloc(GMEM_MOVEABLE, 16));
        ASSERT_TRUE(CloseClipboard());
        EXPECT_EQ(CanPasteText(false), c.text);
        // Plain text does not count as rich text, nor rich text as plain, although one function
        // answers for both.
        EXPECT_EQ(CanPasteText(true), c.rich);
        EXPECT_EQ(CanPastePicture(), c.picture);
        EXPECT_EQ(CanPasteField(), c.field);
        EXPECT_EQ(CanPasteSequence(), c.sequence);
        EXPECT_EQ(CanPasteLink(), c.link);
    }
    // Leaves the clipboard empty, so that the last format is not found by a later test.
    ASSERT_TRUE(OpenClipboard(main));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(InstalledMenusTest, AMenuGreyedAsAWholeGreysItsTitleOnTheBar) {
    uint16_t tools = OpenBuiltIn(104), records = OpenBuiltIn(105);
    Table().PlaceOnMenuBar(tools, 104);
    Table().PlaceOnMenuBar(records, 105);
    Table().RedrawMenuBar(true);
    HMENU bar = GetMenu(main);
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
    // A command of 0 stands for the menu as a whole. This changes the table; the title on the
    // window's bar follows with the next redraw.
    Table().EnableLine(records, 0, false);
    EXPECT_EQ(Table().BarEnableState(records), 1);
    Table().RedrawMenuBar(false);
    EXPECT_NE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
    // A greyed menu offers no shortcut.
    Table().EnableLine(records, 0, true);
    Table().RedrawMenuBar(false);
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
    // While a long operation polls for cancel the titles are disabled, but
    // the Window menu's.
    {
        // Puts the poll hook back at the end of this block, which the redraw after it relies on to
        // enable the titles again.
        HostSnapshot snapshot;
        UserDialogs().pollRunning = [] { return true; };
        uint16_t windows = OpenBuiltIn(WindowMenuNumber115);
        // The states are 0 for usable, 1 for greyed and 2 for disabled while the poll runs.
        EXPECT_EQ(Table().BarEnableState(tools), 2);
        EXPECT_EQ(Table().BarEnableState(tools, true), 0) << "a caller that ignores the poll";
        EXPECT_EQ(Table().BarEnableState(windows), 1) << "greyed only for want of windows";
        Table().RedrawMenuBar(false);
        EXPECT_NE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_DISABLED, 0u);
    }
    Table().RedrawMenuBar(false);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED), 0u);
    // The idle message brings the titles up to date too.
    Table().EnableLine(records, 0, false);
    WindowMessageAction idle(44, nullptr);
    ActionResult result;
    Table().HandleMenuMessage(idle, result);
    EXPECT_TRUE(result.IsHandled());
    EXPECT_NE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
}

TEST_F(InstalledMenusTest, TheWindowMenuListsTheVisibleWindowsAndIsGreyedWithoutAny) {
    uint16_t windows = OpenBuiltIn(WindowMenuNumber115);
    EXPECT_FALSE(Table().IsLineEnabled(windows, 0)) << "no window open";
    // The fixture's own Make hides the one that creates windows, so the base class has to be
    // named.
    NativeWindow* first = NativeWindowTest::Make(Rect::Make(10, 10, 200, 150));
    NativeWindow* second = NativeWindowTest::Make(Rect::Make(40, 40, 240, 190));
    first->SetTitle(String255("Orders"));
    second->SetTitle(String255("Customers"));
    // The window lines are made when the menu is built, so new windows and titles appear after a
    // rebuild.
    Table().Rebuild(windows);
    EXPECT_TRUE(Table().IsLineEnabled(windows, 0));
    std::vector<std::string> texts;
    for (int32_t command : {62, 8500, 8501}) {
        String255 text;
        Table().GetLineText(windows, command, text, false);
        texts.push_back(text.CText());
    }
    EXPECT_EQ(texts[0], "&Next window");
    EXPECT_EQ((std::vector<std::string>{texts[1], texts[2]}),
              (std::vector<std::string>{"&1 Customers", "&2 Orders"}));
    EXPECT_EQ(Table().Instance(windows)->separatorCount, 1);
}

// The Window menu's own lines end before the text of its list line, which
// comes once, last, when ten windows are open.
TEST_F(InstalledMenusTest, TenWindowsGiveTheWindowMenuNineWindowLinesAndTheListLine) {
    uint16_t windows = OpenBuiltIn(WindowMenuNumber115);
    int16_t ownLines = Table().Instance(windows)->LineCount();
    EXPECT_EQ(ownLines, 1) << "its own line, the next window, and not the list line's text";
    for (int i = 1; i <= 10; ++i)
        NativeWindowTest::Make(Rect::Make(10 + i, 10 + i, 200 + i, 150 + i))
            ->SetTitle(String255(("W" + std::to_string(i)).c_str()));
    Table().Rebuild(windows);
    // The own line, a separator, nine windows and the list line make 1 + 1 + 9 + 1 = 12.
    EXPECT_EQ(Table().Instance(windows)->LineCount(), ownLines + 1 + 9 + 1)
        << "a separator, nine windows, the list";
    String255 more, expected;
    // The windows use 8500 to 8508, and the list line takes the next command.
    Table().GetLineText(windows, 8509, more, false);
    LoadResourceText(202, expected);
    // Without this, two texts that both failed to load would compare as equal.
    EXPECT_FALSE(expected.IsEmpty());
    EXPECT_EQ(std::string(more.CText()), expected.CText());
    String255 ninth;
    // Counted from the newest, W10 is number 1 and W2 number 9, so W1 is the window without a line
    // of its own.
    Table().GetLineText(windows, 8508, ninth, false);
    EXPECT_EQ(std::string(ninth.CText()), "&9 W2");
}

TEST_F(InstalledMenusTest, AToggleCharacterTakesItsMenuOffTheBarOrPutsItOn) {
    EXPECT_TRUE(ProgramMenus().installedStandardMenus().empty());
    Table().ToggleBuiltInMenu('+');
    Table().ToggleBuiltInMenu('I');
    EXPECT_EQ(ProgramMenus().installedStandardMenus(), (std::vector<int16_t>{105, 116}));
    MenuRef help;
    ASSERT_TRUE(help.Find(116));
    EXPECT_EQ(help.BarPosition(), LastMenuBarPosition);
    help.Release();
    Table().ToggleBuiltInMenu('+');
    EXPECT_EQ(ProgramMenus().installedStandardMenus(), (std::vector<int16_t>{116}));
    // A greyed command keeps its menu off; a character of no menu does nothing.
    CommandStateSource previous = SetCommandStateSource(
        [](int32_t command) { return command == 106 ? CommandState::Disabled : CommandState::Enabled; });
    Table().ToggleBuiltInMenu('-');
    Table().ToggleBuiltInMenu('x');
    SetCommandStateSource(previous);
    EXPECT_EQ(ProgramMenus().installedStandardMenus(), (std::vector<int16_t>{116}));
}

TEST_F(InstalledMenusTest, MnemonicsHandlesAndUnusedMenus) {
    uint16_t edit = OpenBuiltIn(103);
    uint16_t plain = Make(3001, "plain");
    Table().PlaceOnMenuBar(edit, 103);
    // Upper and lower case match alike, and a blank matches the Edit menu. A title without an
    // ampersand is known by its first letter, so plain answers to P but not to L.
    const struct {
        uint16_t menu;
        uint8_t key;
        bool matches;
    } cases[] = {{edit, 'E', true}, {edit, 'e', true},  {edit, 'D', false},
                 {edit, ' ', true}, {plain, 'P', true}, {plain, 'L', false}};
    for (const auto& c : cases)
        EXPECT_EQ(Table().HasMnemonic(c.menu, KeyCharacterBit | c.key), c.matches) << c.key;
    EXPECT_TRUE(Table().BarHasMnemonic(KeyCharacterBit | 'E'));
    EXPECT_FALSE(Table().BarHasMnemonic(KeyCharacterBit | 'P')) << "plain is not on the bar";

    // The search works with the low 16 bits of the handle, so the handle is cut down in the same
    // way.
    auto word = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(Table().Instance(plain)->handle));
    EXPECT_EQ(Table().FindByHandle(word), plain);
    EXPECT_EQ(Table().FindInstalledMenu(103), edit);
    EXPECT_EQ(Table().FindInstalledMenu(102), 0) << "not on the bar";
    Library* library = nullptr;
    // Starts at -1 to show that the failed call still writes 0 into it.
    int32_t classItem = -1;
    EXPECT_FALSE(Table().GetClassAddress(edit, library, classItem));
    EXPECT_EQ(classItem, 0);
    EXPECT_EQ(BuiltInMenuTextId(116), 29050);
    EXPECT_EQ(BuiltInMenuTextId(117), 0);
    MenuRef one, other;
    ASSERT_TRUE(one.Find(103));
    ASSERT_TRUE(other.Find(103));
    // Releases the reference passed in, whatever its own owner does later; the one asked stays set
    // and is released separately.
    EXPECT_TRUE(one.IsSameAndRelease(other));
    EXPECT_FALSE(other.IsSet());
    one.Release();

    // A menu that only a line hung lives while the line does.
    uint16_t hung = Make(3002, "Hung");
    Add(plain, 1, "Holds it");
    Table().AttachSubmenu(plain, 1, hung);
    // The test releases this menu itself, so its entry, the last one added, must leave the list
    // first.
    m_held.pop_back();
    Table().Release(hung, false);
    // The test's reference is gone, but the line that hangs the menu still counts as a use.
    ASSERT_NE(Table().Instance(hung), nullptr);
    Table().RemoveLine(plain, 1);
    EXPECT_EQ(Table().Instance(hung), nullptr) << "its last use went";
    // At the stop every menu goes, a hung one after the menu that hangs it.
    uint16_t outer = Make(3003, "Outer"), inner = Make(3004, "Inner");
    Add(outer, 1, "Holds inner");
    Table().AttachSubmenu(outer, 1, inner);
    Table().PlaceOnMenuBar(outer, 301);
    // Frees the menus even though the test still holds references and two of them are on the bar.
    Table().FreeUnusedMenus();
    for (uint16_t gone : {plain, outer, inner, edit})
        EXPECT_EQ(Table().Instance(gone), nullptr) << gone;
    EXPECT_EQ(Table().Count(), 0);
    EXPECT_TRUE(Table().BarMenus().empty());
    // The instances noted here no longer exist, so TearDown must not release them.
    m_held.clear();
}

// A pop-up's owner that takes the screenshot once the menu loop waits, then
// closes the menu.
bool pictureTaken = false;
// Kept outside the fixture because a window procedure is a plain function and cannot reach the
// test's members.
RECT pictureArea{};

// The menu loop sends WM_ENTERIDLE to the owner when it has nothing left to do, which means the
// menu is fully drawn by then.
LRESULT PictureOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && !pictureTaken) {
        // Set before the comparison, as the message can come again while the menu is open and the
        // picture is wanted once.
        pictureTaken = true;
        reference_picture::ExpectScreenMatches("installed_menu_102", pictureArea.left, pictureArea.top,
                                               pictureArea.right, pictureArea.bottom);
        // Pressing and releasing Escape closes the menu, without which the call that opened it
        // would not return.
        InjectKey(VK_ESCAPE, 0, true);
        InjectKey(VK_ESCAPE, 0, false);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(InstalledMenusTest, MenuOneHundredAndTwoOpenAsAPicture) {
    WNDCLASS owner{};
    owner.lpfnWndProc = PictureOwnerProc;
    owner.lpszClassName = "MenuPictureOwner";
    RegisterClass(&owner);
    HWND window = CreateWindowEx(0, "MenuPictureOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Pump();
    uint16_t library = OpenBuiltIn(102);
    // One line checked and one greyed, so the picture covers both ways of drawing a line.
    Table().CheckLine(library, 61, true);
    Table().EnableLine(library, 71, false);
    RECT anchor{40, 40, 120, 60};
    // The menu opens at x 40, y 60, below the anchor; the area starts 10 pixels to the left of and
    // above that point. It must be set before the menu opens.
    pictureArea = RECT{30, 50, 330, 360};
    pictureTaken = false;
    // Runs its own message loop and returns after the menu has closed, so the picture is taken
    // inside this call.
    std::unique_ptr<PendingAction> chosen = Table().PopUp(library, window, anchor, 0);
    // Without this check the test would pass even if the picture had not been compared at all.
    EXPECT_TRUE(pictureTaken);
    EXPECT_EQ(chosen, nullptr) << "closed with Escape";
    DestroyWindow(window);
    Pump();
}

} // namespace
