// The component host: the registered entries of the component libraries,
// their catalogue and the frames of the calls running.
//
// One manager is made at start-up right after the main window; its scan
// loads every module of the externals folder that carries a component
// information resource, registers its entries and frees it again. The
// entries live until the manager shuts down; lookups run from the most
// recently registered entry, so of two entries of the same name the later
// one wins. The manager made last is the program's current one (the one
// the method language and the shell reach) until it goes.
//
// 16-bit component libraries and the thunk library that would reach them do
// not exist here: the thunk's entry points stay null and a 16-bit library is
// skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "externals/host/component_catalogue.h"
#include "externals/host/external_entry.h"

class ListHandle;
struct RoutineCallRequest;

// The texts of a library by number, as the scan reads them.
using EntryStringSource = std::function<std::string(uint32_t id)>;

// At most this many frames are held (slot 0 of the stack is never used).
constexpr int16_t ExternalFrameSlots = 50;

// What registering an entry takes.
struct EntryRegistration {
    std::string exportName;
    std::string libraryPath;
    std::string entryName;
    int16_t ordinal = 0;
    uint32_t kindTag = 0;
    int16_t formatFlags = 0;
    ExternalEntry** made = nullptr;
};

// One row of the externals list.
struct ExternalListRow {
    std::string fileName;
    std::string name; // the entry name, or the export name when it is empty
    std::string ordinal;
    std::string kind;
    std::string format; // "32 Bit" or "16 Bit"
};

class ExternalManager {
public:
    ZERVA_ALLOCATED_CLASS

    ExternalManager();
    ~ExternalManager();
    ExternalManager(const ExternalManager&) = delete;
    ExternalManager& operator=(const ExternalManager&) = delete;

    // ---- Discovery and registration ----
    // The start-up scan of the externals folder: the component libraries
    // registered, the libraries of the folder asked to open, the functions
    // numbered in key space 2 from 256.
    void ScanExternalFolder();
    // The scan of a given folder, without the library files (tests).
    void ScanFolder(const std::string& folder);
    bool Scanned() const { return m_scanned; }
    // Asks for every library file of the folder (the extension of text 440)
    // to be opened with its start-up item run.
    void OpenLibraryFiles(const std::string& folder);
    // Loads one library and registers its entries; false when its resource
    // could not be read.
    bool LoadComponentLibrary(const std::string& folder, const std::string& fileName, int16_t formatFlags);
    // Registers the entries of a library from its information resource's
    // bytes and its texts (an empty text: none); false when the resource is
    // too short.
    bool RegisterLibraryResource(const std::string& path, const uint8_t* info, uint32_t infoSize,
                                 const EntryStringSource& strings, int16_t formatFlags);
    // 0, or 1109 (ErrorOutOfMemory) when no memory is left for the entry.
    int16_t RegisterEntry(const EntryRegistration& registration);
    // Deletes every entry.
    void Shutdown();

    // ---- Lookups (entries without a library path are skipped) ----
    std::string EntryNameById(uint32_t entryId, int16_t keySpace) const;
    uint32_t EntryIdByName(const CountedString& name, int16_t keySpace) const;
    std::string EntryNameByKeys(int16_t key, int16_t keySpace) const;
    uint32_t EntryIdByKeys(int16_t key, int16_t keySpace) const;
    int16_t GroupKeyById(uint32_t entryId, int16_t keySpace) const;
    ExternalEntry* FindEntryById(uint32_t entryId, int16_t keySpace) const;
    // Gives the first entry of the tag without a key space the key space and
    // key; its entry id, 0 when none is left.
    uint32_t NumberNextEntry(uint32_t kindTag, int16_t keySpace, int16_t key);
    // The entries of the tag (all for tag 0).
    int32_t CountEntriesOfKind(uint32_t kindTag) const;
    // The externals list: one row per entry but those of "J4MP" libraries.
    std::vector<ExternalListRow> ExternalListRows() const;
    // The same into a list of five character columns; lines until the list
    // refuses one.
    void ListExternals(ListHandle& list) const;
    ExternalEntry* FirstEntry() const { return m_entries; }
    const ComponentCatalogue& Catalogue() const { return m_catalogue; }

    // ---- Calls ----
    // Calls the routine the request's text names, registering a library
    // name and an export name when the request allows it; 1 when nothing
    // could be called, else the entry's answer.
    int16_t CallRoutineByReference(const RoutineCallRequest& request);
    // The registered entry (with a library) whose entry name is the text's
    // first 80 characters, or without entry name whose export name is the
    // text, compared without regard to case; null when there is none.
    ExternalEntry* FindRoutine(const uint8_t* text, int32_t length) const;
    ExternalEntry* FindRoutine(const std::string& text) const {
        return FindRoutine(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    }
    // The routine a calculation's external function of the entry id calls:
    // the entry that the id's entry name (key space 2) finds as a routine
    // text (FindRoutine); null when no entry has the id. A compiled
    // calculation names its function by id at every evaluation, so the
    // answer is kept per id until the entries change.
    ExternalEntry* FunctionRoutineById(uint32_t entryId) {
        ExternalEntry* kept = KeptFunctionRoutineById(entryId);
        return kept != nullptr ? kept : FindFunctionRoutine(entryId);
    }
    // FunctionRoutineById's answer while it is kept for the id; null when
    // it is not (the search has not been made, or the entries changed).
    ExternalEntry* KeptFunctionRoutineById(uint32_t entryId) const {
        const KeptFunctionRoutine& kept = m_keptFunctionRoutines[entryId % KeptFunctionRoutines];
        return kept.stamp == m_entriesStamp && kept.entryId == entryId ? kept.routine : nullptr;
    }
    // The call of a found routine: the entry takes the kind asked for
    // (RoutineKindUnchanged: its own; a component's entry always keeps its
    // own and gives its position as function id to the caller's call
    // information), is loaded and sent message 0 first when it is a
    // component's entry not loaded, and is sent the message with the request
    // block; the caller's call information (null: none) is copied into the
    // entry. 1 when the load failed, else the entry's answer.
    int16_t CallRoutineEntry(ExternalEntry& entry, ComponentWord message, const ItemAddress* context,
                             ExternalCallFrame* callInfo, int16_t kind, ComponentWord* request);
    // CallRoutineEntry of message 1 and the kind of a function, with an
    // empty call information of the caller's.
    int16_t CallFunctionRoutine(ExternalEntry& entry, const ItemAddress& context);
    // Tells the manager that an entry's names, library, id or key space were
    // changed other than by the manager's own registering and numbering, so
    // that the routines kept for ids are looked up again.
    void EntriesChanged() { ++m_entriesStamp; }
    // The external command: the entry of the id in key space 1, loaded and
    // sent message 0 first when it is not loaded; 1 when there is none.
    int16_t CallEntryById(uint32_t entryId, ComponentWord message, const ItemAddress* context,
                          ExternalCallFrame* callerInfo, ComponentWord* request);
    void ReleaseEntries(const ItemAddress* context, const ExternalCallFrame* callInfo, bool releaseOthers,
                        bool releaseEventHandlers, bool full);
    ExternalEntry* ReleaseObjectLibrary(const ItemAddress* context, const ExternalCallFrame* callInfo,
                                        ExternalEntry* entry);
    void ReleaseExtensionsAndObjects(const ItemAddress* context);
    // Sends message 1 with the request to every loaded and initialised event
    // handler; true when one took the event. called tells whether any was
    // called (none: the event handlers count as inactive).
    bool BroadcastEvent(ComponentWord* request, const ItemAddress* context, bool& called);

    // ---- Frames ----
    // Pushes a frame copied from the entry's call information (null entry:
    // zeros with the context); false when the stack is full and no frame was
    // pushed.
    bool PushCallFrame(ExternalEntry* entry, const ItemAddress* context = nullptr) {
        if (m_frameTop >= ExternalFrameSlots - 1)
            return false;
        ExternalCallFrame& frame = m_frames[++m_frameTop];
        if (entry != nullptr) {
            frame = entry->m_callInfo;
        } else {
            frame.Clear();
            if (context != nullptr)
                frame.context.Copy(*context);
        }
        frame.entry = entry;
        return true;
    }
    // Takes the top frame off. A frame above the top is never read: the
    // push that reaches it again writes all of it.
    void PopCallFrame() {
        if (m_frameTop > 0)
            --m_frameTop;
    }
    int16_t FrameCount() const { return m_frameTop; }
    // The top frame: a copy of it, and its entry; null when there is none.
    ExternalEntry* CurrentCallInfo(ExternalCallFrame& out) const;
    bool CurrentCallContext(ItemAddress& out) const;
    // The frame at a depth from 1 (tests).
    const ExternalCallFrame* FrameAt(int16_t depth) const;

    // ---- The 16-bit thunk ----
    bool ThunkLoaded() const { return m_thunkModule != nullptr; }

private:
    void LoadThunkLibrary();
    // FunctionRoutineById's search, for an id whose routine is not kept.
    ExternalEntry* FindFunctionRoutine(uint32_t entryId);
    void RegisterLibraryEntries(const std::string& path, const ComponentInfoResource& info,
                                const EntryStringSource& strings, int16_t formatFlags);

    // The frames on the stack, 1 to m_frameTop (slot 0 is never used).
    ExternalCallFrame m_frames[ExternalFrameSlots];
    int16_t m_frameTop = 0;
    ExternalEntry* m_entries = nullptr;
    // Counts the changes of the entries; a routine kept for an id holds the
    // count it was found under.
    uint32_t m_entriesStamp = 1;
    struct KeptFunctionRoutine {
        uint32_t entryId = 0;
        uint32_t stamp = 0;
        ExternalEntry* routine = nullptr;
    };
    // The routines of the function ids called last, by the id's low bits.
    static constexpr uint32_t KeptFunctionRoutines = 8;
    KeptFunctionRoutine m_keptFunctionRoutines[KeptFunctionRoutines];
    ComponentCatalogue m_catalogue;
    bool m_scanned = false;
    // The thunk library and its entries; absent here.
    platform::HMODULE m_thunkModule = nullptr;
    void* m_thunkGetResource = nullptr;
    void* m_thunkCall = nullptr;
    void* m_thunkFree = nullptr;
    void* m_thunkLoad = nullptr;
    void* m_thunkRegisterCallback = nullptr;
    ExternalManager* m_previousCurrent = nullptr;
    // The program's current manager: the one made last of those that are
    // still there.
    static inline ExternalManager* s_current = nullptr;

    friend ExternalManager* CurrentExternalManager();
};

// The program's current manager; null when there is none.
inline ExternalManager* CurrentExternalManager() {
    return ExternalManager::s_current;
}

// Releases the libraries the calls loaded: at library close and at the end
// of the run.
void ReleaseExternalLibraries(const ItemAddress* context, bool full);
// Offers the request to the loaded event handlers; true when one took it
// (the window then answers the event result cell).
bool NotifyExternalEventHandlers(ComponentWord* request, const ItemAddress* context);
