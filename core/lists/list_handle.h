// List handles: the checked access to one list that code outside the core
// uses.
//
// A handle holds a list pointer that may be null or stale, with the serial
// number the list had in the registry of live objects when the handle took
// it. Every operation first asks the registry whether that serial still
// names that list; for a list that is gone it does nothing or answers a
// fixed value, and never reads the memory. A few operations make an empty
// list of kind 1 when the handle has none.
//
// The handle does not own its list: a list given to a variable belongs to
// the variable's value, and DestroyList is the one operation that deletes.
#pragma once

#include <cstdint>

#include "core/memory/live_objects.h"
#include "core/rows/field_types.h"

class CountedString;
class DataSession;
class ListLineWalker;
class ListObject;
class MemoryBlock;
class ValueCell;
class VariableReference;
struct SortFieldList;

class ListHandle {
public:
    ListHandle() = default;
    explicit ListHandle(ListObject* list) { Set(list); }
    // The list of the referenced list variable (FromReference).
    explicit ListHandle(VariableReference* reference) { FromReference(reference); }

    // Takes the list (null clears the handle).
    void Set(ListObject* list);
    void Clear() { Set(nullptr); }
    // Whether the handle names a list that is still there.
    bool IsValid() const;
    // The list when valid, else null.
    ListObject* List() const { return IsValid() ? m_list : nullptr; }

    // ---- Whole lists ----
    // The list held by the current data session's value of the referenced
    // variable when it is a list value; none otherwise.
    void FromReference(VariableReference* reference);
    // Lines and definition cleared and the storage kind set; a handle
    // without a list gets a new empty list of the kind (8132 when it cannot
    // be made).
    int16_t ResetList(int32_t storageKind);
    // The same, keeping the definition of a list it has.
    int16_t ClearLinesAndSetKind(int32_t storageKind);
    int16_t ClearLines();
    // Deletes the list; the handle is cleared.
    void DestroyList();
    int16_t AssignFrom(const ListHandle& source);
    int16_t SwapContents(ListHandle& other);
    int16_t CopyColumnsFrom(ListHandle& other, bool sourcesOnly);
    // Reads a stored list (older form when asked) and gives it to the
    // referenced variable; bytes that are no stored list give an empty list
    // of kind 1 and the answer 1.
    int16_t ReadStored(const uint8_t* bytes, int32_t count, const VariableReference* reference,
                       bool olderForm);
    int32_t StoredSize() const;
    void WriteStored(uint8_t* destination) const;
    bool IsChanged() const;
    void ClearChanged();
    int32_t StorageKind() const;

    // ---- Counts and lines ----
    int16_t ColumnCount() const;
    int32_t LineCount() const;
    int32_t MaximumLineCount() const;
    int32_t CurrentLine() const;
    int16_t SetLineCount(int32_t count);
    int16_t SetCurrentLine(int32_t line);
    int16_t SetMaximumLineCount(int32_t maximum);
    // The new line's number, or the error negated (-1 without a list).
    int32_t InsertLine(int32_t position, const CountedString* text, uint32_t tag);
    int16_t DeleteLine(int32_t line);
    int16_t EmptyLine(int32_t line);
    int16_t SetLineData(int32_t line, const CountedString* text, uint32_t tag);
    void LineText(int32_t line, CountedString& text);
    void LineTag(int32_t line, uint32_t& tag);
    int16_t SetLineFlag(int32_t line, bool on, int32_t which);
    bool LineFlag(int32_t line, int32_t which);
    int16_t SelectLines(int32_t operation, int32_t first, int32_t last, bool pollArgument);
    int16_t Sort(const SortFieldList* sortFields, bool pollArgument);

    // ---- Columns and cells ----
    // Defines a column of the referenced variable's field type (a width
    // above 0 as its length); the column defined, or 0.
    int16_t AddColumnFromReference(int16_t column, const VariableReference* reference, int32_t width);
    int16_t DefineColumn(int16_t column, const FieldType& type);
    int16_t AttributeForReference(const VariableReference* reference) const;
    void GetColumnSource(int16_t column, VariableReference& out) const;
    void SetColumnSource(int16_t column, const VariableReference* reference);
    bool NextColumn(int16_t& column, VariableReference& out) const;
    void ColumnType(int16_t column, FieldType& out) const;
    void GetCellValue(int32_t line, int16_t column, int32_t type, uint8_t subtype, ValueCell& out,
                      bool translate);
    ValueCell* CellAt(int32_t line, int16_t column, bool forChange);
    void SetCellValue(int32_t line, int16_t column, ValueCell& value, bool translate);
    // With the current data session when none is given.
    int16_t FillLineFromSources(DataSession* session, int32_t line);
    int16_t StoreLineToSources(DataSession* session, int32_t line);

    // ---- Line walkers ----
    // A walker over the list (an empty list of kind 1 is made first when
    // the handle has none); the condition block is taken over.
    int16_t CreateLineWalker(MemoryBlock* condition, const SortFieldList* sortFields, ListLineWalker*& walker,
                             bool pollArgument);
    // 22 without a walker or a list.
    int16_t NextWalkerLine(ListLineWalker* walker, int32_t direction, int32_t& line);

private:
    // Makes a new empty list of the kind the handle's list.
    int16_t MakeList(int32_t storageKind);
    // Gives this handle and the other an empty list of kind 1 where they
    // have none.
    int16_t EnsureLists(ListHandle& other);

    ListObject* m_list = nullptr;
    LiveObjectId m_id = 0;
};
