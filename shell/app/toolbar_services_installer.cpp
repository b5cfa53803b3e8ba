/*
 * Fills the shared table of toolbar services with functions of the field, method and window code,
 * so that users of the table need not include those parts. Three entries point straight at
 * existing functions. The other two are lambdas without captures that adapt arguments and results,
 * so they hold no state and can be installed at any time.
 */
#include "shell/app/toolbar_services_installer.h"

#include "core/host/toolbar_services.h"
#include "data/context/variable_reference.h"
#include "fields/toolbar_controls.h"
#include "fields/window_class_parts.h"
#include "library/manage/open_libraries.h"
#include "method/text/class_names.h"
#include "windows/button_strip_part.h"
#include "windows/commands/class_menus_install.h"
#include "windows/commands/class_toolbar_install.h"
#include "windows/container_object.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

void InstallToolbarServices() {
    ToolbarServiceTable& t = ToolbarServices();
    t.makeControl = MakeToolbarControl;
    t.resolveMethod = [](const CountedString& text, Library* library, Library*& outLibrary,
                         int32_t& outClassItem, int16_t& outMethod) {
        // A null library, or one no longer among the open ones, is replaced by the current library
        // before anything reads it.
        if (library == nullptr || !OpenLibraries::Contains(library))
            library = LibraryState().Current();
        ItemAddress address;
        address.m_library = library;
        ResolvedClass resolved;
        int16_t number = 0;
        if (ResolveClassName(text, library, 0, address, resolved, number, true, false, AnyClassKind,
                             AnyClassKind) != 0)
            return false;
        // Without a class's library, the number is accepted only as a built-in command, from
        // BuiltInCommandBase up.
        if (resolved.library == nullptr && number < BuiltInCommandBase)
            return false;
        // A built-in command has no library of its own and is given the one the search started
        // from.
        outLibrary = resolved.library != nullptr ? resolved.library : library;
        outClassItem = resolved.classItem;
        outMethod = number;
        return outLibrary != nullptr;
    };
    t.copyClassPartSettings = CopyClassPartSettings;
    t.updateFrontWindowButtonStrip = UpdateFrontWindowButtonStrip;
    t.installClassParts = [](ClassObjectIterator& iterator, ContainerObject& window, Library* library,
                             int32_t classItem, bool design) {
        // Set before the menus are installed, so that InstallClassMenus already sees the bar's
        // mode. A window without this part skips the step.
        if (auto* bar = static_cast<WindowMenuBar*>(window.m_menuBarPart)) {
            bar->m_design = design ? 1 : 0;
            InstallClassMenus(iterator, *bar);
        }
        InstallClassToolbar(window, library, classItem, design);
        if (auto* strip = static_cast<ButtonStripPart*>(window.m_stripPart))
            InstallClassButtonStrip(iterator, *strip, design);
    };
}
