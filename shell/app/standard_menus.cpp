/*
 * Turns the settings record's menu list into menus on the bar, and the bar back into the list.
 * Installing opens each number through one reused MenuRef and places it by its order key. Saving
 * walks the numbers in rising order, so the stored list is sorted by number, not by bar position.
 */
#include "shell/app/standard_menus.h"

#include "platform/gui/menus.h"
#include "shell/app/settings_record.h"
#include "shell/app/settings_store.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/installed_menus.h"

using namespace platform;

namespace {
constexpr int16_t SavedListMark1 = 101, SavedListMark2 = 102;
} // namespace

int16_t StandardMenuOrderKey(int16_t menuNumber) {
    if (menuNumber == 115)
        return 499;
    if (menuNumber == 116)
        return 500;
    return menuNumber;
}

void InstallStandardMenus(const SettingsRecord& record, HWND mainWindow, HMENU menuBar) {
    InstalledMenus().AttachMenuBar(mainWindow);
    MenuRef menu;
    auto install = [&menu](int16_t number) {
        if (menu.OpenBuiltIn(number))
            menu.PlaceOnMenuBar(StandardMenuOrderKey(number));
    };
    // A list of zeros fails this test too, so an empty record gets the default set.
    uint16_t first = record.MenuListEntry(0);
    if (first != SavedListMark1 && first != SavedListMark2) {
        for (int16_t number : DefaultStandardMenus)
            install(number);
    } else {
        for (int32_t i = 0; i < SettingsMenuListCount; ++i)
            if (uint16_t number = record.MenuListEntry(i))
                install(static_cast<int16_t>(number));
    }
    if (IsRegistryStore() && menuBar != nullptr)
        DeleteMenu(menuBar, PlaceholderMenuCommand, MF_BYCOMMAND);
    InstalledMenus().RedrawMenuBar(false);
    menu.Release();
}

void InstalledMenuList::Save(SettingsRecord& record) {
    // Entries are packed: with only 102 and 104 on the bar, entries 0 and 1 hold them and entries
    // 2 to 19 become 0.
    int32_t next = 0;
    MenuRef menu;
    for (int16_t number = FirstSavedMenu; number <= LastSavedMenu; ++number)
        if (menu.Find(number) && menu.BarPosition() != 0)
            record.SetWord(SettingsMenuListOffset + 2 * next++, static_cast<uint16_t>(number));
    // Without this, numbers left from a longer earlier list would be installed again.
    for (; next < SettingsMenuListCount; ++next)
        record.SetWord(SettingsMenuListOffset + 2 * next, 0);
}
