// The reader of libraries of the older block-chained format: each input is
// a whole older library, opened through the older library reader, listed,
// and every record read in both forms, with its flags, description and
// file class number, then the directory and header records and the
// settings words. When the input's last byte is a multiple of four the
// library is converted into a library file instead and the result opened
// and listed. Running out of memory (a length the file gave, trusted) is a
// finding.
//
//   --make-seed FOLDER   writes seed libraries there (versions 3 to 5, both
//                        byte orders, chains laid either way)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "data/context/data_facade.h"
#include "library/content/old_record_kinds.h"
#include "library/older/old_library_conversion.h"
#include "library/older/old_library_reader.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "reader_support.h"
#include "shell/app/application_host.h"
#include "tests/library/old_library_writer.h"

namespace {

// Runs six rounds (versions 3, 4 and 5, each in both byte orders) and writes two files a round,
// twelve in all. The answer becomes the exit code of the process, because StartHarness hands it to
// std::exit.
int MakeSeeds(const std::string& folder) {
    int made = 0;
    for (uint8_t version = 3; version <= 5; ++version)
        for (bool otherOrder : {false, true}) {
            OldLibraryWriter writer;
            writer.otherOrder = otherOrder;
            // Only version 4 lays its chains backwards, so the direction changes with the version
            // and not with the byte order.
            writer.backwards = version == 4;
            writer.version = version;
            // True in one round of the six, version 3 in the first byte order. There the file
            // class, the search and the four later records pass through OlderSectionOrder before
            // they are stored; Plain and Other go in as built.
            bool olderSections = version == 3 && !otherOrder;
            OldDefinitionBuilder definition;
            // The five fields are varied by n: the third column gives 0, 5, 10, 15, 20 and the
            // fifth 10, 30, 50, 70, 90, while the "1" goes to F0 and F3 and the true flag to F0,
            // F2 and F4.
            for (int n = 0; n < 5; ++n)
                definition.fields.push_back({"F" + std::to_string(n), n % 3 == 0 ? "1" : "",
                                             static_cast<uint8_t>(n * 5 % 30), 0,
                                             static_cast<uint16_t>(10 + n * 20), n % 2 == 0, 0});
            std::vector<uint8_t> record = definition.Build(otherOrder);
            if (olderSections)
                record = OlderSectionOrder(record);
            OldClassSpec file{"Customers", "d", 1, 10, record, false, 0};
            file.storedOrder = true;
            writer.classes.push_back(file);
            OldSearchBuilder search;
            search.AddOptions(true, false, 5);
            search.Add(80, 1, 2);
            search.AddData(96, {0, 1, 13, 4, 21, 0, '_', '%'});
            search.AddText(81, "text");
            std::vector<uint8_t> searchRecord = search.Build(otherOrder);
            if (olderSections)
                searchRecord = OlderSectionOrder(searchRecord);
            OldClassSpec searchClass{"Search", "d", 4, 20, searchRecord, false, 1};
            searchClass.storedOrder = true;
            writer.classes.push_back(searchClass);
            writer.classes.push_back({"Plain", "d", 13, 30, OldTestRecord(13, 300), false, 0});
            writer.classes.push_back({"Other", "d", 6, 40, OldTestRecord(6, 40), false, 1});
            std::vector<uint8_t> bytes = writer.Build();
            // Version 3 gives older-v3 and older-v3-other; the second file of the round adds
            // -classes before the extension.
            std::string name = folder + "/older-v" + std::to_string(version) + (otherOrder ? "-other" : "");
            // The stream is a temporary, so the file is flushed and closed when this statement
            // ends.
            std::ofstream(name + ".LBS", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            ++made;
            // The same with a window, a report, a menu and an earlier search.
            OldClassRecordBuilder window;
            // Add hands back the entry it made, so its text or group is set in the same statement.
            OldClassRecordBuilder::SetText(window.Add(3, 10, 10, 80, 24), "OK");
            window.Add(0, 10, 40, 80, 20).group = 3;
            window.methods.methods = {{"$class", 0, {OldMethodBuilder::TextLine(145, 0, "x")}, {}, false},
                                      {"$ok", 1, {OldMethodBuilder::TextLine(40, 0, "$work")}, {}, false}};
            OldClassRecordBuilder report;
            report.report = true;
            report.Add(0, 1000, 1, 500, 12).group = 3;
            OldEarlierSearchBuilder menu;
            menu.Add(0, 0, 8, "Line");
            menu.methods.methods = {{"$line", 0, {OldMethodBuilder::TextLine(145, 0, "y")}, {}, false}};
            OldEarlierSearchBuilder earlier;
            earlier.Add(3, 1, 4, "Smith");
            // Pairs each built record with the type number its class is stored under; the position
            // in this list gives the names V0 to V3.
            const std::pair<uint8_t, std::vector<uint8_t>> visual[] = {{2, window.Build(otherOrder)},
                                                                       {3, report.Build(otherOrder)},
                                                                       {5, menu.Build(otherOrder)},
                                                                       {4, earlier.Build(otherOrder)}};
            int n = 0;
            for (const auto& [type, built] : visual) {
                OldClassSpec spec{"V" + std::to_string(n++),
                                  "d",
                                  type,
                                  0,
                                  olderSections ? OlderSectionOrder(built) : built,
                                  false,
                                  0};
                spec.storedOrder = true;
                // The writer still holds the four classes of the first file, so the second Build
                // lays out eight.
                writer.classes.push_back(spec);
            }
            bytes = writer.Build();
            std::ofstream(name + "-classes.LBS", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    return made > 0 ? 0 : 2;
}

struct Harness {
    // Ends in a slash, since the file name is appended to it directly and the library calls take
    // it as their folder.
    std::string folderText;
};

// The first call builds the harness and later calls return the same one. The library environment
// is started before the class store is touched, and the object is never deleted, so no destructor
// runs on it at exit.
Harness& TheHarness() {
    static Harness* harness = [] {
        reader_fuzz::StartLibraries();
        ClassStore().SetConvertedContent(true);
        auto* made = new Harness();
        made->folderText = reader_fuzz::MemoryFolder("fuzz-older-library") + "/";
        return made;
    }();
    return *harness;
}

// The result is opened under the same name and folder as the input. That does not carry over to
// the next input, because WriteFile first puts that input's bytes and size in place.
void Convert(const String255& name, const String255& folder) {
    LibraryFile library;
    if (ConvertOldLibrary(&library, nullptr, name, &folder, 0, false, nullptr) != 0)
        return;
    if (library.Open(nullptr, name, &folder, 0, false, false, false, true, nullptr) == 0) {
        int32_t item = 0, type = 0;
        String255 text;
        // item carries the place from one call to the next, starting at 0; the limit of 100 ends
        // the walk even if damaged data makes the listing repeat itself.
        for (int n = 0; n < 100 && library.NextItemByName(item, &text, type, true, true); ++n)
            library.GetItemFlags(item);
        library.Close();
    }
}

void Read(const String255& name, const String255& folder) {
    OldLibraryReader reader;
    bool inPlace = false;
    // A refused library is an ordinary outcome for a damaged input, so it just ends the read.
    if (reader.OpenOldLibrary(nullptr, name, &folder, false, false, &inPlace) != 0)
        return;
    int32_t item = 0, type = 0;
    String255 text;
    for (int listed = 0; listed < 100 && reader.NextItemByName(item, &text, type, false, false); ++listed) {
        // The two flags are always opposite: the first pass reads with false and true, the second
        // with true and false, each into a fresh block.
        for (bool first : {false, true}) {
            MemoryBlock block;
            reader.ReadRecord(item, block, first, !first);
        }
        reader.GetItemFlags(item);
        reader.GetDescription(item, text);
        int32_t number = 0;
        reader.GetFileClassNumber(item, number);
    }
    // These two are asked for by their fixed record numbers, so they are read even when the
    // listing gave no item.
    for (int32_t record : {OldDirectoryRecord, OldHeaderRecord}) {
        MemoryBlock block;
        reader.ReadRecord(record, block, false, true);
    }
    for (int16_t n = 0; n < 10; ++n) {
        int16_t word = 0;
        reader.GetSettingsWord(n, word);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Must come first: with --make-seed it ends the process here, so a seed run never starts the
    // library environment or makes the memory folder.
    reader_fuzz::StartHarness(*argc, *argv, MakeSeeds);
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    reader_fuzz::WriteFile(harness.folderText + "OLD.LBS", bytes, size);
    String255 folder(harness.folderText.c_str());
    String255 name("OLD.LBS");
    // The size test keeps an empty input from reading before its first byte; such an input goes to
    // Read. A last byte of 8 converts and one of 10 reads, and the byte stays part of the file
    // either way.
    bool convert = size > 0 && bytes[size - 1] % 4 == 0;
    // A fatal error met inside ends only this input's work, and its code is dropped here; running
    // out of memory traps within RunAsProgram.
    reader_fuzz::RunAsProgram([&] {
        if (convert)
            Convert(name, folder);
        else
            Read(name, folder);
    });
    // Stands outside the guarded work so that it also runs after a fatal error has cut that work
    // short, before the next input begins.
    ResetDataSessions();
    return 0;
}
