/*
 * Keeps one program-wide list of captured texts, in the order of the calls, that grows until
 * ClearCapturedText empties it.
 */
#include "method/text_capture.h"

namespace {
std::vector<CapturedText>& Captures() {
    static std::vector<CapturedText> captures;
    return captures;
}
} // namespace

void CaptureTextAtPoint(DrawingPort* port, int16_t x, int16_t y, const uint8_t* text, int16_t length,
                        FontSpec font, uint8_t style) {
    CapturedText capture{port, x, y, std::string(), font, style};
    // A null text or a length below 1 is still recorded, with an empty string.
    if (text && length > 0)
        capture.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    Captures().push_back(capture);
}

const std::vector<CapturedText>& CapturedTexts() {
    return Captures();
}

void ClearCapturedText() {
    Captures().clear();
}
