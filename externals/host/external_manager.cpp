/*
 * Keeps the linked list of component entries, from reading the libraries' strings to looking
 * entries up and releasing them. A folder scan maps each library for a moment, turns its strings
 * into ExternalEntry objects, frees it again and finally numbers the functions with the keys that
 * lookups by key use. The entries of a library other than a routine library point to the first one
 * registered, whose load count serves them all. New entries go to the front of the list, so
 * searches meet the latest one first. Shutdown gives back the loads still counted before it
 * deletes the entries that record them.
 */
#include "externals/host/external_manager.h"

#include "externals/host/component_references.h"

#include <cstring>
#include <map>

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "externals/host/component_kinds.h"
#include "externals/host/entry_string.h"
#include "externals/host/module_format.h"
#include "library/manage/open_libraries.h"
#include "platform/base/paths.h"

namespace {

// Changes only the ASCII letters a to z and leaves other bytes alone, so the result does not
// depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The exports a routine library has that are no routines.
bool IsSkippedExportName(const std::string& name) {
    std::string upper = Upper(name);
    return upper == "WEP" || upper == "LIBMAIN" || upper == "DLLMAIN" || upper == "___EXPORTEDSTUB";
}

// Text id of the module; empty when it is missing or empty.
std::string ReadEntryString(platform::HMODULE module, uint32_t id) {
    char buffer[EntryStringBufferSize];
    int length = platform::LoadString(module, id, buffer, sizeof buffer);
    // The empty string for a missing text is what ends the loops in RegisterLibraryEntries, so a
    // library's entry strings must have consecutive ids without a gap.
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Whether the module was built for this version of the component protocol.
bool SpeaksThisProtocol(platform::HMODULE module) {
    // The symbol is exported data, not a function: its address is read as a 32-bit version number.
    // A library without the symbol does not speak the protocol.
    const auto* version =
        static_cast<const uint32_t*>(platform::GetProcAddress(module, ZERVA_COMPONENT_PROTOCOL_SYMBOL));
    return version != nullptr && *version == ZervaComponentProtocolVersion;
}

// The kind the scan gives the entries of a library of the kind index (the
// object library's first entry aside).
int16_t EntryKindOfIndex(int16_t index) {
    switch (index) {
    case KindIndex7FNC:
    case KindIndex7CMD:
        return EntryKindFunction;
    case KindIndex7EXT:
        return EntryKindExtension;
    case KindIndex7FLD:
        return EntryKindField;
    case KindIndex7OBJ:
        return EntryKindObject;
    default:
        return EntryKindRoutine;
    }
}

} // namespace

// Managers nest: each remembers the one that was current before it, and the destructor makes that
// one current again, provided this manager is still the current one.
ExternalManager::ExternalManager() : m_previousCurrent(s_current) {
    s_current = this;
    LoadThunkLibrary();
}

ExternalManager::~ExternalManager() {
    Shutdown();
    // The number of pops is fixed from m_frameTop before the first one, so the loop does not
    // depend on what PopCallFrame does to that field.
    for (int16_t i = m_frameTop; i > 0; --i)
        PopCallFrame();
    if (s_current == this)
        s_current = m_previousCurrent;
}

void ExternalManager::LoadThunkLibrary() {
    // No thunk library to 16-bit code exists on this system: its entry
    // points stay null, so 16-bit libraries are skipped.
    m_thunkModule = nullptr;
    m_thunkGetResource = m_thunkCall = m_thunkFree = m_thunkLoad = m_thunkRegisterCallback = nullptr;
}

void ExternalManager::ScanExternalFolder() {
    std::string folder = GetExternalFolderPath();
    ScanFolder(folder);
    OpenLibraryFiles(folder);
}

void ExternalManager::ScanFolder(const std::string& folder) {
    ExternalFolderScan scan(folder);
    std::string fileName;
    int16_t formatFlags = 0;
    // The result is ignored on purpose of the loop's course: a library whose info cannot be read
    // does not keep the following files from being registered.
    while (scan.Next(fileName, formatFlags))
        LoadComponentLibrary(folder, fileName, formatFlags);
    int32_t functions = CountEntriesOfKind(KindTag7FNC);
    // Numbering waits until every library is registered. With three new functions the keys are
    // FirstExternalFunctionKey, + 1 and + 2. Since the list runs from the latest entry to the
    // earliest, the function registered last gets the first key.
    for (int32_t i = 0; i < functions; ++i)
        NumberNextEntry(KindTag7FNC, KeySpaceFunctions, static_cast<int16_t>(FirstExternalFunctionKey + i));
    m_scanned = true;
}

void ExternalManager::OpenLibraryFiles(const std::string& folder) {
    std::string extension = ResourceTextString(TextLibraryExtension);
    if (extension.empty())
        return;
    for (const std::string& name : FolderFilesWithExtension(folder, extension)) {
        String255 path((folder + "/" + name).c_str());
        RequestOpenLibrary(ProgramState().application.record(), path, 0, 0, 0, 1, 1);
    }
}

// True also covers a library that was passed over: 16-bit, not loadable, of another protocol or
// without an info resource. False means that the info resource is there but cannot be loaded or is
// too short.
bool ExternalManager::LoadComponentLibrary(const std::string& folder, const std::string& fileName,
                                           int16_t formatFlags) {
    // FormatFlagsUnknown is ruled out first, because that value is no set of flags and its bits
    // must not be read as the 16-bit flag.
    if (formatFlags != FormatFlagsUnknown && (formatFlags & FormatFlagSixteenBit) != 0 && !ThunkLoaded())
        return true;
    std::string path = folder + "/" + fileName;
    platform::HMODULE module = platform::LoadLibrary(platform::ResolvePath(path.c_str()).c_str());
    if (module == nullptr)
        return true;
    bool read = true;
    if (SpeaksThisProtocol(module)) {
        platform::HRSRC resource =
            platform::FindResource(module, ComponentInfoResourceId, ZERVA_COMPONENT_INFO_TYPE);
        if (resource != nullptr) {
            const void* bytes = platform::LoadResource(module, resource);
            read = bytes != nullptr &&
                   RegisterLibraryResource(
                       path, static_cast<const uint8_t*>(bytes), platform::SizeofResource(module, resource),
                       [module](uint32_t id) { return ReadEntryString(module, id); },
                       formatFlags == FormatFlagsUnknown ? 0 : formatFlags);
        }
    }
    // The info bytes and the string source both read from the mapped module, so it is freed only
    // after registration. The entries keep the path and the names, not this module handle; a later
    // call loads the library by its path.
    platform::FreeLibrary(module);
    return read;
}

bool ExternalManager::RegisterLibraryResource(const std::string& path, const uint8_t* info, uint32_t infoSize,
                                              const EntryStringSource& strings, int16_t formatFlags) {
    ComponentInfoResource resource;
    if (info == nullptr || infoSize < sizeof resource)
        return false;
    // Copied out rather than read in place, so the bytes need no particular alignment. A longer
    // resource is accepted, and only its leading part is used.
    std::memcpy(&resource, info, sizeof resource);
    RegisterLibraryEntries(path, resource, strings, formatFlags);
    return true;
}

// Goes over the strings up to twice: once to find the export name that the entries share, then to
// register the entries. With firstStringId 100, an entry at 100, the export name string at 101 and
// an entry at 102, both entries get the export name of 101 and the positions 1 and 3, since the
// export string is counted but not registered.
void ExternalManager::RegisterLibraryEntries(const std::string& path, const ComponentInfoResource& info,
                                             const EntryStringSource& strings, int16_t formatFlags) {
    uint32_t tag = 0;
    std::memcpy(&tag, info.kindTag, 4);
    int16_t index = ComponentKindIndex(tag);
    if (index == KindIndexJ4MP)
        return;
    // In these libraries each string is itself an export name, so there is no shared export string
    // to look for.
    bool routines = index == KindIndexK7ER || index == KindIndex7EVH;
    uint32_t first = info.firstStringId;

    std::string exportName;
    uint32_t exportStringId = 0;
    if (!routines) {
        for (uint32_t id = first;; ++id) {
            std::string text = strings(id);
            if (text.empty())
                break;
            if (IsExportNameString(text)) {
                exportName = ExportNameOfString(text);
                exportStringId = id;
                break;
            }
        }
    }

    ExternalEntry* head = nullptr;
    bool catalogueFirst = true;
    int16_t position = 0;
    for (uint32_t id = first;; ++id) {
        std::string text = strings(id);
        if (text.empty())
            break;
        ++position;
        // An exportStringId of 0 means that none was found. Without the second test, a library
        // whose strings start at id 0 would lose its first entry.
        if (id == exportStringId && exportStringId != 0)
            continue;
        std::string original = text;
        if (index == KindIndex7FNC) {
            // The library's first entry string, not a "*" string before it,
            // starts the library's hide state afresh.
            m_catalogue.AddEntry(text, catalogueFirst);
            catalogueFirst = false;
        } else if (index == KindIndex7OBJ && text.size() > 1 &&
                   (text[0] == '=' || text.find("~=") != std::string::npos)) {
            m_catalogue.AddEntry(text, catalogueFirst);
            catalogueFirst = false;
        }
        EntryRegistration registration;
        registration.libraryPath = path;
        registration.formatFlags = formatFlags;
        if (routines) {
            registration.exportName = original;
            // The ordinal is the string's place in the list, counted from 1, and lets the third
            // routine be found as zerva_ordinal_3 when its name is not exported. A name
            // RegisterEntry skips, such as LIBMAIN, still uses up its number, so the later
            // ordinals do not shift.
            registration.ordinal = position;
            registration.kindTag = KindTagRoutine;
            RegisterEntry(registration);
            continue;
        }
        std::string entryName = EntryNameOfString(text);
        // Without an export string, the first entry's own name becomes the export name, for that
        // entry and for those after it.
        if (exportName.empty())
            exportName = entryName;
        int16_t kind = EntryKindOfIndex(index);
        uint32_t entryTag = tag;
        // In an object library the first registered entry is the object; later strings are its
        // functions (starting with "=") and commands. Both get EntryKindFunction and differ only
        // in the tag. The function tag also makes ScanFolder number them with the other functions.
        if (index == KindIndex7OBJ && head != nullptr) {
            kind = EntryKindFunction;
            bool function = !text.empty() && text[0] == '=';
            entryTag = function ? KindTag7FNC : KindTag7CMD;
        }
        ExternalEntry* made = nullptr;
        registration.exportName = exportName;
        registration.entryName = entryName;
        registration.kindTag = entryTag;
        registration.made = &made;
        // A skipped name gives result 0 with no entry made, so both are tested. The head is not
        // set then, and the next string that yields an entry becomes the head.
        if (RegisterEntry(registration) != 0 || made == nullptr)
            continue;
        made->m_kind = kind;
        made->m_position = position;
        made->m_entryId = EntryIdOfString(text);
        if (head == nullptr)
            head = made;
        made->m_libraryHead = head;
        // The counter points into the head, so the head must live as long as the other entries use
        // their load count. The head itself points to its own count.
        made->m_loadCounter = &head->m_loadCount;
    }
}

// Returns 0 for a skipped name as well as for a registered one; only the made pointer, null after
// a skip, tells them apart.
int16_t ExternalManager::RegisterEntry(const EntryRegistration& registration) {
    if (registration.made != nullptr)
        *registration.made = nullptr;
    if (IsSkippedExportName(registration.exportName))
        return 0;
    ExternalEntry* entry = new ExternalEntry();
    // The class's operator new is noexcept, so a failed allocation gives null here, without
    // running the constructor, instead of throwing.
    if (entry == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    entry->m_exportName.AssignCText(registration.exportName.c_str());
    entry->m_libraryPath.AssignCText(Upper(registration.libraryPath).c_str());
    entry->m_entryName.AssignCText(registration.entryName.c_str());
    entry->m_ordinal = registration.ordinal;
    entry->m_kind = EntryKindRoutine;
    entry->m_kindTag = registration.kindTag;
    entry->m_formatFlags = registration.formatFlags;
    entry->m_manager = this;
    // Added at the front: of two entries with the same name and key space, EntryIdByName answers
    // with the one registered later.
    entry->m_next = m_entries;
    m_entries = entry;
    EntriesChanged();
    if (registration.made != nullptr)
        *registration.made = entry;
    return 0;
}

void ExternalManager::Shutdown() {
    // Loads no release undid go back to the platform with the entries.
    std::map<ExternalEntry*, platform::HMODULE> modules;
    // Keyed by head, so a library with several loaded entries appears once and its shared load
    // count is worked off once. With a count of 2 and a module of its own, FreeLibrary runs twice;
    // when the module is the head's mapping, the count just drops to 0 and the mapping is freed
    // below.
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (entry->m_module != nullptr)
            modules[entry->Head()] = entry->m_module;
    // (A load of the mapping the head holds took no reference of its own.)
    for (auto& [head, module] : modules)
        for (; head->m_loadCount > 0; --head->m_loadCount)
            if (module != head->m_mapping)
                platform::FreeLibrary(module);
    EntriesChanged();
    while (m_entries != nullptr) {
        // The link is read before the entry is deleted. A library's head was registered first and
        // so comes after its other entries, which means its mapping is freed when they are already
        // gone.
        ExternalEntry* next = m_entries->m_next;
        if (m_entries->m_mapping != nullptr)
            platform::FreeLibrary(m_entries->m_mapping);
        delete m_entries;
        m_entries = next;
    }
    m_catalogue.Clear();
    // The references the components were given go with the host.
    ComponentReferences().Clear();
    LoadThunkLibrary();
    m_scanned = false;
}

// Ids are matched together with the key space, so the same id may occur in two key spaces. Entries
// with an empty library path are passed over, as in the other lookups here.
ExternalEntry* ExternalManager::FindEntryById(uint32_t entryId, int16_t keySpace) const {
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (!entry->m_libraryPath.IsEmpty() && entry->m_entryId == entryId && entry->m_keySpace == keySpace)
            return entry;
    return nullptr;
}

std::string ExternalManager::EntryNameById(uint32_t entryId, int16_t keySpace) const {
    ExternalEntry* entry = FindEntryById(entryId, keySpace);
    return entry != nullptr ? entry->EntryName() : std::string();
}

// Compares names without regard to case. The answer 0 means not found, so an entry whose own id is
// 0 looks the same as a missing one.
uint32_t ExternalManager::EntryIdByName(const CountedString& name, int16_t keySpace) const {
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (!entry->m_libraryPath.IsEmpty() && entry->m_keySpace == keySpace &&
            entry->m_entryName.CompareNoCase(name) == 0)
            return entry->m_entryId;
    return 0;
}

std::string ExternalManager::EntryNameByKeys(int16_t key, int16_t keySpace) const {
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (!entry->m_libraryPath.IsEmpty() && entry->m_key == key && entry->m_keySpace == keySpace)
            return entry->EntryName();
    return std::string();
}

uint32_t ExternalManager::EntryIdByKeys(int16_t key, int16_t keySpace) const {
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (!entry->m_libraryPath.IsEmpty() && entry->m_key == key && entry->m_keySpace == keySpace)
            return entry->m_entryId;
    return 0;
}

int16_t ExternalManager::GroupKeyById(uint32_t entryId, int16_t keySpace) const {
    ExternalEntry* entry = FindEntryById(entryId, keySpace);
    return entry != nullptr ? entry->m_key : 0;
}

// Takes one entry per call: the first of the kind still in KeySpaceNone. Setting its key space
// removes it from the next search, which is how ScanFolder's repeated calls reach one function
// after another. 0 when none is left.
uint32_t ExternalManager::NumberNextEntry(uint32_t kindTag, int16_t keySpace, int16_t key) {
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (entry->m_kindTag == kindTag && entry->m_keySpace == KeySpaceNone) {
            entry->m_keySpace = keySpace;
            entry->m_key = key;
            EntriesChanged();
            return entry->m_entryId;
        }
    return 0;
}

int32_t ExternalManager::CountEntriesOfKind(uint32_t kindTag) const {
    int32_t count = 0;
    // A tag of 0 counts the entries of every kind.
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next)
        if (kindTag == 0 || entry->m_kindTag == kindTag)
            ++count;
    return count;
}

std::vector<ExternalListRow> ExternalManager::ExternalListRows() const {
    std::vector<ExternalListRow> rows;
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next) {
        if (entry->m_kindTag == KindTagJ4MP)
            continue;
        ExternalListRow row;
        row.fileName = entry->FileName();
        // Routine entries are registered without an entry name and so show their export name. They
        // alone get an ordinal; for the others it is 0 and the column stays empty.
        row.name = entry->m_entryName.IsEmpty() ? entry->ExportName() : entry->EntryName();
        if (entry->m_ordinal > 0)
            row.ordinal = std::to_string(entry->m_ordinal);
        row.kind = ComponentKindText(entry->m_kindTag);
        row.format =
            (entry->m_formatFlags & FormatFlagSixteenBit) != 0 && entry->m_formatFlags != FormatFlagsUnknown
                ? "16 Bit"
                : "32 Bit";
        rows.push_back(row);
    }
    return rows;
}

void ExternalManager::ListExternals(ListHandle& list) const {
    for (const ExternalListRow& row : ExternalListRows()) {
        int32_t line = list.InsertLine(0, nullptr, 0);
        // A line that cannot be inserted ends the listing; the rows already added stay in the
        // list.
        if (line <= 0)
            return;
        const std::string* columns[] = {&row.fileName, &row.name, &row.ordinal, &row.kind, &row.format};
        int16_t count = list.ColumnCount();
        // Fills no more columns than the list has: with three columns, a row shows the file name,
        // the name and the ordinal, and the kind and format are dropped.
        for (int16_t column = 1; column <= 5 && column <= count; ++column) {
            FullValueCell cell;
            cell.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(columns[column - 1]->data()),
                         static_cast<int32_t>(columns[column - 1]->size()), 0);
            list.SetCellValue(line, column, cell, false);
            cell.Release();
        }
    }
}
