// Record buffers: ListObject rows bound to a slot.
//
// A record buffer holds one record of its slot at a time: the record's
// packed row is the row's packed data, header word 1 its record number.
// The buffer's state is the row's record binding and status, which only
// the row's own operations and RecordBuffer's change (every other file
// reads the binding through ListObject::Record()):
//
//   names a record   the first data-file flag: the buffer stands for a
//                    stored record, known at least by its record number
//   address known    the row's has-address flag and record address
//   loaded           the row is present and current: its values are those
//                    of the stored record (or are being edited over them)
//   changed          the row's changed flag
//   locked           the row's locked flag and locked address
//
// and one index node per index of the slot, in the slot's cursor order:
// the buffer's copy of its record's key in that index.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "data/files/data_file_format.h"
#include "data/records/record_binding.h"

class DataFileSlot;
class IndexCursor;
class MemoryBlock;

class FileSession;
class FileClassEntry;
class OpenDataFile;
class RecordDefinition;
struct IndexNode;

// A record buffer is a row bound to a slot. The row keeps the record state
// (its record binding and status); RecordBuffer is the data engine's side
// of it, made over the row where it is used and holding nothing but the
// row: RecordBuffer(row).LockRecordForUpdate(...). Its operations are the
// slot's building, locking, index finding and long-value access for the
// row; the core reaches them through the rows' service table.
class RecordBuffer {
public:
    explicit RecordBuffer(ListObject& row) : m_row(row) {}
    ListObject& Row() const { return m_row; }

    // Builds the row as a record buffer of the slot over the slot's stored
    // definition, merged with the class's when one is given; error 1 when
    // the slot is withdrawn.
    void InitRowForDataContext(DataFileSlot* slot, FileSession* session, int16_t& error,
                               RecordDefinition* classDefinition);
    // Locks the row's record; false with 1231 (another buffer of the slot
    // holds it) or 1028 (another program does) recorded in the session.
    bool LockRecordForUpdate(FileSession* session, bool interactive, bool refresh, bool lockMode);
    bool CheckRecordNotHeldElsewhere(FileSession* session, bool wait);
    void ReleaseRecordLock(FileSession* session, bool mode);
    IndexNode* FindIndexNode(const IndexCursor* cursor) const;
    // 1 to 13: the index on header word n; others: the index of that number.
    IndexNode* FindIndexByNumber(int32_t indexNumber);
    IndexNode* FindIndexForColumn(int16_t column, bool wholeValue, bool singleSegment, bool ascending,
                                  bool descending);
    IndexNode* FindIndexForHeaderWord(int16_t n);
    IndexNode* FindIndexForSort(const KeyDescriptor& sort, bool& descending);
    int16_t FindConnectionTo(ListObject& other);
    void RefreshIndexKey(IndexNode* node);
    // Reads (9), writes (6) or measures (10) a binary column's value, inside
    // the row or in a long-value record; a read or write from where the last
    // read of the same column stopped goes on from there. A written value
    // that lay inside the row moves to a long-value record.
    int32_t AccessLongValue(int16_t operation, int16_t column, int32_t offset, int32_t length,
                            int32_t writeFlags, MemoryBlock* block, int16_t& error);
    int32_t ReadLongValuePart(int16_t column, int32_t offset, int32_t length, int16_t& error);
    // Writes the column's cell bytes at offset into its long value, inside
    // an update of the session (begun and ended for the call when none
    // runs); 8124 when the row has no active session.
    int32_t WriteLongValuePart(int16_t column, int32_t offset, int32_t writeFlags, int16_t& error);
    // The byte ranges of a column's stored value, as a record buffer's
    // field operations reach them; 8124 when the row has no active session.
    // Loading replaces the cell by at most length bytes (all when 0) from
    // the 0-based offset on and answers their count (0 from an offset at or
    // beyond the end). Storing writes the cell's bytes over the stored value
    // from the offset on inside an update of the session: with length 0 the
    // stored bytes beyond them stay, with any other length the value ends
    // with them. It answers the count written.
    int32_t LoadColumnRange(int16_t column, int32_t offset, int32_t length, int16_t& error);
    int32_t StoreColumnRange(int16_t column, int32_t offset, int32_t length, int16_t& error);
    // Makes the row over the file class's present definition for the same
    // record, keeping the row's address and its column values; false when
    // the file class cannot make the new buffer.
    bool RebuildRecordBuffer(FileSession* session, OpenDataFile* link, int32_t bufferKind);
    // Exchanges the row halves of two rows, each staying in its slot's
    // chain and its file class's chain.
    void SwapRowHalves(ListObject& other);

    // ---- The record binding ----
    // Binds the row to the slot for the session (linked at the head of the
    // slot's chain, index nodes made); a null slot unbinds it.
    void Bind(DataFileSlot* slot, FileSession* session);
    void SetNamesRecord(bool on);
    // Sets the record address and marks it known.
    void SetAddress(const RecordAddress& address);
    void ForgetAddress();
    // Replaces the packed row by the bytes (a whole packed row); the row is
    // then changed and names no stored record yet.
    void SetRowBytes(const uint8_t* bytes, int32_t length);
    // Marks the record locked for this buffer at the address.
    void MarkLockedAt(const RecordAddress& address) {
        Of(m_row).locked = 1;
        Of(m_row).lockedAddress = address;
    }
    // The session the buffer belongs to.
    void SetSession(FileSession* session) { Of(m_row).session = session; }
    // Binds the buffer to its file class: the data file it was made for
    // (null for memory), the session and the buffer kind (storage mode).
    void BindToFileClass(FileClassEntry* fileClass, OpenDataFile* link, FileSession* session,
                         int32_t bufferKind) {
        Of(m_row).fileClass = fileClass;
        Of(m_row).openDataFile = link;
        Of(m_row).session = session;
        Of(m_row).bufferKind = bufferKind;
    }
    // BindToFileClass for a copy of the source buffer, with the source's
    // data file, buffer kind and memory-only mark.
    void BindCopyToFileClass(FileClassEntry* fileClass, FileSession* session, const ListObject& source) {
        BindToFileClass(fileClass, Of(source).openDataFile, session, Of(source).bufferKind);
        Of(m_row).memoryOnly = Of(source).memoryOnly;
    }
    void SetStorage(OpenDataFile* link, int32_t bufferKind) {
        Of(m_row).openDataFile = link;
        Of(m_row).bufferKind = bufferKind;
    }
    void SetBufferKind(int32_t bufferKind) { Of(m_row).bufferKind = bufferKind; }
    // Marks a buffer that the data context made without a data file.
    void MarkMemoryOnly() { Of(m_row).memoryOnly = 1; }
    // Marks the buffer to be made again over its file class's present
    // definition before its next use.
    void MarkForRebuild() { Of(m_row).rebuildNeeded = 1; }
    // The locked mark of a buffer without a slot, which has no record to
    // lock.
    void SetLockedWithoutSlot(bool locked) { Of(m_row).locked = locked ? 1 : 0; }

    // ---- The binding beyond its head, for the row's own copy and release ----
    // What a copy of the source takes of it: its file class, data file,
    // flags and rebuild mark; no place in a chain and no lock address.
    void CopyBindingFrom(const ListObject& source) {
        RecordBinding& record = Of(m_row);
        const RecordBinding& from = Of(source);
        record.fileClass = from.fileClass;
        record.openDataFile = from.openDataFile;
        record.flags[0] = from.flags[0];
        record.flags[1] = from.flags[1];
        record.rebuildNeeded = from.rebuildNeeded;
        record.nextInSlot = record.previousInSlot = nullptr;
        record.nextInClass = record.previousInClass = nullptr;
        record.lockedAddress = {};
    }
    // The row's parts are released: it has no place in a slot's chain.
    void ReleaseBinding() { Of(m_row).nextInSlot = Of(m_row).previousInSlot = nullptr; }

    // ---- The chains of buffers ----
    // Links the buffer at the head of its slot's chain, before first.
    void JoinSlotChain(DataFileSlot* slot, ListObject* first) {
        Of(m_row).slot = slot;
        JoinChain(first, &RecordBinding::previousInSlot, &RecordBinding::nextInSlot);
    }
    // Unlinks the buffer from its neighbours in the slot's chain (the slot
    // mends its head).
    void LeaveSlotChain() { LeaveChain(&RecordBinding::previousInSlot, &RecordBinding::nextInSlot); }
    // The same for the file class's chain.
    void JoinClassChain(ListObject* first) {
        JoinChain(first, &RecordBinding::previousInClass, &RecordBinding::nextInClass);
    }
    void LeaveClassChain() { LeaveChain(&RecordBinding::previousInClass, &RecordBinding::nextInClass); }
    // Puts the buffer in the replaced buffer's place in the file class's
    // chain; the replaced buffer leaves it (the file class mends its head).
    void TakeClassPlaceOf(ListObject& replaced) {
        RecordBinding& record = Of(m_row);
        record.nextInClass = Of(replaced).nextInClass;
        record.previousInClass = Of(replaced).previousInClass;
        if (record.previousInClass != nullptr)
            Of(*record.previousInClass).nextInClass = &m_row;
        if (record.nextInClass != nullptr)
            Of(*record.nextInClass).previousInClass = &m_row;
        Of(replaced).nextInClass = Of(replaced).previousInClass = nullptr;
    }

    // ---- Index nodes ----
    // Unlinks the buffer's node of the cursor from its nodes and gives it;
    // null when it has none.
    IndexNode* TakeIndexNode(const IndexCursor* cursor);
    // Unlinks all the buffer's nodes and gives them (the first).
    IndexNode* TakeIndexNodes();
    // Frees the buffer's nodes and gives it the nodes (a chain from the
    // first).
    void ReplaceIndexNodes(IndexNode* nodes);
    void FreeIndexNodes();
    // SetRowPresent(true) with the index nodes as they are: their keys stay
    // those of the stored record.
    void SetPresentKeepingKeys();

private:
    // The bytes of the column in the stored record, read into a copy of the
    // row; false with the error when the record cannot be read.
    bool ReadStoredColumnBytes(int16_t column, std::vector<uint8_t>& out, int16_t& error);

    // The row's whole binding, kept in its room.
    static RecordBinding& Of(ListObject& row) { return *static_cast<RecordBinding*>(row.m_record.Bytes()); }
    static const RecordBinding& Of(const ListObject& row) { return row.Record(); }

    // One chain of buffers, named by its two links in the record binding.
    using ChainLink = ListObject* RecordBinding::*;
    void JoinChain(ListObject* first, ChainLink previous, ChainLink next) {
        Of(m_row).*previous = nullptr;
        Of(m_row).*next = first;
        if (first != nullptr)
            Of(*first).*previous = &m_row;
    }
    void LeaveChain(ChainLink previous, ChainLink next) {
        RecordBinding& record = Of(m_row);
        if (record.*previous != nullptr)
            Of(*(record.*previous)).*next = record.*next;
        if (record.*next != nullptr)
            Of(*(record.*next)).*previous = record.*previous;
        record.*next = record.*previous = nullptr;
    }

    ListObject& m_row;
};

// The buffer's copy of its record's key in one index of the slot.
struct IndexNode {
    IndexCursor* cursor = nullptr;
    IndexNode* next = nullptr;
    int32_t keyLength = 0; // the cursor's key length when the copy was made
    bool changed = false;
    // Set while a walk leaves this key to be built when it stops on a
    // record (WalkReadKeys); pending while the read record's key is unbuilt.
    bool deferred = false;
    bool pending = false;
    std::vector<uint8_t> key;
};
using BufferKey = IndexNode;

// ---- State of a bound buffer ----

// Binds the row to the slot for the session (linked at the head of the
// slot's chain, index nodes made); a null slot unbinds it.
void BindBuffer(ListObject& row, DataFileSlot* slot, FileSession* session);
bool NamesRecord(const ListObject& row);
void SetNamesRecord(ListObject& row, bool on);
bool IsLoaded(const ListObject& row);
bool AddressKnown(const ListObject& row);
// Sets the record address and marks it known.
void SetBufferAddress(ListObject& row, const RecordAddress& address);
void ForgetAddress(ListObject& row);
// Header word n of the packed row as it stands (no record is loaded for
// it); 0 beyond the header.
int32_t RowHeaderWord(const ListObject& row, int n);
int32_t BufferRecordNumber(const ListObject& row);
// Names a record by its number only: the row is cleared, header word 1
// set, the address forgotten.
void NameRecordByNumber(ListObject& row, int32_t number);
// Replaces the packed row by the bytes (a whole packed row); the row is
// then changed and names no stored record yet.
void SetRowBytes(ListObject& row, const uint8_t* bytes, int32_t length);
// Packs the row into its own block and gives that block (its length set),
// or null when it cannot be had.
MemoryBlock* PackedRowBlock(ListObject& row);
// The packed addresses of the long values the row refers to; false when
// the row's entries are damaged.
bool LongValueAddresses(const ListObject& row, std::vector<const uint8_t*>& addresses);

// ---- Index nodes ----

IndexNode* FirstKey(const ListObject& row);
int KeyCount(const ListObject& row);
IndexNode* FindKey(const ListObject& row, const IndexCursor* cursor);
IndexNode* FindKeyByIndexNumber(const ListObject& row, int32_t indexNumber);
// The node of the record-number index (first field -1), or null.
IndexNode* RecordNumberKey(const ListObject& row);
void FreeIndexNodes(ListObject& row);
// Rebuilds every node's key from the row's present values (zeros when the
// row holds no record).
void RebuildIndexKeys(ListObject& row);

// While it lives, a read into the row builds the key of the index walked
// alone and leaves the row's other keys to be built once the walk stops on
// a record (Finish, or the guard's end): a record the walk reads and passes
// over is seen by nobody, nor are its other keys. Only for a walk that runs
// no code of its own between a read and Finish, so that the row stays as
// read until its keys are built.
class WalkReadKeys {
public:
    WalkReadKeys(ListObject* row, const IndexCursor* walked);
    ~WalkReadKeys();
    WalkReadKeys(const WalkReadKeys&) = delete;
    WalkReadKeys& operator=(const WalkReadKeys&) = delete;
    // Builds the keys the last read left.
    void Finish();

private:
    ListObject* m_row;
};

// The key of the row for the cursor's index into key (resized to the key
// length); with allButLast the last segment stays zero.
void BuildRowKey(IndexCursor* cursor, ListObject& row, std::vector<uint8_t>& key, bool allButLast);

// The key of the row's values under the descriptor into key (resized to
// the key length): the bytes KeyDescriptor::BuildKey makes through a
// RowKeySource of the row. A key of fields and header words of the row is
// built a segment at a time, copied from the packed entries that hold a
// value as the key has it; a row's read keeps its keys so.
void BuildReadKey(const KeyDescriptor& descriptor, ListObject& row, std::vector<uint8_t>& key);
// The descriptor's first segment alone of the row's values into key (the
// descriptor's key length, the rest zeros): the bytes KeyDescriptor::BuildKey
// makes of the first segment only through a RowKeySource of the row, a
// segment of a field or header word built as BuildReadKey builds it.
void BuildReadFirstSegment(const KeyDescriptor& descriptor, ListObject& row, uint8_t* key);
// The key of the row's values under a descriptor whose segments read
// fields and header words from their first bytes and follow one another
// over the whole key, each segment's own source (where it has one) a
// RowKeySource of this row, into key (the descriptor's key length): the
// bytes KeyDescriptor::BuildKey makes, each segment built as BuildReadKey
// builds it.
void BuildRowFieldsKey(const KeyDescriptor& descriptor, ListObject& row, uint8_t* key);

// Installs the slot's operations into the rows' service table; done by the
// first slot made.
void InstallRecordBufferOperations();
// Installs the rows' copyBinding and releaseBinding (RowServices().dataFiles).
void InstallRecordBindingOperations();
