// Regions: areas of whole pixels, as sets of rectangles (cairo regions).
// Rounded rectangles, ellipses and polygons are scan-converted here; like
// rectangles they cover pixels up to, not including, their right and bottom
// edges.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
// ALTERNATE (even-odd) or WINDING fill.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);

// Combines a and b into destination (which may be a or b); answers the
// region kind, ERROR_REGION on failure. RGN_COPY copies a.
int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
// Combines the region in place with one rectangle (RGN_AND, RGN_OR or
// RGN_DIFF), as CombineRgn with a rectangular region would, without making
// that region; answers the region kind.
int CombineRgnRect(HRGN region, const RECT& rect, int mode);
// A region of the union of rectangles, made in one step.
HRGN CreateRectsRgn(const RECT* rects, int count);
// The region kind without changing anything.
int RegionKind(HRGN region);
// The rectangles of the region, top to bottom, left to right: fills at most
// capacity of them and answers how many there are.
int GetRegionRects(HRGN region, RECT* rects, int capacity);

// Painting regions (logical coordinates of the context).
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region); // with the selected brush
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);

} // namespace platform
