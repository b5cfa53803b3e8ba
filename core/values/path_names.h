// File path names as they go to the operating system.
//
// These helpers work on zero-terminated strings in place, in buffers whose
// size the caller gives; an operation whose result would not fit leaves the
// buffer as it was and answers false.
//
// Folders are separated by '/'; a '\' is taken as a separator too, so that
// paths written on Windows and kept in libraries and settings still split
// where they should. A ':' is an ordinary character of a name here, not the
// end of a drive name. Nothing here changes the case of a path: the file is
// opened by the name as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

// The separator that AppendPathSeparator writes.
constexpr char PathSeparator = '/';

// Whether the character ends a folder name in a path ('/' or '\').
bool IsPathSeparator(char character);

// Appends the separator unless the path is empty or already ends with a
// separator. False (path unchanged) when the separator does not fit.
bool AppendPathSeparator(char* path, size_t capacity);

// When the pattern's file name has a '.', the extension of the file name of
// path (from its first '.', or from its end when it has none) is replaced by
// the pattern's (from its first '.'). A '.' that begins a file name (a
// hidden file such as ".profile") starts no extension. Nothing happens when
// the pattern has no extension or when the name's extension holds a wildcard
// ('*' or '?'). Folders are never touched, whatever dots their names hold.
// False (path unchanged) when the result does not fit.
bool ReplaceExtension(char* path, size_t capacity, const char* pattern);

// Splits path at its last separator: the folder keeps the separator; without
// one the folder is empty and the name is the whole path. False when either
// part does not fit its buffer (both outputs are then empty).
bool SplitPath(char* folder, size_t folderCapacity, char* name, size_t nameCapacity, const char* path);

// Whether the character occurs in the zero-terminated text.
bool ContainsChar(const char* text, char character);

// Removes trailing control characters and spaces (bytes 0 to 32). Bytes from
// 128 are letters of the character set and stay.
void TrimTrailingBlanks(char* text);
