// File index and index segment items over a file class of a library file:
// the index's own properties, the segments group (adding, walking and
// removing segments within the limit of 9) and what a segment item that
// outlived its segment may still do.
#include "tests/notation/class_member_fixture.h"

#include <initializer_list>
#include <tuple>
#include <vector>

#include "library/content/definition_reader.h"
#include "library/store/library.h"
#include "notation/items/index_items.h"
#include "notation/items/variable_groups.h"

namespace {

using SegmentTuple = std::tuple<int16_t, int, int>; // field, length, flag

// Argument cells of member requests.
struct TextValue : FullValueCell {
    explicit TextValue(const char* text) {
        SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
    }
    // The cell is released when the local goes out of scope, so a test that leaves early at a
    // failed ASSERT still releases its arguments.
    ~TextValue() { Release(); }
};
struct IntegerValue : FullValueCell {
    explicit IntegerValue(int32_t n) { SetInteger(n); }
};

// Takes the segment item to remove as its argument. The matching code for adding is 44, written as
// a plain number in the requests below.
constexpr int16_t MemberRemove = 49;

// Gives each test a file class with the fields NAME, CITY and AGE as numbers 1 to 3 and two
// indexes, with m_index standing for index 1. Tests change the class through items and check it
// through Segments and IndexCount, which open the stored class anew, so they see what was really
// saved and not what an item remembers.
class IndexItemTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked about
        // here before the library is used.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("People", ClassTypeFile);
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library.get(), m_class, &error);
        ASSERT_EQ(error, 0);
        const char* names[] = {"NAME", "CITY", "AGE"};
        for (int16_t n = 1; n <= 3; ++n) {
            reader.SelectField(n);
            reader.SetFieldName(String255(names[n - 1]), false);
            DefinitionFieldType type;
            type.valueType = TypeCharacter;
            type.length = 30;
            reader.SetFieldType(type);
        }
        // Index 1 without segments, index 2 on CITY.
        reader.SelectIndex(2);
        // The values are segment, field, length, start and flag, so index 2 gets one segment on
        // field 2 with length 0 and the flag off.
        reader.SetIndexParts(1, 2, 0, 0, false);
        // The class has to be saved before the reader closes, because the items and the later
        // readers open it from the library.
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
        m_index = MakeFileIndexItem(m_caller, m_library.get(), m_class, 1, nullptr, 0);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed early. m_index is then still null, and
        // deleting null does nothing. The item goes before the base fixture takes down what it was
        // made from.
        delete m_index;
        ClassMemberNotationTest::TearDown();
    }

    std::vector<SegmentTuple> Segments(int16_t index) {
        std::vector<SegmentTuple> out;
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library.get(), m_class, &error);
        // ASSERT can't be used in a function that returns a value, so a failed open is recorded
        // and the function carries on.
        EXPECT_EQ(error, 0);
        reader.SelectIndex(index);
        int16_t count = static_cast<int16_t>(reader.Definition()->IndexSegmentCount(index));
        for (int16_t s = 1; s <= count; ++s) {
            int16_t field = 0;
            uint8_t length = 0, start = 0;
            bool flag = false;
            reader.GetIndexParts(s, field, length, start, flag);
            // The start is read because GetIndexParts delivers it, but it is left out of the
            // tuple. A segment on CITY with length 12 and the flag on becomes {2, 12, 1}.
            out.emplace_back(field, length, flag ? 1 : 0);
        }
        reader.Close();
        return out;
    }
    int16_t IndexCount() {
        DefinitionReader reader;
        reader.Open(m_library.get(), m_class, nullptr);
        int16_t count = reader.IndexCount();
        reader.Close();
        return count;
    }
    // A member request with evaluated arguments; the answer stays in result.
    void Member(NotationItem* item, int16_t group, int16_t member,
                std::initializer_list<ValueCell*> arguments, FullValueCell& result, int16_t code3 = 0) {
        std::vector<ValueCell*> cells(arguments);
        // The count is negated to mark the cells as already evaluated: three cells go in as -3.
        // Without arguments the pointer is null and the count 0.
        item->Invoke(group, member, code3, m_caller, NotationAnyType, NotationAnySubtype,
                     cells.empty() ? nullptr : cells.data(), -static_cast<int32_t>(cells.size()), result, 0);
    }
    // Adds a segment to index 1 and answers the member's segment number (0:
    // none).
    int16_t AddSegment(std::initializer_list<ValueCell*> arguments) {
        FullValueCell result;
        Member(m_index, PropertyIndexSegments, 44, arguments, result);
        NotationItem* member = HeldItem(result);
        // The kind is checked before the cast. Segments are numbered from 1, so 0 is free to mean
        // that the add was refused.
        int16_t s = member != nullptr && member->Kind() == NotationIndexSegmentItem
                        ? static_cast<IndexSegmentItem*>(member)->Segment()
                        : 0;
        // The member belongs to the result cell, so its number has to be read before this release.
        result.Release();
        return s;
    }

    int32_t m_class = 0;
    NotationItem* m_index = nullptr;
};

TEST_F(IndexItemTest, TheIndexReadsItsNameFieldAndFlags) {
    EXPECT_EQ(Read(m_index, PropertyName), "1") << "an index without name reads as its number";
    EXPECT_EQ(Assign(m_index, PropertyName, "BYCITY"), 1);
    EXPECT_EQ(Read(m_index, PropertyName), "BYCITY");
    EXPECT_EQ(Assign(m_index, PropertyDescription, "People by city"), 1);
    EXPECT_EQ(Read(m_index, PropertyDescription), "People by city");
    EXPECT_EQ(ReadInteger(m_index, PropertySubtype), NotationFileIndexItem);
    EXPECT_EQ(ReadInteger(m_index, PropertyIdentText), 1);

    NotationItem* second = MakeFileIndexItem(m_caller, m_library.get(), m_class, 2, nullptr, 0);
    EXPECT_EQ(Read(second, PropertyIndexFieldName), "CITY");
    // Answers 1 for an index of exactly one segment, as here; the next test reads 0 from an index
    // that has none.
    EXPECT_EQ(ReadInteger(second, PropertyIndexSingleSegment), 1);
    EXPECT_EQ(Assign(second, PropertyIndexFieldName, "AGE"), 1);
    EXPECT_EQ(Assign(second, PropertyIndexFieldName, "NOFIELD"), 0) << "a name of no field is refused";
    EXPECT_EQ(Assign(second, PropertySegmentFlag, 5), 1);
    // Sums up the three assignments: AGE is field 3, the refused name left it there, the length is
    // still the 0 from SetUp, and the 5 was stored simply as a flag that is on.
    EXPECT_EQ(Segments(2), (std::vector<SegmentTuple>{{3, 0, 1}}));
    FullValueCell definition;
    second->Invoke(19, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, definition, 0);
    NotationItem* field = HeldItem(definition);
    ASSERT_NE(field, nullptr) << "19 gives the definition of segment 1's field";
    EXPECT_EQ(field->Kind(), NotationFieldDefinitionItem);
    EXPECT_EQ(static_cast<FieldDefinitionItem*>(field)->Field(), 3);
    // field points into this cell, so the release comes after its last use.
    definition.Release();
    delete second;

    EXPECT_EQ(Read(m_index, PropertyIndexFieldName), "") << "no segment, no field";
    FullValueCell none;
    m_index->Invoke(19, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, none, 0);
    EXPECT_EQ(HeldItem(none), nullptr);
    none.Release();
}

TEST_F(IndexItemTest, TheIndexFlagOnAnIndexWithoutSegmentsGivesItOne) {
    EXPECT_EQ(ReadInteger(m_index, PropertyIndexFlag), 0);
    EXPECT_EQ(ReadInteger(m_index, PropertyIndexSingleSegment), 0);
    EXPECT_EQ(Assign(m_index, PropertyIndexFlag, 7), 1);
    // The assigned 7 reads back as 1, since only on or off is kept.
    EXPECT_EQ(ReadInteger(m_index, PropertyIndexFlag), 1);
    EXPECT_EQ(Segments(1).size(), 1u);
    EXPECT_EQ(IndexCount(), 2) << "no index is added";
}

TEST_F(IndexItemTest, SegmentsAreAddedToNineAndRemoved) {
    TextValue name("NAME"), city("CITY"), unknown("NOFIELD");
    IntegerValue one(1), twelve(12);
    EXPECT_EQ(AddSegment({&name}), 1);
    // The arguments run field, flag, length, while the tuple runs field, length, flag. City, 1 and
    // 12 therefore come back as {2, 12, 1}.
    EXPECT_EQ(AddSegment({&city, &one, &twelve}), 2);
    EXPECT_EQ(AddSegment({&unknown}), 0) << "the field must exist";
    EXPECT_EQ(Segments(1), (std::vector<SegmentTuple>{{1, 0, 0}, {2, 12, 1}}))
        << "an add with only a field gives length 0 and flag 0";
    // The same field may be used again and again: seven more segments on NAME fill numbers 3 to 9.
    for (int16_t s = 3; s <= 9; ++s)
        EXPECT_EQ(AddSegment({&name}), s);
    EXPECT_EQ(AddSegment({&city}), 0) << "the tenth is refused";
    EXPECT_EQ(Segments(1).size(), 9u);

    // Walking: 42, then 47 to the end.
    FullValueCell result;
    Member(m_index, PropertyIndexSegments, MemberFirst, {}, result);
    int walked = 0;
    while (NotationItem* member = HeldItem(result)) {
        ++walked;
        FullValueCell given;
        // The clone must be made before result is released, because member lives in that cell. The
        // clone then serves as the argument that tells the group where to go on.
        given.SetObject(member->CloneChain(), true);
        result.Release();
        Member(m_index, PropertyIndexSegments, MemberNext, {&given}, result);
        given.Release();
    }
    result.Release();
    EXPECT_EQ(walked, 9);

    // Removing segment 2 moves the later ones down.
    NotationItem* second = MakeIndexSegmentItem(m_caller, m_library.get(), m_class, 1, 2, nullptr, 0);
    FullValueCell given;
    // The item is handed to the cell and goes with its Release, so this test has no delete for it.
    given.SetObject(second, true);
    Member(m_index, PropertyIndexSegments, MemberRemove, {&given}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    given.Release();
    std::vector<SegmentTuple> segments = Segments(1);
    ASSERT_EQ(segments.size(), 8u);
    // The CITY segment {2, 12, 1} is gone, and the NAME segment that was number 3 has taken its
    // place.
    EXPECT_EQ(segments[1], (SegmentTuple{1, 0, 0}));

    // A segment of another index is no member of this group.
    NotationItem* other = MakeIndexSegmentItem(m_caller, m_library.get(), m_class, 2, 1, nullptr, 0);
    FullValueCell foreign;
    foreign.SetObject(other, true);
    Member(m_index, PropertyIndexSegments, MemberRemove, {&foreign}, result);
    EXPECT_EQ(result.GetInteger(), 0);
    foreign.Release();
    EXPECT_EQ(Segments(2).size(), 1u);
}

TEST_F(IndexItemTest, TheGroupAnswersMembersByNumberAndItsAttributes) {
    FullValueCell result;
    IntegerValue one(1);
    Member(m_index, PropertyIndexSegments, MemberByNumber, {&one}, result);
    EXPECT_EQ(HeldItem(result), nullptr) << "no segment 1 yet";
    // Unlike a request by number, the first member is given without checking that it exists, so
    // callers can hold an item for a segment that isn't there. It reads as an empty name and
    // length 0.
    Member(m_index, PropertyIndexSegments, MemberFirst, {}, result);
    NotationItem* first = HeldItem(result);
    ASSERT_NE(first, nullptr) << "42 answers segment 1 even without segments";
    EXPECT_EQ(Read(first, PropertyIndexFieldName), "");
    EXPECT_EQ(ReadInteger(first, PropertySegmentLength), 0);

    TextValue name("NAME");
    ASSERT_EQ(AddSegment({&name}), 1);
    Member(m_index, PropertyIndexSegments, MemberByNumber, {&one}, result);
    NotationItem* byNumber = HeldItem(result);
    ASSERT_NE(byNumber, nullptr);
    EXPECT_TRUE(byNumber->m_textByProperty25);
    // The index has no name of its own and so appears in the path under its number, as does the
    // segment.
    EXPECT_EQ(PathOf(byNumber), Path("$root.$libs.$fileclasses.People.$design.$indexes.1.$segments.1"));
    // With an attribute as third code the group answers about adding and adds nothing, which is
    // why no arguments are needed.
    Member(m_index, PropertyIndexSegments, 44, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 1);
    Member(m_index, PropertyIndexSegments, 45, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 0);
    Member(m_index, PropertyIndexSegments, MemberByName, {&name}, result);
    EXPECT_EQ(HeldItem(result), nullptr) << "segments have no names";
    // The three are the field name, the flag and the length.
    Member(m_index, PropertyIndexSegments, 44, {}, result, PropertyMaximumArguments);
    EXPECT_EQ(result.GetInteger(), 3);
    result.Release();
}

TEST_F(IndexItemTest, ASegmentChangesOnlyItself) {
    TextValue name("NAME"), city("CITY");
    ASSERT_EQ(AddSegment({&name}), 1);
    ASSERT_EQ(AddSegment({&city}), 2);
    NotationItem* second = MakeIndexSegmentItem(m_caller, m_library.get(), m_class, 1, 2, nullptr, 0);
    EXPECT_EQ(Assign(second, PropertySegmentLength, 8), 1);
    EXPECT_EQ(Assign(second, PropertySegmentFlag, 1), 1);
    EXPECT_EQ(Assign(second, PropertyIndexFieldName, "AGE"), 1);
    // Segment 2 went from {2, 0, 0} to {3, 8, 1} over the three assignments, and its neighbour
    // kept its values.
    EXPECT_EQ(Segments(1), (std::vector<SegmentTuple>{{1, 0, 0}, {3, 8, 1}}));
    EXPECT_EQ(Read(second, PropertyIndexFieldName), "AGE");
    EXPECT_EQ(ReadInteger(second, PropertySegmentLength), 8);
    EXPECT_EQ(ReadInteger(second, PropertySegmentFlag), 1);
    EXPECT_EQ(Read(second, PropertyName), "2");

    FullValueCell group;
    second->Invoke(PropertySegmentGroup, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0,
                   group, 0);
    ASSERT_NE(HeldItem(group), nullptr);
    // From a segment the way leads back up to the group it is a member of.
    EXPECT_EQ(HeldItem(group)->Code(), PropertyIndexSegments);
    group.Release();
    delete second;
}

TEST_F(IndexItemTest, AStaleSegmentItemChangesNothing) {
    TextValue name("NAME"), city("CITY");
    ASSERT_EQ(AddSegment({&name}), 1);
    ASSERT_EQ(AddSegment({&city}), 2);
    NotationItem* second = MakeIndexSegmentItem(m_caller, m_library.get(), m_class, 1, 2, nullptr, 0);
    // The removal gets a copy, which goes with its cell, so that second survives as the item whose
    // segment no longer exists.
    NotationItem* copy = second->CloneChain();
    FullValueCell given;
    given.SetObject(copy, true);
    FullValueCell result;
    Member(m_index, PropertyIndexSegments, MemberRemove, {&given}, result);
    ASSERT_EQ(result.GetInteger(), 1);
    given.Release();
    result.Release();

    // Only one segment is left, so number 2 lies past the end. Each assignment has to check this
    // first, or it would write a segment that nobody added.
    EXPECT_EQ(Assign(second, PropertySegmentLength, 8), 0);
    EXPECT_EQ(Assign(second, PropertySegmentFlag, 1), 0);
    EXPECT_EQ(Assign(second, PropertyIndexFieldName, "AGE"), 0);
    EXPECT_EQ(Segments(1), (std::vector<SegmentTuple>{{1, 0, 0}})) << "no segment of field 0 is added";
    EXPECT_EQ(Read(second, PropertyIndexFieldName), "");
    EXPECT_EQ(ReadInteger(second, PropertySegmentLength), 0);
    delete second;

    // An index beyond the count answers nothing and adds no index.
    NotationItem* beyond = MakeFileIndexItem(m_caller, m_library.get(), m_class, 5, nullptr, 0);
    EXPECT_EQ(Read(beyond, PropertyIndexFieldName), "");
    EXPECT_EQ(Assign(beyond, PropertyIndexFlag, 1), 0);
    EXPECT_EQ(IndexCount(), 2);
    delete beyond;
}

} // namespace
