/*
 * Ties a stored range, position and page step to a native scroll bar that exists only from Realise
 * on. Scroll events pass from HandleScrollEvent to HandleScrollCommand, which works out the wanted
 * position, and SetPosition then keeps what the bar accepts. Before there is a bar the setters
 * work on the stored numbers alone, and Realise hands those numbers to the new bar.
 */
#include "fields/scroll_bar_control.h"

#include <algorithm>

#include "shell/native_windows/event_object.h"
#include "shell/native_windows/scroll_bars.h"
#include "windows/container_object.h"

ScrollBarControl::ScrollBarControl(int16_t identifier, VisualObject* parent, Rect rect)
    : VisualObject(ObjectKindScrollBarControl, identifier, parent, rect) {
    if (auto* container =
            parent != nullptr && parent->m_container ? dynamic_cast<ContainerObject*>(parent) : nullptr)
        container->LinkChild(this, nullptr);
}

ScrollBarControl::~ScrollBarControl() {
    if (m_bar != nullptr)
        m_bar->Destroy();
}

void ScrollBarControl::Realise() {
    VisualObject::Realise();
    if (m_bar != nullptr)
        m_bar->Destroy();
    // A square control gets a horizontal bar, because the height must exceed the width.
    m_vertical = m_rect.Height() > m_rect.Width();
    m_bar = std::make_unique<ScrollBar>();
    m_bar->Create(this, m_rect.PackedFirst(), m_rect.PackedSecond(), m_vertical != 0, m_minimum, m_maximum,
                  m_position);
}

void ScrollBarControl::AdjustInnerRect(Rect& rect) {
    rect = Rect{0, 0, 0, 0};
}

void ScrollBarControl::ApplyVisibility(bool shown) {
    VisualObject::ApplyVisibility(shown);
    if (m_bar != nullptr)
        m_bar->SetVisible(shown);
}

void ScrollBarControl::UpdateScrollFlags() {
    m_noFocus = 1;
    m_noKeys = 1;
    bool scrollable = m_horizontalScrollable || m_verticalScrollable;
    // A disabled control that can scroll in either direction still takes clicks, as long as it is
    // enterable.
    m_noClick = !m_enterable || (m_disabled && !scrollable) ? 1 : 0;
}

void ScrollBarControl::HandleScrollEvent(int16_t command) {
    HandleScrollCommand(command);
}

void ScrollBarControl::SetPosition(int32_t position) {
    if (m_bar != nullptr && m_bar->Bar() != nullptr) {
        m_bar->SetPosition(position);
        m_position = m_bar->GetPosition();
    } else {
        // Lifting the upper bound to the minimum keeps std::clamp defined for a reversed range: 5
        // to 2 gives 5.
        m_position = std::clamp(position, m_minimum, std::max(m_minimum, m_maximum));
    }
}

void ScrollBarControl::SetRange(int32_t minimum, int32_t maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_bar != nullptr)
        m_bar->SetRange(minimum, maximum);
    // The old position may lie outside the new range, so it is set again to be limited.
    SetPosition(m_position);
}

void ScrollBarControl::HandleScrollCommand(int16_t command) {
    int32_t position = m_position;
    switch (command) {
    case ScrollEventLineUp:
        --position;
        break;
    case ScrollEventLineDown:
        ++position;
        break;
    case ScrollEventPageUp:
        position -= m_page;
        break;
    case ScrollEventPageDown:
        position += m_page;
        break;
    case ScrollEventThumb:
        position = m_bar != nullptr ? m_bar->GetPosition() : position;
        break;
    default:
        return;
    }
    // At position 95 with a page of 10 and the range 0 to 99, a page down asks for 105 and gets
    // 99.
    position = std::clamp(position, m_minimum, std::max(m_minimum, m_maximum));
    if (position == m_position)
        return;
    // The bar may limit the position further (by its page at the end).
    int32_t old = m_position;
    SetPosition(position);
    if (m_position == old)
        return;
    NewFieldEvent22(this, FieldEventClick)->Run();
}
