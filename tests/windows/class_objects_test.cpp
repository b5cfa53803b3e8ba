// The class object iterator: drawing and list order over both lists, the
// index ranges, the insertion limits, insertion in front of the current
// object with container numbers following, deletion of a repeating-row
// field with what it holds, the defaults a new class is given once, and
// the title part of a repeating-row field's text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/rows/list_object.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

// Builds small classes in a test library through ClassObjectIterator and checks what it reads
// back. The iterator has one current object, and inserting, seeking and walking all move it, so a
// test seeks again before it reads or inserts at a given place. Fields are numbered from 1 and
// background objects from 0x4001; index 0 means that no object is current. The helpers share that
// position: Add leaves the new object current, while the others leave it wherever their loop
// ended. The last test saves a class and compares its stored lines byte by byte.
class ClassObjectsTest : public LibraryTest {
protected:
    // Inserts an object at the end of its list; the new serial's ident.
    static int32_t Add(ClassObjectIterator& it, int16_t type, int32_t container = 0) {
        // The insertion makes the new object current, so the container number and the ident below
        // both belong to it. A container of 0 means none and is not written.
        EXPECT_EQ(it.InsertObject(type, true, 10, 20, 30, 40, true), 0) << type;
        if (container != 0)
            it.SetContainerNumber(container);
        return it.CurrentFieldIdent();
    }
    // The indexes a walk visits.
    static std::vector<int32_t> Walk(ClassObjectIterator& it, bool forward) {
        std::vector<int32_t> seen;
        // With no object current, Next starts at the first object drawn and Previous at the last,
        // so one starting point serves both directions.
        it.SeekIndex(0);
        while (forward ? it.Next() : it.Previous())
            seen.push_back(it.CurrentIndex());
        return seen;
    }
    static std::vector<int32_t> Types(ClassObjectIterator& it, const std::vector<int32_t>& indexes) {
        std::vector<int32_t> types;
        for (int32_t index : indexes) {
            // The types come out in the order of the given indexes, so the result of a walk yields
            // the types in drawing order.
            it.SeekIndex(index);
            types.push_back(it.ObjectType());
        }
        return types;
    }
    static std::vector<int32_t> Containers(ClassObjectIterator& it) {
        std::vector<int32_t> numbers;
        // Covers the fields only. The container of a background object has to be read at its own
        // index, from 0x4001 on.
        for (int32_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            numbers.push_back(it.GetContainerNumber());
        }
        return numbers;
    }
};

TEST_F(ClassObjectsTest, AnEmptyClassWalksNothingAndTheGapIndexSelectsNothing) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Empty", ClassTypeWindow);
    ClassObjectIterator it(library, item, false);
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.CurrentIndex(), 0);
    EXPECT_FALSE(it.Previous());
    EXPECT_FALSE(it.SeekIndex(0x4001));
    EXPECT_EQ(it.LastIndex(), 0);
    Add(it, 0);
    Add(it, 17);
    // 0x4000 would be background object number 0. Numbers start at 1 in both lists, so the seek
    // fails and also drops the current object, which Add had left at 0x4001.
    EXPECT_FALSE(it.SeekIndex(0x4000));
    EXPECT_EQ(it.CurrentIndex(), 0);
    EXPECT_TRUE(it.SeekIndex(0x4001));
    EXPECT_EQ(it.ObjectType(), 17);
    EXPECT_FALSE(it.SeekIndex(0x4002));
    // There is one field, so 2 lies past the field list even though the class holds two objects.
    EXPECT_FALSE(it.SeekIndex(2));
    EXPECT_FALSE(it.SeekIndex(-1));
    // The last index comes from the background list once that has objects: one of them gives
    // 0x4000 + 1.
    EXPECT_EQ(it.LastIndex(), 0x4001);
}

TEST_F(ClassObjectsTest, DrawingOrderPutsTextsAfterOtherBackgroundObjectsAndFieldsLast) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Order", ClassTypeWindow);
    ClassObjectIterator it(library, item, false);
    // The case of two background objects (17, 16) and two fields first.
    Add(it, 17);
    Add(it, 16);
    Add(it, 0);
    Add(it, 3);
    // Type 16 is the text type. Here it already stands last in the background list, so index order
    // and drawing order still agree.
    EXPECT_EQ(Walk(it, true), (std::vector<int32_t>{0x4001, 0x4002, 1, 2}));
    // Every background type, texts among them.
    for (int16_t type = 18; type <= 31; ++type) {
        Add(it, type);
        // A further text follows types 20, 24 and 28, so texts now stand between other objects in
        // the list. With the one added at the start that makes four.
        if (type % 4 == 0)
            Add(it, 16);
    }
    std::vector<int32_t> forward = Walk(it, true);
    std::vector<int32_t> types = Types(it, forward);
    std::vector<int32_t> expected = {17};
    for (int32_t type = 18; type <= 31; ++type)
        expected.push_back(type);
    for (int n = 0; n < 4; ++n)
        expected.push_back(16);
    expected.push_back(0);
    expected.push_back(3);
    EXPECT_EQ(types, expected);
    std::vector<int32_t> backward = Walk(it, false);
    EXPECT_EQ(std::vector<int32_t>(forward.rbegin(), forward.rend()), backward);
    // List order: fields, then the background list as it stands.
    std::vector<int32_t> steps;
    // StepIndex goes by place in the lists and leaves the texts where they stand. It returns 0
    // past the last object, which ends the loop.
    for (int32_t index = 1; index != 0; index = it.StepIndex(index, 1))
        steps.push_back(index);
    // 19 background objects and two fields make 21 steps. The assertion stops the test before the
    // lookups below if the walk came out short.
    ASSERT_EQ(steps.size(), static_cast<size_t>(it.ObjectCount()));
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(steps[1], 2);
    EXPECT_EQ(steps[2], 0x4001);
    EXPECT_EQ(steps.back(), it.LastIndex());
    // Stepping back from the first background object crosses the gap between the index ranges and
    // lands on the last field.
    EXPECT_EQ(it.StepIndex(0x4001, -1), 2);
    EXPECT_EQ(it.StepIndex(1, -1), 0);
    EXPECT_EQ(it.StepIndex(it.LastIndex(), 1), 0);
    it.SeekIndex(2);
    // Given index 0, StepIndex answers with the index of the current object, here 2, and not with
    // the first object's 1.
    EXPECT_EQ(it.StepIndex(0, 1), 2);
    // The marked filter skips the rest.
    it.SeekIndex(0x4002);
    it.SetMarked(true);
    it.SeekIndex(1);
    it.SetMarked(true);
    std::vector<int32_t> marked;
    it.SeekIndex(0);
    while (it.Next(true))
        marked.push_back(it.CurrentIndex());
    // List order would put 1 first. The filtered walk keeps drawing order, so the background
    // object comes before the field.
    EXPECT_EQ(marked, (std::vector<int32_t>{0x4002, 1}));
}

TEST_F(ClassObjectsTest, AFullWindowClassRefusesOneMoreOfEachAndWalksBothWays) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Full", ClassTypeWindow);
    ClassObjectIterator it(library, item, false);
    // Cycling through types 0 to 11 leaves out 12, the repeating-row field, so nothing in this
    // class can hold other objects.
    for (int n = 0; n < MaximumWindowFields; ++n)
        ASSERT_EQ(it.InsertObject(static_cast<int16_t>(n % 12), true, n, n, 0, 0, true), 0) << n;
    for (int n = 0; n < MaximumBackgroundObjects; ++n)
        ASSERT_EQ(it.InsertObject(static_cast<int16_t>(16 + n % 16), true, n, n, 0, 0, true), 0) << n;
    // Selecting an object in the middle of the list makes it visible if a refused insertion moves
    // the current position.
    it.SeekIndex(3);
    EXPECT_EQ(it.InsertObject(0, false, 0, 0, 0, 0, true), ErrorTooManyFields);
    EXPECT_EQ(it.InsertObject(16, false, 0, 0, 0, 0, true), ErrorTooManyBackgroundObjects);
    EXPECT_EQ(it.FieldCount(), 500);
    EXPECT_EQ(it.BackgroundCount(), 1500);
    EXPECT_EQ(it.CurrentIndex(), 3); // refusals leave the class as it was
    std::vector<int32_t> forward = Walk(it, true);
    std::vector<int32_t> backward = Walk(it, false);
    ASSERT_EQ(forward.size(), 2000u);
    EXPECT_EQ(std::vector<int32_t>(forward.rbegin(), forward.rend()), backward);
    // Sizes given as 0 are 16; the serials are the class's own counter.
    it.SeekIndex(0x4000 + 1500);
    EXPECT_EQ(it.GetColumn(ObjectColumnWidth), 16);
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), 16);
    // One counter numbers both lists: the fields took serials 1 to 500 and the background objects
    // 501 to 2000. An ident is 1000 plus the serial, so the object added last has 3000.
    EXPECT_EQ(it.CurrentFieldIdent(), 1000 + 2000);
    EXPECT_TRUE(it.SeekFieldIdent(1000 + 501));
    EXPECT_EQ(it.CurrentIndex(), 0x4001);
    EXPECT_TRUE(it.SeekFieldIdent(1000 + 17));
    EXPECT_EQ(it.CurrentIndex(), 17);
    // A number below 1000 is taken as a field's place in the list, not as a serial. 499 therefore
    // finds field 499, and 501 fails because there are 500 fields.
    EXPECT_TRUE(it.SeekFieldIdent(499));
    EXPECT_EQ(it.CurrentIndex(), 499);
    EXPECT_FALSE(it.SeekFieldIdent(501));
    EXPECT_FALSE(it.SeekFieldIdent(1000 + 2001));
    // A failed search leaves no object current; it does not go back to the one found before.
    EXPECT_EQ(it.CurrentIndex(), 0);
}

TEST_F(ClassObjectsTest, ReportClassesKeepEveryObjectInTheFieldListAndRefuseFieldKinds) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Listing", ClassTypeReport);
    ClassObjectIterator it(library, item, true);
    struct Case {
        int16_t type;
        int16_t result;
    };
    // Refused types must leave no object behind. The five accepted ones, type 16 among them, go
    // into the field list in this order.
    for (Case c :
         std::vector<Case>{{0, 0}, {6, 0}, {16, 0}, {32, 0}, {33, 0}, {1, 1}, {12, 1}, {15, 1}, {34, 1}})
        EXPECT_EQ(it.InsertObject(c.type, true, 0, 0, 0, 0, true), c.result) << c.type;
    EXPECT_EQ(it.FieldCount(), 5);
    EXPECT_EQ(it.BackgroundCount(), 0);
    // Refusals come after the accepted types, which sit at 1 to 5, so index 4 is type 32. Its
    // sizes were given as 0 but are stored as height -1 and width 30000, not as the 16 a window
    // class fills in.
    it.SeekIndex(4);
    EXPECT_TRUE(it.IsType32());
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), -1);
    EXPECT_EQ(it.GetColumn(ObjectColumnWidth), 30000);
    EXPECT_EQ(it.GetColumn(ObjectColumnSectionKind), 2);
    // Flag 26 for every type but 0, 16, 32 and 33.
    it.SeekIndex(2);
    // Index 2 is type 6 and index 1 is type 0, one from each side of the rule.
    EXPECT_NE(it.GetColumn(ObjectColumnFlags) & ObjectFlag26, 0);
    it.SeekIndex(1);
    EXPECT_EQ(it.GetColumn(ObjectColumnFlags), 0);
    // The assertion also guarantees that the loop ends: after a refused insertion FieldCount would
    // stay the same and the condition would hold forever.
    while (it.FieldCount() < MaximumReportObjects)
        ASSERT_EQ(it.InsertObject(16, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), ErrorTooManyReportObjects);
    ClassObjectIterator window(library, Create(library, "Form", ClassTypeWindow), false);
    // The type the report class accepted above is refused by a window class.
    EXPECT_EQ(window.InsertObject(32, true, 0, 0, 0, 0, true), ErrorObjectTypeRefused);
}

TEST_F(ClassObjectsTest, InsertingInFrontTakesTheOrderNumberAndRaisesLaterContainers) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Rows", ClassTypeWindow);
    ClassObjectIterator it(library, item, false);
    Add(it, 0);
    Add(it, 0);
    // The ident is kept because it stays with the object, while the index of this field changes
    // from 3 to 4 below.
    int32_t container = Add(it, 12);
    Add(it, 0, 3);
    Add(it, 16, 3);
    it.SeekIndex(3);
    // The repeating-row field 3 is current, so the new field becomes 3 and the row moves to 4. The
    // field and the background object it holds must then name container 4.
    ASSERT_EQ(it.InsertObject(1, false, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(it.CurrentIndex(), 3);
    EXPECT_EQ(it.ObjectType(), 1);
    EXPECT_EQ(Containers(it), (std::vector<int32_t>{0, 0, 0, 0, 4}));
    it.SeekIndex(0x4001);
    EXPECT_EQ(it.GetContainerNumber(), 4);
    ASSERT_TRUE(it.SeekFieldIdent(container));
    EXPECT_EQ(it.CurrentIndex(), 4);
    // With append the new field is the last.
    it.SeekIndex(1);
    ASSERT_EQ(it.InsertObject(2, true, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(it.CurrentIndex(), 6);
    // A background object current: a field goes to the end of its list.
    it.SeekIndex(0x4001);
    ASSERT_EQ(it.InsertObject(2, false, 0, 0, 0, 0, true), 0);
    EXPECT_EQ(it.CurrentIndex(), 7);
    // An owner keeps the container numbers as they are.
    int owner = 0;
    // Only the address matters here, so a local integer is enough to act as the owner.
    it.SetOwnerObject(&owner);
    it.SeekIndex(1);
    ASSERT_EQ(it.InsertObject(1, false, 0, 0, 0, 0, true), 0);
    // The insertion at 1 moved each older field up by one. The row is now field 5, yet the field
    // it holds, now 6, still names 4.
    EXPECT_EQ(Containers(it), (std::vector<int32_t>{0, 0, 0, 0, 0, 4, 0, 0}));
}

TEST_F(ClassObjectsTest, DeletingARepeatingRowFieldDeletesWhatItHoldsAndLowersLaterContainers) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Nested", ClassTypeWindow);
    ClassObjectIterator it(library, item, false);
    Add(it, 0);
    Add(it, 12);   // 2
    Add(it, 0, 2); // 3
    Add(it, 12);   // 4
    Add(it, 0, 4); // 5
    Add(it, 0, 2); // 6
    Add(it, 17, 2);
    Add(it, 17, 4);
    ASSERT_TRUE(it.SeekIndex(2));
    // Field 2 holds fields 3 and 6, which are not adjacent, and the first background object. All
    // of these go with it, and the old fields 1, 4 and 5 become 1, 2 and 3.
    it.DeleteCurrentObject();
    EXPECT_EQ(it.FieldCount(), 3);
    EXPECT_EQ(it.BackgroundCount(), 1);
    EXPECT_EQ(Types(it, {1, 2, 3}), (std::vector<int32_t>{0, 12, 0}));
    // The old field 5 named container 4. That row is now field 2, so the number drops to 2, and
    // the remaining background object follows in the same way.
    EXPECT_EQ(Containers(it), (std::vector<int32_t>{0, 0, 2}));
    it.SeekIndex(0x4001);
    EXPECT_EQ(it.GetContainerNumber(), 2);
    it.DeleteAllObjects();
    EXPECT_EQ(it.ObjectCount(), 0);
}

TEST_F(ClassObjectsTest, ANewClassGetsItsDefaultsOnceAndASecondOpenSavesNothing) {
    LibraryFile* library = CreateLibrary();
    int32_t window = Create(library, "Fresh", ClassTypeWindow);
    int32_t report = Create(library, "Sheet", ClassTypeReport);
    {
        ClassObjectIterator it(library, window, false);
        EXPECT_FALSE(library->IsItemChanged(window)); // saved
        ListObject* properties = it.GetPropertiesRow();
        EXPECT_EQ(properties->GetColumnInteger(ClassPropertyInitialised), 1);
        EXPECT_EQ(properties->GetColumnInteger(ClassPropertyAlternateSet) & 1, 1);
        it.Save(true);
        ClassObjectIterator sheet(library, report, true);
        EXPECT_FALSE(library->IsItemChanged(report));
    }
    // The block above has ended both iterators. With the cached items dropped, the second open has
    // to work from what was stored, and it must find nothing left to change.
    library->DropCachedItems();
    ClassObjectIterator again(library, window, false);
    ClassObjectIterator sheet(library, report, true);
    EXPECT_FALSE(library->IsItemChanged(window));
    EXPECT_FALSE(library->IsItemChanged(report));
    EXPECT_EQ(again.ObjectCount(), 0);
    int16_t error = 0;
    // No item has this number. The failure is reported through the error pointer, and the iterator
    // can still be asked and walks like an empty class.
    ClassObjectIterator missing(library, 4711, false, &error);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(missing.Next());
}

TEST_F(ClassObjectsTest, ATitlePartIsThereOnlyWhenTheTextHoldsAllOfIt) {
    LibraryFile* library = CreateLibrary();
    ClassObjectIterator it(library, Create(library, "Titles", ClassTypeWindow), false);
    Add(it, 12);
    // A length word of 5: texts of 5 to 8 bytes hold no title part.
    for (int32_t length = 0; length <= 12; ++length) {
        std::vector<uint8_t> text(static_cast<size_t>(length), 'x');
        // The length word takes four bytes, so writing it into a shorter text would run past the
        // end of the vector.
        if (length >= 4)
            WriteBigEndian32(5, text.data());
        it.SetObjectText(1, text.data(), length);
        uint8_t kind = 0;
        String255 title;
        bool found = it.GetTextObjectTitle(kind, title);
        // Four bytes of length word and 5 of title make 9. At 10 to 12 bytes the rest follows the
        // title and does not count towards it.
        EXPECT_EQ(found, length >= 9) << length;
        EXPECT_EQ(title.Length(), found ? 5 : 0) << length;
        EXPECT_EQ(ClassObjectIterator::TitlePartLength(text.data(), length), found ? 9 : 0) << length;
    }
    // A length word near 2^32 is no title part either.
    uint8_t huge[8] = {0xFF, 0xFF, 0xFF, 0xFE, 'a', 'b', 'c', 'd'};
    // Adding the word's own 4 bytes to 0xFFFFFFFE wraps to 2 in 32 bits, which would appear to fit
    // into the 8 bytes given.
    EXPECT_EQ(ClassObjectIterator::TitlePartLength(huge, 8), 0);
    // Replacing the title keeps what follows it.
    uint8_t stored[] = {0, 0, 0, 2, 'a', 'b', 'L', 'A', 'Y'};
    it.SetObjectText(1, stored, sizeof stored);
    bool redraw = false;
    bool changed = false;
    // The stored title is "ab". Its length word changes from 2 to 5 along with the bytes, and
    // "LAY" moves from offset 6 to offset 9.
    it.ReplaceTextPart(1, reinterpret_cast<const uint8_t*>("Total"), 5, redraw, changed);
    EXPECT_TRUE(changed);
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(kind, bytes, length);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length),
              (std::vector<uint8_t>{0, 0, 0, 5, 'T', 'o', 't', 'a', 'l', 'L', 'A', 'Y'}));
    // Other types take a text of their own kind only.
    Add(it, 16);
    // 14 is the value kind that belongs to type 16, so this text is accepted.
    it.ReplaceTextPart(14, reinterpret_cast<const uint8_t*>("Hi"), 2, redraw, changed);
    String255 title;
    EXPECT_TRUE(it.GetTextObjectTitle(kind, title));
    EXPECT_EQ(Text(title), "Hi");
    // Kind 0 does not belong to type 16. The call does not keep the old text: it empties it and
    // reports a change.
    it.ReplaceTextPart(0, reinterpret_cast<const uint8_t*>("Hi"), 2, redraw, changed);
    EXPECT_TRUE(changed);
    it.GetObjectText(kind, bytes, length);
    EXPECT_EQ(length, 0);
}

TEST_F(ClassObjectsTest, ValueKindsColumn35AndFlag26FollowTheObjectType) {
    struct Case {
        int16_t type;
        int32_t flags;
        uint8_t kind;
    };
    // Type 0 is listed twice because its kind depends on the calculated flag: 0 without it and 1
    // with it.
    for (Case c : std::vector<Case>{{0, 0, 0},
                                    {0, ObjectFlagCalculated, 1},
                                    {1, 0, 0},
                                    {3, 0, 0},
                                    {7, 0, 0},
                                    {5, 0, 1},
                                    {6, 0, 1},
                                    {12, 0, 1},
                                    {8, 0, 28},
                                    {9, 0, 28},
                                    {11, 0, 28},
                                    {10, 0, 14},
                                    {16, 0, 14},
                                    {4, 0, 16},
                                    {17, 0, 16},
                                    {33, 0, 16}})
        EXPECT_EQ(ClassObjectIterator::ValueKindOf(c.type, c.flags), c.kind) << c.type;
    LibraryFile* library = CreateLibrary();
    ClassObjectIterator it(library, Create(library, "Kinds", ClassTypeWindow), false);
    Add(it, 5);
    EXPECT_TRUE(it.IsCalculated()); // a new calculated field
    Add(it, 6);
    EXPECT_FALSE(it.IsCalculated());
    EXPECT_EQ(it.GetColumn35(), 5);
    // A negative value is ignored and the 5 of the new object stays, while 9 below is taken.
    it.SetColumn35(-3);
    EXPECT_EQ(it.GetColumn35(), 5);
    it.SetColumn35(9);
    EXPECT_EQ(it.GetColumn35(), 9);
    EXPECT_TRUE(it.TestFlag26());
    Add(it, 0);
    EXPECT_FALSE(it.TestFlag26());
    EXPECT_EQ(it.GetColumn(ObjectColumnFlags), ObjectFlagWindowDefaults);
    EXPECT_EQ(it.GetColumn(ObjectColumnOptions), ObjectOptionNew);
    String255 format;
    format.SetText("1#,##0.00");
    it.SetColumn36Text(format);
    String255 out;
    it.GetLimitedText(out, false);
    EXPECT_EQ(Text(out), "1#,##0.00");
    // With true, the first character is left out of the result; the stored text keeps it.
    it.GetLimitedText(out, true);
    EXPECT_EQ(Text(out), "#,##0.00");
    format.SetText("x");
    it.SetColumn37Text(format);
    // The stored text is a single character, so leaving out the first one yields an empty text.
    it.GetColumn37Text(out, true);
    EXPECT_EQ(Text(out), "");
}

} // namespace

namespace {

// The stored lines of a two-field window class, against the object row's
// columns written out by hand in the packed row form.
TEST_F(ClassObjectsTest, TheFieldLinesOfATwoFieldClassAreTheirPackedRows) {
    LibraryFile* library = CreateLibrary();
    ClassObjectIterator it(library, Create(library, "Pair", ClassTypeWindow), false);
    StyleValue font;
    font.kind = StyleFontSizeStyle;
    font.a = 0;
    font.b = 10;
    font.c = 0;
    ASSERT_EQ(it.InsertObject(6, true, 10, 20, 30, 40, true), 0);
    it.SetAppearance(font);
    // The two zero sizes are stored as 16, which is why the second expected line has 0x10 for both
    // width and height.
    ASSERT_EQ(it.InsertObject(0, true, 50, 60, 0, 0, true), 0);
    it.SetAppearance(font);
    // Column by column: serial, type, (3 unset), left, top, width, height,
    // (8 to 11 unset), flags 0x480, options 0x10, appearances 14 to 21,
    // (22 to 30 unset), 31, 32, (33 unset), 34; the rest default.
    auto line = [](std::vector<uint8_t> start) {
        // Both fields got the same appearance, so their lines share this part and differ only in
        // serial, type, position and size.
        std::vector<uint8_t> tail = {0x00, 0x04, 0x71, 0x04, 0x80, 0x67, 0x10, 0x27, 0x27,
                                     0x64, 0x00, 0x0A, 0x00, 0x00, 0x27, 0x27, 0x27, 0xC7,
                                     0x27, 0x00, 0x09, 0x27, 0x27, 0x00, 0x01, 0x27, 0xE0};
        // A list line's header: length 2, the line flags, the line's length.
        start.insert(start.end(), tail.begin(), tail.end());
        // The length byte counts the three header bytes as well: 13 bytes of start and 27 of tail
        // give 43.
        std::vector<uint8_t> row = {0x02, 0x00, static_cast<uint8_t>(start.size() + 3)};
        row.insert(row.end(), start.begin(), start.end());
        return row;
    };
    // The insertion takes top, left, height, width, while the row stores left, top, width, height.
    // So 10, 20, 30, 40 appear as 0x14, 0x0A, 0x28, 0x1E.
    const std::vector<uint8_t> expected[2] = {
        line({0xC7, 0x67, 0x06, 0x00, 0x01, 0x67, 0x14, 0x67, 0x0A, 0x67, 0x28, 0x67, 0x1E}),
        line({0x67, 0x02, 0x27, 0x00, 0x01, 0x67, 0x3C, 0x67, 0x32, 0x67, 0x10, 0x67, 0x10})};
    it.Save(true);
    // A field is the current object, so this row list is the one with the field lines.
    ListObject* fields = it.CurrentRow();
    ASSERT_NE(fields, nullptr);
    fields->LoadLine(-1, false);
    for (int32_t n = 1; n <= 2; ++n) {
        BlockPosition position;
        int32_t length = 0;
        fields->LineBytes(n, position, length);
        const uint8_t* bytes = position.Address();
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), expected[n - 1]) << n;
    }
}

} // namespace
