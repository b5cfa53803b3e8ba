// The posted messages of the queue, oldest first.
//
// A ring of message records that grows by doubling and never shrinks, so
// that posting and taking a message touch one record and allocate nothing
// once the ring has grown to the most messages that wait at one time.
// Taking the oldest message is the usual case; a filtered take may remove a
// message from the middle, which moves the records between it and the
// nearer end by one.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/gui/gui_types.h"

namespace platform::gui {

class PostedMessages {
public:
    bool Empty() const { return m_count == 0; }
    size_t Size() const { return m_count; }
    // Message n, counted from the oldest.
    const MSG& At(size_t n) const { return m_ring[(m_first + n) & m_mask]; }

    void PushBack(const MSG& message) {
        if (m_count == m_capacity)
            Grow();
        m_ring[(m_first + m_count) & m_mask] = message;
        ++m_count;
    }
    // Removes message n into out; the order of the others stays.
    void TakeAt(size_t n, MSG& out) {
        if (n == 0) {
            out = m_ring[m_first];
            m_first = (m_first + 1) & m_mask;
            --m_count;
            return;
        }
        TakeFromMiddle(n, out);
    }
    // Removes every message of the window, keeping the order of the rest.
    void RemoveWindow(HWND window);

private:
    void Grow();
    void TakeFromMiddle(size_t n, MSG& out);

    std::unique_ptr<MSG[]> m_ring;
    size_t m_capacity = 0;
    // Capacity less one: the capacity is always a power of two.
    size_t m_mask = 0;
    size_t m_first = 0;
    size_t m_count = 0;
};

} // namespace platform::gui
