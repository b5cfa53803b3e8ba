/*
 * Works out the settings folder from the environment, creates it, and reads and replaces files
 * whole. A replacement goes to a temporary file beside the target, is flushed, renamed over the
 * target, and followed by a flush of the folder; this order is what leaves either the old or the
 * new contents after a crash. Failures are recorded from errno before any clean-up call can change
 * it.
 */
#include "platform/settings/settings_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/last_error.h"

namespace platform {

namespace {

ReplaceFileHook g_replaceFileHook = nullptr;

bool WriteAll(int descriptor, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        // One call may take fewer bytes than offered, so the loop goes on from what was written.
        ssize_t put = ::write(descriptor, contents.data() + done, contents.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // Keeping the slash makes the folder of "/registry" come out as "/" and not as an empty path.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace

std::string SettingsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && *config != 0) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr && *home != 0 ? home : ".") + "/.config";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder + "zerva/";
}

bool MakeSettingsFolder() {
    std::string folder = SettingsFolder();
    // Each slash after the first character ends a folder to create: "/a/zerva/" makes "/a", then
    // "/a/zerva". The last one depends on the trailing slash from SettingsFolder.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            SetLastErrorFromErrno();
            return false;
        }
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    contents.clear();
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno();
            ::close(descriptor);
            return false;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(descriptor);
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& contents) {
    // Being in the target's folder keeps the rename within one directory, where it replaces the
    // old file in one step.
    std::string temporary = path + "." + std::to_string(::getpid()) + ".new";
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // Flushed before the rename; otherwise the new name could reach the disk ahead of its
    // contents.
    if (!WriteAll(descriptor, contents) || ::fsync(descriptor) != 0) {
        SetLastErrorFromErrno();
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    ::close(descriptor);
    if (g_replaceFileHook != nullptr)
        g_replaceFileHook(path.c_str());
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        SetLastErrorFromErrno();
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a failure to open or flush the folder is not
    // reported.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void SetReplaceFileHook(ReplaceFileHook hook) {
    g_replaceFileHook = hook;
}

} // namespace platform
