// The application's data files: aliases, the current data file and the
// rebinding of file classes, the default data file of the libraries, and
// the library state's command actions.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/shared_error_text.h"
#include "data/files/storage_manager.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "shell/app/application_record.h"
#include "tests/library/library_fixture.h"

namespace {

// Fixture on top of LibraryTest. The helpers open data files and libraries inside the test's own
// folder and turn results into plain strings or pointers that can be compared. The state behind
// DataFileState() and LibraryState() is not held by the fixture, so a test that changes it has to
// leave it in order for the next one.
class OpenDataFilesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // DataFileState() outlives a single test, so both flags are put to a known value here.
        // Tests rely on it: one expects DataFileOpened to be still false after a failed open.
        DataFileState().SetDataFileOpened(false);
        DataFileState().SetStartupDone(false);
    }
    void TearDown() override {
        // Data files go before libraries, and both before the base fixture's own teardown. The
        // flag is cleared last because opening and closing data files changes it.
        CloseDataFile(nullptr, nullptr);
        CloseLibrary(nullptr, nullptr, true);
        DataFileState().SetDataFileOpened(false);
        LibraryTest::TearDown();
    }

    // Returns the folder's path with a closing slash, ready to be joined to a file name. The
    // result of mkdir is ignored, so a second call with the same name gives the same folder again;
    // the test that reopens SAME.DF1 depends on that.
    String255 SubFolder(const char* name) {
        std::string path = m_folder + "/" + name;
        ::mkdir(path.c_str(), 0700);
        return String255((path + "/").c_str());
    }
    // Creates and opens the data file in the sub-folder.
    OpenDataFile* OpenData(const char* folder, const char* file, const char* alias = nullptr,
                           bool create = true) {
        String255 where = SubFolder(folder);
        String255 aliasText(alias != nullptr ? alias : "");
        OpenDataFile* link = nullptr;
        // No alias is passed as a null pointer, not as an empty string, which leaves the command
        // to make a name from the file name. EXPECT is used because the ASSERT macros return
        // without a value and cannot stand in a function that returns one; on failure the caller
        // gets whatever the command left in link.
        EXPECT_EQ(OpenDataFileCommand(nullptr, link, String255(file), &where, create, false,
                                      alias != nullptr ? &aliasText : nullptr),
                  0)
            << folder << "/" << file;
        return link;
    }
    static std::string Alias(OpenDataFile* link) {
        return link == nullptr ? "<none>" : Text(link->m_secondName);
    }
    Library* OpenLib(const char* file) {
        String255 folder = Folder();
        Library* library = nullptr;
        // The leading :: picks the global function, whatever members of that name the class or its
        // bases may have.
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(file), &folder, true, false, false, nullptr,
                                nullptr, false, false),
                  0);
        return library;
    }
    static std::string Setting1(Library* library) {
        FullValueCell cell;
        library->GetSetting(SettingDefaultDataFile, cell);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        // The text comes as a pointer and a length, so the length has to be passed on. If GetText
        // leaves the pointer null, the length is taken as 0 and the result is an empty string.
        return std::string(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    }
    // Only the library is filled in the address; the class item goes in separately. The flag is
    // required by the call and dropped. Null comes back if no data file was written to link.
    static OpenDataFile* DefaultOf(Library* library, int32_t item) {
        ItemAddress address;
        address.m_library = library;
        OpenDataFile* link = nullptr;
        uint8_t flag = 0;
        GetFileClassDataFile(address, item, link, flag);
        return link;
    }
};

// Each file lies in its own folder, since reopening the same file would replace its link instead
// of asking for a new name. A name in use gets a number: X, then X1, then X2. A number already at
// the end is counted up, so a second D9 becomes D10 and not D91.
TEST_F(OpenDataFilesTest, AliasesComeFromTheFileNameAndAreMadeUnique) {
    EXPECT_EQ(Alias(OpenData("a", "x.df1")), "X");
    EXPECT_EQ(Alias(OpenData("b", "x.df1")), "X1");
    EXPECT_EQ(Alias(OpenData("c", "x.df1")), "X2");
    EXPECT_EQ(Alias(OpenData("d", "D9.DF1")), "D9");
    EXPECT_EQ(Alias(OpenData("e", "D9.DF1")), "D10");
    // An alias given is kept; one in use is refused before anything opens.
    EXPECT_EQ(Alias(OpenData("f", "Y.DF1", "Sales")), "Sales");
    String255 where = SubFolder("g");
    // "SALES" clashes with the "Sales" given above, so aliases are compared without regard to
    // case, although the given spelling is what gets stored.
    String255 taken("SALES");
    OpenDataFile* link = nullptr;
    EXPECT_EQ(OpenDataFileCommand(nullptr, link, String255("Z.DF1"), &where, true, false, &taken),
              DataFileAliasInUse);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(OpenDataFiles::FindByName(nullptr, String255("x1")),
              OpenDataFiles::FindByName(nullptr, String255("X1")));
    // The comparison before this would also hold if both lookups found nothing, so one of them
    // must be shown to be non-null.
    EXPECT_NE(OpenDataFiles::FindByName(nullptr, String255("x1")), nullptr);
    // X1 and X2 exist, but a name has to match as a whole; a shared beginning is not enough.
    EXPECT_EQ(OpenDataFiles::FindByName(nullptr, String255("X12")), nullptr);
    int count = 0;
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        ++count;
    // X, X1, X2, D9, D10 and Sales. The refused Z.DF1 must not have left a link behind.
    EXPECT_EQ(count, 6);
}

TEST_F(OpenDataFilesTest, TheSameFileOpenedAgainReplacesItsLink) {
    OpenDataFile* first = OpenData("a", "SAME.DF1");
    // From here on first points to a closed link and must not be read. Comparing the two pointers
    // would prove nothing either, because the new link may be given the old one's address.
    OpenDataFile* second = OpenData("a", "SAME.DF1", nullptr, false);
    EXPECT_NE(second, nullptr);
    int count = 0;
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Alias(second), "SAME"); // the old link was closed before the name was made
    (void)first;
}

// One data file opened twice: directly through the data layer, through the
// command (with or without an alias), or by a second data context. Two
// links of one file share its DataFile unless the second asks for
// multi-user use of a file open single-user; the command replaces a link it
// made itself. Stopping data management (the second context first or last)
// frees the DataFile and each link once.
TEST_F(OpenDataFilesTest, AFileOpenedTwiceIsSharedOrRefusedAndFreedOnce) {
    enum How { Direct, DirectSingleUser, Command, OtherContext };
    // Each row names two ways of opening and what must hold afterwards. In "direct then command"
    // there are 2 links but 1 listed, because only the command lists its link. "Command twice"
    // ends with 1 link, the first having been replaced. Where the other context takes part, links
    // is 1, as its link is not counted here. A refusal reaches the command's caller as
    // ErrorExplained, while the direct call on the other context returns DataFileOpenSingleUser
    // itself.
    const struct {
        const char* name;
        How first;
        const char* firstAlias;
        How second;
        const char* secondAlias;
        int16_t secondCode;
        int links;  // of the current context
        int listed; // of those, the ones the application lists
        // Has an effect only in rows that use OtherContext; elsewhere there is no second context
        // to stop.
        bool otherStopsFirst;
    } cases[] = {
        {"direct twice", Direct, nullptr, Direct, nullptr, 0, 2, 0, false},
        {"direct then command", Direct, nullptr, Command, nullptr, 0, 2, 1, false},
        {"direct then command with an alias", Direct, nullptr, Command, "Sales", 0, 2, 1, false},
        {"command then direct", Command, nullptr, Direct, nullptr, 0, 2, 1, false},
        {"command with an alias then direct", Command, "Sales", Direct, nullptr, 0, 2, 1, false},
        {"command twice", Command, nullptr, Command, nullptr, 0, 1, 1, false},
        {"command twice with one alias", Command, "Sales", Command, "Sales", 0, 1, 1, false},
        {"single-user then command", DirectSingleUser, nullptr, Command, nullptr, ErrorExplained, 1, 0,
         false},
        {"single-user then another context", DirectSingleUser, nullptr, OtherContext, nullptr,
         DataFileOpenSingleUser, 1, 0, false},
        {"direct then another context, this one stops first", Direct, nullptr, OtherContext, nullptr, 0, 1, 0,
         false},
        {"direct then another context, that one stops first", Direct, nullptr, OtherContext, nullptr, 0, 1, 0,
         true},
        {"another context then direct, that one stops first", OtherContext, nullptr, Direct, nullptr, 0, 1, 0,
         true},
        {"another context then command, this one stops first", OtherContext, nullptr, Command, nullptr, 0, 1,
         1, false},
        {"another context then command, that one stops first", OtherContext, nullptr, Command, nullptr, 0, 1,
         1, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each round, starting with "twice1", keeps the file of one row from
        // being met again in the next.
        String255 where = SubFolder(("twice" + std::to_string(++round)).c_str());
        String255 file("TWICE.DF1");
        ASSERT_EQ(CreateDataFile(file, &where, 0, false, false, nullptr), 0);
        DataContext* other = nullptr;
        // Opens the same file in the way asked for and returns the code of that call. It captures
        // by reference, so the second context it makes on first use stays in other for the rest of
        // the round, where it has to be closed.
        auto open = [&](How how, const char* alias, OpenDataFile*& link) -> int16_t {
            String255 aliasText(alias != nullptr ? alias : "");
            switch (how) {
            case Direct:
            case DirectSingleUser:
                // The fourth argument asks for multi-user use. It is true for Direct and false for
                // DirectSingleUser, which is the sole difference between the two.
                return OpenDataFileByName(link, file, &where, how == Direct, false, false, nullptr);
            case Command:
                return OpenDataFileCommand(nullptr, link, file, &where, false, false,
                                           alias != nullptr ? &aliasText : nullptr);
            case OtherContext:
                if (other == nullptr && OpenDataEnvironment(other) != 0)
                    return ErrorOutOfMemory;
                return other->OpenLink(link, file, &where, true, false, false, nullptr);
            }
            return ErrorOutOfMemory;
        };
        OpenDataFile* first = nullptr;
        OpenDataFile* second = nullptr;
        ASSERT_EQ(open(c.first, c.firstAlias, first), 0);
        // The mode is checked before the second open, because in the rows that use the command
        // twice that open closes the first link and the pointer may no longer be followed.
        ASSERT_EQ(first->IsMultiUser(), c.first != DirectSingleUser); // byte locks work here
        EXPECT_EQ(open(c.second, c.secondAlias, second), c.secondCode);
        if (c.secondCode == 0) {
            ASSERT_NE(second, nullptr);
            // One DataFile is expected in the storage manager, so the second link's file must be
            // the head of its list.
            EXPECT_EQ(second->File(), TheStorageManager()->FirstDataFile());
            // The command closed the link it had made before; any other is shared.
            if (c.first != Command || c.second != Command) {
                EXPECT_EQ(second->File(), first->File());
            }
        } else {
            EXPECT_EQ(second, nullptr);
        }
        int links = 0, listed = 0;
        // This walk also meets links the application does not list: "direct twice" expects 2 links
        // with 0 listed. It covers the current context only.
        for (OpenDataFile* each = NextOpenDataFile(nullptr, false); each != nullptr;
             each = NextOpenDataFile(each, false)) {
            ++links;
            listed += each->m_listed ? 1 : 0;
        }
        EXPECT_EQ(links, c.links);
        EXPECT_EQ(listed, c.listed);
        int dataFiles = 0;
        // Unlike the links, DataFiles are counted across contexts, so the answer is 1 even when
        // two contexts have the file open. A refused second open leaves it at 1 too.
        for (DataFile* each = TheStorageManager()->FirstDataFile(); each != nullptr; each = each->m_next)
            ++dataFiles;
        EXPECT_EQ(dataFiles, 1);

        if (other != nullptr && c.otherStopsFirst) {
            CloseDataEnvironment(other);
            other = nullptr;
            // The file stays open, and usable, for this context's link.
            ASSERT_NE(TheStorageManager(), nullptr);
            EXPECT_NE(TheStorageManager()->FirstDataFile(), nullptr);
            // This context's link is the second one when the other context opened first, and the
            // first one otherwise.
            OpenDataFile* kept = c.first == OtherContext ? second : first;
            // Switching to single-user use and back puts the file to work after the other context
            // has gone, which a check of pointers alone would not do. The calls are expected to
            // give 0 and then 1.
            EXPECT_EQ(SetDataFileMultiUser(kept, false), 0);
            EXPECT_EQ(SetDataFileMultiUser(kept, true), 1);
        }
        // Noted before this context stops, to tell whether the file should outlive it. In
        // "single-user then another context" the second context exists but its open was refused,
        // so it has no link: the storage manager stays while its file list becomes empty. In
        // "direct then another context, this one stops first" the link exists and the file stays.
        bool otherLinked = other != nullptr && other->m_firstLink != nullptr;
        StopDataManagement();
        if (other != nullptr) {
            ASSERT_NE(TheStorageManager(), nullptr);
            EXPECT_EQ(TheStorageManager()->FirstDataFile() != nullptr, otherLinked);
            CloseDataEnvironment(other);
        }
        // The storage manager lasts as long as some context is open, so it must be gone once both
        // have stopped.
        EXPECT_EQ(TheStorageManager(), nullptr);
        // Data management is started again for the next round and for TearDown. The current data
        // file and the opened flag are reset by hand, since the links of this round no longer
        // exist and the current file might still name one.
        ASSERT_EQ(StartDataManagement(), 0);
        SetCurrentDataFile(nullptr);
        DataFileState().SetDataFileOpened(false);
    }
}

TEST_F(OpenDataFilesTest, AFileThatCannotOpenGivesItsMessageWithTheName) {
    // The folder is made, so it is the file alone that is missing, and create is false so that the
    // command may not supply it.
    String255 where = SubFolder("none");
    OpenDataFile* link = nullptr;
    EXPECT_EQ(OpenDataFileCommand(nullptr, link, String255("MISSING.DF1"), &where, false, false, nullptr),
              ErrorExplained);
    EXPECT_EQ(link, nullptr);
    EXPECT_FALSE(DataFileState().DataFileOpened());
}

// A header that is not a data file's (here segment 1 with a negative size)
// says so, with the file's name, rather than leaving the classes without a
// file to say it later.
TEST_F(OpenDataFilesTest, AFileWithADamagedHeaderSaysItIsDamagedOrNoDataFile) {
    OpenDataFile* made = OpenData("damaged", "BAD.DF1");
    ASSERT_NE(made, nullptr);
    CloseDataFile(nullptr, made);
    std::string path = m_folder + "/damaged/BAD.DF1";
    // Mode "r+b" overwrites bytes in place and keeps the rest of the file; a mode with "w" would
    // empty it, and the test would then meet a missing header rather than a damaged one. The link
    // was closed first so that the next open reads the header from disk.
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 80, SEEK_SET);
    // Writes exactly four bytes, as fputs adds neither a newline nor a terminator. Read as a
    // signed 32-bit number they are negative in either byte order; high byte first they give -16.
    std::fputs("\xFF\xFF\xFF\xF0", file);
    std::fclose(file);
    String255 where = SubFolder("damaged");
    OpenDataFile* link = nullptr;
    EXPECT_EQ(OpenDataFileCommand(nullptr, link, String255("BAD.DF1"), &where, false, false, nullptr),
              ErrorExplained);
    EXPECT_EQ(link, nullptr);
    std::string shown = Text(SharedErrorText());
    EXPECT_NE(shown.find("The file is not a data file, or its header is damaged."), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("BAD.DF1"), std::string::npos) << shown;
    // The command returns the general ErrorExplained, and the particular cause is kept beside the
    // shared text.
    EXPECT_EQ(SharedFileErrorNumber(), DataFileRefused);
}

TEST_F(OpenDataFilesTest, OnlyTheFirstDataFileBecomesTheLibrariesDefault) {
    Library* one = OpenLib("ONE.LBS");
    Library* two = OpenLib("TWO.LBS");
    OpenData("a", "first.df1");
    EXPECT_TRUE(DataFileState().DataFileOpened());
    std::string expected = m_folder + "/a/FIRST.DF1";
    // The setting holds the path in capitals, folder included, so the whole expected path is
    // converted. The cast to uint8_t keeps bytes above 127 from turning into negative values.
    for (char& c : expected)
        c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
    EXPECT_EQ(Setting1(one), expected);
    EXPECT_EQ(Setting1(two), expected);
    // The second open must leave both settings as they are, although it is a different file in a
    // different folder.
    OpenData("b", "second.df1");
    EXPECT_EQ(Setting1(one), expected);
    EXPECT_EQ(Setting1(two), expected);
}

TEST_F(OpenDataFilesTest, ClosingTheCurrentFileRebindsEveryFileClassAndTheLastClearsTheFlag) {
    Library* library = OpenLib("CLASSES.LBS");
    int32_t people = Create(library, "People", ClassTypeFile);
    int32_t orders = Create(library, "Orders", ClassTypeFile);
    RegisterFileClass(library, people);
    RegisterFileClass(library, orders);
    OpenDataFile* a = OpenData("a", "A.DF1");
    OpenDataFile* b = OpenData("b", "B.DF1");
    OpenDataFile* c = OpenData("c", "C.DF1");
    EXPECT_EQ(GetCurrentDataFile(), c);
    EXPECT_EQ(DefaultOf(library, people), c); // followed the current data file
    // The first other open data file takes over; the classes that name the
    // remaining one are rebound too.
    OpenDataFile* successor = nullptr;
    // Takes the first link in the list that is not c, instead of assuming an order for a and b.
    // The remaining checks work whichever of the two it turns out to be.
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        if (each != c) {
            successor = each;
            break;
        }
    ASSERT_TRUE(successor == a || successor == b);
    OpenDataFile* remaining = successor == a ? b : a;
    ItemAddress address;
    address.m_library = library;
    // Orders is tied to the file that is neither closed nor next in line. Without this both
    // classes would name c, and the test could not tell rebinding every class from rebinding those
    // of the closed file.
    ASSERT_TRUE(SetFileClassDataFile(address, orders, remaining, 0));

    CloseDataFile(nullptr, c);
    EXPECT_EQ(GetCurrentDataFile(), successor);
    EXPECT_EQ(DefaultOf(library, people), successor);
    EXPECT_EQ(DefaultOf(library, orders), successor); // rebound although it named another file
    EXPECT_TRUE(DataFileState().DataFileOpened());

    // Closing a file that is not the current one leaves the current file and the flag alone. The
    // flag falls only with the last file, closed next.
    CloseDataFile(nullptr, remaining);
    EXPECT_EQ(GetCurrentDataFile(), successor);
    EXPECT_TRUE(DataFileState().DataFileOpened());
    CloseDataFile(nullptr, successor);
    EXPECT_EQ(GetCurrentDataFile(), nullptr);
    EXPECT_FALSE(DataFileState().DataFileOpened());
}

TEST_F(OpenDataFilesTest, MakeCurrentRebindsOnlyTheClassesOfTheOldFileUnlessAskedForAll) {
    Library* library = OpenLib("REBIND.LBS");
    int32_t people = Create(library, "People", ClassTypeFile);
    int32_t orders = Create(library, "Orders", ClassTypeFile);
    RegisterFileClass(library, people);
    RegisterFileClass(library, orders);
    OpenDataFile* a = OpenData("a", "A.DF1");
    OpenDataFile* b = OpenData("b", "B.DF1");
    ItemAddress address;
    address.m_library = library;
    // Opening B left People on b, the current file. With Orders moved to a the two classes differ,
    // so the switch to a has to move People and finds Orders already there. Both then name the old
    // file when b is made current, and both must follow.
    ASSERT_TRUE(SetFileClassDataFile(address, orders, a, 0));
    OpenDataFiles::MakeCurrent(nullptr, a, false);
    EXPECT_EQ(DefaultOf(library, people), a);
    EXPECT_EQ(DefaultOf(library, orders), a);
    OpenDataFiles::MakeCurrent(nullptr, b, false);
    EXPECT_EQ(DefaultOf(library, people), b);
    EXPECT_EQ(DefaultOf(library, orders), b);
}

TEST(DefaultDataFilePath, CutsTheExtensionOfTheLastPartOnly) {
    // The extension starts at the first full stop of the last part, so "LIB.X.LBR" loses ".X.LBR"
    // and becomes "LIB.JD1". A name without one simply gets ".JD1" added. The backslash counts as
    // a separator too, or the full stop in "app.v2" would be taken for the start of an extension.
    const struct {
        const char* library;
        const char* expected;
    } cases[] = {
        {"/p/q/LIB.LBR", "/p/q/LIB.JD1"},
        {"/p/a.b/LIB.LBR", "/p/a.b/LIB.JD1"}, // the folder's full stop stays
        {"/p/a.b/LIB", "/p/a.b/LIB.JD1"},
        {"LIB.X.LBR", "LIB.JD1"},
        {"C:\\app.v2\\LIB.LBR", "C:\\app.v2\\LIB.JD1"},
    };
    for (const auto& test : cases) {
        String255 out;
        DefaultDataFilePath(String255(test.library), out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Text()), out.Length()), test.expected)
            << test.library;
    }
}

TEST_F(OpenDataFilesTest, TheDefaultDataFileOfALibraryIsOpenedFromItsSetting) {
    EXPECT_EQ(OpenDefaultDataFile(nullptr, nullptr), 1); // no library open
    Library* library = OpenLib("DEFAULTS.LBS");
    // No setting: the library's own name with ".JD1"; it is created here
    // first so that it can open.
    String255 folder = Folder();
    ASSERT_EQ(CreateDataFile(String255("DEFAULTS.JD1"), &folder, 0, false, false, nullptr), 0);
    // With no setting the path follows the library's: DEFAULTS.LBS leads to DEFAULTS.JD1 in the
    // same folder. The file also becomes the current one, and its alias is the name without the
    // extension.
    EXPECT_EQ(OpenDefaultDataFile(nullptr, library), 0);
    ASSERT_NE(GetCurrentDataFile(), nullptr);
    EXPECT_EQ(Alias(GetCurrentDataFile()), "DEFAULTS");
}

TEST_F(OpenDataFilesTest, AccessLevelsDecideDesignPermission) {
    Library* library = OpenLib("ACCESS.LBS");
    ASSERT_EQ(LibraryState().Current(), library);
    EXPECT_TRUE(LibraryState().DesignAllowed());
    // Clearing sets the level to -1, which stands for no level and bars design; it differs from
    // level 0, which allows it below.
    ClearLibraryAccessLevel(nullptr, library);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    EXPECT_EQ(library->m_accessLevel, -1);
    // The word has to be set before the level is chosen, because SetLibraryAccessLevel takes the
    // permission from it. The sense is inverted: 1 forbids design and 0 allows it.
    library->SetSettingsWord(2, 1); // level 2 may not design
    SetLibraryAccessLevel(nullptr, library, 2);
    EXPECT_EQ(library->m_accessLevel, 2);
    EXPECT_EQ(library->m_designPermission, 1);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    SetLibraryAccessLevel(nullptr, library, 0);
    EXPECT_EQ(library->m_designPermission, 0);
    EXPECT_TRUE(LibraryState().DesignAllowed());
    bool taken = false;
    // Ending design bars it even though the library's level has just allowed it, so DesignAllowed
    // depends on more than m_designPermission.
    HandleApplicationMessage(MessageEndDesign, taken);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    EXPECT_EQ(DataFileState().MenuState(), 1);
}

TEST_F(OpenDataFilesTest, PendingRequestsOpenOneAtATimeAndMessage32ClosesEveryLibrary) {
    // Two files handed over before the start-up libraries were taken up.
    String255 folder = Folder();
    // The libraries are created and closed again, so that the files exist on disk but are not open
    // when the requests come in.
    for (const char* name : {"FIRST.LBS", "SECOND.LBS"}) {
        Library* made = nullptr;
        ASSERT_EQ(::OpenLibrary(nullptr, made, String255(name), &folder, true, false, false, nullptr, nullptr,
                                false, false),
                  0);
        CloseLibrary(nullptr, made, true);
    }
    // With this flag false, requests are queued instead of being opened at once, which is why two
    // are waiting below.
    LibraryState().SetPendingTakenUp(false);
    LibraryState().Pending().clear();
    // The fifth argument is 1 for FIRST and 0 for SECOND; FIRST is then expected to have
    // m_stayOpen set.
    ASSERT_EQ(RequestOpenLibrary(nullptr, String255(Path("FIRST.LBS").c_str()), 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(RequestOpenLibrary(nullptr, String255(Path("SECOND.LBS").c_str()), 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(LibraryState().Pending().size(), 2u);
    // One request is taken per call, so the queue goes from 2 to 1 to 0. Start-up counts as done
    // only on the third call, which finds the queue empty.
    OpenStartupLibraries(nullptr);
    EXPECT_EQ(LibraryState().Pending().size(), 1u);
    Library* first = OpenLibraries::Find(String255("FIRST"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_stayOpen);
    EXPECT_FALSE(DataFileState().StartupDone()); // the command line comes after the requests
    OpenStartupLibraries(nullptr);
    EXPECT_TRUE(LibraryState().Pending().empty());
    EXPECT_NE(OpenLibraries::Find(String255("SECOND")), nullptr);
    OpenStartupLibraries(nullptr); // no request, no command line
    EXPECT_TRUE(DataFileState().StartupDone());

    bool taken = false;
    HandleApplicationMessage(MessageCloseEverything, taken);
    Library* none = nullptr;
    // Starting from null, Next gives the first open library, so false means that none is left.
    EXPECT_FALSE(OpenLibraries::Next(none)); // those marked to stay open too
    LibraryState().SetPendingTakenUp(false);
}

TEST_F(OpenDataFilesTest, CyclingBringsTheNextDesignWindowOfAnotherKindToTheFront) {
    // Windows front to back: a method editor (kind 2), another method
    // editor, a format editor (kind 3), a plain window (kind 9).
    static std::vector<int> order;
    // Static locals can be used in the lambdas below without being captured. They keep their
    // contents if the test is repeated in one process, so both lists are set afresh.
    static std::vector<std::string> done;
    static const int kinds[] = {2, 2, 3, 9};
    order = {0, 1, 2, 3};
    done.clear();
    DataFileStateRecord::Services& services = DataFileState().services;
    // A window is represented by the address of an element of order, and its value is the window's
    // number. The vector must therefore not change size while the services are in use.
    services.frontWindow = [] { return static_cast<void*>(&order[0]); };
    services.windowKind = [](void* window) { return kinds[*static_cast<int*>(window)]; };
    services.isDesignWindow = [](void* window) { return kinds[*static_cast<int*>(window)] != 9; };
    // Going forward from window 0 gives 1, 2, 3 and then false. Going backwards wraps at once from
    // 0 to 3, then gives 2 and 1, and ends with false on reaching 0 again. On false, window is
    // left unchanged.
    services.nextWindow = [](void*& window, bool backwards) {
        int at = *static_cast<int*>(window) + (backwards ? -1 : 1);
        if (at < 0)
            at = 3;
        if (at > 3 || at == 0)
            return false;
        window = &order[at];
        return true;
    };
    services.bringToFront = [](void* window) {
        done.push_back("front " + std::to_string(*static_cast<int*>(window)));
    };
    services.sendToBack = [](void* window) {
        done.push_back("back " + std::to_string(*static_cast<int*>(window)));
    };
    // Window 1 has the same kind as window 0 and is skipped; window 2 is the first of another kind
    // and comes to the front, after which the old front window goes to the back.
    CycleDesignWindows(false);
    EXPECT_EQ(done, (std::vector<std::string>{"front 2", "back 0"}));
    done.clear();
    // The stubs only record the calls and never reorder the windows, so this starts from window 0
    // again. Backwards it meets 3, then 2, and here nothing is sent to the back.
    CycleDesignWindows(true); // the plain window at the back is passed over
    EXPECT_EQ(done, (std::vector<std::string>{"front 2"}));
    // Puts default services back, so that later tests do not run on these stubs.
    DataFileState().services = DataFileStateRecord::Services();
}

} // namespace
