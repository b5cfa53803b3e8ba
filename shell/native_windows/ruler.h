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
