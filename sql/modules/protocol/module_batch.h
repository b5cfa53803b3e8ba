// What every SQL access module does the same around its database library:
// the batch of result rows it lays out for the program (one block of data,
// lengths, indicators and long lengths, column by column), the long values
// it keeps for request 32 and hands over piece by piece, the long bind
// values it reads piece by piece from the program, the statement text
// with the program's bind markers turned into numbered placeholders, and
// the requests whose answer does not depend on the database library.
//
// A module compiles module_batch.cpp beside its own source; nothing here
// is exported (the modules build with hidden visibility).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"

// The size of one piece of a long value, either way.
constexpr int32_t SqlModuleLongPiece = 65536;
// The width of a text column whose type gives none.
constexpr int32_t SqlModuleTextWidth = 255;
// The room a module keeps for the text of its last error.
constexpr int32_t SqlModuleErrorTextRoom = 1024;

// A result column as the module maps it: its module code, the program's
// value type and its width in the batch.
struct SqlModuleColumnShape {
    int16_t code = SqlTypeCharacters;
    int16_t valueType = 21;
    int32_t width = SqlModuleTextWidth;
};

// The result batch of a session, as the program reads it.
struct SqlModuleBatch {
    SqlColumnSet set{};
    std::vector<SqlColumn> columns;
    std::vector<SqlModuleColumnShape> shapes;
    std::vector<std::string> names;
    std::vector<uint8_t> data;
    std::vector<int32_t> lengths;
    std::vector<int16_t> indicators;
    std::vector<int32_t> longLengths;
    // The long values of the current batch, by row and column.
    std::vector<std::string> longValues;
};

// Lays the batch out for rows rows of the columns (shapes and names, one
// each), and points the column set at it.
void LayOutSqlModuleBatch(SqlModuleBatch& batch, int32_t rows, std::vector<SqlModuleColumnShape> shapes,
                          std::vector<std::string> names);

// Puts a text or bytes value into row r of column c: into the batch where
// it fits the column's width, kept as the long value of the row and column
// (its length in the long lengths) where it does not.
void PutSqlModuleBytes(SqlModuleBatch& batch, int32_t r, int32_t c, const void* bytes, int32_t length);

// Fills the batch with the rows asked (at most a batch) while hasRow()
// holds: put(r, c) stores each column of the pending row in row r, then
// advance() moves to the next row. 0, -1 where put or advance fails
// (-1 from either), or SqlResultNoMoreRows when no row came.
template <class HasRow, class Put, class Advance>
int32_t FetchSqlModuleRows(SqlModuleBatch& batch, const SqlFetchRecord* record, HasRow hasRow, Put put,
                           Advance advance) {
    int32_t count = batch.set.columnCount;
    int32_t wanted =
        record->rowsWanted < batch.set.rowsPerBatch ? record->rowsWanted : batch.set.rowsPerBatch;
    batch.set.rowsDelivered = 0;
    batch.set.nextRow = 0;
    // The long values of the last batch are let go of; the room of the
    // others stays empty.
    batch.longValues.resize(static_cast<size_t>(count * batch.set.rowsPerBatch));
    for (std::string& value : batch.longValues)
        if (!value.empty())
            std::string().swap(value);
    int32_t rows = 0;
    while (rows < wanted && hasRow()) {
        for (int32_t c = 0; c < count; ++c)
            if (put(rows, c) != 0)
                return -1;
        ++rows;
        if (advance() != 0)
            return -1;
    }
    batch.set.rowsDelivered = static_cast<int16_t>(rows);
    return rows == 0 ? SqlResultNoMoreRows : 0;
}

// Hands the long value of the request's row and column to its receiver,
// piece by piece. 0, or -1 for a row or column out of the batch or a
// receiver that refuses.
int32_t DeliverSqlModuleLong(const SqlModuleBatch& batch, SqlCallbackRequest* request);

// The bytes of a long bind value, taken piece by piece from the program's
// supplier; false when there is none or it fails.
bool ReadSqlModuleLongBind(SqlColumnSet* set, SqlColumn& column, std::string& out);

// The statement with the program's bind markers as the prefix followed by
// the marker's number ("?1", "$2").
std::string WithSqlModuleNumberedMarkers(const char* text, int32_t length, char prefix);

// The rows of a batch when the program asks none, and the most it may ask.
constexpr int32_t SqlModuleDefaultBatchRows = 100;
constexpr int32_t SqlModuleBatchRowsLimit = 32767;

// Request 23: sets rows to the record's number (0: the default, at most the
// limit). 0, or -1 for no record or a negative number.
int32_t SetSqlModuleBatchRows(const SqlNumberRecord* record, int32_t& rows);

// Clears the literal flag of a type table entry: the modules bind every
// value, none goes as a literal.
void ClearSqlModuleLiteralFlag(SqlTypeTableRecord* record);

// The request for a null text, a not-null text or the placeholder (kinds
// 1 to 3; the placeholder is the prefix and the style byte 1). 0, or -1
// for no record or buffer.
int32_t AnswerSqlModuleText(SqlTextRecord* record, char placeholder);

// The session information record: the module's name, the number and text
// of its last error, the other numbers 0. Always 0.
int32_t AnswerSqlModuleInformation(SqlSessionInfoRecord* info, const char* name, int32_t errorNumber,
                                   const char* errorText);

// Request to release a session: ends its statement by endStatement(session),
// frees it and clears the session word; nothing where there is none. 0.
template <class Session, class EndStatement>
int32_t ReleaseSqlModuleSession(SqlWord* sessionWord, Session* session, EndStatement endStatement) {
    if (session != nullptr) {
        endStatement(session);
        delete session;
        *sessionWord = 0;
    }
    return 0;
}

// The requests a module answers before it needs a connection: the
// interface version, start (the connection made once), a type table entry,
// the long value mode, opening a session on the connection and the unload
// (the connection closed by closeDatabase and freed). True when the request
// was one of them, its answer in answer.
template <class Connection, class Session>
bool AnswerSqlModuleFrameRequest(int32_t code, SqlWord* sessionWord, SqlRequestBlock* block,
                                 Connection*& connection, void (*closeDatabase)(Connection*),
                                 int32_t& answer) {
    answer = 0;
    switch (code) {
    case SqlRequestInterfaceVersion:
        answer = SqlModuleInterfaceVersion;
        return true;
    case SqlRequestStart:
        if (connection == nullptr) {
            connection = new (std::nothrow) Connection();
            if (connection == nullptr) {
                answer = -3;
                return true;
            }
            block->contextWord = reinterpret_cast<SqlWord>(connection);
        }
        return true;
    case SqlRequestTypeTableEntry:
        ClearSqlModuleLiteralFlag(reinterpret_cast<SqlTypeTableRecord*>(block->argument));
        return true;
    case SqlRequestLongValueMode:
        answer = 1;
        return true;
    case SqlRequestOpenSession: {
        if (connection == nullptr || sessionWord == nullptr) {
            answer = -1;
            return true;
        }
        auto* made = new (std::nothrow) Session();
        if (made == nullptr) {
            answer = -3;
            return true;
        }
        made->connection = connection;
        *sessionWord = reinterpret_cast<SqlWord>(made);
        return true;
    }
    case SqlRequestPrepareUnload:
        if (connection != nullptr) {
            closeDatabase(connection);
            delete connection;
            block->contextWord = 0;
        }
        return true;
    default:
        return false;
    }
}

// One call of a module's entry point as the module reads it: the request's
// code (its low byte), the connection the block carries, the session the
// session word names and the request's argument.
template <class Connection, class Session> struct SqlModuleCall {
    int32_t code = 0;
    Connection* connection = nullptr;
    Session* session = nullptr;
    SqlWord argument = 0;
};

// Reads the call and answers what every module answers alike: -1 for no
// block, the requests before a connection (AnswerSqlModuleFrameRequest), and
// -1 for any other request without a connection. True when the call is
// answered, its answer in answer; false when the module goes on with call.
// The session is the one the session word named when the call came.
template <class Connection, class Session>
bool BeginSqlModuleCall(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                        void (*closeDatabase)(Connection*), SqlModuleCall<Connection, Session>& call,
                        int32_t& answer) {
    answer = -1;
    if (block == nullptr)
        return true;
    call.code = static_cast<int32_t>(request & 0xFF);
    call.connection = reinterpret_cast<Connection*>(block->contextWord);
    call.session = sessionWord != nullptr ? reinterpret_cast<Session*>(*sessionWord) : nullptr;
    call.argument = block->argument;
    if (AnswerSqlModuleFrameRequest<Connection, Session>(call.code, sessionWord, block, call.connection,
                                                         closeDatabase, answer))
        return true;
    answer = -1;
    return call.connection == nullptr;
}
