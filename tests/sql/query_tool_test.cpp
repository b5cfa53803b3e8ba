// The query tool: the query windows found among the native windows, the
// query menu's commands and its window list, new documents numbered after
// the open windows, saved query files shown already, renames reaching every
// open document, closing query windows with a cancel, the window messages
// of the event processing, and method command 356. The query windows are
// stand-ins that record what the tool asks of them; the dialogs and the
// making of windows are test installs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/sql_values.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/data_facade.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "output/channel_file_dialogs.h"
#include "output/commands/query_commands.h"
#include "output/query_tool.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_services.h"
#include "sql/query_document.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/sql/saved_query_file.h"
#include "tests/support/command_state_source.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/road_library.h"
#include "windows/command_actions.h"
#include "windows/container_object.h"

namespace {

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// What the stand-in windows were asked, in order: "<title> <what>".
std::vector<std::string>& Asked() {
    static std::vector<std::string> asked;
    return asked;
}

// A query window as the tool sees it: a window object of its own native
// window of kind 7000 that shows a document (owned, or shared with the
// test) and records what it is asked.
class StandInQueryWindow : public ContainerObject, public QueryToolWindow {
public:
    StandInQueryWindow(QueryDocument* document, bool owned) : ContainerObject(1), m_document(document) {
        if (owned)
            m_owned.reset(document);
    }
    ~StandInQueryWindow() override {
        if (m_owned != nullptr)
            m_owned->Close();
    }
    QueryDocument& Document() override { return *m_document; }
    void GetTitle(CountedString& out) const override {
        if (!title.empty())
            out.SetText(title.c_str());
        else
            m_document->GetTitle(out);
    }
    bool IsChanged() override { return changed; }
    bool IsUntitled() const override { return untitled; }
    int32_t MenuCommand() const override { return menuCommand; }
    void SetMenuCommand(int32_t command) override { menuCommand = command; }
    bool ConfirmSaveQuery(bool noCancel) override {
        Note("confirm");
        return noCancel || !refuses;
    }
    void RunWindowCommand(int32_t command, int32_t) override { Note(std::to_string(command)); }
    void BringForward() override {
        Note("forward");
        m_nativeWindow->BringToFront(true);
    }
    std::string Title() const {
        String255 text;
        GetTitle(text);
        return TextOf(text);
    }

    std::string title;
    bool changed = false;
    bool untitled = true;
    bool refuses = false;
    int32_t menuCommand = 0;

private:
    void Note(const std::string& what) const { Asked().push_back(Title() + " " + what); }
    QueryDocument* m_document;
    std::unique_ptr<QueryDocument> m_owned;
};

// What the dialogs and the window maker were asked.
struct PartCalls {
    int16_t templatesResult = 0;
    int16_t dialogResult = 0;
    int16_t applyResult = 0;
    int16_t windowResult = 0;
    Library* templates = nullptr; // handed out by openTemplates
    std::vector<std::string> calls;
    int32_t appliedItem = 0;
    bool appliedSql = false;
    std::string appliedSession;
    std::vector<QueryDocument*> windowDocuments;
};
PartCalls& Parts() {
    static PartCalls parts;
    return parts;
}

// A library that tells when it is deleted.
class WatchedLibrary : public LibraryFile {
public:
    explicit WatchedLibrary(bool* deleted) : m_deleted(deleted) {}
    ~WatchedLibrary() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

class QueryToolTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        m_display.Open();
        if (HasFatalFailure())
            return;
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenFirstLibrary(m_first, folder), 0);
        SetCurrentLibrary(nullptr, m_first, false);
        InstallQueryTool();
        Asked().clear();
        Parts() = PartCalls{};
        InstallParts();
        m_dataFileOpened = DataFileState().DataFileOpened();
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_main);
    }
    void TearDown() override {
        SetQueueEntry(QueueEntryMain, m_savedMain);
        m_main.DeleteAll();
        DataFileState().SetDataFileOpened(m_dataFileOpened);
        m_display.Close();
        m_shared.clear();
        QueryToolParts() = QueryToolPartServices{};
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    static void InstallParts() {
        QueryToolPartServices& parts = QueryToolParts();
        parts.openTemplates = [](Library*& templates) {
            Parts().calls.push_back("templates");
            templates = Parts().templates;
            return Parts().templatesResult;
        };
        parts.openTemplateDialog = [](Library* templates, VisualObject* window) {
            Parts().calls.push_back(std::string("dialog ") + (templates != nullptr ? "library" : "none") +
                                    " " + (window != nullptr ? "window" : "new"));
            return Parts().dialogResult;
        };
        parts.openQueryFileDialog = [](int32_t command) {
            Parts().calls.push_back("file dialog " + std::to_string(command));
            return int16_t{0};
        };
        parts.applyTemplate = [](Library*, int32_t item, QueryDocument&, VisualObject* window, bool sql,
                                 const std::string& session) {
            Parts().calls.push_back(std::string("apply ") + (window != nullptr ? "window" : "none"));
            Parts().appliedItem = item;
            Parts().appliedSql = sql;
            Parts().appliedSession = session;
            return Parts().applyResult;
        };
        parts.makeQueryWindow = [](QueryDocument* document, bool changed) {
            Parts().calls.push_back(std::string("window ") + (changed ? "changed" : "unchanged"));
            if (Parts().windowResult != 0) {
                document->Close();
                delete document;
                return Parts().windowResult;
            }
            Parts().windowDocuments.push_back(document);
            return int16_t{0};
        };
    }

    // A query window on a new document of its own, in front of the others.
    StandInQueryWindow* OpenWindow(VisualObject* owner = nullptr) {
        int16_t error = 0;
        auto* document = new QueryDocument(error);
        EXPECT_EQ(error, 0);
        return Show(document, true, owner);
    }
    // A query window on a document the test keeps.
    StandInQueryWindow* OpenWindowOn(QueryDocument* document, VisualObject* owner = nullptr) {
        return Show(document, false, owner);
    }
    StandInQueryWindow* Show(QueryDocument* document, bool owned, VisualObject* owner) {
        auto* window = new StandInQueryWindow(document, owned);
        int16_t offset = static_cast<int16_t>(10 + 4 * m_opened++ % 200);
        auto* native = new NativeWindow(window, Rect::Make(offset, offset, offset + 300, offset + 200),
                                        DocumentKind, true);
        native->m_windowKind = QueryWindowKind;
        native->SetOwner(owner != nullptr ? owner : window, false);
        native->BringToFront(true);
        return window;
    }
    // A document window that is no query window.
    NativeWindow* OpenOtherWindow(int32_t windowKind = DocumentWindowKind) {
        auto* content = new ContainerObject(1);
        auto* native = new NativeWindow(content, Rect::Make(40, 40, 300, 300), DocumentKind, true);
        native->m_windowKind = windowKind;
        native->SetOwner(content, false);
        native->BringToFront(true);
        return native;
    }
    QueryDocument* SharedDocument() {
        int16_t error = 0;
        m_shared.emplace_back(new QueryDocument(error));
        EXPECT_EQ(error, 0);
        return m_shared.back().get();
    }
    static std::vector<std::string> WindowsFrontToBack() {
        std::vector<std::string> titles;
        QueryToolWindow* window = nullptr;
        while (FindNextQueryWindow(window))
            titles.push_back(static_cast<StandInQueryWindow*>(window)->Title());
        return titles;
    }
    // Saves a document into the file of the test's folder, which binds the
    // document to it.
    int16_t SaveAs(QueryDocument& document, const char* name) {
        return sql_tests::SaveQueryAs(document, Folder(), name);
    }

    static constexpr uint16_t DocumentKind = KindSystemMenu | KindSizingFrame | KindMaximizeBox;

    field_records::HeadlessDisplay m_display;
    Library* m_first = nullptr;
    std::vector<std::unique_ptr<QueryDocument>> m_shared;
    int m_opened = 0;
    ActionQueue m_main;
    ActionQueue* m_savedMain = nullptr;
    bool m_dataFileOpened = false;
};

// ---- Finding the windows ----

TEST_F(QueryToolTest, QueryWindowsAreTheLiveWindowsOfKind7000FrontToBack) {
    QueryDocument* document = SharedDocument();
    StandInQueryWindow* a = OpenWindowOn(document);
    a->title = "A";
    StandInQueryWindow* b = OpenWindowOn(document);
    b->title = "B";
    // A window of kind 7000 whose object is no query window, and a closed
    // query window, are passed over.
    OpenOtherWindow(QueryWindowKind);
    StandInQueryWindow* c = OpenWindowOn(document);
    c->title = "C";
    StandInQueryWindow* gone = OpenWindowOn(document);
    gone->title = "gone";
    gone->m_nativeWindow->Close(false);
    EXPECT_EQ(WindowsFrontToBack(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_TRUE(IsFrontWindowQueryWindow());

    // Another window in front: the front window is no query window, and
    // the front query window is still the first one listed.
    NativeWindow* other = OpenOtherWindow();
    EXPECT_FALSE(IsFrontWindowQueryWindow());
    EXPECT_EQ(WindowsFrontToBack().front(), "C");
    a->BringForward();
    EXPECT_TRUE(IsFrontWindowQueryWindow());
    EXPECT_EQ(WindowsFrontToBack(), (std::vector<std::string>{"A", "C", "B"}));

    // The documents see the same windows through their services.
    std::vector<QueryDocument*> seen;
    for (void* window = FindNextQueryWindow(nullptr); window != nullptr; window = FindNextQueryWindow(window))
        seen.push_back(QueryWindows().documentOf(window));
    EXPECT_EQ(seen, (std::vector<QueryDocument*>{document, document, document}));

    EXPECT_TRUE(IsNativeQuery(*a));
    document->BindSession(true, "SALES");
    EXPECT_FALSE(IsNativeQuery(*a));
    other->Close(false);
}

// The names default that application property 658 sets goes into new
// documents; a shown SQL document with qualified names answers the option
// test of the open libraries (its setting 2 reads 1), any other does not.
TEST_F(QueryToolTest, TheNamesDefaultAndTheOptionTestOfShownDocuments) {
    const struct {
        uint8_t namesDefault;
        bool sql, shown, answer;
    } cases[] = {
        {1, true, true, true},
        {0, true, true, false},
        {1, false, true, false},
        {1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.namesDefault) + std::to_string(c.sql) + std::to_string(c.shown));
        SqlValues().setQualifiedNamesDefault(c.namesDefault);
        EXPECT_EQ(GetQueryQualifiedNamesDefault(), c.namesDefault);
        QueryDocument* document = SharedDocument();
        EXPECT_EQ(document->QualifiedNames(), c.namesDefault != 0);
        document->BindSession(c.sql, "SALES");
        StandInQueryWindow* window = c.shown ? OpenWindowOn(document) : nullptr;
        EXPECT_EQ(LibraryState().isQueryDocumentWithOptions(document), c.answer);
        EXPECT_EQ(*OpenLibraries::CachedSetting2(document), c.answer ? 1 : 0);
        if (window != nullptr)
            window->m_nativeWindow->Close(false);
    }
    SetQueryQualifiedNamesDefault(0);
    EXPECT_EQ(SqlValues().qualifiedNamesDefault(), 0);
}

// New documents take the number after the highest untitled number of the
// open windows, so closing the highest lets the next one reuse it.
TEST_F(QueryToolTest, NewDocumentsAreNumberedAfterTheOpenWindows) {
    StandInQueryWindow* first = OpenWindow();
    StandInQueryWindow* second = OpenWindow();
    EXPECT_EQ(first->Document().UntitledNumber(), 1);
    EXPECT_EQ(second->Document().UntitledNumber(), 2);
    EXPECT_EQ(first->Title(), "Query 1");
    second->m_nativeWindow->Close(false);
    EXPECT_EQ(OpenWindow()->Document().UntitledNumber(), 2);
    first->m_nativeWindow->Close(false);
    EXPECT_EQ(OpenWindow()->Document().UntitledNumber(), 3) << "number 2 is still shown";
}

// ---- Saved query files ----

// A query file shown in a window already brings that window forward; the
// print commands tell it to print (7112 for 7003, 7113 for 7004). A file
// not shown yet opens in a new window.
TEST_F(QueryToolTest, ASavedQueryShownAlreadyBringsItsWindowForward) {
    String255 folder = Folder();
    QueryDocument* saved = SharedDocument();
    ASSERT_EQ(SaveAs(*saved, "SAVED.QRY"), 0);
    StandInQueryWindow* shown = OpenWindowOn(saved);
    shown->title = "SAVED";
    OpenOtherWindow();
    const struct {
        int32_t command;
        std::vector<std::string> asked;
    } cases[] = {
        {CommandOpenQuery, {"SAVED forward"}},
        {QueryCallerRun, {"SAVED forward", "SAVED 7112"}},
        {QueryCallerRunFlagged, {"SAVED forward", "SAVED 7113"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Asked().clear();
        EXPECT_EQ(OpenSavedQueryFile(c.command, String255("SAVED.QRY"), &folder, 0, true, false), 0);
        EXPECT_EQ(Asked(), c.asked);
        EXPECT_TRUE(IsFrontWindowQueryWindow());
        EXPECT_TRUE(Parts().calls.empty()) << "no second document";
        shown->m_nativeWindow->SendToBack();
    }

    QueryDocument* other = SharedDocument();
    ASSERT_EQ(SaveAs(*other, "OTHER.QRY"), 0);
    m_shared.pop_back();
    EXPECT_EQ(OpenSavedQueryFile(CommandOpenQuery, String255("OTHER.QRY"), &folder, 0, true, false), 0);
    ASSERT_EQ(Parts().windowDocuments.size(), 1u);
    std::unique_ptr<QueryDocument> opened(Parts().windowDocuments[0]);
    EXPECT_EQ(Parts().calls, (std::vector<std::string>{"window unchanged"}));
    String255 title;
    opened->GetTitle(title);
    EXPECT_EQ(TextOf(title), "OTHER.QRY");
    opened->Close();

    EXPECT_NE(OpenSavedQueryFile(CommandOpenQuery, String255("MISSING.QRY"), &folder, 0, true, false), 0);
}

// ---- The query menu ----

TEST_F(QueryToolTest, TheMenuCommandsGoWhereTheTableSays) {
    QueryDocument* document = SharedDocument();
    StandInQueryWindow* back = OpenWindowOn(document);
    back->title = "back";
    StandInQueryWindow* front = OpenWindowOn(document);
    front->title = "front";
    // As the window list numbers them.
    front->menuCommand = FirstQueryWindowLine;
    back->menuCommand = FirstQueryWindowLine + 1;
    OpenOtherWindow();
    const uint32_t beeps = platform::MessageBeepCount();

    const struct {
        int32_t command;
        bool dataFile;
        int16_t result;
        std::vector<std::string> calls;
        std::vector<std::string> asked;
        std::vector<int32_t> queued; // the main queue, front first
    } cases[] = {
        {CommandNewQuery, true, 0, {"templates", "dialog library new"}, {}, {}},
        {CommandOpenQuery, false, 0, {"file dialog 7002"}, {}, {}},
        {QueryCallerRun, true, 0, {"file dialog 7003"}, {}, {}},
        {QueryCallerRunFlagged, true, 0, {"file dialog 7004"}, {}, {}},
        // Without a data file the print commands wait behind command 52.
        {QueryCallerRun, false, 0, {}, {}, {CommandOpenLibraryDataFile, QueryCallerRun}},
        {QueryCallerRunFlagged, false, 0, {}, {}, {CommandOpenLibraryDataFile, QueryCallerRunFlagged}},
        {7051, true, 0, {}, {"back forward"}, {}},
        {7052, true, 0, {}, {}, {}},
        {7105, true, 1, {}, {"front 7105"}, {}},
        {7108, true, 1, {}, {"front 7108"}, {}},
        {7111, true, 1, {}, {"front 7111"}, {}},
    };
    bool deleted = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Parts().calls.clear();
        Parts().templates = new WatchedLibrary(&deleted);
        Asked().clear();
        DataFileState().SetDataFileOpened(c.dataFile);
        EXPECT_EQ(QueryMenuCommand(c.command), c.result);
        EXPECT_EQ(Parts().calls, c.calls);
        EXPECT_EQ(Asked(), c.asked);
        std::vector<int32_t> queued;
        for (PendingAction* action = m_main.Front(); action != nullptr; action = action->Next())
            queued.push_back(static_cast<CommandAction*>(action)->Command());
        EXPECT_EQ(queued, c.queued);
        m_main.DeleteAll();
        // The dialog took the library; the test lets it go.
        if (!deleted)
            delete Parts().templates;
        deleted = false;
        front->m_nativeWindow->BringToFront(true);
    }
    EXPECT_EQ(platform::MessageBeepCount(), beeps) << "no command of the table beeps";

    // Any other number beeps and answers 1; the command actions hand the
    // tool every number from 7000 to 7999 and no other.
    for (int32_t command : {7000, 7005, 7049, 7090, 7104, 7112, 7193}) {
        SCOPED_TRACE(command);
        Asked().clear();
        const uint32_t before = platform::MessageBeepCount();
        int16_t result = 0;
        EXPECT_TRUE(RunQueryToolCommand(command, result));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(platform::MessageBeepCount(), before + 1);
        EXPECT_TRUE(Asked().empty());
    }
    int16_t result = 0;
    EXPECT_FALSE(RunQueryToolCommand(6999, result));
    EXPECT_FALSE(RunQueryToolCommand(8000, result));
}

// A new query: the templates library that cannot be opened gives 22061; a
// dialog that cannot be made gives 1109 and the library is closed and
// deleted.
TEST_F(QueryToolTest, ANewQueryOpensTheTemplateDialogOverTheTemplatesLibrary) {
    bool deleted = false;
    Parts().templatesResult = ErrorQueryTemplatesUnopened;
    EXPECT_EQ(NewQuery(nullptr), ErrorQueryTemplatesUnopened);
    EXPECT_EQ(Parts().calls, (std::vector<std::string>{"templates"}));

    Parts() = PartCalls{};
    Parts().templates = new WatchedLibrary(&deleted);
    Parts().dialogResult = 1109;
    StandInQueryWindow* window = OpenWindow();
    EXPECT_EQ(NewQuery(window), 1109);
    EXPECT_EQ(Parts().calls, (std::vector<std::string>{"templates", "dialog library window"}));
    EXPECT_TRUE(deleted);
}

// The window list: a separator, then a line for each window front to back
// from 7050 with its title, at most 40; the front query window's state
// decides the lines of saving (7108) and reverting (7110).
TEST_F(QueryToolTest, TheWindowListShowsFortyWindowsAndTheFrontOnesSaveLines) {
    SetCommandStateSource(AllAvailable);
    QueryDocument* document = SharedDocument();
    std::vector<StandInQueryWindow*> windows;
    for (int n = 1; n <= 41; ++n) {
        windows.push_back(OpenWindowOn(document));
        windows.back()->title = "W" + std::to_string(n);
    }
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance = menus.OpenBuiltIn(0, QueryMenuNumber, 0);
    ASSERT_NE(instance, 0);
    InstalledMenu* menu = menus.Instance(instance);
    int16_t first = menu->LineOfCommand(FirstQueryWindowLine);
    ASSERT_GT(first, 1);
    EXPECT_EQ(menu->Line(static_cast<int16_t>(first - 1))->separator, 1);
    EXPECT_EQ(menu->LineCount() - first + 1, 40);
    for (int32_t n = 0; n < 40; ++n) {
        const MenuLine& line = *menu->Line(static_cast<int16_t>(first + n));
        EXPECT_EQ(line.command, FirstQueryWindowLine + n);
        String255 text;
        menus.GetLineText(instance, line.command, text, false);
        EXPECT_EQ(TextOf(text), "W" + std::to_string(41 - n));
        EXPECT_EQ(windows[static_cast<size_t>(40 - n)]->menuCommand, FirstQueryWindowLine + n);
    }
    EXPECT_EQ(windows[0]->menuCommand, 0) << "the 41st window is not listed";
    EXPECT_TRUE(menus.IsLineEnabled(instance, CommandNewQuery));

    const struct {
        bool changed, untitled, save, revert;
    } states[] = {
        {false, false, false, false},
        {true, false, true, true},
        {false, true, true, false},
        {true, true, true, false},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(std::to_string(s.changed) + std::to_string(s.untitled));
        windows.back()->changed = s.changed;
        windows.back()->untitled = s.untitled;
        menus.Rebuild(instance);
        EXPECT_EQ(menus.IsLineEnabled(instance, QueryCommandSave), s.save);
        EXPECT_EQ(menus.IsLineEnabled(instance, QueryCommandRevert), s.revert);
    }
    menus.Release(instance, false);
    SetCommandStateSource(nullptr);
}

// ---- Renames, closing and the window messages ----

// A file class of the current library renamed by class management is
// renamed in every open query document; a library that is not the current
// one reaches none.
TEST_F(QueryToolTest, AFileClassRenameReachesEveryOpenDocument) {
    int32_t item = 0;
    ASSERT_EQ(test_support::AddFileClass(m_first, "ITEMS", test_support::ItemsFields(), item), 0);
    std::vector<StandInQueryWindow*> windows = {OpenWindow(), OpenWindow()};
    for (StandInQueryWindow* window : windows)
        ASSERT_GT(CreateClassInQueryDocument(window->Document(), String255("ITEMS")), 0);
    ClassLocator address{m_first, item};
    String255 name("STOCK");
    ASSERT_EQ(ManageClass(address, ClassRename, &name, 0, false), 0);
    for (StandInQueryWindow* window : windows) {
        int32_t found = 0, type = 0;
        EXPECT_TRUE(window->Document().FindItem(String255("STOCK"), found, type, true, true));
        EXPECT_FALSE(window->Document().FindItem(String255("ITEMS"), found, type, true, true));
    }

    LibraryFile* other = CreateLibrary("OTHER.LBS");
    int32_t otherItem = 0;
    ASSERT_EQ(test_support::AddFileClass(other, "STOCK", test_support::ItemsFields(), otherItem), 0);
    ClassLocator otherAddress{other, otherItem};
    String255 again("GOODS");
    ASSERT_EQ(ManageClass(otherAddress, ClassRename, &again, 0, false), 0);
    int32_t found = 0, type = 0;
    EXPECT_TRUE(windows[0]->Document().FindItem(String255("STOCK"), found, type, true, true));
}

// Closing the query windows of an owner (or of every owner but one) asks
// each, front to back, after bringing it forward; a cancel stops the rest
// and keeps the window open.
TEST_F(QueryToolTest, ClosingQueryWindowsAsksEachAndStopsAtACancel) {
    ContainerObject x(1), y(1);
    QueryDocument* document = SharedDocument();
    const struct {
        VisualObject* owner;
        bool otherOwners;
        const char* refusing;
        int16_t result;
        std::vector<std::string> asked;
        std::vector<std::string> open;
    } cases[] = {
        {nullptr,
         false,
         "",
         0,
         {"X2 forward", "X2 confirm", "Y1 forward", "Y1 confirm", "X1 forward", "X1 confirm"},
         {}},
        {&x, false, "", 0, {"X2 forward", "X2 confirm", "X1 forward", "X1 confirm"}, {"Y1"}},
        {&x, true, "", 0, {"Y1 forward", "Y1 confirm"}, {"X2", "X1"}},
        {nullptr, false, "Y1", 1, {"X2 forward", "X2 confirm", "Y1 forward", "Y1 confirm"}, {"Y1", "X1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.size());
        for (const auto& [title, owner] : {std::pair{"X1", &x}, std::pair{"Y1", &y}, std::pair{"X2", &x}}) {
            StandInQueryWindow* window = OpenWindowOn(document, owner);
            window->title = title;
            window->refuses = c.refusing == std::string(title);
        }
        Asked().clear();
        // The program's window-closing command reaches the tool through
        // the shell's entry.
        EXPECT_EQ(CloseQueryWindows(c.owner, c.otherOwners), c.result);
        EXPECT_EQ(Asked(), c.asked);
        EXPECT_EQ(WindowsFrontToBack(), c.open);
        std::vector<QueryToolWindow*> left;
        for (QueryToolWindow* window = nullptr; FindNextQueryWindow(window);)
            left.push_back(window);
        for (QueryToolWindow* window : left)
            QueryWindowObject(*window)->CloseNativeWindow(false);
        DeleteClosedWindows();
    }
}

// Codes 34 and 40 close every query window (and no other); 38 takes the
// query menu off the bar when it is not usable and rebuilds it otherwise;
// 39 rebuilds it; a message handled already changes nothing.
TEST_F(QueryToolTest, TheWindowMessagesCloseWindowsAndKeepTheMenu) {
    QueryDocument* document = SharedDocument();
    NativeWindow* other = OpenOtherWindow();
    for (int32_t code : {QueryMessageCloseWindows, QueryMessageCloseWindowsToo}) {
        SCOPED_TRACE(code);
        OpenWindowOn(document)->title = "A";
        OpenWindowOn(document)->title = "B";
        QueryMenuNotify(code, true);
        EXPECT_EQ(WindowsFrontToBack().size(), 2u) << "handled already";
        QueryMenuNotify(code, false);
        EXPECT_TRUE(WindowsFrontToBack().empty());
        EXPECT_TRUE(NativeWindow::IsLive(other));
    }

    static bool menuUsable = true;
    SetCommandStateSource([](int32_t command) {
        return command == QueryMenuNumber && !menuUsable ? CommandState::Disabled : CommandState::Enabled;
    });
    MenuRef menu;
    ASSERT_TRUE(menu.OpenBuiltIn(QueryMenuNumber));
    menu.PlaceOnMenuBar(QueryMenuNumber);
    OpenWindowOn(document)->title = "C";
    for (int32_t code : {QueryMessageRebuildMenu, QueryMessageMenuState}) {
        SCOPED_TRACE(code);
        menu.Rebuild();
        StandInQueryWindow* added = OpenWindowOn(document);
        added->title = "new";
        QueryMenuNotify(code, false);
        EXPECT_EQ(added->menuCommand, FirstQueryWindowLine) << "rebuilt with the new window in front";
        EXPECT_NE(menu.BarPosition(), 0);
    }
    menuUsable = false;
    QueryMenuNotify(QueryMessageMenuState, false);
    EXPECT_EQ(menu.BarPosition(), 0) << "taken off the bar";
    menu.Release();
    SetCommandStateSource(nullptr);
}

// ---- Method command 356 ----

class OpenQueryCommandTest : public QueryToolTest {
protected:
    void SetUp() override {
        QueryToolTest::SetUp();
        if (HasFatalFailure())
            return;
        // The templates library: two report classes, one described, one
        // known by its name, and a class of another type of a matching name.
        m_templates = CreateLibrary("TEMPLATES.LBS");
        Create(m_templates, "ACROSS", ClassTypeSearch);
        m_across = Create(m_templates, "T1", ClassTypeReport);
        ASSERT_EQ(m_templates->SetDescription(m_across, String255("Columns across")), 0);
        m_down = Create(m_templates, "Down", ClassTypeReport);
        m_templates->Close();
    }
    int16_t Run(const std::string& parameter) {
        // The command closes and deletes the library it is handed: it gets
        // one of its own over the same file each time.
        auto* templates = new LibraryFile();
        String255 folder = Folder();
        EXPECT_EQ(templates->Open(nullptr, String255("TEMPLATES.LBS"), &folder, 0, false, false, false, true,
                                  nullptr),
                  0);
        Parts().templates = templates;
        Parts().calls.clear();
        Parts().appliedItem = 0;
        EditableCommandLine line(CommandOpenQueryFromTemplate);
        const std::string literal = "'" + parameter + "'";
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        ItemAddress scope;
        scope.m_library = m_first;
        EXPECT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(literal.data()),
                                     static_cast<int32_t>(literal.size()), compiled, start, end, false),
                  0);
        line.SetParameter(0, 1, compiled.Data(), compiled.Length());
        RunState().commandFlag = 1;
        return OpenQueryCommand(line, ItemAddress{});
    }
    void TearDown() override {
        for (QueryDocument* document : Parts().windowDocuments) {
            document->Close();
            delete document;
        }
        Parts().windowDocuments.clear();
        QueryToolTest::TearDown();
    }

    LibraryFile* m_templates = nullptr;
    int32_t m_across = 0;
    int32_t m_down = 0;
};

TEST_F(OpenQueryCommandTest, ATemplateIsFoundByDescriptionOrNameAndTheSessionFollowsTheSlash) {
    const struct {
        std::string parameter;
        int32_t* item;
        bool sql;
        std::string session;
    } cases[] = {
        {"columns ACROSS", &m_across, false, ""},
        {"  Down  ", &m_down, false, ""},
        {"down / Sales ", &m_down, true, "Sales"},
        {"Columns across/", &m_across, false, ""}, // nothing after the "/": a native query
        {"Down/Sales/West", &m_down, true, "Sales/West"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        EXPECT_EQ(Run(c.parameter), 0);
        EXPECT_EQ(RunState().commandFlag, 1);
        EXPECT_EQ(Parts().calls, (std::vector<std::string>{"templates", "apply none", "window unchanged"}));
        EXPECT_EQ(Parts().appliedItem, *c.item);
        EXPECT_EQ(Parts().appliedSql, c.sql);
        EXPECT_EQ(Parts().appliedSession, c.session);
    }
}

TEST_F(OpenQueryCommandTest, AFailureLeavesTheFlagClear) {
    const struct {
        std::string parameter;
        int16_t templatesResult, applyResult, windowResult;
        int16_t result;
        std::vector<std::string> calls;
    } cases[] = {
        {"Across", 0, 0, 0, ErrorQueryTemplateUnknown, {"templates"}}, // a search class's name
        {"", 0, 0, 0, ErrorQueryTemplateUnknown, {"templates"}},
        {"Down", ErrorQueryTemplatesUnopened, 0, 0, ErrorQueryTemplatesUnopened, {"templates"}},
        {"Down", 0, 22062, 0, 22062, {"templates", "apply none"}},
        {"Down", 0, 0, 1109, 1109, {"templates", "apply none", "window unchanged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter + " " + std::to_string(c.result));
        Parts().templatesResult = c.templatesResult;
        Parts().applyResult = c.applyResult;
        Parts().windowResult = c.windowResult;
        Library* handed = nullptr;
        EXPECT_EQ(Run(c.parameter), c.result);
        handed = Parts().templates;
        if (c.templatesResult != 0) {
            handed->Close();
            delete handed;
        }
        EXPECT_EQ(RunState().commandFlag, 0);
        EXPECT_EQ(Parts().calls, c.calls);
        EXPECT_TRUE(Parts().windowDocuments.empty());
    }
}

} // namespace
