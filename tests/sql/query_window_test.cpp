// The query window on the headless display: building it over new and saved
// documents (and over a document whose query class has the wrong type), its
// commands, running into the preview with and without a data file, the
// changed state and the query menu's lines, and its panes' pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "fields/popup_controls.h"
#include "fields/sql_statement_window.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/font_tables.h"
#include "output/query_panes.h"
#include "output/query_window.h"
#include "output/report_instance.h"
#include "output/report_settings.h"
#include "output/screen_report_native_window.h"
#include "platform/gui/keyboard.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/window_services.h"
#include "tests/shell/reference_picture.h"
#include "tests/sql/query_window_fixture.h"

namespace {

using namespace query_window_test;

// Reads the caption back from the platform window, not from the document, so the title tests
// compare what the window really shows. The buffer has room for 255 characters and the terminator.
std::string TitleOf(const QueryWindow& window) {
    char title[256] = {};
    platform::GetWindowText(window.m_nativeWindow->m_window, title, sizeof title);
    return title;
}

// Looks the class up by name, so the tests can check a class without knowing its item number. A
// name that is not found answers 0, whatever FindItem left in its out parameters.
int32_t TypeOf(Library& library, const char* name) {
    int32_t item = 0, type = 0;
    if (!library.FindItem(String255(name), item, type, true, true))
        return 0;
    return type;
}

// The pane shown: the one visible of the three, 0 when it is not exactly
// one.
int16_t VisiblePane(const QueryWindow& window) {
    const VisualObject* panes[] = {window.QueryPanel(), window.LayoutPane(), window.PreviewPane()};
    // Here shown is 0 until a visible pane is met, then that pane's number from 1 to 3. A second
    // visible pane turns it to -1, and a third leaves it there. With panes 1 and 3 visible it goes
    // 1, then -1, and the answer is 0; with only pane 2 visible the answer is 2.
    int16_t shown = 0;
    for (int16_t n = 0; n < 3; ++n)
        if (panes[n]->IsVisible())
            shown = shown == 0 ? static_cast<int16_t>(n + 1) : -1;
    return shown < 0 ? 0 : shown;
}

} // namespace

// MakeItemsQuery is not called here, so the window gets the fixture's bare document and has to
// make both classes itself.
TEST_F(QueryWindowTest, ANewDocumentGetsItsTwoClassesAndShowsTheQueryPane) {
    QueryWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    QueryDocument& document = window->Document();
    EXPECT_EQ(window->m_nativeWindow->m_windowKind, QueryWindowKind);
    EXPECT_EQ(TypeOf(document, "Query"), ClassTypeSearch);
    EXPECT_EQ(TypeOf(document, "QueryReport"), ClassTypeReport);
    // The window's class address stands for the query class, not the report: its item has to be
    // the one QueryItem answers, in the window's own document.
    ClassAddress address;
    window->GetClassAddress(address);
    EXPECT_EQ(address.library, &document);
    EXPECT_EQ(address.item, window->QueryItem());
    EXPECT_EQ(window->CurrentPane(), 1);
    EXPECT_EQ(VisiblePane(*window), 1);
    String255 title;
    document.GetTitle(title);
    EXPECT_EQ(TitleOf(*window), Text(title));
    // The report is new: generating it needs the layout template, which a
    // bare document lacks, and the error is told.
    EXPECT_EQ(Seen().messages, std::vector<int32_t>{ErrorQueryLayoutTemplateMissing});
    // Untitled: it can be saved but not reverted.
    EXPECT_TRUE(Seen().menuLines[QueryCommandSave]);
    EXPECT_FALSE(Seen().menuLines[QueryCommandRevert]);
    // Showing the pane posted its focus event at the head of the queue.
    auto* event = dynamic_cast<EventObject*>(m_queue.Front());
    // OpenWindow pumps platform messages but does not run the action queue, so the posted event is
    // still waiting at the front. The cast gives null for another kind of action, which the
    // assertion catches.
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventGiveCurrentField);
}

// The counterpart of the new document: both classes exist before the window opens, so it has to
// take them over under their old item numbers.
TEST_F(QueryWindowTest, ASavedDocumentKeepsItsClassesAndListsItsLines) {
    MakeItemsQuery();
    // The second word of the query's address holds the item number with 0x40000000 added, so item
    // 5 would stand there as 0x40000005. The subtraction gives the plain number that QueryItem
    // answers.
    int32_t query = m_query.m_word2 - 0x40000000;
    QueryWindow* window = OpenWindow();
    EXPECT_EQ(window->QueryItem(), query);
    // Nothing new to generate, so nothing to tell.
    EXPECT_TRUE(Seen().messages.empty());
    // One line for each column in the order MakeItemsQuery gives them, parted by CR LF with no
    // break after the last.
    EXPECT_EQ(QueryDefinitionPanel::LinesText(window->Document(), m_query), "Id\r\nName\r\nAmount");
    EXPECT_FALSE(window->IsChanged());
}

TEST_F(QueryWindowTest, AQueryFileWhoseClassesHaveAnotherTypeOpensOnNewEmptyOnes) {
    // A query file whose two names are taken by window classes.
    int32_t wrongQuery = Create(m_document, "Query", ClassTypeWindow);
    Create(m_document, "QueryReport", ClassTypeWindow);
    String255 folder = Folder();
    {
        // The braces end the writing file object's life before the same file is opened again
        // below.
        DiskFile file;
        ASSERT_EQ(file.Create(String255("WRONG.QRY"), &folder, true), 0);
        ASSERT_EQ(m_document->SaveInto(file), 0);
    }
    DiskFile saved;
    ASSERT_EQ(saved.Open(String255("WRONG.QRY"), &folder, false, true), 0);
    int16_t error = 0;
    void* shown = nullptr;
    bool converted = false;
    // The converted flag that comes back here is handed to the window as its changed argument, so
    // a document altered while it was read can open as changed.
    QueryDocument* reopened = QueryDocument::OpenSaved(saved, error, shown, converted);
    ASSERT_EQ(error, 0);
    ASSERT_NE(reopened, nullptr);
    // Built directly, since OpenWindow would take the fixture's m_document instead of the reopened
    // one. Storing the window in m_window still lets CloseWindow delete it, and the document it
    // took over, at teardown.
    m_window = new QueryWindow(reopened, converted, error);
    ASSERT_EQ(error, 0);
    Pump();
    QueryWindow* window = m_window;
    QueryDocument& document = window->Document();
    EXPECT_EQ(TypeOf(document, "Query"), ClassTypeSearch);
    EXPECT_EQ(TypeOf(document, "QueryReport"), ClassTypeReport);
    int32_t type = 0;
    // TypeOf went by name; this goes by the item number the window keeps. Both have to lead to the
    // search class, or the window would be working on another item than the one the name finds.
    document.GetItemType(window->QueryItem(), type);
    EXPECT_EQ(type, ClassTypeSearch);
    EXPECT_TRUE(document.ItemExists(window->QueryItem()));
    EXPECT_TRUE(document.ItemExists(window->ReportItem()));
    // The window class is gone; the item number may serve the new class.
    if (wrongQuery != window->QueryItem()) {
        EXPECT_FALSE(document.ItemExists(wrongQuery));
    }
    EXPECT_EQ(QueryDefinitionPanel::LinesText(document, window->m_classAddress), "");
    // Switching panes over the new empty classes has no expectation of its own; it only has to go
    // through without a class of the wrong type being met.
    window->ExecuteCommand(QueryCommandShowLayout, 0, 0);
    window->ExecuteCommand(QueryCommandShowQuery, 0, 0);
    Pump();
}

TEST_F(QueryWindowTest, TheCommandsOfTheDialogsAndTheirErrors) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    struct Case {
        int32_t command;
        int16_t result;
        std::string call;
        std::vector<int32_t> shown;
    };
    // A result of 0 shows nothing, and an error is shown under its own number: 22062 from the
    // template dialog gives the messages {22062}. Printer setup answering 99 is different: it is
    // not 0, yet no message is expected, while 1109 from the same dialog is shown.
    const std::vector<Case> cases = {
        {QueryCommandTemplate, 0, "newQuery", {}},
        {QueryCommandTemplate, 22062, "newQuery", {22062}},
        {QueryCommandPageSettings, 0, "pageSettings " + std::to_string(window->ReportItem()), {}},
        {QueryCommandPageSettings, 150, "pageSettings " + std::to_string(window->ReportItem()), {150}},
        {QueryCommandPrinterSetup, 0, "printerSetup", {}},
        {QueryCommandPrinterSetup, 99, "printerSetup", {}},
        {QueryCommandPrinterSetup, 1109, "printerSetup", {1109}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Both records are cleared for each row, so the comparisons below see this command's call
        // and message alone.
        Seen().calls.clear();
        Seen().messages.clear();
        Seen().dialogResult = c.result;
        window->ExecuteCommand(c.command, 0, 0);
        EXPECT_EQ(Seen().calls, std::vector<std::string>{c.call});
        EXPECT_EQ(Seen().messages, c.shown);
    }
    // Past 7193 nothing is done.
    Seen().calls.clear();
    window->ExecuteCommand(QueryCommandNextPane + 1, 0, 0);
    window->ExecuteCommand(QueryCommandPrinterSetup + 90, 0, 0);
    EXPECT_TRUE(Seen().calls.empty());
}

// The clicks are built by hand and given to HandleNavigation, with the button as both the sender
// and the event's object. The first goes straight to the window, the later ones to the layout
// pane, so both entry points are covered.
TEST_F(QueryWindowTest, TheTextButtonsRunTheirCommands) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    // Button 12 of the query pane is the layout's, 11 of the layout pane
    // the query's.
    VisualObject* layoutButton = window->QueryPanel()->FindChild(12, true);
    EventObject click(EventField, 0, 0, layoutButton, window->m_nativeWindow);
    // The event is made as a general field event; the subtype is what makes it a click.
    click.SetSubType(FieldEventClick);
    ActionResult result;
    window->HandleNavigation(layoutButton, click, result);
    EXPECT_EQ(window->CurrentPane(), 2);
    VisualObject* queryButton = window->LayoutPane()->FindChild(11, true);
    EventObject back(EventField, 0, 0, queryButton, window->m_nativeWindow);
    back.SetSubType(FieldEventClick);
    ActionResult again;
    window->LayoutPane()->HandleNavigation(queryButton, back, again);
    EXPECT_EQ(window->CurrentPane(), 1);
    // A tool button chooses the surface's tool.
    VisualObject* tool = window->LayoutPane()->FindChild(303, true);
    EventObject pick(EventField, 0, 0, tool, window->m_nativeWindow);
    pick.SetSubType(FieldEventClick);
    ActionResult picked;
    window->LayoutPane()->HandleNavigation(tool, pick, picked);
    // The button's field number is also the tool's number, so clicking child 303 has to leave 303
    // as the current tool.
    EXPECT_EQ(window->LayoutPane()->Surface()->CurrentTool(), 303);
    // Each pane shows its own button on.
    EXPECT_TRUE(dynamic_cast<TextButtonControl*>(window->LayoutPane()->FindChild(12, true))->IsChecked());
    EXPECT_TRUE(dynamic_cast<TextButtonControl*>(window->PreviewPane()->FindChild(13, true))->IsChecked());
}

TEST_F(QueryWindowTest, NextPaneGoesRoundBothWays) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    struct Case {
        int16_t from;
        int32_t value;
        int16_t to;
    };
    // Value 0 goes forward and 1 goes back, and both wrap at the ends: from pane 3 forward comes
    // 1, from pane 1 back comes 3.
    const Case cases[] = {{1, 0, 2}, {2, 0, 3}, {3, 0, 1}, {1, 1, 3}, {3, 1, 2}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.value));
        // Sets the starting pane for each row, so a row does not depend on where the one before it
        // ended.
        window->ShowPane(c.from);
        window->ExecuteCommand(QueryCommandNextPane, c.value, 0);
        EXPECT_EQ(window->CurrentPane(), c.to);
        // CurrentPane is the window's own number; VisiblePane looks at the panes themselves, so a
        // pane left showing beside the new one would fail here with 0.
        EXPECT_EQ(VisiblePane(*window), c.to);
    }
}

TEST_F(QueryWindowTest, ARunFillsThePreviewOnceAndSevenOOFourRunsAgain) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    Pump();
    EXPECT_EQ(window->CurrentPane(), 3);
    EXPECT_EQ(Seen().messages, std::vector<int32_t>{});
    ScreenReportWindow* report = window->PreviewPane()->Report();
    ASSERT_NE(report, nullptr);
    // The run's screen report sits in the preview pane under this field number.
    EXPECT_EQ(report->m_fieldId, QueryPaneMainChild);
    EXPECT_TRUE(window->PreviewPane()->ShowsReport());
    // The text buttons are usable again after the run.
    EXPECT_FALSE(window->PreviewPane()->FindChild(13, true)->m_disabled);
    // 7103 again only shows the pane.
    window->ShowPane(1);
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    // The same pointer as before: the command found the report of the first run and kept it
    // instead of making another.
    EXPECT_EQ(window->PreviewPane()->Report(), report);
    EXPECT_EQ(window->CurrentPane(), 3);
    // 7104 runs anyway into a new screen report.
    window->ExecuteCommand(QueryCommandRunPreview, 0, 0);
    Pump();
    EXPECT_TRUE(window->PreviewPane()->ShowsReport());
    // Running a query fills the preview but alters neither class, so it must not make the window
    // ask about saving.
    EXPECT_FALSE(window->IsChanged());
}

// A run that needs a data file puts two entries in the queue: the command that opens the file,
// then a deferred call that repeats the wanted command. The order matters, as the repeated command
// needs the file to be there.
TEST_F(QueryWindowTest, WithoutADataFileANativeRunWaitsForCommandFiftyTwo) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    SetCurrentDataFile(nullptr);
    for (int32_t command :
         {QueryCommandPreview, QueryCommandRunPreview, QueryCommandPrint, QueryCommandPrintAsking}) {
        SCOPED_TRACE(command);
        // Opening the window posts a focus event, and the pass before leaves its deferred call
        // behind. The count of two below holds only from an empty queue.
        m_queue.DeleteAll();
        window->ExecuteCommand(command, 0, 0);
        ASSERT_EQ(m_queue.Count(), 2u);
        auto* first = dynamic_cast<CommandAction*>(m_queue.Front());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Command(), QueryCommandOpenDataFile);
        // Unlink hands the entry over, so the deferred call becomes the front. The open command is
        // not run; it is dropped when this pass ends.
        std::unique_ptr<PendingAction> head = m_queue.Unlink(first);
        auto* call = dynamic_cast<DeferredWindowCall*>(m_queue.Front());
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->Command(), command);
        // Nothing ran yet.
        EXPECT_EQ(window->PreviewPane()->Report(), nullptr);
    }
    // The put-off call of a window that closed does nothing.
    std::unique_ptr<PendingAction> call = m_queue.Unlink(m_queue.Front());
    ASSERT_NE(call, nullptr);
    CloseWindow();
    // The window object is already deleted, so the call has to find that out for itself rather
    // than use its old window.
    call->Run();
    // The current data file is shared state outside the window, so the fixture's file is put back
    // before the test ends.
    SetCurrentDataFile(m_data);
}

TEST_F(QueryWindowTest, ThePutOffRunGoesOnOnceTheDataFileIsThere) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    SetCurrentDataFile(nullptr);
    m_queue.DeleteAll();
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    // The open command is taken off and never run; setting the data file by hand below stands for
    // its effect.
    std::unique_ptr<PendingAction> open = m_queue.Unlink(m_queue.Front());
    std::unique_ptr<PendingAction> call = m_queue.Unlink(m_queue.Front());
    ASSERT_NE(call, nullptr);
    // Command 52 opened the file.
    SetCurrentDataFile(m_data);
    // With the file in place the repeated command no longer puts itself off, and the preview fills
    // as if it had been there from the start.
    call->Run();
    Pump();
    EXPECT_TRUE(window->PreviewPane()->ShowsReport());
}

TEST_F(QueryWindowTest, TheMenuLinesFollowAChangeAndASave) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    // Gives the document a file of its own, which revert needs. The macro is there because a fatal
    // assertion inside a helper leaves only the helper; without it the test would go on with an
    // untitled document.
    ASSERT_NO_FATAL_FAILURE(MakeTitled());
    window->SetChanged(false);
    EXPECT_FALSE(Seen().menuLines[QueryCommandSave]);
    EXPECT_FALSE(Seen().menuLines[QueryCommandRevert]);
    // A change of the report class in the library.
    window->Document().MarkItemChanged(window->ReportItem(), true);
    // The mark is set on the document directly, so the test itself asks the window to bring the
    // menu lines up to date.
    window->UpdateMenuLines();
    EXPECT_TRUE(window->IsChanged());
    EXPECT_TRUE(Seen().menuLines[QueryCommandSave]);
    EXPECT_TRUE(Seen().menuLines[QueryCommandRevert]);
    // A save clears it.
    window->ExecuteCommand(QueryCommandSave, 0, 0);
    EXPECT_TRUE(Seen().messages.empty());
    EXPECT_FALSE(window->IsChanged());
    EXPECT_FALSE(Seen().menuLines[QueryCommandSave]);
    EXPECT_FALSE(Seen().menuLines[QueryCommandRevert]);
    // A titled document is saved into its own file, so the save-as dialog stays out of it; an
    // untitled one would go through that dialog.
    EXPECT_EQ(Seen().saveAsCalls, 0);
    // Save as goes through the dialog; cancelled, the state stays.
    window->SetChanged(true);
    // The recorder's default saveAsResult is 1, a cancelled dialog, so nothing has been saved and
    // the changed state must survive.
    window->ExecuteCommand(QueryCommandSaveAs, 0, 0);
    EXPECT_EQ(Seen().saveAsCalls, 1);
    EXPECT_TRUE(window->IsChanged());
}

TEST_F(QueryWindowTest, TheTitleNamesTheSessionOfAnSqlQuery) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    String255 title;
    window->Document().GetTitle(title);
    window->Document().BindSession(true, "SALES");
    window->UpdateTitle();
    String255 session;
    LoadResourceText(TextQuerySessionTitle, session);
    // The resource text has a dollar sign where the session's name belongs. The whole caption is
    // then the document's title followed directly by this text.
    session.SubstituteDollar(String255("SALES"));
    EXPECT_EQ(TitleOf(*window), Text(title) + Text(session));
    EXPECT_FALSE(window->IsNativeQuery());
    window->Document().BindSession(false, "");
}

TEST_F(QueryWindowTest, TheWindowsContextMenuChecksTheCurrentPane) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    window->ShowPane(2);
    // Prepares the menu's lines without putting a menu on the screen, so the test can read their
    // checks and greying.
    ASSERT_TRUE(window->PrepareContextMenu(QueryWindowMenu));
    std::vector<int32_t> checked;
    for (const auto& line : window->PreparedMenuLines())
        if (line.checked)
            checked.push_back(line.command);
    // The comparison is with the whole list, so a second checked line would fail as well as a
    // missing one.
    EXPECT_EQ(checked, std::vector<int32_t>{QueryCommandShowLayout});
    // No current column line: the column menu's lines are greyed.
    ASSERT_TRUE(window->PrepareContextMenu(QueryColumnMenu));
    for (const auto& line : window->PreparedMenuLines())
        EXPECT_FALSE(line.enabled) << line.command;
}

TEST_F(QueryWindowTest, ThePanesPictures) {
    MakeItemsQuery();
    // InstallInstalledMenus puts other menu services in place of the current ones, so a copy is
    // kept to put back at the end.
    ProgramMenuServices saved = ProgramMenus();
    InstallInstalledMenus();
    // Fixes where the window opens, so that the pictures have a known size and position. The entry
    // is shared by windows of this kind and is emptied again as soon as this one is open.
    PlacementTableEntry(QueryWindowPlacementKind).rect = Rect::Make(20, 20, 520, 380);
    QueryWindow* window = OpenWindow();
    PlacementTableEntry(QueryWindowPlacementKind).rect = Rect{0, 0, 0, 0};
    platform::RECT frame{};
    // The frame is taken once in screen coordinates. Switching panes does not move the window, so
    // the three pictures cover the same area.
    platform::GetWindowRect(window->m_nativeWindow->m_window, &frame);
    Pump();
    reference_picture::ExpectScreenMatches("query_window_pane1", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
    window->ExecuteCommand(QueryCommandShowLayout, 0, 0);
    Pump();
    reference_picture::ExpectScreenMatches("query_window_pane2", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    Pump();
    reference_picture::ExpectScreenMatches("query_window_pane3", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
    // The window closes before the old menu services return, so it is taken down under the
    // services it was built with. The fixture's teardown then finds no window left to close.
    CloseWindow();
    ProgramMenus() = saved;
}

TEST_F(QueryWindowTest, PrintingGoesToTheDestinationsFieldOrAsks) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    // A screen destination with an output field: the run goes into it.
    ReportDestination saved = CurrentReportDestination();
    CurrentReportDestination().type = OutputToScreen;
    // With a screen destination and a field set, the plain print command has to run into that
    // field and ask nothing.
    CurrentReportRunSettings().outputWindowField = window->PreviewPane()->ScreenArea();
    window->ExecuteCommand(QueryCommandPrint, 0, 0);
    Pump();
    EXPECT_TRUE(window->PreviewPane()->ShowsReport());
    EXPECT_EQ(Seen().messages, std::vector<int32_t>{});
    // Otherwise destination 9 without a target; 7113 asks for it first.
    CurrentReportDestination().type = OutputToPrinter;
    CurrentReportRunSettings().outputWindowField = nullptr;
    static std::vector<int16_t> asked;
    asked.clear();
    auto savedDialog = QueryReports().openDestinationDialog.Installation();
    QueryReports().openDestinationDialog = [](std::unique_ptr<QueryRunAction> action) -> int16_t {
        asked.push_back(action->Destination());
        return 0;
    };
    window->ExecuteCommand(QueryCommandPrintAsking, 0, 0);
    QueryReports().openDestinationDialog = savedDialog;
    CurrentReportDestination() = saved;
    EXPECT_EQ(asked, std::vector<int16_t>{QueryToBeChosen});
    EXPECT_FALSE(window->IsChanged());
}

TEST_F(QueryWindowTest, ACloseRequestOfAChangedWindowIsRefusedOnCancel) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    window->SetChanged(true);
    // The fixture's default answer is No, which would not refuse the close, so Cancel has to be
    // set before the request.
    Seen().boxAnswer = platform::IDCANCEL;
    EventObject close(EventCloseRequest, 0, 0, window, window->m_nativeWindow);
    ActionResult result;
    window->HandleNavigation(window, close, result);
    // A refused request still counts as handled; the refusal shows in the native window not being
    // closed.
    EXPECT_TRUE(result.IsSet());
    EXPECT_FALSE(window->m_nativeWindow->m_closed);
    EXPECT_EQ(Seen().boxTexts.size(), 1u);
    // The refusal must also leave no closing state behind, or the window would carry on as if it
    // were about to go.
    EXPECT_FALSE(window->AskedToClose());
}

TEST_F(QueryWindowTest, RevertAsksThenReadsTheSavedQueryBack) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    // Revert reads the document back from its file, so the untitled document of the fixture is
    // saved first.
    ASSERT_NO_FATAL_FAILURE(MakeTitled());
    // A changed report; No keeps the change.
    window->Document().MarkItemChanged(window->ReportItem(), true);
    Seen().yesNoAnswer = false;
    window->ExecuteCommand(QueryCommandRevert, 0, 0);
    EXPECT_EQ(Seen().messages, std::vector<int32_t>{TextQueryRevert});
    EXPECT_TRUE(window->IsChanged());
    // Yes reads the saved file back: the classes again, unchanged.
    Seen().yesNoAnswer = true;
    Seen().messages.clear();
    window->ExecuteCommand(QueryCommandRevert, 0, 0);
    EXPECT_EQ(Seen().messages, std::vector<int32_t>{TextQueryRevert});
    // The same window goes on over the document read back; a revert does not close it and open
    // another.
    EXPECT_FALSE(window->m_nativeWindow->m_closed);
    EXPECT_FALSE(window->IsChanged());
    EXPECT_EQ(TypeOf(window->Document(), "Query"), ClassTypeSearch);
    // Read through the window's own address rather than the fixture's m_query, so the lines are
    // those of the class the window works on after the revert.
    EXPECT_EQ(QueryDefinitionPanel::LinesText(window->Document(), window->m_classAddress),
              "Id\r\nName\r\nAmount");
    // A run after the revert shows that the query and report read back can still be used together,
    // not merely found by name.
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    Pump();
    EXPECT_TRUE(window->PreviewPane()->ShowsReport());
}

TEST_F(QueryWindowTest, NoticesMarkTheWindowChangedAndTheSizeIsThePanesLargest) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    EXPECT_FALSE(window->IsChanged());
    // Another library's notice leaves it alone; its own document's marks it.
    window->Notify(QueryNotifyChanged, reinterpret_cast<intptr_t>(static_cast<Library*>(m_first)), 0);
    EXPECT_FALSE(window->IsChanged());
    window->Notify(QueryNotifyChangedToo,
                   reinterpret_cast<intptr_t>(static_cast<Library*>(&window->Document())), 0);
    EXPECT_TRUE(window->IsChanged());
    int16_t width = 0, height = 0;
    // Width and height are the largest taken separately, so they may come from different panes:
    // minimums of 300 by 100 and 200 by 150 would need 300 by 150.
    window->GetMinimumSize(width, height);
    int16_t largestWidth = 0, largestHeight = 0;
    for (VisualObject* pane :
         {static_cast<VisualObject*>(window->QueryPanel()), static_cast<VisualObject*>(window->LayoutPane()),
          static_cast<VisualObject*>(window->PreviewPane())}) {
        int16_t w = 0, h = 0;
        pane->GetMinimumSize(w, h);
        largestWidth = std::max(largestWidth, w);
        largestHeight = std::max(largestHeight, h);
    }
    EXPECT_EQ(width, largestWidth);
    EXPECT_EQ(height, largestHeight);
    EXPECT_GT(height, QueryPaneLook().barHeight);
}

TEST_F(QueryWindowTest, SnapshotsPutBothClassesBackAsTheyWere) {
    MakeItemsQuery();
    // Lets go of the fixture's iterator over the report class, which this test reads and rewrites
    // through iterators of its own.
    m_it.reset();
    QueryWindow* window = OpenWindow();
    QueryDocument& document = window->Document();
    // Opens a new iterator for each count, so the number comes from the class as it is stored at
    // that moment.
    auto reportObjects = [&] {
        ClassObjectIterator it(&document, window->ReportItem(), true);
        return it.ObjectCount();
    };
    int32_t objects = reportObjects();
    ASSERT_GT(objects, 0);
    // 7105 snapshots both classes before the template dialog.
    window->ExecuteCommand(QueryCommandTemplate, 0, 0);
    {
        int16_t error = 0;
        LineItemReader reader;
        reader.LineItemReaderForItem(&document, window->QueryItem(), &error);
        ASSERT_EQ(error, 0);
        reader.DeleteAllLines();
        ASSERT_EQ(reader.Save(true), 0);
        ClassObjectIterator it(&document, window->ReportItem(), true);
        it.SeekIndex(0);
        ASSERT_TRUE(it.Next());
        // One object is added to the report while the query loses its lines, so the two classes
        // differ from their snapshots in different ways and each restore can be told apart.
        ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, 9, 0, 0, 500, true), 0);
        ASSERT_EQ(it.Save(true), 0);
    }
    // Confirms that both changes were really stored; otherwise the checks after the restore would
    // pass even if it did nothing.
    ASSERT_EQ(QueryDefinitionPanel::LinesText(document, window->m_classAddress), "");
    ASSERT_EQ(reportObjects(), objects + 1);
    window->RestoreSnapshot();
    EXPECT_EQ(QueryDefinitionPanel::LinesText(document, window->m_classAddress), "Id\r\nName\r\nAmount");
    EXPECT_EQ(reportObjects(), objects);
}

TEST_F(QueryWindowTest, ControlWithPreviewShowsTheStatementOfAnSqlQueryAndRunsNothing) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    window->Document().BindSession(true, "SALES");
    uint8_t keys[256] = {};
    // 0x11 is the virtual key code of Ctrl, and the high bit 0x80 marks a key as held down. The
    // state is released straight after the command, so the pump below and later tests do not see
    // Ctrl held.
    keys[0x11] = 0x80;
    ASSERT_TRUE(platform::SetKeyboardState(keys));
    window->ExecuteCommand(QueryCommandPreview, 0, 0);
    keys[0x11] = 0;
    platform::SetKeyboardState(keys);
    Pump();
    SqlStatementWindow* statement = SqlStatementWindow::Find();
    ASSERT_NE(statement, nullptr);
    // One byte more than the text, for a terminator. The string is then built from the length
    // reported back, so the spare byte stays out of it.
    std::vector<uint8_t> bytes(static_cast<size_t>(statement->Editor()->TextLength()) + 1);
    int32_t length = 0;
    statement->Editor()->CopyTextBytes(bytes.data(), static_cast<int32_t>(bytes.size()), length);
    std::string text(bytes.begin(), bytes.begin() + length);
    // The statement as a run builds it, in its layout form.
    for (const char* part : {"Select all", "ITEMS:NAME", "from", "ITEMS:AMOUNT>=1", "order by"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(window->PreviewPane()->Report(), nullptr);
    EXPECT_EQ(window->CurrentPane(), 1);
    // The statement has a window of its own that closing the query window does not cover, so the
    // test closes it itself.
    statement->m_nativeWindow->Close(false);
    window->Document().BindSession(false, "");
}

TEST_F(QueryWindowTest, TheLayoutPanesMenusHangTheirSubmenusAndSendTheirLinesToThePane) {
    MakeItemsQuery();
    ProgramMenuServices saved = ProgramMenus();
    InstallInstalledMenus();
    QueryWindow* window = OpenWindow();
    InstalledMenuTable& menus = InstalledMenus();
    // The layout and preview panes both have a child with this number, so each search starts from
    // its own pane.
    auto* layout =
        dynamic_cast<PopupMenuControl*>(window->LayoutPane()->FindChild(QueryFirstMenuButton, true));
    auto* format =
        dynamic_cast<PopupMenuControl*>(window->LayoutPane()->FindChild(QuerySecondMenuButton, true));
    auto* report =
        dynamic_cast<PopupMenuControl*>(window->PreviewPane()->FindChild(QueryFirstMenuButton, true));
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->IsVisible());
    String255 title;
    // The last argument tells how the line is named: true takes 0 as its position, while false, in
    // the font loop below, takes a command number.
    menus.GetLineText(layout->Menu().Instance(), 0, title, true);
    EXPECT_EQ(Text(title), ResourceTextString(TextQueryLayoutMenu));
    uint16_t formatMenu = format->Menu().Instance();
    ASSERT_NE(formatMenu, 0);
    // The submenus hang on their lines.
    const std::pair<int32_t, int32_t> hung[] = {{QueryFontMenuLine, QueryFontMenu},
                                                {QuerySizeMenuLine, QuerySizeMenu},
                                                {QueryAlignMenuLine, QueryAlignMenu}};
    for (const auto& [line, number] : hung) {
        uint16_t submenu = menus.GetLineSubmenu(formatMenu, line);
        ASSERT_NE(submenu, 0) << line;
        // A submenu's first line carries the submenu's own number as its command, which shows that
        // the right one hangs on each line and not just some submenu.
        EXPECT_EQ(menus.GetLineCommand(submenu, 0), number);
    }
    // The font submenu: each named font of the document's report fonts
    // from line 4500.
    uint16_t fonts = menus.GetLineSubmenu(formatMenu, QueryFontMenuLine);
    int named = 0;
    for (int n = 0; n < 16; ++n) {
        String255 face, line;
        FontMapping::GetPlatformFontName(&window->Document(), true, n, face);
        menus.GetLineText(fonts, QueryFirstFontCommand + n, line, false);
        EXPECT_EQ(Text(line), Text(face)) << n;
        named += face.IsEmpty() ? 0 : 1;
    }
    // Without a single named font the loop would only have compared empty texts, so at least one
    // name is required.
    EXPECT_GT(named, 0);
    // The palette line goes to the pane, which opens the palette and marks
    // the report changed.
    PendingAction* action = menus.GetLineAction(formatMenu, QueryCommandPalette);
    ASSERT_NE(action, nullptr);
    // The menu table keeps its own action for the line; the test runs a copy, which it owns, and
    // leaves the installed one alone.
    std::unique_ptr<PendingAction> palette = action->Clone();
    palette->Run();
    EXPECT_EQ(Seen().calls, std::vector<std::string>{"openPalette"});
    EXPECT_TRUE(window->Document().IsItemChanged(window->ReportItem()));
    CloseWindow();
    ProgramMenus() = saved;
}
