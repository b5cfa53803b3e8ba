// Window geometry: the outer rectangle of a window and the rectangle of its
// content for each frame type, and layout units in pixels.
//
// A native window is a child of the main window, so its rectangles are in
// the main window's client coordinates. The conversions of the 3-D look,
// and of the old look for every frame the window manager draws, measure the
// frame through AdjustWindowRectEx; the old look's tool windows (types 4 and
// 6) have a frame the program draws itself: a border and a small caption.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

// The metrics the conversions use, measured at start-up.
struct FrameMeasures {
    int16_t dialogFrameWidth = 0, dialogFrameHeight = 0;
    int16_t captionHeight = 0;
    int16_t toolCaptionHeight = 0;
    int16_t sizingFrameWidth = 0, sizingFrameHeight = 0;
    int16_t thinBorder = 1;
};
FrameMeasures CurrentFrameMeasures();

Rect OuterRectForContent(uint16_t kindWord, Rect content);
Rect ContentRectForOuter(uint16_t kindWord, Rect outer);
// GetWindowRect; toolCaption: moved down by the difference of the tool
// caption and the caption; toParent: in the parent's client coordinates,
// else at origin 0, 0.
Rect WindowRectOf(platform::HWND window, bool toParent, bool toolCaption);
void FrameInsetsForKind(uint16_t kindWord, int16_t& horizontal, int16_t& vertical);

// Layout units: 7 horizontal units are the width of 4 dialog units and 13
// vertical ones the height of 8.
int16_t ScaleLayoutX(int32_t count);
int16_t ScaleLayoutY(int32_t count);
// count x pixels / units, in floating point, truncated towards zero.
int16_t ScaleLayoutUnits(int32_t count, int16_t pixels, double units);
// The template rectangle's left and right widened by the width correction.
void ScaleTemplateRect(Rect& rect);
// The width correction of the measured dialog units (1 or 0).
int16_t DialogWidthCorrection();
