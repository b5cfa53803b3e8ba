/*
 * Turns path names written with either separator into native ones, in two separate ways.
 * ResolvePath asks the disk and corrects the case of each part to match an existing entry, while
 * FullPath works on the text alone, apart from the current folder, and so also accepts names that
 * do not exist. GetFullPathName puts the result of FullPath into a caller's buffer. Case is
 * ignored by upper-casing both names through CharUpperBuff.
 */
#include "platform/base/paths.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/character_classes.h"
#include "platform/base/last_error.h"

namespace platform {

namespace {

// lstat does not follow a final symbolic link, so a link whose target is missing still counts as
// existing.
bool Exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

std::string UpperCased(const std::string& text) {
    std::string copy = text;
    CharUpperBuff(reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
    return copy;
}

// The entry of folder whose name equals part ignoring case; empty when none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& part) {
    // An empty folder occurs for the first part of a relative path and means the current folder.
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr)
        return std::string();
    std::string wanted = UpperCased(part);
    std::string found;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        // The first match in directory order wins when several entries differ only in case.
        if (name.size() == wanted.size() && UpperCased(name) == wanted) {
            found = name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

} // namespace

bool IsFolderSeparator(char character) {
    return character == '\\' || character == '/';
}

std::string ToNativeSeparators(const char* path) {
    std::string native = path == nullptr ? "" : path;
    for (char& character : native) {
        if (character == '\\')
            character = '/';
    }
    return native;
}

bool NamesEqualIgnoringCase(const std::string& first, const std::string& second) {
    return first.size() == second.size() && UpperCased(first) == UpperCased(second);
}

// An exact match returns at once, so folders are searched only for names that differ. With
// "data/Report.txt" on disk, "Data\REPORT.txt" first becomes "data/", then "data/Report.txt". If
// only the folder matches, the result is "data/REPORT.txt", so a new file can be created in the
// existing folder.
std::string ResolvePath(const char* path) {
    std::string native = ToNativeSeparators(path);
    if (native.empty() || Exists(native))
        return native;
    // Walk the parts: keep what exists, replace what matches ignoring case,
    // and keep the rest as written once a part matches nothing.
    std::string resolved;
    size_t position = 0;
    if (native[0] == '/') {
        resolved = "/";
        position = 1;
    }
    bool matching = true;
    while (position <= native.size()) {
        size_t end = native.find('/', position);
        if (end == std::string::npos)
            end = native.size();
        std::string part = native.substr(position, end - position);
        bool last = end == native.size();
        if (!part.empty()) {
            std::string candidate = resolved + part;
            if (matching && part != "." && part != ".." && !Exists(candidate)) {
                std::string entry = FindEntryIgnoringCase(resolved, part);
                if (entry.empty())
                    matching = false;
                else
                    candidate = resolved + entry;
            }
            resolved = candidate;
            if (!last)
                resolved += '/';
        }
        // After the last part this passes native.size() and ends the loop.
        position = end + 1;
    }
    return resolved;
}

std::string FullPath(const char* path) {
    std::string native = ToNativeSeparators(path);
    if (native.empty())
        return std::string();
    if (native[0] != '/') {
        std::vector<char> folder(4096);
        if (::getcwd(folder.data(), folder.size()) == nullptr)
            return std::string();
        native = std::string(folder.data()) + "/" + native;
    }
    // Fold "." and ".." and repeated separators.
    std::vector<std::string> parts;
    size_t position = 0;
    while (position <= native.size()) {
        size_t end = native.find('/', position);
        if (end == std::string::npos)
            end = native.size();
        std::string part = native.substr(position, end - position);
        // Folding is textual and does not look at symbolic links. A ".." at the root is dropped:
        // "/a/../../b" gives "/b".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        position = end + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    if (full.empty())
        full = "/";
    // A trailing separator is kept, as it marks a path without a file part; the root already ends
    // in one.
    bool endsInFolder = IsFolderSeparator(native.back()) && full != "/";
    if (endsInFolder)
        full += "/";
    return full;
}

uint32_t GetFullPathName(const char* path, uint32_t size, char* buffer, char** filePart) {
    std::string full = FullPath(path);
    if (full.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t length = static_cast<uint32_t>(full.size());
    // The size needed counts the terminating zero, the length on success does not: "/a/b" answers
    // 5 when the buffer is too small and 4 once copied.
    if (buffer == nullptr || size < length + 1)
        return length + 1;
    std::memcpy(buffer, full.c_str(), length + 1);
    if (filePart != nullptr) {
        // The full path starts with "/", so rfind finds a separator. The file part points into the
        // caller's buffer, or is null when nothing follows the last separator.
        size_t slash = full.rfind('/');
        *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
    }
    return length;
}

} // namespace platform
