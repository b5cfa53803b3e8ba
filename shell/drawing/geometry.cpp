/*
 * Does the arithmetic on points and rectangles and wraps the system's region calls. Points and
 * rectangles hold plain 16-bit fields, so sums are narrowed back when stored. A Region owns one
 * handle: the constructor makes it, the operations combine other regions into it, and the
 * destructor deletes it. The round, elliptic and polygon shapes need a new handle, which is
 * swapped in only when it could be made. Both clamped offsets apply the same scroll limit, one to
 * a rectangle, the other to a region's bounding box.
 */
#include "shell/drawing/geometry.h"

#include <algorithm>

#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"

using namespace platform;

Point NoPoint = {-32767, -32767};

namespace {
// Coordinates beyond this are scrolled out of sight.
constexpr int ScrollLimit = 16000;
} // namespace

void Point::SetPacked(uint32_t packed) {
    // The casts to int16_t bring the signs back: 0xFFFF0005 gives x = 5 and y = -1.
    x = static_cast<int16_t>(packed & 0xFFFF);
    y = static_cast<int16_t>(packed >> 16);
}

uint32_t Point::Packed() const {
    // Both halves pass through uint16_t first, or a negative x would spread its sign bits over y.
    // (-1, 2) packs to 0x0002FFFF.
    return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

Rect Rect::Make(int l, int t, int r, int b) {
    // Only the low 16 bits of a coordinate are kept, so 70000 becomes 4464.
    Rect rect;
    rect.Set(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
             static_cast<int16_t>(b));
    return rect;
}

bool Rect::Equals(Rect o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
}

bool Rect::ContainsPoint(Point p) const {
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

bool Rect::Intersect(Rect o) {
    int16_t l = std::max(left, o.left), t = std::max(top, o.top);
    int16_t r = std::min(right, o.right), b = std::min(bottom, o.bottom);
    // Rectangles that merely touch do not meet: 0..10 and 10..20 give l = r = 10 and the result is
    // emptied.
    if (l >= r || t >= b) {
        SetEmpty();
        return false;
    }
    Set(l, t, r, b);
    return true;
}

bool Rect::Intersects(Rect o) const {
    // Intersect overwrites its rectangle, so the test runs on a copy.
    Rect copy = *this;
    return copy.Intersect(o);
}

void Rect::Union(Rect o) {
    if (o.IsEmpty()) {
        // When both are empty the result is brought to 0,0,0,0, whatever empty form it had before.
        if (IsEmpty())
            SetEmpty();
        return;
    }
    if (IsEmpty()) {
        *this = o;
        return;
    }
    Set(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

void Rect::Offset(int16_t dx, int16_t dy) {
    left = static_cast<int16_t>(left + dx);
    right = static_cast<int16_t>(right + dx);
    top = static_cast<int16_t>(top + dy);
    bottom = static_cast<int16_t>(bottom + dy);
}

void Rect::OffsetClamped(int16_t dx, int16_t dy) {
    // Summed as int, so that a far scroll is compared with the limit before it could wrap in 16
    // bits.
    int newLeft = left + dx, newTop = top + dy;
    if (newLeft < -ScrollLimit || newLeft > ScrollLimit || newTop < -ScrollLimit || newTop > ScrollLimit) {
        SetEmpty();
        return;
    }
    Offset(dx, dy);
}

void Rect::Inset(int16_t dx, int16_t dy) {
    // Each side moves inwards by the given amount: 0..10 inset by 2 becomes 2..8, and a negative
    // amount widens it.
    left = static_cast<int16_t>(left + dx);
    right = static_cast<int16_t>(right - dx);
    top = static_cast<int16_t>(top + dy);
    bottom = static_cast<int16_t>(bottom - dy);
}

void Rect::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

uint32_t Rect::PackedFirst() const {
    return static_cast<uint16_t>(left) | (static_cast<uint32_t>(static_cast<uint16_t>(top)) << 16);
}

uint32_t Rect::PackedSecond() const {
    return static_cast<uint16_t>(right) | (static_cast<uint32_t>(static_cast<uint16_t>(bottom)) << 16);
}

Rect Rect::FromPacked(uint32_t first, uint32_t second) {
    Point a, b;
    a.SetPacked(first);
    b.SetPacked(second);
    Rect r;
    r.Set(a.x, a.y, b.x, b.y);
    return r;
}

void Polygon::StorePoint(int16_t n, Point point) {
    if (n < 1 || n > MaxPoints)
        return;
    points[n - 1] = point;
    // The count is the number of stores, not the highest n, so points 1 to n are stored once each
    // after Clear.
    ++count;
}

void Polygon::SetPoint(int16_t n, int16_t x, int16_t y) {
    Point p;
    p.Set(x, y);
    StorePoint(n, p);
}

void Polygon::SetArrow(int16_t kind, int16_t x, int16_t y) {
    Clear();
    // The arrow corners are offsets from (x, y): kind 1 at (100, 50) gives (103, 55), (113, 55)
    // and (108, 60).
    auto at = [&](int n, int dx, int dy) {
        SetPoint(static_cast<int16_t>(n), static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy));
    };
    switch (kind) {
    case 1: // pointing down
        at(1, 3, 5), at(2, 13, 5), at(3, 8, 10);
        break;
    case 2: // right-angled, corner at the lower right
        at(1, 3, 9), at(2, 11, 9), at(3, 11, 1);
        break;
    case 3: // pointing right
        at(1, 7, 2), at(2, 7, 12), at(3, 12, 7);
        break;
    default:
        break;
    }
}

Region::Region() {
    CreateEmpty();
}

Region::~Region() {
    if (m_handle)
        DeleteObject(m_handle);
}

// A region that already holds a handle lets it go for the new empty one.
void Region::CreateEmpty() {
    HRGN made = CreateRectRgn(0, 0, 0, 0);
    if (m_handle)
        DeleteObject(m_handle);
    m_handle = made;
}

void Region::CopyConstruct(const Region& other) {
    // CombineRgn needs an existing region as its destination, so an empty one is made first.
    CreateEmpty();
    CombineRgn(m_handle, other.m_handle, nullptr, RGN_COPY);
}

Region Region::FromRect(Rect rect) {
    Region r;
    r.SetRect(rect);
    return r;
}

Region Region::FromRoundRect(Rect rect, Point corner) {
    Region r;
    HRGN made = CreateRoundRectRgn(rect.left, rect.top, rect.right, rect.bottom, corner.x, corner.y);
    // If the shape cannot be made, the empty region from the constructor is returned.
    if (made) {
        DeleteObject(r.m_handle);
        r.m_handle = made;
    }
    return r;
}

Region Region::FromEllipse(Rect rect) {
    Region r;
    HRGN made = CreateEllipticRgn(rect.left, rect.top, rect.right, rect.bottom);
    if (made) {
        DeleteObject(r.m_handle);
        r.m_handle = made;
    }
    return r;
}

void Region::SetEmpty() {
    SetRectRgn(m_handle, 0, 0, 0, 0);
}

void Region::SetRect(Rect rect) {
    SetRectRgn(m_handle, rect.left, rect.top, rect.right, rect.bottom);
}

void Region::CopyFrom(const Region& other) {
    if (&other != this)
        CombineRgn(m_handle, other.m_handle, nullptr, RGN_COPY);
}

void Region::GetBounds(Rect& out) const {
    RECT box;
    GetRgnBox(m_handle, &box);
    out = Rect::FromRECT(box);
}

bool Region::IsEmpty() const {
    return RegionKind(m_handle) == NULLREGION;
}

bool Region::Equals(const Region& other) const {
    return EqualRgn(m_handle, other.m_handle);
}

bool Region::ContainsPoint(Point p) const {
    return PtInRegion(m_handle, p.x, p.y);
}

bool Region::IntersectsRect(Rect rect) const {
    RECT r = rect.ToRECT();
    return RectInRegion(m_handle, &r);
}

bool Region::Overlaps(const Region& other) const {
    Region common;
    // The result codes rise from error (0) and empty (1) to simple and complex, so a failed call
    // counts as no overlap. The common part goes into a scratch region and neither operand
    // changes.
    return CombineRgn(common.m_handle, m_handle, other.m_handle, RGN_AND) > NULLREGION;
}

void Region::Offset(int16_t dx, int16_t dy) {
    OffsetRgn(m_handle, dx, dy);
}

void Region::OffsetClamped(int16_t dx, int16_t dy) {
    Rect bounds;
    GetBounds(bounds);
    int newLeft = bounds.left + dx, newTop = bounds.top + dy;
    if (newLeft < -ScrollLimit || newLeft > ScrollLimit || newTop < -ScrollLimit || newTop > ScrollLimit) {
        SetEmpty();
        return;
    }
    Offset(dx, dy);
}

bool Region::Intersect(const Region& other) {
    return CombineRgn(m_handle, m_handle, other.m_handle, RGN_AND) > NULLREGION;
}

void Region::Union(const Region& other) {
    CombineRgn(m_handle, m_handle, other.m_handle, RGN_OR);
}

void Region::Subtract(const Region& other) {
    // The order of the operands matters here: what remains is this region without the other.
    CombineRgn(m_handle, m_handle, other.m_handle, RGN_DIFF);
}

void Region::Xor(const Region& other) {
    CombineRgn(m_handle, m_handle, other.m_handle, RGN_XOR);
}

void Region::SetPolygon(const Polygon& polygon) {
    if (polygon.count < 1)
        return;
    POINT points[Polygon::MaxPoints];
    // Repeated stores can raise the count past 19, so it is capped at the size of both arrays.
    int n = std::min<int>(polygon.count, Polygon::MaxPoints);
    for (int i = 0; i < n; ++i)
        points[i] = {polygon.points[i].x, polygon.points[i].y};
    HRGN made = CreatePolygonRgn(points, n, ALTERNATE);
    if (!made)
        return;
    // The old handle goes only once the new one exists.
    DeleteObject(m_handle);
    m_handle = made;
}

bool PointInEllipse(Rect rect, Point point) {
    HRGN ellipse = CreateEllipticRgn(rect.left, rect.top, rect.right, rect.bottom);
    // An ellipse that cannot be made contains no point.
    if (!ellipse)
        return false;
    bool inside = PtInRegion(ellipse, point.x, point.y);
    DeleteObject(ellipse);
    return inside;
}
