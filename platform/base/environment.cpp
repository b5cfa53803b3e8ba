/*
 * Reads and changes the process environment through the C library, reporting failures by the last
 * error.
 */
#include "platform/base/environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/last_error.h"

namespace platform {

uint32_t GetEnvironmentVariable(const char* name, char* buffer, uint32_t size) {
    const char* value = name == nullptr ? nullptr : std::getenv(name);
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    uint32_t length = static_cast<uint32_t>(std::strlen(value));
    // The value "abc" needs a size of 4; with less, 4 is answered and the buffer stays untouched.
    if (buffer == nullptr || size < length + 1)
        return length + 1;
    std::memcpy(buffer, value, length + 1);
    return length;
}

bool SetEnvironmentVariable(const char* name, const char* value) {
    if (name == nullptr || *name == 0 || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The 1 lets setenv replace a value that is already there.
    int result = value == nullptr ? ::unsetenv(name) : ::setenv(name, value, 1);
    if (result != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

} // namespace platform
