// The main file chooser over real library files: the file classes kept in a
// data file, the current library's first and the other open library's
// behind its name, the main file's line current; OK, a double click, cancel
// and losing activation, each closing it and setting the method flag; the
// command reaching it; its look.
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_services.h"
#include "core/host/command_host.h"
#include "data/context/data_context.h"
#include "fields/list_field_base.h"
#include "fields/main_file_chooser.h"
#include "fields/template_layout.h"
#include "library/manage/open_libraries.h"
#include "method/run/run_state.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/library/library_fixture.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/command_actions.h"

namespace {

using namespace platform;

// Opens the chooser over two open libraries and checks which lines it offers and what a choice
// does to the main file held in RunState. Open runs the record command while the data file flag
// answers true; a test then makes a line current, sends an event or a click, and reads back the
// main file and the command flag. RunState, the current library and the list of open libraries are
// shared by the process, so SetUp and TearDown set and clear them around each test. A closed
// chooser is deleted by DeleteClosedWindows, which the tests call before they open the next one.
class MainFileChooserTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here before more is built on it.
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        RunState().Init();
        m_shop = CreateLibrary("SHOP.LBS");
        m_stock = CreateLibrary("STOCK.LBS");
        // Of the items made here the list should show ORDERS, CUSTOMERS and PARTS. SCRATCH, GONE
        // and the menu are there to be left out, each for a different reason.
        m_orders = AddFileClass(m_shop, "ORDERS", StorageModeLocked);
        m_customers = AddFileClass(m_shop, "CUSTOMERS", StorageModeUnlocked);
        AddFileClass(m_shop, "SCRATCH", StorageModeMemory);
        Create(m_shop, "MENU", ClassTypeMenu);
        m_parts = AddFileClass(m_stock, "PARTS", StorageModeLocked);
        AddFileClass(m_stock, "GONE", StorageModeUnavailable);
        // The name the library opening gives it.
        m_stock->SetName(String255("STOCK"));
        AppendOpenLibrary(m_shop);
        AppendOpenLibrary(m_stock);
        SetCurrentLibrary(nullptr, m_shop, false);
    }
    void TearDown() override {
        // A test that stopped halfway can leave the chooser open. It is closed and deleted first,
        // while the libraries its lines come from are still open.
        if (MainFileChooser* chooser = MainFileChooser::Find())
            chooser->CloseDialog(false);
        DeleteClosedWindows();
        RunState().Init();
        SetCurrentLibrary(nullptr, nullptr, false);
        // SetUp may have stopped before the libraries were made, so null ones are skipped. The
        // current library is cleared before either is unlinked.
        for (Library* library : {m_stock, m_shop})
            if (library != nullptr)
                UnlinkOpenLibrary(library);
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
        CloseAll();
        LibraryTest::TearDown();
    }
    // Registers the class before giving it its storage mode. A mode that can't be set is reported
    // with the class name, but the item is still returned and the test goes on.
    int32_t AddFileClass(Library* library, const char* name, int32_t mode) {
        int32_t item = Create(library, name, ClassTypeFile);
        RegisterFileClass(library, item);
        EXPECT_EQ(SetFileClassMode(library, item, mode), 0) << name;
        return item;
    }
    static void Pump() {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    // The main file's class as a reference of the library item.
    static void MakeMainFile(Library* library, int32_t item) {
        VariableReference reference;
        reference.Init();
        reference.SetFromLibraryItem(library, item);
        // The file class number is fetched separately, straight into the reference, before the
        // reference is made the current record and with it the main file.
        library->GetFileClassNumber(item, reference.m_group);
        RunState().SetCurrentRecordReference(reference);
    }
    // Builds an address from the library item and compares only the library and m_word2 with the
    // main file. The group and the data file of the main file play no part in the answer.
    static bool IsMainFile(Library* library, int32_t item) {
        ItemAddress address;
        address.SetFromLibraryItem(library, item);
        const VariableReference& main = RunState().mainFile;
        return main.m_library == address.m_library && main.m_word2 == address.m_word2;
    }
    static std::vector<std::string> Lines(MainFileChooser* chooser) {
        std::vector<std::string> lines;
        ListFieldBase* list = chooser->List(FieldMainFileClasses);
        // Lines count from 1 up to and including LineCount; 0 is the answer for no current line.
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            String255 text;
            list->GetLineText(line, text);
            lines.push_back(text.CText());
        }
        return lines;
    }
    // Opens the chooser as command 5010 does while a data file is open.
    MainFileChooser* Open() {
        // The scope ends on return, so the flag is replaced only while the command runs. Events
        // sent to the chooser later see the earlier installation again.
        DataFileOpenScope open;
        EXPECT_EQ(RunRecordCommand(CommandMainFileChooser), 0);
        return MainFileChooser::Find();
    }
    // The data file open flag answers true for the scope.
    class DataFileOpenScope {
    public:
        // Keeps the installed function so that the destructor can put it back. Copying is deleted
        // because a second object would restore it a second time.
        DataFileOpenScope() : m_saved(ActionServices().dataFileOpen.Installation()) {
            ActionServices().dataFileOpen = [] { return true; };
        }
        ~DataFileOpenScope() { ActionServices().dataFileOpen = m_saved; }
        DataFileOpenScope(const DataFileOpenScope&) = delete;
        DataFileOpenScope& operator=(const DataFileOpenScope&) = delete;

    private:
        decltype(ActionServiceTable::dataFileOpen)::Function m_saved;
    };
    // The tests take 0 as text not found and assert against it before they use the line.
    int32_t LineOf(MainFileChooser* chooser, const char* text) {
        return chooser->List(FieldMainFileClasses)->FindLineByText(String255(text));
    }

    HWND m_main = nullptr;
    std::unique_ptr<test_support::ResourceLibraryScope> m_texts;
    LibraryFile* m_shop = nullptr;
    LibraryFile* m_stock = nullptr;
    int32_t m_orders = 0, m_customers = 0, m_parts = 0;
};

TEST_F(MainFileChooserTest, TheListHoldsTheClassesKeptInADataFileTheCurrentLibrarysFirst) {
    MakeMainFile(m_shop, m_orders);
    MainFileChooser* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->m_kindCode, MainFileChooserKind);
    EXPECT_EQ(chooser->m_nativeWindow->m_windowKind, MainFileChooserTemplate);
    std::vector<std::string> lines = Lines(chooser);
    ASSERT_EQ(lines.size(), 3u) << "neither the memory class, the unavailable one nor the menu";
    // In name order, a class of another library behind its name and the
    // library separator (":", the fourth character of text 712).
    EXPECT_EQ(lines[0], "CUSTOMERS");
    EXPECT_EQ(lines[1], "ORDERS");
    EXPECT_EQ(lines[2], "STOCK:PARTS");
    // ORDERS was added before CUSTOMERS but sorts after it, so its line is 2.
    EXPECT_EQ(chooser->List(FieldMainFileClasses)->CurrentLine(), 2) << "the main file's line";

    // The command again brings the same chooser to the front.
    EXPECT_EQ(Open(), chooser);

    // Without a main file, or with one that names another data file than
    // the current one, no line is current.
    for (bool otherDataFile : {false, true}) {
        SCOPED_TRACE(otherDataFile);
        // The command would only bring an open chooser to the front. Closing and deleting it makes
        // the next Open build a new one, which picks its current line afresh.
        chooser->CloseDialog(false);
        DeleteClosedWindows();
        RunState().Init();
        int otherFile = 0;
        if (otherDataFile) {
            MakeMainFile(m_shop, m_orders);
            // Only the address matters: it differs from the current data file. It is taken out
            // again right after Open, before the local variable goes away.
            RunState().mainFile.m_dataFile = reinterpret_cast<OpenDataFile*>(&otherFile);
        }
        chooser = Open();
        RunState().mainFile.m_dataFile = nullptr;
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->List(FieldMainFileClasses)->CurrentLine(), 0);
    }
}

TEST_F(MainFileChooserTest, OkAndADoubleClickChooseTheLineCancelChoosesNothing) {
    struct Case {
        DialogEvent event;
        int32_t identifier;
        bool chosen;
    };
    for (Case c : {Case{DialogEvent::Ok, 0, true},
                   {DialogEvent::DoubleClick, FieldMainFileClasses, true},
                   {DialogEvent::Cancel, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.event));
        // Set again in each round, because the OK round leaves PARTS as the main file.
        MakeMainFile(m_shop, m_orders);
        // Cleared so that the 1 checked below must come from this round's closing.
        RunState().commandFlag = 0;
        MainFileChooser* chooser = Open();
        ASSERT_NE(chooser, nullptr);
        int32_t parts = LineOf(chooser, "STOCK:PARTS");
        ASSERT_NE(parts, 0);
        chooser->List(FieldMainFileClasses)->SetCurrentLine(parts, true);
        // The double click carries the list's identifier, while OK and cancel are sent with 0.
        chooser->HandleDialogEvent(c.event, c.identifier);
        EXPECT_EQ(MainFileChooser::Find(), nullptr) << "closed";
        EXPECT_EQ(IsMainFile(m_stock, m_parts), c.chosen);
        // After a cancel ORDERS is still the main file, although the PARTS line was current when
        // the chooser closed.
        EXPECT_EQ(IsMainFile(m_shop, m_orders), !c.chosen);
        EXPECT_EQ(RunState().commandFlag, 1) << "the method flag in any case";
        DeleteClosedWindows();
    }
}

TEST_F(MainFileChooserTest, LosingActivationClosesItWithTheChoiceStillPending) {
    MakeMainFile(m_shop, m_orders);
    MainFileChooser* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    chooser->List(FieldMainFileClasses)->SetCurrentLine(LineOf(chooser, "CUSTOMERS"), true);
    // Losing activation acts as OK does: the current line, CUSTOMERS, replaces ORDERS. The handler
    // is called directly, so no other window has to be activated.
    chooser->OnActivate(false);
    EXPECT_EQ(MainFileChooser::Find(), nullptr);
    EXPECT_TRUE(IsMainFile(m_shop, m_customers));
    EXPECT_EQ(RunState().commandFlag, 1);
}

// A click on the buttons, as the user makes it, reaches the chooser through
// its fields' events.
TEST_F(MainFileChooserTest, AClickOnOkOrCancelReachesTheChooser) {
    ActionQueue queue;
    // The main queue entry is pointed at a local queue, so the earlier entry is kept and put back
    // before that queue goes away.
    ActionQueue* saved = QueueEntry(QueueEntryMain);
    SetQueueEntry(QueueEntryMain, &queue);
    for (int32_t button : {CancelButtonIdentifier, DefaultButtonIdentifier}) {
        SCOPED_TRACE(button);
        MakeMainFile(m_shop, m_orders);
        MainFileChooser* chooser = Open();
        ASSERT_NE(chooser, nullptr);
        chooser->List(FieldMainFileClasses)->SetCurrentLine(LineOf(chooser, "STOCK:PARTS"), true);
        Pump();
        Rect rect;
        chooser->FindChild(button, true)->GetRect(rect);
        // The middle of the button in client coordinates, so a button from 10 to 50 gives 30; it
        // is then converted to the screen coordinates the click needs.
        POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(chooser->m_nativeWindow->m_window, &centre);
        dialog_test::ClickAt(centre);
        // The click may need several turns of messages and queued actions before the chooser
        // closes. The limit of 20 turns makes a click that gets lost fail the test instead of
        // hanging it.
        for (int turn = 0; turn < 20 && MainFileChooser::Find() != nullptr; ++turn) {
            Pump();
            queue.RunReady();
        }
        EXPECT_EQ(MainFileChooser::Find(), nullptr);
        // PARTS is current in both rounds, so only the button decides whether it becomes the main
        // file.
        EXPECT_EQ(IsMainFile(m_stock, m_parts), button == DefaultButtonIdentifier);
        DeleteClosedWindows();
    }
    queue.DeleteAll();
    SetQueueEntry(QueueEntryMain, saved);
}

TEST_F(MainFileChooserTest, ItLooksLikeItsReference) {
    MakeMainFile(m_shop, m_customers);
    MainFileChooser* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    // Waiting paints are dispatched before the screen is compared, and the compared area is taken
    // from the window itself, so it follows the place where the chooser opened.
    Pump();
    RECT frame{};
    GetWindowRect(chooser->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("main_file_chooser", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
