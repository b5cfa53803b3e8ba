// The wrapper of one window of the program inside its main window.
//
// A native window begins with its drawing port, whose window is the wrapped
// window; the ports of the objects shown in it copy its device state. So
// far only what drawing needs is here: the minimised flag, the window kind
// and the content object.
#pragma once

#include <cstdint>

#include "shell/drawing/drawing_port.h"

class VisualObject;

// Window kind of an application's document windows.
constexpr int32_t DocumentWindowKind = 700;

class NativeWindow : public DrawingPort {
public:
    NativeWindow() = default;

    VisualObject* m_content = nullptr; // owned by the window
    int32_t m_windowKind = 0;
    uint8_t m_minimised = 0;
};
