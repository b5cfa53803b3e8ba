/*
 * Carries out GDI drawing calls on a pixel surface by turning lines, shapes and blits into cairo
 * regions and rows of 0x00RRGGBB pixels. A drawing call resolves its device context to a target,
 * maps logical coordinates to surface pixels, then either hands a region and a paint source to
 * PaintArea or moves pixels itself through Blit. Code that writes pixels directly must stay within
 * the effective clip and report the touched box with MarkTargetChanged. For printer contexts,
 * several calls branch off early to the Vector functions, before any pixel target is needed. Pen,
 * brush, colours, raster mode and current position come from the state held in the context.
 */
#include "platform/draw/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/draw/gdi_internal.h"

namespace platform {

namespace {

// Dash patterns of cosmetic pens: on, off, on, off ... in pixels.
const std::vector<int>& DashPattern(int style) {
    // An empty pattern stands for an unbroken line: AddLine sums the entries and treats a total of
    // 0 as solid. Entries at even indexes are drawn and those at odd indexes are gaps, so a
    // pattern needs an even number of entries to repeat properly.
    static const std::vector<int> solid;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH:
        return dash;
    case PS_DOT:
        return dot;
    case PS_DASHDOT:
        return dashDot;
    case PS_DASHDOTDOT:
        return dashDotDot;
    default:
        return solid;
    }
}

// The pixels of a pen stroke, split into drawn pixels and (for styled pens)
// gap pixels, in surface coordinates.
struct Stroke {
    // The rectangles may overlap, as wide pens add one square per step. PaintRects merges them
    // into one region, so that a pixel covered twice is still painted once.
    std::vector<cairo_rectangle_int_t> on;
    std::vector<cairo_rectangle_int_t> off;
    // Steps taken along the pattern so far. It is kept between AddLine calls on the same stroke,
    // so dashes run on around a corner instead of starting afresh.
    int dashPosition = 0;
};

int PenWidth(HDC dc, const PenObject* pen) {
    // The pen must not be null, so callers ask HasPen first. A solid pen whose scaled width comes
    // to 0 still draws one pixel wide.
    if (pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME)
        return 1; // styled pens are cosmetic
    return std::max(ScaleWidth(dc, pen->width), 1);
}

// How far from the origin strokes and source rectangles reach: no surface
// reaches further, and a damaged picture can ask for billions of pixels.
constexpr int64_t SurfaceReach = 1 << 15;

// Cuts the line from a to b to the square the strokes reach, keeping its
// direction; the steps cut off before the kept part go to skipped. False
// when no part of it is inside. Lines inside keep their exact ends.
bool CutToReach(POINT& a, POINT& b, int64_t& skipped) {
    // Clips by parameter: points on the line are a + t * (b - a), and each of the four edges
    // narrows the range t0 to t1. From (-65536, 0) to (0, 0) the left edge gives t0 = 0.5, so the
    // line starts at (-32768, 0) and skipped is 32768.
    skipped = 0;
    auto inside = [](const POINT& p) {
        // The limits themselves count as inside, which lets a line that was cut exactly to an edge
        // pass this test again.
        return p.x >= -SurfaceReach && p.x <= SurfaceReach && p.y >= -SurfaceReach && p.y <= SurfaceReach;
    };
    if (inside(a) && inside(b))
        return true;
    // The differences are taken in double because two int coordinates far apart can overflow an
    // int when subtracted.
    double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double reach = static_cast<double>(SurfaceReach);
    // The entries stand for the left, right, top and bottom edges in that order. A negative p
    // means the line enters across that edge and raises t0; a positive one means it leaves and
    // lowers t1.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + reach, reach - x0, y0 + reach, reach - y0};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge, so dividing would fail. It is either wholly beyond
        // the edge or not limited by it at all.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // The line leaves one edge's side before it enters another's, so it passes the square by
    // without touching it.
    if (t0 > t1)
        return false;
    double steps = std::max(std::abs(dx), std::abs(dy));
    // AddLine advances one pixel along the longer axis per step, so the cut part is counted along
    // that axis too. This keeps the dashes where they would have been on the uncut line.
    skipped = static_cast<int64_t>(t0 * steps);
    POINT from{static_cast<int32_t>(std::lround(x0 + t0 * dx)),
               static_cast<int32_t>(std::lround(y0 + t0 * dy))};
    POINT to{static_cast<int32_t>(std::lround(x0 + t1 * dx)),
             static_cast<int32_t>(std::lround(y0 + t1 * dy))};
    a = from;
    b = to;
    return true;
}

// Bresenham from a to b, leaving out b.
void AddLine(Stroke& stroke, POINT a, POINT b, int width, int style) {
    // The end point is left out so that the next line of a chain, which starts there, draws it
    // once. A line whose ends coincide therefore adds nothing.
    const std::vector<int>& pattern = DashPattern(style);
    int total = 0;
    for (int n : pattern)
        total += n;
    int64_t skipped = 0;
    if (!CutToReach(a, b, skipped))
        return;
    // Reducing by the pattern length keeps the position small without shifting the dashes. With
    // the 18, 6 pattern and 32768 skipped steps from position 0, the position becomes 8, still
    // inside the first dash.
    if (total)
        stroke.dashPosition = static_cast<int>((stroke.dashPosition + skipped) % total);
    // An even width cannot be centred, so the extra pixel goes right and down: width 4 gives half
    // 1 and covers x - 1 to x + 2.
    int half = (width - 1) / 2;
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // The running error decides which axis moves. It starts at dx - dy, and dy is taken off for a
    // step in x and dx added for a step in y.
    int error = dx - dy;
    int x = a.x, y = a.y;
    int steps = std::max(dx, dy);
    // A solid straight line across or down is one rectangle: the union of
    // the squares the steps below would give.
    if (!total && steps > 0 && (dx == 0 || dy == 0)) {
        // The last drawn position lies one step before b on the moving axis. From (10, 5) to (4,
        // 5) with width 1, lastX is 5, giving a rectangle at x = 5 that is 6 wide: pixels 5 to 10,
        // with 4 left out.
        const int lastX = b.x - (dx == 0 ? 0 : sx), lastY = b.y - (dy == 0 ? 0 : sy);
        const int left = std::min(x, lastX), top = std::min(y, lastY);
        stroke.on.push_back(cairo_rectangle_int_t{left - half, top - half, std::abs(lastX - x) + width,
                                                  std::abs(lastY - y) + width});
        return;
    }
    if (!total)
        stroke.on.reserve(stroke.on.size() + static_cast<size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        bool drawn = true;
        if (total) {
            // The remainder is below the pattern's total, so the walk stops before it runs past
            // the last entry. In the 3, 3 pattern, position 4 leaves 1 in segment 1, which is odd
            // and so a gap.
            int position = stroke.dashPosition % total;
            int segment = 0;
            while (position >= pattern[segment]) {
                position -= pattern[segment];
                ++segment;
            }
            drawn = segment % 2 == 0;
            ++stroke.dashPosition;
        }
        cairo_rectangle_int_t r{x - half, y - half, width, width};
        (drawn ? stroke.on : stroke.off).push_back(r);
        // Doubled once, before either test, so that both judge the same error and a step may move
        // diagonally. From (0, 0) to (3, 1) the error starts at 2 and the drawn points are (0, 0),
        // (1, 0) and (2, 1).
        int e2 = 2 * error;
        if (e2 > -dy) {
            error -= dy;
            x += sx;
        }
        if (e2 < dx) {
            error += dx;
            y += sy;
        }
    }
}

void PaintRects(HDC dc, const Target& target, std::vector<cairo_rectangle_int_t>& rects,
                const PaintSource& source, int rop2) {
    if (rects.empty())
        return;
    // Building the region unites overlapping rectangles. Painting them one by one would apply a
    // mode such as XOR twice where they overlap. The region stays owned here and is freed after
    // painting.
    cairo_region_t* area = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    PaintArea(dc, target, area, source, rop2);
    cairo_region_destroy(area);
}

void PaintStroke(HDC dc, const Target& target, Stroke& stroke) {
    // Needs a pen that HasPen accepted. The gaps of a styled pen are painted only in OPAQUE mode;
    // otherwise what lies beneath them stays visible.
    const PenObject* pen = dc->state.pen;
    PaintRects(dc, target, stroke.on, SolidSource(dc, pen->colour, target), dc->state.rop2);
    if (dc->state.backMode == OPAQUE)
        PaintRects(dc, target, stroke.off, SolidSource(dc, dc->state.backColour, target), dc->state.rop2);
}

POINT SurfacePoint(HDC dc, const Target& target, int x, int y) {
    // Two shifts are made: the context's own mapping to device coordinates, then the target's
    // offset to where the context sits on the surface. Indexing target.pixels is right only after
    // both.
    POINT p = ToDevice(dc, x, y);
    return {p.x + target.offsetX, p.y + target.offsetY};
}

struct SurfaceRect {
    // The right and bottom edges lie just past the last pixel, so the width is right - left and an
    // empty rectangle has equal edges.
    int left, top, right, bottom;
};

SurfaceRect SurfaceRectOf(HDC dc, const Target& target, int left, int top, int right, int bottom) {
    // The corners are sorted after mapping, so a negative extent or a mirrored mapping still gives
    // left <= right and top <= bottom. With a plain mapping, x = 10 and width = -4 give 6 to 10.
    POINT a = SurfacePoint(dc, target, left, top);
    POINT b = SurfacePoint(dc, target, right, bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool HasPen(HDC dc) {
    // A missing pen and a PS_NULL pen both mean that no outline is drawn. The functions that read
    // the pen's style or width rely on this test having passed.
    return dc->state.pen && dc->state.pen->style != PS_NULL;
}

void FillInterior(HDC dc, const Target& target, cairo_region_t* area) {
    // When BrushSource finds nothing to paint with, the interior is left as it is. The area stays
    // the caller's to free.
    PaintSource source;
    if (BrushSource(dc, dc->state.brush, target, source))
        PaintArea(dc, target, area, source, dc->state.rop2);
}

// A closed outline made of lines through the points (styled pens).
void StrokeClosed(HDC dc, const Target& target, const std::vector<POINT>& points) {
    // All sides go into one stroke, so the dash position runs on around the corners and shared
    // pixels are painted once. The points must already be in surface coordinates.
    Stroke stroke;
    int width = PenWidth(dc, dc->state.pen);
    // The modulo joins the last point to the first. Each side leaves out its end, which the
    // following side draws as its start, so no corner is missed.
    for (size_t i = 0; i < points.size(); ++i)
        AddLine(stroke, points[i], points[(i + 1) % points.size()], width, dc->state.pen->style);
    PaintStroke(dc, target, stroke);
}

// Outline and interior of a shape given by a region maker over a surface
// rectangle: the pen covers the shape less the shape inset by the pen width.
template <typename Maker> void DrawShape(HDC dc, SurfaceRect r, Maker make) {
    // Fetched again without a test of the result, so this may be called only after GetTarget has
    // succeeded for the same context, as Rectangle, RoundRect and Ellipse do.
    Target target;
    GetTarget(dc, target);
    if (!HasPen(dc)) {
        // Without an outline the shape is one pixel smaller at the right and bottom: a surface
        // rectangle from 10 to 20 is made from 10 to 19.
        cairo_region_t* area = make(r.left, r.top, r.right - 1, r.bottom - 1);
        FillInterior(dc, target, area);
        cairo_region_destroy(area);
        return;
    }
    int width = PenWidth(dc, dc->state.pen);
    // The pen is split around the edge pixel, half outside and rest inside. With width 3 and a
    // rectangle from 10 to 20, outer spans 9 to 21 and inner 12 to 18, leaving three columns on
    // each side.
    int half = (width - 1) / 2;
    int rest = width - 1 - half;
    // The whole width is laid inwards, so nothing is drawn beyond the rectangle. With width 3 on
    // 10 to 20, outer stays 10 to 20 and inner becomes 13 to 17.
    if (dc->state.pen->style == PS_INSIDEFRAME) {
        half = 0;
        rest = width - 1;
    }
    cairo_region_t* outer = make(r.left - half, r.top - half, r.right + half, r.bottom + half);
    cairo_region_t* inner =
        make(r.left + rest + 1, r.top + rest + 1, r.right - 1 - rest, r.bottom - 1 - rest);
    // The pen's two sides meet or cross, so the inset rectangle would have no size or a negative
    // one. An empty region takes its place, and the outline then covers the whole shape.
    if (r.right - r.left <= 2 * (rest + 1) || r.bottom - r.top <= 2 * (rest + 1)) {
        cairo_region_destroy(inner);
        inner = cairo_region_create();
    }
    // The interior is filled before inner is taken out of outer. The two painted areas do not
    // overlap, so a raster mode that depends on the old pixels acts once on each pixel.
    FillInterior(dc, target, inner);
    cairo_region_subtract(outer, inner);
    PaintArea(dc, target, outer, SolidSource(dc, dc->state.pen->colour, target), dc->state.rop2);
    cairo_region_destroy(outer);
    cairo_region_destroy(inner);
}

// A 50% dither brush for focus rectangles.
const BrushObject* FocusBrush() {
    // Built on first use and kept for the life of the program, so callers share it and must not
    // free it.
    static const BrushObject* brush = [] {
        auto* b = new BrushObject;
        b->style = BS_PATTERN;
        b->monochrome = true;
        // Pixels alternate like a chessboard: (0, 0) has an even sum and is black, while (1, 0)
        // and (0, 1) are white.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b->pattern[y * 8 + x] = ((x + y) & 1) ? 0xFFFFFF : 0;
        b->stock = true;
        return b;
    }();
    return brush;
}

// A block of source pixels for the blits: rows of 0x00RRGGBB pixels, either
// held here or, where the source is another surface and the block lies
// wholly inside it, read in place from that surface.
struct SourcePixels {
    // While the block is held here, rows points into this vector. Copying the struct would leave
    // the copy's rows pointing at the first one's memory, so it is filled in place and passed by
    // reference.
    std::vector<uint32_t> pixels; // the held rows, when not read in place
    const uint32_t* rows = nullptr;
    // Held blocks have a stride equal to their width. Blocks read in place take the surface's
    // stride, which can be larger than the block.
    int stride = 0; // pixels from one row to the next
    int width = 0;
    int height = 0;
    bool monochrome = false;
    uint32_t backPixel = 0xFFFFFF; // the source context's background colour
    // Stays false when the source could not be read. Blit then draws nothing for raster codes that
    // need a source.
    bool present = false;

    // Rows of width pixels held here, all black.
    void Hold(int w, int h) {
        // The sizes must not be negative, as they are converted to size_t. Zeroing the whole block
        // lets callers copy just the part that exists and leave the rest black.
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * h, 0);
        rows = pixels.data();
        stride = w;
    }
    const uint32_t* Row(int y) const { return rows + static_cast<size_t>(y) * stride; }
};

// The source block at x, y (the source context's coordinates) of the given
// size. A block read in place must stay unchanged until the blit is done,
// so only a source other than the destination's pixels is read in place.
bool ReadSource(HDC source, int x, int y, int width, int height, SourcePixels& out,
                const uint32_t* destination = nullptr) {
    // Failure leaves present false, which is how the blits learn of it, since they do not look at
    // the return value.
    Target target;
    if (!GetTarget(source, target))
        return false;
    POINT p = ToDevice(source, x, y);
    p.x += target.offsetX;
    p.y += target.offsetY;
    // Signs are dropped here, so x and y must already name the top left corner. A caller with a
    // negative extent moves the corner first.
    int w = std::abs(width), h = std::abs(height);
    out.monochrome = target.monochrome;
    // Resolved as for a colour surface, so that it can be compared with colour source pixels when
    // the destination is monochrome.
    out.backPixel = ResolveColour(source, source->state.backColour, false);
    out.present = true;
    // The sums are made in 64 bits so that a far-off origin cannot wrap round and look as if it
    // were inside. A blit within one surface fails the first test and is copied, since its writes
    // could otherwise change rows still to be read.
    if (target.pixels != destination && p.x >= 0 && p.y >= 0 && int64_t{p.x} + w <= target.width &&
        int64_t{p.y} + h <= target.height) {
        // Read as they stand: the unused top byte of a pixel is cleared
        // where the blit reads it.
        out.width = w;
        out.height = h;
        out.rows = target.pixels + static_cast<size_t>(p.y) * target.stride + p.x;
        out.stride = target.stride;
        return true;
    }
    out.Hold(w, h);
    // Only the part that lies on the surface is copied; the rest stays black.
    int first = std::clamp(-p.x, 0, w);
    // On a surface 100 pixels wide, p.x = 90 with w = 20 gives first 0 and last 10; p.x = -5 gives
    // first 5 and last 20. When the block misses the surface sideways, first is not below last and
    // no row is copied.
    int last = static_cast<int>(std::clamp<int64_t>(int64_t{target.width} - p.x, 0, w));
    for (int row = 0; row < h && first < last; ++row) {
        int sy = p.y + row;
        if (sy < 0 || sy >= target.height)
            continue;
        // Adding first to p.x before the pointer moves keeps the address within the row even when
        // p.x is negative.
        const uint32_t* from = target.pixels + static_cast<size_t>(sy) * target.stride + (p.x + first);
        uint32_t* to = out.pixels.data() + static_cast<size_t>(row) * w + first;
        for (int col = 0; col < last - first; ++col)
            to[col] = from[col] & 0xFFFFFF;
    }
    return true;
}

// How a blit's source pixels change kind on the way to the destination.
enum class Conversion { None, FromMonochrome, ToMonochrome };

// These hold for a whole blit, so they are resolved once in Blit rather than for each pixel.
struct ConversionPixels {
    uint32_t text = 0;       // the destination's pixel for a black source pixel
    uint32_t back = 0;       // ... and for a white one
    uint32_t sourceBack = 0; // the colour source's pixel that becomes white
};

// One row of source pixels, picked through columns (straight when null)
// from the from'th destination column on, converted and stored in out.
template <Conversion Kind>
void GatherRow(const uint32_t* sourceRow, const int* columns, int from, int width, const ConversionPixels& c,
               uint32_t* out) {
    // The kind is a template argument, so the choice is made at compile time and the loops below
    // carry no test of it.
    auto convert = [&c](uint32_t v) -> uint32_t {
        // Rows read in place may carry anything in the top byte. It must go before the tests, or a
        // black pixel could count as white and a background pixel could fail to match.
        v &= 0xFFFFFF;
        if constexpr (Kind == Conversion::FromMonochrome)
            return v ? c.back : c.text;
        else if constexpr (Kind == Conversion::ToMonochrome)
            return v == c.sourceBack ? 0xFFFFFF : 0;
        else
            return v;
    };
    if (columns == nullptr) {
        // A straight row has source and destination columns in step, so a clipped piece starting
        // at destination column from starts at the same source column.
        const uint32_t* in = sourceRow + from;
        for (int x = 0; x < width; ++x)
            out[x] = convert(in[x]);
    } else {
        const int* picked = columns + from;
        for (int x = 0; x < width; ++x)
            out[x] = convert(sourceRow[picked[x]]);
    }
}

void GatherRow(Conversion kind, const uint32_t* sourceRow, const int* columns, int from, int width,
               const ConversionPixels& c, uint32_t* out) {
    // Picks the loop once per row, turning the run-time kind into the template argument.
    switch (kind) {
    case Conversion::None:
        GatherRow<Conversion::None>(sourceRow, columns, from, width, c, out);
        break;
    case Conversion::FromMonochrome:
        GatherRow<Conversion::FromMonochrome>(sourceRow, columns, from, width, c, out);
        break;
    case Conversion::ToMonochrome:
        GatherRow<Conversion::ToMonochrome>(sourceRow, columns, from, width, c, out);
        break;
    }
}

// Applies a raster code over the destination rectangle (surface
// coordinates), taking source pixels from src (stretched to the rectangle;
// mirrored when flipX / flipY) when given. Each row is worked whole: the
// source column of each destination column is found once for the blit, and
// the common codes (a source copied, the destination inverted) have loops
// of their own.
void Blit(HDC dc, const Target& target, SurfaceRect dest, const SourcePixels* src, bool flipX, bool flipY,
          DWORD rop) {
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return;
    // Bits 16 to 23 of the raster code are a truth table indexed by pattern (4), source (2) and
    // destination (1).
    unsigned table = (rop >> 16) & 0xFF;
    // An operand matters only if flipping its index bit changes some result. SRCCOPY's 0xCC has
    // equal halves, so it needs no pattern, but its source test compares 0x33 with 0x00. PATCOPY's
    // 0xF0 is the reverse: halves F and 0, and 0x30 on both sides of the source test.
    bool usesPattern = ((table >> 4) & 0x0F) != (table & 0x0F);
    bool usesSource = ((table >> 2) & 0x33) != (table & 0x33);
    PaintSource pattern;
    bool havePattern = usesPattern && BrushSource(dc, dc->state.brush, target, pattern);
    if (usesPattern && !havePattern)
        return; // nothing to paint with
    // A code that ignores the source carries on with a null src, as PatBlt relies on. From here
    // src may be followed only where usesSource is true.
    if (usesSource && (!src || !src->present))
        return;
    // Converting between colour and monochrome.
    uint32_t textPixel = ResolveColour(dc, dc->state.textColour, target.monochrome);
    uint32_t backPixel = ResolveColour(dc, dc->state.backColour, target.monochrome);
    cairo_rectangle_int_t rect{dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top};
    // The loops below index the surface with no further bounds test, so this clip must lie within
    // it. The region returned is freed at the end of the function.
    cairo_region_t* clip = EffectiveClip(dc, target);
    cairo_region_intersect_rectangle(clip, &rect);
    int count = cairo_region_num_rectangles(clip);
    int destWidth = dest.right - dest.left;
    int destHeight = dest.bottom - dest.top;
    // The source column of each destination column of the rectangle.
    std::vector<int> sourceColumns;
    bool straight = false; // source columns run one for one
    if (usesSource) {
        // Equal widths without mirroring need no column table, so the rows can be read in order.
        straight = src->width == destWidth && !flipX;
        if (!straight) {
            sourceColumns.resize(static_cast<size_t>(destWidth));
            for (int x = 0; x < destWidth; ++x) {
                // Multiplied in 64 bits because the product of two widths can overflow an int.
                // Four source columns over eight give 0, 0, 1, 1, 2, 2, 3, 3, and mirrored 3, 3,
                // 2, 2, 1, 1, 0, 0. Rounding down keeps sx below the source width.
                int sx = static_cast<int>(static_cast<long long>(x) * src->width / destWidth);
                sourceColumns[static_cast<size_t>(x)] = flipX ? src->width - 1 - sx : sx;
            }
        }
    }
    Conversion conversion = !usesSource                             ? Conversion::None
                            : src->monochrome && !target.monochrome ? Conversion::FromMonochrome
                            : !src->monochrome && target.monochrome ? Conversion::ToMonochrome
                                                                    : Conversion::None;
    ConversionPixels pixels{textPixel & 0xFFFFFF, backPixel & 0xFFFFFF, usesSource ? src->backPixel : 0};
    const int* columns = straight ? nullptr : sourceColumns.data();
    // The source pixels of one destination row, converted to the
    // destination's kind.
    std::vector<uint32_t> line(usesSource ? static_cast<size_t>(destWidth) : 0);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(clip, i, &r);
        // Counts from the unclipped rectangle's left edge, so clipping hides part of the picture
        // without shifting or rescaling it.
        const int from = r.x - dest.left, width = r.width;
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint32_t* row = target.pixels + static_cast<size_t>(y) * target.stride + r.x;
            const uint32_t* s = nullptr;
            if (usesSource) {
                // Rows are scaled like the columns, measured from the unclipped top so that each
                // clip rectangle picks the same source row for the same y.
                int sy = static_cast<int>(static_cast<long long>(y - dest.top) * src->height / destHeight);
                if (flipY)
                    sy = src->height - 1 - sy;
                // The result does not depend on the old pixel, so the line buffer and ApplyRop3
                // can be skipped.
                if (table == 0xCC) {
                    // A copy: the source row goes straight into the
                    // destination's.
                    GatherRow(conversion, src->Row(sy), columns, from, width, pixels, row);
                    continue;
                }
                // Other codes still need the destination's old pixels, so the converted source
                // goes to a separate buffer first.
                GatherRow(conversion, src->Row(sy), columns, from, width, pixels, line.data());
                s = line.data();
            }
            if (table == 0x55) {
                // The mask keeps the unused top byte zero, which a plain inversion would set.
                for (int x = 0; x < width; ++x)
                    row[x] = ~row[x] & 0xFFFFFF;
                continue;
            }
            for (int x = 0; x < width; ++x) {
                uint32_t p = 0;
                // A solid brush has one colour everywhere. For other brushes BrushPixel is asked
                // at surface coordinates, and where it returns false the background colour is
                // used.
                if (havePattern) {
                    if (pattern.kind == PaintSource::Solid)
                        p = pattern.colour;
                    else if (!BrushPixel(pattern, r.x + x, y, p))
                        p = pattern.back;
                }
                // The source is null here only for codes whose result does not depend on it, so
                // the 0 passed in its place has no effect.
                row[x] = ApplyRop3(rop, p, s ? s[x] : 0, row[x]);
            }
        }
    }
    cairo_rectangle_int_t box;
    // Must be read before the region is freed. The box surrounds all clip rectangles, so it may
    // take in pixels that were not written.
    cairo_region_get_extents(clip, &box);
    cairo_region_destroy(clip);
    MarkTargetChanged(target, box.x, box.y, box.x + box.width, box.y + box.height);
}

} // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    if (!IsLiveDc(dc))
        return 0;
    // The old position is handed out before it is replaced. It is kept in logical coordinates and
    // mapped only when a line is drawn, so a later change of mapping affects where that line
    // starts.
    if (previous)
        *previous = dc->state.position;
    dc->state.position = {x, y};
    return 1;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
    if (!IsLiveDc(dc) || !position)
        return 0;
    *position = dc->state.position;
    return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
    // IsPrinterKind is asked only of a live context, hence the order of the two tests. On a
    // printer the position moves on whatever VectorLine returns.
    if (IsLiveDc(dc) && IsPrinterKind(dc)) {
        POINT line[2] = {dc->state.position, {x, y}};
        dc->state.position = {x, y};
        return VectorLine(dc, line, 2);
    }
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    POINT from = dc->state.position;
    // Moved before the pen is tested, so a context without a pen still advances and reports
    // success.
    dc->state.position = {x, y};
    if (!HasPen(dc))
        return 1;
    // Each call has a stroke of its own, so a dash pattern starts again with every LineTo, while
    // Polyline carries it through its points.
    Stroke stroke;
    AddLine(stroke, SurfacePoint(dc, target, from.x, from.y), SurfacePoint(dc, target, x, y),
            PenWidth(dc, dc->state.pen), dc->state.pen->style);
    PaintStroke(dc, target, stroke);
    return 1;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    // The current position is neither used nor changed here, unlike in LineTo.
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return points && count >= 2 ? VectorLine(dc, points, count) : 0;
    Target target;
    if (!points || count < 2 || !GetTarget(dc, target))
        return 0;
    if (!HasPen(dc))
        return 1;
    // One stroke for the whole chain: dashes continue through the joints, and pixels where the
    // lines cross are painted once, which matters for modes such as XOR.
    Stroke stroke;
    int width = PenWidth(dc, dc->state.pen);
    for (int i = 0; i + 1 < count; ++i)
        AddLine(stroke, SurfacePoint(dc, target, points[i].x, points[i].y),
                SurfacePoint(dc, target, points[i + 1].x, points[i + 1].y), width, dc->state.pen->style);
    PaintStroke(dc, target, stroke);
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return VectorShape(dc, VectorRectangle, left, top, right, bottom, nullptr, 0);
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    SurfaceRect r = SurfaceRectOf(dc, target, left, top, right, bottom);
    // A non-empty pattern means a styled pen. DrawShape paints its outline as an unbroken ring, so
    // dashes have to be walked along the sides instead.
    if (HasPen(dc) && DashPattern(dc->state.pen->style).size()) {
        // A styled pen is one pixel wide, so the interior is inset by one. For 0 to 10 the
        // interior spans 1 to 9, and the sides run through pixels 0 and 9.
        cairo_region_t* inner = RectRegion(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        FillInterior(dc, target, inner);
        cairo_region_destroy(inner);
        StrokeClosed(
            dc, target,
            {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}});
        return 1;
    }
    DrawShape(dc, r, RectRegion);
    return 1;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return VectorRoundRect(dc, left, top, right, bottom, cornerWidth, cornerHeight);
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    SurfaceRect r = SurfaceRectOf(dc, target, left, top, right, bottom);
    // The corner sizes are scaled to pixels once and captured by value. DrawShape's outer and
    // inner outlines both use them.
    int cw = ScaleWidth(dc, std::abs(cornerWidth));
    int ch = ScaleWidth(dc, std::abs(cornerHeight));
    DrawShape(dc, r, [cw, ch](int l, int t, int rr, int b) { return RoundRectRegion(l, t, rr, b, cw, ch); });
    return 1;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return VectorShape(dc, VectorEllipse, left, top, right, bottom, nullptr, 0);
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    DrawShape(dc, SurfaceRectOf(dc, target, left, top, right, bottom), EllipseRegion);
    return 1;
}

int SetPolyFillMode(HDC dc, int mode) {
    // An unknown mode changes nothing. The two valid modes are nonzero, so a return of 0 can only
    // mean failure.
    if (!IsLiveDc(dc) || (mode != ALTERNATE && mode != WINDING))
        return 0;
    int previous = dc->state.polyFillMode;
    dc->state.polyFillMode = mode;
    return previous;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return points && count >= 2 ? VectorShape(dc, VectorPolygon, 0, 0, 0, 0, points, count) : 0;
    Target target;
    if (!points || count < 2 || !GetTarget(dc, target))
        return 0;
    // Mapped once and used for both the interior and the outline, so the two agree to the pixel.
    std::vector<POINT> surface(count);
    for (int i = 0; i < count; ++i)
        surface[i] = SurfacePoint(dc, target, points[i].x, points[i].y);
    cairo_region_t* area = PolygonRegion(surface.data(), count, dc->state.polyFillMode);
    // The interior goes first and the outline is laid over its edge. The reverse order would let
    // the fill cover part of the pen.
    FillInterior(dc, target, area);
    cairo_region_destroy(area);
    if (HasPen(dc))
        StrokeClosed(dc, target, surface);
    return 1;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (IsLiveDc(dc) && IsPrinterKind(dc))
        return rect ? VectorFill(dc, *rect, brush, PATCOPY) : 0;
    Target target;
    if (!rect || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    // A brush that gives nothing to paint with still counts as success.
    if (!BrushSource(dc, brush, target, source))
        return 1;
    SurfaceRect r = SurfaceRectOf(dc, target, rect->left, rect->top, rect->right, rect->bottom);
    // Painted with R2_COPYPEN, so the raster mode set in the context has no effect here. The brush
    // is the one passed in, not the one selected.
    PaintArea(dc, target, r.left, r.top, r.right, r.bottom, source, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    Target target;
    if (!rect || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    if (!BrushSource(dc, brush, target, source))
        return 1;
    SurfaceRect r = SurfaceRectOf(dc, target, rect->left, rect->top, rect->right, rect->bottom);
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    cairo_region_t* area = RectRegion(r.left, r.top, r.right, r.bottom);
    // Taken in surface pixels after the mapping, so the frame is one pixel thick at any scale. A
    // rectangle two pixels wide leaves an inner width of 0, nothing is cut out, and it is filled
    // whole.
    cairo_rectangle_int_t inner{r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2};
    if (inner.width > 0 && inner.height > 0)
        cairo_region_subtract_rectangle(area, &inner);
    PaintArea(dc, target, area, source, R2_COPYPEN);
    cairo_region_destroy(area);
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    Target target;
    if (!rect || !GetTarget(dc, target))
        return 0;
    SurfaceRect r = SurfaceRectOf(dc, target, rect->left, rect->top, rect->right, rect->bottom);
    PaintSource source;
    // The inversion is asked for through the kind of source, so the raster mode stays R2_COPYPEN.
    source.kind = PaintSource::Invert;
    cairo_region_t* area = RectRegion(r.left, r.top, r.right, r.bottom);
    PaintArea(dc, target, area, source, R2_COPYPEN);
    cairo_region_destroy(area);
    return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    Target target;
    if (!rect || !GetTarget(dc, target))
        return 0;
    SurfaceRect r = SurfaceRectOf(dc, target, rect->left, rect->top, rect->right, rect->bottom);
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    // Every other pixel of the outline, XORed with the text colour where the
    // dither is black and the background colour where it is white.
    PaintSource source;
    source.kind = PaintSource::Brush;
    source.brush = FocusBrush();
    source.fore = ResolveColour(dc, dc->state.textColour, target.monochrome);
    source.back = ResolveColour(dc, dc->state.backColour, target.monochrome);
    // Anchoring the dither at the surface's origin gives the same pixels the same shade on each
    // call. With R2_XORPEN, drawing the same rectangle again in the same colours therefore removes
    // it.
    source.originX = 0;
    source.originY = 0;
    cairo_region_t* area = RectRegion(r.left, r.top, r.right, r.bottom);
    cairo_rectangle_int_t inner{r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2};
    // Rectangles up to two pixels wide or high have no inside, so the dither covers them
    // completely.
    if (inner.width > 0 && inner.height > 0)
        cairo_region_subtract_rectangle(area, &inner);
    PaintArea(dc, target, area, source, R2_XORPEN);
    cairo_region_destroy(area);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    Target target;
    if (!GetTarget(dc, target))
        return CLR_INVALID;
    POINT p = SurfacePoint(dc, target, x, y);
    PaintSource source = SolidSource(dc, colour, target);
    // A region of one pixel sends the write through PaintArea like the other drawing calls.
    cairo_region_t* area = RectRegion(p.x, p.y, p.x + 1, p.y + 1);
    PaintArea(dc, target, area, source, R2_COPYPEN);
    cairo_region_destroy(area);
    // Gives back the colour as SolidSource fitted it to the surface, which can differ from the one
    // asked for. It is not read back from the surface.
    return FromPixel(source.colour);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Target target;
    if (!GetTarget(dc, target))
        return CLR_INVALID;
    POINT p = SurfacePoint(dc, target, x, y);
    cairo_region_t* clip = EffectiveClip(dc, target);
    // This test also guards the index below: a point outside the clip is answered with CLR_INVALID
    // and its pixel is never read.
    bool inside = cairo_region_contains_point(clip, p.x, p.y);
    cairo_region_destroy(clip);
    if (!inside)
        return CLR_INVALID;
    return FromPixel(target.pixels[static_cast<size_t>(p.y) * target.stride + p.x] & 0xFFFFFF);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (IsLiveDc(dc) && IsPrinterKind(dc)) {
        RECT r{x, y, x + width, y + height};
        return VectorFill(dc, r, dc->state.brush, rop);
    }
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    // No source is given, so Blit paints nothing for a code that needs one, and the call still
    // returns 1. Negative sizes are put in order by SurfaceRectOf.
    Blit(dc, target, SurfaceRectOf(dc, target, x, y, x + width, y + height), nullptr, false, false, rop);
    return 1;
}

// A blit onto a printer page: the source's pixels become an image of the
// page (monochrome sources in the text and background colours, as on any
// colour device).
static BOOL BlitToPrinter(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                          int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    Target from;
    if (!source || !GetTarget(source, from))
        return 0;
    // The whole surface is copied with no padding between rows, since from.width is passed on as
    // the image's width and the surface's stride may be larger.
    std::vector<uint32_t> copy(static_cast<size_t>(from.width) * from.height);
    for (int row = 0; row < from.height; ++row)
        for (int column = 0; column < from.width; ++column)
            copy[static_cast<size_t>(row) * from.width + column] =
                from.pixels[static_cast<size_t>(row) * from.stride + column] & 0xFFFFFF;
    if (from.monochrome) {
        // Taken from the destination context, not the source's, and resolved as for a colour
        // device.
        uint32_t black = ResolveColour(destination, destination->state.textColour, false);
        uint32_t white = ResolveColour(destination, destination->state.backColour, false);
        for (uint32_t& p : copy)
            p = p ? white : black;
    }
    // A negative extent means that the given corner is the far one: sourceX 50 with sourceWidth
    // -20 starts at 30. The signs are still passed on in the extents.
    POINT origin = ToDevice(source, sourceWidth < 0 ? sourceX + sourceWidth : sourceX,
                            sourceHeight < 0 ? sourceY + sourceHeight : sourceY);
    return VectorImage(destination, x, y, width, height, copy, from.width, from.height, origin.x, origin.y,
                       sourceWidth, sourceHeight, rop);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    if (IsLiveDc(destination) && IsPrinterKind(destination))
        return BlitToPrinter(destination, x, y, width, height, source, sourceX, sourceY, width, height, rop);
    Target target;
    if (!GetTarget(destination, target))
        return 0;
    SurfaceRect dest = SurfaceRectOf(destination, target, x, y, x + width, y + height);
    SourcePixels pixels;
    // The block is sized from the destination rectangle in surface pixels, so source and
    // destination match one for one and Blit needs no stretching. Passing target.pixels makes a
    // blit within one surface work from a copy.
    if (source)
        ReadSource(source, sourceX, sourceY, dest.right - dest.left, dest.bottom - dest.top, pixels,
                   target.pixels);
    Blit(destination, target, dest, source ? &pixels : nullptr, false, false, rop);
    return 1;
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (IsLiveDc(destination) && IsPrinterKind(destination))
        return BlitToPrinter(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth,
                             sourceHeight, rop);
    Target target;
    if (!GetTarget(destination, target))
        return 0;
    SurfaceRect dest = SurfaceRectOf(destination, target, x, y, x + width, y + height);
    // The picture is mirrored only when the signs differ; two negative widths cancel out.
    bool flipX = (width < 0) != (sourceWidth < 0);
    bool flipY = (height < 0) != (sourceHeight < 0);
    SourcePixels pixels;
    if (source) {
        // ReadSource drops signs, so the start is moved to the low corner first.
        int sx = sourceWidth < 0 ? sourceX + sourceWidth : sourceX;
        int sy = sourceHeight < 0 ? sourceY + sourceHeight : sourceY;
        ReadSource(source, sx, sy, std::abs(sourceWidth), std::abs(sourceHeight), pixels, target.pixels);
        // Reached for an empty source rectangle and also after a failed read, which leaves the
        // sizes at 0. Going on would pick source rows from a block that has none.
        if (pixels.width == 0 || pixels.height == 0)
            return 1;
    }
    Blit(destination, target, dest, source ? &pixels : nullptr, flipX, flipY, rop);
    return 1;
}

namespace {

// StretchDIBits of a copy one for one onto a colour surface, the source
// rectangle wholly inside the bitmap: each row is decoded straight into the
// surface, where the general road decodes the whole bitmap and blits it.
// False, nothing drawn, for any other call.
bool CopyDibRowsOneForOne(HDC dc, const Target& target, int x, int y, int width, int height, int sourceX,
                          int sourceY, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    // These tests come first because they are cheap and keep the sums below within an int.
    // Mirrored calls drop out too, as their sizes are negative.
    if (rop != SRCCOPY || target.monochrome || target.pixels == nullptr || width <= 0 || height <= 0 ||
        width > SurfaceReach || height > SurfaceReach || std::abs(int64_t{sourceX}) > SurfaceReach ||
        std::abs(int64_t{sourceY}) > SurfaceReach)
        return false;
    DibRows rows;
    if (!OpenDibRows(dc, info, bits, usage, rows))
        return false;
    // The source origin of a bottom-up DIB counts from its bottom row.
    int top = rows.bottomUp ? rows.height - sourceY - height : sourceY;
    // Both branches leave top as a row counted from the top: a bottom-up bitmap of 100 rows with
    // sourceY 10 and height 20 starts at row 70. A rectangle reaching past the bitmap is left to
    // the general road, which fills the missing part with black.
    if (sourceX < 0 || top < 0 || int64_t{sourceX} + width > rows.width ||
        int64_t{top} + height > rows.height)
        return false;
    SurfaceRect dest = SurfaceRectOf(dc, target, x, y, x + width, y + height);
    // The context's mapping may scale. Only when the mapped rectangle keeps its size can rows be
    // stored without stretching.
    if (dest.right - dest.left != width || dest.bottom - dest.top != height)
        return false;
    cairo_rectangle_int_t rect{dest.left, dest.top, width, height};
    cairo_region_t* clip = EffectiveClip(dc, target);
    cairo_region_intersect_rectangle(clip, &rect);
    int count = cairo_region_num_rectangles(clip);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(clip, i, &r);
        // Only the visible piece of each row is decoded. The offsets from dest pick the matching
        // part of the bitmap.
        for (int row = r.y; row < r.y + r.height; ++row)
            rows.Decode(top + (row - dest.top), sourceX + (r.x - dest.left), r.width,
                        target.pixels + static_cast<size_t>(row) * target.stride + r.x);
    }
    cairo_rectangle_int_t box;
    cairo_region_get_extents(clip, &box);
    cairo_region_destroy(clip);
    MarkTargetChanged(target, box.x, box.y, box.x + box.width, box.y + box.height);
    return true;
}

} // namespace

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    Target target;
    // Printer contexts also pass through here, so the target's pixels may not be relied on;
    // CopyDibRowsOneForOne checks them for null itself.
    if (!GetTargetExtent(dc, target))
        return 0;
    if (!IsPrinterKind(dc) && width == sourceWidth && height == sourceHeight &&
        CopyDibRowsOneForOne(dc, target, x, y, width, height, sourceX, sourceY, bits, info, usage, rop))
        return height;
    std::vector<uint32_t> decoded;
    int dibWidth = 0, dibHeight = 0;
    if (!DecodeDib(dc, info, bits, usage, decoded, dibWidth, dibHeight))
        return 0;
    // Read only after DecodeDib has accepted the header. A positive height marks a bitmap stored
    // bottom row first.
    bool bottomUp = info->bmiHeader.biHeight > 0;
    // A source rectangle larger than any bitmap a surface can show (a
    // damaged picture's) draws nothing rather than a buffer of its size.
    if (std::abs(int64_t{sourceWidth}) > SurfaceReach || std::abs(int64_t{sourceHeight}) > SurfaceReach ||
        std::abs(int64_t{sourceX}) > SurfaceReach || std::abs(int64_t{sourceY}) > SurfaceReach)
        return 0;
    int sw = std::abs(sourceWidth), sh = std::abs(sourceHeight);
    // As in StretchBlt, a negative extent moves the start to the low corner, and its sign is used
    // later for mirroring.
    int sx = sourceWidth < 0 ? sourceX + sourceWidth : sourceX;
    int syFromEdge = sourceHeight < 0 ? sourceY + sourceHeight : sourceY;
    // The source origin of a bottom-up DIB counts from its bottom row.
    int top = bottomUp ? dibHeight - syFromEdge - sh : syFromEdge;
    // The printer gets the whole decoded bitmap together with the signed extents, so no part is
    // cut out and no mirroring is worked out here.
    if (IsPrinterKind(dc)) {
        VectorImage(dc, x, y, width, height, decoded, dibWidth, dibHeight, sx, top, sourceWidth, sourceHeight,
                    rop);
        return sh;
    }
    SourcePixels pixels;
    if (sx == 0 && top == 0 && sw == dibWidth && sh == dibHeight) {
        // The whole bitmap: its decoded rows serve as they are.
        pixels.pixels = std::move(decoded);
        // Set after the move, so that rows points at the memory now owned by pixels.
        pixels.rows = pixels.pixels.data();
        pixels.stride = pixels.width = sw;
        pixels.height = sh;
    } else {
        // The part of the source rectangle that lies on the bitmap; the
        // rest stays black.
        pixels.Hold(sw, sh);
        // The same cut as in ReadSource: for a bitmap 50 wide, sx = 40 and sw = 20 give columns 0
        // to 9 from the bitmap and leave 10 to 19 black.
        int first = std::clamp(-sx, 0, sw);
        int last = static_cast<int>(std::clamp<int64_t>(int64_t{dibWidth} - sx, 0, sw));
        for (int row = 0; row < sh && first < last; ++row) {
            int yy = top + row;
            if (yy < 0 || yy >= dibHeight)
                continue;
            const uint32_t* from = decoded.data() + static_cast<size_t>(yy) * dibWidth + (sx + first);
            std::copy(from, from + (last - first),
                      pixels.pixels.data() + static_cast<size_t>(row) * sw + first);
        }
    }
    // An empty source rectangle counts as no source, so Blit stops before it scales into a block
    // without pixels.
    pixels.present = sw > 0 && sh > 0;
    if (target.monochrome) {
        // Colours go to the nearer of black and white.
        for (uint32_t& p : pixels.pixels) {
            // The channel sum runs from 0 to 765, so 384 is just above half: grey 128 gives 384
            // and becomes white, while grey 127 gives 381 and becomes black.
            int sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            p = sum >= 384 ? 0xFFFFFF : 0;
        }
        // With both sides monochrome Blit converts nothing. Left as colour, the pixels would be
        // compared with the background colour instead, undoing the choice just made.
        pixels.monochrome = true;
    }
    SurfaceRect dest = SurfaceRectOf(dc, target, x, y, x + width, y + height);
    bool flipX = (width < 0) != (sourceWidth < 0);
    bool flipY = (height < 0) != (sourceHeight < 0);
    Blit(dc, target, dest, &pixels, flipX, flipY, rop);
    return sh;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!info)
        return 0;
    // A lines count of 0 puts no limit on the height; otherwise the smaller wins, so height 100
    // with 40 lines draws 40.
    int h = static_cast<int>(std::min<DWORD>(height, lines ? lines : height));
    // Equal source and destination sizes with SRCCOPY make the call fit for the direct row copy in
    // StretchDIBits.
    return StretchDIBits(dc, x, y, static_cast<int>(width), h, sourceX, sourceY, static_cast<int>(width), h,
                         bits, info, usage, SRCCOPY);
}

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion,
              RECT* updateRect) {
    Target target;
    if (!GetTarget(dc, target))
        return 0;
    // Without a scroll rectangle the whole surface is the area, before clipping.
    SurfaceRect area =
        scroll ? SurfaceRectOf(dc, target, scroll->left, scroll->top, scroll->right, scroll->bottom)
               : SurfaceRect{0, 0, target.width, target.height};
    // Limits both where pixels are taken from and where they may land. The optional clip rectangle
    // narrows it further.
    cairo_region_t* allowed = EffectiveClip(dc, target);
    if (clip) {
        SurfaceRect c = SurfaceRectOf(dc, target, clip->left, clip->top, clip->right, clip->bottom);
        cairo_rectangle_int_t cr{c.left, c.top, c.right - c.left, c.bottom - c.top};
        cairo_region_intersect_rectangle(allowed, &cr);
    }
    cairo_rectangle_int_t sr{area.left, area.top, area.right - area.left, area.bottom - area.top};
    cairo_region_t* source = cairo_region_copy(allowed);
    cairo_region_intersect_rectangle(source, &sr);
    // Pixels move from where they were visible to where they land visibly.
    cairo_region_t* landed = cairo_region_copy(source);
    cairo_region_translate(landed, dx, dy);
    cairo_region_intersect(landed, allowed);
    // A copy of the whole surface is read from, because the old and new places usually overlap and
    // a pixel could be overwritten before it was moved on.
    std::vector<uint32_t> copy(static_cast<size_t>(target.stride) * target.height);
    std::copy(target.pixels, target.pixels + copy.size(), copy.begin());
    int count = cairo_region_num_rectangles(landed);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(landed, i, &r);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                // Looks back from each landing pixel to where it came from. The bounds test
                // protects the index into the copy.
                int fx = x - dx, fy = y - dy;
                if (fx >= 0 && fy >= 0 && fx < target.width && fy < target.height &&
                    cairo_region_contains_point(source, fx, fy))
                    target.pixels[static_cast<size_t>(y) * target.stride + x] =
                        copy[static_cast<size_t>(fy) * target.stride + fx];
            }
    }
    // What must be painted again: the visible scroll area that received no
    // moved pixels.
    cairo_region_t* moved = cairo_region_copy(source);
    // With rows 0 to 100 and dy = -10, the shifted area is -10 to 90, cut to 0 to 90. Taking that
    // from the source leaves rows 90 to 100 to be painted again.
    cairo_region_translate(moved, dx, dy);
    cairo_region_intersect(moved, source);
    cairo_region_t* uncovered = cairo_region_copy(source);
    cairo_region_subtract(uncovered, moved);
    cairo_rectangle_int_t box;
    cairo_region_get_extents(source, &box);
    MarkTargetChanged(target, box.x, box.y, box.x + box.width, box.y + box.height);
    // Back to logical coordinates.
    POINT origin = ToDevice(dc, 0, 0);
    cairo_region_translate(uncovered, -origin.x - target.offsetX, -origin.y - target.offsetY);
    if (updateRegion) {
        // The caller's handle stays the same and only the region inside it is replaced. It gets a
        // copy of its own, since uncovered is freed below.
        cairo_region_destroy(updateRegion->region);
        updateRegion->region = cairo_region_copy(uncovered);
    }
    if (updateRect) {
        cairo_rectangle_int_t u;
        // One box around all uncovered parts, so it may include pixels that need no repainting.
        // When dx and dy are both 0 nothing is uncovered and the box has no size.
        cairo_region_get_extents(uncovered, &u);
        *updateRect = {u.x, u.y, u.x + u.width, u.y + u.height};
    }
    cairo_region_destroy(uncovered);
    cairo_region_destroy(moved);
    cairo_region_destroy(landed);
    cairo_region_destroy(source);
    cairo_region_destroy(allowed);
    return 1;
}

} // namespace platform
