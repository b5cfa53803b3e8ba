// The placement a window name carries after its class name.
//
// The name a command opens a window by may end in up to four numbers and
// the option words, each after a "/": the numbers are the window's left
// and top edge and, when larger than those, its right and bottom edge; an
// empty number leaves that edge as it is. The option words (resource texts
// 8210 for centred, 8211 and 8212 for stacked) centre the window in the
// main window's area or place it in the first free cascade slot. The
// suffixes are read from the right; what cannot be read stays in the name.
#pragma once

#include <cstdint>

class CountedString;

// A coordinate the name does not give.
constexpr int16_t PositionNotGiven = -32767;
// The largest magnitude of a coordinate the name gives.
constexpr int32_t LargestPositionValue = 32766;
// The option words: centred, and the two stacked words.
constexpr int32_t TextCentredWord = 8210;
constexpr int32_t TextStackedWord = 8211;
constexpr int32_t TextOtherStackedWord = 8212;

struct WindowPosition {
    // x, y, third and fourth value, left to right.
    int16_t values[4] = {PositionNotGiven, PositionNotGiven, PositionNotGiven, PositionNotGiven};
    bool centred = false;
    bool stacked = false;
    // Whether a coordinate was given or an option word found.
    bool AsksForPlacement() const;
};

// Takes the suffixes off the name into out (which starts as nothing
// given); the name keeps what precedes the first suffix read.
void ParseWindowPositionSuffixes(CountedString& name, WindowPosition& out);
