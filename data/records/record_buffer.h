// Record buffers: ListObject rows bound to a slot.
//
// A record buffer holds one record of its slot at a time: the record's
// packed row is the row's packed data, header word 1 its record number.
// The slot keeps the buffer's state in the row's own fields:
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

class DataFileSlot;
class VariableReference;
class IndexCursor;
class MemoryBlock;

// A record buffer is a row bound to a slot.
using RecordBuffer = ListObject;

// The buffer's copy of its record's key in one index of the slot.
struct IndexNode {
    IndexCursor* cursor = nullptr;
    IndexNode* next = nullptr;
    int32_t keyLength = 0; // the cursor's key length when the copy was made
    bool changed = false;
    std::vector<uint8_t> key;
};
using BufferKey = IndexNode;

// ---- State of a bound buffer ----

// Binds the row to the slot for the session (linked at the head of the
// slot's chain, index nodes made); a null slot unbinds it.
void BindBuffer(ListObject& row, DataFileSlot* slot, DataSession* session);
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

// Installs the slot's operations into the rows' service table; done by the
// first slot made.
void InstallRecordBufferOperations();

// Whether the referenced field has an index in its record buffer (a buffer
// kind 0 or 1 that the session has already; none is made or loaded).
bool IsIndexedField(DataSession* session, VariableReference& field);
// IsIndexedField, and the other reference names the same file class or one
// whose record buffer has a connection to the field's file class.
bool IsIndexedFieldMatching(DataSession* session, VariableReference& field, VariableReference& other);
