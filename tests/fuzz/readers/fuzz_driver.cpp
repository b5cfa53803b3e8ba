// Runs a libFuzzer entry point (LLVMFuzzerTestOneInput) where the build has
// no libFuzzer: the bounded runs of ctest. Every file of the folders given
// is read first (the seed corpus and the inputs once found failing), then
// for the seconds given inputs are made from them by random changes (bits
// flipped, bytes set, runs inserted, erased or copied, the file cut short or
// spliced with another) and read in turn.
//
//   <harness> SECONDS FOLDER...     the seeds, then random changes of them
//   <harness> --replay FILE...      the files only
//
// The executions are printed as "fuzz figures:". A failing input ends the
// run through the sanitizers or the harness's own trap; the input under way
// is written to $ZERVA_FUZZ_SAVE when that is set.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunOne(const std::vector<uint8_t>& input) {
    if (const char* save = std::getenv("ZERVA_FUZZ_SAVE"))
        std::ofstream(save, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    // An exact-size copy, so that a read past the end is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() + (input.empty() ? 1 : 0)]);
    std::copy(input.begin(), input.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), input.size());
}

const uint8_t Interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 0x20, '\n', '"', '%', '[', '='};

void Change(std::vector<uint8_t>& bytes, const std::vector<std::vector<uint8_t>>& seeds, std::mt19937& random,
            size_t longest) {
    int changes = 1 + static_cast<int>(random() % 6);
    for (int n = 0; n < changes; ++n) {
        size_t size = bytes.size();
        switch (random() % 8) {
        case 0:
            if (size > 0)
                bytes[random() % size] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (size > 0)
                bytes[random() % size] = static_cast<uint8_t>(random());
            break;
        case 2:
            if (size > 0)
                bytes[random() % size] = Interesting[random() % std::size(Interesting)];
            break;
        case 3: {
            size_t at = size == 0 ? 0 : random() % (size + 1);
            size_t count = 1 + random() % 16;
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), count,
                         static_cast<uint8_t>(random()));
            break;
        }
        case 4:
            if (size > 0) {
                size_t at = random() % size;
                size_t count = std::min(size - at, 1 + static_cast<size_t>(random() % 32));
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
            }
            break;
        case 5:
            if (size > 1) {
                size_t from = random() % size;
                size_t count = std::min(size - from, 1 + static_cast<size_t>(random() % 64));
                std::vector<uint8_t> run(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
                size_t to = random() % size;
                for (size_t i = 0; i < run.size() && to + i < size; ++i)
                    bytes[to + i] = run[i];
            }
            break;
        case 6:
            if (size > 0)
                bytes.resize(random() % size);
            break;
        default:
            if (!seeds.empty()) {
                const std::vector<uint8_t>& other = seeds[random() % seeds.size()];
                size_t keep = size == 0 ? 0 : random() % size;
                size_t from = other.empty() ? 0 : random() % other.size();
                bytes.resize(keep);
                bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            }
            break;
        }
    }
    if (bytes.size() > longest)
        bytes.resize(longest);
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc > 1 && std::string(argv[1]) == "--replay") {
        for (int i = 2; i < argc; ++i) {
            std::printf("replay %s\n", argv[i]);
            RunOne(ReadFile(argv[i]));
        }
        return 0;
    }
    double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (const char* given = std::getenv("ZERVA_FUZZ_SECONDS"))
        seconds = std::atof(given);
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        if (std::filesystem::is_regular_file(argv[i], error)) {
            seeds.push_back(ReadFile(argv[i]));
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            seeds.push_back(ReadFile(file));
    }
    long executions = 0;
    size_t longest = 64;
    for (const auto& seed : seeds) {
        RunOne(seed);
        ++executions;
        longest = std::max(longest, seed.size() * 2);
    }
    if (seeds.empty())
        seeds.emplace_back();
    std::mt19937 random(20261219u);
    auto start = std::chrono::steady_clock::now();
    double ran = 0;
    while ((ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) <
           seconds) {
        std::vector<uint8_t> input = seeds[random() % seeds.size()];
        Change(input, seeds, random, longest);
        RunOne(input);
        ++executions;
    }
    std::printf("fuzz figures: %s %ld executions in %.1f s (%.0f a second), %zu seeds\n",
                std::filesystem::path(argv[0]).filename().c_str(), executions, ran,
                ran > 0.01 ? executions / ran : 0.0, seeds.size());
    return 0;
}
