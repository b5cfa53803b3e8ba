/*
 * Carries out an operation code on one class of a library and then brings the windows that list
 * classes up to date. ManageClass looks up whether the class exists and its type, hands the longer
 * operations to the helpers in the unnamed namespace and runs the short ones in its own switch.
 * Helpers return 0 or an error and note in an Outcome what the common end must tell the recent
 * classes and the class browsers; an error skips that end. Editors are not opened here but queued
 * as requests, and the windows are reached through services kept in the shared ClassManagement
 * state.
 */
#include "library/manage/class_management.h"
#include "library/manage/run_time_access.h"

#include <iterator>
#include <memory>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/text/bit_set.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "library/store/item_cache.h"
#include "library/store/library_hooks.h"

// The static local is built at the first call, so a part may install its services whatever the
// order in which static objects are initialised, and later calls get the same object.
ClassBrowserOperations& ClassBrowsers() {
    static ClassBrowserOperations operations;
    return operations;
}

// The walk starts from a null window and nextClassBrowser moves it on until it answers false. With
// browsers showing types 3, 22 and 3, a call for type 3 refreshes two and answers 2; a call for 0
// or 22 refreshes all three.
int32_t RefreshClassBrowsers(int32_t classType, Library* library, int32_t item) {
    int32_t told = 0;
    ClassBrowserOperations& browsers = ClassBrowsers();
    NativeWindow* window = nullptr;
    while (RunTimeAccess().windows.nextClassBrowser(window)) {
        if (classType != 0 && classType != ClassBrowserLibraries && browsers.shownType(window) != classType)
            continue;
        // For type 0 the library and item are dropped, even if the caller gave them, so the
        // browser refreshes without a particular class.
        if (classType != 0)
            browsers.refresh(window, library, item);
        else
            browsers.refresh(window, nullptr, 0);
        ++told;
    }
    return told;
}

// ---- Class operations ----

namespace {

// What an operation noted for the common end.
struct Outcome {
    // The class type whose browsers the common end refreshes; left at 0, every browser is
    // refreshed.
    int32_t type = 0;
    // Makes the common end report the class to the recent classes with operation 1.
    bool used = false;
    // Does the same with operation 2; both flags may be set, and then both reports are made.
    bool instanceUsed = false;
};

// The address file classes are registered under: the library alone.
ItemAddress LibraryOnly(Library* library) {
    ItemAddress address;
    address.m_library = library;
    return address;
}

// The result of GetItemType is not looked at; the type stays 0 unless the library sets it.
int32_t TypeOf(Library* library, int32_t item) {
    int32_t type = 0;
    library->GetItemType(item, type);
    return type;
}

bool IsProtected(Library* library, int32_t item) {
    return (library->GetItemFlags(item) & ItemFlagProtected) != 0;
}

// The request goes to the head of the queue, so of several pushed in a row the last runs first.
// The queue takes ownership. Without an action queue nothing is pushed, and the caller is not
// told.
void PushEditorRequest(int32_t kind, Library* library, int32_t item, int32_t position) {
    ActionQueue* actions = ProgramState().application.actionQueue(ProgramState().application.record());
    if (actions == nullptr)
        return;
    actions->PushFront(std::make_unique<EditorRequest>(kind, library, item, position));
}

void PushCommandAction(int16_t command) {
    if (ActionQueue* actions = ProgramState().application.actionQueue(ProgramState().application.record()))
        actions->PushFront(MakeCommandAction(command));
}

// A service not installed counts as no open window, so Delete is not held up by a part that is
// absent.
int32_t OpenCount(const Service<int32_t(Library*, int32_t)>& service, Library* library, int32_t item) {
    return service.Installed() ? service(library, item) : 0;
}

void CloseIfAny(const Service<void(Library*, int32_t)>& service, Library* library, int32_t item) {
    if (service.Installed())
        service(library, item);
}

// Whether an execution context of one of the class's methods waits in or
// runs from the method queue.
bool ClassIsQueued(Library* library, int32_t item) {
    // Both the library and the item must match, because an item number identifies a class within
    // its own library. Actions that identify does not recognise as a method's context are passed
    // over, and without a method queue nothing counts as queued.
    ActionQueue* queue = RunTimeAccess().runState.methodQueue();
    if (queue == nullptr)
        return false;
    for (PendingAction* action = queue->Front(); action != nullptr; action = action->Next()) {
        Library* owner = nullptr;
        int32_t classItem = 0, line = 0;
        if (RunTimeAccess().contexts.identify(action, owner, classItem, line) && owner == library &&
            classItem == item)
            return true;
    }
    return false;
}

void RemoveQueuedContextsOf(Library* library, int32_t item) {
    ActionQueue* queue = RunTimeAccess().runState.methodQueue();
    if (queue == nullptr)
        return;
    // Matches are collected first and unlinked afterwards, since the walk still needs Next() of
    // the action it stands on.
    std::vector<PendingAction*> found;
    for (PendingAction* action = queue->Front(); action != nullptr; action = action->Next()) {
        Library* owner = nullptr;
        int32_t classItem = 0, line = 0;
        if (RunTimeAccess().contexts.identify(action, owner, classItem, line) && owner == library &&
            classItem == item)
            found.push_back(action);
    }
    for (PendingAction* action : found)
        queue->Unlink(action);
}

// Enters a new or copied file class in the current data context's registry.
void RegisterNewFileClass(Library* library, int32_t item) {
    // The number stays 0 if the library gives none, and then nothing is registered.
    int32_t number = 0;
    library->GetFileClassNumber(item, number);
    if (number > 0)
        RegisterFileClass(library, number);
}

int16_t Create(ClassLocator& address, int16_t operation, CountedString* text, bool skipCheck,
               Outcome& outcome) {
    Library* library = address.library;
    // ManageClass lets only codes above ClassCreate come here, so the type is at least 1: code 103
    // creates a class of type 3.
    int32_t type = operation - ClassCreate;
    // Without a name the dialog takes over and nothing is created yet. The outcome keeps type 0,
    // so the common end refreshes every browser.
    if (text == nullptr) {
        OpenNewClassDialog(operation, library, address.item);
        return 0;
    }
    if (text->IsEmpty())
        return ClassNameEmpty;
    int32_t found = 0, foundType = 0;
    if (library->FindItem(*text, found, foundType, true, true))
        return ClassNameExists;
    // The name rule needs all of this: a file class, no skipCheck, the nameCheck option on, and
    // setting 2 of the library filled and not 0. The check also rewrites blanks in the caller's
    // text, so CreateItem gets the changed name.
    if (type == ClassTypeFile && !skipCheck && ClassManagement().nameCheck) {
        FullValueCell setting;
        library->GetSetting(2, setting);
        if (!setting.IsEmpty() && setting.GetInteger() != 0 && !CheckFileClassName(*text))
            return ClassNameCharacterRefused;
    }
    int32_t item = 0;
    if (int16_t error = library->CreateItem(*text, type, item))
        return error;
    // Set before the return so that the caller and the common end see the new class.
    address.item = item;
    if (type == ClassTypeFile)
        RegisterNewFileClass(library, item);
    outcome.type = type;
    outcome.used = true;
    return 0;
}

int16_t Design(ClassLocator& address, int16_t operation, intptr_t position, int32_t type, bool exists,
               Outcome& outcome) {
    Library* library = address.library;
    int32_t item = address.item;
    // Permission is tested before existence, so a missing class in a library that may not be
    // designed gives DesignNotAllowed, not ClassMissing. An existing search class passes without
    // design permission.
    if (!LibraryState().DesignAllowed() && (library == nullptr || library->m_alwaysDesignable == 0) &&
        !(exists && type == ClassTypeSearch))
        return DesignNotAllowed;
    if (!exists)
        return ClassMissing;
    // Bit n of the access level word blocks class type n: with the word 0x0008, type 3 is refused
    // and type 2 is not. Search classes skip this test but not the protection test below.
    if (type != ClassTypeSearch) {
        int16_t word = 0;
        OpenLibraries::GetAccessLevel(library, &word);
        if (type >= 1 && type <= 15 && (word & (1 << type)) != 0)
            return FormatClassError(ClassTypeNotAllowed, library, item);
    }
    if (IsProtected(library, item))
        return FormatClassError(TextProtectedClass, library, item);
    // Other windows are closed after the permission and protection tests, so a request those
    // refuse closes nothing. The code is then reduced to its plain form, and the rest handles two
    // operations instead of four.
    if (operation == ClassDesignAlone || operation == ClassDesignMethodsAlone) {
        CloseOtherDesignWindows(library, item);
        operation = operation == ClassDesignAlone ? ClassDesign : ClassDesignMethods;
    }
    // The integer carries the address of a 32-bit position, or 0 for none, which becomes -1. The
    // value is copied into the request here, so the caller's variable need not outlive the call.
    const auto* pointer = reinterpret_cast<const int32_t*>(position);
    int32_t at = pointer != nullptr ? *pointer : -1;
    // Designing a menu leads to the method editor as well, so ClassDesign and ClassDesignMethods
    // end alike for a menu.
    if (operation == ClassDesignMethods || (operation == ClassDesign && type == ClassTypeMenu)) {
        if (type != ClassTypeWindow && type != ClassTypeMenu)
            return ClassTypeWithoutMethods;
        PushEditorRequest(EditorMethods, library, item, at);
        outcome.instanceUsed = true;
        // A window counts as used and as instance used; a menu is reported as instance used alone.
        outcome.used = type == ClassTypeWindow;
        return 0;
    }
    switch (type) {
    case ClassTypeFile:
        PushEditorRequest(EditorFileClass, library, item, at);
        break;
    case ClassTypeWindow:
        PushEditorRequest(EditorWindow, library, item, at);
        outcome.instanceUsed = true;
        break;
    case ClassTypeReport:
        ClassManagement().currentReport = ClassLocator{library, item};
        PushEditorRequest(EditorReport, library, item, at);
        break;
    case ClassTypeSearch:
        RunTimeAccess().runState.setSearchClass(library, item);
        PushEditorRequest(EditorSearch, library, item, at);
        break;
    // Other types queue no editor, yet the operation still ends with 0 and the class is noted as
    // used.
    default:
        break;
    }
    outcome.used = true;
    return 0;
}

int16_t Rename(ClassLocator& address, int16_t operation, CountedString* text, int32_t type, bool exists) {
    Library* library = address.library;
    int32_t item = address.item;
    if (!exists)
        return ClassMissing;
    if (text == nullptr) {
        OpenNewClassDialog(operation, library, item);
        return 0;
    }
    if (text->IsEmpty())
        return ClassNameEmpty;
    // The old name is kept here because the notices below need it after the library already holds
    // the new one.
    String255 stored;
    library->GetItemName(item, stored);
    if (stored.IsEmpty())
        return ClassMissing;
    ClassManagementServices& services = ClassManagement().services;
    // An unchanged name skips the library change and all the notices, but the recent classes are
    // still told.
    if (stored.Compare(*text) != 0) {
        int32_t found = 0, foundType = 0;
        // Finding the class itself under the new name is no conflict; another item with that name
        // is.
        if (library->FindItem(*text, found, foundType, true, true) && found != item)
            return ClassNameOfOtherClass;
        if (int16_t error = library->RenameItem(item, *text))
            return error;
        if (type == ClassTypeFile) {
            int32_t number = 0;
            library->GetFileClassNumber(item, number);
            // The data context knows a file class by library and number, so its registered name
            // has to follow the rename separately.
            if (number > 0)
                SetFileClassName(LibraryOnly(library), number, *text, false);
            if (library == LibraryState().Current() && services.renameInQueryDocuments.Installed())
                services.renameInQueryDocuments(stored, *text);
        }
        if (services.classRenamed.Installed())
            services.classRenamed(library, item, stored, *text);
        // Runs after the class has its new name. Both 0 and 1 count as success; another result is
        // returned at once, before the recent classes are told.
        if (operation == ClassRenameEverywhere) {
            int16_t result = services.replaceInMethods(library, stored, *text);
            if (result != 0 && result != 1)
                return result;
        }
    }
    if (services.recentClasses.Installed())
        services.recentClasses(4, library, item);
    return 0;
}

int16_t Copy(ClassLocator& address, CountedString* text, int32_t type, bool exists, Outcome& outcome) {
    Library* library = address.library;
    int32_t item = address.item;
    if (!exists)
        return ClassMissing;
    if (IsProtected(library, item))
        return FormatClassError(TextProtectedClass, library, item);
    if (text == nullptr) {
        OpenNewClassDialog(ClassCopy, library, item);
        return 0;
    }
    int32_t found = 0, foundType = 0;
    if (library->FindItem(*text, found, foundType, true, true))
        return ClassNameExists;
    // Read before address is replaced by the copy; the description is built from this name.
    String255 oldName;
    library->GetItemName(item, oldName);
    ClassLocator copy;
    if (int16_t error = CopyClassAs(address, *text, copy))
        return error;
    // From here on address names the copy, so the caller gets the new class and the common end
    // refreshes the browsers with it.
    address = copy;
    String255 description;
    LoadResourceText(TextCopyDescription, description);
    description.SubstituteDollar(oldName);
    library->SetDescription(copy.item, description);
    if (type == ClassTypeFile)
        RegisterNewFileClass(library, copy.item);
    outcome.type = type;
    return 0;
}

int16_t Delete(ClassLocator& address, int16_t operation, int32_t type, bool exists) {
    Library* library = address.library;
    int32_t item = address.item;
    // A temporary item is accepted even if ItemExists denies it; at the end it is unloaded instead
    // of deleted from the library.
    bool temporary = library->IsTemporaryItem(item);
    if (!exists && !temporary)
        return ClassMissing;
    bool forced = operation == ClassDeleteForced;
    if (!forced && IsProtected(library, item))
        return FormatClassError(TextProtectedClassDelete, library, item);
    // This holds for a forced delete too: a class with a method in the queue is never deleted,
    // since the waiting context would refer to a class that is gone.
    if (ClassIsQueued(library, item))
        return ClassRefusedRunning;
    ClassManagementState& management = ClassManagement();
    ClassManagementServices& services = management.services;
    // A forced delete closes the open windows itself, while a plain one is refused if a single
    // design window or instance is open.
    if (forced) {
        CloseIfAny(services.closeDesignWindows, library, item);
        CloseIfAny(services.closeInstances, library, item);
    } else if (OpenCount(services.openDesignWindows, library, item) > 0 ||
               OpenCount(services.openInstances, library, item) > 0) {
        return ClassRefusedDesignOpen;
    }
    switch (type) {
    case ClassTypeFile:
        if (!forced)
            return ClassNeedsForcedDelete;
        break;
    case ClassTypeReport:
        // Drops the current report if it is this class, so that it does not keep naming a deleted
        // item; the search case below does the same for the current search.
        if (management.currentReport.library == library && management.currentReport.item == item)
            management.currentReport.Clear();
        break;
    case ClassTypeSearch:
        if (RunTimeAccess().runState.isSearchClass(library, item))
            RunTimeAccess().runState.setSearchClass(nullptr, 0);
        break;
    case ClassTypeMenu: {
        // Asked before the instances are removed, because the answer is needed again afterwards to
        // decide whether the bar must be changed.
        bool onBar = services.menuOnBar.Installed() && services.menuOnBar(library, item);
        if (!forced && onBar)
            return ClassRefusedMenuInstalled;
        if (forced) {
            RunTimeAccess().runState.removeMenuInstances(library, item);
            if (onBar)
                services.takeMenuOffBar(library, item);
        }
        break;
    }
    default:
        break;
    }
    // Taken before the registry and the library are changed and kept until the delete is done.
    // Only a file class that is not temporary needs the lock.
    FileLockHold hold;
    if (type == ClassTypeFile && !temporary && hold.LockObject(library) != 0)
        return ClassLibraryNotLockable;
    if (DebuggerServices().active())
        RemoveQueuedContextsOf(library, item);
    if (services.recentClasses.Installed())
        services.recentClasses(3, library, item);
    // Up to two entries go: the class's own one for its class variables, and for a file class the
    // one registered under the library and its number. The number must be read before the item is
    // deleted, as the library supplies it from the item.
    if (DataContext* context = CurrentDataContext()) {
        ItemAddress own;
        own.SetFromLibraryItem(library, item);
        context->RemoveFileClassEntry(own, GroupClassVariables);
        if (type == ClassTypeFile) {
            int32_t number = 0;
            library->GetFileClassNumber(item, number);
            if (number > 0)
                context->RemoveFileClassEntry(LibraryOnly(library), number);
        }
    }
    if (temporary)
        UnloadLibraryItem(library, item);
    else
        library->DeleteItem(item);
    hold.Release();
    return 0;
}

} // namespace

// Gives callers outside this file the same test that Delete uses to refuse.
bool IsClassQueued(Library* library, int32_t item) {
    return ClassIsQueued(library, item);
}


// The request passes itself on, so the service reads kind, library, item and position from it. The
// library is held as a plain pointer and must still be open when the queue gets here.
void EditorRequest::Run() {
    ClassManagement().services.openEditor(*this);
}

ClassManagementState& ClassManagement() {
    static ClassManagementState state;
    return state;
}

void NotifyClassChanged(Library* library, int32_t item) {
    const auto& classChanged = ClassManagement().services.classChanged;
    if (classChanged.Installed())
        classChanged(library, item);
}

// Blanks are replaced in the caller's text even if the name is then refused. At counts from 1 and
// Text from 0: in "Order Lines" the blank is at position 6 and index 5 becomes "_". A name like
// "1Order" fails because "1" (49) lies below "A" (65).
bool CheckFileClassName(CountedString& name) {
    for (int32_t position = 1; position <= name.Length(); ++position)
        if (name.At(position) == ' ')
            name.Text()[position - 1] = '_';
    if (name.IsEmpty() || name.At(1) < 'A')
        return false;
    const BitSet& identifiers = *ProgramState().files.identifierCharacters();
    for (int32_t position = 1; position <= name.Length(); ++position)
        if (!identifiers.Test(name.At(position)))
            return false;
    return true;
}

void OpenNewClassDialog(int16_t operation, Library* library, int32_t item) {
    ClassManagement().services.openNewClassDialog(operation, library, item);
}

void CloseOtherDesignWindows(Library* library, int32_t item) {
    CloseIfAny(ClassManagement().services.closeOtherDesignWindows, library, item);
}

int16_t ManageClass(ClassLocator& address, int16_t operation, CountedString* text, intptr_t position,
                    bool skipCheck) {
    Library* library = address.library;
    ClassManagementState& management = ClassManagement();
    ClassManagementServices& services = management.services;
    Outcome outcome;
    int16_t result = 0;

    // Creating needs a library but no existing class, so it is split off before the lookup that
    // the other operations share.
    if (operation > ClassCreate && operation <= ClassCreate + ClassTypeSystemTable) {
        if (library == nullptr)
            return ClassMissing;
        result = Create(address, operation, text, skipCheck, outcome);
    } else {
        // For a missing class, or without a library, the type stays 0; each case decides for
        // itself whether that is an error.
        bool exists = false;
        int32_t type = 0;
        if (library != nullptr && address.item != 0) {
            exists = library->ItemExists(address.item);
            if (exists)
                type = TypeOf(library, address.item);
        }
        // Set in advance for the operations on one class; cases that act on no particular class
        // replace it with the type they affect.
        outcome.type = type;
        int32_t item = address.item;
        switch (operation) {
        case ClassOpenValueWindow:
            if (!exists)
                return ClassMissing;
            if (type == ClassTypeFile) {
                int32_t number = 0;
                library->GetFileClassNumber(item, number);
                if (number > 0)
                    return services.openValueWindow(library, number, static_cast<int16_t>(position));
                // Reached when the file class has no positive number. With one, the window's own
                // result is returned directly, and the common end is skipped.
                outcome.used = true;
            }
            break;
        case ClassOpenInstance:
            if (!exists)
                return ClassMissing;
            if (type == ClassTypeWindow) {
                PushEditorRequest(EditorWindowInstance, library, item, -1);
                outcome.used = outcome.instanceUsed = true;
            }
            break;
        case ClassCloseInstances:
            if (!exists)
                return ClassMissing;
            if (type == ClassTypeWindow)
                CloseIfAny(services.closeInstances, library, item);
            break;
        case ClassCloseAllInstances:
            // No library and item 0 stand for the instances of every class.
            CloseIfAny(services.closeInstances, nullptr, 0);
            outcome.type = ClassTypeWindow;
            break;
        case ClassPrintReport:
        case ClassReportToWindow:
        case ClassReportToWindow2:
        case ClassMakeCurrentReport:
            if (!exists)
                return ClassMissing;
            if (type != ClassTypeReport)
                break;
            // A protected report may be printed or made current, but not sent to a report window.
            if (operation != ClassPrintReport && operation != ClassMakeCurrentReport &&
                IsProtected(library, item))
                return FormatClassError(TextProtectedClass, library, item);
            management.currentReport = ClassLocator{library, item};
            if (operation == ClassPrintReport) {
                PushEditorRequest(EditorPrintReport, library, item, -1);
                // Pushed last, so it runs first: the print finds a data file.
                if (!DataFileState().DataFileOpened())
                    PushCommandAction(CommandOpenDefaultDataFile);
            } else if (operation != ClassMakeCurrentReport) {
                PushEditorRequest(operation == ClassReportToWindow ? EditorReportWindow : EditorReportWindow2,
                                  library, item, -1);
            }
            break;
        case ClassMakeCurrentSearch:
            if (!exists)
                return ClassMissing;
            if (type == ClassTypeSearch)
                RunTimeAccess().runState.setSearchClass(library, item);
            break;
        case ClassClearCurrentSearch:
            RunTimeAccess().runState.setSearchClass(nullptr, 0);
            outcome.type = ClassTypeSearch;
            break;
        case ClassInstallMenu:
        case ClassRemoveMenu:
            if (!exists)
                return ClassMissing;
            if (type == ClassTypeMenu) {
                if (operation == ClassInstallMenu)
                    RunTimeAccess().runState.installMenu(library, item);
                else
                    RunTimeAccess().runState.removeMenuInstances(library, item);
            }
            break;
        case ClassRemoveLastMenu:
        case ClassRemoveAllMenus:
            // The loop ends when removeLastMenu answers false. For ClassRemoveLastMenu it stops
            // after the first success; otherwise it goes on until no menu is left.
            while (RunTimeAccess().runState.removeLastMenu())
                if (operation == ClassRemoveLastMenu)
                    break;
            outcome.type = ClassTypeMenu;
            break;
        case ClassDesign:
        case ClassDesignAlone:
        case ClassDesignMethods:
        case ClassDesignMethodsAlone:
            result = Design(address, operation, position, type, exists, outcome);
            break;
        case ClassCloseDesignWindows:
            if (!exists)
                return ClassMissing;
            CloseIfAny(services.closeDesignWindows, library, item);
            break;
        case ClassCloseAllDesignWindows:
            CloseIfAny(services.closeDesignWindows, library, 0);
            break;
        case ClassRun: {
            if (!exists)
                return ClassMissing;
            // Indexed by class type, with entry 0 as a filler because types start at 1. The range
            // test below keeps the index inside the table, so a new entry needs both changed.
            static constexpr int16_t RunOperations[] = {0,
                                                        ClassOpenValueWindow,
                                                        ClassOpenInstance,
                                                        ClassPrintReport,
                                                        ClassMakeCurrentSearch,
                                                        ClassInstallMenu};
            // The inner call runs its own common end, and returning its result directly keeps the
            // browsers from being refreshed twice.
            if (type >= ClassTypeFile && type <= ClassTypeMenu)
                return ManageClass(address, RunOperations[type], text, position, false);
            break;
        }
        case ClassRename:
        case ClassRenameEverywhere:
            result = Rename(address, operation, text, type, exists);
            break;
        case ClassDescribe: {
            if (!exists)
                return ClassMissing;
            String255 stored;
            library->GetItemName(item, stored);
            if (stored.IsEmpty())
                return ClassMissing;
            // A null text stores an empty description, unlike in Create, Rename and Copy, where it
            // opens the dialog.
            String255 empty;
            result = library->SetDescription(item, text != nullptr ? *text : empty);
            break;
        }
        case ClassCopy:
            result = Copy(address, text, type, exists, outcome);
            break;
        case ClassDelete:
        case ClassDeleteForced:
            result = Delete(address, operation, type, exists);
            break;
        // An unknown code answers 0, like a success, but without refreshing any browser.
        default:
            return 0;
        }
    }
    if (result != 0)
        return result;

    // The common end.
    if (library != nullptr && library == LibraryState().Current() && services.recentClasses.Installed()) {
        if (outcome.used)
            services.recentClasses(1, library, address.item);
        if (outcome.instanceUsed)
            services.recentClasses(2, library, address.item);
    }
    // After a delete the item number passed is that of the class just removed, so a browser must
    // not expect to find it in the library.
    RefreshClassBrowsers(outcome.type, library, address.item);
    return 0;
}
