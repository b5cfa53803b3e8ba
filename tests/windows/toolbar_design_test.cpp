// Toolbar design editing on the headless display, driven by injected
// drags: moving an item, dropping it on its own row, dragging it off the
// toolbar, a separator dragged like any item, resizing a list field within
// its limits, a change that would no longer fit its window (3289, nothing
// changed), palette lines dropped on the toolbar, and undo and redo through
// the item list's undo copy. After each the item rows are compared.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "fields/toolbar_design_editor.h"
#include "library/store/toolbar_item.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/scripted_button.h"
#include "windows/toolbar_design.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

using namespace platform;
using scripted_button::MoveOnScreen;

ToolbarItem Button(int16_t icon) {
    ToolbarItem item;
    item.InitAs(ToolbarPushButton, icon);
    return item;
}
ToolbarItem Separator() {
    ToolbarItem item;
    item.InitAs(ToolbarSeparator, 0);
    return item;
}
ToolbarItem Field(int16_t width) {
    ToolbarItem item;
    item.InitAs(ToolbarListField, 0);
    item.width = width;
    return item;
}

class ToolbarDesign : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        m_messages.emplace();
    }
    void TearDown() override {
        m_messages.reset();
        LibraryWindowTest::TearDown();
    }
    // The editor of the items in a window whose client is width wide.
    void Open(std::vector<ToolbarItem> items, int16_t width = 500) {
        auto list = std::make_unique<ToolbarItemList>(false);
        for (const ToolbarItem& item : items)
            list->WriteItem(0, item);
        editor = new ToolbarClassEditor(std::move(list), m_library, Rect::Make(0, 0, width, 240));
        const char* lines[] = {"Separator", "List field", "Buttons", "Find", "Print"};
        uint32_t values[] = {0, 0, 0xFFFFFFFF, 31, 32};
        for (int n = 0; n < 5; ++n)
            editor->Palette()->InsertLine(0, String255(lines[n]), values[n]);
        window = new NativeWindow(editor, Rect::Make(20, 20, 20 + width, 300), 0, true);
        window->SetOwner(editor, false);
        window->BringToFront(true);
        editor->Realise();
        editor->Invalidate(true, true);
        m_display.Pump();
    }
    ToolbarPanel* Panel() const { return editor->Panel(); }
    // The rows: B and the icon for a button, S a separator, L and the width
    // for a list field.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        ToolbarItemList& items = Panel()->Items();
        for (int32_t row = 1; row <= items.RowCount(); ++row) {
            int16_t type = items.GetItemType(row);
            if (type == ToolbarSeparator)
                rows.push_back("S");
            else if (type == ToolbarListField)
                rows.push_back("L" + std::to_string(items.GetItemWidth(row)));
            else
                rows.push_back("B" + std::to_string(items.GetItemNumber(row)));
        }
        return rows;
    }
    POINT OnScreen(const VisualObject& object, Point inWindow) const {
        object.m_port.PointToMainWindow(inWindow);
        POINT p{inWindow.x, inWindow.y};
        ClientToScreen(ProgramMainWindow(), &p);
        return p;
    }
    // A point of a row's item Rect: at the fraction of its width, in the
    // middle of its height.
    POINT OnRow(int32_t row, double across = 0.5) const {
        Rect rect = Panel()->Items().GetItemRect(ToolbarSideTop, row);
        Point at{static_cast<int16_t>(rect.left + static_cast<int>(rect.Width() * across)),
                 static_cast<int16_t>((rect.top + rect.bottom) / 2)};
        return OnScreen(*Panel(), at);
    }
    POINT OnPaletteLine(int32_t line) const {
        ItemPalette* palette = editor->Palette();
        Rect rect;
        palette->GetInnerRect(rect);
        Point at{static_cast<int16_t>(rect.left + 60),
                 static_cast<int16_t>(rect.top + (line - 1) * PaletteLineHeight + PaletteLineHeight / 2)};
        return OnScreen(*palette, at);
    }
    // Presses at the first point, moves through the others and lets go at
    // the last.
    void Drag(std::vector<POINT> points) {
        std::vector<std::function<void()>> steps;
        for (size_t n = 1; n < points.size(); ++n) {
            POINT at = points[n];
            steps.push_back([at] { MoveOnScreen(at); });
            steps.push_back([] {});
        }
        scripted_button::PressWithSteps(points.front(), std::move(steps), [this] { m_display.Pump(); });
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
        m_display.Pump();
    }
    static POINT Shifted(POINT p, int dx, int dy = 0) { return POINT{p.x + dx, p.y + dy}; }

    scripted_button::Guard m_button;
    ToolbarClassEditor* editor = nullptr;
    NativeWindow* window = nullptr;

private:
    std::optional<RecordedMessages> m_messages;
};

TEST_F(ToolbarDesign, DraggedItemsMoveStayOrLeaveTheToolbar) {
    Open({Button(11), Button(12), Separator(), Button(13), Button(14)});
    using Names = std::vector<std::string>;
    EXPECT_EQ(Rows(), (Names{"B11", "B12", "S", "B13", "B14"}));
    // Past the middle of row 4: after it, one less since row 1 leaves.
    Drag({OnRow(1), OnRow(2), OnRow(4, 0.8)});
    EXPECT_EQ(Rows(), (Names{"B12", "S", "B13", "B11", "B14"}));
    EXPECT_EQ(Panel()->m_selectedItem, 4) << "the selection follows the item";
    EXPECT_EQ(editor->m_selectedRow, 1) << "the editor heard the press's selection";
    // Before the middle of row 1: before it.
    Drag({OnRow(5), OnRow(3), OnRow(1, 0.2)});
    EXPECT_EQ(Rows(), (Names{"B14", "B12", "S", "B13", "B11"}));
    // Dropped on its own row: nothing changes.
    Drag({OnRow(2), Shifted(OnRow(2), 3), Shifted(OnRow(2), 5)});
    EXPECT_EQ(Rows(), (Names{"B14", "B12", "S", "B13", "B11"}));
    EXPECT_EQ(editor->m_selectedRow, 2);
    // The separator has a control and moves like any item.
    Drag({OnRow(3), OnRow(4), OnRow(5, 0.9)});
    EXPECT_EQ(Rows(), (Names{"B14", "B12", "B13", "B11", "S"}));
    // Let go below the toolbar, over the palette: the item is deleted.
    Drag({OnRow(2), Shifted(OnRow(2), 0, 40), OnPaletteLine(3)});
    EXPECT_EQ(Rows(), (Names{"B14", "B13", "B11", "S"}));
    EXPECT_TRUE(RecordedMessages::Shown().empty());

    // Undo puts the deleted button back; undo again (redo) takes it away.
    editor->SwapWithUndo();
    EXPECT_EQ(Rows(), (Names{"B14", "B12", "B13", "B11", "S"}));
    editor->SwapWithUndo();
    EXPECT_EQ(Rows(), (Names{"B14", "B13", "B11", "S"}));
    int controls = 0;
    for (VisualObject* child = Panel()->FirstChild(); child != nullptr; child = Panel()->NextChild(child))
        ++controls;
    EXPECT_EQ(controls, 4) << "each state is rebuilt with a control a row";
}

TEST_F(ToolbarDesign, AListFieldIsResizedByItsRightEdgeWithinItsLimits) {
    struct Case {
        int16_t windowWidth;
        int dx;
        std::string width; // the field's row after the drag
        bool refused;
    } cases[] = {
        {700, 30, "L130", false}, {700, 600, "L450", false}, {700, -300, "L40", false},
        {700, 0, "L100", false},  {200, 120, "L100", true},
    };
    for (const Case& c : cases) {
        Open({Button(11), Field(100), Button(12)}, c.windowWidth);
        RecordedMessages::Shown().clear();
        POINT edge = OnRow(2, 0.99);
        Drag({edge, Shifted(edge, c.dx / 2), Shifted(edge, c.dx)});
        EXPECT_EQ(Rows(), (std::vector<std::string>{"B11", c.width, "B12"})) << "dx " << c.dx;
        EXPECT_EQ(RecordedMessages::Shown(),
                  c.refused ? std::vector<int32_t>{ErrorToolbarNoLongerFits} : std::vector<int32_t>{})
            << "dx " << c.dx;
        window->Close(true);
        m_display.Pump();
    }
}

TEST_F(ToolbarDesign, PaletteLinesDroppedOnTheToolbarInsertTheirItems) {
    Open({Button(11), Button(12)});
    using Names = std::vector<std::string>;
    // A list field after row 2 (past its middle), 70 wide.
    Drag({OnPaletteLine(2), Shifted(OnPaletteLine(2), 5, -5), OnRow(2, 0.8)});
    EXPECT_EQ(Rows(), (Names{"B11", "B12", "L70"}));
    // A button of the line's icon before row 1.
    Drag({OnPaletteLine(5), Shifted(OnPaletteLine(5), 5, -5), OnRow(1, 0.2)});
    EXPECT_EQ(Rows(), (Names{"B32", "B11", "B12", "L70"}));
    // A separator dropped past the last item goes at the end.
    Drag({OnPaletteLine(1), Shifted(OnPaletteLine(1), 5, -5), Shifted(OnRow(4), 100)});
    EXPECT_EQ(Rows(), (Names{"B32", "B11", "B12", "L70", "S"}));
    // The heading inserts nothing.
    Drag({OnPaletteLine(3), Shifted(OnPaletteLine(3), 5, -5), OnRow(1)});
    EXPECT_EQ(Rows(), (Names{"B32", "B11", "B12", "L70", "S"}));
    // Dropped off the toolbar: nothing.
    Drag({OnPaletteLine(4), Shifted(OnPaletteLine(4), 5, -5), Shifted(OnPaletteLine(4), 20, 10)});
    EXPECT_EQ(Rows(), (Names{"B32", "B11", "B12", "L70", "S"}));
    EXPECT_TRUE(RecordedMessages::Shown().empty());
    // Undo takes the last insert back.
    editor->SwapWithUndo();
    EXPECT_EQ(Rows(), (Names{"B32", "B11", "B12", "L70"}));
}

TEST_F(ToolbarDesign, AnItemThatNoLongerFitsIsRefusedWith3289) {
    Open({Button(11), Button(12), Button(13)}, 100);
    Drag({OnPaletteLine(2), Shifted(OnPaletteLine(2), 5, -5), OnRow(2)});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"B11", "B12", "B13"}));
    EXPECT_EQ(RecordedMessages::Shown(), std::vector<int32_t>{ErrorToolbarNoLongerFits});
}

TEST_F(ToolbarDesign, DefaultAndCloseApplyCancelDiscards) {
    // The event sub types that translate to codes 6 (default) and 7
    // (cancel).
    struct Case {
        int32_t subType;
        int applies;
        int discards;
    } cases[] = {{28, 1, 0}, {29, 0, 1}};
    for (const Case& c : cases) {
        Open({Button(11)});
        EventObject event(EventOwnTranslation);
        event.SetSubType(c.subType);
        ActionResult result;
        Panel()->HandleNavigation(Panel(), event, result);
        EXPECT_EQ(editor->m_applies, c.applies);
        EXPECT_EQ(editor->m_discards, c.discards);
        m_display.Pump();
        EXPECT_TRUE(!NativeWindow::Exists(window) || window->m_closed) << "the editor closes";
    }
}

} // namespace
