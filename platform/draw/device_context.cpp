/*
 * Creates and destroys drawing contexts, keeps the state each one draws with, and works out the
 * surface, coordinates and clip that drawing uses. A shared set of live contexts backs IsLiveDc,
 * which catches stale and null handles; ToDevice, ScaleWidth and CachedClip skip that check and
 * need a live context. ToDevice turns logical units into device units, and the offsets filled in
 * by GetTarget or GetTargetExtent turn those into surface pixels. The callers' clip is kept in
 * device coordinates, and CachedClip joins it with the surface bounds and a screen view's visible
 * region. Code that changes either must call ClipChanged, because the joined result is reused.
 */
#include "platform/draw/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "platform/display/display.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"

namespace platform {

namespace {

// The live contexts, and the one found last: drawing asks about the same
// context call after call, so that one is answered without the lookup.
struct LiveContexts {
    std::unordered_set<DeviceContext*> all;
    // Either null or a member of the set. DeleteDC resets it, as IsLiveDc would otherwise accept
    // the address of a freed context.
    DeviceContext* last = nullptr;
};

// The static is built on the first call, so a context can be made even while other globals are
// still being initialised.
LiveContexts& Live() {
    static LiveContexts live;
    return live;
}

std::unordered_set<DeviceContext*>& LiveDcs() {
    return Live().all;
}

// Null means that no clip is set, which differs from an empty region that hides everything, so
// null is passed on as null.
cairo_region_t* CopyRegion(const cairo_region_t* region) {
    return region ? cairo_region_copy(region) : nullptr;
}

// Stock objects are shared between contexts, so the state only refers to them and DeleteDC leaves
// them alone.
void InitialState(DcState& state) {
    state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    state.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

// Joining the live set is what makes IsLiveDc accept the new context; DeleteDC takes it out again
// before freeing it.
DeviceContext* NewDc(DcKind kind) {
    auto* dc = new DeviceContext;
    dc->kind = kind;
    InitialState(dc->state);
    LiveDcs().insert(dc);
    return dc;
}

// The scale of a fixed mapping mode: logical units per inch (0 for MM_TEXT
// and the free modes).
int UnitsPerInch(int mode) {
    switch (mode) {
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

// The device's dots per inch: the printer's own, else the screen's.
int DeviceDpi(HDC dc) {
    return dc->kind == DcKind::Printer && dc->printer.dpi > 0 ? dc->printer.dpi : ScreenDpi;
}

// Sets the ratio that ToDevice multiplies by: viewport extent over window extent. The free modes
// match neither branch and so start with the extents left by the previous mode, until the extent
// setters change them.
void SetFixedExtents(DcState& s, int dpi) {
    int units = UnitsPerInch(s.mapMode);
    if (s.mapMode == MM_TEXT) {
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
    } else if (units) {
        s.windowExt = {units, units};
        // The negative height makes logical y grow upwards. In MM_LOMETRIC at 96 dpi, 254 units
        // down the logical axis become 254 * -96 / 254 = -96 device pixels.
        s.viewportExt = {dpi, -dpi};
    }
}

// Classifies the context's own clip only; surface bounds and the visible region play no part. No
// clip at all counts as SIMPLEREGION, an empty one as NULLREGION.
int ClipKind(cairo_region_t* clip) {
    if (!clip || cairo_region_is_empty(clip))
        return clip ? NULLREGION : SIMPLEREGION;
    return cairo_region_num_rectangles(clip) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The device rectangle of a logical one, normalised.
cairo_rectangle_int_t DeviceRect(HDC dc, int left, int top, int right, int bottom) {
    // Mapping can swap the corners, hence the minimum and the absolute difference. In MM_LOMETRIC
    // at 96 dpi with zero origins, top 0 and bottom 254 map to 0 and -96, giving y = -96 and
    // height 96.
    POINT a = ToDevice(dc, left, top);
    POINT b = ToDevice(dc, right, bottom);
    cairo_rectangle_int_t r;
    r.x = std::min(a.x, b.x);
    r.y = std::min(a.y, b.y);
    r.width = std::abs(b.x - a.x);
    r.height = std::abs(b.y - a.y);
    return r;
}

// The clip to narrow: the present one, or the whole device surface.
cairo_region_t* ClipToNarrow(HDC dc) {
    // The region stays owned by the state: callers change it in place and must not destroy it.
    if (dc->state.clip)
        return dc->state.clip;
    Target target;
    GetTargetExtent(dc, target);
    // The surface's bounds are moved back into device coordinates, the space clips are kept in.
    // With an offset of 100 on a surface 800 wide, the region runs from x = -100 to 700.
    cairo_rectangle_int_t all{-target.offsetX, -target.offsetY, target.width, target.height};
    dc->state.clip = cairo_region_create_rectangle(&all);
    ClipChanged(dc);
    return dc->state.clip;
}

} // namespace

bool IsLiveDc(HDC dc) {
    LiveContexts& live = Live();
    // While nothing has been found yet, last is null and a null handle compares equal to it, so
    // the answer still has to test for null.
    if (dc == live.last)
        return dc != nullptr;
    if (!dc || live.all.count(dc) == 0)
        return false;
    live.last = dc;
    return true;
}

// Fills in the pixels to draw on and the offset to add to device coordinates. It fails for a
// context that is not live, and for one off the screen that has no bitmap.
bool GetTarget(HDC dc, Target& target) {
    if (!IsLiveDc(dc))
        return false;
    if (dc->kind == DcKind::Screen) {
        Framebuffer& fb = ScreenFramebuffer();
        target.pixels = fb.pixels;
        target.width = fb.width;
        target.height = fb.height;
        target.stride = fb.stride;
        target.monochrome = false;
        target.screen = true;
        // Both origins are desktop points, so their difference is where device (0, 0) falls in the
        // framebuffer. A view at 300 on a framebuffer that starts at -100 gets an offset of 400.
        target.offsetX = dc->originX - fb.originX;
        target.offsetY = dc->originY - fb.originY;
        return true;
    }
    BitmapObject* bitmap = dc->state.bitmap;
    if (!bitmap)
        return false;
    target.pixels = bitmap->Pixels();
    target.width = bitmap->width;
    target.height = bitmap->height;
    target.stride = bitmap->Stride();
    target.monochrome = bitmap->monochrome;
    target.screen = false;
    target.offsetX = 0;
    target.offsetY = 0;
    return true;
}

// Like GetTarget, but it also answers for a printer, whose size comes from its page settings.
// Clipping and visibility queries use this one because they need bounds, not pixels.
bool GetTargetExtent(HDC dc, Target& target) {
    if (!IsLiveDc(dc))
        return false;
    if (dc->kind != DcKind::Printer)
        return GetTarget(dc, target);
    // Cleared first, so that no pixel pointer or offset from an earlier use of the caller's target
    // remains beside the printer's size.
    target = Target{};
    target.width = dc->printer.width;
    target.height = dc->printer.height;
    target.monochrome = !dc->printer.colour;
    return true;
}

// Returns the area that may be drawn on, in surface pixels. The context owns the region: callers
// must not destroy it, and a later call may replace it.
const cairo_region_t* CachedClip(HDC dc, const Target& target) {
    // The version covers changes to the clip and the visible region; the other fields catch a
    // different surface, size or origin. A mismatch in one of them rebuilds the region.
    if (dc->clipCache && dc->cacheVersion == dc->clipVersion && dc->cachePixels == target.pixels &&
        dc->cacheWidth == target.width && dc->cacheHeight == target.height &&
        dc->cacheOffsetX == target.offsetX && dc->cacheOffsetY == target.offsetY)
        return dc->clipCache;
    if (dc->clipCache)
        cairo_region_destroy(dc->clipCache);
    cairo_rectangle_int_t all{0, 0, target.width, target.height};
    cairo_region_t* clip;
    if (dc->kind == DcKind::Screen && dc->visible) {
        // The visible region is kept in desktop coordinates: its copy is
        // moved onto the target and cut to it.
        clip = cairo_region_copy(dc->visible);
        // Adding the offset and taking away the view's origin leaves minus the framebuffer's
        // origin, so the shift does not depend on where the view lies. Desktop x = 20 on a
        // framebuffer starting at -100 becomes pixel 120.
        cairo_region_translate(clip, target.offsetX - dc->originX, target.offsetY - dc->originY);
        cairo_region_intersect_rectangle(clip, &all);
    } else {
        clip = cairo_region_create_rectangle(&all);
    }
    if (dc->state.clip) {
        // The shift is done on a copy because the state's clip must stay in device coordinates for
        // later calls.
        cairo_region_t* own = cairo_region_copy(dc->state.clip);
        cairo_region_translate(own, target.offsetX, target.offsetY);
        cairo_region_intersect(clip, own);
        cairo_region_destroy(own);
    }
    dc->clipCache = clip;
    dc->cacheVersion = dc->clipVersion;
    dc->cachePixels = target.pixels;
    dc->cacheWidth = target.width;
    dc->cacheHeight = target.height;
    dc->cacheOffsetX = target.offsetX;
    dc->cacheOffsetY = target.offsetY;
    return clip;
}

// Hands out a copy that the caller owns and must destroy, which leaves the cached region
// untouched.
cairo_region_t* EffectiveClip(HDC dc, const Target& target) {
    return cairo_region_copy(CachedClip(dc, target));
}

namespace {

LONG DeviceCoordinate(double v) {
    constexpr double limit = DeviceCoordinateLimit;
    // The value is clamped while still a double, since converting one that is out of a LONG's
    // range would give no dependable result.
    return static_cast<LONG>(std::lround(std::clamp(v, -limit, limit)));
}

} // namespace

// Subtracts the window origin, scales, then adds the viewport origin. In MM_LOMETRIC at 96 dpi
// with zero origins, y = 100 gives 100 * -96 / 254 = -37.8, which rounds to -38.
POINT ToDevice(HDC dc, int x, int y) {
    const DcState& s = dc->state;
    // Worked in doubles, so that no origin or extent overflows an int.
    double dx = static_cast<double>(x) - s.windowOrg.x, dy = static_cast<double>(y) - s.windowOrg.y;
    if (s.mapMode != MM_TEXT && s.windowExt.cx != 0 && s.windowExt.cy != 0) {
        // Scaled and rounded to whole pixels before the viewport's origin.
        dx = std::round(dx * s.viewportExt.cx / s.windowExt.cx);
        dy = std::round(dy * s.viewportExt.cy / s.windowExt.cy);
    }
    return {DeviceCoordinate(dx + s.viewportOrg.x), DeviceCoordinate(dy + s.viewportOrg.y)};
}

// Scales a width by the horizontal extents alone and drops the sign that a mirrored axis would
// give. The division truncates, so in MM_HIMETRIC at 96 dpi a width of 10 gives 960 / 2540 = 0,
// which is raised to 1 to keep it visible. Zero and negative widths come back unchanged.
int ScaleWidth(HDC dc, int width) {
    if (width <= 0)
        return width;
    const DcState& s = dc->state;
    if (s.mapMode == MM_TEXT || s.windowExt.cx == 0)
        return width;
    int w = static_cast<int>(std::abs(static_cast<long long>(width) * s.viewportExt.cx / s.windowExt.cx));
    return std::max(w, 1);
}

HDC CreateScreenViewDC(int originX, int originY, HRGN visibleRegion, void* owner) {
    DeviceContext* dc = NewDc(DcKind::Screen);
    dc->owner = owner;
    // This works only after NewDc has registered the context, because handles that are not live
    // are ignored there.
    SetScreenViewDC(dc, originX, originY, visibleRegion);
    return dc;
}

void SetScreenViewDC(HDC dc, int originX, int originY, HRGN visibleRegion) {
    if (!IsLiveDc(dc) || dc->kind != DcKind::Screen)
        return;
    // A new visible region can leave surface, size and offset as they were, so CachedClip would
    // not notice the change without this.
    ClipChanged(dc);
    dc->originX = originX;
    dc->originY = originY;
    if (dc->visible)
        cairo_region_destroy(dc->visible);
    dc->visible = nullptr;
    if (visibleRegion) {
        // Copied, so the caller keeps its own region and may change or delete it afterwards.
        dc->visible = cairo_region_copy(visibleRegion->region);
    }
}

HDC CreateScreenDC() {
    return CreateScreenViewDC(0, 0, nullptr, nullptr);
}

void* WindowFromDC(HDC dc) {
    return IsLiveDc(dc) ? dc->owner : nullptr;
}

bool IsScreenDC(HDC dc) {
    return IsLiveDc(dc) && dc->kind == DcKind::Screen;
}

// The reference context is ignored: the result always starts with its own 1 x 1 monochrome bitmap,
// so there is a surface from the beginning.
HDC CreateCompatibleDC(HDC) {
    DeviceContext* dc = NewDc(DcKind::Memory);
    dc->defaultBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    dc->defaultBitmap->stock = true; // only the context deletes it
    // A bitmap records the context that holds it, and SelectObject uses this to refuse it to a
    // second context.
    dc->defaultBitmap->selectedIn = dc;
    dc->state.bitmap = dc->defaultBitmap;
    return dc;
}

// Frees the context with all the regions it owns: current clip, saved clips, visible region and
// cached clip. Selected pens, brushes, fonts and bitmaps survive, apart from the default bitmap.
BOOL DeleteDC(HDC dc) {
    if (!IsLiveDc(dc))
        return 0;
    // Runs while the context is still live and whole, so the callback can use the handle with the
    // other calls.
    if (dc->kind == DcKind::Printer && dc->printer.release)
        dc->printer.release(dc);
    LiveDcs().erase(dc);
    if (Live().last == dc)
        Live().last = nullptr;
    // Frees the caller's bitmap for selection elsewhere; otherwise it would keep pointing at a
    // deleted context.
    if (dc->state.bitmap && dc->state.bitmap->selectedIn == dc)
        dc->state.bitmap->selectedIn = nullptr;
    if (dc->state.clip)
        cairo_region_destroy(dc->state.clip);
    for (DcState& s : dc->saved)
        if (s.clip)
            cairo_region_destroy(s.clip);
    if (dc->visible)
        cairo_region_destroy(dc->visible);
    if (dc->clipCache)
        cairo_region_destroy(dc->clipCache);
    if (dc->defaultBitmap) {
        // The stock mark protected the bitmap while the context lived, so it has to come off
        // before DeleteObject.
        dc->defaultBitmap->stock = false;
        DeleteObject(dc->defaultBitmap);
    }
    delete dc;
    return 1;
}

namespace {

// The printable area and the physical page share one size, so no margin is reported. Unlisted
// indexes answer 0.
int PrinterCaps(const PrinterPage& p, int index) {
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return DT_RASPRINTER;
    case HORZSIZE:
        return p.widthMm;
    case VERTSIZE:
        return p.heightMm;
    case HORZRES:
    case PHYSICALWIDTH:
        return p.width;
    case VERTRES:
    case PHYSICALHEIGHT:
        return p.height;
    case BITSPIXEL:
        return p.colour ? 8 : 1;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return p.colour ? 256 : 2;
    case RASTERCAPS:
        // Pages are drawn whole: no banding.
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return p.dpi;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

} // namespace

HDC CreatePrinterContext(const PrinterPage& page) {
    DeviceContext* dc = NewDc(DcKind::Printer);
    dc->printer = page;
    // The settings are copied from the caller, but a new context starts without a page whatever
    // the caller's copy held.
    dc->printer.page = nullptr;
    return dc;
}

// The pointer leads into the context itself, so it is valid only until DeleteDC.
PrinterPage* PrinterPageOf(HDC dc) {
    return IsLiveDc(dc) && dc->kind == DcKind::Printer ? &dc->printer : nullptr;
}

// Printers answer from their page settings; everything else, even a null handle, gets the screen's
// values. Only colour depth and counts differ, for a memory context holding a monochrome bitmap.
int GetDeviceCaps(HDC dc, int index) {
    if (IsLiveDc(dc) && dc->kind == DcKind::Printer)
        return PrinterCaps(dc->printer, index);
    bool mono = false;
    if (IsLiveDc(dc) && dc->kind == DcKind::Memory && dc->state.bitmap)
        mono = dc->state.bitmap->monochrome;
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        // Pixels to millimetres in whole numbers: 25.4 mm to the inch, with both sides scaled by
        // 10. A width of 1920 gives 1920 * 254 / 960 = 508.
        return ScreenWidth() * 254 / (ScreenDpi * 10);
    case VERTSIZE:
        return ScreenHeight() * 254 / (ScreenDpi * 10);
    case HORZRES:
        return ScreenWidth();
    case VERTRES:
        return ScreenHeight();
    case BITSPIXEL:
        return mono ? 1 : 32;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return mono ? 2 : -1;
    case NUMFONTS:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return ScreenDpi;
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

int SaveDC(HDC dc) {
    if (!IsLiveDc(dc))
        return 0;
    DcState copy = dc->state;
    // Copying the state copies only the clip's pointer, and narrowing changes a clip in place, so
    // the saved level needs a region of its own.
    copy.clip = CopyRegion(dc->state.clip);
    dc->saved.push_back(copy);
    return static_cast<int>(dc->saved.size());
}

// Returns to a saved level and drops it along with the levels above it. A level that does not
// exist changes nothing.
BOOL RestoreDC(HDC dc, int level) {
    if (!IsLiveDc(dc) || dc->saved.empty())
        return 0;
    int count = static_cast<int>(dc->saved.size());
    if (level < 0)
        level = count + 1 + level;
    if (level < 1 || level > count)
        return 0;
    while (static_cast<int>(dc->saved.size()) > level) {
        if (dc->saved.back().clip)
            cairo_region_destroy(dc->saved.back().clip);
        dc->saved.pop_back();
    }
    // The clip's ownership moves with this copy into the current state, so the popped entry's
    // region must not be destroyed.
    DcState restored = dc->saved.back();
    dc->saved.pop_back();
    ClipChanged(dc);
    HBITMAP previousBitmap = dc->state.bitmap;
    if (dc->state.clip)
        cairo_region_destroy(dc->state.clip);
    dc->state = restored;
    // The holder marks must follow the bitmap that is now current, since SelectObject and DeleteDC
    // rely on them.
    if (previousBitmap != dc->state.bitmap) {
        if (previousBitmap && previousBitmap->selectedIn == dc)
            previousBitmap->selectedIn = nullptr;
        if (dc->state.bitmap)
            dc->state.bitmap->selectedIn = dc;
    }
    return 1;
}

// Swaps in the object by its type and returns the one it replaces, which the caller normally
// selects back later. Null means that nothing was changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!IsLiveDc(dc) || !object)
        return nullptr;
    DcState& s = dc->state;
    HGDIOBJ previous = nullptr;
    switch (object->type) {
    case OBJ_PEN:
        previous = s.pen;
        s.pen = static_cast<HPEN>(object);
        break;
    case OBJ_BRUSH:
        previous = s.brush;
        s.brush = static_cast<HBRUSH>(object);
        break;
    case OBJ_FONT:
        previous = s.font;
        s.font = static_cast<HFONT>(object);
        break;
    case OBJ_BITMAP: {
        auto* bitmap = static_cast<HBITMAP>(object);
        // Only memory contexts take bitmaps, and a bitmap can be held by one context at a time.
        // Selecting the one already held is allowed.
        if (dc->kind != DcKind::Memory || (bitmap->selectedIn && bitmap->selectedIn != dc))
            return nullptr;
        previous = s.bitmap;
        // The old mark is cleared before the new one is set; the other way round, selecting the
        // same bitmap again would leave it unmarked.
        if (s.bitmap)
            s.bitmap->selectedIn = nullptr;
        s.bitmap = bitmap;
        bitmap->selectedIn = dc;
        ClipChanged(dc);
        break;
    }
    case OBJ_REGION:
        // Regions are copied into the clip rather than held, so there is no previous object to
        // return, only the region's kind.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    default:
        return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, int objectType) {
    if (!IsLiveDc(dc))
        return nullptr;
    switch (objectType) {
    case OBJ_PEN:
        return dc->state.pen;
    case OBJ_BRUSH:
        return dc->state.brush;
    case OBJ_FONT:
        return dc->state.font;
    case OBJ_BITMAP:
        return dc->state.bitmap;
    case OBJ_PAL:
        return dc->state.palette;
    default:
        return nullptr;
    }
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    if (!IsLiveDc(dc) || !palette)
        return nullptr;
    HPALETTE previous = dc->state.palette;
    dc->state.palette = palette;
    return previous;
}

UINT RealizePalette(HDC dc) {
    // The screen is true colour: there is no hardware palette to map into.
    return IsLiveDc(dc) ? 0 : static_cast<UINT>(-1);
}

// Generates a setter that stores any value unchecked and returns the previous one, or the given
// failure value when the context is not live.
#define DC_SETTER(Name, field, Type, failure)                                                                \
    Type Name(HDC dc, Type value) {                                                                          \
        if (!IsLiveDc(dc))                                                                                   \
            return failure;                                                                                  \
        Type previous = dc->state.field;                                                                     \
        dc->state.field = value;                                                                             \
        return previous;                                                                                     \
    }

DC_SETTER(SetTextColor, textColour, COLORREF, CLR_INVALID)
DC_SETTER(SetBkColor, backColour, COLORREF, CLR_INVALID)

COLORREF GetTextColor(HDC dc) {
    return IsLiveDc(dc) ? dc->state.textColour : CLR_INVALID;
}
COLORREF GetBkColor(HDC dc) {
    return IsLiveDc(dc) ? dc->state.backColour : CLR_INVALID;
}

// Neither mode has the value 0, so a result of 0 always means that the call was refused and the
// state is unchanged.
int SetBkMode(HDC dc, int mode) {
    if (!IsLiveDc(dc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = dc->state.backMode;
    dc->state.backMode = mode;
    return previous;
}
int GetBkMode(HDC dc) {
    return IsLiveDc(dc) ? dc->state.backMode : 0;
}

int SetROP2(HDC dc, int mode) {
    // The mix modes run without gaps from R2_BLACK to R2_WHITE, so a range test is enough.
    if (!IsLiveDc(dc) || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    int previous = dc->state.rop2;
    dc->state.rop2 = mode;
    return previous;
}
int GetROP2(HDC dc) {
    return IsLiveDc(dc) ? dc->state.rop2 : 0;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
    if (!IsLiveDc(dc))
        return 0;
    if (previous)
        *previous = dc->state.brushOrg;
    dc->state.brushOrg = {x, y};
    return 1;
}

// Changes the extents together with the mode, while the origins stay. The device's resolution is
// read here, so a printer's fixed modes come out in its own dots.
int SetMapMode(HDC dc, int mode) {
    if (!IsLiveDc(dc) || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int previous = dc->state.mapMode;
    dc->state.mapMode = mode;
    SetFixedExtents(dc->state, DeviceDpi(dc));
    return previous;
}
int GetMapMode(HDC dc) {
    return IsLiveDc(dc) ? dc->state.mapMode : 0;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    if (!IsLiveDc(dc))
        return 0;
    if (previous)
        *previous = dc->state.viewportOrg;
    dc->state.viewportOrg = {x, y};
    return 1;
}
BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
    if (!IsLiveDc(dc) || !origin)
        return 0;
    *origin = dc->state.viewportOrg;
    return 1;
}
// The shift is in device units and is not scaled by the mapping mode.
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    if (!IsLiveDc(dc))
        return 0;
    if (previous)
        *previous = dc->state.viewportOrg;
    dc->state.viewportOrg.x += dx;
    dc->state.viewportOrg.y += dy;
    return 1;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    if (!IsLiveDc(dc))
        return 0;
    if (previous)
        *previous = dc->state.windowOrg;
    dc->state.windowOrg = {x, y};
    return 1;
}
BOOL GetWindowOrgEx(HDC dc, POINT* origin) {
    if (!IsLiveDc(dc) || !origin)
        return 0;
    *origin = dc->state.windowOrg;
    return 1;
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    if (!IsLiveDc(dc))
        return 0;
    // Written before the checks below, so the caller gets the old extent even when the new one is
    // ignored or refused.
    if (previous)
        *previous = dc->state.viewportExt;
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC)
        return 1; // fixed modes ignore extents
    // DPtoLP divides by the viewport extent, so a zero is refused and the old extent stays.
    if (x == 0 || y == 0)
        return 0;
    dc->state.viewportExt = {x, y};
    return 1;
}
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    if (!IsLiveDc(dc))
        return 0;
    if (previous)
        *previous = dc->state.windowExt;
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC)
        return 1;
    // Here the divisor is the one in ToDevice, so zero is refused for the same reason.
    if (x == 0 || y == 0)
        return 0;
    dc->state.windowExt = {x, y};
    return 1;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
    if (!IsLiveDc(dc))
        return 0;
    for (int i = 0; i < count; ++i)
        points[i] = ToDevice(dc, points[i].x, points[i].y);
    return 1;
}

// Undoes ToDevice in reverse order: viewport origin, scale, window origin. Its division truncates,
// so a round trip can lose a unit; in MM_LOMETRIC at 96 dpi, device y = -38 gives -38 * 254 / -96
// = 100.5, kept as 100.
BOOL DPtoLP(HDC dc, POINT* points, int count) {
    if (!IsLiveDc(dc))
        return 0;
    const DcState& s = dc->state;
    // Worked in 64 bits and held to what a LONG can take.
    auto keep = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    for (int i = 0; i < count; ++i) {
        long long x = static_cast<long long>(points[i].x) - s.viewportOrg.x;
        long long y = static_cast<long long>(points[i].y) - s.viewportOrg.y;
        if (s.mapMode != MM_TEXT && s.viewportExt.cx && s.viewportExt.cy) {
            x = x * s.windowExt.cx / s.viewportExt.cx;
            y = y * s.windowExt.cy / s.viewportExt.cy;
        }
        points[i] = {keep(x + s.windowOrg.x), keep(y + s.windowOrg.y)};
    }
    return 1;
}

int SelectClipRgn(HDC dc, HRGN region) {
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

// RGN_COPY replaces the clip, and a null region then removes it. The other modes combine the
// region with the present clip, or with the whole surface when none is set.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    if (!IsLiveDc(dc))
        return ERROR_REGION;
    ClipChanged(dc);
    DcState& s = dc->state;
    if (mode == RGN_COPY || !region) {
        if (!region && mode != RGN_COPY)
            return ERROR_REGION;
        if (s.clip)
            cairo_region_destroy(s.clip);
        s.clip = region ? cairo_region_copy(region->region) : nullptr;
        return region ? ClipKind(s.clip) : SIMPLEREGION;
    }
    cairo_region_t* clip = ClipToNarrow(dc);
    switch (mode) {
    case RGN_AND:
        cairo_region_intersect(clip, region->region);
        break;
    case RGN_OR:
        cairo_region_union(clip, region->region);
        break;
    case RGN_XOR:
        cairo_region_xor(clip, region->region);
        break;
    case RGN_DIFF:
        cairo_region_subtract(clip, region->region);
        break;
    default:
        return ERROR_REGION;
    }
    return ClipKind(clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!IsLiveDc(dc))
        return ERROR_REGION;
    ClipChanged(dc);
    // The rectangle is mapped now and stored in device coordinates, so later changes of mapping
    // mode or origin do not move the clip.
    cairo_rectangle_int_t r = DeviceRect(dc, left, top, right, bottom);
    cairo_region_t* clip = ClipToNarrow(dc);
    cairo_region_intersect_rectangle(clip, &r);
    return ClipKind(clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!IsLiveDc(dc))
        return ERROR_REGION;
    ClipChanged(dc);
    cairo_rectangle_int_t r = DeviceRect(dc, left, top, right, bottom);
    cairo_region_t* clip = ClipToNarrow(dc);
    cairo_region_subtract_rectangle(clip, &r);
    return ClipKind(clip);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    if (!IsLiveDc(dc))
        return ERROR_REGION;
    ClipChanged(dc);
    if (!dc->state.clip)
        return SIMPLEREGION;
    // Mapping both the zero point and the offset and taking the difference cancels the origins,
    // leaving just the scaled distance. With no clip set there is nothing to move.
    POINT a = ToDevice(dc, 0, 0);
    POINT b = ToDevice(dc, dx, dy);
    cairo_region_translate(dc->state.clip, b.x - a.x, b.y - a.y);
    return ClipKind(dc->state.clip);
}

// Unlike the calls that set the clip, this measures the effective one, with surface bounds and
// visible region included, and answers in logical units.
int GetClipBox(HDC dc, RECT* rect) {
    if (!IsLiveDc(dc) || !rect)
        return ERROR_REGION;
    Target target;
    if (!GetTargetExtent(dc, target)) {
        *rect = {0, 0, 0, 0};
        return NULLREGION;
    }
    cairo_region_t* clip = EffectiveClip(dc, target);
    cairo_rectangle_int_t box;
    cairo_region_get_extents(clip, &box);
    int kind = cairo_region_is_empty(clip)              ? NULLREGION
               : cairo_region_num_rectangles(clip) == 1 ? SIMPLEREGION
                                                        : COMPLEXREGION;
    cairo_region_destroy(clip);
    // Taking the offset away turns surface pixels back into device coordinates, which DPtoLP
    // expects. Its scaling may flip an axis, so the corners are put in order again afterwards.
    POINT corners[2] = {{box.x - target.offsetX, box.y - target.offsetY},
                        {box.x + box.width - target.offsetX, box.y + box.height - target.offsetY}};
    if (kind == NULLREGION)
        corners[0] = corners[1] = {0, 0};
    DPtoLP(dc, corners, 2);
    *rect = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
             std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    return kind;
}

// Replaces the contents of the caller's region with a copy of the clip in device coordinates. When
// no clip is set, the region is left as it was.
int GetClipRgn(HDC dc, HRGN region) {
    if (!IsLiveDc(dc) || !region)
        return -1;
    if (!dc->state.clip)
        return 0;
    cairo_region_destroy(region->region);
    region->region = cairo_region_copy(dc->state.clip);
    return 1;
}

BOOL PtVisible(HDC dc, int x, int y) {
    Target target;
    if (!GetTargetExtent(dc, target))
        return 0;
    POINT p = ToDevice(dc, x, y);
    cairo_region_t* clip = EffectiveClip(dc, target);
    // The clip is in surface pixels, so the mapped point needs the target's offset before the
    // test.
    BOOL inside = cairo_region_contains_point(clip, p.x + target.offsetX, p.y + target.offsetY);
    cairo_region_destroy(clip);
    return inside;
}

BOOL RectVisible(HDC dc, const RECT* rect) {
    Target target;
    if (!rect || !GetTargetExtent(dc, target))
        return 0;
    cairo_rectangle_int_t r = DeviceRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    r.x += target.offsetX;
    r.y += target.offsetY;
    cairo_region_t* clip = EffectiveClip(dc, target);
    // A partial overlap is enough: only a rectangle wholly outside the clip counts as not visible.
    BOOL visible = cairo_region_contains_rectangle(clip, &r) != CAIRO_REGION_OVERLAP_OUT;
    cairo_region_destroy(clip);
    return visible;
}

} // namespace platform
