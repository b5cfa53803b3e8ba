// 10,000 text outputs of 20 characters and 10,000 rectangle fills through
// the drawing port on the headless display, against the same drawing
// straight through Cairo on an image surface of the same size.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "shell/app/default_fonts.h"
#include "shell/drawing/drawing_port.h"

namespace {

// Draws the same sequence of texts or rectangles on both sides, with positions and colours worked
// out from the call's number. HeadlessPort and CairoCanvas set up their surfaces before the timed
// loop and release them after it. Each pass makes Calls outputs, and the reported rate is per
// output, not per pass.
constexpr int Calls = 10000;
const char Text20[] = "The quick brown fox.";
// One is taken off for the closing zero. TextOutOurs passes a length of 20 as a plain number, so a
// text of another length must not compile.
static_assert(sizeof(Text20) - 1 == 20);

struct HeadlessPort {
    HeadlessPort() {
        // Has to come before OpenDisplay, so that the choice of display is already there when it
        // opens.
        setenv("ZERVA_DISPLAY", "headless", 1);
        platform::OpenDisplay();
        dc = platform::CreateScreenDC();
        port = new DrawingPort(dc);
    }
    ~HeadlessPort() {
        // The port goes before the context it was made on.
        delete port;
        platform::DeleteDC(dc);
    }
    platform::HDC dc;
    DrawingPort* port;
};

struct CairoCanvas {
    CairoCanvas() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_t* options = cairo_font_options_create();
        // Text has its own antialiasing setting; the one set on cr above covers only shapes.
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_set_font_options(cr, options);
        // cairo_set_font_options took a copy, so the options can go at once.
        cairo_font_options_destroy(options);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

void TextOutOurs(benchmark::State& state) {
    HeadlessPort p;
    const FontSpec& font = DefaultFontSpec();
    const auto* text = reinterpret_cast<const uint8_t*>(Text20);
    for (auto _ : state) {
        // The steps scatter the texts and repeat exactly in the peer: call 100 goes to x = 3700 %
        // 900 = 100 and y = 1300 % 740 = 560.
        for (int i = 0; i < Calls; ++i)
            p.port->DrawText(static_cast<int16_t>((i * 37) % 900), static_cast<int16_t>((i * 13) % 740), text,
                             20, font, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * Calls);
}

void TextOutCairo(benchmark::State& state) {
    CairoCanvas c;
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            cairo_set_source_rgb(c.cr, 0, 0, 0);
            // Cairo's y is the baseline, so ten is added; at y = 0 the letters would otherwise lie
            // above the surface.
            cairo_move_to(c.cr, (i * 37) % 900, (i * 13) % 740 + 10);
            cairo_show_text(c.cr, Text20);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * Calls);
}

void FillRectOurs(benchmark::State& state) {
    HeadlessPort p;
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            // A rectangle ends at 959, 719 at the most, so each one lies fully inside 1024 by 768
            // and none is cheaper through clipping.
            int x = (i * 37) % 900, y = (i * 13) % 700;
            p.port->FillRect(Rect::Make(x, y, x + 60, y + 20),
                             static_cast<ColourValue>(i * 0x10203) & 0xFFFFFF, 0, 0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * Calls);
}

void FillRectCairo(benchmark::State& state) {
    CairoCanvas c;
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i) {
            int x = (i * 37) % 900, y = (i * 13) % 700;
            // The largest product, 9999 * 66051 = 660443949, fits an int. The mask keeps 24 bits:
            // call 256 gives 0x1020300, which becomes 0x020300.
            uint32_t colour = static_cast<uint32_t>(i * 0x10203) & 0xFFFFFF;
            // Red is in the lowest byte. Call 1 has the colour 0x010203, so red is 3, green 2 and
            // blue 1, each divided by 255 for Cairo.
            cairo_set_source_rgb(c.cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                 ((colour >> 16) & 0xFF) / 255.0);
            cairo_rectangle(c.cr, x, y, 60, 20);
            cairo_fill(c.cr);
        }
        cairo_surface_flush(c.surface);
    }
    state.SetItemsProcessed(state.iterations() * Calls);
}

} // namespace

// With no fixed iteration count, the benchmark library repeats the passes until it has run long
// enough to measure.
BENCHMARK(TextOutOurs)->Name("TextOut10k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextOutCairo)->Name("TextOut10k/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(FillRectOurs)->Name("FillRect10k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FillRectCairo)->Name("FillRect10k/cairo")->Unit(benchmark::kMillisecond);
