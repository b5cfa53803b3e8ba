// The colours class objects are drawn with, in the plain and the extended
// look, with and without the program's three-dimensional look: defaults by
// kind, border, icon and container, the class background, and report
// classes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/scoped_value.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

// Sets the top byte to FF above the number, so System(15) is 0xFF00000F, while a plain colour such
// as 0xC0C0C0 has 0 there.
constexpr uint32_t System(uint32_t n) {
    return 0xFF000000u + n;
}
// Also has FF on top, but no small number given to System reaches it.
constexpr uint32_t NoColour = 0xFFFFFFFFu;

// One answer of GetColours. The tests fill it by position, so the order pattern, fore, back, text,
// frame must stay as it is.
struct Colours {
    int16_t pattern = 0;
    uint32_t fore = 0;
    uint32_t back = 0;
    uint32_t text = 0;
    uint32_t frame = 0;
    bool operator==(const Colours& other) const {
        return pattern == other.pattern && fore == other.fore && back == other.back && text == other.text &&
               frame == other.frame;
    }
};

// Lets a failed comparison print its values. The stream stays in hex after the first number, so
// pattern 15 appears as f.
std::ostream& operator<<(std::ostream& out, const Colours& c) {
    return out << std::hex << "pattern " << c.pattern << " fore " << c.fore << " back " << c.back << " text "
               << c.text << " frame " << c.frame;
}

class FieldColoursTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    // Asks the iterator again on each call, so a column, look or setting changed just before is
    // already in the answer.
    static Colours Of(const ClassObjectIterator& it) {
        Colours c;
        it.GetColours(c.pattern, c.fore, c.back, c.text, c.frame);
        return c;
    }
    LibraryFile* m_library = nullptr;
};

TEST_F(FieldColoursTest, ABorderedEntryFieldInBothLooks) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    // The iterator stands on the new object afterwards, and the calls that follow apply to it.
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    it.SetColumn(ObjectColumnSubKind, 1);
    for (bool threeD : {true, false}) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
        it.SetExtendedLook();
        EXPECT_FALSE(it.IsColumn13Bit4Clear());
        // A new object's fill pattern is the library's default, 1.
        Colours extended = Of(it);
        // With the three-dimensional look the extended look takes system colours; without it,
        // white on a black frame and black text.
        if (threeD)
            EXPECT_EQ(extended, (Colours{1, System(5), System(5), System(8), System(21)}));
        else
            EXPECT_EQ(extended, (Colours{1, NoColour, 0xFFFFFF, 0, 0}));
        it.SetPlainLook();
        EXPECT_TRUE(it.IsColumn13Bit4Clear());
        // The plain look gives the same colours either way, so there is one expectation for both
        // passes.
        EXPECT_EQ(Of(it), (Colours{0, NoColour, 0xFFFFFF, NoColour, 0})) << threeD;
    }
}

TEST_F(FieldColoursTest, ACheckBoxTakesTheWindowColourInsideARepeatingRowFieldElseTheClassBackground) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    // Inserted first, so this object has number 1, which the check box names as its container
    // below.
    ASSERT_EQ(it.InsertObject(12, true, 0, 0, 0, 0, true), 0);
    ASSERT_EQ(it.InsertObject(1, true, 0, 0, 0, 0, true), 0);
    for (bool threeD : {true, false}) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
        uint32_t classBack = threeD ? System(15) : 0xC0C0C0;
        // Container 0 puts the check box directly on the class, so it takes the class background
        // for fore and back.
        it.SetContainerNumber(0);
        EXPECT_EQ(Of(it).back, classBack) << threeD;
        EXPECT_EQ(Of(it).fore, classBack) << threeD;
        it.SetContainerNumber(1);
        // Inside object 1 it changes to the window colour, white without the three-dimensional
        // look.
        EXPECT_EQ(Of(it).back, threeD ? System(5) : 0xFFFFFFu) << threeD;
    }
}

TEST_F(FieldColoursTest, AClassWithoutColoursHasGreyOrButtonFace) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    for (bool threeD : {true, false}) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
        uint32_t fore = 0;
        uint32_t back = 0;
        // Starts as -1, so the 0 expected below must have been written by the call.
        int16_t pattern = -1;
        it.GetBackgroundColours(fore, back, pattern);
        EXPECT_EQ(back, threeD ? System(15) : 0xC0C0C0u);
        EXPECT_EQ(fore, back);
        EXPECT_EQ(pattern, 0);
    }
}

TEST_F(FieldColoursTest, PatternFifteenIsNoFillButAnIconButtonKeepsIt) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 0, 0, true), 0);
    // Column 20 holds the fill pattern.
    it.SetColumn(20, 15);
    for (bool threeD : {true, false}) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
        // Without an icon, 15 is answered as 0. With an icon and sub-kind 2, the same column value
        // comes back unchanged.
        it.SetColumn(ObjectColumnIcon, 0);
        EXPECT_EQ(Of(it).pattern, 0) << threeD;
        it.SetColumn(ObjectColumnIcon, 300);
        it.SetColumn(ObjectColumnSubKind, 2);
        EXPECT_EQ(Of(it).pattern, 15) << threeD;
        // Undone so that the second pass starts from the same object as the first.
        it.SetColumn(ObjectColumnSubKind, 0);
    }
}

TEST_F(FieldColoursTest, ReportObjectsTakeTheReportColoursWhateverTheirColumnsSay) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    // The background before any column is changed; every later object, index and look has to give
    // the same one.
    uint32_t paper = Of(it).back;
    for (int16_t type : {0, 6, 16}) {
        ASSERT_EQ(it.InsertObject(type, true, 0, 0, 0, 0, true), 0);
        for (int32_t index : {0, 5, 9}) {
            // Both colour columns get the same index, and neither may show in the answer.
            it.SetColumn(14, index);
            it.SetColumn(15, index);
            for (bool threeD : {true, false}) {
                ScopedValue<bool> look(GraphicsSettings().threeDLook, threeD);
                for (bool plain : {true, false}) {
                    if (plain)
                        it.SetPlainLook();
                    else
                        it.SetExtendedLook();
                    EXPECT_EQ(Of(it).back, paper) << type;
                    EXPECT_EQ(Of(it).fore, NoColour) << type;
                }
            }
        }
    }
}

TEST_F(FieldColoursTest, LinesAndBoxes) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(22, true, 0, 0, 0, 0, true), 0);
    {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, true);
        // The frame follows the three-dimensional look and not the object's own: extended and
        // plain give the same system colour.
        EXPECT_EQ(Of(it).frame, System(21));
        it.SetPlainLook();
        EXPECT_EQ(Of(it).frame, System(21));
    }
    {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, false);
        // The object is still in the plain look here, and its frame turns black once the setting
        // is off.
        EXPECT_EQ(Of(it).frame, 0u);
    }
    ASSERT_EQ(it.InsertObject(17, true, 0, 0, 0, 0, true), 0);
    it.SetPlainLook();
    it.SetColumn(20, 3);
    EXPECT_EQ(Of(it).back, 0u); // white with a pattern draws black
    // Pattern 1 keeps the white that pattern 3 turned into black.
    it.SetColumn(20, 1);
    EXPECT_EQ(Of(it).back, 0xFFFFFFu);
    // Holds to the end of the test, so both checks below see the three-dimensional look.
    ScopedValue<bool> look(GraphicsSettings().threeDLook, true);
    it.SetExtendedLook();
    EXPECT_EQ(Of(it).back, System(5));
    EXPECT_EQ(Of(it).frame, System(21));
}

} // namespace
