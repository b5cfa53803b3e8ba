// The menus of the menu bar, as the lower layers reach them.
//
// A MenuRef names one menu: a built-in standard menu by its number, or an
// instance of a library's menu class. Through it the method language, the
// library store, the development environment's events and the windows open,
// place, find, rebuild and title the menus of the menu bar. The menus
// themselves belong to the application, which installs their operations in
// ProgramMenus() (InstallProgramMenus in shell/app/startup_services.h); a
// MenuRef only holds the number of the menu it names and counts itself
// while it holds one. Without the shell the stand-ins of InstallHeadlessHost
// answer as an empty menu bar without built-in menus: nothing is opened or
// found, and placing or titling changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/service.h"

class CountedString;
class Library;

class MenuRef {
public:
    // The built-in menu of the number; false when there is none.
    bool OpenBuiltIn(int16_t menuNumber);
    // Places it on the menu bar at the order key; 0 takes it off.
    void PlaceOnMenuBar(int16_t orderKey);
    // Finds an installed standard menu.
    bool Find(int16_t menuNumber);
    // Its position on the menu bar (1-based), 0 when not on it.
    int16_t BarPosition() const;
    // Builds the menu's lines again (the system settings changed).
    void Rebuild();
    void Release();
    // Takes the menu off the menu bar.
    void RemoveFromMenuBar();
    // How many references hold a menu now (taken and not released).
    static int32_t HeldReferences();
    // The text of the menu line of a command (empty: no such line).
    void GetLineText(int32_t command, CountedString& out) const;
    // Sets the check mark of a command's line (the menus have no lines yet).
    void CheckLine(int32_t, bool) {}
    // The instance of a menu class; a new one when there is none and create
    // is set. False (and no instance) otherwise.
    bool OpenNamed(Library* library, int32_t classItem, bool create);
    // The existing instance of a menu class.
    bool FindByClass(Library* library, int32_t classItem) { return OpenNamed(library, classItem, false); }
    // The first placed instance that holds a line of the command; the menus
    // hold no lines yet, so none is found.
    bool FindByCommand(int32_t command);
    // Sets the text of the command's line (the title line).
    void SetTitle(int32_t command, const CountedString& text);
    // The order key the instance is placed at; 0 when it is not on the bar.
    int16_t OrderKey() const;
    // Whether the reference names an instance.
    bool IsSet() const { return m_menuNumber != 0; }

private:
    void Hold(int16_t menuNumber);
    int16_t m_menuNumber = 0;
};

// The operations on the menus by number (0 names none).
struct ProgramMenuServices {
    // Whether a built-in menu of the number exists.
    Service<bool(int16_t menuNumber)> builtInExists{"ProgramMenus()", "builtInExists"};
    // Places the menu at the order key (0: takes it off the bar).
    Service<void(int16_t menuNumber, int16_t orderKey)> placeOnMenuBar{"ProgramMenus()", "placeOnMenuBar"};
    Service<void(int16_t menuNumber)> removeFromMenuBar{"ProgramMenus()", "removeFromMenuBar"};
    // Whether the menu is on the menu bar.
    Service<bool(int16_t menuNumber)> isOnMenuBar{"ProgramMenus()", "isOnMenuBar"};
    Service<int16_t(int16_t menuNumber)> barPosition{"ProgramMenus()", "barPosition"};
    Service<int16_t(int16_t menuNumber)> orderKey{"ProgramMenus()", "orderKey"};
    Service<void(int16_t menuNumber)> rebuild{"ProgramMenus()", "rebuild"};
    Service<void(int16_t menuNumber, int32_t command, CountedString& out)> lineText{"ProgramMenus()",
                                                                                    "lineText"};
    Service<void(int16_t menuNumber, int32_t command, const CountedString& text)> setTitle{"ProgramMenus()",
                                                                                           "setTitle"};
    // The number of the menu-class instance (made when there is none and
    // create is set); 0 when there is none.
    Service<int16_t(Library* library, int32_t classItem, bool create)> openNamed{"ProgramMenus()",
                                                                                 "openNamed"};
    // The first placed menu that holds a line of the command; 0 for none.
    Service<int16_t(int32_t command)> findByCommand{"ProgramMenus()", "findByCommand"};
    // The standard menus on the menu bar, in bar order.
    Service<std::vector<int16_t>()> installedStandardMenus{"ProgramMenus()", "installedStandardMenus"};
};

// The process-wide table; the application fills it at start-up.
ProgramMenuServices& ProgramMenus();
