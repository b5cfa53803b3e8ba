/*
 * Answers a compile-time constant, without asking the host system.
 */
#include "platform/gui/system_version.h"

namespace platform {

uint32_t GetVersion() {
    return SystemVersion;
}

} // namespace platform
