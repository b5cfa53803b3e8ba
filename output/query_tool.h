// The query tool: what the rest of the program calls to reach the SQL query
// windows. The query menu (menu 111) and its commands (a new query, opening
// and printing a saved query file, the list of open query windows, the
// commands passed to the front query window), opening a saved query file for
// the report layer's print command, closing query windows, keeping query
// documents in step when a file class gets a new name, and the program-wide
// default of qualified column names.
//
// The query windows are found through the native-window list: every live
// native window of kind 7000 whose window object is a QueryToolWindow, in
// front-to-back order (the floating layer first, then the normal windows, as
// NativeWindow::NextWindow walks them). The first one found is "the front
// query window", whatever other windows lie in front of it.
//
// The dialogs and the query window itself are built on the tool, not under
// it: what the tool asks of them (opening the templates library, the
// template dialog, the open-query-file dialog, applying a template, making
// a query window on a document) goes through the services of QueryToolParts
// below, which those parts install; calling one that nobody installed is a
// fatal error that names it.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "sql/query_document.h"

class Library;
class NativeWindow;
class QueryDocument;
class VisualObject;

// The query menu's commands (7003 and 7004, printing a saved query file to
// the printer and to a destination that is asked for, are QueryCallerRun
// and QueryCallerRunFlagged of output/channel_file_dialogs.h).
constexpr int32_t CommandNewQuery = 7001;
constexpr int32_t CommandOpenQuery = 7002;
// The window list: one line a window, at most 40.
constexpr int32_t FirstQueryWindowLine = 7050;
constexpr int32_t LastQueryWindowLine = 7089;
// The commands passed to the front query window.
constexpr int32_t FirstFrontQueryCommand = 7105;
constexpr int32_t LastFrontQueryCommand = 7111;
// The lines of saving and reverting, whose states follow the front query
// window.
constexpr int32_t QueryCommandSave = 7108;
constexpr int32_t QueryCommandRevert = 7110;
// The numbers the command actions hand to the query tool.
constexpr int32_t FirstQueryToolCommand = 7000;
constexpr int32_t LastQueryToolCommand = 7999;

// The window messages of the application's event processing that the query
// tool answers: 34 and 40 close every query window, 38 takes the query menu
// off the bar when it is not usable (else rebuilds it), 39 rebuilds it.
constexpr int32_t QueryMessageCloseWindows = 34;
constexpr int32_t QueryMessageMenuState = 38;
constexpr int32_t QueryMessageRebuildMenu = 39;
constexpr int32_t QueryMessageCloseWindowsToo = 40;

// The query templates library cannot be opened.
constexpr int16_t ErrorQueryTemplatesUnopened = 22061;
// Method command 356 names no template of the library.
constexpr int16_t ErrorQueryTemplateUnknown = 22072;

// What the tool asks of a query window.
class QueryToolWindow {
public:
    virtual ~QueryToolWindow() = default;
    // The document the window shows (and owns).
    virtual QueryDocument& Document() = 0;
    // The title the window list shows.
    virtual void GetTitle(CountedString& out) const = 0;
    // Whether the query or its report changed since the last save.
    virtual bool IsChanged() = 0;
    // Whether the document has never been saved.
    virtual bool IsUntitled() const = 0;
    // The command number of the window's line in the window list (7050 to
    // 7089), set when the list is built.
    virtual int32_t MenuCommand() const = 0;
    virtual void SetMenuCommand(int32_t command) = 0;
    // Asks whether a changed query is to be saved: yes saves, no goes on,
    // cancel (offered unless noCancel) refuses; false when refused.
    virtual bool ConfirmSaveQuery(bool noCancel) = 0;
    // Runs one of the window's commands (7101 to 7193).
    virtual void RunWindowCommand(int32_t command, int32_t value) = 0;
    // Brings the window to the front and updates it.
    virtual void BringForward() = 0;
};

// The query window of a native window: its window object, when the native
// window is a live one of kind 7000 whose object is a query window; null
// otherwise.
QueryToolWindow* QueryWindowOf(NativeWindow* window);
// The window object of a query window (its native window's content).
VisualObject* QueryWindowObject(QueryToolWindow& window);
// The native window that shows a query window; null when it has none.
NativeWindow* QueryWindowNative(QueryToolWindow& window);

// From the given query window (null starts at the front), the next one in
// front-to-back order; false and null at the end.
bool FindNextQueryWindow(QueryToolWindow*& window);
// Whether the front-most live window is a query window.
bool IsFrontWindowQueryWindow();
// Whether the window's document reads the program's own data (its SQL flag
// is clear).
bool IsNativeQuery(QueryToolWindow& window);

// Appends the window list to the query menu's instance when the menu is
// rebuilt: for the first window a separator, and the lines of saving and
// reverting take the front query window's state (7108 enabled when it is
// changed or untitled, 7110 when it is changed and not untitled); then a
// line for each window with its title, numbered from 7050 and remembered by
// the window. At most 40 windows are listed.
void BuildQueryWindowList(uint16_t menuInstance);

// The query menu's commands: 7001 a new query, 7002 opening a saved query
// file, 7003 and 7004 printing one (put off behind command 52 while no data
// file is open), 7050 to 7089 bringing a listed window to the front, 7105
// to 7111 passed to the front query window (result 1); any other number
// beeps (result 1).
int16_t QueryMenuCommand(int32_t command);
// The command actions' way in: true for the numbers of the query tool
// (7000 to 7999), with QueryMenuCommand's result.
bool RunQueryToolCommand(int32_t command, int16_t& result);

// The query tool's part of the application's event processing of a window
// message of the code; nothing when the message was handled already.
void QueryMenuNotify(int32_t code, bool handled);

// A new query from a template: the templates library opened (22061 when it
// cannot be), then the template dialog opened with it for the window (null
// for a new query window); 1109 when the dialog cannot be made (the library
// is closed and deleted).
int16_t NewQuery(VisualObject* window);

// Closes and deletes a templates library the caller holds (none: nothing).
void CloseQueryTemplates(Library* templates);

// Opens the saved query file of the path (in the folder) for the report
// layer's print command: with command 7003 or 7004 the query runs to the
// destination kind (a marked document unless the kind is 1 or 7); any
// other command opens a query window on it. A file shown in a window
// already brings that window forward (and tells it to print for 7003 and
// 7004) and answers 0. Errors of opening the file are returned.
int16_t OpenSavedQueryFile(int32_t command, const CountedString& path, const CountedString* folder,
                           int16_t kind, bool printerDialog, bool passDocument);

// Every open query document renames its file class of the name.
void RenameFileClassInQueryDocuments(const CountedString& name, const CountedString& newName);

// Asks each query window whose native window belongs to the owner (every
// one for null) and not to the owner to keep (none for null) to close,
// front to back, each brought forward first; false as soon as one refuses.
bool CloseQueryWindows(VisualObject* owner, VisualObject* keep);

// The program-wide default of the qualified-names option of new query
// documents (application property 658).
uint8_t GetQueryQualifiedNamesDefault();
void SetQueryQualifiedNamesDefault(uint8_t value);

// Whether the library is the document of an open SQL query window whose
// qualified-names option is set.
bool IsQueryDocumentWithOptions(Library* library);

// What the tool asks of the dialogs and of the query window.
struct QueryToolPartServices {
    // Opens the query templates library: 0 and the library (the caller's
    // from then on), 22061 when it cannot be opened, 1109 without memory.
    Service<int16_t(Library*& templates)> openTemplates{"QueryToolParts()", "openTemplates"};
    // Opens the template dialog with the templates library for the window
    // (null: a new query). 0: the dialog owns the library from then on;
    // any other result leaves it with the caller.
    Service<int16_t(Library* templates, VisualObject* window)> openTemplateDialog{"QueryToolParts()",
                                                                                  "openTemplateDialog"};
    // The open dialog of a saved query file for the command (7002, 7003,
    // 7004): 0, 1 when cancelled, or the error.
    Service<int16_t(int32_t command)> openQueryFileDialog{"QueryToolParts()", "openQueryFileDialog"};
    // Gives the document the template of the templates library (its item),
    // for the window or none, native or SQL on the session: 0 or the error.
    Service<int16_t(Library* templates, int32_t templateItem, QueryDocument& document, VisualObject* window,
                    bool sql, const std::string& session)>
        applyTemplate{"QueryToolParts()", "applyTemplate"};
    // Makes a query window on the document with the changed flag: 0, or the
    // error, in which case the window and with it the document are gone.
    Service<int16_t(QueryDocument* document, bool changed)> makeQueryWindow{"QueryToolParts()",
                                                                            "makeQueryWindow"};
};
QueryToolPartServices& QueryToolParts();

// Installs the query tool: the query windows of the query documents, the
// closing of query windows, the window list of the query menu, the option
// test of the open libraries, the renames of class management and the
// names default of property 658.
void InstallQueryTool();
