// The class generator over real libraries: window and report classes made
// from file classes, their objects read back through the class object
// iterator and compared with the places the generator's figures give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "design/class_generator.h"
#include "fields/field_factory.h"
#include "library/content/definition_reader.h"
#include "library/manage/style_value.h"
#include "shell/app/default_fonts.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "tests/shell/current_library_fixture.h"
#include "tests/shell/generator_default_fonts.h"
#include "tests/support/road_library.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

using test_support::FileField;

// One object of a generated class as the iterator gives it back.
struct ReadObject {
    // The tests tell the objects apart by type: 0 is an entry field, 1 the boolean field of a
    // window, 3 a button and 16 a label. Places are pixels for a window; across a report they are
    // thousandths and down it they are lines.
    int32_t type = 0, left = 0, top = 0, width = 0, height = 0, button = 0;
    std::string text;
    int16_t field = 0;
    // Holds just those of the five options asked for in Objects that are on; other options of the
    // object are not recorded.
    std::vector<int16_t> options;
    // Read for report classes alone and left at 0 for window classes.
    int32_t reportFontStyle = 0;
};

// Makes a file class, generates a window or report class from it and reads the result back as
// plain ReadObject records. AddFile creates the source, Generation fills the request, and Objects
// walks the generated class, after which the tests compare places with figures worked out from the
// same fonts. Questions and errors of the generator go to a responder that records them and gives
// the prepared answer, so a test can also check that nothing was asked.
class ClassGeneratorTest : public CurrentLibraryTest {
protected:
    void SetUp() override {
        CurrentLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // The generator and the width helpers below must measure with the same fonts, or the
        // expected places would not agree. The function that was installed before is kept for
        // TearDown.
        m_previousFont = test_support::InstallGeneratorDefaultFonts();
        // Takes the place of the message box. m_answer is read when a question comes, so a test
        // can change the answer between two runs.
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            m_messages.push_back(number);
            m_inserts.push_back(test_support::ToText(text));
            return m_answer;
        });
    }
    // The font function belongs to the shared generator, so it is put back for the tests that
    // follow.
    void TearDown() override {
        ClassGenerator().defaultFont = m_previousFont;
        CurrentLibraryTest::TearDown();
    }

    // A failure is reported without stopping, since a function that returns a value cannot use the
    // fatal form of the check.
    int32_t AddFile(const std::string& name, const std::vector<FileField>& fields) {
        int32_t item = 0;
        EXPECT_EQ(test_support::AddFileClass(m_library, name, fields, item), 0);
        return item;
    }

    // The request keeps a pointer to the caller's settings, so they must live as long as it does.
    // A second call with the same settings also changes the names an earlier request sees. The
    // file class name serves as the first heading too.
    ClassGeneration Generation(GeneratorSettings& settings, const char* fileClass, const char* name,
                               bool report) {
        settings.fileClassName.AssignCText(fileClass);
        settings.className.AssignCText(name);
        settings.headings[0].AssignCText(fileClass);
        ClassGeneration generation;
        generation.library = m_library;
        generation.settings = &settings;
        generation.figures = report ? ReportGeneratorFigures : WindowGeneratorFigures;
        return generation;
    }

    // The field objects come first and then the background objects, both in index order. The tests
    // rely on this order when they match row n of one kind with row n of another.
    std::vector<ReadObject> Objects(int32_t item, bool report) {
        std::vector<ReadObject> out;
        int16_t error = 0;
        ClassObjectIterator it(m_library, item, report, &error);
        EXPECT_EQ(error, 0);
        auto read = [&](int32_t index) {
            // An index the class does not have is skipped, so it adds no empty record.
            if (!it.SeekIndex(index))
                return;
            ReadObject object;
            object.type = it.GetColumn(ObjectColumnType);
            object.left = it.GetColumn(ObjectColumnLeft);
            object.top = it.GetColumn(ObjectColumnTop);
            object.width = it.GetColumn(ObjectColumnWidth);
            object.height = it.GetColumn(ObjectColumnHeight);
            object.button = it.GetColumn(ObjectColumnButtonValue);
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            it.GetObjectText(kind, bytes, length);
            // The text is stored in tokens and is turned back into readable text with the address
            // of its class. An object without text keeps an empty string.
            if (length > 0) {
                MemoryBlock text;
                DetokeniseMethodText(it.GetClassAddress(), kind, bytes, length, text, false);
                object.text.assign(reinterpret_cast<const char*>(text.Data()), text.Length());
            }
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, false);
            object.field = descriptor.variable.GetFieldNumber();
            // The tests look for 18 on the short integer field and for 14 on a report column that
            // is cut.
            for (int32_t option : {FieldOptionNeedsRecord, FieldOptionActiveNotEntering, 2, 14, 18}) {
                if (descriptor.on.Test(option))
                    object.options.push_back(static_cast<int16_t>(option));
            }
            if (report) {
                StyleValue style;
                it.GetAppearance(AppearanceFontStyle, style);
                object.reportFontStyle = style.a;
            }
            out.push_back(object);
        };
        for (int32_t n = 1; n <= it.FieldCount(); ++n)
            read(n);
        // Background objects have a number range of their own, so the base is added to their count
        // from 1.
        for (int32_t n = 1; n <= it.BackgroundCount(); ++n)
            read(BackgroundIndexBase + n);
        return out;
    }

    // Keeps the order of the objects, so the results for two types can be compared by position.
    static std::vector<ReadObject> OfType(const std::vector<ReadObject>& objects, int32_t type) {
        std::vector<ReadObject> out;
        std::copy_if(objects.begin(), objects.end(), std::back_inserter(out),
                     [type](const ReadObject& o) { return o.type == type; });
        return out;
    }

    // Fields are sized in advances of the digit 0, so this is the unit of the expected widths.
    int32_t Advance(int font) {
        DrawingPort port;
        return port.CharAdvance('0', DefaultFont(font), 0);
    }
    int32_t Width(const char* text, int font) {
        DrawingPort port;
        return port.TextWidth(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(std::strlen(text)),
                              DefaultFont(font), 0);
    }
    // Turns pixels into report units, where 96 pixels are 1000. Adding 48, half of 96, rounds to
    // the nearest: 7 pixels give 7048 / 96, which is 73. This rounding holds for widths of zero or
    // more.
    static int32_t Thousandths(int32_t pixels) { return (pixels * 1000 + 48) / 96; }

    // The numbers and the inserted texts grow together, so entry n of both belongs to the same
    // message.
    std::vector<int32_t> m_messages;
    std::vector<std::string> m_inserts;
    bool m_answer = true;
    Service<void(int, FontSpec&)>::Function m_previousFont = nullptr;
};

// Six fields, one of every kind the generator shows.
std::vector<FileField> SixFields() {
    // The order counts: the fields get the numbers 1 to 6, and the expected tables below list them
    // in the same order.
    return {{"ITEM_NAME", TypeCharacter, 0, 40, false}, {"IN_STOCK", TypeBoolean, 0, 2, false},
            {"ADDED", TypeDateTime, 0, 12, false},      {"COUNT", TypeInteger2, 0, 2, false},
            {"PRICE", TypeNumber, 2, 8, false},         {"ID", TypeInteger, 0, 4, true}};
}

std::vector<FileField> ManyFields(int count) {
    // The fields are given pointers to the text of these names, which a local vector would take
    // away on return. The next call clears them, so a result has to be used before ManyFields is
    // called again.
    static std::vector<std::string> names;
    names.clear();
    names.reserve(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n)
        names.push_back("F" + std::to_string(n));
    std::vector<FileField> fields;
    for (const std::string& name : names)
        fields.push_back({name.c_str(), TypeCharacter, 0, 10, false});
    return fields;
}

// Expected places are worked out from measured text widths instead of fixed numbers, so the test
// holds for whatever fonts the fixture installs.
TEST_F(ClassGeneratorTest, AWindowOverSixFieldsPlacesEachObjectAsTheFiguresSay) {
    int32_t file = AddFile("STOCK", SixFields());
    {
        // The block ends the reader's life before the generator opens the same file class. Field 2
        // gets a text that differs from its name, to tell apart which of the two the generator
        // uses where.
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, file, &error);
        ASSERT_EQ(error, 0);
        reader.SelectField(2);
        reader.SetFieldText(String255("In stock"), false);
        ASSERT_EQ(reader.Save(true), 0);
    }
    GeneratorSettings settings;
    ClassGeneration generation = Generation(settings, "STOCK", "W_STOCK", false);
    ASSERT_EQ(GenerateWindowClass(generation), 0);
    EXPECT_TRUE(m_messages.empty());
    std::vector<ReadObject> objects = Objects(generation.classItem, false);

    // Buttons in a column at the right: left 480 - 68, 30 apart from 10.
    std::vector<ReadObject> buttons = OfType(objects, 3);
    struct ButtonRow {
        int32_t text;
        int32_t kind;
        bool needsRecord;
        // What the button reads: the names of button kinds 1 and 2 serve as
        // the captions of OK and Cancel.
        const char* caption;
    };
    const ButtonRow expectedButtons[] = {{4083, 3, false, "Next"},   {4084, 4, false, "Previous"},
                                         {4085, 5, false, "Find"},   {4086, 6, true, "Edit"},
                                         {4087, 7, false, "Insert"}, {4089, 9, true, "Delete"},
                                         {4041, 1, false, "OK"},     {4042, 2, false, "Cancel"}};
    ASSERT_EQ(buttons.size(), 8u);
    for (size_t n = 0; n < buttons.size(); ++n) {
        EXPECT_EQ(buttons[n].left, 412) << n;
        // The eight tops run from 10 for Next to 220 for Cancel.
        EXPECT_EQ(buttons[n].top, 10 + 30 * static_cast<int32_t>(n)) << n;
        EXPECT_EQ(buttons[n].width, 68) << n;
        EXPECT_EQ(buttons[n].button, expectedButtons[n].kind) << n;
        EXPECT_EQ(buttons[n].text, ResourceTextString(expectedButtons[n].text)) << n;
        // The caption is also compared with a literal, because the comparison with the resource
        // would still pass if the resource text itself changed.
        EXPECT_EQ(buttons[n].text, expectedButtons[n].caption) << n;
        bool needsRecord = std::find(buttons[n].options.begin(), buttons[n].options.end(),
                                     FieldOptionNeedsRecord) != buttons[n].options.end();
        EXPECT_EQ(needsRecord, expectedButtons[n].needsRecord) << n;
        // The record buttons act while no data is entered, as the window
        // opens; OK and Cancel follow their own kinds.
        bool activeNotEntering = std::find(buttons[n].options.begin(), buttons[n].options.end(),
                                           FieldOptionActiveNotEntering) != buttons[n].options.end();
        // Kinds above 2 are the record buttons, so the first six must have the option and the last
        // two must not.
        EXPECT_EQ(activeNotEntering, expectedButtons[n].kind > 2) << n;
    }

    // Labels end 10 pixels before the field column, which stands 10 past
    // the widest name; fields are their display length of "0" advances,
    // cut at the right limit (412 - 10) less 10.
    int32_t widest = 0;
    // The labels are the field names with underscores turned into blanks.
    for (const char* label : {"ITEM NAME", "IN STOCK", "ADDED", "COUNT", "PRICE", "ID"})
        widest = std::max(widest, Width(label, 19));
    // The labels start at 15 and a gap of 10 follows the widest. With a widest label of 70 pixels
    // the fields stand at 95.
    int32_t fieldColumn = 15 + widest + 10;
    int32_t a = Advance(19);
    struct FieldRow {
        const char* label;
        int32_t type;
        int32_t left;
        int32_t width;
        bool shortInteger;
    };
    // The 40 characters of ITEM NAME may not fit. With the column at 95 the limit is 402 - 95 - 10
    // = 297, so an advance of 7 gives 280, while one of 8 would give 320 and is cut to 297. The
    // boolean field stands 3 pixels further left than the others.
    const FieldRow expectedFields[] = {
        {"ITEM NAME", 0, fieldColumn, std::min(40 * a, 402 - fieldColumn - 10), false},
        {"IN STOCK", 1, fieldColumn - 3, 8 * a, false},
        {"ADDED", 0, fieldColumn, 10 * a, false},
        {"COUNT", 0, fieldColumn, 5 * a, true},
        {"PRICE", 0, fieldColumn, 17 * a, false},
        {"ID", 0, fieldColumn, 10 * a, false},
    };
    std::vector<ReadObject> fields;
    // The boolean has a type of its own, so both types are gathered in one pass, which keeps the
    // fields in file order. Two calls of OfType would put the boolean last.
    for (const ReadObject& o : objects) {
        if (o.type == 0 || o.type == 1)
            fields.push_back(o);
    }
    std::vector<ReadObject> labels = OfType(objects, 16);
    ASSERT_EQ(fields.size(), 6u);
    ASSERT_EQ(labels.size(), 6u);
    int32_t top = 10;
    for (size_t n = 0; n < 6; ++n) {
        const FieldRow& e = expectedFields[n];
        EXPECT_EQ(fields[n].type, e.type) << e.label;
        EXPECT_EQ(fields[n].left, e.left) << e.label;
        EXPECT_EQ(fields[n].width, e.width) << e.label;
        EXPECT_EQ(fields[n].top, top) << e.label;
        // The stored height is -1 and not a number of pixels, which is why the real height is
        // taken from the rectangle at the end of the loop.
        EXPECT_EQ(fields[n].height, -1) << e.label;
        EXPECT_EQ(fields[n].field, static_cast<int16_t>(n + 1)) << e.label;
        bool shortInteger =
            std::find(fields[n].options.begin(), fields[n].options.end(), 18) != fields[n].options.end();
        EXPECT_EQ(shortInteger, e.shortInteger) << e.label;
        EXPECT_EQ(labels[n].text, e.label);
        EXPECT_EQ(labels[n].top, top) << e.label;
        // Labels are aligned at their right edge, so it is the sum of left and width that is equal
        // for the six rows.
        EXPECT_EQ(labels[n].left + labels[n].width, fieldColumn - 10) << e.label;
        if (e.type == 1) {
            // The boolean shows the text of the field, while its label comes from the field name.
            EXPECT_EQ(fields[n].text, "In stock");
        }
        EXPECT_GT(top, 0);
        // The next row: the row gap plus the field's height on the screen.
        int16_t error = 0;
        ClassObjectIterator it(m_library, generation.classItem, false, &error);
        // The field of row n is object n + 1 of the class, so the row number is enough to find it.
        it.SeekIndex(static_cast<int32_t>(n + 1));
        Rect rect{};
        it.GetRectangle(rect);
        // With a height of 17 the rows would stand at 10, 32 and 54. A wrong height in one row
        // would show in the tops of the rows after it.
        top += 5 + (rect.bottom - rect.top);
    }
}

// Pairs each field layout with a window style to cover both sets of codes in five runs. The two do
// not depend on each other in what is checked: the layout decides the places and the style decides
// the window kind.
TEST_F(ClassGeneratorTest, EveryFieldLayoutAndWindowStyleCode) {
    AddFile("STOCK", SixFields());
    struct LayoutCase {
        int16_t layout;
        int16_t style;
        size_t buttons;
        // A top of -1 stands for a place that is not fixed and is compared with the last field
        // instead.
        int32_t firstButtonLeft, firstButtonTop, secondButtonLeft, secondButtonTop;
        int32_t firstButtonWidth, secondButtonWidth;
        int32_t firstFieldTop;
        int32_t labelColumnShift; // from the label left edge
        uint8_t windowKind;
    };
    // 46: the row stands 20 below the last field row, so its top is checked
    // against the fields below.
    const LayoutCase cases[] = {
        {45, 37, 8, 412, 10, 412, 40, 68, 68, 10, 0, 0},
        {46, 38, 8, 5, -1, 5 + 53 + 5, -1, 53, 68, 10, 10, 1},
        {47, 39, 8, 5, 10, 5, 40, 68, 68, 10, 78, 2},
        {48, 40, 8, 5, 10, 5 + 53 + 5, 10, 53, 68, 50, 10, 3},
        {49, 41, 0, 0, 0, 0, 0, 0, 0, 10, 0, 4},
    };
    int number = 0;
    for (const LayoutCase& c : cases) {
        GeneratorSettings settings;
        // A new name for each case keeps the generator from asking whether to replace the class of
        // the case before.
        std::string name = "W" + std::to_string(++number);
        ClassGeneration generation = Generation(settings, "STOCK", name.c_str(), false);
        // The first window test leaves both codes at their defaults and gets the button places of
        // layout 45.
        generation.fieldLayout = c.layout;
        generation.windowStyle = c.style;
        ASSERT_EQ(GenerateWindowClass(generation), 0) << c.layout;
        std::vector<ReadObject> objects = Objects(generation.classItem, false);
        std::vector<ReadObject> buttons = OfType(objects, 3);
        ASSERT_EQ(buttons.size(), c.buttons) << c.layout;
        std::vector<ReadObject> labels = OfType(objects, 16);
        // Without the boolean, the first entry is ITEM NAME and the last is ID, which are the top
        // and bottom rows.
        std::vector<ReadObject> entries = OfType(objects, 0);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().top, c.firstFieldTop) << c.layout;
        int32_t widest = 0;
        for (const char* label : {"ITEM NAME", "IN STOCK", "ADDED", "COUNT", "PRICE", "ID"})
            widest = std::max(widest, Width(label, 19));
        EXPECT_EQ(entries.front().left, 15 + c.labelColumnShift + widest + 10) << c.layout;
        // Layout 49 gives an empty list, so the first two buttons may be read just for the other
        // layouts.
        if (c.buttons > 0) {
            EXPECT_EQ(buttons[0].left, c.firstButtonLeft) << c.layout;
            EXPECT_EQ(buttons[1].left, c.secondButtonLeft) << c.layout;
            EXPECT_EQ(buttons[0].width, c.firstButtonWidth) << c.layout;
            EXPECT_EQ(buttons[1].width, c.secondButtonWidth) << c.layout;
            if (c.firstButtonTop >= 0) {
                EXPECT_EQ(buttons[0].top, c.firstButtonTop) << c.layout;
                EXPECT_EQ(buttons[1].top, c.secondButtonTop) << c.layout;
            } else {
                // The two buttons must share a line, and the line must be clear of the last field.
                EXPECT_EQ(buttons[0].top, buttons[1].top);
                EXPECT_GT(buttons[0].top, entries.back().top + 20) << c.layout;
            }
        }
        int16_t error = 0;
        ClassObjectIterator it(m_library, generation.classItem, false, &error);
        uint16_t packed = 0;
        uint8_t separate[6] = {};
        ClassDefinition::GetStyleFlags(it, packed, separate);
        // The low byte of the packed flags holds the window kind; the rest is masked off.
        EXPECT_EQ(packed & 0xFF, c.windowKind) << c.style;
    }
}

// A file class holds at most 400 fields, fewer than a window takes: every
// one is placed, without the message of too many fields. A record report
// ends at line 234, a columnar one before a column would start at 30000.
TEST_F(ClassGeneratorTest, TheWidestFileClassFillsAWindowAndBothReportLayoutsToTheirEnds) {
    // More fields are asked for than a file class takes, so the 400 checked below is the limit at
    // work. AddFile still expects success: the surplus is dropped without an error.
    AddFile("WIDE", ManyFields(600));
    int32_t item = 0, type = 0;
    ASSERT_TRUE(m_library->FindItem(String255("WIDE"), item, type, false, true));
    int16_t error = 0;
    DefinitionReader reader;
    reader.Open(m_library, item, &error);
    ASSERT_EQ(error, 0);
    const auto fieldCount = static_cast<size_t>(reader.FieldCount());
    // The comparisons below would say little with a smaller class, so the test stops here if the
    // limit is different.
    ASSERT_EQ(fieldCount, 400u);

    GeneratorSettings windowSettings;
    ClassGeneration window = Generation(windowSettings, "WIDE", "W_WIDE", false);
    ASSERT_EQ(GenerateWindowClass(window), 0);
    EXPECT_TRUE(m_messages.empty());
    std::vector<ReadObject> objects = Objects(window.classItem, false);
    EXPECT_EQ(OfType(objects, 0).size(), fieldCount);
    EXPECT_EQ(OfType(objects, 16).size(), fieldCount);
    EXPECT_EQ(OfType(objects, 3).size(), 8u);

    for (int16_t layout : {RecordLayout, ColumnarLayout}) {
        GeneratorSettings settings;
        std::string name = layout == RecordLayout ? "R_WIDE" : "C_WIDE";
        ClassGeneration report = Generation(settings, "WIDE", name.c_str(), true);
        report.reportLayout = layout;
        ASSERT_EQ(GenerateReportClass(report), 0) << layout;
        std::vector<ReadObject> reportObjects = Objects(report.classItem, true);
        std::vector<ReadObject> fields = OfType(reportObjects, 0);
        ASSERT_FALSE(fields.empty());
        // The report must have stopped early; the end it reached is checked for each layout below.
        EXPECT_LT(fields.size(), fieldCount);
        // A field and its label are placed or left out together, so the end cannot fall between
        // them.
        EXPECT_EQ(OfType(reportObjects, 16).size(), fields.size());
        if (layout == RecordLayout) {
            // The last line used is 233, the one before the limit of 234.
            EXPECT_EQ(fields.back().top, 233);
        } else {
            for (const ReadObject& field : fields)
                EXPECT_LT(field.left, 30000);
            // A column is as wide as the wider of ten digits and its label, with a gap of 100. An
            // advance of 7 pixels gives 729 + 100 = 829.
            int32_t step = std::max(Thousandths(10 * Advance(20)), Thousandths(Width("F1", 20))) + 100;
            // Together with the check on the left edges this fixes the end from both sides: no
            // column starts beyond the limit, and one more would have.
            EXPECT_GE(fields.back().left + step, 30000);
        }
        EXPECT_GE(OfType(reportObjects, 32).size(), 2u) << layout;
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ClassGeneratorTest, ReportLayoutsOfSixFields) {
    AddFile("STOCK", SixFields());
    // The advance is rounded to report units before it is multiplied. With 7 pixels it is 73 and
    // 15 characters are 1095, while turning the 105 pixels at once would give 1094.
    int32_t a = Thousandths(Advance(20));
    for (int16_t layout : {RecordLayout, ColumnarLayout}) {
        GeneratorSettings settings;
        std::string name = layout == RecordLayout ? "R_STOCK" : "C_STOCK";
        ClassGeneration report = Generation(settings, "STOCK", name.c_str(), true);
        report.reportLayout = layout;
        ASSERT_EQ(GenerateReportClass(report), 0);
        std::vector<ReadObject> objects = Objects(report.classItem, true);
        std::vector<ReadObject> fields = OfType(objects, 0);
        std::vector<ReadObject> labels = OfType(objects, 16);
        ASSERT_EQ(fields.size(), 6u) << layout;
        // The count of six entry fields already includes the boolean, since OfType(objects, 0)
        // would leave out a field of type 1.
        ASSERT_EQ(labels.size(), 6u) << layout;
        // The boolean is an entry field in a report.
        EXPECT_EQ(fields[1].field, 2);
        if (layout == RecordLayout) {
            // In the record layout each field takes one line, with its label on the same line
            // ending 50 units before it.
            for (size_t n = 1; n < fields.size(); ++n) {
                EXPECT_EQ(fields[n].top, fields[n - 1].top + 1) << n;
                EXPECT_EQ(fields[n].left, fields[0].left) << n;
                EXPECT_EQ(labels[n].top, fields[n].top) << n;
                EXPECT_EQ(labels[n].left + labels[n].width, fields[n].left - 50) << n;
            }
        } else {
            // A 40-character field shows 15 and carries the cutting
            // calculation.
            EXPECT_EQ(fields[0].width, 15 * a);
            EXPECT_NE(std::find(fields[0].options.begin(), fields[0].options.end(), 14),
                      fields[0].options.end());
            // The calculation is the field name between two resource texts, so it is put together
            // here in the same way.
            EXPECT_EQ(fields[0].text, ResourceTextString(TextColumnCutBefore) + "ITEM_NAME" +
                                          ResourceTextString(TextColumnCutAfter));
            // Ten characters are within the 15 a column shows, so the date keeps its full width
            // and needs no calculation.
            EXPECT_EQ(fields[2].width, 10 * a);
            EXPECT_TRUE(fields[2].text.empty());
            // In the columnar layout the labels are headings: they start at the left edge of their
            // column and stand above the line of the fields.
            for (size_t n = 0; n < labels.size(); ++n) {
                EXPECT_EQ(labels[n].left, fields[n].left) << n;
                EXPECT_LT(labels[n].top, fields[n].top) << n;
                // Underlined.
                EXPECT_EQ(labels[n].reportFontStyle, 4) << n;
            }
            for (size_t n = 1; n < fields.size(); ++n)
                EXPECT_EQ(fields[n].top, fields[0].top) << n;
        }
    }
}

TEST_F(ClassGeneratorTest, AnExistingClassOfTheNameIsReplacedAfterAskingAndAFileClassNever) {
    AddFile("STOCK", SixFields());
    int32_t report = 0;
    // The name is taken by a report class, so a window class under it shows in the type whether
    // the replacement took place.
    ASSERT_EQ(test_support::CreateClass(m_library, "SAME", ClassTypeReport, report), 0);
    GeneratorSettings settings;
    ClassGeneration generation = Generation(settings, "STOCK", "SAME", false);

    m_answer = false;
    // A refusal gives 1 and leaves the old class as it was; its type is read through the old item
    // number.
    EXPECT_EQ(GenerateWindowClass(generation), 1);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{MessageReplaceClass}));
    int32_t type = 0;
    m_library->GetItemType(report, type);
    EXPECT_EQ(type, ClassTypeReport);

    m_messages.clear();
    m_answer = true;
    // The same request is used again, so a refused run must leave it fit for another.
    ASSERT_EQ(GenerateWindowClass(generation), 0);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{MessageReplaceClass}));
    int32_t item = 0;
    // The class is looked up by name, because the item number of the old one need not have been
    // kept.
    ASSERT_TRUE(m_library->FindItem(String255("SAME"), item, type, false, true));
    EXPECT_EQ(type, ClassTypeWindow);

    m_messages.clear();
    // This changes the class name in the shared settings, which is harmless as the first request
    // is finished.
    ClassGeneration overFile = Generation(settings, "STOCK", "STOCK", false);
    // The answer is still yes, yet the result is 1: for a file class there is a different message,
    // and agreeing to it does not lead to a replacement.
    EXPECT_EQ(GenerateWindowClass(overFile), 1);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{MessageFileClassKept}));
    ASSERT_TRUE(m_library->FindItem(String255("STOCK"), item, type, false, true));
    EXPECT_EQ(type, ClassTypeFile);
}

TEST_F(ClassGeneratorTest, ReservedTextMatchesIgnoringCase) {
    // The word comes from the resources, so the match is tested against the text the program
    // really uses, whatever its case there.
    std::string null = ResourceTextString(TextNullValue);
    ASSERT_FALSE(null.empty());
    std::string lower = null;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    EXPECT_TRUE(MatchesReservedText(reinterpret_cast<const uint8_t*>(lower.data()), lower.size()));
    // A shorter text and one with a letter more must both fail, so a common beginning is not
    // enough for a match.
    EXPECT_FALSE(MatchesReservedText(reinterpret_cast<const uint8_t*>("NUL"), 3));
    EXPECT_FALSE(MatchesReservedText(reinterpret_cast<const uint8_t*>("NULLS"), 5));
}

} // namespace
