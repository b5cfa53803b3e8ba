/*
 * Makes, describes, fills and deletes the pens, brushes, fonts, bitmaps and palettes that contexts
 * draw with, and converts bitmap pixels to and from packed rows and DIBs. A bitmap is held as a
 * 32-bit Cairo RGB24 surface whatever depth was asked for; a monochrome one differs by a flag and
 * by holding black or white. DIB input passes through OpenDibRows, which checks the header and
 * builds the colour table, then DibRows::Decode, and SetDIBits stores the decoded rows. A COLORREF
 * has red in its low byte and a pixel has it in the third, so colours cross over through ToPixel,
 * FromPixel or ResolveColour. Stock objects are built together on the first GetStockObject call
 * and carry a flag that keeps DeleteObject from freeing them.
 */
#include "platform/draw/gdi_objects.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/draw/gdi_internal.h"

namespace platform {

namespace {

// The twenty colours of the default palette.
const PALETTEENTRY DefaultPaletteEntries[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Sets the flag that DeleteObject and SetPaletteEntries test, and returns the same pointer so that
// creating and flagging fit in one expression. The object must not be null.
template <typename T> T* MakeStock(T* object) {
    object->stock = true;
    return object;
}

// The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name keeps
// its terminator. A positive height is a cell height, a negative one a character height: 13 and
// -11 below ask for different things.
HFONT StockFont(const char* face, int height, int weight, BYTE pitchAndFamily) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitchAndFamily;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return MakeStock(CreateFontIndirect(&lf));
}

// A table indexed by the stock constants themselves. An index that the constructor does not assign
// stays null, and GetStockObject then answers null for it.
struct StockObjects {
    HGDIOBJ objects[18] = {};
    StockObjects() {
        objects[WHITE_BRUSH] = MakeStock(CreateSolidBrush(0xFFFFFF));
        objects[LTGRAY_BRUSH] = MakeStock(CreateSolidBrush(0xC0C0C0));
        objects[GRAY_BRUSH] = MakeStock(CreateSolidBrush(0x808080));
        objects[DKGRAY_BRUSH] = MakeStock(CreateSolidBrush(0x404040));
        objects[BLACK_BRUSH] = MakeStock(CreateSolidBrush(0));
        // Built by hand because CreateBrushIndirect answers BS_NULL with this very object, through
        // GetStockObject.
        auto* nullBrush = new BrushObject;
        nullBrush->style = BS_NULL;
        objects[NULL_BRUSH] = MakeStock(nullBrush);
        objects[WHITE_PEN] = MakeStock(CreatePen(PS_SOLID, 0, 0xFFFFFF));
        objects[BLACK_PEN] = MakeStock(CreatePen(PS_SOLID, 0, 0));
        objects[NULL_PEN] = MakeStock(CreatePen(PS_NULL, 0, 0));
        objects[OEM_FIXED_FONT] = StockFont("Courier", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        objects[ANSI_FIXED_FONT] = StockFont("Courier", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        objects[ANSI_VAR_FONT] = StockFont("MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
        objects[SYSTEM_FONT] = StockFont("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
        objects[DEVICE_DEFAULT_FONT] = StockFont("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
        // ResolveColour and GetDIBits fall back on this palette when a context has none of its
        // own.
        auto* palette = new PaletteObject;
        palette->entries.assign(std::begin(DefaultPaletteEntries), std::end(DefaultPaletteEntries));
        objects[DEFAULT_PALETTE] = MakeStock(palette);
        objects[SYSTEM_FIXED_FONT] = StockFont("System Fixed", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        objects[DEFAULT_GUI_FONT] = StockFont("MS Sans Serif", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    }
};

// The bytes of one row, rounded up to a multiple of alignBytes: 2 for bitmap bits, 4 for DIBs. Ten
// pixels of 1 bit aligned to 2 give (10 + 15) / 16 * 2 = 2 bytes; three pixels of 24 bits aligned
// to 4 give (72 + 31) / 32 * 4 = 12.
int RowBytes(int width, int bitsPerPixel, int alignBytes) {
    int bits = width * bitsPerPixel;
    int align = alignBytes * 8;
    return (bits + align - 1) / align * alignBytes;
}

} // namespace

PenObject::PenObject() : GdiObject(OBJ_PEN), style(PS_SOLID), width(1), colour(0) {}
BrushObject::BrushObject()
    : GdiObject(OBJ_BRUSH), style(BS_SOLID), colour(0), hatch(0), monochrome(false), pattern{} {}
// Starts without a surface, which CreateBitmap attaches; Pixels and Stride may be called only
// after that.
BitmapObject::BitmapObject()
    : GdiObject(OBJ_BITMAP), width(0), height(0), monochrome(false), surface(nullptr), selectedIn(nullptr) {}
RegionObject::RegionObject() : GdiObject(OBJ_REGION), region(cairo_region_create()) {}
// Takes over the region it is given: the destructor destroys it, so the caller must not.
RegionObject::RegionObject(cairo_region_t* owned) : GdiObject(OBJ_REGION), region(owned) {}
RegionObject::~RegionObject() {
    cairo_region_destroy(region);
}
PaletteObject::PaletteObject() : GdiObject(OBJ_PAL) {}
// No font file is looked for at creation; the instance stays null through CreateFontIndirect.
FontObject::FontObject() : GdiObject(OBJ_FONT), logFont{}, instance(nullptr) {}

BitmapObject::~BitmapObject() {
    if (surface)
        cairo_surface_destroy(surface);
}

// Points straight into the surface's memory. Cairo does not notice writes made this way, so code
// that changes pixels has to call cairo_surface_mark_dirty afterwards, as SetBitmapBits and
// SetDIBits do.
uint32_t* BitmapObject::Pixels() const {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
}

// Counted in pixels, while Cairo counts bytes. It can exceed the width, so a row is found at y *
// Stride(), not y * width.
int BitmapObject::Stride() const {
    return cairo_image_surface_get_stride(surface) / 4;
}

// Swaps red and blue and drops the top byte: pure red, 0x0000FF as a COLORREF, becomes 0xFF0000.
uint32_t ToPixel(COLORREF colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The inverse of ToPixel; the unused top byte of a surface pixel is dropped.
COLORREF FromPixel(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

// Turns a colour into the pixel to store: first the palette lookup, then the byte swap, then for a
// monochrome surface the choice of black or white.
uint32_t ResolveColour(HDC dc, COLORREF colour, bool monochrome) {
    // A top byte of 1 marks a palette index. Any other top byte is masked off below and the rest
    // taken as plain red, green and blue.
    if ((colour >> 24) == 0x01) {
        HPALETTE palette = IsLiveDc(dc) ? dc->state.palette : nullptr;
        if (!palette)
            palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        size_t index = colour & 0xFFFF;
        // An index past the end takes entry 0, so index 25 in the default palette of twenty gives
        // black. This needs at least one entry, which is why CreatePalette refuses an empty
        // palette.
        if (index >= palette->entries.size())
            index = 0;
        const PALETTEENTRY& e = palette->entries[index];
        colour = RGB(e.peRed, e.peGreen, e.peBlue);
    }
    uint32_t pixel = ToPixel(colour & 0xFFFFFF);
    // The components sum to at most 765 and 384 is just over half. Grey 128 sums to 384 and turns
    // white, grey 127 sums to 381 and turns black, and pure red at 255 turns black. SetDIBits
    // applies the same threshold, so the two must change together.
    if (monochrome) {
        int sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        return sum >= 384 ? 0xFFFFFF : 0;
    }
    return pixel;
}

// The table is built on the first call and kept for the run. Its constructor must not call
// anything that comes back here, since re-entering the initialisation of a local static is
// undefined.
HGDIOBJ GetStockObject(int which) {
    static StockObjects stock;
    if (which < 0 || which >= 18)
        return nullptr;
    return stock.objects[which];
}

BOOL DeleteObject(HGDIOBJ object) {
    // Null answers 0; a stock object answers 1 but is left alone, so callers may delete whatever
    // brush they were given without asking where it came from.
    if (!object || object->stock)
        return object != nullptr;
    if (object->type == OBJ_BITMAP && static_cast<HBITMAP>(object)->selectedIn)
        return 0; // Windows refuses to delete a bitmap selected into a context
    delete object;
    return 1;
}

int GetObjectType(HGDIOBJ object) {
    return object ? object->type : 0;
}

// Copies an object's description out. For pens, brushes, fonts and bitmaps a null buffer asks for
// the size needed; a buffer that is too small gets nothing and the answer is 0. Results are copied
// with memcpy, so the buffer needs no particular alignment.
int GetObject(HGDIOBJ object, int size, void* buffer) {
    if (!object)
        return 0;
    switch (object->type) {
    case OBJ_PEN: {
        if (!buffer)
            return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN)))
            return 0;
        auto* pen = static_cast<HPEN>(object);
        LOGPEN lp{static_cast<UINT>(pen->style), {pen->width, 0}, pen->colour};
        std::memcpy(buffer, &lp, sizeof lp);
        return sizeof lp;
    }
    case OBJ_BRUSH: {
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        auto* brush = static_cast<HBRUSH>(object);
        // A pattern brush reports a hatch of 0, because only its 8 by 8 pixels were kept and not
        // the bitmap. Passing this description to CreateBrushIndirect therefore gives null.
        LOGBRUSH lb{brush->style, brush->colour, static_cast<uintptr_t>(brush->hatch)};
        std::memcpy(buffer, &lb, sizeof lb);
        return sizeof lb;
    }
    case OBJ_FONT: {
        if (!buffer)
            return sizeof(LOGFONT);
        if (size < static_cast<int>(sizeof(LOGFONT)))
            return 0;
        std::memcpy(buffer, &static_cast<HFONT>(object)->logFont, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    case OBJ_BITMAP: {
        if (!buffer)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        auto* bitmap = static_cast<HBITMAP>(object);
        BITMAP bm{};
        bm.bmWidth = bitmap->width;
        bm.bmHeight = bitmap->height;
        bm.bmPlanes = 1;
        // Reports how the bitmap is held, not what was asked for: one created with 8 bits a pixel
        // answers 32. The row size below matches the rows that GetBitmapBits and SetBitmapBits
        // use.
        bm.bmBitsPixel = bitmap->monochrome ? 1 : 32;
        bm.bmWidthBytes = RowBytes(bitmap->width, bm.bmBitsPixel, 2);
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof bm;
    }
    case OBJ_PAL: {
        // A palette answers just its number of entries, and unlike the other types gives 0 for a
        // null buffer.
        if (size < static_cast<int>(sizeof(WORD)) || !buffer)
            return 0;
        WORD count = static_cast<WORD>(static_cast<HPALETTE>(object)->entries.size());
        std::memcpy(buffer, &count, sizeof count);
        return sizeof count;
    }
    default:
        return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    // An unknown style falls back to a solid pen rather than failing, unlike CreateHatchBrush,
    // which gives null for an unknown hatch.
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        style = PS_SOLID;
    auto* pen = new PenObject;
    pen->style = style;
    // A negative width becomes 0, the width the stock pens have.
    pen->width = std::max(width, 0);
    pen->colour = colour;
    return pen;
}

// The width is a point of which only x counts.
HPEN CreatePenIndirect(const LOGPEN* pen) {
    return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* brush = new BrushObject;
    brush->style = BS_SOLID;
    brush->colour = colour;
    return brush;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* brush = new BrushObject;
    brush->style = BS_HATCHED;
    brush->colour = colour;
    brush->hatch = hatch;
    return brush;
}

// Copies the pixels into the brush, so the bitmap can be changed or deleted afterwards without
// affecting it.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
        return nullptr;
    auto* brush = new BrushObject;
    brush->style = BS_PATTERN;
    // Kept so that painting can replace the black and white of a monochrome pattern with the fore
    // and back colours of PaintSource.
    brush->monochrome = bitmap->monochrome;
    const uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    // The tile is 8 by 8 whatever the bitmap's size. A larger bitmap gives its top left corner; a
    // smaller one repeats, so a width of 3 fills the columns from 0, 1, 2, 0, 1, 2, 0, 1.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            brush->pattern[y * 8 + x] =
                pixels[static_cast<size_t>(y % bitmap->height) * stride + x % bitmap->width] & 0xFFFFFF;
    return brush;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush)
        return nullptr;
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
        // For this style lbHatch carries a bitmap handle instead of a hatch number.
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_NULL:
        // The shared stock brush rather than a new one; DeleteObject on it does nothing and still
        // reports success.
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    default:
        return nullptr;
    }
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return nullptr;
    auto* object = new FontObject;
    object->logFont = *font;
    // A caller may have filled the whole name array. The terminator is forced because the face
    // lookup compares the name as a C string.
    object->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return object;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Without a face the name stays empty, and the font family is then chosen by pitch and family.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// The plane count is ignored and any depth other than 1 makes a 32-bit bitmap, so bits given for
// it are read as 32-bit pixels in top-down rows.
HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    // Cairo image surfaces go no further than 32767 pixels either way.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports failure through the status of the surface and never by a null pointer; a
    // failed surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* bitmap = new BitmapObject;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->monochrome = bitsPerPixel == 1;
    bitmap->surface = surface;
    // Cairo asks for a flush before its pixels are touched directly, so that no pending drawing
    // lands on top of them.
    cairo_surface_flush(surface);
    uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    if (bits) {
        // Every row is given.
        SetBitmapBits(bitmap, static_cast<DWORD>(RowBytes(width, bitmap->monochrome ? 1 : 32, 2) * height),
                      bits);
        return bitmap;
    }
    // New bitmaps are black, as in Windows.
    for (int y = 0; y < height; ++y)
        std::fill_n(pixels + static_cast<size_t>(y) * stride, width, 0u);
    return bitmap;
}

// Monochrome only for a memory context that has a monochrome bitmap selected. A new memory context
// starts with one, so asking it before selecting a colour bitmap gives a monochrome result. Sizes
// below 1 are raised to 1.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    bool mono =
        IsLiveDc(dc) && dc->kind == DcKind::Memory && dc->state.bitmap && dc->state.bitmap->monochrome;
    return CreateBitmap(std::max(width, 1), std::max(height, 1), 1, mono ? 1 : 32, nullptr);
}

// Writes rows from the top, each padded to 2 bytes, and returns the bytes written. Only whole rows
// are given: with rows of 4 bytes, a size of 10 yields 8.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    if (!bitmap || !bits || size <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(bits);
    const uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    int rowBytes = RowBytes(bitmap->width, bitmap->monochrome ? 1 : 32, 2);
    LONG written = 0;
    for (int y = 0; y < bitmap->height && written + rowBytes <= size; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        uint8_t* dst = out + written;
        if (bitmap->monochrome) {
            // The bits are set with OR below, so the row must start at zero; this also clears the
            // padding.
            std::memset(dst, 0, rowBytes);
            for (int x = 0; x < bitmap->width; ++x)
                if (row[x] & 0xFFFFFF)
                    dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
            for (int x = 0; x < bitmap->width; ++x) {
                // The top byte of a surface pixel has no meaning in RGB24 and is given out as 0.
                uint32_t v = row[x] & 0xFFFFFF;
                std::memcpy(dst + x * 4, &v, 4);
            }
        }
        written += rowBytes;
    }
    return written;
}

// The reverse of GetBitmapBits, with the same row layout. Rows that the size does not wholly cover
// keep their pixels.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    if (!bitmap || !bits)
        return 0;
    const auto* in = static_cast<const uint8_t*>(bits);
    uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    int rowBytes = RowBytes(bitmap->width, bitmap->monochrome ? 1 : 32, 2);
    DWORD read = 0;
    for (int y = 0; y < bitmap->height && read + rowBytes <= size; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * stride;
        const uint8_t* src = in + read;
        if (bitmap->monochrome) {
            // Eight pixels from each byte, its bit 7 the leftmost, taken
            // whole from a table of the 256 bytes.
            static const auto eights = [] {
                // Built once on first use. Byte 0xA0, for example, maps to white, black, white and
                // five black pixels.
                std::array<std::array<uint32_t, 8>, 256> table{};
                for (uint32_t v = 0; v < 256; ++v)
                    for (int i = 0; i < 8; ++i)
                        table[v][static_cast<size_t>(i)] = ((v >> (7 - i)) & 1u) ? 0xFFFFFFu : 0u;
                return table;
            }();
            // Whole bytes are copied eight pixels at a time and the last one to seven singly, as a
            // full copy would run past the row's width. At width 10 one byte is copied whole, then
            // pixels 8 and 9 come from bits 7 and 6 of the next.
            int whole = bitmap->width / 8;
            for (int b = 0; b < whole; ++b)
                std::memcpy(row + b * 8, eights[src[b]].data(), 8 * sizeof(uint32_t));
            for (int x = whole * 8; x < bitmap->width; ++x)
                row[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
        } else {
            for (int x = 0; x < bitmap->width; ++x) {
                uint32_t v;
                // The source may lie at any address, so the value is copied out instead of read
                // through a wider pointer.
                std::memcpy(&v, src + x * 4, 4);
                row[x] = v & 0xFFFFFF;
            }
        }
        read += rowBytes;
    }
    // Tells Cairo that the pixels changed behind its back, so that it drops anything it derived
    // from the old ones.
    cairo_surface_mark_dirty(bitmap->surface);
    return static_cast<LONG>(read);
}

// The colours of a DIB's table as pixels.
std::vector<uint32_t> DibColourTable(HDC dc, const BITMAPINFO* info, UINT usage) {
    // Depths above 8 store colours in the pixels and get an empty table. The others get biClrUsed
    // entries, or the full number for the depth when that is 0: 16 at 4 bits.
    const BITMAPINFOHEADER& h = info->bmiHeader;
    std::vector<uint32_t> table;
    if (h.biBitCount > 8)
        return table;
    size_t count = h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount);
    table.resize(count);
    // The table follows the header at the size the header itself states, so longer header forms
    // work as well.
    const auto* base = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    for (size_t i = 0; i < count; ++i) {
        // Entries are either 16-bit indexes into the context's palette or four-byte colours, hence
        // the steps of 2 and 4. Indexes are resolved in full colour; reduction to black and white
        // is left to SetDIBits.
        if (usage == DIB_PAL_COLORS) {
            uint16_t index;
            std::memcpy(&index, base + i * 2, 2);
            table[i] = ResolveColour(dc, PALETTEINDEX(index), false);
        } else {
            const uint8_t* q = base + i * 4; // blue, green, red, reserved
            table[i] = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
    }
    return table;
}

// Nothing is checked here: the row and the columns must lie within the DIB. For a bottom-up DIB of
// height 10, row 0 from the top is the stored row 9.
void DibRows::Decode(int y, int from, int count, uint32_t* out) const {
    const uint8_t* src = bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * rowBytes;
    const size_t tableSize = colours.size();
    // A table may be shorter than the depth allows, so an index beyond it reads as black: with 16
    // colours at 8 bits, index 200 gives 0.
    auto colour = [&](size_t index) { return index < tableSize ? colours[index] : 0u; };
    // One loop per depth: the part of the row is worked whole.
    switch (bitCount) {
    // The leftmost pixel is in bit 7: column 10 is in byte 1, shifted down by 5.
    case 1:
        for (int i = 0, x = from; i < count; ++i, ++x)
            out[i] = colour((src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    // The even column is in the high half of the byte: column 5 is the low half of byte 2.
    case 4:
        for (int i = 0, x = from; i < count; ++i, ++x)
            out[i] = colour((x & 1) ? (src[x >> 1] & 0xF) : (src[x >> 1] >> 4));
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = colour(src[from + i]);
        break;
    // Bytes are stored blue, green, red.
    case 24: {
        const uint8_t* p = src + static_cast<size_t>(from) * 3;
        for (int i = 0; i < count; ++i, p += 3)
            out[i] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        break;
    }
    // As at 24 bits, with a fourth byte that is skipped.
    case 32: {
        const uint8_t* p = src + static_cast<size_t>(from) * 4;
        for (int i = 0; i < count; ++i, p += 4)
            out[i] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        break;
    }
    default:
        break;
    }
}

// The rows keep pointing at the caller's bits, which must outlive them; only the colour table is
// copied. On failure rows is left untouched.
bool OpenDibRows(HDC dc, const BITMAPINFO* info, const void* bits, UINT usage, DibRows& rows) {
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A negative height is allowed and means that the top row comes first; zero has no rows to
    // read.
    if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
        return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    rows.width = h.biWidth;
    rows.height = std::abs(h.biHeight);
    rows.bottomUp = h.biHeight > 0;
    rows.bitCount = bpp;
    // DIB rows are padded to 4 bytes, unlike the 2 of bitmap bits.
    rows.rowBytes = RowBytes(rows.width, bpp, 4);
    rows.bits = static_cast<const uint8_t*>(bits);
    rows.colours = DibColourTable(dc, info, usage);
    return true;
}

// Decodes rows of a DIB into 0x00RRGGBB pixels, top row first; false for a
// form this layer does not read.
bool DecodeDib(HDC dc, const BITMAPINFO* info, const void* bits, UINT usage, std::vector<uint32_t>& pixels,
               int& width, int& height) {
    DibRows rows;
    if (!OpenDibRows(dc, info, bits, usage, rows))
        return false;
    width = rows.width;
    height = rows.height;
    // These rows have no padding: row y starts at y * width, not at a surface's stride.
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        rows.Decode(y, 0, width, pixels.data() + static_cast<size_t>(y) * width);
    return true;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (!header || header->biWidth <= 0 || header->biHeight == 0)
        return nullptr;
    // The depth follows the context, not the header: a 1-bit DIB on a screen context becomes a
    // 32-bit bitmap.
    bool mono =
        IsLiveDc(dc) && dc->kind == DcKind::Memory && dc->state.bitmap && dc->state.bitmap->monochrome;
    HBITMAP bitmap = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1, mono ? 1 : 32, nullptr);
    // Without CBM_INIT the bitmap stays black as CreateBitmap left it. It is also returned black
    // when SetDIBits cannot read the DIB's form.
    if (bitmap && (init & CBM_INIT) && bits && info)
        SetDIBits(dc, bitmap, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage);
    return bitmap;
}

// Decodes the whole DIB, then copies the asked scan lines and returns how many were stored.
// Nothing is stretched: columns beyond the narrower of the two are left out.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!bitmap || !DecodeDib(dc, info, bits, usage, pixels, width, height))
        return 0;
    uint32_t* out = bitmap->Pixels();
    int stride = bitmap->Stride();
    bool bottomUp = info->bmiHeader.biHeight > 0;
    int done = 0;
    // Scan lines count from the bottom of a bottom-up DIB.
    for (UINT line = start; line < start + lines && static_cast<int>(line) < height; ++line) {
        int y = bottomUp ? height - 1 - static_cast<int>(line) : static_cast<int>(line);
        if (y >= bitmap->height)
            continue;
        for (int x = 0; x < std::min(width, bitmap->width); ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // The threshold of ResolveColour, so that an image and a plain colour turn black or
            // white alike.
            if (bitmap->monochrome) {
                int sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                p = sum >= 384 ? 0xFFFFFF : 0;
            }
            out[static_cast<size_t>(y) * stride + x] = p;
        }
        ++done;
    }
    cairo_surface_mark_dirty(bitmap->surface);
    return done;
}

// Reads a bitmap out in the depth and size that the caller's header asks for. The usage argument
// is ignored: colour tables are written as colours, never as palette indexes.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    if (!bitmap || !info)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer only the header is filled in, so that the caller can allocate biSizeImage
    // bytes and call again. A depth already set is kept and the size worked out for it.
    if (!bits) {
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        if (h.biBitCount == 0)
            h.biBitCount = bitmap->monochrome ? 1 : 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(RowBytes(bitmap->width, h.biBitCount, 4) * bitmap->height);
        return bitmap->height;
    }
    int bpp = h.biBitCount;
    if (bpp != 24 && bpp != 32 && bpp != 1 && bpp != 4 && bpp != 8)
        return 0;
    // Black, then white, which agrees with the set bit written below for every pixel that is not
    // black.
    if (bpp == 1) {
        auto* q = reinterpret_cast<uint8_t*>(info->bmiColors);
        const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        std::memcpy(q, table, 8);
    }
    // 4 and 8 bits: the colour table is the context's palette (the default
    // one without), each pixel the index of its nearest entry.
    std::vector<PALETTEENTRY> colours;
    if (bpp == 4 || bpp == 8) {
        HPALETTE palette = IsLiveDc(dc) && dc->state.palette
                               ? dc->state.palette
                               : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        // All 16 or 256 table entries are written, so the caller's structure must have room for
        // them. With the default palette of twenty, 4 bits use its first 16 colours; 8 bits use
        // all twenty and leave the other 236 black.
        size_t count = size_t{1} << bpp;
        if (palette)
            colours.assign(palette->entries.begin(),
                           palette->entries.begin() +
                               static_cast<std::ptrdiff_t>(std::min(count, palette->entries.size())));
        auto* table = info->bmiColors;
        for (size_t i = 0; i < count; ++i)
            table[i] = i < colours.size()
                           ? RGBQUAD{colours[i].peBlue, colours[i].peGreen, colours[i].peRed, 0}
                           : RGBQUAD{0, 0, 0, 0};
    }
    // The index with the smallest squared distance in red, green and blue. The strict comparison
    // lets the lowest index win a tie, and only real palette entries are searched, not the black
    // filling of the table.
    auto nearest = [&colours](uint32_t p) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < colours.size(); ++i) {
            const PALETTEENTRY& e = colours[i];
            long d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) +
                     (e.peBlue - b) * (e.peBlue - b);
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        return best;
    };
    int width = std::min<int>(h.biWidth, bitmap->width);
    int height = std::abs(h.biHeight);
    bool bottomUp = h.biHeight > 0;
    int rowBytes = RowBytes(h.biWidth, bpp, 4);
    const uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    auto* out = static_cast<uint8_t*>(bits);
    int done = 0;
    for (UINT line = start; line < start + lines && static_cast<int>(line) < height; ++line) {
        // Flipped by the height in the header, not the bitmap's. Where the header is taller, the
        // rows below the bitmap are skipped: their part of the buffer is not written and they are
        // not counted.
        int y = bottomUp ? height - 1 - static_cast<int>(line) : static_cast<int>(line);
        if (y >= bitmap->height)
            continue;
        // The buffer begins with line start, so it needs room for the lines asked for and not for
        // the whole image.
        uint8_t* dst = out + static_cast<size_t>(line - start) * rowBytes;
        // Clears the padding and the fourth byte of 32-bit pixels, and gives the OR of the 1-bit
        // and 4-bit cases a zero to start from.
        std::memset(dst, 0, rowBytes);
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * stride + x];
            if (bpp == 8) {
                dst[x] = static_cast<uint8_t>(nearest(p));
            } else if (bpp == 4) {
                // Even columns go to the high half of the byte, as DibRows::Decode reads them.
                dst[x >> 1] |= static_cast<uint8_t>(nearest(p) << ((x & 1) != 0 ? 0 : 4));
            } else if (bpp == 1) {
                if (p & 0xFFFFFF)
                    dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                int step = bpp / 8;
                dst[x * step] = p & 0xFF;
                dst[x * step + 1] = (p >> 8) & 0xFF;
                dst[x * step + 2] = (p >> 16) & 0xFF;
            }
        }
        ++done;
    }
    return done;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // An empty palette is refused, because ResolveColour falls back on entry 0 of whatever palette
    // it uses.
    if (!palette || palette->palNumEntries == 0)
        return nullptr;
    auto* object = new PaletteObject;
    object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return object;
}

// Without a buffer it answers the palette's size, whatever range was asked. Otherwise the range is
// cut at the end: 5 entries from 18 of a palette of twenty copy 2.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette)
        return 0;
    UINT size = static_cast<UINT>(palette->entries.size());
    if (!entries)
        return size;
    UINT n = 0;
    for (; n < count && start + n < size; ++n)
        entries[n] = palette->entries[start + n];
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    // The stock palette serves contexts that have none of their own, so it cannot be changed.
    if (!palette || palette->stock || !entries)
        return 0;
    UINT n = 0;
    // Overwrites existing entries only; the palette never grows here.
    for (; n < count && start + n < palette->entries.size(); ++n)
        palette->entries[start + n] = entries[n];
    return n;
}

// Uses the same distance and tie rule as GetDIBits, but over the whole palette, and ignores the
// colour's top byte.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    if (!palette || palette->entries.empty())
        return CLR_INVALID;
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    UINT best = 0;
    long bestDistance = -1;
    for (UINT i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        long d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) +
                 (e.peBlue - b) * (e.peBlue - b);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Takes the colour to a pixel and back, giving what the context would store: black or white on a
// monochrome bitmap, the entry's colour for a palette index, and otherwise the colour without its
// top byte.
COLORREF GetNearestColor(HDC dc, COLORREF colour) {
    bool mono =
        IsLiveDc(dc) && dc->kind == DcKind::Memory && dc->state.bitmap && dc->state.bitmap->monochrome;
    return FromPixel(ResolveColour(dc, colour, mono));
}

} // namespace platform
