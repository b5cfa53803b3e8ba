/*
 * Holds one directory record as a sorted list of column entries over a single byte buffer, and
 * supplies the record definitions that such rows are made with. Reading a packed row fills the
 * entries, the typed setters replace them, the typed getters decode them, and writing packs them
 * again in column order. Each entry keeps its lead, the offset of its bytes and their count, so
 * setters and getters meet only through Place, Assign and Find. The definitions come from two
 * field tables, built once for sharing or afresh for a row that has no shared set to use.
 */
#include "data/records/directory_row.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/values/value_environment.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/record_buffer.h"

namespace {

// Whether an entry holds a variable value (text, binary, definition).
bool IsVariable(uint8_t lead) {
    return PackedEntryKind(lead) == PackedKindVariable;
}

// Room made for the entries of a row read: the columns of either directory.
constexpr size_t ReadEntriesReserved = 11;

} // namespace

// Binary search, so m_entries must stay sorted by column with one entry per column. The pointer
// returned lasts only until an entry is added or removed.
const DirectoryRow::Entry* DirectoryRow::Find(int column) const {
    auto found = std::lower_bound(m_entries.begin(), m_entries.end(), column,
                                  [](const Entry& entry, int wanted) { return entry.column < wanted; });
    return found != m_entries.end() && found->column == column ? &*found : nullptr;
}

// Returns the entry of a column, making an empty one if there is none. With columns 2, 4 and 6
// held, 8 is appended, 5 is inserted before 6, and 4 gives back the existing entry. A later Place
// or Clear can invalidate the reference, so callers fill the entry at once.
DirectoryRow::Entry& DirectoryRow::Place(int column) {
    // Entries are read and mostly set in the order of their columns.
    if (m_entries.empty() || m_entries.back().column < column) {
        m_entries.push_back(Entry{column, 0, 0, 0});
        return m_entries.back();
    }
    auto found = std::lower_bound(m_entries.begin(), m_entries.end(), column,
                                  [](const Entry& entry, int wanted) { return entry.column < wanted; });
    if (found == m_entries.end() || found->column != column)
        found = m_entries.insert(found, Entry{column, 0, 0, 0});
    return *found;
}

// Appends the value to m_bytes and points the entry at it by offset, since a pointer would break
// when the vector grows. A replaced value's old bytes stay behind unreferenced until the next
// Read. The source must not lie inside m_bytes, because the insert may move that storage.
void DirectoryRow::Assign(Entry& entry, const uint8_t* bytes, int32_t count) {
    entry.offset = static_cast<int32_t>(m_bytes.size());
    entry.size = count;
    if (count > 0)
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

// Removes the entry only; its bytes stay in m_bytes, so the offsets of the other entries remain
// right.
void DirectoryRow::Clear(int column) {
    if (const Entry* entry = Find(column))
        m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
}

bool DirectoryRow::Read(const ListObject& buffer) {
    m_entries.clear();
    m_entries.reserve(ReadEntriesReserved);
    m_bytes.clear();
    // The length is held at zero or above because a negative one would turn into a huge size in
    // the cast.
    m_bytes.reserve(static_cast<size_t>(std::max(0, buffer.RowDataLength())));
    number = BufferRecordNumber(buffer);
    // If a column comes twice, Place finds the first entry and the later value wins. When the walk
    // returns false, the entries stored before that point remain, so the caller has to check the
    // result before using the row.
    return WalkPackedEntries(buffer.RowData(), buffer.RowDataLength(),
                             [this](int column, uint8_t lead, const uint8_t* data, int32_t count) {
                                 Entry& entry = Place(column);
                                 entry.lead = lead;
                                 Assign(entry, data, count);
                             });
}

void DirectoryRow::Write(ListObject& buffer) const {
    std::vector<uint8_t> row;
    PackedRowWriter writer(row);
    writer.BeginRow(4);
    writer.HeaderWord(1, number);
    // The order of m_entries makes the columns go out ascending. Bytes left over from replaced
    // values are not written, as only what an entry refers to is passed on.
    for (const Entry& entry : m_entries) {
        writer.SkipTo(entry.column);
        writer.Entry(entry.lead, entry.size > 0 ? BytesOf(entry) : nullptr, entry.size);
    }
    writer.End();
    SetRowBytes(buffer, row.data(), static_cast<int32_t>(row.size()));
}

void DirectoryRow::SetText(int column, const std::string& text) {
    Entry& entry = Place(column);
    entry.lead = PackedLead(PackedLeadVariable, FieldTypeCharacter);
    // Text is cut at 255 bytes, the length the text fields have in the directory tables: a name of
    // 300 bytes keeps its first 255.
    Assign(entry, reinterpret_cast<const uint8_t*>(text.data()),
           static_cast<int32_t>(std::min<size_t>(text.size(), 255)));
}

void DirectoryRow::SetBoolean(int column, bool value) {
    Entry& entry = Place(column);
    entry.lead = PackedLead(PackedLeadFixed, FieldTypeBoolean);
    const uint8_t byte = value ? 2 : 1;
    Assign(entry, &byte, 1);
}

void DirectoryRow::SetInteger(int column, int32_t value) {
    // Integers are narrowed to the smallest form that holds them.
    Entry& entry = Place(column);
    uint8_t bytes[4];
    // Sets the entry's lead as well as the bytes, so the form chosen and the count stored always
    // agree.
    int32_t count = NarrowPackedInteger(value, entry.lead, bytes);
    Assign(entry, bytes, count);
}

void DirectoryRow::SetBinary(int column, const uint8_t* bytes, int32_t length) {
    Entry& entry = Place(column);
    entry.lead = PackedLead(PackedLeadVariable, FieldTypeBinary);
    Assign(entry, bytes, length);
}

void DirectoryRow::SetDefinitionBytes(int column, const uint8_t* bytes, int32_t length) {
    Entry& entry = Place(column);
    entry.lead = PackedLead(PackedLeadVariable, FieldTypeDefinition);
    Assign(entry, bytes, length);
}

void DirectoryRow::SetNow(int column) {
    // Field type 10: year + 1 (16 bits), month, day, then hour, minute,
    // second and hundredths each + 1, so that 0 marks a missing part.
    DateTime now;
    CurrentDateTime(now);
    uint8_t bytes[8] = {};
    // The year takes the first two bytes, high byte first: 2024 is stored as 2025, bytes 07 E9.
    WriteBigEndian16(now.year + 1, bytes);
    bytes[2] = now.month;
    bytes[3] = now.day;
    bytes[4] = static_cast<uint8_t>(now.hour + 1);
    bytes[5] = now.minute;
    bytes[6] = static_cast<uint8_t>(now.second + 1);
    bytes[7] = static_cast<uint8_t>(now.hundredths + 1);
    Entry& entry = Place(column);
    entry.lead = PackedLead(PackedLeadFixed, FieldTypeDateTime);
    Assign(entry, bytes, 8);
}

// Returns a copy. An absent column, a fixed value and an empty value all give an empty vector, so
// the caller can't tell them apart.
std::vector<uint8_t> DirectoryRow::Bytes(int column) const {
    const Entry* entry = Find(column);
    if (entry == nullptr || !IsVariable(entry->lead) || entry->size == 0)
        return std::vector<uint8_t>();
    return std::vector<uint8_t>(BytesOf(*entry), BytesOf(*entry) + entry->size);
}

std::string DirectoryRow::Text(int column) const {
    const Entry* entry = Find(column);
    if (entry == nullptr || !IsVariable(entry->lead) || entry->size == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(BytesOf(*entry)), static_cast<size_t>(entry->size));
}

bool DirectoryRow::Boolean(int column) const {
    const Entry* entry = Find(column);
    if (entry == nullptr)
        return false;
    // This lead carries the value itself, so it is tested before the data bytes are looked at.
    if (entry->lead == PackedLeadOne)
        return true;
    // Matches SetBoolean, which stores 2 for true and 1 for false; a value without bytes is false.
    return entry->size > 0 && BytesOf(*entry)[0] == 2;
}

int32_t DirectoryRow::Integer(int column) const {
    const Entry* entry = Find(column);
    if (entry == nullptr)
        return 0;
    if (entry->lead == PackedLeadOne)
        return 1;
    const uint8_t* bytes = BytesOf(*entry);
    // One byte is read as unsigned and two as signed: FF gives 255, while FF FE gives -2. Any
    // other size than 1, 2 or 4, including none, gives 0.
    switch (entry->size) {
    case 1:
        return bytes[0];
    case 2:
        return static_cast<int16_t>(ReadBigEndian16(bytes));
    case 4:
        return ReadBigEndian32(bytes);
    default:
        return 0;
    }
}

// The result always has the length asked for, which must not be negative. With 6 bytes stored, a
// length of 4 gives the first 4 and a length of 8 gives all 6 and two zeros. The kind of entry is
// not checked, so fixed values can be read this way too.
std::vector<uint8_t> DirectoryRow::Binary(int column, int32_t length) const {
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    const Entry* entry = Find(column);
    if (entry != nullptr && entry->size > 0 && !bytes.empty())
        std::memcpy(bytes.data(), BytesOf(*entry), std::min(bytes.size(), static_cast<size_t>(entry->size)));
    return bytes;
}

namespace {

// The parts of a FieldType in table form. A row's place in its table gives the field number: the
// fourth row describes field 4.
struct DirectoryField {
    int32_t valueType;
    uint8_t subtype;
    int32_t length;
};

// The fields of the two directories' records, field 1 first.
constexpr DirectoryField SlotDirectoryFields[] = {
    {24, 0, 0},   // record number: the slot number
    {21, 0, 255}, // slot name
    {21, 0, 255}, // not used
    {22, 0, 0},   // system slot
    {28, 0, 0},   // slot definition
    {30, 0, 0},   // record definition
    {28, 0, 0},   // older record layout
    {23, 4, 0},   // created
    {23, 4, 0},   // slot definition last written
    {23, 4, 0},   // not used
    {28, 0, 0},   // older file conversion
};
constexpr DirectoryField IndexDirectoryFields[] = {
    {24, 0, 0},   // record number: the index number
    {26, 0, 0},   // slot number
    {21, 0, 255}, // not used
    {28, 0, 0},   // index definition
    {28, 0, 0},   // stored key segments
    {23, 4, 0},   // created
    {23, 4, 0},   // not used
    {23, 4, 0},   // not used
    {21, 0, 255}, // index name
};
constexpr uint32_t SlotDirectoryDefinitionNumber = 57345;
constexpr uint32_t IndexDirectoryDefinitionNumber = 57346;

} // namespace

// Makes a new definition that the caller must own or hand on.
RecordDefinition* BuildDirectoryDefinition(bool slotDirectory) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    if (error != 0) {
        delete definition;
        FatalOutOfMemory();
        return nullptr;
    }
    const DirectoryField* fields = slotDirectory ? SlotDirectoryFields : IndexDirectoryFields;
    // These counts must equal the rows of the two tables; a larger one would read past the end of
    // the table.
    int count = slotDirectory ? 11 : 9;
    const char* prefix = slotDirectory ? "HS" : "HI";
    // From the highest field down, so that the field list grows once.
    for (int n = count; n >= 1; --n) {
        FieldType type;
        type.valueType = fields[n - 1].valueType;
        type.subtype = fields[n - 1].subtype;
        type.length = fields[n - 1].length;
        definition->SetFieldType(static_cast<int16_t>(n), type);
        // Names are the prefix and the field number, from HS1 to HS11 and from HI1 to HI9.
        std::string name = prefix + std::to_string(n);
        definition->SetFieldName(static_cast<int16_t>(n), String255(name.c_str()));
    }
    definition->SetOwnerValue(slotDirectory ? SlotDirectoryDefinitionNumber : IndexDirectoryDefinitionNumber);
    // Comes after all the setters, so that building the definition does not leave it marked as
    // changed.
    definition->ClearChanged();
    return definition;
}

DirectoryDefinitions::DirectoryDefinitions() {
    Build(m_slots, true);
    Build(m_indexes, false);
}

DirectoryDefinitions::~DirectoryDefinitions() = default;

// Lays out a model row once and keeps its column definitions, so that InitRow can pass them on
// without working them out for each row. The definition remains owned by the directory, hence the
// false here where InitDirectoryRow passes true.
void DirectoryDefinitions::Build(Directory& directory, bool slotDirectory) {
    directory.definition.reset(BuildDirectoryDefinition(slotDirectory));
    ListObject model;
    int16_t error = 0;
    model.InitRowWithDefinition(directory.definition.get(), false, false, error);
    if (error != 0)
        FatalOutOfMemory();
    // One element more than there are columns, so that columns are indexed by their number from 1;
    // element 0 is unused.
    directory.columns.resize(static_cast<size_t>(model.RowColumnCount()) + 1);
    for (int16_t c = 1; c <= model.RowColumnCount(); ++c)
        directory.columns[static_cast<size_t>(c)] = model.ColumnDefinitionOf(c);
}

void DirectoryDefinitions::InitRow(ListObject& buffer, bool slotDirectory, int16_t& error) const {
    const Directory& directory = Of(slotDirectory);
    // The count passed leaves out the unused element 0.
    buffer.InitRowWithColumns(directory.definition.get(), directory.columns.data(),
                              static_cast<int16_t>(directory.columns.size() - 1), error);
}

// Uses the definitions shared through the file's storage manager. Without a file, a manager or a
// shared set, it builds a definition for this one row and hands it to the buffer.
void InitDirectoryRow(ListObject& buffer, const DataFile* file, bool slotDirectory, int16_t& error) {
    StorageManager* manager = file != nullptr ? file->Manager() : nullptr;
    if (const DirectoryDefinitions* shared = manager != nullptr ? manager->Directories() : nullptr)
        shared->InitRow(buffer, slotDirectory, error);
    else
        buffer.InitRowWithDefinition(BuildDirectoryDefinition(slotDirectory), true, false, error);
}
