// Record definitions: the built-in definitions, fields and their lookup,
// indexes, the name list and the stored form.
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "tests/core/row_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets the tests write names as plain literals where the calls take counted strings.
String255 Text(const char* text) {
    return String255(text);
}

// Takes the length from the counted string instead of looking for a terminator, so a whole text
// can be compared and printed by the test macros.
std::string Std(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The fixture owns the definitions that New and Read hand out. They are held by pointer, so when
// the vector grows only the pointers move, and a reference taken earlier in a test stays valid.
class RecordDefinitionTest : public row_test::RealDefinitionsTest {
protected:
    // The definitions go first, so that none is left when the base fixture takes down what it set
    // up.
    void TearDown() override {
        m_definitions.clear();
        RealDefinitionsTest::TearDown();
    }

    // The error starts at -1 so that the check proves the constructor wrote 0. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    RecordDefinition& New() {
        int16_t error = -1;
        m_definitions.emplace_back(new RecordDefinition(error));
        EXPECT_EQ(error, 0);
        return *m_definitions.back();
    }
    // Returns null when the bytes are refused, with the reason in error. The fixture keeps
    // ownership of a definition that was read, so callers must not delete the pointer.
    RecordDefinition* Read(const Bytes& bytes, int16_t& error) {
        RecordDefinition* definition =
            RecordDefinition::FromStored(bytes.data(), static_cast<int32_t>(bytes.size()), error);
        if (definition != nullptr)
            m_definitions.emplace_back(definition);
        return definition;
    }
    // The buffer is exactly StoredSize long and filled with 0xEE. A byte that WriteStored leaves
    // out then shows as 0xEE, where a zeroed buffer would make it look like a genuine zero.
    static Bytes Stored(const RecordDefinition& definition) {
        Bytes bytes(static_cast<size_t>(definition.StoredSize()), 0xEE);
        definition.WriteStored(bytes.data());
        return bytes;
    }
    // Fields named in order, each of type integer.
    RecordDefinition& WithFields(const std::vector<const char*>& names) {
        RecordDefinition& definition = New();
        // Field numbers start at 1, hence the increment before the first use. An empty name still
        // makes a field, because the type is set under the same number.
        int16_t n = 0;
        for (const char* name : names) {
            definition.SetFieldName(++n, Text(name));
            FieldType type;
            type.valueType = TypeInteger;
            definition.SetFieldType(n, type);
        }
        return definition;
    }
    // Gives the number of the field, or 0 when no field has the name. Starting at -1 shows that
    // FindField writes its result on failure too.
    static int16_t Find(RecordDefinition& definition, const char* name, bool caseBlind = false) {
        int16_t n = -1;
        definition.FindField(Text(name), n, caseBlind);
        return n;
    }

    std::vector<std::unique_ptr<RecordDefinition>> m_definitions;
};

TEST_F(RecordDefinitionTest, BuiltInDefinitionsDescribeThemselves) {
    RecordDefinition* fields = FieldListDefinition();
    RecordDefinition* indexes = IndexListDefinition();
    ASSERT_NE(fields, nullptr);
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(fields->FieldCount(), 12);
    EXPECT_EQ(indexes->FieldCount(), 3);
    // Here the description closes on itself: the list holding the fields of the field list
    // definition is described by that same definition, and so is the field list of the index list
    // definition.
    EXPECT_EQ(fields->FieldList()->Definition(), fields);
    EXPECT_EQ(indexes->FieldList()->Definition(), fields);
    EXPECT_EQ(fields->FieldList()->RowColumnCount(), 12);

    String255 name;
    fields->FieldName(7, name);
    EXPECT_EQ(Std(name), "RDF7");
    indexes->FieldName(2, name);
    EXPECT_EQ(Std(name), "RDI2");

    // The last row asks for column 13 of a definition with 12 fields. A number beyond the count is
    // answered as binary without a length, not as an error.
    struct Case {
        RecordDefinition* definition;
        int16_t column;
        int32_t type;
        uint8_t subtype;
        int32_t length;
    } cases[] = {
        {fields, 1, TypeInteger, 0, 0},      {fields, 2, TypeCharacter, 0, 255},
        {fields, 3, TypeCharacter, 0, 255},  {fields, 4, TypeInteger, 32, 0},
        {fields, 5, TypeBinary, 0, 0},       {fields, 6, TypeInteger, 0, 0},
        {fields, 7, TypeBinary, 0, 0},       {fields, 12, TypeInteger, 0, 0},
        {indexes, 1, TypeBinary, 0, 0},      {indexes, 2, TypeCharacter, 0, 255},
        {indexes, 3, TypeCharacter, 0, 255}, {fields, 13, TypeBinary, 0, 0},
    };
    for (const Case& c : cases) {
        FieldType type;
        c.definition->FieldType(c.column, type);
        EXPECT_EQ(type.valueType, c.type) << c.column;
        EXPECT_EQ(type.subtype, c.subtype) << c.column;
        EXPECT_EQ(type.length, c.length) << c.column;
    }
    EXPECT_EQ(fields->FieldColumn4(3), 1);
}

TEST_F(RecordDefinitionTest, FieldColumnsHoldWhatIsSet) {
    RecordDefinition& definition = New();
    EXPECT_FALSE(definition.IsChanged());
    FieldType type;
    type.valueType = TypeCharacter;
    type.subtype = 7;
    type.length = 70000; // limited to 65535, the mark of the type's default length
    // Setting field 3 of an empty definition extends it to three fields, so fields 1 and 2 come
    // into being without being set.
    definition.SetFieldType(3, type);
    EXPECT_EQ(definition.FieldCount(), 3);
    EXPECT_TRUE(definition.IsChanged());
    FieldType read;
    definition.FieldType(3, read);
    EXPECT_EQ(read.valueType, TypeCharacter);
    EXPECT_EQ(read.subtype, 7);
    EXPECT_EQ(read.length, UnlimitedTypeLength);
    // A type without a length has no default length; only the mark stands
    // for the default.
    RecordDefinition& other = New();
    type.valueType = TypeInteger;
    type.length = 65535;
    other.SetFieldType(1, type);
    other.FieldType(1, read);
    EXPECT_EQ(read.length, 0);
    type.valueType = TypeBinary;
    // One below the mark, so this is an ordinary length and comes back unchanged.
    type.length = 65534;
    other.SetFieldType(1, type);
    other.FieldType(1, read);
    EXPECT_EQ(read.length, 65534);
    // Field 1 was made by the extension: a packed 0 reads as character.
    definition.FieldType(1, read);
    EXPECT_EQ(read.valueType, TypeCharacter);
    EXPECT_EQ(read.length, 0);
    // Field 4 lies beyond the count and reads as binary, unlike field 1, which exists but was
    // never given a type.
    definition.FieldType(4, read);
    EXPECT_EQ(read.valueType, TypeBinary);

    definition.SetFieldText(2, Text("the text"));
    definition.SetFieldColumn4(2, 3);
    // The negative low part spills into the high one. Reading gives the low fifteen bits of -2,
    // which are 0x7FFE or 32766, and -1 as the high part although 0 was passed: -1 * 32768 + 32766
    // = -2.
    definition.SetFieldColumn6(2, -2, 0);
    String255 text;
    definition.FieldText(2, text);
    EXPECT_EQ(Std(text), "the text");
    EXPECT_EQ(definition.FieldColumn4(2), 3);
    // Column 4 of a field beyond the count reads as 1, not 0.
    EXPECT_EQ(definition.FieldColumn4(9), 1);
    int16_t high = 0;
    EXPECT_EQ(definition.FieldColumn6(2, high), 0x7FFE);
    EXPECT_EQ(high, -1);
    definition.SetFieldColumn6(2, 0, 9);
    EXPECT_EQ(definition.FieldColumn6(2, high), 0);
    EXPECT_EQ(high, 9);
    EXPECT_TRUE(definition.IsSimpleField(3));
    // Field 2 has a text and column values by now, but neither a name nor a type was set. It still
    // counts as free, as does field 10 beyond the count.
    EXPECT_TRUE(definition.IsFieldFree(2));
    EXPECT_TRUE(definition.IsFieldFree(10));
}

TEST_F(RecordDefinitionTest, FindFieldTellsNamesWithTheSamePrefixApart) {
    // Three names begin alike and \"Cust\" is itself the beginning of two others, so a search that
    // compared only the first characters would give a wrong number.
    RecordDefinition& definition = WithFields({"Customer1", "Other", "Customer2", "Cust"});
    EXPECT_EQ(Find(definition, "Customer1"), 1);
    EXPECT_EQ(Find(definition, "Customer2"), 3);
    EXPECT_EQ(Find(definition, "Cust"), 4);
    EXPECT_EQ(Find(definition, "Customer3"), 0);
    EXPECT_EQ(Find(definition, "customer2"), 0);
    EXPECT_EQ(Find(definition, "customer2", true), 3);
    // Searching for an empty name finds nothing; it does not stop at some nameless field.
    EXPECT_EQ(Find(definition, ""), 0);

    // Renaming moves the lookup entry with the name.
    definition.SetFieldName(1, Text("Customer9"));
    EXPECT_EQ(Find(definition, "Customer1"), 0);
    EXPECT_EQ(Find(definition, "Customer9"), 1);
    EXPECT_FALSE(definition.IsFieldFree(1));
}

TEST_F(RecordDefinitionTest, DeleteFieldRenumbersTheLookup) {
    RecordDefinition& definition = WithFields({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
    // The fields behind the deleted one move down by one: Gamma from 3 to 2, Delta from 4 to 3 and
    // Epsilon from 5 to 4. The lookup has to follow, or it would point one field too far.
    definition.DeleteField(2);
    EXPECT_EQ(definition.FieldCount(), 4);
    EXPECT_EQ(Find(definition, "Epsilon"), 4);
    EXPECT_EQ(Find(definition, "Gamma"), 2);
    EXPECT_EQ(Find(definition, "Alpha"), 1);
    EXPECT_EQ(Find(definition, "Beta"), 0);
    String255 name;
    definition.FieldName(4, name);
    EXPECT_EQ(Std(name), "Epsilon");

    // Clearing keeps the place; the lookup forgets the name.
    definition.ClearField(1);
    EXPECT_EQ(definition.FieldCount(), 4);
    EXPECT_TRUE(definition.IsFieldFree(1));
    EXPECT_EQ(Find(definition, "Alpha"), 0);
    EXPECT_EQ(Find(definition, "Delta"), 3);

    // A lookup rebuilt from the names agrees with the one kept up.
    definition.BuildNameIndex();
    EXPECT_EQ(Find(definition, "Epsilon"), 4);
    EXPECT_EQ(Find(definition, "Alpha"), 0);
}

// A usage map of field numbers as the renumbering code keeps one.
struct UsageMap {
    std::map<int32_t, int32_t> values;
    int32_t mode = 0;
    // A missing key and a stored 0 give the same answer, so both mean an unused field.
    int32_t Find(int32_t key) const {
        auto found = values.find(key);
        return found == values.end() ? 0 : found->second;
    }
    void Set(int32_t key, int32_t value) { values[key] = value; }
    // Both ends belong to the range. The keys stay in the map and only their values become 0,
    // which Find cannot tell from a missing key.
    void ClearValuesInRange(int32_t low, int32_t high) {
        for (auto& [key, value] : values)
            if (key >= low && key <= high)
                value = 0;
    }
    // Only records the value, so that a test can see whether the renumbering marked the map.
    void SetMode(int32_t value) { mode = value; }
};

TEST_F(RecordDefinitionTest, RemoveUnusedFieldsClearsAndClosesUp) {
    // Fields 2 and 4 are unused; field 3 has no name; 400 is a stray entry.
    auto usage = [] {
        // The values 7 and 9 merely have to differ from 0 to mark a field as used. They also
        // differ from the new numbers 1 and 2, so an entry that was not rewritten would be
        // noticed.
        UsageMap map;
        map.Set(1, 7);
        map.Set(5, 9);
        map.Set(400, 3);
        return map;
    };
    struct Case {
        bool renumber;
        int16_t count;
        std::vector<int32_t> numbers; // the map's entries for 1 to 5
    };
    // Without renumbering, the count stays 5 and the usage values are left alone. With it, Alpha
    // and Epsilon remain as fields 1 and 2, and the map entry under each old number now holds the
    // new one: 1 gives 1 and 5 gives 2.
    const Case cases[] = {{false, 5, {7, 0, 0, 0, 9}}, {true, 2, {1, 0, 0, 0, 2}}};
    for (const Case& c : cases) {
        RecordDefinition& definition = WithFields({"Alpha", "Beta", "", "Delta", "Epsilon"});
        UsageMap map = usage();
        bool cleared = false;
        bool renumbered = true;
        definition.RemoveUnusedFields(map, c.renumber, cleared, renumbered);
        EXPECT_TRUE(cleared);
        // The renumbered flag starts as true, so the case without renumbering shows that the call
        // resets it.
        EXPECT_EQ(renumbered, c.renumber);
        EXPECT_EQ(map.mode, c.renumber ? 1 : 0);
        ASSERT_EQ(definition.FieldCount(), c.count);
        for (int32_t n = 1; n <= 5; ++n)
            EXPECT_EQ(map.Find(n), c.numbers[n - 1]) << "field " << n;
        EXPECT_EQ(Find(definition, "Beta"), 0);
        EXPECT_EQ(Find(definition, "Delta"), 0);
        // Epsilon moves from 5 to 2 because the nameless field 3 is closed up along with the
        // cleared fields 2 and 4.
        EXPECT_EQ(Find(definition, "Epsilon"), c.renumber ? 2 : 5);
        // Once the map translates old numbers into new ones, a leftover usage value would pass for
        // a field number. The entry for 400, which is no field here, is therefore set to 0 when
        // renumbering.
        EXPECT_EQ(map.Find(400), c.renumber ? 0 : 3);
    }

    // Nothing cleared: nothing renumbered, even when asked.
    RecordDefinition& definition = WithFields({"Alpha", ""});
    UsageMap map;
    map.Set(1, 1);
    // Both flags start as true, so the two false results must have been written by the call.
    bool cleared = true;
    bool renumbered = true;
    definition.RemoveUnusedFields(map, true, cleared, renumbered);
    EXPECT_FALSE(cleared);
    EXPECT_FALSE(renumbered);
    // Field 2 is unused but has no name, so there was nothing to clear. It stays, because closing
    // up depends on at least one field having been cleared.
    EXPECT_EQ(definition.FieldCount(), 2);
}

TEST_F(RecordDefinitionTest, FindNextFieldByPrefixOrExactly) {
    RecordDefinition& definition = WithFields({"Name", "NameFirst", "Other", "NAMELAST"});
    // The number goes in as the field to search after and comes out as the one found. Starting
    // with 0 covers the fields from the first, and passing the result back continues the search.
    int16_t n = 0;
    EXPECT_TRUE(definition.FindNextField(Text("Name"), n, false, false));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(definition.FindNextField(Text("Name"), n, false, false));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(definition.FindNextField(Text("Name"), n, false, false));
    // A failed search sets the number back to 0, so the next call begins at the first field again.
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(definition.FindNextField(Text("name"), n, true, false));
    n = 1;
    EXPECT_TRUE(definition.FindNextField(Text("name"), n, true, false));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(definition.FindNextField(Text("name"), n, true, false));
    // Ignoring case reaches NAMELAST, which the search with exact case above passed over.
    EXPECT_EQ(n, 4);
    n = 1;
    // The last argument asks for the whole name. The fields after 1 merely begin with it, or
    // differ from it altogether, so nothing is found.
    EXPECT_FALSE(definition.FindNextField(Text("Name"), n, false, true));
    // Without a name, the next number.
    n = 3;
    EXPECT_TRUE(definition.FindNextField(Text(""), n, false, false));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(definition.FindNextField(Text(""), n, false, false));
}

TEST_F(RecordDefinitionTest, CopyingAFieldCarriesItsName) {
    RecordDefinition& source = WithFields({"First", "Second"});
    source.SetFieldText(2, Text("second text"));
    RecordDefinition& target = WithFields({"Old"});
    // Field 1 of the target is overwritten, name included. The lookup must drop \"Old\" and take
    // up \"Second\", which the two searches below check.
    target.CopyFieldFrom(1, &source, 2);
    String255 text;
    target.FieldName(1, text);
    EXPECT_EQ(Std(text), "Second");
    target.FieldText(1, text);
    EXPECT_EQ(Std(text), "second text");
    EXPECT_EQ(Find(target, "Old"), 0);
    EXPECT_EQ(Find(target, "Second"), 1);
    // Within one definition.
    target.CopyFieldFrom(3, &target, 1);
    target.FieldName(3, text);
    EXPECT_EQ(Std(text), "Second");
    // Beyond the other's count the field is cleared.
    target.CopyFieldFrom(1, &source, 9);
    EXPECT_TRUE(target.IsFieldFree(1));
    // Fields 1 and 3 both carried this name until field 1 was cleared. The search must now arrive
    // at the remaining one and not lose the name with the cleared field.
    EXPECT_EQ(Find(target, "Second"), 3);

    target.ClearAll();
    EXPECT_EQ(target.FieldCount(), 0);
    EXPECT_EQ(target.IndexList(), nullptr);
}

TEST_F(RecordDefinitionTest, IndexDescriptorsAndTheirSegments) {
    RecordDefinition& definition = WithFields({"A", "B", "C"});
    // The segment is field 3, length 10, start 2 and two flags; the last argument is the kind.
    // Setting index 2 where there is none yet brings index 1 into being too, so the count is 2.
    definition.SetIndexInfo(2, IndexSegment{3, 10, 2, 1, 0}, 4);
    EXPECT_EQ(definition.IndexCount(), 2);
    EXPECT_EQ(definition.IndexKind(2), 4);
    EXPECT_EQ(definition.IndexSegmentCount(2), 1);
    // The argument is a field number and the answer an index number: field 3 is used by index 2,
    // while field 1 is not yet used by an index.
    EXPECT_EQ(definition.FindIndexByNumber(3), 2);
    EXPECT_EQ(definition.FindIndexByNumber(1), 0);
    // Nine segments are offered to an index that already has one. Nine is the limit, so fields 1
    // to 8 fit and the last append changes nothing; the ninth segment therefore holds field 8.
    for (int16_t field = 1; field <= 9; ++field)
        definition.AppendIndexSegment(2, IndexSegment{field, 0, 0, 0, 1});
    EXPECT_EQ(definition.IndexSegmentCount(2), 9);
    IndexSegment ninth = definition.IndexSegmentInfo(2, 9);
    EXPECT_EQ(ninth.field, 8);
    EXPECT_EQ(ninth.flag2, 1);
    // Asking for a segment beyond the count gives an empty one, recognised by its field number 0.
    EXPECT_EQ(definition.IndexSegmentInfo(2, 10).field, 0);

    // Dropping the first segment, the one with field 3, moves the others up, so field 1 now leads.
    definition.DeleteIndexSegment(2, 1);
    EXPECT_EQ(definition.IndexSegmentCount(2), 8);
    EXPECT_EQ(definition.IndexSegmentInfo(2, 1).field, 1);
    // Position 10 is past the limit of nine segments, so the call is ignored and does not extend
    // the descriptor.
    definition.SetIndexSegmentAt(2, 10, IndexSegment{5});
    EXPECT_EQ(definition.IndexSegmentCount(2), 8);

    // The stored descriptor is 4 + 6 per segment.
    FullValueCell cell;
    definition.IndexList()->GetCellValue(2, IndexColumnDescriptor, TypeAsStored, 0, cell, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // With eight segments left this is 4 + 48 = 52 bytes, so the descriptor shrinks with its
    // segments and keeps no room for nine.
    ASSERT_EQ(length, 4 + 6 * 8);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[5], 1); // segment 1, field 1, big-endian

    // A descriptor whose first byte is not 0 reads as all zero.
    const uint8_t damaged[] = {1, 4, 1, 0, 0, 3, 0, 0, 0, 0};
    cell.SetData(TypeBinary, damaged, sizeof damaged, 0);
    definition.IndexList()->SetCellValue(2, IndexColumnDescriptor, cell, false);
    EXPECT_EQ(definition.IndexKind(2), 0);
    EXPECT_EQ(definition.IndexSegmentCount(2), 0);
    // Setting a kind on a descriptor that reads as all zero starts a new one, which comes with one
    // segment.
    definition.SetIndexKind(2, 5);
    EXPECT_EQ(definition.IndexSegmentCount(2), 1);

    definition.SetIndexName(1, Text("ByName"));
    String255 name;
    definition.IndexName(1, name);
    EXPECT_EQ(Std(name), "ByName");
    // Index 2 moves into the place of the deleted index 1, so its kind 5 is now found under number
    // 1.
    definition.DeleteIndex(1);
    EXPECT_EQ(definition.IndexCount(), 1);
    EXPECT_EQ(definition.IndexKind(1), 5);
    definition.DropIndexList();
    EXPECT_EQ(definition.IndexCount(), 0);
}

TEST_F(RecordDefinitionTest, TheNameListHoldsEachNameOnce) {
    RecordDefinition& definition = New();
    // With true as the second argument the name is added, with false it is taken out. Adding
    // \"Orders\" twice, or an empty name, leaves the list as it was.
    definition.AddNameToBlock(Text("Orders"), true, false);
    definition.AddNameToBlock(Text("Clients"), true, false);
    definition.AddNameToBlock(Text("Orders"), true, false);
    definition.AddNameToBlock(Text(""), true, false);
    std::vector<std::string> names;
    int32_t entry = 0;
    String255 name;
    // The entry number is the place in the walk: 0 starts it, each success moves it on by one, and
    // reaching the end sets it back to 0 for another walk.
    while (definition.NextNameInBlock(entry, name, false))
        names.push_back(Std(name));
    EXPECT_EQ(names, (std::vector<std::string>{"Orders", "Clients"}));
    EXPECT_EQ(entry, 0);
    // A target with room for three characters gets the name cut to \"Cli\". The walk still moves
    // on by a whole entry, from 1 to 2.
    CountedText<3> shortName;
    entry = 1;
    ASSERT_TRUE(definition.NextNameInBlock(entry, shortName, false));
    EXPECT_EQ(Std(shortName), "Cli");
    EXPECT_EQ(entry, 2);

    definition.AddNameToBlock(Text("Orders"), false, false);
    entry = 0;
    ASSERT_TRUE(definition.NextNameInBlock(entry, name, false));
    EXPECT_EQ(Std(name), "Clients");
    EXPECT_FALSE(definition.NextNameInBlock(entry, name, false));
    definition.AddNameToBlock(Text("Clients"), false, false);
    // With the last name gone the name list takes no bytes at all, not even those it needs ahead
    // of its first name.
    EXPECT_EQ(definition.StoredSize(), DefinitionHeaderLength);
}

TEST_F(RecordDefinitionTest, TheStoredFormReadsBackEqual) {
    RecordDefinition& definition = WithFields({"Number", "Customer1", "Customer2"});
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 40;
    definition.SetFieldType(2, type);
    definition.SetFieldText(2, Text("who ordered"));
    definition.SetFieldColumn4(3, 2);
    definition.SetIndexInfo(1, IndexSegment{1, 0, 0, 0, 0}, 3);
    definition.AppendIndexSegment(1, IndexSegment{2, 5, 1, 1, 0});
    definition.SetIndexName(1, Text("ByNumber"));
    definition.AddNameToBlock(Text("Orders"), true, false);
    definition.SetOwnerNumber(-12);
    definition.SetOwnerValue(0x01020304);
    int16_t n = 0;
    // FindField makes the lookup, so that the stored form has one to carry.
    definition.FindField(Text("Number"), n, false); // the lookup exists

    Bytes bytes = Stored(definition);
    ASSERT_EQ(static_cast<int32_t>(bytes.size()), definition.StoredSize());
    // The marker is byte 0 and the header length is in bytes 2 and 3. Bytes 12 to 15 hold the
    // length of the whole form and 22 to 25 the owner value, high byte first: 0x01020304 puts 1 in
    // byte 22 and 4 in byte 25.
    EXPECT_EQ(bytes[0], 129);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 26);
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 12), bytes.size());
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(bytes[25], 4);

    int16_t error = -1;
    RecordDefinition* read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read->FieldCount(), 3);
    EXPECT_EQ(read->IndexCount(), 1);
    EXPECT_EQ(read->OwnerNumber(), -12);
    EXPECT_EQ(read->OwnerValue(), 0x01020304u);
    EXPECT_EQ(read->FieldList()->Definition(), FieldListDefinition());
    EXPECT_EQ(read->IndexList()->Definition(), IndexListDefinition());
    String255 text;
    read->FieldName(3, text);
    EXPECT_EQ(Std(text), "Customer2");
    read->FieldText(2, text);
    EXPECT_EQ(Std(text), "who ordered");
    read->FieldType(2, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(type.length, 40);
    EXPECT_EQ(read->FieldColumn4(3), 2);
    EXPECT_EQ(read->IndexSegmentCount(1), 2);
    EXPECT_EQ(read->IndexSegmentInfo(1, 2).length, 5);
    read->IndexName(1, text);
    EXPECT_EQ(Std(text), "ByNumber");
    int32_t entry = 0;
    ASSERT_TRUE(read->NextNameInBlock(entry, text, false));
    EXPECT_EQ(Std(text), "Orders");
    EXPECT_EQ(Find(*read, "Customer2"), 3);
    // Writing what was read must give identical bytes. This also covers parts of the form that
    // have no check of their own above.
    EXPECT_EQ(Stored(*read), bytes);

    // A copy stores the same bytes.
    int16_t copyError = -1;
    RecordDefinition copy(*read, copyError);
    EXPECT_EQ(copyError, 0);
    EXPECT_EQ(Stored(copy), bytes);
}

TEST_F(RecordDefinitionTest, WithoutFieldsOnlyTheHeaderAndTheNamesAreWritten) {
    RecordDefinition& definition = New();
    definition.AddNameToBlock(Text("Orders"), true, false);
    Bytes bytes = Stored(definition);
    // The header takes 26 bytes, the start of the name list 4, and \"Orders\" 7: a length byte and
    // six characters. That is 37 in all, with the length byte at 26 + 4 = 30.
    ASSERT_EQ(bytes.size(), 26u + 4 + 7);
    // The positions at 4 and 8 both equal the header length, because no field list or index list
    // takes up room before the names.
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 4), 26u);
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 8), 26u);
    // A lookup position equal to the length of the whole form means that no lookup follows.
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 18), bytes.size());
    EXPECT_EQ(bytes[30], 6);
    int16_t error = -1;
    RecordDefinition* read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->FieldCount(), 0);
    EXPECT_EQ(Stored(*read), bytes);
}

TEST_F(RecordDefinitionTest, TheOlderHeaderOf22Bytes) {
    // Owner value in byte 1, no lookup; a name list with one entry and a
    // length byte 0 after it.
    Bytes bytes = {129, 77, 0, 22, 0, 0, 0, 22, 0, 0, 0, 22, 0, 0, 0, 33, 0, 5, 0, 0, 0, 0};
    // After four leading bytes comes the length 4 with \"Cust\". The length 0 ends the list, so
    // the 9 behind it is not taken as a name. These 11 bytes and the 22 of the header make the 33
    // stated in the header.
    const uint8_t names[] = {0, 0, 0, 0, 4, 'C', 'u', 's', 't', 0, 9};
    bytes.reserve(bytes.size() + sizeof names);
    bytes.insert(bytes.end(), names, names + sizeof names);
    int16_t error = -1;
    RecordDefinition* read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read->OwnerValue(), 77u);
    EXPECT_EQ(read->OwnerNumber(), 5);
    EXPECT_EQ(read->FieldCount(), 0);
    int32_t entry = 0;
    String255 name;
    ASSERT_TRUE(read->NextNameInBlock(entry, name, false));
    EXPECT_EQ(Std(name), "Cust");
    EXPECT_FALSE(read->NextNameInBlock(entry, name, false));
    // Written again it has the current header and the cut name list.
    Bytes again = Stored(*read);
    // The names now take 4 + 5 = 9 bytes, without the 0 and the 9 that followed them. The owner
    // value has left byte 1 for the four bytes at the end of the longer header, with 77 in the
    // lowest, byte 25.
    ASSERT_EQ(again.size(), 26u + 9);
    EXPECT_EQ(again[1], 0);
    EXPECT_EQ(again[25], 77);
}

TEST_F(RecordDefinitionTest, DamagedFormsAreRefusedWithError1) {
    RecordDefinition& definition = WithFields({"Number", "Name"});
    definition.AddNameToBlock(Text("Orders"), true, false);
    const Bytes good = Stored(definition);
    // Each row gives an offset, the byte to put there, and a length to cut the form to, where 0
    // means no cut. Rows that write 129 at offset 0 leave the marker as it is and test the cut
    // alone.
    row_test::ExpectAllRefused(good,
                               {
                                   {"three bytes", 0, 129, 3},
                                   {"another marker", 0, 128, 0},
                                   {"header longer than the bytes", 3, 200, 0},
                                   {"header shorter than its length field", 3, 3, 0},
                                   {"field list before the header", 7, 10, 0},
                                   {"name list after the lookup", 8, 0x7F, 0},
                                   {"lookup beyond the bytes", 21, 255, 0},
                                   {"total beyond the bytes", 15, 255, 0},
                                   {"cut inside the field list", 0, 129, 40},
                                   {"field list damaged", 26, 0x55, 0},
                               },
                               [this](const Bytes& bytes, int16_t& error) { return Read(bytes, error); });
    // A damaged lookup is rebuilt, not refused.
    Bytes bytes = good;
    // Bytes 18 to 21 of the header say where the lookup starts. What it holds can be made again
    // from the field names, so damage there costs no data.
    size_t lookup = ReadBigEndian32(bytes.data() + 18);
    bytes[lookup + 5] = 9; // the form number
    int16_t error = -1;
    RecordDefinition* read = Read(bytes, error);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Find(*read, "Name"), 2);
}

TEST_F(RecordDefinitionTest, FuzzedFormsStayWithinTheirBytes) {
    RecordDefinition& definition = WithFields({"Number", "Name", "Customer1"});
    definition.SetIndexInfo(1, IndexSegment{1}, 1);
    definition.AddNameToBlock(Text("Orders"), true, false);
    int16_t n = 0;
    // Makes the lookup, so that the random changes can hit it as well.
    definition.FindField(Text("Name"), n, false);
    const Bytes good = Stored(definition);
    // The fixed seed gives the same sequence of changes in every run, so a failing round can be
    // reached again.
    std::mt19937 random(6);
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20000; ++round) {
        // The time limit keeps slow builds bearable. They get through fewer rounds, and the test
        // does not require a certain number of them.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
            break;
        Bytes bytes = good;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        // An exact-size copy lets a checker see any read past the end.
        int16_t error = 0;
        std::unique_ptr<RecordDefinition> read(
            RecordDefinition::FromStored(bytes.data(), static_cast<int32_t>(bytes.size()), error));
        // Some changes still leave a readable form, so either outcome is allowed. The error must
        // agree with it: 0 with a definition, anything else without one.
        if (read != nullptr) {
            EXPECT_EQ(error, 0);
            // A definition that was accepted must also be fit to be written. The buffer has
            // exactly the size it reports, so StoredSize and WriteStored have to agree on damaged
            // input as well.
            Bytes again(static_cast<size_t>(read->StoredSize()));
            read->WriteStored(again.data());
        } else {
            EXPECT_NE(error, 0);
        }
    }
}

TEST_F(RecordDefinitionTest, AListCarriesItsDefinitionInItsStoredForm) {
    RecordDefinition& definition = WithFields({"Number", "Name"});
    FieldType type;
    type.valueType = TypeCharacter;
    definition.SetFieldType(2, type);
    auto* list = new ListObject();
    int16_t error = -1;
    list->InitListWithDefinition(1, &definition, false, true, error);
    ASSERT_EQ(error, 0);
    std::unique_ptr<ListObject> owned(list);
    int32_t line = 0;
    // AddLine returns an error number and hands back the number of the new line through its
    // argument, which the cells below are stored under.
    ASSERT_EQ(list->AddLine(line), 0);
    FullValueCell cell;
    cell.SetInteger(41);
    list->SetCellValue(line, 1, cell, false);
    cell.SetData(TypeCharacter, "Ann", 3, 0);
    list->SetCellValue(line, 2, cell, false);

    Bytes bytes(static_cast<size_t>(list->StoredSize(false)));
    list->WriteStored(bytes.data(), false);
    std::unique_ptr<ListObject> read(
        ListObject::ReadStored(bytes.data(), static_cast<int32_t>(bytes.size()), error));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(error, 0);
    // The definition asked for here was made from the list's own bytes; ReadStored was given no
    // other source for the two columns.
    ASSERT_NE(read->Definition(), nullptr);
    EXPECT_EQ(read->Definition()->FieldCount(), 2);
    EXPECT_EQ(read->ColumnCount(), 2);
    read->GetCellValue(1, 1, TypeAsStored, 0, cell, false);
    EXPECT_EQ(cell.GetInteger(), 41);
    read->GetCellValue(1, 2, TypeAsStored, 0, cell, false);
    const uint8_t* text = nullptr;
    int32_t length = 0;
    cell.GetBytes(text, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "Ann");
}

} // namespace

namespace {

TEST_F(RecordDefinitionTest, MatchingFieldsByName) {
    RecordDefinition& target = WithFields({"Name", "Name1"});
    RecordDefinition& other = WithFields({"Name", "", "Code"});
    other.SetFieldText(1, Text("from the other"));
    // The mapping is indexed by the other definition's field numbers, which start at 1, so three
    // fields need four places. The -1 shows which places the call leaves alone.
    int16_t mapping[4] = {-1, -1, -1, -1};
    // With make-unique, \"Name\" may not double a name of the target. \"Name1\" is taken too, so
    // the field is added as \"Name2\" with number 3. \"Code\" has no counterpart and follows
    // unchanged as field 4.
    target.MatchFieldsByName(other, mapping, true, false, false);
    EXPECT_EQ(mapping[1], 3);
    EXPECT_EQ(mapping[2], -1); // no name: not matched
    EXPECT_EQ(mapping[3], 4);
    String255 text;
    target.FieldName(3, text);
    EXPECT_EQ(Std(text), "Name2");
    target.FieldText(3, text);
    EXPECT_EQ(Std(text), "from the other");
    EXPECT_EQ(Find(target, "Name2"), 3);
    EXPECT_EQ(Find(target, "Code"), 4);

    // Without make-unique the same name maps to the field found, copied over
    // when asked.
    target.MatchFieldsByName(other, mapping, false, false, true);
    EXPECT_EQ(mapping[1], 1);
    EXPECT_EQ(mapping[3], 4);
    target.FieldText(1, text);
    EXPECT_EQ(Std(text), "from the other");
    EXPECT_EQ(target.FieldCount(), 4);
}

TEST_F(RecordDefinitionTest, FlagWordsOfSimpleFieldsAndTheFirstSegment) {
    RecordDefinition& definition = WithFields({"Count"});
    FieldType type;
    type.valueType = TypeList;
    definition.SetFieldType(2, type);
    definition.SetFieldFlag(1, 0x12345678);
    // Field 2 is a list, so the flag word is not kept and reads as 0 below.
    definition.SetFieldFlag(2, 5); // not a simple field
    EXPECT_EQ(definition.FieldColumn12Complement(1), 0x12345678u);
    EXPECT_EQ(definition.FieldColumn12Complement(2), 0u);
    EXPECT_EQ(FieldListDefinition()->FieldColumn12Complement(1), 0u);

    definition.SetIndexInfo(1, IndexSegment{1, 4, 2, 1, 1}, 6);
    uint8_t kind = 0;
    IndexSegment segment = definition.IndexInfo(1, kind);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(segment.field, 1);
    EXPECT_EQ(segment.length, 4);
    EXPECT_EQ(segment.start, 2);
    EXPECT_EQ(segment.flag1, 1);
    EXPECT_EQ(segment.flag2, 1);
}

TEST_F(RecordDefinitionTest, TokenColumnsAndTheCalculationOfARow) {
    RecordDefinition& definition = WithFields({"Total", "Other"});
    const uint8_t tokens[] = {0x81, 0x02, 0x2B, 0x05};
    // The last argument is a kind stored beside the bytes and returned with them. Columns 7 and 8
    // are filled on different fields, so a mix-up of the columns would show.
    definition.SetFieldColumn7Bytes(1, tokens, 4, 3);
    definition.SetFieldColumn8Bytes(2, tokens + 1, 3, 7);
    EXPECT_TRUE(definition.IsChanged());
    // Joins kind and bytes into one text, such as \"3:81 02 2B 05\", so that one comparison covers
    // both. An empty column gives kind 16 and nothing after the colon.
    auto read = [&definition](int16_t n, int16_t column) {
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (column == 7)
            definition.FieldColumn7Bytes(n, kind, bytes, length, false);
        else
            definition.FieldColumn8Bytes(n, kind, bytes, length, false);
        return std::to_string(kind) + ":" + row_test::Hex(Bytes(bytes, bytes + length));
    };
    EXPECT_EQ(read(1, 7), "3:81 02 2B 05");
    EXPECT_EQ(read(2, 8), "7:02 2B 05");
    EXPECT_EQ(read(1, 8), "16:") << "a column without token bytes";
    EXPECT_EQ(read(3, 7), "16:") << "beyond the count";
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    FieldListDefinition()->FieldColumn7Bytes(1, kind, bytes, length, false);
    EXPECT_EQ(length, 0) << "nothing for the built-ins";

    // The stored form keeps them.
    Bytes stored(static_cast<size_t>(definition.StoredSize()));
    definition.WriteStored(stored.data());
    int16_t error = -1;
    RecordDefinition* back = Read(stored, error);
    ASSERT_NE(back, nullptr);
    back->FieldColumn7Bytes(1, kind, bytes, length, false);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(row_test::Hex(Bytes(bytes, bytes + length)), "81 02 2B 05");

    // Rows read and replace the evaluated calculation, column 8.
    const DefinitionOperations& operations = RowServices().definitions;
    ASSERT_TRUE(operations.calculation.Installed());
    operations.calculation(&definition, 2, &bytes, &length);
    EXPECT_EQ(row_test::Hex(Bytes(bytes, bytes + length)), "02 2B 05");
    // One byte replaces the three that were there, and the kind changes from 7 to 9, so nothing of
    // the longer calculation may remain.
    operations.setCalculation(&definition, 2, tokens, 1, 9);
    EXPECT_EQ(read(2, 8), "9:81");
    // Without bytes the kind 9 passed here is not kept either: the column reads as kind 16, like
    // one that was never set.
    operations.setCalculation(&definition, 2, nullptr, 0, 9);
    EXPECT_EQ(read(2, 8), "16:") << "no bytes: no calculation";
}

TEST_F(RecordDefinitionTest, TheKeyOfAnIndex) {
    RecordDefinition& definition = WithFields({"Code", "Name"});
    FieldType text;
    text.valueType = TypeCharacter;
    text.length = 30;
    definition.SetFieldType(2, text);
    definition.SetIndexInfo(1, IndexSegment{2, 10, 0, 1, 0}, 4);
    definition.AppendIndexSegment(1, IndexSegment{1, 0, 0, 0, 0});
    definition.AppendIndexSegment(1, IndexSegment{0, 0, 0, 0, 0}); // no field: left out
    KeyDescriptor key;
    uint8_t kind = 0;
    definition.BuildIndexKey(1, kind, key);
    EXPECT_EQ(kind, 4);
    // Three segments were given, but the one without a field is dropped. The third one here is the
    // record number, which is added at the end and takes four bytes.
    ASSERT_EQ(key.SegmentCount(), 3);
    EXPECT_EQ(key.Segment(0).fieldNumber, 2);
    EXPECT_TRUE(key.Segment(0).fold);
    EXPECT_EQ(key.Segment(1).fieldNumber, 1);
    EXPECT_EQ(key.Segment(1).fieldType, FieldTypeInteger);
    const KeySegment& last = key.Segment(2);
    EXPECT_EQ(last.fieldNumber, KeyFieldRecordNumber);
    EXPECT_TRUE(last.noLeadByte);
    EXPECT_EQ(last.length, 4);
    EXPECT_LE(key.KeyLength(), KeyIndexMaximum);

    // A text field longer than the budget is cut to it.
    text.length = 200;
    definition.SetFieldType(2, text);
    // The segment gives no length of its own, so the field's 200 would apply.
    definition.SetIndexInfo(2, IndexSegment{2, 0, 0, 0, 0}, 0);
    definition.BuildIndexKey(2, kind, key);
    ASSERT_EQ(key.SegmentCount(), 2);
    EXPECT_EQ(key.Segment(0).length, KeyIndexUserMaximum);
    // The four bytes of the record number come on top of the budget for the user's fields, so
    // cutting the text does not cost the key its last segment.
    EXPECT_EQ(key.KeyLength(), KeyIndexUserMaximum + 4);
}

// A class description of the library, held in memory.
class FakeClassDescription : public ClassDescription {
public:
    // One field of the described class. The two number parts default to 0 and are handed out by
    // FieldNumbers.
    struct Entry {
        const char* name;
        const char* text;
        ClassFieldType type;
        uint8_t low = 0;
        uint8_t high = 0;
    };
    std::vector<Entry> entries;
    std::vector<int16_t> fileClasses;

    int16_t Count() const override { return static_cast<int16_t>(entries.size()); }
    // Entries are counted from 1, hence the n - 1 here and in the methods below. There is no range
    // check, so callers must stay within Count.
    void EntryName(int16_t n, CountedString& out) const override { out.Copy(Text(entries[n - 1].name)); }
    void EntryText(int16_t n, CountedString& out) const override { out.Copy(Text(entries[n - 1].text)); }
    // Returns the low part and passes the high part back through the argument.
    uint8_t FieldNumbers(int16_t n, uint8_t& high) const override {
        high = entries[n - 1].high;
        return entries[n - 1].low;
    }
    void FieldTypeOf(int16_t n, ClassFieldType& out) const override { out = entries[n - 1].type; }
    // Gives the first listed number above the one passed in, so fileClasses must be in ascending
    // order. With 2, 5 and 9, handing each result back yields 2, 5, 9 and then false, with the
    // number left unchanged.
    bool NextFileClass(int16_t& number) const override {
        for (int16_t candidate : fileClasses)
            if (candidate > number) {
                number = candidate;
                return true;
            }
        return false;
    }
};

class NamesByNumber : public FileClassNameSource {
public:
    // Class 9 stands for a file class whose name cannot be found.
    bool FileClassName(int16_t number, CountedString& out) override {
        if (number == 9)
            return false;
        out.Copy(Text(("CLASS" + std::to_string(number)).c_str()));
        return true;
    }
};

TEST_F(RecordDefinitionTest, ADefinitionFromAClassDescription) {
    FakeClassDescription description;
    ClassFieldType code;
    code.type.valueType = TypeInteger;
    code.indexed = true;
    code.keyLength = 4;
    ClassFieldType name;
    name.type.valueType = TypeCharacter;
    name.type.length = 40;
    name.indexed = true;
    name.keyLength = 12;
    ClassFieldType number;
    number.type.valueType = TypeInteger2;
    number.indexed = true; // never indexed: it is the record number
    description.entries = {
        {"Code", "the code", code, 0, 0}, {"Name", "", name, 3, 0}, {"Seq", "", number, 0, 2}};
    // Three file classes are listed but 9 has no name, so the name list of the new definition
    // should hold two entries.
    description.fileClasses = {2, 5, 9};

    for (bool withIndexes : {false, true}) {
        int16_t error = -1;
        NamesByNumber names;
        std::unique_ptr<RecordDefinition> definition(
            RecordDefinition::RecordDefinitionFromClass(description, withIndexes, error, &names));
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(error, 0);
        ASSERT_EQ(definition->FieldCount(), 3);
        String255 text;
        definition->FieldName(2, text);
        EXPECT_EQ(Std(text), "Name");
        definition->FieldText(1, text);
        EXPECT_EQ(Std(text), "the code");
        FieldType type;
        definition->FieldType(2, type);
        EXPECT_EQ(type.valueType, TypeCharacter);
        EXPECT_EQ(type.length, 40);
        EXPECT_EQ(definition->FieldColumn4(3), 1);
        int16_t high = -1;
        // The two number parts end up in column 6: Name has low 3, and Seq has low 0 with high 2.
        EXPECT_EQ(definition->FieldColumn6(2, high), 3);
        EXPECT_EQ(definition->FieldColumn6(3, high), 0);
        EXPECT_EQ(high, 2);
        int16_t found = 0;
        EXPECT_TRUE(definition->FindField(Text("Seq"), found, false));
        EXPECT_EQ(found, 3);
        int32_t entry = 0;
        std::vector<std::string> classes;
        while (definition->NextNameInBlock(entry, text, false))
            classes.push_back(Std(text));
        EXPECT_EQ(classes, (std::vector<std::string>{"CLASS2", "CLASS5"}));
        if (!withIndexes) {
            EXPECT_EQ(definition->IndexCount(), 0);
            continue;
        }
        // All three fields are marked as indexed, yet two indexes are made, because Seq gets none.
        // Code becomes index 1 and Name index 2.
        ASSERT_EQ(definition->IndexCount(), 2);
        // Starts at 9 so that the kind 0 checked below must have been written by the call.
        uint8_t kind = 9;
        IndexSegment segment = definition->IndexInfo(2, kind);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(segment.field, 2);
        // The segment takes the key length of the description, 12, and not the field's full length
        // of 40.
        EXPECT_EQ(segment.length, 12);
        EXPECT_EQ(definition->IndexSegmentCount(2), 1);
    }
}

} // namespace
