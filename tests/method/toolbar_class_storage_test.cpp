// Toolbar class storage over a real library file: the property list of
// column 14 as the lines it holds, the header, the items, and what survives
// saving the class and opening the library again.
#include <gtest/gtest.h>

#include <string>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "library/store/class_content.h"
#include "library/store/toolbar_item.h"
#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "tests/method/window_class_fixture.h"

namespace {

// Gives each text column its own word, so that two columns mixed up on writing or reading show in
// the test. The number follows from the kind: kind 5 gets number 50. The down flag is set, and
// tests that need it off clear it.
ToolbarItem Item(int16_t kind, const char* name, int16_t width = 0) {
    ToolbarItem item;
    item.type = kind;
    item.number = static_cast<int16_t>(kind * 10);
    item.name.AssignCText(name);
    item.text.AssignCText("one");
    item.listName.AssignCText("two");
    item.method.AssignCText("three");
    item.tip.AssignCText("four");
    item.down = 1;
    item.width = width;
    return item;
}

class ToolbarClassStorageTest : public WindowClassTableTest {
protected:
    // The property list with the lines given as stored integers (null: no
    // value on that line).
    ListObject* PropertyListOfLines(int32_t lines) {
        // Opens with false, for reading, since opening for writing would extend a short list
        // before the test had set its line count.
        ListObject* list = OpenToolbarProperties(*m_table, false);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(list->SetLineCount(lines), 0);
        return list;
    }
    // Puts a raw integer on a line of the property list without passing the setters. This way the
    // tests can have values stored that a setter would turn into something else.
    void StoreLine(int32_t line, int32_t value) {
        ListObject* list = OpenToolbarProperties(*m_table, false);
        ValueCell* cell = list->CellAt(line, 1, true);
        ASSERT_NE(cell, nullptr);
        cell->SetInteger(value);
    }
    // Gives -1 when the items line holds no list, which keeps that apart from a list with 0 lines.
    // The count is taken before the cell is released, because the list is reached through the
    // cell.
    int32_t ItemLineCount() {
        ListObject* list = OpenToolbarProperties(*m_table, false);
        FullValueCell cell;
        list->GetCellValue(ToolbarLineItems, 1, TypeAsStored, 0, cell, false);
        auto* items = cell.Type() == TypeList ? static_cast<ListObject*>(cell.GetList(false)) : nullptr;
        int32_t count = items != nullptr ? items->LineCount() : -1;
        cell.Release();
        return count;
    }
    // Saves the class and opens it again from a reopened library.
    void SaveAndReopen() {
        // The table is dropped before the library under it is closed, and a new one is made over
        // the reopened file. What a test reads after this has gone through the file and does not
        // come from the old table's memory.
        ASSERT_EQ(m_table->Save(true), 0);
        m_table.reset();
        CloseAll();
        LibraryFile* reopened = ReopenLibrary();
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(reopened, m_class, error);
        ASSERT_EQ(error, 0);
    }
};

TEST_F(ToolbarClassStorageTest, OpeningForWritingExtendsAShortListToSevenLines) {
    // The limit lies between 5 and 6 lines: 0, 3 and 5 become 7, while 6 and 9 stay as they are. A
    // list of 6 lines is therefore not brought up to 7.
    const struct {
        int32_t lines;
        int32_t expected;
    } cases[] = {{0, 7}, {3, 7}, {5, 7}, {6, 6}, {9, 9}};
    for (const auto& c : cases) {
        // All cases share one table, so setting the count also has to shorten the list: the second
        // case takes the 7 lines left by the first down to 3.
        ListObject* list = PropertyListOfLines(c.lines);
        EXPECT_EQ(list->LineCount(), c.lines) << "reading leaves the list as it is";
        list = OpenToolbarProperties(*m_table, true);
        EXPECT_EQ(list->LineCount(), c.expected) << c.lines << " lines";
    }
}

TEST_F(ToolbarClassStorageTest, TheHeaderReadsItsLines) {
    ToolbarClassHeader header;
    // A value that no result here can have, so the 1 expected below must have been written by the
    // read and not left over.
    header.number = -5;
    ReadToolbarClassHeader(*m_table, header);
    EXPECT_EQ(header.number, 1) << "no value reads as toolbar 1";
    EXPECT_EQ(Text(header.name), "");

    SetToolbarNumber(*m_table, 7);
    SetToolbarName(*m_table, String255("Main tools"));
    // Flag A is read back as canFloat and flag B as tips. The values 2 and 1 differ so that the
    // two cannot be exchanged unnoticed.
    SetToolbarFlagA(*m_table, 2);
    SetToolbarFlagB(*m_table, 1);
    ReadToolbarClassHeader(*m_table, header);
    EXPECT_EQ(header.number, 7);
    EXPECT_EQ(Text(header.name), "Main tools");
    EXPECT_EQ(header.canFloat, 0) << "the byte 2 stores 0";
    EXPECT_EQ(header.tips, 1);

    // Stored past the setters, so this checks the reader's own rule: the number 0 becomes 1, and
    // the flag 2 counts as not set.
    StoreLine(ToolbarLineNumber, 0);
    StoreLine(ToolbarLineFlagA, 2);
    ReadToolbarClassHeader(*m_table, header);
    EXPECT_EQ(header.number, 1) << "a stored 0 reads as 1";
    EXPECT_EQ(header.canFloat, 0) << "only a stored 1 is set";
    EXPECT_TRUE(m_table->Content()->IsColumnChanged(ContentToolbar));
}

TEST_F(ToolbarClassStorageTest, AnItemIsWrittenAndReadColumnByColumn) {
    ToolbarItem written = Item(5, "Search", 120);
    // Turns around the flags that Item gives, to 1, 0, 1 for disabled, down and selected, so the
    // down flag cannot pass for one of its neighbours.
    written.disabled = 1;
    written.selected = 1;
    written.down = 0;
    WriteToolbarClassItem(*m_table, 1, written);
    // Writing an item does not change the stored count; the caller sets it, as here, before the
    // class is saved.
    SetToolbarItemCount(*m_table, 1);
    SaveAndReopen();

    EXPECT_EQ(GetToolbarClassItemCount(*m_table), 1);
    ToolbarItem read;
    ReadToolbarClassItem(*m_table, 1, read);
    EXPECT_EQ(read.type, 5);
    EXPECT_EQ(read.number, 50);
    EXPECT_EQ(Text(read.name), "Search");
    EXPECT_EQ(Text(read.text), "one");
    EXPECT_EQ(Text(read.listName), "two");
    EXPECT_EQ(Text(read.method), "three");
    EXPECT_EQ(Text(read.tip), "four");
    EXPECT_EQ(read.disabled, 1);
    EXPECT_EQ(read.down, 0);
    EXPECT_EQ(read.selected, 1);
    EXPECT_EQ(read.width, 120);

    // Outside the item list the record is left as it was.
    ToolbarItem untouched = Item(2, "Keep");
    // Items are numbered from 1 and the list has 2 lines after the write above, so 3 lies behind
    // its end and 0 before its start.
    ReadToolbarClassItem(*m_table, 3, untouched);
    ReadToolbarClassItem(*m_table, 0, untouched);
    EXPECT_EQ(Text(untouched.name), "Keep");
    EXPECT_EQ(untouched.type, 2);
}

TEST_F(ToolbarClassStorageTest, WritingBeyondTheItemListExtendsItToOneLineMore) {
    // A write behind the end gives the list one line more than the item's number: item 1 into no
    // list makes 2 lines, item 5 into 2 lines makes 6. Item 2 fits into the 2 lines and adds none.
    WriteToolbarClassItem(*m_table, 1, Item(1, "A"));
    EXPECT_EQ(ItemLineCount(), 2) << "item 1 into no list: 2 lines";
    WriteToolbarClassItem(*m_table, 2, Item(2, "B"));
    EXPECT_EQ(ItemLineCount(), 2) << "item 2 fits";

    WriteToolbarClassItem(*m_table, 5, Item(3, "E"));
    EXPECT_EQ(ItemLineCount(), 6) << "item 5 into 2 lines leaves 6";
    for (int32_t n : {3, 4, 6}) {
        ToolbarItem read = Item(4, "not read");
        read.Init();
        ReadToolbarClassItem(*m_table, n, read);
        EXPECT_EQ(read.type, 0) << n;
        EXPECT_EQ(read.number, 0) << n;
        EXPECT_EQ(Text(read.name), "") << n;
        EXPECT_EQ(Text(read.tip), "") << n;
    }
    ToolbarItem fifth;
    ReadToolbarClassItem(*m_table, 5, fifth);
    EXPECT_EQ(Text(fifth.name), "E");
    EXPECT_EQ(GetToolbarClassItemCount(*m_table), 0) << "the count is the caller's";
}

TEST_F(ToolbarClassStorageTest, FlagBitsOutsideTheThreeFlagsAreKept) {
    WriteToolbarClassItem(*m_table, 1, Item(1, "A"));
    {
        // Column 6 holds 9: bits 0 and 3.
        ListObject* list = OpenToolbarProperties(*m_table, true);
        // Reaches into the item list directly, since writing through an item record could set its
        // three flags but not bit 3. The change is made in the list itself and is there for the
        // next write.
        ValueCell* cell = list->CellAt(ToolbarLineItems, 1, true);
        auto* items = static_cast<ListObject*>(cell->GetList(false));
        FullValueCell nine;
        nine.SetInteger(9);
        items->SetCellValue(1, ToolbarItemColumnFlags, nine, false);
    }
    ToolbarItem cleared = Item(1, "A");
    // With all three flags off the write has to clear bit 0 and leave bit 3: 9 is 1001 in binary,
    // and 1000, which is 8, remains. Storing just the flags would give 0.
    cleared.disabled = cleared.down = cleared.selected = 0;
    WriteToolbarClassItem(*m_table, 1, cleared);
    ListObject* list = OpenToolbarProperties(*m_table, false);
    FullValueCell cell;
    list->GetCellValue(ToolbarLineItems, 1, TypeAsStored, 0, cell, false);
    auto* items = static_cast<ListObject*>(cell.GetList(false));
    FullValueCell flags;
    items->GetCellValue(1, ToolbarItemColumnFlags, TypeAsStored, 0, flags, false);
    EXPECT_EQ(flags.GetInteger(), 8);
    // Released only now, because the items pointer was taken from this cell and is used up to the
    // line before.
    cell.Release();
}

TEST_F(ToolbarClassStorageTest, DeletingAnItemMovesTheLaterOnesUp) {
    const char* names[] = {"A", "B", "C", "D"};
    for (int n = 1; n <= 4; ++n) {
        WriteToolbarClassItem(*m_table, n, Item(1, names[n - 1]));
        SetToolbarItemCount(*m_table, n);
    }
    DeleteToolbarItem(*m_table, 2);
    // The delete moves the lines but the count is the caller's, so it is lowered here by hand from
    // 4 to 3.
    SetToolbarItemCount(*m_table, 3);
    // There is no item 40; the call must leave the list alone, which the order "ACD" shows after
    // reopening.
    DeleteToolbarItem(*m_table, 40);
    SaveAndReopen();
    ASSERT_EQ(GetToolbarClassItemCount(*m_table), 3);
    std::string order;
    for (int n = 1; n <= 3; ++n) {
        ToolbarItem read;
        ReadToolbarClassItem(*m_table, n, read);
        order += Text(read.name);
    }
    EXPECT_EQ(order, "ACD");
}

TEST_F(ToolbarClassStorageTest, AHandleWithoutContentDoesNothing) {
    // A table made without a library or class has no content. Reading leaves the header's 42 in
    // place, opening gives null even for writing, and the writing calls come back without effect.
    ClassMethodTable empty;
    ToolbarClassHeader header;
    header.number = 42;
    ReadToolbarClassHeader(empty, header);
    EXPECT_EQ(header.number, 42);
    EXPECT_EQ(OpenToolbarProperties(empty, true), nullptr);
    SetToolbarNumber(empty, 3);
    WriteToolbarClassItem(empty, 1, Item(1, "A"));
    DeleteToolbarItem(empty, 1);
    EXPECT_EQ(GetToolbarClassItemCount(empty), 0);
}

} // namespace
