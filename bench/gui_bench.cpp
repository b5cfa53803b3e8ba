// The window manager against doing the same work by hand: posting and
// dispatching messages against a std::deque with a table of the windows'
// procedures, and painting
// a window with 100 child windows against compositing 100 Cairo surfaces.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <deque>
#include <unordered_map>
#include <vector>

#include "bench/bench_goals.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"

using namespace platform;

namespace {

// MessageCount has to stay a multiple of Batch: the loops post whole batches, 1000 of 1000 here,
// and a Batch of 300 would post 1,000,200 and fail the check on g_handled.
constexpr int MessageCount = 1000000;
constexpr int Batch = 1000;
constexpr int ChildCount = 100;
constexpr int PaintCount = 10000;

// The sum of wParam over the WM_USER messages handled. Every post carries 1, so the sum equals the
// number of messages; both sides set it to 0 at the start of an iteration.
int64_t g_handled = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        g_handled += static_cast<int64_t>(wParam);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Made by the first call of OpenHeadless, which therefore has to come before a window of the
// painting class is drawn.
HBRUSH g_childBrush = nullptr;

// Serves the parent and its children alike, filling just the rectangle that needs paint. The
// BeginPaint and EndPaint pair is what marks the window as painted; without it WM_PAINT would keep
// coming and the drain loops in Paint100Ours would not end.
LRESULT PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, g_childBrush);
        EndPaint(window, &paint);
        return 0;
    }
    // A nonzero answer says the background is dealt with, so the fill in WM_PAINT is the one fill
    // of each window.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(window, message, wParam, lParam);
}

void OpenHeadless() {
    setenv("ZERVA_DISPLAY", "headless", 1);
    OpenDisplay();
    // Each benchmark function calls this, and the library may call a function more than once, so
    // the classes and the brush are made once per process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASS counting;
    counting.lpfnWndProc = CountingProc;
    counting.lpszClassName = "BenchCounting";
    RegisterClass(&counting);
    WNDCLASS painting;
    painting.lpfnWndProc = PaintingProc;
    painting.lpszClassName = "BenchPainting";
    RegisterClass(&painting);
    g_childBrush = CreateSolidBrush(RGB(200, 220, 240));
}

void PostDispatchOurs(benchmark::State& state) {
    OpenHeadless();
    HWND window =
        CreateWindowEx(0, "BenchCounting", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        g_handled = 0;
        // Posting and draining take turns, so the queue holds about one batch at a time instead of
        // the whole million.
        for (int done = 0; done < MessageCount; done += Batch) {
            for (int i = 0; i < Batch; ++i)
                PostMessage(window, WM_USER, 1, i);
            MSG message;
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&message);
        }
        benchmark::DoNotOptimize(g_handled);
        // One lost message would leave the sum at 999,999, so a fast time got by dropping messages
        // is not reported as a good one.
        if (g_handled != MessageCount)
            state.SkipWithError("not every message was handled");
    }
    DestroyWindow(window);
}
// The two strings are the parts of the benchmark names around the slash, and 1.5 allows ours one
// and a half times the deque's time.
const BenchGoal PostDispatchGoal("PostDispatch1M", "deque", 1.5);

BENCHMARK(PostDispatchOurs)->Name("PostDispatch1M/ours")->Unit(benchmark::kMillisecond);

// The same work on a plain queue: a post looks its window up in a table of
// the windows and stamps the message with the clock and the cursor, and a
// dispatch looks the window's procedure up again, as the window manager
// does.
void PostDispatchDeque(benchmark::State& state) {
    OpenHeadless();
    HWND window =
        CreateWindowEx(0, "BenchCounting", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::unordered_map<HWND, WNDPROC> procedures{{window, CountingProc}};
    uint32_t clock = 0;
    POINT cursor{};
    // Keeps the compiler from simply folding the two zero values into the message, so that
    // stamping costs something.
    benchmark::DoNotOptimize(clock);
    benchmark::DoNotOptimize(cursor);
    std::deque<MSG> queue;
    for (auto _ : state) {
        g_handled = 0;
        for (int done = 0; done < MessageCount; done += Batch) {
            for (int i = 0; i < Batch; ++i) {
                // The window is in the table, so this lookup succeeds each time; it is there for
                // its cost.
                if (procedures.find(window) == procedures.end())
                    continue;
                MSG message;
                message.hwnd = window;
                message.message = WM_USER;
                message.wParam = 1;
                message.lParam = i;
                message.time = clock;
                message.pt = cursor;
                queue.push_back(message);
            }
            while (!queue.empty()) {
                // Copied out before the pop, since pop_front destroys the element and a reference
                // to it would dangle.
                MSG message = queue.front();
                queue.pop_front();
                auto found = procedures.find(message.hwnd);
                if (found != procedures.end())
                    found->second(message.hwnd, message.message, message.wParam, message.lParam);
            }
        }
        benchmark::DoNotOptimize(g_handled);
        if (g_handled != MessageCount)
            state.SkipWithError("not every message was handled");
    }
    DestroyWindow(window);
}
BENCHMARK(PostDispatchDeque)->Name("PostDispatch1M/deque")->Unit(benchmark::kMillisecond);

// A 10 x 10 grid of 60 x 40 child windows over a 640 x 440 parent.
RECT ChildRect(int i) {
    // Child 37 is in column 7 and row 3, so it starts at 450, 134. The last one, 99, ends at 638,
    // 438, which keeps the grid inside the parent with gaps of 4 pixels.
    int x = (i % 10) * 64 + 2;
    int y = (i / 10) * 44 + 2;
    return RECT{x, y, x + 60, y + 40};
}

void Paint100Ours(benchmark::State& state) {
    OpenHeadless();
    // WS_CLIPCHILDREN keeps the parent's fill off the areas of its children.
    HWND parent = CreateWindowEx(0, "BenchPainting", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640,
                                 440, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < ChildCount; ++i) {
        RECT r = ChildRect(i);
        CreateWindowEx(0, "BenchPainting", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r.left, r.top,
                       r.right - r.left, r.bottom - r.top, parent,
                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(i + 1)), nullptr, nullptr);
    }
    // Drains what creating and first showing the windows left behind, so that it is not measured.
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    for (auto _ : state) {
        for (int n = 0; n < PaintCount; ++n) {
            // Marks the parent and all children as needing paint without painting them at once;
            // the loop below then fetches and dispatches one WM_PAINT per window, 101 a round.
            RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            while (PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
                DispatchMessage(&message);
        }
    }
    DestroyWindow(parent);
}
BENCHMARK(Paint100Ours)->Name("Paint10kOf100Children/ours")->Unit(benchmark::kMillisecond);

void Paint100Cairo(benchmark::State& state) {
    OpenHeadless();
    Framebuffer& fb = ScreenFramebuffer();
    // The surface draws straight into the framebuffer's memory without a copy. Cairo wants the
    // stride in bytes, and an RGB24 pixel takes 4 of them.
    cairo_surface_t* screen = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(fb.pixels), CAIRO_FORMAT_RGB24, fb.width, fb.height, fb.stride * 4);
    std::vector<cairo_surface_t*> children;
    for (int i = 0; i < ChildCount; ++i)
        children.push_back(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 40));
    for (auto _ : state) {
        for (int n = 0; n < PaintCount; ++n) {
            cairo_t* cr = cairo_create(screen);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            // The parent's background, then every child drawn into its own
            // surface and placed on the screen.
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_rectangle(cr, 0, 0, 640, 440);
            cairo_fill(cr);
            for (int i = 0; i < ChildCount; ++i) {
                cairo_t* child = cairo_create(children[i]);
                // The colour of g_childBrush, scaled from 0 to 255 down to Cairo's 0 to 1.
                cairo_set_source_rgb(child, 200 / 255.0, 220 / 255.0, 240 / 255.0);
                cairo_paint(child);
                cairo_destroy(child);
                RECT r = ChildRect(i);
                // The offset puts the child surface's origin on the child's corner; the rectangle
                // then limits the fill to its 60 x 40 pixels.
                cairo_set_source_surface(cr, children[i], r.left, r.top);
                cairo_rectangle(cr, r.left, r.top, 60, 40);
                cairo_fill(cr);
            }
            cairo_destroy(cr);
            // Cairo wrote the pixels without going through the display, so the changed area is
            // reported here.
            MarkScreenChanged(0, 0, 640, 440);
        }
    }
    for (cairo_surface_t* child : children)
        cairo_surface_destroy(child);
    // Frees the surface alone; the pixels belong to the framebuffer and stay.
    cairo_surface_destroy(screen);
}
BENCHMARK(Paint100Cairo)->Name("Paint10kOf100Children/cairo")->Unit(benchmark::kMillisecond);

} // namespace
