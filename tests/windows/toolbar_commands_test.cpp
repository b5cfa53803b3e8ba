// The toolbar commands run by methods typed as their lines: the toolbar of
// a menu class or a window class installed in the dock area after its name
// or in its own, removed and redrawn; a dock area shown with large buttons
// and hidden; a name of no class and an area out of range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "library/store/library.h"
#include "library/store/toolbar_item.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "method/stored_method_line.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/commands/toolbar_commands.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

using field_records::Text;

// Runs toolbar commands the way a method would and looks at the dock areas afterwards.
// ClassWithToolbar stores a class with a toolbar, Run parses typed lines into a method of the
// runner class and executes it through the action queue, and SideOf tells where a named panel
// ended up. The tests share one toolbar host and one runner, both set up afresh for each test, and
// every Run stores its lines under the same method number. Other tests call the line parser,
// SplitToolbarPlace or a panel directly, without a run.
constexpr int16_t RunMethodNumber = 9;

class ToolbarCommandsRun : public WindowRunTest {
protected:
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before anything is built on it. The host is fetched after the toolbar globals are
    // created.
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        CommandGroupList::Load();
        CreateToolbarGlobals();
        host = ProgramToolbarHost();
        m_runner = Create(m_library, "Runner", ClassTypeWindow);
    }
    // Undoes SetUp in reverse, with the base last. The queue is emptied first, so no context left
    // by a test outlives the toolbar globals.
    void TearDown() override {
        m_queue.DeleteAll();
        DestroyToolbarGlobals();
        CommandGroupList::Release();
        WindowRunTest::TearDown();
    }
    // A class of the type whose toolbar has the items (push buttons) and
    // shows on the side it names.
    int32_t ClassWithToolbar(const char* name, int32_t type, const char* toolbar, int16_t side, int items) {
        int32_t item = Create(m_library, name, type);
        int16_t error = 0;
        ClassMethodTable table(m_library, item, error);
        EXPECT_EQ(error, 0);
        for (int n = 1; n <= items; ++n) {
            ToolbarItem button;
            button.InitAs(ToolbarPushButton, static_cast<int16_t>(100 + n));
            button.name.AssignCText(("B" + std::to_string(n)).c_str());
            WriteToolbarClassItem(table, n, button);
        }
        // The count is stored apart from the rows, so items = 0 gives a class with a named toolbar
        // and no buttons, which the empty toolbar test relies on.
        SetToolbarItemCount(table, items);
        SetToolbarNumber(table, side);
        SetToolbarName(table, String255(toolbar));
        table.Save(true);
        return item;
    }
    // Runs the typed lines as a method of the runner: the error the run
    // answers.
    int16_t Run(const std::vector<std::string>& lines) {
        int16_t error = 0;
        {
            // The inner block ends the table's life before the method runs: the lines are stored
            // and saved, the table is destroyed, and the run starts from what the library holds.
            ClassMethodTable table(m_library, m_runner, error);
            EXPECT_EQ(error, 0);
            MethodCode code;
            ItemAddress scope;
            scope.SetFromLibraryItem(m_library, m_runner);
            int16_t n = 0;
            for (const std::string& text : lines) {
                EditableCommandLine line;
                String255 message;
                // EXPECT is used because ASSERT returns without a value and does not compile in a
                // function that answers an int16_t. A line that fails to parse is therefore
                // reported and the run still goes ahead.
                EXPECT_EQ(ParseMethodLine(&table, scope, reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<int32_t>(text.size()), line, message),
                          0);
                EXPECT_EQ(message.Length(), 0) << text << ": " << Text(message);
                code.ReplaceLine(++n, line);
            }
            code.SetMethodNumber(RunMethodNumber);
            EXPECT_EQ(table.StoreMethod(code), 0);
            table.Save(true);
        }
        auto context = std::make_unique<ExecutionContext>(m_library, m_runner, RunMethodNumber);
        // The plain pointer has to be taken before the move, which leaves context null. The queue
        // owns the context from then on, and the pointer is used for the run alone, before
        // DeleteAll.
        ExecutionContext* running = context.get();
        m_queue.ActionQueue::PushFront(std::move(context));
        int16_t answer = RunActionQueue(&m_queue, running, nullptr);
        m_queue.DeleteAll();
        m_display.Pump();
        return answer;
    }
    // The side of the dock part that shows the panel of the name, 0 when
    // none does.
    int16_t SideOf(const char* name) {
        ToolbarPart* part = nullptr;
        ToolbarPanel* panel = nullptr;
        if (!host->FindPanelByName(String255(name), part, panel))
            return 0;
        // Installed sides run from 1 to 4 in these tests, so 0 is free to mean that no panel has
        // the name.
        return part->Side();
    }

    ToolbarHost* host = nullptr;
    int32_t m_runner = 0;
};

TEST_F(ToolbarCommandsRun, TheLinesAreTheToolbarCommands) {
    ItemAddress scope;
    const struct {
        const char* text;
        uint16_t command;
    } cases[] = {
        {"Set toolbar button size 1", CommandSetToolbarButtonSize},
        {"Hide toolbar 1", CommandHideToolbar},
        {"Install toolbar Tools", CommandInstallToolbar},
        {"Remove toolbar Tools", CommandRemoveToolbar},
        {"Redraw toolbar Tools", CommandRedrawToolbar},
    };
    for (const auto& c : cases) {
        EditableCommandLine line;
        String255 error;
        ASSERT_EQ(ParseMethodLine(nullptr, scope, reinterpret_cast<const uint8_t*>(c.text),
                                  static_cast<int32_t>(std::char_traits<char>::length(c.text)), line, error),
                  0);
        EXPECT_EQ(line.Command(), c.command) << c.text;
    }
}

TEST_F(ToolbarCommandsRun, AnInstallGoesToTheAreaAfterTheSlashOrTheToolbarsOwn) {
    // The class name and the toolbar name differ on purpose: commands take the class name Tools,
    // while panels are found by the stored name Tools bar. The stored side is the bottom, which is
    // what /0 and /sideways fall back to.
    ClassWithToolbar("Tools", ClassTypeMenu, "Tools bar", DockBottom, 3);
    const struct {
        const char* line;
        int16_t side;
    } cases[] = {
        {"Install toolbar Tools", DockBottom},          {"Install toolbar Tools/3", DockLeft},
        {"Install toolbar Tools/ 4", DockRight},        {"Install toolbar Tools/0", DockBottom},
        {"Install toolbar Tools/sideways", DockBottom}, {"Install toolbar Tools/1", DockTop},
    };
    // The installs follow each other on one host without a removal between them, so each case
    // starts with the panel of the case before, sometimes on another side.
    for (const auto& c : cases) {
        ASSERT_EQ(Run({c.line}), 0) << c.line;
        EXPECT_EQ(SideOf("Tools bar"), c.side) << c.line;
        ToolbarPart* part = host->ToolbarAt(c.side);
        // A second install replaces the panel: the part holds one.
        int panels = 0;
        for (VisualObject* child = part->FirstChild(); child != nullptr; child = part->NextChild(child))
            ++panels;
        EXPECT_EQ(panels, 1) << c.line;
    }
}

TEST_F(ToolbarCommandsRun, AWindowClassIsFoundWhenNoMenuClassHasTheName) {
    ClassWithToolbar("Orders", ClassTypeWindow, "Orders bar", DockTop, 2);
    ASSERT_EQ(Run({"Install toolbar Orders"}), 0);
    EXPECT_EQ(SideOf("Orders bar"), DockTop);
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    ASSERT_TRUE(host->FindPanelByName(String255("Orders bar"), part, panel));
    EXPECT_EQ(panel->Items().RowCount(), 2);
}

TEST_F(ToolbarCommandsRun, ANameOfNoClassIsAnErrorAndAnEmptyToolbarIsNotInstalled) {
    ClassWithToolbar("Empty", ClassTypeMenu, "Empty bar", DockTop, 0);
    // A name of nothing is told by name; a computed name that is empty
    // names no class.
    EXPECT_EQ(Run({"Install toolbar Nothing"}), ErrorExplained);
    EXPECT_EQ(Run({"Remove toolbar Nothing"}), ErrorExplained);
    EXPECT_EQ(Run({"Install toolbar ['']"}), ErrorNoMenuClass);
    // An empty toolbar is not an error, unlike an unknown name: the run answers 0 and no panel
    // appears.
    EXPECT_EQ(Run({"Install toolbar Empty"}), 0);
    EXPECT_EQ(SideOf("Empty bar"), 0);
}

TEST_F(ToolbarCommandsRun, RemoveTakesThePanelAwayAndRemovingNoneDoesNothing) {
    // The stored side is the top and the install asks for area 2, so finding the panel at the
    // bottom proves that the area after the slash wins.
    ClassWithToolbar("Tools", ClassTypeMenu, "Tools bar", DockTop, 2);
    ASSERT_EQ(Run({"Install toolbar Tools/2"}), 0);
    ASSERT_EQ(SideOf("Tools bar"), DockBottom);
    EXPECT_EQ(Run({"Redraw toolbar (Data only) Tools"}), 0);
    EXPECT_EQ(Run({"Remove toolbar Tools"}), 0);
    EXPECT_EQ(SideOf("Tools bar"), 0);
    EXPECT_FALSE(host->ToolbarAt(DockBottom)->HasPanels());
    // The class still exists here and just its panel is gone, so both commands answer 0. The
    // unknown class name Nothing gives ErrorExplained instead.
    EXPECT_EQ(Run({"Remove toolbar Tools", "Redraw toolbar Tools"}), 0);
}

TEST_F(ToolbarCommandsRun, AnAreaIsShownWithItsButtonSizeAndHiddenAndOthersAreLeftAlone) {
    ASSERT_FALSE(host->ToolbarAt(DockLeft)->IsShown());
    ASSERT_EQ(Run({"Set toolbar button size (Large buttons) 3"}), 0);
    EXPECT_TRUE(host->ToolbarAt(DockLeft)->IsShown());
    EXPECT_TRUE(host->ToolbarAt(DockLeft)->LargeButtons());
    ASSERT_EQ(Run({"Set toolbar button size 3"}), 0);
    EXPECT_FALSE(host->ToolbarAt(DockLeft)->LargeButtons());
    ASSERT_EQ(Run({"Hide toolbar 3"}), 0);
    EXPECT_FALSE(host->ToolbarAt(DockLeft)->IsShown());
    // Counted before the run so that areas 0 and 7 can be shown to change nothing, whatever number
    // of areas is visible at this point.
    int32_t shown = host->ShownCount();
    EXPECT_EQ(Run({"Set toolbar button size 7", "Hide toolbar 0", "Hide toolbar 7"}), 0);
    EXPECT_EQ(host->ShownCount(), shown);
}

// The name is handed back through the second argument and the area is the result. In Tools/x/2 the
// split is at the first slash, leaving x/2, which is no area and gives 0. A side can be given as a
// word, as left gives 3. The number is not limited here: -2 comes back as -2.
TEST_F(ToolbarCommandsRun, TheTextAfterTheFirstSlashOfAnInstallIsTheArea) {
    const struct {
        const char* text;
        const char* name;
        int16_t area;
    } cases[] = {
        {"Tools", "Tools", 0},
        {"Tools/4", "Tools", 4},
        {"Tools/ 3 ", "Tools", 3},
        {"Tools/left", "Tools", 3},
        {"Tools/sideways", "Tools", 0},
        {"Tools/0", "Tools", 0},
        {"Tools/x/2", "Tools", 0},
        {"/2", "", 2},
        {"Tools/", "Tools", 0},
        {"Tools/-2", "Tools", -2},
    };
    for (const auto& c : cases) {
        String255 name;
        EXPECT_EQ(SplitToolbarPlace(String255(c.text), name), c.area) << c.text;
        EXPECT_EQ(Text(name), c.name) << c.text;
    }
}

} // namespace

namespace {

TEST_F(ToolbarCommandsRun, StepItemGoesPastSeparatorsAndEndsWith0) {
    auto list = std::make_unique<ToolbarItemList>(false);
    for (int16_t type : {ToolbarSeparator, ToolbarPushButton, ToolbarSeparator, ToolbarSeparator,
                         ToolbarCheckButton, ToolbarSeparator}) {
        ToolbarItem item;
        item.InitAs(type, 0);
        // Row 0 adds at the end, so the rows keep the order of the types: separators at 1, 3, 4
        // and 6, a push button at 2 and a check button at 5.
        list->WriteItem(0, item);
    }
    ToolbarClassHead head;
    head.name.AssignCText("Steps");
    ToolbarPanel* panel = host->ShowToolbarClass(head, std::move(list), nullptr, DockTop);
    ASSERT_NE(panel, nullptr);
    // With '*' the answer is the first item that is no separator, whatever the starting row. With
    // '/' it is the next one after the row: 2 skips 3 and 4 to reach 5, and 5 finds just the
    // separator at 6, so 0. A negative row counts as before the first, and other operators give 0.
    const struct {
        int32_t row;
        char op;
        int32_t after;
    } cases[] = {
        {0, '*', 2}, {5, '*', 2}, {2, '/', 5}, {5, '/', 0}, {0, '/', 2},
        {6, '/', 0}, {1, '+', 0}, {3, '/', 5}, {2, '?', 0}, {-4, '/', 2},
    };
    for (const auto& c : cases) {
        // StepItem writes its answer back into the row it is given, so each case works on a copy
        // and both results are compared.
        int32_t row = c.row;
        EXPECT_EQ(panel->StepItem(row, c.op), c.after) << c.row << c.op;
        EXPECT_EQ(row, c.after) << c.row << c.op;
    }
}

TEST_F(ToolbarCommandsRun, ARenamedClassRenamesThePanelsMadeFromItAndNoOthers) {
    int32_t tools = ClassWithToolbar("Tools", ClassTypeMenu, "Tools bar", DockTop, 2);
    ClassWithToolbar("Other", ClassTypeMenu, "Other bar", DockLeft, 2);
    ASSERT_EQ(Run({"Install toolbar Tools", "Install toolbar Other"}), 0);
    // Despite its name the call renames as well: it matches panels by library and class, gives
    // them the new name and answers 1 here. With a null library the same class number matches
    // nothing and the answer is 0.
    EXPECT_EQ(host->FindToolbarControl(m_library, tools, String255("Renamed")), 1);
    EXPECT_EQ(SideOf("Renamed"), DockTop);
    EXPECT_EQ(SideOf("Tools bar"), 0);
    EXPECT_EQ(SideOf("Other bar"), DockLeft);
    EXPECT_EQ(host->FindToolbarControl(nullptr, tools, String255("Again")), 0);
}

} // namespace
