// The query tool (see query_tool.h).

#include "output/query_tool.h"

#include <memory>
#include <vector>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/command_state.h"
#include "core/host/program_menus.h"
#include "core/host/sql_values.h"
#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/files/disk_file.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "output/channel_file_dialogs.h"
#include "output/query_dialogs.h"
#include "output/report_instance.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "windows/command_actions.h"

namespace {

// Both ends count: 7089 - 7050 + 1 = 40. BuildQueryWindowList stops by command number; this count
// feeds its static_assert, so a change in the length of the range fails to compile until that
// assertion is looked at.
constexpr int32_t MaximumListedQueryWindows = LastQueryWindowLine - FirstQueryWindowLine + 1;
// The result of the commands that are passed on or refused.
constexpr int16_t QueryCommandPassed = 1;

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// Every query window, front to back.
std::vector<QueryToolWindow*> QueryWindowsInOrder() {
    // The windows are gathered before a caller acts on them, because bringing one forward or
    // closing one changes the native-window list that NextWindow is walking. The result is a
    // snapshot in the order at the time of the call.
    std::vector<QueryToolWindow*> windows;
    for (NativeWindow* cursor = nullptr; NativeWindow::NextWindow(cursor);)
        if (QueryToolWindow* window = QueryWindowOf(cursor))
            windows.push_back(window);
    return windows;
}

// The query window of a window object as the layers below know it.
QueryToolWindow* QueryWindowOfObject(void* object) {
    // The void pointer must have been made from a VisualObject pointer: the static_cast goes back
    // to exactly that type, and the dynamic_cast then crosses over to the QueryToolWindow side. A
    // QueryToolWindow pointer passed as void* would be misread, which is why the services hand out
    // QueryWindowObject's result.
    return object != nullptr ? dynamic_cast<QueryToolWindow*>(static_cast<VisualObject*>(object)) : nullptr;
}

QueryToolWindow* FrontQueryWindow() {
    QueryToolWindow* window = nullptr;
    return FindNextQueryWindow(window) ? window : nullptr;
}

void CloseDocument(QueryDocument* document) {
    if (document == nullptr)
        return;
    document->Close();
    delete document;
}

// The query menu rebuilt, when it is open.
void RebuildQueryMenu() {
    MenuRef menu;
    if (menu.Find(QueryMenuNumber))
        menu.Rebuild();
    menu.Release();
}

// Closes every query window, front to back.
void CloseEveryQueryWindow() {
    // No question is put here and nothing stops the loop, unlike CloseQueryWindows, which ends at
    // the first refusal.
    for (QueryToolWindow* window : QueryWindowsInOrder())
        if (VisualObject* object = QueryWindowObject(*window))
            object->CloseNativeWindow(false);
}

// The address a run of a saved query reads its query from: the document's
// query class when it has one of the right type, else the document alone.
ItemAddress QueryClassAddress(QueryDocument& document) {
    ItemAddress address;
    address.m_library = &document;
    if (int32_t item = FindQueryDocumentClass(document, TextQueryClassName, ClassTypeSearch))
        address.SetFromLibraryItem(&document, item);
    return address;
}

bool IsPrintCommand(int32_t command) {
    return command == QueryCallerRun || command == QueryCallerRunFlagged;
}

} // namespace

// ---- The query windows ----

QueryToolWindow* QueryWindowOf(NativeWindow* window) {
    // The order matters: Exists is asked before any member is read, so a pointer to a window that
    // has gone is turned away without being followed. The kind and content tests come next, and
    // the dynamic_cast decides last, since the kind number alone does not prove the content's
    // type.
    if (window == nullptr || !NativeWindow::Exists(window) || window->m_closed != 0 ||
        window->m_windowKind != QueryWindowKind || window->m_content == nullptr)
        return nullptr;
    return dynamic_cast<QueryToolWindow*>(window->m_content);
}

VisualObject* QueryWindowObject(QueryToolWindow& window) {
    return dynamic_cast<VisualObject*>(&window);
}

NativeWindow* QueryWindowNative(QueryToolWindow& window) {
    VisualObject* object = QueryWindowObject(window);
    return object != nullptr ? object->m_nativeWindow : nullptr;
}

bool FindNextQueryWindow(QueryToolWindow*& window) {
    // With query windows A, B, C in order and B given, A leaves passed false, B sets it, and C is
    // returned. A given window that is no longer in the list leaves passed false throughout, so
    // the search ends with false and null instead of starting again at the front.
    bool passed = window == nullptr;
    for (NativeWindow* cursor = nullptr; NativeWindow::NextWindow(cursor);) {
        QueryToolWindow* found = QueryWindowOf(cursor);
        if (found == nullptr)
            continue;
        if (passed) {
            window = found;
            return true;
        }
        passed = found == window;
    }
    window = nullptr;
    return false;
}

bool IsFrontWindowQueryWindow() {
    // Just the first native window is looked at, so a query window behind another kind of window
    // answers false here although FrontQueryWindow would find it.
    NativeWindow* front = nullptr;
    return NativeWindow::NextWindow(front) && QueryWindowOf(front) != nullptr;
}

bool IsNativeQuery(QueryToolWindow& window) {
    return !window.Document().IsSql();
}

// ---- The query menu ----

void BuildQueryWindowList(uint16_t menuInstance) {
    InstalledMenuTable& menus = InstalledMenus();
    int32_t command = FirstQueryWindowLine;
    for (QueryToolWindow* window : QueryWindowsInOrder()) {
        if (command > LastQueryWindowLine)
            break;
        // Done with the first window, which is the front one, so the save and revert lines reflect
        // it. An untitled, unchanged query gives save on and revert off; a saved, changed one
        // gives both on. With no query window the separator and both state changes are left out.
        if (command == FirstQueryWindowLine) {
            String255 none;
            menus.AddLine(menuInstance, 0, none, 0, true, false, false);
            bool changed = window->IsChanged();
            bool untitled = window->IsUntitled();
            menus.EnableLine(menuInstance, QueryCommandSave, changed || untitled);
            menus.EnableLine(menuInstance, QueryCommandRevert, changed && !untitled);
        }
        String255 title;
        window->GetTitle(title);
        menus.AddLine(menuInstance, command, title, 0, true, false, false);
        // QueryMenuCommand finds the window again by this number, so it has to be the one the line
        // was added with. The numbers are given out afresh at a rebuild, in the order of that
        // moment.
        window->SetMenuCommand(command);
        ++command;
    }
    static_assert(MaximumListedQueryWindows == 40, "the window list holds 40 windows");
}

int16_t QueryMenuCommand(int32_t command) {
    if (command == CommandNewQuery)
        return NewQuery(nullptr);
    if (command == CommandOpenQuery)
        return QueryToolParts().openQueryFileDialog(command);
    if (IsPrintCommand(command)) {
        if (!DataFileState().DataFileOpened()) {
            // Command 52 runs first and lets the user open a data file;
            // the print command follows it.
            if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
                // PushFront puts an action at the head, so the one pushed last runs first. The
                // print command is pushed first for that reason and ends up behind 52; swapping
                // the two lines would run it before a data file is chosen.
                main->PushFront(std::make_unique<CommandAction>(command));
                main->PushFront(std::make_unique<CommandAction>(CommandOpenLibraryDataFile));
            }
            return 0;
        }
        return QueryToolParts().openQueryFileDialog(command);
    }
    if (command >= FirstQueryWindowLine && command <= LastQueryWindowLine) {
        for (QueryToolWindow* window : QueryWindowsInOrder())
            if (window->MenuCommand() == command) {
                if (NativeWindow::IsLive(QueryWindowNative(*window)))
                    window->BringForward();
                break;
            }
        return 0;
    }
    if (command >= FirstFrontQueryCommand && command <= LastFrontQueryCommand) {
        if (QueryToolWindow* front = FrontQueryWindow())
            front->RunWindowCommand(command, 0);
        return QueryCommandPassed;
    }
    Beep();
    return QueryCommandPassed;
}

bool RunQueryToolCommand(int32_t command, int16_t& result) {
    if (command < FirstQueryToolCommand || command > LastQueryToolCommand)
        return false;
    result = QueryMenuCommand(command);
    return true;
}

void QueryMenuNotify(int32_t code, bool handled) {
    if (handled)
        return;
    switch (code) {
    case QueryMessageCloseWindows:
    case QueryMessageCloseWindowsToo:
        CloseEveryQueryWindow();
        break;
    case QueryMessageMenuState:
        if (GetCommandState(QueryMenuNumber) != CommandState::Enabled) {
            MenuRef menu;
            if (menu.Find(QueryMenuNumber))
                menu.PlaceOnMenuBar(0);
            menu.Release();
        } else {
            RebuildQueryMenu();
        }
        break;
    case QueryMessageRebuildMenu:
        RebuildQueryMenu();
        break;
    default:
        break;
    }
}

// ---- New and saved queries ----

int16_t NewQuery(VisualObject* window) {
    Library* templates = nullptr;
    // Either sign of failure, an error code or a null library, is reported as 22061. From here
    // until openTemplateDialog answers 0 the library belongs to this function, which is why the
    // failure branch below closes and deletes it before returning 1109.
    if (QueryToolParts().openTemplates(templates) != 0 || templates == nullptr)
        return ErrorQueryTemplatesUnopened;
    if (QueryToolParts().openTemplateDialog(templates, window) != 0) {
        CloseQueryTemplates(templates);
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    return 0;
}

int16_t OpenSavedQueryFile(int32_t command, const CountedString& path, const CountedString* folder,
                           int16_t kind, bool printerDialog, bool passDocument) {
    DiskFile file;
    if (int16_t error = file.Open(path, folder, false, true))
        return error;
    int16_t error = 0;
    void* shown = nullptr;
    bool converted = false;
    QueryDocument* document = QueryDocument::OpenSaved(file, error, shown, converted);
    // The file is already shown in a window, and shown holds that window's object. The document
    // handed back by this call is dropped and the open one is used, so a print command runs the
    // window's own document instead of a second copy of the file.
    if (error == ErrorQueryDocumentOpen) {
        CloseDocument(document);
        if (QueryToolWindow* window = QueryWindowOfObject(shown)) {
            window->BringForward();
            if (IsPrintCommand(command))
                window->RunWindowCommand(
                    command == QueryCallerRun ? QueryWindowRunCommand : QueryWindowRunFlaggedCommand, 0);
        }
        return 0;
    }
    if (error != 0) {
        CloseDocument(document);
        return error;
    }
    if (document == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    // makeQueryWindow takes the document over, also when it fails, so it is not closed here.
    // converted is passed as the changed flag: a file converted while opening starts as a changed
    // query, and closing it brings up the save question.
    if (!IsPrintCommand(command))
        return QueryToolParts().makeQueryWindow(document, converted);
    QueryRunRequest request;
    request.queryClass = QueryClassAddress(*document);
    // No window owns the document of a printed run, so the mark lets it be deleted once the run is
    // over. For kinds 1 and 7 the mark is not set here.
    if (kind != QueryToScreen && kind != QueryToPreview)
        document->MarkForDeletion();
    if (kind == QueryToScreen)
        request.screenTarget = CurrentReportRunSettings().outputWindowField;
    request.dataFile = GetCurrentDataFile();
    request.ask = command == QueryCallerRunFlagged ? 1 : 0;
    request.destination = kind;
    request.option = 0;
    request.printerDialog = printerDialog ? 1 : 0;
    request.passDocument = passDocument ? 1 : 0;
    return RunQuery(document, request);
}

void CloseQueryTemplates(Library* templates) {
    if (templates == nullptr)
        return;
    templates->Close();
    delete templates;
}

// ---- Closing and renaming ----

void RenameFileClassInQueryDocuments(const CountedString& name, const CountedString& newName) {
    for (QueryToolWindow* window : QueryWindowsInOrder())
        window->Document().RenameFileClass(name, newName);
}

bool CloseQueryWindows(VisualObject* owner, VisualObject* keep) {
    for (QueryToolWindow* window : QueryWindowsInOrder()) {
        NativeWindow* native = QueryWindowNative(*window);
        if (native == nullptr || !NativeWindow::IsLive(native))
            continue;
        // A null owner or keep switches its test off. With owner null and keep X, windows
        // belonging to X are skipped and the others are asked; with owner X and keep null it is
        // the reverse.
        if (owner != nullptr && native->m_ownerObject != owner)
            continue;
        if (keep != nullptr && native->m_ownerObject == keep)
            continue;
        // Brought forward first so that the user sees which query the question is about. A refusal
        // stops the loop at once: windows already closed stay closed, and the rest stay open.
        window->BringForward();
        if (!window->ConfirmSaveQuery(false))
            return false;
        if (VisualObject* object = QueryWindowObject(*window))
            object->CloseNativeWindow(false);
    }
    return true;
}

// ---- The names default and the option test ----

uint8_t GetQueryQualifiedNamesDefault() {
    return QueryTool().qualifiedNamesDefault;
}

void SetQueryQualifiedNamesDefault(uint8_t value) {
    QueryTool().qualifiedNamesDefault = value;
}

bool IsQueryDocumentWithOptions(Library* library) {
    if (library == nullptr)
        return false;
    for (QueryToolWindow* window : QueryWindowsInOrder()) {
        QueryDocument& document = window->Document();
        if (static_cast<Library*>(&document) == library)
            return document.IsSql() && document.QualifiedNames();
    }
    return false;
}

// ---- Installation ----

QueryToolPartServices& QueryToolParts() {
    static QueryToolPartServices services;
    return services;
}

// makeQueryWindow is not set here; InstallQueryWindow supplies it. Until both have run, opening a
// saved query into a window ends in the fatal error of an uninstalled service.
void InstallQueryTool() {
    QueryWindowServices& windows = QueryWindows();
    // Below the window layers a query window is known by its window object.
    windows.findNext = [](void* after) -> void* {
        QueryToolWindow* window = QueryWindowOfObject(after);
        // An object that is not a query window must not fall through: it has become null, and null
        // would restart the search at the front, so a caller looping over the windows might never
        // finish.
        if (after != nullptr && window == nullptr)
            return nullptr;
        return FindNextQueryWindow(window) ? QueryWindowObject(*window) : nullptr;
    };
    windows.documentOf = [](void* object) -> QueryDocument* {
        QueryToolWindow* window = QueryWindowOfObject(object);
        return window != nullptr ? &window->Document() : nullptr;
    };
    SetCloseQueryHandler([](VisualObject* owner, bool otherOwners) -> int16_t {
        // With otherOwners set, owner becomes the one to keep and the query windows of the others
        // are asked; without it the owner's own windows are asked. The answer is 0 when the
        // windows asked have agreed and 1 after a refusal.
        bool closed = otherOwners ? CloseQueryWindows(nullptr, owner) : CloseQueryWindows(owner, nullptr);
        return closed ? 0 : 1;
    });
    SetQueryWindowListBuilder(BuildQueryWindowList);
    LibraryState().isQueryDocumentWithOptions = IsQueryDocumentWithOptions;
    ClassManagement().services.renameInQueryDocuments = RenameFileClassInQueryDocuments;
    SqlValues().qualifiedNamesDefault = GetQueryQualifiedNamesDefault;
    SqlValues().setQualifiedNamesDefault = SetQueryQualifiedNamesDefault;

    // The dialogs the tool opens.
    QueryToolPartServices& parts = QueryToolParts();
    parts.openTemplates = [](Library*& templates) -> int16_t {
        int16_t error = 0;
        std::unique_ptr<LibraryFile> library = OpenQueryTemplateLibrary(error);
        templates = library.release();
        return templates != nullptr ? 0 : ErrorQueryTemplatesUnopened;
    };
    parts.openTemplateDialog = OpenQueryTemplateDialog;
    parts.openQueryFileDialog = [](int32_t command) {
        return OpenQueryFileDialog(static_cast<int16_t>(command));
    };
    parts.applyTemplate = [](Library* templates, int32_t templateItem, QueryDocument& document, VisualObject* window,
                             bool sql, const std::string& session) {
        return ApplyQueryTemplate(ClassLocator{templates, templateItem}, templates, document, window, sql, session);
    };
    // What the dialogs ask of a query window.
    QueryDialogWindowServices& dialogs = QueryDialogWindows();
    dialogs.bringForward = [](void* object) {
        if (QueryToolWindow* window = QueryWindowOfObject(object))
            window->BringForward();
    };
}
