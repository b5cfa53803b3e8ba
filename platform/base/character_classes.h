// Character classes and case mapping of the Windows-1252 character set.
//
// The program folds case and tests letters through these tables, never
// through the C locale, so that index order and comparisons are the same on
// every machine whatever its locale says.
#pragma once

#include <cstdint>

namespace platform {

// Converts count bytes in place to their upper-case forms; answers count.
uint32_t CharUpperBuff(uint8_t* bytes, uint32_t count);

// Converts count bytes in place to their lower-case forms; answers count.
uint32_t CharLowerBuff(uint8_t* bytes, uint32_t count);

// Whether the byte is a letter of Windows-1252.
bool IsCharAlpha(uint8_t character);

// Whether the byte is a letter or a decimal digit.
bool IsCharAlphaNumeric(uint8_t character);

// Whether the byte is an upper-case or a lower-case letter.
bool IsCharUpper(uint8_t character);
bool IsCharLower(uint8_t character);

} // namespace platform
