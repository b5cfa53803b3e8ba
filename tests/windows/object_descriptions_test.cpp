// Description texts of class objects: what mode 0 chooses, section names
// with their numbers, type names, value texts, positions, the option
// letters and the letters a stored value past the table cannot add.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/text/resource_text.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "windows/object_descriptions.h"

namespace {

// Builds window and report classes in a fresh library, sets columns and texts on their objects,
// and compares each description with texts from the resource table. The usual path is that Create
// makes a class, a ClassObjectIterator opens it, InsertObject adds an object and leaves the
// iterator on it, and Describe asks for one mode. Expected texts are fetched by number, so the
// tests fix which text is chosen and not its wording. Column changes act on the current object, so
// they must follow the InsertObject they belong to and precede the description they affect.
class ObjectDescriptionsTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    static std::string Describe(const ClassObjectIterator& it, int16_t mode) {
        String255 out;
        it.DescribeObject(mode, out);
        return Text(out);
    }
    static std::string Resource(int32_t number) { return ResourceTextString(number); }
    // Replaces the first '$' alone. A resource text without a '$' comes back unchanged, and the
    // insert then does not show in the expected text.
    static std::string Replaced(int32_t number, const std::string& insert) {
        std::string text = Resource(number);
        size_t at = text.find('$');
        if (at != std::string::npos)
            text.replace(at, 1, insert);
        return text;
    }
    LibraryFile* m_library = nullptr;
};

TEST_F(ObjectDescriptionsTest, ModeZeroIsAButtonsLabelAndNothingForTypeFour) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    it.SetObjectText(14, reinterpret_cast<const uint8_t*>("Save"), 4);
    EXPECT_EQ(Describe(it, DescribeDefault), "Save");
    // The stored button value takes part in choosing the name: with 1 a type 3 object is named by
    // 4041, while the type 4 object below, whose value is left as inserted, is named by 4040.
    it.SetColumn(ObjectColumnButtonValue, 1);
    EXPECT_EQ(Describe(it, DescribeName), Resource(4041));
    ASSERT_EQ(it.InsertObject(4, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(Describe(it, DescribeDefault), "");
    EXPECT_EQ(Describe(it, DescribeName), Resource(4040));
    EXPECT_EQ(Describe(it, 99), "");
    // Text objects describe themselves by their text.
    ASSERT_EQ(it.InsertObject(16, true, 0, 0, 0, 0, true), 0);
    it.SetObjectText(14, reinterpret_cast<const uint8_t*>("Total"), 5);
    EXPECT_EQ(Describe(it, DescribeSecondText), "Total");
    EXPECT_EQ(Describe(it, DescribeTypeName), "");
}

TEST_F(ObjectDescriptionsTest, SectionNamesCarryTheirNumbers) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ASSERT_EQ(it.InsertObject(32, true, 0, 0, 0, 0, true), 0);
    struct Case {
        int32_t kind;
        int32_t text;
        std::string number;
    };
    // For text 5306 the number is 12 minus the kind: kind 5 gives 7, and kind 40 gives -28 with no
    // lower limit. Kind 20 counts differently, since 12 - 20 would be -8 but its text carries 3.
    for (const Case& c : {Case{1, 5300, ""}, Case{2, 5302, ""}, Case{5, 5306, "7"}, Case{13, 5301, ""},
                          Case{16, 5317, ""}, Case{20, 5319, "3"}, Case{40, 5306, "-28"}}) {
        it.SetColumn(ObjectColumnSectionKind, c.kind);
        EXPECT_EQ(Describe(it, DescribeName), Replaced(c.text, c.number)) << c.kind;
    }
    // The second text: the two spaces joined, and the new page of kind 2.
    it.SetColumn(ObjectColumnSectionKind, 2);
    it.SetColumn(23, 1);
    it.SetColumn(24, 9);
    it.SetColumn(ObjectColumnFlags, 1 << 27);
    EXPECT_EQ(Describe(it, DescribeSecondText), Replaced(5308, "0.00 ins") + "\\" + Resource(5340));
    // Columns 23 and 24 and flag bit 27 still hold the values set for kind 2, so the kind decides
    // whether they are described, not their mere presence.
    it.SetColumn(ObjectColumnSectionKind, 14);
    EXPECT_EQ(Describe(it, DescribeSecondText), "");
}

TEST_F(ObjectDescriptionsTest, TypeNamesValueTextsAndPositions) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(0, true, 12, 34, 0, 0, true), 0);
    it.SetColumn(ObjectColumnSubKind, 2);
    // Bit 1 is added to the flags the new field already has. The later assignment of
    // ObjectFlagCalculated replaces the whole word instead, which is how bit 1 goes off again.
    it.SetColumn(ObjectColumnFlags, it.GetColumn(ObjectColumnFlags) | (1 << 1));
    EXPECT_EQ(Describe(it, DescribeTypeName), Resource(4406));
    EXPECT_EQ(Describe(it, DescribeValue), Resource(4125));
    EXPECT_EQ(Describe(it, DescribeValueKind), Resource(4023));
    EXPECT_EQ(Describe(it, DescribeLeft), "34");
    EXPECT_EQ(Describe(it, DescribeTop), "12");
    // A calculated entry field without bit 1.
    it.SetColumn(ObjectColumnFlags, ObjectFlagCalculated);
    EXPECT_EQ(Describe(it, DescribeValue), Resource(4022));
    EXPECT_EQ(Describe(it, DescribeValueKind), Resource(4022));
    ASSERT_EQ(it.InsertObject(11, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(Describe(it, DescribeValueKind), Resource(4037));
    EXPECT_EQ(Describe(it, DescribeTypeName), Resource(4416));
    ASSERT_EQ(it.InsertObject(10, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(Describe(it, DescribeValue), Resource(4128));
    EXPECT_EQ(Describe(it, DescribeValueKind), Resource(4058));
    ASSERT_EQ(it.InsertObject(12, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(Describe(it, DescribeValueKind), Resource(4038));
    // A new push button is centred.
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(Describe(it, DescribeJustification), Resource(4168));
    ClassObjectIterator report(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ASSERT_EQ(report.InsertObject(32, true, 2, 0, 0, 0, true), 0);
    ASSERT_EQ(report.InsertObject(0, true, 5, 1500, 0, 0, true), 0);
    // A report object's left is stored in thousandths of an inch, so 1500 is described as 1.50.
    // Its top is counted from the section marker above it: the field at 5 under the marker at 2
    // gives 3. The window field earlier gave its stored 34 and 12 directly.
    EXPECT_EQ(Describe(report, DescribeLeft), "1.50");
    EXPECT_EQ(Describe(report, DescribeTop), "3");
    EXPECT_EQ(Describe(report, DescribeValue), Resource(4125));
    EXPECT_EQ(Describe(report, DescribeTypeName), Resource(4401));
}

TEST_F(ObjectDescriptionsTest, OptionLettersAndALetterPastTheTable) {
    String255 letters;
    letters.SetText("ABC");
    String255 out;
    // Positions count from 1, so 2 picks B out of ABC. Position 0 and position 4, one past the
    // end, add nothing even when the option is on.
    ClassObjectIterator::AppendOptionLetter(true, out, letters, 2);
    ClassObjectIterator::AppendOptionLetter(false, out, letters, 1);
    ClassObjectIterator::AppendOptionLetter(true, out, letters, 4);
    ClassObjectIterator::AppendOptionLetter(true, out, letters, 0);
    EXPECT_EQ(Text(out), "B");

    std::string table = Resource(TextWindowOptionLetters);
    // Must stop the test on failure, because the expectations below index the table directly, up
    // to index 28.
    ASSERT_EQ(table.size(), 30u);
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    // The bit number is not the table index: bit 0 gives index 0, but bit 9 gives index 8 and bit
    // 11 gives index 10.
    it.SetColumn(ObjectColumnFlags, 1 | (1 << 9) | (1 << 11));
    EXPECT_EQ(Describe(it, DescribeOptionLetters), (std::string{table[0], table[8], table[10]}));
    ASSERT_EQ(it.InsertObject(8, true, 0, 0, 0, 0, true), 0);
    it.SetColumn(ObjectColumn35, 12);
    EXPECT_EQ(Describe(it, DescribeOptionLetters), Resource(5499) + "12");
    // A display format: its table's letter, then the format in brackets;
    // a stored table number past the letters adds no letter.
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    // Clears the flags a new field starts with, so that their letters do not mix with those of the
    // display format.
    it.SetColumn(ObjectColumnFlags, 0);
    String255 format;
    // The leading 1 is stored with the format but is not described; the brackets hold only #,##0.
    format.SetText("1#,##0");
    it.SetColumn36Text(format);
    it.SetColumn38(2);
    EXPECT_EQ(Describe(it, DescribeOptionLetters), std::string(1, table[28]) + "[#,##0]");
    // Stored 2 picked index 28. By the same step 4 would be index 30, one past the last index 29,
    // and -30 would fall before the table. The format in brackets must still appear.
    for (int32_t stored : {4, 9, -30, 1000000}) {
        it.SetColumn38(stored);
        EXPECT_EQ(Describe(it, DescribeOptionLetters), "[#,##0]") << stored;
    }
    it.SetColumn38(0);
    format.SetText("03");
    // The second character selects the text in brackets by its character code: '3' is 51, so the
    // resource number is 15981 + 51 = 16032.
    it.SetColumn37Text(format);
    it.SetColumn36Text(String255(""));
    EXPECT_EQ(Describe(it, DescribeOptionLetters),
              std::string(1, table[23]) + "[" + Resource(15981 + '3') + "]");
}

} // namespace

namespace {

TEST_F(ObjectDescriptionsTest, AFieldWithoutANameIsNamedByItsDescribingText) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    it.SetObjectText(14, reinterpret_cast<const uint8_t*>("Save"), 4);
    EXPECT_TRUE(it.HasDefaultName());
    // A null name asks for the describing text, here the button's label, and the field still
    // counts as having a default name. A name passed in explicitly ends that state.
    it.RenameField(nullptr);
    String255 name;
    it.GetFieldNameText(name);
    EXPECT_EQ(Text(name), "Save");
    EXPECT_TRUE(it.HasDefaultName());
    name.SetText("SaveButton");
    it.RenameField(&name);
    EXPECT_FALSE(it.HasDefaultName());
    // A field inserted in front keeps the later field's name with it.
    ASSERT_EQ(it.InsertObject(0, false, 0, 0, 0, 0, true), 0);
    // The new field took index 1 and pushed the button to 2. Deleting the new field moves it back
    // to 1, and its name has to follow both times.
    it.SeekIndex(2);
    it.GetFieldNameText(name);
    EXPECT_EQ(Text(name), "SaveButton");
    it.SeekIndex(1);
    it.DeleteCurrentObject();
    it.SeekIndex(1);
    it.GetFieldNameText(name);
    EXPECT_EQ(Text(name), "SaveButton");
}

} // namespace
