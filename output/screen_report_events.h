// The events of a screen report window.
//
// The window handles the events its container has not: scrolling by a
// step command, copying its selection, selecting everything, closing, the
// drops of other windows and the Edit menu's state. The steps on the view
// and its job are taken here; what belongs to the window (scrolling its
// view, closing it) is answered to the caller.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

struct ScreenReportView;

// The event types handled.
constexpr int16_t ReportEventScroll = 1;
constexpr int16_t ReportEventCopy = 9;
constexpr int16_t ReportEventCopyAlso = 10;
constexpr int16_t ReportEventSelectAll = 13;
constexpr int16_t ReportEventClose = 29;
constexpr int16_t ReportEventFirstDrop = 35;
constexpr int16_t ReportEventLastDrop = 39;
constexpr int16_t ReportEventEditMenu = 46;

enum class ScreenReportEventAnswer {
    // Not the window's: the event goes on to the container.
    NotHandled,
    // Handled and consumed.
    Handled,
    // The window scrolls its view by the event's step command.
    Scroll,
    // The window closes (it has left its job).
    CloseWindow,
    // A drop refused.
    Refused,
};

// Handles the event for the view; source is the view of the window a drop
// comes from (null when it is no report window), owner the window the
// clipboard is opened for.
ScreenReportEventAnswer HandleScreenReportEvent(ScreenReportView& view, int16_t type,
                                                const ScreenReportView* source, platform::HWND owner);
