// A window message turned into an action for the window objects.
//
// An action with a target native window is delivered to the current field,
// the window's owner, the native window handler and the menus; one without a
// target is a system event offered to the layers of the application. Neither
// the window objects nor the layers exist yet, so running an action does
// nothing more than count it.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"

class NativeWindow;

class WindowMessageAction {
public:
    ZERVA_ALLOCATED_CLASS

    WindowMessageAction(int16_t code, NativeWindow* target);

    void Run();

    int16_t Code() const { return m_code; }
    NativeWindow* Target() const { return m_target; }

private:
    int16_t m_code;
    NativeWindow* m_target;
};

// How many system events (actions without a target) have been run, and the
// code of the last one; the application's layers read these until they
// receive system events themselves.
int32_t SystemEventsRun();
int16_t LastSystemEventCode();
