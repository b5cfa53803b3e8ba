// Shared set-up of the row tests: small stand-ins for the objects around a
// row (record definitions, variable references, the long-value store of a
// data file, the calculation evaluator and stored lists), installed in the
// row service tables for the length of a test, and helpers to build rows and
// read their bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"

namespace row_test {

using Bytes = std::vector<uint8_t>;

// A record definition: its fields' types, option words and calculations.
struct FakeDefinition {
    // Field numbers count from 1 in the operations below, so field n is `fields[n - 1]`.
    struct Field {
        FieldType type;
        int32_t options = 0;
        Bytes calculation;
    };
    std::vector<Field> fields;
    // The installed setFieldType and setCalculation leave this mark alone; a test that needs a
    // changed definition sets it directly.
    bool changed = false;

    // Only the pointer's type changes. It may go to the operations set by InstallDefinitions,
    // which turn it back with Of; a real RecordDefinition member called on it would misread this
    // struct's memory.
    RecordDefinition* AsDefinition() { return reinterpret_cast<RecordDefinition*>(this); }
    static FakeDefinition* Of(const RecordDefinition* definition) {
        return reinterpret_cast<FakeDefinition*>(const_cast<RecordDefinition*>(definition));
    }
    // Returns the definition itself, so calls chain: two Adds in a row make fields 1 and 2. The
    // calculation stays empty until it is filled through `fields` or setCalculation.
    FakeDefinition& Add(int32_t valueType, uint8_t subtype = 0, int32_t length = 0, int32_t options = 0) {
        Field field;
        field.type.valueType = valueType;
        field.type.subtype = subtype;
        field.type.length = length;
        field.options = options;
        fields.push_back(field);
        return *this;
    }
};

// A variable reference that names a column of a row.
struct FakeReference {
    // Null means the reference is unset. The row is not owned: destroying or clearing the
    // reference leaves it alive.
    ListObject* row = nullptr;
    int16_t column = 0;

    static FakeReference* Of(const VariableReference* reference) {
        return reinterpret_cast<FakeReference*>(const_cast<VariableReference*>(reference));
    }
    const VariableReference& AsReference() const { return *reinterpret_cast<const VariableReference*>(this); }
};

// A stored list held in a cell: only its stored form and changed mark.
struct FakeList {
    Bytes stored;
    bool changed = false;
};

// The long-value store of a data file: values by block number.
struct FakeLongValues {
    std::map<int32_t, Bytes> values;
    // Numbering starts at 1, because Block answers 0 for an address whose segment is 0.
    int32_t next = 1;
    // Counts whole values read successfully through longValue; reading a part or asking for a
    // length does not count.
    int32_t reads = 0;
    int32_t deletes = 0;
    // Makes only LongValueWriteNew fail. Rewriting an existing block still works.
    bool failWrites = false;

    // Packs with segment 1, which lets Block tell a written address from one with segment 0. Both
    // must pass the same first argument to the packing calls, or the numbers would not survive the
    // round trip.
    static void Address(int32_t block, uint8_t out[4]) { PackBlockAddress(false, 1, 0, block, out); }
    static int32_t Block(const uint8_t address[4]) {
        BlockAddress unpacked;
        UnpackBlockAddress(false, address, unpacked);
        return unpacked.segment == 0 ? 0 : unpacked.block;
    }
};

// One store shared by all tests of the program, reached by the operations without being passed in.
// It outlives each test, so RowTest::SetUp empties it.
inline FakeLongValues& LongValues() {
    static FakeLongValues store;
    return store;
}

// Returned by reference so the evaluator can raise it and SetUp can reset it. A test can read it
// to learn how often calculations were run.
inline int32_t& Evaluations() {
    static int32_t count = 0;
    return count;
}

inline void InstallDefinitions(RowServiceTable& table) {
    DefinitionOperations& d = table.definitions;
    d.fieldCount = [](const RecordDefinition* definition) {
        return static_cast<int16_t>(FakeDefinition::Of(definition)->fields.size());
    };
    // A field outside the definition gets a default type marked binary instead of an error: with
    // two fields, both 0 and 3 answer TypeBinary.
    d.fieldType = [](const RecordDefinition* definition, int16_t field, FieldType& out) {
        const auto& fields = FakeDefinition::Of(definition)->fields;
        out = FieldType{};
        out.valueType = TypeBinary;
        if (field >= 1 && field <= static_cast<int16_t>(fields.size()))
            out = fields[field - 1].type;
    };
    // No range check here, unlike fieldType: the field must lie between 1 and the field count.
    d.setFieldType = [](RecordDefinition* definition, int16_t field, const FieldType& type) {
        FakeDefinition::Of(definition)->fields[field - 1].type = type;
    };
    d.fieldOptions = [](const RecordDefinition* definition, int16_t field) {
        const auto& fields = FakeDefinition::Of(definition)->fields;
        return field >= 1 && field <= static_cast<int16_t>(fields.size()) ? fields[field - 1].options : 0;
    };
    // An empty calculation is answered as null with length 0. Otherwise the pointer leads straight
    // into the field's own bytes, so it holds only until that calculation is replaced or the
    // definition is destroyed.
    d.calculation = [](const RecordDefinition* definition, int16_t field, const uint8_t** bytes,
                       int32_t* length) {
        const Bytes& text = FakeDefinition::Of(definition)->fields[field - 1].calculation;
        *bytes = text.empty() ? nullptr : text.data();
        *length = static_cast<int32_t>(text.size());
    };
    d.setCalculation = [](RecordDefinition* definition, int16_t field, const uint8_t* bytes, int32_t length,
                          uint8_t) {
        FakeDefinition::Of(definition)->fields[field - 1].calculation.assign(bytes, bytes + length);
    };
    // A full copy, with calculations and the changed mark, that shares nothing with its source. It
    // is made with new, so it has to be released through destroy.
    d.copy = [](const RecordDefinition* definition, int16_t*) {
        return (new FakeDefinition(*FakeDefinition::Of(definition)))->AsDefinition();
    };
    d.destroy = [](RecordDefinition* definition) { delete FakeDefinition::Of(definition); };
    d.isChanged = [](const RecordDefinition* definition) { return FakeDefinition::Of(definition)->changed; };
    d.clearChanged = [](RecordDefinition* definition) { FakeDefinition::Of(definition)->changed = false; };
}

// Besides the table passed in, this changes the global ValueContainers table, whose references are
// destroyed through an untyped pointer. The caller must have saved both tables beforehand.
inline void InstallReferences(RowServiceTable& table) {
    ValueContainers().references.destroy = [](void* reference) {
        delete static_cast<FakeReference*>(reference);
    };
    VariableReferenceOperations& r = table.references;
    r.make = []() { return reinterpret_cast<VariableReference*>(new FakeReference()); };
    r.destroy = [](VariableReference* reference) { delete FakeReference::Of(reference); };
    // Copies row pointer and column, so afterwards both references name the same column of the
    // same row.
    r.assign = [](VariableReference* destination, const VariableReference* source) {
        *FakeReference::Of(destination) = *FakeReference::Of(source);
    };
    r.clear = [](VariableReference* reference) { *FakeReference::Of(reference) = FakeReference{}; };
    r.isUnset = [](const VariableReference* reference) {
        return FakeReference::Of(reference)->row == nullptr;
    };
    // Agrees with destroy, which deletes the reference but never the row it names.
    r.ownsObject = [](const VariableReference*) { return false; };
    // Reads through to the row, which converts to the type and subtype asked for. An unset
    // reference answers false and leaves `out` untouched.
    r.getValue = [](DataSession*, const VariableReference* reference, int32_t type, uint8_t subtype,
                    ValueCell& out) {
        const FakeReference* target = FakeReference::Of(reference);
        if (target->row == nullptr)
            return false;
        target->row->GetColumnValue(target->column, type, subtype, out, false);
        return true;
    };
    // Writes through to the row's column; on an unset reference the value is dropped silently.
    r.setValue = [](DataSession*, const VariableReference* reference, ValueCell& value) {
        const FakeReference* target = FakeReference::Of(reference);
        if (target->row != nullptr)
            target->row->SetColumnValue(target->column, value, false, false);
    };
}

inline void InstallLongValues(RowServiceTable& table) {
    DataFileOperations& f = table.dataFiles;
    // The address goes both ways: a new write fills it in, and the other operations take the block
    // number from it. The result is 0 for success, 23 for a missing block or a refused write, and
    // 1 for an unknown operation.
    f.longValue = [](int16_t operation, FileSession*, ListObject*, uint8_t address[4], MemoryBlock* block) {
        FakeLongValues& store = LongValues();
        int32_t number = FakeLongValues::Block(address);
        switch (operation) {
        case LongValueWriteNew:
            // Tested before a number is taken, so a refused write changes neither the address, the
            // counter nor the stored values.
            if (store.failWrites)
                return static_cast<int16_t>(23);
            number = store.next++;
            FakeLongValues::Address(number, address);
            // A new write has only picked its number so far and shares the storing step below.
            // With `next` at 1, the address gets block 1, the bytes land in `values[1]` and `next`
            // becomes 2.
            [[fallthrough]];
        case LongValueRewrite:
            // Replaces the whole value. A number not in the store yet gets an entry, so a rewrite
            // never reports a missing block.
            store.values[number].assign(block->Data(), block->Data() + block->Length());
            return static_cast<int16_t>(0);
        case LongValueDelete:
            // Counts calls rather than removed values: deleting a block that is not there also
            // raises it and succeeds.
            ++store.deletes;
            store.values.erase(number);
            return static_cast<int16_t>(0);
        case LongValueRead: {
            auto found = store.values.find(number);
            if (found == store.values.end())
                return static_cast<int16_t>(23);
            ++store.reads;
            int32_t size = static_cast<int32_t>(found->second.size());
            // Room is made before Data() is asked for, since the copy needs the block at its full
            // size. The four spare bytes are not part of the value, so SetLength then states the
            // true size.
            block->Resize(size + 4);
            std::memcpy(block->Data(), found->second.data(), found->second.size());
            block->SetLength(size);
            return static_cast<int16_t>(0);
        }
        default:
            return static_cast<int16_t>(1);
        }
    };
    f.longValuePart = [](FileSession*, ListObject*, const uint8_t address[4], MemoryBlock* block,
                         int32_t offset, int32_t length) {
        auto found = LongValues().values.find(FakeLongValues::Block(address));
        if (found == LongValues().values.end())
            return static_cast<int16_t>(23);
        // What is left of the value from the offset on, which must not lie past its end. For a 10
        // byte value and offset 6, size is 4: asking for 8 bytes copies 4 and returns 1, asking
        // for 4 copies 4 and returns 0.
        int32_t size = static_cast<int32_t>(found->second.size()) - offset;
        int32_t n = size < length ? size : length;
        block->Resize(n + 4);
        std::memcpy(block->Data(), found->second.data() + offset, static_cast<size_t>(n));
        block->SetLength(n);
        return static_cast<int16_t>(size < length ? 1 : 0);
    };
    f.longValueLength = [](FileSession*, ListObject*, const uint8_t address[4], int32_t* length) {
        auto found = LongValues().values.find(FakeLongValues::Block(address));
        if (found == LongValues().values.end())
            return static_cast<int16_t>(23);
        *length = static_cast<int32_t>(found->second.size());
        return static_cast<int16_t>(0);
    };
}

// Lists in cells are handled as untyped pointers through `containers`, while `table.lists` sees
// them as ListObject. Both sets cast to FakeList, so they must only be given lists made as
// FakeList.
inline void InstallLists(ValueContainerOperations& containers, RowServiceTable& table) {
    ContainerOperations& l = containers.lists;
    l.destroy = [](void* list) { delete static_cast<FakeList*>(list); };
    l.copy = [](const void* list, int16_t*) -> void* {
        return new FakeList(*static_cast<const FakeList*>(list));
    };
    l.storedSize = [](void* list) {
        return static_cast<int32_t>(static_cast<FakeList*>(list)->stored.size());
    };
    l.writeStored = [](void* list, MemoryBlock& block) {
        const Bytes& stored = static_cast<FakeList*>(list)->stored;
        block.Resize(static_cast<int32_t>(stored.size()) + 4);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!stored.empty())
            std::memcpy(block.Data(), stored.data(), stored.size());
        block.SetLength(static_cast<int32_t>(stored.size()));
        return true;
    };
    // Takes any bytes as a valid list and never touches the error. The new list is unchanged, and
    // whoever receives it releases it through destroy.
    l.readStored = [](const uint8_t* bytes, int32_t length, int16_t*) -> void* {
        auto* list = new FakeList();
        list->stored.assign(bytes, bytes + length);
        return list;
    };
    table.lists.isChanged = [](const ListObject* list) {
        return reinterpret_cast<const FakeList*>(list)->changed;
    };
    table.lists.clearChanged = [](ListObject* list) { reinterpret_cast<FakeList*>(list)->changed = false; };
}

// Installs the stand-ins and puts the previous tables back afterwards.
class RowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallRowOperations();
        m_savedServices = RowServices();
        m_savedContainers = ValueContainers();
        RowServiceTable& table = RowServices();
        // Starts from an empty table, so no operation from before stays behind. It must come
        // before the Install calls, which fill in the groups one after another.
        table = RowServiceTable{};
        InstallRowStandIns(table);
        InstallDefinitions(table);
        InstallReferences(table);
        InstallLongValues(table);
        // Ignores the calculation's bytes and answers the running count: the first evaluation
        // gives 1, the second 2. A repeated evaluation therefore shows in the value itself.
        table.evaluator.evaluateToCell = [](DataSession*, const uint8_t*, int32_t, ValueCell& out) {
            out.SetInteger(++Evaluations());
            return true;
        };
        InstallLists(ValueContainers(), table);
        // Definitions here are the stand-ins above, never real ones.
        ValueContainers().definitions = ContainerStandIns().definitions;
        // These values live as long as the program, so without the reset counts and stored blocks
        // of an earlier test would leak into this one.
        LongValues() = FakeLongValues{};
        Evaluations() = 0;
        AssignmentRefused = false;
        // Dates keep every part: the default formats show them all.
        ValueEnvironment& environment = ValueDefaults();
        // Copied before the loop below changes the formats through the reference.
        m_savedEnvironment = environment;
        for (auto& format : environment.defaultDateFormats)
            format.SetBytes(FullDateFormat, sizeof FullDateFormat);
        environment.defaultDateFormatsSet = true;
    }
    void TearDown() override {
        m_rows.clear();
        RowServices() = m_savedServices;
        ValueContainers() = m_savedContainers;
        ValueDefaults() = m_savedEnvironment;
    }

    // Day, month, year, hours, minutes, seconds and hundredths, coded.
    static constexpr uint8_t FullDateFormat[] = {7,  '.', 4,  '.', 2,  ' ',  11, ':',
                                                 13, ':', 14, '.', 15, 0x7F, 1};

    // A row over a definition that the test keeps.
    ListObject* NewRow(FakeDefinition& definition) {
        // m_rows owns the row and frees it in TearDown, so a test must not delete the pointer it
        // gets. A failed initialisation is reported, but the row is still returned.
        auto* row = new ListObject();
        int16_t error = 0;
        row->InitRowWithDefinition(definition.AsDefinition(), false, false, error);
        EXPECT_EQ(error, 0);
        m_rows.emplace_back(row);
        return row;
    }
    // A list of the storage kind, over a definition the test keeps or none.
    ListObject* NewList(int32_t kind, FakeDefinition* definition = nullptr) {
        auto* list = new ListObject();
        int16_t error = 0;
        if (definition != nullptr)
            list->InitListWithDefinition(kind, definition->AsDefinition(), true, false, error);
        else
            list->InitList(kind, error);
        EXPECT_EQ(error, 0);
        m_rows.emplace_back(list);
        return list;
    }
    // Initialised without a definition, for tests that begin before one is attached. m_rows owns
    // this row too.
    ListObject* NewFreeRow() {
        auto* row = new ListObject();
        int16_t error = 0;
        row->InitRow(error);
        m_rows.emplace_back(row);
        return row;
    }
    // A row whose packed data are the bytes, made present.
    ListObject* RowWithBytes(FakeDefinition& definition, const Bytes& bytes) {
        ListObject* row = NewRow(definition);
        // The bytes go in as given, without conversion, so they must already have the packed
        // layout that the definition's fields call for.
        row->AppendRowData(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        row->SetRowPresent(true);
        return row;
    }
    // Binds a row to a data file slot (a stand-in address: the row code only
    // hands it to the installed operations).
    void Bind(ListObject& row) { row.BindToSlot(reinterpret_cast<DataFileSlot*>(&m_slot), nullptr); }

    struct Deleter {
        void operator()(ListObject* row) const { delete row; }
    };
    std::vector<std::unique_ptr<ListObject, Deleter>> m_rows;
    RowServiceTable m_savedServices;
    ValueContainerOperations m_savedContainers;
    ValueEnvironment m_savedEnvironment;
    // Only its address is used, as a pointer that is not null and stays valid for the whole test.
    int m_slot = 0;
};

// The packed bytes of a row as they stand.
inline Bytes Data(const ListObject& row) {
    const uint8_t* bytes = row.RowData();
    return bytes == nullptr ? Bytes{} : Bytes(bytes, bytes + row.RowDataLength());
}

// The packed bytes after packing.
inline Bytes Packed(ListObject& row) {
    // Packing alters the row itself, so a later call to Data sees the packed form as well.
    row.PackRow(false, false);
    return Data(row);
}

inline std::string Hex(const Bytes& bytes) {
    std::string text;
    char part[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The buffer holds a space, two digits and the closing zero. The first byte has no space
        // before it: 0A and FF give "0A FF".
        std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += part;
    }
    return text;
}

inline String255 NameText(const std::string& text) {
    String255 out;
    out.SetBytes(text.data(), static_cast<int32_t>(text.size()));
    return out;
}

// A definition's stored bytes, written over bytes that are not zeros.
inline std::vector<uint8_t> StoredDefinition(const RecordDefinition& definition) {
    // The filler makes a byte that WriteStored skips show up as EE, where a zeroed buffer would
    // hide the gap.
    std::vector<uint8_t> bytes(static_cast<size_t>(definition.StoredSize()), 0xEE);
    definition.WriteStored(bytes.data());
    return bytes;
}

// A field of a definition filled in by hand.
struct HandField {
    int32_t valueType;
    uint8_t subtype;
    int32_t length;
};

// The fields in their order (named "Field1", "Field2" ... when asked), an
// index on field 1 when asked and a name in the definition's name list
// when asked.
inline void FillByHand(RecordDefinition& definition, const std::vector<HandField>& fields, bool named,
                       bool indexed, bool listName) {
    int16_t n = 0;
    for (const HandField& field : fields) {
        // Raised before use, because field numbers start at 1.
        ++n;
        if (named)
            definition.SetFieldName(n, NameText("Field" + std::to_string(n)));
        FieldType type;
        type.valueType = field.valueType;
        type.subtype = field.subtype;
        type.length = field.length;
        definition.SetFieldType(n, type);
    }
    if (indexed)
        definition.SetIndexInfo(1, IndexSegment{1, 0, 0, 0, 0}, 1);
    if (listName)
        definition.AddNameToBlock(NameText("Orders"), true, false);
}

inline void SetInteger(ListObject& row, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    row.SetColumnValue(column, cell, false, false);
}

// The length is passed along with the text, so zero bytes inside it do not cut it short.
inline void SetText(ListObject& row, int16_t column, const std::string& text) {
    FullValueCell cell;
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    row.SetColumnValue(column, cell, false, false);
}

inline std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // When the cell yields no bytes the length is forced to 0, which gives an empty string.
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(bytes != nullptr ? length : 0));
}

// The line of `actual` holds the bytes the line of `expected` holds and,
// past line 0, reads the same text from each of its first `columns` cells.
inline void ExpectSameLine(ListObject& actual, ListObject& expected, int32_t line, int16_t columns) {
    BlockPosition at;
    int32_t length = 0;
    expected.LineBytes(line, at, length);
    // The expected bytes are copied out now, because `at` and `length` are used again for the
    // other list's line.
    const std::vector<uint8_t> bytes(at.Address(), at.Address() + length);
    actual.LineBytes(line, at, length);
    EXPECT_EQ(std::vector<uint8_t>(at.Address(), at.Address() + length), bytes) << line;
    FullValueCell value;
    for (int16_t column = 1; line > 0 && column <= columns; ++column) {
        actual.GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, value, false);
        // Kept as a string of its own, since the next call overwrites `value` with the expected
        // list's cell.
        const std::string read = TextOf(value);
        expected.GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, value, false);
        EXPECT_EQ(read, TextOf(value)) << line << "," << column;
    }
}

// The row's own operations with real record definitions installed, and the
// tables put back afterwards.
class RealDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before InstallRowOperations, unlike in RowTest, so whatever that call and the
        // built-in definitions put into the two tables is undone in TearDown.
        m_savedServices = RowServices();
        m_savedContainers = ValueContainers();
        InstallRowOperations();
        // A failure here skips the test body, but TearDown still runs and restores the tables.
        ASSERT_TRUE(BuildBuiltInDefinitions());
    }
    void TearDown() override {
        RowServices() = m_savedServices;
        ValueContainers() = m_savedContainers;
    }
    RowServiceTable m_savedServices;
    ValueContainerOperations m_savedContainers;
};

// One byte of a good stored form changed, and the form cut at keep bytes
// when keep is not 0.
struct Damage {
    const char* what;
    // Counted in the full form, as the byte is changed before the cut, and it must lie inside that
    // form. For a cut alone, `value` repeats the byte already there.
    size_t offset;
    uint8_t value;
    size_t keep;
};

// Every damaged copy of the good form is refused with error 1 by the
// reader, read(bytes, error), which answers a pointer to what it read.
template <typename Reader>
void ExpectAllRefused(const Bytes& good, std::initializer_list<Damage> cases, Reader read) {
    for (const Damage& c : cases) {
        // A fresh copy for each case, so one damage never adds to another.
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        if (c.keep != 0)
            bytes.resize(c.keep);
        // Starts at a value that is not the expected one, so a reader that answers null without
        // setting the error fails the check as well.
        int16_t error = -1;
        EXPECT_EQ(read(bytes, error), nullptr) << c.what;
        EXPECT_EQ(error, 1) << c.what;
    }
}

} // namespace row_test
