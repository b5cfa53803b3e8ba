// Window layouts from dialog templates: the controls of a template become
// fields of a container (or of a new native window), with their kinds,
// rectangles, texts, states and colours.
#include <gtest/gtest.h>

#include "fields/button_drawing.h"
#include "fields/template_fields.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_record.h"
#include "shell/app/platform_startup.h"
#include "shell/app/settings_store.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_geometry.h"
#include "tests/shell/shell_scene_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// Checks how dialog templates turn into fields, from class names and style bits up to whole
// containers and native windows. Two table tests cover the plain mappings; the others use a
// fixture that sets up the resource library and start-up graphics. Layout builds a template in
// memory, RunDialogFromLayout or NativeWindowDialogFromLayout converts it, and the resulting
// fields are read back. Expected rectangles are not written as numbers: RawRect creates a real
// dialog from the same template and measures the control, and ScaleTemplateRect then applies the
// correction the conversion uses.
TEST(TemplateLayoutKinds, ControlClassesGiveTheirFieldTypes) {
    // Both spellings of Button give the same type, so case does not matter there. Several names
    // may share a type, and an unknown or empty name gives ControlTypeNone rather than a default
    // field.
    const struct {
        const char* name;
        int16_t type;
    } cases[] = {
        {"Button", ControlTypeButton},
        {"button", ControlTypeButton},
        {"Edit", ControlTypeEdit},
        {"ListBox", ControlTypeListBox},
        {"Static", ControlTypeStatic},
        {"ScrollBar", ControlTypeScrollBar},
        {"Splitter", ControlTypeSplitter},
        {"ComboBox", ControlTypeComboBox},
        {"SOrt", ControlTypeComboBox},
        {"CList", ControlTypeSecondList},
        {"SList", ControlTypeSecondList},
        {"Sx", ControlTypeNone},
        {"#32770", ControlTypeNone},
        {"Other", ControlTypeNone},
        {"", ControlTypeNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ControlTypeOfClass(c.name), c.type) << c.name;
}

TEST(TemplateLayoutKinds, DialogFramesGiveTheirKindWords) {
    // The low byte is the frame and the higher bits are added to it. A caption gives 0, a dialog
    // frame 1, a border 2 and no frame 3; a system menu adds 0x100 and a thick frame 0x200, so a
    // thick frame alone is 0x203. Style bit 0x10 gives frame 4 even beside a caption: 0xC00010
    // with a system menu is 0x104.
    const struct {
        uint32_t style;
        uint16_t kind;
    } cases[] = {
        {WS_CAPTION | WS_SYSMENU, 0x100},
        {WS_CAPTION, 0},
        {WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 0x4500},
        {WS_CAPTION | WS_THICKFRAME, 0x200},
        {WS_DLGFRAME, 1},
        {WS_BORDER, 2},
        {0, 3},
        {WS_THICKFRAME, 0x203},
        {0x10, 4},
        {0xC00010 | WS_SYSMENU, 0x104},
        {0x10 | WS_THICKFRAME, 0x204},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindWordForDialogStyle(c.style), c.kind) << std::hex << c.style;
}

// A control class that is none of the converted ones.
LRESULT OtherControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Default handling is enough: the control only has to exist in a dialog, not to do anything.
    return DefWindowProc(window, message, wParam, lParam);
}

// Adds to the scene fixture what a conversion needs: the platform layer with its resources and a
// registered class that has no field type.
class TemplateLayoutTest : public shell_scene::ShellSceneTest {
protected:
    void SetUp() override {
        ShellSceneTest::SetUp();
        // The dialog units and the control bitmap of start-up.
        m_layer = std::make_unique<PlatformLayer>(&m_status);
        // The library is loaded before CreateStartupGraphics gets the layer, because the check
        // mark strips are resources of this library.
        m_layer->m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        CreateStartupGraphics(*m_layer, 0);
        WNDCLASS other{};
        other.lpfnWndProc = OtherControlProc;
        other.lpszClassName = "Other";
        // RawRect creates real dialogs from layouts that may hold this control, and creating a
        // control needs its class registered.
        RegisterClass(&other);
    }
    void TearDown() override {
        // The layer goes before the base fixture is taken down, the reverse of SetUp.
        m_layer.reset();
        ShellSceneTest::TearDown();
    }
    // Makes a template of 200 x 120 dialog units. DS_SETFONT is always added, because it marks the
    // font size and name as present, and dialog units depend on the font. The items are taken by
    // value and moved in.
    static DialogTemplate Layout(std::vector<DialogItem> items, uint32_t style = WS_POPUP | WS_CAPTION) {
        DialogTemplate layout;
        layout.style = style | DS_SETFONT;
        layout.width = 200;
        layout.height = 120;
        layout.fontSize = 8;
        layout.fontName = "MS Sans Serif";
        layout.title = "Layout";
        layout.items = std::move(items);
        return layout;
    }
    // The rectangle a control of the layout gets in a dialog of its own
    // (dialog client coordinates).
    static Rect RawRect(const DialogTemplate& layout, uint16_t id) {
        // The template has no WS_VISIBLE, so this dialog is only measured and not shown.
        HWND dialog = CreateDialogIndirectParam(nullptr, &layout, nullptr, nullptr, 0);
        // A function that returns a value cannot use ASSERT_NE, so a failure here is recorded and
        // the function goes on.
        EXPECT_NE(dialog, nullptr);
        HWND control = GetDlgItem(dialog, id);
        RECT box{};
        GetWindowRect(control, &box);
        POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
        // GetWindowRect gives screen coordinates; mapping both corners from the screen (null) to
        // the dialog leaves out its position, caption and frame.
        MapWindowPoints(nullptr, dialog, corners, 2);
        DestroyWindow(dialog);
        return Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    static std::string TextOf(const VisualObject* field) {
        String255 text;
        field->GetText(text);
        // Copies the characters, since the String255 they lie in ends with this function.
        return std::string(text.CText());
    }

    // Declared before m_layer, which is given its address, so that it is destroyed after it.
    int16_t m_status = 0;
    std::unique_ptr<PlatformLayer> m_layer;
};

constexpr uint32_t Visible = WS_CHILD | WS_VISIBLE;

DialogItem Hidden(DialogItem item) {
    // Clears the bit in its own copy of the finished item, so the item is invisible whatever style
    // it was made with.
    item.style &= ~WS_VISIBLE;
    return item;
}

TEST_F(TemplateLayoutTest, ControlsBecomeFieldsOfTheContainer) {
    DialogTemplate layout = Layout({
        TemplateItem("Button", 254, Visible | BS_DEFPUSHBUTTON, 10, 90, 50, 14, ""),
        TemplateItem("Button", 255, Visible | BS_PUSHBUTTON, 70, 90, 50, 14, "Stop"),
        TemplateItem("Static", 3, Visible | SS_CENTER, 10, 10, 80, 8, "Centred"),
        Hidden(TemplateItem("Edit", 4, WS_CHILD | ES_RIGHT | ES_MULTILINE, 10, 24, 80, 12, "hidden")),
        TemplateItem("Other", 5, Visible, 10, 40, 20, 10, ""),
        TemplateItem("Button", 6, Visible | BS_GROUPBOX | WS_DISABLED, 100, 10, 90, 60, "Group"),
        TemplateItem("ListBox", 7, Visible | LBS_SORT | WS_VSCROLL, 110, 20, 70, 40, ""),
        TemplateItem("Button", 8, Visible | BS_AUTOCHECKBOX | BS_LEFT | WS_GROUP, 10, 60, 60, 10, "Check"),
    });
    ContainerObject container(400);
    // After the template number come the offsets to the right and down, the number added to each
    // identifier, and whether visible controls are shown.
    RunDialogFromLayout(&container, layout, 1, 0, 0, 0, true);
    ASSERT_EQ(container.ChildCount(), 7); // the control of another class is skipped

    // A button 254 without a text is the default button with text 709;
    // 255 with a text keeps it.
    auto* ok = dynamic_cast<TextButtonControl*>(container.FindChild(254, false));
    // The cast gives null both for a missing field and for one of another kind, so this checks the
    // two together before the pointer is used.
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(container.m_defaultButton, ok);
    EXPECT_EQ(ok->Style(), TextButtonDefault);
    EXPECT_EQ(TextOf(ok), "OK");
    EXPECT_EQ(container.m_cancelButton, container.FindChild(255, false));
    EXPECT_EQ(TextOf(container.m_cancelButton), "Stop");

    // A centred static is a disabled centred text field.
    auto* centred = dynamic_cast<TextEditControl*>(container.FindChild(3, false));
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->Justification(), TextJustification::Centre);
    EXPECT_TRUE(centred->m_disabled);
    EXPECT_FALSE(centred->HasBorder());
    EXPECT_EQ(TextOf(centred), "Centred");

    // An invisible control yields a hidden field; an edit always has its
    // border.
    auto* edit = dynamic_cast<TextEditControl*>(container.FindChild(4, false));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->IsShowing());
    EXPECT_TRUE(edit->HasBorder());
    EXPECT_TRUE(edit->IsMultiLine());
    EXPECT_EQ(edit->Justification(), TextJustification::Right);

    // A group box is disabled and 5 pixels higher; a list box without a
    // horizontal scroll bar 1 pixel lower.
    VisualObject* group = container.FindChild(6, false);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->m_disabled);
    Rect raw = RawRect(layout, 6);
    // Changes the rectangle in place, so each control needs a fresh one from RawRect.
    ScaleTemplateRect(raw);
    EXPECT_EQ(group->m_rect.top, raw.top - 5);
    // The bottom edge stays, so the box grows by 5 pixels instead of moving.
    EXPECT_EQ(group->m_rect.bottom, raw.bottom);
    auto* list = dynamic_cast<ListFieldBase*>(container.FindChild(7, false));
    ASSERT_NE(list, nullptr);
    raw = RawRect(layout, 7);
    ScaleTemplateRect(raw);
    EXPECT_EQ(list->m_rect.top, raw.top + 1);
    // Both edges move by the same pixel, so the list keeps its height.
    EXPECT_EQ(list->m_rect.bottom, raw.bottom + 1);
    EXPECT_TRUE(list->IsSorted());
    EXPECT_FALSE(list->HasMultipleSelection());
    EXPECT_TRUE(list->m_verticalScrollBar);
    EXPECT_FALSE(list->m_horizontalScrollBar);

    auto* check = dynamic_cast<TextButtonControl*>(container.FindChild(8, false));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->Style(), TextButtonCheckBox);
    EXPECT_TRUE(check->IsLeftAligned());
    EXPECT_TRUE(check->IsGroupStart());
}

TEST_F(TemplateLayoutTest, OffsetsIdentifiersAndTheShowFlag) {
    DialogTemplate layout = Layout({TemplateItem("Edit", 4, Visible, 10, 24, 80, 12, "")});
    ContainerObject container(400);
    RunDialogFromLayout(&container, layout, 1, 30, 40, 100, false);
    // Control 4 with 100 added is found as 104.
    VisualObject* edit = container.FindChild(104, false);
    ASSERT_NE(edit, nullptr);
    Rect raw = RawRect(layout, 4);
    ScaleTemplateRect(raw);
    // The offset is added to the rectangle after scaling and is not scaled itself.
    EXPECT_EQ(edit->m_rect.left, raw.left + 30);
    EXPECT_EQ(edit->m_rect.top, raw.top + 40);
    // The template makes this control visible; the false show flag hides it all the same.
    EXPECT_FALSE(edit->IsShowing());
}

TEST_F(TemplateLayoutTest, TheWidthCorrectionScalesTheRectangles) {
    DialogTemplate layout = Layout({TemplateItem("Edit", 4, Visible, 40, 24, 80, 12, "")});
    Rect raw = RawRect(layout, 4);
    // The expected values divide by the width less one, which must not be zero.
    ASSERT_GT(MeasuredCharacterSize().width, 1);
    ASSERT_EQ(DialogWidthCorrection(), 1); // the 3-D look
    ContainerObject container(400);
    RunDialogFromLayout(&container, layout, 1, 0, 0, 0, true);
    VisualObject* edit = container.FindChild(4, false);
    ASSERT_NE(edit, nullptr);
    int width = MeasuredCharacterSize().width;
    // Multiplies before dividing in whole numbers. With a character width of 8, an edge at 70
    // moves to 70 * 8 / 7 = 80.
    EXPECT_EQ(edit->m_rect.left, raw.left * width / (width - 1));
    EXPECT_EQ(edit->m_rect.right, raw.right * width / (width - 1));
    // Makes sure the correction has an effect here; without it the two checks above could pass on
    // unscaled values.
    EXPECT_NE(edit->m_rect.right, raw.right);
    // Only horizontal positions are corrected.
    EXPECT_EQ(edit->m_rect.top, raw.top);
}

TEST_F(TemplateLayoutTest, TheEditingWindowsTemplateAndItsTwoControls) {
    DialogTemplate layout = Layout({TemplateItem("Static", 92, Visible | WS_BORDER, 10, 10, 80, 8, ""),
                                    TemplateItem("Edit", 902, Visible, 10, 24, 80, 12, "")});
    ContainerObject container(400);
    // This template number brings two exceptions of its own: static 92 loses the border its style
    // asks for, and edit 902 ends 3 pixels further left.
    RunDialogFromLayout(&container, layout, EditingWindowTemplate, 0, 0, 0, true);
    auto* label = dynamic_cast<TextEditControl*>(container.FindChild(92, false));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->HasBorder());
    Rect raw = RawRect(layout, 902);
    ScaleTemplateRect(raw);
    EXPECT_EQ(container.FindChild(902, false)->m_rect.right, raw.right - 3);
}

TEST_F(TemplateLayoutTest, FieldsTakeTheColoursOfTheLook) {
    // The container owns the fields.
    ContainerObject container(400);
    auto& push = *new TextButtonControl(TextButtonPush, 1, &container, Rect::Make(0, 0, 50, 14));
    auto& radio = *new TextButtonControl(TextButtonRadio, 2, &container, Rect::Make(0, 0, 50, 14));
    auto& other = *new TextButtonControl(TextButtonOther, 3, &container, Rect::Make(0, 0, 50, 14));
    auto& label = *new TextEditControl(4, &container, Rect::Make(0, 0, 50, 14));
    auto& edit = *new TextEditControl(5, &container, Rect::Make(0, 0, 50, 14));
    ApplyTemplateFieldColours(push, ControlTypeButton, TextButtonPush, false, 1);
    ApplyTemplateFieldColours(radio, ControlTypeButton, TextButtonRadio, false, 1);
    ApplyTemplateFieldColours(other, ControlTypeButton, TextButtonOther, false, 1);
    ApplyTemplateFieldColours(label, ControlTypeStatic, 0, false, 1);
    // A colour that no look would give, so that an untouched background can be told from a newly
    // set one.
    edit.m_port.m_backColour = 0x123456;
    // The true says that the edit has a border, which is the case that leaves its background
    // alone.
    ApplyTemplateFieldColours(edit, ControlTypeEdit, 0, true, 1);
    EXPECT_EQ(push.m_port.m_backColour, SystemButtonFaceColour);
    EXPECT_EQ(push.m_port.m_foreColour, SystemButtonFaceColour);
    EXPECT_EQ(push.m_port.m_fillPattern, PatternSolidFore);
    EXPECT_EQ(push.m_port.m_textColour, SystemColourBase + 18);
    EXPECT_EQ(radio.m_port.m_backColour, SystemButtonFaceColour);
    EXPECT_EQ(radio.m_port.m_textColour, SystemWindowTextColour);
    // This button style gets white, unlike the push and radio buttons, which take the button face.
    EXPECT_EQ(other.m_port.m_backColour, 0xFFFFFFu);
    EXPECT_EQ(label.m_port.m_backColour, SystemButtonFaceColour);
    EXPECT_EQ(label.m_threeDFrame, 1);
    EXPECT_EQ(label.m_port.m_frameColour, SystemColourBase + 21);
    EXPECT_EQ(edit.m_port.m_backColour, 0x123456u); // an edit with a border keeps its background
    EXPECT_EQ(edit.m_threeDFrame, 1);
    // Only the static and the edit get the 3-D frame; a push button stays without one.
    EXPECT_EQ(push.m_threeDFrame, 0);

    auto& grey = *new TextButtonControl(TextButtonPush, 6, &container, Rect::Make(0, 0, 50, 14));
    // The template number alone changes the result: the same push style gets LightGrey here and
    // the button face above.
    ApplyTemplateFieldColours(grey, ControlTypeButton, TextButtonPush, false, GreyFieldsTemplate);
    EXPECT_EQ(grey.m_port.m_backColour, LightGrey);
}

TEST_F(TemplateLayoutTest, ANativeWindowFromATemplateWithCaptionAndSystemMenu) {
    DialogTemplate layout = Layout({TemplateItem("Edit", 4, Visible, 10, 24, 80, 12, "text")},
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU);
    layout.title = "Find";
    auto* content = new ContainerObject(400);
    // The last argument is the template number, which the window keeps in m_template.
    NativeWindow* window = NativeWindowDialogFromLayout(content, layout, 1500);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->m_window, nullptr);
    // The kind word is split as in the table test: the low byte is the frame, and the system menu
    // is a bit above it.
    EXPECT_EQ(window->GetKindWord() & 0xFF, FrameOrdinary);
    EXPECT_NE(window->GetKindWord() & KindSystemMenu, 0);
    EXPECT_EQ(window->m_template, 1500);
    EXPECT_EQ(window->m_content, content);
    EXPECT_EQ(content->m_nativeWindow, window);
    EXPECT_EQ(content->ChildCount(), 1);
    // The background of the button face comes only with the control bitmap;
    // the entry field keeps a field's own background, not that face.
    if (StandardBitmap() != nullptr) {
        EXPECT_EQ(content->m_port.m_backColour, SystemButtonFaceColour);
        // A fresh DrawingPort supplies the expected default, so this holds whatever value that
        // default has.
        EXPECT_EQ(content->FindChild(4, true)->m_port.m_backColour, DrawingPort().m_backColour);
        EXPECT_NE(content->FindChild(4, true)->m_port.m_backColour, SystemButtonFaceColour);
    }
    String255 title;
    window->GetTitle(title);
    EXPECT_STREQ(title.CText(), "Find");
    EXPECT_EQ(GetParent(window->m_window), m_main);
    DestroyAndRelease(window);
}

// The check marks are cut from the strip by the cells of the look they are
// drawn in, so the strip is that look's whichever store the settings use.
TEST_F(TemplateLayoutTest, TheCheckMarkStripIsTheOneOfTheLookDrawn) {
    SettingsStoreConfig config;
    // The store is switched to registry mode while only threeDLook varies, so the strip has to
    // follow the look and not the store.
    config.registryMode = true;
    ConfigureSettingsStore(config);
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD);
        GraphicsSettings().threeDLook = threeD;
        // The graphics are made again for each look, because changing the setting does not itself
        // replace the strip already made.
        CreateStartupGraphics(*m_layer, 0);
        ASSERT_NE(StandardBitmap(), nullptr);
        HBITMAP expected =
            LoadBitmap(m_layer->m_resourceLibrary, threeD ? CheckMarkStrip3D : CheckMarkStripClassic);
        ASSERT_NE(expected, nullptr);
        BITMAP made{}, wanted{};
        GetObject(StandardBitmap(), sizeof made, &made);
        GetObject(expected, sizeof wanted, &wanted);
        // The sizes are already copied into wanted, and only the bitmap loaded here is deleted;
        // StandardBitmap is still in use.
        DeleteObject(expected);
        EXPECT_EQ(made.bmHeight, wanted.bmHeight);
        EXPECT_EQ(made.bmWidth, wanted.bmWidth);
    }
    // Leaves the setting at the 3-D look, the one under which the width correction test expects a
    // correction of 1.
    GraphicsSettings().threeDLook = true;
}

} // namespace
