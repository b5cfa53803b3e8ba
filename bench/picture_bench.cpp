// Stored pictures drawn into a 1024 x 768 memory context, against the same
// pictures drawn straight through Cairo on an image surface of that size:
// a 1024 x 768 24-bit device-independent bitmap stretched over it, a
// 512 x 512 monochrome bitmap (kind 0) at natural size, and an enhanced
// metafile of 2,000 shapes (rectangles and ellipses with their own
// brushes) played over the whole surface. The Cairo side converts the
// pixels from the stored form as the picture code must. The bitmap works
// have goals; both sides count a checksum of the pixels they drew.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_goals.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/shell/picture_blocks.h"

namespace {

// Compares the stored-picture drawing code with direct Cairo calls on canvases of equal size. Our
// side builds a picture block before the loop and times only DrawPictureOnDc; the Cairo side
// starts from the same block or shape list, and its bitmap versions also time the pixel
// conversion. The bitmap pairs store a checksum of the canvas after the loop, outside the measured
// time, so their output can be compared. The metafile pair reports shapes drawn instead.
const BenchGoal DibGoal("PictureDib1024x768", 1.0);
const BenchGoal MonochromeGoal("PictureMono512", 1.0);

constexpr int Width = 1024, Height = 768;

// A checksum of rows of 32-bit pixels, their unused top byte left out.
double PixelSum(const uint32_t* pixels, int strideInPixels) {
    // Multiplying by 31 before each addition makes the order count: pixels 1 then 2 give 33, while
    // 2 then 1 give 63. The sum wraps at 64 bits, which is well defined for unsigned values.
    uint64_t sum = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            sum = sum * 31 + (pixels[static_cast<size_t>(y) * strideInPixels + x] & 0xFFFFFF);
    // The remainder stays below 2^30, so the double of the counter holds it exactly.
    return static_cast<double>(sum % 1000000007u);
}
constexpr int Shapes = 2000;

// Owns a memory context and the 32-bit bitmap selected into it. The object that was selected
// before is kept, because it has to go back before the bitmap is deleted.
struct MemoryCanvas {
    MemoryCanvas() {
        dc = platform::CreateCompatibleDC(nullptr);
        bitmap = platform::CreateBitmap(Width, Height, 1, 32, nullptr);
        old = platform::SelectObject(dc, bitmap);
    }
    ~MemoryCanvas() {
        // By the GDI rule a bitmap should not be deleted while it is selected into a context, so
        // the old object returns first.
        platform::SelectObject(dc, old);
        platform::DeleteObject(bitmap);
        platform::DeleteDC(dc);
    }
    // With natural false the picture is stretched over the whole 1024 x 768 rectangle; with true
    // it keeps its own size. The request holds only a pointer to the block's bytes, which have to
    // live until the call returns.
    void Draw(const std::vector<uint8_t>& block, bool natural) {
        PictureDrawRequest request;
        request.topLeft.Set(0, 0);
        request.bottomRight.Set(Width, Height);
        request.data = block.data();
        request.length = static_cast<uint32_t>(block.size());
        request.naturalSize = natural;
        DrawPictureOnDc(dc, request);
    }
    double Checksum() {
        // Rows of 32-bit pixels need no padding, so the buffer is exactly 1024 * 768 * 4 = 3145728
        // bytes and its stride equals Width.
        std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
        platform::GetBitmapBits(bitmap, static_cast<platform::LONG>(pixels.size() * 4), pixels.data());
        return PixelSum(pixels.data(), Width);
    }
    platform::HDC dc;
    platform::HBITMAP bitmap;
    platform::HGDIOBJ old;
};

struct CairoCanvas {
    CairoCanvas() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); // as our drawing
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    double Checksum() {
        // Cairo may hold back drawing, so the surface has to be flushed before its memory is read
        // directly.
        cairo_surface_flush(surface);
        return PixelSum(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface)),
                        cairo_image_surface_get_stride(surface) / 4);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// ---- The pictures ----

std::vector<uint8_t> ColourDib() {
    std::vector<uint8_t> block = picture_blocks::Dib(Width, Height, 24);
    // A gradient, so that nothing is uniform.
    size_t bits = 16 + 40, stride = (Width * 3 + 3) / 4 * 4;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Pixels start 56 bytes into the block, and each row is rounded up to a multiple of
            // four bytes; 1024 * 3 = 3072 already is one. The bytes are blue, green, red, each cut
            // to eight bits: x = 300, y = 10 gives 44, 10, 54. Rows are stored bottom-up, so y = 0
            // is the lowest line of the picture.
            uint8_t* p = block.data() + bits + y * stride + x * 3;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return block;
}

// Right and bottom lie one past the last pixel of a rectangle, and red is the lowest byte of the
// colour.
struct Shape {
    int left, top, right, bottom;
    uint32_t colour;
    bool ellipse;
};

std::vector<Shape> ShapeList() {
    std::vector<Shape> shapes;
    for (int i = 0; i < Shapes; ++i) {
        // The margins keep every shape on the surface: x is at most 963 and the width at most 59,
        // so right reaches 1022 at most, and bottom likewise 766. Shape 10 starts at 970 % 964 = 6
        // and 530 and is 30 wide and 20 high. Even numbers are rectangles, odd ones ellipses.
        int x = (i * 97) % (Width - 60), y = (i * 53) % (Height - 40);
        shapes.push_back({x, y, x + 20 + i % 40, y + 10 + i % 30,
                          static_cast<uint32_t>((i * 0x3F1B7) & 0xFFFFFF), i % 2 == 1});
    }
    return shapes;
}

std::vector<uint8_t> ShapesMetafile() {
    picture_blocks::EnhancedMetafileWriter emf(Width, Height);
    int slot = 1;
    for (const Shape& s : ShapeList()) {
        emf.Brush(slot, 0, s.colour);
        emf.Select(slot);
        if (s.ellipse)
            emf.Ellipse(s.left, s.top, s.right, s.bottom);
        else
            emf.Rectangle(s.left, s.top, s.right, s.bottom);
        // The stock object replaces the brush in the context, so the brush is no longer in use
        // when its slot is deleted.
        emf.SelectStock(0);
        emf.Delete(slot);
        // Slots run 1 to 7 and then start again at 1. Slot 0 is never used, as an enhanced
        // metafile reserves it for itself, and each slot has been freed before it comes round
        // again.
        slot = slot % 7 + 1;
    }
    return picture_blocks::EnhancedMetafileBlock(emf.Bits());
}

// ---- Ours ----

void DibOurs(benchmark::State& state) {
    MemoryCanvas canvas;
    std::vector<uint8_t> block = ColourDib();
    // The picture has the size of the surface, so each pass covers all of it and the checksum does
    // not depend on the number of passes.
    for (auto _ : state)
        canvas.Draw(block, false);
    state.counters[BenchResultCounter] = canvas.Checksum();
}

void MonochromeOurs(benchmark::State& state) {
    MemoryCanvas canvas;
    std::vector<uint8_t> block = picture_blocks::Monochrome(512, 512);
    for (auto _ : state)
        canvas.Draw(block, true);
    state.counters[BenchResultCounter] = canvas.Checksum();
}

void MetafileOurs(benchmark::State& state) {
    MemoryCanvas canvas;
    std::vector<uint8_t> block = ShapesMetafile();
    for (auto _ : state)
        canvas.Draw(block, false);
    state.SetItemsProcessed(state.iterations() * Shapes);
}

// ---- Cairo ----

void DibCairo(benchmark::State& state) {
    CairoCanvas canvas;
    std::vector<uint8_t> block = ColourDib();
    size_t bits = 16 + 40, stride = (Width * 3 + 3) / 4 * 4;
    for (auto _ : state) {
        // The bottom-up 24-bit rows become an image of 32-bit pixels.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
        // Cairo asks for a flush before its pixels are written directly and for the mark-dirty
        // call below afterwards; without the latter it may go on using stale contents.
        cairo_surface_flush(image);
        unsigned char* data = cairo_image_surface_get_data(image);
        int imageStride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < Height; ++y) {
            // Turns the picture over: the top line, y = 0, is read from stored row 767, at 56 +
            // 767 * 3072 = 2356280.
            const uint8_t* from = block.data() + bits + (Height - 1 - y) * stride;
            auto* to = reinterpret_cast<uint32_t*>(data + y * imageStride);
            // Stored bytes 44, 10, 54 become the pixel 0x00360A2C, with red above green above blue
            // as the RGB24 format wants.
            for (int x = 0; x < Width; ++x)
                to[x] = from[x * 3] | from[x * 3 + 1] << 8 | static_cast<uint32_t>(from[x * 3 + 2]) << 16;
        }
        cairo_surface_mark_dirty(image);
        cairo_set_source_surface(canvas.cr, image, 0, 0);
        cairo_paint(canvas.cr);
        // Drops only this function's reference. The context still holds the image as its source
        // until another is set or the context is destroyed.
        cairo_surface_destroy(image);
        // Keeps any drawing that Cairo has put off inside the measured time.
        cairo_surface_flush(canvas.surface);
    }
    state.counters[BenchResultCounter] = canvas.Checksum();
}

void MonochromeCairo(benchmark::State& state) {
    CairoCanvas canvas;
    std::vector<uint8_t> block = picture_blocks::Monochrome(512, 512);
    int rowBytes = 512 / 8;
    for (auto _ : state) {
        // Set bits black on white: a one-bit mask of the rows, its bit order
        // the machine's.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, 512, 512);
        cairo_surface_flush(mask);
        unsigned char* data = cairo_image_surface_get_data(mask);
        int maskStride = cairo_image_surface_get_stride(mask);
        for (int y = 0; y < 512; ++y)
            for (int b = 0; b < rowBytes; ++b) {
                // The one-bit rows start 30 bytes into the block, 64 bytes each, and are read
                // top-down without turning them over.
                uint8_t v = block[30 + y * rowBytes + b], r = 0;
                // Reverses the bits of the byte. The stored form has the leftmost pixel in the
                // highest bit, while Cairo's A1 format has it in the lowest on a little-endian
                // machine: 0x80 becomes 0x01 and 0xB0 becomes 0x0D.
                for (int i = 0; i < 8; ++i)
                    r = static_cast<uint8_t>(r | ((v >> i) & 1) << (7 - i));
                // Rows are placed by Cairo's own stride, which may be larger than the 64 bytes of
                // pixels.
                data[y * maskStride + b] = r;
            }
        cairo_surface_mark_dirty(mask);
        // White has to go down first over the 512 x 512 square; black is then painted through the
        // mask, so clear bits stay white.
        cairo_set_source_rgb(canvas.cr, 1, 1, 1);
        cairo_rectangle(canvas.cr, 0, 0, 512, 512);
        cairo_fill(canvas.cr);
        cairo_set_source_rgb(canvas.cr, 0, 0, 0);
        cairo_mask_surface(canvas.cr, mask, 0, 0);
        cairo_surface_destroy(mask);
        cairo_surface_flush(canvas.surface);
    }
    state.counters[BenchResultCounter] = canvas.Checksum();
}

void MetafileCairo(benchmark::State& state) {
    CairoCanvas canvas;
    std::vector<Shape> shapes = ShapeList();
    cairo_set_line_width(canvas.cr, 1);
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            double w = s.right - s.left, h = s.bottom - s.top;
            if (s.ellipse) {
                cairo_save(canvas.cr);
                // Moves the origin to the centre and scales a unit circle to the half width and
                // half height. Shape 1, at 97, 53 and 21 x 11 in size, gets the centre 107.5, 58.5
                // and radii 10.5 and 5.5.
                cairo_translate(canvas.cr, s.left + w / 2, s.top + h / 2);
                cairo_scale(canvas.cr, w / 2, h / 2);
                cairo_arc(canvas.cr, 0, 0, 1, 0, 2 * M_PI);
                // Restoring before the stroke keeps the outline one pixel wide instead of
                // stretching it with the ellipse. The path survives, as it is not part of the
                // saved state.
                cairo_restore(canvas.cr);
            } else {
                // The half-pixel inset puts the one-pixel outline on whole pixels: shape 0, from 0
                // to 20 across, gets a path from 0.5 to 19.5 and covers columns 0 to 19.
                cairo_rectangle(canvas.cr, s.left + 0.5, s.top + 0.5, w - 1, h - 1);
            }
            cairo_set_source_rgb(canvas.cr, (s.colour & 0xFF) / 255.0, ((s.colour >> 8) & 0xFF) / 255.0,
                                 ((s.colour >> 16) & 0xFF) / 255.0);
            // Keeps the path, which the black outline below still needs.
            cairo_fill_preserve(canvas.cr);
            cairo_set_source_rgb(canvas.cr, 0, 0, 0);
            // Also clears the path; otherwise the next shape would be added to this one.
            cairo_stroke(canvas.cr);
        }
        cairo_surface_flush(canvas.surface);
    }
    state.SetItemsProcessed(state.iterations() * Shapes);
}

} // namespace

// The part of a name before the slash joins our side and the Cairo side into a pair, and the two
// bitmap names are the ones given to the goals above.
BENCHMARK(DibOurs)->Name("PictureDib1024x768/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DibCairo)->Name("PictureDib1024x768/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(MonochromeOurs)->Name("PictureMono512/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MonochromeCairo)->Name("PictureMono512/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(MetafileOurs)->Name("PictureEmf2000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MetafileCairo)->Name("PictureEmf2000/cairo")->Unit(benchmark::kMillisecond);
