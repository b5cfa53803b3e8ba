/*
 * Holds the table through which the built-in commands reach the layers above, names a gap in it,
 * and can fill it with fixed answers. An installation assigns into the shared table, so a later
 * one replaces the services set before it, and a caller that looks the table up again sees the
 * change at once.
 */
#include "core/host/command_host.h"

#include "core/host/missing_service.h"
#include "core/memory/counted_string.h"

CommandHostTable& CommandHost() {
    static CommandHostTable table;
    return table;
}

const char* FirstMissingCommandHostService() {
    const CommandHostTable& c = CommandHost();
    return FirstMissing(c.shutDown, c.openStartupLibraries, c.runOutputCommand, c.outputDestination,
                        c.endEventCycle, c.runDebuggerMenu, c.debuggerCommandState,
                        c.hasCurrentRecordReference, c.mainRecordLoaded, c.mainFileInDataFile,
                        c.runMethodCommand, c.methodFlag, c.setMethodFlag, c.lastRecordError,
                        c.designWindowOpen, c.runDialogCommand, c.currentRecordClass, c.setCurrentRecordClass,
                        c.buildLibraryPrefix, c.frontWindowIsQueryWindow);
}

void InstallHeadlessCommandHost() {
    CommandHostTable& c = CommandHost();
    c.shutDown = [] {};
    c.openStartupLibraries = [] {};
    // False means not taken; result keeps whatever the caller put there and must not be read as an
    // answer.
    c.runOutputCommand = [](int32_t, int32_t, int16_t&) { return false; };
    c.runDialogCommand = [](int32_t, int32_t, int16_t&) { return false; };
    c.frontWindowIsQueryWindow = [] { return false; };
    c.outputDestination = [] { return int32_t{0}; };
    c.endEventCycle = [] {};
    c.runDebuggerMenu = [](int32_t) -> int16_t { return 0; };
    // Writes all three flags, so no earlier value of the caller survives; hidden alone is true.
    c.debuggerCommandState = [](int32_t, bool& greyed, bool& hidden, bool& checked) {
        greyed = checked = false;
        hidden = true;
    };
    c.hasCurrentRecordReference = [] { return false; };
    c.currentRecordClass = [](ItemAddress&, int32_t&) { return false; };
    // Discards the class, so currentRecordClass still answers false afterwards.
    c.setCurrentRecordClass = [](const ItemAddress&, int32_t) {};
    // Without the method language no name carries its library.
    c.buildLibraryPrefix = [](CountedString& out, Library*, Library*) { out.SetLength(0); };
    c.mainRecordLoaded = [] { return false; };
    c.mainFileInDataFile = [] { return false; };
    c.runMethodCommand = [](int16_t, uint32_t) -> int16_t { return 0; };
    c.methodFlag = [] { return false; };
    // Nothing is stored: after setMethodFlag(true), methodFlag still answers false.
    c.setMethodFlag = [](bool) {};
    // Error 0 goes with hasText false, written here so that the caller need not initialise it.
    c.lastRecordError = [](bool& hasText) {
        hasText = false;
        return int32_t{0};
    };
    c.designWindowOpen = [] { return false; };
}
