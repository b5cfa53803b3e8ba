// Pictures of text edit controls on the headless display against the
// references in reference/, in both looks: all selected, wrapped lines with
// the caret, right and centred lines, styled runs (drawn without their
// codes), a half-filled input mask and a disabled control; and scrolled
// controls, a transparent control left and one being edited, and the block
// caret of a disabled multi-line control.
#include <gtest/gtest.h>

#include <string>

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "library/manage/style_value.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_bars.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

class SilentSource : public TextStyleSource {
public:
    void StyleChanged(const StyleValue&) override {}
};

class TextEditScreens : public native_test::NativeWindowTest {
protected:
    TextEditControl& Add(Rect rect, const char* text, bool multiLine) {
        auto* edit = new TextEditControl(1, content, rect);
        edit->m_port.m_backColour = 0xFFFFFF;
        // The border keeps the text inside it.
        edit->SetBorder(true);
        edit->SetMultiLine(multiLine);
        edit->SetText(String255(text), false);
        return *edit;
    }
    void Draw(bool threeD) {
        BuildCharacterSets();
        GraphicsSettings().threeDLook = threeD;
        content = new ContainerObject(1);
        content->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        window = new NativeWindow(content, Rect::Make(10, 10, 450, 250), native_test::DocumentKind, true);
        TextEditControl& all = Add(Rect::Make(10, 10, 210, 32), "All of it selected", false);
        TextEditControl& wrapped = Add(Rect::Make(10, 40, 210, 110),
                                       "Words that wrap onto the next lines of a narrow control", true);
        TextEditControl& right = Add(Rect::Make(220, 10, 420, 50), "Right\rjustified", true);
        right.SetJustification(TextJustification::Right);
        TextEditControl& centred = Add(Rect::Make(220, 60, 420, 100), "Centred\rlines", true);
        centred.SetJustification(TextJustification::Centre);
        TextEditControl& styled = Add(Rect::Make(220, 110, 420, 132), "", true);
        styled.SetStyleSource(&source);
        styled.SetText(String255("plain bold plain"), false);
        TextEditControl& mask = Add(Rect::Make(10, 120, 210, 142), "", false);
        TextEditControl& disabled = Add(Rect::Make(10, 150, 210, 172), "Disabled text", false);
        content->Realise();
        window->BringToFront(true);
        styled.ApplyStyle(6, 10, 1, StyleLeftAlone);
        ASSERT_TRUE(mask.SetInputMask(String255("###-####"), true));
        mask.SetSelection(0, 0);
        for (char c : std::string("123")) {
            KeyCode key{};
            MakeCharacterKeyCode(key, static_cast<uint8_t>(c), false, false, false);
            mask.HandleKey(key);
        }
        disabled.SetDisabled(true);
        all.SelectRange(0, -1);
        SetFocusObject(&all);
        SetFocusObject(&wrapped);
        // The focused control shows its caret; the other keeps its selection shown.
        all.SetKeepSelection(true);
        wrapped.SetSelection(22, 22);
        content->Invalidate(true, true);
        Pump();
    }
    // A control with a vertical bar scrolled down by it, a single line
    // scrolled to its end, a transparent control (pattern 15) and one whose
    // pattern is put aside while it is edited, and a focused disabled
    // multi-line control with its block caret.
    void DrawScrolled(bool threeD) {
        BuildCharacterSets();
        GraphicsSettings().threeDLook = threeD;
        content = new ContainerObject(1);
        content->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        window = new NativeWindow(content, Rect::Make(10, 10, 450, 250), native_test::DocumentKind, true);
        std::string many;
        for (int line = 0; line < 30; ++line)
            many += std::string(line > 0 ? "\r" : "") + "Scrolled line " + std::to_string(line);
        TextEditControl& scrolled = Add(Rect::Make(10, 10, 210, 110), "", true);
        scrolled.m_verticalScrollBar = 1;
        scrolled.SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(many.data()),
                                      static_cast<int32_t>(many.size()), false);
        TextEditControl& sideways = Add(Rect::Make(10, 120, 210, 142), "", false);
        sideways.SetAutoScroll(true);
        sideways.SetText(String255("A single line far wider than its control, scrolled to its end"), false);
        TextEditControl& transparent = Add(Rect::Make(220, 10, 420, 32), "Transparent", false);
        transparent.m_port.m_fillPattern = 15;
        TextEditControl& edited = Add(Rect::Make(220, 40, 420, 62), "Transparent, edited", false);
        edited.m_port.m_fillPattern = 15;
        TextEditControl& disabled = Add(Rect::Make(220, 70, 420, 130), "Disabled\rlines", true);
        content->Realise();
        window->BringToFront(true);
        for (int step = 0; step < 10; ++step)
            scrolled.m_verticalBars->HandleScroll(scrolled.m_verticalBars->FirstBar(), SB_LINEDOWN, 0);
        sideways.SelectRange(TextEndOffset, TextEndOffset);
        EventObject moved(EventFocusMoved, 0, 0, &edited, nullptr);
        ActionResult result;
        edited.HandleEvent(moved, result);
        disabled.SetDisabled(true);
        SetFocusObject(&disabled);
        content->Invalidate(true, true);
        Pump();
    }
    void Expect(const char* name) {
        RECT frame{};
        GetWindowRect(window->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }
    SilentSource source;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(TextEditScreens, ControlsInTheClassicLook) {
    Draw(false);
    Expect("text_edit_classic");
}

TEST_F(TextEditScreens, ControlsInTheThreeDLook) {
    Draw(true);
    Expect("text_edit_3d");
}

TEST_F(TextEditScreens, ScrolledTransparentAndDisabledControlsInBothLooks) {
    ShellFlags* flags = ProgramState().settings.shellFlags();
    ASSERT_NE(flags, nullptr);
    ScopedValue<uint8_t> fieldOption(flags->fieldOption, 1);
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "classic");
        DrawScrolled(threeD);
        Expect(threeD ? "text_edit_scrolled_3d" : "text_edit_scrolled_classic");
        SetFocusObject(nullptr);
        CloseAllWindows();
        Pump();
    }
}

} // namespace
