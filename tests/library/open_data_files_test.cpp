// The application's data files: aliases, the current data file and the
// rebinding of file classes, the default data file of the libraries, and
// the library state's command actions.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/open_data_file.h"
#include "data/files/shared_error_text.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "shell/app/application_record.h"
#include "tests/library/library_fixture.h"

namespace {

class OpenDataFilesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        DataFileState().SetDataFileOpened(false);
        DataFileState().SetStartupDone(false);
    }
    void TearDown() override {
        CloseDataFile(nullptr, nullptr);
        CloseLibrary(nullptr, nullptr, true);
        DataFileState().SetDataFileOpened(false);
        LibraryTest::TearDown();
    }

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
        return std::string(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    }
    static OpenDataFile* DefaultOf(Library* library, int32_t item) {
        ItemAddress address;
        address.m_library = library;
        OpenDataFile* link = nullptr;
        uint8_t flag = 0;
        GetFileClassDataFile(address, item, link, flag);
        return link;
    }
};

TEST_F(OpenDataFilesTest, AliasesComeFromTheFileNameAndAreMadeUnique) {
    EXPECT_EQ(Alias(OpenData("a", "x.df1")), "X");
    EXPECT_EQ(Alias(OpenData("b", "x.df1")), "X1");
    EXPECT_EQ(Alias(OpenData("c", "x.df1")), "X2");
    EXPECT_EQ(Alias(OpenData("d", "D9.DF1")), "D9");
    EXPECT_EQ(Alias(OpenData("e", "D9.DF1")), "D10");
    // An alias given is kept; one in use is refused before anything opens.
    EXPECT_EQ(Alias(OpenData("f", "Y.DF1", "Sales")), "Sales");
    String255 where = SubFolder("g");
    String255 taken("SALES");
    OpenDataFile* link = nullptr;
    EXPECT_EQ(OpenDataFileCommand(nullptr, link, String255("Z.DF1"), &where, true, false, &taken),
              DataFileAliasInUse);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(OpenDataFiles::FindByName(nullptr, String255("x1")),
              OpenDataFiles::FindByName(nullptr, String255("X1")));
    EXPECT_NE(OpenDataFiles::FindByName(nullptr, String255("x1")), nullptr);
    EXPECT_EQ(OpenDataFiles::FindByName(nullptr, String255("X12")), nullptr);
    int count = 0;
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        ++count;
    EXPECT_EQ(count, 6);
}

TEST_F(OpenDataFilesTest, TheSameFileOpenedAgainReplacesItsLink) {
    OpenDataFile* first = OpenData("a", "SAME.DF1");
    OpenDataFile* second = OpenData("a", "SAME.DF1", nullptr, false);
    EXPECT_NE(second, nullptr);
    int count = 0;
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Alias(second), "SAME"); // the old link was closed before the name was made
    (void)first;
}

TEST_F(OpenDataFilesTest, AFileThatCannotOpenGivesItsMessageWithTheName) {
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
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 80, SEEK_SET);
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
    EXPECT_EQ(SharedFileErrorNumber(), DataFileRefused);
}

TEST_F(OpenDataFilesTest, OnlyTheFirstDataFileBecomesTheLibrariesDefault) {
    Library* one = OpenLib("ONE.LBS");
    Library* two = OpenLib("TWO.LBS");
    OpenData("a", "first.df1");
    EXPECT_TRUE(DataFileState().DataFileOpened());
    std::string expected = m_folder + "/a/FIRST.DF1";
    for (char& c : expected)
        c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
    EXPECT_EQ(Setting1(one), expected);
    EXPECT_EQ(Setting1(two), expected);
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
    for (OpenDataFile* each = nullptr; OpenDataFiles::Next(nullptr, each);)
        if (each != c) {
            successor = each;
            break;
        }
    ASSERT_TRUE(successor == a || successor == b);
    OpenDataFile* remaining = successor == a ? b : a;
    ItemAddress address;
    address.m_library = library;
    ASSERT_TRUE(SetFileClassDataFile(address, orders, remaining, 0));

    CloseDataFile(nullptr, c);
    EXPECT_EQ(GetCurrentDataFile(), successor);
    EXPECT_EQ(DefaultOf(library, people), successor);
    EXPECT_EQ(DefaultOf(library, orders), successor); // rebound although it named another file
    EXPECT_TRUE(DataFileState().DataFileOpened());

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
    ASSERT_TRUE(SetFileClassDataFile(address, orders, a, 0));
    OpenDataFiles::MakeCurrent(nullptr, a, false);
    EXPECT_EQ(DefaultOf(library, people), a);
    EXPECT_EQ(DefaultOf(library, orders), a);
    OpenDataFiles::MakeCurrent(nullptr, b, false);
    EXPECT_EQ(DefaultOf(library, people), b);
    EXPECT_EQ(DefaultOf(library, orders), b);
}

TEST(DefaultDataFilePath, CutsTheExtensionOfTheLastPartOnly) {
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
    EXPECT_EQ(OpenDefaultDataFile(nullptr, library), 0);
    ASSERT_NE(GetCurrentDataFile(), nullptr);
    EXPECT_EQ(Alias(GetCurrentDataFile()), "DEFAULTS");
}

TEST_F(OpenDataFilesTest, AccessLevelsDecideDesignPermission) {
    Library* library = OpenLib("ACCESS.LBS");
    ASSERT_EQ(LibraryState().Current(), library);
    EXPECT_TRUE(LibraryState().DesignAllowed());
    ClearLibraryAccessLevel(nullptr, library);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    EXPECT_EQ(library->m_accessLevel, -1);
    library->SetSettingsWord(2, 1); // level 2 may not design
    SetLibraryAccessLevel(nullptr, library, 2);
    EXPECT_EQ(library->m_accessLevel, 2);
    EXPECT_EQ(library->m_designPermission, 1);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    SetLibraryAccessLevel(nullptr, library, 0);
    EXPECT_EQ(library->m_designPermission, 0);
    EXPECT_TRUE(LibraryState().DesignAllowed());
    bool taken = false;
    HandleApplicationMessage(MessageEndDesign, taken);
    EXPECT_FALSE(LibraryState().DesignAllowed());
    EXPECT_EQ(DataFileState().MenuState(), 1);
}

TEST_F(OpenDataFilesTest, PendingRequestsOpenOneAtATimeAndMessage32ClosesEveryLibrary) {
    // Two files handed over before the start-up libraries were taken up.
    String255 folder = Folder();
    for (const char* name : {"FIRST.LBS", "SECOND.LBS"}) {
        Library* made = nullptr;
        ASSERT_EQ(::OpenLibrary(nullptr, made, String255(name), &folder, true, false, false, nullptr, nullptr,
                                false, false),
                  0);
        CloseLibrary(nullptr, made, true);
    }
    LibraryState().SetPendingTakenUp(false);
    LibraryState().Pending().clear();
    ASSERT_EQ(RequestOpenLibrary(nullptr, String255(Path("FIRST.LBS").c_str()), 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(RequestOpenLibrary(nullptr, String255(Path("SECOND.LBS").c_str()), 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(LibraryState().Pending().size(), 2u);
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
    EXPECT_FALSE(OpenLibraries::Next(none)); // those marked to stay open too
    LibraryState().SetPendingTakenUp(false);
}

TEST_F(OpenDataFilesTest, CyclingBringsTheNextDesignWindowOfAnotherKindToTheFront) {
    // Windows front to back: a method editor (kind 2), another method
    // editor, a format editor (kind 3), a plain window (kind 9).
    static std::vector<int> order;
    static std::vector<std::string> done;
    static const int kinds[] = {2, 2, 3, 9};
    order = {0, 1, 2, 3};
    done.clear();
    DataFileStateRecord::Services& services = DataFileState().services;
    services.frontWindow = [] { return static_cast<void*>(&order[0]); };
    services.windowKind = [](void* window) { return kinds[*static_cast<int*>(window)]; };
    services.isDesignWindow = [](void* window) { return kinds[*static_cast<int*>(window)] != 9; };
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
    CycleDesignWindows(false);
    EXPECT_EQ(done, (std::vector<std::string>{"front 2", "back 0"}));
    done.clear();
    CycleDesignWindows(true); // the plain window at the back is passed over
    EXPECT_EQ(done, (std::vector<std::string>{"front 2"}));
    DataFileState().services = DataFileStateRecord::Services();
}

} // namespace
