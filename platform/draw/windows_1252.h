// Windows-1252 characters as Unicode code points, for finding glyphs and for
// turning the desktop's UTF-8 input into the program's characters.
#pragma once

#include <cstdint>

namespace platform {

// The code point of a Windows-1252 byte; the five unassigned bytes answer 0.
uint32_t Windows1252ToUnicode(uint8_t character);
// The Windows-1252 byte of a code point, or 0 when it has none.
uint8_t UnicodeToWindows1252(uint32_t codePoint);

} // namespace platform
