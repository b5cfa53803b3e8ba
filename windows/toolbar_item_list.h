// ToolbarItemList: the items of a toolbar while it is shown or edited, one
// row per item in toolbar order, with an undo copy of the rows, and the
// geometry of the toolbar on each side it can sit on.
//
// Rows are numbered from 1; a row holds what a ToolbarItem record holds
// (type, number, name, text, list name, the three flags, width, method and
// tip), and ReadItem and WriteItem move a row into and out of a record.
//
// The geometry: the length a toolbar needs along its side
// (GetToolbarLength), the Rect of each item (GetItemRect) and the Rect of the
// whole toolbar (GetToolbarExtent). Sides 1 top, 2 bottom, 3 left, 4 right
// are the docks, 5 and 6 the drag and tip windows of the toolbar host, 7 a
// floating toolbar; sides 3 and 4 are vertical, the others lay their items
// out horizontally. In the flat look (not the 3-D one) a button after a
// button shares its first pixel with the previous one. Widths are 16-bit
// values as stored; the sums are taken in 32 bits and every coordinate is
// kept within the 16-bit range, so a toolbar of many wide items ends at the
// edge of the range instead of wrapping round.
#pragma once

#include <cstdint>
#include <vector>

#include "library/store/toolbar_item.h"
#include "shell/drawing/geometry.h"

class CountedString;
class Library;

// Sides of a toolbar.
constexpr int16_t ToolbarSideTop = 1;
constexpr int16_t ToolbarSideBottom = 2;
constexpr int16_t ToolbarSideLeft = 3;
constexpr int16_t ToolbarSideRight = 4;
constexpr int16_t ToolbarSideDrag = 5;
constexpr int16_t ToolbarSideTip = 6;
constexpr int16_t ToolbarSideFloating = 7;

inline bool IsVerticalToolbarSide(int16_t side) {
    return side == ToolbarSideLeft || side == ToolbarSideRight;
}

// Columns of a row (the stored item list has the same nine).
constexpr int16_t ToolbarColumnType = 1;
constexpr int16_t ToolbarColumnNumber = 2;
constexpr int16_t ToolbarColumnName = 3;
constexpr int16_t ToolbarColumnText = 4;
constexpr int16_t ToolbarColumnListName = 5;
constexpr int16_t ToolbarColumnFlags = 6;
constexpr int16_t ToolbarColumnWidth = 7;
constexpr int16_t ToolbarColumnMethod = 8;
constexpr int16_t ToolbarColumnTip = 9;
// Bits of the flags column.
constexpr int16_t ToolbarFlagDisabled = 0;
constexpr int16_t ToolbarFlagDown = 1;
constexpr int16_t ToolbarFlagSelected = 2;

// Measures of toolbars in pixels: the thickness of a button across the
// toolbar, a button's width with large buttons, the thickness of a
// horizontal toolbar (2 less outside the 3-D look) and the width of a
// vertical one.
constexpr int16_t LargeButtonThickness = 35;
constexpr int16_t SmallButtonThickness = 22;
constexpr int16_t LargeButtonWidth = 50;
constexpr int16_t LargeHorizontalThickness = 45;
constexpr int16_t SmallHorizontalThickness = 32;
constexpr int16_t LargeVerticalWidth = 60;
constexpr int16_t SmallVerticalWidth = 34;
// A method number from this one on stands for a built-in command.
constexpr int16_t FirstToolbarCommandMethod = 11000;

// The thickness of a horizontal toolbar and the width of a vertical one.
int16_t ToolbarHorizontalThickness(bool largeButtons);
int16_t ToolbarVerticalWidth(bool largeButtons);
// The height of a list field on a toolbar.
int16_t ToolbarListFieldHeight();

// What a toolbar item runs: a method of a class (library, class item,
// method number); a method number from 11000 on is the built-in command of
// that number less 11000. Empty when the library is null.
struct ToolbarMethodAddress {
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;

    bool IsSet() const { return library != nullptr; }
};

class ToolbarItemList {
public:
    explicit ToolbarItemList(bool largeButtons);

    bool LargeButtons() const { return m_largeButtons; }
    void SetLargeButtons(bool large) { m_largeButtons = large; }
    int32_t RowCount() const { return static_cast<int32_t>(m_rows.size()); }

    // Takes a copy of the rows as the undo copy; every change that takes an
    // undo step calls it first.
    void SaveUndo();
    // Exchanges the rows and the undo copy (undo, and redo when repeated).
    void SwapWithUndo();

    // Fills the record from the row; without that row it becomes a
    // separator.
    void ReadItem(int32_t row, ToolbarItem& out) const;
    // Inserts a row before position (at the end when position is 0 or past
    // the last row) holding the record.
    void WriteItem(int32_t position, const ToolbarItem& item);
    // Removes the row when it exists.
    void DeleteItem(int32_t row);
    // Moves the row to stand before row to of the present list (at the end
    // when to is 0 or past the last row), one undo step for the whole move.
    // The row it ends up in, 0 when from is no row.
    int32_t MoveItem(int32_t from, int32_t to);

    // A character column (3, 4, 5, 8, 9) as text; the setter takes no undo
    // step. Other columns and missing rows read empty and store nothing.
    void GetItemText(int32_t row, int16_t column, CountedString& out) const;
    void SetItemText(int32_t row, int16_t column, const CountedString& text);
    int16_t GetItemType(int32_t row) const;
    void SetItemType(int16_t type, int32_t row);
    int16_t GetItemNumber(int32_t row) const;
    void SetItemNumber(int32_t row, int16_t number);
    // One bit (0 disabled, 1 down, 2 selected) of the flags column.
    bool GetFlag(int16_t bit, int32_t row) const;
    void SetFlag(int16_t bit, int32_t row, bool on);
    // The stored width, except that with large buttons a width of 24 on a
    // button counts as 50.
    int16_t GetItemWidth(int32_t row) const;
    // Stores the width; -1 stores the default width of the row's type (no
    // undo step).
    void SetItemWidth(int32_t row, int16_t width);

    // The geometry, in the current look.
    int16_t GetToolbarLength(int16_t side) const;
    Rect GetItemRect(int16_t side, int32_t row) const;
    Rect GetToolbarExtent(int16_t side) const;

private:
    // Whether the row starts one pixel early, on the border of the one
    // before it.
    bool SharesBorder(int32_t row) const;
    // How far the row advances the running position along the side (0 for
    // a list field on a vertical side, which takes no room there).
    int32_t Advance(int16_t side, int32_t row) const;
    const ToolbarItem* Row(int32_t row) const;
    ToolbarItem* Row(int32_t row);

    std::vector<ToolbarItem> m_rows;
    std::vector<ToolbarItem> m_undo;
    bool m_largeButtons;
};
