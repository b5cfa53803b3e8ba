#include "shell/drawing/drawing_values.h"

#include <cstring>

#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_settings.h"

namespace {
// Copies at most count characters of a zero-terminated text; the
// destination is already cleared.
void CopyFace(char* destination, const char* source, size_t count) {
    size_t n = strnlen(source, count);
    std::memcpy(destination, source, n);
}
} // namespace

int PatternBitmapNumber(int16_t pattern) {
    if (pattern >= PatternFirstBitmap && pattern <= PatternLastBitmap)
        return PatternBitmapBase + (pattern - PatternFirstBitmap);
    if (pattern == PatternGreyBitmap)
        return PatternBitmapGrey;
    if (pattern == PatternBitmap38)
        return PatternBitmapLast;
    return 0;
}

void FontSpec::Set(FontSpec& spec, const char* face, uint8_t size, uint8_t pitchAndFamily, uint8_t charSet,
                   uint8_t extraSpacing) {
    std::memset(spec.face, 0, sizeof spec.face);
    if (face)
        CopyFace(spec.face, face, FaceCapacity);
    spec.size = size;
    spec.pitchAndFamily = pitchAndFamily;
    spec.charSet = charSet;
    spec.extraSpacing = extraSpacing;
}

void FontSpec::Copy(FontSpec& destination, const FontSpec& source) {
    if (&destination == &source)
        return;
    std::memset(destination.face, 0, sizeof destination.face);
    CopyFace(destination.face, source.face, FaceCapacity);
    destination.size = source.size;
    destination.pitchAndFamily = source.pitchAndFamily;
    destination.charSet = source.charSet;
    destination.extraSpacing = source.extraSpacing;
}

bool FontSpec::Differs(const FontSpec& a, const FontSpec& b) {
    return a.size != b.size || a.pitchAndFamily != b.pitchAndFamily || a.charSet != b.charSet ||
           std::strncmp(a.face, b.face, sizeof a.face) != 0;
}

bool FontSpec::StepSize(FontSpec& spec, bool larger) {
    int size = spec.size;
    if (larger) {
        if (size > 71)
            return false;
        size = size < 60 ? size + 1 : 72;
    } else {
        if (size < 2)
            return false;
        size = size == 72 ? 60 : size - 1;
    }
    spec.size = static_cast<uint8_t>(size);
    return true;
}

void FontSpec::SetExtraSpacing(FontSpec& spec, int16_t points) {
    spec.extraSpacing = static_cast<uint8_t>(points);
}

int16_t FontSpec::ExtraSpacing(const FontSpec& spec) {
    return spec.extraSpacing;
}

bool ResolveSystemColour(ColourValue& colour) {
    if ((colour >> 24) == 0)
        return false;
    uint32_t n = colour & 0xFFFFFF;
    if (n > 24)
        return false;
    colour = platform::GetSysColor(static_cast<int>(n));
    return true;
}

ColourValue ResolveDefaultColour(ColourValue colour) {
    return colour == DefaultColour ? Black : colour;
}

ColourValue HalveColour(ColourValue colour) {
    ResolveSystemColour(colour);
    uint32_t r = (colour & 0xFF) >> 1, g = ((colour >> 8) & 0xFF) >> 1, b = ((colour >> 16) & 0xFF) >> 1;
    return r | (g << 8) | (b << 16);
}

void MatchPaletteColour(platform::HDC dc, ColourValue& colour) {
    if (colour == White || colour == Black)
        return;
    if (ResolveSystemColour(colour))
        return;
    const DrawingSettings& settings = GraphicsSettings();
    if (dc && dc == settings.printerDc)
        return;
    if (!settings.programPalette || (colour >> 24) != 0)
        return;
    platform::UINT index = platform::GetNearestPaletteIndex(settings.programPalette, colour);
    if (index != platform::CLR_INVALID)
        colour = PaletteColourBase + index;
}

int16_t CharacterHeight(int dotsPerInch, int points) {
    return static_cast<int16_t>((dotsPerInch * points + 36) / 72);
}

int GetVerticalDpi(platform::HDC dc) {
    return platform::GetDeviceCaps(dc, platform::LOGPIXELSY);
}
