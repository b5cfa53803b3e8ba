/*
 * Tests the file in steps and turns the errno of the first that fails into its text.
 */
#include "platform/base/file_open_refusal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/paths.h"

namespace platform {

std::string FileOpenRefusal(const char* path) {
    std::string resolved = ResolvePath(path);
    struct stat status;
    if (::stat(resolved.c_str(), &status) != 0)
        return std::strerror(errno);
    // Tested ahead of the open, so a directory gets its own reason whatever its permissions.
    if (S_ISDIR(status.st_mode))
        return std::strerror(EISDIR);
    int descriptor = ::open(resolved.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::strerror(errno);
    ::close(descriptor);
    return {};
}

} // namespace platform
