// The bytes of a file as a test reads them back: the whole file, or nothing
// when it cannot be opened.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace test_files {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace test_files
