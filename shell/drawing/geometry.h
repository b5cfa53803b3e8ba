// The small value types with which windows, fields, reports and the design
// surface say where things are drawn: Rect, Point, Polygon and Region.
//
// All coordinates are signed 16-bit pixels. A Point is laid out as its
// packed form, one 32-bit word with x in the low and y in the high half; a
// Rect as its two packed words, left and top in the first, right and bottom
// in the second. So passing them by value passes the packed form. A point
// lies in a Rect when left <= x <= right and top <= y <= bottom (all four
// edges belong to it), but a Rect is empty when left >= right or
// top >= bottom.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

struct Point {
    int16_t x; // a default-constructed Point is not initialised
    int16_t y;

    void Set(int16_t newX, int16_t newY) {
        x = newX;
        y = newY;
    }
    void SetPacked(uint32_t packed);
    uint32_t Packed() const;
    bool Equals(Point other) const { return x == other.x && y == other.y; }
    bool Differs(Point other) const { return !Equals(other); }
    void Offset(int16_t dx, int16_t dy) {
        x = static_cast<int16_t>(x + dx);
        y = static_cast<int16_t>(y + dy);
    }
};
static_assert(sizeof(Point) == 4);

// (-32767, -32767): no position.
extern Point NoPoint;

struct Rect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;

    static Rect Make(int left, int top, int right, int bottom);
    void SetEmpty() { left = top = right = bottom = 0; }
    void Set(int16_t l, int16_t t, int16_t r, int16_t b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void TopLeft(Point& out) const { out.Set(left, top); }
    void BottomRight(Point& out) const { out.Set(right, bottom); }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool Equals(Rect other) const;
    bool Differs(Rect other) const { return !Equals(other); }
    bool ContainsPoint(Point point) const;
    // Replaces the rectangle by the common part (0,0,0,0 when they do not
    // meet); true when the result is not empty.
    bool Intersect(Rect other);
    bool Intersects(Rect other) const;
    // The smallest rectangle holding both; empty operands are ignored.
    void Union(Rect other);
    void Offset(int16_t dx, int16_t dy);
    // As Offset when the new left and top stay within -16000..16000, else
    // the rectangle becomes 0,0,0,0 (scrolled out of sight).
    void OffsetClamped(int16_t dx, int16_t dy);
    void Inset(int16_t dx, int16_t dy);
    void Normalize();
    int16_t Width() const { return static_cast<int16_t>(right - left); }
    int16_t Height() const { return static_cast<int16_t>(bottom - top); }

    uint32_t PackedFirst() const;  // left low, top high
    uint32_t PackedSecond() const; // right low, bottom high
    static Rect FromPacked(uint32_t first, uint32_t second);
    platform::RECT ToRECT() const { return {left, top, right, bottom}; }
    static Rect FromRECT(const platform::RECT& r) { return Make(r.left, r.top, r.right, r.bottom); }
};
static_assert(sizeof(Rect) == 8);

// A point count and room for exactly 19 points, numbered 1 to 19.
struct Polygon {
    static constexpr int MaxPoints = 19;
    int16_t count;
    Point points[MaxPoints];

    Polygon() { Clear(); }
    void Clear() { count = 0; }
    // Stores point n (n <= 19; larger n are ignored) and counts it.
    void StorePoint(int16_t n, Point point);
    void SetPoint(int16_t n, int16_t x, int16_t y);
    // Kinds 1 to 3 make the small arrows of lists and menus; any other kind
    // leaves the polygon empty.
    void SetArrow(int16_t kind, int16_t x, int16_t y);
};

// The owner of one region handle.
class Region {
public:
    Region();
    Region(const Region& other) { CopyConstruct(other); }
    Region& operator=(const Region& other) {
        CopyFrom(other);
        return *this;
    }
    ~Region();

    static Region FromRect(Rect rect);
    static Region FromRoundRect(Rect rect, Point cornerSize); // corner width in x, height in y
    static Region FromEllipse(Rect rect);
    void CopyConstruct(const Region& other);
    void CreateEmpty();

    void SetEmpty();
    void SetRect(Rect rect);
    void CopyFrom(const Region& other);
    void GetBounds(Rect& out) const;
    bool IsEmpty() const;
    bool Equals(const Region& other) const;
    bool Differs(const Region& other) const { return !Equals(other); }
    bool ContainsPoint(Point point) const;
    bool IntersectsRect(Rect rect) const;
    bool Overlaps(const Region& other) const;
    void Offset(int16_t dx, int16_t dy);
    void OffsetClamped(int16_t dx, int16_t dy);
    bool Intersect(const Region& other);
    void Union(const Region& other);
    void Subtract(const Region& other);
    void Xor(const Region& other);
    // The polygon's area with the alternate fill rule; a polygon without
    // points, or a failure, leaves the region as it was.
    void SetPolygon(const Polygon& polygon);

    platform::HRGN Handle() const { return m_handle; }

private:
    platform::HRGN m_handle = nullptr;
};

// True when the point lies inside the ellipse bounded by the rectangle.
bool PointInEllipse(Rect rect, Point point);
