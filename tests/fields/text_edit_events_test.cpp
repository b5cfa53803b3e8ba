// The events of a text edit control beyond typing and the edit commands:
// the focus moving to it (the transparent fill put aside while editing and
// restored when the field is left, a single-line text trimmed then), going
// to the field, a double click raising a field event, and the disabled
// multi-line control's block caret, shown only with the shell's field
// option.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "fields/text_edit_control.h"
#include "shell/app/field_caret.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

// The value of m_fillPattern that the control swaps for 0 while it is being edited; the tests set
// it directly on the control's port.
constexpr int16_t Transparent = 15;

// Sends events straight to a text edit control in a real window of the fixture and checks its
// text, selection, fill pattern or caret afterwards. Make builds the container, window and control
// and shows them; Send delivers one event and hands back the answer. The content and window
// pointers refer to the latest Make, so a test that builds several windows in a loop closes them
// and pumps before the next round.
class TextEditEvents : public native_test::NativeWindowTest {
protected:
    TextEditControl& Make(const char* text, bool multiLine) {
        GraphicsSettings().threeDLook = false;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 330, 210), native_test::DocumentKind, true);
        auto* edit = new TextEditControl(1, content, Rect::Make(20, 30, 220, 110));
        // The inset moves the text area 3 pixels in from the control's corner at (20, 30); the
        // caret test counts on the resulting (23, 33).
        edit->SetInset(3);
        edit->SetMultiLine(multiLine);
        edit->SetText(String255(text), false);
        content->Realise();
        window->BringToFront(true);
        Pump();
        return *edit;
    }
    // The event answered by the control: whether it was handled, and the
    // action it answered with.
    static std::unique_ptr<PendingAction> Send(TextEditControl& edit, EventObject& event, bool& handled) {
        ActionResult result;
        edit.HandleEvent(event, result);
        // The flag is read before Take passes the action to the caller; the result itself ends
        // with this function.
        handled = result.IsHandled();
        return result.Take();
    }
    static std::string Text(const TextEditControl& edit) {
        String255 text;
        edit.GetText(text);
        return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextEditEvents, TheTransparentFillIsPutAsideWhileEditingAndRestoredWhenTheFieldIsLeft) {
    // Both ways of reaching the field must behave alike, so each runs through the full cycle of
    // entering and leaving.
    for (int32_t focusEvent : {EventFocusMoved, EventGoToCell}) {
        SCOPED_TRACE(focusEvent);
        TextEditControl& edit = Make("text", false);
        edit.m_port.m_fillPattern = Transparent;
        EventObject moved(focusEvent, 0, 0, &edit, nullptr);
        bool handled = false;
        Send(edit, moved, handled);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(edit.FillPatternPutAside());
        EXPECT_EQ(edit.m_port.m_fillPattern, 0);
        // A second move keeps the pattern put aside first.
        Send(edit, moved, handled);
        EventObject left(EventRelabelledMessage, 0, 0, &edit, nullptr);
        Send(edit, left, handled);
        EXPECT_TRUE(handled);
        EXPECT_FALSE(edit.FillPatternPutAside());
        // This also proves the second move harmless: had it saved the current pattern again, the
        // saved value would be 0 and the fill would stay 0 here.
        EXPECT_EQ(edit.m_port.m_fillPattern, Transparent);
        CloseAllWindows();
        Pump();
    }
    // A press puts it aside too; a solid fill is never touched.
    TextEditControl& edit = Make("text", false);
    edit.m_port.m_fillPattern = Transparent;
    ActionResult result;
    // The point lies inside the control's rectangle. The release completes the press, and the
    // pattern stays put aside after it, since the field has not been left.
    edit.TrackMouse(TrackPressed, Point{30, 40}, 0, 0, 0, false, result);
    edit.TrackMouse(TrackReleasedInside, Point{30, 40}, 0, 0, 0, false, result);
    EXPECT_EQ(edit.m_port.m_fillPattern, 0);
    EXPECT_TRUE(edit.FillPatternPutAside());
    TextEditControl& solid = *new TextEditControl(2, content, Rect::Make(20, 120, 220, 140));
    // The container was realised in Make, before this control existed, so the control has to be
    // realised by itself.
    solid.Realise();
    int16_t pattern = solid.m_port.m_fillPattern;
    // The pattern is read rather than assumed, and the test stops if it happens to be the
    // transparent one, as the checks below would then mean nothing.
    ASSERT_NE(pattern, Transparent);
    EventObject moved(EventFocusMoved, 0, 0, &solid, nullptr);
    bool handled = false;
    Send(solid, moved, handled);
    EXPECT_FALSE(solid.FillPatternPutAside());
    EXPECT_EQ(solid.m_port.m_fillPattern, pattern);
}

TEST_F(TextEditEvents, LeavingTheFieldTrimsASingleLineText) {
    // Each case varies one condition of the trimming. Blanks go from both ends but not from the
    // middle: "  a b  " becomes "a b". The wrapped command 60 leaves the text alone, while 61
    // trims like an ordinary leave, so the number decides and not the sub type alone.
    struct Case {
        const char* name;
        bool multiLine, keepBlanks;
        int32_t subType, command;
        const char* expected;
    };
    const Case cases[] = {
        {"single line", false, false, 0, 0, "a b"},
        {"keep blanks", false, true, 0, 0, "  a b  "},
        {"multi-line", true, false, 0, 0, "  a b  "},
        {"command 60", false, false, EventWrappedCommand, 60, "  a b  "},
        {"another command", false, false, EventWrappedCommand, 61, "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditControl& edit = Make("  a b  ", c.multiLine);
        edit.SetKeepBlanks(c.keepBlanks);
        EventObject left(EventRelabelledMessage, 0, 0, &edit, nullptr);
        // The sub type and the extra value together describe the command that made the field lose
        // the focus; both are 0 in the cases without one.
        left.SetSubType(c.subType);
        left.SetExtra(c.command);
        bool handled = false;
        Send(edit, left, handled);
        EXPECT_EQ(Text(edit), c.expected);
        CloseAllWindows();
        Pump();
    }
}

TEST_F(TextEditEvents, GoingToASingleLineFieldSelectsItsText) {
    TextEditControl& edit = Make("some text", false);
    // An empty selection in the middle, so that neither end is already where the event should put
    // it.
    edit.SetSelection(2, 2);
    EventObject go(EventGoDelivered, 0, 0, &edit, nullptr);
    bool handled = false;
    Send(edit, go, handled);
    EXPECT_TRUE(handled);
    int32_t anchor = 0, caret = 0;
    edit.GetSelection(anchor, caret);
    EXPECT_EQ(anchor, 0);
    // The caret goes to the end of "some text", which is nine characters long.
    EXPECT_EQ(caret, 9);
    // A multi-line one outside a repeating row keeps its selection.
    TextEditControl& lines = *new TextEditControl(2, content, Rect::Make(20, 120, 220, 180));
    lines.SetMultiLine(true);
    lines.SetText(String255("two\rlines"), false);
    lines.Realise();
    // Position 3 is the carriage return and the second line starts at 4, so 5 to 6 covers just its
    // "i".
    lines.SetSelection(5, 6);
    EventObject goLines(EventGoDelivered, 0, 0, &lines, nullptr);
    Send(lines, goLines, handled);
    lines.GetSelection(anchor, caret);
    EXPECT_EQ(anchor, 5);
    EXPECT_EQ(caret, 6);
}

TEST_F(TextEditEvents, ADoubleClickRaisesAFieldEventOnlyWithTheOption) {
    TextEditControl& edit = Make("text", false);
    EventObject click(EventDoubleClickOnObject, 0, 0, &edit, nullptr);
    bool handled = false;
    std::unique_ptr<PendingAction> answer = Send(edit, click, handled);
    auto* event = dynamic_cast<EventObject*>(answer.get());
    // No answer at all is accepted, as is an action of another kind; just a field event would be
    // wrong without the option.
    EXPECT_TRUE(event == nullptr || event->Type() != EventField);
    edit.SetDoubleClickRaisesEvent(true);
    answer = Send(edit, click, handled);
    // Assigning the new answer destroyed the old one, and the earlier event pointer with it, so
    // the cast has to be made again.
    event = dynamic_cast<EventObject*>(answer.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventField);
    EXPECT_EQ(event->SubType(), FieldEventDoubleClick);
    EXPECT_EQ(event->Target(), &edit);
}

TEST_F(TextEditEvents, ADisabledMultiLineControlShowsABlockOnlyWithTheFieldOption) {
    ShellFlags* flags = ProgramState().settings.shellFlags();
    // The flags are reached through a pointer that can be null, and the test writes through it
    // below.
    ASSERT_NE(flags, nullptr);
    for (uint8_t option : {0, 1}) {
        SCOPED_TRACE(option);
        ScopedValue<uint8_t> fieldOption(flags->fieldOption, option);
        TextEditControl& edit = Make("first\rsecond", true);
        // Position 8 is on the second line, before the "c" of "second", well away from the corner
        // where the block is expected.
        edit.SetSelection(8, 8);
        edit.SetDisabled(true);
        // The control has to be the focus object before its selection is shown, as the caret is
        // asked for by its owner.
        SetFocusObject(&edit);
        edit.ShowSelection(true);
        ASSERT_EQ(HasCaret(&edit), option != 0);
        if (option != 0) {
            const CaretDefinition& caret = CurrentCaret();
            EXPECT_EQ(caret.width, 8);
            EXPECT_EQ(caret.height, 8);
            // The 8 by 8 block stands at the start of the view and does not follow the selection.
            // The view's origin is the control's corner plus the inset: 20 + 3 and 30 + 3.
            EXPECT_EQ(caret.x, 0);
            EXPECT_EQ(caret.y, 0);
            EXPECT_EQ(caret.view.origin.x, 23);
            EXPECT_EQ(caret.view.origin.y, 33);
        }
        // The focus is taken away before the windows close, so that it does not go on naming a
        // control of a closed window in the next round.
        SetFocusObject(nullptr);
        CloseAllWindows();
        Pump();
    }
}

} // namespace
