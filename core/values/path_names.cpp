/*
 * Scans and edits zero-terminated paths in place and keeps no state between calls. Replacing an
 * extension and splitting a path both first find where the file name starts, so dots in folder
 * names are never taken for an extension. Where a capacity is given, the length of the result with
 * its zero is checked before any of it is copied.
 */
#include "core/values/path_names.h"

#include <cstring>

namespace {

// The start of the file name: the character after the last separator.
char* FileNamePart(char* path) {
    char* name = path;
    for (char* p = path; *p != 0; ++p)
        if (IsPathSeparator(*p))
            name = p + 1;
    return name;
}

const char* FileNamePart(const char* path) {
    return FileNamePart(const_cast<char*>(path));
}

// The extension of a file name: its first '.' that is not its first
// character, or null when it has none.
const char* ExtensionOf(const char* name) {
    if (*name == 0)
        return nullptr;
    // Searching from the second character needs the empty name turned away above, since name + 1
    // would lie past its zero. "a.tar.gz" gives ".tar.gz".
    const char* dot = std::strchr(name + 1, '.');
    return dot;
}

} // namespace

bool IsPathSeparator(char character) {
    return character == '/' || character == '\\';
}

bool AppendPathSeparator(char* path, size_t capacity) {
    size_t length = std::strlen(path);
    if (length == 0 || IsPathSeparator(path[length - 1]))
        return true;
    // Room for the separator and the zero: length 6 fits capacity 8, not 7.
    if (length + 2 > capacity)
        return false;
    path[length] = PathSeparator;
    path[length + 1] = 0;
    return true;
}

bool ReplaceExtension(char* path, size_t capacity, const char* pattern) {
    const char* newExtension = ExtensionOf(FileNamePart(pattern));
    if (newExtension == nullptr)
        return true;
    char* name = FileNamePart(path);
    char* extension = const_cast<char*>(ExtensionOf(name));
    if (extension == nullptr)
        extension = name + std::strlen(name);
    else if (std::strpbrk(extension, "*?") != nullptr)
        return true;
    // For "dir/a.txt" and "*.bak", kept is 5 and added is 4, so 10 bytes are needed. Without an
    // old extension, kept is the whole path and the new one is appended.
    size_t kept = static_cast<size_t>(extension - path);
    size_t added = std::strlen(newExtension);
    if (kept + added + 1 > capacity)
        return false;
    std::memmove(extension, newExtension, added + 1);
    return true;
}

bool SplitPath(char* folder, size_t folderCapacity, char* name, size_t nameCapacity, const char* path) {
    if (folderCapacity > 0)
        folder[0] = 0;
    if (nameCapacity > 0)
        name[0] = 0;
    const char* namePart = FileNamePart(path);
    size_t folderLength = static_cast<size_t>(namePart - path);
    size_t nameLength = std::strlen(namePart);
    // Both parts are tested before either is copied, so a failure leaves no half result. A zero
    // capacity always fails here.
    if (folderLength + 1 > folderCapacity || nameLength + 1 > nameCapacity)
        return false;
    std::memcpy(folder, path, folderLength);
    folder[folderLength] = 0;
    std::memcpy(name, namePart, nameLength + 1);
    return true;
}

bool ContainsChar(const char* text, char character) {
    for (; *text != 0; ++text)
        if (*text == character)
            return true;
    return false;
}

void TrimTrailingBlanks(char* text) {
    size_t length = std::strlen(text);
    // Without the cast, bytes from 128 would be negative where char is signed, and would be
    // trimmed too.
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 32)
        --length;
    text[length] = 0;
}
