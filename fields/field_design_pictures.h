// The pictures of fields on the layout design surface. No run-time field
// exists there: each field of the class is drawn as a picture of its kind,
// with its frame, colours and describing text (or its order number), into
// the port of the design window. ClassObjectIterator::PaintObject chooses
// the picture by field kind and hands it what FieldPicture holds. The
// design surface draws its own marks with DrawFieldBox.
#pragma once

#include <cstdint>

#include "library/store/drawing_specs.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class CountedString;
class DrawingPort;

// What every picture is given.
struct FieldPicture {
    Rect rect{};
    FontSpec font{};
    uint8_t style = 0;
    ColourValue fore = DefaultColour;
    ColourValue back = White;
    ColourValue line = Black;
    ColourValue text = Black;
    int16_t pattern = 0;
    PenSpec pen{};
    // The 3-D frame style byte (0: none).
    uint8_t frameStyle = 0;
    // 0 left, 1 right, 2 centred.
    int16_t alignment = 0;
    const CountedString* label = nullptr;
    // Option-word bit 4 clear: a solid back fill and a black 1-pixel frame.
    bool plain = false;
    bool dimmed = false;
    // A check box's mark with its two diagonals, a radio button's with its
    // dot.
    bool checked = false;
};

// The button picture styles.
constexpr int16_t ButtonPicturePush = 0;
constexpr int16_t ButtonPictureDefault = 1;
constexpr int16_t ButtonPictureCheck = 2;
constexpr int16_t ButtonPictureRadio = 3;
constexpr int16_t ButtonPictureInvisible = 4;

// The square of a check box or radio button mark in a rectangle: as high as
// the rectangle, and above 12 pixels the largest multiple of 4 not above the
// height, centred vertically (a rectangle 20 high gets 16, 2 down).
Rect CheckMarkSquare(Rect rect);

// An entry field: fill, frame (none: a grey dotted one) and the label in the
// text area, aligned and shortened to its width.
void DrawEntryFieldPicture(DrawingPort& port, const FieldPicture& picture, bool framed);
void DrawButtonFieldPicture(DrawingPort& port, const FieldPicture& picture, int16_t style);
// A list: fill, frame, the wanted scroll strips and the label left of a
// vertical strip.
void DrawListFieldPicture(DrawingPort& port, const FieldPicture& picture, bool vertical, bool horizontal);
// A combo box (form 0) or entry combo box (form 1): the entry part and, when
// wider than a scroll bar, the drop button with its arrow when taller than
// 13 pixels.
void DrawComboFieldPicture(DrawingPort& port, const FieldPicture& picture, int16_t form);
// A filled and framed rectangle of the colour, pen and pattern in a drawing
// mode (1: inverting, so that drawing twice restores the screen).
void DrawFieldBox(DrawingPort& port, Rect rect, ColourValue colour, const PenSpec& pen, int16_t pattern,
                  int16_t mode);

// The tallest field that gets no drop arrow, and the icons of the arrow.
constexpr int16_t ComboArrowLeastHeight = 13;
constexpr int32_t ComboArrowIcon3d = 380;
constexpr int32_t ComboArrowIconClassic = 340;
// Where the arrow lies in those icons (32 x 32 pixels).
constexpr Rect ComboArrowGlyph3d{2, 4, 11, 9};
constexpr Rect ComboArrowGlyphClassic{2, 4, 9, 8};
