// Field rows of a real window class with random column values (any kind,
// negative and huge heights, cut and random texts, line counts, icons,
// frame styles, options) built by the field factory into a window on the
// headless display, told their data changed and painted. Nothing may crash
// or draw a sanitizer report; a built field must carry its row's ident (as
// 16 bits) and lie in the window; the factory must build nothing for kinds 13 and up.
//
//   fuzz_field_factory [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "fields/field_factory.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_host.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_layers.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_main_window.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/container_object.h"
#include "windows/object_descriptor.h"

namespace {

// Builds fields from random rows and checks what the field factory makes of them. Each Round
// empties one window class, inserts new rows, overwrites columns through Scramble, and has the
// factory build the fields twice: singly, with checks on each result, then all together for
// painting. The class and the window live through all rounds, so Round clears the old rows at its
// start and deletes the built fields before it returns. Fail only counts, and main turns the count
// into the exit code. The display, library and main window must be up before the first round.
int g_failures = 0;

// Does not stop the round, so one round can report several failures and the total can pass the
// limit of 20 that main tests between rounds.
void Fail(const char* what) {
    ++g_failures;
    std::fprintf(stderr, "failure: %s\n", what);
}

// Half the values come from the table, which holds both ends of the 16-bit and 32-bit ranges,
// where narrowing and sign errors show; the rest are any 32-bit number.
int32_t RandomValue(std::mt19937& random) {
    static const int32_t Extremes[] = {0,
                                       1,
                                       -1,
                                       -2,
                                       -3,
                                       2,
                                       3,
                                       4,
                                       12,
                                       15,
                                       16,
                                       30,
                                       200,
                                       203,
                                       255,
                                       32767,
                                       -32768,
                                       0x7FFFFFFF,
                                       static_cast<int32_t>(0x80000000)};
    if (random() % 2)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int32_t>(random());
}

// Gives 0 to 39 bytes. About a third are drawn from nine characters that include brackets and
// signs, so that format and mask texts are sometimes nearly well formed; the modulo 9 leaves out
// the literal's closing null.
std::vector<uint8_t> RandomBytes(std::mt19937& random) {
    std::vector<uint8_t> bytes(random() % 40);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() % 3 == 0 ? "ab[]/+= 1"[random() % 9] : random());
    return bytes;
}

// Random values into the columns of the current field row.
void Scramble(ClassObjectIterator& it, std::mt19937& random) {
    int32_t line = it.CurrentIndex();
    ListObject* list = it.CurrentRowForEdit();
    if (list == nullptr)
        return;
    // Counts down to and including 0, so one to eight values are written. A column can be drawn
    // twice, and the later value then stands.
    for (int n = static_cast<int>(random() % 8); n >= 0; --n) {
        static const int16_t Columns[] = {
            ObjectColumnType,      ObjectColumnSubKind,     ObjectColumnWidth, ObjectColumnHeight,
            ObjectColumnText,      ObjectColumnButtonValue, ObjectColumnFlags, ObjectColumnOptions,
            ObjectColumnContainer, ObjectColumn30,          ObjectColumn35,    ObjectColumnDisplayFormat,
            ObjectColumnInputMask, ObjectColumn40,          ObjectColumn41,    ObjectColumnFrameStyle,
            ObjectColumnIcon};
        // A quarter of the draws take any column from 1 to ObjectColumnCount, which also reaches
        // those missing from the table.
        int16_t column = random() % 4 == 0 ? static_cast<int16_t>(1 + random() % ObjectColumnCount)
                                           : Columns[random() % std::size(Columns)];
        FullValueCell cell;
        // These columns take bytes with a random kind; the others take integers. An empty text is
        // passed as a null pointer with length 0.
        if (column == ObjectColumnVariable || column == ObjectColumnText ||
            column == ObjectColumnDisplayFormat || column == ObjectColumnInputMask) {
            std::vector<uint8_t> bytes = RandomBytes(random);
            static const uint8_t Kinds[] = {0, 1, 2, 14, 16, 28};
            cell.SetTokenBytes(Kinds[random() % std::size(Kinds)], bytes.empty() ? nullptr : bytes.data(),
                               static_cast<int32_t>(bytes.size()));
        } else if (column == ObjectColumnType) {
            // Gives -1 to 18, so rows get kinds the factory must refuse, which the inserts in
            // Round, limited to 0 to 12, never ask for.
            cell.SetInteger(static_cast<int32_t>(random() % 20) - 1);
        } else if (column == ObjectColumnHeight || column == ObjectColumnWidth) {
            // Half the sizes lie between -10 and 289, so that many fields have usable measures;
            // the other half can be extreme.
            cell.SetInteger(random() % 2 ? static_cast<int32_t>(random() % 300) - 10 : RandomValue(random));
        } else {
            cell.SetInteger(RandomValue(random));
        }
        list->SetCellValue(line, column, cell, false);
    }
    list->LoadLine(-1, false);
}

void Round(ClassObjectIterator& it, ContainerObject& window, std::mt19937& random) {
    // Rows are numbered from 1, so the count is also the number of the last row. Deleting from the
    // end leaves the numbers of the remaining rows alone, and the loop relies on each deletion
    // lowering the count.
    while (it.FieldCount() > 0) {
        it.SeekIndex(it.FieldCount());
        it.DeleteCurrentObject();
    }
    for (int n = 1 + static_cast<int>(random() % 14); n > 0; --n) {
        // A nonzero answer means no row was inserted. The round goes on without it, since
        // otherwise the steps below would change whichever row was current before.
        if (it.InsertObject(static_cast<int16_t>(random() % 13), true, static_cast<int32_t>(random() % 300),
                            static_cast<int32_t>(random() % 400), static_cast<int32_t>(random() % 60) - 3,
                            static_cast<int32_t>(random() % 200), true) != 0)
            continue;
        // One row in four keeps its inserted values, so ordinary fields are built beside the
        // damaged ones.
        if (random() % 4 != 0)
            Scramble(it, random);
        // Reads the row, possibly already scrambled, into a descriptor, adds up to four numbers
        // from 17 to 56 and stores it again, so the damaged values also pass through that
        // conversion.
        if (random() % 3 == 0) {
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, true);
            for (int k = static_cast<int>(random() % 5); k > 0; --k)
                descriptor.on.Add(static_cast<int32_t>(17 + random() % 40));
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        }
    }
    // One by one, with and without the out rectangle and a size change.
    it.SetOwnerObject(static_cast<VisualObject*>(&window));
    ItemAddress owner = it.GetClassAddress();
    for (int32_t index = 1; index <= it.FieldCount(); ++index) {
        it.SeekIndex(index);
        // Read from the row just before the build, because Scramble may have replaced the kind
        // given at insertion.
        int32_t kind = it.GetColumn(ObjectColumnType);
        VisualObject* object = nullptr;
        Rect rect{};
        // Offsets run from -20 to 19, and half the calls pass no rectangle, so the factory has to
        // cope with a null one.
        bool built = TheFieldFactory().CreateField(
            it, owner, object, random() % 3 == 0, static_cast<int16_t>(random() % 40) - 20,
            static_cast<int16_t>(random() % 40) - 20, random() % 2 ? &rect : nullptr);
        // Catches both mismatches: true without an object, and false with one.
        if (built != (object != nullptr))
            Fail("an answer that does not tell whether an object was built");
        if (built && kind >= 13)
            Fail("an object built for a kind that builds none");
        if (object == nullptr)
            continue;
        // Idents are 16-bit, as the controls keep them.
        if (object->m_fieldId != static_cast<int16_t>(it.CurrentFieldIdent()))
            Fail("a field without its row's ident");
        if (object->m_parent != &window)
            Fail("a field outside its window");
        object->OnDataChanged(true);
        object->ApplyStoredState();
    }
    // The whole class again, into the emptied window.
    while (VisualObject* child = window.FirstChild())
        delete child;
    // Filled by CreateAllFields; ident is the largest field ident it reports and is the bound for
    // the check on the children below.
    int16_t right = 0, bottom = 0, ident = 0;
    TheFieldFactory().CreateAllFields(it, owner, window, right, bottom, ident);
    window.Realise();
    window.RepaintArea(window.m_rect);
    window.Invalidate(true, true);
    window.FlushPendingRedraw();
    // Each child is also invalidated and flushed by itself, apart from the painting of the whole
    // window above.
    for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child)) {
        if (child->m_fieldId > ident)
            Fail("a field ident above the largest");
        child->Invalidate(true, true);
        child->FlushPendingRedraw();
    }
    platform::MSG msg;
    // Empties the queue for every window of this thread while the fields still exist, so that no
    // message waiting for one of them is dispatched after its deletion.
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&msg);
    // Asks for the first child anew each time, which works only because deleting a child takes it
    // out of the window.
    while (VisualObject* child = window.FirstChild())
        delete child;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);

    ::setenv("ZERVA_DISPLAY", "headless", 1);
    // Has to come after the environment variable is set, since that selects the headless display.
    platform::OpenDisplay();
    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-fields-XXXXXX", folder, texts); failed != 0)
        return failed;
    platform::HWND main = fuzz_run::OpenMainWindow();
    if (main == nullptr)
        return 8;
    long rounds = 0;
    {
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "FIELDS.LBS") != 0)
            return 7;
        int32_t form = 0;
        // Sets form to the number of the new class, by which each round's iterator finds its rows.
        library.CreateItem(String255("Form"), ClassTypeWindow, form);
        auto* window = new ContainerObject(1);
        auto* native =
            new NativeWindow(window, Rect::Make(10, 10, 700, 500), KindSystemMenu | KindSizingFrame, true);
        native->BringToFront(true);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            // A new iterator each round, so no current row or owner is carried over from the last
            // one.
            ClassObjectIterator it(&library, form, false);
            Round(it, *window, random);
        }
        // The window goes before the library closes, as its fields were built from rows of that
        // library.
        native->Destroy();
        delete native;
        library.Close();
    }
    // Printing the seed lets a failing sequence be started again by passing it as the second
    // argument.
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    // The factory outlives the window, so its radio group is cleared before the main window and
    // the environment are taken down.
    TheFieldFactory().ClearRadioGroup();
    platform::DestroyWindow(main);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
