// The readers of a data file's blocks, one kind per program
// (ZERVA_FUZZ_BLOCK): 1 the header, 2 the slot table (the blocks holding
// the slot directory's records), 3 record blocks, 4 index pages, 5 the
// index directory (the block holding its record), 6 the whole file checked,
// 7 the whole file repaired. A file of 80 people with two indexes is made
// once per process in memory; for kinds 1 to 5 each input is one block (up
// to 512 bytes, the rest of the block as it was; a byte after the block
// picks which block of the kind it replaces), and only what reads that kind
// runs: the open, the records loaded, the names found, the indexes walked.
// Of a record block only the records with a piece in it are loaded, and of
// an index page only the finds and walks that go through it run: which
// those are is learnt once, before the first input, from the reads that
// answer otherwise once the block is overwritten (the reads that answer
// the same never reach it, so the input could not change what they do).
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
#include <map>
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

// The reads of kinds 3 and 4 that one block of the kind is read by.
struct BlockReads {
    std::vector<int32_t> records; // the records loaded (kind 3)
    bool finds = true;            // the names found (kind 4)
    bool walks[2] = {true, true}; // the walks of indexes 0 and 1 (kind 4)
};

struct Harness {
    DataContext* context = nullptr;
    std::string folder;
    std::vector<uint8_t> pristine;
    std::vector<size_t> blocks;      // the blocks of the kind
    std::vector<BlockReads> readsOf; // for each of them
    // The file of the input, kept from one input to the next: a new one
    // each time took fresh pages from the allocator at every input (the
    // sanitizer holds freed memory back), a tenth of a block's time.
    std::vector<uint8_t> file;
};

const int32_t People = 80;
const int32_t WholeFilePeople = 16;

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

// The file of count people as written, read back and removed; with
// changes, every seventh person is deleted and every fifth rewritten with
// a text of another length, so that the file holds freed pieces and moved
// records too.
std::vector<uint8_t> MakePeople(const std::string& folder, int32_t count, bool changes) {
    {
        PeopleFile file;
        if (!file.Open(folder, false, true) || !file.Begin())
            std::exit(2);
        for (int n = 0; n < count; ++n)
            file.Add("person" + std::to_string(n), n,
                     std::string(static_cast<size_t>(n * 37 % 250), static_cast<char>('a' + n % 26)));
        if (!file.Commit(true))
            std::exit(3);
        if (changes) {
            if (!file.Begin())
                std::exit(3);
            for (int32_t number = 1; number <= count; ++number) {
                if (number % 5 != 0 && number % 7 != 0)
                    continue;
                if (!file.Load(number))
                    std::exit(3);
                if (number % 7 == 0
                        ? !file.Delete()
                        : !file.Update(number, std::string(static_cast<size_t>(number * 53 % 300), 'z')))
                    std::exit(3);
            }
            if (!file.Commit(true))
                std::exit(3);
        }
        file.Close();
    }
    std::ifstream in(folder + "/PEOPLE.DF1", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove((folder + "/PEOPLE.DF1").c_str());
    return bytes;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    reader_fuzz::WriteFile(path, bytes.data(), bytes.size());
}

// What each read of kinds 3 and 4 answers over the file as written: a text
// per read, "" for a read that did not run.
struct Answers {
    std::vector<std::string> records; // 1 to People
    std::string finds;
    std::string walks[2];
};

std::string RecordText(PeopleFile& file) {
    DirectoryRow row = file.Row();
    return row.Text(PeopleFile::Name) + "/" + std::to_string(row.Integer(PeopleFile::Counter)) + "/" +
           row.Text(PeopleFile::Text);
}

// Kind 3 loads records only; kind 4 finds and walks only.
Answers AnswersOf(DataContext* context, const std::string& folder, const std::vector<uint8_t>& bytes) {
    Answers answers;
    answers.records.resize(People);
    Write(folder + "/PEOPLE.DF1", bytes);
    PeopleFile file(context);
    bool begun = file.Open(folder, false, false) && file.Begin();
    if (begun && ZERVA_FUZZ_BLOCK == 3) {
        for (int32_t number = 1; number <= People; ++number)
            answers.records[static_cast<size_t>(number - 1)] =
                file.Load(number) ? RecordText(file) : "not loaded";
    } else if (begun) {
        for (int i = 0; i < People; i += 9)
            answers.finds += file.FindName("person" + std::to_string(i)) ? RecordText(file) + ";" : "-;";
        for (size_t n = 0; n < 2; ++n) {
            std::map<int32_t, std::string> walked;
            answers.walks[n] = std::to_string(file.Walk(n, &walked));
            for (const auto& [number, name] : walked)
                answers.walks[n] += " " + std::to_string(number) + "=" + name;
        }
    }
    file.Close();
    return answers;
}

// Learns the reads of each block of the kind: the block is overwritten
// with zeros (no block of the kind: every read that meets it tells the
// damage), and a read whose answer moves reads it. A block no read is
// seen to reach keeps every read.
void LearnReads(Harness& harness) {
    harness.readsOf.assign(harness.blocks.size(), BlockReads{});
    if (ZERVA_FUZZ_BLOCK != 3 && ZERVA_FUZZ_BLOCK != 4)
        return;
    Answers sound = AnswersOf(harness.context, harness.folder, harness.pristine);
    for (size_t n = 0; n < harness.blocks.size(); ++n) {
        std::vector<uint8_t> file = harness.pristine;
        std::memset(file.data() + harness.blocks[n] * BlockSize, 0, BlockSize);
        Answers damaged = AnswersOf(harness.context, harness.folder, file);
        BlockReads reads;
        for (int32_t number = 1; number <= People; ++number)
            if (damaged.records[static_cast<size_t>(number - 1)] !=
                sound.records[static_cast<size_t>(number - 1)])
                reads.records.push_back(number);
        reads.finds = damaged.finds != sound.finds;
        for (size_t walk = 0; walk < 2; ++walk)
            reads.walks[walk] = damaged.walks[walk] != sound.walks[walk];
        bool reached =
            ZERVA_FUZZ_BLOCK == 3 ? !reads.records.empty() : reads.finds || reads.walks[0] || reads.walks[1];
        if (reached)
            harness.readsOf[n] = reads;
        else if (ZERVA_FUZZ_BLOCK == 3)
            for (int32_t number = 1; number <= People; ++number)
                harness.readsOf[n].records.push_back(number);
    }
}

Harness& TheHarness() {
    static Harness* harness = [] {
        auto* made = new Harness();
        reader_fuzz::SettingsHome();
        made->folder = reader_fuzz::MemoryFolder("fuzz-data-block");
        // The whole-file kinds read the input alone.
        if (ZERVA_FUZZ_BLOCK < 6) {
            made->pristine = MakePeople(made->folder, People, false);
            made->blocks = BlocksOfKind(made->pristine);
        }
        if (OpenDataEnvironment(made->context) != 0)
            std::abort();
        LearnReads(*made);
        return made;
    }();
    return *harness;
}

int MakeSeeds(const std::string& folder) {
    Harness& harness = TheHarness();
    if (ZERVA_FUZZ_BLOCK >= 6) {
        // The whole file is the input and every block of it is read: a
        // small file of each block kind, with freed and moved records,
        // costs a fifth of the file the block kinds replace blocks of.
        Write(folder + "/people.DF1", MakePeople(harness.folder, WholeFilePeople, true));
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

// What reads the kind, over the file as it lies; reads are those of the
// block replaced (kinds 3 and 4).
void Read(PeopleFile& file, const BlockReads& reads) {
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
            for (int32_t number : reads.records)
                file.Load(number);
            file.Session()->EndUpdate(false, false, false);
        }
        return;
    case 4:
        if (file.Begin()) {
            if (reads.finds)
                for (int i = 0; i < People; i += 9)
                    file.FindName("person" + std::to_string(i));
            for (size_t n = 0; n < 2; ++n)
                if (reads.walks[n])
                    file.Walk(n);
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
    std::vector<uint8_t>& file = harness.file;
    static const BlockReads every;
    const BlockReads* reads = &every;
    if (ZERVA_FUZZ_BLOCK >= 6) {
        file.assign(bytes, bytes + size);
    } else {
        if (harness.blocks.empty())
            std::abort();
        size_t which = (size > static_cast<size_t>(BlockSize) ? bytes[BlockSize] : 0) % harness.blocks.size();
        size_t block = harness.blocks[which];
        reads = &harness.readsOf[which];
        file = harness.pristine;
        std::memcpy(file.data() + block * BlockSize, bytes, std::min<size_t>(size, BlockSize));
    }
    Write(harness.folder + "/PEOPLE.DF1", file);
    PeopleFile people(harness.context);
    if (people.Open(harness.folder, false, false))
        Read(people, *reads);
    people.Close();
    return 0;
}
