// ListObject: a row buffer, and (in its list half) a list of rows.
//
// The row half kept here is one row: the columns a RecordDefinition
// describes, a compact ValueCell per column, and the row's values in packed
// form (packed_row.cpp documents the bytes). Every row is one of
//   - a free row without definition (InitRow),
//   - a row over a definition, shared or owned (InitRowWithDefinition),
//   - a record buffer of a data file slot, bound to the slot and linked into
//     its chain of buffers (built by the data file code),
//   - a copy of another row (CopyRow).
// The list half follows the row half in the same object and uses it as the
// window onto its loaded line; its members are declared in the list code's
// own header, included at the end of the class below. A bare row is a
// ListObject whose list half is never set up.
//
// Columns are 1-based; column 0 stands for the row itself in change marks,
// and column -n for header word n of the packed row. A cell is in one of
// three states: waiting for reload (its column's reload flag is set; it is
// rebuilt before any use), referring (storage kind 4: fixed-width values are
// decoded on access, variable ones read through the reference), or loaded
// (any other kind; packed back when the column's needs-packing bit is set).
//
// The object has no virtual operations; code handed an untyped pointer
// recognises a ListObject by its magic word.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/live_objects.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"

class AttachedList;
class CountedString;
class DataFileSlot;
class DataSession;
class FileClassEntry;
class IndexCursor;
class KeyDescriptor;
class OpenDataFile;
class RecordDefinition;
struct SortFieldList;
class ValueCell;
class VariableReference;
struct DataContextSettings;
struct IndexNode;

// The magic word: the bytes 'B' 'R' 'C' 'J' in this order while the object
// is constructed.
constexpr uint32_t ListObjectMagic = 0x4A435242;

// Buffer kind of every row that the row constructors make.
constexpr int32_t RowBufferKindPlain = 2;

// Errors of the row code.
constexpr int16_t ErrorRowNotInOwnBlock = 1268; // packing a row whose data is not its own

// Option bits of a column (the low 4 bits of the field's option word).
constexpr int32_t ColumnOptionRequired = 1;    // null not allowed
constexpr int32_t ColumnOptionDefaultNull = 2; // the column's default is null, else empty

// State bits of a column.
constexpr uint8_t ColumnNeedsPacking = 1;
constexpr uint8_t ColumnChanged = 2;
constexpr uint8_t ColumnHeldOutside = 4; // the cell holds a value not written back
constexpr uint8_t ColumnBusy = 8;        // a long-value access is running on it

// The requested type that keeps a value as stored.
constexpr int32_t TypeAsStored = 127;

// One column of a row.
struct ColumnDefinition {
    int32_t offset;    // of the column's entry, valid up to the offsets-known column
    int32_t valueType; // declared value type; 28 for a column without definition
    uint8_t subtype;   // declared subtype
    uint8_t reload;    // the cell is rebuilt from the packed row before it is used
    int32_t options;   // ColumnOption bits
    uint8_t state;     // Column state bits
};

// Where the last partial read of a long value stopped.
struct LongValueCursor {
    int16_t column = 0;
    int32_t bytesRead = 0;
    int32_t nextPosition = 0;
    MemoryBlock block;
};

class ListObject {
public:
    ZERVA_ALLOCATED_CLASS

    ListObject() = default;
    ~ListObject();
    ListObject(const ListObject&) = delete;
    ListObject& operator=(const ListObject&) = delete;

    // ---- Construction and destruction (row_buffer.cpp) ----
    void InitRow(int16_t& error);
    void InitRowWithDefinition(RecordDefinition* definition, bool owns, bool copy, int16_t& error,
                               const ListObject* settingsSource = nullptr);
    // A new row that is CopyRowFrom(source, with values); null when memory
    // runs out.
    static ListObject* CopyRow(ListObject& source, int16_t& error);
    int16_t CopyRowFrom(ListObject& source, bool withValues);
    void DestroyRow();
    void ReleaseRowParts();
    bool IsConstructed() const { return m_magic == ListObjectMagic; }

    // ---- Definition and columns ----
    int16_t SetDefinition(RecordDefinition* definition, bool owns, bool copy);
    int16_t RebuildColumns();
    int16_t BuildColumns();
    void GrowColumns(int16_t column);
    RecordDefinition* Definition() const { return m_definition; }
    int16_t RowColumnCount() const { return m_columnCount; }
    ColumnDefinition& ColumnDefinitionOf(int16_t column) { return m_columns[column]; }
    // The cell of a column as it stands (no reload, no decoding).
    ValueCell& RawCell(int16_t column);

    // ---- Packed data ----
    int32_t RowDataLength() const { return m_dataLength; }
    void GetRowData(BlockPosition& position, int32_t& length) const;
    // The packed bytes as they stand (no copy), or null.
    uint8_t* RowData() const { return m_dataPosition.Address(); }
    bool CopyRowData(MemoryBlock*& out, bool copy);
    bool ReserveRowData(int32_t length);
    bool SetRowData(BlockPosition position, int32_t length, bool copy);
    bool AppendRowData(const uint8_t* bytes, int32_t length, bool append);
    bool AttachRowData(MemoryBlock*& block, bool owns, bool reuseOwn);
    bool CopyPackedRowFrom(ListObject& source);
    void SwapRowData(MemoryBlock*& block);
    // Whether the packed data lies at the start of the row's own block.
    bool DataInOwnBlock() const;

    // ---- Alternate mode ----
    void EnterAlternateMode(const void* olderLayout);
    void EnterAlternateModeAt(const void* olderLayout, BlockPosition position, int32_t length,
                              int32_t headerLength);
    void LeaveAlternateMode();
    bool InAlternateMode() const { return m_alternateMode != 0; }
    BlockPosition LegacyPosition() const { return m_legacyPosition; }
    int32_t LegacyLength() const { return m_legacyLength; }
    int32_t* LegacyLayout() const { return m_legacyLayout; }

    // ---- Presence and packing ----
    void SetRowPresent(bool present);
    int32_t PackRow(bool allowLongValues, bool failHard);
    bool HasNoForbiddenNulls();
    bool IsPresent() const { return m_present != 0; }
    bool IsCurrent() const { return m_current != 0; }
    bool IsChanged() const { return m_changed != 0; }

    // ---- Packed row format (packed_row.cpp) ----
    int32_t InitEmptyRowData(int32_t headerLength, BlockPosition* position = nullptr);
    static int32_t EmptyRowLength(int32_t headerLength) { return headerLength + 2; }
    int32_t FixedRowLength(int32_t headerLength);
    void SetFixedLayout(int32_t headerLength);
    bool IsFixedLayout() const { return m_fixedLayout != 0; }
    int32_t GetRowHeaderWord(int16_t column);
    void SetRowHeaderWord(int16_t column, int32_t value);
    void SetRowHeaderLength(int32_t headerLength);
    void ComputeColumnOffsets(int16_t column);
    void MoveRowBytes(int16_t column, int32_t offset, int32_t delta);
    int32_t MakeRoomForColumn(int16_t column, int32_t size);
    void UnpackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell);
    void PackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell, bool allowLongValues,
                    bool leaveNestedRows, int32_t& longValueLength);
    uint8_t* WriteVariableEntry(int16_t column, int16_t fieldType, const uint8_t* bytes, int32_t length);
    bool WriteLongValueEntry(int16_t column, int16_t fieldType, MemoryBlock& block);
    void LocateColumnData(int16_t column, int16_t& fieldType, const uint8_t*& bytes, int32_t& length);
    int32_t ColumnStoredLength(int16_t column, int16_t& error);
    void TrimRowToColumnCount();
    void DetachLongValues(bool deleteFromFile);
    int16_t OffsetsKnown() const { return m_offsetsKnown; }

    // ---- Column access (row_columns.cpp) ----
    ValueCell* ColumnCell(int16_t column, bool forChange);
    void GetColumnValue(int16_t column, int32_t type, uint8_t subtype, ValueCell& out, bool raw);
    void SetColumnValue(int16_t column, ValueCell& value, bool raw, bool keepSubtype);
    int32_t GetColumnInteger(int16_t column);
    void SetColumnInteger(int16_t column, int32_t value);
    int32_t GetColumnAsInteger(int16_t column);
    void ColumnInfo(int16_t column, FieldType& out, bool raw);
    int32_t ColumnMaximumLength(int16_t column);
    int32_t ColumnDataLength(int16_t column);
    bool IsRecordNumberColumn(int16_t column) const;
    // The reference a type-32 or type-33 column holds; out must be a
    // reference of its own (RowServices().references.make).
    bool GetColumnAsReference(int16_t column, VariableReference& out, bool& fromObject);
    bool SetColumnVariableReference(int16_t column, const VariableReference& reference);
    // The group code and field number of a reference token held in the
    // column; false (and both 0) when it holds none.
    bool GetColumnReference(int16_t column, int32_t& group, int16_t& field);
    void GetColumnTokenBytes(int16_t column, uint8_t& tokenKind, const uint8_t*& bytes, int32_t& length);
    void GetColumnDataBytes(int16_t column, const uint8_t*& bytes, int32_t& length);
    bool IsColumnChanged(int16_t column) const;
    void MarkColumnChanged(int16_t column);
    void ClearColumnChanged(int16_t column);
    bool IsColumnHeldOutside(int16_t column) const;
    void ClearChangeMarks();
    bool AnyColumnChanged();
    void ComputeColumnValue(int16_t column);
    void SetColumnCalculation(int16_t column, const uint8_t* bytes, int32_t length, uint8_t kind);
    void SetColumnSubtypeFromGroup(int32_t groupCode, int16_t column);
    void SetCalculatedColumns(bool on) { m_calculatedColumns = on ? 1 : 0; }

    // ---- Built-in values of the data context (context_values.cpp) ----
    // Hash-variable numbers outside the row's columns that name built-in
    // values; false when the number is none, or the value is not there to
    // read or was not taken.
    bool GetContextValue(DataContextSettings& settings, void* library, int16_t number, ValueCell& out);
    bool SetContextValue(DataContextSettings& settings, void* library, int16_t number, ValueCell& value);

    // ---- Binding to a data file slot (set by the data file code) ----
    DataFileSlot* Slot() const { return m_slot; }
    void BindToSlot(DataFileSlot* slot, DataSession* session) {
        m_slot = slot;
        m_session = session;
    }
    DataSession* Session() const { return m_session; }
    void SetRecordAddress(const BlockAddress& address) { m_recordAddress = address; }
    const BlockAddress& RecordAddress() const { return m_recordAddress; }
    int32_t RecordNumber() const { return m_recordNumber; }
    int32_t FileStamp() const { return m_fileStamp; }
    void SetCurrent(bool current) { m_current = current ? 1 : 0; }
    bool HasAddress() const { return m_hasAddress != 0; }
    bool IsLocked() const { return m_locked != 0; }

    // ---- Record buffers (data/records/record_buffer.cpp) ----
    // Builds the row as a record buffer of the slot over the slot's stored
    // definition, merged with the class's when one is given; error 1 when
    // the slot is withdrawn.
    void InitRowForDataContext(DataFileSlot* slot, DataSession* session, int16_t& error,
                               RecordDefinition* classDefinition);
    // Locks the row's record; false with 1231 (another buffer of the slot
    // holds it) or 1028 (another program does) recorded in the session.
    bool LockRecordForUpdate(DataSession* session, bool interactive, bool refresh, bool lockMode);
    bool CheckRecordNotHeldElsewhere(DataSession* session, bool wait);
    void ReleaseRecordLock(DataSession* session, bool mode);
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
    int32_t AccessLongValue(int16_t operation, int16_t column, int32_t offset, int32_t length, int32_t writeFlags,
                            MemoryBlock* block, int16_t& error);
    int32_t ReadLongValuePart(int16_t column, int32_t offset, int32_t length, int16_t& error);
    // Writes the column's cell bytes at offset into its long value, inside
    // an update of the session (begun and ended for the call when none
    // runs); 8124 when the row has no active session.
    int32_t WriteLongValuePart(int16_t column, int32_t offset, int32_t writeFlags, int16_t& error);
    // Makes the row over the file class's present definition for the same
    // record, keeping the row's address and its column values; false when
    // the file class cannot make the new buffer.
    bool RebuildRecordBuffer(DataSession* session, OpenDataFile* link, int32_t bufferKind);
    // Exchanges the row halves of two rows, each staying in its slot's
    // chain and its file class's chain.
    void SwapRowHalves(ListObject& other);
    // The column's value as the bytes of a field type for index keys (with
    // a presence byte first when asked), at most maximum of them; the
    // count. Negative columns are header words.
    int32_t GetColumnFieldBytes(int16_t column, int32_t fieldType, bool presenceByte, int32_t maximum,
                                uint8_t* out);
    // The packed address of a column's long value; false when the column
    // holds none.
    bool ColumnLongValueAddress(int16_t column, uint8_t address[4], int16_t& fieldType);

private:
    // Row buffer internals.
    void FreeColumnArrays();
    void AllocateColumnArrays(int16_t count);
    void RebuildCell(int16_t column);
    void MakeCellUsable(int16_t column);
    void MarkAllForReload();
    // Makes the own block hold at least capacity bytes; null when memory
    // runs out.
    uint8_t* EnsureOwnBlock(int32_t capacity);
    // Gives the row a copy of data it only refers to, before it is changed.
    void EnsureOwnData();
    void ConvertAlternateColumns();
    bool ShouldPackCell(int16_t column);
    void AllocateLegacyLayout(const void* olderLayout);
    // The list, definition or row that a loaded cell holds, unless it is this
    // row; null otherwise.
    void* HeldContainer(int16_t column) const;
    // The changed mark of a held list or definition (of the cell's kind).
    static bool HeldChanged(int32_t kind, void* held);
    static void ClearHeldChanged(int32_t kind, void* held);
    // Whether a column's cell holds its value (not waiting for reload, not
    // referring to the packed row).
    bool IsCellLoaded(int16_t column) const;
    // Packed row internals.
    int32_t HeaderLength() const;
    void MakeMinimalRow();
    void CutRowAt(int32_t offset);
    int16_t FirstColumnAtOffset(int16_t column) const;
    int32_t SlotEnd(int16_t column) const;
    int32_t EntryLimit(int16_t column) const;
    int32_t SlotWidth(int16_t column, bool& unbounded) const;
    bool WriteEntry(int16_t column, uint8_t lead, const uint8_t* bytes, int32_t length);
    void WriteInlineEntry(int16_t column, int16_t fieldType, ValueCell& cell);
    void WriteBytesEntry(int16_t column, int16_t fieldType, const uint8_t* bytes, int32_t length,
                         bool allowLongValues, int32_t& longValueLength);
    void DecodeEntry(int16_t column, ColumnDefinition& definition, ValueCell& cell, uint8_t lead,
                     const uint8_t* bytes, int32_t length);
    void ReadLongValueIntoCell(int16_t column, ColumnDefinition& definition, ValueCell& cell,
                               int16_t fieldType, const uint8_t* address);
    void DeleteLongValueAt(int32_t offset);
    // The bytes of the column in the stored record, read into a copy of the
    // row; false with the error when the record cannot be read.
    bool ReadStoredColumnBytes(int16_t column, std::vector<uint8_t>& out, int16_t& error);
    // Column access internals.
    void DereferenceColumn(int16_t column, int32_t type, uint8_t subtype, ValueCell& out);
    void StoreThroughReference(int16_t column, int32_t columnType, ValueCell& value);
    bool PrepareStoredValue(int16_t column, ValueCell& value, bool keepSubtype);

public:
    // ---- Fields of the row half, in order ----
    uint32_t m_magic = 0;
    DataSession* m_session = nullptr;
    FileClassEntry* m_fileClass = nullptr;
    OpenDataFile* m_openDataFile = nullptr;
    ListObject* m_nextInClass = nullptr;
    ListObject* m_previousInClass = nullptr;
    DataFileSlot* m_slot = nullptr;
    ListObject* m_nextInSlot = nullptr;
    ListObject* m_previousInSlot = nullptr;
    IndexNode* m_indexNodes = nullptr;
    int32_t m_bufferKind = 0;
    const void* m_nationalSettings = nullptr;
    const uint8_t* m_orderingTable = nullptr;
    BlockAddress m_recordAddress;
    int32_t m_recordNumber = 0;
    int32_t m_fileStamp = 0;
    uint8_t m_present = 0;
    uint8_t m_hasAddress = 0;
    uint8_t m_current = 0;
    uint8_t m_changed = 0;
    uint8_t m_locked = 0;
    uint8_t m_dataFileFlags[2] = {0, 0};
    uint8_t m_rebuildNeeded = 0;
    RecordDefinition* m_definition = nullptr;
    BlockAddress m_lockedAddress;
    int16_t m_columnCount = 0;
    ColumnDefinition* m_columns = nullptr; // entries 0 to column count; entry 0 holds nothing
    ValueCell* m_cells = nullptr;          // the same
    int16_t m_offsetsKnown = 0;
    MemoryBlock* m_ownBlock = nullptr;
    int32_t m_dataLength = 0;
    BlockPosition m_dataPosition;
    MemoryBlock* m_legacyBlock = nullptr;
    int32_t m_legacyLength = 0;
    BlockPosition m_legacyPosition;
    int32_t* m_legacyLayout = nullptr; // counted: entry 0 the layout, then field offsets
    const void* m_legacyLayoutDescription = nullptr;
    uint8_t m_alternateMode = 0;
    uint8_t m_ownsDefinition = 0;
    uint8_t m_ownsDataBlock = 0;
    uint8_t m_hasRequiredColumns = 0;
    uint8_t m_fixedLayout = 0;
    int32_t m_fixedLength = 0;
    LongValueCursor m_longValueCursor;
    uint8_t m_calculatedColumns = 0;
    // Set for a record buffer that the data context made without a data file.
    uint8_t m_memoryOnly = 0;

    // The list half: its fields and operations.
#include "core/lists/list_half.inc"
};

// The current data session for row work (null when there is none).
DataSession* CurrentRowSession();

// Installs the row's operations into the value cells' tables (row columns
// and row values) and the list's (InstallListOperations); done once, before
// the first row is made.
void InstallRowOperations();
// The operations of lists held in value cells and in row columns.
void InstallListOperations();
