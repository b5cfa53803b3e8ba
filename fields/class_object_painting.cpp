/*
 * Draws the objects of a window or report class through a drawing port. PaintAllObjects walks the
 * iterator and hands each object's rectangle to PaintObject, which drops what is hidden, contained
 * or outside the clip and then chooses by type: a field picture, a section marker, a shape through
 * PaintShape, or a text drawn in its own body. The functions read the iterator's current object,
 * so the iterator must stand on that object before they are called. Colours come as a set of four,
 * and the plain flag decides which of them fill, frame and write.
 */
#include "fields/class_object_painting.h"

#include <algorithm>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/button_control.h"
#include "fields/button_drawing.h"
#include "fields/field_design_pictures.h"
#include "fields/field_factory.h"
#include "fields/font_scaling.h"
#include "fields/wrapped_text.h"
#include "library/manage/style_value.h"
#include "library/store/drawing_specs.h"
#include "library/store/library.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/icon_store.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/visual_object.h"
#include "windows/class_properties.h"

namespace {

// Whether the icon store has an image of the icon.
bool HasIconImage(DrawingPort& port, int32_t icon) {
    IconStore* store = TheIconStore();
    if (store == nullptr || store->AcquireIcon(port.m_window, icon) == nullptr)
        return false;
    // The image is acquired just to learn whether it exists, so the successful acquire is paired
    // with a release at once. A failed one has returned nothing to give back.
    store->ReleaseIcon(icon);
    return true;
}

// The arrow of a pop-up face.
constexpr uint8_t PopupArrowSize = 8;
// The longest evaluated text a text object shows.
constexpr int32_t ShownTextLimit = 255;

// Widths below 1 are raised to 1, so a computed width of 0 still gives a pen that draws.
PenSpec SolidPen(int16_t width) {
    PenSpec pen{};
    pen.SetSolid(std::max<int16_t>(width, 1));
    return pen;
}

PenSpec GreyPen() {
    PenSpec pen{};
    pen.Set(1, 1, PenGrey);
    return pen;
}

// A negative inset moves the edges outward. A negative amount shrinks the rectangle instead, which
// the inner frame of box styles 7 and 8 uses.
void Grow(Rect& rect, int32_t by) {
    rect.Inset(static_cast<int16_t>(-by), static_cast<int16_t>(-by));
}

// The height of the desktop the library's classes were designed on (0:
// not given).
int32_t DesignHeightOf(Library& library) {
    FullValueCell cell;
    library.GetSetting(LibrarySettingDesignDesktopHeight, cell);
    // A setting of another type counts as not given, so the font scaling gets 0 rather than a
    // converted text.
    return cell.Type() == TypeInteger || cell.Type() == TypeNumber ? cell.GetInteger() : 0;
}

// The font, style, alignment, colours and pen of the current object, as a
// field picture.
FieldPicture PictureOf(ClassObjectIterator& it, Rect rect, Library* library, bool report) {
    // Gathers the look once, so that the drawing functions for the different kinds need no access
    // to the iterator.
    FieldPicture p;
    p.rect = rect;
    uint32_t fore = 0, back = 0, text = 0, line = 0;
    it.GetColours(p.pattern, fore, back, text, line);
    p.fore = fore;
    p.back = back;
    p.text = text;
    p.line = line;
    p.plain = it.IsColumn13Bit4Clear();
    // The plain look writes and frames in the fore and text colours, so a default there is settled
    // to black before drawing. Back and line colours keep their default marker.
    if (p.plain && p.fore == DefaultColour)
        p.fore = Black;
    if (p.plain && p.text == DefaultColour)
        p.text = Black;
    // One value object is refilled for each appearance, so each result must be taken out before
    // the next GetAppearance call overwrites it.
    StyleValue value;
    it.GetAppearance(StyleFontSizeStyle, value);
    value.GetFontSpec(p.font, library, report);
    it.GetAppearance(StyleByte8, value);
    p.style = value.GetByteKind8();
    it.GetAppearance(StyleInteger, value);
    p.alignment = static_cast<int16_t>(value.GetIntegerKind9());
    it.GetAppearance(StyleLine, value);
    value.GetPenSpec(p.pen);
    uint8_t frameStyle = 0;
    int32_t icon = 0;
    it.GetIcon(frameStyle, icon);
    p.frameStyle = frameStyle;
    return p;
}

// A field's picture on the design surface, by its kind; the label is its
// describing text, or its order number when the owner shows numbers.
void PaintFieldPicture(ClassObjectIterator& it, DrawingPort& port, Rect rect,
                       const ClassObjectDisplay& display) {
    Library* library = it.GetClassAddress().m_library;
    FieldPicture p = PictureOf(it, rect, library, it.IsReport());
    String255 label;
    if (display.objectNumbers) {
        std::string number = std::to_string(it.CurrentIndex());
        label.SetBytes(reinterpret_cast<const uint8_t*>(number.data()), static_cast<int32_t>(number.size()));
    } else {
        it.DescribeObject(0, label);
    }
    // The picture holds a pointer to this local label, so it may be used until this function
    // returns and must not be kept.
    p.label = &label;
    int16_t kind = it.ObjectType();
    int32_t subKind = it.GetColumn(ObjectColumnSubKind);
    int32_t flags = it.GetColumn(ObjectColumnFlags);
    uint8_t frameStyle = 0;
    int32_t icon = 0;
    it.GetIcon(frameStyle, icon);
    port.SetFont(p.font, p.style);
    switch (kind) {
    case 0: {
        // A height column of -1 rules out both scroll bars whatever the sub-kind says. Otherwise
        // sub-kind 2 gives the vertical one, 3 the horizontal one and 4 both; with neither, the
        // object is drawn as an entry field.
        bool none = it.GetColumn(ObjectColumnHeight) == -1;
        bool vertical = !none && (subKind == 2 || subKind == 4);
        bool horizontal = !none && (subKind == 3 || subKind == 4);
        if (vertical || horizontal)
            DrawListFieldPicture(port, p, vertical, horizontal);
        else
            DrawEntryFieldPicture(port, p, subKind >= 1 && subKind <= 4);
        break;
    }
    case 1:
    case 2:
    case 3:
        // A check box or radio button whose icon the library lacks shows
        // its mark as the text form does; the standard checked images a
        // checked mark.
        if (icon != 0 && (kind == 3 || HasIconImage(port, icon))) {
            // A push button with an icon number comes here without the store being asked, since
            // the test on kind 3 short-circuits the lookup. In the other branch a push button
            // therefore has icon 0.
            int16_t buttonKind = kind == 1 ? ButtonCheck : kind == 2 ? ButtonRadio : ButtonPush;
            DrawButtonObject(port, buttonKind, frameStyle != 0, rect, p.font, p.style, p.back, label,
                             p.plain ? p.fore : p.text, p.line, icon, p.alignment);
        } else {
            int16_t style = kind == 1                                    ? ButtonPictureCheck
                            : kind == 2                                  ? ButtonPictureRadio
                            : it.GetColumn(ObjectColumnButtonValue) == 1 ? ButtonPictureDefault
                                                                         : ButtonPicturePush;
            int32_t mapped = MapIconId(icon, ThreeDLook());
            // Within the standard check images an odd mapped number means checked. The mapping
            // must come first, because it depends on the three-dimensional look and the parity is
            // that of the mapped number.
            p.checked = icon != 0 && IsStandardCheckImage(mapped) && mapped % 2 == 1;
            DrawButtonFieldPicture(port, p, style);
        }
        // Push buttons get no outline, nor does a check box or radio button of sub-kind 1 that has
        // an icon.
        if (display.outline && kind != 3 && !(icon != 0 && subKind == 1))
            port.FrameRect(rect, LightGrey, GreyPen(), 0);
        break;
    case 4: {
        // This kind is drawn from a copy with the default font, no style, and black on white, so
        // the object's own settings for these do not show. The label and the rectangle stay those
        // of the object.
        FieldPicture plain = p;
        StyleValue font;
        font.SetDefault(StyleFontSizeStyle, library, it.IsReport());
        font.GetFontSpec(plain.font, library, it.IsReport());
        plain.fore = plain.text = Black;
        plain.back = White;
        plain.style = 0;
        DrawButtonFieldPicture(port, plain, ButtonPictureInvisible);
        break;
    }
    case 5:
        // The first flag is fixed for this kind and bit 13 decides the second. Kind 6 below takes
        // the first from bit 14, so both of its flags are optional.
        DrawListFieldPicture(port, p, true, (flags & (1 << 13)) != 0);
        break;
    case 6:
        DrawListFieldPicture(port, p, (flags & (1 << 14)) != 0, (flags & (1 << 13)) != 0);
        break;
    case 7:
    case 9:
        DrawPopupFace(port, rect, p.font, p.style, p.fore, p.back, p.plain ? p.fore : p.text, label,
                      kind == 7, false, false, true, PopupArrowSize);
        break;
    case 8:
    case 11:
        DrawComboFieldPicture(port, p, kind == 11 ? 1 : 0);
        break;
    default:
        // The external routine field and the repeating-row field until their
        // own pictures draw, and kinds 13 to 15: a box.
        // Its frame in the frame colour (the plain look: the fore colour),
        // so that it shows on a back of the fore colour's shade too.
        port.FillRect(rect, p.back, p.back, PatternSolidBack, 0);
        ColourValue frame = p.plain ? p.fore : p.line;
        // A frame in the back colour would vanish into the fill just drawn, so black replaces it.
        // Black also stands in for the default colour.
        port.FrameRect(rect, frame == DefaultColour || frame == p.back ? Black : frame, SolidPen(1), 0);
        break;
    }
}

// A report section marker: a line along its top edge, or a grey band with
// the section's name; a marked one gets a solid mark at each end.
void PaintSectionMarker(ClassObjectIterator& it, DrawingPort& port, Rect rect, bool asLine) {
    if (asLine) {
        PenSpec pen{};
        pen.Set(1, 1, SectionLinePen);
        port.DrawLine(rect.left, rect.top, rect.right, rect.top, Black, pen, 0);
    } else {
        // The band is patterned first, then a patch is erased where the name goes, so that the
        // name is not written over the grey.
        port.FillRect(rect, Black, White, PatternLightGrey, 0);
        String255 name;
        it.DescribeObject(0, name);
        StyleValue value;
        value.SetDefault(StyleFontSizeStyle, it.GetClassAddress().m_library, true);
        FontSpec font{};
        value.GetFontSpec(font, it.GetClassAddress().m_library, true);
        port.SetFont(font, 0);
        // The name is measured before the erase because the patch depends on its width. With a
        // left edge of 10 and a width of 40, the patch runs from 16 to 60 and the name starts at
        // 18.
        int16_t width = port.TextWidth(name.Text(), static_cast<int16_t>(name.Length()), font, 0);
        Rect patch = rect;
        patch.left = static_cast<int16_t>(rect.left + SectionPatchLeft);
        patch.right = static_cast<int16_t>(rect.left + SectionNameLeft + width + SectionPatchExtra);
        // A long name must not erase beyond the band, so the patch stops at the band's right edge.
        patch.right = std::min(patch.right, rect.right);
        port.EraseRect(patch);
        port.DrawText(static_cast<int16_t>(rect.left + SectionNameLeft), rect.top, name.Text(),
                      static_cast<int16_t>(name.Length()), font, 0, Black);
    }
    if (!it.IsMarked())
        return;
    Rect mark = rect;
    // As a line the marker has no useful height, so the marks are built around its top edge: a top
    // of 100 gives marks from 97 to 104. PaintObject widens its clip test by the same margin.
    if (asLine)
        mark =
            Rect::Make(rect.left, rect.top - SectionLineMargin, rect.right, rect.top + SectionLineMargin + 1);
    else
        mark.Inset(0, 1);
    Rect left = mark, right = mark;
    left.right = static_cast<int16_t>(mark.left + SectionMarkWidth);
    right.left = static_cast<int16_t>(mark.right - SectionMarkWidth);
    port.FillRect(left, Black, Black, PatternSolidFore, 0);
    port.FillRect(right, Black, Black, PatternSolidFore, 0);
}

} // namespace

void ClassObjectIterator::PaintAllObjects(DrawingPort* port, Point origin, Rect clip) {
    // The walk starts from the beginning wherever the iterator stood before, and it leaves the
    // iterator moved, so a caller that needs its old position must restore it.
    SeekIndex(0);
    while (Next()) {
        Rect rect{};
        GetRectangle(rect);
        rect.Offset(origin.x, origin.y);
        // With inside false, objects held in a container are skipped, except a repeating row. With
        // showValues false, texts show their source rather than their result.
        PaintObject(port, rect, clip, false, false);
    }
}

// Draws the current object if it passes the filters. The rectangle is already in port coordinates;
// inside tells that the caller is painting the contents of a container, and showValues that texts
// are to be evaluated. The tests come before any drawing, so a rejected object leaves the port
// untouched.
void ClassObjectIterator::PaintObject(DrawingPort* port, Rect objectRect, Rect clip, bool inside,
                                      bool showValues) {
    if (!HasObject())
        return;
    int16_t type = ObjectType();
    if (type == ObjectTypeReportValue)
        return;
    // An object in a container belongs to the pass that paints that container. Drawing it here as
    // well would put it at the wrong moment and place, so it waits for a call with inside set.
    if (GetContainerNumber() != 0 && !inside && type != ObjectTypeRepeatingRow)
        return;
    // Without a port the owner's own port is used. The cast is unchecked, so the owner must be a
    // VisualObject whenever null is passed.
    if (port == nullptr) {
        if (m_ownerObject == nullptr)
            return;
        port = &static_cast<VisualObject*>(m_ownerObject)->m_port;
    }
    ClassObjectDisplay display = Display();
    Rect rect = objectRect;
    rect.Normalize();
    // The clip test uses a separate rectangle so that its margins do not change what is drawn. A
    // horizontal line at 100 has no height, and growing it by 5 gives 95 to 105, which also leaves
    // room for a thick pen.
    Rect test = rect;
    if (type == ObjectTypeLine)
        Grow(test, LineClipMargin);
    else if (type == ObjectTypeSection && display.sectionLines)
        test.Inset(0, -SectionLineMargin);
    if (!test.Intersects(clip))
        return;

    // Field types have numbers below the first background type, so this one comparison separates
    // them from texts, shapes and section markers.
    if (type < ObjectTypeFirstBackground) {
        PaintFieldPicture(*this, *port, rect, display);
        return;
    }
    if (type == ObjectTypeSection) {
        PaintSectionMarker(*this, *port, rect, display.sectionLines);
        return;
    }
    if (type != ObjectTypeText) {
        // The shape gets the rectangle as it came, not the normalized one. A line from (10,50) to
        // (60,20) would turn into (10,20) to (60,50) and slope the other way.
        PaintShape(*port, m_library, objectRect, clip, 1, display.outline, inside);
        return;
    }

    int16_t pattern = 0;
    uint32_t fore = 0, back = 0, text = 0, line = 0;
    GetColours(pattern, fore, back, text, line);
    bool plain = IsColumn13Bit4Clear();
    // The plain look ignores the pattern and fills with the back colour alone.
    if (plain) {
        port->FillRect(rect, back, back, PatternSolidBack, 0);
    } else {
        // On the line of a container the text takes the colours of the line
        // it is drawn on, unless its own are set.
        if (showValues && GetContainerNumber() != 0 && pattern != PatternNone &&
            GetColumn(ObjectColumnForeColour) == 0 && GetColumn(ObjectColumnBackColour) == 0) {
            fore = port->m_foreColour;
            back = port->m_backColour;
        }
        port->FillRect(rect, fore, back, pattern, 0);
    }

    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    GetObjectText(kind, bytes, length);
    if (length > 0) {
        StyleValue value;
        GetAppearance(StyleFontSizeStyle, value);
        FontSpec font{};
        // Fonts are scaled to the desktop when both settings are on. A report is excluded, since
        // its output is not sized by the screen.
        if (m_library != nullptr && !m_report &&
            m_library->CachedSettingByte(LibrarySettingScaleToDesktop) != 0 &&
            m_library->CachedSettingByte(LibrarySettingScaleFonts) != 0)
            MakeScaledFontSpec(font, m_library, value, DesignHeightOf(*m_library));
        else
            value.GetFontSpec(font, m_library, m_report);
        GetAppearance(StyleByte8, value);
        uint8_t style = value.GetByteKind8();
        GetAppearance(StyleInteger, value);
        auto alignment = static_cast<int16_t>(value.GetIntegerKind9());
        port->SetFont(font, style);
        // At run time the stored calculation is evaluated as characters and cut to the limit. On
        // the design surface the same bytes are turned back into readable source, which has no
        // such limit.
        if (showValues) {
            FullValueCell result;
            EvaluateCompiledCalculation(m_address, kind, bytes, length, TypeCharacter, 0, result, true);
            String255 shown;
            result.FormatText(shown, false);
            DrawWrappedText(*port, m_library, rect, shown.Text(),
                            std::min<int32_t>(shown.Length(), ShownTextLimit), style, text, alignment, false);
        } else {
            MemoryBlock source;
            DetokeniseMethodText(m_address, kind, bytes, length, source, true);
            DrawWrappedText(*port, m_library, rect, source.Data(), source.Length(), style, text, alignment,
                            false);
        }
    }
    // The outline comes last so that neither the background fill nor the text covers it.
    if (display.outline)
        port->FrameRect(rect, LightGrey, GreyPen(), 0);
}

// Draws the current object if it is one of the shape types and leaves other types alone. The scale
// multiplies pens and frame offsets, not the rectangle, so the caller passes a rectangle that is
// already scaled.
void ClassObjectIterator::PaintShape(DrawingPort& port, Library* library, Rect objectRect, Rect clip,
                                     int16_t scale, bool outline, bool inside) {
    if (!HasObject())
        return;
    if (GetContainerNumber() != 0 && !inside)
        return;
    (void)clip;
    const int16_t s = std::max<int16_t>(scale, 1);
    int16_t type = ObjectType();
    int16_t pattern = 0;
    uint32_t fore = 0, back = 0, text = 0, line = 0;
    GetColours(pattern, fore, back, text, line);
    bool plain = IsColumn13Bit4Clear();
    StyleValue value;
    GetAppearance(StyleLine, value);
    PenSpec pen{};
    value.GetPenSpec(pen);
    // A pen of width 1 stays a hairline at any scale, while width 2 at scale 3 becomes 6. The
    // height follows the width's test, so the two are scaled together or not at all.
    if (s != 1 && pen.width > 1) {
        pen.width = static_cast<int16_t>(pen.width * s);
        pen.height = static_cast<int16_t>(pen.height * s);
    }
    Rect rect = objectRect;
    rect.Normalize();
    // Plain shapes: a solid fill in the back colour and a frame in the fore
    // colour; the others their pattern and the line colour.
    uint32_t fillFore = plain ? back : fore;
    int16_t fillPattern = plain ? PatternSolidBack : pattern;
    uint32_t frameColour = plain ? fore : line;

    switch (type) {
    case ObjectTypeFrameBox: {
        int32_t style = GetColumn(ObjectColumnBoxStyle) & BoxStyleMask;
        // Fills before framing, so that the fill does not cover the frame. The frame lies inside
        // the box given, which is why the thicker styles grow the box first.
        auto fillAndFrame = [&](Rect box, int16_t width) {
            port.FillRect(box, back, back, PatternSolidBack, 0);
            port.FrameRectInside(box, fore, SolidPen(width), 0);
        };
        switch (style) {
        case 1: {
            port.FillRect(rect, back, back, PatternSolidBack, 0);
            PenSpec grey{};
            grey.Set(s, s, PenGrey);
            port.FrameRectInside(rect, fore, grey, 0);
            break;
        }
        case 2:
        case 3:
        case 4:
            // Growing by one step less than the frame's width keeps the inner edge in place. At
            // scale 1, style 4 grows by 2 and frames with 3, so the frame runs from 2 outside the
            // rectangle to 1 inside it; style 2 does not grow.
            if (style >= 3)
                Grow(rect, (style - 2) * s);
            fillAndFrame(rect, static_cast<int16_t>((style - 1) * s));
            break;
        case 5:
        case 6:
            // The same rule with an offset of 4: style 5 gets width 1 without growing, and style 6
            // grows by 1 and gets width 2, each times the scale.
            if (style == 6)
                Grow(rect, s);
            fillAndFrame(rect, static_cast<int16_t>((style - 4) * s));
            break;
        case 7:
        case 8: {
            // Two rings around the object's edge. At scale 1, style 7 has an outer ring from 2 to
            // 1 outside and style 8 one from 3 to 1 outside; the inner ring starts 1 inside, so
            // the gap is 2 in both.
            Rect outer = rect;
            Grow(outer, style == 7 ? 2 * s : 3 * s);
            fillAndFrame(outer, static_cast<int16_t>(style == 7 ? s : 2 * s));
            Rect inner = rect;
            Grow(inner, -s);
            port.FrameRectInside(inner, fore, SolidPen(s), 0);
            break;
        }
        case 9:
            fillAndFrame(rect, 1);
            // The shadow runs along the bottom and right edges and starts 2 steps in, so it looks
            // cast from the upper left. An empty rectangle has no edges to shade and is left out.
            if (!rect.IsEmpty()) {
                PenSpec shadow = SolidPen(static_cast<int16_t>(2 * s));
                port.DrawLine(static_cast<int16_t>(rect.left + 2 * s), rect.bottom, rect.right, rect.bottom,
                              fore, shadow, 0);
                port.DrawLine(rect.right, static_cast<int16_t>(rect.top + 2 * s), rect.right, rect.bottom,
                              fore, shadow, 0);
            }
            break;
        // The mask lets through 0 and 10 to 15 as well; these have no box style and draw nothing.
        default:
            break;
        }
        break;
    }
    case ObjectTypeRoundRect: {
        Point corner{RoundRectCorner, RoundRectCorner};
        port.FillRoundRect(rect, corner, fillFore, back, fillPattern, 0);
        port.DrawRoundRect(rect, corner, frameColour, pen, 0);
        break;
    }
    case ObjectTypeOval:
        port.FillOval(rect, fillFore, back, fillPattern, 0);
        port.DrawOval(rect, frameColour, pen, 0);
        break;
    case ObjectTypeLine:
        // A line has no fill and takes the line colour in the plain look too. It uses the
        // unnormalized corners to keep its slope.
        port.DrawLine(objectRect.left, objectRect.top, objectRect.right, objectRect.bottom, line, pen, 0);
        break;
    case ObjectTypeRectangle:
        port.FillRect(rect, fillFore, back, fillPattern, 0);
        port.FrameRect(rect, frameColour, pen, 0);
        break;
    case ObjectTypePicture: {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        GetObjectText(kind, bytes, length);
        // An object without picture data draws nothing here but can still get the outline below,
        // so it stays visible on the design surface.
        if (length > 0) {
            PictureDrawRequest request;
            request.topLeft = Point{rect.left, rect.top};
            request.bottomRight = Point{rect.right, rect.bottom};
            // The request points at the object's own bytes without copying them, so they must stay
            // in place until DrawPicture returns.
            request.data = bytes;
            request.length = static_cast<uint32_t>(length);
            request.foreground = fore;
            request.background = back;
            request.naturalSize = ClassDefinition::GetFlag16(*this);
            DrawPicture(port, request);
        }
        if (outline)
            port.FrameRect(rect, LightGrey, GreyPen(), 0);
        break;
    }
    default:
        break;
    }
    (void)library;
}
