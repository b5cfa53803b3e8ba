/*
 * Keeps toolbar rows in a vector and turns them into pixel geometry on demand, so nothing measured
 * is cached and a change of rows, button size or look shows in the next call. Row numbers from
 * outside pass through Row, which gives null outside the list; that is how the editing methods
 * tolerate bad numbers. Undo is one whole copy of the rows, taken before a change and exchanged by
 * SwapWithUndo. For the geometry, GetItemWidth feeds Advance, and GetToolbarLength and GetItemRect
 * both add up Advance and SharesBorder, so the two must stay in step.
 */
#include "windows/toolbar_item_list.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/window_geometry.h"

namespace {

// The running position starts here; an empty list asks for this length.
constexpr int32_t LengthStart = 8;
constexpr int32_t LengthEnd = 6;
// Equals LengthStart plus LengthEnd, 8 + 6, so an empty list measures the same as a sum over no
// rows.
constexpr int16_t EmptyLength = 14;
// Items start at 6 while the length adds 8 + 6 around them, which leaves 8 pixels after the last
// item.
constexpr int32_t PositionStart = 6;
// Offsets of an item across the toolbar.
constexpr int16_t HorizontalTop = 3;
// Two pixels lower than in the flat look, matching the two pixels of extra thickness, so 5 pixels
// stay free below a button in either look: 45 - 5 - 35 and 43 - 3 - 35.
constexpr int16_t HorizontalTop3D = 5;
constexpr int16_t VerticalLeft = 4;
// The height of a list field in layout units.
constexpr int32_t ListFieldUnits = 22;
constexpr int16_t ListFieldFlatHeight = 18;
// A floating toolbar's height with large buttons in the 3-D look, and what
// the flat look and small buttons take off it.
constexpr int16_t FloatingHeight = 45;
constexpr int16_t FloatingFlatLess = 2;
constexpr int16_t FloatingSmallLess = 13;
// The 3-D look moves a vertical toolbar's extent by this much.
constexpr int16_t VerticalExtentShift = 2;

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// coordinate.
int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Takes 64-bit edges so callers can add before clamping. An item wholly past the range gets both
// edges at 32767 and so has no width.
Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    Rect rect;
    rect.Set(Clamp16(left), Clamp16(top), Clamp16(right), Clamp16(bottom));
    return rect;
}

bool IsButtonType(int16_t type) {
    return type != ToolbarSeparator && type != ToolbarListField;
}

// Null for an unknown bit; GetFlag then reads false and SetFlag stores nothing.
uint8_t* FlagOf(ToolbarItem& item, int16_t bit) {
    switch (bit) {
    case ToolbarFlagDisabled:
        return &item.disabled;
    case ToolbarFlagDown:
        return &item.down;
    case ToolbarFlagSelected:
        return &item.selected;
    default:
        return nullptr;
    }
}

} // namespace

int16_t ToolbarHorizontalThickness(bool largeButtons) {
    int16_t thickness = largeButtons ? LargeHorizontalThickness : SmallHorizontalThickness;
    return ThreeDLook() ? thickness : static_cast<int16_t>(thickness - 2);
}

int16_t ToolbarVerticalWidth(bool largeButtons) {
    return largeButtons ? LargeVerticalWidth : SmallVerticalWidth;
}

int16_t ToolbarListFieldHeight() {
    // The lower flat height applies only while layout scaling leaves 22 units at 22 pixels; under
    // any other scaling the field is 22 high in both looks.
    if (ScaleLayoutY(ListFieldUnits) != ListFieldUnits)
        return static_cast<int16_t>(ListFieldUnits);
    return ThreeDLook() ? static_cast<int16_t>(ListFieldUnits) : ListFieldFlatHeight;
}

ToolbarItemList::ToolbarItemList(bool largeButtons) : m_largeButtons(largeButtons) {}

const ToolbarItem* ToolbarItemList::Row(int32_t row) const {
    return row >= 1 && row <= RowCount() ? &m_rows[static_cast<size_t>(row - 1)] : nullptr;
}

ToolbarItem* ToolbarItemList::Row(int32_t row) {
    return row >= 1 && row <= RowCount() ? &m_rows[static_cast<size_t>(row - 1)] : nullptr;
}

void ToolbarItemList::SaveUndo() {
    m_undo = m_rows;
}

// Exchanges without copying, so a second call restores the first state. Until SaveUndo has run the
// undo copy is empty, and a swap would leave the list without rows.
void ToolbarItemList::SwapWithUndo() {
    m_rows.swap(m_undo);
}

void ToolbarItemList::ReadItem(int32_t row, ToolbarItem& out) const {
    if (const ToolbarItem* item = Row(row)) {
        out = *item;
        return;
    }
    out.InitAs(ToolbarSeparator, 0);
}

void ToolbarItemList::WriteItem(int32_t position, const ToolbarItem& item) {
    SaveUndo();
    ToolbarItem stored = item;
    // Flags are stored as exactly 0 or 1, whatever nonzero value the record carried.
    stored.disabled = stored.disabled != 0 ? 1 : 0;
    stored.down = stored.down != 0 ? 1 : 0;
    stored.selected = stored.selected != 0 ? 1 : 0;
    if (position < 1 || position > RowCount())
        m_rows.push_back(stored);
    else
        m_rows.insert(m_rows.begin() + (position - 1), stored);
}

void ToolbarItemList::DeleteItem(int32_t row) {
    SaveUndo();
    if (Row(row) != nullptr)
        m_rows.erase(m_rows.begin() + (row - 1));
}

// With rows A B C D, moving 1 to 3 takes A out, lowers the target to 2 and gives B A C D, with A
// before C as asked. Moving 4 to 2 needs no correction and gives A D B C. A bad from returns
// before SaveUndo, so the earlier undo copy survives.
int32_t ToolbarItemList::MoveItem(int32_t from, int32_t to) {
    if (Row(from) == nullptr)
        return 0;
    SaveUndo();
    // Copied out first, because erase destroys the row's old place.
    ToolbarItem item = m_rows[from - 1];
    m_rows.erase(m_rows.begin() + (from - 1));
    // The rows after the one taken out have moved up by one.
    int32_t place = to < 1 || to > RowCount() + 1 ? RowCount() + 1 : (to > from ? to - 1 : to);
    m_rows.insert(m_rows.begin() + (place - 1), item);
    return place;
}

void ToolbarItemList::GetItemText(int32_t row, int16_t column, CountedString& out) const {
    // Emptied before any check, so the caller's earlier text cannot remain when nothing is copied.
    out.SetLength(0);
    const ToolbarItem* item = Row(row);
    if (item == nullptr)
        return;
    switch (column) {
    case ToolbarColumnName:
        out.Copy(item->name);
        break;
    case ToolbarColumnText:
        out.Copy(item->text);
        break;
    case ToolbarColumnListName:
        out.Copy(item->listName);
        break;
    case ToolbarColumnMethod:
        out.Copy(item->method);
        break;
    case ToolbarColumnTip:
        out.Copy(item->tip);
        break;
    default:
        break;
    }
}

// A caller that wants the text change to be undoable has to call SaveUndo first.
void ToolbarItemList::SetItemText(int32_t row, int16_t column, const CountedString& text) {
    ToolbarItem* item = Row(row);
    if (item == nullptr)
        return;
    switch (column) {
    case ToolbarColumnName:
        item->name.Copy(text);
        break;
    case ToolbarColumnText:
        item->text.Copy(text);
        break;
    case ToolbarColumnListName:
        item->listName.Copy(text);
        break;
    case ToolbarColumnMethod:
        item->method.Copy(text);
        break;
    case ToolbarColumnTip:
        item->tip.Copy(text);
        break;
    default:
        break;
    }
}

int16_t ToolbarItemList::GetItemType(int32_t row) const {
    const ToolbarItem* item = Row(row);
    return item != nullptr ? item->type : 0;
}

void ToolbarItemList::SetItemType(int16_t type, int32_t row) {
    SaveUndo();
    if (ToolbarItem* item = Row(row))
        item->type = type;
}

int16_t ToolbarItemList::GetItemNumber(int32_t row) const {
    const ToolbarItem* item = Row(row);
    return item != nullptr ? item->number : 0;
}

void ToolbarItemList::SetItemNumber(int32_t row, int16_t number) {
    SaveUndo();
    if (ToolbarItem* item = Row(row))
        item->number = number;
}

bool ToolbarItemList::GetFlag(int16_t bit, int32_t row) const {
    const ToolbarItem* item = Row(row);
    if (item == nullptr)
        return false;
    // FlagOf needs a row it may change, so this const method hands it a copy.
    ToolbarItem copy = *item;
    uint8_t* flag = FlagOf(copy, bit);
    return flag != nullptr && *flag != 0;
}

void ToolbarItemList::SetFlag(int16_t bit, int32_t row, bool on) {
    SaveUndo();
    if (ToolbarItem* item = Row(row))
        if (uint8_t* flag = FlagOf(*item, bit))
            *flag = on ? 1 : 0;
}

int16_t ToolbarItemList::GetItemWidth(int32_t row) const {
    const ToolbarItem* item = Row(row);
    if (item == nullptr)
        return 0;
    // The stored width stays 24, so switching back to small buttons restores it. Buttons of other
    // widths, separators and list fields keep their own width.
    if (m_largeButtons && item->width == ToolbarButtonWidth && IsButtonType(item->type))
        return LargeButtonWidth;
    return item->width;
}

void ToolbarItemList::SetItemWidth(int32_t row, int16_t width) {
    ToolbarItem* item = Row(row);
    if (item == nullptr)
        return;
    // The default follows the type the row has now, so set the type before passing -1.
    item->width = width == -1 ? ToolbarDefaultWidth(item->type) : width;
}

// Row 1 has no predecessor, and a separator or list field on either side of the boundary prevents
// sharing.
bool ToolbarItemList::SharesBorder(int32_t row) const {
    if (ThreeDLook() || row < 2)
        return false;
    return IsButtonType(GetItemType(row)) && IsButtonType(GetItemType(row - 1));
}

int32_t ToolbarItemList::Advance(int16_t side, int32_t row) const {
    int16_t type = GetItemType(row);
    if (!IsVerticalToolbarSide(side))
        return GetItemWidth(row);
    if (type == ToolbarListField)
        return 0;
    if (type == ToolbarSeparator)
        return ToolbarSeparatorWidth;
    return m_largeButtons ? LargeButtonThickness : SmallButtonThickness;
}

// Two small flat buttons of width 24 on top give 8 + 24 + 24 - 1 + 6 = 61.
int16_t ToolbarItemList::GetToolbarLength(int16_t side) const {
    if (m_rows.empty())
        return EmptyLength;
    int64_t length = LengthStart;
    for (int32_t row = 1; row <= RowCount(); ++row) {
        if (IsVerticalToolbarSide(side) && GetItemType(row) == ToolbarListField)
            continue;
        length += Advance(side, row);
        if (SharesBorder(row))
            --length;
    }
    return Clamp16(length + LengthEnd);
}

// Walks the rows before this one to find its start. For two small flat buttons of width 24 on top,
// the first spans 6 to 30 and the second 29 to 53, overlapping by the shared pixel. A missing row
// gives an empty Rect.
Rect ToolbarItemList::GetItemRect(int16_t side, int32_t row) const {
    Rect rect;
    rect.SetEmpty();
    if (row < 1 || row > RowCount())
        return rect;
    bool vertical = IsVerticalToolbarSide(side);
    int64_t position = PositionStart;
    for (int32_t before = 1; before < row; ++before) {
        if (vertical && GetItemType(before) == ToolbarListField)
            continue;
        if (SharesBorder(before))
            --position;
        position += Advance(side, before);
    }
    if (SharesBorder(row))
        --position;
    int16_t type = GetItemType(row);
    int16_t buttonThickness = m_largeButtons ? LargeButtonThickness : SmallButtonThickness;
    int16_t fieldHeight = ToolbarListFieldHeight();
    int16_t thickness = type == ToolbarListField ? fieldHeight : buttonThickness;
    int64_t width = GetItemWidth(row);
    if (side == ToolbarSideTop || side == ToolbarSideBottom) {
        int16_t top = ThreeDLook() ? HorizontalTop3D : HorizontalTop;
        rect = ClampedRect(position, top, position + width, int64_t(top) + thickness);
    } else if (side == ToolbarSideFloating) {
        rect = ClampedRect(position, HorizontalTop, position + width, int64_t(thickness) + HorizontalTop);
    } else {
        // A separator's length here must equal what Advance adds for it, so that its Rect ends
        // where the next item starts.
        int64_t length = type == ToolbarSeparator ? ToolbarSeparatorWidth : thickness;
        rect = ClampedRect(VerticalLeft, position, width + VerticalLeft, position + length);
    }
    if (type == ToolbarListField) {
        // Centres the field against the buttons: with large buttons a 22 pixel field moves down
        // (35 - 22) / 2 = 6, an 18 pixel one 8.
        auto down = static_cast<int16_t>((buttonThickness - fieldHeight) / 2);
        rect = ClampedRect(rect.left, int64_t(rect.top) + down, rect.right, int64_t(rect.bottom) + down);
    }
    return rect;
}

Rect ToolbarItemList::GetToolbarExtent(int16_t side) const {
    int16_t length = GetToolbarLength(side);
    if (IsVerticalToolbarSide(side)) {
        int16_t width = ToolbarVerticalWidth(m_largeButtons);
        int16_t dx = 0, dy = 0;
        // In the 3-D look a large right toolbar of length 100 gets the Rect 2, 2, 62, 102, and a
        // left one 0, 2, 60, 102; the shift moves the Rect without resizing it.
        if (ThreeDLook()) {
            dy = VerticalExtentShift;
            if (side == ToolbarSideRight)
                dx = VerticalExtentShift;
        }
        return ClampedRect(dx, dy, int64_t(width) + dx, int64_t(length) + dy);
    }
    if (side == ToolbarSideFloating) {
        // The results, 45 or 43 with large buttons and 32 or 30 with small ones, equal those of
        // ToolbarHorizontalThickness, though they come from separate constants.
        int16_t height = FloatingHeight;
        if (!ThreeDLook())
            height = static_cast<int16_t>(height - FloatingFlatLess);
        if (!m_largeButtons)
            height = static_cast<int16_t>(height - FloatingSmallLess);
        return ClampedRect(0, 0, length, height);
    }
    return ClampedRect(0, 0, length, ToolbarHorizontalThickness(m_largeButtons));
}
