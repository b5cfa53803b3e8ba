/*
 * Paints still pictures of fields from a FieldPicture into a drawing port, without creating any
 * live control. The entry, button, list and combo pictures share one order: fill, frame, then the
 * label within what remains. Small helpers decide the plain look in one place, so the pictures
 * agree on it. Text and icons that could spill over are drawn under a clip that ends with its
 * scope. The box for marks on the design surface bypasses the port's own drawing calls and works
 * on the device context, where it has to restore pen and brush itself.
 */
#include "fields/field_design_pictures.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "fields/button_drawing.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/class_objects.h"

namespace {

// The text area of a framed entry field inside its rectangle.
constexpr int16_t EntryTextInsetX = 4;
constexpr int16_t EntryTextInsetY = 3;
// The label of a list inside its rectangle, of a combo box from its edges,
// and of a check box from its square.
constexpr int16_t ListLabelInset = 2;
constexpr int16_t ComboLabelLeft = 14;
constexpr int16_t ComboLabelRight = 20;
constexpr int16_t CheckLabelGap = 4;
// A push button's label is shortened to the face less this.
constexpr int16_t PushLabelSpare = 6;
// The smallest mark square that is rounded to a multiple of 4.
constexpr int16_t SquareRoundingHeight = 12;
// The scroll strip in the 3-D look: the system colour of scroll bars.
constexpr ColourValue SystemScrollBarStrip = 0xFF000000;
// The grey of dimmed labels.
constexpr ColourValue DimmedText = 0x808080;

// The context of the port clipped to a rectangle while it stands; the
// clip before is put back after.
class ClippedTo {
public:
    // The state is saved before the clip is narrowed, since the clip before can be brought back
    // from the saved state alone. IntersectClipRect can shrink the present clip but not widen it,
    // so clips nest properly. A port without a context makes the object do nothing.
    ClippedTo(DrawingPort& port, Rect rect) : m_dc(port.ContextDc()) {
        if (m_dc == nullptr)
            return;
        m_level = platform::SaveDC(m_dc);
        platform::IntersectClipRect(m_dc, rect.left, rect.top, rect.right, rect.bottom);
    }
    ~ClippedTo() {
        // RestoreDC undoes everything changed in the context since the save, not just the clip. A
        // font or colour selected while the object stands is lost here.
        if (m_dc != nullptr)
            platform::RestoreDC(m_dc, m_level);
    }
    // A copy would restore the same saved level a second time, so copying is ruled out.
    ClippedTo(const ClippedTo&) = delete;
    ClippedTo& operator=(const ClippedTo&) = delete;

private:
    platform::HDC m_dc;
    // The level SaveDC returned; restoring to it also drops saves made later and left open.
    int m_level = 0;
};

PenSpec Solid(int16_t width) {
    PenSpec pen{};
    pen.SetSolid(width);
    return pen;
}

// The outline for fields that have no frame of their own, so they can still be seen on the design
// surface.
PenSpec Dotted() {
    PenSpec pen{};
    pen.Set(1, 1, PenGrey);
    return pen;
}

// A plain field passes its back colour twice with a solid pattern, so its fore colour and stored
// pattern have no effect on the fill.
void Fill(DrawingPort& port, const FieldPicture& p, Rect rect) {
    if (p.plain)
        port.FillRect(rect, p.back, p.back, PatternSolidBack, 0);
    else
        port.FillRect(rect, p.fore, p.back, p.pattern, 0);
}

// The frame of a field: black 1 pixel for plain ones, the 3-D style's
// bevel, or the field's pen in its line colour inside the rectangle.
void Frame(DrawingPort& port, const FieldPicture& p, Rect rect) {
    // Plain is tested first: a frame style stored with a plain field does not bring out the bevel.
    if (p.plain)
        port.FrameRect(rect, Black, Solid(1), 0);
    else if (p.frameStyle != 0)
        Draw3dFrame(port, rect, BevelSunken, 0, false);
    else
        port.FrameRectInside(rect, p.line, p.pen, 0);
}

// Plain fields have no text colour of their own and write in fore. DefaultColour is not a colour
// to draw with, so it ends as black.
ColourValue TextColour(const FieldPicture& p) {
    ColourValue colour = p.plain ? p.fore : p.text;
    return colour == DefaultColour ? Black : colour;
}

// The label shortened to the area and aligned in it.
void DrawLabel(DrawingPort& port, const FieldPicture& p, Rect area) {
    if (p.label == nullptr || p.label->IsEmpty() || area.IsEmpty())
        return;
    int16_t length = static_cast<int16_t>(p.label->Length());
    // The fit comes before the placing because its width sets the start: text 60 wide in an area
    // 100 wide begins at 40 when right aligned and at 20 when centred.
    int16_t width = port.FitTextLength(area.Width(), p.label->Text(), length, p.font, p.style);
    int16_t x = area.left;
    if (p.alignment == 1)
        x = static_cast<int16_t>(area.right - width);
    else if (p.alignment == 2)
        x = static_cast<int16_t>(area.left + (area.Width() - width) / 2);
    // The fit limits the width alone; the clip also cuts off a line taller than the area.
    ClippedTo clip(port, area);
    port.DrawText(x, area.top, p.label->Text(), length, p.font, p.style, TextColour(p));
}

int16_t ScrollBarWidth() {
    return static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CXVSCROLL));
}

} // namespace

// The side comes from the height; the width plays no part, so a rectangle 10 wide and 20 high
// still gets a square of 16.
Rect CheckMarkSquare(Rect rect) {
    int16_t side = rect.Height();
    Rect square = Rect::Make(rect.left, rect.top, rect.left + side, rect.top + side);
    if (side > SquareRoundingHeight) {
        int16_t rounded = static_cast<int16_t>(side - side % 4);
        // A height that is itself a multiple of 4 goes one step lower, which leaves a margin above
        // and below: 16 gives 12, moved 2 down, while 18 gives 16, moved 1 down. A height of 12 or
        // less is used as it is.
        if (rounded == side)
            rounded = static_cast<int16_t>(side - 4);
        int16_t down = static_cast<int16_t>((side - rounded) / 2);
        square = Rect::Make(rect.left, rect.top + down, rect.left + rounded, rect.top + down + rounded);
    }
    return square;
}

void DrawEntryFieldPicture(DrawingPort& port, const FieldPicture& p, bool framed) {
    Rect rect = p.rect;
    if (framed && !p.plain) {
        Rect inside = rect;
        // The fill stays clear of the pixels a thick pen covers: a pen 3 wide moves it in by 2, a
        // pen 1 wide not at all. The lower bound of 0 keeps an empty pen from growing the fill
        // beyond the frame.
        inside.Inset(static_cast<int16_t>(std::max(p.pen.width - 1, 0)),
                     static_cast<int16_t>(std::max(p.pen.height - 1, 0)));
        Fill(port, p, inside);
    } else {
        Fill(port, p, rect);
    }
    Rect text = rect;
    if (framed) {
        Frame(port, p, rect);
        text.Inset(EntryTextInsetX, EntryTextInsetY);
    } else {
        port.FrameRect(rect, LightGrey, Dotted(), 0);
    }
    DrawLabel(port, p, text);
}

void DrawButtonFieldPicture(DrawingPort& port, const FieldPicture& given, int16_t style) {
    // Worked on as a copy, because the colours are adjusted below while the caller's picture must
    // stay as it is.
    FieldPicture p = given;
    if (p.plain && p.fore == DefaultColour)
        p.fore = Black;
    String255 label;
    if (p.label != nullptr)
        label.Copy(*p.label);
    // Stripping changes the text, hence the local label. The returned position is passed on to the
    // mnemonic drawing, since the text no longer shows it.
    int16_t accelerator = StripAccelerator(label);
    Rect rect = p.rect;
    if (style == ButtonPictureCheck || style == ButtonPictureRadio) {
        Rect square = CheckMarkSquare(rect);
        port.CenterSquareInRect(style == ButtonPictureRadio ? 2 : 1, square, 0);
        // The fill covers the mark square alone; the ground under the label is left as it was.
        Fill(port, p, square);
        ColourValue frame = p.plain ? Black : p.line;
        if (style == ButtonPictureCheck)
            port.FrameRectInside(square, frame, p.plain ? Solid(1) : p.pen, 0);
        else
            port.DrawOval(square, frame, p.plain ? Solid(1) : p.pen, 0);
        if (p.checked && style == ButtonPictureCheck) {
            port.DrawLine(square.left, square.top, square.right, square.bottom, frame, Solid(1), 0);
            // The second diagonal is shifted up by one to mirror the first: in a square from 0 to
            // 12 they run from (0, 0) to (12, 12) and from (0, 11) to (12, -1).
            port.DrawLine(square.left, static_cast<int16_t>(square.bottom - 1), square.right,
                          static_cast<int16_t>(square.top - 1), frame, Solid(1), 0);
        } else if (p.checked) {
            Rect dot = square;
            // A quarter is taken off at every side, so a square of 16 gets a dot 8 across.
            auto inset = static_cast<int16_t>(square.Height() / 4);
            dot.Inset(inset, inset);
            port.FillOval(dot, frame, frame, 0, 0);
            port.DrawOval(dot, frame, Solid(1), 0);
        }
        int16_t lineHeight = port.LineHeight(p.font);
        // The label is one line high and centred on the field, not on the mark: a line of 14 in a
        // field of 20 starts 3 down. It is clipped at the right edge rather than shortened.
        Rect text = Rect::Make(square.right + CheckLabelGap, rect.top + (rect.Height() - lineHeight) / 2,
                               rect.right, rect.top + (rect.Height() - lineHeight) / 2 + lineHeight);
        if (port.ContextDc() != nullptr) {
            // Font and colour are set before the clip saves the context, so that restoring the
            // clip does not undo them.
            port.SetFont(p.font, p.style);
            port.SetTextColour(p.dimmed ? DimmedText : TextColour(p));
            ClippedTo clip(port, text);
            port.DrawTextWithMnemonic(text.left, text.top, label.Text(), static_cast<int16_t>(label.Length()),
                                      p.font, p.style, p.dimmed ? DimmedText : TextColour(p), accelerator);
        }
        return;
    }
    if (style == ButtonPictureInvisible) {
        port.FrameRect(rect, LightGrey, Dotted(), 0);
        FieldPicture top = p;
        // Points the copy at the stripped label, which lives until the function returns. DrawLabel
        // marks no accelerator, so none is shown here.
        top.label = &label;
        top.alignment = 0;
        DrawLabel(port, top, rect);
        return;
    }
    // A push button's face, and its label of one or more lines.
    ColourValue back = p.back;
    // White on a default fore colour means that nothing was chosen, and the face takes the system
    // colour. Plain pictures need the second test because their default fore colour has already
    // become black above.
    if ((p.fore == DefaultColour && back == White) || (p.plain && back == White))
        back = SystemButtonFaceColour;
    Rect face = rect;
    DrawPushButtonFace(port, face, style == ButtonPictureDefault ? 1 : 0, false, p.fore, back, p.pattern);
    int16_t lineHeight = port.LineHeight(p.font);
    // Tested after the face is drawn: a button lower than one line still shows its face, just
    // without a label.
    if (face.Height() < lineHeight || label.IsEmpty())
        return;
    int16_t lines = 1;
    // Two slashes break the line. Both are stepped over, so that "a////b" counts as three lines
    // with an empty one in the middle. The drawing loop below splits by the same rule, and the two
    // must stay in step.
    for (int32_t i = 0; i + 1 < label.Length(); ++i)
        if (label.Text()[i] == '/' && label.Text()[i + 1] == '/')
            ++lines, ++i;
    // The lines are centred as one block: two lines of 14 in a face 40 high start 6 down.
    int16_t top = static_cast<int16_t>(face.top + (face.Height() - lines * lineHeight) / 2);
    int32_t start = 0;
    for (int16_t line = 0; line < lines; ++line) {
        int32_t end = start;
        while (end < label.Length() &&
               !(end + 1 < label.Length() && label.Text()[end] == '/' && label.Text()[end + 1] == '/'))
            ++end;
        auto length = static_cast<int16_t>(end - start);
        int16_t width = port.FitTextLength(static_cast<int16_t>(face.Width() - PushLabelSpare),
                                           label.Text() + start, length, p.font, p.style);
        auto x = static_cast<int16_t>(face.left + (face.Width() - width) / 2);
        auto y = static_cast<int16_t>(top + line * lineHeight);
        // The accelerator position counts from the start of the whole label, so it does not fit
        // the separate lines and is dropped when there are several.
        int16_t mark = lines == 1 ? accelerator : 0;
        port.DrawTextWithMnemonic(x, y, label.Text() + start, length, p.font, p.style,
                                  p.dimmed ? DimmedText : TextColour(p), mark);
        // Steps over the two slashes. After the last line this lies past the end of the text,
        // which does no harm because the loop ends by the line count.
        start = end + 2;
    }
}

void DrawListFieldPicture(DrawingPort& port, const FieldPicture& p, bool vertical, bool horizontal) {
    Rect rect = p.rect;
    Fill(port, p, rect);
    // The 3-D look passes a system colour by its index. Otherwise the present colour is fetched as
    // RGB, with the top byte masked off so that it is not taken for an index.
    ColourValue strip =
        GraphicsSettings().threeDLook
            ? SystemScrollBarStrip
            : static_cast<ColourValue>(platform::GetSysColor(platform::COLOR_SCROLLBAR) & 0xFFFFFF);
    int16_t bar = ScrollBarWidth();
    Rect area = rect;
    if (!p.plain && p.frameStyle != 0) {
        Draw3dFrame(port, rect, BevelSunken, 0, false);
        // The strips and the label move in by the 2 pixels kept for the bevel, which would
        // otherwise be painted over.
        area.Inset(2, 2);
    } else {
        Frame(port, p, rect);
    }
    Rect label = area;
    auto drawStrip = [&](Rect box) {
        port.FillRect(box, strip, strip, PatternSolidFore, 0);
        if (!p.plain && p.frameStyle != 0)
            port.FrameRect(box, HalveColour(strip), Solid(1), 0);
        else
            port.FrameRect(box, Black, Solid(1), 0);
    };
    if (vertical) {
        drawStrip(Rect::Make(area.right - bar, area.top, area.right, area.bottom));
        label.right = static_cast<int16_t>(area.right - bar);
    }
    // Beside a vertical strip the horizontal one reaches one pixel into it, so that their black
    // edges share a line: with a strip 17 wide in an area ending at 100, the vertical one starts
    // at 83 and the horizontal one ends at 84.
    if (horizontal)
        drawStrip(Rect::Make(area.left, area.bottom - bar, vertical ? area.right - bar + 1 : area.right,
                             area.bottom));
    label.Inset(ListLabelInset, ListLabelInset);
    DrawLabel(port, p, label);
}

void DrawComboFieldPicture(DrawingPort& port, const FieldPicture& p, int16_t form) {
    Rect rect = p.rect;
    int16_t bar = ScrollBarWidth();
    Rect entry = rect;
    // A field no wider than a scroll bar is drawn as an entry part alone, with neither button nor
    // arrow.
    bool button = rect.Width() > bar;
    // Form 1 leaves a gap between entry and button that grows with the dialog font: a base height
    // of 16 gives 16 * 5 / 8 = 10 pixels. In form 0 the entry part spans the whole field.
    if (button && form == 1)
        entry.right =
            static_cast<int16_t>(rect.right - bar - ScreenValuesOfObjects().dialogBaseHeight * 5 / 8);
    Fill(port, p, entry);
    if (!p.plain && p.frameStyle != 0)
        Draw3dFrame(port, entry, BevelSunken, 0, false);
    else
        port.FrameRect(entry, Black, Solid(1), 0);
    if (button) {
        Rect drop = Rect::Make(rect.right - bar, rect.top, rect.right, rect.bottom);
        // In form 0 the button lies within the filled and framed entry, so a dividing line is
        // enough; in form 1 it stands apart and needs its own fill and frame.
        if (form == 0) {
            port.DrawLine(static_cast<int16_t>(rect.right - bar + 1), rect.top,
                          static_cast<int16_t>(rect.right - bar + 1), rect.bottom, Black, Solid(1), 0);
        } else {
            Fill(port, p, drop);
            port.FrameRect(drop, Black, Solid(1), 0);
        }
        if (rect.Height() > ComboArrowLeastHeight) {
            // The arrow lies in the top-left corner of its icon: the icon is
            // placed so that the arrow itself is centred on the button.
            bool threeD = GraphicsSettings().threeDLook;
            int32_t icon = threeD ? ComboArrowIcon3d : ComboArrowIconClassic;
            const Rect glyph = threeD ? ComboArrowGlyph3d : ComboArrowGlyphClassic;
            // Half the spare room, less the glyph's offset in the icon: a glyph 9 wide that begins
            // 2 pixels in, on a button 17 wide, puts the icon 4 - 2 = 2 pixels from the button's
            // left edge.
            Point at{static_cast<int16_t>(drop.left + (drop.Width() - glyph.Width()) / 2 - glyph.left),
                     static_cast<int16_t>(drop.top + (drop.Height() - glyph.Height()) / 2 - glyph.top)};
            // The icon is larger than its arrow, so the clip keeps the rest of it within the
            // button.
            ClippedTo clip(port, drop);
            DrawResourceIcon(port, at, icon, ResourceLibrary(), false);
        }
    }
    // A field 100 wide leaves 100 - 14 - 20 = 66 pixels for the label. The margins are the same
    // for both forms and do not depend on the scroll bar width.
    Rect label = Rect::Make(rect.left + ComboLabelLeft, rect.top + ListLabelInset,
                            rect.right - ComboLabelRight, rect.bottom - ListLabelInset);
    DrawLabel(port, p, label);
}

void DrawFieldBox(DrawingPort& port, Rect rect, ColourValue colour, const PenSpec& pen, int16_t pattern,
                  int16_t mode) {
    platform::HDC dc = port.ContextDc();
    if (dc == nullptr || pattern == PatternNone)
        return;
    // One rectangle with both selected: frame and inside never overlap, so
    // an inverting mode drawn twice restores every pixel.
    PenSelection pens;
    pens.Select(dc, ResolveDefaultColour(colour), pen, nullptr, mode);
    BrushSelection brush;
    brush.Select(dc, colour, pattern, colour, nullptr, mode);
    platform::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    // Undone in the reverse order of selection, after the rectangle is drawn, so that the context
    // is left with its former brush and pen.
    brush.Restore();
    pens.Restore();
}
