/*
 * Converts pictures between BMP and PNG bytes held in strings, wholly in memory. Towards PNG, the
 * BMP's header fields are read and checked, the DIB decoder turns its rows into 32-bit pixels, and
 * cairo encodes those through a callback that appends to a string. Towards BMP, the PNG is decoded
 * to pixels, then the headers and 24-bit rows are written out by hand. Both directions report
 * failure as an empty string and refuse sides above the same limit.
 */
#include "platform/clipboard/picture_files.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/draw/gdi_internal.h"
#include "platform/draw/images.h"

namespace platform {

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
// Keeps the 32-bit sizes in BmpFromPng from wrapping: 16384 by 16384 pixels of 24 bits take 49152
// * 16384 = 805306368 bytes.
constexpr int32_t LargestSide = 16384;

// Little-endian, at any alignment. Each byte goes through uint8_t first, else a negative char
// would spread its sign over the higher bits. The caller ensures that at + 3 is inside the string.
uint32_t Read32(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]))
                                                           << 24;
}

uint16_t Read16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The pixels of the BMP file, top row first; false unless every byte they
// need is there.
bool DecodeBmp(const std::string& bmp, std::vector<uint32_t>& pixels, int& width, int& height) {
    // Checked before any field is read: the fields below all lie within these first 54 bytes.
    if (bmp.size() < FileHeaderSize + InfoHeaderSize || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    uint32_t headerSize = Read32(bmp, FileHeaderSize);
    int32_t w = static_cast<int32_t>(Read32(bmp, FileHeaderSize + 4));
    int32_t h = static_cast<int32_t>(Read32(bmp, FileHeaderSize + 8));
    uint16_t bitCount = Read16(bmp, FileHeaderSize + 14);
    uint32_t compression = Read32(bmp, FileHeaderSize + 16);
    uint32_t colours = Read32(bmp, FileHeaderSize + 32);
    uint64_t pixelsAt = Read32(bmp, 10);
    // A negative height marks rows stored top first. Widening before the negation keeps the lowest
    // int32_t from overflowing.
    int64_t rows = h < 0 ? -int64_t{h} : h;
    bool depth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
    if (headerSize < InfoHeaderSize || compression != 0 || !depth || w <= 0 || w > LargestSide || rows == 0 ||
        rows > LargestSide)
        return false;
    // Zero stands for a full table: at 8 bits, 256 entries of 4 bytes each.
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    uint64_t tableEnd = FileHeaderSize + uint64_t{headerSize} + (bitCount <= 8 ? uint64_t{colours} * 4 : 0);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
    // bytes.
    uint64_t stride = (uint64_t{static_cast<uint32_t>(w)} * bitCount + 31) / 32 * 4;
    // Computed in 64 bits so that large header values cannot wrap past the test. A gap between
    // table and pixels is allowed, an overlap is not. DecodeDib gets bare pointers without a
    // length, so this has to come first.
    if (colours > 256 || tableEnd > bmp.size() || pixelsAt < tableEnd ||
        pixelsAt + stride * static_cast<uint64_t>(rows) > bmp.size())
        return false;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bmp.data() + FileHeaderSize);
    return DecodeDib(nullptr, info, bmp.data() + pixelsAt, DIB_RGB_COLORS, pixels, width, height);
}

} // namespace

std::string PngFromBmp(const std::string& bmp) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!DecodeBmp(bmp, pixels, width, height))
        return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because cairo chooses its own stride, which need not be width * 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(surface);
    std::string png;
    // A failed write may have appended some chunks already; they are dropped so that failure is
    // always empty.
    if (cairo_surface_write_to_png_stream(surface, Append, &png) != CAIRO_STATUS_SUCCESS)
        png.clear();
    cairo_surface_destroy(surface);
    return png;
}

std::string BmpFromPng(const std::string& png) {
    ImagePixels image;
    if (!DecodePngImage(reinterpret_cast<const uint8_t*>(png.data()), static_cast<uint32_t>(png.size()), image) ||
        image.width <= 0 || image.height <= 0 || image.width > LargestSide || image.height > LargestSide)
        return {};
    uint32_t stride = (static_cast<uint32_t>(image.width) * 24 + 31) / 32 * 4;
    uint32_t bitsSize = stride * static_cast<uint32_t>(image.height);
    uint32_t pixelsAt = FileHeaderSize + InfoHeaderSize;
    std::string bmp = "BM";
    Put32(bmp, pixelsAt + bitsSize);
    Put32(bmp, 0);
    Put32(bmp, pixelsAt);
    Put32(bmp, InfoHeaderSize);
    Put32(bmp, static_cast<uint32_t>(image.width));
    // A positive height declares the rows bottom up, which the loop below must match.
    Put32(bmp, static_cast<uint32_t>(image.height));
    Put16(bmp, 1);
    Put16(bmp, 24);
    Put32(bmp, 0);
    Put32(bmp, bitsSize);
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, 0);
    Put32(bmp, 0);
    // Reused for every row. Only the first width * 3 bytes are overwritten, so the padding stays
    // zero.
    std::string row(stride, '\0');
    // Rows from the bottom up; the colours blended onto white by alpha.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            uint32_t alpha = p >> 24;
            for (int c = 0; c < 3; ++c) {
                uint32_t channel = (p >> (8 * c)) & 0xFF;
                // Straight alpha over white, rounded: channel 0 at alpha 128 gives (0 + 255 * 127
                // + 127) / 255 = 127, and alpha 0 gives 255 whatever the channel.
                row[static_cast<size_t>(x) * 3 + c] =
                    static_cast<char>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
            }
        }
        bmp += row;
    }
    return bmp;
}

} // namespace platform
