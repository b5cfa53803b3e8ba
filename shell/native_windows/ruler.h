// A ruler of a window object: the vertical one at the left or the
// horizontal one at the top, 18 pixels wide.
//
// It keeps its owner, the icon-store handle of its bitmap, its orientation,
// the marker it last drew (position, whether shown, rectangle) and the
// offset of its origin. Drawing a ruler and following the mouse along it
// come with the painting of window objects.
#pragma once

#include <cstdint>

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

class Ruler {
public:
    Ruler(VisualObject* owner, bool vertical) : m_owner(owner), m_vertical(vertical ? 1 : 0) {}
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    bool IsVertical() const { return m_vertical != 0; }

    VisualObject* m_owner;
    int32_t m_bitmap = 0; // icon-store handle; 0 none
    uint8_t m_vertical;   // 1 at the left, 0 at the top
    int16_t m_markerPosition = 0;
    uint8_t m_markerShown = 0;
    Rect m_markerRect{0, 0, 0, 0};
    int16_t m_originOffset = 0;
};
