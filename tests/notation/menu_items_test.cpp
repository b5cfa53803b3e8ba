// Menus in notation: the menu list a window class keeps for its windows
// (group 111 of the class's item) and the menus on an open window's bar
// (group 111 of the window's item), installed, moved, retitled and removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rows/list_object.h"
#include "fields/items/menu_items.h"
#include "fields/items/window_instance_items.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "shell/dialogs/menu_names.h"
#include "tests/notation/strip_and_menu_fixture.h"
#include "windows/window_menu_bar.h"

namespace {

using namespace strip_and_menu;

constexpr int16_t RequestMayAssign = 10;
constexpr int16_t MemberByNameCode = 40, MemberByNumberCode = 41, MemberFirstCode = 42, MemberAdd = 44,
                  MemberAddBefore = 45, MemberAddAfter = 46, MemberNextCode = 47, MemberRemove = 49;
constexpr int16_t EntryText = 444, TitleShown = 400, Position = 25;

std::string BuiltInName(int32_t n) {
    String255 name;
    GetBuiltInMenuName(n, name);
    return Plain(name);
}

class MenuItemsTest : public StripAndMenuTest {
protected:
    NotationItem* ClassOf(int32_t item) {
        return Keep(MakeTypedClassItem(m_caller, m_library, item, ClassTypeWindow, nullptr, 0));
    }
    int32_t AddName(NotationItem* cls, const std::string& name) {
        TextValue text(name);
        return Integer(cls, PropertyWindowMenus, MemberAdd, {&text});
    }
    std::vector<std::string> StoredList(int32_t item) {
        ClassObjectIterator it(m_library, item, false);
        std::vector<std::string> lines;
        ListObject* list = GetClassMenuList(it);
        for (int32_t line = 1; list != nullptr && line <= list->LineCount(); ++line) {
            FullValueCell cell;
            list->GetCellValue(line, 1, TypeAsStored, 0, cell, false);
            String255 text;
            cell.FormatText(text, false);
            cell.Release();
            lines.push_back(Plain(text));
        }
        return lines;
    }
    NotationItem* Install(WindowInstance* window, const std::string& name, int32_t position = -1) {
        NotationItem* owner = Keep(MakeWindowInstanceItem(m_caller, window, nullptr, 0));
        TextValue text(name);
        IntegerValue at(position);
        if (position < 0)
            return Member(owner, PropertyWindowMenus, MemberAdd, {&text});
        return Member(owner, PropertyWindowMenus, MemberAdd, {&text, &at});
    }
    static WindowMenuBar* Bar(WindowInstance* window) {
        return static_cast<WindowMenuBar*>(window->m_menuBarPart);
    }
    static std::string TitleOn(WindowInstance* window, int32_t n) {
        String255 text;
        Bar(window)->GetTitleText(n, text);
        return Plain(text);
    }
};

// A class's list takes a name that names a menu once, keeps a built-in menu
// by its number and reads it by its title, and holds at most 24 entries.
TEST_F(MenuItemsTest, AClassListsEachMenuOnceAndAtMostTwentyFour) {
    const int32_t item = WindowClass("Lists", false);
    Create(m_library, "Tools", ClassTypeMenu);
    Create(m_library, "Other", ClassTypeMenu);
    NotationItem* cls = ClassOf(item);
    const std::string edit = BuiltInName(103);
    ASSERT_GT(edit.size(), 1u);

    // Entry 1 is the first member even before there is a list.
    NotationItem* first = Member(cls, PropertyWindowMenus, MemberFirstCode, {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), NotationMenuItem);
    EXPECT_EQ(Text(first, EntryText), "");

    std::string lower = edit;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        std::string name;
        int32_t answer;
    } adds[] = {
        {edit, 1}, {lower, 0}, {"*103", 0}, {"Tools", 1}, {"Tools", 0}, {"Nothing", 0}, {"", 0},
    };
    for (const auto& a : adds)
        EXPECT_EQ(AddName(cls, a.name), a.answer) << "'" << a.name << "'";
    EXPECT_EQ(StoredList(item), (std::vector<std::string>{"*103", "Tools"}));
    EXPECT_EQ(Text(first, EntryText), edit) << "a built-in menu reads by its title";

    TextValue byTitle(edit);
    NotationItem* found = Member(cls, PropertyWindowMenus, MemberByNameCode, {&byTitle});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Integer(found, Position), 1);

    // An entry takes another menu's name, never one the list holds.
    IntegerValue two(2);
    NotationItem* second = Member(cls, PropertyWindowMenus, MemberByNumberCode, {&two});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Integer(second, EntryText, RequestMayAssign), 1);
    EXPECT_EQ(AssignText(second, EntryText, edit), 0);
    EXPECT_EQ(AssignText(second, EntryText, "Tools"), 0) << "its own name counts too";
    EXPECT_EQ(AssignText(second, EntryText, "Nothing"), 0);
    EXPECT_EQ(AssignText(second, EntryText, "Other"), 1);
    EXPECT_EQ(Text(second, EntryText), "Other");

    // The stored list keeps no place before or after an entry.
    ObjectValue at(first->Clone());
    TextValue tools("Tools");
    EXPECT_EQ(Integer(cls, PropertyWindowMenus, MemberAddBefore, {&at, &tools}), 0);
    EXPECT_EQ(Integer(cls, PropertyWindowMenus, MemberAddAfter, {&at, &tools}), 0);
    EXPECT_EQ(StoredList(item).size(), 2u);

    // 13 more built-in menus and 9 menu classes fill the list.
    for (int32_t n = FirstNamedBuiltInMenu; n <= LastNamedBuiltInMenu; ++n)
        if (n != 103)
            AddName(cls, BuiltInName(n));
    const size_t builtIns = StoredList(item).size() - 1;
    for (size_t n = StoredList(item).size(); n < 24; ++n) {
        const std::string name = "Menu" + std::to_string(n);
        Create(m_library, name.c_str(), ClassTypeMenu);
        ASSERT_EQ(AddName(cls, name), 1) << name;
    }
    EXPECT_GE(builtIns, 2u);
    ASSERT_EQ(StoredList(item).size(), 24u);
    Create(m_library, "Late", ClassTypeMenu);
    EXPECT_EQ(AddName(cls, "Late"), 0) << "the 25th";

    // Removing entry 1 moves the others up; the walk ends at the last.
    ObjectValue gone(first->Clone());
    EXPECT_EQ(Integer(cls, PropertyWindowMenus, MemberRemove, {&gone}), 1);
    EXPECT_EQ(StoredList(item).size(), 23u);
    EXPECT_EQ(Text(first, EntryText), "Other");
    IntegerValue last(23);
    ObjectValue lastEntry(Member(cls, PropertyWindowMenus, MemberByNumberCode, {&last})->Clone());
    FullValueCell next;
    Ask(cls, PropertyWindowMenus, MemberNextCode, {&lastEntry}, next);
    EXPECT_EQ(HeldItem(next), nullptr);
    next.Release();
}

// Installing through a window's menus: the construction method of a menu
// no window showed yet is queued once, a menu on the bar only moves, and
// a title given on one bar shows on that bar only.
TEST_F(MenuItemsTest, TwoWindowsInstallingOneMenuQueueItsMethodOnce) {
    const int32_t toolsClass = Create(m_library, "Tools", ClassTypeMenu);
    const int32_t item = WindowClass("Holder", false);
    WindowInstance* one = Open(item);
    WindowInstance* two = Open(item);
    const size_t queued = m_queue.Count();

    NotationItem* tools = Install(one, "Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->Kind(), NotationMenuBarItem);
    ASSERT_NE(Bar(one), nullptr) << "the window gets a menu bar";
    EXPECT_EQ(Integer(tools, Position), 1);
    EXPECT_EQ(m_queue.Count(), queued + 1);
    NotationItem* toolsTwo = Install(two, "Tools");
    ASSERT_NE(toolsTwo, nullptr);
    EXPECT_EQ(m_queue.Count(), queued + 1) << "installed already";

    const std::string edit = BuiltInName(103);
    NotationItem* builtIn = Install(one, edit, 1);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(Integer(builtIn, Position), 1);
    EXPECT_EQ(Integer(tools, Position), 2);
    EXPECT_EQ(m_queue.Count(), queued + 1) << "a built-in menu has no method";
    // Again on the bar: moved to the front, no title added.
    ASSERT_NE(Install(one, "Tools"), nullptr);
    EXPECT_EQ(Integer(tools, Position), 1);
    EXPECT_EQ(Bar(one)->TitleCount(), 2);

    EXPECT_EQ(Text(tools, PropertyName), "Tools");
    EXPECT_EQ(Integer(tools, PropertyName, RequestMayAssign), 0);
    const std::string before = TitleOn(two, 1);
    EXPECT_EQ(AssignText(tools, TitleShown, "Renamed"), 1);
    EXPECT_EQ(Text(tools, TitleShown), "Renamed");
    EXPECT_EQ(TitleOn(one, 1), "Renamed");
    EXPECT_EQ(TitleOn(two, 1), before) << "the other bar keeps its title";

    // The title's flag, and the menu's class and library.
    EXPECT_EQ(Integer(tools, 506), 1);
    EXPECT_EQ(Assign(tools, 506, 0), 1);
    EXPECT_FALSE(Bar(one)->IsTitleEnabled(1));
    EXPECT_TRUE(Bar(two)->IsTitleEnabled(1));
    EXPECT_EQ(Integer(tools, 506), 0);
    NotationItem* cls = Member(tools, 20, 0, {});
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Kind(), NotationClassItem);
    EXPECT_EQ(static_cast<ClassItem*>(cls)->ClassNumber(), toolsClass);
    NotationItem* library = Member(tools, 21, 0, {});
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->Kind(), NotationLibraryItem);
    // A built-in menu has no class of its own: the base answers, with the
    // class of the window the chain holds.
    NotationItem* none = Member(builtIn, 20, 0, {});
    EXPECT_TRUE(none == nullptr || none->Kind() != NotationClassItem ||
                static_cast<ClassItem*>(none)->ClassNumber() != toolsClass);

    NotationItem* owner = Keep(MakeWindowInstanceItem(m_caller, one, nullptr, 0));
    TextValue renamed("Renamed");
    NotationItem* byTitle = Member(owner, PropertyWindowMenus, MemberByNameCode, {&renamed});
    ASSERT_NE(byTitle, nullptr);
    EXPECT_EQ(Integer(byTitle, Position), 1);
    IntegerValue two2(2);
    NotationItem* second = Member(owner, PropertyWindowMenus, MemberByNumberCode, {&two2});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Integer(second, Position), 2);

    ObjectValue gone(tools->Clone());
    EXPECT_EQ(Integer(owner, PropertyWindowMenus, MemberRemove, {&gone}), 1);
    EXPECT_EQ(Bar(one)->TitleCount(), 1);
    EXPECT_EQ(Integer(tools, Position), 0) << "off the bar: the base answers";
    EXPECT_EQ(Text(tools, TitleShown), "");
    ObjectValue again(tools->Clone());
    EXPECT_EQ(Integer(owner, PropertyWindowMenus, MemberRemove, {&again}), 0);
    EXPECT_EQ(Integer(toolsTwo, Position), 1) << "the other window keeps it";
}

// A bar takes 24 menus; the 25th is refused with 0.
TEST_F(MenuItemsTest, ABarRefusesTheTwentyFifthMenu) {
    WindowInstance* window = Open(WindowClass("Crowded", false));
    for (int n = 1; n <= 24; ++n) {
        const std::string name = "Menu" + std::to_string(n);
        Create(m_library, name.c_str(), ClassTypeMenu);
        ASSERT_NE(Install(window, name), nullptr) << n;
    }
    Create(m_library, "Late", ClassTypeMenu);
    NotationItem* owner = Keep(MakeWindowInstanceItem(m_caller, window, nullptr, 0));
    TextValue late("Late");
    FullValueCell result;
    Ask(owner, PropertyWindowMenus, MemberAdd, {&late}, result);
    EXPECT_EQ(result.Type(), TypeInteger);
    EXPECT_EQ(result.GetInteger(), 0);
    result.Release();
    EXPECT_EQ(Bar(window)->TitleCount(), 24);
}

} // namespace
