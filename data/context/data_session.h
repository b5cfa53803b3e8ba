// A data session: one line of work on the data of a data context.
//
// A session owns the record buffers through which its values are read and
// changed, the list lines that are "current" while it evaluates, a sticky
// pending error, and the state of its update (the transaction in which
// records are written) and of its record locks.
//
// Sessions form a parent chain: a session sees the record buffers of its
// parent, grandparent and so on until it changes one through a buffer of a
// data-file class, when it takes a private copy (copy on write). When a
// session goes, a buffer of it that another session's search would arrive
// at is handed to that session instead of being freed.
//
// The pending error is sticky: the first error recorded stays until the
// update ends or a reader clears it, and while it is set BeginUpdate,
// LockDataFiles and LockCurrentRecord only return it. 27 stands for "the
// pending error" and is never stored.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/memory/allocation.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file_format.h"
#include "data/files/file_session.h"

class DataContext;
class DataSession;
class FileClassEntry;
class KeyDescriptor;
class MemoryBlock;
class ListObject;
class OpenDataFile;
class SessionSelection;
class StorageManager;
class ValueCell;
struct CacheEntry;
struct FieldType;

// One list line in use: the list, the line, the entry's flag, and whether
// a newer entry for the same list and line shadows it.
struct ListLineEntry {
    ZERVA_ALLOCATED_CLASS

    ListObject* list = nullptr;
    int32_t line = 0;
    uint8_t flag = 0;
    uint8_t shadowed = 0;
    ListLineEntry* next = nullptr;
    ListLineEntry* previous = nullptr;
};

// A remembered way from a variable that one reader or writer names again
// and again (a line of a cached method) to the record buffer its value lives
// in. The way is taken again while the session, the reference's address and
// group and the row generation (ListObject::BufferGeneration) are those it
// was found in, no list line is in use and the buffer is still a buffer of
// the session held in memory; anything else goes the ordinary way and finds
// the way afresh. For the locals of a method, the address counts only by
// the entry registered for its context now: a way serves the context that
// was given the very locals it leads to (kept for the next run of the same
// code, DataContext::ReuseMethodLocals), and no longer the context it was
// found for once that one has ended. Only the variables of libraries and
// classes and the locals of methods are reached so.
struct DirectValueSlot {
    ItemAddress address;
    int32_t group = 0;
    DataSession* session = nullptr;
    FileClassEntry* entry = nullptr;
    ListObject* buffer = nullptr;
    uint64_t generation = 0;
};

// What a caller keeps of the values of a call's parameter list, in a faster
// form than their stored tokens: item n of the list (2 is the first value)
// evaluated in the caller's address into out, exactly as AssignParameters
// evaluates its tokens; false leaves the item to the tokens.
class CallValueSource {
public:
    virtual ~CallValueSource() = default;
    virtual bool EvaluateItem(DataSession* session, const ItemAddress& caller, int32_t item,
                              ValueCell& out) = 0;
    // Where item n lies in the list (LocateSubParameter at position 0), as
    // found when the values were kept; false when that is not known, and
    // the list is searched.
    virtual bool LocateItem(int32_t item, bool& found, int32_t& start, int32_t& end, uint8_t& kind) const = 0;
};

// What the parameter code reads of one local variable's definition: its
// column 6 (the parameter position in the low 15 bits, 0 for a local that
// is no parameter), the high word read with it, and its value type.
struct ParameterDefinition {
    int16_t column6 = 0;
    int16_t high = 0;
    int32_t valueType = 0;
};

class DataSession : public FileSession {
public:
    ZERVA_ALLOCATED_CLASS

    // Every list empty, flags and pending error 0; the new session becomes
    // the row code's current one.
    DataSession(StorageManager* manager, DataContext* context, DataSession* parent);
    // Ends an update or locking without commit, pops the list lines, frees
    // (or hands over) its record buffers; the main session takes its place
    // as the current one.
    ~DataSession() override;

    // Makes this session the one the row code reads.
    void MakeCurrentForRows() { s_rowCode = this; }

    // ---- Updates ----

    // Gives the pending error when there is one; else the update begins.
    int16_t BeginUpdate(bool wait) override;
    // Commits (with commit and no pending error) or abandons the update, by
    // the commit rules of data/files/data_file.h: rule 4 for what is
    // written, rule 2 for what is dropped and read again, rule 5 for the
    // flush and the lock. Answers the pending error and clears it.
    int16_t EndUpdate(bool commit, bool keepLocks, bool flush) override;
    // Writes the update as a commit would (commit rule 4) without ending
    // it, and syncs the files with flushFiles; answers the pending error,
    // which stays.
    int16_t FlushUpdate(bool flushFiles) override;
    // Writes the changed slot definitions of every file whose update lock
    // this session holds; false at the first failure.
    bool WriteSlotDefinitions();
    // Flushes the segment files of every data file whose update lock this
    // session holds (every open one with all).
    void FlushDataFiles(bool all = false);

    // ---- Locks ----

    int16_t LockDataFiles(bool wait);
    int16_t LockAllRecords(bool lock);
    int16_t LockCurrentRecord(VariableReference& reference, bool wait);
    bool IsLockingBuffer(const ListObject* buffer) const;

    // ---- Record buffers ----

    bool GetRecordBuffer(const ItemAddress& address, OpenDataFile* link, int32_t group, ListObject*& out,
                         bool load, bool copy, bool skipReload);
    bool FindRecordBuffer(const ItemAddress& address, OpenDataFile* link, int32_t group, ListObject*& out,
                          bool load, bool copy, bool skipReload);
    bool GetStorageMode(const ItemAddress& address, int32_t group, int32_t& mode);
    int16_t SetStorageMode(const ItemAddress& address, int32_t group, int32_t mode, bool wait);

    // ---- Records (session_records.cpp) ----

    // Finds through the index on the reference's field: by the value given
    // (stored in the field first), else by the buffer's key. 0, 21, 22 or an
    // error; 8150 for a class not kept in a data file, 8142 without index.
    int16_t FindByIndex(VariableReference& reference, bool wait, ValueCell* value, bool keyOnly);
    // Finds the record of a number; with nearest a miss takes the record
    // before. The number found is given back.
    // Steps the index on the reference's field to the next (direction 0)
    // or previous entry that the filter (when given) accepts; with key only
    // the buffer stands on the entry without reading its record.
    int16_t StepIndex(VariableReference& reference, bool wait, int direction, bool keyOnly,
                      const std::function<bool(const KeyDescriptor&, const uint8_t*)>* filter);
    int16_t FindByRecordNumber(VariableReference& reference, bool nearest, bool wait, int32_t& recordNumber);
    // Reads the record at the address into the class's buffer.
    int16_t LoadRecordAt(VariableReference& reference, const RecordAddress& address, bool wait);
    // The loaded record's address; segment 0 without a buffer.
    void GetCurrentRecordAddress(VariableReference& reference, RecordAddress& out);
    int32_t GetCurrentRecordNumber(VariableReference& reference, bool loadedOnly);
    int32_t GetBufferRecordNumber(VariableReference& reference);
    bool GetRecordStatus(VariableReference& reference, bool& namesRecord, bool& changed,
                         int32_t& recordCount);
    // Writes the changed records of the session: the reference's first
    // (added when inserting), then every other changed buffer; all unique
    // keys are checked before the first write.
    int16_t WriteRecords(bool insert, VariableReference* reference, bool wait);
    int16_t InsertOrUpdateRecord(bool insert, VariableReference& reference, bool wait, int32_t recordNumber,
                                 bool useNumber);
    int16_t DeleteRecord(VariableReference& reference, bool wait);
    bool ClearRecord(VariableReference& reference);
    void MakeRecordNew(VariableReference& reference);
    // Whether another record has the key of the buffer's current values in
    // the index on the field (its last segment left out); with changed only
    // an unchanged key answers false.
    bool KeyExistsInIndex(VariableReference& reference, bool changedOnly);
    // The registry number of the class connected to the reference's class
    // after the given one (the first for 0); false and 0 at the end.
    bool NextConnectedFileClass(VariableReference& reference, int32_t& group);
    int16_t LoadConnectedRecords(VariableReference& reference, bool wait);

    // ---- Values (session_values.cpp) ----

    // The value the reference names, converted to the type (127 as stored)
    // and subtype (255 the default).
    void GetValue(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out);
    void GetValueOrKey(int16_t indexField, VariableReference& reference, ValueCell& out);
    void GetValuePointer(VariableReference& reference, ValueCell*& out, bool forChange);
    void SetValue(VariableReference& reference, ValueCell& value);
    // GetValue as stored (type 127, subtype 255) and SetValue through a
    // remembered way: the same values, changes and notices, without the
    // search for the buffer while the way holds.
    void GetValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& out);
    // GetValue as stored (type 127, subtype 255) of a field of a file class
    // through a remembered way to the record buffer the general read finds:
    // the same value, bound values and list lines in use answering first as
    // they do there, without the search for the buffer while the way holds.
    void GetFieldValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& out);
    void SetValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& value);
    // SetValue through a way for a caller that has the buffer the way leads
    // to now (DirectBuffer gave it, and nothing has changed since).
    void SetValueInBuffer(ListObject& buffer, VariableReference& reference, ValueCell& value);
    // The buffer the way leads to (found afresh when it does not hold), or
    // null when the reference is not reached so.
    ListObject* DirectBuffer(VariableReference& reference, DirectValueSlot& slot);
    // The same for a plain reference of the address and group.
    ListObject* DirectBuffer(const ItemAddress& address, int32_t group, DirectValueSlot& slot);
    // Appends text to the character value the reference names where it is
    // held, as SetValue would store the longer text; false, nothing changed,
    // when that value cannot grow in place (ListObject::AppendColumnText).
    // With a way, the buffer is reached through it while it holds, and the
    // field's length may be kept as AppendColumnText keeps it.
    bool AppendToCharacterValue(VariableReference& reference, const uint8_t* bytes, int32_t length,
                                DirectValueSlot* way = nullptr, int32_t* knownLength = nullptr);
    // The same in the buffer that holds the value, found already (through
    // a way that holds).
    bool AppendToHeldCharacterValue(ListObject& buffer, VariableReference& reference, const uint8_t* bytes,
                                    int32_t length, int32_t* knownLength);
    void GetFieldType(VariableReference& reference, FieldType& out);
    int32_t GetFieldDataLength(VariableReference& reference);
    // Reads (9) or measures (10) part of the field's packed value; 0
    // without a buffer.
    int32_t FieldPackedOperation(int16_t operation, VariableReference& reference, int32_t offset,
                                 int32_t length, int32_t flags, MemoryBlock* block, int16_t& error);
    // The newest list line in use whose list has a column for the
    // reference; false when there is none.
    bool FindListColumnInScope(const VariableReference& reference, ListObject*& list, int32_t& line,
                               int16_t& column);
    bool DereferenceVariable(VariableReference& reference, VariableReference& target, bool follow);
    // DereferenceVariable (following) and, where the variable holds no
    // reference, its value read from the buffer the dereference found, as
    // GetValue reads it: one search of the buffer for both. True when the
    // reference was followed (target is where it led; out is untouched).
    bool DereferenceOrGetValue(VariableReference& reference, VariableReference& target, int32_t type,
                               uint8_t subtype, ValueCell& out);
    bool SetFieldReference(VariableReference& reference, const VariableReference& target);
    // The parameter position (of a parameter variable's definition) that
    // takes the count of the call's values instead of one of them.
    static constexpr int16_t CountParameterPosition = 255;
    // Gives the parameters of a method call to the method's parameter
    // variables; the first of 8176 and 8177 recorded, or 0. The values the
    // caller keeps (given with position 0) are taken from it. The variables
    // are stored through the way given (one kept with the method's code),
    // else through one found for this call. Known definitions (read once
    // from definitions of which the method's are an unchanged copy, field by
    // field) stand for the method's while these are not marked changed and
    // have as many fields.
    int16_t AssignParameters(const ItemAddress& method, int32_t group, const ItemAddress& caller,
                             const uint8_t* parameters, int32_t length, int32_t position,
                             CallValueSource* kept = nullptr, DirectValueSlot* localsWay = nullptr,
                             std::span<const ParameterDefinition> known = {});

    // ---- List lines in use ----

    int16_t PushListLine(ListObject* list, int32_t line, uint8_t flag, ListLineEntry*& out);
    void PopListLine(ListLineEntry* entry);
    void PopAllListLines();
    ListLineEntry* LastListLine() const { return m_lastLine; }

    DataSession* Parent() const { return m_parent; }
    void SetParent(DataSession* parent) { m_parent = parent; }

    // A request that long work over the session's records (a report run,
    // an export) stop at its next line or value; whoever asked clears it.
    bool StopRequested() const { return m_stopRequested; }
    void RequestStop(bool stop) { m_stopRequested = stop; }

    // The context's list of sessions.
    DataSession* m_next = nullptr;
    DataSession* m_previous = nullptr;
    // Head of the session's selections (the selection code's).
    SessionSelection* m_firstSelection = nullptr;

private:
    bool m_stopRequested = false;
    // The value of the reference's field in the buffer found for it, as
    // GetValue gives it.
    void ReadBufferValue(VariableReference& reference, int32_t group, int16_t field, ListObject* buffer,
                         int32_t type, uint8_t subtype, ValueCell& out);
    // Unbinds this session from the rows of the open slots that still name it.
    void ForgetSlotBuffers();
    DataSession* m_parent;
    ListLineEntry* m_firstLine = nullptr;
    ListLineEntry* m_lastLine = nullptr;
    int32_t m_word = 0;

    // The current session and the one the row code reads (null when none).
    static inline DataSession* s_current = nullptr;
    static inline DataSession* s_rowCode = nullptr;
    friend DataSession* CurrentDataSession();
    friend void SetCurrentDataSession(DataSession* session);
    friend DataSession* RowCodeSession();
    friend void SetRowCodeSession(DataSession* session);
};

// Whether the referenced field has an index in its record buffer (a buffer
// kind 0 or 1 that the session has already; none is made or loaded).
bool IsIndexedField(DataSession* session, VariableReference& field);
// IsIndexedField, and the other reference names the same file class or one
// whose record buffer has a connection to the field's file class.
bool IsIndexedFieldMatching(DataSession* session, VariableReference& field, VariableReference& other);

// The data session behind a session of the files: every session is one,
// those the files make of their own too (InstallFileSessions).
inline DataSession* AsDataSession(FileSession* session) {
    return static_cast<DataSession*>(session);
}

// The sessions the program works in: the current one, the copy that the
// row code reads, the main one and the secondary one (null when none).
inline DataSession* CurrentDataSession() {
    return DataSession::s_current;
}
void SetCurrentDataSession(DataSession* session);
DataSession* MainDataSession();
void SetMainDataSession(DataSession* session);
DataSession* SecondaryDataSession();
void SetSecondaryDataSession(DataSession* session);
DataSession* RowCodeSession();
void SetRowCodeSession(DataSession* session);

// Installs the data sessions as the sessions the files make of their own
// (FileSessions()).
void InstallFileSessions();
