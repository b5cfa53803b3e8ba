// The library window (1300): every class of a library, one line each, and
// what the developer does to the selected classes; its rename and copy
// dialog (1310) and its space dialog (1320); and the copy of the selected
// classes into another library.
//
// The list holds the classes by type: file classes, menus, windows,
// reports, searches, system tables. Delete runs the forced delete on each
// selected class under a working message and stops at the first error or
// when the user cancels. Protect sets the protected flag of each; buttons 26
// and 27 set and clear its always-listed flag.
//
// Copying a class into another library makes a class of the same type and
// name there (without the file-class name rule) and gives it the source's
// content; a class of that name there is deleted first when the user
// agrees, a protected one refuses the copy.
#pragma once

#include <cstdint>
#include <vector>

#include "core/host/program_menus.h"
#include "fields/builtin_dialog.h"
#include "library/store/library.h"

class LibraryFile;

constexpr int32_t LibraryWindowKind = 1300;
constexpr int32_t RenameCopyDialogKind = 1310;
constexpr int32_t SpaceDialogKind = 1320;
// The command action that opens the help-bar options window.
constexpr int32_t CommandHelpBarOptions = 53;

// Fields of the library window.
constexpr int32_t FieldLibraryClasses = 1;
constexpr int32_t ButtonRenameClass = 20;
constexpr int32_t ButtonDeleteClasses = 21;
constexpr int32_t ButtonCopyClass = 22;
constexpr int32_t ButtonCopyToLibrary = 23;
constexpr int32_t ButtonProtectClasses = 24;
constexpr int32_t ButtonPrintListings = 25;
constexpr int32_t ButtonSetMark = 26;
constexpr int32_t ButtonClearMark = 27;
// Fields of the rename and copy dialog.
constexpr int32_t FieldNewClassName = 1;
constexpr int32_t FieldNewClassNameLabel = 901;
constexpr int32_t FieldRenameInMethods = 10;
// The field of the space dialog.
constexpr int32_t FieldSpaceFigure = 1;

// Texts and messages.
constexpr int32_t TextLibraryWindowTitle = 13000; // "$" the library file
constexpr int32_t MessageDeleteClasses = 13001;   // "$" the count
constexpr int32_t MessageReplaceInOtherLibrary = 13007;
constexpr int32_t MessageSpaceOutOfRange = 13009; // "$" the current figure
constexpr int32_t MessageProtectClasses = 13010;  // "$" the count
constexpr int32_t MessageMarkSettingsChanged = 13011;
constexpr int32_t TextReservingSpace = 13012;
constexpr int32_t TextRenameTitle = 13015;
constexpr int32_t TextCopyTitle = 13016;
constexpr int32_t TextCopyToLibraryTitle = 13017;
constexpr int32_t TextRenameLabel = 13018;
constexpr int32_t TextCopyLabel = 13019;
constexpr int32_t TextDeletingClasses = 13030;
constexpr int32_t TextFirstTypeName = 13041; // 13041-13046 by list order
constexpr int32_t MessageReplaceSeveral = 13064;
constexpr int32_t MessageNameTaken = 14007;
constexpr int32_t MessageProtectedInOtherLibrary = 1573;
constexpr int32_t MessageLinesNotMade = 24999; // "$" the types
constexpr int32_t MessageLibraryLocked = 1277;
// Notification code after classes were deleted.
constexpr int16_t NotifyClassesDeleted = 35;
// The largest figure the space dialog takes.
constexpr int32_t LargestSpaceFigure = 65520;
// The window's menu commands.
constexpr int32_t LibraryCommandLockFile = 1;
constexpr int32_t LibraryCommandReserveSpace = 2;
constexpr int32_t LibraryCommandPrintList = 3;
constexpr int32_t LibraryCommandMarkSettingsChanged = 4;
// The window's menu, on the menu bar while the window is active: its lines
// run the window's commands, command n as line command 3300 + n; the line
// of command 4 is checked while the library's settings are marked changed.
constexpr int32_t LibraryWindowMenu = 13300;
constexpr int32_t LibraryMenuCommandBase = 3300;
constexpr int16_t LibraryMenuBarPosition = 300;

class LibraryWindow : public BuiltInDialog {
public:
    ~LibraryWindow() override;
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;

    // Lists the classes again; keeps no selection.
    void FillList();
    // The items of the lines, in list order, and of the selected lines.
    const std::vector<int32_t>& ListedItems() const { return m_items; }
    std::vector<int32_t> SelectedItems() const;
    // Selects the lines of the items only.
    void SelectItems(const std::vector<int32_t>& items);

    // The buttons: 0 or the error shown.
    int16_t DeleteSelected();
    void ProtectSelected();
    void MarkSelected(bool on);
    // Button 25: the listing of each selected class by its type; false
    // when a print failed (the rest are not printed).
    bool PrintSelected();
    // Window command 4: asks, then marks the library's settings changed.
    void MarkSettingsChanged();
    // A command of the window's menu: 1 locks the library file (1277 is
    // shown when it cannot be), 2 opens the space dialog, 3 prints the
    // list of the classes, 4 marks the settings changed. False for a
    // command the window does not have.
    bool RunCommand(int32_t command);

    // The window's menu goes on the menu bar while the window is active.
    void OnActivate(bool active) override;

    static LibraryWindow* Find();

protected:
    explicit LibraryWindow(Library* library);
    friend int16_t OpenLibraryWindow(Library* library);
    void Closing(bool store) override;

private:
    // The menu's line of command 4 shows whether the settings are marked
    // changed.
    void ShowSettingsChanged();
    void TakeMenuOff();

    std::vector<int32_t> m_items;
    MenuRef m_menu;
};

enum class RenameCopyMode { Rename, Copy, CopyToLibrary };

class RenameCopyDialog : public BuiltInDialog {
public:
    RenameCopyMode Mode() const { return m_mode; }
    static RenameCopyDialog* Find();

protected:
    RenameCopyDialog(Library* library, int32_t item, RenameCopyMode mode, Library* target);
    bool Ok() override;
    friend int16_t OpenRenameCopyDialog(Library* library, int32_t item, RenameCopyMode mode, Library* target);

private:
    int32_t m_item;
    RenameCopyMode m_mode;
    Library* m_target;
};

class SpaceDialog : public BuiltInDialog {
public:
    static SpaceDialog* Find();
    // The figure shown when the dialog opened.
    int32_t CurrentFigure() const { return m_figure; }

protected:
    explicit SpaceDialog(Library* library);
    bool Ok() override;
    friend int16_t OpenSpaceDialog(Library* library);

private:
    int32_t m_figure = 0;
};

// Command action 1300: the library window of the library (null: the
// current one), brought to the front when open. 1 when the library is not
// an open library or its settings are marked changed; 1109 when the window
// cannot be made.
int16_t OpenLibraryWindow(Library* library);
int16_t OpenRenameCopyDialog(Library* library, int32_t item, RenameCopyMode mode, Library* target);
int16_t OpenSpaceDialog(Library* library);

// Copies one class into the target library under the name: a class of the
// name there is deleted first when replace is set, else 14007 is answered;
// a protected one answers 1573. 0 and the new class in out, or the error.
int16_t CopyClassIntoLibrary(const ClassLocator& source, const CountedString& name, Library* target,
                             bool replace, ClassLocator& out);

// Copies the selected classes of the window into the target. Option set:
// one by one under a working message the user can stop, each taken name
// asked with 13007 (No passes the class by); option clear: when any name
// is taken, 13064 asks once for them all. 0 when done, 1 when the user
// declined at 13064, 3 when stopped, else the first error of a copy.
int16_t CopyClassesToLibrary(LibraryWindow& window, uint8_t option, Library* target);

// The target chooser and the copy: the library chosen in an earlier pass is
// deleted when it is not an open library; an open library's file is used
// as that library; another is opened on its own (an error is shown and
// the chooser comes again). 0 when done, 1 when cancelled or declined.
// The chooser answers false when cancelled; it is the file dialog unless a
// test gives its own.
using TargetFileChooser = bool (*)(CountedString& name, uint8_t& option);
int16_t ChooseTargetLibraryWithDialog(LibraryWindow& window, uint8_t option, LibraryFile*& earlier,
                                      TargetFileChooser chooser = nullptr);

// The command actions of the class windows (1300, 4000, and 1500, 1553
// and 1554), and the lines of the library window's menu while that window
// is the current one: true when the command is one of them, its result in
// result.
bool RunClassWindowCommand(int32_t command, int16_t& result);
