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

int MakeSeeds(const std::string& folder) {
    int made = 0;
    for (uint8_t version = 3; version <= 5; ++version)
        for (bool otherOrder : {false, true}) {
            OldLibraryWriter writer;
            writer.otherOrder = otherOrder;
            writer.backwards = version == 4;
            writer.version = version;
            bool olderSections = version == 3 && !otherOrder;
            OldDefinitionBuilder definition;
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
            std::ofstream(folder + "/older-v" + std::to_string(version) + (otherOrder ? "-other" : "") +
                              ".LBS",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            ++made;
        }
    return made > 0 ? 0 : 2;
}

struct Harness {
    std::string folderText;
};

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

void Convert(const String255& name, const String255& folder) {
    LibraryFile library;
    if (ConvertOldLibrary(&library, nullptr, name, &folder, 0, false, nullptr) != 0)
        return;
    if (library.Open(nullptr, name, &folder, 0, false, false, false, true, nullptr) == 0) {
        int32_t item = 0, type = 0;
        String255 text;
        for (int n = 0; n < 100 && library.NextItemByName(item, &text, type, true, true); ++n)
            library.GetItemFlags(item);
        library.Close();
    }
}

void Read(const String255& name, const String255& folder) {
    OldLibraryReader reader;
    bool inPlace = false;
    if (reader.OpenOldLibrary(nullptr, name, &folder, false, false, &inPlace) != 0)
        return;
    int32_t item = 0, type = 0;
    String255 text;
    for (int listed = 0; listed < 100 && reader.NextItemByName(item, &text, type, false, false); ++listed) {
        for (bool first : {false, true}) {
            MemoryBlock block;
            reader.ReadRecord(item, block, first, !first);
        }
        reader.GetItemFlags(item);
        reader.GetDescription(item, text);
        int32_t number = 0;
        reader.GetFileClassNumber(item, number);
    }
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
    reader_fuzz::StartHarness(*argc, *argv, MakeSeeds);
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    reader_fuzz::WriteFile(harness.folderText + "OLD.LBS", bytes, size);
    String255 folder(harness.folderText.c_str());
    String255 name("OLD.LBS");
    bool convert = size > 0 && bytes[size - 1] % 4 == 0;
    reader_fuzz::RunAsProgram([&] {
        if (convert)
            Convert(name, folder);
        else
            Read(name, folder);
    });
    ResetDataSessions();
    return 0;
}
