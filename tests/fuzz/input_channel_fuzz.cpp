// Random input files read through the input channel: files made mostly of
// line ends (CR, LF, CR LF), Ctrl-Z and a few letters, short or longer than
// several reads, read by lines or by counts, now and then reading a piece
// again. Every piece must be what a plain model of the format gives, the end
// must come as 1 and stay, and nothing may draw a sanitizer report.
//
//   fuzz_input_channel [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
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
#include "output/channels.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

std::string RandomFile(std::mt19937& random) {
    static const char Alphabet[] = {'A', 'B', '\r', '\n', '\r', '\n', 26};
    size_t size = random() % 4 == 0 ? random() % (3 * InputFileReadSize) : random() % 64;
    std::string file(size, 'A');
    // Long runs of letters now and then, so that lines cross reads.
    bool letters = random() % 3 == 0;
    for (char& c : file) {
        if (random() % 200 == 0)
            c = static_cast<char>(random());
        else if (letters && random() % 50 != 0)
            c = 'x';
        else
            c = Alphabet[random() % sizeof Alphabet];
    }
    return file;
}

// The pieces the format gives: by count, the bytes in order; by line, up to
// CR, LF or Ctrl-Z, a CR LF pair counting once, Ctrl-Z ending the text.
std::vector<std::string> Model(const std::string& file, int32_t count) {
    std::vector<std::string> pieces;
    if (count > 0) {
        for (size_t at = 0; at < file.size(); at += static_cast<size_t>(count))
            pieces.push_back(file.substr(at, static_cast<size_t>(count)));
        return pieces;
    }
    size_t at = 0;
    while (at < file.size() && file[at] != 26) {
        size_t end = file.find_first_of(std::string("\r\n\x1a", 3), at);
        if (end == std::string::npos) {
            pieces.push_back(file.substr(at));
            break;
        }
        pieces.push_back(file.substr(at, end - at));
        at = file[end] == 26 ? end : end + 1;
        if (file[end] == '\r' && at < file.size() && file[at] == '\n')
            ++at;
    }
    return pieces;
}

std::string Text(const MemoryBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
}

bool Fail(const char* what, const std::string& file, int32_t count, size_t piece) {
    std::fprintf(stderr, "input channel: %s (file of %zu bytes, count %d, piece %zu)\n", what, file.size(),
                 count, piece);
    return false;
}

bool ReadsAsTheModel(const std::string& path, const std::string& file, int32_t count, std::mt19937& random) {
    if (OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr) != 0)
        return Fail("not opened", file, count, 0);
    std::vector<std::string> expected = Model(file, count);
    for (size_t n = 0; n <= expected.size(); ++n) {
        MemoryBlock piece;
        bool again = random() % 5 == 0;
        int16_t answer = ReadChannel(ChannelInputFile, count, false, again, piece);
        if (again && answer == 0) {
            MemoryBlock next;
            if (ReadChannel(ChannelInputFile, count, false, false, next) != 0 || Text(next) != Text(piece))
                return Fail("a piece read again differs", file, count, n);
        }
        if (n == expected.size()) {
            if (answer != 1 || piece.HasMemory())
                return Fail("no end after the last piece", file, count, n);
            MemoryBlock after;
            if (ReadChannel(ChannelInputFile, count, false, false, after) != 1)
                return Fail("the end did not stay", file, count, n);
            break;
        }
        if (answer != 0)
            return Fail("ended early", file, count, n);
        if (Text(piece) != expected[n])
            return Fail("a piece differs", file, count, n);
    }
    CloseChannel(ChannelInputFile);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 7));
    char pattern[] = "/tmp/zerva-fuzz-channel-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    std::string path = folder + "/input.txt";
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    bool ok = true;
    while (ok && std::chrono::steady_clock::now() < until) {
        std::string file = RandomFile(random);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file.data(), static_cast<std::streamsize>(file.size()));
        }
        int32_t count = random() % 2 == 0 ? 0 : 1 + static_cast<int32_t>(random() % 3000);
        ok = ReadsAsTheModel(path, file, count, random);
        ++runs;
    }
    CloseAllChannels();
    std::filesystem::remove_all(folder);
    std::printf("input channel: %ld files read%s\n", runs, ok ? "" : ", a difference found");
    return ok ? 0 : 1;
}
