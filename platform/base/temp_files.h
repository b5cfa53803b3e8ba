// The temporary folder and uniquely named temporary files.
#pragma once

#include <cstdint>

namespace platform {

// The temporary folder with a trailing "/": $TMPDIR when it names a
// folder, else "/tmp/". Answers its length, or the size needed (terminator
// included) when the buffer is too small.
uint32_t GetTempPath(uint32_t size, char* buffer);

// Makes a name in folder from the first three characters of prefix, four
// hexadecimal digits and ".TMP", and copies it into buffer (MAX_PATH
// bytes). With unique 0 the digits are chosen so that the name is new and
// the empty file is created; otherwise the digits are unique's low 16 bits
// and nothing is created. Answers the number used, 0 on failure.
uint32_t GetTempFileName(const char* folder, const char* prefix, uint32_t unique, char* buffer);

} // namespace platform
