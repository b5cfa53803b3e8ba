/*
 * Gives access to the definition of a file class in a library: its fields, indexes, class settings
 * and the file classes it is connected to. Open or OpenNew comes first; they fetch m_definition
 * from the content row and fill in default properties once. The getters and setters for a single
 * field or index act on a current position, m_line or m_index, where 0 means none and makes them
 * give empty values or do nothing. Setters mark the content column they touch as changed, and Save
 * drops unnamed fields at the end before handing on to ItemHandle. Free functions further down
 * name the data types and answer single questions through a short-lived reader.
 */
#include "library/content/definition_reader.h"

#include <algorithm>
#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/reference_lists.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/integer_map.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"

namespace {

// With an error pointer the code is handed back, 0 included, so the caller's variable is set on
// success too. Without one, a nonzero code goes to FatalError.
void Report(int16_t code, int16_t* error) {
    if (error != nullptr)
        *error = code;
    else if (code != 0)
        FatalError(code, nullptr);
}

// Names cross between the stored and the display character set when asked
// and the table is active.
void ToDisplay(CountedString& text, bool convert) {
    if (convert && StoredToWindowsTable().IsActive())
        StoredToWindowsTable().TranslateBytes(text.Text(), text.Length());
}

// Works on a copy, so the caller's text keeps its display characters.
void ToStored(const CountedString& text, bool convert, CountedString& out) {
    out.Copy(text);
    if (convert && WindowsToStoredTable().IsActive())
        WindowsToStoredTable().TranslateBytes(out.Text(), out.Length());
}

bool InRange(int16_t n) {
    return n >= 1 && n <= DefinitionEntryLimit;
}

// Types whose fields carry a length.
bool CarriesLength(int32_t type) {
    return type == 0 || type == 5 || type == 8 || type == 13 || type == TypeCharacter;
}

// The entries of the library's date format table ("#DFORMS"). The table's
// reader keeps no entries yet.
int32_t DateFormatEntryCount(Library*) {
    return 0;
}

bool IsFileClassCode(int32_t code) {
    return (code >= 1 && code <= ItemLastFileClass) ||
           (code >= ItemSettingsBlock && code <= ItemLastFileClassGroup);
}

int64_t RoundUpToEven(int64_t value) {
    return value + (value & 1);
}

int32_t CappedThousands(double value) {
    // The cap comes before the cast, since a huge estimate would not fit the integer. The fraction
    // is dropped before rounding up: 1000.9 gives 1000, 1001 gives 2000.
    if (value > 1000000000.0)
        value = 1000000000.0;
    auto whole = static_cast<int64_t>(value);
    whole = (whole + 999) / 1000 * 1000;
    return static_cast<int32_t>(whole);
}

} // namespace

// ---- Virtual operations ----

int16_t DefinitionReader::Save(bool flag) {
    if (m_definition != nullptr) {
        // SelectField may have grown the list past the last named field, and this takes the
        // surplus out. With names on fields 1 and 3 of 5, fields 5 and 4 go; the unnamed field 2
        // stays, since removing it would renumber field 3.
        int16_t count = m_definition->FieldCount();
        int16_t last = count;
        for (; last >= 1; --last) {
            String255 name;
            m_definition->FieldName(last, name);
            if (!name.IsEmpty())
                break;
        }
        if (last < count) {
            MarkChanged(ContentFieldDefinitions);
            // Going from the end keeps the numbers of the fields still to be deleted.
            for (int16_t n = count; n > last; --n)
                m_definition->DeleteField(n);
            if (m_line > last)
                m_line = 0;
        }
    }
    return ItemHandle::Save(flag);
}

int16_t DefinitionReader::RenumberReferences(void* mapPointer) {
    auto* map = static_cast<IntegerMap*>(mapPointer);
    ListObject* list = Connections(false);
    if (map == nullptr || list == nullptr)
        return 0;
    // In the two collecting modes the map is filled from the connections, which stay as they are,
    // and a code the map already knows is kept. In other modes the map supplies the new codes, and
    // 0 means it has none for this code.
    bool collect = map->GetMode() == IntegerMapCollectGroups || map->GetMode() == IntegerMapCollectFields;
    int32_t oldCodes[ConnectionLimit];
    int32_t newCodes[ConnectionLimit];
    int32_t changed = 0;
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        int32_t code = ConnectionCode(*list, line);
        if (code <= 0)
            continue;
        if (collect) {
            if (map->Find(code) == 0)
                map->Set(code, code);
            continue;
        }
        int32_t mapped = map->Find(code);
        // Changes are gathered here and made after the loop, because SetConnection deletes and
        // adds lines in the very list being walked. The limit keeps the two arrays within bounds.
        if (mapped != 0 && mapped != code && changed < ConnectionLimit) {
            oldCodes[changed] = code;
            newCodes[changed] = mapped;
            ++changed;
        }
    }
    // All changed connections go first, so that codes that swap places do
    // not meet.
    for (int32_t k = 0; k < changed; ++k)
        SetConnection(oldCodes[k], false);
    // Take 5 mapped to 8 and 8 to 5: done one at a time, adding 8 would find the old 8 and add
    // nothing, and removing 8 next would lose a connection. Removing first also makes room under
    // the connection limit.
    for (int32_t k = 0; k < changed; ++k)
        SetConnection(newCodes[k], true);
    return 0;
}

void DefinitionReader::RebuildNameIndex(bool flag) {
    if (m_definition == nullptr)
        return;
    m_definition->BuildNameIndex();
    if (flag)
        Save(true);
}

// ---- Opening ----

void DefinitionReader::TakeDefinition() {
    // m_definition is a borrowed pointer to what the content cell holds, and no method here
    // deletes it. It stays null when the row or the cell is missing, which is why the other
    // methods test it.
    m_definition = nullptr;
    if (m_row == nullptr)
        return;
    ValueCell* cell = m_row->ColumnCell(ContentFieldDefinitions, false);
    if (cell != nullptr)
        m_definition = static_cast<RecordDefinition*>(cell->GetDefinition(false, false));
}

void DefinitionReader::InitialiseClass() {
    ListObject* properties = Properties();
    // The mark makes this a one-time step, so a class opened again keeps the settings it was given
    // since.
    if (properties == nullptr || properties->GetColumnInteger(PropertyInitialised) != 0)
        return;
    properties->SetColumnInteger(PropertyInitialised, 1);
    properties->SetColumnInteger(PropertyExpectedRecords, DefaultExpectedRecords);
    properties->SetColumnInteger(PropertyClassMode, 0);
    MarkChanged(ContentProperties);
    // The base class's Save is called by name, because this class's own would also drop unnamed
    // fields at the end. Opening a class that was not yet initialised therefore already saves it.
    ItemHandle::Save(true);
}

void DefinitionReader::Open(Library* library, int32_t item, int16_t* error) {
    m_index = 0;
    // A local code is handed on, so that a failure comes back here and Report decides whether it
    // is fatal.
    int16_t code = 0;
    ItemHandle::Open(library, item, &code);
    if (code == 0) {
        TakeDefinition();
        InitialiseClass();
    }
    Report(code, error);
}

void DefinitionReader::OpenNew(MemoryBlock*& holder, Library* owner, int16_t* error) {
    m_index = 0;
    int16_t code = 0;
    ItemHandle::OpenNew(holder, owner, ClassTypeFile, &code);
    if (code == 0) {
        TakeDefinition();
        InitialiseClass();
    }
    Report(code, error);
}

ListObject* DefinitionReader::Properties() {
    if (m_row == nullptr)
        return nullptr;
    ValueCell* cell = m_row->ColumnCell(ContentProperties, false);
    return cell == nullptr ? nullptr : static_cast<ListObject*>(cell->GetRow(false));
}

// ---- Fields ----

int16_t DefinitionReader::FieldCount() const {
    return m_definition == nullptr ? 0 : m_definition->FieldCount();
}

bool DefinitionReader::NextField() {
    // From 0 the first call selects field 1, and the call after the last field goes back to 0, so
    // a loop on the result starts and ends without a selection.
    if (m_line + 1 > FieldCount()) {
        m_line = 0;
        return false;
    }
    ++m_line;
    return true;
}

bool DefinitionReader::PreviousField() {
    // From 0 the walk starts at the last field. In an empty definition that is 0 again, and the
    // answer is false.
    m_line = m_line == 0 ? FieldCount() : static_cast<int16_t>(m_line - 1);
    if (m_line <= 0) {
        m_line = 0;
        return false;
    }
    return true;
}

void DefinitionReader::SelectField(int16_t n) {
    if (!InRange(n) || m_definition == nullptr) {
        m_line = 0;
        return;
    }
    // Selecting past the end makes unnamed fields up to n: with 3 fields, selecting 6 adds 4, 5
    // and 6. Save removes them again unless they or a later field have been given a name.
    if (FieldCount() < n) {
        MarkChanged(ContentFieldDefinitions);
        String255 none;
        for (int16_t k = FieldCount() + 1; k <= n; ++k)
            m_definition->SetFieldName(k, none);
    }
    m_line = n;
}

bool DefinitionReader::FindField(const CountedString& name, bool convert) {
    m_line = 0;
    if (m_definition == nullptr)
        return false;
    String255 stored;
    // The search runs in the stored character set, the one the names are kept in, and the owning
    // library settles whether case matters. Without a hit the selection stays at 0 and does not
    // return to the former field.
    ToStored(name, convert, stored);
    int16_t n = 0;
    if (!m_definition->FindField(stored, n, LibraryVariableNamesIgnoreCase(m_owner)))
        return false;
    m_line = n;
    return true;
}

void DefinitionReader::GetFieldName(CountedString& out, bool convert) const {
    out.SetLength(0);
    if (m_definition == nullptr || m_line == 0)
        return;
    m_definition->FieldName(m_line, out);
    ToDisplay(out, convert);
}

void DefinitionReader::SetFieldName(const CountedString& name, bool convert) {
    if (m_definition == nullptr || m_line == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    String255 stored;
    ToStored(name, convert, stored);
    m_definition->SetFieldName(m_line, stored);
}

void DefinitionReader::GetFieldText(CountedString& out, bool convert) const {
    out.SetLength(0);
    if (m_definition == nullptr || m_line == 0)
        return;
    m_definition->FieldText(m_line, out);
    ToDisplay(out, convert);
}

void DefinitionReader::SetFieldText(const CountedString& text, bool convert) {
    if (m_definition == nullptr || m_line == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    String255 stored;
    ToStored(text, convert, stored);
    m_definition->SetFieldText(m_line, stored);
}

void DefinitionReader::GetFieldType(DefinitionFieldType& out) const {
    out.valueType = 0;
    out.subtype = 0;
    out.length = 0;
    out.indexed = false;
    out.keyLength = 0;
    if (m_definition == nullptr || m_line == 0)
        return;
    FieldType stored;
    m_definition->FieldType(m_line, stored);
    // Stored types up to 19 are given out as TypeCharacter, so callers do not meet those numbers.
    // Passing the result back to SetFieldType stores TypeCharacter in their place.
    out.valueType = stored.valueType <= 19 ? TypeCharacter : stored.valueType;
    out.subtype = stored.subtype;
    out.length = stored.length;
    out.displayWidth = stored.displayWidth;
    // A field of this type counts as indexed whatever the index list holds, and its key length
    // stays 0.
    if (out.valueType == TypeInteger2) {
        out.indexed = true;
        return;
    }
    // The first index whose first segment is the field gives its key
    // length: each index's segments are read once, the one found not again
    // (an index without segments answers an empty first segment, field 0,
    // and the current field is never 0 here).
    for (int16_t n = 1; n <= m_definition->IndexCount(); ++n) {
        IndexSegment first = m_definition->IndexSegmentInfo(n, 1);
        if (first.field == m_line) {
            out.indexed = true;
            out.keyLength = first.length;
            return;
        }
    }
}

void DefinitionReader::SetFieldType(const DefinitionFieldType& type) {
    if (m_definition == nullptr || m_line == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    FieldType stored;
    stored.valueType = type.valueType;
    stored.subtype = type.subtype;
    stored.length = type.length;
    stored.displayWidth = type.displayWidth;
    m_definition->SetFieldType(m_line, stored);
    // Brings the index list in line with type.indexed: an index the field already has is
    // overwritten, a missing one is added behind the last, and one no longer wanted is deleted.
    // TypeInteger2 gives up a stored index too, since GetFieldType reports it as indexed without
    // one.
    int16_t index = m_definition->FindIndexByNumber(m_line);
    if (type.indexed && type.valueType != TypeInteger2) {
        if (index == 0)
            index = static_cast<int16_t>(m_definition->IndexCount() + 1);
        IndexSegment segment;
        segment.field = m_line;
        segment.length = static_cast<uint8_t>(type.keyLength);
        m_definition->SetIndexInfo(index, segment, 0);
    } else if (index != 0) {
        m_definition->DeleteIndex(index);
        // A selection at or behind the deleted number is dropped, since that number may now name
        // another index.
        if (m_index >= index)
            m_index = 0;
    }
}

void DefinitionReader::GetFieldFlags(bool& first, bool& second) const {
    // Both flags share one number, the second one inverted: 0 is false and true, 1 false and
    // false, 2 true and true, 3 true and false. With no field selected the number is 0, so second
    // comes back true.
    int32_t code = m_definition == nullptr || m_line == 0 ? 0 : m_definition->FieldColumn4(m_line);
    first = code == 2 || code == 3;
    second = code % 2 == 0;
}

void DefinitionReader::SetFieldFlags(bool first, bool second) {
    if (m_definition == nullptr || m_line == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    // The inverse of GetFieldFlags: true and false give 2 + 1 = 3.
    m_definition->SetFieldColumn4(m_line, 2 * (first ? 1 : 0) + (second ? 0 : 1));
}

void DefinitionReader::SetFieldFlag(uint32_t value) {
    if (m_definition == nullptr || m_line == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    m_definition->SetFieldFlag(m_line, value);
}

uint32_t DefinitionReader::FieldColumn12() const {
    return m_definition == nullptr || m_line == 0 ? 0 : m_definition->FieldColumn12Complement(m_line);
}

void DefinitionReader::DeleteCurrentField() {
    if (m_definition != nullptr && m_line != 0)
        m_definition->DeleteField(m_line);
}

int16_t DefinitionReader::IndexOfField(int16_t field) const {
    if (m_definition == nullptr)
        return 0;
    // A field of 0 stands for the current field.
    return m_definition->FindIndexByNumber(field != 0 ? field : m_line);
}

// ---- Index entries ----

void DefinitionReader::SelectIndex(int16_t n) {
    if (!InRange(n) || m_definition == nullptr) {
        m_index = 0;
        return;
    }
    // Grows the list with unnamed indexes as SelectField does with fields. The trimming in Save
    // looks at fields, so unnamed indexes made here are not taken out by it.
    if (IndexCount() < n) {
        MarkChanged(ContentFieldDefinitions);
        String255 none;
        for (int16_t k = IndexCount() + 1; k <= n; ++k)
            m_definition->SetIndexName(k, none);
    }
    m_index = n;
}

int16_t DefinitionReader::IndexCount() const {
    return m_definition == nullptr ? 0 : m_definition->IndexCount();
}

void DefinitionReader::GetIndexName(CountedString& out, bool convert) const {
    out.SetLength(0);
    if (m_definition == nullptr || m_index == 0)
        return;
    m_definition->IndexName(m_index, out);
    ToDisplay(out, convert);
}

void DefinitionReader::SetIndexName(const CountedString& name, bool convert) {
    if (m_definition == nullptr || m_index == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    String255 stored;
    ToStored(name, convert, stored);
    m_definition->SetIndexName(m_index, stored);
}

void DefinitionReader::GetIndexText(CountedString& out, bool convert) const {
    out.SetLength(0);
    if (m_definition == nullptr || m_index == 0)
        return;
    m_definition->IndexText(m_index, out);
    ToDisplay(out, convert);
}

void DefinitionReader::SetIndexText(const CountedString& text, bool convert) {
    if (m_definition == nullptr || m_index == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    String255 stored;
    ToStored(text, convert, stored);
    m_definition->SetIndexText(m_index, stored);
}

uint8_t DefinitionReader::IndexFlag() const {
    return m_definition == nullptr || m_index == 0 ? 0 : m_definition->IndexKind(m_index);
}

uint8_t DefinitionReader::GetIndexValue() const {
    return IndexFlag();
}

void DefinitionReader::SetIndexValue(uint8_t value) {
    if (m_definition == nullptr || m_index == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    m_definition->SetIndexKind(m_index, value);
}

bool DefinitionReader::GetIndexParts(int16_t segment, int16_t& field, uint8_t& length, uint8_t& start,
                                     bool& flag) const {
    field = 0;
    length = 0;
    start = 0;
    flag = false;
    if (m_definition == nullptr || m_index == 0 || segment < 1 ||
        segment > m_definition->IndexSegmentCount(m_index))
        return false;
    IndexSegment part = m_definition->IndexSegmentInfo(m_index, segment);
    field = part.field;
    length = part.length;
    start = part.start;
    flag = part.flag1 != 0;
    // The result is the segment's second flag, not a sign of success: it is also false for an
    // existing segment whose flag is 0, such as one written by SetIndexParts.
    return part.flag2 != 0;
}

void DefinitionReader::SetIndexParts(int16_t segment, int16_t field, uint8_t length, uint8_t start,
                                     bool flag) {
    // The segment is checked against the limit and not against the present count, so that one
    // behind the last can be given too.
    if (m_definition == nullptr || m_index == 0 || segment < 1 || segment > IndexSegmentLimit)
        return;
    MarkChanged(ContentFieldDefinitions);
    IndexSegment part;
    part.field = field;
    part.length = length;
    part.start = start;
    part.flag1 = flag ? 1 : 0;
    part.flag2 = 0;
    m_definition->SetIndexSegmentAt(m_index, segment, part);
}

void DefinitionReader::DeleteIndexPart(int16_t segment) {
    if (m_definition == nullptr || m_index == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    m_definition->DeleteIndexSegment(m_index, segment);
}

void DefinitionReader::DeleteIndex() {
    if (m_definition == nullptr || m_index == 0)
        return;
    MarkChanged(ContentFieldDefinitions);
    m_definition->DeleteIndex(m_index);
    // The old number now names no index or a different one, so the selection is dropped.
    m_index = 0;
}

// ---- Class settings ----

int32_t DefinitionReader::GetClassMode() {
    ListObject* properties = Properties();
    return properties == nullptr ? 0 : properties->GetColumnInteger(PropertyClassMode);
}

void DefinitionReader::SetClassMode(int32_t value) {
    if (ListObject* properties = Properties()) {
        MarkChanged(ContentProperties);
        // The value is stored without a range check; InvokeFileClassProperty checks it before
        // calling here.
        properties->SetColumnInteger(PropertyClassMode, value);
    }
}

int32_t DefinitionReader::GetExpectedRecordCount() {
    // EstimateDataSize falls back on this count when it is called with 0 records.
    ListObject* properties = Properties();
    return properties == nullptr ? 0 : properties->GetColumnInteger(PropertyExpectedRecords);
}

void DefinitionReader::SetExpectedRecordCount(int32_t value) {
    if (ListObject* properties = Properties()) {
        MarkChanged(ContentProperties);
        properties->SetColumnInteger(PropertyExpectedRecords, value);
    }
}

int16_t DefinitionReader::GetClassWord() {
    ListObject* properties = Properties();
    return properties == nullptr ? 0 : static_cast<int16_t>(properties->GetColumnInteger(PropertyClassWord));
}

void DefinitionReader::SetClassWord(int16_t value) {
    if (ListObject* properties = Properties()) {
        MarkChanged(ContentProperties);
        properties->SetColumnInteger(PropertyClassWord, value);
    }
}

// ---- Connected file classes ----

ListObject* DefinitionReader::Connections(bool make) {
    // make is true only when SetConnection adds. The other callers must expect null, which they
    // treat as no connections.
    return ReferenceListOfColumn(Properties(), PropertyConnections, make);
}

int32_t DefinitionReader::ConnectionCode(ListObject& list, int32_t line) {
    // The code is worked out against this class's own address, the same context that SetConnection
    // stores a reference with.
    ItemAddress context;
    GetAddress(context);
    return ReferenceGroupOfLine(list, line, context);
}

int32_t DefinitionReader::ConnectionCount() {
    ListObject* list = Connections(false);
    return list == nullptr ? 0 : list->LineCount();
}

bool DefinitionReader::IsConnectedTo(int32_t groupCode) {
    ListObject* list = Connections(false);
    if (list == nullptr)
        return false;
    for (int32_t line = 1; line <= list->LineCount(); ++line)
        if (ConnectionCode(*list, line) == groupCode)
            return true;
    return false;
}

bool DefinitionReader::NextConnectedFile(int32_t& position, int32_t& groupCode) {
    ListObject* list = Connections(false);
    if (list == nullptr || position < 0 || position >= list->LineCount()) {
        position = 0;
        groupCode = 0;
        return false;
    }
    ++position;
    groupCode = ConnectionCode(*list, position);
    return true;
}

bool DefinitionReader::SetConnection(int32_t groupCode, bool add) {
    // The result tells whether the list is now as asked: removing from a missing list succeeds,
    // while having no list to add to fails.
    ListObject* list = Connections(add);
    if (list == nullptr)
        return !add;
    // Looking for the code first keeps it from being listed twice, and lets an existing connection
    // be confirmed even when the list is full.
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        if (ConnectionCode(*list, line) != groupCode)
            continue;
        if (!add) {
            MarkChanged(ContentProperties);
            // The loop must end with this deletion, because the lines behind it no longer have the
            // numbers the loop counts by.
            list->DeleteLine(line);
        }
        return true;
    }
    if (!add)
        return true;
    // A class has room for 12 connections: a 13th is refused, while
    // removals stay possible whatever the list holds.
    if (list->LineCount() >= ConnectionLimit)
        return false;
    MarkChanged(ContentProperties);
    int32_t line = 0;
    if (list->AddLine(line) != 0)
        FatalOutOfMemory();
    ItemAddress context;
    GetAddress(context);
    VariableReference reference;
    reference.Init();
    reference.SetAddress(context);
    // The group is what ConnectionCode reads back; the field is 0 because the connection is to a
    // whole file class.
    reference.m_group = groupCode;
    reference.m_field = 0;
    FullValueCell cell;
    cell.SetReferenceToken(context, reference);
    list->SetCellValue(line, 1, cell, false);
    reference.Clear();
    return true;
}

// ---- The whole definition ----

uint32_t DefinitionReader::GetDefinitionValue() const {
    return m_definition == nullptr ? 0 : m_definition->OwnerValue();
}

void DefinitionReader::SetDefinitionValue(uint32_t value) {
    if (m_definition == nullptr)
        return;
    MarkChanged(ContentFieldDefinitions);
    m_definition->SetOwnerValue(value);
}

RecordDefinition* DefinitionReader::GetDefinition(bool copy) {
    if (m_definition == nullptr)
        return nullptr;
    // The name list is built afresh from the connections on each call; without clearing it, the
    // names of connections removed since would stay in it.
    m_definition->FreeNameList();
    if (ListObject* list = Connections(false)) {
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            int32_t code = ConnectionCode(*list, line);
            // A connection that is no file class, or whose owning library cannot be found, is left
            // out without failing the call.
            if (!IsFileClassCode(code))
                continue;
            ClassLocator owner;
            ResolveFileClassOwner(m_owner, code, owner);
            if (owner.library == nullptr)
                continue;
            String255 name;
            owner.library->GetItemName(owner.item, name);
            m_definition->AddNameToBlock(name, true, true);
        }
    }
    // Without copy the caller gets the reader's own object, which must not be deleted and is of
    // use only while the reader holds its content. A copy belongs to the caller.
    if (!copy)
        return m_definition;
    int16_t error = 0;
    RecordDefinition* result = RecordDefinition::RecordDefinitionCopy(*m_definition, error);
    // An object may come back together with an error, so it is deleted before the failure is
    // raised; deleting null does nothing.
    if (result == nullptr || error != 0) {
        delete result;
        FatalOutOfMemory();
        return nullptr;
    }
    return result;
}

void DefinitionReader::SetDefinition(RecordDefinition* definition, bool owns) {
    RequireContent();
    ValueCell* cell = m_row->ColumnCell(ContentFieldDefinitions, true);
    cell->SetDefinition(definition, owns);
    // A definition that stays with the caller must not remain shared with the cell, or later
    // changes through this reader would reach the caller's object.
    if (!owns)
        cell->MakeIndependent();
    MarkChanged(ContentFieldDefinitions);
    // Fetched again from the cell, which may now hold another object than the one passed in.
    // Pointers that GetDefinition gave out earlier without copy should be given up here.
    m_definition = static_cast<RecordDefinition*>(cell->GetDefinition(false, false));
}

int32_t IndexBlocks(int32_t records, int32_t keyLength) {
    if (keyLength <= 0)
        return 1;
    // Whole keys per 510 bytes are counted and taken eight times: length 12 gives 42 and so 336.
    // For 1000 records the result is 13000 / 336 + 1 = 39. A key longer than 510 gives 0, which is
    // lifted to 1 to keep the division valid, and the product is made in 64 bits so that 13 times
    // the records cannot overflow.
    int64_t perBlock = 8 * (510 / keyLength);
    if (perBlock <= 0)
        perBlock = 1;
    return static_cast<int32_t>((13 * static_cast<int64_t>(records)) / perBlock + 1);
}

void DefinitionReader::EstimateDataSize(int32_t records, int32_t& low, int32_t& high, int32_t& fixedSize,
                                        int32_t& fullSize) {
    int32_t n = records != 0 ? records : GetExpectedRecordCount();
    int64_t fixed = 5;
    int64_t variable = 0;
    int64_t pages = 3;
    if (m_definition != nullptr) {
        // Counts the names the definition holds at this moment, each with 4 bytes in the record
        // and an index of 12-byte keys. GetDefinition is what refreshes that list from the
        // connections, so it has to run first when they have changed.
        int32_t entry = 0;
        String255 name;
        while (m_definition->NextNameInBlock(entry, name, false)) {
            fixed += 4;
            pages += IndexBlocks(n, 12);
        }
    }
    // GetFieldType reads the current field, so m_line is moved along and put back after the loop.
    // An early return from the loop would lose the caller's selection.
    int16_t saved = m_line;
    for (int16_t field = 1; field <= FieldCount(); ++field) {
        m_line = field;
        DefinitionFieldType type;
        GetFieldType(type);
        int32_t t = type.valueType;
        bool lengthCounts = CarriesLength(t) && t != TypeBinary;
        if (t == TypeCharacter || t == TypeBinary27 || t == TypeBinary || t == TypeList ||
            t == TypeDefinition || t == TypeBinary36 || t == TypeBinary37) {
            fixed += 1;
            // A character field of length 30 adds 33. A field whose length does not count or is
            // over 64000 adds 64006, the most one field can add here.
            variable += lengthCounts && type.length <= 64000 ? type.length + 3 : 64006;
        } else {
            // A type without a storage size, other than TypeObject, gets a size near the 32-bit
            // limit. With at least one record that drives both estimates to their cap of
            // 1000000000, and the 64-bit sums have room for several such fields.
            int32_t size = FieldTypeStorageSize(ValueTypeToFieldType(t, type.subtype));
            if (size == 0)
                size = t == TypeObject ? 10 : 0x7FFFFFF0;
            fixed += size;
        }
        if (type.indexed && t != TypeInteger2) {
            // The key length is used where there is one, otherwise the field's length, cut to 75
            // and with 8 bytes added: a key of 20 is reckoned as 28.
            int32_t k = lengthCounts && type.keyLength > 0 ? type.keyLength : type.length;
            if (k > 75)
                k = 75;
            if (k > 0)
                pages += IndexBlocks(n, k + 8);
        }
    }
    m_line = saved;
    pages += IndexBlocks(n, 8);
    int64_t full = RoundUpToEven(variable + fixed);
    fixed = RoundUpToEven(fixed);
    // For 1000 records of one unindexed character field of length 30, without connected names,
    // fixed is 6, full is 40 and pages is 3 + 26 = 29. Low is then (7105 / 506 + 26.1) * 512,
    // about 20552 and given as 21000; high is (56505 / 506 + 31.9) * 512, about 73508 and given as
    // 74000.
    double lowValue = ((n * static_cast<double>(fixed) * 1.1 + 505) / 506 + pages * 0.9) * 512;
    double highValue = ((n * static_cast<double>(full) * 1.4 + 505) / 506 + pages * 1.1) * 512;
    low = CappedThousands(lowValue);
    high = CappedThousands(highValue);
    fixedSize = static_cast<int32_t>(std::min<int64_t>(fixed, INT32_MAX));
    fullSize = static_cast<int32_t>(std::min<int64_t>(full, INT32_MAX));
}

bool DefinitionReader::InvokeFileClassProperty(int16_t property, int16_t request, ValueCell* argument,
                                               ValueCell& out) {
    if (property != PropertyDefinitionValue && property != PropertyFileClassMode)
        return false;
    // Answered before the two properties are told apart, since both can be set.
    if (request == PropertyRequestAssignable) {
        out.SetBoolean(1, 0);
        return true;
    }
    if (property == PropertyDefinitionValue) {
        if (request == PropertyRequestGet) {
            out.SetInteger(static_cast<int32_t>(GetDefinitionValue()));
            return true;
        }
        if (request == PropertyRequestSet && argument != nullptr) {
            SetDefinitionValue(static_cast<uint32_t>(argument->GetInteger()));
            return true;
        }
        return false;
    }
    if (request == PropertyRequestGet) {
        int32_t mode = GetClassMode();
        // A stored mode outside the constants' range is given as a plain number, so that it is not
        // passed off as a constant.
        if (mode >= FirstClassModeConstant && mode <= LastClassModeConstant)
            out.SetConstant(static_cast<int16_t>(mode));
        else
            out.SetInteger(mode);
        return true;
    }
    if (request == PropertyRequestSet && argument != nullptr) {
        bool ok = false;
        int32_t number = argument->ConstantIndex(FirstClassModeConstant, LastClassModeConstant, ok);
        // An argument that names no valid mode leaves the mode as it is, yet the result is true:
        // it tells that the request was handled, not that something changed.
        if (ok && number >= FirstClassModeConstant && number <= LastClassModeConstant)
            SetClassMode(number);
        return true;
    }
    return false;
}

// ---- Data types ----

bool DefinitionReader::NextDataType(DefinitionFieldType& type, Library* library, bool& produced) {
    // The caller's type carries the state between calls: typeStep picks the case below and
    // subtypeStep the variant within it, with -1 as the first. Start with TypeEmpty and pass the
    // same object back unchanged. The end sets TypeEmpty again, so a further call starts over.
    if (type.valueType == TypeEmpty) {
        type.typeStep = 0;
        type.subtypeStep = -1;
    } else {
        ++type.subtypeStep;
    }
    for (;;) {
        int16_t t = type.typeStep;
        int16_t u = type.subtypeStep;
        int32_t valueType = 0;
        int32_t subtype = -1;
        switch (t) {
        case 0:
            valueType = TypeCharacter;
            // A subtype of -1 means that this step has run out, and the loop goes on to the next
            // type. Here 0 and 1 are given before that happens.
            subtype = u == -1 ? 0 : (u == 0 ? 1 : -1);
            break;
        case 1:
            // The order is TypeNumber with 254, TypeInteger with 32 and 0, then TypeNumber with
            // 32, 34, 24, 0 to 6 and 8, 10, 12, 14. The last four come from the doubling: variant
            // 12 gives 2 * 12 - 16 = 8.
            valueType = TypeNumber;
            if (u == -1)
                subtype = 254;
            else if (u == 0 || u == 1)
                valueType = TypeInteger, subtype = u == 0 ? 32 : 0;
            else if (u == 2)
                subtype = 32;
            else if (u == 3)
                subtype = 34;
            else if (u == 4)
                subtype = 24;
            else if (u >= 5 && u <= 11)
                subtype = u - 5;
            else if (u >= 12 && u <= 15)
                subtype = 2 * u - 16;
            break;
        case 3:
            valueType = TypeDateTime;
            // With an entry count of 0, variant 4 still passes the last test and gives subtype 4,
            // while variant 5 fails it and ends the dates. A table entry k would give 8 * k + 4.
            if (u == -1)
                subtype = 254;
            else if (u >= 0 && u <= 2)
                subtype = u;
            else if (u == 3)
                subtype = 6;
            else if (u >= 4 && u - 4 <= DateFormatEntryCount(library))
                subtype = 8 * (u - 4) + 4;
            break;
        default:
            if (t > 9) {
                type.valueType = TypeEmpty;
                type.subtype = 0;
                produced = false;
                return false;
            }
            // The zeros at 0, 1 and 3 are place holders that are not read, as those steps have
            // cases of their own.
            static constexpr int32_t Single[] = {
                0,        0,          TypeBoolean,           0,         TypeInteger2, TypeBinary27,
                TypeList, TypeBinary, TypeVariableReference, TypeObject};
            valueType = Single[t];
            subtype = u == -1 ? 0 : -1;
            break;
        }
        if (subtype >= 0) {
            type.valueType = valueType;
            type.subtype = static_cast<uint8_t>(subtype);
            produced = true;
            return true;
        }
        ++type.typeStep;
        type.subtypeStep = -1;
    }
}

int32_t DataTypeTextNumber(int32_t valueType, uint8_t s) {
    switch (valueType) {
    case TypeEmpty:
        return 0;
    case TypeCharacter:
        return s == 1 ? 3015 : 3010;
    case TypeBoolean:
        return 3012;
    case TypeDateTime:
        // 254 has to be tested before the bits: its low three bits are 6, which would pick 3016.
        if (s == 254)
            return 3027;
        // The low three bits choose the kind of format and the rest the table entry: subtype 4
        // gives 3065, and 12, for entry 1, gives 3064.
        switch (s & 7) {
        case 0:
            return 3013;
        case 1:
            return 3017;
        case 2:
            return 3021;
        case 6:
            return 3016;
        default:
            return s / 8 > 0 ? 3064 : 3065;
        }
    case TypeInteger2:
        return 3014;
    case TypeNumber: {
        // Tested first here too, since 254 has bit 0x20 set and would end as 3041.
        if (s == 254)
            return 3011;
        if (s & 0x20)
            return (s & 0x1F) == 2 ? 3042 : 3041;
        // Subtypes 0 to 6 give 3044 to 3050, and the even ones from 8 to 14 follow on as 3051 to
        // 3054. What is left, such as 24, shares 3043.
        int32_t d = s & 0x1F;
        if (d <= 6)
            return 3044 + d;
        if (d == 8 || d == 10 || d == 12 || d == 14)
            return 3047 + d / 2;
        return 3043;
    }
    case TypeInteger:
        if (s == 254)
            return 3022;
        return (s & 0x20) ? 3040 : 3055;
    case TypeBinary27:
        return 3024;
    case TypeList:
        return 3026;
    case TypeVariableReference:
        return 3028;
    case TypeObject:
        return 3029;
    default:
        return 3025;
    }
}

void DataTypeText(const DefinitionFieldType& type, Library* library, CountedString& out, bool shortForm,
                  bool dateFormat, bool withLength, const TextLoader& loader) {
    out.SetLength(0);
    int32_t number = DataTypeTextNumber(type.valueType, type.subtype);
    if (number == 0)
        return;
    if (loader)
        loader(number, out);
    else
        LoadResourceText(number, out);
    // A date format entry of the library's table would follow here; the
    // table keeps no entries yet.
    (void)library;
    bool detail = dateFormat || withLength;
    // The length is joined on behind a backslash, the same mark at which the text is split below.
    if (withLength && CarriesLength(type.valueType)) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "\\%d", static_cast<int>(type.length));
        for (const char* c = digits; *c != 0; ++c)
            out.AppendChar(static_cast<uint8_t>(*c));
    }
    // The split is at the first backslash, so Name\Part\30 has Part\30 as its detail.
    int slash = 0;
    for (int k = 1; k <= out.Length(); ++k)
        if (out.At(k) == '\\') {
            slash = k;
            break;
        }
    // Take Name\30, a loaded text Name with length 30 added. Detail alone leaves 30, and the short
    // form with detail gives Name and 30 with three blanks between. The short form alone cuts
    // before the backslash, and with neither the text stays whole. Detail alone from a text
    // without a backslash gives an empty text.
    if (shortForm && detail) {
        if (slash != 0) {
            out.Text()[slash - 1] = ' ';
            String255 blanks("  ");
            out.Insert(blanks, slash);
        }
    } else if (shortForm) {
        if (slash != 0)
            out.SetLength(slash - 1);
    } else if (detail) {
        if (slash != 0)
            out.Delete(1, slash);
        else
            out.SetLength(0);
    }
}

// ---- The class store's questions ----

int32_t DefinitionClassMode(Library* library, int32_t item) {
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(library, item, &error);
    // A failed opening has its own answer, because GetClassMode gives 0 for a class without
    // properties and the two could not be told apart.
    if (error != 0 || reader.Content() == nullptr)
        return StorageModeUnavailable;
    return reader.GetClassMode();
}

bool DefinitionOfFileClass(Library* library, int32_t item, RecordDefinition*& out) {
    out = nullptr;
    DefinitionReader reader;
    int16_t error = 0;
    reader.Open(library, item, &error);
    if (error != 0 || reader.Definition() == nullptr)
        return false;
    // A copy is needed, because the local reader and its hold on the content end with this
    // function.
    out = reader.GetDefinition(true);
    return out != nullptr;
}

void CompleteFileClassProperties(Library* library, int32_t item) {
    DefinitionReader reader;
    int16_t error = 0;
    // Opening is the whole job: Open runs InitialiseClass, which fills in the defaults. The local
    // error keeps a failed opening from being fatal, and nothing is reported to the caller.
    reader.Open(library, item, &error);
}
