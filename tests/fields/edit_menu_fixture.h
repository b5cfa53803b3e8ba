// The built-in Edit menu on the menu bar of a test's main window, and the
// commands of it an object leaves usable when the menu opens (event 46).
// The fixtures of the list and text edit tests that check the Edit menu
// each hold one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/host/action_result.h"
#include "platform/gui/menus.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/window_events.h"

namespace field_test {

class EditMenuOnBar {
public:
    // A new menu bar for the window, the Edit menu placed on it.
    void Place(platform::HWND window) {
        platform::SetMenu(window, platform::CreateMenu());
        InstalledMenuTable& table = InstalledMenus();
        table.AttachMenuBar(window);
        m_edit = table.OpenBuiltIn(0, EditMenuNumber, 0);
        table.PlaceOnMenuBar(m_edit, EditMenuNumber);
    }
    // The menu released and the bar left empty.
    void Remove() {
        InstalledMenuTable& table = InstalledMenus();
        table.Release(m_edit, false);
        table.TakeOffBar(false);
        table.TakeOffBar(true);
        table.AttachMenuBar(nullptr);
    }
    // The commands of the Edit menu the target leaves usable when the menu
    // opens over the window, each followed by a space.
    template <typename Target> std::string Usable(Target& target, NativeWindow* window) {
        EventObject event(EventMenuOpening, 0, 0, &target, window);
        ActionResult result;
        target.HandleEvent(event, result);
        EXPECT_TRUE(result.IsHandled());
        return UsableLines({1, 2, 3, 4, 5, 6, 65});
    }
    // The commands of the list whose lines are usable as the menu stands,
    // each followed by a space.
    std::string UsableLines(std::initializer_list<int32_t> commands) const {
        InstalledMenu* menu = InstalledMenus().Instance(m_edit);
        std::string usable;
        for (int32_t command : commands) {
            int16_t line = menu->LineOfCommand(command);
            if (line > 0 && menu->Line(line)->IsUsable())
                usable += std::to_string(command) + " ";
        }
        return usable;
    }

private:
    uint16_t m_edit = 0;
};

} // namespace field_test
