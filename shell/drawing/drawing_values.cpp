/*
 * Turns stored colours, fill patterns and point sizes into the values GDI takes, reading the
 * system colours and the program palette afresh at each call so that later changes to either show.
 */
#include "shell/drawing/drawing_values.h"

#include <cstring>

#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_settings.h"

int PatternBitmapNumber(int16_t pattern) {
    if (pattern >= PatternFirstBitmap && pattern <= PatternLastBitmap)
        return PatternBitmapBase + (pattern - PatternFirstBitmap);
    if (pattern == PatternGreyBitmap)
        return PatternBitmapGrey;
    if (pattern == PatternBitmap38)
        return PatternBitmapLast;
    return 0;
}

bool ResolveSystemColour(ColourValue& colour) {
    if ((colour >> 24) == 0)
        return false;
    uint32_t n = colour & 0xFFFFFF;
    // DefaultColour also has its high byte set, but its low part is far above 24, so it is left
    // untouched and reported as no system colour.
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
    // A value with its high byte set is no plain RGB, so it is not looked up in the palette.
    if (!settings.programPalette || (colour >> 24) != 0)
        return;
    platform::UINT index = platform::GetNearestPaletteIndex(settings.programPalette, colour);
    if (index != platform::CLR_INVALID)
        colour = PaletteColourBase + index;
}

int16_t CharacterHeight(int dotsPerInch, int points) {
    // Adding 36, half of 72, rounds to the nearest pixel: 11 points at 96 dpi give 1092 / 72 = 15.
    return static_cast<int16_t>((dotsPerInch * points + 36) / 72);
}

int GetVerticalDpi(platform::HDC dc) {
    return platform::GetDeviceCaps(dc, platform::LOGPIXELSY);
}
