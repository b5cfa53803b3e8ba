/*
 * Loads shared libraries as counted modules and finds their exports and resources. A handle is the
 * address of a ModuleRecord, held either in the list of loaded modules or as the program's own
 * record. LoadLibrary and AddLibraryReference add references, and FreeLibrary drops them and
 * unloads at zero. The resource calls go through FindResource, which searches the module's sorted
 * table; what they find points into the module's own data, so it must not be used after the module
 * is unloaded. LoadString and LoadDialogTemplate fill the caller's storage instead.
 */
#include "platform/modules/modules.h"

#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/gui/user_library.h"
#include "platform/modules/dialog_template.h"
#include "platform/modules/resource_table.h"

namespace platform {

// The null fields tell the kinds of module apart: a loaded library has library set, a built-in one
// has builtInEntry set, and the program has neither.
struct ModuleRecord {
    void* library = nullptr; // dlopen handle; null for the program
    const ZervaResourceTable* table = nullptr;
    int references = 0;
    std::string path;
    void* (*builtInEntry)(const char* name) = nullptr; // set for the platform's own libraries
    // The exports found so far, by name: a module asked for the same export
    // on every call finds it without the loader.
    std::vector<std::pair<std::string, void*>> exports;
};

namespace {

// How many exports a module keeps found.
constexpr size_t MaximumKeptExports = 16;

// Records are held by pointer so that their addresses, which callers keep as handles, stay the
// same when the list grows or shrinks.
std::vector<std::unique_ptr<ModuleRecord>>& LoadedModules() {
    static std::vector<std::unique_ptr<ModuleRecord>> modules;
    return modules;
}

// A null table is an ordinary case, as for a library without the resource symbol: the module still
// loads, and its resource lookups find nothing.
const ZervaResourceTable* CheckedTable(const ZervaResourceTable* table) {
    if (table == nullptr || table->magic != ZervaResourceMagic || table->version != ZervaResourceVersion)
        return nullptr;
    return table;
}

ModuleRecord& ProgramModule() {
    static ModuleRecord program = [] {
        ModuleRecord record;
        record.table = CheckedTable(ZervaProgramResources());
        record.references = 1;
        return record;
    }();
    return program;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Libraries that the platform provides itself: the program loads them by
// name as it would a system library, and their entries are the platform's.
struct BuiltInLibrary {
    const char* name;
    void* (*entry)(const char* name);
};
const BuiltInLibrary BuiltInLibraries[] = {{UserLibraryName, &FindUserLibraryEntry}};

const BuiltInLibrary* FindBuiltInLibrary(const char* path) {
    // Only the last part of the path counts, and case is ignored, so a built-in library is found
    // whatever folder the caller names.
    for (const BuiltInLibrary& library : BuiltInLibraries)
        if (strcasecmp(BaseName(path), library.name) == 0)
            return &library;
    return nullptr;
}

// -1, 0 or 1 as entry sorts before, with or after (type, id).
int CompareEntry(const ZervaResource& entry, const char* type, uint32_t id) {
    int byType = std::strcmp(entry.type, type);
    if (byType != 0)
        return byType < 0 ? -1 : 1;
    return entry.id < id ? -1 : (entry.id > id ? 1 : 0);
}

const ZervaResourceTable* TableOf(HMODULE module) {
    // Checks the handle before following it; a null or unknown handle has no table.
    return IsModuleLoaded(module) ? module->table : nullptr;
}

int32_t ReadBigEndian32(const uint8_t* p) {
    // The highest byte comes first: 00 00 01 00 gives 256. Each byte is widened before the shift
    // so that the top one cannot overflow an int.
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                                p[3]);
}

// Fills the image from PNG bytes; false when they are no PNG.
bool ReadPng(const uint8_t* bytes, uint32_t size, ImageResource& out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of "IHDR", then 4
    // each of width and height. The size test must come first, as the comparisons read up to byte
    // 16.
    if (size < 24 || std::memcmp(bytes, signature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    // The image points at the given bytes and does not copy them.
    out.png = bytes;
    out.size = size;
    out.width = ReadBigEndian32(bytes + 16);
    out.height = ReadBigEndian32(bytes + 20);
    return true;
}

bool LoadImage(HMODULE module, uint32_t id, const char* type, ImageResource& out) {
    out = ImageResource{};
    HRSRC resource = FindResource(module, id, type);
    if (resource == nullptr)
        return false;
    return ReadPng(resource->bytes, resource->size, out);
}

} // namespace

HMODULE LoadLibrary(const char* path) {
    if (path == nullptr || *path == 0)
        return nullptr;
    // A library loaded under the same path takes one more reference without
    // asking the loader again.
    std::string_view wanted(path);
    for (auto& module : LoadedModules())
        if (module->library != nullptr && module->path == wanted) {
            ++module->references;
            return module.get();
        }
    if (const BuiltInLibrary* builtIn = FindBuiltInLibrary(path)) {
        for (auto& module : LoadedModules())
            if (module->builtInEntry == builtIn->entry) {
                ++module->references;
                return module.get();
            }
        auto record = std::make_unique<ModuleRecord>();
        record->references = 1;
        record->path = builtIn->name;
        record->builtInEntry = builtIn->entry;
        LoadedModules().push_back(std::move(record));
        return LoadedModules().back().get();
    }
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    // The loader answers the same handle for a library opened under another path, so this keeps
    // one record for each library. The record keeps its first path, and the other path comes
    // through here each time.
    for (auto& module : LoadedModules())
        if (module->library == library) {
            // The record holds one reference of the loader: the one this
            // open counted goes back at once.
            dlclose(library);
            ++module->references;
            return module.get();
        }
    auto record = std::make_unique<ModuleRecord>();
    record->library = library;
    record->references = 1;
    record->path = path;
    record->table =
        CheckedTable(static_cast<const ZervaResourceTable*>(dlsym(library, ZERVA_RESOURCE_SYMBOL)));
    LoadedModules().push_back(std::move(record));
    return LoadedModules().back().get();
}

// The handle is compared with the list before it is followed, so one that matches no record gets
// null. The program's handle is not in the list and gets null too.
HMODULE AddLibraryReference(HMODULE module) {
    if (module == nullptr)
        return nullptr;
    // The library loaded last is looked at first: it is the one most often
    // called.
    auto& modules = LoadedModules();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (it->get() == module) {
            ++module->references;
            return module;
        }
    return nullptr;
}

bool FreeLibrary(HMODULE module) {
    auto& modules = LoadedModules();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        if (it->get() != module)
            continue;
        // The handle is copied out because erase destroys the record that holds it.
        void* library = module->library;
        if (--module->references > 0)
            return true;
        // base() of a reverse iterator points one element further on, so the iterator is advanced
        // first to erase the very record that was found. The record leaves the list before
        // dlclose, so code that runs during unloading no longer finds the module.
        modules.erase(std::next(it).base());
        if (library != nullptr)
            dlclose(library);
        return true;
    }
    // The program's own handle is never freed (nor kept in the list).
    return module == &ProgramModule();
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (name == nullptr || !IsModuleLoaded(module))
        return nullptr;
    // This test must precede the next one: built-in records have a null library too and would be
    // searched as if they were the program.
    if (module->builtInEntry != nullptr)
        return module->builtInEntry(name);
    if (module->library == nullptr)
        return dlsym(RTLD_DEFAULT, name);
    std::string_view wanted(name);
    for (const auto& [exportName, address] : module->exports)
        if (exportName == wanted)
            return address;
    void* address = dlsym(module->library, name);
    // Failed lookups are not kept, so they ask the loader again.
    if (address != nullptr && module->exports.size() < MaximumKeptExports)
        module->exports.emplace_back(name, address);
    return address;
}

// Adds no reference, so the handle lasts only as long as somebody else's reference does. A match
// of either the full path or the last part is enough, with case counting, and the module loaded
// first wins.
HMODULE GetModuleHandle(const char* name) {
    if (name == nullptr)
        return &ProgramModule();
    for (auto& module : LoadedModules())
        if (module->path == name || std::strcmp(BaseName(module->path.c_str()), BaseName(name)) == 0)
            return module.get();
    return nullptr;
}

// Compares addresses without following the handle, so it can be asked about one that has already
// been freed.
bool IsModuleLoaded(HMODULE module) {
    if (module == nullptr)
        return false;
    for (auto& loaded : LoadedModules())
        if (loaded.get() == module)
            return true;
    return module == &ProgramModule();
}

HRSRC FindResource(HMODULE module, uint32_t id, const char* type) {
    const ZervaResourceTable* table = TableOf(module);
    if (table == nullptr || type == nullptr)
        return nullptr;
    // Halves the range [low, high), which relies on the table being sorted by type in strcmp order
    // and then by id. With 5 entries and the match at index 3, it looks at 2 (too small, low
    // becomes 3), at 4 (too large, high becomes 4) and then at 3.
    uint32_t low = 0, high = table->count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int order = CompareEntry(table->entries[middle], type, id);
        if (order == 0)
            return &table->entries[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

uint32_t SizeofResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? resource->size : 0;
}

const void* LoadResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? resource->bytes : nullptr;
}

int LoadString(HMODULE module, uint32_t id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // The buffer is ended before the lookup, so a missing string leaves an empty text and not old
    // contents.
    buffer[0] = 0;
    HRSRC resource = FindResource(module, id, RT_STRING);
    if (resource == nullptr)
        return 0;
    // An empty string's resource has no bytes at all.
    int count = resource->bytes != nullptr ? static_cast<int>(resource->size) : 0;
    // One place is kept for the terminating zero: a 6-byte string in a buffer of 5 gives 4
    // characters and the answer 4.
    if (count > size - 1)
        count = size - 1;
    if (count > 0)
        std::memcpy(buffer, resource->bytes, count);
    buffer[count] = 0;
    return count;
}

bool LoadBitmapResource(HMODULE module, uint32_t id, ImageResource& out) {
    return LoadImage(module, id, RT_BITMAP, out);
}

bool LoadIconResource(HMODULE module, uint32_t id, ImageResource& out) {
    return LoadImage(module, id, RT_ICON, out);
}

bool LoadCursorResource(HMODULE module, uint32_t id, ImageResource& out) {
    out = ImageResource{};
    HRSRC resource = FindResource(module, id, RT_CURSOR);
    // The hot spot takes the first 4 bytes, two little-endian words, and the PNG follows: 05 00 03
    // 00 puts it at 5, 3.
    if (resource == nullptr || resource->size < 4)
        return false;
    const uint8_t* bytes = resource->bytes;
    if (!ReadPng(bytes + 4, resource->size - 4, out))
        return false;
    // Set after ReadPng has succeeded, so a cursor with a bad image leaves the hot spot as the
    // reset above made it.
    out.hotSpotX = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    out.hotSpotY = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
    return true;
}

bool LoadDialogTemplate(HMODULE module, uint32_t id, DialogTemplate& out) {
    HRSRC resource = FindResource(module, id, RT_DIALOG);
    if (resource == nullptr) {
        // Cleared here because ReadDialogTemplate, which otherwise does it, is not reached.
        out = DialogTemplate{};
        return false;
    }
    return ReadDialogTemplate(resource->bytes, resource->size, out);
}

} // namespace platform
