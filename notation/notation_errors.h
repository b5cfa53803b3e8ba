// Error numbers of the notation.
//
// Numbers of 100 and more are texts of the resource library, so an error can
// be shown by its number. Each number is declared once, here.
#pragma once

#include <cstdint>

// A path of the notation that names nothing.
constexpr int16_t NotationErrorNoPath = 835;
