// Character table files for the SQL sessions' tables: the folder they are
// read from (beside the test binary, made when missing) and a file written
// from a whole map.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// The character table folder of the running binary, made when missing.
inline std::string SqlCharacterTableFolder() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program(self, length > 0 ? static_cast<size_t>(length) : 0);
    program = program.substr(0, program.find_last_of('/') + 1);
    mkdir((program + "externals").c_str(), 0755);
    std::string folder = program + "externals/chartables/";
    mkdir(folder.c_str(), 0755);
    return folder;
}

inline std::array<uint8_t, 256> IdentityCharacterMap() {
    std::array<uint8_t, 256> map{};
    for (int code = 0; code < 256; ++code)
        map[static_cast<size_t>(code)] = static_cast<uint8_t>(code);
    return map;
}

// A table file of the map from code 0: no skipped bytes, the first code 0,
// the 256 codes.
inline bool WriteCharacterTableFile(const std::string& path, const std::array<uint8_t, 256>& map) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const uint8_t head[] = {0, 0};
    bool written = std::fwrite(head, 1, sizeof head, out) == sizeof head &&
                   std::fwrite(map.data(), 1, map.size(), out) == map.size();
    return std::fclose(out) == 0 && written;
}
