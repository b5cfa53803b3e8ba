/*
 * Paints thin frames, two-ring bevels, button faces and whole buttons with an icon and text, line
 * by line on a port. DrawButtonObject ties most of it together: it paints frame and face, gets the
 * text and icon boxes from ButtonLayout relative to the button's corner, narrows the clip, then
 * draws the icon and last the text. ThreeDLook is asked afresh in each drawing function, and under
 * that look a colour equal to SystemDarkShadowColour acts as a signal to use the system colours.
 * Measuring and drawing share the same split of the text at "//", so a change to it affects both.
 */
#include "shell/drawing/three_d.h"

#include <algorithm>
#include <utility>

#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"

namespace {

PenSpec OnePixelPen() {
    PenSpec pen;
    pen.Set(1, 1, PenSolid);
    return pen;
}

// One edge from (x1, y1) up to (x2, y2).
void Edge(DrawingPort& port, int x1, int y1, int x2, int y2, ColourValue colour) {
    port.DrawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), colour, OnePixelPen(), 0);
}

// The four lines of one bevel ring of Draw3dFrame.
void BevelRing(DrawingPort& port, Rect rect, ColourValue topLeft, ColourValue bottomRight) {
    // The rectangle's right and bottom lie outside the ring, so the last column and row are one
    // less: for 0, 0 to 10, 8 the lines run on x = 9 and y = 7. The bottom and right lines come
    // last and so take the corners they share with the top and left ones.
    int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
    Edge(port, l, t, r + 1, t, topLeft);
    Edge(port, l, t, l, b + 1, topLeft);
    Edge(port, l, b, r + 1, b, bottomRight);
    Edge(port, r, t, r, b + 1, bottomRight);
}

// The text without the first "&" that has a character after it.
void WithoutFirstMnemonic(const CountedString& text, CountedText<255>& out) {
    out.Copy(text);
    // Positions count from 1, and stopping before the last character keeps a trailing "&". Only
    // one is removed: "S&ave" becomes "Save", and "A&&B" becomes "A&B".
    for (int i = 1; i < out.Length(); ++i)
        if (out.At(i) == '&') {
            out.Delete(i, 1);
            return;
        }
}

// One line of a button text as it shows: each "&" is left out ("&&" leaves
// one "&"); mnemonic is the position (1-based) of the character after the
// first single "&", -1 when there is none.
struct ShownLine {
    uint8_t text[256];
    int16_t length = 0;
    int16_t mnemonic = -1;
};

// Turns "S&ave" into "Save" with mnemonic 2, and "A&&B" into "A&B" with mnemonic -1. Output stops
// at 255 characters, which keeps writes inside the 256-byte buffer.
void MakeShownLine(const uint8_t* line, int length, ShownLine& out) {
    out.length = 0;
    out.mnemonic = -1;
    for (int i = 0; i < length && out.length < 255; ++i) {
        if (line[i] == '&') {
            if (i + 1 < length && line[i + 1] == '&') {
                out.text[out.length++] = line[++i];
                continue;
            }
            // Only the first single "&" sets the position. One at the end of the line has no
            // character to mark, so it is dropped without setting it.
            if (out.mnemonic < 0 && i + 1 < length)
                out.mnemonic = static_cast<int16_t>(out.length + 1);
            continue;
        }
        out.text[out.length++] = line[i];
    }
}

// Calls back for each line of the text split at "//".
template <typename Visit> void ForEachLine(const CountedString& text, Visit visit) {
    // The visitor gets pointers into the text itself, not terminated copies, so it must use the
    // length it is given.
    const uint8_t* bytes = text.Text();
    int length = text.Length();
    int start = 0;
    for (int i = 0; i + 1 < length; ++i)
        if (bytes[i] == '/' && bytes[i + 1] == '/') {
            visit(bytes + start, i - start);
            start = i + 2;
            // Steps over the second slash so that it cannot begin another separator: "///" gives
            // an empty line and then "/".
            ++i;
        }
    // The rest is visited even when it has no characters, so an empty text counts as one line and
    // a trailing "//" adds an empty one.
    visit(bytes + start, length - start);
}

// The number of lines (split at "//") and the widest line's width.
void MeasureLines(DrawingPort& port, const CountedString& text, int16_t& lines, int16_t& width,
                  const FontSpec& font, uint8_t style) {
    lines = 0;
    width = 0;
    ForEachLine(text, [&](const uint8_t* line, int length) {
        ++lines;
        width = std::max(width, port.TextWidth(line, static_cast<int16_t>(length), font, style));
    });
}

int16_t Small(int value) {
    return static_cast<int16_t>(value);
}

} // namespace

// Styles in the first range count under either look; those in the second count only while the
// three-dimensional look is on, so the answer for the same style can change with that setting.
bool IsThreeDimensionalStyle(int32_t style) {
    if (style >= FirstThreeDStyle && style <= LastAlwaysThreeDStyle)
        return true;
    return style >= FirstLookThreeDStyle && style <= LastThreeDStyle && ThreeDLook();
}

void DrawThinFrame(DrawingPort& port, Rect rect, ColourValue colour) {
    // Here right and bottom are the coordinates the lines are drawn on, unlike in BevelRing, so a
    // caller with an exclusive rectangle must first take one off each.
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (ThreeDLook()) {
        ColourValue light = White, dark = colour;
        if (colour == SystemDarkShadowColour) {
            light = SystemButtonHighlightColour;
            dark = SystemButtonShadowColour;
        }
        Edge(port, r, t, r, b, dark);
        Edge(port, r, b, l, b, dark);
        Edge(port, l, t, r, t, light);
        Edge(port, l, t, l, b, light);
        return;
    }
    // The lines start one pixel in from the left and top, which leaves the corner pixel at l, t
    // undrawn.
    Edge(port, l + 1, t, r, t, colour);
    Edge(port, l + 1, b, r, b, colour);
    Edge(port, l, t + 1, l, b, colour);
    Edge(port, r, t + 1, r, b, colour);
}

void Draw3dFrame(DrawingPort& port, Rect rect, int16_t kind, ColourValue colour, bool useColour) {
    ColourValue light = LightGrey, dark = DarkGrey;
    // A colour of 0 counts as not given and keeps the grey pair, even when useColour is set.
    if (useColour && colour != 0) {
        light = colour;
        dark = HalveColour(colour);
    }
    bool system = ThreeDLook() && colour == SystemDarkShadowColour;
    // Outer top-left, outer bottom-right, inner top-left, inner bottom-right.
    struct Parts {
        ColourValue outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    };
    // Any kind other than sunken or raised keeps these values and gives a plain black frame two
    // pixels thick.
    Parts parts{Black, Black, Black, Black};
    if (kind == BevelSunken)
        parts = system ? Parts{SystemButtonShadowColour, SystemButtonHighlightColour, SystemDarkShadowColour,
                               SystemLightColour}
                       : Parts{dark, White, Black, light};
    else if (kind == BevelRaised)
        parts = system ? Parts{SystemButtonHighlightColour, SystemDarkShadowColour, SystemLightColour,
                               SystemButtonShadowColour}
                       : Parts{White, Black, light, dark};
    BevelRing(port, rect, parts.outerTopLeft, parts.outerBottomRight);
    // The rectangle was passed by value, so shrinking it for the inner ring does not touch the
    // caller's.
    rect.Inset(1, 1);
    BevelRing(port, rect, parts.innerTopLeft, parts.innerBottomRight);
}

void DrawButtonFace(DrawingPort& port, Rect rect, bool pressed, ColourValue topLeft, ColourValue inner,
                    ColourValue face, ColourValue bottomRight, bool framedPress) {
    // Without a palette device the pressed state is just an inversion of what is already on the
    // screen, and none of the colours are used. The pressed branches further down are therefore
    // reached only on a palette device.
    if (!ScreenValues().screenMeasures()->paletteDevice && pressed) {
        port.InvertRect(rect);
        return;
    }
    port.FillRect(rect, face, face, PatternSolidFore, 0);
    bool look = ThreeDLook();
    if (look && pressed) {
        // A plain press swaps light and dark so the face looks pushed in; a framed press gives all
        // four outer edges the bottom-right colour.
        if (!framedPress)
            std::swap(topLeft, bottomRight);
        else
            topLeft = bottomRight;
    }
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    Edge(port, l, b, l, t, topLeft);
    Edge(port, l, t, r, t, topLeft);
    // In the flat look a pressed face has only its top and left edges.
    if (pressed && !look)
        return;
    Edge(port, l, b, r + 1, b, bottomRight);
    Edge(port, r, t, r, b + 1, bottomRight);
    // Moves one pixel inwards for the second ring. A raised face has it at the bottom and right, a
    // pressed one at the top and left, and a framed press on all four sides.
    ++l, ++t, --r, --b;
    if (pressed) {
        Edge(port, l, framedPress ? b : b - 1, l, t, inner);
        Edge(port, l, t, r, t, inner);
        if (framedPress) {
            Edge(port, l, b, r + 1, b, inner);
            Edge(port, r, t, r, b, inner);
        }
    } else {
        Edge(port, l, b, r + 1, b, inner);
        Edge(port, r, t, r, b + 1, inner);
    }
}

// Works in coordinates whose origin is the button's own corner, so callers must add rect.left and
// rect.top to both results. A part that is absent gets a box of zero width and height.
void ButtonLayout(DrawingPort& port, OffscreenBitmap* image, int32_t iconNumber, bool framed,
                  const CountedString& text, Rect rect, Rect& textRect, Rect& iconRect, const FontSpec& font,
                  uint8_t style, int16_t alignment, int16_t buttonKind, bool showText) {
    int w = rect.Width(), h = rect.Height();
    int left = 0, top = 0, right = w, bottom = h;
    if (framed) {
        left += 2, top += 2, right -= 3, bottom -= 3;
    }
    // The text block.
    int tw = 0, th = 0;
    bool hasText = !text.IsEmpty() && showText;
    if (hasText) {
        CountedText<255> measured;
        WithoutFirstMnemonic(text, measured);
        int16_t lines = 0, width = 0;
        MeasureLines(port, measured, lines, width, font, style);
        th = lines * port.LineHeight(font);
        tw = width;
    }
    // The icon.
    int iw = 0, ih = 0;
    // Number 0 means an icon only when the caller supplies an image; otherwise it is measured as
    // nothing.
    if (iconNumber != NoIcon && (iconNumber != 0 || image != nullptr)) {
        OffscreenBitmap* measuredImage = image;
        IconStore* store = image == nullptr ? TheIconStore() : nullptr;
        if (store != nullptr)
            measuredImage = store->AcquireIcon(port.m_window, iconNumber);
        if (measuredImage != nullptr) {
            iw = measuredImage->m_bounds.Width();
            ih = measuredImage->m_bounds.Height();
        }
        // Only an icon acquired here is released; an image passed in stays the caller's. The size
        // has been copied by now, so the image is no longer needed.
        if (store != nullptr && measuredImage != nullptr)
            store->ReleaseIcon(iconNumber);
    }
    // The free width is shared as three equal gaps: before, between and after the two parts. A
    // framed button 100 wide runs from 2 to 97, so a 16-pixel icon and 40-pixel text leave 39, and
    // g is 13.
    int g = (right - left - iw - tw) / 3;
    // Zero also tells the cases below that the parts do not fit or that there is no icon, and they
    // then push the parts against the edges.
    if (g < 0 || left >= right || top >= bottom || iconNumber == NoIcon)
        g = 0;
    bool twoState = buttonKind == ButtonCheck || buttonKind == ButtonRadio;
    bool boxed = framed && twoState;
    if (boxed)
        g = 0;
    bool check = !framed && twoState && IsThreeDimensionalStyle(iconNumber);

    int tx = 0, ty = 0, ix = 0, iy = 0;
    if (check) {
        // An unframed check or radio button ignores the alignment: its mark stands at the left and
        // the text starts 6 pixels after it.
        tx = iw + 6;
        ty = (h - th) / 2;
        ix = framed ? 2 : 0;
        iy = h / 2 - ih / 2 + (framed ? 1 : 0);
    } else {
        if (hasText) {
            if (iconNumber == NoIcon) {
                left += 2;
                right -= 4;
            }
            switch (alignment) {
            case AlignTextLeftOfIcon:
                tx = boxed ? right - iw - tw - 14 : left + g;
                break;
            case AlignTextRightOfIcon:
                // Boxed buttons use fixed distances from the edge. Otherwise a zero gap sets the
                // text flush right, so without an icon this value simply means right-aligned text.
                tx = boxed ? left + iw + 8 : g == 0 ? right - tw : left + 2 * g + iw;
                break;
            case AlignTextBelowIcon:
                tx = tw <= right - left ? w / 2 - tw / 2 : left;
                break;
            default:
                tx = left;
                break;
            }
            bool besideIcon = alignment == AlignTextLeftOfIcon || alignment == AlignTextRightOfIcon;
            // Text is centred in the height unless it sits under a real icon, where it goes 2
            // pixels above the bottom.
            ty = besideIcon || iw == 0 ? (h - th) / 2 : bottom - th - 2;
            if (framed)
                tx += 2;
            if (alignment == AlignTextBelowIcon)
                bottom -= th + 2;
        }
        iy = h / 2 - ih / 2 + (framed ? 1 : 0);
        switch (alignment) {
        case AlignTextLeftOfIcon:
            ix = boxed ? right - iw - 6 : g == 0 ? right - iw : tw + 2 * g;
            if (!boxed)
                --iy;
            break;
        case AlignTextRightOfIcon:
            ix = boxed ? left + 3 : g == 0 ? left : g;
            if (!boxed)
                --iy;
            break;
        case AlignTextBelowIcon:
            ix = w / 2 - iw / 2 + (framed ? 1 : 0);
            break;
        default:
            ix = tw;
            break;
        }
    }
    // Contents larger than the button would give negative positions; clamping keeps their start
    // visible and lets the excess run off to the right or bottom.
    tx = std::max(tx, 0), ty = std::max(ty, 0), ix = std::max(ix, 0), iy = std::max(iy, 0);
    textRect = Rect::Make(tx, ty, tx + tw, ty + th);
    iconRect = Rect::Make(ix, iy, ix + iw, iy + ih);
}

void DrawButtonObject(DrawingPort& port, int16_t buttonKind, bool framed, Rect rect, const FontSpec& font,
                      uint8_t style, ColourValue face, const CountedString& text, ColourValue textColour,
                      ColourValue frameColour, int32_t iconNumber, int16_t alignment) {
    bool look = ThreeDLook();
    Rect savedClip;
    // The old clip is kept for the last call of this function. A return added in between would
    // skip that call and leave the port with the clip set for this button.
    port.GetClipRect(savedClip);
    port.RestoreClip();
    if (face == 0 || face == DefaultColour)
        face = look ? SystemButtonFaceColour : LightGrey;
    bool twoState = buttonKind == ButtonCheck || buttonKind == ButtonRadio;
    if (twoState && !framed && IsThreeDimensionalStyle(iconNumber))
        alignment = AlignTextLeftOfIcon;

    Rect area = rect;
    if (framed) {
        // DrawThinFrame and DrawButtonFace draw on the right and bottom coordinates themselves, so
        // the area must end one pixel earlier to stay inside the button.
        --area.right;
        --area.bottom;
        if (!look)
            DrawThinFrame(port, area, frameColour);
    }
    if (buttonKind == ButtonPush) {
        if (!look)
            area.Inset(1, 1);
        Rect outline = area;
        ++outline.right;
        ++outline.bottom;
        port.FrameRect(outline, frameColour, OnePixelPen(), 0);
        if (look && framed)
            area.Inset(1, 1);
    }
    if (framed) {
        // Puts the face inside the lines already drawn. For a flat framed push button of 80 by 24
        // the thin frame runs from 0, 0 to 79, 23, the outline area from 1, 1 to 78, 22 and the
        // face from 2, 2 to 77, 21.
        if (!look)
            area.Inset(1, 1);
        ColourValue topLeft = White, inner = DarkGrey, bottomRight = Black;
        if (look && frameColour == SystemDarkShadowColour) {
            topLeft = SystemButtonHighlightColour;
            inner = SystemButtonShadowColour;
            bottomRight = SystemDarkShadowColour;
        } else if (!look) {
            inner = bottomRight = HalveColour(port.m_foreColour);
        }
        DrawButtonFace(port, area, false, topLeft, inner, face, bottomRight, false);
    }

    Rect textRect, iconRect;
    ButtonLayout(port, nullptr, iconNumber, framed, text, rect, textRect, iconRect, font, style, alignment,
                 buttonKind, true);
    if (iconNumber == NoIcon)
        textRect.Offset(0, Small(buttonKind == ButtonPush ? -2 : -1));
    else if (alignment == AlignTextBelowIcon && buttonKind == ButtonPush)
        textRect.Offset(0, 2);
    bool hasText = !text.IsEmpty();
    if (framed) {
        // Keeps an oversized icon or text from painting over the bevel.
        int16_t side = hasText ? 2 : 1;
        area.Set(Small(area.left + side), Small(area.top + 1), Small(area.right - side),
                 Small(area.bottom - 1));
        port.IntersectClip(area, true);
    }

    if (iconNumber != 0 && iconNumber != NoIcon) {
        if (IconStore* store = TheIconStore()) {
            if (OffscreenBitmap* image = store->AcquireIcon(port.m_window, iconNumber)) {
                Rect at = iconRect;
                at.Offset(rect.left, rect.top);
                if (!hasText && framed)
                    at.Offset(-1, 0);
                port.DrawOffscreen(image, at, false, true, false);
                store->ReleaseIcon(iconNumber);
            }
        }
    }

    if (hasText) {
        Rect box = Rect::Make(rect.left + textRect.left, rect.top + textRect.top + (framed ? 1 : 0), 0, 0);
        box.right = Small(box.left + textRect.Width());
        box.bottom = Small(box.top + textRect.Height());
        // Repaints the face behind the text, covering any part of the icon that reaches into the
        // box. This is why the icon must be drawn first.
        if (framed)
            port.FillRect(box, face, face, PatternSolidFore, 0);
        int y = box.top;
        int16_t lineHeight = port.LineHeight(font);
        ForEachLine(text, [&](const uint8_t* line, int length) {
            ShownLine shown;
            MakeShownLine(line, length, shown);
            // Each line is measured as shown, without its "&" marks, and centred by its own width:
            // a 30-pixel line in a 40-pixel box starts 5 pixels in.
            int16_t width = port.TextWidth(shown.text, shown.length, font, style);
            int x = box.left + (box.Width() - width) / 2;
            // The port doubles every "&" it is given and underlines the
            // character at the mnemonic position.
            port.DrawTextWithMnemonic(Small(x), Small(y), shown.text, shown.length, font, style, textColour,
                                      shown.mnemonic);
            // The step is the same line height that ButtonLayout multiplied by the number of
            // lines, so the lines fill the box exactly.
            y += lineHeight;
        });
    }
    port.IntersectClip(savedClip, true);
}
