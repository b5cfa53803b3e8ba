// The least bodies of the services start-up, shutdown and the main window
// call (see the header): each does what a run with nothing open does.
#include "shell/app/startup_services.h"

#include "method/run/run_state.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/host/system_sources.h"
#include "core/text/system_values.h"
#include "data/context/data_facade.h"
#include "externals/host/ui_component_registry.h"
#include "library/manage/colours.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/debugger.h"
#include "method/run/handler_list.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/settings_store.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/printer/printer_device.h"
#include "windows/toolbar_host.h"

namespace {

std::vector<std::string>& AskedToOpen() {
    static std::vector<std::string> names;
    return names;
}

int32_t windowLayoutWidth = 0;

// The main loop's window for the length of a call, the one before it
// coming back also when a fatal error unwinds.
class MainLoopWindowGuard {
public:
    explicit MainLoopWindowGuard(platform::HWND window) : m_before(MainLoopWindow()) {
        SetMainLoopWindow(window);
    }
    ~MainLoopWindowGuard() { SetMainLoopWindow(m_before); }
    MainLoopWindowGuard(const MainLoopWindowGuard&) = delete;
    MainLoopWindowGuard& operator=(const MainLoopWindowGuard&) = delete;

private:
    platform::HWND m_before;
};

} // namespace

int16_t CloseLibrary(Library* library, bool quiet) {
    ::CloseLibrary(Application(), library, quiet);
    return 0;
}

int16_t OpenLibrary(const char* fileName, bool) {
    std::string name = fileName != nullptr ? fileName : "";
    AskedToOpen().push_back(name);
    String255 text(name.c_str());
    return RequestOpenLibrary(Application(), text, 0, 0, 0, 0, 0);
}

const std::vector<std::string>& LibrariesAskedToOpen() {
    return AskedToOpen();
}

void RunLibraryStartupItem() {
    // A request still waiting runs its start-up item when it is taken up.
    OpenLibraryState& state = LibraryState();
    if (!state.PendingTakenUp()) {
        if (!state.Pending().empty()) {
            state.Pending().back().install = 1;
            state.Pending().back().run = 1;
        }
        return;
    }
    if (state.m_lastRequested != nullptr)
        RunStartupItem(Application(), state.m_lastRequested, true, true);
}

bool CloseLibraryNamed(const char* fileName) {
    if (fileName == nullptr)
        return false;
    String255 wanted(fileName);
    wanted.UpperCase();
    Library* library = nullptr;
    while (OpenLibraries::Next(library)) {
        for (bool fullPath : {true, false}) {
            String255 name;
            library->GetFileName(name, fullPath);
            name.UpperCase();
            if (name.Length() != 0 && name.Compare(wanted) == 0) {
                ::CloseLibrary(Application(), library, true);
                return true;
            }
        }
    }
    return false;
}

std::vector<int16_t> InstalledStandardMenus() {
    return ProgramMenus().installedStandardMenus();
}

std::vector<int16_t> PlacedMenuClassKeys() {
    std::vector<int16_t> keys;
    InstalledMenuTable& table = InstalledMenus();
    for (uint16_t i : table.BarMenus())
        if (table.Instance(i)->menuNumber == MenuClassMenuNumber)
            keys.push_back(table.Instance(i)->barPosition);
    return keys;
}

void RemoveMenuClassInstances() {
    InstalledMenus().TakeOffBar(true);
}

int32_t StandardMenuRebuilds() {
    return InstalledMenus().Rebuilds();
}

void RemoveStandardMenus() {
    InstalledMenus().TakeOffBar(false);
}

int16_t CreateGlobalWindowObjects(platform::HWND mainWindow) {
    // The toolbar host's windows are children of the main window, which the
    // main loop takes only when the start-up is over.
    MainLoopWindowGuard window(mainWindow);
    CreateToolbarGlobals();
    return 0;
}

void DeleteIconStore() {}

void DestroyToolbarHost() {
    DestroyToolbarGlobals();
}

void SetWindowLayoutWidth(int32_t width) {
    windowLayoutWidth = width;
}

int32_t WindowLayoutWidth() {
    return windowLayoutWidth;
}

void ReleaseMenuGlobals() {
    RemoveStandardMenus();
}

void DeleteDesignSurfaceGlobal() {}

bool DebuggerBreakRequested(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                            platform::LPARAM lParam) {
    if (!DebuggerActive())
        return false;
    platform::MSG taken{};
    taken.hwnd = window;
    taken.message = message;
    taken.wParam = wParam;
    taken.lParam = lParam;
    return IsUserBreakMessage(taken, true) != 0;
}

bool DebuggerTakesMessage(const platform::MSG& message) {
    int32_t answer = IsUserBreakMessage(message, true);
    return DebuggerShowStoppedLine(answer != 0, answer);
}

void NoteDebuggerWindow(const platform::MSG& message) {
    RememberBreakBeforeDebugWait(IsUserBreakMessage(message, true));
}

void ProcessQueuedEvent(int16_t code, bool& handled) {
    RunState().ProcessQueuedEvent(code, handled);
}

void ReleaseRunState() {
    RunState().Release();
}

void ReleaseHandlerList() {
    GlobalErrorHandlerList().Remove(static_cast<const Library*>(nullptr));
}

int16_t RunCycleState() {
    return RunState().StateByte();
}

void SetUpPrinterDevice() {
    // Banding is allowed unless the print-job setting says otherwise.
    ThePrinterDevice().SetBandingAllowed(!ReadGeneralSettings(TextPrintJobOption));
    ThePrinterDevice().SetSetupDialog(RunPrintSetupDialog);
    // The shell answers the printer's name (system value 101) while the
    // device is set up; the core answers the other system values.
    SystemSources().values.printerName = PrinterNameForSystemValue;
}

void ReleasePrinterDevice() {
    // The shell's answer goes with the device (another one stays).
    if (SystemSources().values.printerName.Installation() == PrinterNameForSystemValue)
        SystemSources().values.printerName = SystemValueDefaults::PrinterName;
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().SetSetupDialog(nullptr);
}

void CreateExternalStartupObjects() {}

void CreateUiComponentRegistry() {
    CreateProgramUiComponentRegistry();
}

void DeleteUiComponentRegistry() {
    DeleteProgramUiComponentRegistry();
}

void FillLibraryColourMap(uint32_t* colours, int count) {
    for (int i = 0; i < count; ++i)
        colours[i] = ProgramPaletteColour(i);
}

void ReleaseExternalStartupObjects() {}

uint8_t IgnoreFileErrors = 0;

void FreeDataManagementGlobals() {
    ReleaseDataGlobals();
}
