// Scrolling a text edit control: a control with a scroll bar shows its lines
// through a view of its own, whose vertical range is its lines; the keys
// scroll the selection into view, the bar scrolls the view and the caret
// follows it, a single-line control scrolls sideways, and a disabled control
// scrolls by its keys alone. A control fits its lines and bars to its
// class's border and scroll-bar setting and its height.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "shell/app/field_caret.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

constexpr int32_t LineCount = 60;

class TextEditScroll : public native_test::NativeWindowTest {
protected:
    // A control with a vertical scroll bar, or a single-line one that
    // scrolls sideways, in a window brought to the front.
    TextEditControl& Make(const std::string& text, bool multiLine) {
        GraphicsSettings().threeDLook = false;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 250), native_test::DocumentKind, true);
        auto* edit = new TextEditControl(1, content, Rect::Make(20, 30, 220, 130));
        edit->SetMultiLine(multiLine);
        if (multiLine)
            edit->m_verticalScrollBar = 1;
        else
            edit->SetAutoScroll(true);
        edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false);
        content->Realise();
        window->BringToFront(true);
        Pump();
        return *edit;
    }
    // Lines "line 0" to "line 59" broken by CR.
    static std::string ManyLines() {
        std::string text;
        for (int32_t line = 0; line < LineCount; ++line)
            text += (line > 0 ? "\r" : "") + std::string("line ") + std::to_string(line);
        return text;
    }
    static void Press(TextEditControl& edit, uint16_t keyNumber, bool control = false, bool shift = false) {
        KeyCode key{};
        MakeSpecialKeyCode(key, static_cast<uint8_t>(keyNumber), shift, false, control);
        edit.HandleKey(key);
    }
    static int32_t TopLine(const TextEditControl& edit) {
        int32_t x = 0, line = 0;
        edit.ScrollPosition(x, line);
        return line;
    }
    static int32_t LeftX(const TextEditControl& edit) {
        int32_t x = 0, line = 0;
        edit.ScrollPosition(x, line);
        return x;
    }
    static int32_t CaretLine(TextEditControl& edit) {
        int32_t x = 0, line = 0, anchor = 0, caret = 0;
        bool clipped = false;
        edit.GetSelection(anchor, caret);
        edit.PositionToPoint(caret, x, line, clipped);
        return line;
    }
    // Whether the caret's line shows in the view.
    static bool CaretLineShows(TextEditControl& edit) {
        int32_t line = CaretLine(edit), top = TopLine(edit);
        return line >= top && line < top + edit.VisibleLineCount();
    }
    // Whether any pixel of the window's row, between the x's, is dark.
    bool RowHasInk(int y, int left, int right) {
        HDC dc = GetDC(window->m_window);
        bool ink = false;
        for (int x = left; x < right && !ink; ++x)
            ink = (GetPixel(dc, x, y) & 0xFF) < 0x80;
        ReleaseDC(window->m_window, dc);
        return ink;
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextEditScroll, TheVerticalRangeIsTheLinesAndTheViewSitsInsideTheMargins) {
    TextEditControl& edit = Make(ManyLines(), true);
    ScrollView* view = edit.PrimaryScrollView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(edit.m_verticalMinimum, 0);
    EXPECT_EQ(edit.m_verticalMaximum, LineCount - 1);
    EXPECT_EQ(edit.m_verticalStep, edit.LineHeight());
    // 2 pixels free on each side of the inner Rect (which leaves the bar
    // out) and of the bar's extent down the control.
    Rect inner{};
    edit.GetInnerRect(inner);
    EXPECT_EQ(view->m_rect.left, inner.left + 2);
    EXPECT_EQ(view->m_rect.right, inner.right - 2);
    EXPECT_EQ(view->m_rect.top, edit.m_rect.top + 2);
    EXPECT_EQ(view->m_rect.bottom, edit.m_rect.bottom - 2);
    EXPECT_LT(inner.right, edit.m_rect.right - 10);
    EXPECT_EQ(edit.TextAreaWidth(), view->m_rect.right - view->m_rect.left);
    // Typing a line more widens the range.
    SetFocusObject(&edit);
    Press(edit, KeyEnd, true);
    KeyCode key{};
    MakeSpecialKeyCode(key, KeyReturn, false, false, false);
    edit.HandleKey(key);
    EXPECT_EQ(edit.m_verticalMaximum, LineCount);
}

TEST_F(TextEditScroll, KeysScrollTheCaretIntoView) {
    TextEditControl& edit = Make(ManyLines(), true);
    SetFocusObject(&edit);
    int32_t visible = edit.VisibleLineCount();
    ASSERT_LT(visible, LineCount / 2);
    // Down line by line: the view follows once the caret leaves it.
    for (int32_t line = 1; line < visible + 5; ++line) {
        Press(edit, KeyDown);
        ASSERT_EQ(CaretLine(edit), line);
        EXPECT_TRUE(CaretLineShows(edit)) << line;
    }
    EXPECT_GT(TopLine(edit), 0);
    // The caret's point is its line's place in the view.
    const CaretDefinition& caret = CurrentCaret();
    ASSERT_TRUE(HasCaret(&edit));
    EXPECT_EQ(caret.y, (CaretLine(edit) - TopLine(edit)) * edit.LineHeight());
    struct Case {
        const char* name;
        uint16_t key;
        bool control;
        int32_t top;
    };
    const Case cases[] = {
        {"Control End", KeyEnd, true, LineCount - visible},
        {"Page Up", KeyPageUp, false, -1},
        {"Control Home", KeyHome, true, 0},
        {"Page Down", KeyPageDown, false, -1},
    };
    for (const Case& c : cases) {
        Press(edit, c.key, c.control);
        EXPECT_TRUE(CaretLineShows(edit)) << c.name;
        if (c.top >= 0) {
            EXPECT_EQ(TopLine(edit), c.top) << c.name;
        }
    }
}

TEST_F(TextEditScroll, TheBarScrollsTheViewAndTheLinesDrawnFollow) {
    // Line 20 alone holds ink.
    std::string text;
    for (int32_t line = 0; line < LineCount; ++line)
        text += std::string(line > 0 ? "\r" : "") + (line == 20 ? "MMMMMMMM" : "");
    TextEditControl& edit = Make(text, true);
    ASSERT_TRUE(edit.m_verticalBars != nullptr);
    ScrollView* view = edit.PrimaryScrollView();
    Rect area = view->m_rect;
    int32_t height = edit.LineHeight();
    int mid = area.top + height / 2;
    EXPECT_FALSE(RowHasInk(mid, area.left, area.right));
    HWND bar = edit.m_verticalBars->FirstBar();
    edit.m_verticalBars->HandleScroll(bar, SB_LINEDOWN, 0);
    EXPECT_EQ(TopLine(edit), 1);
    int32_t visible = edit.VisibleLineCount();
    edit.m_verticalBars->HandleScroll(bar, SB_PAGEDOWN, 0);
    EXPECT_EQ(TopLine(edit), 1 + visible);
    // Down to line 20 at the top: its ink in the view's first row.
    for (int32_t top = TopLine(edit); top < 20; ++top)
        edit.m_verticalBars->HandleScroll(bar, SB_LINEDOWN, 0);
    ASSERT_EQ(TopLine(edit), 20);
    Pump();
    EXPECT_TRUE(RowHasInk(mid, area.left, area.right));
    EXPECT_FALSE(RowHasInk(mid + height, area.left, area.right));
    // Far past the end the view stops with the last line at the bottom.
    for (int32_t step = 0; step < LineCount; ++step)
        edit.m_verticalBars->HandleScroll(bar, SB_PAGEDOWN, 0);
    EXPECT_EQ(TopLine(edit), LineCount - visible);
    // The caret of the focused control follows the view.
    SetFocusObject(&edit);
    edit.SetSelection(static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
    int32_t top = TopLine(edit);
    EXPECT_EQ(CurrentCaret().y, (LineCount - 1 - top) * height);
    edit.m_verticalBars->HandleScroll(bar, SB_LINEUP, 0);
    EXPECT_EQ(TopLine(edit), top - 1);
    EXPECT_EQ(CurrentCaret().y, (LineCount - top) * height);
}

TEST_F(TextEditScroll, ASingleLineControlScrollsSideways) {
    std::string text(300, 'w');
    TextEditControl& edit = Make(text, false);
    SetFocusObject(&edit);
    EXPECT_EQ(edit.m_verticalMaximum, 0);
    EXPECT_EQ(edit.m_horizontalMaximum, 1000 * edit.LineHeight());
    Press(edit, KeyEnd);
    int32_t x = 0, line = 0;
    bool clipped = false;
    edit.PositionToPoint(static_cast<int32_t>(text.size()), x, line, clipped);
    EXPECT_GT(LeftX(edit), 0);
    EXPECT_LE(LeftX(edit), x);
    EXPECT_GE(LeftX(edit) + edit.TextAreaWidth(), x);
    EXPECT_EQ(CurrentCaret().x, x - LeftX(edit) - 1);
    Press(edit, KeyHome);
    EXPECT_EQ(LeftX(edit), 0);
}

TEST_F(TextEditScroll, ADisabledControlScrollsByItsKeysAlone) {
    TextEditControl& edit = Make(ManyLines(), true);
    edit.SetSelection(5, 5);
    edit.SetDisabled(true);
    Press(edit, KeyPageDown);
    EXPECT_EQ(TopLine(edit), edit.VisibleLineCount());
    Press(edit, KeyDown);
    EXPECT_EQ(TopLine(edit), edit.VisibleLineCount() + 1);
    int32_t anchor = 0, caret = 0;
    edit.GetSelection(anchor, caret);
    EXPECT_EQ(anchor, 5);
    EXPECT_EQ(caret, 5);
}

} // namespace

namespace {

// Fitting a control to its class's border and scroll-bar setting.
class TextEditFit : public TextEditScroll {
protected:
    TextEditControl& MakeFitted(int16_t setting, int32_t height, bool noBarMinimum) {
        GraphicsSettings().threeDLook = false;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 250), native_test::DocumentKind, true);
        auto* edit = new TextEditControl(1, content, Rect::Make(20, 30, 220, 30 + height));
        edit->SetClassBorderSetting(setting);
        edit->m_noBarMinimum = noBarMinimum ? 1 : 0;
        content->Realise();
        edit->FitToClassDefinition();
        return *edit;
    }
};

TEST_F(TextEditFit, TheClassSettingAndTheHeightDecideLinesBarsAndBorder) {
    // The line height and the bar height of the headless display.
    int32_t line = 0;
    {
        TextEditControl& probe = MakeFitted(0, 20, false);
        line = probe.LineHeight();
        CloseAllWindows();
        Pump();
    }
    const int32_t bar = platform::GetSystemMetrics(platform::SM_CYHSCROLL);
    ASSERT_LT(bar + 1, 2 * line);
    struct Case {
        const char* name;
        int16_t setting;
        int32_t height;
        bool noBarMinimum;
        bool multiLine, horizontalBar, verticalBar, border;
    };
    const Case cases[] = {
        {"none, one line", 0, line + line / 2, false, false, false, false, false},
        {"border, three lines", 1, 3 * line, false, true, false, false, true},
        {"vertical bar, three lines", 2, 3 * line, false, true, false, true, true},
        {"vertical bar, one line", 2, line + line / 2, false, false, false, false, true},
        {"horizontal bar and a line", 3, bar + line + 1, false, false, true, false, true},
        {"horizontal bar, three lines", 3, bar + 3 * line, false, true, true, false, true},
        {"both bars, three lines", 4, bar + 3 * line, false, true, true, true, true},
        {"no room for the bar and a line", 3, bar + 1, false, false, false, false, true},
        {"the bar alone with no minimum", 3, bar + 1, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditControl& edit = MakeFitted(c.setting, c.height, c.noBarMinimum);
        EXPECT_EQ(edit.IsMultiLine(), c.multiLine);
        EXPECT_EQ(edit.m_horizontalScrollBar != 0, c.horizontalBar);
        EXPECT_EQ(edit.m_verticalScrollBar != 0, c.verticalBar);
        EXPECT_EQ(edit.HasBorder(), c.border);
        // One line scrolls sideways, several down.
        EXPECT_EQ(edit.ScrollsAutomatically(), !c.multiLine);
        EXPECT_EQ(edit.m_verticalBars != nullptr, c.verticalBar);
        EXPECT_EQ(edit.m_horizontalBars != nullptr, c.horizontalBar);
        CloseAllWindows();
        Pump();
    }
}

// Several lines with a horizontal bar do not wrap; without the bar they do.
TEST_F(TextEditFit, AHorizontalBarKeepsLongLinesWhole) {
    const std::string text = "a line of words far longer than the control is wide, and longer still";
    for (int16_t setting : {int16_t{2}, int16_t{4}}) {
        SCOPED_TRACE(setting);
        TextEditControl& edit = MakeFitted(setting, 120, false);
        ASSERT_TRUE(edit.IsMultiLine());
        edit.SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()), false);
        EXPECT_EQ(edit.Lines().LineCount() == 1, setting == 4);
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditFit, AControlGrowingWithItsParentFitsAgain) {
    TextEditControl& edit = MakeFitted(2, 16, false);
    ASSERT_FALSE(edit.IsMultiLine());
    edit.m_growsHeight = 1;
    // Taller: several lines with the vertical bar.
    edit.SetRect(Rect::Make(20, 30, 220, 30 + 4 * edit.LineHeight()));
    EXPECT_TRUE(edit.IsMultiLine());
    EXPECT_NE(edit.m_verticalScrollBar, 0);
    CloseAllWindows();
    Pump();
    // Told of a control whose multi-line state differs, a control one line
    // high that was made multi-line fits itself again, while it grows with
    // its parent.
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "grows" : "fixed");
        TextEditControl& single = MakeFitted(1, 16, false);
        single.m_growsHeight = grows ? 1 : 0;
        TextEditControl& same = *new TextEditControl(2, content, Rect::Make(20, 150, 220, 200));
        same.SetMultiLine(true);
        TextEditControl& other = *new TextEditControl(3, content, Rect::Make(20, 210, 220, 226));
        single.SetMultiLine(true);
        single.NoticeObject(&same);
        EXPECT_TRUE(single.IsMultiLine());
        single.NoticeObject(&other);
        EXPECT_EQ(single.IsMultiLine(), !grows);
        CloseAllWindows();
        Pump();
    }
}

// The view of a single line that scrolls sideways keeps its margins inside
// the inner Rect: inside a border (none at the top under a 3-D frame), at the
// right and bottom inside a plain combo, and around the entry part of a combo
// field in the 3-D look (wider with the combo's own frame).
TEST_F(TextEditScroll, ViewKeepsItsMarginsInsideBordersAndCombos) {
    struct Case {
        const char* name;
        int32_t parentKind;
        uint8_t parentFrame;
        bool border;
        uint8_t frame;
        bool threeD;
        int left, top, right, bottom;
    } cases[] = {
        {"plain", 0, 0, false, 0, false, 0, 0, 0, 0},
        {"bordered", 0, 0, true, 0, false, 1, 1, 1, 1},
        {"bordered, 3-D frame", 0, 0, true, 1, true, 1, 0, 1, 1},
        {"plain combo", 1030, 0, true, 0, false, 0, 0, 1, 1},
        {"framed combo", 1030, 1, true, 0, false, 1, 1, 1, 1},
        {"combo field, 3-D look", 1034, 0, false, 0, true, 2, 1, 2, 1},
        {"combo field, 3-D look and frame", 1034, 1, false, 0, true, 2, 2, 2, 2},
        {"combo field, classic look", 1034, 1, false, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsSettings().threeDLook = c.threeD;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 250), native_test::DocumentKind, true);
        auto* parent = new ContainerObject(c.parentKind, 2, content, Rect::Make(10, 10, 300, 60));
        parent->m_threeDFrame = c.parentFrame;
        auto* edit = new TextEditControl(3, parent, Rect::Make(20, 20, 220, 42));
        edit->SetBorder(c.border);
        edit->m_threeDFrame = c.frame;
        edit->SetAutoScroll(true);
        content->Realise();
        ScrollView* view = edit->FirstScrollView();
        ASSERT_NE(view, nullptr);
        Rect inner{};
        edit->GetInnerRectDirect(inner);
        EXPECT_EQ(view->m_rect.left - inner.left, c.left);
        EXPECT_EQ(view->m_rect.top - inner.top, c.top);
        EXPECT_EQ(inner.right - view->m_rect.right, c.right);
        EXPECT_EQ(inner.bottom - view->m_rect.bottom, c.bottom);
        CloseAllWindows();
        Pump();
    }
}

} // namespace
