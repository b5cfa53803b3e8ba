// The fonts of a class designed on a desktop of one height, shown on the
// present desktop: a font's size follows the ratio of the desktop's height
// to the design height (the ratio 1 when the design height is 0), truncated
// toward zero, and a changed size builds the font again from the same entry
// of the library's window font table. A window class scales its fonts so
// when the library scales its classes to the desktop and also its fonts.
#pragma once

#include <cstdint>

struct FontSpec;
struct StyleValue;
class Library;

// The library settings: scale classes to the desktop, the design desktop's
// width and height in pixels, and scale the fonts too.
constexpr int16_t LibrarySettingDesignDesktopWidth = 20;
constexpr int16_t LibrarySettingDesignDesktopHeight = 21;
constexpr int16_t LibrarySettingScaleFonts = 22;

// The size scaled by desktop height / design height (unchanged for a design
// height of 0), within 1 and 255.
int32_t ScaleFontSizeToDesktop(int32_t size, int32_t desktopHeight, int32_t designHeight);
// The font word's font (a window font) scaled from the design height to
// the desktop height.
void MakeScaledFontSpec(FontSpec& out, Library* library, const StyleValue& font, int32_t desktopHeight,
                        int32_t designHeight);
// The same for the screen's present height.
void MakeScaledFontSpec(FontSpec& out, Library* library, const StyleValue& font, int32_t designHeight);
