/*
 * Ties the lifetime of a device context, or of a saved level of it, to a state object that a
 * drawing port points to. DeviceStateGuard swaps the port's state for a saved copy and later
 * deletes the copy, which restores the context. Save and Restore must be paired by the caller,
 * since the guard has no destructor that does it.
 */
#include "shell/drawing/device_state.h"

#include "core/memory/allocation.h"
#include "platform/draw/device_context.h"
#include "platform/gui/painting.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/font_cache.h"

using namespace platform;

DeviceState::DeviceState(HDC dc) : m_dc(dc) {}

DeviceState::DeviceState(const DeviceState& other)
    : m_dc(other.m_dc), m_regionGiven(other.m_regionGiven), m_region(other.m_region),
      m_fullClip(other.m_fullClip), m_currentClip(other.m_currentClip), m_extra(other.m_extra) {}

DeviceState::~DeviceState() = default;

void* DeviceState::operator new(std::size_t size) noexcept {
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    return Allocate(static_cast<int32_t>(size));
}
void DeviceState::operator delete(void* block) noexcept {
    Release(block);
}

WindowDeviceState::WindowDeviceState(HWND window) : DeviceState(GetDC(window)) {
    m_extra = reinterpret_cast<intptr_t>(window);
}

WindowDeviceState::~WindowDeviceState() {
    // Forgotten before the release, since the system may hand out the same handle value again for
    // another window.
    TheFontCache().ForgetDeviceContext(m_dc);
    ReleaseDC(Window(), m_dc);
}

PaintDeviceState::PaintDeviceState(const Region& updateRegion, HDC dc) : DeviceState(dc) {
    m_regionGiven = 1;
    m_region.CopyFrom(updateRegion);
}

SavedDeviceState::SavedDeviceState(const DeviceState& state) : DeviceState(state) {
    // Replaces the copied extra value, so a saved copy of a window state holds the save level and
    // no longer the window.
    m_extra = SaveDC(m_dc);
}

SavedDeviceState::~SavedDeviceState() {
    if (m_extra != 0)
        RestoreDC(m_dc, static_cast<int>(m_extra));
}

void DeviceStateGuard::Save(DrawingPort& port) {
    m_port = &port;
    m_saved = port.m_deviceState;
    m_remembered = true;
    if (!m_saved)
        return;
    // When the saved state cannot be made the port is left without one.
    port.m_deviceState = new SavedDeviceState(*m_saved);
}

void DeviceStateGuard::Restore() {
    if (!m_remembered || !m_port)
        return;
    if (m_saved) {
        // Deleted first: its destructor takes the context back to the saved level before the
        // original state is in force again.
        delete m_port->m_deviceState;
        m_port->m_deviceState = m_saved;
    }
    m_remembered = false;
}
