// What text drawing reports while the debugger's text capture is on
// (BeginTextCapture): the text a port would have drawn, where, and in which
// font. The debugger reads the captures to find the word under the mouse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/store/drawing_specs.h"

class DrawingPort;

struct CapturedText {
    DrawingPort* port;
    int16_t x;
    int16_t y;
    std::string text;
    FontSpec font;
    uint8_t style;
};

void CaptureTextAtPoint(DrawingPort* port, int16_t x, int16_t y, const uint8_t* text, int16_t length,
                        FontSpec font, uint8_t style);

// The captures since the last ClearCapturedText.
const std::vector<CapturedText>& CapturedTexts();
void ClearCapturedText();
