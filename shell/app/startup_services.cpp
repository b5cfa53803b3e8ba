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
#include "library/manage/colours.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/debugger.h"
#include "shell/app/application_record.h"
#include "method/run/handler_list.h"
#include "shell/app/main_loop.h"
#include "shell/app/settings_store.h"
#include "shell/printer/printer_device.h"

namespace {

std::vector<std::string>& AskedToOpen() {
    static std::vector<std::string> names;
    return names;
}

struct PlacedMenu {
    int16_t number;
    int16_t orderKey;
};

std::vector<PlacedMenu>& BarMenus() {
    static std::vector<PlacedMenu> menus;
    return menus;
}

int32_t menuRebuilds = 0;
int32_t windowLayoutWidth = 0;

// The standard menus that exist as built-in menus.
constexpr int16_t FirstStandardMenu = 101, LastStandardMenu = 116;

// A menu-class instance: its number (from FirstClassMenuNumber on), its
// class and the title text set for its title line.
struct ClassMenu {
    int16_t number;
    Library* library;
    int32_t classItem;
    std::string title;
};
constexpr int16_t FirstClassMenuNumber = 1000;

std::vector<ClassMenu>& ClassMenus() {
    static std::vector<ClassMenu> menus;
    return menus;
}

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

namespace {

// The operations of ProgramMenus() on the stand-in menus.

void RemoveMenuFromBar(int16_t menuNumber) {
    std::vector<PlacedMenu>& menus = BarMenus();
    menus.erase(std::remove_if(menus.begin(), menus.end(),
                               [menuNumber](const PlacedMenu& m) { return m.number == menuNumber; }),
                menus.end());
}

bool BuiltInMenuExists(int16_t menuNumber) {
    return menuNumber >= FirstStandardMenu && menuNumber <= LastStandardMenu;
}

void PlaceMenuOnBar(int16_t menuNumber, int16_t orderKey) {
    RemoveMenuFromBar(menuNumber);
    if (orderKey == 0 || menuNumber == 0)
        return;
    std::vector<PlacedMenu>& menus = BarMenus();
    auto at = std::find_if(menus.begin(), menus.end(),
                           [orderKey](const PlacedMenu& m) { return m.orderKey > orderKey; });
    menus.insert(at, PlacedMenu{menuNumber, orderKey});
}

bool IsMenuOnBar(int16_t menuNumber) {
    for (const PlacedMenu& m : BarMenus())
        if (m.number == menuNumber)
            return true;
    return false;
}

int16_t MenuBarPosition(int16_t menuNumber) {
    const std::vector<PlacedMenu>& menus = BarMenus();
    for (size_t i = 0; i < menus.size(); ++i)
        if (menus[i].number == menuNumber)
            return static_cast<int16_t>(i + 1);
    return 0;
}

void MenuLineText(int16_t, int32_t, CountedString& out) {
    // The standard menus have no lines of their own yet.
    out.SetLength(0);
}

void RebuildMenu(int16_t) {
    ++menuRebuilds;
}

int16_t OpenClassMenu(Library* library, int32_t classItem, bool create) {
    std::vector<ClassMenu>& menus = ClassMenus();
    for (const ClassMenu& m : menus)
        if (m.library == library && m.classItem == classItem)
            return m.number;
    if (!create || (library == nullptr && classItem == 0))
        return 0;
    int16_t number = FirstClassMenuNumber;
    for (const ClassMenu& m : menus)
        number = std::max<int16_t>(number, static_cast<int16_t>(m.number + 1));
    menus.push_back(ClassMenu{number, library, classItem, std::string()});
    return number;
}

int16_t MenuWithCommand(int32_t) {
    return 0;
}

void SetMenuTitle(int16_t menuNumber, int32_t, const CountedString& text) {
    for (ClassMenu& m : ClassMenus())
        if (m.number == menuNumber)
            m.title.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
}

int16_t MenuOrderKey(int16_t menuNumber) {
    for (const PlacedMenu& m : BarMenus())
        if (m.number == menuNumber)
            return m.orderKey;
    return 0;
}

} // namespace

void InstallProgramMenus() {
    ProgramMenuServices& menus = ProgramMenus();
    menus.builtInExists = BuiltInMenuExists;
    menus.placeOnMenuBar = PlaceMenuOnBar;
    menus.removeFromMenuBar = RemoveMenuFromBar;
    menus.isOnMenuBar = IsMenuOnBar;
    menus.barPosition = MenuBarPosition;
    menus.orderKey = MenuOrderKey;
    menus.rebuild = RebuildMenu;
    menus.lineText = MenuLineText;
    menus.setTitle = SetMenuTitle;
    menus.openNamed = OpenClassMenu;
    menus.findByCommand = MenuWithCommand;
    menus.installedStandardMenus = InstalledStandardMenus;
}

std::vector<int16_t> InstalledStandardMenus() {
    std::vector<int16_t> numbers;
    for (const PlacedMenu& m : BarMenus())
        if (m.number < FirstClassMenuNumber)
            numbers.push_back(m.number);
    return numbers;
}

std::vector<int16_t> PlacedMenuClassKeys() {
    std::vector<int16_t> keys;
    for (const PlacedMenu& m : BarMenus())
        if (m.number >= FirstClassMenuNumber)
            keys.push_back(m.orderKey);
    return keys;
}

void RemoveMenuClassInstances() {
    std::vector<PlacedMenu>& bar = BarMenus();
    bar.erase(std::remove_if(bar.begin(), bar.end(),
                             [](const PlacedMenu& m) { return m.number >= FirstClassMenuNumber; }),
              bar.end());
    ClassMenus().clear();
}

int32_t StandardMenuRebuilds() {
    return menuRebuilds;
}

void RemoveStandardMenus() {
    BarMenus().clear();
}

int16_t CreateGlobalWindowObjects(platform::HWND) {
    return 0;
}

void DeleteIconStore() {}

void DestroyToolbarHost() {}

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

bool DebuggerTakesMessage(const platform::MSG&) {
    return false;
}

void NoteDebuggerWindow(platform::HWND) {}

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

void CheckDestinationMenuItem(int16_t) {}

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

void CreateUiComponentRegistry() {}

void DeleteUiComponentRegistry() {}

void FillLibraryColourMap(uint32_t* colours, int count) {
    for (int i = 0; i < count; ++i)
        colours[i] = ProgramPaletteColour(i);
}

void ReleaseExternalStartupObjects() {}

uint8_t IgnoreFileErrors = 0;

void FreeDataManagementGlobals() {
    ReleaseDataGlobals();
}
