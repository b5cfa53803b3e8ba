// Three-dimensional control drawing: the bevelled frames of fields and
// boxes, the faces of push buttons, check boxes and radio buttons, and the
// painting of a whole button background object with its icon and text.
//
// Every edge is one DrawingPort::DrawLine with a one-pixel pen; a line runs
// from its first point up to, not including, its second. The program's look
// decides the colours: in the 3-D look the frames take the Windows system
// colours when the caller asks for them (frame colour 0xFF000015), otherwise
// fixed greys, white and black.
#pragma once

#include <cstdint>

#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class CountedString;
class DrawingPort;
class OffscreenBitmap;

// The colours of the bevels.
constexpr ColourValue SystemButtonShadowColour = 0xFF000010;
constexpr ColourValue SystemButtonHighlightColour = 0xFF000014;
constexpr ColourValue SystemLightColour = 0xFF000016;
constexpr ColourValue DarkGrey = 0x808080;

// Frame style numbers: 200 to 203 are always three-dimensional, 206 to 209
// only in the 3-D look.
constexpr int32_t FirstThreeDStyle = 200;
constexpr int32_t LastAlwaysThreeDStyle = 203;
constexpr int32_t FirstLookThreeDStyle = 206;
constexpr int32_t LastThreeDStyle = 209;

// Bevel kinds of Draw3dFrame.
constexpr int16_t BevelSunken = 1;
constexpr int16_t BevelRaised = 2;

// Button kinds: 1 push button; 2 and 3 check box and radio button.
constexpr int16_t ButtonPush = 1;
constexpr int16_t ButtonCheck = 2;
constexpr int16_t ButtonRadio = 3;

// Text and icon alignments of a button.
constexpr int16_t AlignTextLeftOfIcon = 0;
constexpr int16_t AlignTextRightOfIcon = 1;
constexpr int16_t AlignTextBelowIcon = 2;

// The icon number of a button without an icon (and without the gaps).
constexpr int32_t NoIcon = -1;

bool IsThreeDimensionalStyle(int32_t style);

// A one-pixel frame: raised in the 3-D look, in the colour without its
// corner pixels in the old look.
void DrawThinFrame(DrawingPort& port, Rect rect, ColourValue colour);

// A two-pixel bevel inside the rectangle: kind 1 sunken, 2 raised, other
// kinds a plain double black frame. With useColour and a colour other than
// 0 the greys become the colour and its darker half.
void Draw3dFrame(DrawingPort& port, Rect rect, int16_t kind, ColourValue colour, bool useColour);

// Fills a button face and draws its bevels. On a screen that is not a
// palette device a pressed face is only inverted.
void DrawButtonFace(DrawingPort& port, Rect rect, bool pressed, ColourValue topLeft, ColourValue inner,
                    ColourValue face, ColourValue bottomRight, bool framedPress);

// Places the text block and the icon inside a button of the rectangle's
// size; both answers are relative to the button's top left corner. image
// stands for the icon when given, else the icon store's image for the
// number is measured.
void ButtonLayout(DrawingPort& port, OffscreenBitmap* image, int32_t iconNumber, bool framed,
                  const CountedString& text, Rect rect, Rect& textRect, Rect& iconRect, const FontSpec& font,
                  uint8_t style, int16_t alignment, int16_t buttonKind, bool showText);

// Paints a whole button background object: frame, face, icon and text
// (lines split at "//", "&" underlining the next character).
void DrawButtonObject(DrawingPort& port, int16_t buttonKind, bool framed, Rect rect, const FontSpec& font,
                      uint8_t style, ColourValue face, const CountedString& text, ColourValue textColour,
                      ColourValue frameColour, int32_t iconNumber, int16_t alignment);
