// Menus and their items; the system menus of windows.
#include "platform/gui/menus.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "platform/gui/menu_internal.h"
#include "platform/gui/system_menu_state.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_styles.h"

namespace platform {

namespace gui {

namespace {

// Live menus by handle. A handle is a counter that never repeats, so a
// destroyed menu's handle stays refused; its low 16 bits are kept unique
// among the live menus.
struct MenuTable {
    // Owns each menu, keyed by the full handle value. A Menu pointer stays good while other menus
    // come and go, because the map holds the object through a unique_ptr, and dies when its own
    // entry is erased.
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    // The low 16 bits of each key in menus. NewMenu and DestroyMenu change both together; a word
    // left behind here would never be given out again.
    std::unordered_set<uint16_t> lowWords;
    // Maps a window to its system menu without owning it; DestroyMenu drops the entry through the
    // menu's systemOwner.
    std::map<HWND, HMENU> systemMenus;
};
MenuTable& Table() {
    return WindowManager().menus.table.Get<MenuTable>();
}

// Handles sit far above any address-like small number.
constexpr uintptr_t HandleBase = uintptr_t{0x4D} << 40;

HMENU NewMenu(bool popup) {
    MenuTable& t = Table();
    uint64_t& next = WindowManager().program.nextMenuNumber;
    // Skips counters whose low word is 0 or held by a live menu. At 0x10000 the low word is 0, so
    // 0x10001 is tried next, and 0x10002 if word 1 is still in use.
    while (static_cast<uint16_t>(next) == 0 || t.lowWords.count(static_cast<uint16_t>(next)))
        ++next;
    // HandleBase has its low 40 bits clear, so the handle keeps the low word just checked: counter
    // 5 gives 0x4D0000000005.
    uintptr_t value = HandleBase | static_cast<uintptr_t>(next++);
    auto menu = std::make_unique<Menu>();
    menu->handle = reinterpret_cast<HMENU>(value);
    menu->isPopup = popup;
    HMENU handle = menu->handle;
    t.lowWords.insert(static_cast<uint16_t>(value));
    t.menus[value] = std::move(menu);
    return handle;
}

// An item found by position or by command, in the menu or (by command) its
// pop-ups.
struct Found {
    Menu* menu = nullptr;
    size_t index = 0;
};

// By position, looks only at the given menu. By command, walks the items in order and goes down
// into each pop-up before the next item. Found.menu is the menu that holds the item, so callers
// must edit that one and not the menu they passed in. The depth limit ends the walk when pop-ups
// refer back to each other.
Found FindItem(Menu* menu, uint32_t item, uint32_t flags, int depth = 0) {
    if (!menu || depth > 16)
        return {};
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size())
            return Found{menu, item};
        return {};
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        // A pop-up item's id is its menu handle, not a command, so it is searched through and
        // never matched itself. A pop-up already destroyed yields a null menu and is passed over.
        if (it.popup) {
            Found inner = FindItem(FindMenu(it.popup), item, flags, depth + 1);
            if (inner.menu)
                return inner;
        } else if (!(it.flags & MF_SEPARATOR) && static_cast<uint32_t>(it.id) == item) {
            return Found{menu, i};
        }
    }
    return {};
}

bool MakeItem(uint32_t flags, uintptr_t item, const char* text, MenuItem& out) {
    // MF_BYPOSITION says how the caller addresses an item, so it is not kept among the item's own
    // flags.
    out.flags = flags & ~MF_BYPOSITION;
    // With MF_BITMAP or MF_OWNERDRAW the text argument need not point to a string, so it is not
    // read.
    out.text = (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) ? text : "";
    out.popup = nullptr;
    out.id = item;
    if (flags & MF_POPUP) {
        if (!FindMenu(reinterpret_cast<HMENU>(item)))
            return false;
        out.popup = reinterpret_cast<HMENU>(item);
    }
    if (flags & MF_SEPARATOR)
        out.id = 0;
    return true;
}

// The system menu's answer to whether a system command is available.
bool SystemCommandEnabled(HWND window, UINT command) {
    // A command counts as available when the window has no system menu yet, or when its menu has
    // no item for that command; only a grayed or disabled item turns it off.
    auto found = Table().systemMenus.find(window);
    if (found == Table().systemMenus.end())
        return true;
    Found item = FindItem(FindMenu(found->second), command, MF_BYCOMMAND);
    return !item.menu || !(item.menu->items[item.index].flags & (MF_GRAYED | MF_DISABLED));
}

HMENU MakeSystemMenu(HWND window) {
    HMENU menu = NewMenu(true);
    // Lets DestroyMenu find the window's entry in systemMenus; GetSystemMenu adds that entry once
    // this function returns.
    FindMenu(menu)->systemOwner = window;
    Window* w = FindWindow(window);
    bool child = w && w->IsChild();
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_CLOSE, child ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
    if (child) {
        // A child window's menu ends with the move to the next window.
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    }
    if (w && w->windowClass && (w->windowClass->info.style & CS_NOCLOSE))
        EnableMenuItem(menu, SC_CLOSE, MF_GRAYED);
    SetSystemCommandQuery(SystemCommandEnabled);
    return menu;
}

} // namespace

// Null for a null, unknown or destroyed handle, which is how the calls below refuse bad menus.
Menu* FindMenu(HMENU handle) {
    auto found = Table().menus.find(reinterpret_cast<uintptr_t>(handle));
    return found == Table().menus.end() ? nullptr : found->second.get();
}

// Answers the uppercase character after the first single ampersand, or 0 if there is none. In
// "Save && E&xit" the doubled pair is skipped as a literal ampersand, and "&x" gives 'X'. An
// ampersand at the very end marks nothing.
uint8_t MnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // toupper is undefined for negative values, so a char above 127 must pass through unsigned
        // char.
        return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// Grayed and disabled items still count as selectable; only separators do not.
bool IsSelectable(const MenuItem& item) {
    return !(item.flags & MF_SEPARATOR);
}

} // namespace gui

using gui::Found;
using gui::Menu;

HMENU CreateMenu() {
    return gui::NewMenu(false);
}

HMENU CreatePopupMenu() {
    return gui::NewMenu(true);
}

bool DestroyMenu(HMENU handle) {
    Menu* menu = gui::FindMenu(handle);
    if (!menu)
        return false;
    // The pop-up handles are copied out first, since erasing the table entry frees the menu and
    // its items.
    std::vector<HMENU> popups;
    for (const gui::MenuItem& item : menu->items)
        if (item.popup)
            popups.push_back(item.popup);
    auto& table = gui::Table();
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (menu->systemOwner)
        table.systemMenus.erase(menu->systemOwner);
    table.lowWords.erase(static_cast<uint16_t>(value));
    // The menu leaves the table before its pop-ups are destroyed, so a pop-up that refers back to
    // it finds nothing and the recursion ends.
    table.menus.erase(value);
    for (HMENU popup : popups)
        DestroyMenu(popup);
    return true;
}

bool IsMenu(HMENU menu) {
    return gui::FindMenu(menu) != nullptr;
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t item, const char* text) {
    // The largest position is past the end of the list, which InsertMenu turns into an append.
    return InsertMenu(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, item, text);
}

bool InsertMenu(HMENU handle, uint32_t position, uint32_t flags, uintptr_t item, const char* text) {
    Menu* menu = gui::FindMenu(handle);
    gui::MenuItem made;
    if (!menu || !gui::MakeItem(flags, item, text, made))
        return false;
    if (flags & MF_BYPOSITION) {
        // Clamps the position: 7 in a menu of three items inserts at 3, the end.
        size_t at = position < menu->items.size() ? position : menu->items.size();
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), made);
        return true;
    }
    Found found = gui::FindItem(menu, position, flags);
    if (!found.menu)
        return false;
    // The item named by command may sit in a nested pop-up, and the new one then goes into that
    // pop-up.
    found.menu->items.insert(found.menu->items.begin() + static_cast<std::ptrdiff_t>(found.index), made);
    return true;
}

bool ModifyMenu(HMENU handle, uint32_t position, uint32_t flags, uintptr_t item, const char* text) {
    Found found = gui::FindItem(gui::FindMenu(handle), position, flags);
    gui::MenuItem made;
    if (!found.menu || !gui::MakeItem(flags, item, text, made))
        return false;
    HMENU old = found.menu->items[found.index].popup;
    // The new flags replace the old ones whole, so a check mark or gray state lasts only if the
    // caller passes it again.
    found.menu->items[found.index] = made;
    if (old && old != made.popup)
        DestroyMenu(old);
    return true;
}

namespace {

bool Remove(HMENU handle, uint32_t position, uint32_t flags, bool destroyPopup) {
    Found found = gui::FindItem(gui::FindMenu(handle), position, flags);
    if (!found.menu)
        return false;
    HMENU popup = found.menu->items[found.index].popup;
    // The item goes before its pop-up is destroyed, so the menu never lists a dead handle from
    // this step.
    found.menu->items.erase(found.menu->items.begin() + static_cast<std::ptrdiff_t>(found.index));
    if (popup && destroyPopup)
        DestroyMenu(popup);
    return true;
}

} // namespace

bool DeleteMenu(HMENU menu, uint32_t position, uint32_t flags) {
    return Remove(menu, position, flags, true);
}

bool RemoveMenu(HMENU menu, uint32_t position, uint32_t flags) {
    return Remove(menu, position, flags, false);
}

uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Found found = gui::FindItem(gui::FindMenu(menu), item, flags);
    if (!found.menu)
        return MenuItemMissing;
    uint32_t& bits = found.menu->items[found.index].flags;
    uint32_t previous = bits & (MF_GRAYED | MF_DISABLED);
    // The flags argument carries both the addressing mode and the new state. Other bits stay: an
    // item at 0x0009 (checked, grayed) given MF_DISABLED becomes 0x000A, and the answer is 0x0001.
    bits = (bits & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Found found = gui::FindItem(gui::FindMenu(menu), item, flags);
    if (!found.menu)
        return MenuItemMissing;
    uint32_t& bits = found.menu->items[found.index].flags;
    uint32_t previous = bits & MF_CHECKED;
    bits = (bits & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags) {
    Found found = gui::FindItem(gui::FindMenu(menu), item, flags);
    if (!found.menu)
        return MenuItemMissing;
    const gui::MenuItem& it = found.menu->items[found.index];
    uint32_t state = it.flags & 0xFFFF;
    // The count replaces the flags in bits 8 to 15: a checked pop-up item (0x0018) with three
    // entries answers 0x0318. Only the count's low byte fits, so 256 entries read as 0.
    if (Menu* popup = gui::FindMenu(it.popup))
        state = (state & 0xFF) | (static_cast<uint32_t>(popup->items.size() & 0xFF) << 8);
    return state;
}

int32_t GetMenuItemCount(HMENU handle) {
    Menu* menu = gui::FindMenu(handle);
    return menu ? static_cast<int32_t>(menu->items.size()) : -1;
}

uint32_t GetMenuItemID(HMENU handle, int32_t position) {
    Menu* menu = gui::FindMenu(handle);
    // The sign is tested before the cast, which would turn -1 into a huge index. A separator
    // passes these tests and answers 0, the id MakeItem gave it.
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size() ||
        menu->items[static_cast<size_t>(position)].popup)
        return MenuItemMissing;
    return static_cast<uint32_t>(menu->items[static_cast<size_t>(position)].id);
}

HMENU GetSubMenu(HMENU handle, int32_t position) {
    Menu* menu = gui::FindMenu(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].popup;
}

int32_t GetMenuString(HMENU menu, uint32_t item, char* buffer, int32_t size, uint32_t flags) {
    Found found = gui::FindItem(gui::FindMenu(menu), item, flags);
    if (!found.menu)
        return 0;
    const std::string& text = found.menu->items[found.index].text;
    // Without a usable buffer the answer is the full length, so a caller can size one, adding a
    // byte for the terminator.
    if (!buffer || size <= 0)
        return static_cast<int32_t>(text.size());
    // One byte is kept for the terminator: "Open" with size 3 copies "Op" and answers 2.
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return static_cast<int32_t>(length);
}

HMENU GetSystemMenu(HWND window, bool revert) {
    gui::Window* w = gui::FindWindow(window);
    if (!w)
        return nullptr;
    auto& menus = gui::Table().systemMenus;
    auto found = menus.find(window);
    if (revert) {
        // This also erases the window's entry in systemMenus, so found must not be used
        // afterwards. The next call without revert builds a fresh menu.
        if (found != menus.end())
            DestroyMenu(found->second);
        return nullptr;
    }
    if (found != menus.end() && gui::FindMenu(found->second))
        return found->second;
    HMENU menu = gui::MakeSystemMenu(window);
    menus[window] = menu;
    return menu;
}

} // namespace platform
