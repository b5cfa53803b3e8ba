#include "platform/base/character_classes.h"

#include <array>

namespace platform {

namespace {

// Windows-1252 pairs outside the two Latin-1 ranges: S caron, OE ligature,
// Z caron and Y diaeresis. Micro sign and sharp s have no upper-case form in
// the character set and stay as they are.
constexpr std::array<std::array<uint8_t, 2>, 4> ExtraPairs{{{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}}};

struct CaseTables {
    std::array<uint8_t, 256> upper{};
    std::array<uint8_t, 256> lower{};
    std::array<bool, 256> alpha{};
};

CaseTables BuildTables() {
    CaseTables tables;
    for (int c = 0; c < 256; ++c) {
        tables.upper[c] = static_cast<uint8_t>(c);
        tables.lower[c] = static_cast<uint8_t>(c);
    }
    auto pair = [&](int upper, int lower) {
        tables.upper[lower] = static_cast<uint8_t>(upper);
        tables.lower[upper] = static_cast<uint8_t>(lower);
        tables.alpha[upper] = true;
        tables.alpha[lower] = true;
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) // multiplication sign
            pair(c, c + 32);
    for (const auto& p : ExtraPairs)
        pair(p[0], p[1]);
    // Letters without a case partner: f with hook, the ordinal indicators,
    // micro sign and sharp s.
    for (int c : {0x83, 0xAA, 0xB5, 0xBA, 0xDF})
        tables.alpha[c] = true;
    return tables;
}

const CaseTables& Tables() {
    static const CaseTables tables = BuildTables();
    return tables;
}

} // namespace

uint32_t CharUpperBuff(uint8_t* bytes, uint32_t count) {
    if (bytes == nullptr)
        return 0;
    const auto& upper = Tables().upper;
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = upper[bytes[i]];
    return count;
}

uint32_t CharLowerBuff(uint8_t* bytes, uint32_t count) {
    if (bytes == nullptr)
        return 0;
    const auto& lower = Tables().lower;
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = lower[bytes[i]];
    return count;
}

bool IsCharAlpha(uint8_t character) { return Tables().alpha[character]; }

bool IsCharAlphaNumeric(uint8_t character) {
    return IsCharAlpha(character) || (character >= '0' && character <= '9');
}

bool IsCharUpper(uint8_t character) {
    return Tables().alpha[character] && Tables().lower[character] != character;
}

bool IsCharLower(uint8_t character) {
    return Tables().alpha[character] && Tables().upper[character] != character;
}

} // namespace platform
