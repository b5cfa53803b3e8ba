// The query runs' fixture: a query document over a data file of items (ID,
// NAME, AMOUNT, KIND), its query class and result report made line by line,
// runs into a text file and the text the data gives worked out by hand; and
// the same document bound to an SQL session.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/rows/row_services.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "library/content/line_item_reader.h"
#include "method/text/calculation_words.h"
#include "output/query_report_output.h"
#include "output/report_fields.h"
#include "platform/base/files.h"
#include "shell/native_windows/visual_object.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "tests/output/report_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/support/query_builder.h"
#include "tests/support/road_library.h"

namespace query_run_test {


using namespace report_test;

// The fields of the document's ITEMS.
constexpr int16_t FieldId = 1, FieldName = 2, FieldAmount = 3, FieldKind = 4;

// One item of the data: id n, a name that sorts apart from the id, an
// amount of n / 4 and a kind letter.
struct Item {
    int32_t id;
    std::string name;
    double amount;
    std::string kind;
};
inline Item ItemOf(int32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05d", (n * 7919) % 10007);
    return {n, name, n / 4.0, std::string(1, static_cast<char>('A' + n % 5))};
}

class QueryRunsTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        if (HasFatalFailure())
            return;
        InstallQueryDocumentServices();
        InstallQueryReportOutput();
        // These runs have their destination chosen by the dialog's stand-in.
        QueryReports().openDestinationDialog = nullptr;
        InstallQueryDestinationStandIn();
        QueryDestinationStandIn() = QueryToBeChosen;
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenFirstLibrary(m_first, folder), 0);
        SetCurrentLibrary(nullptr, m_first, false);
        ASSERT_EQ(CreateDataFile(String255("ITEMS.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_data, String255("ITEMS.DF1"), &folder, false, false, false, nullptr), 0);
        SetCurrentDataFile(m_data);
        int16_t error = 0;
        m_document = new QueryDocument(error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(test_support::AddFileClass(m_document, "ITEMS",
                                             {{"ID", TypeInteger, 0, 4, true},
                                              {"NAME", TypeCharacter, 0, 10, false},
                                              {"AMOUNT", TypeNumber, 2, 8, false},
                                              {"KIND", TypeCharacter, 0, 1, false}},
                                             m_items),
                  0);
    }
    void TearDown() override {
        // The report's iterator goes before the document that holds its class.
        m_it = std::make_unique<ClassObjectIterator>(m_library, m_class, true);
        delete m_document;
        SetCurrentDataFile(nullptr);
        if (m_data != nullptr)
            CloseDataFileLink(m_data);
        QueryReports().openDestinationDialog = nullptr;
        CloseLibrary(nullptr, nullptr, true);
        ReportTest::TearDown();
    }

    VariableReference ItemsField(int16_t field) const {
        return query_builder::ItemsField(*m_document, m_items, field);
    }
    void WriteItems(int32_t count) {
        for (int32_t n = 1; n <= count; ++n) {
            Item item = ItemOf(n);
            FullValueCell value;
            value.SetInteger(item.id);
            SetField(FieldId, value);
            value.SetData(TypeCharacter, item.name.data(), static_cast<int32_t>(item.name.size()), 0);
            SetField(FieldName, value);
            value.SetNumber(item.amount, 2);
            SetField(FieldAmount, value);
            value.SetData(TypeCharacter, item.kind.data(), 1, 0);
            SetField(FieldKind, value);
            value.Release();
            VariableReference reference = ItemsField(FieldId);
            ASSERT_EQ(MainDataSession()->WriteRecords(true, &reference, true), 0);
        }
        ASSERT_EQ(MainDataSession()->EndUpdate(true, false, false), 0);
    }
    void SetField(int16_t field, FullValueCell& value) {
        VariableReference reference = ItemsField(field);
        MainDataSession()->SetValue(reference, value);
    }

    // The query class: a column line for each field given, the sort lines
    // (field, position, subtotal) and a condition "at least" on a field.
    using Column = query_builder::QueryLine;
    void MakeQuery(const std::vector<Column>& columns, int32_t maximumRows = QueryDefaultMaximumRows) {
        ASSERT_TRUE(query_builder::MakeQueryClass(*m_document, m_items, columns, maximumRows, m_query));
    }
    // The result report: headings, the three columns, a subtotal of the
    // amounts at each change of the first sort level, and the total.
    void MakeReport() {
        int32_t report = Create(m_document, "QueryReport", ClassTypeReport);
        m_it = std::make_unique<ClassObjectIterator>(m_document, report, true);
        Marker(0, SectionRecordHeading);
        Label(1, 0, "Id      Name       Amount");
        Marker(2, SectionRecord);
        ItemColumn(3, 0, 8, FieldId);
        ItemColumn(3, 8, 11, FieldName);
        ItemColumn(3, 19, 10, FieldAmount, {ReportOptionTotalled});
        Marker(4, SectionTotals - 1);
        Label(5, 0, "subtotal");
        ItemColumn(5, 19, 10, FieldAmount);
        Marker(6, SectionTotals);
        Label(7, 0, "total");
        ItemColumn(7, 19, 10, FieldAmount);
        Marker(8, SectionEndOfLayout);
        SaveClass();
    }
    void ItemColumn(int16_t line, int16_t column, int16_t width, int16_t field,
                    std::initializer_list<int16_t> options = {}) {
        VariableReference reference = ItemsField(field);
        Add(ObjectTypeEntry, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(width * Char), -1,
            options, [&](ObjectDescriptor& d) { d.variable.CopyFrom(reference); });
    }
    QueryRunRequest Request(int16_t destination) const {
        QueryRunRequest request;
        request.queryClass = m_query;
        request.dataFile = m_data;
        request.destination = destination;
        return request;
    }
    // Runs the query into out.txt: the result and the file's bytes.
    std::string RunToFile(int16_t& result, QueryRunRequest request) {
        std::string path = m_folder + "/out.txt";
        std::remove(path.c_str());
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        result = RunQuery(m_document, request);
        CloseAllChannels();
        channel_test::Bytes bytes = channel_test::ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string RunToFile(int16_t& result) { return RunToFile(result, Request(QueryToFile)); }
    // The standard query of these tests: the items of at least the amount,
    // by kind (subtotalled) and name.
    void MakeStandardQuery(const char* atLeast, int32_t maximumRows = QueryDefaultMaximumRows) {
        MakeQuery({{FieldId, "Id"},
                   {FieldName, "Name", 2},
                   {FieldAmount, "Amount", 0, false, atLeast},
                   {FieldKind, "Kind", 1, true}},
                  maximumRows);
        MakeReport();
    }
    // The text the standard query's report gives for the first count items,
    // worked out from the data: the items of at least the amount by kind and
    // name, each kind under the headings and ended by its subtotal, then the
    // total; at most limit rows.
    static std::string ExpectedText(int32_t count, double atLeast, size_t limit = SIZE_MAX) {
        std::vector<Item> items;
        for (int32_t n = 1; n <= count; ++n)
            if (Item item = ItemOf(n); item.amount >= atLeast)
                items.push_back(item);
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
        });
        if (items.size() > limit)
            items.resize(limit);
        auto amountLine = [](const char* label, double amount) {
            char line[64];
            std::snprintf(line, sizeof line, "%-19s%.2f\r\n", label, amount);
            return std::string(line);
        };
        std::string text;
        double total = 0, subtotal = 0;
        for (size_t n = 0; n < items.size(); ++n) {
            const Item& item = items[n];
            if (n == 0 || items[n - 1].kind != item.kind)
                text += "Id      Name       Amount\r\n";
            char line[64];
            std::snprintf(line, sizeof line, "%-8d%-11s%.2f\r\n", item.id, item.name.c_str(), item.amount);
            text += line;
            subtotal += item.amount;
            total += item.amount;
            if (n + 1 == items.size() || items[n + 1].kind != item.kind) {
                text += amountLine("subtotal", subtotal);
                subtotal = 0;
            }
        }
        if (!items.empty())
            text += amountLine("total", total);
        return text;
    }

    Library* m_first = nullptr;
    OpenDataFile* m_data = nullptr;
    QueryDocument* m_document = nullptr;
    int32_t m_items = 0;
    ItemAddress m_query;
};

// The document bound to the session "SALES" that ConnectSales makes, the
// statement's names written as SQL writes them (ITEMS.ID), and the session's
// bound values read by the document's fields.
class QueryRunsSqlTest : public QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        if (HasFatalFailure())
            return;
        StartSqlLayer();
        m_started = true;
        MethodWords& words = MethodWords::Get();
        m_separators = {words.DecimalSeparator(), words.ThousandsSeparator(), words.Separator(),
                        words.LibrarySeparator()};
        words.SetSeparators(m_separators[0], m_separators[1], m_separators[2], '.');
        m_boundValue = RowServices().references.boundColumnValue.Installation();
        RowServices().references.boundColumnValue = ReadSqlBoundColumnValue;
        ASSERT_EQ(ConnectSales(), 0);
        m_document->BindSession(true, "SALES");
    }
    void TearDown() override {
        if (m_started) {
            MethodWords::Get().SetSeparators(m_separators[0], m_separators[1], m_separators[2], m_separators[3]);
            RowServices().references.boundColumnValue = m_boundValue;
            StopSqlLayer();
        }
        QueryRunsTest::TearDown();
    }
    // Runs the standard query of the amounts of at least 1000 into the file,
    // at most rows rows, and checks its text against the one worked out
    // from the 10000 items.
    void ExpectStandardRunText(size_t rows = SIZE_MAX) {
        MakeStandardQuery("1000", rows == SIZE_MAX ? QueryDefaultMaximumRows : static_cast<int32_t>(rows));
        int16_t result = -1;
        std::string text = RunToFile(result);
        EXPECT_EQ(result, 0);
        std::string expected = ExpectedText(10000, 1000, rows);
        EXPECT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected) << text.substr(0, 400);
    }
    // Makes the session "SALES" over the items: 0 or the error.
    virtual int16_t ConnectSales() = 0;
    // A session of the name on the module (an empty name: SQLite), started
    // and logged on to the data source.
    static int16_t Connect(const std::string& name, const std::string& module, const std::string& source,
                           const std::string& user = std::string(), const std::string& password = std::string()) {
        int16_t result = OpenSqlSession(false, name, false);
        if (result != 0)
            return result;
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_SQL_MODULE_FOLDER};
        if ((result = StartSqlSessionIn(*session->connection, module, &folders)) != 0)
            return result;
        session->connection->SetDataSourceName(source);
        if (!user.empty()) {
            session->connection->SetUserName(user);
            session->connection->SetPassword(password.data(), password.size());
        }
        session->MakeCurrent(true);
        return ReconnectSqlSession(SqlReconnectLogOn);
    }

    bool m_started = false;
    std::vector<uint8_t> m_separators;
    decltype(RowServices().references.boundColumnValue.Installation()) m_boundValue = nullptr;
};

} // namespace query_run_test
