// The member groups of a class: methods found, added within 501 rows,
// walked and removed; search lines added with kind, field and value within
// 2000 lines; indexes added on a field with their flags and length, always
// at the end.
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
#include "notation/items/class_member_item.h"
#include "notation/items/index_items.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"

namespace {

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
        record.argumentCount = -static_cast<int32_t>(cells.size());
        result.Release();
        switch (group) {
        case 153:
            AnswerClassMethods(m_owner, m_library.get(), m_class, m_type, group, c, d, record, result);
            break;
        case 151:
            AnswerSearchClassLines(m_owner, m_library.get(), m_class, group, c, d, record, result);
            break;
        default:
            AnswerFileIndexes(m_owner, m_library.get(), m_class, group, c, d, record, result);
            break;
        }
    }
    // The number a member answer carries (-1: none).
    int32_t MemberNumber(int16_t group, int16_t c, std::initializer_list<ValueCell*> arguments) {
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
    int32_t m_class = 0;
    int32_t m_type = 0;
};

TEST_F(ClassGroupTest, MethodsAreFoundAddedWalkedAndRemoved) {
    m_type = ClassTypeWindow;
    m_class = CreateClass("Orders", m_type);
    TextValue start("Start"), total("Total"), middle("Middle");
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&start}), 0);
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&total}), 1);
    ObjectValue second(MakeMethodItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
    EXPECT_EQ(MemberNumber(153, MemberInsert, {&second, &middle}), 1) << "45 inserts before the member";
    EXPECT_EQ(MethodName(2), "Total");
    EXPECT_EQ(MemberNumber(153, MemberByName, {&total}), 2);
    IntegerValue five(5);
    EXPECT_EQ(MemberNumber(153, MemberByNumber, {&five}), 5);
    EXPECT_EQ(MemberNumber(153, MemberFirst, {}), 0);

    std::string walked;
    for (int32_t n = 0; n >= 0;) {
        walked += MethodName(static_cast<int16_t>(n)) + ",";
        ObjectValue at(
            MakeMethodItem(m_caller, m_library.get(), m_class, static_cast<int16_t>(n), nullptr, 0));
        n = MemberNumber(153, MemberNext, {&at});
    }
    EXPECT_EQ(walked, "Start,Middle,Total,");

    ObjectValue middleItem(MakeMethodItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
    FullValueCell result;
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
        table.SelectMethod(LastMethodNumber);
        ASSERT_EQ(table.Save(true), 0);
    }
    ASSERT_EQ(MethodRows(), 501);
    TextValue name("More");
    EXPECT_EQ(MemberNumber(153, MemberAdd, {&name}), -1);
    EXPECT_EQ(MethodRows(), 501);
}

TEST_F(ClassGroupTest, SearchLinesAreAddedWithKindFieldAndValue) {
    m_type = ClassTypeSearch;
    m_class = CreateClass("Finder", m_type);
    IntegerValue calculation(LineCalculation), comment(LineComment);
    TextValue formula("1+2"), hash("#1");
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
        for (int n = 0; n < SearchLineGroupLimit - 1; ++n) {
            reader.SetCurrentLine(0);
            reader.InsertItemLine(LineComment, LineLimit);
        }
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
    EXPECT_EQ(MemberNumber(581, MemberAdd, {&nofield}), -1);
    ObjectValue firstIndex(MakeFileIndexItem(m_caller, m_library.get(), m_class, 1, nullptr, 0));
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
    EXPECT_EQ(reader.GetIndexValue(), 0);
    reader.Close();

    FullValueCell result;
    Ask(581, MemberRemove, {&firstIndex}, result);
    EXPECT_EQ(result.GetInteger(), 1);
    EXPECT_EQ(MemberNumber(581, MemberByName, {&city}), 1) << "the later index moves down";
    Ask(581, MemberAdd, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 1);
    Ask(581, MemberAddAfter, {}, result, PropertyAvailable);
    EXPECT_EQ(result.GetInteger(), 0);
    result.Release();
}

} // namespace
