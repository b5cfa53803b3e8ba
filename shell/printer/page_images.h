// Pages of an output job drawn as images on the screen.
//
// A preview shows a printed page shrunk to the window: the page is drawn at
// its own size into a black-and-white bitmap, which is then stretched onto
// the window. Copying part of a screen report draws the pages under the
// selected area into a bitmap while their texts are captured, and puts the
// picture and the text on the clipboard together. Both draw through a
// callback, so that the printer knows nothing of the job's page store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class DrawingPort;

namespace PrinterOutput {

// Draws the page into a port whose origin is the page's top left.
using DrawPageInto = std::function<void(DrawingPort& port)>;

// Draws the page (pageWidth by pageHeight pixels) into a monochrome bitmap
// cleared to white and stretches it onto (0, 0, targetWidth, targetHeight)
// of the target context, black on white.
void DrawPageScaled(platform::HDC target, int32_t pageWidth, int32_t pageHeight, int32_t targetWidth,
                    int32_t targetHeight, const DrawPageInto& draw);

// Draws line `line` with its top at `linePosition` (relative to the area's
// top) into a port whose origin is the area's top left, appending the texts
// it captures; false when there is no such line.
using DrawLineInto =
    std::function<bool(int32_t line, int32_t linePosition, DrawingPort& port, std::string& text)>;

// Draws the lines from firstLine under the area into a bitmap of the area's
// size, while each line's top lies above the area's bottom, and puts the
// bitmap (CF_BITMAP) and the texts (CF_TEXT, a CR LF after each line's
// text) on the clipboard for the window. linePosition is the first line's
// top relative to the area's top; each further line lies lineHeight lower.
// False when the bitmap could not be made or the clipboard refused.
bool CopyLinesToClipboard(platform::HWND owner, Rect area, int32_t firstLine, int32_t linePosition,
                          int32_t lineHeight, const DrawLineInto& draw);

} // namespace PrinterOutput
