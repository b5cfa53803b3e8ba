// The application's data files and the rest of its library state: the
// data files open in the current data context under their aliases, the
// current data file that file classes use by default, the data-file-opened
// flag, the start-up libraries (command action 21), the access level of an
// open library and the design permission derived from it, and the
// application's answer to the window-message actions that no window took.
//
// An open data file is named by its alias (the link's second name): the
// alias given when it was opened, or one made from the file name by the
// name rule of the open libraries. The first data file opened in a
// session (unless it is read-only) becomes the default data file (setting
// 1) of every open library.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"

class ApplicationRecord;
class Library;
class OpenDataFile;

// Results.
constexpr int16_t DataFileAliasInUse = 25205; // an open data file already has the alias
// The library setting that names the library's default data file.
constexpr int16_t SettingDefaultDataFile = 1;
// The extension a library's default data file gets when setting 1 is empty.
constexpr const char* DefaultDataFileExtension = ".JD1";
// Command actions of the main queue that this state runs or queues.
constexpr int16_t CommandOpenStartupLibraries = 21;
constexpr int16_t CommandCloseLibrary = 22;
constexpr int16_t CommandOpenDefaultDataFile = 52;
constexpr int16_t CommandSaveAllLibraries = 61;
constexpr int16_t CommandCycleDesignWindows = 62;
// Window-message actions the application answers.
constexpr int16_t MessageCloseEverything = 32;
constexpr int16_t MessageEndDesign = 34;
constexpr int16_t MessageRebuildFileMenus = 35;
constexpr int16_t MessageFirstDataFileOpened = 36;
constexpr int16_t MessageLastDataFileClosed = 37;
constexpr int16_t MessageRefreshFileMenus = 38;
constexpr int16_t MessageRebuildInstalledFileMenus = 39;
constexpr int16_t MessageEndScreenReport = 40;
constexpr int16_t MessageIdle = 44;
constexpr int16_t MessageCloseAllWindows = 47;
// Window notification sent when the last data file closed.
constexpr int32_t NotifyNoDataFile = 20;
// Menus the library state rebuilds.
constexpr int16_t MenuOfDataFiles = 105;
constexpr int16_t MenuOfRecords = 106;
constexpr int16_t MenuOfDesign = 104;

// The data-file and start-up part of the application's state.
class DataFileStateRecord {
public:
    // Set by the first data file opened in a session, cleared when the last
    // one closes.
    bool DataFileOpened() const { return m_dataFileOpened; }
    void SetDataFileOpened(bool on) { m_dataFileOpened = on; }
    // Set once command action 21 handled the command-line library.
    bool StartupDone() const { return m_startupDone; }
    void SetStartupDone(bool on) { m_startupDone = on; }
    // Set when the library the command line names could not be opened: the
    // program then ends with an exit code that says so.
    bool CommandLineLibraryRefused() const { return m_commandLineLibraryRefused; }
    void SetCommandLineLibraryRefused(bool on) { m_commandLineLibraryRefused = on; }
    // Set by window message 34.
    uint8_t MenuState() const { return m_menuState; }
    void SetMenuState(uint8_t value) { m_menuState = value; }

    // What later parts of the program do for the library state; each is
    // asked only where its part must act, and a part that is not there
    // fails loudly when asked.
    struct Services {
        // The open-file dialog for data files, after the default data file
        // could not be opened: 0 when it opened a file.
        Service<int16_t(ApplicationRecord*)> openDataFileDialog{"DataFileState", "openDataFileDialog"};
        // Ends the screen report output.
        Service<void()> endScreenReport{"DataFileState", "endScreenReport"};
        // Closes the output-file, input-file and serial-port channels and
        // ends the import and export state.
        Service<void()> closeChannels{"DataFileState", "closeChannels"};
        // Closes every window and restores the main data session.
        Service<void()> closeAllWindows{"DataFileState", "closeAllWindows"};
        // The live windows front to back (back to front with backwards),
        // whether one is a visible design window (method or format kind),
        // and bringing one to the front or sending one to the back.
        Service<bool(void*& window, bool backwards)> nextWindow{"DataFileState", "nextWindow"};
        Service<int32_t(void* window)> windowKind{"DataFileState", "windowKind"};
        Service<bool(void* window)> isDesignWindow{"DataFileState", "isDesignWindow"};
        Service<void(void* window)> bringToFront{"DataFileState", "bringToFront"};
        Service<void(void* window)> sendToBack{"DataFileState", "sendToBack"};
        Service<void*()> frontWindow{"DataFileState", "frontWindow"};
    } services;

private:
    bool m_dataFileOpened = false;
    bool m_startupDone = false;
    bool m_commandLineLibraryRefused = false;
    uint8_t m_menuState = 0;
};

// The one data-file state of the process.
DataFileStateRecord& DataFileState();

// Opens (with create, first creates) the data file under the alias (none or
// empty: one made from its file name), makes it current and marks it. With
// closeOthers every open data file is closed first, otherwise an open link
// to the same file. 0 and the link, 25205 for an alias in use, or 101 with
// the file message of the error that stopped the open.
int16_t OpenDataFileCommand(ApplicationRecord* application, OpenDataFile*& out, const CountedString& name,
                            const CountedString* folder, bool create, bool closeOthers,
                            const CountedString* alias);
// Closes one data file, or with null every open one. Closing the current
// one makes the first other one current and rebinds every file class to it;
// closing the last one clears the data-file-opened flag.
void CloseDataFile(ApplicationRecord* application, OpenDataFile* link);

namespace OpenDataFiles {

// Makes the data file (or none) current when it is not yet; every file
// class of every open library whose default data file was the old current
// one (with rebindAll every file class) is rebound to it.
void MakeCurrent(ApplicationRecord* application, OpenDataFile* link, bool rebindAll);
// The open data file whose alias equals the name ignoring letter case.
OpenDataFile* FindByName(ApplicationRecord* application, const CountedString& name);
// Steps through the open data files of the current data context: null
// starts; false (and null) after the last.
bool Next(ApplicationRecord* application, OpenDataFile*& link);

} // namespace OpenDataFiles

// The alias a data file of the file name gets while the aliases of the open
// data files are taken (the name rule of the open libraries).
void MakeUniqueDataFileAlias(const CountedString& fileName, CountedString& out);
// The path of a library's default data file when setting 1 is empty: the
// library's file name with the extension of its last part replaced by
// ".JD1" (a full stop in a folder name stays).
void DefaultDataFilePath(const CountedString& libraryFileName, CountedString& out);

// Command action 52: opens the library's (none: the current library's)
// default data file, closing the others; falls back to the open-file
// dialog, and when that opens nothing every queued action and method is
// discarded. 1 when the library is not open.
int16_t OpenDefaultDataFile(ApplicationRecord* application, Library* library);
// Command action 21: opens the next pending library-open request, or the
// library named on the command line, and runs its start-up item (not while
// Alt is held down).
void OpenStartupLibraries(ApplicationRecord* application);
// Command action 61: saves the changed items of every open library.
void SaveAllLibraries();
// Command action 62: brings the next visible design window to the front.
void CycleDesignWindows(bool backwards);

// The access window's answers for a library.
void ClearLibraryAccessLevel(ApplicationRecord* application, Library* library);
void SetLibraryAccessLevel(ApplicationRecord* application, Library* library, int16_t level);

// The application's handling of a window-message action that no window
// took; result is the action's result slot (set: taken).
void HandleApplicationMessage(int32_t message, bool& result);
