/*
 * Fits fonts to the height of the desktop by scaling the size with plain arithmetic and asking the
 * library for a new font only when the truncated size differs.
 */
#include "fields/font_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "library/manage/style_value.h"
#include "library/store/drawing_specs.h"
#include "platform/draw/system_metrics.h"

int32_t ScaleFontSizeToDesktop(int32_t size, int32_t desktopHeight, int32_t designHeight) {
    if (designHeight == 0)
        return size;
    // A size of 12 designed for 768 and shown on 1080 gives 16.875, truncated to 16.
    double ratio = std::abs(static_cast<double>(desktopHeight)) / designHeight;
    double scaled = std::trunc(size * ratio);
    return static_cast<int32_t>(std::clamp(scaled, 1.0, 255.0));
}

void MakeScaledFontSpec(FontSpec& out, Library* library, const StyleValue& font, int32_t desktopHeight,
                        int32_t designHeight) {
    font.GetFontSpec(out, library, false);
    int32_t size = ScaleFontSizeToDesktop(out.size, desktopHeight, designHeight);
    if (size == out.size)
        return;
    // The entry is taken from the font just made, so only the size changes.
    StyleValue entry;
    entry.SetFromFont(library, false, out);
    entry.MakeFontSpec(out, library, false, size, 0);
}

void MakeScaledFontSpec(FontSpec& out, Library* library, const StyleValue& font, int32_t designHeight) {
    MakeScaledFontSpec(out, library, font, platform::GetSystemMetrics(platform::SM_CYSCREEN), designHeight);
}
