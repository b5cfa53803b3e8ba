/*
 * Serves two directions with two separate tables: DebuggerServices() carries questions to the
 * debugger, DebuggerDisplay() carries the debugger's own requests to the windows. One installer
 * fills both for runs without the shell, and one check looks through both.
 */
#include "core/host/debugger_services.h"

#include "core/host/missing_service.h"

DebuggerServiceTable& DebuggerServices() {
    static DebuggerServiceTable table;
    return table;
}

DebuggerDisplayServiceTable& DebuggerDisplay() {
    static DebuggerDisplayServiceTable table;
    return table;
}

const char* FirstMissingDebuggerService() {
    const DebuggerServiceTable& table = DebuggerServices();
    const DebuggerDisplayServiceTable& display = DebuggerDisplay();
    return FirstMissing(table.active, table.takeError, table.textCaptureOn, table.endTextCapture,
                        table.debugWanted, table.wanted, display.showLine, display.tellEditor, display.peekUserBreak,
                        display.discardInput, display.trackPopup, display.frontDesignWindow,
                        display.notifyWindows);
}

void InstallHeadlessDebuggerServices() {
    DebuggerServiceTable& table = DebuggerServices();
    table.active = [] { return false; };
    // False tells the caller that the error was not taken, so handling it remains with the caller.
    table.takeError = [](int32_t, const CountedString*) { return false; };
    table.textCaptureOn = [] { return false; };
    table.endTextCapture = [] {};
    // The wish is dropped, so wanted still answers false after debugWanted(true).
    table.debugWanted = [](bool) {};
    table.wanted = [] { return false; };
    DebuggerDisplayServiceTable& display = DebuggerDisplay();
    display.showLine = [](Library*, int32_t, int32_t, int32_t, bool) {};
    display.tellEditor = [](int32_t) {};
    // Answers 0, no break waiting, whether or not an editor is open.
    display.peekUserBreak = [](bool) { return 0; };
    display.discardInput = [] {};
    // 0 is the answer for no choice, so the caller sees a menu closed without a command.
    display.trackPopup = [](const DebuggerPopupItem*, int32_t) { return int32_t{0}; };
    display.frontDesignWindow = [] {};
    display.notifyWindows = [](int32_t) {};
    display.openWindow = [](int32_t, const VariableReference*) {};
}
