// The graphics settings that the program's start-up fixes once and every
// drawing reads: the three-dimensional look, the program palette, the
// default back and text colours, the printer's device context and the size
// of the font cache. The start-up of the platform layer sets them; until it
// does they hold the values of a program in the classic look on the screen.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

struct DrawingSettings {
    bool threeDLook = false;
    // The standard palette of the program (null: colours stay RGB).
    platform::HPALETTE programPalette = nullptr;
    // The window and window-text colours taken at start-up.
    uint32_t defaultBackColour = 0xFFFFFF;
    uint32_t defaultTextColour = 0x000000;
    // The printer's device context while one exists, and its palette.
    platform::HDC printerDc = nullptr;
    platform::HPALETTE printerPalette = nullptr;
    // The font cache's limit from the "Fonts" setting: 0 no limit, else at
    // least 16; 32 unless set.
    int16_t fontCacheLimit = 32;
};

DrawingSettings& GraphicsSettings();

// Whether the program draws in the 3-D look.
inline bool ThreeDLook() {
    return GraphicsSettings().threeDLook;
}
