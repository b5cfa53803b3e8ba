/*
 * Fills, compares and combines rectangles the caller owns, keeping no state between calls. A null
 * pointer is answered with a return value and never followed. The combining functions finish their
 * reads of the sources before they write the destination, so the destination may be one of the
 * sources. Emptiness is judged in one place, Empty, on which intersection, union and subtraction
 * all depend.
 */
#include "platform/gui/rect_functions.h"

#include <algorithm>

namespace platform {

namespace {
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
} // namespace

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect)
        return 0;
    *rect = RECT{left, top, right, bottom};
    return 1;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* destination, const RECT* source) {
    if (!destination || !source)
        return 0;
    *destination = *source;
    return 1;
}

// A null rectangle counts as empty, so the answer is true where the other functions answer 0.
BOOL IsRectEmpty(const RECT* rect) {
    return !rect || Empty(*rect);
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return 0;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

// Negative amounts shrink. {0,0,10,10} by -6 becomes {6,6,4,4}, whose crossed edges count as
// empty.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return 0;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return 1;
}

BOOL IntersectRect(RECT* destination, const RECT* a, const RECT* b) {
    if (!destination || !a || !b)
        return 0;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (Empty(r)) {
        *destination = RECT{0, 0, 0, 0};
        return 0;
    }
    *destination = r;
    return 1;
}

BOOL UnionRect(RECT* destination, const RECT* a, const RECT* b) {
    if (!destination || !a || !b)
        return 0;
    if (Empty(*a) && Empty(*b)) {
        *destination = RECT{0, 0, 0, 0};
        return 0;
    }
    // An empty operand is left out because its coordinates would stretch the result: {0,0,0,0}
    // with {10,10,20,20} would otherwise give {0,0,20,20}.
    if (Empty(*a)) {
        *destination = *b;
        return 1;
    }
    if (Empty(*b)) {
        *destination = *a;
        return 1;
    }
    *destination = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                        std::max(a->bottom, b->bottom)};
    return 1;
}

BOOL SubtractRect(RECT* destination, const RECT* a, const RECT* b) {
    if (!destination || !a || !b)
        return 0;
    RECT r = *a;
    RECT common;
    if (IntersectRect(&common, a, b)) {
        bool fullWidth = common.left == a->left && common.right == a->right;
        bool fullHeight = common.top == a->top && common.bottom == a->bottom;
        if (fullWidth && fullHeight) {
            *destination = RECT{0, 0, 0, 0};
            return 0;
        }
        // A band across the whole width is cut off only at an edge: {0,0,10,10} less {0,0,10,4}
        // leaves {0,4,10,10}. A band in the middle would leave two pieces, which one rectangle
        // cannot hold, so r stays as a.
        if (fullWidth) {
            if (common.top == a->top)
                r.top = common.bottom;
            else if (common.bottom == a->bottom)
                r.bottom = common.top;
        } else if (fullHeight) {
            if (common.left == a->left)
                r.left = common.right;
            else if (common.right == a->right)
                r.right = common.left;
        }
    }
    *destination = r;
    return !Empty(r);
}

} // namespace platform
