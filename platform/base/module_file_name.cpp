/*
 * Finds the running program through the /proc/self/exe link and copies its path out, cut to fit.
 */
#include "platform/base/module_file_name.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace platform {

uint32_t GetModuleFileName(void*, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0)
        return 0;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return 0;
    // One byte stays free for the zero: size 5 copies at most 4 characters.
    size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path, count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

} // namespace platform
