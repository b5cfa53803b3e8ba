// Pens, brushes, fonts, bitmaps and palettes: the objects selected into a
// device context. Each is created by the caller and deleted with
// DeleteObject; stock objects are shared and never deleted.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

HGDIOBJ GetStockObject(int which);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectType(HGDIOBJ object);
// Fills LOGPEN, LOGBRUSH, LOGFONT or BITMAP by the object's kind; answers
// the bytes written (0 when the buffer is too small or the handle unknown).
int GetObject(HGDIOBJ object, int size, void* buffer);

// Pens: width 0 draws one pixel wide; styles other than solid draw with
// width 1.
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);

// Brushes. A pattern brush repeats the top left 8 x 8 pixels of its bitmap
// (copied at creation); a monochrome one paints its black pixels in the
// context's text colour and its white pixels in the background colour.
// Hatches and patterns are aligned to the context's origin.
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// Fonts: a logical font, matched to a face of the system when text is drawn
// or measured with it (text.h).
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face);

// Bitmaps. bitsPerPixel 1 makes a monochrome bitmap; anything else a true
// colour one. Bits are rows of the given depth padded to 16 bits (the
// device-dependent bitmap form); 1 means white.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies the bitmap's pixels as rows of 32-bit 0x00RRGGBB values (or, for a
// monochrome bitmap, 1-bit rows padded to 16 bits); answers the bytes copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);

// Device-independent bitmaps (1, 4, 8, 24 or 32 bits per pixel, BI_RGB).
// With DIB_PAL_COLORS the colour table holds 16-bit indexes into the
// context's selected palette.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
// Reads lines of the bitmap as a DIB of info's depth (1, 4, 8, 24 or 32
// bits): 1 bit is black and white; for 4 and 8 bits the colour table is the
// context's palette (the default one without) and each pixel its nearest
// entry; bits null fills only the header's size fields.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// Palettes. The screen is true colour: a palette only names colours, and a
// colour of the form PALETTEINDEX(n) drawn on a context is entry n of the
// palette selected in it.
HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// The index of the entry nearest to the colour (squared distance of red,
// green and blue; the first of equals).
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
COLORREF GetNearestColor(HDC dc, COLORREF colour);

} // namespace platform
