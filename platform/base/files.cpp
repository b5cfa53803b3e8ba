#include "platform/base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/paths.h"

namespace platform {

namespace {

// What each open handle may do, indexed by descriptor.
constexpr uint8_t HandleOpen = 1;
constexpr uint8_t HandleWrites = 2;  // opened with write access
constexpr uint8_t HandleCanLock = 4; // descriptor open for writing: exclusive locks possible
std::vector<uint8_t> g_handleFlags;

// The bytes of the share-mode locks.
constexpr int64_t ShareHasRead = ShareLockOffset;
constexpr int64_t ShareHasWrite = ShareLockOffset + 1;
constexpr int64_t ShareDeniesRead = ShareLockOffset + 2;
constexpr int64_t ShareDeniesWrite = ShareLockOffset + 3;

uint8_t FlagsOf(HANDLE handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= g_handleFlags.size())
        return 0;
    return g_handleFlags[handle];
}

void SetFlags(HANDLE handle, uint8_t flags) {
    if (static_cast<size_t>(handle) >= g_handleFlags.size())
        g_handleFlags.resize(handle + 1, 0);
    g_handleFlags[handle] = flags;
}

// Whether a handle other than this descriptor's holds a lock on the byte.
bool OtherHolds(int descriptor, int64_t offset) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

bool SetLock(int descriptor, short type, int64_t offset, int64_t length) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

// Takes this handle's share-mode locks, then looks for a holder whose
// access or denial conflicts. Taking first and testing after means two
// conflicting opens at the same moment both fail rather than both succeed.
bool TakeShareLocks(int descriptor, uint32_t access, uint32_t shareMode) {
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & GENERIC_WRITE) != 0;
    bool deniesRead = (shareMode & FILE_SHARE_READ) == 0;
    bool deniesWrite = (shareMode & FILE_SHARE_WRITE) == 0;
    if ((reads && !SetLock(descriptor, F_RDLCK, ShareHasRead, 1)) ||
        (writes && !SetLock(descriptor, F_RDLCK, ShareHasWrite, 1)) ||
        (deniesRead && !SetLock(descriptor, F_RDLCK, ShareDeniesRead, 1)) ||
        (deniesWrite && !SetLock(descriptor, F_RDLCK, ShareDeniesWrite, 1))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if ((reads && OtherHolds(descriptor, ShareDeniesRead)) ||
        (writes && OtherHolds(descriptor, ShareDeniesWrite)) ||
        (deniesRead && OtherHolds(descriptor, ShareHasRead)) ||
        (deniesWrite && OtherHolds(descriptor, ShareHasWrite))) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

bool HeldByAnyHandle(const std::string& path) {
    int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0)
        return false;
    bool held = false;
    for (int64_t offset = ShareHasRead; offset <= ShareDeniesWrite && !held; ++offset)
        held = OtherHolds(probe, offset);
    ::close(probe);
    return held;
}

// Reads through a handle leave the file's access time alone, as they do on
// the system this layer stands in for: the data engine reads a block at a
// time, and the kernel would otherwise weigh an access-time update at every
// read. Only the file's owner may ask that; anyone else opens it as usual.
int OpenWithoutAccessTimes(const std::string& path, int flags) {
    int descriptor = ::open(path.c_str(), flags | O_NOATIME, 0666);
    if (descriptor < 0 && errno == EPERM)
        descriptor = ::open(path.c_str(), flags, 0666);
    return descriptor;
}

int64_t CombineOffset(uint32_t low, uint32_t high) {
    return static_cast<int64_t>((uint64_t{high} << 32) | low);
}

} // namespace

HANDLE CreateFile(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flags) {
    (void)flags;
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = ResolvePath(name);
    int create = 0;
    bool truncate = false;
    switch (disposition) {
    case CREATE_NEW:
        create = O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        create = O_CREAT;
        truncate = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        create = O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        truncate = true;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool writes = (access & GENERIC_WRITE) != 0;
    if (truncate && !writes) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The descriptor is opened for writing whenever the file allows it, so
    // that a handle with read access alone can still take exclusive locks.
    int descriptor = OpenWithoutAccessTimes(path, O_RDWR | O_CLOEXEC | create);
    bool canLock = descriptor >= 0;
    if (descriptor < 0 && !writes && (errno == EACCES || errno == EROFS || errno == EPERM))
        descriptor = OpenWithoutAccessTimes(path, O_RDONLY | O_CLOEXEC | create);
    if (descriptor < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!TakeShareLocks(descriptor, access, shareMode)) {
        uint32_t error = GetLastError();
        ::close(descriptor);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (truncate && ::ftruncate(descriptor, 0) != 0) {
        SetLastErrorFromErrno();
        ::close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    SetFlags(descriptor, HandleOpen | (writes ? HandleWrites : 0) | (canLock ? HandleCanLock : 0));
    SetLastError(ERROR_SUCCESS);
    return descriptor;
}

bool CloseHandle(HANDLE handle) {
    if ((FlagsOf(handle) & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    SetFlags(handle, 0);
    if (::close(handle) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

namespace {

// Whether the handle may be read (or written): open, and open to writes when
// writing; sets the last error when not.
bool HandleAllows(HANDLE handle, bool writing) {
    uint8_t handleFlags = FlagsOf(handle);
    if ((handleFlags & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (writing && (handleFlags & HandleWrites) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Moves count bytes through one system call after another (step moves what
// is left after the bytes done so far), going on after an interruption; a
// read stops early at the end of the file. The bytes moved are reported
// also when a call fails.
template <typename Step> bool TransferAll(uint32_t count, uint32_t* transferred, bool reading, Step step) {
    uint32_t done = 0;
    while (done < count) {
        ssize_t moved = step(done);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno();
            if (transferred != nullptr)
                *transferred = done;
            return false;
        }
        if (moved == 0 && reading)
            break;
        done += static_cast<uint32_t>(moved);
    }
    if (transferred != nullptr)
        *transferred = done;
    return true;
}

} // namespace

bool ReadFile(HANDLE handle, void* buffer, uint32_t count, uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    if (!HandleAllows(handle, false))
        return false;
    return TransferAll(count, transferred, true, [&](uint32_t done) {
        return ::read(handle, static_cast<uint8_t*>(buffer) + done, count - done);
    });
}

bool WriteFile(HANDLE handle, const void* buffer, uint32_t count, uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    if (!HandleAllows(handle, true))
        return false;
    return TransferAll(count, transferred, false, [&](uint32_t done) {
        return ::write(handle, static_cast<const uint8_t*>(buffer) + done, count - done);
    });
}

bool ReadFileAt(HANDLE handle, void* buffer, uint32_t count, int64_t offset, uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    if (!HandleAllows(handle, false))
        return false;
    return TransferAll(count, transferred, true, [&](uint32_t done) {
        return ::pread(handle, static_cast<uint8_t*>(buffer) + done, count - done,
                       static_cast<off_t>(offset + done));
    });
}

bool WriteFileAt(HANDLE handle, const void* buffer, uint32_t count, int64_t offset, uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    if (!HandleAllows(handle, true))
        return false;
    return TransferAll(count, transferred, false, [&](uint32_t done) {
        return ::pwrite(handle, static_cast<const uint8_t*>(buffer) + done, count - done,
                        static_cast<off_t>(offset + done));
    });
}

bool SetFilePointerEx(HANDLE handle, int64_t distance, int64_t* newPosition, uint32_t origin) {
    if ((FlagsOf(handle) & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(handle, distance, whence);
    if (position < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (newPosition != nullptr)
        *newPosition = position;
    return true;
}

bool GetFileSizeEx(HANDLE handle, int64_t* size) {
    // The size alone is asked for: a query that takes the file's change
    // times along makes the kernel give the next write a new time of its
    // own, and every sync after it then writes the file's inode as well.
    struct statx status;
    if ((FlagsOf(handle) & HandleOpen) == 0 || ::statx(handle, "", AT_EMPTY_PATH, STATX_SIZE, &status) != 0 ||
        (status.stx_mask & STATX_SIZE) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *size = static_cast<int64_t>(status.stx_size);
    return true;
}

bool SetEndOfFile(HANDLE handle) {
    uint8_t handleFlags = FlagsOf(handle);
    if ((handleFlags & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((handleFlags & HandleWrites) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(handle, position) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool FlushFileBuffers(HANDLE handle) {
    if ((FlagsOf(handle) & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (::fsync(handle) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool LockFile(HANDLE handle, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
              uint32_t lengthHigh) {
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, offsetLow, offsetHigh,
                      lengthLow, lengthHigh);
}

bool LockFileEx(HANDLE handle, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                uint32_t lengthHigh) {
    uint8_t handleFlags = FlagsOf(handle);
    if ((handleFlags & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int64_t length = CombineOffset(lengthLow, lengthHigh);
    if (length <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    short type = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? F_WRLCK : F_RDLCK;
    if (type == F_WRLCK && (handleFlags & HandleCanLock) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (SetLock(handle, type, CombineOffset(offsetLow, offsetHigh), length))
        return true;
    if (errno == EAGAIN || errno == EACCES)
        SetLastError(ERROR_LOCK_VIOLATION);
    else if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP)
        SetLastError(ERROR_NOT_SUPPORTED);
    else
        SetLastErrorFromErrno();
    return false;
}

// Unlocking a range this handle does not hold succeeds here, where Windows
// refuses it; the program unlocks only what it locked.
bool UnlockFile(HANDLE handle, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                uint32_t lengthHigh) {
    if ((FlagsOf(handle) & HandleOpen) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int64_t length = CombineOffset(lengthLow, lengthHigh);
    if (length <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (SetLock(handle, F_UNLCK, CombineOffset(offsetLow, offsetHigh), length))
        return true;
    SetLastErrorFromErrno();
    return false;
}

bool DeleteFile(const char* name) {
    std::string path = ResolvePath(name);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (HeldByAnyHandle(path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool MoveFileEx(const char* from, const char* to, uint32_t flags) {
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    bool targetExists = ::lstat(target.c_str(), &status) == 0;
    if (targetExists && (flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (HeldByAnyHandle(source) || (targetExists && HeldByAnyHandle(target))) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

uint32_t GetFileAttributes(const char* name) {
    std::string path = ResolvePath(name);
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (::access(path.c_str(), W_OK) != 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

bool IsFileHeld(const char* name) {
    return HeldByAnyHandle(ResolvePath(name));
}

} // namespace platform
