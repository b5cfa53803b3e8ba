// Window and report classes filled with random objects (any type, any
// column values, random tokens in the variable, text and format columns,
// repeating-row texts with any length word) and read through every
// accessor: walks both ways, seeks, titles, texts, descriptors read and
// stored, rectangles, colours and every description mode; painted into a
// memory surface, hit-tested at random points, their handles taken, and
// reordered (the report sort and section check, the field sort, moving
// marked objects). Nothing may crash or draw a sanitizer report, and a few
// invariants must hold.
//
//   fuzz_class_objects [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/object_order.h"
#include "library/manage/style_value.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "shell/app/application_host.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/class_properties.h"
#include "windows/object_descriptions.h"
#include "windows/object_descriptor.h"

namespace {

// Failed checks so far. The loop in main stops once this reaches 20, and a nonzero count makes the
// exit code 1.
int g_failures = 0;

// Counts and carries on instead of aborting, so a single run can report several broken invariants.
void Fail(const char* what) {
    ++g_failures;
    std::fprintf(stderr, "failure: %s\n", what);
}

// About half the calls pick a boundary value, the rest use 32 raw random bits. Callers that need a
// smaller range reduce the result themselves.
int32_t RandomValue(std::mt19937& random) {
    // The last entry needs its cast because 0x80000000 is an unsigned literal and would not fit an
    // int32_t inside braces.
    static const int32_t Extremes[] = {
        0, 1, -1, 2, 3, 4, 12, 15, 16, 32, 255, 32767, -32768, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
    if (random() % 2)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int32_t>(random());
}

// Gives 0 to 23 bytes, about a third of them forced to lowercase letters. With titled set, the
// first four bytes become a big-endian length word that may or may not fit what follows.
std::vector<uint8_t> RandomBytes(std::mt19937& random, bool titled) {
    std::vector<uint8_t> bytes(random() % 24);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() % 3 == 0 ? 'a' + random() % 26 : random());
    // The word overwrites bytes in place, so shorter texts are left without one. With 10 bytes the
    // near range is 0 to 13 while 6 bytes follow the word: 0 to 6 fit, 7 to 13 overrun. The other
    // half of the draws take any 32-bit value.
    if (titled && bytes.size() >= 4) {
        uint32_t word = random() % 2 ? static_cast<uint32_t>(random() % (bytes.size() + 4))
                                     : static_cast<uint32_t>(random());
        WriteBigEndian32(static_cast<int32_t>(word), bytes.data());
    }
    return bytes;
}

// Random values into the current object's row, by the list and line it
// lives in.
void Scramble(ClassObjectIterator& it, std::mt19937& random) {
    int32_t index = it.CurrentIndex();
    ListObject* list = it.CurrentRowForEdit();
    // Round does not look at what InsertObject answered, so there may be no row to edit here.
    if (list == nullptr)
        return;
    int32_t line = index > BackgroundIndexBase ? index - BackgroundIndexBase : index;
    // Counts down to 0 inclusive, so one to six cells are written; the same column may be drawn
    // twice.
    for (int n = static_cast<int>(random() % 6); n >= 0; --n) {
        auto column = static_cast<int16_t>(1 + random() % ObjectColumnCount);
        FullValueCell cell;
        if (column == ObjectColumnVariable || column == ObjectColumnText ||
            column == ObjectColumnDisplayFormat || column == ObjectColumnInputMask) {
            // Only the text column gets the length word, because that is where a repeating-row
            // title is kept.
            std::vector<uint8_t> bytes = RandomBytes(random, column == ObjectColumnText);
            static const uint8_t Kinds[] = {0, 1, 2, 14, 16, 28};
            cell.SetTokenBytes(Kinds[random() % std::size(Kinds)], bytes.empty() ? nullptr : bytes.data(),
                               static_cast<int32_t>(bytes.size()));
        } else if (column == ObjectColumnType) {
            // Types run from -2 to 37, so negative numbers and zero are stored too.
            cell.SetInteger(static_cast<int32_t>(random() % 40) - 2);
        } else {
            cell.SetInteger(RandomValue(random));
        }
        list->SetCellValue(line, column, cell, false);
    }
    list->LoadLine(-1, false);
}

// Round calls this for the objects it walks and once more with none current, so the calls below
// have to cope with both. Most answers are ignored. The rectangle and descriptor that are read get
// changed and stored again, which feeds odd values to later steps.
void ReadEverything(ClassObjectIterator& it, std::mt19937& random) {
    String255 text;
    uint8_t kind = 0;
    // For a repeating-row field the text is a four-byte length word, the title, then the rest. A
    // title of 5 characters therefore needs a text of at least 9 bytes; a bad length word must not
    // yield a longer title.
    if (it.GetTextObjectTitle(kind, text) && it.IsRepeatingRowField()) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        if (4 + static_cast<int64_t>(text.Length()) > length)
            Fail("a title part longer than its text");
    }
    for (int16_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 98, 99})
        it.DescribeObject(mode, text);
    it.GetLimitedText(text, true);
    it.GetColumn37Text(text, true);
    it.GetFieldName(text);
    it.CurrentFieldIdent();
    it.ReportLineOffset(true);
    it.GetColumn35();
    StyleValue style;
    for (int16_t code = 0; code <= 15; ++code)
        it.GetAppearance(code, style);
    int16_t pattern = 0;
    uint32_t fore = 0, back = 0, textColour = 0, frame = 0;
    it.GetColours(pattern, fore, back, textColour, frame);
    Rect rect;
    it.GetRectangle(rect, random() % 2 == 0);
    // Works on a copy, because the rectangle as read may be stored back further down. The two
    // offsets lie between -100 and 99.
    Rect floating = rect;
    it.ApplyFloatingEdges(floating, static_cast<int16_t>(random() % 200) - 100,
                          static_cast<int16_t>(random() % 200) - 100);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    // Half the time the descriptor goes back, and a third of those get another type from 0 to 33,
    // so its fields may belong to a different type than it names. Up to three extra entries join
    // the set, possibly repeated.
    if (random() % 2) {
        if (random() % 3 == 0)
            descriptor.type = static_cast<int16_t>(random() % 34);
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            descriptor.on.Add(static_cast<int32_t>(random() % 64));
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, random() % 2 == 0);
    }
    // The flag is drawn afresh, so a rectangle read one way may be stored the other way.
    if (random() % 3 == 0)
        it.SetRectangle(rect, random() % 2 == 0);
    if (random() % 4 == 0) {
        std::vector<uint8_t> bytes = RandomBytes(random, false);
        bool redraw = false, changed = false;
        it.ReplaceTextPart(static_cast<uint8_t>(random() % 30), bytes.empty() ? nullptr : bytes.data(),
                           static_cast<int32_t>(bytes.size()), redraw, changed);
    }
    // Comes last, so that the reads above see the object's look as it was and the painting later
    // sees the changed one.
    if (random() % 8 == 0)
        random() % 2 ? it.SetPlainLook() : it.SetExtendedLook();
}

// Counts the objects three ways, by Next, by Previous and by StepIndex, and expects ObjectCount()
// from each. The bound in the loops ends a walk that runs in a circle: with 3 objects it stops at
// 4, which then differs from 3 and fails.
void Walk(ClassObjectIterator& it) {
    int32_t seen = 0;
    it.SeekIndex(0);
    while (it.Next() && seen <= it.ObjectCount())
        ++seen;
    int32_t back = 0;
    // Index 0 stands for no object. From there Previous has to start at the far end, just as Next
    // starts at the first object.
    it.SeekIndex(0);
    while (it.Previous() && back <= it.ObjectCount())
        ++back;
    int32_t listed = 0;
    // StepIndex works on plain numbers without moving the iterator, and answers 0 at the end. An
    // empty class starts at 0, so its loop body never runs.
    for (int32_t index = it.ObjectCount() > 0 ? 1 : 0; index != 0 && listed <= it.ObjectCount();
         index = it.StepIndex(index, 1)) {
        // Without fields there is no index 1; the first object is then the first background one.
        if (index == 1 && it.FieldCount() == 0)
            index = BackgroundIndexBase + 1;
        ++listed;
    }
    if (seen != it.ObjectCount() || back != it.ObjectCount() || listed != it.ObjectCount())
        Fail("a walk that does not visit every object once");
}

// Paints every object, hit-tests it and takes its handles; then reorders
// the class. Every object stays.
void PaintAndOrder(ClassObjectIterator& it, std::mt19937& random, DrawingPort& port) {
    // The 400 by 300 bitmap made in main, widened by 50 on each side, so painting also covers
    // coordinates off the surface.
    const Rect all = Rect::Make(-50, -50, 450, 350);
    ClassObjectDisplay display;
    display.outline = random() % 2 == 0;
    display.objectNumbers = random() % 2 == 0;
    display.sectionLines = random() % 2 == 0;
    // Only the address of this local matters. It is handed over as the owner and withdrawn before
    // the function returns.
    int owner = 0;
    it.SetOwnerObject(&owner, &display);
    it.SeekIndex(0);
    while (it.Next()) {
        // Marks about a third of the objects; MoveMarkedObjects below works on these marks.
        if (random() % 3 == 0)
            it.SetMarked(true);
        Rect rect{};
        it.GetRectangle(rect);
        it.PaintObject(&port, rect, all, random() % 2 == 0, random() % 2 == 0);
        it.PaintShape(port, nullptr, rect, all, static_cast<int16_t>(1 + random() % 3), random() % 2 == 0,
                      random() % 2 == 0);
        int16_t distance = 0;
        // The casts keep the low 16 bits, so 0x7FFFFFFF becomes -1 and 0x80000000 becomes 0.
        Point point{static_cast<int16_t>(RandomValue(random)), static_cast<int16_t>(RandomValue(random))};
        it.HitTestObject(point, distance);
        it.HitTestObject(Point{rect.left, rect.top}, distance);
        Rect handles[4];
        it.GetSelectionHandles(handles);
        // Scrambled columns can leave the edges in reverse order, which would make the comparisons
        // below meaningless. The negative inset then grows the rectangle by 2 on each side: with a
        // left edge of 10, a handle may begin at 8 but not at 7.
        rect.Normalize();
        rect.Inset(-2, -2);
        for (const Rect& handle : handles)
            if (!handle.IsEmpty() && !rect.IsEmpty() &&
                (handle.left < rect.left || handle.top < rect.top || handle.right > rect.right ||
                 handle.bottom > rect.bottom))
                Fail("a handle outside its object");
    }
    // Takes the owner away while the locals still exist; the reordering below runs without one.
    it.SetOwnerObject(nullptr);
    int32_t count = it.ObjectCount();
    int16_t current = static_cast<int16_t>(it.LastIndex());
    // Reports are ordered by section and windows by field position, so each kind has its own sort.
    // The marked objects are moved afterwards in both.
    if (it.IsReport()) {
        it.SortReportObjects(random() % 2 == 0, current);
        it.CheckReportSections();
        // Index 0 to 7 may not exist, and the section step is tried only when the seek succeeds.
        if (it.SeekIndex(random() % 8))
            it.NextSectionKind();
    } else {
        it.SortFieldsByPosition(static_cast<int32_t>(random() % 6), random() % 2 == 0, current);
    }
    it.MoveMarkedObjects(random() % 2 == 0, random() % 2 == 0, current);
    // Order and indexes may change above, but the number of objects may not.
    if (it.ObjectCount() != count)
        Fail("reordering lost or made an object");
}

// One pass over a class: add objects, check the walks, read and alter, paint and reorder, then
// trim. The walks are checked before the reading, which can store changed values.
void Round(ClassObjectIterator& it, std::mt19937& random, DrawingPort& port) {
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
        // Picks a place in either list, 0 to 11 from its start, whether or not an object is there.
        it.SeekIndex(random() % 2 ? static_cast<int32_t>(random() % 12)
                                  : BackgroundIndexBase + static_cast<int32_t>(random() % 12));
        // The remainder keeps the sign, so the first two numbers lie between -499 and 499, the
        // third between -99 and 99 and the last between -299 and 299. Negative sizes are meant to
        // occur.
        it.InsertObject(static_cast<int16_t>(static_cast<int32_t>(random() % 40) - 2), random() % 2 == 0,
                        RandomValue(random) % 500, RandomValue(random) % 500, RandomValue(random) % 100,
                        RandomValue(random) % 300, true);
        if (random() % 2)
            Scramble(it, random);
    }
    Walk(it);
    it.SeekIndex(0);
    while (it.Next())
        ReadEverything(it, random);
    ReadEverything(it, random); // no object current
    it.SeekFieldIdent(RandomValue(random));
    it.SeekFieldIdent(static_cast<int32_t>(random() % 8));
    uint16_t packed = 0;
    uint8_t separate[6] = {};
    ClassDefinition::GetStyleFlags(it, packed, separate);
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    PaintAndOrder(it, random, port);
    // Up to five objects are added in a round and saved classes carry them over, so this keeps the
    // class at 40 or fewer. A deletion may take several objects with it; the check asks only that
    // the count drops.
    while (it.ObjectCount() > 40) {
        int16_t last = it.LastIndex();
        int16_t before = it.StepIndex(last, -1);
        it.SeekIndex(random() % 2 && before != 0 ? before : last);
        int32_t count = it.ObjectCount();
        it.DeleteCurrentObject();
        if (it.ObjectCount() >= count)
            Fail("a deletion that deletes nothing");
    }
    // Index 0 is among the choices, so now and then a deletion is asked for with no object
    // current.
    if (random() % 10 == 0) {
        it.SeekIndex(random() % 4);
        it.DeleteCurrentObject();
    }
}

} // namespace

// Answers 0 for a run without failures, 1 with some, 7 when the library cannot be created, or the
// code of a failed start. A seed fixes the random sequence, while the time limit decides how far
// it is followed.
int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261219u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-objects-XXXXXX", folder, texts); failed != 0)
        return failed;
    long rounds = 0;
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateBitmap(400, 300, 1, 32, nullptr);
    // The previous bitmap is kept because a bitmap must not be deleted while it is selected into a
    // device context; it goes back in before DeleteObject below.
    platform::HGDIOBJ old = platform::SelectObject(dc, bitmap);
    {
        // The port and the library live in this inner block, so both are gone before the device
        // context is deleted and the library environment stops.
        DrawingPort port(dc);
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "OBJECTS.LBS") != 0)
            return 7;
        int32_t classes[2] = {0, 0};
        library.CreateItem(String255("Form"), ClassTypeWindow, classes[0]);
        library.CreateItem(String255("Sheet"), ClassTypeReport, classes[1]);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            bool report = random() % 2 == 1;
            // Each round opens a new iterator on one of the same two classes, the report flag
            // matching the type the class was created with.
            ClassObjectIterator it(&library, classes[report ? 1 : 0], report);
            Round(it, random, port);
            // About one round in four is saved, so later rounds can begin with objects that
            // earlier ones left behind.
            if (random() % 4 == 0)
                it.Save(true);
        }
        library.Close();
    }
    platform::SelectObject(dc, old);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
