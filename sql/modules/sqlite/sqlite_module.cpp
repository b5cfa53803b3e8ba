// The SQLite access module: the program's SQL sessions on an SQLite
// database file.
//
// The data source is the database file's name (empty: a database in
// memory), opened as a plain file name, never as a URI; the user name and
// the password are not used. The module's context word holds the
// connection (one database handle), each session's module word a session
// (one prepared statement and the buffers of its result).
//
// Statement text comes with the placeholder "?" in style 1 ("?1", "?2"),
// and the program's bind markers ("@[", 255, the 16-bit number, "]") are
// turned into "?n" too, so every bind goes by its number. A result's
// columns take their module codes and widths from the declared types:
// integers 3 (BIGINT 5, so no value wraps; a value beyond 32 bits in a
// column of code 3 is an error), reals 5, texts 1 (VARCHAR(n) n wide, other
// texts 255), blobs 8, dates as "YYYY-MM-DD HH:MM:SS" (9, 13, 14) and
// booleans 0 and 1. A text or blob longer than its width goes as a long
// value through request 32. In commit mode 0 a transaction begins before
// the next statement; commit and roll back end it. A failure answers -1
// and leaves the server's code and text for the information record.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sql/modules/protocol/module_batch.h"
#include "sql/modules/protocol/sql_module_protocol.h"

namespace {


// The error of the latest failing request is kept here rather than in a session, because the
// information request is answered from the connection alone. sqlmain clears it at the start of
// other requests, so the program has to ask for it before it sends the next statement.
struct Connection {
    sqlite3* db = nullptr;
    // Describe reads this when it lays out the buffers, so a number set by SqlRequestSetNumber
    // counts from the next Describe on and leaves a batch already laid out as it is.
    int32_t batchRows = SqlModuleDefaultBatchRows;
    // Commit mode 0: a transaction is begun before the next statement.
    bool manualCommit = false;
    int32_t errorCode = 0;
    char errorText[SqlModuleErrorTextRoom] = {};
};

// Goes through prepare, execute, describe and fetch in that order. Execute already steps to the
// first row, so a row is in hand when Describe has to choose the types of expressions, and that
// same row is the first one Fetch delivers.
struct Session : SqlModuleBatch {
    Connection* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    // A row has been stepped to and not yet delivered.
    bool rowPending = false;
    // Set once the batch buffers fit the current result. While it is false Fetch answers that
    // there are no more rows, since PutValue would otherwise write into buffers laid out for
    // another result.
    bool described = false;
};

// The text is copied, so a caller may free SQLite's message right after. One longer than the room
// is cut and still ends with a zero, and a null text becomes an empty one.
void SetError(Connection* connection, int32_t code, const char* text) {
    if (connection == nullptr)
        return;
    connection->errorCode = code;
    std::snprintf(connection->errorText, sizeof connection->errorText, "%s", text != nullptr ? text : "");
}

// Without a text it asks the database handle for its latest error, so it has to be called before
// another SQLite call on that handle replaces it. With a text, or with no open database, the code
// is 1. The answer is -1 in either case, which lets callers return it directly.
int32_t Fail(Connection* connection, const char* text = nullptr) {
    if (connection != nullptr && text == nullptr && connection->db != nullptr)
        SetError(connection, sqlite3_extended_errcode(connection->db), sqlite3_errmsg(connection->db));
    else
        SetError(connection, 1, text);
    return -1;
}

void ClearError(Connection* connection) {
    if (connection != nullptr) {
        connection->errorCode = 0;
        connection->errorText[0] = 0;
    }
}

// Brings the session back to having no statement. The two flags go with the statement, as they
// speak of its rows, and the gathered long values are dropped because they belong to the result
// that ends here. Calling it with no statement does no harm.
void EndStatement(Session* session) {
    if (session->statement != nullptr)
        sqlite3_finalize(session->statement);
    session->statement = nullptr;
    session->rowPending = false;
    session->described = false;
    session->longValues.clear();
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Begins the transaction of commit mode 0 when none is open.
int32_t BeginWhenManual(Connection* connection) {
    // SQLite reports autocommit as 0 while a transaction is open, and a second BEGIN inside one
    // would fail, so nothing is sent then. The transaction stays open over any number of
    // statements until a commit, a roll back or a change of the commit mode.
    if (!connection->manualCommit || sqlite3_get_autocommit(connection->db) == 0)
        return 0;
    char* message = nullptr;
    if (sqlite3_exec(connection->db, "BEGIN", nullptr, nullptr, &message) != SQLITE_OK) {
        SetError(connection, sqlite3_extended_errcode(connection->db), message);
        sqlite3_free(message);
        return -1;
    }
    return 0;
}

int32_t Execute(Connection* connection, const char* text) {
    if (connection->db == nullptr)
        return Fail(connection, "The database is not open.");
    char* message = nullptr;
    if (sqlite3_exec(connection->db, text, nullptr, nullptr, &message) != SQLITE_OK) {
        SetError(connection, sqlite3_extended_errcode(connection->db), message);
        sqlite3_free(message);
        return -1;
    }
    return 0;
}

// The old statement is ended first, so a failure leaves the session with none rather than with the
// one before. In commit mode 0 the transaction begins here already; the execute request checks
// again, because a commit between the two ends it while the prepared statement lives on.
int32_t Prepare(Session* session, const std::string& text) {
    Connection* connection = session->connection;
    EndStatement(session);
    if (connection->db == nullptr)
        return Fail(connection, "The database is not open.");
    if (BeginWhenManual(connection) != 0)
        return -1;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection->db, text.c_str(), static_cast<int>(text.size()), &session->statement,
                           &tail) != SQLITE_OK) {
        session->statement = nullptr;
        return Fail(connection);
    }
    // SQLite answers SQLITE_OK with a null statement for a text of blanks or comments alone, so
    // this case has to be told apart from success.
    if (session->statement == nullptr)
        return Fail(connection, "The statement is empty.");
    return 0;
}

// Steps the statement once: 0 with a row pending or done, -1 on failure.
int32_t Step(Session* session) {
    int rc = sqlite3_step(session->statement);
    if (rc == SQLITE_ROW) {
        session->rowPending = true;
        return 0;
    }
    session->rowPending = false;
    if (rc == SQLITE_DONE)
        return 0;
    return Fail(session->connection);
}

// The column's code and the parts the value holds choose the form together. A value with a date
// and no time is written as 2024-03-05 even when it is bound as date and time, and one with both
// becomes 2024-03-05 07:08:09. The padding with zeros makes texts of one form sort in the order of
// time.
std::string DateText(const SqlDateTime& date, int16_t code) {
    char text[32];
    if (code == SqlTypeDate || (date.hasDate && !date.hasTime))
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    else if (code == SqlTypeTime || (!date.hasDate && date.hasTime))
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", date.hour, date.minute, date.second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                      date.hour, date.minute, date.second);
    return text;
}

bool ParseDate(const char* text, SqlDateTime& date, int16_t code) {
    date = SqlDateTime{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (code == SqlTypeTime) {
        if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) < 2)
            return false;
        date.hasTime = 1;
        date.hasSeconds = 1;
    } else {
        // The blank or T is matched but not counted, so n counts numbers alone: 2024-03-05 gives
        // 3, 2024-03-05 07:08 gives 5 and 2024-03-05T07:08:09 gives 6. With 4, an hour without
        // minutes, the value counts as a date without a time.
        int n = std::sscanf(text, "%d-%d-%d%*[ T]%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        if (n < 3)
            return false;
        date.hasDate = 1;
        if (n >= 5) {
            date.hasTime = 1;
            date.hasSeconds = n >= 6 ? 1 : 0;
        }
    }
    date.year = static_cast<int16_t>(y);
    date.month = static_cast<uint8_t>(mo);
    date.day = static_cast<uint8_t>(d);
    date.hour = static_cast<uint8_t>(h);
    date.minute = static_cast<uint8_t>(mi);
    date.second = static_cast<uint8_t>(s);
    return true;
}

int32_t Bind(Session* session, SqlColumnSet* set) {
    sqlite3_stmt* statement = session->statement;
    // A stepped statement refuses new values until it is reset, and a reset keeps the old ones.
    // Both calls are therefore needed, also when there is no column set, so that a marker left out
    // this time is null and not the value of the run before.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (set == nullptr)
        return 0;
    for (int32_t c = 0; c < set->columnCount; ++c) {
        SqlColumn& column = set->columns[c];
        int index = column.bindNumber;
        if (index < 1 || index > sqlite3_bind_parameter_count(statement))
            continue;
        int rc = SQLITE_OK;
        const uint8_t* data = column.data;
        int32_t length = column.lengths != nullptr ? column.lengths[0] : 0;
        // A long value is looked for before the indicator and the buffer, since its bytes are read
        // through the set and not from data. SQLITE_TRANSIENT makes SQLite copy them, which is
        // needed because value ends with this block.
        if (column.longLengths != nullptr && column.longLengths[0] > 0) {
            std::string value;
            if (!ReadSqlModuleLongBind(set, column, value))
                return Fail(session->connection, "A long bind value could not be read.");
            if (column.moduleType == SqlTypeBytes)
                rc = sqlite3_bind_blob64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        } else if (column.indicators != nullptr && column.indicators[0] == -1) {
            rc = sqlite3_bind_null(statement, index);
        } else if (data == nullptr) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            switch (column.moduleType) {
            case SqlTypeInt16: {
                int16_t v;
                std::memcpy(&v, data, 2);
                rc = sqlite3_bind_int(statement, index, v);
                break;
            }
            case SqlTypeInt32: {
                int32_t v;
                std::memcpy(&v, data, 4);
                rc = sqlite3_bind_int(statement, index, v);
                break;
            }
            case SqlTypeUnsignedByte:
                rc = sqlite3_bind_int(statement, index, data[0] != 0 ? 1 : 0);
                break;
            case SqlTypeSignedByte:
                rc = sqlite3_bind_int(statement, index, static_cast<int8_t>(data[0]));
                break;
            case SqlTypeFloat: {
                float v;
                std::memcpy(&v, data, 4);
                rc = sqlite3_bind_double(statement, index, v);
                break;
            }
            case SqlTypeDouble:
            case SqlTypeNumber: {
                double v;
                std::memcpy(&v, data, 8);
                // A whole number goes as an integer, so 3.0 put into a text column is stored as 3
                // and not as 3.0, while 2.5 stays a real. The bound of 9.0e15 lies just under 2 to
                // the power 53, up to which a double holds each whole number exactly.
                if (v == static_cast<double>(static_cast<int64_t>(v)) && v > -9.0e15 && v < 9.0e15)
                    rc = sqlite3_bind_int64(statement, index, static_cast<int64_t>(v));
                else
                    rc = sqlite3_bind_double(statement, index, v);
                break;
            }
            case SqlTypeBytes:
                rc = sqlite3_bind_blob(statement, index, data, std::max(length, 0), SQLITE_TRANSIENT);
                break;
            case SqlTypeDateTime:
            case SqlTypeDate:
            case SqlTypeTime: {
                SqlDateTime date;
                std::memcpy(&date, data, sizeof date);
                std::string text = DateText(date, column.moduleType);
                rc = sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case SqlTypePrefixedCharacters:
                rc = sqlite3_bind_text(statement, index, reinterpret_cast<const char*>(data) + 2,
                                       std::max(length, 0), SQLITE_TRANSIENT);
                break;
            default:
                rc = sqlite3_bind_text(statement, index, reinterpret_cast<const char*>(data),
                                       std::max(length, 0), SQLITE_TRANSIENT);
                break;
            }
        }
        if (rc != SQLITE_OK)
            return Fail(session->connection);
    }
    return 0;
}

// The shape of a result column from its declared type, or from the value
// of the first row for an expression.
SqlModuleColumnShape ShapeOf(sqlite3_stmt* statement, int32_t c, bool rowPending) {
    SqlModuleColumnShape shape;
    const char* declared = sqlite3_column_decltype(statement, c);
    std::string type = Upper(declared != nullptr ? declared : "");
    // An expression such as count(*) has no declared type. With a row in hand its value decides,
    // so an integer is taken as BIGINT. A text, a null or no row at all leaves the type empty, and
    // the column becomes text.
    if (type.empty() && rowPending) {
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
            type = "BIGINT";
            break;
        case SQLITE_FLOAT:
            type = "REAL";
            break;
        case SQLITE_BLOB:
            type = "BLOB";
            break;
        default:
            break;
        }
    }
    auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
    // The order of the tests matters, as each looks for a word anywhere in the type. BIGINT
    // contains INT, and DATETIME contains both DATE and TIME, so the longer words come first; with
    // INT tested first, a BIGINT column would get 32 bits.
    if (has("BIGINT")) {
        shape = {SqlTypeDouble, 25, 8};
    } else if (has("BOOL")) {
        shape = {SqlTypeUnsignedByte, 22, 1};
    } else if (has("INT")) {
        shape = {SqlTypeInt32, 26, 4};
    } else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL")) {
        shape = {SqlTypeDouble, 25, 8};
    } else if (has("BLOB")) {
        shape = {SqlTypeBytes, 28, SqlModuleTextWidth};
    } else if (has("DATETIME") || has("TIMESTAMP")) {
        shape = {SqlTypeDateTime, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    } else if (has("DATE")) {
        shape = {SqlTypeDate, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    } else if (has("TIME")) {
        shape = {SqlTypeTime, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    } else {
        shape = {SqlTypeCharacters, 21, SqlModuleTextWidth};
        // For VARCHAR(40) the bracket is found and atoi reads 40 up to the closing one, so the
        // width is 40. Without a positive number the usual text width stays.
        size_t open = type.find('(');
        if (has("CHAR") && open != std::string::npos) {
            int n = std::atoi(type.c_str() + open + 1);
            if (n > 0)
                shape.width = n;
        }
    }
    return shape;
}

// A null result tells the caller that the statement gives no columns, as an INSERT does, and is
// not a failure. Otherwise the record gets a pointer to the set inside the session, which the
// session goes on owning and lays out again at the next call.
int32_t Describe(Session* session, SqlDescribeRecord* record) {
    record->result = nullptr;
    record->programBuffers = 0;
    sqlite3_stmt* statement = session->statement;
    if (statement == nullptr)
        return 0;
    int32_t count = sqlite3_column_count(statement);
    if (count <= 0)
        return 0;
    int32_t rows = session->connection->batchRows;
    std::vector<SqlModuleColumnShape> shapes;
    std::vector<std::string> names;
    for (int32_t c = 0; c < count; ++c) {
        shapes.push_back(ShapeOf(statement, c, session->rowPending));
        const char* name = sqlite3_column_name(statement, c);
        names.emplace_back(name != nullptr ? name : "");
    }
    LayOutSqlModuleBatch(*session, rows, std::move(shapes), std::move(names));
    session->described = true;
    record->result = &session->set;
    return 0;
}

// Puts the pending row's column into row r of the batch. The column's
// value is taken once from the statement and read from there (the module
// is called on one thread); reading it converts it as reading the column
// would.
int32_t PutValue(Session* session, int32_t r, int32_t c) {
    sqlite3_stmt* statement = session->statement;
    SqlColumn& column = session->columns[c];
    // The rows of one column lie one after another in its buffer, so row 3 of a column 8 wide
    // begins at byte 24.
    uint8_t* target = column.data + static_cast<size_t>(r) * static_cast<size_t>(column.width);
    column.longLengths[r] = 0;
    column.lengths[r] = 0;
    sqlite3_value* value = sqlite3_column_value(statement, c);
    int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL) {
        column.indicators[r] = -1;
        return 0;
    }
    column.indicators[r] = 0;
    switch (column.moduleType) {
    case SqlTypeInt32: {
        sqlite3_int64 v = sqlite3_value_int64(value);
        // SQLite lets a value of another kind stand in an INTEGER column, so the kind is looked at
        // as well. A real such as 2.5 and an integer such as 2147483648 are refused here instead
        // of being cut down.
        if (kind == SQLITE_FLOAT || v < INT32_MIN || v > INT32_MAX)
            return Fail(session->connection, "An integer value does not fit its 32-bit column.");
        auto n = static_cast<int32_t>(v);
        std::memcpy(target, &n, 4);
        column.lengths[r] = 4;
        return 0;
    }
    case SqlTypeDouble: {
        double v = sqlite3_value_double(value);
        std::memcpy(target, &v, 8);
        column.lengths[r] = 8;
        return 0;
    }
    case SqlTypeUnsignedByte:
        target[0] = sqlite3_value_int(value) != 0 ? 1 : 0;
        column.lengths[r] = 1;
        return 0;
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        SqlDateTime date;
        // A text that does not read as a date or time is delivered as null and does not fail the
        // fetch.
        if (text == nullptr || !ParseDate(text, date, column.moduleType)) {
            column.indicators[r] = -1;
            return 0;
        }
        std::memcpy(target, &date, sizeof date);
        column.lengths[r] = static_cast<int32_t>(sizeof date);
        return 0;
    }
    default: {
        // The byte count is asked for after the value, since reading a number as text converts it
        // first: the integer 120 becomes three bytes.
        const void* bytes =
            column.moduleType == SqlTypeBytes ? sqlite3_value_blob(value) : sqlite3_value_text(value);
        int32_t length = sqlite3_value_bytes(value);
        PutSqlModuleBytes(*session, r, c, bytes, length);
        return 0;
    }
    }
}

int32_t Fetch(Session* session, const SqlFetchRecord* record) {
    if (session->statement == nullptr || !session->described)
        return SqlResultNoMoreRows;
    // The shared loop gets three things from here: whether a row is waiting, how one column of it
    // is written, and how to move on. As the statement was stepped when it was executed, the first
    // row is already waiting when the loop begins.
    return FetchSqlModuleRows(
        *session, record, [session] { return session->rowPending; },
        [session](int32_t r, int32_t c) { return PutValue(session, r, c); },
        [session] { return Step(session); });
}

// Runs a listing statement as the session's result.
int32_t Listing(Session* session, const char* text, const char* argument) {
    // Does the prepare, the bind and the first step in one call, so the program goes on with
    // describe and fetch as it does after an execute. SQLite copies the argument, which therefore
    // need not outlive the call.
    if (Prepare(session, text) != 0)
        return -1;
    if (argument != nullptr)
        sqlite3_bind_text(session->statement, 1, argument, -1, SQLITE_TRANSIENT);
    return Step(session);
}

// The seven description columns of a table's columns: name, type name,
// length, subtype, null text, display length and description.
constexpr const char* ColumnListing =
    "SELECT name,"
    " CASE WHEN upper(type) LIKE '%BIGINT%' THEN 'BIGINT'"
    " WHEN upper(type) LIKE '%BOOL%' THEN 'BOOLEAN'"
    " WHEN upper(type) LIKE '%INT%' THEN 'INTEGER'"
    " WHEN upper(type) LIKE '%REAL%' OR upper(type) LIKE '%FLOA%' OR upper(type) LIKE '%DOUB%' THEN 'REAL'"
    " WHEN upper(type) LIKE '%BLOB%' THEN 'BLOB'"
    " WHEN upper(type) LIKE '%DATETIME%' OR upper(type) LIKE '%TIMESTAMP%' THEN 'DATETIME'"
    " WHEN upper(type) LIKE '%DATE%' THEN 'DATE'"
    " WHEN upper(type) LIKE '%TIME%' THEN 'TIME'"
    " WHEN upper(type) LIKE '%VARCHAR%' THEN 'VARCHAR'"
    " WHEN upper(type) LIKE '%CHAR%' THEN 'CHAR'"
    " ELSE 'TEXT' END,"
    " CASE WHEN instr(type, '(') > 0 THEN CAST(substr(type, instr(type, '(') + 1) AS INTEGER)"
    " ELSE 255 END,"
    " 0, CASE WHEN \"notnull\" THEN 'NOT NULL' ELSE 'NULL' END, '', ''"
    " FROM pragma_table_info(?1)";

// Indexes of a table by kind: 0 unique ("/U"), 1 not unique ("/N"), 2 all
// ("/A").
int32_t IndexListing(Session* session, const SqlTextKindRecord* record) {
    // A missing kind counts as 0, and a value other than 0 and 2 lists the indexes that are not
    // unique.
    int16_t kind = record->kind != nullptr ? *record->kind : 0;
    const char* text = kind == 2   ? "SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name"
                       : kind == 0 ? "SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE \"unique\" = 1"
                                     " ORDER BY name"
                                   : "SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE \"unique\" = 0"
                                     " ORDER BY name";
    return Listing(session, text, record->text);
}

// Goes the opposite way to ShapeOf, with words that ShapeOf finds again: INTEGER comes back as a
// 32-bit column and BOOLEAN as one byte. A missing descriptor gives TEXT. The caller's buffer must
// have room for SqlTextBufferSize bytes.
void TypeText(SqlColumnTypeTextRecord* record) {
    if (record->text == nullptr)
        return;
    const auto* column = static_cast<const SqlColumn*>(record->typeDescriptor);
    const char* text = "TEXT";
    if (column != nullptr) {
        switch (column->moduleType) {
        case SqlTypeInt16:
        case SqlTypeInt32:
        case SqlTypeSignedByte:
            text = "INTEGER";
            break;
        case SqlTypeUnsignedByte:
            text = "BOOLEAN";
            break;
        case SqlTypeFloat:
        case SqlTypeDouble:
        case SqlTypeNumber:
            text = "REAL";
            break;
        case SqlTypeBytes:
            text = "BLOB";
            break;
        case SqlTypeDateTime:
            text = "DATETIME";
            break;
        case SqlTypeDate:
            text = "DATE";
            break;
        case SqlTypeTime:
            text = "TIME";
            break;
        default:
            break;
        }
    }
    std::snprintf(record->text, SqlTextBufferSize, "%s", text);
}

int32_t Information(Connection* connection, SqlSessionInfoRecord* info) {
    char name[sizeof info->name];
    std::snprintf(name, sizeof name, "SQLite %s", sqlite3_libversion());
    return AnswerSqlModuleInformation(info, name, connection != nullptr ? connection->errorCode : 0,
                                      connection != nullptr ? connection->errorText : "");
}

// Closes the connection's database, where one is open.
void CloseDatabase(Connection* connection) {
    // sqlite3_close_v2 lets the handle live on until the last statement on it is finalised, so a
    // session that still holds one can end it later. The pointer is set to null, which Prepare and
    // Execute read as no open database.
    if (connection->db != nullptr)
        sqlite3_close_v2(connection->db);
    connection->db = nullptr;
}

} // namespace

ZERVA_SQL_MODULE_EXPORT int32_t sqlmain(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                                        SqlWord, SqlWord) {
    SqlModuleCall<Connection, Session> call;
    if (int32_t answer = 0; BeginSqlModuleCall(request, sessionWord, block, CloseDatabase, call, answer))
        return answer;
    const int32_t code = call.code;
    Connection* connection = call.connection;
    Session* session = call.session;
    const SqlWord argument = call.argument;
    // The information request has to find the error of the request before it, and the text request
    // leaves it in place too; any other request starts with no error.
    if (code != SqlRequestInformation && code != SqlRequestText)
        ClearError(connection);
    switch (code) {
    case SqlRequestLogOn: {
        auto* record = reinterpret_cast<SqlLogOnRecord*>(argument);
        if (record == nullptr)
            return -1;
        CloseDatabase(connection);
        const char* file =
            record->dataSource != nullptr && record->dataSource[0] != 0 ? record->dataSource : ":memory:";
        sqlite3* db = nullptr;
        // The program calls the module on one thread, so the connection
        // takes no lock around each call.
        if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually gives a handle even when opening fails. The error is read from it
            // first and then it has to be closed; closing a null handle does nothing.
            SetError(connection, db != nullptr ? sqlite3_extended_errcode(db) : 1,
                     db != nullptr ? sqlite3_errmsg(db) : "The database cannot be opened.");
            sqlite3_close_v2(db);
            return -1;
        }
        connection->db = db;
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
        return sqlite3_get_autocommit(connection->db) == 0 ? Execute(connection, "COMMIT") : 0;
    case SqlRequestRollback:
        return connection->db != nullptr && sqlite3_get_autocommit(connection->db) == 0
                   ? Execute(connection, "ROLLBACK")
                   : 0;
    case SqlRequestCommitMode:
        // An argument of 0 turns the manual mode on. Leaving that mode commits a transaction that
        // is still open, since the program need not send a commit of its own afterwards.
        connection->manualCommit = argument == 0;
        if (!connection->manualCommit && connection->db != nullptr &&
            sqlite3_get_autocommit(connection->db) == 0)
            return Execute(connection, "COMMIT");
        return 0;
    case SqlRequestSetNumber:
        return SetSqlModuleBatchRows(reinterpret_cast<const SqlNumberRecord*>(argument),
                                     connection->batchRows);
    case SqlRequestColumnTypeText:
        if (argument != 0)
            TypeText(reinterpret_cast<SqlColumnTypeTextRecord*>(argument));
        return 0;
    default:
        break;
    }
    if (session == nullptr)
        return -1;
    switch (code) {
    case SqlRequestEndStatement:
        EndStatement(session);
        return 0;
    case SqlRequestPrepare: {
        auto* record = reinterpret_cast<SqlPrepareRecord*>(argument);
        if (record == nullptr || record->text == nullptr || record->length < 0)
            return -1;
        return Prepare(session, WithSqlModuleNumberedMarkers(record->text, record->length, '?'));
    }
    case SqlRequestExecute:
        if (session->statement == nullptr)
            return Fail(connection, "No statement is prepared.");
        // Expressions take their types from the first row, so a new run may need other buffers.
        // The result has to be described again before a fetch gives rows.
        session->described = false;
        if (BeginWhenManual(connection) != 0)
            return -1;
        if (Bind(session, reinterpret_cast<SqlColumnSet*>(argument)) != 0)
            return -1;
        return Step(session);
    case SqlRequestDescribe:
        return argument != 0 ? Describe(session, reinterpret_cast<SqlDescribeRecord*>(argument)) : -1;
    case SqlRequestFetch:
        return argument != 0 ? Fetch(session, reinterpret_cast<const SqlFetchRecord*>(argument)) : -1;
    case SqlRequestLongValue:
        return argument != 0 ? DeliverSqlModuleLong(*session, reinterpret_cast<SqlCallbackRequest*>(argument))
                             : -1;
    case SqlRequestCommand:
        return Listing(session, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", nullptr);
    case SqlRequestSavepoint:
        return Listing(session, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name", nullptr);
    case SqlRequestCommandText:
        return Listing(session, ColumnListing, reinterpret_cast<const char*>(argument));
    case SqlRequestTextKind:
        return argument != 0 ? IndexListing(session, reinterpret_cast<const SqlTextKindRecord*>(argument))
                             : -1;
    default:
        return -1;
    }
}
