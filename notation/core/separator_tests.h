// Small tests the data-file and library commands and the design surface
// use: where a list of names is split, the Control key, and a test that
// always agrees.
#pragma once

#include <cstdint>

class CountedString;

// The 1-based position of the first ',' in the text; 0 when there is none.
// A '/' is a folder separator of every path here, so it never splits.
int32_t FindSeparator(const CountedString& text);
// Whether the character after the 1-based position is ','.
bool IsSeparatorAt(int32_t position, const CountedString& text);
// Whether the Control key is down.
bool PeekKeyState();
// True for any value.
bool ReturnTrue(int32_t value);
