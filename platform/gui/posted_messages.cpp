/*
 * Handles the less usual work on the message ring: taking from the middle, dropping a window's
 * messages, and growing. Positions count from the oldest message and wrap through the mask.
 */
#include "platform/gui/posted_messages.h"

namespace platform::gui {

namespace {

constexpr size_t FirstCapacity = 64;

} // namespace

void PostedMessages::TakeFromMiddle(size_t n, MSG& out) {
    out = At(n);
    // With five waiting, n = 1 moves one older record and n = 3 one newer.
    if (n < m_count - n - 1) {
        // Nearer the oldest: the older ones move up by one.
        for (size_t k = n; k > 0; --k)
            m_ring[(m_first + k) & m_mask] = m_ring[(m_first + k - 1) & m_mask];
        m_first = (m_first + 1) & m_mask;
    } else {
        for (size_t k = n; k + 1 < m_count; ++k)
            m_ring[(m_first + k) & m_mask] = m_ring[(m_first + k + 1) & m_mask];
    }
    --m_count;
}

// Compacts in place: kept never passes k, so writes never hit unread records.
void PostedMessages::RemoveWindow(HWND window) {
    size_t kept = 0;
    for (size_t k = 0; k < m_count; ++k) {
        const MSG& message = At(k);
        if (message.hwnd == window)
            continue;
        if (kept != k)
            m_ring[(m_first + kept) & m_mask] = message;
        ++kept;
    }
    m_count = kept;
}

void PostedMessages::Grow() {
    size_t capacity = m_capacity == 0 ? FirstCapacity : m_capacity * 2;
    auto ring = std::make_unique<MSG[]>(capacity);
    // Unwraps the ring while At still uses the old mask.
    for (size_t k = 0; k < m_count; ++k)
        ring[k] = At(k);
    m_ring = std::move(ring);
    m_capacity = capacity;
    m_mask = capacity - 1;
    m_first = 0;
}

} // namespace platform::gui
