/*
 * Reads and writes the window-part settings kept in one properties row, and carries them into an
 * open window. Getters ask for the row with PropertiesRow(false) and take a missing row as zeros;
 * setters ask with true and drop the change when they get null. The option setters share one
 * column, so they all go through SetOptions, which leaves the other bits alone.
 * InstallClassButtonStrip and CopyClassPartSettings run the other way, from the row to the strip
 * and the container.
 */
#include "fields/window_class_parts.h"

#include <algorithm>
#include <string>

#include "core/host/screen_values.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/style_value.h"
#include "shell/dialogs/menu_names.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"
#include "windows/window_parts.h"

namespace {

uint32_t Options(ClassObjectIterator& iterator) {
    ListObject* row = iterator.PropertiesRow(false);
    return row == nullptr ? 0 : static_cast<uint32_t>(row->GetColumnInteger(ClassColumnOptions));
}

// Clears before it sets, so a bit named in both masks ends up on and a bit in neither keeps its
// value. With options of 0x86, a clear mask of 0x78 and a set mask of 0x18 the column becomes
// 0x9E.
void SetOptions(ClassObjectIterator& iterator, uint32_t clear, uint32_t set) {
    ListObject* row = iterator.PropertiesRow(true);
    if (row == nullptr)
        return;
    auto options = static_cast<uint32_t>(row->GetColumnInteger(ClassColumnOptions));
    row->SetColumnInteger(ClassColumnOptions, static_cast<int32_t>((options & ~clear) | set));
}

// A missing row reads as 0, which for ClassColumnHelpPane is also the mark of a class without
// strip settings, so callers need no separate test for the row.
int32_t Column(ClassObjectIterator& iterator, int16_t column) {
    ListObject* row = iterator.PropertiesRow(false);
    return row == nullptr ? 0 : row->GetColumnInteger(column);
}

// The pane list column's list; made (with its two columns) when asked.
ListObject* PaneListOf(ListObject& row, bool make) {
    ValueCell* cell = row.ColumnCell(ClassColumnPaneList, make);
    if (cell == nullptr)
        return nullptr;
    // For a reader a cell of another type counts as no list. A caller that wants the list made
    // loses whatever value the cell held.
    if (cell->Type() != TypeList) {
        if (!make)
            return nullptr;
        cell->SetEmpty();
    }
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    if (list == nullptr || !make)
        return list;
    FieldType type{TypeInteger, 4, 0};
    // Runs until the list reports two columns, so a list that already has one gains just the other
    // and a complete list is left as it is.
    while (list->RowColumnCount() < 2) {
        int16_t column = 0;
        list->DefineColumn(column, nullptr, type);
    }
    return list;
}

// The packed word means something only together with the library whose font set it indexes, so it
// is resolved against the library of the class's own address.
void FontOfWord(ClassObjectIterator& iterator, FontSpec& out) {
    StyleValue style;
    style.UnpackFontWord(StyleFontSizeStyle, static_cast<uint32_t>(Column(iterator, ClassColumnStripFont)));
    style.GetFontSpec(out, iterator.GetClassAddress().m_library, false);
}

} // namespace

bool GetClassOption19Bit1(ClassObjectIterator& iterator) {
    return (Options(iterator) & ClassOptionsMenuBar) != 0;
}

// The bit is named in the clear mask either way; with on false the set mask is 0 and the bit stays
// cleared.
void SetClassOption19Bit1(ClassObjectIterator& iterator, bool on) {
    SetOptions(iterator, ClassOptionsMenuBar, on ? ClassOptionsMenuBar : 0);
}

bool GetClassOption19Bit2(ClassObjectIterator& iterator) {
    return (Options(iterator) & ClassOptionsStrip) != 0;
}

void SetClassOption19Bit2(ClassObjectIterator& iterator, bool on) {
    SetOptions(iterator, ClassOptionsStrip, on ? ClassOptionsStrip : 0);
}

// Stored bits of 0x58 give side 3 (0x58 & 0x38 is 0x18, shifted down by 3) and the large flag, so
// 0x83. The flag is added after the side check: a side of 6 with large buttons reads as 0x80, or
// as 0x86 when raw.
uint8_t GetClassOption19Bits3To5(ClassObjectIterator& iterator, bool raw) {
    uint32_t options = Options(iterator);
    uint32_t side = (options & ClassOptionsSideMask) >> ClassOptionsSideShift;
    if (!raw && (side == 0 || side > LastToolbarSide))
        side = 0;
    if ((options & ClassOptionsLargeButtons) != 0)
        side |= ToolbarSettingLarge;
    return static_cast<uint8_t>(side);
}

// The reverse packing: 0x83 becomes 3 << 3 plus bit 6, so 0x58. Only the low three bits and the
// large flag of the value are used, and a side of 5 to 7 is stored unchanged, to be filtered when
// it is read.
void SetClassOption19Bits3To5(ClassObjectIterator& iterator, uint8_t value) {
    uint32_t set = (static_cast<uint32_t>(value & 7) << ClassOptionsSideShift) |
                   ((value & ToolbarSettingLarge) != 0 ? ClassOptionsLargeButtons : 0);
    SetOptions(iterator, ClassOptionsSideMask | ClassOptionsLargeButtons, set);
}

// The option bit and a list in the cell are both required, so a list left in the column stays
// hidden while the bit is off.
ListObject* GetClassMenuList(ClassObjectIterator& iterator) {
    if ((Options(iterator) & ClassOptionsMenuList) == 0)
        return nullptr;
    ListObject* row = iterator.PropertiesRow(false);
    ValueCell* cell = row != nullptr ? row->ColumnCell(ClassColumnMenuList, false) : nullptr;
    if (cell == nullptr || cell->Type() != TypeList)
        return nullptr;
    return static_cast<ListObject*>(cell->GetList(false));
}

// The new list is completed in a separate handle before the column is touched, so a failed
// ResetList leaves the old menus in place. The option bit comes last, once the list is in its
// cell; it therefore never announces a list that could not be stored.
void SetClassMenuList(ClassObjectIterator& iterator, ListObject& menus) {
    ListObject* row = iterator.PropertiesRow(true);
    if (row == nullptr)
        return;
    ListHandle stored;
    if (stored.ResetList(1) != 0)
        return;
    FieldType type{TypeCharacter, 255, 0};
    stored.DefineColumn(1, type);
    // A source without columns has nothing to read in column 1, so it is stored as an empty list,
    // with the option bit set all the same.
    const int32_t count = menus.ColumnCount() >= 1 ? menus.LineCount() : 0;
    stored.SetLineCount(count);
    const ItemAddress address = iterator.GetClassAddress();
    for (int32_t line = 1; line <= count; ++line) {
        FullValueCell value;
        menus.GetCellValue(line, 1, TypeAsStored, 0, value, false);
        String255 text;
        value.FormatText(text, false);
        Library* library = nullptr;
        int32_t menu = 0;
        // A built-in menu's name keeps its number, which reads the same
        // whatever the menu's title says.
        if (text.Length() > 0 && text.At(1) == '*' &&
            ResolveMenuName(address, text, nullptr, library, menu) && library == nullptr)
            text.AssignCText(("*" + std::to_string(menu)).c_str());
        FullValueCell character;
        character.SetData(TypeCharacter, text.Text(), text.Length(), 0);
        stored.SetCellValue(line, 1, character, false);
    }
    ValueCell* cell = row->ColumnCell(ClassColumnMenuList, true);
    if (cell == nullptr)
        return;
    cell->SetList(stored.List(), true);
    // The list went in through the cell and not through a setter of the row, so the row is told
    // separately that the column changed.
    row->MarkColumnChanged(ClassColumnMenuList);
    SetOptions(iterator, 0, ClassOptionsMenuList);
}

void GetClassButtonStripSettings(ClassObjectIterator& iterator, ButtonStripSettings& out) {
    int32_t help = Column(iterator, ClassColumnHelpPane);
    if (help == 0) {
        out.helpPane = 1;
        out.paneCount = 1;
        ScreenValues().defaultFontSpec(out.font);
        return;
    }
    // Here 0 means no help pane, while in the column 0 means no settings at all. The stored -1 is
    // therefore raised to 0, and SetClassButtonStripSettings turns it back into -1.
    out.helpPane = std::max(help, 0);
    ListObject* row = iterator.PropertiesRow(false);
    ListObject* panes = row != nullptr ? PaneListOf(*row, false) : nullptr;
    out.paneCount = panes != nullptr ? panes->LineCount() : 0;
    FontOfWord(iterator, out.font);
}

// The three columns are written independently: when no pane list can be had, the help pane and the
// font are still stored.
void SetClassButtonStripSettings(ClassObjectIterator& iterator, const ButtonStripSettings& settings) {
    ListObject* row = iterator.PropertiesRow(true);
    if (row == nullptr)
        return;
    row->SetColumnInteger(ClassColumnHelpPane, settings.helpPane > 0 ? settings.helpPane : -1);
    ListObject* panes = PaneListOf(*row, true);
    if (panes != nullptr) {
        int32_t had = panes->LineCount();
        int32_t count = std::clamp(settings.paneCount, 0, MaxStripPanes);
        panes->SetLineCount(count);
        for (int32_t line = had + 1; line <= count; ++line) {
            FullValueCell flags, width;
            flags.SetInteger(NewPaneFlags);
            width.SetInteger(NewPaneWidth);
            panes->SetCellValue(line, 1, flags, false);
            panes->SetCellValue(line, 2, width, false);
        }
    }
    StyleValue style;
    style.SetFromFont(iterator.GetClassAddress().m_library, false, settings.font);
    uint32_t word = 0;
    style.PackFontWord(StyleFontSizeStyle, word);
    row->SetColumnInteger(ClassColumnStripFont, static_cast<int32_t>(word));
}

uint8_t GetClassButtonStripHeight(ClassObjectIterator& iterator) {
    FontSpec font{};
    FontOfWord(iterator, font);
    DrawingPort port;
    return ButtonStripHeight(port.LineHeight(font));
}

void InstallClassButtonStrip(ClassObjectIterator& iterator, ButtonStripPart& strip, bool design) {
    int32_t help = Column(iterator, ClassColumnHelpPane);
    strip.m_design = design ? 1 : 0;
    strip.SetHelpPane(help, true);
    ListObject* row = iterator.PropertiesRow(false);
    // A help pane column of 0 means no strip settings, so a pane list that is still in the row is
    // ignored.
    ListObject* panes = help != 0 && row != nullptr ? PaneListOf(*row, false) : nullptr;
    if (panes == nullptr) {
        strip.SetPaneList(nullptr, false);
    } else if (design) {
        // Design mode hands over the class's own list, so the strip works on the stored panes
        // themselves. An open window gets a copy instead, which keeps its changes out of the
        // class.
        strip.SetPaneList(panes, false);
    } else {
        int16_t error = 0;
        strip.SetPaneList(ListObject::ListObjectCopy(*panes, error), true);
    }
    FontSpec font{};
    FontOfWord(iterator, font);
    strip.SetFont(font, 0);
}

void CopyClassPartSettings(ClassObjectIterator& iterator, ContainerObject& window) {
    uint32_t options = Options(iterator);
    window.m_toolbarSetting = GetClassOption19Bits3To5(iterator, false);
    // The large-buttons flag can be set without a side, giving 0x80; that is reduced to 0 so that
    // a nonzero setting always means a toolbar.
    if ((window.m_toolbarSetting & ToolbarSettingSideMask) == 0)
        window.m_toolbarSetting = 0;
    // The menu bar bit alone is not enough: without a stored menu list there is nothing to show in
    // the bar.
    window.m_menuBarWanted =
        (options & ClassOptionsMenuBar) != 0 && (options & ClassOptionsMenuList) != 0 ? 1 : 0;
    // A height of 0 stands for no strip, and the font is measured only when the strip bit is on.
    window.m_stripHeight = (options & ClassOptionsStrip) != 0 ? GetClassButtonStripHeight(iterator) : 0;
}
