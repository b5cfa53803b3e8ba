/*
 * Converts single characters between Windows-1252 and Unicode. Both directions share one table for
 * bytes 0x80 to 0x9F and pass the other bytes through by value.
 */
#include "platform/draw/windows_1252.h"

namespace platform {

namespace {
// 0x80 to 0x9F; the rest of the set is Latin-1.
const uint16_t HighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

uint32_t Windows1252ToUnicode(uint8_t character) {
    if (character >= 0x80 && character < 0xA0)
        return HighControls[character - 0x80];
    return character;
}

uint8_t UnicodeToWindows1252(uint32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<uint8_t>(codePoint);
    // Zero entries mark unassigned bytes and are skipped. For example, 0x20AC matches at index 0
    // and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] != 0 && HighControls[i] == codePoint)
            return static_cast<uint8_t>(0x80 + i);
    // Code points 0x80 to 0x9F also end here, since the table holds none of them.
    return 0;
}

} // namespace platform
