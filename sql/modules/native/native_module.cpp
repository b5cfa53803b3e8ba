// The native SQL access module: the program's SQL sessions on the program's
// own data files, through its callback.
//
// The data source is the name of a data file, which log-on asks the program
// to open as the connection's file list (callback request 13); without one
// the statements reach the file classes of the open libraries. The module
// reads each statement's text into a parse tree (native_sql_reader.h) and
// hands it to the program (callback request 3); a SELECT comes back as a
// query builder, whose result columns (requests 9 and 10) are described as
// addresses of the program's own value cells, one row per batch, stepped
// by requests 4 and 5 and freed by request 6 when the statement ends. The
// listings of classes (request 12), of a class's fields (13) and of its
// indexes (16) come from callback requests 1, 2 and 11 as rows of text.
//
// Each statement commits on its own: commit mode 1 is the only one, and
// commit mode 0 and roll back are refused. A failure answers -1 and leaves
// its number and text for the information record.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sql/modules/native/native_sql_reader.h"
#include "sql/modules/protocol/module_batch.h"
#include "sql/modules/protocol/sql_module_protocol.h"

namespace {

// The step that answers the end of the rows.
constexpr int16_t EndOfRows = 22;

// Holds what the sessions of one connection share: the program's callback and the last failure.
// The text is a fixed room rather than a string, so a longer message is cut to fit.
struct Connection {
    SqlModuleCallbackFunction callback = nullptr;
    int32_t errorCode = 0;
    char errorText[SqlModuleErrorTextRoom] = {};
};

// Runs one statement at a time, whose rows come either from listing texts kept here or from a
// query builder the program keeps. The two do not mix, because Execute and Listing both begin with
// EndStatement, which drops whichever was there. The parsed tree and its prepared flag outlive
// that, so a prepared statement can be executed again.
struct Session : SqlModuleBatch {
    Connection* connection = nullptr;
    // Counts for listings alone; the columns of a SELECT are laid out for one row whatever is set
    // here.
    int32_t batchRows = SqlModuleDefaultBatchRows;
    // The rows of a listing (requests 12, 13 and 16), delivered as text.
    bool listing = false;
    std::vector<std::string> listingNames;
    // A row must hold as many texts as listingNames has names, since Fetch picks a text by the
    // column number laid out from those names: 1 for classes, 7 for fields, 2 for indexes.
    std::vector<std::vector<std::string>> listingRows;
    // The index of the next listing row to deliver; it equals the number of rows once the listing
    // is used up.
    size_t listed = 0;
    NativeSqlReader reader;
    // True while the reader holds a complete tree. A Prepare that fails clears it, because the
    // reader empties its statement then.
    bool prepared = false;
    // The handle of the program's builder, or 0 when there is none. The session owes the program
    // its release, which EndStatement carries out.
    SqlWord builder = 0;
    bool stepped = false;
    // Remembers the end, so that a further fetch does not step the builder again.
    bool atEnd = false;
    bool described = false;
};

// Replaces the failure before it. A null text is stored as an empty one, and a cut text still ends
// in a zero byte.
void SetError(Connection* connection, int32_t code, const char* text) {
    connection->errorCode = code;
    std::snprintf(connection->errorText, sizeof connection->errorText, "%s", text != nullptr ? text : "");
}

// Serves the failures the module finds itself. They share the number 1, so only the text tells
// them apart.
int32_t Fail(Connection* connection, const char* text) {
    SetError(connection, 1, text);
    return -1;
}

// The program's pending message as the module's error.
int32_t FailFromProgram(Connection* connection) {
    // Starts empty, so that number 1 and the stock sentence below are used when there is no
    // callback or the record comes back unfilled.
    SqlErrorTextRecord record{nullptr, 0};
    if (connection->callback != nullptr)
        connection->callback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&record));
    SetError(connection, record.number != 0 ? record.number : 1,
             record.text != nullptr ? record.text : "The program refused the statement.");
    return -1;
}

// May be called with nothing open: a builder of 0 asks nothing of the program. The handle is set
// to 0 once given back, so a second call cannot free it again.
void EndStatement(Session* session) {
    if (session->builder != 0 && session->connection->callback != nullptr)
        session->connection->callback(SqlCallbackFreeBuilder, session->builder);
    session->builder = 0;
    session->listing = false;
    session->listingRows.clear();
    session->listed = 0;
    session->stepped = false;
    session->atEnd = false;
    session->described = false;
    session->set.columnCount = 0;
}

int32_t Execute(Session* session, const SqlColumnSet* binds) {
    Connection* connection = session->connection;
    if (!session->prepared)
        return Fail(connection, "No statement is prepared.");
    // An earlier run must end first. Otherwise its handle would be overwritten below and its
    // builder would never be given back.
    EndStatement(session);
    // The record points at the reader's own tree rather than a copy, so the reader must not read
    // another text during the call.
    SqlTextServiceRecord record{&session->reader.Statement(), 0, 0, binds};
    if (connection->callback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record)) != 0)
        return FailFromProgram(connection);
    session->builder = record.builder;
    return 0;
}

int32_t Describe(Session* session, SqlDescribeRecord* record) {
    record->result = nullptr;
    record->programBuffers = 0;
    if (session->listing) {
        // One shape per name, left at its defaults, since a listing's cells are all delivered as
        // bytes of text.
        std::vector<SqlModuleColumnShape> shapes(session->listingNames.size());
        LayOutSqlModuleBatch(*session, session->batchRows, std::move(shapes), session->listingNames);
        session->described = true;
        record->result = &session->set;
        return 0;
    }
    // A statement without a builder has no columns to describe; that is a success with a null
    // result, not an error.
    if (session->builder == 0)
        return 0;
    Connection* connection = session->connection;
    SqlColumnCountRecord count{session->builder, 0};
    if (connection->callback(SqlCallbackColumnCount, reinterpret_cast<SqlWord>(&count)) != 0)
        return FailFromProgram(connection);
    std::vector<SqlModuleColumnShape> shapes;
    std::vector<std::string> names;
    for (int32_t c = 1; c <= count.count; ++c) {
        // The column's number goes in through the same field its type is read from afterwards, so
        // the record is built anew for each column.
        SqlDescribeColumnRecord column{
            nullptr, c, 0, 0, 0, session->builder, session->reader.Statement().select};
        if (connection->callback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&column)) != 0)
            return FailFromProgram(connection);
        // The cell is as wide as a pointer because it carries the address of the program's value;
        // the column's own type travels beside it.
        shapes.push_back({SqlTypeCellAddress, static_cast<int16_t>(column.columnOrType),
                          static_cast<int32_t>(sizeof(void*))});
        names.emplace_back(column.text != nullptr ? column.text : "");
    }
    // The cells are the builder's: one row at a time.
    LayOutSqlModuleBatch(*session, 1, std::move(shapes), std::move(names));
    session->described = true;
    record->result = &session->set;
    return 0;
}

int32_t Fetch(Session* session, const SqlFetchRecord* record) {
    if (session->listing) {
        if (!session->described)
            return SqlResultNoMoreRows;
        // The row cursor moves only in the last of the three functions, so the cells of one row
        // are read from the same listing row.
        return FetchSqlModuleRows(
            *session, record, [session] { return session->listed < session->listingRows.size(); },
            [session](int32_t r, int32_t c) {
                const std::string& text = session->listingRows[session->listed][static_cast<size_t>(c)];
                PutSqlModuleBytes(*session, r, c, text.data(), static_cast<int32_t>(text.size()));
                return 0;
            },
            [session] {
                ++session->listed;
                return 0;
            });
    }
    // Cleared before any of the returns below, so a fetch that fails or finds the end does not
    // leave the count of the row before.
    session->set.rowsDelivered = 0;
    session->set.nextRow = 0;
    if (session->builder == 0 || !session->described || session->atEnd || record->rowsWanted < 1)
        return SqlResultNoMoreRows;
    Connection* connection = session->connection;
    SqlStepRecord step{session->builder, 0, &session->set};
    int16_t request = session->stepped ? SqlCallbackNextStep : SqlCallbackFirstStep;
    // Set before the call, so even after a failed first step the next fetch asks for the next row
    // instead of starting over.
    session->stepped = true;
    if (connection->callback(request, reinterpret_cast<SqlWord>(&step)) != 0) {
        // The end of the rows also comes as a non-zero answer. Only the end flag tells it from a
        // failure, so it is tested before the pending message is asked for.
        if (step.atEnd != 0) {
            session->atEnd = true;
            return SqlResultNoMoreRows;
        }
        return FailFromProgram(connection);
    }
    session->set.rowsDelivered = 1;
    return 0;
}

// The type name of a field's value type, as the program reads it back.
const char* TypeName(int16_t valueType) {
    // Each name given here is also one that the reader's TypeCode accepts for a column, so a
    // listed type can be written back in a CREATE TABLE.
    switch (valueType) {
    case 21:
        return "CHAR";
    case 22:
        return "BOOLEAN";
    case 23:
        return "DATETIME";
    case 24:
        return "SMALLINT";
    case 25:
        return "FLOAT";
    case 26:
        return "INTEGER";
    case 27:
        return "PICTURE";
    case 28:
        return "BLOB";
    case 29:
        return "LIST";
    default:
        return "TEXT";
    }
}

// Takes the length from the count and not from a closing zero byte, which the node's text
// therefore need not have.
std::string Counted(uint8_t length, const char* text) {
    return std::string(text, length);
}

// Request 12: the file classes; 13: the seven description columns of a
// class's fields; 16: the indexes of a class by kind (0 unique, 1 not
// unique, 2 all). The program's lists are given back once read.
int32_t Listing(Session* session, int32_t code, SqlWord argument) {
    Connection* connection = session->connection;
    EndStatement(session);
    session->listing = true;
    if (code == SqlRequestCommand) {
        session->listingNames = {"NAME"};
        SqlClassListRecord record{nullptr};
        if (connection->callback(SqlCallbackListClasses, reinterpret_cast<SqlWord>(&record)) != 0)
            return FailFromProgram(connection);
        for (const SqlClassNameNode* node = record.head; node != nullptr; node = node->next)
            session->listingRows.push_back({Counted(node->length, node->name)});
        // The rows hold copies of the names, so the list can go back at once; its nodes must not
        // be read after this call.
        SqlFreeMemoryRecord free{SqlPoolClassNames};
        connection->callback(SqlCallbackFreeMemory, reinterpret_cast<SqlWord>(&free));
        return 0;
    }
    if (code == SqlRequestCommandText) {
        session->listingNames = {"NAME", "TYPE", "LENGTH", "SUBTYPE", "NULL", "WIDTH", "TEXT"};
        SqlFieldListRecord record{};
        // A missing class name becomes an empty one, and a name longer than the record's room is
        // cut.
        std::snprintf(record.className, sizeof record.className, "%s",
                      argument != 0 ? reinterpret_cast<const char*>(argument) : "");
        if (connection->callback(SqlCallbackListFields, reinterpret_cast<SqlWord>(&record)) != 0)
            return FailFromProgram(connection);
        for (const SqlFieldNode* node = record.head; node != nullptr; node = node->next)
            session->listingRows.push_back({Counted(node->nameLength, node->name), TypeName(node->valueType),
                                            std::to_string(node->length), std::to_string(node->subtype),
                                            node->nullable != 0 ? "NULL" : "NOT NULL", "",
                                            Counted(node->descriptionLength, node->description)});
        SqlFreeMemoryRecord free{SqlPoolFields};
        connection->callback(SqlCallbackFreeMemory, reinterpret_cast<SqlWord>(&free));
        return 0;
    }
    const auto* kindRecord = reinterpret_cast<const SqlTextKindRecord*>(argument);
    // Without a record or a kind the listing is that of unique indexes, kind 0.
    int16_t kind = kindRecord != nullptr && kindRecord->kind != nullptr ? *kindRecord->kind : 0;
    session->listingNames = {"NAME", "UNIQUE"};
    SqlIndexListRecord record{};
    std::snprintf(record.className, sizeof record.className, "%s",
                  kindRecord != nullptr && kindRecord->text != nullptr ? kindRecord->text : "");
    // A kind outside 0 to 2 asks for all indexes: 5 gives filter 2. The UNIQUE column is "1" for
    // kind 0 and "0" for kind 1; for other kinds it stays empty, as the rows then mix both sorts.
    record.filter = static_cast<uint8_t>(kind < 0 || kind > 2 ? 2 : kind);
    if (connection->callback(SqlCallbackListIndexes, reinterpret_cast<SqlWord>(&record)) != 0)
        return FailFromProgram(connection);
    // One row per index: the list holds a node per segment.
    for (const SqlIndexSegmentNode* node = record.head; node != nullptr; node = node->next)
        if (node->segment == 1)
            session->listingRows.push_back(
                {std::string(node->indexName, strnlen(node->indexName, sizeof node->indexName)),
                 kind == 0   ? "1"
                 : kind == 1 ? "0"
                             : ""});
    SqlFreeMemoryRecord free{SqlPoolIndexes};
    connection->callback(SqlCallbackFreeMemory, reinterpret_cast<SqlWord>(&free));
    return 0;
}

// Also answers without a connection, giving the number 0 and an empty text.
int32_t Information(Connection* connection, SqlSessionInfoRecord* info) {
    return AnswerSqlModuleInformation(info, "NATIVE", connection != nullptr ? connection->errorCode : 0,
                                      connection != nullptr ? connection->errorText : "");
}

void CloseDatabase(Connection* connection) {
    if (connection->callback != nullptr)
        connection->callback(SqlCallbackCloseFileList, 0);
}

} // namespace

// Answers the requests that need only a connection in the first switch. Past the null check every
// request works on a session, so a new request belongs in the switch that matches what it uses.
ZERVA_SQL_MODULE_EXPORT int32_t sqlmain(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                                        SqlWord, SqlWord) {
    SqlModuleCall<Connection, Session> call;
    if (int32_t answer = 0; BeginSqlModuleCall(request, sessionWord, block, CloseDatabase, call, answer))
        return answer;
    const int32_t code = call.code;
    Connection* connection = call.connection;
    Session* session = call.session;
    const SqlWord argument = call.argument;
    // A block without a callback leaves the one kept from an earlier request in force.
    if (block->callback != nullptr)
        connection->callback = block->callback;
    // A new request starts with no error, except the two that only ask for information or text:
    // clearing it there would wipe the failure the caller is about to read.
    if (code != SqlRequestInformation && code != SqlRequestText)
        SetError(connection, 0, "");
    if (session != nullptr)
        session->connection = connection;
    switch (code) {
    case SqlRequestLogOn: {
        auto* record = reinterpret_cast<SqlLogOnRecord*>(argument);
        if (record == nullptr || connection->callback == nullptr)
            return -1;
        const char* file = record->dataSource != nullptr ? record->dataSource : "";
        // Without a data source there is no file list to open, and the log-on succeeds as it is.
        if (file[0] == 0)
            return 0;
        if (connection->callback(SqlCallbackOpenFileList, reinterpret_cast<SqlWord>(file)) != 0)
            return FailFromProgram(connection);
        return 0;
    }
    case SqlRequestLogOff:
        CloseDatabase(connection);
        return 0;
    case SqlRequestReleaseSession:
        return ReleaseSqlModuleSession(sessionWord, session, EndStatement);
    case SqlRequestInformation:
        return argument != 0 ? Information(connection, reinterpret_cast<SqlSessionInfoRecord*>(argument))
                             : -1;
    case SqlRequestText:
        return AnswerSqlModuleText(reinterpret_cast<SqlTextRecord*>(argument), '?');
    case SqlRequestCommit:
        return 0;
    case SqlRequestRollback:
        return Fail(connection, "Each statement commits on its own: there is nothing to roll back.");
    case SqlRequestCommitMode:
        return argument == 1
                   ? 0
                   : Fail(connection, "Each statement commits on its own: only commit mode 1 is given.");
    default:
        break;
    }
    if (session == nullptr)
        return -1;
    // The new row count is used when a listing is next described; a batch already laid out keeps
    // its size.
    if (code == SqlRequestSetNumber)
        return SetSqlModuleBatchRows(reinterpret_cast<const SqlNumberRecord*>(argument), session->batchRows);
    switch (code) {
    case SqlRequestEndStatement:
        EndStatement(session);
        return 0;
    case SqlRequestPrepare: {
        auto* record = reinterpret_cast<SqlPrepareRecord*>(argument);
        if (record == nullptr || record->text == nullptr || record->length < 0)
            return -1;
        // The statement must end before Read, which destroys the nodes of the old tree that its
        // builder was made from.
        EndStatement(session);
        std::string error;
        session->prepared =
            session->reader.Read(WithSqlModuleNumberedMarkers(record->text, record->length, '?'), error);
        return session->prepared ? 0 : Fail(connection, error.c_str());
    }
    case SqlRequestExecute:
        return Execute(session, reinterpret_cast<const SqlColumnSet*>(argument));
    case SqlRequestDescribe:
        return argument != 0 ? Describe(session, reinterpret_cast<SqlDescribeRecord*>(argument)) : -1;
    case SqlRequestFetch:
        return argument != 0 ? Fetch(session, reinterpret_cast<const SqlFetchRecord*>(argument)) : -1;
    case SqlRequestLongValue:
        return argument != 0 ? DeliverSqlModuleLong(*session, reinterpret_cast<SqlCallbackRequest*>(argument))
                             : -1;
    case SqlRequestCommand:
    case SqlRequestCommandText:
    case SqlRequestTextKind:
        return Listing(session, code, argument);
    default:
        return Fail(connection, "The native module does not give that request.");
    }
}
