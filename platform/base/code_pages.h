// Code pages: the Windows-1252 character set of the program's texts, the
// OEM (DOS) set of older files, and UTF-8 at the boundary with the system.
//
// The OEM set is code page 850 (DOS Latin-1). The conversions between it and
// Windows-1252 are total, length-preserving 256-byte maps built once: a byte
// without an equal character on the other side becomes OemSubstitute. Bytes
// below 128 are the same in both sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The byte that stands for a character the other set lacks.
constexpr uint8_t OemSubstitute = '?';

// The OEM code page of the conversions below.
constexpr int OemCodePage = 850;

// The Unicode code point of a Windows-1252 byte; the five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) answer their own value, as C1 controls.
uint32_t Windows1252ToUnicode(uint8_t character);

// The Windows-1252 byte of a code point, or -1 when the set lacks it.
int UnicodeToWindows1252(uint32_t codePoint);

// Converts UTF-8 text to Windows-1252; false (out holding what was converted
// so far) at malformed UTF-8 (also a character in more bytes than it needs)
// or a character the set lacks.
bool Utf8ToWindows1252(const std::string& utf8, std::string& out);

// Converts Windows-1252 bytes to UTF-8.
std::string Windows1252ToUtf8(const void* bytes, size_t count);

// The 256-byte maps themselves.
const uint8_t* OemToAnsiMap();
const uint8_t* AnsiToOemMap();

// In-place conversions of a zero-terminated text, stopping at its 0 byte.
void OemToChar(char* text);
void CharToOem(char* text);

// In-place conversions of count bytes, 0 bytes included.
void OemToCharBuff(void* bytes, uint32_t count);
void CharToOemBuff(void* bytes, uint32_t count);

} // namespace platform
