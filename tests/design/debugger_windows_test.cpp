// The debugger's value window, watch list, condition window and trace
// window, stopped in a method of a class: what the popup and the menu open,
// an entry stored into the variable (a number, the null text, a text that
// makes no number refused with a beep), the lists following the watches and
// the trace, a condition set from its window, and the value window and the
// value popup against reference/value_window.png and value_popup.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "design/debugger_windows.h"
#include "fields/list_box_controls.h"
#include "fields/list_field_base.h"
#include "fields/picture_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/class_management.h"
#include "method/debug/value_popup.h"
#include "method/debug/watch_table.h"
#include "method/method_errors.h"
#include "method/run/run_state.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_tree.h"
#include "platform/gui/window_placement.h"
#include "core/host/action_result.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/native_window.h"
#include "tests/design/debugger_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/road_library.h"

namespace {

using namespace debugger_window_test;
using namespace platform;

class DebuggerWindowsTest : public DebuggerWindowTest {
protected:
    // Stopped at line 4 of method 1 in the loop's first turn (N is 1).
    void StopInTheLoop() {
        Break(1, 4, DebugCommandTogglePermanent);
        Run(1);
        ASSERT_NE(Editor(), nullptr);
    }
    VariableReference N() {
        VariableReference reference;
        reference.Init();
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_class);
        reference.SetAddress(scope);
        reference.m_group = GroupClassVariables;
        reference.m_field = 1;
        return reference;
    }
    std::string ValueOfN() {
        VariableReference n = N();
        FullValueCell value;
        GetVariableValue(n, TypeAsStored, SubtypeNotGiven, value, false);
        if (value.IsNull())
            return "null";
        String255 text;
        value.FormatText(text, false);
        return Str(text);
    }
    static ValueWindow* TheValueWindow() {
        return dynamic_cast<ValueWindow*>(BuiltInDialog::Find(ValueWindowKind));
    }
    static DebuggerListWindow* ListWindow(int32_t kind) {
        return dynamic_cast<DebuggerListWindow*>(BuiltInDialog::Find(kind));
    }
    static int32_t OpenCount(int32_t kind) {
        int32_t count = 0;
        NativeWindow* window = nullptr;
        while (NativeWindow::NextWindow(window))
            count += window->m_windowKind == kind && !window->m_closed;
        return count;
    }
    // A line of a value list: the name, the marks when there are any, the
    // value, each in its column.
    static std::string Line(const std::string& name, const std::string& marks, const std::string& value) {
        std::string line = name;
        if (!marks.empty())
            line += std::string{'\t', static_cast<char>(ListMarksColumn)} + marks;
        return line + std::string{'\t', static_cast<char>(ListValueColumn)} + value;
    }
    // A file class GOODS of two fields, CODE and PRICE.
    int16_t AddGoods(int32_t& goods) {
        return test_support::AddFileClass(
            m_library, "GOODS", {{"CODE", TypeInteger, 0, 4, true}, {"PRICE", TypeNumber, 2, 8, false}},
            goods);
    }
    static std::string EntryText() {
        String255 text;
        TheValueWindow()->GetFieldText(FieldWindowEntry, text);
        return Str(text);
    }
};

TEST_F(DebuggerWindowsTest, TheValueWindowShowsTheVariableAndStoresWhatIsTyped) {
    StopInTheLoop();
    RunValueMenuItem(ValueItemOpenWindow, N());
    ASSERT_NE(TheValueWindow(), nullptr);
    EXPECT_EQ(EntryText(), "1");
    RunValueMenuItem(ValueItemOpenWindow, N());
    EXPECT_EQ(OpenCount(ValueWindowKind), 1) << "the open window is brought forward";

    struct Case {
        const char* typed;
        bool stored;
        const char* value;
    };
    for (const Case& c :
         {Case{"100", true, "100"}, {"abc", false, "100"}, {"NULL", true, "null"}, {"7", true, "7"}}) {
        SCOPED_TRACE(c.typed);
        uint32_t beeps = MessageBeepCount();
        TheValueWindow()->SetFieldText(FieldWindowEntry, String255(c.typed));
        TheValueWindow()->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowEntry);
        EXPECT_EQ(ValueOfN(), c.value);
        EXPECT_EQ(MessageBeepCount(), beeps + (c.stored ? 0 : 1));
        // A refused entry stays as typed; a stored one is shown as stored.
        EXPECT_EQ(EntryText(), c.stored ? (std::string(c.value) == "null" ? "NULL" : c.value) : c.typed);
    }
    // The method goes on with the stored value: 7 is past the loop's end.
    Go();
    EXPECT_EQ(ValueOfN(), "80");
}

// A right press anywhere in the value window (on its name here) is the
// window's own: its variable's popup, refreshing in place of opening a
// value window, whose watch item sets the watch.
TEST_F(DebuggerWindowsTest, ARightPressInTheValueWindowGivesItsVariablesPopup) {
    static std::vector<int32_t> commands;
    static int32_t chosen = 0;
    auto saved = DebuggerDisplay().trackPopup.Installation();
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        commands.clear();
        for (int32_t n = 0; n < count; ++n)
            commands.push_back(items[n].command);
        return chosen;
    };
    StopInTheLoop();
    RunValueMenuItem(ValueItemOpenWindow, N());
    ValueWindow* window = TheValueWindow();
    ASSERT_NE(window, nullptr);
    Rect name = window->FindChild(FieldWindowName, true)->m_rect;
    Point point{static_cast<int16_t>(name.left + 4), static_cast<int16_t>((name.top + name.bottom) / 2)};
    EXPECT_EQ(window->FindTargetByUse(point, HitUse::ContextPress), window);
    chosen = WatchToggleChange;
    ActionResult result;
    window->ContextPressOnContents(nullptr, ViewCursor{}, point, 0, 0, 0, result);
    EXPECT_TRUE(result.IsHandled());
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), ValueItemRefresh);
    EXPECT_NE(std::find(commands.begin(), commands.end(), WatchToggleChange), commands.end());
    VariableReference n = N();
    EXPECT_EQ(TheMethodDebugger().Watches().Find(n), 1);
    n.Clear();
    DebuggerDisplay().trackPopup = saved;
}

TEST_F(DebuggerWindowsTest, TheWatchListAndTheTraceWindowFollowTheDebugger) {
    StopInTheLoop();
    TheMethodDebugger().ExecuteMenu(DebugMenuValueWindows);
    ASSERT_NE(ListWindow(WatchListWindowKind), nullptr);
    EXPECT_TRUE(ListWindow(WatchListWindowKind)->Lines().empty());
    RunValueMenuItem(WatchToggleChange, N());
    ASSERT_EQ(ListWindow(WatchListWindowKind)->Lines().size(), 1u) << "a new watch is listed";
    EXPECT_EQ(ListWindow(WatchListWindowKind)->Lines()[0], Line("N", "c\xA0\xA0", "1")) << "the change mark";

    TheMethodDebugger().ExecuteMenu(DebugMenuTraceWindow);
    ASSERT_NE(ListWindow(TraceWindowKind), nullptr);
    RunValueMenuItem(ValueItemValue, N());
    // The trace window is told of new lines once the main loop comes round.
    TheMethodDebugger().ShowStoppedLine(false, 0);
    EXPECT_EQ(ListWindow(TraceWindowKind)->Lines(), TheMethodDebugger().TraceLines());
    EXPECT_FALSE(ListWindow(TraceWindowKind)->Lines().empty());
}

TEST_F(DebuggerWindowsTest, TheValueListShowsTheVariablesOfTheScope) {
    StopInTheLoop();
    RunValueMenuItem(ValueItemScope, N());
    ASSERT_NE(ListWindow(ValueListWindowKind), nullptr);
    EXPECT_EQ(ListWindow(ValueListWindowKind)->Lines(), std::vector<std::string>{Line("N", "", "1")});
    RunValueMenuItem(ValueItemScope, N());
    EXPECT_EQ(OpenCount(ValueListWindowKind), 1) << "one window a scope";
    // A value stored elsewhere is shown there too.
    RunValueMenuItem(ValueItemOpenWindow, N());
    TheValueWindow()->SetFieldText(FieldWindowEntry, String255("5"));
    TheValueWindow()->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowEntry);
    EXPECT_EQ(ListWindow(ValueListWindowKind)->Lines(), std::vector<std::string>{Line("N", "", "5")});
}

// The marks of a watched variable in the watch list and in the value list
// of its scope: change or once, a condition, min and max.
TEST_F(DebuggerWindowsTest, TheListsMarkTheWatchesOfTheirVariables) {
    StopInTheLoop();
    TheMethodDebugger().ExecuteMenu(DebugMenuValueWindows);
    RunValueMenuItem(ValueItemScope, N());
    struct Case {
        std::vector<int32_t> operations;
        const char* marks;
    };
    for (const Case& c : {Case{{WatchToggleChange}, "c\xA0\xA0"}, Case{{WatchToggleOnce}, "1\xA0\xA0"},
                          Case{{WatchChangeOn, WatchToggleOnce}, "1\xA0\xA0"},
                          Case{{WatchConditionOn}, "\xA0?\xA0"}, Case{{WatchMinMaxOn}, "\xA0\xA0~"},
                          Case{{WatchChangeOn, WatchConditionOn, WatchMinMaxOn}, "c?~"}}) {
        SCOPED_TRACE(c.marks);
        TheMethodDebugger().Watches().Remove(0);
        for (int32_t operation : c.operations)
            TheMethodDebugger().WatchOperation(operation, N());
        ASSERT_EQ(ListWindow(WatchListWindowKind)->Lines().size(), 1u);
        EXPECT_EQ(ListWindow(WatchListWindowKind)->Lines()[0], Line("N", c.marks, "1"));
        EXPECT_EQ(ListWindow(ValueListWindowKind)->Lines(),
                  std::vector<std::string>{Line("N", c.marks, "1")});
    }
    // Without its options the watch goes, and its marks with it.
    TheMethodDebugger().WatchOperation(WatchChangeOff, N());
    TheMethodDebugger().WatchOperation(WatchConditionOff, N());
    TheMethodDebugger().WatchOperation(WatchMinMaxOff, N());
    EXPECT_TRUE(ListWindow(WatchListWindowKind)->Lines().empty());
    EXPECT_EQ(ListWindow(ValueListWindowKind)->Lines(), std::vector<std::string>{Line("N", "", "1")});
}

// Class management's value window of a file class: the value list of the
// class's fields, with the field asked for current.
TEST_F(DebuggerWindowsTest, ClassManagementOpensTheFieldsOfAFileClassAtTheField) {
    int32_t goods = 0;
    ASSERT_EQ(AddGoods(goods), 0);
    ClassLocator address{m_library, goods};
    ASSERT_EQ(ManageClass(address, ClassOpenValueWindow, nullptr, 2, false), 0);
    DebuggerListWindow* list = ListWindow(ValueListWindowKind);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Lines().size(), 2u);
    EXPECT_EQ(list->Lines()[0].substr(0, 6), Line("CODE", "", ""));
    EXPECT_EQ(list->Lines()[1].substr(0, 7), Line("PRICE", "", ""));
    EXPECT_EQ(list->List(FieldWindowList)->CurrentLine(), 2);
    // Asked again for the first field: the same window, its line current.
    ASSERT_EQ(ManageClass(address, ClassOpenValueWindow, nullptr, 1, false), 0);
    EXPECT_EQ(OpenCount(ValueListWindowKind), 1);
    EXPECT_EQ(list->List(FieldWindowList)->CurrentLine(), 1);
}

// A field of a file class: its popup offers the class's popup, whose items
// run through class management (run: the list of the class's fields;
// delete: asked first), the design items offered once an editor service is
// installed.
TEST_F(DebuggerWindowsTest, AFileClassFieldOffersItsClassPopup) {
    int32_t goods = 0;
    ASSERT_EQ(AddGoods(goods), 0);
    StopInTheLoop();
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, m_class);
    VariableReference price;
    price.Init();
    ASSERT_TRUE(ResolvePopupName(scope, "GOODS:PRICE", 7, price));
    ASSERT_EQ(FileClassOfReference(price), goods) << "group " << price.m_group;
    ValueMenu menu = BuildValueMenu(price, 0, false, true, false);
    ASSERT_GE(menu.items.size(), 4u);
    EXPECT_EQ(menu.items[2].text, "Fields of GOODS...");
    // Its type designs the class through the editor service; an indexed
    // field says so.
    EXPECT_EQ(menu.items[3].text, "Number 2dp...");
    EXPECT_TRUE(menu.items[3].enabled);
    VariableReference code;
    code.Init();
    ASSERT_TRUE(ResolvePopupName(scope, "GOODS:CODE", 7, code));
    ValueMenu codeMenu = BuildValueMenu(code, 0, false, true, false);
    ASSERT_GE(codeMenu.items.size(), 4u);
    EXPECT_EQ(codeMenu.items[3].text, "Long integer  Indexed...");
    code.Clear();

    static std::vector<std::string> offered;
    static int32_t choice = 0;
    auto saved = DebuggerDisplay().trackPopup.Installation();
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        offered.clear();
        for (int32_t i = 0; i < count; ++i)
            offered.push_back(std::to_string(items[i].command) + (items[i].enabled ? "" : " disabled"));
        return choice;
    };
    static bool answer = false;
    static int32_t told = 0;
    auto savedBox = UserDialogs().messageBox.Installation();
    UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        told = number;
        return answer;
    };
    choice = ClassItemRun;
    RunValueMenuItem(ValueItemScope, price);
    EXPECT_EQ(offered, (std::vector<std::string>{"3444", "3421", "3422", "3423", "3424", "3425", "3426",
                                                 "3427 disabled", "3428", "3429", "3430", "3431", "3432",
                                                 "3433", "3434"}));
    ASSERT_NE(ListWindow(ValueListWindowKind), nullptr) << "running a file class lists its fields";
    EXPECT_EQ(ListWindow(ValueListWindowKind)->Lines().size(), 2u);
    // The class's record becomes the current record, as the main file.
    RunState().mainFile.Clear();
    choice = ClassItemCurrentRecord;
    RunValueMenuItem(ValueItemScope, price);
    EXPECT_EQ(RunState().mainFile.m_group, goods);
    EXPECT_EQ(RunState().mainFile.m_library, m_library);
    // The storage mode chosen is the class's, and checked the next time.
    choice = ClassItemStorageFirst + StorageModeMemory;
    RunValueMenuItem(ValueItemScope, price);
    EXPECT_EQ(GetFileClassModeOf(m_library, goods), StorageModeMemory);
    // A class kept in memory only has no record to be current: told, and
    // the current record stays.
    RunState().mainFile.Clear();
    told = 0;
    choice = ClassItemCurrentRecord;
    RunValueMenuItem(ValueItemScope, price);
    EXPECT_EQ(told, ErrorNotDataFileClass);
    EXPECT_EQ(RunState().mainFile.m_group, 0);
    std::vector<std::string> checked;
    for (const ValueMenuItem& item : BuildClassMenu(m_library, goods).items)
        if (item.checked)
            checked.push_back(std::to_string(item.command));
    EXPECT_EQ(checked, std::vector<std::string>{"3433"});
    // Deleting asks; no keeps the class.
    choice = ClassItemDelete;
    RunValueMenuItem(ValueItemScope, price);
    EXPECT_TRUE(m_library->ItemExists(goods));
    UserDialogs().messageBox = savedBox;
    DebuggerDisplay().trackPopup = saved;
    price.Clear();
}

TEST_F(DebuggerWindowsTest, AConditionIsSetFromItsWindow) {
    StopInTheLoop();
    RunValueMenuItem(WatchToggleCondition, N());
    auto* window = dynamic_cast<ConditionWindow*>(BuiltInDialog::Find(ConditionWindowKind));
    ASSERT_NE(window, nullptr) << "a condition not yet written opens its window";
    // A text that makes no calculation beeps and stays.
    uint32_t beeps = MessageBeepCount();
    window->SetFieldText(FieldConditionEntry, String255("N>("));
    window->HandleDialogEvent(DialogEvent::Ok, 254);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    ASSERT_EQ(BuiltInDialog::Find(ConditionWindowKind), window);
    window->SetFieldText(FieldConditionEntry, String255("N>2"));
    window->HandleDialogEvent(DialogEvent::Ok, 254);
    EXPECT_EQ(BuiltInDialog::Find(ConditionWindowKind), nullptr);
    WatchTable& watches = TheMethodDebugger().Watches();
    ASSERT_EQ(watches.Count(), 1);
    EXPECT_FALSE(watches.Entry(1).conditionText.empty());
    // The condition is the calculation typed: it turns true in the loop's
    // third turn, and the value window of N shows the value that stopped.
    TheMethodDebugger().Breakpoints().Clear();
    Go();
    EXPECT_EQ(Str(TheMethodDebugger().StopText()), "The condition of N became true");
    ASSERT_NE(TheValueWindow(), nullptr);
    EXPECT_EQ(EntryText(), "3");
}

TEST_F(DebuggerWindowsTest, TheValueWindowLooksAsItsReference) {
    StopInTheLoop();
    RunValueMenuItem(ValueItemOpenWindow, N());
    ASSERT_NE(TheValueWindow(), nullptr);
    DispatchWaiting();
    RECT frame{};
    GetWindowRect(TheValueWindow()->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("value_window", frame.left, frame.top, frame.right, frame.bottom,
                                           20);
}

// A list shows its lines in a list editor in the entry's place, one column
// a list column, against reference/value_window_list.png. A cell edited in
// place goes into the variable's list when the editor is left, a text its
// column refuses keeps the editing and stores nothing; a double click on a
// cell opens the cell's own value window, which stores into that cell, and
// opening it again replaces it.
TEST_F(DebuggerWindowsTest, AListIsEditedInTheValueWindowAndItsCellsInTheirOwn) {
    StopInTheLoop();
    int16_t error = 0;
    ListObject* list = ListObject::NewList(error, nullptr);
    ASSERT_NE(list, nullptr);
    // A column over N, and one of its own.
    for (int32_t type : {TypeNumber, TypeCharacter}) {
        VariableReference column = N();
        int16_t n = 0;
        FieldType field;
        field.valueType = type;
        ASSERT_EQ(list->DefineColumn(n, type == TypeNumber ? &column : nullptr, field), 0);
        column.Clear();
    }
    ASSERT_EQ(list->ColumnCount(), 2);
    list->SetLineCount(3);
    const char* names[] = {"Apple", "Pear", "Plum"};
    for (int32_t line = 1; line <= 3; ++line) {
        FullValueCell number, name;
        number.SetNumber(line * 10, 0);
        name.SetData(TypeCharacter, names[line - 1], static_cast<int32_t>(std::strlen(names[line - 1])), 0);
        list->SetCellValue(line, 1, number, false);
        list->SetCellValue(line, 2, name, false);
    }
    VariableReference shown;
    shown.Init();
    ItemAddress scope;
    scope.SetFromLibraryItem(m_library, m_class);
    shown.SetAddress(scope);
    shown.m_group = 100;
    shown.m_field = 231; // #L1
    ValueCell* cell = nullptr;
    CurrentDataSession()->GetValuePointer(shown, cell, true);
    ASSERT_NE(cell, nullptr);
    cell->SetList(list, true);
    // The variable's cell at the line and column, as text.
    auto stored = [&](int32_t line, int16_t column) {
        FullValueCell value;
        GetVariableValue(shown, TypeAsStored, SubtypeNotGiven, value, false);
        auto* held = static_cast<ListObject*>(value.GetList(false));
        if (held == nullptr || line > held->LineCount())
            return std::string("none");
        FullValueCell at;
        held->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, at, false);
        String255 text;
        at.FormatText(text, false);
        return Str(text);
    };

    RunValueMenuItem(ValueItemOpenWindow, shown);
    ValueWindow* window = TheValueWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->FieldKind(), 1027);
    ListEditorControl* editor = window->ListEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->LineCount(), 3);
    String255 text;
    editor->GetCellText(2, 2, text);
    EXPECT_EQ(Str(text), "Pear");
    editor->GetCellText(0, 1, text);
    EXPECT_EQ(Str(text), "N");
    DispatchWaiting();
    RECT frame{};
    GetWindowRect(window->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("value_window_list", frame.left, frame.top, frame.right, frame.bottom,
                                           20);

    auto type = [&](const char* typed) {
        ASSERT_NE(editor->CellEditor(), nullptr);
        editor->CellEditor()->SetTextBytes(reinterpret_cast<const uint8_t*>(typed),
                                           static_cast<int32_t>(std::strlen(typed)), false);
    };
    // A name typed over Pear is the list's when the editor is left.
    ASSERT_TRUE(editor->BeginCellEdit(2, 2, true));
    type("Peach");
    EXPECT_EQ(stored(2, 2), "Pear");
    window->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowListEditor);
    EXPECT_EQ(stored(2, 2), "Peach");
    // A number column refuses a text that makes no number: a beep, the
    // editing kept, nothing stored.
    ASSERT_TRUE(editor->BeginCellEdit(3, 1, true));
    type("many");
    uint32_t beeps = MessageBeepCount();
    window->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowListEditor);
    EXPECT_GT(MessageBeepCount(), beeps);
    EXPECT_NE(editor->CellEditor(), nullptr);
    EXPECT_EQ(stored(3, 1), "30");
    type("35");
    window->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowListEditor);
    EXPECT_EQ(stored(3, 1), "35");

    // The cell's own window: its title names the list, the line and the
    // column; what is typed goes into that cell.
    ASSERT_TRUE(editor->OpenCell(1, 1));
    auto cellWindow = [] {
        ValueWindow* found = nullptr;
        int32_t count = 0;
        NativeWindow* native = nullptr;
        while (NativeWindow::NextWindow(native))
            if (auto* open = dynamic_cast<ValueWindow*>(native->m_content))
                if (!native->m_closed && open->CellLine() != 0) {
                    found = open;
                    ++count;
                }
        return count == 1 ? found : nullptr;
    };
    ValueWindow* of = cellWindow();
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(of->CellLine(), 1);
    EXPECT_EQ(of->CellColumn(), 1);
    EXPECT_EQ(of->FieldKind(), 1025);
    String255 title;
    of->m_nativeWindow->GetTitle(title);
    EXPECT_EQ(Str(title), "#L1, line 1, N");
    of->GetFieldText(FieldWindowEntry, text);
    EXPECT_EQ(Str(text), "10");
    EXPECT_TRUE(of->StoreEntry("12"));
    EXPECT_EQ(stored(1, 1), "12");
    EXPECT_FALSE(of->StoreEntry("twelve"));
    EXPECT_EQ(stored(1, 1), "12");
    // The list's window shows what the cell's window stored.
    editor->GetCellText(1, 1, text);
    EXPECT_EQ(Str(text), "12");
    // Opening the cell again replaces its window; the list's window is
    // still the one found for the list.
    ReopenFieldValueWindow(shown, 1, 1);
    ValueWindow* again = cellWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, of);
    EXPECT_EQ(VariableWindow::Find(ValueWindowKind, shown), window);

    // On the list editor the window's popup only refreshes.
    static int32_t offered = 0;
    auto saved = DebuggerDisplay().trackPopup.Installation();
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        offered = count == 1 ? items[0].command : -count;
        return offered;
    };
    Point onEditor{static_cast<int16_t>(editor->m_rect.right - 8), static_cast<int16_t>(editor->m_rect.bottom - 8)};
    EXPECT_NE(window->FindTargetByUse(onEditor, HitUse::ContextPress), window);
    ActionResult result;
    window->ContextPressOnContents(editor, ViewCursor{}, onEditor, 0, 0, 0, result);
    EXPECT_TRUE(result.IsHandled());
    EXPECT_EQ(offered, ValueItemRefresh);
    DebuggerDisplay().trackPopup = saved;
    shown.Clear();
}

// A picture shows in a picture control in the entry's place; the picture
// the control is given (as a paste gives it) is the variable's when the
// control is left, and clearing it stores an empty picture.
TEST_F(DebuggerWindowsTest, APictureShowsInAPictureControlAndIsStoredWhenLeft) {
    StoreIn(*m_table, 3, "Pictures", "Class variable P (Picture)");
    StopInTheLoop();
    VariableReference shown = N();
    shown.m_field = 2;
    const std::string first(20, 'a');
    FullValueCell picture;
    picture.SetData(TypeBinary27, first.data(), static_cast<int32_t>(first.size()), 0);
    SetVariableValue(shown, picture, false);
    auto stored = [&] {
        FullValueCell value;
        GetVariableValue(shown, TypeAsStored, SubtypeNotGiven, value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    };
    ASSERT_EQ(stored(), first);

    RunValueMenuItem(ValueItemOpenWindow, shown);
    ValueWindow* window = TheValueWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->FieldKind(), 1029);
    PictureControl* control = window->Picture();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->m_text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(control->m_text->Data()),
                          static_cast<size_t>(control->m_text->Length())),
              first);
    // Leaving it unchanged stores nothing.
    EXPECT_FALSE(window->StorePicture());
    const std::string next = "zz";
    control->SetTextBytes(reinterpret_cast<const uint8_t*>(next.data()), static_cast<int32_t>(next.size()), false);
    window->HandleDialogEvent(DialogEvent::LeaveField, FieldWindowPicture);
    EXPECT_EQ(stored(), next);
    ASSERT_TRUE(control->Clear());
    window->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(stored(), "");
    shown.Clear();
}

// The popup is modal: the screen is taken while it waits for input (the
// headless display runs the steps when the popup's loop finds nothing to
// do), then Escape closes it and nothing is chosen.
RECT ShownPopupMenu() {
    struct Found {
        RECT rect{};
        bool found = false;
    } found;
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            char name[16] = {};
            GetClassName(window, name, sizeof name);
            if (std::string(name) != "#32768" || !IsWindowVisible(window))
                return true;
            auto* out = reinterpret_cast<Found*>(parameter);
            GetWindowRect(window, &out->rect);
            out->found = true;
            return false;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.rect;
}

TEST_F(DebuggerWindowsTest, TheValuePopupLooksAsItsReference) {
    StopInTheLoop();
    RunValueMenuItem(WatchToggleChange, N());
    DispatchWaiting();
    SetCursorPos(300, 200);
    static RECT shown;
    shown = RECT{};
    dialog_test::Script({[] {
                             shown = ShownPopupMenu();
                             if (shown.right > shown.left)
                                 reference_picture::ExpectScreenMatches("value_popup", shown.left, shown.top,
                                                                        shown.right, shown.bottom, 5);
                         },
                         [] { dialog_test::Key(VK_ESCAPE); }});
    VariableReference n = N();
    ShowValuePopup(n, 0);
    n.Clear();
    EXPECT_GT(shown.right, shown.left) << "no popup showed";
    EXPECT_EQ(TheMethodDebugger().Watches().Count(), 1) << "Escape chose nothing";
}

// The watch list with the marks of a watch on change and on its smallest and
// largest value, and the value list of the class's variables, against
// reference/watch_list_window.png and reference/value_list_window.png.
TEST_F(DebuggerWindowsTest, TheValueListsLookAsTheirReferences) {
    StopInTheLoop();
    RunValueMenuItem(WatchToggleChange, N());
    RunValueMenuItem(WatchToggleMinMax, N());
    for (auto [kind, name] : {std::pair<int32_t, const char*>{WatchListWindowKind, "watch_list_window"},
                              std::pair<int32_t, const char*>{ValueListWindowKind, "value_list_window"}}) {
        SCOPED_TRACE(name);
        if (kind == WatchListWindowKind)
            TheMethodDebugger().ExecuteMenu(DebugMenuValueWindows);
        else
            RunValueMenuItem(ValueItemScope, N());
        DebuggerListWindow* window = ListWindow(kind);
        ASSERT_NE(window, nullptr);
        DispatchWaiting();
        RECT frame{};
        GetWindowRect(window->m_nativeWindow->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
        window->CloseDialog(false);
        DeleteClosedWindows();
    }
}

} // namespace
