// The layout of the example's window class LINES, where a user changes the
// amounts of the items of ITEMS on their lines: a repeating-row field over
// the list ROWS (made from ITEMS by the class's method 0) with a heading
// band of texts and a row band of three entry fields, cells entered one by
// one, and the OK button, whose method writes the changed amounts back.
// The window ENTRY opens it with its button Lines.
//
// Like road_window_layout.h the table is plain data: the library's builder
// makes the class from it and the probes take their click points from it.
#pragma once

#include <cstdint>

#include "tests/support/road_window_layout.h"

namespace test_support {

constexpr const char* RoadLinesClass = "LINES";
constexpr const char* RoadLinesTitle = "Item lines";
constexpr const char* RoadLinesList = "ROWS";
constexpr int16_t RoadLinesLeft = 40;
constexpr int16_t RoadLinesTop = 230;
constexpr int16_t RoadLinesWidth = 400;
constexpr int16_t RoadLinesHeight = 400;

// The repeating-row field: its place in the window, the ends of its
// heading and row bands (no title band) and its two column rules, all in
// the field's own coordinates.
constexpr int16_t RoadLinesFieldLeft = 8;
constexpr int16_t RoadLinesFieldTop = 8;
constexpr int16_t RoadLinesFieldWidth = 384;
constexpr int16_t RoadLinesFieldHeight = 346;
constexpr int16_t RoadLinesHeadingEnd = 20;
constexpr int16_t RoadLinesRowEnd = 44;
constexpr int16_t RoadLinesRowHeight = RoadLinesRowEnd - RoadLinesHeadingEnd;
constexpr int16_t RoadLinesColumnRules[] = {76, 250};

// The probe pages down four times (no line is current at first, and each
// page is the 13 whole rows the field shows), which shows the first line
// here, and types a new amount into the edited line.
constexpr int RoadLinesPagesDown = 4;
constexpr int16_t RoadLinesPagedTopLine = 40;
constexpr int16_t RoadLinesEditedLine = 45;

// The field numbers of the objects.
constexpr int16_t RoadLinesFieldRows = 1;
constexpr int16_t RoadLinesFieldId = 2;
constexpr int16_t RoadLinesFieldName = 3;
constexpr int16_t RoadLinesFieldAmount = 4;
constexpr int16_t RoadLinesFieldOk = 5;

constexpr int16_t RoadRepeatingRows = 12;

// Objects inside the field (container 1) are placed in its coordinates.
inline constexpr RoadWindowObject RoadLinesObjects[] = {
    {RoadRepeatingRows, RoadLinesFieldLeft, RoadLinesFieldTop, RoadLinesFieldWidth, RoadLinesFieldHeight,
     nullptr, RoadLinesList, 0, false, 0},
    {RoadEntryField, 4, 24, 68, 18, nullptr, "ITEMS:ID", 0, false, RoadLinesFieldRows},
    {RoadEntryField, 80, 24, 166, 18, nullptr, "ITEMS:NAME", 0, false, RoadLinesFieldRows},
    {RoadEntryField, 254, 24, 90, 18, nullptr, "ITEMS:AMOUNT", 0, false, RoadLinesFieldRows},
    {RoadPushButton, 8, 364, 76, 26, "OK", nullptr, RoadButtonOk, false, 0},
    {RoadText, 6, 2, 60, 16, "ID", nullptr, 0, false, RoadLinesFieldRows},
    {RoadText, 82, 2, 100, 16, "Name", nullptr, 0, false, RoadLinesFieldRows},
    {RoadText, 256, 2, 80, 16, "Amount", nullptr, 0, false, RoadLinesFieldRows},
};

inline constexpr int RoadLinesObjectCount = sizeof(RoadLinesObjects) / sizeof(RoadLinesObjects[0]);

} // namespace test_support
