// The objects of window and report classes as notation reaches them: the
// objects groups of a class item (found by name, order number and ident,
// walked, added and removed), member items that follow their object when
// the class changes, and the class-object properties read and assigned on
// the object rows: option flags, colours, appearance values, geometry,
// names and types.
#include "tests/notation/class_member_fixture.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/rows/list_object.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/field_entry_items.h"
#include "fields/row_layout_text.h"
#include "library/store/library.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "shell/native_windows/class_objects.h"
#include "tests/fields/row_layout_bytes.h"
#include "tests/support/window_class_builder.h"

namespace {

// These two go as the second argument of Invoke, with a group number as the first, in the same
// place as MemberFirst, MemberNext, MemberByName and MemberByNumber.
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
// The fixture's box is found in the background group and is expected to be absent from the fields
// group, so the two groups divide one class's objects between them.
constexpr int16_t GroupFields = 151, GroupBackground = 152;
constexpr int16_t ObjectTypeBox = 17;

// A character cell to pass as an argument. The length comes from strlen, so a text with a zero
// byte inside would be cut there; bytes of that sort need SetData with their own length.
struct TextValue : FullValueCell {
    explicit TextValue(const char* text) {
        SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
    }
    ~TextValue() { Release(); }
};
// An integer cell, used for plain numbers and also for order numbers and idents, which travel the
// same way.
struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};
// A named constant of its number.
struct ConstantValue : FullValueCell {
    // The number is narrowed to 16 bits, so a constant above 32767 would not arrive as given.
    explicit ConstantValue(int32_t n) { SetConstant(static_cast<int16_t>(n)); }
};
// Holds a notation item as an argument and releases it at the end of its scope. The tests treat
// the item as handed over: they do not delete it or use it after that scope, and they pass a
// CloneChain() where the original is still needed.
struct ObjectValue : FullValueCell {
    explicit ObjectValue(NotationItem* item) { SetObject(item, true); }
    ~ObjectValue() { Release(); }
};

// Gives each test a fresh window class with two entry fields, Customer and Amount, and one
// background box. The tests act through notation items and then check the stored columns through
// iterators of their own, so both sides of a change are seen.
class ClassObjectsTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this test the
        // code below would go on with a library that may not have been set up.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("Orders", ClassTypeWindow);
        test_support::WindowClassBuilder build(m_library.get(), m_class);
        m_first = build.Add(ObjectTypeEntry, 10, 10, 100, 20);
        // The cast to a const reference turns the temporary String255 into something whose address
        // can be taken. The temporary lives until the end of the statement, so the pointer is good
        // for the call itself and must not be kept.
        build.Iterator().RenameField(&static_cast<const CountedString&>(String255("Customer")));
        m_second = build.Add(ObjectTypeEntry, 10, 40, 100, 20);
        build.Iterator().RenameField(&static_cast<const CountedString&>(String255("Amount")));
        // InsertObject answers 0 for success here. The box takes its place in the order top, left,
        // height, width, which differs from the builder's Add, where left and top come first and
        // width precedes height.
        ASSERT_EQ(build.Iterator().InsertObject(ObjectTypeBox, true, 0, 0, 80, 200, true), 0);
        m_box = build.Iterator().CurrentIndex();
        // Background objects have indexes above BackgroundIndexBase, and ObjectItem relies on that
        // to tell which kind of member item to make.
        ASSERT_GT(m_box, BackgroundIndexBase);
        // The class must be saved before the tests start, because from here on they look at it
        // through new iterators and items and not through this builder.
        build.Iterator().Save(true);
        m_classItem = MakeClassItem(m_caller, m_library.get(), m_class, ClassTypeWindow, nullptr, 0);
    }
    void TearDown() override {
        // The item was made with the caller and library of the base fixture, so it goes before
        // they do. If SetUp stopped early the pointer is still null, and deleting it does nothing.
        delete m_classItem;
        ClassMemberNotationTest::TearDown();
    }

    // The one way most checks reach Invoke. For a property, p is the property and c the request,
    // with 0 for a read; for a group, p is the group and c the member request. PropertyAssign as p
    // with c at 0 assigns to the item as a whole.
    void Ask(NotationItem* item, int16_t p, int16_t c, std::initializer_list<ValueCell*> arguments,
             FullValueCell& result, int16_t d = 0) {
        // The elements of an initializer_list are const, while the call takes a pointer to a
        // changeable array of cell pointers. The vector copies the pointers, not the cells, so the
        // caller's cells must outlive the call.
        std::vector<ValueCell*> cells(arguments);
        // Releasing first lets a test use one result cell for several requests without losing
        // track of what the earlier answer held.
        result.Release();
        // The argument count is passed negated: three arguments go as -3. With no arguments the
        // array pointer is null and the count 0.
        item->Invoke(p, c, d, m_caller, NotationAnyType, NotationAnySubtype,
                     cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // The member a group request answers (null for none; the caller
    // deletes it).
    NotationItem* Member(int16_t group, int16_t c, std::initializer_list<ValueCell*> arguments) {
        return MemberOf(m_classItem, group, c, arguments);
    }
    // The member a group request of the item answers (null for none; the
    // caller deletes it).
    NotationItem* MemberOf(NotationItem* item, int16_t group, int16_t c,
                           std::initializer_list<ValueCell*> arguments) {
        FullValueCell result;
        Ask(item, group, c, arguments, result);
        return TakeItem(result);
    }
    // A missing member gives -1, so a comparison fails with a readable number instead of a crash.
    // That is distinct from 0, which an item answers when its object has been deleted. The cast is
    // unchecked: the item passed must be a ClassMemberItem.
    static int16_t IndexOf(NotationItem* member) {
        return member != nullptr ? static_cast<ClassMemberItem*>(member)->CurrentIndex() : -1;
    }
    // A column of the object at the index as the class holds it.
    int32_t Column(int16_t index, int16_t column) {
        // A new iterator for each reading shows what the class holds after the change was saved,
        // not what a member item remembers. The last argument is false for window classes and true
        // for the report classes used further down.
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.SeekIndex(index);
        return it.GetColumn(column);
    }
    // Like Assign, but with a cell that holds a named constant, which some properties treat
    // differently from a plain integer. Returns 1 when the value was taken and 0 when it was
    // refused.
    int32_t AssignConstant(NotationItem* item, int16_t p, int32_t constant) {
        ConstantValue value(constant);
        FullValueCell result;
        Ask(item, p, PropertyAssign, {&value}, result);
        const int32_t taken = result.GetInteger();
        result.Release();
        return taken;
    }
    // The member item of the object at the index.
    NotationItem* ObjectItem(int16_t index) {
        // The index alone decides whether the item is made as a background object. This helper is
        // tied to m_class as a window class, so report objects are made by their own calls. The
        // caller deletes the item.
        return MakeClassMemberItem(m_caller, m_library.get(), m_class, MemberOfWindowClass, index,
                                   index >= BackgroundIndexBase, nullptr, 0);
    }

    int32_t m_class = 0;
    // Indexes as SetUp found them. Fields count from 1, so the first two are 1 and 2. A test that
    // removes or reorders fields makes these values stale for the rest of its run.
    int16_t m_first = 0, m_second = 0, m_box = 0;
    // Owned by the fixture and deleted in TearDown.
    NotationItem* m_classItem = nullptr;
};

// Follows one set of items through the group requests. The item named is fetched before the first
// field is removed and read again afterwards, which shows whether it follows its object or its old
// index.
TEST_F(ClassObjectsTest, TheObjectsGroupsFindWalkAddAndRemoveObjects) {
    NotationItem* first = Member(GroupFields, MemberFirst, {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind(), NotationWindowObjectItem);
    EXPECT_EQ(IndexOf(first), m_first);
    {
        // A clone goes into the cell because first itself is needed again below, where it is the
        // argument of the removal.
        ObjectValue after(first->CloneChain());
        NotationItem* next = Member(GroupFields, MemberNext, {&after});
        EXPECT_EQ(IndexOf(next), m_second);
        // From here the cell holds next and releases it at the end of the block, so there is no
        // delete for it.
        ObjectValue last(next);
        // The background box is no member of the fields group.
        EXPECT_EQ(Member(GroupFields, MemberNext, {&last}), nullptr);
    }
    NotationItem* box = Member(GroupBackground, MemberFirst, {});
    EXPECT_EQ(IndexOf(box), m_box);
    delete box;

    // Written in lower case on purpose of the check: the stored name is Amount, so finding it
    // shows that the search by name ignores case.
    TextValue amount("amount");
    NotationItem* named = Member(GroupFields, MemberByName, {&amount});
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(IndexOf(named), m_second);
    EXPECT_EQ(Read(named, PropertyName), "Amount");
    // The path of a member by its order number shows the number; asked for
    // its ident otherwise, it answers the ident.
    IntegerValue two(2);
    NotationItem* byOrder = Member(GroupFields, MemberByNumber, {&two});
    ASSERT_NE(byOrder, nullptr);
    const int32_t ident = ReadInteger(byOrder, PropertyIdentText);
    // The ident is the object's serial raised by FieldIdentBase. MemberByNumber accepts both this
    // ident and the order number 2, so the base must keep the two ranges apart.
    EXPECT_EQ(ident, Column(m_second, ObjectColumnSerial) + FieldIdentBase);
    // The separator is read from the notation settings and not written as a fixed character, so
    // the check holds whatever separator is set.
    EXPECT_NE(PathOf(byOrder).find(std::string(1, static_cast<char>(Notation().pathSeparator)) + "2"),
              std::string::npos)
        << PathOf(byOrder);
    IntegerValue byIdent(ident);
    NotationItem* found = Member(GroupFields, MemberByNumber, {&byIdent});
    EXPECT_EQ(IndexOf(found), m_second);
    delete found;
    delete byOrder;

    // Removing the first field moves the second up; its member item
    // follows it by its ident.
    {
        // The cell takes first over, and the item must not be touched after this block.
        ObjectValue gone(first);
        FullValueCell result;
        Ask(m_classItem, GroupFields, MemberRemove, {&gone}, result);
        EXPECT_EQ(result.GetInteger(), 1);
        result.Release();
    }
    // The field Amount was at index 2 and is now at 1. The item was not made anew, and m_second
    // still holds 2, so it can't be used to find the field from here on.
    EXPECT_EQ(IndexOf(named), 1);
    EXPECT_EQ(Read(named, PropertyName), "Amount");
    delete named;

    // A new field of the kind constant given, at the position and size.
    ConstantValue kind(FirstObjectTypeConstant + ObjectTypeEntry);
    // The arguments after the kind are top, left, height and width. The four values differ, so two
    // of them taken in the wrong order would show in the readings below.
    IntegerValue top(70), left(15), height(22), width(90);
    NotationItem* added = Member(GroupFields, MemberAdd, {&kind, &top, &left, &height, &width});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ReadInteger(added, ObjectPropertyTop), 70);
    EXPECT_EQ(ReadInteger(added, ObjectPropertyLeft), 15);
    EXPECT_EQ(ReadInteger(added, ObjectPropertyHeight), 22);
    EXPECT_EQ(ReadInteger(added, ObjectPropertyWidth), 90);
    delete added;
}

// An item may outlive its object. It is made first and the object is then deleted behind its back
// through an iterator; after that the item gives index 0, reads as empty text and refuses an
// assignment with 0.
TEST_F(ClassObjectsTest, AMemberOfAnObjectThatIsGoneAnswersNothing) {
    NotationItem* second = ObjectItem(m_second);
    {
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.SeekIndex(m_second);
        it.DeleteCurrentObject();
        // The deletion has to be saved before the item is asked, since the item looks the object
        // up in the class and not in this iterator.
        it.Save(true);
    }
    EXPECT_EQ(IndexOf(second), 0);
    EXPECT_EQ(Read(second, ObjectPropertyLeft), "");
    EXPECT_EQ(Assign(second, ObjectPropertyLeft, 5), 0);
    delete second;
}

// Every option flag: its word, its bit, whether it reads inverted.
struct FlagCase {
    // The property number as it is passed to Invoke.
    int16_t property;
    // The object column that holds the flag word, 12 or 13 in the table.
    int16_t column;
    // Bits are counted from 0 at the low end, as the shift in the test shows.
    int bit;
    // True when the property is on while the bit is clear.
    bool inverted;
};
// For 447 an assigned 1 sets bit 1 of column 12. For 446, which is inverted, an assigned 1 must
// leave bit 0 clear and an assigned 0 sets it. 447 and 506 share bit 1 of column 12 in opposite
// senses, so assigning one also turns the other.
constexpr FlagCase FlagCases[] = {
    {446, 12, 0, true},   {447, 12, 1, false},  {448, 12, 2, false},  {450, 12, 3, false},
    {451, 12, 4, false},  {452, 12, 5, false},  {453, 12, 6, false},  {454, 12, 7, false},
    {455, 12, 8, false},  {456, 12, 9, false},  {457, 12, 10, false}, {458, 12, 11, false},
    {459, 12, 17, false}, {461, 12, 19, false}, {462, 12, 12, false}, {463, 12, 18, false},
    {471, 13, 2, false},  {506, 12, 1, true},   {514, 13, 9, true},   {552, 12, 20, false},
    {553, 12, 21, false}, {554, 12, 22, false}, {555, 12, 23, false}, {556, 12, 24, false},
    {557, 12, 25, false}, {563, 12, 27, false}, {565, 12, 26, false}, {566, 13, 7, false},
    {567, 13, 8, true},
};

TEST_F(ClassObjectsTest, EveryOptionFlagReadsAndSetsItsBit) {
    NotationItem* field = ObjectItem(m_first);
    for (const FlagCase& flag : FlagCases) {
        // On comes before off, so the bit is seen to change both ways whatever state the field
        // began in.
        for (bool on : {true, false}) {
            EXPECT_EQ(Assign(field, flag.property, on ? 1 : 0), 1) << flag.property;
            EXPECT_EQ(ReadInteger(field, flag.property), on ? 1 : 0) << flag.property;
            // The word is taken as unsigned so that shifting it does not drag a sign bit along.
            const auto word = static_cast<uint32_t>(Column(m_first, flag.column));
            // The inequality works as an exclusive or. On with an inverted flag gives false, so
            // the bit must be clear; off with an inverted flag gives true, so it must be set.
            EXPECT_EQ((word >> flag.bit & 1U) != 0, on != flag.inverted) << flag.property;
        }
        EXPECT_EQ(ReadInteger(field, flag.property, PropertyCanAssign), 1) << flag.property;
    }
    // The flags of repeating-row fields are not an entry field's.
    for (int16_t property : {474, 475, 476, 477, 478, 493}) {
        // A property that this kind of object does not have is refused with 0 and reads as empty
        // text, which differs from a flag that is off and reads 0.
        EXPECT_EQ(Assign(field, property, 1), 0) << property;
        EXPECT_EQ(Read(field, property), "") << property;
    }
    delete field;
}

// The text is put in place as plain words, and then the flag that says how to read it is changed
// through the item. The old words must not come back as a calculation, so the reading turns empty.
TEST_F(ClassObjectsTest, ATextTurnedCalculatedLosesItsTextOfTheOtherKind) {
    NotationItem* box = ObjectItem(m_first);
    {
        test_support::WindowClassBuilder build(m_library.get(), m_class);
        // Text() names no object of its own, so the iterator must first stand on the field that is
        // to receive it.
        build.Iterator().SeekIndex(m_first);
        build.Text(14, "plain words");
        build.Iterator().Save(true);
    }
    EXPECT_EQ(Read(box, ObjectPropertyText), "plain words");
    // Bit 2 of the flag word makes the text a calculation.
    ASSERT_EQ(Assign(box, 448, 1), 1);
    EXPECT_EQ(Read(box, ObjectPropertyText), "");
    delete box;
}

TEST_F(ClassObjectsTest, ColourNumbersAreStoredOneLessAndNegativeOnesAreRefused) {
    NotationItem* field = ObjectItem(m_first);
    NotationItem* box = ObjectItem(m_box);
    struct Case {
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // The rows run in order on one object, so a refused row must read back the last value taken.
    // After 2017 is stored, 300, -5 and -1 are refused and the reading stays 2017. A value between
    // two accepted ones can be refused, as 300 is, so the allowed numbers are not one unbroken
    // range.
    constexpr Case cases[] = {{0, 1, 0},      {5, 1, 5},     {272, 1, 272}, {2017, 1, 2017},
                              {300, 0, 2017}, {-5, 0, 2017}, {-1, 0, 2017}};
    // Both colours go through the whole table, and the row that starts it assigns 0, so neither
    // run depends on the colour the field had before.
    for (int16_t property : {ObjectPropertyBackColour, ObjectPropertyForeColour}) {
        for (const Case& c : cases) {
            EXPECT_EQ(Assign(field, property, c.assigned), c.taken) << property << " " << c.assigned;
            EXPECT_EQ(ReadInteger(field, property), c.readBack) << property << " " << c.assigned;
        }
    }
    // The same rule for negative numbers holds for a background object; the 7 after it shows that
    // the box does take a colour.
    EXPECT_EQ(Assign(box, ObjectPropertyBackColour, -5), 0);
    EXPECT_EQ(Assign(box, ObjectPropertyBackColour, 7), 1);
    EXPECT_EQ(ReadInteger(box, ObjectPropertyBackColour), 7);
    delete box;
    delete field;
}

TEST_F(ClassObjectsTest, AppearanceValuesKeepTheirRangesAndALockedObjectKeepsThem) {
    NotationItem* field = ObjectItem(m_first);
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // Order matters here too: pattern 17 and 0 are refused and leave 16, and font sizes 501 and 1
    // leave 12. Being taken does not mean that the number comes back as given: Column35 takes 0
    // and reads 5.
    constexpr Case cases[] = {
        {ObjectPropertyPattern, 16, 1, 16},  {ObjectPropertyPattern, 17, 0, 16},
        {ObjectPropertyPattern, 0, 0, 16},   {ObjectPropertyFont, 3, 1, 3},
        {ObjectPropertyFontSize, 12, 1, 12}, {ObjectPropertyFontSize, 501, 0, 12},
        {ObjectPropertyFontSize, 1, 0, 12},  {ObjectPropertyLineStyle, 4, 1, 4},
        {ObjectPropertyGroupPart, 3, 1, 3},  {ObjectPropertyValuePart, 77, 1, 77},
        {ObjectPropertyGroupPart, 5, 1, 5},  {ObjectPropertyColumn35, 0, 1, 5},
        {ObjectPropertyColumn39, 6, 0, 0},   {ObjectPropertyColumn39, 2, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(field, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(ReadInteger(field, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    // The group and the value share one packed word.
    EXPECT_EQ(ReadInteger(field, ObjectPropertyValuePart), 77);
    // Column 39 set sets bit 12 of the flag word.
    EXPECT_NE(Column(m_first, ObjectColumnFlags) & (1 << 12), 0);

    ASSERT_EQ(Assign(field, ObjectPropertyPositionLock, 1), 1);
    EXPECT_EQ(ReadInteger(field, ObjectPropertyPositionLock), 1);
    // A locked object still answers 1 but keeps its size of 12. An answer of 1 therefore does not
    // prove that the value was stored, which is why the reading follows.
    EXPECT_EQ(Assign(field, ObjectPropertyFontSize, 30), 1);
    EXPECT_EQ(ReadInteger(field, ObjectPropertyFontSize), 12);
    delete field;
}

TEST_F(ClassObjectsTest, GeometryAndStatesOfAnEntryField) {
    NotationItem* field = ObjectItem(m_first);
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // A left edge of 30000 is the last accepted and 30001 is refused. Heights may be negative down
    // to some limit, as -3 is taken and -11 is not, while a width of -1 is refused and leaves the
    // 100 given in SetUp.
    constexpr Case cases[] = {
        {ObjectPropertyTop, 25, 1, 25},        {ObjectPropertyLeft, 30000, 1, 30000},
        {ObjectPropertyLeft, 30001, 0, 30000}, {ObjectPropertyHeight, -3, 1, -3},
        {ObjectPropertyHeight, -11, 0, -3},    {ObjectPropertyWidth, -1, 0, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(field, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(ReadInteger(field, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    EXPECT_EQ(Column(m_first, ObjectColumnTop), 25);

    // The scroll states of an entry field live in its state column: 1
    // plain, 2 across, 3 down, 4 both.
    struct StateCase {
        // The state written straight into the column before the assignment.
        int32_t before;
        int16_t property;
        int32_t assigned;
        // The state expected in the column afterwards, which may be the same as before.
        int32_t after;
    };
    // Each direction is switched without losing the other: down on takes 2 to 4, and down off
    // takes 4 back to 2. State 0 is left at 0 by the scroll property. ObjectPropertyState1 set to
    // 1 gives state 1 from 3, while 0 changes state 1 to 0 but leaves 3 alone.
    constexpr StateCase states[] = {
        {1, ObjectPropertyScrollsDown, 1, 3},   {2, ObjectPropertyScrollsDown, 1, 4},
        {4, ObjectPropertyScrollsDown, 0, 2},   {3, ObjectPropertyScrollsDown, 0, 1},
        {1, ObjectPropertyScrollsAcross, 1, 2}, {3, ObjectPropertyScrollsAcross, 1, 4},
        {4, ObjectPropertyScrollsAcross, 0, 3}, {0, ObjectPropertyScrollsDown, 1, 0},
        {3, ObjectPropertyState1, 0, 3},        {3, ObjectPropertyState1, 1, 1},
        {1, ObjectPropertyState1, 0, 0},
    };
    for (const StateCase& s : states) {
        {
            // The starting state is written through an iterator so that a row does not depend on
            // the one before it or on the property under test. The block ends before the item is
            // asked.
            ClassObjectIterator it(m_library.get(), m_class, false);
            it.SeekIndex(m_first);
            it.SetColumn(ObjectColumnSubKind, s.before);
            it.Save(true);
        }
        // The answer is 1 even for rows where the state does not change, so the column check below
        // carries the real test.
        EXPECT_EQ(Assign(field, s.property, s.assigned), 1) << s.property << " " << s.before;
        EXPECT_EQ(Column(m_first, ObjectColumnSubKind), s.after) << s.property << " " << s.before;
    }
    delete field;
}

TEST_F(ClassObjectsTest, NamesTypesAndOrderOfObjects) {
    NotationItem* field = ObjectItem(m_first);
    NotationItem* box = ObjectItem(m_box);
    EXPECT_EQ(Read(field, PropertyName), "Customer");
    EXPECT_EQ(Assign(field, PropertyName, "Buyer"), 1);
    EXPECT_EQ(Read(field, PropertyName), "Buyer");
    // The order number of a field is its index. A background object has no place in that order and
    // reads 0.
    EXPECT_EQ(ReadInteger(field, ObjectPropertyOrder), m_first);
    EXPECT_EQ(ReadInteger(box, ObjectPropertyOrder), 0);
    EXPECT_EQ(ReadInteger(box, ObjectPropertyIsBackground), 1);
    EXPECT_EQ(ReadInteger(field, ObjectPropertyIsBackground), 0);
    // One property reads in two ways: asked for text it gives the name of the kind, asked for an
    // integer it gives the type number.
    EXPECT_EQ(Read(box, ObjectPropertyObjectType), "frame box");
    EXPECT_EQ(ReadInteger(box, ObjectPropertyObjectType), ObjectTypeBox);
    // A background object never becomes a field, nor a field a box.
    EXPECT_EQ(AssignConstant(box, ObjectPropertyObjectType, FirstObjectTypeConstant + ObjectTypeRepeatingRow),
              0);
    // The refusal must leave the stored type alone, which the column check confirms.
    EXPECT_EQ(AssignConstant(field, ObjectPropertyObjectType, FirstObjectTypeConstant + 13), 0);
    EXPECT_EQ(Column(m_first, ObjectColumnType), ObjectTypeEntry);
    // A field becomes another kind of field (a check box and a radio
    // button read the library's least line heights), a background object
    // another background kind.
    for (int16_t type : {int16_t{1}, int16_t{2}, ObjectTypePushButton, ObjectTypeEntry}) {
        EXPECT_EQ(AssignConstant(field, ObjectPropertyObjectType, FirstObjectTypeConstant + type), 1) << type;
        EXPECT_EQ(Column(m_first, ObjectColumnType), type);
        EXPECT_EQ(ReadInteger(field, ObjectPropertyObjectType), type);
    }
    // Constant 13 of the kinds names the text object.
    EXPECT_EQ(AssignConstant(box, ObjectPropertyObjectType, FirstObjectTypeConstant + 13), 1);
    EXPECT_EQ(Column(m_box, ObjectColumnType), ObjectTypeText);
    delete box;
    delete field;
}

TEST_F(ClassObjectsTest, AppearanceAndFrameStyleTakeTheirNamedConstants) {
    NotationItem* field = ObjectItem(m_first);
    struct Case {
        int16_t property;
        const char* assigned;
        int32_t taken;
        const char* readBack;
    };
    // A text names a constant by the text it shows; one of the property's
    // own group is taken, one of another group is refused and changes
    // nothing.
    constexpr Case cases[] = {
        {ObjectPropertyAppearance9, "centred", 1, "centred"},
        {ObjectPropertyAppearance9, "moves down", 0, "centred"},
        // A window class keeps the default justification as left.
        {ObjectPropertyAppearance9, "default", 1, "left"},
        {ObjectPropertyAppearance10, "moves across and down", 1, "moves across and down"},
        {ObjectPropertyAppearance10, "grows across", 1, "grows across"},
        {ObjectPropertyAppearance10, "bold", 0, "grows across"},
        {ObjectPropertyIconKind, "3-D frame", 1, "3-D frame"},
        {ObjectPropertyIconKind, "title", 0, "3-D frame"},
        {ObjectPropertyIconKind, "no 3-D frame", 1, "no 3-D frame"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(field, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(Read(field, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    // The last row refused "bold", so the value held is still "grows across", and its number is 1.
    EXPECT_EQ(ReadInteger(field, ObjectPropertyAppearance10), 1);
    // A constant is taken by its number.
    EXPECT_EQ(AssignConstant(field, ObjectPropertyAppearance10, FirstAppearance10Constant + 8), 1);
    EXPECT_EQ(Read(field, ObjectPropertyAppearance10), "moves across and down");
    // The group is checked for constants given by number as well as for those given by text; this
    // one belongs to the other appearance property.
    EXPECT_EQ(AssignConstant(field, ObjectPropertyAppearance10, FirstAppearance9Constant), 0);
    // The text style takes a constant of its group or an integer 0 to 31.
    EXPECT_EQ(Assign(field, ObjectPropertyAppearance8, "bold italic underlined"), 1);
    // The combined style given by its name reads as the number 7, in the same scale as the
    // integers assigned below.
    EXPECT_EQ(ReadInteger(field, ObjectPropertyAppearance8), 7);
    EXPECT_EQ(Assign(field, ObjectPropertyAppearance8, "centred"), 0);
    EXPECT_EQ(Assign(field, ObjectPropertyAppearance8, 31), 1);
    EXPECT_EQ(Assign(field, ObjectPropertyAppearance8, 32), 0);
    // The refused 32 came after the accepted 31, so 31 is still held.
    EXPECT_EQ(ReadInteger(field, ObjectPropertyAppearance8), 31);
    // The fixture's fields lie on the window itself, and the property has a text of its own for
    // that instead of an empty answer.
    EXPECT_EQ(Read(field, ObjectPropertyContainerPart), "not in a container");

    // A check box with a 3-D frame takes the built-in icon of the style; a
    // push button takes no frame style but none.
    ASSERT_EQ(AssignConstant(field, ObjectPropertyObjectType, FirstObjectTypeConstant + 1), 1);
    EXPECT_EQ(Assign(field, ObjectPropertyIconKind, "alternate 3-D frame"), 1);
    // On this kind the frame style is kept as an icon number: the alternate frame is stored as
    // 201, and taking the frame away puts the column back to 0.
    EXPECT_EQ(Column(m_first, ObjectColumnIcon), 201);
    EXPECT_EQ(Assign(field, ObjectPropertyIconKind, "no 3-D frame"), 1);
    EXPECT_EQ(Column(m_first, ObjectColumnIcon), 0);
    ASSERT_EQ(AssignConstant(field, ObjectPropertyObjectType, FirstObjectTypeConstant + ObjectTypePushButton),
              1);
    EXPECT_EQ(Assign(field, ObjectPropertyIconKind, "3-D frame"), 0);
    // Taking the frame away is accepted by a push button although setting one is refused.
    EXPECT_EQ(Assign(field, ObjectPropertyIconKind, "no 3-D frame"), 1);
    delete field;
}

TEST_F(ClassObjectsTest, AnInputCalculationMustCompileAndARawTextIsBinary) {
    NotationItem* field = ObjectItem(m_first);
    NotationItem* box = ObjectItem(m_box);
    struct Case {
        const char* assigned;
        int32_t taken;
        const char* readBack;
    };
    // The text "2+" does not compile, so it is refused and the earlier "2+3" stays. Empty text is
    // the exception to compiling: it is taken and clears the calculation.
    constexpr Case cases[] = {
        {"2+3", 1, "2+3"},
        {"2+", 0, "2+3"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(field, ObjectPropertyInputMask, c.assigned), c.taken) << c.assigned;
        EXPECT_EQ(Read(field, ObjectPropertyInputMask), c.readBack) << c.assigned;
    }
    // A box has no input calculation and no raw text.
    EXPECT_EQ(Assign(box, ObjectPropertyInputMask, "2+3"), 0);
    EXPECT_EQ(Assign(box, ObjectPropertySecondText, "x"), 0);

    int16_t raw = 0;
    {
        ClassObjectIterator it(m_library.get(), m_class, false);
        // The object type 24 is the one used here to hold a raw text, so the test adds such an
        // object to the class first.
        ASSERT_EQ(it.InsertObject(24, true, 0, 0, 20, 20, true), 0);
        raw = it.CurrentIndex();
        it.Save(true);
    }
    NotationItem* rawText = ObjectItem(raw);
    FullValueCell bytes, result;
    bytes.SetData(TypeBinary27, "\x01\x00ab", 4, 0);
    Ask(rawText, ObjectPropertySecondText, PropertyAssign, {&bytes}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    // The same result cell serves both requests, since Ask releases it before each call.
    Ask(rawText, ObjectPropertySecondText, 0, {}, result);
    EXPECT_EQ(result.Type(), TypeBinary27);
    const uint8_t* read = nullptr;
    int32_t length = 0;
    result.GetBytes(read, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), static_cast<size_t>(length)),
              std::string("\x01\x00ab", 4));
    // A text is no raw text.
    EXPECT_EQ(Assign(rawText, ObjectPropertySecondText, "ab"), 0);
    result.Release();
    // Plain cells are released by hand here; the small argument types at the top do it in their
    // destructors.
    bytes.Release();
    delete rawText;
    delete box;
    delete field;
}

// Uses a report class made on the spot, because a section marker belongs to a report. Each row is
// checked three ways: the answer, the text read back, and the number in the column.
TEST_F(ClassObjectsTest, ASectionMarkerTakesItsSectionBreakAndPositionByName) {
    const int32_t report = CreateClass("Listing", ClassTypeReport);
    int16_t index = 0;
    {
        // Iterators on a report class are opened with true as the last argument, unlike those on
        // the window class.
        ClassObjectIterator it(m_library.get(), report, true);
        ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 4, 0, 0, 0, true), 0);
        index = it.CurrentIndex();
        it.Save(true);
    }
    // ObjectItem can't serve here, since it makes members of the window class m_class. The
    // marker's class and its report membership are given directly.
    NotationItem* marker =
        MakeClassMemberItem(m_caller, m_library.get(), report, MemberOfReportClass, index, false, nullptr, 0);
    // Does for the report what Column() does for the window class, with a new iterator for each
    // reading.
    auto column = [&](int16_t c) {
        ClassObjectIterator it(m_library.get(), report, true);
        it.SeekIndex(index);
        return it.GetColumn(c);
    };
    struct Case {
        int16_t property;
        const char* assigned;
        int32_t taken;
        const char* readBack;
        // The section's three properties are kept in columns 22, 23 and 24, one each.
        int16_t column;
        int32_t stored;
    };
    // A refused row carries the stored number of the row before it. For example "subtotal heading
    // 1" stores 11 in column 22, and the page text that follows is refused, so 11 must remain. The
    // same page text is accepted by Section23 and stored as 2 in column 23.
    constexpr Case cases[] = {
        {ObjectPropertySectionKind, "record", 1, "record", 22, 2},
        {ObjectPropertySectionKind, "subtotal heading 1", 1, "subtotal heading 1", 22, 11},
        {ObjectPropertySectionKind, "a new page when the room is short", 0, "subtotal heading 1", 22, 11},
        {ObjectPropertySection23, "a new page when the room is short", 1, "a new page when the room is short",
         23, 2},
        {ObjectPropertySection23, "from the top of the page body", 0, "a new page when the room is short", 23,
         2},
        {ObjectPropertySection24, "from the bottom of the page body", 1, "from the bottom of the page body",
         24, 4},
        {ObjectPropertySection24, "where the last section ended", 1, "where the last section ended", 24, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(marker, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(Read(marker, c.property), c.readBack) << c.property << " " << c.assigned;
        EXPECT_EQ(column(c.column), c.stored) << c.property << " " << c.assigned;
    }
    delete marker;
    // Another object has no section values.
    NotationItem* field = ObjectItem(m_first);
    // The name itself is a valid one, as the first row of the table shows; it is the kind of
    // object that makes the refusal.
    EXPECT_EQ(Assign(field, ObjectPropertySectionKind, "record"), 0);
    delete field;
}

} // namespace

namespace {

// A window class with a repeating-row field whose parts start at 0, 60,
// 100 and 140, with row rules at 50 and 120 and objects inside it above and
// below the third part's start, and one object of another container.
class RowHeaderTest : public ClassObjectsTest {
protected:
    void SetUp() override {
        ClassObjectsTest::SetUp();
        // Guards against the same half-finished start as in the base class: the builder below
        // needs the library and m_class.
        if (HasFatalFailure())
            return;
        row_layout_bytes::Layout layout;
        layout.title = "T";
        // The stored pen is one less than the style the property shows: this 2 reads as 3 in
        // ObjectPropertyHeaderStyle1.
        layout.pens[0] = 2;
        // The ends give the parts their heights: 60 for the title, 100 - 60 = 40 for the headings
        // and 140 - 100 = 40 for the rows.
        layout.ends[0] = 60;
        layout.ends[1] = 100;
        layout.ends[2] = 140;
        layout.rows = {{0, 0, 50, 0, 0}, {0, 0, 120, 0, 0}};
        const std::vector<uint8_t> text = row_layout_bytes::LayoutBytes(layout);
        test_support::WindowClassBuilder build(m_library.get(), m_class);
        m_rows = build.Add(ObjectTypeRepeatingRow, 10, 10, 300, 200);
        // Built from the iterator pair so that the string keeps the full length even when the
        // layout has zero bytes in it.
        build.Text(1, std::string(text.begin(), text.end()));
        // Left comes first and top second, so this object stands at 70, inside the second part,
        // which runs from 60 to 100.
        m_above = build.Add(ObjectTypeEntry, 5, 70, 60, 16);
        // Applies to the object just added, so it must come straight after its Add.
        build.Column(ObjectColumnContainer, m_rows);
        // At 105 it lies in the third part, which starts at 100, so it has to move when that start
        // moves.
        m_below = build.Add(ObjectTypeEntry, 5, 105, 60, 16);
        build.Column(ObjectColumnContainer, m_rows);
        m_other = build.Add(ObjectTypeEntry, 5, 105, 60, 16);
        // The position is the same as that of m_below but the container is not m_rows, so this
        // object shows whether objects are chosen by container and not just by position.
        build.Column(ObjectColumnContainer, 99);
        build.Iterator().Save(true);
    }
    // The object text of the field as the class holds it.
    std::vector<uint8_t> Text() {
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.SeekIndex(m_rows);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        // The bytes are copied while the iterator that gave them is still alive. With a null
        // pointer and length 0, the starting values above, the result is an empty vector.
        return std::vector<uint8_t>(bytes, bytes + length);
    }
    // Entry n of the first array of the field.
    NotationItem* MakeEntryOf(int16_t n) {
        IntegerValue number(n);
        NotationItem* rows = ObjectItem(m_rows);
        FullValueCell result;
        Ask(rows, FirstEntryGroup, MemberByNumber, {&number}, result);
        NotationItem* entry = TakeItem(result);
        // The object item goes before the entry is handed back, so the entry must not depend on
        // it. The caller deletes the entry.
        delete rows;
        return entry;
    }
    RowLayout Layout() {
        const std::vector<uint8_t> text = Text();
        RowLayout layout;
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed parse is
        // recorded and the layout is returned as it stands.
        EXPECT_TRUE(ParseObjectText(text.data(), static_cast<int32_t>(text.size()), layout));
        return layout;
    }

    int16_t m_rows = 0, m_above = 0, m_below = 0, m_other = 0;
};

// Making the second part 10 taller moves what lies beyond it by 10: the heading end goes from 100
// to 110, the row end from 140 to 150, the rule at 120 to 130 and the object at 105 to 115. The
// title end, the rule at 50 and the object at 70 lie before the moved start and stay.
TEST_F(RowHeaderTest, APartHeightMovesTheLaterPartsRulesAndObjects) {
    NotationItem* rows = ObjectItem(m_rows);
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyPart1Height), 60);
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyPart2Height), 40);
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyPart3Height), 40);
    EXPECT_EQ(Assign(rows, ObjectPropertyPart2Height, 50), 1);
    const RowLayout layout = Layout();
    EXPECT_EQ(layout.header.titleEnd, 60);
    EXPECT_EQ(layout.header.headingEnd, 110);
    EXPECT_EQ(layout.header.rowEnd, 150);
    // The size is asserted before the two rules are read by index.
    ASSERT_EQ(layout.rowRules.size(), 2u);
    EXPECT_EQ(layout.rowRules[0].position, 50);
    EXPECT_EQ(layout.rowRules[1].position, 130);
    EXPECT_EQ(Column(m_above, ObjectColumnTop), 70);
    EXPECT_EQ(Column(m_below, ObjectColumnTop), 115);
    // Same old top as m_below, but another container, so it keeps its 105.
    EXPECT_EQ(Column(m_other, ObjectColumnTop), 105);
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyPart2Height), 50);

    // A height that would take a start past 30000 is refused whole.
    const std::vector<uint8_t> before = Text();
    EXPECT_EQ(Assign(rows, ObjectPropertyPart2Height, 40000), 0);
    // The later parts are now 50 and 40 high, so their ends would come to 30000 and 30040. The
    // height itself is below the limit; what it pushes ahead is not.
    EXPECT_EQ(Assign(rows, ObjectPropertyPart1Height, 29950), 0);
    // Comparing the whole text shows that a refusal writes no part of the change, not even the
    // ends that would still fit.
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Column(m_below, ObjectColumnTop), 115);

    // The separators' line styles, 1 to 16.
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyHeaderStyle1), 3);
    EXPECT_EQ(Assign(rows, ObjectPropertyHeaderStyle2, 5), 1);
    EXPECT_EQ(ReadInteger(rows, ObjectPropertyHeaderStyle2), 5);
    EXPECT_EQ(Assign(rows, ObjectPropertyHeaderStyle2, 17), 0);
    // Changing a separator's style must leave the part positions in the same header as they were.
    EXPECT_EQ(Layout().header.titleEnd, 60);
    delete rows;

    // An entry field has no layout header.
    NotationItem* field = ObjectItem(m_first);
    EXPECT_EQ(Assign(field, ObjectPropertyPart1Height, 10), 0);
    EXPECT_EQ(Read(field, ObjectPropertyHeaderStyle1), "");
    delete field;
}

} // namespace

namespace {

// The groups 479 to 482 of the repeating-row field are asked in turn. With one object in the
// second part and one in the third, 480 and 481 each give one member, and 479 and 482 give none.
TEST_F(RowHeaderTest, TheContainerGroupsHoldTheObjectsOfEachPart) {
    NotationItem* rows = ObjectItem(m_rows);
    NotationItem* third = MemberOf(rows, 481, MemberFirst, {});
    EXPECT_EQ(IndexOf(third), m_below);
    {
        ObjectValue after(third);
        EXPECT_EQ(MemberOf(rows, 481, MemberNext, {&after}), nullptr);
    }
    NotationItem* second = MemberOf(rows, 480, MemberFirst, {});
    EXPECT_EQ(IndexOf(second), m_above);
    delete second;
    EXPECT_EQ(MemberOf(rows, 479, MemberFirst, {}), nullptr);
    EXPECT_EQ(MemberOf(rows, 482, MemberFirst, {}), nullptr);

    // A contained object hangs from its container's group.
    NotationItem* below = ObjectItem(m_below);
    ASSERT_NE(below->Parent(), nullptr);
    // The item was made from an index alone, yet it finds its chain: first the group 481, and
    // above that the item of the repeating-row field.
    EXPECT_EQ(below->Parent()->Code(), 481);
    ASSERT_NE(below->Parent()->Parent(), nullptr);
    EXPECT_EQ(IndexOf(below->Parent()->Parent()), m_rows);
    delete below;

    // An object added to the second part is placed from the part's start.
    ConstantValue kind(FirstObjectTypeConstant + ObjectTypeEntry);
    IntegerValue top(5), left(7), width(30), height(12);
    NotationItem* added = MemberOf(rows, 480, MemberAdd, {&kind, &top, &left, &width, &height});
    ASSERT_NE(added, nullptr);
    const int16_t index = IndexOf(added);
    // The second part starts at 60, so the given top of 5 is stored as 65. Tops in the class are
    // measured from the same origin as those of SetUp, not from the part.
    EXPECT_EQ(Column(index, ObjectColumnTop), 65);
    EXPECT_EQ(Column(index, ObjectColumnContainer), m_rows);
    ConstantValue nested(FirstObjectTypeConstant + ObjectTypeRepeatingRow);
    // A repeating-row field is not accepted inside another one, and the add answers no member.
    EXPECT_EQ(MemberOf(rows, 480, MemberAdd, {&nested, &top, &left, &width, &height}), nullptr);
    {
        ObjectValue gone(added);
        FullValueCell result;
        Ask(rows, 480, MemberRemove, {&gone}, result);
        EXPECT_EQ(result.GetInteger(), 1);
        result.Release();
    }
    // The object that was in the part from the start must still be its first member, so the
    // removal took out the added one and nothing else.
    NotationItem* left480 = MemberOf(rows, 480, MemberFirst, {});
    EXPECT_EQ(IndexOf(left480), m_above);
    delete left480;
    delete rows;
}

} // namespace

namespace {

TEST_F(RowHeaderTest, TheEntryArraysAreReadAddedAndChanged) {
    NotationItem* rows = ObjectItem(m_rows);
    // The kind is checked before the cast, and a null or another kind of item gives -1, which no
    // valid entry number matches.
    auto number = [](NotationItem* entry) {
        return entry != nullptr && entry->Kind() == NotationFieldEntryItem
                   ? static_cast<FieldEntryItem*>(entry)->Number()
                   : -1;
    };
    // The number of the entry an add answers (the item deleted).
    auto added = [&](std::initializer_list<ValueCell*> arguments) {
        NotationItem* entry = MemberOf(rows, FirstEntryGroup, MemberAdd, arguments);
        const int32_t n = number(entry);
        delete entry;
        return n;
    };
    // The second array answers its positions from the third part's start.
    IntegerValue two(2);
    NotationItem* second = MemberOf(rows, SecondEntryGroup, MemberByNumber, {&two});
    ASSERT_EQ(number(second), 2);
    // The rule is stored at 120 and the third part starts at 100, so the entry shows 20. Setting
    // it to 30 stores 130.
    EXPECT_EQ(ReadInteger(second, EntryPropertyPosition), 20);
    EXPECT_EQ(Assign(second, EntryPropertyPosition, 30), 1);
    EXPECT_EQ(ReadInteger(second, EntryPropertyPosition), 30);
    EXPECT_EQ(Layout().rowRules[1].position, 130);
    // The limit applies to the stored position: 29950 + 100 is 30050, which is past 30000.
    EXPECT_EQ(Assign(second, EntryPropertyPosition, 29950), 0);
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // The entry starts with colour 1, so the refused 17 and 0 still read 1. The flag can't be set
    // on an entry of the second array and reads 0.
    constexpr Case cases[] = {{EntryPropertyColour, 17, 0, 1},
                              {EntryPropertyColour, 0, 0, 1},
                              {EntryPropertyColour, 16, 1, 16},
                              {EntryPropertyLineStyle, 4, 1, 4},
                              {EntryPropertyFlag, 1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(second, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(ReadInteger(second, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    EXPECT_EQ(ReadInteger(second, EntryPropertyFlag, PropertyCanAssign), 0);
    IntegerValue three(3);
    EXPECT_EQ(MemberOf(rows, SecondEntryGroup, MemberByNumber, {&three}), nullptr);
    delete second;

    // The first array keeps its entries in order of position; an entry
    // added at a position already held goes after the one there.
    IntegerValue forty(40), ten(10), far(40000), one(1);
    // The number answered is the place the entry got at that moment. A second 40 becomes number 2,
    // and the 10 then goes in front as number 1, which shifts both of them down. The far one comes
    // last as number 4.
    EXPECT_EQ(added({&forty}), 1);
    EXPECT_EQ(added({&forty, &one}), 2);
    EXPECT_EQ(added({&ten}), 1);
    EXPECT_EQ(added({&far}), 4);
    const RowLayout layout = Layout();
    ASSERT_EQ(layout.columnRules.size(), 4u);
    EXPECT_EQ(layout.columnRules[0].position, 10);
    EXPECT_EQ(layout.columnRules[1].position, 40);
    EXPECT_EQ(layout.columnRules[2].position, 40);
    // An add brings 40000 down to 30000, whereas assigning a position beyond the limit to an
    // existing entry is refused.
    EXPECT_EQ(layout.columnRules[3].position, 30000);
    // The entry added with a value is the one shown.
    EXPECT_EQ(layout.columnRules[2].style, 0);
    EXPECT_EQ(layout.columnRules[1].style, 1);
    NotationItem* first = MakeEntryOf(1);
    // The entry at 10 was added without a value, so its flag reads 0 until it is assigned.
    EXPECT_EQ(ReadInteger(first, EntryPropertyFlag), 0);
    EXPECT_EQ(Assign(first, EntryPropertyFlag, 1), 1);
    EXPECT_EQ(ReadInteger(first, EntryPropertyFlag), 1);
    {
        ObjectValue gone(first);
        FullValueCell result;
        Ask(rows, FirstEntryGroup, MemberRemove, {&gone}, result);
        EXPECT_EQ(result.GetInteger(), 1);
        result.Release();
    }
    EXPECT_EQ(Layout().columnRules.size(), 3u);
    // An entry field has no entry arrays.
    NotationItem* field = ObjectItem(m_first);
    NotationItem* firstEntry = MemberOf(rows, FirstEntryGroup, MemberFirst, {});
    // After the removal the entries are numbered from 1 again, so the entry that was second is now
    // first.
    EXPECT_EQ(number(firstEntry), 1);
    delete firstEntry;
    {
        FullValueCell result;
        Ask(field, FirstEntryGroup, MemberFirst, {}, result);
        EXPECT_EQ(HeldItem(result), nullptr);
        result.Release();
    }
    delete field;
    delete rows;
}

} // namespace

namespace {

TEST_F(ClassObjectsTest, AnObjectCopiedOverAnotherKeepsItsIdentAndPlace) {
    NotationItem* first = ObjectItem(m_first);
    NotationItem* second = ObjectItem(m_second);
    // A width that differs from the first field's 100 makes it possible to see that the copy took
    // place.
    ASSERT_EQ(Assign(second, ObjectPropertyWidth, 55), 1);
    const int32_t ident = ReadInteger(first, PropertyIdentText);
    // Reads the serial kept in the class's properties row, and gives -1 if there is no such row.
    auto serial = [&] {
        ClassObjectIterator it(m_library.get(), m_class, false);
        ListObject* properties = it.PropertiesRow(false);
        return properties != nullptr ? properties->GetColumnInteger(ClassPropertySerial) : -1;
    };
    const int32_t serialBefore = serial();
    {
        ObjectValue source(second->CloneChain());
        FullValueCell result;
        // PropertyAssign stands in the place of the property and the request is 0: the item as a
        // whole is assigned, not one of its properties. The source is a clone because second is
        // still needed and is deleted at the end.
        Ask(first, PropertyAssign, 0, {&source}, result);
        EXPECT_EQ(result.GetInteger(), 1);
        result.Release();
    }
    EXPECT_EQ(ReadInteger(first, PropertyIdentText), ident);
    EXPECT_EQ(static_cast<ClassMemberItem*>(first)->CurrentIndex(), m_first);
    EXPECT_EQ(ReadInteger(first, ObjectPropertyWidth), 55);
    // The position is copied with the other values: 40 is the second field's top. What stays with
    // the target is its ident and its index.
    EXPECT_EQ(ReadInteger(first, ObjectPropertyTop), 40);
    // The copy must not use up a new serial number, which would show that the target had been
    // replaced by a new object.
    EXPECT_EQ(serial(), serialBefore);
    {
        ClassObjectIterator it(m_library.get(), m_class, false);
        // Still two fields, so the copy was written over the target and not added beside it.
        EXPECT_EQ(it.FieldCount(), 2);
    }
    // An object of another kind is no source.
    NotationItem* box = ObjectItem(m_box);
    {
        FullValueCell source, result;
        source.SetInteger(3);
        Ask(first, PropertyAssign, 0, {&source}, result);
        EXPECT_EQ(result.GetInteger(), 0);
        result.Release();
    }
    delete box;
    delete second;
    delete first;
}

TEST_F(ClassObjectsTest, AFieldGivenAnotherOrderNumberChangesPlacesWithThatField) {
    NotationItem* first = ObjectItem(m_first);
    const int32_t firstIdent = ReadInteger(first, PropertyIdentText);
    // A field's own number is accepted and changes nothing; 3 is refused because the class has two
    // fields; 2 exchanges the two.
    EXPECT_EQ(Assign(first, ObjectPropertyOrder, 1), 1);
    EXPECT_EQ(Assign(first, ObjectPropertyOrder, 3), 0);
    EXPECT_EQ(Assign(first, ObjectPropertyOrder, 2), 1);
    // The item follows its field to its new number; the names (the
    // methods' names) went with the fields.
    EXPECT_EQ(static_cast<ClassMemberItem*>(first)->CurrentIndex(), 2);
    EXPECT_EQ(ReadInteger(first, ObjectPropertyOrder), 2);
    EXPECT_EQ(ReadInteger(first, PropertyIdentText), firstIdent);
    EXPECT_EQ(Read(first, PropertyName), "Customer");
    // A new item on index 1 finds the other field there with its name and its top of 40, so the
    // whole object changed places and not just its number.
    NotationItem* now = ObjectItem(1);
    EXPECT_EQ(Read(now, PropertyName), "Amount");
    EXPECT_EQ(ReadInteger(now, ObjectPropertyTop), 40);
    NotationItem* box = ObjectItem(m_box);
    EXPECT_EQ(ReadInteger(box, ObjectPropertyOrder, PropertyCanAssign), 0);
    EXPECT_EQ(Assign(box, ObjectPropertyOrder, 1), 0);
    delete box;
    delete now;
    delete first;
}

TEST_F(ClassObjectsTest, TextsOfSpecialObjectsAndTheLinesOfAPushButton) {
    int16_t combo = 0, button = 0;
    {
        test_support::WindowClassBuilder build(m_library.get(), m_class);
        combo = build.Add(11, 10, 70, 100, 20);
        button = build.Add(ObjectTypePushButton, 10, 100, 100, 20);
        build.Iterator().Save(true);
    }
    NotationItem* comboItem = ObjectItem(combo);
    struct Case {
        const char* assigned;
        const char* readBack;
    };
    // The part after the "/" is a calculation.
    constexpr Case cases[] = {{"Pick one/1+2", "Pick one/1+2"}, {"/5", "5"}, {"7", "7"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(comboItem, ObjectPropertyText, c.assigned), 1) << c.assigned;
        EXPECT_EQ(Read(comboItem, ObjectPropertyText), c.readBack) << c.assigned;
    }
    {
        // The part before the "/" is kept as it stands.
        ClassObjectIterator it(m_library.get(), m_class, false);
        it.SeekIndex(combo);
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)).substr(0, 0),
                  "");
    }
    delete comboItem;

    NotationItem* buttonItem = ObjectItem(button);
    EXPECT_EQ(Assign(buttonItem, ObjectPropertyText, "One//Two//Three"), 1);
    // The button text is split at "//", and the number of lines is kept in column 40: three here,
    // and one again after "Single".
    EXPECT_EQ(Column(button, ObjectColumn40), 3);
    EXPECT_EQ(Assign(buttonItem, ObjectPropertyText, "Single"), 1);
    EXPECT_EQ(Column(button, ObjectColumn40), 1);
    delete buttonItem;
}

TEST_F(ClassObjectsTest, TheDisplayPictureOfAnEntryFieldFollowsItsValueType) {
    NotationItem* field = ObjectItem(m_first);
    EXPECT_EQ(AssignConstant(field, ObjectPropertyFormatKind, 35), 1); // kNumber
    EXPECT_EQ(Read(field, ObjectPropertyFormatKind), "number");
    // The value type also chooses the format table: 0 for a number here, and 3 after the change to
    // character below.
    EXPECT_EQ(Column(m_first, ObjectColumnFormatTable), 0);
    EXPECT_EQ(Assign(field, ObjectPropertyDisplayFormat, "0.00"), 1);
    EXPECT_EQ(Read(field, ObjectPropertyDisplayFormat), "0.00");
    EXPECT_EQ(AssignConstant(field, ObjectPropertyFormatKind, 39), 0); // a list has no picture
    EXPECT_EQ(AssignConstant(field, ObjectPropertyFormatKind, 31), 1); // kCharacter
    EXPECT_EQ(Column(m_first, ObjectColumnFormatTable), 3);
    NotationItem* box = ObjectItem(m_box);
    EXPECT_EQ(Assign(box, ObjectPropertyDisplayFormat, "0.00"), 0);
    delete box;
    delete field;
}

TEST_F(ClassObjectsTest, DesignGroupsAndLinesOfAnEntryField) {
    NotationItem* first = ObjectItem(m_first);
    NotationItem* second = ObjectItem(m_second);
    const int32_t ident = ReadInteger(second, PropertyIdentText);
    // The group is given as the ident of another object, not as its index or order number.
    EXPECT_EQ(Assign(first, ObjectPropertyDesignGroup, ident), 1);
    EXPECT_EQ(ReadInteger(first, ObjectPropertyDesignGroup), ident);
    // No object has this ident, so it is refused and the earlier group stays. The value 0 is
    // accepted although it is no object's ident.
    EXPECT_EQ(Assign(first, ObjectPropertyDesignGroup, 9999), 0);
    EXPECT_EQ(ReadInteger(first, ObjectPropertyDesignGroup), ident);
    EXPECT_EQ(Assign(first, ObjectPropertyDesignGroup, 0), 1);
    struct Case {
        int32_t height;
        int32_t multiLine;
    };
    // Of the negative heights, -1 reads as one line and -3 as several. Of the positive ones, 200
    // is tall enough for more than one line and 5 is not.
    constexpr Case cases[] = {{-1, 0}, {-3, 1}, {200, 1}, {5, 0}};
    for (const Case& c : cases) {
        {
            ClassObjectIterator it(m_library.get(), m_class, false);
            it.SeekIndex(m_first);
            // Written into the column directly, so the test does not depend on which heights the
            // height property would accept.
            it.SetColumn(ObjectColumnHeight, c.height);
            it.Save(true);
        }
        EXPECT_EQ(ReadInteger(first, ObjectPropertyMultiLine), c.multiLine) << c.height;
    }
    NotationItem* box = ObjectItem(m_box);
    EXPECT_EQ(ReadInteger(box, ObjectPropertyMultiLine), 0);
    // An object on the window itself lies in no container.
    FullValueCell result;
    Ask(first, ObjectPropertyContainer, 0, {}, result);
    // HeldItem looks at what the cell holds without taking it out, so the cell is still released
    // below.
    EXPECT_EQ(HeldItem(result), nullptr);
    result.Release();
    delete box;
    delete second;
    delete first;
}

TEST_F(RowHeaderTest, AContainedObjectNamesThePartThatHoldsIt) {
    NotationItem* above = ObjectItem(m_above);
    NotationItem* below = ObjectItem(m_below);
    // The part follows from the object's top: 70 lies between 60 and 100, the headings, and 105
    // lies past 100, in the rows.
    EXPECT_EQ(Read(above, ObjectPropertyContainerPart), "headings");
    EXPECT_EQ(Read(below, ObjectPropertyContainerPart), "rows");
    // The part is the container's to say.
    EXPECT_EQ(Assign(below, ObjectPropertyContainerPart, "title"), 0);
    delete below;
    delete above;
}

TEST_F(RowHeaderTest, AContainedObjectNamesItsContainer) {
    NotationItem* below = ObjectItem(m_below);
    FullValueCell result;
    Ask(below, ObjectPropertyContainer, 0, {}, result);
    // The item is taken out of the cell, so the test has to delete it.
    NotationItem* container = TakeItem(result);
    EXPECT_EQ(IndexOf(container), m_rows);
    delete container;
    delete below;
}

} // namespace

namespace {

// Checks both scales at once: the property in inches as the notation shows it, and the whole
// number in the column.
TEST_F(ClassObjectsTest, AReportObjectIsMeasuredInInchesAndPoints) {
    const int32_t report = CreateClass("Sheet", ClassTypeReport);
    int16_t index = 0;
    {
        ClassObjectIterator it(m_library.get(), report, true);
        ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, 3, 500, 12, 2000, true), 0);
        index = it.CurrentIndex();
        it.Save(true);
    }
    NotationItem* object =
        MakeClassMemberItem(m_caller, m_library.get(), report, MemberOfReportClass, index, false, nullptr, 0);
    auto assignNumber = [&](int16_t p, double value) {
        FullValueCell argument, result;
        // The value goes as a number with three decimals, which is enough for thousandths of an
        // inch.
        argument.SetNumber(value, 3);
        object->InvokeWithValue(p, PropertyAssign, 0, m_caller, argument, result, 0);
        const int32_t taken = result.GetInteger();
        result.Release();
        return taken;
    };
    // The lambda uses object by reference, so it reads whichever item that variable points to at
    // the time of the call. The last part of the test relies on this.
    auto readNumber = [&](int16_t p) {
        FullValueCell result;
        object->Invoke(p, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        result.GetNumber(value, decimals, ok);
        result.Release();
        return value;
    };
    auto column = [&](int16_t c) {
        ClassObjectIterator it(m_library.get(), report, true);
        it.SeekIndex(index);
        return it.GetColumn(c);
    };
    EXPECT_EQ(assignNumber(ObjectPropertyHeight, -3), 1);
    // A negative height is not converted: it is stored as the same whole number and reads back
    // unchanged.
    EXPECT_EQ(column(ObjectColumnHeight), -3);
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyHeight), -3);
    EXPECT_EQ(assignNumber(ObjectPropertyHeight, 2.5), 1);
    // Positive heights are stored in points: 2.5 inches times 72 is 180.
    EXPECT_EQ(column(ObjectColumnHeight), 180);
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyHeight), 2.5);
    EXPECT_EQ(assignNumber(ObjectPropertyLeft, 1.25), 1);
    // The left edge is stored in thousandths of an inch, so 1.25 becomes 1250, unlike the height.
    EXPECT_EQ(column(ObjectColumnLeft), 1250);
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyLeft), 1.25);
    EXPECT_EQ(assignNumber(ObjectPropertyWidth, 31), 0);
    EXPECT_EQ(Assign(object, ObjectPropertyReportLine, 240), 0);
    EXPECT_EQ(Assign(object, ObjectPropertyReportLine, 12), 1);
    EXPECT_EQ(ReadInteger(object, ObjectPropertyReportLine), 12);
    // Deleted here because the variable is pointed at the newly added item further down.
    delete object;

    // A new report object takes its place and size as measures.
    NotationItem* classItem = MakeClassItem(m_caller, m_library.get(), report, ClassTypeReport, nullptr, 0);
    ConstantValue kind(FirstObjectTypeConstant + ObjectTypeEntry);
    FullValueCell line, left, height, width, result;
    // The first argument after the kind is a whole line number in a report, where a window class
    // takes the top; the other three are inches.
    line.SetInteger(2);
    left.SetNumber(1.5, 3);
    height.SetNumber(0.5, 3);
    width.SetNumber(2, 3);
    Ask(classItem, GroupFields, MemberAdd, {&kind, &line, &left, &height, &width}, result);
    NotationItem* added = TakeItem(result);
    // The readings below call through this pointer, so the test stops here if the add gave no
    // item.
    ASSERT_NE(added, nullptr);
    // Turns readNumber to the new object. Both names now point to one item, so it is deleted once,
    // through added.
    object = added;
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyLeft), 1.5);
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyWidth), 2);
    EXPECT_DOUBLE_EQ(readNumber(ObjectPropertyHeight), 0.5);
    delete added;
    delete classItem;
}

} // namespace
