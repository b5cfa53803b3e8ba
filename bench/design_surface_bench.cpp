// Painting the design surface of a window class of 500 fields and 1,500
// background objects of every type, 200 of them selected, into a 1024 x 768
// memory surface.
//
// Ours: every object painted by ClassObjectIterator::PaintObject in drawing
// order (background shapes, texts, then the fields as their design
// pictures with their describing texts), then the four handles of each
// selected object drawn with DrawFieldBox. The peer (Cairo, directly on an
// image surface): the same rectangles filled and framed, rounded
// rectangles, ovals and lines stroked, the same texts shown in a font of the
// same size, and the same handles filled. Both count the objects and
// handles they drew.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "fields/class_object_painting.h"
#include "fields/field_design_pictures.h"
#include "library/store/library_file.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/modules/modules.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/class_objects.h"

namespace {

// Builds a window class once in a library in a temporary folder, then times two ways of drawing
// it. Store() makes the DesignStore for the first benchmark that asks, and Make() inserts the
// objects, marks some of them and copies what the peer needs into Shape records. DesignPaintOurs
// walks the store's iterator in each pass, while DesignPaintCairo reads only the Shape records.
// The building stays outside both timed loops, and each side reports the count of its last pass.
constexpr int SurfaceWidth = 1024;
constexpr int SurfaceHeight = 768;
constexpr int Fields = 500;
constexpr int Backgrounds = 1500;
constexpr int Selected = 200;

// One object as both sides draw it.
struct Shape {
    int16_t type;
    // Kept as the iterator gave it, not normalised, because for a line the two corners are its end
    // points.
    Rect rect;
    std::string text;
    bool selected;
    // Filled for unselected objects too; the peer looks at selected first, and an empty rectangle
    // here means no handle to draw.
    Rect handles[4];
};

// The library with the class, made once for the run.
struct DesignStore {
    // The temporary folder, which holds the library and stands in as the configuration folder; the
    // destructor removes it with all its contents.
    std::string folder;
    platform::HMODULE texts = nullptr;
    platform::HMODULE previous = nullptr;
    std::unique_ptr<LibraryFile> library;
    std::unique_ptr<ClassObjectIterator> it;
    std::vector<Shape> shapes;
    // True only when the resource texts loaded, data management started and Make() finished; both
    // benchmarks skip with an error otherwise.
    bool ok = false;

    DesignStore() {
        // A writable array, since mkdtemp puts the unique name in place of the X characters.
        char pattern[] = "/tmp/zerva-bench-design-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // Saved before the switch, so that the destructor can put the earlier resource library
        // back.
        previous = ResourceLibrary();
        texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (texts != nullptr)
            SetResourceLibrary(texts);
        // The order counts: Make() needs data management running, and the chain stops at the first
        // step that fails. XDG_CONFIG_HOME is set before this, so settings looked up through it
        // come from the temporary folder.
        ok = texts != nullptr && StartDataManagement() == 0 && Make();
    }
    ~DesignStore() {
        // Taken down in the reverse order of the building: the iterator was made with a bare
        // pointer to the library, so it goes first, and the library is closed while data
        // management still runs.
        it.reset();
        if (library != nullptr) {
            library->Close();
            library.reset();
        }
        StopDataManagement();
        // The earlier library is made current again before the loaded one is freed, so the current
        // one is not a freed handle.
        SetResourceLibrary(previous);
        if (texts != nullptr)
            platform::FreeLibrary(texts);
        std::filesystem::remove_all(folder);
    }

    // Fills the class and the shapes, and returns false at the first step that fails. A result of
    // zero means success for the library, insertion and text calls used here.
    bool Make() {
        String255 folderText((folder + "/").c_str());
        library = std::make_unique<LibraryFile>();
        if (library->Open(nullptr, String255("DESIGN.LBS"), &folderText, 0, false, true, true, true,
                          nullptr) != 0)
            return false;
        int32_t item = 0;
        if (library->CreateItem(String255("SURFACE"), ClassTypeWindow, item) != 0)
            return false;
        it = std::make_unique<ClassObjectIterator>(library.get(), item, false);
        // Eleven kinds, with 10 left out. 500 fields taken in turn give each kind 45 or 46
        // objects.
        const int16_t fieldKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
        const int16_t backgroundTypes[] = {16, 17, 20, 21, 22, 23, 24};
        // Puts object n on a grid of 20 columns and 30 rows, 50 apart across and 25 down. For n =
        // 47 the column is 7 and the row 2, so left is 350 and top 50. After 600 objects the grid
        // starts again, so later objects cover earlier ones. The last cell is at 950, 725; with an
        // object of 44 by 20 it ends at 994, 745, inside the surface.
        auto place = [](int n, int16_t& left, int16_t& top) {
            left = static_cast<int16_t>(n % 20 * 50);
            top = static_cast<int16_t>(n / 20 % 30 * 25);
        };
        for (int n = 0; n < Backgrounds; ++n) {
            int16_t type = backgroundTypes[n % 7];
            int16_t left = 0, top = 0;
            place(n, left, top);
            if (it->InsertObject(type, true, top, left, 20, 44, true) != 0)
                return false;
            // The styles run from 1 to 9 by the object's number, so that the frame boxes don't all
            // take one drawing path.
            if (type == ObjectTypeFrameBox)
                it->SetColumn(ObjectColumnBoxStyle, 1 + n % 9);
            // For a line the width and height columns take the coordinates of the far end, not a
            // size. A line placed at left 50, top 25 gets 94 and 45; writing 44 and 20 would make
            // it point back to the upper left.
            if (type == ObjectTypeLine) {
                it->SetColumn(ObjectColumnWidth, left + 44);
                it->SetColumn(ObjectColumnHeight, top + 20);
            }
            // The label has to be compiled to the tokenised form first, as SetObjectText is handed
            // the compiled bytes and not the characters.
            if (type == ObjectTypeText) {
                std::string label = "Label " + std::to_string(n);
                MemoryBlock compiled;
                int32_t start = 0, end = 0;
                if (TokeniseMethodText(it->GetClassAddress(), 14,
                                       reinterpret_cast<const uint8_t*>(label.data()),
                                       static_cast<int32_t>(label.size()), compiled, start, end, true) != 0)
                    return false;
                it->SetObjectText(14, compiled.Data(), compiled.Length());
            }
            // Every second background object gets the plain look, so both looks are in the painted
            // mixture.
            if (n % 2 == 1)
                it->SetPlainLook();
        }
        for (int n = 0; n < Fields; ++n) {
            int16_t left = 0, top = 0;
            // Fields start seven cells further on than the backgrounds: field 0 goes to left 350,
            // top 0.
            place(n + 7, left, top);
            if (it->InsertObject(fieldKinds[n % 11], true, top, left, 20, 44, true) != 0)
                return false;
        }
        // Every ninth object selected, 200 of them.
        int marked = 0, n = 0;
        it->SeekIndex(0);
        // Takes the objects at positions 0, 9, 18 and so on in drawing order. The 200th is at
        // position 1791, within the 2,000 objects, so the limit ends the loop. Fewer than 1,792
        // objects would leave marked short of 200 and make Make() fail.
        while (it->Next() && marked < Selected)
            if (n++ % 9 == 0) {
                it->SetMarked(true);
                ++marked;
            }
        // What the peer draws.
        it->SeekIndex(0);
        while (it->Next()) {
            Shape shape{};
            shape.type = it->ObjectType();
            it->GetRectangle(shape.rect);
            // Fields carry their describing text and text objects one fixed label of ten
            // characters, as long as the longest real one, "Label 1499". Other backgrounds keep an
            // empty text, which the peer skips.
            String255 text;
            if (shape.type < ObjectTypeFirstBackground)
                it->DescribeObject(0, text);
            else if (shape.type == ObjectTypeText)
                text = String255("Label 0000");
            shape.text.assign(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
            shape.selected = it->IsMarked();
            it->GetSelectionHandles(shape.handles);
            shapes.push_back(shape);
        }
        return marked == Selected;
    }
};

// A local static, so the class is built at the first call and shared by later ones. The benchmark
// library may call a function several times to find its iteration count, and none of those calls
// builds the class again.
DesignStore& Store() {
    static DesignStore store;
    return store;
}

// Compares nothing itself; it puts the count into the result counter, where the two sides' numbers
// can be set against each other.
void CheckResult(benchmark::State& state, int64_t drawn) {
    state.counters[BenchResultCounter] = static_cast<double>(drawn);
}

void DesignPaintOurs(benchmark::State& state) {
    DesignStore& store = Store();
    if (!store.ok) {
        state.SkipWithError("the design class could not be made");
        return;
    }
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateBitmap(SurfaceWidth, SurfaceHeight, 1, 32, nullptr);
    // The bitmap that was selected before is kept, because ours must be out of the context before
    // it can be deleted.
    platform::HGDIOBJ old = platform::SelectObject(dc, bitmap);
    {
        // The inner block ends the port's life before the context it draws on is deleted below.
        DrawingPort port(dc);
        const Rect all = Rect::Make(0, 0, SurfaceWidth, SurfaceHeight);
        ClassObjectIterator& it = *store.it;
        PenSpec pen{};
        pen.SetSolid(1);
        int64_t drawn = 0;
        for (auto _ : state) {
            // Reset in each pass, so the counter holds one pass whatever the number of iterations:
            // 2,000 objects and at most 800 handles.
            drawn = 0;
            port.FillRect(all, White, White, PatternSolidBack, 0);
            it.SeekIndex(0);
            while (it.Next()) {
                Rect rect{};
                it.GetRectangle(rect);
                it.PaintObject(&port, rect, all, false, false);
                ++drawn;
            }
            // A second walk over the marked objects only, after all the painting, so that no later
            // object covers a handle.
            it.SeekIndex(0);
            while (it.Next(true)) {
                Rect handles[4];
                it.GetSelectionHandles(handles);
                for (const Rect& handle : handles)
                    if (!handle.IsEmpty()) {
                        DrawFieldBox(port, handle, Black, pen, PatternSolidFore, RasterNotXor);
                        ++drawn;
                    }
            }
        }
        CheckResult(state, drawn);
    }
    platform::SelectObject(dc, old);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
}
// The two names are the parts around the slash in the peer's registered name, DesignPaint/cairo,
// and must change with it. Ours may take up to twice its time.
const BenchGoal DesignPaintGoal("DesignPaint", "cairo", 2.0);
BENCHMARK(DesignPaintOurs)->Name("DesignPaint/ours")->Unit(benchmark::kMillisecond);

// The half pixel puts a stroke one unit wide on pixel centres, and the size is one less so that it
// stays inside. A box from 0 to 44 is stroked from 0.5 to 43.5, covering pixels 0 to 43.
void CairoBox(cairo_t* cr, const Rect& r) {
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
}

void DesignPaintCairo(benchmark::State& state) {
    DesignStore& store = Store();
    if (!store.ok) {
        state.SkipWithError("the design class could not be made");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, SurfaceWidth, SurfaceHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    int64_t drawn = 0;
    for (auto _ : state) {
        drawn = 0;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Shape& shape : store.shapes) {
            Rect r = shape.rect;
            // The filled shapes need left below right and top below bottom, or w and h would be
            // negative. The line case goes back to shape.rect, because normalising would lose its
            // slope.
            r.Normalize();
            double w = r.right - r.left, h = r.bottom - r.top;
            switch (shape.type) {
            case ObjectTypeLine:
                cairo_move_to(cr, shape.rect.left + 0.5, shape.rect.top + 0.5);
                cairo_line_to(cr, shape.rect.right + 0.5, shape.rect.bottom + 0.5);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                break;
            case ObjectTypeOval:
                cairo_save(cr);
                cairo_translate(cr, r.left + w / 2, r.top + h / 2);
                cairo_scale(cr, w / 2, h / 2);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                // Restored before the stroke: the path keeps its scaled shape, but the pen is back
                // to one unit. With a 44 by 20 box the pen would otherwise be 22 wide across and
                // 10 down.
                cairo_restore(cr);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                break;
            case ObjectTypeRoundRect: {
                // RoundRectCorner is taken as the corner's full width, so the arcs get half of it.
                double radius = RoundRectCorner / 2.0;
                // Without a new sub-path the first arc would be joined by a line to a current
                // point left over from an earlier text. The four arcs then run clockwise from the
                // upper right, and Cairo adds the straight sides between them.
                cairo_new_sub_path(cr);
                cairo_arc(cr, r.right - radius, r.top + radius, radius, -M_PI / 2, 0);
                cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0, M_PI / 2);
                cairo_arc(cr, r.left + radius, r.bottom - radius, radius, M_PI / 2, M_PI);
                cairo_arc(cr, r.left + radius, r.top + radius, radius, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                break;
            }
            // Fields, texts, frame boxes and the remaining types all become the same grey framed
            // box; the frame styles are not told apart.
            default:
                CairoBox(cr, r);
                cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                break;
            }
            // The clip lies between save and restore, or each text would narrow the area for
            // everything after it. The text comes out black because every case above leaves black
            // as the source. The 13 goes down to the baseline, which is where Cairo places text.
            if (!shape.text.empty()) {
                cairo_save(cr);
                cairo_rectangle(cr, r.left, r.top, w, h);
                cairo_clip(cr);
                cairo_move_to(cr, r.left + 4, r.top + 13);
                cairo_show_text(cr, shape.text.c_str());
                cairo_restore(cr);
            }
            ++drawn;
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Shape& shape : store.shapes) {
            if (!shape.selected)
                continue;
            // Skips empty handles just as our side does, so that the two counts stay comparable.
            for (const Rect& handle : shape.handles)
                if (!handle.IsEmpty()) {
                    cairo_rectangle(cr, handle.left, handle.top, handle.right - handle.left,
                                    handle.bottom - handle.top);
                    cairo_fill(cr);
                    ++drawn;
                }
        }
        // Inside the timed loop, so that any drawing Cairo still has pending is paid for in this
        // pass.
        cairo_surface_flush(surface);
    }
    CheckResult(state, drawn);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(DesignPaintCairo)->Name("DesignPaint/cairo")->Unit(benchmark::kMillisecond);

} // namespace
