/*
 * Builds, combines, queries and paints pixel areas, each kept as a cairo region behind a handle.
 * Combining and moving work on the cairo region inside the handle, so the handle itself stays the
 * same, and the result is classified by Kind. Painting runs in a fixed order: GetTarget finds the
 * surface, a paint source is prepared, ToSurface makes a shifted copy of the region, and PaintArea
 * draws that copy within the clip. The caller's region is left unchanged by painting, and each
 * painting function destroys its own copy.
 */
#include "platform/draw/region.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/draw/gdi_internal.h"

namespace platform {

namespace {

int Kind(const cairo_region_t* region) {
    // Emptiness is tested first because an empty region has no rectangles and would otherwise
    // count as complex.
    if (cairo_region_is_empty(region))
        return NULLREGION;
    return cairo_region_num_rectangles(region) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A region given in logical coordinates of a context, in surface coordinates.
cairo_region_t* ToSurface(HDC dc, HRGN region, const Target& target) {
    cairo_region_t* copy = cairo_region_copy(region->region);
    POINT origin = ToDevice(dc, 0, 0);
    cairo_region_translate(copy, origin.x + target.offsetX, origin.y + target.offsetY);
    return copy;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return new RegionObject(RectRegion(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    return new RegionObject(RoundRectRegion(left, top, right, bottom, cornerWidth, cornerHeight));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return new RegionObject(EllipseRegion(left, top, right, bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // One or two points pass this check and give an empty region rather than null, since
    // PolygonRegion needs three points to enclose anything.
    if (!points || count < 1)
        return nullptr;
    return new RegionObject(PolygonRegion(points, count, fillMode));
}

namespace {

// Changes target in place. RGN_COPY has no case here, so CombineRgn must deal with it before
// calling.
cairo_status_t Combine(cairo_region_t* target, const cairo_region_t* other, int mode) {
    switch (mode) {
    case RGN_AND:
        return cairo_region_intersect(target, other);
    case RGN_OR:
        return cairo_region_union(target, other);
    case RGN_XOR:
        return cairo_region_xor(target, other);
    case RGN_DIFF:
        return cairo_region_subtract(target, other);
    default:
        return CAIRO_STATUS_INVALID_STATUS;
    }
}

} // namespace

int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode) {
    // Only RGN_COPY may come without b.
    if (!destination || !a || (mode != RGN_COPY && !b))
        return ERROR_REGION;
    if (mode < RGN_AND || mode > RGN_COPY)
        return ERROR_REGION;
    if (mode == RGN_COPY) {
        // Copying a region onto itself must do nothing, as destroying the destination first would
        // free the source too.
        if (destination != a) {
            cairo_region_destroy(destination->region);
            destination->region = cairo_region_copy(a->region);
        }
        return Kind(destination->region);
    }
    // In place when the destination is the first operand (or, for the
    // symmetric modes, the second); otherwise on a copy of the first.
    bool symmetric = mode != RGN_DIFF;
    // A difference with the destination as b can't run in place: it would compute b less a. It
    // takes the path through a copy below.
    if (destination == a || (destination == b && symmetric)) {
        const cairo_region_t* other = destination == a ? b->region : a->region;
        // With a == b, other is the destination's own region, so these cases are settled without
        // handing cairo the same region twice.
        if (a == b && mode != RGN_AND && mode != RGN_OR) {
            cairo_region_destroy(destination->region);
            destination->region = cairo_region_create(); // a XOR a, a less a
            return NULLREGION;
        }
        // A region intersected or united with itself is unchanged.
        if (a == b)
            return Kind(destination->region);
        if (Combine(destination->region, other, mode) != CAIRO_STATUS_SUCCESS)
            return ERROR_REGION;
        return Kind(destination->region);
    }
    // The result is complete before the destination's old region is destroyed, because the
    // destination may still be b here. A failure also leaves the destination as it was.
    cairo_region_t* result = cairo_region_copy(a->region);
    if (Combine(result, b->region, mode) != CAIRO_STATUS_SUCCESS) {
        cairo_region_destroy(result);
        return ERROR_REGION;
    }
    cairo_region_destroy(destination->region);
    destination->region = result;
    return Kind(result);
}

int CombineRgnRect(HRGN region, const RECT& rect, int mode) {
    if (!region)
        return ERROR_REGION;
    // The rectangle as CreateRectRgn takes it: corners in either order.
    cairo_rectangle_int_t r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                            std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top)};
    cairo_status_t status;
    switch (mode) {
    case RGN_AND:
        status = cairo_region_intersect_rectangle(region->region, &r);
        break;
    case RGN_OR:
        status = cairo_region_union_rectangle(region->region, &r);
        break;
    case RGN_DIFF:
        status = cairo_region_subtract_rectangle(region->region, &r);
        break;
    // RGN_XOR and RGN_COPY end here, with the region untouched.
    default:
        return ERROR_REGION;
    }
    return status == CAIRO_STATUS_SUCCESS ? Kind(region->region) : ERROR_REGION;
}

// Rectangles may overlap and have their corners in either order. Empty ones are dropped, and a
// count of zero or less gives an empty region, not null.
HRGN CreateRectsRgn(const RECT* rects, int count) {
    std::vector<cairo_rectangle_int_t> parts;
    parts.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const RECT& rect = rects[i];
        int left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
        int top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
        if (left < right && top < bottom)
            parts.push_back({left, top, right - left, bottom - top});
    }
    return new RegionObject(cairo_region_create_rectangles(parts.data(), static_cast<int>(parts.size())));
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    if (!region)
        return 0;
    cairo_region_destroy(region->region);
    region->region = RectRegion(left, top, right, bottom);
    return 1;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (!region)
        return ERROR_REGION;
    cairo_region_translate(region->region, dx, dy);
    return Kind(region->region);
}

int GetRgnBox(HRGN region, RECT* rect) {
    if (!region || !rect)
        return ERROR_REGION;
    if (cairo_region_is_empty(region->region)) {
        *rect = {0, 0, 0, 0};
        return NULLREGION;
    }
    cairo_rectangle_int_t box;
    cairo_region_get_extents(region->region, &box);
    *rect = {box.x, box.y, box.x + box.width, box.y + box.height};
    return Kind(region->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    if (!a || !b)
        return 0;
    return cairo_region_equal(a->region, b->region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    return region && cairo_region_contains_point(region->region, x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    if (!region || !rect)
        return 0;
    int left = std::min(rect->left, rect->right), right = std::max(rect->left, rect->right);
    int top = std::min(rect->top, rect->bottom), bottom = std::max(rect->top, rect->bottom);
    // A rectangle without area touches nothing, even when it lies inside the region.
    if (left == right || top == bottom)
        return 0;
    cairo_rectangle_int_t r{left, top, right - left, bottom - top};
    // Partial overlap is enough; the rectangle need not lie wholly inside.
    return cairo_region_contains_rectangle(region->region, &r) != CAIRO_REGION_OVERLAP_OUT;
}

int RegionKind(HRGN region) {
    return region ? Kind(region->region) : ERROR_REGION;
}

int GetRegionRects(HRGN region, RECT* rects, int capacity) {
    if (!region)
        return 0;
    int count = cairo_region_num_rectangles(region->region);
    for (int i = 0; i < count && i < capacity && rects; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region->region, i, &r);
        rects[i] = {r.x, r.y, r.x + r.width, r.y + r.height};
    }
    // The full count is returned even when fewer were stored: five rectangles with a capacity of
    // three fill three and answer 5. A null buffer therefore just asks for the count.
    return count;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    Target target;
    if (!region || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    // A null or hollow brush paints nothing, yet the call succeeds.
    if (!BrushSource(dc, brush, target, source))
        return 1;
    cairo_region_t* area = ToSurface(dc, region, target);
    PaintArea(dc, target, area, source, dc->state.rop2);
    cairo_region_destroy(area);
    return 1;
}

BOOL PaintRgn(HDC dc, HRGN region) {
    Target target;
    if (!region || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    // The context's state is read only after GetTarget has accepted the context.
    if (!BrushSource(dc, dc->state.brush, target, source))
        return 1;
    cairo_region_t* area = ToSurface(dc, region, target);
    PaintArea(dc, target, area, source, dc->state.rop2);
    cairo_region_destroy(area);
    return 1;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    Target target;
    if (!region || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    if (!BrushSource(dc, brush, target, source))
        return 1;
    // A width or height below 1 still gives a frame one pixel thick.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The frame is the region less the region eroded by the frame's size:
    // the pixels with a pixel outside the region within width across or
    // height down.
    cairo_region_t* area = ToSurface(dc, region, target);
    cairo_region_t* inner = cairo_region_copy(area);
    // Keeps in inner only the pixels whose neighbour at (-dx, -dy) is also in the region. Each
    // shift starts from the untouched area, so distances don't add up from step to step.
    auto erode = [&](int dx, int dy) {
        cairo_region_t* moved = cairo_region_copy(area);
        cairo_region_translate(moved, dx, dy);
        cairo_region_intersect(inner, moved);
        cairo_region_destroy(moved);
    };
    // Every distance is tested, not just the largest, or narrow gaps would be missed: with width 3
    // and a gap at x = 5, pixel 4 has neighbours at 1 and 7 and only the step of 1 finds the gap.
    // For a row of pixels 0 to 9 and width 2, inner keeps 2 to 7 and the frame is 0, 1, 8 and 9.
    for (int d = 1; d <= width; ++d) {
        erode(d, 0);
        erode(-d, 0);
    }
    for (int d = 1; d <= height; ++d) {
        erode(0, d);
        erode(0, -d);
    }
    cairo_region_subtract(area, inner);
    cairo_region_destroy(inner);
    PaintArea(dc, target, area, source, dc->state.rop2);
    cairo_region_destroy(area);
    return 1;
}

BOOL InvertRgn(HDC dc, HRGN region) {
    Target target;
    if (!region || !GetTarget(dc, target))
        return 0;
    PaintSource source;
    // An Invert source flips the 24 colour bits of each pixel and ignores the mode passed to
    // PaintArea, so the context's own drawing mode has no effect and a second call restores the
    // pixels.
    source.kind = PaintSource::Invert;
    cairo_region_t* area = ToSurface(dc, region, target);
    PaintArea(dc, target, area, source, R2_COPYPEN);
    cairo_region_destroy(area);
    return 1;
}

} // namespace platform
