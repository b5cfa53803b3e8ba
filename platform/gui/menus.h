// Menus: menu bars, pop-up menus and system menus, and the modal loop that
// shows them.
//
// A menu is a list of items: text items with a command number, separators,
// and items that open a pop-up menu. A top-level window shows its menu as
// a bar below the caption; DrawMenuBar redraws it after a change. Every
// window with WS_SYSMENU has a system menu of the system commands
// (GetSystemMenu); its items post WM_SYSCOMMAND.
//
// Menu handles are opaque numbers, unique among the live menus in their low
// 16 bits, so a 16-bit word identifies a menu; a handle of a destroyed menu
// is refused by every call.
//
// While a menu shows, a modal loop holds the mouse for the window that owns
// it. The owner is sent WM_INITMENU as the loop begins, WM_INITMENUPOPUP
// before each pop-up opens, WM_MENUSELECT whenever the highlight moves
// (MF_MOUSESELECT when the mouse moved it) and, when the menu closes, with
// 0xFFFF flags and no menu, and WM_ENTERIDLE with MSGF_MENU after each input
// the loop takes, mouse moves included. A key acts only when the key state
// still shows it down after the owner has seen WM_ENTERIDLE, so an owner
// that clears a key from the state (SetKeyboardState) keeps the loop from
// acting on it. The loop ends when an item is chosen, on Escape from the
// top level, on a click outside the menus, on Alt or F10, and when the
// owner loses the capture (WM_CANCELMODE). A chosen item of a menu bar is
// posted to the owner as WM_COMMAND (WM_SYSCOMMAND for the system menu);
// TrackPopupMenu sends it before it returns, or returns it with
// TPM_RETURNCMD.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Item flags.
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_ENABLED = 0x0000;
constexpr uint32_t MF_UNCHECKED = 0x0000;
constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_BITMAP = 0x0004;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_MENUBARBREAK = 0x0020;
constexpr uint32_t MF_MENUBREAK = 0x0040;
constexpr uint32_t MF_HILITE = 0x0080;
constexpr uint32_t MF_OWNERDRAW = 0x0100;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_SEPARATOR = 0x0800;
constexpr uint32_t MF_SYSMENU = 0x2000;
constexpr uint32_t MF_MOUSESELECT = 0x8000;

// TrackPopupMenu flags.
constexpr uint32_t TPM_LEFTBUTTON = 0x0000;
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr uint32_t TPM_LEFTALIGN = 0x0000;
constexpr uint32_t TPM_CENTERALIGN = 0x0004;
constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
constexpr uint32_t TPM_TOPALIGN = 0x0000;
constexpr uint32_t TPM_VCENTERALIGN = 0x0010;
constexpr uint32_t TPM_BOTTOMALIGN = 0x0020;
constexpr uint32_t TPM_NONOTIFY = 0x0080;
constexpr uint32_t TPM_RETURNCMD = 0x0100;

// The answer of the item calls for an item that does not exist.
constexpr uint32_t MenuItemMissing = 0xFFFFFFFF;

HMENU CreateMenu();      // a menu for a menu bar
HMENU CreatePopupMenu(); // a pop-up menu
// Destroys the menu and the pop-up menus its items open.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// Items are addressed by position (MF_BYPOSITION, 0-based) or by command
// (MF_BYCOMMAND: the first item with that command, in the menu or the
// pop-ups it opens). With MF_POPUP, item is the pop-up menu's handle.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t item, const char* text);
// Inserts before the item named by position (a position past the end
// appends) or by command (false when no item has it).
bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const char* text);
// Replaces the item; a pop-up it opened is destroyed unless the new item
// opens the same one.
bool ModifyMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t item, const char* text);
// Removes the item and destroys the pop-up it opened.
bool DeleteMenu(HMENU menu, uint32_t position, uint32_t flags);
// Removes the item; the pop-up it opened lives on.
bool RemoveMenu(HMENU menu, uint32_t position, uint32_t flags);
// MF_ENABLED, MF_GRAYED or MF_DISABLED; answers the previous state bits, or
// MenuItemMissing.
uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// MF_CHECKED or MF_UNCHECKED; answers the previous check bit, or
// MenuItemMissing.
uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// The item's flags (for a pop-up item its item count in the high byte), or
// MenuItemMissing.
uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
int32_t GetMenuItemCount(HMENU menu); // -1 for a bad menu
// The command of the item at a position; MenuItemMissing for a pop-up item
// or none.
uint32_t GetMenuItemID(HMENU menu, int32_t position);
HMENU GetSubMenu(HMENU menu, int32_t position);
// The item's text, cut to the buffer; answers its length.
int32_t GetMenuString(HMENU menu, uint32_t item, char* buffer, int32_t size, uint32_t flags);

// A top-level window's menu bar.
HMENU GetMenu(HWND window);
// Gives the window a menu bar (null: none); its client area shrinks or
// grows by the bar.
bool SetMenu(HWND window, HMENU menu);
// Draws the window's menu bar again after its items changed.
bool DrawMenuBar(HWND window);

// The window's system menu, made on first use; revert drops an altered
// copy and answers null.
HMENU GetSystemMenu(HWND window, bool revert);

// Shows a pop-up menu at x, y (screen coordinates) for the owner and runs
// the menu loop until it closes. Answers the chosen command with
// TPM_RETURNCMD (0 when none), else whether an item was chosen. Refused (0)
// while another menu loop runs.
uint32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, HWND owner,
                        const RECT* reservedRect);
// TrackPopupMenu with the item of the id highlighted as the menu opens (0:
// none), as a pop-up list shows its current line.
uint32_t TrackPopupMenuHighlighting(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner,
                                    uint32_t highlightedId);
// Whether a menu loop (a bar's menu or a pop-up) runs now.
bool IsMenuLoopRunning();

} // namespace platform
