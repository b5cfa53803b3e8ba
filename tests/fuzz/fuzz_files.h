// What the mutation harnesses over stored files share: reading and writing
// a whole file, a folder of its own for a run, and the mutation of a few
// bytes or a whole block of a file of 512-byte blocks (now and then of its
// first block, the header).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/files/data_file_format.h"

namespace fuzz_files {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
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

inline std::string MakeFolder(const char* what) {
    std::string pattern = std::string("/tmp/zerva-") + what + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return ::mkdtemp(buffer.data());
}

} // namespace fuzz_files
