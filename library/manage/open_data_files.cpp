/*
 * Opens, closes and steps through the data files of the running application, and runs start-up,
 * access levels and the window messages left to the application. OpenDataFileCommand and
 * CloseDataFile both go through MakeCurrent, which rebinds the file classes of the open libraries
 * before a closed link is given up. The flags in DataFileState tie the parts together: one marks
 * that a data file has been opened, another that start-up is over. Work that must wait is put at
 * the front of the application's method or action queue, and either queue may be null.
 */
#include "library/manage/open_data_files.h"
#include "library/manage/run_time_access.h"

#include <string>
#include <vector>

#include "core/host/action_services.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "library/manage/library_refusal.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/virtual_keys.h"

namespace {

ActionQueue* MethodQueueOf(ApplicationRecord* application) {
    return RunTimeAccess().runState.applicationMethodQueue(application);
}

ActionQueue* ActionQueueOf(ApplicationRecord* application) {
    return ProgramState().application.actionQueue(application);
}

// A window-message action of the application, run at once.
void RunApplicationMessage(int32_t message) {
    ActionServices().runSystemEvent(message);
}

// The high bit of the key state means that the key is down now; the low bit only tells the toggle
// state, so it is masked off.
bool AltKeyDown() {
    return (platform::GetKeyState(platform::VK_MENU) & 0x8000) != 0;
}

// The file message of an open or create error: the error's text with the
// file name in place of its "$" (or after it), as an explained error.
int16_t ExplainDataFileError(int16_t code, const CountedString& name) {
    String255 text;
    LoadResourceText(code, text);
    // Positions count from 1, so a result above 0 means that the text has a "$". "Cannot open $"
    // with the name SALES becomes "Cannot open SALES"; without the "$" the name follows after a
    // space, and an empty text becomes the name alone.
    if (FindChar('$', text) > 0) {
        text.SubstituteDollar(name);
    } else {
        if (!text.IsEmpty())
            text.AppendChar(' ');
        text.Append(name);
    }
    SetSharedErrorText(text, code);
    return ErrorExplained;
}

// Whether the application's current-record reference names the data file.
bool CurrentRecordNames(const OpenDataFile* link) {
    // A group of 0 means that the reference names no record, so its data file is not looked at
    // then.
    const VariableReference& record = *RunTimeAccess().runState.currentRecord();
    return record.m_group != 0 && record.m_dataFile == link;
}

// Rebuilds an installed menu, or takes it off the menu bar.
void RebuildOrRemoveMenu(int16_t number, bool rebuild) {
    // A menu that is not found is left alone, so callers need not know which menus are installed.
    // Once found, it is released on both paths.
    MenuRef menu;
    if (!menu.Find(number))
        return;
    if (rebuild)
        menu.Rebuild();
    else
        menu.PlaceOnMenuBar(0);
    menu.Release();
}

void RebuildMenuIfInstalled(int16_t number) {
    RebuildOrRemoveMenu(number, true);
}

// Removes from the method queue every execution context of the library's
// methods that has not started.
void RemoveWaitingContextsOf(ActionQueue* queue, Library* library) {
    if (queue == nullptr)
        return;
    // The contexts are collected first and unlinked afterwards, because unlinking an action during
    // the walk would disturb the Next() step that leads on from it.
    std::vector<PendingAction*> waiting;
    for (PendingAction* action = queue->Front(); action != nullptr; action = action->Next()) {
        Library* owner = nullptr;
        int32_t classItem = 0, line = 0;
        if (RunTimeAccess().contexts.identify(action, owner, classItem, line) && owner == library &&
            line == 0)
            waiting.push_back(action);
    }
    for (PendingAction* action : waiting)
        queue->Unlink(action);
}

} // namespace

// The record is built at the first call and lives until the program ends, so references to it may
// be kept.
DataFileStateRecord& DataFileState() {
    static DataFileStateRecord state;
    return state;
}

// ---- Names ----

void MakeUniqueDataFileAlias(const CountedString& fileName, CountedString& out) {
    // The test passed here tells the name rule which names are taken. It goes through FindByName,
    // so an alias that differs only in letter case counts as taken too.
    MakeUniqueName(fileName, out, [](const CountedString& name) {
        return OpenDataFiles::FindByName(ProgramState().application.record(), name) != nullptr;
    });
}

void DefaultDataFilePath(const CountedString& libraryFileName, CountedString& out) {
    out.Copy(libraryFileName);
    // Only the last part of the path carries the extension.
    int32_t start = 1;
    // Searches backwards for the last separator of either kind. For "/data.v2/Sales.lib" it is at
    // position 9, so start is 10, and the full stop in the folder name is never reached. The one
    // at 15 then cuts the path to 14 characters, which gives "/data.v2/Sales.JD1". Without a
    // separator start stays 1.
    for (int32_t position = out.Length(); position >= 1; --position)
        if (out.At(position) == '/' || out.At(position) == '\\') {
            start = position + 1;
            break;
        }
    for (int32_t position = start; position <= out.Length(); ++position)
        if (out.At(position) == '.') {
            out.SetLength(position - 1);
            break;
        }
    out.Append(String255(DefaultDataFileExtension));
}

// ---- Opening and closing ----

int16_t OpenDataFileCommand(ApplicationRecord* application, OpenDataFile*& out, const CountedString& name,
                            const CountedString* folder, bool create, bool closeOthers,
                            const CountedString* alias) {
    // Cleared before anything can fail, so the caller finds null after every error return.
    out = nullptr;
    if (closeOthers) {
        CloseDataFile(application, nullptr);
    } else {
        OpenDataFile* same = nullptr;
        while (OpenDataFiles::Next(application, same))
            if (same->HasPath(name, folder)) {
                // The search must stop here: the link has just been closed and cannot be used to
                // step to the next one.
                CloseDataFile(application, same);
                break;
            }
    }
    // The alias is checked after the closing above, so a file can be opened again under the alias
    // it just had. Files closed by then stay closed even when this check or the open fails.
    bool aliasGiven = alias != nullptr && !alias->IsEmpty();
    if (aliasGiven && OpenDataFiles::FindByName(application, *alias) != nullptr)
        return DataFileAliasInUse;

    int16_t error = 0;
    if (create)
        error = CreateDataFile(name, folder, 0, false, false, nullptr);
    // A failed create skips the open, and its error is the one explained below.
    OpenDataFile* link = nullptr;
    if (error == 0)
        error = OpenDataFileByName(link, name, folder, true, false, false, nullptr);
    if (error != 0) {
        String255 shown;
        if (folder != nullptr)
            shown.Copy(*folder);
        shown.Append(name);
        return ExplainDataFileError(error, shown);
    }

    link->SetListed(true);
    String255 second;
    // A given alias is kept as it was passed; one made from the file name is in upper case.
    if (aliasGiven) {
        second.Copy(*alias);
    } else {
        String255 fileName(link->File()->GetSegmentPath(1, false).c_str());
        fileName.UpperCase();
        MakeUniqueDataFileAlias(fileName, second);
    }
    link->SetSecondName(second);
    OpenDataFiles::MakeCurrent(application, link, false);

    DataFileStateRecord& state = DataFileState();
    // The flag is set even when the first file is read-only, so a second file opened later does
    // not become the libraries' default. Only closing the last file lets the next one count as the
    // first again.
    if (!state.DataFileOpened()) {
        if (!link->File()->IsDataFileReadOnly()) {
            String255 path(link->File()->GetSegmentPath(1, true).c_str());
            path.UpperCase();
            FullValueCell setting;
            setting.SetData(TypeCharacter, path.Text(), path.Length(), 0);
            Library* library = nullptr;
            while (OpenLibraries::Next(library))
                library->SetSetting(SettingDefaultDataFile, setting, true);
        }
        state.SetDataFileOpened(true);
        RunApplicationMessage(MessageFirstDataFileOpened);
    }
    RefreshClassBrowsers(ClassBrowserDataFiles, nullptr, 0);
    out = link;
    return 0;
}

void CloseDataFile(ApplicationRecord* application, OpenDataFile* link) {
    if (link == nullptr) {
        // The links are copied before the first close, since each close changes the list being
        // stepped through. With A current and B open, closing A makes B current; closing B then
        // leaves none, which sends message 37 and clears the flag.
        std::vector<OpenDataFile*> links;
        OpenDataFile* open = nullptr;
        while (OpenDataFiles::Next(application, open))
            links.push_back(open);
        for (OpenDataFile* each : links)
            CloseDataFile(application, each);
        return;
    }
    // Must come before MakeCurrent, which gives a record reference without a data file the new
    // current one. It also keeps the reference from pointing to a link that is about to be closed.
    if (CurrentRecordNames(link))
        RunTimeAccess().runState.currentRecord()->m_dataFile = nullptr;
    if (link == GetCurrentDataFile()) {
        OpenDataFile* other = nullptr;
        OpenDataFile* candidate = nullptr;
        while (OpenDataFiles::Next(application, candidate))
            if (candidate != link) {
                other = candidate;
                break;
            }
        // Done while the link is still open, because MakeCurrent hands the old current file to the
        // rebinding of every library. When no other file is found, null is made current.
        OpenDataFiles::MakeCurrent(application, other, true);
        if (other == nullptr) {
            RunApplicationMessage(MessageLastDataFileClosed);
            DataFileState().SetDataFileOpened(false);
        }
    }
    // The last use of the link: everything above still needs it, and the class browsers are
    // refreshed only once it is gone.
    CloseDataFileLink(link);
    RefreshClassBrowsers(ClassBrowserDataFiles, nullptr, 0);
}

// ---- Finding and stepping ----

namespace OpenDataFiles {

void MakeCurrent(ApplicationRecord*, OpenDataFile* link, bool rebindAll) {
    OpenDataFile* old = GetCurrentDataFile();
    // Null passes this test on purpose: it is how the last close leaves no file current. A link
    // that is already current or no longer open changes nothing.
    if (link != nullptr && (link == old || !IsOpenDataFile(link)))
        return;
    SetCurrentDataFile(link);
    Library* library = nullptr;
    while (OpenLibraries::Next(library))
        ReplaceDefaultDataFile(library, old, link, false, false, 0, rebindAll);
    RefreshClassBrowsers(ClassBrowserDataFiles, nullptr, 0);
    // Only a reference that has a group but lost its data file is filled in; one that names
    // another open file keeps it.
    VariableReference& record = *RunTimeAccess().runState.currentRecord();
    if (record.m_group != 0 && record.m_dataFile == nullptr)
        record.m_dataFile = link;
}

OpenDataFile* FindByName(ApplicationRecord* application, const CountedString& name) {
    OpenDataFile* link = nullptr;
    while (Next(application, link)) {
        const CountedString& alias = link->m_secondName;
        // The lengths are compared first, so the byte comparison never reads past the shorter text
        // and a mere prefix does not match.
        if (alias.Length() == name.Length() &&
            CompareBytesNoCase(alias.Text(), name.Text(), name.Length()) == 0)
            return link;
    }
    return nullptr;
}

// The link is both the starting point and the result, so it must still be open when the next step
// is taken.
bool Next(ApplicationRecord*, OpenDataFile*& link) {
    link = NextOpenDataFile(link, true);
    return link != nullptr;
}

} // namespace OpenDataFiles

// ---- Command actions ----

int16_t OpenDefaultDataFile(ApplicationRecord* application, Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    if (!OpenLibraries::Contains(library))
        return 1;
    String255 path;
    FullValueCell setting;
    library->GetSetting(SettingDefaultDataFile, setting);
    // A setting of another type is treated like an empty one, and the path is then derived from
    // the library's file name.
    if (!setting.IsEmpty() && setting.Type() == TypeCharacter) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        setting.GetText(bytes, length, false);
        path.SetBytes(bytes, length);
    }
    if (path.IsEmpty()) {
        String255 fileName;
        library->GetFileName(fileName, true);
        DefaultDataFilePath(fileName, path);
    }
    OpenDataFile* link = nullptr;
    // Called with closeOthers, so the data files open before are closed even when this open fails
    // and the dialog takes over.
    int16_t error = OpenDataFileCommand(application, link, path, nullptr, false, true, nullptr);
    if (error == 0)
        return 0;
    // The dialog is modal: nothing queued runs while it is up.
    int16_t chosen = DataFileState().services.openDataFileDialog(application);
    if (chosen != 0) {
        if (ActionQueue* actions = ActionQueueOf(application))
            actions->DeleteAll();
        if (ActionQueue* methods = MethodQueueOf(application))
            methods->DeleteAll();
    }
    return chosen;
}

void OpenStartupLibraries(ApplicationRecord* application) {
    OpenLibraryState& libraries = LibraryState();
    // Read once before any library is opened, so letting go of the key during a slow open does not
    // change whether the start-up item runs.
    bool alt = AltKeyDown();
    libraries.SetPendingTakenUp(true);
    if (!libraries.Pending().empty()) {
        // Copied, because the next line destroys the list's own entry. It is removed before the
        // open, so a request that fails is not tried again.
        PendingLibraryOpen request = libraries.Pending().front();
        libraries.Pending().erase(libraries.Pending().begin());
        RunTimeAccess().runState.setDebuggerPause(0, 0);
        String255 fileName(request.fileName.c_str());
        Library* library = nullptr;
        OpenLibrary(application, library, fileName, nullptr, false, request.closeOthers != 0,
                    request.stayOpen != 0, nullptr, nullptr, false, false);
        // Each run takes one request and queues the command again, also after a failed open. With
        // two requests pending, the first two runs open them, and the third finds the list empty
        // and goes on to the command line.
        if (ActionQueue* methods = MethodQueueOf(application))
            methods->PushFront(MakeCommandAction(CommandOpenStartupLibraries));
        if (library != nullptr)
            RunStartupItem(application, library, request.install != 0 && !alt, request.run != 0 && !alt);
        return;
    }
    String255 name;
    void* second = nullptr;
    const char* commandLine = ProgramState().application.commandLine(application);
    if (!DataFileState().StartupDone() &&
        ProgramState().files.commandLineFileName(commandLine, name, &second)) {
        Library* library = nullptr;
        int16_t error = OpenLibrary(application, library, name, nullptr, false, false, false, nullptr,
                                    nullptr, false, false);
        if (library != nullptr) {
            RunStartupItem(application, library, !alt, !alt);
        } else {
            DataFileState().SetCommandLineLibraryRefused(true);
            TellLibraryRefused(error, name, nullptr);
        }
    }
    // Set also when no file was named or the library was refused, so the command line is handled
    // once and the idle message stops queuing this command.
    DataFileState().SetStartupDone(true);
}

void SaveAllLibraries() {
    SetCursorShape(CursorCode::Wait);
    Library* library = nullptr;
    while (OpenLibraries::Next(library))
        library->SaveChangedItems();
}

void CycleDesignWindows(bool backwards) {
    DataFileStateRecord::Services& services = DataFileState().services;
    void* front = services.frontWindow();
    if (front == nullptr)
        return;
    int32_t frontKind = services.windowKind(front);
    void* window = front;
    while (services.nextWindow(window, backwards)) {
        if (window == front)
            return;
        // Windows of the front window's own kind are passed over, so the command moves between
        // kinds of design window, not between two of the same kind.
        if (services.windowKind(window) == frontKind || !services.isDesignWindow(window))
            continue;
        services.bringToFront(window);
        // Going forwards, the old front window goes to the back. From A, B, C, with A and B design
        // windows of different kinds and C none, the order becomes B, C, A, and the next call
        // brings A forward again.
        if (!backwards && services.isDesignWindow(front))
            services.sendToBack(front);
        return;
    }
}

// ---- Access levels ----

namespace {

void DeriveDesignAllowed(ApplicationRecord*, Library* library) {
    OpenLibraryState& state = LibraryState();
    Library* current = state.Current();
    // The permission follows the current library, even when another one was changed. It needs a
    // level of 0 or more and bit 0 of the word clear: word 0 or 2 allows design, 1 or 3 forbids
    // it. Without an open current library the flag stays as it is.
    if (state.LibraryOpened() && current != nullptr)
        state.SetDesignAllowed(current->m_accessLevel >= 0 && (current->m_designPermission & 1) == 0);
    if (library == current)
        RunApplicationMessage(MessageRefreshFileMenus);
    else
        RebuildOrRemoveMenu(MenuOfDesign, state.DesignAllowed());
}

} // namespace

void ClearLibraryAccessLevel(ApplicationRecord* application, Library* library) {
    if (ActionQueue* methods = MethodQueueOf(application))
        methods->PushFront(std::make_unique<WaitAction>(WaitForNewWindows));
    LibraryState().SetDesignAllowed(false);
    if (OpenLibraries::Contains(library)) {
        // Either value alone forbids design in DeriveDesignAllowed: the level is below 0, and -1
        // has bit 0 set.
        library->m_accessLevel = -1;
        library->m_designPermission = -1;
    }
    RebuildMenuIfInstalled(MenuOfDesign);
}

void SetLibraryAccessLevel(ApplicationRecord* application, Library* library, int16_t level) {
    if (!OpenLibraries::Contains(library))
        return;
    if (level < 0) {
        // A negative level closes the library instead of being stored. Its methods that have not
        // started are taken out first, so none of them is left waiting for a library that is going
        // away; those already begun stay queued.
        RemoveWaitingContextsOf(MethodQueueOf(application), library);
        if (ActionQueue* actions = ActionQueueOf(application))
            actions->PushFront(MakeCommandAction(CommandCloseLibrary));
        RunTimeAccess().runState.setCommandFlag(false);
    } else {
        library->m_accessLevel = level;
        // Level 0 looks nothing up and keeps the word 0, so it leaves design allowed.
        int16_t word = 0;
        if (level > 0)
            library->GetSettingsWord(level, word);
        library->m_designPermission = word;
        RunTimeAccess().runState.setCommandFlag(true);
    }
    DeriveDesignAllowed(application, library);
}

// ---- Window-message actions ----

void HandleApplicationMessage(int32_t message, bool& result) {
    if (result)
        return;
    ApplicationRecord* application = ProgramState().application.record();
    DataFileStateRecord& state = DataFileState();
    switch (message) {
    case MessageCloseEverything:
        CloseLibrary(application, nullptr, true);
        // Asking a service that is not installed fails loudly, so the optional ones are tested
        // first here and in the cases below.
        if (state.services.closeChannels.Installed())
            state.services.closeChannels();
        break;
    case MessageEndDesign:
        LibraryState().SetDesignAllowed(false);
        if (state.services.endScreenReport.Installed())
            state.services.endScreenReport();
        state.SetMenuState(1);
        break;
    case MessageRebuildFileMenus:
    case MessageRefreshFileMenus:
        // The menu lines say themselves whether their commands are
        // available; an installed menu is built again.
        RebuildMenuIfInstalled(MenuOfDataFiles);
        RebuildMenuIfInstalled(MenuOfRecords);
        break;
    case MessageLastDataFileClosed:
        RunTimeAccess().windows.notifyAllWindows(NotifyNoDataFile, 0);
        break;
    case MessageRebuildInstalledFileMenus:
        RebuildMenuIfInstalled(MenuOfDataFiles);
        RebuildMenuIfInstalled(MenuOfRecords);
        break;
    case MessageEndScreenReport:
        if (state.services.endScreenReport.Installed())
            state.services.endScreenReport();
        break;
    case MessageIdle:
        // Start-up waits until no method is queued, and goes to the front of the action queue.
        // Once OpenStartupLibraries has set the flag, idle messages do nothing here.
        if (!state.StartupDone()) {
            ActionQueue* methods = MethodQueueOf(application);
            ActionQueue* actions = ActionQueueOf(application);
            if ((methods == nullptr || methods->IsEmpty()) && actions != nullptr)
                actions->PushFront(MakeCommandAction(CommandOpenStartupLibraries));
        }
        break;
    case MessageCloseAllWindows:
        if (state.services.endScreenReport.Installed())
            state.services.endScreenReport();
        if (state.services.closeAllWindows.Installed())
            state.services.closeAllWindows();
        SwitchToMainSession();
        break;
    default:
        break;
    }
}
