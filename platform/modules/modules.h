// Loading modules and reading their resources.
//
// A module is the program itself or a shared library loaded by name
// (LoadLibrary over dlopen). Every module may carry a resource table
// (resource_table.h): numbered texts, dialog templates, bitmaps, icons,
// cursors and named binary resources, found by type name and number.
// Resources are constant data inside the module; "loading" and "locking"
// one only hands out its address, which stays valid until the module is
// freed.
#pragma once

#include <cstdint>

struct ZervaResource;
struct ZervaResourceTable;

// The program's own resource table, made by the resource compiler from the
// program's sources and linked into the program.
const ZervaResourceTable* ZervaProgramResources();

namespace platform {

struct ModuleRecord;
using HMODULE = ModuleRecord*;
using HRSRC = const ZervaResource*;

// Type names of the standard resources.
constexpr const char* RT_STRING = "STRING";
constexpr const char* RT_DIALOG = "DIALOG";
constexpr const char* RT_BITMAP = "BITMAP";
constexpr const char* RT_ICON = "ICON";
constexpr const char* RT_CURSOR = "CURSOR";

// Loads a shared library by path; null when it cannot be loaded. Loading the
// same library twice answers the same handle with a second reference. The
// libraries the platform provides itself (the user library "USER32.DLL")
// load by their name, in any case, without a file; their entries are the
// platform's.
HMODULE LoadLibrary(const char* path);

// Takes one more reference of a loaded library, as loading it again by the
// path it was loaded under does; null (and no reference) when the handle is
// not a loaded library.
HMODULE AddLibraryReference(HMODULE module);

// Drops one reference; the library is unloaded with the last. False for a
// handle that is not loaded (the program's own handle is never freed).
bool FreeLibrary(HMODULE module);

// The address of an exported function or object, or null.
void* GetProcAddress(HMODULE module, const char* name);

// The program's own module for a null name; otherwise a loaded library
// whose file name (with or without folder) matches, or null.
HMODULE GetModuleHandle(const char* name);

// Whether the handle names the program or a library that is loaded.
bool IsModuleLoaded(HMODULE module);

// Copies text number id of the module into buffer: at most size - 1
// characters and a terminator. Answers the number of characters copied,
// 0 when the text does not exist (buffer then holds an empty text).
int LoadString(HMODULE module, uint32_t id, char* buffer, int size);

// Finds a resource by type name and number; null when the module has none.
HRSRC FindResource(HMODULE module, uint32_t id, const char* type);
uint32_t SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes; they are part of the module and need no release.
const void* LoadResource(HMODULE module, HRSRC resource);
inline const void* LockResource(const void* loaded) {
    return loaded;
}

// A PNG image resource: a bitmap, an icon or a cursor with its hot spot.
struct ImageResource {
    const uint8_t* png = nullptr;
    uint32_t size = 0;
    int32_t width = 0, height = 0; // from the image header
    int16_t hotSpotX = 0, hotSpotY = 0;
};
bool LoadBitmapResource(HMODULE module, uint32_t id, ImageResource& out);
bool LoadIconResource(HMODULE module, uint32_t id, ImageResource& out);
bool LoadCursorResource(HMODULE module, uint32_t id, ImageResource& out);

// Dialog template number id, decoded; false when missing or malformed.
struct DialogTemplate;
bool LoadDialogTemplate(HMODULE module, uint32_t id, DialogTemplate& out);

} // namespace platform
