/*
 * Converts dialog templates into native windows and fields while the window manager holds them as
 * real dialogs. The public entry points fill a TemplateBuildRecord on their stack and give it to
 * RunBuild, which passes its address as the creation parameter. TemplateDialogProc gets it back at
 * WM_INITDIALOG and either builds the window first or goes straight to the controls;
 * ConvertControl then makes one field for each control it can use. The conversion is over before
 * the creation call returns, so the record outlives its use and the dialog can be destroyed at
 * once.
 */
#include "fields/template_layout.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "fields/list_box_controls.h"
#include "fields/scroll_bar_control.h"
#include "fields/splitter_bar.h"
#include "fields/template_fields.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_geometry.h"
#include "shell/native_windows/window_services.h"
#include "windows/container_object.h"

using namespace platform;

namespace {

// What the conversion of one template needs while its hidden dialog exists.
struct TemplateBuildRecord {
    // Null in the window case until BuildWindowFromDialog finds that the content is a container;
    // as long as it is null no control is converted.
    ContainerObject* container = nullptr;
    // Added to each control's rectangle after scaling; the window build sets yOffset itself for a
    // tool frame without the 3-D look.
    int16_t xOffset = 0, yOffset = 0;
    int32_t identifierOffset = 0;
    bool show = true;
    // Set only by the window build, and before the controls are enumerated, because ConvertControl
    // moves its rectangles by it.
    bool toolFrame = false;
    int32_t templateNumber = 0;
    NativeWindow* window = nullptr; // the window record kind: the window to build
    HWND dialog = nullptr;
};

bool ThreeD() {
    return GraphicsSettings().threeDLook;
}

int16_t ToolCaptionDifference() {
    FrameMeasures measures = CurrentFrameMeasures();
    return static_cast<int16_t>(measures.toolCaptionHeight - measures.captionHeight);
}

// The control bitmap loaded at start-up decides whether fields take the
// colours of the button face.
bool ControlBitmapLoaded() {
    return ScreenValues().standardBitmap() != nullptr;
}

ColourValue ButtonFace() {
    return ThreeD() ? SystemButtonFaceColour : static_cast<ColourValue>(GetSysColor(COLOR_BTNFACE));
}

int16_t ButtonStyleCode(uint32_t style) {
    // Tested on the whole low byte first: under BS_TYPEMASK 0x80 leaves 0, which is BS_PUSHBUTTON,
    // and would come out as a push button.
    if ((style & 0xFF) == 0x80)
        return TextButtonStyle80;
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
        return TextButtonPush;
    case BS_DEFPUSHBUTTON:
        return TextButtonDefault;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        return TextButtonCheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return TextButtonRadio;
    case BS_GROUPBOX:
        return TextButtonGroupBox;
    default:
        // Reached only by types not named above, so a BS_PUSHBUTTON with BS_ICON stays a push
        // button.
        return (style & BS_ICON) ? TextButtonIcon : TextButtonOther;
    }
}

void SetTextOptions(TextEditControl& field, uint32_t style, bool edit) {
    field.m_verticalScrollBar = (style & WS_VSCROLL) ? 1 : 0;
    field.SetBorder(edit || (style & WS_BORDER) != 0);
    if (edit) {
        field.SetMultiLine((style & ES_MULTILINE) != 0);
        field.SetAutoScroll((style & ES_AUTOHSCROLL) != 0);
        field.SetKeepSelection((style & ES_NOHIDESEL) != 0);
        // The two low bits hold the alignment: 0 left, 1 centre, 2 right. Left is not set, so the
        // field keeps the justification it was made with.
        if ((style & 3) == ES_RIGHT)
            field.SetJustification(TextJustification::Right);
        else if ((style & 3) == ES_CENTER)
            field.SetJustification(TextJustification::Centre);
    }
}

} // namespace

// Works in two steps: the background first, in either look, then frame and text colours only in
// the 3-D look. Types without a rule keep what their port already holds, so a scroll bar or
// splitter passes through unchanged except in GreyFieldsTemplate.
void ApplyTemplateFieldColours(VisualObject& field, int16_t type, int16_t buttonCode, bool withBorder,
                               int32_t templateNumber) {
    DrawingPort& port = field.m_port;
    bool textLike = type == ControlTypeEdit || type == ControlTypeStatic;
    bool listLike =
        type == ControlTypeListBox || type == ControlTypeSecondList || type == ControlTypeComboBox;
    // Goes before the type rules, so push buttons of this template get no button-face foreground
    // or fill pattern either.
    if (templateNumber == GreyFieldsTemplate) {
        port.m_backColour = LightGrey;
    } else if (type == ControlTypeButton) {
        if (buttonCode == TextButtonPush || buttonCode == TextButtonDefault || buttonCode == TextButtonIcon) {
            port.m_foreColour = ButtonFace();
            port.m_backColour = ButtonFace();
            port.m_fillPattern = PatternSolidFore;
        } else if (buttonCode == TextButtonCheckBox || buttonCode == TextButtonRadio ||
                   buttonCode == TextButtonGroupBox || buttonCode == TextButtonStyle80) {
            port.m_backColour = ButtonFace();
        } else {
            port.m_backColour = 0xFFFFFF;
        }
    } else if ((type == ControlTypeEdit && !withBorder) || type == ControlTypeStatic) {
        // An edit without a border takes the dialog face like a static; one with a border keeps
        // its own background.
        port.m_backColour = ButtonFace();
    }
    if (textLike || listLike)
        field.m_threeDFrame = 1;
    if (!ThreeD())
        return;
    if (type == ControlTypeButton || textLike || listLike)
        port.m_frameColour = SystemDarkShadowColour; // system colour 21
    if (type == ControlTypeButton && (buttonCode == TextButtonPush || buttonCode == TextButtonDefault))
        port.m_textColour = SystemColourBase + COLOR_BTNTEXT;
    else if ((type == ControlTypeButton &&
              (buttonCode == TextButtonCheckBox || buttonCode == TextButtonRadio)) ||
             textLike || listLike)
        port.m_textColour = SystemWindowTextColour;
}

namespace {

// Turns one control of the hidden dialog into a field of the container.
void ConvertControl(TemplateBuildRecord& record, HWND dialog, HWND control) {
    char className[64] = {};
    GetClassName(control, className, sizeof className);
    int16_t type = ControlTypeOfClass(className);
    if (type == ControlTypeNone)
        return;
    uint32_t style = static_cast<uint32_t>(GetWindowLong(control, GWL_STYLE));
    RECT box{};
    GetWindowRect(control, &box);
    // GetWindowRect answers screen coordinates; the field needs them relative to the dialog's
    // client area.
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    Rect rect = Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    // This shift comes before the scaling and the record's offsets after it. With caption heights
    // of 16 and 20 and no scaling the control moves by -4 here and by 16 below, 12 in all.
    if (record.toolFrame && !ThreeD())
        rect.Offset(0, ToolCaptionDifference());
    if (DialogWidthCorrection() == 1)
        ScaleTemplateRect(rect);
    rect.Offset(record.xOffset, record.yOffset);
    // Cut to 16 bits after the addition; control 5 with an offset of 100 becomes 105. The
    // template-specific rules and the default and cancel test below see the moved number.
    auto identifier =
        static_cast<int16_t>(static_cast<int32_t>(GetDlgCtrlID(control)) + record.identifierOffset);
    String255 text;
    GetWindowTextInto(control, text);
    ContainerObject* container = record.container;

    VisualObject* field = nullptr;
    int16_t buttonCode = 0;
    bool withBorder = false;
    switch (type) {
    case ControlTypeButton: {
        buttonCode = ButtonStyleCode(style);
        // Only the top moves, so the box grows 5 higher; DrawFrameFace draws the frame half a text
        // line below the top.
        if (buttonCode == TextButtonGroupBox)
            rect.top = static_cast<int16_t>(rect.top - 5);
        auto* button = new TextButtonControl(buttonCode, identifier, container, rect);
        button->SetLeftAligned((style & BS_LEFT) != 0);
        button->SetGroupStart((style & WS_GROUP) != 0);
        if (buttonCode == TextButtonGroupBox)
            button->SetDisabled(true);
        field = button;
        break;
    }
    case ControlTypeEdit:
    case ControlTypeStatic: {
        bool edit = type == ControlTypeEdit;
        TextJustification justification = TextJustification::Left;
        if (!edit) {
            // The kind is decided before the field is made, because making it already hands it to
            // the container.
            uint32_t kind = style & SS_TYPEMASK;
            if (kind == SS_CENTER)
                justification = TextJustification::Centre;
            else if (kind == SS_RIGHT)
                justification = TextJustification::Right;
            else if (kind != SS_LEFT && kind != SS_LEFTNOWORDWRAP && kind != SS_SIMPLE)
                return; // pictures and frames are no text
        }
        auto* textField = new TextEditControl(identifier, container, rect);
        if (edit) {
            // An entry field keeps a field's own colours, not the dialog
            // face the control took from its container.
            DrawingPort plain;
            textField->m_port.m_backColour = plain.m_backColour;
            textField->m_port.m_textColour = plain.m_textColour;
        }
        SetTextOptions(*textField, style, edit);
        if (!edit) {
            textField->SetJustification(justification);
            // Judged by the scaled rectangle: a height of 12 stays one line, 13 makes the field
            // multi-line.
            textField->SetMultiLine(rect.Height() > 12);
            textField->SetDisabled(true);
        }
        if (record.templateNumber == EditingWindowTemplate && identifier == 92)
            textField->SetBorder(false);
        if (record.templateNumber == EditingWindowTemplate && identifier == 902) {
            // The field was made with the wider rectangle, so the change to the local one has to
            // be handed over.
            rect.right = static_cast<int16_t>(rect.right - 3);
            textField->SetRect(rect);
        }
        // Read after the template-specific rules, so control 92 counts as borderless when the
        // colours are chosen.
        withBorder = textField->HasBorder();
        if (!text.IsEmpty())
            textField->SetText(text, false);
        field = textField;
        break;
    }
    case ControlTypeListBox:
    case ControlTypeSecondList: {
        // A list without a horizontal scroll bar moves down one pixel and keeps its size.
        if (!(style & WS_HSCROLL))
            rect.Offset(0, 1);
        ListFieldBase* list = type == ControlTypeListBox ? new ListFieldBase(identifier, container, rect)
                                                         : new CallbackListControl(identifier, container, rect);
        list->m_horizontalScrollBar = (style & WS_HSCROLL) ? 1 : 0;
        list->m_verticalScrollBar = (style & WS_VSCROLL) ? 1 : 0;
        list->SetSorted((style & LBS_SORT) != 0);
        list->SetMultipleSelection((style & LBS_MULTIPLESEL) != 0);
        field = list;
        break;
    }
    case ControlTypeScrollBar:
        if (style & 8)
            return; // a size box
        field = new ScrollBarControl(identifier, container, rect);
        break;
    case ControlTypeComboBox: {
        auto* combo = new ComboBoxField(identifier, container, rect);
        combo->SetSelector((style & 0x400) != 0);
        field = combo;
        break;
    }
    case ControlTypeSplitter:
        field = new SplitterBar(identifier, container, rect, (style & 2) != 0);
        break;
    default:
        return;
    }
    if (field == nullptr) {
        FatalOutOfMemory();
        return;
    }

    if (type == ControlTypeButton) {
        // An offset can make or unmake these buttons: with an offset of 100 control 154 is the
        // default button and control 254 is not.
        if (identifier == DefaultButtonIdentifier || identifier == CancelButtonIdentifier) {
            bool isDefault = identifier == DefaultButtonIdentifier;
            (isDefault ? container->m_defaultButton : container->m_cancelButton) = field;
            if (text.IsEmpty())
                LoadResourceText(isDefault ? TextDefaultButton : TextCancelButton, text);
        }
        if (!text.IsEmpty())
            field->SetText(text, false);
    }
    if (ControlBitmapLoaded())
        ApplyTemplateFieldColours(*field, type, buttonCode, withBorder, record.templateNumber);
    // The style bit is read, not the actual visibility: the dialog is hidden, so its controls are
    // not visible on the screen even when they carry WS_VISIBLE.
    field->SetVisible((style & WS_VISIBLE) != 0 && record.show, false);
    // This only disables; group boxes and statics disabled above stay so without WS_DISABLED.
    if (style & WS_DISABLED)
        field->SetDisabled(true);
}

int ConvertEachControl(HWND control, LPARAM parameter) {
    auto* record = reinterpret_cast<TemplateBuildRecord*>(parameter);
    // Only the dialog's own controls: the windows inside a control (the
    // edit and list of a combo box) are parts of that control's field.
    if (GetParent(control) == record->dialog && record->container != nullptr)
        ConvertControl(*record, record->dialog, control);
    return 1; // enumeration always continues
}

// The window record's build step: the native window from the dialog's
// frame, then the controls.
void BuildWindowFromDialog(TemplateBuildRecord& record, HWND dialog) {
    NativeWindow* window = record.window;
    uint32_t style = static_cast<uint32_t>(GetWindowLong(dialog, GWL_STYLE));
    uint16_t kindWord = KindWordForDialogStyle(style);
    window->SetKindWord(kindWord, true);
    uint16_t type = FrameTypeOf(kindWord);
    record.toolFrame = type == FrameToolWindow || type == FrameToolNoMenu;

    RECT box{};
    GetWindowRect(dialog, &box);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapWindowPoints(nullptr, ProgramMainWindow(), corners, 2);
    Rect rect = Rect::Make(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (DialogWidthCorrection() == 1)
        ScaleTemplateRect(rect);
    bool threeD = ThreeD();
    if (record.toolFrame && !threeD) {
        FrameMeasures measures = CurrentFrameMeasures();
        // The height changes by the caption difference: a tool caption of 16 against an ordinary
        // one of 20 takes 4 off the window. yOffset then moves the controls down by the whole tool
        // caption.
        rect.bottom = static_cast<int16_t>(rect.bottom + measures.toolCaptionHeight - measures.captionHeight);
        record.yOffset = measures.toolCaptionHeight;
    }
    // The edges lie on both sides, so with SM_CXEDGE and SM_CYEDGE of 2 the window grows by 4 each
    // way.
    if (threeD && (WindowExStyleForKind(window->m_kindWord, true) & (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE))) {
        rect.right = static_cast<int16_t>(rect.right + 2 * GetSystemMetrics(SM_CXEDGE));
        rect.bottom = static_cast<int16_t>(rect.bottom + 2 * GetSystemMetrics(SM_CYEDGE));
    }
    ExcludeToolbars(rect);
    String255 caption;
    GetWindowTextInto(dialog, caption);
    window->CreateFromDialog(rect, caption);

    VisualObject* content = window->m_content;
    if (content == nullptr)
        return;
    if (ControlBitmapLoaded() && record.templateNumber != OwnBackgroundTemplate1 &&
        record.templateNumber != OwnBackgroundTemplate2)
        content->m_port.m_backColour = ButtonFace();
    content->AttachNativeWindow(window, true);
    // A content that is no container gives null here; the enumeration still runs, but
    // ConvertEachControl skips each control.
    record.container = dynamic_cast<ContainerObject*>(content);
    EnumChildWindows(dialog, ConvertEachControl, reinterpret_cast<LPARAM>(&record));
}

intptr_t TemplateDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG)
        return 0;
    // Windows sends WM_INITDIALOG from inside the creation call with the creation parameter in
    // lParam, so the record on the caller's stack is still there.
    auto* record = reinterpret_cast<TemplateBuildRecord*>(lParam);
    record->dialog = dialog;
    if (record->window != nullptr)
        BuildWindowFromDialog(*record, dialog);
    else if (record->container != nullptr)
        EnumChildWindows(dialog, ConvertEachControl, lParam);
    // Answering 0 at WM_INITDIALOG also keeps the system from giving the keyboard focus to a
    // control.
    return 0;
}

// Builds the hidden dialog of the layout, converting as it initialises,
// and destroys it again.
void RunBuild(TemplateBuildRecord& record, const DialogTemplate& layout) {
    DialogTemplate hidden = layout;
    hidden.style &= ~WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParam(nullptr, &hidden, ProgramMainWindow(), TemplateDialogProc,
                                            reinterpret_cast<LPARAM>(&record));
    if (dialog == nullptr) {
        FatalOutOfMemory();
        return;
    }
    // By now rectangles, texts and styles have been copied into the fields, so the conversion
    // needs the dialog no more.
    DestroyWindow(dialog);
}

bool LoadLayout(int32_t templateNumber, DialogTemplate& layout) {
    ModuleRecord* library = ResourceLibrary();
    return library != nullptr && LoadDialogTemplate(library, static_cast<uint32_t>(templateNumber), layout);
}

} // namespace

// A one-letter name is fine, since its second character is the closing 0. "ScrollBar" gives SC and
// 5, "ComboBox" CO and 7, "SysListView32" SY and 0. For B, E and L the first letter alone decides.
int16_t ControlTypeOfClass(const char* className) {
    if (className == nullptr || className[0] == '\0')
        return ControlTypeNone;
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    char second = static_cast<char>(std::toupper(static_cast<unsigned char>(className[1])));
    switch (first) {
    case 'B':
        return ControlTypeButton;
    case 'E':
        return ControlTypeEdit;
    case 'L':
        return ControlTypeListBox;
    default:
        break;
    }
    if (first == 'S') {
        if (second == 'T')
            return ControlTypeStatic;
        if (second == 'C')
            return ControlTypeScrollBar;
        if (second == 'P')
            return ControlTypeSplitter;
    }
    if (first == 'S' || first == 'C') {
        if (second == 'L')
            return ControlTypeSecondList;
        if (second == 'O')
            return ControlTypeComboBox;
    }
    return ControlTypeNone;
}

// One frame kind is chosen by tests in order; the sizing frame is then added to whichever it was.
uint16_t KindWordForDialogStyle(uint32_t style) {
    uint16_t kind;
    // Bit 0x10 counts only with both caption bits or neither: 0x400010 goes on to the next test
    // and becomes FrameDialog.
    uint32_t caption = style & 0xC00010;
    if (caption == 0x10 || caption == 0xC00010) {
        kind = FrameToolWindow | ((style & WS_SYSMENU) ? KindSystemMenu : 0);
    } else if ((style & WS_CAPTION) == WS_DLGFRAME) {
        // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the masked value is compared as a
        // whole; testing the single bit would take a full caption for a dialog frame.
        kind = FrameDialog;
    } else if ((style & WS_CAPTION) == WS_BORDER) {
        kind = FrameThinBorder;
    } else if ((style & WS_CAPTION) == WS_CAPTION) {
        kind = FrameOrdinary | ((style & WS_SYSMENU) ? KindSystemMenu : 0) |
               ((style & WS_MAXIMIZEBOX) ? KindMaximizeBox : 0) |
               ((style & WS_MINIMIZEBOX) ? KindMinimizeBox : 0);
    } else {
        kind = FrameNoBorder;
    }
    if (style & WS_THICKFRAME)
        kind |= KindSizingFrame;
    return kind;
}

// The buffer holds 255 characters and the closing 0, so out may have a capacity of at most 255. A
// window without text, or a failed call, gives an empty text.
void GetWindowTextInto(HWND window, CountedString& out) {
    char text[256] = {};
    int32_t length = GetWindowText(window, text, out.Capacity() + 1);
    out.SetBytes(text, length > 0 ? length : 0);
}

void RunDialogFromLayout(ContainerObject* container, const DialogTemplate& layout, int32_t templateNumber,
                         int16_t xOffset, int16_t yOffset, int32_t identifierOffset, bool show) {
    if (container == nullptr)
        return;
    TemplateBuildRecord record;
    record.container = container;
    record.xOffset = xOffset;
    record.yOffset = yOffset;
    record.identifierOffset = identifierOffset;
    record.show = show;
    record.templateNumber = templateNumber;
    RunBuild(record, layout);
}

void RunDialogFromTemplate(ContainerObject* container, int32_t templateNumber, int16_t xOffset,
                           int16_t yOffset, int32_t identifierOffset, bool show, bool) {
    if (container == nullptr)
        return;
    DialogTemplate layout;
    if (!LoadLayout(templateNumber, layout)) {
        FatalOutOfMemory();
        return;
    }
    RunDialogFromLayout(container, layout, templateNumber, xOffset, yOffset, identifierOffset, show);
}

NativeWindow* NativeWindowDialogFromLayout(VisualObject* content, const DialogTemplate& layout,
                                           int32_t templateNumber) {
    // The window is held here while the record lends it to the build; release() then passes it to
    // the caller, who owns it from there on.
    auto window = std::make_unique<NativeWindow>(content, templateNumber);
    TemplateBuildRecord record;
    record.window = window.get();
    record.templateNumber = templateNumber;
    RunBuild(record, layout);
    return window.release();
}

NativeWindow* NativeWindowDialog(VisualObject* content, int32_t templateNumber, bool) {
    DialogTemplate layout;
    if (!LoadLayout(templateNumber, layout)) {
        FatalOutOfMemory();
        return nullptr;
    }
    return NativeWindowDialogFromLayout(content, layout, templateNumber);
}
