// The rectangle and point helpers of the window manager's interface.
//
// Rectangles include their left and top edges and exclude their right and
// bottom edges; one whose right is not beyond its left, or whose bottom is
// not below its top, is empty.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* destination, const RECT* source);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
// The common part; empty (and FALSE) when they do not meet.
BOOL IntersectRect(RECT* destination, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty one does not count.
BOOL UnionRect(RECT* destination, const RECT* a, const RECT* b);
// a less b when b covers a whole side of a; otherwise a.
BOOL SubtractRect(RECT* destination, const RECT* a, const RECT* b);

} // namespace platform
