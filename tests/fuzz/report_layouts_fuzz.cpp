// Report classes of random layouts run to a text file: section markers of
// any number, kind, break and position mode, room and offset; fields of
// text and number variables with any options, heights and alignments;
// texts of random bytes; random sort levels, repeat counts, columns and
// page settings; records of random values. Every run must end and nothing
// may draw a sanitizer report.
//
//   fuzz_report_layouts [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "library/manage/style_value.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "output/channels.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "windows/object_descriptor.h"

namespace {

// The text "#" variables and a few number ones.
const int16_t Variables[] = {64, 65, 66, 67, 68, 1, 2, 3, 62};

// Makes the reference to variable n of the class. Entry objects, sort levels and SetValue all
// build theirs here, so the values written for a record belong to the same variables that the
// layout prints and sorts by.
VariableReference Hash(const ItemAddress& scope, int16_t n) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    reference.m_group = GroupHashVariables;
    reference.m_field = n;
    return reference;
}

// Draws one of the listed values. The list must not be empty, since its size is the divisor. A
// repeated value is drawn more often: of the nine heights, -1 stands twice and comes up in two
// draws of nine.
int16_t Pick(std::mt19937& random, std::initializer_list<int16_t> values) {
    return *(values.begin() + random() % values.size());
}

// Replaces the whole layout of the class. The class is the same in every round, so the old objects
// are deleted first and the new ones are saved at the end. Up to 40 objects are tried, and those
// the iterator refuses are left out.
void AddObjects(ClassObjectIterator& it, const ItemAddress& scope, std::mt19937& random) {
    it.DeleteAllObjects();
    int count = 1 + static_cast<int>(random() % 40);
    for (int n = 0; n < count; ++n) {
        // A third of the objects are section markers. A quarter of the rest, one in six overall,
        // take a type from the short list, and the remaining half are entry fields.
        int16_t type = random() % 3 == 0   ? ObjectTypeSection
                       : random() % 4 == 0 ? Pick(random, {ObjectTypeText, 17, 22, 23, 6, 33})
                                           : ObjectTypeEntry;
        int32_t line = random() % 8 == 0 ? static_cast<int32_t>(random() % 300) - 30
                                         : static_cast<int32_t>(random() % 30);
        int32_t left = static_cast<int32_t>(random() % 9000) - 500;
        int32_t width = static_cast<int32_t>(random() % 6000);
        int32_t height = Pick(random, {-1, -1, -2, -5, 0, 12, 24, 60, 400});
        // The calls below work on the object just inserted, so after a refusal they must be
        // skipped or they would change another one.
        if (it.InsertObject(type, true, line, left, height, width, true) != 0)
            continue;
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        // Each of the 31 options is added with a chance of one in six, about five to an object,
        // with no regard to whether they fit together.
        for (int16_t option = 10; option <= 40; ++option)
            if (random() % 6 == 0)
                descriptor.on.Add(option);
        if (type == ObjectTypeSection) {
            // One marker in ten gets a kind from -5 to 34, which need not be a known one. The
            // others draw from 16 listed kinds, where 2 stands three times.
            descriptor.section[0] =
                random() % 10 == 0
                    ? static_cast<int16_t>(random() % 40) - 5
                    : Pick(random, {1, 2, 2, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 26});
            descriptor.section[1] = static_cast<int16_t>(random() % 4);
            descriptor.section[2] = static_cast<int16_t>(random() % 6);
            descriptor.section[3] = static_cast<int16_t>(random() % 5000);
            descriptor.section[4] = static_cast<int16_t>(random() % 3000);
        } else {
            descriptor.variable.CopyFrom(Hash(scope, Variables[random() % std::size(Variables)]));
            descriptor.lineOffset = static_cast<int16_t>(random() % 20);
        }
        bool redraw = false, reload = false, changed = false;
        // The descriptor is a local object, so the options, section values and variable set above
        // reach the class only through this call.
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
        if (type == ObjectTypeText || (type == ObjectTypeEntry && random() % 4 == 0)) {
            std::string text;
            // From 0 to 59 bytes, one in five of them of any value. A zero byte can occur inside
            // the text, which is why its length is passed along.
            for (size_t k = random() % 60; k > 0; --k)
                text.push_back(random() % 5 == 0 ? static_cast<char>(random() % 256)
                                                 : static_cast<char>(" /=abc1"[random() % 7]));
            it.SetObjectText(14, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()));
        }
        if (random() % 3 == 0) {
            StyleValue alignment;
            alignment.kind = StyleInteger;
            alignment.a = static_cast<int32_t>(random() % 5);
            it.SetAppearance(alignment);
        }
        if (random() % 5 == 0)
            it.SetColumn39(static_cast<int32_t>(random() % 7));
    }
    // The report is started from the class address and not from this iterator, so the layout has
    // to be in the library before StartReport.
    it.Save(true);
}

// Gives variable n a random value of its own type: numbers from 64 up are the text variables,
// those below are numeric.
void SetValue(const ItemAddress& scope, int16_t n, std::mt19937& random) {
    VariableReference reference = Hash(scope, n);
    FullValueCell value;
    if (n >= 64) {
        std::string text;
        // Up to 89 characters, a third of them spaces and the rest a, b or c, which makes short
        // words, runs of spaces and values that sort close together.
        for (size_t k = random() % 90; k > 0; --k)
            text.push_back(static_cast<char>(random() % 3 == 0 ? ' ' : 'a' + random() % 3));
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    } else {
        // Eighths from -1250 to 1250. A draw of 10001 gives 1 / 8 = 0.125, which has more than two
        // decimals.
        value.SetNumber(static_cast<double>(static_cast<int32_t>(random() % 20001) - 10000) / 8, 2);
    }
    SetVariableValue(reference, value, false);
    value.Release();
}

// One round: a new layout, random settings, then up to 59 records printed to the file. The class
// address is set before AddObjects, which puts it into every variable reference it makes.
void RunOnce(LibraryFile& library, int32_t item, const std::string& path, std::mt19937& random) {
    ClassObjectIterator it(&library, item, true);
    ReportRunSettings settings;
    settings.Reset();
    settings.classAddress.SetFromLibraryItem(&library, item);
    AddObjects(it, settings.classAddress, random);
    settings.destination = OutputToFile;
    // Three values share one word without overlapping: 0 to 89 in the low seven bits, a switch in
    // bit 10, and 0 to 199 from bit 16 up. For example 80, on and 66 give 80 + 1024 + 66 * 65536 =
    // 4326480.
    settings.destinationSettings = static_cast<uint32_t>(random() % 3 == 0 ? 0 : random() % 90) |
                                   (random() % 2 ? 1u << 10 : 0) |
                                   static_cast<uint32_t>(random() % 200) << 16;
    settings.sortCount = static_cast<int16_t>(random() % 4);
    // Levels count from 1, so slot 0 stays as Reset left it and slot 3 is the highest used. The
    // variables come from the first six of the table, five texts and one number, and two levels
    // may name the same one.
    for (int16_t level = 1; level <= settings.sortCount; ++level) {
        settings.sortFields[level].reference.CopyFrom(Hash(settings.classAddress, Variables[random() % 6]));
        settings.sortFields[level].subtotal = static_cast<uint8_t>(random() % 2);
        settings.sortFields[level].newPage = static_cast<uint8_t>(random() % 4 == 0);
        settings.sortFields[level].upperCase = static_cast<uint8_t>(random() % 2);
    }
    settings.repeatCount = static_cast<int16_t>(random() % 4);
    // The switch and the column count are drawn apart, so several columns may be asked for with a
    // count of 0.
    settings.multiColumn = static_cast<uint8_t>(random() % 5 == 0);
    settings.columnCount = static_cast<int16_t>(random() % 5);
    settings.columnWidth = static_cast<int16_t>(random() % 4000);
    settings.topMargin = static_cast<int16_t>(random() % 600);
    settings.bottomMargin = static_cast<int16_t>(random() % 600);
    settings.leftMargin = static_cast<int16_t>(random() % 600);
    settings.recordSpacing = static_cast<int16_t>(random() % 400);
    settings.noTotals = static_cast<uint8_t>(random() % 4 == 0);
    // The output file is opened before the report starts, because the report's destination is that
    // channel. If it can't be opened the round is given up.
    if (OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr) != 0)
        return;
    int16_t error = 0;
    if (StartReport(nullptr, OutputToFile, settings, settings.mainFile, nullptr, &error)) {
        int records = static_cast<int>(random() % 60);
        for (int n = 0; n < records; ++n) {
            // About half of the variables are written for each record, so neighbouring records can
            // share values. Variable 62 can be printed by the layout but is never assigned here.
            for (int16_t v : Variables)
                if (v != 62 && random() % 2 == 0)
                    SetValue(settings.classAddress, v, random);
            // A record that can't be printed ends the input, but the report that was started is
            // still ended below.
            if (!PrintRecordCommand())
                break;
        }
        EndReportCommand(&error);
    }
    // Reached whether or not the report started, so the next round can open the same path again.
    CloseAllChannels();
}

} // namespace

// Sets up a temporary library, runs rounds on one report class until the time is up, and takes
// everything down again. A single generator feeds all rounds, so a seed repeats the same sequence
// of layouts and values, while the number of rounds depends on the machine's speed.
int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::mt19937 random(seed);
    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-fuzz-reports-XXXXXX", folder, texts); failed != 0)
        return failed;
    long rounds = 0;
    {
        // The library lives in its own block, so it is closed and destroyed before the environment
        // it works in is stopped.
        LibraryFile library;
        if (fuzz_run::CreateLibraryIn(library, folder, "REPORTS.LBS") != 0)
            return 7;
        int32_t item = 0;
        library.CreateItem(String255("Layout"), ClassTypeReport, item);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The time is checked between rounds only. A round that has begun runs to its end, and one
        // that hangs is not cut short here.
        while (std::chrono::steady_clock::now() < deadline) {
            ++rounds;
            RunOnce(library, item, folder + "/out.txt", random);
        }
        library.Close();
    }
    std::printf("%ld runs, seed %u\n", rounds, seed);
    fuzz_run::StopLibraryEnvironment(texts, folder);
    return 0;
}
