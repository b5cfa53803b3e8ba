/*
 * Paints and runs the button styles that share one class, from push buttons and check boxes to
 * group boxes and the triangle toggle. State changes call Draw with a mode saying what changed;
 * Draw either invalidates that part or paints at once, and painting goes through PaintSelf to
 * DrawFace, which reads the state flags. So the flags must be set before Draw is called. Clicks
 * from keys, mouse and simulated events go through RaiseClickInto, which leaves an action in the
 * ActionResult. Radio buttons act on their siblings, and the 3-D look's default mark is kept in
 * the parent container.
 */
#include "fields/text_button_control.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/debugger_services.h"
#include "core/host/screen_values.h"
#include "core/memory/live_objects.h"
#include "core/memory/scoped_value.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "fields/button_drawing.h"
#include "fields/field_links.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/timers.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/font_cache.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

using namespace platform;

namespace {

// The top byte 0xFF marks a system colour index: index 18, COLOR_BTNTEXT, gives 0xFF000012, the
// same value as ButtonTextColour.
constexpr ColourValue SystemColour(int index) {
    return 0xFF000000u | static_cast<ColourValue>(index);
}
constexpr ColourValue ButtonTextColour = 0xFF000012;
constexpr ColourValue WindowTextColour = 0xFF000008;
constexpr ColourValue ToggleGrey = 0x606060;
constexpr int16_t MaximumButtonExtent = 15000;

bool CaptureOn() {
    return DebuggerServices().textCaptureOn();
}

bool IsPushStyle(int16_t style) {
    return style == TextButtonPush || style == TextButtonDefault;
}

PenSpec Pen(int16_t width) {
    PenSpec pen{};
    pen.Set(width, width, PenSolid);
    return pen;
}

// What still has bits in its top byte after both steps is no RGB value and becomes 0, black.
COLORREF RgbOf(ColourValue colour) {
    ResolveSystemColour(colour);
    colour = ResolveDefaultColour(colour);
    return (colour & 0xFF000000u) != 0 ? 0 : colour;
}

// The kind code alone stands for the class in this cast, so ObjectKindButton must belong to
// TextButtonControl objects only.
TextButtonControl* AsTextButton(VisualObject* object) {
    return object != nullptr && object->m_kindCode == ObjectKindButton
               ? static_cast<TextButtonControl*>(object)
               : nullptr;
}

bool IsRadio(VisualObject* object) {
    TextButtonControl* button = AsTextButton(object);
    return button != nullptr && button->Style() == TextButtonRadio;
}

// The toggle's timer: its id is the control's live-object number.
void ToggleTimerFired(HWND window, UINT, uintptr_t id, uint32_t) {
    KillTimer(window, id);
    // The control may have been destroyed since the timer was set, so it is looked up by number;
    // an unknown number or another kind of object ends here without effect.
    void* object = FindLiveObject(static_cast<LiveObjectId>(id), LiveObjectKind::VisualObject);
    if (TextButtonControl* button = AsTextButton(static_cast<VisualObject*>(object)))
        button->EndToggleBetween();
}

// The font of the port selected into a context for the time of a label.
class LabelFont {
public:
    LabelFont(HDC dc, const DrawingPort& port, COLORREF colour) : m_dc(dc) {
        HFONT font = TheFontCache().GetFont(port.m_font, port.m_style, dc);
        // If no font is found the context keeps its own, and the null tells the destructor to
        // leave it alone.
        m_old = font != nullptr ? SelectObject(dc, font) : nullptr;
        m_mode = SetBkMode(dc, TRANSPARENT);
        m_colour = SetTextColor(dc, colour);
    }
    ~LabelFont() {
        SetTextColor(m_dc, m_colour);
        SetBkMode(m_dc, m_mode);
        if (m_old != nullptr)
            SelectObject(m_dc, m_old);
    }
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
    int m_mode;
    COLORREF m_colour;
};

} // namespace

// The text is cut at each "//", and the loop runs one step past the last byte so that the last
// piece is measured too. "Save//All" is cut at 4, measures bytes 0 to 3, goes on at 6 and measures
// "All" at the end: two lines. An empty text counts as one line.
void MeasureTextLines(DrawingPort& port, const CountedString& text, int16_t& lineCount, int16_t& widest,
                      const FontSpec& font, uint8_t style) {
    lineCount = 1;
    widest = 0;
    const uint8_t* bytes = text.Text();
    int16_t length = text.Length();
    int16_t start = 0;
    for (int16_t i = 0; i <= length; ++i) {
        bool split = i + 1 < length && bytes[i] == '/' && bytes[i + 1] == '/';
        if (!split && i < length)
            continue;
        widest =
            std::max(widest, port.TextWidth(bytes + start, static_cast<int16_t>(i - start), font, style));
        if (split) {
            ++lineCount;
            start = static_cast<int16_t>(i + 2);
            // Skips the second slash, so "///" is one cut followed by a slash, not two cuts.
            ++i;
        }
    }
}

TextButtonControl::TextButtonControl(int16_t style, int16_t identifier, ContainerObject* container, Rect rect)
    : m_style(style) {
    m_kindCode = ObjectKindButton;
    m_fieldId = identifier;
    m_fieldIdentCopy = identifier;
    SetRect(rect);
    m_port.m_style = ThreeDLook() ? 0 : 1;
    switch (style) {
    case TextButtonPush:
    case TextButtonDefault:
    case TextButtonIcon:
    case TextButtonDrop:
        m_port.m_textColour = ThreeDLook() ? ButtonTextColour : GetSysColor(COLOR_BTNTEXT);
        m_port.m_backColour = ThreeDLook() ? SystemColour(COLOR_BTNFACE) : GetSysColor(COLOR_BTNFACE);
        break;
    case TextButtonToggle:
        m_noFocus = 1;
        m_noKeys = 1;
        m_redrawOnEnable = true;
        m_takesFocus = false;
        m_secondLook = false;
        break;
    default:
        break;
    }
    if (container != nullptr)
        container->LinkChild(this, nullptr);
    if (style != TextButtonToggle)
        IsFlatLookOff(*this, m_takesFocus, m_secondLook);
}

// m_betweenShown is set when SetChecked starts the timer and cleared when it has fired, so it
// tells whether a timer is still waiting.
TextButtonControl::~TextButtonControl() {
    if (m_betweenShown && m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr)
        KillTimer(m_nativeWindow->m_window, LiveObjectIdOf(this, LiveObjectKind::VisualObject));
}

void TextButtonControl::SetText(const CountedString& text, bool redraw) {
    m_title.Copy(text);
    OnTextChanged(redraw);
}

void TextButtonControl::GetText(CountedString& out) const {
    out.Copy(m_title);
}

void TextButtonControl::OnTextChanged(bool redraw) {
    if (redraw)
        Invalidate(true, false);
    UpdateAccelerator();
}

// The first '&' with a byte after it decides: "Save &as" gives 'A' at position 6, counted with the
// '&'. Small letters a to z become capitals, as FindKeyTarget and HandleKey do with the key. A '&'
// at the very end marks nothing, and 0 stands for no accelerator.
void TextButtonControl::UpdateAccelerator() {
    m_accelerator = 0;
    m_acceleratorPosition = 0;
    if (!m_accelerators)
        return;
    const uint8_t* bytes = m_title.Text();
    int16_t length = m_title.Length();
    for (int16_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] != '&')
            continue;
        uint8_t c = bytes[i + 1];
        m_accelerator = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
        m_acceleratorPosition = static_cast<int16_t>(i + 1);
        return;
    }
}

void TextButtonControl::GetMinimumSize(int16_t& width, int16_t& height) {
    VisualObject::GetMinimumSize(width, height);
    width = std::max<int16_t>(width, 4);
    height = std::max<int16_t>(height, 4);
    if (m_noBarMinimum)
        return;
    switch (m_style) {
    case TextButtonPush:
    case TextButtonDefault: {
        int16_t lines = m_port.LineHeight(m_port.m_font);
        width = 10;
        // A title of one line lets the button shrink to the font's descent; three lines of 16 need
        // 48.
        height =
            m_lineCount == 1 ? TextDescent(m_port, m_port.m_font) : static_cast<int16_t>(lines * m_lineCount);
        break;
    }
    case TextButtonCheckBox:
    case TextButtonRadio: {
        String255 label;
        label.Copy(m_title);
        StripAccelerator(label);
        height = m_port.LineHeight(m_port.m_font);
        int16_t text = m_port.TextWidth(label.Text(), label.Length(), m_port.m_font, m_port.m_style);
        // The height makes room for the square mark and 4 for the gap: a text 50 wide in a line of
        // 16 needs 70.
        width = static_cast<int16_t>(std::max<int16_t>(text, 6) + height + 4);
        break;
    }
    case TextButtonToggle:
        width = height = 5;
        break;
    default:
        break;
    }
}

void TextButtonControl::GetMaximumSize(int16_t& width, int16_t& height) {
    VisualObject::GetMaximumSize(width, height);
    width = MaximumButtonExtent;
    // Compares style codes by size: those up to TextButtonRadio keep the base class's greatest
    // height, so the order of the codes matters.
    if (m_style > TextButtonRadio)
        height = MaximumButtonExtent;
}

// In the 3-D look a push button's own code does not say whether it wears the default frame; the
// container's m_focusedButton does. Hence a default button shows as a plain one while another push
// button has the mark.
int16_t TextButtonControl::EffectiveStyle() const {
    if (!ThreeDLook() || !IsPushStyle(m_style))
        return m_style;
    ContainerObject* container = AsContainer(m_parent);
    bool shownDefault = container != nullptr && container->m_focusedButton == this;
    return shownDefault ? TextButtonDefault : TextButtonPush;
}

bool TextButtonControl::ShowsFocus() const {
    return m_takesFocus && m_focused && !CaptureOn();
}

ColourValue TextButtonControl::TextColour() const {
    if (m_plainStyle)
        return m_port.m_foreColour == DefaultColour ? 0 : m_port.m_foreColour;
    return m_port.m_textColour;
}

// True only where one of the button's paint clips holds the point; right and bottom edges are
// outside, so a clip from 10 to 20 holds 19 but not 20.
bool TextButtonControl::ShowsPoint(Point point) const {
    if (!m_visible)
        return false;
    ViewCursor cursor;
    Rect piece{}, clip{};
    while (NextPaintClip(cursor, piece, clip))
        if (point.x >= clip.left && point.x < clip.right && point.y >= clip.top && point.y < clip.bottom)
            return true;
    return false;
}

// --- Painting ---

void TextButtonControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    if (frameOnly || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr) {
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    if (dc == nullptr || CaptureOn())
        return;
    // Ends the flash begun by SetPressed(true). m_paintingNow is true only inside Draw's immediate
    // paint, so that paint still shows the pressed face and the window's next own paint the
    // released one.
    if (m_flashPending && !m_paintingNow) {
        m_flashPending = false;
        m_pressed = false;
    }
    DrawingPort port(dc);
    port.m_foreColour = m_port.m_foreColour;
    port.m_backColour = m_port.m_backColour;
    port.m_fillPattern = m_port.m_fillPattern;
    port.m_textColour = m_port.m_textColour;
    port.m_frameColour = m_port.m_frameColour;
    port.m_pen = m_port.m_pen;
    port.SetFont(m_port.m_font, m_port.m_style);
    DrawFace(port, piece, m_drawMode);
}

// Has to cover what DrawFace changes in that mode. For a check box from (10, 20) to (110, 36) the
// side is 16: a press or check needs 10 to 26, the focus 30 to 110, the other modes the whole
// rectangle.
Rect TextButtonControl::DeferredArea(int16_t mode) const {
    Rect area = m_rect;
    bool push = m_style == TextButtonPush || m_style == TextButtonDefault || m_style == TextButtonIcon ||
                m_style == TextButtonDrop;
    if (push && mode == ButtonDrawFocus)
        InflateForStyle(EffectiveStyle(), area);
    if (m_style == TextButtonCheckBox || m_style == TextButtonRadio) {
        int16_t side = static_cast<int16_t>(m_rect.bottom - m_rect.top);
        if (mode == ButtonDrawPressed || mode == ButtonDrawChecked)
            area.right = static_cast<int16_t>(m_rect.left + side);
        else if (mode == ButtonDrawFocus)
            area.left = static_cast<int16_t>(m_rect.left + side + 4);
    }
    return area;
}

// Three ways out: invalidate the changed part, invalidate only the ring of the default frame, or
// paint at once. Only the last one sets m_drawMode, so an invalidated part is later painted by the
// ordinary window paint.
void TextButtonControl::Draw(const Rect* piece, int16_t mode, bool deferIfPending, bool defer) {
    if (!m_realised && m_nativeWindow == nullptr)
        return;
    bool push = m_style == TextButtonPush || m_style == TextButtonDefault || m_style == TextButtonIcon ||
                m_style == TextButtonDrop;
    // The focus of a push button in the 3-D look is painted at once even when the caller asks to
    // defer, as OnFocusGained and OnFocusLost do.
    bool focusIn3d = push && ThreeDLook() && mode == ButtonDrawFocus;
    if (!focusIn3d && (defer || (deferIfPending && m_contentsPending))) {
        InvalidateContentRect(DeferredArea(mode));
        return;
    }
    if (push && mode == ButtonDrawDefaultMark) {
        // Only the ring where the default frame is drawn changes.
        Rect r = m_rect;
        InvalidateContentRect(Rect::Make(r.left, r.top, r.right, r.top + 2));
        InvalidateContentRect(Rect::Make(r.left, r.bottom - 3, r.right, r.bottom));
        InvalidateContentRect(Rect::Make(r.left, r.top, r.left + 2, r.bottom));
        InvalidateContentRect(Rect::Make(r.right - 3, r.top, r.right, r.bottom));
        return;
    }
    // Both values go back when the method ends, so a later paint by the window does not take this
    // mode or count as immediate.
    ScopedValue<int16_t> drawing(m_drawMode, mode);
    ScopedValue<bool> now(m_paintingNow, true);
    Rect clip = piece != nullptr ? *piece : Rect::Make(-16000, -16000, 16000, 16000);
    PaintObjectNow(*this, clip);
}

void TextButtonControl::DrawFace(DrawingPort& port, Rect piece, int16_t mode) {
    // Dimming needs both flags; a disabled button without m_redrawOnEnable looks like an enabled
    // one.
    bool dimmed = m_disabled && m_redrawOnEnable;
    switch (m_style) {
    case TextButtonPush:
    case TextButtonDefault:
    case TextButtonIcon:
    case TextButtonDrop:
        DrawPushFace(port, piece, EffectiveStyle(), dimmed);
        break;
    case TextButtonCheckBox:
    case TextButtonRadio:
        DrawMarkFace(port, piece, mode, dimmed);
        break;
    case TextButtonPressArea:
        // Inverting twice gives the first picture back. The mode test makes the draw on release
        // invert as well, though the pressed flag is already cleared.
        if (mode == ButtonDrawPressed || (m_pressed && !m_noPressFeedback) || m_trackingPressed)
            port.InvertRect(piece);
        if (ShowsFocus())
            port.DrawFocusRect(piece, port.m_backColour);
        break;
    case TextButtonGroupBox:
        DrawFrameFace(port, piece);
        break;
    case TextButtonToggle:
        DrawToggleFace(port, piece, mode, dimmed);
        break;
    default:
        break;
    }
}

void TextButtonControl::DrawPushFace(DrawingPort& port, Rect piece, int16_t style, bool dimmed) {
    // A checked button keeps the pressed face after the mouse is released.
    bool pressed = m_checked || m_pressed || m_trackingPressed;
    ColourValue fore = port.m_foreColour;
    ColourValue back = port.m_backColour;
    if (back == White && (fore == DefaultColour || m_plainStyle))
        fore = back = SystemColour(COLOR_BTNFACE);
    if (m_plainStyle)
        fore = back;
    Rect face = piece;
    DrawPushButtonFace(port, face, style, pressed, fore, back, port.m_fillPattern);
    bool threeD = ThreeDLook();
    Rect labelBlock = face;
    if (style == TextButtonPush || style == TextButtonDefault) {
        String255 label;
        label.Copy(m_title);
        StripAccelerator(label);
        int16_t lines = 1, widest = 0;
        MeasureTextLines(port, label, lines, widest, port.m_font, threeD ? 7 : port.m_style);
        int16_t lineHeight = port.LineHeight(port.m_font);
        bool single = lines == 1;
        // A single line is shortened to the face and measured again, because the block is centred
        // by the width really drawn. Several lines are not shortened.
        if (single) {
            int16_t length = label.Length();
            port.FitTextLength(static_cast<int16_t>(face.right - face.left), label.Text(), length,
                               port.m_font, port.m_style);
            widest = port.TextWidth(label.Text(), length, port.m_font, port.m_style);
        }
        labelBlock = face;
        CentreTextBlock(labelBlock, widest, lineHeight, lines);
        if (m_leftAligned) {
            labelBlock.right = static_cast<int16_t>(face.left + widest);
            labelBlock.left = face.left;
        }
        if (pressed)
            labelBlock.Offset(0, 1);
        // A face lower than one text line gets no label at all; 14 high with a line of 16 stays
        // empty.
        if (face.bottom - face.top >= lineHeight && !m_title.IsEmpty())
            DrawLabelAt(port, labelBlock, m_title, lines, dimmed, single);
    } else if (style == TextButtonDrop && threeD) {
        int16_t x = static_cast<int16_t>((face.left + face.right) / 2 - 2);
        int16_t y = static_cast<int16_t>((face.top + face.bottom) / 2 - 1);
        for (int16_t i = 0; i < 3; ++i)
            port.DrawLine(static_cast<int16_t>(x + i), static_cast<int16_t>(y + i),
                          static_cast<int16_t>(x + 5 - i), static_cast<int16_t>(y + i), ButtonTextColour,
                          Pen(1), 0);
    } else {
        Point at{face.left, face.top};
        if (pressed && threeD) {
            at.x = static_cast<int16_t>(at.x + 1);
            at.y = static_cast<int16_t>(at.y + 1);
        }
        DrawResourceIcon(port, at, m_fieldIdentCopy, ResourceLibrary(), dimmed);
    }
    if (!ShowsFocus())
        return;
    Rect focus = labelBlock;
    if (threeD && (style == TextButtonPush || style == TextButtonDefault)) {
        bool isDefault = style == TextButtonDefault;
        focus.left = static_cast<int16_t>(piece.left + 4);
        focus.right = static_cast<int16_t>(piece.right - 4);
        focus.bottom = static_cast<int16_t>(focus.bottom + 2);
        if (pressed)
            focus.Offset(-1, -1);
        // Keeps the focus rectangle inside the frame: in a piece 24 high it lies between 2 and 21
        // for the default button, between 1 and 22 for the others.
        focus.top = std::max<int16_t>(focus.top, static_cast<int16_t>(piece.top + (isDefault ? 2 : 1)));
        focus.bottom =
            std::min<int16_t>(focus.bottom, static_cast<int16_t>(piece.bottom - (isDefault ? 3 : 2)));
    } else {
        focus.Inset(-2, -1);
    }
    port.DrawFocusRect(focus, port.m_backColour);
}

void TextButtonControl::DrawLabelAt(DrawingPort& port, Rect area, const CountedString& text, int16_t lines,
                                    bool dimmed, bool single) {
    HDC dc = port.ContextDc();
    if (dc == nullptr || CaptureOn())
        return;
    String255 label;
    label.Copy(text);
    // The position is used below as counted from 1 in the text without its '&'; 0 means that no
    // character is marked.
    int16_t accelerator = m_accelerators ? StripAccelerator(label) : 0;
    LabelFont selected(dc, port, RgbOf(TextColour()));
    if (single) {
        int16_t length = label.Length();
        port.FitTextLength(static_cast<int16_t>(area.right - area.left + 1), label.Text(), length,
                           port.m_font, port.m_style);
        if (dimmed && !ThreeDLook())
            port.DrawGreyedText(area.left, area.top, label.Text(), length, port.m_font, port.m_style,
                                TextColour());
        else
            DrawLabelText(dc, area, label.Text(), length, accelerator, LabelAtTopLeft, dimmed,
                          port.m_backColour);
        return;
    }
    // Several lines, each centred in its own line of the block.
    int16_t lineHeight = port.LineHeight(port.m_font);
    const uint8_t* bytes = label.Text();
    int16_t length = label.Length();
    int16_t start = 0, line = 0;
    // Cuts the text just as MeasureTextLines does; the two have to agree, or the lines no longer
    // fit the block measured for them.
    for (int16_t i = 0; i <= length && line < lines; ++i) {
        bool split = i + 1 < length && bytes[i] == '/' && bytes[i + 1] == '/';
        if (!split && i < length)
            continue;
        // Widening by 200 on both sides leaves the centre where it was and gives a line wider than
        // the block room.
        Rect lineRect = Rect::Make(area.left - 200, area.top + line * lineHeight, area.right + 200,
                                   area.top + (line + 1) * lineHeight);
        // Turns the position in the label into one in this line: in "Save//All" with 'A' at 7 the
        // second line starts at 6, so the mark is 1. The first line ends at 4 and gets 0.
        int16_t mark =
            accelerator > start && accelerator <= i ? static_cast<int16_t>(accelerator - start) : 0;
        DrawLabelText(dc, lineRect, bytes + start, static_cast<int16_t>(i - start), mark, LabelCentred,
                      dimmed, port.m_backColour);
        ++line;
        start = static_cast<int16_t>(i + 2);
        ++i;
    }
}

void TextButtonControl::DrawMarkFace(DrawingPort& port, Rect piece, int16_t mode, bool dimmed) {
    // The mark is a square as wide as the button is high, and the label begins 4 pixels after it;
    // DeferredArea and GetMinimumSize count with the same layout.
    int16_t side = static_cast<int16_t>(piece.bottom - piece.top);
    Rect square = Rect::Make(piece.left, piece.top, piece.left + side, piece.bottom);
    Rect labelArea = Rect::Make(square.right + 4, piece.top, piece.right, piece.bottom);
    String255 label;
    label.Copy(m_title);
    int16_t accelerator = StripAccelerator(label);
    if (!m_accelerators)
        accelerator = 0;
    int16_t labelWidth = port.TextWidth(label.Text(), label.Length(), port.m_font, port.m_style);
    // With the focus shown, only the text's own width counts as label; without it the whole label
    // area is erased, which also removes an old focus rectangle.
    if (ShowsFocus())
        labelArea.right =
            std::min<int16_t>(labelArea.right, static_cast<int16_t>(labelArea.left + labelWidth + 2));
    Rect erase = mode == ButtonDrawAll ? piece : mode == ButtonDrawFocus ? labelArea : square;
    port.EraseRect(erase);
    if (mode != ButtonDrawFocus) {
        int16_t d = side;
        // Above 12 the size is rounded down to a multiple of 4, which makes the quarter inset of
        // the radio dot exact: 18 becomes 16, and 11 stays 11.
        if (d > 12)
            d = static_cast<int16_t>(d / 4 * 4);
        Rect mark = Rect::Make(square.left, square.top + (side - d) / 2, square.left + d,
                               square.top + (side - d) / 2 + d);
        bool pressed = m_pressed || m_trackingPressed;
        HBITMAP strip = ScreenValues().standardBitmap();
        if (!InWindowInstance(*this) && strip != nullptr) {
            Point at{mark.left, static_cast<int16_t>(mark.top + (d - 13) / 2)};
            DrawCheckMarkImage(port, m_style == TextButtonCheckBox, false, dimmed, m_checked, pressed, at);
        } else {
            ColourValue frame = m_plainStyle ? port.m_foreColour : port.m_frameColour;
            if (frame == DefaultColour)
                frame = 0;
            PenSpec pen = Pen(pressed ? 2 : 1);
            if (m_style == TextButtonRadio) {
                port.FillOval(mark, White, White, 0, 0);
                port.DrawOval(mark, frame, pen, 0);
                if (m_checked) {
                    Rect dot = mark;
                    int16_t inset = static_cast<int16_t>(d / 4);
                    dot.Inset(inset, inset);
                    port.FillOval(dot, frame, frame, 0, 0);
                    port.DrawOval(dot, frame, Pen(1), 0);
                }
            } else {
                port.FillRect(mark, White, White, 0, 0);
                port.FrameRect(mark, frame, pen, 0);
                if (m_checked) {
                    port.DrawLine(mark.left, mark.top, mark.right, mark.bottom, frame, Pen(1), 0);
                    port.DrawLine(mark.left, static_cast<int16_t>(mark.bottom - 1), mark.right,
                                  static_cast<int16_t>(mark.top - 1), frame, Pen(1), 0);
                }
            }
        }
    }
    // The other modes erased the square only, so the label still stands and must not be drawn over
    // itself.
    if (mode != ButtonDrawAll && mode != ButtonDrawFocus)
        return;
    HDC dc = port.ContextDc();
    if (dc == nullptr || CaptureOn())
        return;
    int16_t lineHeight = port.LineHeight(port.m_font);
    Rect text = labelArea;
    text.top = static_cast<int16_t>(piece.top + (side - lineHeight) / 2);
    text.bottom = static_cast<int16_t>(text.top + lineHeight);
    {
        LabelFont selected(dc, port, RgbOf(TextColour()));
        if (dimmed && !ThreeDLook())
            port.DrawGreyedText(text.left, text.top, label.Text(), label.Length(), port.m_font, port.m_style,
                                TextColour());
        else
            DrawLabelText(dc, text, label.Text(), label.Length(), accelerator, LabelAtTopLeft, dimmed,
                          port.m_backColour);
    }
    if (ShowsFocus()) {
        Rect focus = Rect::Make(text.left - 1, text.top, text.left + labelWidth + 1, text.bottom);
        port.DrawFocusRect(focus, port.m_backColour);
    }
}

void TextButtonControl::DrawFrameFace(DrawingPort& port, Rect piece) {
    int16_t lineHeight = port.LineHeight(port.m_font);
    String255 label;
    label.Copy(m_title);
    StripAccelerator(label);
    bool threeD = ThreeDLook();
    if (ScreenValues().standardBitmap() != nullptr) {
        Rect frame = piece;
        frame.top = static_cast<int16_t>(frame.top + lineHeight / 2 + 1);
        frame.left = static_cast<int16_t>(frame.left + 1);
        // The light frame comes first and the dark one, a pixel up and left, over it; where they
        // cross the dark one must win. With a line of 16 the dark line runs 8 below the top,
        // through the middle of the title.
        port.FrameRect(frame, threeD ? SystemColour(COLOR_BTNHIGHLIGHT) : White, Pen(1), 0);
        frame.Offset(-1, -1);
        port.FrameRect(frame, threeD ? SystemColour(COLOR_BTNSHADOW) : DarkGrey, Pen(1), 0);
    } else {
        Rect frame = piece;
        frame.top = static_cast<int16_t>(frame.top + lineHeight / 2);
        port.FrameRect(frame, Black, Pen(1), 0);
    }
    if (label.IsEmpty())
        return;
    int16_t length = label.Length();
    // The title leaves a line height free at each end and 2 pixels on both its sides: a box 100
    // wide with a line of 16 has 64 for it.
    int16_t available = static_cast<int16_t>(piece.right - piece.left - 2 * lineHeight - 4);
    if (available <= 0)
        return;
    port.FitTextLength(available, label.Text(), length, port.m_font, port.m_style);
    int16_t width = port.TextWidth(label.Text(), length, port.m_font, port.m_style);
    Rect patch = Rect::Make(piece.left + lineHeight, piece.top, piece.left + lineHeight + width + 4,
                            piece.top + lineHeight);
    // Breaks the frame line where the title goes, so it has to follow the frame and precede the
    // text.
    port.EraseRect(patch);
    ColourValue colour = threeD ? WindowTextColour : TextColour();
    port.DrawText(static_cast<int16_t>(patch.left + 2), patch.top, label.Text(), length, port.m_font,
                  port.m_style, colour);
}

void TextButtonControl::DrawToggleFace(DrawingPort& port, Rect piece, int16_t mode, bool dimmed) {
    port.EraseRect(piece);
    int16_t x = piece.left, y = piece.top;
    auto at = [&](int dx, int dy) {
        return Point{static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy)};
    };
    ::Polygon triangle;
    // The corners make a triangle pointing right when unchecked, down when checked, and one with
    // its right angle at the lower right in between.
    Point corners[3];
    // Checks the flag as well as the mode, so a window paint before the timer fires still shows
    // the picture in between.
    if (mode == ButtonDrawBetween || m_betweenShown) {
        corners[0] = at(3, 9), corners[1] = at(11, 9), corners[2] = at(11, 1);
    } else if (m_checked) {
        corners[0] = at(3, 5), corners[1] = at(13, 5), corners[2] = at(8, 10);
    } else {
        corners[0] = at(7, 2), corners[1] = at(7, 12), corners[2] = at(12, 7);
    }
    for (int16_t i = 0; i < 3; ++i)
        triangle.StorePoint(static_cast<int16_t>(i + 1), corners[i]);
    Region region;
    region.SetPolygon(triangle);
    if (m_pressed || m_trackingPressed)
        port.FillRegion(region, Black, Black, 0, 0);
    else if (GraphicsSettings().threeDLook)
        port.FillRegion(region, ToggleGrey, ToggleGrey, 0, 0);
    else
        port.FrameRegion(region, Black, 0, 0);
    if (dimmed) {
        Rect cross = piece;
        cross.Inset(3, 3);
        port.DrawLine(cross.left, cross.top, cross.right, cross.bottom, Black, Pen(2), 0);
        port.DrawLine(cross.left, cross.bottom, cross.right, cross.top, Black, Pen(2), 0);
    }
}

// --- State ---

void TextButtonControl::SetChecked(bool checked) {
    // Equal values end here, which also saves redrawing the radio buttons that are already off in
    // the loop below.
    if (m_checked == checked)
        return;
    m_checked = checked;
    // The picture in between needs a window to carry the timer; a toggle without one goes straight
    // to the other branch.
    if (m_style == TextButtonToggle && m_nativeWindow != nullptr && m_nativeWindow->m_window != nullptr) {
        // The picture between closed and open first; the checked one follows
        // from the message queue's timer.
        m_betweenShown = true;
        Draw(nullptr, ButtonDrawBetween, false, false);
        uintptr_t id = LiveObjectIdOf(this, LiveObjectKind::VisualObject);
        // Turns ticks of a sixtieth of a second into milliseconds: 6 ticks would be 100. A second
        // change before the timer fires sets the same id again, which restarts it instead of
        // adding another.
        SetTimer(m_nativeWindow->m_window, id, ToggleBetweenTicks * 1000 / 60, ToggleTimerFired);
    } else if (m_visible) {
        Draw(nullptr, ButtonDrawChecked, false, false);
    }
    if (checked && m_style == TextButtonRadio) {
        VisualObject *first = nullptr, *last = nullptr;
        GetRadioGroup(first, last);
        // The siblings go on past the group, so the loop stops at last. The calls with false do
        // not enter this branch, so the recursion ends after one level.
        for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
            if (other != this)
                static_cast<TextButtonControl*>(other)->SetChecked(false);
            if (other == last)
                break;
        }
    }
}

void TextButtonControl::EndToggleBetween() {
    if (!m_betweenShown)
        return;
    // Cleared before the draw, since DrawToggleFace would otherwise show the picture in between
    // again.
    m_betweenShown = false;
    if (m_visible)
        Draw(nullptr, ButtonDrawChecked, false, false);
}

// For a radio button the value is the place in its group, counted from 0: with 2 the third button
// is checked. A button at another place only unchecks itself, so the call has to reach the button
// meant.
void TextButtonControl::SetCheckedValue(int32_t value) {
    if (m_style != TextButtonRadio) {
        SetChecked(value != 0);
        return;
    }
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    SetChecked(value == PlaceInRadioGroup(this, first));
}

int32_t TextButtonControl::GetCheckedValue() const {
    if (m_style != TextButtonRadio)
        return m_checked ? m_fieldId : 0;
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    return CheckedIdentInRadioGroup<TextButtonControl>(first, last);
}

// With true the pressed face is painted at once and only then m_flashPending is set, so the
// invalidated area comes back released. With false the flash is called off. Repeating the current
// state does nothing.
void TextButtonControl::SetPressed(bool pressed) {
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    m_flashPending = false;
    Draw(nullptr, ButtonDrawPressed, false, false);
    if (pressed) {
        // A flash: the window's next paint draws the released face.
        m_flashPending = true;
        Draw(nullptr, ButtonDrawPressed, false, true);
    }
}

// Any style but radio answers itself as first and last, a group of one.
void TextButtonControl::GetRadioGroup(VisualObject*& first, VisualObject*& last) const {
    first = last = const_cast<TextButtonControl*>(this);
    if (m_style == TextButtonRadio)
        FindRadioGroup(this, IsRadio, first, last);
}

void TextButtonControl::RaiseClick(int16_t detail, uint32_t key) {
    ActionResult result;
    RaiseClickInto(detail, key, result);
    if (std::unique_ptr<PendingAction> action = result.Take())
        action->Run();
}

// Only a plain click on the default or cancel button becomes a button answer; another sub type,
// such as a double click, stays a field event. A button that is both counts as the default.
void TextButtonControl::RaiseClickInto(int16_t subType, uint32_t value, ActionResult& result) {
    ContainerObject* container = AsContainer(m_parent);
    if (subType == FieldEventClick && container != nullptr &&
        (container->m_defaultButton == this || container->m_cancelButton == this)) {
        bool isDefault = container->m_defaultButton == this;
        result.Replace(EventObject::NewButtonAnswer(this, isDefault, value));
        return;
    }
    result.Replace(NewFieldEvent22WithValue(this, subType, value));
}

// --- Focus ---

void TextButtonControl::HandDefaultMark(bool gained) {
    if (!ThreeDLook() || !IsPushStyle(m_style))
        return;
    ContainerObject* container = AsContainer(m_parent);
    if (container == nullptr)
        return;
    VisualObject* previous = container->m_focusedButton;
    VisualObject* next = nullptr;
    if (gained) {
        next = this;
    } else {
        // On loss the mark's next place depends on where the focus goes. When it goes to another
        // push button of the same window nobody has the mark for the moment, and that button's
        // OnFocusGained claims it; otherwise it returns to the default button.
        VisualObject* moving = CurrentField();
        bool toPush = false;
        if (moving != nullptr && moving != this && moving->m_nativeWindow == m_nativeWindow) {
            if (TextButtonControl* button = AsTextButton(moving))
                toPush = IsPushStyle(button->Style());
            else
                toPush = moving->m_kindCode == ObjectKindButtonControl && moving->ButtonMode() == 0;
        }
        next = toPush ? nullptr : container->m_defaultButton;
    }
    if (previous == next)
        return;
    // Changed before the draws, because EffectiveStyle compares with it.
    container->m_focusedButton = next;
    for (VisualObject* changed : {previous, next}) {
        if (TextButtonControl* button = AsTextButton(changed))
            button->Draw(nullptr, ButtonDrawDefaultMark, false, false);
        else if (changed != nullptr)
            changed->Invalidate(true, false);
    }
}

// The mark moves and m_focused changes before the draw, since EffectiveStyle and ShowsFocus read
// them; quiet leaves out only the focus draw, not the change of state.
void TextButtonControl::OnFocusGained(bool quiet) {
    HandDefaultMark(true);
    m_focused = 1;
    if (!quiet)
        Draw(nullptr, ButtonDrawFocus, false, true);
}

void TextButtonControl::OnFocusLost(bool quiet) {
    HandDefaultMark(false);
    m_focused = 0;
    if (!quiet)
        Draw(nullptr, ButtonDrawFocus, false, true);
}

void TextButtonControl::ApplyEnabled() {
    UpdateScrollFlags();
    if (m_redrawOnEnable && m_visible && m_style != TextButtonPressArea)
        Draw(nullptr, ButtonDrawAll, false, false);
}

void TextButtonControl::UpdateScrollFlags() {
    VisualObject::UpdateScrollFlags();
    if (m_enterable) {
        m_noKeys = (!m_takesFocus || m_disabled) ? 1 : 0;
        m_noFocus = m_noKeys;
        m_noClick = m_disabled;
    }
    UpdateAccelerator();
}

VisualObject* TextButtonControl::FindKeyTarget(uint32_t key) {
    KeyCode code{key};
    if (!m_accelerators || m_accelerator == 0 || !code.IsCharacter() || !code.HasAlt() || code.HasControl())
        return nullptr;
    uint8_t c = static_cast<uint8_t>(code.code & 0xFF);
    // Has to fold letters as UpdateAccelerator does; otherwise Alt with a small 'o' would not
    // match the stored 'O'.
    if (c >= 'a' && c <= 'z')
        c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c != m_accelerator || m_disabled || !m_enterable || !IsShowing())
        return nullptr;
    return this;
}

// --- Keys and simulated clicks ---

void TextButtonControl::HandleEvent(PendingAction& action, ActionResult& result) {
    auto* event = dynamic_cast<EventObject*>(&action);
    if (event == nullptr) {
        HandleObjectEvent(*this, action, result);
        return;
    }
    if (event->Type() == EventKey) {
        if (HandleKey(*event, result))
            return;
    } else if (event->Type() == EventSimulatedClick) {
        HandleSimulatedClick(*event, result);
        return;
    } else if (event->Type() == EventCommandCopy && m_style == TextButtonCheckBox) {
        // A check box copies the link of its field.
        CopyFieldLink(*this, true);
        result.SetHandled();
        return;
    }
    HandleObjectEvent(*this, action, result);
}

bool TextButtonControl::HandleKey(EventObject& event, ActionResult& result) {
    KeyCode key{event.Value2()};
    uint8_t character = static_cast<uint8_t>(key.code & 0xFF);
    uint8_t upper =
        character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 'a' + 'A') : character;
    bool space = key.IsCharacter() && character == ' ' && !key.HasAlt() && !key.HasControl() &&
                 m_style != TextButtonDrop;
    bool accelerator = m_accelerators && m_accelerator != 0 && key.IsCharacter() && key.HasAlt() &&
                       !key.HasControl() && upper == m_accelerator;
    if (space || accelerator) {
        switch (m_style) {
        case TextButtonPush:
        case TextButtonDefault:
            // Starts the flash: the next window paint releases the button, so no key-up is waited
            // for.
            SetPressed(true);
            Draw(nullptr, ButtonDrawPressed, false, true);
            break;
        case TextButtonCheckBox:
            SetChecked(!m_checked);
            break;
        case TextButtonRadio:
            // Raises its own click, and only when the button was not yet checked; the common click
            // below leaves radio buttons out for that reason.
            if (!m_checked) {
                SetChecked(true);
                RaiseClickInto(FieldEventClick, key.code, result);
            }
            break;
        case TextButtonPressArea:
            if (!m_noPressFeedback)
                Draw(nullptr, ButtonDrawPressed, false, true);
            break;
        default:
            break;
        }
        if (m_style != TextButtonRadio)
            RaiseClickInto(FieldEventClick, key.code, result);
        // A key used up without a click, as on a checked radio button, must still count as
        // handled.
        if (!result.IsSet())
            result.SetHandled();
        return true;
    }
    if (m_style == TextButtonRadio && key.IsSpecial() &&
        (key.KeyNumber() == KeyUp || key.KeyNumber() == KeyDown)) {
        MoveInRadioGroup(key.KeyNumber() == KeyUp, key.code, result);
        if (!result.IsSet())
            result.SetHandled();
        return true;
    }
    if (ThreeDLook() && key.IsCharacter() && !key.HasAlt() && !key.HasControl()) {
        // A character typed on a button goes on as Alt plus the character,
        // to the control whose accelerator it is.
        NativeWindow* window = m_nativeWindow;
        if (window != nullptr && (window->GetKindWord() & 0xFFFF) != 405) {
            KeyCode withAlt{};
            // The key comes back with Alt set, and the HasAlt test above keeps it from being sent
            // round again.
            MakeCharacterKeyCode(withAlt, character, key.HasShift(), true, false);
            result.Replace(
                std::make_unique<WindowMessageAction>(WindowEventKey, window, Point{0, 0}, withAlt.code));
            return true;
        }
    }
    return false;
}

// Counted from 0: first itself gives 0, the third button 2. A button not found gives the number of
// siblings from first on.
int32_t PlaceInRadioGroup(const VisualObject* button, VisualObject* first) {
    int32_t place = 0;
    for (VisualObject* other = first; other != nullptr && other != button; other = other->m_nextSibling)
        ++place;
    return place;
}

// Goes round the group, past either end to the other, until a button accepts the probe. Of A, B
// and C starting at C forwards, A is tried, then B; back at C the answer is null, as it is for a
// group of one.
VisualObject* NextRadioTakingFocus(VisualObject* from, VisualObject* first, VisualObject* last,
                                   bool backwards) {
    EventObject probe(EventGiveCurrentField, 0, 0, nullptr, nullptr);
    VisualObject* at = from;
    for (;;) {
        at = backwards ? (at == first ? last : at->m_previousSibling)
                       : (at == last ? first : at->m_nextSibling);
        if (at == from || at == nullptr)
            return nullptr;
        probe.SetTarget(at, true);
        if (at->AcceptsEvent(probe))
            return at;
    }
}

void TextButtonControl::MoveInRadioGroup(bool backwards, uint32_t key, ActionResult& result) {
    VisualObject *first = nullptr, *last = nullptr;
    GetRadioGroup(first, last);
    VisualObject* at = NextRadioTakingFocus(this, first, last, backwards);
    if (at == nullptr)
        return;
    auto* next = static_cast<TextButtonControl*>(at);
    next->SetChecked(true);
    // The focus event is run here and now; the result is left for the click, which comes from the
    // button moved to and not from this one.
    auto focus = std::make_unique<EventObject>(EventGiveCurrentField, 0, 0, next, nullptr);
    focus->SetTarget(next, true);
    focus->Run();
    next->RaiseClickInto(FieldEventClick, key, result);
}

void TextButtonControl::HandleSimulatedClick(EventObject& event, ActionResult& result) {
    VisualObject* target = event.Target();
    NativeWindow* window = event.Window();
    bool ours = (target == this || target == nullptr) && window != nullptr && window == m_nativeWindow;
    if (!ours) {
        if (target != nullptr && target != this && event.TargetIsLive())
            target->HandleEvent(event, result);
        return;
    }
    if (m_disabled)
        return;
    if (m_style != TextButtonPressArea) {
        // Press and release straight after each other: the first shows the pressed face, the
        // second draws the released one and calls off the flash.
        SetPressed(true);
        SetPressed(false);
    }
    if (m_style == TextButtonCheckBox) {
        SetChecked(!m_checked);
    } else if (m_style == TextButtonRadio) {
        VisualObject *first = nullptr, *last = nullptr;
        GetRadioGroup(first, last);
        if (first != last && !m_checked) {
            for (VisualObject* other = first; other != nullptr; other = other->m_nextSibling) {
                if (other != this)
                    static_cast<TextButtonControl*>(other)->SetChecked(false);
                if (other == last)
                    break;
            }
        }
        // Does nothing on a radio button that is already checked, but the click below is still
        // raised, unlike with the space key.
        SetChecked(true);
    } else if (m_style == TextButtonPressArea && !m_noPressFeedback) {
        Draw(nullptr, ButtonDrawPressed, false, true);
    }
    // Answered as a click with the mouse is: a window's default or cancel
    // button raises the window's default or cancel event.
    RaiseClickInto(FieldEventClick, event.Value2(), result);
}

// --- Mouse ---

void TextButtonControl::TrackMouse(int16_t phase, Point point, int32_t, int32_t, uint32_t, bool doubleClick,
                                   ActionResult& result) {
    if (m_disabled)
        return;
    bool inside =
        point.x >= m_rect.left && point.x < m_rect.right && point.y >= m_rect.top && point.y < m_rect.bottom;
    if (m_tracking) {
        Draw(nullptr, ButtonDrawPressed, false, false);
        return;
    }
    // An immediate button raises its click at phase 3 already, and phase 2 only takes the press
    // back without a second click.
    if (m_immediate) {
        if (phase == 3) {
            RaiseClickInto(FieldEventClick, 0, result);
            return;
        }
        m_trackingPressed = inside && phase != 2;
        Draw(nullptr, ButtonDrawPressed, false, false);
        return;
    }
    // A second click counts as a double click only where the button asks for such events;
    // otherwise it works as a plain click.
    bool doubled = doubleClick && m_doubleClickEvents;
    switch (phase) {
    case 3:
    case 5:
    case 6:
        // A press already shown is not drawn again, which matters for the press area, since a
        // second inversion would undo the first.
        if (m_noPressFeedback || doubled || m_trackingPressed)
            return;
        if (ThreeDLook() && phase != 6 && m_takesFocus && !m_focused) {
            auto focus = std::make_unique<EventObject>(EventGiveCurrentField, 0, 0, this, nullptr);
            focus->SetTarget(this, true);
            focus->Run();
        }
        m_trackingPressed = true;
        Draw(nullptr, ButtonDrawPressed, false, false);
        return;
    case 7:
    case 8: {
        if (m_trackingPressed) {
            m_trackingPressed = false;
            Draw(nullptr, ButtonDrawPressed, false, false);
        }
        ContainerObject* container = AsContainer(m_parent);
        if (ThreeDLook() && phase == 8 && container != nullptr && container->IsDefaultOrCancelButton(this) &&
            !m_focused) {
            std::unique_ptr<PendingAction> event =
                std::make_unique<EventObject>(EventGiveCurrentField, 0, 0, this, nullptr);
            static_cast<EventObject&>(*event).SetTarget(this, true);
            EventObject::RetypeAction(EventRelabelledMessage, event);
            result.Replace(std::move(event));
        }
        return;
    }
    case 2: {
        bool wasPressed = m_trackingPressed;
        m_trackingPressed = false;
        if (!doubled) {
            switch (m_style) {
            case TextButtonCheckBox:
            case TextButtonToggle:
                SetChecked(!m_checked);
                break;
            case TextButtonRadio:
                // Makes SetChecked go through even on a checked button, so the released mark is
                // redrawn and the others of the group are switched off.
                m_checked = false;
                SetChecked(true);
                break;
            case TextButtonIcon:
                // An icon button that stays checked is only switched on here; without
                // m_staysChecked it is redrawn like a push button.
                if (m_staysChecked) {
                    SetChecked(true);
                    break;
                }
                [[fallthrough]];
            default:
                if (wasPressed)
                    Draw(nullptr, ButtonDrawPressed, false, false);
                break;
            }
        }
        // A plain release gives its phase number, 2, as the sub type; after a double click no
        // checked state was changed and only the event goes out. It is raised whether or not a
        // press was shown.
        RaiseClickInto(doubled ? FieldEventDoubleClick : phase, 0, result);
        return;
    }
    default:
        return;
    }
}
