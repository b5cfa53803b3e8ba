// What the layers below the method language ask of its debugger.
//
// The debugger belongs to the method language (method/debugger.h), but the
// fatal error offers it the error, the library and the shell's services ask
// whether it is on, and drawing is suppressed while its text capture looks
// for the word under the mouse. They ask through this table, which the
// application installs (InstallActionHost in shell/app/action_host_install.h);
// without the shell, InstallHeadlessDebuggerServices answers as for a
// debugger that is never on.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
class Library;
class VariableReference;

// The debugger's windows that the windows above it open.
constexpr int32_t DebuggerTraceWindow = 1920;
constexpr int32_t DebuggerValueListWindow = 1930;
constexpr int32_t DebuggerWatchListWindow = 1931;
constexpr int32_t DebuggerValueWindow = 1940;
constexpr int32_t DebuggerConditionWindow = 1950;

struct DebuggerServiceTable {
    // Whether the debugger is on.
    Service<bool()> active{"DebuggerServices()", "active"};
    // Offers an error to the debugger; true when it took it (it then shows
    // the stopped line itself).
    Service<bool(int32_t code, const CountedString* insert)> takeError{"DebuggerServices()", "takeError"};
    // The text capture: while it is on, drawing is suppressed and text
    // drawing reports its text instead.
    Service<bool()> textCaptureOn{"DebuggerServices()", "textCaptureOn"};
    Service<void()> endTextCapture{"DebuggerServices()", "endTextCapture"};
    // The user wants the debugger on (true) or off; its menu follows.
    Service<void(bool wanted)> debugWanted{"DebuggerServices()", "debugWanted"};
    // Whether the user wants the debugger on (the state debugWanted set).
    Service<bool()> wanted{"DebuggerServices()", "wanted"};
};

// The process-wide table.
DebuggerServiceTable& DebuggerServices();

// One item of a popup menu the debugger shows.
struct DebuggerPopupItem {
    int32_t command;
    const char* text;
    bool enabled;
    bool checked;
};

// What the debugger asks of the windows above it: the method editor that
// shows the stopped line, the user's break, the input it discards when it
// stops. Without the shell nothing is shown and no break waits.
struct DebuggerDisplayServiceTable {
    // Shows the method editor of the class at the line (an offset in the
    // method's code), brought to front when the debugger stops there.
    Service<void(Library* library, int32_t classItem, int32_t method, int32_t lineOffset, bool toFront)>
        showLine{"DebuggerDisplay()", "showLine"};
    // Tells the debugger's method editor of a change (15: the editor
    // position).
    Service<void(int32_t code)> tellEditor{"DebuggerDisplay()", "tellEditor"};
    // Whether a break waits: 0 none, 1 the break key, 2 a click on the break
    // button (only counted while a debugger editor is open).
    Service<int32_t(bool editorOpen)> peekUserBreak{"DebuggerDisplay()", "peekUserBreak"};
    // Discards the queued keyboard and mouse input.
    Service<void()> discardInput{"DebuggerDisplay()", "discardInput"};
    // Shows a popup menu of the items at the mouse and answers the command
    // chosen, 0 for none.
    Service<int32_t(const DebuggerPopupItem* items, int32_t count)> trackPopup{"DebuggerDisplay()",
                                                                               "trackPopup"};
    // Brings the first design window to front (a resume with nothing to
    // resume but an event record).
    Service<void()> frontDesignWindow{"DebuggerDisplay()", "frontDesignWindow"};
    // Tells every open window of a change of the debugger's state (13 the
    // trace line, 14 its positions, 16 17 its values and watches, 18 the
    // pause).
    Service<void(int32_t code)> notifyWindows{"DebuggerDisplay()", "notifyWindows"};
    // Opens, or brings forward, one of the debugger's windows; the
    // reference names the variable of a value or condition window.
    Service<void(int32_t window, const VariableReference* reference)> openWindow{"DebuggerDisplay()",
                                                                                 "openWindow"};
};

DebuggerDisplayServiceTable& DebuggerDisplay();

// The first service of the table that nobody installed, as "group.name";
// null when every one is installed.
const char* FirstMissingDebuggerService();

// The stand-ins for runs without the shell.
void InstallHeadlessDebuggerServices();
