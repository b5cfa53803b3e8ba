// The OK of the export and import dialogs driven as a user would: the
// records of the column set exported into the file chosen in the save
// dialog, and imported from the file chosen in the open dialog into an
// empty file class, the column set checked first. The editing of the
// column set the dialogs share: the lines of the column list, a column
// inserted or deleted with the sort column moving along, a set filled from
// a file class.
#include <fstream>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "library/manage/open_data_files.h"
#include "output/import_export_dialogs.h"
#include "output/import_export_errors.h"
#include "output/import_export_state.h"
#include "output/import_export_windows.h"
#include "platform/display/display.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/window_styles.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/output/import_export_data_fixture.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/support/headless_main_window.h"

namespace import_export_test {
namespace {

using namespace platform;

// Fills in a file dialog that is already open. It goes by the active window, so it has to run from
// a dialog_test::Script step while the code under test waits in the dialog; called earlier, it
// would address whatever window is active then. The Return key then accepts the typed path.
void Choose(const std::string& path) {
    SetDlgItemText(GetActiveWindow(), FileDialogNameEditId, path.c_str());
    dialog_test::Key(VK_RETURN);
}

// Adds a headless main window to the data file of the base fixture, for the tests that need
// windows or the file dialogs. The window opens after the data file and closes before it.
class ImportExportDialogs : public ImportExportDataTest {
protected:
    void SetUp() override {
        ImportExportDataTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be asked for here before a window is opened on a half-made fixture.
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main);
    }
    void TearDown() override {
        dialog_test::CloseHeadlessMainWindow(m_main);
        ImportExportDataTest::TearDown();
    }

    HWND m_main = nullptr;
};

// The dialog windows: their fields, events and menus.
class ImportExportDialogWindows : public ImportExportDialogs {
protected:
    void SetUp() override {
        ImportExportDialogs::SetUp();
        // Commands the dialogs post go into m_queue, where a test can count and read them. The
        // queue found here is remembered and put back in TearDown, since m_queue ends with the
        // fixture.
        m_savedQueue = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_queue);
    }
    void TearDown() override {
        // The order matters. The earlier queue returns first, then no window is current, then the
        // dialogs a test left open are closed and their windows deleted. Only after that is the
        // import and export state released, because the dialogs edit the column set it holds. The
        // main window and the data file go last.
        SetQueueEntry(QueueEntryMain, m_savedQueue);
        SetCurrentWindow(nullptr);
        for (int32_t number :
             {ExportDialogWindow, ImportDialogWindow, ImportFormatDialogWindow, ClassChoiceWindow})
            if (NativeWindow* window = FindDialogWindow(number))
                static_cast<ImportExportDialog*>(window->m_content)->CloseDialog();
        DeleteClosedWindows();
        ReleaseImportExportState();
        ImportExportDialogs::TearDown();
    }
    // Finds the dialog by the number of its window and checks its class. The result is null both
    // when no such window exists and when its content is of another class, so one EXPECT_EQ with
    // nullptr covers a closed dialog and one ASSERT_NE an open one.
    template <class Dialog> static Dialog* Open(int32_t number) {
        NativeWindow* window = FindDialogWindow(number);
        return window == nullptr ? nullptr : dynamic_cast<Dialog*>(window->m_content);
    }
    // Reads what the user would see in a field. The child is not checked for null, so the number
    // must be one of a field the dialog has.
    static std::string Text(const ContainerObject* dialog, int32_t field) {
        String255 text;
        dialog->FindChild(field, true)->GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    static ListFieldBase* ListOf(const ContainerObject* dialog, int32_t field) {
        return dynamic_cast<ListFieldBase*>(
            static_cast<const ContainerObject*>(dialog)->FindChild(field, true));
    }
    static TextButtonControl* ButtonOf(const ContainerObject* dialog, int32_t field) {
        return dynamic_cast<TextButtonControl*>(
            static_cast<const ContainerObject*>(dialog)->FindChild(field, true));
    }
    static std::string Line(const ContainerObject* dialog, int32_t field, int32_t line) {
        String255 text;
        ListOf(dialog, field)->GetLineText(line, text);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // Clicks the line of the column in the column list.
    static void ClickColumn(ColumnSetDialog* dialog, int16_t column) {
        // The line is looked up by its value, the column number, and made current. That alone is
        // only the list's state; the event sent afterwards is what makes the dialog take the
        // column as selected and fill its other fields.
        ListFieldBase* list = ListOf(dialog, FieldColumnList);
        list->SetCurrentLine(list->FindLineByValue(static_cast<uint32_t>(column)), true);
        dialog->HandleDialogEvent(DialogEventClick, FieldColumnList);
    }
    // The one column set that the export and import dialogs share. Tests fill it before a dialog
    // opens and read it after each step, so they see the dialog's edits directly, even once the
    // dialog has closed.
    ColumnSet& SharedSet() { return *ImportExportState::Instance().SharedColumns(); }
    ActionQueue m_queue;
    ActionQueue* m_savedQueue = nullptr;
    // Searches from the last column down, so gaps between used columns do not matter: with columns
    // 1 and 4 in use the result is 4. It is 0 when no column is in use.
    int16_t HighestColumn() {
        for (int16_t i = ColumnSetMaxColumns; i >= 1; --i)
            if (SharedSet().InUse(i))
                return i;
        return 0;
    }
    Library* LibraryOfTest() { return LibraryScope().m_library; }
};

// A round trip through one file. The three items have the amounts 0.01, 0.02 and 0.03, are
// exported as SYLK, imported into the empty class COPIES and exported from there as delimited
// text, which shows that the records really arrived.
TEST_F(ImportExportDialogs, OkExportsIntoTheFileOfTheSaveDialogAndImportsFromTheOpenDialog) {
    AddItems(3);
    auto set = std::make_unique<ColumnSet>();
    Columns(*set, ItemsClass, {FieldId, FieldAmount}, true);
    // Columns begins with Init on the set, so the format is given after it, here and again before
    // the import.
    set->formatType = FormatSylk;
    std::string path = m_folder + "/chosen.slk";
    // The script has to be in place before the call, since the export does not return until its
    // save dialog has been answered.
    dialog_test::Script({[&] { Choose(path); }});
    ASSERT_EQ(ExportColumnsToChosenFile(*set, {}), 0);
    // The B line gives 3 rows and 2 columns. Each row names its Y only in its first cell: row 2 is
    // written as C;Y2;X1;K2 and then C;X2;K0.02, the second cell taking the row from the one
    // before it.
    EXPECT_EQ(FileText("chosen.slk"),
              "ID;P05\r\nB;Y0000000003;X2\r\nC;Y1;X1;K1\r\nC;X2;K0.01\r\nC;Y2;X1;K2\r\n"
              "C;X2;K0.02\r\nC;Y3;X1;K3\r\nC;X2;K0.03\r\nE\r\n");

    Columns(*set, CopiesClass, {FieldId, FieldAmount}, false);
    set->formatType = FormatSylk;
    dialog_test::Script({[&] { Choose(path); }});
    // The set now names the fields of COPIES, and the same file is chosen again. The result is 0
    // for a finished import, as it is for the export.
    ASSERT_EQ(ImportColumnsFromChosenFile(*set, OptionImportInsert, false, {}), 0);
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldAmount}, "copies.csv"), 0);
    EXPECT_EQ(FileText("copies.csv"), "1,0.01\r\n2,0.02\r\n3,0.03\r\n");
}

TEST_F(ImportExportDialogs, AColumnSetThatIsRefusedAsksForNoFile) {
    auto set = std::make_unique<ColumnSet>();
    Columns(*set, ItemsClass, {}, false);
    // No script is installed for this call: a set without columns is refused with its own error
    // before a file dialog would be shown.
    EXPECT_EQ(ExportColumnsToChosenFile(*set, {}), ErrorNoExportColumns);
    // A cancel in the file dialog.
    Columns(*set, ItemsClass, {FieldId}, false);
    dialog_test::Script({[] { dialog_test::Key(VK_ESCAPE); }});
    // A cancelled file dialog gives 1, which the caller can tell both from 0 for a finished export
    // and from the error code above.
    EXPECT_EQ(ExportColumnsToChosenFile(*set, {}), 1);
}

// Walks one open dialog through its edits, each step starting from the state the last one left.
// The columns begin as ID, NAME, AMOUNT, RATE and WHEN, with column 5, WHEN, as the sort column.
TEST_F(ImportExportDialogWindows, TheExportDialogShowsTheSetAndEditsItsColumns) {
    Columns(SharedSet(), ItemsClass, {FieldId, FieldName, FieldAmount, FieldRate, FieldWhen}, false);
    SharedSet().formatType = FormatSylk;
    // Columns was told not to sort and would in any case only pick the ID column, so the sort
    // column is set by hand. At 5 it lies behind the place of the later insertion and has to move
    // with it.
    SharedSet().sortColumn = 5;
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    // A second opening brings the same window to the front.
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    EXPECT_EQ(Open<ExportDialog>(ExportDialogWindow), dialog);

    // The format list has its lines in the order of the format types, so the number of the current
    // line can be compared with the type itself.
    ListFieldBase* formats = ListOf(dialog, FieldFormatList);
    EXPECT_EQ(formats->LineCount(), 8);
    EXPECT_EQ(formats->CurrentLine(), FormatSylk);
    EXPECT_EQ(Text(dialog, FieldMainFileClass), "ITEMS");
    // The list has a line for each of the 400 columns a set can hold, used or not. A line is the
    // column number, a tab, then a star for the sort column or a blank, then the field name.
    EXPECT_EQ(ListOf(dialog, FieldColumnList)->LineCount(), 400);
    EXPECT_EQ(Line(dialog, FieldColumnList, 1), "1\t ID");
    EXPECT_EQ(Line(dialog, FieldColumnList, 5), "5\t*WHEN");
    EXPECT_EQ(dialog->SelectedColumn(), 1);
    EXPECT_EQ(Text(dialog, FieldColumnReference), "ITEMS:ID");
    EXPECT_FALSE(ButtonOf(dialog, FieldSortColumn)->IsChecked());

    ClickColumn(dialog, 5);
    EXPECT_EQ(Text(dialog, FieldColumnReference), "ITEMS:WHEN");
    EXPECT_TRUE(ButtonOf(dialog, FieldSortColumn)->IsChecked());

    // An empty column inserted at column 3 moves the sort column from 5 to
    // 6; the same column stays selected, empty now.
    ClickColumn(dialog, 3);
    // Menu lines count from 1, so the command of a line is the first command plus the line less 1.
    // The insertion happens at the selected column 3: AMOUNT moves from 3 to 4, RATE from 4 to 5
    // and WHEN from 5 to 6.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineInsertColumn - 1, 0, 0);
    EXPECT_EQ(SharedSet().sortColumn, 6);
    EXPECT_FALSE(SharedSet().InUse(3));
    EXPECT_EQ(SharedSet().columns[4].m_field, FieldAmount);
    EXPECT_EQ(Line(dialog, FieldColumnList, 3), "3\t ");
    EXPECT_EQ(Line(dialog, FieldColumnList, 6), "6\t*WHEN");
    EXPECT_EQ(dialog->SelectedColumn(), 3);
    EXPECT_EQ(Text(dialog, FieldColumnReference), "");
    // Deleting it moves the sort column back.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineDeleteColumn - 1, 0, 0);
    EXPECT_EQ(SharedSet().sortColumn, 5);
    EXPECT_EQ(Line(dialog, FieldColumnList, 3), "3\t AMOUNT");
    EXPECT_EQ(Text(dialog, FieldColumnReference), "ITEMS:AMOUNT");

    // A double click on a column makes it the sort column.
    ClickColumn(dialog, 2);
    dialog->HandleDialogEvent(DialogEventDoubleClick, FieldColumnList);
    EXPECT_EQ(SharedSet().sortColumn, 2);
    EXPECT_EQ(Line(dialog, FieldColumnList, 2), "2\t*NAME");
    EXPECT_EQ(Line(dialog, FieldColumnList, 5), "5\t WHEN");

    // The format list sets the type; the transfer format shows the class
    // names.
    formats->SetCurrentLine(FormatTransfer, true);
    dialog->HandleDialogEvent(DialogEventClick, FieldFormatList);
    EXPECT_EQ(SharedSet().formatType, FormatTransfer);
    // The names change in lines already on the screen: choosing the format has to refill the
    // column list, not just store the type in the set.
    EXPECT_EQ(Line(dialog, FieldColumnList, 1), "1\t ITEMS:ID");

    // The search check box and the menu's search line.
    ButtonOf(dialog, FieldCurrentSearch)->SetChecked(true);
    dialog->HandleDialogEvent(DialogEventClick, FieldCurrentSearch);
    EXPECT_EQ(SharedSet().useCurrentSearch, 1);
    ButtonOf(dialog, FieldCurrentSearch)->SetChecked(false);
    dialog->HandleDialogEvent(DialogEventClick, FieldCurrentSearch);
    EXPECT_EQ(SharedSet().useCurrentSearch, 0);
    // The count is taken before the command, so the test asks for exactly one more entry and not
    // for a queue that was empty.
    size_t queued = QueueEntry(QueueEntryMain)->Count();
    // The menu line does two things: it switches the use of the current search on, in the set and
    // in the check box, and posts the command that lets the user choose the search. The flag was
    // cleared just before, so the 1 can only come from this line.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineChooseSearch - 1, 0, 0);
    EXPECT_EQ(SharedSet().useCurrentSearch, 1);
    EXPECT_TRUE(ButtonOf(dialog, FieldCurrentSearch)->IsChecked());
    ASSERT_EQ(QueueEntry(QueueEntryMain)->Count(), queued + 1);
    auto* posted = dynamic_cast<CommandAction*>(QueueEntry(QueueEntryMain)->Front());
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->Command(), CommandChooseSearch);
    // Removes the posted command so that it does not stay behind for later steps. The queue owns
    // its entries, so posted must not be used after this.
    QueueEntry(QueueEntryMain)->DeleteAll();

    // Clearing leaves no column and selects column 1; the main file class
    // stays.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineClearColumns - 1, 0, 0);
    // The set is searched from its end, so a column left behind at a high number would be found
    // too, not just one of the first few.
    EXPECT_EQ(HighestColumn(), 0);
    EXPECT_EQ(SharedSet().sortColumn, 0);
    EXPECT_EQ(dialog->SelectedColumn(), 1);
    EXPECT_EQ(SharedSet().mainFile.m_group, ItemsClass);
}

TEST_F(ImportExportDialogWindows, TypedNamesSetTheMainFileClassAndTheColumn) {
    Columns(SharedSet(), ItemsClass, {FieldId}, false);
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);

    // The rows build on each other. COPIES is accepted, NOSUCH is refused with one message and
    // must leave COPIES in place, which is why its expected class is the same, and the empty name
    // unsets the main file class without a message.
    const struct {
        const char* name;
        int32_t group;
        bool refused;
    } names[] = {{"COPIES", CopiesClass, false}, {"NOSUCH", CopiesClass, true}, {"", 0, false}};
    for (const auto& c : names) {
        // The messages are collected in a list shared by all steps, so it is emptied for each
        // name; otherwise the refusal of the second name would still be counted for the third.
        ShownMessages().clear();
        dialog->FindChild(FieldMainFileClass, true)->SetText(String255(c.name), false);
        dialog->HandleDialogEvent(DialogEventChanged, FieldMainFileClass);
        // An unset reference is compared as 0, so the test does not depend on what its class
        // number holds at that time.
        EXPECT_EQ(SharedSet().mainFile.IsUnset() ? 0 : SharedSet().mainFile.m_group, c.group) << c.name;
        ASSERT_EQ(ShownMessages().size(), c.refused ? 1u : 0u) << c.name;
        if (c.refused) {
            EXPECT_EQ(ShownMessages()[0].number, ErrorNoFileClassOfName);
        }
    }

    // Column 2 is empty at first, as the set was given ID alone. Typing a reference of class and
    // field puts the field into the selected column and renews its line in the list.
    ClickColumn(dialog, 2);
    dialog->FindChild(FieldColumnReference, true)->SetText(String255("ITEMS:FLAG"), false);
    dialog->HandleDialogEvent(DialogEventChanged, FieldColumnReference);
    EXPECT_EQ(SharedSet().columns[2].m_group, ItemsClass);
    EXPECT_EQ(SharedSet().columns[2].m_field, FieldFlag);
    EXPECT_EQ(Line(dialog, FieldColumnList, 2), "2\t FLAG");
    // Emptying the field empties the column.
    dialog->FindChild(FieldColumnReference, true)->SetText(String255(""), false);
    dialog->HandleDialogEvent(DialogEventChanged, FieldColumnReference);
    EXPECT_FALSE(SharedSet().InUse(2));
    EXPECT_EQ(Line(dialog, FieldColumnList, 2), "2\t ");
}

namespace {

// An event of one of a dialog's fields as it comes up the chain.
class DialogFieldEvent : public PendingAction {
public:
    // Carries a fixed kind and code and nothing else. It reports field 0 and value 0, so the field
    // an event belongs to is told by the child handed to HandleNavigation, not by the event.
    DialogFieldEvent(int32_t kind, int32_t code)
        : PendingAction(PendingActionEvent), m_kind(kind), m_code(code) {}
    void Run() override {}
    bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& field, int32_t& value) override {
        kind = m_kind;
        code = m_code;
        field = 0;
        value = 0;
        return true;
    }

private:
    int32_t m_kind;
    int32_t m_code;
};

} // namespace

// The other tests call HandleDialogEvent themselves. Here the events enter through
// HandleNavigation with the child they come from, so the step that turns a field's event into a
// dialog event is tested as well.
TEST_F(ImportExportDialogWindows, TheFieldsEventsReachTheDialog) {
    Columns(SharedSet(), ItemsClass, {FieldId, FieldName}, false);
    SharedSet().formatType = FormatSylk;
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    // Sends one event from the field and tells whether the dialog set a result. The list steps
    // ignore that answer and look at the shared set; only the Cancel button is expected to set
    // one.
    auto deliver = [&](int32_t field, int32_t kind, int32_t code) {
        DialogFieldEvent event(kind, code);
        ActionResult result;
        dialog->HandleNavigation(dialog->FindChild(field, true), event, result);
        return result.IsSet();
    };
    // A click on the format list sets the type.
    ListOf(dialog, FieldFormatList)->SetCurrentLine(FormatDif, true);
    deliver(FieldFormatList, DialogEventClick, 1);
    EXPECT_EQ(SharedSet().formatType, FormatDif);
    // A click on the column list selects the column.
    ListOf(dialog, FieldColumnList)->SetCurrentLine(2, true);
    deliver(FieldColumnList, DialogEventClick, 1);
    EXPECT_EQ(dialog->SelectedColumn(), 2);
    EXPECT_EQ(Text(dialog, FieldColumnReference), "ITEMS:NAME");
    // Leaving the main file class field takes the name typed in it.
    dialog->FindChild(FieldMainFileClass, true)->SetText(String255("COPIES"), false);
    // The typed name alone changes nothing in the set; this event makes the dialog read the field.
    deliver(FieldMainFileClass, 1, 4);
    EXPECT_EQ(SharedSet().mainFile.m_group, CopiesClass);
    // A double click on a column makes it the sort column.
    deliver(FieldColumnList, DialogEventDoubleClick, 1);
    EXPECT_EQ(SharedSet().sortColumn, 2);
    // Cancel closes the dialog.
    EXPECT_TRUE(deliver(FieldCancelButton, 1, DialogResultCancel));
    DeleteClosedWindows();
    EXPECT_EQ(Open<ExportDialog>(ExportDialogWindow), nullptr);
}

TEST_F(ImportExportDialogWindows, TheDialogsMenuStandsOnTheMenuBarWhileItIsActive) {
    Columns(SharedSet(), ItemsClass, {FieldId}, false);
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    // Gives the place of a menu on the menu bar, or -1 when no menu of the number is found. The
    // reference is released on each call, so asking does not keep a menu in being that the dialog
    // has since taken away.
    auto barPosition = [](int32_t menuNumber) {
        MenuRef menu;
        int16_t position = menu.Find(menuNumber) ? menu.BarPosition() : -1;
        menu.Release();
        return position;
    };
    // Making the dialog current is what puts its menu on the bar, and making no window current
    // takes it away again, which the -1 further down shows.
    SetCurrentWindow(dialog);
    EXPECT_EQ(barPosition(ExportDialogMenu), DialogMenuBarPosition);
    MenuRef menu;
    ASSERT_TRUE(menu.Find(ExportDialogMenu));
    String255 text;
    menu.GetLineText(FirstExportMenuCommand + MenuLineInsertColumn - 1, text);
    EXPECT_STREQ(text.CText(), "&Insert a column");
    menu.Release();
    // The command of a line reaches the active dialog.
    CommandAction(FirstExportMenuCommand + MenuLineInsertColumn - 1).Run();
    EXPECT_FALSE(SharedSet().InUse(1));
    EXPECT_EQ(SharedSet().columns[2].m_field, FieldId);
    SetCurrentWindow(nullptr);
    EXPECT_EQ(barPosition(ExportDialogMenu), -1);
    // Without an active dialog it does nothing.
    CommandAction(FirstExportMenuCommand + MenuLineDeleteColumn - 1).Run();
    EXPECT_EQ(SharedSet().columns[2].m_field, FieldId);
}

TEST_F(ImportExportDialogWindows, OkOfTheExportDialogWritesTheChosenFile) {
    AddItems(2);
    Columns(SharedSet(), ItemsClass, {FieldId, FieldAmount}, true);
    SharedSet().formatType = FormatDelimited;
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    std::string path = m_folder + "/dialog.csv";
    dialog_test::Script({[&] { Choose(path); }});
    // OK asks for the file, writes it and closes the dialog within this one call, so dialog is not
    // used again; the checks below go by the window number and the shared set.
    dialog->HandleDialogEvent(DialogEventClick, FieldDefaultButton);
    EXPECT_EQ(FileText("dialog.csv"), "1,0.01\r\n2,0.02\r\n");
    EXPECT_EQ(FindDialogWindow(ExportDialogWindow), nullptr);
    // The set survives the dialog.
    EXPECT_EQ(SharedSet().formatType, FormatDelimited);
    EXPECT_EQ(SharedSet().columns[2].m_field, FieldAmount);
}

// Follows an import through both dialogs: format chosen from the list, file chosen in the open
// dialog, columns checked in the import dialog, records inserted by OK. The export that prepares
// the file uses a column set of its own and does not touch the shared one.
TEST_F(ImportExportDialogWindows, TheImportFormatDialogOpensTheImportDialogOnTheChosenFile) {
    AddItems(3);
    ASSERT_EQ(Export(FormatSylk, ItemsClass, {FieldId, FieldAmount}, "items.slk"), 0);
    // The export leaves its last record loaded in the main session, and the import is to start
    // without one.
    ClearMainSessionRecords({ItemsClass});
    Columns(SharedSet(), CopiesClass, {FieldId, FieldAmount}, false);
    ASSERT_EQ(ImportFormatDialog::Open(), 0);
    auto* formats = Open<ImportFormatDialog>(ImportFormatDialogWindow);
    ASSERT_NE(formats, nullptr);
    ListOf(formats, FieldFormatList)->SetCurrentLine(FormatSylk, true);
    formats->HandleDialogEvent(DialogEventClick, FieldFormatList);
    EXPECT_EQ(SharedSet().formatType, FormatSylk);
    std::string path = m_folder + "/items.slk";
    dialog_test::Script({[&] { Choose(path); }});
    // The double click takes the chosen format and asks for the file. By the time it returns, the
    // format dialog has closed and the import dialog stands open on that file.
    formats->HandleDialogEvent(DialogEventDoubleClick, FieldFormatList);
    EXPECT_EQ(FindDialogWindow(ImportFormatDialogWindow), nullptr);

    auto* dialog = Open<ImportDialog>(ImportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    // The path was given as items.slk; the dialog shows only the name, without the folder and in
    // capitals.
    EXPECT_EQ(Text(dialog, FieldFileName), "ITEMS.SLK");
    EXPECT_EQ(Text(dialog, FieldFormatName), "SYLK");
    EXPECT_EQ(Text(dialog, FieldMainFileClass), "COPIES");
    EXPECT_TRUE(ButtonOf(dialog, FieldInsertRecords)->IsChecked());
    EXPECT_EQ(Line(dialog, FieldColumnList, 2), "2\t AMOUNT");

    // The radio buttons set the update flag.
    dialog->HandleDialogEvent(DialogEventClick, FieldUpdateRecords);
    EXPECT_EQ(SharedSet().updateExisting, 1);
    dialog->HandleDialogEvent(DialogEventClick, FieldInsertRecords);
    EXPECT_EQ(SharedSet().updateExisting, 0);

    // Its menu while it is active.
    SetCurrentWindow(dialog);
    MenuRef menu;
    EXPECT_TRUE(menu.Find(ImportDialogMenu) && menu.BarPosition() == DialogMenuBarPosition);
    menu.Release();
    // The insertion and the deletion cancel each other out, so ID and AMOUNT are back in columns 1
    // and 2 when OK starts the import.
    dialog->ExecuteCommand(FirstImportMenuCommand + MenuLineInsertColumn - 1, 0, 0);
    EXPECT_FALSE(SharedSet().InUse(1));
    dialog->ExecuteCommand(FirstImportMenuCommand + MenuLineDeleteColumn - 1, 0, 0);
    EXPECT_EQ(SharedSet().columns[1].m_field, FieldId);

    dialog->HandleDialogEvent(DialogEventClick, FieldDefaultButton);
    EXPECT_EQ(FindDialogWindow(ImportDialogWindow), nullptr);
    // The menu may be gone altogether or still exist away from the bar; both count as taken down.
    // Find comes first, so the position is only asked of a menu that was found.
    EXPECT_FALSE(menu.Find(ImportDialogMenu) && menu.BarPosition() != 0);
    menu.Release();
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldAmount}, "copies.csv"), 0);
    EXPECT_EQ(FileText("copies.csv"), "1,0.01\r\n2,0.02\r\n3,0.03\r\n");
}

TEST_F(ImportExportDialogWindows, CancelOfTheImportDialogDeletesItsFormat) {
    AddItems(1);
    ASSERT_EQ(Export(FormatDif, ItemsClass, {FieldId}, "one.dif"), 0);
    Columns(SharedSet(), CopiesClass, {FieldId}, false);
    SharedSet().formatType = FormatDif;
    std::unique_ptr<ImportExportFormat> format;
    ASSERT_EQ(CreateImportExportFormat(format, FormatDif), 0);
    // The format is made by hand here, without the format dialog, and works on the shared set that
    // the import dialog will edit.
    format->SetOptions(OptionImportInsert, &SharedSet());
    DiskFile file;
    ASSERT_EQ(file.Open(String255((m_folder + "/one.dif").c_str()), nullptr, true, false), 0);
    format->Open(ChannelInputFile, file, true);
    // The format reads on from the file it was given, so the local DiskFile lets go of it before
    // the test continues.
    file.Detach();
    // Moving the format hands it over to the import, and format is empty from here on. The test
    // therefore asks the dialog for it to see that it arrived.
    ASSERT_EQ(BeginImportFromFile(std::move(format)), 0);
    auto* dialog = Open<ImportDialog>(ImportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->Format(), nullptr);
    dialog->HandleDialogEvent(DialogEventClick, FieldCancelButton);
    EXPECT_EQ(FindDialogWindow(ImportDialogWindow), nullptr);
}

TEST_F(ImportExportDialogWindows, TheClassListFillsTheSetOfItsOwner) {
    Columns(SharedSet(), CopiesClass, {FieldName}, false);
    ASSERT_EQ(ExportDialog::Open(LibraryOfTest()), 0);
    auto* dialog = Open<ExportDialog>(ExportDialogWindow);
    ASSERT_NE(dialog, nullptr);
    // Opens the list of file classes for this dialog. The same window number serves the list of
    // reports further down, so the two are told apart by their titles.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineFileClassColumns - 1, 0, 0);
    auto* list = Open<ClassChoiceDialog>(ClassChoiceWindow);
    ASSERT_NE(list, nullptr);
    String255 title;
    FindDialogWindow(ClassChoiceWindow)->GetTitle(title);
    EXPECT_STREQ(title.CText(), "File Classes");
    // OK without a class chosen keeps the list open and the set as it was.
    list->HandleDialogEvent(DialogEventClick, FieldDefaultButton);
    EXPECT_EQ(Open<ClassChoiceDialog>(ClassChoiceWindow), list);
    EXPECT_EQ(SharedSet().columns[1].m_field, FieldName);
    // The report line opens the list of reports in its place.
    dialog->ExecuteCommand(FirstExportMenuCommand + MenuLineReportColumns - 1, 0, 0);
    DeleteClosedWindows();
    // The list of classes has been closed and deleted by now, so the pointer has to be fetched
    // again before it is used.
    list = Open<ClassChoiceDialog>(ClassChoiceWindow);
    ASSERT_NE(list, nullptr);
    FindDialogWindow(ClassChoiceWindow)->GetTitle(title);
    EXPECT_STREQ(title.CText(), "Reports");
    list->HandleDialogEvent(DialogEventClick, FieldCancelButton);
    EXPECT_EQ(FindDialogWindow(ClassChoiceWindow), nullptr);

    // A filled set shows in the owner: main file class, columns, column 1.
    ASSERT_TRUE(FillColumnsFromFileClass(SharedSet(), LibraryScope(), ItemsClass));
    // Column 3 is selected on purpose: only then does the check for column 1 show that the notice
    // moved the selection and did not just find it there.
    ClickColumn(dialog, 3);
    dialog->Notify(NotifyColumnSetFilled, 0, 0);
    EXPECT_EQ(Text(dialog, FieldMainFileClass), "ITEMS");
    EXPECT_EQ(Line(dialog, FieldColumnList, 1), "1\t*ID");
    EXPECT_EQ(Line(dialog, FieldColumnList, 8), "8\t NUMBER");
    EXPECT_EQ(dialog->SelectedColumn(), 1);
    EXPECT_TRUE(ButtonOf(dialog, FieldSortColumn)->IsChecked());
}

// Without a data file both functions return 0 but open no dialog. They queue two commands instead,
// first the opening of the default data file, then the dialog, so that the dialog finds a data
// file when its turn comes.
TEST_F(ImportExportDialogWindows, WithoutADataFileTheDataFileOpensBeforeTheDialog) {
    for (auto open : {OpenExportDialog, OpenImportFormatDialog}) {
        SetCurrentDataFile(nullptr);
        ASSERT_EQ(open(), 0);
        // Set again before the checks, so that a failing one does not leave the fixture and the
        // second pass without a data file.
        SetCurrentDataFile(m_link);
        EXPECT_EQ(FindDialogWindow(ExportDialogWindow), nullptr);
        EXPECT_EQ(FindDialogWindow(ImportFormatDialogWindow), nullptr);
        std::vector<int32_t> commands;
        // Takes the commands out one by one in their order. Unlink hands over the action, which is
        // deleted at the end of each pass, and the emptied queue lets the second function start
        // afresh.
        while (!m_queue.IsEmpty()) {
            auto action = m_queue.Unlink(m_queue.Front());
            commands.push_back(static_cast<CommandAction*>(action.get())->Command());
        }
        EXPECT_EQ(commands, (std::vector<int32_t>{CommandOpenDefaultDataFile,
                                                  open == OpenExportDialog ? ExportDialogWindow
                                                                           : ImportFormatDialogWindow}));
    }
    // With a data file the dialog opens at once, also as a queued command.
    ASSERT_EQ(OpenImportFormatDialog(), 0);
    EXPECT_NE(FindDialogWindow(ImportFormatDialogWindow), nullptr);
    EXPECT_TRUE(m_queue.IsEmpty());
    // The number of the window is also the number of the command that opens it, which is why the
    // queued list above can be compared with window numbers.
    CommandAction(ExportDialogWindow).Run();
    EXPECT_NE(FindDialogWindow(ExportDialogWindow), nullptr);
}

// The functions behind the column list work on a column set alone, so these tests take the data
// file for the field names but open no main window.
class ImportExportDialogColumns : public ImportExportDataTest {
protected:
    static std::string LineOf(const ColumnSet& set, int16_t column, bool prefix, bool markSort,
                              bool* shown = nullptr) {
        String255 line;
        // The text and the result are kept apart, because an empty text can be told from a refused
        // line only by what the function returns.
        bool kept = GetColumnListLine(set, column, prefix, markSort, line);
        if (shown != nullptr)
            *shown = kept;
        return std::string(reinterpret_cast<const char*>(line.Text()), line.Length());
    }
    // The fields the columns 1 to count name (0 for an empty column).
    static std::vector<int16_t> FieldsOf(const ColumnSet& set, int16_t count) {
        std::vector<int16_t> fields;
        for (int16_t i = 1; i <= count; ++i)
            fields.push_back(set.InUse(i) ? set.columns[i].m_field : 0);
        return fields;
    }
};

TEST_F(ImportExportDialogColumns, InsertAndDeleteMoveTheColumnsAndTheSortColumn) {
    // With the sort column at 5, an insertion at 3 or 5 moves it to 6 and one at 6 leaves it. A
    // deletion at 3 moves it to 4, one at 5 removes it and gives 0, one at 6 leaves it. From 400
    // an insertion pushes it off the end, to 0, while a deletion brings it to 399. No sort column,
    // 0, stays 0.
    const struct {
        bool insert;
        int16_t at, sortBefore, sortAfter;
    } cases[] = {
        {true, 3, 5, 6},  {true, 5, 5, 6},  {true, 6, 5, 5},  {true, 1, 400, 0},    {true, 1, 0, 0},
        {false, 3, 5, 4}, {false, 5, 5, 0}, {false, 6, 5, 5}, {false, 1, 400, 399},
    };
    auto set = std::make_unique<ColumnSet>();
    for (const auto& c : cases) {
        // Set up anew for each case, since the case before has moved the columns.
        Columns(*set, ItemsClass, {FieldId, FieldName, FieldText, FieldAmount, FieldRate, FieldWhen}, false);
        set->sortColumn = c.sortBefore;
        if (c.insert)
            InsertColumn(*set, c.at);
        else
            DeleteColumn(*set, c.at);
        EXPECT_EQ(set->sortColumn, c.sortAfter) << c.insert << " at " << c.at << " sort " << c.sortBefore;
    }

    // An empty column comes in at the place; the one at 400 falls off.
    Columns(*set, ItemsClass, {FieldId, FieldName, FieldAmount}, false);
    // The last two columns are filled to show the end of the set: the insertion moves WHEN from
    // 399 to 400, and FLAG, which stood at 400, is lost.
    set->columns[400].CopyFrom(Field(ItemsClass, FieldFlag));
    set->columns[399].CopyFrom(Field(ItemsClass, FieldWhen));
    InsertColumn(*set, 2);
    EXPECT_EQ(FieldsOf(*set, 5), (std::vector<int16_t>{FieldId, 0, FieldName, FieldAmount, 0}));
    EXPECT_EQ(set->columns[400].m_field, FieldWhen);
    // The count follows the highest column in use, not the number of used ones: only four columns
    // hold a field here, yet it is 400, and 399 after the deletion.
    EXPECT_EQ(set->columnCount, 400);

    // The columns after it move down and column 400 becomes empty.
    DeleteColumn(*set, 1);
    EXPECT_EQ(FieldsOf(*set, 4), (std::vector<int16_t>{0, FieldName, FieldAmount, 0}));
    EXPECT_EQ(set->columns[399].m_field, FieldWhen);
    EXPECT_FALSE(set->InUse(400));
    EXPECT_EQ(set->columnCount, 399);
}

TEST_F(ImportExportDialogColumns, ListLinesShowNumberSortMarkAndName) {
    auto set = std::make_unique<ColumnSet>();
    // The 0 leaves column 3 empty but still counts it. An empty column keeps its line with the
    // number, just as column 400 does, which was never set.
    Columns(*set, ItemsClass, {FieldId, FieldName, 0}, true);
    EXPECT_EQ(LineOf(*set, 1, false, true), "1\t*ID");
    EXPECT_EQ(LineOf(*set, 1, false, false), "1\t ID");
    EXPECT_EQ(LineOf(*set, 2, true, true), "2\t ITEMS:NAME");
    EXPECT_EQ(LineOf(*set, 3, false, true), "3\t ");
    EXPECT_EQ(LineOf(*set, 400, false, true), "400\t ");
    // A field the file class does not have is left out of the list.
    set->columns[2].m_field = 40;
    bool shown = true;
    EXPECT_EQ(LineOf(*set, 2, false, true, &shown), "");
    EXPECT_FALSE(shown);
}

TEST_F(ImportExportDialogColumns, AFileClassFillsTheSetIndexedFieldFirst) {
    // A class whose indexed field is not its first: A, B (indexed), C.
    constexpr int32_t LettersClass = 9;
    DataContext* context = CurrentDataContext();
    ItemAddress library = LibraryScope();
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    const char* names[] = {"A", "B", "C"};
    for (int16_t n = 1; n <= 3; ++n) {
        FieldType type;
        type.valueType = n == 2 ? TypeInteger : TypeCharacter;
        type.length = n == 2 ? 0 : 20;
        definition->SetFieldType(n, type);
        definition->SetFieldName(n, String255(names[n - 1]));
    }
    // The index stands on the second field, so putting the indexed field first gives an order that
    // differs from the order of definition. With ITEMS, whose index is on its first field, the two
    // could not be told apart.
    IndexSegment segment;
    segment.field = 2;
    definition->SetIndexInfo(1, segment, 0);
    context->SetFileClassName(library, LettersClass, String255("LETTERS"));
    context->FindFileClassEntry(library, LettersClass)->SetDefinitions(definition);
    SetFileClassMode(library.m_library, LettersClass, StorageModeLocked);
    ASSERT_TRUE(SetFileClassDataFile(library, LettersClass, m_link, 0));

    auto set = std::make_unique<ColumnSet>();
    // A column of another class is left in the set to see that filling starts over. The count of 3
    // below shows that column 5 no longer belongs to it.
    set->columns[5].CopyFrom(Field(ItemsClass, FieldId));
    set->formatType = FormatLotus;
    ASSERT_TRUE(FillColumnsFromFileClass(*set, library, LettersClass));
    // B, the indexed field, comes first, then A and C in their own order, and column 4 stays
    // empty. The sort column is therefore 1.
    EXPECT_EQ(FieldsOf(*set, 4), (std::vector<int16_t>{2, 1, 3, 0}));
    EXPECT_EQ(set->columns[1].m_group, LettersClass);
    EXPECT_EQ(set->mainFile.m_group, LettersClass);
    EXPECT_EQ(set->sortColumn, 1);
    EXPECT_EQ(set->columnCount, 3);
    EXPECT_EQ(set->formatType, FormatLotus); // the format stays

    ASSERT_TRUE(FillColumnsFromFileClass(*set, library, ItemsClass));
    EXPECT_EQ(FieldsOf(*set, 9), (std::vector<int16_t>{FieldId, FieldName, FieldText, FieldAmount, FieldRate,
                                                       FieldWhen, FieldFlag, 8, 0}));
    EXPECT_EQ(set->sortColumn, 1);
    // A set filled this way can be exported as it stands, without further editing.
    EXPECT_EQ(set->Validate(OptionExport), 0);

    // No class of this number has been defined, and filling reports that by its result.
    EXPECT_FALSE(FillColumnsFromFileClass(*set, library, 77));
}

} // namespace
} // namespace import_export_test
