// Small helpers over the drawing layer's regions, for the window manager's
// own bookkeeping of visible and invalid areas. Internal.
#pragma once

#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"

namespace platform::gui {

// An owned region handle, deleted when it goes.
class OwnedRegion {
public:
    // Starts as a real, empty region rather than a null handle, so it can serve at once as the
    // destination of a combination.
    OwnedRegion() : m_region(CreateRectRgn(0, 0, 0, 0)) {}
    explicit OwnedRegion(const RECT& rect) : m_region(CreateRectRgnIndirect(&rect)) {}
    // Takes over the handle: the caller must not delete it afterwards.
    explicit OwnedRegion(HRGN adopt) : m_region(adopt) {}
    ~OwnedRegion() {
        if (m_region)
            DeleteObject(reinterpret_cast<HGDIOBJ>(m_region));
    }
    OwnedRegion(const OwnedRegion&) = delete;
    OwnedRegion& operator=(const OwnedRegion&) = delete;
    // The source gives up its handle, so the region is deleted once.
    OwnedRegion(OwnedRegion&& other) noexcept : m_region(other.m_region) { other.m_region = nullptr; }

    HRGN Get() const { return m_region; }
    // Passes ownership to the caller; the destructor then finds null and deletes nothing.
    HRGN Release() {
        HRGN region = m_region;
        m_region = nullptr;
        return region;
    }
    // A region in error counts as empty too.
    bool IsEmpty() const {
        return RegionKind(m_region) == NULLREGION || RegionKind(m_region) == ERROR_REGION;
    }
    void Subtract(const RECT& rect) { CombineRgnRect(m_region, rect, RGN_DIFF); }
    void Subtract(HRGN other) { CombineRgn(m_region, m_region, other, RGN_DIFF); }
    void Intersect(const RECT& rect) { CombineRgnRect(m_region, rect, RGN_AND); }
    void Intersect(HRGN other) { CombineRgn(m_region, m_region, other, RGN_AND); }
    void Add(const RECT& rect) { CombineRgnRect(m_region, rect, RGN_OR); }
    void Add(HRGN other) { CombineRgn(m_region, m_region, other, RGN_OR); }
    void Offset(int dx, int dy) { OffsetRgn(m_region, dx, dy); }
    // Duplicates the region itself, since two owners of one handle would delete it twice.
    OwnedRegion Copy() const {
        OwnedRegion copy;
        CombineRgn(copy.Get(), m_region, nullptr, RGN_COPY);
        return copy;
    }
    RECT Box() const {
        // Zeroed first, so the result is defined even if the call writes nothing.
        RECT box{0, 0, 0, 0};
        GetRgnBox(m_region, &box);
        return box;
    }

private:
    HRGN m_region;
};

} // namespace platform::gui
