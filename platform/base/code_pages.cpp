/*
 * Converts text between Windows-1252, the OEM set and UTF-8. The OEM side works through two
 * 256-byte maps that iconv fills once, at the first call that needs them; the in-place functions
 * then replace each byte by a lookup. The UTF-8 side goes through Unicode code points with a table
 * of its own and no iconv: reading decodes and checks one character at a time and stops at the
 * first it cannot convert, while writing accepts every byte value.
 */
#include "platform/base/code_pages.h"

#include <iconv.h>

namespace platform {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the unassigned ones.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Converts one byte from one code page to the other with iconv; -1 when the
// other page lacks the character.
int ConvertByte(iconv_t converter, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Puts the converter back in its initial state, so that nothing from an earlier byte, even a
    // failed one, affects this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
        return -1;
    // A map entry holds one byte, so a result of any other length counts as no equal character.
    if (sizeof out - outLeft != 1)
        return -1;
    return static_cast<uint8_t>(out[0]);
}

struct OemMaps {
    uint8_t toAnsi[256];
    uint8_t toOem[256];

    OemMaps() {
        // Every entry gets a value before iconv is tried, so a byte that fails to convert later
        // still has a valid entry.
        for (int c = 0; c < 256; ++c) {
            toAnsi[c] = c < 128 ? static_cast<uint8_t>(c) : OemSubstitute;
            toOem[c] = c < 128 ? static_cast<uint8_t>(c) : OemSubstitute;
        }
        Fill(toAnsi, "CP1252", "CP850");
        Fill(toOem, "CP850", "CP1252");
    }

    // Fills the upper half of map from iconv; a system without the
    // converters keeps the substitutes.
    static void Fill(uint8_t* map, const char* to, const char* from) {
        iconv_t converter = iconv_open(to, from);
        if (converter == reinterpret_cast<iconv_t>(-1))
            return;
        for (int c = 128; c < 256; ++c) {
            int converted = ConvertByte(converter, static_cast<uint8_t>(c));
            if (converted >= 0)
                map[c] = static_cast<uint8_t>(converted);
        }
        iconv_close(converter);
    }
};

const OemMaps& Maps() {
    static const OemMaps maps;
    return maps;
}

// Handles code points up to 0xFFFF; the largest the table gives is 0x2122, so three bytes suffice.
// 0x20AC becomes 0xE2, 0x82, 0xAC.
void AppendUtf8(uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

uint32_t Windows1252ToUnicode(uint8_t character) {
    if (character >= 0x80 && character < 0xA0 && HighControls[character - 0x80] != 0)
        return HighControls[character - 0x80];
    return character;
}

int UnicodeToWindows1252(uint32_t codePoint) {
    // Code points 0x80 to 0x9F are left to the table search, since bytes of that range stand for
    // other characters: 0x80 itself gives -1, while 0x20AC gives 0x80.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == codePoint && codePoint != 0)
            return 0x80 + i;
    return -1;
}

bool Utf8ToWindows1252(const std::string& utf8, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        uint8_t lead = static_cast<uint8_t>(utf8[i]);
        uint32_t codePoint;
        int extra;
        if (lead < 0x80) {
            codePoint = lead;
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            codePoint = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            codePoint = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            codePoint = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // i + extra is the index of the character's last byte, so a text that ends in the middle
        // of a character fails before anything beyond it is read.
        if (i + extra >= utf8.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t next = static_cast<uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: 0xE2, 0x82, 0xAC goes from 0x02 through 0x82 to
            // 0x20AC, which is stored as byte 0x80.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // A character in more bytes than it needs is malformed: read as it
        // stands, "\xC0\xAF" would smuggle a '/' past a check of the bytes.
        static constexpr uint32_t SmallestOfLength[4] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < SmallestOfLength[extra])
            return false;
        int byte = UnicodeToWindows1252(codePoint);
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
        i += extra + 1;
    }
    return true;
}

std::string Windows1252ToUtf8(const void* bytes, size_t count) {
    std::string out;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        AppendUtf8(Windows1252ToUnicode(p[i]), out);
    return out;
}

const uint8_t* OemToAnsiMap() {
    return Maps().toAnsi;
}
const uint8_t* AnsiToOemMap() {
    return Maps().toOem;
}

void OemToChar(char* text) {
    // The index is cast to unsigned because a plain char may be signed, and bytes from 128 up
    // would then index below the map.
    for (; *text != 0; ++text)
        *text = static_cast<char>(Maps().toAnsi[static_cast<uint8_t>(*text)]);
}

void CharToOem(char* text) {
    for (; *text != 0; ++text)
        *text = static_cast<char>(Maps().toOem[static_cast<uint8_t>(*text)]);
}

void OemToCharBuff(void* bytes, uint32_t count) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        p[i] = Maps().toAnsi[p[i]];
}

void CharToOemBuff(void* bytes, uint32_t count) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        p[i] = Maps().toOem[p[i]];
}

} // namespace platform
