// Environment variables of the process.
//
// The program keeps its folder search path in the variable ZERVA (folders
// separated by ";"), which children of the process inherit.
#pragma once

#include <cstdint>

#include "platform/base/last_error.h"

namespace platform {

// Copies the variable's value with a terminator into a buffer of size
// bytes and answers its length; answers the size needed (terminator
// included) when the buffer is too small, and 0 with ERROR_ENVVAR_NOT_FOUND
// when the variable is not set.
uint32_t GetEnvironmentVariable(const char* name, char* buffer, uint32_t size);

// Sets the variable; a null value removes it.
bool SetEnvironmentVariable(const char* name, const char* value);

} // namespace platform
