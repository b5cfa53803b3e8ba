// Mutation harness over the blocks of a data file: a file with records,
// indexes and long records is made once; each execution changes a few
// bytes of its blocks (now and then of its header), opens the copy, checks
// it, repairs it, checks it again and reads every record. Nothing may
// crash, hang or draw a sanitizer report. How many files a repair left
// damaged is counted and printed.
//
//   fuzz_data_blocks [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_data_blocks --replay FILE        one file saved with ZERVA_FUZZ_SAVE=FOLDER
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "stress_people.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    const size_t blocks = bytes.size() / BlockSize;
    int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
        size_t block = random() % 10 == 0 ? 0 : 1 + random() % (blocks - 1);
        size_t offset = block * BlockSize + random() % BlockSize;
        switch (random() % 4) {
        case 0:
            bytes[offset] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            bytes[offset] = static_cast<uint8_t>(random());
            break;
        case 2:
            for (size_t n = 0; n < 4 && offset + n < bytes.size(); ++n)
                bytes[offset + n] = static_cast<uint8_t>(random());
            break;
        default: {
            // A block's bytes copied over another's, as a misdirected write.
            size_t from = (1 + random() % (blocks - 1)) * BlockSize;
            size_t to = (1 + random() % (blocks - 1)) * BlockSize;
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(from + BlockSize),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to));
        }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // A saved file (ZERVA_FUZZ_SAVE) checked, repaired and checked again,
    // with the kinds each run reported.
    if (argc > 2 && std::string(argv[1]) == "--replay") {
        std::string folder = MakeTempFolder("fuzz-replay");
        WriteAll(folder + "/PEOPLE.DF1", ReadAll(argv[2]));
        PeopleFile file;
        if (!file.Open(folder, false, false))
            return 9;
        file.detailed = true;
        std::string before, during, after;
        int checked = file.Check(false, &before);
        int repaired = file.Check(true, &during);
        int again = file.Check(false, &after);
        std::printf("check %d: %s\nrepair %d: %s\ncheck %d: %s\n", checked, before.c_str(), repaired,
                    during.c_str(), again, after.c_str());
        file.Close();
        // ZERVA_FUZZ_KEEP leaves the repaired file for a look.
        if (std::getenv("ZERVA_FUZZ_KEEP") != nullptr)
            std::printf("kept: %s/PEOPLE.DF1\n", folder.c_str());
        else
            std::filesystem::remove_all(folder);
        return 0;
    }
    double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (seconds <= 0 && std::getenv("ZERVA_FUZZ_SECONDS") != nullptr)
        seconds = std::atof(std::getenv("ZERVA_FUZZ_SECONDS"));
    if (seconds <= 0)
        seconds = 20;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 20261217u;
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
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::vector<uint8_t> bytes = pristine;
        Mutate(bytes, random);
        WriteAll(workFolder + "/PEOPLE.DF1", bytes);
        ::alarm(30); // a hang ends the run
        ++executions;
        PeopleFile file;
        if (!file.Open(workFolder, false, false))
            continue;
        ++opened;
        file.detailed = true;
        std::string kinds;
        if (file.Check(false, &kinds) != 0)
            ++damaged;
        file.Check(true);
        std::string after;
        if (file.Check(false, &after) != 0 || !after.empty()) {
            ++unrepaired;
            if (std::getenv("ZERVA_FUZZ_SAVE") != nullptr)
                WriteAll(std::string(std::getenv("ZERVA_FUZZ_SAVE")) + "/unrepaired-" +
                             std::to_string(executions) + ".DF1",
                         bytes);
            if (std::getenv("ZERVA_FUZZ_VERBOSE") != nullptr)
                std::fprintf(stderr, "execution %ld: still damaged after a repair: %s (before: %s)\n",
                             executions, after.c_str(), kinds.c_str());
            file.Check(true);
            std::string again;
            if (file.Check(false, &again) != 0 || !again.empty())
                ++twice;
        }
        if (file.Begin()) {
            for (int32_t number = 1; number <= 600; ++number)
                file.Load(number);
            for (int i = 0; i < 80; i += 7)
                file.FindName("person" + std::to_string(i));
            file.Session()->EndUpdate(false, false, false);
        }
        file.Close();
    }
    ::alarm(0);
    std::printf("fuzz figures: %ld executions in %.0f s (seed %u), %ld opened, %ld found damaged, "
                "%ld still damaged after one repair, %ld after two\n",
                executions, seconds, seed, opened, damaged, unrepaired, twice);
    std::filesystem::remove_all(pristineFolder);
    std::filesystem::remove_all(workFolder);
    // Crashes, hangs and sanitizer reports end the run before this line.
    return 0;
}
