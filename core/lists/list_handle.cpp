/*
 * Passes operations on a list to the ListObject behind the handle, once IsValid has shown that the
 * stored pointer still names a live, constructed list. Set stores the pointer and its serial
 * number as a pair, and the other methods rely on both. Without a valid list, queries give fixed
 * values and changes give an error or do nothing, while a few methods first make an empty list.
 * Line, column and storage work is done by the ListObject; this layer adds checks, defaults and
 * the hand-over of lists to variables.
 */
#include "core/lists/list_handle.h"

#include "core/core_errors.h"
#include "core/lists/list_walker.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// Hash variables whose number gives a column its length in a fixed-width
// list, and that length.
int32_t HashVariableLength(int16_t field) {
    switch (field) {
    case 64:
    case 65:
        return 80;
    case 66:
        return 40;
    case 67:
        return 20;
    case 68:
        return 15;
    default:
        return 0;
    }
}

} // namespace

void ListHandle::Set(ListObject* list) {
    // Pointer and serial number are taken together, while the list exists. Changing one without
    // the other would make IsValid compare a serial number with the wrong list.
    m_list = list;
    m_id = LiveObjectIdOf(list, LiveObjectKind::List);
}

bool ListHandle::IsValid() const {
    // The order of the tests matters: IsConstructed reads the list's memory, so it may run only
    // after the registry has given this same address for the serial number. The serial number
    // tells a deleted list from a new one at the same address.
    return m_list != nullptr && FindLiveObject(m_id, LiveObjectKind::List) == m_list &&
           m_list->IsConstructed();
}

// ---------------------------------------------------------------------------
// Whole lists

void ListHandle::FromReference(VariableReference* reference) {
    // Cleared first, so that a null or unresolved reference, or a value that is no list, leaves
    // the handle empty instead of naming its former list.
    Clear();
    const VariableReferenceOperations& references = RowServices().references;
    if (reference == nullptr || !references.resolve(reference))
        return;
    ValueCell* value = references.valuePointer(CurrentRowSession(), reference);
    if (value != nullptr && value->Type() == TypeList)
        Set(static_cast<ListObject*>(value->GetList(false)));
}

int16_t ListHandle::MakeList(int32_t storageKind) {
    Clear();
    auto* list = new ListObject();
    if (list == nullptr)
        return ErrorNoListMemory;
    int16_t error = 0;
    list->InitList(storageKind, error);
    // InitList reports failure through error, so the list is deleted here and the handle, cleared
    // above, stays empty.
    if (error != 0) {
        delete list;
        return error;
    }
    Set(list);
    return 0;
}

int16_t ListHandle::ResetList(int32_t storageKind) {
    if (!IsValid())
        return MakeList(storageKind);
    // The columns and their sources go with the definition.
    m_list->ClearDefinition();
    m_list->ResetStorageKind(storageKind);
    return 0;
}

int16_t ListHandle::ClearLinesAndSetKind(int32_t storageKind) {
    if (!IsValid())
        return MakeList(storageKind);
    m_list->ClearLines();
    m_list->SetLineStorageKind(storageKind);
    return 0;
}

int16_t ListHandle::ClearLines() {
    if (IsValid())
        m_list->ClearLines();
    return 0;
}

void ListHandle::DestroyList() {
    if (IsValid())
        ListObject::Destroy(m_list);
    // Also drops the pointer when the list was already gone.
    Clear();
}

int16_t ListHandle::AssignFrom(const ListHandle& source) {
    // A list assigned to itself stays as it is.
    if (IsValid() && source.List() == m_list)
        return 0;
    // This must follow the self-assignment test, because it empties the target, which would then
    // be the source too. A source without a list leaves an empty list of kind 1 here and the
    // answer 0.
    int16_t error = ResetList(1);
    if (error != 0)
        return error;
    return source.IsValid() ? m_list->AssignFrom(*source.m_list) : 0;
}

int16_t ListHandle::EnsureLists(ListHandle& other) {
    // Stops at the first failure: if the other handle's list cannot be made, one just made for
    // this handle stays. If both are the same handle, the second pass finds the list made in the
    // first.
    for (ListHandle* handle : {this, &other}) {
        if (!handle->IsValid()) {
            int16_t error = handle->ResetList(1);
            if (error != 0)
                return error;
        }
    }
    return 0;
}

int16_t ListHandle::SwapContents(ListHandle& other) {
    int16_t error = EnsureLists(other);
    // The contents change places, not the pointers, so both handles go on naming the same list
    // objects under the same serial numbers.
    return error != 0 ? error : m_list->SwapContents(*other.m_list);
}

int16_t ListHandle::CopyColumnsFrom(ListHandle& other, bool sourcesOnly) {
    int16_t error = EnsureLists(other);
    return error != 0 ? error : m_list->CopyColumnsFrom(*other.m_list, sourcesOnly);
}

int16_t ListHandle::ReadStored(const uint8_t* bytes, int32_t count, const VariableReference* reference,
                               bool olderForm) {
    Clear();
    int16_t error = 0;
    ListObject* list = ListObject::ReadStored(bytes, count, error, olderForm);
    int16_t result = 0;
    if (list == nullptr) {
        // Only ErrorFailed goes on with an empty list. With another code the handle stays empty
        // and the variable keeps its value; a null list with error 0 is reported as out of memory.
        if (error != ErrorFailed)
            return error != 0 ? error : ErrorOutOfMemory;
        // Not a stored list: an empty list takes its place.
        result = ErrorFailed;
        list = ListObject::NewList(error, nullptr);
        if (list == nullptr)
            return error != 0 ? error : ErrorOutOfMemory;
    }
    Set(list);
    const VariableReferenceOperations& references = RowServices().references;
    ValueCell* value =
        reference != nullptr ? references.valuePointer(CurrentRowSession(), reference) : nullptr;
    // From here the list belongs to the variable's value. Without a value cell it is named by this
    // handle only, and DestroyList is the way to delete it.
    if (value != nullptr)
        value->SetList(list, true);
    // ErrorFailed here comes with a usable empty list in the handle, unlike the early returns
    // above, which leave it empty.
    return result;
}

int32_t ListHandle::StoredSize() const {
    return IsValid() ? m_list->StoredSize(false) : 0;
}

void ListHandle::WriteStored(uint8_t* destination) const {
    if (IsValid())
        m_list->WriteStored(destination, false);
}

bool ListHandle::IsChanged() const {
    return IsValid() && m_list->IsListChanged();
}

void ListHandle::ClearChanged() {
    if (IsValid())
        m_list->SetListChanged(false);
}

int32_t ListHandle::StorageKind() const {
    return IsValid() ? m_list->StorageKind() : 1;
}

// ---------------------------------------------------------------------------
// Counts and lines

int16_t ListHandle::ColumnCount() const {
    return IsValid() ? m_list->ColumnCount() : 0;
}

int32_t ListHandle::LineCount() const {
    return IsValid() ? m_list->LineCount() : 0;
}

int32_t ListHandle::MaximumLineCount() const {
    return IsValid() ? m_list->MaximumLineCount() : 0;
}

int32_t ListHandle::CurrentLine() const {
    return IsValid() ? m_list->CurrentLine() : 0;
}

int16_t ListHandle::SetLineCount(int32_t count) {
    return IsValid() ? m_list->SetLineCount(count) : ErrorFailed;
}

int16_t ListHandle::SetCurrentLine(int32_t line) {
    return IsValid() ? m_list->SetCurrentLine(line) : ErrorFailed;
}

int16_t ListHandle::SetMaximumLineCount(int32_t maximum) {
    return IsValid() ? m_list->SetMaximumLineCount(maximum) : ErrorFailed;
}

int32_t ListHandle::InsertLine(int32_t position, const CountedString* text, uint32_t tag) {
    if (!IsValid())
        return -1;
    int32_t line = 0;
    int16_t error = m_list->InsertLine(position, text, tag, line);
    // Errors are negated to tell them from line numbers, which start at 1: a line inserted at
    // position 4 answers 4, a full list answers -ErrorListFull.
    return error != 0 ? -error : line;
}

int16_t ListHandle::DeleteLine(int32_t line) {
    if (!IsValid() || line < 1 || line > m_list->LineCount())
        return ErrorFailed;
    m_list->DeleteLine(line);
    return 0;
}

int16_t ListHandle::EmptyLine(int32_t line) {
    if (!IsValid() || line < 1 || line > m_list->LineCount())
        return ErrorFailed;
    m_list->EmptyLine(line);
    return 0;
}

int16_t ListHandle::SetLineData(int32_t line, const CountedString* text, uint32_t tag) {
    return IsValid() ? m_list->SetLineData(line, text, tag) : ErrorFailed;
}

void ListHandle::LineText(int32_t line, CountedString& text) {
    text.SetLength(0);
    uint32_t tag = 0;
    if (IsValid())
        m_list->LineText(line, &text, tag);
}

// Passing a null text asks the list for the tag alone, so no text is formatted. The tag is 0 for
// lists of a kind other than 2.
void ListHandle::LineTag(int32_t line, uint32_t& tag) {
    tag = 0;
    if (IsValid())
        m_list->LineText(line, nullptr, tag);
}

int16_t ListHandle::SetLineFlag(int32_t line, bool on, int32_t which) {
    return IsValid() ? m_list->SetLineFlag(line, on, which) : ErrorFailed;
}

bool ListHandle::LineFlag(int32_t line, int32_t which) {
    return IsValid() && m_list->LineFlag(line, which);
}

int16_t ListHandle::SelectLines(int32_t operation, int32_t first, int32_t last, bool pollArgument) {
    return IsValid() ? m_list->SelectLines(operation, first, last, pollArgument) : ErrorFailed;
}

int16_t ListHandle::Sort(const SortFieldList* sortFields, bool pollArgument) {
    return IsValid() ? m_list->Sort(sortFields, pollArgument) : ErrorFailed;
}

// ---------------------------------------------------------------------------
// Columns and cells

int16_t ListHandle::AddColumnFromReference(int16_t column, const VariableReference* reference,
                                           int32_t width) {
    if (!IsValid())
        return 0;
    const VariableReferenceOperations& references = RowServices().references;
    FieldType type;
    references.getFieldType(CurrentRowSession(), reference, type);
    // An explicit width comes first, then the hash variable's length, but that only for kinds 0
    // and 3; otherwise the field type's own length stays. With width 0 and hash field 66, a list
    // of kind 0 gets length 40, while a list of kind 1 keeps what getFieldType gave.
    if (width > 0) {
        type.length = width;
    } else if ((m_list->StorageKind() == 0 || m_list->StorageKind() == 3) && reference != nullptr) {
        int32_t length = HashVariableLength(references.hashVariableField(reference));
        if (length > 0)
            type.length = length;
    }
    // The answer is a column number, not an error code: 0 means that nothing was defined, and the
    // list's error is not passed on.
    return m_list->DefineColumn(column, reference, type) == 0 ? column : 0;
}

int16_t ListHandle::DefineColumn(int16_t column, const FieldType& type) {
    if (!IsValid())
        return 0;
    return m_list->DefineColumn(column, nullptr, type) == 0 ? column : 0;
}

int16_t ListHandle::AttributeForReference(const VariableReference* reference) const {
    return IsValid() ? m_list->AttributeForReference(reference) : 0;
}

void ListHandle::GetColumnSource(int16_t column, VariableReference& out) const {
    if (IsValid()) {
        m_list->GetColumnSource(column, out);
        return;
    }
    const VariableReferenceOperations& references = RowServices().references;
    references.clear(&out);
}

void ListHandle::SetColumnSource(int16_t column, const VariableReference* reference) {
    if (IsValid())
        m_list->SetColumnSource(column, reference);
}

bool ListHandle::NextColumn(int16_t& column, VariableReference& out) const {
    if (IsValid())
        return m_list->NextColumn(column, out);
    // Column 0 with false ends a caller's loop at once, as there are no columns to visit.
    column = 0;
    return false;
}

void ListHandle::ColumnType(int16_t column, FieldType& out) const {
    if (IsValid()) {
        m_list->ColumnType(column, out);
        return;
    }
    out = FieldType{};
    out.valueType = TypeEmpty;
    out.subtype = 0;
}

void ListHandle::GetCellValue(int32_t line, int16_t column, int32_t type, uint8_t subtype, ValueCell& out,
                              bool translate) {
    if (IsValid())
        m_list->GetCellValue(line, column, type, subtype, out, translate);
    else
        out.SetEmptyOfType(type, subtype);
}

ValueCell* ListHandle::CellAt(int32_t line, int16_t column, bool forChange) {
    return IsValid() ? m_list->CellAt(line, column, forChange) : nullptr;
}

void ListHandle::SetCellValue(int32_t line, int16_t column, ValueCell& value, bool translate) {
    if (IsValid())
        m_list->SetCellValue(line, column, value, translate);
}

int16_t ListHandle::FillLineFromSources(DataSession* session, int32_t line) {
    if (!IsValid())
        return ErrorFailed;
    return m_list->FillLineFromSources(session != nullptr ? session : CurrentRowSession(), line);
}

int16_t ListHandle::StoreLineToSources(DataSession* session, int32_t line) {
    if (!IsValid())
        return ErrorFailed;
    return m_list->StoreLineToSources(session != nullptr ? session : CurrentRowSession(), line);
}

// ---------------------------------------------------------------------------
// Line walkers

int16_t ListHandle::CreateLineWalker(MemoryBlock* condition, const SortFieldList* sortFields,
                                     ListLineWalker*& walker, bool pollArgument) {
    // Set to null first, so that the caller has no walker after a failure. The list is made before
    // the walker because the walker's constructor takes a reference to it.
    walker = nullptr;
    if (!IsValid()) {
        int16_t error = ResetList(1);
        if (error != 0)
            return error;
    }
    int16_t error = 0;
    auto* made = new ListLineWalker(*m_list, condition, sortFields, pollArgument, error);
    if (made == nullptr)
        return ErrorOutOfMemory;
    // The constructor can only report failure through error, so a walker that exists may still be
    // unusable and is deleted here.
    if (error != 0) {
        ListLineWalker::Delete(made);
        return error;
    }
    walker = made;
    return 0;
}

int16_t ListHandle::NextWalkerLine(ListLineWalker* walker, int32_t direction, int32_t& line) {
    if (walker == nullptr || !IsValid())
        return ErrorEndOfWalk;
    // The list is checked and handed over again at each step, since it may have been destroyed
    // between two calls while the walker remained.
    return walker->Next(*m_list, direction, line);
}
