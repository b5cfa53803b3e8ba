// Picture blocks built by hand from their layout, for the tests and the
// fuzz harness of stored pictures. Each picture is width x height with a
// left half black and a right half white (the pixel at column x is black
// when x < width / 2).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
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

// ---- Enhanced metafiles ----

// Records of an enhanced metafile written one after another; Bits puts the
// header in front. Its reference device has 4 pixels a millimetre, so a
// frame of width x height pixels is 25 times that in hundredths of a
// millimetre.
class EnhancedMetafileWriter {
public:
    EnhancedMetafileWriter(int width, int height) : m_width(width), m_height(height) {}

    void Record(uint32_t type, std::initializer_list<int64_t> values) {
        std::vector<uint8_t> r(8 + values.size() * 4, 0);
        Put32(r, 0, type);
        Put32(r, 4, static_cast<int64_t>(r.size()));
        size_t at = 8;
        for (int64_t v : values) {
            Put32(r, at, v);
            at += 4;
        }
        Append(r);
    }
    // A record with values followed by raw bytes (padded to 4).
    void RecordWithBytes(uint32_t type, std::initializer_list<int64_t> values,
                         const std::vector<uint8_t>& bytes) {
        size_t size = 8 + values.size() * 4 + (bytes.size() + 3) / 4 * 4;
        std::vector<uint8_t> r(size, 0);
        Put32(r, 0, type);
        Put32(r, 4, static_cast<int64_t>(size));
        size_t at = 8;
        for (int64_t v : values) {
            Put32(r, at, v);
            at += 4;
        }
        std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<long>(at));
        Append(r);
    }
    void Brush(int slot, uint32_t style, uint32_t colour, uint32_t hatch = 0) {
        Record(39, {slot, style, colour, hatch});
    }
    void Pen(int slot, uint32_t style, int width, uint32_t colour) {
        Record(38, {slot, style, width, 0, colour});
    }
    void Select(int64_t slot) { Record(37, {slot}); }
    void SelectStock(int which) { Record(37, {0x80000000LL | which}); }
    void Delete(int slot) { Record(40, {slot}); }
    void Rectangle(int l, int t, int r, int b) { Record(43, {l, t, r, b}); }
    void Ellipse(int l, int t, int r, int b) { Record(42, {l, t, r, b}); }
    // A font of the height in logical units and the face.
    void Font(int slot, int height, const char* face) {
        std::vector<uint8_t> logfont(92, 0);
        Put32(logfont, 0, height);
        Put32(logfont, 16, 400);
        for (size_t i = 0; face[i] && i < 31; ++i)
            logfont[28 + 2 * i] = static_cast<uint8_t>(face[i]);
        RecordWithBytes(82, {slot}, logfont);
    }
    // Text at x, y (the reference point of the text alignment).
    void Text(int x, int y, const char* text) {
        std::vector<uint8_t> chars;
        for (size_t i = 0; text[i]; ++i) {
            chars.push_back(static_cast<uint8_t>(text[i]));
            chars.push_back(0);
        }
        int64_t count = static_cast<int64_t>(chars.size() / 2);
        // bounds, graphics mode, scales, then the text record: reference
        // point, count, string offset (76), options, rectangle, no widths.
        RecordWithBytes(84, {0, 0, -1, -1, 1, 0, 0, x, y, count, 76, 0, 0, 0, -1, -1, 0}, chars);
    }
    // A 24-bit device-independent bitmap of the colours (bottom-up rows of
    // width pixels) blitted to x, y at w x h.
    void Dib(int x, int y, int w, int h, int width, int height, const std::vector<uint32_t>& colours) {
        int stride = (width * 3 + 3) / 4 * 4;
        std::vector<uint8_t> data(40 + static_cast<size_t>(stride) * height, 0);
        Put32(data, 0, 40);
        Put32(data, 4, width);
        Put32(data, 8, height);
        Put16(data, 12, 1);
        Put16(data, 14, 24);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                uint32_t c = colours[static_cast<size_t>(row * width + col)];
                size_t at = 40 + static_cast<size_t>(row) * stride + col * 3;
                data[at] = static_cast<uint8_t>(c >> 16); // blue
                data[at + 1] = static_cast<uint8_t>(c >> 8);
                data[at + 2] = static_cast<uint8_t>(c); // red
            }
        RecordWithBytes(81,
                        {0, 0, -1, -1, x, y, 0, 0, width, height, 80, 40, 120,
                         static_cast<int64_t>(data.size() - 40), 0, 0x00CC0020, w, h},
                        data);
    }
    void Polyline16(const std::vector<std::pair<int, int>>& points) {
        std::vector<uint8_t> bytes(points.size() * 4, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            Put16(bytes, i * 4, points[i].first);
            Put16(bytes, i * 4 + 2, points[i].second);
        }
        RecordWithBytes(87, {0, 0, -1, -1, static_cast<int64_t>(points.size())}, bytes);
    }

    // The whole metafile: header, the records, the end record.
    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> end(20, 0);
        Put32(end, 0, 14);
        Put32(end, 4, 20);
        Put32(end, 16, 20);
        std::vector<uint8_t> h(88, 0);
        uint64_t total = 88 + m_records.size() + end.size();
        Put32(h, 0, 1);
        Put32(h, 4, 88);
        Put32(h, 16, m_width - 1);
        Put32(h, 20, m_height - 1);
        Put32(h, 32, m_width * 25);
        Put32(h, 36, m_height * 25);
        Put32(h, 40, 0x464D4520);
        Put32(h, 44, 0x10000);
        Put32(h, 48, static_cast<int64_t>(total));
        Put32(h, 52, m_count + 2);
        Put16(h, 56, 8);
        Put32(h, 72, 1000);
        Put32(h, 76, 1000);
        Put32(h, 80, 250);
        Put32(h, 84, 250);
        std::vector<uint8_t> bits = h;
        bits.insert(bits.end(), m_records.begin(), m_records.end());
        bits.insert(bits.end(), end.begin(), end.end());
        return bits;
    }

private:
    void Append(const std::vector<uint8_t>& record) {
        m_records.insert(m_records.end(), record.begin(), record.end());
        ++m_count;
    }
    int m_width, m_height;
    std::vector<uint8_t> m_records;
    int m_count = 0;
};

// A kind-8 block of the metafile bits: the picture header at 16 (four
// 32-bit values: mapping mode, x and y extent, unused), the bits at 32.
inline std::vector<uint8_t> EnhancedMetafileBlock(const std::vector<uint8_t>& bits, int mappingMode = 8,
                                                  int xExtent = 0, int yExtent = 0) {
    std::vector<uint8_t> b(32, 0);
    b[1] = 8;
    Put32(b, 16, mappingMode);
    Put32(b, 20, xExtent);
    Put32(b, 24, yExtent);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// A width x height enhanced metafile like the other pictures: the left half
// black, the right half white, without outlines.
inline std::vector<uint8_t> EnhancedMetafile(int width, int height) {
    EnhancedMetafileWriter emf(width, height);
    emf.SelectStock(8); // the null pen
    emf.Brush(1, 0, 0x000000);
    emf.Select(1);
    emf.Rectangle(0, 0, width / 2 + 1, height + 1);
    emf.Brush(2, 0, 0xFFFFFF);
    emf.Select(2);
    emf.Rectangle(width / 2, 0, width + 1, height + 1);
    emf.SelectStock(0); // the white brush, before the records' own go
    emf.Delete(1);
    emf.Delete(2);
    return EnhancedMetafileBlock(emf.Bits());
}

// A picture of most of what the player draws: a hatched ellipse with a
// thick outline, a polyline, a bitmap and a line of text.
inline std::vector<uint8_t> RichEnhancedMetafile(int width, int height) {
    EnhancedMetafileWriter emf(width, height);
    emf.Pen(1, 0, 2, 0x0000C0);
    emf.Brush(2, 2, 0xC00000, 5); // blue diagonal cross hatch
    emf.Select(1);
    emf.Select(2);
    emf.Ellipse(2, 2, width / 2, height - 2);
    emf.Polyline16({{width / 2, 2}, {width - 2, height / 2}, {width / 2, height - 2}});
    emf.Dib(width - 14, 2, 12, 12, 2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0x000000});
    emf.Font(3, -10, "Arial");
    emf.Select(3);
    emf.Text(4, height / 2 - 5, "EMF");
    emf.SelectStock(7); // the black pen
    emf.SelectStock(0);
    emf.Delete(1);
    emf.Delete(2);
    emf.Delete(3);
    return EnhancedMetafileBlock(emf.Bits());
}

} // namespace picture_blocks
