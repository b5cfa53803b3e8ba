// Mutation harness over the blocks of a data file: a file with records,
// indexes and long records is made once; each execution changes a few
// bytes of its blocks (now and then of its header), opens the copy, walks
// its indexes, checks it, repairs it, checks it again and reads every
// record. Nothing may
// crash, hang or draw a sanitizer report. How many files a repair left
// damaged is counted and printed, and fails the run; records that loaded as
// they were made, in blocks the first check named no problem in, and that
// the repair lost, are counted too.
//
//   fuzz_data_blocks [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_data_blocks --replay FILE        one file saved with ZERVA_FUZZ_SAVE=FOLDER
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

#include "fuzz_files.h"
#include "shell/app/application_host.h"
#include "stress_people.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using fuzz_files::Mutate;
using fuzz_files::ReadAll;
using fuzz_files::WriteAll;

// The records that load by number, with their values; those lying in one
// of the blocks are left out.
std::map<int32_t, std::string> LoadableRecords(PeopleFile& file, const std::set<int32_t>& damagedBlocks) {
    std::map<int32_t, std::string> found;
    if (!file.Begin())
        return found;
    for (int32_t number = 1; number <= 600; ++number) {
        if (!file.Load(number) || damagedBlocks.count(file.Buffer().Record().address.block) != 0)
            continue;
        DirectoryRow row = file.Row();
        std::vector<uint8_t> padding = row.Bytes(PeopleFile::Padding);
        found[number] = row.Text(PeopleFile::Name) + "|" + std::to_string(row.Integer(PeopleFile::Counter)) +
                        "|" + row.Text(PeopleFile::Text) + "|" + std::string(padding.begin(), padding.end());
    }
    file.Session()->EndUpdate(false, false, false);
    return found;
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

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    // A saved file (ZERVA_FUZZ_SAVE) checked, repaired and checked again,
    // with the kinds each run reported.
    if (argc > 2 && std::string(argv[1]) == "--replay") {
        std::string folder = MakeTempFolder("fuzz-replay");
        WriteAll(folder + "/PEOPLE.DF1", ReadAll(argv[2]));
        PeopleFile file;
        // A file too damaged to open is refused with an error: that is no
        // failure of the replay, a crash or a hang would be.
        if (!file.Open(folder, false, false)) {
            std::printf("the file does not open\n");
            std::filesystem::remove_all(folder);
            return 0;
        }
        file.detailed = true;
        std::string before, during, after;
        int checked = file.Check(false, &before);
        size_t loaded = LoadableRecords(file, {}).size();
        int repaired = file.Check(true, &during);
        int again = file.Check(false, &after);
        std::printf("check %d: %s\nrepair %d: %s\ncheck %d: %s\n", checked, before.c_str(), repaired,
                    during.c_str(), again, after.c_str());
        std::printf("records: %zu before the repair, %zu after\n", loaded, LoadableRecords(file, {}).size());
        if (again != 0 || !after.empty()) {
            std::string twice;
            int second = file.Check(true);
            std::printf("second repair %d, check %d: %s\n", second, file.Check(false, &twice), twice.c_str());
        }
        ReadEverything(file);
        file.Close();
        // ZERVA_FUZZ_KEEP leaves the repaired file for a look.
        if (std::getenv("ZERVA_FUZZ_KEEP") != nullptr)
            std::printf("kept: %s/PEOPLE.DF1\n", folder.c_str());
        else
            std::filesystem::remove_all(folder);
        return 0;
    }
    double seconds = fuzz_run::RunSeconds(argc, argv, 20);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::string pristineFolder = MakeTempFolder("fuzz-pristine");
    {
        PeopleFile file;
        if (!file.Open(pristineFolder, false, true) || !file.Begin())
            return 2;
        for (int i = 0; i < 80; ++i)
            file.Add("person" + std::to_string(i), i,
                     std::string(static_cast<size_t>(i * 37 % 250), 'a' + i % 26));
        if (!file.Commit(true))
            return 3;
    }
    const std::vector<uint8_t> pristine = ReadAll(pristineFolder + "/PEOPLE.DF1");
    std::map<int32_t, std::string> original;
    {
        PeopleFile file;
        if (!file.Open(pristineFolder, false, false))
            return 4;
        original = LoadableRecords(file, {});
        file.Close();
    }
    if (std::getenv("ZERVA_FUZZ_SAVE") != nullptr)
        WriteAll(std::string(std::getenv("ZERVA_FUZZ_SAVE")) + "/pristine.DF1", pristine);
    std::string workFolder = MakeTempFolder("fuzz-work");
    std::mt19937 random(seed);
    auto start = std::chrono::steady_clock::now();
    long executions = 0;
    long opened = 0;
    long damaged = 0;
    long unrepaired = 0;
    long twice = 0;
    long losses = 0;
    long partial = 0;
    const char* save = std::getenv("ZERVA_FUZZ_SAVE");
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::vector<uint8_t> bytes = pristine;
        Mutate(bytes, random);
        WriteAll(workFolder + "/PEOPLE.DF1", bytes);
        // The file of the execution under way, for a hang that ends the run.
        if (save != nullptr)
            WriteAll(std::string(save) + "/current.DF1", bytes);
        ::alarm(30); // a hang ends the run
        ++executions;
        PeopleFile file;
        if (!file.Open(workFolder, false, false))
            continue;
        ++opened;
        // Walks of a damaged file answer whole or give the damage error;
        // a damaged directory (a root, a definition) can still give part,
        // counted here.
        if (WalkedPart(file, original.size())) {
            ++partial;
            if (save != nullptr)
                WriteAll(std::string(save) + "/partial-" + std::to_string(executions) + ".DF1", bytes);
        }
        file.detailed = true;
        std::string kinds;
        if (file.Check(false, &kinds) != 0)
            ++damaged;
        // The records the check found nothing wrong with must outlive the
        // repair, with their numbers.
        std::set<int32_t> damagedBlocks;
        for (const DataFileProblem& problem : DataFileProblems())
            if (problem.address.segment != 0)
                damagedBlocks.insert(problem.address.block);
        // Sound: as it was made, and in no block the check names.
        std::map<int32_t, std::string> sound = LoadableRecords(file, damagedBlocks);
        std::erase_if(sound, [&](const auto& record) {
            auto made = original.find(record.first);
            return made == original.end() || made->second != record.second;
        });
        file.Check(true);
        std::string after;
        bool clean = file.Check(false, &after) == 0 && after.empty();
        std::map<int32_t, std::string> kept = LoadableRecords(file, {});
        std::string lost;
        for (const auto& [number, name] : sound)
            if (kept.count(number) == 0 || kept[number] != name)
                lost += " " + std::to_string(number);
        if (!lost.empty()) {
            ++losses;
            std::fprintf(stderr, "execution %ld: the repair lost sound records:%s\n", executions,
                         lost.c_str());
        }
        if (!clean || !lost.empty()) {
            if (!clean)
                ++unrepaired;
            if (save != nullptr)
                WriteAll(std::string(save) + "/unrepaired-" + std::to_string(executions) + ".DF1", bytes);
            if (!clean)
                std::fprintf(stderr, "execution %ld: still damaged after a repair: %s (before: %s)\n",
                             executions, after.c_str(), kinds.c_str());
        }
        if (!clean) {
            file.Check(true);
            std::string again;
            if (file.Check(false, &again) != 0 || !again.empty())
                ++twice;
        }
        ReadEverything(file);
        file.Close();
    }
    ::alarm(0);
    std::printf(
        "fuzz figures: %ld executions in %.0f s (seed %u), %ld opened, %ld walked in part without "
        "an error, %ld found damaged, %ld still damaged after one repair, %ld after two, %ld lost sound "
        "records\n",
        executions, seconds, seed, opened, partial, damaged, unrepaired, twice, losses);
    std::filesystem::remove_all(pristineFolder);
    std::filesystem::remove_all(workFolder);
    // Crashes, hangs and sanitizer reports end the run before this line; a
    // repair that leaves a file damaged fails it. Records lost by a repair
    // are counted only: a record whose blocks the check did not reach (its
    // chain broke off at a foreign block before it) can look whole to a
    // load and still be damaged, and the repair rightly drops it.
    return unrepaired == 0 ? 0 : 1;
}
