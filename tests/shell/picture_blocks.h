// Picture blocks built by hand from their layout, for the tests and the
// fuzz harness of stored pictures. Each picture is width x height with a
// left half black and a right half white (the pixel at column x is black
// when x < width / 2).
#pragma once

#include <cstdint>
#include <vector>

namespace picture_blocks {

inline void Put16Big(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
inline void Put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, int64_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Kind 0: big-endian record at 16 (bytes per row, top, left, bottom,
// right), rows at 30, a set bit black.
inline std::vector<uint8_t> Monochrome(int width, int height) {
    int bytesPerRow = (width + 7) / 8;
    std::vector<uint8_t> b(30 + static_cast<size_t>(bytesPerRow) * height, 0);
    b[1] = 0;
    Put16Big(b, 20, bytesPerRow);
    Put16Big(b, 22, 0);
    Put16Big(b, 24, 0);
    Put16Big(b, 26, height);
    Put16Big(b, 28, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            b[30 + y * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return b;
}

// Kind 2: BITMAP at 16 (24 bits per pixel), bits at 40.
inline std::vector<uint8_t> DeviceBitmap(int width, int height) {
    int bytesPerRow = (width * 3 + 1) / 2 * 2;
    std::vector<uint8_t> b(40 + static_cast<size_t>(bytesPerRow) * height, 0);
    b[1] = 2;
    Put32(b, 20, width);
    Put32(b, 24, height);
    Put32(b, 28, bytesPerRow);
    Put16(b, 32, 1);
    Put16(b, 34, 24);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b[40 + y * bytesPerRow + x * 3 + c] = 0xFF;
    return b;
}

// Kind 4: a packed DIB at 16 of the bit count (1, 4, 8 or 24), bottom-up.
inline std::vector<uint8_t> Dib(int width, int height, int bitCount) {
    int colours = bitCount <= 8 ? 1 << bitCount : 0;
    int stride = (width * bitCount + 31) / 32 * 4;
    size_t bits = 16 + 40 + static_cast<size_t>(colours) * 4;
    std::vector<uint8_t> b(bits + static_cast<size_t>(stride) * height, 0);
    b[1] = 4;
    Put32(b, 16, 40);
    Put32(b, 20, width);
    Put32(b, 24, height);
    Put16(b, 28, 1);
    Put16(b, 30, bitCount);
    if (colours) {
        // Entry 0 black, the last white.
        for (int c = 0; c < 3; ++c)
            b[16 + 40 + (colours - 1) * 4 + c] = 0xFF;
    }
    int white = colours ? colours - 1 : 0;
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) {
            size_t row = bits + static_cast<size_t>(y) * stride;
            if (bitCount == 24) {
                b[row + x * 3] = b[row + x * 3 + 1] = b[row + x * 3 + 2] = 0xFF;
            } else {
                int perByte = 8 / bitCount;
                int shift = (perByte - 1 - x % perByte) * bitCount;
                b[row + x / perByte] |= static_cast<uint8_t>(white << shift);
            }
        }
    return b;
}

} // namespace picture_blocks

namespace picture_blocks {

// A metafile drawing a red filled rectangle without outline over its whole
// window of 100 x 100 units, in a kind-3 block whose picture header (four
// 32-bit values: mapping mode, x and y extent, unused) is at 16, or four
// 16-bit values with the bits at 24 when short is set.
inline std::vector<uint8_t> Metafile(int mappingMode, int xExtent, int yExtent, bool shortHeader = false) {
    std::vector<uint16_t> words = {1, 9, 0x300, 0, 0, 2, 0, 0, 0, 0};
    auto record = [&words](uint16_t function, std::initializer_list<int> params) {
        uint32_t size = 3 + static_cast<uint32_t>(params.size());
        words.push_back(static_cast<uint16_t>(size));
        words.push_back(static_cast<uint16_t>(size >> 16));
        words.push_back(function);
        for (int p : params)
            words.push_back(static_cast<uint16_t>(p));
    };
    words.pop_back();                       // the header is 9 words
    record(0x020C, {100, 100});             // SetWindowExt
    record(0x02FC, {0, 0x00FF, 0x0000, 0}); // CreateBrushIndirect: solid red
    record(0x012D, {0});                    // SelectObject 0
    record(0x02FA, {5, 0, 0, 0, 0});        // CreatePenIndirect: null pen
    record(0x012D, {1});                    // SelectObject 1
    record(0x041B, {100, 100, 0, 0});       // Rectangle
    record(0x01F0, {0});                    // DeleteObject 0
    record(0x0000, {});                     // EOF
    uint32_t total = static_cast<uint32_t>(words.size());
    words[3] = static_cast<uint16_t>(total);
    words[4] = static_cast<uint16_t>(total >> 16);
    size_t bits = shortHeader ? 24 : 32;
    std::vector<uint8_t> b(bits + words.size() * 2, 0);
    b[1] = 3;
    if (shortHeader) {
        Put16(b, 16, mappingMode);
        Put16(b, 18, xExtent);
        Put16(b, 20, yExtent);
    } else {
        Put32(b, 16, mappingMode);
        Put32(b, 20, xExtent);
        Put32(b, 24, yExtent);
    }
    for (size_t i = 0; i < words.size(); ++i)
        Put16(b, bits + i * 2, words[i]);
    return b;
}

} // namespace picture_blocks
