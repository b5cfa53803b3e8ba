/*
 * Builds temporary paths in the caller's buffer, which is written only on success. The folder
 * lookup and the naming of files share no state. A file name either comes straight from the
 * caller's number, without touching the disk, or is found by trying to create candidates until one
 * is new. When naming fails, the reason is left in the last error.
 */
#include "platform/base/temp_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/base/last_error.h"
#include "platform/base/paths.h"

namespace platform {

uint32_t GetTempPath(uint32_t size, char* buffer) {
    std::string folder = "/tmp/";
    const char* variable = std::getenv("TMPDIR");
    struct stat status;
    if (variable != nullptr && *variable != 0 && ::stat(variable, &status) == 0 && S_ISDIR(status.st_mode)) {
        folder = variable;
        if (folder.back() != '/')
            folder += '/';
    }
    uint32_t length = static_cast<uint32_t>(folder.size());
    // For "/tmp/" a size of 6 succeeds and answers 5, while a size of 5 answers 6, so an answer
    // not below size means nothing was copied.
    if (buffer == nullptr || size < length + 1)
        return length + 1;
    std::memcpy(buffer, folder.c_str(), length + 1);
    return length;
}

uint32_t GetTempFileName(const char* folder, const char* prefix, uint32_t unique, char* buffer) {
    std::string base = ToNativeSeparators(folder == nullptr ? "." : folder);
    if (base.empty())
        base = ".";
    if (base.back() != '/')
        base += '/';
    std::string start = prefix == nullptr ? "" : std::string(prefix).substr(0, 3);
    auto nameFor = [&](uint32_t number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFF);
        return base + start + digits + ".TMP";
    };
    if (unique != 0) {
        std::string name = nameFor(unique);
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return unique & 0xFFFF;
    }
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint32_t first = static_cast<uint32_t>(now.tv_nsec / 1000 ^ ::getpid()) & 0xFFFF;
    for (uint32_t attempt = 0; attempt < 0x10000; ++attempt) {
        // The search wraps past 0xFFFF to cover the whole range; 0 is skipped because it is the
        // failure answer.
        uint32_t number = (first + attempt) & 0xFFFF;
        if (number == 0)
            continue;
        std::string name = nameFor(number);
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        // O_EXCL makes the test and the creation one step, so two processes cannot both get the
        // same name.
        int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST) {
            SetLastErrorFromErrno();
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // namespace platform
