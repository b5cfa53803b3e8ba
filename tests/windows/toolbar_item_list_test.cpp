// The toolbar item list: its rows, its undo copy, and the geometry of a
// toolbar on each side in both looks and both button sizes.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "shell/drawing/drawing_settings.h"
#include "windows/toolbar_item_list.h"

namespace {

ToolbarItem Item(int16_t type, const char* name = "") {
    ToolbarItem item;
    item.InitAs(type, 0);
    item.name.AssignCText(name);
    return item;
}

// push, push, separator, list field, check: two buttons that share a
// border in the flat look, and a list field that vertical sides leave out.
ToolbarItemList MixedList(bool large) {
    ToolbarItemList list(large);
    for (int16_t type :
         {ToolbarPushButton, ToolbarPushButton, ToolbarSeparator, ToolbarListField, ToolbarCheckButton})
        list.WriteItem(0, Item(type));
    return list;
}

std::string Show(Rect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(ToolbarItemList, LengthsOfSmallToolbars) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    ToolbarItemList empty(false);
    EXPECT_EQ(empty.GetToolbarLength(ToolbarSideTop), 14);
    ToolbarItemList one(false);
    one.WriteItem(0, Item(ToolbarPushButton));
    EXPECT_EQ(one.GetToolbarLength(ToolbarSideTop), 8 + 24 + 6);
    one.SetLargeButtons(true);
    EXPECT_EQ(one.GetToolbarLength(ToolbarSideTop), 8 + 50 + 6) << "24 counts as 50 with large buttons";
    EXPECT_EQ(one.GetItemWidth(1), 50);
}

TEST(ToolbarItemList, AdjacentButtonsShareABorderOnlyInTheFlatLook) {
    ToolbarItemList list(false);
    list.WriteItem(0, Item(ToolbarPushButton));
    list.WriteItem(0, Item(ToolbarPushButton));
    {
        ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
        EXPECT_EQ(list.GetItemRect(ToolbarSideTop, 2).left, list.GetItemRect(ToolbarSideTop, 1).right - 1);
    }
    ScopedValue<bool> threeD(GraphicsSettings().threeDLook, true);
    EXPECT_EQ(list.GetItemRect(ToolbarSideTop, 2).left, list.GetItemRect(ToolbarSideTop, 1).right);
}

struct RectCase {
    bool threeD;
    bool large;
    int16_t side;
    int32_t row;
    const char* rect;
};

// The buttons and the separator of the mixed list (the list field's own
// height depends on the screen's layout units; it has its own test).
TEST(ToolbarItemList, ItemRectsBySideLookAndButtonSize) {
    const RectCase cases[] = {
        // flat look, small buttons: the second button starts on the first's border
        {false, false, ToolbarSideTop, 1, "6,3,30,25"},
        {false, false, ToolbarSideTop, 2, "29,3,53,25"},
        {false, false, ToolbarSideTop, 3, "53,3,58,25"},
        {false, false, ToolbarSideTop, 5, "128,3,152,25"},
        {false, false, ToolbarSideBottom, 5, "128,3,152,25"},
        {false, false, ToolbarSideFloating, 2, "29,3,53,25"},
        // vertical: buttons 22 long, the separator 5, the list field no room;
        // the drag window lays out by widths but stacks its items
        {false, false, ToolbarSideLeft, 1, "4,6,28,28"},
        {false, false, ToolbarSideLeft, 2, "4,27,28,49"},
        {false, false, ToolbarSideLeft, 3, "4,49,9,54"},
        {false, false, ToolbarSideLeft, 5, "4,54,28,76"},
        {false, false, ToolbarSideRight, 5, "4,54,28,76"},
        {false, false, ToolbarSideDrag, 2, "4,29,28,51"},
        // 3-D look: no shared borders, docked rows 2 lower, floating ones not
        {true, false, ToolbarSideTop, 2, "30,5,54,27"},
        {true, false, ToolbarSideTop, 5, "129,5,153,27"},
        {true, false, ToolbarSideFloating, 5, "129,3,153,25"},
        {true, false, ToolbarSideLeft, 5, "4,55,28,77"},
        // large buttons: 50 wide, 35 thick
        {false, true, ToolbarSideTop, 2, "55,3,105,38"},
        {false, true, ToolbarSideTop, 5, "180,3,230,38"},
        {true, true, ToolbarSideLeft, 2, "4,41,54,76"},
        {true, true, ToolbarSideLeft, 3, "4,76,9,81"},
        // past the last row
        {false, false, ToolbarSideTop, 6, "0,0,0,0"},
        {false, false, ToolbarSideTop, 0, "0,0,0,0"},
    };
    for (const RectCase& c : cases) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, c.threeD);
        ToolbarItemList list = MixedList(c.large);
        EXPECT_EQ(Show(list.GetItemRect(c.side, c.row)), c.rect)
            << "3-D " << c.threeD << " large " << c.large << " side " << c.side << " row " << c.row;
    }
}

struct ExtentCase {
    bool threeD;
    bool large;
    int16_t side;
    const char* extent;
};

TEST(ToolbarItemList, ExtentsBySideLookAndButtonSize) {
    const ExtentCase cases[] = {
        // horizontal: the length along, the host's horizontal thickness across
        {false, false, ToolbarSideTop, "0,0,160,30"},
        {true, false, ToolbarSideTop, "0,0,161,32"},
        {false, true, ToolbarSideBottom, "0,0,238,43"},
        {true, true, ToolbarSideBottom, "0,0,239,45"},
        {false, false, ToolbarSideDrag, "0,0,160,30"},
        {false, false, ToolbarSideTip, "0,0,160,30"},
        // vertical: 34 or 60 wide; the 3-D look shifts down, and right for side 4
        {false, false, ToolbarSideLeft, "0,0,34,84"},
        {true, false, ToolbarSideLeft, "0,2,34,87"},
        {true, false, ToolbarSideRight, "2,2,36,87"},
        {false, true, ToolbarSideRight, "0,0,60,123"},
        // floating: 45, 43, 32 or 30 high
        {true, true, ToolbarSideFloating, "0,0,239,45"},
        {false, true, ToolbarSideFloating, "0,0,238,43"},
        {true, false, ToolbarSideFloating, "0,0,161,32"},
        {false, false, ToolbarSideFloating, "0,0,160,30"},
    };
    for (const ExtentCase& c : cases) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, c.threeD);
        ToolbarItemList list = MixedList(c.large);
        EXPECT_EQ(Show(list.GetToolbarExtent(c.side)), c.extent)
            << "3-D " << c.threeD << " large " << c.large << " side " << c.side;
    }
}

TEST(ToolbarItemList, AListFieldIsCentredAcrossTheToolbarAndTakesNoRoomOnVerticalSides) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    for (bool large : {false, true}) {
        ToolbarItemList list = MixedList(large);
        int16_t height = ToolbarListFieldHeight();
        int16_t across = large ? 35 : 22;
        Rect field = list.GetItemRect(ToolbarSideTop, 4);
        EXPECT_EQ(field.Height(), height);
        EXPECT_EQ(field.top, 3 + (across - height) / 2);
        EXPECT_EQ(field.Width(), 70);
        // The check button after it starts where the separator ended on a
        // left dock.
        EXPECT_EQ(list.GetItemRect(ToolbarSideLeft, 5).top, list.GetItemRect(ToolbarSideLeft, 3).bottom);
    }
    ToolbarItemList without(false);
    for (int16_t type : {ToolbarPushButton, ToolbarPushButton, ToolbarSeparator, ToolbarCheckButton})
        without.WriteItem(0, Item(type));
    EXPECT_EQ(MixedList(false).GetToolbarLength(ToolbarSideLeft), without.GetToolbarLength(ToolbarSideLeft));
}

// Stored widths are any 16-bit value: the sums go past 32767 without
// wrapping round to negative coordinates.
TEST(ToolbarItemList, WideToolbarsStopAtTheEdgeOfTheCoordinateRange) {
    ScopedValue<bool> flat(GraphicsSettings().threeDLook, false);
    ToolbarItemList list(false);
    for (int n = 0; n < 80; ++n) {
        ToolbarItem item = Item(ToolbarPushButton);
        item.width = 450;
        list.WriteItem(0, item);
    }
    EXPECT_EQ(list.GetToolbarLength(ToolbarSideTop), 32767);
    EXPECT_EQ(list.GetToolbarExtent(ToolbarSideFloating).right, 32767);
    Rect last = list.GetItemRect(ToolbarSideTop, 80);
    EXPECT_GE(last.left, 0);
    EXPECT_EQ(last.right, 32767);
    Rect middle = list.GetItemRect(ToolbarSideTop, 60);
    EXPECT_EQ(middle.left, 6 + 59 * 449);
    ToolbarItemList negative(false);
    ToolbarItem item = Item(ToolbarPushButton);
    item.width = -32768;
    negative.WriteItem(0, item);
    negative.WriteItem(0, item);
    EXPECT_EQ(negative.GetToolbarLength(ToolbarSideTop), -32768 + 0) << "clamped, not wrapped";
}

TEST(ToolbarItemList, RowsUndoAndWidths) {
    ToolbarItemList list(false);
    ToolbarItem first = Item(ToolbarPushButton, "First");
    first.down = 7;
    list.WriteItem(0, first);
    list.WriteItem(1, Item(ToolbarListField, "Before"));
    ToolbarItem read;
    list.ReadItem(1, read);
    EXPECT_EQ(std::string(read.name.CText()), "Before") << "inserted before row 1";
    list.ReadItem(2, read);
    EXPECT_EQ(read.down, 1) << "flags are bits";
    EXPECT_TRUE(list.GetFlag(ToolbarFlagDown, 2));
    list.ReadItem(9, read);
    EXPECT_EQ(read.type, ToolbarSeparator);
    EXPECT_EQ(read.width, 5);

    list.SetItemWidth(1, 3);
    list.SetItemWidth(1, -1);
    EXPECT_EQ(list.GetItemWidth(1), 70) << "-1 stores the type's default";

    list.SetFlag(ToolbarFlagDisabled, 2, true);
    EXPECT_TRUE(list.GetFlag(ToolbarFlagDisabled, 2));
    list.SwapWithUndo();
    EXPECT_FALSE(list.GetFlag(ToolbarFlagDisabled, 2)) << "undo";
    list.SwapWithUndo();
    EXPECT_TRUE(list.GetFlag(ToolbarFlagDisabled, 2)) << "redo";
    list.SwapWithUndo();
    list.SwapWithUndo();
    EXPECT_TRUE(list.GetFlag(ToolbarFlagDisabled, 2)) << "twice restores";

    list.DeleteItem(1);
    EXPECT_EQ(list.RowCount(), 1);
    list.SwapWithUndo();
    EXPECT_EQ(list.RowCount(), 2);
    String255 text;
    list.SetItemText(1, ToolbarColumnTip, String255("tip"));
    list.GetItemText(1, ToolbarColumnTip, text);
    EXPECT_EQ(std::string(text.CText()), "tip");
    list.GetItemText(1, ToolbarColumnWidth, text);
    EXPECT_EQ(text.Length(), 0) << "not a character column";
}

} // namespace
