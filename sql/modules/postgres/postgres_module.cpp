// The PostgreSQL access module: the program's SQL sessions on a PostgreSQL
// server through libpq.
//
// The data source is a list of libpq keywords ("host=/run/db dbname=shop");
// it is checked by libpq's own parser and refused when it holds a password.
// The user name and the password go as keywords of their own, never spliced
// into a connection text, and the module's copy of the password is zeroed
// as soon as the connection is made (or has failed). The connection is made
// without blocking, and the log-on record's stop routine is asked between
// the steps, so a server that never answers can be given up.
//
// Statement text comes with the placeholder "$" in style 1 ("$1", "$2"),
// and the program's bind markers ("@[", 255, the 16-bit number, "]") are
// turned into "$n" too: every value goes as a parameter of the prepared
// statement, never as text of the statement. A query (SELECT, VALUES or
// TABLE, with result columns) runs as a cursor of the server, read by
// FETCH a batch at a time, so that a row costs no result object of its own;
// in commit mode 1 the module opens a transaction for the cursor and
// commits it when the rows end. Before anything else uses the connection
// (another statement, a commit or a rollback) the cursor's remaining rows
// are read in and the cursor closed, so a cursor never holds up another
// statement's commit. Other statements with rows (INSERT ... RETURNING, a
// WITH) come in single-row mode. Rows go to the program in batches of
// request 23's size. Result columns: int2 and int4
// 3, float4 and float8 5, int8 and numeric as text (1, so that no digit is
// lost before the program converts), bool 6, date 13, time 14, timestamps
// 9, bytea 8 and every other type as text 1. A text or bytea longer than
// its width goes as a long value through request 32. The listings read
// pg_catalog with the table's name as a parameter. A failure answers -1 and
// leaves the server's SQLSTATE and text for the information record.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "sql/modules/protocol/module_batch.h"
#include "sql/modules/protocol/sql_module_protocol.h"

namespace {

constexpr int32_t NumberTextWidth = 64;
constexpr int32_t ErrorTextSize = 2048;
// How long the log-on waits on the socket between two looks at the stop
// routine, in milliseconds.
constexpr int PollInterval = 50;
// The fewest rows a FETCH asks for (a batch of request 23 may be smaller),
// and the bytes of rows a FETCH aims at, so that wide rows come in fewer.
constexpr int CursorFetchLeast = 100;
constexpr size_t CursorFetchBytes = 8u << 20;

// The type oids of the server's built-in types.
enum TypeOid : Oid {
    OidBool = 16,
    OidBytea = 17,
    OidInt8 = 20,
    OidInt2 = 21,
    OidInt4 = 23,
    OidFloat4 = 700,
    OidFloat8 = 701,
    OidVarchar = 1043,
    OidBpchar = 1042,
    OidDate = 1082,
    OidTime = 1083,
    OidTimestamp = 1114,
    OidTimestampTz = 1184,
    OidNumeric = 1700,
};

// Writes zeros that the compiler keeps.
void Zero(void* bytes, size_t count) {
    volatile auto* p = static_cast<volatile unsigned char*>(bytes);
    while (count-- > 0)
        *p++ = 0;
}

void ZeroString(std::string& text) {
    if (!text.empty())
        Zero(text.data(), text.size());
    text.clear();
}

struct Session;

struct Connection {
    PGconn* conn = nullptr;
    // The session whose cursor is open on the connection, and the session
    // whose statement the unnamed prepared statement of the server holds.
    Session* cursorOwner = nullptr;
    Session* unnamedOwner = nullptr;
    // Names the sessions' cursors apart.
    uint32_t cursorCount = 0;
    int32_t batchRows = SqlModuleDefaultBatchRows;
    // Commit mode 0: a transaction is begun before the next statement.
    bool manualCommit = false;
    bool failed = false;
    char sqlState[8] = {};
    char errorText[ErrorTextSize] = {};
};

struct Session : SqlModuleBatch {
    Connection* connection = nullptr;
    std::string text;
    bool prepared = false;
    // The query is running: results are still to be read.
    bool running = false;
    // The row read and not yet delivered (single-row mode), and the last
    // result that had the result's columns.
    PGresult* row = nullptr;
    PGresult* shape = nullptr;
    bool described = false;
    // The prepared statement is a query that runs as a cursor.
    bool asCursor = false;
    // The cursor: its name, whether it is open and whether the module began
    // the transaction it lives in; the rows of the last FETCH and the next
    // of them; the rows read in when the connection was wanted; whether the
    // server has no more rows to give.
    std::string cursorName;
    bool cursorOpen = false;
    bool cursorOwnTransaction = false;
    bool cursorDone = false;
    PGresult* rows = nullptr;
    int rowAt = 0;
    PGresult* rest = nullptr;
    int fetchCount = CursorFetchLeast;
};

void SetError(Connection* connection, const char* state, const char* text) {
    connection->failed = true;
    std::snprintf(connection->sqlState, sizeof connection->sqlState, "%s", state != nullptr ? state : "");
    std::snprintf(connection->errorText, sizeof connection->errorText, "%s", text != nullptr ? text : "");
    // libpq ends its messages with a line end.
    size_t length = std::strlen(connection->errorText);
    while (length > 0 &&
           (connection->errorText[length - 1] == '\n' || connection->errorText[length - 1] == '\r'))
        connection->errorText[--length] = 0;
}

int32_t Fail(Connection* connection, const char* text = nullptr) {
    if (text == nullptr && connection->conn != nullptr)
        SetError(connection, "", PQerrorMessage(connection->conn));
    else
        SetError(connection, "", text);
    return -1;
}

int32_t FailWith(Connection* connection, PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* text = PQresultErrorMessage(result);
    SetError(connection, state, text != nullptr && text[0] != 0 ? text : PQerrorMessage(connection->conn));
    return -1;
}

void ClearError(Connection* connection) {
    connection->failed = false;
    connection->sqlState[0] = 0;
    connection->errorText[0] = 0;
}

// A simple query, which also drops the server's unnamed prepared
// statement.
PGresult* Exec(Connection* connection, const std::string& text) {
    connection->unnamedOwner = nullptr;
    return PQexec(connection->conn, text.c_str());
}

// Reads and drops what a running query still has to give.
void Drain(Session* session) {
    if (session->running && session->connection->conn != nullptr) {
        while (PGresult* result = PQgetResult(session->connection->conn))
            PQclear(result);
    }
    session->running = false;
}

// Closes the session's cursor, and ends the transaction the module began
// for it: committed, or rolled back after a failure. What the server
// answers is not the statement's business, and no error is kept.
void CloseCursor(Session* session) {
    Connection* connection = session->connection;
    if (session->cursorOpen && connection->conn != nullptr) {
        bool failed = PQtransactionStatus(connection->conn) == PQTRANS_INERROR;
        if (!failed)
            PQclear(Exec(connection, "CLOSE " + session->cursorName));
        if (session->cursorOwnTransaction)
            PQclear(Exec(connection, failed ? "ROLLBACK" : "COMMIT"));
    }
    session->cursorOpen = false;
    session->cursorOwnTransaction = false;
    if (connection->cursorOwner == session)
        connection->cursorOwner = nullptr;
}

void EndStatement(Session* session) {
    Drain(session);
    CloseCursor(session);
    for (PGresult** rows : {&session->rows, &session->rest})
        if (*rows != nullptr) {
            PQclear(*rows);
            *rows = nullptr;
        }
    session->rowAt = 0;
    session->cursorDone = false;
    if (session->row != nullptr)
        PQclear(session->row);
    if (session->shape != nullptr)
        PQclear(session->shape);
    session->row = nullptr;
    session->shape = nullptr;
    session->described = false;
    session->longValues.clear();
}

// Frees the connection of another session's open cursor: its remaining
// rows are read in (the session delivers them as before) and the cursor is
// closed. -1 when the server fails; the session's rows then end there.
int32_t ReleaseCursor(Connection* connection) {
    Session* owner = connection->cursorOwner;
    if (owner == nullptr || connection->conn == nullptr)
        return 0;
    int32_t answer = 0;
    if (!owner->cursorDone) {
        PGresult* result = Exec(connection, "FETCH ALL FROM " + owner->cursorName);
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            owner->rest = result;
        } else {
            answer = FailWith(connection, result);
            PQclear(result);
        }
        owner->cursorDone = true;
    }
    CloseCursor(owner);
    return answer;
}

int32_t Execute(Connection* connection, const char* text) {
    if (connection->conn == nullptr)
        return Fail(connection, "The server is not connected.");
    if (ReleaseCursor(connection) != 0)
        return -1;
    PGresult* result = Exec(connection, text);
    ExecStatusType status = PQresultStatus(result);
    int32_t answer =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? 0 : FailWith(connection, result);
    PQclear(result);
    return answer;
}

// Begins the transaction of commit mode 0 when none is open.
int32_t BeginWhenManual(Connection* connection) {
    if (!connection->manualCommit || connection->conn == nullptr ||
        PQtransactionStatus(connection->conn) != PQTRANS_IDLE)
        return 0;
    return Execute(connection, "BEGIN");
}

bool InTransaction(Connection* connection) {
    if (connection->conn == nullptr)
        return false;
    PGTransactionStatusType status = PQtransactionStatus(connection->conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// Whether the statement's first word, past blanks, comments and opening
// brackets, is one a cursor can be declared for: SELECT, VALUES or TABLE.
// (A WITH may change data, which a cursor refuses.)
bool IsQueryText(const std::string& text) {
    size_t at = 0;
    for (;;) {
        while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '('))
            ++at;
        if (text.compare(at, 2, "--") == 0) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                return false;
        } else if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2);
            if (at == std::string::npos)
                return false;
            at += 2;
        } else {
            break;
        }
    }
    size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
        ++end;
    std::string word = text.substr(at, end - at);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word == "SELECT" || word == "VALUES" || word == "TABLE";
}

int32_t Prepare(Session* session, const std::string& text) {
    Connection* connection = session->connection;
    EndStatement(session);
    session->prepared = false;
    if (connection->conn == nullptr)
        return Fail(connection, "The server is not connected.");
    if (ReleaseCursor(connection) != 0 || BeginWhenManual(connection) != 0)
        return -1;
    connection->unnamedOwner = nullptr;
    PGresult* result = PQprepare(connection->conn, "", text.c_str(), 0, nullptr);
    int32_t answer = PQresultStatus(result) == PGRES_COMMAND_OK ? 0 : FailWith(connection, result);
    PQclear(result);
    if (answer != 0)
        return answer;
    session->text = text;
    session->prepared = true;
    connection->unnamedOwner = session;
    session->asCursor = false;
    if (IsQueryText(text)) {
        result = PQdescribePrepared(connection->conn, "");
        session->asCursor = PQresultStatus(result) == PGRES_COMMAND_OK && PQnfields(result) > 0;
        PQclear(result);
    }
    return 0;
}

// Reads the next result of the running query: 0 with a row pending, with
// the result's columns known, or done; -1 on failure.
int32_t Next(Session* session) {
    Connection* connection = session->connection;
    if (session->row != nullptr) {
        PQclear(session->row);
        session->row = nullptr;
    }
    if (!session->running)
        return 0;
    PGresult* result = PQgetResult(connection->conn);
    if (result == nullptr) {
        session->running = false;
        return 0;
    }
    switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE:
        session->row = result;
        if (session->shape == nullptr)
            session->shape = PQcopyResult(result, PG_COPYRES_ATTRS);
        return 0;
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
        if (session->shape == nullptr && PQnfields(result) > 0)
            session->shape = PQcopyResult(result, PG_COPYRES_ATTRS);
        PQclear(result);
        Drain(session);
        return 0;
    default:
        FailWith(connection, result);
        PQclear(result);
        Drain(session);
        return -1;
    }
}

std::string DateText(const SqlDateTime& date, int16_t code) {
    char text[40];
    if (code == SqlTypeDate || (date.hasDate && !date.hasTime))
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    else if (code == SqlTypeTime || (!date.hasDate && date.hasTime))
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", date.hour, date.minute, date.second,
                      date.hundredths);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02d", date.year, date.month,
                      date.day, date.hour, date.minute, date.second, date.hundredths);
    return text;
}

bool ParseDate(const char* text, SqlDateTime& date, int16_t code) {
    date = SqlDateTime{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const char* time = text;
    if (code != SqlTypeTime) {
        int used = 0;
        if (std::sscanf(text, "%d-%d-%d%n", &y, &mo, &d, &used) < 3)
            return false;
        date.hasDate = 1;
        time = text + used;
        while (*time == ' ' || *time == 'T')
            ++time;
    }
    if (*time != 0) {
        int used = 0;
        if (std::sscanf(time, "%d:%d:%d%n", &h, &mi, &s, &used) >= 2) {
            date.hasTime = 1;
            date.hasSeconds = 1;
            if (time[used] == '.') {
                int digits = 0, hundredths = 0;
                for (const char* p = time + used + 1; *p >= '0' && *p <= '9'; ++p, ++digits)
                    if (digits < 2)
                        hundredths = hundredths * 10 + (*p - '0');
                if (digits == 1)
                    hundredths *= 10;
                date.hundredths = static_cast<uint8_t>(hundredths);
                date.hasHundredths = 1;
            }
        }
    }
    if (code == SqlTypeTime && !date.hasTime)
        return false;
    date.year = static_cast<int16_t>(y);
    date.month = static_cast<uint8_t>(mo);
    date.day = static_cast<uint8_t>(d);
    date.hour = static_cast<uint8_t>(h);
    date.minute = static_cast<uint8_t>(mi);
    date.second = static_cast<uint8_t>(s);
    return true;
}

std::string NumberText(double v) {
    char text[40];
    if (v == static_cast<double>(static_cast<int64_t>(v)) && v > -9.0e15 && v < 9.0e15)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else
        std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The parameters of the bind set: text for every value but bytes, which go
// in binary; null where the indicator says so. false when a long value
// cannot be read.
struct Parameters {
    std::vector<std::string> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
};

bool CollectParameters(SqlColumnSet* set, Parameters& out) {
    if (set == nullptr)
        return true;
    int32_t count = 0;
    for (int32_t c = 0; c < set->columnCount; ++c)
        count = std::max<int32_t>(count, set->columns[c].bindNumber);
    out.values.assign(static_cast<size_t>(count), std::string());
    out.pointers.assign(static_cast<size_t>(count), nullptr);
    out.lengths.assign(static_cast<size_t>(count), 0);
    out.formats.assign(static_cast<size_t>(count), 0);
    std::vector<bool> isNull(static_cast<size_t>(count), true);
    for (int32_t c = 0; c < set->columnCount; ++c) {
        SqlColumn& column = set->columns[c];
        int index = column.bindNumber - 1;
        if (index < 0 || index >= count)
            continue;
        std::string& value = out.values[static_cast<size_t>(index)];
        const uint8_t* data = column.data;
        int32_t length = column.lengths != nullptr ? std::max(column.lengths[0], 0) : 0;
        bool binary = column.moduleType == SqlTypeBytes;
        if (column.longLengths != nullptr && column.longLengths[0] > 0) {
            if (!ReadSqlModuleLongBind(set, column, value))
                return false;
        } else if ((column.indicators != nullptr && column.indicators[0] == -1) || data == nullptr) {
            continue;
        } else {
            switch (column.moduleType) {
            case SqlTypeInt16: {
                int16_t v;
                std::memcpy(&v, data, 2);
                value = std::to_string(v);
                break;
            }
            case SqlTypeInt32: {
                int32_t v;
                std::memcpy(&v, data, 4);
                value = std::to_string(v);
                break;
            }
            case SqlTypeUnsignedByte:
                value = data[0] != 0 ? "t" : "f";
                break;
            case SqlTypeSignedByte:
                value = std::to_string(static_cast<int8_t>(data[0]));
                break;
            case SqlTypeFloat: {
                float v;
                std::memcpy(&v, data, 4);
                value = NumberText(v);
                break;
            }
            case SqlTypeDouble:
            case SqlTypeNumber: {
                double v;
                std::memcpy(&v, data, 8);
                value = NumberText(v);
                break;
            }
            case SqlTypeDateTime:
            case SqlTypeDate:
            case SqlTypeTime: {
                SqlDateTime date;
                std::memcpy(&date, data, sizeof date);
                value = DateText(date, column.moduleType);
                break;
            }
            case SqlTypePrefixedCharacters:
                value.assign(reinterpret_cast<const char*>(data) + 2, static_cast<size_t>(length));
                break;
            default:
                value.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
                break;
            }
        }
        isNull[static_cast<size_t>(index)] = false;
        out.formats[static_cast<size_t>(index)] = binary ? 1 : 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (isNull[static_cast<size_t>(i)])
            continue;
        out.pointers[static_cast<size_t>(i)] = out.values[static_cast<size_t>(i)].data();
        out.lengths[static_cast<size_t>(i)] = static_cast<int>(out.values[static_cast<size_t>(i)].size());
    }
    return true;
}

// Runs the prepared statement with the parameters, its rows one by one.
int32_t Run(Session* session, const Parameters& parameters) {
    Connection* connection = session->connection;
    int count = static_cast<int>(parameters.values.size());
    if (PQsendQueryPrepared(connection->conn, "", count, count > 0 ? parameters.pointers.data() : nullptr,
                            count > 0 ? parameters.lengths.data() : nullptr,
                            count > 0 ? parameters.formats.data() : nullptr, 0) == 0)
        return Fail(connection);
    session->running = true;
    PQsetSingleRowMode(connection->conn);
    return Next(session);
}

// The next FETCH of the open cursor as the session's rows. Rows that take
// much memory come in fewer at a time after the first. 0, or -1 when the
// server fails (the cursor is closed then).
int32_t FetchCursor(Session* session) {
    Connection* connection = session->connection;
    const int asked = session->fetchCount;
    PGresult* result = Exec(connection, "FETCH " + std::to_string(asked) + " FROM " + session->cursorName);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        FailWith(connection, result);
        PQclear(result);
        session->cursorDone = true;
        CloseCursor(session);
        return -1;
    }
    const int count = PQntuples(result);
    if (count < asked)
        session->cursorDone = true;
    if (session->shape == nullptr)
        session->shape = PQcopyResult(result, PG_COPYRES_ATTRS);
    if (count > 0) {
        size_t perRow = std::max<size_t>(PQresultMemorySize(result) / static_cast<size_t>(count), 1);
        size_t most = static_cast<size_t>(std::max(connection->batchRows, CursorFetchLeast));
        session->fetchCount = static_cast<int>(std::clamp<size_t>(CursorFetchBytes / perRow, 1, most));
    }
    session->rows = result;
    session->rowAt = 0;
    return 0;
}

// The first row of the next rows of the cursor: those read in when the
// connection was wanted, else the next FETCH's; the cursor is closed when
// they end. 0, or -1 when a FETCH fails.
int32_t RefillCursorRows(Session* session) {
    for (;;) {
        if (session->rows != nullptr)
            PQclear(session->rows);
        session->rows = nullptr;
        session->rowAt = 0;
        if (session->rest != nullptr) {
            session->rows = std::exchange(session->rest, nullptr);
        } else if (session->cursorOpen && !session->cursorDone) {
            if (FetchCursor(session) != 0)
                return -1;
        } else {
            CloseCursor(session);
            return 0;
        }
        if (PQntuples(session->rows) > 0)
            return 0;
    }
}

int32_t NextCursorRow(Session* session) {
    if (session->rows != nullptr && ++session->rowAt < PQntuples(session->rows))
        return 0;
    return RefillCursorRows(session);
}

// Declares the prepared query as a cursor with the parameters, in a
// transaction of its own when none is open, and reads its first rows, so
// that a failure of the query is the execution's.
int32_t OpenCursor(Session* session, const Parameters& parameters) {
    Connection* connection = session->connection;
    const bool own = PQtransactionStatus(connection->conn) == PQTRANS_IDLE;
    if (own && Execute(connection, "BEGIN") != 0)
        return -1;
    session->cursorName = "zerva_rows_" + std::to_string(++connection->cursorCount);
    std::string text = "DECLARE " + session->cursorName + " NO SCROLL CURSOR FOR " + session->text;
    int count = static_cast<int>(parameters.values.size());
    connection->unnamedOwner = nullptr;
    PGresult* result = PQexecParams(
        connection->conn, text.c_str(), count, nullptr, count > 0 ? parameters.pointers.data() : nullptr,
        count > 0 ? parameters.lengths.data() : nullptr, count > 0 ? parameters.formats.data() : nullptr, 0);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        FailWith(connection, result);
        PQclear(result);
        if (own)
            PQclear(Exec(connection, "ROLLBACK"));
        return -1;
    }
    PQclear(result);
    session->cursorOpen = true;
    session->cursorOwnTransaction = own;
    session->cursorDone = false;
    connection->cursorOwner = session;
    session->fetchCount = std::max(connection->batchRows, CursorFetchLeast);
    return RefillCursorRows(session);
}

// Runs the prepared statement: a query as a cursor, anything else in
// single-row mode, prepared again where the server no longer holds it.
int32_t Start(Session* session, const Parameters& parameters) {
    if (session->asCursor)
        return OpenCursor(session, parameters);
    Connection* connection = session->connection;
    if (connection->unnamedOwner != session) {
        PGresult* result = PQprepare(connection->conn, "", session->text.c_str(), 0, nullptr);
        int32_t answer = PQresultStatus(result) == PGRES_COMMAND_OK ? 0 : FailWith(connection, result);
        PQclear(result);
        if (answer != 0)
            return answer;
        connection->unnamedOwner = session;
    }
    return Run(session, parameters);
}

bool HasRow(const Session* session) {
    return session->row != nullptr || (session->rows != nullptr && session->rowAt < PQntuples(session->rows));
}

int32_t ExecuteStatement(Session* session, SqlColumnSet* set) {
    Connection* connection = session->connection;
    if (!session->prepared)
        return Fail(connection, "No statement is prepared.");
    EndStatement(session);
    if (ReleaseCursor(connection) != 0 || BeginWhenManual(connection) != 0)
        return -1;
    Parameters parameters;
    if (!CollectParameters(set, parameters))
        return Fail(connection, "A long bind value could not be read.");
    return Start(session, parameters);
}

SqlModuleColumnShape ShapeOf(const PGresult* result, int c) {
    Oid type = PQftype(result, c);
    int modifier = PQfmod(result, c);
    switch (type) {
    case OidInt2:
    case OidInt4:
        return {SqlTypeInt32, 26, 4};
    case OidFloat4:
    case OidFloat8:
        return {SqlTypeDouble, 25, 8};
    case OidInt8:
    case OidNumeric:
        return {SqlTypeCharacters, 21, NumberTextWidth};
    case OidBool:
        return {SqlTypeUnsignedByte, 22, 1};
    case OidDate:
        return {SqlTypeDate, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    case OidTime:
        return {SqlTypeTime, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    case OidTimestamp:
    case OidTimestampTz:
        return {SqlTypeDateTime, 23, static_cast<int32_t>(sizeof(SqlDateTime))};
    case OidBytea:
        return {SqlTypeBytes, 28, SqlModuleTextWidth};
    case OidVarchar:
    case OidBpchar:
        if (modifier > 4)
            return {SqlTypeCharacters, 21, modifier - 4};
        return {SqlTypeCharacters, 21, SqlModuleTextWidth};
    default:
        return {SqlTypeCharacters, 21, SqlModuleTextWidth};
    }
}

int32_t Describe(Session* session, SqlDescribeRecord* record) {
    record->result = nullptr;
    record->programBuffers = 0;
    const PGresult* result = session->shape;
    if (result == nullptr)
        return 0;
    int32_t count = PQnfields(result);
    if (count <= 0)
        return 0;
    int32_t rows = session->connection->batchRows;
    std::vector<SqlModuleColumnShape> shapes;
    std::vector<std::string> names;
    for (int32_t c = 0; c < count; ++c) {
        shapes.push_back(ShapeOf(result, c));
        const char* name = PQfname(result, c);
        names.emplace_back(name != nullptr ? name : "");
    }
    LayOutSqlModuleBatch(*session, rows, std::move(shapes), std::move(names));
    session->described = true;
    record->result = &session->set;
    return 0;
}

// The server's text of an integer or a double as strtol and strtod read
// it: from_chars reads the server's own forms (the same value, correctly
// rounded, at a fraction of the cost); any other text is left to them.
int32_t ReadInteger(const char* text) {
    // The usual form, a minus or none and at most 9 digits, is read at once.
    const char* digit = text[0] == '-' ? text + 1 : text;
    int32_t n = 0;
    int digits = 0;
    while (digits < 9 && digit[digits] >= '0' && digit[digits] <= '9') {
        n = n * 10 + (digit[digits] - '0');
        ++digits;
    }
    if (digits > 0 && digit[digits] == '\0')
        return text[0] == '-' ? -n : n;
    n = 0;
    const char* end = text + std::strlen(text);
    if (auto [at, error] = std::from_chars(text, end, n); error == std::errc() && at == end)
        return n;
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

double ReadDouble(const char* text) {
    double v = 0;
    const char* end = text + std::strlen(text);
    if (auto [at, error] = std::from_chars(text, end, v); error == std::errc() && at == end)
        return v;
    return std::strtod(text, nullptr);
}

// Puts column c of the pending row into row r of the batch.
int32_t PutValue(Session* session, int32_t r, int32_t c) {
    const PGresult* result = session->row != nullptr ? session->row : session->rows;
    const int at = session->row != nullptr ? 0 : session->rowAt;
    SqlColumn& column = session->columns[c];
    uint8_t* target = column.data + static_cast<size_t>(r) * static_cast<size_t>(column.width);
    column.longLengths[r] = 0;
    column.lengths[r] = 0;
    // A null's text is empty: only an empty text asks whether it is one.
    const char* text = PQgetvalue(result, at, c);
    if (text == nullptr || (text[0] == '\0' && PQgetisnull(result, at, c))) {
        column.indicators[r] = -1;
        return 0;
    }
    column.indicators[r] = 0;
    switch (column.moduleType) {
    case SqlTypeInt32: {
        int32_t n = ReadInteger(text);
        std::memcpy(target, &n, 4);
        column.lengths[r] = 4;
        return 0;
    }
    case SqlTypeDouble: {
        double v = ReadDouble(text);
        std::memcpy(target, &v, 8);
        column.lengths[r] = 8;
        return 0;
    }
    case SqlTypeUnsignedByte:
        target[0] = text[0] == 't' ? 1 : 0;
        column.lengths[r] = 1;
        return 0;
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime: {
        SqlDateTime date;
        if (!ParseDate(text, date, column.moduleType)) {
            column.indicators[r] = -1;
            return 0;
        }
        std::memcpy(target, &date, sizeof date);
        column.lengths[r] = static_cast<int32_t>(sizeof date);
        return 0;
    }
    default: {
        // A text is copied from the row where it lies; a bytea is unescaped
        // first.
        std::string unescaped;
        const char* bytes = text;
        auto length = static_cast<int32_t>(PQgetlength(result, at, c));
        if (column.moduleType == SqlTypeBytes) {
            size_t size = 0;
            unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            if (raw == nullptr)
                return Fail(session->connection, "A bytea value could not be read.");
            unescaped.assign(reinterpret_cast<const char*>(raw), size);
            PQfreemem(raw);
            bytes = unescaped.data();
            length = static_cast<int32_t>(unescaped.size());
        }
        PutSqlModuleBytes(*session, r, c, bytes, length);
        return 0;
    }
    }
}

int32_t Fetch(Session* session, const SqlFetchRecord* record) {
    if (!session->described)
        return SqlResultNoMoreRows;
    return FetchSqlModuleRows(
        *session, record, [session] { return HasRow(session); },
        [session](int32_t r, int32_t c) { return PutValue(session, r, c); },
        [session] { return session->asCursor ? NextCursorRow(session) : Next(session); });
}

// Runs a listing of the catalogue as the session's result, the texts as its
// parameters.
int32_t Listing(Session* session, const char* text, std::initializer_list<const char*> arguments) {
    if (Prepare(session, text) != 0)
        return -1;
    Parameters parameters;
    for (const char* argument : arguments) {
        parameters.values.emplace_back(argument != nullptr ? argument : "");
        parameters.formats.push_back(0);
    }
    for (const std::string& value : parameters.values) {
        parameters.pointers.push_back(value.c_str());
        parameters.lengths.push_back(static_cast<int>(value.size()));
    }
    return Start(session, parameters);
}

constexpr const char* TableListing = "SELECT c.relname FROM pg_catalog.pg_class c"
                                     " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                     " WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema()"
                                     " ORDER BY 1";
constexpr const char* ViewListing = "SELECT c.relname FROM pg_catalog.pg_class c"
                                    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                    " WHERE c.relkind IN ('v', 'm') AND n.nspname = current_schema()"
                                    " ORDER BY 1";
// The seven description columns of a table's columns: name, type name,
// length, subtype, null text, display length and description.
constexpr const char* ColumnListing =
    "SELECT a.attname, upper(pg_catalog.format_type(a.atttypid, NULL)),"
    " CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 WHEN a.attlen > 0 THEN a.attlen ELSE 255 END, 0,"
    " CASE WHEN a.attnotnull THEN 'NOT NULL' ELSE 'NULL' END, '',"
    " coalesce(pg_catalog.col_description(a.attrelid, a.attnum), '')"
    " FROM pg_catalog.pg_attribute a"
    " WHERE a.attrelid = (SELECT c.oid FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relname = $1 AND n.nspname = current_schema())"
    " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
// Indexes of a table by kind: 0 unique ("/U"), 1 not unique ("/N"), 2 all
// ("/A").
constexpr const char* IndexListing =
    "SELECT ic.relname, CASE WHEN i.indisunique THEN 1 ELSE 0 END"
    " FROM pg_catalog.pg_index i"
    " JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid"
    " JOIN pg_catalog.pg_class t ON t.oid = i.indrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace"
    " WHERE t.relname = $1 AND n.nspname = current_schema()"
    " AND ($2 = 2 OR (i.indisunique AND $2 = 0) OR (NOT i.indisunique AND $2 = 1))"
    " ORDER BY 1";

int32_t Indexes(Session* session, const SqlTextKindRecord* record) {
    int16_t kind = record->kind != nullptr ? *record->kind : 0;
    std::string number = std::to_string(kind);
    return Listing(session, IndexListing, {record->text, number.c_str()});
}

void TypeText(SqlColumnTypeTextRecord* record) {
    if (record->text == nullptr)
        return;
    const auto* column = static_cast<const SqlColumn*>(record->typeDescriptor);
    std::string text = "TEXT";
    if (column != nullptr) {
        switch (column->moduleType) {
        case SqlTypeInt16:
        case SqlTypeSignedByte:
            text = "SMALLINT";
            break;
        case SqlTypeInt32:
            text = "INTEGER";
            break;
        case SqlTypeUnsignedByte:
            text = "BOOLEAN";
            break;
        case SqlTypeFloat:
        case SqlTypeDouble:
        case SqlTypeNumber:
            text = "DOUBLE PRECISION";
            break;
        case SqlTypeBytes:
            text = "BYTEA";
            break;
        case SqlTypeDateTime:
            text = "TIMESTAMP";
            break;
        case SqlTypeDate:
            text = "DATE";
            break;
        case SqlTypeTime:
            text = "TIME";
            break;
        default:
            if (column->width > 0 && column->width <= 10485760)
                text = "VARCHAR(" + std::to_string(column->width) + ")";
            break;
        }
    }
    std::snprintf(record->text, SqlTextBufferSize, "%s", text.c_str());
}

int32_t Information(Connection* connection, SqlSessionInfoRecord* info) {
    char name[sizeof info->name];
    if (connection->failed && connection->sqlState[0] != 0)
        std::snprintf(name, sizeof name, "SQLSTATE %s", connection->sqlState);
    else if (connection->conn != nullptr)
        std::snprintf(name, sizeof name, "PostgreSQL %d", PQserverVersion(connection->conn));
    else
        std::snprintf(name, sizeof name, "PostgreSQL");
    return AnswerSqlModuleInformation(info, name, connection->failed ? 1 : 0, connection->errorText);
}

// The log-on: the data source's keywords checked and made, the user name
// and password added as keywords of their own, the connection made without
// blocking while the stop routine says go on.
int32_t LogOn(Connection* connection, const SqlLogOnRecord* record) {
    if (connection->conn != nullptr)
        PQfinish(connection->conn);
    connection->conn = nullptr;
    char* parseError = nullptr;
    const char* source = record->dataSource != nullptr ? record->dataSource : "";
    PQconninfoOption* options = PQconninfoParse(source, &parseError);
    if (options == nullptr) {
        std::string text = std::string("The data source is not a list of keywords: ") +
                           (parseError != nullptr ? parseError : "");
        if (parseError != nullptr)
            PQfreemem(parseError);
        return Fail(connection, text.c_str());
    }
    std::vector<std::string> keys, values;
    bool hasPassword = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        if (std::strcmp(option->keyword, "password") == 0) {
            hasPassword = true;
            Zero(option->val, std::strlen(option->val));
            continue;
        }
        keys.emplace_back(option->keyword);
        values.emplace_back(option->val);
    }
    PQconninfoFree(options);
    if (hasPassword)
        return Fail(connection, "The data source may not hold a password: give it as the password.");
    if (record->userName != nullptr && record->userName[0] != 0) {
        keys.emplace_back("user");
        values.emplace_back(record->userName);
    }
    std::string password;
    if (record->password != nullptr && record->password[0] != 0) {
        password = record->password;
        keys.emplace_back("password");
        values.emplace_back();
    }
    std::vector<const char*> keyPointers, valuePointers;
    for (size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].c_str());
        valuePointers.push_back(keys[i] == "password" ? password.c_str() : values[i].c_str());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keyPointers.data(), valuePointers.data(), 0);
    ZeroString(password);
    if (conn == nullptr)
        return -3;
    if (PQstatus(conn) == CONNECTION_BAD) {
        SetError(connection, "", PQerrorMessage(conn));
        PQfinish(conn);
        return -1;
    }
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    for (;;) {
        if (status == PGRES_POLLING_OK)
            break;
        if (status == PGRES_POLLING_FAILED) {
            SetError(connection, "", PQerrorMessage(conn));
            PQfinish(conn);
            return -1;
        }
        pollfd wait{PQsocket(conn), static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                    0};
        int ready = 0;
        while (ready == 0) {
            if (record->stopRequested != nullptr && record->stopRequested() != 0) {
                PQfinish(conn);
                SetError(connection, "", "The log-on was stopped.");
                return -2;
            }
            ready = poll(&wait, 1, PollInterval);
        }
        status = PQconnectPoll(conn);
    }
    // The server's notices are not the program's business.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    connection->conn = conn;
    return 0;
}

// Closes the connection to the server, where one is open; an open cursor
// and the unnamed statement end with it.
void CloseDatabase(Connection* connection) {
    if (Session* owner = connection->cursorOwner) {
        owner->cursorOpen = false;
        owner->cursorOwnTransaction = false;
        owner->cursorDone = true;
    }
    connection->cursorOwner = nullptr;
    connection->unnamedOwner = nullptr;
    if (connection->conn != nullptr)
        PQfinish(connection->conn);
    connection->conn = nullptr;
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
    if (code != SqlRequestInformation && code != SqlRequestText)
        ClearError(connection);
    switch (code) {
    case SqlRequestLogOn: {
        auto* record = reinterpret_cast<SqlLogOnRecord*>(argument);
        if (record == nullptr)
            return -1;
        return LogOn(connection, record);
    }
    case SqlRequestLogOff:
        CloseDatabase(connection);
        return 0;
    case SqlRequestReleaseSession:
        return ReleaseSqlModuleSession(sessionWord, session, [connection](Session* released) {
            EndStatement(released);
            if (connection->unnamedOwner == released)
                connection->unnamedOwner = nullptr;
        });
    case SqlRequestInformation:
        return argument != 0 ? Information(connection, reinterpret_cast<SqlSessionInfoRecord*>(argument))
                             : -1;
    case SqlRequestText:
        return AnswerSqlModuleText(reinterpret_cast<SqlTextRecord*>(argument), '$');
    case SqlRequestCommit:
        if (ReleaseCursor(connection) != 0)
            return -1;
        return InTransaction(connection) ? Execute(connection, "COMMIT") : 0;
    case SqlRequestRollback:
        if (ReleaseCursor(connection) != 0)
            return -1;
        return InTransaction(connection) ? Execute(connection, "ROLLBACK") : 0;
    case SqlRequestCommitMode:
        if (ReleaseCursor(connection) != 0)
            return -1;
        connection->manualCommit = argument == 0;
        if (!connection->manualCommit && InTransaction(connection))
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
    if (connection->conn == nullptr && code != SqlRequestEndStatement)
        return Fail(connection, "The server is not connected.");
    switch (code) {
    case SqlRequestEndStatement:
        EndStatement(session);
        return 0;
    case SqlRequestPrepare: {
        auto* record = reinterpret_cast<SqlPrepareRecord*>(argument);
        if (record == nullptr || record->text == nullptr || record->length < 0)
            return -1;
        return Prepare(session, WithSqlModuleNumberedMarkers(record->text, record->length, '$'));
    }
    case SqlRequestExecute:
        return ExecuteStatement(session, reinterpret_cast<SqlColumnSet*>(argument));
    case SqlRequestDescribe:
        return argument != 0 ? Describe(session, reinterpret_cast<SqlDescribeRecord*>(argument)) : -1;
    case SqlRequestFetch:
        return argument != 0 ? Fetch(session, reinterpret_cast<const SqlFetchRecord*>(argument)) : -1;
    case SqlRequestLongValue:
        return argument != 0 ? DeliverSqlModuleLong(*session, reinterpret_cast<SqlCallbackRequest*>(argument))
                             : -1;
    case SqlRequestCommand:
        return Listing(session, TableListing, {});
    case SqlRequestSavepoint:
        return Listing(session, ViewListing, {});
    case SqlRequestCommandText:
        return Listing(session, ColumnListing, {reinterpret_cast<const char*>(argument)});
    case SqlRequestTextKind:
        return argument != 0 ? Indexes(session, reinterpret_cast<const SqlTextKindRecord*>(argument)) : -1;
    default:
        return -1;
    }
}
