// The standard menus of the menu bar and the saved list of them.
//
// The settings record keeps the installed standard menus as 20 16-bit menu
// numbers (unused entries 0). A list that does not begin with 101 or 102 is
// no saved list, and the default set is installed.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

struct SettingsRecord;

// The default set, in order.
constexpr int16_t DefaultStandardMenus[] = {102, 103, 104, 106, 107, 111, 115, 116};
// The menu numbers the saved list is made of.
constexpr int16_t FirstSavedMenu = 102, LastSavedMenu = 116;
// The command of the menu bar's placeholder item in the 3-D look.
constexpr uint32_t PlaceholderMenuCommand = 9999;

// The menu bar's order key of a standard menu: its own number, except that
// 115 and 116 keep the last two places.
int16_t StandardMenuOrderKey(int16_t menuNumber);

// Installs the standard menus the record lists (or the default set), drops
// the placeholder item of the 3-D look and redraws the menu bar.
void InstallStandardMenus(const SettingsRecord& record, platform::HWND mainWindow, platform::HMENU menuBar);

namespace InstalledMenuList {
// Writes the standard menus now on the menu bar into the record's list.
void Save(SettingsRecord& record);
} // namespace InstalledMenuList
