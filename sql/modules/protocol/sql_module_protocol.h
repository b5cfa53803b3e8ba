// The SQL module protocol: what the program and an SQL access module agree
// on.
//
// An SQL access module is a shared module with one export, "sqlmain". The
// program calls it with a request code, the address of the current
// session's module word (null without a session), the address of a request
// block, the main window and the program instance; the low 16 bits of the
// answer are a signed result: negative is a failure, 0 or more success.
// During any request the module may call the program back through the
// callback address in the block. A module exports the protocol version it
// was built for as the 32-bit word zerva_sql_module_protocol, and answers
// request 24 with its interface version, which must be 3.
//
// On 64-bit the protocol is ours: every word of the request block and of the
// request records that may carry an address is pointer-sized (SqlWord). The
// request block, in words:
//
//   WORD  DESCRIPTION
//   0     the module's context word (the module may change it; the program
//         keeps it after a request that answered 0)
//   1     address of the current session, null when there is none
//   2     the request's argument: 0, a number, the address of a request
//         record or of a routine, by request
//   3     address of the program's SqlModuleCallback
//
// This header is the only one an SQL access module includes.
#pragma once

#include <cstddef>
#include <cstdint>

// One word of the protocol: wide enough for an address.
using SqlWord = intptr_t;

constexpr uint32_t ZervaSqlModuleProtocolVersion = 1;
#define ZERVA_SQL_MODULE_PROTOCOL_SYMBOL "zerva_sql_module_protocol"
// The one export of a module.
#define ZERVA_SQL_MODULE_ENTRY "sqlmain"
// The answer to request 24 the program accepts.
constexpr int16_t SqlModuleInterfaceVersion = 3;

// The request codes. Requests 21, 24, 28, 30 and 31 may come before the
// connection is started, 0 at any time; 2, 3 and 30 are never sent.
enum SqlModuleRequest : uint8_t {
    SqlRequestOpenSession = 0,       // argument: module word of another session, 0 for the first
    SqlRequestLogOn = 1,             // argument: SqlLogOnRecord
    SqlRequestExecute = 4,           // argument: the session's bind set, or 0
    SqlRequestFetch = 5,             // argument: the fetch record; -5 = no more rows
    SqlRequestLogOff = 6,            // argument: 0
    SqlRequestReleaseSession = 7,    // argument: 0; the session's module word released
    SqlRequestEndStatement = 8,      // argument: 0; the open statement ended
    SqlRequestInformation = 9,       // argument: the information record
    SqlRequestCommit = 10,           // argument: 0
    SqlRequestRollback = 11,         // argument: 0
    SqlRequestCommand = 12,          // argument: 0
    SqlRequestCommandText = 13,      // argument: address of a zero-terminated text
    SqlRequestColumnTypeText = 14,   // argument: SqlColumnTypeTextRecord
    SqlRequestCommitMode = 15,       // argument: commit mode 0, 1 or 2
    SqlRequestTextKind = 16,         // argument: SqlTextKindRecord
    SqlRequestAsk = 17,              // argument: SqlAskRecord
    SqlRequestRewrite = 18,          // argument: SqlAskRecord with a text to rewrite
    SqlRequestEachRow = 19,          // argument: address of a row routine
    SqlRequestSavepoint = 20,        // argument: 0
    SqlRequestStart = 21,            // argument: the 44-byte start record
    SqlRequestPrepareUnload = 22,    // argument: 0
    SqlRequestSetNumber = 23,        // argument: SqlNumberRecord
    SqlRequestInterfaceVersion = 24, // argument: 0; answers SqlModuleInterfaceVersion
    SqlRequestText = 25,             // argument: SqlTextRecord
    SqlRequestPrepare = 26,          // argument: the prepare record
    SqlRequestDescribe = 27,         // argument: the describe record
    SqlRequestTypeTableEntry = 28,   // argument: SqlTypeTableRecord
    SqlRequestLongValuePart = 29,    // argument: the long value part record
    SqlRequestLongValueMode = 31,    // argument: 0; above 0: long values through request 32
    SqlRequestLongValue = 32,        // argument: the long value record
};

// The fetch result that says no more rows came.
constexpr int16_t SqlResultNoMoreRows = -5;
// The rows wanted that mean every row.
constexpr int32_t SqlFetchAllRows = 2147483647;
// The size of the answer buffer of requests 17 and 18, and of the text
// buffer of request 25.
constexpr int32_t SqlAskAnswerSize = 2048;
constexpr int32_t SqlTextBufferSize = 256;

// The callback the module may call during a request: a request number (its
// low 16 bits count) and the address of its record; a signed 16-bit result.
using SqlModuleCallbackFunction = int16_t (*)(SqlWord request, SqlWord record);

// The block handed to "sqlmain".
struct SqlRequestBlock {
    SqlWord contextWord;
    SqlWord session;
    SqlWord argument;
    SqlModuleCallbackFunction callback;
};
static_assert(offsetof(SqlRequestBlock, contextWord) == 0);
static_assert(offsetof(SqlRequestBlock, session) == sizeof(SqlWord));
static_assert(offsetof(SqlRequestBlock, argument) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlRequestBlock, callback) == 3 * sizeof(SqlWord));
static_assert(sizeof(SqlRequestBlock) == 4 * sizeof(SqlWord));

// The export "sqlmain".
using SqlMainFunction = SqlWord (*)(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                                    SqlWord mainWindow, SqlWord programInstance);

// Request 1: the log-on texts (zero-terminated) and a routine that answers
// non-zero when the user asks to stop.
struct SqlLogOnRecord {
    const char* dataSource;
    const char* userName;
    const char* password;
    int32_t (*stopRequested)();
};
static_assert(offsetof(SqlLogOnRecord, dataSource) == 0);
static_assert(offsetof(SqlLogOnRecord, userName) == sizeof(SqlWord));
static_assert(offsetof(SqlLogOnRecord, password) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlLogOnRecord, stopRequested) == 3 * sizeof(SqlWord));

// Request 14: a column's type descriptor and the buffer its text goes to.
struct SqlColumnTypeTextRecord {
    const void* typeDescriptor;
    char* text;
};
static_assert(offsetof(SqlColumnTypeTextRecord, text) == sizeof(SqlWord));

// Request 16: a text and the address of its 16-bit kind.
struct SqlTextKindRecord {
    const char* text;
    int16_t* kind;
};
static_assert(offsetof(SqlTextKindRecord, kind) == sizeof(SqlWord));

// Requests 17 and 18: the 32-bit length (in: the asked text's length; out:
// the answer's), the asked text (zero-terminated) and the 2048-byte answer
// buffer.
struct SqlAskRecord {
    int32_t* length;
    const char* text;
    char* answer;
};
static_assert(offsetof(SqlAskRecord, text) == sizeof(SqlWord));
static_assert(offsetof(SqlAskRecord, answer) == 2 * sizeof(SqlWord));

// Request 23: a number of at least 0.
struct SqlNumberRecord {
    int32_t number;
};
static_assert(sizeof(SqlNumberRecord) == 4);

// Request 25: the kind of text (1 to 3) and a 256-byte buffer for it
// (zero-terminated; an empty text when the module has none).
struct SqlTextRecord {
    int16_t kind;
    char* buffer;
};
static_assert(offsetof(SqlTextRecord, buffer) == sizeof(SqlWord));

// Request 28: a scheme number and the address of a type table entry.
struct SqlTypeTableRecord {
    int16_t scheme;
    const void* entry;
};
static_assert(offsetof(SqlTypeTableRecord, entry) == sizeof(SqlWord));

// Marks an export of an SQL access module.
#define ZERVA_SQL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
