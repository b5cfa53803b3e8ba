// The Edit menu on the menu bar of a headless main window, as the field
// links' tests see its two link lines (apart, since the menus' and DDE's
// platform headers cannot meet).
#pragma once

#include <memory>
#include <string>

class VisualObject;

class LinkEditMenu {
public:
    // Opens the main window with the Edit menu on its bar.
    LinkEditMenu();
    // Takes the menu off the bar and closes the window.
    ~LinkEditMenu();
    LinkEditMenu(const LinkEditMenu&) = delete;
    LinkEditMenu& operator=(const LinkEditMenu&) = delete;

    // With the field current, the menu bar opened as a user opens it (the
    // main window's WM_INITMENU): the commands of Paste link (9000) and
    // Remove links (134) whose lines are then usable, each followed by a
    // space.
    std::string UsableLinkLines(VisualObject& field);

private:
    struct Window;
    std::unique_ptr<Window> m_window;
};
