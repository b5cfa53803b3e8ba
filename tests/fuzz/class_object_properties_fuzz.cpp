// Window and report classes filled with random objects (any type, random
// columns, repeating-row texts whose layout header and rule arrays are cut
// anywhere) read and assigned through every class-object property of a
// class member item: the reads, the can-assign questions, assignments of
// random integers and texts, the container groups' walks, the layout
// header values and the entries of the entry arrays. Nothing may crash or
// draw a sanitizer report; a refused layout change must leave the object
// text as it was.
//
//   fuzz_class_object_properties [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "fields/items/class_object_properties.h"
#include "library/store/library_file.h"
#include "notation/core/notation_item.h"
#include "notation/items/class_member_item.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Fills one window class and one report class, which last the whole run, with random objects and
// sends each object's member item the codes for reading (0), can-assign questions (10) and
// assigning (9). A round inserts and scrambles objects through a ClassObjectIterator, saves them,
// lists their indexes, then works property by property through Ask, and at the end trims the
// class. Only the layout properties 515 to 517 have an outcome checked here, by comparing what
// ObjectText gives before and after. Those failures add up in g_failures, which main tests between
// rounds and turns into the exit code.
int g_failures = 0;

void Fail(const char* what) {
    ++g_failures;
    std::fprintf(stderr, "failure: %s\n", what);
}

// Half the draws come from the table, a quarter from 0 to 599 and a quarter from all 32 bits.
int32_t RandomValue(std::mt19937& random) {
    static const int32_t Extremes[] = {0,
                                       1,
                                       -1,
                                       2,
                                       3,
                                       16,
                                       17,
                                       255,
                                       273,
                                       2016,
                                       2017,
                                       30000,
                                       30001,
                                       40000,
                                       -30001,
                                       32767,
                                       -32768,
                                       0x7FFFFFFF,
                                       static_cast<int32_t>(0x80000000)};
    if (random() % 2)
        return Extremes[random() % std::size(Extremes)];
    return static_cast<int32_t>(random() % 2 ? random() % 600 : random());
}

// A repeating-row text: a title part, a header and two rule arrays, cut at
// a random place and with random words.
std::vector<uint8_t> RowText(std::mt19937& random) {
    std::vector<uint8_t> text;
    const uint32_t title = random() % 6;
    text.resize(4);
    // One text in eight states a random title length, while the loop below still writes the 0 to 5
    // letters of title, so the stated length can reach far past the end.
    WriteBigEndian32(static_cast<int32_t>(random() % 8 == 0 ? random() : title), text.data());
    for (uint32_t n = 0; n < title; ++n)
        text.push_back(static_cast<uint8_t>('a' + n));
    for (int n = 0; n < 36; ++n)
        text.push_back(static_cast<uint8_t>(random() % 3 == 0 ? random() : 0));
    for (int array = 0; array < 2; ++array) {
        // One count in four is any 16-bit number, but at most 5 entries of 16 bytes follow: a
        // count of 40000 stands before 80 bytes, a count of 3 before its full 48.
        const uint16_t count = static_cast<uint16_t>(random() % 4 == 0 ? random() : random() % 4);
        text.push_back(static_cast<uint8_t>(count >> 8));
        text.push_back(static_cast<uint8_t>(count));
        for (uint16_t n = 0; n < std::min<uint16_t>(count, 5); ++n)
            for (int b = 0; b < 16; ++b)
                text.push_back(static_cast<uint8_t>(random()));
    }
    // An uncut text has 44 to 209 bytes: 4 for the length, up to 5 of title, 36 of header, and
    // twice 2 to 82 for the arrays. The added 1 lets a cut keep the whole text; a cut to 0 gives
    // an empty one.
    if (random() % 2)
        text.resize(random() % (text.size() + 1));
    return text;
}

// Changes the object the iterator stands on, straight after Round inserted it. A skipped column
// uses up a try, so from none to five columns are set.
void Scramble(ClassObjectIterator& it, std::mt19937& random) {
    for (int n = static_cast<int>(random() % 5); n >= 0; --n) {
        const auto column = static_cast<int16_t>(1 + random() % ObjectColumnCount);
        if (column == ObjectColumnVariable || column == ObjectColumnText ||
            column == ObjectColumnDisplayFormat || column == ObjectColumnInputMask ||
            column == ObjectColumnSerial)
            continue;
        // Types run from -1 to 34, one past each end of the 0 to 33 that Round inserts.
        if (column == ObjectColumnType)
            it.SetColumn(column, static_cast<int32_t>(random() % 36) - 1);
        else
            it.SetColumn(column, RandomValue(random));
    }
    // Tested after the columns, because one of them may just have changed the type. One in six of
    // the other objects gets a row text too.
    if (it.IsRepeatingRowField() || random() % 6 == 0) {
        std::vector<uint8_t> text = RowText(random);
        it.SetObjectText(static_cast<uint8_t>(random() % 2 ? 1 : 14), text.empty() ? nullptr : text.data(),
                         static_cast<int32_t>(text.size()));
    }
}

// The properties the class-object handler answers.
std::vector<int16_t> Properties() {
    // Round goes through these in order; 479 to 486 and 515 to 517 take paths of their own there.
    std::vector<int16_t> out = {1,   9,   10,  25,  250, 439, 440, 441, 442, 443, 444, 445,
                                449, 460, 472, 473, 494, 508, 509, 511, 518, 519, 535, 550,
                                551, 558, 559, 560, 561, 562, 564, 722, 723, 724, 725, 726};
    for (int16_t p = 401; p <= 404; ++p)
        out.push_back(p);
    for (int16_t p = 409; p <= 417; ++p)
        out.push_back(p);
    for (int16_t p = 446; p <= 448; ++p)
        out.push_back(p);
    for (int16_t p = 450; p <= 471; ++p)
        out.push_back(p);
    for (int16_t p = 474; p <= 489; ++p)
        out.push_back(p);
    for (int16_t p :
         {493, 506, 514, 515, 516, 517, 552, 553, 554, 555, 556, 557, 563, 565, 566, 567, 720, 721})
        out.push_back(p);
    return out;
}

// Copies the object's text out, since the iterator that gives the pointer ends with this function.
// A missing object and one without text both give an empty vector.
std::vector<uint8_t> ObjectText(Library* library, int32_t classItem, bool report, int16_t index) {
    ClassObjectIterator it(library, classItem, report);
    if (!it.SeekIndex(index))
        return {};
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(kind, bytes, length);
    return std::vector<uint8_t>(bytes, bytes + length);
}

// The result belongs to the caller and is released on each call, so an item found in it has to be
// cloned before the next Ask with the same result. The arguments are counted negatively: two go in
// as -2.
void Ask(NotationItem* item, const ItemAddress& caller, int16_t p, int16_t c,
         std::vector<ValueCell*> arguments, FullValueCell& result) {
    result.Release();
    item->Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                 arguments.empty() ? nullptr : arguments.data(), -static_cast<int32_t>(arguments.size()),
                 result, 0);
}

void Round(Library* library, int32_t classItem, bool report, std::mt19937& random,
           const std::vector<int16_t>& properties) {
    {
        ClassObjectIterator it(library, classItem, report);
        for (int n = static_cast<int>(random() % 5); n > 0; --n) {
            it.SeekIndex(0);
            // A third of the draws are set aside for repeating rows, the objects whose text
            // RowText builds; the others are types 0 to 33.
            const int16_t type = random() % 3 == 0
                                     ? ObjectTypeRepeatingRow
                                     : static_cast<int16_t>(static_cast<int32_t>(random() % 34));
            if (it.InsertObject(type, true, random() % 300, random() % 300, random() % 60, random() % 200,
                                true) == 0)
                Scramble(it, random);
        }
        // Some objects go into a repeating-row field of the class.
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            if (it.SeekIndex(static_cast<int32_t>(1 + random() % 12)))
                it.SetContainerNumber(static_cast<int32_t>(random() % 14));
        it.Save(true);
    }
    ItemAddress caller;
    caller.m_library = library;
    const int32_t type = report ? MemberOfReportClass : MemberOfWindowClass;
    // The indexes are gathered before any item is used, so assignments cannot disturb the walk. At
    // most 30 are taken, the number the end of the round trims to.
    std::vector<int16_t> indexes;
    {
        ClassObjectIterator it(library, classItem, report);
        it.SeekIndex(0);
        while (it.Next() && indexes.size() < 30)
            indexes.push_back(it.CurrentIndex());
    }
    for (int16_t index : indexes) {
        NotationItem* item = MakeClassMemberItem(caller, library, classItem, type, index,
                                                 index > BackgroundIndexBase, nullptr, 0);
        FullValueCell result;
        for (int16_t p : properties) {
            Ask(item, caller, p, 0, {}, result);
            Ask(item, caller, p, 10, {}, result);
            // For these properties an entry fetched with code 42 is worked on in place of the
            // property itself, and the continue below skips the general assignment.
            if (p >= 479 && p <= 486) {
                Ask(item, caller, p, 42, {}, result);
                // An entry of the entry arrays, read and changed.
                NotationItem* held = HeldItem(result);
                NotationItem* entry = held != nullptr ? held->CloneChain() : nullptr;
                for (int16_t q : {464, 469, 473, 495, 496, 497}) {
                    if (entry == nullptr)
                        break;
                    Ask(entry, caller, q, 0, {}, result);
                    FullValueCell value;
                    value.SetInteger(RandomValue(random));
                    Ask(entry, caller, q, 9, {&value}, result);
                }
                // Adding and removing is tried only on 485 and 486. The entry to remove was
                // fetched before the add, so it may describe an array that has changed since.
                if (p >= 485 && random() % 2) {
                    FullValueCell position, flag;
                    position.SetInteger(RandomValue(random));
                    flag.SetInteger(static_cast<int32_t>(random() % 2));
                    Ask(item, caller, p, 44, {&position, &flag}, result);
                    if (entry != nullptr && random() % 2) {
                        FullValueCell gone;
                        gone.SetObject(entry->CloneChain(), true);
                        Ask(item, caller, p, 49, {&gone}, result);
                        gone.Release();
                    }
                }
                delete entry;
                continue;
            }
            if (random() % 3 != 0 || p == 9)
                continue;
            FullValueCell argument;
            if (random() % 4 == 0) {
                static const char* Texts[] = {"", "x", "#1", "1+", "kOval", "0.5", "abc def"};
                const char* text = Texts[random() % std::size(Texts)];
                argument.SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
            } else {
                argument.SetInteger(RandomValue(random));
            }
            const bool layout = p >= 515 && p <= 517;
            // Taken before the assignment, as the comparison needs the old bytes; other properties
            // do without the extra read.
            const std::vector<uint8_t> before =
                layout ? ObjectText(library, classItem, report, index) : std::vector<uint8_t>();
            Ask(item, caller, p, 9, {&argument}, result);
            // Any answer but 1 counts as refused and must leave the text byte for byte the same;
            // after a 1 the text is not read again.
            if (layout && result.GetInteger() != 1 && ObjectText(library, classItem, report, index) != before)
                Fail("a refused part height that changed the object text");
            argument.Release();
        }
        result.Release();
        delete item;
    }
    ClassObjectIterator it(library, classItem, report);
    // The class lasts the whole run and a round can insert 4 objects, so without this trim it
    // could keep growing. With 33 objects three go, each time the one at the last index.
    while (it.ObjectCount() > 30) {
        it.SeekIndex(it.LastIndex());
        it.DeleteCurrentObject();
    }
    it.Save(true);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    const double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    const unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);
    std::mt19937 random(seed);

    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-object-properties-XXXXXX", folder, texts);
        failed != 0)
        return failed;
    long rounds = 0;
    {
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "PROPERTIES.LBS") != 0)
            return 7;
        // Slot 0 is the window class and slot 1 the report class. The report flag picks the slot
        // and also tells Round how to open the class, so the two must agree.
        int32_t classes[2] = {0, 0};
        library.CreateItem(String255("Form"), ClassTypeWindow, classes[0]);
        library.CreateItem(String255("Sheet"), ClassTypeReport, classes[1]);
        const std::vector<int16_t> properties = Properties();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Tested between rounds, so a round in progress is finished after the deadline and the
        // failures can pass 20.
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            const bool report = random() % 2 == 1;
            Round(&library, classes[report ? 1 : 0], report, random, properties);
        }
        library.Close();
    }
    std::printf("%ld rounds, seed %u, %d failures\n", rounds, seed, g_failures);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return g_failures == 0 ? 0 : 1;
}
