// The version of the system the program believes it runs on.
//
// The program chooses its behaviour by the answer: version 4.0 of the
// non-NT line, so it takes the newer window look and the registered wheel
// message of that line.
#pragma once

#include <cstdint>

namespace platform {

// Major version in the low byte, minor version in the next, the high bit
// set for the non-NT line: 4.0 not NT.
constexpr uint32_t SystemVersion = 0x80000004;
uint32_t GetVersion();

} // namespace platform
