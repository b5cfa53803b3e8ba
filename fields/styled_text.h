// Styled text: font-style and colour codes stored inside a text.
//
// A styled text is the bytes of a text with codes among them that change
// the style or the colour from their place on: 14 n (font style n - 1),
// 15 n (colour n - 1, colours 0 to 15) and 16 hi lo (colour hi * 256 + lo - 1,
// big-endian, colours above 15). CR (13), optionally followed by LF (10),
// and 0 end a line. A code cut short by the end of the text ends there.
#pragma once

#include <cstdint>

class MemoryBlock;

// Removes every code 14, 15 and 16 with its bytes; answers the new length.
int32_t StripStyleCodes(uint8_t* text, int32_t length);
void StripStyleCodes(MemoryBlock& block);
