// Object descriptors: the options each kind reports and stores, a new
// object's descriptor stored back unchanged for every kind, a change of
// kind keeping the object's place, section markers, the kind that fits a
// variable, and the appearance codes each kind supports.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/values/value_types.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// Checks the exchange between a class object's stored columns and an ObjectDescriptor, together
// with the appearance values and report settings that hang on it. The usual cycle is to insert an
// object, read its descriptor, alter some members, store it, and then look at the columns or read
// again. StoreObjectDescriptor works on the iterator's current object and reports through redraw,
// reload and changed, so the iterator must not move between reading and storing. Option numbers in
// the descriptor are not bit numbers in the columns; the mapping depends on the object's kind, and
// some options are inverted.
class ObjectDescriptorTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    ClassObjectIterator Window() {
        return ClassObjectIterator(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    }
    // Lists the members from 0 to 63 in rising order, so expected lists must be written in rising
    // order too. A member of 64 or more would go unnoticed.
    static std::vector<int16_t> Members(const BitSet& set) {
        std::vector<int16_t> members;
        for (int16_t n = 0; n < 64; ++n) {
            if (set.Test(n))
                members.push_back(n);
        }
        return members;
    }
    LibraryFile* m_library = nullptr;
};

// Reading and storing must be exact inverses for a new object: if a default bit were lost or
// invented on the way, merely opening and confirming an object's settings would alter it. The
// classes are reused for the whole list, so each object is inserted behind the earlier ones.
TEST_F(ObjectDescriptorTest, ANewObjectsDescriptorStoredBackChangesNeitherWord) {
    struct Case {
        int32_t classType;
        std::vector<int16_t> types;
    };
    std::vector<int16_t> windowTypes;
    for (int16_t type = 0; type <= 12; ++type)
        windowTypes.push_back(type);
    for (int16_t type = 16; type <= 31; ++type)
        windowTypes.push_back(type);
    for (const Case& c : {Case{ClassTypeWindow, windowTypes}, Case{ClassTypeReport, {0, 6, 16, 32, 33}}}) {
        bool report = c.classType == ClassTypeReport;
        ClassObjectIterator it(m_library, Create(m_library, report ? "Sheet" : "Form", c.classType), report);
        for (int16_t type : c.types) {
            ASSERT_EQ(it.InsertObject(type, true, 20, 30, 0, 0, true), 0) << type;
            int32_t flags = 0;
            int32_t options = 0;
            // Both words are taken before the descriptor is stored, as StoreObjectDescriptor
            // writes to the object itself.
            it.GetColumns12And13(flags, options);
            ObjectDescriptor descriptor;
            ASSERT_EQ(it.GetObjectDescriptor(descriptor, true), 0);
            EXPECT_EQ(descriptor.type, type);
            // Declared inside the loop so that a true left by one kind cannot be taken for the
            // result of the next.
            bool redraw = false;
            bool reload = false;
            bool changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
            int32_t flagsAfter = 0;
            int32_t optionsAfter = 0;
            it.GetColumns12And13(flagsAfter, optionsAfter);
            EXPECT_EQ(flagsAfter, flags) << report << " " << type;
            EXPECT_EQ(optionsAfter, options) << report << " " << type;
            EXPECT_FALSE(changed) << report << " " << type;
        }
    }
}

TEST_F(ObjectDescriptorTest, OptionsFollowTheBitsOfTheirKind) {
    ClassObjectIterator it = Window();
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_TRUE(descriptor.on.Test(31)); // bit 7 set on a new field
    // Clears bit 7 alone and keeps the other defaults, so option 31 going off can be put down to
    // that bit.
    it.SetColumn(ObjectColumnFlags, it.GetColumn(ObjectColumnFlags) & ~(1 << 7));
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_FALSE(descriptor.on.Test(31));
    // A list box reports 31 whatever its bits; its list flag is set.
    ASSERT_EQ(it.InsertObject(5, true, 0, 0, 0, 0, true), 0);
    it.SetColumn(ObjectColumnFlags, 0);
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_TRUE(descriptor.on.Test(31));
    EXPECT_EQ(descriptor.listFlag, 1);
    // A push button without bit 10 reports 34 off.
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    // Starting from an empty flag word makes the result after storing predictable to the bit:
    // whatever is set then was put there by the store.
    it.SetColumn(ObjectColumnFlags, 0);
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_FALSE(descriptor.on.Test(34));
    EXPECT_EQ(Members(descriptor.applicable), (std::vector<int16_t>{2, 10, 17, 33, 34, 35, 36, 43}));
    // Options on become bits.
    descriptor.on.Add(35);
    descriptor.on.Add(17);
    bool redraw = false;
    bool reload = false;
    bool changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    EXPECT_TRUE(changed);
    // An exact comparison, 2048 + 1 = 2049: the two added options turn up as bits 11 and 0, and no
    // applicable option that was off leaves a bit behind.
    EXPECT_EQ(it.GetColumn(ObjectColumnFlags), (1 << 11) | 1);
    // A repeating-row field's option 50 is on while option-word bit 5 is
    // clear.
    ASSERT_EQ(it.InsertObject(12, true, 0, 0, 0, 0, true), 0);
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_TRUE(descriptor.on.Test(50));
    // This option is inverted, so taking it out of the set has to put bit 5 into the option word.
    // Copying on to set and off to clear would store the opposite.
    descriptor.on.Remove(50);
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    EXPECT_NE(it.GetColumn(ObjectColumnOptions) & (1 << 5), 0);
}

TEST_F(ObjectDescriptorTest, ANewKindKeepsThePixelRectangleAndSetsAllThreeFlags) {
    ClassObjectIterator it = Window();
    ASSERT_EQ(it.InsertObject(0, true, 10, 20, 40, 100, true), 0);
    // The border is set before the first rectangle is read, so the rectangle to be kept is that of
    // the bordered field.
    it.SetColumn(ObjectColumnSubKind, 1); // a bordered entry field
    Rect before;
    it.GetRectangle(before);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    // Changing the type in the descriptor is all a caller does to convert an object;
    // StoreObjectDescriptor rewrites the object and then fills the same descriptor again from the
    // new kind.
    descriptor.type = 5;
    bool redraw = false;
    bool reload = false;
    bool changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    EXPECT_TRUE(redraw);
    EXPECT_TRUE(reload);
    EXPECT_TRUE(changed);
    EXPECT_EQ(it.ObjectType(), 5);
    EXPECT_EQ(descriptor.type, 5); // read again
    Rect after;
    it.GetRectangle(after);
    // Pixel rectangles are compared and not the stored columns, because those may differ between
    // kinds that cover the same pixels.
    EXPECT_TRUE(after.Equals(before));
    EXPECT_TRUE(it.IsCalculated()); // a list box's text is a calculation
}

TEST_F(ObjectDescriptorTest, ASectionMarkerAlwaysKeepsItsFixedGeometry) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ASSERT_EQ(it.InsertObject(32, true, 3, 0, 0, 0, true), 0);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_EQ(descriptor.section[0], 2);
    EXPECT_TRUE(descriptor.applicable.Test(35));
    // These three values are deliberately wrong for a marker. The store has to ignore them and
    // still accept the new section kind from the same descriptor.
    descriptor.left = 500;
    descriptor.width = 100;
    descriptor.height = 7;
    descriptor.section[0] = 14;
    bool redraw = false;
    bool reload = false;
    bool changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    EXPECT_TRUE(redraw);
    // The marker's place is fixed whatever the descriptor says: left 0 instead of 500, width 30000
    // instead of 100, height -1 instead of 7.
    EXPECT_EQ(it.GetColumn(ObjectColumnLeft), 0);
    EXPECT_EQ(it.GetColumn(ObjectColumnWidth), 30000);
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), -1);
    EXPECT_EQ(it.GetColumn(ObjectColumnReportOffset), 0);
    EXPECT_EQ(it.GetColumn(ObjectColumnSectionKind), 14);
    // The applicable options depend on the section kind, so they have to be read again after it
    // has changed.
    it.GetObjectDescriptor(descriptor, true);
    EXPECT_FALSE(descriptor.applicable.Test(31)); // kind 14 drops 31 to 34
    EXPECT_TRUE(descriptor.applicable.Test(30));
}

// FitKindToVariable gives two results: it returns the kind proposed for the value type, and it
// changes descriptor.type only where the present kind does not suit. Kind 12 with a list returns 5
// but stays 12, while kind 3 with a list returns 5 and becomes 5. A caller that wants the final
// kind must read descriptor.type.
TEST_F(ObjectDescriptorTest, TheKindFitsTheVariablesValueType) {
    ClassObjectIterator it = Window();
    ObjectDescriptor descriptor;
    descriptor.variable.m_group = 1;
    descriptor.variable.m_field = 1;
    struct Case {
        int16_t kind;
        int32_t valueType;
        int16_t proposed;
        int16_t becomes;
    };
    for (Case c : std::vector<Case>{{8, TypeNumber, 0, 0},
                                    {1, TypeBinary27, 6, 6},
                                    {12, TypeList, 5, 12},
                                    {3, TypeList, 5, 5},
                                    {3, TypeCharacter, 0, 3},
                                    {16, TypeNumber, 0, 16}}) {
        descriptor.type = c.kind;
        EXPECT_EQ(it.FitKindToVariable(descriptor, c.valueType), c.proposed) << c.kind;
        EXPECT_EQ(descriptor.type, c.becomes) << c.kind;
    }
    // Without a variable there is nothing to fit. Kind 8 with TypeNumber became 0 in the first
    // case above, but here it stays 8 and 0 is returned.
    descriptor.variable.Init();
    descriptor.type = 8;
    EXPECT_EQ(it.FitKindToVariable(descriptor, TypeNumber), 0);
    EXPECT_EQ(descriptor.type, 8);
}

TEST_F(ObjectDescriptorTest, AppearanceCodesFollowTheKindAndALockedObjectKeepsItsLook) {
    // The answer depends on the kind and on whether the class is a report: an entry field takes
    // code 7 in a report but not in a window.
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(1, false, 4));
    EXPECT_TRUE(ClassObjectIterator::SupportsAppearance(22, false, 4));
    EXPECT_TRUE(ClassObjectIterator::SupportsAppearance(4, false, 10));
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(0, true, 10));
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(0, false, 7));
    EXPECT_TRUE(ClassObjectIterator::SupportsAppearance(0, true, 7));
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(0, true, 2));
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(16, true, 3));
    EXPECT_TRUE(ClassObjectIterator::SupportsAppearance(25, false, 13));
    EXPECT_FALSE(ClassObjectIterator::SupportsAppearance(25, false, 5));
    ClassObjectIterator it = Window();
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    StyleValue colour;
    colour.kind = StyleForeColour;
    colour.a = 7;
    it.SetAppearance(colour);
    StyleValue font;
    font.kind = StyleFontSizeStyle;
    font.a = 3;
    font.b = 12;
    font.c = 1;
    it.SetAppearance(font);
    StyleValue size;
    size.kind = StyleFontSize;
    size.a = 14;
    // Only the size part moves: after 3, 12, 1 the object reads back 3, 14, 1 under code 11.
    it.SetAppearance(size); // keeps the other parts of the font word
    StyleValue out;
    it.GetAppearance(1, out);
    EXPECT_EQ(out.a, 7);
    it.GetAppearance(11, out);
    EXPECT_EQ(out.a, 3);
    EXPECT_EQ(out.b, 14);
    EXPECT_EQ(out.c, 1);
    // The lock bit is added to the option word. From here SetAppearance leaves the object alone,
    // so colour 9 is dropped and 7 remains.
    it.SetColumn(ObjectColumnOptions, it.GetColumn(ObjectColumnOptions) | ObjectOptionLocked);
    colour.a = 9;
    it.SetAppearance(colour);
    it.GetAppearance(1, out);
    EXPECT_EQ(out.a, 7);
    // A new push button is centred.
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    it.GetAppearance(9, out);
    EXPECT_EQ(out.a, 2);
}

} // namespace

namespace {

TEST_F(ObjectDescriptorTest, TheFirstReportEntryFieldWithAVariableNamesTheReportsFile) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    descriptor.variable.m_group = 3;
    descriptor.variable.m_field = 7;
    bool redraw = false;
    bool reload = false;
    bool changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    EXPECT_TRUE(changed);
    // The class settings are not part of the descriptor, so they are read separately to see what
    // storing the object did to them.
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    EXPECT_EQ(settings.first.m_group, 3);
    // Just the group is carried over: variable 3, 7 becomes 3, 0 in the settings.
    EXPECT_EQ(settings.first.m_field, 0);
    // A second field leaves it as it is.
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    it.GetObjectDescriptor(descriptor, true);
    descriptor.variable.m_group = 4;
    descriptor.variable.m_field = 1;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    ReadClassSettings(it, settings);
    EXPECT_EQ(settings.first.m_group, 3);
    // A fresh descriptor, so that the 4 and 1 found in it come from the object and not from what
    // the test assigned.
    ObjectDescriptor stored;
    it.GetObjectDescriptor(stored, false);
    EXPECT_EQ(stored.variable.m_group, 4);
    EXPECT_EQ(stored.variable.m_field, 1);
}

} // namespace
