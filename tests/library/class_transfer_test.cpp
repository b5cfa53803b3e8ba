#include "library/store/class_transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "library/content/line_item_reader.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/item_handle.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"
#include "tests/library/class_transfer_fixture.h"
#include "tests/library/library_fixture.h"

namespace {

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
    Bytes cut(stored.begin(), stored.end() - 7);
    Bytes trailing = stored;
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
    int32_t item = SearchClass(source, "Finder", {{orders, 1}, {gone, 2}, {orders, 3}});
    {
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({source, item}));
        ASSERT_NE(accessor, nullptr);
        ASSERT_EQ(PrepareForTransfer(*accessor), 0);
        const Bytes table = Column(*accessor, ContentFileClassTable);
        const auto entries = ReadFileClassTable(table.data(), static_cast<int32_t>(table.size()));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(accessor->Save(true), 0);
    }
    LibraryFile* target = CreateLibrary("TARGET.LBS");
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
    EXPECT_EQ(References(reopened, found),
              (std::vector<std::pair<int32_t, int16_t>>{{targetOrders, 1}, {gone, 2}, {targetOrders, 3}}));
}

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
