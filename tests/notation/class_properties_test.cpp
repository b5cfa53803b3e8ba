// The properties of window and report classes as a whole: the title, the
// window rectangle, colours and pattern, the layout grid, the values of a
// report's settings record, and the conversions between the user's measures
// and the stored thousandths of an inch.
#include "tests/notation/class_member_fixture.h"

#include <string>

#include "core/host/program_state.h"
#include "core/rows/list_object.h"
#include "data/context/data_facade.h"
#include "fields/items/class_item_properties.h"
#include "library/store/library.h"
#include "notation/items/class_items.h"
#include "shell/native_windows/class_objects.h"

namespace {

// The property items these tests work on are raw pointers that each test deletes at its end. The
// checks are all EXPECT, so a failed one still runs on to the delete; an ASSERT would return early
// and leak the item.
class ClassPropertiesTest : public ClassMemberNotationTest {
protected:
    // Creates the class in the library first, because the item is built from the class number that
    // CreateClass returns. The caller owns the item.
    NotationItem* Typed(const char* name, int32_t type) {
        const int32_t item = CreateClass(name, type);
        return MakeTypedClassItem(m_caller, m_library.get(), item, type, nullptr, 0);
    }
    // Returns the answer the property leaves in the result cell: 1 when the value was taken, 0
    // when it was refused. The answer is copied out before the cell is released.
    int32_t AssignNumber(NotationItem* item, int16_t p, double value) {
        FullValueCell argument, result;
        argument.SetNumber(value, 3);
        item->InvokeWithValue(p, PropertyAssign, 0, m_caller, argument, result, 0);
        const int32_t taken = result.GetInteger();
        result.Release();
        return taken;
    }
    // For properties with fractional values such as 2.5, which an integer read could not show. The
    // number is copied into a local before the cell is released.
    double ReadNumber(NotationItem* item, int16_t p) {
        FullValueCell result;
        item->Invoke(p, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        result.GetNumber(value, decimals, ok);
        result.Release();
        return value;
    }
};

// The metric option on for a scope.
class MetricOption {
public:
    // The flag lives in program state shared with every other test, so the old value is saved
    // before it is overwritten.
    MetricOption() : m_flags(ProgramState().settings.shellFlags()), m_was(m_flags->metricOption) {
        m_flags->metricOption = 1;
    }
    // Puts back the saved value rather than 0, so a scope entered with the option already on
    // leaves it on.
    ~MetricOption() { m_flags->metricOption = m_was; }

private:
    // Must stay declared before m_was: members are initialised in declaration order, and m_was is
    // read through this pointer.
    ShellFlags* m_flags;
    uint8_t m_was;
};

TEST_F(ClassPropertiesTest, MeasuresConvertToThousandthsOfAnInch) {
    int16_t units = 0;
    // 30.0 inches is the largest measure taken: 30.0 * 1000 = 30000. The limit is a rule of its
    // own and not the range of int16_t, since 30001 would still fit.
    EXPECT_TRUE(MeasurementToUnits(30.0, units));
    EXPECT_EQ(units, 30000);
    EXPECT_FALSE(MeasurementToUnits(30.001, units));
    // A refused measure overwrites the output with -1, so the 30000 from the call before does not
    // survive.
    EXPECT_EQ(units, -1);
    EXPECT_FALSE(MeasurementToUnits(-0.5, units));
    EXPECT_DOUBLE_EQ(UnitsToMeasurement(1000), 1.0);
    // From here to the end of the test measures are in centimetres: 2.54 cm is one inch, stored as
    // 1000.
    MetricOption metric;
    EXPECT_TRUE(MeasurementToUnits(2.54, units));
    EXPECT_EQ(units, 1000);
    EXPECT_DOUBLE_EQ(UnitsToMeasurement(1000), 2.54);
}

TEST_F(ClassPropertiesTest, AWindowClassKeepsItsTitleRectangleColoursAndGrid) {
    NotationItem* window = Typed("Orders", ClassTypeWindow);
    // The quotation marks go in with the text and come back with it.
    EXPECT_EQ(Assign(window, ClassPropertyNumberTitle, "\"Open orders\""), 1);
    EXPECT_EQ(Read(window, ClassPropertyNumberTitle), "\"Open orders\"");
    struct Case {
        int16_t property;
        int32_t assigned;
        int32_t taken;
        int32_t readBack;
    };
    // The rows run in order on one item, so their order matters: a refused row expects the value
    // the last accepted row left. Height 16001 is refused and still reads 16000. Colour takes 272
    // and 3000 but not 273, so its range has a gap and a single upper limit would not pass.
    constexpr Case cases[] = {
        {ClassPropertyNumberTop, 40, 1, 40},          {ClassPropertyNumberLeft, 30, 1, 30},
        {ClassPropertyNumberHeight, 16000, 1, 16000}, {ClassPropertyNumberHeight, 16001, 0, 16000},
        {ClassPropertyNumberWidth, 200, 1, 200},      {ClassPropertyNumberWidth, -1, 0, 200},
        {ClassPropertyNumberColour, 0, 1, 0},         {ClassPropertyNumberColour, 272, 1, 272},
        {ClassPropertyNumberColour, 273, 0, 272},     {ClassPropertyNumberColour, 3000, 1, 3000},
        {ClassPropertyNumberColour, -5, 0, 3000},     {ClassPropertyNumberAlternateColour, 9, 1, 9},
        {ClassPropertyNumberPattern, 5, 1, 5},        {ClassPropertyNumberPattern, 17, 0, 5},
        {ClassPropertyNumberGridSize1, 20, 1, 20},    {ClassPropertyNumberGridSize1, 201, 0, 20},
        {ClassPropertyNumberGridFlag2, 1, 1, 1},      {ClassPropertyNumberFlag17Clear, 0, 1, 0},
        {ClassPropertyNumberFlag17Clear, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(window, c.property, c.assigned), c.taken) << c.property << " " << c.assigned;
        EXPECT_EQ(ReadInteger(window, c.property), c.readBack) << c.property << " " << c.assigned;
    }
    // The top moved the rectangle's top edge only; the height is kept from
    // the bottom set afterwards.
    EXPECT_EQ(ReadInteger(window, ClassPropertyNumberTop), 40);
    // A window class has no report settings.
    EXPECT_EQ(Assign(window, ClassPropertyNumberReportCount, 5), 0);
    delete window;
}

TEST_F(ClassPropertiesTest, AReportClassKeepsItsSettingsRecord) {
    NotationItem* report = Typed("Sales", ClassTypeReport);
    EXPECT_EQ(AssignNumber(report, ClassPropertyNumberReportValue0, 2.5), 1);
    EXPECT_DOUBLE_EQ(ReadNumber(report, ClassPropertyNumberReportValue0), 2.5);
    // 31 is above the 30.0 that the conversion test shows as the largest measure.
    EXPECT_EQ(AssignNumber(report, ClassPropertyNumberReportValue8, 31), 0);
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportCount, 999), 1);
    // 999 is the upper limit; the read that follows shows that the refused 1000 did not replace
    // it.
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportCount, 1000), 0);
    EXPECT_EQ(ReadInteger(report, ClassPropertyNumberReportCount), 999);
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportValue7, 100), 0);
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportValue7, 99), 1);
    EXPECT_EQ(ReadInteger(report, ClassPropertyNumberReportValue7), 99);
    // A flag is kept as on or off, not as the number given: 7 is taken and reads back as 1.
    for (int16_t flag : {ClassPropertyNumberReportFlag6, ClassPropertyNumberReportFlag9,
                         ClassPropertyNumberReportFlag12, ClassPropertyNumberReportFlag16}) {
        EXPECT_EQ(Assign(report, flag, 7), 1) << flag;
        EXPECT_EQ(ReadInteger(report, flag), 1) << flag;
    }
    // Read again after the count, value 7 and the flags were written, to show that those writes
    // left this setting alone.
    EXPECT_DOUBLE_EQ(ReadNumber(report, ClassPropertyNumberReportValue0), 2.5);
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportVariable, "#4"), 1);
    EXPECT_EQ(Read(report, ClassPropertyNumberReportVariable), "#4");
    // The file class the settings name is given by its name: a file class
    // of the library, registered as group 9.
    ItemAddress library;
    library.m_library = m_library.get();
    SetFileClassName(library, 9, String255("Items"), false);
    EXPECT_EQ(Read(report, ClassPropertyNumberReportFileClass), "");
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportFileClass, "Items"), 1);
    EXPECT_EQ(Read(report, ClassPropertyNumberReportFileClass), "Items");
    // An unknown name and an empty text are both refused, so once set the file class cannot be
    // cleared this way and stays "Items".
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportFileClass, "Nothing"), 0);
    EXPECT_EQ(Assign(report, ClassPropertyNumberReportFileClass, ""), 0);
    EXPECT_EQ(Read(report, ClassPropertyNumberReportFileClass), "Items");
    EXPECT_EQ(Read(report, ClassPropertyNumberReportVariable), "#4");
    // The grid of a report is measured.
    EXPECT_EQ(AssignNumber(report, ClassPropertyNumberGridSize1, 0.5), 1);
    EXPECT_DOUBLE_EQ(ReadNumber(report, ClassPropertyNumberGridSize1), 0.5);
    // The lower end is limited too: 0.01 inch, or 10 thousandths, is refused.
    EXPECT_EQ(AssignNumber(report, ClassPropertyNumberGridSize1, 0.01), 0);
    delete report;
}

TEST_F(ClassPropertiesTest, TheStyleFlagsOfAWindowClass) {
    // Typed is not used here because the class number is needed again below, to open the stored
    // class with an iterator.
    const int32_t item = CreateClass("Styled", ClassTypeWindow);
    NotationItem* window = MakeTypedClassItem(m_caller, m_library.get(), item, ClassTypeWindow, nullptr, 0);
    EXPECT_EQ(ReadInteger(window, 405), 0);
    // Each flag is cleared first and set last, so all of them are on after the loop. The fixed
    // values checked further down rely on that.
    for (int16_t flag : {406, 407, 408, 409, 410, 411, 412, 413, 424, 415, 425, 426}) {
        EXPECT_EQ(Assign(window, flag, 0), 1) << flag;
        EXPECT_EQ(ReadInteger(window, flag), 0) << flag;
        EXPECT_EQ(Assign(window, flag, 1), 1) << flag;
        EXPECT_EQ(ReadInteger(window, flag), 1) << flag;
    }
    // 414 reads the absence of its bit.
    EXPECT_EQ(ReadInteger(window, 414), 1);
    EXPECT_EQ(Assign(window, 414, 0), 1);
    EXPECT_EQ(ReadInteger(window, 414), 0);
    // With bit 11 the window is of kind 4: some flags read fixed values.
    {
        ClassObjectIterator it(m_library.get(), item, false);
        ListObject* style = it.PropertySubRow(ClassPropertyStyle, true);
        // The shift binds tighter than the or, so this adds 2048 to the style word and keeps its
        // other bits.
        style->SetColumnInteger(2, style->GetColumnInteger(2) | 1 << 11);
        // The reads below go through the item made earlier and already see the new bit, so the
        // item follows the saved class.
        it.Save(true);
    }
    EXPECT_EQ(ReadInteger(window, 405), 4);
    // The loop left 407 on, so a 0 here comes from the window kind and not from the stored flag.
    EXPECT_EQ(ReadInteger(window, 407), 0);
    EXPECT_EQ(ReadInteger(window, 406), 1);
    // The assignment is answered with 1, yet the flag goes on reading 1 while the window is of
    // kind 4.
    EXPECT_EQ(Assign(window, 412, 0), 1);
    EXPECT_EQ(ReadInteger(window, 412), 1);
    delete window;
}

TEST_F(ClassPropertiesTest, TheWindowKindIsANamedConstant) {
    const int32_t item = CreateClass("Kinds", ClassTypeWindow);
    NotationItem* window = MakeTypedClassItem(m_caller, m_library.get(), item, ClassTypeWindow, nullptr, 0);
    // Opens the class afresh on each call, so it sees what the last assignment stored. A class
    // without a style row counts as a word of 0.
    auto styleWord = [&] {
        ClassObjectIterator it(m_library.get(), item, false);
        ListObject* style = it.PropertySubRow(ClassPropertyStyle, false);
        return style != nullptr ? style->GetColumnInteger(2) : 0;
    };
    EXPECT_EQ(Read(window, 405), "standard window");
    struct Case {
        const char* assigned;
        int32_t taken;
        const char* readBack;
        bool kind4Bit;
    };
    // By the text a constant shows, case-blind; kind 4 is kept as bit 11 of
    // the style word and another kind clears it again; a constant of
    // another group is refused.
    constexpr Case cases[] = {
        {"dialog window", 1, "dialog window", false},
        {"PALETTE WINDOW", 1, "palette window", true},
        {"window without a border", 1, "window without a border", false},
        {"no toolbar", 0, "window without a border", false},
        {"standard window", 1, "standard window", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(window, 405, c.assigned), c.taken) << c.assigned;
        EXPECT_EQ(Read(window, 405), c.readBack) << c.assigned;
        // Shift before mask: bit 11 is moved down to bit 0 and tested alone, whatever other style
        // bits are set.
        EXPECT_EQ((styleWord() >> 11 & 1) != 0, c.kind4Bit) << c.assigned;
    }
    delete window;
}

TEST_F(ClassPropertiesTest, TheToolbarAndMenuBarAWindowClassAsksFor) {
    const int32_t item = CreateClass("Parts", ClassTypeWindow);
    NotationItem* window = MakeTypedClassItem(m_caller, m_library.get(), item, ClassTypeWindow, nullptr, 0);
    // Column 19 packs the toolbar position, the large buttons and the menu bar into one number, so
    // the checks below mask out the bits they mean.
    auto options = [&] {
        ClassObjectIterator it(m_library.get(), item, false);
        ListObject* row = it.PropertiesRow(false);
        return row != nullptr ? row->GetColumnInteger(19) : 0;
    };
    EXPECT_EQ(Read(window, 653), "kNoToolbar");
    struct Case {
        const char* assigned;
        int32_t taken;
        const char* readBack;
    };
    // The position goes to bits 3 to 5 of column 19; the last constant
    // names no position a window's toolbar takes, and a text of no constant
    // means none.
    constexpr Case cases[] = {
        {"left", 1, "kToolbarLeft"},
        {"floating", 0, "kToolbarLeft"},
        {"somewhere", 1, "kNoToolbar"},
        {"bottom", 1, "kToolbarBottom"},
    };
    // "floating" is refused and leaves "left" in place, while "somewhere" is taken and resets the
    // position to none.
    for (const Case& c : cases) {
        EXPECT_EQ(Assign(window, 653, c.assigned), c.taken) << c.assigned;
        EXPECT_EQ(Read(window, 653), c.readBack) << c.assigned;
    }
    // Bottom is position 2, stored as 2 << 3 = 16.
    EXPECT_EQ(options() >> 3 & 7, 2);
    // Large buttons keep the position, and the position keeps them.
    EXPECT_EQ(ReadInteger(window, 212), 0);
    EXPECT_EQ(Assign(window, 212, 1), 1);
    EXPECT_EQ(ReadInteger(window, 212), 1);
    EXPECT_EQ(Assign(window, 653, "right"), 1);
    EXPECT_EQ(ReadInteger(window, 212), 1);
    // The mask 0x78 covers bits 3 to 6: right is position 4, giving 32, and large buttons are bit
    // 6, giving 64, so 96 in all.
    EXPECT_EQ(options() & 0x78, 4 << 3 | 1 << 6);
    EXPECT_EQ(Assign(window, 212, 0), 1);
    EXPECT_EQ(Read(window, 653), "kToolbarRight");
    // The menu bar is bit 1.
    EXPECT_EQ(ReadInteger(window, 811), 0);
    // 5 has bit 1 clear, so the property must turn any such number into on rather than copy its
    // bits.
    EXPECT_EQ(Assign(window, 811, 5), 1);
    EXPECT_EQ(ReadInteger(window, 811), 1);
    EXPECT_NE(options() & 2, 0);
    EXPECT_EQ(Assign(window, 811, 0), 1);
    EXPECT_EQ(options() & 2, 0);
    // Two free values of the properties row.
    EXPECT_EQ(ReadInteger(window, 430), 0);
    EXPECT_EQ(Assign(window, 430, -77), 1);
    EXPECT_EQ(ReadInteger(window, 430), -77);
    // Unlike 430 this value starts at 1, so it is taken to 0 and back to show both changes.
    EXPECT_EQ(ReadInteger(window, 533), 1);
    EXPECT_EQ(Assign(window, 533, 0), 1);
    EXPECT_EQ(ReadInteger(window, 533), 0);
    EXPECT_EQ(Assign(window, 533, 1), 1);
    EXPECT_EQ(ReadInteger(window, 533), 1);
    delete window;
}

} // namespace
