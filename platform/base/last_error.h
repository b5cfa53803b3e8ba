// The last error of a platform call, as a Windows error number.
//
// Platform services that fail store the reason here, as the Windows error
// number the program expects (file not found 2, access denied 5, sharing
// violation 32, lock violation 33, ...), and the caller reads it with
// GetLastError. Operating-system errors are translated once, by
// ErrorFromErrno, so that every service reports a given failure alike.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_WRITE_FAULT = 29;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193; // a file that is no module that can be loaded
constexpr uint32_t ERROR_ENVVAR_NOT_FOUND = 203;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERROR_MORE_DATA = 234;
// The answer (a registry status, signed) of an operation on a key that was
// deleted since it was opened.
constexpr int32_t ERROR_KEY_DELETED = 1018;

uint32_t GetLastError();
void SetLastError(uint32_t code);

// The Windows error number for an errno value.
uint32_t ErrorFromErrno(int error);

// Stores ErrorFromErrno(errno) as the last error.
void SetLastErrorFromErrno();

} // namespace platform
