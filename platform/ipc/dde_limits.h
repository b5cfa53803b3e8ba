// The bounds of what one DDE transaction carries: the DDE calls refuse
// names and data beyond them, and the frame codec of a conversation's
// connection ends a conversation whose frame goes past them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The longest item, service or topic name (as for atoms).
constexpr size_t DdeLongestName = 255;
// The most data one transaction carries.
constexpr uint32_t DdeLongestData = 64u << 20;

} // namespace platform
