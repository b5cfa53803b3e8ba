// The splitter bar: a thin separator that the user drags along one axis to
// move the panes on either side of it.
//
// The bar shows only its background and the resize cursor. A press on it
// raises a field click so that its owner learns of it; the owner then calls
// Track, which follows the pointer while the button is held with a tracking
// line drawn in raster mode 1 (drawing the same outline again restores the
// screen) in every piece of the parent, and answers how far the bar was
// moved, within the limits the owner set. A bar that moves vertically is a
// horizontal line moved up and down; else it moves left and right.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

constexpr int16_t ObjectKindSplitterBar = 1036;
// The resize cursors of the two directions.
constexpr int32_t SplitterCursorVertical = 17;
constexpr int32_t SplitterCursorHorizontal = 18;
// The raster mode of the tracking line (our framebuffer's inverting draw).
constexpr int16_t TrackLineRaster = 1;
// The pen pattern of the tracking line.
constexpr int16_t TrackLinePattern = 28;

class SplitterBar : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    SplitterBar(int16_t identifier, ContainerObject* container, Rect rect, bool movesVertically);

    bool IsHorizontal() const { return m_movesVertically; }
    bool MovesVertically() const { return m_movesVertically; }
    void SetText(const CountedString& text, bool) override { m_text.Copy(text); }
    void GetText(CountedString& out) const override { out.Copy(m_text); }

    // The tracking line's pen and colour.
    void SetPen(const PenSpec& pen, ColourValue colour);
    // Taken only when smallest is less than largest.
    void SetLimits(int16_t largest, int16_t smallest);
    int16_t Largest() const { return m_largest; }
    int16_t Smallest() const { return m_smallest; }
    // Follows the pointer while the button is held; answers the offset
    // along the axis (0 when released where it started).
    int16_t Track();
    // The offset of the point from the start point along the axis, within
    // the limits; the tracking rectangle moves with it.
    void MoveTo(Point point);
    void DrawTrackLine();
    void EraseTrackLine() { DrawTrackLine(); }
    Rect TrackingRect() const { return m_trackingRect; }
    int16_t Offset() const { return m_offset; }

    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;
    // The bar never takes the focus or keys.
    void UpdateScrollFlags() override;
    void UpdateCursor(Point point) override;
    void TrackMouse(int16_t phase, Point point, int32_t horizontal, int32_t vertical, uint32_t keys,
                    bool doubleClick, ActionResult& result) override;

private:
    // The pointer in the bar's window, and whether the button is still down.
    bool PollPointer(Point& point) const;

    String255 m_text;
    bool m_movesVertically;
    PenSpec m_pen{};
    ColourValue m_lineColour = 0;
    int16_t m_largest = 0;
    int16_t m_smallest = 0;
    Point m_startPoint{0, 0};
    Point m_currentPoint{0, 0};
    Rect m_trackingRect{0, 0, 0, 0};
    int16_t m_offset = 0;
};
