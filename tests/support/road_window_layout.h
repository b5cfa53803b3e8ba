// The layout of the example's window class ENTRY, where a user types items
// into the data file of ITEMS: one object a row, in the order of the class,
// so that an object's place is its number (method n of the class runs for
// field n). The entry fields come first, then the push buttons, then the
// texts that label the fields, and last the button Lines, which opens the
// window LINES (road_lines_layout.h).
//
// The table is plain data: the library's builder makes the class from it
// (road_library.h), and the probes that drive the real program on an X
// server take their click points from it.
#pragma once

#include <cstdint>

namespace test_support {

// The kinds of object the window uses.
constexpr int16_t RoadEntryField = 0;
constexpr int16_t RoadPushButton = 3;
constexpr int16_t RoadText = 16;

// The roles of the push buttons: the default button (OK), the cancel
// button, and an ordinary one.
constexpr int16_t RoadButtonOrdinary = 0;
constexpr int16_t RoadButtonOk = 1;
constexpr int16_t RoadButtonCancel = 2;

struct RoadWindowObject {
    int16_t kind;
    // Client coordinates in pixels.
    int16_t left, top, width, height;
    // The text a label or a push button shows.
    const char* text;
    // The file field an entry field shows.
    const char* variable;
    int16_t role;
    // A push button that works while the window enters data.
    bool activeWhileEntering;
    // The field number of the object's container (0: the window).
    int16_t container = 0;
};

// The class's name and its window's title.
constexpr const char* RoadWindowClass = "ENTRY";
constexpr const char* RoadWindowTitle = "Enter items";
// The window's client area: its place inside the main window's client
// area, and its size.
constexpr int16_t RoadWindowLeft = 40;
constexpr int16_t RoadWindowTop = 30;
constexpr int16_t RoadWindowWidth = 380;
constexpr int16_t RoadWindowHeight = 150;

// The field numbers of the objects (their places in the class).
constexpr int16_t RoadFieldId = 1;
constexpr int16_t RoadFieldName = 2;
constexpr int16_t RoadFieldAmount = 3;
constexpr int16_t RoadFieldOk = 4;
constexpr int16_t RoadFieldCancel = 5;
constexpr int16_t RoadFieldFind = 6;
constexpr int16_t RoadFieldLines = 10;

inline constexpr RoadWindowObject RoadWindowObjects[] = {
    {RoadEntryField, 90, 12, 100, 22, nullptr, "ITEMS:ID", 0, false},
    {RoadEntryField, 90, 42, 260, 22, nullptr, "ITEMS:NAME", 0, false},
    {RoadEntryField, 90, 72, 120, 22, nullptr, "ITEMS:AMOUNT", 0, false},
    {RoadPushButton, 90, 110, 76, 26, "OK", nullptr, RoadButtonOk, false},
    {RoadPushButton, 182, 110, 76, 26, "Cancel", nullptr, RoadButtonCancel, false},
    {RoadPushButton, 274, 110, 76, 26, "Find", nullptr, RoadButtonOrdinary, true},
    {RoadText, 12, 15, 70, 18, "ID", nullptr, 0, false},
    {RoadText, 12, 45, 70, 18, "Name", nullptr, 0, false},
    {RoadText, 12, 75, 70, 18, "Amount", nullptr, 0, false},
    {RoadPushButton, 8, 110, 70, 26, "Lines", nullptr, RoadButtonOrdinary, true},
};

inline constexpr int RoadWindowObjectCount = sizeof(RoadWindowObjects) / sizeof(RoadWindowObjects[0]);

// The middle of field n (1-based) in client coordinates.
inline constexpr int16_t RoadFieldMiddleX(int16_t n) {
    return static_cast<int16_t>(RoadWindowObjects[n - 1].left + RoadWindowObjects[n - 1].width / 2);
}
inline constexpr int16_t RoadFieldMiddleY(int16_t n) {
    return static_cast<int16_t>(RoadWindowObjects[n - 1].top + RoadWindowObjects[n - 1].height / 2);
}

} // namespace test_support
