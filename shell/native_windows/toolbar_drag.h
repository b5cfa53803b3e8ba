// Dragging toolbars, the hover timer behind button tips, the caption
// adjustments of floating toolbar frames and the masks of button images.
//
// While a toolbar is dragged its outline is drawn straight on the screen in
// grey with an inverting raster mode, so drawing the same outline again
// takes it away; at the release the toolbar host decides with us whether
// the toolbar moves within its dock, docks elsewhere or floats.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class DrawingPort;
class OffscreenBitmap;
class VisualObject;

// The outline's grey, and the hover timer's interval.
constexpr uint32_t RubberBandColour = 0x808080;
constexpr uint32_t HoverTimerInterval = 100;

// Draws or erases an outline given in main-window client coordinates.
void DrawRubberBand(Rect rect, int16_t thickness);
// Follows the mouse until the button is released, then docks, moves or
// floats the toolbar.
void TrackRubberBand(VisualObject* toolbar);
void FloatToolbarAt(VisualObject* toolbar, Rect rect);
void MoveToolbarInDock(VisualObject* toolbar, Rect rect);

void StartHoverTimer();
void StopHoverTimer();
bool IsHoverTimerRunning();
// A timer tick of a window: true when it was the hover object's window and
// the host checked the hover.
bool OnHoverTimer(platform::HWND window);

void AddToolCaption(Rect& rect);
void RemoveCaptionDifference(Rect& rect);

// Makes the monochrome mask of a button image in the offscreen bitmap:
// white where the image shows. drawImage draws the image at the port (on
// displays of fewer than 256 colours it is drawn into the mask; then the
// mask is inverted unless the image is transparent).
void BuildImageMask(DrawingPort& port, Rect rect, OffscreenBitmap* bitmap,
                    const std::function<void(DrawingPort&, Rect)>& drawImage, bool transparent);
// The display's colour count as BuildImageMask measured it (once).
int32_t DisplayColourCount();
