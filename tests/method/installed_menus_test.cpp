// The installed menus, the standard-menu replacements and the libraries'
// hook methods.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/memory_block.h"
#include "core/text/menu_line_text.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/manage/open_libraries.h"
#include "library/manage/run_time_access.h"
#include "method/run/installed_menus.h"
#include "method/store/class_method_table.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/deferred_context_action.h"
#include "shell/native_windows/installed_menus.h"
#include "tests/method/method_run_fixture.h"
#include "tests/support/command_state_source.h"

using namespace method_run_test;

namespace {

// This fixture has the same name as the global menu type and hides it inside the tests, which
// therefore write ::InstalledMenu for the other one.
class InstalledMenu : public MethodRunTest {
protected:
    void SetUp() override {
        MethodRunTest::SetUp();
        // The built-in menus are opened without a library.
        SetCommandStateSource(AllAvailable);
        // Placed menus and instances are shared by the whole program. Clearing them first lets the
        // tests expect fixed bar positions, such as 201 for the first installed class.
        RemoveStandardMenus();
        RemoveMenuClassInstances();
        for (int32_t item = 301; item <= 340; ++item)
            TestLibrary()->DefineClass(item, ("Menu" + std::to_string(item)).c_str());
    }
    void TearDown() override {
        // The menus go first, while the command source and the test library they were made with
        // are still set up.
        RemoveStandardMenus();
        RemoveMenuClassInstances();
        RunState().Init();
        SetCommandStateSource(nullptr);
        MethodRunTest::TearDown();
    }
    static ClassRef Menu(int32_t item) { return ClassRef{TestLibrary(), item}; }
    // Gives -1 when the class has no menu instance and 0 when it has one that is not on the bar.
    // The reference taken by the search is released again, so asking does not keep a menu alive.
    static int16_t KeyOf(int32_t item) {
        MenuRef menu;
        int16_t key = menu.FindByClass(TestLibrary(), item) ? menu.BarPosition() : -1;
        menu.Release();
        return key;
    }
};

TEST_F(InstalledMenu, ThirtyEntriesAndRemovalReplacesTheLaterOnes) {
    for (int32_t item = 301; item <= 330; ++item)
        UpdateInstalledMenus(Menu(item), true);
    EXPECT_EQ(RunState().installedMenuCount, 30);
    // The call reports nothing, so the refusal shows only in the state: the count stays at 30, and
    // class 331 is neither installed nor given an instance.
    UpdateInstalledMenus(Menu(331), true);
    EXPECT_EQ(RunState().installedMenuCount, 30) << "the 31st is refused";
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 331));
    EXPECT_EQ(KeyOf(331), -1) << "no instance made";

    // The list and the instances are cleared separately; both must be empty for the positions to
    // start again at 201.
    RunState().Init();
    RemoveMenuClassInstances();
    for (int32_t item = 301; item <= 305; ++item)
        UpdateInstalledMenus(Menu(item), true);
    // Removing the second of five closes the gap: 303 moves from 203 to 202, and 304 and 305
    // follow it down.
    UpdateInstalledMenus(Menu(302), false);
    EXPECT_EQ(RunState().installedMenuCount, 4);
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 302));
    EXPECT_EQ(KeyOf(301), 201);
    EXPECT_EQ(KeyOf(303), 202);
    EXPECT_EQ(KeyOf(304), 203);
    EXPECT_EQ(KeyOf(305), 204);
    // The list closes up in the same way as the bar. Index 1 is the second entry, which held 302
    // before.
    EXPECT_EQ(RunState().installedMenus[1].classItem, 303);
    EXPECT_EQ(PlacedMenuClassKeys(), (std::vector<int16_t>{201, 202, 203, 204}));
}

TEST_F(InstalledMenu, StandardMenuReplacements) {
    // The result is 1 when the replacement changed and 0 when it was already set. Command 69 puts
    // its menu at 103 and command 467 at 104, outside the positions from 201 used for installed
    // classes.
    EXPECT_EQ(SetStandardMenu(69, TestLibrary(), 310, 0), 1);
    EXPECT_EQ(KeyOf(310), 103);
    // Installing the replacement only places it; it is not listed.
    UpdateInstalledMenus(Menu(310), true);
    EXPECT_EQ(KeyOf(310), 103);
    EXPECT_EQ(RunState().installedMenuCount, 0);
    // The same class again changes nothing, not even the placing.
    MenuRef menu;
    ASSERT_TRUE(menu.FindByClass(TestLibrary(), 310));
    // Taken off the bar by hand, so that a repeated call which placed the menu again would show as
    // 103 instead of 0.
    menu.PlaceOnMenuBar(0);
    EXPECT_EQ(SetStandardMenu(69, TestLibrary(), 310, 0), 0);
    EXPECT_EQ(menu.BarPosition(), 0);
    menu.Release();

    // A replacing class that was installed leaves the installed list.
    UpdateInstalledMenus(Menu(311), true);
    UpdateInstalledMenus(Menu(312), true);
    // Class 311 was first in the list. As a replacement it moves to 104 and leaves the list, so
    // 312 becomes the first installed class and takes 201.
    EXPECT_EQ(SetStandardMenu(467, TestLibrary(), 311, 0), 1);
    EXPECT_EQ(RunState().installedMenuCount, 1);
    EXPECT_EQ(KeyOf(311), 104);
    EXPECT_EQ(KeyOf(312), 201);

    // Back to the built-in form while the replacement was not on the bar:
    // the built-in menu stays off, unless the place flag is given.
    ASSERT_TRUE(menu.FindByClass(TestLibrary(), 311));
    menu.PlaceOnMenuBar(0);
    menu.Release();
    EXPECT_EQ(SetStandardMenu(467, nullptr, 0, 0), 1);
    EXPECT_FALSE(TestMenuInstalled(nullptr, 104));
    EXPECT_EQ(SetStandardMenu(467, TestLibrary(), 311, 0), 1);
    // The last argument is the place flag. With 1 the built-in menu goes on the bar, although the
    // same change with 0 left it off above.
    EXPECT_EQ(SetStandardMenu(467, nullptr, 0, 1), 1);
    EXPECT_TRUE(TestMenuInstalled(nullptr, 104));
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 311));
}

TEST_F(InstalledMenu, BuiltInMenusAndTheInstalledTest) {
    // 117 is refused before and after the attempt to install it, while 105 goes on and off as
    // asked.
    EXPECT_FALSE(TestMenuInstalled(nullptr, 117));
    EXPECT_FALSE(TestMenuInstalled(nullptr, 105));
    UpdateInstalledMenus(ClassRef{nullptr, 105}, true);
    EXPECT_TRUE(TestMenuInstalled(nullptr, 105));
    UpdateInstalledMenus(ClassRef{nullptr, 105}, false);
    EXPECT_FALSE(TestMenuInstalled(nullptr, 105));
    // A greyed command keeps its built-in menu off.
    CommandStateSource previous = SetCommandStateSource(
        [](int32_t command) { return command == 106 ? CommandState::Disabled : CommandState::Enabled; });
    UpdateInstalledMenus(ClassRef{nullptr, 106}, true);
    EXPECT_FALSE(TestMenuInstalled(nullptr, 106));
    SetCommandStateSource(previous);
    // The source that greys 106 is no longer set here, so the refusal of 117 has nothing to do
    // with it.
    UpdateInstalledMenus(ClassRef{nullptr, 117}, true);
    EXPECT_FALSE(TestMenuInstalled(nullptr, 117));
}

// The class operations that install and remove menus (running a menu
// class installs it) reach the menu bar, not only the table.
TEST_F(InstalledMenu, TheClassOperationsPlaceTheMenuOnTheBarAndTakeItOff) {
    // The operations are called through the run-time access table, as a caller outside the menu
    // code would reach them.
    RunStateOperations& run = RunTimeAccess().runState;
    run.installMenu(TestLibrary(), 301);
    run.installMenu(TestLibrary(), 302);
    run.installMenu(TestLibrary(), 303);
    EXPECT_TRUE(TestMenuInstalled(TestLibrary(), 301));
    EXPECT_EQ(PlacedMenuClassKeys(), (std::vector<int16_t>{201, 202, 203}));

    run.removeMenuInstances(TestLibrary(), 301);
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 301));
    EXPECT_EQ(KeyOf(302), 201) << "the later menus move up";
    EXPECT_EQ(KeyOf(303), 202);

    // The menu installed last goes first: 303, then 302. With nothing left the result is false and
    // the count stays at 0.
    EXPECT_TRUE(run.removeLastMenu());
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 303));
    EXPECT_TRUE(run.removeLastMenu());
    EXPECT_FALSE(TestMenuInstalled(TestLibrary(), 302));
    EXPECT_FALSE(run.removeLastMenu());
    EXPECT_EQ(RunState().installedMenuCount, 0);
}

TEST_F(InstalledMenu, AMenuClassShowsItsMethodNamesAsLinesUpToTwoEmptyNamesInARow) {
    Library* own = TestLibrary();
    // Remembered so that the test closes the library only if it opened it itself.
    bool wasOpen = OpenLibraries::Contains(own);
    if (!wasOpen)
        AppendOpenLibrary(own);
    {
        int16_t error = 0;
        ClassMethodTable methods(own, 340, error);
        ASSERT_EQ(error, 0);
        // Name 0 is the title and the others become lines with the method number as command. The
        // empty name 3 gives a separator, but 5 and 6 are two in a row and end the menu, so
        // "Seventh" is not shown and no separator follows "Fourth".
        const char* names[] = {"Orders menu", "First", "Second", "", "Fourth", "", "", "Seventh"};
        for (int16_t n = 0; n < 8; ++n) {
            methods.SelectMethod(n);
            methods.SetMethodName(String255(names[n]));
        }
        ASSERT_EQ(methods.Save(true), 0);
    }
    int16_t level = own->m_accessLevel;
    // The lines must first be usable whatever level the library had; the old level is put back at
    // the end.
    own->m_accessLevel = 0;
    MenuRef menu;
    ASSERT_TRUE(menu.OpenNamed(own, 340));
    // A reference, not a copy: it is read again after Rebuild, so rebuilding must fill the same
    // instance.
    const ::InstalledMenu& made = *InstalledMenus().Instance(menu.Instance());
    EXPECT_EQ(made.menuNumber, MenuClassMenuNumber);
    EXPECT_STREQ(String255(made.title).CText(), "Orders menu");
    std::vector<int32_t> commands;
    for (const MenuLine& line : made.lines)
        commands.push_back(line.command);
    EXPECT_EQ(commands, (std::vector<int32_t>{1, 2, 0, 4})) << "a separator for the empty name at 3";
    // Choosing line 4 runs method 4 of the class.
    std::unique_ptr<PendingAction> chosen = InstalledMenus().ActionForLine(menu.Instance(), 4, 0);
    ASSERT_NE(chosen, nullptr);
    // The cast below is valid only for this kind, so another kind has to stop the test here.
    ASSERT_EQ(chosen->Kind(), PendingActionDeferredCall);
    auto& call = static_cast<DeferredContextAction&>(*chosen);
    EXPECT_EQ(call.MethodNumber(), 4);
    EXPECT_EQ(call.GetClassAddress().item, 340);
    EXPECT_TRUE(made.lines[0].IsUsable());
    // A user without an access level may use none of the lines.
    own->m_accessLevel = -1;
    // The menu is built again after the change, so that its lines are made under level -1.
    menu.Rebuild();
    EXPECT_FALSE(made.lines[0].IsUsable());
    own->m_accessLevel = level;
    menu.Release();
    if (!wasOpen)
        UnlinkOpenLibrary(own);
}

TEST_F(InstalledMenu, HookOptionTest) {
    Library* own = TestLibrary();
    bool wasOpen = OpenLibraries::Contains(own);
    if (!wasOpen)
        AppendOpenLibrary(own);
    // The whole hook is saved, since the test overwrites its method as well as its two options.
    LibraryHookMethod saved = own->m_hookMethod;
    own->m_hookMethod = LibraryHookMethod{own, TestClass, 4, {0, 0}};
    int otherLibrary = 0; // stands for another library's events
    // Only the address may be used, to compare it with the owner. There is no Library behind it,
    // so nothing may read through this pointer.
    Library* other = reinterpret_cast<Library*>(&otherLibrary);
    // Option 1 adds the events of other libraries, and option 2 adds application events, which
    // have no library. Neither implies the other: with option 1 alone, an application event runs
    // nothing.
    const struct {
        const char* name;
        uint8_t option1, option2;
        Library* eventLibrary;
        bool runs;
    } cases[] = {
        {"own event, no options", 0, 0, own, true},
        {"other library's event, no options", 0, 0, other, false},
        {"other library's event, option 1", 1, 0, other, true},
        {"application event, no options", 0, 0, nullptr, false},
        {"application event, option 2", 0, 1, nullptr, true},
        {"application event, option 1 only", 1, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        own->m_hookMethod.flags[0] = c.option1;
        own->m_hookMethod.flags[1] = c.option2;
        // The question and the queueing must agree, so both are checked against the same expected
        // value.
        EXPECT_EQ(HasLibraryHookMethod(c.eventLibrary), c.runs);
        MethodQueue* queue = TheMethodQueue();
        ASSERT_NE(queue, nullptr);
        // Emptied before and after each case, so the count of 1 or 0 comes from this one call.
        queue->DeleteAll();
        QueueLibraryHookMethods(c.eventLibrary);
        EXPECT_EQ(queue->Count(), c.runs ? 1u : 0u);
        queue->DeleteAll();
    }
    // With option 1 its own event runs it once, as the library's own hook.
    own->m_hookMethod.flags[0] = 1;
    // The event now fits twice, as the library's own and through option 1, yet the method must be
    // queued once, not twice.
    QueueLibraryHookMethods(own);
    EXPECT_EQ(TheMethodQueue()->Count(), 1u);
    TheMethodQueue()->DeleteAll();
    own->m_hookMethod = saved;
    if (!wasOpen)
        UnlinkOpenLibrary(own);
}

// The title line (command 10) shows the value of the title method's name,
// a calculation of its class; without a class, or with a name that gives
// nothing, text 10 as a menu line.
TEST_F(InstalledMenu, TheTitleLineShowsTheTitleMethodsNameAsItsValue) {
    Library* own = TestLibrary();
    bool wasOpen = OpenLibraries::Contains(own);
    if (!wasOpen)
        AppendOpenLibrary(own);
    {
        int16_t error = 0;
        ClassMethodTable methods(own, 320, error);
        ASSERT_EQ(error, 0);
        ItemAddress scope;
        methods.GetAddress(scope);
        // Row 0 holds a calculation, row 1 an empty name and row 2 plain text. Row 3 is left
        // without a name for the case that asks for it.
        const char* names[] = {"[2+3] open", "", "Plain"};
        for (int16_t n = 0; n < 3; ++n) {
            MemoryBlock compiled;
            int32_t start = 0, end = 0;
            const std::string text = names[n];
            // Names are stored in compiled form. The calculation has to be tokenised in the scope
            // of its class first, or there would be nothing to evaluate when the title is shown.
            ASSERT_EQ(TokeniseMethodText(scope, MethodNameKind, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), compiled, start, end, false),
                      0)
                << text;
            methods.SelectMethod(n);
            String255 name;
            // The compiled bytes are copied by length, not as a C string, so a zero byte among
            // them does not cut the name short.
            name.SetBytes(compiled.Data(), compiled.Length());
            methods.SetMethodName(name);
        }
        ASSERT_EQ(methods.Save(true), 0);
    }
    MenuRef menu;
    ASSERT_TRUE(menu.OpenBuiltIn(102));
    String255 original;
    menu.GetLineText(TitleCommand, original, false);
    ASSERT_FALSE(original.IsEmpty()) << "the menu has the title line";
    String255 fallback;
    LoadResourceText(TextDefaultTitle, fallback);
    // The default title is expected as a menu line, so the resource text gets the same treatment
    // before it is compared.
    ParseMenuLineText(fallback, false);
    // An empty fallback could not be told from a title that shows nothing.
    ASSERT_FALSE(fallback.IsEmpty());
    // In "[2+3] open" the bracketed part is replaced by its value, giving "5 open". That case
    // returns after two fallbacks, to show that the default text does not stick.
    const struct {
        Library* library;
        int32_t classItem;
        int32_t method;
        std::string shown;
    } cases[] = {
        {own, 320, 0, "5 open"},
        {own, 320, 2, "Plain"},
        {own, 320, 1, std::string(fallback.CText())},
        {own, 320, 3, std::string(fallback.CText())},
        {own, 320, 0, "5 open"},
        {nullptr, 0, 0, std::string(fallback.CText())},
    };
    // The menu stays open through all cases, so each new title must reach a menu that already
    // exists. The last case has no class, which leaves no title method set for later tests.
    for (const auto& c : cases) {
        EXPECT_EQ(SetTitleMethod(c.library, c.classItem, c.method, 0, 0), 0);
        String255 shown;
        menu.GetLineText(TitleCommand, shown, false);
        EXPECT_EQ(std::string(shown.CText()), c.shown) << c.method;
    }
    menu.Release();
    if (!wasOpen)
        UnlinkOpenLibrary(own);
}

} // namespace
