// Menu items: the menus a window class lists for its windows (group 111 of
// the window class's item, members of kind 51) and the menus an open
// window shows on its menu bar (group 111 of the window instance item,
// members of kind 50).
//
// A class's menu list is column 24 of its properties row (fields/
// window_class_parts.h), one character column: a menu class's name, or "*"
// and the number of a built-in menu. A list entry reads a built-in menu as
// "*" and its title, and takes a name only when it names a menu and no
// entry holds it yet; the list takes at most 24 entries.
//
// A menu on a bar is valid while it stands there: its position is the
// bar's title of that menu, and a menu taken off the bar answers only the
// base answers. Installing a menu through the window's group opens it,
// gives the window a menu bar when it has none (at most 24 titles), moves
// a menu that stands there already, and queues the construction method (0)
// of a menu class that no window and no menu bar showed yet, at the head
// of the method queue.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class Library;
class WindowInstance;

constexpr int32_t NotationMenuBarItem = 50;
constexpr int32_t NotationMenuItem = 51;
// The menus group of a window class and of an open window.
constexpr int16_t PropertyWindowMenus = 111;
// Entries of a class's menu list.
constexpr int32_t ClassMenuLimit = 24;

struct MenuItemState {
    Library* m_library;
    int32_t m_class;
    int32_t m_position;
    bool operator==(const MenuItemState&) const = default;
};

class MenuItem : public KindedItem<MenuItem, MenuItemState> {
public:
    explicit MenuItem(const MenuItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    const MenuItemState& State() const { return *this; }
};

struct MenuBarItemState {
    WindowInstance* m_window;
    uint32_t m_serial;
    // The menu class's library and item, or no library and a built-in
    // menu's number.
    Library* m_library;
    int32_t m_menu;
    bool operator==(const MenuBarItemState& other) const {
        return m_window == other.m_window && m_library == other.m_library && m_menu == other.m_menu;
    }
};

class MenuBarItem : public KindedItem<MenuBarItem, MenuBarItemState> {
public:
    explicit MenuBarItem(const MenuBarItemState& state);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    const MenuBarItemState& State() const { return *this; }
    // The menu's title on the window's bar; 0 when it stands on none.
    int32_t Position();
};

// A new list entry item; without a parent under the window class's group
// 111.
NotationItem* MakeMenuItem(const ItemAddress& caller, Library* library, int32_t classItem, int32_t position,
                           NotationItem* parent, int16_t code);
// A new bar menu item; without a parent under the window's group 111.
NotationItem* MakeMenuBarItem(WindowInstance* window, const ItemAddress& caller, Library* library,
                              int32_t menu, NotationItem* parent, int16_t code);

// Group 111 of a window instance item (the window null when it is gone).
int16_t AnswerWindowMenusGroup(NotationItem* item, WindowInstance* window, int16_t p, int16_t c, int16_t d,
                               NotationCallRecord& record, ValueCell& result);

// Registers the menus group of a window class's typed item.
void RegisterMenuItems();
