// Class management: the one entry through which the program creates,
// renames, copies, describes, deletes, runs and designs the classes of a
// library (ManageClass), and what the operations on classes and libraries
// tell the windows that show them.
//
// ManageClass checks the rules every caller must keep (the name rules, the
// protection flag, the design permission of the library's access level,
// classes that are running or open) before it changes anything, performs
// the operation through the Library interface, and queues the editor or
// window the operation opens as an EditorRequest at the head of the main
// action queue: nothing opens until the queue runs it.
//
// A class browser (window kind 1500) shows one class type, or the open
// libraries (type 22), or the open data files (type 23). Opening and
// closing libraries refresh every browser; the data-file operations pass
// 23.
#pragma once

#include <cstdint>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/service.h"
#include "library/store/library.h"

class CountedString;
class NativeWindow;

constexpr int32_t WindowKindClassBrowser = 1500;
constexpr int32_t ClassBrowserLibraries = 22;
constexpr int32_t ClassBrowserDataFiles = 23;

// The operations of class browsers that class management uses; the
// browsers install them when they come.
struct ClassBrowserOperations {
    // The class type the browser shows.
    Service<int32_t(NativeWindow* browser)> shownType{"ClassBrowsers()", "shownType"};
    // Refreshes the browser's list (with the library and item, or none).
    Service<void(NativeWindow* browser, Library* library, int32_t item)> refresh{"ClassBrowsers()",
                                                                                 "refresh"};
};
ClassBrowserOperations& ClassBrowsers();

// Tells every class browser that shows the type (every browser for 0 and
// 22) to refresh its list, with the library and item when the type is not
// 0. Answers how many were told.
int32_t RefreshClassBrowsers(int32_t classType, Library* library, int32_t item);

// ---- Class operations ----

// Operation codes of ManageClass.
enum ClassOperation : int16_t {
    ClassOpenValueWindow = 10,   // file class: the value window of a field
    ClassOpenInstance = 20,      // window: an instance
    ClassCloseInstances = 21,    // window: its open instances
    ClassCloseAllInstances = 22, // every window instance
    ClassPrintReport = 30,       // report: print
    ClassReportToWindow = 31,    // report: into a report window (kind 610)
    ClassReportToWindow2 = 32,   // report: into a report window (kind 620)
    ClassMakeCurrentReport = 33,
    ClassMakeCurrentSearch = 40,
    ClassClearCurrentSearch = 41,
    ClassInstallMenu = 50,
    ClassRemoveMenu = 51,
    ClassRemoveLastMenu = 52,
    ClassRemoveAllMenus = 53,
    ClassDesign = 60,        // the class's editor
    ClassDesignAlone = 61,   // the same after closing other design windows
    ClassDesignMethods = 62, // the method editor
    ClassDesignMethodsAlone = 63,
    ClassCloseDesignWindows = 64,
    ClassCloseAllDesignWindows = 65,
    ClassRun = 66, // by its type: as 10, 20, 30, 40 or 50
    ClassRename = 70,
    ClassRenameEverywhere = 71, // also in method texts
    ClassDescribe = 72,
    ClassCopy = 73,
    ClassDelete = 74, // refused while in use
    ClassDeleteForced = 75,
    ClassCreate = 100, // + class type 1-13
};

// Results of ManageClass (texts of the resource library).
constexpr int16_t ClassTypeNotAllowed = 228; // "$": not designable at the access level (as 101)
constexpr int16_t ClassMissing = 230;        // the class does not exist
constexpr int16_t DesignNotAllowed = 233;    // the library may not be designed
constexpr int16_t ClassRefusedMenuInstalled = 1540;
constexpr int16_t TextConfirmClassDelete = 1542; // asks before a class is deleted ("$" the class)
constexpr int16_t ClassNameCharacterRefused = 1546; // a character not allowed in a file-class name
constexpr int16_t MessageClassNameTaken = 1547;    // another class has the name typed
constexpr int16_t ClassRefusedRunning = 1559;       // a method of the class is queued or running
constexpr int16_t ClassNameExists = 1562;           // create, copy
constexpr int16_t ClassNameOfOtherClass = 1563;     // rename
constexpr int16_t ClassRefusedDesignOpen = 1564;
constexpr int16_t ClassNeedsForcedDelete = 1565;
constexpr int16_t ClassTypeWithoutMethods = 1566;
constexpr int16_t ClassLibraryNotLockable = 1571;
constexpr int16_t TextProtectedClassDelete = 1572; // "$": protected (delete), as 101
constexpr int16_t ClassNameEmpty = 8182;
// The description a copy gets ("$" the old class's name).
constexpr int32_t TextCopyDescription = 1557;

// Editor request kinds.
constexpr int32_t EditorMethods = 200;
constexpr int32_t EditorFileClass = 300;
constexpr int32_t EditorWindow = 400;
constexpr int32_t EditorReport = 500;
constexpr int32_t EditorSearch = 600;
constexpr int32_t EditorReportWindow = 610;
constexpr int32_t EditorReportWindow2 = 620;
constexpr int32_t EditorWindowInstance = 700;
constexpr int32_t EditorPrintReport = 900;
// The queued kind of an editor request.
constexpr int16_t PendingActionEditorRequest = 20;
// The value window of a file-class field.
constexpr int32_t WindowValueWindow = 1930;
// The new-class dialog, closed before another opens.
constexpr int32_t WindowNewClassDialog = 1502;

// A request to open an editor or window for a class, queued at the head of
// the main action queue; the class editors and window objects take it when
// it runs.
class EditorRequest : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    EditorRequest(int32_t kind, Library* library, int32_t item, int32_t position)
        : PendingAction(PendingActionEditorRequest), m_requestKind(kind), m_library(library), m_item(item),
          m_position(position) {}
    void Run() override;
    int32_t RequestKind() const { return m_requestKind; }
    Library* GetLibrary() const { return m_library; }
    int32_t Item() const { return m_item; }
    int32_t Position() const { return m_position; }

private:
    int32_t m_requestKind;
    Library* m_library;
    int32_t m_item;
    int32_t m_position;
};

// What class management asks of the parts that show classes. The queries
// answer "none" while their part is absent (no such windows can exist);
// the requests that must act fail loudly when their part is missing.
struct ClassManagementServices {
    // Opens the editor or window of a request.
    Service<void(const EditorRequest& request)> openEditor{"ClassManagement", "openEditor"};
    // Opens the new-class dialog for the operation.
    Service<void(int16_t operation, Library* library, int32_t item)> openNewClassDialog{"ClassManagement",
                                                                                        "openNewClassDialog"};
    // Opens the value window of a field (window 1930); its result.
    Service<int16_t(Library* library, int32_t group, int16_t field)> openValueWindow{"ClassManagement",
                                                                                     "openValueWindow"};
    // Design windows (method and format kinds) of a class, and window
    // instances: how many are open, and closing them (item 0: every class).
    Service<int32_t(Library* library, int32_t item)> openDesignWindows{"ClassManagement",
                                                                       "openDesignWindows"};
    Service<int32_t(Library* library, int32_t item)> openInstances{"ClassManagement", "openInstances"};
    Service<void(Library* library, int32_t item)> closeDesignWindows{"ClassManagement", "closeDesignWindows"};
    Service<void(Library* library, int32_t item)> closeInstances{"ClassManagement", "closeInstances"};
    // Closes the design windows that do not belong to the class, unless the
    // class browser keeps them open.
    Service<void(Library* library, int32_t item)> closeOtherDesignWindows{"ClassManagement",
                                                                          "closeOtherDesignWindows"};
    // Tells the first open class or method editor of the class that the
    // class changed (notification 11).
    Service<void(Library* library, int32_t item)> classChanged{"ClassManagement", "classChanged"};
    // Tells the design windows, window instances and SQL query windows that
    // the class was renamed.
    Service<void(Library* library, int32_t item, const CountedString& oldName, const CountedString& newName)>
        classRenamed{"ClassManagement", "classRenamed"};
    // Tells the open SQL query documents that a file class of the current
    // library has a new name; no query document is open while the query
    // tool has not installed it.
    Service<void(const CountedString& oldName, const CountedString& newName)> renameInQueryDocuments{
        "ClassManagement", "renameInQueryDocuments"};
    // Replaces the old name by the new one in the method texts of the
    // library: 0 or 1 success.
    Service<int16_t(Library* library, const CountedString& oldName, const CountedString& newName)>
        replaceInMethods{"ClassManagement", "replaceInMethods"};
    // The recently used classes: 1 used, 2 instance used, 3 removed, 4
    // renamed.
    Service<void(int16_t operation, Library* library, int32_t item)> recentClasses{"ClassManagement",
                                                                                   "recentClasses"};
    // The menu bar: whether an installed instance of the menu is on it, and
    // taking it off.
    Service<bool(Library* library, int32_t item)> menuOnBar{"ClassManagement", "menuOnBar"};
    Service<void(Library* library, int32_t item)> takeMenuOffBar{"ClassManagement", "takeMenuOffBar"};
};

// The state class management keeps: its services, the current report
// class and the system's name-check option.
struct ClassManagementState {
    ClassManagementServices services;
    ClassLocator currentReport;
    // On, except while the SQL query tool makes a file class from a query.
    bool nameCheck = true;
};
ClassManagementState& ClassManagement();

// Tells the open editor of the class, if any, that the class changed;
// nothing while no editors can be open.
void NotifyClassChanged(Library* library, int32_t item);

// The one entry of class operations: address is the class (library and
// item; in/out: a copy names the new class), text the new name (101-113,
// 70, 71, 73; null opens the new-class dialog) or the description (72);
// position the field number for 10 or a pointer to a 32-bit position for
// 60-63 (0: -1); skipCheck suppresses the file-class name rule. 0 or an
// error (101: the message is in the shared error text).
int16_t ManageClass(ClassLocator& address, int16_t operation, CountedString* text, intptr_t position,
                    bool skipCheck);

// Opens the new-class dialog for the operation (closing an open one first).
void OpenNewClassDialog(int16_t operation, Library* library, int32_t item);
// Whether an execution context in the method queue runs a method of the
// class.
bool IsClassQueued(Library* library, int32_t item);
// Closes every open design window that does not belong to the class.
void CloseOtherDesignWindows(Library* library, int32_t item);
// The file-class name rule: blanks become "_" in the text, then every
// character must be an identifier character and the first not below "A".
bool CheckFileClassName(CountedString& name);
