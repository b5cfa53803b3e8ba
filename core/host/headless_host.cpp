/*
 * Fills the core's process-wide service tables with answers that need no window, shell or
 * application, so that the lower layers can run on their own. InstallHeadlessHost is the entry
 * point: it calls the installers of this file and of other headers, and sets the smaller tables
 * itself. After that, control comes back here when core code calls a service, which typically
 * gives a fixed answer, does nothing or writes to standard error. Setters drop their values, so
 * the matching getters keep their fixed answers. A slot holds one function, so a real part has to
 * be installed after this call, not before it.
 */
#include "core/host/headless_host.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "core/host/action_services.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/combo_lines.h"
#include "core/host/command_host.h"
#include "core/host/command_state.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/listing_host.h"
#include "core/host/main_loop_values.h"
#include "core/host/old_class_conversion.h"
#include "core/host/output_channels.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/property_arguments.h"
#include "core/host/report_host.h"
#include "core/host/screen_values.h"
#include "core/host/sql_values.h"
#include "core/host/toolbar_services.h"
#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/host/window_host.h"
#include "core/host/window_waits.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/bit_set.h"
#include "core/text/cursor_shape.h"
#include "core/text/keyboard_queries.h"
#include "core/text/resource_text.h"
#include "core/text/system_values.h"
#include "core/text/tick_count.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_environment.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_box.h"

namespace {

// The library layer's "not a library, or one that may not be converted".
constexpr int16_t HeadlessUnconvertibleClass = 1107;

// A message box: its number and text (the insert, or else the number's
// text) go to standard error, and the default button answers.
bool HeadlessMessageBox(bool, bool, int16_t buttons, bool, int32_t number, const CountedString* insert) {
    // A non-empty insert wins over the number's own text; a null or empty one makes
    // LoadResourceText supply it. Number 12 with the insert "Disk" prints "message 12: Disk".
    String255 text;
    if (insert != nullptr && !insert->IsEmpty())
        text.Copy(*insert);
    else
        LoadResourceText(number, text);
    std::fprintf(stderr, "message %d: %s\n", static_cast<int>(number), text.CText());
    // True comes back for the yes/no box alone, so the result has to be read against the buttons
    // that were asked for.
    return buttons == MessageBoxYesNo;
}

// The default button of a platform box's type: the first unless the type
// names another of its buttons.
int32_t DefaultButtonOf(uint32_t type) {
    using namespace platform;
    // Each row lists the answers in the order of the box's buttons, because pick uses the number
    // of the default button as an index. Reordering a row changes the answer.
    static constexpr int32_t Ok[] = {IDOK}, OkCancel[] = {IDOK, IDCANCEL},
                             AbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE},
                             YesNoCancel[] = {IDYES, IDNO, IDCANCEL}, YesNo[] = {IDYES, IDNO},
                             RetryCancel[] = {IDRETRY, IDCANCEL};
    // The parameter is a reference to an array, not a pointer, so std::size still knows the length
    // of each row.
    auto pick = [type](const auto& buttons) {
        // The mask keeps the default-button bits and the shift by 8 turns them into an index.
        // MB_YESNOCANCEL with MB_DEFBUTTON2 (0x100) gives 1, and so IDNO.
        size_t index = (type & MB_DEFMASK) >> 8;
        // A default beyond the row falls back to the first button instead of reading past the
        // array: MB_OKCANCEL with MB_DEFBUTTON3 (0x200) gives index 2, the row holds two answers,
        // and IDOK is returned.
        return buttons[index < std::size(buttons) ? index : 0];
    };
    // The type also carries icon and default-button flags, so it has to be masked before it can
    // choose a row.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return pick(OkCancel);
    case MB_ABORTRETRYIGNORE:
        return pick(AbortRetryIgnore);
    case MB_YESNOCANCEL:
        return pick(YesNoCancel);
    case MB_YESNO:
        return pick(YesNo);
    case MB_RETRYCANCEL:
        return pick(RetryCancel);
    // MB_OK lands here, and so does a type without a row of its own, so there is an answer for
    // every value.
    default:
        return pick(Ok);
    }
}

// Drops the owner window and the caption, prints the text and lets DefaultButtonOf choose, so that
// the caller gets the id of a button its box would have had.
int32_t HeadlessPlatformMessageBox(platform::HWND, const char* text, const char*, uint32_t type) {
    // Null must not reach %s, which is undefined for it; a null text prints an empty line.
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    return DefaultButtonOf(type);
}

// No working message is ever shown.
bool NoWorkingMessage(bool, bool, bool, bool, int32_t, const CountedString*) {
    return false;
}
// Has to agree with NoWorkingMessage: as no message is put up, none may be reported as shown.
bool WorkingMessageNotShown() {
    return false;
}
void IgnoreWorkingMessageText(int32_t, const CountedString*) {}
// Hands the caller's result back and ignores the other arguments, so a result carried through many
// progress steps comes out as it went in: 5 stays 5.
int16_t PassProgressResult(int16_t result, int32_t, bool) {
    return result;
}
// Shared by refreshWorkingMessage and closeWorkingMessage, which may be called although no message
// was put up.
void NothingToDo() {}

// Nobody asks to stop.
bool NeverCancelled(bool) {
    return false;
}

void InstallHeadlessUserDialogs() {
    UserDialogTable& dialogs = UserDialogs();
    dialogs.messageBox = HeadlessMessageBox;
    dialogs.platformMessageBox = HeadlessPlatformMessageBox;
    dialogs.showWorkingMessage = NoWorkingMessage;
    dialogs.isWorkingMessageShown = WorkingMessageNotShown;
    dialogs.setWorkingMessageText = IgnoreWorkingMessageText;
    dialogs.setWorkingMessageProgress = PassProgressResult;
    dialogs.refreshWorkingMessage = NothingToDo;
    dialogs.closeWorkingMessage = NothingToDo;
    dialogs.pollForCancel = NeverCancelled;
    dialogs.pollRunning = [] { return false; };
}

// No channel is open without the output subsystem.
void NoChannelPath(int16_t, CountedString& out, bool) {
    // Emptied rather than left alone, so that a path from an earlier use of the caller's string
    // does not remain.
    out.SetLength(0);
}

// The program's state before its record is built: no record, no window, no
// queues; an application error is written to standard error.
void InstallProgramStateStandIns() {
    // This reference and s, f and e below reach into ProgramState() itself; a copy would be filled
    // and thrown away, and the real tables would stay empty.
    ApplicationRecordServices& a = ProgramState().application;
    // The casts here and below give the lambda the pointer type as its return type, where a bare
    // nullptr would give std::nullptr_t.
    a.record = [] { return static_cast<ApplicationRecord*>(nullptr); };
    a.mainWindow = [] { return static_cast<platform::HWND>(nullptr); };
    a.instance = [] { return static_cast<void*>(nullptr); };
    // Asks the platform for the active window at each call instead of keeping an answer; the rest
    // of the struct stays as default construction leaves it.
    a.componentCallWindows = [] {
        ComponentCallWindows windows;
        windows.activeWindow = platform::GetActiveWindow();
        return windows;
    };
    a.embedded = [] { return false; };
    a.setShellOption = [](uint8_t) {};
    a.helpBar = [] { return static_cast<HelpBar*>(nullptr); };
    a.runState = [] { return static_cast<MethodRunState*>(nullptr); };
    // The ApplicationRecord argument is ignored in these services, as the record service above has
    // only null to hand out.
    a.actionQueue = [](ApplicationRecord*) { return static_cast<ActionQueue*>(nullptr); };
    a.methodQueue = [](ApplicationRecord*) { return static_cast<MethodQueue*>(nullptr); };
    a.commandLine = [](ApplicationRecord*) { return ""; };
    a.dropMethodsOfLibrary = [](ApplicationRecord*, Library*) {};
    // The action is neither run nor moved out of the reference, so it stays with the caller, who
    // still owns it.
    a.queueMethod = [](ApplicationRecord*, std::unique_ptr<PendingAction>&) {};
    // Does not touch the pointer: an empty one stays empty, and one that already holds an action
    // keeps it.
    a.makeCommandAction = [](int16_t, std::unique_ptr<PendingAction>&) {};
    a.commandOfAction = [](const PendingAction*) { return static_cast<int16_t>(0); };
    a.deliverSystemEvent = [](int16_t, bool) { return false; };
    a.processQueuedEvent = [](PendingAction&, std::unique_ptr<PendingAction>&) {};
    // Number 7 with the text "No file" prints "application error 7: No file"; with a null or empty
    // text the line ends after the 7.
    a.setErrorCodeAndText = [](int32_t number, const CountedString* text) {
        std::fprintf(stderr, "application error %d", static_cast<int>(number));
        // Length() bounds the print, so it does not depend on a closing zero byte in the counted
        // text.
        if (text != nullptr && !text->IsEmpty())
            std::fprintf(stderr, ": %.*s", static_cast<int>(text->Length()),
                         reinterpret_cast<const char*>(text->Text()));
        std::fputc('\n', stderr);
        return true;
    };
    a.removeLookupTablesOfLibrary = [](Library*) {};
    a.eventCodeValue = [] { return static_cast<int32_t>(0); };
    // The value is dropped, so eventCodeValue goes on answering 0 after a set.
    a.setEventCodeValue = [](int32_t) {};
    // Without the shell no method reads the flag.
    a.setValueChangedFlag = [](bool) {};
    // Without the shell no method prepares a record.
    a.recordPreparedForInsert = [] { return false; };

    ProgramSettingsServices& s = ProgramState().settings;
    // Colour numbers start at 1 and the array at 0, so number 1 reads DefaultCustomColours[0].
    // Zero, a negative number or one above CustomColourCount gives 0 instead of an index outside
    // the array.
    s.customColour = [](int32_t number) {
        return number >= 1 && number <= CustomColourCount ? DefaultCustomColours[number - 1] : 0u;
    };
    s.setCustomColour = [](int32_t, uint32_t) {};
    // Answers false without writing through the pointer, so the caller's byte keeps what it held
    // and only the return value tells that nothing was read.
    s.settingsByte = [](int32_t, uint8_t*) { return false; };
    s.setSettingsByte = [](int32_t, uint8_t) { return false; };
    s.isRegistryStore = [] { return true; };
    s.lineFeedsAfterReturns = [] { return true; };
    // The string is left as it was, unlike the outputs of the file services below, which are
    // emptied.
    s.readSettingText = [](const char*, const char*, std::string&) { return false; };
    s.singleInstance = [](const uint8_t*) { return false; };
    // A pointer leaves the lambda, so the object must be static; a local one would dangle. It is
    // one object for the whole run, and installing again does not reset it.
    s.shellFlags = [] {
        static ShellFlags flags;
        return &flags;
    };

    ProgramFileServices& f = ProgramState().files;
    f.programFolder = [](CountedString& out) { out.SetLength(0); };
    f.versionNumberText = [](CountedString& out) { out.SetLength(0); };
    // Both outputs are set although the answer is false, so neither keeps an old value. The
    // pointer second may itself be null when the caller wants only the name.
    f.commandLineFileName = [](const char*, CountedString& name, void** second) {
        name.SetLength(0);
        if (second != nullptr)
            *second = nullptr;
        return false;
    };
    // Static because its address is returned, and const because all callers share it;
    // wordSeparators keeps a separate set in the same way.
    f.identifierCharacters = [] {
        static const BitSet none;
        return &none;
    };
    f.wordSeparators = [] {
        static const BitSet none;
        return &none;
    };
    f.helpFileExists = [](ApplicationRecord*, int16_t) { return false; };
    f.showHelpContext = [](ApplicationRecord*, uint32_t, int16_t) { return false; };
    f.showHelpKey = [](ApplicationRecord*, int16_t, platform::UINT, const char*) { return false; };
    f.closeHelp = [](ApplicationRecord*, int16_t) {};

    ExternalEntryServices& e = ProgramState().externals;
    // No component host: no entry has a name, no call runs.
    e.entryIdByName = [](const CountedString&, int16_t) -> uint32_t { return 0; };
    // The empty name fits entryIdByName, which finds no entry and answers 0.
    e.entryNameById = [](uint32_t, int16_t, CountedString& out) { out.SetLength(0); };
    e.callsInProgress = [] { return int32_t{0}; };
    e.countCallInProgress = [](int32_t) {};
    e.setTrace = [](bool) {};
    e.releaseLibraries = [] {};
    // No externals folder, no module that could be loaded.
    e.externalFolderPath = [] { return std::string(); };
    // Sets formatFlags as well as answering false, so the output has a defined value even if it is
    // read after the failure.
    e.readModuleFormat = [](const std::string&, int16_t& formatFlags) {
        formatFlags = -1;
        return false;
    };
    // No frame stack: a module call runs without a frame.
    e.pushModuleCallFrame = [](const ItemAddress*) { return true; };
    // The partner of pushModuleCallFrame, which answers true without pushing anything, so there is
    // nothing to take off.
    e.popModuleCallFrame = [] {};
    // Without the component host no routine field is made.
    e.makeRoutineField = [](int16_t, VisualObject*, const int16_t*, const CountedString&,
                            int32_t) -> VisualObject* {
        // The null answer alone would not tell why the field is absent, so the reason goes to
        // standard error first.
        std::fputs("no external routine field without the component host\n", stderr);
        return nullptr;
    };
    // Without the component host an external routine command or function
    // does no work.
    e.runRoutineCommand = [](CommandLine&, const ItemAddress&) -> int16_t { return 0; };
    e.callFunction = [](const ItemAddress&, uint32_t) -> int16_t { return 0; };
    // Writes neither output; whatever the caller put there before the call still stands.
    e.describeCommand = [](uint32_t, uint8_t&, int32_t*) {};
}

// A screen not yet measured.
void InstallScreenValueStandIns() {
    ScreenValueServices& v = ScreenValues();
    // The structures in this table are static so that the returned pointers stay valid for the
    // rest of the run; callers see the values of default construction.
    v.screenMeasures = [] {
        static const ScreenMeasures measures;
        return &measures;
    };
    v.characterSize = [] {
        static const DialogCharacterSize size;
        return &size;
    };
    v.nationalCharacters = [] {
        static const NationalCharacters characters;
        return &characters;
    };
    v.threeDPen = [](int) { return static_cast<platform::HPEN>(nullptr); };
    // White: each of the three colour bytes of the COLORREF is 255.
    v.windowColour = [] { return static_cast<platform::COLORREF>(0xFFFFFF); };
    v.standardBitmap = [] { return static_cast<platform::HBITMAP>(nullptr); };
    v.fileNameAcceptedMessage = [] { return 0u; };
    // Leaves the FontSpec as the caller built it, while screenFontFaces empties its list so that
    // no older faces remain.
    v.defaultFontSpec = [](FontSpec&) {};
    v.screenFontFaces = [](std::vector<ScreenFontFace>& out) { out.clear(); };
    v.documentWindowProcedure = [] { return static_cast<platform::WNDPROC>(nullptr); };
    // The caret services have to agree with each other: no caret is made, so caretShownFor answers
    // false even after createCaretFor, and suspend and resume need not be balanced.
    v.hideCaretIfOwned = [](VisualObject*) {};
    v.showCaretIfOwned = [](VisualObject*) {};
    v.caretShownFor = [](VisualObject*) { return false; };
    v.suspendCaret = [] {};
    v.resumeCaret = [] {};
    v.resumeCaretOfWindow = [](NativeWindow*) {};
    v.releaseCaret = [](VisualObject*) {};
    v.createCaretFor = [](VisualObject*, const Rect&, const Point&, int16_t, int16_t) {};
    v.setCaretPosition = [](VisualObject*, int16_t, int16_t) {};
}

// A loop without a window or a mouse.
void InstallMainLoopValueStandIns() {
    // The values and the hooks are two separate tables. Both are filled here, and the start-up
    // check tests each by itself.
    MainLoopValueServices& m = MainLoopValues();
    m.window = [] { return static_cast<platform::HWND>(nullptr); };
    // A false answer ends a loop that runs while the button is held at its first test. The Point
    // is not written, so the caller's own value stands.
    m.isMouseButtonStillDown = [](Point&, bool) { return false; };
    m.isMouseButtonDown = [](bool) { return false; };
    // Writes nothing, so the caller's Point needs a usable value before the call.
    m.mousePoint = [](Point&) {};
    m.areMouseButtonsSwapped = [] { return false; };
    m.debuggerBreakRequested = [](platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) {
        return false;
    };

    MainLoopHookServices& h = MainLoopHooks();
    h.deleteClosedWindows = [] { return false; };
    h.syncFocusWithActiveWindow = [] { return false; };
    h.closeEventCycle = [] { return false; };
    h.deliverSystemEvent = [](int16_t) {};
    h.updateAllWindows = [] {};
    h.flushAllPendingRedraws = [] {};
    h.isDocumentWindow = [](platform::HWND) { return false; };
    // Null here goes with the false of clickOnCancelButton: there is no target that a click could
    // hit.
    h.frontCancelTarget = [] { return static_cast<VisualObject*>(nullptr); };
    h.clickOnCancelButton = [](VisualObject*, platform::POINT) { return false; };
}

// An empty menu bar without built-in menus.
void InstallProgramMenuStandIns() {
    ProgramMenuServices& menus = ProgramMenus();
    // The find and open services all answer 0, so a menu that was asked to be opened is no more
    // there than one that was looked for.
    menus.find = [](uint16_t, int32_t) { return static_cast<uint16_t>(0); };
    menus.findByClass = [](uint16_t, Library*, int32_t) { return static_cast<uint16_t>(0); };
    menus.openBuiltIn = [](uint16_t, int32_t, int32_t) { return static_cast<uint16_t>(0); };
    menus.openNamed = [](uint16_t, Library*, int32_t) { return static_cast<uint16_t>(0); };
    menus.findBuiltInWithCommand = [](uint16_t, int32_t) { return static_cast<uint16_t>(0); };
    menus.release = [](uint16_t, bool) {};
    menus.placeOnMenuBar = [](uint16_t, int16_t) {};
    menus.barPosition = [](uint16_t) { return static_cast<int16_t>(0); };
    menus.rebuild = [](uint16_t) {};
    // Empties the caller's text; a title given to setTitle is not stored and cannot be read back
    // here.
    menus.lineText = [](uint16_t, int32_t, CountedString& out, bool) { out.SetLength(0); };
    menus.setTitle = [](uint16_t, int32_t, const CountedString&, bool) {};
    // The state is not remembered: isLineChecked and isLineEnabled answer false even after a line
    // was checked or enabled.
    menus.checkLine = [](uint16_t, int32_t, bool) {};
    menus.isLineChecked = [](uint16_t, int32_t) { return false; };
    menus.enableLine = [](uint16_t, int32_t, bool) {};
    menus.isLineEnabled = [](uint16_t, int32_t) { return false; };
    // The result is an empty pointer, meaning that no action came from the menu, so the caller has
    // to test it before use.
    menus.popUp = [](uint16_t, platform::HWND, const platform::RECT&, int32_t, uint32_t) {
        return std::unique_ptr<PendingAction>();
    };
    menus.handleCommand = [](uint16_t, uint32_t) { return std::unique_ptr<PendingAction>(); };
    menus.installedStandardMenus = [] { return std::vector<int16_t>(); };
}

} // namespace

void InstallHeadlessHost() {
    // The answers of absent parts of the core. The data context's stand-ins
    // lie above this layer: a run of the data engine without the
    // application host installs them itself (InstallContextStandIns).
    InstallContainerStandIns();
    InstallRowStandIns();
    InstallHeadlessUserDialogs();
    InstallHeadlessActionServices();
    InstallHeadlessDebuggerServices();
    InstallHeadlessFatalErrorServices();
    OutputChannels().channelPath = NoChannelPath;
    OutputChannels().pageNumber = [] { return int32_t{0}; };
    // Remains 0 after setRecordCount, which drops the number it is given.
    OutputChannels().recordCount = [] { return int32_t{0}; };
    OutputChannels().setRecordCount = [](int32_t) {};
    ReportHost().resetReportSettings = [] {};
    ReportHost().setCurrentClassAndLoadSettings = [](Library*, int32_t) {};
    // The block is not written, so the returned 1 is all that the caller learns.
    ReportMethod().prepareCurrentSearch = [](int16_t, MemoryBlock&) -> int16_t { return 1; };
    ReportMethod().currentList = [](VariableReference&) {};
    // Without the method language no class has methods to list; without the
    // listings the profiler's report is told on standard error as not made.
    ListingHost().methodNumbers = [](Library*, int32_t, std::vector<int16_t>& numbers) {
        // The list is cleared because it may hold the numbers of an earlier class. Together with
        // the 0 it says that the class opened and has no methods.
        numbers.clear();
        return int16_t{0};
    };
    // Fits the empty list of methodNumbers: no method has lines. The listing passed in is not
    // changed.
    ListingHost().methodListing = [](Library*, int32_t, int16_t, MethodListing&) { return false; };
    ListingHost().printProfilerReport = [] {
        std::fputs("The profiler's report cannot be printed without the listings.\n", stderr);
        // The code for a report that was not made; 0 would tell the caller that it was printed.
        return int16_t{1};
    };
    // Without the window objects an older window, report, menu or earlier
    // search class cannot be converted: the library is refused as one that
    // cannot be converted, and stays as it was.
    OldClassConversion().convertClass = [](OldLibraryReader&, int32_t, int32_t, LibraryFile&, int32_t,
                                           std::string&) { return HeadlessUnconvertibleClass; };
    // Gives the same code as convertClass, so both kinds of conversion end in the same refusal.
    OldClassConversion().convertEarlierSearch = [](OldLibraryReader&, int32_t, LibraryFile&, int32_t) {
        return HeadlessUnconvertibleClass;
    };
    OldClassConversion().showShortenedMethods = [](const std::string& shortened) {
        std::fprintf(stderr, "Methods cut to 120 lines: %s\n", shortened.c_str());
    };
    // The text is dropped, and getText answers 1 without writing its block, so text that was put
    // cannot be fetched back in a headless run.
    ClipboardTransfers().putText = [](int32_t, const uint8_t*, int32_t) -> int16_t { return 0; };
    ClipboardTransfers().getText = [](int32_t, MemoryBlock&) -> int16_t { return 1; };
    ClipboardTransfers().canPasteText = [](bool) { return false; };
    ClipboardTransfers().putPicture = [](const uint8_t*, int32_t) -> int16_t { return 0; };
    // No UI component library: no component's format is on the clipboard.
    ClipboardTransfers().pasteComponentObject = [](MemoryBlock&, bool) { return ClipboardNoComponent; };
    ClipboardTransfers().putComponentObject = [](const uint8_t*, int32_t) { return false; };
    // No UI component library draws.
    UiComponentDrawing().drawObject = [](void*, void*, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t,
                                         uint8_t, uint8_t) { return false; };
    // The two size outputs are not written, so they mean nothing after this false answer.
    UiComponentDrawing().naturalSize = [](const uint8_t*, uint32_t, bool, int32_t&, int32_t&) {
        return false;
    };
    UiComponentDrawing().routeCommand = [](int32_t, const uint8_t*, uint32_t) { return false; };
    UiComponentDrawing().offerEvent = [](PendingAction&, const uint8_t*, uint32_t, VisualObject*) {
        return false;
    };
    UiComponentDrawing().passObjectReference = [](bool, const MemoryBlock*, const VariableReference*) {};
    // The bytes are not compared, so even an object held against itself gives false.
    UiComponentDrawing().sameObject = [](const uint8_t*, uint32_t, const uint8_t*, uint32_t) {
        return false;
    };
    UiComponentDrawing().passFocus = [] { return false; };
    UiComponentDrawing().notifyActivation = [](bool) {};
    UiComponentDrawing().paintActiveObject = [](VisualObject*, Rect&) { return false; };
    // This belongs with the clipboard services further up; without it the start-up check would
    // name getPicture as missing.
    ClipboardTransfers().getPicture = [](MemoryBlock&) -> int16_t { return 1; };
    InstallProgramMenuStandIns();
    InstallSystemValueDefaults();
    InstallCursorDefaults();
    InstallKeyboardDefaults();
    InstallTimeDefaults();
    InstallDateDefaults();
    InstallProgramStateStandIns();
    InstallScreenValueStandIns();
    InstallMainLoopValueStandIns();
    InstallSqlValueStandIns();
    InstallPropertyArgumentStandIns();
    InstallComboLineRecorder();
    InstallHeadlessWindowHost();
    InstallHeadlessToolbarServices();
    InstallHeadlessCommandHost();
    InstallHeadlessCommandState();
    InstallHeadlessWindowWaits();
}
