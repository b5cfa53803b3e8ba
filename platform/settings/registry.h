// The registry: a tree of named keys holding typed values.
//
// Keys are named by paths of parts separated by "\" under one of the root
// keys; names of keys and values compare without regard to case and keep
// the case they were created with. A value has a type (REG_SZ, REG_BINARY,
// REG_DWORD, ...) and a run of bytes; the bytes are kept as given, so a
// string stored without its terminator comes back without it.
//
// The whole registry of the user is one file, "registry" in the settings
// folder. Every change is written through at once: under a lock that orders
// the writers of all processes, the file is read afresh, changed and
// replaced whole (see settings_files.h), so a crash never leaves half of a
// change and two programs never lose each other's values. Readers load the
// file again whenever it was replaced since they last looked.
//
// Access masks are accepted and not enforced: the store belongs to one user.
//
// Stored form of the file, one entry a line:
//
//   ZERVA REGISTRY 1                              first line
//   key <path>                                    a key, by its full path
//   value <type> "<name>" :<hex bytes>            a value of the key above
//
// Paths and names are written with every byte below 0x21, above 0x7E and
// "%" and '"' as "%" and two hexadecimal digits; the value bytes are all in
// hexadecimal. The default value of a key has the empty name. Lines that do
// not read as one of these are skipped.
#pragma once

#include <cstdint>

#include "platform/base/last_error.h"

namespace platform {

// A key handle: one of the roots below or a key opened from one.
using HKEY = uintptr_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

// Options, access masks and dispositions of RegCreateKeyEx.
constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Every operation answers a Windows error number: 0 (ERROR_SUCCESS) on
// success, ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_INVALID_HANDLE for a key that is not open.

// Opens an existing key below key; a null or empty sub-key opens key again.
int32_t RegOpenKey(HKEY key, const char* subKey, HKEY* result);
int32_t RegOpenKeyEx(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result);

// Opens a key below key, creating it and the keys on the way when missing.
// disposition, when given, tells which of the two happened.
int32_t RegCreateKeyEx(HKEY key, const char* subKey, uint32_t reserved, const char* className,
                       uint32_t options, uint32_t access, const void* security, HKEY* result,
                       uint32_t* disposition);
int32_t RegCreateKey(HKEY key, const char* subKey, HKEY* result);

int32_t RegCloseKey(HKEY key);

// Reads a value (a null or empty name is the key's default value). type,
// when given, receives its type. With data null only its size is given back
// in size; with a buffer too small, size becomes the size needed and the
// answer is ERROR_MORE_DATA. A string value stored without its terminator
// gets one after its bytes when the buffer has room (not counted in size).
int32_t RegQueryValueEx(HKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                        uint32_t* size);

// Stores a value, replacing one of the same name.
int32_t RegSetValueEx(HKEY key, const char* name, uint32_t reserved, uint32_t type, const uint8_t* data,
                      uint32_t size);

int32_t RegDeleteValue(HKEY key, const char* name);

// Deletes a key that has no keys below it (ERROR_ACCESS_DENIED otherwise).
int32_t RegDeleteKey(HKEY key, const char* subKey);

} // namespace platform
