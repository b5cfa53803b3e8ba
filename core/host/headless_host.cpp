#include "core/host/headless_host.h"

#include <cstdio>

#include "core/host/main_loop_values.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/bit_set.h"
#include "core/text/cursor_shape.h"
#include "core/text/keyboard_queries.h"
#include "core/text/system_values.h"
#include "core/text/tick_count.h"
#include "core/values/value_environment.h"

namespace {

// The program's state before its record is built: no record, no window, no
// queues; an application error is written to standard error.
void InstallProgramStateStandIns() {
    ApplicationRecordServices& a = ProgramState().application;
    a.record = [] { return static_cast<ApplicationRecord*>(nullptr); };
    a.mainWindow = [] { return static_cast<platform::HWND>(nullptr); };
    a.instance = [] { return static_cast<void*>(nullptr); };
    a.embedded = [] { return false; };
    a.setShellOption = [](uint8_t) {};
    a.helpBar = [] { return static_cast<HelpBar*>(nullptr); };
    a.runState = [] { return static_cast<MethodRunState*>(nullptr); };
    a.actionQueue = [](ApplicationRecord*) { return static_cast<ActionQueue*>(nullptr); };
    a.methodQueue = [](ApplicationRecord*) { return static_cast<MethodQueue*>(nullptr); };
    a.commandLine = [](ApplicationRecord*) { return ""; };
    a.dropMethodsOfLibrary = [](ApplicationRecord*, Library*) {};
    a.queueMethod = [](ApplicationRecord*, std::unique_ptr<PendingAction>&) {};
    a.makeCommandAction = [](int16_t, std::unique_ptr<PendingAction>&) {};
    a.commandOfAction = [](const PendingAction*) { return static_cast<int16_t>(0); };
    a.runCommandAction = [](int32_t) {};
    a.deliverSystemEvent = [](int16_t, bool) { return false; };
    a.setErrorCodeAndText = [](int32_t number, const CountedString* text) {
        std::fprintf(stderr, "application error %d", static_cast<int>(number));
        if (text != nullptr && !text->IsEmpty())
            std::fprintf(stderr, ": %.*s", static_cast<int>(text->Length()),
                         reinterpret_cast<const char*>(text->Text()));
        std::fputc('\n', stderr);
        return true;
    };
    a.removeLookupTablesOfLibrary = [](Library*) {};

    ProgramSettingsServices& s = ProgramState().settings;
    s.customColour = [](int32_t number) {
        return number >= 1 && number <= CustomColourCount ? DefaultCustomColours[number - 1] : 0u;
    };
    s.setCustomColour = [](int32_t, uint32_t) {};
    s.settingsByte = [](int32_t, uint8_t*) { return false; };
    s.setSettingsByte = [](int32_t, uint8_t) { return false; };
    s.isRegistryStore = [] { return true; };
    s.readSettingText = [](const char*, const char*, std::string&) { return false; };
    s.singleInstance = [](const uint8_t*) { return false; };
    s.shellFlags = [] {
        static ShellFlags flags;
        return &flags;
    };

    ProgramFileServices& f = ProgramState().files;
    f.programFolder = [](CountedString& out) { out.SetLength(0); };
    f.versionNumberText = [](CountedString& out) { out.SetLength(0); };
    f.commandLineFileName = [](const char*, CountedString& name, void** second) {
        name.SetLength(0);
        if (second != nullptr)
            *second = nullptr;
        return false;
    };
    f.identifierCharacters = [] {
        static const BitSet none;
        return &none;
    };
    f.helpFileExists = [](ApplicationRecord*, int16_t) { return false; };
    f.showHelpContext = [](ApplicationRecord*, uint32_t, int16_t) { return false; };
    f.showHelpKey = [](ApplicationRecord*, int16_t, platform::UINT, const char*) { return false; };
    f.closeHelp = [](ApplicationRecord*, int16_t) {};

    ExternalEntryServices& e = ProgramState().externals;
    e.entryCount = [](const ExternalManager*, int16_t) { return 0; };
    e.numberNextEntry = [](ExternalManager*, int16_t, int32_t) {};
}

// A screen not yet measured.
void InstallScreenValueStandIns() {
    ScreenValueServices& v = ScreenValues();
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
    v.windowColour = [] { return static_cast<platform::COLORREF>(0xFFFFFF); };
    v.standardBitmap = [] { return static_cast<platform::HBITMAP>(nullptr); };
    v.fileNameAcceptedMessage = [] { return 0u; };
    v.defaultFontSpec = [](FontSpec&) {};
    v.screenFontFaces = [](std::vector<ScreenFontFace>& out) { out.clear(); };
    v.documentWindowProcedure = [] { return static_cast<platform::WNDPROC>(nullptr); };
    v.hideCaretIfOwned = [](VisualObject*) {};
    v.showCaretIfOwned = [](VisualObject*) {};
    v.suspendCaret = [] {};
    v.resumeCaret = [] {};
    v.resumeCaretOfWindow = [](NativeWindow*) {};
}

// A loop without a window or a mouse.
void InstallMainLoopValueStandIns() {
    MainLoopValueServices& m = MainLoopValues();
    m.window = [] { return static_cast<platform::HWND>(nullptr); };
    m.isMouseButtonStillDown = [](Point&, bool) { return false; };
    m.isMouseButtonDown = [](bool) { return false; };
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
    h.frontCancelTarget = [] { return static_cast<VisualObject*>(nullptr); };
    h.clickOnCancelButton = [](VisualObject*, platform::POINT) { return false; };
}

// An empty menu bar without built-in menus.
void InstallProgramMenuStandIns() {
    ProgramMenuServices& menus = ProgramMenus();
    menus.builtInExists = [](int16_t) { return false; };
    menus.placeOnMenuBar = [](int16_t, int16_t) {};
    menus.removeFromMenuBar = [](int16_t) {};
    menus.isOnMenuBar = [](int16_t) { return false; };
    menus.barPosition = [](int16_t) { return static_cast<int16_t>(0); };
    menus.orderKey = [](int16_t) { return static_cast<int16_t>(0); };
    menus.rebuild = [](int16_t) {};
    menus.lineText = [](int16_t, int32_t, CountedString& out) { out.SetLength(0); };
    menus.setTitle = [](int16_t, int32_t, const CountedString&) {};
    menus.openNamed = [](Library*, int32_t, bool) { return static_cast<int16_t>(0); };
    menus.findByCommand = [](int32_t) { return static_cast<int16_t>(0); };
    menus.installedStandardMenus = [] { return std::vector<int16_t>(); };
}

} // namespace

void InstallHeadlessHost() {
    InstallProgramMenuStandIns();
    InstallSystemValueDefaults();
    InstallCursorDefaults();
    InstallKeyboardDefaults();
    InstallTimeDefaults();
    InstallDateDefaults();
    InstallProgramStateStandIns();
    InstallScreenValueStandIns();
    InstallMainLoopValueStandIns();
}
