// The result report of a query generated from its layout template: the
// objects of the report (type, line, left, width, variable) after a fresh
// generation and after the updates of one column.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/data_facade.h"
#include "fields/object_order.h"
#include "fields/query_report_generation.h"
#include "library/content/line_item_reader.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "shell/drawing/drawing_port.h"
#include "shell/native_windows/class_objects.h"
#include "sql/query_report_layout.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/sql/report_object_text.h"
#include "tests/support/road_library.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// What a report object shows: its type, line, left edge, width and the
// field of its variable (0 for none).
struct Shown {
    int32_t type, line, left, width, field;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.type << "," << s.line << "," << s.left << "," << s.width << "," << s.field << "}";
}

// A template object: type, line, left, width, and a sample column (value
// samples: the hash variable's field; texts: their text).
struct TemplatePiece {
    int16_t type;
    int32_t line, left, width;
    int16_t hashField;
    const char* text;
    int32_t sectionKind;
    // -1: one line running on to the body's edge; other heights keep the
    // text inside the width.
    int16_t height = -1;
};

class QueryReportLayoutGeneration : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenItemsLibrary(m_library, folder), 0);
        SetCurrentLibrary(nullptr, m_library, false);
        ItemAddress scope;
        scope.m_library = m_library;
        ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("ITEMS"), m_items, m_group, true));
        m_query = Create(m_library, "Query", ClassTypeSearch);
        m_report = Create(m_library, "QueryReport", ClassTypeReport);
        m_template = Create(m_library, "QueryTemplate", ClassTypeReport);
        DrawingPort port;
        FontSpec font{};
        StyleValue style;
        style.SetDefault(StyleFontSizeStyle, m_library, true);
        style.GetFontSpec(font, m_library, true);
        m_zero = port.CharAdvance('0', font, static_cast<uint8_t>(style.GetFontStyle()));
        m_port = std::make_unique<DrawingPort>();
    }
    void TearDown() override {
        m_port.reset();
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // The query's lines: ITEMS fields with a heading, a format and the two
    // flags (1 hidden, 2 flagged).
    struct QueryLine {
        int16_t field;
        const char* heading;
        const char* format;
        int32_t flags;
    };
    void WriteQuery(const std::vector<QueryLine>& lines) {
        int16_t error = 0;
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library, m_query, &error);
        ASSERT_EQ(error, 0);
        reader.DeleteAllLines();
        for (const QueryLine& line : lines) {
            reader.SetCurrentLine(0);
            ASSERT_TRUE(reader.InsertItemLine(LineFieldCondition, LineLimit));
            VariableReference reference;
            reference.Init();
            reference.SetAddress(m_items);
            reference.m_group = m_group;
            reference.m_field = line.field;
            reader.SetReference(reference);
            reader.SetColumn4Text(String255(line.heading), false);
            reader.SetColumn5Text(String255(line.format), false);
            reader.SetColumn7Bit0((line.flags & 1) != 0);
            reader.SetColumn7Bit1((line.flags & 2) != 0);
        }
        ASSERT_EQ(reader.Save(true), 0);
    }
    void WriteTemplate(const std::vector<TemplatePiece>& objects) {
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_template, true, &error);
        ASSERT_EQ(error, 0);
        for (const TemplatePiece& o : objects) {
            ASSERT_EQ(it.InsertObject(o.type, true, o.line, o.left, o.height, o.width, true), 0);
            if (o.type == ObjectTypeSection)
                it.SetColumn(ObjectColumnSectionKind, o.sectionKind);
            if (o.hashField != 0) {
                ObjectDescriptor descriptor;
                it.GetObjectDescriptor(descriptor, true);
                descriptor.variable.Init();
                descriptor.variable.m_group = GroupHashVariables;
                descriptor.variable.m_field = o.hashField;
                bool redraw = false, reload = false, changed = false;
                it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
            }
            if (o.text != nullptr)
                it.SetObjectText(16, reinterpret_cast<const uint8_t*>(o.text), static_cast<int32_t>(strlen(o.text)));
        }
        ASSERT_EQ(it.Save(true), 0);
    }
    int16_t Generate(int32_t mode, int32_t changedLine = -1) {
        QueryReportRequest request;
        request.mode = mode;
        request.changedLine = changedLine;
        request.port = m_port.get();
        request.document = m_library;
        request.queryItem = m_query;
        request.reportItem = m_report;
        request.templateItem = m_template;
        return GenerateReport(request);
    }
    // The report's objects but its line markers, by line and left edge;
    // the count of line markers in markers.
    std::vector<Shown> Objects(int32_t* markers = nullptr) {
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_report, true, &error);
        EXPECT_EQ(error, 0);
        std::vector<Shown> out;
        int32_t count = 0;
        for (int16_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            if (it.ObjectType() == ObjectTypeReportValue) {
                ++count;
                continue;
            }
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, false);
            int32_t field = ShownField(it, descriptor);
            bool marker = it.ObjectType() == ObjectTypeSection;
            out.push_back({it.ObjectType(), it.GetColumn(ObjectColumnTop), marker ? 0 : it.GetColumn(ObjectColumnLeft),
                           marker ? 0 : it.GetColumn(ObjectColumnWidth), field});
        }
        std::stable_sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) {
            return std::tie(a.line, a.left) < std::tie(b.line, b.left);
        });
        if (markers != nullptr)
            *markers = count;
        return out;
    }
    // The text of the report's heading object of a field.
    std::string HeadingOf(int16_t field) {
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_report, true, &error);
        ObjectDescriptor descriptor;
        if (!SeekObjectOfField(it, ObjectTypeText, field, descriptor))
            return "";
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    // The ITEMS field a formatted value object's calculation shows (it
    // names the field only there), 0 for none.
    static int32_t FieldOfCalculation(ClassObjectIterator& it) {
        if (!it.IsCalculated())
            return 0;
        std::string calculation = sql_tests::CalculationText(it);
        const char* names[] = {"", "ID", "NAME", "AMOUNT"};
        for (int32_t field = 1; field <= 3; ++field)
            if (calculation.find(std::string("jst(") + names[field] + ";") == 0)
                return field;
        return 0;
    }
    // The ITEMS field an object shows: its variable's, or for a value
    // object without one the field its calculation names; 0 for none.
    int32_t ShownField(ClassObjectIterator& it, const ObjectDescriptor& descriptor) {
        if (descriptor.variable.IsUnset() && it.ObjectType() == ObjectTypeEntry)
            return FieldOfCalculation(it);
        return descriptor.variable.m_group == m_group ? descriptor.variable.m_field : 0;
    }
    // Leaves it on the first object of the type that shows the field, with
    // its descriptor; false where there is none.
    bool SeekObjectOfField(ClassObjectIterator& it, int16_t type, int16_t field, ObjectDescriptor& descriptor) {
        for (int16_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            if (it.ObjectType() != type)
                continue;
            it.GetObjectDescriptor(descriptor, false);
            if (ShownField(it, descriptor) == field)
                return true;
        }
        return false;
    }
    // Whether the value object of a field has the option.
    bool ValueOption(int16_t field, int16_t option) {
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_report, true, &error);
        ObjectDescriptor descriptor;
        if (SeekObjectOfField(it, ObjectTypeEntry, field, descriptor))
            return descriptor.on.Test(option);
        ADD_FAILURE() << "no value object of field " << field;
        return false;
    }
    // The width of n characters of the default report font.
    int32_t Chars(int32_t n) const { return CharacterWidth(n, m_zero, ScreenValuesOfObjects().horizontalDpi); }

    Library* m_library = nullptr;
    ItemAddress m_items;
    int32_t m_group = 0;
    int32_t m_query = 0, m_report = 0, m_template = 0;
    int16_t m_zero = 0;
    std::unique_ptr<DrawingPort> m_port;
};

constexpr int16_t Field = ObjectTypeEntry;
constexpr int16_t TextObject = ObjectTypeText;
constexpr int16_t Marker = ObjectTypeSection;

// A template with the headings above the records: note line 0 (dropped),
// a heading section, heading samples on line 2, the record section, value
// samples on line 4 whose gap (10) is taken as 200, and the end.
const std::vector<TemplatePiece> HorizontalTemplate = {
    {TextObject, 0, 100, 2000, 0, "notes", 0},   {Marker, 1, 0, 0, 0, nullptr, 1},
    {TextObject, 2, 500, 800, 0, "#1", 0},       {TextObject, 2, 1310, 800, 0, "#2", 0},
    {Marker, 3, 0, 0, 0, nullptr, SectionKindRecord},
    {Field, 4, 500, 800, 1, nullptr, 0},   {Field, 4, 1310, 800, 2, nullptr, 0},
    {Marker, 5, 0, 0, 0, nullptr, SectionKindEnd},
};

} // namespace

TEST_F(QueryReportLayoutGeneration, AFreshReportLaysTheColumnsSideBySide) {
    ASSERT_NO_FATAL_FAILURE(WriteTemplate(HorizontalTemplate));
    // ID, NAME with a format of 50 characters (past the type rule's 40), a
    // hidden AMOUNT, and ID again (one column per reference).
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {2, "Name", "50", 2}, {3, "Amount", "", 1},
                                        {1, "Again", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutFresh), 0);
    // ID: 11 characters; NAME: 50; the gap 200 (the samples lie 10 apart).
    int32_t id = Chars(11), name = Chars(50);
    ASSERT_GT(name, Chars(40));
    int32_t markers = 0;
    std::vector<Shown> expected = {
        {Marker, 0, 0, 0, 0},
        {TextObject, 1, 500, id, 1},
        {TextObject, 1, 500 + id + 200, name, 2},
        {Marker, 2, 0, 0, 0},
        {Field, 3, 500, id, 1},
        {Field, 3, 500 + id + 200, name, 2},
        {Marker, 4, 0, 0, 0},
    };
    EXPECT_EQ(Objects(&markers), expected);
    EXPECT_EQ(markers, 5); // one line marker for each of lines 0 to 4
    EXPECT_EQ(HeadingOf(1), "Number");
    EXPECT_EQ(HeadingOf(2), "Name");
    // The flagged NAME is totalled; so the report has totals.
    EXPECT_FALSE(ValueOption(1, 13));
    EXPECT_TRUE(ValueOption(2, 13));
    int16_t error = 0;
    ClassObjectIterator it(m_library, m_report, true, &error);
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    EXPECT_EQ(settings.flag11, 0);
}

TEST_F(QueryReportLayoutGeneration, UpdatesHandleTheChangedColumnAlone) {
    ASSERT_NO_FATAL_FAILURE(WriteTemplate(HorizontalTemplate));
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {2, "Name", "20", 0}, {3, "Amount", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutFresh), 0);
    int32_t id = Chars(11), name = Chars(20), amount = Chars(11);
    int32_t xName = 500 + id + 200, xAmount = xName + name + 200;
    auto table = [](int32_t a, int32_t aw, int32_t b, int32_t bw, int32_t c, int32_t cw,
                    std::vector<int32_t> fields) {
        std::vector<Shown> rows = {{Marker, 0, 0, 0, 0}};
        std::vector<std::pair<int32_t, int32_t>> place = {{a, aw}, {b, bw}, {c, cw}};
        for (int16_t type : {TextObject, Field}) {
            int32_t line = type == TextObject ? 1 : 3;
            if (type == Field)
                rows.push_back({Marker, 2, 0, 0, 0});
            for (size_t n = 0; n < fields.size(); ++n)
                rows.push_back({type, line, place[n].first, place[n].second, fields[n]});
        }
        rows.push_back({Marker, 4, 0, 0, 0});
        return rows;
    };
    EXPECT_EQ(Objects(), table(500, id, xName, name, xAmount, amount, {1, 2, 3}));

    // Hiding NAME (mode 3, handled as 8) takes its objects out and moves
    // AMOUNT back by NAME's advance.
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {2, "Name", "20", 1}, {3, "Amount", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutHidden, 2), 0);
    EXPECT_EQ(Objects(), table(500, id, xName, amount, 0, 0, {1, 3}));

    // Showing it again (mode 2) puts it before AMOUNT, which moves on.
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {2, "Name", "20", 0}, {3, "Amount", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutShown, 2), 0);
    EXPECT_EQ(Objects(), table(500, id, xName, name, xAmount, amount, {1, 2, 3}));

    // Deleting ID (mode 8) while its line is still there.
    ASSERT_EQ(Generate(QueryLayoutRemoved, 1), 0);
    EXPECT_EQ(Objects(), table(500, name, 500 + name + 200, amount, 0, 0, {2, 3}));

    // Another change of NAME's line (mode 4) with a wider format moves and
    // widens nothing: only a move lays columns out again.
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{2, "Name", "30", 0}, {3, "Amount", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutLineChanged, 1), 0);
    EXPECT_EQ(Objects(), table(500, name, 500 + name + 200, amount, 0, 0, {2, 3}));

    // Adding it back at the end of the query (mode 9): after AMOUNT.
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{2, "Name", "20", 0}, {3, "Amount", "", 0}, {1, "Number", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutAdded, 3), 0);
    int32_t xLast = 500 + name + 200 + amount + 200;
    EXPECT_EQ(Objects(), table(500, name, 500 + name + 200, amount, xLast, id, {2, 3, 1}));

    // A move (mode 6) lays the columns out again in the query's order with
    // the widths worked out afresh: NAME now 30 characters wide.
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{2, "Name", "30", 0}, {3, "Amount", "", 0}, {1, "Number", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutMoved, 1), 0);
    int32_t wide = Chars(30);
    EXPECT_EQ(Objects(), table(500, wide, 500 + wide + 200, amount, 500 + wide + 200 + amount + 200, id, {2, 3, 1}));
}

TEST_F(QueryReportLayoutGeneration, AValueSampleThatKeepsItsTextInItsWidthLimitsTheColumns) {
    // ID is 11 characters wide by its type, NAME 5 by its format; a sample
    // box narrower than ID's characters but wider than NAME's.
    int32_t box = Chars(11) - 100;
    ASSERT_GT(box, Chars(5));
    struct Case {
        const char* name;
        int16_t height;
        int32_t id, nameWidth;
    };
    for (Case c : {Case{"one line: the characters' width", -1, Chars(11), Chars(5)},
                   Case{"a box: at most its width", 12, box, Chars(5)}}) {
        SCOPED_TRACE(c.name);
        std::vector<TemplatePiece> pieces = {
            {Marker, 0, 0, 0, 0, nullptr, 1},
            {TextObject, 1, 500, 100, 0, "#1", 0},
            {TextObject, 1, 1600, 100, 0, "#2", 0},
            {Marker, 2, 0, 0, 0, nullptr, SectionKindRecord},
            {Field, 3, 500, box, 1, nullptr, 0, c.height},
            {Field, 3, 1600, 300, 2, nullptr, 0},
            {Marker, 4, 0, 0, 0, nullptr, SectionKindEnd},
        };
        m_template = Create(m_library, c.height == -1 ? "LineTemplate" : "BoxTemplate", ClassTypeReport);
        ASSERT_NO_FATAL_FAILURE(WriteTemplate(pieces));
        ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "I", "", 0}, {2, "N", "5", 0}}));
        ASSERT_EQ(Generate(QueryLayoutFresh), 0);
        std::vector<int32_t> widths;
        for (const Shown& shown : Objects())
            if (shown.type == Field)
                widths.push_back(shown.width);
        EXPECT_EQ(widths, (std::vector<int32_t>{c.id, c.nameWidth}));
    }
}

TEST_F(QueryReportLayoutGeneration, AQueryOfMoreThan240ColumnsLaysOutTheFirst240) {
    // A file class of 250 integer fields, every one a column of the query.
    std::vector<std::string> names;
    for (int n = 1; n <= 250; ++n)
        names.push_back("F" + std::to_string(n));
    std::vector<test_support::FileField> fields;
    for (const std::string& name : names)
        fields.push_back({name.c_str(), TypeInteger, 0, 4, false});
    int32_t wide = 0;
    ASSERT_EQ(test_support::AddFileClass(m_library, "WIDE", fields, wide), 0);
    ItemAddress scope;
    scope.m_library = m_library;
    ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("WIDE"), m_items, m_group, true));
    std::vector<QueryLine> lines;
    for (int16_t n = 1; n <= 250; ++n)
        lines.push_back({n, "", "", 0});
    ASSERT_NO_FATAL_FAILURE(WriteQuery(lines));
    // Value samples 50 wide in boxes, 20 apart: 250 columns would fit in
    // the width, so only the column limit stops them.
    ASSERT_NO_FATAL_FAILURE(WriteTemplate({
        {Marker, 0, 0, 0, 0, nullptr, SectionKindRecord},
        {Field, 1, 100, 50, 1, nullptr, 0, 12},
        {Field, 1, 170, 50, 2, nullptr, 0, 12},
        {Marker, 2, 0, 0, 0, nullptr, SectionKindEnd},
    }));
    ASSERT_EQ(Generate(QueryLayoutFresh), 0);
    std::vector<Shown> values;
    for (const Shown& shown : Objects())
        if (shown.type == Field)
            values.push_back(shown);
    ASSERT_EQ(values.size(), 240u);
    for (int32_t n = 0; n < 240; ++n)
        EXPECT_EQ(values[static_cast<size_t>(n)], (Shown{Field, 1, 100 + 70 * n, 50, n + 1})) << n;
}

TEST_F(QueryReportLayoutGeneration, AVerticalBandRepeatsItsLinesForEachColumn) {
    // Only column-1 samples, heading and value on one line, with a label
    // line below: the band's two lines once per column. A horizontal
    // heading band in the header stays horizontal (a mixed template).
    ASSERT_NO_FATAL_FAILURE(WriteTemplate({
        {Marker, 0, 0, 0, 0, nullptr, 1},
        {TextObject, 1, 300, 600, 0, "#1", 0},
        {TextObject, 1, 1000, 600, 0, "#2", 0},
        {Marker, 2, 0, 0, 0, nullptr, SectionKindRecord},
        {TextObject, 3, 100, 900, 0, "#1:", 0},
        {Field, 3, 1200, 800, 1, nullptr, 0},
        {TextObject, 4, 100, 300, 0, "----", 0},
        {Marker, 5, 0, 0, 0, nullptr, SectionKindEnd},
    }));
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {2, "Name", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutFresh), 0);
    int32_t id = Chars(11), name = Chars(40);
    int32_t gap = 1000 - (300 + 600);
    int32_t markers = 0;
    std::vector<Shown> got = Objects(&markers);
    std::vector<Shown> expected = {
        {Marker, 0, 0, 0, 0},
        {TextObject, 1, 300, id, 1},
        {TextObject, 1, 300 + id + gap, name, 2},
        {Marker, 2, 0, 0, 0},
        {TextObject, 3, 300, id, 1},   {Field, 3, 300, id, 1},
        {TextObject, 4, 100, 300, 0},
        {TextObject, 5, 300 + id + gap, name, 2}, {Field, 5, 300 + id + gap, name, 2},
        {TextObject, 6, 100, 300, 0},
        {Marker, 7, 0, 0, 0},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(markers, 8);

    // Deleting NAME takes its two lines out.
    ASSERT_EQ(Generate(QueryLayoutRemoved, 2), 0);
    got = Objects();
    expected.erase(expected.begin() + 7, expected.begin() + 10);
    expected.erase(expected.begin() + 2);
    expected.back().line = 5;
    EXPECT_EQ(got, expected);
}

TEST_F(QueryReportLayoutGeneration, ErrorsOfTheTemplateAndTheWidth) {
    QueryReportRequest request;
    request.document = m_library;
    request.queryItem = m_query;
    request.reportItem = m_report;
    request.templateItem = m_query; // a search class is no template
    EXPECT_EQ(GenerateReport(request), 22062);
    ASSERT_NO_FATAL_FAILURE(WriteTemplate(HorizontalTemplate));
    // Wide columns: the report ends before x 29999, with 22060; the columns
    // that fit stay.
    std::vector<QueryLine> lines;
    for (int16_t n = 0; n < 3; ++n)
        lines.push_back({static_cast<int16_t>(n + 1), "H", "200", 0});
    ASSERT_NO_FATAL_FAILURE(WriteQuery(lines));
    ASSERT_EQ(Generate(QueryLayoutFresh), ErrorQueryReportTooWide);
    // The first column's heading fits; the second would not, and the
    // generation stops there.
    int32_t headings = 0;
    for (const Shown& s : Objects())
        headings += s.type == TextObject ? 1 : 0;
    ASSERT_LT(500 + Chars(200), QueryReportRightEdge);
    ASSERT_GT(500 + 2 * Chars(200) + 200, QueryReportRightEdge);
    EXPECT_EQ(headings, 1);
}

TEST_F(QueryReportLayoutGeneration, ACalculatedSampleNamesEachColumnsVariable) {
    ASSERT_NO_FATAL_FAILURE(WriteTemplate(HorizontalTemplate));
    {
        // The first value sample works out "#1+#10" and prints it.
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_template, true, &error);
        ASSERT_EQ(error, 0);
        for (int16_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            ObjectDescriptor descriptor;
            it.GetObjectDescriptor(descriptor, false);
            if (it.ObjectType() == ObjectTypeEntry && descriptor.variable.m_field == 1)
                break;
        }
        ASSERT_EQ(test_support::TypedObjectText(it, 1, "#1+#10"), 0);
        it.SetColumn(ObjectColumnFlags, it.GetColumn(ObjectColumnFlags) | ObjectFlagCalculated);
        ASSERT_EQ(it.Save(true), 0);
    }
    ASSERT_NO_FATAL_FAILURE(WriteQuery({{1, "Number", "", 0}, {3, "Amount", "", 0}}));
    ASSERT_EQ(Generate(QueryLayoutFresh), 0);
    std::vector<std::string> calculations;
    int16_t error = 0;
    ClassObjectIterator it(m_library, m_report, true, &error);
    for (int16_t n = 1; n <= it.FieldCount(); ++n) {
        it.SeekIndex(n);
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, false);
        if (it.ObjectType() != ObjectTypeEntry)
            continue;
        // The calculation names the column, not a variable of the object.
        EXPECT_TRUE(descriptor.variable.IsUnset());
        calculations.push_back(sql_tests::CalculationText(it));
    }
    EXPECT_EQ(calculations, (std::vector<std::string>{"ID+#10", "AMOUNT+#10"}));
}

TEST_F(QueryReportLayoutGeneration, TheRecordSectionSizeTravelsWithTheSettingsBlock) {
    int16_t error = 0;
    ClassObjectIterator it(m_library, m_report, true, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 1, 0, 0, 0, true), 0);
    it.SetColumn(ObjectColumnSectionKind, SectionKindEnd);
    ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 3, 0, 0, 0, true), 0);
    it.SetColumn(ObjectColumnSectionKind, SectionKindRecord);
    int32_t size = -1;
    ReportClassSettings settings;
    ReadRecordSectionSize(it, settings, size);
    EXPECT_EQ(size, 0); // placed by no offset of its own
    struct Case {
        int32_t written;
        int32_t read;
    };
    for (Case c : {Case{1500, 1500}, Case{1, 1}, Case{0, 0}, Case{-5, 0}, Case{250, 250}}) {
        settings.values[0] = static_cast<int16_t>(c.written + 7);
        WriteRecordSectionSize(it, settings, c.written);
        ReportClassSettings back;
        ReadRecordSectionSize(it, back, size);
        EXPECT_EQ(size, c.read) << c.written;
        EXPECT_EQ(back.values[0], c.written + 7) << c.written;
    }
}
