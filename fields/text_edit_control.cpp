/*
 * Keeps an editable text as a block of bytes with two offsets, anchor and caret, and draws it line
 * by line in one font. A change of text, font, width or line limit drops the line layout, which
 * Lines() brings up to date before handing it out, so painting, caret positions and sizing go
 * through Lines(). A control that scrolls gets a view of its own in Realise and draws its lines in
 * PaintContents; without one, PaintSelf draws them. Realise must have run before scrolling or
 * repainting, as those steps return early until then. Fitting and growing set the Rect or flags
 * and then renew the layout, with m_fitting and m_resizing holding off calls that come back
 * meanwhile.
 */
#include "fields/text_edit_control.h"

#include <algorithm>
#include <cstring>

#include "core/host/program_state.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/bit_set.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/control_drawing.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/font_cache.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

using namespace platform;

namespace {

// A multi-line control that neither scrolls nor grows shows the lines that
// fit; the others take this many.
constexpr int32_t TextBlockStart = 200;
// A single-line control this wide or wider (one that scrolls) never grows.
constexpr int32_t SingleLineGrowthLimit = 16000;
// The sideways range of a control that scrolls that way, in line heights.
constexpr int32_t HorizontalRangeLines = 1000;
// The pixels beyond the caret that scrolling into view shows.
constexpr int32_t CaretRoom = 4;
// The fill pattern that draws nothing, and the solid one used meanwhile.
constexpr int16_t TransparentPattern = 15;
constexpr int16_t SolidPattern = 0;
// The border and scroll-bar settings of a field's class record.
constexpr int16_t BorderSettingNone = 0;
// The border settings are tested as ranges: from None to Both a value counts as set, and from
// Border to Both it brings a border. A new value must keep that order.
constexpr int16_t BorderSettingBorder = 1;
constexpr int16_t BorderSettingVertical = 2;
constexpr int16_t BorderSettingHorizontal = 3;
constexpr int16_t BorderSettingBoth = 4;

} // namespace

// A context kept for measuring with the port's font selected, so that a
// layout does not make one for every measure.
struct TextEditMeasure {
    // Owned here and deleted by the destructor. Null when it could not be made; MeasureWidth then
    // answers 0 and DigitAdvance 1.
    HDC dc = nullptr;
    // Comes from the font cache, so the destructor deselects it but does not delete it.
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    // The font and style the context was set up for; Measure compares them with the port's to see
    // whether the context still serves.
    FontSpec spec{};
    uint8_t style = 0;
    int32_t digit = 0;

    // The order matters: the font is deselected before its context goes, and the cache drops the
    // handle before DeleteDC, since Windows may hand the same handle value to a later context.
    ~TextEditMeasure() {
        if (dc == nullptr)
            return;
        if (previous != nullptr)
            SelectObject(dc, previous);
        TheFontCache().ForgetDeviceContext(dc);
        DeleteDC(dc);
    }
};

// Turns a colour value into an RGB that GDI takes, resolving system colours first and default
// colours second. A value whose top byte is still set after both steps holds no plain RGB and
// becomes black: 0x00FF0000 passes unchanged, 0x01000005 gives 0.
uint32_t FieldColourRgb(ColourValue colour) {
    ResolveSystemColour(colour);
    colour = ResolveDefaultColour(colour);
    return (colour & 0xFF000000) != 0 ? 0 : colour;
}

// The container's colours are copied into the port before the control is linked in as its child.
// Without a container the control stays unlinked and keeps the port's initial colours.
TextEditControl::TextEditControl(int16_t identifier, ContainerObject* container, Rect rect) {
    m_kindCode = ObjectKindTextEdit;
    m_fieldId = identifier;
    SetRect(rect);
    if (container != nullptr) {
        m_port.m_backColour = container->m_port.m_backColour;
        m_port.m_textColour = container->m_port.m_textColour;
        container->LinkChild(this, nullptr);
    }
}

// Defined here rather than in the class because deleting m_measure needs the complete
// TextEditMeasure, which exists only in this source.
TextEditControl::~TextEditControl() = default;

// --- The line source ---

const uint8_t* TextEditControl::LineText() const {
    // Null while there is no text block; Realise makes one if none exists by then.
    return m_text ? m_text->Data() : nullptr;
}

int32_t TextEditControl::LineTextLength() const {
    return TextLength();
}

// Returns the kept measuring context, or builds a new one when the font or style has changed. The
// fonts are compared byte by byte, so a difference in any byte of the spec costs a rebuild.
TextEditMeasure& TextEditControl::Measure() {
    if (m_measure && std::memcmp(&m_measure->spec, &m_port.m_font, sizeof(FontSpec)) == 0 &&
        m_measure->style == m_port.m_style)
        return *m_measure;
    m_measure.reset();
    auto measure = std::make_unique<TextEditMeasure>();
    measure->dc = CreateCompatibleDC(nullptr);
    measure->spec = m_port.m_font;
    measure->style = m_port.m_style;
    if (measure->dc != nullptr) {
        measure->font = TheFontCache().GetFont(m_port.m_font, m_port.m_style, measure->dc);
        if (measure->font != nullptr)
            measure->previous = SelectObject(measure->dc, measure->font);
        SIZE one{0, 0}, two{0, 0};
        GetTextExtentPoint32(measure->dc, "0", 1, &one);
        GetTextExtentPoint32(measure->dc, "00", 2, &two);
        // The advance is what a second digit adds, so anything counted once per string drops out:
        // with 8 pixels for "0" and 15 for "00" it is 7. At least 1 is kept.
        measure->digit = std::max<int32_t>(two.cx - one.cx, 1);
    }
    m_measure = std::move(measure);
    return *m_measure;
}

// Measures the bytes as they stand in one GDI call, without stepping over the codes of styled
// text.
int32_t TextEditControl::MeasureWidth(const uint8_t* text, int32_t length) {
    TextEditMeasure& measure = Measure();
    if (measure.dc == nullptr || length <= 0)
        return 0;
    SIZE size{0, 0};
    GetTextExtentPoint32(measure.dc, reinterpret_cast<const char*>(text), length, &size);
    return size.cx;
}

// The lower bound covers a context that could not be made, whose digit is still 0.
int32_t TextEditControl::DigitAdvance() {
    return std::max<int32_t>(Measure().digit, 1);
}

// Without a separator set no character counts as a word break.
bool TextEditControl::IsWordBreak(uint8_t character) const {
    const BitSet* breaks = ProgramState().files.wordSeparators();
    return breaks != nullptr && breaks->Test(character);
}

// --- Text and layout ---

void TextEditControl::SetText(const CountedString& text, bool redraw) {
    SetTextBytesAndLines(text.Text(), text.Length(), redraw);
}

void TextEditControl::SetTextBytesAndLines(const uint8_t* bytes, int32_t length, bool redraw) {
    // A negative length counts as empty and a long one is cut: with a maximum of 10, 25 becomes 10
    // and -1 becomes 0.
    length = std::min(std::max(length, 0), m_maxLength);
    if (!SetTextBytes(bytes, length, redraw))
        FatalOutOfMemory();
    // An unrealised control is not told by the base.
    if (!m_realised)
        OnTextChanged(false);
}

// The old lines describe the old text, so they go first; the base call may redraw and must find
// both the layout and the selection fitting the new text.
void TextEditControl::OnTextChanged(bool redraw) {
    m_lines.Invalidate();
    int32_t length = TextLength();
    // These controls keep their selection and just pull it inside the new length: 4 to 9 becomes 4
    // to 6 when 6 bytes remain. Others select the whole new text with the caret at its end, so 5
    // bytes give 0 to 5.
    if (m_multiLine || m_keepSelection || (m_autoScroll && m_lines.LineLimit() >= 40)) {
        m_anchor = std::min(m_anchor, length);
        m_caret = std::min(m_caret, length);
    } else {
        m_anchor = 0;
        m_caret = length;
    }
    VisualObject::OnTextChanged(redraw);
    UpdateScrollRange();
}

// Just drops the lines; the new width and line limit are worked out at the next Lines() call.
// Scroll range and screen are left as they are.
void TextEditControl::SetMultiLine(bool on) {
    m_multiLine = on;
    m_lines.Invalidate();
}

// Keeps the limit between 1 and TextEndOffset. Text already in the control is not cut; the limit
// takes hold when text is next set.
void TextEditControl::SetMaxLength(int32_t length) {
    m_maxLength = length > TextEndOffset ? TextEndOffset : (length <= 0 ? 1 : length);
}

// The layout is kept, because Justify works out the shift afresh whenever a line is drawn or
// located; a repaint is enough.
void TextEditControl::SetJustification(TextJustification justification) {
    bool changed = justification != m_justification;
    m_justification = justification;
    if (changed && m_realised)
        Invalidate(true, false);
}

// Kept until UpdateLayout sees a new font or Realise runs, both of which set it to 0. It is at
// least 1 because line counts are found by dividing by it.
int32_t TextEditControl::LineHeight() {
    if (m_lineHeight <= 0)
        m_lineHeight = std::max<int32_t>(m_port.LineHeight(m_port.m_font), 1);
    return m_lineHeight;
}

// The width left for text after the inset on both sides: a box of 100 pixels with an inset of 3
// gives 94. It stops at 0 for a box too narrow.
int32_t TextEditControl::TextAreaWidth() const {
    // A control with a view of its own shows its text in the view's Rect.
    Rect box = FirstScrollView() != nullptr ? FirstScrollView()->m_rect : OwnTextBox(m_rect);
    return std::max(0, box.right - box.left - 2 * m_inset);
}

int32_t TextEditControl::TextAreaHeight() const {
    Rect box = FirstScrollView() != nullptr ? FirstScrollView()->m_rect : OwnTextBox(m_rect);
    return std::max(0, box.bottom - box.top - 2 * m_inset);
}

// The inner Rect less the margins, moved by as much as the piece lies away from the control's own
// Rect. With the Rect at 10, the inner Rect at 13, a left margin of 1 and a piece at 50, the box
// starts at 54.
Rect TextEditControl::OwnTextBox(Rect piece) const {
    Rect box = m_innerRect;
    box.left = static_cast<int16_t>(box.left + m_marginLeft);
    box.top = static_cast<int16_t>(box.top + m_marginTop);
    box.right = static_cast<int16_t>(box.right - m_marginRight);
    box.bottom = static_cast<int16_t>(box.bottom - m_marginBottom);
    box.Offset(static_cast<int16_t>(piece.left - m_rect.left), static_cast<int16_t>(piece.top - m_rect.top));
    return box;
}

// A bordered control without scroll bars works out its inner Rect here; the others start from the
// base's. The sideways trim for the border below applies to both. For a plain-style bordered
// control without bars, 0,0,100,20 (left, top, right, bottom) becomes 3,2,98,19.
void TextEditControl::AdjustInnerRect(Rect& rect) {
    bool bars = m_horizontalScrollBar != 0 || m_verticalScrollBar != 0;
    if (bars || !m_border) {
        VisualObject::AdjustInnerRect(rect);
    } else {
        rect.Inset(1, 1);
        rect.top = static_cast<int16_t>(rect.top + 1);
        if (!m_plainStyle)
            rect.Inset(std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.width - 1)),
                       std::max<int16_t>(0, static_cast<int16_t>(m_port.m_pen.height - 1)));
    }
    if (m_border) {
        rect.left = static_cast<int16_t>(rect.left + 2);
        rect.right = static_cast<int16_t>(rect.right - 1);
    }
}

// Whole lines only: 50 pixels at a line height of 16 give 3. A control lower than one line still
// counts 1.
int32_t TextEditControl::VisibleLineCount() {
    return std::max(1, TextAreaHeight() / LineHeight());
}

// The sideways offset is in pixels, the vertical one in lines. Both are 0 without a view.
void TextEditControl::ScrollPosition(int32_t& x, int32_t& line) const {
    ScrollView* view = PrimaryScrollView();
    x = view != nullptr ? view->Offset(false) : 0;
    line = view != nullptr ? view->Offset(true) : 0;
}

bool TextEditControl::ScrollsVertically() const {
    return m_verticalScrollable != 0 || m_verticalScrollBar != 0;
}

bool TextEditControl::ScrollsHorizontally() const {
    return m_autoScroll || m_horizontalScrollable != 0 || m_horizontalScrollBar != 0;
}

// A multi-line control wraps unless it has a horizontal scroll bar; being merely scrollable
// sideways does not stop the wrapping.
bool TextEditControl::LinesDoNotWrap() const {
    return (!m_multiLine && m_autoScroll) || (m_multiLine && m_horizontalScrollBar != 0);
}

void TextEditControl::UpdateScrollRange() {
    if (!m_realised)
        return;
    // Counted in pixels, since a sideways step is one pixel: a line height of 16 gives a range of
    // 16000.
    int32_t horizontal = ScrollsHorizontally() ? HorizontalRangeLines * LineHeight() : 0;
    // The vertical range counts the lines up to the text end: only a control
    // that scrolls vertically lays its whole text out for it.
    int32_t vertical = ScrollsVertically() ? std::max(1, Lines().LineCount()) - 1 : 0;
    // The vertical end is the last line's index, so 5 lines give a range of 0 to 4.
    SetScrollRange(0, 0, horizontal, vertical);
}

void TextEditControl::ScrollSelectionIntoView() {
    ScrollView* view = PrimaryScrollView();
    if (view == nullptr || !m_realised)
        return;
    // The range comes first, so that the view can reach lines the latest text has added.
    UpdateScrollRange();
    int32_t anchorX = 0, anchorLine = 0, caretX = 0, caretLine = 0;
    bool clipped = false;
    PositionToPoint(m_anchor, anchorX, anchorLine, clipped);
    PositionToPoint(m_caret, caretX, caretLine, clipped);
    // The caret's own end shows when both do not fit.
    int32_t top = std::min(anchorLine, caretLine), bottom = std::max(anchorLine, caretLine) + 1;
    if (bottom - top > VisibleLineCount())
        top = caretLine, bottom = caretLine + 1;
    int32_t left = std::min(anchorX, caretX), right = std::max(anchorX, caretX) + CaretRoom;
    if (right - left > TextAreaWidth())
        left = caretX, right = caretX + CaretRoom;
    // A control that does not scroll sideways leaves that offset alone; a left edge passed here
    // would ask the view to move.
    view->ScrollIntoView(ScrollsHorizontally() ? left : KeepScrollPosition, top, right, bottom, false);
}

// Compares what the layout was made for with what the control needs now, and drops the lines on a
// difference, so calling it often costs little. Nothing called from here may go through Lines(),
// which calls this and would recurse without end.
void TextEditControl::UpdateLayout() {
    // A new font measures again.
    if (m_measure && (std::memcmp(&m_measure->spec, &m_port.m_font, sizeof(FontSpec)) != 0 ||
                      m_measure->style != m_port.m_style)) {
        m_measure.reset();
        // Cleared before the line limit is worked out below, because VisibleLineCount divides by
        // the line height.
        m_lineHeight = 0;
        m_lines.Invalidate();
    }
    int32_t width = TextAreaWidth();
    if (LinesDoNotWrap())
        width = NoWrapTextWidth;
    // A single-line control lays out one line. A multi-line one that can scroll or grow needs
    // lines beyond its visible area; otherwise lines that would not show are not laid out.
    int32_t limit = 1;
    if (m_multiLine) {
        if (ScrollsVertically() || m_growWhileTyping)
            limit = ManyLinesLimit;
        else
            limit = VisibleLineCount();
    }
    if (width != m_lines.TextWidth() || limit != m_lines.LineLimit()) {
        m_lines.SetTextWidth(width);
        m_lines.SetLineLimit(limit);
        m_lines.Invalidate();
    }
}

void TextEditControl::AdjustRequestedRect(Rect, Rect, bool&) {
    // The old width and limit are taken before anything below can change them, to tell at the end
    // whether the lines broke differently.
    int32_t width = m_lines.TextWidth(), limit = m_lines.LineLimit();
    // The view follows the inner Rect, within the margins.
    if (ScrollView* view = FirstScrollView())
        view->SetRect(m_innerRect);
    // A control whose height grows with its parent fits its class again,
    // unless a combo holds it or it has room for 2 lines or more.
    bool inCombo = m_parent != nullptr &&
                   (m_parent->m_kindCode == ObjectKindCombo || m_parent->m_kindCode == ObjectKindComboField);
    bool roomy = m_multiLine && TextAreaHeight() >= 2 * LineHeight();
    if (m_growsHeight != 0 && !inCombo && !roomy && !m_fitting) {
        // Fitting can realise the control and set Rects again; the flag keeps a call that comes
        // back here from starting another fit.
        ScopedValue<bool> fitting(m_fitting, true);
        FitToClassDefinition();
    }
    UpdateLayout();
    // While GrowToFit sets the Rect it renews the layout and selection itself. When neither width
    // nor limit changed, the lines still hold and nothing needs repainting.
    if (m_resizing || (width == m_lines.TextWidth() && limit == m_lines.LineLimit()))
        return;
    if (m_realised)
        Invalidate(true, false);
    m_lines.Invalidate();
    UpdateSelectionShown();
}

// Enlarges the control until its text fits, in height for a multi-line control and in width for a
// single-line one. Without force it never shrinks the control; with force it fits the Rect to the
// text, which may make it smaller.
void TextEditControl::GrowToFit(bool force) {
    int32_t height = LineHeight();
    TextEditLines& lines = Lines();
    Rect rect = m_rect;
    if (m_multiLine) {
        // What the border, the margins and the inset take of the height.
        int32_t around = (m_rect.bottom - m_rect.top) - TextAreaHeight();
        int32_t visible = std::max(1, TextAreaHeight() / height);
        int32_t endLine = lines.LineOfOffset(TextLength());
        int32_t more = endLine - visible + 1;
        if (force)
            // Fitted: the text's lines and what lies around them, nothing
            // spare.
            rect.bottom = static_cast<int16_t>(rect.top + around + (endLine + 1) * height);
        else if (more > 0)
            rect.bottom = static_cast<int16_t>(rect.bottom + more * height);
        else
            return;
    } else {
        if (lines.TextWidth() >= SingleLineGrowthLimit)
            return;
        int32_t wider = lines.Width(0, TextLength()) - lines.TextWidth();
        if (wider <= 0 && !force)
            return;
        // When forced, this may be negative and narrow the control, by no more than its present
        // text width.
        wider = std::max(wider, -lines.TextWidth());
        // The edge the text is aligned to stays in place: right-aligned text grows to the left,
        // left-aligned to the right.
        if (m_justification == TextJustification::Right) {
            rect.left = static_cast<int16_t>(rect.left - wider);
        } else if (m_justification == TextJustification::Centre) {
            // Centred text grows on both sides, the odd pixel going right: 5 more pixels move the
            // left edge by 2 and the right edge by 3.
            rect.left = static_cast<int16_t>(rect.left - wider / 2);
            rect.right = static_cast<int16_t>(rect.right + (wider - wider / 2));
        } else {
            rect.right = static_cast<int16_t>(rect.right + wider);
        }
    }
    if (!rect.Differs(m_rect))
        return;
    {
        // The flag makes AdjustRequestedRect skip its own repaint and selection update; they are
        // followed up below once the Rect stands.
        ScopedValue<bool> resizing(m_resizing, true);
        SetRect(rect);
    }
    UpdateLayout();
    UpdateSelectionShown();
}

// The way to reach the lines for reading: m_lines used directly may still describe an earlier font
// or size.
TextEditLines& TextEditControl::Lines() {
    UpdateLayout();
    return m_lines;
}

// The first case that fits decides, so a scroll bar's 2 pixels also win inside a combo or a
// border. A control matching none gets no margins. The margins are stored for OwnTextBox.
void TextEditControl::SetViewMargins() {
    uint8_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t parentKind = m_parent != nullptr ? m_parent->m_kindCode : 0;
    bool parentFrame = m_parent != nullptr && m_parent->m_threeDFrame != 0;
    if (m_horizontalScrollBar != 0 || m_verticalScrollBar != 0 || m_horizontalBarStyle != 0 ||
        m_verticalBarStyle != 0) {
        // Around a scroll bar's text the view keeps 2 pixels free on every side.
        left = top = right = bottom = 2;
    } else if (parentKind == ObjectKindCombo && !parentFrame) {
        // The entry part of a plain combo keeps clear of its frame's right
        // and bottom edges.
        right = bottom = 1;
    } else if (m_border) {
        // Inside the border; a 3-D frame already leaves the top row free.
        left = right = bottom = 1;
        top = m_threeDFrame != 0 ? 0 : 1;
    } else if (parentKind == ObjectKindComboField && GraphicsSettings().threeDLook) {
        left = right = 2;
        top = bottom = parentFrame ? 2 : 1;
    }
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
}

// May run again on a realised control, as FitToClassDefinition does after changing the flags. The
// view and the text block are therefore made only when absent and the text survives, but the
// selection starts afresh.
void TextEditControl::Realise() {
    // The port draws (and scrolls its view's pixels) in the window the
    // control shows in, which may have been made after it was linked.
    if (m_nativeWindow != nullptr && m_port.m_window != m_nativeWindow->m_window)
        AttachNativeWindow(m_nativeWindow, false);
    // Margins are set before the base realises the control, so that anything using the text box
    // from there on finds them.
    SetViewMargins();
    bool scrolls = m_autoScroll || m_horizontalScrollable != 0 || m_verticalScrollable != 0 ||
                   m_horizontalScrollBar != 0 || m_verticalScrollBar != 0 || m_horizontalBarStyle != 0 ||
                   m_verticalBarStyle != 0;
    // A control that scrolls shows its text through a view of its own, made
    // before the bars so that they scroll it; the object deletes it.
    if (scrolls && FirstScrollView() == nullptr)
        new ScrollView(this, 0, 0, m_rect);
    VisualObject::Realise();
    if (m_autoScroll)
        m_horizontalScrollable = 1;
    // A control that scrolls vertically has more than one line.
    if (m_verticalScrollable != 0)
        m_multiLine = true;
    // The view was made with the outer Rect; its place is the inner one.
    if (ScrollView* view = FirstScrollView())
        view->SetRect(m_innerRect);
    m_lineHeight = 0;
    if (!m_text) {
        m_text = std::make_unique<MemoryBlock>();
        if (!m_text->Resize(TextBlockStart))
            FatalOutOfMemory();
        // The block has room for TextBlockStart bytes but the text starts empty.
        m_text->SetLength(0);
    }
    m_lines.Invalidate();
    // Run before the steps are set, because they need the line height and the range needs the
    // final width and limit.
    UpdateLayout();
    // A pixel a step sideways (8 to a page), a line a step down.
    SetScrollSteps(1, static_cast<int16_t>(LineHeight()), 8, 1);
    UpdateScrollRange();
    // A single-line control starts all selected, a multi-line one at 0.
    if (m_multiLine)
        m_anchor = m_caret = 0;
    else
        SelectRange(0, TextEndOffset);
}

// --- The selection ---

void TextEditControl::SetSelection(int32_t anchor, int32_t caret) {
    int32_t length = TextLength();
    // Clamping comes first, so TextEndOffset can stand for the end: in a text of 5 bytes it
    // becomes 5, and -1 becomes 0.
    m_anchor = std::clamp(anchor, 0, length);
    m_caret = std::clamp(caret, 0, length);
    // Never inside a CR LF pair or a code.
    TextEditLines& lines = Lines();
    m_anchor = lines.StepStart(m_anchor);
    m_caret = lines.StepStart(m_caret);
    // Styled text takes the style at the anchor and tells its source.
    if (IsStyled()) {
        // Read after the anchor has been moved to a step's start, so the style is not looked up in
        // the middle of a code.
        StyleAt(m_anchor, m_currentStyle, m_currentColour);
        TellStyleSource();
    }
    UpdateSelectionShown();
}

// A negative end selects the whole text, whatever the start is. Unlike SetSelection this also
// scrolls the selection into view.
void TextEditControl::SelectRange(int32_t from, int32_t to) {
    if (to < 0)
        SetSelection(0, TextEndOffset);
    else
        SetSelection(from, to);
    ScrollSelectionIntoView();
}

// --- Positions ---

int32_t TextEditControl::Justify(int32_t line) {
    // Lines that do not wrap have no right edge to align to, so they start at the left whatever
    // the justification.
    if (m_justification == TextJustification::Left || LinesDoNotWrap())
        return 0;
    TextEditLines& lines = Lines();
    int32_t start = lines.LineStart(line);
    // The free width is what the drawn part of the line leaves: 41 free pixels shift right-aligned
    // text by 41 and centred text by 20. A line that fills or exceeds the width is not shifted.
    int32_t free = lines.TextWidth() - lines.Width(start, lines.LineDrawnEnd(line));
    if (free <= 0)
        return 0;
    return m_justification == TextJustification::Right ? free : free / 2;
}

// Finds the line and the pixel place of an offset, measured from the text's left edge without the
// scroll offset. PointToPosition goes the other way, and both must add or take off the same
// Justify shift.
void TextEditControl::PositionToPoint(int32_t offset, int32_t& x, int32_t& line, bool& clipped) {
    TextEditLines& lines = Lines();
    offset = std::clamp(offset, 0, TextLength());
    line = lines.LineOfOffset(offset);
    int32_t start = lines.LineStart(line);
    // An offset in the line's break counts as the line's end, so the break itself adds no width.
    x = lines.Width(start, std::min(offset, lines.LineEnd(line)));
    clipped = false;
    if (!LinesDoNotWrap()) {
        // In wrapped text a place beyond the right edge is pinned to that edge and reported as
        // clipped. Unwrapped lines are exempt, since they can be scrolled.
        if (x > lines.TextWidth()) {
            x = lines.TextWidth();
            clipped = true;
        }
        x += Justify(line);
    }
}

int32_t TextEditControl::PointToPosition(int32_t x, int32_t line) {
    TextEditLines& lines = Lines();
    // A line above or below the text is taken as the first or last one, and the index stays at 0
    // for an empty layout.
    line = std::clamp(line, 0, std::max(0, std::min(lines.LineLimit(), lines.LineCount()) - 1));
    x -= Justify(line);
    int32_t start = lines.LineStart(line);
    int32_t end = lines.LineEnd(line);
    if (x <= 0)
        return start;
    int32_t fitWidth = 0;
    int32_t fit = lines.FitPosition(start, end, x, fitWidth);
    if (fit >= end)
        return end;
    // The nearer edge of the character under x; ties go to the left.
    int32_t next = std::min(lines.StepForward(fit, false), end);
    int32_t nextWidth = fitWidth + lines.Width(fit, next);
    // If the fitting place is 20 pixels in and the next character is 10 wide, x = 24 or 25 stays
    // before it and x = 26 goes behind it.
    int32_t offset = (nextWidth - x < x - fitWidth) ? next : fit;
    int32_t nextLine = lines.LineStart(line + 1);
    // The start of the next line would show the caret there, so the offset goes back onto the line
    // that was pointed at; the step start below then takes it out of a pair or code.
    if (offset >= nextLine)
        offset = nextLine - 1;
    return lines.StepStart(offset);
}

// --- Painting ---

void TextEditControl::PaintLines(HDC dc, Point topLeft, int32_t first, int32_t last) {
    // The wide no-wrap width serves as a far bottom edge, so that the given lines rather than a
    // height bound the drawing.
    DrawLines(dc, topLeft.x, topLeft.y, NoWrapTextWidth, first, last);
}

// Draws the lines first to last, the first at top, stopping at bottom or at the end of the text. A
// negative textRgb means the control's own colour; the 64-bit type leaves room for that beside
// every RGB. The caller sets the clipping, since runs may reach past the right edge.
void TextEditControl::DrawLines(HDC dc, int32_t left, int32_t top, int32_t bottom, int32_t first,
                                int32_t last, int64_t textRgb, int32_t scrollX) {
    TextEditLines& lines = Lines();
    const uint8_t* text = LineText();
    int32_t length = TextLength();
    int32_t height = LineHeight();
    int32_t right = left + TextAreaWidth();
    ColourValue colour = m_plainStyle ? m_port.m_foreColour : m_port.m_textColour;
    HFONT font = TheFontCache().GetFont(m_port.m_font, m_port.m_style, dc);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textRgb >= 0 ? static_cast<COLORREF>(textRgb) : FieldColourRgb(colour));
    // Lines are computed only as far as they are drawn.
    for (int32_t line = std::max(first, 0); line <= last && line < lines.LineLimit(); ++line) {
        int32_t y = top + (line - first) * height;
        int32_t start = lines.LineStart(line);
        if (y >= bottom || start > length)
            break;
        int32_t end = lines.LineDrawnEnd(line);
        int32_t x = left - scrollX + Justify(line);
        // Runs of printable characters, short enough for 16-bit lengths;
        // the codes of styled text are stepped over, not drawn.
        for (int32_t at = start; at < end && x < right;) {
            if (IsStyled() && text[at] < ' ' && text[at] != CarriageReturn) {
                at = std::min(lines.StepForward(at, false), end);
                continue;
            }
            int32_t run = at;
            while (run < end && run - at < 1024 && !(IsStyled() && text[run] < ' '))
                ++run;
            TextOut(dc, x, y, reinterpret_cast<const char*>(text + at), run - at);
            // Advances by the layout's own width, so that the drawn runs agree with the caret
            // places PositionToPoint gives.
            x += lines.Width(at, run);
            at = run;
        }
    }
    if (old != nullptr)
        SelectObject(dc, old);
}

void TextEditControl::PaintFace(HDC dc, Rect piece) {
    RECT box{piece.left, piece.top, piece.right, piece.bottom};
    // Pattern 15 leaves the parent's face showing through.
    if (m_port.m_fillPattern != TransparentPattern) {
        HBRUSH brush = CreateSolidBrush(FieldColourRgb(m_port.m_backColour));
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    // Drawn after the fill, which would otherwise cover the edge.
    if (m_border)
        gui::DrawSunkenEdge(dc, box);
}

void TextEditControl::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    bool bars = m_horizontalScrollBar != 0 || m_verticalScrollBar != 0;
    // The base paints a bare frame, a control with scroll bars and one without a device context;
    // the plain case is drawn directly below.
    if (frameOnly || bars || m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr) {
        VisualObject::PaintSelf(cursor, piece, frameOnly);
        return;
    }
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    PaintFace(dc, piece);
    // A control with a view draws its lines through it (PaintContents).
    if (FirstScrollView() != nullptr)
        return;
    Rect area = TextArea(OwnTextBox(piece));
    // Saved so that RestoreDC takes the clipping off again and later painting in the same context
    // is not cut to this text area.
    int level = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    DrawLines(dc, area.left, area.top, area.bottom, 0, ManyLinesLimit);
    if (SelectionShown())
        DrawSelection(dc, area);
    RestoreDC(dc, level);
}

Rect TextEditControl::TextArea(Rect piece) const {
    Rect area = piece;
    area.left = static_cast<int16_t>(area.left + m_inset);
    area.top = static_cast<int16_t>(area.top + m_inset);
    area.right = static_cast<int16_t>(area.right - m_inset);
    area.bottom = static_cast<int16_t>(area.bottom - m_inset);
    return area;
}

// Draws the part of the text the view shows: horizontal is the pixel offset and vertical the first
// line to draw.
void TextEditControl::PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical,
                                    Rect piece, Rect clip) {
    // Without a view of its own the control drew its lines with its self.
    if (cursor.ownRect || cursor.own == nullptr || m_nativeWindow == nullptr ||
        m_nativeWindow->m_deviceState == nullptr)
        return;
    HDC dc = m_nativeWindow->m_deviceState->m_dc;
    Rect area = TextArea(piece);
    // The lines are placed by the full area while fill and clipping use the part that needs
    // painting; placing them by the clipped part would shift the text.
    Rect shown = area;
    if (!shown.Intersect(clip))
        return;
    int level = SaveDC(dc);
    if (m_port.m_fillPattern != TransparentPattern) {
        RECT box{shown.left, shown.top, shown.right, shown.bottom};
        HBRUSH brush = CreateSolidBrush(FieldColourRgb(m_port.m_backColour));
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
    DrawLines(dc, area.left, area.top, area.bottom, vertical, ManyLinesLimit, -1, horizontal);
    if (SelectionShown())
        DrawSelection(dc, area);
    RestoreDC(dc, level);
}

void TextEditControl::ScrollContents(const ViewCursor& cursor, Rect piece, int32_t horizontalSteps,
                                     int32_t verticalSteps) {
    VisualObject::ScrollContents(cursor, piece, horizontalSteps, verticalSteps);
    // Comes after the base has moved the contents, because the selection's place on the screen
    // moves with them.
    UpdateSelectionShown();
}

void TextEditControl::PutAsideFillPattern() {
    // Other patterns already paint a face of their own. A second call is ignored too, so the saved
    // pattern is not overwritten by the solid one.
    if (m_patternSaved || m_port.m_fillPattern != TransparentPattern)
        return;
    m_savedFillPattern = m_port.m_fillPattern;
    m_patternSaved = true;
    m_port.m_fillPattern = SolidPattern;
    if (m_realised)
        Invalidate(true, true);
}

void TextEditControl::RestoreFillPattern() {
    // Does nothing unless PutAsideFillPattern has saved a pattern, so calls need not be paired.
    if (!m_patternSaved)
        return;
    m_port.m_fillPattern = m_savedFillPattern;
    m_patternSaved = false;
    // The parent's face is drawn again beneath the text.
    if (m_realised)
        Invalidate(true, true);
}

// Gives the control a copy of other bytes as its text for as long as the object lives, then puts
// the own text back. The lines are dropped at both ends, because each layout describes just the
// text it was made from. Anchor and caret are not touched.
class TextEditControl::SwappedText {
public:
    SwappedText(TextEditControl& control, const uint8_t* bytes, int32_t length) : m_control(control) {
        auto block = std::make_unique<MemoryBlock>();
        length = std::max(length, 0);
        // At least one byte is reserved, so even an empty text has a block behind it.
        if (!block->Resize(std::max(length, 1)))
            FatalOutOfMemory();
        if (length > 0)
            std::memcpy(block->Data(), bytes, static_cast<size_t>(length));
        block->SetLength(length);
        m_saved = std::move(control.m_text);
        control.m_text = std::move(block);
        control.m_lines.Invalidate();
    }
    ~SwappedText() {
        // Runs on leaving the scope by any path, so an exception during drawing also brings the
        // own text back.
        m_control.m_text = std::move(m_saved);
        m_control.m_lines.Invalidate();
    }
    // A copy would put the saved text back a second time.
    SwappedText(const SwappedText&) = delete;
    SwappedText& operator=(const SwappedText&) = delete;

private:
    TextEditControl& m_control;
    std::unique_ptr<MemoryBlock> m_saved;
};

// Paints the control's face and the given bytes as if they were its text, unscrolled and without a
// selection. The layout is made for the borrowed text and dropped again, so the next use of the
// own text lays it out anew.
void TextEditControl::PaintWithText(HDC dc, Rect piece, const uint8_t* bytes, int32_t length, Rect update) {
    Rect shown = piece;
    // Tested before the swap, so a piece outside the update area does not cost either layout.
    if (dc == nullptr || !shown.Intersect(update))
        return;
    SwappedText swapped(*this, bytes, length);
    int level = SaveDC(dc);
    IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
    PaintFace(dc, piece);
    // The text lies where the control's view (or its Rect) puts it, moved
    // with the piece.
    Rect box = OwnTextBox(piece);
    if (FirstScrollView() != nullptr) {
        box = FirstScrollView()->m_rect;
        box.Offset(static_cast<int16_t>(piece.left - m_rect.left),
                   static_cast<int16_t>(piece.top - m_rect.top));
    }
    Rect area = TextArea(box);
    Rect clip = area;
    // The face is clipped to the visible piece, the text further to the text area, so that letters
    // do not run over the border or the inset.
    if (clip.Intersect(shown)) {
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        DrawLines(dc, area.left, area.top, area.bottom, 0, ManyLinesLimit);
    }
    RestoreDC(dc, level);
}

// Paints each visible piece at once instead of invalidating it.
void TextEditControl::RepaintAll() {
    if (!m_realised)
        return;
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece{};
    // The pieces are gathered first: painting walks the pieces itself.
    std::vector<Rect> pieces;
    while (NextVisiblePiece(cursor, horizontal, vertical, piece))
        pieces.push_back(piece);
    for (const Rect& each : pieces)
        PaintObjectNow(*this, each);
}

// A recorded setting from None to Both is taken as it is; anything else is derived from the
// present flags. Scroll bars go before the border, so a control with one horizontal bar gives
// Horizontal whether or not it has a border.
int16_t TextEditControl::ClassBorderSetting() const {
    if (m_classBorderSetting >= BorderSettingNone && m_classBorderSetting <= BorderSettingBoth)
        return m_classBorderSetting;
    bool horizontal = m_horizontalScrollBar != 0, vertical = m_verticalScrollBar != 0;
    if (horizontal && vertical)
        return BorderSettingBoth;
    if (horizontal)
        return BorderSettingHorizontal;
    if (vertical)
        return BorderSettingVertical;
    return m_border ? BorderSettingBorder : BorderSettingNone;
}

// Derives line mode, scroll bars and border from the class setting and the present height. With
// bars of 17 pixels, lines of 16 and the setting Both, a height of 60 leaves 43 after the
// horizontal bar, enough for 2 lines and a vertical bar; a height of 40 leaves 23, so the control
// becomes single-line and scrolls sideways.
void TextEditControl::FitToClassDefinition() {
    int16_t setting = ClassBorderSetting();
    int32_t lineHeight = LineHeight();
    int32_t height = m_rect.bottom - m_rect.top;
    int32_t barHeight = platform::GetSystemMetrics(platform::SM_CYHSCROLL);
    bool horizontalBar = false;
    if (setting == BorderSettingHorizontal || setting == BorderSettingBoth) {
        // The bar must leave room for one line, unless m_noBarMinimum waives that. The height has
        // to exceed this sum, so one exactly equal gets no bar.
        int32_t needed = barHeight + (m_noBarMinimum != 0 ? 0 : lineHeight);
        if (height > needed) {
            horizontalBar = true;
            height -= barHeight;
        }
    }
    // Judged by the height left after the horizontal bar, so that bar must be decided first.
    bool multiLine = height >= 2 * lineHeight;
    bool verticalBar = multiLine && (setting == BorderSettingVertical || setting == BorderSettingBoth);
    bool border = setting >= BorderSettingBorder && setting <= BorderSettingBoth;
    auto flag = [](bool on) { return static_cast<uint8_t>(on ? 1 : 0); };
    // Automatic sideways scrolling is kept opposite to multi-line, so equal values count as a
    // change. Leaving early here spares the control a new Realise, which would reset its
    // selection.
    bool changed = multiLine != m_multiLine || m_autoScroll == multiLine ||
                   flag(horizontalBar) != m_horizontalScrollBar || flag(verticalBar) != m_verticalScrollBar ||
                   border != m_border || flag(multiLine) != m_verticalScrollable;
    if (!changed)
        return;
    m_multiLine = multiLine;
    m_autoScroll = !multiLine;
    m_horizontalScrollBar = flag(horizontalBar);
    m_verticalScrollBar = flag(verticalBar);
    m_horizontalScrollable = flag(horizontalBar || !multiLine);
    m_verticalScrollable = flag(multiLine);
    m_border = border;
    m_lines.Invalidate();
    // Before realising, setting the flags is enough: Realise reads them when it runs.
    if (!m_realised)
        return;
    Realise();
    Invalidate(true, true);
}

// Fits this control again when it is shown another text edit control of the other line mode,
// provided its own height grows with its parent. Null, objects of other kinds and the control
// itself are passed over.
void TextEditControl::NoticeObject(VisualObject* object) {
    auto* other = dynamic_cast<TextEditControl*>(object);
    if (other != nullptr && other != this && other->m_multiLine != m_multiLine && m_growsHeight != 0)
        FitToClassDefinition();
}
