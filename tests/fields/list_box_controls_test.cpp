// Multi-column list-box controls on the headless display: a list editor
// over a list of 10,000 lines of six types (columns by type, cell texts,
// editing a cell in place and moving on by Tab, a refused number, the line
// menu's commands, a picture with the fixed columns kept while the others
// scroll), and a callback list with 400 wide columns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/values/value_containers.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/list_box_controls.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_beep.h"
#include "platform/modules/modules.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

constexpr int32_t Lines = 10000;

class ListBoxControls : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        BuildCharacterSets();
        m_resources.emplace();
        ASSERT_NE(m_resources->Module(), nullptr);
        m_savedServices = RowServices();
        m_savedContainers = ValueContainers();
        InstallRowOperations();
        ASSERT_TRUE(BuildBuiltInDefinitions());
        GraphicsSettings().threeDLook = true;
        content = new ContainerObject(1);
        content->m_port.m_backColour = 0xFF00000F;
        window = new NativeWindow(content, Rect::Make(10, 10, 610, 330), native_test::DocumentKind, true);
        editor = new ListEditorControl(1, content, Rect::Make(10, 10, 580, 290));
        editor->m_horizontalScrollBar = 1;
        BuildList();
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    void TearDown() override {
        NativeWindowTest::TearDown();
        list.DestroyList();
        RowServices() = m_savedServices;
        ValueContainers() = m_savedContainers;
        m_resources.reset();
    }
    // Six columns: text, boolean, date, record number, number, integer.
    void BuildList() {
        list.DestroyList();
        list.ResetList(1);
        const FieldType types[] = {{TypeCharacter, 0, 20, 0}, {TypeBoolean, 0, 0, 0},
                                   {TypeDateTime, 0, 0, 0},   {TypeInteger2, 0, 0, 0},
                                   {TypeNumber, 2, 0, 0},     {TypeInteger, 0, 0, 0}};
        for (int16_t c = 1; c <= 6; ++c) {
            int16_t column = 0;
            ASSERT_EQ(list.List()->DefineColumn(column, nullptr, types[c - 1]), 0);
            ASSERT_EQ(column, c);
        }
        ASSERT_EQ(list.SetLineCount(Lines), 0);
        for (int32_t line = 1; line <= Lines; ++line) {
            SetCell(line, 1, "Item " + std::to_string(line));
            SetCell(line, 4, std::to_string(line));
            SetCell(line, 5, std::to_string(line) + ".25");
            SetCell(line, 6, std::to_string(line * 3));
        }
        editor->SetLineList(&list, false);
    }
    void SetCell(int32_t line, int16_t column, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
        FieldType type;
        list.ColumnType(column, type);
        if (type.valueType != TypeCharacter) {
            ASSERT_TRUE(value.ConvertTo(type.valueType, type.subtype)) << text;
        }
        list.SetCellValue(line, column, value, false);
    }
    std::string Cell(int32_t line, int16_t column) {
        String255 text;
        editor->GetCellText(line, column, text);
        return Text(text);
    }
    void Tab(bool back = false) {
        EventObject event(back ? EventPreviousField : EventNextField);
        ActionResult result;
        editor->HandleEvent(event, result);
    }
    void TypeInEditor(const std::string& text) {
        ASSERT_NE(editor->CellEditor(), nullptr);
        editor->CellEditor()->SetTextBytes(reinterpret_cast<const uint8_t*>(text.data()),
                                           static_cast<int32_t>(text.size()), false);
    }

    std::optional<test_support::ResourceLibraryScope> m_resources;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    ListEditorControl* editor = nullptr;
    ListHandle list;
    RowServiceTable m_savedServices;
    ValueContainerOperations m_savedContainers;
};

TEST_F(ListBoxControls, TheColumnsFollowTheTypesOfTheListsColumns) {
    ASSERT_EQ(editor->ColumnCount(), 7);
    struct Case {
        int16_t column;
        int32_t justification;
        bool readOnly;
    } cases[] = {{0, ColumnLeft, true},  {1, ColumnLeft, false},  {2, ColumnLeft, false}, {3, ColumnRight, false},
                 {4, ColumnRight, false}, {5, ColumnRight, false}, {6, ColumnRight, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const ListBoxControl::Column& column = editor->ColumnAt(c.column);
        EXPECT_EQ(column.justification, c.justification);
        EXPECT_EQ(column.readOnly != 0, c.readOnly);
        EXPECT_EQ(column.rule, 1);
        EXPECT_GE(column.width, c.column == 0 ? 10 : 8);
    }
    EXPECT_EQ(editor->ColumnAt(0).width, 10);
    // The row header is fixed; the first scrolling column starts at 0 of
    // the scrolling area.
    EXPECT_EQ(editor->ColumnAt(0).start, 2);
    EXPECT_EQ(editor->ColumnAt(1).start, 0);
    EXPECT_EQ(editor->FixedWidth(), editor->ColumnAt(0).end + 6);
    EXPECT_EQ(editor->ColumnAt(2).start, editor->ColumnAt(1).end + 6);

    EXPECT_EQ(Cell(7, 1), "Item 7");
    EXPECT_EQ(Cell(7, 6), "21");
    EXPECT_EQ(Cell(Lines, 4), std::to_string(Lines));
    EXPECT_EQ(Cell(Lines + 1, 0), "");
    // The row header: the markers of the list's current and selected lines
    // before the line number.
    list.SetCurrentLine(3);
    list.SetLineFlag(3, true, 0);
    EXPECT_NE(Cell(3, 0).find('3'), std::string::npos);
    EXPECT_GT(Cell(3, 0).size(), Cell(4, 0).size());
}

TEST_F(ListBoxControls, ACellIsEditedInPlaceAndTabMovesOnWhileARefusedNumberKeepsTheEditing) {
    ASSERT_TRUE(editor->BeginCellEdit(5, 1, true));
    ASSERT_NE(editor->CellEditor(), nullptr);
    EXPECT_EQ(editor->CellEditor()->MaxLength(), 20);
    TypeInEditor("Renamed");
    Tab();
    EXPECT_EQ(Cell(5, 1), "Renamed");
    EXPECT_EQ(editor->EditingColumn(), 2);
    // Tab goes on column by column to the number of column 5.
    Tab();
    Tab();
    Tab();
    ASSERT_EQ(editor->EditingColumn(), 5);
    EXPECT_EQ(editor->CellEditor()->MaxLength(), 30);
    TypeInEditor("many");
    uint32_t beeps = MessageBeepCount();
    Tab();
    // Refused with a beep: the editing stays on the cell, which keeps its
    // value.
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(editor->EditingColumn(), 5);
    EXPECT_NE(editor->CellEditor(), nullptr);
    EXPECT_EQ(Cell(5, 5), "5.25");
    TypeInEditor("7.5");
    Tab();
    EXPECT_EQ(Cell(5, 5), "7.50");
    EXPECT_EQ(editor->EditingColumn(), 6);
    // Past the last editable column the editing ends; Shift+Tab from the
    // first one too.
    Tab();
    EXPECT_EQ(editor->CellEditor(), nullptr);
    ASSERT_TRUE(editor->BeginCellEdit(9, 1, true));
    Tab(true);
    EXPECT_EQ(editor->CellEditor(), nullptr);
    // The row header is never edited.
    ASSERT_TRUE(editor->BeginCellEdit(9, 0, true));
    EXPECT_TRUE(editor->IsColumnReadOnly(9, 0));
}

TEST_F(ListBoxControls, TheLineMenusCommandsChangeTheList) {
    struct Case {
        int32_t command;
        int32_t line;
        int32_t lines;          // afterwards
        const char* lineThree;  // column 1 of line 3 afterwards
        int32_t current;        // the list's current line afterwards (0: unchanged)
        bool threeSelected;
    } cases[] = {
        {LineMenuMakeCurrent, 3, Lines, "Item 3", 3, false},
        {LineMenuToggleSelected, 3, Lines, "Item 3", 0, true},
        {LineMenuInsertBefore, 3, Lines + 1, "(empty)", 0, false},
        {LineMenuInsertAfter, 2, Lines + 1, "(empty)", 0, false},
        {LineMenuInsertAfter, Lines, Lines + 1, "Item 3", 0, false},
        {LineMenuDelete, 3, Lines - 1, "Item 4", 0, false},
        {LineMenuEmpty, 3, Lines, "(empty)", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        BuildList();
        editor->RunLineCommand(c.command, c.line);
        EXPECT_EQ(list.LineCount(), c.lines);
        EXPECT_EQ(Cell(3, 1), c.lineThree);
        if (c.current != 0) {
            EXPECT_EQ(list.CurrentLine(), c.current);
        }
        EXPECT_EQ(list.LineFlag(3, 0), c.threeSelected);
    }
    BuildList();
    // A line appended after the last one is empty.
    editor->RunLineCommand(LineMenuInsertAfter, Lines);
    EXPECT_EQ(Cell(Lines + 1, 1), "(empty)");
    EXPECT_EQ(Cell(Lines, 1), "Item " + std::to_string(Lines));
}

TEST_F(ListBoxControls, TheFixedColumnsStayWhileTheOthersScroll) {
    editor->ScrollToLine(40, false, true);
    editor->SetFixedColumns(1);
    editor->LayOutColumns();
    EXPECT_EQ(editor->ColumnAt(2).start, 0);
    EXPECT_EQ(editor->FixedWidth(), editor->ColumnAt(1).end + 6);
    // Scrolled sideways past the boolean and date columns: the row header
    // and the text column stay, the numbers come next to them.
    ScrollView* view = editor->FirstScrollView();
    ASSERT_NE(view, nullptr);
    view->ScrollTo(120, view->Offset(true), true, true, false);
    EXPECT_EQ(view->Offset(false), 120);
    content->Invalidate(true, true);
    Pump();
    RECT frame{};
    GetWindowRect(window->m_window, &frame);
    reference_picture::ExpectScreenMatches("list_editor_scrolled", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

// A callback list of 400 columns of 30 characters, whose cells say which
// columns were asked for while painting.
std::vector<int16_t>& AskedColumns() {
    static std::vector<int16_t> asked;
    return asked;
}

TEST_F(ListBoxControls, FourHundredWideColumnsAreLaidOutWithoutWrappingAndThoseOutOfReachAreNotDrawn) {
    auto* wide = new CallbackListControl(2, content, Rect::Make(10, 10, 580, 290));
    for (int i = 0; i < 401; ++i)
        wide->AddColumn(30, ColumnLeft, false, true);
    ASSERT_EQ(wide->ColumnCount(), 400);
    wide->LayOutColumns();
    for (int16_t c = 2; c < 400; ++c)
        ASSERT_GT(wide->ColumnAt(c).start, wide->ColumnAt(static_cast<int16_t>(c - 1)).end) << c;
    EXPECT_GT(wide->ColumnAt(399).end, 32767 * 2);
    // Nothing is asked before the owner sets the callbacks.
    String255 text("x");
    wide->GetCellText(1, 1, text);
    EXPECT_TRUE(text.IsEmpty());
    MemoryBlock block;
    EXPECT_FALSE(wide->SetCellValue(1, 1, block));
    wide->SetCallbacks(
        0,
        [](intptr_t, int32_t, int16_t column, CountedString& out) {
            AskedColumns().push_back(column);
            out.AssignCText("cell");
        },
        nullptr, nullptr, nullptr, nullptr);
    wide->InsertLine(0, String255("one"), 0);
    content->Realise();
    AskedColumns().clear();
    content->Invalidate(true, true);
    Pump();
    ASSERT_FALSE(AskedColumns().empty());
    for (int16_t column : AskedColumns())
        EXPECT_LT(wide->ColumnAt(column).start, 32767) << column;
    // The lines scroll sideways as far as a pixel count of the window
    // reaches.
    int32_t minimum = 0, maximum = 0;
    wide->GetScrollRange(false, minimum, maximum);
    EXPECT_EQ(maximum, 32767);
}

} // namespace
