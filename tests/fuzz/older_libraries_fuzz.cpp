// Mutation harness over libraries of the older block-chained format: a
// library of the test writer (versions 3 to 5, both byte orders, chains laid
// either way, file classes, search classes of both forms, window, report and
// menu classes, and system tables) gets a few
// bytes changed, is written to a temporary folder, opened through
// OldLibraryReader, listed, and every record read and written back; every
// fourth one is then converted into a library file in the temporary folder
// and the result opened. Nothing may crash, hang or draw a sanitizer report;
// a fatal error (which unwinds to the recovery point) is counted.
//
//   fuzz_older_libraries [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "fuzz_files.h"
#include "library/content/old_record_kinds.h"
#include "library/older/old_library_conversion.h"
#include "library/older/old_library_reader.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/library/old_library_writer.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Builds one well-formed library. The byte order is drawn first because every record builder below
// takes writer.otherOrder, so that the records and the library around them agree. All choices come
// from the caller's generator, and damage is added later by Mutate.
std::vector<uint8_t> WriterLibrary(std::mt19937& random) {
    OldLibraryWriter writer;
    writer.otherOrder = random() % 2 == 0;
    writer.backwards = random() % 2 == 0;
    writer.version = static_cast<uint8_t>(3 + random() % 3);
    // Holds for version 3 without the other byte order alone. A version 3 library in the other
    // order keeps its records as their builders laid them out.
    bool olderSections = writer.version == 3 && !writer.otherOrder;
    int classes = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < classes; ++i) {
        std::vector<uint8_t> record;
        // Now and then a class whose type its record does not fit.
        uint8_t type = static_cast<uint8_t>(random() % 8 == 0 ? 1 + random() % 13 : 13);
        // Set by the cases whose builder was given writer.otherOrder. The plain test records leave
        // it false, which also keeps them out of OlderSectionOrder below.
        bool stored = false;
        // Cases 0 to 3 set the type to fit their record. Draws 4 and 5 both reach the default
        // case, so the type drawn above survives only for the plain test records.
        switch (random() % 6) {
        case 0: {
            OldDefinitionBuilder definition;
            // The count may be 0, so a definition without fields goes through Build as well.
            int fields = static_cast<int>(random() % 20);
            for (int n = 0; n < fields; ++n)
                definition.fields.push_back({"F" + std::to_string(n), n % 3 == 0 ? "1" : "",
                                             static_cast<uint8_t>(random() % 30), 0,
                                             static_cast<uint16_t>(random() % 300), random() % 2 == 0, 0});
            record = definition.Build(writer.otherOrder);
            type = 1;
            stored = true;
            break;
        }
        case 1: {
            OldSearchBuilder search;
            OldDefinitionBuilder variables;
            variables.fields.push_back({"V", "10", 26, 0, 4, false, 0});
            // The prefix is handed over as finished bytes, so it has to be built in the same byte
            // order as the search around it.
            if (random() % 2 == 0)
                search.prefix = variables.Build(writer.otherOrder);
            search.AddOptions(true, false, 5);
            int lines = static_cast<int>(random() % 12);
            for (int n = 0; n < lines; ++n) {
                // The draw becomes an int before the subtraction, so the result is signed and runs
                // from -3 to 4; a draw of 1 gives -2.
                int16_t head = static_cast<int16_t>(static_cast<int>(random() % 8) - 3);
                search.Add(80, head, static_cast<uint16_t>(random() % 5));
                // Data and text are drawn apart, so a line may carry both, one of them or neither.
                if (random() % 2 == 0)
                    search.AddData(96, {0, 1, 13, 4, 21, 0, '_', '%'});
                if (random() % 2 == 0)
                    search.AddText(static_cast<uint8_t>(81 + random() % 5), "text");
            }
            record = search.Build(writer.otherOrder);
            type = 4;
            stored = true;
            break;
        }
        case 2: {
            // A window or report class with objects, texts and methods.
            OldClassRecordBuilder visual;
            visual.report = random() % 3 == 0;
            int objects = static_cast<int>(random() % 10);
            for (int n = 0; n < objects; ++n) {
                // The reference that Add returns is used within this pass only, before the next
                // Add.
                auto& object =
                    visual.Add(static_cast<uint8_t>(visual.report ? (n % 2 == 0 ? 0 : 16) : random() % 11),
                               static_cast<int16_t>(random() % 500), static_cast<int16_t>(random() % 300),
                               static_cast<int16_t>(20 + random() % 200), 20);
                object.group = 3;
                // Field numbers start at 1, so object 0 gets field 1 and the tenth object gets
                // field 10.
                object.field = static_cast<uint8_t>(n + 1);
                if (random() % 2 == 0)
                    OldClassRecordBuilder::SetText(object, "T" + std::to_string(n));
            }
            // Only windows get methods. The bound is inclusive but capped at four: a window
            // without objects still gets $m0, one with two objects gets $m0 to $m2, and one with
            // nine stops at $m3.
            if (!visual.report)
                for (int m = 0; m <= objects && m < 4; ++m)
                    visual.methods.methods.push_back({"$m" + std::to_string(m),
                                                      static_cast<uint16_t>(m),
                                                      {OldMethodBuilder::TextLine(145, 0, "step"),
                                                       OldMethodBuilder::TextLine(40, 0, "$work")},
                                                      {},
                                                      false});
            record = visual.Build(writer.otherOrder);
            type = visual.report ? 3 : 2;
            stored = true;
            break;
        }
        case 3: {
            // A menu class: its lines and methods, or its methods alone; or
            // a search class of the earlier form.
            OldEarlierSearchBuilder lines;
            // Lines and methods grow side by side in the loop, so either can serve as the whole
            // record. With a count of 0 both stay empty and are still built.
            OldMethodBuilder methods;
            int count = static_cast<int>(random() % 6);
            for (int n = 0; n < count; ++n) {
                lines.Add(static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(n + 1),
                          static_cast<uint8_t>(random() % 11), "L" + std::to_string(n));
                methods.methods.push_back({"$line" + std::to_string(n),
                                           static_cast<uint16_t>(n),
                                           {OldMethodBuilder::TextLine(145, 0, "line")},
                                           {},
                                           false});
            }
            bool search = random() % 3 == 0;
            if (!search)
                lines.methods = methods;
            // The condition groups as (search or draw). A search class always takes the lines,
            // which then carry no methods; otherwise the draw picks lines with their methods or
            // the methods alone.
            record = search || random() % 2 == 0 ? lines.Build(writer.otherOrder)
                                                 : methods.BuildRecord(writer.otherOrder);
            type = search ? 4 : 5;
            stored = true;
            break;
        }
        default:
            // The 13 or 6 given here is drawn apart from the class type, so a record made with 6
            // is usually filed under 13. That is where type and content part.
            record = OldTestRecord(static_cast<uint8_t>(random() % 2 == 0 ? 13 : 6),
                                   static_cast<int32_t>(random() % 1500));
            break;
        }
        // The sections are moved after Build, on the finished bytes, so the builders need not know
        // about the version.
        if (olderSections && stored)
            record = OlderSectionOrder(record);
        // Names run C0, C1 and so on, so no two classes share a name until the bytes are mutated.
        OldClassSpec spec{"C" + std::to_string(i),
                          "d",
                          type,
                          static_cast<uint8_t>(random() % 100),
                          record,
                          random() % 5 == 0,
                          static_cast<int>(random() % 2)};
        spec.storedOrder = stored;
        writer.classes.push_back(spec);
    }
    return writer.Build();
}

// Changes one to six single bytes in place; the length stays as it was. The bytes must fill at
// least one block, or the modulus below would divide by zero. Changes can hit the same byte and
// cancel out, so a library may come through unaltered.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
        // Block headers and chain links more often than plain record bytes.
        size_t block = random() % (bytes.size() / OldBlockSize);
        size_t at;
        switch (random() % 3) {
        case 0:
            at = block * OldBlockSize + random() % 48;
            break;
        case 1:
            at = block * OldBlockSize + OldNextBlockOffset + random() % 4;
            break;
        default:
            at = random() % bytes.size();
            break;
        }
        // Either a whole random byte or one flipped bit: 0x41 with bit 3 flipped becomes 0x49.
        // Small flips keep a value near its old one, which a random byte seldom does.
        bytes[at] = random() % 2 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>(bytes[at] ^ (1u << (random() % 8)));
    }
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    // The default seed is fixed, so runs without a seed argument walk the same sequence of
    // libraries and differ in how far the time lets them get.
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    std::string settingsFolder = fuzz_files::MakeFolder("fuzz-older-libraries-settings");
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(settingsFolder, texts); failed != 0)
        return failed;
    ClassStore().SetConvertedContent(true);
    // This must be a writable array: mkdtemp replaces the X characters in place, and the result is
    // used for the file paths and for the removal at the end.
    char pattern[] = "/tmp/zerva-older-libraries-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    std::string folderText = std::string(pattern) + "/";
    String255 folder(folderText.c_str());
    String255 name("OLD.LBS");
    // The deadline is tested between runs only, so the last run may go past it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, opened = 0, read = 0, converted = 0, fatal = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++runs;
        std::vector<uint8_t> bytes = WriterLibrary(random);
        Mutate(bytes, random);
        {
            // The inner scope closes the stream, which flushes it, before anything opens the file.
            // Writing the whole file anew also drops what the previous run wrote back into it.
            std::ofstream out(folderText + "OLD.LBS", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        ::alarm(30); // a hang ends the run
        // The alarm is set again on each pass, so its 30 seconds hold for one library and not for
        // the whole run. Runs 4, 8, 12 and so on end inside this branch.
        if (runs % 4 == 0) {
            // The conversion works on a copy and a new file of the folder.
            RecoveryPoint recovery;
            // The counters are captured by reference, so a fatal error after the conversion leaves
            // the run counted both as converted and as fatal.
            int result = recovery.Run([&] {
                LibraryFile library;
                if (ConvertOldLibrary(&library, nullptr, name, &folder, 0, false, nullptr) != 0)
                    return;
                ++converted;
                if (library.Open(nullptr, name, &folder, 0, false, false, false, true, nullptr) == 0) {
                    int32_t item = 0, type = 0;
                    String255 text;
                    // The cap of 100 ends the walk even if a damaged listing keeps giving items.
                    for (int n = 0; n < 100 && library.NextItemByName(item, &text, type, true, true); ++n)
                        library.GetItemFlags(item);
                    library.Close();
                }
            });
            if (result != 0)
                ++fatal;
            // Done after a fatal error as well as after a normal end, before the next run begins.
            ResetDataSessions();
            continue;
        }
        OldLibraryReader reader;
        bool inPlace = false;
        // A refused library is an expected outcome of the damage and is not a failure by itself.
        if (reader.OpenOldLibrary(nullptr, name, &folder, false, false, &inPlace) != 0)
            continue;
        ++opened;
        int32_t item = 0, type = 0;
        String255 text;
        for (int listed = 0; listed < 100 && reader.NextItemByName(item, &text, type, false, false);
             ++listed) {
            MemoryBlock block;
            // Both flags are drawn for each record. Only a record that was read is written back,
            // one time in four, while the listing is still under way, so the later steps walk over
            // the changed file.
            if (reader.ReadRecord(item, block, random() % 2 == 0, random() % 2 == 0) == 0) {
                ++read;
                if (random() % 4 == 0)
                    reader.WriteRecord(item, block);
            }
            // These run even when the record could not be read. Their results are ignored, because
            // coming back at all is what is tested.
            reader.GetItemFlags(item);
            reader.GetDescription(item, text);
            int32_t number = 0;
            reader.GetFileClassNumber(item, number);
        }
        // These two records are reached by number and come after the listing, so writing them back
        // cannot disturb the walk above.
        for (int32_t record : {OldDirectoryRecord, OldHeaderRecord}) {
            MemoryBlock block;
            if (reader.ReadRecord(record, block, false, true) == 0 && random() % 4 == 0)
                reader.WriteRecord(record, block);
        }
        int16_t word = 0;
        reader.GetSettingsWord(static_cast<int16_t>(random() % 10), word);
        reader.GetAccessName(static_cast<int16_t>(random() % 10), text);
        // Closed before the next run overwrites the same file.
        reader.Close();
    }
    ::alarm(0);
    std::printf("older libraries: %ld runs, %ld opened, %ld records read, %ld converted, %ld fatal errors\n",
                runs, opened, read, converted, fatal);
    // The resource library is unset before its module is freed, so that nothing keeps pointing
    // into an unloaded module.
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(pattern);
    std::filesystem::remove_all(settingsFolder);
    // A run that never opened or never converted a library proves nothing and so fails. Fewer than
    // four runs cannot convert any, so a very short time ends with 1.
    return opened > 0 && converted > 0 ? 0 : 1;
}
