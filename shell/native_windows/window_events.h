// The codes of the window events that the window procedures make from
// Windows messages and run as window-message actions.
#pragma once

#include <cstdint>

constexpr int32_t WindowEventPaint = 1;
constexpr int32_t WindowEventActivate = 2;
constexpr int32_t WindowEventDeactivate = 3;
constexpr int32_t WindowEventKey = 4;
constexpr int32_t WindowEventNcButtonDown = 9; // left down, or right up in the 3-D look
constexpr int32_t WindowEventNcButtonUp = 10;
constexpr int32_t WindowEventNcDoubleClick = 11;
constexpr int32_t WindowEventNcMouseMove = 12;
constexpr int32_t WindowEventButtonDown = 13;
constexpr int32_t WindowEventButtonUp = 14;
constexpr int32_t WindowEventDoubleClick = 15;
constexpr int32_t WindowEventMouseMove = 16;
constexpr int32_t WindowEventClose = 25;
constexpr int32_t WindowEventResized = 27;
constexpr int32_t WindowEventMoved = 28;
constexpr int32_t WindowEventMarkHandled1 = 29; // only mark the result
constexpr int32_t WindowEventMarkHandled2 = 30;
constexpr int32_t WindowEventMenuCommand = 48;
constexpr int32_t WindowEventTimer = 49;
constexpr int32_t WindowEventMenuIdle = 50;
constexpr int32_t WindowEventMenuSelectKey = 51;
constexpr int32_t WindowEventMenuSelectMouse = 52;
constexpr int32_t WindowEventRestoreCommand = 53;  // restore of a maximised window; sizing frame off
constexpr int32_t WindowEventMaximizeCommand = 54; // sizing frame on
constexpr int32_t WindowEventHelpObject = 55; // the help key on the object on show
constexpr int32_t WindowEventHelpClick = 56;
constexpr int32_t WindowEventHelpMenuCommand = 57;
constexpr int32_t WindowEventHelpNcClick = 58;
constexpr int32_t WindowEventHelpMainClick = 59;
constexpr int32_t WindowEventMinimized = 60;
constexpr int32_t WindowEventRestoredFromMinimized = 61;
constexpr int32_t WindowEventMaximized = 62;
constexpr int32_t WindowEventRestoredFromMaximized = 63;
// An EventObject type: a menu is about to open.
constexpr int16_t EventMenuOpening = 46;
// An EventObject type: the mouse wheel turned.
constexpr int16_t EventWheel = 50;
