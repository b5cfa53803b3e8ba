// A scroll view: one scrolled area of a window object.
//
// An object that scrolls shows its content through one or more views; a
// scroll bar split into two panes gives each pane its own view. A view
// belongs to a pane in each direction (1 or 2), holds the content offset it
// shows in each direction and its area in the object's coordinates. What
// the scroll bars ask of it is to scroll by a step command or to a place;
// the kinds of window object give those their behaviour (the base lives
// with the scroll bars that drive it).
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

class VisualObject;

// Step commands of ScrollByCommand.
constexpr int16_t ScrollLineUp = 17;
constexpr int16_t ScrollLineDown = 18;
constexpr int16_t ScrollLineLeft = 19;
constexpr int16_t ScrollLineRight = 20;
constexpr int16_t ScrollPageUp = 21;
constexpr int16_t ScrollPageDown = 22;
constexpr int16_t ScrollPageLeft = 23;
constexpr int16_t ScrollPageRight = 24;
// ScrollTo's flag of a scroll that follows the user's thumb.
constexpr int16_t ScrollFollowsThumb = 1;

class ScrollView {
public:
    explicit ScrollView(VisualObject* owner) : m_owner(owner) {}
    virtual ~ScrollView() = default;
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;

    // Scrolls so that the content offsets are the given ones.
    virtual void ScrollTo(int32_t horizontal, int32_t vertical, int16_t) {
        m_offset[0] = horizontal;
        m_offset[1] = vertical;
    }
    // One line or page step (commands 17 to 24).
    virtual void ScrollByCommand(int16_t) {}
    // The view's area changes (a pane is split off or joined again).
    virtual void SetViewRect(Rect rect) { m_rect = rect; }

    int32_t Offset(bool vertical) const { return m_offset[vertical ? 1 : 0]; }
    uint8_t Pane(bool vertical) const { return m_pane[vertical ? 1 : 0]; }
    void SetPane(bool vertical, uint8_t pane) { m_pane[vertical ? 1 : 0] = pane; }

    VisualObject* m_owner;
    uint8_t m_pane[2] = {1, 1};   // horizontal, vertical
    int32_t m_offset[2] = {0, 0}; // content offsets, horizontal and vertical
    Rect m_rect{0, 0, 0, 0};      // in the owner's coordinates
};
