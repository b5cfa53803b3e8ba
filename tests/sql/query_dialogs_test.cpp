// The dialogs of the query tool on the headless display: the template
// dialog for a new and for an open query, applying a template with and
// without its companion classes, the page settings written back in both
// units, the destination dialog's buttons and its closing, and opening a
// saved query from the query menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/files/disk_file.h"
#include "fields/list_field_base.h"
#include "fields/query_report_generation.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "library/store/library_file.h"
#include "output/channels.h"
#include "output/query_dialogs.h"
#include "output/query_tool.h"
#include "output/setup_dialogs.h"
#include "platform/base/files.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/window_tree.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "sql/query_run.h"
#include "sql/sql_sessions.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/sql/first_library.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/query_templates_library.h"
#include "windows/container_object.h"

namespace {

using test_support::TemplateAcross;

// Drives the query tool's dialogs without real query windows: SetUp replaces the window services
// and the message box with recorders, and the tests read from Calls() and Messages() what the
// dialogs asked for. A test opens a dialog, changes its fields, sends the events a user would
// cause and calls DeleteClosedWindows before it checks that the dialog has gone. SetUp also builds
// the templates library in the test's folder and puts a private action queue in place of the main
// one. Two derived fixtures add a finished report for the page settings and a waiting run for the
// destination dialog.
constexpr const char* TemplateBare = "BARE";

// What the dialogs asked of the query windows.
struct WindowCalls {
    // Runs in step with openedChanged: entry n of one belongs to entry n of the other. The
    // documents recorded here are deleted by TearDown.
    std::vector<QueryDocument*> opened;
    std::vector<bool> openedChanged;
    std::vector<int32_t> regenerated;
    int32_t restored = 0;
    int32_t retitled = 0;
    std::vector<void*> broughtForward;
    // The windows of the test and the documents they show.
    std::map<void*, QueryDocument*> shown;
};
// The recorders are lambdas without captures and cannot reach the fixture's members, so the record
// is a static. It outlives a test, which is why SetUp and TearDown both reset it.
WindowCalls& Calls() {
    static WindowCalls calls;
    return calls;
}

// The comparison lets a test check the whole list of messages at once, numbers, texts and count
// together.
struct Message {
    int32_t number;
    std::string text;
    bool operator==(const Message&) const = default;
};
std::vector<Message>& Messages() {
    static std::vector<Message> messages;
    return messages;
}

class QueryDialogsTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main);
        if (HasFatalFailure())
            return;
        // The first library and the templates library share this folder. That is how the templates
        // are found when no data file is current.
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenItemsLibrary(m_first, folder), 0);
        SetCurrentLibrary(nullptr, m_first, false);
        ASSERT_NO_FATAL_FAILURE(MakeTemplatesLibrary());
        Calls() = WindowCalls{};
        Messages().clear();
        // The routine in force is kept so that TearDown can put it back; later tests in the same
        // process would otherwise write into this record.
        m_savedBox = UserDialogs().messageBox.Installation();
        UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t number,
                                      const CountedString* insert) {
            // A message may come without an insert, which is recorded as an empty text.
            Messages().push_back({number, insert != nullptr ? LibraryTest::Text(*insert) : std::string()});
            return false;
        };
        QueryDialogWindowServices& windows = QueryDialogWindows();
        // Takes the document and makes no window. 0 tells the dialog that the window was opened,
        // so the dialog goes on to close.
        QueryToolParts().makeQueryWindow = [](QueryDocument* document, bool changed) -> int16_t {
            Calls().opened.push_back(document);
            Calls().openedChanged.push_back(changed);
            return 0;
        };
        windows.regenerate = [](VisualObject*, int32_t mode) -> int16_t {
            Calls().regenerated.push_back(mode);
            return 0;
        };
        windows.restoreSnapshots = [](VisualObject*) { ++Calls().restored; };
        windows.changedAndRetitled = [](VisualObject*) { ++Calls().retitled; };
        windows.bringForward = [](void* window) { Calls().broughtForward.push_back(window); };
        // A window the test has not registered has no document, so the answer is null and not a
        // failure.
        QueryWindows().documentOf = [](void* window) {
            auto found = Calls().shown.find(window);
            return found == Calls().shown.end() ? nullptr : found->second;
        };
        QueryWindows().findNext = [](void* after) -> void* {
            auto& shown = Calls().shown;
            // The map is ordered by address, so upper_bound gives the window after the one passed
            // in and the walk meets each window once. Null starts it at the first entry and ends
            // it after the last.
            auto next = after == nullptr ? shown.begin() : shown.upper_bound(after);
            return next == shown.end() ? nullptr : next->first;
        };
        InstallQueryDialogs();
        // With a queue of its own, the test can look at the waiting run and take it off without
        // meeting actions of the rest of the program.
        m_savedQueue = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_queue);
        m_metric = ProgramState().settings.shellFlags()->metricOption;
    }
    void TearDown() override {
        // A test that failed half-way may have left a dialog open. The dialogs are closed first,
        // while the documents and recorders they may still use are there.
        for (int32_t kind : {QueryTemplateDialogKind, QueryPageSettingsDialogKind, QueryDestinationDialogKind,
                             PortSetupDialogKind})
            if (BuiltInDialog* dialog = BuiltInDialog::Find(kind))
                dialog->CloseDialog(false);
        for (auto& [window, document] : Calls().shown) {
            auto* container = static_cast<ContainerObject*>(window);
            if (container->m_nativeWindow != nullptr)
                container->m_nativeWindow->Close(false);
        }
        // Closing a window does not yet delete it; that happens here, before the documents the
        // windows show are deleted.
        DeleteClosedWindows();
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedQueue);
        // The recorded documents have no other owner, so they join the test's own. This must come
        // before Calls() is reset, and a document may not stand in both lists or it would be
        // deleted twice.
        for (QueryDocument* document : Calls().opened)
            m_documents.emplace_back(document);
        for (auto& document : m_documents)
            if (document != nullptr)
                document->Close();
        m_documents.clear();
        Calls() = WindowCalls{};
        QueryDialogWindows() = QueryDialogWindowServices{};
        QueryToolParts().makeQueryWindow = nullptr;
        QueryWindows() = QueryWindowServices{};
        InstallQueryDocumentServices();
        UserDialogs().messageBox = m_savedBox;
        // The unit is a setting of the whole program, and the page settings dialog changes it.
        ProgramState().settings.shellFlags()->metricOption = m_metric;
        CloseChannel(ChannelOutputFile);
        CloseLibrary(nullptr, nullptr, true);
        dialog_test::CloseHeadlessMainWindow(m_main);
        LibraryTest::TearDown();
    }

    // The templates library of the example, with a template of no
    // description and no picture, the title's file class and the window
    // class of ACROSS.
    void MakeTemplatesLibrary() {
        // The library's name comes from the program's own text resource, the same one the search
        // goes by. It is closed again at the end, because each test opens it afresh.
        LibraryFile library;
        String255 folder = Folder();
        String255 name;
        LoadResourceText(TextQueryTemplatesLibrary, name);
        ASSERT_EQ(library.Open(nullptr, name, &folder, 0, false, true, true, true, nullptr), 0);
        ASSERT_EQ(test_support::BuildQueryTemplates(&library), 0);
        Create(&library, TemplateBare, ClassTypeReport);
        Create(&library, "QueryTitle", ClassTypeFile);
        Create(&library, "WindowACROSS", ClassTypeWindow);
        library.Close();
    }
    // Opens the library anew at each call. A test that gives it to a dialog passes release(), so
    // that the dialog takes it over; otherwise it closes with the returned pointer.
    std::unique_ptr<LibraryFile> Templates() {
        int16_t error = 0;
        std::unique_ptr<LibraryFile> library = OpenQueryTemplateLibrary(error);
        EXPECT_EQ(error, 0);
        return library;
    }
    // The document stays the fixture's: the caller gets a plain pointer and must not delete it.
    QueryDocument* NewDocument() {
        int16_t error = 0;
        m_documents.emplace_back(new QueryDocument(error));
        EXPECT_EQ(error, 0);
        return m_documents.back().get();
    }
    // Answers 0 for a class that is not there and then leaves type as it was, so a test checks the
    // item before it trusts the type.
    static int32_t ItemOf(Library& library, const char* name, int32_t* type = nullptr) {
        int32_t item = 0, found = 0;
        if (!library.FindItem(String255(name), item, found, true, true))
            return 0;
        if (type != nullptr)
            *type = found;
        return item;
    }
    static std::string Description(Library& library, const char* name) {
        String255 text;
        library.GetDescription(ItemOf(library, name), text);
        return Text(text);
    }
    // A query window of the test showing the document: a bare frame.
    VisualObject* ShowInWindow(QueryDocument* document) {
        // The entry in shown is what makes the replaced services take this window for a query
        // window. TearDown closes the native window through the same entry.
        auto* window = new ContainerObject(7000);
        EXPECT_NE(NativeWindowDialog(window, 2200, false), nullptr);
        window->Realise();
        Calls().shown[window] = document;
        return window;
    }
    static std::vector<std::string> Lines(BuiltInDialog* dialog, int32_t field) {
        std::vector<std::string> lines;
        ListFieldBase* list = dialog->List(field);
        // List lines count from 1, so the last one is LineCount itself.
        for (int32_t n = 1; n <= list->LineCount(); ++n) {
            String255 text;
            list->GetLineText(n, text);
            lines.push_back(Text(text));
        }
        return lines;
    }
    static std::string FieldText(BuiltInDialog* dialog, int32_t field) {
        String255 text;
        dialog->GetFieldText(field, text);
        return Text(text);
    }
    // Gives the bytes of the previewed picture; an empty result means that the field shows none.
    static std::vector<uint8_t> Preview(BuiltInDialog* dialog) {
        MemoryBlock block;
        dialog->FindChild(FieldTemplatePreview, true)->CopyText(block);
        return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
    }
    static void Screenshot(BuiltInDialog* dialog, const char* name) {
        platform::MSG message;
        // Handles the messages still waiting, paint messages among them, so that the picture is
        // compared after the dialog has been drawn.
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&message);
        platform::RECT frame{};
        platform::GetWindowRect(dialog->m_nativeWindow->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom);
    }
    // The run waiting at the head of the main queue, taken off it.
    std::unique_ptr<QueryRunAction> TakeWaitingRun() {
        // The cast gives null for an empty queue as well as for an action of another kind, and the
        // queue is then left alone. After that check the static cast below is certain of its type.
        PendingAction* front = m_queue.Front();
        if (dynamic_cast<QueryRunAction*>(front) == nullptr)
            return nullptr;
        // Unlink hands over the ownership, so the run now lives or dies with the caller and the
        // queue no longer executes it.
        std::unique_ptr<PendingAction> taken = m_queue.Unlink(front);
        return std::unique_ptr<QueryRunAction>(static_cast<QueryRunAction*>(taken.release()));
    }
    // The document's temporary file, which goes with it.
    static std::string TemporaryPath(QueryDocument* document) {
        // Has to be asked while the document lives. Afterwards the path is the one thing left by
        // which a test can see whether the file went with it.
        DiskFile segment;
        GetSegmentFile(document->DataFileLink(), 1, segment);
        std::string path = Text(segment.FullPath());
        segment.Detach();
        return path;
    }
    static bool Exists(const std::string& path) {
        return platform::GetFileAttributes(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES;
    }
    static void ChooseInFileDialog(const std::string& path) {
        // Types into whichever window is active, so this has to run as a step of
        // dialog_test::Script, while the file dialog is up.
        platform::SetDlgItemText(platform::GetActiveWindow(), platform::FileDialogNameEditId, path.c_str());
        dialog_test::Key(platform::VK_RETURN);
    }

    platform::HWND m_main = nullptr;
    Library* m_first = nullptr;
    // Owns the documents from NewDocument and, during TearDown, the recorded ones too.
    std::vector<std::unique_ptr<QueryDocument>> m_documents;
    decltype(UserDialogs().messageBox.Installation()) m_savedBox = nullptr;
    ActionQueue m_queue;
    ActionQueue* m_savedQueue = nullptr;
    uint8_t m_metric = 0;
};

TEST_F(QueryDialogsTest, ANewQueryStartsFromTheChosenTemplateWithItsCompanionClasses) {
    ASSERT_EQ(OpenQueryTemplateDialog(Templates().release(), nullptr), 0);
    QueryTemplateDialog* dialog = QueryTemplateDialog::Find();
    ASSERT_NE(dialog, nullptr);
    // Listed by description, else by name; no SQL session exists, so only
    // the program's own data can be chosen.
    EXPECT_EQ(Lines(dialog, FieldTemplateList),
              (std::vector<std::string>{"Columns across", TemplateBare, "Columns down"}));
    EXPECT_TRUE(dialog->Button(FieldOwnData)->IsChecked());
    EXPECT_TRUE(dialog->FindChild(FieldSqlData, true)->IsDisabled());
    EXPECT_FALSE(dialog->FindChild(FieldSessionLabel, true)->IsVisible());
    EXPECT_FALSE(dialog->FindChild(FieldSessionList, true)->IsVisible());
    EXPECT_EQ(dialog->SqlChoice(), 0);
    EXPECT_EQ(Preview(dialog), test_support::TemplatePreviewPicture(true));
    Screenshot(dialog, "query_template_dialog");

    // A template whose first object is no picture previews none.
    ListFieldBase* list = dialog->List(FieldTemplateList);
    list->SetCurrentLine(2, true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldTemplateList);
    EXPECT_EQ(dialog->PreviewedLine(), 2);
    EXPECT_TRUE(Preview(dialog).empty());

    list->SetCurrentLine(1, true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldTemplateList);
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    // The OK just closes the dialog. Find would still give it until the closed windows are
    // deleted.
    DeleteClosedWindows();
    EXPECT_EQ(QueryTemplateDialog::Find(), nullptr);
    ASSERT_EQ(Calls().opened.size(), 1u);
    EXPECT_FALSE(Calls().openedChanged[0]);
    QueryDocument& document = *Calls().opened[0];
    int32_t type = 0;
    // The classes change their names on the way: ACROSS arrives as QueryTemplate and WindowACROSS
    // as WindowQueryTemplate, while QueryTitle keeps its name.
    EXPECT_NE(ItemOf(document, "QueryTemplate", &type), 0);
    EXPECT_EQ(type, ClassTypeReport);
    EXPECT_EQ(Description(document, "QueryTemplate"), "Columns across");
    EXPECT_NE(ItemOf(document, "QueryTitle", &type), 0);
    EXPECT_EQ(type, ClassTypeFile);
    EXPECT_NE(ItemOf(document, "WindowQueryTemplate", &type), 0);
    EXPECT_EQ(type, ClassTypeWindow);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(QueryDialogsTest, TheTemplatesLibraryBesideTheDataFileComesFirst) {
    // Another templates library beside a data file in a folder of its own.
    std::string other = Path("data");
    std::filesystem::create_directories(other);
    String255 folder((other + "/").c_str());
    {
        LibraryFile library;
        String255 name;
        LoadResourceText(TextQueryTemplatesLibrary, name);
        ASSERT_EQ(library.Open(nullptr, name, &folder, 0, false, true, true, true, nullptr), 0);
        // Both libraries have the same file name, so a class found in just one of them tells which
        // was opened. BESIDEDATA marks this one and ACROSS the other.
        Create(&library, "BESIDEDATA", ClassTypeReport);
        library.Close();
    }
    ASSERT_EQ(CreateDataFile(String255("ITEMS.DF1"), &folder, 0, false, false, nullptr), 0);
    OpenDataFile* data = nullptr;
    ASSERT_EQ(OpenDataFileByName(data, String255("ITEMS.DF1"), &folder, false, false, false, nullptr), 0);
    for (bool withData : {true, false}) {
        SCOPED_TRACE(withData ? "a current data file" : "none");
        SetCurrentDataFile(withData ? data : nullptr);
        std::unique_ptr<LibraryFile> templates = Templates();
        ASSERT_NE(templates, nullptr);
        // With a data file current, the library in its folder wins over the one beside the program
        // library; with none, that folder is not looked in.
        EXPECT_EQ(ItemOf(*templates, "BESIDEDATA") != 0, withData);
        EXPECT_EQ(ItemOf(*templates, TemplateAcross) != 0, !withData) << "else the one beside the library";
        templates->Close();
    }
    CloseDataFileLink(data);
    // Where no folder holds one, none opens.
    std::filesystem::remove(Path(ResourceTextString(TextQueryTemplatesLibrary).c_str()));
    // The copy in the data folder still exists. The loop ended without a current data file,
    // though, so nothing leads the search there.
    int16_t error = 0;
    EXPECT_EQ(OpenQueryTemplateLibrary(error), nullptr);
    EXPECT_NE(error, 0);
}

TEST_F(QueryDialogsTest, WithASessionOpenANewQueryMayReadIt) {
    StartSqlLayer();
    // Opens the session without connecting it. That is enough for the dialog to offer SQL data,
    // and it is the reason for the message at the end.
    ASSERT_EQ(OpenSqlSession(false, "SALES", false), 0);
    ASSERT_EQ(OpenQueryTemplateDialog(Templates().release(), nullptr), 0);
    QueryTemplateDialog* dialog = QueryTemplateDialog::Find();
    EXPECT_FALSE(dialog->FindChild(FieldSqlData, true)->IsDisabled());
    dialog->Button(FieldSqlData)->SetChecked(true);
    // SetChecked changes the button alone; the dialog updates its choice and shows the session
    // fields when the click event arrives.
    dialog->HandleDialogEvent(DialogEvent::Click, FieldSqlData);
    EXPECT_EQ(dialog->SqlChoice(), 1);
    EXPECT_TRUE(dialog->FindChild(FieldSessionLabel, true)->IsVisible());
    EXPECT_TRUE(dialog->FindChild(FieldSessionList, true)->IsVisible());
    dialog->SetFieldText(FieldSessionList, String255("SALES"));
    // Back to the program's own data, and once more to the session.
    dialog->HandleDialogEvent(DialogEvent::Click, FieldOwnData);
    EXPECT_EQ(dialog->SqlChoice(), 0);
    EXPECT_FALSE(dialog->FindChild(FieldSessionList, true)->IsVisible());
    dialog->HandleDialogEvent(DialogEvent::Click, FieldSqlData);
    // The name is entered again after the way back and forth, so the OK has the session whatever
    // the switch did to the field.
    dialog->SetFieldText(FieldSessionList, String255("SALES"));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    DeleteClosedWindows();
    ASSERT_EQ(Calls().opened.size(), 1u);
    QueryDocument& document = *Calls().opened[0];
    EXPECT_TRUE(document.IsSql());
    EXPECT_EQ(document.SessionName(), "SALES");
    // The session is checked: it is not connected, which is told.
    ASSERT_EQ(Messages().size(), 1u);
    // Ends the session and the SQL layer this test started, since the fixture does not do so.
    StopSqlLayer();
}

TEST_F(QueryDialogsTest, AnOpenQueryOffersItsOwnLayoutAndKeepsItsDataSource) {
    std::unique_ptr<LibraryFile> templates = Templates();
    QueryDocument* document = NewDocument();
    ASSERT_EQ(ApplyQueryTemplate(ClassLocator{templates.get(), ItemOf(*templates, TemplateAcross)},
                                 templates.get(), *document, nullptr, false, ""),
              0);
    // An open query has a report made from its template. Copying the template's content into the
    // report gives the document both, as the dialog expects to find them.
    int32_t report = Create(document, "QueryReport", ClassTypeReport);
    ASSERT_EQ(CopyClassContent(ClassLocator{document, ItemOf(*document, "QueryTemplate")},
                               ClassLocator{document, report}),
              0);
    VisualObject* window = ShowInWindow(document);
    // The window passed in makes this the dialog of an open query, where the earlier tests pass
    // null for a new one. The release gives the library to the dialog, so a second dialog further
    // on needs a new one from Templates().
    ASSERT_EQ(OpenQueryTemplateDialog(templates.release(), window), 0);
    QueryTemplateDialog* dialog = QueryTemplateDialog::Find();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(
        Lines(dialog, FieldTemplateList),
        (std::vector<std::string>{"The query's own layout", "Columns across", TemplateBare, "Columns down"}));
    EXPECT_EQ(dialog->List(FieldTemplateList)->GetLineValue(1), OwnLayoutLineValue);
    // The own layout previews the document's template, whose first object
    // is the picture it was given.
    EXPECT_EQ(Preview(dialog), test_support::TemplatePreviewPicture(true));
    EXPECT_TRUE(dialog->Button(FieldOwnData)->IsChecked());
    EXPECT_TRUE(dialog->FindChild(FieldOwnData, true)->IsDisabled());
    EXPECT_TRUE(dialog->FindChild(FieldSqlData, true)->IsDisabled());
    EXPECT_FALSE(dialog->FindChild(FieldSessionList, true)->IsVisible());
    EXPECT_EQ(FieldText(dialog, FieldConfirm), "Apply");
    String255 title, query;
    dialog->m_nativeWindow->GetTitle(title);
    document->GetTitle(query);
    EXPECT_EQ(Text(title), "Template for " + Text(query));
    Screenshot(dialog, "query_template_dialog_open_query");

    // The own layout: the report regenerated from it, the record section's
    // size kept, the window told.
    int32_t size = 0;
    {
        // The inner block ends the iterator before the dialog works on the same report. 777 is a
        // size that no template brings, so finding it later shows that it was kept.
        ClassObjectIterator it(document, report, true);
        ReportClassSettings settings;
        ReadRecordSectionSize(it, settings, size);
        WriteRecordSectionSize(it, settings, 777);
        ASSERT_EQ(it.Save(true), 0);
    }
    // The list starts on its first line, the own layout, and a double click confirms it just as OK
    // would.
    dialog->HandleDialogEvent(DialogEvent::DoubleClick, FieldTemplateList);
    DeleteClosedWindows();
    EXPECT_EQ(QueryTemplateDialog::Find(), nullptr);
    EXPECT_EQ(Calls().regenerated, (std::vector<int32_t>{QueryLayoutFresh}));
    EXPECT_EQ(Calls().retitled, 1);
    EXPECT_TRUE(Calls().opened.empty());
    {
        ClassObjectIterator it(document, report, true);
        ReportClassSettings settings;
        // Read from the document again, so this is the stored size and not one left in memory from
        // the block above.
        ReadRecordSectionSize(it, settings, size);
        EXPECT_EQ(size, 777);
    }

    // Another template for the open query: applied to its document, the
    // window regenerated; no new window.
    ASSERT_EQ(OpenQueryTemplateDialog(Templates().release(), window), 0);
    dialog = QueryTemplateDialog::Find();
    dialog->List(FieldTemplateList)->SetCurrentLine(4, true);
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(Description(*document, "QueryTemplate"), "Columns down");
    EXPECT_EQ(Calls().regenerated, (std::vector<int32_t>{QueryLayoutFresh, QueryLayoutFresh}));
    EXPECT_TRUE(Calls().opened.empty());
}

TEST_F(QueryDialogsTest, TheTemplateDialogBeepsWithoutALineAndStaysOpenAfterAnError) {
    QueryDocument* document = NewDocument();
    // The document holds a window class where the layout template goes: the
    // template cannot be made there.
    Create(document, "QueryTemplate", ClassTypeWindow);
    VisualObject* window = ShowInWindow(document);
    ASSERT_EQ(OpenQueryTemplateDialog(Templates().release(), window), 0);
    QueryTemplateDialog* dialog = QueryTemplateDialog::Find();
    ListFieldBase* list = dialog->List(FieldTemplateList);
    list->SetCurrentLine(0, false);
    EXPECT_FALSE(dialog->Confirm());
    EXPECT_TRUE(Messages().empty());
    list->SetCurrentLine(1, true);
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    DeleteClosedWindows();
    EXPECT_EQ(QueryTemplateDialog::Find(), dialog) << "the dialog stays open";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_GE(Messages()[0].number, 100);
    // The failure comes after the dialog began to change the document, so the window is asked to
    // restore what it had, and no regeneration follows.
    EXPECT_EQ(Calls().restored, 1) << "the window's snapshots are put back";
    EXPECT_TRUE(Calls().regenerated.empty());
}

TEST_F(QueryDialogsTest, ApplyingATemplateCopiesTheCompanionClassesWhenTheLibraryHasThem) {
    std::unique_ptr<LibraryFile> templates = Templates();
    struct Case {
        const char* name;
        const char* templateName;
        bool title;  // the document gets the title's file class
        bool window; // and the template's window class
        const char* description;
    };
    // The title's file class travels with every template; the window class
    // only with the template it is named for.
    const Case cases[] = {
        {"with both", TemplateAcross, true, true, "Columns across"},
        {"without a window class", TemplateBare, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty document, so a companion class left by the case before cannot be
        // mistaken for one that was copied.
        QueryDocument* document = NewDocument();
        ASSERT_EQ(ApplyQueryTemplate(ClassLocator{templates.get(), ItemOf(*templates, c.templateName)},
                                     templates.get(), *document, nullptr, false, ""),
                  0);
        EXPECT_NE(ItemOf(*document, "QueryTemplate"), 0);
        EXPECT_EQ(Description(*document, "QueryTemplate"), c.description);
        // Compared with the expected truth value, a class copied by mistake fails the test just as
        // a missing one does.
        EXPECT_EQ(ItemOf(*document, "QueryTitle") != 0, c.title);
        EXPECT_EQ(ItemOf(*document, "WindowQueryTemplate") != 0, c.window);
    }
    // A library without the title's file class gives the document none.
    LibraryFile* bare = CreateLibrary("BARE.LBS");
    // The library is given both as the place of the template and as the source of companions, so
    // nothing can come from the templates library used above.
    int32_t only = Create(bare, "ONLY", ClassTypeReport);
    QueryDocument* document = NewDocument();
    ASSERT_EQ(ApplyQueryTemplate(ClassLocator{bare, only}, bare, *document, nullptr, false, ""), 0);
    EXPECT_NE(ItemOf(*document, "QueryTemplate"), 0);
    EXPECT_EQ(ItemOf(*document, "QueryTitle"), 0);
}

// The document's layout template as the page settings read it: the
// multi-column flag, option 35 of the record section's marker, and a
// totals section.
void ShapeLayoutTemplate(QueryDocument& document, bool multiColumn, bool spacing, bool totals) {
    String255 name("QueryTemplate");
    int32_t item = 0, type = 0;
    // In a helper a fatal assertion leaves the helper alone, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(document.FindItem(name, item, type, true, true));
    ClassObjectIterator it(&document, item, true);
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    // The flag is written both ways, but option 35 and the totals section are just added and not
    // taken away. A document can therefore go from plain to full and not back.
    settings.flag6 = multiColumn ? 1 : 0;
    WriteClassSettings(it, settings);
    for (int32_t n = 1; n <= it.ObjectCount(); ++n) {
        // Objects count from 1. Whatever is not the record section's marker is passed over, and
        // the loop ends at the first match, so one section is changed.
        if (!it.SeekIndex(n) || it.ObjectType() != ObjectTypeSection ||
            it.GetColumn(ObjectColumnSectionKind) != SectionKindRecord)
            continue;
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        if (spacing)
            descriptor.on.Add(35);
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        break;
    }
    if (totals) {
        ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 5, 0, 0, 0, true), 0);
        // Works on the section inserted just before, which the iterator now stands on.
        it.SetColumn(ObjectColumnSectionKind, 12);
    }
    ASSERT_EQ(it.Save(true), 0);
}

// Gives each test a document whose template decides which controls the dialog shows and whose
// report holds the settings it edits. Open starts the dialog on that report, Type enters a value
// as a user would, and Written reads the stored settings back. The report is filled with known
// figures first, so a test can tell a changed setting from one left alone.
class QueryDialogsPageSettingsTest : public QueryDialogsTest {
protected:
    void SetUp() override {
        QueryDialogsTest::SetUp();
        if (HasFatalFailure())
            return;
        std::unique_ptr<LibraryFile> templates = Templates();
        m_document = NewDocument();
        ASSERT_EQ(ApplyQueryTemplate(ClassLocator{templates.get(), ItemOf(*templates, TemplateAcross)},
                                     templates.get(), *m_document, nullptr, false, ""),
                  0);
        m_report = Create(m_document, "QueryReport", ClassTypeReport);
        ASSERT_EQ(CopyClassContent(ClassLocator{m_document, ItemOf(*m_document, "QueryTemplate")},
                                   ClassLocator{m_document, m_report}),
                  0);
        ClassObjectIterator it(m_document, m_report, true);
        ReportClassSettings settings;
        ReadClassSettings(it, settings);
        // Measures are stored in thousandths of an inch: 500 is shown as 0.50, and 3000 as 3.00.
        settings.values[0] = 500;  // left margin
        settings.values[1] = 250;  // top margin
        settings.values[2] = 1000; // bottom margin
        settings.value7 = 2;       // columns
        settings.value8 = 3000;    // column width
        settings.values[4] = 0;    // totals printed
        WriteClassSettings(it, settings);
        ASSERT_EQ(it.Save(true), 0);
        // The tests start in inches whatever the program was set to before. The base SetUp has
        // saved the old unit by now, and its TearDown puts it back.
        ProgramState().settings.shellFlags()->metricOption = 0;
        m_window = ShowInWindow(m_document);
    }
    QueryPageSettingsDialog* Open() {
        EXPECT_EQ(OpenQueryPageSettings(m_document, m_report, m_window), 0);
        return QueryPageSettingsDialog::Find();
    }
    void Type(QueryPageSettingsDialog* dialog, int32_t field, const char* text) {
        // Setting the text does not check it. The dialog judges the value when the field is left,
        // and a refusal is then found in Messages().
        dialog->SetFieldText(field, String255(text));
        dialog->HandleDialogEvent(DialogEvent::LeaveField, field);
    }
    void Written(ReportClassSettings& settings, int32_t& size) {
        // Reads the report from the document and not from the dialog, so it shows what was really
        // saved.
        ClassObjectIterator it(m_document, m_report, true);
        ReadRecordSectionSize(it, settings, size);
    }

    QueryDocument* m_document = nullptr;
    int32_t m_report = 0;
    VisualObject* m_window = nullptr;
};

TEST_F(QueryDialogsPageSettingsTest, TheLayoutTemplateDecidesWhichControlsShow) {
    struct Case {
        const char* name;
        bool multiColumn, spacing, totals;
    };
    // The plain case has to come first, because the helper cannot take the spacing option or the
    // totals section away again.
    for (const Case& c : {Case{"plain", false, false, false}, Case{"all", true, true, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ShapeLayoutTemplate(*m_document, c.multiColumn, c.spacing, c.totals));
        QueryPageSettingsDialog* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        for (int32_t field : {FieldColumnCount, FieldColumnWidth, FieldRecordSize}) {
            EXPECT_EQ(dialog->FindChild(field, true)->IsVisible(), c.multiColumn) << field;
            // A field's label has the field's number plus LabelOffset, and the two must show or
            // hide together.
            EXPECT_EQ(dialog->FindChild(field + LabelOffset, true)->IsVisible(), c.multiColumn) << field;
        }
        EXPECT_EQ(dialog->FindChild(FieldRecordSpacing, true)->IsVisible(), c.spacing);
        EXPECT_EQ(dialog->FindChild(FieldTotals, true)->IsVisible(), c.totals);
        // The report says that totals are printed in both cases, yet the box is ticked just where
        // the template has a totals section.
        EXPECT_EQ(dialog->Button(FieldTotals)->IsChecked(), c.totals);
        // A multi-column report without a record-section size takes 1.5
        // inches.
        EXPECT_EQ(FieldText(dialog, FieldRecordSize), c.multiColumn ? "1.50" : "0.00");
        EXPECT_EQ(FieldText(dialog, FieldLeftMargin), "0.50");
        EXPECT_EQ(FieldText(dialog, FieldTopMargin), "0.25");
        EXPECT_EQ(FieldText(dialog, FieldBottomMargin), "1.00");
        EXPECT_EQ(FieldText(dialog, FieldColumnCount), "2");
        EXPECT_EQ(FieldText(dialog, FieldColumnWidth), "3.00");
        EXPECT_TRUE(dialog->Button(FieldInches)->IsChecked());
        if (c.multiColumn)
            Screenshot(dialog, "query_page_settings");
        // Leaving by cancel keeps the 1.50 that the dialog filled in out of the report, so both
        // cases start from the same settings.
        dialog->HandleDialogEvent(DialogEvent::Cancel, 0);
        DeleteClosedWindows();
    }
}

TEST_F(QueryDialogsPageSettingsTest, BadValuesAreRefusedAndTheSettingsWrittenBackInEitherUnit) {
    ASSERT_NO_FATAL_FAILURE(ShapeLayoutTemplate(*m_document, true, true, true));
    QueryPageSettingsDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* typed;
        bool taken;
    };
    // 0 and 7 lie just outside the range and 1 and 6 are its ends. The 4 comes last because it
    // stays in the field and is the column count expected after the OK.
    for (const Case& c : {Case{"0", false}, Case{"7", false}, Case{"x", false}, Case{"1", true},
                          Case{"6", true}, Case{"4", true}}) {
        SCOPED_TRACE(c.typed);
        Messages().clear();
        Type(dialog, FieldColumnCount, c.typed);
        if (c.taken)
            EXPECT_TRUE(Messages().empty());
        else
            EXPECT_EQ(Messages(),
                      (std::vector<Message>{{MessageIntegerOutOfRange, "Type a whole number from 1 to 6."}}));
    }
    Messages().clear();
    Type(dialog, FieldLeftMargin, "wide");
    EXPECT_EQ(Messages(), (std::vector<Message>{{MessageBadMeasureInches, ""}}));
    // Replaces the refused text with one inch, which is what the change of unit below converts and
    // what ends up stored as 1000.
    Type(dialog, FieldLeftMargin, "1");

    // Centimetres: every measure shown again, bad ones told in centimetres.
    dialog->Button(FieldCentimetres)->SetChecked(true);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldCentimetres);
    EXPECT_EQ(ProgramState().settings.shellFlags()->metricOption, 1);
    // One inch is 2.54 cm. The left margin was typed and the bottom margin came from the report,
    // so both kinds of value are converted for display.
    EXPECT_EQ(FieldText(dialog, FieldLeftMargin), "2.54");
    EXPECT_EQ(FieldText(dialog, FieldBottomMargin), "2.54");
    Messages().clear();
    Type(dialog, FieldTopMargin, "-1");
    EXPECT_EQ(Messages(), (std::vector<Message>{{MessageBadMeasureCentimetres, ""}}));
    // 1.27 cm is half an inch and is stored as 500; the 5.08 below is two inches and is stored as
    // 2000.
    Type(dialog, FieldTopMargin, "1.27");
    Type(dialog, FieldRecordSize, "5.08");
    // Cleared, the totals box turns the no-totals value on.
    dialog->Button(FieldTotals)->SetChecked(false);
    dialog->HandleDialogEvent(DialogEvent::Click, FieldTotals);
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    DeleteClosedWindows();
    EXPECT_EQ(QueryPageSettingsDialog::Find(), nullptr);

    ReportClassSettings settings;
    int32_t size = 0;
    Written(settings, size);
    EXPECT_EQ(settings.values[0], 1000);
    EXPECT_EQ(settings.values[1], 500);
    EXPECT_EQ(settings.values[2], 1000);
    // The box and the stored value are opposites: ticked is 0, cleared is 1.
    EXPECT_EQ(settings.values[4], 1);
    EXPECT_EQ(settings.value7, 4);
    // The column width was not touched, so it must come through the change of unit without a
    // rounding error.
    EXPECT_EQ(settings.value8, 3000);
    EXPECT_EQ(size, 2000);

    // A cancel writes nothing.
    dialog = Open();
    // Taken as centimetres, the unit still in force, 5 would be stored as about 1969. Finding 1000
    // shows that the cancel dropped it.
    Type(dialog, FieldLeftMargin, "5");
    dialog->HandleDialogEvent(DialogEvent::Cancel, 0);
    DeleteClosedWindows();
    Written(settings, size);
    EXPECT_EQ(settings.values[0], 1000);
}

// Sets up a document that belongs to its waiting run, which is how a query opened for printing
// alone is handled. The document is not entered in m_documents, because the run deletes it and a
// second owner would delete it again. Whether it has gone is judged by its temporary file, whose
// path is noted at the start.
class QueryDialogsDestinationTest : public QueryDialogsTest {
protected:
    // A document marked for deletion, as one opened only for printing, and
    // its run waiting in a new destination dialog.
    QueryDestinationDialog* OpenOverMarkedDocument() {
        int16_t error = 0;
        m_document = new QueryDocument(error);
        EXPECT_EQ(error, 0);
        // The mark is what makes the document go with its run. Without it, the file would remain
        // after the dialog has been closed.
        m_document->MarkForDeletion();
        m_path = TemporaryPath(m_document);
        auto action =
            std::make_unique<QueryRunAction>(m_document, ItemAddress{}, nullptr, nullptr, QueryToBeChosen, 0);
        EXPECT_EQ(OpenQueryDestinationDialog(std::move(action)), 0);
        return QueryDestinationDialog::Find();
    }
    // Lets the waiting run end unchosen, which deletes the document.
    void EndWaitingRun(std::unique_ptr<QueryRunAction> run) {
        // Puts the destination back to the undecided value, so the run produces no output and just
        // disposes of its document.
        run->SetDestination(QueryToBeChosen, 0);
        run->Run();
        EXPECT_FALSE(Exists(m_path));
    }

    // Points to nothing once the run has ended; from then on just m_path may be used.
    QueryDocument* m_document = nullptr;
    std::string m_path;
};

TEST_F(QueryDialogsDestinationTest, TheDialogListsTheOutputOptionsAndGreysTheDdeServer) {
    QueryDestinationDialog* dialog = OpenOverMarkedDocument();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> options;
    // The list takes its lines from eight texts with consecutive numbers, in the same order.
    for (int32_t number = TextQueryFirstOutputOption; number < TextQueryFirstOutputOption + 8; ++number)
        options.push_back(ResourceTextString(number));
    EXPECT_EQ(Lines(dialog, FieldOutputOptions), options);
    EXPECT_EQ(dialog->List(FieldOutputOptions)->CurrentLine(), 1);
    EXPECT_TRUE(dialog->FindChild(FieldDestinationLast, true)->IsDisabled());
    EXPECT_EQ(dialog->DialogKind(), QueryDestinationDialogKind);
    Screenshot(dialog, "query_destination_dialog");
    // Closed without a choice, by cancel or by another window's activation,
    // the document opened for printing goes.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "deactivated");
        // The first pass uses the dialog already open. It took its document with it, so the second
        // pass needs a new pair, and m_path then names the new file.
        if (!cancel)
            dialog = OpenOverMarkedDocument();
        EXPECT_TRUE(Exists(m_path));
        if (cancel)
            dialog->HandleDialogEvent(DialogEvent::Cancel, 0);
        else
            dialog->OnActivate(false);
        DeleteClosedWindows();
        EXPECT_EQ(QueryDestinationDialog::Find(), nullptr);
        EXPECT_FALSE(Exists(m_path));
        // An empty queue shows that the run was dropped with the dialog and not handed on.
        EXPECT_TRUE(m_queue.IsEmpty());
    }
}

TEST_F(QueryDialogsDestinationTest, EachButtonHandsTheRunOnWithItsDestinationAndTheOptionLine) {
    // The clipboard at once, with the list's current line.
    QueryDestinationDialog* dialog = OpenOverMarkedDocument();
    dialog->List(FieldOutputOptions)->SetCurrentLine(3, true);
    // The buttons go by number: 5 is the clipboard, 3 the file and 4 the port.
    dialog->HandleDialogEvent(DialogEvent::Click, 5);
    DeleteClosedWindows();
    EXPECT_EQ(QueryDestinationDialog::Find(), nullptr);
    std::unique_ptr<QueryRunAction> run = TakeWaitingRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Destination(), QueryToClipboard);
    // The option is the line chosen in the list, counted from 1. In the file cases below the list
    // is left alone and the option is 1.
    EXPECT_EQ(run->Option(), 3);
    EXPECT_TRUE(Exists(m_path)) << "the handed-on run keeps the document";
    EndWaitingRun(std::move(run));

    // The file, by its button and by a double click on the list: once the
    // file is chosen.
    for (bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "button");
        dialog = OpenOverMarkedDocument();
        std::string path = Path(doubleClick ? "second.txt" : "first.txt");
        // The script has to be laid ready before the event, because the file dialog opens and is
        // answered while the event is still being handled.
        dialog_test::Script({[&] { ChooseInFileDialog(path); }});
        if (doubleClick)
            dialog->HandleDialogEvent(DialogEvent::DoubleClick, FieldOutputOptions);
        else
            dialog->HandleDialogEvent(DialogEvent::Click, 3);
        DeleteClosedWindows();
        EXPECT_EQ(QueryDestinationDialog::Find(), nullptr);
        run = TakeWaitingRun();
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->Destination(), QueryToFile);
        EXPECT_EQ(run->Option(), 1);
        EndWaitingRun(std::move(run));
        // The chosen file stays open on its channel. It is closed here so that the next pass can
        // open another.
        CloseChannel(ChannelOutputFile);
    }

    // The port: its dialog opens on behalf of this one, which stays open
    // while it shows.
    dialog = OpenOverMarkedDocument();
    dialog->HandleDialogEvent(DialogEvent::Click, 4);
    PortSetupDialog* port = PortSetupDialog::Find();
    ASSERT_NE(port, nullptr);
    // The port is not settled until its own dialog is confirmed, so this dialog must stay and keep
    // the run meanwhile.
    EXPECT_EQ(QueryDestinationDialog::Find(), dialog);
    EXPECT_EQ(dialog->Chosen(), QueryToPort);
    EXPECT_TRUE(dialog->HoldsAction());
    // Closing the port dialog without a choice hands nothing on. The run is still held by the
    // destination dialog and goes when that closes, taking the document with it.
    port->CloseDialog(false);
    dialog->CloseDialog(false);
    DeleteClosedWindows();
    EXPECT_FALSE(Exists(m_path));
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(QueryDialogsTest, TheOpenCommandOpensAChosenQueryOrBringsItsWindowForward) {
    std::unique_ptr<LibraryFile> templates = Templates();
    {
        QueryDocument* document = NewDocument();
        ASSERT_EQ(ApplyQueryTemplate(ClassLocator{templates.get(), ItemOf(*templates, TemplateAcross)},
                                     templates.get(), *document, nullptr, false, ""),
                  0);
        Create(document, "QueryReport", ClassTypeReport);
        String255 folder = Folder();
        // Writes the document to a file of its own, so the commands below open a saved query and
        // not the object still in memory.
        ASSERT_EQ(WriteQueryFile(*document, String255("SAVED.QRY"), &folder), 0);
    }
    std::string saved = Path("SAVED.QRY");

    // 7002: a window on the document.
    dialog_test::Script({[&] { ChooseInFileDialog(saved); }});
    EXPECT_EQ(OpenQueryFileDialog(7002), 0);
    ASSERT_EQ(Calls().opened.size(), 1u);
    EXPECT_FALSE(Calls().openedChanged[0]);
    QueryDocument* opened = Calls().opened[0];
    EXPECT_NE(ItemOf(*opened, "QueryTemplate"), 0);

    // Shown in a window, the file is not opened again: the window comes
    // forward, also for the print commands.
    VisualObject* window = ShowInWindow(opened);
    // 7004 would otherwise ask for a destination, so the check for a missing destination dialog
    // matters for this command in particular.
    for (int16_t command : {int16_t{7002}, int16_t{7004}}) {
        SCOPED_TRACE(command);
        Calls().broughtForward.clear();
        dialog_test::Script({[&] { ChooseInFileDialog(saved); }});
        EXPECT_EQ(OpenQueryFileDialog(command), 0);
        EXPECT_EQ(Calls().broughtForward, (std::vector<void*>{window}));
        EXPECT_EQ(Calls().opened.size(), 1u);
        EXPECT_EQ(QueryDestinationDialog::Find(), nullptr);
    }
    window->m_nativeWindow->Close(false);
    // With the entry gone, no window counts as showing the file, and the next command has to open
    // it again.
    Calls().shown.clear();
    DeleteClosedWindows();

    // 7004 runs it to a destination asked for: the destination dialog
    // holds the run of a document marked for deletion.
    dialog_test::Script({[&] { ChooseInFileDialog(saved); }});
    EXPECT_EQ(OpenQueryFileDialog(7004), 0);
    QueryDestinationDialog* destination = QueryDestinationDialog::Find();
    ASSERT_NE(destination, nullptr);
    EXPECT_TRUE(destination->HoldsAction());
    destination->HandleDialogEvent(DialogEvent::Cancel, 0);
    DeleteClosedWindows();
    // Still the one document from the first command: the print command opened its own without
    // asking for a window.
    EXPECT_EQ(Calls().opened.size(), 1u);
    // A cancel in the file dialog opens nothing.
    dialog_test::Script({[] { dialog_test::Key(platform::VK_ESCAPE); }});
    // 1 is the answer for a cancelled file dialog, as against 0 for a command that was carried
    // out.
    EXPECT_EQ(OpenQueryFileDialog(7002), 1);
    EXPECT_EQ(Calls().opened.size(), 1u);
}

} // namespace
