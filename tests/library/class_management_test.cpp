// Class management: the codes ManageClass gives for the rules every caller
// keeps, the operations through the library, the editor requests it
// queues, and copying a class.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/values/value_cell.h"
#include "data/files/data_file.h"
#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_transfer.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "shell/app/platform_startup.h"
#include "tests/library/library_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Works on a library opened through the list of open libraries, with a method queue of its own.
// The run state and the class management state are shared by the whole program, so they are reset
// both before and after each test.
class ClassManagementTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        BuildCharacterSets();
        String255 folder = Folder();
        ASSERT_EQ(::OpenLibrary(nullptr, m_library, String255("CLASSES.LBS"), &folder, true, false, false,
                                nullptr, nullptr, false, false),
                  0);
        FullValueCell on;
        on.SetInteger(1);
        m_library->SetSetting(2, on, true); // the file-class name rule applies
        // The program's queue entry now points at a member of this fixture. TearDown has to clear
        // it before the fixture is destroyed.
        SetQueueEntry(QueueEntryMethods, &m_queue);
        RunState().Init();
        // A fresh state also drops the service functions that a test may have installed.
        ClassManagement() = ClassManagementState();
    }
    void TearDown() override {
        // Waiting methods refer to the library, so they are deleted before it is closed.
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        ClassManagement() = ClassManagementState();
        RunState().Init();
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // Without text ManageClass gets a null pointer, which differs from passing an empty name. The
    // call can rewrite both the name and the address, for instance to give the number of a new
    // class, so both are kept for the test to look at afterwards.
    int16_t Manage(int32_t item, int16_t operation, const char* text = nullptr, intptr_t position = 0) {
        ClassLocator address{m_library, item};
        String255 name(text != nullptr ? text : "");
        int16_t result = ManageClass(address, operation, text != nullptr ? &name : nullptr, position, false);
        m_lastText = Text(name);
        m_lastAddress = address;
        return result;
    }
    int32_t Make(const char* name, int32_t type) {
        // The operation number of a creation is ClassCreate plus the class type. The new item's
        // number is then read from the address the call filled in.
        EXPECT_EQ(Manage(0, static_cast<int16_t>(ClassCreate + type), name), 0) << name;
        return m_lastAddress.item;
    }
    bool Exists(const char* name) {
        int32_t item = 0, type = 0;
        // The last argument lets protected classes be found too, so a false answer means that
        // there is no class of this name.
        return m_library->FindItem(String255(name), item, type, true, true);
    }

    Library* m_library = nullptr;
    MethodQueue m_queue;
    test_support::ResourceLibraryScope m_texts;
    std::string m_lastText;
    ClassLocator m_lastAddress;
};

TEST_F(ClassManagementTest, CreatingChecksNamesAcrossTypesAndTheFileClassNameRule) {
    // This window takes the name that a file class and a search class ask for below. Names are
    // unique across all types.
    Make("Orders", ClassTypeWindow);
    const struct {
        int32_t type;
        const char* name;
        int16_t result;
        const char* textAfter; // the caller's text after the call
    } cases[] = {
        {ClassTypeFile, "9 Lives", ClassNameCharacterRefused, "9_Lives"}, // blanks went first
        {ClassTypeFile, "Two Words", 0, "Two_Words"},
        {ClassTypeFile, "Cost+Tax", ClassNameCharacterRefused, "Cost+Tax"},
        {ClassTypeFile, "_Under", 0, "_Under"},               // "_" is not below "A"
        {ClassTypeFile, "Orders", ClassNameExists, "Orders"}, // a window has the name
        {ClassTypeSearch, "Orders", ClassNameExists, "Orders"},
        {ClassTypeSearch, "9 Lives", 0, "9 Lives"}, // the rule is for file classes only
        {ClassTypeMenu, "", ClassNameEmpty, ""},
    };
    // The cases run in order on one library, and those that succeed leave their class behind for
    // the later ones.
    for (const auto& test : cases) {
        EXPECT_EQ(Manage(0, static_cast<int16_t>(ClassCreate + test.type), test.name), test.result)
            << test.name;
        // The text can come back changed even when the name is refused. "9 Lives" first becomes
        // "9_Lives", and then the leading digit is refused, so the caller is left with the
        // underscore.
        EXPECT_EQ(m_lastText, test.textAfter) << test.name;
    }
    EXPECT_TRUE(Exists("Two_Words"));
    EXPECT_FALSE(Exists("9_Lives"));
    // Without the library's setting 2 the rule does not apply.
    FullValueCell off;
    off.SetInteger(0);
    m_library->SetSetting(2, off, true);
    // A leading digit and a blank are both accepted once the setting is off.
    EXPECT_EQ(Manage(0, ClassCreate + ClassTypeFile, "8 Lives"), 0);
}

TEST_F(ClassManagementTest, RenamingKeepsNamesUniqueButAllowsAChangeOfCase) {
    int32_t orders = Make("Orders", ClassTypeWindow);
    Make("People", ClassTypeReport);
    const struct {
        const char* name;
        int16_t result;
        const char* stored;
    } cases[] = {
        {"ORDERS", 0, "ORDERS"},                     // its own name in other letter case
        {"People", ClassNameOfOtherClass, "ORDERS"}, // another class's
        {"", ClassNameEmpty, "ORDERS"},
        {"Sales", 0, "Sales"},
    };
    for (const auto& test : cases) {
        // All cases rename the same class, so each one starts from the name the previous one left.
        // A refused name leaves the stored one untouched, which is why "ORDERS" is expected three
        // times.
        EXPECT_EQ(Manage(orders, ClassRename, test.name), test.result) << test.name;
        EXPECT_EQ(Name(m_library, orders), test.stored) << test.name;
    }
    EXPECT_EQ(Manage(9999, ClassRename, "X"), ClassMissing);
    // The description travels in the same argument as a name does in the other operations.
    EXPECT_EQ(Manage(orders, ClassDescribe, "Sales of the day"), 0);
    String255 description;
    m_library->GetDescription(orders, description);
    EXPECT_EQ(Text(description), "Sales of the day");
}

TEST_F(ClassManagementTest, DeletingRefusesWhatIsInUseUntilForced) {
    int32_t menu = Make("Main", ClassTypeMenu);
    int32_t file = Make("Customers", ClassTypeFile);
    int32_t window = Make("Entry", ClassTypeWindow);
    int32_t report = Make("Listing", ClassTypeReport);
    m_library->SetItemFlags(report, ItemFlagProtected);

    // Static variables can be used in lambdas that capture nothing. They are set again here
    // because they keep their values if the test is repeated in one run.
    static bool onBar;
    static int takenOff;
    onBar = true;
    takenOff = 0;
    ClassManagement().services.menuOnBar = [](Library*, int32_t) { return onBar; };
    ClassManagement().services.takeMenuOffBar = [](Library*, int32_t) { ++takenOff; };
    EXPECT_EQ(Manage(menu, ClassInstallMenu), 0);
    EXPECT_EQ(RunState().installedMenuCount, 1);

    // A plain delete stops at an installed menu and leaves the class in place. The forced one
    // takes the menu off the bar first, and the count of installed menus goes down with it.
    EXPECT_EQ(Manage(menu, ClassDelete), ClassRefusedMenuInstalled);
    EXPECT_TRUE(Exists("Main"));
    EXPECT_EQ(Manage(menu, ClassDeleteForced), 0);
    EXPECT_FALSE(Exists("Main"));
    EXPECT_EQ(takenOff, 1);
    EXPECT_EQ(RunState().installedMenuCount, 0);

    // A file class is refused for its type alone; nothing is using it here.
    EXPECT_EQ(Manage(file, ClassDelete), ClassNeedsForcedDelete);
    // ErrorExplained means that the reason is in the shared error text, which names the class.
    EXPECT_EQ(Manage(report, ClassDelete), ErrorExplained);
    EXPECT_NE(Text(SharedErrorText()).find("Listing"), std::string::npos) << Text(SharedErrorText());

    // A method of the class waiting in the method queue.
    m_queue.Push(std::make_unique<ExecutionContext>(m_library, window, 0));
    // Force does not help against a method that is still waiting, in contrast to an installed menu
    // or an open design window.
    EXPECT_EQ(Manage(window, ClassDelete), ClassRefusedRunning);
    EXPECT_EQ(Manage(window, ClassDeleteForced), ClassRefusedRunning);
    // The queue is emptied so that the next refusal can only come from the design window.
    m_queue.DeleteAll();
    // An open design window of the class.
    ClassManagement().services.openDesignWindows = [](Library*, int32_t) { return 1; };
    EXPECT_EQ(Manage(window, ClassDelete), ClassRefusedDesignOpen);
    static int closed;
    closed = 0;
    ClassManagement().services.closeDesignWindows = [](Library*, int32_t) { ++closed; };
    // The forced delete closes the design windows and goes on, although openDesignWindows still
    // answers 1. It does not depend on that answer changing.
    EXPECT_EQ(Manage(window, ClassDeleteForced), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Manage(window, ClassDelete), ClassMissing);

    EXPECT_EQ(Manage(file, ClassDeleteForced), 0);
    EXPECT_FALSE(Exists("Customers"));
}

TEST_F(ClassManagementTest, AFileClassCannotBeDeletedWhileAnotherProcessLocksTheLibrary) {
    int32_t file = Make("Locked", ClassTypeFile);
    // Two pipes keep the processes in step: the child reports over the first whether it has the
    // lock, and waits on the second until it may end.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        // Another user of the library file takes its users' anchor byte, as
        // a program taking the file for itself does.
        int fd = ::open(Path("CLASSES.LBS").c_str(), O_RDWR);
        // The zeros matter for l_pid, which has to be 0 for this kind of lock.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = UsersAnchorByte;
        lock.l_len = 1;
        // The lock belongs to the file description the child has just opened, so it conflicts with
        // those of the parent. The call returns at once instead of waiting, and its outcome is
        // sent as 'y' or 'n'.
        char answer = fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        // Blocks until the parent has made its attempt. The lock is held as long as the child
        // lives.
        char end;
        (void)!read(done[0], &end, 1);
        // Ends the child at once, so it does not run the fixture's teardown or any further tests.
        _exit(0);
    }
    char answer = 0;
    // The delete must not start before the child has its lock, and this read waits for that.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(Manage(file, ClassDeleteForced), ClassLibraryNotLockable);
    EXPECT_TRUE(Exists("Locked"));
    (void)!write(done[1], "x", 1);
    // The lock goes when the child ends, so the parent waits for that before it tries to delete
    // again.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Manage(file, ClassDeleteForced), 0);
    EXPECT_FALSE(Exists("Locked"));
}

TEST_F(ClassManagementTest, DesignNeedsPermissionAndQueuesTheEditor) {
    int32_t window = Make("Entry", ClassTypeWindow);
    int32_t search = Make("Finder", ClassTypeSearch);
    int32_t report = Make("Listing", ClassTypeReport);
    // The requests go to the application's main queue, which no
    // application record holds here: only the codes are seen.
    EXPECT_EQ(Manage(window, ClassDesign), 0);
    // Reports have no methods, so asking for their method editor is refused by type.
    EXPECT_EQ(Manage(report, ClassDesignMethods), ClassTypeWithoutMethods);
    int32_t guarded = Make("Guarded", ClassTypeWindow);
    m_library->SetItemFlags(guarded, ItemFlagProtected);
    EXPECT_EQ(Manage(guarded, ClassDesign), ErrorExplained);
    EXPECT_NE(Text(SharedErrorText()).find("Guarded"), std::string::npos);
    // A set bit withdraws design for the class type of that number: the same request succeeded
    // before the bit was set.
    m_library->m_designPermission = 1 << ClassTypeWindow;
    EXPECT_EQ(Manage(window, ClassDesign), ErrorExplained);
    EXPECT_NE(Text(SharedErrorText()).find("Entry"), std::string::npos);
    // The program-wide switch is answered with its own code. The library's bit is still set at
    // this point, so the switch is looked at first.
    LibraryState().SetDesignAllowed(false);
    EXPECT_EQ(Manage(window, ClassDesign), DesignNotAllowed);
    // The request also makes this class the current search class.
    EXPECT_EQ(Manage(search, ClassDesign), 0); // search classes always
    EXPECT_EQ(RunState().searchClass.classItem, search);
    // An always designable library gets past the program-wide switch, which is still off. The
    // type's bit is cleared as well, so this case does not show how the two would combine.
    m_library->m_alwaysDesignable = 1;
    m_library->m_designPermission = 0;
    EXPECT_EQ(Manage(window, ClassDesign), 0);
    EXPECT_EQ(Manage(9999, ClassDesign), ClassMissing);
}

TEST_F(ClassManagementTest, RunningAClassGoesByItsType) {
    int32_t search = Make("Finder", ClassTypeSearch);
    int32_t table = Make("#TABLE", ClassTypeSystemTable);
    int32_t menu = Make("Main", ClassTypeMenu);
    EXPECT_EQ(Manage(search, ClassRun), 0);
    EXPECT_EQ(RunState().searchClass.library, m_library);
    EXPECT_EQ(RunState().searchClass.classItem, search);
    EXPECT_EQ(Manage(table, ClassRun), 0); // nothing happens
    // Running the system table class succeeds but leaves the current search class as it was.
    EXPECT_EQ(RunState().searchClass.classItem, search);
    EXPECT_EQ(Manage(menu, ClassRun), 0);
    EXPECT_EQ(RunState().installedMenuCount, 1);
    // This operation and the clearing of the search below work on the run state and need no class,
    // so item 0 is passed.
    EXPECT_EQ(Manage(0, ClassRemoveLastMenu), 0);
    EXPECT_EQ(RunState().installedMenuCount, 0);
    EXPECT_EQ(Manage(0, ClassClearCurrentSearch), 0);
    EXPECT_EQ(RunState().searchClass.classItem, 0);
    EXPECT_EQ(Manage(9999, ClassRun), ClassMissing);
}

TEST_F(ClassManagementTest, CopyMakesAClassWithTheSourcesContentAndDates) {
    int32_t source = Make("Original", ClassTypeReport);
    SetPayload(m_library, source, {1, 2, 3, 4, 5});
    // The copy goes into the same library, so the source's own name is already taken.
    EXPECT_EQ(Manage(source, ClassCopy, "Original"), ClassNameExists);
    EXPECT_EQ(Manage(source, ClassCopy, "Duplicate"), 0);
    // After a copy the address names the new class and no longer the source.
    int32_t copy = m_lastAddress.item;
    // Stops the test here if the two are the same item, since the comparisons below would then
    // hold without any copy having been made.
    ASSERT_NE(copy, source);
    EXPECT_EQ(Name(m_library, copy), "Duplicate");
    EXPECT_EQ(Payload(m_library, copy), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    int32_t type = 0;
    m_library->GetItemType(copy, type);
    EXPECT_EQ(type, ClassTypeReport);
    // Both dates are taken over from the source; the copy does not count as newly created or
    // modified.
    EXPECT_EQ(IndexDate(m_library, copy, IndexFieldCreated), IndexDate(m_library, source, IndexFieldCreated));
    EXPECT_EQ(IndexDate(m_library, copy, IndexFieldModified),
              IndexDate(m_library, source, IndexFieldModified));
    String255 description;
    m_library->GetDescription(copy, description);
    // The description of the copy mentions the source by name.
    EXPECT_NE(Text(description).find("Original"), std::string::npos) << Text(description);
    m_library->SetItemFlags(source, ItemFlagProtected);
    // A protected class cannot be copied, and the refusal comes before a class with the new name
    // is created.
    EXPECT_EQ(Manage(source, ClassCopy, "Third"), ErrorExplained);
    EXPECT_FALSE(Exists("Third"));
}

} // namespace
