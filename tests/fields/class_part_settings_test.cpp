// The part settings of a window class: the option bits of the toolbar, the
// strip and the menu bar, and the strip settings with their defaults and a
// pane list cut and grown.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_menus.h"
#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/window_class_parts.h"
#include "library/store/library.h"
#include "library/store/toolbar_item.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/dialogs/menu_names.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/command_state_source.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/window_class_parts_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/class_properties.h"
#include "windows/commands/class_menus_install.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

// Adds nothing to its base, which supplies the iterator and the helpers that read the class's
// columns, panes and cells; the derived name gives these tests a suite of their own.
class ClassPartSettingsTest : public WindowClassPartsTest {};

TEST_F(ClassPartSettingsTest, TheOptionBitsGiveTheToolbarSideSizeStripAndMenuBar) {
    // The setters and getters go through this iterator, while Column reads the stored word itself,
    // so each packing is checked from both ends.
    ClassObjectIterator& it = *m_iterator;
    // The bits of a new class other than these stay as they are.
    const uint32_t others = static_cast<uint32_t>(Column(ClassColumnOptions)) & ~0x7Eu;
    // The low three bits of the stored byte go to column bits 3 to 5 and its 0x80 goes to bit 6:
    // 0x84 gives 0x20 | 0x40 = 0x60. A plain read turns 5 and 6 into 0 but keeps the 0x80, so 0x85
    // reads as 0x80; a raw read returns what was stored.
    const struct {
        uint8_t stored;
        uint8_t value, raw;
        uint32_t column;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 1, 1, 1u << 3},
        {4 | 0x80, 4 | 0x80, 4 | 0x80, (4u << 3) | (1u << 6)},
        {6, 0, 6, 6u << 3},
        {5 | 0x80, 0x80, 5 | 0x80, (5u << 3) | (1u << 6)},
    };
    // The cases share one column, so the setter must also clear what the case before left. After
    // 0x84 has set bit 6, storing 6 must give 0x30 with bit 6 off.
    for (const auto& c : cases) {
        SetClassOption19Bits3To5(it, c.stored);
        EXPECT_EQ(GetClassOption19Bits3To5(it, false), c.value) << int(c.stored);
        EXPECT_EQ(GetClassOption19Bits3To5(it, true), c.raw) << int(c.stored);
        // The whole word is compared, so a setter that touches a neighbouring bit fails here. Bits
        // 1 and 2 are masked out of others and must be clear at this point.
        EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | c.column) << int(c.stored);
    }
    // Empties bits 3 to 6, so that the sums below hold only bits 1 and 2.
    SetClassOption19Bits3To5(it, 0);
    SetClassOption19Bit1(it, true);
    SetClassOption19Bit2(it, true);
    // Bit 1 is worth 2 and bit 2 is worth 4, hence 6; clearing bit 1 alone must leave the 4.
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | 6);
    EXPECT_TRUE(GetClassOption19Bit1(it));
    SetClassOption19Bit1(it, false);
    EXPECT_FALSE(GetClassOption19Bit1(it));
    EXPECT_TRUE(GetClassOption19Bit2(it));
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnOptions)), others | 4);
}

TEST_F(ClassPartSettingsTest, StripSettingsHaveDefaultsAndThePaneListIsCutAndGrown) {
    ClassObjectIterator& it = *m_iterator;
    ButtonStripSettings read;
    // Read before anything is set, so these are the defaults.
    GetClassButtonStripSettings(it, read);
    EXPECT_EQ(read.paneCount, 1);
    EXPECT_EQ(read.helpPane, 1);

    // Starting from the settings just read keeps every member that the test doesn't change, the
    // font among them.
    ButtonStripSettings five = read;
    five.paneCount = 5;
    five.helpPane = 2;
    SetClassButtonStripSettings(it, five);
    EXPECT_EQ(Column(ClassColumnHelpPane), 2);
    ASSERT_NE(Panes(), nullptr);
    ASSERT_EQ(Panes()->LineCount(), 5);
    for (int32_t line = 1; line <= 5; ++line) {
        // Lines added by growing the list are filled with these starting values, not left empty.
        EXPECT_EQ(Cell(Panes(), line, 1), 0x40000001);
        EXPECT_EQ(Cell(Panes(), line, 2), 60);
    }
    FullValueCell narrow;
    narrow.SetInteger(25);
    Panes()->SetCellValue(2, 2, narrow, false);
    ButtonStripSettings three = five;
    three.paneCount = 3;
    three.helpPane = 0;
    SetClassButtonStripSettings(it, three);
    // No help pane is 0 in the settings but -1 in the column; the getter turns it back into 0
    // further down.
    EXPECT_EQ(Column(ClassColumnHelpPane), -1);
    EXPECT_EQ(Panes()->LineCount(), 3);
    EXPECT_EQ(Cell(Panes(), 2, 2), 25) << "the lines kept keep their widths";
    ButtonStripSettings seven = three;
    seven.paneCount = 7;
    SetClassButtonStripSettings(it, seven);
    ASSERT_EQ(Panes()->LineCount(), 7);
    EXPECT_EQ(Cell(Panes(), 7, 2), 60);
    EXPECT_EQ(Cell(Panes(), 2, 2), 25);
    GetClassButtonStripSettings(it, read);
    EXPECT_EQ(read.paneCount, 7);
    EXPECT_EQ(read.helpPane, 0) << "none reads as 0";
    // The font goes back as its word and comes again.
    uint32_t word = static_cast<uint32_t>(Column(ClassColumnStripFont));
    SetClassButtonStripSettings(it, read);
    EXPECT_EQ(static_cast<uint32_t>(Column(ClassColumnStripFont)), word);
    EXPECT_GE(GetClassButtonStripHeight(it), 11 + 8);
}

std::string TextOf(ListObject* list, int32_t line) {
    FullValueCell value;
    list->GetCellValue(line, 1, TypeAsStored, 0, value, false);
    String255 text;
    value.FormatText(text, false);
    // Built from the pointer and the length, so the result doesn't depend on a terminating zero.
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A built-in menu named by "*" and its title is stored as "*" and its
// number, other lines as they are; installing the list shows the built-in
// menu's title on the bar.
TEST_F(ClassPartSettingsTest, AMenuListStoresABuiltInMenuByItsNumber) {
    // Being the first local, it is destroyed last, after the menu bar and the strings below.
    test_support::ResourceLibraryScope texts;
    ASSERT_NE(texts.Module(), nullptr);
    ClassObjectIterator& it = *m_iterator;
    EXPECT_EQ(GetClassMenuList(it), nullptr) << "no list before bit 7";
    String255 name;
    GetBuiltInMenuName(103, name);
    ASSERT_GT(name.Length(), 1);
    // Lower case makes the test show that a built-in menu's name is matched without regard to
    // case.
    std::string lower(reinterpret_cast<const char*>(name.Text()), name.Length());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // In order: a built-in name, a plain title, a starred name that matches no menu, a line
    // already in number form and an empty line. Only the first may change when stored.
    const std::vector<std::string> lines = {lower, "Mine", "*No such menu", "*104", ""};
    // A fatal failure inside the helper returns only from the helper; this wrapper ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(SetMenuLines(lines, 100));
    EXPECT_NE(static_cast<uint32_t>(Column(ClassColumnOptions)) & ClassOptionsMenuList, 0u);
    ListObject* stored = GetClassMenuList(it);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->LineCount(), 5);
    // List lines count from 1 and the vector from 0, hence the line - 1 in the comparison.
    const std::vector<std::string> expected = {"*103", "Mine", "*No such menu", "*104", ""};
    for (int32_t line = 1; line <= 5; ++line)
        EXPECT_EQ(TextOf(stored, line), expected[static_cast<size_t>(line - 1)]) << line;

    WindowMenuBar bar(MenuBarPartIdent, nullptr, Rect::Make(0, 0, 400, 20));
    InstallClassMenus(it, bar);
    MenuRef builtIn;
    // The storing checks have already run by now; only the comparison of titles needs the menu
    // itself.
    if (!builtIn.OpenBuiltIn(103))
        GTEST_SKIP() << "no built-in menus without the shell's menus";
    String255 title, shown;
    builtIn.GetLineText(0, title, true);
    builtIn.Release();
    ASSERT_GE(bar.TitleCount(), 1);
    // Titles on the bar count from 1, so this is the one made from the list's first line, "*103".
    bar.GetTitleText(1, shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()),
              std::string(reinterpret_cast<const char*>(title.Text()), title.Length()));
    bar.ClearTitles();
}

} // namespace
