// Which bar a scroll call addresses: a window's own bars, beside and below
// its client area (SB_HORZ, SB_VERT, both with SB_BOTH), or a scroll bar
// control (SB_CTL). The scroll calls (scroll_bar.h) take them, and so does
// DefWindowProc where it tracks a window's own bar.
#pragma once

#include <cstdint>

namespace platform {

constexpr int32_t SB_HORZ = 0;
constexpr int32_t SB_VERT = 1;
constexpr int32_t SB_CTL = 2;
constexpr int32_t SB_BOTH = 3;

} // namespace platform
