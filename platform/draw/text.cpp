/*
 * Measures, formats and draws text with the font selected in a device context, or the system font
 * where there is none. The context leads to a font object and that to a font instance, made on
 * first need, which supplies the metrics, advances and glyph bitmaps. OutputText and DrawText turn
 * logical points into surface points, fill backgrounds and hand each line to DrawLine, which
 * writes pixels straight into the target inside a clip region. OutputText passes printer contexts
 * to VectorText instead. The enumeration calls build instances from face names and never look at
 * the context.
 */
#include "platform/draw/text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/font_engine.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"

namespace platform {

// A dead context also gets the system font, so callers that must refuse one check IsLiveDc
// themselves.
FontObject* SelectedFont(HDC dc) {
    if (IsLiveDc(dc) && dc->state.font)
        return dc->state.font;
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Makes the instance on the first call and keeps the pointer in the font object for later ones. A
// null result is not remembered, so the next call tries again.
FontInstance* InstanceOf(FontObject* font) {
    if (!font)
        return nullptr;
    if (!font->instance)
        font->instance = MakeFontInstance(font->logFont).get();
    return font->instance;
}

namespace {

FontInstance* DcFont(HDC dc) {
    return InstanceOf(SelectedFont(dc));
}

// The structure is cleared first, so any field not set here reads as 0.
void FillMetrics(FontInstance* f, TEXTMETRIC* tm) {
    *tm = TEXTMETRIC{};
    tm->tmHeight = f->height;
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    tm->tmInternalLeading = f->internalLeading;
    tm->tmExternalLeading = f->externalLeading;
    tm->tmAveCharWidth = f->aveCharWidth;
    tm->tmMaxCharWidth = f->maxCharWidth;
    tm->tmWeight = f->weight;
    tm->tmDigitizedAspectX = ScreenDpi;
    tm->tmDigitizedAspectY = ScreenDpi;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f->italic;
    tm->tmUnderlined = f->underline;
    tm->tmStruckOut = f->strikeOut;
    tm->tmPitchAndFamily = f->pitchAndFamily;
    tm->tmCharSet = f->charSet;
}

// Paints solid rectangles (surface coordinates) clipped.
void FillSurfaceRect(HDC dc, const Target& target, int left, int top, int right, int bottom,
                     uint32_t colour) {
    // An empty or inverted rectangle paints nothing and never becomes a region.
    if (right <= left || bottom <= top)
        return;
    cairo_region_t* area = RectRegion(left, top, right, bottom);
    PaintSource source;
    source.kind = PaintSource::Solid;
    source.colour = colour;
    PaintArea(dc, target, area, source, R2_COPYPEN);
    cairo_region_destroy(area);
}

// Draws the glyphs of a text with its pen starting at (x, baseline) in
// surface coordinates, inside clip; answers the advance.
int DrawGlyphs(const Target& target, cairo_region_t* clip, FontInstance* font, int x, int baseline,
               const char* text, int count, const int* advances, uint32_t colour) {
    int pen = x;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = font->GlyphOf(static_cast<uint8_t>(text[i]));
        // left shifts the bitmap from the pen and top is its height above the baseline: baseline
        // 20 and top 9 put the first row at 11.
        int gx = pen + g.left;
        int gy = baseline - g.top;
        if (g.width > 0 && g.height > 0) {
            cairo_rectangle_int_t box{gx, gy, g.width, g.height};
            // Testing the whole box once saves work: outside skips the glyph, inside writes
            // without further tests, and only a partial overlap asks about each pixel. Nothing
            // else bounds the writes, so clip must lie within the surface.
            cairo_region_overlap_t overlap = cairo_region_contains_rectangle(clip, &box);
            if (overlap != CAIRO_REGION_OVERLAP_OUT) {
                bool inside = overlap == CAIRO_REGION_OVERLAP_IN;
                for (int row = 0; row < g.height; ++row) {
                    int y = gy + row;
                    const uint8_t* bits = &g.bits[static_cast<size_t>(row) * g.width];
                    uint32_t* out = target.pixels + static_cast<size_t>(y) * target.stride;
                    for (int col = 0; col < g.width; ++col) {
                        // A zero byte leaves the pixel alone; any other value writes the full
                        // colour, with no blending.
                        if (!bits[col])
                            continue;
                        int px = gx + col;
                        if (inside || cairo_region_contains_point(clip, px, y))
                            out[px] = colour;
                    }
                }
            }
        }
        // The pen moves for empty and clipped glyphs too, so the answer is the full advance
        // whatever was visible.
        pen += advances ? advances[i] : g.advance;
    }
    return pen - x;
}

// Draws one line of text at a surface position given as the cell's top left;
// underlineIndex (or -1) names a character to underline.
void DrawLine(HDC dc, const Target& target, cairo_region_t* clip, FontInstance* font, int x, int top,
              const char* text, int count, const int* advances, int underlineIndex) {
    uint32_t colour = ResolveColour(dc, dc->state.textColour, target.monochrome);
    int baseline = top + font->ascent;
    int width = DrawGlyphs(target, clip, font, x, baseline, text, count, advances, colour);
    // Underline, strike-out and mnemonic line are gathered in one region, so they are clipped
    // together and overlapping parts are written once.
    cairo_region_t* lines = cairo_region_create();
    int underlineTop = baseline + font->underlinePosition;
    if (font->underline) {
        cairo_rectangle_int_t r{x, underlineTop, width, font->underlineThickness};
        cairo_region_union_rectangle(lines, &r);
    }
    if (font->strikeOut) {
        // A third of the ascent above the baseline: with ascent 15 and baseline 20 the line starts
        // at y 15.
        cairo_rectangle_int_t r{x, baseline - font->ascent / 3, width, font->underlineThickness};
        cairo_region_union_rectangle(lines, &r);
    }
    if (underlineIndex >= 0 && underlineIndex < count) {
        int start = x;
        // Sums the same advances the glyphs were drawn with, so the line starts under its own
        // character even where tabs or caller-given widths shift it.
        for (int i = 0; i < underlineIndex; ++i)
            start += advances ? advances[i] : font->Advance(static_cast<uint8_t>(text[i]));
        int w =
            advances ? advances[underlineIndex] : font->Advance(static_cast<uint8_t>(text[underlineIndex]));
        // The mnemonic line is one pixel thick whatever the font's underline thickness.
        cairo_rectangle_int_t r{start, underlineTop, w, 1};
        cairo_region_union_rectangle(lines, &r);
    }
    if (!cairo_region_is_empty(lines)) {
        // The fill below writes raw memory, so this intersection is what keeps it within the
        // drawable area.
        cairo_region_intersect(lines, clip);
        int n = cairo_region_num_rectangles(lines);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(lines, i, &r);
            for (int y = r.y; y < r.y + r.height; ++y)
                std::fill_n(target.pixels + static_cast<size_t>(y) * target.stride + r.x, r.width, colour);
        }
    }
    cairo_region_destroy(lines);
}

// Text out at a logical point with the context's alignment; clipRect is in
// surface coordinates (or null).
BOOL OutputText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* advances) {
    // Taken before GetTarget, so printer text never needs a pixel surface.
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return count < 0 ? 0 : VectorText(dc, x, y, options, rect, text, count, advances);
    Target target;
    if (!GetTarget(dc, target) || count < 0)
        return 0;
    FontInstance* font = DcFont(dc);
    if (!font)
        return 0;
    UINT align = dc->state.textAlign;
    // The current position replaces the caller's point while still in logical units, so it goes
    // through the same conversion below.
    if (align & TA_UPDATECP) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    POINT p = ToDevice(dc, x, y);
    p.x += target.offsetX;
    p.y += target.offsetY;
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += advances ? advances[i] : font->Advance(static_cast<uint8_t>(text[i]));
    int left = p.x;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so the whole mask is compared first; otherwise
    // centred text would move by its full width, 50 pixels instead of 25 for a text 50 wide.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    int top = p.y;
    // The same holds here: TA_BASELINE (24) contains the TA_BOTTOM bit (8) and must be tested
    // first.
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= font->ascent;
    else if (align & TA_BOTTOM)
        top -= font->height;

    cairo_region_t* clip = EffectiveClip(dc, target);
    cairo_rectangle_int_t surfaceRect{};
    if (rect) {
        POINT a = ToDevice(dc, rect->left, rect->top);
        POINT b = ToDevice(dc, rect->right, rect->bottom);
        // Taking the smaller corner and absolute differences keeps the rectangle upright even
        // where the mapping flips an axis.
        surfaceRect = {std::min(a.x, b.x) + target.offsetX, std::min(a.y, b.y) + target.offsetY,
                       std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    uint32_t back = ResolveColour(dc, dc->state.backColour, target.monochrome);
    if (rect && (options & ETO_OPAQUE))
        FillSurfaceRect(dc, target, surfaceRect.x, surfaceRect.y, surfaceRect.x + surfaceRect.width,
                        surfaceRect.y + surfaceRect.height, back);
    // Comes after the opaque fill and narrows only what follows: the cell background and the
    // glyphs.
    if (rect && (options & ETO_CLIPPED))
        cairo_region_intersect_rectangle(clip, &surfaceRect);
    // An opaque rectangle has already laid the background, so the cell is not filled a second
    // time.
    if (dc->state.backMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        cairo_region_t* cell = RectRegion(left, top, left + width, top + font->height);
        cairo_region_intersect(cell, clip);
        PaintSource source;
        source.colour = back;
        PaintArea(dc, target, cell, source, R2_COPYPEN);
        cairo_region_destroy(cell);
    }
    DrawLine(dc, target, clip, font, left, top, text, count, advances, -1);
    // Glyph pixels can reach outside their advance cells, so the changed area is widened by one em
    // on either side.
    MarkTargetChanged(target, left - font->em, top, left + width + font->em, top + font->height);
    cairo_region_destroy(clip);
    if (align & TA_UPDATECP)
        dc->state.position.x += width;
    return 1;
}

// One line of DrawText after prefix processing.
struct TextLine {
    std::string text;
    int underline = -1;
    int width = 0;
};

// "Save &As" becomes "Save As" with underline 5, and "R&&D" becomes "R&D" with none. If several
// characters are marked the last one wins, and a lone "&" at the end is dropped. width is left for
// the caller to fill.
void StripPrefixes(const std::string& in, bool prefixes, TextLine& line) {
    line.text.clear();
    line.underline = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (prefixes && c == '&') {
            if (i + 1 < in.size()) {
                ++i;
                if (in[i] != '&')
                    line.underline = static_cast<int>(line.text.size());
                line.text.push_back(in[i]);
            }
            continue;
        }
        line.text.push_back(c);
    }
}

// Tab stops lie every 8 average widths: with an average of 7 they are 56 apart, so a tab at 60
// goes to 112, and so does one at exactly 56. The minimum of 1 avoids dividing by zero. DrawText
// repeats this arithmetic when it draws, and the two must stay alike.
int MeasureExpanded(FontInstance* font, const std::string& text, bool expandTabs) {
    int width = 0;
    int tab = std::max(font->aveCharWidth * 8, 1);
    for (char c : text) {
        if (c == '\t' && expandTabs)
            width = (width / tab + 1) * tab;
        else
            width += font->Advance(static_cast<uint8_t>(c));
    }
    return width;
}

} // namespace

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
    FontInstance* font = IsLiveDc(dc) ? DcFont(dc) : nullptr;
    if (!font || !metrics)
        return 0;
    FillMetrics(font, metrics);
    return 1;
}

// Answers the name asked for in the logical font, not the face it maps onto. For "Arial" a null
// face gives 6, the size with its terminator; a size of 4 stores "Ari" and gives 3, without it.
int GetTextFace(HDC dc, int size, char* face) {
    if (!IsLiveDc(dc))
        return 0;
    const char* name = SelectedFont(dc)->logFont.lfFaceName;
    int length = static_cast<int>(std::strlen(name));
    if (!face)
        return length + 1;
    if (size <= 0)
        return 0;
    int n = std::min(length, size - 1);
    std::memcpy(face, name, n);
    face[n] = 0;
    return n;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
    FontInstance* font = IsLiveDc(dc) ? DcFont(dc) : nullptr;
    if (!font || !size || count < 0 || (count > 0 && !text))
        return 0;
    size->cx = font->TextWidth(text, count);
    size->cy = font->height;
    return 1;
}

// Both ends are included, so widths needs last - first + 1 entries. The limit of 255 keeps the
// narrowing to a byte from wrapping.
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths) {
    FontInstance* font = IsLiveDc(dc) ? DcFont(dc) : nullptr;
    if (!font || !widths || first > last || last > 255)
        return 0;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = font->Advance(static_cast<uint8_t>(c));
    return 1;
}

// Failure is 0xFFFFFFFF because 0 is a real alignment, left and top.
UINT SetTextAlign(HDC dc, UINT align) {
    if (!IsLiveDc(dc))
        return 0xFFFFFFFF;
    UINT previous = dc->state.textAlign;
    dc->state.textAlign = align;
    return previous;
}

UINT GetTextAlign(HDC dc) {
    return IsLiveDc(dc) ? dc->state.textAlign : 0xFFFFFFFF;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (count > 0 && !text)
        return 0;
    return OutputText(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* advances) {
    if (count > 0 && !text)
        return 0;
    return OutputText(dc, x, y, options, rect, text, static_cast<int>(count), advances);
}

// Works in stages: split into raw lines, strip prefixes and break at words, measure, then place
// and draw. Measuring is complete before a surface is needed, so DT_CALCRECT works without one.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    Target target;
    if (!IsLiveDc(dc) || !rect || !text)
        return 0;
    FontInstance* font = DcFont(dc);
    if (!font)
        return 0;
    if (count < 0)
        count = static_cast<int>(std::strlen(text));
    bool prefixes = !(format & DT_NOPREFIX);
    bool expandTabs = (format & DT_EXPANDTABS) != 0;
    int maxWidth = rect->right - rect->left;

    // Split into lines, then break lines at words.
    std::vector<std::string> raw;
    // Line ends are dropped, not turned into spaces: "a", CR LF, "b" becomes "ab".
    if (format & DT_SINGLELINE) {
        std::string one;
        for (int i = 0; i < count; ++i)
            if (text[i] != '\r' && text[i] != '\n')
                one.push_back(text[i]);
        raw.push_back(one);
    } else {
        std::string current;
        for (int i = 0; i < count; ++i) {
            char c = text[i];
            // CR, LF and the pair CR LF each end one line. The last line is added even when empty,
            // so an empty text still counts one line of height.
            if (c == '\r' || c == '\n') {
                raw.push_back(current);
                current.clear();
                if (c == '\r' && i + 1 < count && text[i + 1] == '\n')
                    ++i;
                continue;
            }
            current.push_back(c);
        }
        raw.push_back(current);
    }
    std::vector<TextLine> lines;
    for (const std::string& source : raw) {
        TextLine whole;
        StripPrefixes(source, prefixes, whole);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) ||
            MeasureExpanded(font, whole.text, expandTabs) <= maxWidth) {
            lines.push_back(whole);
            continue;
        }
        // Word breaking works on the text with its prefixes, so that the
        // mnemonic stays with its character.
        size_t start = 0;
        // Each round yields one output line. end grows a word at a time and the stretch from start
        // is measured again: trial widths of 40, 80 and 130 in a rectangle 100 wide stop after the
        // second word.
        while (start < source.size()) {
            size_t end = start;
            // npos means no word has been taken yet. The first word is then accepted at any width,
            // which makes end pass start and so guarantees that the outer loop finishes.
            size_t lastBreak = std::string::npos;
            while (end < source.size()) {
                size_t next = end;
                while (next < source.size() && source[next] == ' ')
                    ++next;
                size_t wordEnd = next;
                while (wordEnd < source.size() && source[wordEnd] != ' ')
                    ++wordEnd;
                TextLine trial;
                StripPrefixes(source.substr(start, wordEnd - start), prefixes, trial);
                if (MeasureExpanded(font, trial.text, expandTabs) > maxWidth &&
                    lastBreak != std::string::npos)
                    break;
                lastBreak = wordEnd;
                end = wordEnd;
                if (MeasureExpanded(font, trial.text, expandTabs) > maxWidth)
                    break; // one word wider than the rectangle stays whole
            }
            TextLine piece;
            StripPrefixes(source.substr(start, end - start), prefixes, piece);
            lines.push_back(piece);
            start = end;
            // Spaces at a break belong to neither line, so the next one starts at a word and
            // trailing spaces add no empty line.
            while (start < source.size() && source[start] == ' ')
                ++start;
        }
    }

    int lineHeight = font->height;
    int totalHeight = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (TextLine& line : lines) {
        line.width = MeasureExpanded(font, line.text, expandTabs);
        widest = std::max(widest, line.width);
    }
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + totalHeight;
        return totalHeight;
    }
    // The height is still answered when there is nothing to draw on.
    if (!GetTarget(dc, target))
        return totalHeight;
    cairo_region_t* clip = EffectiveClip(dc, target);
    POINT a = ToDevice(dc, rect->left, rect->top);
    POINT b = ToDevice(dc, rect->right, rect->bottom);
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle_int_t r{std::min(a.x, b.x) + target.offsetX, std::min(a.y, b.y) + target.offsetY,
                                std::abs(b.x - a.x), std::abs(b.y - a.y)};
        cairo_region_intersect_rectangle(clip, &r);
    }
    uint32_t back = ResolveColour(dc, dc->state.backColour, target.monochrome);
    int y = top;
    for (const TextLine& line : lines) {
        int x = rect->left;
        // A line wider than the rectangle overhangs both sides equally: 140 in 100 starts 20 to
        // the left.
        if (format & DT_CENTER)
            x = rect->left + (maxWidth - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.width;
        POINT p = ToDevice(dc, x, y);
        p.x += target.offsetX;
        p.y += target.offsetY;
        // Only the line's own cell is filled; the rest of the rectangle keeps what it had.
        if (dc->state.backMode == OPAQUE) {
            cairo_region_t* cell = RectRegion(p.x, p.y, p.x + line.width, p.y + lineHeight);
            cairo_region_intersect(cell, clip);
            PaintSource source;
            source.colour = back;
            PaintArea(dc, target, cell, source, R2_COPYPEN);
            cairo_region_destroy(cell);
        }
        // Each tab is drawn as a space whose advance reaches the next stop. Characters are
        // replaced one for one, so the underline index still fits.
        if (expandTabs && line.text.find('\t') != std::string::npos) {
            std::vector<int> advances;
            int pen = 0;
            int tab = std::max(font->aveCharWidth * 8, 1);
            for (char c : line.text) {
                int next = c == '\t' ? (pen / tab + 1) * tab : pen + font->Advance(static_cast<uint8_t>(c));
                advances.push_back(next - pen);
                pen = next;
            }
            std::string shown = line.text;
            std::replace(shown.begin(), shown.end(), '\t', ' ');
            DrawLine(dc, target, clip, font, p.x, p.y, shown.data(), static_cast<int>(shown.size()),
                     advances.data(), line.underline);
        } else {
            DrawLine(dc, target, clip, font, p.x, p.y, line.text.data(), static_cast<int>(line.text.size()),
                     nullptr, line.underline);
        }
        MarkTargetChanged(target, p.x - font->em, p.y, p.x + line.width + font->em, p.y + lineHeight);
        y += lineHeight;
    }
    cairo_region_destroy(clip);
    // For a centred or bottom line the answer runs from the rectangle's top to the text's bottom:
    // 12 down plus 16 high gives 28.
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + totalHeight
                                                                           : totalHeight;
}

namespace {

// Reports normal, bold, italic and bold italic in that order, or just the first without allStyles.
// Answers the last callback's result, or 1 if no instance could be made and it was never called.
int EnumerateFace(const std::string& face, bool allStyles, FONTENUMPROC callback, intptr_t data) {
    struct Style {
        int weight;
        BYTE italic;
    };
    const Style styles[] = {{FW_NORMAL, 0}, {FW_BOLD, 0}, {FW_NORMAL, 1}, {FW_BOLD, 1}};
    int result = 1;
    for (int i = 0; i < (allStyles ? 4 : 1); ++i) {
        LOGFONT lf{};
        // lf was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name terminated.
        std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        lf.lfWeight = styles[i].weight;
        lf.lfItalic = styles[i].italic;
        lf.lfHeight = -16;
        std::shared_ptr<FontInstance> instance = MakeFontInstance(lf);
        if (!instance)
            continue;
        // The requested height gives way to the cell height the instance really has, so the
        // callback sees it agree with the metrics.
        lf.lfHeight = instance->height;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfPitchAndFamily = static_cast<BYTE>((instance->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) |
                                                (instance->fixedPitch ? FF_MODERN : FF_SWISS));
        lf.lfQuality = DRAFT_QUALITY;
        TEXTMETRIC tm;
        FillMetrics(instance.get(), &tm);
        result = callback(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (result == 0)
            break;
    }
    return result;
}

} // namespace

// An unknown face answers 1 without a callback, the same as a callback that went on; a null
// callback answers 0.
int EnumFonts(HDC, const char* face, FONTENUMPROC callback, intptr_t data) {
    if (!callback)
        return 0;
    if (face && *face) {
        if (!IsKnownFace(face))
            return 1;
        return EnumerateFace(face, true, callback, data);
    }
    int result = 1;
    for (const std::string& name : EnumerableFaces()) {
        // A 0 from the callback has to end this loop too, or the next face would still be
        // reported.
        result = EnumerateFace(name, false, callback, data);
        if (result == 0)
            break;
    }
    return result;
}

int EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC callback, intptr_t data) {
    return EnumFonts(dc, family, callback, data);
}

// A path that is too long is cut to size - 1 characters and still answers true; the terminator is
// set by hand because strncpy adds none when it fills its limit.
bool GetFontFile(HFONT font, char* path, int size) {
    FontInstance* instance = InstanceOf(font);
    if (!instance || !path || size <= 0)
        return false;
    std::strncpy(path, instance->file.c_str(), size - 1);
    path[size - 1] = 0;
    return true;
}

} // namespace platform
