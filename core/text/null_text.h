// The text that stands for a null value: a field with the null-text option
// shows and takes it, imports and exports read and write it.
#pragma once

#include <cstdint>

constexpr int32_t TextNullValue = 25015;
