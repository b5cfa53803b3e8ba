// Opening a window of a class by its name (command 184; 1822 then
// minimises it and 1823 maximises it when the class asks for that).
//
// The name may carry position suffixes (windows/commands/window_position_suffixes.h).
// A class whose window is already open gets no second window: the open one
// is placed, shown and brought to the front, and its method 0 is not run
// again. A new window is made quietly; its method 0 (with the line's
// parameters as its own) is pushed ahead of the running method together
// with the event record and the refresh commands, so that method 0 runs
// first and the running method goes on after them. Inside a reversal block
// the end of the block closes the window of the class again.
#pragma once

#include <cstdint>

#include "method/command_table.h"
#include "shell/drawing/geometry.h"

class NativeWindow;
struct WindowPosition;

constexpr uint16_t CommandOpenWindow = 184;
constexpr uint16_t CommandOpenWindowMinimized = 1822;
constexpr uint16_t CommandOpenWindowMaximized = 1823;
// The commands pushed after a window opened: the refresh of the field
// states and that of the menus and toolbars.
constexpr int32_t CommandRefreshFieldStates = 8000;
constexpr int32_t CommandRefreshCommandState = 8001;
// The bits of a window class's style word that 1822 and 1823 test.
constexpr uint32_t StyleOpensMinimized = 0x8000;
constexpr uint32_t StyleOpensMaximized = 0x4;
// The style word bits of a native window that let a stacked window keep
// the size the cascade slot gives it.
constexpr uint16_t StackedKeepsSlotSize = 0x200 | 0x400;

// Commands 184, 1822 and 1823: 0, 8114 when the name names no window
// class, 1109, or the error of the name or of the parameters of method 0.
int16_t ExecuteOpenWindowCommands(CommandLine& line, const ItemAddress& address);

// The rectangle the position asks for, from the window's present one:
// area is the main window's client area inside the toolbars, fromAreaTop
// counts the coordinates from that area's top, leftToolbar is the width
// of the left toolbar. Stacked positions ask for the cascade slot.
Rect PlacedWindowRect(Rect present, const WindowPosition& position, Rect area, bool fromAreaTop,
                      int16_t leftToolbar, uint16_t kindWord);
