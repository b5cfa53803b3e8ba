// Where the benchmarks find the files of the build: the program's resource
// library, in the build's bin folder beside the benchmark's own folder.
#pragma once

#include <unistd.h>

#include <string>

inline std::string BenchResourceLibraryPath() {
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/')) + "/bin/zervares.so";
}
