// Colours, pens, fill patterns and font descriptions as the system stores and
// passes them.
//
// ColourValue, 32 bits:
//   0x00000000-0x00FFFFFF  RGB, red in the low byte
//   0x01000000 + n         entry n of the program palette (made only by
//                          MatchPaletteColour, right before a colour is drawn)
//   0xFF000000 + n         system colour n (0 to 24), read at every use
//   0xFFFFFFFF             the default, decided by each drawing operation
//
// Fonts (FontSpec) and pens (PenSpec) as stored: library/store/drawing_specs.h.
// The text style travels beside a font as one byte: bit 0 bold, bit 1
// italic, bit 2 underline; 255 plain.
#pragma once

#include <cstdint>

#include "library/store/drawing_specs.h"
#include "platform/draw/gdi_types.h"

using ColourValue = uint32_t;

constexpr ColourValue DefaultColour = 0xFFFFFFFF;
constexpr ColourValue SystemColourBase = 0xFF000000;
constexpr ColourValue PaletteColourBase = 0x01000000;
constexpr ColourValue SystemWindowColour = 0xFF000005;
constexpr ColourValue SystemWindowTextColour = 0xFF000008;
constexpr ColourValue SystemHighlightColour = 0xFF00000D;
constexpr ColourValue SystemHighlightTextColour = 0xFF00000E;
constexpr ColourValue SystemButtonFaceColour = 0xFF00000F;
constexpr ColourValue SystemDarkShadowColour = 0xFF000015;
constexpr ColourValue LightGrey = 0xC0C0C0;
constexpr ColourValue White = 0xFFFFFF;
constexpr ColourValue Black = 0x000000;

// Text style bits.
constexpr uint8_t StyleBold = 1;
constexpr uint8_t StyleItalic = 2;
constexpr uint8_t StyleUnderline = 4;
constexpr uint8_t StylePlain = 255;

// Fill patterns: the brush with which areas are filled.
constexpr int16_t PatternSolidFore = 0;
constexpr int16_t PatternSolidBack = 1;
constexpr int16_t PatternBackDiagonal = 2;
constexpr int16_t PatternCross = 3;
constexpr int16_t PatternDiagonalCross = 4;
constexpr int16_t PatternForwardDiagonal = 5;
constexpr int16_t PatternHorizontal = 6;
constexpr int16_t PatternVertical = 7;
constexpr int16_t PatternFirstBitmap = 8; // 8 to 14: pattern bitmaps 31 to 37
constexpr int16_t PatternLastBitmap = 14;
constexpr int16_t PatternNone = 15;
constexpr int16_t PatternLightGrey = 16;
constexpr int16_t PatternGreyBitmap = 28; // pattern bitmap 34
constexpr int16_t PatternBitmap38 = 39;
constexpr int16_t PatternOpenDiagonalCross = 41; // hatch without background
// Resource numbers of the pattern bitmaps.
constexpr int PatternBitmapBase = 31; // pattern 8 is bitmap 31
constexpr int PatternBitmapGrey = 34;
constexpr int PatternBitmapLast = 38;

// A pattern's bitmap number, or 0 when the pattern is not a bitmap.
int PatternBitmapNumber(int16_t pattern);

// Pen line styles and modes.
constexpr int16_t PenGrey = 16;
constexpr int16_t PenSolid = 20;
constexpr int16_t PenDashed = 21;
constexpr int16_t PenDotted = 22;
constexpr int16_t PenDashDot = 23;
constexpr int16_t PenDashDotDot = 24;
constexpr int16_t PenNoLine = 25;
constexpr int16_t PenNoLine2 = 26;
constexpr int16_t PenModeNormal = 0;
constexpr int16_t PenModeHairline = 7;
constexpr int16_t PenModePatterned = 13;   // outline painted with fill pattern 28
constexpr int16_t PenModePatterned39 = 14; // outline painted with fill pattern 39

// Colour rules.
// A system colour (high byte set, low 24 bits 0 to 24) becomes its RGB;
// true when it was one.
bool ResolveSystemColour(ColourValue& colour);
// -1 becomes black; anything else is returned unchanged.
ColourValue ResolveDefaultColour(ColourValue colour);
// The darker half of a colour (system colours resolved first).
ColourValue HalveColour(ColourValue colour);
// The form a colour is handed to Windows in: black and white unchanged, a
// system colour resolved, RGB on the printer unchanged, otherwise the
// palette index of the nearest entry of the program palette.
void MatchPaletteColour(platform::HDC dc, ColourValue& colour);
// The character height in pixels of a size in points at a resolution.
int16_t CharacterHeight(int dotsPerInch, int points);
// The vertical resolution of a context, in dots per inch.
int GetVerticalDpi(platform::HDC dc);
