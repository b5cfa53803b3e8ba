// Pictures of the repeating-row field on the headless display against the
// references in reference/: the title and heading bands with their
// separators, column and row rules, and the rows of a list painted by one
// set of row fields, each row with its own line's values, in both looks;
// and one line's overrides (a red amount, a hidden cell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/entry_field.h"
#include "library/manage/colours.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/shell/reference_picture.h"

namespace {

using namespace platform;
using repeating_row_test::BothBands;

// Bands ending at 20, 40 and 62; a 2-pixel separator under the title and
// the heading, a 1-pixel one under every line; column rules at 80 (2
// pixels, red) and 160 (3 pixels, style 1: through the heading too); a row
// rule across the title band at 18.
repeating_row_test::Layout ScreenLayout() {
    repeating_row_test::Layout layout;
    layout.pens[0] = 1;
    layout.pens[1] = 1;
    layout.pens[2] = 0;
    layout.ends[0] = 20;
    layout.ends[1] = 40;
    layout.ends[2] = 62;
    layout.columns = {{1, 2, 80, 0, 0}, {2, 0, 160, 1, 0}};
    layout.rows = {{0, 0, 18, 0, 0}};
    return layout;
}

class RepeatingRowScreens : public repeating_row_test::RowsOverListTest {
protected:
    void Expect(const char* name) {
        window->Invalidate(true, true);
        m_display.Pump();
        RECT frame{};
        GetWindowRect(native->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.left + 340, frame.top + 240,
                                               20);
    }
    // The field over 12 lines, 220 by 200 with a horizontal scroll bar,
    // shown in the 3-D look.
    RepeatingRowField* OpenScrollable(int32_t flags) {
        GraphicsSettings().threeDLook = true;
        texts = {"Tens"};
        FillList(12);
        RepeatingRowField* rows = BuildOverList(flags, BothBands, ScreenLayout());
        if (rows == nullptr)
            return nullptr;
        rows->m_horizontalScrollBar = 1;
        rows->SetRect(Rect::Make(11, 11, 231, 211));
        window->m_port.m_backColour = 0xFF00000F;
        window->Realise();
        native->BringToFront(true);
        m_display.Pump();
        return rows;
    }
};

TEST_F(RepeatingRowScreens, BandsRulesAndRowsOfTheListInBothLooks) {
    // A heading over the second column.
    texts = {"Tens"};
    for (bool threeD : {true, false}) {
        GraphicsSettings().threeDLook = threeD;
        builder->Iterator().DeleteAllObjects();
        FillList(12);
        RepeatingRowField* rows = BuildOverList(0, BothBands, ScreenLayout());
        ASSERT_NE(rows, nullptr);
        window->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        window->Realise();
        native->BringToFront(true);
        m_display.Pump();
        EXPECT_EQ(rows->LineCount(), 12);
        // Line 3 is current: highlighted.
        rows->SetCurrentLine(3, true);
        Expect(threeD ? "repeating_rows_3d" : "repeating_rows_classic");
        delete rows;
    }
}

} // namespace

namespace {

// Line 2's amount in red (a text colour constant), line 4's second cell
// hidden: the other lines show the fields as they are.
TEST_F(RepeatingRowScreens, OverridesOfOneLineShowOnThatLineOnly) {
    GraphicsSettings().threeDLook = true;
    // The library's colours are the program's default palette.
    BuildDefaultColourMap(m_library->m_colourMap, 3);
    FillList(12);
    RepeatingRowField* rows = BuildOverList(0, BothBands, ScreenLayout());
    ASSERT_NE(rows, nullptr);
    int16_t error = 0;
    FullValueCell red;
    red.SetInteger(2011);
    ASSERT_TRUE(rows->SetRowProperty(6, 2, 721, red, error));
    FullValueCell hidden;
    hidden.SetInteger(0);
    ASSERT_TRUE(rows->SetRowProperty(5, 4, 446, hidden, error));
    window->m_port.m_backColour = 0xFF00000F;
    window->Realise();
    native->BringToFront(true);
    m_display.Pump();
    Expect("repeating_rows_overrides");
    // Painting undid the overrides: the shared fields are as they were.
    std::vector<VisualObject*> children = Children(*rows);
    EXPECT_TRUE(children[3]->IsVisible());
}

} // namespace

namespace {

// With cell entry, line 3's second cell is being edited: it shows the text
// typed into it, the other lines their own values, painted around it.
TEST_F(RepeatingRowScreens, TheCellBeingEditedShowsItsTypingWhileTheOtherLinesPaint) {
    GraphicsSettings().threeDLook = true;
    FillList(12);
    RepeatingRowField* rows = BuildOverList(RowFlagCellEntry, BothBands, ScreenLayout());
    ASSERT_NE(rows, nullptr);
    window->m_port.m_backColour = 0xFF00000F;
    window->Realise();
    native->BringToFront(true);
    m_display.Pump();
    VisualObject* second = nullptr;
    int found = 0;
    for (VisualObject* child : Children(*rows))
        if ((child->m_rowFlags & RowBandRows) != 0 && dynamic_cast<EntryField*>(child) != nullptr &&
            ++found == 2)
            second = child;
    ASSERT_NE(second, nullptr);
    rows->SetCurrentLine(3, true);
    rows->SelectCellChild(second, true);
    const std::string typed = "7777";
    ASSERT_TRUE(second->SetTextBytes(reinterpret_cast<const uint8_t*>(typed.data()),
                                     static_cast<int32_t>(typed.size()), false));
    Expect("repeating_rows_editing");
    delete rows;
}

} // namespace

namespace {

// Scrolled sideways by 40 pixels: the first column and its rule stay, the
// other columns and the heading move under them.
TEST_F(RepeatingRowScreens, AFrozenFirstColumnStaysWhileTheOthersScroll) {
    RepeatingRowField* rows = OpenScrollable(RowFlagFrozenFirstColumn);
    ASSERT_NE(rows, nullptr);
    rows->FirstScrollView()->ScrollTo(40, 1, true, false, false);
    m_display.Pump();
    EXPECT_EQ(rows->HorizontalPosition(), 40);
    Expect("repeating_rows_frozen");
}

} // namespace

namespace {

// A pane: the children once at their class positions (the one below the
// row band too), the rules of the bands, no lines.
TEST_F(RepeatingRowScreens, APaneShowsItsChildrenOnce) {
    GraphicsSettings().threeDLook = true;
    texts = {"Tens"};
    FillList(12);
    // The row fields show their variables, there being no lines.
    for (int16_t field = 1; field <= 3; ++field) {
        FullValueCell value;
        value.SetNumber(11 * field, 0);
        VariableReference reference = Variable(field);
        SetVariableValue(reference, value, false);
    }
    RepeatingRowField* rows = BuildOverList(0, BothBands | RowOptionPane, ScreenLayout());
    ASSERT_NE(rows, nullptr);
    window->m_port.m_backColour = 0xFF00000F;
    window->Realise();
    native->BringToFront(true);
    m_display.Pump();
    EXPECT_EQ(rows->LineCount(), 0);
    Expect("repeating_rows_pane");
}

} // namespace

namespace {

// The pixels of the screen from left, top, width by height.
std::vector<uint32_t> ScreenPixels(int left, int top, int width, int height) {
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            pixels.push_back(platform::ScreenPixel(x, y) & 0xFFFFFF);
    return pixels;
}

// Scrolled sideways a few steps at a time, the moved pixels and the strips
// drawn anew beside them make the picture a whole repaint at the new place
// makes: rules, separators, the frame's edges and a frozen first column
// included.
TEST_F(RepeatingRowScreens, ScrollingSidewaysStepByStepPaintsWhatAWholeRepaintDoes) {
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen first column" : "all columns scroll");
        builder->Iterator().DeleteAllObjects();
        RepeatingRowField* rows = OpenScrollable(frozen ? RowFlagFrozenFirstColumn : 0);
        ASSERT_NE(rows, nullptr);
        window->Invalidate(true, true);
        m_display.Pump();
        rows->SetCurrentLine(3, true);
        m_display.Pump();
        for (int32_t at : {6, 14, 26, 40, 32}) {
            rows->FirstScrollView()->ScrollTo(at, 1, true, false, false);
            m_display.Pump();
        }
        EXPECT_EQ(rows->HorizontalPosition(), 32);
        RECT frame{};
        GetWindowRect(native->m_window, &frame);
        const std::vector<uint32_t> scrolled = ScreenPixels(frame.left, frame.top, 260, 240);
        window->Invalidate(true, true);
        m_display.Pump();
        const std::vector<uint32_t> repainted = ScreenPixels(frame.left, frame.top, 260, 240);
        ASSERT_EQ(scrolled.size(), repainted.size());
        int differing = 0;
        int firstX = -1, firstY = -1;
        for (size_t i = 0; i < scrolled.size(); ++i)
            if (scrolled[i] != repainted[i]) {
                if (differing++ == 0) {
                    firstX = static_cast<int>(i % 260);
                    firstY = static_cast<int>(i / 260);
                }
            }
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
        delete rows;
    }
}

} // namespace
