// The dialog windows of the export and import of records.
//
// Each is a window laid out from a dialog template of the resource library
// (fields/template_layout.h) whose content is one of the objects below.
// Their fields are addressed by their identifiers, and what happens to them
// arrives as a pair (event kind, field identifier): kind 3 a field's text
// was changed, kind 4 a click, kind 5 a double click; a click on the
// default button (254) is OK, on the cancel button (255) cancel.
//
// The export dialog (window 1700) and the import dialog (window 1800) edit
// the column set the import and export share (ImportExportState): the main
// file class, the flags and the columns, one line of their column list for
// each column. While one of them is the active window its menu (17100,
// 18100) stands on the menu bar; its lines insert, delete and clear
// columns and fill the set from a file class chosen in the class list
// (window 1710). The commands of the menu lines reach the active dialog's
// ExecuteCommand. The import format dialog (window 1820) chooses the
// format of an import and the file; the file's header then fills the set and the import dialog opens with the
// format, which it owns until it imports or closes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/program_menus.h"
#include "core/memory/counted_string.h"
#include "windows/container_object.h"

class Library;
class ImportExportFormat;
class ListFieldBase;
class NativeWindow;
class TextButtonControl;
struct ColumnSet;

// The windows, by their template numbers.
constexpr int32_t ExportDialogWindow = 1700;
constexpr int32_t ClassChoiceWindow = 1710;
constexpr int32_t ImportDialogWindow = 1800;
constexpr int32_t ImportFormatDialogWindow = 1820;
// The menus of the export and the import dialog, and where they stand on
// the menu bar while their dialog is active.
constexpr int32_t ExportDialogMenu = 17100;
constexpr int32_t ImportDialogMenu = 18100;
constexpr int16_t DialogMenuBarPosition = 300;
// The commands of the menus' lines: the first line's, the others follow.
constexpr int32_t FirstExportMenuCommand = 3701;
constexpr int32_t FirstImportMenuCommand = 3801;
// The lines of the menus.
constexpr int16_t MenuLineFileClassColumns = 1;
constexpr int16_t MenuLineReportColumns = 2;
constexpr int16_t MenuLineChooseSearch = 3;
constexpr int16_t MenuLineInsertColumn = 4;
constexpr int16_t MenuLineDeleteColumn = 5;
constexpr int16_t MenuLineClearColumns = 6;

// Event kinds of the dialogs' fields.
constexpr int16_t DialogEventChanged = 3;
constexpr int16_t DialogEventClick = 4;
constexpr int16_t DialogEventDoubleClick = 5;
// Dialog results.
constexpr int16_t DialogResultOk = 6;
constexpr int16_t DialogResultCancel = 7;

// Field identifiers.
constexpr int32_t FieldFormatList = 1;
constexpr int32_t FieldClassList = 1;
constexpr int32_t FieldColumnList = 2;
constexpr int32_t FieldAnyFile = 10;
constexpr int32_t FieldMainFileClass = 20;
constexpr int32_t FieldCurrentSearch = 21; // export: the check box
constexpr int32_t FieldInsertRecords = 21; // import: the radio buttons
constexpr int32_t FieldUpdateRecords = 22;
constexpr int32_t FieldColumnReference = 30;
constexpr int32_t FieldSortColumn = 31;
constexpr int32_t FieldFileName = 850;
constexpr int32_t FieldFormatName = 851;
constexpr int32_t FieldDefaultButton = 254;
constexpr int32_t FieldCancelButton = 255;

// Texts: the titles of the class list, and the message of a file class
// name that names none.
constexpr int32_t TextFileClassChoiceTitle = 17001;
constexpr int32_t TextReportChoiceTitle = 17002;
constexpr int32_t ErrorNoFileClassOfName = 6201;
// The command action of the search choice window (the opening of the
// library's default data file, or one the user chooses, is
// CommandOpenDefaultDataFile).
constexpr int32_t CommandChooseSearch = 1554;

// The notice the class list gives its owner once it has filled the set.
constexpr int16_t NotifyColumnSetFilled = 11;
// The notice that copies the application's OEM setting into the format.
constexpr int16_t NotifyOemSettingChanged = 26;

// What the dialogs have in common: the events, the ending and the menu of
// the dialog while it is active.
class ImportExportDialog : public ContainerObject {
public:
    ZERVA_ALLOCATED_CLASS

    // An event of one of the dialog's fields.
    virtual void HandleDialogEvent(int16_t kind, int32_t identifier);
    // Ends the dialog with OK or cancel: OK closes it when it succeeded.
    void EndWithResult(int16_t result);
    // The dialog's menu comes onto the menu bar as it becomes active and
    // leaves it as it stops being active.
    void OnActivate(bool active) override;
    // A command of the dialog's menu.
    void ExecuteCommand(int32_t command, int32_t value, int32_t value2) override;
    // The events of the dialog's fields as they come up the chain: a click
    // and a double click, leaving a field as its change, OK and cancel.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;

    // Closes the dialog's window (freed at the next turn of the main loop).
    void CloseDialog();

protected:
    explicit ImportExportDialog(int32_t menuNumber, int32_t firstMenuCommand);
    // Lays the dialog out from its template; false when that failed.
    static NativeWindow* OpenWindow(ImportExportDialog* dialog, int32_t templateNumber);

    // OK: true when the dialog may close.
    virtual bool Ok() = 0;
    // A line of the dialog's menu (1 to 6).
    virtual void RunMenuLine(int16_t) {}

    ListFieldBase* List(int32_t identifier) const;
    TextButtonControl* Button(int32_t identifier) const;
    void SetFieldText(int32_t identifier, const CountedString& text);
    void GetFieldText(int32_t identifier, CountedString& out) const;
    // The formats (texts 10001 ... up to the first empty one) in the list,
    // the type's line current.
    void FillFormatList(int32_t identifier, int32_t type);

private:
    int32_t m_menuNumber;
    int32_t m_firstMenuCommand;
    MenuRef m_menu;
};

// The export and import dialogs: the column set, its list and the field of
// the selected column.
class ColumnSetDialog : public ImportExportDialog {
public:
    void HandleDialogEvent(int16_t kind, int32_t identifier) override;
    // Notice 11: the set was filled (main file class, list, column 1).
    void Notify(int16_t code, intptr_t value, int32_t value2) override;

    Library* ColumnLibrary() const { return m_library; }
    int16_t SelectedColumn() const { return m_column; }
    // Selects column n: the field of the column that was selected is stored
    // first.
    void SelectColumn(int16_t column);

protected:
    ColumnSetDialog(int32_t menuNumber, int32_t firstMenuCommand, Library* library, bool withSort);
    // Shows the set: the main file class, the list, column 1 selected.
    void ShowColumnSet();
    void FillColumnList();
    void RefreshColumnLine(int16_t column);
    // Stores the reference typed into the column field (and for export the
    // sort check box) into the selected column.
    void StoreSelectedColumn();
    // Lines 1, 2, 4, 5 and 6 of the menus.
    void RunMenuLine(int16_t line) override;
    virtual bool WithClassPrefix() const = 0;

    Library* m_library;
    int16_t m_column = 0;
    bool m_withSort;
    // What the column's field and the sort check box showed when the column
    // was selected.
    String255 m_shownReference;
    bool m_shownSort = false;
};

class ExportDialog : public ColumnSetDialog {
public:
    // Opens the dialog on the library, or brings the open one to the front;
    // 0 or 1109 when the column set cannot be made.
    static int16_t Open(Library* library);

    void HandleDialogEvent(int16_t kind, int32_t identifier) override;

protected:
    explicit ExportDialog(Library* library);
    bool Ok() override;
    void RunMenuLine(int16_t line) override;
    bool WithClassPrefix() const override;
};

class ImportDialog : public ColumnSetDialog {
public:
    // Closes an open import dialog and opens one on the library for the
    // format, which it owns from now on.
    static void Open(Library* library, std::unique_ptr<ImportExportFormat> format);

    void HandleDialogEvent(int16_t kind, int32_t identifier) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    ImportExportFormat* Format() const { return m_format.get(); }

protected:
    ImportDialog(Library* library, std::unique_ptr<ImportExportFormat> format);
    bool Ok() override;
    bool WithClassPrefix() const override { return false; }

private:
    std::unique_ptr<ImportExportFormat> m_format;
};

class ImportFormatDialog : public ImportExportDialog {
public:
    // Opens the dialog, or brings the open one to the front; 0 or 1109.
    static int16_t Open();

    void HandleDialogEvent(int16_t kind, int32_t identifier) override;

protected:
    ImportFormatDialog();
    bool Ok() override;
};

// The list of a library's file classes or reports from which the owner
// dialog's column set is filled.
class ClassChoiceDialog : public ImportExportDialog {
public:
    static void Open(ColumnSetDialog* owner, Library* library, bool reports);

    void HandleDialogEvent(int16_t kind, int32_t identifier) override;

protected:
    ClassChoiceDialog(ColumnSetDialog* owner, Library* library, bool reports);
    bool Ok() override;

private:
    ColumnSetDialog* m_owner;
    Library* m_library;
    bool m_reports;
};

// The open dialog window of the template, null when there is none.
NativeWindow* FindDialogWindow(int32_t templateNumber);

// The command actions that open the export and the import format dialog:
// when no data file is open, the opening of the library's data file runs
// first and the dialog opens afterwards. 0, or 1109 when the column set
// cannot be made.
int16_t OpenExportDialog();
int16_t OpenImportFormatDialog();
// Carries out command action 1700 or 1820 (a failure is shown), or a
// command of the dialogs' menus for the active dialog; false for any other
// command.
bool RunImportExportCommandAction(int32_t command);
// The file of an import is open and the format open on it: the format reads
// the file's header, its columns fill the shared set, and the import dialog
// opens with the format. 0 or the error of the header (the format is then
// deleted).
int16_t BeginImportFromFile(std::unique_ptr<ImportExportFormat> format);
