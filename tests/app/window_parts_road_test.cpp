// The window parts road: the example's library made twice, first with the
// road's start (the figures method makes the data file road-data), then
// with a start that opens that data file and the window ENTRY. ENTRY is
// given window parts the way a developer gives them in its class settings:
// a menu bar of the menu class ROADMENU (whose line Mark writes a pane's
// text) and the built-in Edit menu; the toolbar TOOLS at the top, whose
// button Find runs ENTRY's find method and whose second button a built-in
// command; and a button strip of three panes: the help pane, the pane its
// method 0 sets to the count of items, and one left empty until Mark
// writes it. The
// real program is started on it on a private Xvfb server and driven by the
// window parts road's probe (window_parts_road_probe.cpp tells the steps).
// The program ends with exit code 0 and nothing on standard error within
// two minutes.
#include "main_road_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/lists/list_handle.h"
#include "fields/window_class_parts.h"
#include "library/store/toolbar_item.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"
#include "tests/support/road_window_layout.h"
#include "windows/button_strip_part.h"

namespace {

using namespace main_road;

// ENTRY's method 0: the example's, with the count of items written into
// pane 2 of its strip first.
constexpr const char* CountingEnter = "Set main file {ITEMS}\r\n"
                                      "End of parameters\r\n"
                                      "Local variable COUNT (Long integer)\r\n"
                                      "Calculate COUNT as {0}\r\n"
                                      "Find first on ITEMS:ID\r\n"
                                      "While flag true\r\n"
                                      "Calculate COUNT as {COUNT+1}\r\n"
                                      "Next record on ITEMS:ID\r\n"
                                      "End while\r\n"
                                      "Calculate $cwind:$buttonstrip:$panes:2:$valuetext as {con(COUNT;' items')}\r\n"
                                      "Repeat\r\n"
                                      "Prepare for insert\r\n"
                                      "Redraw all fields\r\n"
                                      "Enter data\r\n"
                                      "If flag true\r\n"
                                      "Update files\r\n"
                                      "End if\r\n"
                                      "Until flag false\r\n"
                                      "Close window ENTRY\r\n";
// ENTRY's find method, with the help line its button shows.
constexpr const char* HelpedFind = "Match text {'Finds the item of the ID typed'}\r\n"
                                   "Find by index on ITEMS:ID {ITEMS:ID}\r\n"
                                   "Redraw all fields\r\n";

class WindowPartsRoad : public MainRoadTest {
protected:
    // ENTRY's part settings and its toolbar, stored in the library in this
    // process. False when the library or the class cannot be opened.
    bool GiveEntryItsParts(const std::string& name) {
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        platform::ModuleRecord* texts = platform::LoadLibrary((m_root / "bin/zervares.so").c_str());
        platform::ModuleRecord* previous = ResourceLibrary();
        SetResourceLibrary(texts);
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        bool done = false;
        if (texts != nullptr && StartDataManagement() == 0) {
            ClassStore().SetConvertedContent(true);
            LibraryFile library;
            String255 folder((Work().string() + "/").c_str());
            if (library.Open(nullptr, String255(name.c_str()), &folder, 0, false, false, false, false, nullptr) ==
                0) {
                done = StoreParts(library);
                library.Close();
            }
            StopDataManagement();
        }
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(previous);
        if (texts != nullptr)
            platform::FreeLibrary(texts);
        return done;
    }

private:
    // Room for the menu bar and the toolbar above the objects, and for the
    // strip below them.
    static constexpr int16_t PartsAbove = 52, PartsBelow = 26;
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
    static bool StoreParts(LibraryFile& library) {
        int32_t item = 0, type = 0;
        String255 className;
        bool found = false;
        while (!found && library.NextItemByName(item, &className, type, true, true))
            found = std::string(className.CText()) == test_support::RoadWindowClass;
        if (!found)
            return false;
        {
            int16_t error = 0;
            ClassObjectIterator it(&library, item, false, &error);
            if (error != 0)
                return false;
            // The objects move down below the menu bar and the toolbar, and
            // the window grows by them and the strip.
            for (int32_t n = 1; n <= test_support::RoadWindowObjectCount; ++n)
                if (it.SeekIndex(n))
                    it.SetColumn(ObjectColumnTop, it.GetColumn(ObjectColumnTop) + PartsAbove);
            Rect rect;
            ClassDefinition::GetWindowRect(it, rect);
            ClassDefinition::SetWindowRect(it, Pack(rect.left, rect.top),
                                           Pack(rect.right, static_cast<int16_t>(rect.bottom + PartsAbove +
                                                                                   PartsBelow)));
            SetClassOption19Bit1(it, true);
            SetClassOption19Bit2(it, true);
            SetClassOption19Bits3To5(it, 1);
            ListHandle menus;
            FieldType character{TypeCharacter, 255, 0};
            if (menus.ResetList(1) != 0 || menus.DefineColumn(1, character) != 1 || menus.SetLineCount(2) != 0)
                return false;
            // The menu class, then the built-in Edit menu.
            const char* lines[] = {"ROADMENU", "*103"};
            for (int32_t n = 1; n <= 2; ++n) {
                FullValueCell text;
                text.SetData(TypeCharacter, lines[n - 1], static_cast<int32_t>(std::strlen(lines[n - 1])), 0);
                menus.SetCellValue(n, 1, text, false);
            }
            SetClassMenuList(it, *menus.List());
            menus.DestroyList();
            ButtonStripSettings strip;
            GetClassButtonStripSettings(it, strip);
            strip.paneCount = 3;
            strip.helpPane = 1;
            SetClassButtonStripSettings(it, strip);
            ValueCell* cell = it.PropertiesRow(true)->ColumnCell(ClassColumnPaneList, true);
            auto* panes = static_cast<ListObject*>(cell->GetList(false));
            FullValueCell value;
            value.SetInteger(PaneFramed | 1 | (PaneSizingStretch << PaneSizingShift));
            panes->SetCellValue(1, 1, value, false);
            value.SetInteger(100);
            panes->SetCellValue(2, 2, value, false);
            if (it.Save(true) != 0)
                return false;
        }
        int16_t error = 0;
        ClassMethodTable table(&library, item, error);
        if (error != 0)
            return false;
        ToolbarItem find;
        find.InitAs(ToolbarPushButton, 0);
        find.name.AssignCText("Find");
        find.text.AssignCText("Find");
        find.method.AssignCText("ENTRY/6");
        find.tip.AssignCText("Find the item");
        WriteToolbarClassItem(table, 1, find);
        ToolbarItem command;
        command.InitAs(ToolbarPushButton, 0);
        command.name.AssignCText("Command");
        command.method.AssignCText("11005");
        command.tip.AssignCText("A built-in command");
        WriteToolbarClassItem(table, 2, command);
        SetToolbarItemCount(table, 2);
        SetToolbarName(table, String255("TOOLS"));
        SetToolbarFlagB(table, 1);
        return table.Save(true) == 0;
    }
};

TEST_F(WindowPartsRoad, UnderXvfb) {
    if (std::string(ZERVA_WINDOW_PARTS_ROAD_PROBE).empty())
        GTEST_SKIP() << "the window parts road's probe needs X11 with XTest and cairo";
    const std::string name = "PARTS.zv7";
    Outcome made = MakeLibrary(name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    Outcome figures = Run("PARTS");
    ASSERT_EQ(figures.exitCode, 0) << figures.errors;
    made = MakeLibrary(name, "Open data file {road-data}\r\nOpen window ENTRY\r\n",
                       {{"ENTRY/0-Enter.txt", CountingEnter},
                        {"ENTRY/6-Find.txt", HelpedFind},
                        {"menus/ROADMENU/0-Road.txt", "Calculate #S1 as {''}\r\n"},
                        {"menus/ROADMENU/1-Mark.txt",
                         "Calculate $iwindows:ENTRY:$buttonstrip:$panes:3:$valuetext as {'Marked'}\r\n"}});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_TRUE(GiveEntryItsParts(name));

    ExpectCleanProbeRun(ZERVA_WINDOW_PARTS_ROAD_PROBE, "PARTS");
}

} // namespace
