// The pixel engine: painting areas with pens and brushes through a ROP2, and
// the truth-table evaluation of raster codes.
#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "platform/display/display.h"
#include "platform/draw/gdi_internal.h"

namespace platform {

namespace {

// Hatch rows: bit 7 is the leftmost pixel.
const uint8_t HatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal, top left to bottom right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
};

// Ordered dither thresholds (0..63) for solid colours on monochrome surfaces.
const uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

} // namespace

uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t destination) {
    // The mode less one is a truth table over (pen, destination) bit pairs.
    unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
    uint32_t p = pen, d = destination, result = 0;
    if (table & 1)
        result |= ~p & ~d;
    if (table & 2)
        result |= ~p & d;
    if (table & 4)
        result |= p & ~d;
    if (table & 8)
        result |= p & d;
    return result & 0xFFFFFF;
}

uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t destination) {
    // Bits 16 to 23 of the code are the result for each combination of
    // pattern (weight 4), source (2) and destination (1) bits.
    unsigned table = (rop >> 16) & 0xFF;
    switch (table) {
    case 0xCC:
        return source & 0xFFFFFF;
    case 0xF0:
        return pattern & 0xFFFFFF;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFF;
    default:
        break;
    }
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(table & (1u << i)))
            continue;
        uint32_t term = (i & 4) ? pattern : ~pattern;
        term &= (i & 2) ? source : ~source;
        term &= (i & 1) ? destination : ~destination;
        result |= term;
    }
    return result & 0xFFFFFF;
}

PaintSource SolidSource(HDC dc, COLORREF colour, const Target& target) {
    PaintSource source;
    source.kind = PaintSource::Solid;
    source.colour = ResolveColour(dc, colour, target.monochrome);
    return source;
}

bool BrushSource(HDC dc, HBRUSH brush, const Target& target, PaintSource& source) {
    if (!brush || brush->style == BS_NULL)
        return false;
    source = PaintSource();
    source.brush = brush;
    source.originX = target.offsetX + dc->state.brushOrg.x;
    source.originY = target.offsetY + dc->state.brushOrg.y;
    switch (brush->style) {
    case BS_SOLID: {
        uint32_t colour = ResolveColour(dc, brush->colour, false);
        int sum = ((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF);
        if (target.monochrome && sum != 0 && sum != 765) {
            // A grey on a monochrome surface is dithered.
            source.kind = PaintSource::Brush;
            source.fore = colour;
            source.opaque = true;
            return true;
        }
        source.kind = PaintSource::Solid;
        source.colour = ResolveColour(dc, brush->colour, target.monochrome);
        return true;
    }
    case BS_HATCHED:
        source.kind = PaintSource::Brush;
        source.fore = ResolveColour(dc, brush->colour, target.monochrome);
        source.back = ResolveColour(dc, dc->state.backColour, target.monochrome);
        source.opaque = dc->state.backMode == OPAQUE;
        return true;
    case BS_PATTERN:
        source.kind = PaintSource::Brush;
        source.fore = ResolveColour(dc, dc->state.textColour, target.monochrome);
        source.back = ResolveColour(dc, dc->state.backColour, target.monochrome);
        source.opaque = true;
        return true;
    default:
        return false;
    }
}

// The brush's pixel at surface position x, y; false where a hatch leaves the
// pixel alone.
bool BrushPixel(const PaintSource& s, int x, int y, uint32_t& pixel) {
    int bx = (x - s.originX) & 7;
    int by = (y - s.originY) & 7;
    const BrushObject* brush = s.brush;
    switch (brush->style) {
    case BS_SOLID: {
        // Dithered grey on a monochrome surface.
        int sum = ((s.fore >> 16) & 0xFF) + ((s.fore >> 8) & 0xFF) + (s.fore & 0xFF);
        pixel = sum * 64 / 766 > Bayer[by][bx] ? 0xFFFFFF : 0;
        return true;
    }
    case BS_HATCHED:
        if (HatchRows[brush->hatch][by] & (0x80 >> bx)) {
            pixel = s.fore;
            return true;
        }
        pixel = s.back;
        return s.opaque;
    case BS_PATTERN: {
        uint32_t p = brush->pattern[by * 8 + bx];
        pixel = brush->monochrome ? (p ? s.back : s.fore) : p;
        return true;
    }
    default:
        return false;
    }
}

void MarkTargetChanged(const Target& target, int left, int top, int right, int bottom) {
    if (target.screen)
        MarkScreenChanged(left, top, right, bottom);
}

namespace {

void PaintRect(const Target& target, const cairo_rectangle_int_t& r, const PaintSource& source, int rop2) {
    bool copy = rop2 == R2_COPYPEN;
    // Solid copies go through pixman's filler, Cairo's own pixel engine.
    if (copy && source.kind == PaintSource::Solid &&
        pixman_fill(target.pixels, target.stride, 32, r.x, r.y, r.width, r.height, source.colour))
        return;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint32_t* row = target.pixels + static_cast<size_t>(y) * target.stride;
        switch (source.kind) {
        case PaintSource::Solid:
            if (copy) {
                std::fill_n(row + r.x, r.width, source.colour);
            } else {
                for (int x = r.x; x < r.x + r.width; ++x)
                    row[x] = ApplyRop2(rop2, source.colour, row[x]);
            }
            break;
        case PaintSource::Invert:
            for (int x = r.x; x < r.x + r.width; ++x)
                row[x] = ~row[x] & 0xFFFFFF;
            break;
        case PaintSource::Brush:
            for (int x = r.x; x < r.x + r.width; ++x) {
                uint32_t p;
                if (BrushPixel(source, x, y, p))
                    row[x] = copy ? p : ApplyRop2(rop2, p, row[x]);
            }
            break;
        }
    }
}

} // namespace

void PaintArea(HDC dc, const Target& target, cairo_region_t* area, const PaintSource& source, int rop2) {
    if (!target.pixels)
        return;
    const cairo_region_t* cached = CachedClip(dc, target);
    // One rectangle inside a rectangular clip needs no region arithmetic.
    if (cairo_region_num_rectangles(area) == 1 && cairo_region_num_rectangles(cached) == 1) {
        cairo_rectangle_int_t a, c;
        cairo_region_get_rectangle(area, 0, &a);
        cairo_region_get_rectangle(cached, 0, &c);
        int left = std::max(a.x, c.x), top = std::max(a.y, c.y);
        int right = std::min(a.x + a.width, c.x + c.width), bottom = std::min(a.y + a.height, c.y + c.height);
        if (left >= right || top >= bottom)
            return;
        cairo_rectangle_int_t r{left, top, right - left, bottom - top};
        PaintRect(target, r, source, rop2);
        MarkTargetChanged(target, left, top, right, bottom);
        return;
    }
    cairo_region_t* clip = cairo_region_copy(cached);
    cairo_region_intersect(clip, area);
    int count = cairo_region_num_rectangles(clip);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(clip, i, &r);
        PaintRect(target, r, source, rop2);
    }
    if (count > 0) {
        cairo_rectangle_int_t box;
        cairo_region_get_extents(clip, &box);
        MarkTargetChanged(target, box.x, box.y, box.x + box.width, box.y + box.height);
    }
    cairo_region_destroy(clip);
}

// --- Scan conversion ---

cairo_region_t* RectRegion(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    cairo_rectangle_int_t r{left, top, right - left, bottom - top};
    return cairo_region_create_rectangle(&r);
}

namespace {

// No surface of the program reaches past this many pixels from the origin:
// the rows of a shape beyond it are never drawn, and a damaged picture that
// asks for an ellipse millions of rows high must not build them all.
constexpr int64_t RegionReach = 1 << 15;

// The rows first <= y < last of a box of the given height at top that can
// reach a surface.
void ReachableRows(int64_t top, int64_t height, int& first, int& last) {
    first = static_cast<int>(std::clamp<int64_t>(-RegionReach - top, 0, std::max<int64_t>(height, 0)));
    last = static_cast<int>(std::clamp<int64_t>(RegionReach - top, first, std::max<int64_t>(height, 0)));
}

// Row extents of an ellipse filling the box: for row y (0-based from top),
// the pixels x0 <= x < x1 relative to the box's left, for the rows
// first <= y < last only (rows[y - first]). Rows cover pixel centres inside
// the ellipse; every row has at least one pixel so that thin shapes stay
// connected.
void EllipseRows(int64_t width, int64_t height, int first, int last, std::vector<std::pair<int64_t, int64_t>>& rows) {
    rows.assign(std::max(last - first, 0), {0, 0});
    if (width <= 0 || height <= 0)
        return;
    double a = width / 2.0;
    double b = height / 2.0;
    for (int y = first; y < last; ++y) {
        double dy = (y + 0.5 - b) / b;
        double t = 1.0 - dy * dy;
        double half = t > 0 ? a * std::sqrt(t) : 0;
        int64_t x0 = std::llround(a - half);
        int64_t x1 = std::llround(a + half);
        if (x1 <= x0) {
            x0 = static_cast<int64_t>(std::floor(a - 0.5));
            x1 = x0 + 1;
        }
        rows[y - first] = {std::max<int64_t>(x0, 0), std::min(x1, width)};
    }
}

// The region of the rows, row k at top + k; each row's pixels are cut to the
// reach of any surface.
cairo_region_t* RegionFromRows(int64_t left, int64_t top, const std::vector<std::pair<int64_t, int64_t>>& rows) {
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(rows.size());
    for (size_t y = 0; y < rows.size(); ++y) {
        int64_t x0 = std::max(left + rows[y].first, -RegionReach);
        int64_t x1 = std::min(left + rows[y].second, RegionReach);
        if (x1 > x0)
            rects.push_back({static_cast<int>(x0), static_cast<int>(top + static_cast<int64_t>(y)),
                             static_cast<int>(x1 - x0), 1});
    }
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

} // namespace

cairo_region_t* EllipseRegion(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    int64_t height = static_cast<int64_t>(bottom) - top;
    int first = 0, last = 0;
    ReachableRows(top, height, first, last);
    std::vector<std::pair<int64_t, int64_t>> rows;
    EllipseRows(static_cast<int64_t>(right) - left, height, first, last, rows);
    return RegionFromRows(left, static_cast<int64_t>(top) + first, rows);
}

cairo_region_t* RoundRectRegion(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    int64_t width = static_cast<int64_t>(right) - left;
    int64_t height = static_cast<int64_t>(bottom) - top;
    int64_t cornerW = std::clamp<int64_t>(std::abs(static_cast<int64_t>(cornerWidth)), 0, width);
    int64_t cornerH = std::clamp<int64_t>(std::abs(static_cast<int64_t>(cornerHeight)), 0, height);
    if (cornerW < 2 || cornerH < 2)
        return RectRegion(left, top, right, bottom);
    int first = 0, last = 0;
    ReachableRows(top, height, first, last);
    std::vector<std::pair<int64_t, int64_t>> rows(static_cast<size_t>(last - first), {0, width});
    int64_t upper = cornerH / 2;
    int64_t lower = cornerH - upper;
    // The corners' rows, of an ellipse of the corner's size, for the rows
    // of the box that are kept.
    auto inset = [&](int64_t cornerRow) {
        std::vector<std::pair<int64_t, int64_t>> one;
        EllipseRows(cornerW, cornerH, static_cast<int>(cornerRow), static_cast<int>(cornerRow) + 1, one);
        return one[0].first;
    };
    for (int y = first; y < last; ++y) {
        int64_t cornerRow = -1;
        if (y < upper)
            cornerRow = y;
        else if (y >= height - lower)
            cornerRow = upper + (y - (height - lower));
        if (cornerRow >= 0) {
            int64_t in = inset(cornerRow);
            rows[static_cast<size_t>(y - first)] = {in, width - in};
        }
    }
    return RegionFromRows(left, static_cast<int64_t>(top) + first, rows);
}

cairo_region_t* PolygonRegion(const POINT* points, int count, int fillMode) {
    if (!points || count < 3)
        return cairo_region_create();
    int minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minY = std::min<int>(minY, points[i].y);
        maxY = std::max<int>(maxY, points[i].y);
    }
    std::vector<cairo_rectangle_int_t> rects;
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    // Rows beyond the reach of any surface are never drawn.
    minY = static_cast<int>(std::max<int64_t>(minY, -RegionReach));
    maxY = static_cast<int>(std::min<int64_t>(maxY, RegionReach));
    for (int y = minY; y < maxY; ++y) {
        double cy = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            if (a.y == b.y)
                continue;
            bool down = b.y > a.y;
            double y0 = down ? a.y : b.y;
            double y1 = down ? b.y : a.y;
            if (cy < y0 || cy >= y1)
                continue;
            double x = a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
            crossings.push_back({x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].direction;
            bool inside = fillMode == WINDING ? winding != 0 : (i % 2 == 0);
            if (!inside)
                continue;
            // Pixels whose centres lie between the two crossings.
            const double reach = static_cast<double>(RegionReach);
            int x0 = static_cast<int>(std::clamp(std::ceil(crossings[i].x - 0.5), -reach, reach));
            int x1 = static_cast<int>(std::clamp(std::ceil(crossings[i + 1].x - 0.5), -reach, reach));
            if (x1 > x0)
                rects.push_back({x0, y, x1 - x0, 1});
        }
    }
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

} // namespace platform
