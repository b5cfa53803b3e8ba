// Hit-testing, selection handles and invalidation of the objects of a
// window or report class (ClassObjectIterator, declared with the iterator).
//
// A point hits a line when its distance from the line through the two ends
// is within the tolerance; the test compares t^2 * (dx^2 + dy^2) with the
// square of the cross product in 128-bit integers, since the coordinates
// span 16 bits each way and the products of their differences pass 32 bits
// and their squares 64.
#include <algorithm>
#include <cstdint>

#include "fields/class_object_painting.h"
#include "library/manage/style_value.h"
#include "library/store/drawing_specs.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "windows/window_instance.h"

namespace {

// How far the area of an object grows when it is invalidated, and the
// least reach of a line's area each way.
constexpr int16_t InvalidateMargin = 3;
constexpr int16_t LineInvalidateReach = 5;
// A line's hit tolerance for pens narrower than this.
constexpr int16_t ThinPenLimit = 6;
constexpr int16_t ThinPenTolerance = 3;
// Selection handles: their size and how far outside the object they stand.
constexpr int16_t HandleSize = 4;
constexpr int16_t HandleMargin = 2;

using Wide = __int128;

// The window coordinates of the class's pixel 0, 0 in one piece of the
// owner: at the scrolled view, or where the piece puts the owner's Rect.
Point ContentOrigin(const VisualObject& owner, int32_t horizontal, int32_t vertical, Rect piece) {
    if (owner.FirstScrollView() != nullptr)
        return Point{
            static_cast<int16_t>(piece.left - std::max<int16_t>(1, owner.m_horizontalStep) * horizontal),
            static_cast<int16_t>(piece.top - std::max<int16_t>(1, owner.m_verticalStep) * vertical)};
    return Point{static_cast<int16_t>(piece.left - owner.m_rect.left),
                 static_cast<int16_t>(piece.top - owner.m_rect.top)};
}

int16_t PenWidthOf(const ClassObjectIterator& it) {
    StyleValue value;
    it.GetAppearance(StyleLine, value);
    PenSpec pen{};
    value.GetPenSpec(pen);
    return pen.width;
}

} // namespace

bool ClassObjectIterator::HitTestObject(Point point, int16_t& distance) const {
    distance = 0;
    if (!HasObject())
        return false;
    Rect stored{};
    GetRectangle(stored);
    Rect rect = stored;
    rect.Normalize();
    int16_t type = ObjectType();
    if (type == ObjectTypeLine) {
        Rect reach = rect;
        reach.Inset(-LineClipMargin, -LineClipMargin);
        if (!reach.ContainsPoint(point))
            return false;
        const int64_t dx = stored.right - stored.left;
        const int64_t dy = stored.bottom - stored.top;
        const Wide cross = static_cast<Wide>((stored.left - point.x) * dy + (point.y - stored.top) * dx);
        Wide divisor = static_cast<Wide>(dx * dx + dy * dy);
        if (divisor == 0)
            divisor = 1;
        int16_t width = PenWidthOf(*this);
        const int64_t tolerance = width < ThinPenLimit ? ThinPenTolerance : (width + 1) / 2;
        return static_cast<Wide>(tolerance * tolerance) * divisor >= cross * cross;
    }
    if (!rect.ContainsPoint(point))
        return false;
    if (type == ObjectTypeOval) {
        // Inside the ellipse: ((2x - l - r) / w)^2 + ((2y - t - b) / h)^2 <= 1.
        const int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;
        const int64_t ex = 2 * static_cast<int64_t>(point.x) - rect.left - rect.right;
        const int64_t ey = 2 * static_cast<int64_t>(point.y) - rect.top - rect.bottom;
        if (static_cast<Wide>(ex * ex) * (h * h) + static_cast<Wide>(ey * ey) * (w * w) >
            static_cast<Wide>(w * w) * (h * h))
            return false;
    }
    int32_t nearest =
        std::min({point.x - rect.left, rect.right - point.x, point.y - rect.top, rect.bottom - point.y});
    distance = static_cast<int16_t>(nearest);
    return true;
}

void ClassObjectIterator::GetSelectionHandles(Rect out[4]) const {
    for (int n = 0; n < 4; ++n)
        out[n].SetEmpty();
    if (!HasObject() || IsType32() || IsType33())
        return;
    Rect stored{};
    GetRectangle(stored);
    Rect rect = stored;
    rect.Normalize();
    rect.Inset(-HandleMargin, -HandleMargin);
    auto square = [](int16_t left, int16_t top) {
        return Rect::Make(left, top, left + HandleSize, top + HandleSize);
    };
    Rect topLeft = square(rect.left, rect.top);
    Rect topRight = square(static_cast<int16_t>(rect.right - HandleSize), rect.top);
    Rect bottomLeft = square(rect.left, static_cast<int16_t>(rect.bottom - HandleSize));
    Rect bottomRight =
        square(static_cast<int16_t>(rect.right - HandleSize), static_cast<int16_t>(rect.bottom - HandleSize));
    if (!IsType22()) {
        out[0] = topLeft;
        out[1] = topRight;
        out[2] = bottomLeft;
        out[3] = bottomRight;
        return;
    }
    // A line's handles stand at its ends: one that rises from left to right
    // (or falls from right to left) ends at the other two corners.
    bool falling = (stored.right >= stored.left) == (stored.bottom >= stored.top);
    out[0] = falling ? topLeft : topRight;
    out[3] = falling ? bottomRight : bottomLeft;
}

void ClassObjectIterator::InvalidateObjectArea() {
    if (!HasObject() || m_ownerObject == nullptr)
        return;
    auto& owner = *static_cast<VisualObject*>(m_ownerObject);
    bool windowInstance = owner.m_kindCode == ObjectKindWindowInstance;
    Rect rect{};
    int32_t container = GetContainerNumber();
    if (windowInstance && container != 0) {
        // The field that holds the object repaints it: its whole area.
        int16_t index = m_index;
        if (!SeekIndex(container))
            return;
        GetRectangle(rect);
        SeekIndex(index);
    } else {
        GetRectangle(rect);
    }
    rect.Normalize();
    rect.Inset(-InvalidateMargin, -InvalidateMargin);
    if (IsType22()) {
        int16_t reach = std::max(PenWidthOf(*this), LineInvalidateReach);
        if (rect.right - rect.left < reach)
            rect.right = static_cast<int16_t>(rect.left + reach);
        if (rect.bottom - rect.top < reach)
            rect.bottom = static_cast<int16_t>(rect.top + reach);
    }
    if (windowInstance) {
        auto& window = static_cast<WindowInstance&>(owner);
        ApplyFloatingEdges(rect, window.GrowthWidth(), window.GrowthHeight());
    }
    bool section = IsType32();
    ViewCursor cursor;
    int32_t horizontal = 0, vertical = 0;
    Rect piece;
    while (owner.NextVisiblePiece(cursor, horizontal, vertical, piece)) {
        Point origin = ContentOrigin(owner, horizontal, vertical, piece);
        Rect area = rect;
        area.Offset(origin.x, origin.y);
        if (section) {
            area.left = piece.left;
            area.right = piece.right;
        }
        if (area.Intersect(piece))
            owner.m_port.InvalidateRect(area);
    }
}
