// The rows of a class's method table: methods are numbered 0 to
// LastMethodNumber. Apart from the table so that the class and method items
// of the notation, which count and walk the rows, need no more than the
// number.
#pragma once

#include <cstdint>

// Methods are numbered 0 to this.
constexpr int16_t LastMethodNumber = 500;
