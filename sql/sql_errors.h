// The error numbers of the SQL sessions and of their module calls.
#pragma once

#include <cstdint>

// A session name is empty or longer than 15 characters.
constexpr int16_t ErrorSqlSessionNameLength = 8728;
// A session name holds a character names may not have.
constexpr int16_t ErrorSqlSessionNameCharacter = 8731;
// The session named does not exist (and had to).
constexpr int16_t ErrorSqlSessionMissing = 8907;
// The module answered -7.
constexpr int16_t ErrorSqlModuleRefused = 8742;
// The application error a module answer of -2 sets.
constexpr int16_t ErrorSqlModuleCancelled = 8748;
