// Device-context states: the context a drawing port draws on, how it was
// obtained, and its clip.
//
// A port holds at most one state while it paints. The plain state wraps a
// given context (a printer or memory context); a window state gets the
// window's context and gives it back when it goes; a paint state wraps the
// context of BeginPaint with a copy of the update region; a saved state
// copies another and saves the context, restoring it when it goes, so that
// a painting routine can change the context freely (DeviceStateGuard).
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class DrawingPort;

class DeviceState {
public:
    explicit DeviceState(platform::HDC dc);
    DeviceState(const DeviceState& other);
    DeviceState& operator=(const DeviceState&) = delete;
    virtual ~DeviceState();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    platform::HDC m_dc;
    uint8_t m_regionGiven = 0; // the region came from a paint request
    Region m_region;           // clip region; empty at creation
    Rect m_fullClip{};         // the clip the state started with
    Rect m_currentClip{};      // the clip in force
    intptr_t m_extra = 0;      // the window (window states) or saved level (saved states)
};

class WindowDeviceState : public DeviceState {
public:
    explicit WindowDeviceState(platform::HWND window);
    ~WindowDeviceState() override;
    platform::HWND Window() const { return reinterpret_cast<platform::HWND>(m_extra); }
};

class PaintDeviceState : public DeviceState {
public:
    PaintDeviceState(const Region& updateRegion, platform::HDC dc);
};

class SavedDeviceState : public DeviceState {
public:
    explicit SavedDeviceState(const DeviceState& state);
    ~SavedDeviceState() override;
};

// Lets a painting routine change the port's context and put it back.
class DeviceStateGuard {
public:
    void Save(DrawingPort& port);
    void Restore();

private:
    DrawingPort* m_port = nullptr;
    DeviceState* m_saved = nullptr;
    bool m_remembered = false;
};
