// The names of menus, as the menu notation and the class lists use them.
//
// A menu is a menu class of a library (class type 5), named by its class
// name, or one of the built-in menus 102 to 116, named "*" followed by the
// menu's title text with its first "&" removed ("*File"). A name resolves
// to the first built-in menu whose name it equals ignoring case, or, with a
// library, to the menu class it names, by class name or by a notation path.
// An iteration walks a library's menu classes, or without a library the
// built-in menus in order.
#pragma once

#include <cstdint>

class CountedString;
class Library;
struct ItemAddress;

constexpr int32_t FirstNamedBuiltInMenu = 102;
constexpr int32_t LastNamedBuiltInMenu = 116;

// Where a walk of the menu names stands: cleared, it starts with the
// library given.
struct MenuNameIteration {
    Library* library = nullptr;
    int32_t number = 0;
    bool started = false;
    void Clear() { *this = MenuNameIteration{}; }
};

// The name of built-in menu n (102 to 116): "*" and its title without the
// first "&"; empty for other numbers.
void GetBuiltInMenuName(int32_t menuNumber, CountedString& out);
// With a library the class name of the item, without one the built-in
// menu's name.
void GetMenuTitleText(Library* library, int32_t itemOrMenu, CountedString& out);
// The class name of a library's item.
void GetClassNameText(Library* library, int32_t item, CountedString& out);
// Resolves a menu name: true with the built-in menu's number and no
// library, or with the library and item of a menu class; false for an
// empty name, no match, or a class of another type.
bool ResolveMenuName(const ItemAddress& context, const CountedString& name, Library* library,
                     Library*& outLibrary, int32_t& outMenu);
// The next menu name: a library's menu classes (listed as the flags say),
// or the built-in menus. At the end the state is cleared and the answer is
// false.
bool NextMenuName(Library* library, MenuNameIteration& state, CountedString& out, bool listUnprotected,
                  bool listAll);
// The next window class (type 2) of the library.
bool NextWindowClassName(Library* library, MenuNameIteration& state, CountedString& out);
