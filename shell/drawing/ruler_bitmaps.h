// The ruler bitmaps of the icon store: the scales that the rulers of window
// objects show, in the measuring units of the program.
//
// A ruler copies its strip out of one long scale of its orientation, shifted
// by its owner's scroll and by the ruler's origin offset; the box where two
// rulers meet shows the corner bitmap, which names the units. The scales are
// drawn for the present units on first use and again after the units change;
// the origin offsets (one for each orientation) are kept with them, so that
// every ruler made afterwards starts from the same origin.
//
// A scale is white with the ticks and their numbers in black and a dark
// grey line along its inner edge (the bottom of the horizontal scale, the
// right of the vertical one). Its zero lies RulerScaleLead pixels from its
// start, so that an origin dragged into the strip still shows the scale
// before it. Inches are divided into eighths (ticks of 2, 3, 5 and 8 pixels
// for eighths, quarters, halves and whole inches), centimetres into
// millimetres (2 pixels, 4 at each half, 8 at each centimetre); each whole
// unit is numbered in digits of 3 by 5 pixels, so that the pictures do not
// depend on the installed fonts.
#pragma once

#include <cstdint>
#include <memory>

class OffscreenBitmap;

// The measuring units of the rulers.
enum class MeasureUnits : uint8_t { Inches, Centimetres };

// The length of a scale, and where its zero lies.
constexpr int16_t RulerScaleLength = 8192;
constexpr int16_t RulerScaleLead = 1024;
// The thickness of the scales: the horizontal one is 18 pixels tall, the
// vertical one 19 wide; the corner bitmap is 18 by 18.
constexpr int16_t RulerScaleHeight = 18;
constexpr int16_t RulerScaleWidth = 19;
constexpr int16_t RulerCornerSize = 18;
// The icon-store handles of the ruler bitmaps.
constexpr int32_t RulerBitmapHorizontal = 1;
constexpr int32_t RulerBitmapVertical = 2;
// The colour of the scales' inner edge.
constexpr uint32_t RulerEdgeColour = 0x404040;

class RulerBitmaps {
public:
    // Inches, both origins at 0, nothing drawn yet.
    RulerBitmaps();
    ~RulerBitmaps();
    RulerBitmaps(const RulerBitmaps&) = delete;
    RulerBitmaps& operator=(const RulerBitmaps&) = delete;

    // The scale of an orientation (drawn now when it is not yet); null when
    // memory for it runs out.
    OffscreenBitmap* Scale(bool vertical);
    // The corner bitmap: the units' name in black on white, for drawing
    // over the corner's face with the white left out.
    OffscreenBitmap* Corner();

    MeasureUnits Units() const { return m_units; }
    // Switches between inches and centimetres; the bitmaps are drawn again
    // on their next use.
    void ToggleUnits();
    // The screen pixels of one unit (a whole inch or centimetre).
    double PixelsPerUnit() const;

    // The offset of a ruler's origin from the start of its strip, in pixels.
    int16_t OriginOffset(bool vertical) const { return m_originOffset[vertical ? 1 : 0]; }
    void SetOriginOffset(bool vertical, int16_t offset) { m_originOffset[vertical ? 1 : 0] = offset; }

private:
    void DrawScale(OffscreenBitmap& bitmap, bool vertical) const;
    void DrawCorner(OffscreenBitmap& bitmap) const;

    MeasureUnits m_units = MeasureUnits::Inches;
    int16_t m_originOffset[2] = {0, 0};
    std::unique_ptr<OffscreenBitmap> m_scales[2];
    std::unique_ptr<OffscreenBitmap> m_corner;
};
