// A report of 100,000 items in ID order (one line each: ID, name and an
// amount aligned right) through PrintReport, to a text file of 66-line
// pages with form feeds against a plain formatted write of the same lines
// from the same records read through the data engine's selection, and to
// the "PDF file" printer against the same pages drawn straight through
// Cairo's PDF surface. The text result is the bytes written (the same on
// both sides when the lines are), the PDF result the pages made.
//
// Names are "ReportText/ours", "ReportText/plain", "ReportPdf/ours" and
// "ReportPdf/cairo". ZERVA_BENCH_RECORDS sets another record count.
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"
#include "data/search/selection.h"
#include "data/search/sort_fields.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "output/channels.h"
#include "output/output_job.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "platform/modules/modules.h"
#include "platform/settings/profile.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/class_objects.h"
#include "shell/printer/printer_device.h"
#include "tests/support/record_definition_builder.h"
#include "windows/object_descriptor.h"

namespace {

// Times two pairs of benchmarks over one shared ReportStore, which the first benchmark to call
// Store() builds before its timed loop. The store writes the records, builds the report class and
// keeps the print settings; our two runs set where the output goes in those settings and call
// PrintReport. The plain text run steps a selection with the report's sort and lays out the lines
// itself, while the Cairo run computes its texts from the ID and takes only the record count and
// folder from the store. The PDF pair depends on order: our run leaves its page count in
// g_pdfPages, and Cairo's divides the records by it.
const BenchGoal ReportTextGoal("ReportText", 3.0);
const BenchGoal ReportPdfGoal("ReportPdf", 1.5);

constexpr int DefaultRecordCount = 100000;
constexpr int32_t Items = 7;
// Field numbers start at 1 and must match the order of the fields in the definition Make builds:
// NAME, AMOUNT, ID.
constexpr int16_t NameField = 1, AmountField = 2, IdField = 3;
constexpr int LinesPerPage = 66;
// Columns of a line: the ID at 0, the name at 7, the amount ending at 30.
constexpr int NameColumn = 7, LineEnd = 30;

// The poll ReportPdfOurs installs for its run: the answer goes back through the reference and is
// false whatever the first argument.
bool NeverCancel(bool, bool& answer) {
    answer = false;
    return true;
}

// The data file of items, the library with the report class and the
// settings of the run, made once.
struct ReportStore {
    // Holds the library, the data file and the output of all four benchmarks, so removing it
    // clears up the whole run.
    std::string folder;
    platform::HMODULE texts = nullptr;
    std::unique_ptr<LibraryFile> library;
    int32_t reportClass = 0;
    OpenDataFile* link = nullptr;
    // Shared by both of our runs, so each sets the destination again before it prints.
    ReportRunSettings settings;
    int records = 0;
    // Stays false unless every step of the setup worked; the benchmarks test it and skip instead
    // of printing from a half-made store.
    bool ok = false;

    ReportStore() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/zerva-bench-report-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (texts != nullptr)
            SetResourceLibrary(texts);
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        ClassStore().SetConvertedContent(true);
        records = BenchRecordCount(DefaultRecordCount);
        // The order matters: Make needs data management running and the record count already read,
        // and is not reached when the texts did not load or the start failed.
        ok = texts != nullptr && StartDataManagement() == 0 && Make();
    }
    // Takes things down in the reverse direction of their use: the data file link goes before data
    // management stops, and the folder goes last, once the files in it are closed.
    ~ReportStore() {
        if (link != nullptr)
            CloseDataFileLink(link);
        SetCurrentFileListLibrary(nullptr);
        if (library != nullptr) {
            // The list of open libraries was given a plain pointer, so the library is taken off it
            // before reset() frees the object.
            UnlinkOpenLibrary(library.get());
            library->Close();
            library.reset();
        }
        StopDataManagement();
        SetMessageBoxResponder(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Usable only after Make has set settings.classAddress, since the reference is built on that
    // address.
    VariableReference Field(int16_t field) const {
        return test_records::FieldReference(settings.classAddress, Items, field);
    }

    // Builds the store in dependent steps: library and report class, data file, definition and
    // index, records, report layout, then sort settings. It returns false at the first checked
    // failure and leaves what was already opened to the destructor.
    bool Make() {
        String255 folderText((folder + "/").c_str());
        library = std::make_unique<LibraryFile>();
        if (library->Open(nullptr, String255("REPORTS.LBS"), &folderText, 0, false, true, true, true,
                          nullptr) != 0)
            return false;
        if (library->CreateItem(String255("ITEMLIST"), ClassTypeReport, reportClass) != 0)
            return false;
        AppendOpenLibrary(library.get());
        SetCurrentFileListLibrary(library.get());
        settings.Reset();
        // Has to come before any use of Field() and before the file class is named, as both work
        // from this address.
        settings.classAddress.SetFromLibraryItem(library.get(), reportClass);
        if (CreateDataFile(String255("ITEMS.DF1"), &folderText, 0, false, false, nullptr) != 0 ||
            OpenDataFileByName(link, String255("ITEMS.DF1"), &folderText, true, false, false, nullptr) != 0)
            return false;
        // Owned here until SetDefinitions takes the released pointer, so an early return in
        // between still frees it.
        std::unique_ptr<RecordDefinition> definition(test_records::NewDefinition(
            {{"NAME", TypeCharacter, 10}, {"AMOUNT", TypeNumber, 0, 2}, {"ID", TypeInteger, 0}}, false));
        // Index 1 runs on the ID, the same field both the report and the plain run sort by.
        IndexSegment segment;
        segment.field = IdField;
        definition->SetIndexInfo(1, segment, 0);
        if (CreateDataFileSlot(link, String255("ITEMS"), definition.get(), false) == nullptr)
            return false;
        // Names the class first, because the entry looked up next is used without a null test.
        SetFileClassName(settings.classAddress, Items, String255("ITEMS"), false);
        CurrentDataContext()
            ->FindFileClassEntry(settings.classAddress, Items)
            ->SetDefinitions(definition.release());
        if (!SetFileClassDataFile(settings.classAddress, Items, link, 0))
            return false;
        DataSession* session = MainDataSession();
        // Written in a scattered order: the index gives ID order.
        for (int k = 0; k < records; ++k) {
            // 7919 is prime, so each ID from 1 to the count comes up exactly once as long as the
            // count is not a multiple of 7919. With 100,000 records, k = 0 gives 1, k = 1 gives
            // 7920 and k = 13 gives 2948. The 64-bit product avoids an int overflow, which would
            // start at about 271,000 records.
            int id = static_cast<int>((static_cast<int64_t>(k) * 7919) % records) + 1;
            std::string name = "n" + std::to_string(id);
            FullValueCell value;
            VariableReference nameField = Field(NameField), amountField = Field(AmountField),
                              idField = Field(IdField);
            value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
            session->SetValue(nameField, value);
            // The Cairo run computes the same id * 1.25 instead of reading it, so a change here
            // must be made there too. Item 7920 gets 9900.00.
            value.SetNumber(id * 1.25, 2);
            session->SetValue(amountField, value);
            value.SetInteger(id);
            session->SetValue(idField, value);
            if (session->WriteRecords(true, &nameField, true) != 0)
                return false;
            // Ends the update after each 1,000 records, at k = 999, 1999 and so on; the call after
            // the loop takes in a last batch that is shorter.
            if (k % 1000 == 999 && session->EndUpdate(true, false, false) != 0)
                return false;
        }
        if (session->EndUpdate(true, false, false) != 0)
            return false;
        // The report: one record line.
        ClassObjectIterator it(library.get(), reportClass, true);
        // Adds one object to the layout: inserts it, reads back its descriptor, changes only the
        // section kind or the variable, and stores it. A section ignores the field argument, and
        // an entry ignores the section kind.
        auto add = [&](int16_t type, int16_t line, int16_t column, int16_t width, int16_t field, bool right,
                       int16_t sectionKind) {
            // Column and width are passed in hundredths of a character column: the amount at
            // column 20 goes in as 2000, with a width of 1000.
            it.InsertObject(type, true, line, column * 100, -1, width * 100, true);
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, true);
            if (type == ObjectTypeSection)
                descriptor.section[0] = sectionKind;
            else
                descriptor.variable.CopyFrom(Field(field));
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
            if (right) {
                StyleValue alignment;
                alignment.kind = StyleInteger;
                alignment.a = 1;
                it.SetAppearance(alignment);
            }
        };
        add(ObjectTypeSection, 0, 0, 0, 0, false, SectionRecord);
        add(ObjectTypeEntry, 1, 0, NameColumn, IdField, false, 0);
        add(ObjectTypeEntry, 1, NameColumn, 10, NameField, false, 0);
        add(ObjectTypeEntry, 1, 20, LineEnd - 20, AmountField, true, 0);
        add(ObjectTypeSection, 2, 0, 0, 0, false, SectionEndOfLayout);
        it.Save(true);
        settings.mainFile.CopyFrom(Field(1));
        // Sort fields count from 1: with a count of 1, the one in use is sortFields[1].
        settings.sortCount = 1;
        settings.sortFields[1].reference.CopyFrom(Field(IdField));
        return true;
    }
};

// A function static: built on the first call, which each benchmark makes ahead of its timed loop,
// and destroyed at program exit.
ReportStore& Store() {
    static ReportStore store;
    return store;
}

// Gives -1 when the size cannot be read; the error_code overload keeps file_size from throwing.
int64_t FileSize(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

void ReportTextOurs(benchmark::State& state) {
    ReportStore& store = Store();
    if (!store.ok) {
        state.SkipWithError("the report store could not be made");
        return;
    }
    std::string path = store.folder + "/ours.txt";
    int64_t bytes = 0;
    for (auto _ : state) {
        // The channel is opened before the report prints and closed before the size is taken, so
        // the open and close are part of the measured time.
        OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr);
        store.settings.destination = OutputToFile;
        // The shift binds tighter than the bitwise or: 66 | 1024 = 1090. A page length has to stay
        // below 1024 to leave bit 10 separate.
        store.settings.destinationSettings = LinesPerPage | 1u << 10;
        if (PrintReport(store.library.get(), store.reportClass, false, store.settings) != 0)
            state.SkipWithError("the report failed");
        CloseAllChannels();
        bytes = FileSize(path);
    }
    state.counters[BenchResultCounter] = static_cast<double>(bytes);
}

// The same lines read through the data engine and written with stdio.
void ReportTextPlain(benchmark::State& state) {
    ReportStore& store = Store();
    if (!store.ok) {
        state.SkipWithError("the report store could not be made");
        return;
    }
    std::string path = store.folder + "/plain.txt";
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* out = std::fopen(path.c_str(), "wb");
        SortFieldList sort;
        sort.count = 1;
        sort.fields[1].reference.CopyFrom(store.Field(IdField));
        Selection* selection = nullptr;
        VariableReference main = store.Field(1);
        DataSession* session = CurrentDataSession();
        // A failed creation leaves step nonzero, so the first step and the loop are both passed
        // over. Inside the loop, any nonzero step ends the reading, be it the end of the rows or
        // an error.
        int16_t step = CreateSelectionForReference(false, main, nullptr, false, nullptr, &sort, selection);
        if (step == 0)
            step = StepSelection(session, selection, StepFirst);
        int line = 0;
        std::string text(LineEnd, ' ');
        VariableReference id = store.Field(IdField), name = store.Field(NameField),
                          amount = store.Field(AmountField);
        while (step == 0) {
            FullValueCell value;
            // Back to 30 blanks for each record, so no characters of a longer earlier line remain.
            text.assign(LineEnd, ' ');
            GetVariableValue(id, TypeAsStored, SubtypeNotGiven, value, true);
            std::string idText = std::to_string(value.GetInteger());
            // Each replacement removes as many characters as it puts in, which keeps the line at
            // 30. Item 7920 has its ID at columns 0 to 3 and its name at 7 to 11.
            text.replace(0, idText.size(), idText);
            GetVariableValue(name, TypeAsStored, SubtypeNotGiven, value, true);
            const uint8_t* bytesOf = nullptr;
            int32_t length = 0;
            value.GetText(bytesOf, length, false);
            text.replace(NameColumn, static_cast<size_t>(length), reinterpret_cast<const char*>(bytesOf),
                         static_cast<size_t>(length));
            GetVariableValue(amount, TypeAsStored, SubtypeNotGiven, value, true);
            double number = 0;
            int16_t decimals = 0;
            bool ok = false;
            value.GetNumber(number, decimals, ok);
            char amountText[32];
            int n = std::snprintf(amountText, sizeof amountText, "%.2f", number);
            // Starts at LineEnd - n so that the last digit falls in the last column: "9900.00" is
            // 7 long and starts at 23.
            text.replace(static_cast<size_t>(LineEnd - n), static_cast<size_t>(n), amountText);
            value.Release();
            std::fwrite(text.data(), 1, text.size(), out);
            std::fwrite("\r\n", 1, 2, out);
            // A full page ends in a form feed at once, and the test after the loop adds one only
            // for a part page. 100,000 records make 1,515 full pages and one of 10 lines:
            // 3,200,000 bytes of lines at 32 each, plus 1,516 form feeds.
            if (++line == LinesPerPage) {
                std::fputc('\f', out);
                line = 0;
            }
            step = StepSelection(session, selection, StepNext);
        }
        if (line > 0)
            std::fputc('\f', out);
        delete selection;
        sort.fields[1].reference.Clear();
        std::fclose(out);
        bytes = FileSize(path);
    }
    state.counters[BenchResultCounter] = static_cast<double>(bytes);
}

// Set by ReportPdfOurs and read by ReportPdfCairo; 0 means our run has not left a count.
int g_pdfPages = 0;

void ReportPdfOurs(benchmark::State& state) {
    ReportStore& store = Store();
    if (!store.ok) {
        state.SkipWithError("the report store could not be made");
        return;
    }
    std::string out = store.folder + "/pdf";
    std::filesystem::create_directories(out);
    platform::WriteProfileString("zervapdf", "Folder", out.c_str());
    SetReportOutputPoll(NeverCancel);
    for (auto _ : state) {
        // The device is shut down and reset for each pass, inside the timing, so every pass pays
        // for starting the printer anew.
        ThePrinterDevice().Shutdown();
        ThePrinterDevice().ResetToDefault();
        store.settings.destination = OutputToPrinter;
        if (PrintReport(store.library.get(), store.reportClass, false, store.settings) != 0)
            state.SkipWithError("the report failed");
        g_pdfPages = CurrentOutputPageNumber();
        // Deleting the output is kept out of the time, and each pass starts with an empty folder.
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(out))
            std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
    // Puts the device and the poll back, so that code running later does not inherit this
    // benchmark's setup.
    ThePrinterDevice().Shutdown();
    ThePrinterDevice().ResetToDefault();
    SetReportOutputPoll(nullptr);
    state.counters[BenchResultCounter] = g_pdfPages;
}

// The same pages drawn through Cairo in the face the report prints in (the
// library's report font, Courier, is Liberation Mono here): as many records
// a page as our run put on one, three texts a line.
void ReportPdfCairo(benchmark::State& state) {
    ReportStore& store = Store();
    // The page count test also guards the division below against zero.
    if (!store.ok || g_pdfPages <= 0) {
        state.SkipWithError("the report store could not be made, or ours ran first");
        return;
    }
    // Rounds up, so the pages drawn here hold all records without exceeding our page count. If
    // ours made 1,667 pages of 100,000 records, this gives 60 a page.
    int perPage = (store.records + g_pdfPages - 1) / g_pdfPages;
    std::string path = store.folder + "/cairo.pdf";
    int pages = 0;
    for (auto _ : state) {
        // Cairo's PDF units are points, 72 to the inch: 612 by 792 is US Letter.
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        pages = 0;
        char text[32];
        // The outer loop has no step of its own: the inner one advances the ID and stops at a full
        // page or at the last record.
        for (int id = 1; id <= store.records;) {
            for (int n = 0; n < perPage && id <= store.records; ++n, ++id) {
                // Baselines are 12 points apart below a 36-point margin: the first line is at 48,
                // and a 60th would be at 756, 36 above the bottom edge.
                double y = 36 + 12 * (n + 1);
                std::snprintf(text, sizeof text, "%d", id);
                cairo_move_to(cr, 36, y);
                cairo_show_text(cr, text);
                std::snprintf(text, sizeof text, "n%d", id);
                // Columns are 7.2 points wide, ten to the inch. The 7 here and the 30 below repeat
                // NameColumn and LineEnd, so they must change together.
                cairo_move_to(cr, 36 + 7 * 7.2, y);
                cairo_show_text(cr, text);
                std::snprintf(text, sizeof text, "%.2f", id * 1.25);
                cairo_text_extents_t extents;
                cairo_text_extents(cr, text, &extents);
                // Right-aligns by the text's advance: the amount ends at 36 + 216 = 252, so a text
                // 42 points wide starts at 210.
                cairo_move_to(cr, 36 + 30 * 7.2 - extents.x_advance, y);
                cairo_show_text(cr, text);
            }
            cairo_show_page(cr);
            ++pages;
        }
        cairo_destroy(cr);
        // Finishing the surface writes out the rest of the PDF, and doing it inside the loop
        // counts that work in the time.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    state.counters[BenchResultCounter] = pages;
}

} // namespace

BENCHMARK(ReportTextOurs)->Name("ReportText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReportTextPlain)->Name("ReportText/plain")->Unit(benchmark::kMillisecond);
// Must stay registered ahead of the Cairo benchmark, which skips itself when run alone because no
// page count is there yet.
BENCHMARK(ReportPdfOurs)->Name("ReportPdf/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReportPdfCairo)->Name("ReportPdf/cairo")->Unit(benchmark::kMillisecond);
