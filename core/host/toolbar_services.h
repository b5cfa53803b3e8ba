// What the toolbars and window parts of the window layer ask of the
// layers above it.
//
// A toolbar panel lives in the window layer, but its buttons and list
// fields are field classes, and the methods its items name are resolved by
// the method language, both above it. It reaches them through this table:
// making the control of one item, turning an item's method text into a
// method address, and giving a window the parts its class asks for (the
// settings read and the toolbar class read by the layers above). The application installs the table
// (InstallToolbarServices in shell/app/toolbar_services_installer.h);
// without the shell no control is made (the toolbar shows its background
// only) and no method text resolves.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class ClassObjectIterator;
class ContainerObject;
class CountedString;
class Library;
class VisualObject;
struct Rect;
struct ToolbarItem;

// How a control of a toolbar item is made.
struct ToolbarControlSetup {
    // The control's number in its panel: its ident.
    int32_t ident = 0;
    // The panel is edited in the toolbar class editor.
    bool design = false;
    bool largeButtons = false;
    // A radio button starts a new group, and is the selected one of it.
    bool groupStart = false;
    bool selected = false;
    // The side of the part: list fields show only on horizontal ones.
    int16_t side = 1;
    // The library the item's names are resolved in.
    Library* library = nullptr;
};

struct ToolbarServiceTable {
    // The control of one item, linked into the panel at the Rect and
    // realised, or null when the item makes none (a separator outside
    // design mode).
    Service<VisualObject*(ContainerObject& panel, const ToolbarItem& item, const ToolbarControlSetup& setup,
                          const Rect& rect)>
        makeControl{"ToolbarServices()", "makeControl"};
    // The method a class name text names, relative to the library when it
    // is open, else the current library; false when it names none.
    Service<bool(const CountedString& text, Library* library, Library*& outLibrary, int32_t& outClassItem,
                 int16_t& outMethod)>
        resolveMethod{"ToolbarServices()", "resolveMethod"};
    // A window of a class takes the part settings the class asks for, before
    // it is realised (the parts are made then).
    Service<void(ClassObjectIterator& iterator, ContainerObject& window)> copyClassPartSettings{
        "ToolbarServices()", "copyClassPartSettings"};
    // Once realised, its parts take what the class holds for them: the
    // toolbar part its panel, the strip its panes and font.
    Service<void(ClassObjectIterator& iterator, ContainerObject& window, Library* library, int32_t classItem,
                 bool design)>
        installClassParts{"ToolbarServices()", "installClassParts"};
    // The help bar's text changed while the bar is not shown: the window
    // under the pointer, or every window, shows it in its strip's help pane.
    Service<void()> updateFrontWindowButtonStrip{"ToolbarServices()", "updateFrontWindowButtonStrip"};
};

// The process-wide table.
ToolbarServiceTable& ToolbarServices();

const char* FirstMissingToolbarService();
// The stand-ins: no control, no method, no window parts.
void InstallHeadlessToolbarServices();
