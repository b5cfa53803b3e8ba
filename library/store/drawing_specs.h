// Fonts and pens as the system stores and passes them.
//
// FontSpec, 32 bytes, copied and compared whole (a library keeps two sets of
// 32 in its font tables, the settings record its own):
//   OFFSET SIZE DESCRIPTION
//   0      28   face name, zero-terminated, at most 27 characters
//   28     1    size in points (1-255)
//   29     1    pitch and family (as the Windows LOGFONT byte)
//   30     1    character set (as the Windows LOGFONT byte)
//   31     1    extra line spacing in points
//
// PenSpec, 8 bytes: width, height, line style and mode, 16 bits each (the
// line styles and modes are named in shell/drawing/drawing_values.h).
#pragma once

#include <cstdint>

struct PenSpec {
    int16_t width;   // pixels; 0 means no pen unless the pattern says otherwise
    int16_t height;  // read only by FrameRectInside
    int16_t pattern; // line style (PenSolid ...)
    int16_t mode;    // PenModeNormal ...

    void SetSolid(int16_t n) {
        width = n;
        height = n;
        pattern = 0;
        mode = 0;
    }
    void Set(int16_t w, int16_t h, int16_t p) {
        width = w;
        height = h;
        pattern = p;
        mode = 0;
    }
};
static_assert(sizeof(PenSpec) == 8);

struct FontSpec {
    static constexpr int FaceCapacity = 27;
    char face[28];
    uint8_t size;
    uint8_t pitchAndFamily;
    uint8_t charSet;
    uint8_t extraSpacing;

    static void Set(FontSpec& spec, const char* face, uint8_t size, uint8_t pitchAndFamily, uint8_t charSet,
                    uint8_t extraSpacing);
    static void Copy(FontSpec& destination, const FontSpec& source);
    // True when size, pitch and family, character set or face (case
    // sensitive) differ; extra spacing is not compared.
    static bool Differs(const FontSpec& a, const FontSpec& b);
    // One step up or down the size ladder 1, 2, ... 60, 72; false at the ends.
    static bool StepSize(FontSpec& spec, bool larger);
    static void SetExtraSpacing(FontSpec& spec, int16_t points);
    static int16_t ExtraSpacing(const FontSpec& spec);
};
static_assert(sizeof(FontSpec) == 32);
