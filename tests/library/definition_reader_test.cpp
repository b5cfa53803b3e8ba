// The definition reader: file classes opened, their fields, indexes,
// connections and class settings edited and saved, the size estimate and
// the data type names.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "library/content/definition_reader.h"
#include "library/library_errors.h"
#include "library/store/integer_map.h"
#include "library/store/library_hooks.h"
#include "tests/library/library_fixture.h"

namespace {

// Gives each test a new library holding one file class, "Customers", so that no test sees
// another's edits. The tests change the class through a DefinitionReader. Where they check what
// was stored, the writing reader ends with its block, Reload drops the cached items, and a second
// reader opens the same item number.
class DefinitionReaderTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
        m_item = Create(m_library, "Customers", ClassTypeFile);
    }
    // A fresh load of the class from the file.
    void Reload() { m_library->DropCachedItems(); }
    static DefinitionFieldType Type(int32_t valueType, uint8_t subtype, int32_t length, bool indexed = false,
                                    int16_t keyLength = 0) {
        DefinitionFieldType type;
        type.valueType = valueType;
        type.subtype = subtype;
        type.length = length;
        type.indexed = indexed;
        type.keyLength = keyLength;
        return type;
    }
    // Works on the reader's current field: SelectField makes field n current, adding it if the
    // class has fewer fields, and the name and type then go to that field. Field n is still
    // selected afterwards. Nothing reaches the library until Save.
    void AddField(DefinitionReader& reader, int16_t n, const char* name, const DefinitionFieldType& type) {
        reader.SelectField(n);
        reader.SetFieldName(String255(name), false);
        reader.SetFieldType(type);
    }

    LibraryFile* m_library = nullptr;
    int32_t m_item = 0;
};

TEST_F(DefinitionReaderTest, ANewClassIsInitialisedOnce) {
    {
        DefinitionReader reader;
        // Starts at a value that is not success, so the check for 0 passes only if Open really
        // writes the result.
        int16_t error = -1;
        reader.Open(m_library, m_item, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(reader.GetExpectedRecordCount(), 1000);
        EXPECT_EQ(reader.GetClassMode(), 0);
        reader.SetExpectedRecordCount(50);
        reader.SetClassMode(2);
        reader.SetClassWord(-7);
        ASSERT_EQ(reader.Save(true), 0);
    }
    Reload();
    DefinitionReader reader;
    // The error pointer may be null when the caller does not want the result. If this second
    // opening initialised the class again, the count would read 1000 instead of the saved 50.
    reader.Open(m_library, m_item, nullptr);
    EXPECT_EQ(reader.GetExpectedRecordCount(), 50);
    EXPECT_EQ(reader.GetClassMode(), 2);
    EXPECT_EQ(reader.GetClassWord(), -7);
    // The mode can also be read straight from the library and item number, without a reader.
    EXPECT_EQ(DefinitionClassMode(m_library, m_item), 2);
    int16_t error = 0;
    DefinitionReader missing;
    missing.Open(m_library, 77, &error);
    EXPECT_EQ(error, LibraryUnknownItem);
}

TEST_F(DefinitionReaderTest, SelectingBeyondTheFieldsAddsUnnamedOnesThatSavingTrims) {
    {
        DefinitionReader reader;
        reader.Open(m_library, m_item, nullptr);
        AddField(reader, 1, "Name", Type(TypeCharacter, 0, 30));
        AddField(reader, 2, "Town", Type(TypeCharacter, 0, 20));
        // Two fields exist, so selecting the fifth adds 3, 4 and 5 without names. They count as
        // fields until the class is saved.
        reader.SelectField(5);
        EXPECT_EQ(reader.CurrentField(), 5);
        EXPECT_EQ(reader.FieldCount(), 5);
        String255 name;
        reader.GetFieldName(name, false);
        EXPECT_TRUE(name.IsEmpty());
        // A number out of range does not leave field 5 selected: the current field becomes 0,
        // meaning none. Selecting 0 does the same on purpose.
        reader.SelectField(401);
        EXPECT_EQ(reader.CurrentField(), 0);
        reader.SelectField(0);
        EXPECT_EQ(reader.CurrentField(), 0);
        ASSERT_EQ(reader.Save(true), 0);
        // Saving trims the reader's own copy too, so the count falls from 5 to 2 before any
        // reload.
        EXPECT_EQ(reader.FieldCount(), 2);
    }
    Reload();
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    ASSERT_EQ(reader.FieldCount(), 2);
    EXPECT_TRUE(reader.FindField(String255("TOWN"), false)); // variable names ignore case
    EXPECT_EQ(reader.CurrentField(), 2);
    // A failed search also clears the selection. The walk below relies on that: it visits both
    // fields, which it could not do if "Town" were still current.
    EXPECT_FALSE(reader.FindField(String255("Street"), false));
    // Walking the fields both ways.
    int visited = 0;
    while (reader.NextField())
        ++visited;
    EXPECT_EQ(visited, 2);
    // The forward walk ended with no field selected, and stepping back from there goes to the last
    // field.
    EXPECT_TRUE(reader.PreviousField());
    EXPECT_EQ(reader.CurrentField(), 2);
}

TEST_F(DefinitionReaderTest, FieldTypesAndTheirIndexEntries) {
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    AddField(reader, 1, "Code", Type(TypeCharacter, 0, 10, true, 6));
    AddField(reader, 2, "Number", Type(TypeInteger2, 0, 4, false));
    AddField(reader, 3, "Older", Type(12, 0, 8));
    AddField(reader, 4, "Amount", Type(TypeNumber, 2, 8, true));
    struct Case {
        int16_t field;
        int32_t type;
        bool indexed;
        int16_t keyLength;
    };
    const Case cases[] = {
        {1, TypeCharacter, true, 6},
        {2, TypeInteger2, true, 0},   // always indexed, no entry of its own
        {3, TypeCharacter, false, 0}, // stored type code 12 reads as character
        {4, TypeNumber, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        reader.SelectField(c.field);
        DefinitionFieldType type;
        reader.GetFieldType(type);
        EXPECT_EQ(type.valueType, c.type);
        EXPECT_EQ(type.indexed, c.indexed);
        EXPECT_EQ(type.keyLength, c.keyLength);
    }
    EXPECT_EQ(reader.IndexCount(), 2);
    // Entries are numbered in the order they were made, and only "Code" and "Amount" have one, so
    // field 4 owns entry 2.
    EXPECT_EQ(reader.IndexOfField(4), 2);
    // A field may report itself as indexed and still have no entry. Code that needs an entry must
    // test for 0 here and not rely on the indexed flag.
    EXPECT_EQ(reader.IndexOfField(2), 0);
    // Setting the type again keeps the entry; without the index it goes.
    reader.SelectField(1);
    reader.SetFieldType(Type(TypeCharacter, 0, 12, true, 9));
    EXPECT_EQ(reader.IndexCount(), 2);
    EXPECT_EQ(reader.IndexOfField(1), 1);
    // Removing the entry of field 1 moves the later ones down, so "Amount" goes from entry 2 to
    // entry 1. Index numbers kept from before such a change are no longer valid.
    reader.SetFieldType(Type(TypeCharacter, 0, 12, false));
    EXPECT_EQ(reader.IndexCount(), 1);
    // A part that is not there reads as field 0, so a search for field 0 must give no index
    // instead of matching such a part.
    EXPECT_EQ(reader.IndexOfField(0), 0);
    EXPECT_EQ(reader.IndexOfField(4), 1);

    // Index parts of the remaining entry.
    reader.SelectIndex(1);
    // The arguments are part number, field, length, start and flag, with parts counted from 1.
    // Part 1 is still field 4, which the entry was made for, so this adds field 1 behind it.
    reader.SetIndexParts(2, 1, 5, 0, true);
    int16_t field = 0;
    uint8_t length = 0, start = 0;
    bool flag = false;
    // The result is false although part 2 exists and its values are filled in, so it must not be
    // taken to mean that the part was found. A missing part shows by its field being 0, as for
    // part 3 below.
    EXPECT_FALSE(reader.GetIndexParts(2, field, length, start, flag));
    EXPECT_EQ(field, 1);
    EXPECT_EQ(length, 5);
    EXPECT_TRUE(flag);
    reader.GetIndexParts(3, field, length, start, flag);
    EXPECT_EQ(field, 0);
    // Later parts close the gap: with field 4 gone, field 1 moves from part 2 to part 1 and now
    // leads the index.
    reader.DeleteIndexPart(1);
    reader.GetIndexParts(1, field, length, start, flag);
    EXPECT_EQ(field, 1);

    // The two field flags share one code.
    for (bool first : {false, true})
        for (bool second : {false, true}) {
            reader.SetFieldFlags(first, second);
            // Both start as the opposite of what is expected, so a getter that left one of them
            // unwritten would fail.
            bool a = !first, b = !second;
            reader.GetFieldFlags(a, b);
            EXPECT_EQ(a, first);
            EXPECT_EQ(b, second);
        }
}

// The key length a field tells is that of the first index whose first part
// is the field: a later part of an index, or an index without parts, gives
// none.
TEST_F(DefinitionReaderTest, AFieldsKeyLengthIsThatOfTheFirstIndexItLeads) {
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    // The fields are typed without an index, so every entry in this test comes from the
    // SetIndexParts calls below.
    for (int16_t n = 1; n <= 4; ++n)
        AddField(reader, n, ("Field" + std::to_string(n)).c_str(), Type(TypeCharacter, 0, 20));
    // 1: Field2 (8) then Field1 (4); 2: no parts; 3: Field1 (7);
    // 4: Field1 (9) again; 5: Field4 as its second part only.
    reader.SelectIndex(1);
    reader.SetIndexParts(1, 2, 8, 0, false);
    reader.SetIndexParts(2, 1, 4, 0, false);
    // Going from index 1 straight to 3 creates index 2 without parts, much as selecting a far
    // field adds the ones before it. The count of 5 below includes it.
    reader.SelectIndex(3);
    reader.SetIndexParts(1, 1, 7, 0, false);
    reader.SelectIndex(4);
    reader.SetIndexParts(1, 1, 9, 0, false);
    reader.SelectIndex(5);
    reader.SetIndexParts(1, 2, 3, 0, false);
    reader.SetIndexParts(2, 4, 5, 0, false);
    ASSERT_EQ(reader.IndexCount(), 5);
    struct Case {
        int16_t field;
        bool indexed;
        int16_t keyLength;
        int16_t index;
    };
    // Field1 is only the second part of index 1, index 2 is empty, and index 3 starts with it,
    // giving 7; the 9 of index 4 is never reached. Field2 gets 8 from index 1, not the 3 of index
    // 5. Field4 never comes first, so it counts as not indexed.
    const Case cases[] = {
        {1, true, 7, 3},
        {2, true, 8, 1},
        {3, false, 0, 0},
        {4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        reader.SelectField(c.field);
        DefinitionFieldType type;
        reader.GetFieldType(type);
        EXPECT_EQ(type.valueType, TypeCharacter);
        EXPECT_EQ(type.indexed, c.indexed);
        EXPECT_EQ(type.keyLength, c.keyLength);
        EXPECT_EQ(reader.IndexOfField(c.field), c.index);
    }
}

TEST_F(DefinitionReaderTest, ConnectionsAreLimitedToTwelveAndNameTheClasses) {
    int32_t orders = Create(m_library, "Orders", ClassTypeFile);
    int32_t items = Create(m_library, "Items", ClassTypeFile);
    {
        DefinitionReader reader;
        reader.Open(m_library, m_item, nullptr);
        EXPECT_TRUE(reader.SetConnection(orders, true));
        EXPECT_TRUE(reader.SetConnection(items, true));
        // Connecting a class twice succeeds but adds nothing, so the count stays at 2.
        EXPECT_TRUE(reader.SetConnection(orders, true)); // already there
        EXPECT_EQ(reader.ConnectionCount(), 2);
        ASSERT_EQ(reader.Save(true), 0);
    }
    Reload();
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    EXPECT_TRUE(reader.IsConnectedTo(orders));
    EXPECT_FALSE(reader.IsConnectedTo(m_item));
    int32_t position = 0, code = 0;
    std::vector<int32_t> codes;
    // The position starts at 0, is moved on by each call and is back at 0 when the walk ends, so
    // the same variable can start another walk.
    while (reader.NextConnectedFile(position, code))
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{orders, items}));
    EXPECT_EQ(position, 0);

    // The definition's name buffer names the connected classes.
    RecordDefinition* definition = reader.GetDefinition(true);
    ASSERT_NE(definition, nullptr);
    std::vector<std::string> names;
    int32_t entry = 0;
    String255 name;
    while (definition->NextNameInBlock(entry, name, false))
        names.push_back(Text(name));
    EXPECT_EQ(names, (std::vector<std::string>{"Orders", "Items"}));
    delete definition;

    // Twelve at most; removals always pass.
    for (int32_t extra = 20; extra < 30; ++extra)
        EXPECT_TRUE(reader.SetConnection(extra, true)) << extra;
    EXPECT_EQ(reader.ConnectionCount(), 12);
    // The thirteenth is refused by the result alone, and the list stays as it was. Once 20 is
    // removed, the same call succeeds.
    EXPECT_FALSE(reader.SetConnection(99, true));
    EXPECT_EQ(reader.ConnectionCount(), 12);
    EXPECT_TRUE(reader.SetConnection(20, false));
    EXPECT_EQ(reader.ConnectionCount(), 11);
    EXPECT_TRUE(reader.SetConnection(99, true));

    // Renumbering moves connections through the map.
    IntegerMap map(IntegerMapRenumberGroups, 0);
    // Orders and items are swapped, so each connection has to be mapped once from its old number.
    // Replacing one number after the other in the list would turn both into the same class. The
    // numbers 21 to 29 have no map entry, and the final count of 12 shows that they are not lost.
    map.Set(orders, items);
    map.Set(items, orders);
    map.Set(99, 300);
    reader.RenumberReferences(&map);
    EXPECT_TRUE(reader.IsConnectedTo(300));
    EXPECT_FALSE(reader.IsConnectedTo(99));
    EXPECT_TRUE(reader.IsConnectedTo(orders));
    EXPECT_TRUE(reader.IsConnectedTo(items));
    EXPECT_EQ(reader.ConnectionCount(), 12);
}

TEST_F(DefinitionReaderTest, SizeEstimates) {
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    int32_t low = 0, high = 0, fixed = 0, full = 0;
    // With no fields a record still takes 6 bytes. The low figure follows the formula used further
    // down: (6600 + 505) / 506 is about 14.04 blocks, (3 + 26) * 0.9 is 26.1 index blocks, and
    // 40.14 * 512 is about 20552, rounded up to 21000.
    reader.EstimateDataSize(1000, low, high, fixed, full);
    EXPECT_EQ(fixed, 6);
    EXPECT_EQ(full, 6);
    EXPECT_EQ(low, 21000);
    EXPECT_EQ(high, 26000);
    EXPECT_EQ(IndexBlocks(1000, 8), 26);
    // A 30-character indexed name: fixed 5 + 1, variable 33, index pages
    // 3 + IndexBlocks(1000, 38) + IndexBlocks(1000, 8).
    AddField(reader, 1, "Name", Type(TypeCharacter, 0, 30, true, 0));
    // A record count of 0 means the class's own expected count, which is 1000 for a new class; the
    // formula below therefore uses 1000.
    reader.EstimateDataSize(0, low, high, fixed, full);
    EXPECT_EQ(fixed, 6);
    EXPECT_EQ(full, 40);
    int32_t pages = 3 + IndexBlocks(1000, 38) + IndexBlocks(1000, 8);
    double expected = ((1000 * 6 * 1.1 + 505) / 506 + pages * 0.9) * 512;
    // Estimates are rounded up to whole thousands: adding 999 before the integer division lifts
    // any remainder to the next thousand and leaves exact thousands alone.
    EXPECT_EQ(low, (static_cast<int32_t>(expected) + 999) / 1000 * 1000);
    // Huge estimates stop at a thousand million.
    AddField(reader, 2, "Any", Type(TypeVariableReference, 0, 0));
    reader.EstimateDataSize(1000000, low, high, fixed, full);
    EXPECT_EQ(high, 1000000000);
}

TEST_F(DefinitionReaderTest, NotationPropertiesOfTheClass) {
    DefinitionReader reader;
    reader.Open(m_library, m_item, nullptr);
    FullValueCell argument, out;
    argument.SetInteger(4711);
    EXPECT_TRUE(reader.InvokeFileClassProperty(PropertyDefinitionValue, PropertyRequestSet, &argument, out));
    // A get needs no argument and answers in the last parameter, while a set takes its value from
    // the argument cell.
    EXPECT_TRUE(reader.InvokeFileClassProperty(PropertyDefinitionValue, PropertyRequestGet, nullptr, out));
    EXPECT_EQ(out.GetInteger(), 4711);
    argument.SetConstant(293);
    EXPECT_TRUE(reader.InvokeFileClassProperty(PropertyFileClassMode, PropertyRequestSet, &argument, out));
    EXPECT_EQ(reader.GetClassMode(), 293);
    EXPECT_TRUE(reader.InvokeFileClassProperty(PropertyFileClassMode, PropertyRequestGet, nullptr, out));
    // The mode goes in and comes back as a constant, not as a plain integer, so the type of the
    // cell matters as well as its number.
    EXPECT_EQ(out.Type(), TypeConstant);
    // A property number the class does not handle gives false, which lets the caller tell it from
    // a property that was answered.
    EXPECT_FALSE(reader.InvokeFileClassProperty(12, PropertyRequestGet, nullptr, out));
}

TEST(DataTypeTest, TextNumbers) {
    struct Case {
        int32_t type;
        uint8_t subtype;
        int32_t text;
    };
    // The subtype decides the text only for some types: characters, dates, numbers and integers
    // have several, the others are listed once with subtype 0. An empty type gives 0, meaning no
    // text.
    const Case cases[] = {
        {TypeEmpty, 0, 0},        {TypeCharacter, 0, 3010},  {TypeCharacter, 1, 3015},
        {TypeBoolean, 0, 3012},   {TypeDateTime, 254, 3027}, {TypeDateTime, 0, 3013},
        {TypeDateTime, 1, 3017},  {TypeDateTime, 2, 3021},   {TypeDateTime, 6, 3016},
        {TypeDateTime, 3, 3065},  {TypeDateTime, 12, 3064},  {TypeInteger2, 0, 3014},
        {TypeNumber, 254, 3011},  {TypeNumber, 0x22, 3042},  {TypeNumber, 0x20, 3041},
        {TypeNumber, 3, 3047},    {TypeNumber, 12, 3053},    {TypeNumber, 7, 3043},
        {TypeInteger, 254, 3022}, {TypeInteger, 32, 3040},   {TypeInteger, 0, 3055},
        {TypeBinary27, 0, 3024},  {TypeList, 0, 3026},       {TypeVariableReference, 0, 3028},
        {TypeObject, 0, 3029},    {TypeBinary, 0, 3025},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataTypeTextNumber(c.type, c.subtype), c.text) << c.type << "/" << int(c.subtype);

    // The forms of a text with a detail part behind a backslash.
    auto loader = [](int32_t, CountedString& out) { out.AssignCText("Character"); };
    DefinitionFieldType character;
    character.valueType = TypeCharacter;
    character.length = 30;
    struct Form {
        bool shortForm, dateFormat, withLength;
        const char* text;
    };
    // The loader answers "Character" for every text number, so only the flags make the difference.
    // The length follows the name in the short form and stands alone without it. The date format
    // of a type that is not a date is empty.
    const Form forms[] = {
        {false, false, false, "Character"}, {true, false, true, "Character   30"},
        {true, false, false, "Character"},  {false, false, true, "30"},
        {false, true, false, ""},
    };
    for (const Form& f : forms) {
        String255 text;
        DataTypeText(character, nullptr, text, f.shortForm, f.dateFormat, f.withLength, loader);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), f.text);
    }
}

TEST(DataTypeTest, TheTypeMenuInOrder) {
    DefinitionFieldType type;
    type.valueType = TypeEmpty;
    std::vector<std::pair<int32_t, int>> entries;
    bool produced = false;
    // The type is both the position in the menu and the result: each call replaces it with the
    // entry that follows. An empty type starts the walk, and the end sets it back to empty, ready
    // for another.
    while (DefinitionReader::NextDataType(type, nullptr, produced)) {
        ASSERT_TRUE(produced);
        entries.emplace_back(type.valueType, type.subtype);
        // Stops the test if an entry ever led back to an earlier one, which would otherwise loop
        // for ever. The menu has 32 entries, well below the limit.
        ASSERT_LT(entries.size(), 100u);
    }
    EXPECT_FALSE(produced);
    EXPECT_EQ(type.valueType, TypeEmpty);
    // The order is that of the menu and not numeric: 26 stands between entries of 25, and 29 comes
    // before 28. A new type therefore needs its place in the sequence, not just a higher number.
    const std::vector<std::pair<int32_t, int>> expected = {
        {21, 0},  {21, 1},  {25, 254}, {26, 32}, {26, 0},   {25, 32}, {25, 34}, {25, 24},
        {25, 0},  {25, 1},  {25, 2},   {25, 3},  {25, 4},   {25, 5},  {25, 6},  {25, 8},
        {25, 10}, {25, 12}, {25, 14},  {22, 0},  {23, 254}, {23, 0},  {23, 1},  {23, 2},
        {23, 6},  {23, 4},  {24, 0},   {27, 0},  {29, 0},   {28, 0},  {32, 0},  {33, 0},
    };
    EXPECT_EQ(entries, expected);
}

} // namespace
