// The readers of a data file's blocks, one kind per program
// (ZERVA_FUZZ_BLOCK): 1 the header, 2 the slot table (the blocks holding
// the slot directory's records), 3 record blocks, 4 index pages, 5 the
// index directory (the block holding its record), 6 the whole file checked,
// 7 the whole file repaired. A file of 80 people with two indexes is made
// once per process in memory; for kinds 1 to 5 each input is one block (up
// to 512 bytes, the rest of the block as it was; a byte after the block
// picks which block of the kind it replaces), and only what reads that kind
// runs: the open, the records loaded, the names found, the indexes walked.
// For kinds 6 and 7 each input is the whole file: the check without repair
// reads every block; a repair must leave the file sound after at most two
// runs. Nothing may crash, hang or draw a sanitizer report.
//
//   --make-seed FOLDER   writes the seeds of the kind there
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/files/data_file_format.h"
#include "reader_support.h"
#include "shell/app/application_host.h"
#include "stress_people.h"

#ifndef ZERVA_FUZZ_BLOCK
#error "ZERVA_FUZZ_BLOCK names the block kind"
#endif

namespace {

struct Harness {
    DataContext* context = nullptr;
    std::string folder;
    std::vector<uint8_t> pristine;
    std::vector<size_t> blocks; // the blocks of the kind
};

size_t BlockOfAddress(const std::vector<uint8_t>& file, int offset) {
    BlockAddress address{};
    UnpackBlockAddress(file[HeaderLayout] != 0, file.data() + offset, address);
    return address.segment == 1 ? static_cast<size_t>(address.block) : 0;
}

std::vector<size_t> BlocksOfKind(const std::vector<uint8_t>& file) {
    std::vector<size_t> found;
    size_t count = file.size() / BlockSize;
    size_t slots[] = {BlockOfAddress(file, HeaderSlotDirectory257),
                      BlockOfAddress(file, HeaderSlotDirectory258)};
    size_t directory = BlockOfAddress(file, HeaderIndexDirectory);
    for (size_t block = 0; block < count; ++block) {
        const uint8_t* bytes = file.data() + block * BlockSize;
        bool isSlot = block != 0 && (block == slots[0] || block == slots[1]);
        bool isDirectory = block != 0 && block == directory;
        bool take = false;
        switch (ZERVA_FUZZ_BLOCK) {
        case 1:
            take = block == 0;
            break;
        case 2:
            take = isSlot;
            break;
        case 3:
            take = bytes[MarkerOffset] == MarkerRecordBlock && !isSlot && !isDirectory;
            break;
        case 4:
            take = bytes[MarkerOffset] == MarkerIndexPage;
            break;
        case 5:
            take = isDirectory;
            break;
        default:
            break;
        }
        if (take)
            found.push_back(block);
    }
    return found;
}

std::vector<uint8_t> MakePeople(const std::string& folder) {
    {
        PeopleFile file;
        if (!file.Open(folder, false, true) || !file.Begin())
            std::exit(2);
        for (int n = 0; n < 80; ++n)
            file.Add("person" + std::to_string(n), n,
                     std::string(static_cast<size_t>(n * 37 % 250), static_cast<char>('a' + n % 26)));
        if (!file.Commit(true))
            std::exit(3);
        file.Close();
    }
    std::ifstream in(folder + "/PEOPLE.DF1", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove((folder + "/PEOPLE.DF1").c_str());
    return bytes;
}

Harness& TheHarness() {
    static Harness* harness = [] {
        auto* made = new Harness();
        reader_fuzz::SettingsHome();
        made->folder = reader_fuzz::MemoryFolder("fuzz-data-block");
        made->pristine = MakePeople(made->folder);
        made->blocks = BlocksOfKind(made->pristine);
        if (OpenDataEnvironment(made->context) != 0)
            std::abort();
        return made;
    }();
    return *harness;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    reader_fuzz::WriteFile(path, bytes.data(), bytes.size());
}

int MakeSeeds(const std::string& folder) {
    Harness& harness = TheHarness();
    if (ZERVA_FUZZ_BLOCK >= 6) {
        Write(folder + "/people.DF1", harness.pristine);
        return 0;
    }
    if (harness.blocks.empty())
        return 4;
    for (size_t n = 0; n < harness.blocks.size() && n < 16; ++n) {
        auto start = harness.pristine.begin() + static_cast<std::ptrdiff_t>(harness.blocks[n] * BlockSize);
        std::vector<uint8_t> block(start, start + BlockSize);
        block.push_back(static_cast<uint8_t>(n));
        Write(folder + "/block-" + std::to_string(n) + ".bin", block);
    }
    return 0;
}

// What reads the kind, over the file as it lies.
void Read(PeopleFile& file) {
    switch (ZERVA_FUZZ_BLOCK) {
    case 1:
        return; // the open read the header
    case 2:
        if (file.Begin()) {
            for (int32_t number = 1; number <= 3; ++number)
                file.Load(number);
            file.Session()->EndUpdate(false, false, false);
        }
        return;
    case 3:
        if (file.Begin()) {
            for (int32_t number = 1; number <= 80; ++number)
                file.Load(number);
            file.Session()->EndUpdate(false, false, false);
        }
        return;
    case 4:
        if (file.Begin()) {
            for (int i = 0; i < 80; i += 9)
                file.FindName("person" + std::to_string(i));
            file.Walk(0);
            file.Walk(1);
            file.Session()->EndUpdate(false, false, false);
        }
        return;
    case 5:
        if (file.Begin()) {
            file.Load(1);
            file.FindName("person7");
            file.Walk(1);
            file.Session()->EndUpdate(false, false, false);
        }
        return;
    case 6:
        file.Check(false);
        return;
    default: {
        if (file.Check(false) == 0)
            return;
        for (int repairs = 0; repairs < 2; ++repairs) {
            file.Check(true);
            std::string after;
            if (file.Check(false, &after) == 0 && after.empty())
                return;
        }
        std::fprintf(stderr, "still damaged after two repairs\n");
        __builtin_trap();
    }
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
    std::vector<uint8_t> file;
    if (ZERVA_FUZZ_BLOCK >= 6) {
        file.assign(bytes, bytes + size);
    } else {
        if (harness.blocks.empty())
            std::abort();
        size_t which = size > static_cast<size_t>(BlockSize) ? bytes[BlockSize] : 0;
        size_t block = harness.blocks[which % harness.blocks.size()];
        file = harness.pristine;
        std::memcpy(file.data() + block * BlockSize, bytes, std::min<size_t>(size, BlockSize));
    }
    Write(harness.folder + "/PEOPLE.DF1", file);
    PeopleFile people(harness.context);
    if (people.Open(harness.folder, false, false))
        Read(people);
    people.Close();
    return 0;
}
