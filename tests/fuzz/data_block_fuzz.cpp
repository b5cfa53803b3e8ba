// Mutation harness over the blocks of a data file: a file with records,
// indexes and long records is made once; each execution changes a few
// bytes of its blocks (now and then of its header), opens the copy, walks
// its indexes, checks it, repairs it, checks it again and reads every
// record. Nothing may crash, hang or draw a sanitizer report. A file a
// repair left damaged fails the run, and so does a sound record the repair
// lost: one that loaded as it was made, whose row reads whole, and none of
// whose pieces lies in a block the first check named. How many of each is
// counted and printed.
//
//   fuzz_data_blocks [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_data_blocks --replay FILE        one file saved with ZERVA_FUZZ_SAVE=FOLDER,
//                                         treated as a run treats it; fails as a run would
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "fuzz_files.h"
#include "shell/app/application_host.h"
#include "stress_people.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using fuzz_files::Mutate;
using fuzz_files::ReadAll;
using fuzz_files::WriteAll;

// A record as a load gives it: its values in one text, and its first piece.
struct LoadedRecord {
    std::string values;
    RecordAddress first;
};

// The records that load by number and whose rows read whole.
std::map<int32_t, LoadedRecord> LoadableRecords(PeopleFile& file) {
    std::map<int32_t, LoadedRecord> found;
    if (!file.Begin())
        return found;
    for (int32_t number = 1; number <= 600; ++number) {
        DirectoryRow row;
        if (!file.Load(number) || !row.Read(file.Buffer()))
            continue;
        std::vector<uint8_t> padding = row.Bytes(PeopleFile::Padding);
        found[number] = LoadedRecord{
            row.Text(PeopleFile::Name) + "|" + std::to_string(row.Integer(PeopleFile::Counter)) + "|" +
                row.Text(PeopleFile::Text) + "|" + std::string(padding.begin(), padding.end()),
            file.Buffer().Record().address};
    }
    file.Session()->EndUpdate(false, false, false);
    return found;
}

// The blocks of segment 1 that the pieces of the record starting at first
// lie in, read from the file's bytes as the load found them.
std::set<int32_t> ChainBlocks(const std::vector<uint8_t>& file, RecordAddress at) {
    std::set<int32_t> blocks;
    const bool layout = file.size() > HeaderLayout && file[HeaderLayout] != 0;
    for (int pieces = 0; pieces < 256 && at.segment == 1 && blocks.insert(at.block).second; ++pieces) {
        const size_t base = static_cast<size_t>(at.block) * BlockSize;
        if (at.block < 0 || base + BlockSize > file.size())
            break;
        const uint8_t* block = file.data() + base;
        const int count = ReadBigEndian16(block + RecordBlockWord) & 0x7FF;
        const int start =
            at.offset >= 1 && at.offset <= count ? DataFileSlot::EntryStart(block, at.offset) : 0;
        if (start < RecordBlockTable || start + 5 > RecordBlockEnd || (block[start] & PieceLast) != 0)
            break;
        BlockAddress next;
        UnpackBlockAddress(layout, block + start + 1, next);
        at = RecordAddress{next.segment, next.offset, next.block};
    }
    return blocks;
}

// Every record by number, and some by name; both indexes walked.
void ReadEverything(PeopleFile& file) {
    if (!file.Begin())
        return;
    for (int32_t number = 1; number <= 600; ++number)
        file.Load(number);
    for (int i = 0; i < 80; i += 7)
        file.FindName("person" + std::to_string(i));
    file.Walk(0);
    file.Walk(1);
    file.Session()->EndUpdate(false, false, false);
}

// Whether a walk of either index gave fewer records than the file was made
// with and ended as a whole walk does (22), without the damage error.
bool WalkedPart(PeopleFile& file, size_t records) {
    if (!file.Begin())
        return false;
    bool part = false;
    for (size_t n = 0; n < 2; ++n) {
        std::map<int32_t, std::string> walked;
        part = part || (file.Walk(n, &walked) == DataNotFound && walked.size() < records);
    }
    file.Session()->EndUpdate(false, false, false);
    return part;
}

// The file of 80 people every execution damages, made in the folder, with
// the values its records load with.
std::vector<uint8_t> MakePeople(const std::string& folder, std::map<int32_t, std::string>& values) {
    {
        PeopleFile file;
        if (!file.Open(folder, false, true) || !file.Begin())
            std::exit(2);
        for (int i = 0; i < 80; ++i)
            file.Add("person" + std::to_string(i), i,
                     std::string(static_cast<size_t>(i * 37 % 250), 'a' + i % 26));
        if (!file.Commit(true))
            std::exit(3);
    }
    PeopleFile file;
    if (!file.Open(folder, false, false))
        std::exit(4);
    for (const auto& [number, record] : LoadableRecords(file))
        values[number] = record.values;
    file.Close();
    return ReadAll(folder + "/PEOPLE.DF1");
}

// What one damaged file gave: its check, its repair and what the repair kept.
struct Outcome {
    bool opened = false;
    bool partial = false;      // an index walk gave part without the damage error
    bool damaged = false;      // the first check found damage
    bool clean = false;        // clean after one repair
    bool cleanTwice = true;    // clean after a second, when the first left damage
    std::string before, after; // the kinds of the first check, and of the check after the repair
    size_t loaded = 0, kept = 0;
    std::vector<int32_t> lost; // sound records the repair lost
};

// The file at the folder opened, walked, checked, repaired, checked again
// and read through.
Outcome CheckAndRepair(const std::string& folder, const std::vector<uint8_t>& bytes,
                       const std::map<int32_t, std::string>& made, size_t madeCount) {
    Outcome outcome;
    PeopleFile file;
    // A file too damaged to open is refused with an error: that is no
    // failure, a crash or a hang would be.
    if (!file.Open(folder, false, false))
        return outcome;
    outcome.opened = true;
    // Walks of a damaged file answer whole or give the damage error; a
    // damaged directory (a root, a definition) can still give part.
    outcome.partial = WalkedPart(file, madeCount);
    file.detailed = true;
    outcome.damaged = file.Check(false, &outcome.before) != 0;
    std::set<int32_t> named;
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.address.segment != 0)
            named.insert(problem.address.block);
    std::map<int32_t, LoadedRecord> before = LoadableRecords(file);
    outcome.loaded = before.size();
    file.Check(true);
    outcome.clean = file.Check(false, &outcome.after) == 0 && outcome.after.empty();
    std::map<int32_t, LoadedRecord> kept = LoadableRecords(file);
    outcome.kept = kept.size();
    for (const auto& [number, record] : before) {
        auto asMade = made.find(number);
        if (asMade == made.end() || asMade->second != record.values)
            continue;
        bool sound = true;
        for (int32_t block : ChainBlocks(bytes, record.first))
            sound = sound && named.count(block) == 0;
        auto after = kept.find(number);
        if (sound && (after == kept.end() || after->second.values != record.values))
            outcome.lost.push_back(number);
    }
    if (!outcome.clean) {
        file.Check(true);
        std::string again;
        outcome.cleanTwice = file.Check(false, &again) == 0 && again.empty();
    }
    ReadEverything(file);
    file.Close();
    return outcome;
}

std::string Numbers(const std::vector<int32_t>& numbers) {
    std::string text;
    for (int32_t number : numbers)
        text += " " + std::to_string(number);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    std::string pristineFolder = MakeTempFolder("fuzz-pristine");
    std::map<int32_t, std::string> original;
    const std::vector<uint8_t> pristine = MakePeople(pristineFolder, original);
    std::filesystem::remove_all(pristineFolder);
    // A saved file, treated as a run treats it.
    if (argc > 2 && std::string(argv[1]) == "--replay") {
        std::string folder = MakeTempFolder("fuzz-replay");
        const std::vector<uint8_t> bytes = ReadAll(argv[2]);
        WriteAll(folder + "/PEOPLE.DF1", bytes);
        Outcome outcome = CheckAndRepair(folder, bytes, original, original.size());
        if (!outcome.opened)
            std::printf("the file does not open\n");
        else
            std::printf("check: %s\nafter the repair: %s\nrecords: %zu before the repair, %zu after; sound "
                        "records lost:%s\n%s\n",
                        outcome.before.c_str(), outcome.after.c_str(), outcome.loaded, outcome.kept,
                        Numbers(outcome.lost).c_str(),
                        outcome.clean        ? "clean after one repair"
                        : outcome.cleanTwice ? "damaged after one repair, clean after two"
                                             : "damaged after two repairs");
        // ZERVA_FUZZ_KEEP leaves the repaired file for a look.
        if (std::getenv("ZERVA_FUZZ_KEEP") != nullptr)
            std::printf("kept: %s/PEOPLE.DF1\n", folder.c_str());
        else
            std::filesystem::remove_all(folder);
        return outcome.opened && (!outcome.clean || !outcome.lost.empty()) ? 1 : 0;
    }
    double seconds = fuzz_run::RunSeconds(argc, argv, 20);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    const char* save = std::getenv("ZERVA_FUZZ_SAVE");
    if (save != nullptr)
        WriteAll(std::string(save) + "/pristine.DF1", pristine);
    std::string workFolder = MakeTempFolder("fuzz-work");
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    long executions = 0, opened = 0, damaged = 0, unrepaired = 0, twice = 0, losses = 0, partial = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::vector<uint8_t> bytes = pristine;
        Mutate(bytes, random);
        WriteAll(workFolder + "/PEOPLE.DF1", bytes);
        // The file of the execution under way, for a hang that ends the run.
        if (save != nullptr)
            WriteAll(std::string(save) + "/current.DF1", bytes);
        ::alarm(30); // a hang ends the run
        ++executions;
        Outcome outcome = CheckAndRepair(workFolder, bytes, original, original.size());
        if (!outcome.opened)
            continue;
        ++opened;
        if (outcome.partial) {
            ++partial;
            if (save != nullptr)
                WriteAll(std::string(save) + "/partial-" + std::to_string(executions) + ".DF1", bytes);
        }
        damaged += outcome.damaged ? 1 : 0;
        unrepaired += outcome.clean ? 0 : 1;
        twice += outcome.cleanTwice ? 0 : 1;
        losses += outcome.lost.empty() ? 0 : 1;
        if (!outcome.lost.empty())
            std::fprintf(stderr, "execution %ld: the repair lost sound records:%s\n", executions,
                         Numbers(outcome.lost).c_str());
        if (!outcome.clean)
            std::fprintf(stderr, "execution %ld: still damaged after a repair: %s (before: %s)\n", executions,
                         outcome.after.c_str(), outcome.before.c_str());
        if ((!outcome.clean || !outcome.lost.empty()) && save != nullptr)
            WriteAll(std::string(save) + "/unrepaired-" + std::to_string(executions) + ".DF1", bytes);
    }
    ::alarm(0);
    std::printf(
        "fuzz figures: %ld executions in %.0f s (seed %u), %ld opened, %ld walked in part without "
        "an error, %ld found damaged, %ld still damaged after one repair, %ld after two, %ld lost sound "
        "records\n",
        executions, seconds, seed, opened, partial, damaged, unrepaired, twice, losses);
    std::filesystem::remove_all(workFolder);
    // Crashes, hangs and sanitizer reports end the run before this line; a
    // repair that leaves a file damaged or loses a sound record fails it.
    return unrepaired == 0 && losses == 0 ? 0 : 1;
}
