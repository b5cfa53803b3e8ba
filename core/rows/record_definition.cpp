/*
 * Holds the description of a record: a list of fields and a list of indexes, both kept as
 * ListObject lines, beside a block of names and a sorted lookup from field name to field number.
 * The lists are themselves described by two built-in definitions, which have to exist before an
 * ordinary definition can get its field list. Setters grow a list to the line asked for, write one
 * cell and mark the definition changed. The lookup is derived from the name cells, built when
 * first needed and dropped when it no longer fits them. A definition can be written to one run of
 * bytes and read back, and the tables filled at the end let rows and value cells reach these
 * methods.
 */
#include "core/rows/record_definition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core_errors.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/rows/sorted_array.h"
#include "core/text/character_table.h"
#include "core/values/token_value.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

constexpr int32_t FieldListStorageKind = 1;
// The built-in definitions get this many lines and the number below, one line for each column of
// the list they describe. FieldType answers from BuiltInColumnType only up to that count.
constexpr int16_t BuiltInFieldColumns = 12;
constexpr int16_t BuiltInIndexColumns = 3;
constexpr uint8_t OptionWordSubtype = 32;
// A stored length of 65535 stands for the longest length of the type, not for itself: FieldType
// puts TypeLengthLimit in its place. SetFieldType also cuts longer lengths to this mark, so a
// length of 70000 is stored as 65535 and read back as the limit.
constexpr int32_t DefaultLengthMark = 65535;
// Keys of the lookup above this are never field numbers.
constexpr int32_t HighestFieldKey = 32000;
// The name list's leading bytes, which nothing reads.
constexpr int32_t NameListLead = 4;
// Fields matched by name are placed at most this far.
constexpr int16_t MaximumFieldNumber = 400;

// Both are filled by BuildBuiltInDefinitions and shared by the other definitions, whose lists
// point at them. IsBuiltIn knows them by address, and the destroy operations at the end of the
// file leave them alone for that reason.
RecordDefinition* g_fieldListDefinition = nullptr;
RecordDefinition* g_indexListDefinition = nullptr;

// A short-lived view that gives a SortedArray its work bytes while it uses the lookup's memory
// block. The work bytes are declared first because members are set up in order of declaration:
// after the array, their zeroing would wipe anything its constructor had put there.
struct LookupView {
    uint8_t work[NameLookupPayload + 4] = {};
    SortedArray array;
    explicit LookupView(MemoryBlock& block) : array(block, NameLookupPayload, work) {}
};

::FieldType BuiltInColumnType(bool fieldList, int16_t column) {
    ::FieldType type;
    // A column without a case below stays binary. With fieldList false only the name and text
    // columns get another type, so the descriptor column of an index list is read as raw bytes.
    type.valueType = TypeBinary;
    if (column == FieldColumnName || column == FieldColumnText) {
        type.valueType = TypeCharacter;
        type.length = 255;
    } else if (fieldList &&
               (column == FieldColumnType || column == FieldColumnNumbers || column == FieldColumnFlags)) {
        type.valueType = TypeInteger;
    } else if (fieldList && column == FieldColumnOptions) {
        type.valueType = TypeInteger;
        type.subtype = OptionWordSubtype;
    }
    return type;
}

// Makes an empty list that the caller owns, or gives null with the error set. Index lists are made
// here too: the definition passed in decides which columns the list has.
ListObject* NewFieldList(RecordDefinition* describedBy, int16_t& error) {
    auto* list = new ListObject();
    if (list == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    error = 0;
    list->InitListWithDefinition(FieldListStorageKind, describedBy, true, false, error);
    if (error != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

// A null source gives a null copy with error 0, so a definition without an index list copies as
// one without. Callers therefore have to test the error, not the pointer.
ListObject* CopyOfList(ListObject* source, int16_t& error) {
    error = 0;
    if (source == nullptr)
        return nullptr;
    ListObject* copy = ListObject::ListObjectCopy(*source, error);
    if (copy == nullptr && error == 0)
        FatalOutOfMemory();
    return copy;
}

// A list without lines takes no bytes, just like a list that does not exist. StoredSize and
// WriteStored both measure with this, which keeps the size promised and the offsets written in
// agreement.
int32_t StoredListSize(ListObject* list) {
    return list != nullptr && list->LineCount() > 0 ? list->StoredSize(true) : 0;
}

} // namespace

RecordDefinition* FieldListDefinition() {
    return g_fieldListDefinition;
}

RecordDefinition* IndexListDefinition() {
    return g_indexListDefinition;
}

// Fills the slots that are still empty, so a further call leaves a finished definition as it is.
// The field list's definition comes first, since the index list's definition is an ordinary one
// whose own field list is described by it.
bool BuildBuiltInDefinitions() {
    bool made = true;
    auto build = [&made](RecordDefinition*& slot, bool selfDescribed, int32_t lines) {
        if (slot != nullptr)
            return;
        int16_t error = 0;
        auto* definition = new RecordDefinition(error, selfDescribed);
        if (definition == nullptr || error != 0) {
            delete definition;
            made = false;
            return;
        }
        // The slot is set first: the columns rebuilt below ask it for its types.
        slot = definition;
        // The lines have to be there before the columns are rebuilt: FieldType gives the built-in
        // types only up to FieldCount, and with no lines each column would come out as binary.
        if (definition->FieldList()->SetLineCount(lines) != 0)
            made = false;
        definition->FieldList()->RebuildColumns();
    };
    build(g_fieldListDefinition, true, BuiltInFieldColumns);
    // Without this test a failed first build would not end: making the index definition runs Init,
    // which finds the field definition absent and calls this function again.
    if (g_fieldListDefinition != nullptr)
        build(g_indexListDefinition, false, BuiltInIndexColumns);
    return made && g_fieldListDefinition != nullptr && g_indexListDefinition != nullptr;
}

// ---------------------------------------------------------------------------
// Construction and copying

RecordDefinition::RecordDefinition(int16_t& error) : RecordDefinition(error, false) {}

RecordDefinition::RecordDefinition(int16_t& error, bool selfDescribed) {
    error = Init(selfDescribed);
}

RecordDefinition::RecordDefinition(const RecordDefinition& source, int16_t& error) {
    // The copy takes copies of the source's lists: no empty field list is
    // made first only to be freed. The source's existence means the
    // definition operations and the built-in definitions exist.
    if (!InstalledByItsPart(RowServices().definitions.fieldCount, RowStandIns().definitions.fieldCount))
        InstallDefinitionOperations();
    // On an error the new object may hold only part of the source, so whoever constructs it has to
    // look at the error and delete it, as RecordDefinitionCopy does.
    error = AssignFrom(source);
}

RecordDefinition::~RecordDefinition() {
    FreeLists();
}

// For a built-in definition the names, types and options come from code instead of from its lines,
// and the methods that read the other columns answer as for an absent field.
bool RecordDefinition::IsBuiltIn() const {
    return this == g_fieldListDefinition || this == g_indexListDefinition;
}

// The lookup goes together with the field list because its keys are line numbers of that list. The
// pointers are set to null so that the counts read 0 and a second call, as from the destructor
// after Clear, does no harm.
void RecordDefinition::FreeLists() {
    delete m_fieldList;
    delete m_indexList;
    m_fieldList = nullptr;
    m_indexList = nullptr;
    m_names.Resize(0);
    m_lookup.Resize(0);
}

// Leaves the definition without even an empty field list, and unchanged. The field setters do
// nothing in that state, so Init or ReadStored has to follow. ClearAll differs: it keeps the list
// object and marks the definition changed.
void RecordDefinition::Clear() {
    FreeLists();
    m_ownerNumber = 0;
    m_commandFlag = 0;
    m_changed = 0;
    m_ownerValue = 0;
}

int16_t RecordDefinition::Init(bool selfDescribed) {
    Clear();
    // A definition's field list is a list over a definition: the rows read
    // it through the definition operations, which the first definition
    // installs when the program has not (a core without the data engine).
    if (!InstalledByItsPart(RowServices().definitions.fieldCount, RowStandIns().definitions.fieldCount))
        InstallDefinitionOperations();
    RecordDefinition* describedBy = this;
    // The self-described definition is the one being built for the empty slot, so it must not ask
    // for that slot here: that would start the build again from inside itself. Its field list is
    // described by the definition that owns it.
    if (!selfDescribed) {
        if (g_fieldListDefinition == nullptr)
            BuildBuiltInDefinitions();
        if (g_fieldListDefinition == nullptr)
            return ErrorOutOfMemory;
        describedBy = g_fieldListDefinition;
    }
    int16_t error = 0;
    m_fieldList = NewFieldList(describedBy, error);
    return error;
}

// Replaces the whole content, including the changed mark, so the copy of a changed definition
// counts as changed. Assigning a definition to itself has to stop early, because the lists freed
// here would be the ones to copy. After an error the content is only partly copied and should be
// discarded or set up again.
int16_t RecordDefinition::AssignFrom(const RecordDefinition& source) {
    if (&source == this)
        return 0;
    FreeLists();
    m_ownerNumber = source.m_ownerNumber;
    m_commandFlag = source.m_commandFlag;
    m_changed = source.m_changed;
    m_ownerValue = source.m_ownerValue;
    int16_t error = 0;
    m_fieldList = CopyOfList(source.m_fieldList, error);
    if (error != 0)
        return error;
    m_indexList = CopyOfList(source.m_indexList, error);
    if (error != 0)
        return error;
    if (!m_names.CopyFrom(source.m_names) || !m_lookup.CopyFrom(source.m_lookup))
        FatalOutOfMemory();
    return 0;
}

int16_t RecordDefinition::CopyFieldList(const RecordDefinition& source) {
    if (&source == this)
        return 0;
    delete m_fieldList;
    int16_t error = 0;
    m_fieldList = CopyOfList(source.m_fieldList, error);
    // The lookup still gives the numbers of the former fields. With its memory gone, EnsureLookup
    // builds it anew from the names just copied. The index list and the name block are left as
    // they were.
    m_lookup.Resize(0);
    m_changed = 1;
    return error;
}

int16_t RecordDefinition::FieldCount() const {
    return m_fieldList == nullptr ? 0 : static_cast<int16_t>(m_fieldList->LineCount());
}

int16_t RecordDefinition::IndexCount() const {
    return m_indexList == nullptr ? 0 : static_cast<int16_t>(m_indexList->LineCount());
}

// ---------------------------------------------------------------------------
// Stored form

int32_t RecordDefinition::StoredSize() const {
    // Has to give the same total that WriteStored puts into the header, because callers size the
    // destination by it. The lookup counts only when there are fields, and both methods apply that
    // condition.
    int32_t size =
        DefinitionHeaderLength + StoredListSize(m_fieldList) + StoredListSize(m_indexList) + m_names.Length();
    if (FieldCount() > 0)
        size += m_lookup.Length();
    return size;
}

// Writes the header, then the fields, indexes, names and lookup with no gaps. With parts of 100,
// 40, 30 and 20 bytes, the index, names and lookup offsets are the header length plus 100, 140 and
// 170, and the total is the header length plus 190. The destination must hold StoredSize bytes.
void RecordDefinition::WriteStored(uint8_t* destination) const {
    int32_t fields = StoredListSize(m_fieldList);
    int32_t indexes = StoredListSize(m_indexList);
    int32_t indexOffset = DefinitionHeaderLength + fields;
    int32_t namesOffset = indexOffset + indexes;
    int32_t lookupOffset = namesOffset + m_names.Length();
    int32_t lookup = FieldCount() > 0 ? m_lookup.Length() : 0;
    // Header bytes that are not set below have to be 0 instead of whatever the destination held,
    // so the same definition gives the same header each time.
    std::memset(destination, 0, DefinitionHeaderLength);
    destination[0] = DefinitionFormMarker;
    // The header carries its own length, and the field list starts right behind it. That is why no
    // offset of the fields is written, and how ReadStored can take headers of other lengths.
    WriteBigEndian16(DefinitionHeaderLength, destination + 2);
    WriteBigEndian32(indexOffset, destination + 4);
    WriteBigEndian32(namesOffset, destination + 8);
    WriteBigEndian32(lookupOffset + lookup, destination + 12);
    WriteBigEndian16(m_ownerNumber, destination + 16);
    WriteBigEndian32(lookupOffset, destination + 18);
    WriteBigEndian32(static_cast<int32_t>(m_ownerValue), destination + 22);
    if (fields > 0)
        m_fieldList->WriteStored(destination + DefinitionHeaderLength, true);
    if (indexes > 0)
        m_indexList->WriteStored(destination + indexOffset, true);
    if (m_names.Length() > 0)
        std::memcpy(destination + namesOffset, m_names.Data(), static_cast<size_t>(m_names.Length()));
    if (lookup > 0)
        std::memcpy(destination + lookupOffset, m_lookup.Data(), static_cast<size_t>(lookup));
}

// The caller owns the copy. After a failure the half-made copy is deleted, so the result is null
// and the reason is in the error.
RecordDefinition* RecordDefinition::RecordDefinitionCopy(const RecordDefinition& source, int16_t& error) {
    auto* copy = new RecordDefinition(source, error);
    if (copy == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    if (error != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

RecordDefinition* RecordDefinition::FromStored(const uint8_t* bytes, int32_t count, int16_t& error) {
    // The read sets the definition up as Init does; an empty field list
    // made first would only be thrown away.
    auto* definition = new RecordDefinition(WithoutLists{});
    if (definition == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    error = definition->ReadStored(bytes, count);
    if (error != 0) {
        delete definition;
        return nullptr;
    }
    return definition;
}

// Entry e of the class becomes field e, so field numbers and entry numbers agree. The result
// belongs to the caller, who may pass null for names to leave the name block empty.
RecordDefinition* RecordDefinition::RecordDefinitionFromClass(const ClassDescription& description,
                                                              bool withIndexes, int16_t& error,
                                                              FileClassNameSource* names) {
    error = 0;
    auto* definition = new RecordDefinition(error);
    if (definition == nullptr) {
        error = static_cast<int16_t>(ErrorOutOfMemory);
        return nullptr;
    }
    if (error != 0) {
        delete definition;
        return nullptr;
    }
    int16_t count = description.Count();
    for (int16_t e = 1; e <= count; ++e) {
        ClassFieldType type;
        description.FieldTypeOf(e, type);
        // This first setter grows the field list to line e, and the ones after it then find the
        // line in place.
        definition->SetFieldType(e, type.type);
        String255 text;
        description.EntryName(e, text);
        definition->SetFieldName(e, text);
        description.EntryText(e, text);
        definition->SetFieldText(e, text);
        definition->SetFieldColumn4(e, 1);
        uint8_t high = 0;
        uint8_t low = description.FieldNumbers(e, high);
        if (low != 0 || high != 0)
            definition->SetFieldColumn6(e, low, high);
        // Each indexed field gets an index of its own with one segment, placed behind the last
        // one. If fields 2 and 5 are the indexed ones, they become indexes 1 and 2. Fields of
        // TypeInteger2 are passed over.
        if (withIndexes && type.indexed && type.type.valueType != TypeInteger2) {
            IndexSegment segment;
            segment.field = e;
            segment.length = static_cast<uint8_t>(type.keyLength);
            definition->SetIndexInfo(static_cast<int16_t>(definition->IndexCount() + 1), segment, 0);
        }
    }
    if (names != nullptr) {
        // The number is the position of the walk: it starts at 0 and NextFileClass moves it on
        // until there are no more. A class whose name is not found is left out, and AddNameToBlock
        // keeps a name that comes twice only once.
        int16_t number = 0;
        while (description.NextFileClass(number)) {
            String255 name;
            if (names->FileClassName(number, name))
                definition->AddNameToBlock(name, true, false);
        }
    }
    return definition;
}

// Lengths are not stored; they are worked out as gaps between neighbouring offsets and checked
// against count before a part is touched. Bytes that are refused leave an empty definition, while
// a damaged name block or lookup is only shortened or dropped.
int16_t RecordDefinition::ReadStored(const uint8_t* bytes, int32_t count) {
    // As Init(false) leaves the definition, but for its empty field list:
    // that is made only when the bytes hold no field list to take its place.
    Clear();
    if (!InstalledByItsPart(RowServices().definitions.fieldCount, RowStandIns().definitions.fieldCount))
        InstallDefinitionOperations();
    if (g_fieldListDefinition == nullptr)
        BuildBuiltInDefinitions();
    if (g_fieldListDefinition == nullptr)
        return ErrorOutOfMemory;
    int16_t error = 0;
    // Setting the definition up afresh also takes back the owner number and value, which may
    // already have been read from the refused header.
    auto fail = [this]() {
        Init(false);
        return ErrorFailed;
    };
    // The marker and the header length take up the first four bytes, so fewer cannot even tell how
    // long the header is.
    if (bytes == nullptr || count < 4 || bytes[0] != DefinitionFormMarker)
        return fail();
    int32_t headerLength = ReadBigEndian16(bytes + 2);
    // The header must lie inside the bytes and hold at least its own length.
    if (headerLength < 4 || headerLength > count)
        return fail();
    // The header is copied into a zeroed buffer of full size. A shorter one then reads its absent
    // fields as 0, and a longer one is cut to the part known here.
    uint8_t header[DefinitionHeaderLength] = {};
    std::memcpy(header, bytes, static_cast<size_t>(std::min(headerLength, DefinitionHeaderLength)));
    // Only a header of full length has the four-byte owner value at 22. A shorter one gives it in
    // its second byte, which WriteStored leaves 0.
    m_ownerValue = headerLength >= DefinitionHeaderLength ? ReadBigEndian32(header + 22) : header[1];
    m_ownerNumber = static_cast<int16_t>(ReadBigEndian16(header + 16));
    // The offsets are held in 64 bits so that the differences and sums below cannot overflow: an
    // offset of 2147483647 plus a length of 10 would not fit in 32 bits and could pass the test
    // against count.
    int64_t indexOffset = static_cast<int32_t>(ReadBigEndian32(header + 4));
    int64_t namesOffset = static_cast<int32_t>(ReadBigEndian32(header + 8));
    int64_t total = static_cast<int32_t>(ReadBigEndian32(header + 12));
    int64_t lookupOffset = static_cast<int32_t>(ReadBigEndian32(header + 18));
    // An offset of 0 means the header has no lookup, as when it ends before byte 18. Taking the
    // total instead makes the lookup's length 0 and lets the names run to the end of the bytes.
    if (lookupOffset == 0)
        lookupOffset = total;
    int64_t fields = indexOffset - headerLength;
    int64_t indexes = namesOffset - indexOffset;
    int64_t names = lookupOffset - namesOffset;
    int64_t lookup = total - lookupOffset;
    if (fields < 0 || names < 0)
        return fail();
    // An empty part passes whatever its offset, since nothing is read from it. With a count of
    // 200, a part of 20 bytes at 190 would end at 210 and is refused.
    auto outside = [count](int64_t offset, int64_t length) {
        return length > 0 && (offset < 0 || offset + length > count);
    };
    if (outside(headerLength, fields) || outside(indexOffset, indexes) || outside(namesOffset, names) ||
        outside(lookupOffset, lookup))
        return fail();
    if (fields == 0) {
        m_fieldList = NewFieldList(g_fieldListDefinition, error);
        if (error != 0)
            return error;
    }

    // The slot changes only after the list has been read and joined to the built-in definition. A
    // list that fails is deleted here, so the slot never holds one that is half set up.
    auto readList = [this](const uint8_t* at, int64_t length, RecordDefinition* describedBy,
                           ListObject*& slot) -> int16_t {
        int16_t listError = 0;
        ListObject* list = ListObject::ReadStored(at, static_cast<int32_t>(length), listError);
        if (list == nullptr)
            return listError != 0 ? listError : ErrorFailed;
        listError = list->ReplaceDefinition(describedBy, false, false, true);
        if (listError != 0) {
            delete list;
            return listError;
        }
        delete slot;
        slot = list;
        return 0;
    };
    if (fields > 0 &&
        (error = readList(bytes + headerLength, fields, g_fieldListDefinition, m_fieldList)) != 0) {
        Init(false);
        return error;
    }
    if (indexes > 0 &&
        (error = readList(bytes + indexOffset, indexes, g_indexListDefinition, m_indexList)) != 0) {
        Init(false);
        return error;
    }
    if (names > 0) {
        if (!m_names.Resize(static_cast<int32_t>(names)))
            FatalOutOfMemory();
        std::memcpy(m_names.Data(), bytes + namesOffset, static_cast<size_t>(names));
        int32_t length = static_cast<int32_t>(names);
        // Walks the entries, each a length byte and its text, and keeps only the whole ones. In a
        // block of 12 bytes with length 3 at 4, the walk goes to 8; a length of 9 there would end
        // at 18, so the block is cut to 8 bytes. If not even the first entry is whole, the block
        // is freed.
        int32_t at = NameListLead;
        while (at < length) {
            int32_t entry = m_names.Data()[at];
            if (entry == 0 || at + 1 + entry > length)
                break;
            at += 1 + entry;
        }
        if (at == NameListLead && at < length)
            m_names.Resize(0);
        else
            m_names.SetLength(std::min(at, length));
    }
    if (lookup > 0) {
        if (!m_lookup.Resize(static_cast<int32_t>(lookup)))
            FatalOutOfMemory();
        std::memcpy(m_lookup.Data(), bytes + lookupOffset, static_cast<size_t>(lookup));
        m_lookup.SetLength(static_cast<int32_t>(lookup));
        // The lookup can be worked out again from the field names, so one that fails the check is
        // simply dropped and EnsureLookup rebuilds it when it is next needed.
        if (!SortedArray::IsValidStore(m_lookup, NameLookupPayload, SortedArray::ProgramForm))
            m_lookup.Resize(0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Name list

void RecordDefinition::AddNameToBlock(const CountedString& given, bool add, bool translate) {
    if (given.IsEmpty())
        return;
    // The given name is constant and the translation works in place, so a copy is translated. It
    // has to happen before the search, because the block holds the translated form.
    String255 name;
    name.Copy(given);
    if (translate)
        WindowsToStoredTable().TranslateBytes(name.Text(), name.Length());
    int32_t length = m_names.Length();
    uint8_t* data = m_names.Data();
    for (int32_t at = NameListLead; at < length && data[at] != 0 && at + 1 + data[at] <= length;
         at += 1 + data[at]) {
        // Names are equal only byte for byte, with case counting. The length is compared first, so
        // memcmp stays within the entry.
        if (data[at] != name.Length() || std::memcmp(data + at + 1, name.Text(), name.Length()) != 0)
            continue;
        if (!add) {
            int32_t entry = 1 + data[at];
            // Closes the gap left by the removed entry. With a length of 14 and an entry of 4
            // bytes at offset 4, the 6 bytes behind it move down to 4 and the length becomes 10.
            std::memmove(data + at, data + at + entry, static_cast<size_t>(length - at - entry));
            m_names.SetLength(length - entry);
            // With only the leading bytes left the block is freed, so an empty name list adds
            // nothing to the stored size.
            if (m_names.Length() <= NameListLead)
                m_names.Resize(0);
        }
        // This is reached for a name that was removed and also for one that was to be added but is
        // already there. In the second case the block stays as it is, yet the definition is marked
        // changed.
        m_changed = 1;
        return;
    }
    if (!add)
        return;
    int32_t entry = 1 + name.Length();
    if (!m_names.HasMemory()) {
        // The leading 4 bytes and the entry need the name's length plus 5, so 19 bytes stay spare
        // for the next names. Later growth leaves 20 spare. The code after it relies on Resize
        // keeping the bytes and the length.
        if (!m_names.ResizeZeroed(name.Length() + 24))
            FatalOutOfMemory();
        m_names.SetLength(NameListLead);
    } else if (m_names.Length() + entry > m_names.Capacity()) {
        if (!m_names.Resize(m_names.Length() + entry + 20))
            FatalOutOfMemory();
    }
    uint8_t* end = m_names.Data() + m_names.Length();
    end[0] = name.Length();
    std::memcpy(end + 1, name.Text(), name.Length());
    m_names.SetLength(m_names.Length() + entry);
    m_changed = 1;
}

// The entry is the number of the name given last: start with 0 and pass it back unchanged. Each
// call counts from the front of the block, so removing a name between calls shifts the ones behind
// it. At the end the entry returns to 0 and the text is empty.
bool RecordDefinition::NextNameInBlock(int32_t& entry, CountedString& out, bool translate) const {
    int32_t length = m_names.Length();
    const uint8_t* data = m_names.Data();
    int32_t number = 0;
    for (int32_t at = NameListLead; at < length && data[at] != 0 && at + 1 + data[at] <= length;
         at += 1 + data[at]) {
        if (++number <= entry)
            continue;
        out.SetBytes(data + at + 1, std::min<int32_t>(data[at], out.Capacity()));
        if (translate)
            StoredToWindowsTable().TranslateBytes(out.Text(), out.Length());
        entry = number;
        return true;
    }
    entry = 0;
    out.SetLength(0);
    return false;
}

// ---------------------------------------------------------------------------
// Cells of the two lists

void RecordDefinition::ReadText(ListObject* list, int16_t n, int16_t column, CountedString& out) const {
    // Emptied first, so an absent list or a line out of range reads as an empty text. Text longer
    // than the caller's string is cut to its capacity.
    out.SetLength(0);
    if (list == nullptr || n < 1 || n > list->LineCount())
        return;
    FullValueCell cell;
    list->GetCellValue(n, column, TypeCharacter, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    if (bytes != nullptr)
        out.SetBytes(bytes, std::min<int32_t>(length, out.Capacity()));
}

// Does not check the line, so the caller has to have made it with EnsureFieldLines or
// EnsureIndexLines. The definition is marked changed even when the same text is written again.
void RecordDefinition::WriteText(ListObject* list, int16_t n, int16_t column, const CountedString& text) {
    FullValueCell cell;
    cell.SetData(TypeCharacter, text.Text(), text.Length(), 0);
    list->SetCellValue(n, column, cell, false);
    m_changed = 1;
}

int32_t RecordDefinition::ReadInteger(ListObject* list, int16_t n, int16_t column) const {
    if (list == nullptr || n < 1 || n > list->LineCount())
        return 0;
    int32_t value = 0;
    // The full cell below is fetched only when the list cannot give the integer directly.
    if (list->PlainCellInteger(n, column, value))
        return value;
    FullValueCell cell;
    list->GetCellValue(n, column, TypeInteger, 0, cell, false);
    return cell.GetInteger();
}

void RecordDefinition::WriteInteger(ListObject* list, int16_t n, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    list->SetCellValue(n, column, cell, false);
    m_changed = 1;
}

namespace {

// A list of the definition that could not take the lines asked for: a list
// whose stored form no line storage can hold (ErrorFailed) is the damage of
// the stored definition; any other failure means memory ran out.
void LinesRefused(int16_t error) {
    if (error == ErrorFailed)
        FatalError(ErrorStoredPartDamaged, nullptr);
    else
        FatalOutOfMemory();
}

} // namespace

void RecordDefinition::EnsureFieldLines(int16_t n) {
    if (m_fieldList != nullptr && n > m_fieldList->LineCount())
        if (int16_t error = m_fieldList->SetLineCount(n); error != 0)
            LinesRefused(error);
}

// Unlike the fields, the index list may be absent until the first index is set, so it is made here
// on demand.
void RecordDefinition::EnsureIndexLines(int16_t n) {
    if (m_indexList == nullptr)
        MakeIndexList();
    if (n > m_indexList->LineCount())
        if (int16_t error = m_indexList->SetLineCount(n); error != 0)
            LinesRefused(error);
}

// ---------------------------------------------------------------------------
// Fields

void RecordDefinition::FieldName(int16_t n, CountedString& out) const {
    if (IsBuiltIn()) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%d", this == g_fieldListDefinition ? "RDF" : "RDI", n);
        out.SetBytes(text, std::min<int32_t>(static_cast<int32_t>(std::strlen(text)), out.Capacity()));
        return;
    }
    ReadText(m_fieldList, n, FieldColumnName, out);
}

bool RecordDefinition::FieldReference(int16_t n, VariableReference* out) const {
    const VariableReferenceOperations& references = RowServices().references;
    if (out == nullptr)
        return false;
    String255 name;
    if (!IsBuiltIn())
        ReadText(m_fieldList, n, FieldColumnReferenceName, name);
    // When there is no name or it does not resolve, the reference is cleared, so the caller does
    // not go on with an earlier one.
    if (!name.IsEmpty() && references.resolveName(name, out))
        return true;
    references.clear(out);
    return false;
}

// Either name may be null or empty, which skips its half. The field number goes with the name in
// both calls, so that fields sharing a name can be told apart.
void RecordDefinition::ReplaceLookupName(int16_t n, const CountedString* oldName,
                                         const CountedString* newName) {
    EnsureLookup();
    LookupView lookup(m_lookup);
    if (oldName != nullptr && !oldName->IsEmpty())
        lookup.array.RemoveName(oldName->Text(), oldName->Length(), n);
    if (newName != nullptr && !newName->IsEmpty())
        lookup.array.InsertName(newName->Text(), newName->Length(), n);
}

void RecordDefinition::SetFieldName(int16_t n, const CountedString& name) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    String255 old;
    ReadText(m_fieldList, n, FieldColumnName, old);
    // Comes before the cell is written: a lookup that is built only now then reads the old name
    // from the cell, and its entry is there to be removed.
    ReplaceLookupName(n, &old, &name);
    WriteText(m_fieldList, n, FieldColumnName, name);
}

void RecordDefinition::FieldText(int16_t n, CountedString& out) const {
    if (IsBuiltIn()) {
        out.SetLength(0);
        return;
    }
    ReadText(m_fieldList, n, FieldColumnText, out);
}

void RecordDefinition::SetFieldText(int16_t n, const CountedString& text) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    WriteText(m_fieldList, n, FieldColumnText, text);
}

// Unpacks the type from one integer: the subtype in the top byte, the value type in the next, the
// length in the low 16 bits. Subtype 2, value type 1 and length 30 are 0x0201001E. A field that
// does not exist reads as binary.
void RecordDefinition::FieldType(int16_t n, ::FieldType& out) const {
    if (IsBuiltIn() && n >= 1 && n <= FieldCount()) {
        out = BuiltInColumnType(this == g_fieldListDefinition, n);
        return;
    }
    out = ::FieldType{};
    if (n < 1 || n > FieldCount()) {
        out.valueType = TypeBinary;
        return;
    }
    auto packed = static_cast<uint32_t>(ReadInteger(m_fieldList, n, FieldColumnType));
    // A cell of 0 is a line whose type has not been set, and it counts as a character field.
    if (packed == 0) {
        out.valueType = TypeCharacter;
        return;
    }
    out.subtype = static_cast<uint8_t>(packed >> 24);
    out.valueType = static_cast<int32_t>((packed >> 16) & 0xFF);
    out.length = static_cast<int32_t>(packed & 0xFFFF);
    // Done last, since the limit is asked for with the value type and subtype already filled in.
    if (out.length == DefaultLengthMark)
        out.length = TypeLengthLimit(out);
}

void RecordDefinition::SetFieldType(int16_t n, const ::FieldType& type) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    uint32_t length = static_cast<uint32_t>(std::clamp(type.length, 0, DefaultLengthMark));
    uint32_t packed = (static_cast<uint32_t>(type.subtype) << 24) |
                      ((static_cast<uint32_t>(type.valueType) & 0xFF) << 16) | length;
    WriteInteger(m_fieldList, n, FieldColumnType, static_cast<int32_t>(packed));
}

// A built-in or absent field answers 1, not 0; RecordDefinitionFromClass also stores 1 for the
// fields it makes.
int32_t RecordDefinition::FieldColumn4(int16_t n) const {
    if (IsBuiltIn() || n < 1 || n > FieldCount())
        return 1;
    return ReadInteger(m_fieldList, n, FieldColumnOptions);
}

void RecordDefinition::SetFieldColumn4(int16_t n, int32_t value) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    WriteInteger(m_fieldList, n, FieldColumnOptions, value);
}

// One integer holds two numbers, the high one in the upper 16 bits and the low one in the lower
// 15. 0x00050003 reads as low 3 and high 5; bit 15 is left out of both.
int16_t RecordDefinition::FieldColumn6(int16_t n, int16_t& high) const {
    high = 0;
    if (IsBuiltIn() || n < 1 || n > FieldCount())
        return 0;
    auto value = static_cast<uint32_t>(ReadInteger(m_fieldList, n, FieldColumnNumbers));
    high = static_cast<int16_t>(value >> 16);
    return static_cast<int16_t>(value & 0x7FFF);
}

void RecordDefinition::SetFieldColumn6(int16_t n, int16_t low, int16_t high) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    // Only one of the two numbers is stored, and a low one that is not 0 wins: low 3 with high 5
    // stores 3, low 0 with high 5 stores 5 * 65536 = 327680. To store both, use
    // SetFieldColumn6Word.
    int32_t value = low != 0 ? static_cast<int32_t>(low)
                             : static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    WriteInteger(m_fieldList, n, FieldColumnNumbers, value);
}

void RecordDefinition::SetFieldColumn6Word(int16_t n, int32_t value) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    WriteInteger(m_fieldList, n, FieldColumnNumbers, value);
}

void RecordDefinition::ReadTokenColumn(int16_t n, int16_t column, uint8_t& kind, const uint8_t*& bytes,
                                       int32_t& length, bool forChange) const {
    kind = NoTokenKind;
    bytes = nullptr;
    length = 0;
    if (IsBuiltIn() || n < 1 || n > FieldCount())
        return;
    // GetColumnTokenBytes names only a column, so the line has to be loaded first. This moves the
    // list to line n although the method is const; use the bytes before another line is loaded.
    m_fieldList->LoadLine(n, forChange);
    m_fieldList->GetColumnTokenBytes(column, kind, bytes, length);
}

void RecordDefinition::WriteTokenColumn(int16_t n, int16_t column, const uint8_t* bytes, int32_t length,
                                        uint8_t kind) {
    if (n < 1 || m_fieldList == nullptr)
        return;
    EnsureFieldLines(n);
    FullValueCell token;
    token.SetTokenBytes(kind, bytes, length);
    m_fieldList->SetCellValue(n, column, token, false);
    m_changed = 1;
}

void RecordDefinition::FieldColumn7Bytes(int16_t n, uint8_t& kind, const uint8_t*& bytes, int32_t& length,
                                         bool forChange) const {
    ReadTokenColumn(n, FieldColumnCalculation, kind, bytes, length, forChange);
}

void RecordDefinition::FieldColumn8Bytes(int16_t n, uint8_t& kind, const uint8_t*& bytes, int32_t& length,
                                         bool forChange) const {
    ReadTokenColumn(n, FieldColumnEvaluated, kind, bytes, length, forChange);
}

void RecordDefinition::SetFieldColumn7Bytes(int16_t n, const uint8_t* bytes, int32_t length, uint8_t kind) {
    WriteTokenColumn(n, FieldColumnCalculation, bytes, length, kind);
}

void RecordDefinition::SetFieldColumn8Bytes(int16_t n, const uint8_t* bytes, int32_t length, uint8_t kind) {
    WriteTokenColumn(n, FieldColumnEvaluated, bytes, length, kind);
}

bool RecordDefinition::IsSimpleField(int16_t n) const {
    ::FieldType type;
    FieldType(n, type);
    // A range test, so it depends on the numeric order of the type constants: one added between
    // these two would count as simple.
    return type.valueType >= TypeCharacter && type.valueType <= TypeInteger;
}

// The cell holds the complement, so a cell that reads 0 gives all 32 bits set. SetFieldFlag with 5
// stores 0xFFFFFFFA, which reads back here as 5. An absent field or one that is not simple gives
// 0.
uint32_t RecordDefinition::FieldColumn12Complement(int16_t n) const {
    if (IsBuiltIn() || n < 1 || n > FieldCount() || !IsSimpleField(n))
        return 0;
    return ~static_cast<uint32_t>(ReadInteger(m_fieldList, n, FieldColumnFlags));
}

void RecordDefinition::SetFieldFlag(int16_t n, uint32_t value) {
    if (n < 1 || m_fieldList == nullptr || !IsSimpleField(n))
        return;
    WriteInteger(m_fieldList, n, FieldColumnFlags, static_cast<int32_t>(~value));
}

// Finds or makes a field here for each named field of the other definition. The mapping is indexed
// from 1, so it needs one entry more than the other has fields. Entries of unnamed fields are not
// written, so the caller has to preset them.
void RecordDefinition::MatchFieldsByName(const RecordDefinition& other, int16_t* mapping, bool makeUnique,
                                         bool caseBlind, bool copy) {
    int16_t lastUsed = 0;
    String255 name;
    String255 variant;
    for (int16_t j = 1; j <= other.FieldCount(); ++j) {
        other.FieldName(j, name);
        if (name.IsEmpty())
            continue;
        int16_t n = 0;
        bool found = FindField(name, n, caseBlind);
        bool varied = false;
        if (found && makeUnique) {
            // Tries the name with 1, 2 and so on until one is not taken: with NAME and NAME1
            // present it becomes NAME2. If the 999 variants are all taken, the field stays mapped
            // to the one found and nothing is copied.
            for (int32_t number = 1; number <= 999 && !varied; ++number) {
                char digits[4];
                int32_t count = std::snprintf(digits, sizeof digits, "%d", number);
                // A long name gives up as many characters at its end as the number has digits, so
                // the variant fits its string.
                int32_t kept = std::min<int32_t>(name.Length(), variant.Capacity() - count);
                variant.SetBytes(name.Text(), kept);
                for (int32_t d = 0; d < count; ++d)
                    variant.AppendChar(static_cast<uint8_t>(digits[d]));
                int16_t clash = 0;
                varied = !FindField(variant, clash, caseBlind);
            }
            if (varied)
                found = false;
        } else if (found && copy) {
            CopyFieldFrom(n, &other, j);
        }
        if (!found) {
            n = 0;
            // The search starts behind the field added last, so added fields keep the order they
            // have in the other definition. With no free place up to the maximum, the mapping gets
            // 0 and the field is not copied.
            for (int16_t free = static_cast<int16_t>(lastUsed + 1); free <= MaximumFieldNumber; ++free) {
                if (IsFieldFree(free)) {
                    n = free;
                    break;
                }
            }
            if (n != 0) {
                CopyFieldFrom(n, &other, j);
                // Follows the copy, because the copied line brings the clashing name with it.
                if (varied)
                    SetFieldName(n, variant);
                lastUsed = n;
            }
        }
        mapping[j] = n;
    }
}

// A line without a name counts as free even if its other cells are filled; CopyFieldFrom then
// replaces the whole line. Numbers past the last line are free because copying grows the list.
bool RecordDefinition::IsFieldFree(int16_t n) const {
    if (n > FieldCount())
        return true;
    String255 name;
    FieldName(n, name);
    return name.IsEmpty();
}

// Empties the line but keeps it, so the fields behind it keep their numbers. The name is set empty
// first because that also takes it out of the lookup.
void RecordDefinition::ClearField(int16_t n) {
    if (n < 1 || n > FieldCount())
        return;
    String255 empty;
    SetFieldName(n, empty);
    m_fieldList->EmptyLine(n);
    m_changed = 1;
}

void RecordDefinition::DeleteField(int16_t n) {
    if (n < 1 || n > FieldCount())
        return;
    String255 empty;
    // The entry has to leave the lookup before the numbers shift, or the deleted name and that of
    // the next field would end up with the same number.
    SetFieldName(n, empty);
    m_fieldList->DeleteLine(n);
    if (m_lookup.HasMemory()) {
        LookupView lookup(m_lookup);
        // The fields behind the deleted one move up a line, so their numbers in the lookup drop by
        // one: after deleting field 3, the entry for 4 says 3. Keys above HighestFieldKey stay as
        // they are.
        lookup.array.AdjustKeys(n + 1, HighestFieldKey, -1);
    }
    m_changed = 1;
}

void RecordDefinition::CopyFieldFrom(int16_t n, const RecordDefinition* other, int16_t m) {
    // With no line to copy from, or a built-in source, the target field is cleared instead of
    // being left as it was.
    if (other == nullptr || m < 1 || m > other->FieldCount() || other->IsBuiltIn()) {
        ClearField(n);
        return;
    }
    if (n < 1 || m_fieldList == nullptr || (other == this && n == m))
        return;
    EnsureFieldLines(n);
    String255 oldName;
    String255 newName;
    // Both names are taken before the line is overwritten, since the lookup entry of the old name
    // can be removed only while that name is known.
    ReadText(m_fieldList, n, FieldColumnName, oldName);
    other->FieldName(m, newName);
    ListObject* source = other->m_fieldList;
    source->LoadLine(m, false);
    if (other == this) {
        // The line goes through a row of its own: loading line n would
        // otherwise replace the line being copied.
        int16_t error = 0;
        ListObject* row = ListObject::CopyRow(*source, error);
        if (row == nullptr) {
            FatalOutOfMemory();
            return;
        }
        m_fieldList->SetLineFromRow(n, *row);
        delete row;
    } else {
        m_fieldList->SetLineFromRow(n, *source);
    }
    ReplaceLookupName(n, &oldName, &newName);
    m_changed = 1;
}

// Keeps the field list object, so fields can be set again at once without Init.
void RecordDefinition::ClearAll() {
    if (m_fieldList != nullptr)
        m_fieldList->ClearLines();
    delete m_indexList;
    m_indexList = nullptr;
    m_names.Resize(0);
    m_lookup.Resize(0);
    m_changed = 1;
}

void RecordDefinition::EnsureLookup() {
    if (!m_lookup.HasMemory())
        BuildNameIndex();
}

// Builds the lookup from the name cells, leaving out unnamed fields. The lookup is part of the
// stored form, so building it marks the definition changed; a mere FindField can therefore do so.
void RecordDefinition::BuildNameIndex() {
    m_changed = 1;
    LookupView lookup(m_lookup);
    lookup.array.InitBlock(SortedArray::ProgramForm);
    String255 name;
    for (int16_t n = 1; n <= FieldCount(); ++n) {
        ReadText(m_fieldList, n, FieldColumnName, name);
        if (!name.IsEmpty())
            lookup.array.InsertName(name.Text(), name.Length(), n);
    }
}

// Cannot be const, as it may have to build the lookup first. On failure n is 0, which is not a
// field number.
bool RecordDefinition::FindField(const CountedString& name, int16_t& n, bool caseBlind) {
    n = 0;
    if (name.IsEmpty())
        return false;
    EnsureLookup();
    LookupView lookup(m_lookup);
    int32_t number = 0;
    bool found = lookup.array.FindName(name, *this, number, caseBlind);
    n = found ? static_cast<int16_t>(number) : 0;
    return found;
}

// Goes through the fields behind n in order, without the lookup, so it changes nothing. Start with
// 0 and pass the result back to go on. It asks FieldName, so the made-up names of built-in fields
// match too. An empty name without exact steps through each field, named or not.
bool RecordDefinition::FindNextField(const CountedString& name, int16_t& n, bool caseBlind,
                                     bool exact) const {
    int16_t count = FieldCount();
    if (name.IsEmpty() && !exact) {
        n = n < count ? static_cast<int16_t>(n + 1) : 0;
        return n != 0;
    }
    String255 fieldName;
    for (int16_t candidate = static_cast<int16_t>(n + 1); candidate <= count; ++candidate) {
        FieldName(candidate, fieldName);
        int32_t length = fieldName.Length();
        // Unless exact, a field whose name begins with the one given also matches: AD finds
        // ADDRESS. The test also makes sure the field's name is long enough for the bytes compared
        // below.
        if (length == 0 || !(length == name.Length() || (!exact && name.Length() < length)))
            continue;
        bool equal = caseBlind ? CompareBytesNoCase(fieldName.Text(), name.Text(), name.Length()) == 0
                               : std::memcmp(fieldName.Text(), name.Text(), name.Length()) == 0;
        if (equal) {
            n = candidate;
            return true;
        }
    }
    n = 0;
    return false;
}

// ---------------------------------------------------------------------------
// Indexes

void RecordDefinition::MakeIndexList() {
    delete m_indexList;
    int16_t error = 0;
    m_indexList = NewFieldList(g_indexListDefinition, error);
    if (m_indexList == nullptr)
        FatalOutOfMemory();
    m_changed = 1;
}

void RecordDefinition::IndexName(int16_t n, CountedString& out) const {
    ReadText(m_indexList, n, IndexColumnName, out);
}

void RecordDefinition::SetIndexName(int16_t n, const CountedString& name) {
    if (n < 1)
        return;
    EnsureIndexLines(n);
    WriteText(m_indexList, n, IndexColumnName, name);
}

void RecordDefinition::IndexText(int16_t n, CountedString& out) const {
    ReadText(m_indexList, n, IndexColumnText, out);
}

void RecordDefinition::SetIndexText(int16_t n, const CountedString& text) {
    if (n < 1)
        return;
    EnsureIndexLines(n);
    WriteText(m_indexList, n, IndexColumnText, text);
}

// Byte 1 is the kind, byte 2 the segment count, and from byte 4 on each segment takes 6 bytes. An
// absent index, or a cell that is too short or does not start with 0, gives all zeros and so no
// segments. A shorter cell leaves the rest 0.
void RecordDefinition::ReadDescriptor(int16_t n, uint8_t descriptor[IndexDescriptorSize]) const {
    std::memset(descriptor, 0, IndexDescriptorSize);
    if (m_indexList == nullptr || n < 1 || n > m_indexList->LineCount())
        return;
    FullValueCell cell;
    m_indexList->GetCellValue(n, IndexColumnDescriptor, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    if (bytes != nullptr && length >= 4 && bytes[0] == 0)
        std::memcpy(descriptor, bytes, static_cast<size_t>(std::min(length, IndexDescriptorSize)));
}

void RecordDefinition::WriteDescriptor(int16_t n, const uint8_t descriptor[IndexDescriptorSize]) {
    EnsureIndexLines(n);
    int32_t count = std::min<int32_t>(descriptor[2], IndexSegmentLimit);
    FullValueCell cell;
    // Only the segments in use are stored: 3 of them take 4 + 6 * 3 = 22 bytes. ReadDescriptor
    // fills the rest with zeros again.
    cell.SetData(TypeBinary, descriptor, 4 + 6 * count, 0);
    m_indexList->SetCellValue(n, IndexColumnDescriptor, cell, false);
    m_changed = 1;
}

uint8_t RecordDefinition::IndexKind(int16_t n) const {
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    return descriptor[1];
}

void RecordDefinition::SetIndexKind(int16_t n, uint8_t kind) {
    if (n < 1)
        return;
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    descriptor[1] = kind;
    // An index that had no segments gets one whose field is 0. BuildIndexKey passes over it until
    // a real field is set.
    if (descriptor[2] == 0)
        descriptor[2] = 1;
    WriteDescriptor(n, descriptor);
}

uint8_t RecordDefinition::IndexSegmentCount(int16_t n) const {
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    return descriptor[2];
}

namespace {

// Segments count from 1: segment 1 starts at byte 4, segment 3 at 16. The caller checks the range.
uint8_t* SegmentBytes(uint8_t* descriptor, int32_t k) {
    return descriptor + 4 + 6 * (k - 1);
}

void PutSegment(uint8_t* descriptor, int32_t k, const IndexSegment& segment) {
    uint8_t* at = SegmentBytes(descriptor, k);
    WriteBigEndian16(segment.field, at);
    at[2] = segment.length;
    at[3] = segment.start;
    at[4] = segment.flag1;
    at[5] = segment.flag2;
}

} // namespace

IndexSegment RecordDefinition::IndexSegmentInfo(int16_t n, int32_t k) const {
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    IndexSegment segment;
    // The count byte comes from the stored cell and may be larger than the limit, so k is held to
    // both. Out of range gives a default segment.
    if (k < 1 || k > descriptor[2] || k > IndexSegmentLimit)
        return segment;
    const uint8_t* at = SegmentBytes(descriptor, k);
    segment.field = static_cast<int16_t>(ReadBigEndian16(at));
    segment.length = at[2];
    segment.start = at[3];
    segment.flag1 = at[4];
    segment.flag2 = at[5];
    return segment;
}

IndexSegment RecordDefinition::IndexInfo(int16_t n, uint8_t& kind) const {
    kind = IndexKind(n);
    return IndexSegmentInfo(n, 1);
}

void RecordDefinition::SetIndexInfo(int16_t n, const IndexSegment& segment, uint8_t kind) {
    if (n < 1)
        return;
    // Starts from zeros instead of the present descriptor, so further segments of the index are
    // dropped.
    uint8_t descriptor[IndexDescriptorSize] = {};
    descriptor[1] = kind;
    descriptor[2] = 1;
    PutSegment(descriptor, 1, segment);
    WriteDescriptor(n, descriptor);
}

void RecordDefinition::SetIndexSegmentAt(int16_t n, int32_t k, const IndexSegment& segment) {
    if (n < 1 || k < 1 || k > IndexSegmentLimit)
        return;
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    PutSegment(descriptor, k, segment);
    // Setting segment 3 of an index with one segment raises the count to 3. Segment 2 then holds
    // zeros, and BuildIndexKey skips it for its field of 0.
    if (descriptor[2] < k)
        descriptor[2] = static_cast<uint8_t>(k);
    WriteDescriptor(n, descriptor);
}

// An index that already has IndexSegmentLimit segments is left as it is, with no sign to the
// caller.
void RecordDefinition::AppendIndexSegment(int16_t n, const IndexSegment& segment) {
    if (IndexSegmentCount(n) < IndexSegmentLimit)
        SetIndexSegmentAt(n, IndexSegmentCount(n) + 1, segment);
}

void RecordDefinition::DeleteIndexSegment(int16_t n, int32_t k) {
    uint8_t descriptor[IndexDescriptorSize];
    ReadDescriptor(n, descriptor);
    int32_t count = std::min<int32_t>(descriptor[2], IndexSegmentLimit);
    if (k < 1 || k > count)
        return;
    // Moves the later segments down and clears the last place. Deleting segment 2 of 4 moves 6 * 2
    // = 12 bytes and leaves 3. Deleting the only segment leaves the index in place with a count of
    // 0.
    std::memmove(SegmentBytes(descriptor, k), SegmentBytes(descriptor, k + 1),
                 static_cast<size_t>(6 * (count - k)));
    std::memset(SegmentBytes(descriptor, count), 0, 6);
    descriptor[2] = static_cast<uint8_t>(count - 1);
    WriteDescriptor(n, descriptor);
}

// Looks only at the first segment, so a field further back in an index does not count. The lowest
// matching index is given, or 0.
int16_t RecordDefinition::FindIndexByNumber(int16_t field) const {
    for (int16_t n = 1; n <= IndexCount(); ++n)
        if (IndexSegmentCount(n) > 0 && IndexSegmentInfo(n, 1).field == field)
            return n;
    return 0;
}

// Adds the index's segments in order, with their types taken from the field list, and closes the
// key with the record number. That last part tells entries with equal segments apart.
void RecordDefinition::BuildIndexKey(int16_t n, uint8_t& kind, KeyDescriptor& key) const {
    key.Clear();
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    kind = IndexKind(n);
    int32_t count = IndexSegmentCount(n);
    for (int32_t k = 1; k <= count; ++k) {
        IndexSegment segment = IndexSegmentInfo(n, k);
        if (segment.field <= 0)
            continue;
        ::FieldType type;
        FieldType(segment.field, type);
        key.AddField(nullptr, segment.field, type, segment.length, segment.start, segment.flag1 != 0, false,
                     segment.flag2 != 0);
    }
    // The segments were added under KeyIndexUserMaximum; the record number is added under a
    // maximum of its own, so it does not count against theirs.
    key.SetMaximumKeyLength(KeyIndexMaximum);
    ::FieldType recordNumber;
    recordNumber.valueType = TypeInteger2;
    key.AddField(nullptr, KeyFieldRecordNumber, recordNumber, 0, 0, false, false, true);
}

// The indexes behind the deleted one move up a line, so numbers kept by the caller no longer fit.
// Deleting the last index leaves an empty list, which is stored as none.
void RecordDefinition::DeleteIndex(int16_t n) {
    if (m_indexList != nullptr && n >= 1 && n <= m_indexList->LineCount()) {
        m_indexList->DeleteLine(n);
        m_changed = 1;
    }
}

void RecordDefinition::DropIndexList() {
    delete m_indexList;
    m_indexList = nullptr;
    m_changed = 1;
}

// ---------------------------------------------------------------------------
// Operations for rows and value cells

namespace {

const RecordDefinition* Of(const void* definition) {
    return static_cast<const RecordDefinition*>(definition);
}

RecordDefinition* Of(void* definition) {
    return static_cast<RecordDefinition*>(definition);
}

RecordDefinition* CopyDefinition(const void* definition, int16_t* error) {
    int16_t copyError = 0;
    RecordDefinition* copy = RecordDefinition::RecordDefinitionCopy(*Of(definition), copyError);
    if (error != nullptr)
        *error = copyError;
    return copy;
}

} // namespace

void InstallDefinitionOperations() {
    InstallDefinitionOperations(RowServices(), ValueContainers());
}

// Fills both tables with functions that capture nothing and pass each call on to the method. Rows
// use the typed entries, value cells the ones that take void pointers, which must point to a
// RecordDefinition.
void InstallDefinitionOperations(RowServiceTable& rows, ValueContainerOperations& containers) {
    DefinitionOperations& d = rows.definitions;
    d.fieldCount = [](const RecordDefinition* definition) { return definition->FieldCount(); };
    d.fieldType = [](const RecordDefinition* definition, int16_t field, ::FieldType& out) {
        definition->FieldType(field, out);
    };
    d.setFieldType = [](RecordDefinition* definition, int16_t field, const ::FieldType& type) {
        definition->SetFieldType(field, type);
    };
    d.fieldOptions = [](const RecordDefinition* definition, int16_t field) {
        return definition->FieldColumn4(field);
    };
    // Rows work with column 8, not column 7, for both reading and setting the calculation. The
    // token kind is read but not handed on.
    d.calculation = [](const RecordDefinition* definition, int16_t field, const uint8_t** bytes,
                       int32_t* length) {
        uint8_t kind = 0;
        definition->FieldColumn8Bytes(field, kind, *bytes, *length, false);
    };
    d.setCalculation = [](RecordDefinition* definition, int16_t field, const uint8_t* bytes, int32_t length,
                          uint8_t kind) { definition->SetFieldColumn8Bytes(field, bytes, length, kind); };
    d.copy = [](const RecordDefinition* definition, int16_t* error) {
        return CopyDefinition(definition, error);
    };
    // A list may be described by a built-in definition that many others share, so a request to
    // destroy one of those is passed over.
    d.destroy = [](RecordDefinition* definition) {
        if (!definition->IsBuiltIn())
            delete definition;
    };
    d.isChanged = [](const RecordDefinition* definition) { return definition->IsChanged(); };
    d.clearChanged = [](RecordDefinition* definition) { definition->ClearChanged(); };
    d.clearAll = [](RecordDefinition* definition) { definition->ClearAll(); };
    d.fieldName = [](const RecordDefinition* definition, int16_t field, CountedString& out) {
        definition->FieldName(field, out);
    };
    d.setFieldName = [](RecordDefinition* definition, int16_t field, const CountedString& name) {
        definition->SetFieldName(field, name);
    };
    d.fieldReference = [](const RecordDefinition* definition, int16_t field, VariableReference* out) {
        return definition->FieldReference(field, out);
    };

    ContainerOperations& c = containers.definitions;
    c.destroy = [](void* definition) {
        if (!Of(definition)->IsBuiltIn())
            delete Of(definition);
    };
    c.copy = [](const void* definition, int16_t* error) -> void* {
        return CopyDefinition(definition, error);
    };
    // Only fields count here: a definition that holds nothing but names or indexes is empty to a
    // value cell.
    c.isEmpty = [](const void* definition) { return Of(definition)->FieldCount() == 0; };
    c.storedSize = [](void* definition) { return Of(definition)->StoredSize(); };
    c.writeStored = [](void* definition, MemoryBlock& block) {
        int32_t size = Of(definition)->StoredSize();
        // The block has to be sized before WriteStored, which does not check its destination.
        // False tells the caller that there was no memory and nothing was written.
        if (!block.Resize(size))
            return false;
        Of(definition)->WriteStored(block.Data());
        block.SetLength(size);
        return true;
    };
    c.readStored = [](const uint8_t* bytes, int32_t length, int16_t* error) -> void* {
        int16_t readError = 0;
        RecordDefinition* definition = RecordDefinition::FromStored(bytes, length, readError);
        if (error != nullptr)
            *error = readError;
        return definition;
    };
    // An empty definition is one with a field list but no lines. If that list cannot be made, the
    // object is deleted and the caller gets null with the error, which it may decline by passing a
    // null pointer.
    c.makeEmpty = [](int16_t* error) -> void* {
        int16_t makeError = 0;
        auto* definition = new RecordDefinition(makeError);
        if (definition != nullptr && makeError != 0) {
            delete definition;
            definition = nullptr;
        }
        if (error != nullptr)
            *error = makeError;
        return definition;
    };
}
