// The scroll-bar control: one native scroll bar with a range, a position
// and a page step, as a field of its own. The bar is made at Realise over
// the control's rectangle, vertical when the control is taller than wide;
// the bar's line, page and thumb commands move the position, limited to
// the range, and each change is reported at once as a field event.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/native_windows/visual_object.h"

class ScrollBar;

constexpr int32_t ObjectKindScrollBarControl = 1028;

class ScrollBarControl : public VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    ScrollBarControl(int16_t identifier, VisualObject* parent, Rect rect);
    ~ScrollBarControl() override;

    void Realise() override;
    void AdjustInnerRect(Rect& rect) override;
    void ApplyVisibility(bool shown) override;
    void UpdateScrollFlags() override;
    void HandleScrollEvent(int16_t command) override;

    // Gives the position to the bar, which may limit it, and keeps the
    // bar's answer.
    void SetPosition(int32_t position);
    int32_t Position() const { return m_position; }
    void SetRange(int32_t minimum, int32_t maximum);
    void SetPage(int32_t page) { m_page = page; }
    // 17 one less, 18 one more, 21 a page less, 22 a page more, 33 the
    // bar's thumb; a changed position raises a click field event.
    void HandleScrollCommand(int16_t command);
    bool IsVertical() const { return m_vertical != 0; }
    ScrollBar* Bar() const { return m_bar.get(); }

private:
    uint8_t m_vertical = 0;
    std::unique_ptr<ScrollBar> m_bar;
    int32_t m_minimum = 0;
    int32_t m_maximum = 99;
    int32_t m_position = 0;
    int32_t m_page = 10;
};
