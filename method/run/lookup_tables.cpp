/*
 * Handles commands 167 and 168 and answers keyed lookups from the tables they define. A definition
 * text is split into parts, the data file is opened and the slot found; only then does a new
 * LookupTable join the run state's list, get bound to the slot in the registry and face an index
 * test. Once Add succeeds the table owns its link, so a failed index test removes the table rather
 * than closing the link. LookupValue works through record fields: it writes the key into the key
 * field, searches the index and reads the answer from the record found.
 */
#include "method/run/lookup_tables.h"

#include <vector>

#include "core/core_errors.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "data/records/record_buffer.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "notation/core/separator_tests.h"

namespace {

// The characters of the key field's text that are read.
constexpr int32_t KeyFieldTextLimit = 15;

// The part of rest before its first separator goes to part and rest keeps
// what follows the separator; false (part empty, rest unchanged) when rest
// has no separator.
bool SplitAtSeparator(CountedString& rest, CountedString& part) {
    // Positions count from 1, which leaves 0 to mean that no separator was found. With a comma as
    // the separator, "RATES,Prices,Main" gives position 6: part becomes "RATES", the first 6
    // characters are deleted and rest becomes "Prices,Main".
    int32_t position = FindSeparator(rest);
    if (position == 0) {
        part.SetLength(0);
        return false;
    }
    part.AssignSubstring(rest, 1, position - 1);
    rest.Delete(1, position);
    return true;
}

// The parts of a definition: "table,data file,slot[,key field]".
struct TableDefinition {
    String255 tableName;
    String255 fileName;
    String255 slotName;
    int16_t keyField = LookupDefaultKeyField;
};

// 0, or 2890 when a key field is given that is not a whole number from 1
// to 400.
int16_t ParseDefinition(const CountedString& text, TableDefinition& out) {
    String255 rest;
    rest.Copy(text);
    // The table and file names count only when a separator follows them. "RATES,Prices" therefore
    // leaves fileName empty and still returns 0 here; DefineLookupTable turns the empty name into
    // ErrorLookupTableNoDataFile.
    if (!SplitAtSeparator(rest, out.tableName))
        return 0;
    if (!SplitAtSeparator(rest, out.fileName))
        return 0;
    if (!SplitAtSeparator(rest, out.slotName)) {
        // The slot may be the last part, and then all of rest is its name: "RATES,Prices,Main"
        // gives slot "Main" and keeps key field 1, while "RATES,Prices,Main,3" goes on to read key
        // field 3.
        out.slotName.Copy(rest);
        return 0;
    }
    String255 keyText;
    keyText.AssignSubstring(rest, 1, KeyFieldTextLimit);
    if (keyText.IsEmpty())
        return 0;
    int32_t key = 0;
    // The range is tested only after the conversion succeeded, so 0, 401 and text that is no
    // number end in the same error. The upper limit of 400 also makes the cast to int16_t below
    // lossless.
    if (!TextToInteger(keyText, key) || key < 1 || key > LookupLastField)
        return ErrorLookupTableKeyField;
    out.keyField = static_cast<int16_t>(key);
    return 0;
}

LookupTableList& Tables() {
    return RunState().lookupTables;
}

// Sets the flag by which the two commands report their outcome while returning 0, as for a file
// that does not open or a slot that is not found. A wrong definition or a key field without an
// index returns an error code instead and leaves the flag as it was.
void SetCommandFlag(bool value) {
    RunState().commandFlag = value ? 1 : 0;
}

// Command 167.
int16_t DefineLookupTable(CommandLine& line, const ItemAddress& address) {
    String255 text;
    GetParameterText(line, address, text, true);
    TableDefinition definition;
    if (int16_t error = ParseDefinition(text, definition); error != 0)
        return error;
    if (definition.fileName.IsEmpty())
        return ErrorLookupTableNoDataFile;
    // Names are stored in upper case. Command 168 converts its parameter in the same way, so both
    // commands find a table however its name was typed.
    definition.tableName.UpperCase();

    OpenDataFile* link = nullptr;
    // The second attempt, which differs only in its fifth argument, is made only when the first
    // returns an error. The flag is cleared when both have failed.
    if (OpenDataFileByName(link, definition.fileName, SearchMarker(), true, false, false, nullptr) != 0 &&
        OpenDataFileByName(link, definition.fileName, SearchMarker(), true, true, false, nullptr) != 0) {
        SetCommandFlag(false);
        return 0;
    }
    int32_t slotNumber = 0;
    if (!FindSlotByName(link, definition.slotName, slotNumber, true)) {
        // No table owns the link yet, so it has to be closed here.
        CloseDataFileLink(link);
        SetCommandFlag(false);
        return 0;
    }

    LookupTableList& tables = Tables();
    // A table of the same name gives way only now, so a definition whose file or slot cannot be
    // found leaves the earlier table in use. Removing it before Add also frees its group code for
    // the new table.
    tables.Remove(definition.tableName);
    int32_t groupCode = 0;
    int16_t added = tables.Add(address, definition.tableName, link, definition.keyField, groupCode);
    if (added != 0) {
        // A failed Add leaves the link with this method. Running out of group codes is returned as
        // an error; another failure shows only in the cleared flag.
        CloseDataFileLink(link);
        SetCommandFlag(false);
        return added == ErrorLookupTableNoGroupCode ? added : 0;
    }

    // The registry entry takes the slot's stored name, so that the record
    // buffers of the table's group bind to that slot of the table's link.
    String255 slotName;
    GetSlotName(link, slotNumber, slotName, false);
    SetFileClassName(address, groupCode, slotName, false);
    SetFileClassDataFile(address, groupCode, link, 0);

    LookupTable* table = tables.Find(definition.tableName);
    VariableReference key;
    table->FieldReference(definition.keyField, key);
    // The index test looks at the record buffer the session holds for the
    // group; it is made here (not loaded), bound to the table's slot.
    DataSession* session = CurrentDataSession();
    ListObject* buffer = nullptr;
    if (session != nullptr)
        session->GetRecordBuffer(address, nullptr, groupCode, buffer, false, false, false);
    // Without a session the key field counts as not indexed, so the definition is refused.
    bool indexed = session != nullptr && IsIndexedField(session, key);
    key.Clear();
    if (!indexed) {
        // Remove also drops the registry entry and closes the link, so CloseDataFileLink must not
        // be called here as well.
        tables.Remove(definition.tableName);
        return ErrorLookupTableKeyField;
    }

    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context != nullptr && context->ReversalRecording()) {
        // The record carries the upper-case name as its data, which RemoveLookupTableOnReversal
        // uses to find the table again.
        int16_t error = context->AddReversalRecord(RemoveLookupTableOnReversal, CommandDefineLookupTable, 0,
                                                   definition.tableName.Text(), definition.tableName.Length(),
                                                   false, nullptr);
        if (error != 0)
            return error;
    }
    SetCommandFlag(true);
    return 0;
}

// Command 168.
int16_t RemoveLookupTableCommand(CommandLine& line, const ItemAddress& address) {
    String255 name;
    GetParameterText(line, address, name, true);
    name.UpperCase();
    SetCommandFlag(Tables().Remove(name) == 0);
    return 0;
}

} // namespace

// ---- LookupTable ----

LookupTable::LookupTable(const ItemAddress& address, LookupTableList& owner, const CountedString& name,
                         OpenDataFile* link, int32_t groupCode, int16_t keyField)
    : m_dataFile(link), m_groupCode(groupCode), m_keyField(keyField), m_owner(&owner) {
    // The constructor links the table in at the tail, which keeps the list in definition order. In
    // an empty list the table becomes both head and tail.
    m_name.Copy(name);
    m_address.SetAddress(address);
    m_previous = owner.m_tail;
    if (owner.m_tail != nullptr)
        owner.m_tail->m_next = this;
    else
        owner.m_head = this;
    owner.m_tail = this;
}

// Undoes the registration, the link and the list membership, in that order: the registry entry
// refers to the link, so it goes while the link is still open. Clearing m_owner makes a second
// call stop before the list is touched again.
void LookupTable::Unlink() {
    if (DataContext* context = CurrentDataContext())
        context->RemoveFileClassEntry(m_address, m_groupCode);
    // A link the data layer closed already (with every data file of the
    // context) is not closed twice.
    if (IsOpenDataFile(m_dataFile))
        CloseDataFileLink(m_dataFile);
    m_dataFile = nullptr;
    if (m_owner == nullptr)
        return;
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        m_owner->m_head = m_next;
    if (m_next != nullptr)
        m_next->m_previous = m_previous;
    else
        m_owner->m_tail = m_previous;
    m_next = m_previous = nullptr;
    m_owner = nullptr;
}

// The address is the one the table was registered under, not that of the line doing the lookup,
// because the group code is registered for that address.
void LookupTable::FieldReference(int16_t field, VariableReference& out) const {
    out.Init();
    out.SetAddress(m_address);
    out.m_group = m_groupCode;
    out.m_field = field;
}

// ---- LookupTableList ----

int16_t LookupTableList::Add(const ItemAddress& address, const CountedString& name, OpenDataFile* link,
                             int16_t keyField, int32_t& groupCode) {
    groupCode = 0;
    // The smallest code that no table uses.
    constexpr int32_t CodeCount = GroupLastRuntimeFileClass - GroupFirstRuntimeFileClass + 1;
    // Codes are marked by their distance from the start of the range. If the tables hold
    // 0x3FFFF000, 0x3FFFF001 and 0x3FFFF003, the first unmarked index is 2 and the new table gets
    // 0x3FFFF002, so codes of removed tables are used again.
    std::vector<bool> used(CodeCount, false);
    for (LookupTable* table = m_head; table != nullptr; table = table->m_next) {
        int32_t index = table->m_groupCode - GroupFirstRuntimeFileClass;
        if (index >= 0 && index < CodeCount)
            used[static_cast<size_t>(index)] = true;
    }
    int32_t free = 0;
    while (free < CodeCount && used[static_cast<size_t>(free)])
        ++free;
    if (free == CodeCount)
        return ErrorLookupTableNoGroupCode;
    int32_t candidate = GroupFirstRuntimeFileClass + free;
    // The constructor appends the table to this list, so the pointer needs no storing here.
    auto* table = new LookupTable(address, *this, name, link, candidate, keyField);
    if (table == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    groupCode = candidate;
    return 0;
}

// Unlink has to come first: it reads the table's neighbours, and without it the list would keep
// pointers to freed memory.
void LookupTableList::Delete(LookupTable* table) {
    table->Unlink();
    delete table;
}

LookupTable* LookupTableList::Find(const CountedString& name) const {
    for (LookupTable* table = m_head; table != nullptr; table = table->m_next)
        if (table->m_name.Compare(name) == 0)
            return table;
    return nullptr;
}

int16_t LookupTableList::Remove(const CountedString& name) {
    LookupTable* table = Find(name);
    if (table == nullptr)
        return 1;
    Delete(table);
    return 0;
}

void LookupTableList::RemoveOfLibrary(Library* library) {
    for (LookupTable* table = m_head; table != nullptr;) {
        // The successor is read before Delete frees the table that holds it.
        LookupTable* next = table->m_next;
        if (library == nullptr || table->m_address.m_library == library)
            Delete(table);
        table = next;
    }
}

int32_t LookupTableList::Count() const {
    int32_t count = 0;
    for (LookupTable* table = m_head; table != nullptr; table = table->m_next)
        ++count;
    return count;
}

// The name goes to Find as given; upper case is the caller's concern. An unknown name is an error,
// but a key that is not found, or a missing session, returns 0 with an empty value.
int16_t LookupTableList::LookupValue(const CountedString& name, ValueCell& key, int16_t column,
                                     ValueCell& out) {
    LookupTable* table = Find(name);
    // An empty name first looks for a table really named so, and only then falls back to the
    // oldest one.
    if (table == nullptr && name.IsEmpty())
        table = m_head;
    if (table == nullptr)
        return ErrorNoLookupTable;
    VariableReference keyField;
    table->FieldReference(table->m_keyField, keyField);
    // The search takes its key from the field itself, so the value must be stored before
    // FindByIndex runs.
    SetVariableValue(keyField, key, false);
    DataSession* session = CurrentDataSession();
    int16_t found = session != nullptr ? session->FindByIndex(keyField, true, nullptr, false) : DataNotFound;
    // Only an equal key counts; with any other result the value fields are not read.
    if (found == DataFoundEqual) {
        VariableReference value;
        table->FieldReference(column, value);
        GetVariableValue(value, TypeAnyCharacter, SubtypeNotGiven, out, false);
        value.Clear();
    } else {
        out.SetEmpty();
    }
    keyField.Clear();
    return 0;
}

// ---- Commands ----

int16_t ExecuteCommandGroup167(CommandLine& line, const ItemAddress& address) {
    // Any command number other than 168 is handled as a definition.
    if (line.Command() == CommandRemoveLookupTable)
        return RemoveLookupTableCommand(line, address);
    return DefineLookupTable(line, address);
}

int16_t RemoveLookupTableOnReversal(const ItemAddress&, int32_t word1, intptr_t, const uint8_t* data,
                                    int32_t length) {
    if (word1 != CommandDefineLookupTable)
        return 0;
    String255 name;
    // The data is cut to the 255 characters a String255 holds. It was stored in upper case, so it
    // is not converted again, and a table that is already gone is no error.
    name.SetBytes(data, length > 255 ? 255 : length);
    Tables().Remove(name);
    return 0;
}
