// The own-drawn text control with a button face: the working message's
// push button, the About window's covering control (style 4).
//
// It paints a raised button face (sunken while pressed) with its title
// centred on it in its port's font.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "windows/visual_object.h"

class ContainerObject;

constexpr int16_t ObjectKindButton = 1026;
// Style codes.
constexpr int16_t TextButtonPush = 0;
constexpr int16_t TextButtonOldLook = 1;  // the push button of the old look
constexpr int16_t TextButtonCovering = 4; // draws nothing but its face

class TextButtonControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    TextButtonControl(int16_t style, int16_t identifier, ContainerObject* container, Rect rect);

    void SetText(const CountedString& text, bool redraw) override;
    void GetText(CountedString& out) const override;
    void RepaintArea(Rect area) override;

    void SetPressed(bool pressed) { m_pressed = pressed; }
    bool IsPressed() const { return m_pressed; }
    int16_t Style() const { return m_style; }
    // Whether a point (client coordinates of its window) lies on it.
    bool Contains(Point point) const;

private:
    int16_t m_style;
    String255 m_title;
    bool m_pressed = false;
};
