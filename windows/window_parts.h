// Window parts: the toolbar part, the menu bar and the button strip that a
// top-level container (one without a parent: a window of an application
// or of the environment) shows along its edges, and where each one lies.
//
// A container's part settings say which parts it wants: the toolbar
// setting (low 7 bits the dock side, 0 none, 1 top, 2 bottom, 3 left, 4
// right; bit 7 large buttons), the menu-bar flag and the strip height (0:
// no strip). The parts are made when the container is realised, menu bar,
// strip, toolbar in that order, and deleted with it, strip, menu bar,
// toolbar. A container with a parent never gets parts.
//
// The layout, with R the container's Rect, M the menu bar height, T the
// horizontal toolbar thickness and W the vertical toolbar width for the
// setting, S the strip height and the rulers 18 each (the top one, the left
// one):
//
//   PART      RECT
//   toolbar   top: below the menu bar and the top ruler, T high, right of
//             the left ruler; one pixel higher over a menu bar's last line.
//             bottom: T high above the strip (overlapping its first line),
//             right of the left ruler. left: W wide right of the left
//             ruler, from below the menu bar and top ruler to above the
//             strip. right: W wide at the right edge, as tall as left.
//   menu bar  below the top ruler, right of the left ruler, M high
//   strip     right of the left ruler, S high at the bottom
//   contents  the given Rect less the menu bar, the toolbar (one pixel less
//             at the top under a menu bar) and the strip; rulers left out
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

// Idents of the parts.
constexpr int32_t ButtonStripPartIdent = 31995;
constexpr int32_t ToolbarPartIdent = 31997;
constexpr int32_t MenuBarPartIdent = 31998;
// The part numbers of GetPartRect (the contents are PartFreeArea, 4).
constexpr int16_t PartToolbar = 1;
constexpr int16_t PartMenuBar = 2;
constexpr int16_t PartButtonStrip = 3;
// The toolbar setting: the side in the low 7 bits, large buttons in bit 7.
constexpr uint8_t ToolbarSettingSideMask = 0x7F;
constexpr uint8_t ToolbarSettingLarge = 0x80;
// The notice a container is given once it has made its parts.
constexpr int16_t NotifyWindowPartsMade = 39;

struct WindowPartSettings {
    uint8_t toolbar = 0;
    uint8_t menuBar = 0;
    uint8_t stripHeight = 0;

    int16_t ToolbarSide() const { return static_cast<int16_t>(toolbar & ToolbarSettingSideMask); }
    bool LargeButtons() const { return (toolbar & ToolbarSettingLarge) != 0; }
};

// The rulers a container shows along its top and left edges.
struct PartRulers {
    bool top = false;
    bool left = false;
};

// The menu bar's height: the system menu height, 4 more in the 3-D look.
int16_t WindowMenuBarHeight();

// The Rect of a part (1 toolbar, 2 menu bar, 3 strip) of a container of
// Rect r; for PartFreeArea the given Rect less the parts. Any other part
// leaves the Rect as it is.
void WindowPartRect(const WindowPartSettings& settings, PartRulers rulers, Rect container, int16_t part,
                    Rect& inOut);

// The help bar's text changed while the bar is hidden: when the window
// under the pointer is a visible window instance, its strip (when it has
// one) repaints its help pane; otherwise every visible window with a strip,
// front to back, does.
void UpdateFrontWindowButtonStrip();
