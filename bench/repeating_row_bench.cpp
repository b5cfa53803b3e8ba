// The repeating-row field: 600 x 420 pixels over 10,000 lines of 8 columns
// (two numbers, an integer, two dates, three texts), 100 lines overridden
// (line 100, 200, ...: the first amount's colour, the integer hidden, the
// first text replaced), built from a window class of a real library and
// realised in a window on the headless display.
//
// RowFrame: the whole field invalidated and painted, 100 times from line 1.
// RowPage: 100 pages down from line 1, each painting the page it uncovers.
// The peer (/cairo) draws the same cells on an image surface of the same
// size: each value formatted (snprintf, strftime), each cell clipped to its
// column, the column rules and the row separators drawn, the overrides
// taken from a hash map. Both count the sum of the first line of each page
// times the lines a page shows.
//
// Goals: at most 2 x Cairo's time and under 8 ms a frame. The peak memory of
// the process after the field was built and painted over 10,000 and over
// 100,000 lines is printed by RowMemory/ours.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/field_windows.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "fields/field_factory.h"
#include "fields/repeating_row_field.h"
#include "library/store/class_store.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"
#include "shell/app/platform_startup.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_activation.h"
#include "windows/container_object.h"
#include "windows/object_descriptor.h"

namespace {

using namespace field_windows;

// RowFrame and cairo are the two halves of the names registered at the end, RowFrame/ours and
// RowFrame/cairo; renaming one side alone would leave the goal without its measurements.
const BenchGoal FrameGoal("RowFrame", "cairo", 2.0);
const BenchGoal PageGoal("RowPage", "cairo", 2.0);

// RowPage ends with its first line at 1 + 100 x shown, so with 19 lines a page it reaches 1901 and
// stays well inside these lines.
constexpr int32_t Lines = 10000;
constexpr int Columns = 8;
constexpr int16_t FieldWidth = 600;
constexpr int16_t FieldHeight = 420;
// Eight columns of 75 pixels fill the field width of 600 exactly.
constexpr int16_t ColumnWidth = 75;
// A height of 420 holds 19 whole rows of 22, which is 418 pixels, and leaves 2 pixels for the
// start of a twentieth.
constexpr int16_t RowHeightPixels = 22;
constexpr int Frames = 100;
// The column variables take the numbers 1 to 8, so the list gets the next one; it has to stay
// above Columns.
constexpr int16_t ListVariable = 9;

// Columns count from 1. Both the variables and the peer's arrays are laid out by this split of two
// numbers, one integer, two dates and three texts.
int32_t ColumnType(int column) {
    return column <= 2 ? TypeNumber : column == 3 ? TypeInteger : column <= 5 ? TypeDateTime : TypeCharacter;
}

double Amount(int32_t line, int column) {
    return line * (column == 1 ? 1.25 : 3.5);
}
DateTime DateOf(int32_t line, int column) {
    DateTime date;
    date.year = static_cast<int16_t>(2000 + line % 25);
    date.month = static_cast<uint8_t>(1 + (line + column) % 12);
    date.day = static_cast<uint8_t>(1 + line % 28);
    date.hasDate = 1;
    return date;
}
std::string TextOf(int32_t line, int column) {
    static const char* const Words[] = {"Harbour", "Northwind", "Alder", "Cedar", "Granite", "Marsh"};
    return std::string(Words[(line + column) % 6]) + " " + std::to_string(line);
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it never falls, and it includes
// whatever ran earlier in the same process.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The layout: bands ending at 1, 2 and 24 (rows of 22 pixels, no title or
// heading), column rules every 75 pixels.
std::vector<uint8_t> LayoutText() {
    // A block of 4 bytes and one of 36, all zero except for the three band ends in the last six
    // bytes.
    std::vector<uint8_t> text(4 + 36, 0);
    // Numbers are stored high byte first, whatever the byte order of the machine.
    auto put16 = [&](size_t at, int v) {
        text[at] = static_cast<uint8_t>(v >> 8);
        text[at + 1] = static_cast<uint8_t>(v);
    };
    put16(4 + 30, 1);
    put16(4 + 32, 2);
    // The third band starts at 2 and is one row high, so its end is 2 + 22 = 24. Another row
    // height moves this value with it.
    put16(4 + 34, 2 + RowHeightPixels);
    // The number of rules, 7, as two bytes with the high one first. It must agree with the number
    // of records the loop below appends.
    text.push_back(0);
    text.push_back(Columns - 1);
    for (int n = 1; n < Columns; ++n) {
        uint8_t rule[16] = {};
        // The rule's position sits in bytes 12 and 13 of its 16-byte record. Rule 4 is at 300,
        // stored as 1 and 44; a single byte would not hold it.
        rule[12] = static_cast<uint8_t>((n * ColumnWidth) >> 8);
        rule[13] = static_cast<uint8_t>(n * ColumnWidth);
        text.insert(text.end(), rule, rule + 16);
    }
    text.push_back(0);
    text.push_back(0);
    return text;
}

// Data management, a library with the variables and the window class, and
// the field over the list in a window.
class RowsWindow {
public:
    // A step that fails leaves its reason in problem and returns. The object still counts as
    // built, so its destructor runs, and callers must look at problem before they touch rows,
    // which may be null.
    explicit RowsWindow(int32_t lines) {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zerva-bench-rows-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // Read before the replacement below, so that the destructor can put the earlier resource
        // library back.
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts != nullptr)
            SetResourceLibrary(m_texts);
        // Answers true whatever the message says, since nobody sits at a headless display to press
        // a button.
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        if (StartDataManagement() != 0) {
            problem = "data management did not start";
            return;
        }
        // Set only after a successful start; the destructor stops data management on this flag
        // alone.
        m_started = true;
        ClassStore().SetConvertedContent(true);
        BuildCharacterSets();
        String255 folder((m_folder + "/").c_str());
        m_library = std::make_unique<LibraryFile>();
        if (m_library->Open(nullptr, String255("ROWS.LBS"), &folder, 0, false, true, false, true, nullptr) !=
            0) {
            problem = "the library was not made";
            return;
        }
        // The order matters: the list takes its columns from the variables, and the entries of the
        // class refer to the same variables, all of them inside the library opened above.
        MakeVariables();
        MakeList(lines);
        if (!MakeClass())
            return;
        main = OpenMainWindow();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(0, 0, FieldWidth + 40, FieldHeight + 60),
                                  KindSystemMenu, true);
        // Index 1 is the repeating row, because MakeClass inserts it before the entries.
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.SetOwnerObject(static_cast<VisualObject*>(content));
        it.SeekIndex(1);
        ItemAddress owner;
        owner.SetFromLibraryItem(m_library.get(), m_class);
        VisualObject* built = nullptr;
        if (!TheFieldFactory().CreateField(it, owner, built, true, 0, 0, nullptr) ||
            (rows = dynamic_cast<RepeatingRowField*>(built)) == nullptr) {
            problem = "the field was not built";
            return;
        }
        content->LinkChild(rows, nullptr);
        // The class does not name the list; the built field is tied to variable 9 here, and only
        // then told that its data changed.
        rows->Binding().SetDataName(Variable(ListVariable));
        rows->OnDataChanged(true);
        // Objects 2, 4 and 7 are the entries of columns 1, 3 and 6, as the row itself is object 1.
        // The peer overrides the same columns. With 10,000 lines this touches 100 of them, with
        // 100 lines just the last.
        for (int32_t line = 100; line <= lines; line += 100) {
            int16_t error = 0;
            FullValueCell colour, hidden, text;
            colour.SetInteger(2008);
            hidden.SetInteger(0);
            text.SetData(TypeCharacter, "replaced", 8, 0);
            rows->SetRowProperty(2, line, 464, colour, error);
            rows->SetRowProperty(4, line, 446, hidden, error);
            rows->SetRowProperty(7, line, 500, text, error);
        }
        // Realised only after the data and the overrides are in place, so building them happens
        // before the window comes up.
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    // Has to cope with a constructor that stopped early, hence the tests. Windows go before the
    // library their field refers to, and the library before data management stops. The earlier
    // resource library is put back before the loaded module is freed, so the current one is never
    // a freed module.
    ~RowsWindow() {
        if (main != nullptr) {
            CloseAllWindows();
            CloseMainWindow(main);
        }
        m_library.reset();
        if (m_started)
            StopDataManagement();
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        ::unsetenv("XDG_CONFIG_HOME");
        // Last, once the library file inside the folder has been released and the configuration
        // path no longer points there.
        std::filesystem::remove_all(m_folder);
    }
    // Whole lines only: the division drops a row that is cut off at the bottom, so 420 pixels with
    // rows of 22 would give 19.
    int32_t LinesShown() const { return rows->RowsRect().Height() / rows->RowHeight(); }
    // Pump belongs to the step, so that the painting the scroll causes falls inside the time of
    // the caller's loop.
    void ShowFrom(int32_t line) {
        rows->FirstScrollView()->ScrollTo(0, line, true, false, false);
        Pump();
    }
    void PaintAll() {
        rows->Invalidate(true, true);
        Pump();
    }

    std::string problem;
    HWND main = nullptr;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    RepeatingRowField* rows = nullptr;

private:
    // The reference carries a plain pointer to the library and is usable only while m_library
    // lives.
    VariableReference Variable(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library.get();
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    // Defines variables 1 to 8 by the type of their column and variable 9 as the list. The
    // definition is handed to the class entry at the end and is not deleted here.
    void MakeVariables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int column = 1; column <= Columns; ++column) {
            FieldType type;
            type.valueType = ColumnType(column);
            // The 2 goes with the 2 that MakeList passes to SetNumber and with the two decimals in
            // the peer's format.
            type.subtype = column <= 2 ? 2 : 0;
            type.length = ColumnType(column) == TypeCharacter ? 30 : 0;
            definition->SetFieldType(static_cast<int16_t>(column), type);
        }
        FieldType list;
        list.valueType = TypeList;
        definition->SetFieldType(ListVariable, list);
        ItemAddress scope;
        scope.m_library = m_library.get();
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    }
    void MakeList(int32_t lines) {
        ListHandle made;
        made.ResetList(0);
        for (int16_t column = 1; column <= Columns; ++column) {
            VariableReference reference = Variable(column);
            made.AddColumnFromReference(column, &reference, 0);
        }
        // The lines are made in one go before the loop addresses them by number.
        made.SetLineCount(lines);
        for (int32_t line = 1; line <= lines; ++line)
            for (int column = 1; column <= Columns; ++column) {
                FullValueCell value;
                if (ColumnType(column) == TypeNumber)
                    value.SetNumber(Amount(line, column), 2);
                else if (ColumnType(column) == TypeInteger)
                    value.SetInteger(line);
                else if (ColumnType(column) == TypeDateTime)
                    value.SetDateTime(DateOf(line, column), 0);
                else {
                    std::string text = TextOf(line, column);
                    value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
                }
                made.SetCellValue(line, static_cast<int16_t>(column), value, false);
            }
        FullValueCell held;
        // The list goes into variable 9, the one the constructor binds the field to.
        held.SetList(made.List(), true);
        VariableReference list = Variable(ListVariable);
        SetVariableValue(list, held, false);
    }
    // Objects are numbered in the order they are inserted: the row is 1 and the entries are 2 to
    // 9. SeekIndex and the SetRowProperty calls in the constructor depend on this order.
    bool MakeClass() {
        if (m_library->CreateItem(String255("ROWS"), ClassTypeWindow, m_class) != 0) {
            problem = "the class was not made";
            return false;
        }
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.InsertObject(ObjectTypeRepeatingRow, true, 0, 0, FieldHeight, FieldWidth, true);
        it.SetColumn(ObjectColumnLeft, 0);
        it.SetColumn(ObjectColumnTop, 0);
        it.SetColumn(ObjectColumnWidth, FieldWidth);
        it.SetColumn(ObjectColumnHeight, FieldHeight);
        it.SetColumn(ObjectColumnFlags, 0);
        it.SetColumn(ObjectColumnOptions, 0);
        std::vector<uint8_t> layout = LayoutText();
        it.SetObjectText(1, layout.data(), static_cast<int32_t>(layout.size()));
        for (int column = 1; column <= Columns; ++column) {
            // Entries stay clear of the column rules: column 3 starts at 152, is 69 wide and ends
            // at 221, before the rule at 225. Top 4 and height 18 end at 22, the row height.
            int16_t left = static_cast<int16_t>((column - 1) * ColumnWidth + 2);
            it.InsertObject(ObjectTypeEntry, true, 4, left, 18, ColumnWidth - 6, true);
            it.SetColumn(ObjectColumnLeft, left);
            it.SetColumn(ObjectColumnTop, 4);
            it.SetColumn(ObjectColumnWidth, ColumnWidth - 6);
            it.SetColumn(ObjectColumnHeight, 18);
            // Puts the entry just inserted into object 1, the repeating row, instead of directly
            // into the window.
            it.SetContainerNumber(1);
            ObjectDescriptor descriptor;
            // Read, changed and stored back, so that only the variable differs from what the
            // inserted object already had.
            it.GetObjectDescriptor(descriptor, true);
            VariableReference variable = Variable(static_cast<int16_t>(column));
            descriptor.variable.CopyFrom(variable);
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        }
        it.Save(true);
        return true;
    }

    std::string m_folder;
    platform::ModuleRecord* m_previous = nullptr;
    platform::ModuleRecord* m_texts = nullptr;
    bool m_started = false;
    std::unique_ptr<LibraryFile> m_library;
    int32_t m_class = 0;
};

// The window is built outside the loop and so is not timed. The counter must be the same for ours
// and the peer: with 19 lines shown it is 100 x 1 x 19 = 1900.
void RowFrameOurs(benchmark::State& state) {
    RowsWindow rows(Lines);
    if (!rows.problem.empty()) {
        state.SkipWithError(rows.problem.c_str());
        return;
    }
    rows.ShowFrom(1);
    const int32_t shown = rows.LinesShown();
    int64_t sum = 0;
    for (auto _ : state) {
        // Starting again in each iteration keeps the result independent of how many iterations the
        // library chooses to run.
        sum = 0;
        for (int frame = 0; frame < Frames; ++frame) {
            rows.PaintAll();
            sum += static_cast<int64_t>(rows.rows->FirstLine()) * shown;
        }
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    // The rate divides by the seconds and the inversion turns it round, which leaves milliseconds.
    // One iteration of 100 frames in 0.5 s gives 0.1 / 0.5 = 0.2, inverted 5 ms a frame.
    state.counters["ms_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Frames) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RowPageOurs(benchmark::State& state) {
    RowsWindow rows(Lines);
    if (!rows.problem.empty()) {
        state.SkipWithError(rows.problem.c_str());
        return;
    }
    const int32_t shown = rows.LinesShown();
    int64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows.ShowFrom(1);
        sum = 0;
        state.ResumeTiming();
        for (int page = 1; page <= Frames; ++page) {
            rows.ShowFrom(1 + page * shown);
            sum += static_cast<int64_t>(rows.rows->FirstLine()) * shown;
        }
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Frames) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer's data: the same values, and the overrides in a hash map keyed
// by line and column.
struct PeerRows {
    struct Override {
        bool red = false;
        bool hidden = false;
        // Empty means that the cell keeps its own text.
        std::string text;
    };
    PeerRows() {
        for (int32_t line = 1; line <= Lines; ++line) {
            for (int column = 1; column <= Columns; ++column) {
                if (ColumnType(column) == TypeNumber)
                    numbers.push_back(Amount(line, column));
                else if (ColumnType(column) == TypeDateTime) {
                    DateTime d = DateOf(line, column);
                    std::tm tm{};
                    // A tm counts years from 1900 and months from 0.
                    tm.tm_year = d.year - 1900;
                    tm.tm_mon = d.month - 1;
                    tm.tm_mday = d.day;
                    dates.push_back(tm);
                } else if (ColumnType(column) == TypeCharacter)
                    texts.push_back(TextOf(line, column));
            }
            if (line % 100 == 0) {
                overrides[Key(line, 1)].red = true;
                overrides[Key(line, 3)].hidden = true;
                overrides[Key(line, 6)].text = "replaced";
            }
        }
    }
    static int64_t Key(int32_t line, int column) { return static_cast<int64_t>(line) * 16 + column; }
    std::vector<double> numbers;
    std::vector<std::tm> dates;
    std::vector<std::string> texts;
    std::unordered_map<int64_t, Override> overrides;
};

void PaintPeerPage(cairo_t* cr, const PeerRows& data, int32_t first, int32_t shown) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    char text[64];
    // Runs one row past the whole ones, to draw the row cut off at the bottom edge, and stops at
    // the last line of the data.
    for (int32_t row = 0; row <= shown && first + row <= Lines; ++row) {
        const int32_t line = first + row;
        const double top = row * RowHeightPixels;
        int numberAt = (line - 1) * 2, dateAt = (line - 1) * 2, textAt = (line - 1) * 3;
        for (int column = 1; column <= Columns; ++column) {
            // Points at the buffer or straight at a stored string, so texts are drawn without
            // being copied.
            const char* shownText = text;
            int32_t type = ColumnType(column);
            if (type == TypeNumber)
                std::snprintf(text, sizeof text, "%.2f", data.numbers[static_cast<size_t>(numberAt++)]);
            else if (type == TypeInteger)
                std::snprintf(text, sizeof text, "%d", line);
            else if (type == TypeDateTime)
                std::strftime(text, sizeof text, "%d.%m.%Y", &data.dates[static_cast<size_t>(dateAt++)]);
            else
                shownText = data.texts[static_cast<size_t>(textAt++)].c_str();
            // Looked up after the value was formatted and its array position moved on, so a hidden
            // cell cannot shift the values of the columns after it.
            auto found = data.overrides.find(PeerRows::Key(line, column));
            bool red = false;
            if (found != data.overrides.end()) {
                if (found->second.hidden)
                    continue;
                red = found->second.red;
                if (!found->second.text.empty())
                    shownText = found->second.text.c_str();
            }
            const double left = (column - 1) * ColumnWidth;
            // A clip can only shrink. Without the save and restore, the second cell would be cut
            // to its overlap with the first, which is empty.
            cairo_save(cr);
            // Leaves a pixel free on either side and one at the bottom, where the row separator
            // goes.
            cairo_rectangle(cr, left + 1, top, ColumnWidth - 2, RowHeightPixels - 1);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, red ? 1 : 0, 0, 0);
            cairo_move_to(cr, left + 4, top + RowHeightPixels - 6);
            cairo_show_text(cr, shownText);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Half a pixel puts a line of width 1 in the middle of a pixel row: the first separator,
        // at 21.5, covers row 21 alone.
        cairo_move_to(cr, 0, top + RowHeightPixels - 0.5);
        cairo_line_to(cr, FieldWidth, top + RowHeightPixels - 0.5);
        cairo_stroke(cr);
    }
    // The seven rules are gathered into one path and drawn with a single stroke.
    for (int n = 1; n < Columns; ++n) {
        cairo_move_to(cr, n * ColumnWidth + 0.5, 0);
        cairo_line_to(cr, n * ColumnWidth + 0.5, FieldHeight);
    }
    cairo_stroke(cr);
}

// The caller gets both the context and the surface and has to destroy both; the context holds a
// reference of its own to the surface.
cairo_t* PeerSurface(cairo_surface_t*& surface) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, FieldWidth, FieldHeight);
    cairo_t* cr = cairo_create(surface);
    // Applies to shapes and lines only; cairo smooths text according to the font options.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    return cr;
}

// Takes the page size from the real field, so that both sides move and count by the same number. A
// small window of 100 lines is built for it once per process; if that fails, 420 / 22 = 19 is
// used.
int32_t ShownLines() {
    static const int32_t shown = [] {
        RowsWindow rows(100);
        return rows.problem.empty() ? rows.LinesShown() : FieldHeight / RowHeightPixels;
    }();
    return shown;
}

// The peer paints Frames pages of the shown lines with cairo: the first page
// again and again, or with `scroll` each page one page further on.
void PaintPeerPages(benchmark::State& state, bool scroll) {
    // Asked before the loop, as the first call builds a whole window.
    const int32_t shown = ShownLines();
    PeerRows data;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = PeerSurface(surface);
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int page = 1; page <= Frames; ++page) {
            // The same steps as in RowPageOurs, from 1 + shown up to 1 + 100 x shown; otherwise
            // the two sums could not agree.
            int32_t first = scroll ? 1 + page * shown : 1;
            PaintPeerPage(cr, data, first, shown);
            // Finishes any drawing still pending on the surface within the timed part.
            cairo_surface_flush(surface);
            sum += static_cast<int64_t>(first) * shown;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters[BenchResultCounter] = static_cast<double>(sum);
}

void RowFrameCairo(benchmark::State& state) {
    PaintPeerPages(state, false);
}

void RowPageCairo(benchmark::State& state) {
    PaintPeerPages(state, true);
}

void RowMemoryOurs(benchmark::State& state) {
    for (auto _ : state) {
        // The argument is the number of lines. The window lives for one iteration, so building and
        // closing it are part of the time reported here.
        RowsWindow rows(static_cast<int32_t>(state.range(0)));
        if (!rows.problem.empty()) {
            state.SkipWithError(rows.problem.c_str());
            return;
        }
        rows.PaintAll();
    }
    // Read after the window is gone, which does not matter to a peak.
    state.counters["peak_kb"] = static_cast<double>(PeakKilobytes());
}

} // namespace

BENCHMARK(RowFrameOurs)->Name("RowFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RowFrameCairo)->Name("RowFrame/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(RowPageOurs)->Name("RowPage/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RowPageCairo)->Name("RowPage/cairo")->Unit(benchmark::kMillisecond);
// A single iteration builds the field once for each argument. The smaller count comes first
// because the peak never falls: after 100,000 lines, the figure for 10,000 would repeat the larger
// one.
BENCHMARK(RowMemoryOurs)
    ->Name("RowMemory/ours")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
