// The data context: the data manager of one data environment.
//
// A context keeps its links to open data files (OpenDataFile), its data
// sessions, and the registry of every class of variables or fields in use:
// file classes of libraries, the built-in "#" variables and named constants,
// library variables, class variables and the local variables of running
// methods. Each registered class is a FileClassEntry with its name, its
// field definitions (loaded on first use), its default data file, its chain
// of record buffers (rows, one per session and data file) and a run-time
// part with the class's current selection.
//
// Registry numbers. An (ItemAddress, group code) pair is mapped to the
// number an entry is kept under:
//   groups 100-117 and 124  100, never created (the "#" variables)
//   group 125               125 with the address's owner, created unless
//                           the owner is null
//   group 126               word 2 (item number + 0x40000000), created
//   group 127               word 1 (the running method's execution context,
//                           its 32-bit live-object id) with the owner
//                           MethodLocalsOwner(), created
//   any other group         the group itself, never created
// Number 0 finds nothing. An entry matches when its number is the one
// sought and its owner is the owner sought or null (the built-in classes
// match every owner). Entries live in 64 buckets, bucket = number & 63.
//
// Storage modes of a class: 0 kept in a data file, records locked when the
// session locks; 1 kept in a data file, records never locked; 2 values kept
// only in the record buffer; 3 unavailable (reads give empty values, writes
// are dropped).
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "data/context/builtin_variables.h"
#include "data/context/variable_reference.h"

class DataFile;
class DataSession;
class DiskFile;
class Library;
class ListObject;
class OpenDataFile;
class RecordDefinition;
class VariableReference;
class StorageManager;
class DataContext;
struct FieldType;

// Registry numbers and storage modes.
constexpr uint32_t RegistryHashVariables = 100;
constexpr uint32_t RegistryConstants = 123;
constexpr uint32_t RegistryLibraryVariables = 125;
constexpr int32_t StorageModeLocked = 0;
constexpr int32_t StorageModeUnlocked = 1;
constexpr int32_t StorageModeMemory = 2;
constexpr int32_t StorageModeUnavailable = 3;
constexpr int32_t StorageModeUnknown = 15; // not yet known / the class's own mode
constexpr int RegistryBuckets = 64;

// The owner values of references that belong to no library: unique
// addresses, compared and never dereferenced.
namespace owner_tokens {
// Their bytes, which nothing reads or writes.
inline unsigned char bytes[4][8];
} // namespace owner_tokens
inline Library* MethodLocalsOwner() {
    return reinterpret_cast<Library*>(owner_tokens::bytes[0]);
}
Library* ToolFileOwner();
Library* HelpFileOwner();
Library* IconFileOwner();
// Whether the owner is one of the four above.
bool IsOwnerToken(const Library* owner);
// The library made for the file list of an SQL connection; null while there
// is none.
Library* CurrentFileListLibrary();
void SetCurrentFileListLibrary(Library* library);

// The classes of the file list of a search: the class it was set for, a
// join flag and up to ten file classes.
struct SearchClassList {
    ZERVA_ALLOCATED_CLASS

    VariableReference m_forClass;
    uint8_t m_join = 0;
    int16_t m_count = 0;
    VariableReference m_classes[10];

    void Init();
    void Clear();
    void Assign(const SearchClassList& other);
};

// The run-time part of a registered class.
struct FileClassRuntimeState {
    int32_t m_fileClassMode = StorageModeUnknown; // 15 until the library tells, then 0-3
    VariableReference m_reference;
    uint8_t m_bytes[3] = {0, 0, 0};
    SearchClassList* m_searchClasses = nullptr; // owned
    void* m_selection = nullptr;                // the class's current selection
    int32_t m_word = 0;
    int32_t m_parentItem = 0; // the item that holds the class in the parent library; 0 none
};

class FileClassEntry {
public:
    ZERVA_ALLOCATED_CLASS

    FileClassEntry(DataContext* context, Library* owner, uint32_t number);
    ~FileClassEntry();
    FileClassEntry(const FileClassEntry&) = delete;
    FileClassEntry& operator=(const FileClassEntry&) = delete;

    // The cached definitions, loaded on first use when the entry is
    // defined; false when there are none.
    bool GetFieldDefinitions(RecordDefinition*& out);
    // Releases the cached definitions.
    void ReleaseDefinitions();
    // Makes the definitions the entry's own (tests and built-in classes).
    void SetDefinitions(RecordDefinition* definitions);
    // Stores the default data file; when the class had none and has record
    // buffers, they are read again in the class's default mode when that is
    // 0 or 1.
    void SetDefaultDataFile(OpenDataFile* link, uint8_t flag);

    // ---- Record buffers (data_session.cpp / record_buffers.cpp) ----

    // The buffer of the session (or the nearest one along its parents) for
    // the link; see the session's buffer search.
    bool FindOrMakeRecordBuffer(DataSession* session, OpenDataFile* link, ListObject*& out, bool load,
                                bool copy, bool skipReload, bool findOnly);
    // A new buffer of the class for the session in the mode (15: the
    // class's mode in the session); it takes the place of replace when one
    // is given, else goes to the head of the chain.
    bool CreateRecordBuffer(DataSession* session, ListObject*& out, OpenDataFile* link, int32_t mode,
                            ListObject* replace);
    void AddRecordBuffer(ListObject* buffer);
    // The session's first buffer in the class's chain (the one a search of
    // the session's own buffers meets first), or null.
    ListObject* FirstBufferOf(const DataSession* session) const;
    // Frees a buffer (with a session only one of that session), unless
    // another session's search arrives at it: that session takes it over.
    void FreeRecordBuffer(DataSession* session, ListObject* buffer);
    void FreeAllRecordBuffers();
    // The mode of the nearest buffer along the session chain, else the
    // class's default.
    int32_t GetStorageMode(DataSession* session);
    int16_t SetStorageMode(DataSession* session, int32_t mode, bool wait);
    // The class's default storage mode.
    int32_t DefaultStorageMode() const;
    // Reads a buffer again for the link in the mode: a new buffer takes its
    // place and its values. False with the error in the session; the buffer
    // pointer is updated.
    bool ReloadRecordBuffer(DataSession* session, ListObject*& buffer, OpenDataFile* link, int32_t mode);

    DataContext* m_context;
    FileClassEntry* m_next = nullptr;
    FileClassEntry* m_previous = nullptr;
    ListObject* m_firstBuffer = nullptr;
    RecordDefinition* m_definitions = nullptr; // owned
    Library* m_owner;
    uint32_t m_number;
    bool m_defined = false;
    OpenDataFile* m_defaultFile = nullptr;
    uint8_t m_defaultFileFlag = 0;
    CountedText<255> m_name;
    FileClassRuntimeState m_runtime;
};

class DataContext {
public:
    ZERVA_ALLOCATED_CLASS

    DataContext();
    ~DataContext();
    DataContext(const DataContext&) = delete;
    DataContext& operator=(const DataContext&) = delete;

    // Registers the hash-variable class (100) and the constants class (123),
    // with no owner and their built-in definitions.
    void BuildHashVariableClass();
    void BuildConstantClass();
    // Destroys every session, closes every link and deletes every entry.
    void Clear();

    // ---- Links to data files ----

    // Opens a data file through the storage manager; a multi-user open
    // refused with 1276 (no byte locks) is tried again single-user. The new
    // link goes to the head of the list.
    int16_t OpenLink(OpenDataFile*& out, const CountedString& name, const CountedString* folder,
                     bool multiUser, bool readOnly, bool forLibrary, const DiskFile* existing);
    int16_t CloseLink(OpenDataFile* link);
    // Exclusive use of the link's file, or of every file (all or nothing).
    int16_t LockDataFiles(OpenDataFile* link);
    int16_t UnlockDataFiles(OpenDataFile* link, bool allLevels);
    bool IsLink(const OpenDataFile* link) const;
    void AddLink(OpenDataFile* link);
    void RemoveLink(OpenDataFile* link);

    // ---- Sessions ----

    int16_t CreateSession(DataSession*& out, DataSession* parent);
    void DestroySession(DataSession* session);
    // Ends every session's update without commit and pops its list lines.
    void ResetSessions();
    DataSession* FirstSession() const { return m_firstSession; }

    // ---- Registry ----

    // Maps the pair to its registry number and owner; false for number 0.
    static bool RegistryKey(const ItemAddress& address, int32_t group, Library*& owner, uint32_t& number,
                            bool& create);
    FileClassEntry* FindFileClassEntry(const ItemAddress& address, int32_t group);
    FileClassEntry* FindEntry(Library* owner, uint32_t number) const;
    int16_t CreateFileClassEntry(Library* owner, uint32_t number, FileClassEntry*& out);
    void DeleteFileClassEntry(FileClassEntry* entry);
    void RemoveFileClassEntry(const ItemAddress& address, int32_t group);
    // The local variables of a method that ends, kept for the next run of
    // the same decoded code so that their definitions and buffer are not
    // built again. The key names the code the definitions were copied from
    // and is never given to other code. The entry is kept when it stands as
    // a new one would apart from its values: its definitions unchanged
    // since the copy, no data file, name or selection, at most one buffer,
    // in memory; the buffer is emptied and given up by its session.
    // Otherwise (and with key 0) the entry is removed as
    // RemoveFileClassEntry does.
    void ParkMethodLocals(const ItemAddress& address, uint64_t key);
    // Registers a kept entry of the key as the locals of the address, its
    // buffer taken by the current session; false when none is kept or the
    // address has its locals already.
    bool ReuseMethodLocals(const ItemAddress& address, uint64_t key);
    void DropParkedMethodLocals();
    void RemoveFileClassEntriesOfLibrary(Library* library);
    void SetFileClassName(const ItemAddress& address, int32_t group, const CountedString& name);
    FileClassEntry* FindFileClassEntryByName(const CountedString& name) const;
    // Steps through the entries of the address's owner library or of no
    // owner; null starts; false at the end.
    bool NextFileClassEntry(const ItemAddress& address, FileClassEntry*& entry) const;
    bool GetFieldDefinitions(const ItemAddress& address, int32_t group, RecordDefinition*& out);
    bool ReloadFieldDefinitions(const ItemAddress& address, int32_t group, RecordDefinition*& out,
                                bool rebuildLookup);
    void DropFieldDefinitions(DataSession* session, const ItemAddress& address, int32_t group);
    // Stores a field's calculation (column 8 of its definition line) in the
    // cached definitions and in every record buffer of the class.
    void SetFieldDefinitionText(DataSession* session, const ItemAddress& address, int32_t group,
                                int16_t field, const uint8_t* bytes, int32_t length, uint8_t kind);
    bool DiscardUnusedDefinitions();
    FileClassEntry* Bucket(int n) const { return m_buckets[n]; }

    // ---- Names, as the method language resolves them ----
    // (method/name_resolution.cpp)

    // 1 when the name names a variable, field or constant of the scope, or
    // is a notation path (out then names it), else 0 with out cleared; a
    // "%" name in a running method declares a local (a list when
    // newLocalsAsLists is set).
    int16_t ResolveName(const ItemAddress& scope, const CountedString& name, VariableReference& out,
                        int32_t newLocalsAsLists);
    // A field of a file class by class, separator and field, or by the
    // field's name alone in the scope's file classes.
    bool ResolveFileFieldName(VariableReference& out, const ItemAddress& scope, const CountedString& name);
    // The name among the reference's scopes, else as a field.
    bool ResolveNameOrField(const VariableReference& reference, const CountedString& name,
                            VariableReference& out, int32_t option);
    // A field name, qualified by its file class or not, within the
    // reference's file class when it has one; the reference takes it.
    bool FormatFieldReferenceName(const ItemAddress& scope, const CountedString& name,
                                  VariableReference& reference, int32_t option);
    // The first registered file class of that name (the library's case
    // rule); classes of other libraries defined at run time are passed over.
    bool FindFileClassByName(const ItemAddress& scope, const CountedString& name, int32_t& group);
    // The same among the classes of the scope's library.
    bool FindFileClassByNameInScope(const ItemAddress& scope, const CountedString& name, int32_t& group);
    bool ResolveFileClassName(const ItemAddress& scope, const CountedString& name, ItemAddress& out,
                              int32_t& group);
    // The display name of a reference: "#???" when its scope or field is
    // not found.
    void GetReferenceName(const VariableReference& reference, bool withClassPrefix, bool pathForm,
                          CountedString& out);
    void GetFileClassName(const ItemAddress& address, int32_t group, CountedString& out);
    // The resolver of method text: the designated library's fields, the
    // scopes, the file classes (the one found last first), the constants,
    // and a name beginning with "%" declared as a local of the running
    // method (a list with newLocalsAsLists).
    bool ResolveNameText(const ItemAddress& address, const CountedString& name, VariableReference& out,
                         bool newLocalsAsLists, bool allowClassItem);
    // Declares or updates a variable of a scope's definitions: 0, 1546 (bad
    // name), 1225 (no definitions), 2867 or 2868 (the scope is full).
    int16_t DefineVariable(const ItemAddress& address, int32_t group, int16_t wanted, bool keepType,
                           const CountedString& name, FieldType& type, int16_t& field, bool& changed);
    // The data type of what a reference names; false when it names nothing.
    bool GetReferenceType(const VariableReference& reference, FieldType& out);
    // Whether a stored reference still names something.
    bool IsReferenceValid(VariableReference& reference);
    // A name among the variable scopes: the "#" variables, the method's
    // locals, the class's and the library's variables, the library's file
    // classes, the constants (a group already in the reference limits the
    // search to it); the designated library's lookups take file-class
    // fields only (FindFileFieldByName).
    bool FindVariableByName(const ItemAddress& address, const CountedString& name,
                            VariableReference& reference);
    bool FindFileFieldByName(const ItemAddress& address, const CountedString& name,
                             VariableReference& reference);
    // The definitions of a scope (the "#" groups share group 100's) and
    // whether its library compares variable names without case.
    bool GetVariableDefinitions(RecordDefinition*& out, const ItemAddress& address, int32_t group,
                                bool& ignoreCase);
    // The initial-value tokens of a variable's definition and their kind;
    // false for constants, field 0 and missing definitions.
    bool GetVariableInitialValue(const VariableReference& reference, const uint8_t*& bytes, int32_t& length,
                                 int16_t& kind);
    // The file class whose field a name was last found in.
    int32_t m_lastFieldGroup = 0;

    // ---- Default data file of a class ----

    void GetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile*& link, uint8_t& flag);
    bool SetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile* link, uint8_t flag);
    void ReplaceDefaultDataFile(Library* owner, OpenDataFile* oldLink, OpenDataFile* newLink,
                                bool alsoFlagged, bool setFlag, uint8_t flagValue, bool everyClass);
    // Frees the buffers bound to a closing link; a class's only buffer is
    // kept and read again for its default file, or in memory (mode 2).
    void DetachDataFile(OpenDataFile* link);
    void DropRecordBuffers(const ItemAddress& address, int32_t group, OpenDataFile* link);
    void DropRecordBuffersForSlot(int32_t slotNumber, OpenDataFile* link);

    // The chain of contexts of the storage manager.
    DataContext* m_next = nullptr;
    DataContext* m_previous = nullptr;
    StorageManager* m_manager = nullptr;
    DataSession* m_firstSession = nullptr;
    int32_t m_word = 0;
    // The context's data file links, linked through OpenDataFile::m_nextLink.
    OpenDataFile* m_firstLink = nullptr;
    // The date format texts, significant digits, angles flag and rate that
    // the "#" system variables read and set.
    SystemVariableSettings m_settings;
    int32_t m_word2 = 0;

private:
    void LinkEntry(FileClassEntry* entry);
    void UnlinkEntry(FileClassEntry* entry);

    FileClassEntry* m_buckets[RegistryBuckets] = {};
    FileClassEntry* m_readingEntry = nullptr; // whose definitions are being read
    // The entry last found for a file class's own number (the plain groups,
    // whose key is the owner and the number alone), forgotten whenever an
    // entry joins or leaves the registry.
    struct LastFound {
        Library* owner = nullptr;
        uint32_t number = 0;
        FileClassEntry* entry = nullptr;
    } m_lastFound;
    // Locals entries kept by ParkMethodLocals, outside the registry, oldest
    // first.
    struct ParkedLocals {
        uint64_t key = 0;
        FileClassEntry* entry = nullptr;
    };
    static constexpr int ParkedLocalsLimit = 8;
    ParkedLocals m_parkedLocals[ParkedLocalsLimit] = {};
    int m_parkedLocalsCount = 0;
    friend class FileClassEntry;
};

// The last address given to FindFileClassEntry (read by the row code to
// qualify references found in rows).
const ItemAddress& LastClassAddress();

// The class's default storage mode (always answers).
bool GetDefaultStorageMode(Library* owner, uint32_t number, int32_t& mode);
// Loads the field definitions of a class; false when it has none.
bool LoadClassFieldDefinitions(Library* owner, uint32_t number, RecordDefinition*& out);
