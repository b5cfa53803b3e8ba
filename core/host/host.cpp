/*
 * Checks that the service tables between the core and the program around it are filled.
 * RequireHostInstalled asks FirstMissingHostService, which goes through the tables in a fixed
 * order, stops at the first empty slot and hands back its name for ServiceNotInstalled. Large
 * tables have a helper here, small ones are tested in place, and others bring a check from their
 * own header. The slots are only looked at, not called or changed, so the installation has to come
 * first. The lists are kept by hand: an empty slot that is missing from them goes unnoticed.
 */
#include "core/host/host.h"

#include "core/host/action_services.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/combo_lines.h"
#include "core/host/command_host.h"
#include "core/host/command_state.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/listing_host.h"
#include "core/host/main_loop_values.h"
#include "core/host/missing_service.h"
#include "core/host/old_class_conversion.h"
#include "core/host/output_channels.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/property_arguments.h"
#include "core/host/report_host.h"
#include "core/host/screen_values.h"
#include "core/host/sql_values.h"
#include "core/host/system_sources.h"
#include "core/host/toolbar_services.h"
#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/host/window_host.h"
#include "core/host/window_waits.h"
#include "core/memory/service.h"

namespace {

// Tests the four tables of ProgramState() in three steps, and the order decides which name is
// told. With both callFunction and record empty, callFunction is named, because its list comes
// first. Which list a slot stands in does not matter for finding it, but it has to stand in one.
const char* FirstMissingProgramState() {
    const ApplicationRecordServices& a = ProgramState().application;
    const ProgramSettingsServices& s = ProgramState().settings;
    const ProgramFileServices& f = ProgramState().files;
    const ExternalEntryServices& e = ProgramState().externals;
    // The pointer is both the test and the result: a name is returned at once, and null goes on to
    // the next list. Eight slots of the externals are tested here, the other six at the end of the
    // last list.
    if (const char* missing = FirstMissing(e.externalFolderPath, e.readModuleFormat, e.pushModuleCallFrame,
                                           e.popModuleCallFrame, e.makeRoutineField, e.runRoutineCommand,
                                           e.callFunction, e.describeCommand))
        return missing;
    // These two are tested apart from the rest of their tables, so look here as well before adding
    // a slot of the files or settings below.
    if (const char* missing = FirstMissing(f.wordSeparators, s.lineFeedsAfterReturns))
        return missing;
    // The answer goes out as it is; null at this point means that the two lists above were
    // complete as well.
    return FirstMissing(
        a.record, a.mainWindow, a.instance, a.componentCallWindows, a.embedded, a.setShellOption, a.helpBar,
        a.runState, a.actionQueue, a.methodQueue, a.commandLine, a.dropMethodsOfLibrary, a.queueMethod,
        a.makeCommandAction, a.commandOfAction, a.deliverSystemEvent, a.processQueuedEvent,
        a.setErrorCodeAndText, a.removeLookupTablesOfLibrary, a.eventCodeValue, a.setEventCodeValue,
        a.setValueChangedFlag, a.recordPreparedForInsert, s.customColour, s.setCustomColour, s.settingsByte,
        s.setSettingsByte, s.isRegistryStore, s.readSettingText, s.singleInstance, s.shellFlags,
        f.programFolder, f.versionNumberText, f.commandLineFileName, f.identifierCharacters, f.helpFileExists,
        f.showHelpContext, f.showHelpKey, f.closeHelp, e.entryIdByName, e.entryNameById, e.callsInProgress,
        e.countCallInProgress, e.setTrace, e.releaseLibraries);
}

// The slots are passed as objects and not called, so the check asks for no pen and moves no caret.
const char* FirstMissingScreenValue() {
    const ScreenValueServices& v = ScreenValues();
    return FirstMissing(v.screenMeasures, v.characterSize, v.nationalCharacters, v.threeDPen, v.windowColour,
                        v.standardBitmap, v.fileNameAcceptedMessage, v.defaultFontSpec, v.screenFontFaces,
                        v.documentWindowProcedure, v.hideCaretIfOwned, v.showCaretIfOwned, v.caretShownFor,
                        v.suspendCaret, v.resumeCaret, v.resumeCaretOfWindow, v.releaseCaret,
                        v.createCaretFor, v.setCaretPosition);
}

// Covers the values alone. The hooks of the main loop have their own helper, which the whole check
// runs last.
const char* FirstMissingMainLoopValue() {
    const MainLoopValueServices& m = MainLoopValues();
    return FirstMissing(m.window, m.isMouseButtonStillDown, m.isMouseButtonDown, m.mousePoint,
                        m.areMouseButtonsSwapped, m.debuggerBreakRequested);
}

// Because this helper runs after all the others, a hook is named only when everything tested
// before it is installed.
const char* FirstMissingMainLoopHook() {
    const MainLoopHookServices& h = MainLoopHooks();
    return FirstMissing(h.deleteClosedWindows, h.syncFocusWithActiveWindow, h.closeEventCycle,
                        h.deliverSystemEvent, h.updateAllWindows, h.flushAllPendingRedraws,
                        h.isDocumentWindow, h.frontCancelTarget, h.clickOnCancelButton);
}

// Joins the five groups of SystemSources() in one list, in the order values, cursor, keyboard,
// time and dates. With beep and currentDateTime both empty, beep is named.
const char* FirstMissingSystemSource() {
    const SystemValueSourceServices& v = SystemSources().values;
    const CursorSourceServices& c = SystemSources().cursor;
    const KeyboardSourceServices& k = SystemSources().keyboard;
    const TimeSourceServices& t = SystemSources().time;
    const DateSourceServices& d = SystemSources().dates;
    return FirstMissing(v.mousePresent, v.printerName, v.screenHasColours, v.screenWidth, v.screenHeight,
                        v.dialogBaseUnitX, v.dialogBaseUnitY, v.askHostText, c.display, c.contextHelpMode,
                        c.frontWindowIsDocument, c.fieldHandlingEvent, c.cursorChangesOff,
                        c.windowsVersion4Style, k.isKeyDown, k.isKeyDownNow, k.scanCodeToVirtualKey,
                        k.characterToVirtualKey, k.characterToScanCode, t.milliseconds, t.doubleClickTime,
                        t.beep, t.methodRanSincePump, t.pollForCancel, d.libraryYearBase, d.libraryDateFormat,
                        d.currentDateTime);
}

const char* FirstMissingProgramMenu() {
    const ProgramMenuServices& m = ProgramMenus();
    return FirstMissing(m.find, m.findByClass, m.openBuiltIn, m.openNamed, m.findBuiltInWithCommand,
                        m.release, m.placeOnMenuBar, m.barPosition, m.rebuild, m.lineText, m.setTitle,
                        m.checkLine, m.isLineChecked, m.enableLine, m.isLineEnabled, m.popUp,
                        m.handleCommand, m.installedStandardMenus);
}

} // namespace

// Returns at the first name found, so one call tells of one slot. When several are empty, the next
// is named only after the earlier one has been installed and the check is run again.
const char* FirstMissingHostService() {
    if (const char* missing = FirstMissingActionService())
        return missing;
    if (const char* missing = FirstMissingDebuggerService())
        return missing;
    if (const char* missing = FirstMissingFatalErrorService())
        return missing;
    if (const char* missing = FirstMissingUserDialog())
        return missing;
    // Tables without a check function of their own are listed in place, in this step and in
    // several below.
    if (const char* missing = FirstMissing(OutputChannels().channelPath, OutputChannels().pageNumber,
                                           OutputChannels().recordCount, OutputChannels().setRecordCount))
        return missing;
    // Two tables share this list, and the slots of ReportHost() are tested before those of
    // ReportMethod().
    if (const char* missing =
            FirstMissing(ReportHost().resetReportSettings, ReportHost().setCurrentClassAndLoadSettings,
                         ReportMethod().prepareCurrentSearch, ReportMethod().currentList))
        return missing;
    if (const char* missing = FirstMissing(ListingHost().methodNumbers, ListingHost().methodListing,
                                           ListingHost().printProfilerReport))
        return missing;
    if (const char* missing =
            FirstMissing(OldClassConversion().convertClass, OldClassConversion().convertEarlierSearch,
                         OldClassConversion().showShortenedMethods))
        return missing;
    if (const char* missing = FirstMissing(
            ClipboardTransfers().putText, ClipboardTransfers().getText, ClipboardTransfers().canPasteText,
            ClipboardTransfers().putPicture, ClipboardTransfers().getPicture,
            ClipboardTransfers().pasteComponentObject, ClipboardTransfers().putComponentObject))
        return missing;
    if (const char* missing = FirstMissing(UiComponentDrawing().drawObject, UiComponentDrawing().routeCommand,
                                           UiComponentDrawing().naturalSize, UiComponentDrawing().offerEvent,
                                           UiComponentDrawing().passObjectReference,
                                           UiComponentDrawing().sameObject, UiComponentDrawing().passFocus,
                                           UiComponentDrawing().notifyActivation,
                                           UiComponentDrawing().paintActiveObject))
        return missing;
    if (const char* missing = FirstMissingProgramMenu())
        return missing;
    if (const char* missing = FirstMissingSystemSource())
        return missing;
    // The helper covers all four parts of ProgramState(), so a missing setting, file service or
    // external entry is also found in this step.
    if (const char* missing = FirstMissingProgramState())
        return missing;
    if (const char* missing = FirstMissingScreenValue())
        return missing;
    if (const char* missing = FirstMissingMainLoopValue())
        return missing;
    if (const char* missing = FirstMissingSqlValue())
        return missing;
    if (const char* missing = FirstMissingPropertyArgument())
        return missing;
    if (const char* missing = FirstMissingComboLine())
        return missing;
    if (const char* missing = FirstMissingWindowHostService())
        return missing;
    if (const char* missing = FirstMissingToolbarService())
        return missing;
    if (const char* missing = FirstMissingCommandHostService())
        return missing;
    // A single slot is tested here, so no helper is needed.
    if (const char* missing = FirstMissing(CommandStates().state))
        return missing;
    if (const char* missing = FirstMissingWindowWaitService())
        return missing;
    // Null from this last test is the null of the whole check, as every earlier step has already
    // returned if it found a name.
    return FirstMissingMainLoopHook();
}

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
