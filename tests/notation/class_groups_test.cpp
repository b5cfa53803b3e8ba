// The member groups of a class: methods found, added within 501 rows,
// walked and removed; search lines added with kind, field and value within
// 2000 lines; indexes added on a field with their flags and length, always
// at the end; methods and connected files asked of class items.
#include "tests/notation/class_member_fixture.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "core/rows/list_object.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "notation/items/class_groups.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "notation/items/index_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"
#include "windows/items/toolbar_class_items.h"

namespace {

// Puts member requests to the groups of a class by two routes and checks the numbers answered and
// the class as stored. ClassGroupTest fills a call record and calls the functions that answer for
// a group directly; ClassGroupOfItemTest sends its requests through Invoke on a class item, so the
// chain and path of a member are checked too. Both pass evaluated cells and reduce the member held
// in the answer to a number, with -1 for none. Adding and removing change the stored class, so the
// numbers expected at one step depend on the steps before it.
constexpr int16_t MemberAdd = 44, MemberInsert = 45, MemberAddAfter = 46, MemberRemove = 49;

struct TextValue : FullValueCell {
    explicit TextValue(const char* text) {
        SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
    }
    ~TextValue() { Release(); }
};
struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};
// An object argument holding an item (owned).
struct ObjectValue : FullValueCell {
    explicit ObjectValue(NotationItem* item) { SetObject(item, true); }
    // The cell owns the item, so it is freed when the argument leaves scope; a test must not
    // delete it as well.
    ~ObjectValue() { Release(); }
};

using Handler = int16_t (*)(NotationItem*, NotationCallRecord&, ValueCell&, int16_t, int16_t);

class ClassGroupTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner = MakeRootItem();
    }
    void TearDown() override {
        // Still null if SetUp returned early, in which case the delete does nothing.
        delete m_owner;
        ClassMemberNotationTest::TearDown();
    }

    // A group request with evaluated arguments; the answer stays in result.
    void Ask(int16_t group, int16_t c, std::initializer_list<ValueCell*> arguments, FullValueCell& result,
             int16_t d = 0) {
        std::vector<ValueCell*> cells(arguments);
        NotationCallRecord record;
        record.head = m_owner;
        record.caller = &m_caller;
        record.arguments = cells.empty() ? nullptr : cells.data();
        // The negated count marks the cells as evaluated: three arguments are recorded as -3.
        record.argumentCount = -static_cast<int32_t>(cells.size());
        // Releasing the previous answer first lets a test use one result cell for several
        // requests. An item read from that answer must not be used after the next Ask.
        result.Release();
        switch (group) {
        case 153:
            AnswerClassMethods(m_owner, m_library.get(), m_class, m_type, group, c, d, record, result);
            break;
        case 151:
            AnswerSearchClassLines(m_owner, m_library.get(), m_class, group, c, d, record, result);
            break;
        // Whatever is neither 153 nor 151 is answered as file indexes; the tests on this fixture
        // pass 581. Group 582, the connected files, is asked only through class items further
        // down.
        default:
            AnswerFileIndexes(m_owner, m_library.get(), m_class, group, c, d, record, result);
            break;
        }
    }
    // The number a member answer carries (-1: none).
    int32_t MemberNumber(int16_t group, int16_t c, std::initializer_list<ValueCell*> arguments) {
        // Methods count from 0, search lines and indexes from 1, so 0 is a real answer for a
        // method and only -1 means that no member came back. The number is read before the cell is
        // released, because the item may be freed with it.
        FullValueCell result;
        Ask(group, c, arguments, result);
        NotationItem* member = HeldItem(result);
        int32_t n = -1;
        if (member != nullptr && member->Kind() == NotationMethodItem)
            n = static_cast<MethodItem*>(member)->MethodNumber();
        else if (member != nullptr && member->Kind() == NotationSearchLineItem)
            n = static_cast<ClassMemberItem*>(member)->CurrentIndex();
        else if (member != nullptr && member->Kind() == NotationFileIndexItem)
            n = static_cast<FileIndexItem*>(member)->Index();
        result.Release();
        return n;
    }
    // A new table is opened on each call, so the count shows what the request stored and not what
    // an earlier table had loaded. MethodName does the same.
    int16_t MethodRows() {
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), m_class, error);
        return table.GetMethodCount();
    }
    std::string MethodName(int16_t n) {
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), m_class, error);
        table.SelectMethod(n);
        String255 name;
        table.GetMethodName(name);
        return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
    }

    NotationItem* m_owner = nullptr;
    // Set by each test before its first request, since Ask passes it on with every group. m_type
    // goes only to group 153.
    int32_t m_class = 0;
    int32_t m_type = 0;
};

TEST_F(ClassGroupTest, MethodsAreFoundAddedWalkedAndRemoved) {
    m_type = ClassTypeWindow;
    m_class = CreateClass("Orders", m_type);
    TextValue start("Start"), total("Total"), middle("Middle");
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&start}), 0);
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&total}), 1);
    // Names row 1, which is Total at this point. Inserting before it makes Middle row 1 and moves
    // Total to row 2, as the next checks show.
    ObjectValue second(MakeMethodItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
    EXPECT_EQ(MemberNumber(153, MemberInsert, {&second, &middle}), 1) << "45 inserts before the member";
    EXPECT_EQ(MethodName(2), "Total");
    EXPECT_EQ(MemberNumber(153, MemberByName, {&total}), 2);
    IntegerValue five(5);
    // Only rows 0 to 2 exist, yet number 5 is answered with a member: finding a method by number
    // does not check it against the row count.
    EXPECT_EQ(MemberNumber(153, MemberByNumber, {&five}), 5);
    EXPECT_EQ(MemberNumber(153, MemberFirst, {}), 0);

    std::string walked;
    // Each step makes a method item from the last number and asks for the one after it, so n runs
    // 0, 1, 2 and then -1, which ends the loop.
    for (int32_t n = 0; n >= 0;) {
        walked += MethodName(static_cast<int16_t>(n)) + ",";
        ObjectValue at(
            MakeMethodItem(m_caller, m_library.get(), m_class, static_cast<int16_t>(n), nullptr, 0));
        n = MemberNumber(153, MemberNext, {&at});
    }
    EXPECT_EQ(walked, "Start,Middle,Total,");

    ObjectValue middleItem(MakeMethodItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
    FullValueCell result;
    // Removal answers an integer, not a member, so Ask is called directly; MemberNumber would give
    // -1 here. With Middle gone, two rows are left and Total moves from 2 back to 1.
    Ask(153, MemberRemove, {&middleItem}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    EXPECT_EQ(MethodRows(), 2);
    EXPECT_EQ(MethodName(1), "Total");
    result.Release();
}

TEST_F(ClassGroupTest, TheFiveHundredAndSecondMethodIsRefused) {
    m_type = ClassTypeWindow;
    m_class = CreateClass("Orders", m_type);
    {
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), m_class, error);
        // Selecting the last number and saving brings the table to 501 rows, 0 to 500, without 501
        // add requests. The block ends the table's life before the request under test works on the
        // same class.
        table.SelectMethod(LastMethodNumber);
        ASSERT_EQ(table.Save(true), 0);
    }
    ASSERT_EQ(MethodRows(), 501);
    TextValue name("More");
    // A refused add answers no member, and the count below shows that it left no row behind
    // either.
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&name}), -1);
    EXPECT_EQ(MethodRows(), 501);
}

TEST_F(ClassGroupTest, SearchLinesAreAddedWithKindFieldAndValue) {
    m_type = ClassTypeSearch;
    m_class = CreateClass("Finder", m_type);
    IntegerValue calculation(LineCalculation), comment(LineComment);
    TextValue formula("1+2"), hash("#1");
    // Lines are numbered from 1, so the first one added answers 1 where a first method answers 0.
    EXPECT_EQ(MemberNumber(151, MemberAdd, {&calculation}), 1);
    EXPECT_EQ(MemberNumber(151, MemberAdd, {&comment}), 2);
    ObjectValue first(
        MakeClassMemberItem(m_caller, m_library.get(), m_class, MemberOfSearchClass, 1, false, nullptr, 0));
    EXPECT_EQ(MemberNumber(151, MemberAddAfter, {&first, &calculation, &hash, &formula}), 2);
    {
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library.get(), m_class, nullptr);
        ASSERT_EQ(reader.UsedLineCount(true), 3);
        reader.SetCurrentLine(2);
        EXPECT_EQ(reader.CurrentKind(), LineCalculation);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        reader.GetDataBytes(bytes, length);
        EXPECT_GT(length, 0) << "the value is kept with the line";
        VariableReference reference;
        reader.GetReference(reference);
        // The field text #1 was stored as a reference: the group is the hash variables and the
        // number after the sign is the field.
        EXPECT_EQ(reference.m_group, GroupHashVariables);
        EXPECT_EQ(reference.m_field, 1);
        reference.Clear();
        reader.SetCurrentLine(3);
        EXPECT_EQ(reader.CurrentKind(), LineComment);
        reader.Close();
    }
    ObjectValue third(
        MakeClassMemberItem(m_caller, m_library.get(), m_class, MemberOfSearchClass, 3, false, nullptr, 0));
    FullValueCell result;
    Ask(151, MemberRemove, {&third}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    Ask(151, MemberRemove, {&third}, result);
    EXPECT_EQ(result.GetInteger(), 0) << "the line is gone";
    result.Release();
}

TEST_F(ClassGroupTest, SearchLinesStopAt2000) {
    m_type = ClassTypeSearch;
    m_class = CreateClass("Finder", m_type);
    {
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library.get(), m_class, nullptr);
        // Fills the class to one line below the limit through the reader, so that the first
        // request takes the last free place and the second finds none. The lines are all comments,
        // so their order does not matter here.
        for (int n = 0; n < SearchLineGroupLimit - 1; ++n) {
            reader.SetCurrentLine(0);
            reader.InsertItemLine(LineComment, LineLimit);
        }
        // The lines must be saved before the requests, which work on the class in the library and
        // not on this reader.
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
    }
    IntegerValue comment(LineComment);
    EXPECT_EQ(MemberNumber(151, MemberAdd, {&comment}), 2000);
    EXPECT_EQ(MemberNumber(151, MemberAdd, {&comment}), -1) << "the 2001st line is refused";
    LineItemReader reader;
    reader.LineItemReaderForItem(m_library.get(), m_class, nullptr);
    EXPECT_EQ(reader.Lines()->LineCount(), 2000);
    reader.Close();
}

TEST_F(ClassGroupTest, IndexesAreAppendedOnAFieldWithFlagsAndLength) {
    m_type = ClassTypeFile;
    m_class = CreateClass("People", m_type);
    {
        DefinitionReader reader;
        reader.Open(m_library.get(), m_class, nullptr);
        const char* names[] = {"NAME", "CITY"};
        // Fields are numbered from 1 and the names array from 0, hence n - 1. The fields have to
        // exist first, because an index is added by naming one.
        for (int16_t n = 1; n <= 2; ++n) {
            reader.SelectField(n);
            reader.SetFieldName(String255(names[n - 1]), false);
            DefinitionFieldType type;
            type.valueType = TypeCharacter;
            type.length = 20;
            reader.SetFieldType(type);
        }
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
    }
    TextValue name("NAME"), city("CITY"), nofield("NOFIELD"), byName("name");
    IntegerValue one(1), eight(8);
    EXPECT_EQ(MemberNumber(581, MemberAdd, {&name}), 1);
    // An unknown field is refused and uses up no number: the next index added is 2, not 3.
    EXPECT_EQ(MemberNumber(581, MemberAdd, {&nofield}), -1);
    ObjectValue firstIndex(MakeFileIndexItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
    // After the member come the field, the index flag, the segment flag and the length. They are
    // read back below as index value 1, a true flag and length 8 on field 2, which is CITY.
    EXPECT_EQ(MemberNumber(581, MemberInsert, {&firstIndex, &city, &one, &one, &eight}), 2)
        << "45 appends whatever it names";
    EXPECT_EQ(MemberNumber(581, MemberByName, {&city}), 2);

    DefinitionReader reader;
    reader.Open(m_library.get(), m_class, nullptr);
    reader.SelectIndex(2);
    String255 indexName;
    reader.GetIndexName(indexName, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(indexName.Text()), indexName.Length()), "CITY");
    EXPECT_EQ(reader.GetIndexValue(), 1);
    int16_t field = 0;
    uint8_t length = 0, start = 0;
    bool flag = false;
    reader.GetIndexParts(1, field, length, start, flag);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(length, 8);
    EXPECT_TRUE(flag);
    reader.SelectIndex(1);
    // Index 1 was added with a field name alone, so its value shows what is stored when no index
    // flag is given.
    EXPECT_EQ(reader.GetIndexValue(), 0);
    reader.Close();

    FullValueCell result;
    // With index 1 removed, CITY is found as 1 instead of 2. Numbers held from before a removal
    // are therefore out of date.
    Ask(581, MemberRemove, {&firstIndex}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    EXPECT_EQ(MemberNumber(581, MemberByName, {&city}), 1) << "the later index moves down";
    // With PropertyAvailable as the last code the answer is an integer about the action itself: 1
    // for adding, 0 for adding after a member.
    Ask(581, MemberAdd, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 1);
    Ask(581, MemberAddAfter, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 0);
    result.Release();
}

} // namespace

namespace {

// Group requests asked of a class item made with its default chain, as a
// path reaches them.
class ClassGroupOfItemTest : public ClassMemberNotationTest {
protected:
    void Ask(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result, int16_t d = 0) {
        std::vector<ValueCell*> cells(arguments);
        result.Release();
        item->Invoke(p, c, d, m_caller, NotationAnyType, NotationAnySubtype,
                     cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // The class number of a class item answered, the method number of a
    // method item; -1 for none.
    int32_t Number(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments) {
        // Only method and class items are turned into numbers here. A search line or an index
        // would also give -1, so this serves groups 153 and 582.
        FullValueCell result;
        Ask(item, p, c, arguments, result);
        NotationItem* member = HeldItem(result);
        int32_t n = -1;
        if (member != nullptr && member->Kind() == NotationMethodItem)
            n = static_cast<MethodItem*>(member)->MethodNumber();
        else if (member != nullptr && member->Kind() == NotationClassItem)
            n = static_cast<ClassItem*>(member)->ClassNumber();
        result.Release();
        return n;
    }
    int32_t Integer(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
                    int16_t d = 0) {
        FullValueCell result;
        Ask(item, p, c, arguments, result, d);
        int32_t n = result.GetInteger();
        result.Release();
        return n;
    }
};

} // namespace

TEST_F(ClassGroupOfItemTest, MethodsOfAClassItemAreFoundAddedWalkedAndRemoved) {
    const int32_t orders = CreateClass("Orders", ClassTypeWindow);
    // With a null parent the item gets the default chain, which the path check below shows as
    // root, libraries, window classes and class.
    NotationItem* item = MakeClassItem(m_caller, m_library.get(), orders, ClassTypeWindow, nullptr, 0);
    TextValue start("Start"), total("Total");
    EXPECT_EQ(Number(item, 153, MemberAdd, {&start}), 0);
    EXPECT_EQ(Number(item, 153, MemberAdd, {&total}), 1);
    EXPECT_EQ(Number(item, 153, MemberByName, {&total}), 1);
    EXPECT_EQ(Number(item, 153, MemberFirst, {}), 0);
    {
        FullValueCell description;
        // A last code of 2 asks for the description of the action as text, and no arguments are
        // needed for it.
        Ask(item, 153, MemberAdd, {}, description, 2);
        EXPECT_EQ(Text(description), "Adds a method of the name given.");
        description.Release();
    }
    {
        // A member hangs from the class's methods group.
        FullValueCell result;
        Ask(item, 153, MemberByNumber, {&total}, result);
        IntegerValue one(1);
        Ask(item, 153, MemberByNumber, {&one}, result);
        NotationItem* member = HeldItem(result);
        ASSERT_NE(member, nullptr);
        // The path ends in the number the member was asked by, although the method in row 1 has
        // the name Total.
        EXPECT_EQ(PathOf(member), Path("$root.$libs.$windowclasses.Orders.$methods.1"));
        result.Release();
        // The group itself.
        Ask(item, 153, 0, {}, result);
        NotationItem* group = HeldItem(result);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Code(), 153);
        ASSERT_NE(group->Parent(), nullptr);
        EXPECT_EQ(group->Parent()->Kind(), NotationClassItem);
        result.Release();
    }
    ObjectValue first(MakeMethodItem(m_caller, m_library.get(), orders, 0, nullptr, 0));
    ObjectValue second(MakeMethodItem(m_caller, m_library.get(), orders, 1, nullptr, 0));
    EXPECT_EQ(Number(item, 153, MemberNext, {&first}), 1);
    EXPECT_EQ(Number(item, 153, MemberNext, {&second}), -1);
    // Removing row 0 moves Total from 1 to 0. The item called second still says row 1, so it is
    // not used after this.
    EXPECT_EQ(Integer(item, 153, MemberRemove, {&first}), 1);
    EXPECT_EQ(Number(item, 153, MemberByName, {&total}), 0) << "the later method moved down";
    EXPECT_EQ(Number(item, 153, MemberByName, {&start}), -1);
    // The toolbar class is the class item's child 230.
    NotationItem* toolbar = item->FindChild(m_caller, 230, true);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->Kind(), NotationToolbarClassItem);
    EXPECT_EQ(toolbar->Parent(), item);
    // The toolbar item has the class item as its parent, and deleting an item frees the chain
    // above it. A separate delete of item would free it twice.
    delete toolbar;
}

// A search class item's 151 is the group of its lines.
TEST_F(ClassGroupOfItemTest, TheLinesOfASearchClassItem) {
    const int32_t finder = CreateClass("Finder", ClassTypeSearch);
    NotationItem* item = MakeClassItem(m_caller, m_library.get(), finder, ClassTypeSearch, nullptr, 0);
    IntegerValue kind(LineCalculation);
    FullValueCell result;
    Ask(item, 151, MemberAdd, {&kind}, result);
    NotationItem* line = HeldItem(result);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Kind(), NotationSearchLineItem);
    EXPECT_EQ(static_cast<ClassMemberItem*>(line)->CurrentIndex(), 1);
    result.Release();
    IntegerValue one(1);
    Ask(item, 151, MemberByNumber, {&one}, result);
    ASSERT_NE(HeldItem(result), nullptr);
    // The same group 151 appears in a path as $fielddefs, also for a search class, followed by the
    // line number.
    EXPECT_EQ(PathOf(HeldItem(result)), Path("$root.$libs.$searchclasses.Finder.$fielddefs.1"));
    result.Release();
    delete item;
}

TEST_F(ClassGroupOfItemTest, ConnectedFilesAreAddedWalkedRemovedAndRefusedWhenFull) {
    const int32_t people = CreateClass("People", ClassTypeFile);
    std::vector<int32_t> others;
    std::vector<std::string> names;
    // The loop includes the limit itself, so one file class more is made than the list can hold:
    // File0 to File12 for a limit of twelve.
    for (int32_t n = 0; n <= ConnectionLimit; ++n) {
        names.push_back("File" + std::to_string(n));
        others.push_back(CreateClass(names.back().c_str(), ClassTypeFile));
    }
    const int32_t window = CreateClass("Orders", ClassTypeWindow);
    NotationItem* design =
        MakeTypedClassItem(m_caller, m_library.get(), people, ClassTypeFile, nullptr, PropertyTypedClass);
    // CreateClass returns the number of the class in the library, while the members of group 582
    // answer with the number GetFileClassNumber gives. Expected values have to be converted before
    // they are compared.
    auto number = [&](int32_t item) {
        int32_t n = 0;
        m_library->GetFileClassNumber(item, n);
        return n;
    };

    TextValue first(names[0].c_str()), second(names[1].c_str()), orders("Orders"), nothing("Nothing");
    EXPECT_EQ(Number(design, 582, MemberFirst, {}), -1) << "no connection yet";
    {
        FullValueCell description;
        Ask(design, 582, MemberAdd, {}, description, 2);
        EXPECT_EQ(Text(description), "Connects the file class of the name given.");
        Ask(design, 581, MemberAdd, {}, description, 2);
        EXPECT_EQ(Text(description), "Adds an index: field, index flag, segment flag and length.");
        description.Release();
    }
    EXPECT_EQ(Integer(design, 582, MemberAdd, {}, PropertyAvailable), 1);
    EXPECT_EQ(Integer(design, 582, MemberInsert, {}, PropertyAvailable), 0);
    EXPECT_EQ(Number(design, 582, MemberAdd, {&first}), number(others[0]));
    EXPECT_EQ(Number(design, 582, MemberAddAfter, {&nothing, &second}), number(others[1]))
        << "46 takes its name from argument 2";
    EXPECT_EQ(Number(design, 582, MemberAdd, {&orders}), -1) << "a window class is no file class";
    EXPECT_EQ(Number(design, 582, MemberAdd, {&nothing}), -1);
    EXPECT_EQ(Number(design, 582, MemberByName, {&second}), number(others[1]));
    // Members of this group are found by their file class number, not by their place in the list.
    IntegerValue byNumber(number(others[0]));
    {
        // A member keeps its own chain: library, file classes, class; found
        // by number it shows its number.
        FullValueCell result;
        Ask(design, 582, MemberByNumber, {&byNumber}, result);
        NotationItem* member = HeldItem(result);
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(member->m_textByProperty25);
        ASSERT_NE(member->Parent(), nullptr);
        EXPECT_EQ(member->Parent()->Code(), GroupPropertyFileClasses);
        result.Release();
        // The members' names are character values of up to 255.
        EXPECT_EQ(Integer(design, 582, MemberByName, {}, PropertyType), TypeCharacter);
        EXPECT_EQ(Integer(design, 582, MemberByName, {}, PropertyLength), 255);
    }
    // Walked in the list's order.
    ObjectValue firstMember(MakeClassItem(m_caller, m_library.get(), others[0], ClassTypeFile, nullptr, 0));
    ObjectValue secondMember(MakeClassItem(m_caller, m_library.get(), others[1], ClassTypeFile, nullptr, 0));
    EXPECT_EQ(Number(design, 582, MemberFirst, {}), number(others[0]));
    EXPECT_EQ(Number(design, 582, MemberNext, {&firstMember}), number(others[1]));
    EXPECT_EQ(Number(design, 582, MemberNext, {&secondMember}), -1);
    ObjectValue windowMember(MakeClassItem(m_caller, m_library.get(), window, ClassTypeWindow, nullptr, 0));
    EXPECT_EQ(Number(design, 582, MemberNext, {&windowMember}), -1) << "only file classes are members";

    // Removed: the walk skips it.
    EXPECT_EQ(Integer(design, 582, MemberRemove, {&firstMember}), 1);
    EXPECT_EQ(Integer(design, 582, MemberRemove, {&firstMember}), 0) << "no longer connected";
    EXPECT_EQ(Number(design, 582, MemberFirst, {}), number(others[1]));
    EXPECT_EQ(Number(design, 582, MemberByName, {&first}), -1);

    // The list holds twelve: the thirteenth is refused and changes nothing.
    for (int32_t n = 2; n <= ConnectionLimit; ++n) {
        TextValue name(names[static_cast<size_t>(n)].c_str());
        EXPECT_EQ(Number(design, 582, MemberAdd, {&name}), number(others[static_cast<size_t>(n)])) << n;
    }
    EXPECT_EQ(Number(design, 582, MemberAdd, {&first}), -1) << "the list is full";
    // A new reader looks at the stored definition, to show that the refused add changed neither
    // the count nor the connections.
    DefinitionReader reader;
    reader.Open(m_library.get(), people, nullptr);
    EXPECT_EQ(reader.ConnectionCount(), ConnectionLimit);
    EXPECT_FALSE(reader.IsConnectedTo(number(others[0])));
    reader.Close();
    delete design;
}
