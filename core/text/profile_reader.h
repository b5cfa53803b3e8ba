// A small reader of profile (INI) files for the few values the core needs
// before the settings store is up: the short-date pattern of win.ini.
//
// A profile is lines of "[section]" headers and "key=value" entries; section
// and key names compare case-blind, blanks around names and values are
// dropped, and lines beginning with ';' are comments. Only reading is
// offered here.
#pragma once

#include <cstddef>

// Copies the value of key in section of the profile file at path into out
// (at most capacity - 1 characters, zero-terminated), or fallback when the
// file, the section or the key is missing. Answers the number of characters
// copied.
size_t ReadProfileValue(const char* path, const char* section, const char* key, const char* fallback,
                        char* out, size_t capacity);

// The path of win.ini: the "zerva" folder of $XDG_CONFIG_HOME, or of
// ~/.config when that is not set.
void WinIniPath(char* out, size_t capacity);
