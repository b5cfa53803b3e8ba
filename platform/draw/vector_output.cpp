// Drawing on printer contexts.
//
// A printer page is a Cairo context (a PDF page) scaled so that one unit is
// one device pixel; logical coordinates pass the context's mapping mode as
// on any other context. Lines, shapes and fills become vector paths, text
// becomes glyphs of the selected face (so it can be searched and copied in
// the document), and bitmaps become images.
//
// What the screen draws in whole pixels (hatches and patterns of brushes,
// the dashes of styled pens) is drawn at the size it has on a 96 dpi screen,
// so that a page looks as the screen does: a hatch of eight screen pixels is
// fifty device pixels of a 600 dpi page. Styled pens draw their gaps in the
// background colour when the background mode is opaque, as on the screen.
//
// A page has no pixels to read back, so raster codes that combine with the
// destination are drawn this way:
//   - SRCAND (and MERGEPAINT's kin that keep white): the image's white pixels
//     are left out, so the image acts as a mask over what lies below;
//   - SRCPAINT and SRCINVERT: the image's black pixels are left out;
//   - codes that only invert or keep the destination (DSTINVERT, PATINVERT,
//     the null code): nothing is drawn;
//   - every other code is drawn as a copy of its source or pattern.
// Images are mirrored where the signs of a destination extent and its source
// extent differ, as on the screen.
// Between pages (no page context) drawing answers success and draws nothing.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/base/code_pages.h"
#include "platform/draw/font_engine.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"

namespace platform {

namespace {

constexpr DWORD SrcAnd = 0x008800C6;
constexpr DWORD SrcPaint = 0x00EE0086;
constexpr DWORD SrcInvert = 0x00660046;
constexpr DWORD DstInvert = 0x00550009;
constexpr DWORD PatInvert = 0x005A0049;
constexpr DWORD KeepDestination = 0x00AA0029;

void SetColour(cairo_t* cr, uint32_t pixel) {
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
                         (pixel & 0xFF) / 255.0);
}

// Saves the page state and clips it to the context's clip region.
cairo_t* BeginDrawing(HDC dc) {
    cairo_t* cr = dc->printer.page;
    if (!cr)
        return nullptr;
    cairo_save(cr);
    if (dc->state.clip) {
        int n = cairo_region_num_rectangles(dc->state.clip);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(dc->state.clip, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    return cr;
}

void EndDrawing(cairo_t* cr) {
    cairo_restore(cr);
}

bool HasPen(HDC dc) {
    return dc->state.pen && dc->state.pen->style != PS_NULL;
}

// The size of a screen pixel in device pixels of the page.
double ScreenPixel(HDC dc) {
    return dc->printer.dpi > 0 ? dc->printer.dpi / 96.0 : 1.0;
}

// Dash patterns of styled pens in screen pixels: on, off, on, off ...
std::vector<double> DashPattern(int style) {
    switch (style) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

bool IsStyledPen(const PenObject* pen) {
    return !DashPattern(pen->style).empty();
}

// The width of the pen in device pixels, at least one; styled pens are as
// wide as a pen of one unit.
double PenWidth(HDC dc) {
    const PenObject* pen = dc->state.pen;
    return std::max(ScaleWidth(dc, IsStyledPen(pen) ? 1 : pen->width), 1);
}

// Sets the pen as the stroke.
double UsePen(HDC dc, cairo_t* cr) {
    const PenObject* pen = dc->state.pen;
    double width = PenWidth(dc);
    bool wide = pen->width > 1 && !IsStyledPen(pen);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, wide ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, wide ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    SetColour(cr, ResolveColour(dc, pen->colour, !dc->printer.colour));
    return width;
}

// Strokes the current path with the pen and clears it: a styled pen's gaps
// first in the background colour when the background is opaque, then its
// dashes.
void StrokeWithPen(HDC dc, cairo_t* cr) {
    UsePen(dc, cr);
    std::vector<double> dashes = DashPattern(dc->state.pen->style);
    if (dashes.empty()) {
        cairo_stroke(cr);
        return;
    }
    if (dc->state.backMode == OPAQUE) {
        cairo_save(cr);
        SetColour(cr, ResolveColour(dc, dc->state.backColour, !dc->printer.colour));
        cairo_stroke_preserve(cr);
        cairo_restore(cr);
    }
    for (double& length : dashes)
        length *= ScreenPixel(dc);
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Hatch rows: bit 7 is the leftmost pixel.
const uint8_t HatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
};

// Sets the brush as the source; false for a null brush. Hatches and
// patterns are tiles of 8 x 8 screen pixels from the brush origin; a hatch
// leaves its gaps alone when the background mode is transparent.
bool UseBrush(HDC dc, cairo_t* cr, HBRUSH brush, cairo_surface_t** patternSurface) {
    *patternSurface = nullptr;
    if (!brush || brush->style == BS_NULL)
        return false;
    bool mono = !dc->printer.colour;
    bool hatched = brush->style == BS_HATCHED && brush->hatch >= 0 && brush->hatch < 6;
    if (brush->style != BS_PATTERN && !hatched) {
        SetColour(cr, ResolveColour(dc, brush->colour, mono));
        return true;
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    uint32_t fore = ResolveColour(dc, hatched ? brush->colour : dc->state.textColour, mono);
    uint32_t back = ResolveColour(dc, dc->state.backColour, mono);
    for (int i = 0; i < 64; ++i) {
        int row = i / 8, column = i % 8;
        uint32_t p;
        if (hatched) {
            bool line = HatchRows[brush->hatch][row] & (0x80 >> column);
            if (!line && dc->state.backMode != OPAQUE) {
                data[row * stride + column] = 0;
                continue;
            }
            p = line ? fore : back;
        } else {
            p = brush->pattern[i];
            if (brush->monochrome)
                p = p ? back : fore;
        }
        data[row * stride + column] = 0xFF000000u | (p & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    double pixel = ScreenPixel(dc);
    cairo_matrix_init_scale(&m, 1 / pixel, 1 / pixel);
    cairo_matrix_translate(&m, -dc->state.brushOrg.x, -dc->state.brushOrg.y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    *patternSurface = tile;
    return true;
}

struct DeviceBox {
    double left, top, right, bottom;
};

DeviceBox BoxOf(HDC dc, int left, int top, int right, int bottom) {
    POINT a = ToDevice(dc, left, top);
    POINT b = ToDevice(dc, right, bottom);
    return {static_cast<double>(std::min(a.x, b.x)), static_cast<double>(std::min(a.y, b.y)),
            static_cast<double>(std::max(a.x, b.x)), static_cast<double>(std::max(a.y, b.y))};
}

void FillAndStroke(HDC dc, cairo_t* cr) {
    cairo_surface_t* tile = nullptr;
    if (UseBrush(dc, cr, dc->state.brush, &tile))
        cairo_fill_preserve(cr);
    if (tile)
        cairo_surface_destroy(tile);
    if (HasPen(dc))
        StrokeWithPen(dc, cr);
    cairo_new_path(cr);
}

// A rectangle, a rounded rectangle (corners of the given width and height)
// or an ellipse inside the box, inset by half the pen.
void ShapePath(cairo_t* cr, int shape, const DeviceBox& box, double inset, double cornerWidth,
               double cornerHeight) {
    double l = box.left + inset, t = box.top + inset;
    double w = std::max(box.right - box.left - 2 * inset, 0.0);
    double h = std::max(box.bottom - box.top - 2 * inset, 0.0);
    double rx = std::min(cornerWidth / 2, w / 2), ry = std::min(cornerHeight / 2, h / 2);
    if (shape == VectorRectangle || (shape == VectorRoundRectangle && (rx <= 0 || ry <= 0))) {
        cairo_rectangle(cr, l, t, w, h);
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    if (shape == VectorRoundRectangle) {
        // Each corner a quarter of an ellipse of the corner's size.
        const double corners[4][3] = {{l + w - rx, t + ry, -M_PI / 2},
                                      {l + w - rx, t + h - ry, 0},
                                      {l + rx, t + h - ry, M_PI / 2},
                                      {l + rx, t + ry, M_PI}};
        cairo_new_sub_path(cr);
        for (const auto& corner : corners) {
            cairo_save(cr);
            cairo_translate(cr, corner[0], corner[1]);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, corner[2], corner[2] + M_PI / 2);
            cairo_restore(cr);
        }
        cairo_close_path(cr);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, l + w / 2, t + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// A rectangle, rounded rectangle or ellipse: filled with the brush, then
// outlined inside its rectangle with the pen, as on the screen.
BOOL BoxShape(HDC dc, int shape, int left, int top, int right, int bottom, int cornerWidth,
              int cornerHeight) {
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 1;
    DeviceBox box = BoxOf(dc, left, top, right, bottom);
    double inset = HasPen(dc) ? PenWidth(dc) / 2.0 : 0.0;
    // Without a pen the shape is a pixel smaller to the right and bottom.
    if (!HasPen(dc)) {
        box.right = std::max(box.left, box.right - 1);
        box.bottom = std::max(box.top, box.bottom - 1);
    }
    double cw = ScaleWidth(dc, std::abs(cornerWidth)), ch = ScaleWidth(dc, std::abs(cornerHeight));
    cairo_surface_t* tile = nullptr;
    ShapePath(cr, shape, box, inset, cw, ch);
    if (UseBrush(dc, cr, dc->state.brush, &tile))
        cairo_fill(cr);
    if (tile)
        cairo_surface_destroy(tile);
    cairo_new_path(cr);
    if (HasPen(dc)) {
        ShapePath(cr, shape, box, inset, cw, ch);
        StrokeWithPen(dc, cr);
    }
    EndDrawing(cr);
    return 1;
}

} // namespace

BOOL VectorLine(HDC dc, const POINT* points, int count) {
    if (!HasPen(dc))
        return 1;
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 1;
    double width = UsePen(dc, cr);
    // Odd widths sit on pixel centres, as the pixels of a screen line do.
    double centre = static_cast<int>(width) % 2 ? 0.5 : 0.0;
    for (int i = 0; i < count; ++i) {
        POINT p = ToDevice(dc, points[i].x, points[i].y);
        if (i == 0)
            cairo_move_to(cr, p.x + centre, p.y + centre);
        else
            cairo_line_to(cr, p.x + centre, p.y + centre);
    }
    StrokeWithPen(dc, cr);
    EndDrawing(cr);
    return 1;
}

BOOL VectorShape(HDC dc, int shape, int left, int top, int right, int bottom, const POINT* points,
                 int count) {
    if (shape != VectorPolygon)
        return BoxShape(dc, shape, left, top, right, bottom, 0, 0);
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 1;
    cairo_set_fill_rule(cr, dc->state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING
                                                              : CAIRO_FILL_RULE_EVEN_ODD);
    for (int i = 0; i < count; ++i) {
        POINT p = ToDevice(dc, points[i].x, points[i].y);
        if (i == 0)
            cairo_move_to(cr, p.x + 0.5, p.y + 0.5);
        else
            cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
    }
    cairo_close_path(cr);
    FillAndStroke(dc, cr);
    EndDrawing(cr);
    return 1;
}

BOOL VectorRoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    return BoxShape(dc, VectorRoundRectangle, left, top, right, bottom, cornerWidth, cornerHeight);
}

BOOL VectorFill(HDC dc, const RECT& rect, HBRUSH brush, DWORD rop) {
    if (rop == DstInvert || rop == PatInvert || rop == KeepDestination)
        return 1;
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 1;
    DeviceBox box = BoxOf(dc, rect.left, rect.top, rect.right, rect.bottom);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_surface_t* tile = nullptr;
    bool paint = true;
    if (rop == WHITENESS)
        SetColour(cr, 0xFFFFFF);
    else if (rop == BLACKNESS)
        SetColour(cr, 0);
    else
        paint = UseBrush(dc, cr, brush, &tile);
    if (paint)
        cairo_fill(cr);
    cairo_new_path(cr);
    if (tile)
        cairo_surface_destroy(tile);
    EndDrawing(cr);
    return 1;
}

namespace {

// Whether drawing that inks only inside the box (device pixels) must be
// clipped to the context's clip region: not when the box lies wholly in it.
bool ClipNeeded(HDC dc, const DeviceBox& box) {
    if (!dc->state.clip)
        return false;
    cairo_rectangle_int_t r{static_cast<int>(std::floor(box.left)), static_cast<int>(std::floor(box.top)),
                            static_cast<int>(std::ceil(box.right - std::floor(box.left))),
                            static_cast<int>(std::ceil(box.bottom - std::floor(box.top)))};
    return cairo_region_contains_rectangle(dc->state.clip, &r) != CAIRO_REGION_OVERLAP_IN;
}

bool Holds(const DeviceBox& outer, const DeviceBox& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

BOOL VectorText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* advances) {
    FontInstance* font = InstanceOf(SelectedFont(dc));
    if (!font || (count > 0 && !text))
        return 0;
    UINT align = dc->state.textAlign;
    if (align & TA_UPDATECP) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += advances ? advances[i] : font->Advance(static_cast<uint8_t>(text[i]));
    if (align & TA_UPDATECP)
        dc->state.position.x += width;
    cairo_t* cr = dc->printer.page;
    if (!cr)
        return 1;
    POINT p = ToDevice(dc, x, y);
    double left = p.x;
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    double top = p.y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= font->ascent;
    else if (align & TA_BOTTOM)
        top -= font->height;
    bool mono = !dc->printer.colour;
    // What the text can ink: its cell widened by an em on every side (for
    // overhangs, accents and slanted faces), and the opaque rectangle. Where
    // that lies inside the clip there is nothing to clip, and the page's
    // state is left as the text sets it: each drawing sets what it uses.
    DeviceBox ink{left - font->em, top - font->em, left + width + font->em, top + font->height + font->em};
    DeviceBox box{};
    if (rect)
        box = BoxOf(dc, rect->left, rect->top, rect->right, rect->bottom);
    DeviceBox painted = ink;
    if (rect && (options & ETO_OPAQUE))
        painted = {std::min(ink.left, box.left), std::min(ink.top, box.top), std::max(ink.right, box.right),
                   std::max(ink.bottom, box.bottom)};
    bool clipToRect = rect && (options & ETO_CLIPPED) && !Holds(box, ink);
    bool clipped = clipToRect || ClipNeeded(dc, painted);
    if (clipped)
        BeginDrawing(dc);
    if (rect) {
        if (options & ETO_OPAQUE) {
            SetColour(cr, ResolveColour(dc, dc->state.backColour, mono));
            cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
            cairo_fill(cr);
        }
        if (clipToRect) {
            cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
            cairo_clip(cr);
        }
    }
    if (dc->state.backMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        SetColour(cr, ResolveColour(dc, dc->state.backColour, mono));
        cairo_rectangle(cr, left, top, width, font->height);
        cairo_fill(cr);
    }
    if (font->face && count > 0) {
        // A face of its own: Cairo sets the size of the faces it draws with,
        // and the glyph metrics of the shared face must stay as they are.
        if (!font->vectorFace) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font->file.c_str()));
            FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(font->face->face_index));
            font->vectorFace = cairo_ft_font_face_create_for_pattern(pattern);
            FcPatternDestroy(pattern);
        }
        // The face and its size are set only where they change, so that
        // Cairo keeps its scaled font from one text to the next. Where the
        // glyphs' own advances are the ones the text is laid out with (a
        // fixed-pitch face at the width of its cells), a PDF places a text
        // as one string; other advances take a correction between glyphs.
        cairo_set_font_face(cr, font->vectorFace);
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, font->OutlineEmWidth(), font->em);
        cairo_set_font_matrix(cr, &size);
        // Printable ASCII maps back from its glyphs through the embedded
        // font's character map, so a PDF recovers such text from the glyphs
        // alone; any other byte goes with its text and the cluster mapping,
        // which Cairo emits at a higher cost.
        bool plain = true;
        for (int i = 0; i < count && plain; ++i)
            plain = text[i] >= 0x20 && text[i] < 0x7F;
        thread_local std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        std::string utf8;
        glyphs.clear();
        double pen = left;
        double baseline = top + font->ascent;
        for (int i = 0; i < count; ++i) {
            auto c = static_cast<uint8_t>(text[i]);
            const Glyph& glyph = font->GlyphOf(c);
            glyphs.push_back({glyph.index, pen, baseline});
            if (!plain) {
                std::string one = Windows1252ToUtf8(&c, 1);
                clusters.push_back({static_cast<int>(one.size()), 1});
                utf8 += one;
            }
            pen += advances ? advances[i] : glyph.advance;
        }
        SetColour(cr, ResolveColour(dc, dc->state.textColour, mono));
        if (plain)
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        else
            cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                                   static_cast<int>(glyphs.size()), clusters.data(),
                                   static_cast<int>(clusters.size()),
                                   static_cast<cairo_text_cluster_flags_t>(0));
        if (font->underline || font->strikeOut) {
            cairo_set_line_width(cr, std::max(font->underlineThickness, 1));
            if (font->underline) {
                cairo_move_to(cr, left, baseline + font->underlinePosition + 0.5);
                cairo_rel_line_to(cr, width, 0);
            }
            if (font->strikeOut) {
                cairo_move_to(cr, left, baseline - font->ascent / 3.0);
                cairo_rel_line_to(cr, width, 0);
            }
            cairo_stroke(cr);
        }
    }
    if (clipped)
        EndDrawing(cr);
    return 1;
}

BOOL VectorImage(HDC dc, int x, int y, int width, int height, const std::vector<uint32_t>& pixels,
                 int imageWidth, int imageHeight, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                 DWORD rop) {
    if (rop == DstInvert || rop == PatInvert || rop == KeepDestination)
        return 1;
    int sw = std::abs(sourceWidth), sh = std::abs(sourceHeight);
    if (sw == 0 || sh == 0 || imageWidth <= 0 || imageHeight <= 0)
        return 1;
    if (rop == WHITENESS || rop == BLACKNESS || rop == PATCOPY) {
        RECT r{x, y, x + width, y + height};
        return VectorFill(dc, r, dc->state.brush, rop);
    }
    // A source far larger than any picture is refused rather than made.
    if (static_cast<int64_t>(sw) * sh > (int64_t{1} << 26))
        return 1;
    cairo_t* cr = BeginDrawing(dc);
    if (!cr)
        return 1;
    // The part of the image that is drawn, with the pixels a mask leaves out
    // made transparent.
    bool dropWhite = rop == SrcAnd;
    bool dropBlack = rop == SrcPaint || rop == SrcInvert;
    bool invert = rop == NOTSRCCOPY;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        EndDrawing(cr);
        return 1;
    }
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    int stride = cairo_image_surface_get_stride(image) / 4;
    bool mono = !dc->printer.colour;
    bool flipX = (width < 0) != (sourceWidth < 0);
    bool flipY = (height < 0) != (sourceHeight < 0);
    for (int row = 0; row < sh; ++row)
        for (int column = 0; column < sw; ++column) {
            int sx = sourceX + (flipX ? sw - 1 - column : column);
            int sy = sourceY + (flipY ? sh - 1 - row : row);
            uint32_t p = 0xFFFFFF;
            if (sx >= 0 && sy >= 0 && sx < imageWidth && sy < imageHeight)
                p = pixels[static_cast<size_t>(sy) * imageWidth + sx] & 0xFFFFFF;
            if (invert)
                p = ~p & 0xFFFFFF;
            if (mono) {
                int sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                p = sum >= 384 ? 0xFFFFFF : 0;
            }
            bool drop = (dropWhite && p == 0xFFFFFF) || (dropBlack && p == 0);
            data[row * stride + column] = drop ? 0 : (0xFF000000u | p);
        }
    cairo_surface_mark_dirty(image);
    DeviceBox box = BoxOf(dc, x, y, x + width, y + height);
    double w = box.right - box.left, h = box.bottom - box.top;
    if (w > 0 && h > 0) {
        cairo_translate(cr, box.left, box.top);
        cairo_scale(cr, w / sw, h / sh);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, sw, sh);
        cairo_fill(cr);
    }
    cairo_surface_destroy(image);
    EndDrawing(cr);
    return 1;
}

} // namespace platform
