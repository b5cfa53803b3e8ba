// The program's own drawing of buttons and list lines: the push-button face,
// the label text with its accelerator and its greyed form, the check-mark
// image strip, resource icons and list cell text with tab stops and icons,
// with the few rectangle and text measures they share.
//
// Two looks run through all of it, fixed once at start-up
// (GraphicsSettings().threeDLook): the 3-D look, drawn in the system colours
// (ColourValue 0xFF000000 + n), and the classic look in fixed greys. The
// four pens of the looks are the colours below. The check-mark strip is the
// start-up's standard bitmap (ScreenValues().standardBitmap()): 5 columns by
// 5 rows of cells in the 3-D look, 5 by 3 in the classic look; it may be
// missing, and the buttons then draw their marks with lines.
//
// Nothing is drawn while the debugger's text capture is on: text goes to the
// capture through DrawingPort, and the faces draw nothing.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class CountedString;
template <int N> class CountedText;
class DrawingPort;
class VisualObject;

// The four pens of the looks: highlight, light, shadow and dark shadow (the
// classic look has no dark shadow and draws black there).
ColourValue HighlightPenColour();
ColourValue LightPenColour();
ColourValue ShadowPenColour();
ColourValue DarkShadowPenColour();

// Button styles as the faces know them (the control's styles,
// fields/text_button_control.h): 1 the default push button, 6 the icon face,
// 7 the drop button.
constexpr int16_t FaceStyleDefault = 1;
constexpr int16_t FaceStyleIcon = 6;
constexpr int16_t FaceStyleDrop = 7;

// Label drawing modes: 1 at the rectangle's top left, any other centred.
constexpr int16_t LabelAtTopLeft = 1;
constexpr int16_t LabelCentred = 0;

// Removes the first "&" of the text and answers its 1-based position, 0
// when there is none.
int16_t StripAccelerator(CountedString& text);

// Grows the rectangle by 3 pixels for style 1, 1 for style 7, else 2.
void InflateForStyle(int16_t style, Rect& rect);

// Left and top 2 pixels out, right 1 out, bottom moved by the frame
// allowance less 2.
void InflateForFrame(Rect& rect, int16_t frameAllowance);

// Centres a block of the given width horizontally and a block of lineCount
// lines of textHeight vertically, never above the given top; a block that
// would reach below the bottom moves up to end 1 pixel above it, again not
// above the top. The rectangle becomes the block.
void CentreTextBlock(Rect& rect, int16_t width, int16_t textHeight, int16_t lineCount);
// The same, the text height that of the context's font.
void CentreTextRect(Rect& rect, int16_t width, platform::HDC dc, int16_t lineCount);

// The desktop window's rectangle; the main window's client rectangle (empty
// without a main window), and the same with its top below the toolbars
// docked along the top and its left right of those along the left (none
// without a toolbar host); the screen's dots per inch.
void GetDesktopRect(Rect& out);
void GetMainClientRect(Rect& out);
void GetMainClientRectInsideToolbars(Rect& out);
void GetScreenDpi(int16_t& horizontal, int16_t& vertical);

// An 80-character text holding one character (empty for 0), and a copy of
// a text cut at 80 characters.
void InitText80WithChar(CountedText<80>& text, uint8_t character);
void CopyText80(CountedText<80>& text, const CountedString& source);
// The menu bar's height plus 25 pixels.
int16_t GetMenuHeightPlus25();

// Whether the controls of an object take the focus and the second look:
// both true, unless the object draws in a window instance whose library has
// setting 18 equal to 1.
constexpr int LibrarySettingFlatLook = 18;
void IsFlatLookOff(const VisualObject& object, bool& first, bool& second);

// The line height of a font less its internal leading.
int16_t TextDescent(DrawingPort& port, const FontSpec& font);

// The check-mark strip of a look from a module's bitmaps (3000 in the 3-D
// look, 26567 in the classic one), its drawing colours replaced by the
// system colours: the entries 0, 7, 8, 15, 11 and 10 of the 16-colour table
// (black, light grey, grey, white, yellow, green) become the window text,
// shadow, face, highlight, window and window-frame colours. Null when the
// module has no such bitmap.
constexpr int CheckMarkStrip3D = 3000;
constexpr int CheckMarkStripClassic = 26567;
platform::HBITMAP LoadCheckMarkStrip(void* module, bool threeDLook);

// The cell of the check-mark strip for a mark. Column: in the 3-D look a
// dimmed mark takes 4 when checked else 2; otherwise 1 when checked, plus 2
// (3-D) or 3 (classic) when pressed. Row: 0 for check boxes, 1 for radio
// buttons, plus 3 for the lower rows.
struct CheckMarkCell {
    int16_t column;
    int16_t row;
};
CheckMarkCell CheckMarkCellFor(bool threeDLook, bool checkBox, bool lowerRows, bool dimmed, bool checked,
                               bool pressed);
// Copies the cell of the strip to the point (one pixel less wide than the
// cell); nothing when there is no strip.
void DrawCheckMarkImage(DrawingPort& port, bool checkBox, bool lowerRows, bool dimmed, bool checked,
                        bool pressed, Point point);

// Draws a label. An accelerator position within the text whose character
// is not "&" gets an "&" before it, which the system underlines. Dimmed in
// the 3-D look: the grey-text colour, and on a button-face background the
// text first one pixel right and down in the highlight colour. Mode 1 at the
// rectangle's top left, any other centred both ways. The text colour is
// the context's unless dimmed.
void DrawLabelText(platform::HDC dc, Rect rect, const uint8_t* text, int16_t length, int16_t accelerator,
                   int16_t mode, bool dimmed, ColourValue background);

// Fills and frames a push-button face; the rectangle becomes the area left
// for the label.
void DrawPushButtonFace(DrawingPort& port, Rect& rect, int16_t style, bool pressed, ColourValue fore,
                        ColourValue back, int16_t pattern);

// The face of a pop-up menu (menuForm) or pop-up list: filled, framed
// (3-D: raised or sunken; classic: black with a shadow along the right and
// bottom and a downward arrow of the arrow size, made even, at its right),
// and the label without its accelerator 8 (menu) or 12 pixels from the left,
// shortened to fit. Marked draws a small frame as high as the font's ascent
// 3 pixels from the left edge.
void DrawPopupFace(DrawingPort& port, Rect rect, const FontSpec& font, uint8_t style, ColourValue fore,
                   ColourValue back, ColourValue text, const CountedString& label, bool menuForm, bool dimmed,
                   bool marked, bool raised, uint8_t arrowSize);

// Draws icon iconNumber of the module at the point, clipped to its 32 x 32
// square; dimmed lays the pattern of bitmap 34 of the module over it.
void DrawResourceIcon(DrawingPort& port, Point point, int32_t iconNumber, void* module, bool dimmed);

// List cell text: segments separated by a tab (byte 9), a position byte and
// optionally a byte 1. The first segment starts at x, each later one at
// x + position x unit (2 pixels with narrow tabs, else the width of "0");
// a byte 1 right-aligns the segment to end there; position 255, or fewer
// than 3 bytes left, ends the line. With icons allowed a segment of byte 4
// and three digits shows that icon of the resource library, in the 12 x 12
// area at (x + 1, y).
constexpr uint8_t CellTab = 9;
constexpr uint8_t CellRightAlign = 1;
constexpr uint8_t CellIconMark = 4;
constexpr uint8_t CellEndPosition = 255;
void DrawCellText(DrawingPort& port, bool iconsAllowed, bool narrowTabs, int16_t x, int16_t y,
                  const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style,
                  ColourValue colour);

// One segment of a cell text as DrawCellText places it: where it starts in
// the text, its length, the tab position (-1 for the first), whether it
// ends at its position, and the icon it stands for (-1 for text).
struct CellSegment {
    int16_t start;
    int16_t length;
    int16_t position;
    bool rightAligned;
    int32_t icon;
};
// Calls visit for each segment in order.
template <typename Visit>
void ForEachCellSegment(const uint8_t* text, int16_t length, bool iconsAllowed, Visit visit);

// --- implementation of the template ---

namespace cell_text_detail {
int32_t IconOfSegment(const uint8_t* text, int16_t length);
}

template <typename Visit>
void ForEachCellSegment(const uint8_t* text, int16_t length, bool iconsAllowed, Visit visit) {
    int16_t at = 0;
    int16_t position = -1;
    bool rightAligned = false;
    while (at <= length) {
        int16_t end = at;
        while (end < length && text[end] != CellTab)
            ++end;
        CellSegment segment{at, static_cast<int16_t>(end - at), position, rightAligned, -1};
        if (iconsAllowed)
            segment.icon = cell_text_detail::IconOfSegment(text + at, segment.length);
        visit(segment);
        // A tab needs its position byte and at least one more byte.
        if (end >= length || length - end < 3 || text[end + 1] == CellEndPosition)
            return;
        position = text[end + 1];
        at = static_cast<int16_t>(end + 2);
        rightAligned = text[at] == CellRightAlign;
        if (rightAligned)
            ++at;
    }
}
