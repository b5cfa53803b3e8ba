// The path of the program file.
#pragma once

#include <cstdint>

namespace platform {

// The full path of the running program into buffer (size includes the
// terminating zero; a longer path is cut); answers the characters copied,
// 0 when the path cannot be found. The module argument is accepted for
// the calling form and ignored: only the program itself is asked for.
uint32_t GetModuleFileName(void* module, char* buffer, uint32_t size);

} // namespace platform
