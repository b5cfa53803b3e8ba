// Device contexts: where drawing goes, and the state it goes with.
//
// A device context draws onto one surface: the screen's framebuffer, or a
// bitmap selected into a memory context. A screen context is a view of the
// framebuffer: its device origin lies at a given screen point and it draws
// only inside a visible region given in screen coordinates (the window
// manager passes a window's visible part, siblings and children cut out),
// so drawing on a window's context, on the screen context and XOR feedback
// behave as on Windows. A memory context starts with a 1 x 1 monochrome
// bitmap, so it is monochrome until a bitmap is selected into it.
//
// Every context carries the state of the Windows calls of the same names:
// the selected pen, brush, font, bitmap and palette, text and background
// colour, background mode, mix mode (ROP2), mapping mode with window and
// viewport origins and extents, the current position, the brush origin and
// a clip region (device coordinates), all saved and restored by SaveDC and
// RestoreDC.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

// --- Contexts made for the window manager ---

// A context on the framebuffer whose device origin lies at the screen point
// (originX, originY) and which draws only inside visibleRegion (screen
// coordinates; copied; null means the whole screen). owner is whatever the
// window manager wants WindowFromDC to answer (its window handle). Freed
// with DeleteDC.
HDC CreateScreenViewDC(int originX, int originY, HRGN visibleRegion, void* owner);
// Moves an existing screen view (after its window moved or the z-order
// changed); the context's own state is kept.
void SetScreenViewDC(HDC dc, int originX, int originY, HRGN visibleRegion);
// The context of GetDC(NULL): the whole screen, origin at the screen's top
// left, nothing clipped out.
HDC CreateScreenDC();
// The owner tag given at creation (null for memory contexts).
void* WindowFromDC(HDC dc);
// Answers true for contexts that draw onto the framebuffer.
bool IsScreenDC(HDC dc);

// --- Memory contexts ---

HDC CreateCompatibleDC(HDC reference); // reference may be null
BOOL DeleteDC(HDC dc);

// --- Capabilities ---

int GetDeviceCaps(HDC dc, int index);
// The vertical resolution used for font sizes: 96 dots per inch.
constexpr int ScreenDpi = 96;

// --- Saving state ---

int SaveDC(HDC dc);                // the new level, 0 on failure
BOOL RestoreDC(HDC dc, int level); // level > 0: that level; -1: the last one

// --- Selection ---

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object); // for a region: answers the region kind cast to a handle
HGDIOBJ GetCurrentObject(HDC dc, int objectType);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// --- Colours and modes ---

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);

// --- Coordinates ---

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// --- Clipping (regions and rectangles in logical coordinates unless said) ---

int SelectClipRgn(HDC dc, HRGN region); // region in device coordinates; null removes the clip
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* rect);
int GetClipRgn(HDC dc, HRGN region); // 1 with a copy, 0 when no clip is set
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

} // namespace platform
