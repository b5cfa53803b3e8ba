/*
 * Runs the dialogs that choose columns, a format and a file for import and export, and the
 * commands that open them. The dialogs work on one shared column set, whose existence is checked
 * before they open and relied on afterwards. An event goes from HandleNavigation to
 * HandleDialogEvent, and an OK goes on through EndWithResult to the dialog's own Ok, which decides
 * whether the window closes. An import passes through two dialogs: the first picks format and
 * file, BeginImportFromFile reads the header, and the second owns the format until it has run.
 */
#include "output/import_export_windows.h"

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "fields/list_field_base.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "output/channels.h"
#include "output/import_export_dialogs.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "shell/dialogs/import_export_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"

namespace {

// The first text of the format names: text 10000 + the format type.
constexpr int32_t TextFirstFormatName = 10001;

// Null when the set could not be allocated. The functions that open dialogs test for that; code
// inside an open dialog uses the result directly.
ColumnSet* Shared() {
    return ImportExportState::Instance().SharedColumns();
}

ItemAddress AddressOf(Library* library) {
    ItemAddress address;
    address.m_library = library;
    return address;
}

// Codes up to 99, such as a cancel by the user, are not shown; larger ones are the numbers of
// their messages.
void ShowCode(int16_t code) {
    if (code > 99)
        ShowOkMessage(code, nullptr);
}

// Puts the command at the front, so of two commands posted in a row the second runs first. Without
// a main queue the command is dropped.
void PostCommand(int32_t command) {
    if (ActionQueue* queue = QueueEntry(QueueEntryMain))
        queue->PushFront(std::make_unique<CommandAction>(command));
}

} // namespace

// Both tests are needed: the content must be one of these dialogs, and the template number tells
// which. Callers cast the content to the concrete class on the strength of that number.
NativeWindow* FindDialogWindow(int32_t templateNumber) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_template == templateNumber && dynamic_cast<ImportExportDialog*>(window->m_content))
            return window;
    return nullptr;
}

// ---- ImportExportDialog ----

ImportExportDialog::ImportExportDialog(int32_t menuNumber, int32_t firstMenuCommand)
    : ContainerObject(DialogWindowKind), m_menuNumber(menuNumber), m_firstMenuCommand(firstMenuCommand) {}

NativeWindow* ImportExportDialog::OpenWindow(ImportExportDialog* dialog, int32_t templateNumber) {
    NativeWindow* window = NativeWindowDialog(dialog, templateNumber, false);
    if (window != nullptr)
        window->m_windowKind = DialogWindowKind;
    return window;
}

// The last stop for events that the derived dialogs have not used: it knows just the OK and Cancel
// buttons.
void ImportExportDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    if (kind != DialogEventClick)
        return;
    if (identifier == FieldDefaultButton)
        EndWithResult(DialogResultOk);
    else if (identifier == FieldCancelButton)
        EndWithResult(DialogResultCancel);
}

void ImportExportDialog::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    // The code an event of leaving a field gives.
    constexpr int32_t CodeLeaveField = 4;
    int32_t kind = 0, code = 0, number = 0, value = 0;
    if (!result.IsSet() && source != nullptr && action.GetEventInfo(source, kind, code, number, value)) {
        // The event's code can itself be a dialog result. That ends the dialog at once, and the
        // event goes no further to the container.
        if (code == DialogResultOk || code == DialogResultCancel) {
            EndWithResult(static_cast<int16_t>(code));
            result.SetHandled();
            return;
        }
        // Clicks keep their kind, while leaving a field is passed on as DialogEventChanged whether
        // or not its text differs. Handlers have to compare for themselves, as StoreSelectedColumn
        // does.
        if (kind == DialogEventClick || kind == DialogEventDoubleClick)
            HandleDialogEvent(static_cast<int16_t>(kind), source->m_fieldId);
        else if (code == CodeLeaveField)
            HandleDialogEvent(DialogEventChanged, source->m_fieldId);
    }
    ContainerObject::HandleNavigation(source, action, result);
}

// An OK closes the window only when Ok returns true, so a dialog can refuse and stay open with its
// fields intact. A cancel never calls Ok.
void ImportExportDialog::EndWithResult(int16_t result) {
    if (result == DialogResultOk && !Ok())
        return;
    CloseDialog();
}

// Takes the menu off the bar before the window goes. It is also called directly to replace an open
// dialog, and nothing is run or asked then.
void ImportExportDialog::CloseDialog() {
    if (m_menu.IsSet()) {
        m_menu.PlaceOnMenuBar(0);
        m_menu.Release();
    }
    if (m_nativeWindow != nullptr)
        m_nativeWindow->Close(false);
}

// The menu is on the bar only while the dialog is active, and is opened anew each time. Menu
// number 0 means the dialog has none.
void ImportExportDialog::OnActivate(bool active) {
    if (m_menuNumber == 0)
        return;
    if (active) {
        if (m_menu.OpenBuiltIn(m_menuNumber, m_menuNumber))
            m_menu.PlaceOnMenuBar(DialogMenuBarPosition);
    } else if (m_menu.IsSet()) {
        m_menu.PlaceOnMenuBar(0);
        m_menu.Release();
    }
}

void ImportExportDialog::ExecuteCommand(int32_t command, int32_t, int32_t) {
    int32_t line = command - m_firstMenuCommand + 1;
    if (m_firstMenuCommand != 0 && line >= MenuLineFileClassColumns && line <= MenuLineClearColumns)
        RunMenuLine(static_cast<int16_t>(line));
}

// Null when there is no such field or it is not a list. Callers use the result unchecked, so the
// window template must contain the identifier they ask for.
ListFieldBase* ImportExportDialog::List(int32_t identifier) const {
    return dynamic_cast<ListFieldBase*>(FindChild(identifier, true));
}

TextButtonControl* ImportExportDialog::Button(int32_t identifier) const {
    return dynamic_cast<TextButtonControl*>(FindChild(identifier, true));
}

void ImportExportDialog::SetFieldText(int32_t identifier, const CountedString& text) {
    FindChild(identifier, true)->SetText(text, true);
}

void ImportExportDialog::GetFieldText(int32_t identifier, CountedString& out) const {
    FindChild(identifier, true)->GetText(out);
}

void ImportExportDialog::FillFormatList(int32_t identifier, int32_t type) {
    ListFieldBase* list = List(identifier);
    // Reads names until the first empty text, so the texts must follow each other without a gap.
    // Each line carries its format type as its value: text 10003 is type 3. Selecting by type
    // below relies on the lines standing in that same order.
    for (int32_t n = 0;; ++n) {
        String255 name;
        LoadResourceText(TextFirstFormatName + n, name);
        if (name.IsEmpty())
            break;
        list->InsertLine(0, name, static_cast<uint32_t>(n + 1));
    }
    list->SetCurrentLine(type, true);
}

// ---- ColumnSetDialog ----

ColumnSetDialog::ColumnSetDialog(int32_t menuNumber, int32_t firstMenuCommand, Library* library,
                                 bool withSort)
    : ImportExportDialog(menuNumber, firstMenuCommand), m_library(library), m_withSort(withSort) {}

void ColumnSetDialog::ShowColumnSet() {
    ColumnSet& set = *Shared();
    String255 name;
    if (!set.mainFile.IsUnset())
        GetFileClassNameOfReference(set.mainFile, name, false);
    SetFieldText(FieldMainFileClass, name);
    FillColumnList();
    // With no column selected, SelectColumn finds nothing to store. Otherwise the text still in
    // the fields would be written into the set that has just been filled.
    m_column = 0;
    SelectColumn(1);
}

void ColumnSetDialog::FillColumnList() {
    ListFieldBase* list = List(FieldColumnList);
    // Deletes from the end, so the numbers of the lines still to go do not shift.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    const ColumnSet& set = *Shared();
    // The column number is stored as the line's value, since a column without a line makes line
    // and column numbers differ.
    for (int16_t column = 1; column <= ColumnSetMaxColumns; ++column) {
        String255 text;
        if (GetColumnListLine(set, column, WithClassPrefix(), m_withSort, text))
            list->InsertLine(0, text, static_cast<uint32_t>(column));
    }
}

// Brings one column's line up to date without rebuilding the list: the line is replaced while the
// column still has a text, and removed when it has none.
void ColumnSetDialog::RefreshColumnLine(int16_t column) {
    ListFieldBase* list = List(FieldColumnList);
    int32_t line = list->FindLineByValue(static_cast<uint32_t>(column));
    String255 text;
    bool shown = GetColumnListLine(*Shared(), column, WithClassPrefix(), m_withSort, text);
    if (line != 0 && shown)
        list->SetLine(line, &text, static_cast<uint32_t>(column));
    else if (line != 0)
        list->DeleteLine(line);
}

// Moves the reference field and the sort button into the shared set for the selected column. Text
// that does not parse is left in the field and not stored; since m_shownReference then stays as it
// was, the next call tries it again.
void ColumnSetDialog::StoreSelectedColumn() {
    if (m_column < 1 || m_column > ColumnSetMaxColumns)
        return;
    ColumnSet& set = *Shared();
    String255 text;
    GetFieldText(FieldColumnReference, text);
    VariableReference typed;
    typed.Init();
    typed.SetAddress(AddressOf(m_library));
    bool parsed = true;
    if (!text.IsEmpty()) {
        int32_t errorStart = 0, errorEnd = 0;
        parsed = typed.ParseText(AddressOf(m_library), text.Text(), text.Length(), errorStart, errorEnd,
                                 false, 0) == 0;
    }
    bool changed = false;
    // Only what the user changed since the column was shown is stored, so
    // that a set filled meanwhile is not overwritten by what the fields
    // showed before.
    if (parsed && text.Compare(m_shownReference) != 0) {
        m_shownReference.Copy(text);
        bool wasInUse = set.InUse(m_column);
        // Empty text counts as a change only if the column was in use, other text only if the
        // column was free or held a different reference. Retyping the same reference in another
        // spelling therefore stores nothing.
        if (text.IsEmpty() ? wasInUse : !wasInUse || !typed.Equals(set.columns[m_column], false)) {
            if (text.IsEmpty())
                set.columns[m_column].Reset();
            else
                set.columns[m_column].CopyFrom(typed);
            changed = true;
        }
    }
    if (m_withSort && Button(FieldSortColumn)->IsChecked() != m_shownSort) {
        bool sort = Button(FieldSortColumn)->IsChecked();
        m_shownSort = sort;
        int16_t before = set.sortColumn;
        if (sort)
            set.sortColumn = m_column;
        else if (set.sortColumn == m_column)
            set.sortColumn = 0;
        if (before != set.sortColumn) {
            changed = true;
            if (before != 0 && before != m_column)
                RefreshColumnLine(before);
        }
    }
    if (changed)
        RefreshColumnLine(m_column);
}

void ColumnSetDialog::SelectColumn(int16_t column) {
    if (column < 1 || column > ColumnSetMaxColumns)
        return;
    // Has to run while m_column still names the old column, because the fields are about to show
    // the new one.
    StoreSelectedColumn();
    m_column = column;
    ColumnSet& set = *Shared();
    String255 text;
    if (set.InUse(column))
        CurrentDataContext()->GetReferenceName(set.columns[column], true, false, text);
    SetFieldText(FieldColumnReference, text);
    // The text and button state as shown become the baseline against which the next store looks
    // for changes by the user.
    m_shownReference.Copy(text);
    m_shownSort = set.sortColumn == column;
    if (m_withSort)
        Button(FieldSortColumn)->SetChecked(m_shownSort);
    ListFieldBase* list = List(FieldColumnList);
    // A column without a line can still be edited; the list then keeps its present selection.
    if (int32_t line = list->FindLineByValue(static_cast<uint32_t>(column)); line != 0)
        list->SetCurrentLine(line, true);
}

void ColumnSetDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    ColumnSet& set = *Shared();
    // Takes the main file class from its name. An empty name clears it. An unknown name gives a
    // message and returns to the field, and the set keeps the file class it had.
    if (kind == DialogEventChanged && identifier == FieldMainFileClass) {
        String255 name;
        GetFieldText(FieldMainFileClass, name);
        if (name.IsEmpty()) {
            set.mainFile.Reset();
            return;
        }
        int32_t group = 0;
        if (!FindUserFileClassGroup(AddressOf(m_library), name, group, false)) {
            ShowOkMessage(ErrorNoFileClassOfName, nullptr);
            SetCurrentChild(FindChild(FieldMainFileClass, true));
            return;
        }
        // The reference is built afresh from library and group alone, so nothing of an earlier one
        // remains in it.
        set.mainFile.Reset();
        set.mainFile.Init();
        set.mainFile.SetAddress(AddressOf(m_library));
        set.mainFile.m_group = group;
        return;
    }
    if (kind == DialogEventChanged && identifier == FieldColumnReference) {
        StoreSelectedColumn();
        return;
    }
    if (kind == DialogEventClick && identifier == FieldColumnList) {
        ListFieldBase* list = List(FieldColumnList);
        int32_t line = list->CurrentLine();
        // The line's value, not its position, is the column number. The text of the column being
        // left is stored on the way.
        if (line != 0)
            SelectColumn(static_cast<int16_t>(list->GetLineValue(line)));
        return;
    }
    ImportExportDialog::HandleDialogEvent(kind, identifier);
}

void ColumnSetDialog::Notify(int16_t code, intptr_t value, int32_t value2) {
    // Sent by the class choice dialog once it has filled the shared set. The fields are shown anew
    // without being stored first, as they still hold the old contents.
    if (code == NotifyColumnSetFilled) {
        ShowColumnSet();
        return;
    }
    ImportExportDialog::Notify(code, value, value2);
}

void ColumnSetDialog::RunMenuLine(int16_t line) {
    ColumnSet& set = *Shared();
    switch (line) {
    case MenuLineFileClassColumns:
    case MenuLineReportColumns:
        ClassChoiceDialog::Open(this, m_library, line == MenuLineReportColumns);
        return;
    case MenuLineInsertColumn:
    case MenuLineDeleteColumn: {
        // Typed text is stored before the columns move; after that it would belong to a different
        // column.
        StoreSelectedColumn();
        int16_t column = m_column;
        if (line == MenuLineInsertColumn)
            InsertColumn(set, column);
        else
            DeleteColumn(set, column);
        FillColumnList();
        // Keeps SelectColumn from storing the text of the old column over the one that now has its
        // number. For that reason the number was saved in a local variable first.
        m_column = 0;
        SelectColumn(column);
        SetCurrentChild(FindChild(FieldColumnReference, true));
        return;
    }
    case MenuLineClearColumns:
        // Nothing is stored beforehand, since the whole set is being emptied.
        set.Clear();
        FillColumnList();
        m_column = 0;
        SelectColumn(1);
        return;
    default:
        return;
    }
}

// ---- ExportDialog ----

ExportDialog::ExportDialog(Library* library)
    : ColumnSetDialog(ExportDialogMenu, FirstExportMenuCommand, library, true) {}

int16_t ExportDialog::Open(Library* library) {
    ColumnSet* set = Shared();
    if (set == nullptr)
        return ErrorOutOfMemory;
    // A second call brings the open window forward and leaves it as it is, with the library it was
    // opened for.
    if (NativeWindow* open = FindDialogWindow(ExportDialogWindow)) {
        open->BringToFront(true);
        return 0;
    }
    auto* dialog = new ExportDialog(library);
    if (OpenWindow(dialog, ExportDialogWindow) == nullptr)
        return ErrorOutOfMemory;
    dialog->FillFormatList(FieldFormatList, set->formatType);
    dialog->Button(FieldCurrentSearch)->SetChecked(set->useCurrentSearch != 0);
    dialog->FitLabelBeforeField(FieldColumnReference);
    dialog->ShowColumnSet();
    return 0;
}

// Depends on the format chosen in the shared set, so the answer can change while the dialog is
// open.
bool ExportDialog::WithClassPrefix() const {
    return Shared()->formatType == FormatTransfer;
}

void ExportDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    ColumnSet& set = *Shared();
    if (identifier == FieldFormatList && kind == DialogEventClick) {
        if (int32_t line = List(FieldFormatList)->CurrentLine(); line != 0) {
            bool prefixBefore = WithClassPrefix();
            set.formatType = static_cast<int32_t>(List(FieldFormatList)->GetLineValue(line));
            // The column list is rebuilt only when the change of format alters how its lines read.
            // Rebuilding loses the current line, so the selected column is looked up again by its
            // value.
            if (prefixBefore != WithClassPrefix()) {
                FillColumnList();
                List(FieldColumnList)
                    ->SetCurrentLine(List(FieldColumnList)->FindLineByValue(static_cast<uint32_t>(m_column)),
                                     true);
            }
        }
        return;
    }
    if (identifier == FieldFormatList && kind == DialogEventDoubleClick) {
        EndWithResult(DialogResultOk);
        return;
    }
    if (identifier == FieldCurrentSearch && kind == DialogEventClick) {
        set.useCurrentSearch = Button(FieldCurrentSearch)->IsChecked() ? 1 : 0;
        return;
    }
    if (identifier == FieldSortColumn && kind == DialogEventClick) {
        StoreSelectedColumn();
        return;
    }
    if (identifier == FieldColumnList && kind == DialogEventDoubleClick) {
        // A double click makes the selected column the sort column. StoreSelectedColumn compares
        // the button with the state last shown, so doing it twice has no further effect.
        Button(FieldSortColumn)->SetChecked(true);
        StoreSelectedColumn();
        return;
    }
    ColumnSetDialog::HandleDialogEvent(kind, identifier);
}

void ExportDialog::RunMenuLine(int16_t line) {
    if (line == MenuLineChooseSearch) {
        // The search option is set at once, while the command that chooses the search goes through
        // the main queue and runs after this call.
        Shared()->useCurrentSearch = 1;
        Button(FieldCurrentSearch)->SetChecked(true);
        PostCommand(CommandChooseSearch);
        return;
    }
    ColumnSetDialog::RunMenuLine(line);
}

bool ExportDialog::Ok() {
    // Takes in text that is still in the reference field, so the export uses it even if no event
    // for leaving the field came.
    StoreSelectedColumn();
    int16_t code = ExportColumnsToChosenFile(*Shared(), {});
    ShowCode(code);
    // A cancelled export gives a nonzero code too: the dialog stays open, though ShowCode says
    // nothing.
    return code == 0;
}

// ---- ImportDialog ----

ImportDialog::ImportDialog(Library* library, std::unique_ptr<ImportExportFormat> format)
    : ColumnSetDialog(ImportDialogMenu, FirstImportMenuCommand, library, false), m_format(std::move(format)) {
}

void ImportDialog::Open(Library* library, std::unique_ptr<ImportExportFormat> format) {
    // An open import dialog is closed rather than brought forward, because it holds the format of
    // the earlier file. Closing it does not run that import.
    if (NativeWindow* open = FindDialogWindow(ImportDialogWindow))
        static_cast<ImportDialog*>(open->m_content)->CloseDialog();
    auto* dialog = new ImportDialog(library, std::move(format));
    if (OpenWindow(dialog, ImportDialogWindow) == nullptr)
        return;
    String255 text;
    dialog->m_format->GetFileName(text);
    dialog->SetFieldText(FieldFileName, text);
    dialog->m_format->GetFormatName(text);
    dialog->SetFieldText(FieldFormatName, text);
    bool update = Shared()->updateExisting != 0;
    // The two buttons show the one updateExisting setting, so exactly one of them is checked here.
    dialog->Button(update ? FieldUpdateRecords : FieldInsertRecords)->SetChecked(true);
    dialog->FitLabelBeforeField(FieldColumnReference);
    dialog->ShowColumnSet();
}

void ImportDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    if (kind == DialogEventClick && (identifier == FieldInsertRecords || identifier == FieldUpdateRecords)) {
        Button(identifier)->SetChecked(true);
        // The update button is read back after the change, so a click on insert gives 0 only when
        // checking one button has unchecked the other.
        Shared()->updateExisting = Button(FieldUpdateRecords)->IsChecked() ? 1 : 0;
        return;
    }
    ColumnSetDialog::HandleDialogEvent(kind, identifier);
}

void ImportDialog::Notify(int16_t code, intptr_t value, int32_t value2) {
    // A format already open follows a change of the OEM setting. The pointer is null once Ok has
    // run the import.
    if (code == NotifyOemSettingChanged && m_format != nullptr) {
        m_format->SetOem(OemSettingOn());
        return;
    }
    ColumnSetDialog::Notify(code, value, value2);
}

bool ImportDialog::Ok() {
    StoreSelectedColumn();
    ColumnSet& set = *Shared();
    int32_t mode = set.updateExisting != 0 ? OptionImportUpdate : OptionImportInsert;
    // A set that does not pass keeps the dialog open with its format still unread, so the user can
    // correct the columns and press OK again.
    if (int16_t code = set.Validate(mode); code != 0) {
        ShowOkMessage(code, nullptr);
        return false;
    }
    m_format->SetOptions(mode, &set);
    // The empty settings mean no search and waiting for locks.
    ShowCode(RunImport(*m_format, {}));
    // The format has been read and cannot serve a second run, so it is deleted and the dialog
    // closes whatever code the import gave.
    m_format.reset();
    return true;
}

// ---- ImportFormatDialog ----

ImportFormatDialog::ImportFormatDialog() : ImportExportDialog(0, 0) {}

int16_t ImportFormatDialog::Open() {
    ColumnSet* set = Shared();
    if (set == nullptr)
        return ErrorOutOfMemory;
    if (NativeWindow* open = FindDialogWindow(ImportFormatDialogWindow)) {
        open->BringToFront(true);
        return 0;
    }
    auto* dialog = new ImportFormatDialog();
    if (OpenWindow(dialog, ImportFormatDialogWindow) == nullptr)
        return ErrorOutOfMemory;
    dialog->FillFormatList(FieldFormatList, set->formatType);
    return 0;
}

void ImportFormatDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    if (identifier == FieldFormatList && kind == DialogEventClick) {
        if (int32_t line = List(FieldFormatList)->CurrentLine(); line != 0)
            Shared()->formatType = static_cast<int32_t>(List(FieldFormatList)->GetLineValue(line));
        return;
    }
    if (identifier == FieldFormatList && kind == DialogEventDoubleClick) {
        EndWithResult(DialogResultOk);
        return;
    }
    ImportExportDialog::HandleDialogEvent(kind, identifier);
}

bool ImportFormatDialog::Ok() {
    int32_t type = Shared()->formatType;
    bool anyFile = Button(FieldAnyFile)->IsChecked();
    // Called with the chosen file; its return code comes back as the result of the whole choice.
    // The type is captured by value, so the format made is the one selected when OK was pressed.
    int16_t code = ImportFromFileWithDialog(type, anyFile, [type](DiskFile& file) -> int16_t {
        std::unique_ptr<ImportExportFormat> format;
        if (int16_t made = CreateImportExportFormat(format, type); made != 0)
            return made;
        format->SetOptions(OptionImportInsert, Shared());
        // The format closes the file from now on, with the import dialog
        // that owns it or when it is deleted.
        format->Open(ChannelInputFile, file, true);
        // Comes after Open, when the format has taken over the file. If no format could be made,
        // the file remains with the caller.
        file.Detach();
        return BeginImportFromFile(std::move(format));
    });
    ShowCode(code);
    return code == 0;
}

// ---- ClassChoiceDialog ----

ClassChoiceDialog::ClassChoiceDialog(ColumnSetDialog* owner, Library* library, bool reports)
    : ImportExportDialog(0, 0), m_owner(owner), m_library(library), m_reports(reports) {}

void ClassChoiceDialog::Open(ColumnSetDialog* owner, Library* library, bool reports) {
    // Closed and made anew instead of brought forward, since the owner, the library and the kind
    // of class may all be different this time.
    if (NativeWindow* open = FindDialogWindow(ClassChoiceWindow))
        static_cast<ClassChoiceDialog*>(open->m_content)->CloseDialog();
    auto* dialog = new ClassChoiceDialog(owner, library, reports);
    NativeWindow* window = OpenWindow(dialog, ClassChoiceWindow);
    if (window == nullptr)
        return;
    String255 title;
    LoadResourceText(reports ? TextReportChoiceTitle : TextFileClassChoiceTitle, title);
    window->SetTitle(title);
    // Without a library the window stays open with an empty list, and OK answers with a beep.
    if (library == nullptr)
        return;
    ListFieldBase* list = dialog->List(FieldClassList);
    int32_t item = 0;
    String255 name;
    // Each call moves item on to the next one of the wanted type and gives its name, until there
    // are no more.
    while (library->FindItemOfType(item, reports ? ClassTypeReport : ClassTypeFile, &name, true, false))
        list->InsertLine(0, name, static_cast<uint32_t>(item));
    if (list->LineCount() > 0)
        list->SetCurrentLine(1, true);
}

void ClassChoiceDialog::HandleDialogEvent(int16_t kind, int32_t identifier) {
    if (identifier == FieldClassList && kind == DialogEventDoubleClick) {
        EndWithResult(DialogResultOk);
        return;
    }
    ImportExportDialog::HandleDialogEvent(kind, identifier);
}

bool ClassChoiceDialog::Ok() {
    ListFieldBase* list = List(FieldClassList);
    int32_t line = list->CurrentLine();
    int32_t item = 0, type = 0;
    String255 name;
    if (line != 0)
        list->GetLineText(line, name);
    // The item is searched for again by name and its type compared, so one that was removed or
    // replaced since the list was filled is refused. The order of the tests matters: type has a
    // meaning only after FindItem succeeded.
    if (m_library == nullptr || line == 0 || !m_library->FindItem(name, item, type, true, false) ||
        type != (m_reports ? ClassTypeReport : ClassTypeFile)) {
        Beep();
        return false;
    }
    ColumnSet& set = *Shared();
    int32_t group = 0;
    // A report is filled in by its item number, a file class by its group, which must be found
    // from the name first. If either step fails, the dialog stays open.
    bool filled = m_reports ? FillColumnsFromReport(set, m_library, item)
                            : FindUserFileClassGroup(AddressOf(m_library), name, group, false) &&
                                  FillColumnsFromFileClass(set, AddressOf(m_library), group);
    if (!filled) {
        Beep();
        return false;
    }
    // The dialog that opened this one may have been closed meanwhile, so the pointer is checked
    // before it is used. The filled set is shared and remains either way.
    if (VisualObject::IsVisualObject(m_owner))
        m_owner->Notify(NotifyColumnSetFilled, 0, 0);
    return true;
}

// ---- Opening ----

namespace {

// Opens the dialog at once if there is a current data file. If not, it queues two commands and
// returns 0, which then means only that the request was accepted.
int16_t OpenAfterDataFile(int32_t dialogCommand, int16_t (*open)()) {
    if (Shared() == nullptr)
        return ErrorOutOfMemory;
    if (GetCurrentDataFile() == nullptr) {
        // Pushed in front in turn: the data file opens first.
        PostCommand(dialogCommand);
        PostCommand(CommandOpenDefaultDataFile);
        return 0;
    }
    return open();
}

// Gives ExportDialog::Open the form without arguments that OpenAfterDataFile calls, and picks the
// library at the moment of opening.
int16_t OpenExportOnCurrentLibrary() {
    return ExportDialog::Open(LibraryState().Current());
}

} // namespace

int16_t OpenExportDialog() {
    return OpenAfterDataFile(ExportDialogWindow, OpenExportOnCurrentLibrary);
}

int16_t OpenImportFormatDialog() {
    return OpenAfterDataFile(ImportFormatDialogWindow, ImportFormatDialog::Open);
}

// Returns true when the command belongs here, whether or not it succeeded. Menu line n has the
// command first + n - 1, so the upper bounds are exclusive: the last line has first +
// MenuLineClearColumns - 1.
bool RunImportExportCommandAction(int32_t command) {
    bool exportLine =
        command >= FirstExportMenuCommand && command < FirstExportMenuCommand + MenuLineClearColumns;
    bool importLine =
        command >= FirstImportMenuCommand && command < FirstImportMenuCommand + MenuLineClearColumns;
    if (exportLine || importLine) {
        // A line of the active dialog's menu.
        if (auto* dialog = dynamic_cast<ImportExportDialog*>(CurrentWindow()))
            dialog->ExecuteCommand(command, 0, 0);
        return true;
    }
    if (command != ExportDialogWindow && command != ImportFormatDialogWindow)
        return false;
    // The dialog commands are the same numbers as the window templates, which is why
    // OpenAfterDataFile can queue the template number as a command.
    int16_t code = command == ExportDialogWindow ? OpenExportDialog() : OpenImportFormatDialog();
    if (code != 0)
        ShowOkMessage(code, nullptr);
    return true;
}

int16_t BeginImportFromFile(std::unique_ptr<ImportExportFormat> format) {
    Library* library = LibraryState().Current();
    // On an error the format is deleted with the parameter, and the shared set has not been
    // touched yet.
    if (int16_t code = format->ReadHeader(AddressOf(library)); code != 0)
        return code;
    ColumnSet* set = Shared();
    if (set == nullptr)
        return ErrorOutOfMemory;
    // CopyFrom replaces the whole set with the format's columns, so the format type the user chose
    // is saved and put back.
    int32_t type = set->formatType;
    set->CopyFrom(format->Columns());
    set->formatType = type;
    ImportDialog::Open(library, std::move(format));
    return 0;
}
