// The library window over a library of 40 classes of every type: the list
// in type order, deleting (stopping at the first refusal), protecting and
// marking the selected classes, the rename and copy dialog, the copy of the
// selected classes into another library (replacing a class there only when
// the developer agrees, never a protected one), the print button and the
// menu commands, the space dialog's range, the options window (settings 2,
// 4 and 6 change only by their passes) and the class browser's views.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/command_host.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/scoped_value.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "design/recent_classes.h"
#include "fields/class_windows.h"
#include "fields/library_window.h"
#include "fields/list_field_base.h"
#include "fields/option_windows.h"
#include "fields/text_button_control.h"
#include "library/library_errors.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/manage/library_passes.h"
#include "library/manage/open_data_files.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "tests/shell/current_library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/host_snapshot.h"
#include "windows/command_actions.h"

namespace {

using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;

// The messages shown, with their texts, and the answers still to give.
struct Messages {
    // Every message adds one entry to both numbers and texts, so the same index in each describes
    // the same message. The answers are used up from the front, one for each message shown.
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    std::deque<bool> answers;
};
// One record for the whole program, because the recorder below captures nothing and can reach only
// static data. It outlives each test, so SetUp empties it.
Messages& Shown() {
    static Messages shown;
    return shown;
}

// The method queue of a test, in the table while it lives.
struct QueueInTable {
    // Puts the queue into the methods entry for the life of this object. The destructor writes
    // null and does not bring back an earlier entry, so two of these must not overlap.
    explicit QueueInTable(ActionQueue* queue) { SetQueueEntry(QueueEntryMethods, queue); }
    ~QueueInTable() { SetQueueEntry(QueueEntryMethods, nullptr); }
};

// Each type once, in an order that is neither the order of the type numbers nor that of the
// library window's list. A list that merely followed the order of creation would fail the order
// check.
constexpr int32_t Types[] = {ClassTypeWindow, ClassTypeReport, ClassTypeFile, ClassTypeMenu, ClassTypeSearch};

// Each test gets the fixture's library filled with 40 classes, and a message box that records what
// is shown and answers from a prepared queue. Tests queue their answers first, act through the
// windows, then compare the recorded numbers and texts and the state of the library.
class ClassWindowsTest : public CurrentLibraryTest {
protected:
    void SetUp() override {
        CurrentLibraryTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the code below would go on with a library that may not be open.
        if (HasFatalFailure())
            return;
        Shown() = Messages{};
        // Stands in for the message box in every test here, so no test waits for a user and each
        // question can be checked by its number and insert.
        m_recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString* insert) {
            Shown().numbers.push_back(number);
            // A message without an insert records an empty string, which keeps the texts in step
            // with the numbers.
            Shown().texts.push_back(
                insert != nullptr
                    ? std::string(reinterpret_cast<const char*>(insert->Text()), insert->Length())
                    : std::string());
            // With no answer queued the reply is false, the same as No. A question that a test did
            // not expect therefore declines the action, and still shows up in the recorded
            // numbers.
            if (Shown().answers.empty())
                return false;
            bool answer = Shown().answers.front();
            Shown().answers.pop_front();
            return answer;
        };
        m_guard = std::make_unique<ScopedValue<MessageBox>>(UserDialogs().messageBox, m_recorder);
        // Eight classes of each type, made in mixed order.
        for (int n = 1; n <= 8; ++n)
            for (int32_t type : Types) {
                // The name carries the type number and the running number: the second search
                // class, type 4, is C4_2, and the first file class, type 1, is C1_1. Tests below
                // rely on these names as literals.
                std::string name = "C" + std::to_string(type) + "_" + std::to_string(n);
                // The item of class n of a type lands at index n - 1, so
                // m_byType[ClassTypeSearch][1] is C4_2.
                m_byType[type].push_back(ClassOfType(m_library, name.c_str(), type));
            }
    }
    void TearDown() override {
        // Closes what a test left open, also when an assertion ended it early, before the base
        // TearDown runs and while messages still go to the recorder.
        for (int32_t kind : {LibraryWindowKind, RenameCopyDialogKind, SpaceDialogKind})
            if (BuiltInDialog* dialog = BuiltInDialog::Find(kind))
                dialog->CloseDialog(false);
        m_guard.reset();
        CurrentLibraryTest::TearDown();
    }
    // A class made as the program makes one (so that its content exists).
    static int32_t ClassOfType(Library* library, const char* name, int32_t type) {
        // Item 0 stands for a class not yet made. ManageClass writes the new class's item number
        // into the locator, and that is what the caller gets back.
        ClassLocator address{library, 0};
        String255 text(name);
        // The operation number is ClassCreate plus the type, so one call serves all five types. A
        // failure is reported with the class's name, but the function still returns whatever item
        // the locator holds.
        EXPECT_EQ(ManageClass(address, static_cast<int16_t>(ClassCreate + type), &text, 0, true), 0) << name;
        return address.item;
    }
    // Opens the window by its dialog command, the way the program does. The checks are EXPECT
    // because an ASSERT cannot stand in a function that returns a value, so callers must test the
    // returned pointer for null themselves.
    LibraryWindow* Open() {
        // Starts at a value that is not success, so a command that never sets its result is
        // noticed.
        int16_t result = -1;
        EXPECT_TRUE(CommandHost().runDialogCommand(LibraryWindowKind, 0, result));
        EXPECT_EQ(result, 0);
        return LibraryWindow::Find();
    }
    bool Exists(Library* library, const char* name) {
        int32_t item = 0, type = 0;
        return library->FindItem(String255(name), item, type, true, true);
    }
    // Gives 0 when no class has the name, so callers can tell a missing class from a found one
    // without a second lookup.
    int32_t ItemOf(Library* library, const char* name) {
        int32_t item = 0, type = 0;
        return library->FindItem(String255(name), item, type, true, true) ? item : 0;
    }

    MessageBox m_recorder{"UserDialogs()", "messageBox"};
    // Held by pointer so that the recorder can go in during SetUp and come out at a fixed point of
    // TearDown, not only when the fixture is destroyed.
    std::unique_ptr<ScopedValue<MessageBox>> m_guard;
    // Item numbers by class type, in order of creation. The map is not updated when a test deletes
    // a class, so it may name items that no longer exist.
    std::map<int32_t, std::vector<int32_t>> m_byType;
};

// The expected list is built from the library itself, type by type, so the test fixes the order of
// the types and takes the order within a type from the library's own search.
TEST_F(ClassWindowsTest, TheListHoldsEveryClassByTypeAndTheWindowComesOnce) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    std::vector<int32_t> expected;
    // The window's order of types: files, menus, windows, reports, searches. It follows neither
    // the type numbers nor the order in which the classes were made.
    for (int32_t type : {ClassTypeFile, ClassTypeMenu, ClassTypeWindow, ClassTypeReport, ClassTypeSearch}) {
        std::vector<int32_t> ofType;
        int32_t item = 0;
        // The search starts after the item it is given and moves it to the next one of the type.
        // Starting at 0 therefore visits all eight, and the loop ends when none is left.
        while (m_library->FindItemOfType(item, type, nullptr, true, true))
            ofType.push_back(item);
        EXPECT_EQ(ofType.size(), 8u) << "type " << type;
        expected.insert(expected.end(), ofType.begin(), ofType.end());
    }
    EXPECT_EQ(window->ListedItems(), expected);
    EXPECT_EQ(window->List(FieldLibraryClasses)->LineCount(), 40);
    EXPECT_TRUE(Shown().numbers.empty()) << "every line has its date";
    // A second command brings the same window to the front.
    EXPECT_EQ(Open(), window);
    // A library whose settings are marked changed gets no window.
    window->CloseDialog(false);
    // Closing alone leaves the window object waiting to be deleted. It is removed here so that the
    // Find below can only report a newly opened window.
    DeleteClosedWindows();
    m_library->MarkSettingsChanged();
    EXPECT_EQ(OpenLibraryWindow(nullptr), 1);
    EXPECT_EQ(LibraryWindow::Find(), nullptr);
}

// The same five classes go through the question twice. No must leave all of them, and Yes must
// delete up to the refused one and no further.
TEST_F(ClassWindowsTest, DeletingStopsAtTheFirstClassRefusedAndNoDeletesNothing) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // C2_1 to C2_5, in the order the window lists them, so the refused class stands in the middle
    // with two before it and two after.
    std::vector<int32_t> five(m_byType[ClassTypeWindow].begin(), m_byType[ClassTypeWindow].begin() + 5);
    // A method of the third of the five waits to run: its delete is
    // refused.
    MethodQueue queue;
    // Declared after the queue and so destroyed before it: the table never points at a queue that
    // is gone.
    QueueInTable methods(&queue);
    RunState().Init();
    queue.Push(std::make_unique<ExecutionContext>(m_library, five[2], 0));
    window->SelectItems(five);
    EXPECT_EQ(window->SelectedItems().size(), 5u);

    // The first round answers No, so the click must show just the question and delete nothing.
    Shown().answers = {false};
    window->HandleDialogEvent(DialogEvent::Click, ButtonDeleteClasses);
    ASSERT_EQ(Shown().numbers, std::vector<int32_t>{MessageDeleteClasses});
    EXPECT_EQ(Shown().texts[0], "Delete the 5 selected classes?");
    for (int32_t item : five)
        EXPECT_TRUE(m_library->ItemExists(item));

    // Drops the record of the first round. Otherwise its question would stand at the front of the
    // numbers compared below.
    Shown() = Messages{};
    Shown().answers = {true};
    // Called directly and not through the button, because the return value carries the reason for
    // the stop.
    EXPECT_EQ(window->DeleteSelected(), ClassRefusedRunning);
    // The refusal is shown as a message under the same number that the call returns. The queue
    // holds one answer, for the question; the refusal then gets the default false.
    EXPECT_EQ(Shown().numbers, (std::vector<int32_t>{MessageDeleteClasses, ClassRefusedRunning}));
    // Two classes are gone, the third is refused, and the fourth and fifth are untouched although
    // nothing prevents their deletion. The deletes done before the refusal are not undone.
    EXPECT_FALSE(m_library->ItemExists(five[0]));
    EXPECT_FALSE(m_library->ItemExists(five[1]));
    for (size_t n = 2; n < five.size(); ++n)
        EXPECT_TRUE(m_library->ItemExists(five[n])) << n;
    // 40 classes less the two deleted. The list is rebuilt even though the run ended in a refusal.
    EXPECT_EQ(window->ListedItems().size(), 38u) << "the list is made again";
    // Discards the waiting method while the queue is still in the table and the library it names
    // is still open.
    queue.DeleteAll();
}

// One selection goes through five button presses. Each press builds on the flags the earlier ones
// left, so the order of the cases is part of the test.
TEST_F(ClassWindowsTest, ProtectAndMarkSetTheirBitsOnTheSelectedClassesOnly) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // C1_1, C5_4 and C4_8: classes of three types, so the selected lines lie apart in the list.
    std::vector<int32_t> chosen = {m_byType[ClassTypeFile][0], m_byType[ClassTypeMenu][3],
                                   m_byType[ClassTypeSearch][7]};
    // Not selected. It must keep both bits clear throughout, which catches a button that works on
    // the whole list.
    int32_t other = m_byType[ClassTypeReport][0];
    window->SelectItems(chosen);
    // After the button is pressed with the given answer, the bit must have the state in set on
    // each chosen class.
    struct Case {
        int32_t button;
        bool answer;
        uint32_t bit;
        bool set;
    };
    // The mark goes on and off again, protecting is declined and then agreed to, and only then
    // comes the press that protection must defeat. With protection set earlier, the mark cases
    // could not change anything.
    for (Case c : {Case{ButtonSetMark, true, ItemFlagAlwaysListed, true},
                   Case{ButtonClearMark, true, ItemFlagAlwaysListed, false},
                   Case{ButtonProtectClasses, false, ItemFlagProtected, false},
                   Case{ButtonProtectClasses, true, ItemFlagProtected, true},
                   // A protected class's flags no longer change.
                   Case{ButtonSetMark, true, ItemFlagAlwaysListed, false}}) {
        // Assigned, not appended, so an answer left over from a button that asks nothing cannot
        // serve the next case.
        Shown().answers = {c.answer};
        window->HandleDialogEvent(DialogEvent::Click, c.button);
        for (int32_t item : chosen)
            EXPECT_EQ((m_library->GetItemFlags(item) & c.bit) != 0, c.set) << "button " << c.button;
        EXPECT_EQ(m_library->GetItemFlags(other) & c.bit, 0u);
        EXPECT_EQ(window->SelectedItems().size(), chosen.size()) << "the selection stays";
    }
    // The first message recorded is the protect question, although two mark presses came before
    // it: setting and clearing the mark ask nothing.
    EXPECT_EQ(Shown().numbers.front(), MessageProtectClasses);
    EXPECT_EQ(Shown().texts.front(), "Protect the 3 selected classes? A protected class cannot be changed or "
                                     "deleted.");
    EXPECT_TRUE((m_library->GetItemFlags(chosen[0]) & ItemFlagProtected) != 0)
        << "clearing the mark keeps it";
}

// The print services are replaced by fakes that note their calls, so the test sees which classes
// are sent to print, and in which order, without printing.
TEST_F(ClassWindowsTest, ThePrintButtonAndTheMenuCommandsReachTheLibrary) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Button 25 prints each selected class's listing by its type, in list
    // order, and stops at a print that fails.
    using PrintListing = Service<bool(int32_t, Library*, int32_t)>;
    // Static, like failAt, because the fake captures nothing and could not reach a local variable
    // of the test.
    static std::vector<std::pair<int32_t, int32_t>> printed;
    static size_t failAt = 0;
    printed.clear();
    PrintListing fake{"LibraryCommands", "printListing"};
    fake = [](int32_t type, Library*, int32_t item) {
        printed.emplace_back(type, item);
        // The size is compared after the entry was added, so it is at least 1. A failAt of 0
        // therefore fails no print, and 2 fails the second one.
        return printed.size() != failAt;
    };
    ScopedValue<PrintListing> printing(LibraryCommandState().printListing, fake);
    int32_t search = m_byType[ClassTypeSearch][1], file = m_byType[ClassTypeFile][2],
            report = m_byType[ClassTypeReport][0];
    // Given as search, file, report, but the prints must come as file, report, search: the list
    // decides the order, not the order of selecting.
    window->SelectItems({search, file, report});
    window->HandleDialogEvent(DialogEvent::Click, ButtonPrintListings);
    using Printed = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(printed,
              (Printed{{ClassTypeFile, file}, {ClassTypeReport, report}, {ClassTypeSearch, search}}));
    printed.clear();
    failAt = 2;
    // The second print, the report, fails. Both attempts are recorded, the search class is never
    // sent, and the failure comes back as false.
    EXPECT_FALSE(window->PrintSelected());
    EXPECT_EQ(printed, (Printed{{ClassTypeFile, file}, {ClassTypeReport, report}}));

    // The menu: the space dialog, the settings mark only on Yes, the lock.
    EXPECT_TRUE(window->RunCommand(LibraryCommandReserveSpace));
    ASSERT_NE(SpaceDialog::Find(), nullptr);
    SpaceDialog::Find()->CloseDialog(false);
    // One answer for each of the two commands that follow. The first is declined and must leave
    // the mark off, the second sets it; both commands return true, as they were handled either
    // way.
    Shown().answers = {false, true};
    EXPECT_TRUE(window->RunCommand(LibraryCommandMarkSettingsChanged));
    EXPECT_FALSE(m_library->IsSettingsChanged());
    EXPECT_TRUE(window->RunCommand(LibraryCommandMarkSettingsChanged));
    EXPECT_TRUE(m_library->IsSettingsChanged());
    EXPECT_EQ(Shown().numbers,
              (std::vector<int32_t>{MessageMarkSettingsChanged, MessageMarkSettingsChanged}));
    Shown() = Messages{};
    EXPECT_TRUE(window->RunCommand(LibraryCommandLockFile));
    EXPECT_TRUE(Shown().numbers.empty()) << "the file of an open library locks";
    // Takes back the lock that the command put on the file, so the rest of the test does not run
    // on a locked library.
    m_library->UnlockFile(false);
    // The list of the library's classes goes to the print.
    using PrintList = Service<bool(Library*)>;
    static Library* listed;
    // Cleared before use, so that a pointer from an earlier run of the test cannot satisfy the
    // check below.
    listed = nullptr;
    PrintList fakeList{"LibraryCommands", "printClassList"};
    fakeList = [](Library* library) {
        listed = library;
        return true;
    };
    ScopedValue<PrintList> listing(LibraryCommandState().printClassList, fakeList);
    EXPECT_TRUE(window->RunCommand(LibraryCommandPrintList));
    EXPECT_EQ(listed, m_library);
    // A number that is none of the menu's commands comes back as false, unlike a declined question
    // above, which still counts as handled.
    EXPECT_FALSE(window->RunCommand(99));
}

// The window's menu stands on the menu bar while the window is active, and
// its lines run the window's commands; the line of the settings mark shows
// the mark.
TEST_F(ClassWindowsTest, TheMenuStandsOnTheBarWhileTheWindowIsActiveAndItsLinesReachTheWindow) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Looks the menu up afresh on each call and gives -1 when it is not found. The reference is
    // released before returning, so the check itself holds on to no menu.
    auto barPosition = [] {
        MenuRef menu;
        int16_t position = menu.Find(LibraryWindowMenu) ? menu.BarPosition() : -1;
        menu.Release();
        return position;
    };
    // A menu line is known by LibraryMenuCommandBase plus the window's command number. A missing
    // menu counts as not checked.
    auto checked = [] {
        MenuRef menu;
        bool on = menu.Find(LibraryWindowMenu) &&
                  menu.IsLineChecked(LibraryMenuCommandBase + LibraryCommandMarkSettingsChanged);
        menu.Release();
        return on;
    };
    SetCurrentWindow(window);
    EXPECT_EQ(barPosition(), LibraryMenuBarPosition);
    EXPECT_FALSE(checked());

    // Runs the command under the number of the menu line, so the test covers the way from the line
    // to the window and not just RunCommand.
    CommandAction(LibraryMenuCommandBase + LibraryCommandReserveSpace).Run();
    ASSERT_NE(SpaceDialog::Find(), nullptr) << "the line opens the space dialog";
    SpaceDialog::Find()->CloseDialog(false);
    // The library window is made current again after the dialog, since the menu's lines reach it
    // only while it is the current window.
    SetCurrentWindow(window);
    Shown().answers = {true};
    CommandAction(LibraryMenuCommandBase + LibraryCommandMarkSettingsChanged).Run();
    EXPECT_TRUE(m_library->IsSettingsChanged());
    EXPECT_TRUE(checked());

    SetCurrentWindow(nullptr);
    EXPECT_EQ(barPosition(), -1) << "off the bar with the window inactive";
    CommandAction(LibraryMenuCommandBase + LibraryCommandReserveSpace).Run();
    EXPECT_EQ(SpaceDialog::Find(), nullptr) << "a line reaches only the current library window";
    // The menu has to be back on the bar before the close. Otherwise the -1 that follows would
    // only repeat the check of the inactive window.
    SetCurrentWindow(window);
    window->CloseDialog(false);
    EXPECT_EQ(barPosition(), -1) << "closing takes the menu away";
}

// Goes through one dialog in both its modes. Refused names must leave it open with the class
// unchanged, and an accepted name closes it.
TEST_F(ClassWindowsTest, TheRenameAndCopyDialogRefusesAnEmptyOrTakenName) {
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    int32_t item = m_byType[ClassTypeReport][1];
    window->SelectItems({item});
    window->HandleDialogEvent(DialogEvent::Click, ButtonRenameClass);
    RenameCopyDialog* dialog = RenameCopyDialog::Find();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Mode(), RenameCopyMode::Rename);
    // The box for renaming in methods is offered only when renaming. For the copy below the same
    // field must be hidden.
    EXPECT_TRUE(dialog->FindChild(FieldRenameInMethods, true)->IsVisible());

    // The count runs on for the whole program, so only its growth by one says something about this
    // press of OK.
    uint32_t beeps = platform::MessageBeepCount();
    dialog->SetFieldText(FieldNewClassName, String255(""));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    EXPECT_EQ(RenameCopyDialog::Find(), dialog);

    // C1_1 is a file class while the one being renamed is a report: a name is taken no matter
    // which type holds it.
    dialog->SetFieldText(FieldNewClassName, String255("C1_1"));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(Shown().numbers, std::vector<int32_t>{MessageNameTaken});
    EXPECT_EQ(RenameCopyDialog::Find(), dialog) << "stays open";

    dialog->SetFieldText(FieldNewClassName, String255("SALES"));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(RenameCopyDialog::Find(), nullptr);
    // The item number stays the same through the rename and only the name changes, so the number
    // can be used again to select the class.
    EXPECT_EQ(Name(m_library, item), "SALES");

    window->SelectItems({item});
    window->HandleDialogEvent(DialogEvent::Click, ButtonCopyClass);
    dialog = RenameCopyDialog::Find();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->FindChild(FieldRenameInMethods, true)->IsVisible());
    dialog->SetFieldText(FieldNewClassName, String255("SALES2"));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    int32_t copy = ItemOf(m_library, "SALES2");
    ASSERT_NE(copy, 0);
    int32_t type = 0;
    m_library->GetItemType(copy, type);
    EXPECT_EQ(type, ClassTypeReport);
    // 40 classes and the copy. The window lists the new class without being opened again.
    EXPECT_EQ(window->ListedItems().size(), 41u);
}

// Runs four copies into the same target library, one after the other, then one more with the
// target picked through a file chooser. What one case copies is there for the next.
TEST_F(ClassWindowsTest, CopiesIntoAnotherLibraryReplaceOnlyWhatTheDeveloperAllows) {
    LibraryFile* other = CreateLibrary("OTHER.LBS");
    ASSERT_NE(other, nullptr);
    // The other library has a window class of a copied name, and a
    // protected search class of another.
    int32_t oldWindow = ClassOfType(other, "C2_1", ClassTypeWindow);
    int32_t guarded = ClassOfType(other, "C4_2", ClassTypeSearch);
    // Adds the bit to the flags already there, so protection is the only difference.
    other->SetItemFlags(guarded, other->GetItemFlags(guarded) | ItemFlagProtected);
    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);

    // With option 0 one question covers all the taken names; with option 1 each taken name is
    // asked about by itself. The field asked lists the messages expected, and present lists the
    // names that must be in the target afterwards.
    struct Case {
        const char* what;
        uint8_t option;
        std::vector<int32_t> selected;
        std::deque<bool> answers;
        int16_t result;
        std::vector<int32_t> asked;
        std::vector<const char*> present;
    };
    // The first case must copy nothing, not even C1_1, whose name is free there. The second
    // confirms it: had C1_1 been copied, it would be a taken name too and there would be two
    // questions. In the second case C2_1 is passed by and the copy goes on, and the third replaces
    // it.
    std::vector<Case> cases = {
        {"declined at the one question",
         0,
         {m_byType[ClassTypeFile][0], m_byType[ClassTypeWindow][0]},
         {false},
         1,
         {MessageReplaceSeveral},
         {}},
        {"one by one, the taken name passed by",
         1,
         {m_byType[ClassTypeFile][0], m_byType[ClassTypeWindow][0], m_byType[ClassTypeMenu][0]},
         {false},
         0,
         {MessageReplaceInOtherLibrary},
         {"C1_1", "C5_1"}},
        {"replaced once agreed",
         0,
         {m_byType[ClassTypeWindow][0], m_byType[ClassTypeReport][0]},
         {true},
         0,
         {MessageReplaceSeveral},
         {"C2_1", "C3_1"}},
        {"a protected class stops the copy",
         1,
         {m_byType[ClassTypeSearch][1], m_byType[ClassTypeSearch][2]},
         {},
         MessageProtectedInOtherLibrary,
         {},
         {}},
    };
    for (const Case& c : cases) {
        Shown() = Messages{};
        Shown().answers = c.answers;
        window->SelectItems(c.selected);
        // A protected class in the target is reported through the return value alone. That is why
        // the last case expects a message number as its result but an empty list of messages.
        EXPECT_EQ(CopyClassesToLibrary(*window, c.option, other), c.result) << c.what;
        EXPECT_EQ(Shown().numbers, c.asked) << c.what;
        for (const char* name : c.present)
            EXPECT_TRUE(Exists(other, name)) << c.what << ": " << name;
    }
    // C4_2 and C4_3 were selected and C4_2 is the protected one. The copy ends there instead of
    // passing by it, so C4_3 never arrives.
    EXPECT_FALSE(Exists(other, "C4_3")) << "nothing after the protected class";
    EXPECT_TRUE(other->ItemExists(guarded));
    EXPECT_NE(ItemOf(other, "C2_1"), oldWindow) << "the old window class was replaced";
    int32_t type = 0;
    other->GetItemType(ItemOf(other, "C3_1"), type);
    EXPECT_EQ(type, ClassTypeReport);

    // The chooser: the library's own file is refused, then the other one
    // is used as the open library it is.
    AppendOpenLibrary(other);
    m_open.push_back(other);
    // The chooser captures nothing, so its call count and the path it offers come from static
    // variables. Both are set again here for each run.
    static int calls = 0;
    static Library* target = nullptr;
    calls = 0;
    target = other;
    Shown() = Messages{};
    window->SelectItems({m_byType[ClassTypeSearch][4]});
    LibraryFile* earlier = nullptr;
    // Offers the current library first and the other one second. From the third call on it returns
    // false, as if the user had cancelled, so a fault in the choice cannot keep asking forever.
    auto chooser = [](CountedString& name, uint8_t&) {
        ++calls;
        if (calls == 1)
            name.AssignCText(LibraryFilePath(LibraryState().Current()).c_str());
        else if (calls == 2)
            name.AssignCText(LibraryFilePath(target).c_str());
        return calls <= 2;
    };
    // The refusal of the first file does not end the command: the chooser is asked again, and the
    // second file completes the copy with result 0.
    EXPECT_EQ(ChooseTargetLibraryWithDialog(*window, 1, earlier, chooser), 0);
    // The refused file gives the only message. No question about replacing follows, because C4_5
    // is not yet in the target.
    EXPECT_EQ(Shown().numbers, std::vector<int32_t>{13008});
    EXPECT_EQ(earlier, nullptr) << "an open library is used as it is";
    EXPECT_TRUE(Exists(other, "C4_5"));
}

// The dialog's range starts at the library's current figure and ends at 65520. The refusals are
// tried just outside both ends and with text that is no whole number.
TEST_F(ClassWindowsTest, TheSpaceDialogTakesAWholeNumberFromTheFigureTo65520) {
    ASSERT_EQ(OpenSpaceDialog(m_library), 0);
    SpaceDialog* dialog = SpaceDialog::Find();
    ASSERT_NE(dialog, nullptr);
    int32_t figure = dialog->CurrentFigure();
    // Makes sure that one less than the figure is still a plain number of zero or more, so it is
    // refused for its size and not for a minus sign.
    ASSERT_GT(figure, 0);
    // One above the upper end, digits followed by a letter, an empty field, and one below the
    // lower end. All four get the same message and leave the dialog open for another try.
    for (std::string typed :
         {std::string("65521"), std::string("12a"), std::string(""), std::to_string(figure - 1)}) {
        Shown() = Messages{};
        dialog->SetFieldText(FieldSpaceFigure, String255(typed.c_str()));
        dialog->HandleDialogEvent(DialogEvent::Ok, 0);
        EXPECT_EQ(Shown().numbers, std::vector<int32_t>{MessageSpaceOutOfRange}) << typed;
        EXPECT_EQ(Shown().texts.back(),
                  "Enter a number of blocks from " + std::to_string(figure) + " to 65520.");
        EXPECT_EQ(SpaceDialog::Find(), dialog);
    }
    // Eight more than the current figure is inside the range, so this OK is accepted and closes
    // the dialog.
    dialog->SetFieldText(FieldSpaceFigure, String255(std::to_string(figure + 8).c_str()));
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(SpaceDialog::Find(), nullptr);
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    m_library->GetSpaceFigures(total, freeBlocks, used);
    // At least the figure asked for: the check does not demand that the library grows by exactly
    // that many blocks.
    EXPECT_GE(total, figure + 8);
}

// One dialog serves creating, renaming and copying, chosen by the operation number. The table goes
// through what is refused and what is accepted for each, then the test follows the box for
// renaming everywhere.
TEST_F(ClassWindowsTest, TheNewClassDialogRefusesWhatTheRulesRefuseAndStaysOpen) {
    FullValueCell on;
    on.SetInteger(1);
    m_library->SetSetting(2, on, true); // the file-class name rule applies
    int32_t report = m_byType[ClassTypeReport][0];
    // The field item is 0 when a class is created, as there is none yet, and the class worked on
    // otherwise. The field closes says whether OK ends the dialog.
    struct Case {
        const char* what;
        int16_t operation;
        int32_t item;
        const char* name;
        int32_t message; // 0: none; -1: a beep
        bool closes;
    };
    // The same name is judged by the operation: C3_1 for the report itself is fine in a rename but
    // refused in a copy. A message does not always mean that the dialog stays: ORDERS is made, the
    // message reports only the refused design, and the dialog closes.
    Case cases[] = {
        {"an empty name", ClassCreate + ClassTypeWindow, 0, "", -1, false},
        {"a taken name", ClassCreate + ClassTypeWindow, 0, "C1_1", MessageClassNameTaken, false},
        {"a file-class name the rules refuse", ClassCreate + ClassTypeFile, 0, "9LIVES",
         ClassNameCharacterRefused, false},
        // Made, then its design refused: the library may not be designed.
        {"a new window", ClassCreate + ClassTypeWindow, 0, "ORDERS", DesignNotAllowed, true},
        {"the name unchanged", ClassRename, report, "C3_1", 0, true},
        {"a rename to another class's name", ClassRename, report, "C1_2", MessageClassNameTaken, false},
        {"a copy under its own name", ClassCopy, report, "C3_1", MessageCopyNeedsOtherName, false},
        {"a copy", ClassCopy, report, "C3_COPY", 0, true},
    };
    for (const Case& c : cases) {
        Shown() = Messages{};
        ASSERT_EQ(OpenNewClassWindow(c.operation, m_library, c.item), 0);
        NewClassDialog* dialog = NewClassDialog::Find();
        ASSERT_NE(dialog, nullptr);
        dialog->SetFieldText(FieldClassName, String255(c.name));
        dialog->SetFieldText(FieldClassDescription, String255("Described"));
        // Read after the fields are filled and right before OK, so only a beep caused by OK is
        // counted.
        uint32_t beeps = platform::MessageBeepCount();
        dialog->HandleDialogEvent(DialogEvent::Ok, 0);
        // A beep comes without a message, so these cases also pass through the last branch below,
        // which wants an empty record.
        if (c.message == -1)
            EXPECT_EQ(platform::MessageBeepCount(), beeps + 1) << c.what;
        if (c.message > 0)
            EXPECT_EQ(Shown().numbers, std::vector<int32_t>{c.message}) << c.what;
        else
            EXPECT_EQ(Shown().numbers, std::vector<int32_t>{}) << c.what;
        EXPECT_EQ(NewClassDialog::Find() == nullptr, c.closes) << c.what;
        // A refused case leaves its dialog open. It is closed here so that the next case starts
        // with a new dialog for its own operation and class.
        if (NewClassDialog* open = NewClassDialog::Find())
            open->CloseDialog(false);
        DeleteClosedWindows();
    }
    // The description typed in the dialog must reach both the created and the copied class. That
    // ORDERS has one shows that it was stored in spite of the message about its design.
    for (const char* name : {"ORDERS", "C3_COPY"}) {
        int32_t item = ItemOf(m_library, name);
        ASSERT_NE(item, 0) << name;
        String255 description;
        m_library->GetDescription(item, description);
        EXPECT_EQ(Text(description), "Described") << name;
    }
    // The file-class name begins with a digit and was refused with setting 2 on. The refusal must
    // come before anything is made, so no half-made class is left.
    EXPECT_FALSE(Exists(m_library, "9LIVES"));
    // The rename box keeps its state for the next rename.
    NewClassDialog::RenameEverywhere() = false;
    ASSERT_EQ(OpenNewClassWindow(ClassRename, m_library, report), 0);
    auto* box =
        dynamic_cast<TextButtonControl*>(NewClassDialog::Find()->FindChild(FieldRenameEverywhere, true));
    ASSERT_NE(box, nullptr);
    box->SetChecked(true);
    // OK is given with the name untouched, which the table above showed to be accepted for a
    // rename. What matters is that OK stores the state of the box.
    NewClassDialog::Find()->HandleDialogEvent(DialogEvent::Ok, 0);
    ASSERT_EQ(OpenNewClassWindow(ClassRename, m_library, report), 0);
    box = dynamic_cast<TextButtonControl*>(NewClassDialog::Find()->FindChild(FieldRenameEverywhere, true));
    EXPECT_TRUE(box->IsChecked());
    NewClassDialog::Find()->CloseDialog(false);
    ASSERT_EQ(OpenNewClassWindow(ClassCopy, m_library, report), 0);
    // A copy does not rename anything, so the box is hidden for it, even though its kept state is
    // still on.
    EXPECT_FALSE(NewClassDialog::Find()->FindChild(FieldRenameEverywhere, true)->IsVisible());
    NewClassDialog::Find()->CloseDialog(false);
    NewClassDialog::RenameEverywhere() = false;
}

// Follows the settings from the cache to the boxes and back. Cancel must change nothing, OK stores
// the plain settings directly, and three settings are left to the library's passes, which are
// replaced here by ones that decline.
TEST_F(ClassWindowsTest, TheOptionsWindowShowsAndStoresTheLibrarySettings) {
    // Reads the setting from the library itself. The checks at the end compare it with the cached
    // byte, because OK must change both.
    auto stored = [&](int16_t setting) {
        FullValueCell value;
        m_library->GetSetting(setting, value);
        return value.GetInteger() != 0;
    };
    // Setting 2 on (kept inverted in the cache), setting 4 off, 5 on.
    m_library->SetCachedSettingByte(2, 0);
    m_library->SetCachedSettingByte(4, 1);
    m_library->SetCachedSettingByte(5, 1);
    for (int16_t n : {3, 6, 7})
        m_library->SetCachedSettingByte(n, n == 3 ? 0 : 1);
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(OptionsWindowKind, 0, result));
    OptionsWindow* window = OptionsWindow::Find();
    ASSERT_NE(window, nullptr);
    struct Case {
        int32_t box;
        bool shown;
    };
    // The boxes as they must look for the bytes set above. Box 109, for example, shows setting 3
    // as it is: byte 0, not checked.
    for (Case c : {Case{102, false}, {104, false}, {106, true}, {107, true}, {108, true}, {109, false}})
        EXPECT_EQ(window->BoxChecked(c.box), c.shown) << "box " << c.box;
    EXPECT_FALSE(window->FindChild(BoxNameCaseDependent, true)->IsDisabled());
    // Clearing a box in the window at once disables the one that depends on it, before anything is
    // stored.
    window->SetBox(BoxNameCase, false);
    EXPECT_TRUE(window->FindChild(BoxNameCaseDependent, true)->IsDisabled()) << "108 only while 107";

    // Cancel keeps the library as it was; OK stores the changed boxes.
    window->SetBox(102, true);
    window->HandleDialogEvent(DialogEvent::Cancel, 0);
    // Box 102 was checked and then cancelled, so the byte of setting 7 still has the 1 given at
    // the start.
    EXPECT_EQ(m_library->CachedSettingByte(7), 1);
    ASSERT_EQ(OpenOptionsWindow(nullptr), 0);
    window = OptionsWindow::Find();
    // Five boxes are turned over from what they showed. 108 is left alone, so the last check can
    // tell that an untouched box writes nothing.
    window->SetBox(102, true);
    window->SetBox(104, true);
    window->SetBox(106, false);
    window->SetBox(107, false);
    window->SetBox(109, true);
    // Settings 2, 4 and 6 change only by their passes, which switch the
    // setting themselves: passes that do not run leave them as they were.
    static std::vector<std::string> passes;
    passes.clear();
    // A copy of all the passes, written back right after OK. Other tests use the same table and
    // must not meet the replacements.
    LibraryPassOperations saved = LibraryPasses();
    // The comma notes the call and then gives false, meaning that the pass did not run. None of
    // the replacements touches a setting, so any change seen afterwards would come from the window
    // itself.
    LibraryPasses().checkClassNames = [](Library*, bool) { return passes.push_back("names"), false; };
    LibraryPasses().batchPass = [](Library*, bool) { return passes.push_back("batch"), false; };
    // This pass reports with a number and not with true or false, so it declines with an error
    // code.
    LibraryPasses().toggleFileClassNameCase = [](Library*, bool) -> int16_t {
        return passes.push_back("case"), LibraryUnknownItem;
    };
    window->HandleDialogEvent(DialogEvent::Ok, 0);
    LibraryPasses() = saved;
    EXPECT_EQ(OptionsWindow::Find(), nullptr);
    // Each pass is called once, in this order: the check of names, the pass over the library, then
    // the change of case. A declined pass does not keep the next one from being tried.
    EXPECT_EQ(passes, (std::vector<std::string>{"names", "batch", "case"}));
    EXPECT_EQ(m_library->CachedSettingByte(7), 0) << "on, kept inverted";
    EXPECT_EQ(m_library->CachedSettingByte(3), 1);
    // Settings 7 and 3 need no pass, so they must be on in the library as well as in the cache.
    EXPECT_TRUE(stored(7));
    EXPECT_TRUE(stored(3));
    EXPECT_EQ(m_library->CachedSettingByte(2), 0) << "the name check did not run";
    EXPECT_EQ(m_library->CachedSettingByte(4), 1) << "the library pass did not run";
    EXPECT_EQ(m_library->CachedSettingByte(6), 1) << "the case was not switched";
    EXPECT_EQ(m_library->CachedSettingByte(5), 1) << "unchanged box, unchanged setting";
}

// Holds the bar of the running test where a function that captures nothing can find it, since the
// host asks for its help bar through such a function.
HelpBar*& OptionsTestBar() {
    static HelpBar* bar = nullptr;
    return bar;
}

// Command 53: the help-bar options window shows whether the bar is wanted
// and whether it shows numeric codes; Cancel keeps both, OK stores them and
// the bar comes back as they say (hidden when no longer wanted). One window
// at a time.
TEST_F(ClassWindowsTest, TheHelpBarOptionsWindowShowsAndStoresTheHelpBarsOptions) {
    HostSnapshot snapshot;
    int16_t result = -1;
    // With no help bar the command still counts as handled, but no window may open for it.
    ProgramState().application.helpBar = [] { return static_cast<HelpBar*>(nullptr); };
    ASSERT_TRUE(CommandHost().runDialogCommand(CommandHelpBarOptions, 0, result));
    EXPECT_EQ(HelpBarOptionsWindow::Find(), nullptr) << "no help bar: nothing opens";

    HelpBar bar;
    OptionsTestBar() = &bar;
    ProgramState().application.helpBar = [] { return OptionsTestBar(); };
    // The first case starts from here: the bar wanted, and its strip showing.
    bar.SetEnabled(true);
    bar.ShowStrip();
    // What is set in the two boxes, how the window is closed, and what the bar must hold
    // afterwards.
    struct Case {
        bool shown, numeric;
        DialogEvent close;
        bool storedShown, storedNumeric;
    };
    // The cases build on each other. Cancel leaves the bar shown without numeric codes; the first
    // OK hides it and turns the codes on; the second OK starts from that hidden bar and brings it
    // back without codes.
    const Case cases[] = {
        {false, true, DialogEvent::Cancel, true, false},
        {false, true, DialogEvent::Ok, false, true},
        {true, false, DialogEvent::Ok, true, false},
    };
    for (const Case& c : cases) {
        // Taken from the bar before the window opens. The boxes must show these values, which
        // differ from case to case.
        bool wasShown = bar.IsEnabled(), wasNumeric = bar.NumericCodes();
        ASSERT_TRUE(CommandHost().runDialogCommand(CommandHelpBarOptions, 0, result));
        EXPECT_EQ(result, 0);
        // A second opening succeeds but must not add a window: once the first is closed below,
        // none may be found.
        ASSERT_EQ(OpenHelpBarOptionsWindow(nullptr), 0);
        HelpBarOptionsWindow* window = HelpBarOptionsWindow::Find();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->BoxChecked(BoxHelpBarShown), wasShown);
        EXPECT_EQ(window->BoxChecked(BoxHelpBarNumericCodes), wasNumeric);
        window->SetBox(BoxHelpBarShown, c.shown);
        window->SetBox(BoxHelpBarNumericCodes, c.numeric);
        window->HandleDialogEvent(c.close, 0);
        DeleteClosedWindows();
        EXPECT_EQ(HelpBarOptionsWindow::Find(), nullptr);
        EXPECT_EQ(bar.IsEnabled(), c.storedShown);
        // Being wanted and being on the screen are two states of the bar. OK must bring the second
        // into line with the first, in both directions.
        EXPECT_EQ(bar.IsShown(), c.storedShown);
        EXPECT_EQ(bar.NumericCodes(), c.storedNumeric);
    }
}

TEST(ClassBrowserTypes, TheTypeListLinesMapToTheirTypesAndBack) {
    struct Case {
        int32_t line;
        int32_t type;
    };
    for (Case c : {Case{1, ClassTypeMenu},
                   {2, ClassTypeWindow},
                   {3, ClassTypeReport},
                   {4, ClassTypeFile},
                   {5, ClassTypeSearch},
                   {6, ClassBrowserLibraries},
                   {7, ClassBrowserDataFiles}}) {
        EXPECT_EQ(BrowserTypeOfLine(c.line), c.type) << c.line;
        EXPECT_EQ(BrowserLineOfType(c.type), c.line) << c.type;
    }
    // Just outside the seven lines on both ends, far beyond them, and negative. All give 0, which
    // stands for no type.
    for (int32_t line : {0, 8, 100, -1})
        EXPECT_EQ(BrowserTypeOfLine(line), 0) << line;
    // A class type that the browser does not offer has no line and gives 0 as well.
    EXPECT_EQ(BrowserLineOfType(ClassTypeSystemTable), 0);
}

// The run button and the three type buttons depend on the type shown. The design and methods
// buttons give the same operation for every type.
TEST(ClassBrowserTypes, EachButtonRunsTheOperationOfTheShownType) {
    // The operation numbers stand in the order of the type numbers, files first and menus last,
    // because the loop below uses the type as an index.
    struct Case {
        int32_t button;
        int16_t file, window, report, search, menu;
    };
    // For the type buttons the tens follow the type and the units the button: the second button of
    // reports, type 3, gives 32. A 0 means that the button does nothing for that type, as the
    // third one for searches.
    for (Case c : {Case{ButtonBrowserRun, 10, 20, 30, 40, 50},
                   {ButtonBrowserFirstOfType, 0, 21, 31, 41, 51},
                   {ButtonBrowserSecondOfType, 0, 22, 32, 0, 52},
                   {ButtonBrowserThirdOfType, 0, 0, 33, 0, 53},
                   {ButtonBrowserDesign, 61, 61, 61, 61, 61},
                   {ButtonBrowserCloseDesign, 64, 64, 64, 64, 64},
                   {ButtonBrowserCloseAllDesign, 65, 65, 65, 65, 65},
                   {ButtonBrowserMethods, 63, 63, 63, 63, 63}}) {
        int16_t expected[] = {c.file, c.window, c.report, c.search, c.menu};
        // The types run from 1 for files to 5 for menus without a gap, so type - 1 is the index:
        // reports, type 3, read expected[2].
        for (int32_t type = ClassTypeFile; type <= ClassTypeMenu; ++type)
            EXPECT_EQ(BrowserButtonOperation(c.button, type), expected[type - 1])
                << "button " << c.button << " type " << type;
    }
}

TEST_F(ClassWindowsTest, TheBrowserListsTheShownTypeAndDeletesOnlyWhenTheTypeMayBeDesigned) {
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(WindowKindClassBrowser, 0, result));
    ClassBrowser* browser = ClassBrowser::Find(WindowKindClassBrowser);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->List(FieldBrowserTypes)->LineCount(), 7);
    EXPECT_EQ(browser->ShownType(), ClassTypeWindow);
    EXPECT_EQ(browser->ListedItems().size(), 8u);
    browser->List(FieldBrowserTypes)->SetCurrentLine(1, true);
    browser->HandleDialogEvent(DialogEvent::Click, FieldBrowserTypes);
    EXPECT_EQ(browser->ShownType(), ClassTypeMenu);
    int32_t menu = m_byType[ClassTypeMenu][2];
    browser->SelectItem(menu);
    ASSERT_EQ(browser->SelectedItem(), menu);
    // Another class change reaches the browsers that show its type.
    EXPECT_EQ(RefreshClassBrowsers(ClassTypeMenu, m_library, 0), 1);
    EXPECT_EQ(RefreshClassBrowsers(ClassTypeReport, m_library, 0), 0);

    // Menus may not be designed: delete does nothing.
    m_library->m_designPermission = static_cast<int16_t>(1 << ClassTypeMenu);
    browser->PressButton(ButtonBrowserDelete);
    // The permission is checked before the question, so the developer is not asked about a delete
    // that could not happen.
    EXPECT_TRUE(Shown().numbers.empty());
    m_library->m_designPermission = static_cast<int16_t>(1 << ClassTypeWindow);
    Shown().answers = {false};
    browser->PressButton(ButtonBrowserDelete);
    ASSERT_EQ(Shown().numbers, std::vector<int32_t>{TextConfirmClassDelete});
    EXPECT_TRUE(m_library->ItemExists(menu));
    Shown() = Messages{};
    Shown().answers = {true};
    browser->PressButton(ButtonBrowserDelete);
    EXPECT_FALSE(m_library->ItemExists(menu));
    // Eight menus less the deleted one, so the browser has listed its type again.
    EXPECT_EQ(browser->ListedItems().size(), 7u);
    // A protected class is not copied: its message names it.
    int32_t guarded = m_byType[ClassTypeMenu][0];
    m_library->SetItemFlags(guarded, ItemFlagProtected);
    browser->SelectItem(guarded);
    Shown() = Messages{};
    browser->PressButton(ButtonBrowserCopy);
    EXPECT_EQ(Shown().numbers, std::vector<int32_t>{MessageProtectedCopy});
    // The refusal comes before the dialog for the copy's name, so none may be open.
    EXPECT_EQ(NewClassDialog::Find(), nullptr);
    browser->CloseDialog(false);
}

TEST_F(ClassWindowsTest, TheLibrariesViewMakesTheSelectedLibraryCurrentOrClosesIt) {
    // Closing destroys the library object: it is not the fixture's.
    auto* other = new LibraryFile();
    ASSERT_EQ(OpenLibrary(other, "OTHER.LBS", true), 0);
    AppendOpenLibrary(other);
    ASSERT_EQ(OpenClassBrowser(WindowKindClassBrowser), 0);
    ClassBrowser* browser = ClassBrowser::Find(WindowKindClassBrowser);
    ASSERT_NE(browser, nullptr);
    browser->ShowType(ClassBrowserLibraries);
    ListFieldBase* list = browser->List(FieldBrowserClasses);
    ASSERT_EQ(list->LineCount(), 2);
    // Steps through the lines until the browser reports the wanted library, and leaves that line
    // current. Searching avoids relying on the order in which the libraries are listed.
    auto select = [&](Library* wanted) {
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            list->SetCurrentLine(line, true);
            if (browser->SelectedLibrary() == wanted)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(select(other));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserMakeCurrent);
    EXPECT_EQ(LibraryState().Current(), other);
    // Selected again after the change of the current library, so the close does not depend on the
    // earlier selection still standing.
    ASSERT_TRUE(select(other));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserCloseLibrary);
    // The object is gone by now; the pointer serves only as a value to look for among the open
    // libraries.
    EXPECT_FALSE(OpenLibraries::Contains(other));
    EXPECT_EQ(LibraryState().Current(), m_library) << "the other open library follows";
    EXPECT_EQ(list->LineCount(), 1) << "the view lists the libraries again";
    // After the close no line is selected, so a further press of a button cannot reach the
    // remaining library by accident.
    EXPECT_EQ(browser->SelectedLibrary(), nullptr);
    browser->CloseDialog(false);
}

TEST_F(ClassWindowsTest, TheDataFilesViewClosesTheSelectedFileOrMakesItCurrent) {
    String255 where = Folder();
    OpenDataFile* first = nullptr;
    OpenDataFile* second = nullptr;
    ASSERT_EQ(OpenDataFileCommand(nullptr, first, String255("FIRST.DF1"), &where, true, false, nullptr), 0);
    ASSERT_EQ(OpenDataFileCommand(nullptr, second, String255("SECOND.DF1"), &where, true, false, nullptr), 0);
    // The file opened last is the current one, so choosing the first file below is a real change.
    ASSERT_EQ(GetCurrentDataFile(), second);
    ASSERT_EQ(OpenClassBrowser(WindowKindClassBrowser), 0);
    ClassBrowser* browser = ClassBrowser::Find(WindowKindClassBrowser);
    ASSERT_NE(browser, nullptr);
    browser->ShowType(ClassBrowserDataFiles);
    ListFieldBase* list = browser->List(FieldBrowserClasses);
    ASSERT_EQ(list->LineCount(), 2);
    auto select = [&](OpenDataFile* wanted) {
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            list->SetCurrentLine(line, true);
            if (browser->SelectedDataFile() == wanted)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(select(first));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserCurrentDataFile);
    EXPECT_EQ(GetCurrentDataFile(), first);
    // The file that is now current is the one closed, which forces the program to choose another
    // as the current file.
    ASSERT_TRUE(select(first));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserCloseDataFile);
    EXPECT_EQ(GetCurrentDataFile(), second) << "the other open file follows";
    ASSERT_EQ(list->LineCount(), 1) << "the view lists the files again";
    // The remaining line must stand for the second file and not for the closed one.
    EXPECT_TRUE(select(second));
    // No line selected: the buttons on the selected file only beep.
    list->SetCurrentLine(0, false);
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserCloseDataFile);
    // With no line selected, the press must not fall back on the current data file and close that.
    EXPECT_EQ(GetCurrentDataFile(), second);
    browser->CloseDialog(false);
    // Closes the one data file still open, so the next test starts without any.
    CloseDataFile(nullptr, nullptr);
}

// In the views of the open libraries and data files the run button and the
// first button of the type carry the view's actions under its captions; a
// double click on a line runs the run button.
TEST_F(ClassWindowsTest, TheViewsOfLibrariesAndDataFilesCaptionTheirButtonsAndRunThem) {
    auto* other = new LibraryFile();
    ASSERT_EQ(OpenLibrary(other, "OTHER.LBS", true), 0);
    AppendOpenLibrary(other);
    String255 where = Folder();
    OpenDataFile* first = nullptr;
    OpenDataFile* second = nullptr;
    ASSERT_EQ(OpenDataFileCommand(nullptr, first, String255("FIRST.DF1"), &where, true, false, nullptr), 0);
    ASSERT_EQ(OpenDataFileCommand(nullptr, second, String255("SECOND.DF1"), &where, true, false, nullptr), 0);
    ASSERT_EQ(OpenClassBrowser(WindowKindClassBrowser), 0);
    ClassBrowser* browser = ClassBrowser::Find(WindowKindClassBrowser);
    ASSERT_NE(browser, nullptr);

    // Which button carries which caption in which view. The first button of the type closes the
    // library in one view and is hidden in the other.
    const struct {
        int32_t view;
        int32_t button;
        int32_t caption; // 0: hidden
    } cases[] = {
        {ClassBrowserLibraries, ButtonBrowserRun, TextMakeLibraryCurrent},
        {ClassBrowserLibraries, ButtonBrowserFirstOfType, TextCloseLibrary},
        {ClassBrowserLibraries, ButtonBrowserSecondOfType, 0},
        {ClassBrowserDataFiles, ButtonBrowserRun, TextMakeDataFileCurrent},
        {ClassBrowserDataFiles, ButtonBrowserFirstOfType, 0},
    };
    for (const auto& c : cases) {
        browser->ShowType(c.view);
        EXPECT_EQ(browser->FindChild(c.button, true)->IsVisible(), c.caption != 0)
            << c.view << " " << c.button;
        // A hidden button has no caption to compare.
        if (c.caption == 0)
            continue;
        String255 shown, wanted;
        browser->GetFieldText(c.button, shown);
        LoadResourceText(c.caption, wanted);
        // Were the resource text missing, an empty caption would compare equal to it and the check
        // would prove nothing.
        EXPECT_FALSE(wanted.IsEmpty()) << c.caption;
        EXPECT_EQ(shown.Compare(wanted), 0) << c.view << " " << c.button;
    }

    ListFieldBase* list = browser->List(FieldBrowserClasses);
    // Takes the question to the browser as a parameter, because one view reports libraries and the
    // other data files, which are pointers of different types.
    auto selectLine = [&](auto selected, auto wanted) {
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            list->SetCurrentLine(line, true);
            if (selected() == wanted)
                return true;
        }
        return false;
    };
    browser->ShowType(ClassBrowserDataFiles);
    ASSERT_TRUE(selectLine([&] { return browser->SelectedDataFile(); }, first));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserRun);
    EXPECT_EQ(GetCurrentDataFile(), first);

    browser->ShowType(ClassBrowserLibraries);
    ASSERT_TRUE(selectLine([&] { return browser->SelectedLibrary(); }, static_cast<Library*>(other)));
    // The double click names the list and not a button, and must do what the run button does in
    // this view: make the selected library current.
    browser->HandleDialogEvent(DialogEvent::DoubleClick, FieldBrowserClasses);
    EXPECT_EQ(LibraryState().Current(), other);
    ASSERT_TRUE(selectLine([&] { return browser->SelectedLibrary(); }, static_cast<Library*>(other)));
    browser->HandleDialogEvent(DialogEvent::Click, ButtonBrowserFirstOfType);
    EXPECT_FALSE(OpenLibraries::Contains(other));
    browser->CloseDialog(false);
    // One call for each of the two data files opened above.
    CloseDataFile(nullptr, nullptr);
    CloseDataFile(nullptr, nullptr);
}

// Checks the list of recent classes by itself, without a window. Every step works on what the
// earlier ones left, so the counts below follow from the whole sequence.
TEST_F(ClassWindowsTest, RecentClassesKeepTwelveTheLastFirstAndAWindowInstanceApart) {
    RecentClasses recent;
    // Writes a marked entry as the negative of its item number, so the order and the marks can be
    // compared in one plain list.
    auto items = [&] {
        std::vector<int32_t> out;
        for (const auto& e : recent.Entries())
            out.push_back(e.marked ? -e.item : e.item);
        return out;
    };
    std::vector<int32_t> files = m_byType[ClassTypeFile];
    std::vector<int32_t> menus = m_byType[ClassTypeMenu];
    for (int32_t item : files)
        recent.Update(RecentClasses::Used, m_library, item);
    // Eight files and five menus make 13 uses for 12 places. The first file, used longest ago,
    // drops out, and the second becomes the last entry.
    for (size_t n = 0; n < 5; ++n)
        recent.Update(RecentClasses::Used, m_library, menus[n]);
    ASSERT_EQ(recent.Entries().size(), 12u);
    EXPECT_EQ(items().front(), menus[4]);
    EXPECT_EQ(items().back(), files[1]) << "the oldest went";
    recent.Update(RecentClasses::Used, m_library, files[3]);
    EXPECT_EQ(items().front(), files[3]);
    EXPECT_EQ(recent.Entries().size(), 12u) << "moved up, not added";
    // A window class opened as an instance is an entry of its own; another
    // type opened so is not marked.
    int32_t window = m_byType[ClassTypeWindow][0];
    // Both entries of the window class are new to a full list, so two old ones leave, files[1] and
    // then files[2], and the size stays 12. The file class is already listed: its use as an
    // instance only moves it to the front, unmarked.
    recent.Update(RecentClasses::Used, m_library, window);
    recent.Update(RecentClasses::InstanceUsed, m_library, window);
    recent.Update(RecentClasses::InstanceUsed, m_library, files[3]);
    std::vector<int32_t> listed = items();
    EXPECT_EQ(std::vector<int32_t>(listed.begin(), listed.begin() + 3),
              (std::vector<int32_t>{files[3], -window, window}));
    recent.Update(RecentClasses::Removed, m_library, window);
    EXPECT_EQ(recent.Entries().size(), 10u) << "both entries of the class";
    // A rename keeps the entry and its place, as the list goes by item number and not by name.
    recent.Update(RecentClasses::Renamed, m_library, files[3]);
    EXPECT_EQ(items().front(), files[3]);
    // A library that closes takes its entries, and only its own, along.
    LibraryFile* other = CreateLibrary("OTHER.LBS");
    ASSERT_NE(other, nullptr);
    int32_t otherFile = ClassOfType(other, "ELSEWHERE", ClassTypeFile);
    recent.Update(RecentClasses::Used, other, otherFile);
    recent.Update(RecentClasses::Used, m_library, menus[0]); // listed already: moved up
    // Ten entries were left after the removal, the class of the other library makes 11, and
    // menus[0] was already among them.
    ASSERT_EQ(recent.Entries().size(), 11u);
    recent.Update(RecentClasses::LibraryClosed, other, 0);
    EXPECT_EQ(recent.Entries().size(), 10u);
    // Checked by library and not by item number, since two libraries number their items
    // independently and the same number can occur in both.
    EXPECT_TRUE(std::none_of(recent.Entries().begin(), recent.Entries().end(),
                             [&](const RecentClasses::Entry& e) { return e.library == other; }));
    EXPECT_EQ(items().front(), menus[0]);
    recent.Update(RecentClasses::Empty, nullptr, 0);
    EXPECT_TRUE(recent.Entries().empty());
}

// Handles the messages already waiting, so that windows are drawn before their picture is taken,
// and returns as soon as the queue is empty. PM_REMOVE takes each message out; without it the loop
// would meet the same one again and again.
void PumpMessages() {
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&message);
}

// The windows as they look: the browser on the windows, the library window
// with three classes selected (its dates change from run to run, so more
// pixels may differ), and the new-class dialog of a rename.
TEST_F(ClassWindowsTest, TheWindowsLookLikeTheirReferences) {
    ASSERT_EQ(OpenClassBrowser(WindowKindClassBrowser), 0);
    ClassBrowser* browser = ClassBrowser::Find(WindowKindClassBrowser);
    ASSERT_NE(browser, nullptr);
    browser->SelectItem(m_byType[ClassTypeWindow][2]);
    PumpMessages();
    platform::RECT frame{};
    // The frame is in screen coordinates, which is what the comparison below needs, and it covers
    // the window's border and title as well as its content.
    platform::GetWindowRect(browser->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("class_browser", frame.left, frame.top, frame.right, frame.bottom,
                                           20);
    // Closed before the library window opens, so that no part of the browser can appear in the
    // next picture.
    browser->CloseDialog(false);

    LibraryWindow* window = Open();
    ASSERT_NE(window, nullptr);
    window->SelectItems({m_byType[ClassTypeFile][0], m_byType[ClassTypeMenu][1], m_byType[ClassTypeMenu][2]});
    PumpMessages();
    platform::GetWindowRect(window->m_nativeWindow->m_window, &frame);
    // Allows more difference than the 20 of the two other pictures, to make room for the dates in
    // the list.
    reference_picture::ExpectScreenMatches("library_window", frame.left, frame.top, frame.right, frame.bottom,
                                           80);

    // The library window stays open behind this dialog; TearDown closes it.
    ASSERT_EQ(OpenNewClassWindow(ClassRename, m_library, m_byType[ClassTypeReport][0]), 0);
    NewClassDialog* dialog = NewClassDialog::Find();
    PumpMessages();
    platform::GetWindowRect(dialog->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("new_class_dialog", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
    dialog->CloseDialog(false);
}

} // namespace
