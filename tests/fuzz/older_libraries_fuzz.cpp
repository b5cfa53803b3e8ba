// Mutation harness over libraries of the older block-chained format: a
// library of the test writer (both byte orders, chains laid either way) gets
// a few bytes changed, is written to a temporary folder, opened through
// OldLibraryReader, listed, and every record read and written back. Nothing
// may crash or draw a sanitizer report.
//
//   fuzz_older_libraries [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "library/content/old_record_kinds.h"
#include "library/older/old_library_reader.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/library/old_library_writer.h"

namespace {

std::vector<uint8_t> WriterLibrary(std::mt19937& random) {
    OldLibraryWriter writer;
    writer.otherOrder = random() % 2 == 0;
    writer.backwards = random() % 2 == 0;
    writer.version = static_cast<uint8_t>(4 + random() % 2);
    int classes = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < classes; ++i) {
        uint8_t kind = static_cast<uint8_t>(random() % 2 == 0 ? 13 : 6);
        writer.classes.push_back({"C" + std::to_string(i), "d", static_cast<uint8_t>(1 + random() % 13),
                                  static_cast<uint8_t>(random() % 100),
                                  OldTestRecord(kind, static_cast<int32_t>(random() % 1500)),
                                  random() % 5 == 0, static_cast<int>(random() % 2)});
    }
    return writer.Build();
}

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
        bytes[at] = random() % 2 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>(bytes[at] ^ (1u << (random() % 8)));
    }
}

} // namespace

int main(int argc, char** argv) {
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    char pattern[] = "/tmp/zerva-older-libraries-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    std::string folderText = std::string(pattern) + "/";
    String255 folder(folderText.c_str());
    String255 name("OLD.LBS");
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0, opened = 0, read = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++runs;
        std::vector<uint8_t> bytes = WriterLibrary(random);
        Mutate(bytes, random);
        {
            std::ofstream out(folderText + "OLD.LBS", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        OldLibraryReader reader;
        if (reader.OpenOldLibrary(nullptr, name, &folder, false, false, nullptr) != 0)
            continue;
        ++opened;
        int32_t item = 0, type = 0;
        String255 text;
        for (int listed = 0; listed < 100 && reader.NextItemByName(item, &text, type, false, false);
             ++listed) {
            MemoryBlock block;
            if (reader.ReadRecord(item, block, random() % 2 == 0, random() % 2 == 0) == 0) {
                ++read;
                if (random() % 4 == 0)
                    reader.WriteRecord(item, block);
            }
            reader.GetItemFlags(item);
            reader.GetDescription(item, text);
            int32_t number = 0;
            reader.GetFileClassNumber(item, number);
        }
        for (int32_t record : {OldDirectoryRecord, OldHeaderRecord}) {
            MemoryBlock block;
            if (reader.ReadRecord(record, block, false, true) == 0 && random() % 4 == 0)
                reader.WriteRecord(record, block);
        }
        int16_t word = 0;
        reader.GetSettingsWord(static_cast<int16_t>(random() % 10), word);
        reader.GetAccessName(static_cast<int16_t>(random() % 10), text);
        reader.Close();
    }
    std::remove((folderText + "OLD.LBS").c_str());
    ::rmdir(pattern);
    std::printf("older libraries: %ld runs, %ld opened, %ld records read\n", runs, opened, read);
    return 0;
}
