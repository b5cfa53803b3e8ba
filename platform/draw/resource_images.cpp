// Images of modules' resource tables: PNG data decoded through Cairo into
// the pixels the drawing layer takes. This is the loader LoadBitmap,
// LoadIcon and LoadCursorImage use unless another one is set.
#include <cairo.h>

#include <cstring>

#include "platform/draw/images.h"
#include "platform/modules/modules.h"

namespace platform {

namespace {

// The bytes are borrowed, so they must outlive the decode; position is the offset of the next
// unread byte.
struct PngReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

// Cairo wants exactly length bytes or an error: with 10 bytes left, a request for 12 copies
// nothing and fails.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->position + length > reader->size)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

// out is written only once Cairo has decoded the whole image, so a failure leaves it as it was.
bool DecodePngImage(const uint8_t* png, uint32_t size, ImagePixels& out) {
    if (!png || size == 0)
        return false;
    PngReader reader{png, size, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo answers a surface object even for a failed load, so it is released on this path
        // too.
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    bool blackAndWhite = true;
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes and may exceed width * 4, while out.pixels is packed without
        // gaps.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            // RGB24 leaves the top byte undefined; it is set to opaque before alpha is read from
            // it.
            if (format == CAIRO_FORMAT_RGB24)
                p |= 0xFF000000u;
            unsigned alpha = p >> 24;
            // Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the
            // division.
            if (alpha != 0 && alpha != 255) {
                // Cairo keeps colours premultiplied; give them back whole.
                uint32_t result = p & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    unsigned c = (p >> shift) & 0xFF;
                    // Adding alpha / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 +
                    // 64) / 128 = 128.
                    result |= std::min(255u, (c * 255 + alpha / 2) / alpha) << shift;
                }
                p = result;
            }
            uint32_t rgb = p & 0xFFFFFF;
            // One pixel that is not opaque, or neither black nor white, settles it for the image.
            if (alpha != 255 || (rgb != 0 && rgb != 0xFFFFFF))
                blackAndWhite = false;
            out.pixels[static_cast<size_t>(y) * width + x] = p;
        }
    }
    out.monochrome = blackAndWhite;
    cairo_surface_destroy(surface);
    return true;
}

bool ModuleImageLoader(void* module, ImageKind kind, int id, ImagePixels& out) {
    ImageResource resource;
    auto* handle = static_cast<HMODULE>(module);
    bool found = false;
    switch (kind) {
    case ImageKind::Bitmap:
        found = LoadBitmapResource(handle, static_cast<uint32_t>(id), resource);
        break;
    case ImageKind::Icon:
        found = LoadIconResource(handle, static_cast<uint32_t>(id), resource);
        break;
    case ImageKind::Cursor:
        found = LoadCursorResource(handle, static_cast<uint32_t>(id), resource);
        break;
    }
    // The hotspot is filled in only after a successful decode; a kind outside the switch leaves
    // found false and fails here.
    if (!found || !DecodePngImage(resource.png, resource.size, out))
        return false;
    out.hotspotX = resource.hotSpotX;
    out.hotspotY = resource.hotSpotY;
    // Icons and cursors count as colour images even when their pixels are all black or white.
    if (kind != ImageKind::Bitmap)
        out.monochrome = false;
    return true;
}

} // namespace platform
