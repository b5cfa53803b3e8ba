// The names of menus: a built-in menu's name in any case, a menu class by
// its name, a class of another type refused, and the walks over the menu
// classes of a library, the built-in menus and the window classes.
#include <cctype>
#include <string>
#include <vector>

#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "shell/dialogs/menu_names.h"
#include "shell/native_windows/installed_menus.h"
#include "tests/library/library_resources_fixture.h"

namespace {

// These tests check how menu names and menu numbers turn into each other, for built-in menus and
// for menu classes of a library. Built-in names carry a leading star before the title, while class
// names stand as they are. The expected built-in names are made from the title resources, so no
// title is written out here. The walks keep their place in a state object that the caller passes
// to each call until one returns false.
class MenuNamesTest : public LibraryResourcesTest {};

std::string Title(int32_t menu) {
    String255 title;
    LoadResourceText(BuiltInMenuTextId(menu), title);
    std::string text = title.CText();
    // Only the first ampersand goes, so a title such as "&File" gives "File".
    if (size_t amp = text.find('&'); amp != std::string::npos)
        text.erase(amp, 1);
    return text;
}

TEST_F(MenuNamesTest, ABuiltInMenuResolvesByItsTitleInAnyCase) {
    std::string title = Title(105);
    ASSERT_FALSE(title.empty());
    String255 name;
    GetBuiltInMenuName(105, name);
    EXPECT_EQ(std::string(name.CText()), "*" + title);
    std::string mixed = "*";
    // Even positions become lower case and odd ones upper case, so "File" would be asked for as
    // "*fIlE".
    for (size_t i = 0; i < title.size(); ++i)
        mixed += static_cast<char>(i % 2 ? std::toupper(title[i]) : std::tolower(title[i]));
    Library* library = nullptr;
    int32_t menu = 0;
    ItemAddress context;
    EXPECT_TRUE(ResolveMenuName(context, String255(mixed.c_str()), nullptr, library, menu));
    EXPECT_EQ(menu, 105);
    EXPECT_EQ(library, nullptr);
    for (const char* refused : {"", "*", "*NoSuchMenu"})
        EXPECT_FALSE(ResolveMenuName(context, String255(refused), nullptr, library, menu)) << refused;
    // The text still holds the name of menu 105 here, so an empty result shows that the call
    // clears it for a number without a name.
    GetMenuTitleText(nullptr, 101, name);
    EXPECT_TRUE(name.IsEmpty()) << "101 is not named";
}

TEST_F(MenuNamesTest, AMenuClassResolvesAndAClassOfAnotherTypeDoesNot) {
    LibraryFile* library = CreateLibrary();
    int32_t menuItem = Create(library, "MAINMENU", ClassTypeMenu);
    Create(library, "CUSTOMERS", ClassTypeFile);
    Create(library, "ENTRY", ClassTypeWindow);
    Create(library, "OTHERMENU", ClassTypeMenu);
    ItemAddress context;
    context.m_library = library;
    Library* found = nullptr;
    int32_t menu = 0;
    EXPECT_TRUE(ResolveMenuName(context, String255("MAINMENU"), library, found, menu));
    EXPECT_EQ(found, library);
    EXPECT_EQ(menu, menuItem);
    EXPECT_FALSE(ResolveMenuName(context, String255("CUSTOMERS"), library, found, menu));
    EXPECT_FALSE(ResolveMenuName(context, String255("NOSUCH"), library, found, menu));
    String255 name;
    GetMenuTitleText(library, menuItem, name);
    EXPECT_STREQ(name.CText(), "MAINMENU");

    MenuNameIteration state;
    std::vector<std::string> menus;
    // The walk must run until it returns false: that clears the state, which the walk over the
    // window classes below then takes up again.
    while (NextMenuName(library, state, name, true, false))
        menus.push_back(name.CText());
    EXPECT_EQ(menus, (std::vector<std::string>{"MAINMENU", "OTHERMENU"}));
    EXPECT_FALSE(state.started) << "cleared at the end";
    std::vector<std::string> windows;
    while (NextWindowClassName(library, state, name))
        windows.push_back(name.CText());
    EXPECT_EQ(windows, (std::vector<std::string>{"ENTRY"}));
    CloseAll();
}

TEST_F(MenuNamesTest, WithoutALibraryTheBuiltInMenusAreWalkedInOrder) {
    MenuNameIteration state;
    String255 name;
    std::vector<std::string> names;
    while (NextMenuName(nullptr, state, name, true, false))
        names.push_back(name.CText());
    // Menus 102 to 116 give 116 - 102 + 1 = 15 names. The size is asserted first because front and
    // back may not be called on an empty vector.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "*" + Title(102));
    EXPECT_EQ(names.back(), "*" + Title(116));
}

} // namespace
