// Why the system refuses to open a file for reading and writing, in the
// system's own words: "No such file or directory", "Is a directory",
// "Permission denied", "Read-only file system". The file layer maps every
// such refusal onto a few error numbers (file not found, access denied); a
// message that tells the user why a file was refused adds this reason.
#pragma once

#include <string>

namespace platform {

// The reason the file at the path (found as the file layer finds it, by its
// real case) cannot be opened for reading and writing; empty when it can.
std::string FileOpenRefusal(const char* path);

} // namespace platform
