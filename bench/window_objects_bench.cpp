// Painting a window of 500 fields and moving the pointer over it, against
// the same window made of 500 child windows of the window manager.
//
// Ours: the window's native window is invalidated and its paint message
// dispatched; the window fills its background and paints each field that
// meets the update, piece by piece (its back colour and its frame); each
// field counts its paint. The peer invalidates each child and dispatches
// their paint messages; each child fills its back colour, frames itself and
// counts its paint. Both count 1,000 times 500 paints.
//
// Pointer: 100,000 pointer moves injected on the display and pumped, two
// in each field in turn. Ours: the window manager hit-tests the window's
// native window and hands it the move; the window finds the field under
// the pointer (hit test use 13), which sets its cursor and notes when the
// pointer came to it from another field. The peer: the window manager
// finds the child under the pointer (WindowFromPoint), which sets its
// cursor on WM_SETCURSOR and notes on WM_MOUSEMOVE when the pointer came
// to it from another child. Both count 100,000 cursors and 50,000 fields
// entered.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/field_windows.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/container_object.h"

using namespace platform;

namespace {

using namespace field_windows;

constexpr int PaintCount = 1000;
constexpr ColourValue FieldBack = 0xFFE0C0;

int64_t g_paints = 0;

// A framed field painted by the window objects' own painting.
class PaintedField : public VisualObject {
public:
    PaintedField(int32_t ident, ContainerObject& window, Rect rect) : VisualObject(1, ident, nullptr, rect) {
        window.LinkChild(this, nullptr);
        m_port.m_backColour = FieldBack;
        m_port.m_frameColour = Black;
        m_framed = 1;
        SetRect(rect);
    }
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override {
        ++g_paints;
        VisualObject::PaintSelf(cursor, piece, frameOnly);
    }
};

void CheckPaints(benchmark::State& state) {
    const int64_t expected = static_cast<int64_t>(FieldCount) * PaintCount;
    if (g_paints != expected)
        state.SkipWithError(("not every field was painted each time: " + std::to_string(g_paints)).c_str());
    state.counters[BenchResultCounter] = static_cast<double>(g_paints);
}

void PaintOurs(benchmark::State& state) {
    HWND main = OpenMainWindow();
    auto* content = new ContainerObject(1);
    auto* window = new NativeWindow(content, Rect::Make(0, 0, 820, 520), KindSystemMenu, true);
    for (int i = 0; i < FieldCount; ++i)
        new PaintedField(i, *content, FieldRect(i));
    content->Realise();
    for (VisualObject* field = content->FirstChild(); field != nullptr; field = field->m_nextSibling)
        field->Realise();
    window->BringToFront(true);
    Pump();
    for (auto _ : state) {
        g_paints = 0;
        for (int n = 0; n < PaintCount; ++n) {
            InvalidateRect(window->m_window, nullptr, true);
            Pump();
        }
        CheckPaints(state);
    }
    CloseAllWindows();
    CloseMainWindow(main);
}
const BenchGoal PaintGoal("Paint", "controls", 1.0);
BENCHMARK(PaintOurs)->Name("Paint/ours")->Unit(benchmark::kMillisecond);

LRESULT PaintFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT box;
        GetClientRect(window, &box);
        HBRUSH back = CreateSolidBrush(FieldBack);
        FillRect(dc, &box, back);
        DeleteObject(back);
        HBRUSH frame = CreateSolidBrush(Black);
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        EndPaint(window, &paint);
        ++g_paints;
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void PaintControls(benchmark::State& state) {
    HWND main = OpenMainWindow();
    ChildControls controls = MakeChildControls(main, "BenchPaintField", PaintFieldProc, 0);
    HWND parent = controls.parent;
    std::vector<HWND>& children = controls.children;
    for (auto _ : state) {
        g_paints = 0;
        for (int n = 0; n < PaintCount; ++n) {
            for (HWND child : children)
                InvalidateRect(child, nullptr, true);
            Pump();
        }
        CheckPaints(state);
    }
    DestroyWindow(parent);
    CloseMainWindow(main);
}
BENCHMARK(PaintControls)->Name("Paint/controls")->Unit(benchmark::kMillisecond);

constexpr int MoveCount = 100000;

int64_t g_cursors = 0;
int64_t g_entered = 0;
const void* g_hovered = nullptr;

// Where a move goes: two points in each field in turn, in the client
// coordinates of the window that holds the fields.
POINT MovePoint(int move) {
    Rect r = FieldRect((move / 2) % FieldCount);
    return POINT{r.left + 5 + (move % 2) * 20, r.top + 5 + (move % 2) * 6};
}

// The pointer is noted as having come to a field (or child) from another.
void NoteHover(const void* field) {
    if (field == g_hovered)
        return;
    g_hovered = field;
    ++g_entered;
}

void CheckPointer(benchmark::State& state) {
    if (g_cursors != MoveCount || g_entered != MoveCount / 2)
        state.SkipWithError(("not every move reached its field: " + std::to_string(g_cursors) + " cursors, " +
                             std::to_string(g_entered) + " entered")
                                .c_str());
    state.counters[BenchResultCounter] = static_cast<double>(g_cursors + g_entered);
}

// Moves the pointer over the client area of the window the given number of
// times, each move pumped.
void MoveOver(HWND window) {
    for (int n = 0; n < MoveCount; ++n) {
        POINT p = MovePoint(n);
        ClientToScreen(window, &p);
        InjectMouseMove(p.x, p.y);
        Pump();
    }
}

// A field that sets the cursor the window objects' own way and notes the
// pointer coming to it.
class PointerField : public VisualObject {
public:
    PointerField(int32_t ident, ContainerObject& window, Rect rect) : VisualObject(1, ident, nullptr, rect) {
        window.LinkChild(this, nullptr);
        SetRect(rect);
    }
    void UpdateCursor(Point point) override {
        ++g_cursors;
        NoteHover(this);
        VisualObject::UpdateCursor(point);
    }
};

void PointerOurs(benchmark::State& state) {
    HWND main = OpenMainWindow();
    auto* content = new ContainerObject(1);
    auto* window = new NativeWindow(content, Rect::Make(0, 0, 820, 520), KindSystemMenu, true);
    for (int i = 0; i < FieldCount; ++i)
        new PointerField(i, *content, FieldRect(i));
    content->Realise();
    window->BringToFront(true);
    Pump();
    for (auto _ : state) {
        g_cursors = g_entered = 0;
        g_hovered = nullptr;
        MoveOver(window->m_window);
        CheckPointer(state);
    }
    CloseAllWindows();
    CloseMainWindow(main);
}
const BenchGoal PointerGoal("Pointer", "controls", 1.0);
BENCHMARK(PointerOurs)->Name("Pointer/ours")->Unit(benchmark::kMillisecond);

LRESULT PointerFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) == window) {
        ++g_cursors;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 1;
    }
    if (message == WM_MOUSEMOVE) {
        NoteHover(window);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void PointerControls(benchmark::State& state) {
    HWND main = OpenMainWindow();
    ChildControls controls = MakeChildControls(main, "BenchPointerField", PointerFieldProc, 0);
    for (auto _ : state) {
        g_cursors = g_entered = 0;
        g_hovered = nullptr;
        MoveOver(controls.parent);
        CheckPointer(state);
    }
    DestroyWindow(controls.parent);
    CloseMainWindow(main);
}
BENCHMARK(PointerControls)->Name("Pointer/controls")->Unit(benchmark::kMillisecond);

} // namespace
