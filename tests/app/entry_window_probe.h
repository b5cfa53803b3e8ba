// The example's window ENTRY in the program's main window, as the probes
// that type into it find it: the points of its objects, and whether it
// shows, active, in a picture of the main window.
//
// Each probe is one source file that includes this header.
#pragma once

#include <cstdint>

#include "probe_driver.h"
#include "probe_pictures.h"
#include "tests/support/road_window_layout.h"

// The main window's own caption and menu bar above its client area.
constexpr int MainClientTop = 22;

// The middle of the object of ENTRY with the field number, in the main
// window.
inline Place InEntry(int16_t field) {
    const test_support::RoadWindowObject& object = test_support::RoadWindowObjects[field - 1];
    return Place{test_support::RoadWindowLeft + object.left + object.width / 2,
                 MainClientTop + test_support::RoadWindowTop + object.top + object.height / 2};
}

// ENTRY's caption shows active across the window's width: the colour of an
// active window's caption on its last row above the client area.
inline bool EntryShows(const Picture& picture) {
    using namespace test_support;
    constexpr uint32_t ActiveCaption = 0x000080;
    constexpr int CaptionAboveClient = 3;
    int y = MainClientTop + RoadWindowTop - CaptionAboveClient;
    if (y < 0 || y >= picture.height || RoadWindowLeft + RoadWindowWidth > picture.width)
        return false;
    for (int x = RoadWindowLeft + 2; x < RoadWindowLeft + RoadWindowWidth - 2; x += 8)
        if (picture.pixels[static_cast<size_t>(y) * picture.width + x] != ActiveCaption)
            return false;
    return true;
}

// Looks for a minute at most until ENTRY shows active in the main window.
inline bool WaitForEntry(const MainWindowDriver& driver) {
    for (int i = 0; i < 600; ++i) {
        if (EntryShows(driver.Screen()))
            return true;
        Pause(100);
    }
    return false;
}
