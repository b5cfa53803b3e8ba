// The painting of the objects of a window or report class: background
// objects (texts, frame boxes, rounded rectangles, ovals, lines, rectangles
// and pictures) in run-time windows and report output, report section
// markers on the design surface, and the pictures of fields there. The
// operations are ClassObjectIterator's (PaintObject, PaintShape: declared
// with the iterator); this header holds the numbers they share with their
// tests and the design surface.
#pragma once

#include <cstdint>

// Background object types beyond the text, the line and the section marker
// (shell/native_windows/class_objects.h).
constexpr int16_t ObjectTypeFrameBox = 17;
constexpr int16_t ObjectTypeRoundRect = 20;
constexpr int16_t ObjectTypeOval = 21;
constexpr int16_t ObjectTypeRectangle = 23;
constexpr int16_t ObjectTypePicture = 24;

// The fore and back colour columns (0: the default appearance).
constexpr int16_t ObjectColumnForeColour = 14;
constexpr int16_t ObjectColumnBackColour = 15;
// The column whose low 4 bits give the style of a frame box (1 to 9).
constexpr int16_t ObjectColumnBoxStyle = 17;
constexpr int32_t BoxStyleMask = 0xF;

// The corners of a rounded rectangle.
constexpr int16_t RoundRectCorner = 12;
// How far a line's rectangle grows for the clip test, and a section marker
// shown as a line above and below.
constexpr int16_t LineClipMargin = 5;
constexpr int16_t SectionLineMargin = 3;
// The line style of a section marker shown as a line.
constexpr int16_t SectionLinePen = 18;
// A section marker shown as a band: the name's left edge, where its erased
// patch begins and how far the patch runs past it.
constexpr int16_t SectionNameLeft = 8;
constexpr int16_t SectionPatchLeft = 6;
constexpr int16_t SectionPatchExtra = 2;
// The width of the marks of a marked section marker.
constexpr int16_t SectionMarkWidth = 3;
