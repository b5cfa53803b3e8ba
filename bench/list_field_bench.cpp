// The list field over 100,000 lines of customers ("Customer 000001 ..."),
// 300 x 420 pixels, realised in a window on the headless display.
//
// Page Down: 1,000 Page Down keys from the first line, each drawing the page
// it uncovers. The peer is raw Cairo drawing the same rows (the page of the
// current line, as many rows as the list shows) in the same face and size:
// the rows' background filled and each row's text shown. Both count the sum
// of the current line after each key.
//
// Type-ahead: the text of the last line typed character by character from
// the first line, each character searching from line 1 for the first line
// that begins with the text typed so far (leading blanks trimmed, compared
// upper-cased). The peer scans the same texts in a std::vector<std::string>
// the same way. Both count the sum of the lines found.
//
// Goals: at most 2 x Cairo's time and under 2 ms a page; type-ahead at most
// 3 x the scan.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/field_windows.h"
#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "fields/list_field_base.h"
#include "shell/app/default_fonts.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/container_object.h"

namespace {

using namespace field_windows;

BenchGoal pageDownGoal("ListPageDown", "cairo", 2.0);
BenchGoal typeAheadGoal("ListTypeAhead", "scan", 3.0);

constexpr int32_t LineCountInList = 100000;
constexpr int PageDowns = 1000;
constexpr int16_t ListWidth = 300;
constexpr int16_t ListHeight = 420;

// The text of line n (1-based): a customer number, a name, a town and a
// balance, the same for both sides.
std::string LineText(int32_t n) {
    static const char* const Names[] = {"Harbour Supplies", "Northwind Traders", "Alder & Sons",
                                        "Blue Mill Bakery", "Cedar Print Works", "Fenwick Garden Centre",
                                        "Granite Tools",    "Marsh Lane Motors"};
    static const char* const Towns[] = {"Leeds", "Bristol", "York", "Norwich", "Exeter", "Carlisle", "Bath"};
    char text[96];
    std::snprintf(text, sizeof text, "Customer %06d  %s  %s  %d.%02d", n, Names[n % 8], Towns[n % 7],
                  (n * 37) % 9000, n % 100);
    return text;
}

// The list, counting the rows it draws.
class CountingList : public ListFieldBase {
public:
    using ListFieldBase::ListFieldBase;
    void DrawLine(int32_t line, int32_t horizontal, Rect row, bool erase) override {
        ++drawn;
        ListFieldBase::DrawLine(line, horizontal, row, erase);
    }
    int64_t drawn = 0;
};

struct OurList {
    OurList() {
        BuildCharacterSets();
        main = OpenMainWindow();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(0, 0, 400, 500), KindSystemMenu, true);
        list = new CountingList(7, content, Rect::Make(10, 10, 10 + ListWidth, 10 + ListHeight));
        FontSpec::Copy(list->m_port.m_font, DefaultFontSpec());
        String255 text;
        for (int32_t n = 1; n <= LineCountInList; ++n) {
            text.SetText(LineText(n).c_str());
            list->InsertLine(0, text, static_cast<uint32_t>(n));
        }
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    ~OurList() {
        CloseAllWindows();
        CloseMainWindow(main);
    }
    void Top() {
        list->ResetTypeAhead();
        list->ScrollToLine(1, false, true);
        Pump();
    }
    void Press(const KeyCode& key) {
        ActionResult result;
        list->HandleKey(key, result);
        Pump();
    }
    int32_t RowsShown() const {
        Rect inner{};
        list->GetInnerRect(inner);
        return (inner.bottom - inner.top) / list->LineHeight();
    }
    HWND main;
    ContainerObject* content;
    NativeWindow* window;
    CountingList* list;
};

void PageDownOurs(benchmark::State& state) {
    OurList c;
    KeyCode pageDown{};
    MakeSpecialKeyCode(pageDown, KeyPageDown, false, false, false);
    int64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.Top();
        sum = 0;
        state.ResumeTiming();
        c.list->drawn = 0;
        for (int i = 0; i < PageDowns; ++i) {
            c.Press(pageDown);
            sum += c.list->CurrentLine();
        }
    }
    // Each Page Down uncovers a whole page: a list that drew fewer rows did
    // not show the pages, and its time says nothing.
    int64_t expected = static_cast<int64_t>(PageDowns) * c.RowsShown();
    if (c.list->drawn < expected)
        state.SkipWithError(("the Page Down keys drew " + std::to_string(c.list->drawn) + " rows of " +
                             std::to_string(expected) + ": the list does not scroll to its current line")
                                .c_str());
    state.counters["rows_drawn"] = static_cast<double>(c.list->drawn);
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations() * PageDowns) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = c.RowsShown();
}

// Cairo in the list's face: Liberation Sans (the stand-in of "Helv") at the
// list font's 11 pixels, no antialiasing, on an image surface the size of
// the list.
void PageDownCairo(benchmark::State& state) {
    int32_t rows = 0, lineHeight = 0;
    {
        OurList c;
        rows = c.RowsShown();
        lineHeight = c.list->LineHeight();
    }
    std::vector<std::string> texts;
    texts.reserve(LineCountInList);
    for (int32_t n = 1; n <= LineCountInList; ++n)
        texts.push_back(LineText(n));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ListWidth, ListHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        int32_t current = 1;
        for (int i = 0; i < PageDowns; ++i) {
            current = std::min(current + rows, LineCountInList);
            sum += current;
            int32_t first = std::max(1, current - rows + 1);
            for (int32_t row = 0; row < rows && first + row <= LineCountInList; ++row) {
                double top = 1 + row * lineHeight;
                bool selected = first + row == current;
                cairo_set_source_rgb(cr, selected ? 0 : 1, selected ? 0 : 1, selected ? 0.5 : 1);
                cairo_rectangle(cr, 1, top, ListWidth - 2, lineHeight);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, selected ? 1 : 0, selected ? 1 : 0, selected ? 1 : 0);
                cairo_move_to(cr, 3, top + lineHeight - 3);
                cairo_show_text(cr, texts[static_cast<size_t>(first + row - 1)].c_str());
            }
            cairo_surface_flush(surface);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    state.counters["rows"] = rows;
}

void TypeAheadOurs(benchmark::State& state) {
    OurList c;
    const std::string typed = LineText(LineCountInList);
    int64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.Top();
        sum = 0;
        state.ResumeTiming();
        for (char character : typed) {
            KeyCode key{};
            MakeCharacterKeyCode(key, static_cast<uint8_t>(character), false, false, false);
            c.Press(key);
            sum += c.list->CurrentLine();
        }
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
}

// The first line (1-based) that begins with the prefix once its leading
// blanks are trimmed, compared upper-cased; 0 for none.
int32_t Scan(const std::vector<std::string>& texts, const std::string& prefix) {
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos || text.size() - start < prefix.size())
            continue;
        size_t k = 0;
        while (k < prefix.size() && std::toupper(static_cast<unsigned char>(text[start + k])) ==
                                        static_cast<unsigned char>(prefix[k]))
            ++k;
        if (k == prefix.size())
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

void TypeAheadScan(benchmark::State& state) {
    std::vector<std::string> texts;
    texts.reserve(LineCountInList);
    for (int32_t n = 1; n <= LineCountInList; ++n)
        texts.push_back(LineText(n));
    const std::string typed = LineText(LineCountInList);
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        std::string prefix;
        for (char character : typed) {
            prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
            sum += Scan(texts, prefix);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
}

} // namespace

BENCHMARK(PageDownOurs)->Name("ListPageDown/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownCairo)->Name("ListPageDown/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeAheadOurs)->Name("ListTypeAhead/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeAheadScan)->Name("ListTypeAhead/scan")->Unit(benchmark::kMillisecond);
