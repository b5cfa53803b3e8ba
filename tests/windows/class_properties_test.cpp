// Class properties: grid defaults, column 13, colours and their alternate,
// the window style word and its kind 4, the report settings record with its
// nine entries, and the title a new window class takes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/colours.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "windows/class_properties.h"

namespace {

// Writes class properties through ClassDefinition and the settings functions, then reads them back
// through the same iterator to check defaults, round trips and values that change on the way. The
// iterator carries the class being worked on, and each test opens it on a newly created item, so
// the first reads show what a new class is given. Some tests also reach into the properties row or
// its sub rows, to see the stored form or to put it into a state the setters would not produce.
class ClassPropertiesTest : public LibraryTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, since CreateLibrary relies on it. GoogleTest
        // builds a new fixture for each test, so no test sees another's library.
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    LibraryFile* m_library = nullptr;
};

TEST_F(ClassPropertiesTest, AGridWithoutSizesReadsTheDefaultsOfItsClassType) {
    for (bool report : {false, true}) {
        ClassObjectIterator it(
            m_library,
            Create(m_library, report ? "Sheet" : "Form", report ? ClassTypeReport : ClassTypeWindow), report);
        // The flags start as true so that the read must actually clear them; with false, a getter
        // that wrote nothing would pass.
        bool flags[3] = {true, true, true};
        int16_t size1 = 0;
        int16_t size2 = 0;
        ClassDefinition::GetLayoutSettings(it, flags[0], flags[1], flags[2], size1, size2);
        EXPECT_EQ(size1, report ? 200 : 16);
        EXPECT_EQ(size2, report ? 12 : 16);
        EXPECT_FALSE(flags[0] || flags[1] || flags[2]);
        // The mixed flags and two different sizes would show it if the setter and the getter
        // disagreed about their order.
        ClassDefinition::SetLayoutSettings(it, true, false, true, 8, 4);
        ClassDefinition::GetLayoutSettings(it, flags[0], flags[1], flags[2], size1, size2);
        EXPECT_EQ(std::vector<int>({flags[0], flags[1], flags[2], size1, size2}),
                  (std::vector<int>{1, 0, 1, 8, 4}));
    }
}

TEST_F(ClassPropertiesTest, Column13FifteenReadsZeroAndAnUnsetAlternateHasNoColour) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    // 15 is the one value tried here that does not come back: it reads as 0, while 7 below reads
    // as 7.
    ClassDefinition::SetColumn13(it, 15);
    EXPECT_EQ(ClassDefinition::GetColumn13(it), 0);
    ClassDefinition::SetColumn13(it, 7);
    EXPECT_EQ(ClassDefinition::GetColumn13(it), 7);
    // A new class has both colours cleared, the alternate marked set.
    EXPECT_EQ(ClassDefinition::GetColour(it, false), NoColour);
    EXPECT_EQ(ClassDefinition::GetColour(it, true), NoColour);
    // The last argument selects the alternate colour, which is why the index is read back with
    // true.
    ClassDefinition::SetColourProperty(it, 9, false, true);
    EXPECT_EQ(ClassDefinition::GetColourIndex(it, true), 9);
    // Column 19 marks the alternate as set. Once it is zero, the index 9 written just before reads
    // as 0 and the colour as NoColour.
    it.PropertiesRow(true)->SetColumnInteger(19, 0);
    EXPECT_EQ(ClassDefinition::GetColourIndex(it, true), 0);
    EXPECT_EQ(ClassDefinition::GetColour(it, true), NoColour);
    ClassDefinition::SetColourProperty(it, NoColour, true, false);
    EXPECT_EQ(ClassDefinition::GetColourIndex(it, false), 0);
}

TEST_F(ClassPropertiesTest, WindowKindFourIsStyleBitElevenWithFixedSeparateFlags) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    uint16_t packed = 0;
    uint8_t separate[6] = {};
    ClassDefinition::GetStyleFlags(it, packed, separate);
    EXPECT_EQ(packed, 0x0100); // a new class: style bit 0
    const uint8_t given[6] = {1, 1, 0, 0, 0, 1};
    // The low byte is the window kind, here 4, and the high byte holds seven flags. 0x47 is 0x40 +
    // 4 + 2 + 1, of which only 1 is reported back below.
    ClassDefinition::SetStyleFlags(it, static_cast<uint16_t>(4 | (0x47 << 8)), given);
    ListObject* style = it.PropertySubRow(5, false);
    ASSERT_NE(style, nullptr);
    // Kind 4 is not stored as a number: the kind column stays 0 and bit 11 of the style word
    // stands for it. The getter has to turn that bit back into 4.
    EXPECT_EQ(style->GetColumnInteger(1), 0);
    EXPECT_NE(style->GetColumnInteger(2) & (1 << 11), 0);
    ClassDefinition::GetStyleFlags(it, packed, separate);
    EXPECT_EQ(packed & 0xFF, 4);
    EXPECT_EQ(packed >> 8, 0x01); // flags 2, 4 and 0x40 are not reported
    // The separate flags come back as a fixed set that does not depend on the ones given: 1, 1, 0,
    // 0, 0, 1 went in.
    EXPECT_EQ(std::vector<int>(separate, separate + 6), (std::vector<int>{0, 0, 0, 1, 1, 0}));
    // Another kind passes every flag as it is.
    const uint8_t all[6] = {1, 0, 1, 0, 1, 0};
    ClassDefinition::SetStyleFlags(it, static_cast<uint16_t>(2 | (0x7F << 8)), all);
    // Reading kind 2 here also shows that the bit for kind 4 does not linger from the call before.
    ClassDefinition::GetStyleFlags(it, packed, separate);
    EXPECT_EQ(packed, 2 | (0x7F << 8));
    EXPECT_EQ(std::vector<int>(separate, separate + 6), (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

TEST_F(ClassPropertiesTest, ReportSettingsReadNineEntriesAndWriteExactlyNine) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    // The defaults a new report class is given.
    EXPECT_EQ(settings.values[4], 1);
    EXPECT_EQ(settings.value7, 1);
    EXPECT_EQ(settings.value8, 3500);
    settings.values[0] = 11;
    settings.flag6 = 1;
    settings.value10 = -4;
    settings.flag11 = 1;
    // The last and the first of the nine entries are set, so an entry range that is off by one at
    // either end would show.
    settings.entries[8].flags[2] = 1;
    settings.entries[0].flags[0] = 1;
    WriteClassSettings(it, settings);
    ListObject* properties = it.PropertiesRow(false);
    ValueCell* cell = properties->ColumnCell(7, false);
    // The cast below is valid only for a list cell, so the type is asserted first.
    ASSERT_EQ(cell->Type(), TypeList);
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    EXPECT_EQ(list->LineCount(), 9);
    // Three lines more than the record has, with a value in the last one. Reading must ignore
    // them, and the next write must cut the list back to nine.
    ASSERT_EQ(list->SetLineCount(12), 0);
    FullValueCell flags;
    flags.SetInteger(15);
    list->SetCellValue(12, 2, flags, false);
    list->LoadLine(-1, false);
    ReportClassSettings again;
    ReadClassSettings(it, again);
    EXPECT_EQ(again.values[0], 11);
    EXPECT_EQ(again.flag6, 1);
    EXPECT_EQ(again.value10, -4);
    EXPECT_EQ(again.flag11, 1);
    EXPECT_EQ(again.entries[8].flags[2], 1);
    EXPECT_EQ(again.entries[0].flags[0], 1);
    EXPECT_EQ(again.entries[0].flags[1], 0);
    WriteClassSettings(it, again);
    // The pointer was fetched before the write, so this check relies on the write changing the
    // list in place and not replacing it.
    EXPECT_EQ(list->LineCount(), 9);
    // Window classes have no record.
    ClassObjectIterator window(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    // The record still holds the report's values, so the zeros below show that reading a window
    // class clears it.
    ReadClassSettings(window, again);
    EXPECT_EQ(again.values[4], 0);
    EXPECT_EQ(again.value8, 0);
    // Writing to a window class must not create the record either, which is why the sub row is
    // still null.
    WriteClassSettings(window, settings);
    EXPECT_EQ(window.PropertySubRow(6, false), nullptr);
}

TEST_F(ClassPropertiesTest, ANewWindowClassIsTitledByItsNameAndTheRectangleRoundTrips) {
    ClassObjectIterator it(m_library, Create(m_library, "Orders", ClassTypeWindow), false);
    String255 title;
    ClassDefinition::GetTitle(it, title);
    // No title has been set yet, so the class name is what the new class starts with.
    EXPECT_EQ(Text(title), "Orders");
    title.SetText("Order entry");
    ClassDefinition::SetTitle(it, title);
    String255 back;
    ClassDefinition::GetTitle(it, back);
    EXPECT_EQ(Text(back), "Order entry");
    // The setter takes the rectangle as two packed halves, while the getter fills a whole Rect, so
    // both halves must land in the right place.
    ClassDefinition::SetWindowRect(it, Rect::Make(10, 20, 300, 400).PackedFirst(),
                                   Rect::Make(10, 20, 300, 400).PackedSecond());
    Rect rect;
    ClassDefinition::GetWindowRect(it, rect);
    EXPECT_TRUE(rect.Equals(Rect::Make(10, 20, 300, 400)));
    String255 text;
    text.SetText("hint");
    ClassDefinition::SetColumn14Text(it, text);
    ClassDefinition::GetColumn14Text(it, back);
    EXPECT_EQ(Text(back), "hint");
    ClassDefinition::SetFlag17(it, true);
    EXPECT_TRUE(ClassDefinition::IsFlag17Set(it));
    ClassDefinition::SetFlag22(it, true);
    EXPECT_TRUE(ClassDefinition::GetFlag22(it));
}

} // namespace
