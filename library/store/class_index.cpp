/*
 * Keeps the index records of a library's classes, reading, searching, changing and saving them
 * through the current data session. Reads and writes work on the session's current record, so a
 * caller first positions it with a find or a step, or clears it before filling in a new one.
 * Setters change field values, and Insert, Update or Delete then carries the change out and ends
 * the update. The class store's cache is consulted first for names and, on request, for flags. A
 * check value stored beside the flags ties them to one library and item.
 */
#include "library/store/class_index.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"

namespace {

struct IndexField {
    int32_t valueType;
    uint8_t subtype;
    int32_t length;
};

// Entry n - 1 describes field n, so the order here must follow the field numbers used by the
// IndexField constants.
constexpr IndexField IndexFields[IndexFieldCount] = {
    {TypeInteger2, 0, 0},
    {TypeCharacter, 0, 255},
    {TypeCharacter, 0, 255},
    {TypeInteger, SubtypeStoredSmall, 0},
    {TypeInteger, 0, 0},
    {TypeDateTime, SubtypeDefaultDate, 0},
    {TypeDateTime, SubtypeDefaultDate, 0},
    {TypeBinary, 0, 0},
    {TypeBinary, 0, 0},
    {TypeInteger, 0, 0},
    {TypeBinary, 0, 0},
    {TypeInteger, 0, 0},
};

// Gives null when the definition cannot be created. Fields are named by number, HA1 to HA12, and
// the name buffer has room for these with their closing zero.
RecordDefinition* BuildDefinition() {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    if (error != 0) {
        delete definition;
        return nullptr;
    }
    for (int16_t n = 1; n <= IndexFieldCount; ++n) {
        FieldType type;
        type.valueType = IndexFields[n - 1].valueType;
        type.subtype = IndexFields[n - 1].subtype;
        type.length = IndexFields[n - 1].length;
        definition->SetFieldType(n, type);
        char name[8];
        std::snprintf(name, sizeof name, "HA%d", n);
        definition->SetFieldName(n, String255(name));
    }
    // Field 1 is the record number: the slot's own record-number index is
    // index 1. The definition lists the second one.
    IndexSegment name;
    // The second index is built from name, type and flags in that order. GetField relies on type
    // and flags being segments here, so removing one also affects how that field is read.
    name.field = IndexFieldName;
    name.length = IndexNameKeyLength;
    name.flag1 = 1;
    definition->SetIndexInfo(1, name, 0);
    IndexSegment type;
    type.field = IndexFieldType;
    type.flag2 = 1;
    definition->AppendIndexSegment(1, type);
    IndexSegment flags;
    flags.field = IndexFieldFlags;
    flags.flag2 = 1;
    definition->AppendIndexSegment(1, flags);
    definition->ClearChanged();
    return definition;
}

// Owns the one shared definition and deletes it at program end. Deleting null is harmless, so an
// earlier FreeClassIndexDefinition does not disturb this.
struct SharedIndexDefinition {
    RecordDefinition* definition = nullptr;
    ~SharedIndexDefinition() { delete definition; }
};

SharedIndexDefinition& Shared() {
    static SharedIndexDefinition shared;
    return shared;
}

// Bits pushed out at the top return at the bottom: 0x80000001 rotated by 4 gives 0x00000018. The
// count must be 1 to 31, since 0 would shift right by the full 32 bits, which is undefined.
uint32_t RotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

// Built on first use and then reused. A failed build leaves the pointer null, so the next call
// tries again.
const RecordDefinition* ClassIndexDefinition() {
    if (Shared().definition == nullptr)
        Shared().definition = BuildDefinition();
    return Shared().definition;
}

RecordDefinition* CopyClassIndexDefinition() {
    const RecordDefinition* shared = ClassIndexDefinition();
    if (shared == nullptr)
        return nullptr;
    int16_t error = 0;
    return RecordDefinition::RecordDefinitionCopy(*shared, error);
}

// Pointers handed out earlier by ClassIndexDefinition are invalid after this. Resetting to null
// makes the next request build a new definition.
void FreeClassIndexDefinition() {
    delete Shared().definition;
    Shared().definition = nullptr;
}

// Mixes library number, item and flags with wrapping unsigned arithmetic, so the same flags give
// different values for different items as a rule. The result is stored in records: changing a
// constant or step here would make existing records fail the comparison in GetFlags and read as
// protected.
uint32_t ClassIndexCheckValue(uint32_t libraryNumber, int32_t item, uint32_t flags) {
    uint32_t h = libraryNumber * 0x9E3779B1u + 0x7F4A7C15u;
    h = RotateLeft((h ^ static_cast<uint32_t>(item)) * 0x85EBCA77u, 13);
    h = (h ^ flags) * 0xC2B2AE3Du;
    return h ^ (h >> 16) ^ 0x5A17C0DEu;
}

// ---- ClassIndex ----

ClassIndex::ClassIndex(LibraryFile& library) : m_library(library) {}

ItemAddress ClassIndex::Address(Library* library) {
    ItemAddress address;
    address.m_library = library;
    return address;
}

VariableReference ClassIndex::Reference(int16_t field) const {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(Address(&m_library));
    reference.m_group = GroupClassIndex;
    reference.m_field = field;
    return reference;
}

int32_t ClassIndex::CurrentItem() {
    VariableReference reference = Reference(IndexFieldItem);
    return CurrentSession()->GetCurrentRecordNumber(reference, false);
}

int16_t ClassIndex::FindByNumber(int32_t item) {
    // Always through the index: after a failed search the buffer carries
    // the number it looked for while still naming the record it stood on.
    VariableReference reference = Reference(IndexFieldItem);
    int32_t number = item;
    return CurrentSession()->FindByRecordNumber(reference, false, true, number);
}

int16_t ClassIndex::FirstByName(const CountedString& name) {
    VariableReference reference = Reference(IndexFieldName);
    FullValueCell value;
    value.SetData(TypeCharacter, name.Text(), name.Length(), 0);
    return CurrentSession()->FindByIndex(reference, true, &value, false);
}

// Index 1 steps in item number order; any other value steps in name order.
int16_t ClassIndex::Step(int index, int direction) {
    VariableReference reference = Reference(index == 1 ? IndexFieldItem : IndexFieldName);
    return CurrentSession()->StepIndex(reference, true, direction, false, nullptr);
}

// The item argument serves only the item number and the cached name, with 0 meaning the current
// record. Other fields, and a name the cache lacks, are read from the current record whatever item
// is passed.
void ClassIndex::GetField(int16_t field, ValueCell& out, int32_t item) {
    VariableReference reference = Reference(field);
    if (field == IndexFieldItem) {
        out.SetInteger(item != 0 ? item : CurrentItem());
        return;
    }
    if (field == IndexFieldName) {
        String255 name;
        int32_t of = item != 0 ? item : CurrentItem();
        if (ClassStore().Cache().GetName(&m_library, of, name)) {
            out.SetData(TypeCharacter, name.Text(), name.Length(), 0);
            return;
        }
    }
    if (field == IndexFieldType || field == IndexFieldFlags) {
        GetVariableValueOrKey(IndexFieldName, reference, out, false);
        return;
    }
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
}

void ClassIndex::GetFieldPointer(int16_t field, ValueCell*& out) {
    VariableReference reference = Reference(field);
    GetVariableValuePointer(reference, out, false);
}

// For a name, the caller's cell is itself converted to character, and the cache is renamed under
// the current item before the field is set.
void ClassIndex::SetField(int16_t field, ValueCell& value) {
    VariableReference reference = Reference(field);
    if (field == IndexFieldName) {
        value.ConvertToCharacter(0, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        String255 name;
        name.SetBytes(bytes, length);
        ClassStore().Cache().Rename(&m_library, CurrentItem(), name);
    }
    SetVariableValue(reference, value, false);
}

void ClassIndex::SetText(int16_t field, const CountedString& text, bool convert) {
    String255 copy;
    // The result may refer to the local copy, so copy must stay in scope until the cell has been
    // used.
    const CountedString& stored = ConvertedName(text, convert, copy);
    FullValueCell value;
    value.SetData(TypeCharacter, stored.Text(), stored.Length(), 0);
    SetField(field, value);
}

void ClassIndex::GetText(int16_t field, CountedString& out, int32_t item) {
    FullValueCell value;
    GetField(field, value, item);
    value.ConvertToCharacter(0, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetBytes(bytes, length);
    out.SetBytes(bytes, length);
}

int32_t ClassIndex::GetInteger(int16_t field) {
    FullValueCell value;
    GetField(field, value, 0);
    return value.GetInteger();
}

void ClassIndex::SetInteger(int16_t field, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    SetField(field, cell);
}

void ClassIndex::SetNow(int16_t field) {
    DateTime now;
    GetCurrentDateTime(now);
    FullValueCell cell;
    cell.SetDateTime(now, SubtypeDefaultDate);
    SetField(field, cell);
}

void ClassIndex::Clear() {
    VariableReference reference = Reference(IndexFieldItem);
    CurrentSession()->ClearRecord(reference);
}

// Ends the update even after a failure. An earlier error is kept, while 0 or DataPendingError
// gives way to the result of ending, and the library then maps the final code.
int16_t ClassIndex::EndChange(int16_t code) {
    int16_t ended = EndCurrentUpdateWith(true, false, false);
    if (code == 0 || code == DataPendingError)
        code = ended;
    return m_library.MapError(code);
}

int16_t ClassIndex::Insert(int32_t requested, bool counter) {
    VariableReference reference = Reference(IndexFieldItem);
    return EndChange(CurrentSession()->InsertOrUpdateRecord(true, reference, true, requested, counter));
}

// On success with nothing pending, the update stays open and the caller must end it later.
// Otherwise EndChange closes it here, as Insert does.
int16_t ClassIndex::InsertLeavingUpdateOpen(int32_t requested, bool counter) {
    VariableReference reference = Reference(IndexFieldItem);
    DataSession* session = CurrentSession();
    int16_t code = session->InsertOrUpdateRecord(true, reference, true, requested, counter);
    if ((code == 0 || code == DataPendingError) && session->PendingError() == 0)
        return 0;
    return EndChange(code);
}

int16_t ClassIndex::Update() {
    VariableReference reference = Reference(IndexFieldItem);
    return EndChange(CurrentSession()->InsertOrUpdateRecord(false, reference, true, 0, false));
}

int16_t ClassIndex::Delete() {
    VariableReference reference = Reference(IndexFieldItem);
    return EndChange(CurrentSession()->DeleteRecord(reference, true));
}

// Flags from a cached content row are returned without the check. Otherwise flags and check value
// come from the current record, so a given item must be that record's. On a mismatch the answer is
// ItemFlagProtected alone, whatever was stored.
uint32_t ClassIndex::GetFlags(bool fromCache, int32_t item) {
    int32_t of = item != 0 ? item : CurrentItem();
    if (fromCache)
        if (CacheItem* entry = ClassStore().Cache().Find(&m_library, of);
            entry != nullptr && entry->row != nullptr)
            return ContentFlags(*entry->row);
    uint32_t flags = static_cast<uint32_t>(GetInteger(IndexFieldFlags));
    uint32_t check = static_cast<uint32_t>(GetInteger(IndexFieldCheck));
    return check == ClassIndexCheckValue(m_library.LibraryNumber(), of, flags) ? flags : ItemFlagProtected;
}

int16_t ClassIndex::SetFlags(uint32_t flags, bool update, int32_t item) {
    int32_t of = item != 0 ? item : CurrentItem();
    uint32_t stored = static_cast<uint32_t>(GetInteger(IndexFieldFlags));
    uint32_t check = static_cast<uint32_t>(GetInteger(IndexFieldCheck));
    // Returns 0 without changing anything when the flags are already equal, the stored ones are
    // protected, or the check value does not match. A result of 0 therefore does not prove that
    // the flags were changed.
    if (flags == stored || (stored & ItemFlagProtected) != 0 ||
        check != ClassIndexCheckValue(m_library.LibraryNumber(), of, stored))
        return 0;
    SetInteger(IndexFieldFlags, static_cast<int32_t>(flags));
    // The check value must change together with the flags and before any Update, or the next
    // GetFlags from the record would report it as protected.
    SetInteger(IndexFieldCheck,
               static_cast<int32_t>(ClassIndexCheckValue(m_library.LibraryNumber(), of, flags)));
    return update ? Update() : 0;
}

// One more than the reported count, and at least 1: a count of 5 gives 6, while 0 or a negative
// count gives 1.
int32_t ClassIndex::StepLimit() {
    VariableReference reference = Reference(IndexFieldItem);
    bool namesRecord = false;
    bool changed = false;
    int32_t count = 0;
    CurrentSession()->GetRecordStatus(reference, namesRecord, changed, count);
    return count < 0 ? 1 : count + 1;
}

// Tests the current record. With listUnprotected false, only items carrying ItemFlagAlwaysListed
// pass; with it true, unprotected ones pass too. listAll answers before any flags are read.
bool ClassIndex::PassesFilter(bool listUnprotected, bool listAll) {
    if (listAll)
        return true;
    uint32_t flags = GetFlags(true, 0);
    return (flags & ItemFlagAlwaysListed) != 0 || (listUnprotected && (flags & ItemFlagProtected) == 0);
}
