// Where the settings live and how their files are replaced.
//
// The registry store, win.ini and every profile file named without a folder
// live in the settings folder: "zerva" under $XDG_CONFIG_HOME, or under
// ~/.config when that variable is not set.
//
// A settings file is never rewritten in place. Its new contents go to a
// temporary file beside it, which is flushed to the disk and then renamed
// over the old one, so a process that dies at any moment leaves either the
// old file or the new one, whole; the leftover temporary file of a dead
// writer is ignored by readers and replaced by the next writer of the same
// process number.
#pragma once

#include <string>

namespace platform {

// The settings folder with a trailing "/"; not created here.
std::string SettingsFolder();

// Creates the settings folder (and its parents) when it is missing.
bool MakeSettingsFolder();

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// Replaces the file at path by contents as above; false with the last
// error set when any step fails, in which case the old file is untouched.
bool ReplaceFileContents(const std::string& path, const std::string& contents);

// For tests: a function called after the new contents are on the disk and
// before the rename, with the path being replaced. Null removes it.
using ReplaceFileHook = void (*)(const char* path);
void SetReplaceFileHook(ReplaceFileHook hook);

} // namespace platform
