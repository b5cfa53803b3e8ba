// ListObject: a row buffer, and (in its list half) a list of rows.
//
// The row half kept here is one row: the columns a RecordDefinition
// describes, a compact ValueCell per column, and the row's values in packed
// form (packed_row_codec.h documents the bytes). Every row is one of
//   - a free row without definition (InitRow),
//   - a row over a definition, shared or owned (InitRowWithDefinition),
//   - a record buffer of a data file slot, bound to the slot and linked into
//     its chain of buffers (built by the data file code),
//   - a copy of another row (CopyRow).
// The list half follows the row half in the same object and uses it as the
// window onto its loaded line. A bare row is a ListObject whose list half is
// never set up. The lines of a list are packed rows kept back to back in one
// block, the line buffer; the row half is the window onto one line at a
// time, the loaded line. Storage kinds (list_storage.cpp documents their
// bytes):
//   0 fixed-width lines, 1 packed lines of any length, 2 text lines with a
//   4-byte tag, 3 fixed-width lines whose rows have fixed column slots.
// Every set-up line buffer holds an empty line 0 ahead of line 1.
//
// The object's state is kept in named parts (the members at the end of the
// class), each with what stays true of it.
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

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/core_errors.h"
#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/live_objects.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/row_binding.h"
#include "core/values/value_cell.h"

class AttachedList;
class CountedString;
class DataFileSlot;
class DataSession;
class FullValueCell;
class FileSession;
class KeyDescriptor;
class RecordDefinition;
struct SortFieldList;
class ValueCell;
class VariableReference;
struct DataContextSettings;
// The data engine's binding of a record buffer (data/records/record_binding.h).
struct RecordBinding;

// The magic word: the bytes 'B' 'R' 'C' 'J' in this order while the object
// is constructed.
constexpr uint32_t ListObjectMagic = 0x4A435242;

// Buffer kind of every row that the row constructors make.
constexpr int32_t RowBufferKindPlain = 2;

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

    // The generation of rows, raised whenever a row is destroyed and
    // whenever a record buffer joins its class's chain: whoever remembers a
    // record buffer it found (a way to a variable kept for a line that runs
    // again) uses it again only while the generation is the one it found it
    // in, so it never reaches a buffer that is gone or passes over one that
    // a search would now find first.
    static uint64_t BufferGeneration() { return s_bufferGeneration; }
    static void AdvanceBufferGeneration() { ++s_bufferGeneration; }

    // ---- Construction and destruction (row_buffer.cpp) ----
    void InitRow(int16_t& error);
    void InitRowWithDefinition(RecordDefinition* definition, bool owns, bool copy, int16_t& error,
                               const ListObject* settingsSource = nullptr);
    // A row over a shared definition (not owned) whose columns are given as
    // BuildColumns builds them from it (columns[1] to columns[count]): for
    // the many rows of one definition that never changes, decoded once by
    // their maker instead of for each row.
    void InitRowWithColumns(RecordDefinition* definition, const ColumnDefinition* columns, int16_t count,
                            int16_t& error);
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
    // Makes the row hold at least column columns (with spare ones beyond);
    // a row that holds them already is left as it is, in line.
    void GrowColumns(int16_t column) {
        if (column > m_columnState.count)
            AddColumns(column);
    }
    RecordDefinition* Definition() const { return m_columnState.definition; }
    int16_t RowColumnCount() const { return m_columnState.count; }
    ColumnDefinition& ColumnDefinitionOf(int16_t column) { return m_columnState.columns[column]; }
    // The cell of a column as it stands (no reload, no decoding).
    ValueCell& RawCell(int16_t column);

    // ---- Packed data ----
    int32_t RowDataLength() const { return m_packed.length; }
    void GetRowData(BlockPosition& position, int32_t& length) const;
    // The packed bytes as they stand (no copy), or null.
    uint8_t* RowData() const { return m_packed.position.Address(); }
    bool CopyRowData(MemoryBlock*& out, bool copy);
    bool ReserveRowData(int32_t length);
    bool SetRowData(BlockPosition position, int32_t length, bool copy);
    // Points the row at packed data it does not own (the bytes must outlive
    // their use through the row): present and current, unchanged, every
    // column to be read again from the new data, no column offset known.
    // The one reset of the shared row that decodes method lines.
    void ResetToRowData(BlockPosition position, int32_t length);
    bool AppendRowData(const uint8_t* bytes, int32_t length, bool append);
    bool AttachRowData(MemoryBlock*& block, bool owns, bool reuseOwn);
    bool CopyPackedRowFrom(ListObject& source);
    void SwapRowData(MemoryBlock*& block);
    // Whether the packed data lies at the start of the row's own block.
    bool DataInOwnBlock() const;
    // The row's own block when the row owns it (a record read may reuse
    // it), else null.
    MemoryBlock* OwnedDataBlock() const { return m_packed.ownsBlock ? m_packed.ownBlock : nullptr; }

    // ---- Alternate mode ----
    void EnterAlternateMode(const void* olderLayout);
    void EnterAlternateModeAt(const void* olderLayout, BlockPosition position, int32_t length,
                              int32_t headerLength);
    void LeaveAlternateMode();
    bool InAlternateMode() const { return m_legacy.active != 0; }
    BlockPosition LegacyPosition() const { return m_legacy.position; }
    int32_t LegacyLength() const { return m_legacy.length; }
    int32_t* LegacyLayout() const { return m_legacy.layout; }
    // The description of the older layout the alternate mode reads through.
    const void* LegacyLayoutDescription() const { return m_legacy.layoutDescription; }

    // ---- Presence and packing ----
    void SetRowPresent(bool present);
    int32_t PackRow(bool allowLongValues, bool failHard);
    bool HasNoForbiddenNulls();
    bool IsPresent() const { return m_status.present != 0; }
    bool IsCurrent() const { return m_status.current != 0; }
    bool IsChanged() const { return m_status.changed != 0; }

    // ---- Packed row format (packed_row.cpp) ----
    int32_t InitEmptyRowData(int32_t headerLength, BlockPosition* position = nullptr);
    static int32_t EmptyRowLength(int32_t headerLength) { return headerLength + 2; }
    int32_t FixedRowLength(int32_t headerLength);
    void SetFixedLayout(int32_t headerLength);
    bool IsFixedLayout() const { return m_packed.fixedLayout != 0; }
    int32_t GetRowHeaderWord(int16_t column);
    void SetRowHeaderWord(int16_t column, int32_t value);
    void SetRowHeaderLength(int32_t headerLength);
    // Finds the entry offsets up to column; those already known are kept.
    void ComputeColumnOffsets(int16_t column) {
        if (std::min(column, m_columnState.count) > m_columnState.offsetsKnown)
            ComputeUnknownOffsets(column);
    }
    void ComputeUnknownOffsets(int16_t column);
    void MoveRowBytes(int16_t column, int32_t offset, int32_t delta);
    int32_t MakeRoomForColumn(int16_t column, int32_t size);
    void UnpackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell);
    void PackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell, bool allowLongValues,
                    bool leaveNestedRows, int32_t& longValueLength);
    uint8_t* WriteVariableEntry(int16_t column, int16_t fieldType, const uint8_t* bytes, int32_t length);
    bool WriteLongValueEntry(int16_t column, int16_t fieldType, MemoryBlock& block);
    void LocateColumnData(int16_t column, int16_t& fieldType, const uint8_t*& bytes, int32_t& length);
    // The column's stored entry as it is packed: its kind (PackedKind...)
    // and field type, and the data of a fixed or variable entry (null for
    // any other kind); kind -1 and type 0 for a column without a typed
    // entry, or whose entry is damaged.
    void LocateColumnEntry(int16_t column, int& kind, int16_t& fieldType, const uint8_t*& bytes,
                           int32_t& length);
    int32_t ColumnStoredLength(int16_t column, int16_t& error);
    // The field type of a column's stored entry (its type byte; a long
    // value's type too); 0 for a column without an entry.
    int16_t ColumnStoredType(int16_t column, int16_t& error);
    void TrimRowToColumnCount();
    void DetachLongValues(bool deleteFromFile);
    int16_t OffsetsKnown() const { return m_columnState.offsetsKnown; }
    // The first column at the row's end, from which on no column has an
    // entry, when the offsets found so far reach the end; 0 when they do
    // not, and in fixed layout.
    int16_t FirstColumnAtEnd() const;

    // ---- Column access (row_columns.cpp) ----
    ValueCell* ColumnCell(int16_t column, bool forChange);
    // The cell of a column whose value is held in the cell itself (an
    // inline value, loaded, neither calculated nor read through a reference
    // nor from the header), which GetColumnValue as stored would share
    // without any other work; null for any other column.
    ValueCell* PlainColumnCell(int16_t column);
    void GetColumnValue(int16_t column, int32_t type, uint8_t subtype, ValueCell& out, bool raw);
    void SetColumnValue(int16_t column, ValueCell& value, bool raw, bool keepSubtype);
    // SetColumnValue (not raw, the column's subtype) of an inline number or
    // integer into a column of numbers or integers whose cell
    // PlainColumnCell gives: the same rounding, cut and change marks, the
    // value stored in the cell. False, nothing changed, for any other value
    // or column.
    bool SetPlainColumnFigure(int16_t column, ValueCell& value);
    // SetPlainColumnFigure in its parts, for a caller that keeps a column's
    // value outside its cell across stores that nothing else sees, and
    // stores it back into the cell (Assign) before anything could look:
    // PlainFigureColumn gives the cell (PlainColumnCell's, of a column of
    // numbers or integers) with the column's type and subtype, or null;
    // PreparePlainFigure brings an inline number or integer to what such a
    // column stores of it (false, nothing done, when it does not take it
    // so); MarkPlainColumnChanged makes the marks of a change.
    inline ValueCell* PlainFigureColumn(int16_t column, int32_t& type, uint8_t& subtype);
    // SetColumnValue (not raw, the column's subtype) of an inline number or
    // integer, or of an empty value of no type, into a column of numbers or
    // integers that is loaded (neither calculated nor waiting for its
    // record or a rebuild), whatever its cell holds now: the same value in
    // the cell and the same change marks. False, nothing changed, for any
    // other value or column. The store of a call's values and of a returned
    // value, which replaces what the cell held.
    bool SetPlainColumnValue(int16_t column, ValueCell& value);
    static bool PreparePlainFigure(int32_t type, uint8_t subtype, ValueCell& value);
    inline void MarkPlainColumnChanged(int16_t column);
    // Appends text to a character column where its value is held, as
    // SetColumnValue would store the longer text (cut to the field's
    // length); false, nothing changed, when the column's value cannot grow
    // in place (not a loaded text of a field longer than 255 characters).
    // A caller that appends to the column again and again, and knows that
    // its definition stays, may keep the field's length in knownLength: a
    // negative one is set to the length found, any other is taken as it.
    bool AppendColumnText(int16_t column, const uint8_t* bytes, int32_t length,
                          int32_t* knownLength = nullptr);
    // The cell of a character column whose text AppendColumnText grows
    // where it is held without any other step: the row loaded, the column
    // neither calculated nor waiting to be reloaded, its text in a block or
    // a heap text that the cell owns. Null for any other column. Appends
    // made in place leave it so.
    ValueCell* InPlaceTextColumn(int16_t column);
    // The length of a character column's field, to which AppendColumnText
    // cuts an append: 0 for a field of another type or without a
    // definition. Fields of 1 to 255 characters do not grow in place.
    int32_t CharacterFieldLength(int16_t column);
    int32_t GetColumnInteger(int16_t column);
    void SetColumnInteger(int16_t column, int32_t value);
    int32_t GetColumnAsInteger(int16_t column);
    void ColumnInfo(int16_t column, FieldType& out, bool raw);
    int32_t ColumnMaximumLength(int16_t column);
    int32_t ColumnDataLength(int16_t column);
    // Whether the column's cell holds its value outside the row (state bit
    // of value 4): 0 or 1.
    int32_t ColumnStateBit4(int16_t column) const;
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
    void SetCalculatedColumns(bool on) { m_columnState.calculated = on ? 1 : 0; }
    // Whether the row has calculated columns, computed on access.
    bool HasCalculatedColumns() const { return m_columnState.calculated != 0; }

    // ---- Built-in values of the data context (context_values.cpp) ----
    // Hash-variable numbers outside the row's columns that name built-in
    // values; false when the number is none, or the value is not there to
    // read or was not taken.
    bool GetContextValue(DataContextSettings& settings, void* library, int16_t number, ValueCell& out);
    bool SetContextValue(DataContextSettings& settings, void* library, int16_t number, ValueCell& value);

    // ---- Binding to a data file slot (made by the data engine's record
    // buffer, data/records/record_buffer.h) ----
    DataFileSlot* Slot() const { return m_record.Head().slot; }
    // Sets the slot and session alone, linking nothing: a row that stands
    // for a record buffer where no data engine runs.
    void BindToSlot(DataFileSlot* slot, FileSession* session) {
        m_record.Head().slot = slot;
        m_record.Head().session = session;
    }
    FileSession* Session() const { return m_record.Head().session; }
    const BlockAddress& RecordAddress() const { return m_record.Head().address; }
    int32_t RecordNumber() const { return m_record.Head().number; }
    int32_t FileStamp() const { return m_record.Head().fileStamp; }
    void SetCurrent(bool current) { m_status.current = current ? 1 : 0; }
    bool HasAddress() const { return m_record.Head().hasAddress != 0; }
    bool IsLocked() const { return m_record.Head().locked != 0; }

    // ---- Record buffers: the row's side ----
    // Exchanges every part of the row halves of two rows as they stand,
    // the record binding and status with them; the data file code mends
    // the chains the two rows are in (RecordBuffer::SwapRowHalves).
    void ExchangeRowHalves(ListObject& other);
    // Writes the column's entry as a long value of the field type at the
    // packed address, in the row's own copy of its data; false when memory
    // runs out.
    bool WriteLongValueAddress(int16_t column, int16_t fieldType, const uint8_t address[4]);
    // Gives the column's long-value entry the field type, in the row's own
    // copy of its data.
    void SetLongValueEntryType(int16_t column, int16_t fieldType);
    // The column's value as the bytes of a field type for index keys (with
    // a presence byte first when asked), at most maximum of them; the
    // count. Negative columns are header words.
    int32_t GetColumnFieldBytes(int16_t column, int32_t fieldType, bool presenceByte, int32_t maximum,
                                uint8_t* out);
    // The packed address of a column's long value; false when the column
    // holds none.
    bool ColumnLongValueAddress(int16_t column, uint8_t address[4], int16_t& fieldType);

    // ---- List half: construction and copying (list_storage.cpp) ----
    // The row half as InitRow; an empty list of the storage kind.
    void InitList(int32_t storageKind, int16_t& error);
    void InitListWithDefinition(int32_t storageKind, RecordDefinition* definition, bool share, bool copy,
                                int16_t& error);
    // A new empty list of kind 1, then filled (when given); null with the error
    // of either.
    static ListObject* NewList(int16_t& error, const std::function<int16_t(ListObject&)>& fill);
    // A new list of kind 1 that is AssignFrom(source); null with the error.
    static ListObject* ListObjectCopy(ListObject& source, int16_t& error);
    // Whether the pointer names a constructed ListObject.
    static bool IsValid(const void* pointer);
    int16_t AssignFrom(ListObject& source);
    int16_t ReplaceDefinition(RecordDefinition* definition, bool owns, bool copy, bool keepLines);
    int16_t ClearLines();
    // Exchanges the whole contents of the two lists; each keeps its attached
    // lists. 1109 when the exchange cannot be made.
    int16_t SwapContents(ListObject& other);
    void ResetStorageKind(int32_t storageKind);
    // Sets the storage kind of a list without lines; the rows leave fixed
    // layout until the lines are set up again.
    void SetLineStorageKind(int32_t storageKind);
    // The definition's field count when the list has one, else the row's.
    int16_t ColumnCount() const;

    // ---- Line storage ----
    void LinePosition(int32_t line, BlockPosition& out);
    void LineBytes(int32_t line, BlockPosition& out, int32_t& length);
    int16_t AddEmptyLines(int32_t lineCount, int32_t position);
    void ResizeLine(int32_t line, int32_t newLength, BlockPosition& out, const uint8_t* source);
    void LoadLine(int32_t line, bool forChange);
    // The integer GetCellValue gives as an integer when the line's cell
    // holds one inline (PlainColumnCell); false, the line loaded, for any
    // other cell.
    bool PlainCellInteger(int32_t line, int16_t column, int32_t& value);
    // The integer of an integer column of a packed line that is not loaded,
    // read from the line's bytes when its entry holds one (0, 1, or a fixed
    // integer of 8, 16 or 32 bits); false for any other entry or list.
    bool PackedLineInteger(int32_t line, int16_t column, int32_t& value);
    // Whether the lines other than the loaded one are read from their bytes
    // where they lie: packed lines of a plain list (no fixed layout, older
    // layout, calculated columns or record slot).
    bool ReadsPackedLines() const;
    // The texts of the character columns 1 to count of a packed line that is
    // not loaded, read where they lie in one walk of the line's bytes:
    // texts[c - 1] points at column c's stored text, or is empty for an
    // empty one; each is what GetCellValue would give of the cell as a
    // text. False, nothing read, for a line or list that is not read so, or
    // when any of the columns is not a character column holding a text or
    // an empty value (the caller takes GetCellValue for the line). The
    // pointers hold until the list changes or loads a line.
    struct StoredText {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
    };
    bool PackedLineTexts(int32_t line, int16_t count, StoredText* texts);
    // Stores texts[c - 1] into each column c of a packed line that is not
    // loaded and holds no value yet (as AddLine leaves it), the line packed
    // once in place of column by column: the bytes are those SetCellValue
    // of each text in turn leaves (each cut to its field's length), and the
    // list is marked changed as it marks it. count must be the list's
    // column count and every column a character column. False, nothing
    // changed, for any other line, list or columns (the caller stores cell
    // by cell).
    bool SetPackedLineTexts(int32_t line, int16_t count, const StoredText* texts);
    // Stores values[c - 1] into each column c of a packed line that is not
    // loaded and holds no value yet, as SetPackedLineTexts does texts: the
    // bytes are those SetCellValue (not translated) of each value in turn
    // leaves, the line packed once. Columns of characters, numbers,
    // integers, dates and booleans take values held in their cells (empty,
    // null, inline, texts and blocks). The values are brought to their
    // columns' types and subtypes as SetCellValue brings them, also when
    // the answer is false: then nothing else changed, and the caller stores
    // cell by cell (bringing a value again leaves it as it is). A caller
    // that stores many lines while the list's definition stays may read
    // the columns' CharacterFieldLength once and give them in fieldLengths
    // (entry c - 1 for column c).
    bool SetPackedLineValues(int32_t line, int16_t count, FullValueCell* values,
                             const int32_t* fieldLengths = nullptr);
    // The length a packed line (kinds 1 and 2) holds in its header; in the
    // header because walks over all lines read it once per line.
    static int32_t ReadLineLength(const uint8_t* line) {
        switch (line[0]) {
        case 1:
            return 3;
        case 2:
            return line[2];
        case 3:
            return ReadBigEndian16(line + 2);
        default:
            return static_cast<int32_t>(ReadBigEndian32(line + 2));
        }
    }
    // The header code of a packed line of length bytes: the header bytes
    // that hold its length and the byte before them.
    static int32_t LineHeaderCode(int32_t length) {
        return length <= 3 ? 1 : (length <= 255 ? 2 : (length <= 65535 ? 3 : 5));
    }
    // Writes the length in the form of the line's header code.
    static void WriteLineLength(uint8_t* line, int32_t length);

    // ---- Line operations (list_lines.cpp) ----
    int16_t AddLine(int32_t& line);
    int16_t InsertLine(int32_t position, const CountedString* text, uint32_t tag, int32_t& line);
    int16_t DeleteLine(int32_t line);
    void EmptyLine(int32_t line);
    int16_t SetLineCount(int32_t count);
    int16_t SetMaximumLineCount(int32_t maximum);
    int16_t SetCurrentLine(int32_t line);
    int16_t SetLineFlag(int32_t line, bool on, int32_t which);
    bool LineFlag(int32_t line, int32_t which);
    int16_t SelectLines(int32_t operation, int32_t first, int32_t last, bool pollArgument);
    int16_t SetLineData(int32_t line, const CountedString* text, uint32_t tag);
    void LineText(int32_t line, CountedString* text, uint32_t& tag);
    int16_t SetLineFromRow(int32_t line, ListObject& row);
    void SwapLines(int32_t first, int32_t second);
    void MoveLine(int32_t first, int32_t last, bool forward);
    bool NextLine(int32_t& line, bool skipEmpty, bool forChange);
    bool IsLineEmpty(int32_t line);

    // ---- Stored form (stored_list.cpp) ----
    // A new list read from its stored form (the current form only); null with
    // error 1 for bytes that are no stored list, or the definition's error.
    static ListObject* ReadStored(const uint8_t* bytes, int32_t count, int16_t& error,
                                  bool olderForm = false);
    int16_t ReadLegacyStored(const uint8_t* bytes, int32_t count);
    int16_t ReadCurrentStored(const uint8_t* bytes, int32_t count);
    void SourcesFromDefinition(bool fieldReferences);
    int32_t StoredSize(bool withoutDefinition);
    // Writes exactly StoredSize(withoutDefinition) bytes.
    void WriteStored(uint8_t* destination, bool withoutDefinition);

    // ---- Columns and cells (list_cells.cpp) ----
    // Columns 1 to 400 are cells; 401 to 405 the attributes of the list.
    void ColumnType(int16_t column, FieldType& out) const;
    void GetCellValue(int32_t line, int16_t column, int32_t type, uint8_t subtype, ValueCell& out,
                      bool translate);
    ValueCell* CellAt(int32_t line, int16_t column, bool forChange);
    void SetCellValue(int32_t line, int16_t column, ValueCell& value, bool translate);
    int16_t StoreCellAtLine(int32_t line, int16_t column, ValueCell& value);
    // A copy of the column's source into out (made by the reference owner); a
    // cleared reference when the column has none.
    void GetColumnSource(int16_t column, VariableReference& out) const;
    // With setName the field takes the source's qualified display name.
    void SetColumnSource(int16_t column, const VariableReference* reference, bool setName = false);
    bool NextColumn(int16_t& column, VariableReference& out) const;
    int16_t DefineColumn(int16_t& column, const VariableReference* reference, const FieldType& type);
    // The column a reference names: 401 to 404 for the hash variable's
    // attribute fields, else the first column with the same source; 0 for none.
    int16_t AttributeForReference(const VariableReference* reference) const;
    // The first column whose source's display name equals the name, ignoring
    // case (translated for output first when asked); 0 for none.
    int16_t FindColumnByName(const CountedString& name, bool translate) const;
    int16_t ClearDefinition();
    int16_t CopyColumnsFrom(ListObject& other, bool sourcesOnly);
    // With a calculation of more than one sub-parameter, sub-parameter c + 1
    // gives column c its value (fill) or names where it goes (store), relative
    // to the item address; otherwise the column sources do.
    int16_t FillLineFromSources(DataSession* session, int32_t line, const void* itemAddress = nullptr,
                                const uint8_t* calculation = nullptr, int32_t calculationLength = 0);
    int16_t StoreLineToSources(DataSession* session, int32_t line, const void* itemAddress = nullptr,
                               const uint8_t* calculation = nullptr, int32_t calculationLength = 0);

    // ---- Sorting (list_sort.cpp) ----
    // Sorts the lines by the sort fields: 1 for a text-line list, 3 when the
    // user stopped it, 1109 when neither sort gets its memory.
    int16_t Sort(const SortFieldList* sortFields, bool pollArgument);
    // Sorts with every line's key built once (1109 when the key block cannot be
    // made), or with keys built as lines are compared; 0, 3 or 1109.
    int16_t SortByKeys(KeyDescriptor& descriptor, bool pollArgument);
    int16_t SortByComparison(KeyDescriptor& descriptor, bool pollArgument);
    // Sorts lines[1] to lines[line count], which it first sets to 1, 2, ...,
    // without moving lines; 0 or 3.
    int16_t SortLineOrder(KeyDescriptor& descriptor, int32_t* lines, bool pollArgument);

    // ---- Attached lists (list_attached.cpp) ----
    // Hangs the attached list at the head of the chain and gives it this list's
    // line count and maximum.
    int16_t AttachList(AttachedList& attached);
    void DetachList(AttachedList& attached);
    // Clears the owner's pointer to the attached list and deletes it; it must be
    // detached first.
    static void DestroyAttached(AttachedList* attached);
    // Deletes a list of either kind: an attached list leaves its chain and its
    // owner first. Code that may be handed an attached list deletes it here,
    // never through a plain delete of the list.
    static void Destroy(ListObject* list);
    AttachedList* FirstAttached() const;
    // Exchanges two lines, or moves the line at from to to (the lines between
    // close up), in this list and in every attached list, all of them unloaded
    // already; fixed-width lines go through the temporary of one line width
    // when one is given.
    void ExchangeLineEntries(int32_t first, int32_t second, uint8_t* temporary);
    void MoveLineEntry(int32_t from, int32_t to, uint8_t* temporary);

    int32_t LineCount() const { return m_lines.count; }
    int32_t CurrentLine() const { return m_lineState.current; }
    int32_t MaximumLineCount() const { return m_lines.maximumCount; }
    int32_t StorageKind() const { return m_lines.storageKind; }
    int32_t LineWidth() const { return m_lines.width; }
    int32_t LineDataLength() const { return m_lines.dataLength; }
    const uint8_t* LineBufferData() const { return m_lines.buffer.Data(); }
    int32_t LoadedLine() const { return m_lineState.loaded; }
    bool IsLoadedForChange() const { return m_lineState.loadedForChange != 0; }
    bool IsOutOfOrder() const { return m_lines.outOfOrder != 0; }
    bool IsListChanged() const { return m_lineState.changed != 0; }
    void SetListChanged(bool changed) { m_lineState.changed = changed ? 1 : 0; }

private:
    // Sort keys read from the lines' packed bytes (list_sort.cpp).
    bool CanReadLineKeysDirectly(const KeyDescriptor& descriptor) const;
    bool ReadLineKeyDirectly(const KeyDescriptor& descriptor, int32_t line, uint8_t* key);
    // Row buffer internals.
    // The first step of making a row: a block of its own given up, the
    // packed, alternate-mode and definition parts emptied, the national
    // settings taken from the source when there is one.
    void ResetRowParts(const ListObject* settingsSource);
    void FreeColumnArrays();
    // GrowColumns for a column past those the row holds.
    void AddColumns(int16_t column);
    void AllocateColumnArrays(int16_t count);
    void RebuildCell(int16_t column);
    void MakeCellUsable(int16_t column);
    // ColumnCell for a column that MakeCellUsable has just made usable.
    ValueCell* UsableColumnCell(int16_t column, bool forChange);
    // The definition of a column of numbers or integers whose cell needs
    // nothing of MakeCellUsable (the row is loaded, the column neither
    // calculated nor waiting for a reload); null for any other column.
    inline ColumnDefinition* LoadedFigureColumn(int16_t column);
    // SetPlainColumnValue into the column LoadedFigureColumn found, apart
    // from its shortest way so that this way needs no frame.
    [[gnu::noinline]] bool SetLoadedFigureColumn(int16_t column, ColumnDefinition& definition,
                                                 ValueCell& value);
    // MarkPlainColumnChanged, on the column's definition at hand.
    void MarkFigureChanged(ColumnDefinition& definition) {
        m_status.changed = 1;
        definition.state |= ColumnChanged | ColumnNeedsPacking;
    }
    void MarkAllForReload();
    // Makes the own block hold at least capacity bytes; null when memory
    // runs out.
    uint8_t* EnsureOwnBlock(int32_t capacity);
    // Makes the own block hold at least length bytes (one when length is
    // 0) and copies the bytes there are (none for null) to its start, from
    // anywhere, its own memory too; false when memory runs out.
    bool CopyIntoOwnBlock(const uint8_t* bytes, int32_t length);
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
    // Whether the last known column lies on the row's end byte proper (not
    // in fixed layout): every later column then reads the end, and finding
    // its offset would neither cut nor change the row.
    bool KnownOffsetsAtEndByte() const;
    int32_t SlotEnd(int16_t column) const;
    int32_t EntryLimit(int16_t column) const;
    int32_t SlotWidth(int16_t column, bool& unbounded) const;
    bool WriteEntry(int16_t column, uint8_t lead, const uint8_t* bytes, int32_t length);
    void WriteInlineEntry(int16_t column, int16_t fieldType, ValueCell& cell);
    // The entry WriteInlineEntry writes of an inline value: its lead and
    // data bytes (the count answered), or -1 for a variable entry of the
    // cell's bytes under fieldType (which a date may narrow).
    static int32_t InlineEntryBytes(int16_t& fieldType, ValueCell& cell, uint8_t& lead, uint8_t bytes[16]);
    void WriteBytesEntry(int16_t column, int16_t fieldType, const uint8_t* bytes, int32_t length,
                         bool allowLongValues, int32_t& longValueLength);
    void DecodeEntry(int16_t column, ColumnDefinition& definition, ValueCell& cell, uint8_t lead,
                     const uint8_t* bytes, int32_t length);
    void ReadLongValueIntoCell(int16_t column, ColumnDefinition& definition, ValueCell& cell,
                               int16_t fieldType, const uint8_t* address);
    void DeleteLongValueAt(int32_t offset);
    // Column access internals.
    void DereferenceColumn(int16_t column, int32_t type, uint8_t subtype, ValueCell& out);
    void StoreThroughReference(int16_t column, int32_t columnType, ValueCell& value);
    bool PrepareStoredValue(int16_t column, ValueCell& value, bool keepSubtype);
    // List half internals.
    int16_t SetUpLineStorage();
    void FreeLineStorage();
    void ReleaseListHalf();
    int32_t* PositionTable() const { return reinterpret_cast<int32_t*>(m_lines.positionTable.Data()); }
    void PackBackLoadedLine();
    // Detaches and deletes every attached list.
    void DestroyAttachedLists();
    // Unloads the list and every attached list.
    void UnloadWithAttached();
    uint8_t* LineAddress(int32_t line);
    // Kind 2: the text of a line (the line's start answered), and a new text
    // for it that keeps its flags and tag (its start answered).
    const uint8_t* TextOfLine(int32_t line, const uint8_t*& text, int32_t& length);
    uint8_t* SetTextOfLine(int32_t line, const uint8_t* text, int32_t length);
    // The entries of a packed line that holds no value yet: whether line
    // is one, its bytes at at, length long.
    bool IsUnfilledPackedLine(int32_t line, int16_t count, BlockPosition& at, int32_t& length);
    // Writes count entries (lead, then the length prefix and data of each
    // with data) over the unfilled line at at, growing its header as its
    // length asks; false, nothing changed, when the line cannot be resized.
    struct LineEntry {
        uint8_t lead;
        int32_t length; // -1: the lead alone; else a variable entry's data bytes, or fixed bytes
        const uint8_t* bytes;
        bool prefixed; // a variable entry, with its length prefix
    };
    // Writes the entries, each lead with its prefix and bytes, and the end
    // byte after them, from out on.
    static void WriteLineEntries(uint8_t* out, const LineEntry* entries, int16_t count);
    bool WriteUnfilledLine(int32_t line, BlockPosition at, int32_t length, int16_t count,
                           const LineEntry* entries);
    // The two steps of a value packed into its column of a line at once,
    // as SetCellValue (not translated) stores it: PrepareLineValue brings
    // the value to the column (fieldLength the column's
    // CharacterFieldLength) and tells whether its entry is made from the
    // value as it stands (packedAtOnce) or from the value as the column's
    // cell takes it (a copy in a compact cell, for a value held outside
    // one); LineEntryOfValue makes the entry, its fixed bytes in fixed.
    // False for a column or value a line is not packed so from.
    bool PrepareLineValue(int16_t column, ValueCell& value, int32_t fieldLength, bool& packedAtOnce);
    bool LineEntryOfValue(int16_t column, ValueCell& value, LineEntry& made, uint8_t fixed[16]);
    // Lines appended a batch at a time (core/lists/packed_line_appender.h).
    friend class PackedLineAppender;

public:
    // ---- State, by part ----

    // Whether the row holds values (present), holds those of its stored
    // record as last read (current) and was changed since (changed).
    struct RowStatus {
        uint8_t present = 0;
        uint8_t current = 0;
        uint8_t changed = 0;
    };

    // The columns of the row half: columns and cells both hold entries 0 to
    // count (entry 0 holds nothing), or are null with count 0. The offsets
    // of columns 1 to offsetsKnown into the packed data are valid; the
    // definition is deleted with the row when ownsDefinition is set.
    struct ColumnState {
        RecordDefinition* definition = nullptr;
        int16_t count = 0;
        ColumnDefinition* columns = nullptr;
        ValueCell* cells = nullptr;
        int16_t offsetsKnown = 0;
        uint8_t ownsDefinition = 0;
        uint8_t hasRequired = 0; // some column has ColumnOptionRequired
        uint8_t calculated = 0;  // calculated columns are computed on access
    };

    // The packed bytes of the row: length bytes at position, which lies in
    // ownBlock (the row's own block, freed with it when ownsBlock is set) or
    // in bytes the row only looks at and never writes. In fixed layout every
    // column has its slot and the row is fixedLength bytes.
    struct PackedData {
        MemoryBlock* ownBlock = nullptr;
        uint8_t ownsBlock = 0;
        int32_t length = 0;
        BlockPosition position;
        uint8_t fixedLayout = 0;
        int32_t fixedLength = 0;
    };

    // The alternate mode: while active the row reads a record of an older
    // layout, length bytes at position (in block when the row holds a copy),
    // through layout (counted: entry 0 the layout, then field offsets) made
    // from layoutDescription. Inactive, all of it is empty.
    struct AlternateMode {
        uint8_t active = 0;
        MemoryBlock* block = nullptr;
        int32_t length = 0;
        BlockPosition position;
        int32_t* layout = nullptr;
        const void* layoutDescription = nullptr;
    };

    // The line storage of the list half: count lines (1 to count; line 0 an
    // empty line) of the storage kind, kept in buffer (dataLength bytes in
    // use), fixed-width lines at n x width, packed lines (kinds 1 and 2)
    // where positionTable entry n says. While outOfOrder is clear the lines
    // of kinds 1 and 2 lie in number order.
    struct LineStorage {
        int32_t storageKind = 0;
        int32_t width = 0;
        int32_t count = 0;
        int32_t maximumCount = 1000000000;
        MemoryBlock positionTable; // kinds 1 and 2: int32 offsets of lines 0 to line count
        int32_t dataLength = 0;
        MemoryBlock buffer;
        uint8_t outOfOrder = 0;
    };

    // The list's current line, and the line loaded into the row half (-1
    // for none); a line loaded for change is packed back before another
    // is loaded. changed: the list changed since it was last marked clean.
    struct LineState {
        int32_t current = 0;
        int32_t loaded = -1;
        uint8_t loadedForChange = 0;
        uint8_t changed = 0;
    };

    // The references the list's columns were defined from: entry c for
    // column c, count entries (null, 0 when none was).
    struct ColumnSources {
        VariableReference** references = nullptr;
        int16_t count = 0;
    };

    // The lists attached to this one (a chain from first), and whether this
    // list is itself an attached list (set by AttachedList: how Destroy
    // deletes it).
    struct Attachments {
        ListObject* first = nullptr;
        bool isAttachedList = false;
    };

    // The record binding as it stands (the data engine's, read where it is
    // declared); the row's own operations change its head, the data engine's
    // record buffer (RecordBuffer) the rest.
    template <class Binding = RecordBinding> const Binding& Record() const {
        return *static_cast<const Binding*>(m_record.Bytes());
    }

    // The row half. The magic word is ListObjectMagic while the object is
    // constructed. The status is set by the data file code as well; the
    // other parts only by the row's own operations.
    uint32_t m_magic = 0;

private:
    friend class RecordBuffer;
    RowBindingRoom m_record;

public:
    RowStatus m_status;
    LongValueCursor m_longValueCursor;

private:
    ColumnState m_columnState;
    PackedData m_packed;
    AlternateMode m_legacy;

public:
    // The list half; the list code's helpers (attached lists, sorting, the
    // line scope) work on it directly.
    LineStorage m_lines;
    LineState m_lineState;
    ColumnSources m_sources;
    Attachments m_attached;
    // The list's entry in the registry of live objects, by which list handles
    // tell a list that is gone.
    LiveObjectEntry m_liveEntry{this, LiveObjectKind::List};

private:
    static inline uint64_t s_bufferGeneration = 1;
};

// Inline: the loop turns and the stores of numbers find a column, and mark
// it changed, this way on every turn and every store.
[[gnu::always_inline]] inline ColumnDefinition* ListObject::LoadedFigureColumn(int16_t column) {
    if (column < 1 || column > m_columnState.count || m_columnState.calculated ||
        (m_record.Head().slot != nullptr && !m_status.current))
        return nullptr;
    ColumnDefinition& definition = m_columnState.columns[column];
    if (definition.reload || (definition.valueType != TypeNumber && definition.valueType != TypeInteger))
        return nullptr;
    return &definition;
}

inline void ListObject::MarkPlainColumnChanged(int16_t column) {
    MarkFigureChanged(m_columnState.columns[column]);
}

inline ValueCell* ListObject::PlainFigureColumn(int16_t column, int32_t& type, uint8_t& subtype) {
    // PlainColumnCell's tests, of which a column of numbers or integers
    // passes those of its type.
    const ColumnDefinition* definition = LoadedFigureColumn(column);
    if (definition == nullptr)
        return nullptr;
    ValueCell& cell = m_columnState.cells[column];
    if (cell.Kind() != KindInline)
        return nullptr;
    type = definition->valueType;
    subtype = definition->subtype;
    return &cell;
}

// The current data session for row work (null when there is none).
DataSession* CurrentRowSession();

// Installs the row's operations into the value cells' tables (row columns
// and row values) and the list's (InstallListOperations); done once, before
// the first row is made.
void InstallRowOperations();
// The operations of lists held in value cells and in row columns.
void InstallListOperations();
