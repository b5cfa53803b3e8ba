// Pictures of text edit controls on the headless display against the
// references in reference/, in both looks: all selected, wrapped lines with
// the caret, right and centred lines, styled runs (drawn without their
// codes), a half-filled input mask and a disabled control.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/text_edit_control.h"
#include "library/manage/style_value.h"
#include "platform/gui/painting.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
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
        edit->SetInset(3);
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

} // namespace
