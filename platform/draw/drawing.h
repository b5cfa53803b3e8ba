// Drawing on a device context: lines, shapes, fills, pixels and blits.
//
// The pixel rules are Windows': a rectangle covers its left and top edges
// and stops before its right and bottom ones; LineTo leaves out its last
// pixel; nothing is antialiased. Pens and fills mix with the screen through
// the context's ROP2; blits through any three-operand raster code, applied
// to the bits of pattern, source and destination from the code's truth
// table, so that drawing twice in an XOR mode restores the pixels exactly.
// Between a monochrome and a colour surface, pixels convert through the
// text and background colours as in Windows.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
BOOL Polyline(HDC dc, const POINT* points, int count);

// Shapes are outlined with the selected pen and filled with the selected
// brush.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
int SetPolyFillMode(HDC dc, int mode);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// The dotted focus rectangle, drawn by inverting every other pixel of the
// outline, so drawing it twice removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT startLine, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// Scrolls the pixels of scroll (clipped to clip, both may be null: the
// whole context) by dx, dy; the uncovered part is given in updateRegion
// and/or updateRect when they are not null.
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion,
              RECT* updateRect);

} // namespace platform
