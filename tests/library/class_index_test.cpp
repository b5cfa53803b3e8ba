// The class index: numbering of new classes, finding classes by name,
// listing, renaming, descriptions, item flags and their check value.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/data_errors.h"
#include "library/library_errors.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_index.h"
#include "tests/library/library_fixture.h"

namespace {

class ClassIndexTest : public LibraryTest {
protected:
    // The character tables are reached without a library, so a table set by one test would go on
    // converting the names of the next one. They are reset before the base class tears down.
    void TearDown() override {
        StoredToWindowsTable().Reset();
        WindowsToStoredTable().Reset();
        LibraryTest::TearDown();
    }
};

TEST_F(ClassIndexTest, FileClassesAreNumberedFromOneAfterTheHighestBelowTheSettingsBlock) {
    LibraryFile* library = CreateLibrary();
    EXPECT_EQ(Create(library, "First", ClassTypeFile), 1);
    // Classes of other types have their own sequence, which starts at 257 here and is not moved on
    // by the file classes created in between: the report further down gets 258.
    EXPECT_EQ(Create(library, "Window", ClassTypeWindow), 257);
    for (int n = 2; n <= 6; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "File%d", n);
        EXPECT_EQ(Create(library, name, ClassTypeFile), n);
    }
    // With 5 deleted the highest file class is 6, so the next one becomes 7. The gap is not
    // filled.
    library->DeleteItem(5);
    EXPECT_FALSE(library->ItemExists(5));
    EXPECT_EQ(Create(library, "Seventh", ClassTypeFile), 7);
    EXPECT_EQ(Create(library, "Report", ClassTypeReport), 258);
    // Once 1-99 are taken, file classes get numbers from the data file.
    for (int n = 8; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%d", n);
        ASSERT_EQ(Create(library, name, ClassTypeFile), n);
    }
    // The number comes from the sequence shared with the other types: 257 and 258 are in use, so
    // this file class becomes 259.
    EXPECT_EQ(Create(library, "Beyond", ClassTypeFile), 259);
    int32_t number = 0;
    // Being a file class is decided by the type and not by the range of the number: 259 is
    // answered with itself, while the window 257 gives 0.
    library->GetFileClassNumber(259, number);
    EXPECT_EQ(number, 259);
    library->GetFileClassNumber(257, number);
    EXPECT_EQ(number, 0);
}

TEST_F(ClassIndexTest, FindItemCaseRules) {
    LibraryFile* library = CreateLibrary();
    int32_t file = Create(library, "Customers", ClassTypeFile);
    int32_t window = Create(library, "CustomerWindow", ClassTypeWindow);
    int32_t longer = Create(library, "CustomerWindowTwo", ClassTypeWindow);
    // The numbers of these two are not kept, so the case that finds "Zulu" has item 0 and checks
    // only that the name is found.
    Create(library, "Alpha", ClassTypeMenu);
    Create(library, "Zulu", ClassTypeMenu);
    struct Case {
        const char* name;
        uint8_t setting6; // cached setting 6: file-class names case-sensitive
        bool found;
        int32_t item;
    };
    const Case cases[] = {
        {"Customers", 0, true, file},
        {"CUSTOMERS", 0, true, file}, // a file class, names ignore case
        {"CUSTOMERS", 1, false, 0},   // names keep case
        {"customers", 1, false, 0},
        {"CustomerWindow", 0, true, window},
        {"CUSTOMERWINDOW", 0, false, 0}, // other classes compare exactly
        {"customerwindowtwo", 0, false, 0},
        {"CustomerWindowTwo", 0, true, longer}, // past the first 12 letters the scan goes on
        {"Customer", 0, false, 0},
        {"Zulu", 0, true, 0},
        {"Zul", 0, false, 0},
    };
    // The cached settings are those of an open library.
    AppendOpenLibrary(library);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " setting 6 " << int(c.setting6));
        library->SetCachedSettingByte(6, c.setting6);
        // The item cache is asked before the index and compares names exactly. Dropping it makes
        // each case go through the index under the setting just made.
        library->DropCachedItems();
        int32_t item = -1;
        int32_t type = -1;
        EXPECT_EQ(library->FindItem(String255(c.name), item, type, true, true), c.found);
        if (c.found && c.item != 0) {
            EXPECT_EQ(item, c.item);
        }
    }
    // The cache answers first, byte for byte.
    library->SetCachedSettingByte(6, 0);
    ListObject* row = nullptr;
    // Loading the window's content puts it in the cache, so the search that follows can be
    // answered from there. The load is paired with ReleaseItem below.
    ASSERT_EQ(library->LoadItem(window, row), 0);
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_TRUE(library->FindItem(String255("CustomerWindow"), item, type, true, true));
    EXPECT_EQ(item, window);
    EXPECT_EQ(type, ClassTypeWindow);
    library->ReleaseItem(window);
    // Undoes AppendOpenLibrary, so the list of open libraries does not keep this one after the
    // test.
    UnlinkOpenLibrary(library);
}

TEST_F(ClassIndexTest, ListingSkipsTheSettingsBlockAndFiltersProtectedClasses) {
    LibraryFile* library = CreateLibrary();
    // The classes are created out of alphabetical order, so the lists expected below show that the
    // walk goes by name and not by number.
    int32_t b = Create(library, "Bravo", ClassTypeWindow);
    int32_t a = Create(library, "Alpha", ClassTypeFile);
    int32_t c = Create(library, "Charlie", ClassTypeWindow);
    int32_t d = Create(library, "Delta", ClassTypeReport);
    ASSERT_EQ(library->SetItemFlags(c, ItemFlagProtected), 0);
    ASSERT_EQ(library->SetItemFlags(d, ItemFlagProtected | ItemFlagAlwaysListed), 0);

    // Walks the index from item 0. Each call moves item on to the next class by name, and the loop
    // ends at the first call that finds none.
    auto list = [&](bool unprotected, bool all) {
        std::vector<std::string> names;
        int32_t item = 0;
        int32_t type = 0;
        String255 name;
        while (library->NextItemByName(item, &name, type, unprotected, all)) {
            EXPECT_NE(item, ItemSettingsBlock);
            names.push_back(Text(name));
        }
        return names;
    };
    // Charlie is protected and Delta is protected but always listed. Asking for everything gives
    // all four; without the last argument Charlie drops out and Delta stays because of its flag.
    // With both arguments false the unprotected classes go too, and Delta alone is left.
    EXPECT_EQ(list(true, true), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    EXPECT_EQ(list(true, false), (std::vector<std::string>{"Alpha", "Bravo", "Delta"}));
    EXPECT_EQ(list(false, false), (std::vector<std::string>{"Delta"}));

    int32_t item = 0;
    String255 name;
    std::vector<int32_t> windows;
    // The search goes on from the item found last. Charlie is included although it is protected,
    // because the last argument is true.
    while (library->FindItemOfType(item, ClassTypeWindow, &name, true, true))
        windows.push_back(item);
    EXPECT_EQ(windows, (std::vector<int32_t>{b, c}));
    // Item 0 starts a new search from the beginning.
    item = 0;
    EXPECT_TRUE(library->FindItemOfType(item, ClassTypeFile, &name, true, false));
    EXPECT_EQ(item, a);
    EXPECT_EQ(Text(name), "Alpha");
    // There is no second file class. A search that fails sets item back to 0, so calling again
    // with the same variable would start over.
    EXPECT_FALSE(library->FindItemOfType(item, ClassTypeFile, &name, true, false));
    EXPECT_EQ(item, 0);
}

TEST_F(ClassIndexTest, FlagsWithAnAlteredCheckValueReadAsProtected) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Guarded", ClassTypeWindow);
    EXPECT_EQ(library->GetItemFlags(item), 0u);
    EXPECT_EQ(library->SetItemFlags(item, ItemFlagAlwaysListed), 0);
    EXPECT_EQ(library->GetItemFlags(item), ItemFlagAlwaysListed);
    FullValueCell check;
    library->GetIndexField(item, IndexFieldCheck, check);
    // The check value is computed from the library number, the item number and the flags together,
    // so flags changed without a new check no longer agree with it.
    EXPECT_EQ(static_cast<uint32_t>(check.GetInteger()),
              ClassIndexCheckValue(library->LibraryNumber(), item, ItemFlagAlwaysListed));
    // An altered check value.
    FullValueCell altered;
    // Flipping one bit gives a value that is certain to differ from the right one.
    altered.SetInteger(check.GetInteger() ^ 0x100);
    library->SetIndexField(item, IndexFieldCheck, altered);
    // On a mismatch the stored flags are not used: the always-listed flag set above is gone from
    // the answer, and protection is all that is reported.
    EXPECT_EQ(library->GetItemFlags(item), ItemFlagProtected);
    // The flags can no longer be changed away.
    EXPECT_EQ(library->SetItemFlags(item, 0), 0);
    EXPECT_EQ(library->GetItemFlags(item), ItemFlagProtected);
    int32_t found = 0;
    int32_t type = 0;
    // The last argument decides whether a protected class may be found. Without it the name is
    // treated as unknown, even though the record exists.
    EXPECT_FALSE(library->FindItem(String255("Guarded"), found, type, true, false));
    EXPECT_TRUE(library->FindItem(String255("Guarded"), found, type, true, true));
    // A number that has no record reads as protected too.
    EXPECT_EQ(library->GetItemFlags(4711), ItemFlagProtected);
}

TEST_F(ClassIndexTest, SetIndexFieldWritesOnlyFieldsOneToTwelve) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Menu", ClassTypeMenu);
    FullValueCell value;
    value.SetInteger(777);
    // Field 12 is the highest one that can be written, and it is the content size: the same 777 is
    // read back through IndexFieldContentSize at the end.
    library->SetIndexField(item, 12, value);
    EXPECT_EQ(IndexInteger(library, item, 12), 777);
    FullValueCell other;
    other.SetInteger(5);
    // Fields 13 and 0 lie just outside the range. Both writes are dropped without an error, and
    // the values read next show that neither landed in field 1, 4 or 12.
    library->SetIndexField(item, 13, other);
    library->SetIndexField(item, 0, other);
    EXPECT_EQ(IndexInteger(library, item, 12), 777);
    EXPECT_EQ(IndexInteger(library, item, 4), ClassTypeMenu);
    EXPECT_EQ(IndexInteger(library, item, 1), item);
    // The session is declared before the index and so ends after it, which keeps it open for as
    // long as the index is in use.
    LibrarySessionScope scope(*library);
    ClassIndex index(*library);
    // The field pointer refers to the current record, so the record has to be found first.
    ASSERT_EQ(index.FindByNumber(item), DataFoundEqual);
    ValueCell* stored = nullptr;
    index.GetFieldPointer(IndexFieldContentSize, stored);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetInteger(), 777);
}

TEST_F(ClassIndexTest, RenameDescribeDeleteAndUnknownItems) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Before", ClassTypeReport);
    EXPECT_EQ(library->RenameItem(item, String255("After")), 0);
    EXPECT_EQ(Name(library, item), "After");
    int32_t found = 0;
    int32_t type = 0;
    // A rename has to take the old name out of the name index as well as put the new one in.
    EXPECT_FALSE(library->FindItem(String255("Before"), found, type, true, true));
    EXPECT_TRUE(library->FindItem(String255("After"), found, type, true, true));
    EXPECT_EQ(type, ClassTypeReport);
    EXPECT_EQ(library->SetDescription(item, String255("Monthly figures")), 0);
    String255 text;
    library->GetDescription(item, text);
    EXPECT_EQ(Text(text), "Monthly figures");

    EXPECT_EQ(library->RenameItem(999, String255("X")), LibraryUnknownItem);
    EXPECT_EQ(library->SetDescription(999, String255("X")), LibraryUnknownItem);
    // The variable still holds "Monthly figures" here, so an empty text shows that GetDescription
    // clears it for an unknown item.
    library->GetDescription(999, text);
    EXPECT_EQ(Text(text), "");
    EXPECT_EQ(Name(library, 999), "");
    // Starts at a value other than 0, so the check proves that the type is really written for an
    // unknown item.
    int32_t missingType = 9;
    library->GetItemType(999, missingType);
    EXPECT_EQ(missingType, 0);
    // The two numbers are neighbours: temporary items begin at 0xFF00000, and 0xFEFFFFF is the
    // last ordinary number below it.
    EXPECT_FALSE(library->IsTemporaryItem(0xFEFFFFF));
    EXPECT_TRUE(library->IsTemporaryItem(0xFF00000));
    String255 temporary;
    // A temporary item has no name in the index. The name it reports comes from the resource text.
    LoadResourceText(TextTemporaryItemName, temporary);
    EXPECT_EQ(Name(library, 0xFF00000), Text(temporary));

    // A file class is deleted under the library's file lock.
    int32_t file = Create(library, "Orders", ClassTypeFile);
    library->DeleteItem(file);
    EXPECT_FALSE(library->ItemExists(file));
    library->DeleteItem(item);
    EXPECT_FALSE(library->ItemExists(item));
    EXPECT_FALSE(library->FindItem(String255("After"), found, type, true, true));
}

TEST_F(ClassIndexTest, NamesCrossTheCharacterTablesUnlessConversionIsSkipped) {
    // Tables that swap 'a' and 'b' both ways.
    uint8_t map[256];
    for (int b = 0; b < 256; ++b)
        map[b] = static_cast<uint8_t>(b);
    // Swapping two letters is its own inverse, so one map serves for both directions.
    map['a'] = 'b';
    map['b'] = 'a';
    StoredToWindowsTable().SetTable(1, map);
    WindowsToStoredTable().SetTable(2, map);
    LibraryFile* library = CreateLibrary();
    // The name is converted on its way into the file and back on its way out: "Tab" is stored as
    // "Tba" and read as "Tab" again.
    int32_t item = Create(library, "Tab", ClassTypeWindow);
    EXPECT_EQ(Name(library, item), "Tab");
    {
        // The skip lasts until the end of this block. It applies to names passed in as well as to
        // names read, so inside it the class is found only under its stored spelling.
        SkipNameConversionScope skip;
        EXPECT_EQ(Name(library, item), "Tba"); // as stored
        int32_t found = 0;
        int32_t type = 0;
        EXPECT_TRUE(library->FindItem(String255("Tba"), found, type, true, true));
        EXPECT_FALSE(library->FindItem(String255("Tab"), found, type, true, true));
    }
    // Confirms that leaving the block switched conversion on again; the lookup below depends on
    // it.
    EXPECT_FALSE(ClassStore().SkipNameConversion());
    int32_t found = 0;
    int32_t type = 0;
    EXPECT_TRUE(library->FindItem(String255("Tab"), found, type, true, true));
    EXPECT_EQ(found, item);
}

} // namespace

namespace {

// A check rebuilds the class index; its name index must still find the
// classes once the file is opened again.
TEST_F(ClassIndexTest, NamesAreFoundAfterACheckedLibraryIsOpenedAgain) {
    LibraryFile* library = CreateLibrary();
    Create(library, "Aa", ClassTypeWindow);
    Create(library, "Bb", ClassTypeWindow);
    int32_t freeBlocks = 0;
    ASSERT_EQ(library->CheckClassIndex(freeBlocks), 0);
    // The old pointer is not used after the close. ReopenLibrary supplies the one to go on with.
    library->Close();
    library = ReopenLibrary();
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_TRUE(library->FindItem(String255("Bb"), item, type, true, true));
}

// A record inserted with the update left open and then given its flags and
// their check by Update leaves the library file as the insert and the
// update, each ending its own, leave it, and gives the same number.
TEST_F(ClassIndexTest, AnInsertAndItsUpdateInOneUpdateLeaveTheFileAsTwoUpdatesDo) {
    {
        LibraryFile* library = CreateLibrary();
        Create(library, "First", ClassTypeFile);
        Create(library, "Window", ClassTypeWindow);
        // The library is closed before the file is read, so the bytes taken as the start are those
        // of a finished file.
        library->Close();
    }
    auto readFile = [&] {
        std::ifstream in(Path("TEST.LBS"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Each run begins by writing these bytes back, so both ways of inserting work on the same file
    // and their results can be compared byte by byte.
    const std::vector<uint8_t> start = readFile();
    // The record of a class of the type under the number asked (0: the next
    // one), then its flags and check; the answers and the number given.
    struct Outcome {
        int16_t inserted = 0;
        int16_t updated = 0;
        int32_t item = 0;
        int16_t after = 0;
        std::vector<uint8_t> bytes;
    };
    // With together set, the insert leaves its update open for Update to end; otherwise the two
    // calls each end their own. All other steps are the same, so a difference in the bytes can
    // only come from that choice.
    auto run = [&](bool together, int32_t requested, int32_t type, const char* name) {
        // The stream is a temporary that is destroyed at the end of this statement. The file is
        // thus written out and closed before the library opens it.
        std::ofstream(Path("TEST.LBS"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
        LibraryFile* library = ReopenLibrary();
        Outcome outcome;
        {
            // The session and the index end with this block, before the library is used again for
            // the class "Later".
            LibrarySessionScope scope(*library);
            ClassIndex index(*library);
            index.Clear();
            index.SetText(IndexFieldName, String255(name), false);
            index.SetInteger(IndexFieldType, type);
            index.SetInteger(IndexFieldFlags, 0);
            outcome.inserted =
                together ? index.InsertLeavingUpdateOpen(requested, false) : index.Insert(requested, false);
            if (outcome.inserted == 0) {
                // The check value needs the item number, which with a request of 0 is known only
                // after the insert. That is why flags and check follow in a second step.
                outcome.item = index.CurrentItem();
                index.SetInteger(IndexFieldFlags, static_cast<int32_t>(ItemFlagAlwaysListed));
                index.SetInteger(IndexFieldCheck,
                                 static_cast<int32_t>(ClassIndexCheckValue(
                                     library->LibraryNumber(), outcome.item, ItemFlagAlwaysListed)));
                outcome.updated = index.Update();
            }
        }
        // The update has ended: the library goes on as before.
        int32_t item = 0;
        // Creating another class shows that no update was left open. Its record is also part of
        // the bytes compared.
        outcome.after = library->CreateItem(String255("Later"), ClassTypeMenu, item);
        if (outcome.item != 0)
            EXPECT_EQ(library->GetItemFlags(outcome.item), ItemFlagAlwaysListed);
        // Closed before reading, as for the start bytes, so that both runs are compared as
        // finished files.
        library->Close();
        outcome.bytes = readFile();
        return outcome;
    };
    struct Case {
        const char* what;
        int32_t requested;
        int32_t type;
        const char* name;
    };
    // In the last case number 1 already belongs to "First". The insert still succeeds, and the
    // test asks only that both ways settle on the same number.
    const Case cases[] = {
        {"a free number asked", 5, ClassTypeFile, "Fifth"},
        {"the next number", 0, ClassTypeReport, "Report"},
        {"a number taken", 1, ClassTypeFile, "Again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome two = run(false, c.requested, c.type, c.name);
        Outcome one = run(true, c.requested, c.type, c.name);
        EXPECT_EQ(one.inserted, 0);
        EXPECT_EQ(two.inserted, 0);
        EXPECT_EQ(one.updated, 0);
        EXPECT_EQ(two.updated, 0);
        EXPECT_EQ(one.item, two.item);
        EXPECT_EQ(one.after, 0);
        EXPECT_EQ(two.after, 0);
        // Without this check two runs that wrote nothing would count as equal.
        EXPECT_NE(one.bytes, start);
        // Compared as a plain truth value, so a failure does not print two whole files.
        EXPECT_TRUE(one.bytes == two.bytes);
    }
}

} // namespace
