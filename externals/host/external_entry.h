// The registered entries of the component libraries.
//
// The scan registers one ExternalEntry per entry string of a component
// library (a function, a command, an event handler, an object and its
// functions) or, for a routine library, per exported routine. The entries of
// one library share its first registered entry, the library head, whose load
// count and instance slot serve them all. A library is loaded when one of
// its entries is called and unloaded after the call, except event handlers
// and object libraries, which stay loaded until they are released. Between
// the calls the library head keeps the library mapped (one reference of the
// platform's) until it is released; a load of that mapping is counted on
// the head and reuses the entry point found in it.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "externals/components/common/component_protocol.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_frame.h"
#include "platform/modules/modules.h"

class ExternalManager;

// The load states of an entry.
constexpr uint8_t EntryNotLoaded = 0;
constexpr uint8_t EntryLoaded = 1;

class ExternalEntry {
public:
    // Made zero-filled by the program's allocator (its Release member hides
    // the allocator's, so the pair is spelt out).
    static void* operator new(std::size_t size) noexcept { return Allocate(static_cast<int32_t>(size)); }
    static void operator delete(void* block) noexcept { ::Release(block); }

    ExternalEntry();
    ExternalEntry(const ExternalEntry&) = delete;
    ExternalEntry& operator=(const ExternalEntry&) = delete;

    // Calls the entry with the message (ComponentMessage*), the caller's
    // context and a request block (null: a zero block for event handlers; the
    // request pointer for objects). Kinds 0 and 1 answer 0 when the call was
    // made and counted as done, else 1; other kinds the component's result
    // (0 when nothing was called).
    int16_t Call(ExternalManager& manager, ComponentWord message, const ItemAddress* context,
                 ComponentWord* request);

    // Loads the library unless it is a loaded event handler; false when the
    // library or its export cannot be found.
    bool EnsureLoaded() {
        if (m_kind == EntryKindEventHandler && m_loadState == EntryLoaded && m_entryPoint != nullptr)
            return true;
        return LoadOnce(true);
    }
    // EnsureLoaded and the entry point of the load.
    bool GetEntryPoint(void*& entryPoint) {
        entryPoint = nullptr;
        if (!EnsureLoaded())
            return false;
        entryPoint = m_entryPoint;
        return entryPoint != nullptr;
    }
    // Loads the library and gives the load to every entry of the library;
    // 1 on success, 0 on failure.
    int16_t Load();
    // Undoes one load.
    void Unload() {
        if (m_module == nullptr)
            return;
        // A load of the mapping took no reference of its own.
        if (HoldsOwnReference())
            UnloadOwnReference();
        else if (LoadCount() > 0)
            --LoadCount();
    }
    // Undoes every load: the library is released and every entry of it
    // marked not loaded.
    void Release();

    // The entry whose load count and instance slot the library uses.
    ExternalEntry* Head() { return m_libraryHead != nullptr ? m_libraryHead : this; }
    // Marks every entry of the library (from its head) with the load.
    void ShareLoadWithLibrary();
    // Marks every entry of the library not loaded.
    void MarkLibraryUnloaded();

    std::string ExportName() const;
    std::string LibraryPath() const;
    std::string EntryName() const;
    // The file name: the path after its last separator.
    std::string FileName() const;

    ExternalManager* m_manager = nullptr;
    ExternalEntry* m_next = nullptr;
    ExternalEntry* m_libraryHead = nullptr;
    CountedText<255> m_exportName;
    CountedText<255> m_libraryPath; // upper-cased
    int16_t m_ordinal = 0;
    CountedText<80> m_entryName;
    uint32_t m_kindTag = 0;
    int16_t m_kind = 0;
    int16_t m_position = 0;
    uint32_t m_entryId = 0;
    int16_t m_key = 0;
    int16_t m_keySpace = 0;
    platform::HMODULE m_module = nullptr;
    uint8_t m_initialised = 0;
    uint8_t m_loadState = EntryNotLoaded;
    ComponentWord m_instanceSlot = 0;
    int16_t m_formatFlags = 0;
    ExternalCallFrame m_callInfo;
    void* m_entryPoint = nullptr;
    int16_t m_loadCount = 0;
    int16_t* m_loadCounter = nullptr;
    // The mapping the platform keeps for the library between its loads
    // (held by the library head until the library is released).
    platform::HMODULE m_mapping = nullptr;
    // The entry point found in the mapping the library head held then:
    // while that mapping is held, a load of the library finds it there
    // without looking the export up again.
    void* m_mappedEntryPoint = nullptr;
    platform::HMODULE m_mappedFrom = nullptr;
    // The library's file as the file system names it, found at its first
    // load.
    std::string m_openPath;

private:
    int16_t& LoadCount() { return *Head()->m_loadCounter; }
    bool LoadOnce(bool append) {
        ExternalEntry* head = Head();
        // The library is mapped and its file known: the mapping's reference,
        // which the library head holds until the library is released, holds
        // the load too, and the entry point found in it serves again. A
        // release (MarkLibraryUnloaded) or a rescan (new entries) clears what
        // this reads, so the next load finds the library afresh.
        if (head->m_mapping != nullptr && m_mappedFrom == head->m_mapping && m_mappedEntryPoint != nullptr &&
            !head->m_openPath.empty()) {
            m_module = head->m_mapping;
            m_entryPoint = m_mappedEntryPoint;
            m_loadState = EntryLoaded;
            ++LoadCount();
            return true;
        }
        return LoadFromFile(append);
    }
    // Call's call of an entry of any kind but a function: true when an
    // event handler counted it as done; result takes the component's answer
    // of the other kinds.
    bool CallOtherKind(void* entryPoint, ComponentWord message, ComponentWord* request, ComponentWord* slot,
                       ComponentWord mainWindow, ComponentWord front, ComponentWord instance, int16_t& result);
    // LoadOnce's load of the library's file, apart from the load of the
    // mapping held.
    [[gnu::noinline]] bool LoadFromFile(bool append);
    // Unload's give-back of a reference of the entry's own.
    void UnloadOwnReference();
    // Whether the entry's load holds a reference of its own: one of
    // another module than the mapping the library head holds, whose
    // reference holds every load of the mapping.
    bool HoldsOwnReference() { return m_module != nullptr && m_module != Head()->m_mapping; }
};

// Loads the library at the path and finds its entry: the export by name,
// else (ordinal above 0) the export zerva_ordinal_<ordinal>. With append,
// the path is upper-cased and ".SO" appended when it has no ".SO". A path
// without folder is looked for in the program, the externals and the
// current folders. openPath, when given, caches the file's real name (used
// as it stands when not empty, set after a load). 0 on success, 1 when the
// library or its entry is missing (the library is then freed again).
int16_t LoadLibraryEntryPoint(platform::HMODULE& module, const std::string& path, const char* exportName,
                              int16_t ordinal, void*& entryPoint, int16_t& formatFlags, bool append,
                              std::string* openPath = nullptr);
