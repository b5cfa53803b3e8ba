// Files: opening with share modes, positioned transfer, byte-range locks.
//
// A HANDLE is the operating system's file descriptor; INVALID_HANDLE_VALUE
// (-1) means none. Every open goes through ResolvePath, so names are matched
// ignoring case and "\" separates folders.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they
// belong to the handle that took them, so two handles of one process
// conflict just as two handles of different programs do, and they all go
// when the handle is closed or its process dies. Classic POSIX record locks
// are never used (they belong to the process and vanish when any descriptor
// of the file closes), and handles are never duplicated (a duplicate would
// share the locks of the original).
//
// Windows locks are mandatory: a byte locked through one handle can be
// neither read nor written through another. These locks are advisory: reads
// and writes of a locked byte succeed. The program never relies on a read or
// write failing because of a lock; every party that must keep off a byte
// tests it by locking it first.
//
// Share modes (what other handles may do while this one is open) are kept
// with locks too, at ShareLockOffset, far past any data the program writes:
// each handle holds a shared lock on one byte for each kind of access it has
// and for each kind it denies to others, and an open that conflicts with a
// holder finds that holder's lock and is refused with
// ERROR_SHARING_VIOLATION. Deleting or renaming a file that any handle holds
// is refused the same way.
#pragma once

#include <cstdint>

namespace platform {

using HANDLE = int;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// Access.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;

// Share modes: what other handles may do while this one is open.
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;

// Creation dispositions.
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

// Attributes and hints. The random-access hint is accepted and changes
// nothing.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Origins of SetFilePointerEx.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 1;

// Where the share-mode locks lie: 2^62, beyond any offset a data file uses.
constexpr int64_t ShareLockOffset = int64_t{1} << 62;

// Opens or creates a file; INVALID_HANDLE_VALUE with the last error set on
// failure (ERROR_SHARING_VIOLATION when the share modes conflict). A handle
// without write access refuses writes with ERROR_ACCESS_DENIED.
HANDLE CreateFile(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flags);

bool CloseHandle(HANDLE handle);

// Transfer at the handle's position, which moves past the bytes moved. A
// read that meets the end of the file succeeds with fewer bytes; a write
// moves all bytes or fails.
bool ReadFile(HANDLE handle, void* buffer, uint32_t count, uint32_t* transferred);
bool WriteFile(HANDLE handle, const void* buffer, uint32_t count, uint32_t* transferred);

// Transfer at an offset; the handle's position is neither used nor moved.
// Otherwise as ReadFile and WriteFile.
bool ReadFileAt(HANDLE handle, void* buffer, uint32_t count, int64_t offset, uint32_t* transferred);
bool WriteFileAt(HANDLE handle, const void* buffer, uint32_t count, int64_t offset, uint32_t* transferred);

bool SetFilePointerEx(HANDLE handle, int64_t distance, int64_t* newPosition, uint32_t origin);
bool GetFileSizeEx(HANDLE handle, int64_t* size);
// Ends the file at the handle's position.
bool SetEndOfFile(HANDLE handle);
bool FlushFileBuffers(HANDLE handle);

// Exclusive lock of a byte range, without waiting: false with
// ERROR_LOCK_VIOLATION when another handle holds any byte of it. A handle
// that can only read the file (the file itself is read-only) cannot lock
// and gets ERROR_ACCESS_DENIED. A length of 0 is refused.
bool LockFile(HANDLE handle, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
              uint32_t lengthHigh);
bool UnlockFile(HANDLE handle, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                uint32_t lengthHigh);

// Flags of LockFileEx.
constexpr uint32_t LOCKFILE_FAIL_IMMEDIATELY = 1;
constexpr uint32_t LOCKFILE_EXCLUSIVE_LOCK = 2;

// A shared or exclusive lock of a byte range. Shared locks of several
// handles coexist; an exclusive one excludes every other handle's lock. A
// lock never waits here (LOCKFILE_FAIL_IMMEDIATELY is implied). Unlike
// Windows, a handle that holds the range shared may take it exclusive, and
// back, in one step; when the exclusive lock cannot be had, the shared lock
// stays as it was. A process can thus ask whether it is the only holder of
// a byte that every user holds shared.
bool LockFileEx(HANDLE handle, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh, uint32_t lengthLow,
                uint32_t lengthHigh);

// Deletes a file; ERROR_SHARING_VIOLATION while any handle has it open.
bool DeleteFile(const char* name);

// Renames a file, replacing an existing target when asked; refused with
// ERROR_SHARING_VIOLATION while a handle has the source or the target open.
bool MoveFileEx(const char* from, const char* to, uint32_t flags);

// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY or
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when the name is missing.
uint32_t GetFileAttributes(const char* name);

// Whether any handle has the file open (tests and diagnostics).
bool IsFileHeld(const char* name);

} // namespace platform
