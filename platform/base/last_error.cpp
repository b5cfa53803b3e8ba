/*
 * Keeps one stored error number that failing services write and callers read back, and translates
 * errno values into that numbering. Several errno values can share one result, so the original
 * cannot be recovered from it.
 */
#include "platform/base/last_error.h"

#include <cerrno>

namespace platform {

namespace {
uint32_t g_lastError = ERROR_SUCCESS;
}

uint32_t GetLastError() {
    return g_lastError;
}

void SetLastError(uint32_t code) {
    g_lastError = code;
}

uint32_t ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    // A non-blocking lock request that meets another holder fails with EAGAIN, hence a lock
    // violation rather than a general failure.
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOLCK:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EIO:
        return ERROR_READ_FAULT;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Call it straight after the failing system call, since any library call in between may change
// errno.
void SetLastErrorFromErrno() {
    SetLastError(ErrorFromErrno(errno));
}

} // namespace platform
