/*
 * Gives the data layer one object for a disk file or a serial port, over Windows-style calls of
 * the platform layer, with results as 16-bit codes where 0 is success. Opening goes through
 * OpenPath, which sets the handle and the full path only on success; Close resets both and deletes
 * a temporary file. Transfers test for an open handle, then branch to the port routines or to the
 * file calls, and a negative position means the current one. Free functions add byte locks, retry
 * pauses, error messages and name tests. Folder arguments may be null, a folder text or the search
 * marker.
 */
#include "data/files/disk_file.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "core/host/user_dialogs.h"
#include "core/memory/allocation.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "platform/base/environment.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/temp_files.h"

using namespace platform;

namespace {

// The longest search path read from ZERVA.
constexpr uint32_t SearchPathLimit = 260;

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

bool IsFolderText(const CountedString* folder) {
    // The marker is known by its address, not its content, so a copy of it would count as an
    // ordinary folder text.
    return folder != nullptr && folder != SearchMarker();
}

// folder + name, where the search marker and none both give the name alone.
std::string Joined(const CountedString& name, const CountedString* folder) {
    // No separator is added here: the folder text has to end in its own.
    return IsFolderText(folder) ? TextOf(*folder) + TextOf(name) : TextOf(name);
}

void SetText(CountedString& out, const std::string& text) {
    out.SetBytes(text.data(), static_cast<int32_t>(text.size()));
}

std::string UpperCased(std::string text) {
    UpperCaseBytes(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// The part after the last separator.
std::string BareName(const std::string& path) {
    size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? path : path.substr(last + 1);
}

} // namespace

const CountedString* SearchMarker() {
    static const CountedText<1> marker;
    return &marker;
}

// The reading flag only chooses the code for errors not listed here; the listed ones map alike in
// both directions.
int16_t MapWindowsFileError(uint32_t windowsError, bool reading) {
    switch (windowsError) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
        return FileNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return FileTooManyOpen;
    case ERROR_ACCESS_DENIED:
        return FileAccessDenied;
    case ERROR_NO_MORE_FILES:
        return FileNoMoreFiles;
    case ERROR_SHARING_VIOLATION:
        return FileSharingViolation;
    default:
        return reading ? FileReadFailed : FileWriteFailed;
    }
}

// The full path is stored with the real case of the names on disk.
void DiskFile::StoreFullPath(const char* path) {
    std::string full = platform::FullPath(platform::ResolvePath(path).c_str());
    // A full path that is empty or longer than 255 characters is not stored; the path as given
    // takes its place.
    if (full.empty() || full.size() > 255)
        full = path;
    SetText(m_path, full);
}

int16_t DiskFile::OpenPath(const char* path, bool readOnly, bool exclusive, uint32_t& windowsError) {
    uint32_t access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Exclusive use applies to writable opens only: with readOnly set the file is shared whatever
    // exclusive says.
    uint32_t share = readOnly || !exclusive ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE handle =
        CreateFile(path, access, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS);
    // On failure the members stay untouched, which lets OpenOnSearchPath call this again for one
    // candidate after another.
    if (handle == INVALID_HANDLE_VALUE) {
        windowsError = GetLastError();
        return MapWindowsFileError(windowsError, true);
    }
    m_handle = handle;
    StoreFullPath(path);
    windowsError = ERROR_SUCCESS;
    return 0;
}

int16_t DiskFile::Open(const CountedString& name, const CountedString* folder, bool readOnly,
                       bool exclusive) {
    if (IsOpen())
        Close();
    // Set after Close, which clears the flag.
    m_readOnly = readOnly;
    if (folder == SearchMarker())
        return OpenOnSearchPath(name, readOnly, exclusive);
    uint32_t windowsError = 0;
    return OpenPath(Joined(name, folder).c_str(), readOnly, exclusive, windowsError);
}

// Tries the name as it stands first, then each folder of ZERVA in order until one opens. Any
// failure moves on to the next folder, not just a missing file, and the code returned in the end
// is that of the last candidate tried. A name with a path of its own is not searched for.
int16_t DiskFile::OpenOnSearchPath(const CountedString& name, bool readOnly, bool exclusive) {
    if (IsOpen())
        Close();
    m_readOnly = readOnly;
    std::string bare = TextOf(name);
    uint32_t windowsError = 0;
    int16_t code = OpenPath(bare.c_str(), readOnly, exclusive, windowsError);
    if (code == 0 || NameHasPath(name))
        return code;
    char searchPath[SearchPathLimit + 1];
    uint32_t length = GetEnvironmentVariable("ZERVA", searchPath, sizeof searchPath);
    if (length == 0)
        return code;
    std::string elements = length > SearchPathLimit ? std::string() : std::string(searchPath, length);
    // When the value does not fit, GetEnvironmentVariable returns the size it needs with the
    // closing zero, so the second call can pass that length as its buffer size. A value of exactly
    // 260 characters still fits the first buffer.
    if (length > SearchPathLimit) {
        // Longer than the buffer: its first 260 characters are the path.
        std::string whole(length, '\0');
        GetEnvironmentVariable("ZERVA", whole.data(), length);
        elements = whole.substr(0, SearchPathLimit);
    }
    size_t start = 0;
    // With "/a;/b/" the candidates are "/a/" and "/b/" plus the name. After the last element start
    // is one past the size, which ends the loop.
    while (start <= elements.size()) {
        size_t end = elements.find(';', start);
        if (end == std::string::npos)
            end = elements.size();
        std::string folder = elements.substr(start, end - start);
        start = end + 1;
        // An empty element (a path that ends in ";") names no folder.
        if (folder.empty())
            continue;
        if (!IsFolderSeparator(folder.back()))
            folder += '/';
        std::string candidate = folder + bare;
        if (OpenPath(candidate.c_str(), readOnly, exclusive, windowsError) == 0)
            return 0;
    }
    return MapWindowsFileError(windowsError, true);
}

// Creates the file, or empties an existing one, then closes it and opens it again through Open, so
// that the sharing mode, the stored path and the flags are set in one place.
int16_t DiskFile::Create(const CountedString& name, const CountedString* folder, bool exclusive) {
    if (IsOpen())
        Close();
    std::string path = Joined(name, folder);
    HANDLE handle = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        return MapWindowsFileError(GetLastError(), false);
    CloseHandle(handle);
    return Open(name, folder, false, exclusive);
}

// Makes at most two attempts, first in the system's temporary folder, then in the current one; if
// the former cannot be had, only the current one is tried. Returns 1 when no attempt succeeds.
int16_t DiskFile::CreateTemporary() {
    if (IsOpen())
        Close();
    char folder[MAX_PATH];
    uint32_t length = GetTempPath(sizeof folder, folder);
    bool inCurrent = length == 0 || length >= sizeof folder;
    if (inCurrent)
        std::string(".").copy(folder, 2), folder[1] = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        char name[MAX_PATH];
        // The unique number 0 makes GetTempFileName create the file itself, so Open finds it
        // there, and a failed Open has to be followed by its deletion.
        if (GetTempFileName(folder, "ZV", 0, name) != 0) {
            String255 path;
            path.AssignCText(name);
            if (Open(path, nullptr, false, true) == 0) {
                // Set only once the file is open, as this flag makes Close delete whatever m_path
                // names.
                m_temporary = true;
                return 0;
            }
            platform::DeleteFile(name);
        }
        if (inCurrent)
            break;
        folder[0] = '.';
        folder[1] = 0;
        inCurrent = true;
    }
    return 1;
}

int16_t DiskFile::Close() {
    // Released before the open test, so that closing an object that is not open still frees the
    // buffer.
    m_transferBuffer.Resize(0);
    if (!IsOpen())
        return -1;
    int16_t code = 0;
    if (m_port)
        CloseCommPort(m_handle);
    else if (!CloseHandle(m_handle))
        code = MapWindowsFileError(GetLastError(), false);
    m_handle = INVALID_HANDLE_VALUE;
    // The file is deleted after its handle is closed and before m_path is cleared, since the path
    // is needed for it. The result of the deletion replaces that of the close.
    if (m_temporary) {
        m_temporary = false;
        code = DeleteDiskFile(m_path, nullptr);
    }
    m_port = false;
    m_readOnly = false;
    m_path.SetLength(0);
    return code;
}

void DiskFile::Destroy() {
    if (m_portName != nullptr) {
        // The name was built in storage from Allocate, so it goes back through Release and not
        // through delete. Close leaves it in place, and a port name therefore outlives the closing
        // of the port.
        Release(m_portName);
        m_portName = nullptr;
    }
}

void DiskFile::SetPortName(const CountedString& name) {
    if (m_portName == nullptr) {
        void* storage = Allocate(sizeof(String255));
        // Without memory no name is kept, and GetPortName goes on returning false.
        if (storage == nullptr)
            return;
        m_portName = new (storage) String255();
    }
    m_portName->Copy(name);
}

bool DiskFile::GetPortName(CountedString& out) const {
    if (m_portName == nullptr)
        return false;
    out.Copy(*m_portName);
    return true;
}

MemoryBlock& DiskFile::GetTransferBuffer() {
    // The block is made on first use and kept until Close. If memory is short it is left empty, so
    // callers have to be ready for a block without memory.
    if (!m_transferBuffer.HasMemory() && !m_transferBuffer.Resize(100))
        m_transferBuffer.Resize(0);
    return m_transferBuffer;
}

// Copies the handle value itself, so afterwards both objects stand for one open file, and a
// temporary one would be deleted by the Close of either. One of them has to give it up through
// Detach. A handle held here before is overwritten without being closed, and the transfer buffer
// is not copied.
void DiskFile::CopyFrom(const DiskFile& other) {
    if (this == &other)
        return;
    m_handle = other.m_handle;
    m_temporary = other.m_temporary;
    m_port = other.m_port;
    m_readOnly = other.m_readOnly;
    m_path.Copy(other.m_path);
    if (other.m_portName != nullptr)
        SetPortName(*other.m_portName);
    else
        Destroy();
}

// Forgets the file without closing its handle or deleting a temporary file; this is for an object
// whose handle now belongs to another one.
void DiskFile::Detach() {
    m_handle = INVALID_HANDLE_VALUE;
    m_temporary = false;
    m_port = false;
    m_readOnly = false;
    m_path.SetLength(0);
    Destroy();
}

int32_t DiskFile::Tell() const {
    int64_t position = 0;
    if (!IsOpen() || m_port || !SetFilePointerEx(m_handle, 0, &position, FILE_CURRENT))
        return 0;
    return static_cast<int32_t>(position);
}

int16_t DiskFile::Seek(int32_t position) {
    if (!IsOpen())
        return FileNotOpen;
    if (m_port)
        return 0;
    return SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN) ? 0 : FileReadFailed;
}

int32_t DiskFile::Size() const {
    int64_t size = 0;
    if (!IsOpen() || m_port || !GetFileSizeEx(m_handle, &size))
        return 0;
    return static_cast<int32_t>(size);
}

int16_t DiskFile::Truncate(int32_t length) {
    if (!IsOpen())
        return FileNotOpen;
    if (length < 0 || m_port)
        return 0;
    // The end is set at the file position, so the position moves first and stays at the new end
    // afterwards.
    if (!SetFilePointerEx(m_handle, length, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
        return MapWindowsFileError(GetLastError(), false);
    return 0;
}

int16_t DiskFile::Empty() {
    if (!IsOpen())
        return FileNotOpen;
    if (m_port) {
        // Flushed and purged: what waits in either direction is dropped.
        PurgeComm(m_handle);
        return 0;
    }
    if (!SetFilePointerEx(m_handle, 0, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
        return MapWindowsFileError(GetLastError(), false);
    return 0;
}

void DiskFile::Flush() {
    if (IsOpen() && !m_port)
        FlushFileBuffers(m_handle);
}

void DiskFile::SyncData() {
    // Unlike a full sync, fdatasync may leave out metadata that is not needed to read the data
    // back. The handle serves directly as the file descriptor, and a failure is not reported.
    if (IsOpen() && !m_port)
        ::fdatasync(m_handle);
}

// Reading fewer bytes than asked for is no error here. countRead is set only after a successful
// file read, so on an error or a count below 1 it keeps the caller's value; Read starts it at 0
// for that reason.
int16_t DiskFile::ReadAvailable(void* buffer, int32_t position, int32_t count, int32_t& countRead) {
    if (!IsOpen())
        return FileNotOpen;
    if (count < 1)
        return 0;
    if (m_port)
        return ReadPortAvailable(static_cast<uint8_t*>(buffer), count, countRead);
    if (position >= 0 && !SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN))
        return MapWindowsFileError(GetLastError(), true);
    uint32_t transferred = 0;
    if (!ReadFile(m_handle, buffer, static_cast<uint32_t>(count), &transferred))
        return MapWindowsFileError(GetLastError(), true);
    countRead = static_cast<int32_t>(transferred);
    return 0;
}

int16_t DiskFile::Read(void* buffer, int32_t position, int32_t count) {
    if (IsOpen() && m_port)
        return count < 1 ? 0 : ReadPort(static_cast<uint8_t*>(buffer), count);
    int32_t countRead = 0;
    int16_t code = ReadAvailable(buffer, position, count, countRead);
    // Reading 512 bytes at 512 from a file of 1000 gives 488 bytes and FileShortRead; those bytes
    // are in the buffer all the same.
    if (code == 0 && count > 0 && countRead < count)
        return FileShortRead;
    return code;
}

// Crash tests name the n-th write of a process in ZERVA_CRASH_AT_WRITE: the
// process kills itself just before that write, as a crash or a power cut
// would stop it. Read again in each process: a fork handler marks the count
// of a forked child as not yet read, so that the child counts anew without a
// system call on every write.
namespace {

struct CrashPoint {
    bool read = false;
    long limit = 0;
    long count = 0;
};

CrashPoint& TheCrashPoint() {
    static CrashPoint point;
    // The static initializer registers the handler once per process image; a forked child inherits
    // the registration, so its own children are reset too.
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { TheCrashPoint().read = false; });
        return true;
    }();
    (void)registered;
    return point;
}

} // namespace

void CrashAtNamedWrite() {
    CrashPoint& point = TheCrashPoint();
    if (!point.read) {
        point.read = true;
        point.count = 0;
        const char* text = std::getenv("ZERVA_CRASH_AT_WRITE");
        point.limit = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    }
    // With a limit of 3 two writes pass and the third is never made. Text that is not a number
    // gives 0, which turns the test off. SIGKILL cannot be caught, so no destructor or exit
    // handler tidies up.
    if (point.limit > 0 && ++point.count == point.limit)
        ::kill(::getpid(), SIGKILL);
}

int16_t DiskFile::Write(const void* buffer, int32_t position, int32_t count) {
    if (!IsOpen())
        return FileNotOpen;
    // On a file opened read-only nothing is written and the result is still 0.
    if (count < 1 || m_readOnly)
        return 0;
    if (m_port)
        return WritePort(static_cast<const uint8_t*>(buffer), count);
    // Placed after the early returns, so port writes and writes that do nothing are not counted.
    // WriteAt shares the same count.
    CrashAtNamedWrite();
    if (position >= 0 && !SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN))
        return MapWindowsFileError(GetLastError(), true);
    uint32_t transferred = 0;
    if (!WriteFile(m_handle, buffer, static_cast<uint32_t>(count), &transferred))
        return MapWindowsFileError(GetLastError(), true);
    return transferred < static_cast<uint32_t>(count) ? FileShortWrite : 0;
}

// Hands the position to the platform in the same call as the transfer, where Read first moves the
// file pointer in a separate step. Ports and negative positions have no use for that and go
// through Read.
int16_t DiskFile::ReadAt(void* buffer, int32_t position, int32_t count) {
    if (position < 0 || m_port)
        return Read(buffer, position, count);
    if (!IsOpen())
        return FileNotOpen;
    if (count < 1)
        return 0;
    uint32_t transferred = 0;
    if (!ReadFileAt(m_handle, buffer, static_cast<uint32_t>(count), position, &transferred))
        return MapWindowsFileError(GetLastError(), true);
    return transferred < static_cast<uint32_t>(count) ? FileShortRead : 0;
}

int16_t DiskFile::WriteAt(const void* buffer, int32_t position, int32_t count) {
    if (position < 0 || m_port)
        return Write(buffer, position, count);
    if (!IsOpen())
        return FileNotOpen;
    if (count < 1 || m_readOnly)
        return 0;
    CrashAtNamedWrite();
    uint32_t transferred = 0;
    if (!WriteFileAt(m_handle, buffer, static_cast<uint32_t>(count), position, &transferred))
        return MapWindowsFileError(GetLastError(), true);
    return transferred < static_cast<uint32_t>(count) ? FileShortWrite : 0;
}

int16_t DiskFile::SupportsLocking() {
    if (LockByte(*this, 0)) {
        UnlockByte(*this, 0);
        return 0;
    }
    // A lock violation means someone else holds the byte, which proves that locks work here. The
    // error has to be read straight after the failed attempt, before another call can change it.
    return GetLastError() == ERROR_LOCK_VIOLATION ? 0 : FileNoByteLocks;
}

void DiskFile::GetPath(CountedString& out, bool full) const {
    out.SetLength(0);
    // A port answers with its name exactly as it was set, neither upper-cased nor cut; without a
    // name out stays empty.
    if (m_port) {
        GetPortName(out);
        return;
    }
    if (!IsOpen())
        return;
    std::string path = TextOf(m_path);
    SetText(out, UpperCased(full ? path : BareName(path)));
}

// Compares without regard to case. For a bare name with the search marker only the last parts are
// compared, as the folder it would be found in is not known: SALES.DF1 then matches an open
// /data/sales.df1. Otherwise the full paths have to agree.
bool DiskFile::IsSameFile(const CountedString& name, const CountedString* folder) const {
    if (!IsOpen())
        return false;
    bool full = folder != SearchMarker() || NameHasPath(name);
    std::string wanted = Joined(name, folder);
    // Both sides in the same absolute form, so that "\" and "/" and relative
    // folders compare alike.
    if (full)
        wanted = platform::FullPath(wanted.c_str());
    std::string mine = TextOf(m_path);
    if (!full)
        mine = BareName(mine);
    return UpperCased(wanted) == UpperCased(mine);
}

bool LockBytes(DiskFile& file, uint32_t offset, uint32_t length) {
    // The zeros are the high halves of the 64-bit offset and length, so ranges start within the
    // first 4 GB.
    return platform::LockFile(file.Handle(), offset, 0, length, 0);
}

bool LockByte(DiskFile& file, uint32_t offset) {
    return LockBytes(file, offset, 1);
}

bool UnlockBytes(DiskFile& file, uint32_t offset, uint32_t length) {
    return platform::UnlockFile(file.Handle(), offset, 0, length, 0);
}

bool UnlockByte(DiskFile& file, uint32_t offset) {
    return UnlockBytes(file, offset, 1);
}

bool PauseForRetry() {
    // 20 ticks of a sixtieth of a second.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 * 1000 / 60);
    while (std::chrono::steady_clock::now() < end) {
        // A cancel ends the wait early with false; true means the time has passed and the caller
        // may try again. The loop does not sleep by itself.
        if (UserDialogs().pollForCancel(true))
            return false;
    }
    return true;
}

// Returns the code it was given, while the caller's variable becomes ErrorExplained once a message
// with the file name has been stored as the shared error text. For FileNotFound the result is
// FileNotFound and code is ErrorExplained. A code without a message leaves the variable unchanged.
int16_t ExplainFileError(int16_t& code, const CountedString& name, bool creating, bool writing) {
    int32_t text = 0;
    switch (code) {
    case FileReadFailed:
    case FileWriteFailed:
    case FileShortRead:
    case FileShortWrite:
        // Writing takes precedence over creating; a plain read failure gets no text and keeps its
        // code.
        text = writing ? TextFileWriteFailed : creating ? TextFileCreateFailed : 0;
        break;
    case FileNotFound:
        text = TextFileNotFound;
        break;
    case FileAccessDenied:
        text = TextFileAccessDenied;
        break;
    case FileSharingViolation:
        text = TextFileInUse;
        break;
    case FileNotReady:
        text = writing ? TextFileNotReadyWriting : TextFileNotReady;
        break;
    case FileCannotDelete:
        text = TextFileCannotDelete;
        break;
    default:
        break;
    }
    int16_t given = code;
    if (text == 0)
        return given;
    String255 message;
    LoadResourceText(text, message);
    message.SubstituteDollar(name);
    SetSharedErrorText(message, given);
    code = ErrorExplained;
    return given;
}

int16_t DeleteDiskFile(const CountedString& name, const CountedString* folder) {
    std::string path = Joined(name, folder);
    if (platform::DeleteFile(path.c_str()))
        return 0;
    uint32_t error = GetLastError();
    // A missing folder counts as a missing file; other failures become FileCannotDelete.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileNotFound : FileCannotDelete;
}

void PrefixFolder(CountedString& name, const CountedString* folder) {
    if (IsFolderText(folder))
        name.Insert(*folder, 1);
}

bool NameHasPath(const CountedString& name) {
    return FindChar(':', name) != 0 || FindChar('\\', name) != 0 || FindChar('/', name) != 0;
}

bool FileExists(const CountedString& name) {
    std::string path = TextOf(name);
    // Without wildcards the attributes decide, so the name of an existing folder counts too. An
    // empty name does not exist.
    if (path.find_first_of("*?") == std::string::npos)
        return !path.empty() && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::string native = ToNativeSeparators(path.c_str());
    size_t slash = native.rfind('/');
    // Wildcards work in the last part only; the folder is taken literally. For data\*.df1 the
    // folder is "data/" and the pattern "*.DF1", with both sides upper-cased so that case does not
    // matter.
    std::string folder = slash == std::string::npos ? "." : ResolvePath(native.substr(0, slash + 1).c_str());
    std::string pattern = UpperCased(slash == std::string::npos ? native : native.substr(slash + 1));
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(directory)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        if (::fnmatch(pattern.c_str(), UpperCased(entryName).c_str(), 0) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}
