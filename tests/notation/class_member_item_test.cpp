// Class member items of search lines: the line's own properties through the
// search-line handler, changes kept with the class, the copy of another
// line, and a line beyond the class's lines that answers nothing and adds
// no line.
#include "tests/notation/class_member_fixture.h"

#include "core/rows/list_object.h"
#include "library/content/line_item_reader.h"
#include "library/store/library.h"
#include "notation/items/class_member_item.h"

namespace {

// Each test starts with a search class of three saved calculation lines, "first", "second" and
// "third". The items under test change it, and the helpers look at the stored class through
// readers of their own.
class ClassMemberItemTest : public ClassMemberNotationTest {
protected:
    void SetUp() override {
        ClassMemberNotationTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the library is used.
        if (HasFatalFailure())
            return;
        m_class = CreateClass("Finder", ClassTypeSearch);
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(m_library.get(), m_class, &error);
        ASSERT_EQ(error, 0);
        AddLine(reader, LineCalculation, "first");
        AddLine(reader, LineCalculation, "second");
        AddLine(reader, LineCalculation, "third");
        // The lines must be saved before the reader is closed, since the tests open the class
        // afresh.
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
    }

    static void AddLine(LineItemReader& reader, int16_t kind, const char* text) {
        reader.SetCurrentLine(0);
        reader.InsertItemLine(kind, LineLimit);
        reader.SetCurrentLine(reader.UsedLineCount(false));
        LineItem item;
        item.kind = kind;
        item.dataKind = kind == LineCalculation ? 1 : 0;
        item.text.SetText(text);
        reader.StoreItem(item);
    }
    // Line n as the class holds it: its kind and text.
    std::pair<int16_t, std::string> Line(int32_t n) {
        // A new reader for each call, so the answer is what the class holds and not what an item
        // under test remembers.
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library.get(), m_class, nullptr);
        reader.SetCurrentLine(n);
        LineItem item;
        reader.DecodeItem(item);
        reader.Close();
        return {item.kind, std::string(reinterpret_cast<const char*>(item.text.Text()), item.text.Length())};
    }
    int32_t LineCount() {
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library.get(), m_class, nullptr);
        // Without a list the answer is -1, which cannot be mistaken for a class with no lines.
        int32_t count = reader.Lines() != nullptr ? reader.Lines()->LineCount() : -1;
        reader.Close();
        return count;
    }
    // Lines count from 1. The number is not checked against the class here, so an item for a line
    // that does not exist can be made too.
    NotationItem* LineItemOf(int16_t n) {
        return MakeClassMemberItem(m_caller, m_library.get(), m_class, MemberOfSearchClass, n, false, nullptr,
                                   0);
    }

    // Set by CreateClass, which also records the number so that the base TearDown unloads the
    // class.
    int32_t m_class = 0;
};

TEST_F(ClassMemberItemTest, ALineAnswersThroughTheSearchLineHandler) {
    NotationItem* line = LineItemOf(2);
    EXPECT_EQ(line->Kind(), NotationSearchLineItem);
    EXPECT_EQ(Read(line, PropertyName), "2");
    EXPECT_EQ(ReadInteger(line, PropertyIdentText), 2);
    EXPECT_EQ(ReadInteger(line, PropertyType), TypeObject);
    EXPECT_EQ(ReadInteger(line, PropertySubtype), NotationSearchLineItem);
    EXPECT_EQ(ReadInteger(line, LinePropertyItemKind), LineCalculation);
    EXPECT_EQ(PathOf(line), Path("$root.$libs.$searchclasses.Finder.$fielddefs.2"));

    FullValueCell question;
    // Asked with a full cell and not with ReadInteger, because the type of the answer is checked
    // as well as its value.
    line->Invoke(LinePropertyItemKind, PropertyCanAssign, 0, m_caller, NotationAnyType, NotationAnySubtype,
                 nullptr, 0, question, 0);
    EXPECT_EQ(question.Type(), TypeInteger);
    EXPECT_EQ(question.GetInteger(), 1);
    EXPECT_EQ(Assign(line, LinePropertyItemKind, LineAnd), 1);
    EXPECT_EQ(Line(2).first, LineAnd) << "the change is kept with the class";
    EXPECT_EQ(Line(1).first, LineCalculation);

    FullValueCell copy;
    line->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, copy, 0);
    ASSERT_NE(HeldItem(copy), nullptr);
    // The answer to property 0 is compared with Equals, as it need not be the same object as the
    // line asked.
    EXPECT_TRUE(HeldItem(copy)->Equals(nullptr, line));
    copy.Release();
    delete line;
}

TEST_F(ClassMemberItemTest, ALineTakesACopyOfAnother) {
    NotationItem* third = LineItemOf(3);
    FullValueCell argument;
    argument.SetObject(LineItemOf(1), true);
    FullValueCell result;
    third->InvokeWithValue(PropertyAssign, 0, 0, m_caller, argument, result, 0);
    EXPECT_EQ(result.GetInteger(), 1);
    argument.Release();
    result.Release();
    EXPECT_EQ(Line(3), (std::pair<int16_t, std::string>{LineCalculation, "first"}));
    EXPECT_EQ(Line(2).second, "second");
    delete third;
}

TEST_F(ClassMemberItemTest, ALineBeyondTheClassAnswersNothingAndAddsNoLine) {
    // The class has 3 lines, so 9 lies well past the end. Reading gives empty text, assigning
    // answers 0, and the count must still be 3.
    NotationItem* beyond = LineItemOf(9);
    EXPECT_EQ(Read(beyond, LinePropertyValueText), "");
    EXPECT_EQ(Assign(beyond, LinePropertyItemKind, LineOr), 0);
    EXPECT_EQ(LineCount(), 3);
    delete beyond;

    // Class number 0 still gives an item that can be invoked, but property 0, which yields a copy
    // for a real line, yields no object here.
    NotationItem* dead =
        MakeClassMemberItem(m_caller, m_library.get(), 0, MemberOfSearchClass, 1, false, nullptr, 0);
    FullValueCell result;
    dead->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
    EXPECT_EQ(HeldItem(result), nullptr);
    result.Release();
    EXPECT_EQ(Assign(dead, LinePropertyItemKind, LineOr), 0);
    delete dead;
}

} // namespace
