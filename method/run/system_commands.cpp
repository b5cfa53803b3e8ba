/*
 * Carries out commands that act on other programs, files and the main window, and reports through
 * the run state's command flag. ExecuteSystemCommands clears the flag and picks the case by
 * command number; a case raises it only when its test or action succeeds, so commands that merely
 * change the window or an option leave it false. Process tests pass each running program's path to
 * MatchProcessName, which expects a name already in upper case.
 */
#include "method/run/system_commands.h"

#include <vector>

#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "data/files/disk_file.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "platform/base/processes.h"
#include "platform/gui/focus.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"

namespace {

// The stored length decides how much is taken, not a closing zero byte.
std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string UpperCased(std::string text) {
    UpperCaseBytes(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

platform::HWND MainWindow() {
    return ProgramState().application.mainWindow();
}

void SetCommandFlag(bool value) {
    RunState().commandFlag = value ? 1 : 0;
}

// The commands without a show state of their own, 59 and 322, take the default.
int32_t ProgramShowCommand(uint16_t command) {
    switch (command) {
    case CommandRunProgramMaximised:
        return platform::SW_SHOWMAXIMIZED;
    case CommandRunProgramMinimised:
        return platform::SW_SHOWMINIMIZED;
    default:
        return platform::SW_SHOWNORMAL;
    }
}

bool IsProcessRunning(const std::string& name) {
    return platform::ForEachProcess(
        [&name](int32_t, const std::string& path) { return MatchProcessName(path, name); });
}

// Command 250.
int16_t FileExists(CommandLine& line, const ItemAddress& address) {
    String255 name;
    GetParameterText(line, address, name, true);
    // Only a missing name is an error. A file that cannot be opened gives 0 with the flag still
    // false.
    if (name.IsEmpty())
        return ErrorFileExistsNoName;
    DiskFile file;
    // An answer of 0 means the file was opened, so it has to be closed again; the test needs only
    // the success of opening it.
    if (file.OpenOnSearchPath(name, true, false) == 0) {
        SetCommandFlag(true);
        file.Close();
    }
    return 0;
}

// Command 299: the option byte, and the check mark of the menu line that
// shows it, in the first placed menu that has that line.
void SetShellOption(CommandLine& line) {
    uint8_t option = line.TestOption(1) ? 1 : 0;
    ProgramState().application.setShellOption(option);
    for (int16_t number : ProgramMenus().installedStandardMenus()) {
        MenuRef menu;
        if (!menu.Find(number))
            continue;
        String255 text;
        menu.GetLineText(MenuLineShellOption, text);
        // An empty line text is taken to mean that this menu does not have the line, and the
        // search goes on.
        bool holdsLine = !text.IsEmpty();
        if (holdsLine)
            menu.CheckLine(MenuLineShellOption, option != 0);
        // The release comes before the break, so the menu that ends the search is released as
        // well.
        menu.Release();
        if (holdsLine)
            break;
    }
}

void ShowMainWindow(int32_t showCommand) {
    if (platform::HWND window = MainWindow())
        platform::ShowWindow(window, showCommand);
}

} // namespace

int16_t ExecuteSystemCommands(CommandLine& line, const ItemAddress& address) {
    // Cleared before the dispatch, because several cases set the flag only on success and would
    // otherwise leave the previous command's answer standing.
    SetCommandFlag(false);
    uint16_t command = line.Command();
    switch (command) {
    case CommandRunProgram:
    case CommandRunProgramNormal:
    case CommandRunProgramMaximised:
    case CommandRunProgramMinimised:
        return RunProgramCommand(line, address, command);
    case CommandFileExists:
        return FileExists(line, address);
    case CommandProgramRunning: {
        String255 text;
        GetParameterText(line, address, text, true);
        // MatchProcessName raises only the path to upper case, so a name left in mixed case would
        // never match.
        text.UpperCase();
        SetCommandFlag(IsProcessRunningPsapi(TextOf(text)));
        return 0;
    }
    case CommandOtherWindowInFront: {
        // When the application is embedded, no comparison is made and the flag stays false.
        if (!ProgramState().application.embedded())
            SetCommandFlag(platform::GetForegroundWindow() != MainWindow());
        return 0;
    }
    case CommandSetMainWindowTitle: {
        String255 text;
        GetParameterText(line, address, text, true);
        if (platform::HWND window = MainWindow())
            platform::SetWindowText(window, text.CText());
        return 0;
    }
    case CommandSetShellOption:
        SetShellOption(line);
        return 0;
    case CommandMaximiseMainWindow:
        ShowMainWindow(platform::SW_SHOWMAXIMIZED);
        return 0;
    case CommandRestoreMainWindow:
        ShowMainWindow(platform::SW_SHOWNORMAL);
        return 0;
    case CommandMinimiseMainWindow:
        ShowMainWindow(platform::SW_SHOWMINIMIZED);
        return 0;
    default:
        // 71 and 293 only clear the flag.
        return 0;
    }
}

int16_t ExecuteStopCommand(CommandLine&, const ItemAddress&) {
    return CommandStop;
}

int16_t RunProgramCommand(CommandLine& line, const ItemAddress& address, uint16_t command) {
    // The pending record edit is dropped before the parameter is read and the program started, and
    // it stays dropped when the start fails.
    RunState().CancelPrepare();
    String255 text;
    GetParameterText(line, address, text, true);
    // WinExec reports failure with values below 32, so 31 leaves the flag false and 32 sets it.
    SetCommandFlag(platform::WinExec(text.CText(), ProgramShowCommand(command)) >= 32);
    return 0;
}

bool IsProcessRunningToolhelp(const std::string& name) {
    return IsProcessRunning(name);
}

bool IsProcessRunningPsapi(const std::string& name) {
    return IsProcessRunning(name);
}

// For C:\Tools\Edit.v2.exe, the names EDIT.V2.EXE and EDIT match, as does the full path in upper
// case, but EDIT.V2 does not.
bool MatchProcessName(const std::string& modulePath, const std::string& name) {
    std::string path = UpperCased(modulePath);
    if (path == name)
        return true;
    size_t folder = path.find_last_of("\\/");
    if (folder != std::string::npos)
        path.erase(0, folder + 1);
    if (path == name)
        return true;
    // Searched only after the folders are cut off, so a dot in a folder name cannot shorten the
    // program's name.
    size_t dot = path.find('.');
    if (dot == std::string::npos)
        return false;
    path.resize(dot);
    return path == name;
}
