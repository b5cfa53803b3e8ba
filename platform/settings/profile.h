// Profile files: INI files of "[section]" headers and "key=value" lines.
//
// Section and key names compare without regard to case; blanks around
// names and values are dropped, and a value between a matching pair of
// double or single quotes loses them. Lines beginning with ";" are comments;
// lines before the first section belong to none. When a section or a key
// appears twice, the first one counts.
//
// A profile named without a folder lives in the settings folder
// (settings_files.h); win.ini, the file of the functions without "Private",
// lives there too. Other names are resolved ignoring case (paths.h).
// Writing creates the file and the section as needed, keeps every other
// line as it was, and replaces the file whole, so a crash leaves the old or
// the new contents.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Copies a value into a buffer of size bytes (cut to size - 1 characters,
// always terminated) and answers its length. A missing section or key gives
// fallback (null reads as empty) without its trailing blanks.
//
// With key null: the names of the section's keys; with section null: the
// names of all sections. Each name is terminated, the list ends with one
// more terminator, and the answer is its length without that last one; a
// list that does not fit is cut, ends with two terminators, and answers
// size - 2.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                                 uint32_t size, const char* file);

// The decimal number at the start of the value (after blanks, with an
// optional sign); 0 when the value has none or is negative; fallback when
// the section or the key is missing.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t fallback, const char* file);

// Sets a value. A null value deletes the key, a null key the whole section.
// False with the last error set when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// The same on win.ini.
uint32_t GetProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          uint32_t size);
uint32_t GetProfileInt(const char* section, const char* key, int32_t fallback);
bool WriteProfileString(const char* section, const char* key, const char* value);

// The file on disk that a profile name stands for (null stands for win.ini).
std::string ProfilePath(const char* file);

} // namespace platform
