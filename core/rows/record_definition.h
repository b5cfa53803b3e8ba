// Record definitions: the columns of a row, kept as lists.
//
// A definition holds a field list (one line per field, field number = line
// number), an optional index list (one line per index), a name list of the
// file classes it refers to and a sorted lookup of its field names. The field
// and index lists are lists themselves; two built-in definitions describe
// them, and the field-list definition describes its own field list.
//
// Field list columns: 1 packed type, 2 name, 3 text, 4 option word, 5 name
// of the referred variable, 6 two 16-bit numbers, 7 and 8 token values,
// 9 to 11 unused, 12 complement of a simple field's flag word. Index list
// columns: 1 descriptor, 2 name, 3 text.
//
// Packed type (column 1): bits 24-31 subtype, 16-23 value type, 0-15 length
// (65535 = the type's default length).
//
// Index descriptor (at most 58 bytes, stored as 4 + 6 * segment count):
//
//   OFFSET      SIZE  DESCRIPTION
//   0           1     0 (any other value: the descriptor reads as all zero)
//   1           1     index kind
//   2           1     segment count, 1 to 9
//   3           1     0
//   4 + 6(k-1)  2     segment k: field number, big-endian
//   6 + 6(k-1)  1     segment k: key length (0 = whole field)
//   7 + 6(k-1)  1     segment k: start offset
//   8 + 6(k-1)  1     segment k: first flag
//   9 + 6(k-1)  1     segment k: second flag
//
// Stored form (header big-endian):
//
//   OFFSET SIZE  DESCRIPTION
//   0      1     129
//   1      1     0 (older forms: the owner value)
//   2      2     header length H (26; older forms 22)
//   4      4     offset of the stored index list
//   8      4     offset of the name list bytes
//   12     4     total length
//   16     2     owner number
//   18     4     offset of the name lookup bytes (0: no lookup)
//   22     4     owner value
//   H      ...   stored field list without definition (absent without lines)
//   ...    ...   stored index list, the same
//   ...    ...   name list bytes: 4 bytes 0, then entries of a length byte
//                and that many characters, ended by a length byte 0 or the
//                end
//   ...    ...   name lookup bytes (sorted array, payload 6, form 1), only
//                when the field list has lines
#pragma once

#include <cstdint>

#include "core/core_errors.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"

class VariableReference;
struct RowServiceTable;
struct ValueContainerOperations;

class CountedString;
class KeyDescriptor;
class ListObject;

constexpr int32_t DefinitionHeaderLength = 26;
constexpr int32_t OlderDefinitionHeaderLength = 22;
constexpr uint8_t DefinitionFormMarker = 129;
constexpr int32_t IndexDescriptorSize = 58;
constexpr int32_t IndexSegmentLimit = 9;
// The lookup keeps this many leading characters of a name.
constexpr int16_t NameLookupPayload = 6;

// Column numbers of the field list and the index list.
constexpr int16_t FieldColumnType = 1;
constexpr int16_t FieldColumnName = 2;
constexpr int16_t FieldColumnText = 3;
constexpr int16_t FieldColumnOptions = 4;
constexpr int16_t FieldColumnReferenceName = 5;
constexpr int16_t FieldColumnNumbers = 6;
constexpr int16_t FieldColumnCalculation = 7;
constexpr int16_t FieldColumnEvaluated = 8; // the calculation a row evaluates for the column
constexpr int16_t FieldColumnFlags = 12;
constexpr int16_t IndexColumnDescriptor = 1;
constexpr int16_t IndexColumnName = 2;
constexpr int16_t IndexColumnText = 3;

struct IndexSegment {
    int16_t field = 0;
    uint8_t length = 0;
    uint8_t start = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};

// The type of a field of a class description, as the library reads it:
// the field's type, whether the class indexes it and the key length it
// gives the index.
struct ClassFieldType {
    ::FieldType type;
    bool indexed = false;
    int16_t keyLength = 0;
};

// A library's stored description of the fields of a class, as a definition
// is built from it (the library implements it over its records).
class ClassDescription {
public:
    virtual ~ClassDescription() = default;
    virtual int16_t Count() const = 0;
    virtual void EntryName(int16_t n, CountedString& out) const = 0;
    virtual void EntryText(int16_t n, CountedString& out) const = 0;
    // The two numbers kept with field n: the low one answered, the high one
    // in high; both 0 when the class keeps none.
    virtual uint8_t FieldNumbers(int16_t n, uint8_t& high) const = 0;
    virtual void FieldTypeOf(int16_t n, ClassFieldType& out) const = 0;
    // The next file-class number the class lists after number (0 starts);
    // false at the end.
    virtual bool NextFileClass(int16_t& number) const = 0;
};

// The name of a file class by its number (the data context's registry).
class FileClassNameSource {
public:
    virtual ~FileClassNameSource() = default;
    virtual bool FileClassName(int16_t number, CountedString& out) = 0;
};

class RecordDefinition {
public:
    ZERVA_ALLOCATED_CLASS

    explicit RecordDefinition(int16_t& error);
    RecordDefinition(int16_t& error, bool selfDescribed);
    RecordDefinition(const RecordDefinition& source, int16_t& error);
    ~RecordDefinition();
    RecordDefinition(const RecordDefinition&) = delete;
    RecordDefinition& operator=(const RecordDefinition&) = delete;

    // A new copy of the source, or null with the error.
    static RecordDefinition* RecordDefinitionCopy(const RecordDefinition& source, int16_t& error);
    // A new definition read from a stored form, or null with the error.
    static RecordDefinition* FromStored(const uint8_t* bytes, int32_t count, int16_t& error);
    // A new definition of the fields of a class description (with their
    // indexes when asked, and the names of the file classes it lists when
    // a name source is given), or null with the error.
    static RecordDefinition* RecordDefinitionFromClass(const ClassDescription& description, bool withIndexes,
                                                       int16_t& error, FileClassNameSource* names);

    int16_t Init(bool selfDescribed);
    int16_t AssignFrom(const RecordDefinition& source);
    int16_t CopyFieldList(const RecordDefinition& source);
    int16_t FieldCount() const;
    int16_t IndexCount() const;

    int32_t StoredSize() const;
    void WriteStored(uint8_t* destination) const;
    int16_t ReadStored(const uint8_t* bytes, int32_t count);

    void AddNameToBlock(const CountedString& name, bool add, bool translate);
    bool NextNameInBlock(int32_t& entry, CountedString& out, bool translate) const;
    void FreeNameList() { m_names.Resize(0); }

    void SetOwnerNumber(int16_t value) { m_ownerNumber = value; }
    int16_t OwnerNumber() const { return m_ownerNumber; }
    void SetOwnerValue(uint32_t value) { m_ownerValue = value; }
    uint32_t OwnerValue() const { return m_ownerValue; }
    void SetCommandFlag(uint8_t value) { m_commandFlag = value; }
    uint8_t CommandFlag() const { return m_commandFlag; }
    bool IsChanged() const { return m_changed != 0; }
    void ClearChanged() { m_changed = 0; }
    void MarkChanged() { m_changed = 1; }
    bool IsBuiltIn() const;

    ListObject* FieldList() const { return m_fieldList; }
    ListObject* IndexList() const { return m_indexList; }

    // Fields (1-based).
    void FieldName(int16_t n, CountedString& out) const;
    void SetFieldName(int16_t n, const CountedString& name);
    void FieldText(int16_t n, CountedString& out) const;
    void SetFieldText(int16_t n, const CountedString& text);
    void FieldType(int16_t n, ::FieldType& out) const;
    void SetFieldType(int16_t n, const ::FieldType& type);
    int32_t FieldColumn4(int16_t n) const;
    void SetFieldColumn4(int16_t n, int32_t value);
    // Column 5, the name of what the field refers to, resolved; false (the
    // reference cleared) when it does not resolve.
    bool FieldReference(int16_t n, VariableReference* out) const;
    int16_t FieldColumn6(int16_t n, int16_t& high) const;
    void SetFieldColumn6(int16_t n, int16_t low, int16_t high);
    // The whole 32-bit word of column 6 (its low and high halves at once).
    void SetFieldColumn6Word(int16_t n, int32_t value);
    // The token values of columns 7 and 8 (8: the field's calculation): the
    // kind byte and the token bytes, which stay valid until the field list
    // changes; kind 16 and no bytes for the built-ins, beyond the count and
    // when the column holds none.
    void FieldColumn7Bytes(int16_t n, uint8_t& kind, const uint8_t*& bytes, int32_t& length,
                           bool forChange) const;
    void FieldColumn8Bytes(int16_t n, uint8_t& kind, const uint8_t*& bytes, int32_t& length,
                           bool forChange) const;
    void SetFieldColumn7Bytes(int16_t n, const uint8_t* bytes, int32_t length, uint8_t kind);
    void SetFieldColumn8Bytes(int16_t n, const uint8_t* bytes, int32_t length, uint8_t kind);
    bool IsSimpleField(int16_t n) const;
    uint32_t FieldColumn12Complement(int16_t n) const;
    void SetFieldFlag(int16_t n, uint32_t value);
    // For each named field j of the other definition, mapping[j] (entries 1
    // to its field count) becomes the number of the field of the same name
    // here, or of the free field that received a copy; 0 when none was free.
    void MatchFieldsByName(const RecordDefinition& other, int16_t* mapping, bool makeUnique, bool caseBlind,
                           bool copy);
    bool IsFieldFree(int16_t n) const;
    void ClearField(int16_t n);
    void DeleteField(int16_t n);
    void CopyFieldFrom(int16_t n, const RecordDefinition* other, int16_t m);
    void ClearAll();
    // Clears the named fields that the usage map (field number to its use, 0
    // for unused; Find, Set, ClearValuesInRange and SetMode) marks unused.
    // When one was cleared and renumbering is asked, the map then gives the
    // used fields their new numbers 1, 2, ... and the unused fields are
    // deleted so that the used ones close up (the map's mode becomes 1).
    template <class UsageMap>
    void RemoveUnusedFields(UsageMap& usage, bool renumber, bool& cleared, bool& renumbered);
    bool FindField(const CountedString& name, int16_t& n, bool caseBlind);
    bool FindNextField(const CountedString& name, int16_t& n, bool caseBlind, bool exact) const;
    void BuildNameIndex();

    // Indexes (1-based).
    void MakeIndexList();
    void IndexName(int16_t n, CountedString& out) const;
    void SetIndexName(int16_t n, const CountedString& name);
    void IndexText(int16_t n, CountedString& out) const;
    void SetIndexText(int16_t n, const CountedString& text);
    uint8_t IndexKind(int16_t n) const;
    void SetIndexKind(int16_t n, uint8_t kind);
    uint8_t IndexSegmentCount(int16_t n) const;
    IndexSegment IndexSegmentInfo(int16_t n, int32_t k) const;
    // The kind and segment 1.
    IndexSegment IndexInfo(int16_t n, uint8_t& kind) const;
    void SetIndexInfo(int16_t n, const IndexSegment& segment, uint8_t kind);
    void SetIndexSegmentAt(int16_t n, int32_t k, const IndexSegment& segment);
    void AppendIndexSegment(int16_t n, const IndexSegment& segment);
    void DeleteIndexSegment(int16_t n, int32_t k);
    int16_t FindIndexByNumber(int16_t field) const;
    // The key of index n: its segments over the fields (within 75 bytes),
    // then the record's own number, which makes every key unique; kind is
    // the index's kind.
    void BuildIndexKey(int16_t n, uint8_t& kind, KeyDescriptor& key) const;
    void DeleteIndex(int16_t n);
    void DropIndexList();

private:
    // A definition without lists, for FromStored, whose read sets it up.
    struct WithoutLists {};
    explicit RecordDefinition(WithoutLists) {}
    void Clear();
    void FreeLists();
    void EnsureFieldLines(int16_t n);
    void EnsureIndexLines(int16_t n);
    void EnsureLookup();
    void ReadText(ListObject* list, int16_t n, int16_t column, CountedString& out) const;
    void WriteText(ListObject* list, int16_t n, int16_t column, const CountedString& text);
    int32_t ReadInteger(ListObject* list, int16_t n, int16_t column) const;
    void WriteInteger(ListObject* list, int16_t n, int16_t column, int32_t value);
    void ReadTokenColumn(int16_t n, int16_t column, uint8_t& kind, const uint8_t*& bytes, int32_t& length,
                         bool forChange) const;
    void WriteTokenColumn(int16_t n, int16_t column, const uint8_t* bytes, int32_t length, uint8_t kind);
    void ReadDescriptor(int16_t n, uint8_t descriptor[IndexDescriptorSize]) const;
    void WriteDescriptor(int16_t n, const uint8_t descriptor[IndexDescriptorSize]);
    void ReplaceLookupName(int16_t n, const CountedString* oldName, const CountedString* newName);

    ListObject* m_fieldList = nullptr;
    ListObject* m_indexList = nullptr;
    MemoryBlock m_names;
    MemoryBlock m_lookup;
    int16_t m_ownerNumber = 0;
    uint8_t m_commandFlag = 0;
    uint8_t m_changed = 0;
    uint32_t m_ownerValue = 0;
};

template <class UsageMap>
void RecordDefinition::RemoveUnusedFields(UsageMap& usage, bool renumber, bool& cleared, bool& renumbered) {
    cleared = false;
    renumbered = false;
    int16_t count = FieldCount();
    for (int16_t n = count; n >= 1; --n) {
        if (usage.Find(n) != 0)
            continue;
        String255 name;
        FieldName(n, name);
        if (!name.IsEmpty()) {
            ClearField(n);
            cleared = true;
        } else {
            usage.Set(n, 0);
        }
    }
    if (!cleared || !renumber)
        return;
    int32_t next = 0;
    for (int16_t n = 1; n <= count; ++n)
        if (usage.Find(n) != 0)
            usage.Set(n, ++next);
    usage.ClearValuesInRange(count + 1, 400);
    for (int16_t n = count; n >= 1; --n)
        if (usage.Find(n) == 0)
            DeleteField(n);
    renumbered = true;
    usage.SetMode(1);
}

// Makes the two built-in definitions when they do not exist; false when
// either cannot be made.
bool BuildBuiltInDefinitions();
RecordDefinition* FieldListDefinition();
RecordDefinition* IndexListDefinition();

// Installs the definitions' operations, both groups in one call: the
// definitions of the row services and of the value containers.
void InstallDefinitionOperations(RowServiceTable& rows, ValueContainerOperations& containers);
// The same for the process-wide tables.
void InstallDefinitionOperations();
