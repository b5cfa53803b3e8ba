// Query runs: a document's query class over ITEMS, read and run natively
// into a text file; the destination kinds, a stop, a document that goes
// after its run.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "library/content/line_item_reader.h"
#include "platform/base/files.h"
#include "shell/native_windows/visual_object.h"
#include "output/query_report_output.h"
#include "output/report_fields.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "method/text/calculation_words.h"
#include "core/rows/row_services.h"
#include "tests/output/report_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/support/road_library.h"

namespace {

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
Item ItemOf(int32_t n) {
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
        VariableReference reference;
        reference.Init();
        reference.m_library = m_document;
        reference.m_group = m_items;
        reference.m_field = field;
        return reference;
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
    struct Column {
        int16_t field;
        const char* heading;
        uint8_t position = 0;
        bool subtotal = false;
        const char* atLeast = nullptr;
    };
    void MakeQuery(const std::vector<Column>& columns, int32_t maximumRows = QueryDefaultMaximumRows) {
        int32_t item = 0;
        ASSERT_EQ(test_support::CreateClass(m_document, "Query", ClassTypeSearch, item), 0);
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(m_document, item, &error);
        ASSERT_EQ(error, 0);
        for (const Column& column : columns) {
            reader.SetCurrentLine(0);
            ASSERT_TRUE(reader.InsertItemLine(LineFieldCondition, LineLimit));
            VariableReference reference = ItemsField(column.field);
            if (column.atLeast != nullptr) {
                LineItem condition;
                condition.kind = ItemAtLeast;
                condition.reference.Assign(reference);
                condition.text.AssignText(255, column.atLeast);
                reader.StoreItem(condition);
            } else {
                reader.SetReference(reference);
            }
            reader.SetColumn4Text(String255(column.heading), false);
            if (column.position != 0) {
                bool flags[4] = {false, false, false, column.subtotal};
                reader.SetColumn6Bits(column.position, flags);
            }
        }
        reader.SetLineListFlag();
        reader.SetLineOptions(false, true, maximumRows);
        reader.AddSubReference(m_items);
        ASSERT_EQ(reader.Save(true), 0);
        m_query.SetFromLibraryItem(m_document, item);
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

TEST_F(QueryRunsTest, TheQueryClassGivesItsColumnsConditionSortAndFileClasses) {
    MakeQuery({{FieldId, "Id"}, {FieldKind, "Kind", 1, true}, {FieldName, "Name", 2}, {FieldAmount, "Amount", 0, false, "1000"},
               {FieldId, "again"}});
    QueryClassContent content;
    ASSERT_EQ(ReadQueryClass(*m_document, m_query, content), 0);
    ASSERT_EQ(content.columns.size(), 4u) << "a reference makes one column, at its first line";
    std::vector<int16_t> fields;
    for (const VariableReference& column : content.columns)
        fields.push_back(column.m_field);
    EXPECT_EQ(fields, (std::vector<int16_t>{FieldId, FieldKind, FieldName, FieldAmount}));
    ASSERT_EQ(content.sort.count, 2);
    EXPECT_EQ(content.sort.fields[1].reference.m_field, FieldKind);
    EXPECT_EQ(content.sort.fields[1].options[1], 1) << "the subtotal flag";
    EXPECT_EQ(content.sort.fields[2].reference.m_field, FieldName);
    EXPECT_TRUE(content.hasCondition);
    ASSERT_EQ(content.fileClasses.size(), 1u);
    EXPECT_EQ(content.fileClasses[0].m_group, m_items);
    EXPECT_EQ(content.fileClasses[0].m_field, 0);
    EXPECT_EQ(content.maximumRows, QueryDefaultMaximumRows);
}

// What the report layer was asked to do, recorded over the real one.
struct RecordedRun {
    std::vector<int16_t> started;
    std::vector<int16_t> closed;
    int working = 0;
    int polls = 0;
    int stopAtPoll = 0;
};
RecordedRun& Recorded() {
    static RecordedRun record;
    return record;
}

class QueryRunsRecordedTest : public QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        if (HasFatalFailure())
            return;
        Recorded() = RecordedRun{};
        m_start = QueryReports().startReport.Installation();
        m_close = QueryReports().closeChannel.Installation();
        m_dialogs = UserDialogs();
        // The printer is never started: a started run of another kind goes
        // to the report layer.
        QueryReports().startReport = [](const ItemAddress& data, int16_t kind, void* owner) {
            Recorded().started.push_back(kind);
            return kind == QueryToFile && StartedReport()(data, kind, owner);
        };
        StartedReport() = m_start;
        QueryReports().closeChannel = [](int16_t kind) {
            Recorded().closed.push_back(kind);
            CloseChannel(kind);
        };
        QueryReports().checkChannel = [](int16_t kind) { return kind == QueryToFile ? CheckChannelOpen(kind, true) : int16_t{0}; };
        UserDialogs().showWorkingMessage = [](bool, bool, bool, bool, int32_t, const CountedString*) {
            ++Recorded().working;
            return true;
        };
        UserDialogs().isWorkingMessageShown = [] { return Recorded().working > 0; };
        UserDialogs().closeWorkingMessage = [] { Recorded().working = 0; };
        UserDialogs().pollForCancel = [](bool) {
            return ++Recorded().polls == Recorded().stopAtPoll;
        };
    }
    void TearDown() override {
        QueryReports().startReport = m_start;
        QueryReports().closeChannel = m_close;
        InstallQueryReportOutput();
        UserDialogs() = m_dialogs;
        QueryRunsTest::TearDown();
    }
    using Start = bool (*)(const ItemAddress&, int16_t, void*);
    static Start& StartedReport() {
        static Start start = nullptr;
        return start;
    }

    Start m_start = nullptr;
    void (*m_close)(int16_t) = nullptr;
    UserDialogTable m_dialogs = UserDialogs();
};

TEST_F(QueryRunsTest, TenThousandItemsRunNativelyIntoTheTextTheDataGives) {
    WriteItems(10000);
    MakeStandardQuery("1000");
    int16_t result = -1;
    std::string text = RunToFile(result);
    EXPECT_EQ(result, 0);
    std::string expected = ExpectedText(10000, 1000);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << text.substr(0, 400);
    EXPECT_EQ(QueryTool().selection, nullptr) << "the run's selection goes at its end";
}

TEST_F(QueryRunsTest, AConditionThatMatchesNothingStartsNoReport) {
    WriteItems(40);
    MakeStandardQuery("99999");
    int16_t result = -1;
    EXPECT_EQ(RunToFile(result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(QueryRunsTest, ADocumentWithoutItsResultReportGivesOne) {
    WriteItems(5);
    MakeQuery({{FieldId, "Id"}});
    int16_t result = -1;
    EXPECT_EQ(RunToFile(result), "");
    EXPECT_EQ(result, 1);
}

TEST_F(QueryRunsRecordedTest, AStopEndsTheRunAndStillClosesTheChannelAndTheWorkingMessage) {
    WriteItems(100);
    MakeStandardQuery("0");
    Recorded().stopAtPoll = 30;
    int16_t result = -1;
    std::string text = RunToFile(result);
    EXPECT_EQ(result, ErrorCancelled);
    EXPECT_EQ(Recorded().closed, (std::vector<int16_t>{QueryToFile}));
    EXPECT_EQ(Recorded().working, 0) << "the working message is closed";
    EXPECT_NE(CheckChannelOpen(ChannelOutputFile, true), 0) << "the file channel was closed";
    // The rows printed before the stop, then the report's end with its totals.
    std::string whole = ExpectedText(100, 0);
    std::string rows = text.substr(0, text.find("subtotal"));
    EXPECT_GT(rows.size(), 30u);
    EXPECT_LT(rows.size(), whole.find("subtotal"));
    EXPECT_EQ(whole.substr(0, rows.size()), rows);
}

TEST_F(QueryRunsRecordedTest, DestinationNineIsResolvedBeforeTheRun) {
    WriteItems(20);
    MakeStandardQuery("0");
    VisualObject target;
    struct Case {
        const char* name;
        bool target;
        uint8_t ask;
        int16_t chosen;
        std::vector<int16_t> started;
    };
    const Case cases[] = {
        {"a screen target makes it the screen", true, 1, QueryToBeChosen, {QueryToScreen}},
        {"without target or asking: the printer", false, 0, QueryToBeChosen, {QueryToPrinter}},
        {"asked, the dialog closed unchosen", false, 1, QueryToBeChosen, {}},
        {"asked, the file chosen", false, 1, QueryToFile, {QueryToFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded().started.clear();
        QueryDestinationStandIn() = c.chosen;
        QueryRunRequest request = Request(QueryToBeChosen);
        request.ask = c.ask;
        request.screenTarget = c.target ? &target : nullptr;
        int16_t result = -1;
        std::string text = RunToFile(result, request);
        EXPECT_EQ(Recorded().started, c.started);
        EXPECT_EQ(text.empty(), c.chosen != QueryToFile);
        EXPECT_EQ(result, c.started.empty() || c.chosen == QueryToFile ? 0 : 1);
    }
}

TEST_F(QueryRunsRecordedTest, AMarkedDocumentGoesAfterItsRunAlsoWhenItFailed) {
    WriteItems(5);
    MakeStandardQuery("0");
    struct Case {
        const char* name;
        int16_t destination;
        uint8_t ask;
        int16_t result;
    };
    // A run that cannot start, and a run whose destination was never chosen.
    for (Case c : {Case{"failed", QueryToPrinter, 0, 1}, {"unchosen", QueryToBeChosen, 1, 0}}) {
        SCOPED_TRACE(c.name);
        if (m_document == nullptr) {
            int16_t error = 0;
            m_document = new QueryDocument(error);
            ASSERT_EQ(error, 0);
            ASSERT_EQ(test_support::AddFileClass(m_document, "ITEMS", test_support::ItemsFields(), m_items), 0);
            MakeStandardQuery("0");
        }
        DiskFile segment;
        GetSegmentFile(m_document->DataFileLink(), 1, segment);
        std::string path = LibraryTest::Text(segment.FullPath());
        segment.Detach();
        ASSERT_EQ(platform::GetFileAttributes(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES, true);
        m_it = std::make_unique<ClassObjectIterator>(m_library, m_class, true);
        m_document->MarkForDeletion();
        QueryDestinationStandIn() = QueryToBeChosen;
        QueryRunRequest request = Request(c.destination);
        request.ask = c.ask;
        EXPECT_EQ(RunQuery(m_document, request), c.result);
        m_document = nullptr;
        EXPECT_EQ(platform::GetFileAttributes(path.c_str()), platform::INVALID_FILE_ATTRIBUTES)
            << "the document and its file are gone";
    }
}

// ---- The same query on an SQL session ----

class QueryRunsSqliteTest : public QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeDatabase(m_folder + "/items.db", 10000);
        StartSqlLayer();
        m_started = true;
        ASSERT_EQ(Connect("SALES", m_folder + "/items.db"), 0);
        // Names of the statement as SQL writes them: ITEMS.ID.
        MethodWords& words = MethodWords::Get();
        m_separators = {words.DecimalSeparator(), words.ThousandsSeparator(), words.Separator(),
                        words.LibrarySeparator()};
        words.SetSeparators(m_separators[0], m_separators[1], m_separators[2], '.');
        m_boundValue = RowServices().references.boundColumnValue.Installation();
        RowServices().references.boundColumnValue = ReadSqlBoundColumnValue;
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
    static void MakeDatabase(const std::string& path, int32_t count) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "create table ITEMS (ID integer, NAME text, AMOUNT real, KIND text);"
                                          "begin",
                                          nullptr, nullptr, nullptr));
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into ITEMS values (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int32_t n = 1; n <= count; ++n) {
            Item item = ItemOf(n);
            sqlite3_bind_int(insert, 1, item.id);
            sqlite3_bind_text(insert, 2, item.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, item.amount);
            sqlite3_bind_text(insert, 4, item.kind.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    // A session of the name on the SQLite module, logged on to the file.
    static int16_t Connect(const std::string& name, const std::string& file) {
        int16_t result = OpenSqlSession(false, name, false);
        if (result != 0)
            return result;
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_SQL_MODULE_FOLDER};
        if ((result = StartSqlSessionIn(*session->connection, "", &folders)) != 0)
            return result;
        session->connection->SetDataSourceName(file);
        session->MakeCurrent(true);
        return ReconnectSqlSession(SqlReconnectLogOn);
    }

    bool m_started = false;
    std::vector<uint8_t> m_separators;
    decltype(RowServices().references.boundColumnValue.Installation()) m_boundValue = nullptr;
};

TEST_F(QueryRunsSqliteTest, TheSameRowsFromTheSessionGiveTheSameText) {
    MakeStandardQuery("1000");
    int16_t result = -1;
    std::string text = RunToFile(result);
    EXPECT_EQ(result, 0);
    std::string expected = ExpectedText(10000, 1000);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << text.substr(0, 400);
    EXPECT_TRUE(m_document->Session()->boundFields.empty()) << "the bound fields are released";
}

TEST_F(QueryRunsSqliteTest, ARowLimitOfFiftyPrintsFiftyRows) {
    MakeStandardQuery("1000", 50);
    int16_t result = -1;
    std::string text = RunToFile(result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, ExpectedText(10000, 1000, 50));
}

std::string CellText(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                            : std::string();
}

// The texts of the message boxes a document's open showed.
std::vector<std::string>& OpenMessages() {
    static std::vector<std::string> shown;
    return shown;
}

TEST_F(QueryRunsSqliteTest, TheSavedSessionIsBoundAndCheckedWhenTheDocumentOpens) {
    ASSERT_EQ(OpenSqlSession(false, "IDLE", false), 0);
    auto box = UserDialogs().messageBox.Installation();
    UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t, const CountedString* insert) {
        OpenMessages().push_back(insert != nullptr ? LibraryTest::Text(*insert) : std::string());
        return false;
    };
    String255 folder = Folder();
    struct Case {
        const char* session;
        const char* message;
    };
    for (Case c : {Case{"SALES", nullptr}, {"IDLE", "The SQL session IDLE is not connected."},
                   {"GONE", "There is no SQL session named GONE."}}) {
        SCOPED_TRACE(c.session);
        OpenMessages().clear();
        m_document->BindSession(true, c.session);
        DiskFile file;
        ASSERT_EQ(file.Create(String255("SESSION.QRY"), &folder, true), 0);
        ASSERT_EQ(m_document->SaveInto(file), 0);
        DiskFile saved;
        ASSERT_EQ(saved.Open(String255("SESSION.QRY"), &folder, false, true), 0);
        int16_t error = 0;
        void* window = nullptr;
        bool converted = false;
        std::unique_ptr<QueryDocument> opened(QueryDocument::OpenSaved(saved, error, window, converted));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(error, 0) << "a session that is not ready does not stop the open";
        EXPECT_EQ(opened->SessionName(), c.session);
        EXPECT_EQ(opened->Session(), FindSqlSessionByName(c.session));
        EXPECT_EQ(opened->GetSqlSession(), opened->Session()) << "the library's copy";
        EXPECT_EQ(OpenMessages(), c.message != nullptr ? std::vector<std::string>{c.message}
                                                       : std::vector<std::string>{});
        // The document's fields read the values of its own session only.
        if (c.message == nullptr) {
            SqlBoundField bound;
            bound.group = m_items;
            bound.field = FieldName;
            bound.valueType = TypeCharacter;
            bound.length = 10;
            std::vector<SqlBoundField> fields;
            fields.push_back(std::move(bound));
            SqlSession& session = *opened->Session();
            ASSERT_EQ(BindSqlSessionFields(session, std::move(fields)), 0);
            FullValueCell value;
            value.SetData(TypeCharacter, "bound", 5, 0);
            VariableReference field = ItemsField(FieldName);
            field.m_library = opened.get();
            ASSERT_TRUE(SetSqlBoundColumnValue(session, field, value));
            FullValueCell read;
            GetVariableValue(field, TypeCharacter, 0, read, false);
            EXPECT_EQ(CellText(read), "bound");
            UnbindSqlSessionFields(session);
        }
        opened.reset();
    }
    UserDialogs().messageBox = box;
}

} // namespace
