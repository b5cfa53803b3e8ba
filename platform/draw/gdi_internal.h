// The drawing objects and device contexts as the drawing layer holds them,
// and the pixel engine they share. Internal to platform/draw.
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/draw/gdi_types.h"

namespace platform {

struct FontInstance;

struct IconObject {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
    bool stock = false;
};

// Everything SaveDC keeps.
struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColour = 0;
    COLORREF backColour = 0xFFFFFF;
    int backMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT position{0, 0};
    POINT brushOrg{0, 0};
    cairo_region_t* clip = nullptr; // device coordinates; null: none
};

// Printer contexts draw no pixels: their drawing goes as vectors, glyphs
// and images to the Cairo context of the page being printed (null between
// pages, when drawing does nothing).
enum class DcKind { Screen, Memory, Printer };

// What a printer context knows of its device.
struct PrinterPage {
    int width = 0; // printable page in device pixels
    int height = 0;
    int dpi = 0; // dots per inch, both ways
    int widthMm = 0;
    int heightMm = 0;
    bool colour = true;
    bool information = false;          // made by CreateIC: answers questions, never prints
    cairo_t* page = nullptr;           // scaled so that one unit is one device pixel
    void* job = nullptr;               // the print layer's document state
    void (*release)(HDC dc) = nullptr; // called by DeleteDC before the context goes
};

struct DeviceContext {
    DcKind kind = DcKind::Screen;
    void* owner = nullptr;
    // Screen views: desktop position of device (0,0) and the visible region
    // in desktop coordinates (null: all of it). Both turn into framebuffer
    // coordinates at each use, so a moving main window moves them along.
    int originX = 0;
    int originY = 0;
    cairo_region_t* visible = nullptr;
    // Memory contexts: the 1 x 1 monochrome bitmap they start with.
    HBITMAP defaultBitmap = nullptr;
    DcState state;
    std::vector<DcState> saved;
    // Printer contexts only.
    PrinterPage printer;
    // The area drawing may touch, kept between calls: rebuilt when the clip,
    // the visible region, the bitmap or the surface changed.
    uint64_t clipVersion = 1;
    cairo_region_t* clipCache = nullptr;
    uint64_t cacheVersion = 0;
    const uint32_t* cachePixels = nullptr;
    int cacheWidth = -1;
    int cacheHeight = -1;
    int cacheOffsetX = 0;
    int cacheOffsetY = 0;
};

// A surface to draw on, as pixels, with the offset from device to surface
// coordinates.
struct Target {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool monochrome = false;
    bool screen = false;
    int offsetX = 0; // surface = device + offset
    int offsetY = 0;
};

bool IsLiveDc(HDC dc);
bool GetTarget(HDC dc, Target& target);
// The extent of what a context draws on, without pixels: the same as
// GetTarget for pixel contexts, the printable page for a printer context.
bool GetTargetExtent(HDC dc, Target& target);
inline bool IsPrinterKind(HDC dc) {
    return dc->kind == DcKind::Printer;
}

// A printer context for the page (its page pointer starts null); freed
// with DeleteDC. The page state of a live printer context, else null.
HDC CreatePrinterContext(const PrinterPage& page);
PrinterPage* PrinterPageOf(HDC dc);

// Drawing on printer contexts (vector_output.cpp); each answers as its
// pixel counterpart does.
BOOL VectorLine(HDC dc, const POINT* points, int count);
BOOL VectorShape(HDC dc, int shape, int left, int top, int right, int bottom, const POINT* points, int count);
BOOL VectorRoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
BOOL VectorFill(HDC dc, const RECT& rect, HBRUSH brush, DWORD rop);
BOOL VectorText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* advances);
// The source of an image is the part of the pixels from sourceX, sourceY
// (its top left corner) the size of the source extents; it is mirrored where
// the sign of an extent differs from its source extent's.
BOOL VectorImage(HDC dc, int x, int y, int width, int height, const std::vector<uint32_t>& pixels,
                 int imageWidth, int imageHeight, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                 DWORD rop);
constexpr int VectorRectangle = 0;
constexpr int VectorEllipse = 1;
constexpr int VectorPolygon = 2;
constexpr int VectorRoundRectangle = 3;
// The area a context may draw on, in surface coordinates (caller destroys).
cairo_region_t* EffectiveClip(HDC dc, const Target& target);
// The same, owned by the context and valid until its next change.
const cairo_region_t* CachedClip(HDC dc, const Target& target);
// Every change of a context's clip, visible region or bitmap calls this.
inline void ClipChanged(HDC dc) {
    ++dc->clipVersion;
}

// Logical to device coordinates. Origins and extents may be anything a
// caller or a stored picture gave; the result is held within
// +-DeviceCoordinateLimit, so that offsets and sizes worked from it stay
// within an int.
constexpr int DeviceCoordinateLimit = 1 << 28;
POINT ToDevice(HDC dc, int x, int y);
int ScaleWidth(HDC dc, int width); // a logical width in device pixels (at least 1 when width > 0)

// A COLORREF as a surface pixel (palette indexes through the context's
// palette; monochrome surfaces take the nearer of black and white).
uint32_t ResolveColour(HDC dc, COLORREF colour, bool monochrome);
uint32_t ToPixel(COLORREF colour);
COLORREF FromPixel(uint32_t pixel);

// What a painting operation paints with.
struct PaintSource {
    enum Kind { Solid, Brush, Invert } kind = Solid;
    uint32_t colour = 0;
    const BrushObject* brush = nullptr;
    uint32_t fore = 0; // hatch colour, or a monochrome pattern's black pixels
    uint32_t back = 0; // hatch gaps (when opaque), a monochrome pattern's white pixels
    bool opaque = true;
    int originX = 0; // surface position of the brush's (0,0)
    int originY = 0;
};
PaintSource SolidSource(HDC dc, COLORREF colour, const Target& target);
// False for a null brush (nothing to paint).
bool BrushSource(HDC dc, HBRUSH brush, const Target& target, PaintSource& source);

// The brush's pixel at a surface position; false where a transparent hatch
// leaves the pixel alone.
bool BrushPixel(const PaintSource& source, int x, int y, uint32_t& pixel);

// Paints area (surface coordinates; not consumed) clipped to the context's
// clip, mixing with rop2; marks changed screen pixels.
void PaintArea(HDC dc, const Target& target, cairo_region_t* area, const PaintSource& source, int rop2);
// The same for the rectangle from left, top to right, bottom (corners in
// either order), without a region made for it where the clip is one
// rectangle.
void PaintArea(HDC dc, const Target& target, int left, int top, int right, int bottom,
               const PaintSource& source, int rop2);
// The 24-bit result of a two-operand mix.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t destination);
// The 24-bit result of a three-operand raster code.
uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t destination);

void MarkTargetChanged(const Target& target, int left, int top, int right, int bottom);

// Scan conversion (surface or region coordinates alike).
cairo_region_t* EllipseRegion(int left, int top, int right, int bottom);
cairo_region_t* RoundRectRegion(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
cairo_region_t* PolygonRegion(const POINT* points, int count, int fillMode);
cairo_region_t* RectRegion(int left, int top, int right, int bottom);

// The rows of a DIB, read one part of a row at a time into 0x00RRGGBB
// pixels; rows are counted from the top whatever the DIB's order.
struct DibRows {
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    int bitCount = 0;
    int rowBytes = 0;
    const uint8_t* bits = nullptr;
    std::vector<uint32_t> colours; // the colour table as pixels (depths 1 to 8)
    // count pixels of row y from column from on, into out.
    void Decode(int y, int from, int count, uint32_t* out) const;
};
// False for a form that is not read (compressed, or a depth other than 1,
// 4, 8, 24, 32).
bool OpenDibRows(HDC dc, const BITMAPINFO* info, const void* bits, UINT usage, DibRows& rows);

// Decodes a DIB into 0x00RRGGBB pixels, top row first; false for a form
// that is not read (as OpenDibRows).
bool DecodeDib(HDC dc, const BITMAPINFO* info, const void* bits, UINT usage, std::vector<uint32_t>& pixels,
               int& width, int& height);

// Fonts.
FontObject* SelectedFont(HDC dc);
FontInstance* InstanceOf(FontObject* font);

} // namespace platform
