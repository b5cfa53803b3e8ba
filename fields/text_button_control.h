// The own-drawn text control with a button face: the working message's
// push button, the About window's covering control (style 4).
//
// It paints a raised button face (sunken while pressed) with its title
// centred on it in its port's font.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "shell/native_windows/visual_object.h"

class ContainerObject;

constexpr int16_t ObjectKindButton = 1026;
// Style codes.
constexpr int16_t TextButtonPush = 0;
constexpr int16_t TextButtonOldLook = 1;  // the push button of the old look
constexpr int16_t TextButtonCovering = 4; // draws nothing but its face
// The style codes of template buttons: default push button, check box,
// radio button, another kind without an icon, group box, one with an icon,
// and the button of style 0x80.
constexpr int16_t TextButtonDefault = 1;
constexpr int16_t TextButtonCheckBox = 2;
constexpr int16_t TextButtonRadio = 3;
constexpr int16_t TextButtonOther = 4;
constexpr int16_t TextButtonGroupBox = 5;
constexpr int16_t TextButtonIcon = 6;
constexpr int16_t TextButtonStyle80 = 8;

class TextButtonControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    TextButtonControl(int16_t style, int16_t identifier, ContainerObject* container, Rect rect);

    void SetText(const CountedString& text, bool redraw) override;
    void GetText(CountedString& out) const override;
    // The control's face and text, drawn where the piece puts it.
    void PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) override;

    void SetPressed(bool pressed) override { m_pressed = pressed; }
    // Raises the button's click at once: a field event 22 of the detail,
    // with the key.
    void RaiseClick(int16_t detail, uint32_t key) override;
    bool IsPressed() const { return m_pressed; }
    int16_t Style() const { return m_style; }
    // The title left-aligned instead of centred, and the first button of a
    // group.
    void SetLeftAligned(bool on) { m_leftAligned = on; }
    bool IsLeftAligned() const { return m_leftAligned; }
    void SetGroupStart(bool on) { m_groupStart = on; }
    bool IsGroupStart() const { return m_groupStart; }
    // Whether a point (client coordinates of its window) lies on it.
    bool Contains(Point point) const;

private:
    int16_t m_style;
    String255 m_title;
    bool m_pressed = false;
    bool m_leftAligned = false;
    bool m_groupStart = false;
};
