// The application's menus on the menu bar, and the libraries' hook methods.
//
// The run state (method/run/run_state.h) keeps up to 30 installed menu
// classes, entry n placed on the menu bar at order key n + 200, and for the
// standard menus 102, 103 and 104 the menu class that replaces each (none:
// the built-in menu is shown) with the defaults the replacements return to.
// These routines keep the menu instances (MenuRef) in step with those lists.
//
// A library's hook method (Library::m_hookMethod) runs when an event
// arrives: its own library's events, and with option 1 the events of other
// libraries, with option 2 the application-level events.
#pragma once

#include <cstdint>

#include "method/run/run_state.h"

class Library;

constexpr int16_t MaximumInstalledMenus = 30;
// The order key of installed entry n is n + this.
constexpr int16_t InstalledMenuKeyBase = 200;
// The built-in menus a class item may name without a library.
constexpr int16_t FirstBuiltInMenu = 102, LastBuiltInMenu = 116;
// The built-in menu placed at this key in place of its number.
constexpr int16_t LastBuiltInMenuKey = 500;
// The standard menus commands 67, 69 and 467 replace.
constexpr int16_t ReplaceableMenus[3] = {102, 103, 104};
// The command whose line shows the title text, and its resource text.
constexpr int32_t TitleCommand = 10;
// The title line's text while no title method names it (a menu line).
constexpr int32_t TextDefaultTitle = 10;
// The kind a method's name is compiled as.
constexpr int16_t MethodNameKind = 0;

// Installs or removes a menu class; without a library the class item is a
// built-in menu 102 to 116.
void UpdateInstalledMenus(const ClassRef& menu, bool install);
// Whether an instance of the menu class (or built-in menu 102 to 116 when
// the library is null) exists and is on the menu bar.
bool TestMenuInstalled(Library* library, int32_t classItem);
// Replaces standard menu 102 (command 67), 103 (69) or 104 (467) by the
// class, or returns it to its default when the library is null; the place
// flag places the new menu whatever was shown. True when the pair changed.
uint8_t SetStandardMenu(int32_t command, Library* library, int32_t classItem, uint8_t place);
// Rebuilds the instance of each default replacement class that is set.
void RebuildStandardMenus();
// Rebuilds the instance of each installed menu class.
void RebuildInstalledMenus();
// Stores the title method (both class words 0: its default) and sets the
// title text; answers 0.
int16_t SetTitleMethod(Library* library, int32_t classItem, int32_t methodNumber, int32_t value,
                       uint8_t flag);

// Whether an event of the library (null: an application-level event) has
// a hook method to run.
bool HasLibraryHookMethod(Library* library = nullptr);
// Pushes the hook methods that run for the event at the front of the
// method queue, the library's own last so that it runs first.
void QueueLibraryHookMethods(Library* library);
