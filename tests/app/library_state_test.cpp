// The program's library state on the headless display: the library named
// on the command line is opened by command action 21 and becomes the
// current library, and a thousand classes go through the class commands
// of the method language and are still as expected after a reopen.
#include <gtest/gtest.h>

#include "headless_start.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "core/host/action_services.h"
#include "core/memory/memory_block.h"
#include "data/context/data_facade.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/startup_services.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

int programInstance;

// Each test starts a fresh application record over a folder of its own, with a command line naming
// a library file that does not exist yet. A test first calls MakeLibraryFile and then
// RunStartupActions, because Start leaves the opening of the library to the action queue. Much of
// the state touched is process-wide, so it is put back both before and after a test.
class LibraryStateRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        folder =
            fs::temp_directory_path() / ("zerva-libstate-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // A request to open a library that an earlier test of the same
        // process left waiting would be taken up before the command line's.
        Reset();
        ASSERT_NE(StartHeadless(folder), nullptr);
        RemoveStandardMenus();
        libraryPath = (folder / "Accounts.zv7").string();
        // The quotes keep a path with blanks together as one argument.
        commandLine = "\"" + libraryPath + "\"";
        record = std::make_unique<ApplicationRecord>(&status);
        record->m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        // The pointer is into a member string, so the text stays alive for the whole test and not
        // only during SetUp.
        StartArguments arguments{&programInstance, nullptr, commandLine.c_str(), 1};
        ASSERT_EQ(record->Start(arguments), 0);
        mainWindow = record->m_mainWindow;
        // Lowered again after Start, so that a test finding the flag raised knows it happened
        // after SetUp.
        DataFileState().SetStartupDone(false);
    }
    // The order matters: the libraries are closed while the record they are closed through still
    // exists, the window goes before the record, and the messages left behind are drained last.
    void TearDown() override {
        ::CloseLibrary(record.get(), nullptr, true);
        if (IsWindow(mainWindow))
            DestroyWindow(mainWindow);
        record.reset();
        ResetMainLoopState();
        MSG message;
        // The null window takes messages for every window of the thread, so the next test in this
        // process does not inherit them.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        int code = 0;
        // A quit request left standing would reach the next test's loop; its code is of no
        // interest here.
        TakeQuitMessage(code);
        RemoveStandardMenus();
        Reset();
        // The environment belongs to the process and would otherwise go on naming a folder that is
        // about to be removed.
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }
    static void Reset() {
        ::LibraryState().SetPendingTakenUp(false);
        ::LibraryState().Pending().clear();
        DataFileState().SetStartupDone(false);
    }

    // Makes the library file the command line names, and closes it again.
    void MakeLibraryFile() {
        Library* made = nullptr;
        String255 path(libraryPath.c_str());
        // The fifth argument is true here, where the file has yet to be made, and false where the
        // second test reopens it. After the close the taken-up flag is lowered, so the command
        // line's request is still handled by the queue.
        ASSERT_EQ(::OpenLibrary(record.get(), made, path, nullptr, true, false, false, nullptr, nullptr,
                                false, false),
                  0);
        ::CloseLibrary(record.get(), made, true);
        ::LibraryState().SetPendingTakenUp(false);
    }
    // Runs the queued start-up actions (11, then 21).
    void RunStartupActions() {
        while (record->m_actionQueue->RunReady())
            ;
    }

    // Runs a class command of the method language with a text literal.
    int16_t Command(uint16_t command, const std::string& text) {
        // The handler is called directly, without a running method. The text becomes a quoted
        // literal and is compiled as a method's parameter would be: window/Class0 goes in as 15
        // characters, quotes included. Nothing is escaped, so the text must hold no double quote.
        EditableCommandLine line;
        line.SetCommand(command);
        ItemAddress scope;
        scope.m_library = ::LibraryState().Current();
        std::string literal = "\"" + text + "\"";
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(literal.data()),
                                     static_cast<int32_t>(literal.size()), compiled, start, end, false),
                  0);
        line.SetParameter(0, 1, compiled.Data(), compiled.Length());
        return CommandTable::Instance().HandlerOf(command)(line, scope);
    }

    fs::path folder;
    std::string libraryPath;
    std::string commandLine;
    // The record is given this member's address, so it is declared ahead of the record and
    // outlives it.
    int16_t status = 0;
    std::unique_ptr<ApplicationRecord> record;
    HWND mainWindow = nullptr;
};

// Walks the class index from item 0 until no next item is found; the set makes the comparison
// independent of the walk's order.
std::set<std::string> ClassNames(Library* library) {
    std::set<std::string> names;
    int32_t item = 0, type = 0;
    String255 name;
    // The system tables every new library has are not the test's.
    while (library->NextItemByName(item, &name, type, true, true))
        if (type != ClassTypeSystemTable)
            names.insert(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()));
    return names;
}

TEST_F(LibraryStateRun, CommandActionTwentyOneOpensTheCommandLineLibraryAsTheCurrentOne) {
    MakeLibraryFile();
    // Proves that making the file left no library current, so the one found below was opened by
    // the queued actions.
    ASSERT_EQ(::LibraryState().Current(), nullptr);
    RunStartupActions();
    Library* current = ::LibraryState().Current();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Name().CompareNoCase(String255("ACCOUNTS")), 0);
    String255 fileName;
    current->GetFileName(fileName, true);
    EXPECT_EQ(fileName.CompareNoCase(String255(libraryPath.c_str())), 0);
    EXPECT_TRUE(::LibraryState().LibraryOpened());
    EXPECT_TRUE(::LibraryState().DesignAllowed());
    EXPECT_TRUE(DataFileState().StartupDone());
    // Requests that come later open at once.
    EXPECT_TRUE(::LibraryState().PendingTakenUp());
}

TEST_F(LibraryStateRun, AThousandClassesGoThroughTheClassCommandsAndSurviveAReopen) {
    MakeLibraryFile();
    RunStartupActions();
    Library* library = ::LibraryState().Current();
    ASSERT_NE(library, nullptr);
    // The words and the command table must be ready before the first Command call, which compiles
    // text and looks up a handler.
    MethodWords::Get().Reload();
    CommandTable::BuildCommandTable();
    // The order counts: the loop below takes n % 5 == 4 to be a file class.
    const char* types[] = {"window", "report", "search", "menu", "file"};
    std::set<std::string> expected;
    for (int n = 0; n < 1000; ++n) {
        std::string name = "Class" + std::to_string(n);
        ASSERT_EQ(Command(CommandCreateClass, std::string(types[n % 5]) + "/" + name), 0) << name;
        ASSERT_EQ(RunState().commandFlag, 1);
    }
    // The remainders by 4 and 5 pair every operation with every class type, 50 times each. Of the
    // 1000 classes 200 are deleted and 200 copies are added, so 1000 names are expected again.
    for (int n = 0; n < 1000; ++n) {
        std::string name = "Class" + std::to_string(n);
        std::string renamed = "Renamed" + std::to_string(n);
        bool isFile = n % 5 == 4;
        switch (n % 4) {
        case 0: // renamed
            ASSERT_EQ(Command(CommandRenameClass, name + "/" + renamed), 0);
            expected.insert(renamed);
            break;
        case 1: // copied
            // File classes, such as Class9, are not copied here and simply stay expected.
            if (isFile) {
                expected.insert(name);
                break;
            }
            ASSERT_EQ(Command(CommandCopyClass, name + "/Copy" + std::to_string(n)), 0);
            expected.insert(name);
            expected.insert("Copy" + std::to_string(n));
            break;
        case 2: // deleted (a file class only by the forced delete)
            if (isFile) {
                // The refusal must leave the class in place, as with Class14, so its name stays
                // expected.
                EXPECT_EQ(Command(CommandDeleteClass, name), ClassNeedsForcedDelete);
                expected.insert(name);
            } else {
                ASSERT_EQ(Command(CommandDeleteClass, name), 0);
            }
            break;
        default: // described
            ASSERT_EQ(Command(CommandDescribeClass, name + "/Number " + std::to_string(n)), 0);
            expected.insert(name);
            break;
        }
    }
    std::set<std::string> names = ClassNames(library);
    EXPECT_EQ(names, expected);
    int32_t freeBlocks = 0;
    EXPECT_EQ(library->CheckClassIndex(freeBlocks), 0);

    ::CloseLibrary(record.get(), library, true);
    // The same checks run again on what was written to the file, not on what the first library
    // object held.
    Library* reopened = nullptr;
    String255 path(libraryPath.c_str());
    ASSERT_EQ(::OpenLibrary(record.get(), reopened, path, nullptr, false, false, false, nullptr, nullptr,
                            false, false),
              0);
    EXPECT_EQ(ClassNames(reopened), expected);
    EXPECT_EQ(reopened->CheckClassIndex(freeBlocks), 0);
}

} // namespace

namespace {

TEST_F(LibraryStateRun, DesignAndPrintQueueTheirRequestsAndAPrintWithoutDataFileOpensItFirst) {
    MakeLibraryFile();
    RunStartupActions();
    Library* library = ::LibraryState().Current();
    ASSERT_NE(library, nullptr);
    ClassLocator window{library, 0};
    String255 entry("Entry");
    ASSERT_EQ(ManageClass(window, ClassCreate + ClassTypeWindow, &entry, 0, false), 0);
    ClassLocator report{library, 0};
    String255 listing("Listing");
    ASSERT_EQ(ManageClass(report, ClassCreate + ClassTypeReport, &listing, 0, false), 0);

    // Passed by address as an integer; the value 12 must come back out of the queued request.
    int32_t position = 12;
    ASSERT_EQ(ManageClass(window, ClassDesign, nullptr, reinterpret_cast<intptr_t>(&position), false), 0);
    auto* request = static_cast<EditorRequest*>(record->m_actionQueue->Front());
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->Kind(), PendingActionEditorRequest);
    EXPECT_EQ(request->RequestKind(), EditorWindow);
    EXPECT_EQ(request->Item(), window.item);
    EXPECT_EQ(request->Position(), 12);

    // The extra command in front of the print request depends on no data file being open.
    ASSERT_FALSE(DataFileState().DataFileOpened());
    ASSERT_EQ(ManageClass(report, ClassPrintReport, nullptr, 0, false), 0);
    // The later request stands ahead of the design request: open data file, print, then design.
    // The kind is asserted before each cast, as static_cast checks nothing.
    PendingAction* first = record->m_actionQueue->Front();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Kind(), PendingActionCommand);
    EXPECT_EQ(static_cast<CommandAction*>(first)->Command(), CommandOpenDefaultDataFile);
    ASSERT_NE(first->Next(), nullptr);
    ASSERT_EQ(first->Next()->Kind(), PendingActionEditorRequest);
    EXPECT_EQ(static_cast<EditorRequest*>(first->Next())->RequestKind(), EditorPrintReport);
    EXPECT_EQ(ClassManagement().currentReport.item, report.item);

    // The requests reach the editors when the queue runs them.
    static std::vector<int32_t> opened;
    // The list is static so that the lambda can reach it without a capture, and therefore keeps
    // its contents if the test is repeated in one process.
    opened.clear();
    ClassManagement().services.openEditor = [](const EditorRequest& r) { opened.push_back(r.RequestKind()); };
    // The queued command 52 would open the data file through the file
    // dialog; here built-in commands are passed over as the headless host
    // does, since the editors' requests are what this run is about.
    auto runCommand = ActionServices().runCommand.Installation();
    ActionServices().runCommand = [](CommandAction&) {};
    while (record->m_actionQueue->RunReady())
        ;
    // The services are shared by the process, so the handler is put back before the results are
    // checked.
    ActionServices().runCommand = runCommand;
    EXPECT_EQ(opened, (std::vector<int32_t>{EditorPrintReport, EditorWindow}));
    // Drops the test's openEditor and the current report, which would otherwise carry over into
    // later tests.
    ClassManagement() = ClassManagementState();
}

} // namespace
