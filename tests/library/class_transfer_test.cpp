/*
 * Checks that a class keeps its meaning when it moves to a library that numbers its file classes
 * and variables differently. In the step-by-step tests, PrepareForTransfer writes the names behind
 * the numbers into the content, the content is saved and carried over, and
 * ResolveTransferReferences and MergeVariablesIntoLibrary turn the names into the target's
 * numbers. Export with import, and CopyClassContent, are checked for the same outcome. The
 * remaining tests cover the class list line, the notice to open design windows, a copy that fails
 * for lack of cache room, and reads that must not mark a class as changed.
 */
#include "library/store/class_transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "library/content/line_item_reader.h"
#include "library/library_errors.h"
#include "library/manage/class_management.h"
#include "library/manage/library_commands.h"
#include "library/store/class_content.h"
#include "library/store/class_index.h"
#include "library/store/item_cache.h"
#include "library/store/item_handle.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"
#include "tests/library/class_transfer_fixture.h"
#include "tests/library/library_fixture.h"

namespace {

// An entry is the number in four bytes, high byte first, then a length byte and the name; five
// zero bytes end the table. For 256 and "Orders" that is 0 0 1 0 6 and six letters, 11 bytes;
// "Items" takes 10 and the end entry 5, 26 in all. A table that stops early still gives the
// entries that were complete.
TEST(FileClassTable, EntriesAreReadUpToTheEndEntryOrTheEndOfTheValue) {
    const std::vector<TransferFileClass> two = {{256, "Orders"}, {0x3FFFEFFF, "Items"}};
    const Bytes stored = WriteFileClassTable(two);
    EXPECT_EQ(stored.size(), 5u + 6 + 5 + 5 + 5);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 5), (Bytes{0, 0, 1, 0, 6}));
    EXPECT_EQ(Bytes(stored.end() - 5, stored.end()), Bytes(5, 0));
    EXPECT_EQ(WriteFileClassTable({}), Bytes(5, 0));
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<TransferFileClass> expect;
    };
    Bytes withoutEnd(stored.begin(), stored.end() - 5);
    // Seven bytes less removes the end entry and the last two letters of "Items": its length byte
    // says 5 but 3 letters remain, so that entry is dropped and Orders is kept.
    Bytes cut(stored.begin(), stored.end() - 7);
    Bytes trailing = stored;
    // A well-formed entry for number 9 named X, so this case fails if reading goes on past the end
    // entry.
    trailing.insert(trailing.end(), {0, 0, 0, 9, 1, 'X'});
    const Case cases[] = {
        {"whole", stored, two},
        {"without its end entry", withoutEnd, two},
        {"an entry cut by the end", cut, {{256, "Orders"}}},
        {"bytes after the end entry", trailing, two},
        {"shorter than one entry", {0, 0, 1}, {}},
        {"a name length past the end", {0, 0, 1, 0, 200, 'A'}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFileClassTable(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.expect)
            << c.what;
    EXPECT_TRUE(ReadFileClassTable(nullptr, 10).empty());
}

// Orders exists in the library but the class refers only to a local, so Orders gets no entry. The
// table is written all the same and holds just the end entry, while the variables column stays
// empty.
TEST_F(ClassTransferTest, AClassWithoutFileClassReferencesGetsFiveZeroBytes) {
    LibraryFile* library = CreateLibrary();
    Create(library, "Orders", ClassTypeFile);
    int32_t item = SearchClass(library, "Empty", {{GroupMethodLocals, 1}});
    std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({library, item}));
    ASSERT_NE(accessor, nullptr);
    ASSERT_EQ(PrepareForTransfer(*accessor), 0);
    EXPECT_EQ(Column(*accessor, ContentFileClassTable), Bytes(5, 0));
    EXPECT_TRUE(Column(*accessor, ContentTransferVariables).empty());
}

TEST_F(ClassTransferTest, SameNamedFileClassesTakeTheTargetsNumbersAndOthersKeepTheirs) {
    LibraryFile* source = CreateLibrary("SOURCE.LBS");
    const int32_t orders = FileClassNumber(source, Create(source, "Orders", ClassTypeFile));
    const int32_t gone = FileClassNumber(source, Create(source, "Gone", ClassTypeFile));
    Create(source, "Unused", ClassTypeFile);
    // Orders is referred to twice and Unused not at all, which is why the table below must have
    // two entries, one for Orders and one for Gone.
    int32_t item = SearchClass(source, "Finder", {{orders, 1}, {gone, 2}, {orders, 3}});
    {
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({source, item}));
        ASSERT_NE(accessor, nullptr);
        ASSERT_EQ(PrepareForTransfer(*accessor), 0);
        const Bytes table = Column(*accessor, ContentFileClassTable);
        const auto entries = ReadFileClassTable(table.data(), static_cast<int32_t>(table.size()));
        ASSERT_EQ(entries.size(), 2u);
        // Carry opens the class through its own handle, so the table has to be saved first to
        // travel with the content.
        EXPECT_EQ(accessor->Save(true), 0);
    }
    LibraryFile* target = CreateLibrary("TARGET.LBS");
    // Two file classes made before Orders move its number away from the source's; with equal
    // numbers the test would pass without any renumbering.
    Create(target, "First", ClassTypeFile);
    Create(target, "Second", ClassTypeFile);
    const int32_t targetOrders = FileClassNumber(target, Create(target, "Orders", ClassTypeFile));
    ASSERT_NE(targetOrders, orders);
    int32_t arrived = Carry(source, item, target, "Finder", ClassTypeSearch);
    {
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({target, arrived}));
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(ResolveTransferReferences(*accessor, true), 0);
        EXPECT_TRUE(Column(*accessor, ContentFileClassTable).empty());
        EXPECT_EQ(accessor->Save(true), 0);
    }
    CloseAll();
    LibraryFile* reopened = ReopenLibrary("TARGET.LBS");
    int32_t found = 0, type = 0;
    ASSERT_TRUE(reopened->FindItem(String255("Finder"), found, type, true, true));
    // Fields 1 and 3 move to the target's Orders; the target has no class named Gone, so that
    // reference keeps the source's number.
    EXPECT_EQ(References(reopened, found),
              (std::vector<std::pair<int32_t, int16_t>>{{targetOrders, 1}, {gone, 2}, {targetOrders, 3}}));
}

// The class refers to variables 3 and 4 of the source, CITY and TOTAL. The target already has CITY
// as number 2 behind X, so that one is matched by name, and TOTAL is added as number 3. The
// references therefore change from 3 and 4 to 2 and 3.
TEST_F(ClassTransferTest, CarriedVariablesAreMergedAndTheClassRenumberedToThem) {
    LibraryFile* source = CreateLibrary("SOURCE.LBS");
    SaveVariables(source, {"A", "B", "CITY", "TOTAL"});
    int32_t item = SearchClass(source, "Finder", {{GroupLibraryVariables, 3}, {GroupLibraryVariables, 4}});
    {
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({source, item}));
        ASSERT_NE(accessor, nullptr);
        ASSERT_EQ(PrepareForTransfer(*accessor), 0);
        ValueCell* carried = accessor->Content()->ColumnCell(ContentTransferVariables, false);
        ASSERT_NE(carried, nullptr);
        EXPECT_FALSE(carried->IsEmpty()) << "CITY and TOTAL travel with the class";
        EXPECT_EQ(accessor->Save(true), 0);
    }
    LibraryFile* target = CreateLibrary("TARGET.LBS");
    SaveVariables(target, {"X", "CITY"});
    int32_t arrived = Carry(source, item, target, "Finder", ClassTypeSearch);
    {
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({target, arrived}));
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(ResolveTransferReferences(*accessor, true), 0);
        EXPECT_EQ(MergeVariablesIntoLibrary(*accessor, false), 0);
        EXPECT_EQ(accessor->Save(true), 0);
    }
    EXPECT_EQ(VariableName(target, 2), "CITY");
    EXPECT_EQ(VariableName(target, 3), "TOTAL");
    EXPECT_EQ(References(target, arrived), (std::vector<std::pair<int32_t, int16_t>>{
                                               {GroupLibraryVariables, 2}, {GroupLibraryVariables, 3}}));
}

// ImportClassData gives 1 for a class of another type and for a null block, and 0 when the data
// was taken over. It also turns Orders into the target's number by itself: the test calls neither
// ResolveTransferReferences nor Save before reading the references back.
TEST_F(ClassTransferTest, ExportedClassDataIsImportedIntoAClassOfItsTypeOnly) {
    LibraryFile* source = CreateLibrary("SOURCE.LBS");
    const int32_t orders = FileClassNumber(source, Create(source, "Orders", ClassTypeFile));
    int32_t item = SearchClass(source, "Finder", {{orders, 1}, {GroupMethodLocals, 2}});
    MemoryBlock data;
    ASSERT_EQ(ExportClassData({source, item}, data), 0);
    ASSERT_GT(data.Length(), 0);

    LibraryFile* target = CreateLibrary("TARGET.LBS");
    Create(target, "First", ClassTypeFile);
    const int32_t targetOrders = FileClassNumber(target, Create(target, "Orders", ClassTypeFile));
    const int32_t search = SearchClass(target, "Finder", {});
    const int32_t other = Create(target, "Menu", ClassTypeMenu);
    std::vector<uint8_t> before;
    {
        ItemHandle handle;
        int16_t error = 0;
        handle.Open(target, other, &error);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        handle.GetRowData(bytes, length);
        before.assign(bytes, bytes + length);
    }
    EXPECT_EQ(ImportClassData({target, other}, &data), 1);
    EXPECT_EQ(ImportClassData({target, search}, nullptr), 1);
    {
        ItemHandle handle;
        int16_t error = 0;
        handle.Open(target, other, &error);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        handle.GetRowData(bytes, length);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), before) << "nothing changed";
    }
    EXPECT_EQ(ImportClassData({target, search}, &data), 0);
    EXPECT_EQ(References(target, search),
              (std::vector<std::pair<int32_t, int16_t>>{{targetOrders, 1}, {GroupMethodLocals, 2}}));
}

// The data is exported, unpacked into a row, given a version one above the current one and packed
// again, so apart from its version it is ordinary exported data. The refusal must come back as the
// result and also appear once as a message.
TEST_F(ClassTransferTest, ClassDataOfANewerVersionIsRefusedWithAMessage) {
    LibraryFile* library = CreateLibrary();
    int32_t item = SearchClass(library, "Finder", {{GroupMethodLocals, 2}});
    MemoryBlock data;
    ASSERT_EQ(ExportClassData({library, item}, data), 0);
    ListObject* row = nullptr;
    ASSERT_EQ(ContentFromBytes(data.Data(), data.Length(), row), 0);
    row->SetColumnInteger(ContentVersion, CurrentContentVersion + 1);
    std::unique_ptr<MemoryBlock> newer(WriteRowToBlock(*row));
    FreeContentRow(row);
    ASSERT_NE(newer, nullptr);
    m_messages.clear();
    EXPECT_EQ(ImportClassData({library, item}, newer.get()), LibraryNewerClassData);
    EXPECT_EQ(m_messages, std::vector<int32_t>{LibraryNewerClassData});
}

// CopyClassContent does in one call what the earlier tests do with prepare, carry and resolve:
// Orders gets the target's number and Gone, which has no namesake there, keeps its own.
TEST_F(ClassTransferTest, ContentCopiedBetweenLibrariesNamesTheSameFileClasses) {
    LibraryFile* source = CreateLibrary("SOURCE.LBS");
    const int32_t orders = FileClassNumber(source, Create(source, "Orders", ClassTypeFile));
    const int32_t gone = FileClassNumber(source, Create(source, "Gone", ClassTypeFile));
    int32_t item = SearchClass(source, "Finder", {{orders, 1}, {gone, 4}});
    LibraryFile* target = CreateLibrary("TARGET.LBS");
    Create(target, "First", ClassTypeFile);
    const int32_t targetOrders = FileClassNumber(target, Create(target, "Orders", ClassTypeFile));
    const int32_t copy = SearchClass(target, "Copy", {});
    ASSERT_EQ(CopyClassContent({source, item}, {target, copy}), 0);
    EXPECT_EQ(References(target, copy),
              (std::vector<std::pair<int32_t, int16_t>>{{targetOrders, 1}, {gone, 4}}));
    EXPECT_EQ(IndexDate(target, copy, 6), IndexDate(source, item, 6));
    // Within one library the content is copied as it is.
    const int32_t same = SearchClass(source, "Same", {});
    ASSERT_EQ(CopyClassContent({source, item}, {source, same}), 0);
    EXPECT_EQ(References(source, same), (std::vector<std::pair<int32_t, int16_t>>{{orders, 1}, {gone, 4}}));
    EXPECT_EQ(References(source, item), References(source, same)) << "the source is left as it was";
}

} // namespace

namespace {

// The time is fixed at 09:05, so a list line can be compared as a whole text; 2024, 3, 7 comes out
// as "7 mar 2024 09:05".
void SetDate(Library* library, int32_t item, int16_t field, int16_t year, uint8_t month, uint8_t day) {
    DateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = 9;
    date.minute = 5;
    date.hasDate = date.hasTime = date.hasSeconds = 1;
    FullValueCell cell;
    cell.SetDateTime(date, SubtypeDefaultDate);
    library->SetIndexField(item, field, cell);
}

// The line with its tab markers shown as "|column|".
std::string Shown(const CountedString& line) {
    std::string out;
    for (int32_t n = 1; n <= line.Length(); ++n) {
        const uint8_t c = line.At(n);
        // A marker is followed by a column byte and perhaps by RightAlignMark: marker, 104, mark
        // becomes "|104r|". Positions start at 1, and a marker in last place has no column byte
        // behind it, so it is copied as a plain character.
        if (c == TabMarker && n < line.Length()) {
            out += "|" + std::to_string(line.At(++n));
            if (n < line.Length() && line.At(n + 1) == RightAlignMark) {
                out += "r";
                ++n;
            }
            out += "|";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

TEST_F(ClassTransferTest, AClassListLineShowsMarksNameTypeDatesAndSize) {
    LibraryFile* library = CreateLibrary();
    const int32_t item = SearchClass(library, "Finder", {{GroupMethodLocals, 1}});
    SetDate(library, item, IndexFieldModified, 2024, 3, 7);
    SetDate(library, item, IndexFieldCreated, 2021, 11, 30);
    ASSERT_EQ(library->SetItemFlags(item, ItemFlagProtected | ItemFlagAlwaysListed), 0);
    ClassListColumns columns;
    String255 line;
    EXPECT_TRUE(FormatClassListLine({library, item}, columns, line));
    const std::string size = std::to_string(IndexInteger(library, item, IndexFieldContentSize));
    EXPECT_EQ(Shown(line),
              "|1|*|2|+|4|Finder|40|Search|56|7 mar 2024 09:05|76|30 nov 2021 09:05|104r|" + size);

    // A modification date of the year 1900 is no true date: false, with the
    // line filled all the same.
    const int32_t table = Create(library, "#TABLE", ClassTypeSystemTable);
    SetDate(library, table, IndexFieldModified, 1900, 1, 1);
    EXPECT_FALSE(FormatClassListLine({library, table}, columns, line));
    // The text is checked up to column 76 only, because the test sets no creation date for this
    // class and does not look up its size.
    EXPECT_NE(Shown(line).find("|4|#TABLE|40|System table|56|1 jan 1900 09:05|76|"), std::string::npos)
        << Shown(line);
}

TEST_F(ClassTransferTest, AnOpenDesignWindowIsAskedToWriteItsEditsBack) {
    LibraryFile* library = CreateLibrary();
    const int32_t item = SearchClass(library, "Finder", {});
    // The functions set below capture nothing, so the list they write to has to be static; it is
    // cleared because a static keeps its entries if the test runs again in the same process.
    static std::vector<int32_t> told;
    told.clear();
    // No class editors: nothing is asked.
    FlushClassEditor(library, item);
    ClassManagement().services.openDesignWindows = [](Library*, int32_t item) -> int32_t {
        return item == 300 ? 1 : 0;
    };
    LibraryCommandState().notifyDesignWindow = [](Library*, int32_t item, int32_t code) {
        told.push_back(item * 100 + code);
    };
    FlushClassEditor(library, item);
    FlushClassEditor(library, 300);
    EXPECT_EQ(told, (std::vector<int32_t>{300 * 100 + NotifyEditorFlush}));
    // Both functions sit in state that outlives the test, so they are taken out again for the
    // tests that follow.
    ClassManagement().services.openDesignWindows = nullptr;
    LibraryCommandState().notifyDesignWindow = nullptr;
}

TEST_F(ClassTransferTest, ACopyThatFailsLeavesNoClass) {
    LibraryFile* library = CreateLibrary();
    const int32_t source = SearchClass(library, "Finder", {});
    // The item cache is full but for the source's entry: the copy is made
    // in the index, then cannot be opened.
    std::vector<int32_t> held;
    for (int n = 0; n < static_cast<int>(ItemCacheLimit); ++n) {
        const int32_t item = Create(library, ("Held" + std::to_string(n)).c_str(), ClassTypeMenu);
        ListObject* row = nullptr;
        if (library->LoadItem(item, row) != 0)
            break;
        held.push_back(item);
        // Stops one entry short of the limit, leaving room for the source but not for the copy as
        // well: with a limit of 10 it stops at 9.
        if (ClassStore().Cache().Count() + 1 >= ItemCacheLimit)
            break;
    }
    ClassLocator out;
    const int16_t error = CopyClassAs({library, source}, String255("Copy"), out);
    EXPECT_EQ(error, LibraryItemCacheFull);
    // A failed copy must leave out without an item and remove the index entry it had made, or the
    // name Copy would stay taken by a class without content.
    EXPECT_EQ(out.item, 0);
    int32_t found = 0, type = 0;
    EXPECT_FALSE(library->FindItem(String255("Copy"), found, type, true, true));
    for (int32_t item : held)
        library->ReleaseItem(item);
    // With room again the copy is made.
    ASSERT_EQ(CopyClassAs({library, source}, String255("Copy"), out), 0);
    EXPECT_TRUE(library->FindItem(String255("Copy"), found, type, true, true));
    EXPECT_EQ(found, out.item);
}

TEST_F(ClassTransferTest, ReadingAndExportingAClassLeavesItUnchanged) {
    // A changed class stays in the item cache until it is saved: a run of
    // reads or copies would fill the cache.
    LibraryFile* library = CreateLibrary();
    const int32_t orders = FileClassNumber(library, Create(library, "Orders", ClassTypeFile));
    const int32_t item = SearchClass(library, "Finder", {{orders, 1}});
    // Building the class changes it, so this makes sure the save cleared the mark; otherwise the
    // checks below would say nothing about reading or exporting.
    ASSERT_FALSE(library->IsItemChanged(item));
    EXPECT_EQ(References(library, item).size(), 1u);
    EXPECT_FALSE(library->IsItemChanged(item)) << "read through the line reader";
    MemoryBlock data;
    ASSERT_EQ(ExportClassData({library, item}, data), 0);
    EXPECT_FALSE(library->IsItemChanged(item)) << "exported";
    LibraryFile* target = CreateLibrary("TARGET.LBS");
    const int32_t copy = SearchClass(target, "Copy", {});
    ASSERT_EQ(CopyClassContent({library, item}, {target, copy}), 0);
    EXPECT_FALSE(library->IsItemChanged(item)) << "copied to another library";
    EXPECT_FALSE(target->IsItemChanged(copy)) << "the copy is saved";
}
