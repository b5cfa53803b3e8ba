// The window manager's own record of menus, and what the menu bar, the
// menu loop and DefWindowProc share about them. Internal.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

namespace platform::gui {

struct Window;

struct MenuItem {
    uint32_t flags = 0; // MF_* bits, MF_BYPOSITION excepted
    uintptr_t id = 0;   // the command; for a pop-up item the pop-up's handle
    HMENU popup = nullptr;
    std::string text; // with "&" before the mnemonic and a tab before the shortcut
};

struct Menu {
    HMENU handle = nullptr;
    bool isPopup = false;
    HWND systemOwner = nullptr; // the window whose system menu this is
    std::vector<MenuItem> items;
};

Menu* FindMenu(HMENU handle);
// The upper-cased character after the first single "&", 0 when none.
uint8_t MnemonicOf(const std::string& text);
bool IsSelectable(const MenuItem& item);

// --- The menu bar (menu_bar.cpp) ---

// The bar's rectangle and its titles', relative to the window's top left.
RECT MenuBarRect(const Window* window);
std::vector<RECT> MenuBarTitleRects(const Window* window);
// Draws the bar into a window context (origin at the window's top left).
void PaintMenuBar(Window* window, HDC windowDc);
// The font of menus, and the width of a text in it ("&" marks the
// mnemonic and takes no room).
HFONT MenuFont();
int MenuTextWidth(const std::string& text);

// --- The menu loop (menu_tracking.cpp) ---

// Whether a menu loop runs, and the title of the window's bar it
// highlights (-1: none).
bool MenuLoopRunning();
int HighlightedBarTitle(const Window* window);
// The loops DefWindowProc starts for WM_SYSCOMMAND: SC_MOUSEMENU from a
// press at a screen point on the bar (HTMENU) or the system-menu box
// (HTSYSMENU); SC_KEYMENU with the mnemonic typed with Alt (0: Alt alone or
// F10, which highlights the first title; a blank: the system menu).
void RunMouseMenu(HWND window, int hitCode, POINT screen);
void RunKeyboardMenu(HWND window, uint8_t character);
// DefWindowProc's part in telling Alt alone from Alt with a key: called with
// every key message it gets; answers true when Alt was let go with nothing
// pressed after it.
bool AltReleasedAlone(UINT message, WPARAM key);

} // namespace platform::gui
