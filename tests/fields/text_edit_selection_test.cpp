// The caret of a text edit control in a window: made when the control gains
// the focus (the text saved for undo), one line high at the anchor's point
// in the text area, following typing and keys, placed at the caret end of a
// selection only in the 3-D look, a block for a disabled control, and
// released when the focus goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/menus.h"
#include "platform/gui/painting.h"
#include "shell/app/field_caret.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/window_events.h"
#include "tests/fields/edit_menu_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

class TextEditSelection : public native_test::NativeWindowTest {
protected:
    TextEditControl& Make(const char* text, bool threeD) {
        GraphicsSettings().threeDLook = threeD;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 210), native_test::DocumentKind, true);
        auto* edit = new TextEditControl(1, content, Rect::Make(20, 30, 220, 110));
        edit->SetInset(3);
        edit->SetMultiLine(true);
        edit->SetText(String255(text), false);
        content->Realise();
        window->BringToFront(true);
        Pump();
        return *edit;
    }
    static void Type(TextEditControl& edit, const char* characters) {
        for (const char* c = characters; *c != '\0'; ++c) {
            KeyCode key{};
            MakeCharacterKeyCode(key, static_cast<uint8_t>(*c), false, false, false);
            edit.HandleKey(key);
        }
    }
    // The caret's point for an offset: one pixel left of the character,
    // its line's top.
    static Point CaretPoint(TextEditControl& edit, int32_t offset) {
        int32_t x = 0, line = 0;
        bool clipped = false;
        edit.PositionToPoint(offset, x, line, clipped);
        return Point{static_cast<int16_t>(x - 1), static_cast<int16_t>(line * edit.LineHeight())};
    }
    // A mouse phase at the point of an offset (its character's left edge,
    // in the container's coordinates).
    static void Mouse(TextEditControl& edit, int16_t phase, int32_t offset, bool doubleClick = false) {
        Point at = CaretPoint(edit, offset);
        Point point{static_cast<int16_t>(edit.m_rect.left + 3 + at.x + 1),
                    static_cast<int16_t>(edit.m_rect.top + 3 + at.y + 2)};
        ActionResult result;
        edit.TrackMouse(phase, point, 0, 0, 0, doubleClick, result);
    }
    static std::string Selection(const TextEditControl& edit) {
        int32_t anchor = 0, caret = 0;
        edit.GetSelection(anchor, caret);
        return std::to_string(anchor) + ":" + std::to_string(caret);
    }
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(window->m_window);
        COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
        ReleaseDC(window->m_window, dc);
        return colour;
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextEditSelection, CaretFollowsTheAnchorWhileFocused) {
    TextEditControl& edit = Make("first line\rsecond", false);
    edit.SetSelection(3, 3);
    EXPECT_FALSE(HasCaret(&edit));

    SetFocusObject(&edit);
    const CaretDefinition& caret = CurrentCaret();
    ASSERT_TRUE(HasCaret(&edit));
    EXPECT_TRUE(CaretShownFor(&edit));
    EXPECT_EQ(caret.width, 2);
    EXPECT_EQ(caret.height, edit.LineHeight());
    // The text area's corner (the rectangle's plus the inset) is the
    // caret's point 0, 0.
    EXPECT_EQ(caret.view.origin.x, 23);
    EXPECT_EQ(caret.view.origin.y, 33);
    Point at = CaretPoint(edit, 3);
    EXPECT_EQ(caret.x, at.x);
    EXPECT_EQ(caret.y, 0);
    // Gaining the focus saved the text: undo after typing brings it back.
    EXPECT_TRUE(edit.HasUndo());

    Type(edit, "ab");
    at = CaretPoint(edit, 5);
    EXPECT_EQ(caret.x, at.x);
    edit.SetSelection(14, 14);
    EXPECT_EQ(caret.y, edit.LineHeight());
    EXPECT_EQ(caret.x, CaretPoint(edit, 14).x);

    SetFocusObject(nullptr);
    EXPECT_FALSE(HasCaret(&edit));
}

TEST_F(TextEditSelection, SelectionShowsTheCaretOnlyInTheThreeDLook) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        TextEditControl& edit = Make("some words", threeD);
        SetFocusObject(&edit);
        edit.SetSelection(1, 6);
        EXPECT_EQ(HasCaret(&edit), threeD);
        if (threeD) {
            EXPECT_EQ(CurrentCaret().x, CaretPoint(edit, 6).x);
        }
        SetFocusObject(nullptr);
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditSelection, DisabledSingleLineControlShowsABlockAtTheCorner) {
    TextEditControl& edit = Make("text", false);
    edit.SetMultiLine(false);
    edit.SetDisabled(true);
    edit.SetSelection(2, 2);
    SetFocusObject(&edit);
    ASSERT_TRUE(HasCaret(&edit));
    EXPECT_EQ(CurrentCaret().width, 3);
    EXPECT_EQ(CurrentCaret().x, 0);
    EXPECT_EQ(CurrentCaret().y, 0);
}

TEST_F(TextEditSelection, MouseSelectsByCharactersAndAfterADoubleClickByWords) {
    TextEditControl& edit = Make("alpha beta gamma\rdelta", false);
    SetFocusObject(&edit);
    Mouse(edit, TrackPressed, 2);
    EXPECT_EQ(Selection(edit), "2:2");
    Mouse(edit, TrackMovedInside, 8);
    EXPECT_EQ(Selection(edit), "2:8");
    // Dragging back over the anchor selects backwards; onto the next line.
    Mouse(edit, TrackMovedInside, 1);
    EXPECT_EQ(Selection(edit), "2:1");
    Mouse(edit, TrackMovedOutside, 19);
    EXPECT_EQ(Selection(edit), "2:19");
    Mouse(edit, TrackReleasedInside, 19);
    EXPECT_EQ(Selection(edit), "2:19");

    // A double click takes the word; a drag widens by whole words either way.
    Mouse(edit, TrackPressed, 7, true);
    EXPECT_EQ(Selection(edit), "6:10");
    Mouse(edit, TrackMovedInside, 12);
    EXPECT_EQ(Selection(edit), "6:16");
    Mouse(edit, TrackMovedInside, 2);
    EXPECT_EQ(Selection(edit), "10:0");
    Mouse(edit, TrackReleasedInside, 2);
    // After the release a press places the caret again.
    Mouse(edit, TrackPressed, 3);
    EXPECT_EQ(Selection(edit), "3:3");

    // Phase 5 (Shift) extends from the anchor; a disabled control ignores the mouse.
    Mouse(edit, TrackPressedExtending, 9);
    EXPECT_EQ(Selection(edit), "3:9");
    edit.SetDisabled(true);
    Mouse(edit, TrackPressed, 1);
    EXPECT_EQ(Selection(edit), "3:9");
}

TEST_F(TextEditSelection, NoCaretShowsWhileTheMouseSelects) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        TextEditControl& edit = Make("alpha beta gamma", threeD);
        SetFocusObject(&edit);
        ASSERT_TRUE(HasCaret(&edit));
        for (int16_t press : {TrackPressed, TrackPressedExtending}) {
            for (int16_t release : {TrackReleasedInside, TrackReleasedOutside}) {
                Mouse(edit, press, 2);
                EXPECT_TRUE(edit.IsMouseSelecting());
                EXPECT_FALSE(HasCaret(&edit));
                // Moving back onto the anchor empties the selection, and
                // typing-style updates do not bring the caret back either.
                Mouse(edit, TrackMovedInside, 8);
                Mouse(edit, TrackMovedInside, 2);
                edit.UpdateSelectionShown();
                EXPECT_FALSE(HasCaret(&edit));
                Mouse(edit, release, 2);
                EXPECT_FALSE(edit.IsMouseSelecting());
                ASSERT_TRUE(HasCaret(&edit));
                EXPECT_EQ(CurrentCaret().x, CaretPoint(edit, 2).x);
            }
        }
        // A selection left by the release shows the caret in the 3-D look only.
        Mouse(edit, TrackPressed, 1);
        Mouse(edit, TrackMovedInside, 6);
        EXPECT_FALSE(HasCaret(&edit));
        Mouse(edit, TrackReleasedInside, 6);
        EXPECT_EQ(HasCaret(&edit), threeD);
        // Gaining the focus again ends a selection the release never reached.
        Mouse(edit, TrackPressed, 3);
        SetFocusObject(nullptr);
        SetFocusObject(&edit);
        EXPECT_FALSE(edit.IsMouseSelecting());
        EXPECT_TRUE(HasCaret(&edit));
        SetFocusObject(nullptr);
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditSelection, ANewRectangleLaysTheLinesOutAgainAndTheCaretFollows) {
    TextEditControl& edit = Make("alpha beta gamma delta epsilon", false);
    SetFocusObject(&edit);
    edit.SetSelection(23, 23);
    ASSERT_TRUE(HasCaret(&edit));
    EXPECT_EQ(CurrentCaret().y, 0);
    int32_t limit = edit.Lines().LineLimit();
    // Narrower and shorter: the text wraps, fewer lines fit, and the caret
    // is already where the anchor now shows.
    edit.SetRect(Rect::Make(20, 30, 80, 30 + 6 + 2 * edit.LineHeight()));
    EXPECT_EQ(edit.Lines().TextWidth(), 60 - 6);
    EXPECT_EQ(edit.Lines().LineLimit(), 2);
    EXPECT_NE(edit.Lines().LineLimit(), limit);
    ASSERT_TRUE(HasCaret(&edit));
    Point at = CaretPoint(edit, 23);
    EXPECT_GT(at.y, 0);
    EXPECT_EQ(CurrentCaret().x, at.x);
    EXPECT_EQ(CurrentCaret().y, at.y);
}

TEST_F(TextEditSelection, HighlightInvertsInClassicAndUsesTheHighlightColoursIn3D) {
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        TextEditControl& edit = Make("wide selected text", threeD);
        edit.m_port.m_backColour = 0xFFFFFF;
        SetFocusObject(&edit);
        edit.SetSelection(0, 4);
        edit.Invalidate(true, false);
        Pump();
        // Points inside the window: the text area's corner is at 23, 33 of
        // the content, below the selection's first character and past it.
        int selectedX = 23 + 1, clearX = 23 + CaretPoint(edit, 4).x + 20, y = 33 + 1;
        COLORREF selected = Pixel(selectedX, y), clear = Pixel(clearX, y);
        EXPECT_EQ(clear, 0xFFFFFFu);
        EXPECT_EQ(selected, threeD ? (GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF) : 0u);

        // A drag to the end paints the difference: the rest of the line is highlighted.
        Mouse(edit, TrackPressedExtending, 18);
        EXPECT_EQ(Pixel(clearX, y), selected);
        // Without the focus nothing is highlighted.
        SetFocusObject(nullptr);
        edit.Invalidate(true, false);
        Pump();
        EXPECT_EQ(Pixel(selectedX, y), 0xFFFFFFu);
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditSelection, TheTextBeamShowsOverAnEnabledControl) {
    TextEditControl& edit = Make("text", false);
    edit.UpdateCursor(Point{30, 40});
    EXPECT_EQ(CurrentCursorShape(), 3);
    edit.SetDisabled(true);
    edit.UpdateCursor(Point{30, 40});
    EXPECT_EQ(CurrentCursorShape(), 1);
}

TEST_F(TextEditSelection, SimulatedMouseEventsSelectInTheCurrentField) {
    TextEditControl& edit = Make("alpha beta gamma", false);
    auto* other = new TextEditControl(2, content, Rect::Make(20, 120, 220, 140));
    other->Realise();
    SetCurrentField(&edit);
    auto post = [&](int32_t type, int32_t value, bool shift, VisualObject* target) {
        KeyCode key{};
        MakeSpecialKeyCode(key, KeyLeft, shift, false, false);
        EventObject event(type, value, shift ? key.code : 0, target, window);
        ActionResult result;
        edit.HandleEvent(event, result);
        return result.IsHandled();
    };
    EXPECT_TRUE(post(EventSimulatedPress, 7, false, &edit));
    EXPECT_EQ(Selection(edit), "7:7");
    EXPECT_TRUE(post(EventSimulatedPress, 12, true, &edit));
    EXPECT_EQ(Selection(edit), "7:12");
    EXPECT_TRUE(post(EventSimulatedDoubleClick, 0, false, &edit));
    EXPECT_EQ(Selection(edit), "6:16");
    EXPECT_TRUE(post(EventSimulatedClick, 3, false, &edit));
    EXPECT_EQ(Selection(edit), "6:16");
    // One naming another object of the window goes to it.
    other->SetText(String255("one two"), false);
    other->SetSelection(0, 0);
    post(EventSimulatedPress, 5, false, other);
    EXPECT_EQ(Selection(edit), "6:16");
    // The other control is not the current field: it does not select.
    EXPECT_EQ(Selection(*other), "0:0");
    SetCurrentField(other);
    post(EventSimulatedPress, 5, false, other);
    EXPECT_EQ(Selection(*other), "5:5");
    SetCurrentField(nullptr);
}

class TextEditEditMenu : public TextEditSelection {
protected:
    void SetUp() override {
        TextEditSelection::SetUp();
        ASSERT_NE(m_texts.Module(), nullptr);
        m_menu.Place(main);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    void TearDown() override {
        m_menu.Remove();
        TextEditSelection::TearDown();
    }
    // The commands of the Edit menu left usable after event 46.
    std::string Usable(TextEditControl& edit) { return m_menu.Usable(edit, window); }
    test_support::ResourceLibraryScope m_texts;
    field_test::EditMenuOnBar m_menu;
};

TEST_F(TextEditEditMenu, EventFortySixSetsTheEditMenuByTheControl) {
    TextEditControl& edit = Make("", false);
    EXPECT_EQ(Usable(edit), "65 ");
    edit.SetText(String255("words"), false);
    edit.SetSelection(0, 0);
    EXPECT_EQ(Usable(edit), "6 65 ");
    edit.SetSelection(0, 3);
    ASSERT_EQ(edit.Copy(), 0);
    EXPECT_EQ(Usable(edit), "2 3 4 5 6 65 ");
    SetFocusObject(&edit);
    EXPECT_EQ(Usable(edit), "1 2 3 4 5 6 65 ");
    // A disabled control offers only what leaves the text alone.
    edit.SetDisabled(true);
    EXPECT_EQ(Usable(edit), "1 3 6 ");
}

// Opening the menu bar (the main window's WM_INITMENU) sets the Edit menu
// by what the program holds, then by the current field's own state: a
// control with text but no selection leaves only Select all and the
// further line of its own commands; Paste link is offered only for a field
// whose variable a link can be pasted into, which a control without a
// library is not, so it goes grey even where a link waits.
TEST_F(TextEditEditMenu, OpeningTheMenuBarSetsTheEditMenuByTheCurrentField) {
    TextEditControl& edit = Make("", false);
    edit.SetText(String255("words"), false);
    edit.SetSelection(0, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormat("Link"), GlobalAlloc(GMEM_MOVEABLE, 16));
    CloseClipboard();
    const std::initializer_list<int32_t> lines{1, 2, 3, 4, 5, 6, 65, 9000};
    EXPECT_EQ(m_menu.UsableLines(lines), "1 2 3 4 5 6 65 9000 ");
    SetCurrentField(&edit);
    SendMessage(main, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(main)), 0);
    EXPECT_EQ(m_menu.UsableLines(lines), "6 65 ");
    SetCurrentField(nullptr);
}

} // namespace
