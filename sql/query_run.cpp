// Running a query (see query_run.h).

#include "sql/query_run.h"

#include <set>
#include <string>
#include <utility>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/row_services.h"
#include "core/text/tick_count.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/search/selection.h"
#include "data/search/sorted_selection.h"
#include "library/content/line_item_reader.h"
#include "library/store/library.h"
#include "sql/query_document.h"
#include "sql/select_statement.h"
#include "sql/sql_session_services.h"
#include "sql/sql_sessions.h"

// Prints a query's result report once for each row of its result. RunQuery looks after the
// document's life around RunQueryReport, which settles the destination, prepares the report layer
// and hands over to RunNative or RunSql. Both read the query class with ReadQueryClass and give
// PrintRows a row source to step through. The selection in QueryTool() and the cancel poll in
// UserDialogs() are shared state: a run deletes the selection it finds before it starts, and
// replaces the poll while it prints. A run whose destination is still open travels in a
// QueryRunAction, which calls RunQuery again once a kind is set.
QueryReportServices& QueryReports() {
    static QueryReportServices services;
    return services;
}

// Starts at 9, so the dialog installed below acts as closed without a choice until a caller
// assigns another kind through the returned reference.
int16_t& QueryDestinationStandIn() {
    static int16_t destination = QueryToBeChosen;
    return destination;
}

// Sort fields count from 1, so the loop includes sort.count and leaves slot 0 alone. The
// references are cleared while the count and the vectors still tell which ones are in use.
// Clearing an empty content is harmless, which the destructor relies on after an earlier Clear.
void QueryClassContent::Clear() {
    condition.Resize(0);
    hasCondition = false;
    for (int16_t n = 1; n <= sort.count; ++n)
        sort.fields[n].reference.Clear();
    sort.count = 0;
    for (VariableReference& column : columns)
        column.Clear();
    columns.clear();
    for (VariableReference& fileClass : fileClasses)
        fileClass.Clear();
    fileClasses.clear();
}

void DeleteQuerySelection() {
    // The shared pointer is emptied before the deletion, so code that looks at QueryTool()
    // meanwhile finds no selection instead of one being taken apart.
    Selection* selection = QueryTool().selection;
    QueryTool().selection = nullptr;
    DeleteSelection(selection);
}

// ---- Reading the query class ----

int16_t ReadQueryClass(QueryDocument& document, const ItemAddress& queryClass, QueryClassContent& out) {
    out.Clear();
    int32_t item = FindQueryDocumentClass(document, TextQueryClassName, ClassTypeSearch);
    if (item == 0)
        return 0;
    // The address is stored in the document before the class is read, so it stays set even when
    // the reading below fails.
    document.m_queryClass.SetFromLibraryItem(&document, item);
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(&document, item, &error);
    if (error != 0)
        return error;
    if (reader.Lines() == nullptr)
        return 0;
    // A class with no lines at all has already returned 0 as an empty query. Lines without the
    // list flag are an error instead.
    if (!reader.LineListFlag())
        return ErrorQueryClassUnreadable;
    error = reader.BuildCondition(queryClass, out.condition, false);
    if (error != 0) {
        // Drops whatever the block holds by now, so a failed read does not leave the caller a
        // partial condition.
        out.Clear();
        return error;
    }
    out.hasCondition = out.condition.Length() > 0;

    PositionedLines positioned;
    reader.GetPositionedLines(positioned);
    // Empty slots (group 0) are skipped without leaving a gap. With slots 0 and 2 in use and slot
    // 1 empty, the references land in sort.fields[1] and sort.fields[2], because the count is
    // raised before it serves as the index.
    for (int32_t n = 0; n < positioned.count && out.sort.count < SortFieldLimit; ++n) {
        PositionedLines::Slot& slot = positioned.slots[n];
        if (slot.reference.m_group == 0) {
            slot.reference.Clear();
            continue;
        }
        SortField& field = out.sort.fields[++out.sort.count];
        field.reference.Init();
        field.reference.Assign(slot.reference);
        // The four flags of a sort line: descending, upper case, a new page
        // and a subtotal when the value changes.
        field.descending = slot.flags[0] ? 1 : 0;
        field.foldCase = slot.flags[1] ? 1 : 0;
        field.options[0] = slot.flags[2] ? 1 : 0;
        field.options[1] = slot.flags[3] ? 1 : 0;
        slot.reference.Clear();
    }
    // The loop above visits only slots below positioned.count; those from there to index 8 are
    // cleared here.
    for (int32_t n = positioned.count; n < 9; ++n)
        positioned.slots[n].reference.Clear();

    // These values stand when the class leaves an option unread: duplicates stay, connected file
    // classes are joined and the limit is 100000 rows.
    bool distinct = false;
    bool join = true;
    int32_t maximum = QueryDefaultMaximumRows;
    reader.GetLineOptions(distinct, join, maximum);
    out.distinct = distinct ? 1 : 0;
    out.joinConnected = join ? 1 : 0;
    out.maximumRows = maximum;

    // A reference makes one column, at its first line.
    reader.SetCurrentLine(0);
    while (reader.NextLine()) {
        if (!reader.IsKind1() || reader.Column7Bit0())
            continue;
        VariableReference reference;
        reference.Init();
        reader.GetReference(reference);
        // Lines naming A, B, A give the columns A, B. The repeat is cleared at once because
        // nothing keeps it; a new reference is not, since its entry in out.columns is cleared by
        // QueryClassContent::Clear.
        bool seen = false;
        for (const VariableReference& column : out.columns)
            seen = seen || column.Equals(reference, false);
        if (seen)
            reference.Clear();
        else
            out.columns.push_back(reference);
    }
    int32_t position = 0;
    int32_t group = 0;
    while (reader.NextSubReference(position, group)) {
        VariableReference fileClass;
        fileClass.Init();
        fileClass.SetAddress(queryClass);
        fileClass.m_group = group;
        fileClass.m_field = 0;
        out.fileClasses.push_back(fileClass);
    }
    // A query may come without columns, but without a file class there is nothing to take rows
    // from, so what was read so far is dropped.
    if (out.fileClasses.empty()) {
        out.Clear();
        return ErrorQueryClassUnreadable;
    }
    return 0;
}

// ---- The run ----

namespace {

// File, port, DDE and preview have no text of their own and share the channel text.
int32_t DestinationText(int16_t kind) {
    switch (kind) {
    case QueryToPrinter:
        return TextQueryToPrinter;
    case QueryToScreen:
        return TextQueryToScreen;
    case QueryToClipboard:
        return TextQueryToClipboard;
    case QueryToDdeServer:
        return TextQueryToDdeServer;
    default:
        return TextQueryToChannel;
    }
}

// A message already on the screen gets the new text, so a run started while one is shown does not
// open a second.
void ShowWorking(int32_t text) {
    if (UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(text, nullptr);
    else
        UserDialogs().showWorkingMessage(false, false, true, true, text, nullptr);
}

// The references as the selection takes them: ended by an unset one.
std::vector<VariableReference> Terminated(const std::vector<VariableReference>& references) {
    // Two references give three entries, the last one only initialised, so data() is a properly
    // ended array even for an empty list. The entries are assigned separately from the originals,
    // and the caller clears them with ClearAll.
    std::vector<VariableReference> out(references.size() + 1);
    for (size_t n = 0; n < references.size(); ++n) {
        out[n].Init();
        out[n].Assign(references[n]);
    }
    out.back().Init();
    return out;
}

void ClearAll(std::vector<VariableReference>& references) {
    for (VariableReference& reference : references)
        reference.Clear();
}

// The bound fields of the result columns, typed as their fields.
std::vector<SqlBoundField> BoundFieldsOf(const std::vector<VariableReference>& columns) {
    // The fields keep the order of the columns. BuildSelectStatement writes the same columns in
    // the same order, which is what matches a result column to its bound field.
    std::vector<SqlBoundField> fields;
    for (const VariableReference& column : columns) {
        SqlBoundField bound;
        ItemAddress address;
        OpenDataFile* link = nullptr;
        column.GetResolvedParts(address, bound.group, bound.field, link);
        FieldType type;
        if (RowServices().references.getFieldType(CurrentSession(), &column, type)) {
            bound.valueType = type.valueType;
            bound.subtype = type.subtype;
            bound.length = type.length;
        } else {
            // A column whose type cannot be found is bound as text of length 255 instead of
            // failing the run.
            bound.valueType = TypeCharacter;
            bound.length = 255;
        }
        fields.push_back(std::move(bound));
    }
    return fields;
}

// The rows of a run: the native selection's records or the session's rows.
class QueryRows {
public:
    virtual ~QueryRows() = default;
    virtual int16_t First() = 0;
    virtual int16_t Next() = 0;
    // Lets a source report that it has gone without being stepped. The selection overrides this; a
    // session finds its end through Next().
    virtual bool Ended() const { return false; }
};

// Reads the shared pointer anew at each step instead of keeping it. A run started from inside this
// one deletes the selection, and the null pointer then gives DataNotFound, the normal end of the
// rows, where a kept pointer would dangle.
class SelectionRows : public QueryRows {
public:
    explicit SelectionRows(DataSession* session) : m_session(session) {}
    int16_t First() override { return Step(StepFirst); }
    int16_t Next() override { return Step(StepNext); }
    bool Ended() const override { return QueryTool().selection == nullptr; }

private:
    int16_t Step(int16_t step) {
        if (QueryTool().selection == nullptr)
            return DataNotFound;
        return StepSelection(m_session, QueryTool().selection, step);
    }
    DataSession* m_session;
};

class SessionRows : public QueryRows {
public:
    SessionRows(SqlSession& session, int32_t limit) : m_session(session), m_limit(limit) {}
    // The session moves forward only, so First and Next are the same fetch, and the first row
    // counts towards the limit too.
    int16_t First() override { return Fetch(); }
    int16_t Next() override { return Fetch(); }

private:
    int16_t Fetch() {
        // A limit of 0 or less means no limit. With a limit of 2, two fetches succeed and the
        // third gives DataNotFound without asking the session.
        if (m_limit > 0 && m_rows >= m_limit)
            return DataNotFound;
        int16_t code = FetchSqlSessionBoundCells(m_session);
        if (code == 0)
            ++m_rows;
        return code;
    }
    SqlSession& m_session;
    int32_t m_limit;
    int32_t m_rows = 0;
};

// The interval of the run's own poll between rows (the report polls at
// each line it prints): 0, at most one poll a tick (a sixtieth of a
// second).
constexpr int32_t RowPollTicks = 0;

// While a run prints: whether a poll answered that the user stops, the
// report's own polls among them (a report stopped so ends its record with
// false, as any end of output does). The poll in place before is the one
// asked, and is put back however the run ends.
class StopWatch {
public:
    // When Poll is already installed, the outer watch's own poll is taken over. Otherwise Poll
    // would find this watch on top and call itself without end.
    StopWatch() : m_outer(Watching()), m_poll(UserDialogs().pollForCancel.Installation()) {
        // A run inside a run (started from an event of the first) asks the
        // poll the outer one asks.
        if (m_poll == Poll && m_outer != nullptr)
            m_poll = m_outer->m_poll;
        Watching() = this;
        UserDialogs().pollForCancel = Poll;
    }
    ~StopWatch() {
        UserDialogs().pollForCancel = m_poll;
        Watching() = m_outer;
    }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;
    bool Stopped() const { return m_stopped; }

private:
    static StopWatch*& Watching() {
        static StopWatch* watching = nullptr;
        return watching;
    }
    // Has no object of its own, so it finds its watch through Watching(). A stop is remembered in
    // m_stopped even if later polls answer false, because PrintRows asks for it only after
    // printRecord has returned.
    static bool Poll(bool quiet) {
        StopWatch* watch = Watching();
        bool stop = watch->m_poll != nullptr && watch->m_poll(quiet);
        watch->m_stopped = watch->m_stopped || stop;
        return stop;
    }
    StopWatch* m_outer;
    Service<bool(bool)>::Function m_poll;
    bool m_stopped = false;
};

// Prints the report once a row; the result of the printing (0, 3 when the
// user stopped it, 1 when the report did not start, or a fetch's error).
int16_t PrintRows(QueryDocument& document, const QueryRunRequest& request, int16_t kind, QueryRows& rows) {
    QueryReportServices& reports = QueryReports();
    UserDialogs().setWorkingMessageText(DestinationText(kind), nullptr);
    UserDialogs().setWorkingMessageProgress(0, 0, false);
    // The first row is fetched before the report starts, so an empty result prints nothing; its
    // DataNotFound becomes 0 in RunQueryReport.
    int16_t code = rows.First();
    if (code != 0)
        return code;
    if (!reports.startReport(request.queryClass, kind, request.passDocument != 0 ? &document : nullptr))
        return 1;
    int32_t printed = 0;
    StopWatch watch;
    int32_t rowPollsUnread = 0;
    while (code == 0) {
        // Progress goes in tens, with the rest reported after the loop: 23 records give two steps
        // of 10 and a last one of 23 % 10 = 3.
        if (++printed % 10 == 0 && kind != QueryToScreen)
            UserDialogs().setWorkingMessageProgress(0, 10, true);
        if (!reports.printRecord()) {
            // printRecord answers false both for a stop by the user and for output that ended by
            // itself. Only the stop becomes an error; otherwise code stays 0.
            if (watch.Stopped()) {
                reports.markEnded();
                code = ErrorCancelled;
            }
            break;
        }
        // Printing a record can start another run that deletes the selection, so this is asked
        // before the next step.
        if (rows.Ended())
            break;
        if (SharedIdleWait(rowPollsUnread, false, RowPollTicks)) {
            reports.markEnded();
            code = ErrorCancelled;
            break;
        }
        // The usual way out of the loop: DataNotFound after the last row, or the error of a failed
        // fetch.
        code = rows.Next();
    }
    if (kind != QueryToScreen)
        UserDialogs().setWorkingMessageProgress(0, printed % 10, true);
    reports.endReport();
    return code;
}

int16_t RunNative(QueryDocument& document, const QueryRunRequest& request, int16_t kind) {
    QueryClassContent query;
    int16_t error = ReadQueryClass(document, request.queryClass, query);
    if (error != 0)
        return error;
    QueryReports().setSortFields(query.sort);
    // The set ends the walk when the search returns to an item it has already met, so it cannot go
    // round for ever.
    std::set<int32_t> seen;
    for (int32_t item = 0;
         document.FindItemOfType(item, ClassTypeFile, nullptr, true, true) && seen.insert(item).second;)
        SetFileClassMode(&document, item, 2);
    // Has to follow the loop above, which gives the document's file classes mode 2; in the other
    // order it would overwrite the mode 1 of the query's own classes.
    for (const VariableReference& fileClass : query.fileClasses)
        SetFileClassMode(&document, fileClass.m_group, 1);
    ReplaceDefaultDataFile(&document, nullptr, request.dataFile, true, false, 0, true);

    // From here CurrentSession() is the secondary session, so there must be no early return before
    // SwitchToMainSession below.
    int16_t result = SwitchToSecondarySession();
    if (result == 0) {
        std::vector<VariableReference> classes = Terminated(query.fileClasses);
        std::vector<VariableReference> distinct = Terminated(query.columns);
        Selection* selection = nullptr;
        // The columns matter to the selection only for a distinct query, so null goes in
        // otherwise. The join option is passed turned round: joinConnected 1 gives false.
        result = CreateSortedSelection(CurrentSession(), query.distinct != 0 ? distinct.data() : nullptr,
                                       classes.data(), query.hasCondition ? &query.condition : nullptr,
                                       &query.sort, false, query.joinConnected == 0, query.distinct != 0,
                                       query.maximumRows, selection, false, nullptr);
        ClearAll(classes);
        ClearAll(distinct);
        // Stored before the result is tested, so a selection handed back by a failed call is
        // deleted as well.
        QueryTool().selection = selection;
        if (result != 0) {
            DeleteQuerySelection();
        } else {
            SelectionRows rows(CurrentSession());
            result = PrintRows(document, request, kind, rows);
        }
    }
    // An error pending in the session replaces the result, even a result of 0. It must be read
    // before the switch back, while CurrentSession() is still the session the run used.
    if (DataSession* session = CurrentSession(); session != nullptr && session->PendingError() != 0)
        result = ReportDataError(27);
    DeleteQuerySelection();
    SwitchToMainSession();
    return result;
}

} // namespace

// Adds to out without emptying it first, so out should be fresh. It holds pointers to vector
// elements, so adding to query.columns or query.fileClasses afterwards could leave them dangling.
// Of the sort flags, only descending is carried over.
void FillSelectQuery(QueryClassContent& query, SelectQuery& out) {
    for (VariableReference& column : query.columns)
        out.columns.push_back(&column);
    for (VariableReference& fileClass : query.fileClasses)
        out.fileClasses.push_back(&fileClass);
    out.distinct = query.distinct;
    out.joinConnected = query.joinConnected;
    out.maximumRows = query.maximumRows;
    out.condition = query.hasCondition ? &query.condition : nullptr;
    for (int16_t n = 1; n <= query.sort.count && n <= QuerySortLimit; ++n)
        out.sort.push_back({&query.sort.fields[n].reference, query.sort.fields[n].descending != 0});
}

namespace {

int16_t RunSql(QueryDocument& document, const QueryRunRequest& request, int16_t kind) {
    SqlSession* session = document.Session();
    bool live = false;
    // The document's session pointer is only compared until it turns up among the open sessions,
    // since a closed session must not be used. A null pointer is not found either, and the run
    // gives 1.
    for (SqlSession* open = NextSqlSession(nullptr); open != nullptr; open = NextSqlSession(open))
        live = live || open == session;
    if (!live)
        return 1;
    QueryClassContent query;
    int16_t error = ReadQueryClass(document, request.queryClass, query);
    if (error != 0)
        return error;
    SelectQuery select;
    FillSelectQuery(query, select);
    DataStatementNames names(request.queryClass);
    std::string text;
    int32_t limit = 0;
    // The statement's text carries no row limit. The maximum comes back in limit, and SessionRows
    // stops the fetching there.
    error = BuildSelectStatement(names, select, text, nullptr, limit, false);
    if (error != 0)
        return error;
    // The rows come sorted; the report's levels follow the same fields.
    QueryReports().setSortFields(query.sort);
    error = BindSqlSessionFields(*session, BoundFieldsOf(query.columns));
    if (error == 0)
        error = ExecuteSqlSessionText(*session, text);
    if (error != 0) {
        UnbindSqlSessionFields(*session);
        return error;
    }
    SessionRows rows(*session, limit);
    int16_t result = PrintRows(document, request, kind, rows);
    // Unbound only after printing, because the report's fields read each row's values from the
    // bound fields.
    UnbindSqlSessionFields(*session);
    return result;
}

} // namespace

int16_t RunQueryReport(QueryDocument& document, QueryRunRequest request) {
    QueryReportServices& reports = QueryReports();
    if (reports.outputInProgress())
        reports.endCurrentRun();
    DeleteQuerySelection();

    int32_t reportItem = FindQueryDocumentClass(document, TextQueryReportName, ClassTypeReport);
    if (reportItem == 0)
        return 1;
    // Comes before the calls that set the screen target and output option, since it clears the
    // print settings they write to.
    reports.readSettings(&document, reportItem);

    int16_t kind = request.destination;
    if (kind == QueryToBeChosen) {
        if (request.screenTarget != nullptr) {
            kind = QueryToScreen;
        } else if (request.ask != 0) {
            // Returns before the channel is checked or a working message is shown. The action
            // comes back through RunQuery with a destination set and goes through those steps
            // then.
            auto action = std::make_unique<QueryRunAction>(&document, request.queryClass, nullptr, request.dataFile,
                                                           QueryToBeChosen, 0);
            return reports.openDestinationDialog(std::move(action));
        } else {
            kind = QueryToPrinter;
        }
    }
    if (kind == QueryToScreen || kind == QueryToPreview)
        reports.setScreenTarget(request.screenTarget);
    reports.setOutputOption(request.ask, request.option);
    if (int16_t error = reports.checkChannel(kind))
        return error;
    if (kind == QueryToPrinter && request.printerDialog != 0 && !reports.printerDialog())
        return ErrorCancelled;

    ShowWorking(document.IsSql() ? TextQueryReadingSql : TextQueryReadingNative);
    int16_t result = document.IsSql() ? RunSql(document, request, kind) : RunNative(document, request, kind);
    reports.closeChannel(kind);
    // The reverse of the call in RunNative: the data file that took the place of null there is
    // replaced by null here.
    if (!document.IsSql())
        ReplaceDefaultDataFile(&document, request.dataFile, nullptr, true, false, 0, false);
    UserDialogs().closeWorkingMessage();
    // Running out of rows is how a complete run ends, so DataNotFound is no error to the caller.
    return result == DataNotFound ? 0 : result;
}

int16_t RunQuery(QueryDocument* document, QueryRunRequest request) {
    if (document == nullptr)
        return 1;
    // A run started from inside a run of the same document (its destination
    // chosen at once) leaves the document to the outer run's end.
    bool outer = document->m_running == 0;
    document->m_running = 1;
    if (outer)
        document->m_waitEnded = 0;
    int16_t result = RunQueryReport(*document, request);
    if (!outer) {
        document->m_waitEnded = 1;
        return result;
    }
    document->m_running = 0;
    // Repeats the conditions for opening the destination dialog: while it is open, the action
    // still points at the document. If the dialog chooses at once, an inner RunQuery sets
    // m_waitEnded to 1, so waits is false here and a document due to close is deleted now.
    bool waits = request.ask != 0 && request.destination == QueryToBeChosen && request.screenTarget == nullptr &&
                 document->m_waitEnded == 0;
    if (!waits && (document->m_closeAfterRun != 0 || document->IsMarkedForDeletion())) {
        // After this the caller's document pointer is dead, so a caller may use the result but not
        // the document.
        document->Close();
        delete document;
    }
    return result;
}

// ---- The run that waits for its destination ----

QueryRunAction::QueryRunAction(QueryDocument* document, const ItemAddress& queryClass, void* screenTarget,
                               OpenDataFile* dataFile, int16_t destination, int16_t option)
    : PendingAction(QueryRunActionKind), m_document(document), m_queryClass(queryClass),
      m_screenTarget(screenTarget), m_dataFile(dataFile), m_destination(destination), m_option(option) {}

void QueryRunAction::Run() {
    if (m_destination == QueryToBeChosen) {
        // A document still running is deleted by the run's end.
        if (m_document != nullptr && m_document->m_running != 0)
            m_document->m_waitEnded = 1;
        else
            QueryDocument::DeleteIfMarked(m_document);
        return;
    }
    QueryRunRequest request;
    request.queryClass = m_queryClass;
    request.screenTarget = m_screenTarget;
    request.dataFile = m_dataFile;
    // The destination is settled by now, so ask no longer opens the dialog; it goes on to
    // setOutputOption together with the option.
    request.ask = m_option != 0 ? 1 : 0;
    request.destination = m_destination;
    request.option = m_option;
    request.printerDialog = 1;
    request.passDocument = 0;
    // The document may be deleted in this call, so m_document must not be used after it.
    int16_t result = RunQuery(m_document, request);
    if (result >= 100)
        ShowOkMessage(result, nullptr);
}

// The copy points at the same document and data file and carries the destination and option set so
// far.
std::unique_ptr<PendingAction> QueryRunAction::Clone() const {
    return std::make_unique<QueryRunAction>(m_document, m_queryClass, m_screenTarget, m_dataFile, m_destination,
                                            m_option);
}

void InstallQueryDestinationStandIn() {
    if (QueryReports().openDestinationDialog.Installed())
        return;
    // The destination is read when the dialog is asked for, not at installation, so a later change
    // to it counts. The action has finished by the time its pointer goes out of scope.
    QueryReports().openDestinationDialog = [](std::unique_ptr<QueryRunAction> action) -> int16_t {
        action->SetDestination(QueryDestinationStandIn(), 0);
        action->Run();
        return 0;
    };
}
