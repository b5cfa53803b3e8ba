// Groups of variables and their definitions: finding members by name and
// number, adding and removing definitions, and the definition items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"
#include "method/store/class_method_table.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"
#include "tests/notation/variable_fixture.h"

namespace {

// Works on the field definitions of one file class. Changes are made through the group or a
// definition item and then checked in the stored definition, read afresh by Stored, so that a
// change that stayed in memory would be noticed.
class VariableGroupTest : public VariableNotationTest {
protected:
    void SetUp() override {
        VariableNotationTest::SetUp();
        if (HasFatalFailure())
            return;
        int32_t item = 0;
        // The class starts without fields, so the first definition a test adds becomes field 1.
        ASSERT_EQ(m_library->CreateItem(String255("Orders"), ClassTypeFile, item), 0);
        m_fileClass = item;
        m_root = MakeRootItem();
        m_liveBefore = LiveObjectCount();
    }
    void TearDown() override {
        delete m_root;
        m_liveBefore = LiveObjectCount();
        VariableNotationTest::TearDown();
    }

    // A request on the file class's definitions group with the arguments.
    void OnFileClass(int16_t member, std::vector<FullValueCell*> arguments, FullValueCell& result,
                     int16_t code3 = 0) {
        // The group takes pointers to the base cell type, so the pointers are copied over. The
        // record points into this local vector and is good for this one call.
        std::vector<ValueCell*> cells(arguments.begin(), arguments.end());
        NotationCallRecord record;
        record.head = m_root;
        record.caller = &m_caller;
        record.arguments = cells.data();
        // As with Invoke, the count is negative: two arguments are given as -2.
        record.argumentCount = -static_cast<int32_t>(cells.size());
        AnswerVariableGroup(m_root, m_caller, m_fileClass, 0, true, GroupPropertyFileClassDefinitions, member,
                            code3, record, result);
    }
    // Adds a definition with member 44 and returns the number of its field, or 0 when no item came
    // back. A type of 0 sends the name alone; otherwise the type goes as a second argument. The
    // field number is read before the cell is released, because the item goes with it.
    int16_t Add(const char* name, int32_t type = 0) {
        FullValueCell text, kind, result;
        text.SetData(TypeCharacter, name, static_cast<int32_t>(strlen(name)), 0);
        kind.SetInteger(type);
        std::vector<FullValueCell*> arguments = {&text};
        if (type != 0)
            arguments.push_back(&kind);
        OnFileClass(44, arguments, result);
        NotationItem* item = HeldItem(result);
        int16_t field = item != nullptr ? static_cast<FieldDefinitionItem*>(item)->Field() : 0;
        result.Release();
        text.Release();
        return field;
    }
    // The definition as its reader gives it.
    RecordDefinition* Stored() {
        // Dropping the cached items forces the reader to go back to what the library has stored.
        // The definition returned is a copy that outlives the reader, and the caller deletes it.
        m_library->DropCachedItems();
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library.get(), m_fileClass, &error);
        EXPECT_EQ(error, 0);
        RecordDefinition* copy = reader.GetDefinition(true);
        reader.Close();
        return copy;
    }
    // Gives an empty string for a field past the end or when there is no definition at all, so a
    // gap and a missing field look the same here.
    std::string StoredName(int16_t n) {
        RecordDefinition* definition = Stored();
        String255 name;
        if (definition != nullptr && n <= definition->FieldCount())
            definition->FieldName(n, name);
        delete definition;
        return std::string(name.CText());
    }
    int32_t Property(NotationItem* item, int16_t p) {
        FullValueCell result;
        item->Invoke(p, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
    // Returns the answer to the assignment, 1 for taken and 0 for refused, and not the value.
    int32_t Assign(NotationItem* item, int16_t p, int32_t value) {
        FullValueCell result;
        InvokeWith(item, p, PropertyAssign, value, result);
        return result.GetInteger();
    }

    // The number of the file class, which also serves as the group number when a definition item
    // is made for one of its fields.
    int32_t m_fileClass = 0;
    NotationItem* m_root = nullptr;
};

class FieldDefinitionTest : public VariableGroupTest {};

} // namespace

// A text such as "#5" is tried as a number first and looked up as a name when it does not fit. Two
// fields get number-like names to show where the one ends and the other begins.
TEST_F(VariableGroupTest, HashVariablesAreFoundByNumberFormsThenByName) {
    DataContext* context = CurrentDataContext();
    RecordDefinition* definitions = nullptr;
    ASSERT_TRUE(context->GetFieldDefinitions(m_caller, GroupHashVariables, definitions));
    ASSERT_NE(definitions, nullptr);
    // Names that look like numbers out of range are names.
    String255 saved61, saved7;
    // The definitions are the data context's own and not a copy, so the two names are saved here
    // and put back at the end for whatever uses them next.
    definitions->FieldName(8, saved61);
    definitions->FieldName(9, saved7);
    definitions->SetFieldName(8, String255("#61"));
    definitions->SetFieldName(9, String255("#0"));
    struct Case {
        const char* text;
        int16_t field;
    };
    // "#12F" gives 12 and "#3D9" gives 3 in either letter case, as the suffix is skipped. "#61"
    // and "#0" are out of range and lead to fields 8 and 9 by name. "#3X" has a suffix that is not
    // accepted and matches no name, so nothing is found.
    for (const Case& c : {Case{"#5", 5}, Case{"#12F", 12}, Case{"#3D9", 3}, Case{"#3d9", 3}, Case{"#61", 8},
                          Case{"#0", 9}, Case{"#3X", 0}}) {
        FullValueCell result;
        InvokeWith(m_root, GroupPropertyHashValues, MemberByName, c.text, result);
        NotationItem* item = HeldItem(result);
        // No item counts as field 0, which lets the last case share the comparison.
        EXPECT_EQ(item != nullptr ? static_cast<VariableReferenceItem*>(item)->Field() : 0, c.field)
            << c.text;
        result.Release();
    }
    definitions->SetFieldName(8, saved61);
    definitions->SetFieldName(9, saved7);
}

// Walks through one life of the fields: three adds, a removal in the middle, a walk over the gap
// and an add that fills it.
TEST_F(VariableGroupTest, AddsFillTheFirstEmptyFieldAndRemovingLeavesAGap) {
    EXPECT_EQ(Add("ALPHA"), 1);
    EXPECT_EQ(Add("BETA", TypeInteger), 2);
    EXPECT_EQ(Add("GAMMA"), 3);
    // An existing name adds nothing and gives that field.
    EXPECT_EQ(Add("BETA"), 2);
    // An empty name is refused and uses up no field, as later steps still find field 3 to be the
    // last.
    EXPECT_EQ(Add(""), 0);
    EXPECT_EQ(StoredName(2), "BETA");

    FullValueCell found;
    FullValueCell name;
    name.SetData(TypeCharacter, "BETA", 4, 0);
    OnFileClass(MemberByName, {&name}, found);
    ASSERT_NE(HeldItem(found), nullptr);
    FullValueCell removed;
    // Member 49 takes the definition item itself as its argument, so the cell that the search by
    // name filled is passed on as it is.
    OnFileClass(49, {&found}, removed);
    EXPECT_EQ(removed.GetInteger(), 1);
    // Field 2 is emptied but not closed up: "GAMMA" stays field 3, so references to it by number
    // hold.
    EXPECT_EQ(StoredName(2), "");
    EXPECT_EQ(StoredName(3), "GAMMA");

    // First and next skip the gap.
    FullValueCell first;
    OnFileClass(MemberFirst, {}, first);
    ASSERT_NE(HeldItem(first), nullptr);
    EXPECT_EQ(static_cast<FieldDefinitionItem*>(HeldItem(first))->Field(), 1);
    FullValueCell next;
    // The starting point is the item in first. From field 1 the walk passes the emptied field 2
    // and lands on 3.
    OnFileClass(MemberNext, {&first}, next);
    ASSERT_NE(HeldItem(next), nullptr);
    EXPECT_EQ(static_cast<FieldDefinitionItem*>(HeldItem(next))->Field(), 3);
    // The next add fills the gap.
    EXPECT_EQ(Add("DELTA"), 2);
    next.Release();
    first.Release();
    removed.Release();
    found.Release();
    name.Release();
}

// The add members take name, type, subtype and length: 1 to 4 arguments,
// and 2 to 5 for 45 and 46, which take their position first.
TEST_F(VariableGroupTest, TheAddMembersCountTheirArguments) {
    // Member 44 takes no position and so needs one argument fewer than the other two at both ends.
    const struct {
        int16_t member;
        int32_t smallest, largest;
    } cases[] = {{44, 1, 4}, {45, 2, 5}, {46, 2, 5}};
    for (const auto& c : cases) {
        FullValueCell smallest, largest;
        // The last code selects what is told about a member instead of running it: 7 gives the
        // smallest number of arguments, 8 the largest and 2 the description. No definition is
        // added by these calls.
        OnFileClass(c.member, {}, smallest, 7);
        OnFileClass(c.member, {}, largest, 8);
        EXPECT_EQ(smallest.GetInteger(), c.smallest) << c.member;
        EXPECT_EQ(largest.GetInteger(), c.largest) << c.member;
        smallest.Release();
        largest.Release();
    }
    // The descriptions of the add and remove members.
    FullValueCell add, remove;
    OnFileClass(44, {}, add, 2);
    OnFileClass(49, {}, remove, 2);
    EXPECT_EQ(Text(add), "Adds a definition: name, type, subtype and length.");
    EXPECT_EQ(Text(remove), "Removes the definition given; the fields after it keep their numbers.");
    add.Release();
    remove.Release();
}

// Fills the definition up to two short of the limit, then shows that one more add succeeds and the
// next does not.
TEST_F(VariableGroupTest, TheFourHundredthFieldIsNotAdded) {
    // One add through the group, so that there is a stored definition to read and extend.
    ASSERT_EQ(Add("F1"), 1);
    // The other fields up to 398 are written at once.
    RecordDefinition* definition = Stored();
    ASSERT_NE(definition, nullptr);
    char text[16];
    // Ends at the limit less 2, that is 398 for a limit of 400. With F1 already there, field 399
    // is left for "LAST", and "BEYOND" would need field 400.
    for (int16_t n = 2; n < VariableGroupFieldLimit - 1; ++n) {
        snprintf(text, sizeof text, "F%d", n);
        definition->SetFieldName(n, String255(text));
    }
    DefinitionReader reader;
    reader.Open(m_library.get(), m_fileClass, nullptr);
    // The definition is handed to the reader and not deleted here. It must be saved before the
    // next add, which works from what the library holds.
    reader.SetDefinition(definition, true);
    ASSERT_EQ(reader.Save(true), 0);
    reader.Close();
    EXPECT_EQ(Add("LAST"), VariableGroupFieldLimit - 1);
    EXPECT_EQ(Add("BEYOND"), 0);
}

// One item is kept for the whole test and asked again after each change. It names its field by
// class and number, so it has to answer with the current state and not with what was there when it
// was made.
TEST_F(FieldDefinitionTest, PropertiesOfADefinitionReadBackFromTheReader) {
    ASSERT_EQ(Add("AMOUNT", TypeInteger), 1);
    NotationItem* item = MakeFieldDefinitionItem(m_caller, m_fileClass, 1, 0, nullptr, 0);
    FullValueCell name;
    item->Invoke(PropertyName, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, name, 0);
    EXPECT_EQ(Text(name), "AMOUNT");
    name.Release();
    EXPECT_EQ(Property(item, 441), TypeInteger);

    // 605 twice adds one index; 0 removes it.
    EXPECT_EQ(Assign(item, 605, 1), 1);
    EXPECT_EQ(Assign(item, 605, 1), 1);
    RecordDefinition* stored = Stored();
    ASSERT_NE(stored, nullptr);
    // Two assignments of 1 were both answered with 1, yet the stored definition has a single
    // index.
    EXPECT_EQ(stored->IndexCount(), 1);
    delete stored;
    EXPECT_EQ(Property(item, 605), 1);
    EXPECT_EQ(Assign(item, 605, 0), 1);
    EXPECT_EQ(Property(item, 605), 0);

    // 604 cannot be assigned.
    EXPECT_EQ(Assign(item, 604, 3), 0);
    FullValueCell can;
    // The question whether 604 can be assigned agrees with the refusal just seen.
    item->Invoke(604, PropertyCanAssign, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, can,
                 0);
    EXPECT_EQ(can.GetInteger(), 0);

    // The flag word of a file class's field.
    EXPECT_EQ(Assign(item, 246, 5), 1);
    RecordDefinition* flagged = Stored();
    ASSERT_NE(flagged, nullptr);
    // The expected value comes from the stored definition's complement and not from the 5 that was
    // assigned, so the item and the reader must agree.
    EXPECT_EQ(Property(item, 246), static_cast<int32_t>(flagged->FieldColumn12Complement(1)));
    delete flagged;

    // A renamed field reads back from the reader.
    FullValueCell renamed, answer;
    renamed.SetData(TypeCharacter, "TOTAL", 5, 0);
    item->InvokeWithValue(PropertyName, PropertyAssign, 0, m_caller, renamed, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 1);
    // Read from the library again, so the new name must have been stored and not just kept by the
    // item.
    EXPECT_EQ(StoredName(1), "TOTAL");
    renamed.Release();
    delete item;

    // A field without a name.
    NotationItem* empty = MakeFieldDefinitionItem(m_caller, m_fileClass, 7, 0, nullptr, 0);
    FullValueCell none;
    empty->Invoke(PropertyName, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, none, 0);
    // Field 7 was never added. Its name reads as a placeholder, not as an empty text.
    EXPECT_EQ(Text(none), "#???");
    none.Release();
    delete empty;
}

// A class variable can have an initial value and a file class's field cannot. The first half
// stores a menu class with one variable; the second half tries the same assignment on a file
// class.
TEST_F(FieldDefinitionTest, AnInitialValueOfAClassVariableReadsBackAsTyped) {
    int32_t menu = 0;
    ASSERT_EQ(m_library->CreateItem(String255("Main"), ClassTypeMenu, menu), 0);
    ItemAddress address = m_caller;
    // A class variable is addressed through its class: the item number goes into the address with
    // the bias added, and the group is then GroupClassVariables. For a file class the group is the
    // class number itself.
    address.m_word2 = LibraryItemBias + static_cast<uint32_t>(menu);
    {
        int16_t error = 0;
        // The table is saved and closed within this block, before the definition item looks for
        // the variable. The definition passes to the table and is not deleted here.
        ClassMethodTable table(m_library.get(), menu, error);
        ASSERT_EQ(error, 0);
        int16_t definitionError = 0;
        auto* definition = new RecordDefinition(definitionError);
        FieldType type;
        type.valueType = TypeInteger;
        definition->SetFieldType(1, type);
        definition->SetFieldName(1, String255("cCount"));
        ASSERT_EQ(table.StoreClassVariables(definition, true, true), 0);
        table.Save(true);
        table.Close();
    }
    NotationItem* item = MakeFieldDefinitionItem(address, GroupClassVariables, 1, 0, nullptr, 0);
    FullValueCell text, answer;
    text.SetData(TypeCharacter, "1+2", 3, 0);
    // The text is kept as it was typed: "1+2" reads back as "1+2" and not as 3.
    item->InvokeWithValue(606, PropertyAssign, 0, m_caller, text, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 1);
    text.Release();
    FullValueCell back;
    item->Invoke(606, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, back, 0);
    EXPECT_EQ(Text(back), "1+2");
    back.Release();
    // A file class's field takes no initial value.
    NotationItem* field = MakeFieldDefinitionItem(m_caller, m_fileClass, 1, 0, nullptr, 0);
    // The field is added after its item was made, which works because the item finds its field
    // when asked. With the field in place, the refusal below is due to the kind of class and not
    // to a missing field.
    ASSERT_EQ(Add("AMOUNT", TypeInteger), 1);
    FullValueCell refused, none;
    refused.SetData(TypeCharacter, "1", 1, 0);
    field->InvokeWithValue(606, PropertyAssign, 0, m_caller, refused, none, 0);
    EXPECT_EQ(none.GetInteger(), 0);
    refused.Release();
    delete field;
    delete item;
}

// The library's variables keep their definitions in "#LIBVARS": an add
// through the definitions group reads back from there.
TEST_F(VariableGroupTest, LibraryVariablesAreDefinedInTheirSystemTable) {
    // The record is filled by hand because OnFileClass is tied to the file class's group. One
    // argument, the name, is sent to the same add member 44.
    FullValueCell name, result;
    name.SetData(TypeCharacter, "lTotal", 6, 0);
    std::vector<ValueCell*> cells = {&name};
    NotationCallRecord record;
    record.head = m_root;
    record.caller = &m_caller;
    record.arguments = cells.data();
    record.argumentCount = -1;
    AnswerVariableGroup(m_root, m_caller, GroupLibraryVariables, 0, true, GroupPropertyLibraryDefinitions, 44,
                        0, record, result);
    NotationItem* added = HeldItem(result);
    ASSERT_NE(added, nullptr);
    // The group was empty before, so the new definition takes field 1.
    EXPECT_EQ(static_cast<FieldDefinitionItem*>(added)->Field(), 1);
    result.Release();
    name.Release();

    // Without this the check could be met by a cached copy instead of the stored table.
    m_library->DropCachedItems();
    RecordDefinition* stored = nullptr;
    ASSERT_TRUE(LoadLibraryVariables(m_library.get(), stored));
    ASSERT_NE(stored, nullptr);
    String255 text;
    stored->FieldName(1, text);
    EXPECT_EQ(std::string(text.CText()), "lTotal");
    delete stored;
}

namespace {

// What a hook was last called with, and how often a hook has been called since the record was last
// cleared.
struct Asked {
    Library* library = nullptr;
    int32_t item = 0;
    int32_t extra = 0;
    int32_t calls = 0;
};
// One record shared by the tests below. The hooks are lambdas without captures, so they need a
// place outside the test to write to. A test that counts calls has to clear it first.
Asked& LastAsked() {
    static Asked asked;
    return asked;
}

} // namespace

// Assigning a definition item copies another's description, type and
// flags, never its name; the index on the field is made by the index kind.
TEST_F(FieldDefinitionTest, ADefinitionCopiesAnotherAndGivesItsIndex) {
    // The two fields differ in type: AMOUNT is an integer and NOTE, added without a type, is a
    // character field. That makes the copied type visible below.
    ASSERT_EQ(Add("AMOUNT", TypeInteger), 1);
    ASSERT_EQ(Add("NOTE"), 2);
    NotationItem* amount = MakeFieldDefinitionItem(m_caller, m_fileClass, 1, 0, nullptr, 0);
    NotationItem* note = MakeFieldDefinitionItem(m_caller, m_fileClass, 2, 0, nullptr, 0);
    FullValueCell text, answer;
    text.SetData(TypeCharacter, "memo", 4, 0);
    note->InvokeWithValue(PropertyDescription, PropertyAssign, 0, m_caller, text, answer, 0);
    text.Release();
    EXPECT_EQ(Assign(note, 603, 1), 1);

    FullValueCell other;
    // With false the cell only borrows the item, which is deleted at the end of the test.
    other.SetObject(note, false);
    // PropertyAssign stands in the first place here, where a property number goes otherwise, so
    // the item as a whole is assigned and not one of its properties.
    amount->InvokeWithValue(PropertyAssign, 0, 0, m_caller, other, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 1);
    RecordDefinition* stored = Stored();
    ASSERT_NE(stored, nullptr);
    String255 name, description;
    stored->FieldName(1, name);
    stored->FieldText(1, description);
    FieldType type;
    stored->FieldType(1, type);
    EXPECT_EQ(std::string(name.CText()), "AMOUNT");
    EXPECT_EQ(std::string(description.CText()), "memo");
    // Field 1 was an integer and now has the type of NOTE, along with its description and the flag
    // set through 603. Its own name is still "AMOUNT".
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(stored->FieldColumn4(1), 1);
    delete stored;
    // Anything but a definition item copies nothing.
    FullValueCell number;
    number.SetInteger(2);
    amount->InvokeWithValue(PropertyAssign, 0, 0, m_caller, number, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 0);

    // Stands in for the maker of index items and records which library, class and index it was
    // asked for. The new record is built before it is stored, so the call count still reads the
    // old value.
    VariableOwners().fileIndex = [](Library* library, int32_t item, int32_t index) {
        LastAsked() = {library, item, index, LastAsked().calls + 1};
        return MakePlainItem(PropertyType);
    };
    FullValueCell none;
    amount->Invoke(595, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, none, 0);
    // Without an index on the field the answer is still an object, but one that holds nothing.
    EXPECT_EQ(none.Type(), TypeObject);
    EXPECT_EQ(HeldItem(none), nullptr);
    none.Release();
    // NOTE gets its index first, so that AMOUNT's becomes the second. The hook must then be given
    // 2, which could not be told from a fixed 1 if the order were reversed.
    EXPECT_EQ(Assign(note, 605, 1), 1);
    EXPECT_EQ(Assign(amount, 605, 1), 1);
    FullValueCell index;
    amount->Invoke(595, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, index, 0);
    EXPECT_NE(HeldItem(index), nullptr);
    EXPECT_EQ(LastAsked().library, m_library.get());
    EXPECT_EQ(LastAsked().item, m_fileClass);
    EXPECT_EQ(LastAsked().extra, 2);
    index.Release();
    // The hook is global and has to be taken out again, so that later tests do not reach it.
    VariableOwners().fileIndex = nullptr;
    delete note;
    delete amount;
}

// A changed definition of a class's variables tells the class's editor.
TEST_F(FieldDefinitionTest, AChangedClassVariableTellsTheClassEditor) {
    // The class and its variable are stored before the hook is set, so storing them is not counted
    // as a change.
    int32_t menu = 0;
    ASSERT_EQ(m_library->CreateItem(String255("Main"), ClassTypeMenu, menu), 0);
    {
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), menu, error);
        ASSERT_EQ(error, 0);
        int16_t definitionError = 0;
        auto* definition = new RecordDefinition(definitionError);
        FieldType type;
        type.valueType = TypeInteger;
        definition->SetFieldType(1, type);
        definition->SetFieldName(1, String255("cCount"));
        ASSERT_EQ(table.StoreClassVariables(definition, true, true), 0);
        table.Save(true);
        table.Close();
    }
    // The record is shared with the test above, so it is cleared to let the count start at 0.
    LastAsked() = {};
    ClassManagement().services.classChanged = [](Library* library, int32_t item) {
        LastAsked() = {library, item, 0, LastAsked().calls + 1};
    };
    ItemAddress address = m_caller;
    address.m_word2 = LibraryItemBias + static_cast<uint32_t>(menu);
    NotationItem* item = MakeFieldDefinitionItem(address, GroupClassVariables, 1, 0, nullptr, 0);
    FullValueCell text, answer;
    text.SetData(TypeCharacter, "counts", 6, 0);
    // One accepted change must give exactly one call, naming this library and the menu class.
    item->InvokeWithValue(PropertyDescription, PropertyAssign, 0, m_caller, text, answer, 0);
    text.Release();
    EXPECT_EQ(answer.GetInteger(), 1);
    EXPECT_EQ(LastAsked().calls, 1);
    EXPECT_EQ(LastAsked().library, m_library.get());
    EXPECT_EQ(LastAsked().item, menu);
    // A refused change tells nobody.
    FullValueCell empty;
    empty.SetData(TypeCharacter, "", 0, 0);
    // An empty name is refused, and the count staying at 1 shows that the hook was not called for
    // it.
    item->InvokeWithValue(PropertyName, PropertyAssign, 0, m_caller, empty, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 0);
    EXPECT_EQ(LastAsked().calls, 1);
    // Removed before the test ends, as the services outlive it.
    ClassManagement().services.classChanged = nullptr;
    delete item;
}
