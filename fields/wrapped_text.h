// Styled text drawn with word wrap inside a rectangle: the text background
// objects of classes, and their measuring for size-to-fit.
//
// The text holds the codes of styled text (fields/styled_text.h): 14 n sets
// the style byte n - 1, 15 n the palette colour n - 1, 16 hi lo the palette
// colour hi * 256 + lo - 1; 0 and CR (with an LF after it) end a line. Each
// line is cut into runs of one style and colour; a full line breaks at the
// last break candidate (a non-blank after a blank, or a character outside
// the word-break set after one in it), after trailing blanks when the rest
// fits, or, for a word wider than the line, at the last character that
// fits.
#pragma once

#include <cstdint>

#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class DrawingPort;
class Library;

// Alignment of the lines: left, right (1) or centred (2).
constexpr int16_t WrappedTextRight = 1;
constexpr int16_t WrappedTextCentre = 2;

// Draws the text in the rectangle from the start style and colour; in the
// 3-D look, unless keepDefaultColour, the default colour draws as the
// window text colour. Lines that do not fit are not drawn.
void DrawWrappedText(DrawingPort& port, Library* library, Rect rect, const uint8_t* text, int32_t length,
                     uint8_t startStyle, ColourValue startColour, int16_t alignment, bool keepDefaultColour);
// With wrap, the rectangle's bottom becomes its top plus one line height per
// line at its width; without, its right edge the left plus the width of the
// first line.
void MeasureWrappedText(DrawingPort& port, const uint8_t* text, int32_t length, uint8_t startStyle, bool wrap,
                        Rect& rect);
