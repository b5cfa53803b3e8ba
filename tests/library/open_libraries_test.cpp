// The open libraries: opening library files into the list, their names,
// access levels, the current library, closing, and the cached settings.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/lists/list_handle.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/class_access.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "shell/app/startup_services.h"
#include "tests/library/library_fixture.h"

namespace {

// Arguments of one open, with defaults that fit a plain new library. Null for libraryName or
// accessName means that no name is given at all, which is not the same as an empty string: the
// access-level cases try both.
struct Options {
    const char* folder = "";
    bool create = true;
    bool closeOthers = false;
    bool stayOpen = false;
    const char* libraryName = nullptr;
    const char* accessName = nullptr;
    bool accessRequired = false;
    bool refuseIfOpen = false;
};

// Both Open overloads go through the real OpenLibrary, so each test works on the process-wide list
// that LibraryState() reports. TearDown has to empty that list, or one test's libraries would
// change the names and the current library of the next.
class OpenLibrariesTest : public LibraryTest {
protected:
    // The last argument true also closes the stay-open libraries, which a closing with false would
    // leave in the list. This comes before the base class's own clean-up.
    void TearDown() override {
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // The folder's sub-folder of the name, made on first use.
    String255 SubFolder(const char* name) {
        // The result of mkdir is not looked at: it fails when the folder is already there from an
        // earlier call, and the path is the same either way.
        std::string path = m_folder + "/" + name;
        ::mkdir(path.c_str(), 0700);
        return String255((path + "/").c_str());
    }

    // Returns the error code and leaves the checking to the caller, for opens that are expected to
    // fail. The other overload is for opens that must succeed.
    int16_t Open(const char* file, Library*& out, const Options& options) {
        String255 folder = options.folder[0] != 0 ? SubFolder(options.folder) : Folder();
        // The texts are locals so that the pointers passed below stay valid for the whole call.
        // The pointers themselves are null when the option is null, so the empty text made here is
        // then never handed over.
        String255 libraryName(options.libraryName != nullptr ? options.libraryName : "");
        String255 accessName(options.accessName != nullptr ? options.accessName : "");
        return ::OpenLibrary(nullptr, out, String255(file), &folder, options.create, options.closeOthers,
                             options.stayOpen, options.libraryName != nullptr ? &libraryName : nullptr,
                             options.accessName != nullptr ? &accessName : nullptr, options.accessRequired,
                             options.refuseIfOpen);
    }
    // A failed open is recorded with EXPECT, which does not end the test, so the result can still
    // be null. Callers that go on to use the library check it with ASSERT_NE first.
    Library* Open(const char* file, const Options& options = Options()) {
        Library* library = nullptr;
        EXPECT_EQ(Open(file, library, options), 0) << file;
        return library;
    }
    // Null gives an empty text, so a failed open shows up as a wrong name and not as a crash.
    static std::string NameOf(Library* library) { return library == nullptr ? "" : Text(library->Name()); }
};

// Each file goes into a folder of its own. In one folder the second ACCOUNTS.LBS would be the same
// file again, and reopening closes the first instance instead of making a second name.
TEST_F(OpenLibrariesTest, NamesComeFromTheFileAndAreMadeUnique) {
    Options a, b, c;
    a.folder = "a";
    b.folder = "b";
    c.folder = "c";
    EXPECT_EQ(NameOf(Open("ACCOUNTS.LBS", a)), "ACCOUNTS");
    EXPECT_EQ(NameOf(Open("ACCOUNTS.LBS", b)), "ACCOUNTS1");
    EXPECT_EQ(NameOf(Open("ACCOUNTS.LBS", c)), "ACCOUNTS2");
    Options d, e;
    d.folder = "d";
    e.folder = "e";
    EXPECT_EQ(NameOf(Open("LIB9", d)), "LIB9");
    // A number at the end of the name is counted up, not extended: LIB9 is taken, so the next is
    // LIB10 and not LIB91.
    EXPECT_EQ(NameOf(Open("LIB9", e)), "LIB10");

    struct Case {
        const char* file;
        const char* name;
    };
    // The expected names depend on the five libraries opened above. ACCOUNTS, ACCOUNTS1 and
    // ACCOUNTS2 are taken, which leaves ACCOUNTS3; LIB9 and LIB10 are taken, which leaves LIB11.
    // An ending is cut off only when three characters follow the full stop, so SHORT.LB keeps its
    // two.
    const Case cases[] = {
        {"PLAIN.ZV7", "PLAIN"},   {".LBS", ".LBS"}, // the only full stop is the first character
        {"A.B.LBS", "A.B.LBS"},                     // the first full stop is not followed by three
        {"SHORT.LB", "SHORT.LB"}, {"ACCOUNTS.LBS", "ACCOUNTS3"},
        {"LIB9.LBS", "LIB11"},    {"", ""}, // no open library has an empty name
    };
    for (const Case& test : cases) {
        String255 name;
        MakeUniqueLibraryName(String255(test.file), name);
        EXPECT_EQ(Text(name), test.name) << test.file;
    }
}

TEST_F(OpenLibrariesTest, ReopeningAFileClosesItsFirstInstanceUnlessRefused) {
    Library* first = Open("ORDERS.LBS");
    ASSERT_NE(first, nullptr);
    Options reopen;
    reopen.create = false;
    reopen.refuseIfOpen = true;
    // Starts as a valid pointer, so the null check below proves that a refused open clears the
    // output and does not just leave it alone.
    Library* refused = first;
    EXPECT_EQ(Open("ORDERS.LBS", refused, reopen), LibraryNameTaken);
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(OpenLibraries::Contains(first));

    reopen.refuseIfOpen = false;
    Library* second = Open("ORDERS.LBS", reopen);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(NameOf(second), "ORDERS"); // the first instance went first
    // The walk starts from null, and Next moves the pointer on until it returns false. A count of
    // 1 shows that the first instance has left the list.
    Library* walk = nullptr;
    int count = 0;
    while (OpenLibraries::Next(walk))
        ++count;
    EXPECT_EQ(count, 1);

    // A given name that another open library has is refused.
    Options named;
    // Another folder and another file name, so the given name alone can cause the refusal.
    // "orders" against the open ORDERS also shows that library names are compared without regard
    // to case.
    named.folder = "x";
    named.libraryName = "orders";
    Library* out = nullptr;
    EXPECT_EQ(Open("OTHER.LBS", out, named), LibraryNameTaken);
    EXPECT_EQ(out, nullptr);
    named.libraryName = "Sales";
    EXPECT_EQ(NameOf(Open("OTHER.LBS", named)), "Sales");
}

TEST_F(OpenLibrariesTest, AccessLevelsFollowTheAccessNames) {
    Library* plain = Open("PLAIN.LBS");
    // A value that no library here has, so the 0 below must have been written by the call.
    int16_t word = 99;
    EXPECT_EQ(OpenLibraries::GetAccessLevel(plain, &word), 0);
    EXPECT_EQ(word, 0);

    // Access names set, then the library opened again.
    plain->SetAccessName(0, String255("Owner"));
    // The index of an access name is the level it grants, and the settings word is kept per level:
    // Clerk at index 2 opens with level 2 and word 6, Owner at index 0 with level 0 and word 0.
    plain->SetAccessName(2, String255("Clerk"));
    plain->SetSettingsWord(2, 0x0006);
    // The level is settled when a library is opened, so the new names can be tried only after a
    // close and a fresh open from the file.
    CloseLibrary(nullptr, plain, false);
    struct Case {
        const char* accessName; // null: none given
        bool required;
        int16_t result;
        int16_t level;
        int16_t word;
    };
    // A name that does not match still opens the library, with level and word -1. Only when an
    // access name is required does the open itself fail.
    const Case cases[] = {
        {nullptr, false, 0, -1, -1}, // access name 0 set: no access
        {"Clerk", false, 0, 2, 6},
        {"clerk", false, 0, -1, -1}, // access names keep their case
        {"Owner", false, 0, 0, 0},
        {"", false, 0, -1, -1},
        {"Nobody", true, LibraryAccessNameRequired, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accessName != nullptr ? c.accessName : "(none)");
        Options options;
        options.create = false;
        options.accessName = c.accessName;
        options.accessRequired = c.required;
        Library* library = nullptr;
        ASSERT_EQ(Open("PLAIN.LBS", library, options), c.result);
        if (c.result != 0) {
            EXPECT_EQ(library, nullptr);
            // Nothing was opened, so there is no level to read and nothing to close.
            continue;
        }
        EXPECT_EQ(OpenLibraries::GetAccessLevel(library, &word), c.level);
        EXPECT_EQ(word, c.word);
        CloseLibrary(nullptr, library, false);
    }
    // Not open: level -1, word 0.
    EXPECT_EQ(OpenLibraries::GetAccessLevel(plain, &word), -1);
    EXPECT_EQ(word, 0);
}

TEST_F(OpenLibrariesTest, CurrentLibraryAndClosingAll) {
    Options keep;
    keep.stayOpen = true;
    OpenLibraryState& state = LibraryState();
    // Opened first on purpose: a stay-open library becomes current only while there is no other
    // candidate.
    Library* tools = Open("TOOLS.LBS", keep);
    // A stay-open library alone is current, but no library counts as
    // opened yet.
    EXPECT_EQ(state.Current(), tools);
    EXPECT_FALSE(state.LibraryOpened());
    EXPECT_FALSE(state.DesignAllowed());
    // The first other library takes over; the next one does not.
    Library* first = Open("FIRST.LBS");
    EXPECT_EQ(state.Current(), first);
    EXPECT_TRUE(state.LibraryOpened());
    Library* second = Open("SECOND.LBS");
    EXPECT_EQ(state.Current(), first);
    // Closing a library that is not the current one leaves the current one as it was, and so does
    // opening the stay-open library again below.
    CloseLibrary(nullptr, tools, false);
    EXPECT_EQ(state.Current(), first);
    EXPECT_TRUE(state.DesignAllowed());
    tools = Open("TOOLS.LBS", keep);
    EXPECT_EQ(state.Current(), first);

    // Closing the current library: the first other that does not stay open.
    CloseLibrary(nullptr, first, false);
    // Both second and tools are still open here; tools is passed over because it stays open.
    EXPECT_EQ(state.Current(), second);
    EXPECT_EQ(OpenLibraries::Find(String255("second")), second);
    // Find ignores case but wants the whole name: the first five letters of SECOND do not match.
    EXPECT_EQ(OpenLibraries::Find(String255("SECON")), nullptr);

    // Closing all keeps the stay-open library, which becomes current.
    CloseLibrary(nullptr, nullptr, false);
    EXPECT_TRUE(OpenLibraries::Contains(tools));
    EXPECT_FALSE(OpenLibraries::Contains(second));
    EXPECT_EQ(state.Current(), tools);
    EXPECT_FALSE(state.LibraryOpened());
    CloseLibrary(nullptr, nullptr, true);
    // With true the stay-open library goes too, so the list is empty and there is no current
    // library.
    EXPECT_EQ(state.First(), nullptr);
    EXPECT_EQ(state.Current(), nullptr);
}

TEST_F(OpenLibrariesTest, CachedSettingsAreWrittenBackAndReadAgain) {
    Library* library = Open("CACHE.LBS");
    ASSERT_NE(library, nullptr);
    // A new library: 17 and 31 on, every inverted setting 0 (byte 1).
    EXPECT_EQ(*OpenLibraries::CachedSetting17(library), 1);
    EXPECT_EQ(*OpenLibraries::CachedSetting31(library), 1);
    EXPECT_EQ(*OpenLibraries::CachedSetting2(library), 1);
    EXPECT_EQ(*OpenLibraries::CachedSetting6(library), 1);
    EXPECT_FALSE(LibraryFileNamesIgnoreCase(library));

    *OpenLibraries::CachedSetting6(library) = 0; // file-class names ignore case
    *OpenLibraries::CachedSetting5(library) = 1; // variable names keep case
    *OpenLibraries::CachedSetting12(library) = 17;
    *OpenLibraries::CachedSetting32(library) = -3;
    *OpenLibraries::CachedSetting8(library) = 1;
    SetLibraryYearBase(library, 1950);
    // Setting 6 is inverted: byte 0 means that case is ignored, byte 1 that it counts. Setting 5
    // was set to 1, so variable names keep their case.
    EXPECT_TRUE(LibraryFileNamesIgnoreCase(library));
    EXPECT_FALSE(LibraryVariableNamesIgnoreCase(library));
    // The bytes were changed only in the cache. Closing is what writes them to the file, and the
    // open further down reads them back.
    CloseLibrary(nullptr, library, false);

    // Not open: the shared zero, and the case-blind rule.
    EXPECT_EQ(*OpenLibraries::CachedSetting12(library), 0);
    EXPECT_EQ(CachedSettingByte(library, 6), 0);
    EXPECT_TRUE(LibraryFileNamesIgnoreCase(library));
    // The call must return false for a library that is not open. The same two variables are filled
    // by the successful call at the end.
    int16_t twenty = 5, twentyOne = 5;
    EXPECT_FALSE(OpenLibraries::CachedSettings20And21(library, twenty, twentyOne));

    Options reopen;
    reopen.create = false;
    library = Open("CACHE.LBS", reopen);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(*OpenLibraries::CachedSetting6(library), 0);
    EXPECT_EQ(*OpenLibraries::CachedSetting5(library), 1);
    EXPECT_EQ(*OpenLibraries::CachedSetting12(library), 17);
    EXPECT_EQ(*OpenLibraries::CachedSetting32(library), -3);
    EXPECT_EQ(*OpenLibraries::CachedSetting8(library), 1);
    EXPECT_EQ(LibraryYearBase(library), 1950);
    FullValueCell stored;
    library->GetSetting(6, stored);
    // The file holds the opposite of the cached byte: the cache has 0 for setting 6 and the stored
    // value is 1. Code that reads the setting directly must turn it round itself.
    EXPECT_EQ(stored.GetInteger(), 1); // kept inverted
    EXPECT_TRUE(OpenLibraries::CachedSettings20And21(library, twenty, twentyOne));
    EXPECT_EQ(twenty, 0);
}

TEST_F(OpenLibrariesTest, SettingTwoOfAQueryDocumentAndClosingByFileName) {
    Library* library = Open("QUERY.LBS");
    ASSERT_NE(library, nullptr);
    int document = 0;
    // Only an address that is not in the open list, to play the part of a query document. There is
    // no library object behind it.
    Library* query = reinterpret_cast<Library*>(&document);
    EXPECT_EQ(*OpenLibraries::CachedSetting2(query), 0);
    // The SQL query tool tells which documents have both options set.
    LibraryState().isQueryDocumentWithOptions = [](Library* candidate) {
        return !OpenLibraries::Contains(candidate);
    };
    EXPECT_EQ(*OpenLibraries::CachedSetting2(query), 1);
    EXPECT_EQ(CachedSettingByte(query, 2), 1);
    EXPECT_FALSE(LibraryRequiresFileClassPrefix(query));
    // The hook bears on setting 2 alone; setting 3 of the same pointer still reads as the shared
    // zero.
    EXPECT_EQ(*OpenLibraries::CachedSetting3(query), 0);
    // The hook lives in the shared state and TearDown does not reset it, so it would otherwise
    // answer for later tests as well.
    LibraryState().isQueryDocumentWithOptions = nullptr;

    // The shell closes a library by its file name, whatever its case.
    std::string path = m_folder + "/query.lbs";
    // A path that belongs to no open library gives false and closes nothing, so QUERY.LBS is still
    // there for the next call.
    EXPECT_FALSE(CloseLibraryNamed((m_folder + "/OTHER.LBS").c_str()));
    EXPECT_TRUE(CloseLibraryNamed(path.c_str()));
    EXPECT_FALSE(OpenLibraries::Contains(library));
}

TEST_F(OpenLibrariesTest, ClosingEmptiesTheListVariablesWithColumnsOfTheLibrary) {
    Library* library = Open("LISTS.LBS");
    ASSERT_NE(library, nullptr);
    Library* other = Open("OTHER.LBS");
    ASSERT_NE(other, nullptr);
    // #L1 has a column from a file class of the library, #L2 one from a
    // file class of the other library.
    for (int16_t field : {231, 232}) {
        VariableReference variable;
        variable.Init();
        variable.m_library = library;
        variable.m_group = 100;
        variable.m_field = field;
        ListHandle list(&variable);
        ASSERT_TRUE(list.IsValid()) << field;
        ASSERT_EQ(list.ResetList(1), 0);
        VariableReference source;
        source.Init();
        // The one difference between the two lists: 231 draws its column from the library about to
        // be closed, 232 from the one that stays open.
        source.m_library = field == 231 ? library : other;
        source.m_group = 5;
        source.m_field = 1;
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 10;
        ASSERT_EQ(list.DefineColumn(1, type), 1);
        list.SetColumnSource(1, &source);
        // One line in each list, so that an emptied list can be told from an untouched one after
        // the close.
        ASSERT_EQ(list.InsertLine(0, nullptr, 0), 1);
        VariableReference back;
        back.Init();
        list.GetColumnSource(1, back);
        back.Clear();
        variable.Clear();
    }
    CloseLibrary(nullptr, library, false);
    for (int16_t field : {231, 232}) {
        VariableReference variable;
        variable.Init();
        // Found again by group and field alone. The library set when the lists were made is closed
        // by now and must not be used.
        variable.m_group = 100;
        variable.m_field = field;
        ListHandle list(&variable);
        ASSERT_TRUE(list.IsValid());
        EXPECT_EQ(list.LineCount(), field == 231 ? 0 : 1) << field;
        list.ResetList(1);
        variable.Clear();
    }
}

TEST_F(OpenLibrariesTest, AFailedOpenChangesNothing) {
    Library* open = Open("KEEP.LBS");
    Options missing;
    missing.create = false;
    // Set to the open library beforehand, to show that a failed open puts null in the output.
    Library* out = open;
    EXPECT_NE(Open("MISSING.LBS", out, missing), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LibraryState().Current(), open);
    EXPECT_EQ(LibraryState().First(), open);
    // KEEP.LBS is still first and has no successor, so no half-opened entry was left behind in the
    // list.
    EXPECT_EQ(open->m_nextOpen, nullptr);
}

TEST_F(OpenLibrariesTest, RequestsWaitUntilTheStartupLibrariesAreTakenUp) {
    // Opened and closed once only to put the file on disk, since the requests below are for an
    // existing file.
    Open("WAIT.LBS");
    CloseLibrary(nullptr, nullptr, true);
    OpenLibraryState& state = LibraryState();
    state.Pending().clear();
    state.SetPendingTakenUp(false);
    String255 path((m_folder + "/WAIT.LBS").c_str());
    // The result is 0 although nothing is opened yet: the request is only queued, as the list that
    // is still empty shows.
    EXPECT_EQ(RequestOpenLibrary(nullptr, path, 0, 0, 0, 1, 1), 0);
    ASSERT_EQ(state.Pending().size(), 1u);
    EXPECT_EQ(state.Pending()[0].fileName, m_folder + "/WAIT.LBS");
    EXPECT_EQ(state.First(), nullptr);
    state.Pending().clear();
    // From here a request opens its library at once and hands it back through the last argument.
    // The flag is put back to false at the end because it is shared state.
    state.SetPendingTakenUp(true);
    Library* opened = nullptr;
    EXPECT_EQ(RequestOpenLibrary(nullptr, path, 0, 0, 0, 0, 0, &opened), 0);
    EXPECT_TRUE(OpenLibraries::Contains(opened));
    EXPECT_EQ(state.m_lastRequested, opened);
    state.SetPendingTakenUp(false);
}

TEST_F(OpenLibrariesTest, TheMemoryListingNamesTheBuffersOfOpenLibraries) {
    Library* library = Open("MEMORY.LBS");
    ASSERT_NE(library, nullptr);
    // Two file classes kept in memory: one of sixty fields, one without.
    int32_t large = Create(library, "Large", ClassTypeFile);
    int32_t small = Create(library, "Small", ClassTypeFile);
    for (int32_t item : {large, small}) {
        DefinitionReader reader;
        reader.Open(library, item, nullptr);
        int16_t fields = item == large ? 60 : 0;
        for (int16_t k = 1; k <= fields; ++k) {
            reader.SelectField(k);
            reader.SetFieldName(String255(("Field" + std::to_string(k)).c_str()), false);
            DefinitionFieldType type;
            type.valueType = TypeCharacter;
            type.length = 20;
            reader.SetFieldType(type);
        }
        reader.SetClassMode(2);
        // The definition is saved before the class is registered and before its record buffer is
        // asked for below.
        ASSERT_EQ(reader.Save(true), 0);
        RegisterFileClass(library, item);
    }
    ItemAddress owner;
    owner.m_library = library;
    for (int32_t item : {large, small}) {
        ListObject* buffer = nullptr;
        // Asking for a record buffer is what gives each class memory in use that the listing can
        // report.
        ASSERT_TRUE(CurrentDataSession()->GetRecordBuffer(owner, nullptr, item, buffer, false, false, true));
    }

    // The listing goes to a list held by a variable of a class of its own.
    ItemAddress none;
    SetFileClassName(none, 9, String255("Lists"), false);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType listType;
    listType.valueType = TypeList;
    definition->SetFieldType(1, listType);
    CurrentDataContext()->FindFileClassEntry(none, 9)->SetDefinitions(definition);
    VariableReference reference;
    reference.Init();
    reference.SetAddress(none);
    reference.m_group = 9;
    reference.m_field = 1;
    ListHandle made;
    ASSERT_EQ(made.ResetList(1), 0);
    ValueCell value;
    value.SetList(made.List(), true);
    SetVariableValue(reference, value, false);
    // ListDataMemoryUse takes no arguments and writes to the current list, so the reference has to
    // be set before the call.
    SetCurrentListReference(reference);

    ListDataMemoryUse();
    ListHandle held(&reference);
    ASSERT_TRUE(held.IsValid());
    // Only the large class passes 100 bytes.
    ASSERT_EQ(held.LineCount(), 1);
    FullValueCell cell;
    held.GetCellValue(1, 1, TypeAsStored, 0, cell, false);
    String255 text;
    cell.FormatText(text, false);
    // Library name, separator, class name, separator, what the line is.
    std::string name = Text(text);
    EXPECT_EQ(name.rfind("MEMORY", 0), 0u) << name;
    // MEMORY fills positions 0 to 5 and the separator position 6, so the class name must begin at
    // 7.
    EXPECT_EQ(name.find("Large", 6), 7u) << name;
    held.GetCellValue(1, 3, TypeAsStored, 0, cell, false);
    EXPECT_GE(cell.GetInteger(), 100);
    VariableReference cleared;
    cleared.Init();
    // An empty reference, so that the current list no longer points at this test's variable.
    SetCurrentListReference(cleared);
}

} // namespace
