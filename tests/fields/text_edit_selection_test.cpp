// The caret of a text edit control in a window: made when the control gains
// the focus (the text saved for undo), one line high at the anchor's point
// in the text area, following typing and keys, placed at the caret end of a
// selection only in the 3-D look, a block for a disabled control, and
// released when the focus goes.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "shell/app/field_caret.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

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

} // namespace
