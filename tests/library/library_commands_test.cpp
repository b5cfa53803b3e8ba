// The library and class commands: class texts split at their separator,
// library parameters cut into their parts, and the commands run on real
// libraries with compiled parameters.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>
#include <filesystem>
#include <sys/stat.h>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "data/context/data_facade.h"
#include "data/files/shared_error_text.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_content.h"
#include "method/command_numbers.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_queue.h"
#include "method/run/reversal_block.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "shell/app/platform_startup.h"
#include "tests/library/library_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Takes the length from the string itself, so the comparison needs no terminating zero and keeps
// zero bytes in the middle.
std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A pair of slashes is part of a name and never splits it. In A/B//C the pair near the end is
// skipped and the single slash after A is used. Spaces around both halves are cut off, and the
// pair stays doubled in the result.
TEST(ClassText, SplitsAtTheLastSingleSlash) {
    const struct {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {
        {"Orders/Sales", "Orders", "Sales"},
        {" Old//Name / New ", "Old//Name", "New"}, // the pair belongs to the name
        {"A//B", "A//B", ""},
        {"A/B//C", "A", "B//C"},
        {"A///B", "A//", "B"}, // three in a row end in a separator
        {"Plain", "Plain", ""},
        {"Desc/", "Desc", ""},
    };
    for (const auto& test : cases) {
        String255 left, right;
        SplitClassText(String255(test.text), left, right);
        EXPECT_EQ(Str(left), test.left) << test.text;
        EXPECT_EQ(Str(right), test.right) << test.text;
    }
}

// A slash can belong to a path or separate two parts, and the wanted number of parts decides how
// many may be cut from the end. ACC.LBR/MYLIB/ADMIN gives file, library and access with three
// parts, but with two only ADMIN is cut off and the rest stays the file.
TEST(LibraryParameter, SlashesOfFoldersStayInThePath) {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zerva-cut-" + std::to_string(getpid()));
    // The folder q has to exist, since that is how the slash in q/ACC.LBR is known to belong to a
    // path. The process number in the root keeps test runs at the same time apart.
    std::filesystem::create_directories(root / "q");
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::string absolute = (root / "q").string();
    const struct {
        std::string text;
        int32_t parts;
        std::string file, library, access;
    } cases[] = {
        {absolute + "/ACC.LBR", 3, absolute + "/ACC.LBR", "", ""},
        {"q/ACC.LBR", 3, "q/ACC.LBR", "", ""}, // relative, the folder exists
        {"ACC.LBR/MYLIB/ADMIN", 3, "ACC.LBR", "MYLIB", "ADMIN"},
        {"ACC.LBR, My Lib , admin", 3, "ACC.LBR", "My Lib", "admin"},
        {absolute + "/ACC.LBR/MYLIB", 2, absolute + "/ACC.LBR", "MYLIB", ""},
        {"ACC.LBR/MYLIB/ADMIN", 2, "ACC.LBR/MYLIB", "ADMIN", ""},
    };
    for (const auto& test : cases) {
        String255 file, library, access;
        CutLibraryParameter(String255(test.text.c_str()), test.parts, file, library, access);
        EXPECT_EQ(Str(file), test.file) << test.text;
        EXPECT_EQ(Str(library), test.library) << test.text;
        EXPECT_EQ(Str(access), test.access) << test.text;
    }
    // The working directory belongs to the whole process, so it is put back for later tests, and
    // before the folder it points to is removed.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(root);
}

// Runs commands the way a method would: Run compiles a text parameter, looks up the handler in the
// command table and calls it. A command answers twice, with an error code as its result and with
// the command flag for success, and a refusal may set neither, so the tests check both.
class LibraryCommandsTest : public LibraryTest {
protected:
    // The words and the command table must be ready before the first Run, which needs them to
    // compile the parameter and find the handler. Run state and class management are global, so
    // they are reset here and again in TearDown.
    void SetUp() override {
        LibraryTest::SetUp();
        BuildCharacterSets();
        MethodWords::Get().Reload();
        CommandTable::BuildCommandTable();
        m_main = OpenNamed("MAIN.LBS");
        SetQueueEntry(QueueEntryMethods, &m_queue);
        RunState().Init();
        ClassManagement() = ClassManagementState();
    }
    // Contexts still in the queue point to libraries, so the queue is emptied and unregistered
    // before the libraries are closed. The base fixture goes last.
    void TearDown() override {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        ClassManagement() = ClassManagementState();
        RunState().Init();
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // A library marked to stay open survives the opening of another one. The check here does not
    // stop the test, since a function with a result cannot use ASSERT, so callers that need the
    // library test for null themselves.
    Library* OpenNamed(const char* file, bool stayOpen = false) {
        String255 folder = Folder();
        Library* library = nullptr;
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(file), &folder, true, false, stayOpen, nullptr,
                                nullptr, false, false),
                  0);
        return library;
    }

    // Runs the command with a text literal as its parameter.
    int16_t Run(uint16_t command, const std::string& text, std::vector<int16_t> options = {},
                ExecutionContext* context = nullptr) {
        EditableCommandLine line;
        line.SetCommand(command);
        ItemAddress scope;
        scope.m_library = m_main;
        // The quotes make the whole text one literal, so slashes, colons and commas reach the
        // command unchanged and are not read as parts of a calculation. The text itself must not
        // contain a double quote, which would end the literal early.
        std::string literal = "\"" + text + "\"";
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        EXPECT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(literal.data()),
                                     static_cast<int32_t>(literal.size()), compiled, start, end, false),
                  0)
            << literal;
        line.SetParameter(0, 1, compiled.Data(), compiled.Length());
        for (int16_t option : options)
            line.SetOption(option);
        ItemAddress address;
        address.m_library = m_main;
        // With a context, the address says which running method the command belongs to; a command
        // that records a reversal needs this to find the context. The second word is the class
        // item plus 0x40000000, so item 300 gives 1073742124.
        if (context != nullptr) {
            address.m_word1 = context->Id();
            address.m_word2 = static_cast<uint32_t>(context->ClassItem()) + 0x40000000u;
        }
        CommandHandler handler = CommandTable::Instance().HandlerOf(command);
        return handler(line, address);
    }
    bool Exists(Library* library, const char* name) {
        int32_t item = 0, type = 0;
        return library->FindItem(String255(name), item, type, true, true);
    }
    // The flag belongs to the last command that ran, so it has to be read before the next Run.
    static bool Flag() { return RunState().commandFlag != 0; }

    Library* m_main = nullptr;
    MethodQueue m_queue;
    // As a member it is in place before SetUp starts and lasts until TearDown has finished.
    test_support::ResourceLibraryScope m_texts;
};

TEST_F(LibraryCommandsTest, ClassesAreCreatedRenamedCopiedAndDeletedByCommands) {
    // The text splits at its last single slash into window and Old//Name, so the new class keeps
    // both slashes in its name. Renaming it below works the same way with a second name behind the
    // pair.
    EXPECT_EQ(Run(CommandCreateClass, "window/Old//Name"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_TRUE(Exists(m_main, "Old//Name"));
    EXPECT_EQ(Run(CommandRenameClass, "Old//Name/New Name"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_TRUE(Exists(m_main, "New Name"));
    EXPECT_EQ(Run(CommandCopyClass, "New Name/Copy"), 0);
    EXPECT_TRUE(Exists(m_main, "Copy"));
    EXPECT_EQ(Run(CommandDescribeClass, "Copy/A copy"), 0);
    EXPECT_EQ(Run(CommandDeleteClass, "Copy"), 0);
    EXPECT_FALSE(Exists(m_main, "Copy"));

    // Each wrong text has its own error: an unknown type, no second part, nothing at all and a
    // name already taken. A class that is not found gives the general code instead, and its name
    // is in the shared error text.
    EXPECT_EQ(Run(CommandCreateClass, "gadget/X"), ClassTypeNameUnknown);
    EXPECT_EQ(Run(CommandCreateClass, "window/"), ClassTextWithoutSecondPart);
    EXPECT_EQ(Run(CommandCreateClass, ""), ClassTextEmpty);
    EXPECT_EQ(Run(CommandRenameClass, "Missing/Other"), ErrorExplained);
    EXPECT_NE(Str(SharedErrorText()).find("Missing"), std::string::npos);
    EXPECT_EQ(Run(CommandCreateClass, "window/New Name"), ClassNameExists);
    EXPECT_FALSE(Flag());
}

TEST_F(LibraryCommandsTest, SaveUnloadAndReportWindowCommands) {
    ASSERT_EQ(Run(CommandCreateClass, "report/Listing"), 0);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(m_main->FindItem(String255("Listing"), item, type, true, true));
    EXPECT_EQ(Run(CommandSaveClass, "Listing"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Run(CommandUnloadClass, "Listing"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Run(CommandReportWindow2, "Listing"), 0);
    EXPECT_FALSE(Flag());
    // The command opens no window here. It leaves a request with the library and the item, and the
    // flag stays clear although the result is 0.
    EXPECT_EQ(ReportWindowRequests(1).library, m_main);
    EXPECT_EQ(ReportWindowRequests(1).item, item);
    // A protected class prints no listing.
    m_main->SetItemFlags(item, ItemFlagProtected);
    // The hook cannot capture anything, so it counts in a static variable, set to 0 on each run of
    // the test.
    static int printed;
    printed = 0;
    LibraryCommandState().printListing = [](int32_t, Library*, int32_t) {
        ++printed;
        return true;
    };
    EXPECT_EQ(Run(CommandPrintClassListing, "Listing"), 0);
    EXPECT_FALSE(Flag());
    // The count stays 0, so the protection is checked before the hook is called. The unprotected
    // window class below brings it to 1.
    EXPECT_EQ(printed, 0);
    ASSERT_EQ(Run(CommandCreateClass, "window/Entry"), 0);
    EXPECT_EQ(Run(CommandPrintClassListing, "Entry"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(printed, 1);
    // The hooks live in global state that SetUp does not reset, so the test has to take its own
    // away.
    LibraryCommandState().printListing = nullptr;
    EXPECT_EQ(LongestLibraryNameLength(2), 4); // "MAIN"
    // The argument is the least length returned: MAIN has 4 letters, which is more than 2 but less
    // than 9.
    EXPECT_EQ(LongestLibraryNameLength(9), 9);
}

// The command gets the layout as packed content from a hook, stores it in the class named on the
// right, or in the window class itself if there is none, and then tells the windows which class
// was written.
TEST_F(LibraryCommandsTest, AWindowsLayoutIsWrittenIntoAClassFromItsOpenInstance) {
    ASSERT_EQ(Run(CommandCreateClass, "window/Entry"), 0);
    ASSERT_EQ(Run(CommandCreateClass, "window/Copy"), 0);
    ASSERT_EQ(Run(CommandCreateClass, "menu/Menu"), 0);
    int32_t entry = 0, copy = 0, type = 0;
    ASSERT_TRUE(m_main->FindItem(String255("Entry"), entry, type, true, true));
    ASSERT_TRUE(m_main->FindItem(String255("Copy"), copy, type, true, true));
    // No window instance is open.
    EXPECT_EQ(Run(CommandWriteLayout, "Entry"), NoOpenWindowInstance);
    EXPECT_FALSE(Flag());

    // An open instance gives the class with its objects where they are.
    static std::vector<std::pair<Library*, int32_t>> notified;
    notified.clear();
    LibraryCommandState().windowLayout = [](Library* library, int32_t item, MemoryBlock& out) -> int16_t {
        ListObject* row = nullptr;
        if (int16_t error = library->LoadItem(item, row))
            return error;
        // The value 0x5A is a mark: finding it later in the class Copy proves that the content
        // came through this hook and was stored.
        SetContentFlags(*row, 0x5A);
        MemoryBlock* packed = WriteRowToBlock(*row);
        // Released only after packing, because the row belongs to the cache and may be dropped
        // once nobody uses it.
        library->ReleaseItem(item);
        // The block needs its room before the bytes are copied, and its length is set once they
        // are there.
        out.Resize(packed->Length());
        std::memcpy(out.Data(), packed->Data(), packed->Length());
        out.SetLength(packed->Length());
        delete packed;
        return 0;
    };
    LibraryCommandState().notifyWindows = [](int32_t code, Library* library, int32_t item) {
        EXPECT_EQ(code, NotifyClassLayoutWritten);
        notified.emplace_back(library, item);
    };
    EXPECT_EQ(Run(CommandWriteLayout, "Entry/Copy"), 0);
    EXPECT_TRUE(Flag());
    // Only the receiving class is announced. Entry gave the layout but was not written, so its
    // windows hear nothing.
    EXPECT_EQ(notified, (std::vector<std::pair<Library*, int32_t>>{{m_main, copy}}));
    ListObject* row = nullptr;
    ASSERT_EQ(m_main->LoadItem(copy, row), 0);
    EXPECT_EQ(ContentFlags(*row), 0x5Au);
    m_main->ReleaseItem(copy);
    // Without a right part the window class takes its own layout.
    EXPECT_EQ(Run(CommandWriteLayout, "Entry"), 0);
    EXPECT_EQ(notified.back(), std::make_pair(static_cast<Library*>(m_main), entry));
    // A receiver of another type changes nothing; a name that does not
    // resolve is explained with the left part.
    EXPECT_EQ(Run(CommandWriteLayout, "Entry/Menu"), 1);
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Run(CommandWriteLayout, "Entry/Missing"), ErrorExplained);
    EXPECT_EQ(Run(CommandWriteLayout, "Missing"), ErrorExplained);
    EXPECT_EQ(Run(CommandWriteLayout, ""), ClassTextEmpty);
    // Two layouts were written, into Copy and into Entry. None of the four refused commands above
    // added a notice.
    EXPECT_EQ(notified.size(), 2u);
    LibraryCommandState().windowLayout = nullptr;
    LibraryCommandState().notifyWindows = nullptr;
}

TEST_F(LibraryCommandsTest, ACreatedClassGoesToTheLibraryItsNameQualifies) {
    Library* other = OpenNamed("OTHER.LBS", true);
    ASSERT_NE(other, nullptr);
    // The slash is handled first and gives report and OTHER:Listing; the part before the colon
    // then names the library and only Listing becomes the class name.
    EXPECT_EQ(Run(CommandCreateClass, "report/OTHER:Listing"), 0);
    EXPECT_TRUE(Exists(other, "Listing"));
    EXPECT_FALSE(Exists(m_main, "Listing"));
    EXPECT_EQ(Run(CommandCreateClass, "report/NOLIB:Listing"), 0); // no such library: the name stays whole
    EXPECT_TRUE(Exists(m_main, "NOLIB:Listing"));
}

TEST_F(LibraryCommandsTest, DesignWithoutPermissionClearsTheFlagAndOpensNothing) {
    ASSERT_EQ(Run(CommandCreateClass, "window/Entry"), 0);
    ASSERT_EQ(Run(CommandCreateClass, "search/Finder"), 0);
    // A refusal for lack of permission is not an error: the result stays 0 and only the cleared
    // flag tells the method that nothing was opened.
    LibraryState().SetDesignAllowed(false);
    EXPECT_EQ(Run(CommandDesignClass, "Entry"), 0);
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Run(CommandDesignMethods, "Entry"), 0);
    EXPECT_FALSE(Flag());
    // A search class opens its editor all the same.
    EXPECT_EQ(Run(CommandDesignClass, "Finder"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(RunState().searchClass.library, m_main);
}

TEST_F(LibraryCommandsTest, ClosingALibraryThatIsNotOpenClearsTheFlag) {
    Library* other = OpenNamed("OTHER.LBS", true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Run(CommandCloseLibraryNamed, "NOTOPEN"), 0);
    EXPECT_FALSE(Flag());
    // The library is found although the name is written in small letters, and it closes although
    // it was marked to stay open, since that mark only matters when another library is opened.
    EXPECT_EQ(Run(CommandCloseLibraryNamed, "other"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_FALSE(OpenLibraries::Contains(other));
}

// Closing a library tells the recently used classes to drop its entries
// (their library pointer would dangle), and no other library's.
TEST_F(LibraryCommandsTest, ClosingALibraryDropsItsRecentClasses) {
    static std::vector<std::pair<int16_t, Library*>> calls;
    calls.clear();
    // TearDown replaces the whole class management state, which also removes this hook.
    ClassManagement().services.recentClasses = [](int16_t operation, Library* library, int32_t) {
        calls.emplace_back(operation, library);
    };
    Library* other = OpenNamed("OTHER.LBS");
    ASSERT_NE(other, nullptr);
    CloseLibrary(nullptr, other, false);
    ASSERT_FALSE(OpenLibraries::Contains(other));
    // Comparing the whole list proves that there was exactly one call, for the closed library, and
    // none for the main library that stays open.
    EXPECT_EQ(calls, (std::vector<std::pair<int16_t, Library*>>{{5, other}}));
}

TEST_F(LibraryCommandsTest, OpeningALibraryKeepsTheOthersOnlyWithOption1) {
    Library* kept = OpenNamed("KEPT.LBS", true);
    Library* plain = OpenNamed("PLAIN.LBS");
    // Opened and closed again only to leave its file in the folder, because the command opens
    // existing files and fails on a missing one.
    OpenNamed("THIRD.LBS");
    CloseLibrary(nullptr, OpenLibraries::Find(String255("THIRD")), false);
    std::string third = Path("THIRD.LBS");
    EXPECT_EQ(Run(CommandOpenLibraryFile, third, {1}), 0);
    EXPECT_TRUE(Flag());
    EXPECT_TRUE(OpenLibraries::Contains(kept));
    EXPECT_TRUE(OpenLibraries::Contains(plain));
    EXPECT_TRUE(OpenLibraries::Contains(m_main));
    ASSERT_NE(OpenLibraries::Find(String255("THIRD")), nullptr);
    CloseLibrary(nullptr, OpenLibraries::Find(String255("THIRD")), false);

    // Without option 1 the other libraries are closed unless they are marked to stay open. The
    // part behind the last slash is the name the library gets, so it is looked up as Renamed and
    // not as THIRD.
    EXPECT_EQ(Run(CommandOpenLibraryFile, third + "/Renamed"), 0);
    EXPECT_TRUE(Flag());
    EXPECT_TRUE(OpenLibraries::Contains(kept)); // marked to stay open
    EXPECT_FALSE(OpenLibraries::Contains(plain));
    Library* opened = OpenLibraries::Find(String255("Renamed"));
    ASSERT_NE(opened, nullptr);
    int count = 0;
    // Starting from null, Next steps through the open libraries until it returns false. The two
    // left are KEPT and Renamed, so the main library was closed as well.
    for (Library* each = nullptr; OpenLibraries::Next(each);)
        ++count;
    EXPECT_EQ(count, 2);

    // A file that cannot be opened is the application's error, not the
    // command's.
    EXPECT_EQ(Run(CommandOpenLibraryFile, Path("MISSING.LBS")), 0);
    EXPECT_FALSE(Flag());
    // An empty parameter is the command's own mistake and gives an error code, unlike the missing
    // file above, which only clears the flag.
    EXPECT_EQ(Run(CommandOpenLibraryFile, ""), LibraryFileNameMissing);
}

TEST_F(LibraryCommandsTest, MakingALibraryCurrentIsUndoneAtTheEndOfTheReversalBlock) {
    Library* other = OpenNamed("OTHER.LBS", true);
    ASSERT_EQ(LibraryState().Current(), m_main);
    EXPECT_EQ(Run(CommandMakeLibraryCurrent, "NOSUCH"), LibraryNotOpen);

    ExecutionContext context(m_main, 300, 0);
    // The command notes the old library only in a context that is recording. Run passes the
    // context's number in the address, and running the records then makes the main library current
    // again.
    context.SetReversalRecording(true);
    EXPECT_EQ(Run(CommandMakeLibraryCurrent, "OTHER", {}, &context), 0);
    EXPECT_EQ(LibraryState().Current(), other);
    ASSERT_NE(context.Reversals(), nullptr);
    context.RunReversalRecords();
    EXPECT_EQ(LibraryState().Current(), m_main);

    // A record of another command leaves the current library alone.
    SetCurrentLibrary(nullptr, other, true);
    ItemAddress address;
    // The record carries the main library as its value, so a handler that did not look at the
    // command number would switch to it. It must return 0 and leave OTHER current.
    EXPECT_EQ(
        RestoreCurrentLibrary(address, CommandCopyClass, reinterpret_cast<intptr_t>(m_main), nullptr, 0), 0);
    EXPECT_EQ(LibraryState().Current(), other);
}

// The current library while the noting command ran.
Library*& NotedLibrary() {
    // A command handler is a plain function with no state of its own, so the library it saw is
    // kept here, where the test can read it after the method has run.
    static Library* noted = nullptr;
    return noted;
}

// Stands in for a command inside the method and records the current library at that moment. After
// the run it is too late to see it, because the reversal has already happened.
int16_t NoteCurrentLibrary(CommandLine&, const ItemAddress&) {
    NotedLibrary() = LibraryState().Current();
    return 0;
}

// Unlike the test before, nothing calls the reversal by hand: a stored method with a reversal
// block runs through the queue, and the end of the block has to give the library back.
TEST_F(LibraryCommandsTest, ARunningMethodsCurrentLibraryReturnsWhenItsReversalBlockEnds) {
    Library* other = OpenNamed("OTHER.LBS", true);
    ASSERT_NE(other, nullptr);
    constexpr uint16_t NoteCommand = 3;
    // The method runs from a menu class of the main library.
    ClassLocator made{m_main, 0};
    String255 name("Runner");
    // The operation number is the create operation plus the class type, and the number of the new
    // class comes back in the locator.
    ASSERT_EQ(ManageClass(made, static_cast<int16_t>(ClassCreate + ClassTypeMenu), &name, 0, false), 0);
    const int32_t MethodClass = made.item;
    CommandTableOverride note(NoteCommand, NoteCurrentLibrary);
    MethodCode code;
    // Compiles an optional text literal as Run does, then puts the line into the method at
    // position n. An ASSERT that fails here leaves only this function, not the test.
    auto add = [&](int16_t n, uint16_t command, const char* literal) {
        EditableCommandLine line;
        line.SetCommand(command);
        if (literal != nullptr) {
            ItemAddress scope;
            scope.m_library = m_main;
            MemoryBlock compiled;
            int32_t start = 0, end = 0;
            std::string text = std::string("\"") + literal + "\"";
            ASSERT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), compiled, start, end, false),
                      0);
            line.SetParameter(0, 1, compiled.Data(), compiled.Length());
        }
        code.ReplaceLine(n, line);
    };
    add(1, CommandBeginReversal, nullptr);
    add(2, CommandMakeLibraryCurrent, "OTHER");
    add(3, NoteCommand, nullptr);
    add(4, CommandEndReversal, nullptr);
    // The method must be stored under the same class and number, 0, that the context pushed below
    // asks for, and stored before the queue runs.
    code.SetMethodNumber(0);
    int16_t error = 0;
    ClassMethodTable table(m_main, MethodClass, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(table.StoreMethod(code), 0);

    // Cleared first, so the value read below can only come from the method's own run.
    NotedLibrary() = nullptr;
    m_queue.ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_main, MethodClass, 0));
    // One call may not finish the method, so the queue is run until it reports that nothing is
    // ready. The library is only given back once the end of the block has been reached.
    while (m_queue.RunReady())
        ;
    EXPECT_EQ(NotedLibrary(), other);            // current while the method ran
    EXPECT_EQ(LibraryState().Current(), m_main); // and given back when it ended
    MethodCache::Destroy();
}

} // namespace
