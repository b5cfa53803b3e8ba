// Reading and writing the value a reference names, in a session: through a
// notation owner object, a named constant, a column of a list whose line is
// in use, a built-in "#" variable, or a field of a record buffer.

#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "data/context/builtin_variables.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/method_access.h"
#include "data/context/owner_object_access.h"
#include "data/data_errors.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// The "#" variables 1 to 60 are numbers of the record buffer; above them
// are the system variables.
bool IsNumericHashVariable(int16_t field) {
    return field >= 1 && field <= HashNumericLast;
}

// Decimals of a hash group: 101 + n gives n, 124 floating (24).
uint8_t GroupDecimals(int32_t group) {
    return static_cast<uint8_t>(group == GroupHashFloating ? 24 : group - GroupHashFirstDecimals);
}

// Depth of DereferenceVariable calls inside each other.
int32_t g_dereferenceDepth = 0;

// Where the buffer's column holds a reference: the target is what it refers
// to (followed further while the depth allows, when asked), and true.
bool TakeHeldReference(DataSession& session, ListObject* buffer, int16_t field, bool follow,
                       VariableReference& target) {
    // A column past the last, or one whose cell stands as it is (no reload
    // waiting) holding no reference in a column that is no object column,
    // holds none: GetColumnAsReference would answer so, and touch nothing.
    if (field < 1 || field > buffer->RowColumnCount())
        return false;
    if (const ColumnDefinition& column = buffer->ColumnDefinitionOf(field);
        column.reload == 0 && column.valueType != TypeObject &&
        buffer->RawCell(field).Kind() != KindReference)
        return false;
    VariableReference held;
    held.Init();
    bool fromObject = false;
    bool holds = buffer->GetColumnAsReference(field, held, fromObject);
    if (holds) {
        if (follow && g_dereferenceDepth < DereferenceLimit) {
            ScopedValue<int32_t> deeper(g_dereferenceDepth, g_dereferenceDepth + 1);
            session.DereferenceVariable(held, target, true);
        } else {
            target.Assign(held);
        }
    }
    held.Clear();
    return holds;
}

// The target of a variable that holds no reference: the variable itself.
void TargetIsTheVariable(const VariableReference& reference, int32_t group, int16_t field,
                         VariableReference& target) {
    target.Clear();
    target.SetAddress(reference);
    target.m_group = group;
    target.m_field = field;
    target.m_dataFile = reference.m_dataFile;
}

// The buffer a value is read from or written to: the session's own for the
// link (or unbound), else whatever GetRecordBuffer provides.
ListObject* ValueBuffer(DataSession* session, VariableReference& reference, int32_t group, bool load) {
    DataContext* context = session->Context();
    FileClassEntry* entry = context != nullptr ? context->FindFileClassEntry(reference, group) : nullptr;
    if (entry == nullptr)
        return nullptr;
    OpenDataFile* link = reference.m_dataFile != nullptr ? reference.m_dataFile : entry->m_defaultFile;
    for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;
         buffer = buffer->Record().nextInClass) {
        if (buffer->Record().session == session &&
            (buffer->Record().openDataFile == link || buffer->Record().openDataFile == nullptr)) {
            if (buffer->Record().rebuildNeeded)
                break;
            return buffer;
        }
    }
    ListObject* buffer = nullptr;
    session->GetRecordBuffer(reference, link, group, buffer, load, false, false);
    return buffer;
}

// A field an SQL session binds reads as the session's value of its column,
// through the program's character table, before anything else answers.
// Only the general reads ask: the ways of DirectBuffer reach variables and
// locals, never the file-class fields that sessions bind.
bool ReadSqlBoundValue(const VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out) {
    if (!RowServices().references.boundColumnValue(&reference, type, subtype, out))
        return false;
    StoredToWindowsTable().TranslateValue(out);
    return true;
}

SystemVariableSettings* SettingsOf(DataSession* session) {
    DataContext* context = session->Context();
    return context != nullptr ? &context->m_settings : nullptr;
}

} // namespace

bool DataSession::FindListColumnInScope(const VariableReference& reference, ListObject*& list, int32_t& line,
                                        int16_t& column) {
    for (ListLineEntry* entry = m_lastLine; entry != nullptr; entry = entry->previous) {
        if (entry->shadowed || entry->line == 0 || entry->list == nullptr)
            continue;
        int16_t found = entry->list->AttributeForReference(&reference);
        if (found == 0)
            continue;
        // The current-line attribute of a flagged entry stands for the
        // entry's own line.
        if (found == 401 && entry->flag != 0)
            found = 405;
        list = entry->list;
        line = entry->line;
        column = found;
        return true;
    }
    return false;
}

void DataSession::GetValue(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out) {
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (reference.m_ownerObject != nullptr && !reference.GetResolvedParts(address, group, field, link)) {
        // An owner object that names no variable (a property, a method's
        // answer) is asked for its value; one no longer live reads as empty.
        if (reference.HasLiveOwnerObject())
            OwnerObjects().evaluate(reference.m_ownerObject, reference, type, subtype, out);
        else
            out.SetEmptyOfType(type == TypeAsStored ? 21 : type, subtype);
        return;
    }
    group = reference.GetGroup();
    field = reference.GetFieldNumber();
    if (group == GroupConstants) {
        out.SetConstant(field);
        return;
    }
    if (ReadSqlBoundValue(reference, type, subtype, out))
        return;
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    if (m_lastLine != nullptr && FindListColumnInScope(reference, list, line, column)) {
        list->GetCellValue(line, column, type, subtype, out, false);
        return;
    }
    MakeCurrentForRows();
    ListObject* buffer = ValueBuffer(this, reference, group, true);
    if (buffer == nullptr || buffer->Record().bufferKind == StorageModeUnavailable) {
        out.SetEmptyOfType(type == TypeAsStored ? 21 : type, subtype);
        return;
    }
    ReadBufferValue(reference, group, field, buffer, type, subtype, out);
}

void DataSession::ReadBufferValue(VariableReference& reference, int32_t group, int16_t field,
                                  ListObject* buffer, int32_t type, uint8_t subtype, ValueCell& out) {
    if (IsHashGroup(group)) {
        if (!IsNumericHashVariable(field)) {
            SystemVariableSettings* settings = SettingsOf(this);
            if (settings != nullptr &&
                GetSystemVariable(*settings, reference.m_library, field, type, subtype, out, buffer))
                return;
        } else {
            if (group > GroupHashVariables) {
                buffer->SetColumnSubtypeFromGroup(group, field);
                if (subtype == 255)
                    subtype = GroupDecimals(group);
            } else if (subtype == 255 && field <= buffer->RowColumnCount()) {
                subtype = buffer->ColumnDefinitionOf(field).subtype;
            }
            if (type == TypeAsStored)
                type = 25;
        }
    }
    // A plain cell reads as GetColumnValue reads it: shared, then converted.
    if (ValueCell* cell = buffer->PlainColumnCell(field)) {
        out.AssignShared(*cell);
        if (type != TypeAsStored)
            out.ConvertTo(type, subtype);
        return;
    }
    buffer->GetColumnValue(field, type, subtype, out, false);
}

void DataSession::GetValueOrKey(int16_t indexField, VariableReference& reference, ValueCell& out) {
    if (ReadSqlBoundValue(reference, TypeAsStored, 255, out))
        return;
    int32_t group = reference.GetGroup();
    int16_t field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (GetRecordBuffer(reference, reference.m_dataFile, group, buffer, false, true, false) &&
        !IsLoaded(*buffer)) {
        if (field >= 1 && field <= buffer->RowColumnCount() &&
            buffer->ColumnDefinitionOf(field).valueType == 24) {
            if (NamesRecord(*buffer)) {
                out.SetInteger(BufferRecordNumber(*buffer));
                return;
            }
            field = KeyFieldRecordNumber;
        }
        // A buffer that stands on an index entry only: the value from the
        // entry's key, while the entry still names the buffer's record.
        if (AddressKnown(*buffer) && buffer->Slot() != nullptr) {
            IndexNode* node =
                RecordBuffer(*buffer).FindIndexForColumn(indexField, false, false, false, false);
            if (node != nullptr && node->cursor != nullptr &&
                node->cursor->GetKeySegmentValue(this, buffer->Record().address, field, out))
                return;
        }
    }
    GetValue(reference, TypeAsStored, 255, out);
}

void DataSession::GetValuePointer(VariableReference& reference, ValueCell*& out, bool forChange) {
    out = nullptr;
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (reference.m_ownerObject != nullptr && !reference.GetResolvedParts(address, group, field, link))
        return;
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    if (m_lastLine != nullptr && FindListColumnInScope(reference, list, line, column)) {
        out = list->CellAt(line, column, true);
        return;
    }
    group = reference.GetGroup();
    field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (GetRecordBuffer(reference, reference.m_dataFile, group, buffer, true, forChange, false) &&
        buffer->Record().bufferKind != StorageModeUnavailable)
        out = buffer->ColumnCell(field, forChange);
}

namespace {

// The groups whose values a remembered way reaches: the variables of
// libraries and classes and the locals of methods.
bool ReachedDirectly(int32_t group) {
    return group == GroupLibraryVariables || group == GroupClassVariables || group == GroupMethodLocals ||
           group > GroupItemClassVariables;
}

// Whether the buffer holds plain values of the session, as a way reaches
// them: it serves the session, no data file is bound to it, it is no
// row of a list, and it waits for no rebuild.
bool HoldsPlainValues(ListObject& buffer, const DataSession* session) {
    return buffer.Record().session == session && buffer.Record().openDataFile == nullptr &&
           buffer.Slot() == nullptr && !buffer.Record().rebuildNeeded &&
           buffer.Record().bufferKind != StorageModeUnavailable;
}

} // namespace

void DataSession::SetValue(VariableReference& reference, ValueCell& value) {
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (reference.m_ownerObject != nullptr && !reference.GetResolvedParts(address, group, field, link)) {
        // An owner object that names no variable takes the value as its
        // item assigns it.
        if (reference.HasLiveOwnerObject())
            OwnerObjects().assign(reference.m_ownerObject, reference, value);
        return;
    }
    MakeCurrentForRows();
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    if (m_lastLine != nullptr && FindListColumnInScope(reference, list, line, column)) {
        list->SetCellValue(line, column, value, false);
        return;
    }
    group = reference.GetGroup();
    field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, group, buffer, true, true, false) ||
        buffer->Record().bufferKind == StorageModeUnavailable)
        return;
    bool stored = false;
    if (IsHashGroup(group)) {
        if (!IsNumericHashVariable(field)) {
            SystemVariableSettings* settings = SettingsOf(this);
            stored = settings != nullptr &&
                     SetSystemVariable(*settings, reference.m_library, field, value, buffer);
        } else {
            if (group > GroupHashVariables)
                buffer->SetColumnSubtypeFromGroup(group, field);
            buffer->SetColumnValue(field, value, false, true);
            stored = true;
        }
    }
    // A number or an integer for a column of numbers in a buffer of plain
    // values is stored as a store through a way stores it.
    if (!stored && !(ReachedDirectly(group) && HoldsPlainValues(*buffer, this) &&
                     buffer->SetPlainColumnValue(field, value)))
        buffer->SetColumnValue(field, value, false, false);
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
}

namespace {

bool SameAddress(const ItemAddress& first, const ItemAddress& second) {
    return first.m_library == second.m_library && first.m_word1 == second.m_word1 &&
           first.m_word2 == second.m_word2;
}

// Whether the way's buffer is the locals buffer of the reference's
// context. The locals of a method that ended are kept and registered again,
// entry and buffer as they were, for the next run of the same code, so the
// context's id is not enough: the way serves the context its entry is
// registered for now, whichever context it was found for. The way's
// generation is the present one, so its buffer is still in its entry's
// chain and the entry still exists (an entry goes with its buffers). A kept
// entry waiting for its next context has number 0, and the registry holds
// one entry for a context's number, so an entry of the reference's number
// is the one the search would find; its first buffer is the one the search
// would take when it serves this session (checked by the caller).
bool HoldsLocalsOf(const DirectValueSlot& slot, const ItemAddress& reference) {
    const FileClassEntry* entry = slot.entry;
    return reference.m_word1 != 0 && entry->m_number == reference.m_word1 &&
           entry->m_owner == MethodLocalsOwner() && entry->m_firstBuffer == slot.buffer;
}

// The search of ValueBuffer, for a way that does not hold the buffer: the
// first buffer of the session in the class's chain, which GetRecordBuffer's
// search meets first too, kept in the way. Out of line, so that a way that
// holds it is followed without the search's cost. A class bound to a
// default data file only where the caller looks at the buffer's link.
[[gnu::noinline]] ListObject* FindDirectBuffer(DataSession& session, const ItemAddress& reference,
                                               int32_t group, DirectValueSlot& slot, bool linked = false) {
    slot.session = nullptr;
    DataContext* context = session.Context();
    FileClassEntry* entry = context != nullptr ? context->FindFileClassEntry(reference, group) : nullptr;
    if (entry == nullptr || (!linked && entry->m_defaultFile != nullptr))
        return nullptr;
    ListObject* buffer = entry->FirstBufferOf(&session);
    if (buffer == nullptr)
        return nullptr;
    slot.address.SetAddress(reference);
    slot.group = group;
    slot.session = &session;
    slot.entry = entry;
    slot.buffer = buffer;
    slot.generation = ListObject::BufferGeneration();
    return buffer;
}

} // namespace

namespace {

// DirectBuffer past its test of a list line in use, made in line in the
// store through a way, which follows most evaluations of a loop.
[[gnu::always_inline]] inline ListObject* WayBuffer(DataSession& session, const ItemAddress& reference,
                                                    int32_t group, DirectValueSlot& slot) {
    if (!ReachedDirectly(group))
        return nullptr;
    ListObject* buffer = nullptr;
    if (slot.session == &session && slot.generation == ListObject::BufferGeneration() &&
        slot.group == group &&
        (group == GroupMethodLocals ? HoldsLocalsOf(slot, reference)
                                    : SameAddress(slot.address, reference))) {
        buffer = slot.buffer;
    } else {
        buffer = FindDirectBuffer(session, reference, group, slot);
        if (buffer == nullptr)
            return nullptr;
    }
    // What may change while the buffer stays: the session it serves, its
    // binding to a data file, its kind and a rebuild it waits for.
    if (!HoldsPlainValues(*buffer, &session) || slot.entry->m_defaultFile != nullptr)
        return nullptr;
    return buffer;
}

} // namespace

ListObject* DataSession::DirectBuffer(VariableReference& reference, DirectValueSlot& slot) {
    if (reference.m_ownerObject != nullptr || reference.m_dataFile != nullptr || m_lastLine != nullptr)
        return nullptr;
    return WayBuffer(*this, reference, reference.m_group, slot);
}

ListObject* DataSession::DirectBuffer(const ItemAddress& reference, int32_t group, DirectValueSlot& slot) {
    if (m_lastLine != nullptr)
        return nullptr;
    return WayBuffer(*this, reference, group, slot);
}

void DataSession::GetValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& out) {
    ListObject* buffer = DirectBuffer(reference, slot);
    if (buffer == nullptr) {
        GetValue(reference, TypeAsStored, 255, out);
        return;
    }
    MakeCurrentForRows();
    if (ValueCell* cell = buffer->PlainColumnCell(reference.m_field))
        out.AssignShared(*cell);
    else
        buffer->GetColumnValue(reference.m_field, TypeAsStored, 255, out, false);
}

namespace {

// The buffer ValueBuffer finds for a field of a file class, through the way
// while it holds: the buffer is the first of the session in the class's
// chain (so no other of the session's buffers can come to be found before
// it), and the generation is the present one (no buffer was added to a
// chain or went since). What may change while the buffer stays is looked
// at on every read: the session, the link, a rebuild it waits for and its
// kind.
ListObject* FieldBuffer(DataSession& session, VariableReference& reference, int32_t group,
                        DirectValueSlot& slot) {
    if ((slot.session != &session || slot.generation != ListObject::BufferGeneration() ||
         slot.group != group || !SameAddress(slot.address, reference)) &&
        FindDirectBuffer(session, reference, group, slot, true) == nullptr)
        return nullptr;
    ListObject* buffer = slot.buffer;
    const OpenDataFile* link = reference.m_dataFile != nullptr ? reference.m_dataFile : slot.entry->m_defaultFile;
    const auto& record = buffer->Record();
    if (record.session != &session || (record.openDataFile != link && record.openDataFile != nullptr) ||
        record.rebuildNeeded || record.bufferKind == StorageModeUnavailable)
        return nullptr;
    return buffer;
}

} // namespace

void DataSession::GetFieldValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& out) {
    if (reference.m_ownerObject != nullptr || m_lastLine != nullptr) {
        GetValue(reference, TypeAsStored, SubtypeNotGiven, out);
        return;
    }
    const int32_t group = reference.GetGroup();
    if (group == GroupConstants || IsHashGroup(group) || ReachedDirectly(group)) {
        GetValue(reference, TypeAsStored, SubtypeNotGiven, out);
        return;
    }
    if (ReadSqlBoundValue(reference, TypeAsStored, SubtypeNotGiven, out))
        return;
    ListObject* buffer = FieldBuffer(*this, reference, group, slot);
    if (buffer == nullptr) {
        GetValue(reference, TypeAsStored, SubtypeNotGiven, out);
        return;
    }
    MakeCurrentForRows();
    buffer->GetColumnValue(reference.GetFieldNumber(), TypeAsStored, SubtypeNotGiven, out, false);
}

void DataSession::SetValue(VariableReference& reference, DirectValueSlot& slot, ValueCell& value) {
    ListObject* buffer = reference.m_ownerObject == nullptr && reference.m_dataFile == nullptr &&
                                 m_lastLine == nullptr
                             ? WayBuffer(*this, reference, reference.m_group, slot)
                             : nullptr;
    if (buffer == nullptr) {
        SetValue(reference, value);
        return;
    }
    MakeCurrentForRows();
    if (!buffer->SetPlainColumnValue(reference.m_field, value))
        buffer->SetColumnValue(reference.m_field, value, false, false);
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
}

void DataSession::SetValueInBuffer(ListObject& buffer, VariableReference& reference, ValueCell& value) {
    MakeCurrentForRows();
    if (!buffer.SetPlainColumnValue(reference.m_field, value))
        buffer.SetColumnValue(reference.m_field, value, false, false);
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
}

bool DataSession::AppendToCharacterValue(VariableReference& reference, const uint8_t* bytes, int32_t length,
                                         DirectValueSlot* way, int32_t* knownLength) {
    if (reference.m_ownerObject != nullptr)
        return false;
    MakeCurrentForRows();
    if (ListObject* buffer = way != nullptr ? DirectBuffer(reference, *way) : nullptr)
        return AppendToHeldCharacterValue(*buffer, reference, bytes, length, knownLength);
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    if (m_lastLine != nullptr && FindListColumnInScope(reference, list, line, column))
        return false;
    int32_t group = reference.GetGroup();
    int16_t field = reference.GetFieldNumber();
    if (IsHashGroup(group) || group == GroupConstants)
        return false;
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, group, buffer, true, true, false) ||
        buffer->Record().bufferKind == StorageModeUnavailable ||
        !buffer->AppendColumnText(field, bytes, length))
        return false;
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
    return true;
}

bool DataSession::AppendToHeldCharacterValue(ListObject& buffer, VariableReference& reference,
                                             const uint8_t* bytes, int32_t length, int32_t* knownLength) {
    MakeCurrentForRows();
    if (!buffer.AppendColumnText(reference.m_field, bytes, length, knownLength))
        return false;
    if (VariableChangeNotification())
        NotifyVariableChanged(reference);
    return true;
}

void DataSession::GetFieldType(VariableReference& reference, FieldType& out) {
    out = FieldType();
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (reference.m_ownerObject != nullptr && !reference.GetResolvedParts(address, group, field, link)) {
        out.valueType = 21;
        return;
    }
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    if (m_lastLine != nullptr && FindListColumnInScope(reference, list, line, column)) {
        list->ColumnType(column, out);
        return;
    }
    group = reference.GetGroup();
    field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (GetRecordBuffer(reference, reference.m_dataFile, group, buffer, false, false, false) &&
        buffer->Record().bufferKind != StorageModeUnavailable) {
        if (IsHashGroup(group) && IsNumericHashVariable(field) && group > GroupHashVariables)
            buffer->SetColumnSubtypeFromGroup(group, field);
        buffer->ColumnInfo(field, out, false);
        return;
    }
    if (group == GroupConstants) {
        out.valueType = 26;
        out.subtype = 0;
        out.length = 0;
        return;
    }
    out.valueType = 21;
}

int32_t DataSession::GetFieldDataLength(VariableReference& reference) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, false, false))
        return 0;
    return buffer->ColumnDataLength(reference.GetFieldNumber());
}

int32_t DataSession::FieldPackedOperation(int16_t operation, VariableReference& reference, int32_t offset,
                                          int32_t length, int32_t flags, MemoryBlock* block, int16_t& error) {
    error = 0;
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, false, false))
        return 0;
    return RecordBuffer(*buffer).AccessLongValue(operation, reference.GetFieldNumber(), offset, length, flags,
                                                 block, error);
}

bool DataSession::DereferenceVariable(VariableReference& reference, VariableReference& target, bool follow) {
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    OpenDataFile* link = nullptr;
    if (reference.m_ownerObject != nullptr && !reference.GetResolvedParts(address, group, field, link)) {
        target.Assign(reference);
        return false;
    }
    group = reference.GetGroup();
    field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (GetRecordBuffer(reference, reference.m_dataFile, group, buffer, true, false, false) &&
        buffer->Record().bufferKind != StorageModeUnavailable &&
        TakeHeldReference(*this, buffer, field, follow, target))
        return true;
    TargetIsTheVariable(reference, group, field, target);
    return false;
}

bool DataSession::DereferenceOrGetValue(VariableReference& reference, VariableReference& target, int32_t type,
                                        uint8_t subtype, ValueCell& out) {
    // A list line in scope answers GetValue before any buffer, constants
    // have none, and an owner object resolves its own parts: the two steps
    // as they are.
    if (m_lastLine != nullptr || reference.m_ownerObject != nullptr || reference.m_group == GroupConstants) {
        if (DereferenceVariable(reference, target, true))
            return true;
        GetValue(reference, type, subtype, out);
        return false;
    }
    // Without an owner object the group and field are the reference's own.
    int32_t group = reference.m_group;
    int16_t field = reference.m_field;
    if (ReadSqlBoundValue(reference, type, subtype, out)) {
        TargetIsTheVariable(reference, group, field, target);
        return false;
    }
    // The buffer ValueBuffer finds too: the session's for the reference's
    // link or the class's default one, loaded.
    ListObject* buffer = nullptr;
    bool usable = GetRecordBuffer(reference, reference.m_dataFile, group, buffer, true, false, false) &&
                  buffer->Record().bufferKind != StorageModeUnavailable;
    if (usable && TakeHeldReference(*this, buffer, field, true, target))
        return true;
    TargetIsTheVariable(reference, group, field, target);
    if (!usable) {
        out.SetEmptyOfType(type == TypeAsStored ? 21 : type, subtype);
        return false;
    }
    ReadBufferValue(reference, group, field, buffer, type, subtype, out);
    return false;
}

bool DataSession::SetFieldReference(VariableReference& reference, const VariableReference& target) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, false, false) ||
        buffer->Record().bufferKind == StorageModeUnavailable)
        return false;
    return buffer->SetColumnVariableReference(reference.GetFieldNumber(), target);
}

int16_t DataSession::AssignParameters(const ItemAddress& method, int32_t group, const ItemAddress& caller,
                                      const uint8_t* parameters, int32_t length, int32_t position,
                                      CallValueSource* kept, DirectValueSlot* localsWay,
                                      std::span<const ParameterDefinition> known) {
    if (position != 0)
        kept = nullptr;
    DataContext* context = Context();
    if (context == nullptr)
        return 0;
    // A way to the locals that holds for the method's context reaches the
    // entry the registry's search would find.
    RecordDefinition* definitions = nullptr;
    if (localsWay != nullptr && group == GroupMethodLocals && localsWay->session == this &&
        localsWay->generation == ListObject::BufferGeneration() && localsWay->group == group &&
        HoldsLocalsOf(*localsWay, method)) {
        if (!localsWay->entry->GetFieldDefinitions(definitions))
            return 0;
    } else if (!context->GetFieldDefinitions(method, group, definitions)) {
        return 0;
    }
    int16_t error = 0;
    int16_t count = definitions->FieldCount();
    if (definitions->IsChanged() || known.size() != static_cast<size_t>(count))
        known = {};
    // The parameter variables all live in the method's buffer: one way to
    // it serves them all.
    DirectValueSlot callWay;
    DirectValueSlot& way = localsWay != nullptr ? *localsWay : callWay;
    for (int16_t n = 1; n <= count; ++n) {
        int16_t high = 0;
        int16_t column6 = 0;
        if (!known.empty()) {
            column6 = known[static_cast<size_t>(n - 1)].column6;
            high = known[static_cast<size_t>(n - 1)].high;
        } else {
            column6 = definitions->FieldColumn6(n, high);
        }
        int16_t parameter = static_cast<int16_t>(column6 & 0x7FFF);
        if (parameter == 0)
            continue;
        VariableReference variable;
        variable.Init();
        variable.SetAddress(method);
        variable.m_group = group;
        variable.m_field = n;
        FieldType type;
        if (!known.empty())
            type.valueType = known[static_cast<size_t>(n - 1)].valueType;
        else
            definitions->FieldType(n, type);
        if (parameter == CountParameterPosition) {
            ValueCell value;
            int32_t given = MethodAccess().countSubParameters(parameters, length, position) - 1;
            value.SetInteger(given < 0 ? 0 : given);
            SetValue(variable, way, value);
            continue;
        }
        int32_t start = 0;
        int32_t end = 0;
        uint8_t kind = 0;
        bool found = false;
        if (kept == nullptr || !kept->LocateItem(parameter + 1, found, start, end, kind))
            found = MethodAccess().locateSubParameter(parameters, length, position, parameter + 1, start, end,
                                                      kind);
        if (found && type.valueType != 32) {
            ValueCell value;
            if (kept == nullptr || !kept->EvaluateItem(this, caller, parameter + 1, value))
                MethodAccess().evaluateParameter(this, caller, 1, parameters + start, end - start,
                                                 TypeAsStored, 255, value);
            SetValue(variable, way, value);
            continue;
        }
        // The variable's initial value, evaluated in the method's scope.
        uint8_t initialKind = 0;
        const uint8_t* initial = nullptr;
        int32_t initialLength = 0;
        definitions->FieldColumn8Bytes(n, initialKind, initial, initialLength, false);
        auto evaluateInitial = [&](ValueCell& value) {
            MethodAccess().evaluateParameterToCell(this, method, initialKind, initial, initialLength, value);
        };
        if (found) {
            VariableReference passed;
            passed.Init();
            int32_t tokenEnd = end;
            if (kind == 2 && passed.DecodeToken(caller, parameters, start, tokenEnd)) {
                SetFieldReference(variable, passed);
            } else if (error == 0) {
                error = ParameterNotReference;
            }
            if (error == 0 && initialLength > 0) {
                ValueCell value;
                evaluateInitial(value);
                SetValue(passed, value);
            }
            passed.Clear();
        } else {
            if ((high & 1) != 0 && error == 0)
                error = RequiredParameterMissing;
            ValueCell value;
            if (error != 0) {
                value.SetEmptyOfType(21, 0);
                SetValue(variable, way, value);
            } else if (initialLength > 0) {
                evaluateInitial(value);
                SetValue(variable, way, value);
            }
        }
    }
    return error;
}
