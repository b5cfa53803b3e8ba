/*
 * Opens a headless main window, places the Edit menu on its bar, and reads the menu's lines after
 * sending the window the message that precedes a menu's opening. If no window was opened, the menu
 * is never placed or removed, and the query gives a fixed text.
 */
#include "tests/fields/link_edit_menu.h"

#include "platform/gui/menus.h"
#include "platform/gui/messages.h"
#include "shell/native_windows/current_objects.h"
#include "tests/fields/edit_menu_fixture.h"
#include "tests/support/headless_main_window.h"

struct LinkEditMenu::Window {
    platform::HWND main = nullptr;
    field_test::EditMenuOnBar menu;
};

LinkEditMenu::LinkEditMenu() : m_window(std::make_unique<Window>()) {
    dialog_test::OpenHeadlessMainWindow(m_window->main);
    if (m_window->main != nullptr)
        m_window->menu.Place(m_window->main);
}

LinkEditMenu::~LinkEditMenu() {
    if (m_window->main == nullptr)
        return;
    m_window->menu.Remove();
    dialog_test::CloseHeadlessMainWindow(m_window->main);
}

std::string LinkEditMenu::UsableLinkLines(VisualObject& field) {
    if (m_window->main == nullptr)
        return "(no main window)";
    SetCurrentField(&field);
    platform::SendMessage(m_window->main, platform::WM_INITMENU,
                          reinterpret_cast<platform::WPARAM>(platform::GetMenu(m_window->main)), 0);
    // Cleared so that the current field does not outlast this call.
    SetCurrentField(nullptr);
    return m_window->menu.UsableLines({9000, 134});
}
