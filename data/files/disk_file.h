// The disk file layer: every byte the program reads from or writes to a
// file goes through a DiskFile.
//
// A DiskFile opens a file by name (optionally along the folder search path
// of the ZERVA variable), reads and writes at absolute positions, locks byte
// ranges for shared use, can be a delete-on-close temporary file, and turns
// Windows error numbers into the program's file error codes (numbers of
// resource texts, data_errors.h). It can also stand for a serial port; the
// port flag only makes the file operations here do nothing or the trivial
// thing.
//
// Folder arguments are a counted-string pointer: null or an empty text uses
// the name unchanged; SearchMarker() (compared by identity) looks the name
// up along the search path; any other text is put in front of the name
// unchanged (with its trailing separator).
//
// Paths: "/" and "\" both separate folders. Where this layer makes a path it
// uses "/", the separator of the system underneath.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "platform/base/files.h"
#include "platform/serial/serial_port.h"

// The folder text that means "along the search path".
const CountedString* SearchMarker();

class DiskFile {
public:
    DiskFile() = default;
    ~DiskFile() { Destroy(); }
    // Records are copied only on purpose, with CopyFrom.
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Opens an existing file; see the folder rule above. Read-only gives read
    // access shared for reading and writing; exclusive read and write access
    // shared with nobody; otherwise read and write shared for both.
    int16_t Open(const CountedString& name, const CountedString* folder, bool readOnly, bool exclusive);
    // Opens the name as it is, and when that fails and the name has no
    // folder, each folder of the ZERVA search path in turn.
    int16_t OpenOnSearchPath(const CountedString& name, bool readOnly, bool exclusive);
    // Creates the file or empties an existing one, then opens it (not
    // read-only). The search marker counts as no folder for the creation.
    int16_t Create(const CountedString& name, const CountedString* folder, bool exclusive);
    // A new empty file with the prefix "ZV" in the temporary folder (else the
    // current one), opened exclusively and deleted when closed; 1 on failure.
    int16_t CreateTemporary();
    // Closes the handle (deleting a temporary file); -1 when already closed.
    int16_t Close();
    // Releases the port name; the end of the record's life (does not close).
    void Destroy();

    // Opens a port by its name ("COM1" to "COM4", "LPT1" to "LPT3" or any
    // name the settings store maps; see PortDevicePath): read and write,
    // shared with nobody, never created. 0 sets the port flag; a failure
    // clears it, drops the port name and gives MapPortError of the error.
    int16_t OpenPort(const CountedString& portName);
    // Sets the line of an open port from a settings text ("9600,n,8,1" and
    // items 5 to 7 of handshake and the two port characters), or without a
    // text (null or empty) from the saved state. outFlag is set false. 1202
    // when closed; 0 and nothing done for a file; 1221 for a bad port
    // character; the mapped error when the line refuses. A parallel port
    // takes only the port characters and gives 0.
    int16_t ConfigurePort(const platform::DCB* savedState, bool& outFlag, const CountedString* settings);

    void SetPortName(const CountedString& name);
    bool GetPortName(CountedString& out) const;
    // The transfer buffer of output channels: 100 bytes when it had no
    // storage yet (empty when that fails).
    MemoryBlock& GetTransferBuffer();
    // Takes the other record's handle, flags, path and a copy of its port
    // name. The two then share one open handle, and only one may close it.
    // The transfer buffer stays the other's: a copy has none.
    void CopyFrom(const DiskFile& other);
    // Makes the record closed without closing its handle, which belongs to
    // another record (the end of a copy's life).
    void Detach();

    int32_t Tell() const;
    int16_t Seek(int32_t position);
    int32_t Size() const;
    int16_t Truncate(int32_t length);
    int16_t Empty();
    void Flush();
    // The file's bytes and what reading them back needs (its length) on
    // the disk; its times may follow later.
    void SyncData();

    // Reads count bytes at position (a negative one reads at the current
    // position): 1207 when fewer came.
    int16_t Read(void* buffer, int32_t position, int32_t count);
    // The same, but a short read is no error; the count read is given back
    // (left untouched when count < 1).
    int16_t ReadAvailable(void* buffer, int32_t position, int32_t count, int32_t& countRead);
    // Writes count bytes at position; nothing for count < 1 or a read-only
    // record; 1208 when fewer were written.
    int16_t Write(const void* buffer, int32_t position, int32_t count);
    // Read and Write at a position that is given, leaving the record's
    // position where it was: one system call where Read and Write take two.
    // The block cache and the spill file transfer their blocks with them.
    int16_t ReadAt(void* buffer, int32_t position, int32_t count);
    int16_t WriteAt(const void* buffer, int32_t position, int32_t count);

    // 0 when byte locks work here (also when another program holds byte 0),
    // 1116 when the file system has none.
    int16_t SupportsLocking();

    // The full path (full) or the name after the last separator, upper-cased;
    // the port name for a port; empty when closed.
    void GetPath(CountedString& out, bool full) const;
    // Whether folder + name names this record's file (upper-cased; full paths
    // unless the folder is the search marker and the name has no folder).
    bool IsSameFile(const CountedString& name, const CountedString* folder) const;

    bool IsOpen() const { return m_handle != platform::INVALID_HANDLE_VALUE; }
    platform::HANDLE Handle() const { return m_handle; }
    bool IsPort() const { return m_port; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsTemporary() const { return m_temporary; }
    const CountedString& FullPath() const { return m_path; }
    void SetPortFlag(bool port) { m_port = port; }

private:
    int16_t ReadPort(uint8_t* buffer, int32_t count);
    int16_t ReadPortAvailable(uint8_t* buffer, int32_t count, int32_t& countRead);
    int16_t WritePort(const uint8_t* buffer, int32_t count);
    int16_t DrainPort();
    int16_t OpenPath(const char* path, bool readOnly, bool exclusive, uint32_t& windowsError);
    void StoreFullPath(const char* path);

    platform::HANDLE m_handle = platform::INVALID_HANDLE_VALUE;
    bool m_temporary = false;
    bool m_port = false;
    bool m_readOnly = false;
    MemoryBlock m_transferBuffer;
    CountedString* m_portName = nullptr; // a String255 from Allocate, or none
    String255 m_path;
};

// The file error code of a Windows error number: 0, or 1201, 1255, 1203,
// 1256, 1204 for errors 2, 4, 5, 18, 32, else 1001 when reading and 1002
// when not.
int16_t MapWindowsFileError(uint32_t windowsError, bool reading);

// The crash tests' failpoint, called before every write of a data file or
// its journal: the process kills itself at the n-th write of
// ZERVA_CRASH_AT_WRITE.
void CrashAtNamedWrite();

// The program's file error code of a port's Windows error: 2 gives 1244, 5
// 1248, 85 1218, 110 1250, anything else 1.
int16_t MapPortError(uint32_t windowsError);

// The device a port name stands for: the value of that name (upper-cased,
// without a trailing ":") in the "Ports" section of the settings store, else
// the default of COM1 to COM4 (/dev/ttyS0 to 3) and LPT1 to LPT3 (/dev/lp0
// to 2); empty for any other name.
std::string PortDevicePath(const CountedString& portName);

// Takes the next item of a settings text: the characters up to the next
// ",", upper-cased, keeping the first three above a space; the item and its
// "," are removed from the text. False when the text was empty.
bool NextSettingItem(CountedString& text, CountedString& item);

// The two program-wide port characters, set by items 6 and 7 of a port's
// settings (0 stands for 10 and 6) and by the port parameters window; report
// output takes them over when it starts. Both 0 until set.
struct PortCharacters {
    uint8_t first = 0;
    uint8_t second = 0;
};
PortCharacters& ThePortCharacters();

// Exclusive locks of one byte or a range at a 32-bit offset; true when
// granted. They never wait.
bool LockByte(DiskFile& file, uint32_t offset);
bool LockBytes(DiskFile& file, uint32_t offset, uint32_t length);
bool UnlockByte(DiskFile& file, uint32_t offset);
bool UnlockBytes(DiskFile& file, uint32_t offset, uint32_t length);

// Waits 20 ticks (a third of a second) between attempts to take a lock,
// running the long-operation pump; false as soon as the user cancels.
bool PauseForRetry();

// Deletes folder + name: 0, 1201 when missing, 1216 on any other failure.
int16_t DeleteDiskFile(const CountedString& name, const CountedString* folder);
// Turns a file error into an explained one: for the codes that have a text
// of their own (below) that text, with the name in place of its first "$",
// becomes the shared error text, the code is remembered beside it as the
// last file error, and code becomes 101 (ErrorExplained). Answers the code
// it was given; any other code passes through unchanged.
//   1001, 1002, 1207, 1208   222 writing, else 221 creating, else none
//   1201                     227
//   1203                     228
//   1204                     229
//   1205                     231 writing, else 232
//   1216                     226
int16_t ExplainFileError(int16_t& code, const CountedString& name, bool creating, bool writing);
// Puts the folder text in front of the name, unless it is none or the marker.
void PrefixFolder(CountedString& name, const CountedString* folder);
// Whether the name holds a folder: ":", "\" or "/".
bool NameHasPath(const CountedString& name);
// Whether a file or folder of that name exists; "*" and "?" in the last part
// match any characters or one, ignoring case.
bool FileExists(const CountedString& name);
