// Puts the start-up's measures back as they were when the guard was made,
// however the test ends: a test that runs the program's start-up has the
// screen measured (on the headless display a palette device, with its
// frame and caption sizes), the dialog character size taken from the
// measuring dialog and the window layout width set from it; the tests after
// it in the same process lay out and draw with the measures they would have
// had alone.
#pragma once

#include <cstdint>

#include "core/host/screen_values.h"
#include "shell/app/platform_startup.h"
#include "shell/app/startup_services.h"

class ScreenMeasuresGuard {
public:
    ScreenMeasuresGuard()
        : m_screen(GetScreenMeasures()), m_characterSize(MeasuredCharacterSize()),
          m_layoutWidth(WindowLayoutWidth()) {}
    ~ScreenMeasuresGuard() {
        SetScreenMeasures(m_screen);
        SetMeasuredCharacterSize(m_characterSize);
        SetWindowLayoutWidth(m_layoutWidth);
    }
    ScreenMeasuresGuard(const ScreenMeasuresGuard&) = delete;
    ScreenMeasuresGuard& operator=(const ScreenMeasuresGuard&) = delete;

private:
    ScreenMeasures m_screen;
    DialogCharacterSize m_characterSize;
    int32_t m_layoutWidth;
};
