/*
 * Turns pixel arrays into bitmap and icon objects and paints icons onto a device context. The
 * loading functions get an ImagePixels, either drawn in code for the size grip and the standard
 * icons or filled in by the replaceable g_loader, and hand it to CreateBitmapFromPixels or
 * CreateIconFromPixels, which check its size and copy it. Bitmaps drop the alpha byte, while icons
 * keep it for DrawIconEx to blend with. Cursors are icon objects too, so IconPixels serves both.
 * Icons belong to the caller, except the standard ones, which are cached and shared.
 */
#include "platform/draw/images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/draw/device_context.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"

namespace platform {

namespace {

ResourceImageLoader g_loader = ModuleImageLoader;

uint32_t Opaque(COLORREF colour) {
    return 0xFF000000u | ToPixel(colour);
}

// The size grip: three pairs of diagonal strokes, highlight above shadow,
// on the button face.
ImagePixels SizeGrip() {
    ImagePixels image;
    image.width = 12;
    image.height = 12;
    image.pixels.assign(144, Opaque(GetSysColor(COLOR_BTNFACE)));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            int d = x + y; // strokes run along x + y = constant
            // Strokes start on the diagonal from corner to corner, and the upper left half stays
            // plain. Sums 11, 15 and 19 are highlight, the two after each are shadow, and 14, 18
            // and 22 keep the face colour.
            int k = d - 11;
            if (k < 0)
                continue;
            int phase = k % 4;
            if (phase == 0)
                image.pixels[y * 12 + x] = Opaque(GetSysColor(COLOR_BTNHIGHLIGHT));
            else if (phase == 1 || phase == 2)
                image.pixels[y * 12 + x] = Opaque(GetSysColor(COLOR_BTNSHADOW));
        }
    return image;
}

// The standard icons: a symbol on a round or triangular badge, 32 x 32.
ImagePixels StandardIcon(int id) {
    ImagePixels image;
    image.width = 32;
    image.height = 32;
    // Alpha 0 everywhere, so whatever the badge does not cover stays transparent.
    image.pixels.assign(32 * 32, 0);
    auto put = [&](int x, int y, uint32_t p) {
        if (x >= 0 && y >= 0 && x < 32 && y < 32)
            image.pixels[y * 32 + x] = p;
    };
    uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    if (id == IDI_EXCLAMATION) {
        for (int y = 2; y < 30; ++y) {
            // The triangle widens by one pixel on each side every second row: half is 1 at y = 2
            // (x 15 to 16) and 14 at y = 29 (x 2 to 29).
            int half = (y - 2) / 2 + 1;
            for (int x = 16 - half; x < 16 + half; ++x)
                put(x, y, (x == 16 - half || x == 16 + half - 1 || y == 29) ? black : 0xFFFFFF00);
        }
        for (int y = 10; y < 22; ++y)
            put(15, y, black), put(16, y, black);
        put(15, 25, black), put(16, 25, black), put(15, 26, black), put(16, 26, black);
        return image;
    }
    uint32_t badge = id == IDI_HAND                               ? 0xFFFF0000
                     : id == IDI_APPLICATION || id == IDI_WINLOGO ? 0xFFC0C0C0
                                                                  : 0xFF0000FF;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distance is measured from the pixel's centre to the middle of the image at 16, which
            // keeps the disc symmetric. The outermost unit of the radius, 13 to 14, becomes the
            // black rim.
            double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            double r = std::sqrt(dx * dx + dy * dy);
            if (r < 14)
                put(x, y, r > 13 ? black : badge);
        }
    if (id == IDI_HAND) {
        for (int i = 9; i < 23; ++i)
            for (int w = 0; w < 3; ++w)
                put(i + w - 1, i, white), put(31 - i - w + 1, i, white);
    } else if (id == IDI_QUESTION) {
        for (int x = 12; x < 20; ++x)
            put(x, 8, white), put(x, 9, white);
        for (int y = 8; y < 15; ++y)
            put(19, y, white), put(20, y, white);
        for (int y = 14; y < 20; ++y)
            put(15, y, white), put(16, y, white);
        put(15, 22, white), put(16, 22, white), put(15, 23, white), put(16, 23, white);
    } else if (id == IDI_ASTERISK) {
        put(15, 8, white), put(16, 8, white), put(15, 9, white), put(16, 9, white);
        for (int y = 12; y < 24; ++y)
            put(15, y, white), put(16, y, white);
    }
    return image;
}

} // namespace

void SetResourceImageLoader(ResourceImageLoader loader) {
    g_loader = loader != nullptr ? loader : ModuleImageLoader;
}

HBITMAP CreateBitmapFromPixels(const ImagePixels& image) {
    // The multiplication is done in size_t so that large dimensions cannot overflow int. Surplus
    // pixels are allowed and ignored; too few would make the copy below read past the end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height)
        return nullptr;
    HBITMAP bitmap = CreateBitmap(image.width, image.height, 1, image.monochrome ? 1 : 32, nullptr);
    if (!bitmap)
        return nullptr;
    uint32_t* pixels = bitmap->Pixels();
    int stride = bitmap->Stride();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF;
            if (image.monochrome) {
                // The threshold is about half of the largest sum, 765: grey 0x808080 adds up to
                // 384 and turns white, 0x7F7F7F gives 381 and turns black.
                int sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                p = sum >= 384 ? 0xFFFFFF : 0;
            }
            pixels[static_cast<size_t>(y) * stride + x] = p;
        }
    // The pixels were written behind cairo's back, so it must be told before it next uses the
    // surface.
    cairo_surface_mark_dirty(bitmap->surface);
    return bitmap;
}

HBITMAP LoadBitmap(void* module, int id) {
    if (!module && id == OBM_SIZE_GRIP)
        return CreateBitmapFromPixels(SizeGrip());
    ImagePixels image;
    if (!g_loader || !g_loader(module, ImageKind::Bitmap, id, image))
        return nullptr;
    return CreateBitmapFromPixels(image);
}

HICON CreateIconFromPixels(const ImagePixels& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height)
        return nullptr;
    auto* icon = new IconObject;
    icon->width = image.width;
    icon->height = image.height;
    icon->hotspotX = image.hotspotX;
    icon->hotspotY = image.hotspotY;
    icon->pixels.assign(image.pixels.begin(),
                        image.pixels.begin() + static_cast<size_t>(image.width) * image.height);
    return icon;
}

HICON LoadIcon(void* module, int id) {
    if (!module && id >= IDI_APPLICATION && id <= IDI_WINLOGO) {
        static HICON standard[6] = {};
        // Each standard icon is drawn on first request and kept in its slot. The stock mark makes
        // DestroyIcon leave it alone; without it, a caller's DestroyIcon would leave a dangling
        // pointer in the cache.
        HICON& icon = standard[id - IDI_APPLICATION];
        if (!icon) {
            icon = CreateIconFromPixels(StandardIcon(id));
            icon->stock = true;
        }
        return icon;
    }
    ImagePixels image;
    if (!g_loader || !g_loader(module, ImageKind::Icon, id, image))
        return nullptr;
    return CreateIconFromPixels(image);
}

HCURSOR LoadCursorImage(void* module, int id) {
    ImagePixels image;
    if (!g_loader || !g_loader(module, ImageKind::Cursor, id, image))
        return nullptr;
    return CreateIconFromPixels(image);
}

BOOL DestroyIcon(HICON icon) {
    if (!icon)
        return 0;
    if (!icon->stock)
        delete icon;
    return 1;
}

// The result points to one static object that the next call overwrites, whichever icon it is for.
// A caller that needs the pixels longer must copy them.
const ImagePixels* IconPixels(HICON icon) {
    if (!icon)
        return nullptr;
    static ImagePixels view;
    view.width = icon->width;
    view.height = icon->height;
    view.hotspotX = icon->hotspotX;
    view.hotspotY = icon->hotspotY;
    view.monochrome = false;
    view.pixels = icon->pixels;
    return &view;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return icon ? DrawIconEx(dc, x, y, icon, icon->width, icon->height) : 0;
}

// Only the origin goes through the context's mapping; width and height count device pixels, and
// zero or less means the icon's own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height) {
    Target target;
    if (!icon || !GetTarget(dc, target))
        return 0;
    if (width <= 0)
        width = icon->width;
    if (height <= 0)
        height = icon->height;
    POINT p = ToDevice(dc, x, y);
    p.x += target.offsetX;
    p.y += target.offsetY;
    cairo_region_t* clip = EffectiveClip(dc, target);
    for (int row = 0; row < height; ++row) {
        // Nearest-pixel scaling, rounding down: a 32-pixel icon drawn 48 high takes row 5 from
        // source row 5 * 32 / 48 = 3. As row stays below height, sy stays inside the icon.
        int sy = row * icon->height / height;
        for (int col = 0; col < width; ++col) {
            int sx = col * icon->width / width;
            uint32_t pixel = icon->pixels[static_cast<size_t>(sy) * icon->width + sx];
            unsigned alpha = pixel >> 24;
            if (alpha == 0)
                continue;
            int tx = p.x + col, ty = p.y + row;
            // This is the only test of tx and ty before they index the target's pixels, so it has
            // to come first.
            if (!cairo_region_contains_point(clip, tx, ty))
                continue;
            uint32_t& out = target.pixels[static_cast<size_t>(ty) * target.stride + tx];
            if (alpha == 255) {
                out = pixel & 0xFFFFFF;
            } else {
                uint32_t result = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    // Blends one channel at a time; adding 127 rounds to nearest. Source 255 over
                    // 0 at alpha 128 gives (32640 + 127) / 255 = 128.
                    unsigned s = (pixel >> shift) & 0xFF, d = (out >> shift) & 0xFF;
                    result |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
                }
                out = result;
            }
            // A monochrome target may hold only black and white, so the blended colour is reduced
            // by the same threshold as in CreateBitmapFromPixels.
            if (target.monochrome) {
                int sum = ((out >> 16) & 0xFF) + ((out >> 8) & 0xFF) + (out & 0xFF);
                out = sum >= 384 ? 0xFFFFFF : 0;
            }
        }
    }
    cairo_region_destroy(clip);
    MarkTargetChanged(target, p.x, p.y, p.x + width, p.y + height);
    return 1;
}

} // namespace platform
