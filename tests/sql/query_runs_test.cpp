// Query runs: a document's query class over ITEMS, read and run natively
// into a text file; the destination kinds, a stop, a document that goes
// after its run; the same rows from SQLite through the SQL access module.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/sql/query_runs_fixture.h"
#include "tests/support/test_clock.h"

namespace {

using namespace query_run_test;

TEST_F(QueryRunsTest, TheQueryClassGivesItsColumnsConditionSortAndFileClasses) {
    // Five entries give four columns, because the last names FieldId again under another heading
    // and adds nothing. In the braces, Kind takes sort place 1 with a subtotal, Name takes place
    // 2, and Amount has no sort place but carries the condition 1000.
    MakeQuery({{FieldId, "Id"}, {FieldKind, "Kind", 1, true}, {FieldName, "Name", 2}, {FieldAmount, "Amount", 0, false, "1000"},
               {FieldId, "again"}});
    QueryClassContent content;
    ASSERT_EQ(ReadQueryClass(*m_document, m_query, content), 0);
    ASSERT_EQ(content.columns.size(), 4u) << "a reference makes one column, at its first line";
    std::vector<int16_t> fields;
    for (const VariableReference& column : content.columns)
        fields.push_back(column.m_field);
    EXPECT_EQ(fields, (std::vector<int16_t>{FieldId, FieldKind, FieldName, FieldAmount}));
    // The sort levels are read from index 1, so with a count of 2 the filled entries are fields[1]
    // and fields[2].
    ASSERT_EQ(content.sort.count, 2);
    EXPECT_EQ(content.sort.fields[1].reference.m_field, FieldKind);
    EXPECT_EQ(content.sort.fields[1].options[1], 1) << "the subtotal flag";
    EXPECT_EQ(content.sort.fields[2].reference.m_field, FieldName);
    EXPECT_TRUE(content.hasCondition);
    ASSERT_EQ(content.fileClasses.size(), 1u);
    EXPECT_EQ(content.fileClasses[0].m_group, m_items);
    // A file class is named by its group alone, so the field part of the reference stays 0.
    EXPECT_EQ(content.fileClasses[0].m_field, 0);
    EXPECT_EQ(content.maximumRows, QueryDefaultMaximumRows);
}

// What the report layer was asked to do, recorded over the real one.
struct RecordedRun {
    // Holds the kinds passed to startReport in call order, including those the hook then refuses
    // to start.
    std::vector<int16_t> started;
    std::vector<int16_t> closed;
    // Raised by each show and set to 0 by a close, so 0 means that no working message is up,
    // however many times it was shown before.
    int working = 0;
    int polls = 0;
    // The number of the poll that answers stop, counted from 1. The counter is raised before it is
    // compared, so 0 never matches and the run goes to its end.
    int stopAtPoll = 0;
};
// The hooks are lambdas without captures and can't reach the fixture, so the record is a static
// they can all find. It outlives a test, which is why SetUp empties it.
RecordedRun& Recorded() {
    static RecordedRun record;
    return record;
}

// A clock a tick further at each read: every poll that waits for the
// clock to move is due, so the recorded polls count each one.
int64_t g_clockNow = 0;
// The step is added before the value is returned, so the reads give 17, 34, 51 and so on. Nothing
// sets the clock back between tests, so time only moves forward.
int64_t SteppingClock() {
    return g_clockNow += 17;
}
uint32_t HalfSecond() {
    return 500;
}
void Silent() {}
bool NotBusy() {
    return false;
}
// Looks up the dialog table at each call, so the clock's poll for cancel reaches whatever
// pollForCancel is installed at that moment, here the counting one from SetUp.
bool AskTheDialogs(bool allow) {
    return UserDialogs().pollForCancel(allow);
}
constexpr TestClock EveryReadATick = {SteppingClock, HalfSecond, Silent, NotBusy, AskTheDialogs};

class QueryRunsRecordedTest : public QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the hooks are replaced.
        if (HasFatalFailure())
            return;
        Recorded() = RecordedRun{};
        // The installed hooks are kept before the first one is replaced, since TearDown writes
        // these values back.
        m_start = QueryReports().startReport.Installation();
        m_close = QueryReports().closeChannel.Installation();
        m_dialogs = UserDialogs();
        // The printer is never started: a started run of another kind goes
        // to the report layer.
        QueryReports().startReport = [](const ItemAddress& data, int16_t kind, void* owner) {
            // Recorded before the kind is looked at, so a test also sees the attempts that are
            // turned down. For a kind other than the file, the && stops early: the real start
            // isn't called and the run is told that it failed.
            Recorded().started.push_back(kind);
            return kind == QueryToFile && StartedReport()(data, kind, owner);
        };
        // The lambda above can't capture m_start, so it finds the real start through this static.
        // It must be set before a run begins, or the file kind would call a null pointer.
        StartedReport() = m_start;
        QueryReports().closeChannel = [](int16_t kind) {
            Recorded().closed.push_back(kind);
            // The close is recorded and then really done, so that a test can check the state of
            // the file channel afterwards.
            CloseChannel(kind);
        };
        // Only the file channel is really checked. Other kinds answer 0, which stands for an open
        // channel, so a run to the printer or screen gets as far as startReport.
        QueryReports().checkChannel = [](int16_t kind) { return kind == QueryToFile ? CheckChannelOpen(kind, true) : int16_t{0}; };
        UserDialogs().showWorkingMessage = [](bool, bool, bool, bool, int32_t, const CountedString*) {
            ++Recorded().working;
            return true;
        };
        // Follows the recorded count, so the message counts as shown from the first show until the
        // close sets the count to 0.
        UserDialogs().isWorkingMessageShown = [] { return Recorded().working > 0; };
        UserDialogs().closeWorkingMessage = [] { Recorded().working = 0; };
        UserDialogs().pollForCancel = [](bool) {
            // With stopAtPoll 2, the first poll compares 1 with 2 and goes on, and the second
            // compares 2 with 2 and stops. Later polls don't match again, so the stop is reported
            // once.
            return ++Recorded().polls == Recorded().stopAtPoll;
        };
        // Installing the stepping clock hands back the time sources it replaces, and TearDown
        // restores them from m_clock.
        m_clock = InstallTestClock(EveryReadATick);
    }
    // The hooks and the clock are global and would reach into later tests, so they are put back
    // before the base fixture takes itself down.
    void TearDown() override {
        SystemSources().time = m_clock;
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
    TimeSourceServices m_clock;
};

TEST_F(QueryRunsTest, TenThousandItemsRunNativelyIntoTheTextTheDataGives) {
    WriteItems(10000);
    MakeStandardQuery("1000");
    // Starts at a value that the expected outcomes don't use, so the 0 below must have been
    // written by the run.
    int16_t result = -1;
    std::string text = RunToFile(result);
    EXPECT_EQ(result, 0);
    std::string expected = ExpectedText(10000, 1000);
    // The sizes are compared first to give a short message. The texts are compared inside
    // EXPECT_TRUE so that a mismatch prints the first 400 characters and not the whole report of
    // 10000 items.
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << text.substr(0, 400);
    EXPECT_EQ(QueryTool().selection, nullptr) << "the run's selection goes at its end";
}

TEST_F(QueryRunsTest, AConditionThatMatchesNothingStartsNoReport) {
    WriteItems(40);
    // No item of the 40 meets 99999. The run still counts as a success: empty text with result 0,
    // unlike the missing result report further down, which gives empty text with result 1.
    MakeStandardQuery("99999");
    int16_t result = -1;
    EXPECT_EQ(RunToFile(result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(QueryRunsTest, AnAskedRunExportsInTheFormatOfItsOutputOption) {
    WriteItems(20);
    MakeStandardQuery("4");
    // The rows worked out from the data, one a line, tab between values and
    // texts in quotes.
    std::vector<Item> items;
    // The same limit as the query's condition, with the bound included: an item whose amount is
    // exactly 4 is kept.
    for (int32_t n = 1; n <= 20; ++n)
        if (Item item = ItemOf(n); item.amount >= 4)
            items.push_back(item);
    // Kind first, then name within a kind. std::sort leaves items equal in both in no fixed order,
    // so the expected text relies on kind and name together telling the rows apart.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
    });
    std::string exported;
    for (const Item& item : items) {
        char line[64];
        // An item with id 7, name Bolt and amount 12.5 would give 7, a tab, "Bolt" in quotes, a
        // tab, 12.50 and a line end of CR and LF. The kind orders the rows but isn't exported.
        std::snprintf(line, sizeof line, "%d\t\"%s\"\t%.2f\r\n", item.id, item.name.c_str(), item.amount);
        exported += line;
    }
    struct Case {
        const char* name;
        uint8_t ask;
        int16_t option;
        std::string text;
    };
    // Line 6 of the destination dialog's formats is tab-delimited text.
    const Case cases[] = {
        {"asked: the rows exported", 1, 6, exported},
        {"not asked: the report, whatever the option", 0, 6, ExpectedText(20, 4)},
        {"asked without a chosen line: the report", 1, 0, ExpectedText(20, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryRunRequest request = Request(QueryToFile);
        request.ask = c.ask;
        request.option = c.option;
        int16_t result = -1;
        EXPECT_EQ(RunToFile(result, request), c.text);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(QueryRunsTest, ADocumentWithoutItsResultReportGivesOne) {
    WriteItems(5);
    // MakeQuery is used without MakeStandardQuery, so the document has its columns but no report
    // to print them with. The run then ends with 1 and writes nothing.
    MakeQuery({{FieldId, "Id"}});
    int16_t result = -1;
    EXPECT_EQ(RunToFile(result), "");
    EXPECT_EQ(result, 1);
}

// The report polls after the lines it prints and the run between records,
// each at most once a tick (here every poll is due): whichever poll sees
// the stop, the run ends with 3.
TEST_F(QueryRunsRecordedTest, AStopEndsTheRunAndStillClosesTheChannelAndTheWorkingMessage) {
    WriteItems(100);
    MakeStandardQuery("0");
    std::string whole = ExpectedText(100, 0);
    // The stops fall on the first poll, the one after it and a later one, so that more than one of
    // the polling places gets to see the stop.
    for (int stopAt : {1, 2, 9}) {
        SCOPED_TRACE(stopAt);
        // The poll count must start from 0 in each pass. Left over from the pass before, it would
        // already be past the next stopAt and the run would not stop.
        Recorded() = RecordedRun{};
        Recorded().stopAtPoll = stopAt;
        int16_t result = -1;
        std::string text = RunToFile(result);
        EXPECT_EQ(result, ErrorCancelled);
        // Exactly one close, of the file kind: a stopped run neither leaves the channel open nor
        // closes it twice.
        EXPECT_EQ(Recorded().closed, (std::vector<int16_t>{QueryToFile}));
        EXPECT_EQ(Recorded().working, 0) << "the working message is closed";
        EXPECT_NE(CheckChannelOpen(ChannelOutputFile, true), 0) << "the file channel was closed";
        // The rows printed before the stop (none when the first heading's
        // poll saw it), then the report's end with its totals.
        std::string rows = text.substr(0, text.find("subtotal"));
        // Fewer characters than the full report has before its first subtotal, which shows that
        // the run stopped early. The next check shows that what was printed matches the start of
        // the full report.
        EXPECT_LT(rows.size(), whole.find("subtotal"));
        EXPECT_EQ(whole.substr(0, rows.size()), rows);
    }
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
        // Sets what the destination dialog will answer. QueryToBeChosen as the answer stands for a
        // dialog closed without a choice.
        QueryDestinationStandIn() = c.chosen;
        QueryRunRequest request = Request(QueryToBeChosen);
        request.ask = c.ask;
        // The start hook refuses the screen kind, so a plain VisualObject is enough as the target.
        request.screenTarget = c.target ? &target : nullptr;
        int16_t result = -1;
        std::string text = RunToFile(result, request);
        EXPECT_EQ(Recorded().started, c.started);
        EXPECT_EQ(text.empty(), c.chosen != QueryToFile);
        // The result is 0 when nothing was started or the file run succeeded. It is 1 for the
        // screen and the printer, because the start hook records them and then refuses.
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
        // The first pass uses the fixture's document. The run deletes it, so the second pass has
        // to build a new one with its own file class and query.
        if (m_document == nullptr) {
            int16_t error = 0;
            m_document = new QueryDocument(error);
            ASSERT_EQ(error, 0);
            ASSERT_EQ(test_support::AddFileClass(m_document, "ITEMS", test_support::ItemsFields(), m_items), 0);
            MakeStandardQuery("0");
        }
        DiskFile segment;
        GetSegmentFile(m_document->DataFileLink(), 1, segment);
        // The path is read now because the document can't be asked for it after the run. The check
        // that the file exists gives its absence at the end a meaning.
        std::string path = LibraryTest::Text(segment.FullPath());
        segment.Detach();
        ASSERT_EQ(platform::GetFileAttributes(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES, true);
        m_it = std::make_unique<ClassObjectIterator>(m_library, m_class, true);
        m_document->MarkForDeletion();
        QueryDestinationStandIn() = QueryToBeChosen;
        QueryRunRequest request = Request(c.destination);
        request.ask = c.ask;
        EXPECT_EQ(RunQuery(m_document, request), c.result);
        // RunQuery has deleted the document, so the pointer is cleared. The null also tells the
        // next pass to build a new document.
        m_document = nullptr;
        EXPECT_EQ(platform::GetFileAttributes(path.c_str()), platform::INVALID_FILE_ATTRIBUTES)
            << "the document and its file are gone";
    }
}

// ---- The same query on an SQL session ----

class QueryRunsSqliteTest : public QueryRunsSqlTest {
protected:
    int16_t ConnectSales() override {
        std::string path = m_folder + "/items.db";
        if (!MakeDatabase(path, 10000))
            return 1;
        return Connect("SALES", "", path);
    }
    static bool MakeDatabase(const std::string& path, int32_t count) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return false;
        // The begin puts the inserts into one transaction. Without it SQLite would commit each of
        // the 10000 rows on its own, which is far slower.
        bool made = sqlite3_exec(db, "create table ITEMS (ID integer, NAME text, AMOUNT real, KIND text); begin",
                                 nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        // The columns are filled by position, so the binds below must keep the order of the create
        // statement: ID, NAME, AMOUNT, KIND.
        sqlite3_prepare_v2(db, "insert into ITEMS values (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int32_t n = 1; made && n <= count; ++n) {
            Item item = ItemOf(n);
            sqlite3_bind_int(insert, 1, item.id);
            // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlasts the turn of the
            // loop, while item and its strings do not.
            sqlite3_bind_text(insert, 2, item.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, item.amount);
            sqlite3_bind_text(insert, 4, item.kind.c_str(), -1, SQLITE_TRANSIENT);
            made = sqlite3_step(insert) == SQLITE_DONE;
            // A statement that has been stepped must be reset before it can take new values and
            // run again.
            sqlite3_reset(insert);
        }
        // The statement goes before the connection, because sqlite3_close refuses while a prepared
        // statement is left. Finalizing a null statement does nothing, so this also holds when the
        // prepare failed.
        sqlite3_finalize(insert);
        // A failed insert skips the commit, and closing the connection then rolls the open
        // transaction back.
        made = made && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return made;
    }
};

TEST_F(QueryRunsSqliteTest, TheSameRowsFromTheSessionGiveTheSameText) {
    ExpectStandardRunText();
    EXPECT_TRUE(m_document->Session()->boundFields.empty()) << "the bound fields are released";
}

TEST_F(QueryRunsSqliteTest, ARowLimitOfFiftyPrintsFiftyRows) {
    ExpectStandardRunText(50);
}

std::string CellText(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    // Built from the length the cell gives, with no need for a closing zero. A cell without bytes
    // gives an empty string.
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                            : std::string();
}

// The texts of the message boxes a document's open showed.
std::vector<std::string>& OpenMessages() {
    // Static because the message box hook is a lambda without captures. The test clears it at the
    // start of each pass.
    static std::vector<std::string> shown;
    return shown;
}

TEST_F(QueryRunsSqliteTest, TheSavedSessionIsBoundAndCheckedWhenTheDocumentOpens) {
    // Opens IDLE without connecting it, so the cases cover a connected session, one that exists
    // but is not connected, and a name with no session.
    ASSERT_EQ(OpenSqlSession(false, "IDLE", false), 0);
    auto box = UserDialogs().messageBox.Installation();
    UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t, const CountedString* insert) {
        // A box without an insert is recorded as an empty string, so it still counts in the
        // comparison of messages.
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
        // The saved document carries the session's name, and opening it looks the session up again
        // by that name.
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
            // Ties the reference to the document just opened and not to m_document, so the value
            // is looked up through the session of that document.
            field.m_library = opened.get();
            ASSERT_TRUE(SetSqlBoundColumnValue(session, field, value));
            FullValueCell read;
            GetVariableValue(field, TypeCharacter, 0, read, false);
            EXPECT_EQ(CellText(read), "bound");
            // The bound fields are released while the document and its session are still there, so
            // none are left on SALES.
            UnbindSqlSessionFields(session);
        }
        opened.reset();
    }
    UserDialogs().messageBox = box;
}

} // namespace
