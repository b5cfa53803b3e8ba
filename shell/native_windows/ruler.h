// A ruler of a window object: the vertical one at the left or the
// horizontal one at the top, 18 pixels wide.
//
// It keeps its owner, the icon-store handle of its bitmap, its orientation,
// the marker it last drew (position, whether shown, rectangle) and the
// offset of its origin. The scale it shows is the icon store's ruler bitmap
// of its orientation (shell/drawing/ruler_bitmaps.h), shifted by the owner's
// scrolled origin and the ruler's origin offset; without an icon store the
// strip shows no scale. Drawing a ruler and following the mouse along it
// come with the painting of window objects.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class VisualObject;

// How far a toolbar part moves the rulers along its edge: one at the top
// (the vertical ruler starts below it) and one at the left (the horizontal
// ruler starts right of it), for small and for large buttons. Each is the
// toolbar's thickness on that edge plus one; the window parts say which
// applies.
constexpr int16_t RulerShiftTopToolbar = 31;
constexpr int16_t RulerShiftTopToolbarLarge = 44;
constexpr int16_t RulerShiftLeftToolbar = 35;
constexpr int16_t RulerShiftLeftToolbarLarge = 61;

// The shift of a ruler by the owner's window parts: for the vertical ruler
// the toolbar at the top, for the horizontal one the toolbar at the left.
int16_t RulerPartShift(const VisualObject& owner, bool vertical);

// Draws the icon store's corner bitmap over the face of the box where two
// rulers meet (nothing without an icon store).
void PaintRulerCornerBitmap(platform::HDC dc, Rect corner);

class IconStore;

// Switches the icon store's measuring units and tells every window's
// objects that the rulers changed, so that each ruler shows the new scale.
void ToggleMeasureUnits(IconStore& store);
// Tells the objects of every window that the rulers' units or origins
// changed (notice 38).
void NotifyRulersChangedEverywhere();

class Ruler {
public:
    // Takes the bitmap handle and the origin offset of its orientation from
    // the icon store.
    Ruler(VisualObject* owner, bool vertical);
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    bool IsVertical() const { return m_vertical != 0; }
    // The ruler's strip for a piece of its owner (window coordinates): the
    // horizontal one along the top, 18 pixels tall, starting right of the
    // vertical one; the vertical one along the left, 19 pixels wide,
    // starting below the horizontal one; each moved by the window parts.
    Rect StripRect(Rect piece) const;
    // Draws the strip of a piece on a context clipped by the caller: the
    // scale from the icon store, white beyond its ends.
    void Paint(platform::HDC dc, Rect piece) const;
    // Takes the origin offset of its orientation from the icon store again
    // (the units or the origin changed).
    void RefreshOrigin();
    // Invalidates the strip (the box where both rulers meet) in each piece
    // of the owner.
    void Redraw();
    void InvalidateBox();
    // The marker line across the strip at a coordinate of the pointer (at
    // least 18 from the owner's edge).
    Rect MarkerRect(int16_t position) const;
    // Moves the marker to the pointer's coordinate: the old line is taken
    // off and the new one drawn (inverted pixels, so each restores the
    // screen); without show the marker is only taken off.
    void ShowPosition(Point point, bool show);
    // Shows the extent of a Rect (window coordinates) as two lines across
    // the strip, at its left and right edges on the horizontal ruler, its
    // top and bottom on the vertical one; the lines shown before are taken
    // off first (inverted pixels, as the marker). An empty Rect only takes
    // them off.
    void ShowRange(Rect range);

    VisualObject* m_owner;
    int32_t m_bitmap = 0; // icon-store handle; 0 none
    uint8_t m_vertical;   // 1 at the left, 0 at the top
    int16_t m_markerPosition = 0;
    uint8_t m_markerShown = 0;
    Rect m_markerRect{0, 0, 0, 0};
    int16_t m_originOffset = 0;
    // The two range lines shown last.
    uint8_t m_rangeShown = 0;
    Rect m_rangeLines[2] = {};
};
