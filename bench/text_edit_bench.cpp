// The text edit control over 1 MB of words in paragraphs of 600 characters,
// a multi-line control 400 pixels wide on the headless display: 1,000
// characters typed at the start and at the end of the text (each keystroke
// rewraps from its line and draws the lines it changed), a new text broken
// into lines to its end, and the whole text rewrapped at 300 pixels. The
// peer is GTK's text buffer with Pango: each keystroke inserts into the
// buffer and lays out and draws its paragraph with Pango and Cairo; the set
// and the rewrap are Pango's word wrap of the whole text at the same widths
// and font. Without GTK and Pango the peer is left out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/bench_goals.h"
#include "fields/text_edit_control.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "shell/app/default_fonts.h"
#include "shell/app/platform_startup.h"
#include "windows/container_object.h"

#ifdef ZERVA_BENCH_GTK
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#endif

namespace {

BenchGoal typingStartGoal("TextEditTypeAtStart", 0.5);
BenchGoal typingEndGoal("TextEditTypeAtEnd", 0.5);
BenchGoal setGoal("TextEditSetText", 0.2);
BenchGoal rewrapGoal("TextEditRewrap", 0.2);

constexpr int32_t TextBytes = 1 << 20;
constexpr int32_t ParagraphLength = 600;
constexpr int Typed = 1000;
constexpr int16_t Width = 400;
constexpr int16_t NarrowWidth = 300;

// Words of 2 to 9 letters from a fixed sequence, in paragraphs of 600
// characters separated by the break character.
std::string Words(char paragraphBreak) {
    std::string text;
    text.reserve(TextBytes);
    uint32_t seed = 12345;
    int32_t inParagraph = 0;
    while (static_cast<int32_t>(text.size()) < TextBytes) {
        seed = seed * 1103515245u + 12345u;
        int length = 2 + static_cast<int>((seed >> 16) % 8);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('a' + (seed >> 16) % 26);
        }
        inParagraph += length;
        if (inParagraph >= ParagraphLength) {
            text += paragraphBreak;
            inParagraph = 0;
        } else {
            text += ' ';
            ++inParagraph;
        }
    }
    text.resize(TextBytes);
    return text;
}

struct OurControl {
    OurControl() {
        setenv("ZERVA_DISPLAY", "headless", 1);
        platform::OpenDisplay();
        BuildCharacterSets();
        dc = platform::CreateScreenDC();
        edit = new TextEditControl(1, &container, Rect::Make(0, 0, Width, 600));
        FontSpec::Copy(edit->m_port.m_font, DefaultFontSpec());
        edit->SetMultiLine(true);
        edit->SetGrowWhileTyping(true);
        edit->Realise();
        // Realising sizes the object from its class; the bench's control
        // keeps its own rectangle.
        edit->m_rect = Rect::Make(0, 0, Width, 600);
        text = Words('\r');
    }
    ~OurControl() { platform::DeleteDC(dc); }
    void SetText() {
        edit->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false);
        edit->Lines().LineCount();
    }
    void Type(bool atEnd) {
        int32_t at = atEnd ? edit->TextLength() : 0;
        edit->SetSelection(at, at);
        for (int i = 0; i < Typed; ++i) {
            edit->TypeCharacter(static_cast<uint8_t>(i % 7 == 6 ? ' ' : 'a' + i % 26));
            int32_t first = 0, last = 0;
            edit->ChangedLines(first, last);
            edit->PaintLines(dc, Point{0, 0}, first, last);
        }
    }
    platform::HDC dc;
    ContainerObject container{1};
    TextEditControl* edit;
    std::string text;
};

void TypeOurs(benchmark::State& state, bool atEnd) {
    OurControl c;
    for (auto _ : state) {
        state.PauseTiming();
        c.SetText();
        state.ResumeTiming();
        c.Type(atEnd);
    }
    state.counters[BenchResultCounter] = c.edit->TextLength();
}

void SetTextOurs(benchmark::State& state) {
    OurControl c;
    for (auto _ : state)
        c.SetText();
    state.counters[BenchResultCounter] = c.edit->TextLength();
    state.counters["lines"] = c.edit->Lines().LineCount();
}

void RewrapOurs(benchmark::State& state) {
    OurControl c;
    for (auto _ : state) {
        state.PauseTiming();
        c.edit->m_rect.right = Width;
        c.SetText();
        state.ResumeTiming();
        c.edit->m_rect.right = NarrowWidth;
        c.edit->Lines().LineCount();
    }
    state.counters[BenchResultCounter] = c.edit->TextLength();
    state.counters["lines"] = c.edit->Lines().LineCount();
}

#ifdef ZERVA_BENCH_GTK

// Pango in the font and size of the control's, on an image surface.
struct PangoPeer {
    PangoPeer() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cr = cairo_create(surface);
        layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Liberation Sans");
        pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, Width * PANGO_SCALE);
        text = Words('\n');
    }
    ~PangoPeer() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    int Lines(const std::string& all, int width) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_text(layout, all.data(), static_cast<int>(all.size()));
        return pango_layout_get_line_count(layout);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoLayout* layout;
    std::string text;
};

void TypeGtk(benchmark::State& state, bool atEnd) {
    PangoPeer p;
    int64_t length = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
        gtk_text_buffer_set_text(buffer, p.text.data(), static_cast<int>(p.text.size()));
        state.ResumeTiming();
        for (int i = 0; i < Typed; ++i) {
            GtkTextIter at;
            if (atEnd)
                gtk_text_buffer_get_end_iter(buffer, &at);
            else
                gtk_text_buffer_get_start_iter(buffer, &at);
            char c = static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
            gtk_text_buffer_insert(buffer, &at, &c, 1);
            // The paragraph of the insertion, laid out and drawn.
            GtkTextIter start = at, end = at;
            gtk_text_iter_set_line_offset(&start, 0);
            if (!gtk_text_iter_ends_line(&end))
                gtk_text_iter_forward_to_line_end(&end);
            char* paragraph = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            pango_layout_set_text(p.layout, paragraph, -1);
            cairo_move_to(p.cr, 0, 0);
            pango_cairo_show_layout(p.cr, p.layout);
            g_free(paragraph);
        }
        cairo_surface_flush(p.surface);
        length = gtk_text_buffer_get_char_count(buffer);
        state.PauseTiming();
        g_object_unref(buffer);
        state.ResumeTiming();
    }
    state.counters[BenchResultCounter] = static_cast<double>(length);
}

void SetTextPango(benchmark::State& state) {
    PangoPeer p;
    int lines = 0;
    for (auto _ : state)
        lines = p.Lines(p.text, Width);
    state.counters[BenchResultCounter] = static_cast<double>(p.text.size());
    state.counters["lines"] = lines;
}

void RewrapPango(benchmark::State& state) {
    PangoPeer p;
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Lines(p.text, Width);
        state.ResumeTiming();
        pango_layout_set_width(p.layout, NarrowWidth * PANGO_SCALE);
        lines = pango_layout_get_line_count(p.layout);
    }
    state.counters[BenchResultCounter] = static_cast<double>(p.text.size());
    state.counters["lines"] = lines;
}

#endif

} // namespace

BENCHMARK_CAPTURE(TypeOurs, start, false)->Name("TextEditTypeAtStart/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TypeOurs, end, true)->Name("TextEditTypeAtEnd/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SetTextOurs)->Name("TextEditSetText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RewrapOurs)->Name("TextEditRewrap/ours")->Unit(benchmark::kMillisecond);
#ifdef ZERVA_BENCH_GTK
BENCHMARK_CAPTURE(TypeGtk, start, false)->Name("TextEditTypeAtStart/gtk")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TypeGtk, end, true)->Name("TextEditTypeAtEnd/gtk")->Unit(benchmark::kMillisecond);
BENCHMARK(SetTextPango)->Name("TextEditSetText/pango")->Unit(benchmark::kMillisecond);
BENCHMARK(RewrapPango)->Name("TextEditRewrap/pango")->Unit(benchmark::kMillisecond);
#endif
