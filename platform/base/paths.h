// Path names of the program and the names of files on disk.
//
// The program writes paths the way it always has: folders separated by "\",
// names compared without regard to case. Here "/" is accepted wherever "\"
// is, and both become "/" on the way to the operating system. A name is
// opened by its real case: when the exact name is missing, a name of the
// same folder that differs only in case (by the Windows-1252 case tables) is
// used. Nothing is renamed or upper-cased on disk.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The longest path the program's buffers hold, terminator included.
constexpr uint32_t MAX_PATH = 260;

// Whether a character separates folders in a path ("\" or "/").
bool IsFolderSeparator(char character);

// The path with every "\" turned into "/".
std::string ToNativeSeparators(const char* path);

// The name under which the operating system knows the file the program
// means: separators made native, and each part of the path that does not
// exist as written replaced by the entry of its folder that matches it
// ignoring case (the first in folder order when several do). Parts that
// match nothing are kept as written, so a file about to be created gets the
// case the program gave it.
std::string ResolvePath(const char* path);

// Whether two names are equal ignoring case (Windows-1252 tables).
bool NamesEqualIgnoringCase(const std::string& first, const std::string& second);

// The absolute form of a path: relative paths are taken from the current
// folder, "." and ".." parts are folded, separators are "/". Copies it with
// a terminator into a buffer of size bytes and answers its length; answers
// the size needed (terminator included) when the buffer is too small, and 0
// on failure. filePart, when given, points at the name after the last
// separator inside the buffer.
uint32_t GetFullPathName(const char* path, uint32_t size, char* buffer, char** filePart);

// The same as a string; empty on failure.
std::string FullPath(const char* path);

} // namespace platform
