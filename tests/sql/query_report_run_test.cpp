// A generated result report run over records to a text file: the report
// road prints the headings the generation wrote and each record's values
// where the generation placed them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/object_order.h"
#include "library/content/line_item_reader.h"
#include "output/report_run.h"
#include "sql/query_report_layout.h"
#include "tests/output/report_fixture.h"
#include "tests/sql/report_object_text.h"

using namespace report_test;

namespace {

class QueryReportLayoutRun : public ReportTest {
protected:
    // A template: the page header with the heading samples, the record
    // section with the value samples, and the end.
    void MakeTemplate() {
        m_template = Create(m_library, "QueryTemplate", ClassTypeReport);
        m_it = std::make_unique<ClassObjectIterator>(m_library, m_template, true);
        Marker(0, SectionPageHeader);
        Heading(1, 0, "#1");
        Heading(1, 12, "#2");
        Marker(2, SectionRecord);
        Field(3, 0, 10, 1);
        Field(3, 12, 10, 2);
        Marker(4, SectionEndOfLayout);
        SaveClass();
        m_it.reset();
    }
    void Heading(int16_t line, int16_t column, const std::string& text) {
        Add(ObjectTypeText, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(10 * Char), -1, {});
        SetText(text);
    }
    void MakeQuery() {
        m_query = Create(m_library, "Query", ClassTypeSearch);
        int16_t error = 0;
        LineItemReader reader;
        reader.LineItemReaderForItem(m_library, m_query, &error);
        ASSERT_EQ(error, 0);
        struct Line {
            int16_t field;
            const char* heading;
            const char* format;
        };
        for (const Line& line : {Line{ItemId, "Id", ""}, Line{ItemName, "Name", ""}, Line{ItemAmount, "Amount", "N2$"}}) {
            reader.SetCurrentLine(0);
            ASSERT_TRUE(reader.InsertItemLine(LineFieldCondition, LineLimit));
            reader.SetReference(ItemField(line.field));
            reader.SetColumn4Text(String255(line.heading), false);
            reader.SetColumn5Text(String255(line.format), false);
        }
        ASSERT_EQ(reader.Save(true), 0);
    }
    // Left edge and width in characters of the objects of the report on a
    // line, by left edge.
    std::vector<std::pair<int32_t, int32_t>> Places(int32_t line) {
        ClassObjectIterator it(m_library, m_class, true);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int16_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            if (it.GetColumn(ObjectColumnTop) == line && (it.ObjectType() == ObjectTypeEntry ||
                                                           it.ObjectType() == ObjectTypeText))
                out.emplace_back(it.GetColumn(ObjectColumnLeft), it.GetColumn(ObjectColumnWidth));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The calculation of the value object at the line and left edge as
    // text; empty when it is no calculation.
    std::string CalculationAt(int32_t line, int32_t left) {
        ClassObjectIterator it(m_library, m_class, true);
        for (int16_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            if (it.ObjectType() != ObjectTypeEntry || it.GetColumn(ObjectColumnTop) != line ||
                it.GetColumn(ObjectColumnLeft) != left)
                continue;
            if (!it.IsCalculated())
                return "";
            return sql_tests::CalculationText(it);
        }
        return "no object";
    }

    int32_t m_template = 0;
    int32_t m_query = 0;
};

// The text at a character column of a line, the line grown with blanks.
void PutAt(std::string& line, size_t column, const std::string& text) {
    if (line.size() < column + text.size())
        line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
}

} // namespace

TEST_F(QueryReportLayoutRun, TheRunPrintsTheGeneratedHeadingsAndValues) {
    MakeItemFile();
    WriteItem("G1", "bolt", 1.25, 1);
    WriteItem("G1", "nut", 20, 2);
    WriteItem("G2", "washer", 300.5, 3);
    CommitItems();
    ASSERT_NO_FATAL_FAILURE(MakeTemplate());
    ASSERT_NO_FATAL_FAILURE(MakeQuery());

    QueryReportRequest request;
    request.mode = QueryLayoutFresh;
    request.document = m_library;
    request.queryItem = m_query;
    request.reportItem = m_class;
    request.templateItem = m_template;
    ASSERT_EQ(GenerateReport(request), 0);

    // The headings on line 1, the values on line 3: three columns each,
    // sharing their places.
    std::vector<std::pair<int32_t, int32_t>> headings = Places(1), values = Places(3);
    ASSERT_EQ(headings.size(), 3u);
    ASSERT_EQ(values, headings);
    // The formatted AMOUNT shows through its calculation, the format as a
    // quoted literal; the calculation, not a variable, ties it to AMOUNT.
    EXPECT_EQ(CalculationAt(3, values[2].first), "jst(AMOUNT;'N2$')");
    EXPECT_EQ(CalculationAt(3, values[1].first), "");

    m_settings.mainFile.CopyFrom(ItemField(1));
    m_settings.sortCount = 1;
    m_settings.sortFields[1].reference.CopyFrom(ItemField(ItemId));
    std::string path = m_folder + "/query.txt";
    ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
    EXPECT_EQ(PrintReport(m_library, m_class, false, m_settings), 0);
    CloseAllChannels();
    channel_test::Bytes bytes = channel_test::ReadAll(path);
    std::vector<std::string> printed = Printed(std::string(bytes.begin(), bytes.end()));

    // By hand: everything at the character its column's left edge rounds
    // to; the two value samples agree on the left alignment, which every
    // column takes. The gap between the columns is the samples' (200).
    EXPECT_EQ(headings[1].first - (headings[0].first + headings[0].second), 200);
    auto column = [](int32_t thousandths) { return static_cast<size_t>((thousandths + Char / 2) / Char); };
    std::vector<std::string> expected(1);
    PutAt(expected[0], column(headings[0].first), "Id");
    PutAt(expected[0], column(headings[1].first), "Name");
    PutAt(expected[0], column(headings[2].first), "Amount");
    struct Item {
        const char* id;
        const char* name;
        const char* amount;
    };
    for (const Item& item : {Item{"1", "bolt", "$1.25"}, Item{"2", "nut", "$20.00"}, Item{"3", "washer", "$300.50"}}) {
        std::string line;
        PutAt(line, column(values[0].first), item.id);
        PutAt(line, column(values[1].first), item.name);
        PutAt(line, column(values[2].first), item.amount);
        expected.push_back(line);
    }
    EXPECT_EQ(printed, expected);
}
