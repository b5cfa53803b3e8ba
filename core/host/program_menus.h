// The menus of the menu bar, as the lower layers reach them.
//
// Every menu the program shows is an installed menu instance, numbered 1 to
// 199 in one table; a MenuRef holds the number of one instance (0: none)
// and counts as one reference to it, so that the instance lives while any
// reference, any line that hangs it as a submenu or its place on the menu
// bar remains. The method language, the library store, the development
// environment's events and the windows open, find, place, rebuild and title
// menus through a MenuRef; the instances themselves, their lines and the
// menu bar belong to the shell (shell/native_windows/installed_menus.h),
// which installs the operations in ProgramMenus(). Without the shell the
// stand-ins of InstallHeadlessHost answer as an empty menu bar without
// built-in menus: nothing is opened or found, and placing or titling
// changes nothing.
//
// Every operation on a reference of 0 does nothing and answers 0 or false.
// Lines are named by their command (the first line with that command).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/service.h"
#include "platform/gui/gui_types.h"

class CountedString;
class Library;

class MenuRef {
public:
    // The instance of the menu number (any but a menu class's): true when the
    // reference names it already; else the reference is released and, when
    // such an instance exists, names it.
    bool Find(int32_t menuNumber);
    // The same for the instance of a library's menu class.
    bool FindByClass(Library* library, int32_t classItem);
    // The built-in menu of the number, reused (its lines cleared) or made,
    // titled from its title text (titleTextId, or for menus 102 to 116 their
    // own) and rebuilt. False when no instance could be named.
    bool OpenBuiltIn(int32_t menuNumber, int32_t titleTextId = 0);
    // The instance of a library's menu class, reused or made and rebuilt;
    // a null library opens the built-in menu whose number is the item.
    bool OpenNamed(Library* library, int32_t classItem);
    // The first built-in instance that has a line of the command.
    bool FindBuiltInWithCommand(int32_t command);
    // Drops the reference; the instance goes when nothing else holds it,
    // else with rebuild it is rebuilt.
    void Release(bool rebuild = false);
    // Takes the other's instance, the reference moving with it.
    void Assign(MenuRef& other);
    // Whether both name the same instance; the other is released.
    bool IsSameAndRelease(MenuRef& other);
    // Places the menu on the menu bar at the sort key position (menus
    // with equal positions in the order placed); 0 takes it off the bar.
    void PlaceOnMenuBar(int16_t position);
    // The sort key the menu is placed at; 0 when it is not on the bar.
    int16_t BarPosition() const;
    // Builds the menu's lines again from its source.
    void Rebuild();
    // The text of the command's line; for command 0 the title (with title
    // set) or the title as the menu bar shows it. Empty: no such line.
    void GetLineText(int32_t command, CountedString& out, bool title = true) const;
    // Sets the text of the command's line; for command 0 with title set the
    // menu's title.
    void SetTitle(int32_t command, const CountedString& text, bool title = true);
    // The check mark of the command's line.
    void CheckLine(int32_t command, bool check);
    bool IsLineChecked(int32_t command) const;
    // Greys (enable clear) or enables the command's line; 0: the whole menu.
    void EnableLine(int32_t command, bool enable);
    bool IsLineEnabled(int32_t command) const;

    // Shows the menu as a pop-up for the window below the anchor (screen
    // coordinates; above it when it would pass the bottom of the screen),
    // the command's line highlighted as it opens (0: none), and answers
    // the chosen line's action; null when nothing was chosen.
    std::unique_ptr<PendingAction> PopUp(platform::HWND window, const platform::RECT& anchor,
                                         int32_t highlighted, uint32_t modifiers) const;
    // The action of the usable line of this menu or its submenus whose
    // shortcut is the key; null when none has it.
    std::unique_ptr<PendingAction> HandleCommand(uint32_t key) const;

    // Whether the reference names an instance, and its number.
    bool IsSet() const { return m_instance != 0; }
    uint16_t Instance() const { return m_instance; }
    // The shell names an instance it has counted a reference for.
    void Adopt(uint16_t instance) { Hold(instance); }
    // How many references hold an instance now (taken and not released).
    static int32_t HeldReferences();

private:
    void Hold(uint16_t instance);
    uint16_t m_instance = 0;
};

// The operations on the instances by number (0 names none). The ones that
// name an instance take the instance the reference held and answer the
// one it holds afterwards, references counted.
struct ProgramMenuServices {
    Service<uint16_t(uint16_t held, int32_t menuNumber)> find{"ProgramMenus()", "find"};
    Service<uint16_t(uint16_t held, Library* library, int32_t classItem)> findByClass{"ProgramMenus()",
                                                                                      "findByClass"};
    Service<uint16_t(uint16_t held, int32_t menuNumber, int32_t titleTextId)> openBuiltIn{"ProgramMenus()",
                                                                                          "openBuiltIn"};
    Service<uint16_t(uint16_t held, Library* library, int32_t classItem)> openNamed{"ProgramMenus()",
                                                                                    "openNamed"};
    Service<uint16_t(uint16_t held, int32_t command)> findBuiltInWithCommand{"ProgramMenus()",
                                                                             "findBuiltInWithCommand"};
    Service<void(uint16_t instance, bool rebuild)> release{"ProgramMenus()", "release"};
    Service<void(uint16_t instance, int16_t position)> placeOnMenuBar{"ProgramMenus()", "placeOnMenuBar"};
    Service<int16_t(uint16_t instance)> barPosition{"ProgramMenus()", "barPosition"};
    Service<void(uint16_t instance)> rebuild{"ProgramMenus()", "rebuild"};
    Service<void(uint16_t instance, int32_t command, CountedString& out, bool title)> lineText{
        "ProgramMenus()", "lineText"};
    Service<void(uint16_t instance, int32_t command, const CountedString& text, bool title)> setTitle{
        "ProgramMenus()", "setTitle"};
    Service<void(uint16_t instance, int32_t command, bool check)> checkLine{"ProgramMenus()", "checkLine"};
    Service<bool(uint16_t instance, int32_t command)> isLineChecked{"ProgramMenus()", "isLineChecked"};
    Service<void(uint16_t instance, int32_t command, bool enable)> enableLine{"ProgramMenus()", "enableLine"};
    Service<bool(uint16_t instance, int32_t command)> isLineEnabled{"ProgramMenus()", "isLineEnabled"};
    Service<std::unique_ptr<PendingAction>(uint16_t instance, platform::HWND window,
                                           const platform::RECT& anchor, int32_t highlighted,
                                           uint32_t modifiers)>
        popUp{"ProgramMenus()", "popUp"};
    Service<std::unique_ptr<PendingAction>(uint16_t instance, uint32_t key)> handleCommand{"ProgramMenus()",
                                                                                           "handleCommand"};
    // The built-in menus (102 to 116) on the menu bar, in bar order.
    Service<std::vector<int16_t>()> installedStandardMenus{"ProgramMenus()", "installedStandardMenus"};
};

// The process-wide table; the application fills it at start-up.
ProgramMenuServices& ProgramMenus();
