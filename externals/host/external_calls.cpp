// Loading and calling entries, the frame stack, releasing libraries and the
// event broadcast.
#include <cstring>

#include "core/host/program_state.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"
#include "externals/host/external_trace.h"
#include "externals/host/host_callback.h"
#include "externals/host/module_format.h"
#include "platform/base/paths.h"

#include <filesystem>
#include <unistd.h>

namespace {

// Changes ASCII letters only, whatever the locale; all other bytes pass through.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The error_code form makes an unreadable or missing path answer false instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The file the program means by the path: a path without folder is looked
// for in the program, the externals and the current folders; every path is
// opened by its real case.
std::string RealModulePath(const std::string& path) {
    // A path with a folder is only resolved to its real case; whether the file exists shows when
    // it is loaded.
    if (path.find('/') != std::string::npos || path.find('\\') != std::string::npos)
        return platform::ResolvePath(path.c_str());
    std::string externals = GetExternalFolderPath();
    // The program folder is the parent of the externals folder: "/app/externals" gives "/app".
    std::string program = externals.substr(0, externals.rfind('/'));
    char current[4096];
    std::string folders[] = {program, externals, getcwd(current, sizeof current) != nullptr ? current : "."};
    for (const std::string& folder : folders) {
        std::string candidate = platform::ResolvePath((folder + "/" + path).c_str());
        if (FileExists(candidate))
            return candidate;
    }
    // A name found in none of the folders goes back unchanged, and the load that follows decides.
    return path;
}

ComponentWord Word(const void* pointer) {
    return reinterpret_cast<ComponentWord>(pointer);
}

} // namespace

// ---- Entries ----

ExternalEntry::ExternalEntry() : m_loadCounter(&m_loadCount) {}

std::string ExternalEntry::ExportName() const {
    return std::string(reinterpret_cast<const char*>(m_exportName.Text()), m_exportName.Length());
}
std::string ExternalEntry::LibraryPath() const {
    return std::string(reinterpret_cast<const char*>(m_libraryPath.Text()), m_libraryPath.Length());
}
std::string ExternalEntry::EntryName() const {
    return std::string(reinterpret_cast<const char*>(m_entryName.Text()), m_entryName.Length());
}
std::string ExternalEntry::FileName() const {
    // Backslash and colon count as separators too, so "C:\ext\calc.so" gives "calc.so".
    std::string path = LibraryPath();
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Answers 0 when both library and entry point were found, else 1 with both null. On success the
// caller holds one platform reference to the module and must give it back. A filled openPath is
// opened as it stands, and path is then ignored.
int16_t LoadLibraryEntryPoint(platform::HMODULE& module, const std::string& path, const char* exportName,
                              int16_t ordinal, void*& entryPoint, int16_t& formatFlags, bool append,
                              std::string* openPath) {
    module = nullptr;
    entryPoint = nullptr;
    if (formatFlags == FormatFlagsUnknown)
        formatFlags = 0;
    // 16-bit libraries cannot be loaded: there is no thunk to them.
    if ((formatFlags & FormatFlagSixteenBit) != 0)
        return 1;
    std::string found;
    if (openPath == nullptr || openPath->empty()) {
        std::string name = path;
        if (append) {
            name = Upper(name);
            // The name is in upper case by now, so "calc" and "calc.so" both become "CALC.SO";
            // RealModulePath then finds the file's real case.
            if (name.find(".SO") == std::string::npos)
                name += ".SO";
        }
        found = RealModulePath(name);
    }
    const std::string& real = found.empty() ? *openPath : found;
    module = platform::LoadLibrary(real.c_str());
    if (module == nullptr)
        return 1;
    // Kept before the entry point is looked up: even if the export is missing, the next load can
    // skip the folder search.
    if (openPath != nullptr && !found.empty())
        *openPath = found;
    entryPoint = platform::GetProcAddress(module, exportName);
    // An export missing by name is tried once more under the ordinal prefix and its number; an
    // ordinal of 0 or below means there is none.
    if (entryPoint == nullptr && ordinal > 0)
        entryPoint = platform::GetProcAddress(
            module, (std::string(ZERVA_COMPONENT_ORDINAL_PREFIX) + std::to_string(ordinal)).c_str());
    if (entryPoint == nullptr) {
        // The caller gets no module on failure, so the reference just taken has to be given back
        // here.
        platform::FreeLibrary(module);
        module = nullptr;
        return 1;
    }
    return 0;
}

// Loads the library for this entry and keeps what belongs to the whole library, the path that was
// opened and the lasting mapping, in the head entry. On failure the entry's own state stays as it
// was.
bool ExternalEntry::LoadFromFile(bool append) {
    ExternalEntry* head = Head();
    platform::HMODULE module = nullptr;
    void* entryPoint = nullptr;
    // The path is read only until the library's file was found.
    std::string path = head->m_openPath.empty() ? LibraryPath() : std::string();
    if (LoadLibraryEntryPoint(module, path, m_exportName.CText(), m_ordinal, entryPoint, m_formatFlags,
                              append, &head->m_openPath) != 0)
        return false;
    // The platform keeps the library mapped between the loads of its calls,
    // until the library is released: the first load's reference becomes the
    // mapping's, a later load of the same mapping gives its own back at once.
    if (head->m_mapping == nullptr)
        head->m_mapping = module;
    else if (module == head->m_mapping)
        platform::FreeLibrary(module);
    m_module = module;
    m_entryPoint = entryPoint;
    // The entry point is remembered together with the mapping it was found in, since the address
    // means nothing once that mapping is gone.
    if (module == head->m_mapping) {
        m_mappedEntryPoint = entryPoint;
        m_mappedFrom = head->m_mapping;
    }
    m_loadState = EntryLoaded;
    ++LoadCount();
    return true;
}

// Answers 1 for success and 0 for failure, the reverse of LoadLibraryEntryPoint.
int16_t ExternalEntry::Load() {
    if (!LoadOnce(false))
        return 0;
    ShareLoadWithLibrary();
    return 1;
}

// Gives the other entries of the library this entry's module, state and entry point. CallEntryById
// then finds them loaded, so it neither loads the library again nor sends them the loaded message.
void ExternalEntry::ShareLoadWithLibrary() {
    ExternalEntry* head = Head();
    if (m_manager == nullptr || m_libraryHead == nullptr)
        return;
    for (ExternalEntry* other = m_manager->FirstEntry(); other != nullptr; other = other->m_next)
        if (other != this && other->m_libraryHead == head) {
            other->m_module = m_module;
            other->m_loadState = m_loadState;
            other->m_entryPoint = m_entryPoint;
        }
}

// Only forgets the addresses and gives no reference back, so references must be released before it
// runs; afterwards m_module is no longer there to free.
void ExternalEntry::MarkLibraryUnloaded() {
    ExternalEntry* head = Head();
    auto clear = [](ExternalEntry* entry) {
        entry->m_module = nullptr;
        entry->m_entryPoint = nullptr;
        entry->m_mappedEntryPoint = nullptr;
        entry->m_mappedFrom = nullptr;
        entry->m_loadState = EntryNotLoaded;
    };
    // Done before the walk, because an entry without manager or library head is not reached by it.
    clear(this);
    if (m_manager == nullptr || m_libraryHead == nullptr)
        return;
    for (ExternalEntry* other = m_manager->FirstEntry(); other != nullptr; other = other->m_next)
        if (other->m_libraryHead == head)
            clear(other);
}

// The count falls only when the platform accepted the release, and it stays at 0 or above.
void ExternalEntry::UnloadOwnReference() {
    if (platform::FreeLibrary(m_module) && LoadCount() > 0)
        --LoadCount();
}

// Works off all counted loads, then the mapping's own reference, and only then clears the
// addresses in every entry of the library.
void ExternalEntry::Release() {
    while (LoadCount() > 0 && m_module != nullptr) {
        // A load without a reference of its own is just counted down. If the platform refuses to
        // free one, the loop ends with a count above 0 and the mapping below is kept.
        if (HoldsOwnReference() && !platform::FreeLibrary(m_module))
            break;
        --LoadCount();
    }
    ExternalEntry* head = Head();
    if (LoadCount() == 0 && head->m_mapping != nullptr) {
        platform::FreeLibrary(head->m_mapping);
        head->m_mapping = nullptr;
    }
    MarkLibraryUnloaded();
}

// Runs one message through the component: it finds the entry point, pushes the frame, calls by
// kind, pops the frame and then unloads or releases as the message demands. Functions and event
// handlers answer 0 for done and 1 for not done; the other kinds answer with the component's own
// result, or 0 when no call was made.
int16_t ExternalEntry::Call(ExternalManager& manager, ComponentWord message, const ItemAddress* context,
                            ComponentWord* request) {
    ExternalCallState& state = ExternalCalls();
    ExternalCallInProgress inProgress(state);
    void* entryPoint = nullptr;
    // A call that can have no frame of its own is not made: its services
    // would read another call's parameters.
    if (manager.FrameCount() >= ExternalFrameSlots - 1 || !GetEntryPoint(entryPoint))
        return m_kind == EntryKindFunction || m_kind == EntryKindEventHandler ? 1 : 0;
    if (state.traceOn && m_kind != EntryKindEventHandler)
        TraceExternalCall(static_cast<int32_t>(message), *this);
    state.lastEntryPoint = entryPoint;
    if (context != nullptr)
        m_callInfo.context.Copy(*context);
    // m_callInfo outlives the call, so without this an event would still show the command line of
    // an earlier call.
    if (m_kind == EntryKindEventHandler && message != ComponentMessageLoaded)
        m_callInfo.commandLine = nullptr;
    // The frame is copied from m_callInfo, so the context and command line must be set before
    // this.
    manager.PushCallFrame(this);

    ExternalEntry* head = Head();
    // One slot serves the whole library: what a component stores there in one call, the library's
    // other entries find in theirs.
    ComponentWord* slot = &head->m_instanceSlot;
    ComponentCallWindows windows = ProgramState().application.componentCallWindows();
    platform::HWND mainWindow = windows.mainWindow;
    // The component gets 0 as front window when the main window itself is the active one.
    ComponentWord frontWord = windows.activeWindow == mainWindow ? 0 : Word(windows.activeWindow);
    ComponentWord instance = Word(windows.instance);
    int16_t result = 0;
    bool done = false;
    if (m_kind == EntryKindFunction) {
        // The function's return value is not used; what it has to tell the host goes through
        // HostCallback.
        reinterpret_cast<ComponentEntryFunction>(entryPoint)(message, slot, Word(mainWindow), frontWord,
                                                             instance, HostCallback);
        done = true;
    } else {
        done = CallOtherKind(entryPoint, message, request, slot, Word(mainWindow), frontWord, instance, result);
    }
    manager.PopCallFrame();

    // The flag must fall before the release starts: the release runs through Call again, which
    // would otherwise see it set and begin another release, without end.
    if (state.releaseRequested) {
        state.releaseRequested = false;
        // An event handler gets the release message itself. A request from another kind releases
        // the loaded event handlers only, and not those with a plain kind tag, because full is
        // false.
        if (m_kind == EntryKindEventHandler)
            Call(manager, ComponentMessageRelease, context, nullptr);
        else
            manager.ReleaseEntries(context, nullptr, false, true, false);
    } else if (message == ComponentMessageCall) {
        // An ordinary call gives its load back at once; an event handler stays loaded to receive
        // the next event.
        if (m_kind != EntryKindEventHandler)
            Unload();
    } else if (message == ComponentMessageRelease) {
        Release();
    } else if (m_kind == EntryKindObject && message != ComponentMessageLoaded) {
        Unload();
    }
    if (m_kind == EntryKindFunction || m_kind == EntryKindEventHandler)
        return done ? 0 : 1;
    return result;
}

// Event handlers report through the return value. Extensions and objects report through result and
// leave the return value false, which Call does not look at for them.
bool ExternalEntry::CallOtherKind(void* entryPoint, ComponentWord message, ComponentWord* request,
                                  ComponentWord* slot, ComponentWord mainWindow, ComponentWord front,
                                  ComponentWord instance, int16_t& result) {
    auto callSix = [&] {
        return reinterpret_cast<ComponentEntryFunction>(entryPoint)(message, slot, mainWindow, front, instance,
                                                                    HostCallback);
    };
    bool done = false;
    switch (m_kind) {
    case EntryKindEventHandler:
        // A handler hears the loaded message once; m_initialised blocks a repeat until a release
        // message resets it.
        if (message == ComponentMessageLoaded && m_initialised != 0)
            break;
        {
            // The handler reads an event block even when there is no request, so a zeroed one
            // stands in for the length of the call.
            ComponentEventRequest zeros{};
            ComponentWord* block = request != nullptr ? request : reinterpret_cast<ComponentWord*>(&zeros);
            int16_t answer = reinterpret_cast<EventHandlerEntryFunction>(entryPoint)(
                block, &ExternalCalls().eventResult, message, slot, mainWindow, front, instance, HostCallback);
            // Only for the call message does the answer count: 0 means the handler did not take
            // the event. Any other message is done once it was delivered.
            done = message != ComponentMessageCall || answer != 0;
        }
        if (message == ComponentMessageLoaded)
            m_initialised = 1;
        else if (message == ComponentMessageRelease)
            m_initialised = 0;
        break;
    case EntryKindExtension:
        result = callSix();
        break;
    // The request's address, for a field the binding's record, replaces whatever the shared slot
    // held, so an object cannot keep data there between calls.
    case EntryKindObject:
        *slot = reinterpret_cast<ComponentWord>(request);
        result = callSix();
        break;
    default:
        break;
    }
    return done;
}

// ---- The manager's calls ----

int16_t ExternalManager::CallEntryById(uint32_t entryId, ComponentWord message, const ItemAddress* context,
                                       ExternalCallFrame* callerInfo, ComponentWord* request) {
    // An unknown id and a failed load both answer 1, the value that also means not done for
    // functions and event handlers.
    ExternalEntry* entry = FindEntryById(entryId, KeySpaceCommands);
    if (entry == nullptr)
        return 1;
    if (entry->m_loadState != EntryLoaded) {
        if (entry->Load() == 0)
            return 1;
        // The loaded message runs with cleared call information, so the component sees no command
        // line or result variable yet.
        entry->m_callInfo.Clear();
        // Entries of one library can share an export, and the position is what tells the component
        // which function is meant.
        entry->m_callInfo.functionId = entry->m_position;
        if (callerInfo != nullptr)
            callerInfo->functionId = entry->m_position;
        if (int16_t result = entry->Call(*this, ComponentMessageLoaded, context, nullptr); result != 0)
            return result;
    }
    if (callerInfo != nullptr) {
        callerInfo->functionId = entry->m_position;
        // The entry takes a copy of the caller's information and then names itself in it, as the
        // caller's frame may hold another entry or none. Without callerInfo the information
        // already in the entry is used again.
        entry->m_callInfo = *callerInfo;
        entry->m_callInfo.entry = entry;
    }
    return entry->Call(*this, message, context, request);
}

void ExternalManager::ReleaseEntries(const ItemAddress* context, const ExternalCallFrame* callInfo,
                                     bool releaseOthers, bool releaseEventHandlers, bool full) {
    for (ExternalEntry* entry = m_entries; entry != nullptr;) {
        ExternalEntry* next = entry->m_next;
        bool selected = entry->m_kind == EntryKindEventHandler ? releaseEventHandlers : releaseOthers;
        // Objects and extensions are passed over whatever the flags say;
        // ReleaseExtensionsAndObjects deals with them.
        if (entry->m_kind == EntryKindObject || entry->m_kind == EntryKindExtension || !selected) {
            entry = next;
            continue;
        }
        // A library headed by an object is released as a whole through its head, and the walk goes
        // on behind that head.
        if (full && entry->m_libraryHead != nullptr && entry->m_libraryHead->m_kind == EntryKindObject) {
            entry = ReleaseObjectLibrary(context, callInfo, entry);
            continue;
        }
        // Entries with one of these three tags stay loaded unless the release is full.
        bool plainTag = entry->m_kindTag == KindTag7FNC || entry->m_kindTag == KindTag7CMD ||
                        entry->m_kindTag == KindTag7OBJ;
        if (entry->m_loadState == EntryLoaded && (full || !plainTag)) {
            if (callInfo != nullptr)
                entry->m_callInfo = *callInfo;
            else
                entry->m_callInfo.Clear();
            entry->Call(*this, ComponentMessageRelease, context, nullptr);
            // An entry with a position shares its library with others, so one release message
            // serves them all and the walk continues behind the library's head.
            if (entry->m_position != 0 && entry->m_libraryHead != nullptr) {
                entry->MarkLibraryUnloaded();
                next = entry->m_libraryHead->m_next;
            }
        }
        entry = next;
    }
}

// Sends the release to the library's head, whichever entry led here, and returns the entry behind
// the head for the caller's walk.
ExternalEntry* ExternalManager::ReleaseObjectLibrary(const ItemAddress* context,
                                                     const ExternalCallFrame* callInfo,
                                                     ExternalEntry* entry) {
    ExternalEntry* head = entry->Head();
    if (callInfo != nullptr)
        head->m_callInfo = *callInfo;
    else
        head->m_callInfo.Clear();
    // The call information was set or cleared first, so the release does not run with the command
    // line of an earlier call.
    head->Call(*this, ComponentMessageRelease, context, nullptr);
    head->MarkLibraryUnloaded();
    return head->m_next;
}

void ExternalManager::ReleaseExtensionsAndObjects(const ItemAddress* context) {
    for (ExternalEntry* entry = m_entries; entry != nullptr;) {
        ExternalEntry* next = entry->m_next;
        if (entry->m_loadState == EntryLoaded &&
            (entry->m_kind == EntryKindExtension || entry->m_kind == EntryKindObject)) {
            entry->m_initialised = 0;
            // The returned entry replaces the saved next, since the whole library has been dealt
            // with.
            next = ReleaseObjectLibrary(context, nullptr, entry);
        }
        entry = next;
    }
}

// Offers the event to every loaded and initialised handler without stopping at the first that
// takes it. The result says whether one took it, called whether there was one to ask.
bool ExternalManager::BroadcastEvent(ComponentWord* request, const ItemAddress* context, bool& called) {
    called = false;
    int32_t taken = 0;
    // m_next is read after the handler has run, so an entry must stay in the list while it is
    // being called.
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next) {
        if ((entry->m_kind != EntryKindEventHandler && entry->m_kind != EntryKindBroadcast) ||
            entry->m_loadState != EntryLoaded || entry->m_initialised == 0)
            continue;
        called = true;
        // For an event handler 0 means that it took the event, not that nothing happened.
        if (entry->Call(*this, ComponentMessageCall, context, request) == 0)
            ++taken;
    }
    if (!called)
        ExternalCalls().eventHandlersActive = false;
    return taken > 0;
}

// ---- Frames ----

ExternalEntry* ExternalManager::CurrentCallInfo(ExternalCallFrame& out) const {
    // Frames start at index 1, and a top of 0 means that no call is running.
    if (m_frameTop == 0) {
        out.Clear();
        return nullptr;
    }
    // The caller gets a copy that later pushes do not change; the pointers in it still belong to
    // others.
    out = m_frames[m_frameTop];
    return out.entry;
}

bool ExternalManager::CurrentCallContext(ItemAddress& out) const {
    if (m_frameTop == 0)
        return false;
    out.Copy(m_frames[m_frameTop].context);
    return true;
}

const ExternalCallFrame* ExternalManager::FrameAt(int16_t depth) const {
    // Depth 1 is the outermost call and m_frameTop the current one. The pointer leads into the
    // stack itself, so its content lasts only until that slot is used again.
    return depth >= 1 && depth <= m_frameTop ? &m_frames[depth] : nullptr;
}

// ---- The program's releases and broadcasts ----

void ReleaseExternalLibraries(const ItemAddress* context, bool full) {
    // ReleaseEntries passes over extensions and objects, so a full release needs the second walk
    // as well.
    if (ExternalManager* manager = CurrentExternalManager()) {
        manager->ReleaseEntries(context, nullptr, true, true, full);
        if (full)
            manager->ReleaseExtensionsAndObjects(context);
    }
    ExternalCallState& state = ExternalCalls();
    // Reset after the releases, so that a request a component made during them does not set off
    // another one at the next call.
    state.releaseRequested = false;
    // The address may lie in a library that has just been unmapped.
    state.lastEntryPoint = nullptr;
    state.eventHandlersActive = false;
}

bool NotifyExternalEventHandlers(ComponentWord* request, const ItemAddress* context) {
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr)
        return false;
    bool called = false;
    // Callers learn only whether the event was taken; no handler at all and no taker both give
    // false.
    return manager->BroadcastEvent(request, context, called);
}
